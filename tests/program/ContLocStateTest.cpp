// Implementation states owned by a control location: canonical states,
// propositions, recorded transitions on both sides, reset and copies.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "ImplState.h"
#include "LocState.h"
#include "Predicate.h"
#include "ProcManager.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// One component whose useful locations are the given ones, numbered by
// position; restores Database::components afterwards.
class OneComponent {
 public:
  // The old component list is copied into saved before the body replaces it. Each locId equals the
  // position in usefulLocs, so a state that knows only its location number can be led back to its
  // location.
  explicit OneComponent(const std::vector<ContLoc*>& locs)
      : saved(Database::components), pm(0, "p0", {}, {}, C(1)) {
    for (size_t i = 0; i < locs.size(); ++i) locs[i]->locId = static_cast<int>(i);
    pm.usefulLocs.assign(locs.begin(), locs.end());
    Database::components.assign(1, &pm);
  }
  // The body runs before the members are destroyed, so the database stops pointing to pm while pm
  // still exists.
  ~OneComponent() { Database::components = saved; }

 private:
  std::vector<Component*> saved;
  ProcManager pm;
};

class ContLocStore : public ProgramTest {
 protected:
  ContLoc a{nullptr, ContLoc::ASSIGN};
  ContLoc b{nullptr, ContLoc::ASSIGN};
  // Declared after a and b because it takes their addresses and numbers them: a becomes 0 and b
  // becomes 1. It is also destroyed before them.
  OneComponent comp{{&a, &b}};
  Action act{std::string("cls_a")};
  Action other{std::string("cls_b")};
};

TEST_F(ContLocStore, EqualArgumentsGiveOneState) {
  ImplState* s = a.GetImplState(PVal(5), 2, 0);
  EXPECT_EQ(a.GetImplState(PVal(5), 2, 0), s);
  EXPECT_EQ(AbsOf(a).implStates.size(), 1u);
  // The key joins valuation, specification state and specification info with colons, so (5, 2, 0)
  // becomes 5:2:0. Equal arguments meet at this key, which keeps one state for each combination.
  ASSERT_EQ(AbsOf(a).keyToImpl.count("5:2:0"), 1u);
  EXPECT_EQ(AbsOf(a).keyToImpl.at("5:2:0"), s);
  EXPECT_EQ(s->locId, a.locId);
  EXPECT_EQ(s->l2State, -1);

  // Another specification part or valuation is another state.
  EXPECT_NE(a.GetImplState(PVal(5), 2, 1), s);
  EXPECT_NE(a.GetImplState(PVal(4), 2, 0), s);
  EXPECT_EQ(AbsOf(a).implStates.size(), 3u);
  EXPECT_EQ(AbsOf(a).keyToImpl.size(), 3u);
  // Each location keeps its own states.
  EXPECT_NE(b.GetImplState(PVal(5), 2, 0), s);
  // The key is the same as in a, so the location number is what tells the two states apart.
  EXPECT_EQ(b.GetImplState(PVal(5), 2, 0)->locId, 1);
}

TEST_F(ContLocStore, NullSpecificationStateIgnoresTheInfo) {
  // Asking for the states of a valuation creates the one with the null specification state if it
  // is not there yet. The calls below must find that same state.
  ImplStateSet of = a.GetImplStatesOfVal(PVal(5));
  ASSERT_EQ(of.size(), 1u);
  const ImplState* s = *of.begin();
  EXPECT_EQ(s->GetSpecInfoStr(), "5:null");
  EXPECT_EQ(a.GetImplState(PVal(5), -1, -1), s);
  // With specification state -1 the key is 5:null and has no place for the info. The 3 is
  // therefore dropped and specInfo stays -1.
  EXPECT_EQ(a.GetImplState(PVal(5), -1, 3), s);
  EXPECT_EQ(s->specInfo, -1);
  EXPECT_EQ(a.GetImplStatesOfVal(PVal(5)), of);
  EXPECT_EQ(AbsOf(a).implStates.size(), 1u);
}

