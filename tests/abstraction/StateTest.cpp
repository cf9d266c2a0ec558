// Implementation states and transitions: keys, text forms, location lookup
// and order; level-1 states and owning sets of them.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "ImplState.h"
#include "L1AbsState.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ProcManager.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// Installs n components with usefulLocs of the given sizes, all entries a
// filler location, and restores Database::components afterwards.
class Components {
 public:
  // The constructor copies the global list into saved before clearing it. Component i gets number
  // i and the name p0, p1 and so on; made owns the managers, while Database::components holds bare
  // pointers to them.
  explicit Components(const std::vector<size_t>& sizes) : saved(Database::components) {
    Database::components.clear();
    for (size_t i = 0; i < sizes.size(); ++i) {
      made.emplace_back(
          new ProcManager(static_cast<int>(i), "p" + std::to_string(i), {}, {}, C(1)));
      // Each slot gets a valid pointer, so a test replaces just the slots it looks up.
      made.back()->usefulLocs.assign(sizes[i], &filler);
      Database::components.push_back(made.back().get());
    }
  }
  // The list is put back while the managers in made are still alive: members are destroyed after
  // this body, so the global list is not left pointing at dead managers.
  ~Components() { Database::components = saved; }
  ProcManager& operator[](size_t i) { return *made[i]; }

 private:
  std::vector<Component*> saved;
  ContLoc filler{nullptr, ContLoc::FINAL};
  // Declared after filler, so the managers, whose usefulLocs point at filler, are destroyed before
  // it.
  std::vector<std::unique_ptr<ProcManager>> made;
};

class StateTest : public ProgramTest {};

TEST_F(StateTest, KeyIsValuationWithSpecificationSuffix) {
  struct Case {
    PVal val;
    short specState, specInfo;
    const char* key;
  };
  const Case cases[] = {
      {PVal(5), -1, -1, "5:null"},
      {PVal(12), 3, 0, "12:3:0"},
      // Without a specification state the info is not printed.
      {PVal(0), -1, 4, "0:null"},
      {PVal(7), 0, -1, "7:0:-1"},
      // Cache positions beyond 127 and valuations beyond a machine word.
      {PVal("123456789012345678901234567890", 10), 2, 300,
       "123456789012345678901234567890:2:300"},
  };
  // The key is the valuation in decimal, followed by null when specState is -1 and otherwise by
  // specState and specInfo: 12 with 3 and 0 gives 12:3:0. Zero is a real specification state, so 7
  // with 0 and -1 prints both numbers.
  for (const Case& c : cases) {
    ImplState s(9, c.val, c.specState, c.specInfo);
    EXPECT_EQ(s.GetSpecInfoStr(), c.key);
    EXPECT_EQ(s.l2State, -1) << c.key;
    EXPECT_EQ(s.locId, 9) << c.key;
  }
}

TEST_F(StateTest, CopyTakesAllFieldsButIsAnotherState) {
  ImplState s(4, PVal(3), 2, 1);
  s.l2State = 8;
  ImplState c(s);
  EXPECT_EQ(c.locId, 4);
  EXPECT_EQ(c.pval, PVal(3));
  EXPECT_EQ(c.specState, 2);
  EXPECT_EQ(c.specInfo, 1);
  EXPECT_EQ(c.l2State, 8);
  // A copy is a new object and draws a later serial of its own. Sets of states follow creation
  // order, so a shared serial would make the two look like one element.
  EXPECT_GT(c.GetSerial(), s.GetSerial());

  ImplState t(0, PVal(0), -1, -1);
  unsigned long long own = t.GetSerial();
  t = s;
  EXPECT_EQ(t.GetSpecInfoStr(), "3:2:1");
  EXPECT_EQ(t.l2State, 8);
  // Assignment replaces the contents but not the identity: t keeps the serial it was created with,
  // so its place in a set does not move.
  EXPECT_EQ(t.GetSerial(), own);
}

