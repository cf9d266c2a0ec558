// Model extraction over components built from C: the reachable
// implementation states, the extraction step with its skip of unchanged
// components, trial runs that compute states only, and the exchange of
// data-communication actions between two components.
#include <string>

#include "ComponentFixture.h"
#include "GlobalAbsLts.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

// Builds small C programs into components, runs ModelExtractor on them and checks the states, the
// alphabet, the printed progress and the changed and l2Stale flags left behind. Extract makes one
// run and returns its captured output, so a test can compare successive runs over the same
// component: a repeated run shows the skip, a states-only run followed by a full one shows the
// local system being caught up. HANDLE_DATA_COMM is global, so its value is taken when the fixture
// is constructed and put back in TearDown.
class ExtractionTest : public WithComponents<RealProverTest> {
 protected:
  bool dataComm = Database::HANDLE_DATA_COMM;
  void TearDown() override {
    Database::HANDLE_DATA_COMM = dataComm;
    WithComponents<RealProverTest>::TearDown();
  }
  static std::string Extract(bool statesOnly) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ModelExtractor::Run(statesOnly));
    return testing::internal::GetCapturedStdout();
  }
  static bool Has(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
  }
};

const char kSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

TEST_F(ExtractionTest, OneAssignmentReachesThreeStatesOnItsOwnActions) {
  ProcManager& pm = Build("void main() { int x; x = 1; }", kSpec);
  std::string out = Extract(false);
  // Two actions in a straight line join three states: before the assignment, before the return and
  // after it.
  EXPECT_EQ(pm.allImplStates.size(), 3u);
  EXPECT_EQ(pm.absLts.stateNum, 3);
  EXPECT_EQ(pm.absLts.inits.size(), 1u);
  EXPECT_FALSE(pm.changed);
  EXPECT_TRUE(Has(out, "number of abstract implementation states = 3\n")) << out;
  EXPECT_TRUE(Has(out, "implementation states for control locations computed ...\n"));
  EXPECT_TRUE(Has(out, "action-guided transitions computed ...\n"));
  EXPECT_TRUE(Has(out, "model extracted in "));
  // With a single component the global state count is that component's own count.
  EXPECT_EQ(GlobalAbsLts::GetStateNum(), BigInt(3));
  // The assignment and the return are the alphabet.
  EXPECT_EQ(pm.absLts.acts.size(), 2u);
}

TEST_F(ExtractionTest, GuardInconsistentWithEveryValuationGivesNoState) {
  ProcManager& pm =
      Build("void main() { int x; x = 1; }", "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {0}, Spec; }\n");
  std::set<Action> produced;
  testing::internal::CaptureStdout();
  pm.InitializeImplStates(produced);
  testing::internal::GetCapturedStdout();
  // The guard {0} is false for every valuation, so exploration has no state to start from and the
  // alphabet stays empty too.
  EXPECT_TRUE(pm.allImplStates.empty());
  EXPECT_TRUE(pm.absLts.acts.empty());
  EXPECT_TRUE(produced.empty());
}

TEST_F(ExtractionTest, UnchangedComponentsAreSkipped) {
  ProcManager& pm = Build("void main() { int x; x = 1; }", kSpec);
  Extract(false);
  const ImplState* first = *pm.allImplStates.begin();
  std::string again = Extract(false);
  // The count is printed for a component that is explored; the closing lines belong to the run and
  // appear even when its only component is skipped.
  EXPECT_FALSE(Has(again, "number of abstract implementation states")) << again;
  EXPECT_TRUE(Has(again, "implementation states for control locations computed ...\n"));
  EXPECT_TRUE(Has(again, "action-guided transitions computed ...\n"));
  EXPECT_TRUE(Has(again, "model extracted in "));
  // Comparing addresses rather than contents shows that the state object itself was kept.
  EXPECT_EQ(*pm.allImplStates.begin(), first);
}

TEST_F(ExtractionTest, StatesOnlyRunLeavesTheLocalSystemToTheNextFullRun) {
  ProcManager& pm = Build("void main() { int x; x = 1; }", kSpec);
  std::string trial = Extract(true);
  EXPECT_EQ(pm.allImplStates.size(), 3u);
  EXPECT_FALSE(pm.changed);
  // The trial run has already cleared changed, so that flag alone would make the next full run
  // skip the component. l2Stale records that the local system is still owed.
  EXPECT_TRUE(pm.l2Stale);
  EXPECT_FALSE(Has(trial, "number of abstract implementation states")) << trial;
  EXPECT_FALSE(Has(trial, "action-guided transitions computed"));
  // No state points into the deleted set of an earlier run.
  std::string full = Extract(false);
  EXPECT_FALSE(pm.l2Stale);
  EXPECT_EQ(pm.absLts.stateNum, 3);
  EXPECT_EQ(pm.absLts.inits.size(), 1u);
  for (const ImplState* s : pm.allImplStates) EXPECT_GE(s->l2State, 0);
  std::set<L2AbsState> succs;
  L2AbsState init = *pm.absLts.inits.begin();
  std::set<Action> acts;
  pm.GetL2AbsSuccActs(init, acts);
  EXPECT_FALSE(acts.empty());
}

TEST_F(ExtractionTest, DataCommunicationDeliversSharedAssignmentsUntilNothingIsNew) {
  Database::HANDLE_DATA_COMM = true;
  Build("int g; void main() { g = 1; }\nvoid other() { int y; y = g; }",
        "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
  ProcManager& main = Comp(0);
  ProcManager& other = Comp(1);
  Extract(false);
  Action write;
  bool found = false;
  for (const Action& a : main.absLts.acts) {
    if (a.IsAssign() && Util::TrimString(a.GetLhsExpr().ToString()) == "g") {
      // Any assignment to g will do here; main has one, g = 1.
      write = a;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  // The other component observes the write through its complement.
  EXPECT_EQ(other.absLts.acts.count(write.Complement()), 1u);
  // The complement goes to the observing side only, so the writer must not find it in its own
  // alphabet.
  EXPECT_EQ(main.absLts.acts.count(write.Complement()), 0u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
