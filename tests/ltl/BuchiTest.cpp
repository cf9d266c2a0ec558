// The reader of the translator's output, fair-set pruning, the product-state
// numbering, and whole translations through the installed translator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Buchi.h"
#include "LtlChecker.h"
#include "LtlTestUtil.h"

namespace zorva {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Tests the static Buchi automaton and the code that fills it. Its members outlive a test, so the
// fixture clears them before and after each one and works in a fresh temporary directory. A test
// fills the automaton by parsing written text, by Set() with explicit arcs, or by Initialise() on
// a formula. ComputeSCC() then PruneFairSets() turn the raw fair sets into acceptSets, whose
// number fixes how product states are numbered. The later tests walk that product along ultimately
// periodic words and compare the outcome with direct evaluation of the formula.
class BuchiTest : public LtlTest {
 protected:
  void SetUp() override {
    LtlTest::SetUp();
    // mkdtemp() replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/buchi-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = fs::current_path();
    fs::current_path(dir);
    const char* build = std::getenv("ZORVA_BUILD");
    // The overwrite flag matters because TranslatorEnvironmentFailures unsets this variable and
    // sets it to bad roots.
    setenv("ZORVAROOT", (std::string(build ? build : "") + "/root").c_str(), 1);
    Buchi::Clear();
  }
  void TearDown() override {
    // The process must leave the directory before it is deleted, or later relative paths would
    // have no directory to resolve against.
    fs::current_path(old);
    fs::remove_all(dir);
    Buchi::Clear();
    LtlTest::TearDown();
  }
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and
  // closed before Parse() opens the file. Each call truncates what was there.
  void Write(const std::string& text) { std::ofstream(file) << text; }
  void Parse() { Buchi::ParseBuchi(file, pn, np, an, na); }
  // Files left in the working directory.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    return v;
  }

  fs::path dir, old;
  const std::string file = "out.buchi";
  std::map<Expr, std::string> pn;
  // Labels in the text use the short names on the left; the parser looks them up here, so tp=1
  // becomes the expression bp in posProps. A name absent from both np and na is fatal.
  std::map<std::string, Expr> np{{"tp", Id("bp")}, {"tq", Id("bq")}};
  std::map<Action, std::string> an;
  std::map<std::string, Action> na{{"ta", Action("bact")}};
};

TEST_F(BuchiTest, ReadsTheExchangeFormat) {
  // The layout is uneven on purpose: a header before the States line, text inside the first
  // braces, and a state spread over several lines with a tab. States are numbered in the order of
  // declaration, so s0, s1 and s2 become 0, 1 and 2.
  Write("any header\nline States here\n"
        "s0: {whatever} label: {tp=1,ta=0}\n"
        "s1: {} label: {}\n"
        "s2:\n{}\tlabel:\n{tq=0}\n"
        "Arcs\n"
        "-> s0 -> {s0,s1}\n"
        "s1 -> {s1}\n"
        "s1 -> {s2}\n"
        "s2 -> {}\n"
        "Fair Sets\n{s1}\n{s1}\n{}\nEnd\n");
  Parse();
  EXPECT_EQ(Buchi::stateNum, 3);
  EXPECT_EQ(Buchi::posProps[0], (std::set<Expr>{Id("bp")}));
  // The value after = picks the side: ta=0 demands that the action does not occur, so it goes to
  // negActs.
  EXPECT_EQ(Buchi::negActs[0], (std::set<Action>{Action("bact")}));
  EXPECT_EQ(Buchi::negProps[2], (std::set<Expr>{Id("bq")}));
  EXPECT_TRUE(Buchi::posProps[1].empty() && Buchi::negProps[1].empty());
  // The arrow in front of s0 marks it as initial. The two arc lines of s1 are merged into one
  // successor set below.
  EXPECT_EQ(Buchi::initStates, (std::set<int>{0}));
  EXPECT_EQ(Buchi::succs[0], (std::set<int>{0, 1}));
  EXPECT_EQ(Buchi::succs[1], (std::set<int>{1, 2}));
  EXPECT_TRUE(Buchi::succs[2].empty());
  // {s1} is listed twice but kept once, since fairSets is a set of sets. The empty fair set is
  // kept as well.
  EXPECT_EQ(Buchi::fairSets, (std::set<std::set<int>>{{}, {1}}));
}

