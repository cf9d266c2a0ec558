// Lexer, subscription parser and publication reader.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "MatchTestUtil.h"
#include "PelkoUtil.h"

using namespace pelko;

using matchtest::TreeText;

namespace {

// Token codes of a whole text, stopping at the first negative one.
std::vector<int> Tokens(const std::string& text, std::vector<std::string>* texts = nullptr) {
  PelkoParser p;
  p.SetText(text);
  std::vector<int> codes;
  // The end of the text also has a negative code, so the loop stops at the end as well as at an
  // error. That last code is kept, which lets a test tell the two apart.
  for (;;) {
    int t = p.GetNextToken();
    codes.push_back(t);
    // The token text is stored for the final code too, so both vectors have the same length.
    if (texts) texts->push_back(p.GetTokenText());
    if (t < 0) break;
  }
  return codes;
}

// Holds a parse result by value, so it stays usable after the tree has been freed. The display
// stays empty when the text was refused.
struct SubResult {
  bool ok = false;
  std::string display;
  std::map<std::string, int> attributes;
  std::set<PelkoAtomicQuery> atomics;
};

SubResult Parse(const std::string& text) {
  SubResult r;
  PelkoParser p;
  PelkoParseTreeNode* root = nullptr;
  r.ok = p.ParseSub(&text, root, r.attributes, &r.atomics);
  if (r.ok) {
    r.display = TreeText(root);
    // The display text has been taken by now. DeleteTree releases the children and the root is
    // deleted separately.
    root->DeleteTree();
    delete root;
  } else {
    // A refused text must leave no tree behind, otherwise the caller would have to free it after a
    // failure.
    EXPECT_EQ(root, nullptr);
  }
  return r;
}

}  // namespace

// In these cases -1 is the end of the text, -2 a string left open, -3 a lone exclamation mark, -4
// a dollar word that is unknown, unclosed or in capitals, and -9 a number starting with a point. A
// sign or point inside a number does not end it, so 1-2 is one integer and 1.2.3 one double.
TEST(Lexer, TokenCodes) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"", {-1}},
      {"  \t\n\v\f\r ", {-1}},
      {"x=5", {VAR, EQ, INTCON, -1}},
      {"a != b", {VAR, NEQ, VAR, -1}},
      {"< <= > >= =", {LTH, LEQ, GTH, GEQ, EQ, -1}},
      {"==", {EQ, EQ, -1}},
      {"( )", {LBR, RBR, -1}},
      {"$eq$ $ne$ $lt$ $le$ $gt$ $ge$", {EQ, NEQ, LTH, LEQ, GTH, GEQ, -1}},
      {"$substr$ $supstr$ $prefix$ $starts$ $suffix$ $ends$",
       {SUBSTR, SUPSTR, PREFIX, STARTS, SUFFIX, ENDS, -1}},
      {"$and$ $or$ $not$", {AND, OR, NOT, -1}},
      {"$AND$", {-4}},
      {"$and", {-4}},
      {"$foo$", {-4}},
      {"x ! 1", {VAR, -3}},
      {"!", {-3}},
      {".5", {-9}},
      {"'abc", {-2}},
      {"'ab\\'", {-2}},
      {"1-2", {INTCON, -1}},
      {"+ -", {INTCON, INTCON, -1}},
      {"1e 1.2.3 -5 +7", {DBLCON, DBLCON, INTCON, INTCON, -1}},
      {"5abc", {INTCON, VAR, -1}},
      {"a_b x:y a,b temp#1 \x01z \xc3\xa9", {VAR, VAR, VAR, VAR, VAR, VAR, -1}},
      {"a1(b)", {VAR, LBR, VAR, RBR, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.codes) << "text: " << c.text;
}

TEST(Lexer, TokenTexts) {
  std::vector<std::string> texts;
  // Strings lose their quotes but keep the backslash of an escaped quote. Operators and the end of
  // the text leave the token text as it was, which is why 5 and x each appear twice in the
  // expected list.
  Tokens("name 'it\\'s' \"a'b\" 'x\"y' -1.5e3 5=x", &texts);
  std::vector<std::string> expected = {"name", "it\\'s", "a'b", "x\"y", "-1.5e3", "5", "5",
                                       "x", "x"};
  EXPECT_EQ(texts, expected);
}

