// Text forms, cloning and cleaning of the syntax tree nodes.
#include <gtest/gtest.h>

#include <functional>

#include "ExprTestUtil.h"
#include "StdcAst.h"
#include "Stmt.h"

namespace zorva {
namespace {

using namespace test;

// Pairs a factory with the exact text its node must print. CheckTexts calls make once per row,
// owns the returned node, prints it, clones it and prints again. The factories build children as
// locals or temporaries that die before make returns, so each row also relies on the node
// constructors copying what they are given.
struct TextCase {
  const char* name;
  std::function<Node*()> make;
  // Trailing blanks count: a token prints with a space after it, and lists and blocks add one
  // more, so "x , y  " ends in two.
  const char* text;
};

// Gives a new owned node on each call, so two uses in one tree never share an object.
Raw X() { return RId("x"); }

// The list takes over the pointers handed to it, so callers pass released or freshly allocated
// nodes. The list itself belongs to the caller.
ExprList* List(std::initializer_list<BasicExpr*> es) {
  ExprList* l = new ExprList();
  for (BasicExpr* e : es) l->AddExpr(e);
  return l;
}

// Same ownership as List: the statements must be heap objects that nothing else deletes.
StmtList* SList(std::initializer_list<Stmt*> ss) {
  StmtList* l = new StmtList();
  for (Stmt* s : ss) l->AddStmt(s);
  return l;
}

// x = 1 ;
Stmt* AssignX1() {
  // Both temporaries are gone after this line and the assignment itself dies on return, so the
  // result is sound only because AssignExpr and ExprStmt each copy their children.
  AssignExpr a(X().get(), RInt(1).get(), -1);
  return new ExprStmt(&a);
}

// CompStmt copies the list, so the one built here has to be freed on return; handing over
// SList(ss) directly would leak it.
CompStmt* Block(std::initializer_list<Stmt*> ss) {
  std::unique_ptr<StmtList> l(SList(ss));
  return new CompStmt(l.get());
}


// Rows without grouping are deliberate expectations: a * (b + c) prints as "a * b + c ", so the
// text alone can't tell how a tree is nested.
std::vector<TextCase> ExprCases() {
  return {
      {"id", [] { return RId("x").release(); }, "x "},
      {"int", [] { return RInt(42).release(); }, "42 "},
      {"negative int", [] { return RInt(-7).release(); }, "-7 "},
      {"const", [] { return new ConstExpr("'a'", -1); }, "'a' "},
      {"str", [] { return new StrExpr("\"hi\"", -1); }, "\"hi\" "},
      {"strstr", [] { return new StrStrExpr("\"a\"", "\"b\"", -1); }, "\"a\" \"b\" "},
      {"stmt expr",
       [] {
         // StmtExpr keeps a copy, so the block stays owned here and is freed when the factory
         // returns.
         std::unique_ptr<CompStmt> c(Block({AssignX1()}));
         return new StmtExpr(c.get(), -1);
       },
       "{ x = 1 ;  }  "},
      {"brack", [] { return new BrackExpr(RId("a").get(), RId("i").get(), -1); }, "a [ i ] "},
      {"call",
       [] {
         // Ownership goes two ways here: the list takes the released arguments, while ParExpr
         // copies both the callee and the list.
         std::unique_ptr<ExprList> l(List({RId("x").release(), RId("y").release()}));
         return new ParExpr(RId("f").get(), l.get(), -1);
       },
       "f ( x , y  ) "},
      {"call without arguments",
       [] {
         // An empty list still prints one blank. Together with the blank after the opening
         // parenthesis this gives the two spaces in "f (  ) ".
         ExprList l;
         return new ParExpr(RId("f").get(), &l, -1);
       },
       "f (  ) "},
      {"dot",
       [] {
         BrackExpr b(RId("a").get(), RId("i").get(), -1);
         return new DotExpr(&b, "f", -1);
       },
       "a [ i ] . f "},
      {"arrow", [] { return new ArrowExpr(RId("p").get(), "next", -1); }, "p -> next "},
      {"pre inc", [] { return new IncExpr(RId("i").get(), Database::PRE_INC, -1); }, "++ i "},
      {"pre dec", [] { return new IncExpr(RId("i").get(), Database::PRE_DEC, -1); }, "-- i "},
      {"post inc", [] { return new IncExpr(RId("i").get(), Database::POST_INC, -1); }, "i ++ "},
      {"post dec", [] { return new IncExpr(RId("i").get(), Database::POST_DEC, -1); }, "i -- "},
      {"not of comparison", [] { return RUn('!', RBin(X(), EQ, RInt(0))).release(); }, "! x == 0 "},
      {"address", [] { return RUn('&', X()).release(); }, "& x "},
      {"deref", [] { return RUn('*', X()).release(); }, "* x "},
      {"plus", [] { return RUn('+', X()).release(); }, "+ x "},
      {"minus", [] { return RUn('-', X()).release(); }, "- x "},
      {"complement", [] { return RUn('~', X()).release(); }, "~ x "},
      {"empty", [] { return new EmptyExpr(-1); }, "() "},
      {"nested binary prints no grouping",
       [] { return RBin(RId("a"), '*', RBin(RId("b"), '+', RId("c"))).release(); },
       "a * b + c "},
      {"quest", [] { return new QuestExpr(RId("c").get(), RId("a").get(), RId("b").get(), -1); },
       "c ? a : b "},
      {"assign", [] { return new AssignExpr(RId("x").get(), RId("y").get(), -1); }, "x = y "},
      {"comma", [] { return RBin(RId("a"), ',', RId("b")).release(); }, "a , b "},
      {"expr list", [] { return List({RId("x").release(), RId("y").release()}); }, "x , y  "},
      {"empty expr list", [] { return new ExprList(); }, " "},
  };
}

// Statements follow the same ownership rules as the expressions: constructors copy, while AddStmt
// and AddNode keep the pointer they get.
std::vector<TextCase> StmtCases() {
  return {
      {"expr stmt", [] { return AssignX1(); }, "x = 1 ; "},
      {"block", [] { return Block({AssignX1()}); }, "{ x = 1 ;  } "},
      {"empty block", [] { return Block({}); }, "{  } "},
      {"stmt list", [] { return SList({AssignX1(), new BreakStmt()}); }, "x = 1 ; break ;  "},
      {"return nothing", [] { return new ReturnStmt(std::make_unique<EmptyExpr>(-1).get()); },
       "return () ; "},
      {"return 0", [] { return new ReturnStmt(RInt(0).get()); }, "return 0 ; "},
      {"if without else",
       [] {
         // A missing else branch is passed as an EmptyStmt, not as null, which is why the text
         // ends in "else {} ".
         std::unique_ptr<Stmt> t(AssignX1());
         EmptyStmt e;
         return new IfStmt(RId("c").get(), t.get(), &e);
       },
       "if ( c ) x = 1 ; else {} "},
      {"do",
       [] {
         IncExpr inc(RId("i").get(), Database::POST_INC, -1);
         ExprStmt s(&inc);
         StmtList l;
         // The list keeps what it is given, and s lives on the stack, so it must get a heap clone
         // and not &s.
         l.AddStmt(s.Clone());
         CompStmt body(&l);
         return new DoStmt(RBin(RId("i"), '<', RId("n")).get(), &body);
       },
       "do { i ++ ;  } while ( i < n ) ; "},
      {"label", [] { BreakStmt b; return new LabelStmt("L", &b); }, "L: break ; "},
      {"goto", [] { return new GotoStmt("L"); }, "goto L"},
      {"case", [] { BreakStmt b; return new CaseStmt(RInt(1).get(), &b); }, "case 1 : break ; "},
      {"default", [] { BreakStmt b; return new DefaultStmt(&b); }, "default : break ; "},
      {"switch",
       [] {
         std::unique_ptr<CompStmt> c(Block({}));
         return new SwitchStmt(X().get(), c.get());
       },
       "switch ( x ) {  } "},
      {"while",
       [] {
         std::unique_ptr<Stmt> s(AssignX1());
         return new WhileStmt(RId("c").get(), s.get());
       },
       "while ( c ) x = 1 ; "},
      {"for",
       [] {
         // The initialiser and the condition are statements and print their own ';', while the
         // increment is a bare expression. That gives "i = 0 ; i < n ; i ++ " with no ';' before
         // the closing parenthesis.
         AssignExpr a(RId("i").get(), RInt(0).get(), -1);
         ExprStmt init(&a);
         ExprStmt cond(RBin(RId("i"), '<', RId("n")).get());
         IncExpr inc(RId("i").get(), Database::POST_INC, -1);
         std::unique_ptr<Stmt> body(AssignX1());
         return new ForStmt(&init, &cond, &inc, body.get());
       },
       "for ( i = 0 ; i < n ; i ++ ) x = 1 ; "},
      {"continue", [] { return new ContinueStmt(); }, "continue ; "},
      {"break", [] { return new BreakStmt(); }, "break ; "},
      {"empty stmt", [] { return new EmptyStmt(); }, "{} "},
      {"decl with parameters",
       [] {
         Decl* d = new Decl("f");
         d->args = {"a", "b"};
         return d;
       },
       "f ( a , b ) "},
      {"decl without parameters", [] { return new Decl("x"); }, "x ( ) "},
      {"proc",
       [] {
         std::unique_ptr<CompStmt> c(Block({}));
         // The local "l" does not show up in the expected text. A lost list of locals would go
         // unnoticed here, so ProcCopyIsDeep compares that list directly.
         return new Proc("main", {}, {"l"}, c.get());
       },
       "main ( ) {  } "},
      {"proc with parameters",
       [] {
         std::unique_ptr<CompStmt> c(Block({new ReturnStmt(RId("a").get())}));
         return new Proc("f", {"a", "b"}, {}, c.get());
       },
       "f ( a , b ) { return a ;  } "},
      {"file",
       [] {
         std::unique_ptr<CompStmt> c(Block({}));
         StdcFile* f = new StdcFile();
         // The file takes over the new Proc, which in turn holds its own copy of c. The newline
         // after the procedure comes from the file, as the plain proc row has none.
         f->AddNode(new Proc("main", {}, {}, c.get()));
         return f;
       },
       "main ( ) {  } \n"},
      {"empty file", [] { return new StdcFile(); }, ""},
  };
}

// Runs each row through printing, cloning and deletion of the clone. The last print would read
// freed memory if clone and source shared a child.
void CheckTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Node> n(c.make());
    EXPECT_EQ(n->ToString(), c.text);
    // A clone prints the same, and deleting it leaves the source intact.
    std::unique_ptr<Node> copy(n->Clone());
    EXPECT_NE(copy.get(), n.get());
    EXPECT_EQ(copy->ToString(), c.text);
    copy.reset();
    EXPECT_EQ(n->ToString(), c.text);
  }
}

