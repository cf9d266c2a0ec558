// Predicates of a control location and predicate sets: valuations,
// merging, derived predicates, numbering and the valuation-mapping cache.
#include <optional>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "PredSet.h"
#include "Predicate.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// These sit beside the plain character codes such as '<' and '>' as the operator argument of B;
// both are above 255, so they cannot collide with one.
constexpr int LE = 267, GE = 268;

// Expected sets are compared as expressions, so the tests build negations with the library's own
// NegateExpr instead of writing the opposite comparison by hand.
Expr Not(const Expr& e) { return ExprManager::NegateExpr(e); }

// Comparing texts keeps the order of the cases significant and makes a failed expectation
// readable.
std::vector<std::string> Texts(const std::vector<Expr>& v) {
  std::vector<std::string> r;
  for (const Expr& e : v) r.push_back(Text(e));
  return r;
}
// The order is kept on purpose: the expectations below also fix the sequence in which valuations
// are produced, not just which ones appear.
std::vector<long> Longs(const std::vector<PVal>& v) {
  std::vector<long> r;
  for (const PVal& x : v) r.push_back(x.ToSL());
  return r;
}

// Both locations serve as history keys, so it is their addresses that count. Tests that make no
// explicit use of b start from histories naming a alone, which lets a later entry for b show where
// a case came from. PredSetReal below is an alias of this fixture.
class PredicateReal : public RealProverTest {
 protected:
  ContLoc a{nullptr, ContLoc::ASSIGN};
  ContLoc b{nullptr, ContLoc::ASSIGN};
  Expr x = Id("x"), y = Id("y"), z = Id("z");

  // The mapping cache is static and outlives a single test. Several tests expect exact values of
  // mapCacheCount, so it has to start at zero.
  void SetUp() override {
    RealProverTest::SetUp();
    PredSet::ClearMapCache();
  }
  // CreateFromExprsBoundsTheVisits changes the static loop bound. Without this reset a bound of 3
  // would leak into the next test, which expects a case with two visits to be dropped.
  void TearDown() override {
    Database::MAX_PRED_INFER_LOOP = 1;
    PredSet::ClearMapCache();
    RealProverTest::TearDown();
  }

  Predicate One(const Expr& e) { return Predicate(e, Predicate::REQUIRED, {&a, 1}); }
  // Cases with a history {a: 1} each.
  Predicate Many(const std::vector<Expr>& es, int kind = Predicate::REQUIRED) {
    // One history per case is required: the vector constructor checks that both sizes agree.
    // Sharing {a: 1} makes the cases indistinguishable by history until a test adds an entry for
    // b.
    PredHistory h;
    h[&a] = 1;
    return Predicate(es, kind, std::vector<PredHistory>(es.size(), h));
  }
  // UpdateValCount settles exhaustive and valNum from the cases. For x < 0, x > 0, x == 0 it finds
  // full coverage and three values; without the last case there are still three, because "no case
  // holds" takes value 0.
  Predicate Counted(const std::vector<Expr>& es) {
    Predicate p = Many(es);
    p.UpdateValCount();
    return p;
  }
};

// In a predicate that is not exhaustive, value 0 means that no case holds and value i means that
// case i - 1 holds. One case therefore gives two values.
TEST_F(PredicateReal, FreshPredicateHasTwoValuations) {
  Expr e = B(x, '>', C(0));
  Predicate p = One(e);
  EXPECT_EQ(p.ToString(), "<( x > 0 )>");
  EXPECT_FALSE(p.exhaustive);
  EXPECT_EQ(p.valNum, 2);
  ASSERT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.history[0], (PredHistory{{&a, 1}}));

  // ToExpr writes a false case as its negation.
  std::set<Expr> none, holds;
  p.ToExpr(0, none);
  p.ToExpr(1, holds);
  EXPECT_EQ(none, std::set<Expr>{Not(e)});
  EXPECT_EQ(holds, std::set<Expr>{e});
  // ToExprSets negates nothing: the first set of the pair holds the cases known false, the second
  // those known true. Swapping the two would invert the meaning of the facts.
  EXPECT_EQ(p.ToExprSets(0), std::make_pair(std::set<Expr>{e}, std::set<Expr>{}));
  EXPECT_EQ(p.ToExprSets(1), std::make_pair(std::set<Expr>{}, std::set<Expr>{e}));

  // The valuations form a cycle: after the last one, 1, the next is 0 again, so a loop over them
  // has to stop by itself.
  EXPECT_EQ(p.FirstValuation(), 0);
  EXPECT_EQ(p.NextValuation(0), 1);
  EXPECT_EQ(p.NextValuation(1), 0);
}

