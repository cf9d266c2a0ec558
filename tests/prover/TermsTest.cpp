// Translation of expressions into prover terms and formulas.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Database.h"
#include "ExprBuild.h"
#include "SimplifyTP.h"
#include "Stmt.h"

using namespace zt;
using zorva::SimplifyTP;

namespace {

// Runs both translation steps in order, expression to term and term to formula. The second step
// sees text and no tree, so it must tell from the text whether the term is already a truth value.
// For Num(0) the term "0" becomes "(NEQ 0 0)", which is false as C requires.
std::string Formula(SimplifyTP& tp, const P& e) { return tp.ValueToFormula(tp.ExprToValue(e.get())); }

TEST(Terms, TableOfKinds) {
  // One translator can serve the whole table because no row accesses a field. Field numbers depend
  // on earlier calls, so rows with fields would make the expected text depend on row order.
  SimplifyTP tp;
  struct Case {
    P e;
    const char* value;
    // A null here skips the formula check in the loop below; the value is compared for every row.
    const char* formula;
  };
  P x = Id("x"), y = Id("y"), a = Id("a"), i = Id("i");
  const Case cases[] = {
      {x, "(val x)", "(NEQ (val x) 0)"},
      {Num(0), "0", "(NEQ 0 0)"},
      {Num(-7), "-7", "(NEQ -7 0)"},
      {Un('!', x), "(NOT (NEQ (val x) 0))", "(NOT (NEQ (val x) 0))"},
      {Un('~', x), "(bwnot (val x))", "(NEQ (bwnot (val x)) 0)"},
      {Un('-', x), "(- 0 (val x))", "(NEQ (- 0 (val x)) 0)"},
      {Un('+', x), "(+ 0 (val x))", "(NEQ (+ 0 (val x)) 0)"},
      {Un('&', x), "(address x)", "(NEQ (address x) 0)"},
      {Un('&', Brack(a, i)), "(address (deref (+ (val a) (val i))))", nullptr},
      {Un('*', Un('&', x)), "(val (deref (address x)))", nullptr},
      {Un('*', Bin(a, '+', i)), "(val (deref (+ (val a) (val i))))", nullptr},
      {Brack(a, i), "(val (deref (+ (val a) (val i))))", nullptr},
      {Bin(x, '<', y), "(< (val x) (val y))", "(< (val x) (val y))"},
      {Bin(x, '>', y), "(> (val x) (val y))", nullptr},
      {Bin(x, LE, y), "(<= (val x) (val y))", nullptr},
      {Bin(x, GE, y), "(>= (val x) (val y))", nullptr},
      {Bin(x, EQ, y), "(EQ (val x) (val y))", "(EQ (val x) (val y))"},
      {Bin(x, NE, y), "(NEQ (val x) (val y))", nullptr},
      {Bin(x, '+', y), "(+ (val x) (val y))", "(NEQ (+ (val x) (val y)) 0)"},
      {Bin(x, '-', y), "(- (val x) (val y))", nullptr},
      {Bin(x, '*', y), "(* (val x) (val y))", "(NEQ (* (val x) (val y)) 0)"},
      {Bin(x, '/', y), "(cdiv (val x) (val y))", "(NEQ (cdiv (val x) (val y)) 0)"},
      {Bin(x, '%', y), "(cmod (val x) (val y))", "(NEQ (cmod (val x) (val y)) 0)"},
      {Bin(x, SHL, y), "(lsh (val x) (val y))", "(NEQ (lsh (val x) (val y)) 0)"},
      {Bin(x, SHR, y), "(rsh (val x) (val y))", nullptr},
      {Bin(x, '&', y), "(bwand (val x) (val y))", "(NEQ (bwand (val x) (val y)) 0)"},
      {Bin(x, '^', y), "(bwxor (val x) (val y))", nullptr},
      {Bin(x, '|', y), "(bwor (val x) (val y))", nullptr},
      // Only && and || turn their operands into formulas.
      {Bin(x, AND, Num(1)), "(AND (NEQ (val x) 0) (NEQ 1 0))", nullptr},
      {Bin(Bin(x, '<', y), OR, y), "(OR (< (val x) (val y)) (NEQ (val y) 0))", nullptr},
      {Bin(Bin(x, '<', y), EQ, Num(1)), "(EQ (< (val x) (val y)) 1)", nullptr},
      {Call(Id("f"), {x, Num(1)}), "(proc_2 (val f) (val x) 1)", "(NEQ (proc_2 (val f) (val x) 1) 0)"},
      {Call(Id("f"), {}), "(proc_0 (val f))", nullptr},
      {Call(Un('*', Id("g")), {y}), "(proc_1 (val (deref (val g))) (val y))", nullptr},
      // A conditional is a number unless both branches are 0 or 1.
      {Quest(Id("c"), a, Id("b")),
       "(+ (* (NEQ (val c) 0) (val a)) (* (- 1 (NEQ (val c) 0)) (val b)))",
       "(NEQ (+ (* (NEQ (val c) 0) (val a)) (* (- 1 (NEQ (val c) 0)) (val b))) 0)"},
      {Quest(Bin(x, '<', y), Num(5), Num(7)), "(+ (* (< (val x) (val y)) 5) (* (- 1 (< (val x) (val y))) 7))",
       nullptr},
      {Quest(Id("c"), Bin(x, '<', y), Num(0)),
       "(OR (AND (NEQ (val c) 0) (< (val x) (val y))) (AND (NOT (NEQ (val c) 0)) (NEQ 0 0)))",
       nullptr},
      {Quest(Id("c"), Num(1), Un('!', y)),
       "(OR (AND (NEQ (val c) 0) (NEQ 1 0)) (AND (NOT (NEQ (val c) 0)) (NOT (NEQ (val y) 0))))",
       nullptr},
      {Quest(Id("c"), Num(1), Num(2)), "(+ (* (NEQ (val c) 0) 1) (* (- 1 (NEQ (val c) 0)) 2))",
       nullptr},
      {Assign(x, Num(5)), "(val x)", nullptr},
      // The right-hand side is never looked at, even when it cannot be
      // expressed.
      {Assign(x, P(new zorva::StrExpr("\"s\"", -1))), "(val x)", nullptr},
      {Un('!', Bin(x, '<', y)), "(NOT (< (val x) (val y)))", "(NOT (< (val x) (val y)))"},
      {Un('-', Num(3)), "(- 0 3)", nullptr},
      {Un('&', Un('*', Id("p"))), "(address (deref (val p)))", nullptr},
      {Bin(Bin(x, '<', y), AND, Bin(x, EQ, y)), "(AND (< (val x) (val y)) (EQ (val x) (val y)))",
       nullptr},
      {Bin(Bin(x, '<', y), '+', Num(1)), "(+ (< (val x) (val y)) 1)", "(NEQ (+ (< (val x) (val y)) 1) 0)"},
      {Call(Id("f"), {Call(Id("g"), {x}), Bin(x, '<', y)}),
       "(proc_2 (val f) (proc_1 (val g) (val x)) (< (val x) (val y)))", nullptr},
      {Id("$VP"), "(val simplify_valid_ptr)", nullptr},
      {Id("_t"), "(val simplify_uscore__t)", nullptr},
  };
  for (const Case& c : cases) {
    // All rows fail on the same source lines, so the trace is what names the expression at fault.
    SCOPED_TRACE(c.e->ToString());
    EXPECT_EQ(tp.ExprToValue(c.e.get()), c.value);
    if (c.formula) {
      EXPECT_EQ(Formula(tp, c.e), c.formula);
    }
  }
}

// For !c ? A : B both guards are built from c itself. The first is (NOT (NEQ (val c) 0)) and the
// second the bare (NEQ (val c) 0), where wrapping the whole condition would give a double NOT.
// Both branches are comparisons, so the OR form applies and not the arithmetic sum.
TEST(Terms, QuestionOfNegatedConditionUsesItsOperand) {
  SimplifyTP tp;
  P e = Quest(Un('!', Id("c")), Bin(Id("a"), '<', Num(1)), Bin(Id("b"), '<', Num(1)));
  // The text is taken before translating and compared again afterwards, which catches a translator
  // that strips the '!' by changing the caller's tree.
  std::string before = e->ToString();
  EXPECT_EQ(tp.ExprToValue(e.get()),
            "(OR (AND (NOT (NEQ (val c) 0)) (< (val a) 1)) (AND (NEQ (val c) 0) (< (val b) 1)))");
  EXPECT_EQ(e->ToString(), before);
}

// A field's number depends on its name alone, handed out from 0 at first use: next is 0, f is 1, q
// is 2 and _g is 3. The type of the base plays no part. The numbers matter to the prover, since
// the last pointer axiom makes two extracts differ when their numbers differ.
TEST(Terms, FieldNumbersFollowFirstUseAcrossTypes) {
  // The same translator is used down to the _g checks, so these calls must keep their order;
  // moving one renumbers the fields after it.
  SimplifyTP tp;
  // The worked example: next is the first field of the run.
  P ex = Bin(Bin(Arrow(Id("p"), "next"), NE, Num(0)), AND,
             Bin(Brack(Id("x"), Id("i")), EQ, Un('*', Id("q"))));
  EXPECT_EQ(Formula(tp, ex),
            "(AND (NEQ (val (extract (deref (val p)) 0)) 0) (EQ (val (deref (+ (val x) (val i)))) "
            "(val (deref (val q)))))");
  EXPECT_EQ(tp.ExprToValue(Dot(Id("s"), "f").get()), "(val (extract s 1))");
  // The base differs from the line before, s against *r, but the field name is the same, so the
  // number is again 1.
  EXPECT_EQ(tp.ExprToValue(Arrow(Id("r"), "f").get()), "(val (extract (deref (val r)) 1))");
  // The inner access p->q is numbered first and takes 2, the next free number, while next keeps
  // the 0 it got in the worked example. The base of a dot is translated as a location, hence no
  // val around the inner extract.
  EXPECT_EQ(tp.ExprToValue(Dot(Arrow(Id("p"), "q"), "next").get()),
            "(val (extract (extract (deref (val p)) 2) 0))");
  // Field names are mangled before they are numbered.
  EXPECT_EQ(tp.ExprToValue(Dot(Id("s"), "_g").get()), "(val (extract s 3))");
  // This spelling is what _g is mangled into, so both names share number 3.
  EXPECT_EQ(tp.ExprToValue(Dot(Id("s"), "simplify_uscore__g").get()), "(val (extract s 3))");
  // Numbers survive a string literal that aborts a translation.
  SimplifyTP tp2;
  // The left operand is translated first, so h has taken number 0 by the time the string literal
  // throws. The k below therefore gets 1; a rollback on the exception would give it 0.
  P withStr = Bin(Dot(Id("s"), "h"), EQ, P(new zorva::StrExpr("\"hi\"", -1)));
  EXPECT_THROW(tp2.ExprToValue(withStr.get()), SimplifyTP::SimplifyException);
  EXPECT_EQ(tp2.ExprToValue(Dot(Id("t"), "k").get()), "(val (extract t 1))");
}

// Feeds text straight to ValueToFormula, without a tree. Terms that start with a relation or
// connective pass unchanged, and numbers, names and other applications are wrapped in (NEQ ... 0).
TEST(Terms, PrefixRule) {
  SimplifyTP tp;
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x", "(NEQ x 0)"},
      {"12", "(NEQ 12 0)"},
      {"(val x)", "(NEQ (val x) 0)"},
      {"(address x)", "(NEQ (address x) 0)"},
      {"(proc_3 f a b c)", "(NEQ (proc_3 f a b c) 0)"},
      {"(- 0 1)", "(NEQ (- 0 1) 0)"},
      {"(EQ a b)", "(EQ a b)"},
      {"(NEQ a b)", "(NEQ a b)"},
      {"(<= a b)", "(<= a b)"},
      {"(NOT (EQ a b))", "(NOT (EQ a b))"},
      {"(AND (EQ a b) (EQ b c))", "(AND (EQ a b) (EQ b c))"},
  };
  for (const Case& c : cases) EXPECT_EQ(tp.ValueToFormula(c.in), c.out) << c.in;
}

