// The check loop with its phases replaced: the classification of
// iterations, the refinement driver's answers, the file of a holding
// relation, the time limit and the numbered assertion checks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CheckLoop.h"
#include "ComponentFixture.h"
#include "SimChecker.h"
#include "Statistics.h"

namespace zorva {
namespace test {
namespace {

// What the fake phases do and saw.
struct Script {
  // The answer of FakeCheck. False by default, so that an iteration goes on to the refiner or the
  // generator.
  bool holds = false;
  RefineResult refined = RefineResult::kCeInvalidNotRefined;
  CEGenResult generated = CEGenResult::kUndecided;
  int extracts = 0;
  int checks = 0;
  // Text of each component's checkLoc at the time of a check; a component without one adds no
  // entry.
  std::vector<std::string> checkedLocs;
} script;

bool FakeExtract() {
  ++script.extracts;
  // Clearing the mark stands in for a finished extraction, so that an iteration without new seeds
  // finds nothing changed.
  for (Component* c : Database::components) static_cast<ProcManager*>(c)->changed = false;
  return true;
}

bool FakeCheck() {
  ++script.checks;
  for (Component* c : Database::components) {
    auto* pm = static_cast<ProcManager*>(c);
    if (pm->checkLoc != nullptr) script.checkedLocs.push_back(pm->checkLoc->ToString());
  }
  return script.holds;
}

RefineResult FakeRefine() { return script.refined; }

CEGenResult FakeGenerate() { return script.generated; }

// The fakes take no arguments, so the global script is how a test steers them and sees what they
// did.
const LoopPhases kPhases{FakeExtract, FakeCheck, FakeRefine, FakeGenerate};

class CheckLoopTest : public WithComponents<ProgramTest> {
 protected:
  std::string dir;
  std::string oldDir;
  // These initializers run when the fixture is constructed, before SetUp zeroes the counters, so
  // they hold the values to put back.
  int iterations = Statistics::iterations, predIterations = Statistics::predIterations,
      ltsIterations = Statistics::ltsIterations, seeds = Statistics::seedBranches;
  int startIter = Database::START_ITER, endIter = Database::END_ITER, limit = Database::MAX_TIME_LIMIT;

  void SetUp() override {
    WithComponents<ProgramTest>::SetUp();
    // The script is global and would otherwise carry answers and counts over from the previous
    // test.
    script = Script();
    Statistics::iterations = Statistics::predIterations = Statistics::ltsIterations = 0;
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf);
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/checkloop.XXXXXX";
    dir = mkdtemp(tmpl);
    // The loop's output file is opened by a relative name, so a directory of its own keeps tests
    // from seeing each other's files.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    if (!Statistics::globalTimer.IsRunning()) Statistics::globalTimer.Start();
  }
  void TearDown() override {
    if (Statistics::globalTimer.IsRunning()) Statistics::globalTimer.Stop();
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
    // rmdir removes only an empty directory, so the file goes first. Many tests leave none, and a
    // failed removal is ignored.
    std::remove((dir + "/ce.out").c_str());
    rmdir(dir.c_str());
    Statistics::iterations = iterations;
    Statistics::predIterations = predIterations;
    Statistics::ltsIterations = ltsIterations;
    Statistics::seedBranches = seeds;
    Database::START_ITER = startIter;
    Database::END_ITER = endIter;
    Database::MAX_TIME_LIMIT = limit;
    WithComponents<ProgramTest>::TearDown();
  }

