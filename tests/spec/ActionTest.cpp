// Actions: the registry, texts, kinds, complements and the matching of
// concrete returns and assignments.
#include <string>

#include "Action.h"
#include "FspInfo.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

using BA = BasicAction;

TEST(ActionRegistry, FourBuiltInActionsComeFirst) {
  // Whatever the order of static initialisation: the table of built-in
  // processes exists, and the four actions hold indices 1 to 4.
  ASSERT_EQ(Database::fspInfo.trans.size() >= 4, true);
  const char* texts[] = {"return { () }", "return { ! }", "invalid_ptr_deref",
                         "assertion_failure"};
  // GetRecord counts from 0 while the indices of actions start at 1, so record 0 belongs to the
  // action with index 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ActionManager::GetRecord(i).ToString(), texts[i]);
  EXPECT_EQ(ActionManager::GetEmptyReturnAction().GetIndex(), 1);
  EXPECT_EQ(ActionManager::GetBangReturnAction().GetIndex(), 2);
  EXPECT_EQ(ActionManager::GetInvalidPtrDerefAction().GetIndex(), 3);
  EXPECT_EQ(ActionManager::GetAssertionFailureAction().GetIndex(), 4);
  // Building an action from a built-in name finds the existing record and adds no new one.
  Action af("assertion_failure");
  EXPECT_EQ(af.GetIndex(), 4);
  EXPECT_TRUE(af.IsAssertionFailure());
  EXPECT_TRUE(Action(Id("!")).IsBangReturn());
  EXPECT_EQ(Action(ExprManager::GetEmptyExpr()).GetIndex(), 1);
}

TEST(ActionRegistry, ReservedNamesMatchTheDatabase) {
  // The names are held both by the action registry and by Database, and the two must stay equal.
  EXPECT_EQ(ActionManager::GetInvalidPtrDerefAction().GetName(), Database::INVALID_PTR_DEREF);
  EXPECT_EQ(ActionManager::GetAssertionFailureAction().GetName(), Database::ASSERTION_FAILURE);
  EXPECT_EQ(ActionManager::GetSpecEpsilonAction().GetName(), Database::EPSILON);
  for (const std::string* n : {&Database::EPSILON_SPEC, &Database::DEFAULT_SPEC,
                               &Database::INVALID_PTR_DEREF_SPEC,
                               &Database::ASSERTION_FAILURE_SPEC})
    EXPECT_TRUE(FspInfo::IsBuiltinProcess(*n)) << *n;
  EXPECT_FALSE(FspInfo::IsBuiltinProcess("P"));
  // Reserved are invalid_ptr_deref and whatever starts with "epsilon_", even with nothing after
  // the underscore. Plain epsilon and assertion_failure are not reserved.
  struct { const char* name; bool reserved; } cases[] = {
      {"invalid_ptr_deref", true}, {"epsilon_1", true}, {"epsilon_", true},
      {"epsilon", false},          {"epsilonx", false}, {"assertion_failure", false},
      {"a", false}};
  for (const auto& c : cases) EXPECT_EQ(ActionManager::IsReservedName(c.name), c.reserved) << c.name;
}

TEST(ActionRegistry, EqualActionsShareOneRecord) {
  Action a(Id("ra_x"), C(5));
  // Taken after the first action exists, so building an equal one must leave the count as it is.
  int count = ActionManager::GetActionCount();
  Action b(Id("ra_x"), C(5));
  EXPECT_EQ(a, b);
  EXPECT_EQ(ActionManager::GetActionCount(), count);
  EXPECT_EQ(Action("ra_n"), Action("ra_n"));
  // Equal in text but not in kind: different actions.
  std::list<Expr> args{Id("ra_a")};
  Action send(BA::ACTION_SEND, "ra_c", args), recv(BA::ACTION_RECV, "ra_c", args);
  EXPECT_NE(send, recv);
  // The text of a send given as a plain name makes a basic action. It prints the same but is not
  // equal to the send, so texts must not be used to identify actions.
  EXPECT_NE(Action(send.ToString()), send);
  EXPECT_EQ(Action(send.ToString()).ToString(), send.ToString());
  // Registration order is the order of the indices.
  Action first("ra_first"), second("ra_second");
  EXPECT_LT(first, second);
  // The step of one holds only if neither name was registered before. The registry is shared by
  // the whole test program, which is why the names carry a prefix of their own.
  EXPECT_EQ(second.GetIndex(), first.GetIndex() + 1);
}