// Validity is asked of a lone case. With x > 0 beside it, even a tautology or a contradiction does
// not make the whole predicate valid or unsatisfiable.
TEST_F(PredicateReal, ValidAndUnsatNeedASingleCase) {
  Expr valid = B(x, EQ, x), unsat = B(x, NE, x);
  EXPECT_TRUE(One(valid).IsValid());
  EXPECT_FALSE(One(valid).IsUnsat());
  EXPECT_TRUE(One(unsat).IsUnsat());
  EXPECT_FALSE(One(B(x, '>', C(0))).IsValid());
  EXPECT_FALSE(One(B(x, '>', C(0))).IsUnsat());
  EXPECT_FALSE(Many({valid, B(x, '>', C(0))}).IsValid());
  EXPECT_FALSE(Many({unsat, B(x, '>', C(0))}).IsUnsat());
}

// z occurs just on the right of the second case, so a search that stopped at the first case or at
// left operands would miss it. Lists and sets of names are both accepted.
TEST_F(PredicateReal, ContainsAnyLvalueLooksAtEveryCase) {
  Predicate p = Many({B(x, '>', C(0)), B(y, '<', z)});
  EXPECT_TRUE(p.ContainsAnyLvalue(std::list<std::string>{"z"}));
  EXPECT_TRUE(p.ContainsAnyLvalue(std::set<std::string>{"x"}));
  EXPECT_FALSE(p.ContainsAnyLvalue(std::list<std::string>{"w"}));
}

