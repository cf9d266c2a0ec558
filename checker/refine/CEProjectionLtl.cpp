// Labelling of lassos. With LTS abstraction the search tries each state of
// the loop head's level-2 state: the loop pass keeps, from the end of the
// loop back to its head, the states that can return to that state; the
// stem pass does the same from the head back to the root; the lasso is then
// built forwards through those sets.
#include <set>
#include <vector>

#include "CEProjection.h"
#include "Database.h"
#include "Util.h"

namespace zorva {

namespace {

bool IsEmpty(const L1StSet& s) { return !s.all && s.states.empty(); }

void DeleteAll(L1StatePtrSet& s) {
  for (L1AbsState* x : s) delete x;
  s.clear();
}

class LassoSearch {
 public:
  LassoSearch(const GlobalCEDag& g, Component& comp, size_t head, ConcCEDag& out)
      : g(g), comp(comp), n(g.stateLabel.size()), head(head), out(out) {}
  ~LassoSearch() {
    for (L1StatePtrSet& s : implSets) DeleteAll(s);
  }

  LabelResult Run();

 private:
  size_t Succ(size_t k) const { return k + 1 < n ? k + 1 : head; }
  bool Moves(const Action& a) const { return acts.count(a) != 0; }
  // v[k] = the states of v[k] that reach v[Succ(k)] on node k's action;
  // when there are none, records a split of node k's or its successor's
  // level-2 state and fails.
  bool Step(std::vector<L1StSet>& v, size_t k);
  // Whether x can be the loop head's state of a lasso; fills sets and
  // sets2 for the building.
  bool TryCandidate(L1AbsState* x);
  // The lasso through sets2 (stem) and sets (loop) into out.
  LabelResult Build();

