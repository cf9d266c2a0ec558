// Diagram construction and the flattened node array.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "MatchTestUtil.h"

using matchtest::Cycle;
using matchtest::EvalTree;
using matchtest::MakePub;
using matchtest::TestDatabase;

namespace {

// Every child of a node of atom k is a terminal or a node of a later atom.
void CheckLayout(const Cycle& c) {
  // The two terminals are present even when nothing else is. This check is fatal and comes first
  // because the next lines read entries 0 and 1.
  ASSERT_GE(c.bddNodeNum, 2);
  EXPECT_EQ(c.bddNodeArray[0].tChild, nullptr);
  EXPECT_EQ(c.bddNodeArray[1].eChild, nullptr);
  // next is the first slot that no atom has claimed yet. Slots 0 and 1 belong to the terminals, so
  // the first atom range begins at 2.
  int next = 2;
  // The walk goes from the last atom to the first because later atoms own the lower slots. Each
  // range has to begin where the one before it ended, which rules out both gaps and overlaps.
  for (int k = (int)c.indexToAtom.size() - 1; k >= 0; --k) {
    const PelkoAtomicQuery& a = c.indexToAtom[k];
    EXPECT_EQ(a.GetStartIndex(), next) << k;
    // An atom without nodes has its end one below its start. With start 3 and end 2 the inner loop
    // does not run and next stays 3.
    EXPECT_GE(a.GetEndIndex(), a.GetStartIndex() - 1) << k;
    for (int n = a.GetStartIndex(); n <= a.GetEndIndex(); ++n) {
      for (const PelkoBddNode* child : {c.bddNodeArray[n].tChild, c.bddNodeArray[n].eChild}) {
        ASSERT_NE(child, nullptr);
        long ci = child - c.bddNodeArray;
        // A child index below this atom's start lies in the range of a later atom or at a
        // terminal. A node that points into its own atom's range fails here, so a path tests an
        // atom at most once.
        EXPECT_TRUE(ci < 2 || ci < a.GetStartIndex()) << "node " << n << " child " << ci;
      }
      // A node whose branches lead to the same place would test its atom for nothing, so a reduced
      // diagram has none.
      EXPECT_NE(c.bddNodeArray[n].tChild, c.bddNodeArray[n].eChild) << "redundant node " << n;
    }
    next = a.GetEndIndex() + 1;
  }
  // The ranges must use up the array exactly, leaving no slot at the end without an owner.
  EXPECT_EQ(next, c.bddNodeNum);
  // A subscription is listed at the node that is its root, terminals included, so the list lengths
  // have to add up to the number of subscriptions.
  size_t listed = 0;
  for (int i = 0; i < c.bddNodeNum; ++i) listed += c.nodeToSubs[i].size();
  EXPECT_EQ(listed, c.subs.size());
}

}  // namespace

TEST(BddArray, NoSubscriptionsGiveTheTwoTerminals) {
  Cycle c;
  ASSERT_TRUE(c.Build({}));
  EXPECT_EQ(c.bddNodeNum, 2);
  EXPECT_TRUE(c.nodeToSubs[0].empty());
  EXPECT_TRUE(c.nodeToSubs[1].empty());
}

TEST(BddArray, EqualQueriesShareOneRootInAdmissionOrder) {
  Cycle c;
  // The first, second and fourth texts are one function: the second swaps the operands, and the
  // fourth negates the disjunction of the two negations. Under one atom order equal functions have
  // one reduced diagram, so their roots can be compared as plain indexes.
  ASSERT_TRUE(c.Build({"x = 1 $and$ y = 2", "y = 2 $and$ x = 1", "x = 1",
                       "$not$ ($not$ x = 1 $or$ $not$ y = 2)"}));
  CheckLayout(c);
  auto it = c.subs.begin();
  PelkoSubscription* s0 = *it++;
  PelkoSubscription* s1 = *it++;
  PelkoSubscription* s2 = *it++;
  PelkoSubscription* s3 = *it++;
  int root = c.rootOf[s0];
  EXPECT_EQ(c.rootOf[s1], root);
  EXPECT_EQ(c.rootOf[s3], root);
  EXPECT_NE(c.rootOf[s2], root);
  // Comparing lists is sensitive to order, so the right three subscriptions in another order would
  // fail as well.
  EXPECT_EQ(c.nodeToSubs[root], (std::list<PelkoSubscription*>{s0, s1, s3}));
  // Atoms x = 1 (0) and y = 2 (1): y's node at 2, x's two nodes after it.
  EXPECT_EQ(c.bddNodeNum, 5);
  EXPECT_EQ(c.indexToAtom[1].GetStartIndex(), 2);
  EXPECT_EQ(c.indexToAtom[1].GetEndIndex(), 2);
  // One x node goes on to y's node when true and serves the conjunction. The other goes straight
  // to the true terminal and serves x = 1 alone. With y's node and the two terminals that makes 5.
  EXPECT_EQ(c.indexToAtom[0].GetStartIndex(), 3);
  EXPECT_EQ(c.indexToAtom[0].GetEndIndex(), 4);
}

