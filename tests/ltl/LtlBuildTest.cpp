// LTL formula definitions read from specification files: the working trees
// adopt their operands, and formulas nested deeper than the bound are
// refused through the parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LtlTestUtil.h"
#include "ParserSupport.h"
#include "SpecBuilder.h"

namespace zorva {
namespace {

using namespace test;

class LtlBuild : public LtlTest {
 protected:
  void SetUp() override {
    LtlTest::SetUp();
    SetParseErrorSink(nullptr);
    Database::PARSE_ECHO = false;
    LtlManager::formulaTable.clear();
  }
  void TearDown() override {
    SetParseErrorSink(nullptr);
    LtlTest::TearDown();
  }

  static void Read(const std::string& text) {
    ASSERT_EQ(ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC), 0);
  }
};

// "Name : a & a & ... ;" with n conjuncts.
std::string Conjunction(const std::string& name, const std::string& atom, int n) {
  std::string s = name + " : " + atom;
  for (int i = 1; i < n; ++i) s += " & " + atom;
  return s + ";\n";
}

void ReadFatally(const std::string& text) {
  dup2(2, 1);
  ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
}

TEST_F(LtlBuild, OperatorsAdoptTheirOperands) {
  BasicLtl* p = SpecBuilder::LtlProp(new IdExpr("adopt_p", -1));
  BasicLtl* q = SpecBuilder::LtlAction(new Action("adopt_q"));
  BasicLtl* n = SpecBuilder::LtlUnary(L::LTL_G, p);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->lhs, p);
  EXPECT_EQ(n->depth, 2);
  BasicLtl* u = SpecBuilder::LtlBinary(L::LTL_U, n, q);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->type, L::LTL_U);
  EXPECT_EQ(u->lhs, n);
  EXPECT_EQ(u->rhs, q);
  EXPECT_EQ(u->depth, 3);
  BasicLtl* r = SpecBuilder::LtlAction(new Action("adopt_r"));
  BasicLtl* i = SpecBuilder::LtlImplies(u, r);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->type, L::LTL_OR);
  EXPECT_EQ(i->lhs->type, L::LTL_NOT);
  EXPECT_EQ(i->lhs->lhs, u);
  EXPECT_EQ(i->rhs, r);
  EXPECT_EQ(LtlFormula(i), Or(Not(U(G(Prop("adopt_p")), Act("adopt_q"))), Act("adopt_r")));
  delete i;
}

TEST_F(LtlBuild, ParsedFormulasAreTheRegistryFormulas) {
  Read("Mix : !a U X [bx] R G F c | [bx] & a => F a;\n");
  LtlFormula a = Act("a"), b = Prop("bx"), c = Act("c");
  LtlFormula want = Or(Not(R(U(Not(a), X(b)), Or(G(F(c)), And(b, a)))), F(a));
  EXPECT_EQ(LtlManager::GetLtlFormula("Mix"), want);
  EXPECT_EQ(LtlManager::GetLtlFormula("Mix").ToString(), want.ToString());
}

// A left-deep chain as deep as the bound is read quickly and is the same
// formula as the one built through the registry; the walks over it (text,
// atoms, normal form, translator text) stay within the stack.
TEST_F(LtlBuild, LongestConjunctionIsRead) {
  const int n = SpecBuilder::kMaxDepth;
  std::string text = "Long : [x == 1]";
  for (int i = 1; i < n; ++i) text += i % 2 ? " & lock" : " & [x == 1]";
  Read(text + ";\n");
  LtlFormula leaf = LtlManager::GetPropLtl(ExprManager::GetBinaryExpr(
      Id("x"), ExprManager::GetIntConstExpr(1), static_cast<short>(269)));
  LtlFormula want = leaf;
  for (int i = 1; i < n; ++i) want = And(want, i % 2 ? Act("lock") : leaf);
  const LtlFormula got = LtlManager::GetLtlFormula("Long");
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.GetLtl()->depth, n);
  EXPECT_TRUE(got.ToString() == want.ToString());  // not printed: too long
  EXPECT_EQ(LtlManager::GetProps(got).size(), 1u);
  EXPECT_EQ(LtlManager::GetActions(got).size(), 1u);
  LtlFormula nnf = LtlManager::NormalizeLtl(Not(got));
  EXPECT_EQ(nnf.GetLtl()->type, L::LTL_OR);
  std::map<Expr, std::string> pn;
  std::map<std::string, Expr> np;
  std::map<Action, std::string> an;
  std::map<std::string, Action> na;
  const std::string w = LtlManager::GetWringString(nnf, pn, np, an, na);
  // One negated atom per leaf, joined by n - 1 disjunctions.
  size_t atoms = 0;
  for (size_t i = w.find("=0)"); i != std::string::npos; i = w.find("=0)", i + 1)) ++atoms;
  EXPECT_EQ(atoms, static_cast<size_t>(n));
  EXPECT_EQ(std::count(w.begin(), w.end(), '+'), n - 1);
  EXPECT_EQ(std::count(w.begin(), w.end(), '('), std::count(w.begin(), w.end(), ')'));
  EXPECT_EQ(pn.size(), 1u);
  EXPECT_EQ(an.size(), 1u);
}

TEST_F(LtlBuild, DeeperFormulasAreRefused) {
  const int n = SpecBuilder::kMaxDepth + 1;
  const std::string text = Conjunction("Deep", "[x == 1]", n);
  // The position is the end of the last conjunct.
  const std::string where = "ERROR: at line number 1 column " + std::to_string(text.size() - 2) +
                            ": formula nested deeper than 10000 levels \\.\\.\\.\n";
  EXPECT_EXIT(ReadFatally(text), testing::ExitedWithCode(1), where);
  // A release chain with next-time operands, and an implication whose
  // negated side would pass the bound.
  std::string un = "Deep : a";
  for (int i = 1; i < n; ++i) un += i % 3 ? " R X a" : " R a";
  EXPECT_EXIT(ReadFatally(un + ";"), testing::ExitedWithCode(1),
              "formula nested deeper than 10000 levels");
  std::string imp = Conjunction("Deep", "a", n - 1);
  imp.insert(imp.size() - 2, " => b");
  EXPECT_EXIT(ReadFatally(imp), testing::ExitedWithCode(1),
              "formula nested deeper than 10000 levels");
  // Far deeper input ends the same way, without walking the tree.
  EXPECT_EXIT(ReadFatally(Conjunction("Deep", "[x == 1]", 200000)), testing::ExitedWithCode(1),
              "formula nested deeper than 10000 levels");
}

// With a collecting sink, the refusal comes back through the
// parser and frees what was built.
TEST_F(LtlBuild, RefusalIsCollected) {
  CollectingErrorSink errors;
  SetParseErrorSink(&errors);
  const std::string text = Conjunction("Deep", "[x == 1]", 200000);
  testing::internal::CaptureStdout();
  const int r = ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(r, 0);
  EXPECT_NE(out.find("formula nested deeper than 10000 levels ..."), std::string::npos) << out;
  EXPECT_EQ(LtlManager::formulaTable.count("Deep"), 0u);
}

}  // namespace
}  // namespace zorva