TEST_F(StateTest, LocationNumberSelectsComponentAndUsefulLocation) {
  // Three components; the third has more than 32767 useful locations.
  Components comps({2, 3, 40001});
  ContLoc l0(nullptr, ContLoc::FINAL), l1(nullptr, ContLoc::FINAL), l2(nullptr, ContLoc::FINAL);
  comps[0].usefulLocs[1] = &l0;
  comps[1].usefulLocs[2] = &l1;
  comps[2].usefulLocs[40000] = &l2;
  struct Case {
    int locId;
    int comp;
    ContLoc* loc;
  };
  // A location number is slot * number of components + component. With three components, 3 = 1 * 3
  // + 0 is slot 1 of component 0, 7 = 2 * 3 + 1 is slot 2 of component 1, and 120002 is slot 40000
  // of component 2.
  const Case cases[] = {
      {3, 0, &l0},
      {7, 1, &l1},
      {3 * 40000 + 2, 2, &l2},
  };
  for (const Case& c : cases) {
    ImplState s(c.locId, PVal(0), -1, -1);
    EXPECT_EQ(s.GetCompIndex(), c.comp) << c.locId;
    EXPECT_EQ(s.GetProcManager(), &comps[c.comp]) << c.locId;
    EXPECT_EQ(s.GetContLoc(), c.loc) << c.locId;
  }
  // The location number of the location holds the same range.
  l2.locId = 3 * 40000 + 2;
  EXPECT_EQ(l2.GetLocId(), 120002);
}

