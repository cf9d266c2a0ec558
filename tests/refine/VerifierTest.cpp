// Verification of component counterexamples against the program: the
// conditions of single steps, the backward check of DAGs and lassos, and
// the elimination test. Components are built from C through the input
// pipeline; the DAGs are built by hand from their implementation states and
// transitions, and the real prover stand-in decides.
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CEDagVerifier.h"
#include "CEElimination.h"
#include "ComponentFixture.h"
#include "GlobalAbsLts.h"
#include "GlobalCEDag.h"
#include "LocState.h"
#include "ModelExtractor.h"
#include "CeDagSets.h"

namespace zorva {
namespace test {
namespace {

using Result = CEDagVerifier::Result;
using Mode = CEDagVerifier::Mode;

std::set<std::string> ExprTexts(const std::set<Expr>& s) {
  std::set<std::string> r;
  for (const Expr& e : s) r.insert(Text(e));
  return r;
}

const char kSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

class VerifierTest : public WithComponents<RealProverTest> {
 protected:
  struct Saved {
    int impl = Database::IMPL_TYPE;
    bool branching = Database::CHECK_CE_BRANCHING;
    bool precompute = Database::PRECOMPUTE_IMPL_TRANS;
    std::string ceFile = Database::CE_FILE;
    bool noSilent = Database::NO_SILENT_TRANS;
  } kept;

  void SetUp() override {
    WithComponents<RealProverTest>::SetUp();
    Database::IMPL_TYPE = Database::IMPL_C;
    Database::CHECK_CE_BRANCHING = false;
    Database::CE_FILE.clear();
    // Every transition stays one concrete step.
    Database::NO_SILENT_TRANS = false;
  }
  void TearDown() override {
    Database::IMPL_TYPE = kept.impl;
    Database::CHECK_CE_BRANCHING = kept.branching;
    Database::PRECOMPUTE_IMPL_TRANS = kept.precompute;
    Database::CE_FILE = kept.ceFile;
    Database::NO_SILENT_TRANS = kept.noSilent;
    WithComponents<RealProverTest>::TearDown();
  }

  // Builds and extracts the model of the components.
  ProcManager& Model(const std::string& c, const std::string& spec) {
    ProcManager& pm = Build(c, spec);
    Extract();
    return pm;
  }
  static void Extract() {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ModelExtractor::Run(false));
    testing::internal::GetCapturedStdout();
  }

  static ImplSuccMap SuccMap(const ImplState* s, const std::set<Action>& envAssigns = {},
                             const std::set<Action>& envMsgs = {}) {
    ImplSuccMap m;
    testing::internal::CaptureStdout();
    s->GetSuccsAndActions(envAssigns, envMsgs, m);
    testing::internal::GetCapturedStdout();
    return m;
  }
  // The one initial state.
  static const ImplState* Init(const ProcManager& pm) {
    ImplStateSet init = pm.GetInitImplStates();
    EXPECT_EQ(init.size(), 1u);
    return *init.begin();
  }
  // The only action of s and its one successor on it at loc (any
  // location when null).
  static std::pair<Action, const ImplState*> Step(const ImplState* s, const ContLoc* loc = nullptr,
                                                 const std::set<Action>& envAssigns = {},
                                                 const std::set<Action>& envMsgs = {}) {
    std::vector<std::pair<Action, const ImplState*>> found;
    for (const auto& [a, ts] : SuccMap(s, envAssigns, envMsgs))
      for (const ImplState* t : ts)
        if (loc == nullptr || t->GetContLoc() == loc) found.push_back({a, t});
    EXPECT_EQ(found.size(), 1u) << s->ToString();
    if (found.empty()) return {Action(), s};
    return found.front();
  }
  // The one step of s on act.
  static const ImplState* On(const ImplState* s, const Action& act,
                             const std::set<Action>& envAssigns = {},
                             const std::set<Action>& envMsgs = {}) {
    ImplSuccMap m = SuccMap(s, envAssigns, envMsgs);
    EXPECT_EQ(m[act].size(), 1u) << s->ToString() << " on " << act.ToString();
    return m[act].empty() ? s : *m[act].begin();
  }

  // A DAG over the given states, actions and edges.
  static ConcCEDag Dag(const std::vector<const ImplState*>& states, const std::vector<Action>& acts,
                       const std::vector<std::set<L2AbsState>>& trans) {
    ConcCEDag d;
    for (const ImplState* s : states) d.stateLabel.push_back(new CL1AbsState(s));
    d.actLabel = acts;
    d.trans = trans;
    return d;
  }
  // A chain: node i takes acts[i] to node i + 1.
  static ConcCEDag Chain(const std::vector<const ImplState*>& states,
                         const std::vector<Action>& acts) {
    std::vector<std::set<L2AbsState>> trans(states.size());
    for (size_t i = 0; i + 1 < states.size(); ++i) trans[i] = {static_cast<L2AbsState>(i + 1)};
    return Dag(states, acts, trans);
  }

  // The return step of main's first call, f abstracted by process, over
  // x > 3: backward and forward the old value is gone when fresh.
  void ExpectReturnStep(const std::string& body, const std::string& process, bool fresh) {
    ProcManager& pm = Model("int f(void); void main() { int x; " + body + " }",
                            "FSpec = (return {} -> STOP).\ncproc f { abstract {fa, 1, " +
                                process + "}; }\n" + kSpec);
    auto [eps, in] = Step(Init(pm));
    ASSERT_NE(in->specInfo, -1);
    auto [ret, out] = Step(in);
    EXPECT_EQ(out->specInfo, -1);
    EXPECT_EQ(ret, eps);
    ConcCEDag dag = Chain({in, out}, {ret, Action()});
    Expr x3 = B(Id("P0::x"), '>', C(3));
    int t = NextTempNumber();
    EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {x3})),
              (std::set<std::string>{fresh ? Temp(t) + " > 3" : "P0::x > 3"}));
    std::set<std::string> post = ExprTexts(StepCond(pm, dag, 0, {x3}, false));
    EXPECT_EQ(post.count("P0::x > 3") == 0, fresh) << testing::PrintToString(post);
  }

  // The condition after one step.
  static std::set<Expr> StepCond(ProcManager& pm, const ConcCEDag& dag, int node,
                                 std::set<Expr> cond, bool backward = true,
                                 Mode mode = Mode::Verify, const ConstLocPtrSet& relevant = {},
                                 ConstLocPtrSet* touched = nullptr) {
    CEDagVerifier v(pm, false);
    ConstLocPtrSet scratch;
    CEDagVerifier::TempAssignMap temps;
    v.UpdatePrePost(relevant, touched ? *touched : scratch, cond, node, dag, temps, backward, mode);
    return cond;
  }
};


// ---------------------------------------------------------------- steps

