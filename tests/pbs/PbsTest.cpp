// The installed pseudo-Boolean solver on generated and hand-made instances.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PbsRun.h"

namespace {

using zpbs::Answer;
using zpbs::Instance;
using zpbs::ToolRun;

namespace fs = std::filesystem;

// Call puts these after "-f x.cnf". Tests of the command line itself go to RunTool directly, so
// that they control the full list.
const std::vector<std::string> kStdArgs = {"-D", "1", "-I", "-a"};

struct Case {
  const char* name;
  Instance in;
  // Covers the goal as well: clauses that can be satisfied only above the goal count as false.
  bool sat;
  int64_t objective;          // when sat
  // Left empty where several assignments share the optimum; the objective is then still checked.
  std::vector<int> expected;  // literals the optimum must hold, where it is unique
};

// Inputs lie in work_ and captured output in cap_, so that a test can list work_ and find just
// what it wrote there plus anything the tool left behind.
class Pbs : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pbs-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    work_ = root_ / "work";
    cap_ = root_ / "cap";
    fs::create_directory(work_);
    fs::create_directory(cap_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The tool looks for the goal under the clause file's full name with ".pb" added, so the pair
  // must be written together: x.cnf and x.cnf.pb.
  void Write(const std::string& cnf, const std::string& goal, const std::string& name = "x.cnf") {
    zpbs::Spit(work_ / name, cnf);
    zpbs::Spit(work_ / (name + ".pb"), goal);
  }
  // PBS -f x.cnf -D 1 -I -a, plus extra.
  ToolRun Solve(const Instance& in, const std::vector<std::string>& extra = {}) {
    Write(in.CnfText(), in.GoalText());
    return Call(extra);
  }
  // Runs on whatever x.cnf and x.cnf.pb now hold, whereas Solve overwrites both first. Tests with
  // hand-written or malformed text use Write and then Call.
  ToolRun Call(const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"-f", "x.cnf"};
    args.insert(args.end(), kStdArgs.begin(), kStdArgs.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return zpbs::RunTool(args, work_, cap_, env);
  }

  // Each case solved, checked against its expected answer and the brute force.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ToolRun r = Solve(c.in);
      // A failed ASSERT leaves RunCases, so the remaining cases are skipped; a failed EXPECT lets
      // them run.
      ASSERT_EQ(r.rc, 0) << r.err;
      Answer a = zpbs::ParseAnswer(r.out, c.in.vars);
      ASSERT_TRUE(a.parsed) << a.why << "\n" << r.out;
      ASSERT_EQ(a.sat, c.sat) << r.out;
      zpbs::Optimum best = zpbs::BruteForce(c.in);
      // The brute force is held against the table too, so a wrong hand-made expectation shows up
      // separately from a wrong answer of the tool.
      EXPECT_EQ(best.found, c.sat);
      if (!c.sat) continue;
      EXPECT_TRUE(c.in.Satisfies(a.value));
      EXPECT_EQ(c.in.Objective(a.value), c.objective);
      EXPECT_EQ(best.value, c.objective);
      for (int l : c.expected)
        EXPECT_EQ(a.value[static_cast<size_t>(l > 0 ? l : -l)], l > 0) << "literal " << l;
    }
  }

  fs::path root_, work_, cap_;
};

// A goal that never binds: above the sum of all positive weights.
int64_t LooseGoal(const Instance& in) {
  // Starting at 1 puts the goal above the largest sum that can be reached. Weights 2, -3 and 4
  // give 1 + 2 + 4 = 7, while the largest sum is 6.
  int64_t s = 1;
  for (const auto& t : in.terms) s += t.second > 0 ? t.second : 0;
  return s;
}