TEST_F(PredicateReal, Merge) {
  // Merge moves cases out of its argument: after is what the target then holds and left is what
  // remains in the argument for the caller to place elsewhere. changed is the return value, and it
  // stays false when a case is dropped as redundant.
  struct Case {
    const char* name;
    std::vector<Expr> into, merged;
    std::vector<Expr> after, left;
    bool changed, exhaustive;
  };
  Expr xgt0 = B(x, '>', C(0));
  // The splits give disjoint cases, using integer arithmetic for neighbours. Merging 5 < x into x
  // > 4 gives 5 == x and 5 < x. By implication, x > 5 implies x > 0, so x > 0 becomes its negation
  // beside x > 5, and value 0 now stands for 1 to 5. In the K case x <= 0 implies x < 7, so both
  // are negated. These implication splits need a target with one case; with two, the new case is
  // left over.
  const Case cases[] = {
      {"negation dropped", {xgt0}, {Not(xgt0)}, {xgt0}, {}, false, false},
      {"equivalent dropped", {xgt0}, {B(C(0), '<', x)}, {xgt0}, {}, false, false},
      // The shifted comparisons are built as the normaliser writes them:
      // (x + 1) > 5 is the node of 4 < x, (x - 1) > 4 the node of 5 < x.
      {"stage A: covered by == and <",
       {B(C(5), EQ, x), B(C(5), '<', x)},
       {B(B(x, '+', C(1)), '>', C(5))},
       {B(C(5), EQ, x), B(C(5), '<', x)},
       {},
       false,
       false},
      {"stage A needs both marks",
       {B(C(5), EQ, x)},
       {B(B(x, '+', C(1)), '>', C(5))},
       {B(C(5), EQ, x), B(x, '<', C(5))},
       {},
       true,
       false},
      {"stage B: neighbour split",
       {B(x, '>', C(4))},
       {B(B(x, '-', C(1)), '>', C(4))},
       {B(C(5), EQ, x), B(C(5), '<', x)},
       {},
       true,
       false},
      {"x > 5 as written: no neighbour, split by implication",
       {B(x, '>', C(4))},
       {B(x, '>', C(5))},
       {Not(B(x, '>', C(4))), B(x, '>', C(5))},
       {},
       true,
       false},
      {"stage B: x <= 5 (written x < 6) split by x <= 4", {B(x, LE, C(5))}, {B(x, LE, C(4))},
       {B(x, EQ, C(5)), B(x, LE, C(4))}, {}, true, false},
      {"unrelated left over", {xgt0}, {B(y, '>', C(0))}, {xgt0}, {B(y, '>', C(0))}, false, false},
      {"disjoint cases appended, exhaustive",
       {B(x, '<', C(0))},
       {xgt0, B(x, EQ, C(0))},
       {B(x, '<', C(0)), xgt0, B(x, EQ, C(0))},
       {},
       true,
       true},
      {"I: p implies the single case",
       {xgt0},
       {B(x, '>', C(5))},
       {Not(xgt0), B(x, '>', C(5))},
       {},
       true,
       false},
      {"K: the negation implies the single case",
       {xgt0},
       {B(x, '<', C(7))},
       {Not(xgt0), Not(B(x, '<', C(7)))},
       {},
       true,
       false},
      {"J: the case implies p",
       {B(x, '>', C(5))},
       {xgt0},
       {B(x, '>', C(5)), Not(xgt0)},
       {},
       true,
       false},
      {"I with two cases left over",
       {xgt0, B(x, '>', C(1))},
       {B(x, '>', C(5))},
       {xgt0, B(x, '>', C(1))},
       {B(x, '>', C(5))},
       false,
       false},
      {"K with two cases left over",
       {xgt0, B(x, '>', C(1))},
       {B(x, '<', C(7))},
       {xgt0, B(x, '>', C(1))},
       {B(x, '<', C(7))},
       false,
       false},
      {"into an empty predicate", {}, {xgt0}, {xgt0}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Predicate t = Many(c.into);
    Predicate o = Many(c.merged);
    // An entry that the other cases lack makes the last merged case traceable.
    o.history.back()[&b] = 7;
    // Copied before the call, because Merge removes the cases it takes from o together with their
    // histories.
    PredHistory last = o.history.back();
    EXPECT_EQ(t.Merge(o), c.changed);
    EXPECT_EQ(Texts(t.valToExpr), Texts(c.after));
    EXPECT_EQ(Texts(o.valToExpr), Texts(c.left));
    // Cases and histories are parallel vectors in both predicates, so each removal or insertion
    // has to touch the two alike.
    EXPECT_EQ(o.history.size(), o.valToExpr.size());
    EXPECT_EQ(t.history.size(), t.valToExpr.size());
    EXPECT_EQ(t.exhaustive, c.exhaustive);
    // One extra value stands for "no case holds"; an exhaustive predicate has no such value. Three
    // appended cases that cover x give 3, while a lone case gives 2.
    EXPECT_EQ(t.valNum, static_cast<short>(t.valToExpr.size() + (c.exhaustive ? 0 : 1)));
    // A merged case keeps its own history.
    if (c.changed && c.left.empty() && c.merged.size() == 1) {
      // The incoming case ends up last. After the neighbour split, 5 == x is in front and 5 < x at
      // the back, and it is the back one that maps b to 7.
      EXPECT_EQ(t.history.back(), last);
    }
  }
}

TEST_F(PredicateReal, MergedCasesJoinLaterTests) {
  // x > 0 is appended first, so x > 0 itself comes back equivalent.
  Predicate t = Many({B(x, '<', C(0))});
  Predicate o = Many({B(x, '>', C(0)), B(C(0), '<', x)});
  EXPECT_TRUE(t.Merge(o));
  EXPECT_EQ(Texts(t.valToExpr), Texts(std::vector<Expr>{B(x, '<', C(0)), B(x, '>', C(0))}));
  EXPECT_TRUE(o.valToExpr.empty());
  // Two cases plus the value for neither, which here is x == 0.
  EXPECT_EQ(t.valNum, 3);
}

// Each case has the right side put in for the left side, and results that are valid or
// unsatisfiable are dropped. For x := 5, x > 0 turns into 5 > 0 and goes, while x == y turns into
// 5 == y and stays, giving two values. When nothing is rewritten the call returns false, yet out
// still receives the cases.
TEST_F(PredicateReal, GetAssignWP) {
  struct Case {
    const char* name;
    std::vector<Expr> cases;
    Expr lhs, rhs;
    std::vector<Expr> wp;
    bool rewritten;
    short valNum;
  };
  const Case cases[] = {
      {"valid result dropped", {B(x, '>', C(0)), B(x, EQ, y)}, x, C(5), {B(C(5), EQ, y)}, true, 2},
      {"unsatisfiable result dropped", {B(x, '>', C(0))}, x, C(-1), {}, true, 1},
      {"untouched", {B(x, '>', C(0)), B(x, EQ, y)}, z, C(1),
       {B(x, '>', C(0)), B(x, EQ, y)}, false, 3},
      {"rewritten", {B(y, '>', C(0))}, y, x, {B(x, '>', C(0))}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Predicate p = Many(c.cases, Predicate::TENTATIVE);
    // In the first row the last case moves from index 1 to 0, so this mark shows that its history
    // moved with it.
    p.history.back()[&b] = 3;
    Predicate out;
    EXPECT_EQ(p.GetAssignWP({c.lhs}, {c.rhs}, out), c.rewritten);
    EXPECT_EQ(Texts(out.valToExpr), Texts(c.wp));
    EXPECT_EQ(out.kind, Predicate::TENTATIVE);
    EXPECT_FALSE(out.exhaustive);
    // With both the tautology and the contradiction gone, an empty result still has one valuation.
    EXPECT_EQ(out.valNum, c.valNum);
    ASSERT_EQ(out.history.size(), out.valToExpr.size());
    if (!c.wp.empty()) {
      EXPECT_EQ(out.history.back(), p.history.back());
    }
  }
}

// Cases that the condition rules out are removed. Under x > 3, neither x < 0 nor x == 0 can hold,
// so x > 0 remains and the result is no longer exhaustive. y > 0 says nothing about x, so the
// three cases and the exhaustive flag survive. A contradiction removes them all.
TEST_F(PredicateReal, RestrictByExpr) {
  Predicate p = Counted({B(x, '<', C(0)), B(x, '>', C(0)), B(x, EQ, C(0))});
  p.history[1][&b] = 2;
  ASSERT_TRUE(p.exhaustive);
  struct Case {
    Expr cond;
    std::vector<Expr> kept;
    bool exhaustive;
  };
  const Case cases[] = {
      {B(x, '>', C(3)), {B(x, '>', C(0))}, false},
      {B(x, GE, C(0)), {B(x, '>', C(0)), B(x, EQ, C(0))}, false},
      {B(y, '>', C(0)), p.valToExpr, true},
      {B(x, NE, x), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.cond));
    Predicate out;
    p.RestrictByExpr(c.cond, out);
    EXPECT_EQ(Texts(out.valToExpr), Texts(c.kept));
    EXPECT_EQ(out.exhaustive, c.exhaustive);
    EXPECT_EQ(out.valNum, static_cast<short>(c.kept.size() + (c.exhaustive ? 0 : 1)));
    EXPECT_EQ(out.kind, Predicate::REQUIRED);
    if (!c.kept.empty() && c.kept[0] == B(x, '>', C(0))) {
      // x > 0 was case 1 and is now case 0, so its history must have moved down with it.
      EXPECT_EQ(out.history[0], p.history[1]);
    }
  }
}

// A case is copied with its count for the location raised by one, unless that count already
// exceeds the bound. With bound 1, counts 0 and 1 pass and count 2 is dropped, so there are two
// visits, one more than the bound.
TEST_F(PredicateReal, CreateFromExprsBoundsTheVisits) {
  struct Case {
    int bound;
    int visits;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{3, 4}}) {
    SCOPED_TRACE(c.bound);
    Database::MAX_PRED_INFER_LOOP = c.bound;
    Predicate p = One(B(x, '>', C(0)));
    int visits = 0;
    while (true) {
      Predicate out;
      p.CreateFromExprs(&b, out);
      if (out.valToExpr.empty()) {
        // Running out of cases leaves the single "no case holds" value, not an exhaustive
        // predicate with zero values.
        EXPECT_EQ(out.valNum, 1);
        EXPECT_FALSE(out.exhaustive);
        break;
      }
      ++visits;
      // This also ends the loop if the bound is not applied; otherwise the test would run forever.
      ASSERT_LE(visits, c.visits);
      EXPECT_EQ(out.history[0], (PredHistory{{&a, 1}, {&b, visits}}));
      EXPECT_EQ(out.valNum, 2);
      // Feeding the result back in imitates passing the same location again.
      p = out;
    }
    EXPECT_EQ(visits, c.visits);
  }
}

