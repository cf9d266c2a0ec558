// Splitting abstract states of a component built from C: the new states,
// their refusals and propositions, the picture before the split that the
// incremental check reads, and the transitions brought up to date in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AbsRefiner.h"
#include "ComponentFixture.h"
#include "ExprManager.h"
#include "ImplState.h"
#include "LtlFormula.h"
#include "LtsAbsRefiner.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

// Reads a whole file of the lock fixtures. Without ZORVA_SOURCE the path comes from this source
// file: tests/refine/LtsSplitTest.cpp is cut at its last slash and gives
// tests/refine/../fixtures/lock/. A missing file fails the running test but still returns, with
// empty text.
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
  // Only lines that start with cprog are dropped, so the program block has to sit on one line.
  // Lines shorter than five characters, empty ones included, compare unequal and are kept.
  while (std::getline(in, line))
    if (line.compare(0, 5, "cprog") != 0) res += line + "\n";
  return res;
}

const char kProgram[] =
    "void lock(void); void unlock(void);\n"
    "void main(int x) { lock(); unlock(); if (x > 0) { lock(); unlock(); } else { unlock(); } "
    "if (x > 1) { lock(); } return; }\n";

using ActMap = std::map<Action, L2StateSet>;

// The transitions of the abstract system as a build from the
// implementation states gives them.
struct Fresh {
  // Both maps hold the same edges: a step from s to t on a is entered as t in succs[s][a] and as s
  // in preds[t][a].
  L2TransMap succs, preds;
  std::map<L2AbsState, std::set<Action>> refusals;
};

// Reads the grouping from l2State at the time of the call, so the same function gives the picture
// before a split or after it. It serves as the reference for the tables that the refiner updates
// in place.
Fresh FreshBuild(const ProcManager& pm) {
  Fresh f;
  for (const ImplState* s : pm.allImplStates) {
    // The members of an abstract state are all handed the same set, so its refusal is gathered
    // over them.
    s->GetRefusal(f.refusals[s->l2State]);
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    for (const auto& e : m)
      for (const ImplState* t : e.second) {
        f.succs[s->l2State][e.first].insert(t->l2State);
        f.preds[t->l2State][e.first].insert(s->l2State);
      }
  }
  return f;
}

// A state without an entry counts as one with an empty map. The result is a copy, so callers may
// index it with an unknown action without adding anything to the table under test.
ActMap Entry(const L2TransMap& m, L2AbsState s) {
  auto i = m.find(s);
  return i == m.end() ? ActMap() : i->second;
}

class LtsSplitTest : public WithComponents<RealProverTest> {
 protected:
  // These copies are taken when the fixture is constructed, before the test body runs. The
  // settings are static and would otherwise carry over into later tests, so TearDown puts them
  // back.
  bool precompute = Database::PRECOMPUTE_IMPL_TRANS;
  bool ltsAbs = Database::USE_LTS_ABSTRACTION;
  int refType = Database::lastRefType, refComp = Database::lastRefComp;
  void TearDown() override {
    Database::PRECOMPUTE_IMPL_TRANS = precompute;
    Database::USE_LTS_ABSTRACTION = ltsAbs;
    Database::lastRefType = refType;
    Database::lastRefComp = refComp;
    WithComponents<RealProverTest>::TearDown();
  }

  // The index of an implementation state stays fixed while its l2State changes, so tests name
  // states by index across regrouping and splits.
  std::vector<const ImplState*> impls;

