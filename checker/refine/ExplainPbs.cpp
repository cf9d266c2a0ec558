// The explanation's solver run, the checks of its answer, and the report
// of the successful execution and its deltas.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CEDagVerifier.h"
#include "CEDisplay.h"
#include "ContLoc.h"
#include "Database.h"
#include "Explain.h"
#include "ExprManager.h"
#include "L1AbsState.h"
#include "LocState.h"
#include "ProcManager.h"
#include "PbsRun.h"
#include "Util.h"

namespace zorva {

namespace {

// The shared exit for files that cannot be created, reopened or fully written. It does not return,
// so code after a failed open needs no null handling of its own.
[[noreturn]] void CannotWrite(const char* name) {
  Util::Error("ERROR: could not open file %s for writing ...\n", name);
}

// Creates or empties a file for writing; the result is not null, because a failure ends in
// CannotWrite. O_NOFOLLOW makes the open fail when the name is a symbolic link. When fdopen fails,
// the descriptor still belongs to this function and has to be closed here.
FILE* CreateFile(const char* name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    CannotWrite(name);
  }
  return f;
}

// The error flag has to be read before fclose, which releases the stream. fclose also flushes the
// last buffered bytes, so its own result counts too: a full disk may show up only there.
void CloseWritten(FILE* f, const char* name) {
  const bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) CannotWrite(name);
}

// Returns null on failure and leaves the message to the caller: RunPBS reports it through
// Util::Error, ReadResults through PbsFailed.
FILE* OpenRead(const char* name) {
  int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "r");
  if (f == nullptr && fd >= 0) close(fd);
  return f;
}

// Whole blank-separated integers of text, appended to out; false at the
// first word that is not one.
bool ReadIntegers(const std::string& text, std::vector<long>& out) {
  // Values before a bad word stay in out: "12 -3 x" appends 12 and -3 and then gives false, which
  // is why ReadResults passes a scratch vector for a line. Blank text gives true and appends
  // nothing.
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    char* end = nullptr;
    // strtol sets errno for a number out of range but does not clear it on success, so an older
    // value has to be removed first.
    errno = 0;
    const long v = std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno != 0) return false;
    out.push_back(v);
  }
  return true;
}

// The texts follow the order of the set, joined by commas; an empty set gives an empty string.
std::string PredExprText(const Predicate& pred, short value) {
  std::set<Expr> exprs;
  pred.ToExpr(value, exprs);
  std::string s;
  for (const Expr& e : exprs) {
    if (!s.empty()) s += ", ";
    s += e.ToString();
  }
  return s;
}

// The null action has no text.
std::string ActText(const Action& a) { return a.GetIndex() == 0 ? "(none)" : a.ToString(); }

}  // namespace

