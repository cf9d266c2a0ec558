// Substitution on node trees and on canonical expressions.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ExprTestUtil.h"
#include "Stmt.h"
#include "WPComputer.h"

namespace zorva {
namespace {

using namespace test;

using Nodes = std::list<const BasicExpr*>;

struct WpCase {
  const char* what;
  // lhs and rhs pair by position and are applied at once, so {x, y} by {y, x} swaps: x < y becomes
  // y < x.
  std::list<Expr> lhs, rhs;
  Expr e;
  // In wp mode the operand of '&' is left as it is, unless the whole address expression is itself
  // on the left.
  bool wpMode;
  const char* text;
};

Expr x() { return Id("x"); }
Expr y() { return Id("y"); }
Expr Addr(const Expr& e) { return U('&', e); }
Expr Deref(const Expr& e) { return U('*', e); }

Nodes N(const std::list<Expr>& l) {
  Nodes res;
  for (const Expr& e : l) res.push_back(e.GetExpr());
  return res;
}

TEST(WPComputer, Table) {
  Expr p = Id("p"), s = Id("s"), q = Id("q");
  Expr w = Id("w"), z = Id("z");
  Expr f = Id("f"), g = Id("g");
  Expr x1 = B(x(), '+', C(1));
  // A node is compared before its children, so x + 1 becomes w and not z + 1, and the first equal
  // pair wins. A replacement that meets '*', '->' or '&' is simplified, as * & a to a and & * q to
  // q.
  std::vector<WpCase> cases = {
      {"x by y in x + x", {x()}, {y()}, B(x(), '+', x()), true, "y + y"},
      {"swap", {x(), y()}, {y(), x()}, B(x(), '<', y()), true, "y < x"},
      {"top down", {x(), x1}, {z, w}, x1, true, "w"},
      {"first equal text wins", {x(), x()}, {Id("a"), Id("b")}, x(), true, "a"},
      {"address kept in wp mode", {x()}, {y()}, B(p, EQ, Addr(x())), true, "p == & x"},
      {"address rewritten when renaming", {x()}, {y()}, B(p, EQ, Addr(x())), false, "p == & y"},
      {"whole address matches", {Addr(x())}, {z}, B(Addr(x()), '+', C(1)), true, "z + 1"},
      {"whole address matches when renaming", {Addr(x())}, {z}, Addr(x()), false, "z"},
      {"deref of address", {p}, {Addr(Id("a"))}, B(Deref(p), '>', C(0)), true, "a > 0"},
      {"arrow on address", {p}, {Addr(s)}, B(ExprManager::GetArrowExpr(p, "f"), EQ, C(1)), true,
       "s . f == 1"},
      {"address of deref", {x()}, {Deref(q)}, Addr(x()), false, "q"},
      {"callee and arguments", {f, x()}, {g, y()}, ExprManager::GetParExpr(f, {x(), Id("k")}), true,
       "g ( y , k  )"},
      {"array and index", {Id("i")}, {C(2)}, ExprManager::GetBrackExpr(Id("a"), Id("i")), true,
       "a [ 2 ]"},
      {"dot operand", {s}, {Id("t")}, ExprManager::GetDotExpr(s, "f"), true, "t . f"},
      {"no match", {Id("nothing")}, {C(0)}, B(x(), '*', y()), true, "x * y"},
  };
  for (const WpCase& c : cases) {
    std::unique_ptr<BasicExpr> r(WPComputer::Replace(N(c.lhs), N(c.rhs), c.e.GetExpr(), c.wpMode));
    EXPECT_EQ(Util::TrimString(r->ToString()), c.text) << c.what;
    // The caller owns the result, so it is a new tree even when nothing matched, as in the last
    // row.
    EXPECT_NE(r.get(), c.e.GetExpr()) << c.what;
  }
}

TEST(WPComputer, UninternableKindsAreRebuilt) {
  Raw xr = RId("x", 4), yr = RId("y");
  QuestExpr qe(RId("c").get(), xr.get(), RInt(0).get(), -1);
  IncExpr inc(xr.get(), Database::PRE_INC, -1);
  AssignExpr as(xr.get(), &inc, -1);
  std::unique_ptr<BasicExpr> r1(WPComputer::Replace(xr.get(), yr.get(), &qe));
  EXPECT_EQ(r1->ToString(), "c ? y : 0 ");
  std::unique_ptr<BasicExpr> r2(WPComputer::Replace(xr.get(), yr.get(), &as, false));
  EXPECT_EQ(r2->ToString(), "y = ++ y ");
  // Copies of leaves keep their key, rebuilt nodes get -1.
  Raw call = RBin(xr, '+', RId("k", 9));
  // zz does not occur, so nothing is replaced; even so the binary node is rebuilt and gets callKey
  // -1, while the leaves keep 4 and 9.
  std::unique_ptr<BasicExpr> r3(WPComputer::Replace(RId("zz").get(), yr.get(), call.get()));
  const BinaryExpr* b = static_cast<const BinaryExpr*>(r3.get());
  EXPECT_EQ(b->lhs->callKey, 4);
  EXPECT_EQ(b->rhs->callKey, 9);
  EXPECT_EQ(b->callKey, -1);
  // The input is untouched and shares nothing with the result.
  EXPECT_NE(b->lhs, static_cast<const BinaryExpr*>(call.get())->lhs);
  // Freeing the result before reading call would expose a shared node.
  r3.reset();
  EXPECT_EQ(call->ToString(), "x + k ");
}

TEST(WPComputer, StatementExpressions) {
  AssignExpr a(RId("x").get(), RInt(1).get(), -1);
  ExprStmt s(&a);
  StmtList l;
  l.AddStmt(s.Clone());
  CompStmt c(&l);
  StmtExpr se(&c, -1);
  // A statement expression cannot be rewritten, so the two calls differ: wp mode stops at the '&'
  // and copies, renaming goes below it and ends the program.
  UnaryExpr addr(&se, '&', -1);
  // Under '&' in wp mode it is never reached.
  std::unique_ptr<BasicExpr> r(WPComputer::Replace(RId("x").get(), RId("y").get(), &addr, true));
  EXPECT_EQ(r->ToString(), addr.ToString());
  // The body runs in a child process. dup2 sends standard output to standard error there, the
  // stream that the pattern is matched against.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        WPComputer::Replace(RId("x").get(), RId("y").get(), &addr, false);
      },
      testing::ExitedWithCode(1), "cannot do substitution in \\{ x = 1 ;  \\}  \n");
}