  const GlobalCEDag& g;
  Component& comp;
  size_t n;
  size_t head;
  ConcCEDag& out;
  std::set<Action> acts;
  // The component's action at each node, towards its least successor.
  std::vector<Action> compActs;
  std::vector<L2AbsState> l2;
  // Owned: the states of each node's level-2 state.
  std::vector<L1StatePtrSet> implSets;
  std::vector<L1StSet> sets, sets2;
  bool split = false;
};

bool LassoSearch::Step(std::vector<L1StSet>& v, size_t k) {
  size_t j = Succ(k);
  L1StSet t = v[j];
  if (Moves(compActs[k])) t = comp.GetL1AbsPredsOnAction(t, compActs[k]);
  comp.IntersectL1StSet(t, v[k]);
  if (IsEmpty(t)) {
    if (comp.AddL2AbsSplit(l2[k], v[k]) || comp.AddL2AbsSplit(l2[j], v[j])) split = true;
    return false;
  }
  v[k] = t;
  return true;
}

bool LassoSearch::TryCandidate(L1AbsState* x) {
  sets.assign(n, L1StSet());
  for (size_t i = 0; i < n; ++i) comp.MakeL1StSet(implSets[i], sets[i]);
  comp.MakeL1StSet(L1StatePtrSet{x}, sets[head]);
  for (size_t k = n; k-- > head;)
    if (!Step(sets, k)) return false;

  sets2.assign(n, L1StSet());
  for (size_t i = 0; i < n; ++i) {
    if (i < head)
      comp.MakeL1StSet(implSets[i], sets2[i]);
    else
      sets2[i] = sets[i];
  }
  for (size_t k = head; k-- > 0;)
    if (!Step(sets2, k)) return false;

  L1StSet r = sets2[0], init;
  comp.GetL1AbsInit(init);
  comp.IntersectL1StSet(sets2[0], init);
  if (!IsEmpty(sets2[0])) return true;
  if (comp.AddL2AbsSplit(l2[0], r)) split = true;
  return false;
}

LabelResult LassoSearch::Build() {
  out.Clear();
  std::vector<L1AbsState*>& path = out.stateLabel;
  path.push_back(comp.PickL1AbsState(sets2[0]));
  out.actLabel.push_back(compActs[0]);
  out.trans.push_back({});
  for (size_t idx = 1; idx < n; ++idx) {
    const L1AbsState& p = *path.back();
    const Action b = out.actLabel.back();
    L1AbsState* next;
    if (!Moves(b)) {
      next = p.Clone();
    } else {
      L1StSet t;
      comp.GetL1AbsStateSuccsOnAction(p, b, t);
      comp.IntersectL1StSet(t, sets2[idx]);
      // The stem pass left every state of sets2[idx - 1] a way on.
      ZORVA_ASSERT(!IsEmpty(t));
      next = comp.PickL1AbsState(t);
    }
    path.push_back(next);
    out.actLabel.push_back(compActs[idx]);
    out.trans.back().insert(static_cast<L2AbsState>(idx));
    out.trans.push_back({});
  }

  // Close the loop on an earlier visit of the head, going round at most
  // once per candidate and once more.
  size_t len = n - head;
  size_t maxLen = n + (implSets[head].size() + 1) * len;
  size_t pos = head;
  for (;;) {
    const L1AbsState& p = *path.back();
    const Action b = out.actLabel.back();
    L1StSet t;
    if (!Moves(b))
      comp.MakeL1StSet(L1StatePtrSet{const_cast<L1AbsState*>(&p)}, t);
    else
      comp.GetL1AbsStateSuccsOnAction(p, b, t);
    comp.IntersectL1StSet(t, sets[pos]);
    if (IsEmpty(t)) break;
    if (pos == head) {
      bool closed = false;
      for (size_t q = head; q < path.size(); q += len) {
        if (!comp.L1StSetContains(t, *path[q])) continue;
        out.trans.back() = {static_cast<L2AbsState>(q)};
        closed = true;
      }
      if (closed) return LabelResult::LABEL_OK;
    }
    if (path.size() >= maxLen) break;
    path.push_back(comp.PickL1AbsState(t));
    out.actLabel.push_back(compActs[pos]);
    out.trans.back().insert(static_cast<L2AbsState>(path.size() - 1));
    out.trans.push_back({});
    pos = pos + 1 == n ? head : pos + 1;
  }
  out.Clear();
  return LabelResult::LABEL_UNDECIDED;
}

LabelResult LassoSearch::Run() {
  ConcCEDag shape;
  ProjectCEActions(g, comp, false, shape);
  compActs = shape.actLabel;
  for (size_t i = 0; i < n; ++i) l2.push_back(CompStateAt(g, i, comp));
  implSets.assign(n, L1StatePtrSet());
  L1StatePtrSet all;
  comp.GetAllL1AbsStates(all);
  for (const L1AbsState* s : all) {
    L2AbsState l;
    comp.GetL2AbsState(*s, l);
    for (size_t i = 0; i < n; ++i)
      if (l2[i] == l) implSets[i].insert(s->Clone());
  }
  DeleteAll(all);
  comp.GetAlphabet(acts);

  out.Clear();
  out.loopHead = static_cast<int>(head);
  for (L1AbsState* x : implSets[head]) {
    if (!TryCandidate(x)) continue;
    LabelResult res = Build();
    // Splits recorded for earlier candidates no longer matter.
    if (res == LabelResult::LABEL_OK) comp.ClearL2AbsSplits();
    return res;
  }
  return split ? LabelResult::LABEL_INVALID : LabelResult::LABEL_UNDECIDED;
}

}  // namespace

LabelResult ComputeStateLabelLtl(const GlobalCEDag& g, Component& comp, ConcCEDag& out) {
  size_t n = g.stateLabel.size();
  ZORVA_ASSERT(n > 0 && g.trans.size() == n);
  if (g.trans[n - 1].empty())
    return ComputeStateLabelFsp(g, comp, out) ? LabelResult::LABEL_OK
                                              : LabelResult::LABEL_INVALID;
  ZORVA_ASSERT(g.actLabel.size() == n);
  for (size_t k = 0; k + 1 < n; ++k)
    ZORVA_ASSERT(!g.trans[k].empty() && *g.trans[k].begin() == static_cast<int>(k + 1));
  size_t head = static_cast<size_t>(*g.trans[n - 1].begin());
  ZORVA_ASSERT(head < n);
  if (!Database::USE_LTS_ABSTRACTION) {
    ProjectCEActions(g, comp, false, out);
    ComputeStateLabelRep(g, comp, out);
    out.loopHead = static_cast<int>(head);
    return LabelResult::LABEL_OK;
  }
  return LassoSearch(g, comp, head, out).Run();
}

}  // namespace zorva
