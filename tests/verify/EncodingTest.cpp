// The Horn-clause encoding of simulation and reachability: literals and
// solver numbering, the clauses built from fake components and parsed
// specification processes, the difference handed to the solver, the
// derivation order, and incremental checks after a split of abstract
// states compared with the same checks from scratch.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BigInt.h"
#include "Database.h"
#include "FakeComponent.h"
#include "FspInfo.h"
#include "GlobalAbsLts.h"
#include "HornCheckerAI.h"
#include "LtsTrans.h"
#include "SimChecker.h"
#include "SpecTestUtil.h"
#include "Statistics.h"

namespace zorva {

// Numbers in failure messages.
inline void PrintTo(const BigInt& b, std::ostream* os) { *os << b.ToString(); }

namespace test {
namespace {

using PairSet = std::set<PairClause>;
using Vars = std::vector<BigInt>;

BigInt Neg(const BigInt& v) { return (v + BigInt(1)) * BigInt(2); }
BigInt Pos(const BigInt& v) { return Neg(v) + BigInt(1); }

bool IsPositive(const BigInt& lit) {
  BigInt q, r;
  BigInt::TDivQR(q, r, lit, BigInt(2));
  return r == BigInt(1);
}

BigInt Power(long base, int exp) {
  BigInt r(1);
  for (int i = 0; i < exp; ++i) r = r * BigInt(base);
  return r;
}

// A solver clause set read back in pair literals through indexToVar.
PairSet AsPairs(const std::set<SolverClause>& s) {
  PairSet r;
  for (const SolverClause& c : s) {
    PairClause p;
    for (int l : c) {
      const BigInt& v = SatSimChecker::indexToVar.at(static_cast<size_t>(l / 2 - 1));
      p.insert(l % 2 == 1 ? Pos(v) : Neg(v));
    }
    r.insert(p);
  }
  return r;
}

// The pair variables of derivationOrder by position; the positions must
// be exactly 0 .. size - 1.
Vars DerivedInOrder() {
  const auto& order = SimChecker::derivationOrder;
  Vars r(order.size());
  std::vector<bool> seen(order.size(), false);
  for (const auto& e : order) {
    if (e.second < 0 || static_cast<size_t>(e.second) >= r.size() ||
        seen[static_cast<size_t>(e.second)]) {
      ADD_FAILURE() << "position " << e.second << " of " << e.first.ToString();
      continue;
    }
    seen[static_cast<size_t>(e.second)] = true;
    r[static_cast<size_t>(e.second)] = e.first;
  }
  return r;
}

std::string Show(const Vars& v) {
  std::string s = "[";
  for (const BigInt& x : v) s += " " + x.ToString();
  return s + " ]";
}

// Whether the order derives every pair from earlier ones by a clause of
// cs, reaches every head that cs forces, and (when unsat) fires a goal
// clause: the order is then exactly the least model in a valid order.
void ExpectLeastModelInOrder(const Vars& order, const PairSet& cs, bool unsat) {
  std::map<BigInt, size_t> pos;
  for (size_t i = 0; i < order.size(); ++i) pos[order[i]] = i;
  auto varOf = [](const BigInt& l) {
    BigInt q, r;
    BigInt::TDivQR(q, r, l, BigInt(2));
    return std::make_pair(q - BigInt(1), r == BigInt(1));
  };
  std::map<BigInt, bool> justified;
  bool goalFires = false;
  for (const PairClause& c : cs) {
    bool hasHead = false;
    BigInt head;
    size_t latest = 0;
    bool bodyDerived = true;
    for (const BigInt& l : c) {
      auto v = varOf(l);
      if (v.second) {
        hasHead = true;
        head = v.first;
        continue;
      }
      auto p = pos.find(v.first);
      if (p == pos.end()) {
        bodyDerived = false;
      } else if (p->second + 1 > latest) {
        latest = p->second + 1;
      }
    }
    if (!bodyDerived) continue;
    if (!hasHead) {
      goalFires = true;
      continue;
    }
    auto h = pos.find(head);
    EXPECT_TRUE(h != pos.end()) << "forced but not derived: " << head.ToString();
    if (h != pos.end() && latest <= h->second) justified[head] = true;
  }
  for (const BigInt& v : order)
    EXPECT_TRUE(justified.count(v)) << "derived without an earlier premise: " << v.ToString();
  EXPECT_EQ(goalFires, unsat);
}

std::string Counts(int removed, int added) {
  return std::to_string(removed) + " constraint clauses removed ...\n" +
         std::to_string(added) + " constraint clauses added ...\n";
}

// A transition of a local abstract system by action name.
struct Tr {
  int from;
  const char* act;
  int to;
};

void Serve(FakeComponent& c, int states, const std::set<int>& init, const std::vector<Tr>& trans) {
  c.States(states);
  c.init.clear();
  c.init.insert(init.begin(), init.end());
  c.trans.clear();
  for (const Tr& t : trans) c.Add(t.from, Action(t.act), t.to);
}

class Encoding : public SpecTest {
 protected:
  bool savedInc = Database::INC_VERIFY, savedSimRel = Database::SIM_REL_FROM_SAT;
  int savedRefType = Database::lastRefType, savedRefComp = Database::lastRefComp;
  int savedMech = Database::CONF_CHECK_MECHANISM, savedSolver = Database::SAT_SOLVER_USED;
  int savedVerbosity = Database::VERBOSITY_LEVEL;
  BigInt savedMax = Statistics::maxStateNum;