TEST_F(BuchiTest, NoFairSetsMeansAllStatesAndEmptyLabelLoopIsTrueSink) {
  Write("States\na: {} label: {tp=1}\nb: {} label: {}\nArcs\n-> a -> {b}\nb -> {b}\nFair Sets\nEnd\n");
  Parse();
  EXPECT_EQ(Buchi::fairSets, (std::set<std::set<int>>{{0, 1}}));
  Buchi::ComputeSCC();
  Buchi::PruneFairSets();
  EXPECT_EQ(Buchi::sccs, (std::set<std::set<int>>{{0}, {1}}));
  // State 0 has no arc to itself, so no infinite run can stay in its component. Pruning therefore
  // cuts {0,1} down to {1}.
  ASSERT_EQ(Buchi::acceptSets, (std::vector<std::set<int>>{{1}}));
  // State 1 demands nothing and loops to itself, so once a run is there every continuation is
  // accepted. State 0 fails on its label.
  EXPECT_TRUE(Buchi::IsTrueSink(1));
  EXPECT_FALSE(Buchi::IsTrueSink(0));
  EXPECT_FALSE(Buchi::IsEmpty());
  // No states at all: nothing is inserted and the automaton is empty.
  Buchi::Clear();
  Write("States\nArcs\nFair Sets\nEnd\n");
  Parse();
  Buchi::ComputeSCC();
  Buchi::PruneFairSets();
  EXPECT_TRUE(Buchi::fairSets.empty());
  EXPECT_TRUE(Buchi::IsEmpty());
  std::set<int> init;
  Buchi::GetInitStates(init);
  EXPECT_TRUE(init.empty());
}

TEST_F(BuchiTest, MalformedOutputIsFatalAndNamesTheFile) {
  const std::string ok = "States\ns0: {} label: {tp=1}\nArcs\n-> s0 -> {s0}\nFair Sets\n{s0}\nEnd\n";
  // Each pair holds a text and a regular expression for the reason, hence the escaped braces. A
  // text may stop soon after the bad spot, because the first problem met is the one reported.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no line contains States"},
      {"States\ns0: {} label: {tp=1}\n", "file ends in the States section"},
      {"States\ns0 {} label: {}\nArcs\n", "state s0 does not end with :"},
      {"States\ns0: {} label: {}\ns0: {} label: {}\nArcs\n", "state s0 declared twice"},
      {"States\ns0: x} label: {}\nArcs\n", "does not start with \\{"},
      {"States\ns0: {} label: {tp=1\nArcs\n", "does not end with \\}"},
      {"States\ns0: {} label {}\nArcs\n", "label: expected after state s0"},
      {"States\ns0: {} label: {tp=2}\nArcs\n", "label entry tp=2 of state s0"},
      {"States\ns0: {} label: {zz=1}\nArcs\n", "label name zz of state s0 is unknown"},
      {"States\ns0: {} label: {tp=1}x\nArcs\n", "has text after \\}"},
      {"States\ns0: {} label: {}\nArcs\ns9 -> {s0}\n", "arc source s9 is not a declared state"},
      {"States\ns0: {} label: {}\nArcs\ns0 {s0}\n", "-> expected after arc source s0"},
      {"States\ns0: {} label: {}\nArcs\ns0 -> {s1}\n", "successor s1 is not a declared state"},
      {"States\ns0: {} label: {}\nArcs\ns0 -> {s0}\nFair\n{s0}\nEnd\n", "Sets expected after Fair"},
      {"States\ns0: {} label: {}\nArcs\ns0 -> {s0}\nFair Sets\n{s7}\nEnd\n", "fair set member s7"},
      {"States\ns0: {} label: {}\nArcs\ns0 -> {s0}\nFair Sets\n{s0}\n", "file ends in the Fair Sets section"},
  };
  for (const auto& [text, why] : cases) {
    Write(text);
    // The parse runs in a child process, which takes the exit and any half-read automaton with it.
    // The parent's automaton stays cleared for the good text at the end.
    EXPECT_EXIT(FatalOnStdout([&] { Parse(); }), testing::ExitedWithCode(1),
                "ERROR: malformed Buchi automaton in file out.buchi: .*" + why)
        << text;
  }
  fs::remove(file);
  EXPECT_EXIT(FatalOnStdout([&] { Parse(); }), testing::ExitedWithCode(1),
              "ERROR: could not open file out.buchi for reading");
  Write(ok);
  Parse();
  EXPECT_EQ(Buchi::stateNum, 1);
}

// Sets the automaton directly: arcs and fair sets over states 0..n-1.
void Set(int n, const std::map<int, std::set<int>>& arcs, const std::set<std::set<int>>& fair) {
  // Clearing drops the labels and acceptSets of an earlier call in the same test, so labels have
  // to be assigned after Set(). The components are computed before pruning because a fair set is
  // judged component by component.
  Buchi::Clear();
  Buchi::stateNum = n;
  Buchi::succs = arcs;
  Buchi::fairSets = fair;
  Buchi::initStates = {0};
  Buchi::ComputeSCC();
  Buchi::PruneFairSets();
}

