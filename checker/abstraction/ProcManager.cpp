// The component manager's data and lifecycle: construction, temporary
// files, clean-up, fair-loop actions.
#include "ProcManager.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Database.h"
#include "ExitHandler.h"
#include "LocState.h"
#include "Statistics.h"
#include "Util.h"

namespace zorva {

namespace {

// The exit handler's way of ending a component.
void DeleteComponent(Component* c) {
  // The destructor removes no files, so Cleanup must run first, while modelIds still gives their
  // numbers.
  c->Cleanup();
  delete c;
}

// The process id keeps concurrent runs apart and index keeps components apart: prefix pbs-,
// process 4711 and index 0 give pbs-4711-0. The id is read on each call, so a forked child would
// build different names.
std::string PidIndexName(const char* prefix, int index) {
  return prefix + std::to_string(getpid()) + "-" + std::to_string(index);
}

// The statistics block of each component: the expressions and the merged
// predicates of its kept locations.
void ComponentDetails() {
  for (size_t i = 0; i < Database::components.size(); ++i) {
    const ProcManager* pm = &ProcManager::At(i);
    // Expressions shared by several locations are listed once.
    std::set<Expr> exprs;
    PredSet merged;
    for (const ContLoc* l : pm->usefulLocs) {
      merged.Merge(AbsOf(l).preds);
      for (const Predicate& p : AbsOf(l).preds.preds) exprs.insert(p.valToExpr.begin(), p.valToExpr.end());
    }
    Util::Message(1, "Using %i expressions:\n", static_cast<int>(exprs.size()));
    for (const Expr& e : exprs) Util::Message(1, "  %s\n", e.ToString().c_str());
    Util::Message(1, "Using %i predicates:\n", static_cast<int>(merged.preds.size()));
    Util::Message(1, "%s\n", merged.ToString().c_str());
  }
}

// The assignment runs during static initialization; the constant merely gives it a place at
// namespace scope.
const bool kComponentDetailsHook = (Statistics::componentDetails = ComponentDetails, true);

}  // namespace

ProcManager& ProcManager::At(size_t i) {
  // at() throws when i is out of range; a component of another type yields null and trips the
  // assertion.
  auto* pm = dynamic_cast<ProcManager*>(Database::components.at(i));
  ZORVA_ASSERT(pm != nullptr);
  return *pm;
}

ProcManager* ImplState::GetProcManager() const {
  return &ProcManager::At(static_cast<size_t>(GetCompIndex()));
}

ContLoc* ImplState::GetContLoc() const {
  const ProcManager* pm = GetProcManager();
  // The quotient is the position in usefulLocs: with three components, locId 7 gives 2. The
  // component count must therefore stay as it was when the ids were assigned.
  size_t pos = static_cast<size_t>(locId) / Database::components.size();
  ZORVA_ASSERT(pos < pm->usefulLocs.size());
  return pm->usefulLocs[pos];
}

bool ByLocSetSerial::operator()(const ConstLocPtrSet& a, const ConstLocPtrSet& b) const {
  // A set that is a prefix of another sorts first. Comparing serials rather than pointers keeps
  // the order independent of addresses.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), ByLocSerial());
}

ProcManager::ProcManager(int index, const std::string& name,
                         const std::list<std::string>& taggedParams,
                         const std::list<std::string>& taggedLocals, const Expr& guard)
    : Component(index, name),
      taggedParams(taggedParams),
      taggedLocals(taggedLocals),
      guard(guard),
      absLts(index) {
  std::string base = PidIndexName("pbs-", index);
  pbsConFile = base + ".con";
  pbsCnfFile = base + ".cnf";
  pbsPbFile = base + ".cnf.pb";
  pbsOutFile = base + ".out";
  // Every call of this constructor stores the same function, so repeating it changes nothing.
  ExitHooks::deleteComponent = &DeleteComponent;
}

std::string ProcManager::ImplStateFileName(int n) const {
  return PidIndexName("implstate-", index) + "-" + std::to_string(n);
}

std::string ProcManager::ImplTransFileName(int n) const {
  return PidIndexName("impltrans-", index) + "-" + std::to_string(n);
}

bool ProcManager::RemoveTempFiles() {
  // A missing file is the normal case.
  std::remove(pbsConFile.c_str());
  std::remove(pbsCnfFile.c_str());
  std::remove(pbsPbFile.c_str());
  std::remove(pbsOutFile.c_str());
  // Results of the removals are ignored, so callers get true in every case.
  return true;
}

void ProcManager::Cleanup() {
  RemoveTempFiles();
  // File names are rebuilt from the model numbers, so this loop has to precede modelIds.clear().
  for (const auto& m : modelIds) {
    std::remove(ImplStateFileName(m.second).c_str());
    std::remove(ImplTransFileName(m.second).c_str());
  }
  modelIds.clear();
  branchVar.clear();
  mapVar.clear();
  constraints.clear();
}

// Adds to out without clearing it; branches with equal action pairs yield one entry.
void ProcManager::GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const {
  for (const ContLoc* l : allLocs)
    if (l->GetLocType() == ContLoc::BRANCH && l->fairLoop) out.insert({l->tAction, l->eAction});
}

}  // namespace zorva
