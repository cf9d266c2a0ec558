// The nested depth-first search for accepting cycles of the product of the
// global abstract system with a Buchi automaton, over fake components and
// hand-set automata.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Action.h"
#include "BigInt.h"
#include "Buchi.h"
#include "Database.h"
#include "ExprManager.h"
#include "FakeComponent.h"
#include "GlobalAbsLts.h"
#include "GlobalCEDag.h"
#include "LtlChecker.h"
#include "SeawChecker.h"
#include "SeawFormula.h"

namespace zorva {
namespace test {
namespace {

using BA = BasicAction;
using Paths = std::vector<std::vector<BigInt>>;
using ActPaths = std::vector<std::vector<Action>>;

Action Send(const std::string& ch) { return Action(BA::ACTION_SEND, ch, std::list<Expr>{}); }
Action Recv(const std::string& ch) { return Action(BA::ACTION_RECV, ch, std::list<Expr>{}); }
Action Bcast(const std::string& ch) { return Action(BA::ACTION_BCAST, ch, std::list<Expr>{}); }
Expr Prop(const std::string& n) { return ExprManager::GetIdExpr(n); }

std::vector<BigInt> Xs(std::initializer_list<long> v) {
  std::vector<BigInt> r;
  for (long x : v) r.push_back(BigInt(x));
  return r;
}

std::string Show(const Paths& ps) {
  std::string r;
  for (const auto& p : ps) {
    r += "[";
    for (const BigInt& x : p) r += " " + x.ToString();
    r += " ]";
  }
  return r;
}

// The automaton is set by hand; every test starts and ends without one and
// in SE-LTL mode, with the limit and the checker's lists restored.
class LtlCheckerTest : public testing::Test {
 protected:
  int savedConf = Database::CONF_TYPE;
  int savedMax = Database::MAX_GLOBAL_CE;

  void SetUp() override {
    Buchi::Clear();
    Database::CONF_TYPE = Database::CONF_LTL;
    Database::MAX_GLOBAL_CE = 1;
  }
  void TearDown() override {
    Buchi::Clear();
    Database::CONF_TYPE = savedConf;
    Database::MAX_GLOBAL_CE = savedMax;
    SeawChecker::currentApp = nullptr;
    SeawChecker::labels.clear();
    LtlChecker::ceStates.clear();
    LtlChecker::ceActs.clear();
  }

  // Automaton states 0..n-1; acceptance sets as given.
  static void Automaton(int n, std::set<int> init, std::map<int, std::set<int>> succs,
                        std::vector<std::set<int>> accept) {
    Buchi::stateNum = n;
    Buchi::initStates = std::move(init);
    Buchi::succs = std::move(succs);
    Buchi::acceptSets = std::move(accept);
  }

  static void ExpectCleanSets() {
    EXPECT_TRUE(LtlChecker::visited1.empty());
    EXPECT_TRUE(LtlChecker::visited2.empty());
    EXPECT_TRUE(LtlChecker::onStack.empty());
    EXPECT_TRUE(LtlChecker::ceMembers.empty());
  }

  // The DAG that the counterexample code builds from the first recorded pair.
  static GlobalCEDag FirstDag() {
    Paths states = LtlChecker::ceStates;
    ActPaths acts = LtlChecker::ceActs;
    GlobalCEDag dag;
    EXPECT_TRUE(GlobalCEDagBuilder::ComputeLtlFrom(states, acts, dag));
    return dag;
  }
};

// ---------------------------------------------------------------------------
// The plain recursive nested search, as the reference for the explicit
// stacks.

class RecursiveReference {
 public:
  Paths ceStates;
  ActPaths ceActs;
  bool found = false;