TEST_F(PredicateReal, CreateFromExprsKeepsTheOthersAndTheKind) {
  Predicate p = Many({B(x, '>', C(0)), B(x, '<', C(0))}, Predicate::TENTATIVE);
  // Two visits exceed the bound of 1, so this case is dropped, while the other has no entry for b
  // and starts at 1.
  p.history[0][&b] = 2;
  Predicate out;
  p.CreateFromExprs(&b, out);
  EXPECT_EQ(Texts(out.valToExpr), Texts(std::vector<Expr>{B(x, '<', C(0))}));
  EXPECT_EQ(out.history[0], (PredHistory{{&a, 1}, {&b, 1}}));
  EXPECT_EQ(out.kind, Predicate::TENTATIVE);
  // The counter is raised in the copy; the source history still has no entry for b.
  EXPECT_EQ(p.history[1], (PredHistory{{&a, 1}}));
}

TEST_F(PredicateReal, AllowedValuations) {
  Predicate open = Counted({B(x, '<', C(0)), B(x, '>', C(0))});
  Predicate full = Counted({B(x, '<', C(0)), B(x, '>', C(0)), B(x, EQ, C(0))});
  ASSERT_FALSE(open.exhaustive);
  ASSERT_TRUE(full.exhaustive);
  // Values of cases come first and 0 comes last. x > 3 implies x > 0, so the open predicate is
  // left with 2 alone; x == 0 refutes both cases and leaves 0. The full predicate has no "none"
  // value, so its numbers are the case indexes themselves: x >= 0 allows 1 and 2.
  struct Case {
    const Predicate* p;
    Expr cond;
    std::vector<short> vals;
  };
  const Case cases[] = {
      {&open, B(x, '>', C(3)), {2}},
      {&open, B(x, EQ, C(0)), {0}},
      {&open, B(y, '>', C(0)), {1, 2, 0}},
      {&full, B(x, GE, C(0)), {1, 2}},
      {&full, B(x, '<', C(-2)), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.cond));
    std::vector<short> vals;
    c.p->GetConsistentVals(c.cond, vals);
    EXPECT_EQ(vals, c.vals);
  }

  // Known facts, after y := x.
  std::pair<std::set<Expr>, std::set<Expr>> known{{B(x, '<', C(0))}, {B(x, '>', C(0))}};
  // With y := x, y < 0 reads as x < 0, known false, and y > 0 as x > 0, known true, so value 2 is
  // the sole answer. Without the assignment the facts about x say nothing about y.
  Predicate ys = Counted({B(y, '<', C(0)), B(y, '>', C(0))});
  std::vector<short> vals;
  ys.GetPossibleVals(known, {y}, {x}, vals);
  EXPECT_EQ(vals, (std::vector<short>{2}));
  vals.clear();
  ys.GetPossibleVals(known, {}, {}, vals);
  EXPECT_EQ(vals, (std::vector<short>{1, 2, 0}));
  vals.clear();
  // Now just x < 0 is known to be false, so y may be positive (2) or neither (0).
  known.second.clear();
  ys.GetPossibleVals(known, {y}, {x}, vals);
  EXPECT_EQ(vals, (std::vector<short>{2, 0}));
}

