// The component interface on level-1 and level-2 states.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// The interface passes states as the base class, while this component works on CL1AbsState; a
// state of another class stops at the assertion.
const CL1AbsState& AsC(const L1AbsState& x) {
  const CL1AbsState* c = dynamic_cast<const CL1AbsState*>(&x);
  ZORVA_ASSERT(c != nullptr);
  return *c;
}

// Needed wherever the l2State or the transitions of a state are used. The path states built in
// ComputeCEDagStates get a null pointer in place of an implementation state, so they are not valid
// input here.
const ImplState* ImplOf(const L1AbsState& x) {
  const ImplState* s = AsC(x).GetImplState();
  ZORVA_ASSERT(s != nullptr && "level-1 state without an implementation state");
  return s;
}

// The implementation states a set stands for, in element order.
std::vector<const ImplState*> Members(const ProcManager& pm, const L1StSet& s) {
  std::vector<const ImplState*> res;
  // An all-states set keeps only its flag and no elements, so it must be expanded from the
  // component; a loop over s.states would find nothing.
  if (s.all) {
    res.assign(pm.allImplStates.begin(), pm.allImplStates.end());
  } else {
    for (const L1AbsState* x : s.states) res.push_back(ImplOf(*x));
  }
  return res;
}

// One step of a projected path, compared by content.
struct Step {
  ContLoc* loc;
  std::set<Expr> exprs;
  short specState;
  short specIndex;
  Action act;
};

using StepKey = std::tuple<unsigned long, std::vector<std::string>, short, short, short>;

// Builds a key that does not depend on addresses: the serial replaces the location pointer, with 0
// for null, and the expression texts are sorted, so equal sets give equal keys whatever order Expr
// uses.
StepKey KeyOf(const Step& s) {
  std::vector<std::string> texts;
  for (const Expr& e : s.exprs) texts.push_back(e.ToString());
  std::sort(texts.begin(), texts.end());
  return StepKey(s.loc == nullptr ? 0UL : s.loc->GetSerial(), texts, s.specState, s.specIndex,
                 s.act.GetIndex());
}

// A path as the keys of its steps, and the steps themselves.
struct Seq {
  // Only keys take part in the comparison, so a std::set<Seq> keeps one of several paths with
  // equal content. Both vectors must grow together, one key for each step.
  std::vector<StepKey> keys;
  std::vector<Step> steps;
  bool operator<(const Seq& o) const { return keys < o.keys; }
};

// The all-states rule: as many states as the component has stand for all.
void ToL1StSet(const ProcManager& pm, const ImplStateSet& s, L1StSet& out) {
  // Comparing sizes is enough only because s is a subset of allImplStates without duplicates. With
  // five states in the component, a set of five becomes the flag and a set of three becomes three
  // new CL1AbsState objects. In a component without states the empty set also becomes the flag.
  if (s.size() == pm.allImplStates.size()) {
    pm.SetToAllL1AbsStates(out);
    return;
  }
  out.Clear();
  out.all = false;
  for (const ImplState* x : s) out.states.insert(new CL1AbsState(x));
}

}  // namespace

void ProcManager::GetL1AbsInit(L1StSet& out) const {
  ToL1StSet(*this, initLoc->GetImplStates(guard), out);
}

void ProcManager::GetL2AbsInit(std::set<L2AbsState>& out) const { out = absLts.inits; }

void ProcManager::GetPrevL2AbsInit(std::set<L2AbsState>& out) const { out = absLts.prevInits; }

int ProcManager::GetL1AbsStateNum() const { return static_cast<int>(allImplStates.size()); }

// Level-2 queries are answered from absLts and level-1 queries from allImplStates; the l2State
// field of each implementation state links the two.
int ProcManager::GetL2AbsStateNum() const { return absLts.stateNum; }

void ProcManager::GetL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                        std::set<L2AbsState>& out) const {
  absLts.GetSuccsOnAction(from, a, out);
}

bool ProcManager::IsL2AbsSuccOnAction(const L2AbsState& from, const Action& a,
                                      const L2AbsState& to) const {
  return absLts.IsSuccOnAction(from, a, to);
}

void ProcManager::GetL2AbsPredsOnAction(const L2AbsState& to, const Action& a,
                                        std::set<L2AbsState>& out) const {
  absLts.GetPredsOnAction(to, a, out);
}

bool ProcManager::IsInAlphabet(const Action& a) const { return absLts.acts.count(a) != 0; }

