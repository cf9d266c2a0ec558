// The explanation driver, the numbering of the SAT variables and the
// clause file.
#include "Explain.h"

#include "ExitHandler.h"
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "Buchi.h"
#include "ContLoc.h"
#include "Database.h"
#include "ExitHandler.h"
#include "L1AbsState.h"
#include "LocState.h"
#include "LtlFormula.h"
#include "LtsTrans.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

ExplainCounters Explain::counters;

// These are relative names, so the files land in the working directory of the process.
const char Explain::kClauseFile[] = "explain.clauses";
const char Explain::kCnfFile[] = "explain.cnf";
const char Explain::kGoalFile[] = "explain.cnf.pb";
const char Explain::kResultFile[] = "results.tmp";

namespace {

// The automaton of the check, put back when the explanation ends.
struct SavedBuchi {
  // The initialisers take the copy at construction, so the object must exist before anything
  // changes the automaton. A field added here needs its line in Restore too, or its old value is
  // lost.
  LtlFormula formula = Buchi::formula;
  int stateNum = Buchi::stateNum;
  std::set<int> initStates = Buchi::initStates;
  std::map<int, std::set<int>> succs = Buchi::succs;
  std::map<int, std::set<Expr>> posProps = Buchi::posProps;
  std::map<int, std::set<Expr>> negProps = Buchi::negProps;
  std::map<int, std::set<Action>> posActs = Buchi::posActs;
  std::map<int, std::set<Action>> negActs = Buchi::negActs;
  std::set<std::set<int>> fairSets = Buchi::fairSets;
  std::set<std::set<int>> sccs = Buchi::sccs;
  std::vector<std::set<int>> acceptSets = Buchi::acceptSets;

  void Restore() const {
    Buchi::formula = formula;
    Buchi::stateNum = stateNum;
    Buchi::initStates = initStates;
    Buchi::succs = succs;
    Buchi::posProps = posProps;
    Buchi::negProps = negProps;
    Buchi::posActs = posActs;
    Buchi::negActs = negActs;
    Buchi::fairSets = fairSets;
    Buchi::sccs = sccs;
    Buchi::acceptSets = acceptSets;
  }
};

FILE* OpenClauseFile(bool append) {
  // The explanation's files serve this run only.
  for (const char* name : {Explain::kClauseFile, Explain::kCnfFile, Explain::kGoalFile,
                           Explain::kResultFile})
    RemoveAtExit(name);
  // O_NOFOLLOW makes the open fail when the name is a symbolic link. Without append the clauses of
  // an earlier iteration are cut off.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = open(Explain::kClauseFile, flags, 0644);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, append ? "a" : "w");
  if (f == nullptr) {
    // When fdopen fails the descriptor still belongs to this function.
    if (fd >= 0) close(fd);
    Util::Error("ERROR: could not open file %s for writing ...\n", Explain::kClauseFile);
  }
  return f;
}

}  // namespace

// Orders by valuation, then by location. The location has to be part of the key because a
// valuation is decoded against the predicates of its location, so equal valuations at two
// locations mean different things.
bool Explain::PValKeyLess::operator()(const std::pair<PVal, const ContLoc*>& a,
                                      const std::pair<PVal, const ContLoc*>& b) const {
  if (a.first < b.first) return true;
  if (b.first < a.first) return false;
  return ByLocSerial()(a.second, b.second);
}

Explain::Explain(const ConcCEDag& counterexample, ProcManager& component)
    : ceDag(counterexample), procManager(component) {}

// Closes the file when an iteration did not get as far as CloseClauseFile, which leaves the
// pointer null.
Explain::~Explain() {
  if (clauseFile != nullptr) std::fclose(clauseFile);
}

void Explain::Run() {
  Prepare();
  const SavedBuchi saved;
  // Each pass encodes and solves the whole problem afresh, one step deeper than the pass before.
  while (RunIteration()) {
  }
  if (isLtl) saved.Restore();
  Util::Message(1, "Done explaining.\n");
}

