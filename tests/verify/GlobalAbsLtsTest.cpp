// The global abstract system: mixed-radix numbering, composition by action
// kind, the per-component share of a move, the unmatched sends and
// receives, and the previous relation, over fake components.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "BigInt.h"
#include "Database.h"
#include "FakeComponent.h"
#include "GlobalAbsLts.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

using BA = BasicAction;
using Locals = std::vector<int>;

// Checks GlobalAbsLts against results worked out by hand for small systems. A test installs
// FakeComponents, fills in counts and transitions, and calls GlobalAbsLts::Initialize once the
// alphabets are complete where the action tables matter. Expected states are written as one local
// state per component and turned into global numbers by Enc, which does its own arithmetic so that
// an error in the tested numbering cannot hide itself. Enc reads the installed components, so it
// must be called while the fakes are alive and after their counts are set. The last tests use a
// fixture for the incremental queries, which mix current and previous data.
Action Send(const std::string& ch) { return Action(BA::ACTION_SEND, ch, std::list<Expr>{}); }
// A receive is a different action from the complement of a send on the same channel; the tests
// below treat the two separately.
Action Recv(const std::string& ch) { return Action(BA::ACTION_RECV, ch, std::list<Expr>{}); }
Action Bcast(const std::string& ch) { return Action(BA::ACTION_BCAST, ch, std::list<Expr>{}); }

// The global number of the local states, computed here from the radices.
BigInt Enc(const Locals& s) {
  // Component 0 is the lowest digit. With radices 3, 4 and 5 the place values are 1, 3 and 12, so
  // {2, 3, 4} gives 2 + 9 + 48 = 59, the largest of the 60 numbers.
  BigInt g(0), m(1);
  for (size_t i = 0; i < s.size(); ++i) {
    g = g + BigInt(s[i]) * m;
    m = m * BigInt(Database::components[i]->GetL1AbsStateNum());
  }
  return g;
}

// Returns a set, so the order in which a test lists its expected states does not matter.
std::set<BigInt> EncAll(const std::vector<Locals>& v) {
  std::set<BigInt> r;
  for (const Locals& s : v) r.insert(Enc(s));
  return r;
}

std::string Show(const std::set<BigInt>& s) {
  std::string r = "{";
  for (const BigInt& g : s) r += " " + GlobalAbsLts::StateToString(g);
  return r + " }";
}

// Three components with radices 3, 4 and 5.
void Radices(FakeComponents& f) {
  // The radices differ so that swapping two components or using the wrong place value changes the
  // number.
  f[0].States(3);
  f[1].States(4);
  f[2].States(5);
}

TEST(GlobalAbsLts, MixedRadixUsesImplementationStateCounts) {
  FakeComponents f(2);
  f[0].l1Num = 3;
  f[0].l2Num = 2;  // the radix is the implementation count, not this
  f[1].l1Num = 5;
  f[1].l2Num = 5;
  f[0].init = {2};
  f[1].init = {4};
  std::set<BigInt> init;
  GlobalAbsLts::GetInitStates(init);
  // 2 + 4 * 3 = 14. With the abstract count 2 as the radix it would be 2 + 4 * 2 = 10.
  EXPECT_EQ(init, std::set<BigInt>{BigInt(14)});
  EXPECT_EQ(GlobalAbsLts::GetCompStates(BigInt(14)), (Locals{2, 4}));
  EXPECT_EQ(GlobalAbsLts::StateToString(BigInt(14)), "( 2 4 )");
  // The number of states is the product of the abstract counts, 2 * 5, and not of the radices, 3 *
  // 5. A state's number can therefore be larger than this count.
  EXPECT_EQ(GlobalAbsLts::GetStateNum(), BigInt(10));
  // Covers the ends of both digits and the carry from 2 to 3, where component 0 wraps to 0 and
  // component 1 steps to 1. Decoding and encoding are checked separately.
  struct { long g; Locals s; } cases[] = {
      {0, {0, 0}}, {2, {2, 0}}, {3, {0, 1}}, {5, {2, 1}}, {12, {0, 4}}, {14, {2, 4}}};
  for (const auto& c : cases) {
    EXPECT_EQ(GlobalAbsLts::GetCompStates(BigInt(c.g)), c.s) << c.g;
    EXPECT_EQ(Enc(c.s), BigInt(c.g)) << c.g;
  }
}

