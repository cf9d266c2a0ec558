/*
 * Drives the check from model extraction to the final verdict. CegarCore is one iteration: it
 * counts, extracts, tests the time limit and checks, and then either settles the verdict or
 * refines the abstraction. RunCheck repeats it for as long as it returns true, which happens only
 * after a successful refinement. CegarLoop does this once for an ordinary check, or once for each
 * selected pointer expression or assertion call, and merges the verdicts. The work itself is done
 * by the callables in LoopPhases, while times and counts go to the shared Statistics members.
 */
#include "CheckLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <set>
#include <string>

#include "AngluinLearn.h"
#include "CEDagVerifier.h"
#include "Component.h"
#include "ContLoc.h"
#include "Database.h"
#include "DeadlockChecker.h"
#include "Explain.h"
#include "ExitHandler.h"
#include "ExprManager.h"
#include "GlobalAbsLts.h"
#include "LtlChecker.h"
#include "LtsTrans.h"
#include "LtsaChecker.h"
#include "ModelExtractor.h"
#include "NFA.h"
#include "PredAbsRefiner.h"
#include "ProcManager.h"
#include "SeawChecker.h"
#include "SeawManager.h"
#include "SimChecker.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

// For C programs each iteration counts either as a predicate or as an LTS iteration. The first is
// a predicate iteration; later ones are so only if some component is marked as changed. Three
// iterations with a change only before the second give 2 and 1.
void CountIteration() {
  ++Statistics::iterations;
  Util::Message(2, "starting iteration number %d ...\n", Statistics::iterations);
  if (Database::IMPL_TYPE != Database::IMPL_C) return;
  bool anyChanged = false;
  int seeds = 0;
  for (size_t i = 0; i < Database::components.size(); ++i) {
    anyChanged = anyChanged || ProcManager::At(i).changed;
    seeds += static_cast<int>(ProcManager::At(i).seedBranches.size());
  }
  if (Statistics::predIterations == 0 && Statistics::ltsIterations == 0) {
    Statistics::predIterations = 1;
  } else if (anyChanged) {
    ++Statistics::predIterations;
  } else {
    ++Statistics::ltsIterations;
  }
  // Replaced each time, so it shows the seed branches of the latest iteration and not a sum.
  Statistics::seedBranches = seeds;
}

void ExtractModels(const LoopPhases& phases) {
  // A local timer gives the time of this one extraction for the message; Forward then adds it to
  // the run's total. Forward refuses a running timer, hence the Stop first.
  Timer timer;
  timer.Start();
  bool ok = phases.extract();
  timer.Stop();
  Statistics::modelExtractTimer.Forward(timer);
  Util::Message(2, "implementation machine extracted in %.1f milliseconds ...\n", timer.total * 1000);
  if (!ok) Util::Error("error while extracting model ...\n");
}

void ReportGlobalStates() {
  BigInt n = GlobalAbsLts::GetStateNum();
  // Only the largest count is kept: 50, 80 and 60 leave 80.
  if (Statistics::maxStateNum < n) Statistics::maxStateNum = n;
  std::string line = "global states : ( ";
  for (const Component* c : Database::components) line += std::to_string(c->GetL2AbsStateNum()) + " ";
  Util::Message(2, line + ") = " + n.ToString() + "\n");
}

// The global timer must be running on entry, because Stop asserts it, and must be stopped for
// Read. It is started again so that the rest of the run is counted. The limit is in seconds, and a
// time exactly equal to it still passes.
void CheckTimeLimit() {
  Statistics::globalTimer.Stop();
  if (Statistics::globalTimer.Read() > Database::MAX_TIME_LIMIT) Util::Error("time limit exceeded ...\n");
  Statistics::globalTimer.Start();
}

// The caller uses the result as a format with one double, so each text needs exactly one matching
// conversion. A kind not listed stops at the assertion; a learning run never gets here, since
// CegarCore ends it earlier.
const char* CheckedMessage() {
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL: return "simulation checked in %.1f milliseconds ...\n";
    case Database::CONF_REACH: return "reachability checked in %.1f milliseconds ...\n";
    case Database::CONF_LTL: return "LTL Formula checked in %.1f milliseconds ...\n";
    case Database::CONF_DLOCK: return "Deadlock freedom checked in %.1f milliseconds ...\n";
    case Database::CONF_SEAW: return "SE-AW formula checked in %.1f milliseconds ...\n";
  }
  ZORVA_ASSERT(!"check kind without a checker");
  return "";
}