void Explain::Prepare() {
  Util::Message(1, "Explaining the counterexample.\n");
  if (Database::NO_SILENT_TRANS) Util::Error("Explanation likely to fail without --silentTrans.\n");
  if (Database::CONF_TYPE == Database::CONF_REACH) {
    isLtl = false;
  } else if (Database::CONF_TYPE == Database::CONF_LTL) {
    isLtl = true;
  } else {
    Util::Error("Can only explain reachability (--trace?) or LTL counterexamples.\n");
  }
  if (Database::IMPL_TYPE != Database::IMPL_C)
    Util::Error("Can only explain counterexamples of C components.\n");
  CESize = static_cast<unsigned>(ceDag.stateLabel.size());
  Util::Message(3, "CESize: %d\n", static_cast<int>(CESize));
  // A counterexample of 5 nodes with 2 additional steps starts at depth 7; if it is a lasso with 3
  // loop nodes, the next line raises that to 10, room for one more pass through the loop.
  maxDepth = CESize + static_cast<unsigned>(Database::ADDITIONAL_UNWIND);
  if (isLtl && ceDag.loopHead != -1) maxDepth += static_cast<unsigned>(ceDag.loopNodes.size());
  CEContLocs.clear();
  CEPVals.clear();
  CEActions.clear();
  // The three vectors stay parallel: index p is the same counterexample position in each. A
  // position without an action label gets an empty action, so later code can index all three up to
  // CESize.
  for (unsigned p = 0; p < CESize; ++p) {
    const auto* label = dynamic_cast<const CL1AbsState*>(ceDag.stateLabel[p]);
    ZORVA_ASSERT(label != nullptr && label->GetImplState() != nullptr);
    CEContLocs.push_back(label->GetImplState()->GetContLoc());
    CEPVals.push_back(label->GetImplState()->pval);
    CEActions.push_back(p < ceDag.actLabel.size() ? ceDag.actLabel[p] : Action());
  }
}

// Encodes the problem at the current depth once, then asks the solver up to SPURIOUS_TRIES times,
// going on as long as the execution it finds is spurious. Returns true only when the solver had no
// solution and a deeper unwinding is allowed and could still add states. A found execution or
// used-up tries end the search.
bool Explain::RunIteration() {
  counters.unwind.Start();
  ++counters.depthIterations;
  Util::Message(1, "starting depth iteration number %i\n", counters.depthIterations);
  Util::Message(1, "Unwinding to max depth of %i...\n", static_cast<int>(maxDepth));
  Encode();
  counters.unwind.Stop();
  counters.search.Start();

  Util::Message(1, "Searching for non-spurious successful execution...\n");
  bool more = false;
  bool solved = true;
  bool found = false;
  for (unsigned attempt = 1; attempt <= static_cast<unsigned>(Database::SPURIOUS_TRIES); ++attempt) {
    Util::Message(1, "starting iteration number %i ...\n", static_cast<int>(attempt));
    ++counters.spuriousTries;
    if (!RunPBS()) {
      solved = false;
      break;
    }
    if (DisplayPBSResultsSpurious(procManager)) {
      Util::Message(1, "Successful execution is spurious.\n");
      continue;
    }
    found = true;
    break;
  }
  if (!solved) {
    Util::Message(1, "** There are no successful executions! **\n");
    // Encode lowers depth when the reachable states run out. If they end at step 6 of 10, depth is
    // 6 and a larger bound would add nothing.
    if (Database::MORE_UNWIND && depth == maxDepth) {
      Util::Message(1, "Attempting to unwind additional steps...\n");
      more = true;
    }
  } else if (!found) {
    Util::Message(1, "Giving up on finding non-spurious successful execution.\n");
  }
  CloseClauseFile();
  ++maxDepth;
  counters.search.Stop();
  // Compares the depth already raised: with MAX_UNWIND 20 the last repeated iteration runs at 19.
  // The first iteration is not held to this limit.
  return more && maxDepth < static_cast<unsigned>(Database::MAX_UNWIND);
}

