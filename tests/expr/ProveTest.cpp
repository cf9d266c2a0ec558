// Implication questions against a scripted prover that counts its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "ExprTestUtil.h"
#include "GenericTP.h"

namespace zorva {
namespace {

using namespace test;

class ScriptedTP : public GenericTP {
 public:
  // The key is the text ProveImplies builds, with the list items joined by commas, as in "[x > 0,x
  // < 0]=>[]". It must match to the character; anything unlisted counts as not proved.
  std::map<std::string, bool> answers;  // by query text; false otherwise
  // Holds repeats too, in order of arrival, so Calls counts questions asked and a cached answer
  // leaves it unchanged.
  std::vector<std::string> queries;

  void Initialise() override {}
  void Shutdown() override {}
  bool ProveImplies(const std::list<const BasicExpr*>& a,
                    const std::list<const BasicExpr*>& c) override {
    std::string q = Util::ExprListToString(a) + "=>" + Util::ExprListToString(c);
    queries.push_back(q);
    auto it = answers.find(q);
    return it != answers.end() && it->second;
  }
  void AddAxiom(const BasicExpr*) override {}
  size_t Calls() const { return queries.size(); }
};

class Prove : public testing::Test {
 protected:
  ScriptedTP tp;
  void SetUp() override {
    // Answers kept from an earlier test would bypass tp and upset the call counts.
    ExprManager::ClearCaches();
    TheoremProver::instance = &tp;
  }
  void TearDown() override {
    TheoremProver::instance = nullptr;
    ExprManager::ClearCaches();
  }
};

using S = std::set<Expr>;
Expr x() { return Id("x"); }
Expr y() { return Id("y"); }

TEST_F(Prove, EmptyQuestionIsFalse) {
  // An empty conjunction is true and an empty disjunction false, so this asks whether true implies
  // false.
  EXPECT_FALSE(ExprManager::ProveImplies({}, {}));
  EXPECT_EQ(tp.Calls(), 0u);
}

TEST_F(Prove, SameExpressionImpliesItself) {
  Expr p = B(x(), '>', C(0));
  EXPECT_TRUE(ExprManager::ProveImplies({p}, {p}));
  EXPECT_EQ(tp.Calls(), 0u);
}

TEST_F(Prove, EqualityPatternsDecideWithoutProver) {
  Expr x1 = B(x(), EQ, C(1)), x2 = B(x(), EQ, C(2)), xn2 = B(x(), NE, C(2));
  // x cannot be 1 and 2 at once, so x == 1 refutes x == 2 and guarantees x != 2. Finding this also
  // puts the pair in the disjoint cache, as checked below.
  EXPECT_FALSE(ExprManager::ProveImplies({x1}, {x2}));
  EXPECT_TRUE(ExprManager::ProveImplies({x1}, {xn2}));
  EXPECT_TRUE(ExprManagerTestAccess::InDisjointCache(x1, x2));
  EXPECT_TRUE(ExprManager::DisjointExprs(x1, x2));
  // Known disjoint expressions are not equivalent.
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(x1, x2), 0);
  EXPECT_FALSE(ExprManager::EquivalentExprs(x1, x2));
  EXPECT_EQ(tp.Calls(), 0u);
}

TEST_F(Prove, PartlyDisjointConsequentsReachProver) {
  Expr x1 = B(x(), EQ, C(1)), x2 = B(x(), EQ, C(2)), y0 = B(y(), '>', C(0));
  std::list<const BasicExpr*> cons;
  // The prover sees a set in expression order, so the expected text is built from an equal set
  // rather than from a fixed order.
  for (const Expr& e : S{x2, y0}) cons.push_back(e.GetExpr());
  // x == 1 rules out x == 2, but y > 0 stays open, so the question cannot be refuted by patterns
  // and is asked whole.
  std::string main = "[x == 1]=>" + Util::ExprListToString(cons);
  tp.answers[main] = true;
  EXPECT_TRUE(ExprManager::ProveImplies({x1}, {x2, y0}));
  ASSERT_FALSE(tp.queries.empty());
  EXPECT_EQ(tp.queries.back(), main);
  // The only other question is whether y > 0 is valid on its own.
  for (size_t i = 0; i + 1 < tp.queries.size(); ++i) EXPECT_EQ(tp.queries[i], "[]=>[y > 0]");
  // Refuted answers come back as false.
  ExprManager::ClearCaches();
  tp.answers.clear();
  EXPECT_FALSE(ExprManager::ProveImplies({x1}, {x2, y0}));
}

TEST_F(Prove, ConstantsAndIdentifiers) {
  EXPECT_TRUE(ExprManager::ProveValid(C(1)));
  EXPECT_TRUE(ExprManager::ProveUnsat(C(0)));
  EXPECT_FALSE(ExprManager::ProveValid(x()));
  EXPECT_FALSE(ExprManager::ProveUnsat(x()));
  EXPECT_FALSE(ExprManager::ProveValid(C(0)));
  EXPECT_EQ(tp.Calls(), 0u);
  // An undecided expression goes to the prover alone.
  Expr q = B(x(), '>', C(0));
  EXPECT_FALSE(ExprManager::ProveValid(q));
  EXPECT_EQ(tp.queries, std::vector<std::string>{"[]=>[x > 0]"});
}

TEST_F(Prove, UnsatIsAskedPerClusterNeverForTheWholeSet) {
  Expr a = B(x(), '>', C(0)), b = B(x(), '<', C(0)), c = B(y(), '>', C(0));
  std::set<std::set<Expr>> clusters;
  ExprManagerTestAccess::Partition({a, b, c}, clusters);
  EXPECT_EQ(clusters, (std::set<std::set<Expr>>{{a, b}, {c}}));
  // begin and rbegin give the two members in set order, whichever that is, so the text fits the
  // query.
  std::string pair = "[" + T(*S{a, b}.begin()) + "," + T(*S{a, b}.rbegin()) + "]=>[]";
  tp.answers[pair] = true;
  EXPECT_TRUE(ExprManager::ProveImplies({a, b, c}, {}));
  std::set<std::string> asked(tp.queries.begin(), tp.queries.end());
  // Three single questions and the pair sharing x. The pair is contradictory, which settles the
  // whole conjunction; the equal count below shows that nothing was asked twice.
  EXPECT_EQ(asked, (std::set<std::string>{"[x > 0]=>[]", "[x < 0]=>[]", "[y > 0]=>[]", pair}));
  EXPECT_EQ(tp.Calls(), asked.size());
}

TEST_F(Prove, ClustersMergeThroughSharedLvalues) {
  Expr a = B(x(), '<', y()), b = B(y(), '<', Id("z")), c = B(Id("z"), '>', C(3));
  Expr d = B(Id("w"), '>', C(0)), k = B(C(7), '/', C(2));
  std::set<std::set<Expr>> clusters;
  ExprManagerTestAccess::Partition({a, b, c, d, k}, clusters);
  // a and b share y, b and c share z, so a and c meet in one cluster without a common variable. k
  // has no lvalue and stays alone.
  EXPECT_EQ(clusters, (std::set<std::set<Expr>>{{a, b, c}, {d}, {k}}));
}

TEST_F(Prove, DisjunctionValidByCluster) {
  Expr a = B(x(), '>', C(0)), b = B(x(), '<', C(1)), c = B(y(), '>', C(0));
  std::string pair = "[]=>[" + T(*S{a, b}.begin()) + "," + T(*S{a, b}.rbegin()) + "]";
  // x > 0 or x < 1 covers the integers: 0 meets the second and 1 the first. One valid cluster
  // makes the whole disjunction valid.
  tp.answers[pair] = true;
  EXPECT_TRUE(ExprManager::ProveImplies({}, {a, b, c}));
  std::set<std::string> asked(tp.queries.begin(), tp.queries.end());
  EXPECT_EQ(asked, (std::set<std::string>{"[]=>[x > 0]", "[]=>[x < 1]", "[]=>[y > 0]", pair}));
  EXPECT_EQ(tp.Calls(), 4u);
}

TEST_F(Prove, AnswersAreCachedUntilCleared) {
  Expr p = B(x(), '>', C(0)), q = B(y(), '>', C(0));
  tp.answers["[x > 0]=>[y > 0]"] = true;
  EXPECT_TRUE(ExprManager::ProveImplies({p}, {q}));
  // The number of questions needed is not fixed here; the test asks that a repeat adds none and
  // that a cleared cache costs the same number again.
  size_t first = tp.Calls();
  EXPECT_TRUE(ExprManager::ProveImplies({p}, {q}));
  EXPECT_EQ(tp.Calls(), first);
  ExprManager::ClearCaches();
  EXPECT_TRUE(ExprManager::ProveImplies({p}, {q}));
  EXPECT_EQ(tp.Calls(), 2 * first);
}

TEST_F(Prove, WithoutSyntacticChecksEverythingReachesProver) {
  OptionScope<bool> off(Database::USE_SYNTACTIC_CHECKS, false);
  tp.answers["[]=>[1]"] = true;
  EXPECT_TRUE(ExprManager::ProveValid(C(1)));
  // This and p => p fail just because the script has no answer for them; with the checks off the
  // prover has the last word, even on constants.
  EXPECT_FALSE(ExprManager::ProveUnsat(C(0)));
  Expr p = B(x(), '>', C(0));
  EXPECT_FALSE(ExprManager::ProveImplies({p}, {p}));
  EXPECT_FALSE(ExprManager::ProveImplies({}, {}));
  EXPECT_EQ(tp.queries, (std::vector<std::string>{"[]=>[1]", "[0]=>[]", "[x > 0]=>[x > 0]", "[]=>[]"}));
}

TEST_F(Prove, NegatedExprsFeedsNegateExpr) {
  Expr p = Id("neg_p"), q = Id("neg_q");
  // Being negations takes two proofs: p implies ! q, and ! q implies p. Nothing in the plain
  // identifiers would tell.
  tp.answers["[neg_p]=>[! neg_q]"] = true;
  tp.answers["[! neg_q]=>[neg_p]"] = true;
  EXPECT_TRUE(ExprManager::NegatedExprs(p, q));
  // The recorded relation makes NegateExpr return q in place of ! p.
  EXPECT_EQ(ExprManager::NegateExpr(p), q);
  // Known negations are preferred, in expression order.
  EXPECT_EQ(ExprManager::NegateExpr(q), p);
  size_t calls = tp.Calls();
  EXPECT_TRUE(ExprManager::NegatedExprs(q, p));
  // A negated pair cannot be equivalent and is disjoint, so one recorded fact answers these three
  // checks without the prover.
  EXPECT_EQ(ExprManagerTestAccess::Negated(p, q), 1);
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(p, q), 0);
  EXPECT_TRUE(ExprManagerTestAccess::Disjoint(p, q) == 1);
  EXPECT_EQ(tp.Calls(), calls);
  std::set<Expr> out;
  ExprManager::NegateExprSet({p}, out);
  EXPECT_EQ(out, S{q});
}

