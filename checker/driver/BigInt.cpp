/*
 * Wraps one GMP integer so that it behaves like a value. Every constructor initializes it and the
 * destructor releases it, so each object owns its own digits and copies are independent. Division
 * by zero is stopped by an assertion before GMP sees it.
 */
#include "BigInt.h"

#include "Util.h"


namespace zorva {

BigInt::BigInt() { mpz_init(value); }
BigInt::BigInt(long v) { mpz_init_set_si(value, v); }
BigInt::BigInt(const std::string& text, int base) {
  // mpz_set_str works only on an initialized number. Text "ff" with base 16 gives 255.
  mpz_init(value);
  mpz_set_str(value, text.c_str(), base);
}
BigInt::BigInt(const BigInt& other) { mpz_init_set(value, other.value); }
BigInt::~BigInt() { mpz_clear(value); }

BigInt& BigInt::operator=(const BigInt& other) {
  if (this != &other) mpz_set(value, other.value);
  return *this;
}

bool BigInt::operator==(const BigInt& other) const {
  return mpz_cmp(value, other.value) == 0;
}

bool BigInt::operator<(const BigInt& other) const {
  return mpz_cmp(value, other.value) < 0;
}

BigInt BigInt::operator+(const BigInt& other) const {
  BigInt r;
  mpz_add(r.value, value, other.value);
  return r;
}

BigInt BigInt::operator-(const BigInt& other) const {
  BigInt r;
  mpz_sub(r.value, value, other.value);
  return r;
}

BigInt BigInt::operator*(const BigInt& other) const {
  BigInt r;
  mpz_mul(r.value, value, other.value);
  return r;
}

BigInt BigInt::operator/(const BigInt& other) const {
  ZORVA_ASSERT(mpz_sgn(other.value) != 0);
  BigInt r;
  // -7 / 2 gives -3, not -4.
  mpz_tdiv_q(r.value, value, other.value);
  return r;
}

std::string BigInt::ToString() const {
  char* s = mpz_get_str(nullptr, 10, value);
  std::string r(s);
  // GMP allocated the text, so it must go back through GMP's current free function, which also
  // wants the size: the length plus the final null.
  void (*freeFunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freeFunc);
  freeFunc(s, r.size() + 1);
  return r;
}

// Beyond the range of long only the low part comes back, so ask FitsSL first.
long BigInt::ToSL() const { return mpz_get_si(value); }

bool BigInt::FitsSL() const { return mpz_fits_slong_p(value) != 0; }

void BigInt::Read(FILE* in) {
  // The result is the number of bytes read, 0 on failure.
  size_t n = mpz_inp_str(value, in, 10);
  ZORVA_ASSERT(n != 0);
  (void)n;
}

void BigInt::Write(FILE* out) const {
  size_t n = mpz_out_str(out, 10, value);
  ZORVA_ASSERT(n != 0);
  (void)n;
}

void BigInt::Add(BigInt& r, const BigInt& a, const BigInt& b) {
  mpz_add(r.value, a.value, b.value);
}

void BigInt::Mul(BigInt& r, const BigInt& a, const BigInt& b) {
  mpz_mul(r.value, a.value, b.value);
}

void BigInt::TDivQR(BigInt& q, BigInt& rem, const BigInt& n, const BigInt& d) {
  ZORVA_ASSERT(mpz_sgn(d.value) != 0);
  // GMP needs two separate result objects. For -7 and 2 they become -3 and -1.
  ZORVA_ASSERT(&q != &rem);
  mpz_tdiv_qr(q.value, rem.value, n.value, d.value);
}

}  // namespace zorva
