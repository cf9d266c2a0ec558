// Normal forms of the builders, syntactic classification and lvalue
// compatibility.
#include <gtest/gtest.h>

#include <climits>

#include "ExprTestUtil.h"

namespace zorva {
namespace {

using namespace test;

// Holds an expression that the builders have already simplified and the text it must have. Folding
// happens while the table is being filled, through U, B and C; CheckForms then only prints and
// compares. The tests further down ask the other questions about such expressions: the value of an
// operator on two constants, the syntactic class, and whether two lvalues are compatible.
struct FormCase {
  const char* what;
  Expr got;
  const char* text;
};

// Text shows no grouping, so "2 * 3 + x" may stand for 2 * (3 + x). Tests that depend on the
// structure compare Expr values instead.
void CheckForms(const std::vector<FormCase>& cases) {
  for (const FormCase& c : cases) EXPECT_EQ(T(c.got), c.text) << c.what;
}

// Building the same expression twice gives an equal Expr. The comparisons between separately built
// operands rely on that.
Expr x() { return Id("x"); }
Expr y() { return Id("y"); }

// A negated comparison becomes the opposite comparison, written with < or <= by swapping sides.
// With a constant the integer rule follows: !(x < 3) is 3 <= x, which becomes 2 < x. Over && and
// || the negation moves inwards.
TEST(NormalForm, Negation) {
  Expr a = Id("a"), b = Id("b");
  CheckForms({
      {"!5", U('!', C(5)), "0"},
      {"!0", U('!', C(0)), "1"},
      {"!!5", U('!', U('!', C(5))), "1"},
      {"!(x < y)", U('!', B(x(), '<', y())), "y <= x"},
      {"!(x > y)", U('!', B(x(), '>', y())), "x <= y"},
      {"!(x <= y)", U('!', B(x(), LE, y())), "y < x"},
      {"!(x >= y)", U('!', B(x(), GE, y())), "x < y"},
      {"!(x == y)", U('!', B(x(), EQ, y())), "x != y"},
      {"!(x != y)", U('!', B(x(), NE, y())), "x == y"},
      {"!(x < 3)", U('!', B(x(), '<', C(3))), "2 < x"},
      {"!(a && b)", U('!', B(a, AND, b)), "! a || ! b"},
      {"!(a || b)", U('!', B(a, OR, b)), "! a && ! b"},
      {"!(x + y) is a node", U('!', B(x(), '+', y())), "! x + y"},
  });
  // The operands end up as plain a and b, although !!a alone would stay as it is: under && only
  // the truth of an operand counts, not its value.
  EXPECT_EQ(U('!', B(U('!', a), OR, U('!', b))), B(a, AND, b));
  // !!e drops both negations only where e is 0 or 1: !!x maps 5 to 1.
  EXPECT_EQ(U('!', U('!', B(x(), '<', y()))), B(x(), '<', y()));
  // The same holds for a && b, whose value is 0 or 1 whatever a and b are.
  EXPECT_EQ(U('!', U('!', B(a, AND, b))), B(a, AND, b));
  EXPECT_NE(U('!', U('!', x())), x());
  EXPECT_EQ(T(U('!', U('!', x()))), "! ! x");
  EXPECT_NE(U('!', U('!', B(x(), '+', y()))), B(x(), '+', y()));
}

// & and * cancel each other in either order and unary + vanishes, while - - x is kept. Negating
// the smallest 64-bit value wraps round to itself.
TEST(NormalForm, OtherUnaryOperators) {
  Expr p = Id("p");
  EXPECT_EQ(U('&', U('*', p)), p);
  EXPECT_EQ(U('*', U('&', x())), x());
  EXPECT_EQ(U('+', x()), x());
  CheckForms({
      {"-(7)", U('-', C(7)), "-7"},
      {"-(-x)", U('-', U('-', x())), "- - x"},
      {"~x", U('~', x()), "~ x"},
      {"~0 is not folded", U('~', C(0)), "~ 0"},
      {"&x", U('&', x()), "& x"},
      {"-(min) wraps", U('-', C(LLONG_MIN)), "-9223372036854775808"},
  });
}

// Constants are gathered into one on the left: 3 - (x - 5) becomes 8 - x, and (2 + x) - 5 becomes
// -3 + x. A product is not spread over a sum, and division, shifts and && stay as nodes.
// Arithmetic wraps modulo 2^64, so the maximum times 2 gives -2.
TEST(NormalForm, ArithmeticFolding) {
  CheckForms({
      {"x * 1", B(x(), '*', C(1)), "x * 1"},
      {"2 * (3 * x)", B(C(2), '*', B(C(3), '*', x())), "6 * x"},
      {"2 * (x * 3)", B(C(2), '*', B(x(), '*', C(3))), "6 * x"},
      {"(3 * x) * 2", B(B(C(3), '*', x()), '*', C(2)), "6 * x"},
      {"3 * -x", B(C(3), '*', U('-', x())), "-3 * x"},
      {"0 * x", B(C(0), '*', x()), "0"},
      {"x * 0", B(x(), '*', C(0)), "0"},
      {"2 * (3 + x)", B(C(2), '*', B(C(3), '+', x())), "2 * 3 + x"},
      {"1 + 2", B(C(1), '+', C(2)), "3"},
      {"x + 3 + 5", B(B(x(), '+', C(3)), '+', C(5)), "8 + x"},
      {"3 + (5 - x)", B(C(3), '+', B(C(5), '-', x())), "8 - x"},
      {"3 + (x - 5)", B(C(3), '+', B(x(), '-', C(5))), "-2 + x"},
      {"3 + -x", B(C(3), '+', U('-', x())), "3 - x"},
      {"x + 0", B(x(), '+', C(0)), "x"},
      {"0 + x", B(C(0), '+', x()), "x"},
      {"x - 0", B(x(), '-', C(0)), "x"},
      {"0 - x", B(C(0), '-', x()), "- x"},
      {"10 - 4", B(C(10), '-', C(4)), "6"},
      {"3 - x", B(C(3), '-', x()), "3 - x"},
      {"3 - -x", B(C(3), '-', U('-', x())), "3 + x"},
      {"3 - (5 + x)", B(C(3), '-', B(C(5), '+', x())), "-2 - x"},
      {"3 - (5 - x)", B(C(3), '-', B(C(5), '-', x())), "-2 + x"},
      {"3 - (x - 5)", B(C(3), '-', B(x(), '-', C(5))), "8 - x"},
      {"(2 + x) - 5", B(B(C(2), '+', x()), '-', C(5)), "-3 + x"},
      {"x - 3", B(x(), '-', C(3)), "x - 3"},
      {"7 / 2", B(C(7), '/', C(2)), "7 / 2"},
      {"1 << 3", B(C(1), SHL, C(3)), "1 << 3"},
      {"x && 1", B(x(), AND, C(1)), "x && 1"},
      {"7 / 2 + 1", B(B(C(7), '/', C(2)), '+', C(1)), "7 / 2 + 1"},
      {"max + 1 wraps", B(C(LLONG_MAX), '+', C(1)), "-9223372036854775808"},
      {"min - 1 wraps", B(C(LLONG_MIN), '-', C(1)), "9223372036854775807"},
      {"max * 2 wraps", B(C(LLONG_MAX), '*', C(2)), "-2"},
  });
  // The second rule of '-' interns the negated constant.
  ASSERT_FALSE(ExprManagerTestAccess::HasIntConst(-918273));
  // The printed form keeps the positive constant, so the text gives no hint that the negated one
  // was created on the way.
  EXPECT_EQ(T(B(x(), '-', C(918273))), "x - 918273");
  // This only proves something because the assertion before it found the constant absent. Another
  // test that uses -918273 earlier in the same process could break that precondition.
  EXPECT_TRUE(ExprManagerTestAccess::HasIntConst(-918273));
}

// Operands are integers, so x <= 5 becomes x < 6 and x >= 5 becomes 4 < x. A constant inside a sum
// or difference moves to the other side: 3 < 5 - x gives x < 2, the direction turning with the
// sign of x. Unlike plain arithmetic, these steps must not wrap, since a wrapped bound would
// change the truth of the comparison.
TEST(NormalForm, ComparisonFolding) {
  CheckForms({
      {"3 < 5", B(C(3), '<', C(5)), "1"},
      {"5 < 3", B(C(5), '<', C(3)), "0"},
      {"5 <= 5", B(C(5), LE, C(5)), "1"},
      {"5 >= 6", B(C(5), GE, C(6)), "0"},
      {"5 > 4", B(C(5), '>', C(4)), "1"},
      {"5 != 5", B(C(5), NE, C(5)), "0"},
      {"5 == 5", B(C(5), EQ, C(5)), "1"},
      {"x <= 5", B(x(), LE, C(5)), "x < 6"},
      {"x >= 5", B(x(), GE, C(5)), "4 < x"},
      {"5 <= x", B(C(5), LE, x()), "4 < x"},
      {"5 >= x", B(C(5), GE, x()), "x < 6"},
      {"x < 5", B(x(), '<', C(5)), "x < 5"},
      {"x > 5", B(x(), '>', C(5)), "x > 5"},
      {"5 > x", B(C(5), '>', x()), "5 > x"},
      {"3 < x + 1", B(C(3), '<', B(x(), '+', C(1))), "2 < x"},
      {"3 < 5 - x", B(C(3), '<', B(C(5), '-', x())), "x < 2"},
      {"3 < x - 2", B(C(3), '<', B(x(), '-', C(2))), "5 < x"},
      {"3 < -x", B(C(3), '<', U('-', x())), "x < -3"},
      {"3 > -x", B(C(3), '>', U('-', x())), "-3 < x"},
      {"3 > 1 + x", B(C(3), '>', B(C(1), '+', x())), "x < 2"},
      {"3 > 5 - x", B(C(3), '>', B(C(5), '-', x())), "2 < x"},
      {"x + 1 > 3", B(B(x(), '+', C(1)), '>', C(3)), "2 < x"},
      {"3 <= x - 2", B(C(3), LE, B(x(), '-', C(2))), "4 < x"},
      {"3 <= -x", B(C(3), LE, U('-', x())), "x < -2"},
      {"3 <= 5 - x", B(C(3), LE, B(C(5), '-', x())), "x < 3"},
      {"3 >= 2 - x", B(C(3), GE, B(C(2), '-', x())), "-2 < x"},
      {"3 >= -x", B(C(3), GE, U('-', x())), "-4 < x"},
      {"3 >= x + 1", B(C(3), GE, B(x(), '+', C(1))), "x < 3"},
      {"3 >= x - 1", B(C(3), GE, B(x(), '-', C(1))), "x < 5"},
      {"3 < x * 2 is left", B(C(3), '<', B(x(), '*', C(2))), "3 < x * 2"},
      {"3 <= x * 2 is left", B(C(3), LE, B(x(), '*', C(2))), "3 <= x * 2"},
      {"3 <= ~x is left", B(C(3), LE, U('~', x())), "3 <= ~ x"},
      {"3 == x + 1", B(C(3), EQ, B(x(), '+', C(1))), "2 == x"},
      {"x + 1 == 3", B(B(x(), '+', C(1)), EQ, C(3)), "2 == x"},
      {"3 == 5 - x", B(C(3), EQ, B(C(5), '-', x())), "x == 2"},
      {"3 == x - 5", B(C(3), EQ, B(x(), '-', C(5))), "8 == x"},
      {"3 == -x", B(C(3), EQ, U('-', x())), "x == -3"},
      {"3 != 5 - x", B(C(3), NE, B(C(5), '-', x())), "x != 2"},
      {"3 != 1 + x", B(C(3), NE, B(C(1), '+', x())), "2 != x"},
      {"3 == x * 2 is left", B(C(3), EQ, B(x(), '*', C(2))), "3 == x * 2"},
      // A constant that would not fit in 64 bits leaves the comparison alone.
      {"x >= min", B(x(), GE, C(LLONG_MIN)), "x >= -9223372036854775808"},
      {"x <= max", B(x(), LE, C(LLONG_MAX)), "x <= 9223372036854775807"},
      {"max < x - 1", B(C(LLONG_MAX), '<', B(x(), '-', C(1))), "9223372036854775807 < x - 1"},
      {"min < x - 1 is exact", B(C(LLONG_MIN), '<', B(x(), '-', C(1))), "-9223372036854775807 < x"},
      {"max == x + -1", B(C(LLONG_MAX), EQ, B(x(), '+', C(-1))), "9223372036854775807 == x + -1"},
      {"1 < -x keeps -1 exact", B(C(1), '<', U('-', x())), "x < -1"},
  });
  // The sides of == are not put in a fixed order, so these are two different expressions. The
  // table shows both shapes: 3 == x + 1 gives 2 == x, but 3 == 5 - x gives x == 2.
  EXPECT_NE(B(x(), EQ, C(5)), B(C(5), EQ, x()));
}

// The value of every binary operator on two constants; has is false where
// there is none. The builder folds the arithmetic and comparison operators
// of two constants to the same value and keeps the others as nodes.
TEST(NormalForm, ConstantValues) {
  struct ValueCase {
    int op;
    long long a, b;
    bool has;
    // Only meaningful where has is true; the rows without a value carry a 0 that is never
    // compared.
    long long v;
  };
  // Rows cover the edges of 64-bit arithmetic. Sums and products wrap; division truncates towards
  // zero, so -7 / 2 is -3 and -7 % 3 is -1. Dividing by 0, or the minimum by -1, has no value.
  // Shift counts are taken modulo 64: 3 << 65 shifts by 1 and gives 6, and 5 >> 64 stays 5. Right
  // shifts keep the sign.
  const ValueCase cases[] = {
      {'*', 6, 7, true, 42},
      {'*', -3, 5, true, -15},
      {'*', LLONG_MIN, -1, true, LLONG_MIN},
      {'*', 1LL << 62, 4, true, 0},
      {'+', 2, -5, true, -3},
      {'+', LLONG_MAX, 1, true, LLONG_MIN},
      {'+', LLONG_MIN, -1, true, LLONG_MAX},
      {'-', 2, 5, true, -3},
      {'-', 5, 5, true, 0},
      {'-', LLONG_MIN, 1, true, LLONG_MAX},
      {'-', 0, LLONG_MIN, true, LLONG_MIN},
      {'/', 7, 2, true, 3},
      {'/', -7, 2, true, -3},
      {'/', 7, 0, false, 0},
      {'/', LLONG_MIN, -1, false, 0},
      {'/', LLONG_MIN, 1, true, LLONG_MIN},
      {'%', 7, 3, true, 1},
      {'%', -7, 3, true, -1},
      {'%', 7, 0, false, 0},
      {'%', LLONG_MIN, -1, false, 0},
      {'&', 6, 3, true, 2},
      {'&', -1, 12, true, 12},
      {'|', 6, 3, true, 7},
      {'|', LLONG_MIN, 1, true, LLONG_MIN + 1},
      {'^', 6, 3, true, 5},
      {'^', 4, 4, true, 0},
      {',', 3, 9, true, 9},
      {',', 9, 0, true, 0},
      {SHL, 1, 3, true, 8},
      {SHL, 1, 63, true, LLONG_MIN},
      {SHL, 1, 64, true, 1},
      {SHL, 3, 65, true, 6},
      {SHR, 16, 2, true, 4},
      {SHR, -16, 2, true, -4},
      {SHR, -1, 70, true, -1},
      {SHR, LLONG_MIN, 63, true, -1},
      {SHR, 5, 64, true, 5},
      {'<', 3, 5, true, 1},
      {'<', 5, 5, true, 0},
      {'<', LLONG_MIN, LLONG_MAX, true, 1},
      {'>', 5, 3, true, 1},
      {'>', 3, 3, true, 0},
      {LE, 5, 5, true, 1},
      {LE, 6, 5, true, 0},
      {GE, 5, 5, true, 1},
      {GE, 4, 5, true, 0},
      {EQ, -2, -2, true, 1},
      {EQ, 2, -2, true, 0},
      {NE, -2, -2, true, 0},
      {NE, 2, -2, true, 1},
      {AND, 2, 3, true, 1},
      {AND, 2, 0, true, 0},
      {AND, 0, 0, true, 0},
      {OR, 0, -4, true, 1},
      {OR, 0, 0, true, 0},
      {OR, 7, 0, true, 1},
  };
  // Operators that the builder itself folds on two constants. An operator added to that folding
  // must be added here too, or its rows fail the check for a binary node.
  const std::set<int> built = {'*', '+', '-', '<', '>', LE, GE, EQ, NE};
  for (const ValueCase& c : cases) {
    std::string what = std::to_string(c.a) + " " + BinaryExpr::OpString(c.op) + std::to_string(c.b);
    // No row expects 12345, so a call that reports success without storing a value is caught.
    long long v = 12345;
    EXPECT_EQ(ExprManagerTestAccess::EvalConstant(static_cast<short>(c.op), c.a, c.b, v), c.has)
        << what;
    if (c.has) {
      EXPECT_EQ(v, c.v) << what;
    }
    // Built for the rows without a value as well: 7 / 0 must come back as a node, not be
    // evaluated.
    Expr e = B(C(c.a), c.op, C(c.b));
    if (built.count(c.op) != 0) {
      // Compares with the constant's own expression, so a node that merely has the same value
      // would fail.
      EXPECT_EQ(e, C(c.v)) << what;
    } else {
      EXPECT_TRUE(e.GetExpr()->IsBinary()) << what;
    }
  }
  long long v = 0;
  // These codes are not binary operators with a value, so the answer is false for any operands.
  EXPECT_FALSE(ExprManagerTestAccess::EvalConstant('=', 1, 2, v));
  EXPECT_FALSE(ExprManagerTestAccess::EvalConstant('?', 1, 2, v));
}

// The return code tells the shape: 0 a constant, 1 a unary operator, 2 a constant on the left, 3 a
// constant on the right, -1 anything else. The operands go into the inner pair and the operator
// into the last member.
TEST(NormalForm, AnalyseExpr) {
  // One result object serves all calls, so each check reads only what the call just before it
  // filled in. Nothing is read after a -1.
  std::pair<std::pair<const BasicExpr*, const BasicExpr*>, short> a(
      std::make_pair(nullptr, nullptr), 0);
  EXPECT_EQ(ExprManager::AnalyseExpr(C(4), a), 0);
  EXPECT_EQ(a.first.first, C(4).GetExpr());
  EXPECT_EQ(ExprManager::AnalyseExpr(U('~', x()), a), 1);
  EXPECT_EQ(a.first.first, x().GetExpr());
  EXPECT_EQ(a.second, '~');
  EXPECT_EQ(ExprManager::AnalyseExpr(B(C(2), '*', x()), a), 2);
  // With the constant on the left, the other operand is the second of the pair; with the constant
  // on the right, as in x - 9 below, it is the first.
  EXPECT_EQ(a.first.second, x().GetExpr());
  EXPECT_EQ(a.second, '*');
  EXPECT_EQ(ExprManager::AnalyseExpr(B(x(), '-', C(9)), a), 3);
  EXPECT_EQ(a.first.first, x().GetExpr());
  EXPECT_EQ(ExprManager::AnalyseExpr(B(x(), '-', y()), a), -1);
  // Two constants under an operator that is not folded still make a binary node, and it counts
  // neither as code 2 nor as code 3.
  EXPECT_EQ(ExprManager::AnalyseExpr(B(C(7), '/', C(2)), a), -1);
  EXPECT_EQ(ExprManager::AnalyseExpr(x(), a), -1);
}

struct TypeCase {
  const char* what;
  Expr e;
  // 0 means the value is zero and 1 that it is not zero, so 5 and a string literal are both 1.
  // Open values get 3 for plain terms such as x, p -> f or a call, and 2 for tests on them such as
  // x == 0 or !x. -1 means undecided.
  int type;
};

// Constant operands are classed by their computed value: 7 / 2 is 3 and so class 1, 1 / 2 is 0 and
// so class 0, and 7 / 0 has no value and stays -1. A shared variable matters too: x + 1 == y is 2,
// but x + 1 == x is -1.
TEST(TypeSyntactic, Classification) {
  // Answers are remembered per expression, so the first pass must start without those of earlier
  // tests.
  ExprManager::ClearCaches();
  Expr s = ExprManager::GetDotExpr(Id("s"), "f");
  std::vector<TypeCase> cases = {
      {"id", x(), 3},
      {"dot", s, 3},
      {"arrow", ExprManager::GetArrowExpr(Id("p"), "f"), 3},
      {"brack", ExprManager::GetBrackExpr(Id("a"), Id("i")), 3},
      {"empty", ExprManager::GetEmptyExpr(), 3},
      {"5", C(5), 1},
      {"0", C(0), 0},
      {"const text", ExprManager::GetConstExpr("1.5"), -1},
      {"string", ExprManager::GetStrExpr("\"s\""), 1},
      {"call", ExprManager::GetParExpr(Id("f"), {x()}), 3},
      {"deref", U('*', Id("p")), 3},
      {"address", U('&', x()), 3},
      {"minus", U('-', x()), 3},
      {"not id", U('!', x()), 2},
      {"not undecided", U('!', B(x(), '+', C(1))), -1},
      {"complement id", U('~', x()), 3},
      {"complement 0", U('~', C(0)), 1},
      {"complement 5", U('~', C(5)), -1},
      {"x == x", B(x(), EQ, x()), 1},
      {"x != x", B(x(), NE, x()), 0},
      {"x == 0", B(x(), EQ, C(0)), 2},
      {"x != 1", B(x(), NE, C(1)), 2},
      {"x == y", B(x(), EQ, y()), -1},
      {"x + 1 == y", B(B(x(), '+', C(1)), EQ, y()), 2},
      {"x + 1 == x", B(B(x(), '+', C(1)), EQ, x()), -1},
      {"x * 2 == 3", B(B(x(), '*', C(2)), EQ, C(3)), -1},
      {"!x == 0", B(U('!', x()), EQ, C(0)), 2},
      {"\"s\" != 0", B(ExprManager::GetStrExpr("\"s\""), NE, C(0)), 1},
      {"x && 0", B(x(), AND, C(0)), 0},
      {"0 || x", B(C(0), OR, x()), 2},
      {"x && y", B(x(), AND, y()), 2},
      {"x || 1", B(x(), OR, C(1)), 1},
      {"(x + 1) && 0", B(B(x(), '+', C(1)), AND, C(0)), 0},
      {"(x + 1) || 1", B(B(x(), '+', C(1)), OR, C(1)), 1},
      {"(x + 1) && y", B(B(x(), '+', C(1)), AND, y()), -1},
      {"1 && 1", B(C(1), AND, C(1)), 1},
      {"x + 1", B(x(), '+', C(1)), -1},
      {"7 / 2", B(C(7), '/', C(2)), 1},
      {"1 / 2", B(C(1), '/', C(2)), 0},
      {"7 / 0", B(C(7), '/', C(0)), -1},
      {"7 % 0", B(C(7), '%', C(0)), -1},
      {"min / -1", B(C(LLONG_MIN), '/', C(-1)), -1},
      {"min % -1", B(C(LLONG_MIN), '%', C(-1)), -1},
      {"4 % 2", B(C(4), '%', C(2)), 0},
      {"1 << 64", B(C(1), SHL, C(64)), 1},
      {"1 >> 1", B(C(1), SHR, C(1)), 0},
      {"-1 >> 70", B(C(-1), SHR, C(70)), 1},
      {"2 & 1", B(C(2), '&', C(1)), 0},
      {"3 , 0", B(C(3), ',', C(0)), 0},
      {"4 ^ 4", B(C(4), '^', C(4)), 0},
  };
  // The first pass computes and stores each answer; the second must find the same ones.
  for (const TypeCase& c : cases) EXPECT_EQ(ExprManager::GetTypeSyntactic(c.e), c.type) << c.what;
  // Asking again gives the remembered answer.
  for (const TypeCase& c : cases) EXPECT_EQ(ExprManager::GetTypeSyntactic(c.e), c.type) << c.what;
}

// Every pair of operand classes under ==, !=, && and ||. The operands of
// each side use their own variable, so no two are the same node and the
// right side shares no lvalue with the left.
TEST(TypeSyntactic, OperatorTables) {
  ExprManager::ClearCaches();
  // Builds one expression for each class from a single variable: v && 0 is always zero, v || 1
  // never is, v == 0 may go either way, v is a plain term and v + 1 is undecided.
  auto reps = [](const char* v) {
    Expr n = Id(v);
    // Classes 0, 1, 2, 3, -1 in this order.
    return std::vector<Expr>{B(n, AND, C(0)), B(n, OR, C(1)), B(n, EQ, C(0)), n, B(n, '+', C(1))};
  };
  std::vector<Expr> left = reps("tl"), right = reps("tr");
  const int classes[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i) {
    // Stops the test if a representative is not of its class, since the table rows would then be
    // checked against the wrong operands.
    ASSERT_EQ(ExprManager::GetTypeSyntactic(left[i]), classes[i]);
    ASSERT_EQ(ExprManager::GetTypeSyntactic(right[i]), classes[i]);
  }
  struct Table {
    int op;
    int res[5][5];  // [left class][right class], classes ordered as above
  };
  // NE is EQ with 0 and 1 exchanged. Two nonzero operands stay undecided under ==, as 2 and 3
  // differ but 2 and 2 do not. A 0 settles && and a 1 settles || even beside an undecided operand:
  // row 0 of AND is all 0, row 1 of OR all 1.
  const Table tables[] = {
      {EQ, {{1, 0, 2, 2, -1}, {0, -1, -1, 2, -1}, {2, -1, -1, 2, -1}, {2, 2, 2, -1, 2}, {-1, -1, -1, 2, -1}}},
      {NE, {{0, 1, 2, 2, -1}, {1, -1, -1, 2, -1}, {2, -1, -1, 2, -1}, {2, 2, 2, -1, 2}, {-1, -1, -1, 2, -1}}},
      {AND, {{0, 0, 0, 0, 0}, {0, 1, 2, 2, -1}, {0, 2, 2, 2, -1}, {0, 2, 2, 2, -1}, {0, -1, -1, -1, -1}}},
      {OR, {{0, 1, 2, 2, -1}, {1, 1, 1, 1, 1}, {2, 1, 2, 2, -1}, {2, 1, 2, 2, -1}, {-1, 1, -1, -1, -1}}},
  };
  for (const Table& t : tables) {
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        // Left and right use different variables, so no answer here comes from the rule for shared
        // operands.
        Expr e = B(left[i], t.op, right[j]);
        EXPECT_EQ(ExprManager::GetTypeSyntactic(e), t.res[i][j]) << T(e);
      }
    }
  }
}

