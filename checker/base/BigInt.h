// Arbitrary-precision signed integer: a long while the value fits in one,
// else a GMP integer.
#ifndef ZORVA_BIGINT_H
#define ZORVA_BIGINT_H

#include <cstdio>
#include <gmp.h>
#include <string>

namespace zorva {

class BigInt {
 public:
  BigInt();
  BigInt(long v);
  BigInt(const std::string& text, int base);
  BigInt(const BigInt& other);
  ~BigInt();

  BigInt& operator=(const BigInt& other);
  bool operator==(const BigInt& other) const;
  bool operator!=(const BigInt& other) const { return !(*this == other); }
  bool operator<(const BigInt& other) const;
  BigInt operator+(const BigInt& other) const;
  BigInt operator-(const BigInt& other) const;
  BigInt operator*(const BigInt& other) const;
  // Quotient truncated toward zero.
  BigInt operator/(const BigInt& other) const;

  std::string ToString() const;
  long ToSL() const;
  // Whether the value fits in a long, so that ToSL gives it exactly.
  bool FitsSL() const;
  // Reads one decimal number, skipping leading white space.
  void Read(FILE* in);
  // Writes the decimal text, nothing before or after it.
  void Write(FILE* out) const;

  // r = a + b; r = a * b; q = n / d truncated, rem = n - q * d.
  // The result objects may be operands.
  static void Add(BigInt& r, const BigInt& a, const BigInt& b);
  static void Mul(BigInt& r, const BigInt& a, const BigInt& b);
  static void TDivQR(BigInt& q, BigInt& rem, const BigInt& n, const BigInt& d);

 private:
  // big: the value is in value, and does not fit in a long; else it is
  // small, and value is not initialised.
  long small = 0;
  bool big = false;
  mpz_t value;

  // Takes the value of v.
  void Set(const mpz_t v);
  // Initialises out to the value.
  void Load(mpz_t out) const;
  // The result of op on the values of a and b, through GMP.
  static BigInt Through(void (*op)(mpz_ptr, mpz_srcptr, mpz_srcptr), const BigInt& a,
                        const BigInt& b);
};

}  // namespace zorva

#endif