TEST_F(BuchiTest, FairSetsArePrunedToAcceptingComponents) {
  // 0 -> 1 <-> 2, 2 -> 3 (no loop), 4 loops alone but misses {0,1}.
  Set(5, {{0, {1}}, {1, {2}}, {2, {1, 3}}, {4, {4}}}, {{0, 1}, {1, 2}, {1, 4}, {2, 3, 4}});
  // 0 and 3 count as components although neither lies on a cycle. Of the two that do have cycles,
  // only {1,2} meets all four fair sets.
  EXPECT_EQ(Buchi::sccs, (std::set<std::set<int>>{{0}, {1, 2}, {3}, {4}}));
  // In set order: {0,1} -> {1}; {1,2} and {1,4} contain {1}; {2,3,4} -> {2}.
  EXPECT_EQ(Buchi::acceptSets, (std::vector<std::set<int>>{{1}, {2}}));
  // A later subset does not remove an earlier kept set.
  Set(2, {{0, {1}}, {1, {0}}}, {{0, 1}, {1}});
  // {0,1} is redundant, since a run that visits {1} forever visits it too. Keeping it costs only a
  // longer counter: 2 states times 2 sets give 4 product states.
  EXPECT_EQ(Buchi::acceptSets, (std::vector<std::set<int>>{{0, 1}, {1}}));
  // A component missing one fair set accepts nothing.
  Set(2, {{0, {0}}, {1, {1}}}, {{0}, {1}});
  // Each component meets just one of the two fair sets, and no cycle joins them.
  EXPECT_TRUE(Buchi::IsEmpty());
}

TEST_F(BuchiTest, ProductStateNumbering) {
  // Two acceptance sets: N = 2.
  Set(3, {{0, {1}}, {1, {2}}, {2, {0, 2}}}, {{0, 2}, {1, 2}});
  ASSERT_EQ(Buchi::acceptSets.size(), 2u);
  EXPECT_EQ(Buchi::acceptSets[0], (std::set<int>{0, 2}));
  // A product state is state * N + counter, so 5 is 2 * 2 + 1. It accepts only with counter 0 and
  // a state in the first set; state 2 is in that set, but the counter here is 1.
  EXPECT_FALSE(Buchi::IsAccepting(5));  // state 2, counter 1
  EXPECT_TRUE(Buchi::IsAccepting(4));   // state 2, counter 0, in the first set
  EXPECT_FALSE(Buchi::IsAccepting(2));  // state 1, counter 0
  Buchi::initStates = {0, 2};
  // The 99 shows that GetInitStates() adds to the caller's set and does not clear it. Initial
  // states start with counter 0, so state 2 becomes 2 * 2 + 0 = 4.
  std::set<int> init{99};
  Buchi::GetInitStates(init);
  EXPECT_EQ(init, (std::set<int>{0, 4, 99}));
  // The counter moves on when the run leaves a state of the awaited set.
  EXPECT_EQ(Buchi::GetSuccs(0), (std::set<int>{3}));     // 0 in set 0: counter 1
  EXPECT_EQ(Buchi::GetSuccs(2), (std::set<int>{4}));     // 1 not in set 0
  // 3 is state 1 with counter 1. State 1 belongs to the second set, so the counter wraps to (1 +
  // 1) % 2 = 0 and the successor, state 2, gets number 4.
  EXPECT_EQ(Buchi::GetSuccs(3), (std::set<int>{4}));     // 1 in set 1: back to 0
  EXPECT_EQ(Buchi::GetSuccs(4), (std::set<int>{1, 5}));  // 2 in set 0
}

TEST_F(BuchiTest, DisjointAcceptanceSetsStillGiveAnAcceptingCycle) {
  // 0 <-> 1 with the sets {0} and {1}: the run 0 1 0 1 ... visits both.
  Set(2, {{0, {1}}, {1, {0}}}, {{0}, {1}});
  // Explores the product from its initial state. From 0 the counter moves to 1, giving 1 * 2 + 1 =
  // 3; from 3 it wraps, giving 0 again, so the cycle is 0, 3, 0.
  std::set<int> seen, todo;
  Buchi::GetInitStates(todo);
  bool acceptingOnCycle = false;
  while (!todo.empty()) {
    int a = *todo.begin();
    todo.erase(todo.begin());
    if (!seen.insert(a).second) continue;
    for (int b : Buchi::GetSuccs(static_cast<unsigned>(a))) {
      todo.insert(b);
      // Every state expanded here was reached from 0, the one initial product state, so an arc
      // back to 0 closes a cycle through it.
      if (b == 0 && Buchi::IsAccepting(0)) acceptingOnCycle = true;
    }
  }
  EXPECT_TRUE(acceptingOnCycle);
}

