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

// True when the rest of f is exactly text.
bool Holds(FILE* f, const std::string& text) {
  char buf[65536];
  size_t at = 0;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    if (at + n > text.size() || text.compare(at, n, buf, n) != 0) return false;
    at += n;
  }
  return !std::ferror(f) && at == text.size();
}

// Reads one file back: from the image of the save when the file still
// holds what that save wrote, else by parsing it.
void ReadBack(FILE* f, const ModelCacheImage* image, const std::string ModelCacheImage::*text,
              bool (*apply)(const ModelCacheImage&, const ModelCacheTargets&),
              const ModelCacheTargets& t) {
  if (image != nullptr && Holds(f, image->*text)) {
    std::fclose(f);
    if (!apply(*image, t)) ModelCacheReject();
    return;
  }
  std::rewind(f);
  ParseOrReject(f, t);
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
  auto kept = modelImages.find(entry->second);
  const ModelCacheImage* image = kept == modelImages.end() ? nullptr : &kept->second;
  ReadBack(states, image, &ModelCacheImage::stateText, &ModelCacheApplyStates, t);
  ReadBack(trans, image, &ModelCacheImage::transText, &ModelCacheApplyTrans, t);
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
  modelImages.erase(n);
  ModelCacheImage image;
  bool ok =
      ModelCacheWriteFile(stateName, ModelCacheStateText(allImplStates, absLts.acts, &image), why);
  const std::string* failed = &stateName;
  if (ok) {
    ok = ModelCacheWriteFile(transName, ModelCacheTransText(usefulLocs, allImplStates, &image),
                             why);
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
  modelImages[n] = std::move(image);
  timer.Stop();
  Util::Message(2, "model saved in %.1f milliseconds ...\n", timer.total * 1000);
}

}  // namespace zorva