// Backward over x = y + 1 the condition is rewritten and the action's
// condition added; forward the old x becomes a fresh name and the equation
// is added.
TEST_F(VerifierTest, AssignmentBackwardAndForward) {
  ProcManager& pm = Model("void main() { int x; int y; x = y + 1; }", kSpec);
  const ImplState* s0 = Init(pm);
  ASSERT_EQ(s0->GetContLoc()->ToString(), "P0::x = P0::y + 1");
  auto [a, s1] = Step(s0);
  ASSERT_TRUE(a.IsAssign()) << a.ToString() << " " << s1->ToString();
  ConcCEDag dag = Chain({s0, s1}, {a, Action()});
  Expr cond = B(Id("P0::x"), '>', C(3));
  std::string c = Text(a.GetConcreteAssignExprs({s0->GetContLoc()->GetLocRhs()}).second);
  EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {cond})), (std::set<std::string>{"2 < P0::y", c}));
  int t = NextTempNumber();
  EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {cond}, false)),
            (std::set<std::string>{Temp(t) + " > 3", c, "P0::x == P0::y + 1"}));
}

// A return that no specification return action matched denies every
// return condition; a matched one adds its own.
TEST_F(VerifierTest, ReturnConditions) {
  ProcManager& pm = Model("int main() { int x; x = 1; return x; }",
                          "Spec = (return {$0 == 1} -> STOP | return {$0 > 5} -> STOP).\n"
                          "cprog prog = main { abstract abs1, {1}, Spec; }\n");
  ContLoc* ret = Loc(pm, "return ( P0::x )");
  ASSERT_NE(ret, nullptr);
  const ImplState* at = *AbsOf(ret).implStates.begin();
  const ImplState* fin = *AbsOf(pm.finalLoc).implStates.begin();
  struct Row {
    const char* name;
    Action act;
    std::set<std::string> cond;
  } rows[] = {
      {"bang", ActionManager::GetBangReturnAction(), {"P0::x != 1", "P0::x < 6"}},
      {"matched", Action(B(Id("$0"), BinaryExpr::EQ, C(1))), {"P0::x == 1"}},
      {"empty", ActionManager::GetEmptyReturnAction(), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pm.absLts.acts.insert(r.act);
    ConcCEDag dag = Chain({at, fin}, {r.act, Action()});
    EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {})), r.cond);
  }
}

// A step outside the alphabet leaves everything alone, also at a branch.
TEST_F(VerifierTest, StutterAddsNothing) {
  ProcManager& pm = Model("int g; void main() { int x; x = g; if (x > 0) x = 1; }", kSpec);
  ContLoc* br = Branch(pm, "P0::x > 0");
  const ImplState* b = *AbsOf(br).implStates.begin();
  Action other("zz_other");
  ASSERT_FALSE(pm.IsInAlphabet(other));
  ConcCEDag dag = Chain({b, b}, {other, Action()});
  ConstLocPtrSet touched;
  Expr cond = B(Id("P0::x"), '<', C(2));
  EXPECT_EQ(StepCond(pm, dag, 0, {cond}, true, Mode::Verify, {}, &touched), (std::set<Expr>{cond}));
  EXPECT_TRUE(touched.empty());
}

