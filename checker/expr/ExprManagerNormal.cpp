// Normal forms of unary and binary expressions, syntactic classification
// and lvalue compatibility.
#include <climits>

#include "Database.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {

using ull = unsigned long long;

// Constant arithmetic wraps modulo 2^64.
long long Add(long long a, long long b) { return static_cast<long long>(ull(a) + ull(b)); }
long long Sub(long long a, long long b) { return static_cast<long long>(ull(a) - ull(b)); }
long long Mul(long long a, long long b) { return static_cast<long long>(ull(a) * ull(b)); }
long long Neg(long long a) { return static_cast<long long>(0ULL - ull(a)); }

const IntConstExpr* AsConst(const BasicExpr* e) { return TryAs<IntConstExpr>(e); }
const IntConstExpr* AsConst(const Expr& e) { return AsConst(e.GetExpr()); }
const UnaryExpr* AsUnary(const BasicExpr* e) { return TryAs<UnaryExpr>(e); }
const BinaryExpr* AsBinary(const BasicExpr* e) { return TryAs<BinaryExpr>(e); }

const short LT = '<';

// Comparisons, logical operators and negations yield 0 or 1.
bool IsTruthValued(const BasicExpr* e) {
  if (const UnaryExpr* u = AsUnary(e)) return u->op == '!';
  if (const BinaryExpr* b = AsBinary(e)) {
    switch (b->op) {
      case '<': case '>': case BinaryExpr::LE: case BinaryExpr::GE:
      case BinaryExpr::EQ: case BinaryExpr::NE: case BinaryExpr::AND: case BinaryExpr::OR:
        return true;
      default: return false;
    }
  }
  return false;
}

} // namespace

// ---- unary normal form ----

// Negation of an operand of && or ||, where only its truth value counts,
// so !(!e) may drop both negations whatever e is.
Expr ExprManager::NegateOperand(const Expr& e) {
  const UnaryExpr* u = AsUnary(e.GetExpr());
  if (u != nullptr && u->op == '!') return Canon(u->expr);
  return GetUnaryExpr(e, '!');
}

Expr ExprManager::FoldUnary(const Expr& e, char op) {
  const BasicExpr* n = e.GetExpr();
  const IntConstExpr* c = AsConst(n);
  const UnaryExpr* u = AsUnary(n);
  const BinaryExpr* b = AsBinary(n);
  switch (op) {
    case '!':
      if (c != nullptr) return GetIntConstExpr(c->val != 0 ? 0 : 1);
      // !!e is e only where e is 0 or 1; !!x keeps the number of x to 0 or 1.
      if (u != nullptr && u->op == '!' && IsTruthValued(u->expr)) return Canon(u->expr);
      if (b != nullptr) {
        Expr l = Canon(b->lhs);
        Expr r = Canon(b->rhs);
        switch (b->op) {
          case '<': return GetBinaryExpr(r, l, BinaryExpr::LE);
          case '>': return GetBinaryExpr(l, r, BinaryExpr::LE);
          case BinaryExpr::LE: return GetBinaryExpr(r, l, LT);
          case BinaryExpr::GE: return GetBinaryExpr(l, r, LT);
          case BinaryExpr::EQ: return GetBinaryExpr(l, r, BinaryExpr::NE);
          case BinaryExpr::NE: return GetBinaryExpr(l, r, BinaryExpr::EQ);
          case BinaryExpr::AND: {
            Expr nl = NegateOperand(l);
            Expr nr = NegateOperand(r);
            return GetBinaryExpr(nl, nr, BinaryExpr::OR);
          }
          case BinaryExpr::OR: {
            Expr nl = NegateOperand(l);
            Expr nr = NegateOperand(r);
            return GetBinaryExpr(nl, nr, BinaryExpr::AND);
          }
          default: break;
        }
      }
      return Expr();
    case '&':
      if (u != nullptr && u->op == '*') return Canon(u->expr);
      return Expr();
    case '*':
      if (u != nullptr && u->op == '&') return Canon(u->expr);
      return Expr();
    case '+':
      return e;
    case '-':
      if (c != nullptr) return GetIntConstExpr(Neg(c->val));
      return Expr();
    default:
      return Expr();
  }
}

