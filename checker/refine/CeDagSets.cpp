#include "CeDagSets.h"

#include "ProcManager.h"

namespace zorva {

namespace {

struct CeDagSets {
  std::map<ConcCEDag, ConstLocPtrSet> spurious;
  std::set<ConcCEDag> seen;
};

// By the component's creation number. Never destroyed: the sets live as
// long as the components, which the exit sequence deletes last.
CeDagSets& SetsOf(const ProcManager& pm) {
  static auto* table = new std::map<unsigned long long, CeDagSets>;
  return (*table)[pm.GetSerial()];
}

}  // namespace

std::map<ConcCEDag, ConstLocPtrSet>& SpuriousCeDags(const ProcManager& pm) {
  return SetsOf(pm).spurious;
}

std::set<ConcCEDag>& SeenCeDags(const ProcManager& pm) { return SetsOf(pm).seen; }

}  // namespace zorva
