// Error explanation on components built from C: the numbering of the
// variables and the clauses written for them, the files handed to the
// solver, and, with the real solver stand-in, that every solution of the
// encoding decodes to a run of the component that avoids ERROR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "ConcCEDag.h"
#include "Database.h"
#include "Explain.h"
#include "L1AbsState.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

// A file that cannot be opened reads as an empty string, so the comparison in the test fails
// instead of the helper.
std::string ReadFile(const std::string& name) {
  std::ifstream f(name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A final newline adds no empty element: "1 0\n-1 0\n" gives two lines, which lets tests compare
// the size with the clause count.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) r.push_back(line);
  return r;
}

// Two locks around an optional inner pair; every run is successful.
const char kTwoPaths[] =
    "void lock(void); void unlock(void);\n"
    "void main(int x) { lock(); if (x > 0) { unlock(); lock(); } unlock(); return; }\n";
// The second unlock is an error when x > 0.
const char kBad[] =
    "void lock(void); void unlock(void);\n"
    "void main(int x) { lock(); unlock(); if (x > 0) { unlock(); } return; }\n";
// Safe and Locked alternate, so a second lock or a second unlock in a row enters ERROR. The
// predicate on x lets the model of main tell the two sides of the branch apart.
const char kSpec[] =
    "LockP = ( lock -> return {} -> STOP ).\n"
    "UnlockP = ( unlock -> return {} -> STOP ).\n"
    "Safe = ( lock -> Locked | unlock -> ERROR | return {} -> STOP ), "
    "Locked = ( unlock -> Safe | lock -> ERROR ).\n"
    "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
    "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
    "cproc main { predicate x > 0; }\n"
    "cprog prog = main { abstract abs1, { 1 }, Safe; }\n";

// Explain uses fixed file names, so each test runs in a temporary directory of its own. The
// Database settings are global and are saved and put back around the test.
class ExplainTest : public WithComponents<RealProverTest> {
 protected:
  // The initializers run when the fixture is constructed, so they hold the values from before
  // SetUp changes them.
  struct Saved {
    int impl = Database::IMPL_TYPE, conf = Database::CONF_TYPE;
    bool noSilent = Database::NO_SILENT_TRANS, specSeed = Database::INIT_SEEDS_FROM_SPEC;
    std::string ceFile = Database::CE_FILE;
    int actionWeight = Database::ACTION_WEIGHT, predWeight = Database::PRED_WEIGHT;
    int unwind = Database::ADDITIONAL_UNWIND;
  } kept;
  std::string oldDir, dir;

  void SetUp() override {
    WithComponents<RealProverTest>::SetUp();
    Database::IMPL_TYPE = Database::IMPL_C;
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::NO_SILENT_TRANS = false;
    Database::INIT_SEEDS_FROM_SPEC = true;
    Database::CE_FILE.clear();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir = cwd;
    // A writable array is needed: mkdtemp replaces the X characters in place, and dir is copied
    // from the result.
    char tmpl[] = "/tmp/explain-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // The process must leave the directory before it is removed, and later tests need a valid
    // working directory.
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    Database::IMPL_TYPE = kept.impl;
    Database::CONF_TYPE = kept.conf;
    Database::NO_SILENT_TRANS = kept.noSilent;
    Database::INIT_SEEDS_FROM_SPEC = kept.specSeed;
    Database::CE_FILE = kept.ceFile;
    Database::ACTION_WEIGHT = kept.actionWeight;
    Database::PRED_WEIGHT = kept.predWeight;
    Database::ADDITIONAL_UNWIND = kept.unwind;
    WithComponents<RealProverTest>::TearDown();
  }

  // Builds the component from the C text under kSpec and extracts its implementation states.
  // FirstRun, Init and Succs need that model, so each test begins here.
  ProcManager& Model(const std::string& c) {
    ProcManager& pm = Build(c, kSpec);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ModelExtractor::Run(false));
    testing::internal::GetCapturedStdout();
    return pm;
  }
  // The first initial state (by creation).
  static const ImplState* Init(const ProcManager& pm) {
    ImplStateSet init = pm.GetInitImplStates();
    EXPECT_FALSE(init.empty());
    return *init.begin();
  }
  // Maps each action to the set of its successors; an empty map means that the state is final.
  static ImplSuccMap Succs(const ImplState* s) {
    ImplSuccMap m;
    testing::internal::CaptureStdout();
    s->GetSuccsAndActions({}, {}, m);
    testing::internal::GetCapturedStdout();
    return m;
  }
  // The run that takes the first action and successor each time, n states.
  static ConcCEDag FirstRun(const ProcManager& pm, size_t n) {
    ConcCEDag d;
    const ImplState* s = Init(pm);
    for (size_t i = 0; i < n; ++i) {
      d.stateLabel.push_back(new CL1AbsState(s));
      ImplSuccMap m = Succs(s);
      // The edge is entered before it is known whether the state has a successor. If it has none,
      // the edge is cleared again below: with n = 4 and a third state that is final, the result is
      // three nodes with edges {1}, {2}, {}.
      d.trans.push_back(i + 1 < n ? std::set<L2AbsState>{static_cast<L2AbsState>(i + 1)}
                                  : std::set<L2AbsState>{});
      // The last node gets an empty action, since no step leaves it; this keeps the three vectors
      // the same length.
      if (m.empty() || i + 1 == n) {
        d.actLabel.push_back(Action());
        if (m.empty()) {
          d.trans.back().clear();
          break;
        }
        continue;
      }
      d.actLabel.push_back(m.begin()->first);
      s = *m.begin()->second.begin();
    }
    return d;
  }
  // The clause lines written so far; the file is closed first.
  static std::vector<std::string> Clauses(Explain& e) {
    // Closing flushes the buffered clauses; reading before that could miss some of them.
    e.CloseClauseFile();
    return SplitLines(ReadFile(Explain::kClauseFile));
  }
  // Returns the first useful location whose having predicates matches the flag, or null when there
  // is none, which the caller must check.
  static const ContLoc* LocWithPreds(const ProcManager& pm, bool withPreds) {
    for (const ContLoc* l : pm.usefulLocs)
      if (AbsOf(l).preds.preds.empty() != withPreds) return l;
    return nullptr;
  }
};