int ExprManager::AnalyseExpr(const Expr& e, Analysis& res) {
  const BasicExpr* n = e.GetExpr();
  if (AsConst(n) != nullptr) {
    res.first.first = n;
    res.first.second = nullptr;
    return 0;
  }
  if (const UnaryExpr* u = AsUnary(n)) {
    res.first.first = u->expr;
    res.first.second = nullptr;
    res.second = u->op;
    return 1;
  }
  if (const BinaryExpr* b = AsBinary(n)) {
    bool lc = AsConst(b->lhs) != nullptr;
    bool rc = AsConst(b->rhs) != nullptr;
    // Two constant operands (an operator that is not folded) fall through
    // to "anything else".
    if (lc && !rc) {
      res.first.first = b->lhs;
      res.first.second = b->rhs;
      res.second = b->op;
      return 2;
    }
    if (rc && !lc) {
      res.first.first = b->lhs;
      res.first.second = b->rhs;
      res.second = b->op;
      return 3;
    }
  }
  return -1;
}

// ---- binary normal form ----

namespace {

// Shape of q for the folding rules: c2 is its constant, x its other operand
// (q itself when q has no shape).
enum Shape { CONST, PLUS_X, MINUS_X, C_PLUS_X, C_MINUS_X, C_TIMES_X, X_PLUS_C, X_MINUS_C,
             X_TIMES_C, OTHER_OP, OTHER, kShapes };

Shape ShapeOf(const Expr& q, long long& c2, Expr& x) {
  std::pair<std::pair<const BasicExpr*, const BasicExpr*>, short> a(
      std::make_pair(nullptr, nullptr), 0);
  int cls = ExprManager::AnalyseExpr(q, a);
  switch (cls) {
    case 0:
      c2 = AsConst(a.first.first)->val;
      return CONST;
    case 1:
      x = Expr(a.first.first);
      if (a.second == '+') return PLUS_X;
      if (a.second == '-') return MINUS_X;
      return OTHER_OP;
    case 2:
      c2 = AsConst(a.first.first)->val;
      x = Expr(a.first.second);
      if (a.second == '+') return C_PLUS_X;
      if (a.second == '-') return C_MINUS_X;
      if (a.second == '*') return C_TIMES_X;
      return OTHER_OP;
    case 3:
      c2 = AsConst(a.first.second)->val;
      x = Expr(a.first.first);
      if (a.second == '+') return X_PLUS_C;
      if (a.second == '-') return X_MINUS_C;
      if (a.second == '*') return X_TIMES_C;
      return OTHER_OP;
    default:
      x = q;
      return OTHER;
  }
}

// The constant of a rewritten term, from c1 (the constant operand) and c2
// (the constant inside the other operand).
enum class KOf : unsigned char { kNone, kC1, kNegC1, kSum, kDiff, kRevDiff, kProd };

// c1 op q for one shape of q becomes k out x (kFirst) or x out k, k made
// as kOf says and then moved by step.
struct Rewrite {
  KOf k;
  short out;
  signed char step;
  bool kFirst;
};

constexpr Rewrite No = {KOf::kNone, 0, 0, false};
constexpr Rewrite KX(KOf k, short out, int step = 0) {
  return {k, out, static_cast<signed char>(step), true};
}
constexpr Rewrite XK(KOf k, short out, int step = 0) {
  return {k, out, static_cast<signed char>(step), false};
}

// What c1 op q gives when c1 is 0, before the shape of q is looked at.
enum class AtZero : unsigned char { kNothing, kZero, kOther, kNegOther };

// Folding l op r as c1 op' q by the case of as (0: not folded), with the
// operands of the result swapped when swap.
struct Attempt {
  short as;
  bool swap;
};

using Eval = bool (*)(long long a, long long b, long long& v);

// How an operator folds: its value on two constants (false: none), the
// rewriting of c1 op q by the shape of q (a constant q gives the value),
// and the two attempts for l op r: c1 = l first, then c1 = r (negated
// first when negateRight) with q = l.
struct FoldCase {
  short op;
  Eval eval;
  // Rewritten constants are computed exactly, a rule whose constant does
  // not fit in 64 bits being left alone since the wrapped value would
  // change the meaning of a comparison; otherwise they wrap.
  bool exact;
  AtZero zero;
  Rewrite byShape[kShapes];
  Attempt left, right;
  bool negateRight;
};

using K = KOf;
const short SHL = BinaryExpr::SHL, SHR = BinaryExpr::SHR, LE = BinaryExpr::LE,
            GE = BinaryExpr::GE, EQ = BinaryExpr::EQ, NE = BinaryExpr::NE,
            AND = BinaryExpr::AND, OR = BinaryExpr::OR;
constexpr Attempt kNot = {0, false};

#define ZORVA_VALUE(expr) \
  [](long long a, long long b, long long& v) { (void)a; (void)b; v = (expr); return true; }
#define ZORVA_QUOTIENT(expr)                                           \
  [](long long a, long long b, long long& v) {                         \
    if (b == 0 || (a == LLONG_MIN && b == -1)) return false;           \
    v = (expr);                                                        \
    return true;                                                       \
  }
#define ZORVA_ONLY_VALUE(op, expr) \
  {op, ZORVA_VALUE(expr), false, AtZero::kNothing, {}, kNot, kNot, false}

// Shape columns: const, +x, -x, c+x, c-x, c*x, x+c, x-c, x*c, x op' y, other.
const FoldCase kFoldCases[] = {
    {'*', ZORVA_VALUE(Mul(a, b)), false, AtZero::kZero,
     {No, KX(K::kC1, '*'), KX(K::kNegC1, '*'), No, No, KX(K::kProd, '*'), No, No,
      KX(K::kProd, '*'), No, No},
     {'*', false}, {'*', false}, false},
    {'+', ZORVA_VALUE(Add(a, b)), false, AtZero::kOther,
     {No, KX(K::kC1, '+'), KX(K::kC1, '-'), KX(K::kSum, '+'), KX(K::kSum, '-'), No,
      KX(K::kSum, '+'), KX(K::kDiff, '+'), No, No, No},
     {'+', false}, {'+', false}, false},
    // l - r with a constant r is -r + l.
    {'-', ZORVA_VALUE(Sub(a, b)), false, AtZero::kNegOther,
     {No, KX(K::kC1, '-'), KX(K::kC1, '+'), KX(K::kDiff, '-'), KX(K::kDiff, '+'), No,
      KX(K::kDiff, '-'), KX(K::kSum, '-'), No, No, No},
     {'-', false}, {'+', false}, true},
    {LT, ZORVA_VALUE(a < b), true, AtZero::kNothing,
     {No, KX(K::kC1, LT), XK(K::kNegC1, LT), KX(K::kDiff, LT), XK(K::kRevDiff, LT), No,
      KX(K::kDiff, LT), KX(K::kSum, LT), No, No, No},
     {LT, false}, {LT, true}, false},
    // c1 > q is q < c1.
    {'>', ZORVA_VALUE(a > b), false, AtZero::kNothing, {}, {LT, true}, {LT, false}, false},
    // c1 <= q is c1 - 1 < q, and c1 >= q is q < c1 + 1.
    {LE, ZORVA_VALUE(a <= b), true, AtZero::kNothing,
     {No, KX(K::kC1, LT, -1), XK(K::kNegC1, LT, 1), KX(K::kDiff, LT, -1),
      XK(K::kRevDiff, LT, 1), No, KX(K::kDiff, LT, -1), KX(K::kSum, LT, -1), No, No,
      KX(K::kC1, LT, -1)},
     {LE, false}, {GE, false}, false},
    {GE, ZORVA_VALUE(a >= b), true, AtZero::kNothing,
     {No, XK(K::kC1, LT, 1), KX(K::kNegC1, LT, -1), XK(K::kDiff, LT, 1),
      KX(K::kRevDiff, LT, -1), No, XK(K::kDiff, LT, 1), XK(K::kSum, LT, 1), No, No,
      XK(K::kC1, LT, 1)},
     {GE, false}, {LE, false}, false},
    {EQ, ZORVA_VALUE(a == b), true, AtZero::kNothing,
     {No, KX(K::kC1, EQ), XK(K::kNegC1, EQ), KX(K::kDiff, EQ), XK(K::kRevDiff, EQ), No,
      KX(K::kDiff, EQ), KX(K::kSum, EQ), No, No, No},
     {EQ, false}, {EQ, false}, false},
    {NE, ZORVA_VALUE(a != b), true, AtZero::kNothing,
     {No, KX(K::kC1, NE), XK(K::kNegC1, NE), KX(K::kDiff, NE), XK(K::kRevDiff, NE), No,
      KX(K::kDiff, NE), KX(K::kSum, NE), No, No, No},
     {NE, false}, {NE, false}, false},
    // Operators that only have a value on two constants.
    {'/', ZORVA_QUOTIENT(a / b), false, AtZero::kNothing, {}, kNot, kNot, false},
    {'%', ZORVA_QUOTIENT(a % b), false, AtZero::kNothing, {}, kNot, kNot, false},
    ZORVA_ONLY_VALUE('&', a & b),
    ZORVA_ONLY_VALUE('|', a | b),
    ZORVA_ONLY_VALUE('^', a ^ b),
    ZORVA_ONLY_VALUE(',', b),
    ZORVA_ONLY_VALUE(SHL, static_cast<long long>(ull(a) << (ull(b) & 63))),
    ZORVA_ONLY_VALUE(SHR, a < 0 ? ~(~a >> (ull(b) & 63)) : a >> (ull(b) & 63)),
    ZORVA_ONLY_VALUE(AND, a != 0 && b != 0),
    ZORVA_ONLY_VALUE(OR, a != 0 || b != 0),
};

#undef ZORVA_ONLY_VALUE
#undef ZORVA_QUOTIENT
#undef ZORVA_VALUE

const FoldCase* CaseOf(short op) {
  for (const FoldCase& c : kFoldCases)
    if (c.op == op) return &c;
  return nullptr;
}

// Arithmetic on the rewritten constants: wrapping, or exact (ok turns
// false on an overflow).
struct Arith {
  bool exact;
  bool ok;
  long long Add(long long a, long long b) {
    long long r = 0;
    if (__builtin_add_overflow(a, b, &r) && exact) ok = false;
    return r;
  }
  long long Sub(long long a, long long b) {
    long long r = 0;
    if (__builtin_sub_overflow(a, b, &r) && exact) ok = false;
    return r;
  }
  long long Mul(long long a, long long b) {
    long long r = 0;
    if (__builtin_mul_overflow(a, b, &r) && exact) ok = false;
    return r;
  }
};

// c1 op q by case c, c1 being the constant p (null when p is none or no
// rule applies); the operands of the result are swapped when swap.
Expr FoldConstantSide(const FoldCase& c, const Expr& p, const Expr& q, bool swap) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  if (c1 == 0) {
    switch (c.zero) {
      case AtZero::kZero: return p;
      case AtZero::kOther: return q;
      case AtZero::kNegOther: return ExprManager::GetUnaryExpr(q, '-');
      case AtZero::kNothing: break;
    }
  }
  Expr x;
  Shape shape = ShapeOf(q, c2, x);
  if (shape == CONST) {
    long long v = 0;
    c.eval(swap ? c2 : c1, swap ? c1 : c2, v);
    return ExprManager::GetIntConstExpr(v);
  }
  const Rewrite& rw = c.byShape[shape];
  Arith n{c.exact, true};
  long long k = c1;
  switch (rw.k) {
    case KOf::kNone: return Expr();
    case KOf::kC1: break;
    case KOf::kNegC1: k = n.Sub(0, c1); break;
    case KOf::kSum: k = n.Add(c1, c2); break;
    case KOf::kDiff: k = n.Sub(c1, c2); break;
    case KOf::kRevDiff: k = n.Sub(c2, c1); break;
    case KOf::kProd: k = n.Mul(c1, c2); break;
  }
  if (rw.step != 0) k = n.Add(k, rw.step);
  if (!n.ok) return Expr();
  Expr ke = rw.k == KOf::kC1 && rw.step == 0 ? p : ExprManager::GetIntConstExpr(k);
  const Expr& a = rw.kFirst ? ke : x;
  const Expr& b = rw.kFirst ? x : ke;
  return swap ? ExprManager::GetBinaryExpr(b, a, rw.out)
              : ExprManager::GetBinaryExpr(a, b, rw.out);
}

} // namespace