// Checks a run against the brute-force optimum.
void ExpectOptimal(const Instance& in, const ToolRun& r) {
  // The ASSERTs return from this helper, not from the test, so a caller that loops has to ask
  // HasFatalFailure itself.
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Answer a = zpbs::ParseAnswer(r.out, in.vars);
  ASSERT_TRUE(a.parsed) << a.why << "\n" << r.out;
  zpbs::Optimum best = zpbs::BruteForce(in);
  ASSERT_EQ(a.sat, best.found) << r.out;
  if (!a.sat) return;
  EXPECT_TRUE(in.Satisfies(a.value)) << r.out;
  // Compares the tool's answer with the goal directly, without going through the brute force.
  EXPECT_LE(in.Objective(a.value), in.goal) << r.out;
  EXPECT_EQ(in.Objective(a.value), best.value) << r.out;
}

// ------------------------------------------------------------ random instances

// Deterministic across standard libraries: only the raw engine is used.
struct Gen {
  explicit Gen(uint32_t seed) : rng(seed) {}
  // Gives 0 to n - 1; n must be positive, as the remainder by 0 is undefined.
  int Below(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  // Both ends are included: Between(1, 4) is 1 + Below(4), so 1 to 4.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  std::mt19937 rng;
};

// The seed fixes the instance through the order of the draws. Adding, removing or moving one draw
// changes the instances that the seeds stand for.
Instance RandomInstance(uint32_t seed) {
  Gen g(seed);
  Instance in;
  // At most 20 variables, so that BruteForce can check the result in reasonable time.
  in.vars = g.Between(1, 20);
  // From none up to 3 * vars + 2 clauses; with 20 variables that is at most 62.
  int clauses = g.Below(3 * in.vars + 3);
  for (int c = 0; c < clauses; ++c) {
    std::vector<int> cl;
    int len = g.Between(1, 4);  // units and repeated literals occur
    for (int i = 0; i < len; ++i) {
      int v = g.Between(1, in.vars);
      cl.push_back(g.Below(2) ? v : -v);
    }
    in.clauses.push_back(cl);
  }
  int terms = g.Below(in.vars + 4);  // a variable may come twice or not at all
  // The braces matter: a braced list is evaluated from left to right, so the variable is drawn
  // before the weight with any compiler.
  for (int t = 0; t < terms; ++t) in.terms.push_back({g.Between(1, in.vars), g.Between(-6, 9)});
  int64_t lo = 0, hi = 0;
  for (const auto& t : in.terms) (t.second < 0 ? lo : hi) += t.second;
  // One half of the draws gives a goal that cannot bind, the other a goal from lo - 1 to hi + 1.
  // Weights -3 and 5 give lo = -3 and hi = 5, so goals from -4 to 6; -4 is below any possible sum
  // and so has no solution.
  in.goal = g.Below(2) ? LooseGoal(in) : lo - 1 + g.Below(static_cast<int>(hi - lo + 3));
  return in;
}

TEST_F(Pbs, RandomInstancesReachTheBruteForceOptimum) {
  int sat = 0, unsat = 0;
  // Fixed seeds make a failure repeatable from the number in the trace.
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Instance in = RandomInstance(seed);
    ToolRun r = Solve(in);
    ExpectOptimal(in, r);
    (zpbs::BruteForce(in).found ? sat : unsat)++;
    // Stops at the first seed with a fatal failure instead of repeating it for the rest.
    if (HasFatalFailure()) return;
  }
  // The generator reaches both answers.
  EXPECT_GT(sat, 0);
  EXPECT_GT(unsat, 0);
}

TEST_F(Pbs, SameInputSameOutput) {
  for (uint32_t seed = 200; seed < 205; ++seed) {
    Instance in = RandomInstance(seed);
    // Where several assignments share the optimum the tool must also pick the same one, since the
    // full output is compared and not just the objective.
    ToolRun a = Solve(in), b = Solve(in);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.out, b.out) << "seed " << seed;
  }
}

// --------------------------------------------------------- hand-made instances


