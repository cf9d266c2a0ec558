// Predicate inference over a component: seeds, backward propagation with
// its loop bound and live-variable filter, useful assignments, removal of
// useless locations, the caches of refinement runs and the statistics of
// the kept locations. C fixtures go through the input pipeline into
// components; the real prover stand-in decides.
#include <algorithm>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "LocState.h"
#include "Statistics.h"

namespace zorva {
namespace test {
namespace {

class InferenceTest : public WithComponents<RealProverTest> {
 protected:
  // Runs SetupLocs; returns what it printed.
  static std::string Setup(ProcManager& pm) {
    testing::internal::CaptureStdout();
    pm.SetupLocs();
    return testing::internal::GetCapturedStdout();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  // Every case of every predicate of every location, as text.
  static std::set<std::string> AllCases(const ProcManager& pm) {
    std::set<std::string> s;
    for (const ContLoc* l : pm.allLocs)
      for (const Predicate& p : AbsOf(l).preds.preds)
        for (const Expr& e : p.valToExpr) s.insert(Text(e));
    return s;
  }
};

const char kSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

TEST_F(InferenceTest, SeedBranchPropagatesThroughTheAssignmentThatDefinesItsVariable) {
  Database::NO_USELESS_LOCS = true;
  Database::VERBOSITY_LEVEL = 3;
  ProcManager& pm = Build("void main() { int x; int y; x = y; if (x > 0) y = 1; }", kSpec);
  ContLoc* b = Branch(pm, "P0::x > 0");
  pm.SetSeedBranches({b});
  std::string out = Setup(pm);
  ContLoc* a = Loc(pm, "P0::x = P0::y");
  EXPECT_EQ(AbsOf(b).preds.ToString(), "[<( P0::x > 0 )>]");
  EXPECT_EQ(AbsOf(a).preds.ToString(), "[<( P0::y > 0 )>]");
  EXPECT_TRUE(a->useful);
  EXPECT_EQ(Count(out, "predicate <( P0::y > 0 )> added to control location P0::x = P0::y\n"), 1) << out;
  EXPECT_NE(out.find("begin computing necessary predicates for component #0 called main ...\n"),
            std::string::npos);
  EXPECT_NE(out.find("done computing necessary predicates for component #0 called main ...\n"),
            std::string::npos);
  EXPECT_NE(out.find("locations set up in "), std::string::npos);
  // The assignment after the branch carries nothing and is bypassed.
  ContLoc* late = Loc(pm, "P0::y = 1");
  EXPECT_FALSE(late->useful);
  EXPECT_EQ(std::count(pm.usefulLocs.begin(), pm.usefulLocs.end(), late), 0);
  EXPECT_EQ(b->GetTSkipPath(), std::list<ContLoc*>{late});
}

// Seeds only, without propagation: what each location kind derives from
// the specification's assign and return actions and from the abstraction
// of a called procedure.
TEST_F(InferenceTest, SeedsFromSpecificationActionsAndCalledAbstractions) {
  ProcManager& pm = Build(
      "int g; int *p; int f(int a) { return a; }\n"
      "void *malloc(int n);\n"
      "int main() { int x; *p = x; g = x + 1; x = f(x); *p = malloc(x); return x; }",
      "Spec = ({g = [$0 > 0]} -> return {$0 == 1} -> Spec).\n"
      "FSpec = ({g = [$0 > 5]} -> return {} -> STOP).\n"
      "cproc f { abstract {fa, $1 > 2, FSpec}; }\n"
      "cprog prog = main { abstract abs1, {1}, Spec; }\n");
  pm.ClearContLocPreds();
  testing::internal::CaptureStdout();
  pm.AddInitialPreds();
  testing::internal::GetCapturedStdout();
  struct Row {
    const char* loc;
    const char* preds;
  } rows[] = {
      // Address equality with the assigned global, then $0 as the value.
      {"* p = P0::x", "[<( p == & g )>,<( P0::x > 0 )>]"},
      // &g == &g is valid and refused.
      {"g = P0::x + 1", "[<( -1 < P0::x )>]"},
      // The guard of the called abstraction; its assignment to g names g
      // on both sides, and x is not compatible with g.
      {"P0::x = f ( P0::x  )", "[<( P0::x > 2 )>]"},
      {"return ( P0::x )", "[<( P0::x == 1 )>]"},
      // No abstraction entry for malloc: only the address equality of the
      // result's target.
      {"* p = malloc ( P0::x  )", "[<( p == & g )>]"},
  };
  for (const Row& r : rows) {
    ContLoc* l = Loc(pm, r.loc);
    if (l != nullptr) {
      EXPECT_EQ(AbsOf(l).preds.ToString(), r.preds) << r.loc;
    }
  }
}

// Inlined copies carry the caller's procedure, so their assignments are
// seeded like the caller's own.
TEST_F(InferenceTest, InlinedAssignmentsAreSeededToo) {
  ProcManager& pm = Build("int g; int y; void f() { g = y; } void main() { f(); }",
                          "Spec = ({g = [$0 > 0]} -> Spec).\ncproc main { inline f; }\n"
                          "cprog prog = main { abstract abs1, {1}, Spec; }\n");
  pm.ClearContLocPreds();
  testing::internal::CaptureStdout();
  pm.AddInitialPreds();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(AbsOf(Loc(pm, "g = y")).preds.ToString(), "[<( y > 0 )>]");
}

// x == 7 after a loop that increments x comes back through the loop as
// x == 6, x == 5, ...; each expression passes a location at most
// --predLoop + 1 times.
TEST_F(InferenceTest, LoopBoundLimitsHowOftenAPredicateGoesRound) {
  struct Row {
    int bound;
    const char* deepest;
    const char* absent;
  } rows[] = {{1, "5 == P0::x", "4 == P0::x"}, {2, "4 == P0::x", "3 == P0::x"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bound);
    ResetSpecAndComponents();
    Reset();
    Database::MAX_PRED_INFER_LOOP = r.bound;
    ProcManager& pm =
        Build("int c; void main() { int x; while (c) { x = x + 1; } if (x == 7) c = 1; }", kSpec);
    pm.SetSeedBranches({Branch(pm, "P0::x == 7")});
    Setup(pm);
    std::set<std::string> cases = AllCases(pm);
    EXPECT_EQ(cases.count(r.deepest), 1u) << testing::PrintToString(cases);
    EXPECT_EQ(cases.count(r.absent), 0u) << testing::PrintToString(cases);
  }
}

// A branch whose bound was raised for a counterexample that runs around the
// loop more often goes round as far; the others keep --predLoop, and a
// bound no higher than what a branch has changes nothing.
TEST_F(InferenceTest, RaisedLoopBoundOfABranchCarriesItsConditionFurther) {
  Database::CEGAR = true;
  Database::MAX_PRED_INFER_LOOP = 1;
  ProcManager& pm = Build(
      "int c; void main() { int x; int y; while (c) { x = x + 1; y = y + 1; }"
      " if (x == 7) c = 1; if (y == 7) c = 2; }",
      kSpec);
  const ContLoc* bx = Branch(pm, "P0::x == 7");
  const ContLoc* by = Branch(pm, "P0::y == 7");
  pm.SetSeedBranches({bx, by});
  Setup(pm);
  std::set<std::string> before = AllCases(pm);
  EXPECT_EQ(before.count("5 == P0::x"), 1u) << testing::PrintToString(before);
  EXPECT_EQ(before.count("3 == P0::x"), 0u) << testing::PrintToString(before);
  EXPECT_FALSE(pm.RaiseLoopBound({bx}, 1));
  EXPECT_TRUE(pm.RaiseLoopBound({bx}, 3));
  EXPECT_FALSE(pm.RaiseLoopBound({bx}, 2));
  Setup(pm);
  std::set<std::string> after = AllCases(pm);
  EXPECT_EQ(after.count("3 == P0::x"), 1u) << testing::PrintToString(after);
  EXPECT_EQ(after.count("2 == P0::x"), 0u) << testing::PrintToString(after);
  EXPECT_EQ(after.count("5 == P0::y"), 1u) << testing::PrintToString(after);
  EXPECT_EQ(after.count("4 == P0::y"), 0u) << testing::PrintToString(after);
  EXPECT_EQ(Predicate::loopBound, 0);
}

TEST_F(InferenceTest, LiveVariablesFilterWhatIsStoredAndPassedOn) {
  const char* c = "void main() { int w; int x; int y; w = 1; x = y; if (x > 0) y = 1; }";
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    ResetSpecAndComponents();
    Reset();
    Database::USE_LIVE_VARS = live;
    ProcManager& pm = Build(c, kSpec);
    ContLoc* a = Loc(pm, "P0::x = P0::y");
    std::vector<Predicate> res;
    // w is dead after w = 1.
    bool stored = a->AddPredToVec(Predicate(B(Id("P0::w"), '>', C(0)), Predicate::REQUIRED, {a, 1}), res);
    EXPECT_EQ(stored, !live);
    EXPECT_EQ(res.size(), live ? 0u : 1u);
  }
}

// With --noUselessLocs an assignment stays when it rewrote a predicate,
// may perform a specification action, or dereferences under --invalidPtr.
TEST_F(InferenceTest, UsefulAssignments) {
  struct Row {
    bool invalidPtr;
    const char* kept;
    const char* dropped;
  } rows[] = {{false, "g = P0::z", "P0::y = 2"}, {true, "P0::y = * P0::p", "P0::z = 3"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kept);
    ResetSpecAndComponents();
    Reset();
    Database::NO_USELESS_LOCS = true;
    Database::CHECK_INVALID_PTR_DEREF = r.invalidPtr;
    if (r.invalidPtr) {
      Database::CONF_TYPE = Database::CONF_REACH;
      Database::specName = Database::INVALID_PTR_DEREF_SPEC;
    }
    ProcManager& pm = Build(
        "int g; void main() { int x; int y; int z; int *p; x = 1; g = z; y = 2; y = *p; z = 3; }",
        "Spec = ({g = [$0 > 0]} -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
    if (r.invalidPtr) pm.SetCheckExpr(Loc(pm, "P0::y = * P0::p"));
    if (r.invalidPtr) pm.checkLoc->SetDerefPtrExpr(Id("P0::p"));
    Setup(pm);
    std::vector<std::string> kept = Texts(pm.usefulLocs);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), r.kept), 1) << testing::PrintToString(kept);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), r.dropped), 0) << testing::PrintToString(kept);
  }
}