Expr ExprManager::FoldBinary(const Expr& l, const Expr& r, short op) {
  const FoldCase* c = CaseOf(op);
  if (c == nullptr || c->left.as == 0) return Expr();
  Expr res = FoldConstantSide(*CaseOf(c->left.as), l, r, c->left.swap);
  if (!res.IsNull()) return res;
  Expr rc = c->negateRight ? GetUnaryExpr(r, '-') : r;
  return FoldConstantSide(*CaseOf(c->right.as), rc, l, c->right.swap);
}

bool ExprManager::EvalConstant(short op, long long a, long long b, long long& v) {
  const FoldCase* c = CaseOf(op);
  return c != nullptr && c->eval(a, b, v);
}


// ---- syntactic classification ----

namespace {

int EqType(int h, int l, int m, bool eq) {
  switch (h) {
    case 0:
      if (l == 0) return eq ? 1 : 0;
      if (l == 1) return eq ? 0 : 1;
      if (l == 2) return 2;
      return m;
    case 1:
      if (l == 0) return eq ? 0 : 1;
      return m;
    case 2:
      if (l == 0) return 2;
      return m;
    case 3:
      return l == 3 ? -1 : 2;
    default:
      return -1;
  }
}

int AndType(int a, int b) {
  int n = b == 3 ? 2 : -1;
  switch (a) {
    case -1: return b == 0 ? 0 : -1;
    case 0: return 0;
    case 1:
      if (b == 0 || b == 1 || b == 2) return b;
      return n;
    default:
      if (b == 0) return 0;
      if (b == 1 || b == 2) return 2;
      return n;
  }
}

int OrType(int a, int b) {
  int n = b == 3 ? 2 : -1;
  switch (a) {
    case -1: return b == 1 ? 1 : -1;
    case 0:
      if (b == 0 || b == 1 || b == 2) return b;
      return n;
    case 1: return 1;
    default:
      if (b == 0) return 2;
      if (b == 1) return 1;
      if (b == 2) return 2;
      return n;
  }
}

} // namespace