// Writes the clauses for one depth: the initial states, then step by step their successors along
// with the specification's states, then the alignment with the counterexample. The order matters,
// since later parts look up variables that earlier ones created.
void Explain::Encode() {
  // One more than maxDepth, so that the tables can be indexed by maxDepth itself.
  StartIteration(maxDepth + 1);
  depth = maxDepth;

  ImplStateSet current = procManager.GetInitImplStates();
  AddStepImplStates(current, 0);
  std::set<int> currentLts;
  if (!isLtl) {
    const LtsInfo& lts = Database::GetSpecLts(Database::specName);
    // Has to be set before the first GetSpecStateVar call, which adds the clause forbidding the
    // error state at the moment it creates that state's variable.
    errorState = lts.statesToIds.count(Database::ERROR_STATE) != 0
                     ? lts.GetStateId(Database::ERROR_STATE)
                     : -1;
    Util::Message(3, "Error id = %d\n", errorState);
    const int init = lts.GetStateId(lts.name);
    currentLts.insert(init);
    // A unit clause: the specification is in its initial state at step 0.
    AddClause({static_cast<int>(GetSpecStateVar(init, 0))});
  }
  ImplStateSet next;
  for (unsigned step = 1; step < maxDepth && !current.empty(); ++step) {
    next.clear();
    std::set<int> nextLts;
    UnwindStep(current, step, next, currentLts, nextLts);
    current = next;
    currentLts = nextLts;
    if (current.empty()) {
      Util::Message(1, "Stopped unwinding transition relation at %i.\n", static_cast<int>(step));
      depth = step;
    }
  }
  Util::Message(3, "Possible final steps for counterexample:\n");
  for (const ImplState* s : next) Util::Message(3, s->ToString() + "\n");
  if (isLtl) UnwindBuchi();
  for (unsigned p = 0; p < CESize; ++p) AddAlignmentAndDeltas(p);
  // For each step j, v holds exactly when no counterexample position is aligned with j and the
  // step is not empty, that is, when the execution has an extra step there. With alignment
  // variables 40 and 41 and empty variable 12, v is equivalent to -40, -41 and -12 together. A
  // pair without an alignment variable (-1) adds no condition.
  for (unsigned j = 0; j < depth; ++j) {
    std::vector<int> lits;
    for (unsigned p = 0; p < CESize; ++p) {
      const int a = GetAlignVar(p, j, CEContLocs[p]);
      if (a != -1) lits.push_back(-a);
    }
    lits.push_back(-emptyVars[j]);
    const unsigned v = nextVar++;
    Util::Message(3, "Not Aligned (insert) for %d = %d\n", static_cast<int>(j), static_cast<int>(v));
    insertVars[v] = j;
    AddAndEquiv(lits, static_cast<int>(v));
    // maxPredCost grows while valuations get their variables, so the gap weight is read after the
    // unwinding.
    AddObjective(v, GapWeight());
  }
}

// Drops everything tied to the previous numbering, because variables are counted from the start
// again. The counterexample's own vectors and maxDepth are kept. The per-step tables get steps
// entries, and the lookup functions index them without a bounds check, so their step must be below
// that.
void Explain::StartIteration(unsigned steps) {
  if (clauseFile != nullptr) std::fclose(clauseFile);
  clauseFile = OpenClauseFile(false);
  actionWeight = Database::ACTION_WEIGHT;
  predWeight = Database::PRED_WEIGHT;
  clauseCount = 0;
  // Variables begin at 1 because 0 ends a clause in the file and could not carry a sign.
  nextVar = 1;
  maxPredCost = 0;
  totalWeight = 0;
  objective.clear();
  predDeltaVars.clear();
  actionDeltaVars.clear();
  notAlignedVars.clear();
  insertVars.clear();
  actionOfVar.clear();
  alignVars.clear();
  alignOfVar.clear();
  unalignedPositions.clear();
  loopVars.clear();
  accLoopVars.clear();
  implStateOfVar.clear();
  stateSteps.clear();
  specStateOfVar.clear();
  emptyVars.clear();
  locVarMap.assign(steps, {});
  actionVarMap.assign(steps, {});
  pvalVarMap.assign(steps, {});
  predValVarMap.assign(steps, {});
  specVarMap.assign(steps, {});
  implStateVarMap.assign(steps, {});
  transVarMap.assign(steps, {});
  specStateVarMap.assign(steps, {});
}

void Explain::CloseClauseFile() {
  if (clauseFile == nullptr) return;
  // Asked before fclose, after which the stream may not be used. The close is checked as well,
  // since buffered clauses may only be written then.
  const bool bad = std::ferror(clauseFile) != 0;
  const bool closeFailed = std::fclose(clauseFile) != 0;
  // Cleared before the error is reported, so that the destructor cannot close the stream a second
  // time.
  clauseFile = nullptr;
  if (bad || closeFailed) Util::Error("ERROR: could not write file %s ...\n", kClauseFile);
}

// One more than an action change plus a change in every predicate of the largest valuation. With
// action weight 3, predicate weight 2 and at most 4 predicates, this is 3 + 8 + 1 = 12.
int64_t Explain::GapWeight() const { return actionWeight + maxPredCost + 1; }

void Explain::AddObjective(unsigned var, int64_t weight) {
  // Weights are computed in 64 bits but must fit a 32-bit int, so each is checked before it joins
  // the objective.
  if (weight > INT_MAX || weight < INT_MIN)
    Util::Error("ERROR: explanation weight %lld does not fit in 32 bits ...\n",
                static_cast<long long>(weight));
  objective.emplace_back(static_cast<int>(var), weight);
  totalWeight += weight;
}

