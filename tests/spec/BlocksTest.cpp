// Program and procedure blocks, and LTL definitions of specification files.
#include <memory>
#include <string>

#include "LtlFormula.h"
#include "ProcAddInfo.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

std::list<std::string> Texts(const ExprList& l) { return l.ToStringList(); }

using Tree = std::unique_ptr<BasicLtl>;
Tree Leaf(const Expr& e) { return Tree(new BasicLtl(e)); }
Tree Leaf(const Action& a) { return Tree(new BasicLtl(a)); }
// The operand is passed with get(), so the caller's pointer keeps its tree and stays usable after
// the new node is built.
Tree Un(int t, const Tree& a) { return Tree(new BasicLtl(t, a.get())); }
Tree Bin(int t, const Tree& a, const Tree& b) { return Tree(new BasicLtl(t, a.get(), b.get())); }

using Blocks = SpecTest;

TEST_F(Blocks, ProcedureBlocksMerge) {
  Parse("cproc ba_f { predicate x > 0, y < x; context 3; inline g, h; "
        "alias {p, &a, &b}, {q, &c}; abstract {ba1, $1 > 0, BaP}, {ba2, $1 <= 0, BaQ}; "
        "fair_loop i < n; }");
  // A second block for the same procedure adds to the first: its predicates go to the end of the
  // list and its inline names join the set.
  Parse("cproc ba_f { predicate y; inline k; }");
  const ProcAddInfo& f = Database::procAddInfos.at("ba_f");
  EXPECT_EQ(f.name, "ba_f");
  EXPECT_EQ(Texts(f.predicates), (std::list<std::string>{"x > 0", "y < x", "y"}));
  EXPECT_EQ(Texts(f.fairLoops), (std::list<std::string>{"i < n"}));
  EXPECT_EQ(f.inlineProcs, (std::set<std::string>{"g", "h", "k"}));
  EXPECT_EQ(f.context, 0);  // the later block carries no context
  ASSERT_EQ(f.aliases.size(), 2u);
  // The names are kept as printed expressions, so "&a" in the block is found as "& a". Asking an
  // entry for another name gives an empty set.
  EXPECT_EQ(f.aliases.front().GetAliasNames("p"), (std::set<std::string>{"& a", "& b"}));
  EXPECT_TRUE(f.aliases.front().GetAliasNames("q").empty());
  ASSERT_EQ(f.abstractions.size(), 2u);
  // The text is made of name, guard and specification. The name takes no part in comparisons but
  // is shown here.
  EXPECT_EQ(f.abstractions.front().ToString(), "ba1:$1 > 0 :BaP");
  EXPECT_EQ(f.abstractions.back().ltsName, "BaQ");
  // An empty block, and a head that is an expression.
  Parse("cproc ba_g { } cproc P0::ba_h { context 7; }");
  EXPECT_TRUE(Database::procAddInfos.at("ba_g").predicates.data.empty());
  EXPECT_EQ(Database::procAddInfos.at("P0::ba_h").context, 7);
}

TEST_F(Blocks, AuxiliaryPredicatesOnlyWithRefinement) {
  // The flag is read while the block is parsed, so it has to be set before Parse. With the flag
  // off, the auxiliary predicate is dropped.
  Database::CEGAR = false;
  Parse("cproc bb_f { auxiliary z; }");
  EXPECT_TRUE(Database::procAddInfos.at("bb_f").predicates.data.empty());
  Database::CEGAR = true;
  Parse("cproc bb_g { auxiliary z; predicate w; }");
  // The flag is static, so it is switched back at once to keep it from changing later parses. The
  // predicates taken in above stay.
  Database::CEGAR = false;
  EXPECT_EQ(Texts(Database::procAddInfos.at("bb_g").predicates),
            (std::list<std::string>{"z", "w"}));
}

TEST_F(Blocks, CopiesOwnTheirNodes) {
  ProcAddInfo a;
  ExprList l;
  l.AddExpr(new IdExpr("bc_x", -1));
  a.AddPredicates(l);
  ProcAddInfo b(a), c;
  c = a;
  // Changing the source after both copies were made shows that they are separate: a now has two
  // predicates while b still has one.
  a.AddPredicates(l);
  EXPECT_EQ(b.predicates.data.size(), 1u);
  EXPECT_NE(b.predicates.data.front(), a.predicates.data.front());
  EXPECT_NE(c.predicates.data.front(), a.predicates.data.front());
  EXPECT_EQ(Texts(c.predicates), (std::list<std::string>{"bc_x"}));
}