TEST(WPComputerDeath, MissingReplacement) {
  // Both lists must have the same length: y matches the second entry on the left, which has no
  // partner on the right.
  EXPECT_DEATH(WPComputer::Replace(Nodes{x().GetExpr(), y().GetExpr()}, Nodes{C(1).GetExpr()},
                                   y().GetExpr(), true),
               "Assertion");
}

TEST(Replace, CanonicalResults) {
  ExprManager::ClearCaches();
  Expr p = Id("p");
  Expr ai = ExprManager::GetBrackExpr(Id("a"), Id("i"));
  Expr aj = ExprManager::GetBrackExpr(Id("a"), Id("j"));
  Expr e = B(x(), '+', C(1));
  EXPECT_EQ(ExprManager::ReplaceExprs({}, {}, e), e);
  // The result is canonical again, so 2 + 1 folds to 3.
  EXPECT_EQ(ExprManager::ReplaceExpr(x(), C(2), e), C(3));
  EXPECT_EQ(T(ExprManager::ReplaceExpr(x(), y(), B(x(), '<', C(3)))), "y < 3");
  Expr ax = B(Addr(x()), EQ, p);
  // ReplaceExprs works in wp mode and leaves & x; ReplaceExprsFully also goes below '&'.
  EXPECT_EQ(ExprManager::ReplaceExprs({x()}, {y()}, ax), ax);
  EXPECT_EQ(T(ExprManager::ReplaceExprsFully({x()}, {y()}, ax)), "& y == p");
  EXPECT_EQ(T(ExprManager::ReplaceExprs({x(), y()}, {y(), x()}, B(x(), '-', y()))), "y - x");
  // a[j] may be the element written.
  EXPECT_EQ(T(ExprManager::EquationBefore(x(), {ai}, {C(0)}, B(ai, '+', aj))),
            "j == i && x == 0 || j != i && x == a [ j ]");
  // Results are remembered.
  size_t n = ExprManagerTestAccess::ReplaceCacheSize();
  EXPECT_EQ(ExprManager::ReplaceExpr(x(), C(2), e), C(3));
  EXPECT_EQ(ExprManagerTestAccess::ReplaceCacheSize(), n);
  ExprManager::ClearCaches();
  EXPECT_EQ(ExprManagerTestAccess::ReplaceCacheSize(), 0u);
}