TEST_F(ContLocStore, PropositionsPerState) {
  ImplState* s = a.GetImplState(PVal(1), -1, -1);
  std::set<Expr> props{B(Id("x"), '>', C(0))};
  a.SetPropositions(s, props);
  // The output set starts with an unrelated entry to show that the call replaces its contents
  // instead of adding to them.
  std::set<Expr> out{Id("stale")};
  a.GetPropositions("1:null", out);
  EXPECT_EQ(out, props);
  // The state finds them through its location number.
  std::set<Expr> viaState{Id("stale")};
  s->GetPropositions(viaState);
  EXPECT_EQ(viaState, props);
  ImplState* t = b.GetImplState(PVal(1), -1, -1);
  // An empty set counts as recorded. It differs from never setting propositions, where reading
  // them is an internal error.
  b.SetPropositions(t, {});
  t->GetPropositions(viaState);
  EXPECT_TRUE(viaState.empty());
}

TEST_F(ContLocStore, UnknownKeyHasNoPredecessorsAndGetsNoEntry) {
  a.GetImplState(PVal(0), -1, -1);
  // A state without predecessors and an unknown key both give an empty result. The lookup must not
  // insert the key, or merely asking would leave entries behind in predsAndActions.
  EXPECT_TRUE(a.GetPredsAndActions("0:null").empty());
  EXPECT_TRUE(a.GetPredsAndActions("9:null").empty());
  EXPECT_TRUE(AbsOf(a).predsAndActions.empty());
  EXPECT_FALSE(a.HasSuccsAndActions("0:null"));
}

TEST_F(ContLocStore, AddThenRemoveLeavesAnEmptyEntry) {
  const ImplState* s = a.GetImplState(PVal(0), -1, -1);
  const ImplState* t = b.GetImplState(PVal(1), 2, 0);
  const ImplState* u = b.GetImplState(PVal(0), -1, -1);
  ImplSuccMap sa{{act, {t, u}}, {other, {t}}};
  // Each edge is stored twice: under the source key in a, and under the target's key in the
  // location that owns the target. Here t gets s under both actions, and u gets it under act
  // alone.
  a.AddSuccsAndActions("0:null", sa);
  // Recording again changes nothing.
  a.AddSuccsAndActions("0:null", sa);
  ASSERT_TRUE(a.HasSuccsAndActions("0:null"));
  EXPECT_EQ(a.GetSuccsAndActions("0:null"), sa);
  EXPECT_EQ(b.GetPredsAndActions("1:2:0"), (ImplSuccMap{{act, {s}}, {other, {s}}}));
  EXPECT_EQ(b.GetPredsAndActions("0:null"), (ImplSuccMap{{act, {s}}}));
  // Edges run only from a to b, so a has no predecessors and b has no successors.
  EXPECT_TRUE(AbsOf(a).predsAndActions.empty());
  EXPECT_TRUE(AbsOf(b).succsAndActions.empty());

  // Removing one edge keeps the others.
  a.RemSuccsAndActions("0:null", ImplSuccMap{{act, {u}}});
  EXPECT_EQ(a.GetSuccsAndActions("0:null"), (ImplSuccMap{{act, {t}}, {other, {t}}}));
  EXPECT_TRUE(b.GetPredsAndActions("0:null").empty());

  a.RemSuccsAndActions("0:null", ImplSuccMap{{act, {t}}, {other, {t}}});
  // The source key survives with an empty map. A state recorded as having no successors thus stays
  // distinct from one whose successors were never recorded.
  EXPECT_TRUE(a.HasSuccsAndActions("0:null"));
  EXPECT_TRUE(a.GetSuccsAndActions("0:null").empty());
  EXPECT_TRUE(b.GetPredsAndActions("1:2:0").empty());
  // The target side drops the action, not the key.
  EXPECT_EQ(AbsOf(b).predsAndActions.count("1:2:0"), 1u);
}