TEST(NodeText, ExpressionKinds) { CheckTexts(ExprCases()); }

TEST(NodeText, StatementKinds) { CheckTexts(StmtCases()); }

// Puts each operator between the same two operands, so a wrong entry in the operator text shows up
// as one failing line.
TEST(NodeText, EveryBinaryOperator) {
  const std::vector<std::pair<int, const char*>> ops = {
      {'*', "x * y "}, {'/', "x / y "}, {'%', "x % y "}, {'+', "x + y "}, {'-', "x - y "},
      {SHL, "x << y "}, {SHR, "x >> y "}, {'<', "x < y "}, {'>', "x > y "}, {LE, "x <= y "},
      {GE, "x >= y "}, {EQ, "x == y "}, {NE, "x != y "}, {'&', "x & y "}, {'^', "x ^ y "},
      {'|', "x | y "}, {AND, "x && y "}, {OR, "x || y "}, {',', "x , y "}};
  for (const auto& o : ops) {
    EXPECT_EQ(RBin(X(), o.first, RId("y"))->ToString(), o.second);
  }
  // 271 is also the code that the BinaryExpr constructor must refuse in the death test below; the
  // two have to agree.
  EXPECT_FALSE(BinaryExpr::IsOperator(271));
  EXPECT_TRUE(BinaryExpr::IsOperator(273));
}

