// Refinement by seed branches: the subset enumeration, the four strategies
// with a scripted elimination test, the clause sets of the optimising
// strategy, its files, and the reading of the solver's answer from
// scripted solvers. Components are built from C; the counterexample DAGs
// are one-node DAGs told apart by their location.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "ConcCEDag.h"
#include "PredAbsRefiner.h"
#include "SpecTestUtil.h"
#include "Statistics.h"
#include "SubsetSearch.h"
#include "CeDagSets.h"

namespace zorva {
namespace test {
namespace {

namespace fs = std::filesystem;
using Result = PredAbsRefiner::Result;

// LockP and UnlockP stand in for the bodies of lock and unlock, which Branches declares without
// defining. Make builds this specification together with the C text, so the two must agree on the
// names lock, unlock and main.
const char kLockSpec[] =
    "LockP = ( lock -> return {} -> STOP ).\n"
    "UnlockP = ( unlock -> return {} -> STOP ).\n"
    "Spec = ( lock -> unlock -> Spec | return {} -> STOP ).\n"
    "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
    "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
    "cprog prog = main { abstract abs1, { 1 }, Spec; }\n";

// n branches over distinct conditions, each around a call.
std::string Branches(int n) {
  // The constants differ so that no two branches share a condition, and Make checks that n branch
  // locations come out. For n = 2 the body is "if (x > 0) { lock(); } if (x > 1) { lock(); }"
  // followed by the return.
  std::string c = "void lock(void); void unlock(void);\nvoid main(int x) {";
  for (int i = 0; i < n; ++i) c += " if (x > " + std::to_string(i) + ") { lock(); }";
  return c + " return; }\n";
}

// The elimination test by a rule over the seeds and the DAG's name; every
// question is recorded as "name:positions".
struct ScriptedElim : CeEliminator {
  // Must be set before a run that asks a question, since calling an empty std::function throws.
  // The useful strategy's test leaves it unset because that strategy asks nothing.
  std::function<bool(const std::string& dag, const ConstLocPtrSet& seeds)> rule;
  std::function<std::string(const ConstLocPtrSet&)> show;
  std::function<std::string(const ConcCEDag&)> name;
  std::vector<std::string> asked;
  // These counters and the list in asked keep growing for as long as the fixture object lives, so
  // a test that loops over cases clears asked itself.
  int extractions = 0, displays = 0;

  // Installs the tried seeds in the manager and leaves them there after answering. A strategy that
  // tests several sets must therefore put its own choice back at the end, and the checks on the
  // final seeds depend on that.
  bool CanEliminate(ProcManager& pm, const ConstLocPtrSet& seeds, const ConcCEDag& dag) override {
    pm.SetSeedBranches(seeds);
    asked.push_back(name(dag) + ":" + show(seeds));
    return rule(name(dag), seeds);
  }
  // Asks about the seeds the manager already holds and changes nothing. The '@' keeps these
  // questions apart from the ':' ones above: "A@" is DAG A tried in the current states with no
  // seed at all.
  bool CanEliminate(const ProcManager& pm, const ConcCEDag& dag) override {
    asked.push_back(name(dag) + "@" + show(pm.seedBranches));
    return rule(name(dag), pm.seedBranches);
  }
  // Whether the preconditions along a DAG are new; none by default.
  std::function<bool(const std::string& dag)> pathRule;
  // The question is recorded even when no pathRule is set. The answer is then false, which tells
  // the strategy that the path offers nothing new and that it has to go on to the next DAG.
  bool AddPathPredicates(ProcManager&, const ConcCEDag& dag) override {
    asked.push_back(name(dag) + ":path");
    return pathRule ? pathRule(name(dag)) : false;
  }
  // Suggests no branches and records nothing, so the expected lists in asked hold elimination and
  // path questions only.
  ConstLocPtrSet RefutingBranches(ProcManager&, const ConcCEDag&) override { return {}; }
  void ExtractStates() override { ++extractions; }
  void Display(const ConcCEDag&, const Component&) override { ++displays; }
};

class RefinerTest : public WithComponents<ProgramTest> {
 public:
  // The initialisers run when the fixture object is constructed, which is before SetUp overwrites
  // the options, so they catch the values from before the test.
  struct Kept {
    int maxAdd = Database::MAX_ADD_PRED, cutoff = Database::SUBSET_CUTOFF;
    int conCutoff = Database::CONSTRAINT_CUTOFF, largest = Database::LARGEST_SUBSET;
    int smallest = Database::SMALLEST_SUBSET, ceDag = Database::MAX_GLOBAL_CE;
    int mech = Database::CONF_CHECK_MECHANISM, conf = Database::CONF_TYPE;
    bool stop = Database::STOP_OPT_AFTER_ELIM, noNew = Database::CNF_NO_NEW_VARS;
    // A std::string must not be built from a null pointer, hence the test. hadRoot is kept as well
    // because an unset variable and an empty one both give "" here, and TearDown has to tell them
    // apart.
    std::string root = std::getenv("ZORVAROOT") ? std::getenv("ZORVAROOT") : "";
    bool hadRoot = std::getenv("ZORVAROOT") != nullptr;
  } kept;
  fs::path dir, old;
  // Null until Make has run, and set again by each further Make. The positions in b are the digits
  // that Show and Set work with.
  ProcManager* pm = nullptr;
  // The branch locations in set order.
  std::vector<ContLoc*> b;
  // The locations of DAGs "A", "B" and "C", in that order, filled by Make.
  std::vector<ContLoc*> dagLocs;
  ScriptedElim elim;

  // Pins the limits that decide how many subsets are tried, because the tests compare the exact
  // sequence of questions. A test changes single options after this point.
  void SetUp() override {
    WithComponents<ProgramTest>::SetUp();
    Database::MAX_ADD_PRED = 1;
    Database::SUBSET_CUTOFF = 50;
    Database::CONSTRAINT_CUTOFF = 20;
    Database::LARGEST_SUBSET = 10;
    Database::SMALLEST_SUBSET = 1;
    Database::STOP_OPT_AFTER_ELIM = true;
    Database::CNF_NO_NEW_VARS = true;
    Database::MAX_GLOBAL_CE = 1;
    Database::MAX_PRED_INFER_LOOP = 1;
    Database::PREDS_FROM_SPEC = false;
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/refiner-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = fs::current_path();
    // The solver files and the scripts' logs have relative names. Working inside the fresh
    // directory keeps them together and lets TearDown remove them in one go.
    fs::current_path(dir);
    // The elimination double knows neither b nor dagLocs, so it borrows the fixture's naming. Both
    // lambdas read those members when called, which is why they stay right after another Make.
    elim.show = [this](const ConstLocPtrSet& s) { return Show(s); };
    elim.name = [this](const ConcCEDag& d) { return DagName(d); };
  }
  void TearDown() override {
    // The working directory is left before it is removed, so that the process does not go on in a
    // directory that no longer exists.
    fs::current_path(old);
    fs::remove_all(dir);
    Database::MAX_ADD_PRED = kept.maxAdd;
    Database::SUBSET_CUTOFF = kept.cutoff;
    Database::CONSTRAINT_CUTOFF = kept.conCutoff;
    Database::LARGEST_SUBSET = kept.largest;
    Database::SMALLEST_SUBSET = kept.smallest;
    Database::MAX_GLOBAL_CE = kept.ceDag;
    Database::CONF_CHECK_MECHANISM = kept.mech;
    Database::CONF_TYPE = kept.conf;
    Database::STOP_OPT_AFTER_ELIM = kept.stop;
    Database::CNF_NO_NEW_VARS = kept.noNew;
    if (kept.hadRoot)
      setenv("ZORVAROOT", kept.root.c_str(), 1);
    else
      unsetenv("ZORVAROOT");
    WithComponents<ProgramTest>::TearDown();
  }

