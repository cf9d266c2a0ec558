// Labelled transition systems: numbering, successor questions, action
// queries and the drawing.
#include <cstdio>
#include <string>

#include "LtsTrans.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

using BA = BasicAction;

Action Eps() { return ActionManager::GetSpecEpsilonAction(); }

// DrawDot writes to the static dotFilePtr, so the file has to be in place before the call. The
// pointer is cleared before TakeText, which closes the file, so that it does not keep pointing at
// a closed stream.
std::string Draw(const LtsInfo& l) {
  FILE* f = std::tmpfile();
  Database::dotFilePtr = f;
  l.DrawDot();
  Database::dotFilePtr = nullptr;
  return TakeText(f);
}

TEST(LtsTrans, OrderTextAndSetters) {
  // Transitions are ordered by initial state, then final state, then action. The checks show this
  // in turn: P before Q although Z comes after A, and final state Q before R although lt_b comes
  // after lt_a.
  Action a("lt_a"), b("lt_b");
  EXPECT_EQ(LtsTrans("P", "Q", a).ToString(), "P -> lt_a -> Q");
  EXPECT_LT(LtsTrans("P", "Z", b), LtsTrans("Q", "A", a));
  EXPECT_LT(LtsTrans("P", "Q", a), LtsTrans("P", "Q", b));
  EXPECT_LT(LtsTrans("P", "Q", b), LtsTrans("P", "R", a));
  LtsTrans t(a);
  t.SetInitState("P");
  t.SetFinalState("Q");
  EXPECT_EQ(t, LtsTrans("P", "Q", a));
  // A final state can be set once, while it is still empty; a second call stops at the assertion
  // instead of replacing Q.
  EXPECT_DEATH(t.SetFinalState("R"), "finalState == \"\"");
}

class LtsQueries : public SpecTest {
 protected:
  Action a{"lq_a"}, c{"lq_c"};
  Action sendC{BA::ACTION_SEND, "lq_c", std::list<Expr>{Id("lq_v")}};
  Action sendD{BA::ACTION_SEND, "lq_d", std::list<Expr>{}};
  LtsInfo lts;
  void SetUp() override {
    SpecTest::SetUp();
    // P goes to Q on lq_a and to R on lq_c, both by the basic action and by a send on the channel
    // of that name. Q can return silently to P or go to STOP on lq_a. Nothing leaves R or STOP.
    std::set<LtsTrans> tr{LtsTrans("P", "Q", a), LtsTrans("P", "R", c), LtsTrans("Q", "P", Eps()),
                          LtsTrans("Q", "STOP", a), LtsTrans("P", "R", sendC)};
    lts = LtsInfo("P", {"P", "Q", "R", "STOP"}, {a, c, Eps(), sendC}, tr);
  }
  // The caller may fill out beforehand, which lets a test see whether the query touched the set at
  // all.
  std::set<std::string> On(const std::string& s, const Action& x,
                           std::set<std::string> out = {}) {
    lts.GetSuccsOnActionSpec(s, x, out);
    return out;
  }
};

TEST_F(LtsQueries, NumbersStatesByteWise) {
  // Numbers start at 0 and follow the byte order of the names, so capitals come before small
  // letters: E, P, S, t. The initial state P gets 1 here, hence number 0 must not be taken for the
  // initial state.
  LtsInfo l("P", {"temp_var_3", "STOP", "P", "ERROR"}, {}, {});
  EXPECT_EQ(l.GetStateId("ERROR"), 0);
  EXPECT_EQ(l.GetStateId("P"), 1);
  EXPECT_EQ(l.GetStateId("STOP"), 2);
  EXPECT_EQ(l.GetStateId("temp_var_3"), 3);
  EXPECT_EQ(l.GetIdState(3), "temp_var_3");
  EXPECT_DEATH(l.GetStateId("Q"), "LtsTrans.cpp");
  EXPECT_DEATH(l.GetIdState(4), "LtsTrans.cpp");
}

TEST_F(LtsQueries, SuccessorsPredecessorsAndOutTransitions) {
  // GetSuccs and GetPreds replace what the set held, so "junk" disappears and R without successors
  // gives an empty set. GetOutTrans appends to its list instead: one entry stays one after STOP,
  // and the two transitions of Q make it three.
  std::set<std::string> out{"junk"};
  lts.GetSuccs("P", c, out);
  EXPECT_EQ(out, (std::set<std::string>{"R"}));
  lts.GetSuccs("R", c, out);
  EXPECT_TRUE(out.empty());
  lts.GetPreds("P", Eps(), out);
  EXPECT_EQ(out, (std::set<std::string>{"Q"}));
  std::list<LtsTrans> l{LtsTrans("X", "Y", a)};
  lts.GetOutTrans("STOP", l);
  EXPECT_EQ(l.size(), 1u);
  lts.GetOutTrans("Q", l);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.back(), LtsTrans("Q", "STOP", a));
}