TEST(GlobalAbsLts, ProductsBeyondMachineWordsStayExact) {
  // 40 digits of radix 7: the largest state is 7^40 - 1, beyond 64 bits.
  FakeComponents f(40);
  BigInt top(1);
  for (int i = 0; i < f.size(); ++i) {
    f[i].States(7);
    // With the highest digit 6 in every place, the one initial state is the largest number the
    // radices allow.
    f[i].init = {6};
    top = top * BigInt(7);
  }
  std::set<BigInt> init;
  GlobalAbsLts::GetInitStates(init);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(*init.begin(), top - BigInt(1));
  EXPECT_EQ(GlobalAbsLts::GetCompStates(*init.begin()), Locals(40, 6));
  EXPECT_EQ(GlobalAbsLts::GetStateNum(), top);
  // Puts nonzero digits at the two ends with 38 zeros between them, so the number is 1 + 5 * 7^39.
  // Losing low bits would drop the 1, and losing high bits would drop the 5.
  Locals mixed(40, 0);
  mixed[0] = 1;
  mixed[39] = 5;
  EXPECT_EQ(GlobalAbsLts::GetCompStates(Enc(mixed)), mixed);
}

TEST(GlobalAbsLts, OneComponentGlobalStateIsTheLocalState) {
  FakeComponents f(1);
  Action a("glt_one");
  f[0].States(6);
  f[0].init = {0, 3};
  // State 3 has two successors and state 4 has two predecessors, so both directions must return
  // more than one state.
  f[0].Add(3, a, 1).Add(3, a, 4).Add(5, a, 4);
  std::set<BigInt> init, succs, preds;
  GlobalAbsLts::GetInitStates(init);
  EXPECT_EQ(init, (std::set<BigInt>{BigInt(0), BigInt(3)}));
  GlobalAbsLts::GetSuccsOnAction(BigInt(3), a, succs);
  EXPECT_EQ(succs, (std::set<BigInt>{BigInt(1), BigInt(4)}));
  GlobalAbsLts::GetPredsOnAction(BigInt(4), a, preds);
  EXPECT_EQ(preds, (std::set<BigInt>{BigInt(3), BigInt(5)}));
  for (int s = 0; s < 6; ++s) EXPECT_EQ(GlobalAbsLts::GetCompStates(BigInt(s)), Locals{s});
}

TEST(GlobalAbsLts, InitialStatesAreTheProductAndNeedEveryComponent) {
  FakeComponents f(3);
  Radices(f);
  f[0].init = {0, 2};
  f[1].init = {3};
  f[2].init = {1, 4};
  std::set<BigInt> init;
  GlobalAbsLts::GetInitStates(init);
  // Two choices, one choice and two choices give 2 * 1 * 2 = 4 states.
  EXPECT_EQ(init, EncAll({{0, 3, 1}, {2, 3, 1}, {0, 3, 4}, {2, 3, 4}})) << Show(init);

  // A component without initial states: nothing, and the output is kept.
  f[1].init.clear();
  // 99 lies outside the numbers 0 to 59 of these radices, so it cannot be mistaken for a computed
  // state.
  std::set<BigInt> none{BigInt(99)};
  GlobalAbsLts::GetInitStates(none);
  EXPECT_EQ(none, std::set<BigInt>{BigInt(99)});
}

// One composition case: the setup, the action, the source state and the
// expected successors.
struct MoveCase {
  const char* name;
  std::function<void(FakeComponents&)> setup;
  // The action is stored by value and the setup captures by reference, so the local actions of the
  // test must outlive the table of cases.
  Action act;
  Locals from;
  std::vector<Locals> succs;
};