TEST(Lexer, TokensLongerThanTheBufferAreRefused) {
  // The longest token accepted has MAX_TOKEN_SIZE - 1 characters. One more gives TOKEN_TOO_LONG,
  // with no shortened token returned before it.
  std::string fits(MAX_TOKEN_SIZE - 1, 'a');
  std::string over(MAX_TOKEN_SIZE, 'a');
  std::vector<std::string> texts;
  EXPECT_EQ(Tokens(fits, &texts), (std::vector<int>{VAR, -1}));
  EXPECT_EQ(texts[0], fits);
  EXPECT_EQ(Tokens(over), (std::vector<int>{TOKEN_TOO_LONG}));
  // The limit applies to the characters between the quotes, as the accepted string below shows.
  EXPECT_EQ(Tokens("'" + over + "'"), (std::vector<int>{TOKEN_TOO_LONG}));
  EXPECT_EQ(Tokens(std::string(MAX_TOKEN_SIZE, '1')), (std::vector<int>{TOKEN_TOO_LONG}));
  EXPECT_TRUE(Parse("x = '" + fits + "'").ok);
  EXPECT_FALSE(Parse("x = '" + over + "'").ok);
  EXPECT_FALSE(Parse(over + " = 1").ok);
}

// The conversion stops at the first character that does not fit, so 1-2 gives 1 and a sign without
// digits gives 0. Values outside the int range end at INT_MAX or INT_MIN and do not wrap.
TEST(Lexer, NumbersConvertLikeAtoiWithSaturation) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"0", 0},           {"-5", -5},         {"1-2", 1},
               {"+", 0},           {"-", 0},           {"+-5", 0},
               {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
               {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
               {"99999999999999999999999", INT_MAX}, {"-99999999999999999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(PelkoTextToInt(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(PelkoTextToDbl("1e3"), 1000.0);
  // The lexer hands over 1e and 1.2.3 as complete double tokens, so their conversion has to be
  // defined: the longest valid start counts.
  EXPECT_DOUBLE_EQ(PelkoTextToDbl("1e"), 1.0);
  EXPECT_DOUBLE_EQ(PelkoTextToDbl("1.2.3"), 1.2);
}

// A constant on the left is moved to the right and the operator mirrored: 5 < x becomes x > 5, and
// 'ab' as a prefix of s becomes s STARTS 'ab'. $and$ and $or$ have equal rank and group from the
// left, while $not$ takes just the operand after it. The brackets in the display make this
// grouping visible.
TEST(Parser, AcceptedSubscriptionsAndTheirDisplay) {
  struct Case {
    const char* text;
    const char* display;
  } cases[] = {
      {"x = 5", "(x = 5)"},
      {"x=5", "(x = 5)"},
      {"5 < x", "(x > 5)"},
      {"5 <= x", "(x >= 5)"},
      {"5 > x", "(x < 5)"},
      {"5 >= x", "(x <= 5)"},
      {"5 = x", "(x = 5)"},
      {"5 != x", "(x != 5)"},
      {"'ab' $substr$ s", "(s SUPSTR 'ab')"},
      {"'ab' $supstr$ s", "(s SUBSTR 'ab')"},
      {"'ab' $prefix$ s", "(s STARTS 'ab')"},
      {"'ab' $starts$ s", "(s PREFIX 'ab')"},
      {"'ab' $suffix$ s", "(s ENDS 'ab')"},
      {"'ab' $ends$ s", "(s SUFFIX 'ab')"},
      {"x $ne$ 3", "(x != 3)"},
      {"x $ge$ 3", "(x >= 3)"},
      {"x = -5", "(x = -5)"},
      {"x = 1e3", "(x = 1000.000000)"},
      {"ratio <= 0.5", "(ratio <= 0.500000)"},
      {"x = 'it\\'s'", "(x = 'it\\'s')"},
      {"x $substr$ 5", "(x SUBSTR 5)"},
      {"s < 'b'", "(s < 'b')"},
      {"x = 5 $and$ $not$ y < 2", "((x = 5) AND ( NOT (y < 2)))"},
      {"a = 1 $or$ b = 2 $and$ c = 3", "(((a = 1) OR (b = 2)) AND (c = 3))"},
      {"a = 1 $and$ b = 2 $or$ c = 3", "(((a = 1) AND (b = 2)) OR (c = 3))"},
      {"$not$ a = 1 $and$ b = 2", "(( NOT (a = 1)) AND (b = 2))"},
      {"a = 1 $and$ (b = 2 $or$ c = 3)", "((a = 1) AND ((b = 2) OR (c = 3)))"},
      {"$not$ $not$ a = 1", "( NOT ( NOT (a = 1)))"},
      {"$not$ (a = 1 $or$ b = 2)", "( NOT ((a = 1) OR (b = 2)))"},
      {"(x = 1)", "(x = 1)"},
      {"((x = 1))", "(x = 1)"},
      {"x = 1 $and$ x = 1", "((x = 1) AND (x = 1))"},
      {"(a=1$or$b=2)$and$(c=3$or$d=4)", "(((a = 1) OR (b = 2)) AND ((c = 3) OR (d = 4)))"},
  };
  for (const Case& c : cases) {
    SubResult r = Parse(c.text);
    EXPECT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.display, c.display) << c.text;
  }
}

// Besides broken syntax, the list has comparisons of two names or two constants, and attributes
// used with two types. In the last case the clash between integer and string is found across a
// bracket.
TEST(Parser, RefusedSubscriptions) {
  const char* cases[] = {
      "", "   ", "x == 3", "x = = 3", "x $foo$ 1", "x ! 1", "x = .5", "x = 'abc",
      "x = 1 $and$", "()", "(x = 1", "x = 1)", "x = y", "1 = 2", "x = 1 y = 2",
      "x", "5", "x =", "= 5", "$and$ x = 1", "x = 1 $and$ $or$ y = 2", "$not$",
      "x = 1 $not$", "(x = 1) (y = 2)", ")x = 1(", "x = 1 $and$ x = 2.0",
      "x = 'a' $or$ x = 1", "x < 1 $and$ (y = 2 $or$ x = 'z')",
  };
  for (const char* c : cases) EXPECT_FALSE(Parse(c).ok) << c;
  PelkoParser p;
  PelkoParseTreeNode* root = nullptr;
  std::map<std::string, int> attributes;
  // A null text is refused like a bad one. The set of atoms is also null here.
  EXPECT_FALSE(p.ParseSub(nullptr, root, attributes, nullptr));
}

TEST(Parser, AttributesAndDistinctAtoms) {
  SubResult r = Parse("x = 5 $and$ (y = 2.5 $or$ s $prefix$ 'ab') $and$ x = 5 $and$ x != 5");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.attributes,
            (std::map<std::string, int>{{"s", ATTR_TYPE_STR}, {"x", ATTR_TYPE_INT},
                                        {"y", ATTR_TYPE_DBL}}));
  // x = 5 occurs twice but is stored once, leaving four atoms from five comparisons.
  ASSERT_EQ(r.atomics.size(), 4u);
  std::vector<std::string> order;
  for (const PelkoAtomicQuery& a : r.atomics) order.push_back(matchtest::Printed(a));
  // The set sorts these atoms by attribute name first and then puts = before !=. Code that numbers
  // atoms by walking the set would see this order.
  EXPECT_EQ(order, (std::vector<std::string>{"(s PREFIX 'ab')", "(x = 5)", "(x != 5)",
                                             "(y = 2.500000)"}));
  SubResult one = Parse("x = 1 $and$ x = 1");
  EXPECT_EQ(one.atomics.size(), 1u);
  // A subscription ending with a name gets that name exactly.
  SubResult tail = Parse("5 = name_at_end");
  ASSERT_EQ(tail.atomics.size(), 1u);
  EXPECT_EQ(tail.atomics.begin()->GetVar(), "name_at_end");
}