int ExprManager::GetTypeSyntactic(const Expr& e) {
  if (!Database::USE_SYNTACTIC_CHECKS) return -1;
  auto it = reg().typeCache.find(e.GetExpr());
  if (it != reg().typeCache.end()) return it->second;
  bool remember = true;
  int v = ComputeType(e, remember);
  ZORVA_ASSERT(v >= -1 && v <= 3);
  if (remember) reg().typeCache[e.GetExpr()] = v;
  return v;
}

int ExprManager::ComputeType(const Expr& e, bool& remember) {
  const BasicExpr* n = e.GetExpr();
  if (TryAs<IdExpr>(n) || TryAs<DotExpr>(n) ||
      TryAs<ArrowExpr>(n) || TryAs<BrackExpr>(n) ||
      TryAs<EmptyExpr>(n))
    return 3;
  if (const IntConstExpr* c = AsConst(n)) return c->val != 0 ? 1 : 0;
  if (TryAs<ConstExpr>(n)) return -1;
  if (TryAs<StrExpr>(n) || TryAs<StrStrExpr>(n)) return 1;
  if (const ParExpr* p = TryAs<ParExpr>(n)) {
    const IdExpr* callee = TryAs<IdExpr>(p->proc);
    if (Database::CHECK_INVALID_PTR_DEREF && callee != nullptr && callee->id == Database::VP_ID)
      return -1;
    return 3;
  }
  if (const UnaryExpr* u = AsUnary(n)) {
    switch (u->op) {
      case '&':
      case '*':
        return 3;
      case '+':
      case '-':
        return GetTypeSyntactic(Canon(u->expr));
      case '!': {
        int t = GetTypeSyntactic(Canon(u->expr));
        if (t == -1) return -1;
        if (t == 0) return 1;
        if (t == 1) return 0;
        return 2;
      }
      case '~': {
        int t = GetTypeSyntactic(Canon(u->expr));
        if (t == 0) return 1;
        if (t == 3) return 3;
        return -1;
      }
      default:
        ZORVA_UNREACHABLE("a unary operator outside the parser's set");
    }
  }
  if (const BinaryExpr* b = AsBinary(n)) {
    const IntConstExpr* lc = AsConst(b->lhs);
    const IntConstExpr* rc = AsConst(b->rhs);
    if (lc != nullptr && rc != nullptr) {
      long long v = 0;
      if (!EvalConstant(b->op, lc->val, rc->val, v)) return -1;
      return v != 0 ? 1 : 0;
    }
    Expr l = Canon(b->lhs);
    Expr r = Canon(b->rhs);
    if (b->op == BinaryExpr::EQ || b->op == BinaryExpr::NE) {
      bool eq = b->op == BinaryExpr::EQ;
      if (l == r) {
        remember = false;
        return eq ? 1 : 0;
      }
      int h = GetTypeSyntactic(l);
      int lt = GetTypeSyntactic(r);
      int m = lt == 3 ? 2 : -1;
      if (h == -1) {
        std::set<std::string> ids = Util::ComputeIdLvStrs(b->lhs);
        return b->rhs->ContainsAnyLvalue(ids) ? -1 : m;
      }
      return EqType(h, lt, m, eq);
    }
    if (b->op == BinaryExpr::AND || b->op == BinaryExpr::OR) {
      int ta = GetTypeSyntactic(l);
      int tb = GetTypeSyntactic(r);
      return b->op == BinaryExpr::AND ? AndType(ta, tb) : OrType(ta, tb);
    }
    return -1;
  }
  return -1;
}