TEST(GlobalAbsLts, CompositionByActionKind) {
  // The three constructors give a basic action, a return of an expression and an assignment to a
  // variable. Each kind composes by its own rule.
  Action a("glt_a"), r(Id("glt_r")), asg(Id("glt_x"), C(1));
  // rv uses the channel of s, while rvFree uses a channel that has no sender. This decides whether
  // a receive may move alone.
  Action s = Send("glt_s"), rv = Recv("glt_s"), rvFree = Recv("glt_free"), b = Bcast("glt_b");
  const Locals o{0, 0, 0};
  std::vector<MoveCase> cases = {
      {"basic: every holder moves, others stay",
       [&](FakeComponents& f) { f[0].Add(0, a, 1).Add(0, a, 2); f[1].Add(0, a, 3); },
       a, o, {{1, 3, 0}, {2, 3, 0}}},
      {"basic: a holder without a move blocks",
       [&](FakeComponents& f) { f[0].Add(0, a, 1); f[1].Alpha({a}); },
       a, o, {}},
      {"return interleaves",
       [&](FakeComponents& f) { f[0].Add(0, r, 1); f[2].Add(0, r, 4).Add(0, r, 2); },
       r, o, {{1, 0, 0}, {0, 0, 4}, {0, 0, 2}}},
      {"non-shared assign interleaves",
       [&](FakeComponents& f) { f[0].Add(0, asg, 1); f[1].Add(0, asg, 2);
                                // Component 2 holds the complement, but glt_x is not shared here,
                                // so it does not move along and stays at 0 in both successors.
                                f[2].Add(0, asg.Complement(), 3); },
       asg, o, {{1, 0, 0}, {0, 2, 0}}},
      {"shared means shared for component 0",
       [&](FakeComponents& f) { f[1].sharedVars = {Id("glt_x")}; f[0].Add(0, asg, 1);
                                // Component 1 calls the variable shared and component 0 does not.
                                // The answer of component 0 counts, so the complement in component
                                // 2 stays out of the move.
                                f[2].Add(0, asg.Complement(), 3); },
       asg, o, {{1, 0, 0}}},
      {"shared assign moves the observers",
       [&](FakeComponents& f) { f[0].sharedVars = {Id("glt_x")}; f[0].Add(0, asg, 1);
                                // Components 0 and 1 each perform the assignment in a successor of
                                // their own, and the observer moves to 3 in both.
                                f[1].Add(0, asg, 2); f[2].Add(0, asg.Complement(), 3); },
       asg, o, {{1, 0, 3}, {0, 2, 3}}},
      {"broadcast: observers move, non-holders stay",
       [&](FakeComponents& f) { f[0].Add(0, b, 1); f[1].Add(0, b.Complement(), 2)
                                .Add(0, b.Complement(), 3); },
       b, o, {{1, 2, 0}, {1, 3, 0}}},
      {"broadcast: a holder of the complement without a move blocks",
       [&](FakeComponents& f) { f[0].Add(0, b, 1); f[1].Add(0, b.Complement(), 2);
                                // Component 2 has the complement in its alphabet but no transition
                                // from 0. One such observer is enough to remove the whole
                                // broadcast, although component 1 could follow.
                                f[2].Alpha({b.Complement()}); },
       b, o, {}},
      {"broadcast: each performer gives its own moves",
       [&](FakeComponents& f) { f[0].Add(0, b, 1); f[1].Alpha({b}); f[2].Add(0, b, 4)
                                .Add(0, b.Complement(), 1); },
       b, o, {{1, 0, 1}, {0, 0, 4}}},
      {"broadcast: a performer without a move is skipped",
       [&](FakeComponents& f) { f[0].Alpha({b}); f[1].Add(0, b, 1); },
       b, o, {{0, 1, 0}}},
      {"broadcast: a performer's complement without a move blocks another",
       [&](FakeComponents& f) { f[0].Alpha({b, b.Complement()}); f[1].Add(0, b, 1); },
       b, o, {}},
      {"send: handshake with each complement holder",
       [&](FakeComponents& f) { f[0].Add(0, s, 1); f[1].Add(0, s.Complement(), 2);
                                // A send pairs with one partner at a time, so two partners give
                                // two successors. A broadcast with the same transitions would move
                                // both observers at once.
                                f[2].Add(0, s.Complement(), 3); },
       s, o, {{1, 2, 0}, {1, 0, 3}}},
      {"send: a complement holder without a move gives nothing",
       [&](FakeComponents& f) { f[0].Add(0, s, 1); f[1].Alpha({s.Complement()}); },
       s, o, {}},
      {"send: no handshake of a component with itself",
       [&](FakeComponents& f) { f[1].Add(0, s, 1).Add(0, s.Complement(), 2);
                                // Component 1 holds both sides, but its own complement is no
                                // partner. Pairing it with component 2 leaves {0, 1, 3} as the one
                                // result.
                                f[2].Add(0, s.Complement(), 3); },
       s, o, {{0, 1, 3}}},
      {"send without a complement holder moves alone",
       [&](FakeComponents& f) { f[0].Add(0, s, 1); f[2].Add(0, s, 2); f[1].Add(0, a, 1); },
       s, o, {{1, 0, 0}, {0, 0, 2}}},
      {"send whose only partner is itself moves alone",
       [&](FakeComponents& f) { f[1].Add(0, s, 1).Add(0, s.Complement(), 2); },
       s, o, {{0, 1, 0}}},
      {"receive outside the unmatched actions has no move",
       [&](FakeComponents& f) { f[0].Add(0, rv, 1); f[1].Add(0, s, 1); },
       rv, o, {}},
      {"unmatched receive moves alone in each holder",
       [&](FakeComponents& f) { f[0].Add(0, rvFree, 1); f[2].Add(0, rvFree, 3); },
       rvFree, o, {{1, 0, 0}, {0, 0, 3}}},
      {"complement of a send has no move",
       [&](FakeComponents& f) { f[0].Add(0, s, 1); f[1].Add(0, s.Complement(), 2); },
       s.Complement(), o, {}},
      {"complement of a broadcast has no move",
       [&](FakeComponents& f) { f[0].Add(0, b.Complement(), 1); },
       b.Complement(), o, {}},
      {"moves start from the decoded state",
       [&](FakeComponents& f) { f[0].Add(2, a, 1); f[1].Add(3, a, 0); f[2].Add(4, a, 2)
                                .Add(0, a, 1); },
       a, {2, 3, 4}, {{1, 0, 2}}},
  };
  for (const MoveCase& c : cases) {
    // Built anew for each case, so no transitions, alphabets or shared variables carry over from
    // the case before.
    FakeComponents f(3);
    Radices(f);
    c.setup(f);
    // Must follow the setup, because the unmatched actions and the holders of an action are
    // computed from the alphabets the setup fills.
    GlobalAbsLts::Initialize();
    BigInt g = Enc(c.from);
    // Global numbers are not negative, so -1 marks the caller's own content. Erasing it must
    // remove one element, which shows that the call added to the set without emptying it.
    std::set<BigInt> succs{BigInt(-1)};
    GlobalAbsLts::GetSuccsOnAction(g, c.act, succs);
    EXPECT_EQ(succs.erase(BigInt(-1)), 1u) << c.name << ": the output was emptied";
    EXPECT_EQ(succs, EncAll(c.succs)) << c.name << ": " << Show(succs);
    // Predecessors invert successors.
    for (const BigInt& t : succs) {
      std::set<BigInt> preds;
      GlobalAbsLts::GetPredsOnAction(t, c.act, preds);
      EXPECT_EQ(preds.count(g), 1u) << c.name << ": " << Show(preds);
    }
    // For a complement the expected successors are empty, so the loop above checks nothing and
    // predecessors need a check of their own.
    if (c.act.IsComplement()) {
      // Neither direction, whatever the components hold.
      std::set<BigInt> preds;
      for (int k = 0; k < f.size(); ++k)
        for (const auto& t : f[k].trans) {
          // Builds a state that some component's transition could have led to, the others staying
          // at the source. With component 1 going from 0 to 2, the state asked about is {0, 2, 0}.
          // The results pile up in one set, which must still be empty at the end.
          Locals to = c.from;
          to[static_cast<size_t>(k)] = std::get<2>(t);
          GlobalAbsLts::GetPredsOnAction(Enc(to), c.act, preds);
        }
      EXPECT_TRUE(preds.empty()) << c.name;
    }
  }
}

