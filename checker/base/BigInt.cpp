/*
 * Does integer arithmetic on plain longs and moves to GMP only when an operand or a result does
 * not fit. Results from GMP pass through Set, which returns to the long form whenever possible, so
 * each value has exactly one form. Equality, the zero tests and FitsSL rely on this.
 */
#include "BigInt.h"

#include <climits>

#include "Util.h"

namespace zorva {

BigInt::BigInt() {}
BigInt::BigInt(long v) : small(v) {}
// Parses through GMP whatever the length; Set then stores a short number such as 255 as a long.
BigInt::BigInt(const std::string& text, int base) {
  mpz_t v;
  mpz_init(v);
  mpz_set_str(v, text.c_str(), base);
  Set(v);
  mpz_clear(v);
}
BigInt::BigInt(const BigInt& other) : small(other.small), big(other.big) {
  // The new object's value is still uninitialised, so it needs mpz_init_set, not mpz_set.
  if (big) mpz_init_set(value, other.value);
}
BigInt::~BigInt() {
  if (big) mpz_clear(value);
}

BigInt& BigInt::operator=(const BigInt& other) {
  if (this == &other) return *this;
  if (other.big) {
    // value may be assigned only when already initialised, which big records.
    if (big) {
      mpz_set(value, other.value);
    } else {
      mpz_init_set(value, other.value);
      big = true;
    }
    return *this;
  }
  if (big) mpz_clear(value);
  big = false;
  small = other.small;
  return *this;
}

// v must not be this object's own value, which may be cleared before v is read. Callers pass
// temporaries.
void BigInt::Set(const mpz_t v) {
  if (mpz_fits_slong_p(v)) {
    if (big) mpz_clear(value);
    big = false;
    small = mpz_get_si(v);
  } else if (big) {
    mpz_set(value, v);
  } else {
    mpz_init_set(value, v);
    big = true;
  }
}

// The caller must clear out afterwards, in either form.
void BigInt::Load(mpz_t out) const {
  if (big) {
    mpz_init_set(out, value);
  } else {
    mpz_init_set_si(out, small);
  }
}

// Works on copies of both operands, so mixed forms need no special case. A result that fits again,
// such as (LONG_MAX + 1) + (-1), comes back as a long.
BigInt BigInt::Through(void (*op)(mpz_ptr, mpz_srcptr, mpz_srcptr), const BigInt& a,
                       const BigInt& b) {
  mpz_t x, y, r;
  a.Load(x);
  b.Load(y);
  mpz_init(r);
  op(r, x, y);
  BigInt res;
  res.Set(r);
  mpz_clear(x);
  mpz_clear(y);
  mpz_clear(r);
  return res;
}

bool BigInt::operator==(const BigInt& other) const {
  // Both forms are canonical: a big value never fits in a long.
  if (big != other.big) return false;
  return big ? mpz_cmp(value, other.value) == 0 : small == other.small;
}

bool BigInt::operator<(const BigInt& other) const {
  if (!big && !other.big) return small < other.small;
  if (big && other.big) return mpz_cmp(value, other.value) < 0;
  if (big) return mpz_cmp_si(value, other.small) < 0;
  // The operands are swapped here, hence the reversed sign: 5 < 2^70 holds because comparing 2^70
  // with 5 gives a positive result.
  return mpz_cmp_si(other.value, small) > 0;
}

BigInt BigInt::operator+(const BigInt& other) const {
  long r;
  // The builtin returns true on overflow, and r is then ignored: LONG_MAX + 1 is recomputed by
  // GMP.
  if (!big && !other.big && !__builtin_add_overflow(small, other.small, &r)) return BigInt(r);
  return Through(mpz_add, *this, other);
}

BigInt BigInt::operator-(const BigInt& other) const {
  long r;
  if (!big && !other.big && !__builtin_sub_overflow(small, other.small, &r)) return BigInt(r);
  return Through(mpz_sub, *this, other);
}

BigInt BigInt::operator*(const BigInt& other) const {
  long r;
  if (!big && !other.big && !__builtin_mul_overflow(small, other.small, &r)) return BigInt(r);
  return Through(mpz_mul, *this, other);
}

BigInt BigInt::operator/(const BigInt& other) const {
  ZORVA_ASSERT(other.big || other.small != 0);
  // LONG_MIN / -1 is the one long quotient that overflows. Otherwise both paths truncate alike: -7
  // / 2 is -3.
  if (!big && !other.big && !(small == LONG_MIN && other.small == -1))
    return BigInt(small / other.small);
  return Through(mpz_tdiv_q, *this, other);
}

std::string BigInt::ToString() const {
  if (!big) return std::to_string(small);
  char* s = mpz_get_str(nullptr, 10, value);
  std::string r(s);
  // GMP allocated the string, so GMP's own free function must release it, with the size including
  // the terminator.
  void (*freeFunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freeFunc);
  freeFunc(s, r.size() + 1);
  return r;
}

// Exact only if FitsSL holds; a big value loses its high bits.
long BigInt::ToSL() const { return big ? mpz_get_si(value) : small; }

bool BigInt::FitsSL() const { return !big; }

void BigInt::Read(FILE* in) {
  mpz_t v;
  mpz_init(v);
  size_t n = mpz_inp_str(v, in, 10);
  ZORVA_ASSERT(n != 0);
  (void)n;
  Set(v);
  mpz_clear(v);
}

void BigInt::Write(FILE* out) const {
  if (!big) {
    int n = std::fprintf(out, "%ld", small);
    ZORVA_ASSERT(n > 0);
    (void)n;
    return;
  }
  size_t n = mpz_out_str(out, 10, value);
  ZORVA_ASSERT(n != 0);
  (void)n;
}

void BigInt::Add(BigInt& r, const BigInt& a, const BigInt& b) { r = a + b; }

void BigInt::Mul(BigInt& r, const BigInt& a, const BigInt& b) { r = a * b; }

void BigInt::TDivQR(BigInt& q, BigInt& rem, const BigInt& n, const BigInt& d) {
  ZORVA_ASSERT(d.big || d.small != 0);
  ZORVA_ASSERT(&q != &rem);
  if (!n.big && !d.big && !(n.small == LONG_MIN && d.small == -1)) {
    // Both results are computed before either is stored, since q or rem may be n or d. For -7 and
    // 2 they are -3 and -1.
    long qv = n.small / d.small, rv = n.small % d.small;
    q = BigInt(qv);
    rem = BigInt(rv);
    return;
  }
  mpz_t x, y, qq, rr;
  n.Load(x);
  d.Load(y);
  mpz_init(qq);
  mpz_init(rr);
  mpz_tdiv_qr(qq, rr, x, y);
  q.Set(qq);
  rem.Set(rr);
  mpz_clear(x);
  mpz_clear(y);
  mpz_clear(qq);
  mpz_clear(rr);
}

}  // namespace zorva