TEST_F(Blocks, ProgramBlocksMerge) {
  Parse("cprog bd_prog = main, P0::helper { abstract bd1, {$1 == 0, 1}, BdP; "
        "abstract bd2, {1}, AW::Safe; }");
  // The same head with the same root procedures in the same order extends the program, so its
  // abstraction becomes the third.
  Parse("cprog bd_prog = main, P0::helper { abstract bd3, {2, 3}, BdQ; }");
  Parse("cprog bd_empty = main { }");
  const ProgInfo& p = Database::progInfos.at("bd_prog");
  EXPECT_EQ(p.procs, (std::vector<std::string>{"main", "P0::helper"}));
  ASSERT_EQ(p.abstractions.size(), 3u);
  const ProgAbs& first = p.abstractions.front();
  EXPECT_EQ(first.name, "bd1");
  EXPECT_EQ(first.specName, "BdP");
  // The guards keep the order in which they are written. The second one, 1, is the constant that
  // holds for any arguments.
  ASSERT_EQ(first.guards.size(), 2u);
  EXPECT_EQ(first.guards[0], B(Id("$1"), EQ, C(0)));
  EXPECT_EQ(std::next(p.abstractions.begin())->specName, "AW::Safe");
  EXPECT_EQ(p.abstractions.back().name, "bd3");
  EXPECT_TRUE(Database::progInfos.at("bd_empty").abstractions.empty());
  // A repeated head with other root procedures is refused.
  bool ok = true;
  std::string out = Spec("cprog bd_prog = main { abstract bd4, {1}, BdR; }", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("program bd_prog defined again with other root procedures ...\n"),
            std::string::npos)
      << out;
  // The refused block must leave nothing behind: bd4 is not added and the count stays at three.
  EXPECT_EQ(Database::progInfos.at("bd_prog").abstractions.size(), 3u);
}

TEST_F(Blocks, ProcedureAbstractions) {
  ProcAbs def;
  EXPECT_EQ(def.ToString(), "EpsilonProcAbs:1 :EpsilonSpec");
  // The guard of the default abstraction is the constant 1, so it may hold without arguments and
  // whatever the facts say.
  EXPECT_TRUE(def.GuardMayHold({}, {B(Id("be_n"), EQ, C(3))}));
  // The name takes no part in equality and order.
  Expr g = ExprManager::GetBinaryExpr(Id("$1"), C(0), '>');
  ProcAbs a("be_a", g, "BeP"), b("be_b", g, "BeP"), c("be_c", g, "BeQ");
  EXPECT_EQ(a, b);
  // a and b differ only in name and fall together in the set, while c has another specification
  // and stays separate.
  EXPECT_EQ((std::set<ProcAbs>{a, b, c}).size(), 2u);
  EXPECT_TRUE(a < c);
  // The actual argument replaces $1: 5 > 0 is true and -5 > 0 is false, and no prover rule has
  // been set for either.
  EXPECT_TRUE(a.GuardMayHold({C(5)}, {}));
  EXPECT_FALSE(a.GuardMayHold({C(-5)}, {}));
  tp.rule = [](const std::string& q) { return q == "be_n < 0;=>be_n < 1;"; };
  EXPECT_TRUE(a.GuardMayHold({Id("be_n")}, {}));
  // With be_n for $1 the guard is be_n > 0, and its negation is asked as be_n < 1. The rule proves
  // this from the fact be_n < 0, so the guard cannot hold. Without the fact the question does not
  // match and the guard may hold.
  EXPECT_FALSE(a.GuardMayHold({Id("be_n")}, {ExprManager::GetBinaryExpr(Id("be_n"), C(0), '<')}));
}

