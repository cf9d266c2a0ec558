// Predicate inference over a component's locations: seeding, backward
// propagation, the caches of refinement runs, and the removal of useless
// locations.
#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Database.h"
#include "ExprManager.h"
#include "LocState.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

namespace {

Predicate SeedAt(const Expr& e, const ContLoc* l) { return Predicate(e, Predicate::REQUIRED, {l, 1}); }

void ReportAdded(const Expr& e, const ContLoc& l) {
  if (Database::VERBOSITY_LEVEL < 3) return;
  Util::Message(3, "predicate " + e.ToString() + " added to control location " + l.ToString() + "\n");
}

// Appends preds to p's worklist entry on the side through which c follows p.
void Enqueue(std::map<ContLoc*, ContLoc::PredVecPair, ByLocSerial>& work, ContLoc* p,
             const ContLoc* c, const std::vector<Predicate>& preds) {
  // Creates an empty pair on first use and otherwise adds to what is waiting, so predicates from
  // several successors are handled in one UpdatePreds call.
  ContLoc::PredVecPair& entry = work[p];
  if (p->tSucc == c) {
    entry.first.insert(entry.first.end(), preds.begin(), preds.end());
  } else {
    ZORVA_ASSERT(p->eSucc == c);
    entry.second.insert(entry.second.end(), preds.begin(), preds.end());
  }
}

}  // namespace

// Without cached refinement all seeds are placed together and propagated in one run. Otherwise the
// results of each branch are cached and merged. Both ways end by rebuilding usefulLocs.
void ProcManager::SetupLocs() {
  Timer timer;
  timer.Start();
  Util::Message(3, "begin computing necessary predicates for component #%d called %s ...\n", index,
                name.c_str());
  bool checkSeed = Database::CHECK_INVALID_PTR_DEREF || Database::CHECK_ASSERTION_FAILURE;
  if (Database::PREDS_FROM_CE || !Database::CEGAR) {
    // Old predicates go first and all seeds are placed before the last step, because
    // ComputeRelevantPreds starts from whatever predicates the locations hold.
    ClearContLocPreds();
    if (checkSeed) AddCheckPred();
    for (const ContLoc* b : seedBranches) AddBranchPred(const_cast<ContLoc*>(b));
    AddInitialPreds();
    SeedPathPreds();
    ResetContLocs();
    ComputeRelevantPreds();
  } else {
    ConstLocPtrSet todo;
    if (Database::CEGAR_TYPE == Database::CEGAR_OPTIMIZE_PRED) {
      todo = branchLocs;
    } else {
      for (const ContLoc* b : seedBranches)
        if (branchPredCache.count(b) == 0) todo.insert(b);
    }
    // Each uncached branch uses the locations themselves as working space, overwriting predicates
    // and useful flags, so the caches must be filled before the real sets are assembled below.
    for (const ContLoc* b : todo) ComputeBranchPreds(b);
    // The share that depends on no seed branch is computed while basePredCache is empty and then
    // reused. RemoveUselessContLocs has to run before the copy into baseUsefulLocs, because it is
    // what fills usefulLocs.
    if (basePredCache.empty()) {
      ClearContLocPreds();
      AddInitialPreds();
      ResetContLocs();
      ComputeRelevantPreds();
      RemoveUselessContLocs();
      for (const ContLoc* l : allLocs) basePredCache[l] = AbsOf(l).preds;
      baseUsefulLocs.insert(usefulLocs.begin(), usefulLocs.end());
    }
    // Drops what earlier runs left in the locations. The check predicate is not cached: it is
    // propagated anew here, before the merges, so that merged predicates are not propagated a
    // second time.
    ClearContLocPreds();
    if (checkSeed) {
      AddCheckPred();
      ResetContLocs();
      ComputeRelevantPreds();
    } else {
      ResetContLocs();
    }
    for (const ContLoc* b : seedBranches) {
      LocPredMap& cached = branchPredCache[b];
      for (ContLoc* l : allLocs) AbsOf(l).preds.Merge(cached[l]);
    }
    for (ContLoc* l : allLocs) AbsOf(l).preds.Merge(basePredCache[l]);
    MergePathPreds();
    // Flags are only raised from this set, never lowered. If the base set holds a, a seed branch
    // adds c and the check run above flagged d, then all three assignments stay useful.
    ConstLocPtrSet useful = baseUsefulLocs;
    for (const ContLoc* b : seedBranches) {
      const ConstLocPtrSet& u = branchUsefulCache[b];
      useful.insert(u.begin(), u.end());
    }
    for (ContLoc* l : allLocs)
      if (l->GetLocType() == ContLoc::ASSIGN && useful.count(l) != 0) l->useful = true;
  }
  Util::Message(3, "done computing necessary predicates for component #%d called %s ...\n", index,
                name.c_str());
  RemoveUselessContLocs();
  timer.Stop();
  Util::Message(3, "locations set up in %.1f milliseconds ...\n", timer.total * 1000);
}