TEST(ActionRegistry, Texts) {
  std::list<Expr> ab{Id("a"), Id("b")};
  struct { Action act; const char* text; } cases[] = {
      {Action("tx_plain"), "tx_plain"},
      {Action(Id("x"), C(5)), "{x = [ 5 ]}"},
      {Action(Id("x")), "return { x }"},
      {Action(ExprManager::GetEmptyExpr()), "return { () }"},
      {Action(BA::ACTION_SEND, "c", ab), "c! [ a , b ]"},
      {Action(BA::ACTION_BCAST, "c", std::list<Expr>{Id("a")}), "c!! [ a ]"},
      {Action(BA::ACTION_RECV, "c", std::list<Expr>{}), "c? [ ]"},
      {Action(BA::ACTION_SEND, "c", std::list<Expr>{Id("a")}).Complement(), "~c! [ a ]"},
      {ActionManager::GetProcEpsilonAction(0), "P0::epsilon"},
  };
  // The last entries show two prefixes: "~" marks a complement, and the silent action of a process
  // carries its number, as in P0.
  for (const auto& c : cases) EXPECT_EQ(c.act.ToString(), c.text);
}

TEST(ActionRegistry, KindsOfEveryConstructor) {
  ExprList el;
  el.AddExpr(new IdExpr("k_a", -1));
  // Built from expression nodes instead of Expr values, the action must still lead to the same
  // record as the form with std::list.
  Action fromNodes(BA::ACTION_SEND, "k_c", el);
  EXPECT_EQ(fromNodes, Action(BA::ACTION_SEND, "k_c", std::list<Expr>{Id("k_a")}));
  EXPECT_TRUE(fromNodes.IsSend());
  EXPECT_EQ(fromNodes.GetSendArgs(), std::list<Expr>{Id("k_a")});
  EXPECT_TRUE(Action("k_b").IsBasic());
  EXPECT_TRUE(Action(Id("k_r")).IsReturn());
  EXPECT_EQ(Action(Id("k_r")).GetRetExpr(), Id("k_r"));
  Action asg(Id("k_l"), C(2));
  EXPECT_TRUE(asg.IsAssign());
  EXPECT_EQ(asg.GetLhsExpr(), Id("k_l"));
  EXPECT_EQ(asg.GetRhsExpr(), C(2));
  EXPECT_TRUE(Action(BA::ACTION_BCAST, "k_c", std::list<Expr>{}).IsBcast());
  EXPECT_TRUE(Action(BA::ACTION_RECV, "k_c", std::list<Expr>{}).IsRecv());
  EXPECT_FALSE(Action("k_b").IsReturn());
}

TEST(ActionRegistry, Complements) {
  Action s(BA::ACTION_SEND, "cm_c", std::list<Expr>{Id("cm_a")});
  Action n = s.Complement();
  // A complement has no record of its own: it is the negated index of the action. Its channel and
  // text are therefore still read from the original record.
  EXPECT_EQ(n.GetIndex(), -s.GetIndex());
  EXPECT_TRUE(n.IsComplement());
  // The questions about the kind do not look through the complement, so a complemented send does
  // not count as a send.
  EXPECT_FALSE(n.IsSend());
  EXPECT_EQ(n.GetChannel(), "cm_c");
  EXPECT_EQ(n.ToString(), "~" + s.ToString());
  // The cast to short selects the constructor that takes an index. Together with the last two
  // expectations this fixes the order: complements first, then the default action, then registered
  // ones.
  EXPECT_LT(n, Action(static_cast<short>(1)));
  EXPECT_EQ(n.Complement(), s);
  EXPECT_TRUE(Action(Id("cm_x"), C(1)).Complement().IsComplement());
  EXPECT_LT(Action(), Action(static_cast<short>(1)));
  EXPECT_LT(n, Action());
}

TEST(ActionRegistry, SilentActions) {
  Action e = ActionManager::GetSpecEpsilonAction();
  // Counted after the first request, since that one may itself register the action. The later
  // requests must add nothing.
  int count = ActionManager::GetActionCount();
  EXPECT_EQ(ActionManager::GetSpecEpsilonAction(), e);
  EXPECT_EQ(Action("epsilon"), e);
  EXPECT_EQ(ActionManager::GetActionCount(), count);
  EXPECT_TRUE(e.IsEpsilon());
  Action p0 = ActionManager::GetProcEpsilonAction(0);
  EXPECT_EQ(ActionManager::GetProcEpsilonAction(0), p0);
  // IsEpsilon holds for the silent action of specifications but not for those of processes, which
  // differ from one process to the next.
  EXPECT_FALSE(p0.IsEpsilon());
  EXPECT_NE(ActionManager::GetProcEpsilonAction(1), p0);
}

using ActionMatch = SpecTest;