// Fatal paths, without the prover process.
class PredicateFatal : public SpecTest {};

TEST_F(PredicateFatal, IllegalValuations) {
  ContLoc loc(nullptr, ContLoc::ASSIGN);
  Expr e = B(Id("x"), '>', C(0));
  Predicate open(e, Predicate::REQUIRED, {&loc, 1});
  Predicate full({e, ExprManager::NegateExpr(e)}, Predicate::REQUIRED,
                 std::vector<PredHistory>(2));
  // Set by hand, since this fixture has no prover to establish coverage. The legal values are then
  // 0 and 1, which makes -1 and 2 the nearest illegal ones.
  full.exhaustive = true;
  full.valNum = 2;
  std::set<Expr> out;
  EXPECT_EXIT(FatalOnStdout([&] { open.ToExpr(2, out); }), testing::ExitedWithCode(1),
              "illegal predicate valuation in ToExpr \\.\\.\\.");
  EXPECT_EXIT(FatalOnStdout([&] { full.ToExpr(-1, out); }), testing::ExitedWithCode(1),
              "illegal predicate valuation in ToExpr \\.\\.\\.");
  EXPECT_EXIT(FatalOnStdout([&] { full.ToExprSets(2); }), testing::ExitedWithCode(1),
              "illegal predicate valuation in ToExprSets \\.\\.\\.");
  EXPECT_EXIT(FatalOnStdout([&] { open.ToExprSets(2); }), testing::ExitedWithCode(1),
              "illegal predicate valuation in ToExprSets \\.\\.\\.");
}

// The single-expression constructor rejects kind 2, and the vector constructor rejects one case
// without a history. The patterns are regular expressions, hence the escaped parentheses.
TEST_F(PredicateFatal, ConstructorInvariants) {
  ContLoc loc(nullptr, ContLoc::ASSIGN);
  Expr e = B(Id("x"), '>', C(0));
  EXPECT_DEATH(Predicate(e, 2, {&loc, 1}), "k == REQUIRED");
  EXPECT_DEATH(Predicate({e}, 0, std::vector<PredHistory>()),
               "exprs.size\\(\\) == hist.size\\(\\)");
  // Kinds above TENTATIVE are accepted here.
  EXPECT_EQ(Predicate({e}, 5, std::vector<PredHistory>(1)).kind, 5);
}

using PredSetReal = PredicateReal;