// ToString leaves a trailing blank, so callers that compare text trim it first. ToStringList
// returns its elements already trimmed: "y + 1", not "y + 1 ".
TEST(NodeText, TrimmedForms) {
  EXPECT_EQ(Util::TrimString(RBin(X(), '+', RInt(1))->ToString()), "x + 1");
  ExprList l;
  l.AddExpr(RId("x").release());
  l.AddExpr(RBin(RId("y"), '+', RInt(1)).release());
  EXPECT_EQ(l.ToStringList(), (std::list<std::string>{"x", "y + 1"}));
}

// The operand must be a separate object that keeps its callKey of 5. Printing after x is gone
// proves that u does not point into the original.
TEST(NodeText, ConstructorsCopyChildren) {
  Raw x = RId("x", 5);
  UnaryExpr u(x.get(), '-', -1);
  EXPECT_NE(u.expr, x.get());
  EXPECT_EQ(u.expr->callKey, 5);
  x.reset();
  EXPECT_EQ(u.ToString(), "- x ");
  // Null children stay null.
  ExprStmt s(nullptr);
  EXPECT_EQ(s.expr, nullptr);
}

// Assignment must drop the old elements and clone the new ones: a starts with one element and ends
// as "b , c  ", with first elements at different addresses.
TEST(NodeText, ListCopyReplacesTarget) {
  ExprList a;
  a.AddExpr(RId("a").release());
  ExprList b;
  b.AddExpr(RId("b").release());
  b.AddExpr(RId("c").release());
  a = b;
  EXPECT_EQ(a.ToString(), "b , c  ");
  EXPECT_NE(a.data.front(), b.data.front());
  ExprList c(a);
  EXPECT_EQ(c.ToString(), "b , c  ");
  // Assigns c to itself through a reference. An operator= that emptied its target before reading
  // the source would leave nothing to print here.
  ExprList& self = c;
  c = self;
  EXPECT_EQ(c.ToString(), "b , c  ");

  // Statement lists copy the same way: deep, in order.
  StmtList s;
  s.AddStmt(new BreakStmt());
  s.AddStmt(new ContinueStmt());
  StmtList t;
  t.AddStmt(new ReturnStmt(nullptr));
  t = s;
  EXPECT_EQ(t.ToString(), s.ToString());
  EXPECT_NE(t.data.front(), s.data.front());
  StmtList u(t);
  // Empties both earlier lists; u must still hold its two statements, in order, because its copy
  // constructor cloned them.
  s.Cleanup();
  t.Cleanup();
  EXPECT_EQ(u.data.size(), 2u);
  EXPECT_TRUE(u.data.front()->IsBreak());
  EXPECT_TRUE(u.data.back()->IsContinue());
}