TEST_F(ActionMatch, Returns) {
  std::list<std::string> none;
  Action empty = ActionManager::GetEmptyReturnAction();
  // In the pattern of a return, $0 stands for the value returned, so this one means "returns
  // something equal to 0".
  Action isZero(B(Id("$0"), EQ, C(0)));
  Expr r = Id("mr_r");
  EXPECT_TRUE(empty.ReturnActionPossible(ExprManager::GetEmptyExpr(), none, {}));
  EXPECT_FALSE(isZero.ReturnActionPossible(ExprManager::GetEmptyExpr(), none, {}));
  EXPECT_FALSE(empty.ReturnActionPossible(r, none, {}));
  // Nothing is known about mr_r, and a return counts as possible until its condition is refuted.
  EXPECT_TRUE(isZero.ReturnActionPossible(r, none, {}));
  // The facts refute r == 0.
  EXPECT_FALSE(isZero.ReturnActionPossible(r, none, {B(r, NE, C(0))}));
  // Bound names: $1 is the first parameter.
  tp.rule = [](const std::string& q) { return q == "mr_p > 0;=>mr_r != mr_p;"; };
  // With r for $0 and mr_p for $1 the condition becomes mr_r == mr_p. The prover is asked for its
  // negation, and the rule above proves that just when the fact mr_p > 0 comes with it.
  Action isFirst(B(Id("$0"), EQ, Id("$1")));
  EXPECT_TRUE(isFirst.ReturnActionPossible(r, {"mr_p"}, {}));
  // The fact makes the question read "mr_p > 0;=>mr_r != mr_p;", which the rule proves, so the
  // return is ruled out. The call before had no facts and its question did not match.
  EXPECT_FALSE(isFirst.ReturnActionPossible(
      r, {"mr_p"}, {ExprManager::GetBinaryExpr(Id("mr_p"), C(0), '>')}));
}

TEST_F(ActionMatch, Assignments) {
  std::list<std::string> none;
  Action toX(Id("ma_x"), B(Id("$0"), EQ, C(1)));
  // A left side that cannot be the same location: no prover question.
  EXPECT_FALSE(toX.AssignActionPossible(C(3), C(1), none, {}));
  // Different constant locations are told apart without the prover, so the counter must still be
  // at zero.
  EXPECT_EQ(tp.calls, 0);
  // The location matches and the value 1 turns the condition $0 == 1 into 1 == 1. In the next line
  // the value 2 gives 2 == 1, which is false.
  EXPECT_TRUE(toX.AssignActionPossible(Id("ma_x"), C(1), none, {}));
  EXPECT_FALSE(toX.AssignActionPossible(Id("ma_x"), C(2), none, {}));
  // A nondeterministic value skips the condition on it.
  EXPECT_TRUE(toX.AssignActionPossible(Id("ma_x"), ExprManager::GetConstExpr("*"), none, {}));
  // Through a pointer: possible unless the addresses are proven apart.
  Action viaPtr(ExprManager::GetUnaryExpr(Id("$1"), '*'), B(Id("$0"), EQ, C(1)));
  tp.calls = 0;
  // This prover proves nothing, so it cannot show that ma_y and the target of ma_p are different
  // locations, and the assignment stays possible.
  tp.rule = [](const std::string&) { return false; };
  EXPECT_TRUE(viaPtr.AssignActionPossible(Id("ma_y"), C(1), {"ma_p"}, {}));
  // The next call repeats the one above under another prover rule. Clearing the caches keeps an
  // earlier answer from standing in for the new one.
  ExprManager::ClearCaches();
  tp.rule = [](const std::string& q) { return q == "=>& ma_y != ma_p;"; };
  EXPECT_FALSE(viaPtr.AssignActionPossible(Id("ma_y"), C(1), {"ma_p"}, {}));
  EXPECT_GT(tp.calls, 0);
}

TEST_F(ActionMatch, ConcreteExpressions) {
  // These two built-in returns contain no marker, so the list of replacements has no effect on
  // them.
  EXPECT_EQ(ActionManager::GetBangReturnAction().GetConcreteReturnExpr({Id("cx_t")}), Id("!"));
  EXPECT_EQ(ActionManager::GetEmptyReturnAction().GetConcreteReturnExpr({Id("cx_t")}),
            ExprManager::GetEmptyExpr());
  Action ret(B(Id("$0"), EQ, Id("$1")));
  // The list is indexed by marker number: its first element replaces $0 and the second replaces
  // $1.
  EXPECT_EQ(ret.GetConcreteReturnExpr({Id("cx_t"), Id("cx_a")}), B(Id("cx_t"), EQ, Id("cx_a")));
  Action asg(ExprManager::GetUnaryExpr(Id("$1"), '*'), B(Id("$0"), EQ, C(1)));
  // Both sides are filled in from the same list: *$1 becomes *cx_p, and $0 == 1 becomes cx_v == 1.
  auto p = asg.GetConcreteAssignExprs({Id("cx_v"), Id("cx_p")});
  EXPECT_EQ(p.first, ExprManager::GetUnaryExpr(Id("cx_p"), '*'));
  EXPECT_EQ(p.second, B(Id("cx_v"), EQ, C(1)));
}

TEST(ActionRegistryDeath, MoreThan32767ActionsIsFatal) {
  EXPECT_EXIT(FatalOnStdout([] {
                // Indices are of type short, which ends at 32767, so 40000 new names must go past
                // the limit. They are registered in the child process and do not fill the registry
                // of the other tests.
                for (int i = 0; i < 40000; ++i) Action("many_" + std::to_string(i));
              }),
              testing::ExitedWithCode(1), "too many actions: cannot register many_");
}

}  // namespace
}  // namespace test
}  // namespace zorva