// A call of $VP is undecided while the pointer check is on; other calls remain plain terms. The
// same expression must turn into class 3 once the option is off, so an answer remembered under one
// setting must not be served under the other.
TEST(TypeSyntactic, PointerCheckCall) {
  Expr vp = ExprManager::GetParExpr(Id("$VP"), {Id("p")});
  Expr f = ExprManager::GetParExpr(Id("f"), {Id("p")});
  {
    OptionScope<bool> on(Database::CHECK_INVALID_PTR_DEREF, true);
    EXPECT_EQ(ExprManager::GetTypeSyntactic(vp), -1);
    EXPECT_EQ(ExprManager::GetTypeSyntactic(f), 3);
  }
  OptionScope<bool> off(Database::CHECK_INVALID_PTR_DEREF, false);
  EXPECT_EQ(ExprManager::GetTypeSyntactic(vp), 3);
}

// With the option off even 1 and x == x are undecided. Nothing may be remembered either, or these
// -1 answers would be found again after the checks are switched back on.
TEST(TypeSyntactic, OffMeansUndecided) {
  OptionScope<bool> off(Database::USE_SYNTACTIC_CHECKS, false);
  for (const Expr& e : {C(1), C(0), x(), B(x(), EQ, x())}) {
    EXPECT_EQ(ExprManager::GetTypeSyntactic(e), -1);
  }
  // This test does not clear the caches itself, so the count also depends on the type cache being
  // empty once the option has been switched.
  EXPECT_EQ(ExprManagerTestAccess::TypeCacheSize(), 0u);
}