// A leading underscore gets a prefix and is itself kept, while "::" and "#" are replaced wherever
// they stand in these names. $VP maps as a whole to simplify_valid_ptr, which has to match the
// symbol in the pointer axioms or those axioms would say nothing about it.
TEST(Terms, Mangling) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"_f::x#2", "simplify_uscore__f_simplify_dcolon_x_simplify_hash_2"},
      {"$VP", "simplify_valid_ptr"},
      {"P1::a::b", "P1_simplify_dcolon_a_simplify_dcolon_b"},
      {"a#b#c", "a_simplify_hash_b_simplify_hash_c"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The name is rewritten in place, so the test works on a copy of the table's literal.
    SimplifyTP::MangleName(s);
    EXPECT_EQ(s, c.out);
  }
}

// String and non-character constants raise an exception the caller can catch, unlike the fatal
// cases further down that end the process. The rows bury such a constant as operand, callee,
// argument, index, base and branch, and it must surface from each. A comma expression is fatal by
// itself, yet with a string pair on its right the exception comes first.
TEST(Terms, ConstantsThatCannotBeExpressed) {
  SimplifyTP tp;
  P str(new zorva::StrExpr("\"a\"", -1));
  P cst(new zorva::ConstExpr("1.5", -1));
  P ss(new zorva::StrStrExpr("\"a\"", "\"b\"", -1));
  P a = Id("a"), b = Id("b");
  // Operands are translated before the operator is looked at.
  for (const P& e : {str, cst, ss, Bin(Id("x"), EQ, str), Call(Id("f"), {cst}), Call(str, {}),
                     Bin(str, '/', b), Bin(a, '%', cst), Bin(a, ',', ss), Brack(a, str),
                     Un('*', str), Un('&', Brack(str, a)), Arrow(cst, "f"), Un('!', ss),
                     Quest(a, b, str), Bin(str, AND, a)}) {
    try {
      tp.ExprToValue(e.get());
      ADD_FAILURE() << "no exception for " << e->ToString();
    } catch (SimplifyTP::SimplifyException ex) {
      EXPECT_EQ(ex, SimplifyTP::NOT_HANDLED);
    }
  }
  P x = Id("x");
  // The first element translates well and the second throws, so the caller gets no partial
  // conjunction. The list holds raw pointers, which is why x and str are named variables that
  // outlive the call.
  std::list<const BasicExpr*> l = {x.get(), str.get()};
  EXPECT_THROW(tp.CreateConjunction(l), SimplifyTP::SimplifyException);
}