  bool Run() {
    const size_t n = Buchi::acceptSets.empty() ? 1 : Buchi::acceptSets.size();
    width = Buchi::stateNum * static_cast<int>(n);
    std::set<BigInt> gs;
    GlobalAbsLts::GetInitStates(gs);
    std::set<int> bs;
    Buchi::GetInitStates(bs);
    for (const BigInt& g : gs) {
      for (int b : bs) {
        if (stop) break;
        if (!LtlChecker::PropsMatch(g, b)) continue;
        visited1.clear();
        visited2.clear();
        onStack.clear();
        std::vector<BigInt> sp;
        std::vector<Action> ap;
        BigInt x = g * BigInt(width) + BigInt(b);
        if (ceMembers.count(x) == 0) Dfs1(x, sp, ap);
      }
    }
    return !found;
  }

  // The product successors of x in the described order.
  std::vector<std::pair<Action, BigInt>> Succs(const BigInt& x) const {
    BigInt g, r;
    BigInt::TDivQR(g, r, x, BigInt(width));
    int b = static_cast<int>(r.ToSL());
    std::map<Action, std::set<BigInt>> m;
    GlobalAbsLts::GetSuccsAndActions(g, m);
    std::vector<std::pair<Action, BigInt>> out;
    for (const auto& [a, g2s] : m) {
      if (!LtlChecker::ActMatchesBuchiState(a, b)) continue;
      for (const BigInt& g2 : g2s)
        for (int b2 : Buchi::GetSuccs(static_cast<unsigned>(b)))
          if (LtlChecker::PropsMatch(g2, b2)) out.emplace_back(a, g2 * BigInt(width) + BigInt(b2));
    }
    return out;
  }
  int Automaton(const BigInt& x) const {
    BigInt g, r;
    BigInt::TDivQR(g, r, x, BigInt(width));
    return static_cast<int>(r.ToSL());
  }
  int width = 1;

 private:
  std::set<BigInt> visited1, visited2, onStack, ceMembers;
  bool stop = false;

  void Record(const std::vector<BigInt>& sp, const std::vector<Action>& ap) {
    ceStates.push_back(sp);
    ceActs.push_back(ap);
    ceMembers.insert(sp.begin(), sp.end());
    found = true;
    if (static_cast<int>(ceStates.size()) == Database::MAX_GLOBAL_CE) stop = true;
  }

  void Dfs1(const BigInt& x, std::vector<BigInt>& sp, std::vector<Action>& ap) {
    visited1.insert(x);
    onStack.insert(x);
    sp.push_back(x);
    if (!stop) {
      for (const auto& [a, y] : Succs(x)) {
        if (stop) break;
        if (visited1.count(y) == 0) {
          ap.push_back(a);
          Dfs1(y, sp, ap);
          ap.pop_back();
        }
      }
    }
    if (!stop && Buchi::IsAccepting(static_cast<unsigned>(Automaton(x))) && visited2.count(x) == 0)
      Dfs2(x, sp, ap);
    onStack.erase(x);
    sp.pop_back();
  }

