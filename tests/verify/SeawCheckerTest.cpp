// SE-AW checking over hand-built global systems: the direct labelling of
// the bare, G and F shapes, the boolean connectives, the check loop and its
// resets, the automaton of other applications with the fairness pairs, and
// the classification of negatively read arguments.
//
// The tests of the suite SeawGenericPath decide applications through the
// SE-LTL product search (LtlChecker::CheckFormula); they hold only with the
// real search, not with a stub that answers true.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Buchi.h"
#include "Database.h"
#include "ExprManager.h"
#include "FakeComponent.h"
#include "GlobalAbsLts.h"
#include "LtlFormula.h"
#include "OmegaExpr.h"
#include "ParserSupport.h"
#include "SeawChecker.h"
#include "SeawFormula.h"
#include "SeawManager.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

namespace fs = std::filesystem;
using States = std::set<BigInt>;
using S = BasicSeaw;
using O = OmegaExpr;

States Set(std::initializer_list<long> v) {
  States r;
  for (long x : v) r.insert(BigInt(x));
  return r;
}

std::string Show(const States& s) {
  std::string r = "{";
  for (const BigInt& g : s) r += " " + GlobalAbsLts::StateToString(g);
  return r + " }";
}

// A fake that also serves its fair-loop pairs.
class FairComponent : public FakeComponent {
 public:
  using FakeComponent::FakeComponent;
  std::set<std::pair<Action, Action>> fairPairs;
  void GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const override {
    out.insert(fairPairs.begin(), fairPairs.end());
  }
};

// Fully parenthesised text of an LTL formula. The registry keeps the
// operands of "&" and "|" in an order of its own, so these two are printed
// with their operand texts sorted.
std::string Bin(const std::string& l, const char* op, const std::string& r) {
  const bool swap = r < l;
  return "(" + (swap ? r : l) + " " + op + " " + (swap ? l : r) + ")";
}
std::string Un(const char* op, const std::string& x) { return std::string("(") + op + " " + x + ")"; }

std::string Paren(const BasicLtl* n) {
  switch (n->type) {
    case BasicLtl::LTL_NOT: return Un("!", Paren(n->lhs));
    case BasicLtl::LTL_X: return Un("X", Paren(n->lhs));
    case BasicLtl::LTL_G: return Un("G", Paren(n->lhs));
    case BasicLtl::LTL_F: return Un("F", Paren(n->lhs));
    case BasicLtl::LTL_AND: return Bin(Paren(n->lhs), "&", Paren(n->rhs));
    case BasicLtl::LTL_OR: return Bin(Paren(n->lhs), "|", Paren(n->rhs));
    case BasicLtl::LTL_U: return "(" + Paren(n->lhs) + " U " + Paren(n->rhs) + ")";
    case BasicLtl::LTL_R: return "(" + Paren(n->lhs) + " R " + Paren(n->rhs) + ")";
    default: return n->ToString();
  }
}

