// A component's implementation states: every state reachable from the
// initial ones, explored frontier by frontier, with their propositions,
// transitions and the component's alphabet.
#include <utility>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "LtsTrans.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// One exploration: the component, the delivered actions and what the
// component reports.
class Explorer {
 public:
  // Takes its own copies of the delivered actions but keeps a reference to produced, so the
  // caller's set grows during the exploration and must outlive the Explorer.
  Explorer(ProcManager& pm, std::set<Action> assigns, std::set<Action> msgs, std::set<Action>& produced)
      : pm(pm), assigns(std::move(assigns)), msgs(std::move(msgs)), produced(produced) {}

  // Processes s; new successors go into next. withProps: s is new.
  void Process(const ImplState* s, bool withProps, ImplStateSet& next) {
    Util::CheckPendingSignal();
    // Propositions are computed from the location and pval, not from delivered actions, so a state
    // processed again needs no new ones.
    if (withProps) {
      std::set<Expr> props;
      ContLoc* loc = s->GetContLoc();
      pm.ComputeImplStateProps(loc, s->pval, props);
      loc->SetPropositions(s, props);
    }
    ImplSuccMap m;
    s->GetSuccsAndActions(assigns, msgs, m);
    if (s->specInfo != -1) {
      ZORVA_ASSERT(static_cast<size_t>(s->specInfo) < Database::specLtsCache.size());
      Action eps = ActionManager::GetSpecEpsilonAction();
      // The specification's actions join the alphabet even when s has no transition on them.
      // Epsilon is left out, as CheckNoSpecEpsilon asserts afterwards.
      for (const Action& a : Database::specLtsCache[static_cast<size_t>(s->specInfo)].acts)
        if (!(a == eps)) Record(a);
    }
    for (const auto& e : m) {
      for (const ImplState* t : e.second) {
        // New states are gathered in next and not put into allImplStates here, since
        // UpdateImplStates calls this while walking that set.
        if (pm.allImplStates.count(t) == 0) next.insert(t);
        Record(e.first);
      }
    }
  }

  // A frontier enters allImplStates before it is processed, so a step back into it is not queued
  // again. If s0 leads to s1 and s2, and these lead only back to s0, the frontiers are {s0}, {s1,
  // s2} and then the empty set.
  void Frontiers(ImplStateSet frontier) {
    while (!frontier.empty()) {
      pm.allImplStates.insert(frontier.begin(), frontier.end());
      ImplStateSet next;
      for (const ImplState* s : frontier) Process(s, true, next);
      frontier.swap(next);
    }
  }

 private:
  ProcManager& pm;
  const std::set<Action> assigns;
  const std::set<Action> msgs;
  std::set<Action>& produced;

  void Record(const Action& a) {
    // Only broadcasts, sends and assignments to shared variables go into produced; other actions,
    // receives among them, go into the alphabet alone.
    bool dataComm = a.IsBcast() || a.IsSend() || (a.IsAssign() && pm.IsSharedVar(a.GetLhsExpr()));
    if (dataComm) produced.insert(a);
    pm.absLts.acts.insert(a);
  }
};

void CheckNoSpecEpsilon(const ProcManager& pm) {
  ZORVA_ASSERT(pm.absLts.acts.count(ActionManager::GetSpecEpsilonAction()) == 0);
}

}  // namespace

ImplStateSet ProcManager::GetInitImplStates() const { return initLoc->GetImplStates(guard); }

void ProcManager::InitializeImplStates(std::set<Action>& produced) {
  Util::Message(3, "********* begin seed branches ***********\n");
  for (const ContLoc* b : seedBranches) Util::Message(3, b->ToString() + "\n");
  Util::Message(3, "********* end seed branches ***********\n");
  // Must come first: it fills usefulLocs, which the next loop walks.
  SetupLocs();
  for (ContLoc* l : usefulLocs) l->InitCallAbsLts();
  allImplStates.clear();
  absLts.acts.clear();
  ZORVA_ASSERT(Database::USE_REACH_IMPL);
  // A loaded model takes the place of the exploration and is not saved again.
  if (Database::CACHE_IMPL_TRANS && LoadModel(produced)) {
    Util::Message(2, "model loaded from file ...\n");
    return;
  }
  // Nothing has been delivered yet, so both sets are empty; UpdateImplStates adds the states that
  // deliveries make reachable.
  Explorer x(*this, {}, {}, produced);
  x.Frontiers(GetInitImplStates());
  CheckNoSpecEpsilon(*this);
  PredSet::ClearMapCache();
  if (Database::CACHE_IMPL_TRANS) SaveModel();
}

// Delivered actions can give known states new successors, so the known states are processed again
// first, and then the newly found ones frontier by frontier.
void ProcManager::UpdateImplStates(const std::set<Action>& delivered, std::set<Action>& produced) {
  std::set<Action> assigns, msgs;
  for (auto i = delivered.begin(); i != delivered.end(); ++i) {
    if (i->IsAssign()) {
      assigns.insert(*i);
    } else {
      ZORVA_ASSERT(i->IsBcast() || i->IsSend());
      msgs.insert(*i);
    }
  }
  Explorer x(*this, assigns, msgs, produced);
  ImplStateSet first;
  for (const ImplState* s : allImplStates) x.Process(s, false, first);
  x.Frontiers(first);
  CheckNoSpecEpsilon(*this);
  PredSet::ClearMapCache();
}

// The local system's queries that read the component's implementation
// states.

void LocalAbsLts::Fill(const L2AbsState& s) const {
  // Transitions are filled in on demand and kept. A state without transitions leaves no entry, so
  // each call for it scans again.
  if (succs.count(s) != 0) return;
  const auto* pm = dynamic_cast<const ProcManager*>(Database::components.at(static_cast<size_t>(index)));
  ZORVA_ASSERT(pm != nullptr);
  for (const ImplState* is : pm->allImplStates) {
    // Several implementation states can share one l2State, so the scan goes on after a match and
    // their transitions are united.
    if (is->l2State != s) continue;
    ImplSuccMap m;
    is->GetSuccsAndActions({}, {}, m);
    for (const auto& e : m) {
      for (const ImplState* t : e.second) {
        succs[s][e.first].insert(t->l2State);
        preds[t->l2State][e.first].insert(s);
      }
    }
  }
}

void LocalAbsLts::Display() const {
  Util::Message(2, "******************* state ******************\n");
  const ProcManager* pm = nullptr;
  // With stateNum 0 the component is not looked up; pm stays null and the loop below does not run.
  if (stateNum > 0) pm = dynamic_cast<const ProcManager*>(Database::components.at(static_cast<size_t>(index)));
  for (int u = 0; u < stateNum; ++u)
    for (const ImplState* is : pm->allImplStates)
      if (is->l2State == u) Util::Message(2, "%d : %s\n", u, is->ToString().c_str());
  Util::Message(2, "******************* inits ******************\n");
  for (L2AbsState i : inits) Util::Message(2, "%d ", i);
  Util::Message(2, "\n");
  Util::Message(2, "****************** actions *****************\n");
  for (const Action& a : acts) Util::Message(2, "%s ", a.ToString().c_str());
  Util::Message(2, "\n");
  Util::Message(2, "******************* trans ******************\n");
  for (const Action& a : acts) {
    for (int s = 0; s < stateNum; ++s) {
      L2StateSet out;
      GetSuccsOnAction(s, a, out);
      for (L2AbsState t : out) Util::Message(2, "%d === %s ===> %d\n", s, a.ToString().c_str(), t);
    }
  }
  Util::Message(2, "********************************************\n");
}

}  // namespace zorva
