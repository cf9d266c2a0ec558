// Reductions of state-labelled generalised Büchi automata; each keeps the
// language.
//
// A run reads letter i in state i. p is simulated by q (direct simulation)
// when every letter of p's label fits q's label, q is in every fair set p is
// in, and for every successor of p and every letter it reads, q has a
// successor that reads the letter and again simulates it. States that
// simulate each other are merged; an arc s -> t is dropped when s's other
// successors that strictly simulate t read every letter of t, and likewise
// an initial state. With one fair set, states that simulate each other in
// the delayed sense (a visit of the fair set is answered now or later) are
// merged too (Etessami, Wilke and Schuller). A state whose visits other
// states can take in turn, and that together are in its fair sets, goes.
// Fair flags no run depends on are normalised, and fair sets every
// accepting cycle meets anyway are dropped. A state on no cycle is visited
// at most once, so its fair flags do not matter: both choices are tried
// and the smaller automaton kept.
#include "Reduce.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "Ltl2AutCore.h"

namespace ltl2aut {

namespace {

// ------------------------------------------------------------- bit sets

class Bits {
 public:
  explicit Bits(size_t n = 0) : w_((n + 63) / 64, 0) {}
  void Set(size_t i) { w_[i / 64] |= uint64_t{1} << (i % 64); }
  void Reset(size_t i) { w_[i / 64] &= ~(uint64_t{1} << (i % 64)); }
  bool Test(size_t i) const { return (w_[i / 64] >> (i % 64)) & 1; }
  void Clear() { std::fill(w_.begin(), w_.end(), 0); }
  void Or(const Bits& o) {
    for (size_t k = 0; k < w_.size(); ++k) w_[k] |= o.w_[k];
  }
  bool Within(const Bits& o) const {
    for (size_t k = 0; k < w_.size(); ++k)
      if (w_[k] & ~o.w_[k]) return false;
    return true;
  }
  // Calls f with every index in both sets.
  template <typename Fn>
  void ForBoth(const Bits& o, Fn f) const {
    for (size_t k = 0; k < w_.size(); ++k)
      for (uint64_t w = w_[k] & o.w_[k]; w != 0; w &= w - 1)
        f(k * 64 + static_cast<size_t>(__builtin_ctzll(w)));
  }
  bool Meets(const Bits& o, const Bits& r) const {
    for (size_t k = 0; k < w_.size(); ++k)
      if (w_[k] & o.w_[k] & r.w_[k]) return true;
    return false;
  }
  bool Meets(const Bits& o) const {
    for (size_t k = 0; k < w_.size(); ++k)
      if (w_[k] & o.w_[k]) return true;
    return false;
  }

 private:
  std::vector<uint64_t> w_;
};

// ------------------------------------------------------------- helpers

// The automaton restricted to the kept states.
void Keep(Gba& a, const std::vector<bool>& keep) {
  const size_t n = a.Size();
  std::vector<int> id(n, -1);
  Gba b;
  b.sets = a.sets;
  for (size_t s = 0; s < n; ++s) {
    if (!keep[s]) continue;
    id[s] = static_cast<int>(b.Size());
    b.label.push_back(std::move(a.label[s]));
    b.init.push_back(a.init[s]);
    b.fair.push_back(std::move(a.fair[s]));
    b.succ.emplace_back();
  }
  for (size_t s = 0; s < n; ++s) {
    if (id[s] < 0) continue;
    for (int t : a.succ[s])
      if (id[t] >= 0) b.succ[id[s]].push_back(id[t]);
  }
  a = std::move(b);
}

// The predecessors of every state, each list sorted.
std::vector<std::vector<int>> Predecessors(const Gba& a) {
  std::vector<std::vector<int>> preds(a.Size());
  for (size_t s = 0; s < a.Size(); ++s)
    for (int t : a.succ[s]) preds[t].push_back(static_cast<int>(s));
  return preds;
}

bool Cyclic(const Gba& a, const std::vector<int>& comp) {
  return comp.size() > 1 || std::binary_search(a.succ[comp[0]].begin(), a.succ[comp[0]].end(), comp[0]);
}

// A component meets every fair set (j excepted when given).
bool MeetsAll(const Gba& a, const std::vector<int>& comp, size_t except = SIZE_MAX) {
  for (size_t j = 0; j < a.sets; ++j) {
    if (j == except) continue;
    bool meets = false;
    for (int s : comp) meets = meets || a.fair[s][j];
    if (!meets) return false;
  }
  return true;
}


bool FairImplies(const std::vector<bool>& p, const std::vector<bool>& q) {
  for (size_t j = 0; j < p.size(); ++j)
    if (p[j] && !q[j]) return false;
  return true;
}

// Labels as sets of positive and of negative atoms, for quick inclusion.
class Lits {
 public:
  explicit Lits(const Gba& a) {
    std::map<std::string, size_t> atoms;
    for (const Label& l : a.label)
      for (const auto& lit : l) atoms.emplace(lit.first, atoms.size());
    for (const Label& l : a.label) {
      Bits pos(atoms.size()), neg(atoms.size());
      for (const auto& [atom, v] : l) (v ? pos : neg).Set(atoms[atom]);
      pos_.push_back(std::move(pos));
      neg_.push_back(std::move(neg));
    }
  }
  // The label of p implies the label of q.
  bool Implies(size_t p, size_t q) const { return pos_[q].Within(pos_[p]) && neg_[q].Within(neg_[p]); }