  // Builds the component and refills everything derived from it: pm, b and dagLocs. A test must
  // call this before it uses Set, Dag or AddDag, and again after ResetSpecAndComponents.
  void Make(int branches = 4) {
    pm = &Build(Branches(branches), kLockSpec);
    b.clear();
    for (const ContLoc* l : pm->branchLocs) b.push_back(const_cast<ContLoc*>(l));
    ASSERT_EQ(b.size(), static_cast<size_t>(branches));
    // Tests start from an empty seed set and add the present seeds they need themselves.
    pm->seedBranches.clear();
    // Sorting by serial makes the choice of the first three locations repeatable, and gives A, B
    // and C the order in which the strategies are expected to take the DAGs.
    std::set<ContLoc*, ByLocSerial> all(pm->allLocs.begin(), pm->allLocs.end());
    ASSERT_GE(all.size(), 3u);
    dagLocs.assign(all.begin(), std::next(all.begin(), 3));
  }
  // Positions of the members of s among the branches, as digits.
  std::string Show(const ConstLocPtrSet& s) const {
    // Members that are not in b are left out silently. Each position is written without a
    // separator, so the text is only unambiguous up to position 9; {1,2} and {12} would both read
    // "12".
    std::string r;
    for (const ContLoc* l : s)
      for (size_t i = 0; i < b.size(); ++i)
        if (b[i] == l) r += std::to_string(i);
    return r;
  }
  // The inverse of Show, one character for each branch, so it reaches positions 0 to 9. A digit
  // with no branch behind it, such as '4' after Make(4), makes at() throw instead of giving a
  // wrong set.
  ConstLocPtrSet Set(const std::string& digits) const {
    ConstLocPtrSet s;
    for (char c : digits) s.insert(b.at(static_cast<size_t>(c - '0')));
    return s;
  }
  // A one-node DAG at location l of the component; DAGs come in the order
  // of their locations.
  static ConcCEDag DagAt(ContLoc* l) {
    // Fills one state, one action and one transition entry, so that the three vectors have the
    // same length. Only the location varies. The greedy tests count on two DAGs built for the same
    // location being taken as equal, although each holds its own state object.
    ConcCEDag d;
    d.stateLabel.push_back(new CL1AbsState(nullptr, l, {}, 0, 0));
    d.actLabel.push_back(Action());
    d.trans.resize(1);
    return d;
  }
  // DAGs "A", "B" and "C" sit at the component's first three locations,
  // so that they come in this order.
  ConcCEDag Dag(const std::string& n) const { return DagAt(dagLocs.at(static_cast<size_t>(n[0] - 'A'))); }
  // Maps the DAG's location back to its letter, index 1 giving 'B'. A location outside dagLocs
  // gives "?", which then shows up in the recorded questions and makes the comparison fail.
  std::string DagName(const ConcCEDag& d) const {
    const ContLoc* l = static_cast<const CL1AbsState*>(d.stateLabel.at(0))->GetContLoc();
    for (size_t i = 0; i < dagLocs.size(); ++i)
      if (dagLocs[i] == l) return std::string(1, static_cast<char>('A' + i));
    return "?";
  }
  void AddDag(const std::string& n, const std::string& cands) {
    // Adding a name that is already present replaces its candidates, since the map is indexed by
    // the DAG.
    SpuriousCeDags(*pm)[Dag(n)] = Set(cands);
  }
  // Runs the refiner; standard output goes to out.
  Result RunRefiner(std::string* out = nullptr) {
    // A new refiner for each run, so whatever carries over from one run to the next lives in the
    // manager or in static members. Runs that are expected to end the process go through
    // EXPECT_EXIT instead.
    PredAbsRefiner r(*pm, &elim);
    testing::internal::CaptureStdout();
    Result res = r.Run();
    std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    return res;
  }
  std::string Seeds() const { return Show(pm->seedBranches); }