// Builds the formula from the clause file and the objective, runs the solver on them and returns
// the verdict of ReadResults. The clause file stays the master copy: it is closed for reading and
// then reopened for appending. This can therefore run again after DisplayPBSResultsSpurious has
// added a blocking clause, and the CNF file is then rebuilt from the longer clause file.
bool Explain::RunPBS() {
  Util::Message(1, "Writing dimacs file...\n");
  // Literals are signed ints, so the highest variable number has to fit in one.
  if (nextVar > static_cast<unsigned>(INT_MAX)) PbsFailed("too many variables");
  FILE* cnf = CreateFile(kCnfFile);
  // nextVar is the next unused number, so the header declares one variable more than was handed
  // out: with 1 to 9 in use it says 10. ReadResults expects exactly that many values in the
  // answer.
  std::fprintf(cnf, "p cnf %d %d\n", static_cast<int>(nextVar), clauseCount);
  // Buffered clauses have to reach the file before it is read back below.
  CloseClauseFile();
  {
    FILE* in = OpenRead(kClauseFile);
    if (in == nullptr) Util::Error("ERROR: could not open file %s for reading ...\n", kClauseFile);
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, got, cnf);
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) Util::Error("ERROR: could not read file %s ...\n", kClauseFile);
  }
  CloseWritten(cnf, kCnfFile);
  {
    // Opening without O_TRUNC keeps the clauses written so far, and append mode puts a later
    // blocking clause after them.
    int fd = open(kClauseFile, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    clauseFile = fd < 0 ? nullptr : fdopen(fd, "a");
    if (clauseFile == nullptr) {
      if (fd >= 0) close(fd);
      CannotWrite(kClauseFile);
    }
  }

  // The goal is printed as an int, so the 64-bit value is tested first. A totalWeight of
  // 2147483647 already fails, since the goal is one more.
  if (totalWeight + 1 > INT_MAX)
    Util::Error("ERROR: explanation goal %lld does not fit in 32 bits ...\n",
                static_cast<long long>(totalWeight + 1));
  FILE* pb = CreateFile(kGoalFile);
  std::fprintf(pb, "# PBType: SE\n# PBGoal: %d\n# PBObj : MIN\n# NumCoef: %d\n",
               static_cast<int>(totalWeight + 1), static_cast<int>(objective.size()));
  // One line for each objective term: variable 12 with weight 3 becomes "v12 c3".
  for (const auto& [v, c] : objective) std::fprintf(pb, "v%d c%d\n", v, static_cast<int>(c));
  CloseWritten(pb, kGoalFile);

  // If the solver wrote nothing, a result file left by an earlier run would be read as this run's
  // answer. A file that does not exist is no error.
  if (unlink(kResultFile) != 0 && errno != ENOENT)
    PbsFailed(std::string("cannot remove ") + kResultFile);
  RunPbs({"-f", kCnfFile, "-D", "1", "-I", "-a", "-t", "90000"}, kResultFile);
  const bool found = ReadResults();
  Util::Message(1, "Finished reading results.\n");
  return found;
}

