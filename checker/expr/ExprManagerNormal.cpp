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

// ---- binary normal form ----

Expr ExprManager::FoldBinary(const Expr& l, const Expr& r, short op) {
  Expr res;
  switch (op) {
    case '*':
      res = FoldMul(l, r);
      if (res.IsNull()) res = FoldMul(r, l);
      break;
    case '+':
      res = FoldAdd(l, r);
      if (res.IsNull()) res = FoldAdd(r, l);
      break;
    case '-':
      res = FoldSub(l, r);
      if (res.IsNull()) res = FoldAdd(GetUnaryExpr(r, '-'), l);
      break;
    case '<':
      res = FoldCompare(l, r, LT, false);
      if (res.IsNull()) res = FoldCompare(r, l, LT, true);
      break;
    case '>':
      res = FoldCompare(l, r, LT, true);
      if (res.IsNull()) res = FoldCompare(r, l, LT, false);
      break;
    case BinaryExpr::LE:
      res = FoldLessEq(l, r);
      if (res.IsNull()) res = FoldGreaterEq(r, l);
      break;
    case BinaryExpr::GE:
      res = FoldGreaterEq(l, r);
      if (res.IsNull()) res = FoldLessEq(r, l);
      break;
    case BinaryExpr::EQ:
    case BinaryExpr::NE:
      res = FoldCompare(l, r, op, false);
      if (res.IsNull()) res = FoldCompare(r, l, op, false);
      break;
    default:
      break;
  }
  return res;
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

namespace {

// Shape of q for the folding rules: c2 is its constant, x its other operand.
enum Shape { CONST, PLUS_X, MINUS_X, C_PLUS_X, C_MINUS_X, C_TIMES_X, X_PLUS_C, X_MINUS_C,
             X_TIMES_C, OTHER_OP, OTHER };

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
      return OTHER;
  }
}

} // namespace

Expr ExprManager::FoldMul(const Expr& p, const Expr& q) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  if (c1 == 0) return p;
  Expr x;
  switch (ShapeOf(q, c2, x)) {
    case CONST: return GetIntConstExpr(Mul(c1, c2));
    case PLUS_X: return GetBinaryExpr(p, x, '*');
    case MINUS_X: return GetBinaryExpr(GetIntConstExpr(Neg(c1)), x, '*');
    case C_TIMES_X:
    case X_TIMES_C: return GetBinaryExpr(GetIntConstExpr(Mul(c1, c2)), x, '*');
    default: return Expr();
  }
}

Expr ExprManager::FoldAdd(const Expr& p, const Expr& q) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  if (c1 == 0) return q;
  Expr x;
  switch (ShapeOf(q, c2, x)) {
    case CONST: return GetIntConstExpr(Add(c1, c2));
    case PLUS_X: return GetBinaryExpr(p, x, '+');
    case MINUS_X: return GetBinaryExpr(p, x, '-');
    case C_PLUS_X:
    case X_PLUS_C: return GetBinaryExpr(GetIntConstExpr(Add(c1, c2)), x, '+');
    case C_MINUS_X: return GetBinaryExpr(GetIntConstExpr(Add(c1, c2)), x, '-');
    case X_MINUS_C: return GetBinaryExpr(GetIntConstExpr(Sub(c1, c2)), x, '+');
    default: return Expr();
  }
}

Expr ExprManager::FoldSub(const Expr& p, const Expr& q) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  if (c1 == 0) return GetUnaryExpr(q, '-');
  Expr x;
  switch (ShapeOf(q, c2, x)) {
    case CONST: return GetIntConstExpr(Sub(c1, c2));
    case PLUS_X: return GetBinaryExpr(p, x, '-');
    case MINUS_X: return GetBinaryExpr(p, x, '+');
    case C_PLUS_X:
    case X_PLUS_C: return GetBinaryExpr(GetIntConstExpr(Sub(c1, c2)), x, '-');
    case C_MINUS_X: return GetBinaryExpr(GetIntConstExpr(Sub(c1, c2)), x, '+');
    case X_MINUS_C: return GetBinaryExpr(GetIntConstExpr(Add(c1, c2)), x, '-');
    default: return Expr();
  }
}

// The comparison rules. Their constants are computed exactly: a rule
// whose constant does not fit in 64 bits is not applied, since the wrapped
// value would change the meaning of the comparison.
namespace {

struct Exact {
  bool ok = true;
  long long Add(long long a, long long b) {
    long long r = 0;
    if (__builtin_add_overflow(a, b, &r)) ok = false;
    return r;
  }
  long long Sub(long long a, long long b) {
    long long r = 0;
    if (__builtin_sub_overflow(a, b, &r)) ok = false;
    return r;
  }
  long long Neg(long long a) { return Sub(0, a); }
};

} // namespace

// Builds k op x (or x op k) when the constant k was computed exactly.
#define CMP(lhs, rhs, op) (n.ok ? GetBinaryExpr(lhs, rhs, op) : Expr())
#define K(v) GetIntConstExpr(v)

