// The installed prover stand-in on real queries, over its line protocol.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PointerAxioms.h"
#include "StandIn.h"

namespace {

using zt::StandIn;

struct Q {
  const char* line;
  const char* reply;
};

void Expect(StandIn& s, const std::vector<Q>& qs) {
  for (const Q& q : qs) EXPECT_EQ(s.Ask(q.line), q.reply) << q.line;
}

TEST(StandIn, PromptFirstAndOneReplyPerLine) {
  StandIn s;
  EXPECT_EQ(s.Read(), ">");
  EXPECT_EQ(s.Ask("(BG_PUSH (EQ (val k) 4))"), ">");
  EXPECT_EQ(s.Ask("(EQ (val k) 4)"), "Valid.\n>");
  EXPECT_EQ(s.Ask("(IMPLIES TRUE FALSE)"), "Invalid.\n>");
  EXPECT_EQ(WEXITSTATUS(s.Finish()), 0);
  EXPECT_EQ(s.Stderr(), "");
}

TEST(StandIn, LinearArithmeticAndNumerals) {
  StandIn s;
  s.Read();
  Expect(s, {
      {"(IMPLIES (AND (< (val x) 5) (> (val x) 3)) (EQ (val x) 4))", "Valid.\n>"},
      {"(IMPLIES (< (val x) 5) (< (val x) 4))", "Invalid.\n>"},
      {"(IMPLIES (AND (<= (+ (val x) (val y)) 10) (>= (val x) 7)) (<= (val y) 3))", "Valid.\n>"},
      {"(IMPLIES (EQ (val x) (- 0 (val y))) (EQ (+ (val x) (val y)) 0))", "Valid.\n>"},
      {"(IMPLIES (EQ (val x) -3) (< (val x) 0))", "Valid.\n>"},
      {"(EQ (+ 123456789012345678901234567890 1) 123456789012345678901234567891)", "Valid.\n>"},
      {"(IFF (< (val x) 1) (<= (val x) 0))", "Valid.\n>"},
      {"(OR)", "Invalid.\n>"},
      {"(AND)", "Valid.\n>"},
      {"TRUE", "Valid.\n>"},
      {"FALSE", "Invalid.\n>"},
      // A term in formula position is "not zero"; a formula in term
      // position is 1 or 0.
      {"(IMPLIES (EQ (val x) 3) (val x))", "Valid.\n>"},
      {"(IMPLIES (EQ (val x) 0) (val x))", "Invalid.\n>"},
      {"7", "Valid.\n>"},
      {"(EQ (+ (< 1 2) (< 2 1)) 1)", "Valid.\n>"},
      {"(NOT (EQ (val z) 0))", "Invalid.\n>"},
      // The negation of the previous query did not stay behind.
      {"(EQ (val z) 0)", "Invalid.\n>"},
  });
}

TEST(StandIn, UninterpretedFunctions) {
  StandIn s;
  s.Read();
  Expect(s, {
      {"(IMPLIES (EQ (val a) (val b)) (EQ (proc_1 (val f) (val a)) (proc_1 (val f) (val b))))",
       "Valid.\n>"},
      {"(IMPLIES (EQ (proc_1 (val f) (val a)) (proc_1 (val f) (val b))) (EQ (val a) (val b)))",
       "Invalid.\n>"},
      {"(IMPLIES (EQ (val x) 1) (EQ (bwand (val x) (val y)) (bwand 1 (val y))))", "Valid.\n>"},
      // x may lie outside 32 bits.
      {"(EQ (bwor (val x) 0) (val x))", "Invalid.\n>"},
      // The same name at two arities is two symbols.
      {"(IMPLIES (EQ (g 1) 2) (EQ (g 1 1) 2))", "Invalid.\n>"},
      {"(IMPLIES (DISTINCT a b c) (NEQ a c))", "Valid.\n>"},
      {"(IMPLIES (DISTINCT a b c) (NEQ a 0))", "Invalid.\n>"},
      {"(DISTINCT a)", "Valid.\n>"},
  });
}

// Bit operators read their operands' low 32 bits as signed values; the
// integers around them stay unbounded.
TEST(StandIn, BitOperatorsAndShiftsAre32BitTwosComplement) {
  const std::string in32 = "(AND (<= -2147483648 (val x)) (<= (val x) 2147483647))";
  const std::string in32y = "(AND (<= -2147483648 (val y)) (<= (val y) 2147483647))";
  struct Row {
    std::string line;
    const char* reply;
  };
  const std::vector<Row> rows = {
      // flags = flags | 4, then the tests on it.
      {"(EQ (bwand (bwor (val f) 4) 4) 4)", "Valid.\n>"},
      {"(NEQ (bwand (bwor (val f) 4) 4) 0)", "Valid.\n>"},
      {"(EQ (bwand (bwor (val f) 4) 2) 0)", "Invalid.\n>"},
      {"(IMPLIES (EQ (val f) 0) (EQ (bwand (bwor (val f) 4) 2) 0))", "Valid.\n>"},
      {"(IMPLIES (EQ (val f) 0) (EQ (bwor (val f) 4) 4))", "Valid.\n>"},
      {"(IMPLIES (EQ (bwand (val f) 4) 0) (EQ (bwand (bwor (val f) 4) 4) 0))", "Invalid.\n>"},
      // Constants, negative operands and operands beyond 32 bits.
      {"(EQ (bwand 12 10) 8)", "Valid.\n>"},
      {"(EQ (bwor 12 10) 14)", "Valid.\n>"},
      {"(EQ (bwxor 12 10) 6)", "Valid.\n>"},
      {"(EQ (bwnot 0) -1)", "Valid.\n>"},
      {"(EQ (bwnot -2147483648) 2147483647)", "Valid.\n>"},
      {"(EQ (bwand -8 7) 0)", "Valid.\n>"},
      {"(EQ (bwor -8 7) -1)", "Valid.\n>"},
      {"(EQ (bwand -1 -1) -1)", "Valid.\n>"},
      {"(EQ (bwxor -1 5) -6)", "Valid.\n>"},
      {"(EQ (bwand 4294967300 7) 4)", "Valid.\n>"},
      {"(EQ (bwor 2147483648 0) -2147483648)", "Valid.\n>"},
      {"(EQ (bwand -4294967295 3) 1)", "Valid.\n>"},
      {"(EQ (bwand 12 10) 0)", "Invalid.\n>"},
      // Shifts: arithmetic to the right, amounts from 32 on saturate.
      {"(EQ (lsh 1 3) 8)", "Valid.\n>"},
      {"(EQ (lsh 1 31) -2147483648)", "Valid.\n>"},
      {"(EQ (lsh 3 31) -2147483648)", "Valid.\n>"},
      {"(EQ (lsh 1 32) 0)", "Valid.\n>"},
      {"(EQ (lsh -1 4) -16)", "Valid.\n>"},
      {"(EQ (rsh 16 2) 4)", "Valid.\n>"},
      {"(EQ (rsh -8 1) -4)", "Valid.\n>"},
      {"(EQ (rsh -1 31) -1)", "Valid.\n>"},
      {"(EQ (rsh -5 40) -1)", "Valid.\n>"},
      {"(EQ (rsh 5 40) 0)", "Valid.\n>"},
      {"(EQ (rsh 2147483647 30) 1)", "Valid.\n>"},
      {"(IMPLIES (AND (>= (val x) 0) (< (val x) 1000)) (EQ (lsh (val x) 1) (* 2 (val x))))", "Valid.\n>"},
      {"(IMPLIES (AND (>= (val x) 0) (< (val x) 100)) (EQ (rsh (lsh (val x) 4) 4) (val x)))", "Valid.\n>"},
      {"(EQ (lsh (val x) 1) (* 2 (val x)))", "Invalid.\n>"},
      {"(IMPLIES " + in32 + " (EQ (rsh (val x) 0) (val x)))", "Valid.\n>"},
      {"(EQ (rsh (val x) 0) (val x))", "Invalid.\n>"},
      // Identities, true on 32-bit values only where they say so.
      {"(EQ (bwxor (val x) (val x)) 0)", "Valid.\n>"},
      {"(EQ (bwxor (bwxor (val x) (val y)) (val y)) (bwor (val x) 0))", "Valid.\n>"},
      {"(EQ (bwxor (bwxor (val x) (val y)) (val y)) (val x))", "Invalid.\n>"},
      {"(IMPLIES " + in32 + " (EQ (bwxor (bwxor (val x) (val y)) (val y)) (val x)))", "Valid.\n>"},
      {"(IMPLIES " + in32 + " (EQ (bwnot (bwnot (val x))) (val x)))", "Valid.\n>"},
      {"(IMPLIES " + in32 + " (EQ (bwnot (val x)) (- (- 0 (val x)) 1)))", "Valid.\n>"},
      {"(EQ (bwnot (val x)) (- (- 0 (val x)) 1))", "Invalid.\n>"},
      {"(EQ (bwand (val x) (val y)) (bwand (val y) (val x)))", "Valid.\n>"},
      {"(EQ (bwor (bwand (val x) 6) (bwxor (val x) 6)) (bwor (val x) 6))", "Valid.\n>"},
      {"(IMPLIES " + in32 + " (EQ (+ (bwxor (val x) 6) (* 2 (bwand (val x) 6))) (+ (val x) 6)))", "Valid.\n>"},
      {"(IMPLIES " + in32y + " (EQ (bwand (val y) (bwnot (val y))) 0))", "Valid.\n>"},
      // Ranges and single bits.
      {"(AND (>= (bwand (val x) 7) 0) (<= (bwand (val x) 7) 7))", "Valid.\n>"},
      {"(IMPLIES (NEQ (bwand (val x) 1) 0) (EQ (bwand (val x) 1) 1))", "Valid.\n>"},
      {"(IMPLIES (EQ (bwand (val x) 1) 0) (EQ (bwand (+ (val x) 1) 1) 1))", "Valid.\n>"},
      {"(IMPLIES (< (bwand (val x) 255) 0) FALSE)", "Valid.\n>"},
      {"(<= -2147483648 (bwor (val x) (val y)))", "Valid.\n>"},
      {"(< (bwor (val x) (val y)) 2147483648)", "Valid.\n>"},
      {"(IMPLIES (> (val x) 0) (> (bwand (val x) 2147483647) 0))", "Invalid.\n>"},
      // Formulas as operands are 1 or 0.
      {"(EQ (bwand (< 1 2) 1) 1)", "Valid.\n>"},
  };
  StandIn s;
  s.Read();
  for (const Row& r : rows) EXPECT_EQ(s.Ask(r.line), r.reply) << r.line;
  // Each operator has one arity.
  for (const char* bad : {"(EQ (bwand 1) 1)", "(EQ (bwnot 1 2) 1)", "(EQ (lsh 1 2 3) 1)", "(rsh)"}) {
    std::string r = s.Ask(bad);
    EXPECT_EQ(r.rfind("error: wrong number of arguments to ", 0), 0u) << bad << " -> " << r;
  }
  EXPECT_EQ(s.Ask("(EQ (bwand 3 1) 1)"), "Valid.\n>");
}

// C's division truncates toward zero, and the remainder takes the sign of
// the dividend.
TEST(StandIn, DivisionAndRemainderTruncateTowardZero) {
  const std::vector<std::pair<std::string, const char*>> rows = {
      {"(EQ (cdiv 7 2) 3)", "Valid.\n>"},
      {"(EQ (cmod 7 2) 1)", "Valid.\n>"},
      {"(EQ (cdiv -7 2) -3)", "Valid.\n>"},
      {"(EQ (cmod -7 2) -1)", "Valid.\n>"},
      {"(EQ (cdiv 7 -2) -3)", "Valid.\n>"},
      {"(EQ (cmod 7 -2) 1)", "Valid.\n>"},
      {"(EQ (cdiv -7 -2) 3)", "Valid.\n>"},
      {"(EQ (cmod -7 -2) -1)", "Valid.\n>"},
      {"(EQ (cdiv -8 2) -4)", "Valid.\n>"},
      {"(EQ (cmod -8 2) 0)", "Valid.\n>"},
      {"(EQ (cdiv -7 2) -4)", "Invalid.\n>"},
      // a == (a / b) * b + a % b wherever b is not 0.
      {"(IMPLIES (NEQ (val b) 0) (EQ (val a) (+ (* (cdiv (val a) (val b)) (val b)) (cmod (val a) (val b)))))",
       "Valid.\n>"},
      {"(IMPLIES (EQ (cmod (val n) 2) 0) (EQ (bwand (val n) 1) 0))", "Valid.\n>"},
      {"(IMPLIES (>= (val n) 0) (>= (cmod (val n) 2) 0))", "Valid.\n>"},
      {"(>= (cmod (val n) 2) 0)", "Invalid.\n>"},
  };
  StandIn s;
  s.Read();
  for (const auto& [line, reply] : rows) EXPECT_EQ(s.Ask(line), reply) << line;
  EXPECT_EQ(s.Ask("(EQ (cdiv 1) 1)").rfind("error: wrong number of arguments to ", 0), 0u);
}

TEST(StandIn, PointerAxiomsAreInstantiatedByTriggersOnly) {
  StandIn s;
  s.Read();
  for (const char* a : kPointerAxioms) EXPECT_EQ(s.Ask(a), ">") << a;
  Expect(s, {
      // Complete instantiation would make the background contradictory.
      {"(IMPLIES (EQ (val x) 0) FALSE)", "Invalid.\n>"},
      {"(IMPLIES TRUE FALSE)", "Invalid.\n>"},
      {"(EQ (val (deref (address x))) (val x))", "Valid.\n>"},
      {"(IMPLIES (AND (DISTINCT p q) (EQ (val r) (address p))) (NEQ (val r) (address q)))",
       "Valid.\n>"},
      {"(IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) (address p)) 0) (NEQ (address p) 0))",
       "Valid.\n>"},
      {"(NEQ (address (extract (deref (val p)) 0)) (address (extract (deref (val p)) 1)))",
       "Valid.\n>"},
      {"(IMPLIES (EQ (proc_1 (val simplify_valid_ptr) (val p)) 0) (EQ (val (extract (deref (val p)) "
       "3)) 0))",
       "Valid.\n>"},
      {"(IMPLIES (EQ (val p) (address q)) (EQ (val (deref (val p))) (val q)))", "Valid.\n>"},
      // Nothing makes every stored value a valid pointer, or validity
      // survive any offset: null and valid pointers both stay possible.
      {"(NEQ (val (deref (+ (val b) 3))) 0)", "Invalid.\n>"},
      {"(IMPLIES (EQ (val p) 0) FALSE)", "Invalid.\n>"},
      {"(IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) (val p)) 0) FALSE)", "Invalid.\n>"},
      {"(IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) (val p)) 0) (NEQ (proc_1 (val "
       "simplify_valid_ptr) (+ (val p) (val y))) 0))",
       "Invalid.\n>"},
  });
}

// A query that runs out of time is not proved, and leaves nothing behind:
// the next queries see the background and the pushed facts, and are
// proved. On a busy host an easy query may run out of time as well, so it
// gets a few tries; a prover that stays broken never proves it.
TEST(StandIn, EveryTimeOutLeavesAWorkingSolver) {
  const char* hard =
      "(IMPLIES (AND (> x 0) (> y 0) (> z 0)) (NEQ (+ (* x x x) (* y y y)) (* z z z)))";
  const char* easy[] = {
      "(IMPLIES (EQ (val x) 1) (< (val x) 2))",
      "(EQ (val k) 4)",
      "(IMPLIES (EQ (val p) (address q)) (EQ (val (deref (val p))) (val q)))",
  };
  auto provedWithin = [](StandIn& s, const char* q) {
    for (int tries = 0; tries < 25; ++tries)
      if (s.Ask(q) == "Valid.\n>") return true;
    return false;
  };
  for (const char* timeout : {"2", "5"}) {
    for (bool pointers : {false, true}) {
      SCOPED_TRACE(std::string(timeout) + (pointers ? " ms, pointers" : " ms"));
      StandIn s({std::string("ZORVA_SIMPLIFY_TIMEOUT=") + timeout});
      s.Read();
      size_t n = pointers ? sizeof kPointerAxioms / sizeof kPointerAxioms[0] : 2;
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(s.Ask(kPointerAxioms[i]), ">");
      ASSERT_EQ(s.Ask("(BG_PUSH (EQ (val k) 4))"), ">");
      for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(s.Ask(hard), "Invalid.\n>") << round;
        for (const char* q : easy) ASSERT_TRUE(provedWithin(s, q)) << round << ": " << q;
        ASSERT_EQ(s.Ask("(EQ (val k) 5)"), "Invalid.\n>") << round;
      }
      EXPECT_EQ(WEXITSTATUS(s.Finish()), 0);
      EXPECT_EQ(s.Stderr(), "");
    }
  }
}