TEST_F(InferenceTest, WithoutNoUselessLocsEveryLocationIsKeptAndNumberedAcrossComponents) {
  Build("void main() { int x; x = 1; x = 2; } void other() { int y; y = 3; }",
                  "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
  ASSERT_EQ(Database::components.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    ProcManager& pm = Comp(i);
    Setup(pm);
    EXPECT_EQ(pm.usefulLocs, pm.allLocs);
    for (size_t k = 0; k < pm.usefulLocs.size(); ++k)
      EXPECT_EQ(pm.usefulLocs[k]->locId, static_cast<int>(k) * 2 + i);
  }
}

TEST_F(InferenceTest, UselessChainsAreBypassedButTheInitialLocationAndSelfLoopsStay) {
  Database::NO_USELESS_LOCS = true;
  ProcManager& pm =
      Build("void main() { int x; int y; x = 1; y = 3; y = 4; L: y = 2; goto L; }", kSpec);
  Setup(pm);
  ContLoc* init = Loc(pm, "P0::x = 1");
  ContLoc* loop = Loc(pm, "P0::y = 2");
  EXPECT_EQ(pm.initLoc, init);
  EXPECT_EQ(Texts(pm.usefulLocs), (std::vector<std::string>{"P0::x = 1", "P0::y = 2", "final location"}));
  EXPECT_EQ(init->tSucc, loop);
  EXPECT_EQ(Texts({init->tSkipPath.begin(), init->tSkipPath.end()}),
            (std::vector<std::string>{"P0::y = 3", "P0::y = 4"}));
  EXPECT_EQ(loop->tSucc, loop);
  EXPECT_EQ(init->locId, 0);
  EXPECT_EQ(loop->locId, 1);
  // A second run starts again from the saved successors.
  Setup(pm);
  EXPECT_EQ(Texts({init->tSkipPath.begin(), init->tSkipPath.end()}),
            (std::vector<std::string>{"P0::y = 3", "P0::y = 4"}));
}

TEST_F(InferenceTest, AssertionCheckSeedsItsConditionAndBypassesEveryOtherCall) {
  Database::NO_USELESS_LOCS = true;
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  ProcManager& pm = Build(
      "void f(int a); void main() { int x; x = 1; f(x); assert(x > 0); f(x); }", kSpec);
  ContLoc* check = nullptr;
  for (ContLoc* l : pm.allLocs)
    if (l->GetLocType() == ContLoc::CALL && Text(l->locRhs).find("assert") == 0) check = l;
  ASSERT_NE(check, nullptr);
  pm.SetCheckExpr(check);
  Setup(pm);
  EXPECT_EQ(AbsOf(check).preds.ToString(), "[<( P0::x > 0 )>]");
  int calls = 0;
  for (const ContLoc* l : pm.usefulLocs) {
    if (l->GetLocType() != ContLoc::CALL) continue;
    ++calls;
    EXPECT_EQ(l, check);
  }
  EXPECT_EQ(calls, 1);
  // x = 1 makes x > 0 hold and stays.
  EXPECT_EQ(pm.usefulLocs.front(), Loc(pm, "P0::x = 1"));
}

TEST_F(InferenceTest, DereferenceCheckSeedsValidPointerEvenUnderAssert) {
  for (bool alsoAssert : {false, true}) {
    SCOPED_TRACE(alsoAssert);
    ResetSpecAndComponents();
    Reset();
    Database::CHECK_INVALID_PTR_DEREF = true;
    Database::CHECK_ASSERTION_FAILURE = alsoAssert;
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::specName = Database::INVALID_PTR_DEREF_SPEC;
    ProcManager& pm = Build("void main() { int *p; int x; p = &x; x = *p; assert(x); }", kSpec);
    ContLoc* check = Loc(pm, "P0::x = * P0::p");
    check->SetDerefPtrExpr(Id("P0::p"));
    pm.SetCheckExpr(check);
    Setup(pm);
    EXPECT_EQ(AbsOf(check).preds.ToString(), "[<( $VP ( P0::p  ) )>]");
  }
}

// Refinement on: the base and each seed branch are propagated once and
// cached; a run assembles the sets check seed first, then the branches
// in order, then the base.
class CachedInferenceTest : public InferenceTest {
 protected:
  const char* c =
      "int g; void main() { int x; int y; int z; g = z; if (x > 0) x = 1; if (y > 0) y = 1; }";
  const char* spec = "Spec = ({g = [$0 > 0]} -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";
  void SetUp() override {
    InferenceTest::SetUp();
    Database::CEGAR = true;
    Database::VERBOSITY_LEVEL = 3;
  }
};

TEST_F(CachedInferenceTest, PredicateOrderIsBranchesInOrderThenTheBase) {
  ProcManager& pm = Build(c, spec);
  pm.SetSeedBranches({Branch(pm, "P0::x > 0"), Branch(pm, "P0::y > 0")});
  Setup(pm);
  EXPECT_EQ(AbsOf(Loc(pm, "g = P0::z")).preds.ToString(), "[<( P0::x > 0 )>,<( P0::y > 0 )>,<( P0::z > 0 )>]");
  // The direct way seeds before it propagates.
  ResetSpecAndComponents();
  Reset();
  Database::CEGAR = false;
  ProcManager& direct = Build(c, spec);
  direct.SetSeedBranches({Branch(direct, "P0::x > 0"), Branch(direct, "P0::y > 0")});
  Setup(direct);
  EXPECT_EQ(AbsOf(Loc(direct, "g = P0::z")).preds.ToString(),
            "[<( P0::z > 0 )>,<( P0::x > 0 )>,<( P0::y > 0 )>]");
}

TEST_F(CachedInferenceTest, ASeedBranchIsPropagatedOnceAcrossRuns) {
  ProcManager& pm = Build(c, spec);
  ContLoc* b1 = Branch(pm, "P0::x > 0");
  pm.SetSeedBranches({b1});
  std::string first = Setup(pm);
  std::string firstPreds = AbsOf(Loc(pm, "g = P0::z")).preds.ToString();
  EXPECT_GT(Count(first, " added to control location "), 0);
  std::string second = Setup(pm);
  EXPECT_EQ(Count(second, " added to control location "), 0) << second;
  EXPECT_EQ(AbsOf(Loc(pm, "g = P0::z")).preds.ToString(), firstPreds);
  EXPECT_EQ(pm.branchPredCache.size(), 1u);
  // Leaving the set and coming back costs nothing either.
  pm.SetSeedBranches({});
  Setup(pm);
  EXPECT_EQ(AbsOf(Loc(pm, "g = P0::z")).preds.ToString(), "[<( P0::z > 0 )>]");
  pm.SetSeedBranches({b1});
  EXPECT_EQ(Count(Setup(pm), " added to control location "), 0);
  EXPECT_EQ(AbsOf(Loc(pm, "g = P0::z")).preds.ToString(), firstPreds);
}

TEST_F(CachedInferenceTest, OptimisingRefinementPropagatesEveryBranchOnItsFirstRun) {
  Database::CEGAR_TYPE = Database::CEGAR_OPTIMIZE_PRED;
  ProcManager& pm = Build(c, spec);
  Setup(pm);
  EXPECT_EQ(pm.branchPredCache.size(), pm.branchLocs.size());
  EXPECT_EQ(pm.branchUsefulCache.size(), pm.branchLocs.size());
  EXPECT_EQ(pm.basePredCache.size(), pm.allLocs.size());
}

TEST_F(CachedInferenceTest, PredicatesFromCounterexamplesTakeTheDirectWay) {
  Database::PREDS_FROM_CE = true;
  ProcManager& pm = Build(c, spec);
  pm.SetSeedBranches({Branch(pm, "P0::x > 0")});
  EXPECT_GT(Count(Setup(pm), " added to control location "), 0);
  EXPECT_GT(Count(Setup(pm), " added to control location "), 0);
  EXPECT_TRUE(pm.branchPredCache.empty());
  EXPECT_TRUE(pm.basePredCache.empty());
  EXPECT_TRUE(pm.baseUsefulLocs.empty());
}

TEST_F(InferenceTest, StatisticsListTheExpressionsAndMergedPredicatesOfKeptLocations) {
  ProcManager& pm = Build("void main() { int x; int y; x = y; if (x > 0) y = 1; }", kSpec);
  pm.SetSeedBranches({Branch(pm, "P0::x > 0")});
  Setup(pm);
  ASSERT_NE(Statistics::componentDetails, nullptr);
  testing::internal::CaptureStdout();
  Statistics::componentDetails();
  std::string out = testing::internal::GetCapturedStdout();
  std::set<std::string> cases = AllCases(pm);
  EXPECT_NE(out.find("Using " + std::to_string(cases.size()) + " expressions:\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("  P0::x > 0 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("Using 2 predicates:\n[<( P0::y > 0 )>,<( P0::x > 0 )>]\n"), std::string::npos)
      << out;
}

// Death tests with the scripted prover: the real one must not see a dying
// child.
class InferenceFatalTest : public WithComponents<ProgramTest> {};

TEST_F(InferenceFatalTest, AssertionWithOtherThanOneArgumentNamesTheLocation) {
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  ProcManager& pm = Build("void main() { int x; x = 1; assert(x, x); }", kSpec);
  ContLoc* check = nullptr;
  for (ContLoc* l : pm.allLocs)
    if (l->GetLocType() == ContLoc::CALL) check = l;
  ASSERT_NE(check, nullptr);
  pm.SetCheckExpr(check);
  EXPECT_EXIT(FatalOnStdout([&] { pm.SetupLocs(); }), testing::ExitedWithCode(1),
              "ERROR: the assertion checked at .*assert \\( P0::x , P0::x  \\) takes 2 arguments instead of one ...\n");
}

TEST_F(InferenceFatalTest, CallSeedsOnAnotherLocationKindAreFatal) {
  ProcManager& pm = Build("void main() { int x; x = 1; }", kSpec);
  ContLoc* a = pm.allLocs.front();
  EXPECT_EXIT(FatalOnStdout([&] { a->AddPredsCall({}, pm); }), testing::ExitedWithCode(1),
              "trying to get components of non-procedure call : P0::x = 1");
}

}  // namespace
}  // namespace test
}  // namespace zorva