// The branch conditions by mode, mostly on the else side of x > 0.
TEST_F(VerifierTest, BranchConditionsByMode) {
  ProcManager& pm = Model("int g; void main() { int x; x = g; if (x > 0) { x = 1; } else { x = 2; } }",
                          kSpec);
  ContLoc* br = Branch(pm, "P0::x > 0");
  const ImplState* b = *AbsOf(br).implStates.begin();
  auto [eps, e] = Step(b, br->GetESucc());
  auto [eps2, t] = Step(b, br->GetTSucc());
  ASSERT_EQ(eps, eps2);
  ConcCEDag toElse = Chain({b, e}, {eps, Action()});
  ConcCEDag toThen = Chain({b, t}, {eps, Action()});
  ConcCEDag leaf = Chain({b}, {eps});
  const ConstLocPtrSet mine{br}, none;
  struct Row {
    const char* name;
    const ConcCEDag* dag;
    Mode mode;
    const ConstLocPtrSet* relevant;
    std::set<std::string> cond;
    bool touched;
  } rows[] = {
      {"verify else", &toElse, Mode::Verify, &none, {"P0::x < 1"}, true},
      {"verify then", &toThen, Mode::Verify, &none, {"P0::x > 0"}, true},
      {"verify leaf", &leaf, Mode::Verify, &none, {}, false},
      {"eliminate relevant", &toElse, Mode::Eliminate, &mine, {"P0::x < 1"}, false},
      {"eliminate other", &toElse, Mode::Eliminate, &none, {}, false},
      {"eliminate leaf", &leaf, Mode::Eliminate, &mine, {}, false},
      {"infer relevant", &toElse, Mode::Infer, &mine, {"P0::x > 0"}, false},
      {"infer leaf", &leaf, Mode::Infer, &mine, {"P0::x > 0"}, false},
      {"infer other", &toElse, Mode::Infer, &none, {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ConstLocPtrSet touched;
    EXPECT_EQ(ExprTexts(StepCond(pm, *r.dag, 0, {}, true, r.mode, *r.relevant, &touched)), r.cond);
    EXPECT_EQ(touched, r.touched ? mine : none);
  }
}

// Useless-location removal can leave the initial branch with both sides
// at one location: the step says nothing about the condition.
TEST_F(VerifierTest, BranchWhoseSidesMeetSaysNothing) {
  Database::NO_USELESS_LOCS = true;
  ProcManager& pm = Model("void main() { int x; int y; if (x > 0) { y = 1; } x = 1; }", kSpec);
  ContLoc* br = Branch(pm, "P0::x > 0");
  ASSERT_EQ(br, pm.initLoc);
  ASSERT_EQ(br->GetTSucc(), br->GetESucc());
  ASSERT_FALSE(br->GetTSkipPath().empty());
  const ImplState* b = *AbsOf(br).implStates.begin();
  auto [eps, n] = Step(b);
  ConstLocPtrSet touched;
  EXPECT_EQ(StepCond(pm, Chain({b, n}, {eps, Action()}), 0, {}, true, Mode::Verify, {}, &touched),
            std::set<Expr>{});
  EXPECT_EQ(touched, ConstLocPtrSet{br});
}

// Useless-location removal bypasses an unused assignment on the then side:
// the successor states live at the new then-successor, while the first
// entry of the skip path is the bypassed location, which holds no state.
TEST_F(VerifierTest, BranchSideAfterUselessLocationRemoval) {
  Database::NO_USELESS_LOCS = true;
  ProcManager& pm = Model(
      "int g; void main() { int x; int y; x = g; if (x > 0) { y = 1; g = 1; } else { g = 2; } }",
      "Spec = ({g = [$0 > 0]} -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  ContLoc* br = Branch(pm, "P0::x > 0");
  ASSERT_EQ(br->GetTSkipPath().size(), 1u);
  EXPECT_EQ(br->GetTSkipPath().front()->ToString(), "P0::y = 1");
  EXPECT_TRUE(AbsOf(br->GetTSkipPath().front()).implStates.empty());
  EXPECT_EQ(br->GetTSucc()->ToString(), "g = 1");
  const ImplState* b = *AbsOf(br).implStates.begin();
  auto [eps, t] = Step(b, br->GetTSucc());
  EXPECT_EQ(ExprTexts(StepCond(pm, Chain({b, t}, {eps, Action()}), 0, {})),
            (std::set<std::string>{"P0::x > 0"}));
}

// A call step of a specification assign action that only constrains the
// value: one map names the value the same way on every use and registers
// no action; fresh maps give fresh names.
TEST_F(VerifierTest, TemporariesOfCallAssignments) {
  ProcManager& pm = Model("int g; void f(void); void main() { f(); }",
                          "FSpec = ({g = [$0 > 5]} -> return {} -> STOP).\n"
                          "cproc f { abstract {fa, 1, FSpec}; }\n" + std::string(kSpec));
  const ImplState* call = Init(pm);
  auto [eps, in] = Step(call);
  auto [write, after] = Step(in);
  ASSERT_TRUE(write.IsAssign()) << write.ToString();
  ConcCEDag dag = Chain({in, after}, {write, Action()});
  CEDagVerifier v(pm, false);
  Expr cond = B(Id("g"), '<', C(3));
  int registered = ActionManager::GetActionCount();
  auto pass = [&](CEDagVerifier::TempAssignMap& temps) {
    std::set<Expr> c{cond};
    ConstLocPtrSet touched;
    v.UpdatePrePost({}, touched, c, 0, dag, temps, true, Mode::Verify);
    return ExprTexts(c);
  };
  CEDagVerifier::TempAssignMap one;
  int t = NextTempNumber();
  std::set<std::string> first = pass(one);
  EXPECT_EQ(first, (std::set<std::string>{Temp(t) + " < 3", Temp(t) + " > 5"}));
  EXPECT_EQ(pass(one), first);
  EXPECT_EQ(one.size(), 1u);
  CEDagVerifier::TempAssignMap fresh;
  EXPECT_NE(pass(fresh), first);
  EXPECT_EQ(ActionManager::GetActionCount(), registered);
  // Forward: the condition first, then the old g renamed.
  CEDagVerifier::TempAssignMap fwd;
  std::set<Expr> c{cond};
  ConstLocPtrSet touched;
  int u = NextTempNumber();
  v.UpdatePrePost({}, touched, c, 0, dag, fwd, false, Mode::Verify);
  EXPECT_EQ(ExprTexts(c), (std::set<std::string>{Temp(u + 1) + " < 3", Temp(u) + " > 5",
                                             "g == " + Temp(u)}));
}

// A return that constrains nothing gives the value read a fresh value,
// for a named process and for DefaultSpec; the value of a call statement
// is read by nobody and the condition stays.
TEST_F(VerifierTest, ReturnWithoutAConstraintIsAFreshValue) {
  ExpectReturnStep("x = f(); if (x > 3) x = 0;", "FSpec", true);
}

TEST_F(VerifierTest, DefaultSpecReturnIsAFreshValue) {
  ExpectReturnStep("x = f(); if (x > 3) x = 0;", "DefaultSpec", true);
}

TEST_F(VerifierTest, CallStatementKeepsTheCondition) {
  ExpectReturnStep("f(); if (x > 3) x = 0;", "FSpec", false);
}

// The other call rules: the abstraction's guard on entry, a returned
// value of equation form, an own receive, and messages of another
// component, with and without equation form.
TEST_F(VerifierTest, CallRules) {
  ProcManager& pm = Model(
      "int f(int a); void rcva(int a); void main() { int x; int y; x = f(y); rcva(y); }",
      "FA = (return {$0 == $1 + 1} -> STOP).\nFB = (return {$0 > 0} -> STOP).\n"
      "cproc f { abstract {fa, $1 > 2, FA}, {fb, $1 <= 2, FB}; }\n"
      "RecvA = (ch?[$1] -> return {} -> STOP).\ncproc rcva { abstract {rb, 1, RecvA}; }\n" +
          std::string(kSpec));
  // The entry states by process, each with the call state it comes from.
  std::map<std::string, std::pair<const ImplState*, const ImplState*>> entry;
  for (const ImplState* call : pm.GetInitImplStates())
    for (const auto& [a, ts] : SuccMap(call))
      for (const ImplState* t : ts)
        entry[Database::specLtsCache[static_cast<size_t>(t->specInfo)].name] = {call, t};
  ASSERT_EQ(entry.size(), 2u);
  auto [callA, inA] = entry["FA"];
  auto [callB, inB] = entry["FB"];
  Action eps = ActionManager::GetProcEpsilonAction(0);
  EXPECT_EQ(ExprTexts(StepCond(pm, Chain({callA, inA}, {eps, Action()}), 0, {})),
            (std::set<std::string>{"P0::y > 2"}));
  EXPECT_EQ(ExprTexts(StepCond(pm, Chain({callB, inB}, {eps, Action()}), 0, {})),
            (std::set<std::string>{"P0::y < 3"}));
  // The return of FA assigns y + 1 to x.
  auto [ret, out] = Step(inA);
  ASSERT_TRUE(ret.IsAssign()) << ret.ToString();
  EXPECT_EQ(ExprTexts(StepCond(pm, Chain({inA, out}, {ret, Action()}), 0, {B(Id("P0::x"), '>', C(3))})),
            (std::set<std::string>{"2 < P0::y"}));

  ContLoc* rcv = nullptr;
  for (ContLoc* l : pm.usefulLocs)
    if (l->GetLocType() == ContLoc::CALL && l->ToString().find("rcva") != std::string::npos) rcv = l;
  ASSERT_NE(rcv, nullptr);
  const ImplState* at = *AbsOf(rcv).implStates.begin();
  const ImplState* in = Step(at).second;
  Action own(BasicAction::ACTION_RECV, "ch", std::list<Expr>{Id("P0::y")});
  Action cond7(BasicAction::ACTION_SEND, "ch", std::list<Expr>{B(Id("$0"), '>', C(7))});
  Action eq7(BasicAction::ACTION_SEND, "ch", std::list<Expr>{B(Id("$0"), BinaryExpr::EQ, C(7))});
  Expr y6 = B(Id("P0::y"), '<', C(6));
  struct Row {
    const char* name;
    Action act;
    std::set<Action> envMsgs;
    std::set<std::string> backward;
  } rows[] = {
      {"own receive", own, {}, {"@0 < 6"}},
      {"condition only", cond7.Complement(), {cond7}, {"@0 < 6", "@0 > 7"}},
      {"equation", eq7.Complement(), {eq7}, {"0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ImplState* next = On(in, r.act, {}, r.envMsgs);
    pm.absLts.acts.insert(r.act);
    int t = NextTempNumber();
    std::set<std::string> want;
    for (std::string s : r.backward) {
      size_t p = s.find("@0");
      if (p != std::string::npos) s.replace(p, 2, Temp(t));
      want.insert(s);
    }
    EXPECT_EQ(ExprTexts(StepCond(pm, Chain({in, next}, {r.act, Action()}), 0, {y6})), want);
  }
}

// At an assignment the seed branches with a predicate on the equality are
// looked up once per equality; later uses take the cached set, also when
// it is empty.
TEST_F(VerifierTest, SeedBranchScanRunsOnce) {
  const char prog[] = "int g; void main() { int x; int y; x = y; g = 1; if (x == y) g = 2; }";
  // The branch caches are kept with refinement on.
  Database::CEGAR = true;
  ProcManager& pm = Build(prog, kSpec);
  ContLoc* br = Branch(pm, "P0::x == P0::y");
  pm.SetSeedBranches({br});
  Extract();
  ASSERT_EQ(pm.branchPredCache.count(br), 1u);
  ASSERT_TRUE(pm.exprBranchCache.empty());
  const ImplState* s0 = Init(pm);
  auto [a0, s1] = Step(s0);
  auto [a1, s2] = Step(s1);
  ASSERT_EQ(s1->GetContLoc()->ToString(), "g = 1");
  auto touchedAt = [&](const ImplState* s, const Action& a, const ImplState* n) {
    ConstLocPtrSet touched;
    StepCond(pm, Chain({s, n}, {a, Action()}), 0, {}, true, Mode::Verify, {}, &touched);
    return touched;
  };
  EXPECT_EQ(touchedAt(s0, a0, s1), ConstLocPtrSet{br});
  EXPECT_EQ(touchedAt(s1, a1, s2), ConstLocPtrSet{});
  EXPECT_EQ(pm.exprBranchCache.size(), 2u);
  // With the predicates of the seed branch swapped for one on g == 1, the
  // cached answers stay.
  LocPredMap swapped;
  swapped[br].AddPred(Predicate(B(Id("g"), BinaryExpr::EQ, C(1)), Predicate::REQUIRED, {br, 1}));
  pm.branchPredCache[br] = swapped;
  EXPECT_EQ(touchedAt(s0, a0, s1), ConstLocPtrSet{br});
  EXPECT_EQ(touchedAt(s1, a1, s2), ConstLocPtrSet{});
  // Other modes neither read nor fill the cache.
  pm.exprBranchCache.clear();
  StepCond(pm, Chain({s0, s1}, {a0, Action()}), 0, {}, true, Mode::Eliminate);
  EXPECT_TRUE(pm.exprBranchCache.empty());
}

// A write of another component to a shared variable, at a branch and at an
// assignment: the old value is lost and the writer's condition holds of
// the new one; the location's own assignment plays no part.
TEST_F(VerifierTest, WriteOfAnotherComponent) {
  ProcManager& pm = Model("int g; void main() { int x; x = g; if (x > 0) x = 1; }", kSpec);
  Database::PRECOMPUTE_IMPL_TRANS = false;
  Action write(Id("g"), B(Id("$0"), '>', C(5)));
  pm.absLts.acts.insert(write.Complement());
  for (ContLoc* loc : {Loc(pm, "P0::x = g"), Branch(pm, "P0::x > 0")}) {
    SCOPED_TRACE(loc->ToString());
    const ImplState* s = *AbsOf(loc).implStates.begin();
    const ImplState* n = On(s, write.Complement(), {write});
    EXPECT_EQ(n->GetContLoc(), loc);
    ConcCEDag dag = Chain({s, n}, {write.Complement(), Action()});
    Expr cond = B(Id("g"), '<', C(3));
    int t = NextTempNumber();
    EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {cond})),
              (std::set<std::string>{Temp(t) + " < 3", Temp(t) + " > 5"}));
    t = NextTempNumber();
    EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {cond}, false)),
              (std::set<std::string>{Temp(t + 1) + " < 3", Temp(t) + " > 5", "g == " + Temp(t)}));
  }
}

