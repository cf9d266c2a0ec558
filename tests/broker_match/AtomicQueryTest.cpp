// Atomic queries: order, copies, printed form and evaluation.
#include <gtest/gtest.h>

#include <string>

#include "MatchTestUtil.h"

using matchtest::MakePub;
using matchtest::TestDatabase;

namespace {

PelkoAtomicQuery Atom(const char* var, int op, int type, const std::string& val) {
  PelkoAtomicQuery a;
  a.SetType((unsigned char)type);
  a.SetOp((unsigned char)op);
  a.SetVar(var);
  a.SetVal(val);
  return a;
}

std::string Shown(const PelkoAtomicQuery& a) { return matchtest::Printed(a); }

}  // namespace

TEST(AtomicQuery, DisplayForms) {
  EXPECT_EQ(Shown(Atom("price", GEQ, ATTR_TYPE_INT, "10")), "(price >= 10)");
  // Doubles are printed from their value with six decimals, not from the text given, so 2.5 shows
  // as 2.500000.
  EXPECT_EQ(Shown(Atom("ratio", LTH, ATTR_TYPE_DBL, "2.5")), "(ratio < 2.500000)");
  EXPECT_EQ(Shown(Atom("ratio", LEQ, ATTR_TYPE_DBL, "0.5")), "(ratio <= 0.500000)");
  EXPECT_EQ(Shown(Atom("name", SUBSTR, ATTR_TYPE_STR, "abc")), "(name SUBSTR 'abc')");
  // Indexed by op - EQ, so the entries must follow the numeric order of the operators from EQ to
  // ENDS without a gap.
  const char* ops[] = {" = ",      " != ",     " < ",      " <= ",     " > ",       " >= ",
                       " SUBSTR ", " SUPSTR ", " PREFIX ", " STARTS ", " SUFFIX ", " ENDS "};
  for (int op = EQ; op <= ENDS; ++op)
    EXPECT_EQ(Shown(Atom("v", op, ATTR_TYPE_INT, "1")), std::string("(v") + ops[op - EQ] + "1)");
  // An operator outside the known range prints as nothing, leaving the name and the constant side
  // by side.
  EXPECT_EQ(Shown(Atom("v", 99, ATTR_TYPE_INT, "1")), "(v1)");
}

TEST(AtomicQuery, OrderEqualityAndSets) {
  std::set<PelkoAtomicQuery> s;
  s.insert(Atom("x", EQ, ATTR_TYPE_INT, "1"));
  s.insert(Atom("x", EQ, ATTR_TYPE_INT, "1"));
  EXPECT_EQ(s.size(), 1u);
  // The integer 1 and the double 1.0 stay separate entries, because the type takes part in the
  // comparison.
  s.insert(Atom("x", EQ, ATTR_TYPE_DBL, "1.0"));
  s.insert(Atom("x", NEQ, ATTR_TYPE_INT, "1"));
  EXPECT_EQ(s.size(), 3u);
  // var, then type, then operator, then value.
  std::vector<PelkoAtomicQuery> sorted = {
      Atom("a", GEQ, ATTR_TYPE_STR, "z"), Atom("ab", EQ, ATTR_TYPE_INT, "1"),
      Atom("b", EQ, ATTR_TYPE_INT, "-3"), Atom("b", EQ, ATTR_TYPE_INT, "2"),
      Atom("b", EQ, ATTR_TYPE_INT, "10"), Atom("b", NEQ, ATTR_TYPE_INT, "0"),
      Atom("b", EQ, ATTR_TYPE_DBL, "0.5"), Atom("b", EQ, ATTR_TYPE_STR, ""),
      Atom("b", EQ, ATTR_TYPE_STR, "a"),  Atom("b", EQ, ATTR_TYPE_STR, "ab"),
  };
  // Every pair is compared in both directions, and each atom with itself, so the list must be in
  // strictly ascending order. Integers compare by value: -3, 2, 10, where text order would put 10
  // before 2. The NEQ integer atom comes before the EQ double one because type outranks operator.
  for (size_t i = 0; i < sorted.size(); ++i) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
      EXPECT_EQ(sorted[i] == sorted[j], i == j) << i << " " << j;
    }
  }
}