// ------------------------------------------------------------ variables

unsigned Explain::GetContLocVar(const ContLoc* location, unsigned step) {
  // Each step has its own table: a location seen at steps 2 and 5 has two variables, while asking
  // again at the same step returns the first one.
  auto& m = locVarMap[step];
  auto it = m.find(location);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  // Tested here as well so that the location's text is not built when it would not be printed.
  if (Database::VERBOSITY_LEVEL >= 3)
    Util::Message(3, "%d : location %s gets SAT variable %d\n", static_cast<int>(step),
                  location->ToString().c_str(), static_cast<int>(v));
  m.emplace(location, v);
  ++nextVar;
  return v;
}

unsigned Explain::GetActionVar(const Action& action, unsigned step) {
  auto& m = actionVarMap[step];
  auto it = m.find(action);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  if (Database::VERBOSITY_LEVEL >= 3)
    Util::Message(3, "%d : action %s gets SAT variable %d\n", static_cast<int>(step),
                  action.ToString().c_str(), static_cast<int>(v));
  // The reverse entry, leading from a variable back to its step and action.
  actionOfVar[v] = {step, action};
  m.emplace(action, v);
  ++nextVar;
  return v;
}

unsigned Explain::GetPValVar(const PVal& valuation, unsigned step, const ContLoc* location) {
  auto& m = pvalVarMap[step];
  auto it = m.find({valuation, location});
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  Util::Message(3, "%d : PVal gets SAT variable %d\n", static_cast<int>(step), static_cast<int>(v));
  m.emplace(std::make_pair(valuation, location), v);
  ZORVA_ASSERT(location != nullptr);
  // The location must already have its variable at this step, as ImplVarOf ensures. nextVar still
  // equals v here, so a location numbered only now would get the same number.
  const unsigned lv = GetContLocVar(location, step);
  const PredSet preds(AbsOf(location).preds);
  const std::vector<short> vals = preds.DecodeVal(valuation).vals;
  // Advanced before the loop below, because GetPredValVar takes numbers of its own.
  ++nextVar;
  // Without predicates v is left unconstrained; AddAndEquiv on an empty list would write the unit
  // clause v and force it true.
  if (!vals.empty()) {
    maxPredCost = std::max(maxPredCost, static_cast<int64_t>(vals.size()) * predWeight);
    std::vector<int> parts;
    for (unsigned j = 0; j < vals.size(); ++j)
      parts.push_back(static_cast<int>(GetPredValVar({static_cast<int>(lv), j, vals[j]}, step)));
    AddAndEquiv(parts, static_cast<int>(v));
  }
  return v;
}

unsigned Explain::GetPredValVar(const PredValKey& key, unsigned step) {
  auto& m = predValVarMap[step];
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  Util::Message(3, "%d : PredVal gets SAT variable %d\n", static_cast<int>(step), static_cast<int>(v));
  m.emplace(key, v);
  ++nextVar;
  return v;
}

unsigned Explain::GetSpecVar(const short parts[2], unsigned step) {
  auto& m = specVarMap[step];
  // parts is only a pointer to the caller's array, so the two values are copied into the key.
  const std::pair<short, short> key(parts[0], parts[1]);
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  Util::Message(3, "%d : spec pair (%d,%d) gets SAT variable %d\n", static_cast<int>(step),
                static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(v));
  m.emplace(key, v);
  ++nextVar;
  return v;
}

// The lookup goes by state alone; the three part variables count only on the first request, when
// the clauses make v their conjunction. The state pointer is stored, not a copy, so the state must
// outlive the use of these tables.
unsigned Explain::GetImplStateVar(unsigned locationVar, unsigned valuationVar, unsigned specVar,
                                  const ImplState* state, unsigned step) {
  auto& m = implStateVarMap[step];
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  implStateOfVar[v] = {step, state};
  Util::Message(3, "%d : ImplState:  (%d, %d, %d) = %d\n", static_cast<int>(step),
                static_cast<int>(locationVar), static_cast<int>(valuationVar),
                static_cast<int>(specVar), static_cast<int>(v));
  m.emplace(state, v);
  AddAndEquiv({static_cast<int>(locationVar), static_cast<int>(valuationVar), static_cast<int>(specVar)},
              static_cast<int>(v));
  ++nextVar;
  return v;
}

