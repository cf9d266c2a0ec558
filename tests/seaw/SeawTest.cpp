// SE-AW formula trees, omega expressions, the operator and formula tables
// and the translation of operators to LTL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ExprManager.h"
#include "LtlFormula.h"
#include "OmegaExpr.h"
#include "OmegaOp.h"
#include "SeawFormula.h"
#include "SeawManager.h"

namespace zorva {
namespace {

using S = BasicSeaw;
using O = OmegaExpr;

Expr Id(const std::string& n) { return ExprManager::GetIdExpr(n); }

// Runs body in a death test with standard output sent to standard error,
// so that the fatal message can be matched.
void FatalOnStdout(const std::function<void()>& body) {
  // gtest matches the pattern of a death test against standard error, so the message has to arrive
  // there. The statement of the death test runs in a child process, which leaves the standard
  // output of the test program itself alone.
  dup2(2, 1);
  body();
}

// Fresh tables with the built-in operators, for every test.
class SeawTables : public testing::Test {
 protected:
  // The tables are static and outlive a test. They have to be emptied before Initialise, because
  // registering a built-in operator that is still present ends the process with a "multiply
  // defined" error.
  void SetUp() override {
    SeawManager::omegaOps.clear();
    SeawManager::seawFormulas.clear();
    SeawManager::seawProps.clear();
    SeawManager::seawActs.clear();
    SeawManager::Initialise();
  }
};

TEST(SeawFormulaTest, TextsOfEveryKind) {
  S x(Id("x"));
  // Set order is registration order.
  S two(std::set<Action>{Action("lock"), Action("unlock")});
  S unlock(std::set<Action>{Action("unlock")});
  EXPECT_EQ(x.ToString(), "[ x ]");
  EXPECT_EQ(two.ToString(), "{lock,unlock}");
  // List order is argument order: x becomes the first argument and unlock the second, which for
  // OP::U are the left and right side.
  std::list<S*> args{&x, &unlock};
  S u("OP::U", args);
  EXPECT_EQ(u.ToString(), "<A>OP::U([ x ],{unlock})");
  // A constructor given just one formula pointer builds a negation, as the leading "! " in the
  // text below shows.
  S n(&x);
  // The tree is OR(AND(NOT x, u), x). The operands are passed by address and x is used three
  // times, which works because each node copies what it is given.
  S a(S::SEAW_AND, &n, &u);
  S o(S::SEAW_OR, &a, &x);
  // No parentheses: the text does not show the structure.
  EXPECT_EQ(o.ToString(), "! [ x ] & <A>OP::U([ x ],{unlock}) | [ x ]");
}

TEST(SeawFormulaTest, CopiesAreDeepAndIndependent) {
  S x(Id("cx"));
  S* inner = new S(&x);
  std::list<S*> args{inner};
  S app("OP::G", args);
  delete inner;  // the application keeps its own copy
  ASSERT_EQ(app.args.size(), 1u);
  EXPECT_EQ(app.ToString(), "<A>OP::G(! [ cx ])");

  // The comparisons go down two levels, to the negation and to the proposition below it, since a
  // copy of the top node alone could still share the inner ones.
  S copy(app);
  EXPECT_NE(copy.args[0], app.args[0]);
  EXPECT_NE(copy.args[0]->args[0], app.args[0]->args[0]);
  // The target starts as a proposition, so the assignment has to replace the kind as well as the
  // arguments.
  S assigned(Id("other"));
  assigned = app;
  EXPECT_EQ(assigned.GetType(), S::SEAW_OMEGA_OP);
  EXPECT_NE(assigned.args[0], app.args[0]);
  std::unique_ptr<S> clone(app.Clone());
  // Emptying the source is the real check of independence: had copy or clone shared nodes with
  // app, their texts could not survive this call.
  app.Cleanup();
  EXPECT_TRUE(app.args.empty());
  EXPECT_EQ(copy.ToString(), "<A>OP::G(! [ cx ])");
  EXPECT_EQ(clone->ToString(), "<A>OP::G(! [ cx ])");

  // SeawFormula wraps a tree through a pointer and makes its own copy of it, so f.seaw differs
  // from &copy. A default one holds null.
  SeawFormula f(&copy), g;
  EXPECT_EQ(g.seaw, nullptr);
  g = f;
  SeawFormula h(g);
  EXPECT_NE(f.seaw, &copy);
  EXPECT_NE(g.seaw, f.seaw);
  EXPECT_NE(h.seaw, g.seaw);
  EXPECT_EQ(h.seaw->ToString(), "<A>OP::G(! [ cx ])");
  // Assigning a formula without a tree over one that has a tree must leave null behind, not the
  // old tree.
  g = SeawFormula(nullptr);
  EXPECT_EQ(g.seaw, nullptr);
}

TEST(SeawFormulaTest, WalksVisitApplicationArguments) {
  // <A>OP::G(<A>OP::F([ p ]) & {a}) | <A>OP::U({b,c},[ q ])
  S p(Id("wp")), q(Id("wq"));
  S a(std::set<Action>{Action("wa")});
  S bc(std::set<Action>{Action("wb"), Action("wc")});
  // The one-element list is spelled out with its type so that the application constructor receives
  // a list of arguments.
  S f("OP::F", std::list<S*>{&p});
  S fa(S::SEAW_AND, &f, &a);
  S g("OP::G", std::list<S*>{&fa});
  S u("OP::U", std::list<S*>{&bc, &q});
  S top(S::SEAW_OR, &g, &u);
  SeawFormula formula(&top);

  // Each entry pairs an operator name with the number of arguments at that use. The order is left
  // to right with an application before those nested in its arguments, so OP::F comes between
  // OP::G and OP::U.
  std::list<std::pair<std::string, size_t>> ops;
  formula.ComputeOpsToArgs(ops);
  std::list<std::pair<std::string, size_t>> want{{"OP::G", 1}, {"OP::F", 1}, {"OP::U", 2}};
  EXPECT_EQ(ops, want);

  // Both propositions occur only inside arguments, wp even two applications deep, so a walk that
  // stopped at an application would find nothing.
  std::set<Expr> props;
  formula.GetProps(props);
  EXPECT_EQ(props, (std::set<Expr>{Id("wp"), Id("wq")}));
  std::set<Action> acts{Action("kept")};
  formula.GetActions(acts);  // adds without clearing
  EXPECT_EQ(acts, (std::set<Action>{Action("kept"), Action("wa"), Action("wb"), Action("wc")}));
}

TEST_F(SeawTables, FormulasAndTheirLookups) {
  const Expr r = Id("r");
  // The constructor arguments choose the kind: one expression makes a return, two make an
  // assignment and a string makes a basic action. The set below thus mixes three kinds for the
  // filters to separate.
  Action retR(r), retEmpty(ExprManager::GetEmptyExpr());
  Action asg(Id("v"), Id("w")), basic("go");
  S prop(Id("lp"));
  S acts(std::set<Action>{retR, retEmpty, asg, basic});
  S app("OP::G", std::list<S*>{&acts});
  S top(S::SEAW_AND, &prop, &app);
  SeawManager::AddSeawFormula("AW::One", SeawFormula(&top));

  EXPECT_EQ(SeawManager::GetSeawFormula("AW::One").seaw->ToString(), top.ToString());
  // The proposition stands outside the application and the actions stand inside its argument, so
  // the two lookups by name cover both places.
  EXPECT_EQ(SeawManager::GetProps("AW::One"), std::set<Expr>{Id("lp")});
  EXPECT_EQ(SeawManager::GetActions("AW::One"), (std::set<Action>{retR, retEmpty, asg, basic}));

  std::set<Action> rets, asgs;
  SeawManager::GetAllReturnActions("AW::One", rets);
  EXPECT_EQ(rets, (std::set<Action>{retR, retEmpty}));
  SeawManager::GetAllAssignActions("AW::One", asgs);
  EXPECT_EQ(asgs, std::set<Action>{asg});
  std::set<Expr> retExprs;
  SeawManager::GetRetActExprs("AW::One", retExprs);
  EXPECT_EQ(retExprs, std::set<Expr>{r});  // the empty return is left out
  // Each pair holds the left and the right side of an assignment, here v and w.
  std::set<std::pair<Expr, Expr>> asgExprs;
  SeawManager::GetAssignActExprs("AW::One", asgExprs);
  EXPECT_EQ(asgExprs, (std::set<std::pair<Expr, Expr>>{{Id("v"), Id("w")}}));

  // Formulas without applications pass whatever operators exist.
  SeawManager::AddSeawFormula("AW::Plain", SeawFormula(&prop));
  // Registering AW::One did not tie it to the operators that existed then. CheckFormulas looks
  // them up when it runs, so emptying the table now makes OP::G undefined.
  SeawManager::omegaOps.clear();
  EXPECT_EXIT(FatalOnStdout([] { SeawManager::CheckFormulas(); }), testing::ExitedWithCode(1),
              "ERROR: undefined omega operator OP::G used in SE-AW formula AW::One \\.\\.\\.");
  SeawManager::seawFormulas.erase("AW::One");
  // This call runs in the test process itself, so a wrongly reported error would end the whole
  // test program and not just fail one expectation.
  SeawManager::CheckFormulas();
}

TEST_F(SeawTables, FormulaErrors) {
  S prop(Id("ep"));
  // The first definition is made in the test process, and the child of the death test below then
  // meets it in the table.
  SeawManager::AddSeawFormula("AW::Twice", SeawFormula(&prop));
  // Equal formulas are still two definitions.
  EXPECT_EXIT(FatalOnStdout([&] { SeawManager::AddSeawFormula("AW::Twice", SeawFormula(&prop)); }),
              testing::ExitedWithCode(1), "ERROR: SE-AW formula AW::Twice multiply defined \\.\\.\\.\n");
  EXPECT_EXIT(FatalOnStdout([] { SeawManager::GetSeawFormula("AW::None"); }),
              testing::ExitedWithCode(1), "ERROR: SE-AW formula AW::None undefined \\.\\.\\.\n");
  // One text serves both lookups below: the one for propositions and the one for return
  // expressions report an unknown name in the same words.
  const char* lookup = "ERROR: trying to find actions of undefined SE-AW formula AW::None \\.\\.\\.\n";
  EXPECT_EXIT(FatalOnStdout([] { SeawManager::GetProps("AW::None"); }), testing::ExitedWithCode(1),
              lookup);
  EXPECT_EXIT(FatalOnStdout([] {
                std::set<Expr> out;
                SeawManager::GetRetActExprs("AW::None", out);
              }),
              testing::ExitedWithCode(1), lookup);
}

TEST_F(SeawTables, ApplicationsAreCheckedAtEveryDepth) {
  S x(Id("dx"));
  S f1("OP::F", std::list<S*>{&x});
  // OP::F has one marker, so two arguments are one too many, even though both are the same
  // formula.
  S f2("OP::F", std::list<S*>{&x, &x});
  S okNest("OP::G", std::list<S*>{&f1});
  // The outer OP::G has the right number of arguments. The error can come only from the nested
  // OP::F, which is also the operator that the message names.
  S badNest("OP::G", std::list<S*>{&f2});
  S shortU("OP::U", std::list<S*>{&x});
  S missing("OP::Missing", std::list<S*>{&x});
  // As with badNest, the outer application is correct and the unknown operator sits one level
  // down.
  S undefinedInner("OP::G", std::list<S*>{&missing});
  struct Case {
    const S* formula;
    const char* message;  // null: accepted
  } cases[] = {
      {&okNest, nullptr},
      {&badNest, "ERROR: incorrect number of arguments passed to omega operator OP::F in "
                 "SE-AW formula AW::Case \\.\\.\\.\n"},
      {&shortU, "ERROR: incorrect number of arguments passed to omega operator OP::U in "
                "SE-AW formula AW::Case \\.\\.\\.\n"},
      {&undefinedInner, "ERROR: undefined omega operator OP::Missing used in SE-AW formula "
                        "AW::Case \\.\\.\\.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula->ToString());
    // Every case reuses the name AW::Case. Without this the second registration would exit as a
    // multiple definition, and CheckFormulas would still see the formula of the case before.
    SeawManager::seawFormulas.clear();
    // Registration accepts wrong applications as well. They are reported by CheckFormulas, which
    // lets a formula be added before its operators are known.
    SeawManager::AddSeawFormula("AW::Case", SeawFormula(c.formula));
    if (c.message == nullptr)
      SeawManager::CheckFormulas();
    else
      EXPECT_EXIT(FatalOnStdout([] { SeawManager::CheckFormulas(); }), testing::ExitedWithCode(1),
                  c.message);
  }
}

TEST_F(SeawTables, BuiltInOperators) {
  std::vector<std::string> names;
  // The names come out in sorted order, not in the order of registration, so the expected list is
  // alphabetical.
  for (const auto& [name, op] : SeawManager::omegaOps) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"OP::F", "OP::G", "OP::R", "OP::U", "OP::X"}));
  const std::pair<const char*, int> kinds[] = {{"OP::X", O::OMEGA_X}, {"OP::G", O::OMEGA_G},
                                               {"OP::F", O::OMEGA_F}, {"OP::U", O::OMEGA_U},
                                               {"OP::R", O::OMEGA_R}};
  for (const auto& [name, kind] : kinds) {
    const OmegaExpr* e = SeawManager::omegaOps.at(name).omega;
    EXPECT_EQ(e->type, kind) << name;
    std::set<int> m;
    SeawManager::omegaOps.at(name).ComputeMarkers(m);
    // U and R take two operands and so need markers 1 and 2; the other three need marker 1 alone.
    // The condition groups as (U or R) ? 2 : 1.
    EXPECT_EQ(m.size(), kind == O::OMEGA_U || kind == O::OMEGA_R ? 2u : 1u) << name;
  }
  // SetUp has already registered the operators, so a second call stops at the first one it adds,
  // which is OP::X.
  EXPECT_EXIT(FatalOnStdout([] { SeawManager::Initialise(); }), testing::ExitedWithCode(1),
              "ERROR: omega operator OP::X multiply defined \\.\\.\\.\n");
}