  void Dfs2(const BigInt& x, std::vector<BigInt>& sp, std::vector<Action>& ap) {
    visited2.insert(x);
    if (Buchi::IsTrueSink(Automaton(x))) {
      if (sp.size() == 1)
        Record(sp, ap);
      else
        Record(std::vector<BigInt>(sp.begin(), sp.end() - 1), ap);
      return;
    }
    for (const auto& [a, y] : Succs(x)) {
      if (stop) break;
      if (onStack.count(y) != 0) {
        std::vector<BigInt> s = sp;
        std::vector<Action> t = ap;
        s.push_back(y);
        t.push_back(a);
        Record(s, t);
        return;
      }
      if (visited2.count(y) == 0 && !stop) {
        sp.push_back(y);
        ap.push_back(a);
        Dfs2(y, sp, ap);
        sp.pop_back();
        ap.pop_back();
      }
    }
  }
};

enum class Shape { Lasso, Sink, OneState };

// Checks that a recorded counterexample is a path of the product from an
// initial product state, of one of the three shapes, whose cycle holds an
// accepting state or which ends in a true sink. Returns its shape.
Shape CheckCounterexample(const RecursiveReference& ref, const std::vector<BigInt>& states,
                          const std::vector<Action>& acts) {
  EXPECT_FALSE(states.empty());
  if (states.empty()) return Shape::OneState;
  std::set<BigInt> gInit;
  GlobalAbsLts::GetInitStates(gInit);
  std::set<int> bInit;
  Buchi::GetInitStates(bInit);
  BigInt g0, b0;
  BigInt::TDivQR(g0, b0, states[0], BigInt(ref.width));
  EXPECT_TRUE(gInit.count(g0) && bInit.count(static_cast<int>(b0.ToSL())));
  auto isMove = [&](const BigInt& from, const Action& a, const BigInt& to) {
    for (const auto& [b, y] : ref.Succs(from))
      if (b == a && y == to) return true;
    return false;
  };
  for (size_t i = 0; i + 1 < states.size(); ++i)
    EXPECT_TRUE(isMove(states[i], acts[i], states[i + 1])) << i;
  if (acts.empty()) {
    EXPECT_EQ(states.size(), 1u);
    int b = ref.Automaton(states[0]);
    EXPECT_TRUE(Buchi::IsAccepting(static_cast<unsigned>(b)) && Buchi::IsTrueSink(b));
    return Shape::OneState;
  }
  if (states.size() == acts.size()) {
    bool intoSink = false;
    for (const auto& [a, y] : ref.Succs(states.back()))
      if (a == acts.back() && Buchi::IsTrueSink(ref.Automaton(y))) intoSink = true;
    EXPECT_TRUE(intoSink);
    return Shape::Sink;
  }
  EXPECT_EQ(states.size(), acts.size() + 1);
  size_t loop = states.size();
  for (size_t i = 0; i + 1 < states.size(); ++i)
    if (states[i] == states.back()) loop = i;
  EXPECT_LT(loop, states.size());
  bool accepting = false;
  for (size_t i = loop; i + 1 < states.size(); ++i)
    accepting = accepting || Buchi::IsAccepting(static_cast<unsigned>(ref.Automaton(states[i])));
  EXPECT_TRUE(accepting);
  return Shape::Lasso;
}

// Random systems of one or two components and random automata, with
// labels, several acceptance sets and true sinks.
void RandomProduct(std::mt19937& rng, FakeComponents& f, const std::vector<Action>& acts,
                   const std::vector<Expr>& props) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto chance = [&](int percent) { return pick(100) < percent; };
  for (int i = 0; i < f.size(); ++i) {
    FakeComponent& c = f[i];
    int n = 1 + pick(5);
    c.States(n);
    for (const Action& a : acts)
      if (chance(70)) c.Alpha({a});
    for (int s = 0; s < n; ++s) {
      if (chance(25) || s == 0) c.init.insert(s);
      for (const Action& a : acts)
        for (int t = 0; t < n; ++t)
          if (c.alphabet.count(a) && chance(18)) c.Add(s, a, t);
      for (const Expr& p : props)
        if (chance(50)) c.props[s].insert(p);
    }
  }
  GlobalAbsLts::Initialize();