 private:
  std::vector<Bits> pos_, neg_;
};

size_t Arcs(const Gba& a) {
  size_t n = 0;
  for (const auto& s : a.succ) n += s.size();
  return n;
}

// ------------------------------------------------------------ fair sets

// Fair flags that no run depends on are normalised, and fair sets that
// every accepting cycle meets whenever it meets the others are dropped.
void CleanFairSets(Gba& a, bool transientFair) {
  if (a.sets == 0) return;
  const auto comps = Components(a.succ);
  std::vector<std::vector<int>> cyclic;
  for (const auto& c : comps) {
    if (!Cyclic(a, c)) {
      for (int s : c) a.fair[s].assign(a.sets, transientFair);  // visited at most once
    } else if (!MeetsAll(a, c)) {
      for (int s : c) a.fair[s].assign(a.sets, false);  // accepts no run anyway
    } else {
      cyclic.push_back(c);
    }
  }
  // Every remaining cyclic component is accepting.
  std::vector<bool> alive(a.sets, true);
  for (size_t j = 0; j < a.sets; ++j) {
    bool redundant = true;
    for (const auto& c : cyclic) {
      bool all = true;
      for (int s : c) all = all && a.fair[s][j];
      if (all) continue;
      bool covered = false;
      for (size_t k = 0; k < a.sets && !covered; ++k) {
        if (k == j || !alive[k]) continue;
        bool sub = true;
        for (int s : c) sub = sub && (!a.fair[s][k] || a.fair[s][j]);
        covered = sub;
      }
      if (!covered) {
        redundant = false;
        break;
      }
    }
    if (redundant) alive[j] = false;
  }
  // Cyclic components outside `cyclic` meet no fair set, so they stay
  // rejecting as long as one set is left; with none left every cycle would
  // accept, so then the last set is kept when such a component exists.
  size_t left = static_cast<size_t>(std::count(alive.begin(), alive.end(), true));
  if (left == 0) {
    bool rejecting = false;
    for (const auto& c : comps) rejecting = rejecting || (Cyclic(a, c) && !MeetsAll(a, c));
    if (rejecting) {
      alive[0] = true;
      left = 1;
    }
  }
  if (left == a.sets) return;
  for (auto& f : a.fair) {
    std::vector<bool> g;
    for (size_t j = 0; j < a.sets; ++j)
      if (alive[j]) g.push_back(f[j]);
    f = std::move(g);
  }
  a.sets = left;
}

// ----------------------------------------------------- direct simulation

// The letters that fit each state's label, as sets of valuations of the
// automaton's atoms while there are few of them; with more, a label is
// only found covered by a single label it implies.
class Letters {
 public:
  static constexpr size_t kMaxAtoms = 10;