// Character constants are ints; other constants stay untranslated.
TEST(Terms, CharacterConstants) {
  SimplifyTP tp;
  // The text includes its quotes and backslashes as written in C source. Values follow a signed
  // 8-bit char: '\377' is 255 and becomes 255 - 256 = -1, and '\x80' is 128 and becomes -128. The
  // digit '0' is 48, while the escape '\0' is 0.
  const std::pair<const char*, const char*> rows[] = {
      {"'a'", "97"},    {"'0'", "48"},    {"'\\n'", "10"},   {"'\\0'", "0"},
      {"'\\''", "39"}, {"'\\\\'", "92"}, {"'\\x41'", "65"}, {"'\\101'", "65"},
      {"'\\377'", "-1"}, {"'\\x80'", "-128"},
  };
  for (const auto& [text, value] : rows) {
    P c(new zorva::ConstExpr(text, -1));
    EXPECT_EQ(tp.ExprToValue(c.get()), value) << text;
  }
  long long v = 0;
  // Refused in turn are a constant without quotes, two characters, a prefix, a value of 256 that
  // exceeds one byte, an unknown escape, an empty constant, and a backslash that escapes the
  // closing quote and leaves none.
  for (const char* other : {"1.5", "'ab'", "L'a'", "'\\x100'", "'\\q'", "''", "'\\'"})
    EXPECT_FALSE(SimplifyTP::CharConstant(other, &v)) << other;
}

