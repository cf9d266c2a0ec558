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
#include "CreationSerial.h"
#include "ContLoc.h"
#include "Expr.h"
#include "ImplState.h"
#include "L1AbsState.h"
#include "LocalAbsLts.h"
#include "ModelCache.h"
#include "PredSet.h"

namespace zorva {

class ConcCEDag;

class NFA;

// Orders sets of locations element by element, by creation serial.
struct ByLocSetSerial {
  bool operator()(const ConstLocPtrSet& a, const ConstLocPtrSet& b) const;
};
using LocSetSet = std::set<ConstLocPtrSet, ByLocSetSerial>;
// Outgoing transitions of each state.
using ImplTransMap = std::map<const ImplState*, std::set<ImplTrans>, ByImplSerial>;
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

  // Creation number: unique per manager, a copy gets a new one.
  unsigned long long GetSerial() const { return serial.Get(); }

  // The component at position i of Database::components.
  static ProcManager& At(size_t i);

  bool RemoveTempFiles() override;
  void Cleanup() override;
  void GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const override;

  // The interface slots on level-1 and level-2 states.
  void GetL1AbsInit(L1StSet& out) const override;
  void GetL2AbsInit(std::set<L2AbsState>& out) const override;
  void GetPrevL2AbsInit(std::set<L2AbsState>& out) const override;
  int GetL1AbsStateNum() const override;
  int GetL2AbsStateNum() const override;
  void GetL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                             std::set<L2AbsState>& out) const override;
  bool IsL2AbsSuccOnAction(const L2AbsState& from, const Action& a,
                           const L2AbsState& to) const override;
  void GetL2AbsPredsOnAction(const L2AbsState& to, const Action& a,
                             std::set<L2AbsState>& out) const override;
  bool IsInAlphabet(const Action& a) const override;
  void GetAlphabet(std::set<Action>& out) const override;
  void GetL2AbsSuccActs(const L2AbsState& s, std::set<Action>& out) const override;
  void GetL2AbsPredActs(const L2AbsState& s, std::set<Action>& out) const override;
  int GetPrevL2AbsStateNum() const override;
  void GetL2AbsSuccsChanged(std::set<L2AbsState>& out) const override;
  void GetPrevL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                 std::set<L2AbsState>& out) const override;
  void GetL2AbsProps(const L2AbsState& s, std::set<Expr>& out) const override;
  bool L2AbsSetsLocsDiffer(const std::set<L2AbsState>& a,
                           const std::set<L2AbsState>& b) const override;
  void SetToAllL1AbsStates(L1StSet& s) const override;
  void IntersectL1StSet(L1StSet& dst, const L1StSet& src) const override;
  L1StSet GetL1AbsPredsOnAction(const L1StSet& s, const Action& a) const override;
  void GetL1AbsStateSuccsOnAction(const L1AbsState& x, const Action& a, L1StSet& out) const override;
  L1StSet ComputeL1AbsSuccsOnAction(const L1StSet& s, const Action& a) const override;
  L1StSet RestrictToL2AbsState(const L1StSet& s, const L2AbsState& l) const override;
  void GetL2AbsRepresentatives(std::map<L2AbsState, L1AbsState*>& out) const override;
  L1AbsState* PickL1AbsState(const L1StSet& x) const override;
  bool L1StSetContains(const L1StSet& s, const L1AbsState& x) const override;
  void GetAllL1AbsStates(L1StatePtrSet& out) const override;
  void GetL2AbsState(const L1AbsState& x, L2AbsState& out) const override;
  void MakeL1StSet(const L1StatePtrSet& in, L1StSet& out) const override;
  void ClearL2AbsSplits() override;
  bool AddL2AbsSplit(const L2AbsState& l, const L1StSet& part) override;
  void L1AbsStateToShortString(const L1AbsState& x, std::string& out) const override;
  void L1StSetToString(const L1StSet& s, std::string& out) const override;
  void L1AbsStateToString(const L1AbsState& x, const L1AbsState* cnext, bool stutter,
                          std::string& out) const override;
  void ComputeCEDagStates(const L1StateVec& stateLabel, const std::vector<Action>& actLabel,
                          const std::vector<std::set<L2AbsState>>& trans, const std::vector<int>& order,
                          const std::set<Action>& acts, CEPathSet& out) const override;
  bool IsSharedVar(const Expr& e) const override;
  void GetL2AbsRefusal(const L2AbsState& s, std::set<Action>& out) const override;
  bool L1AbsStateRefuses(const L1AbsState& x, const std::set<Action>& acts) const override;
  void OutputFsp() const override;

  // Implementation states: predicate inference, then the states reachable
  // from the initial ones with their transitions and the alphabet;
  // produced gets the data-communication actions.
  void InitializeImplStates(std::set<Action>& produced);
  // The incremental step of the data-communication exchange.
  void UpdateImplStates(const std::set<Action>& delivered, std::set<Action>& produced);
  // The model cache of the current seed branches: true when both files
  // were read into the states, the alphabet and produced; an ill-formed
  // file ends the run. Saving writes both files and numbers the set.
  bool LoadModel(std::set<Action>& produced);
  void SaveModel();
  // The initial implementation states.
  ImplStateSet GetInitImplStates() const;

  // Silent-transition elimination and the local abstract states.
  bool IsSilentAct(const Action& act) const;
  bool IsSilentTrans(const ImplTrans& t, const ImplTransMap& succMap) const;
  bool IsSilentLoop(const ImplTrans& t, const ImplTransMap& succMap) const;
  void ShortcutTrans(const ImplTrans& t1, const ImplTrans& t2, ImplTransMap& succMap,
                     std::set<ImplTrans>& allTrans);
  void RemoveTrans(const ImplTrans& t, ImplTransMap& succMap, std::set<ImplTrans>& allTrans);
  void EliminateSilentTrans();
  void ComputeL2AbsStates();
  void ComputeL2AbsInits();
  // The level-2 transitions, one per implementation transition.
  void ComputeActionGuidedTrans();
  // Adds the relevant propositions that valuation val implies at loc.
  void ComputeImplStateProps(const ContLoc* loc, const PVal& val, std::set<Expr>& out) const;

  // Drawings and the model text of the current iteration.
  void DrawInferredPreds() const;
  void DrawPredAbsLts() const;
  void OutputModel() const;
  // Adds the implementation states (by their texts) and transitions to
  // nfa; the component's own epsilon action becomes the empty action.
  void GetNFA(NFA* nfa) const;
  // The automaton's name of a: "epsilon" for component's epsilon action,
  // else its text without white space.
  static std::string NfaActionName(const Action& a, int component);

  void SetCheckExpr(ContLoc* loc) { checkLoc = loc; }
  void SetSeedBranches(const ConstLocPtrSet& s) {
    seedBranches = s;
    changed = true;
  }
  // Lets the conditions of branches be carried into a location up to bound
  // + 1 times; true when some branch had a lower bound. Their predicates
  // are inferred anew.
  bool RaiseLoopBound(const ConstLocPtrSet& branches, long bound);
  // New predicates kept from a counterexample: no saved model holds them.
  void ForgetSavedModels() {
    modelIds.clear();
    modelImages.clear();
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
  // Preconditions carried along spurious counterexamples, kept at their
  // locations across refinements.
  LocPredMap pathPredCache;
  // Loop bounds of branches raised above the run's --predLoop.
  std::map<const ContLoc*, long, ByLocSerial> branchLoopBound;
  ConstLocPtrSet baseUsefulLocs;
  std::map<Expr, ConstLocPtrSet> exprBranchCache;
  ConstLocPtrSet seedBranches;
  bool changed = true;
  LocalAbsLts absLts;
  // The states were recomputed without the local abstract system; the
  // next full extraction rebuilds it.
  bool l2Stale = false;
  std::map<const ContLoc*, int, ByLocSerial> branchVar;
  std::map<int, const ContLoc*> mapVar;
  LocSetSet constraints;
  int clauseNum = 0;
  std::string pbsConFile;
  std::string pbsCnfFile;
  std::string pbsPbFile;
  std::string pbsOutFile;
  std::map<ConstLocPtrSet, int, ByLocSetSerial> modelIds;
  // What each save of this run wrote, by file number.
  std::map<int, ModelCacheImage> modelImages;
  std::map<L2AbsState, ImplStateSet> l2AbsSplits;

  // Counterexamples.
  // Puts back into a labelled DAG of this component the steps that
  // silent-transition elimination skipped, one new node per skipped state.
  void RestoreSilentTrans(ConcCEDag& concDag) const;

 private:
  CreationSerial<ProcManager> serial;

  // The seed of the dereference or assertion check at checkLoc.
  void AddCheckPred();
  // The preconditions kept from spurious counterexamples, at their locations.
  void SeedPathPreds();
  void MergePathPreds();
  // Seeds b's condition at b.
  static void AddBranchPred(ContLoc* b);
};

}  // namespace zorva

#endif