TEST_F(Pbs, NegativeWeights) {
  // Above any sum in these cases, so the goal plays no part and the weights alone decide.
  const int64_t big = 1000;
  // A negative weight makes setting the variable a gain. With clause {-1, 2}, setting 1 forces 2:
  // weights -5 and 3 sum to -2, which is worth it, but -2 and 3 sum to 1, so leaving both clear at
  // 0 is better. Repeated terms are summed first: -3 + 2 = -1 for variable 1 and 4 - 3 = 1 for
  // variable 2.
  RunCases(
           {
               {"unconstrained negatives are set", {3, {}, {{1, -2}, {2, 3}, {3, -1}}, big}, true, -3, {1, -2, 3}},
               {"a conflict keeps the larger gain", {3, {{-1, -3}}, {{1, -2}, {3, -1}}, big}, true, -2, {1, -2, -3}},
               {"a gain pays for a forced cost", {2, {{-1, 2}}, {{1, -5}, {2, 3}}, big}, true, -2, {1, 2}},
               {"a gain smaller than its cost", {2, {{-1, 2}}, {{1, -2}, {2, 3}}, big}, true, 0, {-1, -2}},
               {"a declared variable no clause uses", {4, {{1}}, {{4, -7}, {1, 2}}, big}, true, -5, {1, -2, -3, 4}},
               {"repeated terms add up", {2, {}, {{1, -3}, {2, 4}, {1, 2}, {2, -3}}, big}, true, -1, {1, -2}},
               {"all weights negative, clauses forbid pairs",
                {3, {{-1, -2}, {-2, -3}}, {{1, -4}, {2, -7}, {3, -4}}, big}, true, -8, {1, -2, 3}},
               {"large magnitudes", {2, {{-1, -2}}, {{1, -999999999999LL}, {2, -999999999998LL}}, big}, true,
                -999999999999LL, {1, -2}},
           });
}

TEST_F(Pbs, GoalBound) {
  // min Σw subject to the clauses and Σw <= goal: the bound only decides
  // whether the optimum is admissible.
  const Instance base = {3, {{1, 2}, {3}}, {{1, 5}, {2, 1}, {3, 2}}, 0};
  // Takes the instance by value, so base itself keeps its goal of 0.
  auto with = [](Instance in, int64_t g) {
    in.goal = g;
    return in;
  };
  // In base, clause {3} costs 2 and the cheaper way to meet {1, 2} costs 1, so the optimum is 3:
  // goal 3 admits it and goal 2 does not. Without terms the sum is 0, which fits goal 0 but not
  // goal -1.
  RunCases(
           {
               {"loose", with(base, 9), true, 3, {-1, 2, 3}},
               {"tight", with(base, 3), true, 3, {-1, 2, 3}},
               {"one below the optimum", with(base, 2), false, 0, {}},
               {"negative goal reached", {2, {}, {{1, -4}, {2, -1}}, -5}, true, -5, {1, 2}},
               {"negative goal out of reach", {2, {}, {{1, -4}, {2, -1}}, -6}, false, 0, {}},
               {"no terms, goal 0", {2, {{1, 2}}, {}, 0}, true, 0, {}},
               {"no terms, goal -1", {2, {{1, 2}}, {}, -1}, false, 0, {}},
               {"bound forces the cheap side", {2, {{1, 2}}, {{1, 3}, {2, 4}}, 3}, true, 3, {1, -2}},
           });
}

TEST_F(Pbs, Unsatisfiable) {
  // The goals here exclude no assignment, so the clauses alone rule out a solution. For the
  // pigeons, {1, 2}, {3, 4} and {5, 6} give each one a hole; odd variables are the first hole and
  // even ones the second, and the negative pairs forbid sharing.
  RunCases(
           {
               {"empty clause alone", {1, {{}}, {{1, 1}}, 2}, false, 0, {}},
               {"empty clause among satisfiable ones", {3, {{1, 2}, {}, {-3}}, {{1, 1}}, 2}, false, 0, {}},
               {"empty clause, no variables", {0, {{}}, {}, 1}, false, 0, {}},
               {"contradictory units", {1, {{1}, {-1}}, {}, 1}, false, 0, {}},
               {"all four clauses over two variables", {2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}, {}, 1}, false, 0, {}},
               {"three pigeons, two holes",
                {6, {{1, 2}, {3, 4}, {5, 6}, {-1, -3}, {-1, -5}, {-3, -5}, {-2, -4}, {-2, -6}, {-4, -6}}, {}, 1},
                false, 0, {}},
           });
}

