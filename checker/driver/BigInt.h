// Arbitrary-precision signed integer over one GMP integer.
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
  mpz_t value;
};

}  // namespace zorva

#endif