TEST_F(BuchiTest, DisplayFormat) {
  Set(2, {{0, {0, 1}}, {1, {1}}}, {{1}});
  // State 0 gets a positive proposition, state 1 a negated one and an action, so the expected text
  // covers the !( ) form and the order of propositions before actions.
  Buchi::posProps[0] = {Id("dp")};
  Buchi::negProps[1] = {Id("dq")};
  Buchi::posActs[1] = {Action("dact")};
  testing::internal::CaptureStdout();
  Buchi::Display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "********* begin buchi automaton *********\n"
            "number of Buchi states: 2 ...\n"
            "label 0: dp \n"
            "label 1: !(dq) dact \n"
            "initial states: 0 \n"
            "0 -> 0\n0 -> 1\n1 -> 1\n"
            "number of Buchi transitions: 3 ...\n"
            "accept: 1 \n"
            "scc: 0 \n"
            "scc: 1 \n"
            "********** end buchi automaton **********\n");
}

// Some run of the product over the lasso reaches an accepting product
// state that lies on a cycle.
bool ProductAccepts(const Lasso& w, const std::map<Expr, int>& propBits, const std::map<Action, int>& actBits) {
  // A letter is a bit mask of the atoms that hold at one position. With the bits used below, 5
  // means kp and kact hold and kq does not.
  auto bit = [&](unsigned letter, int b) { return ((letter >> b) & 1) != 0; };
  auto fits = [&](int a, size_t i) {
    // Labels sit on states, so a state may be entered at position i only if letter i satisfies its
    // label. Atoms the label does not mention are left free.
    const unsigned u = static_cast<unsigned>(a), l = w.letters[i];
    for (const Expr& e : Buchi::GetPosProps(u)) if (!bit(l, propBits.at(e))) return false;
    for (const Expr& e : Buchi::GetNegProps(u)) if (bit(l, propBits.at(e))) return false;
    for (const Action& x : Buchi::GetPosActs(u)) if (!bit(l, actBits.at(x))) return false;
    for (const Action& x : Buchi::GetNegActs(u)) if (bit(l, actBits.at(x))) return false;
    return true;
  };
  using Node = std::pair<int, size_t>;
  auto succ = [&](const Node& v) {
    std::vector<Node> out;
    // The run and the word advance together, so a node pairs a product state with a position. Both
    // are finite in number, which bounds the searches below.
    size_t j = w.Next(v.second);
    for (int b : Buchi::GetSuccs(static_cast<unsigned>(v.first)))
      if (fits(b, j)) out.push_back({b, j});
    return out;
  };
  std::set<int> init;
  Buchi::GetInitStates(init);
  std::set<Node> reach;
  std::vector<Node> todo;
  for (int a : init)
    if (fits(a, 0)) todo.push_back({a, 0});
  while (!todo.empty()) {
    Node v = todo.back();
    todo.pop_back();
    if (!reach.insert(v).second) continue;
    for (const Node& t : succ(v)) todo.push_back(t);
  }
  for (const Node& v : reach) {
    // One accepting state on a cycle is enough, even with several acceptance sets: the counter
    // returns to 0 only after each set has been visited in turn.
    if (!Buchi::IsAccepting(static_cast<unsigned>(v.first))) continue;
    std::set<Node> seen;
    // The inner search starts from the successors of v, not from v itself. Otherwise every
    // accepting state would seem to lie on a cycle, even one without a way back.
    std::vector<Node> st = succ(v);
    while (!st.empty()) {
      Node x = st.back();
      st.pop_back();
      if (x == v) return true;
      if (!seen.insert(x).second) continue;
      for (const Node& t : succ(x)) st.push_back(t);
    }
  }
  return false;
}