TEST(Terms, ConjunctionAndDisjunction) {
  SimplifyTP tp;
  P x = Id("x"), y = Id("y");
  // The empty lists give the neutral elements, TRUE for AND and FALSE for OR. A single element
  // stands alone without a connective around it.
  EXPECT_EQ(tp.CreateConjunction({}), "TRUE");
  EXPECT_EQ(tp.CreateDisjunction({}), "FALSE");
  EXPECT_EQ(tp.CreateConjunction({x.get()}), "(NEQ (val x) 0)");
  EXPECT_EQ(tp.CreateConjunction({x.get(), y.get()}), "(AND (NEQ (val x) 0) (NEQ (val y) 0))");
  EXPECT_EQ(tp.CreateDisjunction({x.get(), y.get()}), "(OR (NEQ (val x) 0) (NEQ (val y) 0))");
}

// Fatal translations print on standard output; the death statement routes
// it to standard error, where the matcher looks.
P StmtE() {
  // The list stays empty so that the printed expression is just a pair of braces, as the expected
  // message has it.
  zorva::StmtList l;
  zorva::CompStmt c(&l);
  return P(new zorva::StmtExpr(&c, -1));
}

// Runs as the death statement, in a child process. The result is dropped because these
// translations should not return; if one does, the child does not exit with status 1 and the test
// fails.
void Translate(const P& e, bool location) {
  // Must come before the translation. Only the child's descriptor 1 is redirected, so the parent's
  // own output is unaffected.
  dup2(2, 1);
  SimplifyTP tp;
  if (location)
    tp.ExprToLocation(e.get());
  else
    tp.ExprToValue(e.get());
}