TEST_F(LtsQueries, WhereTheSpecificationMayGo) {
  Action other("lq_other");
  Database::CONF_TYPE = Database::CONF_SIMUL;
  Database::specName = "P";
  EXPECT_EQ(On("P", other), (std::set<std::string>{"P"}));     // stutters
  EXPECT_EQ(On("Q", other), (std::set<std::string>{"P", "Q"}));  // silent move or stay
  EXPECT_TRUE(On("STOP", other).empty());
  EXPECT_EQ(On("P", a), (std::set<std::string>{"Q"}));
  EXPECT_EQ(On("Q", Eps()), (std::set<std::string>{"P", "Q"}));
  // A message is seen through its channel: P's transition on lq_c, not the
  // one on the send action itself.
  Action sendOther(BA::ACTION_SEND, "lq_c", std::list<Expr>{Id("lq_w")});
  EXPECT_EQ(On("P", sendOther), (std::set<std::string>{"R"}));
  // Nothing in the system uses the channel lq_d, so this send is handled like an unknown action
  // and P stays where it is.
  EXPECT_EQ(On("P", sendD), (std::set<std::string>{"P"}));
  // The special actions only follow explicit transitions.
  EXPECT_TRUE(On("P", ActionManager::GetBangReturnAction()).empty());
  EXPECT_TRUE(On("P", ActionManager::GetAssertionFailureAction()).empty());
  // A complement leaves out as it was.
  EXPECT_EQ(On("P", sendC.Complement(), {"kept"}), (std::set<std::string>{"kept"}));

  Database::CONF_TYPE = Database::CONF_REACH;
  EXPECT_EQ(On("Q", other), (std::set<std::string>{"P", "Q"}));
  Database::specName = "temp_var_7";  // a complemented system: no stuttering
  EXPECT_EQ(On("Q", other), (std::set<std::string>{"P"}));
  EXPECT_TRUE(On("P", other).empty());
  Database::CONF_TYPE = Database::CONF_LTL;
  Database::specName = "P";
  // For LTL runs there is no stuttering either, even with an ordinary specification name: the
  // silent move from Q to P is left, and staying in Q is not.
  EXPECT_EQ(On("Q", other), (std::set<std::string>{"P"}));
  EXPECT_DEATH(On("P", Action()), "LtsTrans.cpp");
}

TEST_F(LtsQueries, ActionQueries) {
  Action ret0(B(Id("$0"), EQ, C(0))), retNone = ActionManager::GetEmptyReturnAction();
  Action asg(Id("lq_x"), B(Id("$0"), EQ, C(1)));
  LtsInfo l("L", {"L"}, {a, ret0, retNone, asg}, {});
  std::set<Action> out{a};
  // The query adds to the set, so the basic action put there beforehand is still present. Of the
  // system's alphabet it takes both returns and leaves out the assignment.
  l.GetAllReturnActions(out);
  EXPECT_EQ(out, (std::set<Action>{a, ret0, retNone}));
  out.clear();
  l.GetAllAssignActions(out);
  EXPECT_EQ(out, (std::set<Action>{asg}));
  std::set<Expr> exprs;
  l.GetRetActExprs(exprs);
  EXPECT_EQ(exprs, (std::set<Expr>{B(Id("$0"), EQ, C(0))}));
  std::set<std::pair<Expr, Expr>> pairs;
  l.GetAssignActExprs(pairs);
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.begin()->first, Id("lq_x"));
  out.clear();
  // A returned expression matches the return with a constraint on $0 but not the empty return. The
  // empty expression below does the opposite, so the two kinds are not mixed up.
  l.GetReturnActions(Id("lq_r"), {}, {}, out);
  EXPECT_EQ(out, (std::set<Action>{ret0}));
  out.clear();
  l.GetReturnActions(ExprManager::GetEmptyExpr(), {}, {}, out);
  EXPECT_EQ(out, (std::set<Action>{retNone}));
  out.clear();
  // The value takes the place of $0 in $0 == 1: with 2 the condition is false and nothing is
  // added, with 1 it holds and the assignment is found.
  l.GetAssignActions(Id("lq_x"), C(2), {}, {}, out);
  EXPECT_TRUE(out.empty());
  l.GetAssignActions(Id("lq_x"), C(1), {}, {}, out);
  EXPECT_EQ(out, (std::set<Action>{asg}));
}

TEST_F(LtsQueries, DrawsOneClusterPerSystem) {
  // Node names start with the name of the system, as in P_STOP, so that states called STOP in two
  // clusters of one drawing stay apart. The double border from peripheries marks the initial
  // state.
  LtsInfo l("P", {"P", "STOP"}, {a}, {LtsTrans("P", "STOP", a)});
  EXPECT_EQ(Draw(l),
            "  //FSP process P\n"
            "  subgraph cluster_FSP_P {\n"
            "    color = white;\n"
            "    P_P [peripheries = 2];\n"
            "    P_P [label = \"P\"];\n"
            "    P_STOP [label = \"STOP\"];\n"
            "    P_P -> P_STOP [label = \"lq_a\"];\n"
            "    label = \"FSP process: P\";\n"
            "    labelloc = \"b\";\n"
            "  }\n\n");
}

TEST_F(LtsQueries, DrawingQuotesWhatIsNoIdentifier) {
  // The string expression holds the characters "a\b" with its own quotes. In the label each quote
  // gets a backslash and the backslash is doubled. The colons of M::P are not allowed in a plain
  // DOT identifier, so the node and cluster names are quoted, while the comment line keeps the
  // name as it is.
  Action s(ExprManager::GetBinaryExpr(Id("$0"), ExprManager::GetStrExpr("\"a\\b\""), EQ));
  LtsInfo l("M::P", {"M::P", "STOP"}, {s}, {LtsTrans("M::P", "STOP", s)});
  EXPECT_EQ(Draw(l),
            "  //FSP process M::P\n"
            "  subgraph \"cluster_FSP_M::P\" {\n"
            "    color = white;\n"
            "    \"M::P_M::P\" [peripheries = 2];\n"
            "    \"M::P_M::P\" [label = \"M::P\"];\n"
            "    \"M::P_STOP\" [label = \"STOP\"];\n"
            "    \"M::P_M::P\" -> \"M::P_STOP\" [label = \"return { $0 == \\\"a\\\\b\\\" }\"];\n"
            "    label = \"FSP process: M::P\";\n"
            "    labelloc = \"b\";\n"
            "  }\n\n");
}

}  // namespace
}  // namespace test
}  // namespace zorva
