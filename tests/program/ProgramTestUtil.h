// Building procedure tables from C and specification text.
#ifndef ZORVA_TESTS_PROGRAMTESTUTIL_H
#define ZORVA_TESTS_PROGRAMTESTUTIL_H

#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "ProcInfo.h"
#include "SimplifyTP.h"
#include "SpecTestUtil.h"
#include "StdcAst.h"

namespace zorva {
namespace test {

// Parses C text; the tree is the caller's.
inline std::unique_ptr<StdcFile> ParseC(const std::string& text) {
  testing::internal::CaptureStdout();
  int r = ParseBuffer(text.data(), text.size(), FILE_TYPE_C);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 0) << out;
  std::unique_ptr<StdcFile> f(CSymbolTable::ast);
  CSymbolTable::ast = nullptr;
  return f;
}

class ProgramTest : public SpecTest {
 protected:
  void SetUp() override {
    SpecTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    SpecTest::TearDown();
  }
  static void Reset() {
    Database::procInfos.clear();
    Database::procAddInfos.clear();
    for (auto& f : Database::fileAsts) delete f.second;
    Database::fileAsts.clear();
    Database::INLINE_LIBS = false;
  }

  // The definition named n in f.
  static const Proc& ProcOf(const StdcFile& f, const std::string& n) {
    for (const Node* x : f.data)
      if (const auto* p = dynamic_cast<const Proc*>(x))
        if (p->name == n) return *p;
    ADD_FAILURE() << "no procedure " << n;
    static Proc none;
    return none;
  }

  // Parses C text as the file name and keeps its tree, as the input
  // pipeline does.
  static void AddFile(const std::string& name, const std::string& text) {
    Database::AddFileAst(name, ParseC(text).release());
  }
};

// Runs against the real prover stand-in, one process for the suite. Death
// tests must not use it: the dying child would shut the process down.
class RealProverTest : public ProgramTest {
 protected:
  static GenericTP* real;
  static void SetUpTestSuite() {
    const char* build = std::getenv("ZORVA_BUILD");
    setenv("ZORVAROOT", (std::string(build ? build : ".") + "/root").c_str(), 1);
    Database::THEOREM_PROVER_USED = Database::THEOREM_PROVER_SIMPLIFY;
    TheoremProver::instance = nullptr;
    testing::internal::CaptureStdout();
    TheoremProver::Initialise(new SimplifyTP());
    testing::internal::GetCapturedStdout();
    real = TheoremProver::instance;
  }
  static void TearDownTestSuite() {
    TheoremProver::instance = real;
    testing::internal::CaptureStdout();
    TheoremProver::Shutdown();
    testing::internal::GetCapturedStdout();
    real = nullptr;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    TheoremProver::instance = real;
  }
};
inline GenericTP* RealProverTest::real = nullptr;

inline Expr Un(const Expr& e, char op) { return ExprManager::GetUnaryExpr(e, op); }
inline Expr Call(const Expr& callee, const std::list<Expr>& args) {
  return ExprManager::GetParExpr(callee, args);
}
inline std::string Text(const Expr& e) { return Util::TrimString(e.ToString()); }

// s with every temporary renamed T1, T2, ... in order of first appearance.
inline std::string NumberTemps(const std::string& s) {
  std::map<std::string, int> seen;
  std::string res;
  std::regex temp("temp_var_[0-9]+");
  auto last = s.cbegin();
  for (std::sregex_iterator it(s.begin(), s.end(), temp), end; it != end; ++it) {
    res.append(last, (*it)[0].first);
    auto ins = seen.emplace(it->str(), static_cast<int>(seen.size()) + 1);
    res += "T" + std::to_string(ins.first->second);
    last = (*it)[0].second;
  }
  res.append(last, s.cend());
  return res;
}

}  // namespace test
}  // namespace zorva

#endif