// Scans the solver's text for an assignment followed by a result line, then checks the assignment
// against the CNF file and the implementation states of the steps. trueVars is replaced only after
// these checks; on UNS it keeps its old contents and the result is false.
bool Explain::ReadResults() {
  FILE* f = OpenRead(kResultFile);
  if (f == nullptr) PbsFailed(std::string("no file ") + kResultFile);
  std::string text;
  {
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
  }
  std::istringstream in(text);
  std::string line;
  bool haveBlock = false;
  int result = 0;  // 1 SAT, -1 UNS
  std::vector<long> values;
  bool inBlock = false;
  // The first result line ends the scan; text after it is not looked at.
  while (result == 0 && std::getline(in, line)) {
    // After the header, integer lines are gathered until nextVar values are in: with nextVar 5,
    // the lines "1 -2 3" and "-4 -5" complete the block. A line with any other word ends the
    // block, adds no values and is then examined as a header or result line. A block cut short
    // this way fails the size check below.
    if (inBlock && values.size() < nextVar) {
      std::vector<long> got;
      if (ReadIntegers(line, got)) {
        values.insert(values.end(), got.begin(), got.end());
        if (values.size() >= nextVar) inBlock = false;
        continue;
      }
      inBlock = false;
    }
    Util::Message(2, line + "\n");
    if (line.find(kPbsAssignHeader) != std::string::npos) {
      Util::Message(2, "Reading variable assignments.\n");
      if (haveBlock) PbsFailed("a second assignment");
      haveBlock = inBlock = true;
    } else if (line == kPbsUns) {
      Util::Message(2, "UNSATISFIABLE\n");
      result = -1;
    } else if (line == kPbsSat) {
      Util::Message(2, "Finished (SAT)\n");
      result = 1;
    }
  }
  if (result == 0) PbsFailed(std::string("no result line in ") + kResultFile);
  if (result < 0) {
    if (haveBlock) PbsFailed("an assignment before the UNS line");
    return false;
  }
  if (!haveBlock) PbsFailed("a SAT line without an assignment");
  // The last integer line can bring more values than were still needed, so the count is tested for
  // equality.
  if (values.size() != nextVar)
    PbsFailed("an assignment of " + std::to_string(values.size()) + " values for " +
                 std::to_string(nextVar) + " variables");
  // Holds the variables assigned true; an absent one counts as false in the clause check.
  std::set<unsigned> assigned;
  for (long v : values) {
    if (v == 0 || v > static_cast<long>(nextVar) || -v > static_cast<long>(nextVar))
      PbsFailed("the value " + std::to_string(v) + " in the assignment");
    if (v > 0) assigned.insert(static_cast<unsigned>(v));
  }

  // Every clause of the formula holds.
  FILE* cnf = OpenRead(kCnfFile);
  if (cnf == nullptr) PbsFailed(std::string("cannot read ") + kCnfFile);
  {
    std::string body;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, cnf)) > 0) body.append(buf, got);
    std::fclose(cnf);
    std::istringstream cl(body);
    std::getline(cl, line);  // the header
    long index = 0;
    while (std::getline(cl, line)) {
      ++index;
      std::istringstream lits(line);
      long l = 0;
      // Stays false for a clause without literals, so an empty clause is reported as well.
      bool holds = false;
      while (lits >> l && l != 0) {
        const unsigned v = static_cast<unsigned>(l > 0 ? l : -l);
        // A literal holds when membership agrees with its sign: -7 holds when 7 is not in the set,
        // 7 when it is.
        if ((assigned.count(v) != 0) == (l > 0)) holds = true;
      }
      if (!holds) PbsFailed("the assignment leaves clause " + std::to_string(index) + " false");
    }
  }

  // One implementation state at every step up to the last one.
  std::map<unsigned, int> perStep;
  for (unsigned v : assigned) {
    auto it = implStateOfVar.find(v);
    if (it != implStateOfVar.end()) ++perStep[it->second.first];
  }
  // With no implementation state at all, last is 0 and the loop reports step 0 as missing. After
  // the loop, steps 0 to last have exactly one state each, which DisplayPBSResultsSpurious relies
  // on when it calls SuccessImpls.at.
  const unsigned last = perStep.empty() ? 0 : perStep.rbegin()->first;
  for (unsigned k = 0; k <= last; ++k) {
    auto it = perStep.find(k);
    if (it == perStep.end()) PbsFailed("the assignment gives step " + std::to_string(k) + " no implementation state");
    if (it->second > 1)
      PbsFailed("the assignment gives step " + std::to_string(k) + " " + std::to_string(it->second) +
                   " implementation states");
  }
  trueVars = assigned;
  return true;
}

