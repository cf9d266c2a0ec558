// Builders and a silent prover shared by the LTL and Büchi tests.
#ifndef ZORVA_TESTS_LTLTESTUTIL_H
#define ZORVA_TESTS_LTLTESTUTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <list>
#include <map>
#include <vector>
#include <string>

#include "Database.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "LtlFormula.h"

namespace zorva {
namespace test {

// Proves nothing: only syntactically valid or unsatisfiable propositions
// (the constants) fold.
class SilentTP : public GenericTP {
 public:
  void Initialise() override {}
  void Shutdown() override {}
  bool ProveImplies(const std::list<const BasicExpr*>&, const std::list<const BasicExpr*>&) override {
    return false;
  }
  void AddAxiom(const BasicExpr*) override {}
};

class LtlTest : public testing::Test {
 protected:
  SilentTP tp;
  void SetUp() override { TheoremProver::instance = &tp; }
  void TearDown() override { TheoremProver::instance = nullptr; }
};

using L = BasicLtl;
inline Expr Id(const std::string& n) { return ExprManager::GetIdExpr(n); }
inline LtlFormula Prop(const std::string& n) { return LtlManager::GetPropLtl(Id(n)); }
inline LtlFormula Const(long long v) { return LtlManager::GetPropLtl(ExprManager::GetIntConstExpr(v)); }
inline LtlFormula Act(const std::string& n) { return LtlManager::GetActionLtl(Action(n)); }
inline LtlFormula Not(const LtlFormula& f) { return LtlManager::GetUnaryLtl(f, L::LTL_NOT); }
inline LtlFormula X(const LtlFormula& f) { return LtlManager::GetUnaryLtl(f, L::LTL_X); }
inline LtlFormula G(const LtlFormula& f) { return LtlManager::GetUnaryLtl(f, L::LTL_G); }
inline LtlFormula F(const LtlFormula& f) { return LtlManager::GetUnaryLtl(f, L::LTL_F); }
inline LtlFormula And(const LtlFormula& a, const LtlFormula& b) { return LtlManager::GetBinaryLtl(a, b, L::LTL_AND); }
inline LtlFormula Or(const LtlFormula& a, const LtlFormula& b) { return LtlManager::GetBinaryLtl(a, b, L::LTL_OR); }
inline LtlFormula U(const LtlFormula& a, const LtlFormula& b) { return LtlManager::GetBinaryLtl(a, b, L::LTL_U); }
inline LtlFormula R(const LtlFormula& a, const LtlFormula& b) { return LtlManager::GetBinaryLtl(a, b, L::LTL_R); }

// Runs body in a death test with standard output sent to standard error,
// so that the fatal message can be matched.
inline void FatalOnStdout(const std::function<void()>& body) {
  dup2(2, 1);
  body();
}


// A lasso word: the prefix, then the letters from loop on, repeated; bit i
// of a letter is the value of atom i.
struct Lasso {
  std::vector<unsigned> letters;
  size_t loop;
  size_t Next(size_t i) const { return i + 1 < letters.size() ? i + 1 : loop; }
};

inline std::vector<Lasso> AllLassos(int atoms, size_t maxPrefix, size_t maxLoop) {
  std::vector<Lasso> out;
  const unsigned letters = 1u << atoms;
  for (size_t p = 0; p <= maxPrefix; ++p)
    for (size_t l = 1; l <= maxLoop; ++l) {
      size_t total = 1;
      for (size_t i = 0; i < p + l; ++i) total *= letters;
      for (size_t code = 0; code < total; ++code) {
        Lasso w{std::vector<unsigned>(p + l), p};
        size_t c = code;
        for (size_t i = 0; i < p + l; ++i, c /= letters) w.letters[i] = static_cast<unsigned>(c % letters);
        out.push_back(w);
      }
    }
  return out;
}

// Truth of a formula at every position; atoms are numbered by their text
// in bits, the constants 1 and 0 are true and false.
inline std::vector<bool> Eval(const BasicLtl* f, const Lasso& w, const std::map<std::string, int>& bits) {
  const size_t n = w.letters.size();
  std::vector<bool> v(n);
  if (f->type == L::LTL_PROP || f->type == L::LTL_ACTION) {
    if (f->type == L::LTL_PROP && f->prop == ExprManager::GetIntConstExpr(1)) return std::vector<bool>(n, true);
    if (f->type == L::LTL_PROP && f->prop == ExprManager::GetIntConstExpr(0)) return std::vector<bool>(n, false);
    const int bit = bits.at(f->ToString());
    for (size_t i = 0; i < n; ++i) v[i] = ((w.letters[i] >> bit) & 1) != 0;
    return v;
  }
  std::vector<bool> a = Eval(f->lhs, w, bits), b = f->rhs ? Eval(f->rhs, w, bits) : std::vector<bool>();
  switch (f->type) {
    case L::LTL_NOT: for (size_t i = 0; i < n; ++i) v[i] = !a[i]; return v;
    case L::LTL_AND: for (size_t i = 0; i < n; ++i) v[i] = a[i] && b[i]; return v;
    case L::LTL_OR: for (size_t i = 0; i < n; ++i) v[i] = a[i] || b[i]; return v;
    case L::LTL_X: for (size_t i = 0; i < n; ++i) v[i] = a[w.Next(i)]; return v;
    default: break;
  }
  const bool least = f->type == L::LTL_U || f->type == L::LTL_F;
  v.assign(n, !least);
  for (size_t round = 0; round <= n; ++round)
    for (size_t j = n; j-- > 0;) {
      const bool nx = v[w.Next(j)];
      switch (f->type) {
        case L::LTL_U: v[j] = b[j] || (a[j] && nx); break;
        case L::LTL_F: v[j] = a[j] || nx; break;
        case L::LTL_R: v[j] = b[j] && (a[j] || nx); break;
        default: v[j] = a[j] && nx; break;  // G
      }
    }
  return v;
}

}  // namespace test
}  // namespace zorva

#endif