// Copies a procedure once by Clone and once by assignment into a default-built one. Both copies
// are destroyed at the inner brace, after which p must still print its body.
TEST(NodeText, ProcCopyIsDeep) {
  std::unique_ptr<CompStmt> body(Block({AssignX1()}));
  Proc p("f", {"a"}, {"l1", "l2"}, body.get());
  {
    std::unique_ptr<Proc> q(p.Clone());
    EXPECT_EQ(q->name, "f");
    EXPECT_EQ(q->args, std::list<std::string>{"a"});
    EXPECT_EQ(q->locals, (std::list<std::string>{"l1", "l2"}));
    EXPECT_NE(q->body, p.body);
    Proc r;
    r = *q;
    EXPECT_EQ(r.ToString(), p.ToString());
  }
  EXPECT_EQ(p.ToString(), "f ( a ) { x = 1 ;  } ");
}

// Assignment carries over callKey and replaces the statement with a clone. Sharing the pointer
// would have a and b delete the same block.
TEST(NodeText, StmtExprAssignmentClones) {
  std::unique_ptr<CompStmt> c1(Block({AssignX1()}));
  std::unique_ptr<CompStmt> c2(Block({}));
  StmtExpr a(c1.get(), -1);
  StmtExpr b(c2.get(), 9);
  a = b;
  EXPECT_EQ(a.callKey, 9);
  EXPECT_NE(a.stmt, b.stmt);
  EXPECT_EQ(a.ToString(), "{  }  ");
}