  Letters(const Gba& a, const Lits& lits, bool byLetter) : lits_(lits) {
    if (!byLetter) return;
    std::map<std::string, size_t> atoms;
    for (const Label& l : a.label)
      for (const auto& lit : l) atoms.emplace(lit.first, atoms.size());
    if (atoms.size() > kMaxAtoms) return;
    const size_t letters = size_t{1} << atoms.size();
    for (const Label& l : a.label) {
      Bits b(letters);
      uint32_t must = 0, value = 0;
      for (const auto& [atom, v] : l) {
        must |= 1u << atoms[atom];
        if (v) value |= 1u << atoms[atom];
      }
      for (uint32_t x = 0; x < letters; ++x)
        if ((x & must) == value) b.Set(x);
      sets_.push_back(std::move(b));
    }
    acc_ = Bits(letters);
  }

  // Every letter of state s fits one of the states in `others`.
  bool Covered(int s, const std::vector<int>& others) {
    for (int o : others)
      if (lits_.Implies(static_cast<size_t>(s), static_cast<size_t>(o))) return true;
    if (sets_.empty() || others.size() < 2) return false;
    acc_.Clear();
    for (int o : others) acc_.Or(sets_[o]);
    return sets_[s].Within(acc_);
  }

 private:
  const Lits& lits_;
  std::vector<Bits> sets_;
  Bits acc_;
};

// Future simulation, fut[p] holds q: q is in every fair set p is in, and
// whatever successor p moves to and whatever letter it reads there, q has a
// successor that reads the same letter and again simulates it. With label
// inclusion on top this is direct simulation where the answer may depend on
// the letter. Without `byLetter` the answer is one successor for all the
// letters, and only pairs with label inclusion are kept (plain direct
// simulation): cheaper, for the first rounds on large automata.
std::vector<Bits> FutureSimulation(const Gba& a, const Lits& lits, bool byLetter) {
  const size_t n = a.Size();
  std::vector<Bits> fut(n, Bits(n));
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q)
      if (p == q || (FairImplies(a.fair[p], a.fair[q]) && (byLetter || lits.Implies(p, q)))) fut[p].Set(q);
  std::vector<Bits> preds(n, Bits(n));
  std::vector<std::vector<size_t>> predList(n);
  for (size_t s = 0; s < n; ++s)
    for (int t : a.succ[s]) {
      preds[t].Set(s);
      predList[t].push_back(s);
    }
  std::vector<Bits> back(n, Bits(n));  // back[q] holds p when fut[p] holds q
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q)
      if (fut[p].Test(q)) back[q].Set(p);
  Letters letters(a, lits, byLetter);
  std::vector<Bits> succ(n, Bits(n)), implied(n, Bits(n));  // implied[p]: labels p's label implies
  for (size_t s = 0; s < n; ++s) {
    for (int t : a.succ[s]) succ[s].Set(static_cast<size_t>(t));
    for (size_t t = 0; t < n; ++t)
      if (lits.Implies(s, t)) implied[s].Set(t);
  }
  std::vector<int> answers;
  // q answers every letter that successor p1 of some p can read.
  auto answered = [&](size_t p1, size_t q) {
    if (succ[q].Meets(fut[p1], implied[p1])) return true;  // one answer for all letters
    if (!byLetter) return false;
    answers.clear();
    for (int q1 : a.succ[q])
      if (fut[p1].Test(static_cast<size_t>(q1))) answers.push_back(q1);
    return letters.Covered(static_cast<int>(p1), answers);
  };
  // Pairs dropped; the pairs of their predecessors are checked again.
  std::vector<std::pair<size_t, size_t>> dropped;
  auto drop = [&](size_t p, size_t q) {
    fut[p].Reset(q);
    back[q].Reset(p);
    dropped.push_back({p, q});
  };
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q) {
      if (p == q || !fut[p].Test(q)) continue;
      for (int p1 : a.succ[p])
        if (!answered(static_cast<size_t>(p1), q)) {
          drop(p, q);
          break;
        }
    }
  std::vector<size_t> check;
  while (!dropped.empty()) {
    const auto [p1, q1] = dropped.back();
    dropped.pop_back();
    for (size_t q : predList[q1]) {
      check.clear();
      preds[p1].ForBoth(back[q], [&](size_t p) { check.push_back(p); });
      for (size_t p : check)
        if (p != q && fut[p].Test(q) && !answered(p1, q)) drop(p, q);
    }
  }
  return fut;
}

