// Global counterexample DAGs: built after real failed Horn-clause checks
// on fake components and parsed processes, over many random draws, and
// from hand-filled LTSA sequences, SE-LTL paths and deadlock traces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BigInt.h"
#include "ComponentFixture.h"
#include "Database.h"
#include "DeadlockChecker.h"
#include "FakeComponent.h"
#include "FspInfo.h"
#include "GlobalAbsLts.h"
#include "GlobalCEDag.h"
#include "HornCheckerAI.h"
#include "LtsTrans.h"
#include "LtsaChecker.h"
#include "SimChecker.h"
#include "SpecTestUtil.h"
#include "Statistics.h"

namespace zorva {

// Defined in the namespace of BigInt, where googletest finds it by argument lookup, so failed
// comparisons print the numbers.
inline void PrintTo(const BigInt& b, std::ostream* os) { *os << b.ToString(); }

namespace test {
namespace {

// A transition of a local abstract system by action name.
struct Tr {
  int from;
  const char* act;
  int to;
};

struct Local {
  int states;
  std::set<int> init;
  std::vector<Tr> trans;
};

// Loads a local system into a fake component. Old initial states and transitions are removed
// first, and setsDiffer becomes plain inequality; a test that wants another answer must set it
// after this call.
void Serve(FakeComponent& c, const Local& l) {
  c.States(l.states);
  c.init.clear();
  c.init.insert(l.init.begin(), l.init.end());
  c.trans.clear();
  for (const Tr& t : l.trans) c.Add(t.from, Action(t.act), t.to);
  c.setsDiffer = [](const std::set<L2AbsState>& a, const std::set<L2AbsState>& b) {
    return a != b;
  };
}

// Node numbers count too: two DAGs of the same shape whose nodes were created in another order are
// different here.
bool SameDag(const GlobalCEDag& a, const GlobalCEDag& b) {
  return a.stateLabel == b.stateLabel && a.actLabel == b.actLabel && a.trans == b.trans;
}

// Copes with fewer actions or edge sets than states, so that a malformed DAG can still be printed
// in a failure message.
std::string Show(const GlobalCEDag& d) {
  std::string s;
  for (size_t i = 0; i < d.stateLabel.size(); ++i) {
    s += "\n  " + std::to_string(i) + ": " + d.stateLabel[i].ToString();
    if (i < d.actLabel.size()) s += " " + d.actLabel[i].ToString();
    s += " ->";
    if (i < d.trans.size())
      for (int k : d.trans[i]) s += " " + std::to_string(k);
  }
  return s;
}

// Whether some cycle is reachable from node 0; also marks the reached
// nodes.
bool HasCycle(const GlobalCEDag& d, std::vector<int>& color, int n) {
  // 0 is unseen, 1 is on the current path and 2 is finished. Only an edge to a 1 closes a cycle;
  // an edge to a 2 is sharing. On a cycle the walk stops early, so the marks cover all reached
  // nodes only when the answer is false.
  color[static_cast<size_t>(n)] = 1;
  for (int k : d.trans[static_cast<size_t>(n)]) {
    int c = color[static_cast<size_t>(k)];
    if (c == 1) return true;
    if (c == 0 && HasCycle(d, color, k)) return true;
  }
  color[static_cast<size_t>(n)] = 2;
  return false;
}

// A system of fake components against a parsed process.
struct System {
  // The name and texts are plain pointers, so whoever makes a System must keep the strings alive
  // as long as it is used.
  const char* name;
  bool sim;
  const char* spec;
  const char* start;
  std::vector<Local> comps;
};

// Installs a system's components for its lifetime.
class Installed {
 public:
  // Initialize comes last, after all components have their states and transitions, so the global
  // system is set up over the finished data.
  explicit Installed(const System& s) : fakes(static_cast<int>(s.comps.size())) {
    for (size_t i = 0; i < s.comps.size(); ++i) Serve(fakes[static_cast<int>(i)], s.comps[i]);
    GlobalAbsLts::Initialize();
  }
  FakeComponents fakes;
};

// What the runs of successive calls met.
struct Tally {
  // Counts the systems whose check failed and the Compute calls made on them. Tests put lower
  // bounds on these, because systems that pass their check are skipped silently.
  int failed = 0;
  int calls = 0;
};

class GlobalCEDagTest : public WithComponents<ProgramTest> {
 protected:
  // The saved values are read during construction, before SetUp changes the settings, and TearDown
  // writes them back.
  bool savedInc = Database::INC_VERIFY, savedSimRel = Database::SIM_REL_FROM_SAT;
  int savedRefType = Database::lastRefType, savedRefComp = Database::lastRefComp;
  int savedMech = Database::CONF_CHECK_MECHANISM, savedSolver = Database::SAT_SOLVER_USED;
  int savedLoop = Database::MAX_CE_LOOP;
  double savedProb = Database::CE_NEW_NODE_PROB;
  BigInt savedMax = Statistics::maxStateNum;

  void SetUp() override {
    WithComponents<ProgramTest>::SetUp();
    ResetChecker();
    Database::INC_VERIFY = false;
    Database::lastRefType = Database::REF_NONE;
    Database::lastRefComp = -1;
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
    Database::SAT_SOLVER_USED = Database::SAT_SOLVER_HORN_AI;
    Database::SIM_REL_FROM_SAT = false;
    // With no loop budget each step must go to a product state derived earlier. The probability
    // 0.0 below makes equal labels share a node. Tests that need something else change these after
    // SetUp.
    Database::MAX_CE_LOOP = 0;
    Database::CE_NEW_NODE_PROB = 0.0;
  }
  void TearDown() override {
    ResetChecker();
    // The test's Installed object is destroyed by now, so the global system is set up again
    // without its fakes.
    GlobalAbsLts::Initialize();
    Database::INC_VERIFY = savedInc;
    Database::SIM_REL_FROM_SAT = savedSimRel;
    Database::lastRefType = savedRefType;
    Database::lastRefComp = savedRefComp;
    Database::CONF_CHECK_MECHANISM = savedMech;
    Database::SAT_SOLVER_USED = savedSolver;
    Database::MAX_CE_LOOP = savedLoop;
    Database::CE_NEW_NODE_PROB = savedProb;
    Statistics::maxStateNum = savedMax;
    LtsaChecker::ces.clear();
    DeadlockChecker::statePath.clear();
    DeadlockChecker::actPath.clear();
    WithComponents<ProgramTest>::TearDown();
  }

  // Names such as Ra, Ca and Ka recur in this file with other definitions. A cached transition
  // system would answer for the wrong one, so the cache goes before the next Parse.
  static void ResetSpecs() {
    Database::specLtsCache.clear();
    Database::negSpecNames.clear();
    Database::fspInfo = FspInfo();
  }
  // Clears the clauses, the variable maps, the derivation order and the reachable states of the
  // previous check; ranks left over from another system would be taken for failing states. The
  // Horn checker is reset before it is initialized again.
  static void ResetChecker() {
    SatSimChecker::currClauses.clear();
    SatSimChecker::addClauses.clear();
    SatSimChecker::remClauses.clear();
    SatSimChecker::varToIndex.clear();
    SatSimChecker::indexToVar.clear();
    SimChecker::derivationOrder.clear();
    GlobalAbsLts::reachable.clear();
    HornCheckerAI::Reset();
    HornCheckerAI::Initialize();
  }