// Under --invalidPtr the failing step at the checked location says that
// its pointer is not valid.
TEST_F(VerifierTest, InvalidDereferenceStep) {
  Database::CHECK_INVALID_PTR_DEREF = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::INVALID_PTR_DEREF_SPEC;
  ProcManager& pm = Build("void main() { int x; int *p; x = *p; x = 2; }", kSpec);
  ContLoc* check = Loc(pm, "P0::x = * P0::p");
  pm.SetCheckExpr(check);
  check->SetDerefPtrExpr(Id("P0::p"));
  Extract();
  Action bad = ActionManager::GetInvalidPtrDerefAction();
  ASSERT_TRUE(pm.IsInAlphabet(bad));
  const ImplState* s = nullptr;
  for (const ImplState* st : AbsOf(check).implStates)
    if (SuccMap(st).count(bad) != 0) s = st;
  ASSERT_NE(s, nullptr);
  ConcCEDag dag = Chain({s, On(s, bad)}, {bad, Action()});
  EXPECT_EQ(ExprTexts(StepCond(pm, dag, 0, {})),
            (std::set<std::string>{Text(ExprManager::NegateExpr(
                ExprManager::GetParExpr(Id(Database::VP_ID), {Id("P0::p")})))}));
}

// Under --assert the failing step denies the assertion, so that a
// counterexample through x = 1 and assert(x > 0) is spurious.
TEST_F(VerifierTest, AssertionFailureStep) {
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  ProcManager& pm = Build("void main() { int x; x = 1; assert(x > 0); }", kSpec);
  ContLoc* check = nullptr;
  for (ContLoc* l : pm.allLocs)
    if (l->GetLocType() == ContLoc::CALL) check = l;
  ASSERT_NE(check, nullptr);
  pm.SetCheckExpr(check);
  Extract();
  const ImplState* s0 = Init(pm);
  auto [a0, s1] = Step(s0);
  ASSERT_EQ(s1->GetContLoc(), check);
  Action fail = ActionManager::GetAssertionFailureAction();
  pm.absLts.acts.insert(fail);
  const ImplState* fin = *AbsOf(pm.finalLoc).implStates.begin();
  ConcCEDag dag = Chain({s0, s1, fin}, {a0, fail, Action()});
  EXPECT_EQ(ExprTexts(StepCond(pm, dag, 1, {})), (std::set<std::string>{"P0::x < 1"}));
  CEDagVerifier v(pm, false);
  v.VerifyConcreteDag(dag);
  EXPECT_TRUE(v.IsSpurious());
  EXPECT_EQ(SpuriousCeDags(pm).size(), 1u);
}