  int n = 1 + pick(4);
  Buchi::stateNum = n;
  for (int s = 0; s < n; ++s) {
    if (chance(40) || s == 0) Buchi::initStates.insert(s);
    if (chance(20)) {
      Buchi::succs[s] = {s};  // a true sink: no labels, only itself
      continue;
    }
    for (int t = 0; t < n; ++t)
      if (chance(45)) Buchi::succs[s].insert(t);
    for (const Expr& p : props) {
      if (chance(12)) Buchi::posProps[s].insert(p);
      else if (chance(12)) Buchi::negProps[s].insert(p);
    }
    auto anyAct = [&]() { return acts[rng() % acts.size()]; };
    if (chance(15)) Buchi::posActs[s].insert(anyAct());
    if (chance(15)) Buchi::negActs[s].insert(anyAct());
  }
  int sets = pick(3);
  for (int k = 0; k < sets; ++k) {
    std::set<int> acc;
    for (int s = 0; s < n; ++s)
      if (chance(50)) acc.insert(s);
    if (acc.empty()) acc.insert(pick(n));
    Buchi::acceptSets.push_back(acc);
  }
}

TEST_F(LtlCheckerTest, ExplicitStacksRecordWhatTheRecursiveSearchRecords) {
  const std::vector<Action> acts = {Action("lr_a"), Action("lr_b"), Action("lr_c")};
  const std::vector<Expr> props = {Prop("lr_p"), Prop("lr_q")};
  const int limits[] = {1, 2, 3, 5, 50};
  std::map<Shape, int> shapes;
  int multi = 0, holds = 0;
  std::mt19937 rng(20261219);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FakeComponents f(1 + static_cast<int>(rng() % 2));
    Buchi::Clear();
    RandomProduct(rng, f, acts, props);
    Database::MAX_GLOBAL_CE = limits[rng() % 5];

    RecursiveReference ref;
    bool expected = ref.Run();
    bool got = LtlChecker::Run();
    ASSERT_EQ(got, expected);
    EXPECT_EQ(LtlChecker::productWidth, ref.width);
    ASSERT_EQ(LtlChecker::ceStates, ref.ceStates)
        << Show(LtlChecker::ceStates) << " vs " << Show(ref.ceStates);
    ASSERT_EQ(LtlChecker::ceActs, ref.ceActs);
    ExpectCleanSets();
    EXPECT_LE(static_cast<int>(LtlChecker::ceStates.size()), Database::MAX_GLOBAL_CE);
    EXPECT_EQ(LtlChecker::found, !got);
    for (size_t k = 0; k < LtlChecker::ceStates.size(); ++k)
      ++shapes[CheckCounterexample(ref, LtlChecker::ceStates[k], LtlChecker::ceActs[k])];
    if (LtlChecker::ceStates.size() > 1) ++multi;
    if (got) ++holds;
  }
  // The generator reaches every shape, several recordings and true results.
  EXPECT_GT(shapes[Shape::Lasso], 0);
  EXPECT_GT(shapes[Shape::Sink], 0);
  EXPECT_GT(shapes[Shape::OneState], 0);
  EXPECT_GT(multi, 0);
  EXPECT_GT(holds, 0);
}

// A chain 0 -> 1 -> ... -> n-1 with a step back to itself at the end, and
// the proposition lc_p everywhere; served without scanning a relation.
class ChainComponent : public FakeComponent {
 public:
  ChainComponent(int n, const Action& s) : FakeComponent(0, "P0"), step(s) {
    States(n);
    init = {0};
    alphabet = {s};
  }
  void GetL2AbsSuccActs(const L2AbsState&, std::set<Action>& out) const override {
    out.insert(step);
  }
  void GetL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                             std::set<L2AbsState>& out) const override {
    if (a == step) out.insert(from + 1 < l1Num ? from + 1 : from);
  }
  void GetL2AbsProps(const L2AbsState&, std::set<Expr>& out) const override {
    out.insert(Prop("lc_p"));
  }
  Action step;
};