unsigned Explain::ImplVarOf(const ImplState* s, unsigned step) {
  const ContLoc* l = s->GetContLoc();
  // The location comes first because GetPValVar relies on its variable being there.
  const unsigned lv = GetContLocVar(l, step);
  const unsigned pv = GetPValVar(s->pval, step, l);
  const short parts[2] = {s->specState, s->specInfo};
  const unsigned sv = GetSpecVar(parts, step);
  return GetImplStateVar(lv, pv, sv, s, step);
}

// Names the conjunction of two variables at a step. The pair is ordered, so (3,8) and (8,3) would
// get separate variables.
unsigned Explain::GetTransVar(const std::pair<unsigned, unsigned>& operands, unsigned step) {
  auto& m = transVarMap[step];
  auto it = m.find(operands);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  m.emplace(operands, v);
  AddAndEquiv({static_cast<int>(operands.first), static_cast<int>(operands.second)},
              static_cast<int>(v));
  Util::Message(3, "%d : Trans:  (%d, %d) = %d\n", static_cast<int>(step),
                static_cast<int>(operands.first), static_cast<int>(operands.second),
                static_cast<int>(v));
  ++nextVar;
  return v;
}

unsigned Explain::GetSpecStateVar(int state, unsigned step) {
  auto& m = specStateVarMap[step];
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  const unsigned v = nextVar;
  m.emplace(state, v);
  specStateOfVar[v] = {step, state};
  // Rules out executions that reach the error state. The clause is written once per step, as later
  // requests return from the table above. In the LTL case the numbers are automaton states, to
  // which errorState does not apply.
  if (!isLtl && state == errorState) {
    Util::Message(3, "LTS %d (SAT %d) is error location.\n", state, static_cast<int>(v));
    AddClause({-static_cast<int>(v)});
  }
  Util::Message(3, "%d : LTS/Buchi %d = %d\n", static_cast<int>(step), state, static_cast<int>(v));
  ++nextVar;
  return v;
}

// ------------------------------------------------------------ clauses

void Explain::AddClause(const std::vector<int>& literals) {
  // A clause is one line of signed numbers closed by 0: {-3, 5} becomes "-3 5 0". An empty list
  // gives a bare 0, the clause nothing can satisfy.
  std::string line;
  for (int l : literals) {
    line += std::to_string(l);
    line += ' ';
  }
  Util::Message(3, "Adding clause: " + line + "\n");
  line += "0\n";
  std::fputs(line.c_str(), clauseFile);
  ++clauseCount;
}

// Makes v equivalent to the conjunction of the operands, which may be negative literals. Operands
// 4 and -6 with v = 9 give (-9 4), (-9 -6) and (9 -4 6).
void Explain::AddAndEquiv(const std::vector<int>& operands, int v) {
  for (int x : operands) AddClause({-v, x});
  std::vector<int> big{v};
  for (int x : operands) big.push_back(-x);
  AddClause(big);
}

// Forbids each pair once: {3, 5, 8} gives (-5 -3), (-8 -3) and (-8 -5). The number of clauses
// grows with the square of the set's size.
void Explain::AddAtMostOne(const std::set<unsigned>& vars) {
  for (auto p = vars.begin(); p != vars.end(); ++p)
    for (auto q = vars.begin(); q != p; ++q) AddClause({-static_cast<int>(*p), -static_cast<int>(*q)});
}

// Adds to the clause without emptying it, so one clause can be put together from several sets.
void Explain::AppendVars(const std::set<unsigned>& vars, std::vector<int>& clause) {
  for (unsigned v : vars) clause.push_back(static_cast<int>(v));
}

void Explain::AppendNegatedVars(const std::set<unsigned>& vars, std::vector<int>& clause) {
  for (unsigned v : vars) clause.push_back(-static_cast<int>(v));
}

// Lets exactly one of the states hold at this step: one clause asks for at least one, the pairs
// allow no second. The set must not be empty, or the first clause makes the whole problem
// unsolvable.
void Explain::AddStepImplStates(const ImplStateSet& states, unsigned step) {
  std::set<unsigned> vars;
  for (const ImplState* s : states) vars.insert(ImplVarOf(s, step));
  std::vector<int> some;
  AppendVars(vars, some);
  AddClause(some);
  AddAtMostOne(vars);
  const unsigned e = nextVar++;
  Util::Message(3, "Empty for %d = %d.\n", static_cast<int>(step), static_cast<int>(e));
  // Looked up by step number later, so the steps have to be added in order, starting with 0.
  emptyVars.push_back(static_cast<int>(e));
  // This step has states, so its empty variable is fixed to false.
  AddClause({-static_cast<int>(e)});
}

}  // namespace zorva