TEST_F(BuchiTest, TranslationAcceptsExactlyTheCounterexamples) {
  LtlFormula p = Prop("kp"), q = Prop("kq"), a = Act("kact");
  // The three maps give the same bit to the same atom, by name for Eval() and by handle for the
  // labels. They must agree, or the two sides would read different words.
  const std::map<std::string, int> bits{{"kp", 0}, {"kq", 1}, {"kact", 2}};
  const std::map<Expr, int> propBits{{Id("kp"), 0}, {Id("kq"), 1}};
  const std::map<Action, int> actBits{{Action("kact"), 2}};
  const std::vector<LtlFormula> table = {
      G(p), F(p), U(p, q), R(p, Not(q)), G(Or(Not(p), F(q))), Or(F(G(Not(p))), F(G(Not(q)))),
      Not(And(G(F(p)), And(G(F(q)), G(F(a))))), X(Or(a, X(Not(p)))), Or(p, Not(p)),
      G(Or(Not(a), X(U(q, p)))), And(F(a), G(Const(1))),
  };
  const std::vector<Lasso> words = AllLassos(3, 1, 2);
  for (const LtlFormula& f : table) {
    // Initialise() builds the automaton of the negated formula, so the words it accepts are those
    // that violate f.
    const int res = Buchi::Initialise(f);
    EXPECT_TRUE(Leftovers().empty()) << f.ToString();
    bool anyAccepted = false;
    for (const Lasso& w : words) {
      const bool bad = !Eval(f.GetLtl(), w, bits)[0];
      ASSERT_EQ(ProductAccepts(w, propBits, actBits), bad) << f.ToString();
      anyAccepted = anyAccepted || bad;
    }
    // A tautology is reported exactly when no word violates f, as for p | !p. A formula added to
    // the table needs a violating word among these lassos, or this check would expect a tautology
    // wrongly.
    EXPECT_EQ(res, anyAccepted ? Buchi::BUCHI_NORMAL : Buchi::BUCHI_TAUTOLOGY) << f.ToString();
  }
  EXPECT_EQ(Buchi::Initialise(G(Const(1))), Buchi::BUCHI_TAUTOLOGY);
  EXPECT_EQ(Buchi::stateNum, 0);
}

TEST_F(BuchiTest, TranslatorEnvironmentFailures) {
  unsetenv("ZORVAROOT");
  EXPECT_EXIT(FatalOnStdout([] { Buchi::Initialise(G(Prop("ep"))); }), testing::ExitedWithCode(1),
              "ZORVAROOT not set \\.\\.\\. Aborting \\.\\.\\.");
  // A root without the translator: the empty output is reported.
  setenv("ZORVAROOT", "/nonexistent-root", 1);
  EXPECT_EXIT(FatalOnStdout([] { Buchi::Initialise(G(Prop("ep"))); }), testing::ExitedWithCode(1),
              "ERROR: malformed Buchi automaton in file wring-[0-9]+\\.buchi: no line contains States");
  // Shell-looking root text is only a path.
  setenv("ZORVAROOT", (dir.string() + "/x; touch pwned; echo ").c_str(), 1);
  EXPECT_EXIT(FatalOnStdout([] { Buchi::Initialise(G(Prop("ep"))); }), testing::ExitedWithCode(1), "malformed");
  // A shell given this root would run the touch and create the file here, in the working
  // directory.
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // The children shared this directory, so an empty listing shows that the fatal paths remove
  // their files too.
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(BuchiTest, LtlStatsReport) {
  // With no formulas the average is printed as zero, not as a division by zero. This relies on
  // other tests erasing the names they add to the table.
  testing::internal::CaptureStdout();
  LtlChecker::DisplayLtlStats();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "number of LTL formulae: 0\nstates : total : 0.000000 average : 0.000000\n");

  LtlFormula f1 = G(Prop("sp")), f2 = Not(And(G(F(Prop("sp"))), G(F(Prop("sq"))))), f3 = G(Const(1));
  double want = 0;
  for (const LtlFormula& f : {f1, f2, f3}) {
    Buchi::Initialise(f);
    // The size counted for a formula is its number of product states. It is read right after
    // Initialise(), because the next call replaces the automaton. f3 is a tautology with no states
    // and adds 0, yet it still counts in the average.
    want += Buchi::stateNum * static_cast<double>(Buchi::acceptSets.size());
  }
  LtlManager::AddLtlFormula("stats_b", f2);
  LtlManager::AddLtlFormula("stats_a", f1);
  LtlManager::AddLtlFormula("stats_c", f3);
  testing::internal::CaptureStdout();
  LtlChecker::DisplayLtlStats();
  char line[200];
  std::snprintf(line, sizeof line, "states : total : %lf average : %lf\n", want, want / 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "number of LTL formulae: 3\n" + std::string(line));
  // Without this the comparison could hold with zero on both sides.
  EXPECT_GT(want, 0);
  EXPECT_TRUE(Leftovers().empty());
  for (const char* n : {"stats_a", "stats_b", "stats_c"}) LtlManager::formulaTable.erase(n);
}

}  // namespace
}  // namespace zorva