// Predicate inference at one node: the required predicates of the
// condition over the given ones.
TEST_F(VerifierTest, PredicateInferenceAtANode) {
  ProcManager& pm = Model("int g; void main() { int x; x = g; if (x > 0) { x = 1; } }", kSpec);
  ContLoc* br = Branch(pm, "P0::x > 0");
  const ImplState* b = *AbsOf(br).implStates.begin();
  auto [eps, e] = Step(b, br->GetESucc());
  ConcCEDag dag = Chain({b, e}, {eps, Action()});
  CEDagVerifier v(pm, false);
  PredSet preds;
  preds.AddPred(Predicate(B(Id("g"), '<', C(9)), Predicate::REQUIRED, {br, 1}));
  CEDagVerifier::TempAssignMap temps;
  v.UpdatePredSet({br}, preds, 0, dag, temps, true);
  EXPECT_EQ(preds.ToString(), "[<( P0::x > 0 )>,<( g < 9 )>]");
}

// ------------------------------------------------------------- DAG checks

const char kPaths[] =
    "int g; void main() { int x; x = 1; if (x < 0) { x = g; } x = g; "
    "if (x > 5) { x = 2; } else { x = 3; } }";

class VerifierDagTest : public VerifierTest {
 protected:
  ProcManager* pm = nullptr;
  ContLoc* low = nullptr;   // x < 0
  ContLoc* high = nullptr;  // x > 5
  void Make() {
    pm = &Model(kPaths, kSpec);
    low = Branch(*pm, "P0::x < 0");
    high = Branch(*pm, "P0::x > 5");
  }
  // The state of loc reached from s by one step.
  const ImplState* To(const ImplState* s, const ContLoc* loc, Action& act) {
    auto [a, t] = Step(s, loc);
    act = a;
    return t;
  }
  static const ImplState* Any(const ContLoc* loc) { return *AbsOf(loc).implStates.begin(); }
  // The step of a leaf, so that it counts in its path.
  static Action LeafAct(const ImplState* s) {
    auto m = SuccMap(s);
    EXPECT_FALSE(m.empty());
    return m.begin()->first;
  }
};

// Two paths, the first spurious (x = 1 then x < 0): every path is checked
// and recorded when spurious, the whole DAG only when none is; with
// --branching only the whole DAG is checked. Branches that contradict each
// other are found through the whole DAG in both settings.
TEST_F(VerifierDagTest, PathsAndWholeDag) {
  Make();
  const ImplState* s0 = Init(*pm);
  Action a0, lt, le, at, ae;
  const ImplState* b = To(s0, low, a0);
  const ImplState* thenLow = To(b, low->GetTSucc(), lt);
  const ImplState* elseLow = To(b, low->GetESucc(), le);
  ContLoc* secondG = low->GetESucc();
  ASSERT_EQ(secondG->ToString(), "P0::x = g");
  ASSERT_NE(thenLow->GetContLoc(), secondG);
  Action ag;
  const ImplState* h = To(Any(secondG), high, ag);
  const ImplState* ht = To(h, high->GetTSucc(), at);
  const ImplState* he = To(h, high->GetESucc(), ae);
  // A: 0 -> {1, 2}; 1 takes the then side of x < 0, 2 the else side.
  ConcCEDag fork = Dag({s0, b, b, thenLow, elseLow}, {a0, lt, le, LeafAct(thenLow), LeafAct(elseLow)},
                       {{1, 2}, {3}, {4}, {}, {}});
  // B: a spurious stem, then a fork at x > 5.
  const ImplState* g2 = To(thenLow, secondG, ag);
  Action ag2;
  To(g2, high, ag2);
  ConcCEDag stem = Dag({s0, b, thenLow, g2, h, h, ht, he},
                       {a0, lt, LeafAct(thenLow), ag2, at, ae, LeafAct(ht), LeafAct(he)},
                       {{1}, {2}, {3}, {4, 5}, {6}, {7}, {}, {}});
  // C: each side of x > 5 alone is possible, both together are not.
  const ImplState* g = Any(secondG);
  ConcCEDag meet = Dag({g, h, h, ht, he}, {ag, at, ae, LeafAct(ht), LeafAct(he)},
                       {{1, 2}, {3}, {4}, {}, {}});
  struct Row {
    const char* name;
    const ConcCEDag* dag;
    bool branching;
    std::vector<size_t> recordedSizes;
    int messages;
  } rows[] = {
      {"fork", &fork, false, {3}, 1},         {"fork branching", &fork, true, {5}, 1},
      {"stem", &stem, false, {6, 6}, 2},      {"stem branching", &stem, true, {8}, 1},
      {"meet", &meet, false, {5}, 1},         {"meet branching", &meet, true, {5}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SpuriousCeDags(*pm).clear();
    Database::CHECK_CE_BRANCHING = r.branching;
    Database::VERBOSITY_LEVEL = 3;
    CEDagVerifier v(*pm, false);
    testing::internal::CaptureStdout();
    Result res = v.CheckPaths(*r.dag);
    std::string out = testing::internal::GetCapturedStdout();
    Database::VERBOSITY_LEVEL = 2;
    EXPECT_EQ(res, Result::InvalidPath);
    std::vector<size_t> sizes;
    for (const auto& e : SpuriousCeDags(*pm)) sizes.push_back(e.first.stateLabel.size());
    EXPECT_EQ(sizes, r.recordedSizes);
    int messages = 0;
    for (size_t p = out.find("This is a spurious path ....\n"); p != std::string::npos;
         p = out.find("This is a spurious path ....\n", p + 1))
      ++messages;
    EXPECT_EQ(messages, r.messages) << out;
  }
  // The spurious path of the fork carries the branch it took.
  Database::CHECK_CE_BRANCHING = false;
  SpuriousCeDags(*pm).clear();
  CEDagVerifier(*pm, false).CheckPaths(fork);
  ASSERT_EQ(SpuriousCeDags(*pm).size(), 1u);
  const auto& entry = *SpuriousCeDags(*pm).begin();
  EXPECT_EQ(entry.second, ConstLocPtrSet{low});
  EXPECT_EQ(dynamic_cast<const CL1AbsState*>(entry.first.stateLabel[2])->GetContLoc(),
            low->GetTSucc());
}

// A valid DAG is shown whether or not display is set, a spurious one only
// when it is; an equal DAG already recorded keeps its locations.
TEST_F(VerifierDagTest, DisplayAndRecording) {
  Make();
  const ImplState* s0 = Init(*pm);
  Action a0, lt, le;
  const ImplState* b = To(s0, low, a0);
  const ImplState* thenLow = To(b, low->GetTSucc(), lt);
  const ImplState* elseLow = To(b, low->GetESucc(), le);
  ConcCEDag bad = Chain({s0, b, thenLow}, {a0, lt, LeafAct(thenLow)});
  ConcCEDag good = Chain({s0, b, elseLow}, {a0, le, LeafAct(elseLow)});
  struct Row {
    const ConcCEDag* dag;
    bool display;
    Result res;
    bool shown;
  } rows[] = {{&good, false, Result::Valid, true},
              {&good, true, Result::Valid, true},
              {&bad, false, Result::InvalidPath, false},
              {&bad, true, Result::InvalidPath, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.dag == &good ? "good" : "bad") << r.display);
    SpuriousCeDags(*pm).clear();
    CEDagVerifier v(*pm, r.display);
    testing::internal::CaptureStdout();
    EXPECT_EQ(v.CheckPaths(*r.dag), r.res);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(!out.empty(), r.shown) << out;
    EXPECT_EQ(SpuriousCeDags(*pm).size(), r.res == Result::Valid ? 0u : 1u);
  }
  SpuriousCeDags(*pm).clear();
  ConstLocPtrSet marker{high};
  SpuriousCeDags(*pm)[bad] = marker;
  CEDagVerifier v(*pm, false);
  v.VerifyConcreteDag(bad);
  EXPECT_TRUE(v.IsSpurious());
  ASSERT_EQ(SpuriousCeDags(*pm).size(), 1u);
  EXPECT_EQ(SpuriousCeDags(*pm).begin()->second, marker);
}