TEST(BddArray, ConstantQueriesSitAtTheTerminals) {
  Cycle c;
  // The first two texts are constant by logic alone. The next two need implications: x = 1 rules
  // out x = 2, so the conjunction is false, and x = 3 implies x < 5, so either x is not 3 or the
  // bound holds.
  ASSERT_TRUE(c.Build({"x = 1 $and$ $not$ x = 1", "x = 1 $or$ $not$ x = 1",
                       "x = 1 $and$ x = 2", "$not$ x = 3 $or$ x < 5", "y = 3"}));
  CheckLayout(c);
  auto it = c.subs.begin();
  PelkoSubscription* never = *it++;
  PelkoSubscription* always = *it++;
  PelkoSubscription* neverByImplication = *it++;
  PelkoSubscription* alwaysByImplication = *it++;
  EXPECT_EQ(c.rootOf[never], 0);
  EXPECT_EQ(c.rootOf[always], 1);
  EXPECT_EQ(c.rootOf[neverByImplication], 0);
  EXPECT_EQ(c.rootOf[alwaysByImplication], 1);
  // Only y = 3 keeps a node; every x atom owns an empty range.
  EXPECT_EQ(c.bddNodeNum, 3);
  for (const PelkoAtomicQuery& a : c.indexToAtom) {
    if (a.GetVar() == "x") {
      EXPECT_EQ(a.GetEndIndex(), a.GetStartIndex() - 1);
    }
  }
  auto pub = MakePub("x 1 y 3");
  c.Evaluate(pub.get(), TestDatabase());
  EXPECT_TRUE(c.Matches(always));
  EXPECT_FALSE(c.Matches(never));
}

// With no decision node left, the evaluation works on an array of just the terminals and must
// still report the subscriptions listed at terminal 1. The empty publication assigns neither x nor
// s.
TEST(BddArray, EverySubscriptionReducingToTrueStillBuilds) {
  Cycle c;
  ASSERT_TRUE(c.Build({"x = 1 $or$ $not$ x = 1", "s $substr$ 'a' $or$ $not$ s $substr$ 'a'"}));
  EXPECT_EQ(c.bddNodeNum, 2);
  EXPECT_EQ(c.nodeToSubs[1].size(), 2u);
  auto pub = MakePub("");
  c.Evaluate(pub.get(), TestDatabase());
  for (PelkoSubscription* s : c.subs) EXPECT_TRUE(c.Matches(s));
}

TEST(BddArray, ImplicationsShrinkTheDiagram) {
  // x = 3 implies x < 5, so «x = 3 $and$ x < 5» needs only the test of x = 3.
  Cycle c;
  ASSERT_TRUE(c.Build({"x = 3 $and$ x < 5"}));
  CheckLayout(c);
  // Two terminals and one node for x = 3. A node kept for x < 5 would make it 4.
  EXPECT_EQ(c.bddNodeNum, 3);
  // The telling value is 4: it satisfies x < 5 but not x = 3, so a diagram that had kept the wrong
  // one of the two tests would match it.
  for (const char* text : {"x 3", "x 4", "x 7", ""}) {
    auto pub = MakePub(text);
    c.Evaluate(pub.get(), TestDatabase());
    EXPECT_EQ(c.Matches(c.subs.front()), std::string(text) == "x 3") << text;
  }
}