TEST_F(LtlCheckerTest, LongPathsDoNotExhaustTheCallStack) {
  // Automaton state 0 (accepting) leads to state 1, which loops on lc_p:
  // both searches walk the whole chain of 100000 product states, and the
  // inner one finds no state of the outer path.
  const int n = 100000;
  ChainComponent chain(n, Action("lc_step"));
  std::vector<Component*> saved = Database::components;
  Database::components = {&chain};
  GlobalAbsLts::Initialize();
  Automaton(2, {0}, {{0, {1}}, {1, {1}}}, {{0}});
  Buchi::posProps[1] = {Prop("lc_p")};
  EXPECT_TRUE(LtlChecker::Run());
  EXPECT_TRUE(LtlChecker::ceStates.empty());

  // Now state 1 is accepting too, with the end of the chain looping: one
  // lasso that runs the whole chain.
  Buchi::acceptSets = {{0, 1}};
  EXPECT_FALSE(LtlChecker::Run());
  ASSERT_EQ(LtlChecker::ceStates.size(), 1u);
  const std::vector<BigInt>& path = LtlChecker::ceStates[0];
  ASSERT_EQ(path.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(path.front(), BigInt(0));
  EXPECT_EQ(path[static_cast<size_t>(n) - 1], BigInt(2L * (n - 1) + 1));
  EXPECT_EQ(path.back(), path[static_cast<size_t>(n) - 1]);
  EXPECT_EQ(LtlChecker::ceActs[0].size(), static_cast<size_t>(n));
  Database::components = saved;
  GlobalAbsLts::Initialize();
}

TEST_F(LtlCheckerTest, ActionLabelsMatchMessagesByChannel) {
  const Action ch("ma_ch"), other("ma_other");
  const Action sendCh = Send("ma_ch"), recvCh = Recv("ma_ch"), bcastCh = Bcast("ma_ch");
  const Action sendOther = Send("ma_other");
  // Two acceptance sets: product state b is automaton state b / 2.
  Automaton(4, {}, {}, {{0}, {1}});
  Buchi::posActs[0] = {ch};
  Buchi::posActs[1] = {ch, other};
  Buchi::negActs[2] = {ch};
  struct Case {
    int b;
    Action a;
    bool match;
  } cases[] = {
      // One positive label: the action itself or a message on its channel.
      {0, ch, true},  {1, sendCh, true},  {0, recvCh, true},  {1, bcastCh, true},
      {0, other, false},  {0, sendOther, false},
      // Two positive labels: nothing.
      {2, ch, false},  {3, other, false},  {2, sendCh, false},  {3, sendOther, false},
      // A negative label excludes the action and the messages on its channel.
      {4, ch, false},  {5, sendCh, false},  {4, recvCh, false},  {4, other, true},
      {5, sendOther, true},
      // No action label: everything.
      {6, ch, true},  {7, sendOther, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LtlChecker::ActMatchesBuchiState(c.a, c.b), c.match)
        << c.a.ToString() << " at " << c.b;
}

TEST_F(LtlCheckerTest, PropositionLabelsOfTheGlobalState) {
  FakeComponents f(2);
  f[0].States(2);
  f[1].States(2);
  f[0].props[1] = {Prop("pm_p")};
  f[1].props[1] = {Prop("pm_q")};
  Automaton(3, {}, {}, {});
  Buchi::posProps[0] = {Prop("pm_p"), Prop("pm_q")};
  Buchi::negProps[1] = {Prop("pm_q")};
  Buchi::posProps[2] = {Prop("pm_p")};
  Buchi::negProps[2] = {Prop("pm_q")};
  // Global state g = s0 + 2 * s1.
  const bool expected[4][3] = {
      {false, true, false}, {false, true, true}, {false, false, false}, {true, false, false}};
  for (int g = 0; g < 4; ++g)
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(LtlChecker::PropsMatch(BigInt(g), b), expected[g][b]) << g << " " << b;
}

TEST_F(LtlCheckerTest, InnerCycleOntoItsStartStateEndsTheLasso) {
  // 0 -a-> 1 -b-> 2 -c-> 1; lasso_p only at 1. Automaton state 1 (accepting)
  // needs lasso_p, state 0 its absence. The inner search from (1, 1) goes
  // through (2, 0), which the outer search has left, back to (1, 1).
  FakeComponents f(1);
  Action a("lasso_a"), b("lasso_b"), c("lasso_c");
  f[0].States(3);
  f[0].init = {0};
  f[0].Add(0, a, 1).Add(1, b, 2).Add(2, c, 1);
  f[0].props[1] = {Prop("lasso_p")};
  GlobalAbsLts::Initialize();
  Automaton(2, {0}, {{0, {0, 1}}, {1, {0, 1}}}, {{1}});
  Buchi::negProps[0] = {Prop("lasso_p")};
  Buchi::posProps[1] = {Prop("lasso_p")};
  EXPECT_FALSE(LtlChecker::Run());
  EXPECT_EQ(LtlChecker::productWidth, 2);
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({0, 3, 4, 3})}));
  EXPECT_EQ(LtlChecker::ceActs, (ActPaths{{a, b, c}}));
  ExpectCleanSets();
  GlobalCEDag dag = FirstDag();
  EXPECT_EQ(dag.stateLabel, Xs({0, 3, 4}));
  EXPECT_EQ(dag.actLabel, (std::vector<Action>{a, b, c}));
  EXPECT_EQ(dag.trans.back(), std::set<int>{1});
}