TEST_F(Prove, PairwiseRelationsRecordPositiveAnswers) {
  Expr p = B(x(), '>', C(0)), q = B(x(), '>', C(-1));
  tp.answers["[x > 0]=>[x > -1]"] = true;
  EXPECT_TRUE(ExprManager::ExprImplies(p, q));
  size_t calls = tp.Calls();
  EXPECT_EQ(ExprManagerTestAccess::Implies(p, q), 1);
  EXPECT_TRUE(ExprManager::ExprImplies(p, q));
  EXPECT_EQ(tp.Calls(), calls);
  // One direction only: equivalence needs both.
  EXPECT_FALSE(ExprManager::EquivalentExprs(p, q));
  // A prover's false means not proved, so the pair stays undecided and is not recorded as
  // different.
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(p, q), -1);
  tp.answers["[x > -1]=>[x > 0]"] = true;
  ExprManager::ClearCaches();
  EXPECT_TRUE(ExprManager::EquivalentExprs(p, q));
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(q, p), 1);
  EXPECT_EQ(ExprManagerTestAccess::Implies(q, p), 1);
  EXPECT_EQ(ExprManagerTestAccess::Negated(p, q), 0);
}

TEST_F(Prove, DisjointExprsThroughProver) {
  Expr p = B(x(), '>', C(0)), q = B(x(), '<', C(0));
  // Disjointness is asked as p implying the negation of q. The text comes from NegateExpr, whose
  // canonical form the test need not know.
  tp.answers["[x > 0]=>[" + T(ExprManager::NegateExpr(q)) + "]"] = true;
  EXPECT_TRUE(ExprManager::DisjointExprs(p, q));
  size_t calls = tp.Calls();
  EXPECT_TRUE(ExprManager::DisjointExprs(q, p));
  EXPECT_EQ(tp.Calls(), calls);
}