  // A scripted solver at <dir>/<rootName>/pbs/PBS; ZORVAROOT names the root.
  void Solver(const std::string& body, const std::string& rootName = "root") {
    fs::path root = dir / rootName;
    fs::create_directories(root / "pbs");
    // The stream is a temporary and is closed at the end of this statement, so the script is
    // complete on disk before it gets its execute permission and is started.
    std::ofstream(root / "pbs" / "PBS") << "#!/bin/sh\n" << body;
    chmod((root / "pbs" / "PBS").c_str(), 0755);
    // The last argument replaces an earlier value, so a test can call Solver repeatedly and the
    // latest root counts.
    setenv("ZORVAROOT", root.c_str(), 1);
  }
  // A solver that prints text on standard output.
  void Answer(const std::string& text) { Solver("cat <<'EOF'\n" + text + "EOF\n"); }
  // A file that does not exist reads as an empty string, so a missing log appears as a failed
  // comparison with the expected text.
  static std::string Read(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The constraints as position strings, in set order.
  std::vector<std::string> Clauses(const LocSetSet& c) const {
    std::vector<std::string> r;
    for (const ConstLocPtrSet& s : c) r.push_back(Show(s));
    return r;
  }
  // Equal strings collapse into one clause and the order given does not matter, because the result
  // is a set of sets.
  LocSetSet ClauseSet(const std::vector<std::string>& c) const {
    LocSetSet r;
    for (const std::string& s : c) r.insert(Set(s));
    return r;
  }
  // Three variables numbered 1, 2, 3 for branches 0, 1, 2, the clauses
  // given, the constraint file written.
  void ThreeVars(const std::vector<std::string>& clauses) {
    // Variable numbers are given at first appearance and stay with the component, so the first
    // write with three single clauses ties 1, 2 and 3 to branches 0, 1 and 2. The second write
    // replaces the clauses only. With {"01"} variable 3 still exists although no clause names it,
    // and a solver's answer must give it a value.
    Make(3);
    pm->constraints = ClauseSet({"0", "1", "2"});
    PredAbsRefiner r(*pm, &elim);
    r.WriteConstraintFile();
    pm->constraints = ClauseSet(clauses);
    r.WriteConstraintFile();
  }
  // SolveOptimization; returns its output, and whether it refined.
  std::string Solve(bool* refined = nullptr) {
    // This refiner is not the one that wrote the constraint file; the clauses, the numbering and
    // the file names reach it through the manager.
    PredAbsRefiner r(*pm, &elim);
    testing::internal::CaptureStdout();
    r.SolveOptimization();
    std::string out = testing::internal::GetCapturedStdout();
    if (refined) *refined = r.Refined();
    return out;
  }
  // The exit handler of a dying run removes the component's files, so
  // each run writes the constraint file again.
  void SolveDies(const std::string& pattern) {
    // The run happens in a child process, so the manager's memory in this process stays as it was
    // and several dying runs can follow each other. The file system is shared, however. The
    // pattern is matched against the child's standard error.
    EXPECT_EXIT(FatalOnStdout([this] {
                  PredAbsRefiner r(*pm, &elim);
                  r.WriteConstraintFile();
                  r.SolveOptimization();
                }),
                testing::ExitedWithCode(1), pattern);
  }
};

TEST_F(RefinerTest, SubsetsComeInLexicographicOrderOfPositions) {
  Make(4);
  // For four branches there are 4, 6, 4 and 1 subsets of sizes 1 to 4. The order matters because
  // the cutoffs count subsets as they come, so it decides which ones are reached.
  const struct {
    unsigned k;
    std::vector<std::string> want;
  } cases[] = {
      {1, {"0", "1", "2", "3"}},
      {2, {"01", "02", "03", "12", "13", "23"}},
      {3, {"012", "013", "023", "123"}},
      {4, {"0123"}},
  };
  for (const auto& c : cases) {
    SubsetEnumerator e(Set("0123"), c.k);
    std::vector<std::string> got;
    while (!e.Done()) got.push_back(Show(e.Next()));
    EXPECT_EQ(got, c.want) << c.k;
  }
  // A copy goes on from where the original was.
  SubsetEnumerator e(Set("0123"), 2);
  // Uses up "01". Both objects must then give "02": the copy has taken over the position, and
  // advancing the copy does not advance the original.
  e.Next();
  // Starts out with another set and another size, so that the assignment has to replace the set,
  // the size and the position.
  SubsetEnumerator f(Set("12"), 1);
  f = e;
  EXPECT_EQ(Show(f.Next()), "02");
  EXPECT_EQ(Show(e.Next()), "02");
}

TEST_F(RefinerTest, EliminatingSubsetContainment) {
  Make(4);
  // The question is whether some eliminating set lies wholly inside the subset. {0,2} lies inside
  // {0,1,2}, and an equal set counts too. {0,2,3} does not lie inside {0,2}, although the reverse
  // holds.
  const struct {
    std::string subset;
    std::vector<std::string> eliminating;
    bool want;
  } cases[] = {
      {"012", {}, false},   {"012", {"3"}, false},       {"012", {"3", "02"}, true},
      {"02", {"02"}, true}, {"02", {"023", "1"}, false}, {"", {"0"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PredAbsRefiner::HasEliminatingSubset(Set(c.subset), ClauseSet(c.eliminating)), c.want)
        << c.subset;
}

TEST_F(RefinerTest, RandomIndexIsComputedWideAndKeptBelowTheSize) {
  EXPECT_EQ(PredAbsRefiner::RandomIndex(5, 0), 0u);
  // The largest random value must give the last index, 4, and not the size 5 itself, which would
  // be one past the end.
  EXPECT_EQ(PredAbsRefiner::RandomIndex(5, 2147483647L), 4u);
  EXPECT_EQ(PredAbsRefiner::RandomIndex(5, 2147483646L), 4u);
  // 2^30 - 1 is just under half the range, so five times the fraction is just under 2.5 and is cut
  // to 2.
  EXPECT_EQ(PredAbsRefiner::RandomIndex(5, 1073741823L), 2u);
  EXPECT_EQ(PredAbsRefiner::RandomIndex(1, 2147483647L), 0u);
  // 100000 * r overflows 32 bits.
  EXPECT_EQ(PredAbsRefiner::RandomIndex(100000, 2147483646L), 99999u);
  // 2^30 is half of 2^31, hence half of 100000. The product needs about 47 bits on the way.
  EXPECT_EQ(PredAbsRefiner::RandomIndex(100000, 1073741824L), 50000u);
}

// The eliminating strategy on DAG A (candidates 0123) and DAG B
// (candidate 3, eliminated once 3 is a seed).
TEST_F(RefinerTest, EliminatingStrategyStopRules) {
  // Each case fixes the limits, the rule for DAG A, the full sequence of questions and the seeds
  // left at the end. A DAG is first asked about with no seeds, and is skipped if that already
  // removes it; then come the single candidates, then larger subsets.
  const struct {
    const char* what;
    // With cutoff 10 the four single candidates and six pairs are all tried, and {2,3} is the
    // tenth. With 9 it is missed, and the path is asked about instead. The questions with no seeds
    // and with all candidates together ("A:0123") do not count. Neither do skipped supersets:
    // cutoff 7 covers four singles and the pairs 02, 03 and 23, and stops before 023.
    int maxAdd, cutoff, largest, smallest;
    bool stopAfter;
    // Takes the fixture as an argument because the lambdas in the table capture nothing and are
    // written before the branches exist.
    std::function<bool(const ConstLocPtrSet&, const RefinerTest&)> a;
    // "A:0123" appears only where no single candidate removed A and larger subsets are allowed. It
    // settles whether trying them can pay off at all. With LARGEST_SUBSET 1 it is missing, and the
    // path question follows the singles directly.
    std::vector<std::string> asked;
    // In the second case branch 0 gives one seed, which is not more than MAX_ADD_PRED = 1, and
    // branch 1 gives the second, which is. The result is "01", and DAG B is never asked about.
    std::string seeds;
  } cases[] = {
      {"the remaining 1-subsets are tested, no 2-subset", 1, 50, 10, 1, true,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return t.Show(s).find('1') != std::string::npos; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "B:", "B:3"}, "13"},
      {"more than MAX_ADD_PRED seeds end the search and the DAG loop", 1, 50, 10, 1, true,
       [](const ConstLocPtrSet& s, const RefinerTest&) { return !s.empty(); }, {"A:", "A:0", "A:1"}, "01"},
      {"a size below SMALLEST_SUBSET is followed by the next; supersets are skipped", 10, 50, 10, 2,
       true,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return t.Show(s).find('1') != std::string::npos; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:02", "A:03", "A:23", "B:", "B:3"}, "13"},
      {"without the early stop, skipped supersets do not count against the cutoff", 10, 7, 10, 1,
       false,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return t.Show(s).find('1') != std::string::npos; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:02", "A:03", "A:23", "B:", "B:3"}, "13"},
      {"without the early stop every size up to the candidate count", 10, 50, 10, 1, false,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return t.Show(s).find('1') != std::string::npos; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:02", "A:03", "A:23", "A:023", "B:", "B:3"}, "13"},
      {"SUBSET_CUTOFF just reaches the subset", 10, 10, 10, 1, true,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return s.count(t.b[2]) != 0 && s.count(t.b[3]) != 0; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:0123", "A:01", "A:02", "A:03", "A:12", "A:13", "A:23", "B:", "B:3"},
       "23"},
      {"SUBSET_CUTOFF stops one subset short", 10, 9, 10, 1, true,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return s.count(t.b[2]) != 0 && s.count(t.b[3]) != 0; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:0123", "A:01", "A:02", "A:03", "A:12", "A:13", "A:path", "B:", "B:3"},
       "3"},
      {"LARGEST_SUBSET", 10, 50, 1, 1, true,
       [](const ConstLocPtrSet& s, const RefinerTest& t) { return s.count(t.b[2]) != 0 && s.count(t.b[3]) != 0; },
       {"A:", "A:0", "A:1", "A:2", "A:3", "A:path", "B:", "B:3"}, "3"},
      {"a DAG impossible without seeds is skipped", 10, 50, 10, 1, true,
       [](const ConstLocPtrSet&, const RefinerTest&) { return true; }, {"A:", "B:", "B:3"}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Seeds, constraints and variable numbers belong to a component, so each case builds a new
    // one. Make has to follow at once, since b and dagLocs refer to the old one.
    ResetSpecAndComponents();
    Make(4);
    Database::MAX_ADD_PRED = c.maxAdd;
    Database::SUBSET_CUTOFF = c.cutoff;
    Database::LARGEST_SUBSET = c.largest;
    Database::SMALLEST_SUBSET = c.smallest;
    Database::STOP_OPT_AFTER_ELIM = c.stopAfter;
    Database::CEGAR_TYPE = Database::CEGAR_ELIMINATE_PRED;
    AddDag("A", "0123");
    AddDag("B", "3");
    elim.asked.clear();
    elim.rule = [&c, this](const std::string& d, const ConstLocPtrSet& s) {
      return d == "A" ? c.a(s, *this) : s.count(b[3]) != 0;
    };
    std::string out;
    EXPECT_EQ(RunRefiner(&out), Result::REFINED_NEW_PREDS);
    EXPECT_EQ(elim.asked, c.asked);
    EXPECT_EQ(Seeds(), c.seeds);
    // Exactly one line for each final seed, in set order, and nothing else on standard output.
    std::string lines;
    for (const ContLoc* l : pm->seedBranches) lines += "Seeding with " + l->ToString() + "\n";
    EXPECT_EQ(out, lines);
    // The pending DAGs are dropped even when the search ended before reaching B, as in the second
    // case.
    EXPECT_TRUE(SpuriousCeDags(*pm).empty());
    EXPECT_EQ(elim.displays, 0);
  }
}

TEST_F(RefinerTest, EliminatingStrategyKeepsPresentSeedsAndDisplaysForReach) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_ELIMINATE_PRED;
  Database::CONF_TYPE = Database::CONF_REACH;
  // The seed that is already present is the one that removes A. The search still begins with the
  // empty set and goes through all four singles, so it finds branch 1 again but adds nothing.
  pm->seedBranches = Set("1");
  AddDag("A", "0123");
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) { return s.count(b[1]) != 0; };
  std::string out;
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NO_NEW_PREDS);
  EXPECT_EQ(elim.asked, (std::vector<std::string>{"A:", "A:0", "A:1", "A:2", "A:3"}));
  EXPECT_EQ(Seeds(), "1");
  EXPECT_EQ(out, "Seeding with " + b[1]->ToString() + "\n");
  EXPECT_EQ(elim.displays, 1);
  // The manager is marked as changed although the result says there are no new predicates, so the
  // two must not be taken for the same thing.
  EXPECT_TRUE(pm->changed);
}

// When no subset of the candidates removes a DAG, its own preconditions
// do; candidates that are all seeds already are not tried again, nor
// larger subsets once no single one removes it and all together leave it.
TEST_F(RefinerTest, ADagNoBranchSetRemovesKeepsItsPreconditions) {
  // The last question in each list is put after the path's preconditions were added, with the
  // seeds the run began with: none in the first case, 0123 in the second. Through the double this
  // also restores them in the manager. With all candidates already seeds, the singles are left
  // out.
  const struct {
    const char* seeds;
    std::vector<std::string> asked;
  } cases[] = {
      {"", {"A:", "A:0", "A:1", "A:01", "A:path", "A:"}},
      {"0123", {"A:", "A:path", "A:0123"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seeds);
    ResetSpecAndComponents();
    Make(4);
    Database::CEGAR_TYPE = Database::CEGAR_ELIMINATE_PRED;
    Database::MAX_ADD_PRED = 10;
    pm->seedBranches = Set(c.seeds);
    AddDag("A", "01");
    elim.asked.clear();
    // Refuses everything, also after the preconditions were added, and the run still counts as
    // refined because pathRule reported something new.
    elim.rule = [](const std::string&, const ConstLocPtrSet&) { return false; };
    elim.pathRule = [](const std::string&) { return true; };
    std::string out;
    EXPECT_EQ(RunRefiner(&out), Result::REFINED_NEW_PREDS);
    EXPECT_EQ(elim.asked, c.asked);
    EXPECT_EQ(Seeds(), c.seeds);
    EXPECT_NE(out.find("Adding the preconditions along the counterexample\n"), std::string::npos) << out;
  }
}

TEST_F(RefinerTest, NothingEliminatedEndsTheRunWithHints) {
  // The hints are computed from the values set in SetUp: 1 and 1 become 2 and 2, and the subset
  // cutoff 50 becomes 55.
  const std::string text =
      "ERROR: No CE eliminated by any predicate set \\.\\.\\.\n"
      "HINT1: generate more counterexamples: use --ceDag 2\n"
      "HINT2: unwind loops further: use --predLoop 2\n"
      "HINT3: try more subsets: use --subsetCutoff 55\n";
  Make(4);
  // B is removed by any set, including the empty one, so it is skipped and never credited to a
  // seed. A is never removed.
  elim.rule = [](const std::string& d, const ConstLocPtrSet&) { return d == "B"; };
  // Runs one strategy in a child process, so the DAGs stay pending here and the next strategy
  // meets the same set.
  auto dies = [&](int type) {
    Database::CEGAR_TYPE = type;
    EXPECT_EXIT(FatalOnStdout([this] {
                  PredAbsRefiner r(*pm, &elim);
                  r.Run();
                }),
                testing::ExitedWithCode(1), text);
  };
  // No DAG at all.
  for (int type : {Database::CEGAR_ELIMINATE_PRED, Database::CEGAR_GREEDY_PRED, Database::CEGAR_OPTIMIZE_PRED})
    dies(type);
  // A DAG without candidates, and one impossible without seeds.
  AddDag("A", "");
  AddDag("B", "0");
  for (int type : {Database::CEGAR_ELIMINATE_PRED, Database::CEGAR_GREEDY_PRED, Database::CEGAR_OPTIMIZE_PRED})
    dies(type);
  // A negative MAX_ADD_PRED tests nothing.
  SpuriousCeDags(*pm).clear();
  AddDag("A", "0");
  elim.rule = [](const std::string&, const ConstLocPtrSet&) { return true; };
  Database::MAX_ADD_PRED = -1;
  dies(Database::CEGAR_ELIMINATE_PRED);
  // The hints follow the options.
  Database::MAX_ADD_PRED = 1;
  Database::MAX_GLOBAL_CE = 4;
  Database::MAX_PRED_INFER_LOOP = 2;
  // A cutoff of 0 gives the hint 5, so the step is added and not scaled; otherwise the hint would
  // repeat the failing value. The other two go from 4 to 5 and from 2 to 3.
  Database::SUBSET_CUTOFF = 0;
  Database::CEGAR_TYPE = Database::CEGAR_ELIMINATE_PRED;
  EXPECT_EXIT(FatalOnStdout([this] {
                PredAbsRefiner r(*pm, &elim);
                r.Run();
              }),
              testing::ExitedWithCode(1), "--ceDag 5\n.*--predLoop 3\n.*--subsetCutoff 5\n");
}

TEST_F(RefinerTest, UsefulStrategyAddsAtMostTwoSeedsUnderTheDefaults) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_USEFUL_PRED;
  AddDag("A", "0123");
  AddDag("B", "3");
  std::string out;
  // With MAX_ADD_PRED = 1 the second seed is the first to exceed the limit, so two are added and
  // candidates 2 and 3 are left.
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NEW_PREDS);
  EXPECT_EQ(Seeds(), "01");
  EXPECT_TRUE(elim.asked.empty());
  EXPECT_EQ(out, "Seeding with " + b[0]->ToString() + "\nSeeding with " + b[1]->ToString() + "\n");

  // Present seeds do not count; with PREDS_FROM_SPEC only useful branches.
  Database::PREDS_FROM_SPEC = true;
  for (ContLoc* l : b) l->useful = true;
  b[2]->useful = false;
  // Of the candidates 0123, 0 is already a seed and does not use up the limit, 2 is not useful,
  // and 1 and 3 are added, which gives "013".
  pm->seedBranches = Set("0");
  AddDag("A", "0123");
  EXPECT_EQ(RunRefiner(), Result::REFINED_NEW_PREDS);
  EXPECT_EQ(Seeds(), "013");

  // Nothing to add: no error, not refined.
  AddDag("A", "12");
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NO_NEW_PREDS);
  EXPECT_EQ(Seeds(), "013");
  // Nothing was added since the last run. Unlike the other strategies, this one returns normally
  // here instead of ending the process.
  EXPECT_EQ(RunRefiner(), Result::REFINED_NO_NEW_PREDS);
}

TEST_F(RefinerTest, GreedyDropsSeedsThatNoSeenDagNeeds) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_GREEDY_PRED;
  // C was handled in an earlier iteration and needs 0; A needs 1 or 2.
  SeenCeDags(*pm).insert(Dag("C"));
  pm->seedBranches = Set("03");
  AddDag("A", "12");
  elim.rule = [this](const std::string& d, const ConstLocPtrSet& s) {
    return d == "C" ? s.count(b[0]) != 0 : s.count(b[1]) + s.count(b[2]) != 0;
  };
  std::string out;
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NEW_PREDS);
  // 3 goes, 1 and 2 cannot both go, 0 stays.
  EXPECT_EQ(Seeds().size(), 2u);
  EXPECT_EQ(Seeds()[0], '0');
  // A has joined C among the seen DAGs, so later iterations will keep a seed that removes it.
  EXPECT_EQ(SeenCeDags(*pm).size(), 2u);
  EXPECT_TRUE(SpuriousCeDags(*pm).empty());
  std::string lines;
  for (const ContLoc* l : pm->seedBranches) lines += "Seeding with " + l->ToString() + "\n";
  EXPECT_EQ(out, lines + "***************************************************\n");
  EXPECT_GT(elim.extractions, 0);
  EXPECT_GT(elim.displays, 0);
}

TEST_F(RefinerTest, GreedyWithOneNeededSeedEndsAfterOnePass) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_GREEDY_PRED;
  AddDag("A", "01");
  // Branch 1 alone removes A and becomes the only seed. The trial without it asks "A@" with no
  // seeds, gets false, and branch 1 stays.
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) { return s.count(b[1]) != 0; };
  EXPECT_EQ(RunRefiner(), Result::REFINED_NEW_PREDS);
  EXPECT_EQ(Seeds(), "1");
  EXPECT_EQ(elim.extractions, 1);
  // The trial without the seed asks about the seen DAG in the current states.
  EXPECT_EQ(elim.asked, (std::vector<std::string>{"A:", "A:0", "A:1", "A@"}));
  EXPECT_EQ(elim.displays, 1);
}

