// Control locations: construction, copies, text forms, call sites.
#include "ContLoc.h"
#include "LocState.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

using Loc = SpecTest;

// Checks a single ContLoc: its initial values, what a copy shares with its source, its text form
// and how a call is taken apart. Locations are built directly, often with a null ProcInfo, and
// AbsOf reaches the saved successor. Which expression fields must be set before ToString depends
// on the type, and a missing one is an internal error.
TEST_F(Loc, FreshLocationHasNoEdgesAndNoKeys) {
  ProcInfo p;
  ContLoc l(&p, ContLoc::ASSIGN);
  EXPECT_EQ(l.GetLocType(), ContLoc::ASSIGN);
  EXPECT_EQ(l.GetProcInfo(), &p);
  // The number starts at 0, which is also a valid position, so it does not show whether a location
  // was numbered. The keys use -1 for unset.
  EXPECT_EQ(l.locId, 0);
  EXPECT_EQ(l.indCallKey, -1);
  EXPECT_EQ(l.lhsKey, -1);
  EXPECT_FALSE(l.useful);
  EXPECT_FALSE(l.fairLoop);
  EXPECT_EQ(l.tAction.GetIndex(), 0);
  EXPECT_EQ(l.GetTSucc(), nullptr);
  EXPECT_EQ(l.GetESucc(), nullptr);
  EXPECT_EQ(l.GetCallSucc(), nullptr);
  EXPECT_EQ(AbsOf(l).savedTSucc, nullptr);
  EXPECT_TRUE(l.GetLocExpr().IsNull() && l.GetLocLhs().IsNull() && l.GetLocRhs().IsNull());
  EXPECT_TRUE(l.predLocs.empty() && l.tSkipPath.empty() && l.liveVars.empty());
}

TEST_F(Loc, CopySharesNeighboursAndOwnsItsContainers) {
  ProcInfo p;
  ContLoc a(&p, ContLoc::BRANCH), t(&p, ContLoc::FINAL), e(&p, ContLoc::FINAL);
  a.SetLocExpr(B(Id("x"), '>', C(0)));
  a.tSucc = &t;
  a.eSucc = &e;
  a.predLocs.insert(&t);
  a.liveVars.insert("x");
  a.useful = true;
  // The successor pointers are copied as they are, so both locations lead to the same neighbours.
  // The sets are copied by value, so the changes to b below must not reach a.
  ContLoc b(a);
  EXPECT_EQ(b.GetTSucc(), &t);
  EXPECT_EQ(b.GetESucc(), &e);
  EXPECT_EQ(b.GetProcInfo(), &p);
  EXPECT_EQ(b.predLocs, a.predLocs);
  EXPECT_TRUE(b.useful);
  EXPECT_EQ(b.ToString(), a.ToString());
  b.liveVars.insert("y");
  b.predLocs.clear();
  EXPECT_EQ(a.liveVars.size(), 1u);
  EXPECT_EQ(a.predLocs.size(), 1u);
}

TEST_F(Loc, TextForms) {
  Expr x = Id("x"), y = Id("y");
  struct Case {
    int type;
    Expr expr, lhs, rhs;
    std::string text;
  };
  // The texts are compared exactly, including the two spaces before the closing parenthesis of the
  // call. The empty expression is not a null one: it prints as ().
  const Case cases[] = {
      {ContLoc::BREAK, {}, {}, {}, "break location"},
      {ContLoc::RETURN, y, {}, {}, "return ( y )"},
      {ContLoc::RETURN, ExprManager::GetEmptyExpr(), {}, {}, "return ( () )"},
      {ContLoc::FINAL, {}, {}, {}, "final location"},
      {ContLoc::LABEL, {}, {}, {}, "label location"},
      {ContLoc::CASE, {}, {}, {}, "case location"},
      {ContLoc::DEFAULT, {}, {}, {}, "default location"},
      {ContLoc::CONTINUE, {}, {}, {}, "continue location"},
      {ContLoc::GOTO, {}, {}, {}, "goto location"},
      {ContLoc::ASSIGN, {}, x, B(y, '+', C(1)), "x = y + 1"},
      {ContLoc::CALL, {}, Id("temp_var_9"), Call(Id("f"), {x, C(2)}), "temp_var_9 = f ( x , 2  )"},
      {ContLoc::BRANCH, B(x, '<', y), {}, {}, "branch ( x < y )"},
  };
  for (const Case& c : cases) {
    ContLoc l(nullptr, c.type);
    l.SetLocExpr(c.expr);
    l.SetLocLhs(c.lhs);
    l.SetLocRhs(c.rhs);
    EXPECT_EQ(l.ToString(), c.text) << c.type;
  }
}

TEST_F(Loc, TextOfIncompleteLocationIsInternalError) {
  ContLoc a(nullptr, ContLoc::ASSIGN);
  // The right side stays null. An assignment needs both sides, so one alone must still fail.
  a.SetLocLhs(Id("x"));
  EXPECT_DEATH(a.ToString(), "!locLhs.IsNull\\(\\) && !locRhs.IsNull\\(\\)");
  ContLoc b(nullptr, ContLoc::BRANCH);
  EXPECT_DEATH(b.ToString(), "!locExpr.IsNull\\(\\)");
  // This number matches no location type, so ToString ends in its false assertion.
  ContLoc c(nullptr, 10100);
  EXPECT_DEATH(c.ToString(), "false");
}

TEST_F(Loc, CallSiteOnlyForCalls) {
  Expr x = Id("x");
  std::pair<Expr, std::list<Expr>> comps{Id("keep"), {x}};
  ContLoc a(nullptr, ContLoc::ASSIGN);
  a.SetLocLhs(x);
  a.SetLocRhs(Call(Id("f"), {x}));
  // The type decides, not the right side: this location holds a call but is an assignment. The
  // pair passed in must stay as it was.
  EXPECT_FALSE(a.IsCallSite(comps));
  EXPECT_EQ(Text(comps.first), "keep");
  ContLoc c(nullptr, ContLoc::CALL);
  c.SetLocLhs(x);
  // The callee may be any expression, so a call through a pointer gives the dereference itself as
  // the first component.
  c.SetLocRhs(Call(Un(Id("fp"), '*'), {x, C(3)}));
  ASSERT_TRUE(c.IsCallSite(comps));
  EXPECT_EQ(Text(comps.first), "* fp");
  // The arguments are appended to what the list held.
  ASSERT_EQ(comps.second.size(), 3u);
  EXPECT_EQ(Text(comps.second.back()), "3");
}

}  // namespace
}  // namespace test
}  // namespace zorva