// ------------------------------------------------------------------ format

TEST_F(Pbs, ExactOutput) {
  struct Exact {
    const char* name;
    Instance in;
    const char* out;
  };
  // Variables 4 to 9 of the twelve occur in no clause and no term, so either value would be
  // optimal; the expected text fixes them as false. Ten variables fill one line exactly and no
  // empty line may follow.
  const std::vector<Exact> cases = {
      {"no variables", {0, {}, {}, 1}, "Variable Assignments Satisfying CNF Formula:\nResult is     : SAT\n"},
      {"twelve variables, two lines",
       {12, {{1}, {-2}, {10}, {11}, {-12}}, {{3, 1}}, 5},
       "Variable Assignments Satisfying CNF Formula:\n"
       "1 -2 -3 -4 -5 -6 -7 -8 -9 10\n"
       "11 -12\n"
       "Result is     : SAT\n"},
      {"ten variables, one full line",
       {10, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}}, {}, 1},
       "Variable Assignments Satisfying CNF Formula:\n"
       "1 2 3 4 5 6 7 8 9 10\n"
       "Result is     : SAT\n"},
      {"unsatisfiable", {1, {{1}, {-1}}, {}, 1}, "Result is     : UNS\n"},
  };
  for (const Exact& c : cases) {
    // The text is compared directly instead of through ParseAnswer, so this test also guards the
    // format that ParseAnswer relies on.
    ToolRun r = Solve(c.in);
    EXPECT_EQ(r.rc, 0) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(Pbs, DimacsDetails) {
  // Comments, clauses over several lines, blank lines, CRLF, no final newline.
  struct Text {
    const char* name;
    const char* cnf;
    const char* goal;
    const char* out;
  };
  // The cost on variable 2 makes the solver clear it unless a clause needs it, which settles "1 2
  // 0" as 1 -2.
  const char* goal2 = "# PBType: SE\n# PBGoal: 5\n# PBObj : MIN\n# NumCoef: 1\nv2 c1\n";
  // Line ends do not end a clause, only 0 does: "-1", "2 0 1" and "0" on three lines are the
  // clauses {-1, 2} and {1}, hence the answer 1 2. Repeated clauses count towards the header, so
  // "1 1 0 -2 0" and "-2 0" make up the 3 it announces.
  const std::vector<Text> cases = {
      {"comments", "c first\np cnf 2 1\nc between\n1 2 0\n", goal2,
       "Variable Assignments Satisfying CNF Formula:\n1 -2\nResult is     : SAT\n"},
      {"clause over two lines", "p cnf 2 2\n-1\n 2 0 1\n0\n", goal2,
       "Variable Assignments Satisfying CNF Formula:\n1 2\nResult is     : SAT\n"},
      {"CRLF and blank lines", "p cnf 2 1\r\n\r\n-1 0\r\n", goal2,
       "Variable Assignments Satisfying CNF Formula:\n-1 -2\nResult is     : SAT\n"},
      {"no final newline", "p cnf 2 1\n2 0", goal2,
       "Variable Assignments Satisfying CNF Formula:\n-1 2\nResult is     : SAT\n"},
      {"two clauses on a line, duplicates", "p cnf 2 3\n1 1 0 -2 0\n-2 0\n", goal2,
       "Variable Assignments Satisfying CNF Formula:\n1 -2\nResult is     : SAT\n"},
      {"goal file with blank lines and CRLF", "p cnf 2 1\n1 2 0\n",
       "# PBType: SE\r\n# PBGoal: 5\r\n\r\n# PBObj : MIN\r\n# NumCoef: 1\r\nv1 c1\r\n\r\n",
       "Variable Assignments Satisfying CNF Formula:\n-1 2\nResult is     : SAT\n"},
  };
  for (const Text& c : cases) {
    // Written as raw text, since CnfText and GoalText produce just one regular layout.
    Write(c.cnf, c.goal);
    ToolRun r = Call();
    EXPECT_EQ(r.rc, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// --------------------------------------------------------------- bad input

TEST_F(Pbs, MalformedInputExitsTwoWithAMessage) {
  // Each case pairs one bad file with one of these good ones, so the rejection can be put down to
  // the bad file.
  const char* goodCnf = "p cnf 2 1\n1 2 0\n";
  const char* goodGoal = "# PBType: SE\n# PBGoal: 3\n# PBObj : MIN\n# NumCoef: 1\nv1 c1\n";
  // Supplies the three lines before NumCoef, so that a case spells out just the count and its
  // terms.
  auto goalWith = [](const std::string& body) { return "# PBType: SE\n# PBGoal: 3\n# PBObj : MIN\n" + body; };
  struct Bad {
    const char* name;
    std::string cnf, goal;
  };
  // The header counts are exact in both directions: one clause or term too many is refused like
  // one too few. The coefficient refused here has 14 digits, while NegativeWeights expects 12
  // digits to work.
  const std::vector<Bad> cases = {
      {"fewer clauses than the header", "p cnf 2 3\n1 0\n2 0\n", goodGoal},
      {"more clauses than the header", "p cnf 2 1\n1 0\n2 0\n", goodGoal},
      {"literal above the variables", "p cnf 2 1\n3 0\n", goodGoal},
      {"negative literal above the variables", "p cnf 2 1\n-3 0\n", goodGoal},
      {"no header", "1 2 0\n", goodGoal},
      {"clause before the header", "1 0\np cnf 2 1\n", goodGoal},
      {"two headers", "p cnf 2 1\np cnf 2 1\n1 0\n", goodGoal},
      {"header of another format", "p dnf 2 1\n1 0\n", goodGoal},
      {"header without the clause count", "p cnf 2\n1 0\n", goodGoal},
      {"header with a word for a count", "p cnf two 1\n1 0\n", goodGoal},
      {"header with a negative count", "p cnf 2 -1\n", goodGoal},
      {"clause not ended by 0", "p cnf 2 1\n1 2\n", goodGoal},
      {"word among the literals", "p cnf 2 1\n1 x 0\n", goodGoal},
      {"fraction among the literals", "p cnf 2 1\n1.5 0\n", goodGoal},
      {"empty clause file", "", goodGoal},
      {"goal type other than SE", goodCnf, "# PBType: XX\n# PBGoal: 3\n# PBObj : MIN\n# NumCoef: 0\n"},
      {"goal line missing", goodCnf, "# PBType: SE\n# PBObj : MIN\n# NumCoef: 0\n"},
      {"goal not a number", goodCnf, "# PBType: SE\n# PBGoal: many\n# PBObj : MIN\n# NumCoef: 0\n"},
      {"maximisation", goodCnf, "# PBType: SE\n# PBGoal: 3\n# PBObj : MAX\n# NumCoef: 0\n"},
      {"fewer terms than NumCoef", goodCnf, goalWith("# NumCoef: 2\nv1 c1\n")},
      {"more terms than NumCoef", goodCnf, goalWith("# NumCoef: 1\nv1 c1\nv2 c1\n")},
      {"term of variable 0", goodCnf, goalWith("# NumCoef: 1\nv0 c1\n")},
      {"term above the variables", goodCnf, goalWith("# NumCoef: 1\nv3 c1\n")},
      {"term without v", goodCnf, goalWith("# NumCoef: 1\nx1 c1\n")},
      {"term without c", goodCnf, goalWith("# NumCoef: 1\nv1 1\n")},
      {"term without coefficient", goodCnf, goalWith("# NumCoef: 1\nv1 c\n")},
      {"term with a third field", goodCnf, goalWith("# NumCoef: 1\nv1 c1 c2\n")},
      {"coefficient too large", goodCnf, goalWith("# NumCoef: 1\nv1 c99999999999999\n")},
      {"empty goal file", goodCnf, ""},
  };
  for (const Bad& c : cases) {
    Write(c.cnf, c.goal);
    ToolRun r = Call();
    EXPECT_EQ(r.rc, 2) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out, "") << c.name;
    // The goal file's name x.cnf.pb contains x.cnf, so the same search serves for errors in either
    // file.
    EXPECT_NE(r.err.find("x.cnf"), std::string::npos) << c.name << ": the message names the file: " << r.err;
  }
}

TEST_F(Pbs, BadCommandLinesExitTwoWithAMessage) {
  // A valid pair, so that cases naming x.cnf can fail through their arguments alone.
  Write("p cnf 2 1\n1 2 0\n", "# PBType: SE\n# PBGoal: 3\n# PBObj : MIN\n# NumCoef: 0\n");
  // Written without its .pb partner for the missing goal file case.
  zpbs::Spit(work_ / "nogoal.cnf", "p cnf 1 0\n");
  struct Bad {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Bad> cases = {
      {"no arguments", {}},
      {"no -f", {"-D", "1", "-I", "-a"}},
      {"-f without a value", {"-f"}},
      {"unknown option", {"-f", "x.cnf", "-x"}},
      {"long option", {"-f", "x.cnf", "--time", "5"}},
      {"stray word", {"-f", "x.cnf", "extra"}},
      {"-f twice", {"-f", "x.cnf", "-f", "x.cnf"}},
      {"-D without a value", {"-f", "x.cnf", "-D"}},
      {"-D with a word", {"-f", "x.cnf", "-D", "one"}},
      {"-t without a value", {"-f", "x.cnf", "-t"}},
      {"-t zero", {"-f", "x.cnf", "-t", "0"}},
      {"-t negative", {"-f", "x.cnf", "-t", "-5"}},
      {"-t with a word", {"-f", "x.cnf", "-t", "soon"}},
      {"-t beyond 32 bits", {"-f", "x.cnf", "-t", "99999999999"}},
      {"missing clause file", {"-f", "absent.cnf", "-D", "1", "-I", "-a"}},
      {"missing goal file", {"-f", "nogoal.cnf", "-D", "1", "-I", "-a"}},
      {"clause file is a directory", {"-f", ".", "-D", "1", "-I", "-a"}},
  };
  for (const Bad& c : cases) {
    // Call would add "-f x.cnf" and the standard options, and so hide cases such as a missing -f.
    ToolRun r = zpbs::RunTool(c.args, work_, cap_);
    EXPECT_EQ(r.rc, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err, "") << c.name;
  }
}

TEST_F(Pbs, AcceptedCommandLines) {
  // Only variable 1 costs anything, so clearing it and setting 2 is the single optimum, at 0. The
  // answer can therefore be the same for all the option lists.
  Write("p cnf 2 1\n1 2 0\n", "# PBType: SE\n# PBGoal: 5\n# PBObj : MIN\n# NumCoef: 1\nv1 c1\n");
  const char* expected = "Variable Assignments Satisfying CNF Formula:\n-1 2\nResult is     : SAT\n";
  // The options may come in any order, with -f last as well as first, and those besides -f may be
  // left out.
  const std::vector<std::vector<std::string>> cases = {
      {"-f", "x.cnf"},
      {"-f", "x.cnf", "-D", "1", "-I", "-a"},
      {"-f", "x.cnf", "-D", "1", "-I", "-a", "-t", "90000"},
      {"-a", "-I", "-t", "60000", "-D", "0", "-f", "x.cnf"},
  };
  for (const std::vector<std::string>& args : cases) {
    ToolRun r = zpbs::RunTool(args, work_, cap_);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

// -------------------------------------------------------------- time limit

// n + 1 pigeons in n holes, every placement costing 1.
Instance Pigeonhole(int n) {
  Instance in;
  in.vars = (n + 1) * n;
  // Numbers the placements from 1 without gaps, as the clause format needs. For n = 10, pigeon 0
  // in hole 0 is 1 and pigeon 10 in hole 9 is 10 * 10 + 9 + 1 = 110, which equals vars.
  auto x = [n](int p, int h) { return p * n + h + 1; };
  // One clause per pigeon: it sits in at least one hole.
  for (int p = 0; p <= n; ++p) {
    std::vector<int> c;
    for (int h = 0; h < n; ++h) c.push_back(x(p, h));
    in.clauses.push_back(c);
  }
  // No two pigeons share a hole. With q above p each pair is stated once, which for n = 10 makes
  // 10 * 55 = 550 clauses.
  for (int h = 0; h < n; ++h)
    for (int p = 0; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) in.clauses.push_back({-x(p, h), -x(q, h)});
  for (int v = 1; v <= in.vars; ++v) in.terms.push_back({v, 1});
  // One more than the cost of setting every variable, so the goal never binds and the
  // contradiction lies in the clauses alone.
  in.goal = in.vars + 1;
  return in;
}

// Weighted 3-SAT near the threshold, every clause true under a hidden
// assignment, and the goal that assignment's weight: satisfiable.
Instance HardPlanted() {
  // The fixed seed gives the same instance in each run.
  Gen g(7);
  Instance in;
  in.vars = 250;
  std::vector<bool> hidden(static_cast<size_t>(in.vars) + 1);
  for (int v = 1; v <= in.vars; ++v) hidden[static_cast<size_t>(v)] = g.Below(2) != 0;
  // 1050 clauses over 250 variables are 4.2 per variable. Rejected clauses do not count, so the
  // loop runs until that many have been kept.
  while (in.clauses.size() < 1050) {
    std::vector<int> cl;
    for (int i = 0; i < 3; ++i) {
      int v = g.Between(1, in.vars);
      cl.push_back(g.Below(2) ? v : -v);
    }
    in.clauses.push_back(cl);
    // The clauses kept so far already hold under hidden, so a failure can only come from the one
    // just added, and dropping it restores the state before.
    if (!in.Satisfies(hidden)) in.clauses.pop_back();
  }
  for (int v = 1; v <= in.vars; ++v) in.terms.push_back({v, g.Between(-9, 9)});
  // hidden meets this goal exactly, so a solution is certain to exist, though one with a lower sum
  // may exist too.
  in.goal = in.Objective(hidden);
  return in;
}

TEST_F(Pbs, TinyTimeLimitGivesNoAnswerOrARightOne) {
  struct Hard {
    const char* name;
    Instance in;
    bool sat;
  };
  // With 110 and 250 variables BruteForce is out of reach, so the expected result comes from how
  // the instances are built.
  const std::vector<Hard> cases = {{"pigeonhole 11 in 10", Pigeonhole(10), false},
                                   {"weighted planted 3-SAT", HardPlanted(), true}};
  for (const Hard& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = Solve(c.in, {"-t", "1"});
    // Running out of time is not an error here: status 3 must come with a message and no output,
    // while status 0 must bring a complete and correct answer.
    ASSERT_TRUE(r.rc == 0 || r.rc == 3) << r.rc << " " << r.err;
    if (r.rc == 3) {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err, "");
      continue;
    }
    Answer a = zpbs::ParseAnswer(r.out, c.in.vars);
    ASSERT_TRUE(a.parsed) << a.why;
    ASSERT_EQ(a.sat, c.sat);
    if (!c.sat) continue;
    EXPECT_TRUE(c.in.Satisfies(a.value));
    // Tests the goal but not optimality, since the true optimum of this instance is not known to
    // the test.
    EXPECT_LE(c.in.Objective(a.value), c.in.goal);
  }
}

// --------------------------------------------------------------------- log

std::string Record(const std::vector<std::string>& argv, const std::string& cnf, const std::string& goal) {
  std::string r = "=== PBS call\n";
  for (size_t i = 0; i < argv.size(); ++i) r += "arg " + std::to_string(i) + ": " + argv[i] + "\n";
  r += "--- begin x.cnf\n" + cnf + "--- end x.cnf\n";
  r += "--- begin x.cnf.pb\n" + goal + "--- end x.cnf.pb\n";
  return r;
}

TEST_F(Pbs, LogAppendsArgvAndBothFiles) {
  // Kept outside work_, so that the listing at the end finds the inputs alone.
  fs::path log = root_ / "pbs.log";
  // The tool must append: this line has to be still there, in front, after four calls.
  zpbs::Spit(log, "earlier\n");
  std::string env = "ZORVA_PBS_LOG=" + log.string();
  Instance in = {3, {{1, -2}, {3}}, {{1, 2}, {3, -1}}, 4};
  Write(in.CnfText(), in.GoalText());
  ToolRun first = Call({}, {env});
  EXPECT_EQ(first.rc, 0);
  // A malformed goal is logged as read, before it is rejected.
  std::string badGoal = "# PBType: SE\n# PBGoal: x\n";
  // Replaces the goal file alone; x.cnf stays, so the second record repeats the clauses of the
  // first.
  zpbs::Spit(work_ / "x.cnf.pb", badGoal);
  ToolRun second = Call({"-t", "90000"}, {env});
  EXPECT_EQ(second.rc, 2);
  // Missing files are noted; a bad command line leaves argv alone.
  EXPECT_EQ(zpbs::RunTool({"-f", "absent.cnf"}, work_, cap_, {env}).rc, 2);
  EXPECT_EQ(zpbs::RunTool({"-f", "x.cnf", "-q"}, work_, cap_, {env}).rc, 2);
  // Must follow the order in which Call puts its arguments together, with the tool's path as
  // argument 0.
  std::vector<std::string> argv = {zpbs::ToolPath(), "-f", "x.cnf", "-D", "1", "-I", "-a"};
  std::string expected = "earlier\n" + Record(argv, in.CnfText(), in.GoalText());
  // The second call had these two extra arguments, so the list is extended only after the first
  // record is built.
  argv.insert(argv.end(), {"-t", "90000"});
  expected += Record(argv, in.CnfText(), badGoal);
  expected += "=== PBS call\narg 0: " + zpbs::ToolPath() +
              "\narg 1: -f\narg 2: absent.cnf\n--- missing absent.cnf\n--- missing absent.cnf.pb\n";
  // With the unknown option -q the call is refused before any file is read, so neither contents
  // nor "missing" lines follow, although x.cnf exists.
  expected += "=== PBS call\narg 0: " + zpbs::ToolPath() + "\narg 1: -f\narg 2: x.cnf\narg 3: -q\n";
  EXPECT_EQ(zpbs::Slurp(log), expected);
  // Nothing else was written beside the inputs.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"x.cnf", "x.cnf.pb"}));
}

TEST_F(Pbs, WithoutLogNothingIsWritten) {
  Instance in = {2, {{1, 2}}, {{1, 1}}, 3};
  // Solve passes no environment, and RunTool drops an inherited ZORVA_PBS_LOG, so the tool runs
  // here without a log.
  ToolRun r = Solve(in);
  EXPECT_EQ(r.rc, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Just the two files written by Solve may be there; a log or temporary file left in the working
  // directory would fail the test.
  EXPECT_EQ(names, (std::vector<std::string>{"x.cnf", "x.cnf.pb"}));
}

}  // namespace