// Cleanup deletes the children but leaves the node usable. The pointers must become null, since
// the destructor still runs on the node afterwards.
TEST(NodeText, CleanupDropsChildren) {
  Raw b = RBin(X(), '+', RInt(1));
  b->Cleanup();
  EXPECT_EQ(static_cast<BinaryExpr*>(b.get())->lhs, nullptr);
  EXPECT_EQ(static_cast<BinaryExpr*>(b.get())->rhs, nullptr);
  StmtList l;
  l.AddStmt(new BreakStmt());
  l.Cleanup();
  EXPECT_TRUE(l.data.empty());
}

// Leaves have no children to drop, so calling Cleanup on them is a programming error, as is
// building a node with an unknown operator. The pattern matches the message of a failed assert, so
// these checks need a build that keeps asserts.
TEST(NodeTextDeath, LeafCleanupAndBadOperatorsAssert) {
  EXPECT_DEATH(IdExpr("x", -1).Cleanup(), "Assertion");
  EXPECT_DEATH(EmptyStmt().Cleanup(), "Assertion");
  EXPECT_DEATH(Decl("f").Cleanup(), "Assertion");
  EXPECT_DEATH(UnaryExpr(X().get(), '?', -1), "Assertion");
  EXPECT_DEATH(BinaryExpr(X().get(), X().get(), 271, -1), "Assertion");
  EXPECT_DEATH(IncExpr(X().get(), 6001, -1), "Assertion");
}

// The caller owns the result in both cases: !x yields a copy of x, anything else a new '!' around
// a copy. Unlike the expression builder, Negate does not turn x < y into y <= x.
TEST(NodeText, NegateGivesFreshNodes) {
  Raw notX = RUn('!', X());
  std::unique_ptr<BasicExpr> n(notX->Negate());
  EXPECT_EQ(n->ToString(), "x ");
  EXPECT_NE(n.get(), static_cast<UnaryExpr*>(notX.get())->expr);
  Raw lt = RBin(X(), '<', RId("y"));
  std::unique_ptr<BasicExpr> m(lt->Negate());
  EXPECT_EQ(m->ToString(), "! x < y ");
  EXPECT_EQ(m->callKey, -1);
}

// The result pairs "is a call" with the callKey of the pointer called through. A direct call gives
// -1, f called as (*p) gives the 17 stored on p, not the -1 of the '*' node. A non-call also gives
// -1, so only the first member tells the two apart.
TEST(NodeText, IsProcCall) {
  ExprList args;
  args.AddExpr(RId("x").release());
  ParExpr direct(RId("f").get(), &args, -1);
  EXPECT_EQ(Util::IsProcCall(&direct), std::make_pair(true, -1));
  Raw p = RId("p", 17);
  UnaryExpr deref(p.get(), '*', -1);
  ParExpr indirect(&deref, &args, -1);
  EXPECT_EQ(Util::IsProcCall(&indirect), std::make_pair(true, 17));
  EXPECT_EQ(Util::IsProcCall(RBin(X(), '+', RInt(1)).get()), std::make_pair(false, -1));
}

}  // namespace
}  // namespace zorva