TEST_F(RefinerTest, GreedyStopsOnATraceSeenBefore) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_GREEDY_PRED;
  // Equal to the DAG added on the next line. A DAG that was handled before and comes back means
  // the seeds chosen for it did not help, so the run ends instead of repeating itself.
  SeenCeDags(*pm).insert(Dag("A"));
  AddDag("A", "01");
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) { return s.count(b[1]) != 0; };
  EXPECT_EXIT(FatalOnStdout([this] {
                PredAbsRefiner r(*pm, &elim);
                r.Run();
              }),
              testing::ExitedWithCode(1), "ABORTING \\.\\.\\. Trace already seen \\.\\.\\.\n");
}

TEST_F(RefinerTest, ClauseSetsOfEliminatingSubsets) {
  Make(4);
  // The clauses say in conjunctive form that at least one eliminating subset must be chosen whole.
  // {0,1} or {2} becomes (0 or 2) and (1 or 2). Each new subset therefore extends every clause by
  // each of its members in turn.
  LocSetSet dag;
  AddEliminatingSubset(dag, Set("01"));
  EXPECT_EQ(Clauses(dag), (std::vector<std::string>{"0", "1"}));
  AddEliminatingSubset(dag, Set("2"));
  EXPECT_EQ(Clauses(dag), (std::vector<std::string>{"02", "12"}));
  // A member already in a clause leaves it as it is.
  AddEliminatingSubset(dag, Set("23"));
  EXPECT_EQ(Clauses(dag), (std::vector<std::string>{"02", "023", "12", "123"}));

  // The cap refuses a set that would grow past it and keeps the old one.
  LocSetSet capped = ClauseSet({"0", "1"});
  EXPECT_TRUE(AddEliminatingSubset(capped, Set("2"), 2));
  EXPECT_FALSE(AddEliminatingSubset(capped, Set("13"), 3));
  EXPECT_EQ(Clauses(capped), (std::vector<std::string>{"02", "12"}));
  EXPECT_TRUE(AddEliminatingSubset(capped, Set("13"), 4));
  EXPECT_EQ(Clauses(capped), (std::vector<std::string>{"012", "023", "12", "123"}));
}