TEST(BddArray, ImplicationsBetweenAtomsAlreadyDroppedChangeNothing) {
  // x = 3 implies both bounds, so both drop out; x < 5 implying x < 7 then
  // concerns a diagram that tests neither.
  Cycle c;
  // Operators are taken from left to right, so the second text reads (x < 5 and not x < 7) or y =
  // 1. Its bracket cannot hold, because x < 5 implies x < 7, and that leaves y = 1.
  ASSERT_TRUE(c.Build({"x < 7 $and$ x = 3 $and$ x < 5", "x < 5 $and$ $not$ x < 7 $or$ y = 1"}));
  CheckLayout(c);
  // The x values fall into each region the atoms cut out: 3 itself, 4 below both bounds, 6 between
  // them and 8 above both. The y values then switch the second query on and off.
  for (const char* text : {"x 3", "x 4", "x 6", "x 8", "x 8 y 1", "x 3 y 1", ""}) {
    auto pub = MakePub(text);
    c.Evaluate(pub.get(), TestDatabase());
    for (PelkoSubscription* s : c.subs)
      EXPECT_EQ(c.Matches(s), EvalTree(s->GetRoot(), pub.get(), TestDatabase()))
          << text << " / " << matchtest::TreeText(s->GetRoot());
  }
  // Only the test of x = 3 remains of the first query.
  const PelkoBddNode& root = c.bddNodeArray[c.rootOf[c.subs.front()]];
  EXPECT_EQ(root.tChild, &c.bddNodeArray[1]);
  EXPECT_EQ(root.eChild, &c.bddNodeArray[0]);
}

TEST(BddArray, ImplicationsAreRecordedOnlyWithinOneSubscription) {
  // Read right after ComputeImplications: the build frees the sets later.
  Cycle apart, together;
  // The same two atoms stand once in separate subscriptions and once in a single one, so a
  // difference in what is recorded can come from the grouping alone.
  ASSERT_TRUE(apart.Parse({"x = 3", "x < 5"}));
  ASSERT_TRUE(together.Parse({"x = 3 $and$ x < 5"}));
  for (Cycle* c : {&apart, &together}) {
    std::map<PelkoAtomicQuery, int> atomToIndex;
    // The numbering has to come first, because ComputeImplications looks atoms up in the map that
    // is filled here.
    c->NumberAtoms(atomToIndex);
    PelkoBddCreator::ComputeImplications(c->subs, atomToIndex, c->indexToAtom);
  }
  for (const PelkoAtomicQuery& a : apart.indexToAtom) {
    EXPECT_EQ(a.GetImplies(), nullptr);
    EXPECT_EQ(a.GetImpliesNot(), nullptr);
  }
  // One recorded set is enough. The check does not depend on which index x = 3 was given.
  bool recorded = false;
  for (const PelkoAtomicQuery& a : together.indexToAtom)
    recorded = recorded || a.GetImplies() != nullptr;
  EXPECT_TRUE(recorded);
}

