// Implications between atomic queries: the documented answers, and a
// check of every answer against a domain of attribute values.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MatchTestUtil.h"
#include "PelkoUtil.h"

using namespace pelko;

using matchtest::TestDatabase;

namespace {

PelkoAtomicQuery Atom(const char* text) {
  // Parses «var op constant» through the subscription parser.
  PelkoParser p;
  std::string s(text);
  PelkoParseTreeNode* root = nullptr;
  std::map<std::string, int> attributes;
  std::set<PelkoAtomicQuery> atomics;
  EXPECT_TRUE(p.ParseSub(&s, root, attributes, &atomics)) << text;
  // The text holds one atom, so the first element of the set is the one wanted. It is copied out
  // because the set ends with this function.
  PelkoAtomicQuery a = *atomics.begin();
  // DeleteTree frees what hangs below the node but not the node itself, hence the separate delete.
  root->DeleteTree();
  delete root;
  return a;
}

// Builds an atom without the parser, so an operator can be combined with any type and constant.
// The attribute is x throughout, because atoms on different attributes imply nothing about each
// other.
PelkoAtomicQuery Make(int type, int op, const std::string& constant) {
  PelkoAtomicQuery a;
  a.SetType((unsigned char)type);
  a.SetOp((unsigned char)op);
  a.SetVar("x");
  a.SetVal(constant);
  return a;
}

// Turns an answer into its name for failure messages. A value other than the first two is shown as
// NO_IMPLICATION.
const char* Name(int implication) {
  return implication == IMPLIES ? "IMPLIES" : implication == IMPLIES_NOT ? "IMPLIES_NOT"
                                                                         : "NO_IMPLICATION";
}

// Every answer of every pair of atoms over the constants must hold for
// every publication value in the domain.
void CheckSound(int type, const std::vector<std::string>& constants,
                const std::vector<std::string>& values) {
  std::vector<PelkoAtomicQuery> atoms;
  // The operator codes from EQ to ENDS are consecutive. As the constants form the inner loop, the
  // constant of atom i can be found again as constants[i % constants.size()], which the failure
  // message relies on.
  for (int op = EQ; op <= ENDS; ++op)
    for (const std::string& c : constants) atoms.push_back(Make(type, op, c));
  std::vector<std::unique_ptr<PelkoPublication>> pubs;
  for (const std::string& v : values) {
    std::unique_ptr<PelkoPublication> pub(new PelkoPublication);
    // The value goes into the map that fits the type. The other two maps stay empty, so x has one
    // value in each publication.
    if (type == ATTR_TYPE_INT) pub->GetIntAssigns()["x"] = PelkoTextToInt(v.c_str());
    if (type == ATTR_TYPE_DBL) pub->GetDblAssigns()["x"] = PelkoTextToDbl(v.c_str());
    if (type == ATTR_TYPE_STR) pub->GetStrAssigns()["x"] = v;
    pubs.push_back(std::move(pub));
  }
  // holds[i][v] says whether atom i is true for value v. Evaluating each atom once per value up
  // front leaves plain lookups for the loop over all pairs.
  std::vector<std::vector<char>> holds(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i)
    for (auto& pub : pubs) holds[i].push_back(atoms[i].EvaluateForPublication(pub.get(), TestDatabase()));
  // The counter ends both loops after ten failures, so one wrong rule does not flood the output.
  int wrong = 0;
  for (size_t i = 0; i < atoms.size() && wrong < 10; ++i) {
    for (size_t j = 0; j < atoms.size() && wrong < 10; ++j) {
      int imp = atoms[i].GetImplication(atoms[j]);
      // No claim means nothing to refute. The check therefore finds wrong answers but not
      // implications that go unreported.
      if (imp == NO_IMPLICATION) continue;
      for (size_t v = 0; v < values.size(); ++v) {
        // An implication speaks about values for which its left side holds. The others prove
        // nothing.
        if (!holds[i][v]) continue;
        // IMPLIES needs the right side true and IMPLIES_NOT needs it false, so a mismatch of the
        // two flags is a counterexample. For x = 7 against x < 5 the value 7 makes both flags
        // false, and the answer stands.
        if ((imp == IMPLIES) != (bool)holds[j][v]) {
          ADD_FAILURE() << "op " << (int)atoms[i].GetOp() << " '" << constants[i % constants.size()]
                        << "' " << Name(imp) << " op " << (int)atoms[j].GetOp() << " '"
                        << constants[j % constants.size()] << "' fails for value '" << values[v]
                        << "'";
          ++wrong;
          // One counterexample per pair is enough.
          break;
        }
      }
    }
  }
}

// Gives all strings over the alphabet up to maxLen, shortest first and starting with the empty
// one. For "ab" and 3 that is 1 + 2 + 4 + 8 = 15 strings.
std::vector<std::string> Strings(const std::string& alphabet, size_t maxLen) {
  std::vector<std::string> out = {""};
  for (size_t begin = 0, len = 1; len <= maxLen; ++len) {
    // The strings of the previous length lie between begin and end. The end is fixed before the
    // loop because out grows inside it; using out.size() as the bound would extend the new strings
    // as well.
    size_t end = out.size();
    for (size_t k = begin; k < end; ++k)
      for (char c : alphabet) out.push_back(out[k] + c);
    begin = end;
  }
  return out;
}

}  // namespace

