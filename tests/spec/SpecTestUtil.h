// A scripted theorem prover and parsing helpers for the specification
// tests.
#ifndef ZORVA_TESTS_SPECTESTUTIL_H
#define ZORVA_TESTS_SPECTESTUTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <list>
#include <string>

#include "Database.h"
#include "Expr.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "ParserSupport.h"
#include "Util.h"

namespace zorva {
namespace test {

// Answers by a rule (default: nothing is proven) and counts the questions.
class ScriptedTP : public GenericTP {
 public:
  std::function<bool(const std::string&)> rule;
  int calls = 0;
  void Initialise() override {}
  void Shutdown() override {}
  void AddAxiom(const BasicExpr*) override {}
  bool ProveImplies(const std::list<const BasicExpr*>& ante,
                    const std::list<const BasicExpr*>& cons) override {
    ++calls;
    std::string q;
    for (const BasicExpr* e : ante) q += Util::TrimString(e->ToString()) + ";";
    q += "=>";
    for (const BasicExpr* e : cons) q += Util::TrimString(e->ToString()) + ";";
    return rule ? rule(q) : false;
  }
};

class SpecTest : public testing::Test {
 protected:
  ScriptedTP tp;
  CollectingErrorSink errors;
  void SetUp() override {
    TheoremProver::instance = &tp;
    ExprManager::ClearCaches();
    SetParseErrorSink(&errors);
    Database::PARSE_ECHO = false;
    Database::CONF_TYPE = Database::CONF_SIMUL;
    Database::specName.clear();
  }
  void TearDown() override {
    SetParseErrorSink(nullptr);
    TheoremProver::instance = nullptr;
    Database::CONF_TYPE = Database::CONF_SIMUL;
    Database::specName.clear();
  }

  // Parses text as a specification file; returns what it printed, and
  // "" when it was accepted without a message.
  static std::string Spec(const std::string& text, bool* ok = nullptr) {
    testing::internal::CaptureStdout();
    int r = ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
    std::string out = testing::internal::GetCapturedStdout();
    if (ok) *ok = r == 0;
    return out;
  }

  // Parses text as a specification file that must be accepted silently.
  void Parse(const std::string& text) {
    bool ok = false;
    std::string out = Spec(text, &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(out, "");
  }
};

inline Expr Id(const std::string& n) { return ExprManager::GetIdExpr(n); }
inline Expr C(long long v) { return ExprManager::GetIntConstExpr(v); }
inline Expr B(const Expr& l, int op, const Expr& r) {
  return ExprManager::GetBinaryExpr(l, r, static_cast<short>(op));
}
constexpr int EQ = 269, NE = 270;

// The number that the next Util::NewTempVar will carry.
inline int NextTempNumber() {
  std::string t = Util::NewTempVar();
  return std::stoi(t.substr(9)) + 1;
}
inline std::string Temp(int n) { return "temp_var_" + std::to_string(n); }

// Everything written to the temporary file f; closes it.
inline std::string TakeText(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Runs body in a death test with standard output sent to standard error,
// so that a fatal message can be matched.
inline void FatalOnStdout(const std::function<void()>& body) {
  dup2(2, 1);
  body();
}

}  // namespace test
}  // namespace zorva

#endif
