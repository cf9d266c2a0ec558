// Messages, temporary names, text queries, timers and big integers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "BigInt.h"
#include "Child.h"
#include "Database.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

using namespace zorva;
using drvtest::RunChild;

namespace {

// Code that prints or ends the process runs inside RunChild, and the tests compare the text it
// printed, and mostly its exit status, with literal expectations, so a change of wording fails
// here. The fixture gives these tests a directory that is made before the test body and removed
// after it. Failed assertions go through gtest's death tests instead. The big integer tests run
// directly in the test process and need no directory; they mainly compare decimal text, because
// many of their values do not fit in a long.
class DriverUtil : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }
  std::string dir;
};

// The table fixes more than the removal of outer blanks: "a b" loses its last word, and three
// spaces come back as two. Text that already ends in a blank, such as "  a + b ", keeps its inner
// spaces, so callers should pass strings with that trailing blank.
TEST_F(DriverUtil, TrimString) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"x ", "x"},   {"  a + b ", "a + b"}, {"abc", "abc"}, {"", ""},
      {"   ", "  "}, {"a b", "a"},          {" ", ""},      {"  x", "x"},
  };
  for (auto& c : cases) EXPECT_EQ(Util::TrimString(c.in), c.out) << c.in;
}

// Numbering starts at 1 and grows by one per call. A name counts as temporary only if the prefix
// stands at its start, so "x_temp_var_1" is refused, while any number of escaped characters,
// including none, is accepted by EscapeChar.
TEST_F(DriverUtil, TempVarsAndNames) {
  auto r = RunChild(dir, [] {
    for (int i = 0; i < 3; ++i) printf("%s\n", Util::NewTempVar().c_str());
  });
  EXPECT_EQ(r.out, "temp_var_1\ntemp_var_2\ntemp_var_3\n");
  EXPECT_TRUE(Util::IsTempVar("temp_var_12"));
  EXPECT_FALSE(Util::IsTempVar("x_temp_var_1"));
  EXPECT_EQ(Util::EscapeChar("a|b|c", '|'), "a\\|b\\|c");
  EXPECT_EQ(Util::EscapeChar("abc", '|'), "abc");
  EXPECT_TRUE(Util::IsVpId("$VP"));
  EXPECT_FALSE(Util::IsVpId("VP"));
}