TEST(GlobalAbsLts, PredecessorsByActionKind) {
  Action a("glt_pa"), s = Send("glt_ps");
  FakeComponents f(3);
  Radices(f);
  f[0].Add(0, a, 2).Add(1, a, 2);
  f[1].Add(3, a, 1);
  f[0].Add(1, s, 0);
  f[2].Add(2, s.Complement(), 0).Add(4, s.Complement(), 0);
  GlobalAbsLts::Initialize();
  std::set<BigInt> pa, ps;
  // Component 0 may have come from 0 or 1 and component 1 from 3. Component 2 does not hold a, so
  // it keeps its 3 in both predecessors.
  GlobalAbsLts::GetPredsOnAction(Enc({2, 1, 3}), a, pa);
  EXPECT_EQ(pa, EncAll({{0, 3, 3}, {1, 3, 3}})) << Show(pa);
  // The send took component 0 from 1 to 0 and its partner, component 2, from 2 or 4 to 0.
  // Component 1 takes no part and keeps its 2.
  GlobalAbsLts::GetPredsOnAction(Enc({0, 2, 0}), s, ps);
  EXPECT_EQ(ps, EncAll({{1, 2, 2}, {1, 2, 4}})) << Show(ps);
}

TEST(GlobalAbsLts, SuccsAndPredsAndActionsKeepEmptyEntries) {
  Action a("glt_ea"), blocked("glt_eb"), s = Send("glt_es");
  FakeComponents f(2);
  f[0].States(3);
  f[1].States(3);
  // All three actions can leave state 0 of component 0, so all three must appear as keys, whether
  // or not the composition has a move.
  f[0].Add(0, a, 1).Add(0, s, 2).Add(0, blocked, 1);
  // Component 1 holds a and blocked but cannot take them from 0.
  f[1].Add(0, s.Complement(), 1).Add(2, a, 0);
  // Without this, component 1 would not hold the action and component 0 could take it alone.
  f[1].Alpha({blocked});
  GlobalAbsLts::Initialize();
  std::map<Action, std::set<BigInt>> succs;
  GlobalAbsLts::GetSuccsAndActions(Enc({0, 0}), succs);
  std::map<Action, std::set<BigInt>> want = {
      {a, {}},  // component 1 holds a but cannot move from 0
      {blocked, {}},
      {s, EncAll({{2, 1}})},
      {s.Complement(), {}}};
  // Comparing whole maps checks the keys too: an action that is enabled locally but blocked
  // globally must be present with an empty set.
  EXPECT_EQ(succs, want);

  std::map<Action, std::set<BigInt>> preds;
  GlobalAbsLts::GetPredsAndActions(Enc({2, 1}), preds);
  // In {2, 1}, component 0 is entered by s and component 1 by its complement, so these are the two
  // keys. The transitions on a lead to other local states and add no key.
  std::map<Action, std::set<BigInt>> wantPreds = {{s, EncAll({{0, 0}})},
                                                  {s.Complement(), {}}};
  EXPECT_EQ(preds, wantPreds);
}