  void SetUp() override {
    SpecTest::SetUp();
    ResetSpecs();
    ResetChecker();
    Database::INC_VERIFY = false;
    Database::lastRefType = Database::REF_NONE;
    Database::lastRefComp = -1;
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
    Database::SAT_SOLVER_USED = Database::SAT_SOLVER_HORN_AI;
    Database::SIM_REL_FROM_SAT = false;
    Database::VERBOSITY_LEVEL = 2;
  }
  void TearDown() override {
    ResetChecker();
    GlobalAbsLts::Initialize();
    ResetSpecs();
    Database::INC_VERIFY = savedInc;
    Database::SIM_REL_FROM_SAT = savedSimRel;
    Database::lastRefType = savedRefType;
    Database::lastRefComp = savedRefComp;
    Database::CONF_CHECK_MECHANISM = savedMech;
    Database::SAT_SOLVER_USED = savedSolver;
    Database::VERBOSITY_LEVEL = savedVerbosity;
    Statistics::maxStateNum = savedMax;
    SpecTest::TearDown();
  }

  static void ResetSpecs() {
    Database::specLtsCache.clear();
    Database::negSpecNames.clear();
    Database::fspInfo = FspInfo();
  }
  // Everything a check leaves for the next one.
  static void ResetChecker() {
    SatSimChecker::currClauses.clear();
    SatSimChecker::addClauses.clear();
    SatSimChecker::remClauses.clear();
    SatSimChecker::varToIndex.clear();
    SatSimChecker::indexToVar.clear();
    SimChecker::derivationOrder.clear();
    GlobalAbsLts::reachable.clear();
    HornCheckerAI::Reset();
    HornCheckerAI::Initialize();
  }

  // Parses the processes and checks against name; sim picks the relation.
  void UseSpec(const std::string& text, const std::string& name, bool sim) {
    Parse(text);
    Database::specName = name;
    Database::CONF_TYPE = sim ? Database::CONF_SIMUL : Database::CONF_REACH;
  }
  static const LtsInfo& Lts() { return Database::GetSpecLts(Database::specName); }
  // The pair variable of global state g and specification state s.
  static BigInt P(long g, const std::string& s) { return P(BigInt(g), s); }
  static BigInt P(const BigInt& g, const std::string& s) {
    return g * BigInt(static_cast<long>(Lts().states.size())) + BigInt(Lts().GetStateId(s));
  }