TEST(BddArray, ArrayAgreesWithTheParseTreesOnRandomQueries) {
  // The seed is fixed so that a failing run can be repeated.
  std::mt19937 rng(20261219);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* intOps[] = {"=", "!=", "<", "<=", ">", ">=", "$substr$"};
  const char* strOps[] = {"=", "!=", "$substr$", "$supstr$", "$prefix$",
                          "$starts$", "$suffix$", "$ends$", "<"};
  const char* strVals[] = {"''", "'a'", "'b'", "'ab'", "'ba'", "'abc'", "'default'", "'de'"};
  // Each attribute keeps one type: i0 and i1 are integers, d is a double and s is a string. The
  // parser refuses a subscription that uses one attribute with two types, and the Build below
  // needs all the texts accepted.
  auto atom = [&]() -> std::string {
    switch (pick(3)) {
      case 0: {  // integers near the default 10
        std::string v = std::to_string(pick(8) + 7);
        // One atom in four has its constant on the left, which sends it through the parser's
        // mirroring of operators. The constants run from 7 to 14.
        return pick(4) == 0 ? v + " " + intOps[pick(7)] + " i" + std::to_string(pick(2))
                            : "i" + std::to_string(pick(2)) + " " + intOps[pick(7)] + " " + v;
      }
      case 1:
        // pick(6) stops short of the last entry of intOps, so doubles do not get $substr$. The
        // constants run from 8.5 to 12.5.
        return std::string("d ") + intOps[pick(6)] + " " + std::to_string(pick(5) + 8) + ".5";
      default: {
        std::string v = strVals[pick(8)];
        return pick(4) == 0 ? v + " " + strOps[pick(9)] + " s"
                            : std::string("s ") + strOps[pick(9)] + " " + v;
      }
    }
  };
  // A std::function is needed because the lambda calls itself. Each level joins two operands, so
  // depth 3 gives at most 8 atoms. A branch may also end early with a single atom.
  std::function<std::string(int)> query = [&](int depth) -> std::string {
    if (depth == 0 || pick(3) == 0) return pick(5) == 0 ? "$not$ " + atom() : atom();
    std::string op = pick(2) ? " $and$ " : " $or$ ";
    std::string q = "(" + query(depth - 1) + op + query(depth - 1) + ")";
    return pick(4) == 0 ? "$not$ " + q : q;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) texts.push_back(query(3));
  Cycle c;
  ASSERT_TRUE(c.Build(texts));
  CheckLayout(c);

  const char* pubStrs[] = {"", "a", "b", "ab", "ba", "abc", "xabc", "de", "default", "bab"};
  int matches = 0, checks = 0;
  for (int p = 0; p < 300; ++p) {
    std::string text;
    // Each attribute is sometimes left out, so absent values are compared too. Integers run from 6
    // to 15, one step past the constants 7 to 14 at either end.
    if (pick(4)) text += "i0 " + std::to_string(pick(10) + 6) + " ";
    if (pick(4)) text += "i1 " + std::to_string(pick(10) + 6) + " ";
    if (pick(4)) text += "d " + std::to_string(pick(6) + 8) + (pick(2) ? ".5 " : ".0 ");
    if (pick(5)) text += std::string("s '") + pubStrs[pick(10)] + "' ";
    auto pub = MakePub(text);
    ASSERT_NE(pub, nullptr) << text;
    c.Evaluate(pub.get(), TestDatabase());
    for (PelkoSubscription* s : c.subs) {
      // The parse tree is evaluated directly, without the array, and so serves as the reference
      // answer for the diagram.
      bool expected = EvalTree(s->GetRoot(), pub.get(), TestDatabase());
      ASSERT_EQ(c.Matches(s), expected) << *s->GetSub() << " on «" << text << "»";
      matches += expected;
      ++checks;
    }
  }
  // Both outcomes occur often enough for the comparison to mean something.
  EXPECT_GT(matches, checks / 10);
  EXPECT_LT(matches, checks * 9 / 10);
}

// The array laid out from the diagrams kept when the subscriptions were
// measured is the one a cycle builds again: as many nodes, a valid layout,
// the same roots shared, and every subscription matching alike.
TEST(BddArray, KeptDiagramsLayOutTheArrayTheCycleBuilds) {
  // The second and third texts differ in operand order alone and must end at one root. The tenth
  // and eleventh are constant, so terminals serve as roots as well. y is compared with an integer
  // in some texts and a double in another, which is accepted across separate subscriptions.
  const std::vector<std::string> texts = {
      "x = 1",
      "x = 1 $and$ y = 2 $and$ $not$ z = 3",
      "y = 2 $and$ x = 1 $and$ $not$ z = 3",
      "(x = 1 $and$ y = 2) $or$ z = 3",
      "$not$ (x = 1 $or$ y < 2.5) $and$ (s = 'a' $or$ s = 'b')",
      "(x > 5 $and$ y = 1) $or$ (x > 3 $and$ z = 1) $or$ x < 2",
      "x > 5 $and$ x > 3 $and$ s $prefix$ 'a'",
      "(x = 1 $or$ x = 2) $and$ (y = 1 $or$ x = 3)",
      "(x = 1 $or$ y = 1) $and$ $not$ x = 1",
      "x = 1 $and$ $not$ x = 1",
      "x = 1 $or$ $not$ x = 1",
      "(a_1 = 1 $and$ b_1 = 1) $or$ (a_2 = 1 $and$ b_2 = 1) $or$ (a_3 = 1 $and$ b_3 = 1)",
      "(a_1 = 1 $and$ b_1 = 1) $or$ (a_2 = 1 $and$ b_2 = 1) $or$ x = 1",
  };
  Cycle built, laid;
  ASSERT_TRUE(built.Build(texts));
  ASSERT_TRUE(laid.BuildFromOwnDiagrams(texts));
  CheckLayout(laid);
  EXPECT_EQ(laid.bddNodeNum, built.bddNodeNum);
  // Equal queries share one root.
  EXPECT_EQ(laid.rootOf.at(*std::next(laid.subs.begin(), 1)),
            laid.rootOf.at(*std::next(laid.subs.begin(), 2)));
  for (const char* text : {"x 1 y 2 z 3", "x 1 y 2", "x 4 z 1 s 'ab'", "x 6 y 1", "x 2 y 1",
                           "a_2 1 b_2 1", "a_1 1 b_2 1 x 1", "s 'a'", "s 'b' y 3", ""}) {
    auto pub = MakePub(text);
    ASSERT_NE(pub, nullptr) << text;
    built.Evaluate(pub.get(), TestDatabase());
    laid.Evaluate(pub.get(), TestDatabase());
    // The two cycles hold different subscription objects, so they are paired by position. This
    // works because both were given the same texts in the same order.
    for (auto b = built.subs.begin(), l = laid.subs.begin(); b != built.subs.end(); ++b, ++l) {
      EXPECT_EQ(laid.Matches(*l), built.Matches(*b)) << *(*l)->GetSub() << " on " << text;
      // The second comparison goes against the parse tree, so a mistake that both arrays share
      // does not pass unnoticed.
      EXPECT_EQ(laid.Matches(*l), EvalTree((*l)->GetRoot(), pub.get(), TestDatabase()))
          << *(*l)->GetSub() << " on " << text;
    }
  }
}