TEST(GlobalAbsLts, CompActIsEachComponentsShare) {
  Action a("glt_ca"), r(Id("glt_cr")), asg(Id("glt_cx"), C(2)), sasg(Id("glt_cy"), C(3));
  Action s = Send("glt_cs"), b = Bcast("glt_cb"), rv = Recv("glt_crv");
  FakeComponents f(3);
  Radices(f);
  // Makes glt_cy shared and leaves glt_cx unshared, so sasg falls in the group of shared kinds and
  // asg in the interleaved one.
  f[0].sharedVars = {Id("glt_cy")};
  f[0].Add(0, a, 1);
  f[1].Add(0, a, 1);
  // Interleaved kinds: component 0 loops, component 1 moves.
  for (const Action& x : {r, asg, rv}) {
    // The loop leaves component 0 unchanged yet counts as a move, so from {0, 0, 0} to {0, 1, 0}
    // it is component 0 that performs the action, although component 1 changed state.
    f[0].Add(0, x, 0);
    f[1].Add(0, x, 1);
  }
  // Shared kinds: 0 performs, 1 observes, 2 does not take part.
  for (const Action& x : {s, b, sasg}) {
    f[0].Add(0, x, 1);
    f[1].Add(0, x.Complement(), 1);
    // Lets component 1 perform from state 1, and the last line of this loop lets component 0
    // observe from state 2. The roles can then be swapped without clashing with the first set of
    // moves.
    f[1].Add(1, x, 2);
    f[2].Add(0, x.Complement(), 1);
    f[0].Add(2, x.Complement(), 0);
  }
  // An observer of the unshared assignment: the assignment stays interleaved.
  f[2].Add(0, asg.Complement(), 1);
  GlobalAbsLts::Initialize();
  Action st0("P0::STUTTER"), st1("P1::STUTTER"), st2("P2::STUTTER");
  struct Case { Action act; Locals from, to; Action want[3]; };
  std::vector<Case> cases = {
      {a, {0, 0, 0}, {1, 1, 0}, {a, a, st2}},
      {a, {0, 0, 0}, {1, 0, 0}, {a, st1, st2}},
      // The first component with the move performs it.
      {r, {0, 0, 0}, {0, 1, 0}, {r, st1, st2}},
      {r, {1, 0, 0}, {1, 1, 0}, {st0, r, st2}},
      {asg, {0, 0, 0}, {0, 1, 0}, {asg, st1, st2}},
      {asg, {0, 0, 0}, {0, 1, 1}, {asg, st1, st2}},
      {rv, {1, 0, 0}, {1, 1, 0}, {st0, rv, st2}},
  };
  for (const Action& x : {s, b, sasg}) {
    Action co = x.Complement();
    cases.push_back({x, {0, 0, 0}, {1, 1, 0}, {x, co, st2}});
    // The answer is read from each component's own step, so both observers show the complement,
    // even for the send, where the composition would pair just one of them.
    cases.push_back({x, {0, 0, 0}, {1, 1, 1}, {x, co, co}});
    // 1 performs, 0 observes: 0 shows the complement, 2 stutters.
    cases.push_back({x, {2, 1, 0}, {0, 2, 0}, {co, x, st2}});
    // Nobody performs.
    cases.push_back({x, {1, 2, 1}, {1, 2, 1}, {st0, st1, st2}});
  }
  for (const Case& c : cases)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(GlobalAbsLts::GetCompAct(c.act, Enc(c.from), Enc(c.to), i), c.want[i])
          << c.act.ToString() << " " << GlobalAbsLts::StateToString(Enc(c.from)) << " -> "
          << GlobalAbsLts::StateToString(Enc(c.to)) << " component " << i;
  Action st = GlobalAbsLts::GetCompAct(a, Enc({0, 0, 0}), Enc({1, 1, 0}), 2);
  EXPECT_TRUE(st.IsBasic());
  EXPECT_EQ(st.GetName(), "P2::STUTTER");
  // A complement is a component's share and not a global action, so asking with one aborts. The
  // pattern expects the text of a failed assert, so the build must have asserts enabled.
  EXPECT_DEATH(GlobalAbsLts::GetCompAct(s.Complement(), Enc({0, 0, 0}), Enc({1, 1, 0}), 1),
               "GlobalAbsLts.cpp.*Assertion `false'");
}