void ProcManager::GetAlphabet(std::set<Action>& out) const { out = absLts.acts; }

void ProcManager::GetL2AbsSuccActs(const L2AbsState& s, std::set<Action>& out) const {
  absLts.GetSuccActs(s, out);
}

void ProcManager::GetL2AbsPredActs(const L2AbsState& s, std::set<Action>& out) const {
  absLts.GetPredActs(s, out);
}

int ProcManager::GetPrevL2AbsStateNum() const { return absLts.prevStateNum; }

void ProcManager::GetL2AbsSuccsChanged(std::set<L2AbsState>& out) const {
  out = absLts.succsChanged;
}

void ProcManager::GetPrevL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                            std::set<L2AbsState>& out) const {
  absLts.GetPrevSuccsOnAction(from, a, out);
}

void ProcManager::GetL2AbsProps(const L2AbsState& s, std::set<Expr>& out) const {
  absLts.GetProps(s, out);
}

// Compares the control locations covered by the two sets, not the sets themselves. If states 1 and
// 2 both cover just location L, then {1} and {2} do not differ.
bool ProcManager::L2AbsSetsLocsDiffer(const std::set<L2AbsState>& a,
                                      const std::set<L2AbsState>& b) const {
  ConstLocPtrSet x, y;
  for (const ImplState* s : allImplStates) {
    if (a.count(s->l2State) != 0) x.insert(s->GetContLoc());
    if (b.count(s->l2State) != 0) y.insert(s->GetContLoc());
  }
  // The size test comes first because std::equal takes the length of x and would run past the end
  // of a shorter y.
  return !(x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin()));
}

void ProcManager::SetToAllL1AbsStates(L1StSet& s) const {
  s.Clear();
  s.all = true;
}

void ProcManager::IntersectL1StSet(L1StSet& dst, const L1StSet& src) const {
  // An all-states set has no elements to intersect, so the flag cases are settled here: dst takes
  // over src, or stays as it is when src is the full set.
  if (dst.all) {
    dst = src;
    return;
  }
  if (dst.states.empty() || src.all) return;
  L1AbsState* first = *dst.states.begin();
  // SetIntersect is called through an element only to reach the code for its concrete class; this
  // is why an empty dst has to return earlier.
  first->SetIntersect(dst.states, src.states);
}

L1StSet ProcManager::GetL1AbsPredsOnAction(const L1StSet& s, const Action& a) const {
  // The union is formed on implementation states before any level-1 objects are made. A
  // predecessor shared by two members thus counts once, as the size test in ToL1StSet requires.
  ImplStateSet res;
  for (const ImplState* x : Members(*this, s)) {
    ImplStateSet preds;
    x->GetPredsOnActionFromInfo(a, preds);
    res.insert(preds.begin(), preds.end());
  }
  L1StSet out;
  ToL1StSet(*this, res, out);
  return out;
}

void ProcManager::GetL1AbsStateSuccsOnAction(const L1AbsState& x, const Action& a,
                                             L1StSet& out) const {
  ImplStateSet succs;
  ImplOf(x)->GetSuccsOnAction(a, succs);
  ToL1StSet(*this, succs, out);
}

L1StSet ProcManager::ComputeL1AbsSuccsOnAction(const L1StSet& s, const Action& a) const {
  ImplStateSet res;
  for (const ImplState* x : Members(*this, s)) {
    ImplStateSet succs;
    x->GetSuccsOnAction(a, succs);
    res.insert(succs.begin(), succs.end());
  }
  L1StSet out;
  ToL1StSet(*this, res, out);
  return out;
}

L1StSet ProcManager::RestrictToL2AbsState(const L1StSet& s, const L2AbsState& l) const {
  ImplStateSet res;
  // When the whole component lies in l, the result is the all-states flag, not a list.
  // AddL2AbsSplit depends on this form when it compares a part with the result.
  for (const ImplState* x : Members(*this, s))
    if (x->l2State == l) res.insert(x);
  L1StSet out;
  ToL1StSet(*this, res, out);
  return out;
}

void ProcManager::GetL2AbsRepresentatives(std::map<L2AbsState, L1AbsState*>& out) const {
  std::map<L2AbsState, const ImplState*> last;
  // Later states overwrite earlier ones, so the last state in set order represents its level-2
  // state. A level-2 state without implementation states gets no entry.
  for (const ImplState* s : allImplStates) last[s->l2State] = s;
  for (const auto& e : last) out[e.first] = new CL1AbsState(e.second);
}