// Merges the classes of a preorder given as rows; the class of a state
// takes the union of the successors and is initial when a member is; its
// fair flags are those of its first member, or the union of the members'
// when `unionFair` is set. Returns the class of every old state.
std::vector<int> MergeClasses(Gba& a, const std::vector<Bits>& rel, bool unionFair) {
  const size_t n = a.Size();
  std::vector<int> cls(n, -1);
  int count = 0;
  for (size_t p = 0; p < n; ++p) {
    if (cls[p] >= 0) continue;
    cls[p] = count;
    for (size_t q = p + 1; q < n; ++q)
      if (cls[q] < 0 && rel[p].Test(q) && rel[q].Test(p)) cls[q] = count;
    ++count;
  }
  if (count == static_cast<int>(n)) return cls;
  Gba b;
  b.sets = a.sets;
  b.label.resize(count);
  b.succ.resize(count);
  b.init.assign(count, false);
  b.fair.resize(count);
  std::vector<bool> filled(count, false);
  std::vector<std::set<int>> succ(count);
  for (size_t s = 0; s < n; ++s) {
    const int c = cls[s];
    if (!filled[c]) {
      filled[c] = true;
      b.label[c] = a.label[s];
      b.fair[c] = a.fair[s];
    } else if (unionFair) {
      for (size_t j = 0; j < a.sets; ++j) b.fair[c][j] = b.fair[c][j] || a.fair[s][j];
    }
    b.init[c] = b.init[c] || a.init[s];
    for (int t : a.succ[s]) succ[c].insert(cls[t]);
  }
  for (int c = 0; c < count; ++c) b.succ[c].assign(succ[c].begin(), succ[c].end());
  a = std::move(b);
  return cls;
}

// Quotient by direct simulation, then the arcs and initial states that
// siblings strictly simulate are dropped: t goes when every letter of t fits
// some sibling u that simulates t's future and is strictly better (u's
// future is not simulated by t's, or it is and u's label is weaker). For
// each letter this order is a strict partial order, so the best siblings
// for the letter always stay.
void DirectReduce(Gba& a, bool byLetter) {
  const Lits lits0(a);
  std::vector<Bits> fut = FutureSimulation(a, lits0, byLetter);
  const size_t n0 = a.Size();
  std::vector<Bits> sim(n0, Bits(n0));
  for (size_t p = 0; p < n0; ++p)
    for (size_t q = 0; q < n0; ++q)
      if (fut[p].Test(q) && lits0.Implies(p, q)) sim[p].Set(q);
  std::vector<int> cls = MergeClasses(a, sim, false);
  // The relations between classes, through one member of each.
  const size_t n = a.Size();
  std::vector<size_t> rep(n, SIZE_MAX);
  for (size_t s = 0; s < n0; ++s)
    if (rep[cls[s]] == SIZE_MAX) rep[cls[s]] = s;
  const Lits lits(a);
  auto better = [&](int t, int u) {  // u strictly better than t
    if (t == u || !fut[rep[t]].Test(rep[u])) return false;
    if (!fut[rep[u]].Test(rep[t])) return true;
    return lits.Implies(t, u) && !lits.Implies(u, t);
  };
  Letters letters(a, lits, byLetter);
  auto dominated = [&](int t, const std::vector<int>& siblings) {
    std::vector<int> over;
    for (int u : siblings)
      if (better(t, u)) over.push_back(u);
    return letters.Covered(t, over);
  };
  for (size_t s = 0; s < n; ++s) {
    std::vector<int> kept;
    for (int t : a.succ[s])
      if (!dominated(t, a.succ[s])) kept.push_back(t);
    a.succ[s] = std::move(kept);
  }
  std::vector<int> inits;
  for (size_t t = 0; t < n; ++t)
    if (a.init[t]) inits.push_back(static_cast<int>(t));
  for (int t : inits)
    if (dominated(t, inits)) a.init[t] = false;
}

// ------------------------------------------------------ covered states