TEST(Replace, DummyVariables) {
  Expr d0 = Id("$0"), d1 = Id("$1"), d2 = Id("$2"), vp = Id("$VP");
  Expr a = Id("a"), b = Id("b"), r = Id("r");
  // $1 takes the first list element and $2 the second. A surplus element is ignored, as r in the
  // next check.
  EXPECT_EQ(T(ExprManager::ReplaceDummyVars(B(d1, EQ, d2), {a, b})), "a == b");
  EXPECT_EQ(T(ExprManager::ReplaceDummyVars(B(d1, EQ, d2), {a, b, r})), "a == b");
  // The variants differ in where $0 goes: KeepRet leaves it standing, FromZero counts from it, so
  // $0 takes r and $1 takes a. $VP has no number and stays in all three.
  EXPECT_EQ(T(ExprManager::ReplaceDummyVarsKeepRet(B(d0, EQ, d1), {a})), "$0 == a");
  EXPECT_EQ(T(ExprManager::ReplaceDummyVarsFromZero(B(d0, EQ, d1), {r, a})), "r == a");
  EXPECT_EQ(T(ExprManager::ReplaceDummyVars(B(vp, EQ, d1), {a})), "$VP == a");
  EXPECT_EQ(T(ExprManager::ReplaceDummyVarsKeepRet(B(vp, EQ, d1), {a})), "$VP == a");
  EXPECT_EQ(T(ExprManager::ReplaceDummyVarsFromZero(ExprManager::GetParExpr(vp, {d0}), {a})),
            "$VP ( a  )");
  // Dummies are replaced under '&' too.
  EXPECT_EQ(T(ExprManager::ReplaceDummies(Addr(d1), {a}, 1)), "& a");
}

TEST(ReplaceDeath, LeftoverDummy) {
  Expr d0 = Id("$0"), d1 = Id("$1"), d2 = Id("$2");
  // $2 has no element, and a dummy left over ends the program with a message.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ExprManager::ReplaceDummyVars(B(d1, EQ, d2), {Id("a")});
      },
      testing::ExitedWithCode(1), "dummy variable after substitution in a == \\$2 \\.\\.\\.\n");
  // $0 counts as left over here as well; KeepRet is the variant that permits it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ExprManager::ReplaceDummyVars(B(d0, EQ, d1), {Id("a")});
      },
      testing::ExitedWithCode(1), "dummy variable after substitution in \\$0 == a \\.\\.\\.");
}

TEST(Replace, CallsListsAndSets) {
  Expr call = ExprManager::GetParExpr(Id("f"), {Id("a"), Id("b")});
  std::pair<Expr, std::list<Expr>> d;
  d.second.push_back(Id("z"));
  ExprManager::GetCalledProcDetails(call, d);
  EXPECT_EQ(d.first, Id("f"));
  EXPECT_EQ(d.second, (std::list<Expr>{Id("z"), Id("a"), Id("b")}));
  EXPECT_DEATH(ExprManager::GetCalledProcDetails(Id("f"), d), "Assertion");

  std::list<Expr> ids;
  ExprManager::StringListToExprList({"u", "v"}, ids);
  EXPECT_EQ(ids, (std::list<Expr>{Id("u"), Id("v")}));

  Expr s1 = Id("set_first"), s2 = Id("set_second"), s3 = Id("set_third");
  EXPECT_EQ(ExprManager::ExprSetToString({s2, s1}), "[set_first,set_second]");
  EXPECT_EQ(ExprManager::ExprSetToString({}), "[]");
  // The empty sets give the neutral values: 1 for &&, 0 for ||.
  EXPECT_EQ(ExprManager::ConjunctExprSet({}), C(1));
  EXPECT_EQ(ExprManager::DisjunctExprSet({}), C(0));
  EXPECT_EQ(ExprManager::ConjunctExprSet({s2}), s2);
  // Folds from the left in set order, whatever the order given: (s1 && s2) && s3.
  EXPECT_EQ(ExprManager::ConjunctExprSet({s3, s1, s2}), B(B(s1, AND, s2), AND, s3));
  EXPECT_EQ(ExprManager::DisjunctExprSet({s3, s1, s2}), B(B(s1, OR, s2), OR, s3));
}

}  // namespace
}  // namespace zorva
