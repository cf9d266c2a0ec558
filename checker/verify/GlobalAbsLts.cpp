/*
 * Computes moves of the composed system on demand from Database::components. GetCompStates decodes
 * a global state into local states, Compose picks a composition rule by the kind of action, the
 * rule replaces the entries of the moving components with their local results, and CrossProduct
 * encodes the combinations back into numbers. Successors, predecessors and previous-relation
 * successors share this path and differ only in two flags. Initialize must run before moves on
 * sends or receives are asked for, and again when the alphabets change, because those moves read
 * actToComps and unmatchedActs.
 */
#include "GlobalAbsLts.h"

#include <climits>
#include <cstdio>

#include "Component.h"
#include "Database.h"
#include "Util.h"

namespace zorva {

std::map<Action, std::set<int>> GlobalAbsLts::actToComps;
std::set<Action> GlobalAbsLts::unmatchedActs;
std::set<BigInt> GlobalAbsLts::reachable;

namespace {

// Whether b, a broadcast or send on a's channel, gives the receive a a
// partner in another component.
bool Blocks(const std::set<int>& recvComps, const std::set<int>& sendComps) {
  // With several holders on either side, some sender and receiver sit in different components:
  // receivers {0, 1} and sender {0} pair as 1 with 0. Both sets must be non-empty for the
  // comparison below, which holds for entries that Initialize creates by inserting into them.
  if (recvComps.size() > 1 || sendComps.size() > 1) return true;
  return *recvComps.begin() != *sendComps.begin();
}

}  // namespace

void GlobalAbsLts::Initialize() {
  actToComps.clear();
  for (size_t i = 0; i < Database::components.size(); ++i) {
    std::set<Action> alpha;
    Database::components[i]->GetAlphabet(alpha);
    for (const Action& a : alpha) actToComps[a].insert(static_cast<int>(i));
  }
  // Classification waits until the map is complete, since an action's partner may belong to a
  // component with a higher index.
  unmatchedActs.clear();
  for (const auto& e : actToComps) {
    const Action& a = e.first;
    if (a.IsComplement()) continue;
    if (a.IsSend()) {
      auto c = actToComps.find(a.Complement());
      // A complement held only by the sender's own component is no partner: holders {0} and {0}
      // leave the send unmatched, while {0} and {0, 1} leave it matched.
      if (c == actToComps.end() ||
          (e.second.size() == 1 && c->second.size() == 1 && *e.second.begin() == *c->second.begin()))
        unmatchedActs.insert(a);
    } else if (a.IsRecv()) {
      bool blocked = false;
      // Partners of a receive are found by channel, not by complement, so a broadcast counts as
      // well as a send. One partner in another component is enough to stop the receive from moving
      // alone.
      for (const auto& f : actToComps) {
        const Action& b = f.first;
        if (!b.IsComplement() && (b.IsBcast() || b.IsSend()) && b.GetChannel() == a.GetChannel() &&
            Blocks(e.second, f.second)) {
          blocked = true;
          break;
        }
      }
      if (!blocked) unmatchedActs.insert(a);
    }
  }
}

// This counts combinations of abstract states and does not bound the state numbers, because the
// encoding uses the L1 counts as radices.
BigInt GlobalAbsLts::GetStateNum() {
  BigInt n(1);
  for (const Component* c : Database::components) n = n * BigInt(c->GetL2AbsStateNum());
  return n;
}

namespace {

int CompNum() { return static_cast<int>(Database::components.size()); }

const Component& Comp(int i) { return *Database::components[static_cast<size_t>(i)]; }

// Every component stays at its local state.
std::vector<std::set<L2AbsState>> Staying(const std::vector<int>& local) {
  // A rule overwrites just the entries of the components that move; the remaining singletons carry
  // their unchanged digits into the product.
  std::vector<std::set<L2AbsState>> sets(local.size());
  for (size_t i = 0; i < local.size(); ++i) sets[i].insert(local[i]);
  return sets;
}

}  // namespace

void GlobalAbsLts::RequireIncremental() {
  ZORVA_ASSERT(Database::INC_VERIFY);
  ZORVA_ASSERT(Database::lastRefComp != -1);
  ZORVA_ASSERT(Database::lastRefComp >= 0 && Database::lastRefComp < CompNum());
}

void GlobalAbsLts::ComputeSuccsOrPreds(int i, const L2AbsState& s, const Action& a,
                                       bool succFlag, bool prevFlag,
                                       std::set<L2AbsState>& out) {
  const Component& c = Comp(i);
  if (prevFlag) {
    // The previous relation is available for successors only, so a request for previous
    // predecessors is rejected.
    ZORVA_ASSERT(succFlag);
    if (i == Database::lastRefComp)
      c.GetPrevL2AbsSuccsOnAction(s, a, out);
    else
      c.GetL2AbsSuccsOnAction(s, a, out);
  } else if (succFlag) {
    c.GetL2AbsSuccsOnAction(s, a, out);
  } else {
    c.GetL2AbsPredsOnAction(s, a, out);
  }
}

void GlobalAbsLts::CrossProduct(const LocalSets& sets, std::set<BigInt>& out) {
  CrossProduct(sets, 0, BigInt(1), BigInt(0), out);
}

// Here mult is the weight of digit depth and acc the sum of the digits already chosen. With L1
// counts 3 and 4, local states 2 and 1 give 2 * 1 + 1 * 3 = 5. An empty set at any depth ends the
// recursion without a result.
void GlobalAbsLts::CrossProduct(const LocalSets& sets, size_t depth, const BigInt& mult,
                                const BigInt& acc, std::set<BigInt>& out) {
  if (depth == sets.size()) {
    out.insert(acc);
    return;
  }
  BigInt nextMult = mult * BigInt(Comp(static_cast<int>(depth)).GetL1AbsStateNum());
  for (L2AbsState s : sets[depth])
    CrossProduct(sets, depth + 1, nextMult, acc + BigInt(s) * mult, out);
}

bool GlobalAbsLts::IsSharedAssign(const Action& a) {
  // The emptiness test must come first, because Comp(0) indexes the vector.
  return !Database::components.empty() && Comp(0).IsSharedVar(a.GetLhsExpr());
}

void GlobalAbsLts::Compose(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                           std::set<BigInt>& out) {
  // A complement yields no move of its own; it takes part only as the partner side in Synchronize
  // and Handshake.
  if (a.IsComplement()) return;
  if (a.IsBasic() || a.IsBcast()) {
    Synchronize(g, a, succFlag, prevFlag, out);
  } else if (a.IsAssign()) {
    if (IsSharedAssign(a))
      Synchronize(g, a, succFlag, prevFlag, out);
    else
      Interleave(g, a, succFlag, prevFlag, out);
  } else if (a.IsReturn()) {
    Interleave(g, a, succFlag, prevFlag, out);
  } else if (a.IsSend()) {
    if (!InterleaveUnmatched(g, a, succFlag, prevFlag, out))
      Handshake(g, a, succFlag, prevFlag, out);
  } else if (a.IsRecv()) {
    // The result is ignored on purpose: a matched receive happens inside the move of its sender,
    // so nothing is added for it here.
    InterleaveUnmatched(g, a, succFlag, prevFlag, out);
  }
}

void GlobalAbsLts::Interleave(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                              std::set<BigInt>& out) {
  std::vector<int> local = GetCompStates(g);
  for (int i = 0; i < CompNum(); ++i) {
    // Rebuilt for each mover, so that the results of one component do not leak into the move of
    // the next.
    LocalSets sets = Staying(local);
    sets[i].clear();
    ComputeSuccsOrPreds(i, local[i], a, succFlag, prevFlag, sets[i]);
    if (!sets[i].empty()) CrossProduct(sets, out);
  }
}

void GlobalAbsLts::Synchronize(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                               std::set<BigInt>& out) {
  std::vector<int> local = GetCompStates(g);
  if (a.IsBasic()) {
    LocalSets sets = Staying(local);
    for (int i = 0; i < CompNum(); ++i) {
      if (!Comp(i).IsInAlphabet(a)) continue;
      sets[i].clear();
      ComputeSuccsOrPreds(i, local[i], a, succFlag, prevFlag, sets[i]);
      // One holder that cannot take the basic action blocks it for all of them, so no global move
      // exists.
      if (sets[i].empty()) return;
    }
    CrossProduct(sets, out);
    return;
  }
  if (!a.IsAssign() && !a.IsBcast()) ZORVA_UNREACHABLE("a shared action that is neither an assignment nor a broadcast");
  Action co = a.Complement();
  // Each holder of a is tried as the performer, and the results of the different performers are
  // united in out.
  for (int i = 0; i < CompNum(); ++i) {
    if (!Comp(i).IsInAlphabet(a)) continue;
    LocalSets sets = Staying(local);
    sets[i].clear();
    ComputeSuccsOrPreds(i, local[i], a, succFlag, prevFlag, sets[i]);
    if (sets[i].empty()) continue;
    bool blocked = false;
    for (int j = 0; j < CompNum() && !blocked; ++j) {
      if (j == i || !Comp(j).IsInAlphabet(co)) continue;
      sets[j].clear();
      ComputeSuccsOrPreds(j, local[j], co, succFlag, prevFlag, sets[j]);
      // A single holder of the complement that cannot follow rules out this performer, but later
      // performers are still tried.
      blocked = sets[j].empty();
    }
    if (!blocked) CrossProduct(sets, out);
  }
}

void GlobalAbsLts::Handshake(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                             std::set<BigInt>& out) {
  std::vector<int> local = GetCompStates(g);
  Action co = a.Complement();
  for (int i = 0; i < CompNum(); ++i) {
    if (!Comp(i).IsInAlphabet(a)) continue;
    // Each pair is a separate move: a receiver that cannot move spoils only its own pair, and
    // other holders of the complement stay where they are.
    for (int j = 0; j < CompNum(); ++j) {
      if (j == i || !Comp(j).IsInAlphabet(co)) continue;
      LocalSets sets = Staying(local);
      sets[i].clear();
      sets[j].clear();
      ComputeSuccsOrPreds(i, local[i], a, succFlag, prevFlag, sets[i]);
      ComputeSuccsOrPreds(j, local[j], co, succFlag, prevFlag, sets[j]);
      if (!sets[i].empty() && !sets[j].empty()) CrossProduct(sets, out);
    }
  }
}

bool GlobalAbsLts::InterleaveUnmatched(const BigInt& g, const Action& a, bool succFlag,
                                       bool prevFlag, std::set<BigInt>& out) {
  if (unmatchedActs.count(a) == 0) return false;
  std::vector<int> local = GetCompStates(g);
  auto e = actToComps.find(a);
  if (e == actToComps.end()) return true;
  for (int c : e->second) {
    LocalSets sets = Staying(local);
    sets[c].clear();
    ComputeSuccsOrPreds(c, local[c], a, succFlag, prevFlag, sets[c]);
    if (!sets[c].empty()) CrossProduct(sets, out);
  }
  return true;
}

void GlobalAbsLts::GetInitStates(std::set<BigInt>& out) {
  LocalSets sets(Database::components.size());
  for (int i = 0; i < CompNum(); ++i) {
    Comp(i).GetL2AbsInit(sets[i]);
    if (sets[i].empty()) return;
  }
  CrossProduct(sets, out);
}

void GlobalAbsLts::GetPrevInitStates(std::set<BigInt>& out) {
  RequireIncremental();
  LocalSets sets(Database::components.size());
  for (int i = 0; i < CompNum(); ++i) {
    if (i == Database::lastRefComp)
      Comp(i).GetPrevL2AbsInit(sets[i]);
    else
      Comp(i).GetL2AbsInit(sets[i]);
    if (sets[i].empty()) return;
  }
  CrossProduct(sets, out);
}

void GlobalAbsLts::GetSuccsOnAction(const BigInt& g, const Action& a, std::set<BigInt>& out) {
  Compose(g, a, true, false, out);
}

void GlobalAbsLts::GetPredsOnAction(const BigInt& g, const Action& a, std::set<BigInt>& out) {
  Compose(g, a, false, false, out);
}

void GlobalAbsLts::GetPrevSuccsOnAction(const BigInt& g, const Action& a,
                                        std::set<BigInt>& out) {
  RequireIncremental();
  Compose(g, a, true, true, out);
}

void GlobalAbsLts::GetSuccsAndActions(const BigInt& g, std::map<Action, std::set<BigInt>>& out) {
  std::vector<int> local = GetCompStates(g);
  std::set<Action> acts;
  for (int i = 0; i < CompNum(); ++i) Comp(i).GetL2AbsSuccActs(local[i], acts);
  // Indexing out creates the entry even when Compose adds nothing, as it does for complements.
  for (const Action& a : acts) GetSuccsOnAction(g, a, out[a]);
}

void GlobalAbsLts::GetPredsAndActions(const BigInt& g, std::map<Action, std::set<BigInt>>& out) {
  std::vector<int> local = GetCompStates(g);
  std::set<Action> acts;
  for (int i = 0; i < CompNum(); ++i) Comp(i).GetL2AbsPredActs(local[i], acts);
  for (const Action& a : acts) GetPredsOnAction(g, a, out[a]);
}

bool GlobalAbsLts::IsDeadlocked(const BigInt& g) {
  std::map<Action, std::set<BigInt>> succs;
  GetSuccsAndActions(g, succs);
  return IsDeadlocked(succs);
}

bool GlobalAbsLts::IsDeadlocked(const std::map<Action, std::set<BigInt>>& succs) {
  for (const auto& entry : succs)
    if (!entry.second.empty()) return false;
  return true;
}

void GlobalAbsLts::GetSuccsChanged(std::set<BigInt>& out) {
  RequireIncremental();
  int r = Database::lastRefComp;
  LocalSets sets(Database::components.size());
  Comp(r).GetL2AbsSuccsChanged(sets[r]);
  if (sets[r].empty()) return;
  for (int j = 0; j < CompNum(); ++j) {
    if (j == r) continue;
    // Only the refined component's relation can differ, so its changed states are combined with
    // every abstract state of the others. The result grows with the product of their counts.
    int n = Comp(j).GetL2AbsStateNum();
    for (L2AbsState s = 0; s < n; ++s) sets[j].insert(s);
  }
  CrossProduct(sets, out);
}

int GlobalAbsLts::GetPrevStateNum() {
  RequireIncremental();
  BigInt n(1);
  for (int i = 0; i < CompNum(); ++i) {
    int k = i == Database::lastRefComp ? Comp(i).GetPrevL2AbsStateNum()
                                       : Comp(i).GetL2AbsStateNum();
    // Multiplying as BigInt keeps the product exact until the range check below.
    n = n * BigInt(k);
  }
  // The count is an int by contract: overflow is an internal error.
  ZORVA_ASSERT(!(BigInt(INT_MAX) < n) && !(n < BigInt(INT_MIN)));
  return static_cast<int>(n.ToSL());
}

// Inverse of CrossProduct by repeated division: with L1 counts 3 and 4, 5 gives remainder 2 and
// quotient 1, then remainder 1, hence local states 2 and 1. A quotient left after the last
// component is dropped, so g must be a valid encoding for these components.
std::vector<int> GlobalAbsLts::GetCompStates(const BigInt& g) {
  std::vector<int> res;
  res.reserve(Database::components.size());
  BigInt rest(g), q, r;
  for (int i = 0; i < CompNum(); ++i) {
    int radix = Comp(i).GetL1AbsStateNum();
    ZORVA_ASSERT(radix > 0);
    BigInt::TDivQR(q, r, rest, BigInt(radix));
    res.push_back(static_cast<int>(r.ToSL()));
    rest = q;
  }
  return res;
}

void GlobalAbsLts::GetCompAlphabets(std::set<Action>& out) {
  // A component fills its own set; the union is built here.
  for (int i = 0; i < CompNum(); ++i) {
    std::set<Action> one;
    Comp(i).GetAlphabet(one);
    out.insert(one.begin(), one.end());
  }
}

void GlobalAbsLts::GetProps(const BigInt& g, std::set<Expr>& out) {
  std::vector<int> local = GetCompStates(g);
  for (int i = 0; i < CompNum(); ++i) {
    std::set<Expr> one;
    Comp(i).GetL2AbsProps(local[i], one);
    out.insert(one.begin(), one.end());
  }
}

Action GlobalAbsLts::GetCompAct(const Action& a, const BigInt& from, const BigInt& to, int i) {
  if (a.IsComplement()) ZORVA_UNREACHABLE("a complement action has no component action");
  std::vector<int> f = GetCompStates(from), t = GetCompStates(to);
  auto has = [&](int k, const Action& act) {
    return Comp(k).IsL2AbsSuccOnAction(f[k], act, t[k]);
  };
  // The lowest-numbered component with a matching local move on a is taken as the performer, so at
  // most one component is given a when the action is not basic.
  auto earlierHas = [&]() {
    for (int k = 0; k < i; ++k)
      if (has(k, a)) return true;
    return false;
  };
  char buf[64];
  snprintf(buf, sizeof buf, "P%d::STUTTER", i);
  Action stutter{std::string(buf)};
  // Basic actions have no single performer, so each component is judged by its own local move.
  if (a.IsBasic()) return has(i, a) ? a : stutter;
  bool shared = a.IsSend() || a.IsBcast() || (a.IsAssign() && IsSharedAssign(a));
  if (!shared) {
    if (earlierHas()) return stutter;
    return has(i, a) ? a : stutter;
  }
  Action co = a.Complement();
  // With the performer already found, component i can only be a partner. If components 1 and 2
  // both match a, 1 reports a and 2 reports the complement or the stutter action.
  if (earlierHas()) return has(i, co) ? co : stutter;
  if (has(i, a)) return a;
  // No performer up to i was found, but a later one may exist, so i can still be its partner.
  return has(i, co) ? co : stutter;
}

// Component 0 is printed first: state 5 with L1 counts 3 and 4 becomes "( 2 1 )".
std::string GlobalAbsLts::StateToString(const BigInt& g) {
  std::string res = "( ";
  char buf[32];
  for (int s : GetCompStates(g)) {
    snprintf(buf, sizeof buf, "%d ", s);
    res += buf;
  }
  return res + ")";
}

}  // namespace zorva