// A state x goes when the states Y that can stand in for it at any visit
// (x's label implies theirs, they have all of x's predecessors and
// successors, and are initial when x is) are together in every fair set
// x is in: a run that visits x again and again visits the members of Y in
// turn instead, so it still meets each of x's fair sets infinitely often.
// One state at a time, on the automaton left by the previous removals.
bool RemoveCoveredStates(Gba& a) {
  const size_t n = a.Size();
  const std::vector<std::vector<int>> preds = Predecessors(a);
  std::vector<bool> gone(n, false);
  bool any = false;
  const Lits lits(a);
  // Arc lists with the removed states left out.
  auto without = [&](const std::vector<int>& v) {
    std::vector<int> r;
    for (int s : v)
      if (!gone[s]) r.push_back(s);
    return r;
  };
  for (size_t x = 0; x < n; ++x) {
    const int xi = static_cast<int>(x);
    std::vector<int> sx = without(a.succ[x]), px = without(preds[x]);
    const bool loop = std::binary_search(sx.begin(), sx.end(), xi);
    sx.erase(std::remove(sx.begin(), sx.end(), xi), sx.end());
    px.erase(std::remove(px.begin(), px.end(), xi), px.end());
    std::vector<int> ys;
    for (size_t y = 0; y < n; ++y) {
      if (y == x || gone[y] || (a.init[x] && !a.init[y]) || !lits.Implies(x, y)) continue;
      if (std::includes(a.succ[y].begin(), a.succ[y].end(), sx.begin(), sx.end()) &&
          std::includes(preds[y].begin(), preds[y].end(), px.begin(), px.end()))
        ys.push_back(static_cast<int>(y));
    }
    if (ys.empty()) continue;
    // Consecutive visits of x become consecutive members of Y.
    bool ok = true;
    if (loop)
      for (int y : ys)
        for (int z : ys) ok = ok && std::binary_search(a.succ[y].begin(), a.succ[y].end(), z);
    for (size_t j = 0; j < a.sets && ok; ++j) {
      if (!a.fair[x][j]) continue;
      bool covered = false;
      for (int y : ys) covered = covered || a.fair[y][j];
      ok = covered;
    }
    if (!ok) continue;
    gone[x] = true;
    any = true;
  }
  if (!any) return false;
  std::vector<bool> keep(n);
  for (size_t s = 0; s < n; ++s) keep[s] = !gone[s];
  Keep(a, keep);
  return true;
}

// ----------------------------------------------- equal predecessors

// States with the same label, the same predecessors and the same initial
// flag are merged; the merged state takes the union of their successors. A
// run of the merged automaton maps back visit by visit: a visit followed by
// the merged state again is one of the members that are predecessors (these
// have arcs to every member), any other visit one of the members with the
// next state as successor. Members on cycles must agree on their fair
// flags; a member on no cycle is visited at most once by any run, so its
// flags do not matter. Returns whether states were merged.
bool MergeEqualPredecessors(Gba& a) {
  const size_t n = a.Size();
  const std::vector<std::vector<int>> preds = Predecessors(a);
  std::vector<bool> onCycle(n, false);
  for (const auto& c : Components(a.succ))
    if (Cyclic(a, c))
      for (int s : c) onCycle[s] = true;
  // Groups by label, initial flag and predecessors, in state order.
  std::map<std::tuple<Label, bool, std::vector<int>>, std::vector<int>> groups;
  for (size_t s = 0; s < n; ++s) {
    if (preds[s].empty() && !a.init[s]) continue;
    groups[std::make_tuple(a.label[s], static_cast<bool>(a.init[s]), preds[s])].push_back(static_cast<int>(s));
  }
  std::vector<int> cls(n);
  for (size_t s = 0; s < n; ++s) cls[s] = static_cast<int>(s);
  bool any = false;
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    // Members on cycles with the first one's fair flags join it; members on
    // no cycle join whatever is there.
    int lead = -1;
    for (int m : members)
      if (onCycle[m]) {
        lead = m;
        break;
      }
    if (lead < 0) lead = members[0];
    for (int m : members) {
      if (m == lead || (onCycle[m] && a.fair[m] != a.fair[lead])) continue;
      cls[m] = lead;
      any = true;
    }
  }
  if (!any) return false;
  std::vector<std::set<int>> succ(n);
  for (size_t s = 0; s < n; ++s)
    for (int t : a.succ[s]) succ[cls[s]].insert(cls[t]);
  std::vector<bool> keep(n);
  for (size_t s = 0; s < n; ++s) {
    keep[s] = cls[s] == static_cast<int>(s);
    if (keep[s]) a.succ[s].assign(succ[s].begin(), succ[s].end());
  }
  Keep(a, keep);
  return true;
}

// ---------------------------------------------- complementary labels

