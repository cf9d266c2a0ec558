// Location sets: where each kind of location waits, sequencing, union and
// the binding of waiting locations.
#include <deque>

#include "ContLocExtractor.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

using List = ContLocSet::LocList;

// Checks how a ContLocSet files locations by type into lists of waiting locations, and how joining
// sets or binding those lists sets successor pointers. The tests take locations from New, wrap
// each in a set of one with ContLocExtractor::MakeLocSet and combine these with Merge, Append or
// MergeAndTakeExits. A set holds plain pointers, so an edge wired through one set shows on the
// location itself and for every other set that holds it.
class LocSet : public testing::Test {
 protected:
  // Locations live as long as the fixture.
  ContLoc* New(int type) {
    // A deque keeps references to its elements valid when it grows at the end, so pointers handed
    // out earlier survive later calls. A vector could move the locations.
    store.emplace_back(nullptr, type);
    return &store.back();
  }
  std::deque<ContLoc> store;
};

TEST_F(LocSet, SingleLocationWaitsByType) {
  struct Case {
    int type;
    bool exit, ret, label, brk, cont, go;
  };
  // The three label kinds wait in two lists at once: control falls through them like an ordinary
  // location, and they are also kept as labels. RETURN, BREAK, CONTINUE and GOTO are no exits, so
  // sequencing must not wire them to the next part.
  const Case cases[] = {
      {ContLoc::RETURN, false, true, false, false, false, false},
      {ContLoc::LABEL, true, false, true, false, false, false},
      {ContLoc::CASE, true, false, true, false, false, false},
      {ContLoc::DEFAULT, true, false, true, false, false, false},
      {ContLoc::BREAK, false, false, false, true, false, false},
      {ContLoc::CONTINUE, false, false, false, false, true, false},
      {ContLoc::GOTO, false, false, false, false, false, true},
      {ContLoc::ASSIGN, true, false, false, false, false, false},
      {ContLoc::CALL, true, false, false, false, false, false},
      {ContLoc::BRANCH, true, false, false, false, false, false},
      {ContLoc::FINAL, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    ContLoc* l = New(c.type);
    ContLocSet s = ContLocExtractor::MakeLocSet(l, Id("v"));
    EXPECT_EQ(s.locs, List{l}) << c.type;
    EXPECT_EQ(s.entryLoc, l) << c.type;
    EXPECT_EQ(s.valExpr, Id("v")) << c.type;
    EXPECT_EQ(s.exitLocs.size(), c.exit ? 1u : 0u) << c.type;
    EXPECT_EQ(s.returnLocs.size(), c.ret ? 1u : 0u) << c.type;
    EXPECT_EQ(s.labelLocs.size(), c.label ? 1u : 0u) << c.type;
    EXPECT_EQ(s.breakLocs.size(), c.brk ? 1u : 0u) << c.type;
    EXPECT_EQ(s.continueLocs.size(), c.cont ? 1u : 0u) << c.type;
    EXPECT_EQ(s.gotoLocs.size(), c.go ? 1u : 0u) << c.type;
  }
}

TEST_F(LocSet, AppendWithAnEmptySide) {
  ContLoc* a = New(ContLoc::ASSIGN);
  ContLoc* r = New(ContLoc::RETURN);
  ContLocSet next = ContLocExtractor::MakeLocSet(a, Id("x"));
  // The merged return joins locs and returnLocs only. The exits stay {a} and the value stays x,
  // which the checks below rely on.
  next.Merge(ContLocExtractor::MakeLocSet(r, Expr()));

  ContLocSet s;
  // Appending to an empty set takes over the other set whole, entry and value included, since
  // there are no exits to wire.
  s.Append(next);
  EXPECT_EQ(s.locs, (List{a, r}));
  EXPECT_EQ(s.entryLoc, a);
  EXPECT_EQ(s.exitLocs, List{a});
  EXPECT_EQ(s.returnLocs, List{r});
  EXPECT_EQ(s.valExpr, Id("x"));

  // An empty second part changes nothing, the value included.
  s.Append(ContLocSet());
  EXPECT_EQ(s.locs, (List{a, r}));
  EXPECT_EQ(s.exitLocs, List{a});
  EXPECT_EQ(s.valExpr, Id("x"));
  // With an empty second part there is no entry to wire to, so the exit a must still be waiting.
  EXPECT_EQ(a->tSucc, nullptr);
}

TEST_F(LocSet, AppendWiresTheExitsToTheNextEntry) {
  ContLoc* a = New(ContLoc::ASSIGN);
  ContLoc* b = New(ContLoc::BRANCH);
  ContLoc* t = New(ContLoc::ASSIGN);
  ContLoc* e = New(ContLoc::ASSIGN);
  ContLoc* label = New(ContLoc::LABEL);
  ContLoc* c = New(ContLoc::CALL);
  // A branch whose successors are set is left alone; one with a known
  // true successor gets only its false one.
  ContLoc* half = New(ContLoc::BRANCH);
  b->tSucc = t;
  b->eSucc = e;
  half->tSucc = t;
  ContLocSet s = ContLocExtractor::MakeLocSet(a, Id("a"));
  s.Merge(ContLocExtractor::MakeLocSet(b, Expr()));
  s.Merge(ContLocExtractor::MakeLocSet(half, Expr()));
  ContLocSet next = ContLocExtractor::MakeLocSet(label, Expr());
  // This already wires label to c, so next enters at label and waits at c, while label remains in
  // its labelLocs.
  next.Append(ContLocExtractor::MakeLocSet(c, Id("c")));

  // The waiting exits are a, b and half. Only null successors are filled: a gets label on both
  // sides, b gets nothing and half gets label as eSucc.
  s.Append(next);
  EXPECT_EQ(a->tSucc, label);
  EXPECT_EQ(a->eSucc, label);
  EXPECT_EQ(b->tSucc, t);
  EXPECT_EQ(b->eSucc, e);
  EXPECT_EQ(half->tSucc, t);
  EXPECT_EQ(half->eSucc, label);
  EXPECT_EQ(label->tSucc, c);
  EXPECT_EQ(s.locs, (List{a, b, half, label, c}));
  EXPECT_EQ(s.entryLoc, a);
  // The old exits are used up by the wiring, so only the exits of the second part still wait.
  EXPECT_EQ(s.exitLocs, List{c});
  EXPECT_EQ(s.labelLocs, List{label});
  // A sequence has the value of its last nonempty part, here c rather than a.
  EXPECT_EQ(s.valExpr, Id("c"));
}

TEST_F(LocSet, MergeKeepsOrTakesTheExits) {
  ContLoc* a = New(ContLoc::ASSIGN);
  ContLoc* g = New(ContLoc::GOTO);
  ContLoc* x = New(ContLoc::ASSIGN);
  ContLoc* k = New(ContLoc::BREAK);
  ContLocSet first = ContLocExtractor::MakeLocSet(a, Id("a"));
  first.Merge(ContLocExtractor::MakeLocSet(g, Expr()));
  ContLocSet other = ContLocExtractor::MakeLocSet(x, Id("x"));
  other.Merge(ContLocExtractor::MakeLocSet(k, Expr()));

  // Copying the set copies pointers, not locations. Both unions start from the same first, and the
  // final check on a covers them both.
  ContLocSet merged = first;
  merged.Merge(other);
  EXPECT_EQ(merged.locs, (List{a, g, x, k}));
  EXPECT_EQ(merged.exitLocs, (List{a, x}));
  EXPECT_EQ(merged.gotoLocs, List{g});
  EXPECT_EQ(merged.breakLocs, List{k});
  EXPECT_EQ(merged.entryLoc, a);
  EXPECT_EQ(merged.valExpr, Id("a"));

  ContLocSet taken = first;
  // Unlike Merge, this replaces the exits and the value by those of the other set. Here a drops
  // out of the exits while still unwired, so a later Append on taken would not reach it.
  taken.MergeAndTakeExits(other);
  EXPECT_EQ(taken.locs, (List{a, g, x, k}));
  EXPECT_EQ(taken.exitLocs, List{x});
  EXPECT_EQ(taken.entryLoc, a);
  EXPECT_EQ(taken.valExpr, Id("x"));
  // Nothing is wired by either.
  EXPECT_EQ(a->tSucc, nullptr);
}

TEST_F(LocSet, LabelListsAndSwitchLabels) {
  ContLoc* l1 = New(ContLoc::LABEL);
  ContLoc* c1 = New(ContLoc::CASE);
  ContLoc* d = New(ContLoc::DEFAULT);
  ContLoc* l2 = New(ContLoc::LABEL);
  ContLoc* c2 = New(ContLoc::CASE);
  ContLocSet s;
  for (ContLoc* l : {l1, c1, d, l2, c2}) s.Merge(ContLocExtractor::MakeLocSet(l, Expr()));
  // The getters filter labelLocs by location type and keep the order of merging.
  EXPECT_EQ(s.GetLabelLocs(), (List{l1, l2}));
  EXPECT_EQ(s.GetCaseLocs(), (List{c1, c2}));
  EXPECT_EQ(s.GetDefaultLocs(), List{d});
  // In C a case or default belongs to the innermost switch around it, so an outer one must not
  // find it again. Only labelLocs shrinks; all five locations stay in locs.
  s.RemoveSwitchLocs();
  EXPECT_EQ(s.labelLocs, (List{l1, l2}));
  EXPECT_EQ(s.locs.size(), 5u);
}

TEST_F(LocSet, BindingWaitingLocations) {
  ContLoc* a = New(ContLoc::ASSIGN);
  ContLoc* b = New(ContLoc::BRANCH);
  ContLoc* k = New(ContLoc::BREAK);
  ContLoc* c = New(ContLoc::CONTINUE);
  ContLoc* head = New(ContLoc::BRANCH);
  ContLoc* after = New(ContLoc::ASSIGN);
  b->tSucc = a;
  ContLocSet s = ContLocExtractor::MakeLocSet(a, Expr());
  for (ContLoc* l : {b, k, c}) s.Merge(ContLocExtractor::MakeLocSet(l, Expr()));

  // Both successors are set and the list is emptied, so a later binding cannot redirect the same
  // continue.
  s.WireContinues(head);
  EXPECT_EQ(c->tSucc, head);
  EXPECT_EQ(c->eSucc, head);
  EXPECT_TRUE(s.continueLocs.empty());

  // This only moves k behind the exits a and b. It gets its successor when the exits are wired.
  s.BreaksToExits();
  EXPECT_TRUE(s.breakLocs.empty());
  EXPECT_EQ(s.exitLocs, (List{a, b, k}));

  // Exits are wired as in Append, so b keeps its tSucc and gets only eSucc. The target itself is
  // not added, which leaves four locations in locs.
  s.CloseExits(after);
  EXPECT_TRUE(s.exitLocs.empty());
  EXPECT_EQ(a->tSucc, after);
  EXPECT_EQ(a->eSucc, after);
  EXPECT_EQ(b->tSucc, a);
  EXPECT_EQ(b->eSucc, after);
  EXPECT_EQ(k->tSucc, after);
  EXPECT_EQ(s.locs.size(), 4u);
}

TEST_F(LocSet, BranchFlagsMarkOnlyBranches) {
  ContLoc* a = New(ContLoc::ASSIGN);
  ContLoc* b = New(ContLoc::BRANCH);
  ContLocSet s = ContLocExtractor::MakeLocSet(a, Expr());
  s.Merge(ContLocExtractor::MakeLocSet(b, Expr()));
  // The two flags are independent: marking branches useful must not make them fair loops.
  s.MarkBranchesUseful();
  EXPECT_TRUE(b->useful);
  EXPECT_FALSE(b->fairLoop);
  EXPECT_FALSE(a->useful);
  s.MarkBranchesFairLoop();
  EXPECT_TRUE(b->fairLoop);
  EXPECT_FALSE(a->fairLoop);
}

}  // namespace
}  // namespace test
}  // namespace zorva