  // Must run before P, Split or Lts, since these depend on the current specName and its number of
  // states.
  void UseSpec(const std::string& text, const std::string& name, bool sim) {
    ResetSpecs();
    Parse(text);
    Database::specName = name;
    Database::CONF_TYPE = sim ? Database::CONF_SIMUL : Database::CONF_REACH;
  }
  static const LtsInfo& Lts() { return Database::GetSpecLts(Database::specName); }
  // The number of specification states is the base of the product coding: global state g with
  // specification state s has the label g * N + s. With N = 3, state (2, 1) is 7.
  static BigInt N() { return BigInt(static_cast<long>(Lts().states.size())); }
  static BigInt P(long g, const std::string& s) {
    return BigInt(g) * N() + BigInt(static_cast<long>(Lts().GetStateId(s)));
  }
  // Undoes P by division with remainder: with N = 3, label 7 gives g = 2 and s = 1.
  static void Split(const BigInt& label, BigInt& g, int& s) {
    BigInt q, r;
    BigInt::TDivQR(q, r, label, N());
    g = q;
    s = static_cast<int>(r.ToSL());
  }

  // Runs the check; true when it failed, leaving the derivation order.
  static bool Fails(bool sim) {
    // Clearing first ensures that derivationOrder holds this check's states only.
    ResetChecker();
    testing::internal::CaptureStdout();
    bool holds = sim ? SimChecker::CheckSimulationProperty() : SimChecker::CheckReachability();
    testing::internal::GetCapturedStdout();
    return !holds;
  }
  // The position at which a product state was derived as failing, or -1 if it was not. A DAG whose
  // ranks fall along its edges is therefore finite and free of cycles.
  static int Rank(const BigInt& n) {
    auto it = SimChecker::derivationOrder.find(n);
    return it == SimChecker::derivationOrder.end() ? -1 : it->second;
  }
  // The failing initial product states, ascending.
  static std::vector<BigInt> FailingRoots() {
    std::set<BigInt> init;
    GlobalAbsLts::GetInitStates(init);
    std::vector<BigInt> r;
    // A run starts in the specification state that bears the name of the process, so the roots
    // differ in their global part only.
    BigInt s0(static_cast<long>(Lts().GetStateId(Database::specName)));
    for (const BigInt& g : init)
      if (Rank(g * N() + s0) >= 0) r.push_back(g * N() + s0);
    // The set yields the global states in ascending order and s0 is the same for all, so the
    // labels come out ascending as well.
    return r;
  }

  // Everything a Horn-clause DAG must satisfy after a failed check.
  static void ExpectWellFormed(const GlobalCEDag& d, bool sim, const std::string& what) {
    SCOPED_TRACE(what + Show(d));
    // Sizes and child numbers are checked with ASSERT first, because everything below uses them as
    // indices.
    const size_t n = d.stateLabel.size();
    ASSERT_GT(n, 0u);
    ASSERT_EQ(d.actLabel.size(), n);
    ASSERT_EQ(d.trans.size(), n);
    for (const auto& t : d.trans)
      for (int k : t) ASSERT_TRUE(k >= 0 && static_cast<size_t>(k) < n);

    BigInt g0;
    int s0;
    Split(d.stateLabel[0], g0, s0);
    std::set<BigInt> init;
    GlobalAbsLts::GetInitStates(init);
    EXPECT_TRUE(init.count(g0));
    EXPECT_EQ(s0, Lts().GetStateId(Database::specName));

    std::vector<int> color(n, 0);
    // This call also fills the colours that the reachability check on the next line reads, so the
    // two must stay in this order.
    EXPECT_FALSE(HasCycle(d, color, 0));
    for (size_t i = 0; i < n; ++i) EXPECT_NE(color[i], 0) << "node " << i << " unreachable";

    // Under simulation no specification state counts as an error; -1 matches no state number.
    const int error = sim ? -1 : Lts().GetStateId(Database::ERROR_STATE);
    for (size_t i = 0; i < n; ++i) {
      const BigInt& label = d.stateLabel[i];
      const Action& a = d.actLabel[i];
      EXPECT_GE(Rank(label), 0) << "node " << i << " is not failing";
      // Index 0 is that of a default Action, which a node keeps when no choice was made for it.
      ASSERT_NE(a.GetIndex(), 0) << "node " << i << " has no action";
      BigInt g;
      int s;
      Split(label, g, s);
      std::set<BigInt> globalSuccs;
      // The global state must really be able to do the action, whether or not the node has
      // children.
      GlobalAbsLts::GetSuccsOnAction(g, a, globalSuccs);
      EXPECT_FALSE(globalSuccs.empty()) << "node " << i;
      std::set<std::string> names;
      Lts().GetSuccsOnAction(s, a, names);
      std::set<int> specSuccs;
      for (const std::string& t : names) specSuccs.insert(Lts().GetStateId(t));

      for (int k : d.trans[i]) {
        // Holds because the callers run with MAX_CE_LOOP at 0; with a budget an edge may keep or
        // raise the rank.
        EXPECT_LT(Rank(d.stateLabel[static_cast<size_t>(k)]), Rank(label))
            << "edge " << i << " -> " << k << " does not lower the rank";
      }
      // A leaf has to show the failure itself. Under simulation the specification has no move for
      // the action; under reachability the action can take it to ERROR.
      if (d.trans[i].empty()) {
        if (sim)
          EXPECT_TRUE(specSuccs.empty()) << "leaf " << i << ": the specification can follow";
        else
          EXPECT_TRUE(specSuccs.count(error))
              << "leaf " << i << ": the action does not enter ERROR";
        continue;
      }
      std::set<BigInt> childGlobals;
      std::set<int> childSpecs;
      for (int k : d.trans[i]) {
        BigInt cg;
        int cs;
        Split(d.stateLabel[static_cast<size_t>(k)], cg, cs);
        childGlobals.insert(cg);
        childSpecs.insert(cs);
      }
      // An edge set stands for one move of the implementation, so all children share its global
      // successor and differ only in the specification part.
      ASSERT_EQ(childGlobals.size(), 1u) << "node " << i;
      EXPECT_TRUE(globalSuccs.count(*childGlobals.begin())) << "node " << i;
      if (sim) {
        // In simulation each answer of the specification has to be refuted, so the children cover
        // all its successors: if g_a leads to Gb and Gc, the node has a child for each.
        EXPECT_EQ(childSpecs, specSuccs) << "node " << i;
      } else {
        // In reachability a single path to ERROR is enough, hence one child. ERROR itself gets no
        // node, because the step into it makes a leaf.
        EXPECT_EQ(d.trans[i].size(), 1u) << "node " << i;
        EXPECT_TRUE(specSuccs.count(*childSpecs.begin())) << "node " << i;
        EXPECT_NE(*childSpecs.begin(), error) << "node " << i;
      }
    }
  }