// Two states with the same predecessors, successors, fair flags and
// initial flag whose labels differ only in the value of one atom read
// together the letters of one state without that atom: they are replaced
// by it. Returns whether states were merged.
bool MergeComplementaryLabels(Gba& a) {
  const size_t n = a.Size();
  const std::vector<std::vector<int>> preds = Predecessors(a);
  std::map<std::tuple<std::vector<int>, std::vector<int>, std::vector<bool>, bool>, std::vector<int>> groups;
  for (size_t s = 0; s < n; ++s)
    if (!a.label[s].empty())
      groups[std::make_tuple(preds[s], a.succ[s], a.fair[s], static_cast<bool>(a.init[s]))].push_back(
          static_cast<int>(s));
  std::vector<bool> keep(n, true);
  bool any = false;
  for (const auto& [key, members] : groups) {
    for (size_t i = 0; i < members.size(); ++i) {
      const int x = members[i];
      if (!keep[x]) continue;
      for (size_t j = i + 1; j < members.size(); ++j) {
        const int y = members[j];
        if (!keep[y] || a.label[x].size() != a.label[y].size()) continue;
        size_t differ = 0, at = 0;
        for (size_t k = 0; k < a.label[x].size(); ++k) {
          if (a.label[x][k] == a.label[y][k]) continue;
          if (a.label[x][k].first != a.label[y][k].first) differ = 2;
          ++differ;
          at = k;
        }
        if (differ != 1) continue;
        a.label[x].erase(a.label[x].begin() + static_cast<long>(at));
        keep[y] = false;
        any = true;
        break;
      }
    }
  }
  if (!any) return false;
  Keep(a, keep);
  return true;
}

// ------------------------------------------------------ split states

// Splits states into a half for each value of an atom their label leaves
// open, where a sibling (a successor of one of their predecessors, or
// another initial state) that simulates their future fixes the atom: that
// half may then be served better by the sibling. Same successors, fair
// flags and initial flag for both halves, so the language stays. Returns
// whether any state was split.
bool SplitByAtoms(Gba& a) {
  const size_t n = a.Size();
  const Lits lits(a);
  const std::vector<Bits> fut = FutureSimulation(a, lits, true);
  std::vector<std::vector<int>> contexts;
  for (size_t s = 0; s < n; ++s) contexts.push_back(a.succ[s]);
  std::vector<int> inits;
  for (size_t s = 0; s < n; ++s)
    if (a.init[s]) inits.push_back(static_cast<int>(s));
  contexts.push_back(inits);
  std::vector<std::string> atom(n);  // the atom to split by; empty: none
  auto open = [&](size_t s, const std::string& x) {
    for (const auto& lit : a.label[s])
      if (lit.first == x) return false;
    return true;
  };
  for (const auto& ctx : contexts)
    for (int s : ctx) {
      for (int t : ctx) {
        if (t == s || !fut[s].Test(static_cast<size_t>(t))) continue;
        for (const auto& lit : a.label[t])
          if (open(s, lit.first) && (atom[s].empty() || lit.first < atom[s])) atom[s] = lit.first;
      }
    }
  std::vector<std::pair<int, int>> copies(n);  // first and second copy; -1 when not split
  Gba b;
  b.sets = a.sets;
  bool any = false;
  for (size_t s = 0; s < n; ++s) {
    const int first = static_cast<int>(b.Size());
    if (atom[s].empty()) {
      copies[s] = {first, -1};
      b.label.push_back(a.label[s]);
      b.init.push_back(a.init[s]);
      b.fair.push_back(a.fair[s]);
      continue;
    }
    any = true;
    copies[s] = {first, first + 1};
    for (bool v : {false, true}) {
      Label l = a.label[s];
      l.emplace_back(atom[s], v);
      std::sort(l.begin(), l.end());
      b.label.push_back(std::move(l));
      b.init.push_back(a.init[s]);
      b.fair.push_back(a.fair[s]);
    }
  }
  if (!any) return false;
  b.succ.resize(b.Size());
  for (size_t s = 0; s < n; ++s) {
    std::vector<int> succ;
    for (int t : a.succ[s]) {
      succ.push_back(copies[t].first);
      if (copies[t].second >= 0) succ.push_back(copies[t].second);
    }
    std::sort(succ.begin(), succ.end());
    b.succ[copies[s].first] = succ;
    if (copies[s].second >= 0) b.succ[copies[s].second] = succ;
  }
  a = std::move(b);
  return true;
}

