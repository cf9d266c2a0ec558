// Deadlock detection on hand-built global systems: agreement of the
// deadlock rule with the composition for every action kind, and the
// breadth-first search with its shortest path.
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
#include "DeadlockChecker.h"
#include "FakeComponent.h"
#include "GlobalAbsLts.h"
#include "SpecTestUtil.h"
#include "Statistics.h"

namespace zorva {
namespace test {
namespace {

using BA = BasicAction;

// The three helpers differ just in the action kind. The argument list is empty, so partners are
// matched by channel alone and no data has to be compared.
Action Send(const std::string& ch) { return Action(BA::ACTION_SEND, ch, std::list<Expr>{}); }
Action Recv(const std::string& ch) { return Action(BA::ACTION_RECV, ch, std::list<Expr>{}); }
Action Bcast(const std::string& ch) { return Action(BA::ACTION_BCAST, ch, std::list<Expr>{}); }

// Whether some action leads g somewhere.
bool HasSuccessor(const BigInt& g) {
  // Answers the deadlock question the long way, by trying the whole composed alphabet on g, and so
  // serves as the reference for IsDeadlocked. It stops at the first action with a successor.
  // GlobalAbsLts::Initialize must have run for the current components.
  std::set<Action> alpha;
  GlobalAbsLts::GetCompAlphabets(alpha);
  for (const Action& a : alpha) {
    std::set<BigInt> succs;
    GlobalAbsLts::GetSuccsOnAction(g, a, succs);
    if (!succs.empty()) return true;
  }
  return false;
}

// Every alphabet action without a move from s is refused there.
void SetRefusals(FakeComponent& c, int states) {
  // Works from the moves and alphabet present at the time of the call, so it has to come after the
  // last Add and Alpha of a component. A move added later would leave its action listed as refused
  // in a state that can perform it.
  for (L2AbsState s = 0; s < states; ++s) {
    std::set<Action> moves;
    c.GetL2AbsSuccActs(s, moves);
    for (const Action& a : c.alphabet)
      if (moves.count(a) == 0) c.refusals[s].insert(a);
  }
}

// One row of the table: setup fills three fresh components, and deadlocked is the answer expected
// for the state in which all of them are in 0.
struct DeadCase {
  const char* name;
  std::function<void(FakeComponents&)> setup;
  bool deadlocked;
};

// Three components of two states each, in state ( 0 0 0 ).
TEST(DeadlockRule, AgreesWithTheCompositionForEveryActionKind) {
  Action a("dl_a"), r(Id("dl_r")), asg(Id("dl_x"), C(1));
  Action s = Send("dl_s"), rvFree = Recv("dl_free"), b = Bcast("dl_b");
  // Add gives a component a move from the first state to the second on an action. Alpha names an
  // action without a move for it, which SetRefusals then turns into a refusal. In the first two
  // rows, a second holder that can move on dl_a lets the step happen, and one that merely knows
  // the action blocks it.
  std::vector<DeadCase> cases = {
      {"basic: all holders able", [&](FakeComponents& f) { f[0].Add(0, a, 1); f[1].Add(0, a, 1); }, false},
      {"basic: one holder refuses", [&](FakeComponents& f) { f[0].Add(0, a, 1); f[1].Alpha({a}); }, true},
      {"return: one able holder is enough", [&](FakeComponents& f) { f[2].Add(0, r, 1); f[0].Alpha({r}); }, false},
      {"assign, not shared: one able holder is enough",
       [&](FakeComponents& f) { f[1].Add(0, asg, 1); f[2].Alpha({asg.Complement()}); }, false},
      // A holder of the complement that cannot move blocks the shared
      // assignment, a component without the complement in its alphabet
      // stays.
      {"shared assign: observer without the complement stays",
       [&](FakeComponents& f) { f[0].sharedVars = {Id("dl_x")}; f[0].Add(0, asg, 1);
                                f[1].Add(0, asg.Complement(), 1); }, false},
      {"shared assign: an observer refusing the complement blocks",
       [&](FakeComponents& f) { f[0].sharedVars = {Id("dl_x")}; f[0].Add(0, asg, 1);
                                f[1].Alpha({asg.Complement()}); }, true},
      {"broadcast: components without the complement stay",
       [&](FakeComponents& f) { f[0].Add(0, b, 1); f[2].Add(0, b.Complement(), 1); }, false},
      {"broadcast alone", [&](FakeComponents& f) { f[1].Add(0, b, 1); }, false},
      {"broadcast: an observer refusing the complement blocks",
       [&](FakeComponents& f) { f[0].Add(0, b, 1); f[2].Alpha({b.Complement()}); }, true},
      {"send with a receiver", [&](FakeComponents& f) { f[0].Add(0, s, 1); f[2].Add(0, s.Complement(), 1); }, false},
      {"send whose only partner is the sender itself",
       [&](FakeComponents& f) { f[1].Add(0, s, 1).Add(0, s.Complement(), 1); }, false},
      {"send whose receiver refuses",
       [&](FakeComponents& f) { f[0].Add(0, s, 1); f[1].Alpha({s.Complement()}); }, true},
      {"unmatched receive moves alone", [&](FakeComponents& f) { f[0].Add(0, rvFree, 1); }, false},
      {"only complements in the alphabets",
       [&](FakeComponents& f) { f[0].Add(0, b.Complement(), 1); f[1].Add(0, s.Complement(), 1); }, true},
      {"no actions at all", [](FakeComponents&) {}, true},
  };
  const bool savedComm = Database::HANDLE_DATA_COMM;
  // The rows carry a single expected answer, so the deadlock rule has to give the same result with
  // and without data communication. The static flag is saved before the loop and put back after
  // it.
  for (bool comm : {false, true}) {
    Database::HANDLE_DATA_COMM = comm;
    for (const DeadCase& c : cases) {
      // New components for each row keep moves, alphabets, shared variables and refusals of one
      // case out of the next.
      FakeComponents f(3);
      for (int i = 0; i < 3; ++i) f[i].States(2);
      c.setup(f);
      for (int i = 0; i < 3; ++i) SetRefusals(f[i], 2);
      // Comes after the setup and the refusals, and before the first question about the composed
      // system, so that it works on the finished components.
      GlobalAbsLts::Initialize();
      const BigInt g(0);
      // Two separate checks: the first compares the rule with the composition, the second compares
      // it with the table. If the rule and the composition were wrong in the same way, the first
      // would pass and the second would fail.
      EXPECT_EQ(GlobalAbsLts::IsDeadlocked(g), !HasSuccessor(g)) << c.name << " dataComm " << comm;
      EXPECT_EQ(GlobalAbsLts::IsDeadlocked(g), c.deadlocked) << c.name << " dataComm " << comm;
    }
  }
  Database::HANDLE_DATA_COMM = savedComm;
}

class DeadlockSearch : public testing::Test {
 protected:
  void SetUp() override {
    savedMax = Statistics::maxStateNum;
    // The maximum is static and shared with other tests, so each search starts from zero and
    // TearDown puts the earlier value back.
    Statistics::maxStateNum = BigInt(0);
  }
  void TearDown() override { Statistics::maxStateNum = savedMax; }