TEST_F(RefinerTest, ClauseCapIsTenThousand) {
  // 4 * 10 branches for the four subsets and 2 for the fifth. Only sizes are compared, because
  // Show is ambiguous for positions above 9.
  Make(42);
  // Four disjoint subsets of ten give exactly 10^4 clauses; a fifth of two
  // would give twice that.
  LocSetSet dag;
  for (int i = 0; i < 4; ++i) {
    // The slices must not overlap; a shared member would leave some clauses unextended and the
    // count would fall short of 10 * 10 * 10 * 10.
    ConstLocPtrSet s(b.begin() + 10 * i, b.begin() + 10 * i + 10);
    ASSERT_TRUE(AddEliminatingSubset(dag, s));
  }
  EXPECT_EQ(dag.size(), 10000u);
  EXPECT_FALSE(AddEliminatingSubset(dag, ConstLocPtrSet(b.begin() + 40, b.end())));
  EXPECT_EQ(dag.size(), 10000u);
  EXPECT_EQ(kMaxDagClauses, 10000u);
}

TEST_F(RefinerTest, SubsumedClausesAndMerging) {
  Make(4);
  const LocSetSet a = ClauseSet({"0"});
  // "0" and "02" go because they contain the known clause {0}; an equal clause counts as subsumed.
  // "12" stays beside "1", since clauses are compared with the second set and not with each other.
  LocSetSet dag = ClauseSet({"0", "1", "02", "12"});
  RemoveSubsumedClauses(dag, a);
  EXPECT_EQ(Clauses(dag), (std::vector<std::string>{"1", "12"}));
  RemoveSubsumedClauses(dag, ClauseSet({"23", "1"}));
  EXPECT_TRUE(dag.empty());

  // "01" and "02" are implied by the new clause {0} and go. "13" stays although "3" implies it,
  // because the old clauses are not compared among themselves.
  LocSetSet constraints = ClauseSet({"01", "02", "3", "13"});
  MergeConstraints(constraints, ClauseSet({"0", "12"}));
  EXPECT_EQ(Clauses(constraints), (std::vector<std::string>{"0", "12", "13", "3"}));
  MergeConstraints(constraints, {});
  EXPECT_EQ(Clauses(constraints), (std::vector<std::string>{"0", "12", "13", "3"}));
}