TEST(AtomicQuery, CopiesOwnTheirValueAndSetsButNotTheRange) {
  PelkoAtomicQuery a = Atom("s", EQ, ATTR_TYPE_STR, "abc");
  // Each of the three sets gets a distinct member, so a copy that mixed them up would be noticed.
  a.AddImplication(3, IMPLIES);
  a.AddImplication(4, IMPLIES_NOT);
  a.InsertBddNode(17);
  int num = 5;
  a.AssignIndices(num);
  PelkoAtomicQuery b(a);
  // Begins as an integer atom, so the assignment has to replace a value of another type as well as
  // the name.
  PelkoAtomicQuery c = Atom("x", EQ, ATTR_TYPE_INT, "1");
  c = a;
  // The original is changed and its sets are freed before the copies are examined; copies sharing
  // its storage would show the damage.
  a.SetVal("other");
  a.FreeImplications();
  a.FreeBddNodes();
  for (PelkoAtomicQuery* q : {&b, &c}) {
    EXPECT_EQ(Shown(*q), "(s = 'abc')");
    // Fatal on failure, since the next line dereferences the pointer.
    ASSERT_NE(q->GetImplies(), nullptr);
    EXPECT_EQ(*q->GetImplies(), std::set<int>{3});
    EXPECT_EQ(*q->GetImpliesNot(), std::set<int>{4});
    EXPECT_EQ(*q->GetBddNodes(), std::set<PelkoBddRef>{17});
  }
  // The range includes both ends: one node starting from 5 gives 5 to 5 and moves the counter on
  // to 6. It was assigned before FreeBddNodes and is still there afterwards.
  EXPECT_EQ(a.GetStartIndex(), 5);
  EXPECT_EQ(a.GetEndIndex(), 5);
  EXPECT_EQ(num, 6);
  // An atom without nodes gets an empty range.
  PelkoAtomicQuery none = Atom("x", EQ, ATTR_TYPE_INT, "1");
  none.AssignIndices(num);
  // Empty means that the end is one below the start, here 6 and 5, so a loop from start to end
  // runs zero times.
  EXPECT_EQ(none.GetStartIndex(), 6);
  EXPECT_EQ(none.GetEndIndex(), 5);
}

TEST(AtomicQuery, EqualityOfUnknownTypeIsFatal) {
  PelkoAtomicQuery a;
  a.SetVar("x");
  // No type was set, and the comparison ends the process with status 1. The statement runs in a
  // child process, so the tests after it still run.
  EXPECT_EXIT(a == a, testing::ExitedWithCode(1), "");
}

