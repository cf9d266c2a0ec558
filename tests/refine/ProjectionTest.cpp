// Projection of global counterexamples onto components built from C: the
// component actions, the labelling by representatives, the run search with
// LTS abstraction for simulation and deadlock counterexamples, the split of
// labelled DAGs into paths, and the labelling of lassos.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CEProjection.h"
#include "ComponentFixture.h"
#include "GlobalAbsLts.h"
#include "ImplState.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

// A file of the lock fixtures.
std::string Fixture(const std::string& name) {
  const char* src = std::getenv("ZORVA_SOURCE");
  std::string dir = src != nullptr && *src != '\0'
                        ? std::string(src) + "/tests"
                        : std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/..";
  std::ifstream in(dir + "/fixtures/lock/" + name);
  EXPECT_TRUE(in.good()) << dir << "/fixtures/lock/" << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lock.spec without its program block.
std::string LockSpec() {
  std::stringstream in(Fixture("lock.spec"));
  std::string line, res;
  while (std::getline(in, line))
    if (line.compare(0, 5, "cprog") != 0) res += line + "\n";
  return res;
}

std::string Bad() { return Fixture("bad.pp"); }
const char kOther[] = "void other(void) { return; }\n";
const char kForever[] =
    "void lock(void); void unlock(void);\n"
    "void main(void) { while (1) { lock(); unlock(); } }\n";

// Names of the lock model's states, with the temporaries numbered in the
// order of the component's states.
const char kInit[] = "P0::T1 = lock (  ):null:[]";
const char kLocked[] = "P0::T1 = lock (  ):T2:[]";
const char kUnlocking[] = "P0::T3 = unlock (  ):null:[]";
const char kUnlockingP[] = "P0::T3 = unlock (  ):UnlockP:[]";
const char kUnlocked[] = "P0::T3 = unlock (  ):T4:[]";
const char kUnlocking2[] = "P0::T5 = unlock (  ):null:[]";
const char kUnlocking2P[] = "P0::T5 = unlock (  ):UnlockP:[]";
const char kUnlocked2[] = "P0::T5 = unlock (  ):T4:[]";
const char kReturn[] = "return ( () ):null:[]";
const char kFinal[] = "final location:null:[]";

using Trans = std::vector<std::set<int>>;
using NameList = std::vector<std::string>;

Trans Chain(size_t n, int back = -1) {
  Trans t(n);
  for (size_t i = 0; i + 1 < n; ++i) t[i] = {static_cast<int>(i + 1)};
  if (n > 0 && back >= 0) t[n - 1] = {back};
  return t;
}

class ProjectionTest : public WithComponents<RealProverTest> {
 protected:
  bool ltsAbs = Database::USE_LTS_ABSTRACTION;
  void TearDown() override {
    Database::USE_LTS_ABSTRACTION = ltsAbs;
    WithComponents<RealProverTest>::TearDown();
  }

  // Builds and extracts the components of procs; with lts, level-2 states
  // group implementation states (here: all of a component's states).
  ProcManager& Model(bool lts, const std::string& c = Bad(), const std::string& procs = "main",
                     const std::string& radix = "1") {
    Database::USE_LTS_ABSTRACTION = lts;
    ProcManager& pm = Build(c, LockSpec() + "cprog prog = " + procs +
                                   " { abstract abs1, { " + radix + " }, Spec; }\n");
    testing::internal::CaptureStdout();
    bool ok = ModelExtractor::Run(false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    NumberTemps(pm);
    return pm;
  }

  std::map<std::string, std::string> temps;
  // Numbers the temporaries by their first appearance among pm's states.
  void NumberTemps(const ProcManager& pm) {
    temps.clear();
    std::regex temp("temp_var_[0-9]+");
    for (const ImplState* s : pm.allImplStates) {
      std::string t = s->ToString();
      for (auto it = std::sregex_iterator(t.begin(), t.end(), temp); it != std::sregex_iterator();
           ++it)
        if (temps.count(it->str()) == 0)
          temps[it->str()] = "T" + std::to_string(temps.size() + 1);
    }
  }
  std::string Name(const Component& c, const L1AbsState* x) const {
    if (x == nullptr) return "null";
    std::string t;
    c.L1AbsStateToShortString(*x, t);
    std::string res;
    std::regex temp("temp_var_[0-9]+");
    auto last = t.cbegin();
    for (auto it = std::sregex_iterator(t.begin(), t.end(), temp); it != std::sregex_iterator();
         ++it) {
      res.append(last, t.cbegin() + it->position());
      auto f = temps.find(it->str());
      res += f == temps.end() ? it->str() : f->second;
      last = t.cbegin() + it->position() + it->length();
    }
    res.append(last, t.cend());
    return res;
  }
  NameList Names(const Component& c, const ConcCEDag& d) const {
    NameList r;
    for (const L1AbsState* x : d.stateLabel) r.push_back(Name(c, x));
    return r;
  }
  static std::vector<std::string> ActTexts(const ConcCEDag& d) {
    std::vector<std::string> r;
    for (const Action& a : d.actLabel) r.push_back(a == Action() ? "" : a.ToString());
    return r;
  }

  static Action Act(const std::string& n) {
    if (n == "eps") return ActionManager::GetProcEpsilonAction(0);
    if (n == "ret") {
      for (const Action& a : Comp(0).absLts.acts)
        if (a.IsReturn()) return a;
      ADD_FAILURE() << "no return action";
    }
    if (n.empty()) return Action();
    return Action(n);
  }
  static std::vector<Action> Acts(const std::vector<std::string>& names) {
    std::vector<Action> r;
    for (const std::string& n : names) r.push_back(Act(n));
    return r;
  }

  static BigInt Init() {
    std::set<BigInt> s;
    GlobalAbsLts::GetInitStates(s);
    EXPECT_FALSE(s.empty());
    return s.empty() ? BigInt(0L) : *s.begin();
  }
  // Successor k (in order) of g on a.
  static BigInt Next(const BigInt& g, const Action& a, size_t k = 0) {
    std::set<BigInt> s;
    GlobalAbsLts::GetSuccsOnAction(g, a, s);
    EXPECT_GT(s.size(), k) << "global state " << g.ToString() << " on " << a.ToString();
    if (s.empty()) return g;
    auto it = s.begin();
    std::advance(it, std::min(k, s.size() - 1));
    return *it;
  }

  // A global DAG over the extracted system: node 0 is the least initial
  // state, every other node the successor pick[j] of its first predecessor
  // on that node's action. Labels carry a specification part.
  static GlobalCEDag Dag(const std::vector<Action>& acts, const Trans& trans,
                         const std::vector<size_t>& pick = {}) {
    GlobalCEDag g;
    size_t n = trans.size();
    std::vector<BigInt> global(n);
    std::vector<bool> done(n, false);
    global[0] = Init();
    done[0] = true;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(done[i]) << "node " << i << " before its predecessor";
      for (int j : trans[i]) {
        size_t u = static_cast<size_t>(j);
        if (done[u]) continue;
        global[u] = Next(global[i], acts[i], u < pick.size() ? pick[u] : 0);
        done[u] = true;
      }
    }
    return Labels(global, acts, trans);
  }
  static GlobalCEDag Labels(const std::vector<BigInt>& global, const std::vector<Action>& acts,
                            const Trans& trans) {
    GlobalCEDag g;
    BigInt n(static_cast<long>(Database::GetSpecStateNum()));
    for (size_t i = 0; i < global.size(); ++i)
      g.stateLabel.push_back(global[i] * n + BigInt(static_cast<long>(i) % n.ToSL()));
    g.actLabel = acts;
    g.trans = trans;
    return g;
  }

  // Every edge of d is a step of the component: on the node's action when
  // the component has it, else staying.
  static void ExpectRun(const Component& c, const ConcCEDag& d) {
    std::set<Action> acts;
    c.GetAlphabet(acts);
    for (size_t i = 0; i < d.trans.size(); ++i) {
      ASSERT_NE(d.stateLabel[i], nullptr);
      L1StSet succs;
      if (acts.count(d.actLabel[i]) != 0) {
        c.GetL1AbsStateSuccsOnAction(*d.stateLabel[i], d.actLabel[i], succs);
      } else {
        L1StatePtrSet one{d.stateLabel[i]};
        c.MakeL1StSet(one, succs);
      }
      for (int j : d.trans[i]) {
        const L1AbsState& to = *d.stateLabel[static_cast<size_t>(j)];
        EXPECT_TRUE(c.L1StSetContains(succs, to)) << "edge " << i << " -> " << j;
        // All successors of a node carry one state.
        L1StatePtrSet first{d.stateLabel[static_cast<size_t>(*d.trans[i].begin())]};
        L1StSet one;
        c.MakeL1StSet(first, one);
        EXPECT_TRUE(c.L1StSetContains(one, to)) << "successor " << j << " of " << i;
      }
    }
  }

  static std::map<L2AbsState, size_t> Splits(const ProcManager& pm) {
    std::map<L2AbsState, size_t> r;
    for (const auto& e : pm.l2AbsSplits) r[e.first] = e.second.size();
    return r;
  }
};

// The component's action at each node, and representatives: two components,
// the second one only returns.
TEST_F(ProjectionTest, ActionsAreProjectedAndNodesGetRepresentatives) {
  Model(false, Bad() + kOther, "main, other", "1, 1");
  ASSERT_EQ(Database::components.size(), 2u);
  struct Row {
    const char* name;
    std::vector<std::string> acts;
    size_t nodes;
    bool deadlock;
    std::vector<std::string> comp0, comp1;
    NameList labels0;
  } rows[] = {
      {"initial state fails at once",
       {"lock"},
       1,
       false,
       {"lock"},
       {"P1::STUTTER"},
       {kInit}},
      {"stutters, and a leaf towards its least successor",
       {"ret", "lock", "unlock", "eps"},
       4,
       false,
       {"P0::STUTTER", "lock", "unlock", "P0::epsilon"},
       {"return { () }", "P1::STUTTER", "P1::STUTTER", "P1::STUTTER"},
       {kInit, kInit, kLocked, kUnlocked}},
      {"deadlock trace ends on epsilon",
       {"ret", "lock", "unlock"},
       4,
       true,
       {"P0::STUTTER", "lock", "unlock", "P0::epsilon"},
       {"return { () }", "P1::STUTTER", "P1::STUTTER", "P1::epsilon"},
       {kInit, kInit, kLocked, kUnlocked}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Action> acts = Acts(r.acts);
    GlobalCEDag g = Dag(acts, Chain(r.nodes));
    for (size_t c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      ProcManager& pm = Comp(c);
      ConcCEDag d;
      bool ok = r.deadlock ? ComputeStateLabelDeadlock(g, pm, d) : ComputeStateLabelFsp(g, pm, d);
      ASSERT_TRUE(ok);
      EXPECT_EQ(ActTexts(d), c == 0 ? r.comp0 : r.comp1);
      EXPECT_EQ(d.trans, g.trans);
      ASSERT_EQ(d.stateLabel.size(), r.nodes);
      if (c == 0) {
        EXPECT_EQ(Names(pm, d), r.labels0);
      }
      std::map<L2AbsState, L1AbsState*> reps;
      pm.GetL2AbsRepresentatives(reps);
      for (size_t i = 0; i < r.nodes; ++i) {
        ASSERT_NE(d.stateLabel[i], nullptr);
        L2AbsState l = CompStateAt(g, i, pm), got;
        pm.GetL2AbsState(*d.stateLabel[i], got);
        EXPECT_EQ(got, l);
        ASSERT_EQ(reps.count(l), 1u);
        EXPECT_EQ(static_cast<const CL1AbsState*>(d.stateLabel[i])->GetImplState(),
                  static_cast<const CL1AbsState*>(reps[l])->GetImplState());
        EXPECT_NE(d.stateLabel[i], reps[l]);
      }
      for (auto& e : reps) delete e.second;
      EXPECT_EQ(d.loopHead, -1);
    }
  }
}

// With LTS abstraction every state of the lock model lies in one level-2
// state, so the search alone finds the run.
TEST_F(ProjectionTest, RunSearchFindsRunsOrRecordsSplits) {
  ProcManager& pm = Model(true);
  ASSERT_EQ(pm.absLts.stateNum, 1);
  struct Row {
    const char* name;
    std::vector<std::string> acts;
    Trans trans;
    bool ok;
    NameList labels;
    std::map<L2AbsState, size_t> splits;
  } rows[] = {
      {"initial state fails at once", {"lock"}, Chain(1), true, {kInit}, {}},
      {"a run through the sets",
       {"lock", "unlock", "eps", "unlock"},
       Chain(4),
       true,
       {kInit, kLocked, kUnlocked, kUnlocking2},
       {}},
      // zz is no component's action: the component stutters and stays.
      {"a stutter step keeps the state",
       {"lock", "zz", "unlock"},
       Chain(3),
       true,
       {kInit, kLocked, kLocked},
       {}},
      // The five states that take unlock, none of them initial.
      {"no initial state in the root's set: one split for l2(0)",
       {"unlock"},
       Chain(1),
       false,
       {"null"},
       {{0, 5}}},
      {"an inner node comes out empty: its successor's set is split",
       {"unlock", "unlock"},
       Chain(2),
       false,
       {"null", "null"},
       {{0, 5}}},
      // After the branch, one side unlocks and the other returns; their
      // common successor cannot be both results.
      {"a join that the later predecessor cannot reach fails, recording nothing",
       {"lock", "unlock", "eps", "eps", "unlock", "ret", "zz"},
       {{1}, {2, 3}, {4}, {5}, {6}, {6}, {}},
       false,
       NameList(7, "null"),
       {}},
      {"a join that both predecessors reach keeps the first choice",
       {"lock", "unlock", "eps", "eps", "ret", "unlock", "ret", "zz"},
       {{1}, {2, 3}, {4}, {5}, {7}, {6}, {7}, {}},
       true,
       {kInit, kLocked, kUnlocked, kUnlocked, kReturn, kUnlocking2, kUnlocked2, kFinal},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pm.ClearL2AbsSplits();
    GlobalCEDag g = Dag(Acts(r.acts), r.trans);
    ConcCEDag d;
    ASSERT_EQ(ComputeStateLabelFsp(g, pm, d), r.ok);
    EXPECT_EQ(Names(pm, d), r.labels);
    EXPECT_EQ(Splits(pm), r.splits);
    if (r.ok) ExpectRun(pm, d);
  }
  // The states of the split are those that can unlock.
  pm.ClearL2AbsSplits();
  ConcCEDag d;
  ASSERT_FALSE(ComputeStateLabelFsp(Dag(Acts({"unlock"}), Chain(1)), pm, d));
  std::set<std::string> split;
  for (const ImplState* s : pm.l2AbsSplits[0]) split.insert(Name(pm, std::make_unique<CL1AbsState>(s).get()));
  EXPECT_EQ(split, (std::set<std::string>{kLocked, kUnlocking, kUnlockingP, kUnlocking2,
                                          kUnlocking2P}));
}

TEST_F(ProjectionTest, DeadlockLeafIsARefusingState) {
  const NameList run = {kInit, kLocked, kUnlocked, kUnlocking2, kUnlocked2, kFinal};
  struct Row {
    const char* name;
    bool lts;
    std::vector<std::string> trace;
    bool ok;
    NameList labels;
    std::map<L2AbsState, size_t> splits;
  } rows[] = {
      {"representatives", false, {"lock", "unlock", "eps", "unlock", "ret"}, true, run, {}},
      // The leaf's level-2 state holds every state; only the final one
      // refuses all that the level-2 state refuses.
      {"search", true, {"lock", "unlock", "eps", "unlock", "ret"}, true, run, {}},
      {"search: after the branch no state refuses",
       true,
       {"lock", "unlock", "eps"},
       false,
       NameList(4, "null"),
       {{0, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetSpecAndComponents();
    Reset();
    ProcManager& pm = Model(r.lts);
    GlobalCEDag g = Dag(Acts(r.trace), Chain(r.trace.size() + 1));
    ConcCEDag d;
    ASSERT_EQ(ComputeStateLabelDeadlock(g, pm, d), r.ok);
    EXPECT_EQ(Names(pm, d), r.labels);
    EXPECT_EQ(ActTexts(d).size(), r.trace.size() + 1);
    EXPECT_EQ(ActTexts(d).back(), "P0::epsilon");
    EXPECT_EQ(Splits(pm), r.splits);
    if (r.ok && r.lts) ExpectRun(pm, d);
  }
}

TEST_F(ProjectionTest, DeadlockWithoutARefusingStateSplitsOnTheFirstActionTaken) {
  ProcManager& pm = Model(true, kForever);
  ASSERT_EQ(pm.absLts.stateNum, 1);
  std::set<Action> refused;
  pm.GetL2AbsRefusal(0, refused);
  // The first refused action, in set order, that some state takes.
  std::set<const ImplState*> takers;
  for (const Action& a : refused) {
    for (const ImplState* s : pm.allImplStates) {
      ImplStateSet succs;
      s->GetSuccsOnAction(a, succs);
      if (!succs.empty()) takers.insert(s);
    }
    if (!takers.empty()) break;
  }
  ASSERT_FALSE(takers.empty());
  ASSERT_LT(takers.size(), pm.allImplStates.size());
  GlobalCEDag g = Dag(Acts({"lock"}), Chain(2));
  ConcCEDag d;
  EXPECT_FALSE(ComputeStateLabelDeadlock(g, pm, d));
  ASSERT_EQ(pm.l2AbsSplits.size(), 1u);
  std::set<const ImplState*> split(pm.l2AbsSplits[0].begin(), pm.l2AbsSplits[0].end());
  EXPECT_EQ(split, takers);
  EXPECT_EQ(Names(pm, d), NameList(2, "null"));
}

TEST_F(ProjectionTest, PathsOfALabelledDagDropDuplicateLocationSequences) {
  ProcManager& pm = Model(false);
  struct Row {
    const char* name;
    std::vector<std::string> acts;
    Trans trans;
    std::vector<size_t> pick;
    std::vector<size_t> lengths;
  } rows[] = {
      {"one path", {"lock", "unlock"}, Chain(2), {}, {2}},
      {"two branches through the same locations",
       {"lock", "unlock", "unlock"},
       {{1, 2}, {}, {}},
       {},
       {2}},
      {"a diamond of equal sides", {"lock", "unlock", "unlock", "eps"}, {{1, 2}, {3}, {3}, {}}, {},
       {3}},
      // After the branch: unlock and return, or return at once.
      {"two branches through different locations",
       {"lock", "unlock", "eps", "unlock", "ret", "ret"},
       {{1}, {2}, {3, 4}, {5}, {}, {}},
       {0, 0, 0, 0, 1, 0},
       {4, 5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GlobalCEDag g = Dag(Acts(r.acts), r.trans, r.pick);
    ConcCEDag d;
    ASSERT_TRUE(ComputeStateLabelFsp(g, pm, d));
    std::set<ConcCEDag> paths;
    d.ComputePaths(paths, pm);
    std::vector<size_t> lengths;
    for (const ConcCEDag& p : paths) {
      lengths.push_back(p.stateLabel.size());
      EXPECT_EQ(p.trans, Chain(p.stateLabel.size()));
      EXPECT_EQ(p.loopHead, -1);
      EXPECT_EQ(p.unwindNum, -1);
    }
    EXPECT_EQ(lengths, r.lengths);
  }
}

TEST_F(ProjectionTest, LassoWithoutLoopIsLabelledLikeASimulationCounterexample) {
  ProcManager& pm = Model(true);
  struct Row {
    const char* name;
    std::vector<std::string> acts;
    LabelResult res;
    NameList labels;
  } rows[] = {
      {"a path", {"lock", "unlock"}, LabelResult::LABEL_OK, {kInit, kLocked}},
      {"no run: invalid, never undecided", {"unlock"}, LabelResult::LABEL_INVALID, {"null"}},
      // The one-state counterexample of an accepting true sink.
      {"one state without action", {""}, LabelResult::LABEL_OK, {kInit}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pm.ClearL2AbsSplits();
    GlobalCEDag g = Dag(Acts(r.acts), Chain(r.acts.size()));
    ConcCEDag d, fsp;
    EXPECT_EQ(ComputeStateLabelLtl(g, pm, d), r.res);
    EXPECT_EQ(Names(pm, d), r.labels);
    EXPECT_EQ(ActTexts(d)[0], r.acts[0].empty() ? "" : r.acts[0]);
    EXPECT_EQ(d.loopHead, -1);
    pm.ClearL2AbsSplits();
    ComputeStateLabelFsp(g, pm, fsp);
    EXPECT_EQ(Names(pm, fsp), r.labels);
  }
}

TEST_F(ProjectionTest, LassoWithRepresentativesKeepsTheGlobalShape) {
  ProcManager& pm = Model(false);
  // lock, then zz (no component's action) for ever.
  GlobalCEDag g = Dag(Acts({"lock", "zz"}), Chain(2, 1));
  ConcCEDag d;
  ASSERT_EQ(ComputeStateLabelLtl(g, pm, d), LabelResult::LABEL_OK);
  EXPECT_EQ(d.trans, Chain(2, 1));
  EXPECT_EQ(ActTexts(d), (std::vector<std::string>{"lock", "P0::STUTTER"}));
  EXPECT_EQ(Names(pm, d), (NameList{kInit, kLocked}));
  EXPECT_EQ(d.loopHead, 1);
}

TEST_F(ProjectionTest, LassoSearch) {
  ProcManager& pm = Model(true);
  BigInt n(static_cast<long>(Database::GetSpecStateNum()));
  struct Row {
    const char* name;
    std::vector<std::string> acts;
    Trans trans;
    LabelResult res;
    NameList labels;
    Trans shape;
    std::vector<std::string> actLabel;
    std::map<L2AbsState, size_t> splits;
  } rows[] = {
      {"one-node loop on an action outside the alphabet",
       {"zz"},
       Chain(1, 0),
       LabelResult::LABEL_OK,
       {kInit},
       Chain(1, 0),
       {"P0::STUTTER"},
       {}},
      // No state locks into itself; the first candidate records a split.
      {"one-node loop without a step to itself",
       {"lock"},
       Chain(1, 0),
       LabelResult::LABEL_INVALID,
       {},
       {},
       {},
       {{0, 1}}},
      // Only the locked state has a way in on lock; the earlier candidates
      // record a split, which the success drops.
      {"a later candidate succeeds after a recorded split",
       {"lock", "zz"},
       Chain(2, 1),
       LabelResult::LABEL_OK,
       {kInit, kLocked},
       Chain(2, 1),
       {"lock", "P0::STUTTER"},
       {}},
      {"a stem of two nodes",
       {"lock", "unlock", "zz"},
       Chain(3, 2),
       LabelResult::LABEL_OK,
       {kInit, kLocked, kUnlocked},
       Chain(3, 2),
       {"lock", "unlock", "P0::STUTTER"},
       {}},
      {"no initial state reaches the loop",
       {"unlock", "zz"},
       Chain(2, 1),
       LabelResult::LABEL_INVALID,
       {},
       {},
       {},
       {{0, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pm.ClearL2AbsSplits();
    GlobalCEDag g = Dag(Acts(r.acts), r.trans);
    ConcCEDag d;
    ASSERT_EQ(ComputeStateLabelLtl(g, pm, d), r.res);
    EXPECT_EQ(Names(pm, d), r.labels);
    EXPECT_EQ(d.trans, r.shape);
    EXPECT_EQ(ActTexts(d), r.actLabel);
    EXPECT_EQ(Splits(pm), r.splits);
    EXPECT_EQ(d.loopHead, static_cast<int>(*r.trans.back().begin()));
    if (r.res == LabelResult::LABEL_OK) ExpectRun(pm, d);
  }

  // Global states number the local ones with the count of implementation
  // states as radix; digit 5 is a level-2 state without members.
  pm.ClearL2AbsSplits();
  GlobalCEDag empty = Labels({BigInt(5L)}, Acts({"zz"}), Chain(1, 0));
  ConcCEDag d;
  EXPECT_EQ(ComputeStateLabelLtl(empty, pm, d), LabelResult::LABEL_UNDECIDED);
  EXPECT_TRUE(d.stateLabel.empty());
  EXPECT_TRUE(pm.l2AbsSplits.empty());
  EXPECT_EQ(d.loopHead, 0);
}

TEST_F(ProjectionTest, LassoThroughALoopOfTheProgram) {
  ProcManager& pm = Model(true, kForever);
  GlobalCEDag g = Dag(Acts({"lock", "unlock", "lock"}), Chain(3, 1));
  ConcCEDag d;
  ASSERT_EQ(ComputeStateLabelLtl(g, pm, d), LabelResult::LABEL_OK);
  EXPECT_EQ(Names(pm, d), (NameList{"branch ( 1 ):null:[]", kLocked, kUnlocked}));
  EXPECT_EQ(d.trans, Chain(3, 1));
  EXPECT_EQ(ActTexts(d), (std::vector<std::string>{"lock", "unlock", "lock"}));
  EXPECT_EQ(d.loopHead, 1);
  EXPECT_TRUE(pm.l2AbsSplits.empty());
  ExpectRun(pm, d);
}

// The search over a model whose level-2 states hold one implementation state
// each: splits cannot be recorded, and a failed search is undecided.
TEST_F(ProjectionTest, LassoSearchOverSingletonLevel2States) {
  Model(false, Bad() + kOther, "main, other", "1, 1");
  Database::USE_LTS_ABSTRACTION = true;
  ProcManager& pm = Comp(0);
  ASSERT_GT(pm.absLts.stateNum, 1);

  // The root's level-2 state is not state 0, and none of its states is
  // initial: nothing to split, not even state 0.
  BigInt locked = Next(Init(), Act("lock"));
  BigInt unlocked = Next(locked, Act("unlock"));
  GlobalCEDag noInit = Labels({locked, unlocked}, Acts({"unlock", "zz"}), Chain(2, 1));
  ASSERT_NE(CompStateAt(noInit, 0, pm), 0);
  ConcCEDag d1;
  EXPECT_EQ(ComputeStateLabelLtl(noInit, pm, d1), LabelResult::LABEL_UNDECIDED);
  EXPECT_TRUE(pm.l2AbsSplits.empty());

  // The other component returns while this one stays: the search moves on
  // this component's stutter, not on the global return.
  GlobalCEDag other = Dag(Acts({"ret", "zz"}), Chain(2, 1));
  ConcCEDag d2;
  ASSERT_EQ(ComputeStateLabelLtl(other, pm, d2), LabelResult::LABEL_OK);
  EXPECT_EQ(ActTexts(d2), (std::vector<std::string>{"P0::STUTTER", "P0::STUTTER"}));
  EXPECT_EQ(Names(pm, d2), (NameList{kInit, kInit}));
  EXPECT_EQ(d2.trans, Chain(2, 1));
  EXPECT_EQ(d2.loopHead, 1);
  ConcCEDag d3;
  ASSERT_EQ(ComputeStateLabelLtl(other, Comp(1), d3), LabelResult::LABEL_OK);
  EXPECT_EQ(ActTexts(d3), (std::vector<std::string>{"return { () }", "P1::STUTTER"}));
  ExpectRun(Comp(1), d3);
}

}  // namespace
}  // namespace test
}  // namespace zorva
