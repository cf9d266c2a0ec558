// Hash-consing, operand order, texts, atom queries, the rewritings and the
// translator text of formulas.
#include <gtest/gtest.h>

#include "LtlTestUtil.h"
#include "Util.h"

namespace zorva {
namespace {

using namespace test;

using LtlRegistry = LtlTest;

// Checks that formulas are shared nodes and that the rewritings over them keep their meaning.
// Working trees are built on the stack as BasicLtl nodes, and converting one to LtlFormula finds
// or creates the registry node, so equality of handles stands for equality of formulas. The
// rewritings are compared both by handle and by evaluation over a list of lasso words. The last
// tests cover the action exclusion, the table of named formulas and the text handed to the
// translator, which names atoms from a global counter.
TEST_F(LtlRegistry, CommutedWorkingTreesShareOneNodeInFirstOrderReversed) {
  BasicLtl a(Id("ra")), b(Id("rb"));
  BasicLtl ab(L::LTL_AND, &a, &b), ba(L::LTL_AND, &b, &a);
  // f is converted first, so its tree a & b creates the node, with the operands stored reversed. g
  // then finds that node under the commuted order, and the text stays rb & ra for both.
  LtlFormula f(&ab), g(&ba);
  EXPECT_EQ(f, g);
  EXPECT_NE(f.GetLtl(), &ab);  // the working tree is read, not kept
  EXPECT_EQ(f.ToString(), "rb & ra");
  EXPECT_EQ(LtlFormula(&ab), f);
  // Disjunction too; until and release keep their order and do not commute.
  LtlFormula o1 = Or(Prop("ra"), Prop("rb"));
  LtlFormula o2 = Or(Prop("rb"), Prop("ra"));
  EXPECT_EQ(o1, o2);
  EXPECT_EQ(o2.ToString(), "rb | ra");
  EXPECT_NE(U(Prop("ra"), Prop("rb")), U(Prop("rb"), Prop("ra")));
  EXPECT_EQ(U(Prop("ra"), Prop("rb")).ToString(), "ra U rb");
  EXPECT_EQ(R(Prop("ra"), Prop("rb")).ToString(), "ra R rb");
  // No constant folding and no idempotence in the binary builder.
  EXPECT_EQ(And(Prop("ra"), Prop("ra")).GetLtl()->type, L::LTL_AND);
  EXPECT_EQ(And(Prop("ra"), Const(1)).GetLtl()->type, L::LTL_AND);
}

TEST_F(LtlRegistry, HandlesOrderByCreation) {
  // The atom names are used by no other test here, so each handle is created at this point and in
  // this order. A formula that already existed would keep its earlier place.
  LtlFormula first = Prop("order_first");
  LtlFormula second = Act("order_second");
  LtlFormula third = G(first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_FALSE(third < first);
  LtlFormula none;
  EXPECT_TRUE(none.IsNull());
  // The null handle sorts below a real one, so it can be a key in ordered containers.
  EXPECT_LT(none, first);
}

TEST_F(LtlRegistry, NegationFolds) {
  BasicLtl p(Id("np"));
  BasicLtl n1(L::LTL_NOT, &p);
  BasicLtl n2(L::LTL_NOT, &n1);
  // The double negation is in the working tree itself, so this checks that conversion folds it and
  // not just the Not() helper.
  EXPECT_EQ(LtlFormula(&n2), Prop("np"));
  EXPECT_EQ(Not(Const(1)), Const(0));
  EXPECT_EQ(Not(Const(0)), Const(1));
  // Above an atom there is nothing to fold, so a negation node remains.
  EXPECT_EQ(Not(Prop("np")).GetLtl()->type, L::LTL_NOT);
  EXPECT_EQ(Not(Act("nact")).GetLtl()->type, L::LTL_NOT);
  EXPECT_EQ(Not(Not(G(Prop("np")))), G(Prop("np")));
}

TEST_F(LtlRegistry, TextsHaveNoParentheses) {
  BasicLtl a(Id("ta")), b(Id("tb")), act(Action("tact"));
  BasicLtl aOrB(L::LTL_OR, &a, &b), gA(L::LTL_G, &a);
  BasicLtl gOfOr(L::LTL_G, &aOrB), orOfG(L::LTL_OR, &gA, &b);
  // G over the disjunction and the disjunction over G print alike. Texts therefore cannot tell
  // formulas apart; compare handles for that.
  EXPECT_EQ(gOfOr.ToString(), "G ta | tb");
  EXPECT_EQ(orOfG.ToString(), "G ta | tb");
  BasicLtl nx(L::LTL_NOT, &act), fx(L::LTL_F, &nx), xr(L::LTL_X, &b), r(L::LTL_R, &fx, &xr);
  EXPECT_EQ(r.ToString(), "F ! tact R X tb");
  BasicLtl u(L::LTL_U, &a, &b);
  EXPECT_EQ(u.ToString(), "ta U tb");
  BasicLtl num(ExprManager::GetBinaryExpr(Id("x"), ExprManager::GetIntConstExpr(3), '>'));
  EXPECT_EQ(num.ToString(), "x > 3");
}

TEST_F(LtlRegistry, PropsAndActionsOfAFormula) {
  LtlFormula acts = U(Act("pa1"), X(Not(Act("pa2"))));
  LtlFormula props = G(Or(Prop("pp1"), F(Prop("pp2"))));
  // A formula without atoms of one kind gives an empty set, not an error.
  EXPECT_TRUE(LtlManager::GetProps(acts).empty());
  EXPECT_TRUE(LtlManager::GetActions(props).empty());
  EXPECT_EQ(LtlManager::GetActions(acts), (std::set<Action>{Action("pa1"), Action("pa2")}));
  LtlFormula both = And(acts, props);
  EXPECT_EQ(LtlManager::GetProps(both), (std::set<Expr>{Id("pp1"), Id("pp2")}));
  EXPECT_EQ(LtlManager::GetActions(both).size(), 2u);
  // Answers are cached and stay put.
  EXPECT_EQ(&LtlManager::GetProps(both), &LtlManager::GetProps(both));
}

TEST_F(LtlRegistry, NormalFormOfNegatedUntil) {
  LtlFormula a = Prop("na"), b = Prop("nb");
  // The negation moves inward and swaps each operator for its dual: !(a U G b) becomes !a R !(G
  // b), and then !a R F !b.
  LtlFormula n = LtlManager::NormalizeLtl(Not(U(a, G(b))));
  EXPECT_EQ(n, R(Not(a), F(Not(b))));
  EXPECT_EQ(n.ToString(), "! na R F ! nb");
  // Negated constants fold on the way.
  EXPECT_EQ(LtlManager::NormalizeLtl(Not(And(Const(1), a))), Or(Const(0), Not(a)));
}

bool NegationsOnlyAboveLeaves(const BasicLtl* f) {
  if (f->type == L::LTL_PROP || f->type == L::LTL_ACTION) return true;
  // Constants count as leaves here, because they are propositions holding an integer expression.
  if (f->type == L::LTL_NOT) return f->lhs->type == L::LTL_PROP || f->lhs->type == L::LTL_ACTION;
  return NegationsOnlyAboveLeaves(f->lhs) && (f->rhs == nullptr || NegationsOnlyAboveLeaves(f->rhs));
}

bool HasGOrF(const BasicLtl* f) {
  // Null ends the recursion, which covers the missing right side of unary nodes and both sides of
  // leaves.
  if (f == nullptr) return false;
  return f->type == L::LTL_G || f->type == L::LTL_F || HasGOrF(f->lhs) || HasGOrF(f->rhs);
}

TEST_F(LtlRegistry, RewritingsKeepTheMeaning) {
  LtlFormula a = Prop("ea"), b = Prop("eb"), c = Act("ec");
  const std::map<std::string, int> bits{{"ea", 0}, {"eb", 1}, {"ec", 2}};
  // The entries pair operators in the shapes a rewriting may match, such as X over G F or a
  // conjunction of two releases with the same left side. A new rule should get an entry here.
  const std::vector<LtlFormula> table = {
      Not(U(a, G(b))), Not(And(X(a), Or(b, Not(c)))), Not(R(F(a), X(Not(b)))),
      Not(Not(Not(G(F(c))))), Not(Or(G(a), F(And(b, c)))),
      And(R(a, b), R(a, c)), And(U(a, c), U(b, c)), Or(R(a, c), R(b, c)), Or(U(a, b), U(a, c)),
      Or(G(F(a)), G(F(b))), X(Const(1)), X(G(F(a))), X(And(b, G(F(a)))), X(Or(b, G(F(a)))),
      G(G(F(a))), G(Or(b, G(F(a)))), F(X(a)), F(G(F(b))), F(And(c, G(F(a)))),
      U(X(a), X(b)), U(a, Const(0)), Not(U(Not(a), R(b, Not(X(c))))),
  };
  const std::vector<Lasso> words = AllLassos(3, 1, 2);
  for (const LtlFormula& f : table) {
    // A function that returned its input would pass the comparison of meanings. So n is also
    // checked for negations only above leaves, s for the absence of G and F, and r by the fixed
    // examples at the end.
    const LtlFormula n = LtlManager::NormalizeLtl(f), s = LtlManager::SimplifyLtl(f),
                     r = LtlManager::RewriteLtl(f);
    EXPECT_TRUE(NegationsOnlyAboveLeaves(n.GetLtl())) << n.ToString();
    EXPECT_FALSE(HasGOrF(s.GetLtl())) << s.ToString();
    for (const Lasso& w : words) {
      // Eval() gives a value for each position of the word; a formula holds for the word when it
      // holds at position 0.
      const bool want = Eval(f.GetLtl(), w, bits)[0];
      ASSERT_EQ(Eval(n.GetLtl(), w, bits)[0], want) << f.ToString() << " -> " << n.ToString();
      ASSERT_EQ(Eval(s.GetLtl(), w, bits)[0], want) << f.ToString() << " -> " << s.ToString();
      ASSERT_EQ(Eval(r.GetLtl(), w, bits)[0], want) << f.ToString() << " -> " << r.ToString();
    }
  }
  // The rules do fire.
  EXPECT_EQ(LtlManager::RewriteLtl(Or(G(F(a)), G(F(b)))), G(F(Or(a, b))));
  // An until needs its right side to hold at some point, and false never does, whatever a is.
  EXPECT_EQ(LtlManager::RewriteLtl(U(a, Const(0))), Const(0));
  EXPECT_EQ(LtlManager::RewriteLtl(F(X(a))), X(F(a)));
}

TEST_F(LtlRegistry, ActionExclusionConjoinsEveryPair) {
  LtlFormula one = G(Act("x1"));
  // With fewer than two actions there is no pair to exclude, so the very same formula comes back.
  EXPECT_EQ(LtlManager::AddActionExclusion(one), one);
  LtlFormula none = F(Prop("xp"));
  EXPECT_EQ(LtlManager::AddActionExclusion(none), none);
  LtlFormula two = Or(Act("x1"), Act("x2"));
  LtlFormula excl = G(Or(Not(Act("x1")), Not(Act("x2"))));
  EXPECT_EQ(LtlManager::AddActionExclusion(two), And(two, excl));
  LtlFormula three = And(two, Act("x3"));
  // Three actions give the pairs 12, 13 and 23, so three G conjuncts are expected around the
  // original.
  const BasicLtl* r = LtlManager::AddActionExclusion(three).GetLtl();
  int conjuncts = 0;
  // ((f & e12) & e13) & e23, each new conjunction stored reversed.
  while (r->type == L::LTL_AND && r->lhs->type == L::LTL_G) {
    ++conjuncts;
    // The walk stops at the original formula because its own left operand is not a G node,
    // although it is a conjunction too. An original with a G conjunct on the left would be counted
    // too far.
    r = r->rhs;
  }
  EXPECT_EQ(conjuncts, 3);
  EXPECT_EQ(LtlFormula(r), three);
}

using LtlTable = LtlTest;

TEST_F(LtlTable, NamedFormulas) {
  LtlFormula f = G(Prop("named"));
  LtlManager::AddLtlFormula("named_one", f);
  EXPECT_EQ(LtlManager::GetLtlFormula("named_one"), f);
  // The redefinition is fatal and runs in a child process, so the parent's table still holds the
  // first formula.
  EXPECT_EXIT(FatalOnStdout([] { LtlManager::AddLtlFormula("named_one", F(Prop("other"))); }),
              testing::ExitedWithCode(1), "ERROR: LTL formula with name named_one multiply defined \\.\\.\\.");
  EXPECT_EXIT(FatalOnStdout([] { LtlManager::GetLtlFormula("never_defined"); }),
              testing::ExitedWithCode(1), "ERROR: undefined formula never_defined \\.\\.\\.");
  // The table outlives the test, and the statistics test expects to find it empty.
  LtlManager::formulaTable.erase("named_one");
}

int NextTempNumber() {
  // Drawing a name uses up its number, so the next one handed out is one higher. Nothing may draw
  // another between this call and the translation it predicts.
  std::string t = Util::NewTempVar();
  return std::stoi(t.substr(std::string("temp_var_").size())) + 1;
}

TEST_F(LtlRegistry, TranslatorText) {
  std::map<Expr, std::string> pn;
  std::map<std::string, Expr> np;
  std::map<Action, std::string> an;
  std::map<std::string, Action> na;
  LtlFormula p = Prop("wp");
  // G p: normal form of the negation is F ! p.
  int k = NextTempNumber();
  LtlFormula nnf = LtlManager::NormalizeLtl(Not(G(p)));
  EXPECT_EQ(LtlManager::GetWringString(nnf, pn, np, an, na), "(F(temp_var_" + std::to_string(k) + "=0))");
  EXPECT_EQ(np.at("temp_var_" + std::to_string(k)), Id("wp"));
  // A proposition and its negation share a name; the left operand is
  // named first; constants get no name; actions use the same counter.
  pn.clear(); np.clear();
  k = NextTempNumber();
  // The tree uses only until, release and next above the leaves. None of these commute, so
  // conversion keeps the operand order and the numbers can be predicted: wp gets k, wq k + 1 and
  // wact k + 2.
  BasicLtl wp(Id("wp")), wq(Id("wq")), wa(Action("wact")), one(ExprManager::GetIntConstExpr(1));
  BasicLtl nwp(L::LTL_NOT, &wp), u(L::LTL_U, &wp, &wq), na1(L::LTL_NOT, &wa);
  BasicLtl r(L::LTL_R, &u, &nwp), x(L::LTL_X, &na1), v(L::LTL_R, &r, &x), c(L::LTL_U, &one, &v);
  const std::string kp = "temp_var_" + std::to_string(k), kq = "temp_var_" + std::to_string(k + 1),
                    ka = "temp_var_" + std::to_string(k + 2);
  // The second use of wp is negated and reuses its name with =0 in place of =1. Release is written
  // V, and the constant 1 becomes TRUE without drawing a number.
  EXPECT_EQ(LtlManager::GetWringString(LtlFormula(&c), pn, np, an, na),
            "((TRUE)U((((" + kp + "=1)U(" + kq + "=1))V(" + kp + "=0))V(X(" + ka + "=0))))");
  EXPECT_EQ(pn.size(), 2u);
  EXPECT_EQ(na.at(ka), Action("wact"));
  EXPECT_EQ(an.at(Action("wact")), ka);
  BasicLtl zero(ExprManager::GetIntConstExpr(0)), nz(L::LTL_NOT, &zero);
  BasicLtl gz(L::LTL_G, &nz), fz(L::LTL_F, &zero), o(L::LTL_U, &gz, &fz);
  EXPECT_EQ(LtlManager::GetWringString(LtlFormula(&o), pn, np, an, na), "((G(TRUE))U(F(FALSE)))");
  // pn still holds the two entries of the previous call, so constants added no name and the call
  // did not clear the map.
  EXPECT_EQ(pn.size(), 2u);
}

}  // namespace
}  // namespace zorva