// Returns a new object in both cases, a wrapper or a clone, so the result is independent of the
// elements in x. An empty set is a caller's error.
L1AbsState* ProcManager::PickL1AbsState(const L1StSet& x) const {
  if (x.all) {
    ZORVA_ASSERT(!allImplStates.empty() &&
                 "PickL1AbsState: all-states set of a component without states");
    return new CL1AbsState(*allImplStates.begin());
  }
  ZORVA_ASSERT(!x.states.empty());
  return (*x.states.begin())->Clone();
}

bool ProcManager::L1StSetContains(const L1StSet& s, const L1AbsState& x) const {
  // The flag must be tested first: an all-states set has no elements and would otherwise count as
  // empty.
  if (s.all) return true;
  if (s.states.empty()) return false;
  return (*s.states.begin())->SetContains(s.states, x);
}

void ProcManager::GetAllL1AbsStates(L1StatePtrSet& out) const {
  for (const ImplState* s : allImplStates) out.insert(new CL1AbsState(s));
}

void ProcManager::GetL2AbsState(const L1AbsState& x, L2AbsState& out) const {
  out = ImplOf(x)->l2State;
}

// Stores clones, so the objects in the input stay with the caller. The size rule is that of
// ToL1StSet and expects distinct states of this component.
void ProcManager::MakeL1StSet(const L1StatePtrSet& in, L1StSet& out) const {
  if (in.size() == allImplStates.size()) {
    SetToAllL1AbsStates(out);
    return;
  }
  out.Clear();
  out.all = false;
  for (const L1AbsState* x : in) out.states.insert(x->Clone());
}

void ProcManager::ClearL2AbsSplits() { l2AbsSplits.clear(); }

// Records a part to split off from l and returns true only if it was added. If l has four states,
// a part with two of them is accepted, while an empty part or all four would split nothing and are
// refused.
bool ProcManager::AddL2AbsSplit(const L2AbsState& l, const L1StSet& part) {
  if (!part.all && part.states.empty()) return false;
  L1StSet all;
  SetToAllL1AbsStates(all);
  if (part == RestrictToL2AbsState(all, l)) return false;
  // The first split of l stands and later ones are refused. This test has to precede operator[],
  // which creates the entry itself.
  if (l2AbsSplits.count(l) != 0) return false;
  ImplStateSet& split = l2AbsSplits[l];
  for (const L1AbsState* x : part.states) split.insert(ImplOf(*x));
  return true;
}

void ProcManager::L1AbsStateToShortString(const L1AbsState& x, std::string& out) const {
  out = ImplOf(x)->ToString();
}

void ProcManager::L1StSetToString(const L1StSet& s, std::string& out) const {
  L1StatePtrSet temp;
  if (s.all) GetAllL1AbsStates(temp);
  const L1StatePtrSet& elems = s.all ? temp : s.states;
  out = "[\n";
  for (const L1AbsState* x : elems) {
    std::string line;
    L1AbsStateToShortString(*x, line);
    out += line + "\n";
  }
  out += "]";
  // temp is filled only for an all-states set, so this frees the wrappers made above and never the
  // elements of s.
  for (L1AbsState* x : temp) delete x;
}

// Describes x as one step of a path: the successor cnext decides the suffix, and null means there
// is none to judge by.
void ProcManager::L1AbsStateToString(const L1AbsState& x, const L1AbsState* cnext, bool stutter,
                                     std::string& out) const {
  const CL1AbsState& cx = AsC(x);
  const ContLoc* loc = cx.GetContLoc();
  const ContLoc* next = cnext == nullptr ? nullptr : AsC(*cnext).GetContLoc();
  out = loc->ToString();
  if (Database::CE_DISPLAY_TYPE == Database::CE_LOC_CONS ||
      Database::CE_DISPLAY_TYPE == Database::CE_LOC_CONS_ACT)
    out += " : " + ExprManager::ExprSetToString(cx.GetPredExprs());
  if (loc->GetLocType() == ContLoc::BRANCH) {
    if (cnext == nullptr) return;
    // The order of the tests matters: a branch whose two successors are the same location prints
    // TRUE, and one that loops back to itself prints TRUE or FALSE, not STUTTER.
    if (next == loc->GetTSucc()) {
      out += " : TRUE";
    } else if (next == loc->GetESucc()) {
      out += " : FALSE";
    } else if (stutter && next == loc) {
      out += " : STUTTER";
    } else {
      // The pair is reported before the assertion ends the run, so that the log shows which step
      // did not fit.
      Util::Message(2, loc->ToString() + " === stutter = " + (stutter ? "yes" : "no") + " ==> " +
                           next->ToString() + "\n");
      ZORVA_ASSERT(!"branch successor is neither then, else nor a stutter");
    }
    return;
  }
  if (!stutter) return;
  ZORVA_ASSERT((cnext == nullptr) || (loc == next));
  out += " : STUTTER";
}