// ---------------------------------------------------- delayed simulation

// Delayed simulation for one fair set, as a Büchi game: Spoiler moves p,
// Duplicator answers with q; an obligation is raised when p is fair and q
// is not, and discharged when q is fair; Duplicator wins when the
// obligation is discharged again and again.
std::vector<Bits> DelayedSimulation(const Gba& a) {
  const size_t n = a.Size();
  auto fair = [&](size_t s) { return a.sets == 0 || a.fair[s][0]; };
  const Lits lits(a);
  std::vector<std::vector<bool>> fits(n, std::vector<bool>(n));  // label of p implies label of q
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q) fits[p][q] = lits.Implies(p, q);
  // Positions: Spoiler (p, q, b) at 2 * (p * n + q) + b, Duplicator
  // (p1, q, b) after those, same layout; only pairs that fit are used.
  const size_t half = 2 * n * n;
  auto sPos = [&](size_t p, size_t q, int b) { return 2 * (p * n + q) + static_cast<size_t>(b); };
  auto dPos = [&](size_t p, size_t q, int b) { return half + 2 * (p * n + q) + static_cast<size_t>(b); };
  const size_t total = 2 * half;
  std::vector<std::vector<uint32_t>> pred(total);
  std::vector<uint32_t> outdeg(total, 0);
  std::vector<bool> used(total, false);
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q) {
      if (!fits[p][q]) continue;
      for (int b = 0; b < 2; ++b) {
        const size_t s = sPos(p, q, b);
        used[s] = true;
        for (int p1 : a.succ[p]) {
          const size_t d = dPos(static_cast<size_t>(p1), q, b);
          pred[d].push_back(static_cast<uint32_t>(s));
          ++outdeg[s];
          if (used[d]) continue;
          used[d] = true;
          const bool raised = b || fair(static_cast<size_t>(p1));
          for (int q1 : a.succ[q]) {
            if (!fits[p1][q1]) continue;
            const int b1 = raised && !fair(static_cast<size_t>(q1)) ? 1 : 0;
            pred[sPos(static_cast<size_t>(p1), static_cast<size_t>(q1), b1)].push_back(static_cast<uint32_t>(d));
            ++outdeg[d];
          }
        }
      }
    }
  // Classic Büchi game solution: remove Spoiler's winning region step by
  // step; what remains is Duplicator's.
  std::vector<bool> removed(total, false);
  std::vector<uint32_t> deg = outdeg;
  auto isSpoiler = [&](size_t v) { return v < half; };
  auto target = [&](size_t v) { return isSpoiler(v) && (v % 2) == 0; };
  for (;;) {
    // Duplicator's attractor of the targets.
    std::vector<bool> attr(total, false);
    std::vector<uint32_t> cnt(total, 0);
    std::deque<size_t> todo;
    for (size_t v = 0; v < total; ++v) {
      if (!used[v] || removed[v]) continue;
      cnt[v] = deg[v];
      if (target(v) || (isSpoiler(v) && deg[v] == 0)) {
        attr[v] = true;
        todo.push_back(v);
      }
    }
    while (!todo.empty()) {
      size_t v = todo.front();
      todo.pop_front();
      for (uint32_t u : pred[v]) {
        if (removed[u] || attr[u]) continue;
        if (!isSpoiler(u) || --cnt[u] == 0) {
          attr[u] = true;
          todo.push_back(u);
        }
      }
    }
    // Spoiler's attractor of the rest.
    std::vector<bool> lose(total, false);
    for (size_t v = 0; v < total; ++v) {
      if (!used[v] || removed[v] || attr[v]) continue;
      lose[v] = true;
      todo.push_back(v);
    }
    if (todo.empty()) break;
    std::fill(cnt.begin(), cnt.end(), 0);
    for (size_t v = 0; v < total; ++v)
      if (used[v] && !removed[v]) cnt[v] = deg[v];
    while (!todo.empty()) {
      size_t v = todo.front();
      todo.pop_front();
      for (uint32_t u : pred[v]) {
        if (removed[u] || lose[u]) continue;
        if (isSpoiler(u) || --cnt[u] == 0) {
          lose[u] = true;
          todo.push_back(u);
        }
      }
    }
    for (size_t v = 0; v < total; ++v) {
      if (!lose[v] || removed[v]) continue;
      removed[v] = true;
      for (uint32_t u : pred[v])
        if (!removed[u]) --deg[u];
    }
  }
  std::vector<Bits> sim(n, Bits(n));
  for (size_t p = 0; p < n; ++p)
    for (size_t q = 0; q < n; ++q) {
      if (p == q) {
        sim[p].Set(q);
        continue;
      }
      if (!fits[p][q]) continue;
      const int b = fair(p) && !fair(q) ? 1 : 0;
      if (!removed[sPos(p, q, b)]) sim[p].Set(q);
    }
  return sim;
}

}  // namespace

