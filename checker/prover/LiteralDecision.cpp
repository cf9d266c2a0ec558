/*
 * Answers simple integer implications by arithmetic alone, so that they need no query to the
 * prover. Decide asks Read for each literal, antecedents as they stand and consequents negated,
 * and looks for a contradiction among the resulting bounds. Read runs a Reader once for a node and
 * sign and keeps the result; the Reader turns a comparison into a linear sum against 0, and Add
 * reduces that to a bound on a normalised atom. A step that meets something it cannot express
 * returns false, which ends as UNDECIDED. AddConstrained must hear of background facts first,
 * since they limit when NOT_PROVED may be said.
 */
#include "LiteralDecision.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Database.h"
#include "Expr.h"
#include "Util.h"

namespace zorva {

namespace {

using Int = long long;
// Constants and coefficients stay far from overflow; beyond, the prover.
const Int kLimit = Int(1) << 50;

// Every word the prover's name mangling inserts holds this.
const char* const kMangled = "simplify_";

// Takes 128 bits because the product of two values at the limit reaches 2^100, which a 64-bit Int
// could not hold long enough to be tested.
bool Fits(__int128 v) { return v >= -kLimit && v <= kLimit; }

// A variable: the name inside its identifier node, compared by text.
struct Var {
  // Points into the expression node and owns nothing, so the node must outlive each Lin, Bound or
  // Reading built from it.
  const std::string* name;
  bool operator<(const Var& o) const { return *name < *o.name; }
  bool operator==(const Var& o) const { return *name == *o.name; }
};
using Terms = std::vector<std::pair<Var, Int>>;

// sum of coefficient * variable, plus k; variables sorted, none with 0.
struct Lin {
  Terms terms;
  Int k = 0;
};

// On false, a may be scaled in part, so a caller must drop it. Scaling by 0 clears the terms,
// because a term with coefficient 0 would break the rule of Lin.
bool Scale(Lin& a, Int c) {
  if (c == 0) {
    a.terms.clear();
    a.k = 0;
    return true;
  }
  for (auto& t : a.terms) {
    __int128 v = static_cast<__int128>(t.second) * c;
    if (!Fits(v)) return false;
    t.second = static_cast<Int>(v);
  }
  __int128 v = static_cast<__int128>(a.k) * c;
  if (!Fits(v)) return false;
  a.k = static_cast<Int>(v);
  return true;
}

// a += sign * b.
bool AddInto(Lin& a, const Lin& b, Int sign) {
  // Merges two sorted term lists in one pass, so the result is sorted too. With a = x + 2y, b = x
  // + y and sign -1, x cancels and y stays with 1.
  Terms r;
  r.reserve(a.terms.size() + b.terms.size());
  size_t i = 0, j = 0;
  while (i < a.terms.size() || j < b.terms.size()) {
    if (j == b.terms.size() || (i < a.terms.size() && a.terms[i].first < b.terms[j].first)) {
      r.push_back(std::move(a.terms[i++]));
      continue;
    }
    __int128 c = static_cast<__int128>(b.terms[j].second) * sign;
    if (i < a.terms.size() && a.terms[i].first == b.terms[j].first) {
      c += a.terms[i].second;
      ++i;
    }
    if (!Fits(c)) return false;
    // A cancelled variable is left out, so that x - x counts as a constant and equal atoms compare
    // equal term by term.
    if (c != 0) r.emplace_back(b.terms[j].first, static_cast<Int>(c));
    ++j;
  }
  __int128 k = static_cast<__int128>(a.k) + static_cast<__int128>(b.k) * sign;
  if (!Fits(k)) return false;
  a.terms = std::move(r);
  a.k = static_cast<Int>(k);
  return true;
}

// Gcd(0, n) is n, which lets Add start its running divisor at 0.
Int Gcd(Int a, Int b) {
  while (b != 0) {
    Int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Division in C++ rounds towards zero, so a negative inexact quotient is one too high: -7 / 2
// gives -3, the floor is -4.
Int FloorDiv(Int a, Int b) {  // b > 0
  Int q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Here the positive inexact quotient needs the correction: 7 / 2 gives 3, the ceiling is 4, while
// -7 / 2 is already right with -3.
Int CeilDiv(Int a, Int b) {  // b > 0
  Int q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

enum Op { LT, LE, GT, GE, EQ, NE };

Op Negated(Op o) {
  switch (o) {
    case LT: return GE;
    case LE: return GT;
    case GT: return LE;
    case GE: return LT;
    case EQ: return NE;
    default: return EQ;
  }
}

// One normalised literal: atom op k with op one of LE, GE, EQ, NE.
struct Bound {
  Terms atom;
  Op op;
  Int k;
};

// Collects the bounds of one literal. The three public results accumulate across the recursion and
// count only if Literal returned true.
class Reader {
 public:
  explicit Reader(const std::set<std::string>& c) : constrained(c) {}

  std::vector<Bound> bounds;
  bool contradiction = false;
  bool touchesConstrained = false;

  // Adds e (negated unless positive) as a conjunction of bounds; false
  // when e is no such conjunction.
  bool Literal(const BasicExpr* e, bool positive) {
    if (const auto* u = TryAs<UnaryExpr>(e)) {
      if (u->op == '!') return Literal(u->expr, !positive);
    } else if (const auto* b = TryAs<BinaryExpr>(e)) {
      switch (b->op) {
        case BinaryExpr::AND:
          // A negated AND is a choice between two cases, and the list of bounds can only mean that
          // all hold. OR is the mirror case: only its negation is a conjunction.
          if (!positive) return false;
          return Literal(b->lhs, true) && Literal(b->rhs, true);
        case BinaryExpr::OR:
          if (positive) return false;
          return Literal(b->lhs, false) && Literal(b->rhs, false);
        case '<': return Compare(b, LT, positive);
        case '>': return Compare(b, GT, positive);
        case BinaryExpr::LE: return Compare(b, LE, positive);
        case BinaryExpr::GE: return Compare(b, GE, positive);
        case BinaryExpr::EQ: return Compare(b, EQ, positive);
        case BinaryExpr::NE: return Compare(b, NE, positive);
        default: break;
      }
    }
    // A number as a truth value: not 0.
    Lin t;
    if (!Linear(e, t)) return false;
    Add(std::move(t), positive ? NE : EQ);
    return true;
  }

 private:
  const std::set<std::string>& constrained;

  bool Compare(const BinaryExpr* b, Op op, bool positive) {
    Lin l, r;
    // Brings both sides to the left, so x < y + 3 is passed on as x - y - 3 < 0.
    if (!Linear(b->lhs, l) || !Linear(b->rhs, r) || !AddInto(l, r, -1)) return false;
    Add(std::move(l), positive ? op : Negated(op));
    return true;
  }

  bool Linear(const BasicExpr* e, Lin& out) {
    if (const auto* id = TryAs<IdExpr>(e)) {
      // The prover's names differ exactly when these do, except for names
      // that hold the words the mangling inserts.
      const std::string& n = id->id;
      // These names are left to the prover: enum constants have values defined elsewhere, and a
      // name holding the mangling words could coincide with another one after mangling.
      if (n.empty() || n.find(' ') != std::string::npos || Util::IsVpId(n) ||
          n.find(kMangled) != std::string::npos || Database::enumValues.count(n) != 0)
        return false;
      if (!constrained.empty() && constrained.count(n) != 0) touchesConstrained = true;
      out.terms.clear();
      out.terms.emplace_back(Var{&n}, 1);
      out.k = 0;
      return true;
    }
    if (const auto* c = TryAs<IntConstExpr>(e)) {
      if (c->val < 0 || c->val > kLimit) return false;
      out.terms.clear();
      out.k = c->val;
      return true;
    }
    if (const auto* u = TryAs<UnaryExpr>(e)) {
      if (u->op == '+') return Linear(u->expr, out);
      if (u->op == '-') return Linear(u->expr, out) && Scale(out, -1);
      return false;
    }
    const auto* b = TryAs<BinaryExpr>(e);
    if (b == nullptr) return false;
    if (b->op != '+' && b->op != '-' && b->op != '*') return false;
    Lin r;
    if (!Linear(b->lhs, out) || !Linear(b->rhs, r)) return false;
    if (b->op == '+') return AddInto(out, r, 1);
    if (b->op == '-') return AddInto(out, r, -1);
    // A product stays linear only if one side is a constant; both orders are tried, so 3 * x and x
    // * 3 give the same term.
    if (r.terms.empty()) return Scale(out, r.k);
    if (out.terms.empty()) {
      Int c = out.k;
      out = std::move(r);
      return Scale(out, c);
    }
    return false;  // a product of variables
  }

  // t op 0.
  void Add(Lin t, Op op) {
    // Moves the constant to the right and makes strict bounds inclusive, which integers allow: x -
    // 3 < 0 has m = 3 and becomes x <= 2.
    Int m = -t.k;
    if (op == LT) op = LE, m -= 1;
    if (op == GT) op = GE, m += 1;
    // Without variables the literal is simply true or false. A true one adds nothing; a false one
    // makes the whole conjunction impossible.
    if (t.terms.empty()) {
      bool holds = op == LE ? 0 <= m : op == GE ? 0 >= m : op == EQ ? m == 0 : m != 0;
      if (!holds) contradiction = true;
      return;
    }
    // Divides by the common divisor, signed so that the first coefficient becomes positive. For
    // -2x + 5 <= 0, m is -5 and g becomes -2; the bound turns to GE, mm is 5, and CeilDiv(5, 2)
    // gives x >= 3.
    Int g = 0;
    for (const auto& v : t.terms) g = Gcd(g, v.second < 0 ? -v.second : v.second);
    if (t.terms.front().second < 0) {
      g = -g;  // dividing by a negative number turns the bound around
      if (op == LE) op = GE;
      else if (op == GE) op = LE;
    }
    for (auto& v : t.terms) v.second /= g;
    Int a = g < 0 ? -g : g;
    Int mm = g < 0 ? -m : m;
    switch (op) {
      case LE: mm = FloorDiv(mm, a); break;
      case GE: mm = CeilDiv(mm, a); break;
      case EQ:
        // An integer multiple of a cannot equal a value that a does not divide: 2x == 5 has no
        // solution.
        if (mm % a != 0) {
          contradiction = true;
          return;
        }
        mm /= a;
        break;
      default:
        if (mm % a != 0) return;  // never equal: holds
        mm /= a;
        break;
    }
    bounds.push_back({std::move(t.terms), op, mm});
  }
};

// The values one atom may take.
struct Range {
  bool hasLo = false, hasHi = false;
  Int lo = 0, hi = 0;
  std::set<Int> out;

  void Take(Op op, Int k) {
    if (op == LE || op == EQ) {
      if (!hasHi || k < hi) hi = k;
      hasHi = true;
    }
    if (op == GE || op == EQ) {
      if (!hasLo || k > lo) lo = k;
      hasLo = true;
    }
    if (op == NE) out.insert(k);
  }
  // Bounds with values between them can still be used up by exclusions: 1 <= x <= 2 with x != 1
  // and x != 2 has width 2 and two excluded values inside. A range open on one side is never
  // empty, as the exclusions are finite.
  bool Empty() const {
    if (!hasLo || !hasHi) return false;
    if (lo > hi) return true;
    __int128 width = static_cast<__int128>(hi) - lo + 1;
    if (width > static_cast<__int128>(out.size())) return false;
    size_t inside = 0;
    for (Int v : out) inside += v >= lo && v <= hi;
    return static_cast<__int128>(inside) >= width;
  }
};

}  // namespace

// What reading one literal alone gives: the reading of a conjunction is
// the readings of its literals one after another.
struct LiteralDecision::Reading {
  bool read = false;
  bool contradiction = false;
  bool touchesConstrained = false;
  std::vector<Bound> bounds;
};

// Defined here, where Reading is complete, because destroying the unique_ptr entries needs the
// full type.
LiteralDecision::LiteralDecision() = default;
LiteralDecision::~LiteralDecision() = default;

// The readings are not copied; the new object fills its own on demand.
LiteralDecision::LiteralDecision(const LiteralDecision& o)
    : constrained(o.constrained), allConstrained(o.allConstrained) {}

LiteralDecision& LiteralDecision::operator=(const LiteralDecision& o) {
  constrained = o.constrained;
  allConstrained = o.allConstrained;
  for (auto& r : readings) r.clear();
  return *this;
}

void LiteralDecision::AddConstrained(const BasicExpr* axiom) {
  for (const std::string& n : Util::ComputeIdLvStrs(axiom)) {
    constrained.insert(n);
    // Might be another name's mangled form: then every name is suspect.
    if (n.find(kMangled) != std::string::npos) allConstrained = true;
  }
  // Kept readings hold a touchesConstrained computed from the old names, so they must be read
  // again.
  for (auto& r : readings) r.clear();
}

const LiteralDecision::Reading& LiteralDecision::Read(const BasicExpr* e, bool positive) const {
  // The key is the node's address, so a node must stay alive and unchanged while its entry is
  // kept. A literal that could not be read is kept as well, with read false.
  std::unique_ptr<Reading>& slot = readings[positive ? 1 : 0][e];
  if (slot != nullptr) return *slot;
  Reader r(constrained);
  slot.reset(new Reading);
  slot->read = r.Literal(e, positive);
  slot->contradiction = r.contradiction;
  slot->touchesConstrained = r.touchesConstrained;
  slot->bounds = std::move(r.bounds);
  return *slot;
}

// The implication holds exactly when the antecedents and the negated consequents cannot all be
// true. For x > 0 implies x >= 1, the bounds are x >= 1 and x <= 0, the range is empty and the
// answer is PROVED. With both lists empty the answer is NOT_PROVED.
LiteralDecision::Answer LiteralDecision::Decide(const std::list<const BasicExpr*>& antecedents,
                                                const std::list<const BasicExpr*>& consequents) const {
  bool contradiction = false, touchesConstrained = false;
  std::vector<const Bound*> b;
  for (const auto* side : {&antecedents, &consequents}) {
    for (const BasicExpr* e : *side) {
      const Reading& one = Read(e, side == &antecedents);
      if (!one.read) return UNDECIDED;
      contradiction = contradiction || one.contradiction;
      touchesConstrained = touchesConstrained || one.touchesConstrained;
      for (const Bound& x : one.bounds) b.push_back(&x);
    }
  }
  // Comes before the test for constrained names, since further background facts cannot undo a
  // contradiction.
  if (contradiction) return PROVED;
  // Bounds on one atom next to each other.
  std::sort(b.begin(), b.end(), [](const Bound* x, const Bound* y) { return x->atom < y->atom; });
  std::vector<std::pair<Var, size_t>> owner;  // variable, first bound of its atom
  for (size_t i = 0; i < b.size();) {
    Range range;
    size_t j = i;
    for (; j < b.size() && b[j]->atom == b[i]->atom; ++j) range.Take(b[j]->op, b[j]->k);
    if (range.Empty()) return PROVED;
    for (const auto& v : b[i]->atom) owner.emplace_back(v.first, i);
    i = j;
  }
  // From here on the literals look satisfiable, but a background fact on one of the variables
  // might still exclude that, so the prover has to judge.
  if (touchesConstrained || (allConstrained && !owner.empty())) return UNDECIDED;
  // Independent when no variable belongs to two atoms.
  std::sort(owner.begin(), owner.end(), [](const std::pair<Var, size_t>& x,
                                           const std::pair<Var, size_t>& y) {
    return x.first < y.first;
  });
  // Sorting put equal variables side by side, so comparing neighbours is enough. Bounds on x and
  // on x + y share x; each may hold alone and yet both may fail together.
  for (size_t i = 1; i < owner.size(); ++i)
    if (owner[i].first == owner[i - 1].first && owner[i].second != owner[i - 1].second)
      return UNDECIDED;
  return NOT_PROVED;
}

}  // namespace zorva
