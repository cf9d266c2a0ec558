// Depth-first visitor order and the token collector's modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DFSAdapter.h"
#include "ExprTestUtil.h"
#include "TokenCollector.h"

namespace zorva {
namespace {

using namespace test;

// Logs every entry and exit hook.
class Recorder : public DFSAdapter {
 public:
  // One entry per hook call, "+" for in and "-" for out, so a node's children stand between its
  // two entries.
  std::vector<std::string> log;
// Builds both overrides for one kind; ZORVA_NODE_KINDS then expands it for the kinds it lists. #K
// turns the kind into the logged name, so a kind added to the list is logged without a change
// here.
#define RECORD(K)                                                  \
  void in##K(const K&) override { log.push_back("+" #K); }         \
  void out##K(const K&) override { log.push_back("-" #K); }
  ZORVA_NODE_KINDS(RECORD)
#undef RECORD
};

std::vector<std::string> Walk(const Node& n) {
  Recorder r;
  n.Apply(r);
  return r.log;
}

using V = std::vector<std::string>;

TEST(Visitor, ExpressionOrder) {
  ExprList args;
  args.AddExpr(RId("a").release());
  args.AddExpr(RInt(1).release());
  // (*fp)(a, 1): the callee is walked before the arguments, which sit under an ExprList of their
  // own.
  ParExpr call(RUn('*', RId("fp")).get(), &args, -1);
  EXPECT_EQ(Walk(call), (V{"+ParExpr", "+UnaryExpr", "+IdExpr", "-IdExpr", "-UnaryExpr",
                           "+ExprList", "+IdExpr", "-IdExpr", "+IntConstExpr", "-IntConstExpr",
                           "-ExprList", "-ParExpr"}));
  BrackExpr br(RId("a").get(), RBin(RId("i"), '+', RInt(1)).get(), -1);
  // a[i + 1].f: the field name is a plain string, not a node, so it leaves no entry.
  DotExpr dot(&br, "f", -1);
  EXPECT_EQ(Walk(dot), (V{"+DotExpr", "+BrackExpr", "+IdExpr", "-IdExpr", "+BinaryExpr", "+IdExpr",
                          "-IdExpr", "+IntConstExpr", "-IntConstExpr", "-BinaryExpr", "-BrackExpr",
                          "-DotExpr"}));
  IncExpr inc(RId("i").get(), Database::POST_INC, -1);
  EmptyExpr none(-1);
  // Order is condition, then the two branches. The missing operand is an EmptyExpr, which is
  // logged like other nodes.
  QuestExpr q(RId("c").get(), &inc, &none, -1);
  ArrowExpr pf(RId("p").get(), "f", -1);
  // The target p -> f is walked before the value, although it is assigned last.
  AssignExpr as(&pf, &q, -1);
  EXPECT_EQ(Walk(as), (V{"+AssignExpr", "+ArrowExpr", "+IdExpr", "-IdExpr", "-ArrowExpr",
                         "+QuestExpr", "+IdExpr", "-IdExpr", "+IncExpr", "+IdExpr", "-IdExpr",
                         "-IncExpr", "+EmptyExpr", "-EmptyExpr", "-QuestExpr", "-AssignExpr"}));
  StrStrExpr ss("\"a\"", "\"b\"", -1);
  EXPECT_EQ(Walk(ss), (V{"+StrStrExpr", "-StrStrExpr"}));
  ConstExpr ce("'c'", -1);
  StrExpr se("\"s\"", -1);
  BinaryExpr cs(&ce, &se, ',', -1);
  EXPECT_EQ(Walk(cs), (V{"+BinaryExpr", "+ConstExpr", "-ConstExpr", "+StrExpr", "-StrExpr", "-BinaryExpr"}));
}

TEST(Visitor, StatementOrder) {
  ExprStmt es(RId("x").get());
  BreakStmt brk;
  ContinueStmt cont;
  GotoStmt go("L");
  EmptyStmt empty;
  StmtList l;
  l.AddStmt(new LabelStmt("L", &es));
  l.AddStmt(new CaseStmt(RInt(1).get(), &brk));
  l.AddStmt(new DefaultStmt(&cont));
  // The condition comes first, then the two branches in the order given.
  l.AddStmt(new IfStmt(RId("c").get(), &go, &empty));
  l.AddStmt(new DoStmt(RId("d").get(), &brk));
  l.AddStmt(new WhileStmt(RId("w").get(), &cont));
  l.AddStmt(new ReturnStmt(RId("r").get()));
  CompStmt body(&l);
  std::unique_ptr<SwitchStmt> sw(new SwitchStmt(RId("s").get(), &body));
  // A for statement logs its first two statements, then the step n and last the body. Labels and
  // goto targets are strings and leave no entry.
  ForStmt fs(&es, &es, RId("n").get(), sw.get());
  V expect = {"+ForStmt", "+ExprStmt", "+IdExpr", "-IdExpr", "-ExprStmt", "+ExprStmt", "+IdExpr",
              "-IdExpr", "-ExprStmt", "+IdExpr", "-IdExpr", "+SwitchStmt", "+IdExpr", "-IdExpr",
              "+CompStmt", "+StmtList",
              "+LabelStmt", "+ExprStmt", "+IdExpr", "-IdExpr", "-ExprStmt", "-LabelStmt",
              "+CaseStmt", "+IntConstExpr", "-IntConstExpr", "+BreakStmt", "-BreakStmt", "-CaseStmt",
              "+DefaultStmt", "+ContinueStmt", "-ContinueStmt", "-DefaultStmt",
              "+IfStmt", "+IdExpr", "-IdExpr", "+GotoStmt", "-GotoStmt", "+EmptyStmt", "-EmptyStmt",
              "-IfStmt",
              // The condition of a do loop comes before its body.
              "+DoStmt", "+IdExpr", "-IdExpr", "+BreakStmt", "-BreakStmt", "-DoStmt",
              "+WhileStmt", "+IdExpr", "-IdExpr", "+ContinueStmt", "-ContinueStmt", "-WhileStmt",
              "+ReturnStmt", "+IdExpr", "-IdExpr", "-ReturnStmt",
              "-StmtList", "-CompStmt", "-SwitchStmt", "-ForStmt"};
  EXPECT_EQ(Walk(fs), expect);
}

TEST(Visitor, FileProcAndDecl) {
  ExprStmt es(RId("x").get());
  StmtList l;
  l.AddStmt(es.Clone());
  CompStmt body(&l);
  CompStmt inner(&l);
  StmtExpr se(&inner, -1);
  StdcFile f;
  f.AddNode(new Proc("main", {"a"}, {"b"}, &body));
  f.AddNode(new Decl("g"));
  f.AddNode(se.Clone());
  // A procedure walks only its body.
  EXPECT_EQ(Walk(f), (V{"+StdcFile", "+Proc", "+CompStmt", "+StmtList", "+ExprStmt", "+IdExpr",
                        "-IdExpr", "-ExprStmt", "-StmtList", "-CompStmt", "-Proc", "+Decl", "-Decl",
                        "+StmtExpr", "+CompStmt", "+StmtList", "+ExprStmt", "+IdExpr", "-IdExpr",
                        "-ExprStmt", "-StmtList", "-CompStmt", "-StmtExpr", "-StdcFile"}));
}

std::set<std::string> Strs(const std::set<Expr>& s) {
  std::set<std::string> res;
  for (const Expr& e : s) res.insert(T(e));
  return res;
}

using SS = std::set<std::string>;

TEST(TokenCollector, Modes) {
  Raw ai = Raw(new BrackExpr(RId("a").get(), RId("i").get(), -1));
  DotExpr aif(ai.get(), "f", -1);
  // The modes differ on a[i].f: all lvalues include the inner ones and the whole, the next mode
  // keeps bare variables, and the identifier strings add the field name f, which is no lvalue by
  // itself.
  EXPECT_EQ(Util::ComputeAllLvStrs(&aif), (SS{"a", "i", "a [ i ]", "a [ i ] . f"}));
  EXPECT_EQ(Util::ComputeIdLvStrs(&aif), (SS{"a", "i"}));
  EXPECT_EQ(Util::ComputeAllIdStrs(&aif), (SS{"a", "i", "f"}));
  EXPECT_TRUE(Util::ComputeDerefLvs(&aif).empty());

  ArrowExpr pn(RId("p").get(), "next", -1);
  ArrowExpr pnv(&pn, "val", -1);
  // Each arrow dereferences what stands left of it: p for the first, p -> next for the second. The
  // whole is not dereferenced, so it is missing.
  EXPECT_EQ(Strs(Util::ComputeDerefLvs(&pnv)), (SS{"p", "p -> next"}));
  EXPECT_EQ(Strs(Util::ComputeAllLvs(&pnv)), (SS{"p", "p -> next", "p -> next -> val"}));
  EXPECT_EQ(Util::ComputeAllIdStrs(&pnv), (SS{"p", "next", "val"}));

  Raw q1 = RBin(RUn('*', RId("q")), '+', RInt(1));
  EXPECT_EQ(Strs(Util::ComputeDerefLvs(q1.get())), SS{"q"});
  EXPECT_EQ(Util::ComputeAllLvStrs(q1.get()), SS{"q"});

  ExprList args;
  args.AddExpr(RId("x").release());
  ParExpr fx(RId("f").get(), &args, -1);
  // The callee counts as an lvalue along with the argument, but the call itself does not.
  EXPECT_EQ(Util::ComputeAllLvStrs(&fx), (SS{"f", "x"}));
  EXPECT_EQ(Util::ComputeIdLvStrs(&fx), (SS{"f", "x"}));

  Raw addr = RBin(RUn('&', RId("v")), EQ, RId("w"));
  // v counts although its address is taken, while & v is not an lvalue.
  EXPECT_EQ(Util::ComputeAllLvStrs(addr.get()), (SS{"v", "w"}));

  Raw consts = RBin(RInt(1), '+', RInt(2));
  EXPECT_TRUE(Util::ComputeAllLvs(consts.get()).empty());
  EXPECT_TRUE(Util::ComputeAllLvStrs(consts.get()).empty());
  EXPECT_TRUE(Util::ComputeDerefLvs(consts.get()).empty());
  EXPECT_TRUE(Util::ComputeIdLvStrs(consts.get()).empty());
  EXPECT_TRUE(Util::ComputeAllIdStrs(consts.get()).empty());
}

TEST(TokenCollector, CollectorAddsAcrossTrees) {
  TokenCollector tc(TokenCollector::ID_LVS);
  // Tokens pile up over several walks, and x met twice is kept once. The trees are temporaries and
  // gone by the time tokens is read.
  RId("x")->Apply(tc);
  RBin(RId("y"), '+', RId("x"))->Apply(tc);
  EXPECT_EQ(tc.tokens, (std::set<Expr>{Id("x"), Id("y")}));
}

TEST(TokenCollector, ContainsAnyLvalue) {
  Raw e = RBin(Raw(new DotExpr(RId("s").get(), "f", -1)), '+', RId("n"));
  // One match is enough. Names are compared as printed, blanks included: "s . f" is found while
  // "s.f" is not, and f alone is a field, not an lvalue.
  EXPECT_TRUE(e->ContainsAnyLvalue(SS{"zz", "s . f"}));
  EXPECT_TRUE(Expr(e.get()).ContainsAnyLvalue(std::list<std::string>{"n"}));
  EXPECT_FALSE(e->ContainsAnyLvalue(SS{"f", "s.f"}));
  EXPECT_FALSE(e->ContainsAnyLvalue(SS{}));
}

TEST(TokenCollector, ExprListToString) {
  Raw a = RId("x"), b = RBin(RId("y"), '+', RInt(1));
  // Items are joined by a bare comma and lose the trailing blank that ToString leaves.
  EXPECT_EQ(Util::ExprListToString({a.get(), b.get()}), "[x,y + 1]");
  EXPECT_EQ(Util::ExprListToString({}), "[]");
}

TEST(TokenCollectorDeath, BadModeAndUninternableLvalue) {
  // 2999 is no mode, and the constructor asserts on its argument.
  EXPECT_DEATH(TokenCollector(2999), "Assertion");
  IncExpr inc(RId("i").get(), Database::POST_INC, -1);
  // a[i++] cannot become a canonical expression, so collecting it as an lvalue ends the program;
  // the message names the inner i ++.
  BrackExpr b(RId("a").get(), &inc, -1);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Util::ComputeAllLvs(&b);
      },
      testing::ExitedWithCode(1), "illegal use of expression i \\+\\+ :");
}

}  // namespace
}  // namespace zorva