// One alphabet per component.
using Alphabets = std::vector<std::set<Action>>;

TEST(GlobalAbsLts, InitializeFindsTheUnmatchedActions) {
  // The receive, the second send and the broadcast share one channel on purpose: whether the
  // receive is unmatched depends on who else uses glt_uc.
  Action s = Send("glt_us"), rv = Recv("glt_uc"), sc = Send("glt_uc"), bc = Bcast("glt_uc");
  Action other = Send("glt_ud"), a("glt_ua"), r(Id("glt_ur")), asg(Id("glt_ux"), C(4));
  Action ns = s.Complement();
  struct Case { const char* name; Alphabets alpha; std::set<Action> unmatched; };
  // The sends on glt_uc (sc) have no complement anywhere: unmatched.
  Case cases[] = {
      {"send without complement", {{s}, {}, {}}, {s}},
      {"send and complement in one component", {{s, ns}, {}, {}}, {s}},
      {"send and complement apart", {{s}, {ns}, {}}, {}},
      {"send in two components", {{s, ns}, {s}, {}}, {}},
      {"complement in two components", {{s, ns}, {ns}, {}}, {}},
      {"receive without sender", {{rv}, {}, {}}, {rv}},
      {"receive with a sender elsewhere", {{rv}, {sc}, {}}, {sc}},
      {"receive and sender in one component", {{rv, sc}, {}, {}}, {rv, sc}},
      {"receive in two components", {{rv, sc}, {rv}, {}}, {sc}},
      {"receive with a sender in two components", {{rv, sc}, {sc}, {}}, {sc}},
      {"receive with a broadcaster elsewhere", {{rv}, {}, {bc}}, {}},
      {"receive and broadcaster in one component", {{rv, bc}, {}, {}}, {rv}},
      {"receive with a sender on another channel", {{rv}, {other}, {}}, {rv, other}},
      {"basic, return, assign and broadcast", {{a, r}, {asg}, {bc}}, {}},
  };
  for (const Case& c : cases) {
    FakeComponents f(3);
    // Sets alphabets and no transitions, since holding an action is what decides a match, not
    // being able to take it.
    for (int i = 0; i < 3; ++i) f[i].alphabet = c.alpha[static_cast<size_t>(i)];
    GlobalAbsLts::Initialize();
    EXPECT_EQ(GlobalAbsLts::unmatchedActs, c.unmatched) << c.name;
    // Turns the alphabets around, from action to the indices of its holders. For {s, ns} in
    // component 0 this gives s and ns the set {0} each; an action nobody holds gets no key.
    std::map<Action, std::set<int>> want;
    for (int i = 0; i < 3; ++i)
      for (const Action& x : c.alpha[static_cast<size_t>(i)]) want[x].insert(i);
    EXPECT_EQ(GlobalAbsLts::actToComps, want) << c.name;
  }
}