// Collects, from the successors upwards, the distinct paths that start at node 0, keeping just the
// steps whose action is in acts. With edges 0 to 1 to 2 and only the actions of 0 and 2 in acts,
// nodes 2 and 1 both hold the path [2], and node 0 ends with [0, 2].
void ProcManager::ComputeCEDagStates(const L1StateVec& stateLabel,
                                     const std::vector<Action>& actLabel,
                                     const std::vector<std::set<L2AbsState>>& trans,
                                     const std::vector<int>& order, const std::set<Action>& acts,
                                     CEPathSet& out) const {
  out.clear();
  if (stateLabel.empty()) return;
  ZORVA_ASSERT(actLabel.size() == stateLabel.size() && trans.size() == stateLabel.size());
  std::vector<std::set<Seq>> paths(stateLabel.size());
  // order must list every successor before the nodes that lead to it, since the paths of j are
  // read here as finished. For the example above it is 2, 1, 0.
  for (int i : order) {
    ZORVA_ASSERT(i >= 0 && static_cast<size_t>(i) < stateLabel.size());
    std::set<Seq>& p = paths[static_cast<size_t>(i)];
    for (L2AbsState j : trans[static_cast<size_t>(i)]) {
      ZORVA_ASSERT(j >= 0 && static_cast<size_t>(j) < stateLabel.size());
      const std::set<Seq>& q = paths[static_cast<size_t>(j)];
      p.insert(q.begin(), q.end());
    }
    const Action& a = actLabel[static_cast<size_t>(i)];
    // A node with an action outside acts adds no step but still passes on the paths merged from
    // its successors.
    if (acts.count(a) == 0) continue;
    const CL1AbsState& lab = AsC(*stateLabel[static_cast<size_t>(i)]);
    Step step{lab.GetContLoc(), lab.GetPredExprs(), lab.GetSpecState(), lab.GetSpecIndex(), a};
    StepKey key = KeyOf(step);
    // With no path from below, this node is the last visible step; the empty sequence gives the
    // loop something to extend.
    if (p.empty()) p.insert(Seq());
    std::set<Seq> longer;
    for (const Seq& q : p) {
      Seq r;
      r.keys.push_back(key);
      r.keys.insert(r.keys.end(), q.keys.begin(), q.keys.end());
      r.steps.push_back(step);
      r.steps.insert(r.steps.end(), q.steps.begin(), q.steps.end());
      longer.insert(std::move(r));
    }
    p.swap(longer);
  }
  // The set yields paths in key order, and two routes with equal steps come out once. If no
  // reachable node has an action in acts, out stays empty.
  for (const Seq& q : paths[0]) {
    CEPath path;
    for (const Step& s : q.steps)
      path.emplace_back(new CL1AbsState(nullptr, s.loc, s.exprs, s.specState, s.specIndex), s.act);
    out.push_back(path);
  }
}

// Decides by the printed text alone: x is shared, while a name that starts with $ or contains ::
// is not.
bool ProcManager::IsSharedVar(const Expr& e) const {
  std::string t = e.ToString();
  if (!t.empty() && t[0] == '$') return false;
  return t.find("::") == std::string::npos;
}

void ProcManager::GetL2AbsRefusal(const L2AbsState& s, std::set<Action>& out) const {
  absLts.GetRefusal(s, out);
}

// Holds when x has no successor on any action in acts, so an empty acts gives true; the first
// action with a successor settles the answer as false.
bool ProcManager::L1AbsStateRefuses(const L1AbsState& x, const std::set<Action>& acts) const {
  const ImplState* s = ImplOf(x);
  for (const Action& a : acts) {
    ImplStateSet succs;
    s->GetSuccsOnAction(a, succs);
    if (!succs.empty()) return false;
  }
  return true;
}

}  // namespace zorva