TEST_F(RefinerTest, ConstraintUpdateAgainstKnownClauses) {
  Make(4);
  Database::SUBSET_CUTOFF = 50;
  Database::STOP_OPT_AFTER_ELIM = false;
  PredAbsRefiner r(*pm, &elim);
  // With {0} known, an eliminating {0} adds nothing and ends the search.
  pm->constraints = ClauseSet({"0"});
  AddDag("A", "0123");
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) { return s.count(b[0]) != 0; };
  testing::internal::CaptureStdout();
  r.UpdateConstraintFile();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(elim.asked, (std::vector<std::string>{"A:", "A:0"}));
  EXPECT_EQ(Clauses(pm->constraints), (std::vector<std::string>{"0"}));

  // An eliminating {0,1} keeps only {1}; the search goes on, and {1,2}
  // makes it {1} and {1,2}.
  SpuriousCeDags(*pm).clear();
  AddDag("A", "012");
  elim.asked.clear();
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) {
    // Tests for equality, so {0,1,2} would not eliminate by this rule. It is missing from the
    // questions because it contains {0,1}, which already does.
    return Show(s) == "01" || Show(s) == "12";
  };
  testing::internal::CaptureStdout();
  r.UpdateConstraintFile();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(elim.asked, (std::vector<std::string>{"A:", "A:0", "A:1", "A:2", "A:01", "A:02", "A:12"}));
  EXPECT_EQ(Clauses(pm->constraints), (std::vector<std::string>{"0", "1", "12"}));
  // Branch 0 was numbered 1 at its first appearance, then branch 1 got 2 and branch 2 got 3, so
  // {1,2} is written "2 3 0". The closing 0 ends a clause and is never a variable.
  EXPECT_EQ(Read(pm->pbsConFile), "1 0\n2 0\n2 3 0\n");
  EXPECT_EQ(pm->clauseNum, 3);
}

TEST_F(RefinerTest, ConstraintUpdateCutoffsAndCounters) {
  Make(4);
  Database::CONSTRAINT_CUTOFF = 1;
  Database::STOP_OPT_AFTER_ELIM = false;
  // The counters are static and outlive the refiner, so they are cleared here to be independent of
  // tests that ran earlier.
  PredAbsRefiner::counters = SubsetSearchCounters();
  AddDag("A", "0123");
  // By size the search meets {3} first and {1,2} later. A CONSTRAINT_CUTOFF of 1 ends it at {3}.
  elim.rule = [this](const std::string&, const ConstLocPtrSet& s) { return Show(s) == "12" || Show(s) == "3"; };
  Database::VERBOSITY_LEVEL = 4;
  PredAbsRefiner r(*pm, &elim);
  testing::internal::CaptureStdout();
  r.UpdateConstraintFile();
  std::string out = testing::internal::GetCapturedStdout();
  // Only the first eliminating subset contributes.
  EXPECT_EQ(Clauses(pm->constraints), (std::vector<std::string>{"3"}));
  EXPECT_EQ(out, "Calling UpdateConstraintFile ...\nELIMINATED ...\n");
  EXPECT_EQ(PredAbsRefiner::counters.eliminatingTotal, 1);
  EXPECT_EQ(PredAbsRefiner::counters.mostPerCounterexample, 1);
  EXPECT_EQ(PredAbsRefiner::counters.largestEliminating, 1);
  EXPECT_EQ(PredAbsRefiner::counters.largestTried, 1);

  Database::CONSTRAINT_CUTOFF = 20;
  // With {3} still known, the new clauses {1,3} and {2,3} would both be subsumed and the result
  // would be empty of them.
  pm->constraints.clear();
  AddDag("A", "0123");
  testing::internal::CaptureStdout();
  r.UpdateConstraintFile();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Clauses(pm->constraints), (std::vector<std::string>{"13", "23"}));
  // The total adds up over both runs, 1 + 2 = 3, while the other counters keep a maximum: two
  // subsets for one counterexample, the larger with two members. largestTried reaches 4, the size
  // of the candidate set, although nothing above size 2 eliminated.
  EXPECT_EQ(PredAbsRefiner::counters.eliminatingTotal, 3);
  EXPECT_EQ(PredAbsRefiner::counters.mostPerCounterexample, 2);
  EXPECT_EQ(PredAbsRefiner::counters.largestEliminating, 2);
  EXPECT_EQ(PredAbsRefiner::counters.largestTried, 4);
}

TEST_F(RefinerTest, ConstraintFileNumbersVariablesByFirstAppearance) {
  Make(3);
  PredAbsRefiner r(*pm, &elim);
  // Clauses are read in set order: {0,2} numbers branch 0 as 1 and branch 2 as 2, then {1,2}
  // numbers branch 1 as 3. The literals follow the branch order, so the second line is "3 2 0" and
  // not sorted by number.
  pm->constraints = ClauseSet({"02", "12"});
  r.WriteConstraintFile();
  EXPECT_EQ(Read(pm->pbsConFile), "1 2 0\n3 2 0\n");
  // Numbers stay across calls.
  pm->constraints = ClauseSet({"01", "2", "1"});
  r.WriteConstraintFile();
  EXPECT_EQ(Read(pm->pbsConFile), "1 3 0\n3 0\n2 0\n");
  EXPECT_EQ(pm->clauseNum, 3);
  EXPECT_EQ(pm->mapVar.size(), 3u);
  // mapVar leads from a variable number to its location, the direction needed for reading the
  // solver's answer.
  EXPECT_EQ(pm->mapVar.at(2), b[2]);

  ResetSpecAndComponents();
  Make(3);
  PredAbsRefiner s(*pm, &elim);
  // A new component starts numbering at 1 again. Branch 1 comes first and gets 1, so the later
  // {0,1} is written "2 1 0".
  pm->constraints = ClauseSet({"1"});
  s.WriteConstraintFile();
  pm->constraints = ClauseSet({"01", "1"});
  s.WriteConstraintFile();
  EXPECT_EQ(Read(pm->pbsConFile), "2 1 0\n1 0\n");
}