TEST(AtomicQuery, EvaluationOfEveryOperatorOnEveryType) {
  // Defaults: int 10, double 10.0, string "default".
  struct Case {
    const char* var;
    // The operator is read from the publication's value to the constant. SUBSTR, PREFIX and SUFFIX
    // hold when the value is a part of the constant: 'ab' fits "abc", 'abcd' does not. SUPSTR,
    // STARTS and ENDS hold when the value contains the constant: 'xabc' ends with "abc", 'bc' does
    // not.
    int op;
    // Written as plain numbers: 1 int, 2 double, 3 string. A value of another type counts as
    // missing, so the default is used: "x 3.0" fails x = 3 for an int atom but satisfies x = 10,
    // and "d 3" is not below 10.0 for a double atom.
    int type;
    const char* constant;
    const char* pub;
    bool holds;
  } cases[] = {
      // Integers, including the default for a missing attribute.
      {"x", EQ, 1, "3", "x 3", true},      {"x", EQ, 1, "3", "x 4", false},
      {"x", NEQ, 1, "3", "x 4", true},     {"x", NEQ, 1, "3", "x 3", false},
      {"x", LTH, 1, "3", "x 2", true},     {"x", LTH, 1, "3", "x 3", false},
      {"x", LEQ, 1, "3", "x 3", true},     {"x", LEQ, 1, "3", "x 4", false},
      {"x", GTH, 1, "3", "x 4", true},     {"x", GTH, 1, "3", "x 3", false},
      {"x", GEQ, 1, "3", "x 3", true},     {"x", GEQ, 1, "3", "x 2", false},
      {"x", GTH, 1, "5", "", true},        {"x", EQ, 1, "10", "y 3", true},
      {"x", EQ, 1, "3", "x 3.0", false},   {"x", EQ, 1, "10", "x 3.0", true},
      {"x", EQ, 1, "3", "x '3'", false},
      {"x", SUBSTR, 1, "5", "x 5", false}, {"x", ENDS, 1, "5", "x 5", false},
      // Doubles.
      {"d", EQ, 2, "2.5", "d 2.5", true},  {"d", NEQ, 2, "2.5", "d 2.5", false},
      {"d", LTH, 2, "2.5", "d 2.4", true}, {"d", LEQ, 2, "2.5", "d 2.6", false},
      {"d", GTH, 2, "2.5", "d 2.6", true}, {"d", GEQ, 2, "2.5", "d 2.5", true},
      {"d", EQ, 2, "10.0", "", true},      {"d", LTH, 2, "10.0", "d 3", false},
      {"d", PREFIX, 2, "1.0", "d 1.0", false},
      // Strings.
      {"s", EQ, 3, "abc", "s 'abc'", true},       {"s", EQ, 3, "abc", "s 'ABC'", false},
      {"s", NEQ, 3, "abc", "s 'abd'", true},      {"s", EQ, 3, "default", "", true},
      {"s", LTH, 3, "b", "s 'a'", false},         {"s", GEQ, 3, "a", "s 'b'", false},
      {"s", SUBSTR, 3, "abc", "s 'ab'", true},    {"s", SUBSTR, 3, "abc", "s ''", true},
      {"s", SUBSTR, 3, "abc", "s 'abcd'", false}, {"s", SUPSTR, 3, "b", "s 'abc'", true},
      {"s", SUPSTR, 3, "b", "s 'ac'", false},     {"s", PREFIX, 3, "abc", "s 'ab'", true},
      {"s", PREFIX, 3, "abc", "s 'abc'", true},   {"s", PREFIX, 3, "abc", "s 'b'", false},
      {"s", STARTS, 3, "ab", "s 'abc'", true},    {"s", STARTS, 3, "ab", "s 'a'", false},
      {"s", SUFFIX, 3, "abc", "s 'bc'", true},    {"s", SUFFIX, 3, "abc", "s 'abcd'", false},
      {"s", SUFFIX, 3, "abc", "s 'xbc'", false},  {"s", ENDS, 3, "abc", "s 'xabc'", true},
      {"s", ENDS, 3, "abc", "s 'bc'", false},     {"s", ENDS, 3, "", "s ''", true},
      {"s", STARTS, 3, "def", "", true},
  };
  for (const Case& c : cases) {
    PelkoAtomicQuery a = Atom(c.var, c.op, c.type, c.constant);
    auto pub = MakePub(c.pub);
    // Stops at a text that gave no publication, before the pointer is used.
    ASSERT_NE(pub, nullptr) << c.pub;
    EXPECT_EQ(a.EvaluateForPublication(pub.get(), TestDatabase()), c.holds)
        << Shown(a) << " on «" << c.pub << "»";
  }
  // Operators that do not fit the type never hold, even on the constant.
  auto same = MakePub("x 7 d 7.5 s '7'");
  // The publication holds exactly the atom's constant, so treating a misfit operator as equality
  // would make these true. The loop relies on SUBSTR to ENDS being consecutive.
  for (int op = SUBSTR; op <= ENDS; ++op) {
    EXPECT_FALSE(Atom("x", op, ATTR_TYPE_INT, "7").EvaluateForPublication(same.get(), TestDatabase()));
    EXPECT_FALSE(Atom("d", op, ATTR_TYPE_DBL, "7.5").EvaluateForPublication(same.get(), TestDatabase()));
  }
  // Strings have no ordering here: even <= and >= fail on equal values.
  for (int op = LTH; op <= GEQ; ++op)
    EXPECT_FALSE(Atom("s", op, ATTR_TYPE_STR, "7").EvaluateForPublication(same.get(), TestDatabase()));
  // Unlike equality, which ends the process for an atom without a type, evaluation just gives
  // false.
  PelkoAtomicQuery untyped;
  untyped.SetVar("x");
  auto pub = MakePub("x 1");
  EXPECT_FALSE(untyped.EvaluateForPublication(pub.get(), TestDatabase()));
}

TEST(AtomicQuery, EvaluateForPublicationsGivesOneCharacterEach) {
  PelkoAtomicQuery a = Atom("x", EQ, ATTR_TYPE_INT, "1");
  auto p0 = MakePub("x 0"), p1 = MakePub("x 1"), p2 = MakePub("x 2");
  // The array only borrows the publications; p0, p1 and p2 keep them alive.
  PelkoPublication* pubs[] = {p0.get(), p1.get(), p2.get()};
  EXPECT_EQ(a.EvaluateForPublications(pubs, 0, TestDatabase()), "");
  // Character i belongs to pubs[i]: x is 0, 1 and 2, so only the middle one is '1'.
  EXPECT_EQ(a.EvaluateForPublications(pubs, 3, TestDatabase()), "010");
}