// Integer bounds move in whole steps, so x < 5 implies x <= 4, while for doubles 4.5 lies between
// them. With $prefix$ and $substr$ the value is the part and the constant the whole; $starts$,
// $ends$ and $supstr$ are the other way round. NO_IMPLICATION claims nothing and can be expected
// even where a relation holds, as for $starts$ 'abc' against $starts$ 'ab'.
TEST(Implication, DocumentedAnswers) {
  struct Case {
    const char* lhs;
    const char* rhs;
    int expected;
  } cases[] = {
      {"x = 3", "x < 5", IMPLIES},
      {"x = 7", "x < 5", IMPLIES_NOT},
      {"x < 5", "x <= 4", IMPLIES},
      {"x < 5.0", "x <= 4.0", NO_IMPLICATION},
      {"x > 5", "x >= 6", IMPLIES},
      {"x < 5", "x > 4", IMPLIES_NOT},
      {"x < 5.0", "x > 4.0", NO_IMPLICATION},
      {"x != 5", "x != 5", IMPLIES},
      {"x != 5", "x != 6", NO_IMPLICATION},
      {"x != 5", "x = 5", IMPLIES_NOT},
      {"x = 5", "y = 5", NO_IMPLICATION},
      {"x = 5", "x = 5.0", NO_IMPLICATION},
      {"x = 'abc'", "x $substr$ 'zabcz'", IMPLIES},
      {"x = 'abc'", "x $prefix$ 'ab'", IMPLIES_NOT},
      {"x $supstr$ 'abc'", "x $supstr$ 'b'", IMPLIES},
      {"x $supstr$ 'b'", "x $supstr$ 'abc'", NO_IMPLICATION},
      {"x $starts$ 'abc'", "x $starts$ 'ab'", NO_IMPLICATION},
      {"x $starts$ 'abc'", "x $starts$ 'b'", IMPLIES_NOT},
      {"x $prefix$ 'abc'", "x $starts$ 'ab'", NO_IMPLICATION},
      {"x $prefix$ 'abc'", "x $starts$ 'b'", IMPLIES_NOT},
      {"x $suffix$ 'abc'", "x $ends$ 'bc'", NO_IMPLICATION},
      {"x $suffix$ 'abc'", "x $ends$ 'zc'", IMPLIES_NOT},
      {"x $substr$ 'abc'", "x < 'b'", NO_IMPLICATION},
      {"x $substr$ 'abc'", "x = 'zz'", IMPLIES_NOT},
      {"x $starts$ 'ab'", "x $supstr$ 'b'", IMPLIES},
      {"x $ends$ 'ab'", "x $ends$ 'b'", NO_IMPLICATION},
      {"x $ends$ 'ab'", "x $ends$ 'a'", IMPLIES_NOT},
      // The empty string is a substring, prefix and suffix of every value.
      {"x $substr$ 'abc'", "x $prefix$ 'zz'", NO_IMPLICATION},
      {"x $prefix$ 'abc'", "x $prefix$ 'zz'", NO_IMPLICATION},
      {"x $suffix$ 'abc'", "x $substr$ 'zz'", NO_IMPLICATION},
      {"x $starts$ 'ab'", "x $starts$ ''", NO_IMPLICATION},
      {"x $starts$ ''", "x $starts$ 'ab'", NO_IMPLICATION},
      {"x $prefix$ 'abc'", "x $ends$ ''", NO_IMPLICATION},
      {"x $suffix$ 'abc'", "x $starts$ ''", NO_IMPLICATION},
      // Integer steps at the ends of the range do not overflow.
      {"x < 5", "x <= 2147483647", IMPLIES},
      {"x > 5", "x >= -2147483648", IMPLIES},
      {"x < 5", "x > 2147483647", IMPLIES_NOT},
      {"x > 5", "x < -2147483648", IMPLIES_NOT},
  };
  // Comparing names instead of codes makes a failure readable.
  for (const Case& c : cases)
    EXPECT_STREQ(Name(Atom(c.lhs).GetImplication(Atom(c.rhs))), Name(c.expected))
        << c.lhs << " against " << c.rhs;
}