TEST_F(Blocks, LtlDefinitions) {
  Parse("BfA : G ([bf_x > 0] => F return {$0 == 1});\n"
        "BfB : (bf_a U bf_b) R !X bf_c & [bf_y == 1];\n"
        "BfC : bf_a => bf_b => bf_c;");
  // G (!p | F r), built as a working tree.
  Tree p = Leaf(ExprManager::GetBinaryExpr(Id("bf_x"), C(0), '>'));
  Tree r = Leaf(Action(B(Id("$0"), EQ, C(1))));
  // There is no node for =>, so "a => b" is stored as !a | b, and the expected tree has to be
  // built in that form.
  Tree want = Un(BasicLtl::LTL_G, Bin(BasicLtl::LTL_OR, Un(BasicLtl::LTL_NOT, p),
                                      Un(BasicLtl::LTL_F, r)));
  EXPECT_EQ(LtlManager::GetLtlFormula("BfA"), LtlFormula(want.get()));
  LtlFormula b = LtlManager::GetLtlFormula("BfB");
  // R ends up at the top with the conjunction below it on the right, which shows that & binds more
  // tightly than R.
  EXPECT_EQ(b.GetLtl()->type, BasicLtl::LTL_R);
  EXPECT_EQ(b.GetLtl()->lhs->type, BasicLtl::LTL_U);
  EXPECT_EQ(b.GetLtl()->rhs->type, BasicLtl::LTL_AND);
  // The operands of & in canonical order: the proposition and !X bf_c.
  const BasicLtl* conj = b.GetLtl()->rhs;
  // Which operand comes first depends on the canonical order and not on the source text, so the
  // negation is looked for on both sides.
  const BasicLtl* neg = conj->lhs->type == BasicLtl::LTL_NOT ? conj->lhs : conj->rhs;
  EXPECT_EQ(neg->type, BasicLtl::LTL_NOT);
  EXPECT_EQ(neg->lhs->type, BasicLtl::LTL_X);
  // => groups to the right: a => (b => c).
  LtlFormula c = LtlManager::GetLtlFormula("BfC");
  EXPECT_EQ(c.GetLtl()->type, BasicLtl::LTL_OR);
  // Grouping to the right gives !a | (!b | c), an OR directly below the OR. Grouping to the left
  // would give !(!a | b) | c, with a NOT there instead. Either side is accepted because operands
  // may be reordered.
  EXPECT_TRUE(c.GetLtl()->lhs->type == BasicLtl::LTL_OR || c.GetLtl()->rhs->type == BasicLtl::LTL_OR);
  EXPECT_EQ(LtlManager::GetActions(c).size(), 3u);
  // A second definition of one name.
  bool ok = true;
  std::string out = Spec("BfA : bf_a;", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("LTL formula with name BfA multiply defined"), std::string::npos) << out;
  // The lookups of an LTL specification go to the formula.
  Database::CONF_TYPE = Database::CONF_LTL;
  // CONF_TYPE selects the kind of specification and specName the entry, so both must be set before
  // the lookups below.
  Database::specName = "BfA";
  // The one action of BfA is the return. The bracketed bf_x > 0 is a proposition and is not
  // counted.
  EXPECT_EQ(Database::GetSpecActions().size(), 1u);
  std::set<Expr> rets;
  Database::GetSpecRetActExprs(rets);
  EXPECT_EQ(rets, (std::set<Expr>{B(Id("$0"), EQ, C(1))}));
}

TEST_F(Blocks, SeawSpecificationLookups) {
  Parse("AW::Bg : {bg_a, return {$0 == 2}} & [bg_p > 0];");
  Database::CONF_TYPE = Database::CONF_SEAW;
  Database::specName = "AW::Bg";
  // The two members of the action set are counted, and the proposition bg_p > 0 is not.
  EXPECT_EQ(Database::GetSpecActions().size(), 2u);
  std::set<Expr> rets;
  Database::GetSpecRetActExprs(rets);
  EXPECT_EQ(rets, (std::set<Expr>{B(Id("$0"), EQ, C(2))}));
  std::set<Action> out;
  // Finds the return actions that fit a concrete value: 2 put into $0 == 2 holds, so that action
  // is added. The action bg_a is not a return and is passed over.
  Database::GetSpecReturnActions(C(2), {}, {}, out);
  EXPECT_EQ(out.size(), 1u);
  // For this kind of specification the number of states is 1.
  EXPECT_EQ(Database::GetSpecStateNum(), 1);
}

}  // namespace
}  // namespace test
}  // namespace zorva
