// The model cache files of a component: their text, their safe writing
// and opening, and the reader that turns them back into states and
// transitions.
#ifndef ZORVA_MODELCACHE_H
#define ZORVA_MODELCACHE_H

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "ImplState.h"

namespace zorva {

class ProcManager;

// What the two files of one save say, kept by the run that wrote them, so
// that reading them back needs no parse while they are unchanged.
// Addresses stay numbers, looked up as the reader looks up those of a file.
struct ModelCacheImage {
  struct State {
    uintptr_t loc;
    BigInt val;
    long long specState, specInfo;
    std::vector<uintptr_t> props;
  };
  struct Record {
    BigInt srcVal;
    long long srcState, srcInfo, act;
    uintptr_t dst;
    BigInt dstVal;
    long long dstState, dstInfo;
  };
  struct Loc {
    uintptr_t loc;
    std::vector<Record> records;
  };
  std::string stateText, transText;
  std::vector<State> states;
  std::vector<long long> actions;
  std::vector<Loc> locs;
};

// The state file: a component's states with their propositions, then its
// alphabet. With an image, also what it says there.
std::string ModelCacheStateText(const ImplStateSet& states, const std::set<Action>& alphabet,
                                ModelCacheImage* image = nullptr);
// The transition file: the records of every useful location, for those of
// its states that are among states.
std::string ModelCacheTransText(const std::vector<ContLoc*>& usefulLocs,
                                const ImplStateSet& states, ModelCacheImage* image = nullptr);

// Writes all of text to fd; false when a write fails.
bool ModelCacheWriteAll(int fd, const std::string& text);
// Writes text to a temporary file next to name (created exclusively,
// mode 0600), closes it and renames it to name. On failure nothing is
// left behind, and why holds the reason.
bool ModelCacheWriteFile(const std::string& name, const std::string& text, std::string& why);
// Opens name for reading when it is a regular file; a symbolic link is
// not followed. Null otherwise.
FILE* ModelCacheOpen(const std::string& name);

// What a parse fills in.
struct ModelCacheTargets {
  ProcManager* component = nullptr;
  ImplStateSet* states = nullptr;
  std::set<Action>* alphabet = nullptr;
  // The broadcasts, sends and shared-variable assignments of the alphabet.
  std::set<Action>* shared = nullptr;
};

// Reads one whole cache file (either kind) into the targets. Addresses
// are taken only through the component's useful locations and relevant
// propositions. False when the file is ill-formed; the targets may then
// be partly filled.
bool ModelCacheParse(FILE* in, const ModelCacheTargets& targets);
// Reads what image says as ModelCacheParse reads the text: the state file
// part, or the transition file part; false where the file would be
// ill-formed.
bool ModelCacheApplyStates(const ModelCacheImage& image, const ModelCacheTargets& targets);
bool ModelCacheApplyTrans(const ModelCacheImage& image, const ModelCacheTargets& targets);
// The end of the run for an ill-formed file.
[[noreturn]] void ModelCacheReject();

}  // namespace zorva

#endif