TEST(Implication, AnswersHoldForEveryIntegerValue) {
  // The wider type lets b + d go past either end of the int range without overflow, so the filter
  // below can drop such values.
  std::vector<long long> base = {INT_MIN, INT_MIN + 1, -3, -1, 0, 1, 2, 3, 5, 8,
                                 INT_MAX - 1, INT_MAX};
  std::vector<std::string> constants, values;
  for (long long b : base) constants.push_back(std::to_string(b));
  // Each constant is tried with its neighbours up to two away, which is where an error of one in a
  // bound would show. Repeated values do no harm.
  for (long long b : base)
    for (long long d = -2; d <= 2; ++d)
      if (b + d >= INT_MIN && b + d <= INT_MAX) values.push_back(std::to_string(b + d));
  CheckSound(ATTR_TYPE_INT, constants, values);
}

TEST(Implication, AnswersHoldForEveryDoubleValue) {
  std::vector<double> base = {-1.5, 0.0, 2.0, 2.5, 3.0, 1e300};
  std::vector<std::string> constants, values;
  char buf[64];
  for (double b : base) {
    // Seventeen significant digits bring a double back unchanged from text. With fewer, the
    // neighbours made below would collapse into their base value.
    snprintf(buf, sizeof buf, "%.17g", b);
    constants.push_back(buf);
    // nextafter gives the closest double on either side, the hardest case for strict against
    // inclusive bounds. At 1e300 adding or subtracting 0.5 changes nothing and merely repeats the
    // base.
    for (double v : {std::nextafter(b, -DBL_MAX), b, std::nextafter(b, DBL_MAX), b - 0.5, b + 0.5}) {
      snprintf(buf, sizeof buf, "%.17g", v);
      values.push_back(buf);
    }
  }
  CheckSound(ATTR_TYPE_DBL, constants, values);
}

TEST(Implication, AnswersHoldForEveryStringValue) {
  // These are 15 constants over a and b. The two added next bring in a letter that the others
  // lack.
  std::vector<std::string> constants = Strings("ab", 3);
  constants.push_back("c");
  constants.push_back("ca");
  std::vector<std::string> values = Strings("abc", 3);
  // The four-letter values are longer than any constant, so a constant can sit inside one with
  // letters left over. The shorter strings are already among the values over abc.
  for (const std::string& s : Strings("ab", 4))
    if (s.size() == 4) values.push_back(s);
  CheckSound(ATTR_TYPE_STR, constants, values);
}

TEST(Implication, RecordingAnswers) {
  PelkoAtomicQuery a = Make(ATTR_TYPE_INT, EQ, "1");
  // Recording that there is no implication creates no set, so the getters still return null.
  a.AddImplication(7, NO_IMPLICATION);
  EXPECT_EQ(a.GetImplies(), nullptr);
  EXPECT_EQ(a.GetImpliesNot(), nullptr);
  a.AddImplication(7, IMPLIES);
  // A repeated index changes nothing, as the indexes are kept in a set.
  a.AddImplication(7, IMPLIES);
  a.AddImplication(2, IMPLIES_NOT);
  EXPECT_EQ(*a.GetImplies(), std::set<int>{7});
  EXPECT_EQ(*a.GetImpliesNot(), std::set<int>{2});
  a.FreeImplications();
  EXPECT_EQ(a.GetImplies(), nullptr);
  EXPECT_EQ(a.GetImpliesNot(), nullptr);
  // 55 is none of the three answers, so the assertion must end the process. The death test runs
  // the call in a child process, and the test itself goes on.
  EXPECT_DEATH(a.AddImplication(7, 55), "implicationType == NO_IMPLICATION");
}

TEST(Implication, StringHelpers) {
  PelkoAtomicQuery a;
  EXPECT_TRUE(a.StringSub("", "abc"));
  EXPECT_TRUE(a.StringSub("bc", "abc"));
  EXPECT_FALSE(a.StringSub("abcd", "abc"));
  EXPECT_TRUE(a.StringPrefix("ab", "abc"));
  EXPECT_FALSE(a.StringPrefix("bc", "abc"));
  EXPECT_FALSE(a.StringPrefix("abcd", "abc"));
  EXPECT_TRUE(a.StringSuffix("bc", "abc"));
  EXPECT_FALSE(a.StringSuffix("ab", "abc"));
  EXPECT_FALSE(a.StringSuffix("zabc", "abc"));
  // It is enough that some non-empty prefix of the second text occurs in the first: xay contains
  // a, while xyz contains neither a nor anything longer. The suffix helper does the same from the
  // other end.
  EXPECT_TRUE(a.StringSubPrefix("xay", "abc"));
  EXPECT_FALSE(a.StringSubPrefix("xyz", "abc"));
  EXPECT_TRUE(a.StringSubSuffix("xcy", "abc"));
  EXPECT_FALSE(a.StringSubSuffix("xay", "abc"));
  // The empty text has no prefix but itself, and that one occurs everywhere.
  EXPECT_TRUE(a.StringSubPrefix("xyz", ""));
}
