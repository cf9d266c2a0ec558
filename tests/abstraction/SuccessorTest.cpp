// Successors of implementation states: the shared steps and the rules of
// branch, assignment, return, final and call locations, built from C and
// specification text through the input pipeline and decided by the real
// prover stand-in.
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "LocState.h"

namespace zorva {
namespace test {
namespace {

// Action text -> target texts.
using SuccText = std::map<std::string, std::set<std::string>>;

class SuccessorTest : public WithComponents<RealProverTest> {
 protected:
  // Read when the fixture is constructed, before a test can change the switch.
  bool savedPrecompute = Database::PRECOMPUTE_IMPL_TRANS;
  void TearDown() override {
    Database::PRECOMPUTE_IMPL_TRANS = savedPrecompute;
    WithComponents<RealProverTest>::TearDown();
  }
  // Builds the abstraction of each location and discards what is printed meanwhile. Seed branches
  // and the checked expression must be set before this call, because the predicates are derived
  // from them.
  static void Setup(ProcManager& pm) {
    testing::internal::CaptureStdout();
    pm.SetupLocs();
    testing::internal::GetCapturedStdout();
  }
  static std::set<std::string> Facts(const ContLoc* loc, const PVal& v) {
    std::set<Expr> e;
    // Decodes the valuation against the predicates of loc and gives the text of each resulting
    // expression, so that expectations do not depend on predicate numbers.
    AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(v).vals, e);
    std::set<std::string> r;
    for (const Expr& x : e) r.insert(Text(x));
    return r;
  }
  // The valuation of loc whose expressions are facts.
  static PVal ValOf(const ContLoc* loc, const std::set<std::string>& facts) {
    std::string all;
    // Tries the valuations one after another until one yields exactly the wanted facts. The
    // rejected ones are collected in all, so that a failure shows what the location really tracks.
    for (PredVal v = AbsOf(loc).preds.FirstVal(); AbsOf(loc).preds.IsValidVal(v); v = AbsOf(loc).preds.NextVal(v)) {
      if (Facts(loc, v.index) == facts) return v.index;
      all += " " + testing::PrintToString(Facts(loc, v.index));
    }
    ADD_FAILURE() << "no valuation " << testing::PrintToString(facts) << " at " << loc->ToString()
                  << " among" << all;
    // The test has already been marked as failed; valuation 0 merely lets the caller go on.
    return PVal(0);
  }
  // The state of loc without a specification part whose facts are facts.
  static const ImplState* At(ContLoc* loc, const std::set<std::string>& facts = {}) {
    // Takes the first state recorded for the valuation and relies on the one without a process
    // coming first.
    return *loc->GetImplStatesOfVal(ValOf(loc, facts)).begin();
  }
  static SuccText AsText(const ImplSuccMap& m) {
    SuccText r;
    // States that print alike fall together in this form. Tests that care about identity compare
    // the ImplSuccMap itself.
    for (const auto& [a, ts] : m)
      for (const ImplState* t : ts) r[a.ToString()].insert(t->ToString());
    return r;
  }
  static ImplSuccMap SuccMap(const ImplState* s, const std::set<Action>& envAssigns = {},
                             const std::set<Action>& envMsgs = {}) {
    ImplSuccMap m;
    testing::internal::CaptureStdout();
    // The result goes into a fresh map because GetSuccsAndActions adds to the map it is given.
    // Output is captured so that it does not mix with the test log.
    s->GetSuccsAndActions(envAssigns, envMsgs, m);
    testing::internal::GetCapturedStdout();
    return m;
  }
  static SuccText Succs(const ImplState* s, const std::set<Action>& envAssigns = {},
                        const std::set<Action>& envMsgs = {}) {
    return AsText(SuccMap(s, envAssigns, envMsgs));
  }
  // The single successor of s on act.
  static const ImplState* Next(const ImplState* s, const Action& act) {
    ImplSuccMap m = SuccMap(s);
    auto i = m.find(act);
    if (i == m.end() || i->second.size() != 1) {
      ADD_FAILURE() << "no single successor on " << act.ToString() << " of " << s->ToString()
                    << ": " << testing::PrintToString(AsText(m));
      // Returning s itself keeps a chain of steps free of null pointers after the failure has been
      // reported.
      return s;
    }
    return *i->second.begin();
  }
  static ContLoc* CallOf(const ProcManager& pm, const std::string& callee) {
    // The pattern includes the equals sign before and the parenthesis after the name, so rcv does
    // not also match a call of rcva. Useful locations are searched, hence Setup has to come first.
    for (ContLoc* l : pm.usefulLocs)
      if (l->GetLocType() == ContLoc::CALL && l->ToString().find("= " + callee + " (") != std::string::npos)
        return l;
    ADD_FAILURE() << "no call of " << callee;
    return nullptr;
  }
  // x = f() abstracted by process, which returns without a constraint.
  void ExpectFreshReturn(const std::string& process) {
    ProcManager& pm =
        Build("int f(void); void main() { int x; x = f(); if (x == 1) x = 2; }",
              "FSpec = (return {} -> STOP).\ncproc f { abstract {fa, 1, " + process +
                  "}; }\nSpec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
    // The seed makes the call track whether x is 1, the fact that the return is supposed to
    // forget.
    pm.SetSeedBranches({Branch(pm, "P0::x == 1")});
    Setup(pm);
    // The call is entered with x == 1 known. Leaving it must lead to the branch under both values
    // of the predicate, because f may return anything and x is overwritten.
    const ImplState* in = Next(At(CallOf(pm, "f"), {"P0::x == 1"}), Eps());
    EXPECT_EQ(Succs(in), (SuccText{{EpsText(),
                                    {"branch ( P0::x == 1 ):null:[P0::x == 1]",
                                     "branch ( P0::x == 1 ):null:[P0::x != 1]"}}}));
  }
  static Action Eps(int i = 0) { return ActionManager::GetProcEpsilonAction(i); }
  static std::string EpsText(int i = 0) { return Eps(i).ToString(); }
  // Adds x < y, y < z and z < x at loc: together they are contradictory.
  static void AddCycle(ContLoc* loc) {
    // Called after Setup, as it extends the existing predicates of loc. The program must declare
    // x, y and z in its first component.
    Expr x = Id("P0::x"), y = Id("P0::y"), z = Id("P0::z");
    for (const auto& [l, r] : std::vector<std::pair<Expr, Expr>>{{x, y}, {y, z}, {z, x}})
      AbsOf(loc).preds.AddPred(Predicate(B(l, '<', r), Predicate::REQUIRED, {loc, 1}));
  }
};

// This process has neither assign nor return actions, so programs that use it bring no such action
// into their expected successors.
const char kSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

const char kBranches[] =
    "int g; void main() { int x; int y; int z; x = g; if (x > 0) y = 1; else y = 2; "
    "if (y > 0) z = 3; }";

// A decided condition takes one edge, an open one both; targets without
// predicates are the state of valuation 0.
TEST_F(SuccessorTest, BranchEdgesFollowTheFacts) {
  ProcManager& pm = Build(kBranches, kSpec);
  // Just x > 0 is seeded, so the branch on y tracks nothing. Although y was set to 1 or 2 before
  // it, both of its edges stay open.
  pm.SetSeedBranches({Branch(pm, "P0::x > 0")});
  Setup(pm);
  std::string eps = EpsText();
  struct Row {
    const char* cond;
    std::set<std::string> facts;
    SuccText succs;
  } rows[] = {
      {"P0::x > 0", {"P0::x > 0"}, {{eps, {"P0::y = 1:null:[]"}}}},
      {"P0::x > 0", {"P0::x < 1"}, {{eps, {"P0::y = 2:null:[]"}}}},
      {"P0::y > 0", {}, {{eps, {"P0::z = 3:null:[]", "return ( () ):null:[]"}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cond + testing::PrintToString(r.facts));
    ImplSuccMap m = SuccMap(At(Branch(pm, r.cond), r.facts));
    EXPECT_EQ(AsText(m), r.succs);
    for (const auto& [a, ts] : m)
      for (const ImplState* t : ts) {
        // The assignments and the return reached here have no predicates, so 0 is their single
        // valuation. The specification state is -1 because no call has been entered.
        EXPECT_EQ(t->pval, PVal(0));
        EXPECT_EQ(t->specState, -1);
      }
  }
}

// Only the contradictory valuation of x < y, y < z, z < x has no
// successor, at a branch, an assignment and a return.
TEST_F(SuccessorTest, ContradictoryFactsGiveNoSuccessor) {
  ProcManager& pm = Build(kBranches, kSpec);
  Setup(pm);
  ContLoc* ret = nullptr;
  for (ContLoc* l : pm.usefulLocs)
    if (l->GetLocType() == ContLoc::RETURN) ret = l;
  ASSERT_NE(ret, nullptr);
  // The three places leave by different rules, so each must notice the contradiction itself.
  for (ContLoc* loc : {Branch(pm, "P0::y > 0"), Loc(pm, "P0::z = 3"), ret}) {
    SCOPED_TRACE(loc->ToString());
    AddCycle(loc);
    // Three predicates give eight valuations. With all three false, x == y == z is still possible;
    // with all three true, x < y < z < x is not, so exactly one entry is expected here.
    std::vector<std::set<std::string>> dead;
    for (PredVal v = AbsOf(loc).preds.FirstVal(); AbsOf(loc).preds.IsValidVal(v); v = AbsOf(loc).preds.NextVal(v))
      if (SuccMap(*loc->GetImplStatesOfVal(v.index).begin()).empty()) dead.push_back(Facts(loc, v.index));
    std::set<std::string> cycle{"P0::x < P0::y", "P0::y < P0::z", "P0::z < P0::x"};
    EXPECT_EQ(dead, std::vector<std::set<std::string>>{cycle});
  }
}

TEST_F(SuccessorTest, ReturnTakesTheMatchingReturnActionOrTheBangReturn) {
  ProcManager& pm = Build("int main() { int x; x = 1; return x; }",
                          "Spec = (return {$0 == 1} -> STOP).\n"
                          "cprog prog = main { abstract abs1, {1}, Spec; }\n");
  Setup(pm);
  // $0 in the return action stands for the returned value. With x put in its place the location
  // tracks x == 1.
  ContLoc* ret = Loc(pm, "return ( P0::x )");
  ASSERT_NE(ret, nullptr);
  struct Row {
    std::set<std::string> facts;
    SuccText succs;
  } rows[] = {
      {{"P0::x == 1"}, {{"return { $0 == 1 }", {"final location:null:[]"}}}},
      {{"P0::x != 1"}, {{"return { ! }", {"final location:null:[]"}}}},
  };
  // With x != 1 the constraint of the specification cannot hold, so the step is shown as the bang
  // return, yet it still reaches the final location.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.facts));
    EXPECT_EQ(Succs(At(ret, r.facts)), r.succs);
  }
}

// An assignment that a specification assign action may match is shown as
// that action, otherwise as the assignment with its value constraint.
TEST_F(SuccessorTest, AssignmentShowsTheMatchingSpecificationAction) {
  ProcManager& pm = Build("int g; void main() { int x; g = x; x = 2; }",
                          "Spec = ({g = [$0 > 0]} -> Spec).\n"
                          "cprog prog = main { abstract abs1, {1}, Spec; }\n");
  Setup(pm);
  ContLoc* a = Loc(pm, "g = P0::x");
  // The predicate comes from the specification action: $0 is the value written, here x, so $0 > 0
  // becomes x > 0 before the assignment.
  ASSERT_EQ(AbsOf(a).preds.ToString(), "[<( P0::x > 0 )>]");
  std::string next = a->GetTSucc()->ToString() + ":null:[]";
  struct Row {
    std::set<std::string> facts;
    SuccText succs;
  } rows[] = {
      {{"P0::x > 0"}, {{"{g = [ $0 > 0 ]}", {next}}}},
      {{"P0::x < 1"}, {{"{g = [ $0 == P0::x ]}", {next}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.facts));
    EXPECT_EQ(Succs(At(a, r.facts)), r.succs);
  }
}

// The final location loops on the first component's epsilon only under
// the checks of infinite behaviour.
TEST_F(SuccessorTest, FinalSelfLoopOnlyForTheFirstComponentOfInfiniteChecks) {
  Build("void main() { int x; x = 1; } void other() { int z; z = 0; }",
        "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
  ASSERT_EQ(Database::components.size(), 2u);
  for (int i = 0; i < 2; ++i) Setup(Comp(i));
  // Without this, successors stored under the first configuration would be returned for the later
  // rows.
  Database::PRECOMPUTE_IMPL_TRANS = false;
  struct Row {
    int conf;
    bool loops;
  } rows[] = {{Database::CONF_LTL, true},    {Database::CONF_DLOCK, true},
              {Database::CONF_SEAW, true},   {Database::CONF_SIMUL, false},
              {Database::CONF_REACH, false}, {Database::CONF_TRACE, false},
              {Database::CONF_LEARN, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.conf);
    Database::CONF_TYPE = r.conf;
    for (int i = 0; i < 2; ++i) {
      const ImplState* s = At(Comp(i).finalLoc);
      ImplSuccMap m = SuccMap(s);
      // Both a matching configuration and component 0 are needed. Component 1 gets no successor
      // even in the looping rows, so its map must be empty throughout.
      if (r.loops && i == 0) {
        EXPECT_EQ(m, (ImplSuccMap{{Eps(0), ImplStateSet{s}}})) << testing::PrintToString(AsText(m));
      } else {
        EXPECT_TRUE(m.empty()) << i << testing::PrintToString(AsText(m));
      }
    }
  }
}

// With the store a state's successors are computed once, environment
// transitions merged in between included; --noImplTrans recomputes.
TEST_F(SuccessorTest, StoredSuccessorsAndRecomputation) {
  for (bool store : {true, false}) {
    SCOPED_TRACE(store);
    // Each pass starts from cleared components and specifications, so states stored in the first
    // pass cannot serve the second.
    ResetSpecAndComponents();
    Reset();
    // Set before Build, so the whole pass, setup included, runs under one mode.
    Database::PRECOMPUTE_IMPL_TRANS = store;
    ProcManager& pm = Build(kBranches, kSpec);
    pm.SetSeedBranches({Branch(pm, "P0::x > 0")});
    Setup(pm);
    // Raised after Setup, so the captured text contains the transitions computed by the calls
    // below. It serves as the sign that a computation took place.
    Database::VERBOSITY_LEVEL = 3;
    ContLoc* a = Loc(pm, "P0::x = g");
    // The seed x > 0 at the branch becomes g > 0 in front of x = g. Starting from g < 1, the
    // assignment can only lead to x < 1, as the expected line shows.
    const ImplState* s = At(a, {"g < 1"});
    const ImplState* up = At(a, {"g > 0"});
    std::string line =
        "P0::x = g:null:[g < 1] === {P0::x = [ $0 == g ]} ==> branch ( P0::x > 0 ):null:[P0::x < 1]\n";
    // Returns the text printed by one computation, and adds its successors to m.
    auto run = [&](const std::set<Action>& env, ImplSuccMap& m) {
      testing::internal::CaptureStdout();
      s->GetSuccsAndActions(env, {}, m);
      return testing::internal::GetCapturedStdout();
    };
    ImplSuccMap first, envMap, again;
    EXPECT_EQ(run({}, first), line);
    // Another component writes g with a value above 5.
    Action write(Id("g"), B(Id("$0"), '>', C(5)));
    int before = NextTempNumber();
    std::string envOut = run({write}, envMap);
    // NextTempNumber uses up a number itself, so two calls in a row differ by 1. A difference of 2
    // means that exactly one temporary was drawn in between.
    EXPECT_EQ(NextTempNumber(), before + 2);
    // A value above 5 is also above 0, so the write leads from g < 1 to g > 0 at the same
    // location. The action appears as the complement of what the other component does.
    EXPECT_EQ(envMap[write.Complement()], ImplStateSet{up}) << envOut;
    std::string out = run({}, again);
    EXPECT_EQ(out, store ? "" : line);
    ImplSuccMap expected = first;
    // Although the third call passes no environment, the stored result still holds the transition
    // added by the second call. Recomputation yields the first result again.
    if (store) expected[write.Complement()].insert(up);
    EXPECT_EQ(again, expected) << testing::PrintToString(AsText(again));
  }
}

// Without environment writes no temporary is made except the one of the
// environment step.
TEST_F(SuccessorTest, EmptyEnvironmentStillDrawsOneTemporary) {
  ProcManager& pm = Build(kBranches, kSpec);
  Setup(pm);
  // Stored successors would be handed back without a computation, and then no temporary would be
  // counted.
  Database::PRECOMPUTE_IMPL_TRANS = false;
  for (ContLoc* loc : {Branch(pm, "P0::x > 0"), Loc(pm, "P0::z = 3")}) {
    SCOPED_TRACE(loc->ToString());
    int before = NextTempNumber();
    SuccMap(At(loc));
    // As NextTempNumber takes one number itself, a difference of 2 stands for one temporary, at
    // the branch and at the assignment alike.
    EXPECT_EQ(NextTempNumber(), before + 2);
  }
}

TEST_F(SuccessorTest, ExitLoops) {
  ProcManager& pm = Build("void exit(int c); void main() { int x; x = 1; exit(0); x = 2; }", kSpec);
  Setup(pm);
  const ImplState* s = At(CallOf(pm, "exit"));
  // The call returns to its own state on epsilon, so x = 2 behind it is not a successor. The
  // comparison is by pointer: it is the same state, not one that looks alike.
  EXPECT_EQ(SuccMap(s), (ImplSuccMap{{Eps(), ImplStateSet{s}}}));
}

// The guard 1 holds everywhere, so each call has one entry. FSpec returns at once, while LockP
// first performs lock; that makes silent and visible steps easy to tell apart.
const char kCalls[] =
    "FSpec = (return {} -> STOP).\n"
    "LockP = (lock -> return {} -> STOP).\n"
    "cproc f { abstract {fa, 1, FSpec}; }\n"
    "cproc lock { abstract {la, 1, LockP}; }\n"
    "Spec = (lock -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

// Entry and return of an abstraction that only returns are two epsilon
// steps; a basic action of the process is shown as it is.
TEST_F(SuccessorTest, EntryThenReturnThroughTheProcess) {
  ProcManager& pm = Build("void f(void); void lock(void); void main() { f(); lock(); }", kCalls);
  Setup(pm);
  ContLoc* f = CallOf(pm, "f");
  ContLoc* lock = CallOf(pm, "lock");
  // Entering keeps the location and merely adds the process in its initial state, which the text
  // shows as FSpec.
  const ImplState* in = Next(At(f), Eps());
  EXPECT_EQ(in->GetContLoc(), f);
  EXPECT_EQ(in->ToString(), f->ToString() + ":FSpec:[]");
  const ImplState* out = Next(in, Eps());
  // After the return the state is the plain one of the next location, found again as the same
  // object, with no process attached.
  EXPECT_EQ(out, At(lock));
  const ImplState* l1 = Next(out, Eps());
  EXPECT_EQ(l1->ToString(), lock->ToString() + ":LockP:[]");
  SuccText st = Succs(l1);
  ASSERT_EQ(st.size(), 1u) << testing::PrintToString(st);
  EXPECT_EQ(st.begin()->first, "lock");
  const ImplState* l2 = Next(l1, Action(std::string("lock")));
  EXPECT_EQ(l2->GetContLoc(), lock);
  // The visible action moves the process on while the component waits at the call. The return that
  // follows is what moves the component.
  EXPECT_NE(l2->specState, l1->specState);
  EXPECT_EQ(Next(l2, Eps()), At(lock->GetTSucc()));
}

// The guards of the entries decide which processes the call enters; with
// contradictory facts none.
TEST_F(SuccessorTest, EntryFollowsTheGuards) {
  ProcManager& pm = Build(
      "void f(int a); void main() { int x; int y; int z; f(x); }",
      "FA = (a -> return {} -> STOP).\nFB = (b -> return {} -> STOP).\n"
      "cproc f { abstract {fa, $1 > 2, FA}, {fb, $1 <= 2, FB}; }\n"
      "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  // $1 is the argument of the call, so the guards speak about x. Over integers $1 <= 2 is the
  // negation of $1 > 2, and one predicate, x > 2, covers both.
  Setup(pm);
  ContLoc* call = CallOf(pm, "f");
  std::string pre = call->ToString();
  std::string eps = EpsText();
  struct Row {
    std::set<std::string> facts;
    SuccText succs;
  } rows[] = {
      {{"P0::x > 2"}, {{eps, {pre + ":FA:[P0::x > 2]"}}}},
      {{"P0::x < 3"}, {{eps, {pre + ":FB:[P0::x < 3]"}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.facts));
    EXPECT_EQ(Succs(At(call, r.facts)), r.succs);
  }
  // Together with x > 2 there are now four predicates and sixteen valuations.
  AddCycle(call);
  int none = 0;
  for (PredVal v = AbsOf(call).preds.FirstVal(); AbsOf(call).preds.IsValidVal(v); v = AbsOf(call).preds.NextVal(v)) {
    if (!SuccMap(*call->GetImplStatesOfVal(v.index).begin()).empty()) continue;
    ++none;
    EXPECT_EQ(Facts(call, v.index).count("P0::z < P0::x"), 1u);
  }
  // The cycle is contradictory whatever is known of x > 2. That predicate may be true or false
  // beside it, which gives two valuations without an entry.
  EXPECT_EQ(none, 2);
}

// The process's return constraint is a fact about the value the call
// assigns.
TEST_F(SuccessorTest, ReturnConstraintDecidesTheAssignedValue) {
  ProcManager& pm = Build(
      "int f(void); void main() { int x; x = f(); if (x == 1) x = 2; }",
      "FSpec = (return {$0 == 1} -> STOP).\ncproc f { abstract {fa, 1, FSpec}; }\n"
      "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  pm.SetSeedBranches({Branch(pm, "P0::x == 1")});
  Setup(pm);
  // The valuation at the call speaks of x before the call.
  const ImplState* in = Next(At(CallOf(pm, "f"), {"P0::x != 1"}), Eps());
  // The old fact x != 1 is dropped because the call overwrites x. The constraint $0 == 1 describes
  // the new value, so the branch is reached with x == 1 alone, and the action is shown as an
  // assignment to x.
  EXPECT_EQ(Succs(in), (SuccText{{"{P0::x = [ $0 == 1 ]}", {"branch ( P0::x == 1 ):null:[P0::x == 1]"}}}));
}

// An assign action of the process writes under its constraint and moves
// the process on; the component stays at the call.
TEST_F(SuccessorTest, ProcessAssignmentKeepsTheCallAndMovesTheProcess) {
  ProcManager& pm = Build(
      "int g; void f(void); void main() { f(); if (g > 0) g = 1; }",
      "FSpec = ({g = [$0 > 5]} -> return {} -> STOP).\ncproc f { abstract {fa, 1, FSpec}; }\n"
      "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  pm.SetSeedBranches({Branch(pm, "g > 0")});
  Setup(pm);
  ContLoc* call = CallOf(pm, "f");
  ASSERT_EQ(AbsOf(call).preds.ToString(), "[<( g > 0 )>]");
  // Starts from g < 1, so that the change to g > 0 must come from the process and not from the
  // state before.
  const ImplState* in = Next(At(call, {"g < 1"}), Eps());
  ImplSuccMap m = SuccMap(in);
  ASSERT_EQ(m.size(), 1u) << testing::PrintToString(AsText(m));
  EXPECT_EQ(m.begin()->first.ToString(), "{g = [ $0 > 5 ]}");
  ASSERT_EQ(m.begin()->second.size(), 1u);
  const ImplState* t = *m.begin()->second.begin();
  EXPECT_EQ(t->GetContLoc(), call);
  // Same process, other state of it: specInfo stays while specState moves on.
  EXPECT_EQ(t->specInfo, in->specInfo);
  EXPECT_NE(t->specState, in->specState);
  // The constraint $0 > 5 implies g > 0, so the valuation with g < 1 is not among the targets.
  EXPECT_EQ(Facts(call, t->pval), (std::set<std::string>{"g > 0"}));
}

// A process built by hand: name -> (action, target) transitions from the
// state named like it; returns its cache position.
int AddLts(const std::string& name, const std::vector<std::pair<Action, std::string>>& trans) {
  // States and actions are collected from the transitions, so the table given is enough. Every
  // transition starts in the state called name, which is also the initial one.
  std::set<std::string> states{name};
  std::set<Action> acts;
  std::set<LtsTrans> ts;
  for (const auto& [a, to] : trans) {
    states.insert(to);
    acts.insert(a);
    ts.insert(LtsTrans(name, to, a));
  }
  LtsInfo l(name, states, acts, ts);
  // The position must be the one the entry is about to get, so it is read before push_back. States
  // carry it as specInfo and find the process through it.
  l.specInfo = static_cast<short>(Database::specLtsCache.size());
  Database::specLtsCache.push_back(l);
  return l.specInfo;
}

// The state of call at the initial state of the cached process at pos.
const ImplState* Inside(ContLoc* call, int pos, const PVal& v = PVal(0)) {
  const LtsInfo& l = Database::specLtsCache[pos];
  // The initial state bears the name of the process, which is why l.name is looked up as a state.
  // Valuation 0 fits a call that tracks no predicates.
  return call->GetImplState(v, l.GetStateId(l.name), pos);
}

// A call's return is not the component's: the bang return of a process
// leaves the call silently.
TEST_F(SuccessorTest, BangReturnLeavesSilently) {
  ProcManager& pm = Build("void f(void); void main() { int x; f(); x = 1; }",
                          "FSpec = (return {} -> STOP).\ncproc f { abstract {fa, 1, FSpec}; }\n"
                          "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  Setup(pm);
  ContLoc* call = CallOf(pm, "f");
  // The process has a single transition, the bang return to STOP, and is entered directly instead
  // of through the guard of f.
  int pos = AddLts("BangP", {{ActionManager::GetBangReturnAction(), Database::STOP_STATE}});
  // The step must appear as epsilon and not as return { ! }, which is how main would show such a
  // return of its own.
  EXPECT_EQ(Succs(Inside(call, pos)), (SuccText{{EpsText(), {"P0::x = 1:null:[]"}}}));
}

// A return that constrains nothing gives the value read a fresh value:
// from x == 1 before the call both x == 1 and x != 1 follow.
TEST_F(SuccessorTest, ReturnWithoutAConstraintGivesAFreshValue) { ExpectFreshReturn("FSpec"); }

TEST_F(SuccessorTest, DefaultSpecGivesAFreshValue) { ExpectFreshReturn("DefaultSpec"); }

// In these processes $1 is the argument of the call and $0 the value sent. RecvP takes no
// arguments, so a message leaves no value to be related to the program.
const char kMessages[] =
    "SendP = (ch![$1 + 1] -> return {} -> STOP).\n"
    "BcastP = (ch!![$0 > $1] -> return {} -> STOP).\n"
    "RecvP = (ch?[] -> return {} -> STOP).\n"
    "RecvA = (ch?[$1] -> return {} -> STOP).\n"
    "cproc snd { abstract {sa, 1, SendP}; }\n"
    "cproc bc { abstract {ba, 1, BcastP}; }\n"
    "cproc rcv { abstract {ra, 1, RecvP}; }\n"
    "cproc rcva { abstract {rb, 1, RecvA}; }\n"
    "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";
const char kMessageProg[] =
    "void snd(int a); void bc(int a); void rcv(void); void rcva(int a);\n"
    "void main() { int x; int y; snd(x); bc(x); rcv(); rcva(y); if (y > 5) x = 1; }";

// Sends and broadcasts show their arguments with the call's arguments in;
// a receive without arguments offers both complements.
TEST_F(SuccessorTest, MessagesAndReceiveWithoutArguments) {
  ProcManager& pm = Build(kMessageProg, kMessages);
  Setup(pm);
  // For snd the argument x replaces $1, which turns $1 + 1 into P0::x + 1. In the broadcast $0
  // remains, since it stands for the value being sent.
  struct Row {
    const char* callee;
    std::set<std::string> acts;
  } rows[] = {
      {"snd", {"ch! [ P0::x + 1 ]"}},
      {"bc", {"ch!! [ $0 > P0::x ]"}},
      {"rcv", {Action(BasicAction::ACTION_BCAST, "ch", std::list<Expr>()).Complement().ToString(),
               Action(BasicAction::ACTION_SEND, "ch", std::list<Expr>()).Complement().ToString()}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.callee);
    ContLoc* call = CallOf(pm, r.callee);
    // The first step enters the process, so the successors examined next belong to its first
    // action.
    const ImplState* in = Next(At(call), Eps());
    SuccText st = Succs(in);
    std::set<std::string> acts;
    std::set<std::string> targets;
    for (const auto& [a, ts] : st) {
      acts.insert(a);
      // Targets of all actions go into one set. Both complements offered by rcv therefore have to
      // lead to the same state.
      targets.insert(ts.begin(), ts.end());
    }
    EXPECT_EQ(acts, r.acts) << testing::PrintToString(st);
    // One target, inside the same call.
    ASSERT_EQ(targets.size(), 1u) << testing::PrintToString(st);
    EXPECT_EQ(targets.begin()->find(call->ToString() + ":"), 0u);
  }
}

// A receive with arguments shows its own action without environment, and
// otherwise only the complements of the matching messages.
TEST_F(SuccessorTest, ReceiveWithArguments) {
  ProcManager& pm = Build(kMessageProg, kMessages);
  pm.SetSeedBranches({Branch(pm, "P0::y > 5")});
  Setup(pm);
  // With the store on, transitions merged in by an earlier row would turn up in the later ones.
  Database::PRECOMPUTE_IMPL_TRANS = false;
  ContLoc* call = CallOf(pm, "rcva");
  ASSERT_EQ(AbsOf(call).preds.ToString(), "[<( P0::y > 5 )>]");
  // Starts from y < 6, so a target with y > 5 shows that the received value has replaced what was
  // known.
  const ImplState* in = Next(At(call, {"P0::y < 6"}), Eps());
  const LtsInfo& lts = Database::specLtsCache[in->specInfo];
  std::list<LtsTrans> out;
  // The name of the process state behind the receive is read from the cache, since the expected
  // texts contain it.
  lts.GetOutTrans(lts.GetIdState(in->specState), out);
  ASSERT_EQ(out.size(), 1u);
  std::string pre = call->ToString() + ":" + out.front().finalState;
  Action own(BasicAction::ACTION_RECV, "ch", std::list<Expr>{Id("P0::y")});
  Action big(BasicAction::ACTION_SEND, "ch", std::list<Expr>{B(Id("$0"), '>', C(7))});
  Action other(BasicAction::ACTION_SEND, "dh", std::list<Expr>{B(Id("$0"), '>', C(7))});
  Action write(Id("g"), B(Id("$0"), '>', C(5)));
  // Without environment the value is open, so both facts about y follow. A send with $0 > 7 leaves
  // just y > 5. A message on dh or a write to g gives no receive at all, not even the process's
  // own action.
  struct Row {
    const char* name;
    std::set<Action> envAssigns, envMsgs;
    SuccText succs;
  } rows[] = {
      {"own", {}, {}, {{own.ToString(), {pre + ":[P0::y < 6]", pre + ":[P0::y > 5]"}}}},
      {"other channel", {}, {other}, {}},
      {"environment write only", {write}, {}, {}},
      {"matching send", {}, {big}, {{big.Complement().ToString(), {pre + ":[P0::y > 5]"}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SuccText st = Succs(in, r.envAssigns, r.envMsgs);
    // The environment write leaves the process where it is.
    st.erase(write.Complement().ToString());
    EXPECT_EQ(st, r.succs);
  }
}

// An assertion elsewhere is stepped over; the examined one continues when
// its argument is proved and fails otherwise.
TEST_F(SuccessorTest, AssertionAtTheExaminedSiteAndElsewhere) {
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  ProcManager& pm =
      Build("void main() { int x; x = 1; assert(x > 0); assert(x > 1); x = 2; }", kSpec);
  std::vector<ContLoc*> asserts;
  // Setup has not run yet, so the assertions are looked up among all locations and not among the
  // useful ones.
  for (ContLoc* l : pm.allLocs)
    if (l->GetLocType() == ContLoc::CALL) asserts.push_back(l);
  ASSERT_EQ(asserts.size(), 2u);
  // The two are told apart by their argument, so the order of allLocs does not matter.
  if (Text(asserts[0]->locRhs).find("P0::x > 0") == std::string::npos) std::swap(asserts[0], asserts[1]);
  ContLoc* checked = asserts[0];
  ContLoc* other = asserts[1];
  // Comes before Setup so that the checked argument x > 0 becomes the predicate of its location,
  // as asserted below.
  pm.SetCheckExpr(checked);
  Setup(pm);
  ASSERT_EQ(AbsOf(checked).preds.ToString(), "[<( P0::x > 0 )>]");
  ASSERT_EQ(checked->GetTSucc(), other);
  // The second assertion's valuation 0 is named through its own facts, whatever it tracks.
  const ImplState* after = At(other, Facts(other, PVal(0)));
  // With x > 0 the checked assertion goes on silently; with x < 1 it shows the failure action and
  // ends in the final location. The other one moves on by epsilon although nothing proves x > 1.
  struct Row {
    ContLoc* loc;
    std::set<std::string> facts;
    ImplSuccMap succs;
  } rows[] = {
      {checked, {"P0::x > 0"}, {{Eps(), {after}}}},
      {checked, {"P0::x < 1"}, {{ActionManager::GetAssertionFailureAction(), {At(pm.finalLoc)}}}},
      {other, Facts(other, PVal(0)), {{Eps(), {At(other->GetTSucc())}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.loc->ToString() + testing::PrintToString(r.facts));
    ImplSuccMap m = SuccMap(At(r.loc, r.facts));
    EXPECT_EQ(m, r.succs) << testing::PrintToString(AsText(m));
  }
}

// Under --invalidPtr the checked location may also reach the final
// location when the pointer is not known to be valid.
TEST_F(SuccessorTest, InvalidDereferenceAtTheCheckedLocation) {
  Database::CHECK_INVALID_PTR_DEREF = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::INVALID_PTR_DEREF_SPEC;
  ProcManager& pm = Build("void main() { int x; int *p; x = *p; x = 2; }", kSpec);
  ContLoc* check = Loc(pm, "P0::x = * P0::p");
  pm.SetCheckExpr(check);
  // The pointer whose validity is examined has to be recorded before Setup, which derives the
  // single predicate from it.
  check->SetDerefPtrExpr(Id("P0::p"));
  Setup(pm);
  ASSERT_EQ(AbsOf(check).preds.preds.size(), 1u) << AbsOf(check).preds.ToString();
  Action bad = ActionManager::GetInvalidPtrDerefAction();
  int failing = 0;
  for (PredVal v = AbsOf(check).preds.FirstVal(); AbsOf(check).preds.IsValidVal(v); v = AbsOf(check).preds.NextVal(v)) {
    ImplSuccMap m = SuccMap(*check->GetImplStatesOfVal(v.index).begin());
    // The pointer counts as valid when the validity predicate applied to p is among the facts, not
    // when it is negated or absent.
    bool valid = Facts(check, v.index).count(Text(ExprManager::GetParExpr(Id(Database::VP_ID), {Id("P0::p")}))) != 0;
    SCOPED_TRACE(testing::PrintToString(AsText(m)));
    EXPECT_EQ(m.count(bad), valid ? 0u : 1u);
    if (m.count(bad) != 0) {
      ++failing;
      // The failing step leaves the component at its final location, so nothing of the program
      // follows it.
      EXPECT_EQ(m[bad], ImplStateSet{At(pm.finalLoc)});
    }
    // The assignment itself is there either way.
    EXPECT_EQ(m.size(), valid ? 1u : 2u);
  }
  // One predicate gives two valuations. The one without validity fails in addition to the
  // assignment and has two actions; the other has the assignment alone.
  EXPECT_EQ(failing, 1);
}

// Death tests with the scripted prover: the real one must not see a dying
// child.
class SuccessorFatalTest : public WithComponents<ProgramTest> {};

TEST_F(SuccessorFatalTest, ExaminedAssertionWithTwoArgumentsNamesTheLocation) {
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  ProcManager& pm = Build("void main() { int x; x = 1; assert(x > 0); assert(x, x); }", kSpec);
  ContLoc* one = nullptr;
  ContLoc* two = nullptr;
  // The argument text with a comma belongs to the assertion with two arguments; the conditional
  // chooses which of the two pointers is filled.
  for (ContLoc* l : pm.allLocs)
    if (l->GetLocType() == ContLoc::CALL) (Text(l->locRhs).find(',') == std::string::npos ? one : two) = l;
  ASSERT_TRUE(one != nullptr && two != nullptr);
  // Set up for the well-formed site, then examine the other one.
  pm.SetCheckExpr(one);
  testing::internal::CaptureStdout();
  pm.SetupLocs();
  testing::internal::GetCapturedStdout();
  // Setup has succeeded for the well-formed site. Moving the check afterwards makes the successor
  // computation itself meet the two arguments, and not the setup.
  pm.SetCheckExpr(two);
  const ImplState* s = *two->GetImplStatesOfVal(PVal(0)).begin();
  // The statement runs in a child process, so the exit with status 1 ends just the child and the
  // test goes on.
  EXPECT_EXIT(FatalOnStdout([&] {
                ImplSuccMap m;
                s->GetSuccsAndActions({}, {}, m);
              }),
              testing::ExitedWithCode(1),
              "ERROR: the assertion checked at .*assert \\( P0::x , P0::x  \\) takes 2 arguments "
              "instead of one ...\n");
}

// Processes that the call rule refuses when it walks them.
TEST_F(SuccessorFatalTest, IllFormedProcessesAreFatal) {
  // Each row breaks another rule: STOP may be reached only by a return action, a return must lead
  // to STOP, and a receive argument may not use $0. The messages are regular expressions, hence
  // the escaped braces and brackets.
  struct Row {
    const char* proc;
    const char* message;
  } rows[] = {
      {"BadStop", "ERROR: specification process BadStop reaches STOP on action lock, which is "
                  "not a return action ...\n"},
      {"BadRet", "ERROR: specification process BadRet takes return action return \\{ \\(\\) \\} "
                 "from state BadRet to state BadRet instead of STOP ...\n"},
      {"RecvZ", "ERROR: receive action ch\\? \\[ \\$0 \\] uses \\$0 in an argument"},
  };
  // The faulty processes are defined but not attached to f, which uses FSpec, so building and
  // setup go through and the fault shows first when the process is walked.
  ProcManager& pm = Build("void f(void); void main() { f(); }",
                          "BadStop = (lock -> STOP).\nBadRet = (return {} -> BadRet).\n"
                          "RecvZ = (ch?[$0] -> return {} -> STOP).\n"
                          "FSpec = (return {} -> STOP).\ncproc f { abstract {fa, 1, FSpec}; }\n"
                          "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  testing::internal::CaptureStdout();
  pm.SetupLocs();
  testing::internal::GetCapturedStdout();
  ContLoc* call = nullptr;
  for (ContLoc* l : pm.usefulLocs)
    if (l->GetLocType() == ContLoc::CALL) call = l;
  ASSERT_NE(call, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.proc);
    const LtsInfo& l = Database::GetSpecLts(r.proc);
    // Puts the call directly into the initial state of the faulty process, skipping the entry step
    // that would choose FSpec.
    const ImplState* s = call->GetImplState(PVal(0), l.GetStateId(l.name), l.specInfo);
    EXPECT_EXIT(FatalOnStdout([&] {
                  ImplSuccMap m;
                  s->GetSuccsAndActions({}, {}, m);
                }),
                testing::ExitedWithCode(1), r.message);
  }
}

TEST_F(SuccessorFatalTest, ReceiveAndMessageWithOtherArgumentCountsAreFatal) {
  ProcManager& pm = Build("void f(int a); void main() { int y; f(y); }",
                          "RecvA = (ch?[$1] -> return {} -> STOP).\n"
                          "cproc f { abstract {fa, 1, RecvA}; }\n"
                          "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  testing::internal::CaptureStdout();
  pm.SetupLocs();
  testing::internal::GetCapturedStdout();
  ContLoc* call = nullptr;
  for (ContLoc* l : pm.usefulLocs)
    if (l->GetLocType() == ContLoc::CALL) call = l;
  ASSERT_NE(call, nullptr);
  const LtsInfo& l = Database::GetSpecLts("RecvA");
  const ImplState* s = call->GetImplState(PVal(0), l.GetStateId(l.name), l.specInfo);
  // Same channel as the receive, so the message is a candidate, but it carries two values where
  // ch?[$1] expects one.
  Action two(BasicAction::ACTION_SEND, "ch", std::list<Expr>{C(1), C(2)});
  EXPECT_EXIT(FatalOnStdout([&] {
                ImplSuccMap m;
                // The message is passed as one of the environment, as if another component sent
                // it; the counts are compared when the two are matched.
                s->GetSuccsAndActions({}, {two}, m);
              }),
              testing::ExitedWithCode(1),
              "ERROR: mismatch in number of channel arguments ...\nHINT: inspect receive ch\\? "
              "\\[ \\$1 \\] and broadcase or send ch! \\[ 1 , 2 \\]\n");
}

}  // namespace
}  // namespace test
}  // namespace zorva