TEST_F(LtlCheckerTest, SinkCounterexampleKeepsTheActionIntoTheSink) {
  // 0 -a-> 1 -b-> 2; sink_p only at 0. Automaton state 0 (accepting) needs
  // sink_p and may move to the true sink 1.
  FakeComponents f(1);
  Action a("sink_a"), b("sink_b");
  f[0].States(3);
  f[0].init = {0};
  f[0].Add(0, a, 1).Add(1, b, 2);
  f[0].props[0] = {Prop("sink_p")};
  GlobalAbsLts::Initialize();
  Automaton(2, {0}, {{0, {0, 1}}, {1, {1}}}, {{0}});
  Buchi::posProps[0] = {Prop("sink_p")};
  ASSERT_TRUE(Buchi::IsTrueSink(1));
  EXPECT_FALSE(LtlChecker::Run());
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({0})}));
  EXPECT_EQ(LtlChecker::ceActs, (ActPaths{{a}}));
  GlobalCEDag dag = FirstDag();
  EXPECT_EQ(dag.stateLabel, Xs({0}));
  EXPECT_EQ(dag.actLabel, std::vector<Action>{a});
}

TEST_F(LtlCheckerTest, AcceptingTrueSinkAtTheStartIsAOneStateCounterexample) {
  FakeComponents f(1);
  f[0].States(2);
  f[0].init = {1};
  GlobalAbsLts::Initialize();
  Automaton(1, {0}, {{0, {0}}}, {{0}});
  EXPECT_FALSE(LtlChecker::Run());
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({1})}));
  EXPECT_EQ(LtlChecker::ceActs, ActPaths(1));
  GlobalCEDag dag = FirstDag();
  EXPECT_EQ(dag.stateLabel, Xs({1}));
  EXPECT_EQ(dag.actLabel, std::vector<Action>{Action()});
}

TEST_F(LtlCheckerTest, LimitOfCounterexamplesAndStartsOnRecordedOnes) {
  // Cycles 0 <-> 1, 2 <-> 3, 4 -> 4, 5 -> 5, all accepting; 1 is initial
  // too but lies on the first counterexample, so it is not searched from.
  FakeComponents f(1);
  Action a("lim_a");
  f[0].States(6);
  f[0].init = {0, 1, 2, 4, 5};
  f[0].Add(0, a, 1).Add(1, a, 0).Add(2, a, 3).Add(3, a, 2).Add(4, a, 4).Add(5, a, 5);
  for (int s = 0; s < 6; ++s) f[0].props[s] = {Prop("lim_p")};
  GlobalAbsLts::Initialize();
  Automaton(1, {0}, {{0, {0}}}, {{0}});
  Buchi::posProps[0] = {Prop("lim_p")};
  const Paths all = {Xs({0, 1, 0}), Xs({2, 3, 2}), Xs({4, 4}), Xs({5, 5})};
  const ActPaths allActs = {{a, a}, {a, a}, {a}, {a}};
  for (int limit : {1, 3, 10}) {
    SCOPED_TRACE(limit);
    Database::MAX_GLOBAL_CE = limit;
    EXPECT_FALSE(LtlChecker::Run());
    size_t k = std::min<size_t>(static_cast<size_t>(limit), all.size());
    EXPECT_EQ(LtlChecker::ceStates, Paths(all.begin(), all.begin() + static_cast<long>(k)))
        << Show(LtlChecker::ceStates);
    EXPECT_EQ(LtlChecker::ceActs, ActPaths(allActs.begin(), allActs.begin() + static_cast<long>(k)));
    ExpectCleanSets();
  }
}