// c1 op q (q op c1 when swap) for op '<', == or !=, with the constant of q
// moved over to c1.
Expr ExprManager::FoldCompare(const Expr& p, const Expr& q, short op, bool swap) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  Expr x;
  Exact n;
  long long k = 0;
  // Operands as for swap == false.
  auto cmp = [&](const Expr& a, const Expr& b) {
    return swap ? GetBinaryExpr(b, a, op) : GetBinaryExpr(a, b, op);
  };
  auto kx = [&](long long v) { return n.ok ? cmp(K(v), x) : Expr(); };
  auto xk = [&](long long v) { return n.ok ? cmp(x, K(v)) : Expr(); };
  switch (ShapeOf(q, c2, x)) {
    case CONST:
      if (op == BinaryExpr::EQ) return K(c1 == c2 ? 1 : 0);
      if (op == BinaryExpr::NE) return K(c1 == c2 ? 0 : 1);
      return K((swap ? c2 < c1 : c1 < c2) ? 1 : 0);
    case PLUS_X: return cmp(p, x);
    case MINUS_X: k = n.Neg(c1); return xk(k);
    case C_PLUS_X:
    case X_PLUS_C: k = n.Sub(c1, c2); return kx(k);
    case C_MINUS_X: k = n.Sub(c2, c1); return xk(k);
    case X_MINUS_C: k = n.Add(c1, c2); return kx(k);
    default: return Expr();
  }
}

Expr ExprManager::FoldLessEq(const Expr& p, const Expr& q) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  Expr x;
  Exact n;
  long long k = 0;
  switch (ShapeOf(q, c2, x)) {
    case CONST: return K(c1 <= c2 ? 1 : 0);
    case PLUS_X: k = n.Sub(c1, 1); return CMP(K(k), x, LT);
    case MINUS_X: k = n.Sub(1, c1); return CMP(x, K(k), LT);
    case C_PLUS_X:
    case X_PLUS_C: k = n.Sub(n.Sub(c1, c2), 1); return CMP(K(k), x, LT);
    case C_MINUS_X: k = n.Add(n.Sub(c2, c1), 1); return CMP(x, K(k), LT);
    case X_MINUS_C: k = n.Sub(n.Add(c1, c2), 1); return CMP(K(k), x, LT);
    case OTHER: k = n.Sub(c1, 1); return CMP(K(k), q, LT);
    default: return Expr();
  }
}

Expr ExprManager::FoldGreaterEq(const Expr& p, const Expr& q) {
  const IntConstExpr* pc = AsConst(p);
  if (pc == nullptr) return Expr();
  long long c1 = pc->val, c2 = 0;
  Expr x;
  Exact n;
  long long k = 0;
  switch (ShapeOf(q, c2, x)) {
    case CONST: return K(c1 >= c2 ? 1 : 0);
    case PLUS_X: k = n.Add(c1, 1); return CMP(x, K(k), LT);
    case MINUS_X: k = n.Sub(n.Neg(c1), 1); return CMP(K(k), x, LT);
    case C_PLUS_X:
    case X_PLUS_C: k = n.Add(n.Sub(c1, c2), 1); return CMP(x, K(k), LT);
    case C_MINUS_X: k = n.Sub(n.Sub(c2, c1), 1); return CMP(K(k), x, LT);
    case X_MINUS_C: k = n.Add(n.Add(c1, c2), 1); return CMP(x, K(k), LT);
    case OTHER: k = n.Add(c1, 1); return CMP(q, K(k), LT);
    default: return Expr();
  }
}

#undef K
#undef CMP

// ---- syntactic classification ----

namespace {

// Value of a binary expression on two constants; false when it has none
// (division or remainder by zero, or the smallest value by -1).
bool EvalConst(short op, long long a, long long b, long long& v) {
  switch (op) {
    case '/':
    case '%':
      if (b == 0 || (a == LLONG_MIN && b == -1)) return false;
      v = op == '/' ? a / b : a % b;
      return true;
    case '&': v = a & b; return true;
    case '|': v = a | b; return true;
    case '*': v = Mul(a, b); return true;
    case '+': v = Add(a, b); return true;
    case ',': v = b; return true;
    case '-':
    case '^': v = a != b ? 1 : 0; return true;
    case BinaryExpr::SHL:
      v = static_cast<long long>(ull(a) << (ull(b) & 63));
      return true;
    case BinaryExpr::SHR: {
      unsigned s = static_cast<unsigned>(ull(b) & 63);
      v = a < 0 ? ~(~a >> s) : a >> s;
      return true;
    }
    case '<': v = a < b; return true;
    case '>': v = a > b; return true;
    case BinaryExpr::LE: v = a <= b; return true;
    case BinaryExpr::GE: v = a >= b; return true;
    case BinaryExpr::EQ: v = a == b; return true;
    case BinaryExpr::NE: v = a != b; return true;
    case BinaryExpr::AND: v = a != 0 && b != 0; return true;
    case BinaryExpr::OR: v = a != 0 || b != 0; return true;
    default: return false;
  }
}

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
      if (!EvalConst(b->op, lc->val, rc->val, v)) return -1;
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