TEST(Parser, BoundsOnOneSubscription) {
  // Each atom gets an attribute of its own, so none of them merge and the number of comparisons
  // equals the number of distinct atoms.
  auto chain = [](int atoms) {
    std::string s = "a0 = 0";
    for (int i = 1; i < atoms; ++i) s += " $or$ a" + std::to_string(i) + " = 0";
    return s;
  };
  // Each bound is tested as a pair: the limit itself is accepted and one more is refused.
  EXPECT_TRUE(Parse(chain(MAX_SUB_ATOMS)).ok);
  EXPECT_FALSE(Parse(chain(MAX_SUB_ATOMS + 1)).ok);

  auto nested = [](int depth) {
    return std::string(depth, '(') + "x = 1" + std::string(depth, ')');
  };
  EXPECT_TRUE(Parse(nested(MAX_SUB_NESTING)).ok);
  EXPECT_FALSE(Parse(nested(MAX_SUB_NESTING + 1)).ok);
  // Depth counts open brackets only: many groups in a row are fine.
  std::string flat = "(x = 1)";
  for (int i = 0; i < 20; ++i) flat += " $and$ (x = 1)";
  EXPECT_TRUE(Parse(flat).ok);

  // A run of $not$ adds operators without adding atoms or brackets, so the bound on operators is
  // the one it reaches.
  auto nots = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "$not$ ";
    return s + "x = 1";
  };
  EXPECT_TRUE(Parse(nots(MAX_SUB_BOOLOPS)).ok);
  EXPECT_FALSE(Parse(nots(MAX_SUB_BOOLOPS + 1)).ok);
  // A text far beyond every bound fails quickly and without a crash.
  EXPECT_FALSE(Parse(nots(200000)).ok);
  EXPECT_FALSE(Parse(std::string(200000, '(')).ok);
}