TEST(GlobalAbsLts, PropsAndAlphabetsAreUnions) {
  Action a("glt_pa1"), b("glt_pb1"), c("glt_pc1");
  FakeComponents f(2);
  f[0].States(2);
  f[1].States(3);
  f[0].alphabet = {a, b};
  f[1].alphabet = {b, c};
  f[0].props[1] = {Id("glt_p"), Id("glt_q")};
  f[1].props[2] = {Id("glt_q"), Id("glt_r")};
  f[1].props[0] = {Id("glt_z")};
  std::set<Action> alpha;
  GlobalAbsLts::GetCompAlphabets(alpha);
  EXPECT_EQ(alpha, (std::set<Action>{a, b, c}));
  std::set<Expr> props;
  // Component 0 is in state 1 and component 1 in state 2. glt_q comes from both and appears once,
  // while glt_z belongs to state 0 of component 1 and must be left out.
  GlobalAbsLts::GetProps(Enc({1, 2}), props);
  EXPECT_EQ(props, (std::set<Expr>{Id("glt_p"), Id("glt_q"), Id("glt_r")}));
}

// The previous relation: component 1 was refined last; component 0's
// previous data must not be read.
class GlobalAbsLtsPrev : public testing::Test {
 protected:
  // Each test gets a new fixture object, so the Database values changed in SetUp or in a test are
  // restored when that test ends.
  FakeComponents f{2};
  Action a{"glt_va"};
  void SetUp() override {
    // Radices 3 and 6 differ from the abstract counts 2 and 5, so using one in place of the other
    // changes the results.
    f[0].l1Num = 3;
    f[0].l2Num = 2;
    f[1].l1Num = 6;
    f[1].l2Num = 5;
    f[1].prevL2Num = 3;
    // A value that would stand out: reading it while component 1 is the refined one would turn the
    // previous count from 2 * 3 = 6 into 100 * 3 = 300.
    f[0].prevL2Num = 100;
    f[0].init = {1};
    f[0].prevInit = {0};
    f[1].init = {2};
    f[1].prevInit = {0, 1};
    // The previous target 2 differs from the current target 1, so a wrong read of component 0
    // shows up as a successor with 2 in the first place.
    f[0].Add(0, a, 1).AddPrev(0, a, 2);
    f[1].Add(0, a, 1).AddPrev(0, a, 2).AddPrev(0, a, 3);
    f[0].succsChanged = {0};
    f[1].succsChanged = {1, 4};
    Database::INC_VERIFY = true;
    Database::lastRefComp = 1;
    GlobalAbsLts::Initialize();
  }
};