struct PreCase {
  const char* what;
  Expr a, b;
  // 1 when the relation holds, 0 when it is refuted, -1 when the check before the prover cannot
  // decide.
  int res;
};

TEST_F(Prove, DisjointPatterns) {
  Expr a0 = ExprManager::GetBrackExpr(Id("a"), C(0));
  Expr a1 = ExprManager::GetBrackExpr(Id("a"), C(1));
  // RED and GREEN are enumeration constants; y and z are variables.
  Database::enumValues["RED"] = C(0);
  Database::enumValues["GREEN"] = C(1);
  // Shares the value of RED, so different names alone must not count as different values.
  Database::enumValues["ALSO_RED"] = C(0);
  // Deciding takes two sides known to differ: 1 and 2 do, while y and z may be equal. x < 1 and x
  // == 2 do exclude each other, yet the check leaves them at -1 for the prover.
  std::vector<PreCase> cases = {
      {"x == 1, x == 2", B(x(), EQ, C(1)), B(x(), EQ, C(2)), 1},
      {"x == 1, x == 1", B(x(), EQ, C(1)), B(x(), EQ, C(1)), 0},
      {"x == 1, x != 1", B(x(), EQ, C(1)), B(x(), NE, C(1)), 1},
      {"x != 1, x == 1", B(x(), NE, C(1)), B(x(), EQ, C(1)), 1},
      {"x == 1, x != 2", B(x(), EQ, C(1)), B(x(), NE, C(2)), 0},
      {"x == RED, x == GREEN", B(x(), EQ, Id("RED")), B(x(), EQ, Id("GREEN")), 1},
      {"x == RED, x == ALSO_RED (same value)", B(x(), EQ, Id("RED")), B(x(), EQ, Id("ALSO_RED")), 0},
      {"x == y, x == z (variables may be equal)", B(x(), EQ, y()), B(x(), EQ, Id("z")), -1},
      {"x == RED, x == y", B(x(), EQ, Id("RED")), B(x(), EQ, y()), -1},
      {"1 == x, x == 2", B(C(1), EQ, x()), B(x(), EQ, C(2)), 1},
      {"x == a[0], x == a[1]", B(x(), EQ, a0), B(x(), EQ, a1), -1},
      {"x == 1, x == y", B(x(), EQ, C(1)), B(x(), EQ, y()), -1},
      {"x == 1, y == 1 (constant not shared)", B(x(), EQ, C(1)), B(y(), EQ, C(1)), -1},
      {"x < 1, x == 2", B(x(), '<', C(1)), B(x(), EQ, C(2)), -1},
      {"0, y", C(0), y(), 1},
      {"y, x && 0", y(), B(x(), AND, C(0)), 1},
      {"x, x", x(), x(), 0},
      {"x, y", x(), y(), -1},
  };
  for (const PreCase& c : cases) EXPECT_EQ(ExprManagerTestAccess::Disjoint(c.a, c.b), c.res) << c.what;
  EXPECT_EQ(tp.Calls(), 0u);
  Database::enumValues.clear();
}