// The number of valuations is a product over the predicates, so without predicates it is 1: a
// single valuation with index 0 and no digits. Stepping past it must give an invalid one, or a
// loop would not end.
TEST_F(PredSetReal, EmptySet) {
  PredSet s;
  EXPECT_EQ(s.ToString(), "[]");
  EXPECT_EQ(s.valNum, PVal(1));
  EXPECT_TRUE(s.weights.empty());
  PredVal v = s.FirstVal();
  EXPECT_EQ(v.index, PVal(0));
  EXPECT_TRUE(v.vals.empty());
  ASSERT_TRUE(s.IsValidVal(v));
  EXPECT_FALSE(s.IsValidVal(s.NextVal(v)));

  PredSet nonEmpty;
  ASSERT_TRUE(nonEmpty.AddPred(One(B(x, '>', C(0)))));
  for (const PredSet* src : {&s, &nonEmpty})
    for (long val : {0L, 1L}) {
      // The empty set has no valuation 1 to map from.
      if (src == &s && val == 1) continue;
      std::vector<PVal> out;
      s.MapVals(*src, val, {x}, {y}, out);
      EXPECT_EQ(Longs(out), std::vector<long>{0});
    }
  // Mapping into an empty set has one possible answer, so it leaves no cache entry.
  EXPECT_EQ(PredSet::mapCacheCount, 0);
  std::vector<PVal> out;
  s.GetConsistentVals(B(x, '>', C(0)), out);
  EXPECT_EQ(Longs(out), std::vector<long>{0});
}

// A valuation index is a mixed-radix number with the first predicate as the lowest digit. Sizes 2
// and 3 give weights 1 and 2 and six valuations; index 5 is 1 * 1 + 2 * 2, so its digits are {1,
// 2}.
TEST_F(PredSetReal, NumberingOfTwoAndThreeValues) {
  PredSet s;
  ASSERT_TRUE(s.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(s.AddPred(Many({B(y, '<', C(0)), B(y, '>', C(0))})));
  ASSERT_EQ(s.preds.size(), 2u);
  EXPECT_EQ(s.preds[1].valNum, 3);
  EXPECT_EQ(Longs(s.weights), (std::vector<long>{1, 2}));
  EXPECT_EQ(s.valNum, PVal(6));
  EXPECT_EQ(s.ToString(), "[<( x > 0 )>,<( y < 0 )( y > 0 )>]");

  PredVal five = s.DecodeVal(5);
  EXPECT_EQ(five.index, PVal(5));
  EXPECT_EQ(five.vals, (std::vector<short>{1, 2}));
  // Unlike Predicate::NextValuation, the set does not wrap: the index becomes valNum, which
  // IsValidVal rejects as the end mark.
  PredVal next = s.NextVal(five);
  EXPECT_EQ(next.index, PVal(6));
  EXPECT_FALSE(s.IsValidVal(next));

  std::vector<long> seen;
  for (PredVal v = s.FirstVal(); s.IsValidVal(v); v = s.NextVal(v)) {
    seen.push_back(v.index.ToSL());
    // Stepping digit by digit and decoding the index must agree, or indexes obtained one way would
    // be misread the other way.
    EXPECT_EQ(s.DecodeVal(v.index).vals, v.vals);
  }
  EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3, 4, 5}));

  std::set<Expr> holds;
  // A nonzero digit adds just the case that holds, so the false y < 0 is not listed; digit 0 adds
  // the negation of each case.
  s.ValToExprs({1, 2}, holds);
  EXPECT_EQ(holds, (std::set<Expr>{B(x, '>', C(0)), B(y, '>', C(0))}));
  std::set<Expr> none;
  s.ValToExprs({0, 0}, none);
  EXPECT_EQ(none, (std::set<Expr>{Not(B(x, '>', C(0))), Not(B(y, '<', C(0))),
                                  Not(B(y, '>', C(0)))}));
  EXPECT_EQ(s.ValToExprSets({0, 1}),
            std::make_pair(std::set<Expr>{B(x, '>', C(0)), B(y, '>', C(0))},
                           std::set<Expr>{B(y, '<', C(0))}));
}