TEST_F(ContLocStore, SelfLoopIsRecordedOnBothSides) {
  const ImplState* s = a.GetImplState(PVal(3), 1, 0);
  // Source and target share one location, so a single call writes both maps of a under the same
  // key.
  a.AddSuccsAndActions("3:1:0", ImplSuccMap{{act, {s}}});
  EXPECT_EQ(a.GetSuccsAndActions("3:1:0"), (ImplSuccMap{{act, {s}}}));
  EXPECT_EQ(a.GetPredsAndActions("3:1:0"), (ImplSuccMap{{act, {s}}}));
  a.RemSuccsAndActions("3:1:0", ImplSuccMap{{act, {s}}});
  EXPECT_TRUE(a.GetSuccsAndActions("3:1:0").empty());
  EXPECT_TRUE(a.GetPredsAndActions("3:1:0").empty());
}

TEST_F(ContLocStore, SetsOfStatesFollowCreation) {
  std::vector<const ImplState*> made;
  for (int v : {7, 2, 9, 0}) made.push_back(a.GetImplState(PVal(v), -1, -1));
  ImplStateSet all;
  // The lookups return the states made above, here in reverse order. Iteration still gives 7, 2,
  // 9, 0, so a set's order depends neither on insertion nor on the valuation.
  for (int v : {0, 9, 2, 7}) all.insert(*a.GetImplStatesOfVal(PVal(v)).begin());
  EXPECT_EQ(std::vector<const ImplState*>(all.begin(), all.end()), made);
  std::vector<const ImplState*> owned(AbsOf(a).implStates.begin(), AbsOf(a).implStates.end());
  EXPECT_EQ(owned, made);
}

TEST_F(ContLocStore, ResetRestoresSavedSuccessorsAndDropsStates) {
  ContLoc t(nullptr, ContLoc::FINAL), e(nullptr, ContLoc::FINAL), c(nullptr, ContLoc::FINAL);
  a.tSucc = &t;
  a.eSucc = &e;
  // The successors must be saved before they are changed below, because the reset goes back to the
  // saved pair.
  a.SaveSuccs();
  a.tSucc = &c;
  a.eSucc = nullptr;
  a.callSucc = &c;
  ImplState* s = a.GetImplState(PVal(0), -1, -1);
  const ImplState* r = b.GetImplState(PVal(0), -1, -1);
  a.SetPropositions(s, {Id("x")});
  a.AddSuccsAndActions("0:null", ImplSuccMap{{act, {s}}});
  // This gives a a predecessor from another location besides its self loop, so the reset has both
  // kinds to drop.
  b.AddSuccsAndActions("0:null", ImplSuccMap{{act, {s}}});
  a.ResetImplInfo();
  EXPECT_EQ(a.GetTSucc(), &t);
  EXPECT_EQ(a.GetESucc(), &e);
  // The call successor is not restored but cleared, even though it was set when the reset came.
  EXPECT_EQ(a.GetCallSucc(), nullptr);
  EXPECT_TRUE(AbsOf(a).implStates.empty());
  EXPECT_TRUE(AbsOf(a).keyToImpl.empty());
  EXPECT_TRUE(AbsOf(a).propMap.empty());
  EXPECT_TRUE(AbsOf(a).succsAndActions.empty());
  EXPECT_TRUE(AbsOf(a).predsAndActions.empty());
  // States start afresh.
  EXPECT_EQ(a.GetImplState(PVal(0), -1, -1)->GetSpecInfoStr(), "0:null");
  EXPECT_EQ(AbsOf(a).implStates.size(), 1u);
  EXPECT_EQ(AbsOf(b).implStates.size(), 1u);
  // Resetting a leaves the states of b alone, down to the same pointer.
  EXPECT_EQ(*AbsOf(b).implStates.begin(), r);
}

