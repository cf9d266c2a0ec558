/*
 * Decides what a failed check means by drawing up to MAX_GLOBAL_CE global counterexamples and
 * verifying each against every component. The search stops at the first one that all components
 * accept. Otherwise the refutations are tallied per component, and the component with the most is
 * refined, by splitting states first and by new predicates if that is not possible or brings
 * nothing. Verification leaves spurious DAGs and split marks in the components for the refiners,
 * so both are emptied before the first counterexample is built.
 */
#include "AbsRefiner.h"

#include <vector>

#include "Database.h"
#include "ProcManager.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

#include "LtsAbsRefiner.h"
#include "PredAbsRefiner.h"
#include "CeDagSets.h"

namespace zorva {

namespace {

bool DefaultCompute(GlobalCEDagBuilder& builder, GlobalCEDag& out) { return builder.Compute(out); }

CEDagVerifier::Result DefaultVerify(ProcManager& pm, const GlobalCEDag& g) {
  return CEDagVerifier(pm, false).Run(g);
}

ComponentRefineResult DefaultSplitStates(ProcManager& pm) {
  LtsAbsRefiner r(pm);
  return r.Run() == LtsAbsRefiner::Result::LTS_ABS_REFINED ? ComponentRefineResult::kRefined
                                                            : ComponentRefineResult::kNotRefined;
}

ComponentRefineResult DefaultAddPredicates(ProcManager& pm) {
  PredAbsRefiner r(pm);
  return r.Run() == PredAbsRefiner::Result::REFINED_NEW_PREDS ? ComponentRefineResult::kRefined
                                                                : ComponentRefineResult::kNotRefined;
}

// The index of the largest count; ties go to the lowest index.
size_t Largest(const std::vector<int>& counts) {
  // The strict comparison keeps the first of equals: {1, 3, 3} gives 1. An empty vector gives 0,
  // so the caller must know that a component exists.
  size_t best = 0;
  for (size_t i = 1; i < counts.size(); ++i)
    if (counts[i] > counts[best]) best = i;
  return best;
}

// The callable has to return a value, because its result is stored while the timer stops; that is
// why the lambda around Clear returns 0. If it throws, its time is not added.
template <class F>
auto Timed(Timer& into, F f) -> decltype(f()) {
  Timer t;
  t.Start();
  auto r = f();
  t.Stop();
  into.Forward(t);
  return r;
}

bool AnySplitRecorded() {
  for (size_t i = 0; i < Database::components.size(); ++i)
    if (!ProcManager::At(i).l2AbsSplits.empty()) return true;
  return false;
}

}  // namespace

RefinerParts AbsRefiner::DefaultParts() {
  RefinerParts p;
  p.compute = DefaultCompute;
  p.verify = DefaultVerify;
  p.splitStates = DefaultSplitStates;
  p.addPredicates = DefaultAddPredicates;
  return p;
}

RefineResult AbsRefiner::Run() { return Run(DefaultParts()); }

RefineResult AbsRefiner::Run(const RefinerParts& parts) {
  bool horn = Database::SAT_SOLVER_USED == Database::SAT_SOLVER_HORN_AI;
  // Without the Horn solver there is no failure witness to build a
  // counterexample from; nothing is shown real. (Other solvers are refused
  // when the options are read.)
  if ((Database::CONF_TYPE == Database::CONF_SIMUL || Database::CONF_TYPE == Database::CONF_REACH) && !horn)
    return RefineResult::kCeInvalidNotRefined;
  // The builder lives outside the loop because each compute call is asked for the next
  // counterexample.
  GlobalCEDagBuilder builder;
  Timed(Statistics::ceGenTimer, [&] {
    builder.Clear();
    return 0;
  });
  Util::Message(2, "global counter example dag initialized ...\n");
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);