  // Every DAG of every call is well formed, the roots come in ascending
  // order while unused ones remain, every DAG reported new differs from
  // all before it, and the calls end with false.
  void RunCalls(const System& sys, unsigned seeds, Tally& tally) {
    SCOPED_TRACE(std::string(sys.name) + ": " + sys.spec);
    UseSpec(sys.spec, sys.start, sys.sim);
    Installed inst(sys);
    // Only a failed check leaves a derivation to build from. Random systems often pass, so the
    // callers check the tally.
    if (!Fails(sys.sim)) return;
    ++tally.failed;
    std::vector<BigInt> roots = FailingRoots();
    ASSERT_FALSE(roots.empty());
    for (unsigned seed = 1; seed <= seeds; ++seed) {
      // Compute draws from random(), so a fixed seed makes a failure repeatable.
      srandom(seed * 7919u);
      GlobalCEDagBuilder b;
      b.Clear();
      std::vector<GlobalCEDag> reported;
      bool ended = false;
      for (int call = 0; call < 400 && !ended; ++call) {
        GlobalCEDag d;
        // A junk label shows that Compute empties the DAG it is given.
        d.stateLabel.push_back(BigInt(-1));
        bool isNew = b.Compute(d);
        ++tally.calls;
        std::string what = "seed " + std::to_string(seed) + " call " + std::to_string(call);
        // Checked before isNew is looked at, so the DAG that comes with the final false must be
        // well formed too.
        ExpectWellFormed(d, sys.sim, what);
        // An ASSERT in ExpectWellFormed leaves only that function, so the failure has to be passed
        // on here.
        if (testing::Test::HasFatalFailure()) return;
        // The first calls use each failing root once, least first. With two roots, calls 0 and 1
        // start from them and later calls are not tied to a root.
        if (static_cast<size_t>(call) < roots.size()) {
          EXPECT_EQ(d.stateLabel[0], roots[static_cast<size_t>(call)]) << what;
          EXPECT_EQ(b.Roots().size(), static_cast<size_t>(call) + 1) << what;
        }
        if (call == 0) {
          EXPECT_TRUE(isNew) << what;
        }
        if (!isNew) {
          ended = true;
          break;
        }
        // Compared with every DAG reported before, not just the last one, so a repeat after
        // several others is noticed as well.
        for (const GlobalCEDag& old : reported)
          EXPECT_FALSE(SameDag(old, d)) << what << " repeats a DAG" << Show(d);
        reported.push_back(d);
      }
      // Fails when 400 calls did not exhaust the new DAGs.
      EXPECT_TRUE(ended) << "seed " << seed;
    }
  }
};

// Each of these must fail its check. In the two-choice system c_a leads from 0 to 1 or 2, and both
// then do c_b, which Ca has in its alphabet but never offers, so the builder has two ways to show
// the failure.
const System kSystems[] = {
    {"simulation, nondeterministic specification, two initial states",
     true,
     "Sa = (s_a -> Sb | s_a -> Sc), Sb = (s_b -> Sa | s_c -> Sa), Sc = (s_c -> Sa | s_a -> Sc) "
     "+ {s_d}.",
     "Sa",
     {{5,
       {0, 1},
       {{0, "s_a", 2},
        {0, "s_a", 3},
        {1, "s_a", 3},
        {2, "s_b", 4},
        {2, "s_c", 4},
        {3, "s_c", 4},
        {3, "s_a", 4},
        {4, "s_d", 0},
        {4, "s_a", 1}}}}},
    {"simulation, two components",
     true,
     "Xa = (x_a -> Xb | x_a -> Xa), Xb = (x_b -> Xa | x_d -> Xa) + {x_c}.",
     "Xa",
     {{3, {0}, {{0, "x_a", 1}, {1, "x_b", 0}, {1, "x_c", 2}, {0, "x_c", 2}}},
      {3, {0, 2}, {{0, "x_a", 1}, {0, "x_a", 2}, {1, "x_b", 0}, {2, "x_d", 0}, {2, "x_a", 1}}}}},
    {"simulation, two choices at the root",
     true,
     "Ca = (c_a -> Ca) + {c_b}.",
     "Ca",
     {{4, {0}, {{0, "c_a", 1}, {0, "c_a", 2}, {1, "c_b", 3}, {2, "c_b", 3}}}}},
    {"reachability, branching implementation",
     false,
     "Ra = (r_a -> Rb | r_b -> Ra), Rb = (r_a -> Ra | r_b -> ERROR).",
     "Ra",
     {{4,
       {0, 3},
       {{0, "r_a", 1},
        {0, "r_a", 2},
        {1, "r_b", 0},
        {2, "r_b", 3},
        {3, "r_a", 1},
        {1, "r_a", 2},
        {2, "r_a", 0}}}}},
    {"reachability, two components",
     false,
     "Qa = (q_a -> Qb | q_c -> Qa), Qb = (q_b -> ERROR | q_a -> Qa | q_c -> Qb).",
     "Qa",
     {{2, {0, 1}, {{0, "q_a", 1}, {1, "q_a", 0}, {1, "q_b", 1}}},
      {3, {0}, {{0, "q_c", 1}, {1, "q_c", 2}, {2, "q_c", 0}, {0, "q_b", 0}}}}},
};

// Random systems of one or two components over three actions, against
// a random process of three states.
std::vector<System> RandomSystems(bool sim, int count, std::vector<std::string>& texts) {
  // Fixed seeds, and an engine whose output the C++ standard prescribes, give the same systems on
  // each run. pick(n) maps a draw to 0 .. n - 1.
  std::mt19937 gen(sim ? 17u : 29u);
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  static const char* acts[] = {"w_a", "w_b", "w_c"};
  static const char* names[] = {"Wa", "Wb", "Wc"};
  std::vector<System> r;
  texts.clear();
  // Each System keeps a pointer into its string here. Without the reservation a growing vector
  // would move the strings and leave those pointers dangling. The vector must also outlive the
  // systems, and reusing it for another call ends the old ones.
  texts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string spec;
    for (int s = 0; s < 3; ++s) {
      spec += std::string(s == 0 ? "" : ", ") + names[s] + " = (";
      int k = 1 + pick(3);
      for (int j = 0; j < k; ++j) {
        // Reachability needs a reachable ERROR state: Wa always has a
        // way to Wb, and Wb one to ERROR.
        bool error = !sim && (pick(5) == 0 || (s == 1 && j == k - 1));
        // Outside simulation the first alternative of Wa goes to Wb unless ERROR was drawn, and
        // the last alternative of Wb goes to ERROR. Other targets are drawn from the three states.
        const char* to = error ? "ERROR" : !sim && s == 0 && j == 0 ? names[1] : names[pick(3)];
        spec += std::string(j == 0 ? "" : " | ") + acts[pick(3)] + " -> " + to;
      }
      spec += ")";
    }
    // The extension puts all three actions in the alphabet, so one that a state does not offer is
    // refused there and not ignored.
    spec += " + {w_a, w_b, w_c}.";
    texts.push_back(spec);
    System sys{"random", sim, texts.back().c_str(), "Wa", {}};
    int comps = 1 + pick(2);
    for (int c = 0; c < comps; ++c) {
      // Two to four states, one or two initial states that may coincide, and two to six
      // transitions.
      Local l{2 + pick(3), {}, {}};
      l.init.insert(pick(l.states));
      if (pick(2) == 0) l.init.insert(pick(l.states));
      int trans = 2 + pick(5);
      for (int t = 0; t < trans; ++t)
        l.trans.push_back({pick(l.states), acts[pick(3)], pick(l.states)});
      sys.comps.push_back(l);
    }
    r.push_back(sys);
  }
  return r;
}

// ------------------------------------------------------------ random orders

TEST(GlobalCEDagRandom, OrdersFollowTheDrawRule) {
  std::set<BigInt> ints;
  for (long v = 0; v < 9; ++v) ints.insert(BigInt(v * 7));
  std::set<Action> acts{Action("ro_a"), Action("ro_b"), Action("ro_c"), Action("ro_d")};
  for (unsigned seed = 1; seed < 40; ++seed) {
    // What the rule picks from the draws that follow the seed.
    srandom(seed);
    // Repeats the rule by hand: scale a draw to the number of elements left, take the element at
    // that index and remove it. With all nine left, a draw of 1073741823 scales to just under 4.5,
    // so index 4 is taken, which is the value 28.
    std::vector<BigInt> left(ints.begin(), ints.end()), want;
    while (!left.empty()) {
      size_t k = static_cast<size_t>(static_cast<double>(random()) / 2147483647.0 *
                                     static_cast<double>(left.size()));
      // The largest possible draw scales to exactly left.size(), one past the end, and is drawn
      // again.
      if (k >= left.size()) continue;
      want.push_back(left[k]);
      left.erase(left.begin() + static_cast<long>(k));
    }
    // The draw that follows the last one used. If the builder consumed more or fewer, its own next
    // draw would differ, and DAGs built for a given seed would change.
    long after = random();
    srandom(seed);
    EXPECT_EQ(GlobalCEDagBuilder::RandomizeIntSet(ints), want) << seed;
    EXPECT_EQ(random(), after) << "one draw per element";

    srandom(seed);
    std::vector<Action> order = GlobalCEDagBuilder::RandomizeActSet(acts);
    EXPECT_EQ(std::set<Action>(order.begin(), order.end()), acts);
    EXPECT_EQ(order.size(), acts.size());
  }
  EXPECT_TRUE(GlobalCEDagBuilder::RandomizeIntSet({}).empty());
  std::set<CEChoice> choices{{Action("ro_a"), ExclInfo{{BigInt(1)}, {}}},
                             {Action("ro_a"), ExclInfo{{BigInt(1)}, {BigInt(1)}}},
                             {Action("ro_b"), ExclInfo{}}};
  // The two choices on ro_a differ only in their second set; if the order ignored it, one of them
  // would be lost.
  ASSERT_EQ(choices.size(), 3u);
  std::vector<CEChoice> order = GlobalCEDagBuilder::RandomizeChoices(choices);
  EXPECT_EQ(std::set<CEChoice>(order.begin(), order.end()), choices);
}

TEST(GlobalCEDagRandom, EveryOrderIsDrawn) {
  std::set<BigInt> ints{BigInt(1), BigInt(2), BigInt(3)};
  std::set<std::vector<BigInt>> seen;
  srandom(5);
  for (int i = 0; i < 300; ++i) seen.insert(GlobalCEDagBuilder::RandomizeIntSet(ints));
  // Three elements have 3! = 6 orders. With 300 even draws the chance of missing one is around 1
  // in 10^23, and the fixed seed makes the outcome the same each time.
  EXPECT_EQ(seen.size(), 6u);
}

// -------------------------------------------------------- Horn-clause DAGs

// Systems whose failure has one witness: the DAG does not depend on the
// draws.
TEST_F(GlobalCEDagTest, UniqueWitnessGivesItsDag) {
  // The expected nodes are listed in the order the builder creates them, depth first from the
  // root. In the diamond the node for (2, Ka) is therefore number 2, before (1, Kc) as number 3.
  struct Case {
    const char* name;
    bool sim;
    const char* spec;
    const char* start;
    Local comp;
    // Nodes as (global state, specification state), actions, children.
    std::vector<std::pair<long, const char*>> labels;
    std::vector<const char*> acts;
    std::vector<std::set<int>> trans;
  } cases[] = {
      {"simulation chain",
       true,
       "Da = (d_a -> Da) + {d_b}.",
       "Da",
       {4, {0}, {{0, "d_a", 1}, {1, "d_a", 2}, {2, "d_b", 3}}},
       {{0, "Da"}, {1, "Da"}, {2, "Da"}},
       {"d_a", "d_a", "d_b"},
       {{1}, {2}, {}}},
      // The refused action ends the DAG at once.
      {"refused at the root",
       true,
       "Ea = (e_a -> Ea) + {e_b}.",
       "Ea",
       {2, {0}, {{0, "e_b", 1}, {1, "e_a", 1}}},
       {{0, "Ea"}},
       {"e_b"},
       {{}}},
      // Both specification successors fail on e_c: two leaves.
      {"specification branches",
       true,
       "Ga = (g_a -> Gb | g_a -> Gc), Gb = (g_b -> Ga), "
       "Gc = (g_b -> Ga) + {g_c}.",
       "Ga",
       {3, {0}, {{0, "g_a", 1}, {1, "g_c", 2}}},
       {{0, "Ga"}, {1, "Gb"}, {1, "Gc"}},
       {"g_a", "g_c", "g_c"},
       {{1, 2}, {}, {}}},
      {"two specification states",
       true,
       "Ha = (h_a -> Ha | h_b -> Hb), Hb = (h_a -> Ha) + {h_c}.",
       "Ha",
       {4, {0}, {{0, "h_b", 1}, {1, "h_a", 2}, {2, "h_c", 3}}},
       {{0, "Ha"}, {1, "Hb"}, {2, "Ha"}},
       {"h_b", "h_a", "h_c"},
       {{1}, {2}, {}}},
      // Both branches meet at (2, Ka): the second links to the first's node.
      {"diamond",
       true,
       "Ka = (k_a -> Kb | k_a -> Kc), Kb = (k_b -> Ka), Kc = (k_b -> Ka) + {k_c}.",
       "Ka",
       {4, {0}, {{0, "k_a", 1}, {1, "k_b", 2}, {2, "k_c", 3}}},
       {{0, "Ka"}, {1, "Kb"}, {2, "Ka"}, {1, "Kc"}},
       {"k_a", "k_b", "k_c", "k_b"},
       {{1, 3}, {2}, {}, {2}}},
      {"reachability chain",
       false,
       "Ra = (r_a -> Ra | r_b -> ERROR).",
       "Ra",
       {3, {0}, {{0, "r_a", 1}, {1, "r_b", 2}}},
       {{0, "Ra"}, {1, "Ra"}},
       {"r_a", "r_b"},
       {{1}, {}}},
      {"reachability at the root",
       false,
       "Ta = (t_a -> Ta | t_b -> ERROR).",
       "Ta",
       {2, {0}, {{0, "t_b", 1}}},
       {{0, "Ta"}},
       {"t_b"},
       {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSpec(c.spec, c.start, c.sim);
    System sys{c.name, c.sim, c.spec, c.start, {c.comp}};
    Installed inst(sys);
    ASSERT_TRUE(Fails(c.sim));
    GlobalCEDag want;
    // The labels can only be computed here, after UseSpec, because P uses the state numbers of the
    // current specification.
    for (const auto& l : c.labels) want.stateLabel.push_back(P(l.first, l.second));
    for (const char* a : c.acts) want.actLabel.push_back(Action(a));
    want.trans = c.trans;
    // Twenty seeds change the order in which actions and successors are tried, and none of them
    // may change the result.
    for (unsigned seed = 1; seed <= 20; ++seed) {
      srandom(seed);
      GlobalCEDagBuilder b;
      GlobalCEDag d;
      EXPECT_TRUE(b.Compute(d));
      EXPECT_TRUE(SameDag(d, want)) << "seed " << seed << Show(d) << "\nwanted" << Show(want);
      // One initial state, one choice everywhere: nothing new remains.
      EXPECT_FALSE(b.Compute(d));
      // A call that returns false still fills the DAG, here with the same one as before.
      EXPECT_TRUE(SameDag(d, want)) << "seed " << seed << Show(d);
      EXPECT_EQ(b.Roots(), std::set<BigInt>{want.stateLabel[0]});
    }
  }
}

TEST_F(GlobalCEDagTest, SuccessiveDagsAreWellFormedAndNewUntilFalse) {
  Tally tally;
  for (const System& s : kSystems) RunCalls(s, 40, tally);
  EXPECT_EQ(tally.failed, static_cast<int>(sizeof kSystems / sizeof kSystems[0]))
      << "every fixed system fails its check";
  for (bool sim : {true, false}) {
    std::vector<std::string> texts;
    int before = tally.failed;
    // The systems are a temporary, but their specification texts live in the vector outside the
    // loop.
    for (const System& s : RandomSystems(sim, 40, texts)) RunCalls(s, 8, tally);
    // Without this bound the test would also pass if no random system ever failed its check.
    EXPECT_GT(tally.failed - before, 5) << "too few random systems fail, sim " << sim;
  }
  EXPECT_GT(tally.calls, 500);
}

TEST_F(GlobalCEDagTest, CallsEndWhenEveryChoiceWasMade) {
  using Differ = std::function<bool(const std::set<L2AbsState>&, const std::set<L2AbsState>&)>;
  // Claims that any two successor sets are alike, which makes the builder treat choices as repeats
  // although their states differ.
  Differ never = [](const std::set<L2AbsState>&, const std::set<L2AbsState>&) { return false; };
  struct {
    const char* name;
    const char* spec;
    std::vector<Local> comps;
    Differ differ;
    // The number of calls that report a new DAG.
    int news;
  } cases[] = {
      // Successors (1, Ca) and (2, Ca), both facts.
      {"two choices",
       "Ca = (c_a -> Ca) + {c_b}.",
       {{4, {0}, {{0, "c_a", 1}, {0, "c_a", 2}, {1, "c_b", 3}, {2, "c_b", 3}}}},
       nullptr,
       2},
      {"three choices",
       "Ca = (c_a -> Ca) + {c_b}.",
       {{5,
         {0},
         {{0, "c_a", 1},
          {0, "c_a", 2},
          {0, "c_a", 3},
          {1, "c_b", 4},
          {2, "c_b", 4},
          {3, "c_b", 4}}}},
       nullptr,
       3},
      // The component says the two sets cover the same locations.
      {"sets the component finds equal",
       "Ca = (c_a -> Ca) + {c_b}.",
       {{4, {0}, {{0, "c_a", 1}, {0, "c_a", 2}, {1, "c_b", 3}, {2, "c_b", 3}}}},
       never,
       1},
      // Other actions into other specification states, the same global
      // successor: the choices project alike.
      {"only the specification part differs",
       "Ca = (c_a -> Ca | c_c -> Cb), Cb = (c_a -> Cb) + {c_b}.",
       {{3, {0}, {{0, "c_a", 1}, {0, "c_c", 1}, {1, "c_b", 2}}}},
       nullptr,
       1},
      // Component 0 moves alike; only component 1 tells the choices apart.
      {"second component differs",
       "Ca = (c_a -> Ca) + {c_b}.",
       {{3, {0}, {{0, "c_a", 1}, {1, "c_b", 2}}}, {3, {0}, {{0, "c_a", 1}, {0, "c_a", 2}}}},
       nullptr,
       2},
  };
  // The solver derives (0, Ca) as soon as its first successor is
  // derived, so only a loop budget lets the other choices be taken.
  Database::MAX_CE_LOOP = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseSpec(c.spec, "Ca", true);
    System sys{c.name, true, c.spec, "Ca", c.comps};
    Installed inst(sys);
    // Has to follow Installed, whose constructor sets plain inequality; a null differ keeps that.
    if (c.differ)
      for (int i = 0; i < inst.fakes.size(); ++i) inst.fakes[i].setsDiffer = c.differ;
    ASSERT_TRUE(Fails(true));
    for (unsigned seed = 1; seed <= 30; ++seed) {
      srandom(seed);
      GlobalCEDagBuilder b;
      std::set<std::set<int>> rootChildren;
      int news = 0;
      GlobalCEDag d;
      // The first part of the condition stops a builder that never returns false: with 2 DAGs
      // expected, the loop ends at 3 and the comparison below fails.
      while (news <= c.news && b.Compute(d)) {
        ++news;
        std::set<int> children;
        // Dividing by N drops the specification part, so a root's children are compared by global
        // state. The number of different sets must equal the number of DAGs reported new, which
        // shows that each came from another choice at the root.
        for (int k : d.trans[0])
          children.insert(static_cast<int>((d.stateLabel[static_cast<size_t>(k)] / N()).ToSL()));
        rootChildren.insert(children);
      }
      EXPECT_EQ(news, c.news) << "seed " << seed;
      if (!c.differ) {
        EXPECT_EQ(rootChildren.size(), static_cast<size_t>(c.news)) << "seed " << seed;
      }
      // After Clear everything is new again.
      b.Clear();
      EXPECT_TRUE(b.Roots().empty());
      EXPECT_TRUE(b.Choices().empty());
      EXPECT_TRUE(b.Compute(d));
    }
  }
}

// The descent written recursively, step by step as documented, for the
// first call after Clear (every choice is then new): the builder must
// give the same DAG and consume the same draws.
class RecursiveDescent {
 public:
  // Holds the specification by reference, so the cached transition system must not be cleared
  // while the object is in use.
  RecursiveDescent(bool sim, const LtsInfo& spec) : sim(sim), spec(spec) {
    n = BigInt(static_cast<long>(spec.states.size()));
    error = sim ? -1 : spec.GetStateId(Database::ERROR_STATE);
  }
  GlobalCEDag Run(const BigInt& root) {
    NewNode(root);
    // The root stays on the path for the whole descent, so no later node can link back to it.
    onPath.insert(0);
    Descend(0, Database::MAX_CE_LOOP);
    return d;
  }

 private:
  // Grows the three vectors together and returns the index. Nodes are passed on by index, because
  // the descent appends to these vectors and would invalidate a reference into them.
  int NewNode(const BigInt& label) {
    d.stateLabel.push_back(label);
    d.actLabel.emplace_back();
    d.trans.emplace_back();
    return static_cast<int>(d.stateLabel.size()) - 1;
  }
  static int RankOf(const BigInt& x) {
    auto it = SimChecker::derivationOrder.find(x);
    return it == SimChecker::derivationOrder.end() ? -1 : it->second;
  }
  // Takes the first acceptable choice and then leaves. The order of draws is part of the result:
  // the action order is drawn once on entry, and the successor order of an action only when its
  // turn comes.
  void Descend(int node, int loops) {
    BigInt g, s;
    BigInt::TDivQR(g, s, d.stateLabel[static_cast<size_t>(node)], n);
    const int own = RankOf(d.stateLabel[static_cast<size_t>(node)]);
    std::set<Action> alphabet;
    GlobalAbsLts::GetCompAlphabets(alphabet);
    for (const Action& a : GlobalCEDagBuilder::RandomizeActSet(alphabet)) {
      std::set<std::string> names;
      spec.GetSuccsOnAction(static_cast<int>(s.ToSL()), a, names);
      std::set<BigInt> globals;
      GlobalAbsLts::GetSuccsOnAction(g, a, globals);
      for (const BigInt& gs : GlobalCEDagBuilder::RandomizeIntSet(globals)) {
        std::set<BigInt> losing, lower;
        bool complete = true;
        for (const std::string& t : names) {
          BigInt x = gs * n + BigInt(static_cast<long>(spec.GetStateId(t)));
          int r = RankOf(x);
          if (r >= 0) {
            losing.insert(x);
            // Derived before this node, so stepping there is progress; a failing successor that is
            // not in this set costs one unit of the loop budget.
            if (r < own) lower.insert(x);
          } else if (sim) {
            // One answer that does not fail lets the specification match the move, so this global
            // successor refutes nothing.
            complete = false;
            break;
          }
        }
        // Without a budget all failing answers must have a lower rank. If the specification has no
        // answer both sets are empty and therefore equal, so a refused action is always accepted
        // and makes a leaf.
        if (sim) {
          if (complete && (loops != 0 || losing == lower))
            return AddChildren(node, loops, losing, lower, a);
          continue;
        }
        // In reachability each failing successor is a choice of its own.
        for (const BigInt& x : losing) {
          BigInt q, part;
          BigInt::TDivQR(q, part, x, n);
          std::set<BigInt> one, oneLower;
          // A step into ERROR leaves both sets empty, which makes this node a leaf.
          if (part.ToSL() != error) {
            one.insert(x);
            if (lower.count(x)) oneLower.insert(x);
          }
          if (loops != 0 || one == oneLower) return AddChildren(node, loops, one, oneLower, a);
        }
      }
    }
    // A node is only made for a failing product state, and such a state has at least one choice
    // that led to its derivation.
    ADD_FAILURE() << "no choice at node " << node;
  }
  void AddChildren(int node, int loops, const std::set<BigInt>& succs,
                   const std::set<BigInt>& lowerSuccs, const Action& a) {
    d.actLabel[static_cast<size_t>(node)] = a;
    for (const BigInt& x : succs) {
      // Drawn for each child, even when the probability settles the matter, because the number of
      // draws has to match the builder's.
      long r = random();
      bool shared = false;
      // At probability 0.0 any positive draw looks for a node to share. At 1.0 the scaled draw
      // cannot exceed it, so a new node is made each time.
      if (static_cast<double>(r) / 2147483647.0 > Database::CE_NEW_NODE_PROB) {
        for (size_t j = 0; j < d.stateLabel.size() && !shared; ++j) {
          // Linking to a node on the current path would close a cycle; only finished nodes with
          // the same label are shared.
          if (onPath.count(static_cast<int>(j)) || d.stateLabel[j] != x) continue;
          d.trans[static_cast<size_t>(node)].insert(static_cast<int>(j));
          shared = true;
        }
      }
      if (shared) continue;
      int k = NewNode(x);
      onPath.insert(k);
      // A child of lower rank is free, any other costs one. At a budget of 0 only children of
      // lower rank get here, so the budget does not become negative.
      Descend(k, lowerSuccs.count(x) ? loops : loops - 1);
      onPath.erase(k);
      // The edge is entered by index after the descent, when the vector may have moved.
      d.trans[static_cast<size_t>(node)].insert(k);
    }
  }

  bool sim;
  const LtsInfo& spec;
  BigInt n;
  int error;
  GlobalCEDag d;
  std::set<int> onPath;
};

TEST_F(GlobalCEDagTest, ExplicitStackMatchesTheRecursiveDescent) {
  std::vector<std::string> simTexts, reachTexts;
  std::vector<System> all(kSystems, kSystems + sizeof kSystems / sizeof kSystems[0]);
  // Separate text vectors are needed, since each call of RandomSystems clears the one it is given
  // and all systems are used together below.
  for (const System& s : RandomSystems(true, 30, simTexts)) all.push_back(s);
  for (const System& s : RandomSystems(false, 30, reachTexts)) all.push_back(s);
  int compared = 0;
  for (int loops : {0, 1}) {
    Database::MAX_CE_LOOP = loops;
    // The three values cover sharing, a mix that depends on the draws, and no sharing.
    for (double prob : {0.0, 0.5, 1.0}) {
      Database::CE_NEW_NODE_PROB = prob;
      for (const System& s : all) {
        SCOPED_TRACE(s.spec);
        UseSpec(s.spec, s.start, s.sim);
        Installed inst(s);
        if (!Fails(s.sim)) continue;
        for (unsigned seed = 1; seed <= 4; ++seed) {
          srandom(seed);
          GlobalCEDagBuilder b;
          GlobalCEDag d;
          ASSERT_TRUE(b.Compute(d));
          // Kept for comparison with the draw that follows the recursive version, which shows that
          // both consumed the same number.
          long next = random();
          srandom(seed);
          RecursiveDescent ref(s.sim, Lts());
          // A fresh builder starts from the least failing root, so the recursive version is given
          // the same one.
          GlobalCEDag want = ref.Run(FailingRoots().front());
          EXPECT_TRUE(SameDag(d, want)) << Show(d) << "\nwanted" << Show(want);
          EXPECT_EQ(random(), next) << "other draws";
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 200);
}

TEST_F(GlobalCEDagTest, WithoutSharingTheDagIsATree) {
  // With sharing, no label repeats: ranks fall along every path, so a
  // label met again is always off the path. Without it, the diamond
  // below (0, Ka) is built twice.
  UseSpec("Ka = (k_a -> Kb | k_a -> Kc), Kb = (k_b -> Ka), Kc = (k_b -> Ka) + {k_c}.", "Ka", true);
  // The specification was already parsed above and Installed reads only the components, so this
  // field can stay empty.
  System sys{"diamond", true, "", "Ka", {{4, {0}, {{0, "k_a", 1}, {1, "k_b", 2}, {2, "k_c", 3}}}}};
  Installed inst(sys);
  ASSERT_TRUE(Fails(true));
  for (double prob : {0.0, 1.0}) {
    Database::CE_NEW_NODE_PROB = prob;
    for (unsigned seed = 1; seed <= 20; ++seed) {
      srandom(seed);
      GlobalCEDagBuilder b;
      GlobalCEDag d;
      ASSERT_TRUE(b.Compute(d));
      ExpectWellFormed(d, true, "prob " + std::to_string(prob));
      std::vector<int> parents(d.stateLabel.size(), 0);
      for (const auto& t : d.trans)
        for (int k : t) ++parents[static_cast<size_t>(k)];
      std::set<BigInt> labels(d.stateLabel.begin(), d.stateLabel.end());
      if (prob == 0.0) {
        EXPECT_EQ(labels.size(), d.stateLabel.size()) << Show(d);
        // The four labels are (0, Ka), (1, Kb), (1, Kc) and (2, Ka), the last with two parents.
        EXPECT_EQ(d.stateLabel.size(), 4u) << Show(d);
      } else {
        // Skips the root, which has no parent. The fifth node is the second copy of (2, Ka).
        for (size_t i = 1; i < parents.size(); ++i) EXPECT_EQ(parents[i], 1) << Show(d);
        EXPECT_EQ(d.stateLabel.size(), 5u) << Show(d);
      }
    }
  }
}

TEST_F(GlobalCEDagTest, RandomSystemsShareEveryLabel) {
  std::vector<std::string> texts;
  int checked = 0;
  for (bool sim : {true, false}) {
    for (const System& s : RandomSystems(sim, 30, texts)) {
      UseSpec(s.spec, s.start, s.sim);
      Installed inst(s);
      if (!Fails(s.sim)) continue;
      for (unsigned seed = 1; seed <= 5; ++seed) {
        srandom(seed);
        GlobalCEDagBuilder b;
        GlobalCEDag d;
        ASSERT_TRUE(b.Compute(d));
        std::set<BigInt> labels(d.stateLabel.begin(), d.stateLabel.end());
        // Both settings are at 0 here, so ranks fall along each path. A label met again belongs to
        // a finished node and is linked, not copied.
        EXPECT_EQ(labels.size(), d.stateLabel.size()) << s.spec << Show(d);
        ++checked;
      }
    }
  }
  // Guards against a pass in which hardly any random system failed its check.
  EXPECT_GT(checked, 20);
}

TEST_F(GlobalCEDagTest, LoopBudgetAllowsAStepThatDoesNotLowerTheRank) {
  // (0, La) and (1, La) fail together through each other; with a budget,
  // the first DAG may step into the later derived one. It stays acyclic.
  std::vector<std::string> simTexts, reachTexts;
  std::vector<System> all(kSystems, kSystems + sizeof kSystems / sizeof kSystems[0]);
  for (const System& s : RandomSystems(true, 30, simTexts)) all.push_back(s);
  for (const System& s : RandomSystems(false, 30, reachTexts)) all.push_back(s);
  int nonLowering = 0;
  Database::MAX_CE_LOOP = 1;
  for (const System& s : all) {
    UseSpec(s.spec, s.start, s.sim);
    Installed inst(s);
    if (!Fails(s.sim)) continue;
    for (unsigned seed = 1; seed <= 10; ++seed) {
      srandom(seed);
      GlobalCEDagBuilder b;
      GlobalCEDag d;
      ASSERT_TRUE(b.Compute(d));
      std::vector<int> color(d.stateLabel.size(), 0);
      // A budget may lead to a state derived later, but the number of such steps on a path is
      // limited and nodes on the path are not linked, so the DAG still has no cycle.
      EXPECT_FALSE(HasCycle(d, color, 0)) << Show(d);
      for (size_t i = 0; i < d.trans.size(); ++i)
        for (int k : d.trans[i])
          if (Rank(d.stateLabel[static_cast<size_t>(k)]) >= Rank(d.stateLabel[i])) ++nonLowering;
    }
  }
  // Shows that the budget is really used; if each step lowered the rank, the test would say
  // nothing about it.
  EXPECT_GT(nonLowering, 0);
}

// ------------------------------------------------------------------ LTSA

class GlobalCEDagLtsa : public GlobalCEDagTest {
 protected:
  void SetUp() override {
    // The base comes first because it selects the SAT mechanism, which the last line here
    // replaces. The base TearDown restores the original.
    GlobalCEDagTest::SetUp();
    UseSpec("Ma = (l_a -> Ma | l_b -> ERROR).", "Ma", false);
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_LTSA;
  }
  static std::vector<Action> Seq(std::initializer_list<const char*> names) {
    std::vector<Action> r;
    for (const char* n : names) r.push_back(Action(n));
    return r;
  }
  // 0 -l_a-> 1, 0 -l_a-> 2, 1 -l_b-> 2, 2 -l_b-> 0; initial states init.
  static Local Model(std::set<int> init) {
    return {3, std::move(init), {{0, "l_a", 1}, {0, "l_a", 2}, {1, "l_b", 2}, {2, "l_b", 0}}};
  }
};

TEST_F(GlobalCEDagLtsa, SequenceGivesOneNodePerAction) {
  const BigInt n(static_cast<long>(Database::GetSpecStateNum()));
  // The specification has the two states Ma and ERROR, so a global state g is expected under the
  // label 2 * g.
  ASSERT_EQ(n, BigInt(2));
  struct {
    const char* name;
    std::set<int> init;
    std::vector<Action> seq;
    // The global state before each action; the state after the last one gets no node. For l_b, l_b
    // the walk from final state 0 goes back to 2 and then to 1, which gives {1, 2}.
    std::vector<long> globals;
  } cases[] = {
      {"one action", {0}, Seq({"l_a"}), {0}},
      // Walked back from the least final state 0: 0 <- 2 <- 1 <- 0.
      {"three actions", {0}, Seq({"l_a", "l_b", "l_b"}), {0, 1, 2}},
      {"least predecessor", {0, 1}, Seq({"l_b", "l_b"}), {1, 2}},
      // Nothing to walk: the least initial state, doing nothing.
      {"empty", {1, 2}, {}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    System sys{c.name, false, "", "Ma", {Model(c.init)}};
    Installed inst(sys);
    LtsaChecker::ces = {c.seq};
    GlobalCEDagBuilder b;
    GlobalCEDag d;
    d.stateLabel.push_back(BigInt(99));
    ASSERT_TRUE(b.Compute(d));
    GlobalCEDag want;
    // The specification part of the label is 0 for each node, so global state 2 has the label 4.
    for (long g : c.globals) want.stateLabel.push_back(BigInt(g) * n);
    // An empty sequence still gives one node, whose action is the default one.
    want.actLabel = c.seq.empty() ? std::vector<Action>{Action()} : c.seq;
    want.trans.resize(c.globals.size());
    for (size_t k = 0; k + 1 < c.globals.size(); ++k) want.trans[k] = {static_cast<int>(k + 1)};
    EXPECT_TRUE(SameDag(d, want)) << Show(d) << "\nwanted" << Show(want);
    // Compute takes the sequence out of the set. The next call therefore finds nothing, returns
    // false and leaves the DAG empty.
    EXPECT_TRUE(LtsaChecker::ces.empty());
    EXPECT_FALSE(b.Compute(d));
    EXPECT_TRUE(d.stateLabel.empty());
  }
}

TEST_F(GlobalCEDagLtsa, SequencesAreTakenLeastFirst) {
  System sys{"model", false, "", "Ma", {Model({0})}};
  Installed inst(sys);
  LtsaChecker::ces = {Seq({"l_a", "l_b"}), Seq({"l_a"})};
  // Copied beforehand, because each Compute removes a sequence from the set that is being
  // compared.
  std::vector<std::vector<Action>> order(LtsaChecker::ces.begin(), LtsaChecker::ces.end());
  GlobalCEDagBuilder b;
  for (const auto& seq : order) {
    GlobalCEDag d;
    ASSERT_TRUE(b.Compute(d));
    EXPECT_EQ(d.actLabel, seq);
    EXPECT_EQ(d.stateLabel.size(), seq.size());
  }
  GlobalCEDag d;
  EXPECT_FALSE(b.Compute(d));
}

using GlobalCEDagLtsaDeathTest = GlobalCEDagLtsa;

TEST_F(GlobalCEDagLtsaDeathTest, SequenceTheModelCannotExecuteIsFatal) {
  struct {
    const char* name;
    std::set<int> init;
    // From state 0 only l_a is possible, and it leads to 1 or 2, where only l_b is. So l_b at the
    // start and l_a after l_a have no execution.
    std::vector<Action> seq;
  } cases[] = {
      {"first action", {0}, Seq({"l_b"})},
      {"last action", {0}, Seq({"l_a", "l_a"})},
      {"middle action", {0}, Seq({"l_a", "l_a", "l_b"})},
      {"no initial state", {}, Seq({"l_a"})},
      {"empty, no initial state", {}, {}},
  };
  for (const auto& c : cases) {
    System sys{c.name, false, "", "Ma", {Model(c.init)}};
    Installed inst(sys);
    LtsaChecker::ces = {c.seq};
    EXPECT_EXIT(FatalOnStdout([] {
                  GlobalCEDagBuilder b;
                  GlobalCEDag d;
                  b.Compute(d);
                }),
                testing::ExitedWithCode(1),
                "ERROR: LTSA counterexample cannot be executed by the model \\.\\.\\.\n")
        << c.name;
  }
}

// ---------------------------------------------------- SE-LTL and deadlock

TEST(GlobalCEDagLtl, PathsGiveLassosAndPaths) {
  using States = std::vector<long>;
  // A path with one more state than actions is a lasso whose last state repeats an earlier one.
  // With equally many it is a plain path whose last action leads to no node.
  struct {
    const char* name;
    States states;
    std::vector<const char*> acts;
    std::vector<std::set<int>> trans;
  } cases[] = {
      {"lasso to the first state", {5, 6, 7, 5}, {"lt_a", "lt_b", "lt_c"}, {{1}, {2}, {0}}},
      // 5 occurs twice before the end: the loop closes at the later one.
      {"lasso to the latest equal state",
       {5, 6, 5, 7, 5},
       {"lt_a", "lt_b", "lt_a", "lt_c"},
       {{1}, {2}, {3}, {2}}},
      {"self loop", {5, 5}, {"lt_a"}, {{0}}},
      {"plain path", {5, 6, 7}, {"lt_a", "lt_b", "lt_c"}, {{1}, {2}, {}}},
      // An accepting initial state that accepts everything.
      {"one state", {9}, {}, {{}}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<BigInt>> statePaths(1), other{{BigInt(1), BigInt(1)}};
    for (long s : c.states) statePaths[0].push_back(BigInt(s));
    // A second pair is queued to show that a call takes the first one and leaves the rest.
    statePaths.push_back(other[0]);
    std::vector<std::vector<Action>> actPaths(1);
    for (const char* a : c.acts) actPaths[0].push_back(Action(a));
    actPaths.push_back({Action("lt_z")});
    GlobalCEDag d;
    d.stateLabel.push_back(BigInt(99));
    ASSERT_TRUE(GlobalCEDagBuilder::ComputeLtlFrom(statePaths, actPaths, d)) << c.name;
    // There is one node for each action, so the closing state of a lasso gets none; without
    // actions the single state is the only node.
    size_t nodes = c.acts.empty() ? 1 : c.acts.size();
    std::vector<BigInt> labels(nodes);
    for (size_t i = 0; i < nodes; ++i) labels[i] = BigInt(c.states[i]);
    EXPECT_EQ(d.stateLabel, labels) << c.name;
    std::vector<Action> acts;
    for (const char* a : c.acts) acts.push_back(Action(a));
    if (acts.empty()) acts.push_back(Action());
    EXPECT_EQ(d.actLabel, acts) << c.name;
    EXPECT_EQ(d.trans, c.trans) << c.name << Show(d);
    // The pair is consumed; the next one is left.
    ASSERT_EQ(statePaths.size(), 1u) << c.name;
    EXPECT_EQ(statePaths[0], other[0]);
    ASSERT_EQ(actPaths.size(), 1u);
    ASSERT_TRUE(GlobalCEDagBuilder::ComputeLtlFrom(statePaths, actPaths, d));
    // States {1, 1} with one action close at node 0, which gives a self loop.
    EXPECT_EQ(d.trans, (std::vector<std::set<int>>{{0}}));
    EXPECT_FALSE(GlobalCEDagBuilder::ComputeLtlFrom(statePaths, actPaths, d));
    EXPECT_TRUE(d.stateLabel.empty());
  }
}

using GlobalCEDagDeathTest = GlobalCEDagTest;

TEST_F(GlobalCEDagDeathTest, MalformedPathsAreInternalErrors) {
  struct {
    const char* name;
    std::vector<long> states;
    std::vector<const char*> acts;
    // A regular expression matched against the failed assertion, hence the escaped brackets. The
    // last two rows fit neither the lasso nor the plain path nor the single state.
    const char* why;
  } cases[] = {
      {"no action after two states", {1, 2}, {}, "!acts.empty\\(\\)"},
      {"last state nowhere earlier", {1, 2, 3}, {"lt_a", "lt_b"}, "loopBack != -1"},
      {"too many states", {1, 2, 3, 1}, {"lt_a"}, "false"},
      {"too many actions", {1}, {"lt_a", "lt_b"}, "false"},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<BigInt>> statePaths(1);
    for (long s : c.states) statePaths[0].push_back(BigInt(s));
    std::vector<std::vector<Action>> actPaths(1);
    for (const char* a : c.acts) actPaths[0].push_back(Action(a));
    GlobalCEDag d;
    EXPECT_DEATH(
        FatalOnStdout([&] { GlobalCEDagBuilder::ComputeLtlFrom(statePaths, actPaths, d); }), c.why)
        << c.name;
  }
}

TEST_F(GlobalCEDagTest, DeadlockTraceIsRebuiltOnEveryCall) {
  Database::CONF_TYPE = Database::CONF_DLOCK;
  // k states go with k - 1 actions; k = 1 is a deadlock in the initial state with no action at
  // all.
  for (size_t k = 1; k <= 4; ++k) {
    DeadlockChecker::statePath.clear();
    DeadlockChecker::actPath.clear();
    for (size_t i = 0; i < k; ++i) {
      DeadlockChecker::statePath.push_back(BigInt(static_cast<long>(10 + i)));
      if (i + 1 < k) DeadlockChecker::actPath.push_back(Action(i % 2 ? "dl_b" : "dl_a"));
    }
    GlobalCEDagBuilder b;
    // The second call must give the same DAG again: the trace stays in DeadlockChecker, unlike
    // LTSA sequences, which are used up.
    for (int call = 0; call < 2; ++call) {
      GlobalCEDag d;
      // A junk action, to show that the old content of the DAG is replaced.
      d.actLabel.push_back(Action("dl_a"));
      ASSERT_TRUE(b.Compute(d));
      EXPECT_EQ(d.stateLabel, DeadlockChecker::statePath);
      // The deadlocked last state has no action entry, so actLabel is one shorter than stateLabel
      // here.
      EXPECT_EQ(d.actLabel, DeadlockChecker::actPath);
      ASSERT_EQ(d.trans.size(), k);
      for (size_t i = 0; i + 1 < k; ++i)
        EXPECT_EQ(d.trans[i], std::set<int>{static_cast<int>(i + 1)});
      EXPECT_TRUE(d.trans.back().empty());
    }
  }
}

TEST_F(GlobalCEDagDeathTest, MalformedDeadlockTraceIsAnInternalError) {
  Database::CONF_TYPE = Database::CONF_DLOCK;
  DeadlockChecker::statePath = {BigInt(1)};
  // One state needs zero actions, so a single action breaks the rule that there is one more state
  // than actions.
  DeadlockChecker::actPath = {Action("dl_a")};
  GlobalCEDagBuilder b;
  GlobalCEDag d;
  EXPECT_DEATH(FatalOnStdout([&] { b.Compute(d); }),
               "statePath.size\\(\\) == \\(DeadlockChecker::actPath.size\\(\\) \\+ 1\\)");
}

TEST_F(GlobalCEDagTest, SeawBuildsNothing) {
  Database::CONF_TYPE = Database::CONF_SEAW;
  GlobalCEDagBuilder b;
  GlobalCEDag d;
  d.stateLabel.push_back(BigInt(1));
  d.actLabel.push_back(Action("sw_a"));
  d.trans.emplace_back();
  // The call reports success but leaves the DAG empty, even though it came in with a node.
  EXPECT_TRUE(b.Compute(d));
  EXPECT_TRUE(SameDag(d, GlobalCEDag()));
}

}  // namespace
}  // namespace test
}  // namespace zorva