TEST_F(SeawTables, OperatorMarkerChecks) {
  const O m0(0), m1(1), m2(2), m3(3);
  const O reg13(std::set<int>{1, 3}), regNone(std::set<int>{}), reg2(std::set<int>{2});
  const O u13(O::OMEGA_U, &m1, &m3);
  const O x1(O::OMEGA_X, &m1);
  // Marker 1 occurs twice but counts once, because ComputeMarkers collects into a set. The
  // operator therefore takes a single argument.
  const O u1x1(O::OMEGA_U, &m1, &x1);
  const O g0(O::OMEGA_G, &m0);
  // The expression is well formed but its one marker set is empty. This gives the "no markers"
  // error, which is kept apart from the one for gaps.
  const O onlyEmpty(nullptr, &regNone);
  const O star(O::REGULAR_STAR, &reg13);
  // The markers of the prefix and of the repeated part are united: {2} with {1,3} gives {1,2,3},
  // which has no gap.
  const O regWithPrefix(&reg2, &star);  // regular markers 1, 2 and 3
  const O regMissing2(nullptr, &star);  // regular markers 1 and 3
  const O empty13(O::REGULAR_DOT, &regNone, &reg13);
  // The part regMissing2 has a gap of its own, but marker 2 on the other side of the conjunction
  // fills it. The rule is applied to the whole expression and not to its parts.
  const O regAnd(O::OMEGA_AND, &m2, &regMissing2);
  struct Case {
    const char* name;
    const O* expr;
    const char* message;  // null: accepted, with that many arguments
    size_t markers;
  } cases[] = {
      {"OP::Twice", &u1x1, nullptr, 1},
      {"OP::Regular", &regWithPrefix, nullptr, 3},
      {"OP::RegAnd", &regAnd, nullptr, 3},
      {"OP::Gap", &u13, "ERROR: non-contiguous markers in omega expression OP::Gap \\.\\.\\.\n", 0},
      {"OP::Two", &m2, "ERROR: non-contiguous markers in omega expression OP::Two \\.\\.\\.\n", 0},
      {"OP::RegGap", &empty13,
       "ERROR: non-contiguous markers in omega expression OP::RegGap \\.\\.\\.\n", 0},
      {"OP::None", &onlyEmpty, "ERROR: no markers in omega expression OP::None \\.\\.\\.\n", 0},
      {"OP::Zero", &g0,
       "ERROR: invalid index in omega expression OP::Zero \\.\\.\\.\nCOMMENT: marker indices "
       "must be greater than zero \\.\\.\\.\n", 0},
      {"OP::U", &m1, "ERROR: omega operator OP::U multiply defined \\.\\.\\.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      // The addition happens in the test process, so accepted operators stay in the table. The
      // application of OP::Regular after the loop depends on that.
      SeawManager::AddOmegaOp(c.name, OmegaOp(c.expr));
      std::set<int> m;
      SeawManager::omegaOps.at(c.name).ComputeMarkers(m);
      EXPECT_EQ(m.size(), c.markers);
    } else {
      // Markers must run from 1 without a gap. A set {2} is therefore rejected like {1,3}, while a
      // 0 has its own message about the index.
      EXPECT_EXIT(FatalOnStdout([&] { SeawManager::AddOmegaOp(c.name, OmegaOp(c.expr)); }),
                  testing::ExitedWithCode(1), c.message);
      // The rejected call ran in a child process, so this table is unchanged: OP::U is there from
      // SetUp and the other names are absent. The std::string makes the comparison one of texts,
      // not of pointers.
      EXPECT_EQ(SeawManager::omegaOps.count(c.name), c.name == std::string("OP::U") ? 1u : 0u);
    }
  }

  // An application takes as many arguments as its operator has markers.
  S x(Id("mx"));
  // OP::Regular has the markers 1, 2 and 3, so two arguments are one too few.
  S app("OP::Regular", std::list<S*>{&x, &x});
  SeawManager::AddSeawFormula("AW::Reg", SeawFormula(&app));
  EXPECT_EXIT(FatalOnStdout([] { SeawManager::CheckFormulas(); }), testing::ExitedWithCode(1),
              "ERROR: incorrect number of arguments passed to omega operator OP::Regular in SE-AW "
              "formula AW::Reg \\.\\.\\.\n");
}