TEST(TermsDeathTest, Fatal) {
  // Set before the loop so that each child starts with it. Nothing restores the old level, so
  // tests that run later in this process see 0 as well.
  zorva::Database::VERBOSITY_LEVEL = 0;
  struct Case {
    P e;
    // Picks ExprToLocation over ExprToValue. Some expressions are good values but no locations: 3
    // and &x translate in the table above and are fatal here.
    bool location;
    // A regular expression searched for within the child's standard error, so the plus signs,
    // parentheses and braces of the printed expression are escaped.
    const char* message;
  } cases[] = {
      {P(new zorva::IncExpr(Id("x").get(), zorva::Database::POST_INC, -1)), false,
       "ERROR: cannot convert expression x \\+\\+ to a value\n"},
      {Bin(Id("a"), ',', Id("b")), false, "ERROR: cannot convert expression a , b to a value\n"},
      {P(new zorva::EmptyExpr(-1)), false, "ERROR: cannot convert expression \\(\\) to a value\n"},
      {Un('&', Bin(Id("x"), '+', Num(1))), false,
       "ERROR: cannot convert expression x \\+ 1 to a location\n"},
      {Num(3), true, "ERROR: cannot convert expression 3 to a location\n"},
      {Un('&', Id("x")), true, "ERROR: cannot convert expression & x to a location\n"},
      {Call(Id("f"), {}), true, "ERROR: cannot convert expression f \\(  \\) to a location\n"},
      {Dot(Call(Id("f"), {}), "g"), false, "ERROR: cannot convert expression f \\(  \\) to a location\n"},
      {StmtE(), false, "ERROR: cannot convert expression \\{  \\}  to a value\n"},
      // The innermost failure is the one reported.
      {Bin(Id("y"), EQ, Bin(Id("a"), '/', P(new zorva::EmptyExpr(-1)))), false,
       "ERROR: cannot convert expression \\(\\) to a value\n"},
      {Bin(P(new zorva::IncExpr(Id("x").get(), zorva::Database::POST_INC, -1)), '/', Id("b")), false,
       "ERROR: cannot convert expression x \\+\\+ to a value\n"},
      {Bin(Id("a"), ',', Un('&', Num(1))), false, "ERROR: cannot convert expression 1 to a location\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e->ToString());
    // Requires a normal exit with status 1 as well as the message, so a crash or an escaping
    // SimplifyException does not pass for the fatal path.
    EXPECT_EXIT(Translate(c.e, c.location), testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