// A quantifier is never dropped: one without a usable trigger is left to
// the solver, as a query and as a background fact.
TEST(StandIn, QuantifiersWithoutTriggersAreKept) {
  StandIn s;
  s.Read();
  Expect(s, {
      {"(FORALL (x) (> x 0))", "Invalid.\n>"},
      {"(FORALL (x) (EQ (+ x 0) x))", "Valid.\n>"},
      {"(FORALL (x y) (IMPLIES (< x y) (<= x y)))", "Valid.\n>"},
      {"(NOT (FORALL (x) (> x 0)))", "Invalid.\n>"},
      // Its negation holds of x = 0: the background stays satisfiable.
      {"(BG_PUSH (NOT (FORALL (x) (> x 0))))", ">"},
      {"FALSE", "Invalid.\n>"},
      {"(EQ (val y) 0)", "Invalid.\n>"},
  });
}

// Nesting is bounded: a line deeper than the bound gets an error reply,
// never a crash, and the prover carries on.
TEST(StandIn, DeepNestingIsRefused) {
  StandIn s;
  s.Read();
  auto nots = [](size_t d) {
    std::string t;
    for (size_t i = 0; i < d; ++i) t += "(NOT ";
    return t + "FALSE" + std::string(d, ')');
  };
  auto sum = [](size_t d) {
    std::string t;
    for (size_t i = 0; i < d; ++i) t += "(+ 1 ";
    return "(>= " + t + "0" + std::string(d, ')') + " 0)";
  };
  EXPECT_EQ(s.Ask(nots(9000)), "Invalid.\n>");
  EXPECT_EQ(s.Ask(nots(9001)), "Valid.\n>");
  EXPECT_EQ(s.Ask(sum(9000)), "Valid.\n>");
  for (size_t d : {10001u, 50000u, 2000000u}) {
    std::string r = s.Ask(nots(d));
    EXPECT_EQ(r.compare(0, 6, "error:"), 0) << d << ": " << r.substr(0, 80);
    EXPECT_EQ(r.find('>'), r.size() - 1);
  }
  std::string r = s.Ask("(BG_PUSH " + nots(60000) + ")");
  EXPECT_EQ(r.compare(0, 6, "error:"), 0) << r.substr(0, 80);
  EXPECT_EQ(s.Ask("(EQ (val w) (val w))"), "Valid.\n>");
  EXPECT_EQ(s.Ask("FALSE"), "Invalid.\n>");
  EXPECT_EQ(WEXITSTATUS(s.Finish()), 0);
}

