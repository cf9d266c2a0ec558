// Silent-transition elimination, the local abstract states and their
// transitions, and the propositions of implementation states.
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "LocState.h"
#include "LtlFormula.h"
#include "OmegaExpr.h"
#include "ProcManager.h"
#include "SeawManager.h"
#include "Util.h"

namespace zorva {

namespace {

// The L2 number is bookkeeping on states the locations own as mutable.
void SetL2State(const ImplState* s, int l) { const_cast<ImplState*>(s)->l2State = l; }

// Whether a formula tree of LTL or omega nodes holds a node of the kind.
// The tree is walked with an explicit stack: formulas may be deep.
template <class Node>
bool HoldsKind(const Node* root, int kind) {
  std::vector<const Node*> stack{root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (n->type == kind) return true;
    stack.push_back(n->lhs);
    stack.push_back(n->rhs);
  }
  return false;
}

bool SeawUsesNext(const BasicSeaw* f) {
  std::vector<const BasicSeaw*> stack{f};
  while (!stack.empty()) {
    const BasicSeaw* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (n->type == BasicSeaw::SEAW_OMEGA_OP) {
      auto op = SeawManager::omegaOps.find(n->opName);
      // An operator that cannot be read may count steps.
      if (op == SeawManager::omegaOps.end() || op->second.omega == nullptr) return true;
      if (HoldsKind(op->second.omega, OmegaExpr::OMEGA_X)) return true;
    }
    stack.insert(stack.end(), n->args.begin(), n->args.end());
  }
  return false;
}

// Checks over infinite runs: a run may stay in a silent cycle for good,
// so no silent step that closes a cycle may go.
bool ChecksInfiniteRuns() {
  return Database::CONF_TYPE == Database::CONF_LTL || Database::CONF_TYPE == Database::CONF_SEAW;
}

// Whether the formula of an infinite-run check uses X: X counts steps, so
// a silent step is then as visible as any other.
bool FormulaCountsSteps() {
  if (Database::CONF_TYPE == Database::CONF_LTL)
    return HoldsKind(Database::GetLtlFormula(Database::specName).GetLtl(), BasicLtl::LTL_X);
  if (Database::CONF_TYPE == Database::CONF_SEAW)
    return SeawUsesNext(SeawManager::GetSeawFormula(Database::specName).seaw);
  return false;
}

// IsSilentTrans with the answers that stay fixed during one elimination
// kept: whether an action is silent, and the propositions of each state.
class SilentTest {
 public:
  explicit SilentTest(const ProcManager& pm) : pm(pm) {}

  bool operator()(const ImplTrans& t, const ImplTransMap& succMap) {
    if (t.from == t.to) return false;
    auto it = succMap.find(t.from);
    ZORVA_ASSERT(it != succMap.end());
    if (it->second.size() != 1) return false;
    if (!IsSilent(t.act)) return false;
    return Props(t.from) == Props(t.to);
  }

  bool IsSilent(const Action& a) {
    auto act = silentActs.find(a.GetIndex());
    if (act == silentActs.end()) act = silentActs.emplace(a.GetIndex(), pm.IsSilentAct(a)).first;
    return act->second;
  }

 private:
  const ProcManager& pm;
  std::unordered_map<short, bool> silentActs;
  std::unordered_map<const ImplState*, std::set<Expr>> props;  // looked up, never walked