TEST_F(GlobalAbsLtsPrev, ReadsThePreviousDataOfTheLastRefinedComponentOnly) {
  std::set<BigInt> init, prevInit, succs, prevSuccs, changed;
  GlobalAbsLts::GetInitStates(init);
  EXPECT_EQ(init, EncAll({{1, 2}}));
  GlobalAbsLts::GetPrevInitStates(prevInit);
  // Current initial state 1 of component 0 is combined with the previous initial states 0 and 1 of
  // component 1. The previous states use the same radices as the current ones.
  EXPECT_EQ(prevInit, EncAll({{1, 0}, {1, 1}})) << Show(prevInit);
  GlobalAbsLts::GetSuccsOnAction(Enc({0, 0}), a, succs);
  EXPECT_EQ(succs, EncAll({{1, 1}}));
  GlobalAbsLts::GetPrevSuccsOnAction(Enc({0, 0}), a, prevSuccs);
  // Component 0 takes its current move to 1, and component 1 takes its previous moves to 2 and 3.
  EXPECT_EQ(prevSuccs, EncAll({{1, 2}, {1, 3}})) << Show(prevSuccs);
  GlobalAbsLts::GetSuccsChanged(changed);
  // Component 0 contributes all its abstract states, 0 and 1.
  EXPECT_EQ(changed, EncAll({{0, 1}, {1, 1}, {0, 4}, {1, 4}})) << Show(changed);
  EXPECT_EQ(GlobalAbsLts::GetPrevStateNum(), 2 * 3);
  EXPECT_EQ(GlobalAbsLts::GetStateNum(), BigInt(2 * 5));
}

TEST_F(GlobalAbsLtsPrev, RefiningComponentZeroSwapsTheRoles) {
  // Initialize is not run again, so the previous queries must look at lastRefComp when they are
  // called. Now component 0 supplies previous data and component 1 current data, which gives 100 *
  // 5 for the count.
  Database::lastRefComp = 0;
  std::set<BigInt> prevInit, prevSuccs;
  GlobalAbsLts::GetPrevInitStates(prevInit);
  EXPECT_EQ(prevInit, EncAll({{0, 2}}));
  GlobalAbsLts::GetPrevSuccsOnAction(Enc({0, 0}), a, prevSuccs);
  EXPECT_EQ(prevSuccs, EncAll({{2, 1}}));
  EXPECT_EQ(GlobalAbsLts::GetPrevStateNum(), 100 * 5);
}

TEST_F(GlobalAbsLtsPrev, NothingChangedOrNoPreviousInitialStatesGiveNothing) {
  f[1].succsChanged.clear();
  f[1].prevInit.clear();
  // The seeded 7 must survive, as an empty product adds nothing and does not clear the output.
  std::set<BigInt> changed{BigInt(7)}, prevInit;
  GlobalAbsLts::GetSuccsChanged(changed);
  EXPECT_EQ(changed, std::set<BigInt>{BigInt(7)});
  GlobalAbsLts::GetPrevInitStates(prevInit);
  EXPECT_TRUE(prevInit.empty());
}

TEST_F(GlobalAbsLtsPrev, NeedsIncrementalModeAndARefinedComponent) {
  std::set<BigInt> out;
  for (int mode = 0; mode < 2; ++mode) {
    // Breaks one condition at a time: mode 0 turns incremental mode off with a valid component,
    // and mode 1 leaves it on with no refined component. Either one alone must abort the call.
    Database::INC_VERIFY = mode == 1;
    Database::lastRefComp = mode == 1 ? -1 : 1;
    // The death check runs the call in a child process, so the parent's globals stay usable for
    // the checks that follow.
    EXPECT_DEATH(GlobalAbsLts::GetPrevInitStates(out), "GlobalAbsLts.cpp") << mode;
    EXPECT_DEATH(GlobalAbsLts::GetPrevSuccsOnAction(BigInt(0), a, out), "GlobalAbsLts.cpp")
        << mode;
    EXPECT_DEATH(GlobalAbsLts::GetSuccsChanged(out), "GlobalAbsLts.cpp") << mode;
    EXPECT_DEATH(GlobalAbsLts::GetPrevStateNum(), "GlobalAbsLts.cpp") << mode;
  }
}

TEST_F(GlobalAbsLtsPrev, PreviousCountThatOverflowsAnIntFails) {
  // Component 0 contributes its current count and component 1 its previous one. 2^16 * 2^14 = 2^30
  // still fits a 32-bit int, while 2^16 * 2^15 = 2^31 is one more than its maximum and must abort,
  // not wrap to a negative count.
  f[0].l2Num = 1 << 16;
  f[1].prevL2Num = 1 << 14;
  EXPECT_EQ(GlobalAbsLts::GetPrevStateNum(), 1 << 30);
  f[1].prevL2Num = 1 << 15;
  EXPECT_DEATH(GlobalAbsLts::GetPrevStateNum(), "GlobalAbsLts.cpp");
}

}  // namespace
}  // namespace test
}  // namespace zorva