TEST(StandIn, NonlinearAndTimeOut) {
  StandIn s({"ZORVA_SIMPLIFY_TIMEOUT=300"});
  s.Read();
  Expect(s, {
      {"(IMPLIES (AND (EQ (val x) 2) (EQ (val y) 3)) (EQ (* (val x) (val y)) 6))", "Valid.\n>"},
      {"(IMPLIES (> (val x) 1) (> (* (val x) (val x)) (val x)))", "Valid.\n>"},
      {"(EQ (* (val x) (val x)) 2)", "Invalid.\n>"},
      // Beyond the solver: given up after the time-out, not proved.
      {"(IMPLIES (AND (> x 0) (> y 0) (> z 0)) (NEQ (+ (* x x x) (* y y y)) (* z z z)))",
       "Invalid.\n>"},
      {"(IMPLIES (EQ (val x) 1) (< (val x) 2))", "Valid.\n>"},
  });
}

TEST(StandIn, MalformedLinesAreReportedWithoutAVerdict) {
  std::string log;
  {
    char tmpl[] = "/tmp/standinlog.XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    log = tmpl;
  }
  StandIn s({"ZORVA_SIMPLIFY_LOG=" + log});
  s.Read();
  for (const char* bad : {"(AND (EQ (val Valid) 1)", "(EQ Invalid 1))", ")", "", "   ",
                          "(EQ (val x))", "(NOT a b)", "((f) x)", "(FORALL x (EQ x x))",
                          "(3 x)", "(BG_PUSH)", "(EQ (> x 0) (BG_PUSH x))", "(+)",
                          "(BG_PUSH (EQ (val w) 0)", "(> x)", "(>= x 1 2)", "(< x)"}) {
    std::string r = s.Ask(bad);
    EXPECT_EQ(r.find("Valid"), std::string::npos) << bad << " -> " << r;
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), '>');
    EXPECT_EQ(r.find('>'), r.size() - 1) << r;
  }
  // Still answering, and the broken push left nothing behind.
  EXPECT_EQ(s.Ask("(EQ (val w) (val w))"), "Valid.\n>");
  EXPECT_EQ(s.Ask("(EQ (val w) 0)"), "Invalid.\n>");
  EXPECT_EQ(WEXITSTATUS(s.Finish()), 0);
  EXPECT_EQ(s.Stderr(), "");
  std::ifstream f(log);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("(EQ (val w) (val w))\n  Valid."), std::string::npos) << text.str();
  std::remove(log.c_str());
}

}  // namespace