// An SE-LTL path without loop is checked whole, like reachability.
TEST_F(VerifierDagTest, FinitePathOfSeLtl) {
  Make();
  const ImplState* s0 = Init(*pm);
  Action a0, lt;
  const ImplState* b = To(s0, low, a0);
  const ImplState* thenLow = To(b, low->GetTSucc(), lt);
  ConcCEDag bad = Chain({s0, b, thenLow}, {a0, lt, LeafAct(thenLow)});
  CEDagVerifier v(*pm, false);
  EXPECT_EQ(v.CheckLtl(bad), Result::InvalidPath);
  EXPECT_TRUE(v.IsSpurious());
  ASSERT_EQ(SpuriousCeDags(*pm).size(), 1u);
  EXPECT_EQ(SpuriousCeDags(*pm).begin()->first.stateLabel.size(), 3u);
}

// x = 0, then the loop while (x == 0) x = 1: the second pass through the
// loop contradicts; with --predLoop 0 it is undecided instead.
TEST_F(VerifierTest, LassoFoundSpuriousInTheSecondPass) {
  ProcManager& pm = Model("void main() { int x; x = 0; while (x == 0) { x = 1; } }", kSpec);
  const ImplState* s0 = Init(pm);
  auto [a0, b] = Step(s0);
  ContLoc* br = b->GetContLoc();
  ASSERT_EQ(br->ToString(), "branch ( P0::x == 0 )");
  auto [eps, body] = Step(b, br->GetTSucc());
  auto [a1, back] = Step(body);
  ASSERT_EQ(back, b);
  ConcCEDag lasso = Dag({s0, b, body}, {a0, eps, a1}, {{1}, {2}, {1}});
  struct Row {
    int predLoop;
    Result res;
  } rows[] = {{1, Result::InvalidPath}, {0, Result::UndecidedPath}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.predLoop);
    SpuriousCeDags(pm).clear();
    Database::MAX_PRED_INFER_LOOP = r.predLoop;
    Database::VERBOSITY_LEVEL = 3;
    CEDagVerifier v(pm, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(v.CheckLtl(lasso), r.res);
    std::string out = testing::internal::GetCapturedStdout();
    Database::VERBOSITY_LEVEL = 2;
    EXPECT_FALSE(v.IsSpurious());
    if (r.res == Result::UndecidedPath) {
      EXPECT_EQ(out, "This is an undecided path ....\n");
      EXPECT_TRUE(SpuriousCeDags(pm).empty());
      continue;
    }
    EXPECT_EQ(out, "This is a spurious path ....\n");
    ASSERT_EQ(SpuriousCeDags(pm).size(), 1u);
    const ConcCEDag& rec = SpuriousCeDags(pm).begin()->first;
    EXPECT_EQ(rec.unwindNum, 2);
    EXPECT_EQ(rec.loopHead, 1);
    EXPECT_EQ(rec.stemNodes, std::list<int>{0});
    EXPECT_EQ(rec.loopNodes, (std::list<int>{2, 1}));
    EXPECT_EQ(SpuriousCeDags(pm).begin()->second, ConstLocPtrSet{br});
  }
}