TEST_F(RefinerTest, SolverFilesAndCommandLine) {
  ThreeVars({"01", "2"});
  // The script saves its arguments and copies both input files as the solver finds them at the
  // moment it runs. The .pb file is found by the name of the CNF file, which is the second
  // argument.
  Solver("echo \"$@\" > args.log\ncp \"$2\" cnf.log\ncp \"$2.pb\" pb.log\n"
         "printf 'Variable Assignments Satisfying CNF Formula:\\n1 -2 3\\nResult is     : SAT\\n'\n");
  // Old files, and a link in place of the constraint file, are replaced.
  std::ofstream(pm->pbsOutFile) << "old";
  // If the CNF file were written through the link, the text of target would change. The old entry
  // has to be removed and a new file created in its place.
  std::ofstream("target") << "keep";
  fs::remove(pm->pbsCnfFile);
  fs::create_symlink("target", pm->pbsCnfFile);
  Database::VERBOSITY_LEVEL = 4;
  bool refined = false;
  std::string out = Solve(&refined);
  EXPECT_TRUE(refined);
  EXPECT_EQ(Read("target"), "keep");
  EXPECT_EQ(Read("args.log"), "-f " + pm->pbsCnfFile + " -D 1 -I -a\n");
  // The header gives 3 variables and 2 clauses, followed by the lines of the constraint file. The
  // count includes variables that no clause names.
  EXPECT_EQ(Read("cnf.log"), "p cnf 3 2\n1 2 0\n3 0\n");
  // Every variable has weight 1 under a MIN objective, so the solver looks for a solution with as
  // few true variables, and thus as few seeds, as it can.
  EXPECT_EQ(Read("pb.log"),
            "# PBType: SE\n# PBGoal: 3\n# PBObj : MIN\n# NumCoef: 3\nv1 c1\nv2 c1\nv3 c1\n");
  EXPECT_EQ(Read(pm->pbsPbFile), Read("pb.log"));
  for (const std::string& f : {pm->pbsConFile, pm->pbsCnfFile, pm->pbsPbFile, pm->pbsOutFile}) {
    struct stat st;
    // lstat does not follow links, so a symbolic link left in place of a file would fail the check
    // for a regular file.
    ASSERT_EQ(lstat(f.c_str(), &st), 0) << f;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  EXPECT_EQ(out,
            "Calling SolveOptimization ...\nNO New variables coming ...\np cnf 3 2\n"
            "Variable Assignments Satisfying CNF Formula:\nReading variable assignments.\n"
            "1 ********** " + b[0]->ToString() + "\n3 ********** " + b[2]->ToString() + "\n"
            "Result is     : SAT\nFinished (SAT)\n"
            "Seeding with " + b[0]->ToString() + "\nSeeding with " + b[2]->ToString() + "\n");
  EXPECT_EQ(Seeds(), "02");
}

TEST_F(RefinerTest, SolverAnswerBecomesTheSeeds) {
  ThreeVars({"01", "12"});
  // The answer replaces the seeds and does not add to them: with variable 2 alone true, branch 0
  // goes and branch 1 comes.
  pm->seedBranches = Set("0");
  Answer("c some comment\nVariable Assignments Satisfying CNF Formula:\n-1 2 -3\nResult is     : SAT\n");
  bool refined = false;
  Solve(&refined);
  EXPECT_EQ(Seeds(), "1");
  EXPECT_TRUE(refined);
  EXPECT_TRUE(pm->changed);
  // The same choice again is no refinement.
  pm->changed = false;
  // Refined compares the new seeds with the present ones, so the same answer from the solver
  // reports no progress.
  Solve(&refined);
  EXPECT_FALSE(refined);
  EXPECT_EQ(Seeds(), "1");

  // A second block replaces the first; lines after the result are not read.
  Answer("Variable Assignments Satisfying CNF Formula:\n1 2 3\n"
         "Variable Assignments Satisfying CNF Formula:\n"
         "1 -2\n \t3\nResult is     : SAT\nVariable Assignments Satisfying CNF Formula:\n-1 -2 -3\n");
  // The values of one block may run over several lines, with blanks and tabs between them. The
  // block after the result line sets every variable to false and would leave no seeds if it were
  // read.
  std::string out = Solve(&refined);
  EXPECT_TRUE(refined);
  EXPECT_EQ(Seeds(), "02");
  // Each block shows its true variables as it is read.
  const std::string first = "1 ********** " + b[0]->ToString() + "\n2 ********** " + b[1]->ToString() +
                            "\n3 ********** " + b[2]->ToString() + "\n";
  const std::string second = "1 ********** " + b[0]->ToString() + "\n3 ********** " + b[2]->ToString() + "\n";
  EXPECT_NE(out.find("Reading variable assignments.\n" + first + "Variable Assignments"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Reading variable assignments.\n" + second + "Result is     : SAT\nFinished (SAT)\n"),
            std::string::npos)
      << out;
}

TEST_F(RefinerTest, SolverOddities) {
  ThreeVars({"01"});
  // A true variable without a location is skipped with a warning.
  pm->mapVar.erase(3);
  Answer("Variable Assignments Satisfying CNF Formula:\n1 -2 3\nResult is     : SAT\n");
  std::string out = Solve();
  EXPECT_NE(out.find("WARNING: PBS variable 3 has no location; skipped ...\n"), std::string::npos) << out;
  EXPECT_EQ(Seeds(), "0");
  // Without CNF_NO_NEW_VARS: the same step, with a warning.
  pm->mapVar[3] = b[2];
  Database::CNF_NO_NEW_VARS = false;
  Answer("Variable Assignments Satisfying CNF Formula:\n-1 2 -3\nResult is     : SAT\n");
  out = Solve();
  EXPECT_NE(out.find("WARNING: new variables"), std::string::npos) << out;
  EXPECT_EQ(Seeds(), "1");
  Database::CNF_NO_NEW_VARS = true;
  // A root with blanks and quotes is only a path.
  Solver("printf 'Variable Assignments Satisfying CNF Formula:\\n1 2 3\\nResult is     : SAT\\n'\n",
         "r o'o\"t; touch pwned");
  Solve();
  EXPECT_EQ(Seeds(), "012");
  // If the root's name were pasted into a shell command, the part after the semicolon would run
  // and create this file in the working directory.
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(RefinerTest, SolverStandardErrorIsDroppedForLtsa) {
  ThreeVars({"01"});
  Solver("echo noise-from-solver >&2\n"
         "printf 'Variable Assignments Satisfying CNF Formula:\\n1 2 3\\nResult is     : SAT\\n'\n");
  testing::internal::CaptureStderr();
  Solve();
  // Under the SAT mechanism set in SetUp, the solver's messages pass through to the user. The
  // capture works on the file descriptor, so it also catches what a child process writes.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("noise-from-solver"), std::string::npos);
  Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_LTSA;
  testing::internal::CaptureStderr();
  Solve();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("noise-from-solver"), std::string::npos);
}

TEST_F(RefinerTest, SolverFailuresEndTheRun) {
  ThreeVars({"01", "2"});
  // The doubled backslashes leave \n for the shell's printf to expand. The %s is replaced here in
  // C++ and never reaches the shell.
  const char kSat[] = "Variable Assignments Satisfying CNF Formula:\\n%s\\nResult is     : SAT\\n";
  auto printf = [&](const std::string& values) {
    std::string f = kSat;
    return "printf '" + f.replace(f.find("%s"), 2, values) + "'\n";
  };
  // ThreeVars gave clause 1 as variables 1 or 2 and clause 2 as variable 3. So "1 2 -3" fails
  // clause 2 and "-1 -2 3" fails clause 1, whatever result the solver claims. A good answer
  // followed by exit status 1 is refused too. In the last case the script deletes its own output
  // file, so reading it afterwards fails.
  const struct {
    std::string script;
    std::string pattern;
  } cases[] = {
      {"printf 'Result is     : UNS\\n'\n",
       "UNSATISFIABLE\nERROR: PBS failed: the constraints are unsatisfiable \\.\\.\\.\n"},
      {printf("1 2 3") + "exit 1\n", "ERROR: PBS failed: .*exit status 1 \\.\\.\\.\n"},
      {"kill -9 $$\n", "ERROR: PBS failed: .*signal 9 \\.\\.\\.\n"},
      {"echo nothing\n", "ERROR: PBS failed: no result line in pbs-.*\\.out \\.\\.\\.\n"},
      {printf("1 2"), "ERROR: PBS failed: an assignment of 2 values for 3 variables \\.\\.\\.\n"},
      {printf("1 2 3 4"), "ERROR: PBS failed: an assignment of 4 values for 3 variables \\.\\.\\.\n"},
      {"printf 'Result is     : SAT\\n'\n", "ERROR: PBS failed: an assignment of 0 values for 3 variables"},
      {printf("1 2 -3"), "ERROR: PBS failed: the assignment leaves clause 2 false \\.\\.\\.\n"},
      {printf("-1 -2 3"), "ERROR: PBS failed: the assignment leaves clause 1 false \\.\\.\\.\n"},
      {"rm -f pbs-*.out\n" + printf("1 2 3"), "ERROR: could not open pbs-.*\\.out \\.\\.\\.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Solver(c.script);
    SolveDies(c.pattern);
  }
  // A root without the solver, and no root at all.
  setenv("ZORVAROOT", (dir / "empty-root").c_str(), 1);
  SolveDies("ERROR: PBS failed: no program .*empty-root/pbs/PBS \\.\\.\\.\n");
  // The script itself can be started, but its exec fails and the shell leaves with the status that
  // stands for a command not found.
  Solver("exec /nonexistent/program\n");
  SolveDies("ERROR: PBS failed: .*could not be started \\.\\.\\.\n");
  unsetenv("ZORVAROOT");
  SolveDies("ZORVAROOT not set \\.\\.\\. Aborting \\.\\.\\.\n");
}

TEST_F(RefinerTest, UnwritableFilesEndTheRun) {
  ThreeVars({"01"});
  // Would end the run with the unsatisfiable message if it were reached, so the pattern below also
  // shows that the run stops while writing its files.
  Solver("printf 'Result is     : UNS\\n'\n");
  // A directory in place of a file cannot be replaced.
  fs::remove(pm->pbsPbFile);
  fs::create_directory(pm->pbsPbFile);
  // An empty directory could still be deleted by a plain remove, so it gets an entry that prevents
  // this.
  fs::create_directory(pm->pbsPbFile + "/x");
  SolveDies("ERROR: could not open pbs-.*\\.cnf\\.pb \\.\\.\\.\n");
  EXPECT_EXIT(FatalOnStdout([this] {
                // The obstacle is set up inside the child, just before the write that has to fail
                // on it.
                fs::remove(pm->pbsConFile);
                fs::create_directory(pm->pbsConFile);
                fs::create_directory(pm->pbsConFile + "/x");
                PredAbsRefiner r(*pm, &elim);
                r.WriteConstraintFile();
              }),
              testing::ExitedWithCode(1), "ERROR: could not open pbs-.*\\.con \\.\\.\\.\n");
}

TEST_F(RefinerTest, OptimisingRunThroughTheSolver) {
  Make(4);
  Database::CEGAR_TYPE = Database::CEGAR_OPTIMIZE_PRED;
  AddDag("A", "0123");
  AddDag("B", "3");
  // A is removed by {1} or by {2}, which gives the single clause {1,2}; B is removed by {3}, which
  // gives {3}. The solver is free to take 1 or 2, and the script picks 2.
  elim.rule = [this](const std::string& d, const ConstLocPtrSet& s) {
    return d == "A" ? Show(s) == "1" || Show(s) == "2" : s.count(b[3]) != 0;
  };
  // Clauses {1,2} and {3}: variables 1 (branch 1), 2 (branch 2), 3 (branch 3).
  Solver("cp \"$2\" cnf.log\n"
         "printf 'Variable Assignments Satisfying CNF Formula:\\n-1 2 3\\nResult is     : SAT\\n'\n");
  std::string out;
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NEW_PREDS);
  EXPECT_EQ(Read("cnf.log"), "p cnf 3 2\n1 2 0\n3 0\n");
  EXPECT_EQ(Seeds(), "23");
  EXPECT_TRUE(SpuriousCeDags(*pm).empty());
  // The same answer for the same seeds is no refinement.
  AddDag("A", "0123");
  EXPECT_EQ(RunRefiner(&out), Result::REFINED_NO_NEW_PREDS);
  EXPECT_EQ(Seeds(), "23");
}

// The coverage filter counts every state of a path and lets a path pass
// only while it reaches a state not counted before.
TEST(CoverageTest, CountsStatesAndRejectsPathsWithoutNewOnes) {
  // This test does not use the fixture, so it saves and restores the option itself.
  const bool saved = Database::COVERAGE;
  std::map<POState, int> counts;
  const POState s0{0, "init"}, s1{1, "a"}, s1b{1, "b"};
  // Starts and ends in s0, so s0 is counted twice for one pass along the path and s1 once.
  const POPath path{s0, {{Action(), s1}, {Action(), s0}}};

  Database::COVERAGE = false;
  // With the option off the path passes and the counts stay untouched, so nothing is held against
  // it once the option is turned on.
  EXPECT_TRUE(PredAbsRefiner::CheckCoverage(path, counts));
  EXPECT_TRUE(counts.empty());

  Database::COVERAGE = true;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(PredAbsRefiner::CheckCoverage(path, counts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(counts, (std::map<POState, int>{{s0, 2}, {s1, 1}}));

  testing::internal::CaptureStdout();
  // Both states are known by now, so the path is refused. Its states are counted all the same, and
  // the counts double to 4 and 2.
  EXPECT_FALSE(PredAbsRefiner::CheckCoverage(path, counts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Rejecting counterexample for coverage reasons.\n");
  EXPECT_EQ(counts, (std::map<POState, int>{{s0, 4}, {s1, 2}}));

  // Same number, other name: a new state, so the path passes.
  const POPath other{s0, {{Action(), s1b}}};
  EXPECT_TRUE(PredAbsRefiner::CheckCoverage(other, counts));
  EXPECT_EQ(counts[s1b], 1);
  Database::COVERAGE = saved;
}

}  // namespace
}  // namespace test
}  // namespace zorva