void ProcManager::SeedPathPreds() {
  std::vector<Predicate> scratch;
  for (ContLoc* l : allLocs) {
    auto it = pathPredCache.find(l);
    if (it == pathPredCache.end()) continue;
    for (const Predicate& p : it->second.preds) l->AddPredToVec(p, scratch);
  }
}

// Adds the cached path predicates after propagation is over, so they stay at their own locations.
// No ComputeUseful call follows, which is why an assignment holding such predicates is marked
// useful by hand; otherwise RemoveUselessContLocs could drop it.
void ProcManager::MergePathPreds() {
  for (ContLoc* l : allLocs) {
    auto it = pathPredCache.find(l);
    if (it == pathPredCache.end()) continue;
    AbsOf(l).preds.Merge(it->second);
    if (l->GetLocType() == ContLoc::ASSIGN) l->useful = true;
  }
}

void ProcManager::AddCheckPred() {
  ZORVA_ASSERT(checkLoc != nullptr);
  Expr e;
  if (Database::CHECK_INVALID_PTR_DEREF) {
    e = ExprManager::GetParExpr(ExprManager::GetIdExpr(Database::VP_ID), {checkLoc->derefPtrExpr});
  } else {
    std::pair<Expr, std::list<Expr>> details;
    ExprManager::GetCalledProcDetails(checkLoc->locRhs, details);
    if (details.second.size() != 1)
      Util::Error("ERROR: the assertion checked at " + checkLoc->ToString() + " takes " +
                  std::to_string(details.second.size()) + " arguments instead of one ...\n");
    e = details.second.front();
  }
  std::vector<Predicate> scratch;
  checkLoc->AddPredToVec(SeedAt(e, checkLoc), scratch);
}

// The set is keyed by const pointers; the locations are the component's own.
void ProcManager::AddBranchPred(ContLoc* b) {
  std::vector<Predicate> scratch;
  b->AddPredToVec(SeedAt(b->locExpr, b), scratch);
}

// Fills both caches from a run with b's condition as the only seed. It overwrites the location
// predicates, flags and usefulLocs, so the caller must rebuild them afterwards.
void ProcManager::ComputeBranchPreds(const ContLoc* b) {
  if (branchPredCache.count(b) != 0) return;
  auto raised = branchLoopBound.find(b);
  // The bound is shared state: 0 when none was raised for b, and put back to 0 after propagation
  // so that the next run does not inherit this branch's bound.
  Predicate::loopBound = raised == branchLoopBound.end() ? 0 : raised->second;
  ClearContLocPreds();
  AddBranchPred(const_cast<ContLoc*>(b));
  ResetContLocs();
  ComputeRelevantPreds();
  Predicate::loopBound = 0;
  RemoveUselessContLocs();
  LocPredMap& cached = branchPredCache[b];
  for (const ContLoc* l : allLocs) cached[l] = AbsOf(l).preds;
  branchUsefulCache[b].insert(usefulLocs.begin(), usefulLocs.end());
}

// Returns whether some bound grew. With a stored bound of 3, a call with 5 stores 5 and returns
// true; repeating it returns false, since 5 is not above 5. A branch without a stored bound is
// compared with MAX_PRED_INFER_LOOP.
bool ProcManager::RaiseLoopBound(const ConstLocPtrSet& branches, long bound) {
  bool raised = false;
  for (const ContLoc* b : branches) {
    auto it = branchLoopBound.find(b);
    long now = it == branchLoopBound.end() ? Database::MAX_PRED_INFER_LOOP : it->second;
    if (bound <= now) continue;
    branchLoopBound[b] = bound;
    // ComputeBranchPreds returns early on a cached entry, so without this erase the higher bound
    // would have no effect.
    branchPredCache.erase(b);
    branchUsefulCache.erase(b);
    raised = true;
  }
  if (raised) {
    exprBranchCache.clear();
    ForgetSavedModels();
  }
  return raised;
}

void ProcManager::AddInitialPreds() {
  if (AbsOf(initLoc).preds.AddPred(SeedAt(guard, initLoc))) ReportAdded(guard, *initLoc);
  AddSpecAssignPreds();
  AddSpecCallPreds();
  AddSpecReturnPreds();
  AddPropPreds();
}

void ProcManager::AddSpecAssignPreds() {
  std::set<std::pair<Expr, Expr>> specAssigns;
  Database::GetSpecAssignActExprs(specAssigns);
  const ProcInfo* own = &Database::procInfos[name];
  for (ContLoc* l : allLocs)
    if (l->GetLocType() == ContLoc::ASSIGN && l->procInfo == own) l->AddPredsAssign(specAssigns, *this);
}