TEST(BddArray, LaterCyclesWithFewerAtomsBuildTheSame) {
  std::vector<std::string> texts = {"a = 1 $or$ b = 2", "(a = 1 $and$ c = 'x') $or$ b != 2",
                                    "c $prefix$ 'xyz' $and$ a > 0"};
  Cycle first, bigger, again;
  ASSERT_TRUE(first.Build(texts));
  std::vector<std::string> more = texts;
  // Each added text tests an attribute of its own and needs one node, with the two terminals as
  // its children. That is where the difference of 50 nodes checked below comes from.
  for (int i = 0; i < 50; ++i) more.push_back("z" + std::to_string(i) + " = " + std::to_string(i));
  ASSERT_TRUE(bigger.Build(more));
  // This build runs after the larger one, so a leftover of those 50 extra atoms would show as
  // another node count or another match.
  ASSERT_TRUE(again.Build(texts));
  CheckLayout(again);
  EXPECT_EQ(first.bddNodeNum, again.bddNodeNum);
  EXPECT_EQ(bigger.bddNodeNum, first.bddNodeNum + 50);
  for (const char* text : {"a 1 b 2 c 'xyz'", "a 0 b 3 c 'x'", "a 5 c 'xy'", ""}) {
    auto pub = MakePub(text);
    first.Evaluate(pub.get(), TestDatabase());
    again.Evaluate(pub.get(), TestDatabase());
    for (auto f = first.subs.begin(), a = again.subs.begin(); f != first.subs.end(); ++f, ++a)
      EXPECT_EQ(first.Matches(*f), again.Matches(*a)) << text;
  }
}