TEST_F(ExplainTest, ClauseWriters) {
  ProcManager& pm = Model(kBad);
  ConcCEDag ce = FirstRun(pm, 1);
  Explain e(ce, pm);
  // StartIteration begins an empty clause file and sets the clause count and the variable
  // numbering back. Each case below calls it again, so it sees only its own lines.
  e.StartIteration(2);
  struct Case {
    const char* what;
    std::vector<int> operands;
    std::vector<std::string> lines;
  };
  // The clauses say that variable 5 holds exactly when all operands hold. With no operands the
  // conjunction is true, so 5 is forced. For {1, -2} the first two clauses give 5 implies 1 and
  // not 2, the third gives the converse.
  const std::vector<Case> equivs = {
      {"no operands", {}, {"5 0"}},
      {"one operand", {2}, {"-5 2 0", "5 -2 0"}},
      {"literals", {1, -2}, {"-5 1 0", "-5 -2 0", "5 -1 2 0"}},
  };
  for (const Case& c : equivs) {
    e.StartIteration(2);
    e.AddAndEquiv(c.operands, 5);
    EXPECT_EQ(Clauses(e), c.lines) << c.what;
    EXPECT_EQ(e.clauseCount, static_cast<int>(c.lines.size())) << c.what;
  }
  // One clause for each pair forbids both being true, so n variables need n(n-1)/2 clauses: none
  // for 0 or 1 variable, three for 3.
  const std::vector<std::pair<std::set<unsigned>, std::vector<std::string>>> amo = {
      {{}, {}},
      {{4}, {}},
      {{1, 2, 3}, {"-2 -1 0", "-3 -1 0", "-3 -2 0"}},
  };
  for (const auto& [vars, lines] : amo) {
    e.StartIteration(2);
    e.AddAtMostOne(vars);
    EXPECT_EQ(Clauses(e), lines) << vars.size() << " variables";
  }
  // No initial state: the empty clause, then the step's empty variable.
  e.StartIteration(2);
  e.AddStepImplStates({}, 0);
  EXPECT_EQ(Clauses(e), (std::vector<std::string>{"0", "-1 0"}));
  EXPECT_EQ(e.emptyVars, std::vector<int>{1});
  // Numbering starts at 1 and only the empty variable was handed out, so the next free number is
  // 2.
  EXPECT_EQ(e.nextVar, 2u);
}