// A publication is a row of name and value pairs without operators. Each type has its own map, so
// n may appear once as an integer, once as a double and once as a string, but not twice with the
// same type.
TEST(Parser, PublicationReader) {
  struct Case {
    const char* text;
    bool ok;
    // For a refused text these maps list what had been read before the error: the repeated price
    // fails and the first 10 stays.
    std::map<std::string, int> ints;
    std::map<std::string, double> dbls;
    std::map<std::string, std::string> strs;
  } cases[] = {
      {"", true, {}, {}, {}},
      {"  \n ", true, {}, {}, {}},
      {"price 10 ratio 2.5 name 'abc'", true, {{"price", 10}}, {{"ratio", 2.5}},
       {{"name", "abc"}}},
      {"n 1 n 2.5 n \"s\"", true, {{"n", 1}}, {{"n", 2.5}}, {{"n", "s"}}},
      {"big 99999999999", true, {{"big", INT_MAX}}, {}, {}},
      {"price 10 price 11", false, {{"price", 10}}, {}, {}},
      {"price = 10", false, {}, {}, {}},
      {"price 10 ratio", false, {{"price", 10}}, {}, {}},
      {"10 price", false, {}, {}, {}},
      {"s 'open", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    PelkoParser p;
    std::map<std::string, int> ints;
    std::map<std::string, double> dbls;
    std::map<std::string, std::string> strs;
    EXPECT_EQ(p.ParsePub(c.text, ints, dbls, strs), c.ok) << c.text;
    EXPECT_EQ(ints, c.ints) << c.text;
    EXPECT_EQ(dbls, c.dbls) << c.text;
    EXPECT_EQ(strs, c.strs) << c.text;
  }
}

TEST(ParseTree, SetAtomicCopiesAndDeleteTreeFreesChildren) {
  PelkoAtomicQuery a;
  a.SetType(ATTR_TYPE_STR);
  a.SetOp(EQ);
  a.SetVar("s");
  a.SetVal("v");
  PelkoParseTreeNode* root = new PelkoParseTreeNode;
  root->SetType(NOT);
  PelkoParseTreeNode* leaf = new PelkoParseTreeNode;
  leaf->SetType(ATOMIC);
  leaf->SetAtomic(&a);
  root->SetLeft(leaf);
  // The change comes after SetAtomic, so the old value in the display shows that the leaf holds
  // its own copy.
  a.SetVal("changed");
  EXPECT_EQ(TreeText(root), "( NOT (s = 'v'))");
  // Passing null removes the leaf's atom, and the leaf then prints nothing between the brackets of
  // its parent.
  leaf->SetAtomic(nullptr);
  EXPECT_EQ(leaf->GetAtomic(), nullptr);
  EXPECT_EQ(TreeText(root), "( NOT )");
  root->DeleteTree();
  // DeleteTree has freed the leaf and must also clear the pointer, so that nothing refers to it
  // any more. The root is still alive and is deleted next.
  EXPECT_EQ(root->GetLeft(), nullptr);
  delete root;
  // Nodes of other types print nothing.
  PelkoParseTreeNode empty;
  EXPECT_EQ(TreeText(&empty), "");
}

TEST(Parser, RandomTextsNeverBreakTheParser) {
  const char* pieces[] = {"x", "y1", "=", "!=", "<", ">=", "$and$", "$or$", "$not$", "$substr$",
                          "$ends$", "(", ")", "5", "-2", "1.5", "1e", "'s'", "\"t\"", "'",
                          "$", "!", ".", " ", "\t", "$an", "\\", "+"};
  unsigned state = 12345;
  // Unsigned arithmetic wraps by definition, so the sequence is the same on each platform with a
  // 32-bit unsigned int. The shift drops the lowest bits, which repeat after a few steps in such a
  // generator.
  auto next = [&]() { return state = state * 1103515245u + 12345u, state >> 8; };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    int n = (int)(next() % 24);
    for (int k = 0; k < n; ++k) {
      // About one piece in eight is a single byte of any value, zero included. The others are
      // valid or half-finished tokens, which get deeper into the parser than pure noise would.
      if (next() % 8 == 0)
        text += (char)(next() % 256);
      else
        text += std::string(pieces[next() % (sizeof pieces / sizeof *pieces)]) + (next() % 2 ? " " : "");
    }
    // Parse also checks that a refused text leaves no tree, so each of the 3000 texts tests that
    // as well.
    SubResult r = Parse(text);
    if (r.ok) {
      EXPECT_FALSE(r.display.empty()) << text;
    }
    PelkoParser p;
    std::map<std::string, int> ints;
    std::map<std::string, double> dbls;
    std::map<std::string, std::string> strs;
    // The result is ignored because either answer may be right for a random text. The call has
    // only to return.
    p.ParsePub(text, ints, dbls, strs);
  }
}