  // Runs the check on one component and returns what it printed.
  static std::string Check(bool& holds) {
    // The components must be complete before Check is called, because the composition is
    // initialised here. Verbosity 2 is set for the run so that the line with the number of
    // reachable states can be matched whatever level was in force.
    GlobalAbsLts::Initialize();
    const int savedVerb = Database::VERBOSITY_LEVEL;
    Database::VERBOSITY_LEVEL = 2;
    testing::internal::CaptureStdout();
    holds = DeadlockChecker::CheckDeadlock();
    Database::VERBOSITY_LEVEL = savedVerb;
    return testing::internal::GetCapturedStdout();
  }

  BigInt savedMax;
};

TEST_F(DeadlockSearch, DeadlockedInitialStateGivesOneStateAndNoAction) {
  FakeComponents f(1);
  f[0].States(2);
  // The one move leads from 0 to 1, so starting in 1 means starting in a state without moves. The
  // path then holds this state and no action, and the printed count is 0 because the search ends
  // before the state is counted.
  f[0].init = {1};
  f[0].Add(0, Action("dls_a"), 1);
  bool holds = true;
  std::string out = Check(holds);
  EXPECT_FALSE(holds);
  EXPECT_EQ(DeadlockChecker::statePath, std::vector<BigInt>{BigInt(1)});
  EXPECT_TRUE(DeadlockChecker::actPath.empty());
  EXPECT_NE(out.find("number of reachable states = 0 ...\n"), std::string::npos) << out;
}

TEST_F(DeadlockSearch, DeadlockFreeSystemCountsEveryReachableState) {
  // 0 -a-> 1 -b-> 2 -a-> 0, and 3 unreachable.
  Action a("dls_a"), b("dls_b");
  FakeComponents f(1);
  f[0].States(4);
  f[0].init = {0};
  // State 3 exists but no move leads to it. The three states of the cycle are therefore the whole
  // of reached, and the printed number agrees with the size of that set.
  f[0].Add(0, a, 1).Add(1, b, 2).Add(2, a, 0);
  bool holds = false;
  std::string out = Check(holds);
  EXPECT_TRUE(holds);
  EXPECT_TRUE(DeadlockChecker::statePath.empty());
  EXPECT_EQ(DeadlockChecker::reached, (std::set<BigInt>{BigInt(0), BigInt(1), BigInt(2)}));
  EXPECT_NE(out.find("number of reachable states = 3 ...\n"), std::string::npos) << out;
  EXPECT_EQ(DeadlockChecker::reached.size(), 3u);
}

TEST_F(DeadlockSearch, LowestDeadlockedStateOfTheLayerIsReported) {
  // 0 reaches 4 and 2 in one step; both are deadlocked.
  Action a("dls_a"), b("dls_b");
  FakeComponents f(1);
  f[0].States(5);
  f[0].init = {0};
  // Action dls_a comes first and leads to 4, yet the path must end in 2. The choice within a layer
  // goes by state number and not by the order of the actions or of the Add calls, which keeps the
  // reported path the same from run to run.
  f[0].Add(0, a, 4).Add(0, b, 2);
  bool holds = true;
  Check(holds);
  EXPECT_FALSE(holds);
  EXPECT_EQ(DeadlockChecker::statePath, (std::vector<BigInt>{BigInt(0), BigInt(2)}));
  EXPECT_EQ(DeadlockChecker::actPath, std::vector<Action>{b});
}

TEST_F(DeadlockSearch, PathIsShortestAndLayersHoldEachStateOnce) {
  // Long way 0 -a-> 1 -a-> 2 -a-> 3 -a-> 5; short way 0 -b-> 4 -b-> 3;
  // 2 also reaches 4 again, and 5 is deadlocked.
  Action a("dls_a"), b("dls_b");
  FakeComponents f(1);
  f[0].States(6);
  f[0].init = {0};
  // From 0 the search finds 1 and 4, then 2 from 1 and 3 from 4, and then the deadlocked 5 from 3.
  // The path goes back over 4, which gives 0, 4, 3, 5 with the actions b, b, a; the way over 1 and
  // 2 would need four steps.
  f[0].Add(0, a, 1).Add(1, a, 2).Add(2, a, 3).Add(3, a, 5).Add(0, b, 4).Add(4, b, 3).Add(2, b, 4);
  bool holds = true;
  std::string out = Check(holds);
  EXPECT_FALSE(holds);
  EXPECT_EQ(DeadlockChecker::statePath, (std::vector<BigInt>{BigInt(0), BigInt(4), BigInt(3), BigInt(5)}));
  EXPECT_EQ(DeadlockChecker::actPath, (std::vector<Action>{b, b, a}));
  // Layers {0}, {1, 4}, {2, 3}: 4 is not expanded again from 2.
  std::vector<std::set<BigInt>> layers = {{BigInt(0)}, {BigInt(1), BigInt(4)}, {BigInt(2), BigInt(3)}};
  EXPECT_EQ(DeadlockChecker::layers, layers);
  // The five states are 0 to 4, the members of the three layers. The deadlocked state 5 ends the
  // search and is not counted.
  EXPECT_NE(out.find("number of reachable states = 5 ...\n"), std::string::npos) << out;
}

TEST_F(DeadlockSearch, TwoComponentsDeadlockOnABasicActionOneRefuses) {
  // P0 does a then sync; P1 does b then refuses sync: ( 1 1 ) is stuck.
  Action a("dls_a"), b("dls_b"), sync("dls_sync");
  FakeComponents f(2);
  f[0].States(3);
  f[1].States(2);
  f[0].init = {0};
  f[1].init = {0};
  // The loop on dls_a in state 2 keeps the first component able to move after sync, so that ( 1 1
  // ) is the deadlock found and not a state behind it.
  f[0].Add(0, a, 1).Add(1, sync, 2).Add(2, a, 2);
  f[1].Add(0, b, 1).Alpha({sync});
  // The second component has dls_sync in its alphabet but no move for it, so it refuses the action
  // in both of its states. Without these calls nothing would record that refusal.
  SetRefusals(f[0], 3);
  SetRefusals(f[1], 2);
  bool holds = true;
  Check(holds);
  EXPECT_FALSE(holds);
  ASSERT_EQ(DeadlockChecker::statePath.size(), 3u);
  // A global state is a single number, and GetCompStates splits it into the states of the
  // components. The deadlock is two steps away whether dls_a or dls_b comes first; the check below
  // fixes the reported order as b, then a.
  EXPECT_EQ(GlobalAbsLts::GetCompStates(DeadlockChecker::statePath.back()), (std::vector<int>{1, 1}));
  EXPECT_EQ(DeadlockChecker::actPath, (std::vector<Action>{b, a}));
}

TEST_F(DeadlockSearch, NoInitialStateHoldsWithNothingReached) {
  FakeComponents f(1);
  // No initial state is set, so there is nothing to search and the property holds. The printed
  // count of 0 is the same as for a deadlocked initial state, so the result in holds is what tells
  // the two apart.
  f[0].States(2);
  bool holds = false;
  std::string out = Check(holds);
  EXPECT_TRUE(holds);
  EXPECT_NE(out.find("number of reachable states = 0 ...\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace test
}  // namespace zorva
