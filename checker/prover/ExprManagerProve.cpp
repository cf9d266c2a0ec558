// Implication, validity and the pairwise relations between expressions.

#include <cstdint>

#include "Database.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "Util.h"

namespace zorva {

namespace {

// Type codes as used here: ProveValid takes 1 as valid, ProveUnsat takes 0 as unsatisfiable, and
// both leave -1 to the prover.
bool Satisfiable(int t) { return t == 1 || t == 2 || t == 3; }

std::list<const BasicExpr*> Nodes(const std::set<Expr>& s) {
  std::list<const BasicExpr*> res;
  for (const Expr& e : s) res.push_back(e.GetExpr());
  return res;
}

} // namespace

// Builds the cache key: antecedent serials, the separator -3, consequent serials. The separator
// keeps the two sides apart: {4} and {7} give 4, -3, 7, while {4, 7} with no consequent gives 4,
// 7, -3.
ExprManager::Question ExprManager::MakeQuestion(const std::set<Expr>& ante,
                                               const std::set<Expr>& cons) {
  Question q;
  q.reserve(ante.size() + cons.size() + 1);
  // Canonical nodes are numbered from 0; a null expression is -2.
  for (const Expr& e : ante) q.push_back(e.IsNull() ? -2 : e.GetExpr()->GetSerial());
  q.push_back(-3);
  for (const Expr& e : cons) q.push_back(e.IsNull() ? -2 : e.GetExpr()->GetSerial());
  return q;
}

// Mixes in one whole number per step, so the order of the serials counts. The unsigned product
// wraps around by definition.
size_t ExprManager::QuestionHash::operator()(const Question& q) const {
  uint64_t h = 1469598103934665603ULL;
  for (long long v : q) {
    h ^= static_cast<uint64_t>(v);
    h *= 1099511628211ULL;
  }
  return static_cast<size_t>(h);
}

// Looks under a alone, so a symmetric relation has to be stored in both directions to be found
// from either side. Using find keeps a mere lookup from adding an empty entry.
bool ExprManager::InCache(const RelationCache& c, const Expr& a, const Expr& b) {
  if (c.empty()) return false;
  auto it = c.find(a);
  return it != c.end() && it->second.count(b) != 0;
}

// 1 or 0 for a question answered before, -1 otherwise.
int ExprManager::Recall(const Question& q) {
  if (reg().provenCache.count(q) != 0) return 1;
  if (reg().refutedCache.count(q) != 0) return 0;
  return -1;
}

// After an unknown answer of the prover a "not proved" may be one, so it
// is no longer kept: asking again lets the caller see it.
bool ExprManager::Remember(const Question& q, bool res) {
  if (res) {
    reg().provenCache.insert(q);
  } else if (TheoremProver::unknownAnswers == 0) {
    reg().refutedCache.insert(q);
  }
  return res;
}

bool ExprManager::AskProver(const std::set<Expr>& ante, const std::set<Expr>& cons) {
  return TheoremProver::ProveImplies(Nodes(ante), Nodes(cons));
}

// Asks whether all of ante together imply at least one of cons. An empty cons therefore asks
// whether ante is contradictory, an empty ante whether the disjunction is valid. Stored answers
// are tried first, then the syntactic checks, and the prover last.
bool ExprManager::ProveImplies(const std::set<Expr>& ante, const std::set<Expr>& cons) {
  Question q = MakeQuestion(ante, cons);
  int known = Recall(q);
  if (known != -1) return known == 1;
  std::pair<bool, bool> s = ProveImpliesSyntactic(ante, cons);
  bool res = s.first ? s.second : AskProver(ante, cons);
  return Remember(q, res);
}

// ProveValid, ProveUnsat and the cluster checks must come through here. ProveImplies would run the
// syntactic checks, which call those same methods for an empty side, and the recursion would not
// end.
bool ExprManager::ProveImpliesNoSyntactic(const std::set<Expr>& ante, const std::set<Expr>& cons) {
  Question q = MakeQuestion(ante, cons);
  int known = Recall(q);
  if (known != -1) return known == 1;
  bool res = AskProver(ante, cons);
  return Remember(q, res);
}

// The first member says whether the question is decided, the second gives the answer and counts
// only if the first is true.
std::pair<bool, bool> ExprManager::ProveImpliesSyntactic(const std::set<Expr>& ante,
                                                         const std::set<Expr>& cons) {
  const std::pair<bool, bool> undecided(false, false);
  if (!Database::USE_SYNTACTIC_CHECKS) return undecided;
  // An empty conjunction is true and an empty disjunction false, so this implication fails.
  if (ante.empty() && cons.empty()) return {true, false};
  if (ante.empty()) return {true, ProveDisjunctionValid(cons)};
  if (cons.empty()) return {true, ProveConjunctionUnsat(ante)};
  if (ante.size() >= 2) {
    bool allMarked = true;
    // Types never change for a node, so each is looked up once.
    std::vector<int> anteTypes;
    anteTypes.reserve(ante.size());
    for (const Expr& x : ante) anteTypes.push_back(GetTypeSyntactic(x));
    for (const Expr& y : cons) {
      bool marked = false;
      // ImpliesSyntactic(x, y) for each x, with what depends on y alone
      // worked out once, where the first x needs it.
      int validY = -1;
      Expr notY;
      int typeNotY = 0;
      const int typeY = GetTypeSyntactic(y);
      size_t at = 0;
      for (const Expr& x : ante) {
        const int typeX = anteTypes[at++];
        if (x == y || InCache(reg().impliesCache, x, y) || InCache(reg().equivalentCache, x, y))
          return {true, true};
        // Worked out after the lookups above, because ProveValid may have to ask the prover.
        if (validY == -1) validY = ProveValid(y) ? 1 : 0;
        if (validY == 1) return {true, true};
        if (notY.IsNull()) {
          notY = NegateExpr(y);
          typeNotY = GetTypeSyntactic(notY);
        }
        // If x cannot hold together with the negation of y, then x alone implies y.
        if (DisjointSyntactic(x, notY, typeX, typeNotY) == 1) return {true, true};
        // Some antecedent excludes y, so y is false wherever all of ante holds.
        if (DisjointSyntactic(y, x, typeY, typeX) == 1) marked = true;
      }
      if (!marked) allMarked = false;
    }
    // Contradictory antecedents imply anything, so this must come before the negative answer
    // below. Once they are not contradictory and each consequent is excluded by some antecedent,
    // the implication fails.
    if (ProveConjunctionUnsat(ante)) return {true, true};
    if (allMarked) return {true, false};
    return undecided;
  }
  const Expr& x = *ante.begin();
  if (cons.size() >= 2) {
    size_t counted = 0;
    for (const Expr& y : cons) {
      if (ImpliesSyntactic(x, y) == 1) return {true, true};
      // Being disjoint from y refutes the implication only if x can be true at all; an
      // unsatisfiable x would imply y.
      if (Satisfiable(GetTypeSyntactic(x)) && DisjointSyntactic(x, y) == 1) ++counted;
    }
    if (counted == cons.size()) return {true, false};
    return undecided;
  }
  const Expr& y = *cons.begin();
  int i = ImpliesSyntactic(x, y);
  if (i == 1) return {true, true};
  // With x as a == 1 and y as a == 2 the two are disjoint, so the answer is no, provided x is
  // known to be satisfiable. A 0 from ImpliesSyntactic is not enough by itself: y must also imply
  // x.
  if (Satisfiable(GetTypeSyntactic(x)) &&
      (DisjointSyntactic(x, y) == 1 || (i == 0 && ImpliesSyntactic(y, x) == 1)))
    return {true, false};
  return undecided;
}

bool ExprManager::ProveDisjunctionValid(const std::set<Expr>& cons) {
  Question q = MakeQuestion(std::set<Expr>(), cons);
  int known = Recall(q);
  if (known != -1) return known == 1;
  for (const Expr& e : cons) {
    if (ProveValid(e)) return Remember(q, true);
  }
  // Clusters share no lvalue, so values that falsify each of them can be combined to falsify the
  // whole disjunction. It is enough to ask the prover about one cluster at a time, which keeps the
  // questions small.
  std::set<std::set<Expr>> clusters;
  PartitionByLvalues(cons, clusters);
  for (const std::set<Expr>& k : clusters) {
    if (ProveImpliesNoSyntactic(std::set<Expr>(), k)) return Remember(q, true);
  }
  return Remember(q, false);
}

bool ExprManager::ProveConjunctionUnsat(const std::set<Expr>& ante) {
  Question q = MakeQuestion(ante, std::set<Expr>());
  int known = Recall(q);
  if (known != -1) return known == 1;
  for (const Expr& e : ante) {
    if (ProveUnsat(e)) return Remember(q, true);
  }
  // The same split for a conjunction: if each cluster can be satisfied on its own, so can all of
  // them together.
  std::set<std::set<Expr>> clusters;
  PartitionByLvalues(ante, clusters);
  for (const std::set<Expr>& k : clusters) {
    if (ProveImpliesNoSyntactic(k, std::set<Expr>())) return Remember(q, true);
  }
  return Remember(q, false);
}

void ExprManager::PartitionByLvalues(const std::set<Expr>& s, std::set<std::set<Expr>>& out) {
  // The clusters are the connected parts of "shares an lvalue": each
  // expression joins the cluster of the first one seen with each of its
  // lvalues.
  std::vector<Expr> members(s.begin(), s.end());
  std::vector<size_t> parent(members.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Follows the parents to the representative and shortens the path on the way.
  auto root = [&parent](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<std::string, size_t> firstWith;
  for (size_t i = 0; i < members.size(); ++i) {
    for (const std::string& l : LvalueStrs(members[i])) {
      auto seen = firstWith.emplace(l, i);
      if (seen.second) continue;
      // Example: members 0, 1 and 2 have the lvalues {a, b}, {c} and {b, c}. Member 2 meets b
      // first seen at 0, then c first seen at 1, and so joins all three into one cluster. A member
      // without lvalues stays alone.
      size_t a = root(i), b = root(seen.first->second);
      if (a != b) parent[a] = b;
    }
  }
  std::map<size_t, std::set<Expr>> byRoot;
  for (size_t i = 0; i < members.size(); ++i) byRoot[root(i)].insert(members[i]);
  for (auto& c : byRoot) out.insert(std::move(c.second));
}

const std::set<std::string>& ExprManager::LvalueStrs(const Expr& e) {
  auto known = reg().lvalueStrs.find(e.GetExpr());
  if (known != reg().lvalueStrs.end()) return known->second;
  return reg().lvalueStrs.emplace(e.GetExpr(), Util::ComputeAllLvStrs(e.GetExpr())).first->second;
}

// The type settles the matter unless it is -1. As in Remember, a negative result is not stored
// once the prover has given an unknown answer.
bool ExprManager::ProveValid(const Expr& e) {
  auto known = reg().validCache.find(e.GetExpr());
  if (known != reg().validCache.end()) return known->second;
  bool res;
  switch (GetTypeSyntactic(e)) {
    case 1: res = true; break;
    case -1: res = ProveImpliesNoSyntactic(std::set<Expr>(), {e}); break;
    default: res = false; break;
  }
  if (res || TheoremProver::unknownAnswers == 0) reg().validCache.emplace(e.GetExpr(), res);
  return res;
}

bool ExprManager::ProveUnsat(const Expr& e) {
  auto known = reg().unsatCache.find(e.GetExpr());
  if (known != reg().unsatCache.end()) return known->second;
  bool res;
  switch (GetTypeSyntactic(e)) {
    case 0: res = true; break;
    case -1: res = ProveImpliesNoSyntactic({e}, std::set<Expr>()); break;
    default: res = false; break;
  }
  if (res || TheoremProver::unknownAnswers == 0) reg().unsatCache.emplace(e.GetExpr(), res);
  return res;
}

// ---- pre-checks ----

int ExprManager::EquivalentSyntactic(const Expr& a, const Expr& b) {
  if (a == b) return 1;
  if (InCache(reg().equivalentCache, a, b)) return 1;
  if (InCache(reg().negatedCache, a, b)) return 0;
  if (InCache(reg().disjointCache, a, b)) return 0;
  return -1;
}

int ExprManager::NegatedSyntactic(const Expr& a, const Expr& b) {
  if (a == b) return 0;
  if (InCache(reg().negatedCache, a, b)) return 1;
  if (InCache(reg().equivalentCache, a, b)) return 0;
  return -1;
}

int ExprManager::ImpliesSyntactic(const Expr& a, const Expr& b) {
  if (a == b) return 1;
  if (InCache(reg().impliesCache, a, b)) return 1;
  if (InCache(reg().equivalentCache, a, b)) return 1;
  // Anything implies a valid b. Despite the name of this method, this step may reach the prover.
  if (ProveValid(b)) return 1;
  return DisjointSyntactic(a, NegateExpr(b));
}

int ExprManager::DisjointSyntactic(const Expr& a, const Expr& b) {
  return DisjointSyntactic(a, b, GetTypeSyntactic(a), GetTypeSyntactic(b));
}

// Takes the types from the caller, so a loop over many pairs need not look them up again.
int ExprManager::DisjointSyntactic(const Expr& a, const Expr& b, int ta, int tb) {
  // An expression that can never be true is disjoint from every other, even from itself, so this
  // precedes the test for equal operands.
  if (ta == 0 || tb == 0) return 1;
  if (Satisfiable(ta) && a == b) return 0;
  if (InCache(reg().disjointCache, a, b)) return 1;
  if (InCache(reg().negatedCache, a, b)) return 1;
  if (InCache(reg().equivalentCache, a, b)) return 0;

  const BinaryExpr* ba = TryAs<BinaryExpr>(a.GetExpr());
  const BinaryExpr* bb = TryAs<BinaryExpr>(b.GetExpr());
  if (ba == nullptr || bb == nullptr) return -1;
  auto notConst = [](const BasicExpr* n) { return TryAs<IntConstExpr>(n) == nullptr; };
  const BasicExpr* u = nullptr;
  const BasicExpr* v = nullptr;
  // Looks for an operand common to both comparisons, on either side, and leaves the remaining ones
  // in u and v: x == 3 and 4 == x give 3 and 4. A shared constant does not count, so x == 1 and y
  // == 1 stay undecided.
  if (ba->lhs == bb->lhs && notConst(ba->lhs)) {
    u = ba->rhs;
    v = bb->rhs;
  } else if (ba->lhs == bb->rhs && notConst(ba->lhs)) {
    u = ba->rhs;
    v = bb->lhs;
  } else if (ba->rhs == bb->lhs && notConst(ba->rhs)) {
    u = ba->lhs;
    v = bb->rhs;
  } else if (ba->rhs == bb->rhs && notConst(ba->rhs)) {
    u = ba->lhs;
    v = bb->lhs;
  } else {
    return -1;
  }
  // Equal kinds are also what makes the cast of v to IdExpr below valid.
  if (u->Kind() != v->Kind()) return -1;
  const short EQ = BinaryExpr::EQ, NE = BinaryExpr::NE;
  if (ba->op == EQ && bb->op == EQ) {
    // Different nodes prove different values only for constants, and for identifiers after the
    // enumeration check below; other operands are left undecided.
    bool simple = TryAs<IdExpr>(u) != nullptr || !notConst(u);
    if (!simple) return -1;
    if (u == v) return 0;
    // Two identifiers hold distinct values only when both are enumeration
    // constants with different values; ordinary variables may be equal.
    if (const IdExpr* iu = TryAs<IdExpr>(u)) {
      const IdExpr* iv = static_cast<const IdExpr*>(v);
      auto eu = Database::enumValues.find(iu->id);
      auto ev = Database::enumValues.find(iv->id);
      if (eu == Database::enumValues.end() || ev == Database::enumValues.end()) return -1;
      if (eu->second == ev->second) return 0;
    }
    reg().disjointCache[a].insert(b);
    return 1;
  }
  // x == 3 and x != 3 exclude each other, whereas x == 3 and x != 4 can both hold.
  if ((ba->op == EQ && bb->op == NE) || (ba->op == NE && bb->op == EQ)) {
    if (u != v) return 0;
    reg().disjointCache[a].insert(b);
    return 1;
  }
  return -1;
}

// ---- pairwise relations ----

bool ExprManager::EquivalentExprs(const Expr& a, const Expr& b) {
  int p = EquivalentSyntactic(a, b);
  if (p != -1) return p == 1;
  // Equivalence takes an implication each way; the second is not asked if the first fails.
  bool res = ProveImplies({a}, {b}) && ProveImplies({b}, {a});
  if (res) {
    // Stored both ways, since InCache looks under its first argument alone.
    reg().equivalentCache[a].insert(b);
    reg().equivalentCache[b].insert(a);
  }
  return res;
}

bool ExprManager::NegatedExprs(const Expr& a, const Expr& b) {
  int p = NegatedSyntactic(a, b);
  if (p != -1) return p == 1;
  // a is the negation of b exactly when it is equivalent to !b.
  bool res = EquivalentExprs(a, NegateExpr(b));
  if (res) {
    reg().negatedCache[a].insert(b);
    reg().negatedCache[b].insert(a);
  }
  return res;
}

bool ExprManager::DisjointExprs(const Expr& a, const Expr& b) {
  int p = DisjointSyntactic(a, b);
  if (p != -1) return p == 1;
  // a and b are disjoint when a implies the negation of b.
  bool res = ProveImplies({a}, {NegateExpr(b)});
  if (res) {
    reg().disjointCache[a].insert(b);
    reg().disjointCache[b].insert(a);
  }
  return res;
}

bool ExprManager::ExprImplies(const Expr& a, const Expr& b) {
  int p = ImpliesSyntactic(a, b);
  if (p != -1) return p == 1;
  bool res = ProveImplies({a}, {b});
  // Implication has a direction, so unlike the relations above it is stored one way.
  if (res) reg().impliesCache[a].insert(b);
  return res;
}

Expr ExprManager::NegateExpr(const Expr& e) {
  auto it = reg().negatedCache.find(e);
  // This may be an expression that NegatedExprs proved to be the negation, not just one built
  // here. The first in set order is used, so the result for the same e can change to another
  // equivalent node as the set grows.
  if (it != reg().negatedCache.end() && !it->second.empty()) return *it->second.begin();
  Expr n = GetUnaryExpr(e, '!');
  reg().negatedCache[e].insert(n);
  return n;
}

void ExprManager::NegateExprSet(const std::set<Expr>& src, std::set<Expr>& dst) {
  for (const Expr& e : src) dst.insert(NegateExpr(e));
}

} // namespace zorva
