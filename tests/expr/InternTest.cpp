// Interning: one canonical node per distinct expression.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ExprTestUtil.h"

namespace zorva {
namespace {

using namespace test;

// Made during static initialisation, before the manager's own statics may
// have been constructed.
const Expr early = ExprManager::GetBinaryExpr(ExprManager::GetIdExpr("made_early"),
                                              ExprManager::GetIntConstExpr(0), '+');

// The early expression was made_early + 0, which reduces to the identifier alone. Equality also
// shows that nodes made during static initialisation are still known to the manager afterwards.
TEST(Intern, WorksDuringStaticInitialisation) {
  EXPECT_EQ(early, Id("made_early"));
}

TEST(Intern, EqualTreesGiveOneNode) {
  Raw a = RBin(RId("x"), '+', RInt(1));
  Raw b = RBin(RId("x"), '+', RInt(1));
  Expr ea(a.get());
  Expr eb(b.get());
  EXPECT_EQ(ea, eb);
  // The canonical node is a separate object, so the caller may free its raw tree without harming
  // ea.
  EXPECT_NE(ea.GetExpr(), a.get());
  EXPECT_EQ(ea, B(Id("x"), '+', C(1)));
  EXPECT_EQ(ea.ToString(), "x + 1 ");
  // A canonical node interns to itself.
  EXPECT_EQ(ExprManager::Intern(ea.GetExpr()), ea.GetExpr());
  EXPECT_EQ(Expr(ea.GetExpr()).GetExpr(), ea.GetExpr());
  // The raw tree stays the caller's and unchanged.
  EXPECT_EQ(a->ToString(), "x + 1 ");
}

TEST(Intern, EveryInternableKind) {
  ExprList args;
  // The list takes over the nodes, so each unique_ptr gives its node up with release().
  args.AddExpr(RId("a").release());
  args.AddExpr(RInt(2).release());
  std::vector<Raw> raws;
  raws.push_back(Raw(new ParExpr(RId("f").get(), &args, -1)));
  raws.push_back(Raw(new ConstExpr("'c'", -1)));
  raws.push_back(Raw(new StrExpr("\"s\"", -1)));
  raws.push_back(Raw(new BrackExpr(RId("a").get(), RId("i").get(), -1)));
  raws.push_back(Raw(new DotExpr(RId("s").get(), "f", -1)));
  raws.push_back(Raw(new ArrowExpr(RId("p").get(), "f", -1)));
  raws.push_back(RUn('*', RId("p")));
  raws.push_back(Raw(new EmptyExpr(-1)));
  for (const Raw& r : raws) {
    Expr e1(r.get());
    // The clone has other addresses, so the second lookup can succeed only by comparing content.
    std::unique_ptr<BasicExpr> copy(r->Clone());
    Expr e2(copy.get());
    EXPECT_EQ(e1, e2) << r->ToString();
    EXPECT_EQ(e1.ToString(), r->ToString());
  }
}

// Argument order, the access operator and the node kind are all part of the key: f(a, b) differs
// from f(b, a), s.f from s->f, and a constant "x" from a string "x".
TEST(Intern, BuildersKeyOnTheirParts) {
  EXPECT_EQ(Id("x"), Id("x"));
  EXPECT_NE(Id("x"), Id("y"));
  EXPECT_EQ(C(5), C(5));
  EXPECT_EQ(ExprManager::GetParExpr(Id("f"), {Id("a"), Id("b")}),
            ExprManager::GetParExpr(Id("f"), {Id("a"), Id("b")}));
  EXPECT_NE(ExprManager::GetParExpr(Id("f"), {Id("a"), Id("b")}),
            ExprManager::GetParExpr(Id("f"), {Id("b"), Id("a")}));
  EXPECT_NE(ExprManager::GetDotExpr(Id("s"), "f"), ExprManager::GetArrowExpr(Id("s"), "f"));
  EXPECT_EQ(ExprManager::GetConstExpr("1.5"), ExprManager::GetConstExpr("1.5"));
  EXPECT_NE(ExprManager::GetConstExpr("x"), ExprManager::GetStrExpr("x"));
  // Canonical children are shared, not copied.
  Expr call = ExprManager::GetParExpr(Id("f"), {Id("a")});
  const ParExpr* p = static_cast<const ParExpr*>(call.GetExpr());
  // These compare addresses: the call points at the very nodes that Id returns.
  EXPECT_EQ(p->proc, Id("f").GetExpr());
  EXPECT_EQ(p->args->data.front(), Id("a").GetExpr());
}

// The call key 42 is not carried over into the canonical node, while the raw node keeps it.
TEST(Intern, CanonicalNodesCarryMinusOne) {
  Raw x = RId("ck_var", 42);
  Expr e(x.get());
  EXPECT_EQ(e.GetExpr()->callKey, -1);
  EXPECT_EQ(x->callKey, 42);
}

TEST(Intern, EmptyExprIsOneNode) {
  Expr e = ExprManager::GetEmptyExpr();
  EXPECT_TRUE(e.IsEmptyExpr());
  EXPECT_FALSE(e.IsIdExpr());
  // Emptying the caches must not lead to a second empty node, or handles made earlier would stop
  // comparing equal.
  ExprManager::ClearCaches();
  EXPECT_EQ(ExprManager::GetEmptyExpr(), e);
  EmptyExpr raw(-1);
  EXPECT_EQ(Expr(&raw), e);
}

// Simplification happens on interning too, not just in the builders: x + 0 becomes x, and !!(x <
// y) becomes x < y.
TEST(Intern, NormalFormsApplyToParsedTrees) {
  Raw sum = RBin(RId("x"), '+', RInt(0));
  EXPECT_EQ(Expr(sum.get()), Id("x"));
  Raw notnot = RUn('!', RUn('!', RBin(RId("x"), '<', RId("y"))));
  EXPECT_EQ(Expr(notnot.get()), ExprManager::GetBinaryExpr(Id("x"), Id("y"), '<'));
}

TEST(Intern, OrderFollowsCreation) {
  // The names run against the alphabet, so sorting by text would fail here. They must not be
  // interned anywhere earlier, since the first creation fixes the serial number.
  Expr a = Id("order_first_name_zz");
  Expr b = Id("order_second_name_aa");
  EXPECT_LT(a.GetExpr()->GetSerial(), b.GetExpr()->GetSerial());
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  std::set<Expr> s = {b, a};
  EXPECT_EQ(*s.begin(), a);
  // A null handle sorts before a real node and can therefore be compared, though asking for its
  // kind asserts.
  EXPECT_TRUE(Expr() < a);
  EXPECT_TRUE(Expr().IsNull());
  // Raw nodes have no serial number.
  EXPECT_EQ(RId("q")->GetSerial(), -1);
}

// Handles held across a clearing, as happens around OptionScope, stay valid and equal to newly
// built ones.
TEST(Intern, ClearCachesKeepsNodes) {
  Expr e = B(Id("kept"), '*', Id("node"));
  ExprManager::ClearCaches();
  EXPECT_EQ(B(Id("kept"), '*', Id("node")), e);
}

TEST(InternDeath, KindsThatCannotBeInterned) {
  AssignExpr assign(RId("x").get(), RInt(1).get(), -1);
  // The message goes to stdout, but gtest matches stderr only, so dup2 redirects descriptor 1
  // inside the dying process.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Expr e(&assign);
      },
      testing::ExitedWithCode(1),
      "ERROR: illegal use of expression x = 1 : check your source and specification files \\.\\.\\.");
  IncExpr inc(RId("i").get(), Database::POST_INC, -1);
  // The increment lives on the stack, so Raw gets a clone that it may delete. The error then names
  // the inner expression i ++ and not the whole sum.
  Raw sum = RBin(RId("y"), '+', Raw(inc.Clone()));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Expr e(sum.get());
      },
      testing::ExitedWithCode(1), "illegal use of expression i \\+\\+ :");
  EXPECT_DEATH(Expr(static_cast<const BasicExpr*>(nullptr)), "Assertion");
  EXPECT_DEATH(Expr().IsIdExpr(), "Assertion");
}

}  // namespace
}  // namespace zorva