  size_t n = Database::components.size();
  for (size_t i = 0; i < n; ++i) {
    SpuriousCeDags(ProcManager::At(i)).clear();
    ProcManager::At(i).ClearL2AbsSplits();
  }
  // The flag allValid starts afresh for each counterexample, while the other flags and the counts
  // gather over all of them.
  bool allValid = false, decided = false, uninterpreted = false;
  int firstInvDag = -1, firstInvPath = -1;
  std::vector<int> invDagCount(n, 0), invPathCount(n, 0);
  for (int j = 0; j < Database::MAX_GLOBAL_CE; ++j) {
    GlobalCEDag g;
    bool built = Timed(Statistics::ceGenTimer, [&] { return parts.compute(builder, g); });
    if (!built) {
      // A failed check must give at least one counterexample. Running out later just ends the
      // search with the verdicts gathered so far.
      ZORVA_ASSERT(j > 0);
      break;
    }
    Util::Message(2, "global counter example dag computed ...\n");
    allValid = true;
    // The remaining components are checked even after one has refuted the counterexample, since
    // the choice of what to refine rests on all their counts.
    for (size_t k = 0; k < n; ++k) {
      CEDagVerifier::Result r = Timed(Statistics::ceVerifyTimer, [&] { return parts.verify(ProcManager::At(k), g); });
      switch (r) {
        case CEDagVerifier::Result::Valid: decided = true; break;
        case CEDagVerifier::Result::InvalidDag:
          decided = true;
          allValid = false;
          if (firstInvDag == -1) firstInvDag = static_cast<int>(k);
          ++invDagCount[k];
          break;
        case CEDagVerifier::Result::InvalidPath:
          decided = true;
          allValid = false;
          if (firstInvPath == -1) firstInvPath = static_cast<int>(k);
          ++invPathCount[k];
          break;
        case CEDagVerifier::Result::UninterpretedPath:
          allValid = false;
          uninterpreted = true;
          break;
        case CEDagVerifier::Result::UndecidedDag:
        case CEDagVerifier::Result::UndecidedPath:
          allValid = false;
          if (Database::CONF_TYPE != Database::CONF_LTL)
            Util::Error("ERROR: undecided counterexample found for non LTL conformance ...\n");
          break;
      }
    }
    Util::Message(2, "CE dag projections analysed ...\n");
    // Counts from earlier, refuted counterexamples stay in place here, which is why allValid is
    // tested before they are used.
    if (allValid) break;
  }
  // Valid and undecided projections mixed count as all undecided: nothing
  // was refuted that could be refined.
  bool refuted = firstInvDag != -1 || firstInvPath != -1;
  // Nothing to refine, and refining could never decide it.
  if (uninterpreted && !refuted && !allValid) return RefineResult::kCeUndecided;
  // With a limit of 0 the loop never ran. Otherwise this is reached when nothing was refuted and
  // no counterexample was accepted by all. The hints name the current limits plus one, so a limit
  // of 3 suggests --ceDag 4.
  if (Database::MAX_GLOBAL_CE == 0 || !decided || (!allValid && !refuted))
    Util::Error("ERROR: all counterexamples undecided ..\nHINT1: generate more counterexamples: use --ceDag %d\n"
                "HINT2: unwind loops further: use --predLoop %d\n",
                Database::MAX_GLOBAL_CE + 1, Database::MAX_PRED_INFER_LOOP + 1);
  if (allValid) return RefineResult::kCeValid;
  // Splitting abstract states wins when it is on and some state was
  // marked for splitting.
  if (firstInvDag != -1 && parts.splitStates != nullptr && AnySplitRecorded()) {
    // With counts {0, 2, 1} component 1 is split, even if component 2 was the first to refute.
    size_t c = Largest(invDagCount);
    // The kind and the component are noted before the attempt, so they are set even when it
    // refines nothing; a later predicate attempt overwrites them.
    Database::lastRefType = Database::REF_LTS;
    Database::lastRefComp = static_cast<int>(c);
    ComponentRefineResult r = Timed(Statistics::ltsRefineTimer, [&] { return parts.splitStates(ProcManager::At(c)); });
    // A split that refines nothing falls through to predicates, which still need a component with
    // a refuted path.
    if (r == ComponentRefineResult::kRefined) return RefineResult::kCeInvalidRefined;
  }
  if (firstInvPath == -1 || parts.addPredicates == nullptr) return RefineResult::kCeInvalidNotRefined;
  size_t c = Largest(invPathCount);
  Database::lastRefType = Database::REF_PRED;
  Database::lastRefComp = static_cast<int>(c);
  ComponentRefineResult r = Timed(Statistics::predRefineTimer, [&] { return parts.addPredicates(ProcManager::At(c)); });
  return r == ComponentRefineResult::kRefined ? RefineResult::kCeInvalidRefined
                                              : RefineResult::kCeInvalidNotRefined;
}

}  // namespace zorva