class SeawCheck : public testing::Test {
 protected:
  void SetUp() override {
    savedComps = Database::components;
    savedConf = Database::CONF_TYPE;
    savedSpec = Database::specName;
    SetParseErrorSink(nullptr);
    Database::PARSE_ECHO = false;
    Database::CONF_TYPE = Database::CONF_SEAW;
    SeawManager::omegaOps.clear();
    SeawManager::seawFormulas.clear();
    SeawManager::seawProps.clear();
    SeawManager::seawActs.clear();
    SeawManager::Initialise();
    ClearStatics();
    // The automaton is built by the installed translator, which leaves its
    // files in the working directory.
    char tmpl[] = "/tmp/seaw-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = fs::current_path();
    fs::current_path(dir);
    const char* build = std::getenv("ZORVA_BUILD");
    setenv("ZORVAROOT", (std::string(build ? build : "") + "/root").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
    ClearStatics();
    SeawManager::omegaOps.clear();
    SeawManager::seawFormulas.clear();
    SeawManager::seawProps.clear();
    SeawManager::seawActs.clear();
    Database::components = savedComps;
    Database::CONF_TYPE = savedConf;
    Database::specName = savedSpec;
  }
  static void ClearStatics() {
    SeawChecker::labelled.clear();
    SeawChecker::labels.clear();
    SeawChecker::currentApp = nullptr;
    SeawChecker::buchiResult = Buchi::BUCHI_NORMAL;
    GlobalAbsLts::reachable.clear();
    Buchi::Clear();
    Buchi::formula = LtlFormula();
  }

  // Installs n fresh components as Database::components.
  void Use(int n) {
    comps.clear();
    Database::components.clear();
    for (int i = 0; i < n; ++i) {
      comps.emplace_back(new FairComponent(i, "P" + std::to_string(i)));
      Database::components.push_back(comps.back().get());
    }
  }
  FairComponent& C0() { return *comps[0]; }
  // Call once the components are set up.
  static void Ready() { GlobalAbsLts::Initialize(); }

  // One component over states 0..7 (no initial state):
  //   0 -a-> 1 -a-> 0        an a-cycle without p
  //   2 -a-> 3               3 is deadlocked
  //   4 -a-> 0, 4 -b-> 5     5 loops on b for ever
  //   6 -b-> 2, 7 -a-> 5
  // p holds in 2, 3 and 5; q in 4.
  void Sample() {
    Use(1);
    FairComponent& c = C0();
    c.States(8);
    const Action a("a"), b("b");
    c.Add(0, a, 1).Add(1, a, 0).Add(2, a, 3).Add(4, a, 0).Add(4, b, 5).Add(5, b, 5);
    c.Add(6, b, 2).Add(7, a, 5);
    for (int s : {2, 3, 5}) c.props[s].insert(Id("p"));
    c.props[4].insert(Id("q"));
    Ready();
  }
  static States AllOf(int n) {
    States r;
    for (int i = 0; i < n; ++i) r.insert(BigInt(i));
    return r;
  }

  static void Read(const std::string& text) {
    ASSERT_EQ(ParseBuffer(text.data(), text.size(), FILE_TYPE_SPEC), 0) << text;
    SeawManager::CheckFormulas();
  }
  static const S* Formula(const std::string& name) {
    return SeawManager::GetSeawFormula(name).seaw;
  }
  // Labels every reachable state with the named formula.
  static States LabelsOf(const std::string& name) {
    const S* f = Formula(name);
    SeawChecker::LabelAll(f);
    EXPECT_TRUE(SeawChecker::labelled.count(f)) << name;
    return SeawChecker::labels[f];
  }

  std::vector<std::unique_ptr<FairComponent>> comps;
  std::vector<Component*> savedComps;
  int savedConf = 0;
  std::string savedSpec;
  fs::path dir, old;
};

// ---- direct labelling and the connectives ----

TEST_F(SeawCheck, DirectShapesAndConnectivesOverTheSample) {
  Sample();
  Read("OP::Now : $1;\n"
       "AW::GA : <A>OP::G({a});\n"
       "AW::GB : <A>OP::G({b});\n"
       "AW::FA : <A>OP::F({a});\n"
       "AW::FB : <A>OP::F({b});\n"
       "AW::NowA : <A>OP::Now({a});\n"
       "AW::NowP : <A>OP::Now([p]);\n"
       "AW::GP : <A>OP::G([p]);\n"
       "AW::FP : <A>OP::F([p]);\n"
       "AW::FGP : <A>OP::F(<A>OP::G([p]));\n"
       "AW::GFA : <A>OP::G(<A>OP::F({a}));\n"
       "AW::And : [p] & <A>OP::F({a});\n"
       "AW::Not : ! [p];\n"
       "AW::OrActs : [p] | {a};\n"
       "AW::Imp : [q] => <A>OP::G({a});\n"
       "AW::Acts : {a};\n"
       "AW::GNotA : <A>OP::G(! {a});\n"
       "AW::GImpA : <A>OP::G({a} => [p]);\n"
       "AW::GImpAFalse : <A>OP::G({a} => [0]);\n"
       "AW::GAB : <A>OP::G({b, a});\n"
       "AW::FAB : <A>OP::F({b, a});\n"
       "AW::FPA : <A>OP::F([p] & {a});\n"
       "AW::NowNotA : <A>OP::Now(! {a});\n");
  GlobalAbsLts::reachable = AllOf(8);
  struct {
    const char* name;
    States expect;
  } cases[] = {
      // Only a on every path; a deadlocked state qualifies.
      {"AW::GA", Set({0, 1, 2, 3})},
      {"AW::GB", Set({3, 5})},
      // 4 and 5 have the b-loop, which never performs a.
      {"AW::FA", Set({0, 1, 2, 3, 6, 7})},
      // 0 and 1 cycle on a for ever.
      {"AW::FB", Set({2, 3, 5, 6, 7})},
      // Every transition now is a: 7 does a and then b for ever.
      {"AW::NowA", Set({0, 1, 2, 3, 7})},
      {"AW::NowP", Set({2, 3, 5})},
      {"AW::GP", Set({2, 3, 5})},
      // The a-cycle without p stays unlabelled, and so does 4, which can
      // enter it.
      {"AW::FP", Set({2, 3, 5, 6, 7})},
      {"AW::FGP", Set({2, 3, 5, 6, 7})},
      {"AW::GFA", Set({0, 1, 2, 3, 6})},
      {"AW::And", Set({2, 3})},
      {"AW::Not", Set({0, 1, 4, 6, 7})},
      // Read on each move: p holds in 2, 3 and 5, the move is a in 0, 1
      // and 7; 4 and 6 may move by b without p.
      {"AW::OrActs", Set({0, 1, 2, 3, 5, 7})},
      {"AW::Imp", Set({0, 1, 2, 3, 5, 6, 7})},
      // An action set holds where every move is one of its actions.
      {"AW::Acts", Set({0, 1, 2, 3, 7})},
      // Never a: the b-loop and the deadlocked state.
      {"AW::GNotA", Set({3, 5})},
      // Every a is done where p holds: only 2's a; 6 reaches it.
      {"AW::GImpA", Set({2, 3, 5, 6})},
      // An action on the left of "=>" with a false right side: never a.
      {"AW::GImpAFalse", Set({3, 5})},
      // Every action of a set counts, not only the first one.
      {"AW::GAB", AllOf(8)},
      {"AW::FAB", AllOf(8)},
      // An a done where p holds: 2's, which 6 must reach.
      {"AW::FPA", Set({2, 3, 6})},
      // No first move is a.
      {"AW::NowNotA", Set({3, 5, 6})},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(LabelsOf(c.name)), Show(c.expect)) << c.name;
  // Direct shapes never reach the automaton.
  EXPECT_EQ(SeawChecker::currentApp, nullptr);
  EXPECT_TRUE(Buchi::formula.IsNull());
}

TEST_F(SeawCheck, LabelsCoverOnlyReachableStates) {
  Sample();
  Read("AW::FP : <A>OP::F([p]);\n"
       "AW::GA : <A>OP::G({a});\n"
       "AW::Not : ! [p];\n");
  // From 4: the a-cycle, 4 itself and the b-loop.
  GlobalAbsLts::reachable = Set({0, 1, 4, 5});
  EXPECT_EQ(Show(LabelsOf("AW::FP")), Show(Set({5})));
  EXPECT_EQ(Show(LabelsOf("AW::GA")), Show(Set({0, 1})));
  EXPECT_EQ(Show(LabelsOf("AW::Not")), Show(Set({0, 1, 4})));
  // The argument was labelled along with its application.
  const S* p = Formula("AW::FP")->args[0];
  EXPECT_TRUE(SeawChecker::labelled.count(p));
  EXPECT_EQ(Show(SeawChecker::labels[p]), Show(Set({5})));
}

// An action that one component offers but no global move realises has an
// empty entry: it neither breaks "only a" nor counts as another path.
TEST_F(SeawCheck, ActionsWithoutGlobalMoveAreIgnored) {
  Use(2);
  const Action a("a"), c("c");
  comps[0]->States(2).Add(0, a, 0).Add(0, c, 1);
  comps[1]->States(1).Alpha({c});
  Ready();
  std::map<Action, std::set<BigInt>> succs;
  GlobalAbsLts::GetSuccsAndActions(BigInt(0), succs);
  ASSERT_EQ(succs.count(c), 1u);
  ASSERT_TRUE(succs[c].empty());

  Read("OP::Now : $1;\n"
       "AW::GA : <A>OP::G({a});\n"
       "AW::NowA : <A>OP::Now({a});\n"
       "AW::FA : <A>OP::F({a});\n"
       "AW::GC : <A>OP::G({c});\n"
       "AW::FC : <A>OP::F({c});\n");
  GlobalAbsLts::reachable = Set({0});
  struct {
    const char* name;
    bool holds;
  } cases[] = {{"AW::GA", true}, {"AW::NowA", true}, {"AW::FA", true},
               {"AW::GC", false}, {"AW::FC", false}};
  for (const auto& k : cases)
    EXPECT_EQ(LabelsOf(k.name).count(BigInt(0)) == 1, k.holds) << k.name;
}

TEST_F(SeawCheck, LabelledFormulasAnswerFromTheirLabels) {
  Sample();
  Read("AW::P : [p];\nAW::GP : <A>OP::G([p]);\n");
  GlobalAbsLts::reachable = AllOf(8);
  const S* p = Formula("AW::P");
  // Outside labelled, a state that holds is recorded and one that fails is
  // not.
  EXPECT_TRUE(SeawChecker::LabelState(BigInt(2), p));
  EXPECT_FALSE(SeawChecker::LabelState(BigInt(0), p));
  EXPECT_EQ(Show(SeawChecker::labels[p]), Show(Set({2})));
  EXPECT_FALSE(SeawChecker::labelled.count(p));

  // Once labelled, the labels are the whole truth and are not recomputed.
  const S* gp = Formula("AW::GP");
  SeawChecker::LabelAll(gp);
  SeawChecker::labels[gp] = Set({0});
  SeawChecker::LabelAll(gp);
  EXPECT_EQ(Show(SeawChecker::labels[gp]), Show(Set({0})));
  EXPECT_TRUE(SeawChecker::LabelState(BigInt(0), gp));
  EXPECT_FALSE(SeawChecker::LabelState(BigInt(2), gp));
  // A query of a direct shape outside labelled labels it whole.
  SeawChecker::labelled.clear();
  SeawChecker::labels.clear();
  EXPECT_TRUE(SeawChecker::LabelState(BigInt(3), gp));
  EXPECT_TRUE(SeawChecker::labelled.count(gp));
  EXPECT_EQ(Show(SeawChecker::labels[gp]), Show(Set({2, 3, 5})));
}

TEST_F(SeawCheck, UnexpectedNodeKindStopsTheRun) {
  Sample();
  GlobalAbsLts::reachable = AllOf(8);
  for (int kind : {S::SEAW_NONE, 11999}) {
    S bad(Id("p"));
    bad.type = kind;
    EXPECT_EXIT(FatalOnStdout([&] { SeawChecker::LabelState(BigInt(2), &bad); }),
                testing::ExitedWithCode(1), "ERROR: unexpected SE-AW formula node")
        << kind;
    // Also when met below a connective, through the generic labelling.
    S top(&bad);
    EXPECT_EXIT(FatalOnStdout([&] { SeawChecker::LabelAll(&top); }),
                testing::ExitedWithCode(1), "ERROR: unexpected SE-AW formula node")
        << kind;
  }
}

// ---- the check loop ----

TEST_F(SeawCheck, CheckFromTheInitialStates) {
  Read("AW::GA : <A>OP::G({a});\n"
       "AW::FA : <A>OP::F({a});\n"
       "AW::Acts : {a};\n"
       "AW::Imp : [q] => <A>OP::G({a});\n");
  struct {
    const char* name;
    std::set<int> init;
    bool holds;
    States reachableAfter;  // kept only after a failure
  } cases[] = {
      // G{a} in a deadlocked state.
      {"AW::GA", {3}, true, {}},
      {"AW::GA", {2}, true, {}},
      {"AW::GA", {6}, false, Set({2, 3, 6})},
      // F{a} fails where the b-loop avoids a for ever.
      {"AW::FA", {4}, false, Set({0, 1, 4, 5})},
      {"AW::FA", {3, 6}, true, {}},
      // One failing initial state is enough.
      {"AW::FA", {3, 4}, false, Set({0, 1, 3, 4, 5})},
      // A bare action set: every first move is a, vacuously so in the
      // deadlocked 3; 4 may move by b.
      {"AW::Acts", {3}, true, {}},
      {"AW::Acts", {4}, false, Set({0, 1, 4, 5})},
      // No initial state: nothing to fail.
      {"AW::Acts", {}, true, {}},
      {"AW::Imp", {4}, false, Set({0, 1, 4, 5})},
      {"AW::Imp", {7}, true, {}},
  };
  for (const auto& c : cases) {
    Sample();
    C0().init = c.init;
    Database::specName = c.name;
    // Leftovers of an earlier check must not count.
    const S* f = Formula(c.name);
    SeawChecker::labelled.insert(f);
    SeawChecker::labels[f] = c.holds ? States{} : AllOf(8);
    GlobalAbsLts::reachable = Set({9});
    EXPECT_EQ(SeawChecker::CheckFormula(), c.holds) << c.name << " from " << c.init.size();
    EXPECT_EQ(Show(GlobalAbsLts::reachable), Show(c.reachableAfter)) << c.name;
    EXPECT_TRUE(SeawChecker::labelled.empty()) << c.name;
    EXPECT_TRUE(SeawChecker::labels.empty()) << c.name;
    EXPECT_EQ(SeawChecker::currentApp, nullptr);
    EXPECT_EQ(SeawChecker::buchiResult, Buchi::BUCHI_NORMAL);
  }
}

TEST_F(SeawCheck, ResetsAfterACheckThatBuiltAnAutomaton) {
  Sample();
  C0().init = {4};
  // prop_1 | ! prop_1: the automaton of the negation is empty.
  Read("OP::Taut : $1 | [! $1];\nAW::T : <A>OP::Taut([p]);\n");
  Database::specName = "AW::T";
  EXPECT_TRUE(SeawChecker::CheckFormula());
  EXPECT_FALSE(Buchi::formula.IsNull());  // the automaton was built
  EXPECT_EQ(SeawChecker::currentApp, nullptr);
  EXPECT_EQ(SeawChecker::buchiResult, Buchi::BUCHI_NORMAL);
  EXPECT_TRUE(SeawChecker::labels.empty());
  EXPECT_TRUE(SeawChecker::labelled.empty());
  EXPECT_TRUE(GlobalAbsLts::reachable.empty());
  SeawChecker::Reset();
}

// ---- applications decided through the automaton ----

TEST_F(SeawCheck, AutomatonResultsDecideWithoutTheSearch) {
  Sample();
  Read("OP::Never : G [! $1];\nAW::N : <A>OP::Never([p]);\n");
  GlobalAbsLts::reachable = AllOf(8);
  const S* n = Formula("AW::N");
  // The automaton is current for n: its result alone decides.
  struct {
    int result;
    bool holds;
  } cases[] = {{Buchi::BUCHI_TAUTOLOGY, true}, {9010, false}};
  for (const auto& c : cases) {
    SeawChecker::labels.clear();
    SeawChecker::labelled.clear();
    SeawChecker::currentApp = n;
    SeawChecker::buchiResult = c.result;
    for (long s : {0L, 2L}) EXPECT_EQ(SeawChecker::LabelState(BigInt(s), n), c.holds) << c.result;
    EXPECT_EQ(SeawChecker::labels[n].size(), c.holds ? 2u : 0u) << c.result;
    // The arguments are labelled first.
    EXPECT_TRUE(SeawChecker::labelled.count(n->args[0]));
    EXPECT_TRUE(Buchi::formula.IsNull());  // not rebuilt
  }
  // A tautology from the translator holds everywhere.
  Read("OP::Taut : $1 | [! $1];\nAW::T : <A>OP::Taut(<A>OP::F([p]));\n");
  const S* t = Formula("AW::T");
  EXPECT_EQ(Show(LabelsOf("AW::T")), Show(AllOf(8)));
  EXPECT_EQ(SeawChecker::currentApp, t);
  EXPECT_EQ(SeawChecker::buchiResult, Buchi::BUCHI_TAUTOLOGY);
}

TEST_F(SeawCheck, OneAutomatonPerApplicationInTurn) {
  Sample();
  Read("OP::Never : G [! $1];\n"
       "AW::N : <A>OP::Never([p]);\n"
       "AW::M : <A>OP::Never([q]);\n"
       "AW::GA : <A>OP::G({a});\n");
  GlobalAbsLts::reachable = AllOf(8);
  const S* n = Formula("AW::N");
  const S* m = Formula("AW::M");
  const LtlFormula sentinel = LtlManager::GetPropLtl(Id("seaw_sentinel"));

  SeawChecker::LabelState(BigInt(0), n);
  EXPECT_EQ(SeawChecker::currentApp, n);
  EXPECT_EQ(SeawChecker::buchiResult, Buchi::BUCHI_NORMAL);
  // What was translated is the application's formula with the fairness
  // pairs (none here).
  EXPECT_EQ(Buchi::formula, LtlManager::NormalizeLtl(LtlManager::NegateLtl(
                                SeawChecker::FairFormula(n))));
  Buchi::formula = sentinel;
  SeawChecker::LabelState(BigInt(4), n);
  EXPECT_EQ(Buchi::formula, sentinel) << "rebuilt for the same application";
  SeawChecker::PrepareBuchi(n);
  EXPECT_EQ(Buchi::formula, sentinel);

  // A direct shape in between leaves the automaton alone.
  SeawChecker::LabelState(BigInt(0), Formula("AW::GA"));
  EXPECT_EQ(SeawChecker::currentApp, n);
  EXPECT_EQ(Buchi::formula, sentinel);

  // Alternating applications rebuild every time.
  SeawChecker::LabelState(BigInt(0), m);
  EXPECT_EQ(SeawChecker::currentApp, m);
  EXPECT_NE(Buchi::formula, sentinel);
  Buchi::formula = sentinel;
  SeawChecker::LabelState(BigInt(1), n);
  EXPECT_EQ(SeawChecker::currentApp, n);
  EXPECT_NE(Buchi::formula, sentinel);
}

TEST_F(SeawCheck, FairFormulaAssumesEveryFairLoopPairOnce) {
  Use(2);
  const Action t("fair_t"), e("fair_e");
  comps[0]->fairPairs = {{t, e}};
  comps[1]->fairPairs = {{t, e}};  // the union holds it once
  Ready();
  Read("OP::Never : G [! $1];\n"
       "AW::N : <A>OP::Never([p]);\n"
       "AW::NA : <A>OP::Never({go});\n");
  // !( G(!(P & X F P) | F R) & G(!(R & X F R) | F P) ) | phi, P and R the
  // two actions of the pair.
  const std::string P = "fair_t", R = "fair_e";
  const std::string assume =
      Un("!", Bin(Un("G", Bin(Un("!", Bin(P, "&", Un("X", Un("F", P)))), "|", Un("F", R))), "&",
                  Un("G", Bin(Un("!", Bin(R, "&", Un("X", Un("F", R)))), "|", Un("F", P)))));
  EXPECT_EQ(Paren(SeawChecker::FairFormula(Formula("AW::N")).GetLtl()),
            Bin(assume, "|", "(G (! prop_1))"));
  // An action-set argument stands for its action.
  EXPECT_EQ(Paren(SeawChecker::FairFormula(Formula("AW::NA")).GetLtl()),
            Bin(assume, "|", "(G (! go))"));

  comps[0]->fairPairs.clear();
  comps[1]->fairPairs.clear();
  EXPECT_EQ(Paren(SeawChecker::FairFormula(Formula("AW::N")).GetLtl()), "(G (! prop_1))");
}

// ---- negatively read arguments ----

TEST_F(SeawCheck, NegativeMarkersOfOmegaExpressions) {
  Read("OP::Id : $1;\n"
       "OP::Never : G [! $1];\n"
       "OP::Imp : $1 => $2;\n"
       "OP::Imp3 : $1 => $2 => $3;\n"
       "OP::Twice : [! [! $1]] & $2;\n"
       "OP::NegImp : [! ($1 => $2)];\n"
       "OP::UntilNot : $1 U [! $2] R $3;\n"
       "OP::Both : $1 & [! X $1];\n"
       "OP::Under : [! (G $1 | $2 U $3)] | F $4;\n"
       "OP::Reg : [! {$1} [% {$2}]] | [% {$3}];\n");
  struct {
    const char* op;
    std::set<int> negative;
  } cases[] = {
      {"OP::Id", {}},
      {"OP::G", {}},
      {"OP::U", {}},
      {"OP::Never", {1}},
      {"OP::Imp", {1}},
      {"OP::Imp3", {1, 2}},
      {"OP::Twice", {}},
      {"OP::NegImp", {2}},
      {"OP::UntilNot", {2}},
      {"OP::Both", {1}},
      {"OP::Under", {1, 2, 3}},
      {"OP::Reg", {1, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SeawChecker::NegativeMarkers(SeawManager::omegaOps.at(c.op).omega), c.negative)
        << c.op;
}

TEST_F(SeawCheck, TransfersUnlessAnApplicationIsReadNegatively) {
  Read("OP::Never : G [! $1];\n"
       "OP::Imp : $1 => $2;\n"
       "AW::NeverF : <A>OP::Never(<A>OP::F({unlock}));\n"
       "AW::F : <A>OP::F({unlock});\n"
       "AW::NeverP : <A>OP::Never([p] & {unlock});\n"
       "AW::GF : <A>OP::G(<A>OP::F([p]));\n"
       "AW::ImpLeft : <A>OP::Imp(<A>OP::F([p]), [q]);\n"
       "AW::ImpRight : <A>OP::Imp([q], <A>OP::F([p]));\n"
       "AW::Deep : <A>OP::G(<A>OP::Never([q] & <A>OP::F([p])));\n"
       "AW::Beside : [q] | <A>OP::Never(<A>OP::F({unlock}));\n"
       "AW::Guard : [q] => <A>OP::G(<A>OP::F([p]));\n");
  struct {
    const char* name;
    bool transfers;
  } cases[] = {
      {"AW::NeverF", false}, {"AW::F", true},         {"AW::NeverP", true},
      {"AW::GF", true},      {"AW::ImpLeft", false},  {"AW::ImpRight", true},
      {"AW::Deep", false},   {"AW::Beside", false},   {"AW::Guard", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SeawChecker::Transfers(Formula(c.name)), c.transfers) << c.name;
}

// ---- applications decided by the product search ----
// These need the real LtlChecker::CheckFormula.

class SeawGenericPath : public SeawCheck {
 protected:
  // Deadlock-free: 0 -a-> 1 -a-> 0, 2 -a-> 2, 3 -a-> 0, 3 -b-> 2; p in 2.
  void Loops() {
    Use(1);
    const Action a("a"), b("b");
    C0().States(4).Add(0, a, 1).Add(1, a, 0).Add(2, a, 2).Add(3, a, 0).Add(3, b, 2);
    C0().props[2].insert(Id("p"));
    Ready();
  }
};

TEST_F(SeawGenericPath, ApplicationsOverTheLoops) {
  Loops();
  Read("OP::Never : G [! $1];\n"
       "AW::N : <A>OP::Never([p]);\n"
       "AW::X : <A>OP::X([p]);\n"
       "AW::U : <A>OP::U(! [p], [p]);\n"
       "AW::NeverF : <A>OP::Never(<A>OP::F([p]));\n"
       "OP::Imp : G ($1 => $2);\n"
       "AW::NeverB : <A>OP::Never({b});\n"
       "AW::NeverAB : <A>OP::Never({a, b});\n"
       "AW::NeverPA : <A>OP::Never([p] & {a});\n"
       "AW::NeverMix : <A>OP::Never({b} | ([p] & {a}));\n"
       "AW::ImpNotP : <A>OP::Imp({a}, ! [p]);\n"
       "AW::ImpFalse : <A>OP::Imp({b}, [0]);\n"
       "AW::DirectNotP : <A>OP::G({a} => ! [p]);\n");
  GlobalAbsLts::reachable = AllOf(4);
  struct {
    const char* name;
    States expect;
  } cases[] = {
      {"AW::N", Set({0, 1})},
      {"AW::X", Set({2})},
      // The a-cycle never reaches p.
      {"AW::U", Set({2})},
      // F p holds in 2 only; never F p where 2 is out of reach.
      {"AW::NeverF", Set({0, 1})},
      // An argument that names actions is translated whole and read on
      // each step; its propositions are the state's own.
      {"AW::NeverB", Set({0, 1, 2})},
      {"AW::NeverAB", Set({})},
      // 2 does a where p holds, and 3 may move to 2.
      {"AW::NeverPA", Set({0, 1})},
      {"AW::NeverMix", Set({0, 1})},
      {"AW::ImpNotP", Set({0, 1})},
      {"AW::ImpFalse", Set({0, 1, 2})},
      {"AW::DirectNotP", Set({0, 1})},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(LabelsOf(c.name)), Show(c.expect)) << c.name;

  C0().init = {0};
  Database::specName = "AW::N";
  EXPECT_TRUE(SeawChecker::CheckFormula());
  C0().init = {3};
  EXPECT_FALSE(SeawChecker::CheckFormula());
  EXPECT_EQ(Show(GlobalAbsLts::reachable), Show(AllOf(4)));
}

// The automaton assumes the fair-loop pairs; the direct F shape does not.
TEST_F(SeawGenericPath, FairnessExcludesTheUnfairLoop) {
  Use(1);
  const Action t("fair_t"), e("fair_e"), s("stay");
  C0().States(2).Add(0, t, 0).Add(0, e, 1).Add(1, s, 1);
  C0().props[1].insert(Id("p"));
  Ready();
  Read("OP::Ev : F [! [! $1]];\n"
       "AW::Ev : <A>OP::Ev([p]);\n"
       "AW::F : <A>OP::F([p]);\n");
  GlobalAbsLts::reachable = AllOf(2);
  EXPECT_EQ(Show(LabelsOf("AW::Ev")), Show(Set({1})));
  SeawChecker::labelled.clear();
  SeawChecker::labels.clear();
  SeawChecker::currentApp = nullptr;
  C0().fairPairs = {{t, e}};
  EXPECT_EQ(Show(LabelsOf("AW::Ev")), Show(Set({0, 1})));
  EXPECT_EQ(Show(LabelsOf("AW::F")), Show(Set({1})));
}

}  // namespace
}  // namespace test
}  // namespace zorva