TEST(OmegaExprTest, CopiesAndKinds) {
  const O m1(1), m2(2);
  O u(O::OMEGA_U, &m1, &m2);
  // The node keeps copies of its operands, which is why one const marker can serve in several
  // expressions.
  EXPECT_NE(u.lhs, &m1);
  O copy(u);
  EXPECT_NE(copy.lhs, u.lhs);
  EXPECT_EQ(copy.rhs->markers, std::set<int>{2});
  O assigned;
  EXPECT_EQ(assigned.type, O::OMEGA_NONE);
  assigned = u;
  EXPECT_EQ(assigned.type, O::OMEGA_U);
  EXPECT_NE(assigned.rhs, u.rhs);
  // After the cleanup the pointers of the source are null, while copy still reaches its own left
  // operand.
  u.Cleanup();
  EXPECT_EQ(u.lhs, nullptr);
  EXPECT_EQ(copy.lhs->markers, std::set<int>{1});
  // A null first operand means a regular expression without a prefix. The kind is still
  // OMEGA_REGULAR and lhs stays null.
  O noPrefix(nullptr, &m1);
  EXPECT_EQ(noPrefix.type, O::OMEGA_REGULAR);
  EXPECT_EQ(noPrefix.lhs, nullptr);

  OmegaOp op(&copy), other;
  other = op;
  EXPECT_NE(other.omega, op.omega);
  // The number of operands must fit the kind: U with one operand and X with two both end the
  // process. The empty pattern accepts whatever message is printed.
  EXPECT_DEATH(O(O::OMEGA_U, &m1), "");
  EXPECT_DEATH(O(O::OMEGA_X, &m1, &m2), "");
  EXPECT_DEATH(
      {
        std::set<int> m;
        OmegaOp().ComputeMarkers(m);
      },
      "");
}