  // Runs the core once with the standard phases and returns what it printed; again receives the
  // core's own answer, whether to iterate once more.
  static std::string Core(Verdict& v, bool& again) {
    testing::internal::CaptureStdout();
    again = CegarCore(kPhases, v);
    return testing::internal::GetCapturedStdout();
  }
  std::string CeOut() const {
    FILE* f = std::fopen((dir + "/ce.out").c_str(), "r");
    if (f == nullptr) return "<none>";
    return TakeText(f);
  }
};

// The abstraction must be called abs1, the name Build looks for.
const char kSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";
const char kTwoBranches[] = "void main() { int x; int y; if (x > 0) y = 1; if (y > 0) x = 1; }";

TEST_F(CheckLoopTest, IterationsAreCountedAsPredicateOrLtsIterations) {
  ProcManager& pm = Build(kTwoBranches, kSpec);
  Verdict v;
  bool again;
  Core(v, again);
  EXPECT_EQ(Statistics::predIterations, 1);
  EXPECT_EQ(Statistics::ltsIterations, 0);
  // New seed branches: another predicate iteration, counted by branches.
  ConstLocPtrSet two(pm.branchLocs.begin(), pm.branchLocs.end());
  ASSERT_EQ(two.size(), 2u);
  // The only change between the first two iterations, so it is what makes the second a predicate
  // iteration.
  pm.SetSeedBranches(two);
  std::string out = Core(v, again);
  EXPECT_EQ(Statistics::predIterations, 2);
  EXPECT_EQ(Statistics::ltsIterations, 0);
  EXPECT_EQ(Statistics::seedBranches, 2);
  // Nothing changed since the last extraction.
  Core(v, again);
  EXPECT_EQ(Statistics::predIterations, 2);
  EXPECT_EQ(Statistics::ltsIterations, 1);
  EXPECT_EQ(Statistics::iterations, 3);
  EXPECT_NE(out.find("starting iteration number 2 ...\n"), std::string::npos) << out;
  // The faked extraction builds no states, so both the single component's count and the total are
  // 0.
  EXPECT_NE(out.find("global states : ( 0 ) = 0\n"), std::string::npos) << out;
}

TEST_F(CheckLoopTest, HoldingRelationWritesTheOneByteFile) {
  Build(kTwoBranches, kSpec);
  script.holds = true;
  // Both variables start with the opposite of the expected result, so a core that left them alone
  // would fail the test.
  Verdict v = Verdict::kUndecided;
  bool again = true;
  std::string out = Core(v, again);
  EXPECT_FALSE(again);
  EXPECT_EQ(v, Verdict::kHolds);
  EXPECT_NE(out.find("simulation checked in "), std::string::npos) << out;
  EXPECT_NE(out.find("conformance relation exists !!\n"), std::string::npos) << out;
  // Compares the whole content, so even a trailing newline would fail.
  EXPECT_EQ(CeOut(), "1");
}

// The check's own state count reaches the statistics through the loop;
// the global state count of a smaller system does not lower it.
TEST_F(CheckLoopTest, TheChecksStateCountRaisesTheLargestStateCount) {
  Build(kTwoBranches, kSpec);
  script.holds = true;
  // The fixture does not save these two, so the test restores them itself.
  const BigInt savedMax = Statistics::maxStateNum;
  const long savedCount = SimChecker::variableCount;
  Statistics::maxStateNum = BigInt(0L);
  // FakeCheck leaves this number alone, so it still stands when the loop reads it after the check.
  // The global state count is 0 here, and the maximum must stay at 123456.
  SimChecker::variableCount = 123456;
  Verdict v = Verdict::kUndecided;
  bool again = true;
  Core(v, again);
  EXPECT_EQ(Statistics::maxStateNum, BigInt(123456L));
  Statistics::maxStateNum = savedMax;
  SimChecker::variableCount = savedCount;
}

TEST_F(CheckLoopTest, WithRefinementOnButNoRefinerAFailedCheckIsUndecided) {
  Build(kTwoBranches, kSpec);
  Database::CEGAR = true;
  // Core always passes kPhases, so this test calls CegarCore itself with the refiner left null.
  LoopPhases noRefiner{FakeExtract, FakeCheck, nullptr, FakeGenerate};
  Verdict v = Verdict::kHolds;
  testing::internal::CaptureStdout();
  bool again = CegarCore(noRefiner, v);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(again);
  EXPECT_EQ(v, Verdict::kUndecided);
  EXPECT_NE(out.find("abstract counter-example found; it cannot be checked ...\n"), std::string::npos);
  // An abstract counterexample that nobody checked must not be reported as a violation.
  EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;
}

// Without refinement the generated counterexample decides; a file left by
// its display goes unless the counterexample is real.
TEST_F(CheckLoopTest, GeneratedCounterexampleDecidesWithoutRefinement) {
  Build(kTwoBranches, kSpec);
  // With refinement off, the answer of FakeGenerate decides and FakeRefine's is not wanted.
  Database::CEGAR = false;
  struct Row {
    CEGenResult r;
    Verdict v;
    const char* line;
    const char* absent;
    bool fileStays;
  } rows[] = {
      {CEGenResult::kReal, Verdict::kViolated, "conformance relation does not exist !!\n", "spurious", true},
      {CEGenResult::kSpurious, Verdict::kUndecided, "spurious counter-example detected !!\n", "does not exist",
       false},
      {CEGenResult::kUndecided, Verdict::kUndecided, "", "spurious", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.r));
    script.generated = r.r;
    // Written anew for each row, since the row before may have removed it. CeOut reads ce.out, so
    // the last check of the loop needs CE_FILE to name that same file.
    FILE* f = std::fopen((dir + "/" + Database::CE_FILE).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("lock\n", f);
    std::fclose(f);
    Verdict v = Verdict::kHolds;
    bool again;
    std::string out = Core(v, again);
    EXPECT_FALSE(again);
    EXPECT_EQ(v, r.v);
    // An empty expected line is found in any output, so for the undecided row only the absent text
    // and the file count.
    EXPECT_NE(out.find(r.line), std::string::npos) << out;
    EXPECT_EQ(out.find(r.absent), std::string::npos) << out;
    EXPECT_EQ(CeOut() != "<none>", r.fileStays);
  }
}

TEST_F(CheckLoopTest, RefinerAnswersMapToTheirMessages) {
  Build(kTwoBranches, kSpec);
  Database::CEGAR = true;
  struct Row {
    RefineResult r;
    bool again;
    Verdict v;
    const char* lines;
  } rows[] = {
      {RefineResult::kCeValid, false, Verdict::kViolated, "conformance relation does not exist !!\n"},
      {RefineResult::kCeInvalidRefined, true, Verdict::kUndecided,
       "spurious counter-example detected !!\nabstraction refined !!\n"},
      {RefineResult::kCeInvalidNotRefined, false, Verdict::kUndecided,
       "spurious counter-example detected !!\nabstraction not refined !!\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.r));
    script.refined = r.r;
    Verdict v = Verdict::kUndecided;
    bool again;
    std::string out = Core(v, again);
    EXPECT_EQ(again, r.again);
    EXPECT_EQ(v, r.v);
    // Where a row has two messages they are searched as one string, so they must be printed
    // directly after each other.
    EXPECT_NE(out.find(r.lines), std::string::npos) << out;
  }
  // A refined abstraction runs another iteration, until one ends.
  script.refined = RefineResult::kCeInvalidRefined;
  // The rows above have already run extractions, so the loop's own number is taken as a
  // difference.
  int before = script.extracts;
  testing::internal::CaptureStdout();
  script.holds = false;
  struct Flip {
    // False for checks 1 and 2 and true for the third. Both failures are answered with a refined
    // abstraction, so the loop extracts three times before it ends with kHolds.
    static bool Check() { return ++script.checks > 2; }
  };
  script.checks = 0;
  Verdict v = CegarLoop(LoopPhases{FakeExtract, Flip::Check, FakeRefine, FakeGenerate});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, Verdict::kHolds);
  EXPECT_EQ(script.extracts - before, 3);
}

TEST_F(CheckLoopTest, NumberedAssertionChecksRunBetweenStartAndEnd) {
  // Set before Build, which replaces specName with the abstraction's own specification unless this
  // option is on.
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  Build("void assert(int c); void main() { int x; x = 1; assert(x == 1); assert(x == 2); assert(x == 3); }",
        kSpec);
  // With three assertions and both bounds at 2, only the middle one is checked. The first is still
  // announced, but the third is not.
  Database::START_ITER = 2;
  Database::END_ITER = 2;
  script.holds = true;
  testing::internal::CaptureStdout();
  Verdict v = CegarLoop(kPhases);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, Verdict::kHolds);
  EXPECT_NE(out.find("assertion failure check #1 at "), std::string::npos) << out;
  EXPECT_NE(out.find("assertion failure check #2 at "), std::string::npos) << out;
  EXPECT_EQ(out.find("assertion failure check #3"), std::string::npos) << out;
  // Number 1 appears in the output without reaching the check phase, so one location is recorded,
  // that of x == 2.
  ASSERT_EQ(script.checkedLocs.size(), 1u);
  EXPECT_NE(script.checkedLocs[0].find("P0::x == 2"), std::string::npos) << script.checkedLocs[0];
}

// One check that cannot decide makes the whole run undecided, even when a
// later one holds.
TEST_F(CheckLoopTest, NumberedChecksCombineTheirVerdicts) {
  Database::CHECK_ASSERTION_FAILURE = true;
  Database::CONF_TYPE = Database::CONF_REACH;
  Database::specName = Database::ASSERTION_FAILURE_SPEC;
  Build("void assert(int c); void main() { int x; x = 1; assert(x == 1); assert(x == 2); }", kSpec);
  struct FirstFails {
    // Fails the first check and passes the second. With no refiner and an undecided generator, the
    // first assertion stays undecided.
    static bool Check() { return ++script.checks > 1; }
  };
  testing::internal::CaptureStdout();
  Verdict v = CegarLoop(LoopPhases{FakeExtract, FirstFails::Check, nullptr, FakeGenerate});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, Verdict::kUndecided);
  // Shows that the loop went on to the second assertion after the undecided one.
  EXPECT_EQ(script.checks, 2);
}

TEST_F(CheckLoopTest, TimeLimitStopsAfterTheFirstExtraction) {
  Build(kTwoBranches, kSpec);
  Database::MAX_TIME_LIMIT = 0;
  // Two milliseconds, so that some time has certainly passed when a limit of 0 is tested.
  usleep(2000);
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // If the core returned instead of stopping, exit code 0 would fail the expected 1.
  EXPECT_EXIT(FatalOnStdout([] {
                Verdict v;
                CegarCore(kPhases, v);
                std::exit(0);
              }),
              testing::ExitedWithCode(1), "time limit exceeded ...");
}

}  // namespace
}  // namespace test
}  // namespace zorva