TEST_F(StateTest, SetsOfStatesFollowCreationNotAddress) {
  // Created from the last slot down, so creation order is the reverse of
  // address order.
  std::vector<std::optional<ImplState>> v(5);
  for (int i = 4; i >= 0; --i) v[i].emplace(i, PVal(i), -1, -1);
  ImplStateSet set;
  // The states go in by ascending address, 0 to 4, yet must come out as 4 to 0, because state 4
  // was created first.
  for (const auto& s : v) set.insert(&*s);
  std::vector<int> order;
  for (const ImplState* s : set) order.push_back(s->locId);
  EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(StateTest, TransitionsOrderBySourceActionTarget) {
  // a is created before b but lies at the higher address.
  std::optional<ImplState> slot[2];
  slot[1].emplace(1, PVal(0), -1, -1);
  slot[0].emplace(0, PVal(0), -1, -1);
  const ImplState* a = &*slot[1];
  const ImplState* b = &*slot[0];
  Action x(Id("g"), C(1)), y(std::string("st_y"));
  Action nx = x.Complement();
  // The table below sorts the actions as nx, x, y. These two checks secure that ground; if either
  // failed, the table itself would be wrong.
  ASSERT_LT(nx.GetIndex(), 0);
  ASSERT_LT(x, y);

  // Expected order; inserted backwards.
  const std::vector<ImplTrans> sorted = {
      {a, nx, b}, {a, x, a}, {a, x, b}, {a, y, a}, {b, nx, a}, {b, y, b},
  };
  std::set<ImplTrans> set(sorted.rbegin(), sorted.rend());
  ASSERT_EQ(set.size(), sorted.size());
  auto it = set.begin();
  for (size_t i = 0; i < sorted.size(); ++i, ++it) {
    EXPECT_TRUE(*it == sorted[i]) << i;
    // Every pair is tried both ways, the diagonal included: an entry must equal itself and not be
    // less than itself, as std::set requires of its order.
    for (size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
      EXPECT_EQ(sorted[i] == sorted[j], i == j) << i << " " << j;
    }
  }
  ImplTrans t(a, x, b);
  ImplTrans c(t);
  EXPECT_TRUE(c == t);
  c = ImplTrans(b, y, a);
  EXPECT_EQ(c.from, b);
  EXPECT_EQ(c.act, y);
  EXPECT_EQ(c.to, a);
}

// Text forms need the prover: attaching a predicate asks whether it is
// trivial.
class StateReal : public RealProverTest {
 protected:
  // Length of the cache before the test. Positions in specLtsCache serve as specInfo, so cutting
  // back to this length drops the test's own entries without moving earlier ones.
  size_t ltsBefore = 0;
  void SetUp() override {
    RealProverTest::SetUp();
    PredSet::ClearMapCache();
    ltsBefore = Database::specLtsCache.size();
  }
  void TearDown() override {
    Database::specLtsCache.resize(ltsBefore);
    PredSet::ClearMapCache();
    RealProverTest::TearDown();
  }
};

TEST_F(StateReal, TextFormShowsLocationSpecificationAndValuation) {
  Components comps({1, 1});
  ContLoc as(nullptr, ContLoc::ASSIGN), fin(nullptr, ContLoc::FINAL);
  as.SetLocLhs(Id("x"));
  as.SetLocRhs(C(1));
  Expr e = B(Id("x"), '>', C(0));
  // The predicate must be accepted; otherwise the location would have none and the brackets in the
  // expected texts would be empty.
  ASSERT_TRUE(AbsOf(as).preds.AddPred(Predicate(e, Predicate::REQUIRED, {&as, 1})));
  // With two components of one slot each, location number 0 is slot 0 of component 0 and number 1
  // is slot 0 of component 1.
  comps[0].usefulLocs[0] = &as;
  comps[1].usefulLocs[0] = &fin;

  Database::specLtsCache.emplace_back("StS", std::set<std::string>{"StS", "StS.1"},
                                      std::set<Action>{}, std::set<LtsTrans>{});
  // A state refers to its process by cache position and to the process state by id, so both are
  // looked up after the entry has been appended.
  short info = static_cast<short>(Database::specLtsCache.size() - 1);
  short st = static_cast<short>(Database::specLtsCache.back().GetStateId("StS.1"));

  // With one predicate, valuation 1 means x > 0 holds and 0 means it does not. Over integers the
  // negation is printed as x < 1.
  ImplState held(0, PVal(1), -1, -1), notHeld(0, PVal(0), st, info), final(1, PVal(0), -1, -1);
  EXPECT_EQ(held.ToString(), "x = 1:null:[x > 0]");
  EXPECT_EQ(notHeld.ToString(), "x = 1:StS.1:[x < 1]");
  EXPECT_EQ(final.ToString(), "final location:null:[]");
  Action act(std::string("st_a"));
  EXPECT_EQ(ImplTrans(&held, act, &final).ToString(),
            "x = 1:null:[x > 0] === st_a ===> final location:null:[]");
}

TEST_F(StateReal, LevelOneStateCopiesTheImplementationState) {
  Components comps({1});
  ContLoc as(nullptr, ContLoc::ASSIGN);
  as.SetLocLhs(Id("x"));
  as.SetLocRhs(C(1));
  Expr e = B(Id("x"), '>', C(0));
  ASSERT_TRUE(AbsOf(as).preds.AddPred(Predicate(e, Predicate::REQUIRED, {&as, 1})));
  comps[0].usefulLocs[0] = &as;
  ImplState s(0, PVal(0), 2, 300);
  CL1AbsState l(&s);
  EXPECT_EQ(l.GetImplState(), &s);
  EXPECT_EQ(l.GetContLoc(), &as);
  // Valuation 0 is turned into expressions here: the level-1 state carries the negated predicate
  // itself, not the number.
  EXPECT_EQ(l.GetPredExprs(), std::set<Expr>{ExprManager::NegateExpr(e)});
  EXPECT_EQ(l.GetSpecState(), 2);
  EXPECT_EQ(l.GetSpecIndex(), 300);
}

// A C level-1 state that records its lifetime and its clean-ups.
class Tracked : public CL1AbsState {
 public:
  // Serials of the living objects; addresses may be reused.
  static std::set<unsigned long long> live;
  // A new object registers its serial in live, and the destructor takes it out again, so live
  // lists what a test still has to delete.
  Tracked(const ImplState* s, ContLoc* loc = nullptr) : CL1AbsState(s, loc, {}, -1, -1) {
    live.insert(GetSerial());
  }
  // Written out because a generated copy constructor would not register the new serial, and the
  // erase in the destructor would then fail.
  Tracked(const Tracked& o) : CL1AbsState(o) { live.insert(GetSerial()); }
  // Assignment creates no object and leaves the serial alone, so live needs no update.
  Tracked& operator=(const Tracked& o) = default;
  // Erasing fails on a second deletion.
  ~Tracked() override { EXPECT_EQ(live.erase(GetSerial()), 1u); }
  // Clones are Tracked too, so copies made inside L1StSet are counted as well.
  L1AbsState* Clone() const override { return new Tracked(*this); }
  void Cleanup() override { ++cleanups; }
  int cleanups = 0;
};
std::set<unsigned long long> Tracked::live;

class L1Test : public ProgramTest {
 protected:
  // Implementation states 0..3 in creation order.
  std::vector<std::unique_ptr<ImplState>> st;
  void SetUp() override {
    ProgramTest::SetUp();
    Tracked::live.clear();
    // State i has location number i and valuation i; creation in this order makes a lower number
    // the smaller state.
    for (int i = 0; i < 4; ++i) st.emplace_back(new ImplState(i, PVal(i), -1, -1));
  }
  void TearDown() override {
    // Locals of the test body are gone by now, so a serial still in live is a leaked element.
    EXPECT_TRUE(Tracked::live.empty());
    ProgramTest::TearDown();
  }
  // Fresh objects for the states with these numbers.
  L1StatePtrSet Make(const std::vector<int>& ids) {
    // The set holds plain owning pointers. The caller either hands them to an L1StSet, whose
    // destructor deletes them, or passes the set to Free. A number given twice yields two objects
    // of one state.
    L1StatePtrSet r;
    for (int i : ids) r.insert(new Tracked(st[i].get()));
    return r;
  }
  static void Free(L1StatePtrSet& s) {
    for (L1AbsState* x : s) delete x;
    s.clear();
  }
  static std::set<const ImplState*> StatesOf(const L1StatePtrSet& s) {
    std::set<const ImplState*> r;
    // The cast relies on the sets here holding CL1AbsState objects. Repeated states collapse, so
    // the size of the result counts states, not objects.
    for (const L1AbsState* x : s) r.insert(static_cast<const CL1AbsState*>(x)->GetImplState());
    return r;
  }
};

TEST_F(L1Test, SetEqualityOfOwningSets) {
  struct Case {
    bool allA;
    std::vector<int> a;
    bool allB;
    std::vector<int> b;
    bool equal;
  };
  const Case cases[] = {
      {true, {}, true, {}, true},
      {true, {}, false, {}, false},
      {false, {0}, true, {}, false},
      {false, {}, false, {}, true},
      {false, {0}, false, {0, 1}, false},
      {false, {0}, false, {1}, false},
      // Distinct objects for the same states.
      {false, {0, 1}, false, {1, 0}, true},
      // Two objects of one state count once in the comparison.
      {false, {0, 0}, false, {0, 1}, false},
      {false, {2, 2}, false, {2, 2}, true},
  };
  for (const Case& c : cases) {
    L1StSet a, b;
    a.all = c.allA;
    // Storing straight into states hands over ownership. It deletes nothing, which is fine because
    // a is freshly made and still empty.
    a.states = Make(c.a);
    b.all = c.allB;
    b.states = Make(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a.size() << " " << c.b.size();
    // Equality is asked from both sides, so a comparison that merely tests for a subset, as with
    // {0} and {0, 1}, is caught.
    EXPECT_EQ(b == a, c.equal) << c.a.size() << " " << c.b.size();
  }
}

TEST_F(L1Test, SetOrderEqualityAndMembershipGoByImplementationState) {
  struct Case {
    std::vector<int> a, b;
    bool equals, less;
  };
  const Case cases[] = {
      {{0}, {1}, false, true},
      {{1}, {0}, false, false},
      {{0}, {0, 1}, false, true},
      {{0, 1}, {1}, false, true},
      {{1, 0}, {0, 1}, true, false},
      {{}, {0}, false, true},
      {{}, {}, true, false},
      {{0, 0, 1}, {1, 0}, true, false},
  };
  // The set operations are called on some level-1 state; this one stands for state 3, which is in
  // none of the compared sets, so it cannot influence the answers.
  Tracked probe(st[3].get());
  for (const Case& c : cases) {
    L1StatePtrSet a = Make(c.a), b = Make(c.b);
    EXPECT_EQ(probe.SetEquals(a, b), c.equals) << c.a.size() << " " << c.b.size();
    // The order is lexicographic over states in creation order: {0, 1} is less than {1} because 0
    // comes before 1, although it is longer, and {0} is less than {0, 1} as its prefix.
    EXPECT_EQ(probe.SetLess(a, b), c.less) << c.a.size() << " " << c.b.size();
    Free(a);
    Free(b);
  }
  L1StatePtrSet a = Make({0, 2});
  // The argument is a fresh temporary, so it can be found only through its implementation state,
  // not its address.
  EXPECT_TRUE(probe.SetContains(a, Tracked(st[2].get())));
  EXPECT_FALSE(probe.SetContains(a, Tracked(st[1].get())));
  EXPECT_FALSE(probe.SetContains({}, Tracked(st[0].get())));
  Free(a);
}

TEST_F(L1Test, IntersectDeletesWhatTheOtherSetLacks) {
  struct Case {
    std::vector<int> dst, src;
    std::set<int> kept;
    size_t keptObjects;
  };
  const Case cases[] = {
      {{0, 1, 2}, {}, {}, 0},
      {{0, 1, 2}, {2, 0, 3}, {0, 2}, 2},
      {{}, {1}, {}, 0},
      // Both objects of a kept state stay.
      {{1, 1}, {1}, {1}, 2},
  };
  for (const Case& c : cases) {
    // An empty dst has no element to call SetIntersect on, so that row makes no call and just
    // checks that nothing appears.
    L1StatePtrSet dst = Make(c.dst), src = Make(c.src);
    std::set<const ImplState*> want;
    for (int i : c.kept) want.insert(st[i].get());
    // The receiver is an element of dst that may be dropped.
    if (!dst.empty()) (*dst.begin())->SetIntersect(dst, src);
    EXPECT_EQ(StatesOf(dst), want);
    // For {1, 1} with {1} one state is kept but two objects remain, which the set of states alone
    // would not show.
    EXPECT_EQ(dst.size(), c.keptObjects);
    Free(dst);
    Free(src);
  }
}

TEST_F(L1Test, VectorsCompareLocationsOnly) {
  ContLoc l0(nullptr, ContLoc::FINAL), l1(nullptr, ContLoc::FINAL);
  // Same location, different states and valuations.
  CL1AbsState p(st[0].get(), &l0, {C(1)}, -1, -1), q(st[1].get(), &l0, {C(0)}, 2, 0);
  CL1AbsState r(st[2].get(), &l1, {}, -1, -1);
  struct Case {
    L1StateVec a, b;
    bool equals, less;
  };
  const Case cases[] = {
      {{&p}, {&q}, true, false},
      {{&p, &r}, {&q, &r}, true, false},
      {{&p}, {&r}, false, true},
      {{&r}, {&p}, false, false},
      {{&p}, {&p, &r}, false, true},
      {{&r}, {&p, &r}, false, false},
      {{}, {}, true, false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // The receiver p is just the way to reach the comparison. The vectors point to locals and own
    // nothing, so nothing is freed here.
    EXPECT_EQ(p.VecEquals(cases[i].a, cases[i].b), cases[i].equals) << i;
    EXPECT_EQ(p.VecLess(cases[i].a, cases[i].b), cases[i].less) << i;
  }
}

TEST_F(L1Test, ClearDeletesElementsSkipsNullAndKeepsFlag) {
  L1StSet s;
  s.states = Make({0, 1});
  // Clear has to cope with a null element beside the two real ones; live being empty afterwards
  // shows that both were deleted.
  s.states.insert(nullptr);
  s.all = true;
  s.Clear();
  EXPECT_TRUE(s.states.empty());
  EXPECT_TRUE(s.all);
  EXPECT_TRUE(Tracked::live.empty());
}

TEST_F(L1Test, CopiesOwnTheirOwnClones) {
  // Held by pointer so that the original can be destroyed in the middle of the test, while its
  // copy lives on.
  auto orig = std::make_unique<L1StSet>();
  orig->states = Make({0, 1});
  L1StSet copy(*orig);
  EXPECT_TRUE(copy == *orig);
  EXPECT_FALSE(copy.all);
  for (L1AbsState* x : copy.states) EXPECT_EQ(orig->states.count(x), 0u);
  // Two originals and two clones. After the original set is gone, two must be left, and they must
  // be the clones.
  EXPECT_EQ(Tracked::live.size(), 4u);
  orig.reset();
  EXPECT_EQ(Tracked::live.size(), 2u);
  for (L1AbsState* x : copy.states) EXPECT_EQ(Tracked::live.count(x->GetSerial()), 1u);
  EXPECT_EQ(StatesOf(copy.states), (std::set<const ImplState*>{st[0].get(), st[1].get()}));
}

TEST_F(L1Test, AssignmentDeletesTargetAndClonesSource) {
  L1StSet src, dst;
  src.states = Make({1, 2});
  dst.states = Make({3});
  dst.all = true;
  // The serial is read before the assignment, because the element it belongs to is deleted by it.
  unsigned long long old = (*dst.states.begin())->GetSerial();
  dst = src;
  EXPECT_EQ(Tracked::live.count(old), 0u);
  EXPECT_FALSE(dst.all);
  EXPECT_EQ(StatesOf(dst.states), StatesOf(src.states));
  for (L1AbsState* x : dst.states) EXPECT_EQ(src.states.count(x), 0u);

  L1StSet everything;
  everything.all = true;
  dst = everything;
  EXPECT_TRUE(dst.all);
  EXPECT_TRUE(dst.states.empty());

  std::set<L1AbsState*> before(src.states.begin(), src.states.end());
  L1StSet& self = src;
  // Self-assignment must leave the very same pointers in place: deleting the target first would
  // destroy the elements still to be cloned.
  src = self;
  EXPECT_EQ(std::set<L1AbsState*>(src.states.begin(), src.states.end()), before);
  // Only the two elements of src are left, since dst was emptied by the assignment from
  // everything.
  EXPECT_EQ(Tracked::live.size(), 2u);
}

TEST_F(L1Test, StateAssignmentCleansUpThenCopiesAndCloneIsEqual) {
  ContLoc l(nullptr, ContLoc::FINAL);
  Tracked a(st[0].get(), &l), b(st[1].get());
  // The cast selects the base assignment. The one of Tracked would also copy the cleanups counter
  // of a, which is 0, over the count just made in b.
  static_cast<CL1AbsState&>(b) = a;
  EXPECT_EQ(b.cleanups, 1);
  EXPECT_EQ(b.GetImplState(), st[0].get());
  EXPECT_EQ(b.GetContLoc(), &l);

  CL1AbsState c(st[2].get(), &l, {C(1)}, 3, 200);
  std::unique_ptr<L1AbsState> k(c.Clone());
  const CL1AbsState* kc = dynamic_cast<const CL1AbsState*>(k.get());
  ASSERT_NE(kc, nullptr);
  EXPECT_EQ(kc->GetImplState(), st[2].get());
  EXPECT_EQ(kc->GetContLoc(), &l);
  EXPECT_EQ(kc->GetPredExprs(), std::set<Expr>{C(1)});
  EXPECT_EQ(kc->GetSpecState(), 3);
  EXPECT_EQ(kc->GetSpecIndex(), 200);
  EXPECT_GT(k->GetSerial(), c.GetSerial());
  // Cleanup of a C state keeps its fields.
  c.Cleanup();
  EXPECT_EQ(c.GetPredExprs(), std::set<Expr>{C(1)});
}

}  // namespace
}  // namespace test
}  // namespace zorva