TEST_F(LtlCheckerTest, InnerSearchGoesOnAfterAChildsLassoUntilTheLimit) {
  // One global state with a loop on a. Automaton state 1 (accepting, the
  // start) moves to 0 and to itself, 0 back to 1. The inner search from 1
  // finds 1 through 0 first; only a second allowed counterexample lets it
  // go on to its own loop.
  FakeComponents f(1);
  Action a("inner_a");
  f[0].States(1);
  f[0].init = {0};
  f[0].Add(0, a, 0);
  GlobalAbsLts::Initialize();
  Automaton(2, {1}, {{0, {1}}, {1, {0, 1}}}, {{1}});
  const struct {
    int limit;
    Paths states;
  } cases[] = {{1, {Xs({1, 0, 1})}}, {2, {Xs({1, 0, 1}), Xs({1, 1})}}};
  for (const auto& c : cases) {
    Database::MAX_GLOBAL_CE = c.limit;
    EXPECT_FALSE(LtlChecker::Run());
    EXPECT_EQ(LtlChecker::ceStates, c.states) << c.limit;
  }
}

// Keeps the states whose successors were asked for, to see how far a
// search went.
class CountingComponent : public FakeComponent {
 public:
  using FakeComponent::FakeComponent;
  mutable std::set<L2AbsState> asked;
  void GetL2AbsSuccActs(const L2AbsState& s, std::set<Action>& out) const override {
    asked.insert(s);
    FakeComponent::GetL2AbsSuccActs(s, out);
  }
};

TEST_F(LtlCheckerTest, ReachingTheLimitEndsTheSearch) {
  // 0 -a-> 1 -a-> 1 and 0 -b-> 2 -b-> 2, everything accepting. With one
  // counterexample allowed, state 2 is never expanded.
  CountingComponent c(0, "P0");
  std::vector<Component*> saved = Database::components;
  Database::components = {&c};
  Action a("stop_a"), b("stop_b");
  c.States(3);
  c.init = {0};
  c.Add(0, a, 1).Add(1, a, 1).Add(0, b, 2).Add(2, b, 2);
  for (int s = 0; s < 3; ++s) c.props[s] = {Prop("stop_p")};
  GlobalAbsLts::Initialize();
  Automaton(1, {0}, {{0, {0}}}, {{0}});
  Buchi::posProps[0] = {Prop("stop_p")};
  EXPECT_FALSE(LtlChecker::Run());
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({0, 1, 1})}));
  EXPECT_EQ(c.asked, (std::set<L2AbsState>{0, 1}));

  Database::MAX_GLOBAL_CE = 2;
  c.asked.clear();
  EXPECT_FALSE(LtlChecker::Run());
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({0, 1, 1}), Xs({0, 2, 2})}));
  EXPECT_EQ(LtlChecker::ceActs, (ActPaths{{a, a}, {b, b}}));
  EXPECT_EQ(c.asked, (std::set<L2AbsState>{0, 1, 2}));
  Database::components = saved;
  GlobalAbsLts::Initialize();
}

