// Implications between two atoms on one attribute. An answer claims
// something for every value of the attribute, the empty string included,
// so a rule that only holds for non-empty values or constants answers
// NO_IMPLICATION there.
#include <cstdint>

#include "PelkoAtomicQuery.h"
#include "PelkoAssert.h"

namespace pelko {

namespace {

int IfElse(bool c, int yes, int no) { return c ? yes : no; }

// Integer and double rules; for integers bp1 and bm1 are b + 1 and b - 1
// (computed wider, so they cannot overflow), for doubles both are b.
template <typename T>
int NumberImplication(int thisOp, int rhsOp, T a, T b, T bp1, T bm1) {
  const int I = IMPLIES, N = IMPLIES_NOT, X = NO_IMPLICATION;
  switch (thisOp) {
    case EQ:
      switch (rhsOp) {
        case EQ: return IfElse(a == b, I, N);
        case NEQ: return IfElse(a == b, N, I);
        case LTH: return IfElse(a < b, I, N);
        case LEQ: return IfElse(a <= b, I, N);
        case GTH: return IfElse(a > b, I, N);
        case GEQ: return IfElse(a >= b, I, N);
      }
      return X;
    case NEQ:
      switch (rhsOp) {
        case EQ: return IfElse(a == b, N, X);
        case NEQ: return IfElse(a == b, I, X);
      }
      return X;
    case LTH:
      switch (rhsOp) {
        case EQ: return IfElse(a <= b, N, X);
        case NEQ: return IfElse(a <= b, I, X);
        case LTH: return IfElse(a <= b, I, X);
        case LEQ: return IfElse(a <= bp1, I, X);
        case GTH: return IfElse(a <= bp1, N, X);
        case GEQ: return IfElse(a <= b, N, X);
      }
      return X;
    case LEQ:
      switch (rhsOp) {
        case EQ: return IfElse(a < b, N, X);
        case NEQ: return IfElse(a < b, I, X);
        case LTH: return IfElse(a < b, I, X);
        case LEQ: return IfElse(a <= b, I, X);
        case GTH: return IfElse(a <= b, N, X);
        case GEQ: return IfElse(a < b, N, X);
      }
      return X;
    case GTH:
      switch (rhsOp) {
        case EQ: return IfElse(a >= b, N, X);
        case NEQ: return IfElse(a >= b, I, X);
        case LTH: return IfElse(a >= bm1, N, X);
        case LEQ: return IfElse(a >= b, N, X);
        case GTH: return IfElse(a >= b, I, X);
        case GEQ: return IfElse(a >= bm1, I, X);
      }
      return X;
    case GEQ:
      switch (rhsOp) {
        case EQ: return IfElse(a > b, N, X);
        case NEQ: return IfElse(a > b, I, X);
        case LTH: return IfElse(a >= b, N, X);
        case LEQ: return IfElse(a > b, N, X);
        case GTH: return IfElse(a > b, I, X);
        case GEQ: return IfElse(a >= b, I, X);
      }
      return X;
  }
  return X;
}

std::string First(const std::string& s) { return s.substr(0, 1); }
std::string Last(const std::string& s) { return s.empty() ? s : s.substr(s.size() - 1); }

}  // namespace

bool PelkoAtomicQuery::Comparable(const PelkoAtomicQuery& rhs) const {
  return var == rhs.var && type == rhs.type;
}

int PelkoAtomicQuery::GetImplication(const PelkoAtomicQuery& rhs) const {
  if (!Comparable(rhs)) return NO_IMPLICATION;
  switch (type) {
    case ATTR_TYPE_INT: return GetIntImplication(rhs);
    case ATTR_TYPE_DBL: return GetDblImplication(rhs);
    case ATTR_TYPE_STR: return GetStrImplication(rhs);
    default: return NO_IMPLICATION;
  }
}

int PelkoAtomicQuery::GetIntImplication(const PelkoAtomicQuery& rhs) const {
  if (val == nullptr || rhs.val == nullptr) return NO_IMPLICATION;
  int64_t a = *static_cast<const int*>(val);
  int64_t b = *static_cast<const int*>(rhs.val);
  return NumberImplication<int64_t>(op, rhs.op, a, b, b + 1, b - 1);
}

int PelkoAtomicQuery::GetDblImplication(const PelkoAtomicQuery& rhs) const {
  if (val == nullptr || rhs.val == nullptr) return NO_IMPLICATION;
  double a = *static_cast<const double*>(val);
  double b = *static_cast<const double*>(rhs.val);
  return NumberImplication<double>(op, rhs.op, a, b, b, b);
}

int PelkoAtomicQuery::GetStrImplication(const PelkoAtomicQuery& rhs) const {
  if (val == nullptr || rhs.val == nullptr) return NO_IMPLICATION;
  const std::string& a = *static_cast<const std::string*>(val);
  const std::string& b = *static_cast<const std::string*>(rhs.val);
  const int I = IMPLIES, N = IMPLIES_NOT, X = NO_IMPLICATION;
  // "– if c, else N" and "– if c, else I".
  auto xn = [&](bool c) { return IfElse(c, X, N); };
  auto xi = [&](bool c) { return IfElse(c, X, I); };
  // SUBSTR, PREFIX and SUFFIX hold for the empty value whatever their
  // constant, so no exclusion between two of them holds.
  switch (op) {
    case EQ:
      switch (rhs.op) {
        case EQ: return IfElse(a == b, I, N);
        case NEQ: return IfElse(a == b, N, I);
        case SUBSTR: return IfElse(StringSub(a, b), I, N);
        case SUPSTR: return IfElse(StringSub(b, a), I, N);
        case PREFIX: return IfElse(StringPrefix(a, b), I, N);
        case STARTS: return IfElse(StringPrefix(b, a), I, N);
        case SUFFIX: return IfElse(StringSuffix(a, b), I, N);
        case ENDS: return IfElse(StringSuffix(b, a), I, N);
      }
      return X;
    case NEQ:
      switch (rhs.op) {
        case EQ: return IfElse(a == b, N, X);
        case NEQ: return IfElse(a == b, I, X);
      }
      return X;
    case SUBSTR:
      switch (rhs.op) {
        case EQ: return xn(StringSub(b, a));
        case NEQ: return xi(StringSub(b, a));
        case SUBSTR: return IfElse(StringSub(a, b), I, X);
        case SUPSTR: return xn(StringSub(b, a));
        case STARTS: return xn(StringSub(b, a));
        case ENDS: return xn(StringSub(b, a));
      }
      return X;
    case SUPSTR:
      switch (rhs.op) {
        case EQ: return xn(StringSub(a, b));
        case NEQ: return xi(StringSub(a, b));
        case SUBSTR: return xn(StringSub(a, b));
        case SUPSTR: return IfElse(StringSub(b, a), I, X);
        case PREFIX: return xn(StringSub(a, b));
        case SUFFIX: return xn(StringSub(a, b));
      }
      return X;
    case PREFIX:
      switch (rhs.op) {
        case EQ: return xn(StringPrefix(b, a));
        case NEQ: return xi(StringPrefix(b, a));
        case SUPSTR: return xn(StringSub(b, a));
        case STARTS: return xn(StringPrefix(b, a));
        // "x ends with ''" holds for the empty prefix too.
        case ENDS: return b.empty() ? X : xn(StringSub(Last(b), a));
      }
      return X;
    case STARTS:
      switch (rhs.op) {
        case EQ: return xn(StringPrefix(a, b));
        case NEQ: return xi(StringPrefix(a, b));
        case SUBSTR: return xn(StringSub(a, b));
        case SUPSTR: return IfElse(StringSub(b, a), I, X);
        case PREFIX: return xn(StringPrefix(a, b));
        case STARTS:
          return a.empty() || b.empty() ? X : xn(StringPrefix(First(a), b));
        case SUFFIX: return xn(StringSub(a, b));
      }
      return X;
    case SUFFIX:
      switch (rhs.op) {
        case EQ: return xn(StringSuffix(b, a));
        case NEQ: return xi(StringSuffix(b, a));
        case SUPSTR: return xn(StringSub(b, a));
        case STARTS: return b.empty() ? X : xn(StringSub(First(b), a));
        case ENDS: return xn(StringSuffix(b, a));
      }
      return X;
    case ENDS:
      switch (rhs.op) {
        case EQ: return xn(StringSuffix(a, b));
        case NEQ: return xi(StringSuffix(a, b));
        case SUBSTR: return xn(StringSub(a, b));
        case SUPSTR: return IfElse(StringSub(b, a), I, X);
        case PREFIX: return xn(StringSub(a, b));
        case SUFFIX: return xn(StringSuffix(a, b));
        case ENDS:
          return a.empty() || b.empty() ? X : xn(StringSuffix(Last(a), b));
      }
      return X;
  }
  return X;
}

bool PelkoAtomicQuery::StringSubPrefix(const std::string& str1, const std::string& str2) const {
  return StringSub(First(str2), str1);
}

bool PelkoAtomicQuery::StringSubSuffix(const std::string& str1, const std::string& str2) const {
  return StringSub(Last(str2), str1);
}

void PelkoAtomicQuery::AddImplication(int atomicId, int implicationType) {
  if (implicationType == IMPLIES) {
    if (implies == nullptr) implies = new std::set<int>;
    implies->insert(atomicId);
  } else if (implicationType == IMPLIES_NOT) {
    if (impliesNot == nullptr) impliesNot = new std::set<int>;
    impliesNot->insert(atomicId);
  } else {
    PELKO_ASSERT(implicationType == NO_IMPLICATION);
  }
}

void PelkoAtomicQuery::FreeImplications() {
  delete implies;
  implies = nullptr;
  delete impliesNot;
  impliesNot = nullptr;
}

void PelkoAtomicQuery::SetImplies(const std::set<int>* s) { CopySet(implies, s); }

void PelkoAtomicQuery::SetImpliesNot(const std::set<int>* s) { CopySet(impliesNot, s); }

}  // namespace pelko