TEST_F(ExplainTest, Numbering) {
  ProcManager& pm = Model(kBad);
  ConcCEDag ce = FirstRun(pm, 1);
  Explain e(ce, pm);
  // With one predicate at the location, the highest cost expected below is 1 * 3 = 3.
  Database::PRED_WEIGHT = 3;
  e.StartIteration(3);
  const ContLoc* with = LocWithPreds(pm, true);
  const ContLoc* without = LocWithPreds(pm, false);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  // The two-clause equivalence checked below holds only for a location with exactly one predicate.
  ASSERT_EQ(AbsOf(with).preds.preds.size(), 1u);

  // Same key and step: same variable, nothing written.
  const unsigned l0 = e.GetContLocVar(with, 0);
  EXPECT_EQ(e.GetContLocVar(with, 0), l0);
  const unsigned l1 = e.GetContLocVar(with, 1);
  EXPECT_NE(l1, l0);
  Action a = ce.actLabel.empty() ? Action() : ce.actLabel[0];
  const unsigned a0 = e.GetActionVar(a, 0);
  EXPECT_EQ(e.GetActionVar(a, 0), a0);
  // The first part of the stored pair is the step, here 0.
  EXPECT_EQ(e.actionOfVar.at(a0).first, 0u);
  EXPECT_EQ(e.clauseCount, 0);

  // A valuation of a location with one predicate: below its predicate
  // variable, and equivalent to it.
  const unsigned pv = e.GetPValVar(PVal(1), 0, with);
  // The map is indexed by step; step 0 holds a single predicate variable at this point, so begin()
  // finds it.
  const unsigned predVar = e.predValVarMap[0].begin()->second;
  EXPECT_LT(pv, predVar);
  EXPECT_EQ(e.maxPredCost, 3);
  std::vector<std::string> lines = Clauses(e);
  ASSERT_EQ(lines.size(), 2u);
  // PVal(1) makes the single predicate true, so the valuation variable and the predicate variable
  // imply each other without a negated operand.
  EXPECT_EQ(lines[0], "-" + std::to_string(pv) + " " + std::to_string(predVar) + " 0");
  EXPECT_EQ(lines[1], std::to_string(pv) + " -" + std::to_string(predVar) + " 0");

  // The same valuation at another location and step: new variables. A
  // location without predicates writes nothing and costs nothing.
  e.StartIteration(3);
  const unsigned p1 = e.GetPValVar(PVal(0), 1, with);
  const unsigned p2 = e.GetPValVar(PVal(0), 1, without);
  const unsigned p3 = e.GetPValVar(PVal(0), 2, with);
  EXPECT_NE(p1, p2);
  EXPECT_NE(p1, p3);
  EXPECT_EQ(e.GetPValVar(PVal(0), 1, with), p1);
  // Remembered so that the last check can show that the location with predicates did write
  // clauses; otherwise the zero count for the other one would prove little.
  const int before = e.clauseCount;
  e.StartIteration(3);
  e.GetContLocVar(without, 0);
  e.GetPValVar(PVal(0), 0, without);
  EXPECT_EQ(e.clauseCount, 0);
  EXPECT_EQ(e.maxPredCost, 0);
  EXPECT_GT(before, 0);

  // The error state is forced false wherever it gets a variable, in
  // reachability only.
  for (bool ltl : {false, true}) {
    e.StartIteration(3);
    e.isLtl = ltl;
    // State 4 is made the error state for this test only. State 2 gets a variable as well, to show
    // that no clause is written for an ordinary state.
    e.errorState = 4;
    const unsigned v0 = e.GetSpecStateVar(4, 0);
    e.GetSpecStateVar(2, 0);
    const unsigned v2 = e.GetSpecStateVar(4, 2);
    // Asking again returns the old variable and must not write the unit clause twice: the expected
    // list has one line for step 0 and one for step 2.
    EXPECT_EQ(e.GetSpecStateVar(4, 2), v2);
    std::vector<std::string> want;
    if (!ltl) want = {"-" + std::to_string(v0) + " 0", "-" + std::to_string(v2) + " 0"};
    EXPECT_EQ(Clauses(e), want) << (ltl ? "ltl" : "reach");
    EXPECT_EQ(e.specStateOfVar.at(v2), std::make_pair(2u, 4));
  }
}

