#include "CheckLoop.h"

#include <string>

#include "Component.h"
#include "Database.h"
#include "GlobalAbsLts.h"
#include "ModelExtractor.h"
#include "ProcManager.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

void CountIteration() {
  ++Statistics::iterations;
  Util::Message(2, "starting iteration number %d ...\n", Statistics::iterations);
  if (Database::IMPL_TYPE != Database::IMPL_C) return;
  bool anyChanged = false;
  int seeds = 0;
  for (Component* c : Database::components) {
    const auto* pm = dynamic_cast<const ProcManager*>(c);
    ZORVA_ASSERT(pm != nullptr);
    anyChanged = anyChanged || pm->changed;
    seeds += static_cast<int>(pm->seedBranches.size());
  }
  if (Statistics::predIterations == 0 && Statistics::ltsIterations == 0) {
    Statistics::predIterations = 1;
  } else if (anyChanged) {
    ++Statistics::predIterations;
  } else {
    ++Statistics::ltsIterations;
  }
  Statistics::seedBranches = seeds;
}

void ExtractModels() {
  Timer timer;
  timer.Start();
  bool ok = ModelExtractor::Run(false);
  timer.Stop();
  Statistics::modelExtractTimer.Forward(timer);
  Util::Message(2, "implementation machine extracted in %.1f milliseconds ...\n", timer.total * 1000);
  if (!ok) Util::Error("error while extracting model ...\n");
}

void ReportGlobalStates() {
  BigInt n = GlobalAbsLts::GetStateNum();
  if (Statistics::maxStateNum < n) Statistics::maxStateNum = n;
  std::string line = "global states : ( ";
  for (const Component* c : Database::components) line += std::to_string(c->GetL2AbsStateNum()) + " ";
  Util::Message(2, line + ") = " + n.ToString() + "\n");
}

}  // namespace

bool CegarCore(bool&) {
  CountIteration();
  ExtractModels();
  ReportGlobalStates();
  return false;
}

}  // namespace zorva