  const std::set<Expr>& Props(const ImplState* s) {
    auto i = props.find(s);
    if (i != props.end()) return i->second;
    std::set<Expr>& p = props[s];
    s->GetPropositions(p);
    return p;
  }
};

}  // namespace

bool ProcManager::IsSilentAct(const Action& act) const {
  if (Database::GetSpecActions().count(act) != 0) return false;
  if (act.IsInvalidPtrDeref() || act.IsAssertionFailure()) return false;
  if (act.IsReturn()) return !act.IsBangReturn();
  if (act.IsAssign()) return !Database::HANDLE_DATA_COMM || !IsSharedVar(act.GetLhsExpr());

  Action other;
  if (act.IsBcast() || act.IsSend() || act.IsComplement()) {
    // The positive side of the message names the channel and the arguments.
    Action msg = act.IsComplement() ? act.Complement() : act;
    Action ch(msg.GetChannel());
    if (Database::GetSpecActions().count(ch) != 0) return false;
    if (!Database::HANDLE_DATA_COMM && !msg.GetSendArgs().empty()) return true;
    other = act.IsComplement() ? msg : act.Complement();
  } else if (act.IsRecv()) {
    return !Database::HANDLE_DATA_COMM && !act.GetRecvArgs().empty();
  } else {
    ZORVA_ASSERT(act.IsBasic());
    other = act;
  }

  for (size_t i = 0; i < Database::components.size(); ++i) {
    if (static_cast<int>(i) == index) continue;
    if (Database::components[i]->IsInAlphabet(other)) return false;
  }
  return true;
}

bool ProcManager::IsSilentTrans(const ImplTrans& t, const ImplTransMap& succMap) const {
  if (t.from == t.to) return false;
  auto it = succMap.find(t.from);
  ZORVA_ASSERT(it != succMap.end());
  if (it->second.size() != 1) return false;
  if (!IsSilentAct(t.act)) return false;
  std::set<Expr> fromProps, toProps;
  t.from->GetPropositions(fromProps);
  t.to->GetPropositions(toProps);
  return fromProps == toProps;
}

bool ProcManager::IsSilentLoop(const ImplTrans& t, const ImplTransMap& succMap) const {
  if (t.from != t.to) return false;
  if (!IsSilentAct(t.act)) return false;
  auto it = succMap.find(t.from);
  ZORVA_ASSERT(it != succMap.end());
  return it->second.size() > 1;
}

namespace {

using SkipPaths = std::map<ImplTrans, std::list<std::pair<Action, const ImplState*>>>;

// The shortcut of t1 then t2 in the elimination's containers, without the
// transition store; true when it is new.
bool AddShortcut(SkipPaths& paths, const ImplTrans& t1, const ImplTrans& t2,
                 ImplTransMap& succMap, std::set<ImplTrans>& allTrans) {
  ZORVA_ASSERT((paths.count(t1) != 0) && (paths.count(t2) != 0));
  ImplTrans t3(t1.from, t2.act, t2.to);
  // The new path is built in place; t3 is neither of the others, which are
  // in the map, and map entries stay where they are on insertion.
  auto added = paths.emplace(t3, std::list<std::pair<Action, const ImplState*>>());
  if (!added.second) return false;
  std::list<std::pair<Action, const ImplState*>>& path = added.first->second;
  path = paths[t1];
  path.emplace_back(t1.act, t1.to);
  const auto& tail = paths[t2];
  path.insert(path.end(), tail.begin(), tail.end());
  succMap[t3.from].insert(t3);
  allTrans.insert(t3);
  return true;
}

// Removes t from the elimination's containers, not from the store.
ImplTrans DropTrans(SkipPaths& paths, const ImplTrans& t, ImplTransMap& succMap,
                    std::set<ImplTrans>& allTrans) {
  // Copied first: t may be an element of the containers below.
  ImplTrans gone = t;
  paths.erase(gone);
  auto it = succMap.find(gone.from);
  if (it != succMap.end()) it->second.erase(gone);
  allTrans.erase(gone);
  return gone;
}

ImplSuccMap AsSuccMap(const std::set<ImplTrans>& ts) {
  ImplSuccMap m;
  for (const ImplTrans& t : ts) m[t.act].insert(t.to);
  return m;
}

}  // namespace

void ProcManager::ShortcutTrans(const ImplTrans& trans1, const ImplTrans& trans2,
                                ImplTransMap& succMap, std::set<ImplTrans>& allTrans) {
  if (!AddShortcut(skipPathMap, trans1, trans2, succMap, allTrans)) return;
  trans1.from->GetContLoc()->AddSuccsAndActions(trans1.from->GetSpecInfoStr(),
                                                {{trans2.act, {trans2.to}}});
}

void ProcManager::RemoveTrans(const ImplTrans& t, ImplTransMap& succMap,
                              std::set<ImplTrans>& allTrans) {
  ImplTrans gone = DropTrans(skipPathMap, t, succMap, allTrans);
  gone.from->GetContLoc()->RemSuccsAndActions(gone.from->GetSpecInfoStr(),
                                              {{gone.act, {gone.to}}});
}

void ProcManager::EliminateSilentTrans() {
  skipPathMap.clear();
  ImplTransMap succMap;
  std::set<ImplTrans> allTrans;
  for (const ImplState* s : allImplStates) {
    ImplSuccMap computed;
    const ImplSuccMap& m = s->GetSuccs(computed);
    std::set<ImplTrans>& out = succMap[s];
    for (const auto& e : m) {
      for (const ImplState* u : e.second) {
        ImplTrans t(s, e.first, u);
        skipPathMap[t];
        allTrans.insert(t);
        out.insert(t);
      }
    }
  }
  if (!Database::NO_SILENT_TRANS) return;
  const bool infinite = ChecksInfiniteRuns();
  if (infinite && FormulaCountsSteps()) return;

  // The store of transitions is brought up to date once at the end, from
  // the outgoing transitions each changed state had before.
  ImplTransMap before;
  auto touch = [&](const ImplState* s) {
    if (before.count(s) == 0) before.emplace(s, succMap[s]);
  };
  auto shortcut = [&](const ImplTrans& t1, const ImplTrans& t2) {
    touch(t1.from);
    AddShortcut(skipPathMap, t1, t2, succMap, allTrans);
  };
  auto remove = [&](const ImplTrans& t) {
    touch(t.from);
    DropTrans(skipPathMap, t, succMap, allTrans);
  };

  // A transition whose shortcut gives itself back (its target loops on the
  // same action) is kept and never shortcut again: removing it would leave
  // its source without a transition.
  std::set<ImplTrans> kept;
  SilentTest silentTest(*this);
  // Over infinite runs a silent step into a visible one stays: folding it
  // would move the action one position earlier and drop a position at
  // which no action happens, which "[p] U a" or "G ([p] | a)" can see. A
  // silent step into silent steps only drops a repeated position.
  auto foldable = [&](const ImplTrans& t) {
    if (!infinite) return true;
    for (const ImplTrans& t2 : succMap[t.to])
      if (!silentTest.IsSilent(t2.act)) return false;
    return true;
  };
  for (;;) {
    std::vector<ImplTrans> silent;
    for (const ImplTrans& t : allTrans)
      if (kept.count(t) == 0 && silentTest(t, succMap) && foldable(t)) silent.push_back(t);
    if (silent.empty()) break;
    for (const ImplTrans& t : silent) {
      bool itself = false;
      // Shortcuts leave from t.from, never from t.to (t is no self-loop),
      // so the target's transitions stay as they are while we walk them.
      const std::set<ImplTrans>& next = succMap[t.to];
      for (const ImplTrans& t2 : next) {
        if (ImplTrans(t.from, t2.act, t2.to) == t) itself = true;
        shortcut(t, t2);
      }
      if (itself) {
        kept.insert(t);
      } else {
        remove(t);
      }
    }
  }

  // A shortcut keeps every run: a silent cycle shrinks to a silent
  // self-loop. Removing that self-loop assumes each run leaves it, which
  // holds for finite runs only.
  while (!infinite) {
    std::vector<ImplTrans> loops;
    std::set<const ImplState*, ByImplSerial> seen;
    for (const ImplTrans& t : allTrans)
      if (seen.count(t.from) == 0 && IsSilentLoop(t, succMap)) {
        loops.push_back(t);
        seen.insert(t.from);
      }
    if (loops.empty()) break;
    for (const ImplTrans& t : loops) remove(t);
  }

  for (const auto& [s, old] : before) {
    const std::set<ImplTrans>& now = succMap[s];
    std::set<ImplTrans> gone, added;
    std::set_difference(old.begin(), old.end(), now.begin(), now.end(),
                        std::inserter(gone, gone.end()));
    std::set_difference(now.begin(), now.end(), old.begin(), old.end(),
                        std::inserter(added, added.end()));
    ContLoc* loc = s->GetContLoc();
    if (!gone.empty()) loc->RemSuccsAndActions(s->GetSpecInfoStr(), AsSuccMap(gone));
    if (!added.empty()) loc->AddSuccsAndActions(s->GetSpecInfoStr(), AsSuccMap(added));
  }
}

void ProcManager::ComputeL2AbsStates() {
  absLts.prevStateNum = absLts.stateNum;
  absLts.prevInits = absLts.inits;
  absLts.prevSuccs = absLts.succs;

  int n = 0;
  absLts.props.clear();
  absLts.refMap.clear();
  // Under --ltsAbs states with equal propositions share an abstract state;
  // for deadlock checks their refusals must be equal too, or a stuck state
  // would hide behind the successors of another.
  std::map<std::pair<std::set<Expr>, std::set<Action>>, int> byProps;
  for (const ImplState* s : allImplStates) {
    std::set<Expr> props;
    s->GetPropositions(props);
    if (Database::USE_LTS_ABSTRACTION) {
      std::pair<std::set<Expr>, std::set<Action>> key(props, {});
      if (Database::CONF_TYPE == Database::CONF_DLOCK) s->GetRefusal(key.second);
      auto i = byProps.find(key);
      if (i != byProps.end()) {
        SetL2State(s, i->second);
        s->GetRefusal(absLts.refMap[i->second]);
        continue;
      }
      byProps[key] = n;
    }
    SetL2State(s, n);
    absLts.props[n] = props;
    s->GetRefusal(absLts.refMap[n]);
    ++n;
  }
  absLts.stateNum = n;
}

void ProcManager::ComputeL2AbsInits() {
  Util::Message(2, "number of abstract implementation states = %d\n", absLts.stateNum);
  absLts.inits.clear();
  for (const ImplState* s : initLoc->GetImplStates(guard)) absLts.inits.insert(s->l2State);
  absLts.succs.clear();
  absLts.preds.clear();
}

void ProcManager::ComputeActionGuidedTrans() {
  absLts.succs.clear();
  absLts.preds.clear();
  for (const ImplState* s : allImplStates) {
    ImplSuccMap computed;
    const ImplSuccMap& m = s->GetSuccs(computed);
    for (const auto& e : m) {
      for (const ImplState* t : e.second) {
        absLts.succs[s->l2State][e.first].insert(t->l2State);
        absLts.preds[t->l2State][e.first].insert(s->l2State);
      }
    }
  }

  // A state without transitions has no entry; it compares as empty.
  absLts.succsChanged.clear();
  static const std::map<Action, L2StateSet> kNone;
  for (L2AbsState u = 0; u < absLts.stateNum; ++u) {
    auto now = absLts.succs.find(u);
    auto before = absLts.prevSuccs.find(u);
    const auto& a = now == absLts.succs.end() ? kNone : now->second;
    const auto& b = before == absLts.prevSuccs.end() ? kNone : before->second;
    if (u >= absLts.prevStateNum || a != b) absLts.succsChanged.insert(u);
  }
}

void ProcManager::ComputeImplStateProps(const ContLoc* loc, const PVal& val,
                                        std::set<Expr>& out) const {
  if (Database::CONF_TYPE != Database::CONF_LTL && Database::CONF_TYPE != Database::CONF_SEAW)
    return;
  std::set<Expr> holds;
  AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(val).vals, holds);
  for (const Expr& p : relevantProps)
    if (ExprManager::ProveImplies(holds, {p})) out.insert(p);
}

}  // namespace zorva