TEST_F(ExplainTest, SolverFiles) {
  ProcManager& pm = Model(kBad);
  ConcCEDag ce = FirstRun(pm, 1);
  Explain e(ce, pm);
  testing::internal::CaptureStdout();
  e.StartIteration(2);
  // Only step 0 is encoded, which is enough for a formula that has a solution.
  e.AddStepImplStates(pm.GetInitImplStates(), 0);
  const bool found = e.RunPBS();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(found);
  // The header declares the highest variable + 1 and every clause.
  const std::string cnf = ReadFile(Explain::kCnfFile);
  const std::string clauses = ReadFile(Explain::kClauseFile);
  // The CNF file must be the header followed by the clause file unchanged, so both files have to
  // be complete when RunPBS returns.
  EXPECT_EQ(cnf, "p cnf " + std::to_string(e.nextVar) + " " + std::to_string(e.clauseCount) + "\n" +
                     clauses);
  EXPECT_EQ(static_cast<size_t>(e.clauseCount), SplitLines(clauses).size());
  // An empty objective: no terms, goal 1.
  EXPECT_EQ(ReadFile(Explain::kGoalFile), "# PBType: SE\n# PBGoal: 1\n# PBObj : MIN\n# NumCoef: 0\n");
  const ImplState* init = Init(pm);
  // The solver's assignment must choose the initial state for step 0.
  EXPECT_EQ(e.trueVars.count(e.implStateVarMap[0].at(init)), 1u);

  // The goal is one more than the sum of the weights: 3 + 4 + 2 + 1 = 10, just as the empty
  // objective gave 0 + 1 = 1. The repeated variable 1 stays a term of its own and is counted in
  // NumCoef.
  e.AddObjective(1, 3);
  e.AddObjective(2, 4);
  e.AddObjective(1, 2);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(e.RunPBS());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFile(Explain::kGoalFile),
            "# PBType: SE\n# PBGoal: 10\n# PBObj : MIN\n# NumCoef: 3\nv1 c3\nv2 c4\nv1 c2\n");
  // The clause file was reopened for appending.
  e.AddClause({1});
  e.CloseClauseFile();
  EXPECT_EQ(ReadFile(Explain::kClauseFile), clauses + "1 0\n");
}

// The answers that are not failures: no solution, or an assignment that
// satisfies the formula and gives step 0 one implementation state.
TEST_F(ExplainTest, SolverAnswers) {
  ProcManager& pm = Model(kBad);
  ConcCEDag ce = FirstRun(pm, 1);
  Explain e(ce, pm);
  e.StartIteration(2);
  // From here on the solver's files are written by hand, so that ReadResults can be tested without
  // running the solver.
  e.CloseClauseFile();
  e.nextVar = 3;
  // Both variables belong to step 0, so either of them alone gives that step its implementation
  // state.
  e.implStateOfVar[1] = {0, Init(pm)};
  e.implStateOfVar[2] = {0, Init(pm)};
  {
    std::ofstream cnf(Explain::kCnfFile);
    // The two clauses ask for exactly one of variables 1 and 2, which both accepted answers below
    // satisfy.
    cnf << "p cnf 3 2\n1 2 0\n-1 -2 0\n";
  }
  struct Case {
    const char* what;
    const char* output;
    bool found;
    std::set<unsigned> trueVars;
  };
  const std::vector<Case> cases = {
      {"no solution", "Result is     : UNS\n", false, {}},
      {"no solution, text around", "PBS 1.0\nsearching\nResult is     : UNS\n", false, {}},
      {"an assignment after the result is not read", "Result is     : UNS\n"
       "Variable Assignments Satisfying CNF Formula:\n1 -2 -3\nResult is     : SAT\n", false, {}},
      {"one line", "Variable Assignments Satisfying CNF Formula:\n-1 2 -3\nResult is     : SAT\n", true, {2}},
      {"split over lines", "x Variable Assignments Satisfying CNF Formula: y\n1\n-2\n-3\n"
       "Result is     : SAT\nignored\n", true, {1}},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the stream, so the whole answer is on disk before it is read.
      std::ofstream out(Explain::kResultFile);
      out << c.output;
    }
    // A leftover value shows that a found assignment replaces the set instead of adding to it.
    e.trueVars = {99};
    testing::internal::CaptureStdout();
    const bool found = e.ReadResults();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(found, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(e.trueVars, c.trueVars) << c.what;
    }
  }
}