TEST_F(ContLocStore, CopyStartsWithoutStates) {
  ContLoc t(nullptr, ContLoc::FINAL);
  a.tSucc = &t;
  a.SaveSuccs();
  a.useful = true;
  // Edges, flags and saved successors are copied, but states belong to one location, so the copy
  // starts with none.
  ContLoc c(a);
  EXPECT_EQ(c.GetTSucc(), &t);
  EXPECT_EQ(AbsOf(c).savedTSucc, &t);
  EXPECT_TRUE(c.useful);
  EXPECT_TRUE(AbsOf(c).implStates.empty() && AbsOf(c).keyToImpl.empty() && AbsOf(c).propMap.empty());
  EXPECT_TRUE(AbsOf(c).succsAndActions.empty() && AbsOf(c).predsAndActions.empty());

  // Assignment drops the target's own states.
  ContLoc d(nullptr, ContLoc::BRANCH);
  // The target needs a state of its own here, otherwise the check after the assignment would prove
  // nothing.
  d.GetImplState(PVal(0), -1, -1);
  d = a;
  EXPECT_EQ(d.GetLocType(), ContLoc::ASSIGN);
  EXPECT_TRUE(AbsOf(d).implStates.empty() && AbsOf(d).keyToImpl.empty());
  EXPECT_EQ(d.GetTSucc(), &t);
}

// The state is kept by serial: a copy takes the predicates and saved
// successors, assigning from a location without state empties the target,
// and a location's end frees its slot, so another location later built at
// the same address starts empty.
TEST_F(ContLocStore, StateFollowsCopiesAndEndsWithTheLocation) {
  ContLoc t(nullptr, ContLoc::FINAL);
  ASSERT_TRUE(AbsOf(a).preds.AddPred(Predicate(B(Id("x"), '>', C(0)), Predicate::REQUIRED, {&a, 1})));
  a.tSucc = &t;
  a.SaveSuccs();
  ContLoc c(a);
  EXPECT_NE(c.GetSerial(), a.GetSerial());
  EXPECT_EQ(AbsOf(c).preds.ToString(), AbsOf(a).preds.ToString());
  EXPECT_EQ(AbsOf(c).savedTSucc, &t);
  // The copy's predicates are its own.
  AbsOf(c).preds.Clear();
  EXPECT_EQ(AbsOf(a).preds.preds.size(), 1u);

  ContLoc fresh(nullptr, ContLoc::ASSIGN);
  c.GetImplState(PVal(0), -1, -1);
  c = fresh;
  EXPECT_TRUE(AbsOf(c).preds.preds.empty());
  EXPECT_EQ(AbsOf(c).savedTSucc, nullptr);
  EXPECT_TRUE(AbsOf(c).implStates.empty() && AbsOf(c).keyToImpl.empty());

  // The optional keeps its value in its own storage, so ending one location and building the next
  // reuses the same address.
  std::optional<ContLoc> at;
  at.emplace(nullptr, ContLoc::ASSIGN);
  // The serial has to be read while the location still exists, as it is the index of the slot
  // checked below.
  const unsigned long first = at->GetSerial();
  at->GetImplState(PVal(3), -1, -1);
  AbsOf(*at).preds = AbsOf(a).preds;
  at.reset();
  // These two checks stop the test before a null or too short slot table is indexed.
  ASSERT_NE(locstate::slots, nullptr);
  ASSERT_LT(first, locstate::slots->size());
  // The slot is emptied but stays in the table, so the serials of other locations remain valid
  // indices.
  EXPECT_EQ((*locstate::slots)[first], nullptr);
  at.emplace(nullptr, ContLoc::ASSIGN);
  // A serial is not handed out again, which keeps the new location away from whatever was stored
  // under the old one.
  EXPECT_NE(at->GetSerial(), first);
  EXPECT_TRUE(AbsOf(*at).implStates.empty() && AbsOf(*at).keyToImpl.empty());
  EXPECT_TRUE(AbsOf(*at).preds.preds.empty());
}

