// The refinement driver with its steps replaced: which component is
// refined and how, real counterexamples, and the fatal endings.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AbsRefiner.h"
#include "ComponentFixture.h"

namespace zorva {
namespace test {
namespace {

using R = CEDagVerifier::Result;

// Verdicts by (DAG number, component); DAGs are numbered from 0.
struct Script {
  // A pair with no entry counts as Valid in FakeVerify, so a test lists only the components whose
  // verdict differs.
  std::map<std::pair<int, int>, R> verdicts;
  // Counts the calls of FakeCompute, including one that returns false. While a DAG is being
  // verified its number is therefore dags - 1.
  int dags = 0;
  int maxDags = 100;
  // Component indices in the order the fake refiners were called, so a test sees both which
  // component was chosen and how often.
  std::vector<int> split, predicates;
  ComponentRefineResult splitAnswer = ComponentRefineResult::kRefined;
  ComponentRefineResult predAnswer = ComponentRefineResult::kRefined;
  bool markSplit = false;
} script;

// The old count is compared before it grows: with maxDags = 1 the first call sees 0 and succeeds,
// the second sees 1 and returns false.
bool FakeCompute(GlobalCEDagBuilder&, GlobalCEDag&) { return script.dags++ < script.maxDags; }

// FakeCompute has already raised dags when this runs, hence the - 1 in the key. With dags = 2 and
// component 1 the verdict is looked up under {1, 1}.
R FakeVerify(ProcManager& pm, const GlobalCEDag&) {
  auto it = script.verdicts.find({script.dags - 1, pm.index});
  R r = it == script.verdicts.end() ? R::Valid : it->second;
  // The new entry is what marks a state for splitting; its content is left empty because FakeSplit
  // never reads it.
  if (r == R::InvalidDag && script.markSplit) pm.l2AbsSplits[0] = {};
  return r;
}

ComponentRefineResult FakeSplit(ProcManager& pm) {
  script.split.push_back(pm.index);
  return script.splitAnswer;
}

ComponentRefineResult FakePredicates(ProcManager& pm) {
  script.predicates.push_back(pm.index);
  return script.predAnswer;
}

// The order is compute, verify, split, predicates. One test below passes nullptr in the third
// place to run without a split refiner.
const RefinerParts kParts{FakeCompute, FakeVerify, FakeSplit, FakePredicates};

class AbsRefinerTest : public WithComponents<ProgramTest> {
 protected:
  // Copied while the fixture is constructed, before a test body can change the limit; TearDown
  // writes it back.
  int maxCe = Database::MAX_GLOBAL_CE;
  void SetUp() override {
    WithComponents<ProgramTest>::SetUp();
    // The script is one global shared by the four fakes, so the counters and recorded calls of an
    // earlier test must be dropped here.
    script = Script();
    // Two functions in one cprog give two components, which the verdict keys address as 0 and 1.
    Build("void main() { int x; x = 1; }\nvoid other() { int y; y = 2; }",
          "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
    Database::lastRefType = Database::REF_NONE;
    Database::lastRefComp = -1;
  }
  void TearDown() override {
    Database::MAX_GLOBAL_CE = maxCe;
    Database::lastRefType = Database::REF_NONE;
    Database::lastRefComp = -1;
    WithComponents<ProgramTest>::TearDown();
  }
  static RefineResult Run(const RefinerParts& parts = kParts) {
    // The driver's messages are swallowed; the tests here judge it by its result, the script's
    // records and the Database fields.
    testing::internal::CaptureStdout();
    RefineResult r = AbsRefiner::Run(parts);
    testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(AbsRefinerTest, PredicatesGoToTheComponentWithMostPathRefutations) {
  struct Row {
    const char* name;
    std::map<std::pair<int, int>, R> verdicts;
    // Becomes MAX_GLOBAL_CE, the number of DAGs the driver may look at before it chooses a
    // component.
    int ceDags;
    int refined;
  } rows[] = {
      {"one refutation", {{{0, 1}, R::InvalidPath}}, 1, 1},
      {"a tie goes to the lower index", {{{0, 0}, R::InvalidPath}, {{0, 1}, R::InvalidPath}}, 1, 0},
      {"most over two DAGs",
       {{{0, 0}, R::InvalidPath}, {{0, 1}, R::InvalidPath}, {{1, 1}, R::InvalidPath}}, 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Without a fresh script the DAG numbers would go on from the previous row and miss the keys,
    // and the recorded calls would pile up.
    script = Script();
    script.verdicts = r.verdicts;
    Database::MAX_GLOBAL_CE = r.ceDags;
    EXPECT_EQ(Run(), RefineResult::kCeInvalidRefined);
    // Comparing the whole vector also shows that the refiner ran once. In the last row component 0
    // is refuted in DAG 0 only and component 1 in DAGs 0 and 1, so 1 wins by 2 to 1.
    EXPECT_EQ(script.predicates, std::vector<int>{r.refined});
    EXPECT_TRUE(script.split.empty());
    EXPECT_EQ(Database::lastRefType, Database::REF_PRED);
    EXPECT_EQ(Database::lastRefComp, r.refined);
  }
}

TEST_F(AbsRefinerTest, SplittingWinsWhenAStateWasMarked) {
  script.verdicts = {{{0, 0}, R::InvalidPath}, {{0, 1}, R::InvalidDag}};
  script.markSplit = true;
  EXPECT_EQ(Run(), RefineResult::kCeInvalidRefined);
  // Component 1 is split although component 0 has the path refutation: a marked split comes before
  // predicates.
  EXPECT_EQ(script.split, std::vector<int>{1});
  EXPECT_TRUE(script.predicates.empty());
  EXPECT_EQ(Database::lastRefType, Database::REF_LTS);
  // No state marked, or the split refiner declines: predicates instead.
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark);
    script = Script();
    script.verdicts = {{{0, 0}, R::InvalidPath}, {{0, 1}, R::InvalidDag}};
    script.markSplit = mark;
    script.splitAnswer = ComponentRefineResult::kNotRefined;
    EXPECT_EQ(Run(), RefineResult::kCeInvalidRefined);
    // Component 1 has only a DAG-level refutation, which does not count towards predicates, so the
    // choice falls on component 0.
    EXPECT_EQ(script.predicates, std::vector<int>{0});
  }
  // Only DAG-level refutations and no split refiner: nothing to refine.
  script = Script();
  // There is no path refutation here to lead to the predicate refiner, so having one available
  // does not help.
  script.verdicts = {{{0, 1}, R::InvalidDag}};
  EXPECT_EQ(Run(RefinerParts{FakeCompute, FakeVerify, nullptr, FakePredicates}),
            RefineResult::kCeInvalidNotRefined);
}

TEST_F(AbsRefinerTest, AValidLaterDagMakesTheCounterexampleReal) {
  Database::MAX_GLOBAL_CE = 3;
  // DAG 1 has no entries, so both components find it Valid. The run stops there with dags at 2,
  // and the third DAG the limit allows is not built.
  script.verdicts = {{{0, 0}, R::InvalidPath}};
  EXPECT_EQ(Run(), RefineResult::kCeValid);
  EXPECT_EQ(script.dags, 2);
  EXPECT_TRUE(script.predicates.empty());
  // The builder running dry ends the search.
  script = Script();
  // The limit is still 3, but the second FakeCompute call returns false; the one refuted DAG is
  // then enough to refine.
  script.maxDags = 1;
  script.verdicts = {{{0, 0}, R::InvalidPath}};
  EXPECT_EQ(Run(), RefineResult::kCeInvalidRefined);
}

TEST_F(AbsRefinerTest, NoNewPredicatesIsNotRefined) {
  script.verdicts = {{{0, 0}, R::InvalidPath}};
  script.predAnswer = ComponentRefineResult::kNotRefined;
  EXPECT_EQ(Run(), RefineResult::kCeInvalidNotRefined);
}

// A projection resting on uninterpreted terms is never refined and never
// real: the run ends undecided unless another DAG was refuted.
TEST_F(AbsRefinerTest, UninterpretedProjectionsEndUndecided) {
  struct Row {
    const char* name;
    std::map<std::pair<int, int>, R> verdicts;
    int ceDags;
    RefineResult result;
    int predicatesFor;  // -1: none refined
  } rows[] = {
      {"alone", {{{0, 1}, R::UninterpretedPath}}, 1, RefineResult::kCeUndecided, -1},
      {"beside a valid projection", {{{0, 0}, R::UninterpretedPath}}, 1, RefineResult::kCeUndecided, -1},
      {"in every DAG", {{{0, 0}, R::UninterpretedPath}, {{1, 1}, R::UninterpretedPath}}, 2,
       RefineResult::kCeUndecided, -1},
      {"a refuted DAG is still refined",
       {{{0, 0}, R::UninterpretedPath}, {{1, 1}, R::InvalidPath}}, 2, RefineResult::kCeInvalidRefined, 1},
      {"a later real DAG is real", {{{0, 0}, R::UninterpretedPath}}, 2, RefineResult::kCeValid, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    script = Script();
    script.verdicts = r.verdicts;
    Database::MAX_GLOBAL_CE = r.ceDags;
    EXPECT_EQ(Run(), r.result);
    // A negative predicatesFor asks for an empty record. In the row with a refuted DAG, component
    // 0 blocks DAG 0 and component 1 refutes DAG 1, so the record is {1}.
    EXPECT_EQ(script.predicates, r.predicatesFor < 0 ? std::vector<int>{} : std::vector<int>{r.predicatesFor});
    EXPECT_TRUE(script.split.empty());
  }
}

class AbsRefinerFatalTest : public AbsRefinerTest {};

TEST_F(AbsRefinerFatalTest, UndecidedProjectionsAreFatal) {
  script.verdicts = {{{0, 1}, R::UndecidedPath}};
  // The driver runs in a child process, so script.dags stays 0 here and each of the three runs
  // numbers its DAGs from 0 without a reset.
  EXPECT_EXIT(FatalOnStdout([] { AbsRefiner::Run(kParts); }), testing::ExitedWithCode(1),
              "ERROR: undecided counterexample found for non LTL conformance ...");
  Database::CONF_TYPE = Database::CONF_LTL;
  // Both components are undecided in this DAG. The hints are expected under LTL conformance only;
  // the other conformance type ends with the shorter message above.
  script.verdicts = {{{0, 0}, R::UndecidedDag}, {{0, 1}, R::UndecidedPath}};
  EXPECT_EXIT(FatalOnStdout([] { AbsRefiner::Run(kParts); }), testing::ExitedWithCode(1),
              "ERROR: all counterexamples undecided ..\nHINT1: generate more counterexamples: use --ceDag 2\n"
              "HINT2: unwind loops further: use --predLoop 2");
  // Valid and undecided mixed: nothing to refine, never real.
  script.verdicts = {{{0, 1}, R::UndecidedPath}};
  EXPECT_EXIT(FatalOnStdout([] { AbsRefiner::Run(kParts); }), testing::ExitedWithCode(1),
              "ERROR: all counterexamples undecided");
  // Put back by hand, because this fixture's own TearDown does not touch CONF_TYPE.
  Database::CONF_TYPE = Database::CONF_SIMUL;
}

}  // namespace
}  // namespace test
}  // namespace zorva