// ---- lvalue compatibility ----

bool ExprManager::LvalueCompatible(const Expr& a, const Expr& b) {
  const BasicExpr* x = a.GetExpr();
  const BasicExpr* y = b.GetExpr();
  const UnaryExpr* yu = AsUnary(y);
  bool yDeref = yu != nullptr && yu->op == '*';
  if (const IdExpr* xi = TryAs<IdExpr>(x)) {
    if (const IdExpr* yi = TryAs<IdExpr>(y)) return xi->id == yi->id;
    return yDeref;
  }
  if (const BrackExpr* xb = TryAs<BrackExpr>(x)) {
    if (const BrackExpr* yb = TryAs<BrackExpr>(y))
      return LvalueCompatible(Canon(xb->array), Canon(yb->array));
    return yDeref;
  }
  if (const DotExpr* xd = TryAs<DotExpr>(x)) {
    if (const DotExpr* yd = TryAs<DotExpr>(y))
      return xd->id == yd->id && LvalueCompatible(Canon(xd->expr), Canon(yd->expr));
    if (const ArrowExpr* ya = TryAs<ArrowExpr>(y)) return xd->id == ya->id;
    return false;
  }
  if (const ArrowExpr* xa = TryAs<ArrowExpr>(x)) {
    if (const DotExpr* yd = TryAs<DotExpr>(y)) return xa->id == yd->id;
    if (const ArrowExpr* ya = TryAs<ArrowExpr>(y)) return xa->id == ya->id;
    return false;
  }
  if (const UnaryExpr* xu = AsUnary(x)) {
    if (xu->op != '*') return false;
    if (yu == nullptr) return true;
    if (yDeref) return LvalueCompatible(Canon(xu->expr), Canon(yu->expr));
    return false;
  }
  return false;
}

} // namespace zorva