// The largest state count the check worked on goes into the statistics.
void CountCheckedStates() {
  // Kinds without a count of their own, and LTSA runs, keep 0, which cannot raise the maximum.
  BigInt n(0L);
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
    case Database::CONF_REACH:
      if (Database::CONF_CHECK_MECHANISM != Database::CONF_CHECK_LTSA) n = BigInt(SimChecker::variableCount);
      break;
    case Database::CONF_DLOCK: n = BigInt(static_cast<long>(DeadlockChecker::reached.size())); break;
  }
  if (Statistics::maxStateNum < n) Statistics::maxStateNum = n;
}

// The counts and times of the refinement's and the explanation's parts,
// run-wide.
void CopyRefineCounters() {
  // Assigned and not added, so copying after every iteration counts nothing twice.
  const SubsetSearchCounters& sub = PredAbsRefiner::counters;
  Statistics::elimCombTotal = sub.eliminatingTotal;
  Statistics::elimCombMaxPerCe = sub.mostPerCounterexample;
  Statistics::elimCombMaxSize = sub.largestEliminating;
  Statistics::triedCombMaxSize = sub.largestTried;
  Statistics::explainUnwindTimer = Explain::counters.unwind;
  Statistics::explainSearchTimer = Explain::counters.search;
  Statistics::depthIncreaseIterations = Explain::counters.depthIterations;
  Statistics::spuriousCheckIterations = Explain::counters.spuriousTries;
}

// Times the check alone and returns its plain answer, true when the property holds on the
// abstraction. What that means for the program is decided by CegarCore.
bool Check(const LoopPhases& phases) {
  Timer timer;
  timer.Start();
  bool holds = phases.check();
  timer.Stop();
  Statistics::verifyTimer.Forward(timer);
  CountCheckedStates();
  Util::Message(2, CheckedMessage(), timer.total * 1000);
  return holds;
}

// Replaces the file's content, not through a link; failures are ignored:
// ce.out holds "1" when the relation holds, zorva.out VALID_CE for an
// LTSA peer.
void WriteResultFile(const char* name, const std::string& text) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = write(fd, text.data(), text.size());
  (void)w;
  close(fd);
}

// The counterexample file of a run that shows no real counterexample is
// removed: nobody may read an unchecked path as one.
void RemoveCeFile() {
  // An empty name means there is no file to remove.
  if (!Database::CE_FILE.empty()) unlink(Database::CE_FILE.c_str());
}

void PointersHint() {
  // The two hints are independent, so both may appear for one counterexample.
  if (CEDagVerifier::pointersMayDecide)
    Util::Message(1, "the counterexample compares addresses, --pointers may decide it ...\n");
  if (CEDagVerifier::proverUndecided)
    Util::Message(1, "the prover gave no answer on the counterexample in time, "
                     "ZORVA_SIMPLIFY_TIMEOUT may decide it ...\n");
}

// A counterexample neither refuted nor shown real.
void Undecided(Verdict& verdict) {
  Util::Message(1, "undecided counter-example detected !!\n");
  PointersHint();
  RemoveCeFile();
  verdict = Verdict::kUndecided;
}

// After a failed check with refinement on: true when refined.
bool Refine(const LoopPhases& phases, Verdict& verdict) {
  Timer timer;
  timer.Start();
  RefineResult r = phases.refine();
  timer.Stop();
  Statistics::refineTimer.Forward(timer);
  // Copied before the result is looked at, so the statistics are complete for every outcome.
  CopyRefineCounters();
  if (r == RefineResult::kCeValid) {
    Util::Message(1, "conformance relation does not exist !!\n");
    if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) {
      WriteResultFile(kPeerFile, "VALID_CE\n");
      std::fputs("COUNTEREXAMPLE_VALID\n", stderr);
    }
    verdict = Verdict::kViolated;
    return false;
  }
  if (r == RefineResult::kCeUndecided) {
    Undecided(verdict);
    return false;
  }
  // Both results that remain mean a refuted counterexample; they differ only in whether the
  // abstraction could be improved.
  Util::Message(1, "spurious counter-example detected !!\n");
  if (r == RefineResult::kCeInvalidNotRefined) {
    Util::Message(1, "abstraction not refined !!\n");
    verdict = Verdict::kUndecided;
    return false;
  }
  // A result added later and not handled above would stop here instead of passing for a
  // refinement. The verdict stays untouched on this path, because another iteration follows.
  ZORVA_ASSERT(r == RefineResult::kCeInvalidRefined);
  Util::Message(1, "abstraction refined !!\n");
  return true;
}