TEST_F(Prove, ImpliesPrecheck) {
  // The fourth row is 0 and not -1: x = 1 meets the first side and fails the second, so the
  // implication is refuted.
  std::vector<PreCase> cases = {
      {"same", x(), x(), 1},
      {"valid conclusion", x(), C(5), 1},
      {"x == 1 implies x != 2", B(x(), EQ, C(1)), B(x(), NE, C(2)), 1},
      {"x == 1 against x == 2", B(x(), EQ, C(1)), B(x(), EQ, C(2)), 0},
      {"ids", x(), y(), -1},
  };
  for (const PreCase& c : cases) EXPECT_EQ(ExprManagerTestAccess::Implies(c.a, c.b), c.res) << c.what;
  EXPECT_EQ(tp.Calls(), 0u);
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(x(), x()), 1);
  EXPECT_EQ(ExprManagerTestAccess::Equivalent(x(), y()), -1);
  EXPECT_EQ(ExprManagerTestAccess::Negated(x(), x()), 0);
  EXPECT_EQ(ExprManagerTestAccess::Negated(x(), y()), -1);
}

TEST_F(Prove, SeveralAntecedents) {
  Expr a = B(x(), EQ, C(1)), b = B(y(), '>', C(0)), c = B(x(), EQ, C(2));
  // Every consequent is disjoint from some antecedent: refuted, once the
  // conjunction is not contradictory.
  EXPECT_FALSE(ExprManager::ProveImplies({a, b}, {c}));
  // Questions about contradiction end in =>[], so a text with =>[x would mean that the refuted
  // implication was asked.
  for (const std::string& q : tp.queries) EXPECT_EQ(q.find("=>[x"), std::string::npos) << q;
  // One antecedent implies a consequent.
  EXPECT_TRUE(ExprManager::ProveImplies({a, b}, {B(x(), NE, C(3))}));
  // Also when it is not the first one.
  Expr first = B(Id("sa_first"), '>', C(0)), second = B(Id("sa_second"), EQ, C(1));
  size_t calls = tp.Calls();
  EXPECT_TRUE(ExprManager::ProveImplies({first, second}, {B(Id("sa_second"), NE, C(2))}));
  EXPECT_EQ(tp.Calls(), calls);
}

TEST_F(Prove, ContradictoryAntecedentsImplyAnything) {
  Expr p = B(Id("u"), '>', C(0)), q = B(Id("u"), '<', C(0)), w = B(Id("w"), '>', C(0));
  // u cannot be above and below 0, so the antecedents are contradictory and imply w > 0, which
  // says nothing about u.
  std::string pair = "[" + T(*S{p, q}.begin()) + "," + T(*S{p, q}.rbegin()) + "]=>[]";
  tp.answers[pair] = true;
  EXPECT_TRUE(ExprManager::ProveImplies({p, q}, {w}));
  // The implication itself never reaches the prover.
  for (const std::string& s : tp.queries) EXPECT_FALSE(s[1] == 'u' && s.find("=>[w") != std::string::npos) << s;
  EXPECT_NE(std::find(tp.queries.begin(), tp.queries.end(), pair), tp.queries.end());
}

}  // namespace
}  // namespace zorva