// Needs the trueVars of a successful RunPBS. It decodes them through the variable maps into a run,
// prints the run and its differences from the counterexample, and only then tests the run's root
// condition. A spurious run is therefore printed too.
bool Explain::DisplayPBSResultsSpurious(ProcManager& component) {
  SuccessImpls.clear();
  SuccessActions.clear();
  SuccessAligns.clear();
  SuccessSpecStates.clear();
  // Collects the negated implementation state and action variables of the run. With 3, 5 and 9
  // true, the clause -3 -5 -9 rules out an assignment that makes all three true again; changing
  // one of them is enough to satisfy it.
  std::vector<int> blocking;
  std::vector<std::set<unsigned>> predDeltas(CESize);
  std::set<unsigned> actionDeltas, deleted, inserted;
  unsigned lastActionStep = 0;
  lastStep = 0;
  // The first map that knows the variable decides what it means. Variables in none of these maps,
  // such as those for transitions, are passed over.
  for (unsigned v : trueVars) {
    Util::Message(3, "SAT = %i\n", static_cast<int>(v));
    if (auto it = implStateOfVar.find(v); it != implStateOfVar.end()) {
      SuccessImpls[it->second.first] = it->second.second;
      blocking.push_back(-static_cast<int>(v));
      lastStep = std::max(lastStep, it->second.first);
      Util::Message(3, "Saw ImplState for %i (%s)\n", static_cast<int>(it->second.first),
                    it->second.second->ToString().c_str());
    } else if (auto a = actionOfVar.find(v); a != actionOfVar.end()) {
      SuccessActions[a->second.first] = a->second.second;
      blocking.push_back(-static_cast<int>(v));
      lastActionStep = std::max(lastActionStep, a->second.first);
      Util::Message(3, "Saw Action for %i (%s)\n", static_cast<int>(a->second.first),
                    a->second.second.ToString().c_str());
    } else if (auto d = predDeltaVars.find(v); d != predDeltaVars.end()) {
      Util::Message(3, "Saw predicate delta for %i, %i\n", static_cast<int>(d->second.first),
                    static_cast<int>(d->second.second));
      predDeltas[d->second.first].insert(d->second.second);
    } else if (auto ad = actionDeltaVars.find(v); ad != actionDeltaVars.end()) {
      actionDeltas.insert(ad->second);
    } else if (auto n = notAlignedVars.find(v); n != notAlignedVars.end()) {
      Util::Message(3, "Deleted Alignment: %i\n", static_cast<int>(n->second));
      deleted.insert(n->second);
    } else if (auto ins = insertVars.find(v); ins != insertVars.end()) {
      Util::Message(3, "Inserted Alignment: %i\n", static_cast<int>(ins->second));
      inserted.insert(ins->second);
    } else if (auto al = alignOfVar.find(v); al != alignOfVar.end()) {
      // alignOfVar holds (position, step). The report walks the steps, so the pair is turned round
      // here.
      SuccessAligns[al->second.second] = al->second.first;
      Util::Message(3, "ALIGNING: %d and %d\n", static_cast<int>(al->second.first),
                    static_cast<int>(al->second.second));
    } else if (auto ss = specStateOfVar.find(v); ss != specStateOfVar.end()) {
      Util::Message(3, "Saw Buchi for %i (%i)\n", static_cast<int>(ss->second.first), ss->second.second);
      SuccessSpecStates[ss->second.first].insert(ss->second.second);
    } else if (auto lp = loopVars.find(v); lp != loopVars.end()) {
      Util::Message(3, "LOOP FROM %i to %i\n", static_cast<int>(lp->second.first),
                    static_cast<int>(lp->second.second));
    } else if (auto acc = accLoopVars.find(v); acc != accLoopVars.end()) {
      Util::Message(3, "*ACC LOOP FROM %i to %i*\n", static_cast<int>(acc->second.first),
                    static_cast<int>(acc->second.second));
    }
  }

  // The successful execution, shown as a counterexample is; the
  // counterexample file keeps the real counterexample.
  ConcCEDag run;
  for (unsigned k = 0; k <= lastStep; ++k) {
    run.stateLabel.push_back(new CL1AbsState(SuccessImpls.at(k)));
    // A step without a true action variable gets a default Action, which keeps actLabel as long as
    // stateLabel.
    auto a = SuccessActions.find(k);
    run.actLabel.push_back(a != SuccessActions.end() ? a->second : Action());
    // The run is a plain chain: with lastStep 2, state 0 leads to 1, 1 leads to 2, and 2 has no
    // successor.
    run.trans.push_back(k < lastStep ? std::set<L2AbsState>{static_cast<L2AbsState>(k + 1)}
                                     : std::set<L2AbsState>{});
  }
  {
    const std::string ceFile = Database::CE_FILE;
    Database::CE_FILE.clear();
    DisplayCEDag(run, component);
    Database::CE_FILE = ceFile;
  }
  for (unsigned k = 0; k <= lastStep; ++k) {
    std::string s;
    for (int b : SuccessSpecStates[k]) {
      if (!s.empty()) s += ", ";
      s += std::to_string(b);
    }
    Util::Message(3, "Buchi at " + std::to_string(k) + " : " + s + "\n");
  }

  // The deltas.
  auto reportDeletion = [&](unsigned q, unsigned s) {
    Util::Message(1, "Control location deleted (step #%i.%i):\n", static_cast<int>(s), static_cast<int>(q));
    Util::Message(1, "  " + CEContLocs[q]->ToString() + "\n");
    if (q + 1 < CESize) Util::Message(1, "  " + ActText(CEActions[q]) + "\n");
    Util::Message(1, "------------------------\n");
  };
  Util::Message(1, "\nError explanation deltas:\n\n");
  // The position aligned most recently. The clauses forbid crossing alignments, so it does not
  // move back as j grows. If step 2 is aligned with position 1 and step 3 with position 4, the
  // skipped positions 2 and 3 are reported just before the changes of step 3.
  unsigned CEPos = 0;
  for (unsigned j = 0; j < depth; ++j) {
    bool printed = false;
    if (auto al = SuccessAligns.find(j); al != SuccessAligns.end()) {
      const unsigned p = al->second;
      Util::Message(3, "DELTAS: %i aligned with %i\n", static_cast<int>(j), static_cast<int>(p));
      // Positions in unalignedPositions are left out: their location occurs at no step of this
      // depth, so no run of this depth could have aligned them.
      for (unsigned q = CEPos; q < p; ++q)
        if (deleted.count(q) != 0 && unalignedPositions.count(q) == 0) reportDeletion(q, j);
      CEPos = p;
      Util::Message(3, "CEPos = %i\n", static_cast<int>(p));
      if (!predDeltas[p].empty()) {
        const ImplState* s = SuccessImpls.at(j);
        // Both valuations are decoded with the predicates of one location, so index k means the
        // same predicate in was and now.
        ZORVA_ASSERT(CEContLocs[CEPos] == s->GetContLoc());
        const PredSet preds(AbsOf(CEContLocs[p]).preds);
        const std::vector<short> was = preds.DecodeVal(CEPVals[p]).vals;
        const std::vector<short> now = preds.DecodeVal(s->pval).vals;
        Util::Message(3, "PredChange (lengths %i, %i)\n", static_cast<int>(was.size()),
                      static_cast<int>(now.size()));
        for (unsigned k : predDeltas[p]) {
          Util::Message(3, "j = %i, vals = %i, %i\n", static_cast<int>(k), static_cast<int>(was[k]),
                        static_cast<int>(now[k]));
          printed = true;
          Util::Message(1, "Predicate changed (step #%i):\n", static_cast<int>(j));
          Util::Message(1, "  was:  " + PredExprText(preds.preds[k], was[k]));
          Util::Message(1, "\n  now:  " + PredExprText(preds.preds[k], now[k]) + "\n");
        }
      }
      if (actionDeltas.count(p) != 0) {
        printed = true;
        Util::Message(1, "Action changed (step #%i):\n", static_cast<int>(j));
        Util::Message(1, "  was:");
        Util::Message(1, "  " + ActText(CEActions[p]) + "\n");
        // Actions can stop before the alignments do; a step past the last action has no new one to
        // show.
        if (j <= lastActionStep) {
          Util::Message(1, "  now:");
          Util::Message(1, "  " + ActText(SuccessActions[j]) + "\n");
        }
      }
    }
    // Steps after the end of the run have no entry in SuccessImpls, where at would throw.
    if (j <= lastStep && inserted.count(j) != 0) {
      printed = true;
      Util::Message(1, "Control location inserted (step #%i):\n", static_cast<int>(j));
      Util::Message(1, "  " + SuccessImpls.at(j)->GetContLoc()->ToString() + "\n");
      if (j <= lastActionStep) Util::Message(1, "  " + ActText(SuccessActions[j]) + "\n");
    }
    if (printed) Util::Message(1, "------------------------\n");
  }
  // Deletions behind the last alignment belong to no step of the run, so they carry the number
  // lastStep + 1. With position 3 aligned last and CESize 6, positions 4 and 5 are tested here.
  for (unsigned q = CEPos + 1; q < CESize; ++q)
    if (deleted.count(q) != 0 && unalignedPositions.count(q) == 0) reportDeletion(q, lastStep + 1);

  // Spurious when the path's precondition at the root, with the guard,
  // is contradictory.
  if (Database::IMPL_TYPE != Database::IMPL_C) return false;
  ConstLocPtrSet touched;
  const bool spurious = CEDagVerifier(component, false, true).RootConditionContradictory(run, touched);
  if (spurious) AddClause(blocking);
  return spurious;
}

}  // namespace zorva