void ProcManager::AddSpecCallPreds() {
  std::set<std::pair<Expr, Expr>> specAssigns;
  Database::GetSpecAssignActExprs(specAssigns);
  for (ContLoc* l : allLocs)
    if (l->GetLocType() == ContLoc::CALL) l->AddPredsCall(specAssigns, *this);
}

void ProcManager::AddSpecReturnPreds() {
  std::set<Expr> specReturns;
  Database::GetSpecRetActExprs(specReturns);
  const ProcInfo* own = &Database::procInfos[name];
  for (ContLoc* l : allLocs)
    if (l->GetLocType() == ContLoc::RETURN && l->procInfo == own) l->AddPredsReturn(specReturns, *this);
}

void ProcManager::AddPropPreds() {
  if (Database::CONF_TYPE != Database::CONF_LTL && Database::CONF_TYPE != Database::CONF_SEAW) return;
  for (ContLoc* l : allLocs) {
    for (const Expr& p : relevantProps) {
      std::vector<Predicate> scratch;
      if (l->AddPredToVec(SeedAt(p, l), scratch)) ReportAdded(p, *l);
    }
  }
}

void ProcManager::ResetContLocs() {
  for (ContLoc* l : allLocs) {
    l->ResetImplInfo();
    if (l->GetLocType() == ContLoc::ASSIGN) l->useful = false;
  }
}

void ProcManager::ClearContLocPreds() {
  for (ContLoc* l : allLocs) AbsOf(l).preds.Clear();
}

// Works backward from the seeds. An entry holds predicates from tSucc in its first list and from
// eSucc in its second. The loop ends when no UpdatePreds output is left to pass on, and
// ComputeUseful then sees the finished sets.
void ProcManager::ComputeRelevantPreds() {
  std::map<ContLoc*, ContLoc::PredVecPair, ByLocSerial> work;
  for (ContLoc* c : allLocs)
    for (ContLoc* p : c->GetPredLocs()) Enqueue(work, p, c, AbsOf(c).preds.preds);
  while (!work.empty()) {
    auto first = work.begin();
    ContLoc* c = first->first;
    std::vector<Predicate> res;
    c->UpdatePreds(first->second, res);
    // Erased after UpdatePreds, which is handed the entry itself, but before Enqueue: if c is its
    // own predecessor, its new entry would otherwise be erased unprocessed.
    work.erase(first);
    if (res.empty()) continue;
    for (ContLoc* p : c->GetPredLocs()) Enqueue(work, p, c, res);
  }
  for (ContLoc* l : allLocs) l->ComputeUseful(*this);
}

void ProcManager::RemoveUselessContLocs() {
  for (ContLoc* l : allLocs) {
    l->tSkipPath.clear();
    l->eSkipPath.clear();
    l->callSkipPath.clear();
  }
  std::list<ContLoc*> kept(allLocs.begin(), allLocs.end());
  size_t removed = 0;
  if (Database::NO_USELESS_LOCS) {
    // Repeats until a pass removes nothing, because one removal can enable another. Say a branch
    // goes to useless assignment a or straight to d, and a leads to d: once a is bypassed, both
    // arms reach d and the branch can go too.
    for (bool again = true; again;) {
      again = false;
      for (auto i = kept.begin(); i != kept.end();) {
        ContLoc* c = *i;
        int t = c->GetLocType();
        bool removable =
            (t == ContLoc::ASSIGN && !c->useful) ||
            (Database::CHECK_ASSERTION_FAILURE && t == ContLoc::CALL && c != checkLoc) ||
            (t == ContLoc::BRANCH && c->tSucc == c->eSucc);
        // A location that follows itself offers no other place to redirect to, and initLoc stays
        // because the initial states are taken from it.
        if (c->tSucc == c || c == initLoc || !removable) {
          ++i;
          continue;
        }
        for (ContLoc* o : kept)
          if (o != c) o->ReplaceSucc(c, c->tSucc);
        i = kept.erase(i);
        ++removed;
        again = true;
      }
    }
  }
  usefulLocs.clear();
  // A component being set up before it is registered counts as the only one.
  int n = std::max(1, static_cast<int>(Database::components.size()));
  int k = 0;
  for (ContLoc* l : kept) {
    usefulLocs.push_back(l);
    // Ids interleave the components: with n = 3 and index = 1 they are 1, 4, 7. They cannot clash
    // across components while each index is unique and below the same n.
    l->locId = k++ * n + index;
  }
  ZORVA_ASSERT(usefulLocs.size() == (allLocs.size() - removed));
  Util::Message(4, "array of useful control locations created ...\n");
}

}  // namespace zorva
