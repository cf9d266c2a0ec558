/*
 * Recomputes the implementation states of components marked changed, then the local abstract
 * systems and action-guided transitions that rest on them. Two flags in ProcManager carry work
 * between calls: changed asks for new states, and l2Stale records that a states-only run left the
 * local system behind for the next full run to rebuild. A full run goes from states to local
 * systems, then initialises the global system and computes the action-guided transitions last.
 */
#include "ModelExtractor.h"

#include <set>
#include <vector>

#include "Database.h"
#include "ExprManager.h"
#include "GlobalAbsLts.h"
#include "ProcManager.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

// The local abstract system of pm from its current states.
void BuildLocalSystem(ProcManager& pm) {
  pm.EliminateSilentTrans();
  pm.ComputeL2AbsStates();
  pm.ComputeL2AbsInits();
  pm.l2Stale = false;
}

}  // namespace

bool ModelExtractor::Run(bool statesOnly) {
  Timer timer;
  timer.Start();
  ExprManager::ClearCaches();
  if (Database::IMPL_TYPE == Database::IMPL_C) {
    std::vector<bool> fresh(Database::components.size(), false);
    // Taken before RunC, which clears changed and, through BuildLocalSystem, l2Stale; afterwards
    // the flags would no longer tell which components need new action-guided transitions.
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = ProcManager::At(i).changed || ProcManager::At(i).l2Stale;
    RunC(statesOnly);
    Util::Message(2, "implementation states for control locations computed ...\n");
    if (!statesOnly) {
      // A component whose states a trial run recomputed gets its local
      // system now.
      for (size_t i = 0; i < fresh.size(); ++i) {
        if (!ProcManager::At(i).l2Stale) continue;
        BuildLocalSystem(ProcManager::At(i));
        fresh[i] = true;
      }
      GlobalAbsLts::Initialize();
      for (size_t i = 0; i < Database::components.size(); ++i) {
        int idx = static_cast<int>(i);
        if (Database::HANDLE_DATA_COMM || Database::lastRefComp == -1 ||
            Database::lastRefComp == idx || fresh[i])
          ProcManager::At(i).ComputeActionGuidedTrans();
      }
      Util::Message(2, "action-guided transitions computed ...\n");
    }
  } else {
    ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_PACC);
  }
  timer.Stop();
  Util::Message(2, "model extracted in %.1f milliseconds ...\n", timer.total * 1000);
  return true;
}

void ModelExtractor::RunC(bool statesOnly) {
  size_t n = Database::components.size();
  bool any = false;
  for (size_t i = 0; i < n && !any; ++i) any = ProcManager::At(i).changed;
  if (!any) return;
  std::vector<std::set<Action>> produced(n), delivered(n), offered(n);
  std::vector<bool> processed(n, false);
  for (size_t i = 0; i < n; ++i) {
    // With data communication one changed component makes all of them start over, since the
    // actions it produces are delivered to the others.
    processed[i] = ProcManager::At(i).changed || Database::HANDLE_DATA_COMM;
    if (processed[i]) ProcManager::At(i).InitializeImplStates(produced[i]);
  }
  if (Database::HANDLE_DATA_COMM) {
    // Rounds run until nothing produced is new to another component. With two components, if 0
    // produces a, round one delivers a to 1; if 1 answers with b, round two delivers b to 0; if 0
    // then yields nothing but a, round three finds no progress and ends.
    for (;;) {
      bool progress = false;
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
          if (i == j) continue;
          for (const Action& a : produced[i]) {
            if (offered[j].count(a) != 0) continue;
            delivered[j].insert(a);
            progress = true;
          }
        }
      }
      if (!progress) break;
      for (auto& p : produced) p.clear();
      for (size_t i = 0; i < n; ++i)
        if (!delivered[i].empty()) ProcManager::At(i).UpdateImplStates(delivered[i], produced[i]);
      for (size_t i = 0; i < n; ++i) offered[i].insert(delivered[i].begin(), delivered[i].end());
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!processed[i]) continue;
    ProcManager& pm = ProcManager::At(i);
    if (Database::DRAW_INFERRED_PREDS) pm.DrawInferredPreds();
    if (Database::DRAW_PRED_ABS_LTS) pm.DrawPredAbsLts();
    if (!statesOnly) {
      if (Database::OUTPUT_MODELS) pm.OutputModel();
      BuildLocalSystem(pm);
    } else {
      pm.l2Stale = true;
    }
    pm.changed = false;
  }
}

}  // namespace zorva
