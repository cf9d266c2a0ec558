// The model cache files: a component's implementation states and
// transitions for one seed-branch set, saved and read back.
#include <algorithm>
#include <cstdio>

#include "ModelCache.h"
#include "ProcManager.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

// Parses one file and closes it; an ill-formed file ends the run.
void ParseOrReject(FILE* f, const ModelCacheTargets& t) {
  bool ok = ModelCacheParse(f, t);
  std::fclose(f);
  if (!ok) ModelCacheReject();
}

}  // namespace

bool ProcManager::LoadModel(std::set<Action>& produced) {
  auto entry = modelIds.find(seedBranches);
  if (entry == modelIds.end()) return false;
  FILE* states = ModelCacheOpen(ImplStateFileName(entry->second));
  if (states == nullptr) return false;
  FILE* trans = ModelCacheOpen(ImplTransFileName(entry->second));
  if (trans == nullptr) {
    std::fclose(states);
    return false;
  }
  ModelCacheTargets t;
  t.component = this;
  t.states = &allImplStates;
  t.alphabet = &absLts.acts;
  t.shared = &produced;
  ParseOrReject(states, t);
  ParseOrReject(trans, t);
  return true;
}

void ProcManager::SaveModel() {
  Timer timer;
  timer.Start();
  // A set keeps its number; a new one takes the next unused number.
  int n = 0;
  auto entry = modelIds.find(seedBranches);
  if (entry != modelIds.end()) {
    n = entry->second;
  } else {
    for (const auto& m : modelIds) n = std::max(n, m.second + 1);
  }
  const std::string stateName = ImplStateFileName(n);
  const std::string transName = ImplTransFileName(n);
  std::string why;
  bool ok = ModelCacheWriteFile(stateName, ModelCacheStateText(*this), why);
  const std::string* failed = &stateName;
  if (ok) {
    ok = ModelCacheWriteFile(transName, ModelCacheTransText(*this), why);
    failed = &transName;
  }
  if (!ok) {
    // Neither file may stand for this set now.
    std::remove(stateName.c_str());
    std::remove(transName.c_str());
    if (entry != modelIds.end()) modelIds.erase(entry);
    Util::Message(1, "WARNING: model not cached: %s: %s ...\n", failed->c_str(), why.c_str());
    return;
  }
  modelIds[seedBranches] = n;
  timer.Stop();
  Util::Message(2, "model saved in %.1f milliseconds ...\n", timer.total * 1000);
}

}  // namespace zorva
