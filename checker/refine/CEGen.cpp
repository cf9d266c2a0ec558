/*
 * Builds one global counterexample, tests it against each component and merges the verdicts. With
 * validity checking on, the verifier alone judges a component; otherwise the projection is first
 * labelled and printed, and a failed labelling already counts as a refutation. One refutation
 * makes the result spurious, whatever the other components say, and a real counterexample needs a
 * valid verdict from all of them.
 */
#include "CEGen.h"

#include "CEDagVerifier.h"
#include "CEDisplay.h"
#include "CEProjection.h"
#include "ConcCEDag.h"
#include "Database.h"
#include "GlobalCEDag.h"
#include "ProcManager.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

// Labels the projection of g onto pm; false when no labelling exists.
bool Label(const GlobalCEDag& g, ProcManager& pm, ConcCEDag& dag) {
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
    case Database::CONF_REACH: return ComputeStateLabelFsp(g, pm, dag);
    case Database::CONF_DLOCK: return ComputeStateLabelDeadlock(g, pm, dag);
    case Database::CONF_LTL: return ComputeStateLabelLtl(g, pm, dag) == LabelResult::LABEL_OK;
  }
  ZORVA_ASSERT(!"counterexamples of this check kind are not projected");
  return false;
}

// Shows the projection of g onto pm; false when it cannot be labelled.
bool Show(const GlobalCEDag& g, ProcManager& pm) {
  ConcCEDag dag;
  Timer timer;
  timer.Start();
  bool ok = Label(g, pm, dag);
  // The silent transitions are put back before the display reads the graph. The timer stops before
  // the printing, so output does not count as verification time.
  if (ok) pm.RestoreSilentTrans(dag);
  timer.Stop();
  Statistics::ceVerifyTimer.Forward(timer);
  if (ok) DisplayCEDag(dag, pm);
  return ok;
}

bool Refuted(CEDagVerifier::Result r) {
  return r == CEDagVerifier::Result::InvalidDag || r == CEDagVerifier::Result::InvalidPath;
}

}  // namespace

CEGenResult CEGen::Run() {
  bool horn = Database::SAT_SOLVER_USED == Database::SAT_SOLVER_HORN_AI;
  // Simulation and reachability checks give up here without the Horn solver, before anything is
  // built or timed.
  if ((Database::CONF_TYPE == Database::CONF_SIMUL || Database::CONF_TYPE == Database::CONF_REACH) && !horn)
    return CEGenResult::kUndecided;
  GlobalCEDag g;
  Timer timer;
  timer.Start();
  GlobalCEDagBuilder builder;
  builder.Clear();
  bool built = builder.Compute(g);
  timer.Stop();
  Statistics::ceGenTimer.Forward(timer);
  if (!built) Util::Error("ERROR: no global counterexample could be built ...\n");
  // No projection: such a counterexample is never verified.
  if (Database::CONF_TYPE == Database::CONF_SEAW) return CEGenResult::kUndecided;
  bool refuted = false, undecided = false;
  for (size_t i = 0; i < Database::components.size(); ++i) {
    ProcManager& pm = ProcManager::At(i);
    CEDagVerifier::Result r;
    if (Database::CHECK_CE_VALIDITY) {
      r = CEDagVerifier(pm, true).Run(g);
      Util::Message(2, r == CEDagVerifier::Result::Valid ? "NOTE: this is a valid counterexample ...\n"
                       : Refuted(r)                      ? "NOTE: this is a spurious counterexample ...\n"
                                                         : "NOTE: this is an undecided counterexample ...\n");
    } else {
      if (!Show(g, pm)) {
        // The verifier is skipped for this component, but the loop goes on so that the remaining
        // projections are still shown and tested.
        refuted = true;
        continue;
      }
      r = CEDagVerifier(pm, false, true).Run(g);
    }
    if (Refuted(r)) {
      refuted = true;
    } else if (r != CEDagVerifier::Result::Valid) {
      undecided = true;
    }
  }
  // The order of these tests sets the precedence: verdicts of valid, undecided and refuted
  // together give kSpurious, and valid with undecided gives kUndecided.
  if (refuted) return CEGenResult::kSpurious;
  return undecided ? CEGenResult::kUndecided : CEGenResult::kReal;
}

}  // namespace zorva
