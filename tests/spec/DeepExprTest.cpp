// C expressions nested deeper than the bound are refused wherever a
// specification file holds one; C files keep taking them.
#include <gtest/gtest.h>

#include <string>

#include "FspInfo.h"
#include "ProcAddInfo.h"
#include "LtlFormula.h"
#include "SpecBuilder.h"
#include "SpecTestUtil.h"
#include "StdcAst.h"

namespace zorva {
namespace {

using namespace test;

using DeepExpr = SpecTest;

// "x+x+...+x" with n terms: a tree of n levels.
std::string Sum(int n) {
  std::string s = "x";
  for (int i = 1; i < n; ++i) s += "+x";
  return s;
}

const char kRefused[] = "expression nested deeper than 10000 levels ...";

TEST_F(DeepExpr, SpecificationExpressionsAreBounded) {
  const std::string deep = Sum(200000);
  const std::string texts[] = {
      "Deep : [" + deep + "];",
      "Deep : [" + Sum(SpecBuilder::kMaxDepth + 1) + "];",
      "Deep : [" + Sum(SpecBuilder::kMaxDepth) + " == 1];",
      "AW::Deep : [" + deep + "];",
      "Deep = (return {" + deep + "} -> STOP).",
      "Deep = ({y = [" + deep + "]} -> STOP).",
      "Deep = (c!![" + deep + "] -> STOP).",
      "Deep : [({ " + deep + "; })];",
      "cproc f(" + deep + ") { }",
      "cproc f { predicate y > 0, " + deep + "; }",
      "cproc f { inline g(" + deep + "); }",
      "cproc f { abstract {a, " + deep + ", P}; }",
      "cprog p = main, g(" + deep + ") { }",
      "cprog p = main { abstract a, {" + deep + "}, P; }",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.substr(0, 40));
    bool ok = true;
    const std::string out = Spec(t, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(kRefused), std::string::npos) << out.substr(0, 200);
  }
  EXPECT_EQ(LtlManager::formulaTable.count("Deep"), 0u);
  EXPECT_EQ(Database::procAddInfos.count("f"), 0u);
  EXPECT_EQ(Database::progInfos.count("p"), 0u);
}

TEST_F(DeepExpr, ExpressionsAsDeepAsTheBoundAreRead) {
  const std::string sum = Sum(SpecBuilder::kMaxDepth);
  bool ok = false;
  EXPECT_EQ(Spec("Sum : [" + sum + "];\ncproc sum_f { predicate " + sum + "; }", &ok), "");
  EXPECT_TRUE(ok);
  const LtlFormula f = LtlManager::GetLtlFormula("Sum");
  std::string text = "x";
  for (int i = 1; i < SpecBuilder::kMaxDepth; ++i) text += " + x";
  EXPECT_TRUE(f.ToString() == text);  // not printed: too long
  EXPECT_EQ(Database::procAddInfos.count("sum_f"), 1u);
}

void ReadFatally(const std::string& text) {
  FatalOnStdout([&] {
    SetParseErrorSink(nullptr);
    ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
  });
}

TEST_F(DeepExpr, RefusalIsASyntaxError) {
  const std::string text = "Deep : [" + Sum(200000) + "];";
  EXPECT_EXIT(ReadFatally(text), testing::ExitedWithCode(1),
              "ERROR: at line number 1 column " + std::to_string(text.size() - 1) +
                  ": expression nested deeper than 10000 levels \\.\\.\\.\n");
}

// A long sum in a C file is not a specification expression: it is read.
TEST_F(DeepExpr, CFilesTakeLongSums) {
  const std::string text = "int f(int a)\n{\n\treturn " + Sum(200000) + ";\n}\n";
  ASSERT_EQ(ParseBuffer(text.data(), text.size(), FILE_TYPE_C), 0);
  EXPECT_NE(CSymbolTable::ast, nullptr);
  // Not deleted: the syntax tree's destructors recurse over the sum.
  CSymbolTable::ast = nullptr;
}

}  // namespace
}  // namespace zorva