// Names match only themselves, elements match by array name whatever the index, and fields match
// by field name: s.f goes with p->f, but neither with s.g nor with t.f. Expressions that are no
// lvalues match nothing, not even themselves, as 1 and 1 show. The order of the arguments matters:
// *p with s.f is true, s.f with *p is false.
TEST(LvalueCompatible, Table) {
  Expr a_i = ExprManager::GetBrackExpr(Id("a"), Id("i"));
  Expr a_j = ExprManager::GetBrackExpr(Id("a"), Id("j"));
  Expr b_i = ExprManager::GetBrackExpr(Id("b"), Id("i"));
  Expr s_f = ExprManager::GetDotExpr(Id("s"), "f");
  Expr s_g = ExprManager::GetDotExpr(Id("s"), "g");
  Expr t_f = ExprManager::GetDotExpr(Id("t"), "f");
  Expr p_f = ExprManager::GetArrowExpr(Id("p"), "f");
  Expr q_f = ExprManager::GetArrowExpr(Id("q"), "f");
  Expr q_g = ExprManager::GetArrowExpr(Id("q"), "g");
  // Two dereferences are compatible only if their pointers are the same expression. The false for
  // *p and *q does not say that p and q hold different addresses.
  Expr dp = U('*', Id("p"));
  Expr dq = U('*', Id("q"));
  struct Case {
    const char* what;
    Expr a, b;
    bool res;
  };
  std::vector<Case> cases = {
      {"x x", x(), x(), true},
      {"x y", x(), y(), false},
      {"x *p", x(), dp, true},
      {"x a[i]", x(), a_i, false},
      {"a[i] a[j]", a_i, a_j, true},
      {"a[i] b[i]", a_i, b_i, false},
      {"a[i] *p", a_i, dp, true},
      {"a[i] x", a_i, x(), false},
      {"s.f s.f", s_f, s_f, true},
      {"s.f t.f", s_f, t_f, false},
      {"s.f s.g", s_f, s_g, false},
      {"s.f p->f", s_f, p_f, true},
      {"s.f *p", s_f, dp, false},
      {"p->f q->f", p_f, q_f, true},
      {"p->f q->g", p_f, q_g, false},
      {"p->f s.f", p_f, s_f, true},
      {"p->f x", p_f, x(), false},
      {"*p s.f", dp, s_f, true},
      {"*p x", dp, x(), true},
      {"*p *p", dp, dp, true},
      {"*p *q", dp, dq, false},
      {"*p !x", dp, U('!', x()), false},
      {"!x x", U('!', x()), x(), false},
      {"1 1", C(1), C(1), false},
      {"call call", ExprManager::GetParExpr(Id("f"), {}), ExprManager::GetParExpr(Id("f"), {}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExprManager::LvalueCompatible(c.a, c.b), c.res) << c.what;
}

}  // namespace
}  // namespace zorva