TEST_F(LtlCheckerTest, TrueResultsLeaveNoCounterexamples) {
  // 0 <-> 1. The automaton's one state accepts everything unless it has no
  // acceptance set; every case holds, and stale lists are emptied.
  CountingComponent c(0, "P0");
  std::vector<Component*> saved = Database::components;
  Database::components = {&c};
  Action a("true_a");
  c.States(2);
  c.Add(0, a, 1).Add(1, a, 0);
  struct Case {
    const char* what;
    std::set<L2AbsState> globalInit;
    std::set<int> buchiInit;
    std::vector<std::set<int>> accept;
    bool searched;
  } cases[] = {
      {"no initial automaton state", {0}, {}, {{0}}, false},
      {"no initial global state", {}, {0}, {{0}}, false},
      {"no accepting state", {0, 1}, {0}, {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.init = k.globalInit;
    GlobalAbsLts::Initialize();
    Automaton(1, k.buchiInit, {{0, {0}}}, k.accept);
    LtlChecker::ceStates = {Xs({7})};
    LtlChecker::ceActs = {{a}};
    c.asked.clear();
    EXPECT_TRUE(LtlChecker::Run());
    EXPECT_TRUE(LtlChecker::ceStates.empty());
    EXPECT_TRUE(LtlChecker::ceActs.empty());
    EXPECT_FALSE(LtlChecker::found);
    EXPECT_EQ(!c.asked.empty(), k.searched);
    ExpectCleanSets();
  }
  Database::components = saved;
  GlobalAbsLts::Initialize();
}

TEST_F(LtlCheckerTest, CheckFormulaNeedsSeawMode) {
  EXPECT_DEATH(LtlChecker::CheckFormula(BigInt(0)), "Database::CONF_TYPE == Database::CONF_SEAW");
}

TEST_F(LtlCheckerTest, SeawModeReadsTheArgumentLabels) {
  // Arguments: prop, action set, prop, prop without a labels entry. Their
  // names are prop_1, (prop_2 unused), prop_3 and prop_4.
  FakeComponents f(1);
  Action a("sw_a");
  f[0].States(3);
  f[0].Add(0, a, 1).Add(1, a, 1).Add(2, a, 2);
  f[0].props[2] = {Prop("prop_1")};  // component propositions do not count
  GlobalAbsLts::Initialize();
  BasicSeaw p(Prop("sw_x")), acts(std::set<Action>{a}), q(Prop("sw_y")), r(Prop("sw_z"));
  BasicSeaw app("sw_op", std::list<BasicSeaw*>{&p, &acts, &q, &r});
  SeawChecker::currentApp = &app;
  SeawChecker::labels[app.args[0]] = {BigInt(1)};
  SeawChecker::labels[app.args[1]] = {BigInt(0), BigInt(1), BigInt(2)};
  SeawChecker::labels[app.args[2]] = {BigInt(0), BigInt(2)};
  Database::CONF_TYPE = Database::CONF_SEAW;

  Automaton(6, {}, {}, {});
  Buchi::posProps[0] = {Prop("prop_1")};
  Buchi::posProps[1] = {Prop("prop_3")};
  Buchi::posProps[2] = {Prop("prop_2")};
  Buchi::posProps[3] = {Prop("prop_4")};
  Buchi::negProps[4] = {Prop("prop_4"), Prop("prop_1")};
  Buchi::posProps[5] = {Prop("prop_1"), Prop("prop_3")};
  const bool expected[3][6] = {{false, true, false, false, true, false},
                               {true, false, false, false, false, false},
                               {false, true, false, false, true, false}};
  for (int g = 0; g < 3; ++g)
    for (int b = 0; b < 6; ++b)
      EXPECT_EQ(LtlChecker::PropsMatch(BigInt(g), b), expected[g][b]) << g << " " << b;

  // From g, eventually always prop_1: only the cycle at 1 is accepting.
  Buchi::Clear();
  Automaton(2, {0}, {{0, {0, 1}}, {1, {1}}}, {{1}});
  Buchi::posProps[1] = {Prop("prop_1")};
  EXPECT_FALSE(LtlChecker::CheckFormula(BigInt(0)));
  EXPECT_EQ(LtlChecker::ceStates, (Paths{Xs({0, 2, 3, 3})}));
  EXPECT_TRUE(LtlChecker::CheckFormula(BigInt(2)));
  EXPECT_TRUE(LtlChecker::ceStates.empty());
  ExpectCleanSets();
}

}  // namespace
}  // namespace test
}  // namespace zorva