// Every solution, each blocked in turn, is a run of the component from its
// initial state that never lets the specification reach ERROR, and that
// ends in a state without successors unless it uses every step.
TEST_F(ExplainTest, EverySolutionIsASuccessfulRun) {
  struct Case {
    const char* program;
    size_t ceLength;
    size_t minSolutions;
  };
  // kTwoPaths has a successful run for either value of the branch, so at least two are wanted. In
  // kBad only the run that skips the second unlock avoids ERROR.
  for (const Case& c : {Case{kTwoPaths, 4, 2}, Case{kBad, 6, 1}}) {
    SCOPED_TRACE(c.program);
    // The second case parses the same process names again and needs an empty specification and
    // component table.
    ResetSpecAndComponents();
    ProcManager& pm = Model(c.program);
    ConcCEDag ce = FirstRun(pm, c.ceLength);
    Database::ADDITIONAL_UNWIND = 12;
    Explain e(ce, pm);
    testing::internal::CaptureStdout();
    e.Prepare();
    e.Encode();
    std::string out = testing::internal::GetCapturedStdout();
    const LtsInfo& lts = Database::GetSpecLts(Database::specName);
    const int error = lts.GetStateId(Database::ERROR_STATE);
    std::set<std::vector<const ImplState*>> seen;
    size_t solutions = 0;
    // The limit of 50 keeps a blocking clause without effect from looping for ever; reaching it
    // fails the last check.
    for (; solutions < 50; ++solutions) {
      testing::internal::CaptureStdout();
      const bool found = e.RunPBS();
      if (found) e.DisplayPBSResultsSpurious(pm);
      out = testing::internal::GetCapturedStdout();
      if (!found) break;
      std::vector<const ImplState*> run;
      for (unsigned k = 0; k <= e.lastStep; ++k) run.push_back(e.SuccessImpls.at(k));
      EXPECT_TRUE(seen.insert(run).second) << "a blocked run came back";
      EXPECT_EQ(pm.GetInitImplStates().count(run[0]), 1u);
      // All specification states reachable along the run are followed together, as a
      // nondeterministic process may be in several. They start from the state named after the
      // process.
      std::set<int> specStates{lts.GetStateId(lts.name)};
      for (unsigned k = 0; k < e.lastStep; ++k) {
        ASSERT_EQ(e.SuccessActions.count(k), 1u) << "step " << k;
        const Action a = e.SuccessActions.at(k);
        ImplSuccMap m = Succs(run[k]);
        // Indexing with an unknown action yields an empty set, so a wrong step fails the count
        // check rather than throwing.
        EXPECT_EQ(m[a].count(run[k + 1]), 1u) << "step " << k << " on " << a.ToString();
        std::set<int> next;
        for (int q : specStates) {
          std::set<std::string> names;
          lts.GetSuccsOnAction(q, a, names);
          for (const std::string& n : names) next.insert(lts.GetStateId(n));
        }
        specStates = next;
        EXPECT_EQ(specStates.count(error), 0u) << "ERROR after step " << k;
      }
      // The run has lastStep + 1 states. If that is fewer than depth, the encoding had steps left,
      // and stopping is allowed only at a state without successors.
      if (e.lastStep + 1 < e.depth) {
        EXPECT_TRUE(Succs(run.back()).empty()) << "the run stops early";
      }
      // Block it, as a spurious run is.
      std::vector<int> block;
      // Only state and action variables go into the clause: true variables 3 and 7 would give "-3
      // -7 0". Other true variables are left out, since with them the same run could return under
      // a different auxiliary assignment.
      for (unsigned v : e.trueVars)
        if (e.implStateOfVar.count(v) != 0 || e.actionOfVar.count(v) != 0)
          block.push_back(-static_cast<int>(v));
      e.AddClause(block);
    }
    EXPECT_GE(solutions, c.minSolutions);
    EXPECT_LT(solutions, 50u) << "the solutions do not run out";
  }
}

}  // namespace
}  // namespace test
}  // namespace zorva
