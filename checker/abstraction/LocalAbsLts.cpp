/*
 * Keeps the transitions between numbered abstract states in two maps, successors and predecessors,
 * and answers queries from them. Successor queries fill a state first, while predecessor queries
 * see only what earlier fills have entered. After a split, UpdateAfterSplit drops the entries that
 * may have changed and rebuilds them from the implementation states, which must already carry
 * their new numbers.
 */
#include "LocalAbsLts.h"

#include <initializer_list>

#include "Database.h"
#include "ImplState.h"
#include "Util.h"

namespace zorva {

namespace {

void Lookup(const L2TransMap& m, const L2AbsState& s, const Action& a, L2StateSet& out) {
  out.clear();
  auto i = m.find(s);
  if (i == m.end()) return;
  auto j = i->second.find(a);
  if (j != i->second.end()) out = j->second;
}

// Adds to out without clearing it, unlike Lookup, which replaces it.
void Actions(const L2TransMap& m, const L2AbsState& s, std::set<Action>& out) {
  auto i = m.find(s);
  if (i == m.end()) return;
  for (const auto& e : i->second) out.insert(e.first);
}

// Adds the untouched states that m relates to a member of from.
void Related(const L2TransMap& m, const L2StateSet& from, const L2StateSet& touched, L2StateSet& out) {
  for (L2AbsState x : from) {
    auto i = m.find(x);
    if (i == m.end()) continue;
    for (const auto& e : i->second)
      for (L2AbsState y : e.second)
        if (touched.count(y) == 0) out.insert(y);
  }
}

}  // namespace

// With transitions 1->2, 2->3 and 4->3 and touched {2}, p1 is {1}, p2 is {3} and p3 is {4}. The
// predecessor entry of 3 is dropped because it names 2, so 4 must be recomputed too, or 3 would
// lose it as a predecessor. The states come back as 1, 2, 4.
std::vector<L2AbsState> LocalAbsLts::UpdateAfterSplit(const L2StateSet& touched, const MemberMap& members) {
  L2StateSet p1, p2, p3;
  Related(preds, touched, touched, p1);
  Related(succs, touched, touched, p2);
  Related(preds, p2, touched, p3);
  succsChanged = touched;
  succsChanged.insert(p1.begin(), p1.end());
  // The old successors must be saved before the erasing below, and they replace those of the
  // previous update.
  prevSuccs.clear();
  for (L2AbsState x : succsChanged) {
    auto i = succs.find(x);
    if (i != succs.end()) prevSuccs[x] = i->second;
  }
  for (L2AbsState x : touched) {
    succs.erase(x);
    preds.erase(x);
  }
  for (L2AbsState x : p1) succs.erase(x);
  for (L2AbsState x : p3) succs.erase(x);
  for (L2AbsState x : p2) preds.erase(x);

  // A state may be both a predecessor of a touched state and of one of
  // their successors; it is recomputed once.
  std::vector<L2AbsState> order;
  L2StateSet done;
  for (const L2StateSet* group : std::initializer_list<const L2StateSet*>{&p1, &touched, &p3})
    for (L2AbsState x : *group)
      if (done.insert(x).second) order.push_back(x);
  for (L2AbsState x : order) {
    auto m = members.find(x);
    // A state without members gets no transitions but is still returned.
    if (m == members.end()) continue;
    for (const ImplState* s : m->second) {
      ImplSuccMap next;
      s->GetSuccsAndActions({}, {}, next);
      for (const auto& e : next) {
        for (const ImplState* t : e.second) {
          // Both directions are entered together. Inserting into sets makes it harmless to enter
          // again a transition whose entry was kept.
          succs[x][e.first].insert(t->l2State);
          preds[t->l2State][e.first].insert(x);
        }
      }
    }
  }
  return order;
}

void LocalAbsLts::GetProps(const L2AbsState& s, std::set<Expr>& out) const {
  auto i = props.find(s);
  if (i == props.end()) {
    out.clear();
  } else {
    out = i->second;
  }
}

void LocalAbsLts::GetSuccActs(const L2AbsState& s, std::set<Action>& out) const {
  Fill(s);
  Actions(succs, s, out);
}

void LocalAbsLts::GetPredActs(const L2AbsState& s, std::set<Action>& out) const {
  Actions(preds, s, out);
}

void LocalAbsLts::GetSuccsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const {
  Fill(s);
  Lookup(succs, s, a, out);
}

bool LocalAbsLts::IsSuccOnAction(const L2AbsState& s, const Action& a, const L2AbsState& t) const {
  L2StateSet out;
  GetSuccsOnAction(s, a, out);
  return out.count(t) != 0;
}

void LocalAbsLts::GetPredsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const {
  Lookup(preds, s, a, out);
}

// Out ends up empty both for a state that the last update left alone and for one that had no
// successors then.
void LocalAbsLts::GetPrevSuccsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const {
  Lookup(prevSuccs, s, a, out);
}

// Refusals are not computed on demand: the state must already have an entry in refMap.
void LocalAbsLts::GetRefusal(const L2AbsState& s, std::set<Action>& out) const {
  auto i = refMap.find(s);
  ZORVA_ASSERT(i != refMap.end());
  out = i->second;
}

}  // namespace zorva