  struct Outcome {
    bool holds;
    std::string out;
  };
  static Outcome Check(bool sim) {
    testing::internal::CaptureStdout();
    bool h = sim ? SimChecker::CheckSimulationProperty() : SimChecker::CheckReachability();
    return {h, testing::internal::GetCapturedStdout()};
  }
  // The steps of a check up to the solver; returns what they printed.
  static std::string Build(bool sim) {
    testing::internal::CaptureStdout();
    SatSimChecker::CreateSatManager();
    if (sim) {
      EXPECT_TRUE(SatSimChecker::AddInitialConstraints());
      EXPECT_TRUE(SatSimChecker::AddNonInitialConstraints());
    } else {
      EXPECT_TRUE(SatSimChecker::AddInitialReachConstraints());
      EXPECT_TRUE(SatSimChecker::AddTransReachConstraints());
      EXPECT_TRUE(SatSimChecker::AddFinalReachConstraints());
    }
    return testing::internal::GetCapturedStdout();
  }
  // The remaining steps: solve and clean up.
  static Outcome Solve() {
    testing::internal::CaptureStdout();
    bool h = SatSimChecker::SolveSat();
    SatSimChecker::DeleteSatManager();
    return {h, testing::internal::GetCapturedStdout()};
  }
};

// ---------------------------------------------------------------- literals

TEST(EncodingLiterals, AddLiteralDropsOnlyAClauseWithTheComplement) {
  BigInt big = Power(2, 70);
  struct {
    PairClause before;
    BigInt lit;
    bool kept;
    PairClause after;
  } cases[] = {
      {{}, BigInt(7), true, {BigInt(7)}},
      {{BigInt(7)}, BigInt(7), true, {BigInt(7)}},
      {{BigInt(7)}, BigInt(6), false, {}},
      {{BigInt(6)}, BigInt(7), false, {}},
      {{BigInt(2)}, BigInt(3), false, {}},
      // 8 pairs with 9, and 7 with 6: neighbours of another pair stay.
      {{BigInt(7)}, BigInt(8), true, {BigInt(7), BigInt(8)}},
      {{BigInt(8)}, BigInt(7), true, {BigInt(7), BigInt(8)}},
      {{BigInt(6), BigInt(9), BigInt(12)}, BigInt(13), false, {}},
      {{BigInt(6), BigInt(9), BigInt(12)}, BigInt(11), true,
       {BigInt(6), BigInt(9), BigInt(11), BigInt(12)}},
      {{Pos(big)}, Neg(big), false, {}},
      {{Neg(big)}, Pos(big), false, {}},
      {{Pos(big)}, Neg(big + BigInt(1)), true, {Pos(big), Neg(big + BigInt(1))}},
  };
  for (auto& c : cases) {
    PairClause cl = c.before;
    EXPECT_EQ(SatSimChecker::AddLiteral(cl, c.lit), c.kept) << c.lit.ToString();
    EXPECT_EQ(cl, c.after) << c.lit.ToString();
  }
}

TEST_F(Encoding, SolverIndicesFollowFirstAppearanceAlsoInRemovedClauses) {
  BigInt big = Power(2, 70);
  struct {
    bool old;
    PairClause clause;
    SolverClause solver;
  } steps[] = {
      // Literals in ascending order: variable 2 (literal 7) comes first.
      {false, {Pos(BigInt(2)), Neg(BigInt(5))}, {3, 4}},
      // Registered by a clause that only goes to remClauses.
      {true, {Pos(BigInt(9))}, {7}},
      {false, {Neg(BigInt(9)), Pos(BigInt(0))}, {6, 9}},
      {false, {Pos(big)}, {11}},
      {true, {Neg(BigInt(2)), Neg(big)}, {2, 10}},
      // Absorbed by the equal clause.
      {false, {Pos(BigInt(2)), Neg(BigInt(5))}, {3, 4}},
  };
  std::set<SolverClause> add, rem;
  for (const auto& s : steps) {
    if (s.old) {
      SatSimChecker::AddOldClause(s.clause);
      rem.insert(s.solver);
    } else {
      SatSimChecker::AddNewClause(s.clause);
      add.insert(s.solver);
    }
    EXPECT_EQ(SatSimChecker::addClauses, add);
    EXPECT_EQ(SatSimChecker::remClauses, rem);
  }
  Vars want{BigInt(2), BigInt(5), BigInt(9), BigInt(0), big};
  EXPECT_EQ(SatSimChecker::indexToVar, want);
  std::map<BigInt, int> inverse;
  for (size_t i = 0; i < want.size(); ++i) inverse[want[i]] = static_cast<int>(i);
  EXPECT_EQ(SatSimChecker::varToIndex, inverse);
  EXPECT_TRUE(SatSimChecker::currClauses.empty());
}

TEST_F(Encoding, InitialPairIsGlobalStateTimesStateCountPlusInitialState) {
  // Three states; the initial one, Ez1, has id 1.
  UseSpec("Ez1 = (ez_a -> Ez0), Ez0 = (ez_b -> Ez2), Ez2 = (ez_a -> Ez1).", "Ez1", true);
  ASSERT_EQ(Lts().states.size(), 3u);
  ASSERT_EQ(Lts().GetStateId("Ez1"), 1);
  BigInt top = Power(7, 40) - BigInt(1);
  struct {
    const char* name;
    std::vector<int> radix;
    std::vector<std::set<int>> init;
    Vars vars;  // in index order
  } cases[] = {
      {"two initial states, ascending", {6}, {{4, 1}}, {BigInt(1 * 3 + 1), BigInt(4 * 3 + 1)}},
      {"mixed radix (2, 4) over (3, 5)", {3, 5}, {{2}, {4}}, {BigInt(14 * 3 + 1)}},
      {"beyond machine words", std::vector<int>(40, 7), std::vector<std::set<int>>(40, {6}),
       {top * BigInt(3) + BigInt(1)}},
  };
  for (const auto& c : cases) {
    FakeComponents f(static_cast<int>(c.radix.size()));
    for (int i = 0; i < f.size(); ++i) {
      f[i].States(c.radix[static_cast<size_t>(i)]);
      f[i].init = c.init[static_cast<size_t>(i)];
    }
    GlobalAbsLts::Initialize();
    ResetChecker();
    testing::internal::CaptureStdout();
    SatSimChecker::CreateSatManager();
    EXPECT_TRUE(SatSimChecker::AddInitialConstraints());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SatSimChecker::indexToVar, c.vars) << c.name;
    PairSet units;
    for (const BigInt& v : c.vars) units.insert({Neg(v)});
    EXPECT_EQ(AsPairs(SatSimChecker::addClauses), units) << c.name;
    std::set<SolverClause> solver;
    for (size_t i = 0; i < c.vars.size(); ++i) solver.insert({2 * static_cast<int>(i) + 2});
    EXPECT_EQ(SatSimChecker::addClauses, solver) << c.name;
  }
}

// ----------------------------------------------------------------- clauses

TEST_F(Encoding, SimulationClauseListsEverySuccessorOfTheSpecificationState) {
  UseSpec("Ea = (e_a -> Eb | e_a -> Ec), Eb = (e_b -> Eb), Ec = (e_b -> Ec).", "Ea", true);
  FakeComponents f(1);
  Serve(f[0], 2, {0}, {{0, "e_a", 1}});
  GlobalAbsLts::Initialize();
  std::string out = Build(true);
  EXPECT_NE(out.find("number of reachable implementation states : 2\n"), std::string::npos)
      << out;
  PairSet want{{Neg(P(0, "Ea"))},
               {Pos(P(0, "Ea")), Neg(P(1, "Eb")), Neg(P(1, "Ec"))},
               // Neither Eb nor Ec can do e_a: facts.
               {Pos(P(0, "Eb"))},
               {Pos(P(0, "Ec"))}};
  EXPECT_EQ(AsPairs(SatSimChecker::addClauses), want);
  Outcome r = Solve();
  EXPECT_TRUE(r.holds);
  EXPECT_EQ(r.out, Counts(0, 4));
  EXPECT_TRUE(SimChecker::derivationOrder.empty());
}

TEST_F(Encoding, SelfLoopMatchedBySelfLoopIsATautologyAndDropped) {
  struct {
    const char* name;
    const char* spec;
    const char* start;
    const char* act;
    PairSet (*want)();
  } cases[] = {
      {"one successor", "Sl = (sl_a -> Sl | sl_b -> Sm), Sm = (sl_b -> Sl).", "Sl", "sl_a",
       [] { return PairSet{{Neg(P(0, "Sl"))}, {Pos(P(0, "Sm"))}}; }},
      // Tb's clause meets its complement at its second literal; no later
      // literal may bring the emptied clause back.
      {"several successors",
       "Tb = (t_a -> Ta | t_a -> Tb | t_a -> Tc), Ta = (t_a -> Ta), Tc = (t_a -> Tc).", "Tb",
       "t_a", [] { return PairSet{{Neg(P(0, "Tb"))}}; }},
      // An action outside the specification's alphabet stutters.
      {"stutter", "Ua = (u_a -> Ua).", "Ua", "u_x", [] { return PairSet{{Neg(P(0, "Ua"))}}; }},
  };
  for (const auto& c : cases) {
    ResetSpecs();
    ResetChecker();
    UseSpec(c.spec, c.start, true);
    FakeComponents f(1);
    Serve(f[0], 1, {0}, {{0, c.act, 0}});
    GlobalAbsLts::Initialize();
    Build(true);
    PairSet want = c.want();
    EXPECT_EQ(AsPairs(SatSimChecker::addClauses), want) << c.name;
    Outcome r = Solve();
    EXPECT_TRUE(r.holds) << c.name;
    EXPECT_EQ(r.out, Counts(0, static_cast<int>(want.size()))) << c.name;
  }
}

TEST_F(Encoding, ClauseBothRemovedAndAddedIsCountedNeither) {
  // F: fact 0; R: 0 implies 1; G: goal not 1.
  PairClause F{Pos(BigInt(0))}, R{Neg(BigInt(0)), Pos(BigInt(1))}, G{Neg(BigInt(1))};
  struct {
    std::vector<PairClause> old, add;
    int removed, added;
    bool holds;
    PairSet after;
  } rounds[] = {
      {{}, {F, R, G}, 0, 3, false, {F, R, G}},
      // F is scheduled for removal and produced again: it stays, uncounted.
      {{F}, {F, R, G}, 0, 0, false, {F, R, G}},
      {{R}, {F, G}, 1, 0, true, {F, G}},
      // R is no longer held: its removal is skipped, not handed over.
      {{R, G}, {F, G}, 0, 0, true, {F, G}},
      {{}, {R}, 0, 1, false, {F, R, G}},
      {{F, G}, {R}, 2, 0, true, {R}},
  };
  Database::INC_VERIFY = true;
  for (size_t i = 0; i < sizeof rounds / sizeof rounds[0]; ++i) {
    const auto& r = rounds[i];
    Database::lastRefType = i == 0 ? Database::REF_NONE : Database::REF_LTS;
    testing::internal::CaptureStdout();
    SatSimChecker::CreateSatManager();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SAT manager created ...\n");
    for (const PairClause& c : r.old) SatSimChecker::AddOldClause(c);
    for (const PairClause& c : r.add) SatSimChecker::AddNewClause(c);
    Outcome o = Solve();
    EXPECT_EQ(o.out, Counts(r.removed, r.added)) << "round " << i;
    EXPECT_EQ(o.holds, r.holds) << "round " << i;
    EXPECT_EQ(AsPairs(SatSimChecker::currClauses), r.after) << "round " << i;
  }
}

TEST_F(Encoding, SpecificationStateWithoutSuccessorGivesAFact) {
  struct {
    const char* name;
    std::vector<Tr> trans;
    bool holds;
    PairSet (*facts)();
    Vars (*derived)();
  } cases[] = {
      // Fa cannot do f_b, and (0, Fa) is the initial pair.
      {"initial pair", {{0, "f_b", 1}}, false, [] { return PairSet{{Pos(P(0, "Fa"))}}; },
       [] { return Vars{P(0, "Fa")}; }},
      {"other pairs",
       {{0, "f_a", 1}, {1, "f_b", 0}},
       true,
       [] { return PairSet{{Pos(P(0, "Fb"))}, {Pos(P(1, "Fa"))}}; },
       [] { return Vars{}; }},
  };
  for (const auto& c : cases) {
    ResetSpecs();
    ResetChecker();
    UseSpec("Fa = (f_a -> Fb), Fb = (f_b -> Fa).", "Fa", true);
    FakeComponents f(1);
    Serve(f[0], 2, {0}, c.trans);
    GlobalAbsLts::Initialize();
    Build(true);
    PairSet facts;
    for (const PairClause& cl : AsPairs(SatSimChecker::addClauses))
      if (cl.size() == 1 && IsPositive(*cl.begin())) facts.insert(cl);
    EXPECT_EQ(facts, c.facts()) << c.name;
    Outcome r = Solve();
    EXPECT_EQ(r.holds, c.holds) << c.name;
    EXPECT_EQ(DerivedInOrder(), c.derived()) << c.name << Show(DerivedInOrder());
  }
}

TEST_F(Encoding, NoInitialGlobalStateHoldsForBothChecks) {
  struct {
    const char* name;
    bool sim;
    std::set<int> init0, init1;
  } cases[] = {
      {"simulation, no initial state", true, {}, {0}},
      {"simulation, one component lacks one", true, {0}, {}},
      {"reachability, no initial state", false, {}, {}},
      {"reachability, one component lacks one", false, {}, {1}},
  };
  for (const auto& c : cases) {
    ResetSpecs();
    ResetChecker();
    UseSpec("Na = (n_a -> Na | n_b -> ERROR).", "Na", c.sim);
    FakeComponents f(2);
    Serve(f[0], 2, c.init0, {{0, "n_b", 1}, {1, "n_a", 0}});
    Serve(f[1], 2, c.init1, {{0, "n_b", 1}, {1, "n_b", 0}});
    GlobalAbsLts::Initialize();
    SimChecker::derivationOrder[BigInt(99)] = 0;
    Outcome r = Check(c.sim);
    EXPECT_TRUE(r.holds) << c.name;
    EXPECT_NE(r.out.find("number of HORNSAT variables = 0 ...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Counts(0, 0)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("number of reachable implementation states : 0\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(SimChecker::derivationOrder.empty()) << c.name;
  }
}

TEST_F(Encoding, ReachabilityWithoutAnyErrorPairHolds) {
  UseSpec("Rb = (r_a -> Rb | r_b -> ERROR).", "Rb", false);
  FakeComponents f(1);
  Serve(f[0], 3, {0}, {{0, "r_a", 1}, {1, "r_a", 0}, {2, "r_b", 0}});
  GlobalAbsLts::Initialize();
  std::string out = Build(false);
  EXPECT_EQ(GlobalAbsLts::reachable, (std::set<BigInt>{BigInt(0), BigInt(1)}));
  // ERROR has no successors, so no clause mentions an error pair.
  PairSet want{{Neg(P(0, "Rb"))},
               {Pos(P(0, "Rb")), Neg(P(1, "Rb"))},
               {Pos(P(1, "Rb")), Neg(P(0, "Rb"))}};
  EXPECT_EQ(AsPairs(SatSimChecker::addClauses), want);
  for (const BigInt& v : SatSimChecker::indexToVar)
    for (long g = 0; g < 3; ++g) EXPECT_NE(v, P(g, "ERROR"));
  Outcome r = Solve();
  EXPECT_TRUE(r.holds);
  EXPECT_EQ(r.out, Counts(0, 3));
  EXPECT_TRUE(SimChecker::derivationOrder.empty());
  // The whole check says the same.
  ResetChecker();
  Outcome whole = Check(false);
  EXPECT_TRUE(whole.holds);
  EXPECT_NE(whole.out.find("number of reachable implementation states : 2\n"), std::string::npos)
      << whole.out;
}

TEST_F(Encoding, DerivationOrderAfterFailureAndSuccess) {
  struct {
    const char* name;
    bool sim;
    const char* spec;
    const char* start;
    std::vector<Tr> trans;
    bool holds;
    Vars (*derived)();
  } cases[] = {
      // (0) <- (1) <- (2), and (2) is a fact: derived against index order.
      {"simulation chain", true, "Da = (d_a -> Da) + {d_b}.", "Da",
       {{0, "d_a", 1}, {1, "d_a", 2}, {2, "d_b", 3}}, false,
       [] { return Vars{P(2, "Da"), P(1, "Da"), P(0, "Da")}; }},
      {"simulation holds", true, "Da = (d_a -> Da) + {d_b}.", "Da",
       {{0, "d_a", 1}, {1, "d_a", 0}}, true, [] { return Vars{}; }},
      {"reachability chain", false, "Ra = (r_a -> Ra | r_b -> ERROR).", "Ra",
       {{0, "r_a", 1}, {1, "r_b", 2}}, false,
       [] { return Vars{P(2, "ERROR"), P(1, "Ra"), P(0, "Ra")}; }},
      {"reachability holds", false, "Ra = (r_a -> Ra | r_b -> ERROR).", "Ra",
       {{0, "r_a", 1}, {1, "r_a", 0}}, true, [] { return Vars{}; }},
  };
  for (const auto& c : cases) {
    ResetSpecs();
    ResetChecker();
    UseSpec(c.spec, c.start, c.sim);
    FakeComponents f(1);
    Serve(f[0], 4, {0}, c.trans);
    GlobalAbsLts::Initialize();
    // Left by an earlier check; must not survive.
    SimChecker::derivationOrder[BigInt(1000)] = 0;
    SimChecker::derivationOrder[BigInt(0)] = 7;
    Statistics::maxStateNum = BigInt(0);
    Outcome r = Check(c.sim);
    EXPECT_EQ(r.holds, c.holds) << c.name << r.out;
    EXPECT_EQ(DerivedInOrder(), c.derived()) << c.name << Show(DerivedInOrder());
    EXPECT_EQ(SimChecker::variableCount, static_cast<long>(SatSimChecker::indexToVar.size())) << c.name;
  }
}

TEST_F(Encoding, DerivationOrderIsAValidOrderOfTheLeastModel) {
  // Several facts and a diamond: the order must be the solver's, which is
  // a valid derivation of exactly the least model.
  UseSpec("Fa = (f_a -> Fb), Fb = (f_b -> Fa).", "Fa", true);
  FakeComponents f(1);
  Serve(f[0], 4, {0}, {{0, "f_a", 1}, {0, "f_a", 2}, {1, "f_a", 3}, {2, "f_b", 3}, {3, "f_a", 0}});
  GlobalAbsLts::Initialize();
  Build(true);
  PairSet clauses = AsPairs(SatSimChecker::addClauses);
  Outcome r = Solve();
  EXPECT_FALSE(r.holds);
  ExpectLeastModelInOrder(DerivedInOrder(), clauses, true);
}

TEST_F(Encoding, SolverStateSurvivesOnlyAnIncrementalSplit) {
  struct {
    bool inc;
    int refType;
    bool kept;
  } cases[] = {
      {true, Database::REF_LTS, true},
      {true, Database::REF_PRED, false},
      {true, Database::REF_NONE, false},
      {false, Database::REF_LTS, false},
  };
  PairClause fact{Pos(BigInt(4))};
  for (const auto& c : cases) {
    ResetChecker();
    Database::INC_VERIFY = true;
    Database::lastRefType = Database::REF_NONE;
    testing::internal::CaptureStdout();
    SatSimChecker::CreateSatManager();
    SatSimChecker::AddNewClause(fact);
    SatSimChecker::SolveSat();
    SatSimChecker::DeleteSatManager();
    testing::internal::GetCapturedStdout();
    GlobalAbsLts::reachable = {BigInt(3)};
    Database::INC_VERIFY = c.inc;
    Database::lastRefType = c.refType;
    testing::internal::CaptureStdout();
    SatSimChecker::CreateSatManager();
    testing::internal::GetCapturedStdout();
    std::string what = std::to_string(c.inc) + "/" + std::to_string(c.refType);
    EXPECT_EQ(SatSimChecker::currClauses.size(), c.kept ? 1u : 0u) << what;
    EXPECT_EQ(SatSimChecker::indexToVar.size(), c.kept ? 1u : 0u) << what;
    EXPECT_EQ(SatSimChecker::varToIndex.size(), c.kept ? 1u : 0u) << what;
    EXPECT_EQ(GlobalAbsLts::reachable.size(), c.kept ? 1u : 0u) << what;
    // The clean-up: INC_VERIFY keeps the solver's side, else only the
    // numbering stays until the next start.
    SatSimChecker::currClauses = {{3}};
    SatSimChecker::addClauses = {{2}};
    SatSimChecker::remClauses = {{2}};
    GlobalAbsLts::reachable = {BigInt(3)};
    if (!c.kept) SatSimChecker::AddNewClause(fact);
    SatSimChecker::DeleteSatManager();
    EXPECT_TRUE(SatSimChecker::addClauses.empty()) << what;
    EXPECT_TRUE(SatSimChecker::remClauses.empty()) << what;
    EXPECT_EQ(SatSimChecker::currClauses.size(), c.inc ? 1u : 0u) << what;
    EXPECT_EQ(GlobalAbsLts::reachable.size(), c.inc ? 1u : 0u) << what;
    EXPECT_EQ(SatSimChecker::indexToVar, Vars{BigInt(4)}) << what;
  }
}

TEST_F(Encoding, UndecidableMechanismsAndOtherSolversStopTheRun) {
  struct {
    const char* name;
    bool sim;
    int mech, solver;
    bool simRel;
  } cases[] = {
      {"explicit simulation", true, Database::CONF_CHECK_EXPLICIT, Database::SAT_SOLVER_HORN_AI,
       false},
      {"outside simulation", true, Database::CONF_CHECK_LTSA, Database::SAT_SOLVER_HORN_AI, false},
      {"explicit reachability", false, Database::CONF_CHECK_EXPLICIT,
       Database::SAT_SOLVER_HORN_AI, false},
      {"other solver", true, Database::CONF_CHECK_SAT, Database::SAT_SOLVER_CHAFF, false},
      {"relation from another solver", false, Database::CONF_CHECK_SAT, Database::SAT_SOLVER_SATO,
       true},
  };
  UseSpec("Wa = (w_a -> Wa | w_b -> ERROR).", "Wa", true);
  FakeComponents f(1);
  Serve(f[0], 2, {0}, {{0, "w_a", 1}});
  GlobalAbsLts::Initialize();
  for (const auto& c : cases) {
    Database::CONF_CHECK_MECHANISM = c.mech;
    Database::SAT_SOLVER_USED = c.solver;
    Database::SIM_REL_FROM_SAT = c.simRel;
    Database::VERBOSITY_LEVEL = 0;
    EXPECT_DEATH(Check(c.sim), "SimChecker.cpp") << c.name;
  }
}

// ------------------------------------------------------------- incremental

// Component 1's abstract states before and after a split. The radix (the
// implementation state count) does not change.
struct SplitCase {
  const char* name;
  bool sim;
  int radix;
  int before, after;
  std::set<int> initBefore, initAfter;
  std::vector<Tr> transBefore, transAfter;
  bool holdsBefore, holdsAfter;
};

class EncodingIncremental : public Encoding {
 protected:
  // What one run of the two checks leaves.
  struct Result {
    bool holds[2];
    Vars order[2];
    std::string out[2];
    PairSet clauses[2];  // held by the solver after each check, with INC_VERIFY
    std::set<BigInt> reachable;
  };

  // Component 0 ticks between two states on an action outside the
  // specification's alphabet; component 1 is split between the checks.
  static void Before(FakeComponents& f, const SplitCase& c) {
    Serve(f[0], 2, {0}, {{0, "x_tick", 1}, {1, "x_tick", 0}});
    Serve(f[1], c.radix, c.initBefore, c.transBefore);
    f[1].l2Num = c.before;
    GlobalAbsLts::Initialize();
  }
  // The state a split leaves: the new system, the old one as the
  // previous data, and as changed every state that is new or whose
  // successors by action differ.
  static void After(FakeComponents& f, const SplitCase& c) {
    FakeComponent& r = f[1];
    r.prevInit = r.init;
    r.prevTrans = r.trans;
    r.prevL2Num = c.before;
    Serve(r, c.radix, c.initAfter, c.transAfter);
    r.l2Num = c.after;
    r.succsChanged.clear();
    for (int u = 0; u < c.after; ++u) {
      std::set<std::tuple<Action, int>> now, was;
      for (const auto& t : r.trans)
        if (std::get<0>(t) == u) now.insert(std::make_tuple(std::get<1>(t), std::get<2>(t)));
      for (const auto& t : r.prevTrans)
        if (std::get<0>(t) == u) was.insert(std::make_tuple(std::get<1>(t), std::get<2>(t)));
      if (u >= c.before || now != was) r.succsChanged.insert(u);
    }
    GlobalAbsLts::Initialize();
  }

  // keep: INC_VERIFY, so that the solver's clauses can be read afterwards.
  Result Run(const SplitCase& c, bool incremental, bool keep) {
    ResetChecker();
    Database::lastRefType = Database::REF_NONE;
    Database::lastRefComp = -1;
    Result res;
    FakeComponents f(2);
    Database::INC_VERIFY = incremental || keep;
    Before(f, c);
    Outcome o = Check(c.sim);
    res.holds[0] = o.holds;
    res.out[0] = o.out;
    res.order[0] = DerivedInOrder();
    if (Database::INC_VERIFY) res.clauses[0] = AsPairs(SatSimChecker::currClauses);
    After(f, c);
    if (incremental) {
      Database::lastRefType = Database::REF_LTS;
      Database::lastRefComp = 1;
    } else {
      ResetChecker();
    }
    o = Check(c.sim);
    res.holds[1] = o.holds;
    res.out[1] = o.out;
    res.order[1] = DerivedInOrder();
    if (Database::INC_VERIFY) res.clauses[1] = AsPairs(SatSimChecker::currClauses);
    res.reachable = GlobalAbsLts::reachable;
    return res;
  }

  // The second check hands over exactly the difference of the clauses held.
  static void ExpectDifferenceCounted(const Result& r, const char* name) {
    int removed = 0, added = 0;
    for (const PairClause& cl : r.clauses[0]) removed += r.clauses[1].count(cl) == 0 ? 1 : 0;
    for (const PairClause& cl : r.clauses[1]) added += r.clauses[0].count(cl) == 0 ? 1 : 0;
    EXPECT_NE(r.out[1].find(Counts(removed, added)), std::string::npos) << name << r.out[1];
  }

  void SimSpec() { UseSpec("Ss = (s_go -> St), St = (s_done -> Ss) + {s_bad}.", "Ss", true); }
  void ReachSpec() {
    UseSpec("Rs = (s_go -> Rs | s_done -> Rs | s_bad -> ERROR).", "Rs", false);
  }
};

// Abstract state 1 merges a state after s_go with one doing s_bad that
// s_go never reaches; the split moves the latter to state 2.
const std::vector<Tr> kMerged{{0, "s_go", 1}, {1, "s_done", 0}, {1, "s_bad", 0}};
const std::vector<Tr> kSplitUnreachable{{0, "s_go", 1}, {1, "s_done", 0}, {2, "s_bad", 0}};
const std::vector<Tr> kSplitReachable{
    {0, "s_go", 1}, {0, "s_go", 2}, {1, "s_done", 0}, {2, "s_bad", 0}};
// Before: state 0 is initial and does s_bad; after, the initial state is
// renumbered 2 and state 0 keeps only s_bad.
const std::vector<Tr> kInitMerged{{0, "s_go", 1}, {1, "s_done", 0}, {0, "s_bad", 1}};
const std::vector<Tr> kInitSplit{{2, "s_go", 1}, {1, "s_done", 2}, {0, "s_bad", 1}};
// No failure on either side of the split.
const std::vector<Tr> kLoop{{0, "s_go", 1}, {1, "s_done", 0}};
const std::vector<Tr> kLoopSplit{{0, "s_go", 1}, {0, "s_go", 2}, {1, "s_done", 0}, {2, "s_done", 0}};

TEST_F(EncodingIncremental, ReachabilityAfterASplitMatchesAFreshCheck) {
  SplitCase cases[] = {
      {"error path removed", false, 4, 2, 3, {0}, {0}, kMerged, kSplitUnreachable, false, true},
      {"error path kept", false, 4, 2, 3, {0}, {0}, kMerged, kSplitReachable, false, false},
      {"initial state renumbered", false, 4, 2, 3, {0}, {2}, kInitMerged, kInitSplit, false, true},
      {"no error before or after", false, 4, 2, 3, {0}, {0}, kLoop, kLoopSplit, true, true},
  };
  for (const auto& c : cases) {
    ResetSpecs();
    ReachSpec();
    Result inc = Run(c, true, false);
    Result scratch = Run(c, false, false);
    Result kept = Run(c, false, true);
    for (int k = 0; k < 2; ++k) {
      bool want = k == 0 ? c.holdsBefore : c.holdsAfter;
      EXPECT_EQ(scratch.holds[k], want) << c.name << " check " << k << scratch.out[k];
      EXPECT_EQ(inc.holds[k], want) << c.name << " check " << k << inc.out[k];
      EXPECT_EQ(kept.holds[k], want) << c.name << " check " << k;
      EXPECT_EQ(kept.order[k], scratch.order[k]) << c.name << " check " << k;
    }
    // The first check of an incremental run starts from scratch.
    EXPECT_EQ(inc.order[0], scratch.order[0]) << c.name;
    EXPECT_EQ(inc.out[0], scratch.out[0]) << c.name;
    EXPECT_EQ(inc.clauses[0], kept.clauses[0]) << c.name;
    ExpectDifferenceCounted(inc, c.name);
    // The clauses of the changed states are replaced and the initial unit
    // clauses follow the initial states, so the solver holds the fresh
    // check's clauses, plus error facts of pairs that only earlier clauses
    // mentioned, and the clauses of states that stay in reachable from
    // before or as changed states. None gives a new derivation from an
    // initial pair.
    for (const PairClause& cl : kept.clauses[1])
      EXPECT_EQ(inc.clauses[1].count(cl), 1u) << c.name;
    for (const BigInt& g : kept.reachable) EXPECT_EQ(inc.reachable.count(g), 1u) << c.name;
    BigInt n(static_cast<long>(Lts().states.size()));
    for (const PairClause& cl : inc.clauses[1]) {
      if (kept.clauses[1].count(cl) != 0) continue;
      BigInt head;
      for (const BigInt& l : cl)
        if (IsPositive(l)) head = l;
      ASSERT_TRUE(IsPositive(head)) << c.name << ": extra goal clause";
      BigInt g, q;
      BigInt::TDivQR(g, q, head / BigInt(2) - BigInt(1), n);
      if (cl.size() == 1 && q == BigInt(Lts().GetStateId(Database::ERROR_STATE))) continue;
      EXPECT_EQ(kept.reachable.count(g), 0u) << c.name << ": extra clause of " << g.ToString();
      EXPECT_EQ(inc.reachable.count(g), 1u) << c.name << ": extra clause of " << g.ToString();
    }
    if (!c.holdsAfter) {
      ExpectLeastModelInOrder(inc.order[1], inc.clauses[1], true);
      ExpectLeastModelInOrder(kept.order[1], kept.clauses[1], true);
    }
    // The extra clauses never fire from an initial pair, and the error
    // facts the derivation starts from come in the same order: the same
    // pairs are derived in the same order.
    EXPECT_EQ(inc.order[1], scratch.order[1]) << c.name << Show(inc.order[1]) << " vs"
                                              << Show(scratch.order[1]);
  }
}

TEST_F(EncodingIncremental, SimulationAfterASplitKeepsTheEarlierClauses) {
  struct {
    SplitCase split;
    // The incremental verdict after the split.
    bool incHoldsAfter;
  } cases[] = {
      // (1, St) lost its s_bad fact with the split, but the solver keeps
      // it: the incremental check still fails where a fresh one holds.
      {{"failing move removed", true, 4, 2, 3, {0}, {0}, kMerged, kSplitUnreachable, false, true},
       false},
      {{"failing move kept", true, 4, 2, 3, {0}, {0}, kMerged, kSplitReachable, false, false},
       false},
      // The unit clause of the old initial pair goes, but the new initial
      // pair reaches local state 1 and, by its old s_done clause, the old
      // fact of local state 0 and Ss on s_bad.
      {{"initial state renumbered", true, 4, 2, 3, {0}, {2}, kInitMerged, kInitSplit, false,
        true},
       false},
      {{"no failure before or after", true, 4, 2, 3, {0}, {0}, kLoop, kLoopSplit, true, true}, true},
  };
  for (const auto& cc : cases) {
    const SplitCase& c = cc.split;
    ResetSpecs();
    SimSpec();
    Result inc = Run(c, true, false);
    Result scratch = Run(c, false, false);
    Result kept = Run(c, false, true);
    for (int k = 0; k < 2; ++k) {
      bool want = k == 0 ? c.holdsBefore : c.holdsAfter;
      EXPECT_EQ(scratch.holds[k], want) << c.name << " check " << k << scratch.out[k];
      EXPECT_EQ(kept.holds[k], want) << c.name << " check " << k;
      EXPECT_EQ(kept.order[k], scratch.order[k]) << c.name << " check " << k;
    }
    EXPECT_EQ(inc.holds[0], c.holdsBefore) << c.name;
    EXPECT_EQ(inc.order[0], scratch.order[0]) << c.name;
    EXPECT_EQ(inc.out[0], scratch.out[0]) << c.name;
    EXPECT_EQ(inc.holds[1], cc.incHoldsAfter) << c.name << inc.out[1];
    ExpectDifferenceCounted(inc, c.name);
    // Every clause is regenerated from the initial states; of the earlier
    // ones only the unit clauses of pairs no longer initial are removed.
    for (const PairClause& cl : inc.clauses[0]) {
      if (inc.clauses[1].count(cl) != 0) continue;
      EXPECT_EQ(cl.size(), 1u) << c.name;
      EXPECT_FALSE(IsPositive(*cl.begin())) << c.name;
      EXPECT_EQ(kept.clauses[1].count(cl), 0u) << c.name;
    }
    // So the goal clauses held are the fresh check's.
    for (const PairClause& cl : inc.clauses[1]) {
      if (cl.size() == 1 && !IsPositive(*cl.begin())) {
        EXPECT_EQ(kept.clauses[1].count(cl), 1u) << c.name;
      }
    }
    for (const PairClause& cl : inc.clauses[1])
      EXPECT_TRUE(kept.clauses[1].count(cl) != 0 || inc.clauses[0].count(cl) != 0) << c.name;
    for (const PairClause& cl : kept.clauses[1])
      EXPECT_EQ(inc.clauses[1].count(cl), 1u) << c.name;
    // More clauses only derive more: a fresh failure is an incremental
    // one, with the fresh derived pairs among the incremental ones.
    if (!c.holdsAfter) {
      EXPECT_FALSE(inc.holds[1]) << c.name;
      ExpectLeastModelInOrder(kept.order[1], kept.clauses[1], true);
    }
    if (!inc.holds[1]) ExpectLeastModelInOrder(inc.order[1], inc.clauses[1], true);
    std::set<BigInt> incDerived(inc.order[1].begin(), inc.order[1].end());
    for (const BigInt& v : scratch.order[1]) EXPECT_EQ(incDerived.count(v), 1u) << c.name;
    if (inc.holds[1]) {
      EXPECT_TRUE(inc.order[1].empty()) << c.name;
      EXPECT_TRUE(scratch.order[1].empty()) << c.name;
      continue;
    }
    // The orders differ: the solver propagates its facts in the order they
    // were added, and the first check's facts, kept, come before the new
    // ones. So the first pair derived is again the first check's first.
    ASSERT_FALSE(inc.order[0].empty()) << c.name;
    ASSERT_FALSE(inc.order[1].empty()) << c.name;
    EXPECT_EQ(inc.order[1].front(), inc.order[0].front()) << c.name;
  }
}

}  // namespace
}  // namespace test
}  // namespace zorva