TEST_F(ContLocStore, CopyOfALocationWithStatesIsAnInternalError) {
  a.GetImplState(PVal(0), -1, -1);
  // The rule is on the source: one that holds states may be neither copied nor assigned from. The
  // pattern is a regular expression, so its parentheses are escaped.
  EXPECT_DEATH(ContLoc c(a), "implStates.empty\\(\\)");
  ContLoc d(nullptr, ContLoc::ASSIGN);
  EXPECT_DEATH(d = a, "implStates.empty\\(\\)");
}

TEST_F(ContLocStore, InvariantViolationsAreInternalErrors) {
  ImplState* s = a.GetImplState(PVal(0), -1, -1);
  std::set<Expr> out;
  ImplSuccMap none;
  // The first pattern is for a key without a state, the second for a state without propositions.
  // The second check must come before SetPropositions is called below.
  EXPECT_DEATH(a.GetPropositions("1:null", out), "i != keyToImpl.end\\(\\)");
  EXPECT_DEATH(a.GetPropositions("0:null", out), "j != propMap.end\\(\\)");
  // Unlike predecessors, successors may be read only once they were recorded, so callers ask
  // HasSuccsAndActions first.
  EXPECT_DEATH(a.GetSuccsAndActions("0:null"), "succsAndActions.count\\(key\\) != 0");
  EXPECT_DEATH(a.AddSuccsAndActions("1:null", none), "i != keyToImpl.end\\(\\)");
  EXPECT_DEATH(a.RemSuccsAndActions("1:null", none), "i != keyToImpl.end\\(\\)");
  EXPECT_DEATH(a.GetImplStates(Expr()), "!pred.IsNull\\(\\)");
  a.SetPropositions(s, {});
  // Propositions are set once for each state. Even an empty set counts, so a second call is
  // refused.
  EXPECT_DEATH(a.SetPropositions(s, {}), "propMap.count\\(is\\) == 0");
}

// The prover decides which valuations an expression admits.
class ContLocStoreReal : public RealProverTest {
 protected:
  ContLoc a{nullptr, ContLoc::ASSIGN};
  OneComponent comp{{&a}};
  Expr x = Id("x"), y = Id("y");
};

TEST_F(ContLocStoreReal, StatesConsistentWithAnExpression) {
  struct Case {
    bool withPred;
    Expr cond;
    size_t states;
  };
  // Without predicates there is a single valuation, kept unless the condition is unsatisfiable:
  // one state for x > 0, none for x < x. With the predicate x > 0 there are two valuations. The
  // condition x > 0 admits only the true one, while y > 0 says nothing about x and admits both.
  const Case cases[] = {
      {false, B(x, '>', C(0)), 1},
      {false, B(x, '<', x), 0},
      {true, B(x, '>', C(0)), 1},
      {true, B(x, '<', x), 0},
      {true, B(y, '>', C(0)), 2},
  };
  for (const Case& c : cases) {
    // A new location for each row makes the count of created states start at zero.
    ContLoc l(nullptr, ContLoc::ASSIGN);
    if (c.withPred) {
      ASSERT_TRUE(AbsOf(l).preds.AddPred(Predicate(B(x, '>', C(0)), Predicate::REQUIRED, {&a, 1})));
    }
    ImplStateSet got = l.GetImplStates(c.cond);
    std::string what = Text(c.cond) + (c.withPred ? " with x > 0" : "");
    EXPECT_EQ(got.size(), c.states) << what;
    // Only the returned states exist, each the canonical one of its valuation.
    EXPECT_EQ(AbsOf(l).implStates.size(), c.states) << what;
    for (const ImplState* s : got) {
      EXPECT_EQ(s->specState, -1) << what;
      EXPECT_EQ(l.GetImplStatesOfVal(s->pval), ImplStateSet{s}) << what;
    }
    // Asking again must find the same states by their keys and create no further ones.
    EXPECT_EQ(l.GetImplStates(c.cond), got) << what;
    EXPECT_EQ(AbsOf(l).implStates.size(), c.states) << what;
  }
}

}  // namespace
}  // namespace test
}  // namespace zorva