// Without refinement: one counterexample, shown and tested.
void Generate(const LoopPhases& phases, Verdict& verdict) {
  // Only a real counterexample proves a violation. The other outcomes end undecided, as no
  // refinement follows that could settle them.
  CEGenResult r = phases.generate();
  CopyRefineCounters();
  if (r == CEGenResult::kReal) {
    Util::Message(1, "conformance relation does not exist !!\n");
    if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) std::fputs("COUNTEREXAMPLE_VALID\n", stderr);
    verdict = Verdict::kViolated;
    return;
  }
  if (r == CEGenResult::kSpurious) {
    Util::Message(1, "spurious counter-example detected !!\n");
  } else {
    PointersHint();
  }
  RemoveCeFile();
  verdict = Verdict::kUndecided;
}

// Every component cleaned and without seed branches, then loc under check.
void PrepareCheck(ContLoc* loc, ProcManager& owner) {
  for (size_t i = 0; i < Database::components.size(); ++i) {
    ProcManager::At(i).Cleanup();
    ProcManager::At(i).SetSeedBranches({});
  }
  // The owner is itself cleaned in the loop, so its location is set afterwards.
  owner.SetCheckExpr(loc);
}

// Runs iterations until one asks for no further one.
Verdict RunCheck(const LoopPhases& phases) {
  // CegarCore sets the verdict on every path that returns false, so this starting value is never
  // the one returned.
  Verdict v = Verdict::kUndecided;
  while (CegarCore(phases, v)) {
  }
  return v;
}

// Invalid if any check found a real counterexample, else undecided if any
// ended undecided, else valid.
void Combine(Verdict& all, Verdict one) {
  // A violation on either side is tested first, so nothing later can weaken it: holds, undecided,
  // violated and undecided combine to violated.
  if (one == Verdict::kViolated || all == Verdict::kViolated) {
    all = Verdict::kViolated;
  } else if (one == Verdict::kUndecided) {
    all = Verdict::kUndecided;
  }
}

bool IsAssertCall(const ContLoc* l) {
  // Other locations are turned away before their right side is taken apart as a call.
  if (l->GetLocType() != ContLoc::CALL) return false;
  std::pair<Expr, std::list<Expr>> d;
  ExprManager::GetCalledProcDetails(l->locRhs, d);
  // TrimString cuts from the last blank on, so a name printed with a trailing blank still matches.
  return Util::TrimString(d.first.ToString()) == Database::ASSERT_PROC;
}

// An SE-AW result on the abstraction: truth carries over to the program
// unless the formula reads an application negatively; a failure has no
// counterexample that could be checked.
bool SeawVerdict(bool holds, Verdict& verdict) {
  // Set first, so each early return leaves the result undecided. The function returns false even
  // on success, because the value means "no further iteration" and not the truth of the formula.
  verdict = Verdict::kUndecided;
  if (!holds) {
    Util::Message(1, "SE-AW formula fails on the abstraction; the failure cannot be checked on the program ...\n");
    RemoveCeFile();
    return false;
  }
  SeawChecker::Reset();
  if (!SeawChecker::Transfers(SeawManager::GetSeawFormula(Database::specName).seaw)) {
    Util::Message(1, "SE-AW formula holds on the abstraction; it reads an application negatively, so the program may differ ...\n");
    return false;
  }
  WriteResultFile(kValidFile, "1");
  Util::Message(1, "conformance relation exists !!\n");
  verdict = Verdict::kHolds;
  return false;
}

// The learning run: the automaton of the first component is learned, with
// the second one's as the start when there is one.
Verdict Learn() {
  Timer timer;
  timer.Start();
  NFA toLearn;
  ProcManager::At(0).GetNFA(&toLearn);
  std::fputs("toLearn aut is\n", stdout);
  toLearn.show(1);
  // Stays null with a single component, and learning then begins without a start automaton.
  std::unique_ptr<NFA> start;
  if (Database::components.size() > 1) {
    start = std::make_unique<NFA>();
    ProcManager::At(1).GetNFA(start.get());
    std::fputs("start aut is\n", stdout);
    start->show(1);
  }
  std::fflush(stdout);
  SubstitutabilityResult r = AngluinLearn::CheckSubstitutability(start.get(), &toLearn);
  timer.Stop();
  Statistics::verifyTimer.Forward(timer);
  Util::Message(2, "Learning completed in %.1f milliseconds ...\n", timer.total * 1000);
  // An undecided comparison leaves the switch and takes the return at the end.
  switch (r) {
    case SubstitutabilityResult::kSubstitutable: return Verdict::kHolds;
    case SubstitutabilityResult::kCounterexample: return Verdict::kViolated;
    case SubstitutabilityResult::kUndecided: break;
  }
  return Verdict::kUndecided;
}

}  // namespace