TEST_F(PredSetReal, GetConsistentVals) {
  PredSet s;
  ASSERT_TRUE(s.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(s.AddPred(Many({B(y, '<', C(0)), B(y, '>', C(0))})));
  struct Case {
    Expr cond;
    std::vector<long> vals;
  };
  // The first predicate varies slowest, with 0 last in each digit. For x > 3 the x digit is 1 and
  // the y digits are 1, 2, 0, giving 1 + 2 = 3, 1 + 4 = 5 and 1 + 0 = 1. The constant true
  // condition instead yields plain numeric order.
  const Case cases[] = {
      {C(1), {0, 1, 2, 3, 4, 5}},
      {B(x, '>', C(3)), {3, 5, 1}},
      {B(y, EQ, C(0)), {1, 0}},
      // A contradiction implies the first case of each predicate.
      {B(x, NE, x), {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.cond));
    std::vector<PVal> out;
    s.GetConsistentVals(c.cond, out);
    EXPECT_EQ(Longs(out), c.vals);
  }
}

TEST_F(PredSetReal, TriviallyTrueOrFalsePredicateChangesNothing) {
  PredSet src, s;
  ASSERT_TRUE(src.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(s.AddPred(One(B(y, '>', C(0)))));
  std::vector<PVal> out;
  // Fills the cache with one entry, so that the loop can show that a rejected predicate does not
  // flush it.
  s.MapVals(src, 1, {y}, {x}, out);
  ASSERT_EQ(PredSet::mapCacheCount, 1);
  std::string before = s.ToString();
  for (const Expr& e : {C(1), C(0), B(x, EQ, x), B(x, NE, x)}) {
    SCOPED_TRACE(Text(e));
    EXPECT_FALSE(s.AddPred(One(e)));
    EXPECT_EQ(s.ToString(), before);
    EXPECT_EQ(Longs(s.weights), std::vector<long>{1});
    EXPECT_EQ(s.valNum, PVal(2));
    EXPECT_EQ(PredSet::mapCacheCount, 1);
  }
}

TEST_F(PredSetReal, AddPredMergedAwayStillReportsTheChange) {
  PredSet src, s;
  ASSERT_TRUE(src.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(s.AddPred(One(B(x, '>', C(4)))));
  std::vector<PVal> out;
  s.MapVals(src, 1, {}, {}, out);
  ASSERT_EQ(PredSet::mapCacheCount, 1);

  // Splitting x > 4 uses up the whole new predicate, so the set still has one, but that one grows
  // from two values to three. Old indexes no longer mean the same, which is why true is returned
  // and the cached mapping is dropped.
  EXPECT_TRUE(s.AddPred(One(B(B(x, '-', C(1)), '>', C(4)))));
  ASSERT_EQ(s.preds.size(), 1u);
  EXPECT_EQ(Texts(s.preds[0].valToExpr),
            Texts(std::vector<Expr>{B(C(5), EQ, x), B(C(5), '<', x)}));
  EXPECT_EQ(s.valNum, PVal(3));
  EXPECT_EQ(PredSet::mapCacheCount, 0);

  // Equal again: nothing changes.
  EXPECT_FALSE(s.AddPred(One(B(C(5), '<', x))));
  EXPECT_EQ(s.valNum, PVal(3));
}

// 0 < x is equivalent to the existing x > 0 and adds nothing; the other two are appended in their
// order. Three predicates of two values give weights 1, 2, 4 and eight valuations.
TEST_F(PredSetReal, MergeAddsInOrder) {
  PredSet s, o;
  ASSERT_TRUE(s.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(o.AddPred(One(B(C(0), '<', x))));
  ASSERT_TRUE(o.AddPred(One(B(y, '>', C(0)))));
  ASSERT_TRUE(o.AddPred(One(B(z, '>', C(0)))));
  s.Merge(o);
  ASSERT_EQ(s.preds.size(), 3u);
  EXPECT_EQ(Text(s.preds[1].valToExpr[0]), Text(B(y, '>', C(0))));
  EXPECT_EQ(Text(s.preds[2].valToExpr[0]), Text(B(z, '>', C(0))));
  EXPECT_EQ(Longs(s.weights), (std::vector<long>{1, 2, 4}));
  EXPECT_EQ(s.valNum, PVal(8));

  s.Clear();
  EXPECT_TRUE(s.preds.empty());
  EXPECT_EQ(s.valNum, PVal(1));
  EXPECT_TRUE(s.weights.empty());
}

TEST_F(PredSetReal, MapVals) {
  PredSet src, dst;
  ASSERT_TRUE(src.AddPred(One(B(x, '>', C(0)))));
  ASSERT_TRUE(dst.AddPred(One(B(y, '>', C(0)))));
  ASSERT_TRUE(dst.AddPred(One(B(z, '>', C(0)))));
  struct Case {
    long srcVal;
    std::list<Expr> lhs, rhs;
    std::vector<long> vals;
  };
  // In dst the y digit has weight 1 and the z digit weight 2. With y := x and x > 0 true, y is 1
  // and z is 1 or 0, which gives 3 and 1.
  const Case cases[] = {
      // y := x carries x > 0 into y > 0; z > 0 takes both values.
      {1, {y}, {x}, {3, 1}},
      // Digit 0 has no map entry: y > 0 is rewritten and found false.
      {0, {y}, {x}, {2, 0}},
      // No assignment: nothing matches, every combination.
      {1, {}, {}, {3, 1, 2, 0}},
      // z := x and y := x together.
      {1, {y, z}, {x, x}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srcVal);
    std::vector<PVal> out;
    dst.MapVals(src, c.srcVal, c.lhs, c.rhs, out);
    EXPECT_EQ(Longs(out), c.vals);
  }
  // Four calls leave three entries; the first two name the same sets and assignment and differ
  // just in the source valuation. The counter must match the real size of the map.
  EXPECT_EQ(PredSet::mapCacheCount, 3);
  EXPECT_EQ(PredSet::mapCache.size(), 3u);
  PredSet::ClearMapCache();
  EXPECT_EQ(PredSet::mapCacheCount, 0);
  EXPECT_TRUE(PredSet::mapCache.empty());
}

// The two sides number differently. The source is not exhaustive, so 2 means its second case, x >
// 0. The destination is exhaustive, so y > 0 is 1 and y == 0 is 2, with no shift by one.
TEST_F(PredSetReal, MapValsIntoAnExhaustiveDestination) {
  PredSet src, dst;
  ASSERT_TRUE(src.AddPred(Many({B(x, '<', C(0)), B(x, '>', C(0))})));
  ASSERT_TRUE(dst.AddPred(Many({B(y, '<', C(0)), B(y, '>', C(0)), B(y, EQ, C(0))})));
  ASSERT_TRUE(dst.preds[0].exhaustive);
  std::vector<PVal> out;
  dst.MapVals(src, 2, {y}, {x}, out);
  EXPECT_EQ(Longs(out), std::vector<long>{1});
  out.clear();
  // x is neither negative nor positive: only y == 0 remains.
  dst.MapVals(src, 0, {y}, {x}, out);
  EXPECT_EQ(Longs(out), std::vector<long>{2});
}

TEST_F(PredSetReal, CacheEntriesGoWithTheirSet) {
  PredSet src;
  ASSERT_TRUE(src.AddPred(One(B(x, '>', C(0)))));
  // The optional builds a new set in the same storage after reset, which gives the repeated
  // address this test needs.
  std::optional<PredSet> dst;
  dst.emplace();
  ASSERT_TRUE(dst->AddPred(One(B(y, '>', C(0)))));
  const PredSet* first = &*dst;
  std::vector<PVal> out;
  dst->MapVals(src, 1, {y}, {x}, out);
  ASSERT_EQ(Longs(out), std::vector<long>{1});
  ASSERT_EQ(PredSet::mapCacheCount, 1);

  // Self-assignment drops what names the set.
  PredSet& alias = *dst;
  *dst = alias;
  EXPECT_EQ(PredSet::mapCacheCount, 0);
  EXPECT_EQ(dst->valNum, PVal(2));

  // A destroyed set's entry is never hit by a new set at the same address.
  dst->MapVals(src, 1, {y}, {x}, out);
  ASSERT_EQ(PredSet::mapCacheCount, 1);
  dst.reset();
  dst.emplace();
  ASSERT_EQ(&*dst, first);
  // A different predicate makes a stale hit visible: the old entry would give {1}, while z > 0 is
  // unrelated to y := x and must allow both values.
  ASSERT_TRUE(dst->AddPred(One(B(z, '>', C(0)))));
  out.clear();
  dst->MapVals(src, 1, {y}, {x}, out);
  EXPECT_EQ(Longs(out), (std::vector<long>{1, 0}));
  // The destroyed set's entry is still counted beside the new one; it is unreachable rather than
  // removed.
  EXPECT_EQ(PredSet::mapCacheCount, 2);

  // Source side: Clear and assignment drop the entries too.
  src.Clear();
  // Both remaining entries have src as their source, so clearing it removes them together.
  EXPECT_EQ(PredSet::mapCacheCount, 0);
  ASSERT_TRUE(src.AddPred(One(B(x, '>', C(0)))));
  dst->MapVals(src, 1, {y}, {x}, out);
  ASSERT_EQ(PredSet::mapCacheCount, 1);
  PredSet copy(src);
  // A copy has equal contents but its own serial, so it is a distinct set to the cache, and making
  // it leaves existing entries alone.
  EXPECT_NE(copy.GetSerial(), src.GetSerial());
  EXPECT_EQ(copy.ToString(), src.ToString());
  EXPECT_EQ(PredSet::mapCacheCount, 1);
  *dst = copy;
  // Assigning to the destination changes what its indexes mean, so the entry that names it goes.
  EXPECT_EQ(PredSet::mapCacheCount, 0);
}

}  // namespace
}  // namespace test
}  // namespace zorva