  // Builds and extracts kProgram; every implementation state starts as an
  // abstract state of its own.
  ProcManager& Model() {
    // Must be off before extraction for the one-to-one start; tests then choose their own groups
    // with Regroup.
    Database::USE_LTS_ABSTRACTION = false;
    ProcManager& pm = Build(kProgram, LockSpec() + "cprog prog = main { abstract abs1, { 1 }, Spec; }\n");
    testing::internal::CaptureStdout();
    bool ok = ModelExtractor::Run(false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    impls.assign(pm.allImplStates.begin(), pm.allImplStates.end());
    return pm;
  }

  // Groups the implementation states (in serial order) by group and builds
  // the abstract system afresh, as extraction would.
  static void Regroup(ProcManager& pm, const std::vector<const ImplState*>& impls,
                      const std::vector<int>& group) {
    // On a mismatch this leaves Regroup only; the calling test goes on.
    ASSERT_EQ(group.size(), impls.size());
    LocalAbsLts& lts = pm.absLts;
    lts.props.clear();
    lts.refMap.clear();
    lts.stateNum = 0;
    for (size_t i = 0; i < impls.size(); ++i) {
      const_cast<ImplState*>(impls[i])->l2State = group[i];
      // The count becomes the highest group plus one, so the groups should run from 0 without
      // gaps. Groups 0 and 2 alone would give a count of 3 with state 1 having no members.
      if (group[i] >= lts.stateNum) lts.stateNum = group[i] + 1;
      impls[i]->GetRefusal(lts.refMap[group[i]]);
    }
    // Equal counts, equal initial states and no previous successors describe a system with no
    // split behind it.
    lts.prevStateNum = lts.stateNum;
    lts.inits.clear();
    // Relies on the loop above having set l2State, since the initial abstract states are read from
    // the implementation states.
    for (const ImplState* s : pm.initLoc->GetImplStates(pm.guard)) lts.inits.insert(s->l2State);
    lts.prevInits = lts.inits;
    lts.prevSuccs.clear();
    pm.ComputeActionGuidedTrans();
  }

  // Runs the refinement on whatever l2AbsSplits holds. A caller that wants to ask the refiner
  // afterwards what it recomputed passes its own as keep; otherwise a local one is used.
  static LtsAbsRefiner::Result Split(ProcManager& pm, std::string* out = nullptr,
                                     LtsAbsRefiner* keep = nullptr) {
    testing::internal::CaptureStdout();
    LtsAbsRefiner mine(pm);
    LtsAbsRefiner& r = keep != nullptr ? *keep : mine;
    LtsAbsRefiner::Result res = r.Run();
    std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return res;
  }

  // The lazy queries agree with a fresh build in every state and action.
  static void ExpectLikeFresh(const ProcManager& pm) {
    // Successors and predecessors are compared separately, as the refiner keeps them in two tables
    // that could drift apart. Whole sets are compared, so a stale edge fails as well as a lost
    // one.
    Fresh f = FreshBuild(pm);
    std::set<Action> acts = pm.absLts.acts;
    // Actions seen only in the fresh build are added too, so a step missing from the component's
    // own action set still gets compared.
    for (const auto& s : f.succs)
      for (const auto& e : s.second) acts.insert(e.first);
    for (L2AbsState s = 0; s < pm.absLts.stateNum; ++s) {
      for (const Action& a : acts) {
        L2StateSet succ, pred;
        pm.GetL2AbsSuccsOnAction(s, a, succ);
        pm.GetL2AbsPredsOnAction(s, a, pred);
        EXPECT_EQ(succ, Entry(f.succs, s)[a]) << "successors of " << s << " on " << a.ToString();
        EXPECT_EQ(pred, Entry(f.preds, s)[a]) << "predecessors of " << s << " on " << a.ToString();
      }
      std::set<Action> got;
      pm.GetL2AbsRefusal(s, got);
      EXPECT_EQ(got, f.refusals[s]) << "refusal of " << s;
    }
  }
};

TEST_F(LtsSplitTest, SplittingTwoOfFiveStatesCreatesTwoNewOnes) {
  ProcManager& pm = Model();
  ASSERT_GE(impls.size(), 9u);
  // Five abstract states, state i of the serial order in group i mod 5.
  std::vector<int> group;
  // Index 6 falls into group 1 and index 8 into group 3, which is why at least nine states are
  // required. Indices 1 and 3 stay behind, so neither split state runs empty.
  for (size_t i = 0; i < impls.size(); ++i) group.push_back(static_cast<int>(i % 5));
  Regroup(pm, impls, group);
  ASSERT_EQ(pm.absLts.stateNum, 5);
  // A copy is needed because the refiner changes the table in place.
  L2TransMap before = pm.absLts.succs;
  // The old state's propositions are not recomputed.
  Expr q = ExprManager::GetIdExpr("stays");
  // The program has no such proposition, so computing the old state's set again would lose it.
  pm.absLts.props[1] = {q};
  pm.l2AbsSplits[1] = {impls[6]};
  pm.l2AbsSplits[3] = {impls[8]};

  std::string out;
  EXPECT_EQ(Split(pm, &out), LtsAbsRefiner::Result::LTS_ABS_REFINED);
  EXPECT_NE(out.find("7 abstract implementation states after lts refinement of component #0 ...\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(pm.absLts.stateNum, 7);
  EXPECT_EQ(pm.absLts.prevStateNum, 5);
  // New numbers follow the order of the split states: the part of state 1 becomes 5 and the part
  // of state 3 becomes 6, giving 5 + 2 = 7 states.
  EXPECT_EQ(impls[6]->l2State, 5);
  EXPECT_EQ(impls[8]->l2State, 6);
  EXPECT_EQ(impls[1]->l2State, 1);
  EXPECT_EQ(impls[3]->l2State, 3);
  EXPECT_TRUE(pm.l2AbsSplits.empty());

  // Refusals: the moved part's own; the old state's from those that stayed
  // (checked for every state against a fresh build below).
  std::set<Action> want, got;
  // State 5 has this one member, so its refusal must equal that of the implementation state alone.
  impls[6]->GetRefusal(want);
  pm.GetL2AbsRefusal(5, got);
  EXPECT_EQ(got, want);
  EXPECT_EQ(pm.absLts.props[1], std::set<Expr>{q});

  // Every state whose successors changed is marked, with its old ones kept.
  Fresh now = FreshBuild(pm);
  std::set<L2AbsState> changed;
  // States 5 and 6 are new and count as changed whatever their successors are. An old state counts
  // only if its entry differs from the copy taken before the split.
  for (L2AbsState u = 0; u < 7; ++u)
    if (u >= 5 || Entry(now.succs, u) != Entry(before, u)) changed.insert(u);
  ASSERT_FALSE(changed.empty());
  for (L2AbsState u : changed) {
    SCOPED_TRACE(u);
    EXPECT_EQ(pm.absLts.succsChanged.count(u), 1u);
    // The new states did not exist before the split, so only the old ones have earlier successors
    // to compare.
    if (u < 5) {
      EXPECT_EQ(Entry(pm.absLts.prevSuccs, u), Entry(before, u));
    }
  }
  // A predecessor of a split state is marked even if its successors did
  // not change, and its previous successors read through the interface.
  for (L2AbsState u = 0; u < 5; ++u) {
    for (const auto& e : Entry(before, u)) {
      // Only actions that led into a split state matter here. Their previous successors are
      // expected in the old numbering, with 1 and 3 still standing for the undivided states.
      if (e.second.count(1) == 0 && e.second.count(3) == 0) continue;
      SCOPED_TRACE(u);
      EXPECT_EQ(pm.absLts.succsChanged.count(u), 1u);
      L2StateSet prev;
      pm.GetPrevL2AbsSuccsOnAction(u, e.first, prev);
      EXPECT_EQ(prev, e.second);
    }
  }
  ExpectLikeFresh(pm);
}

TEST_F(LtsSplitTest, TheNewStateTakesThePropositionsOfItsFirstMember) {
  // Propositions are computed for LTL checks only.
  int conf = Database::CONF_TYPE;
  Database::CONF_TYPE = Database::CONF_LTL;
  LtlManager::formulaTable.clear();
  Database::USE_LTS_ABSTRACTION = true;
  ProcManager& pm = Build(
      "int g; void lock(void); void unlock(void);\n"
      "void main(int x) { g = 0; if (x > 0) { lock(); g = 1; } if (x > 0) { unlock(); } return; }\n",
      LockSpec() + "Live : G ( [g == 1] => F unlock );\ncprog prog = main { abstract abs1, { 1 }, Live; }\n");
  testing::internal::CaptureStdout();
  bool ok = ModelExtractor::Run(false);
  std::string out = testing::internal::GetCapturedStdout();
  // Restored before the assertion, because a failing one would leave the test with the LTL setting
  // still active.
  Database::CONF_TYPE = conf;
  ASSERT_TRUE(ok) << out;
  // With LTS abstraction the states group by their propositions: pick a
  // state with some, and move two of its members, the first with them.
  std::map<L2AbsState, ImplStateSet> byState;
  for (const ImplState* s : pm.allImplStates) byState[s->l2State].insert(s);
  L2AbsState from = -1;
  // There is no break, so the last state that qualifies is used. Three members are the least that
  // allow two to move and one to stay.
  for (const auto& e : byState)
    if (e.second.size() >= 3 && !pm.absLts.props[e.first].empty()) from = e.first;
  ASSERT_NE(from, -1);
  std::set<Expr> props = pm.absLts.props[from];
  // Takes the second and third members and leaves the first in the old state.
  ImplStateSet part(std::next(byState[from].begin()), std::next(byState[from].begin(), 3));
  std::set<Expr> first;
  (*part.begin())->GetPropositions(first);
  // Looking up a missing entry in props yields an empty set, so with no propositions here the
  // later comparison would pass even if nothing had been stored.
  ASSERT_FALSE(first.empty());
  pm.absLts.props[from].insert(ExprManager::GetIdExpr("stays"));
  pm.l2AbsSplits[from] = part;
  // The next free number is the current count, read before the split raises it.
  L2AbsState fresh = pm.absLts.stateNum;
  EXPECT_EQ(Split(pm), LtsAbsRefiner::Result::LTS_ABS_REFINED);
  EXPECT_EQ(pm.absLts.props[fresh], first);
  props.insert(ExprManager::GetIdExpr("stays"));
  EXPECT_EQ(pm.absLts.props[from], props);
  for (const ImplState* s : part) EXPECT_EQ(s->l2State, fresh);
  ExpectLikeFresh(pm);
  LtlManager::formulaTable.clear();
}

TEST_F(LtsSplitTest, TheInitialStatesAreRenumbered) {
  ProcManager& pm = Model();
  std::vector<int> group(impls.size(), 0);
  Regroup(pm, impls, group);
  ImplStateSet init = pm.GetInitImplStates();
  ASSERT_EQ(init.size(), 1u);
  // All states start in group 0, so moving the initial one out gives it number 1. The current
  // initial set must then be {1}, while the previous one keeps {0}.
  pm.l2AbsSplits[0] = init;
  EXPECT_EQ(Split(pm), LtsAbsRefiner::Result::LTS_ABS_REFINED);
  EXPECT_EQ(pm.absLts.inits, L2StateSet{1});
  EXPECT_EQ(pm.absLts.prevInits, L2StateSet{0});
  L2StateSet prev;
  pm.GetPrevL2AbsInit(prev);
  EXPECT_EQ(prev, L2StateSet{0});
  ExpectLikeFresh(pm);
}

TEST_F(LtsSplitTest, WithoutASplitNothingIsRefined) {
  ProcManager& pm = Model();
  std::vector<int> group;
  for (size_t i = 0; i < impls.size(); ++i) group.push_back(static_cast<int>(i % 3));
  Regroup(pm, impls, group);
  // Leftovers of an earlier split.
  pm.absLts.succsChanged = {1, 2};
  pm.absLts.prevSuccs = pm.absLts.succs;
  pm.absLts.prevInits = {2};
  // Compared directly below rather than through the queries: without a split the stored tables
  // must be left exactly as they were, while the leftovers set above are cleared.
  L2TransMap succs = pm.absLts.succs, preds = pm.absLts.preds;
  std::string out;
  EXPECT_EQ(Split(pm, &out), LtsAbsRefiner::Result::LTS_ABS_NOT_REFINED);
  EXPECT_NE(out.find("3 abstract implementation states after lts refinement of component #0 ...\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(pm.absLts.stateNum, 3);
  EXPECT_EQ(pm.absLts.prevStateNum, 3);
  EXPECT_EQ(pm.absLts.prevInits, pm.absLts.inits);
  EXPECT_TRUE(pm.absLts.succsChanged.empty());
  EXPECT_TRUE(pm.absLts.prevSuccs.empty());
  EXPECT_EQ(pm.absLts.succs, succs);
  EXPECT_EQ(pm.absLts.preds, preds);
}

TEST_F(LtsSplitTest, RandomSplitsKeepTheTransitionsOfAFreshBuild) {
  ProcManager& pm = Model();
  // A fixed seed gives the same sequence of draws in each run, so a failing round and step can be
  // repeated.
  std::mt19937 gen(20261219);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int groups = 1 + static_cast<int>(gen() % 4);
    std::vector<int> group;
    // The first states each open a group of their own and the rest are spread at random. With 3
    // groups, indices 0, 1 and 2 fill groups 0, 1 and 2, so none is empty.
    for (size_t i = 0; i < impls.size(); ++i)
      group.push_back(i < static_cast<size_t>(groups) ? static_cast<int>(i) : static_cast<int>(gen() % groups));
    Regroup(pm, impls, group);
    // Three successive refinements, each splitting some states.
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      std::map<L2AbsState, std::vector<const ImplState*>> members;
      for (const ImplState* s : impls) members[s->l2State].push_back(s);
      for (const auto& m : members) {
        // A state with one member cannot be split. The others are skipped about one time in three,
        // so a step may also split nothing and must then report that it did not refine.
        if (m.second.size() < 2 || gen() % 3 == 0) continue;
        ImplStateSet part;
        for (const ImplState* s : m.second)
          if (gen() % 2 == 0) part.insert(s);
        // These two corrections keep the part neither empty nor complete. With members a and b, an
        // empty draw becomes {b} and a full draw {a, b} becomes {b}. As there are at least two
        // members, the first correction never calls for the second.
        if (part.empty()) part.insert(m.second.back());
        if (part.size() == m.second.size()) part.erase(m.second.front());
        pm.l2AbsSplits[m.first] = part;
      }
      // Counted before the run, which empties the map; each entry creates one new state.
      int created = static_cast<int>(pm.l2AbsSplits.size());
      int n = pm.absLts.stateNum;
      L2TransMap before = pm.absLts.succs;
      EXPECT_EQ(Split(pm), created > 0 ? LtsAbsRefiner::Result::LTS_ABS_REFINED
                                       : LtsAbsRefiner::Result::LTS_ABS_NOT_REFINED);
      EXPECT_EQ(pm.absLts.stateNum, n + created);
      ExpectLikeFresh(pm);
      Fresh now = FreshBuild(pm);
      for (L2AbsState u = 0; u < n; ++u) {
        // Checks one direction only: a changed state must be marked, but a mark on an unchanged
        // state is allowed, since predecessors of a split state get one regardless.
        if (Entry(now.succs, u) == Entry(before, u)) continue;
        EXPECT_EQ(pm.absLts.succsChanged.count(u), 1u) << u;
        EXPECT_EQ(Entry(pm.absLts.prevSuccs, u), Entry(before, u)) << u;
      }
    }
  }
}

TEST_F(LtsSplitTest, OnlyTheStatesAroundTheSplitAreRecomputed) {
  ProcManager& pm = Model();
  std::mt19937 gen(7);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> group;
    // The first six states open groups 0 to 5, so new states are numbered from 6.
    for (size_t i = 0; i < impls.size(); ++i) group.push_back(static_cast<int>(i < 6 ? i : gen() % 6));
    Regroup(pm, impls, group);
    std::map<L2AbsState, std::vector<const ImplState*>> members;
    for (const ImplState* s : impls) members[s->l2State].push_back(s);
    // Collects the split states and the numbers their parts will get. If states 0 and 2 are split,
    // it holds 0, 6, 2 and 7.
    L2StateSet touched;
    int created = 0;
    for (const auto& m : members) {
      // At most two states are split, each losing only its last member, which leaves part of the
      // system outside the neighbourhood as a rule.
      if (m.second.size() < 2 || created == 2) continue;
      pm.l2AbsSplits[m.first] = {m.second.back()};
      touched.insert(m.first);
      touched.insert(pm.absLts.stateNum + created++);
    }
    ASSERT_FALSE(touched.empty());
    // The neighbourhood from a fresh build before the split.
    Fresh f = FreshBuild(pm);
    // Neighbours of the from states over all actions, without those in skip. The new numbers have
    // no entry in the build before the split and add nothing.
    auto related = [](const L2TransMap& m, const L2StateSet& from, const L2StateSet& skip) {
      L2StateSet res;
      for (L2AbsState x : from)
        for (const auto& e : Entry(m, x))
          for (L2AbsState y : e.second)
            if (skip.count(y) == 0) res.insert(y);
      return res;
    };
    // p1 leads into the split states and p2 is led to by them. The predecessor sets of p2 name
    // states whose members have moved, so they are emptied and have to be filled again from the
    // successors of p3, the other states leading into p2.
    L2StateSet p1 = related(f.preds, touched, touched), p2 = related(f.succs, touched, touched);
    L2StateSet p3 = related(f.preds, p2, touched);
    L2StateSet expected = touched;
    expected.insert(p1.begin(), p1.end());
    expected.insert(p3.begin(), p3.end());
    // A mark in every entry shows which ones were rebuilt or emptied; it
    // leads nowhere, so the neighbourhood stays as it was.
    const Action mark;
    for (L2AbsState x = 0; x < pm.absLts.stateNum + created; ++x) {
      pm.absLts.succs[x][mark];
      pm.absLts.preds[x][mark];
    }
    // Made here and passed in, so that the list of recomputed states can be read after the run.
    LtsAbsRefiner r(pm);
    EXPECT_EQ(Split(pm, nullptr, &r), LtsAbsRefiner::Result::LTS_ABS_REFINED);
    const std::vector<L2AbsState>& done = r.Recomputed();
    EXPECT_EQ(L2StateSet(done.begin(), done.end()), expected);
    // The set comparison above hides repeats; comparing the sizes exposes them.
    EXPECT_EQ(done.size(), expected.size()) << "a state recomputed twice";
    for (L2AbsState x = 0; x < pm.absLts.stateNum; ++x) {
      SCOPED_TRACE(x);
      // The mark is gone from the successors of exactly the states that were rebuilt.
      EXPECT_EQ(Entry(pm.absLts.succs, x).count(mark), expected.count(x) == 0 ? 1u : 0u);
      // Predecessor sets are emptied for fewer states than are rebuilt: p1 and p3 get new
      // successors, but their own predecessors stay valid unless they also lie in p2.
      bool emptied = touched.count(x) != 0 || p2.count(x) != 0;
      EXPECT_EQ(Entry(pm.absLts.preds, x).count(mark), emptied ? 0u : 1u);
    }
    // The old picture holds touched and the predecessors only.
    L2StateSet marked = touched;
    // States that are only in p3 are left out. They have no step into a split state, so their
    // successors come out the same and there is no older picture to keep.
    marked.insert(p1.begin(), p1.end());
    EXPECT_EQ(pm.absLts.succsChanged, marked);
  }
}

TEST_F(LtsSplitTest, WithoutPrecomputedTransitionsTheyAreLeftAlone) {
  ProcManager& pm = Model();
  std::vector<int> group;
  for (size_t i = 0; i < impls.size(); ++i) group.push_back(static_cast<int>(i % 4));
  Regroup(pm, impls, group);
  // Made-up leftovers: with precomputation off the refiner must not even clear these.
  pm.absLts.succsChanged = {2};
  pm.absLts.prevSuccs = {{2, {}}};
  LocalAbsLts before = pm.absLts;
  // Switched off only after Regroup has run and the copy has been taken, so the comparisons below
  // are made against the tables as they stood before the split.
  Database::PRECOMPUTE_IMPL_TRANS = false;
  pm.l2AbsSplits[1] = {impls[1]};
  LtsAbsRefiner r(pm);
  EXPECT_EQ(Split(pm, nullptr, &r), LtsAbsRefiner::Result::LTS_ABS_REFINED);
  EXPECT_EQ(pm.absLts.stateNum, 5);
  EXPECT_EQ(impls[1]->l2State, 4);
  EXPECT_TRUE(r.Recomputed().empty());
  EXPECT_EQ(pm.absLts.succs, before.succs);
  EXPECT_EQ(pm.absLts.preds, before.preds);
  EXPECT_EQ(pm.absLts.prevSuccs, before.prevSuccs);
  EXPECT_EQ(pm.absLts.succsChanged, before.succsChanged);
  // Refusals and initial states follow the split all the same.
  std::set<Action> want, got;
  impls[1]->GetRefusal(want);
  pm.GetL2AbsRefusal(4, got);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(pm.l2AbsSplits.empty());
}

TEST_F(LtsSplitTest, ASplitMustLeaveSomethingBehind) {
  ProcManager& pm = Model();
  std::vector<int> group;
  for (size_t i = 0; i < impls.size(); ++i) group.push_back(static_cast<int>(i % 2));
  Regroup(pm, impls, group);
  ImplStateSet all0;
  for (const ImplState* s : impls)
    if (s->l2State == 0) all0.insert(s);
  struct Row {
    const char* name;
    // In the last row the part is listed under state 0 although index 1 belongs to group 1.
    ImplStateSet part;
  } rows[] = {{"empty", {}}, {"the whole state", all0}, {"a state of another", {impls[1]}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pm.l2AbsSplits.clear();
    pm.l2AbsSplits[0] = r.part;
    // The refiner runs in a child process, so its changes do not reach this one and the grouping
    // holds for the next row. The empty pattern accepts any message.
    EXPECT_DEATH(LtsAbsRefiner(pm).Run(), "");
  }
  // The parent process never ran the refiner, so the last row's entry is still there and has to be
  // removed by hand.
  pm.l2AbsSplits.clear();
}

// The driver splits with the default parts once a DAG was refuted at the
// level of abstract states.
bool OneDag(GlobalCEDagBuilder&, GlobalCEDag&) { return true; }

// Stands in for the verifier: it records a split of state 0 that moves its first implementation
// state, then reports the DAG as invalid, which is what leads the driver to split.
CEDagVerifier::Result RefuteAndMark(ProcManager& pm, const GlobalCEDag&) {
  ImplStateSet part;
  for (const ImplState* s : pm.allImplStates)
    if (s->l2State == 0 && part.empty()) part.insert(s);
  pm.l2AbsSplits[0] = part;
  return CEDagVerifier::Result::InvalidDag;
}

TEST_F(LtsSplitTest, TheDriverSplitsByDefault) {
  ProcManager& pm = Model();
  std::vector<int> group(impls.size(), 0);
  Regroup(pm, impls, group);
  // Only the search and the verification are replaced and the predicate step is removed. The
  // default splitStates stays in place, as it is the part being tested.
  RefinerParts parts = AbsRefiner::DefaultParts();
  ASSERT_NE(parts.splitStates, nullptr);
  parts.compute = OneDag;
  parts.verify = RefuteAndMark;
  parts.addPredicates = nullptr;
  int maxCe = Database::MAX_GLOBAL_CE;
  // One counterexample is enough, since the replaced search reports success on each call.
  Database::MAX_GLOBAL_CE = 1;
  testing::internal::CaptureStdout();
  RefineResult r = AbsRefiner::Run(parts);
  std::string out = testing::internal::GetCapturedStdout();
  Database::MAX_GLOBAL_CE = maxCe;
  EXPECT_EQ(r, RefineResult::kCeInvalidRefined) << out;
  EXPECT_EQ(Database::lastRefType, Database::REF_LTS);
  EXPECT_EQ(Database::lastRefComp, 0);
  // One state before the run and one recorded part give two.
  EXPECT_EQ(pm.absLts.stateNum, 2);
  EXPECT_NE(out.find("2 abstract implementation states after lts refinement of component #0 ...\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace test
}  // namespace zorva