// Enough subscriptions that the build splits its lookups over threads: each
// flattened diagram is the one that building the subscription alone, the
// serial way, gives in the same kernel, node for node and on every
// publication.
TEST(BddArray, SplitBuildGivesEachSubscriptionItsOwnDiagram) {
  const char* shapes[] = {
      "x > %a $and$ x > %b $and$ y = %c",             // implications on x
      "(x < %a $or$ y != %c) $and$ $not$ x = %b",     // a tree, not a conjunction
      "s $prefix$ 'p%c' $and$ s = 'p%c%a' $and$ x >= %b",
      "x = %a $and$ $not$ x = %a",                    // reduces to false
      "y <= %c $or$ $not$ y <= %c",                   // reduces to true
  };
  std::mt19937 rng(8112);
  std::vector<std::string> texts;
  // The five shapes take turns, which gives 1200 subscriptions of each.
  for (int i = 0; i < 6000; ++i) {
    // One value per letter and text.
    const std::string a = std::to_string(rng() % 50), b = std::to_string(rng() % 60),
                      v = std::to_string(rng() % 9);
    // A percent sign and the letter after it are replaced by that letter's number. With a = 17, b
    // = 4 and v = 3 the first shape becomes x > 17 and x > 4 and y = 3. Using one number per
    // letter is what makes the last two shapes constant.
    std::string t = shapes[i % 5], out;
    for (size_t k = 0; k < t.size(); ++k) {
      if (t[k] != '%') {
        out += t[k];
        continue;
      }
      const char letter = t[++k];
      out += letter == 'a' ? a : letter == 'b' ? b : v;
    }
    texts.push_back(out);
  }
  Cycle c;
  ASSERT_TRUE(c.Build(texts));
  CheckLayout(c);

  // The serial path, numbering through a map, on implications recorded again.
  std::map<PelkoAtomicQuery, int> atomToIndex;
  // The map repeats the numbering of the finished cycle, so the variable numbers in the serial
  // diagrams are the atom indexes of the array.
  for (size_t k = 0; k < c.indexToAtom.size(); ++k) atomToIndex.emplace(c.indexToAtom[k], (int)k);
  PelkoBddCreator::ComputeImplications(c.subs, atomToIndex, c.indexToAtom);
  PelkoBddCreator serial;
  serial.Initialise();
  std::vector<PelkoBddManager::Node> alone;
  for (PelkoSubscription* s : c.subs)
    alone.push_back(serial.CreateBddWithImplications(s, atomToIndex, c.indexToAtom));

  // This inverts the index ranges: for each array slot it gives the atom tested there. The
  // terminals keep -1.
  std::vector<int> atomOf((size_t)c.bddNodeNum, -1);
  for (size_t k = 0; k < c.indexToAtom.size(); ++k)
    for (int n = c.indexToAtom[k].GetStartIndex(); n <= c.indexToAtom[k].GetEndIndex(); ++n)
      atomOf[(size_t)n] = (int)k;
  // The array node and the kernel node stand for the same diagram.
  std::function<bool(const PelkoBddNode*, PelkoBddManager::Node)> same =
      [&](const PelkoBddNode* n, PelkoBddManager::Node d) {
        // Subtracting the array base gives the index, and an index below 2 is a terminal. If
        // either side is constant, both must be, with the same truth value. Otherwise the atoms
        // must agree, and then both branches in turn.
        const long i = n - c.bddNodeArray;
        if (i < 2 || PelkoBddManager::IsConstant(d))
          return i < 2 && PelkoBddManager::IsConstant(d) && d == (i == 1 ? PelkoBddManager::One()
                                                                          : PelkoBddManager::Zero());
        return atomOf[(size_t)i] == PelkoBddManager::Var(d) &&
               same(n->tChild, PelkoBddManager::High(d)) && same(n->eChild, PelkoBddManager::Low(d));
      };
  // k follows c.subs in step, since alone was filled in that order.
  size_t k = 0, constants = 0;
  for (PelkoSubscription* s : c.subs) {
    const int root = c.rootOf.at(s);
    constants += root < 2;
    EXPECT_TRUE(same(&c.bddNodeArray[root], alone[k])) << texts[k];
    ++k;
  }
  // The last two shapes alone give 2 * 1200 = 2400 constant roots. This is a lower bound because
  // other texts may reduce to a constant too.
  EXPECT_GE(constants, 2400u);
  // The references to the serial diagrams are given back while the kernel is still up, so this has
  // to come before Shutdown and after the last comparison.
  for (PelkoBddManager::Node d : alone) PelkoBddManager::Deref(d);
  serial.Shutdown();
  // The implications were recorded a second time for the serial path, so the test frees them
  // itself.
  for (PelkoAtomicQuery& a : c.indexToAtom) a.FreeImplications();

  std::vector<std::string> pubs;
  for (int p = 0; p < 40; ++p)
    pubs.push_back("x " + std::to_string(rng() % 60) + " y " + std::to_string(rng() % 9) +
                   " s 'p" + std::to_string(rng() % 9) + std::to_string(rng() % 50) + "'");
  for (const std::string& text : pubs) {
    auto pub = MakePub(text);
    ASSERT_TRUE(pub != nullptr) << text;
    c.Evaluate(pub.get(), TestDatabase());
    // The array is still used after the serial kernel was shut down. This makes 40 * 6000
    // comparisons, and the fatal assertion stops at the first mismatch instead of printing
    // thousands.
    for (PelkoSubscription* s : c.subs)
      ASSERT_EQ(c.Matches(s), EvalTree(s->GetRoot(), pub.get(), TestDatabase()))
          << text << " / " << *s->GetSub();
  }
}