// A loop that closes on node 0: no stem, and node 0 carries the guard from
// the first pass on.
TEST_F(VerifierTest, LassoClosingOnTheRoot) {
  ProcManager& pm = Model("void main(int p) { while (p == 0) { p = 0; } }", kSpec);
  const ImplState* b = Init(pm);
  ContLoc* br = b->GetContLoc();
  ASSERT_EQ(br->ToString(), "branch ( P0::p == 0 )");
  auto [eps, body] = Step(b, br->GetTSucc());
  auto [a1, back] = Step(body);
  ConcCEDag lasso = Dag({b, body}, {eps, a1}, {{1}, {0}});
  struct Row {
    Expr guard;
    Result res;
  } rows[] = {{C(1), Result::Valid}, {B(Id("P0::p"), '>', C(0)), Result::InvalidPath}};
  for (const Row& r : rows) {
    SCOPED_TRACE(Text(r.guard));
    pm.guard = r.guard;
    SpuriousCeDags(pm).clear();
    // The display shows a lasso as one.
    Database::CONF_TYPE = Database::CONF_LTL;
    CEDagVerifier v(pm, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(v.CheckLtl(lasso), r.res);
    std::string out = testing::internal::GetCapturedStdout();
    Database::CONF_TYPE = Database::CONF_SIMUL;
    if (r.res == Result::Valid) {
      EXPECT_FALSE(out.empty());
      EXPECT_TRUE(SpuriousCeDags(pm).empty());
      continue;
    }
    ASSERT_EQ(SpuriousCeDags(pm).size(), 1u);
    const ConcCEDag& rec = SpuriousCeDags(pm).begin()->first;
    EXPECT_EQ(rec.unwindNum, 1);
    EXPECT_EQ(rec.loopHead, 0);
    EXPECT_TRUE(rec.stemNodes.empty());
    EXPECT_EQ(rec.loopNodes, (std::list<int>{1, 0}));
  }
}

// The whole road for one component: the global counterexample "unlock
// first" is labelled, its silent steps restored and checked. Behind the
// skipped y = 0 the branch to unlock() cannot be taken.
TEST_F(VerifierTest, RunLabelsRestoresAndChecks) {
  const char spec[] =
      "UnlockP = (unlock -> return {} -> STOP).\ncproc unlock { abstract {ua, 1, UnlockP}; }\n"
      "Spec = (lock -> unlock -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";
  struct Row {
    const char* prog;
    Result res;
    size_t recorded;
  } rows[] = {
      {"void unlock(void); void main() { int y; y = 0; if (y > 0) { unlock(); } return; }",
       Result::InvalidPath, 1},
      {"void unlock(void); void main() { int y; y = 0; if (y < 1) { unlock(); } return; }",
       Result::Valid, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prog);
    ResetSpecAndComponents();
    Reset();
    Database::NO_SILENT_TRANS = true;
    ProcManager& pm = Model(r.prog, spec);
    std::set<BigInt> init;
    GlobalAbsLts::GetInitStates(init);
    ASSERT_EQ(init.size(), 1u);
    // The initial state moves silently to one that unlocks.
    Action eps = ActionManager::GetProcEpsilonAction(0), unlock("unlock");
    std::set<BigInt> next;
    GlobalAbsLts::GetSuccsOnAction(*init.begin(), eps, next);
    BigInt mid = *init.begin();
    for (const BigInt& c : next) {
      std::set<BigInt> u;
      GlobalAbsLts::GetSuccsOnAction(c, unlock, u);
      if (!u.empty()) mid = c;
    }
    ASSERT_NE(mid, *init.begin());
    BigInt n(static_cast<long>(Database::GetSpecStateNum()));
    GlobalCEDag g;
    g.stateLabel = {*init.begin() * n, mid * n};
    g.actLabel = {eps, unlock};
    g.trans = {{1}, {}};
    CEDagVerifier v(pm, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(v.Run(g), r.res);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SpuriousCeDags(pm).size(), r.recorded);
    // The restored steps reach the call through the branch.
    if (r.recorded != 0) {
      EXPECT_GT(SpuriousCeDags(pm).begin()->first.stateLabel.size(), 2u);
    }
    EXPECT_EQ(out.empty(), r.res != Result::Valid) << out;
  }
}

// ------------------------------------------------------------ elimination

class EliminationTest : public VerifierTest {
 protected:
  int conf = Database::CONF_TYPE;
  void TearDown() override {
    Database::CONF_TYPE = conf;
    VerifierTest::TearDown();
  }
  // A label at the state's location that no state has.
  static CL1AbsState* Foreign(const ImplState* s) {
    return new CL1AbsState(nullptr, s->GetContLoc(), {}, 3, 0);
  }
  static bool Eliminated(const ProcManager& pm, const ConcCEDag& dag) {
    testing::internal::CaptureStdout();
    bool r = CanEliminate(pm, dag);
    testing::internal::GetCapturedStdout();
    return r;
  }
};

const char kTwo[] = "void main() { int x; x = 1; x = 2; }";

// One node: eliminated exactly when there is no initial state or, with an
// action of the alphabet, no initial state takes it.
TEST_F(EliminationTest, OneNode) {
  ProcManager& pm = Model(kTwo, kSpec);
  const ImplState* s0 = Init(pm);
  auto [a0, s1] = Step(s0);
  auto [a1, s2] = Step(s1);
  struct Row {
    const char* name;
    Action act;
    bool eliminated;
  } rows[] = {{"its own step", a0, false}, {"a later step", a1, true}, {"another component", Action("zz_other"), false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Eliminated(pm, Chain({s0}, {r.act})), r.eliminated);
  }
  // A guard that no initial state satisfies.
  pm.guard = C(0);
  L1StSet init;
  pm.GetL1AbsInit(init);
  ASSERT_TRUE(!init.all && init.states.empty());
  EXPECT_TRUE(Eliminated(pm, Chain({s0}, {Action("zz_other")})));
}

// A label that no state fits eliminates; the leaf of a deadlock takes no
// step, the same DAG under reachability and as an SE-LTL path does.
TEST_F(EliminationTest, BackwardPropagation) {
  ProcManager& pm = Model(kTwo, kSpec);
  const ImplState* s0 = Init(pm);
  auto [a0, s1] = Step(s0);
  ConcCEDag fine = Chain({s0, s1}, {a0, Action()});
  ConcCEDag foreign = Chain({s0, s1}, {a0, Action()});
  delete foreign.stateLabel[1];
  foreign.stateLabel[1] = Foreign(s1);
  // The leaf repeats the first assignment, which it cannot take.
  ConcCEDag stuck = Chain({s0, s1}, {a0, a0});
  struct Row {
    const char* name;
    const ConcCEDag* dag;
    int conf;
    bool eliminated;
  } rows[] = {
      {"fitting", &fine, Database::CONF_SIMUL, false},
      {"no state fits", &foreign, Database::CONF_SIMUL, true},
      {"deadlock leaf", &stuck, Database::CONF_DLOCK, false},
      {"reachability leaf", &stuck, Database::CONF_REACH, true},
      {"SE-LTL path", &stuck, Database::CONF_LTL, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Database::CONF_TYPE = r.conf;
    EXPECT_EQ(Eliminated(pm, *r.dag), r.eliminated);
  }
}

// The lasso fixpoint over x = 0; while (x == 0) x = 1.
TEST_F(EliminationTest, LassoFixpoint) {
  ProcManager& pm = Model("void main() { int x; x = 0; while (x == 0) { x = 1; } }", kSpec);
  Database::CONF_TYPE = Database::CONF_LTL;
  const ImplState* s0 = Init(pm);
  auto [a0, b] = Step(s0);
  auto [eps, body] = Step(b, b->GetContLoc()->GetTSucc());
  auto [a1, back] = Step(body);
  const std::vector<const ImplState*> states{s0, b, body};
  auto lasso = [&](const std::set<int>& foreign) {
    ConcCEDag d = Dag(states, {a0, eps, a1}, {{1}, {2}, {1}});
    for (int i : foreign) {
      auto k = static_cast<size_t>(i);
      delete d.stateLabel[k];
      d.stateLabel[k] = Foreign(states[k]);
    }
    return d;
  };
  struct Row {
    const char* name;
    std::set<int> foreign;
    bool eliminated;
  } rows[] = {
      {"all fit", {}, false},
      {"nothing fits", {0, 1, 2}, false},
      {"the loop's last node lacks candidates", {2}, true},
      {"only the root lacks candidates", {0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Eliminated(pm, lasso(r.foreign)), r.eliminated);
  }
  // The loop's body cannot take the branch's step.
  ConcCEDag wrong = Dag({s0, b, body}, {a0, eps, eps}, {{1}, {2}, {1}});
  EXPECT_TRUE(Eliminated(pm, wrong));
}

// With seeds: installed and extracted, or, with --cePred, the
// preconditions with the conditions of the seed branches alone.
TEST_F(EliminationTest, WithSeeds) {
  ProcManager& pm = Model("void main() { int x; x = 1; if (x < 0) { x = 2; } }", kSpec);
  ContLoc* br = Branch(pm, "P0::x < 0");
  const ImplState* s0 = Init(pm);
  auto [a0, b] = Step(s0);
  auto [eps, t] = Step(b, br->GetTSucc());
  ConcCEDag dag = Chain({s0, b, t}, {a0, eps, Action()});
  struct Row {
    bool fromCe;
    ConstLocPtrSet seeds;
    bool eliminated;
  } rows[] = {{true, {}, false}, {true, {br}, true}, {false, {}, false}, {false, {br}, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.fromCe << r.seeds.size());
    Database::PREDS_FROM_CE = r.fromCe;
    ConstLocPtrSet before = pm.seedBranches;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CanEliminate(pm, r.seeds, dag), r.eliminated);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pm.seedBranches, r.fromCe ? before : r.seeds);
  }
  Database::PREDS_FROM_CE = false;
}

// --cePred under --deadlock runs like reachability without the step of
// the deadlocked leaf: here the leaf repeats x = 1 at x = 2, which the
// preconditions refute.
TEST_F(EliminationTest, PreconditionsOfADeadlock) {
  ProcManager& pm = Model(kTwo, kSpec);
  const ImplState* s0 = Init(pm);
  auto [a0, s1] = Step(s0);
  ConcCEDag stuck = Chain({s0, s1}, {a0, a0});
  Database::PREDS_FROM_CE = true;
  struct Row {
    int conf;
    bool eliminated;
  } rows[] = {{Database::CONF_REACH, true}, {Database::CONF_DLOCK, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.conf);
    Database::CONF_TYPE = r.conf;
    EXPECT_EQ(CanEliminate(pm, {}, stuck), r.eliminated);
  }
  Database::PREDS_FROM_CE = false;
}

// --cePred over a lasso: the loop unwound as often as the check needed,
// then the stem.
TEST_F(EliminationTest, PreconditionsOfALasso) {
  ProcManager& pm = Model("void main() { int x; x = 0; while (x == 0) { x = 1; } }", kSpec);
  const ImplState* s0 = Init(pm);
  auto [a0, b] = Step(s0);
  ContLoc* br = b->GetContLoc();
  auto [eps, body] = Step(b, br->GetTSucc());
  auto [a1, back] = Step(body);
  ConcCEDag lasso = Dag({s0, b, body}, {a0, eps, a1}, {{1}, {2}, {1}});
  CEDagVerifier v(pm, false);
  ASSERT_EQ(v.CheckLtl(lasso), Result::InvalidPath);
  ConcCEDag rec = SpuriousCeDags(pm).begin()->first;
  Database::CONF_TYPE = Database::CONF_LTL;
  Database::PREDS_FROM_CE = true;
  struct Row {
    ConstLocPtrSet seeds;
    int unwind;
    bool eliminated;
  } rows[] = {{{br}, 2, true}, {{}, 2, false}, {{br}, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.seeds.size() << " " << r.unwind);
    rec.unwindNum = r.unwind;
    EXPECT_EQ(CanEliminate(pm, r.seeds, rec), r.eliminated);
  }
  Database::PREDS_FROM_CE = false;
}

// What of a path condition the prover leaves uninterpreted.
TEST(UninterpretedTerms, CallsAddressesAndUntranslatedConstants) {
  using U = CEDagVerifier::Unknown;
  const bool keptPointers = Database::IGNORE_POINTERS;
  auto id = [](const char* n) { return ExprManager::GetIdExpr(n); };
  auto num = [](long long v) { return ExprManager::GetIntConstExpr(v); };
  auto bin = [](const Expr& l, short op, const Expr& r) { return ExprManager::GetBinaryExpr(l, r, op); };
  auto call = [&](const char* f, const std::list<Expr>& a) { return ExprManager::GetParExpr(id(f), a); };
  Expr x = id("x"), p = id("p");
  Expr addr = ExprManager::GetUnaryExpr(id("v"), '&');
  Expr valid = call(Database::VP_ID.c_str(), {p});
  struct Row {
    const char* what;
    std::set<Expr> cond;
    U withoutPointers, withPointers;
  };
  const std::vector<Row> rows = {
      {"arithmetic, bit operators and shifts",
       {bin(bin(bin(x, '|', num(4)), '&', num(4)), BinaryExpr::EQ, num(4)),
        bin(bin(x, BinaryExpr::SHL, num(2)), '>', bin(ExprManager::GetUnaryExpr(x, '~'), '^', x)),
        bin(bin(x, BinaryExpr::SHR, num(1)), BinaryExpr::NE, bin(x, '*', num(3)))},
       U::kNone, U::kNone},
      {"memory reads", {bin(ExprManager::GetUnaryExpr(p, '*'), BinaryExpr::EQ, ExprManager::GetArrowExpr(p, "f")),
                        bin(ExprManager::GetBrackExpr(id("a"), x), '<', ExprManager::GetDotExpr(id("s"), "g"))},
       U::kNone, U::kNone},
      {"a call inside an expression", {bin(call("level", {x}), '>', num(3))}, U::kOther, U::kOther},
      {"a call under an address", {bin(addr, BinaryExpr::EQ, call("next", {}))}, U::kOther, U::kOther},
      {"an address comparison", {bin(p, BinaryExpr::EQ, addr), bin(x, BinaryExpr::EQ, num(0))},
       U::kAddress, U::kNone},
      {"the valid-pointer test", {bin(valid, BinaryExpr::NE, num(0))}, U::kOther, U::kNone},
      {"a constant the prover cannot express", {bin(x, '<', ExprManager::GetConstExpr("2.5"))}, U::kOther, U::kOther},
      // C's division and remainder are decided exactly.
      {"division", {bin(bin(x, '/', num(2)), BinaryExpr::EQ, num(1)), bin(bin(x, '%', num(2)), BinaryExpr::EQ, num(1))},
       U::kNone, U::kNone},
      {"nothing", {}, U::kNone, U::kNone},
  };
  for (const Row& r : rows) {
    Database::IGNORE_POINTERS = true;
    EXPECT_EQ(CEDagVerifier::UninterpretedTerms(r.cond), r.withoutPointers) << r.what;
    Database::IGNORE_POINTERS = false;
    EXPECT_EQ(CEDagVerifier::UninterpretedTerms(r.cond), r.withPointers) << r.what << ", --pointers";
  }
  Database::IGNORE_POINTERS = keptPointers;
}

}  // namespace
}  // namespace test
}  // namespace zorva