TEST(OmegaExprTest, MarkerNumbers) {
  EXPECT_EQ(O::MarkerNumber("$1"), 1);
  // Zero is read as a number like any other. Refusing it as a marker is left to AddOmegaOp.
  EXPECT_EQ(O::MarkerNumber("$0"), 0);
  // The digits are read as decimal, and leading zeros do not change the value.
  EXPECT_EQ(O::MarkerNumber("$007"), 7);
  EXPECT_EQ(O::MarkerNumber("$2147483647"), INT_MAX);
  // A number too large for int is held at INT_MAX and does not wrap round, so it cannot turn into
  // a small index that looks valid.
  EXPECT_EQ(O::MarkerNumber("$99999999999999999999999"), INT_MAX);
}

TEST_F(SeawTables, TranslationToLtl) {
  S p(Id("tp"));
  S unlock(std::set<Action>{Action("t_unlock")});
  S many(std::set<Action>{Action("t_a"), Action("t_b"), Action("t_c")});
  // G and U point into the operator table and may be used only as long as its entries stay in
  // place.
  const OmegaExpr* G = SeawManager::omegaOps.at("OP::G").omega;
  const OmegaExpr* U = SeawManager::omegaOps.at("OP::U").omega;

  // Argument number i replaces marker i. The caller owns the returned tree, hence the unique_ptr.
  std::unique_ptr<BasicLtl> gp(G->ToLtl({&p}));
  EXPECT_EQ(gp->type, BasicLtl::LTL_G);
  EXPECT_EQ(gp->lhs->type, BasicLtl::LTL_PROP);
  // A proposition becomes prop_N, where N is the position of the argument. Its own text tp does
  // not appear in the result.
  EXPECT_EQ(gp->lhs->prop, Id("prop_1"));
  // A set with one action turns into a plain action leaf, with no disjunction around it.
  std::unique_ptr<BasicLtl> ga(G->ToLtl({&unlock}));
  EXPECT_EQ(ga->lhs->type, BasicLtl::LTL_ACTION);
  EXPECT_EQ(ga->lhs->act, Action("t_unlock"));
  std::unique_ptr<BasicLtl> u(U->ToLtl({&p, &unlock}));
  EXPECT_EQ(u->ToString(), "prop_1 U t_unlock");
  // With the arguments exchanged the proposition is called prop_2, although it is the only one:
  // the number counts positions, not propositions.
  std::unique_ptr<BasicLtl> swapped(U->ToLtl({&unlock, &p}));
  EXPECT_EQ(swapped->ToString(), "t_unlock U prop_2");

  // A set of several actions stands for any one of them.
  std::unique_ptr<BasicLtl> any(G->ToLtl({&many}));
  EXPECT_EQ(any->ToString(), "G t_a | t_b | t_c");
  std::set<Action> seen;
  // Walks down the disjunction and gathers its leaves. How the OR nodes are nested is left open;
  // the walk requires just that each inner node is an OR and that the leaves are the given
  // actions.
  std::function<void(const BasicLtl*)> collect = [&](const BasicLtl* l) {
    if (l->type == BasicLtl::LTL_ACTION) {
      seen.insert(l->act);
      return;
    }
    EXPECT_EQ(l->type, BasicLtl::LTL_OR);
    collect(l->lhs);
    collect(l->rhs);
  };
  collect(any->lhs);
  EXPECT_EQ(seen, many.acts);

  // Every boolean and temporal kind, the marker used twice.
  const O m1(1), m2(2);
  // The tree built here is OR(R(AND(X 1, F NOT 2), 1), 2), so both markers are used twice and
  // every use must receive the same argument.
  const O n(O::OMEGA_NOT, &m2), x(O::OMEGA_X, &m1), f(O::OMEGA_F, &n);
  const O a(O::OMEGA_AND, &x, &f), r(O::OMEGA_R, &a, &m1), o(O::OMEGA_OR, &r, &m2);
  std::unique_ptr<BasicLtl> all(o.ToLtl({&p, &unlock}));
  EXPECT_EQ(all->ToString(), "X prop_1 & F ! t_unlock R prop_1 | t_unlock");
  // The text has no parentheses and would be the same for other groupings, so the kinds are
  // checked down the left side as well.
  EXPECT_EQ(all->type, BasicLtl::LTL_OR);
  EXPECT_EQ(all->lhs->type, BasicLtl::LTL_R);
  EXPECT_EQ(all->lhs->lhs->type, BasicLtl::LTL_AND);

  // The regular forms have no LTL form.
  const O reg(std::set<int>{1});
  const O star(O::REGULAR_STAR, &reg);
  const O omegaReg(nullptr, &star);
  // The left operand could be translated by itself, but one regular part is enough to make the
  // result null for the whole expression.
  const O withReg(O::OMEGA_AND, &m1, &omegaReg);
  EXPECT_EQ(omegaReg.ToLtl({&p}), nullptr);
  EXPECT_EQ(withReg.ToLtl({&p}), nullptr);
  EXPECT_EQ(O().ToLtl({&p}), nullptr);
}

}  // namespace
}  // namespace zorva