// A message prints when its level is not above VERBOSITY_LEVEL. The first two calls show that the
// starting level is 2: the message of level 3 is dropped and that of level 2 appears. At level 0
// only the level 0 message is left.
TEST_F(DriverUtil, MessagesFollowTheVerbosityLevel) {
  auto r = RunChild(dir, [] {
    Util::Message(3, "three %d\n", 3);
    Util::Message(2, std::string("two\n"));
    Database::VERBOSITY_LEVEL = 3;
    Util::Message(3, "three %s\n", "now");
    Database::VERBOSITY_LEVEL = 0;
    Util::Message(1, "one\n");
    Util::Message(0, "zero\n");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "two\nthree now\nzero\n");
}

// Util::Error does not return, so each call needs a child of its own. The closing "terminating
// normally" line follows the message even at verbosity 0, and both the format and the std::string
// overload give status 1.
TEST_F(DriverUtil, ErrorPrintsAtAnyLevelAndEndsWithStatusOne) {
  auto r = RunChild(dir, [] {
    Database::VERBOSITY_LEVEL = 0;
    Util::Error("ERROR: bad %s ...\n", "thing");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: bad thing ...\nterminating normally ...\n");
  r = RunChild(dir, [] { Util::Error(std::string("oops ...\n")); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "oops ...\nterminating normally ...\n");
}

// The variable is changed in the child only. The second call finds it unset and ends the process;
// its argument becomes the prefix of the error text.
TEST_F(DriverUtil, ToolRootComesFromTheEnvironmentAndIsRequired) {
  auto r = RunChild(dir, [] {
    setenv("ZORVAROOT", "/opt/tools", 1);
    Util::Message(0, Util::ToolRoot() + "\n");
    unsetenv("ZORVAROOT");
    Util::ToolRoot("ERROR: ");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "/opt/tools\nERROR: ZORVAROOT not set ... Aborting ...\n"
            "terminating normally ...\n");
}

// Read gives seconds, hence the factor 1000 when printing: 0.25 becomes 250.0. Forward adds the
// other timer's total to its own, so 1.0 and 0.25 give 1.25.
TEST_F(DriverUtil, TimerReadsForwardsAndPrintsMilliseconds) {
  Timer t;
  EXPECT_FALSE(t.IsRunning());
  t.Start();
  EXPECT_TRUE(t.IsRunning());
  t.Stop();
  EXPECT_FALSE(t.IsRunning());
  // Only a lower bound is checked, since the time between Start and Stop may be too short to
  // measure.
  EXPECT_GE(t.Read(), 0.0);
  Timer phase;
  phase.total = 0.25;
  Timer global;
  global.total = 1.0;
  global.Forward(phase);
  EXPECT_DOUBLE_EQ(global.Read(), 1.25);
  char buf[64];
  snprintf(buf, sizeof buf, "in %.1f milliseconds ...", phase.Read() * 1000);
  EXPECT_STREQ(buf, "in 250.0 milliseconds ...");
}

TEST_F(DriverUtil, TimerMisuseIsFatal) {
  struct {
    // A plain function pointer accepts only lambdas without captures, so each case has to create
    // its own timers.
    void (*fn)();
    const char* message;
  } cases[] = {
      {[] { Timer t; t.Start(); t.Start(); },
       "ERROR: trying to start a running timer ...\n"},
      {[] { Timer t; t.Start(); t.Read(); },
       "ERROR: trying to read a running timer ...\n"},
      {[] { Timer a, b; b.Start(); a.Forward(b); },
       "ERROR: trying to forward by a running timer ...\n"},
      {[] { Timer a, b; a.Start(); a.Forward(b); },
       "ERROR: trying to forward a running timer ...\n"},
  };
  // Each misuse ends the process, so every case gets a new child. The last two cases differ in
  // which side is running: the argument b in the third, the receiver a in the fourth.
  for (auto& c : cases) {
    auto r = RunChild(dir, c.fn);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(c.message) + "terminating normally ...\n");
  }
}

// The patterns are regular expressions matched against stderr, so the dot and plus signs are
// escaped. ZORVA_UNREACHABLE reports the condition as false and puts its reason on a line after
// the assertion text, whereas ZORVA_ASSERT quotes the condition as written in the source.
TEST(DriverAssert, UnreachableFailsAsAFalseAssertionAndGivesTheReason) {
  EXPECT_DEATH(ZORVA_UNREACHABLE("no such kind"),
               "UtilTest\\.cpp:[0-9]+: .*: Assertion `false' failed\\.\nno such kind\n");
  EXPECT_DEATH(ZORVA_ASSERT(1 + 1 == 3), "Assertion `1 \\+ 1 == 3' failed\\.\n");
}

TEST_F(DriverUtil, StatisticsBlock) {
  auto r = RunChild(dir, [] {
    Database::DISPLAY_STATISTICS = true;
    Statistics::globalTimer.Start();
    Statistics::verifyTimer.Start();  // still running: stopped first
    Statistics::iterations = 3;
    Statistics::tpCalls = 7;
    Statistics::seedBranches = 2;
    Statistics::maxStateNum = BigInt("123456789012345678901234567890", 10);
    // Has to come before Display, because reading a running timer is fatal, as TimerMisuseIsFatal
    // shows.
    Statistics::StopTimers();
    Statistics::Display();
  });
  EXPECT_EQ(r.status, 0);
  // Measured times vary from run to run, so they are masked before the comparison. The expected
  // block takes its numbers in the order iterations, seed branches, largest state number, tp
  // calls, which is not the order of the assignments above.
  EXPECT_EQ(drvtest::MaskTimes(r.out),
            drvtest::StatisticsBlock(3, 2, "123456789012345678901234567890",
                                     7));
}

TEST_F(DriverUtil, StatisticsExplanationAndSpecificationLines) {
  auto r = RunChild(dir, [] {
    Database::DISPLAY_STATISTICS = true;
    Database::EXPLAIN_CE = true;
    Database::specName = "Spec";
    // The callback hands back its counts through the two references, and they appear as "4 states
    // 5 transitions".
    Statistics::specDetails = [](int& s, int& t) {
      s = 4;
      t = 5;
      return true;
    };
    Statistics::depthIncreaseIterations = 9;
    Statistics::Display();
    // Display runs twice in one child, first with the starting CONF_TYPE and then for LTL, so the
    // output holds both blocks one after the other.
    Database::CONF_TYPE = Database::CONF_LTL;
    Statistics::Display();
  });
  EXPECT_EQ(r.status, 0);
  std::string out = drvtest::MaskTimes(r.out);
  EXPECT_NE(out.find("total LTS abstraction refinement time = T milliseconds\n"
                     "total explanation unwinding time = T milliseconds\n"
                     "total explanation search time = T milliseconds\n"
                     "number of depth increase iterations = 9\n"
                     "number of spurious check iterations = 0\n"
                     "total number of eliminating combinations = 0\n"),
            std::string::npos);
  const std::string spec = "specification details : 4 states 5 transitions\n";
  size_t first = out.find(spec);
  // Must stop the test on failure: npos + 1 wraps to 0, and the next search would then find
  // nothing and pass without having checked anything.
  ASSERT_NE(first, std::string::npos);
  // Printed for the simulation check only, not for the LTL one.
  EXPECT_EQ(out.find(spec, first + 1), std::string::npos);
}

// Division rounds toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2 + -1.
// Flooring would give -4 and 1 instead.
TEST(DriverBigInt, TruncatingDivisionAndText) {
  BigInt a(-7), b(2);
  EXPECT_EQ((a / b).ToString(), "-3");
  BigInt q, r;
  BigInt::TDivQR(q, r, a, b);
  EXPECT_EQ(q.ToString(), "-3");
  EXPECT_EQ(r.ToString(), "-1");
  EXPECT_EQ(BigInt().ToString(), "0");
  EXPECT_EQ(BigInt(-12).ToString(), "-12");
  EXPECT_EQ(BigInt(-12).ToSL(), -12);
  EXPECT_EQ((BigInt(5) - BigInt(8)).ToString(), "-3");
}

TEST(DriverBigInt, BeyondSixtyFourBits) {
  BigInt p(1);
  // The target is also an operand, so Mul must cope with aliasing. Forty factors of 1000 give
  // 10^120, a one and 120 zeros.
  for (int i = 0; i < 40; ++i) BigInt::Mul(p, p, BigInt(1000));
  EXPECT_EQ(p.ToString(), "1" + std::string(120, '0'));
  // Mixed-radix decoding in place: q is n.
  BigInt n("340282366920938463463374607431768211457", 10);  // 2^128 + 1
  BigInt two64("18446744073709551616", 10);
  BigInt digit;
  // The dividend doubles as the quotient: 2^128 + 1 divided by 2^64 leaves digit 1 and puts 2^64
  // back into n.
  BigInt::TDivQR(n, digit, n, two64);
  EXPECT_EQ(digit.ToString(), "1");
  EXPECT_EQ(n.ToString(), "18446744073709551616");
  BigInt neg("-340282366920938463463374607431768211457", 10);
  BigInt q, rem;
  BigInt::TDivQR(q, rem, neg, two64);
  EXPECT_EQ(q.ToString(), "-18446744073709551616");
  EXPECT_EQ(rem.ToString(), "-1");
  EXPECT_EQ((neg / two64).ToString(), "-18446744073709551616");
  BigInt s;
  BigInt::Add(s, two64, two64);
  BigInt::Add(s, s, BigInt(1));
  EXPECT_EQ(s.ToString(), "36893488147419103233");
  EXPECT_EQ((two64 * two64 + BigInt(1)).ToString(),
            "340282366920938463463374607431768211457");
  EXPECT_TRUE(two64 == BigInt("18446744073709551616", 10));
  EXPECT_TRUE(BigInt(-1) < two64);
}

// The set relies on operator< being numeric across sizes and signs; ordering by text would put
// "-1" before the long negative number.
TEST(DriverBigInt, SetOrderAndCopies) {
  std::set<BigInt> s = {BigInt(3), BigInt("-99999999999999999999999", 10),
                        BigInt(0), BigInt("99999999999999999999999", 10),
                        BigInt(-1)};
  std::string order;
  for (const BigInt& v : s) order += v.ToString() + " ";
  EXPECT_EQ(order,
            "-99999999999999999999999 -1 0 3 99999999999999999999999 ");
  BigInt a(5);
  BigInt b(a);
  b = b * BigInt(2);
  EXPECT_EQ(a.ToString(), "5");
  EXPECT_EQ(b.ToString(), "10");
  // Self-assignment must not release or overwrite the value before it is read.
  a = a;
  EXPECT_EQ(a.ToString(), "5");
}

TEST(DriverBigInt, WriteThenRead) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  BigInt v("-123456789012345678901234567890", 10);
  v.Write(f);
  // Blanks, tabs and newlines between two numbers must be skipped by Read.
  fputs("\n  \t", f);
  BigInt(42).Write(f);
  // C requires a repositioning or a flush between writing and reading the same stream.
  rewind(f);
  BigInt r1, r2;
  r1.Read(f);
  r2.Read(f);
  fclose(f);
  EXPECT_TRUE(r1 == v);
  EXPECT_EQ(r2.ToString(), "42");
}

// Values on either side of the largest and smallest long, reached by each
// operation from both sides, compare and print as one number would.
TEST(DriverBigInt, AcrossTheEdgeOfALong) {
  const BigInt max(LONG_MAX), min(LONG_MIN), one(1);
  const BigInt above("9223372036854775808", 10), below("-9223372036854775809", 10);
  struct Case {
    const char* what;
    BigInt got;
    const char* text;
    bool fits;
  };
  // Each row steps over or back across the edge; the expected texts assume a 64-bit long. The
  // smallest long divided or multiplied by -1 is included because its result is one more than the
  // largest long.
  const Case cases[] = {
      {"max + 1", max + one, "9223372036854775808", false},
      {"min - 1", min - one, "-9223372036854775809", false},
      {"above - 1", above - one, "9223372036854775807", true},
      {"below + 1", below + one, "-9223372036854775808", true},
      {"max * 2", max * BigInt(2), "18446744073709551614", false},
      {"(max * 2) / 2", (max * BigInt(2)) / BigInt(2), "9223372036854775807", true},
      {"min / -1", min / BigInt(-1), "9223372036854775808", false},
      {"above * -1", above * BigInt(-1), "-9223372036854775808", true},
      {"min * -1", min * BigInt(-1), "9223372036854775808", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.ToString(), c.text) << c.what;
    EXPECT_EQ(c.got.FitsSL(), c.fits) << c.what;
    // A value reached by arithmetic must equal the same value read from text, whichever form it
    // passed through on the way.
    EXPECT_TRUE(c.got == BigInt(c.text, 10)) << c.what;
  }
  EXPECT_TRUE(max < above);
  EXPECT_FALSE(above < max);
  EXPECT_TRUE(below < min);
  EXPECT_FALSE(min < below);
  EXPECT_TRUE(below < above);
  EXPECT_FALSE(max + one == max);
  EXPECT_TRUE(above - one == max);

  BigInt q, r;
  // The quotient leaves the range of a long although both operands fit in it, and the remainder is
  // still 0.
  BigInt::TDivQR(q, r, min, BigInt(-1));
  EXPECT_EQ(q.ToString(), "9223372036854775808");
  EXPECT_EQ(r.ToString(), "0");
  BigInt::TDivQR(q, r, above, BigInt(10));
  EXPECT_EQ(q.ToString(), "922337203685477580");
  EXPECT_EQ(r.ToString(), "8");
  EXPECT_TRUE(q.FitsSL());
  // In place, from the big form back to the small one.
  BigInt n = above;
  BigInt::TDivQR(n, r, n, BigInt(2));
  EXPECT_EQ(n.ToString(), "4611686018427387904");
  EXPECT_TRUE(n.FitsSL());
  // Assignment is checked in both directions: a small value over a big one, then a big value over
  // a small one.
  BigInt a = above;
  a = BigInt(3);
  EXPECT_EQ(a.ToString(), "3");
  a = below;
  EXPECT_EQ(a.ToString(), "-9223372036854775809");
  BigInt s;
  // The sum starts at 2^64 - 2 and gains 2, so s is both operand and target while already too big
  // for a long.
  BigInt::Add(s, max, max);
  BigInt::Add(s, s, BigInt(2));
  EXPECT_EQ(s.ToString(), "18446744073709551616");
}

}  // namespace