// ---------------------------------------------------------------- public

void Trim(Gba& a) {
  const size_t n = a.Size();
  std::vector<bool> reach(n, false);
  std::vector<int> todo;
  for (size_t s = 0; s < n; ++s)
    if (a.init[s]) {
      reach[s] = true;
      todo.push_back(static_cast<int>(s));
    }
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    for (int t : a.succ[s])
      if (!reach[t]) {
        reach[t] = true;
        todo.push_back(t);
      }
  }
  Keep(a, reach);
  const size_t m = a.Size();
  const std::vector<std::vector<int>> preds = Predecessors(a);
  std::vector<bool> live(m, false);
  for (const auto& c : Components(a.succ)) {
    if (!Cyclic(a, c) || !MeetsAll(a, c)) continue;
    for (int s : c)
      if (!live[s]) {
        live[s] = true;
        todo.push_back(s);
      }
  }
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    for (int p : preds[s])
      if (!live[p]) {
        live[p] = true;
        todo.push_back(p);
      }
  }
  Keep(a, live);
}

namespace {

// Delayed simulation plays on pairs of states; beyond this size it would
// cost more than it is worth.
constexpr size_t kDelayedMax = 160;
// Simulation that answers letter by letter compares all pairs of states.
constexpr size_t kByLetterMax = 64;
// Splitting doubles the states it touches; tried on small automata only.
constexpr size_t kSplitMax = 24;

auto SizeOf(const Gba& a) { return std::make_tuple(a.Size(), Arcs(a), a.sets); }

void Rounds(Gba& a, bool transientFair) {
  for (int round = 0; round < 32; ++round) {
    const auto before = SizeOf(a);
    CleanFairSets(a, transientFair);
    // Letter by letter on small automata; one answer for all letters first
    // on large ones.
    if (a.Size() > kByLetterMax) {
      DirectReduce(a, false);
      Trim(a);
    }
    if (a.Size() <= kByLetterMax) {
      DirectReduce(a, true);
      Trim(a);
    }
    if (RemoveCoveredStates(a)) Trim(a);
    while (MergeEqualPredecessors(a) || MergeComplementaryLabels(a)) Trim(a);
    if (a.sets <= 1 && a.Size() <= kDelayedMax) {
      CleanFairSets(a, transientFair);
      std::vector<Bits> sim = DelayedSimulation(a);
      MergeClasses(a, sim, true);
      Trim(a);
    }
    if (SizeOf(a) == before) break;
  }
  CleanFairSets(a, transientFair);
}

// Splitting states by an atom lets the reductions drop the half that a
// sibling serves better. A split may pay off only after the next one, so
// two are chained while the automaton grows no larger, and the smallest
// result is kept.
void SplitAndReduce(Gba& a, bool transientFair) {
  if (a.Size() > kSplitMax) return;
  Gba cur = a;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Gba b = cur;
    if (!SplitByAtoms(b)) break;
    Rounds(b, transientFair);
    if (SizeOf(b) < SizeOf(a)) a = b;
    if (b.Size() > cur.Size()) break;
    cur = std::move(b);
  }
}

}  // namespace

void Reduce(Gba& a) {
  // Both choices of fair flags for the states on no cycle; the smaller
  // result is kept.
  Trim(a);
  Gba b = a;
  Rounds(a, false);
  Rounds(b, true);
  const bool transientFair = b.Size() < a.Size() || (b.Size() == a.Size() && Arcs(b) < Arcs(a));
  if (transientFair) a = std::move(b);
  SplitAndReduce(a, transientFair);
}

}  // namespace ltl2aut
