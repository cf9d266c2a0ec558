// Diagram construction and the flattened node array.
#include <gtest/gtest.h>

#include <functional>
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
  ASSERT_GE(c.bddNodeNum, 2);
  EXPECT_EQ(c.bddNodeArray[0].tChild, nullptr);
  EXPECT_EQ(c.bddNodeArray[1].eChild, nullptr);
  int next = 2;
  for (int k = (int)c.indexToAtom.size() - 1; k >= 0; --k) {
    const PelkoAtomicQuery& a = c.indexToAtom[k];
    EXPECT_EQ(a.GetStartIndex(), next) << k;
    EXPECT_GE(a.GetEndIndex(), a.GetStartIndex() - 1) << k;
    for (int n = a.GetStartIndex(); n <= a.GetEndIndex(); ++n) {
      for (const PelkoBddNode* child : {c.bddNodeArray[n].tChild, c.bddNodeArray[n].eChild}) {
        ASSERT_NE(child, nullptr);
        long ci = child - c.bddNodeArray;
        EXPECT_TRUE(ci < 2 || ci < a.GetStartIndex()) << "node " << n << " child " << ci;
      }
      EXPECT_NE(c.bddNodeArray[n].tChild, c.bddNodeArray[n].eChild) << "redundant node " << n;
    }
    next = a.GetEndIndex() + 1;
  }
  EXPECT_EQ(next, c.bddNodeNum);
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
  EXPECT_EQ(c.nodeToSubs[root], (std::list<PelkoSubscription*>{s0, s1, s3}));
  // Atoms x = 1 (0) and y = 2 (1): y's node at 2, x's two nodes after it.
  EXPECT_EQ(c.bddNodeNum, 5);
  EXPECT_EQ(c.indexToAtom[1].GetStartIndex(), 2);
  EXPECT_EQ(c.indexToAtom[1].GetEndIndex(), 2);
  EXPECT_EQ(c.indexToAtom[0].GetStartIndex(), 3);
  EXPECT_EQ(c.indexToAtom[0].GetEndIndex(), 4);
}

TEST(BddArray, ConstantQueriesSitAtTheTerminals) {
  Cycle c;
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
  EXPECT_EQ(c.bddNodeNum, 3);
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
  ASSERT_TRUE(c.Build({"x < 7 $and$ x = 3 $and$ x < 5", "x < 5 $and$ $not$ x < 7 $or$ y = 1"}));
  CheckLayout(c);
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
  ASSERT_TRUE(apart.Parse({"x = 3", "x < 5"}));
  ASSERT_TRUE(together.Parse({"x = 3 $and$ x < 5"}));
  for (Cycle* c : {&apart, &together}) {
    std::map<PelkoAtomicQuery, int> atomToIndex;
    c->NumberAtoms(atomToIndex);
    PelkoBddCreator::ComputeImplications(c->subs, atomToIndex, c->indexToAtom);
  }
  for (const PelkoAtomicQuery& a : apart.indexToAtom) {
    EXPECT_EQ(a.GetImplies(), nullptr);
    EXPECT_EQ(a.GetImpliesNot(), nullptr);
  }
  bool recorded = false;
  for (const PelkoAtomicQuery& a : together.indexToAtom)
    recorded = recorded || a.GetImplies() != nullptr;
  EXPECT_TRUE(recorded);
}

TEST(BddArray, ArrayAgreesWithTheParseTreesOnRandomQueries) {
  std::mt19937 rng(20261219);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* intOps[] = {"=", "!=", "<", "<=", ">", ">=", "$substr$"};
  const char* strOps[] = {"=", "!=", "$substr$", "$supstr$", "$prefix$",
                          "$starts$", "$suffix$", "$ends$", "<"};
  const char* strVals[] = {"''", "'a'", "'b'", "'ab'", "'ba'", "'abc'", "'default'", "'de'"};
  auto atom = [&]() -> std::string {
    switch (pick(3)) {
      case 0: {  // integers near the default 10
        std::string v = std::to_string(pick(8) + 7);
        return pick(4) == 0 ? v + " " + intOps[pick(7)] + " i" + std::to_string(pick(2))
                            : "i" + std::to_string(pick(2)) + " " + intOps[pick(7)] + " " + v;
      }
      case 1:
        return std::string("d ") + intOps[pick(6)] + " " + std::to_string(pick(5) + 8) + ".5";
      default: {
        std::string v = strVals[pick(8)];
        return pick(4) == 0 ? v + " " + strOps[pick(9)] + " s"
                            : std::string("s ") + strOps[pick(9)] + " " + v;
      }
    }
  };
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
    if (pick(4)) text += "i0 " + std::to_string(pick(10) + 6) + " ";
    if (pick(4)) text += "i1 " + std::to_string(pick(10) + 6) + " ";
    if (pick(4)) text += "d " + std::to_string(pick(6) + 8) + (pick(2) ? ".5 " : ".0 ");
    if (pick(5)) text += std::string("s '") + pubStrs[pick(10)] + "' ";
    auto pub = MakePub(text);
    ASSERT_NE(pub, nullptr) << text;
    c.Evaluate(pub.get(), TestDatabase());
    for (PelkoSubscription* s : c.subs) {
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

TEST(BddArray, LaterCyclesWithFewerAtomsBuildTheSame) {
  std::vector<std::string> texts = {"a = 1 $or$ b = 2", "(a = 1 $and$ c = 'x') $or$ b != 2",
                                    "c $prefix$ 'xyz' $and$ a > 0"};
  Cycle first, bigger, again;
  ASSERT_TRUE(first.Build(texts));
  std::vector<std::string> more = texts;
  for (int i = 0; i < 50; ++i) more.push_back("z" + std::to_string(i) + " = " + std::to_string(i));
  ASSERT_TRUE(bigger.Build(more));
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
