// The component manager: one per root procedure, owning its copies of the
// control locations and everything the checker learns about it.
#ifndef ZORVA_PROCMANAGER_H
#define ZORVA_PROCMANAGER_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Component.h"
#include "ContLoc.h"
#include "Expr.h"
#include "ImplState.h"
#include "PredSet.h"

namespace zorva {

// Orders sets of locations element by element, by creation serial.
struct ByLocSetSerial {
  bool operator()(const ConstLocPtrSet& a, const ConstLocPtrSet& b) const;
};
using LocSetSet = std::set<ConstLocPtrSet, ByLocSetSerial>;
// A predicate set per location.
using LocPredMap = std::map<const ContLoc*, PredSet, ByLocSerial>;

class ProcManager : public Component {
 public:
  ProcManager(int index, const std::string& name, const std::list<std::string>& taggedParams,
              const std::list<std::string>& taggedLocals, const Expr& guard);
  // Copies share the location pointers; nothing in the checker copies one.
  ProcManager(const ProcManager&) = default;
  ProcManager& operator=(const ProcManager&) = default;
  // The location copies are left alone: a component is deleted only by the
  // exit handler, just before the process ends.
  ~ProcManager() override = default;

  bool RemoveTempFiles() override;
  void Cleanup() override;
  void GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const override;

  void SetCheckExpr(ContLoc* loc) { checkLoc = loc; }
  void SetSeedBranches(const ConstLocPtrSet& s) {
    seedBranches = s;
    changed = true;
  }
  void SetRelevantProps(const std::set<Expr>& s) { relevantProps = s; }

  // Copies the root procedure's locations into this component, tags their
  // names and rewires them among themselves.
  void CreateAllContLocs();
  // Live-variable fixpoint over the copied locations.
  void ComputeLiveVars();
  // Appends this component's control-flow graph to the dot file.
  void DrawCfg() const;

  // Predicate inference: every location's predicate set and useful flag,
  // by propagation or from the caches, then the useless locations
  // bypassed and the kept ones numbered.
  void SetupLocs();
  void AddInitialPreds();
  void AddSpecAssignPreds();
  void AddSpecCallPreds();
  void AddSpecReturnPreds();
  void AddPropPreds();
  // Fills the two branch caches for b, once.
  void ComputeBranchPreds(const ContLoc* b);
  // Restores every location's saved successors and drops its states;
  // clears the useful flag of assignments.
  void ResetContLocs();
  void ClearContLocPreds();
  // Backward propagation to a fixpoint, then the useful flags.
  void ComputeRelevantPreds();
  // Bypasses the locations that cannot matter and numbers the others.
  void RemoveUselessContLocs();

  // Model cache file names of model number n.
  std::string ImplStateFileName(int n) const;
  std::string ImplTransFileName(int n) const;

  std::list<std::string> taggedParams;
  std::list<std::string> taggedLocals;
  Expr guard;
  std::vector<ContLoc*> allLocs;
  ConstLocPtrSet branchLocs;
  std::vector<ContLoc*> usefulLocs;
  ContLoc* initLoc = nullptr;
  ContLoc* finalLoc = nullptr;
  std::set<Expr> relevantProps;
  ContLoc* checkLoc = nullptr;
  ImplStateSet allImplStates;
  std::map<ImplTrans, std::list<std::pair<Action, const ImplState*>>> skipPathMap;
  std::map<const ContLoc*, LocPredMap, ByLocSerial> branchPredCache;
  std::map<const ContLoc*, ConstLocPtrSet, ByLocSerial> branchUsefulCache;
  LocPredMap basePredCache;
  ConstLocPtrSet baseUsefulLocs;
  std::map<Expr, ConstLocPtrSet> exprBranchCache;
  ConstLocPtrSet seedBranches;
  bool changed = true;
  std::map<const ContLoc*, int, ByLocSerial> branchVar;
  std::map<int, const ContLoc*> mapVar;
  LocSetSet constraints;
  int clauseNum = 0;
  std::string pbsConFile;
  std::string pbsCnfFile;
  std::string pbsPbFile;
  std::string pbsOutFile;
  std::map<ConstLocPtrSet, int, ByLocSetSerial> modelIds;
  std::map<L2AbsState, ImplStateSet> l2AbsSplits;

 private:
  // The seed of the dereference or assertion check at checkLoc.
  void AddCheckPred();
  // Seeds b's condition at b.
  static void AddBranchPred(ContLoc* b);
};

}  // namespace zorva

#endif