// Picks the check function from the options as they are at this moment, so it must be called after
// they are settled; a later change of CONF_TYPE would not change the phases.
LoopPhases DefaultPhases() {
  LoopPhases p;
  p.extract = [] { return ModelExtractor::Run(false); };
  switch (Database::CONF_TYPE) {
    case Database::CONF_REACH:
      p.check = Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA ? LtsaChecker::Run
                                                                             : SimChecker::CheckReachability;
      break;
    case Database::CONF_LTL: p.check = LtlChecker::Run; break;
    case Database::CONF_DLOCK: p.check = DeadlockChecker::CheckDeadlock; break;
    case Database::CONF_SEAW: p.check = SeawChecker::CheckFormula; break;
    // Simulation and the kinds not named above.
    default: p.check = SimChecker::CheckSimulationProperty; break;
  }
  p.refine = [] { return AbsRefiner::Run(); };
  p.generate = CEGen::Run;
  return p;
}

// A reachability check looks for the error state of the specification, so one without that state
// ends the run with a message. Other kinds pass through untouched.
void RefuseUnsupportedChecks() {
  if (Database::CONF_TYPE == Database::CONF_REACH) {
    const LtsInfo& spec = Database::GetSpecLts(Database::specName);
    if (spec.states.count(Database::ERROR_STATE) == 0)
      Util::Error("ERROR: specification " + Database::specName + " has no ERROR state ...\n");
  }
}

// Returns true only when the abstraction was refined and the caller should run again. On false the
// verdict is final for this check.
bool CegarCore(const LoopPhases& phases, Verdict& verdict) {
  CountIteration();
  ExtractModels(phases);
  ReportGlobalStates();
  // Tested once per iteration, between extraction and check; a check already under way is not
  // interrupted by it.
  CheckTimeLimit();
  // Learning compares automata and has no check phase, so it leaves before Check.
  if (Database::CONF_TYPE == Database::CONF_LEARN) {
    verdict = Learn();
    return false;
  }
  const bool holds = Check(phases);
  // Handled before the general case because success on the abstraction may not carry over, and a
  // failure brings no counterexample to refine with.
  if (Database::CONF_TYPE == Database::CONF_SEAW) return SeawVerdict(holds, verdict);
  if (holds) {
    WriteResultFile(kValidFile, "1");
    Util::Message(1, "conformance relation exists !!\n");
    verdict = Verdict::kHolds;
    return false;
  }
  if (Database::CEGAR) {
    // A caller may supply phases without a refinement step. The counterexample then stays
    // unchecked, and the result is undecided instead of violated.
    if (phases.refine != nullptr) return Refine(phases, verdict);
    Util::Message(1, "abstract counter-example found; it cannot be checked ...\n");
    verdict = Verdict::kUndecided;
    return false;
  }
  Generate(phases, verdict);
  return false;
}

Verdict CegarLoop(const LoopPhases& phases) {
  // With neither option on, the property is checked once for the whole program.
  if (!Database::CHECK_INVALID_PTR_DEREF && !Database::CHECK_ASSERTION_FAILURE) return RunCheck(phases);
  // Starts as valid, the neutral value for Combine, and is returned as it stands when no check is
  // run.
  Verdict all = Verdict::kHolds;
  // Counts the checks met so far, including those skipped before START_ITER, so numbers stay the
  // same whatever range is chosen. With START_ITER 3 and END_ITER 5, checks 3, 4 and 5 are run.
  int n = 0;
  for (size_t i = 0; i < Database::components.size(); ++i) {
    ProcManager& c = ProcManager::At(i);
    for (ContLoc* loc : c.allLocs) {
      if (n >= Database::END_ITER) return all;
      // This branch goes first, so with both options on only the pointer checks are made.
      if (Database::CHECK_INVALID_PTR_DEREF) {
        for (const Expr& e : loc->GetDerefPtrExprs()) {
          // Leaves only the expression loop; the same test at the next location then ends the
          // function.
          if (n >= Database::END_ITER) break;
          // Repeated for every expression, so no check begins with the seed branches of the one
          // before.
          PrepareCheck(loc, c);
          loc->SetDerefPtrExpr(e);
          Util::Message(2, "valid deref check #%d of %s at %s\n", n + 1, e.ToString().c_str(),
                        loc->ToString().c_str());
          ++n;
          if (n >= Database::START_ITER) Combine(all, RunCheck(phases));
        }
      } else if (IsAssertCall(loc)) {
        PrepareCheck(loc, c);
        Util::Message(2, "assertion failure check #%d at %s\n", n + 1, loc->ToString().c_str());
        // Raised before the comparison, which makes START_ITER count from 1, like the number in
        // the message.
        ++n;
        if (n >= Database::START_ITER) Combine(all, RunCheck(phases));
      }
    }
  }
  return all;
}

}  // namespace zorva
