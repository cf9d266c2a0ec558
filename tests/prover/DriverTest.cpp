// The prover driver against a scripted prover: start, query texts, reply
// classification, caches and counters, definition axioms, restarts and a
// prover that hangs, floods or dies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "PointerAxioms.h"

#include "Database.h"
#include "ExprBuild.h"
#include "ExprManager.h"
#include "FakeProver.h"
#include "GenericTP.h"
#include "InputProcessor.h"
#include "SimplifyTP.h"
#include "Statistics.h"

using namespace zt;
using zorva::Database;
using zorva::InputProcessor;
using zorva::SimplifyTP;
using zorva::Statistics;

namespace {

// Runs SimplifyTP against shell scripts that log what they read, then compares the log, the
// answers, the process id and the Statistics counters with expected values. A test creates its
// FakeProver before it initialises the driver, because the FakeProver constructor points ZORVAROOT
// at the script. The fixture resets the settings that the tests share. Fatal paths run in
// EXPECT_EXIT, whose child process exits in place of the test program.
const char* const* kBackground = kPointerAxioms;

class Driver : public testing::Test {
 protected:
  // Resets process-wide settings that tests below change. A leftover entry in enumValues, for
  // example, could add BG_PUSH lines to the exact logs that another test expects.
  void SetUp() override {
    Database::VERBOSITY_LEVEL = 0;
    Database::IGNORE_POINTERS = true;
    Database::THEOREM_PROVER_CACHE = false;
    Database::THEOREM_PROVER_CACHE_SIZE = 100000;
    Database::enumValues.clear();
    // These tests watch the exchange with scripted provers.
    SimplifyTP::decideLiterals = false;
    SimplifyTP::memoise = false;
  }
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists, so
  // false after a shutdown means that the child was waited for too. The test p > 0 keeps -1 away
  // from kill, where it would address many processes at once.
  static bool Alive(pid_t p) { return p > 0 && kill(p, 0) == 0; }
  // Callers pass an earlier Lines().size() as i to get just the lines logged since then. i must
  // not exceed v.size().
  static std::vector<std::string> From(const std::vector<std::string>& v, size_t i) {
    return std::vector<std::string>(v.begin() + static_cast<long>(i), v.end());
  }
};

TEST_F(Driver, StartPushesBackgroundAndShutdownReapsTheChild) {
  for (bool pointers : {false, true}) {
    SCOPED_TRACE(pointers);
    FakeProver fake;
    Database::IGNORE_POINTERS = !pointers;
    SimplifyTP tp;
    tp.Initialise();
    pid_t p = tp.GetPid();
    EXPECT_TRUE(Alive(p));
    std::vector<std::string> want = {"START -nosc"};
    // The first two axioms are pushed in both modes, the other five only with pointers on.
    for (size_t i = 0; i < (pointers ? 7u : 2u); ++i) want.push_back(kBackground[i]);
    // The script logs a line before it replies to it, so once the driver has read the reply the
    // line is already in the file.
    EXPECT_EQ(fake.Lines(), want);
    tp.Shutdown();
    EXPECT_FALSE(Alive(p));  // killed and reaped, not a zombie
    EXPECT_EQ(tp.GetPid(), -1);
    tp.Shutdown();  // no child: nothing is signalled
  }
}

TEST_F(Driver, QueryTexts) {
  // Only this exact text is answered "Valid.", so the one true answer in this test also confirms
  // how the query was written.
  FakeProver fake("    '(IMPLIES TRUE (NEQ (val x) 0))') printf '7: Valid.\\n>' ;;");
  SimplifyTP tp;
  tp.Initialise();
  P x = Id("x"), y = Id("y");
  // Empty lists become the neutral constants: TRUE for no antecedents, FALSE for no consequents.
  EXPECT_FALSE(tp.ProveImplies({}, {}));
  EXPECT_EQ(fake.Lines().back(), "(IMPLIES TRUE FALSE)");
  EXPECT_TRUE(tp.ProveImplies({}, {x.get()}));
  // The temporary P objects live until the end of the full expression, so the raw pointers in the
  // lists hold good during the call.
  EXPECT_FALSE(tp.ProveImplies({Bin(x, '<', y).get()}, {Bin(x, LE, y).get()}));
  EXPECT_EQ(fake.Lines().back(), "(IMPLIES (< (val x) (val y)) (<= (val x) (val y)))");
  // A plain value used as a formula is written as not equal to 0, unlike the comparisons above,
  // which stand as they are. Two entries are joined by AND on the left and by OR on the right.
  EXPECT_FALSE(tp.ProveImplies({x.get(), y.get()}, {x.get(), y.get()}));
  EXPECT_EQ(fake.Lines().back(),
            "(IMPLIES (AND (NEQ (val x) 0) (NEQ (val y) 0)) (OR (NEQ (val x) 0) (NEQ (val y) 0)))");
  tp.Shutdown();
}

TEST_F(Driver, PointerFacts) {
  FakeProver fake;
  Database::IGNORE_POINTERS = false;
  SimplifyTP tp;
  tp.Initialise();
  // Intern in this order so that x comes before y in expression order.
  zorva::Expr ex = zorva::ExprManager::GetIdExpr("x");
  zorva::Expr ey = zorva::ExprManager::GetIdExpr("y");
  // With a single identifier there is nothing to be distinct from, so only the validity fact for
  // its address is added.
  tp.ProveImplies({ex.GetExpr()}, {});
  EXPECT_EQ(fake.Lines().back(),
            "(IMPLIES (AND (NEQ (proc_1 (val simplify_valid_ptr) (address x)) 0) (NEQ (val x) 0)) "
            "FALSE)");
  // The facts are wrapped round the antecedent one after another: first DISTINCT, then the fact
  // for x, then the one for y, which therefore ends up outermost. Identifiers of the consequent
  // count as well.
  tp.ProveImplies({ex.GetExpr()}, {ey.GetExpr()});
  EXPECT_EQ(fake.Lines().back(),
            "(IMPLIES (AND (NEQ (proc_1 (val simplify_valid_ptr) (address y)) 0) (AND (NEQ (proc_1 "
            "(val simplify_valid_ptr) (address x)) 0) (AND (DISTINCT x y) (NEQ (val x) 0)))) (NEQ "
            "(val y) 0))");
  // One identifier, two lvalues: no DISTINCT, one fact per lvalue, the
  // later lvalue outermost.
  zorva::Expr pf(Arrow(Id("p"), "f").get());
  // There is no antecedent here, so the innermost part that the facts wrap is TRUE.
  tp.ProveImplies({}, {pf.GetExpr()});
  EXPECT_EQ(fake.Lines().back(),
            "(IMPLIES (AND (NEQ (proc_1 (val simplify_valid_ptr) (address (extract (deref (val p)) "
            "0))) 0) (AND (NEQ (proc_1 (val simplify_valid_ptr) (address p)) 0) TRUE)) (NEQ (val "
            "(extract (deref (val p)) 0)) 0))");
  tp.Shutdown();
}

// The verdict is 1 for proved, 0 for not proved and -1 when no line qualifies. A line qualifies
// only if it holds the word with its full stop and at most blanks and a number with a colon
// besides: "  12:Valid.  " counts, "x: Valid." does not. The prompt may follow directly, as in
// "Valid.>". Where both words have a line, as in "Invalid.\nValid.", the result is 1.
TEST(ReplyClassification, VerdictLinesOnly) {
  struct Case {
    const char* reply;
    int verdict;
  } cases[] = {
      {"Valid.\n>", 1},
      {"1: Valid.\n>", 1},
      {"\n  12:Valid.  \n>", 1},
      {"Invalid.\n>", 0},
      {"3: Invalid.\n>", 0},
      {"Counterexample:\n  (EQ x 0)\n2: Invalid.\n>", 0},
      {"Invalid.\nValid.\n>", 1},
      {"Valid.>", 1},
      {">", -1},
      {"Valid\n>", -1},
      {"not Valid.\n>", -1},
      {"the word Invalid. inside\n>", -1},
      {"x: Valid.\n>", -1},
      {"Invalid!\n>", -1},
      {"error: bad input\n>", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(SimplifyTP::ClassifyReply(c.reply), c.verdict) << c.reply;
}

// The steps run in order against one driver, and each relies on what the earlier ones left in the
// cache. Stores grow even with caching off, yet the first query after it is switched on still goes
// to the prover.
TEST_F(Driver, CachesAndCounters) {
  FakeProver fake("    *'(val v)'*) printf 'Valid.\\n>' ;;");
  SimplifyTP tp;
  tp.Initialise();
  P v = Id("v"), w = Id("w"), u = Id("u");
  const std::string qv = "(IMPLIES TRUE (NEQ (val v) 0))";
  const std::string qw = "(IMPLIES TRUE (NEQ (val w) 0))";
  const std::string qu = "(IMPLIES TRUE (NEQ (val u) 0))";
  struct Step {
    bool cache;
    int size;
    const P* e;
    bool answer;
    int calls, hits, stores;  // counter growth
    const std::string* sent;  // line that reaches the prover, or null
  } steps[] = {
      // Caching off: every query reaches the prover and counts as a call.
      {false, 100000, &v, true, 1, 0, 1, &qv},
      {false, 100000, &v, true, 1, 0, 1, &qv},
      // On: the second identical query is answered from the cache.
      {true, 100000, &v, true, 1, 0, 1, &qv},
      {true, 100000, &v, true, 0, 1, 0, nullptr},
      {true, 100000, &w, false, 1, 0, 1, &qw},
      {true, 100000, &w, false, 0, 1, 0, nullptr},
      // Size 0: a set holds at most one query, so w is pushed out by u.
      {true, 0, &u, false, 1, 0, 1, &qu},
      {true, 0, &w, false, 1, 0, 1, &qw},
      {true, 0, &v, true, 0, 1, 0, nullptr},
  };
  // The last step is still a hit with size 0: v is the one proved query, and the unproved u and w
  // push out only each other.
  for (const Step& s : steps) {
    Database::THEOREM_PROVER_CACHE = s.cache;
    Database::THEOREM_PROVER_CACHE_SIZE = s.size;
    // The counters are global and keep growing, so each step compares differences with a snapshot
    // taken just before it.
    int c = Statistics::tpCalls, h = Statistics::tpCacheHits, st = Statistics::tpCacheStores;
    size_t before = fake.Lines().size();
    EXPECT_EQ(tp.ProveImplies({}, {s.e->get()}), s.answer);
    EXPECT_EQ(Statistics::tpCalls - c, s.calls);
    EXPECT_EQ(Statistics::tpCacheHits - h, s.hits);
    EXPECT_EQ(Statistics::tpCacheStores - st, s.stores);
    auto lines = From(fake.Lines(), before);
    if (s.sent)
      EXPECT_EQ(lines, std::vector<std::string>{*s.sent});
    else
      EXPECT_TRUE(lines.empty());
  }
  // A literal the prover cannot read: not proved, nothing sent or counted.
  P str(new zorva::StrExpr("\"s\"", -1));
  int c = Statistics::tpCalls;
  size_t before = fake.Lines().size();
  EXPECT_FALSE(tp.ProveImplies({Bin(v, EQ, str).get()}, {v.get()}));
  EXPECT_EQ(Statistics::tpCalls, c);
  EXPECT_EQ(fake.Lines().size(), before);
  tp.Shutdown();
}

// BLUE is defined through RED, so a query that names only BLUE needs both definitions. A restart
// limit of 0 makes the first query replace the process, which shows that definitions are
// remembered per process and not per driver.
TEST_F(Driver, DefinitionAxiomsOncePerProcess) {
  FakeProver fake;
  Database::enumValues["RED"] = zorva::ExprManager::GetIntConstExpr(0);
  Database::enumValues["BLUE"] = zorva::Expr(Bin(Id("RED"), '+', Num(1)).get());
  SimplifyTP tp;
  tp.SetRestartLimit(0);
  tp.Initialise();
  P q = Bin(Id("BLUE"), EQ, Id("z"));
  size_t before = fake.Lines().size();
  tp.ProveImplies({q.get()}, {});
  auto lines = From(fake.Lines(), before);
  // Two definitions, the query, then START and two background axioms of the new process: 2 + 1 + 3
  // = 6. It is an ASSERT because the lines are indexed below.
  ASSERT_EQ(lines.size(), 6u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // line is left open except that it must mention RED.
  EXPECT_EQ(lines[0].rfind("(BG_PUSH (EQ (val BLUE) ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(val RED)"), std::string::npos);
  EXPECT_EQ(lines[1], "(BG_PUSH (EQ (val RED) 0))");
  EXPECT_EQ(lines[2], "(IMPLIES (EQ (val BLUE) (val z)) FALSE)");
  EXPECT_EQ(lines[3], "START -nosc");
  // The query crossed the limit of 0 bytes: a fresh process, which gets
  // the definitions again when they are next needed.
  EXPECT_EQ(fake.Count("START -nosc"), 2);
  before = fake.Lines().size();
  // The higher limit rules out another restart, so the two queries below log four lines: both
  // definitions once, then the query twice, since caching is off.
  tp.SetRestartLimit(SimplifyTP::RESTART_BYTES);
  tp.ProveImplies({q.get()}, {});
  tp.ProveImplies({q.get()}, {});
  lines = From(fake.Lines(), before);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(fake.Count("(BG_PUSH (EQ (val RED) 0))"), 2);
  tp.Shutdown();
}

TEST_F(Driver, RestartReplaysAxiomsAndKeepsAnswers) {
  FakeProver fake("    *'(val big)'*) printf 'Valid.\\n>' ;;");
  SimplifyTP tp;
  // The query below is 30 bytes long, so a limit of 50 is kept by the first one and crossed by the
  // second, at 60.
  tp.SetRestartLimit(50);
  tp.Initialise();
  P ax = Bin(Id("k"), EQ, Num(4));
  tp.AddAxiom(ax.get());
  pid_t first = tp.GetPid();
  P big = Bin(Id("big"), '>', Num(0));
  // 30 bytes: below the limit.
  EXPECT_TRUE(tp.ProveImplies({}, {big.get()}));
  EXPECT_EQ(tp.GetPid(), first);
  // The count is the length of the query text without its newline. The background and the axiom
  // pushed earlier are not part of it, or it would be higher than 30.
  EXPECT_EQ(tp.GetBytesSent(), 30u);
  // 60 bytes: the reply still answers, then the process is replaced.
  EXPECT_TRUE(tp.ProveImplies({}, {big.get()}));
  EXPECT_NE(tp.GetPid(), first);
  EXPECT_FALSE(Alive(first));
  EXPECT_EQ(tp.GetBytesSent(), 0u);
  auto lines = fake.Lines();
  std::vector<std::string> tail = {"START -nosc", kBackground[0], kBackground[1],
                                   "(BG_PUSH (EQ (val k) 4))"};
  // The axiom added by the caller follows the background in the new process, so later answers rest
  // on the same facts.
  EXPECT_EQ(From(lines, lines.size() - 4), tail);
  EXPECT_TRUE(tp.ProveImplies({}, {big.get()}));
  tp.Shutdown();
}

TEST_F(Driver, HungOrFloodingProverIsReplacedAndNotProved) {
  FakeProver fake(
      "    *'(val hang)'*) sleep 5 </dev/null >/dev/null 2>&1; printf 'Valid.\\n>' ;;\n"
      "    *'(val flood)'*) head -c 5000 /dev/zero | tr '\\0' x; sleep 5 </dev/null >/dev/null 2>&1 ;;\n"
      "    *'(val ok)'*) printf 'Valid.\\n>' ;;");
  SimplifyTP tp;
  // At most 1000 bytes and 300 ms per reply. "flood" breaks the first limit with 5000 characters,
  // "hang" the second by sleeping 5 seconds. The sleeps have their streams redirected so that they
  // do not hold the pipes open after the shell is gone.
  tp.SetReplyLimits(1000, 300);
  tp.Initialise();
  for (const char* name : {"hang", "flood"}) {
    SCOPED_TRACE(name);
    pid_t before = tp.GetPid();
    EXPECT_FALSE(tp.ProveImplies({}, {Id(name).get()}));
    EXPECT_NE(tp.GetPid(), before);
    EXPECT_FALSE(Alive(before));
    // A proved query directly after the failure shows that the replacement process is ready and
    // that no output of the old one is taken for its reply.
    EXPECT_TRUE(tp.ProveImplies({}, {Id("ok").get()}));
  }
  tp.Shutdown();
}

// A slow "Invalid." (half the time-out or more) or a lost reply is no
// refutation: it is counted as unknown and kept by no cache, so the same
// question goes to the prover again; a quick one is an answer.
TEST_F(Driver, SlowOrLostAnswersAreUnknownAndNotKept) {
  // Slow from 2 s on: a quick answer stays quick on a loaded host.
  setenv("ZORVA_SIMPLIFY_TIMEOUT", "4000", 1);
  FakeProver fake(
      "    *'(val slow)'*) sleep 2.2 </dev/null >/dev/null 2>&1; printf 'Invalid.\\n>' ;;\n"
      "    *'(val hang)'*) sleep 20 </dev/null >/dev/null 2>&1; printf 'Valid.\\n>' ;;");
  SimplifyTP tp;
  // The slow arm waits 2.2 s, between half of the 4000 ms limit and the whole of it, so its reply
  // arrives but comes too late to count as a refutation. The hang arm outlasts the limit.
  tp.SetReplyLimits(1000, 4000);
  tp.Initialise();
  // Cleared as soon as the prover has started, so that provers started by later tests do not
  // inherit the setting.
  unsetenv("ZORVA_SIMPLIFY_TIMEOUT");
  // The cache is on so that a repeated call to the prover can only mean that the answer was not
  // kept.
  Database::THEOREM_PROVER_CACHE = true;
  struct Case {
    const char* name;
    unsigned long unknown;  // growth of the unknown count per query
  } cases[] = {{"quick", 0}, {"slow", 1}, {"hang", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 2; ++round) {
      unsigned long u = zorva::TheoremProver::unknownAnswers;
      int calls = Statistics::tpCalls;
      EXPECT_FALSE(tp.ProveImplies({}, {Id(c.name).get()}));
      EXPECT_EQ(zorva::TheoremProver::unknownAnswers - u, c.unknown);
      // The second round is a cache hit only for an answer.
      EXPECT_EQ(Statistics::tpCalls - calls, round == 1 && c.unknown == 0 ? 0 : 1);
    }
  }
  tp.Shutdown();
}

// The script marks its first attempt with the file $0.seen, which lies beside it and outlasts the
// process, so the second process answers at once. The query may follow only after the definition
// has been accepted, hence the order START, background, definition, query.
TEST_F(Driver, DefinitionLostToARestartIsSentAgain) {
  // The first process hangs on the definition; the second takes it.
  FakeProver fake(
      "    '(BG_PUSH (EQ (val SLOW) 3))') if [ -e \"$0.seen\" ]; then printf '>'; else "
      ": > \"$0.seen\"; sleep 5 </dev/null >/dev/null 2>&1; fi ;;");
  Database::enumValues["SLOW"] = zorva::ExprManager::GetIntConstExpr(3);
  SimplifyTP tp;
  tp.SetReplyLimits(1000, 300);
  tp.Initialise();
  size_t before = fake.Lines().size();
  tp.ProveImplies({Id("SLOW").get()}, {});
  std::vector<std::string> want = {"(BG_PUSH (EQ (val SLOW) 3))", "START -nosc", kBackground[0],
                                   kBackground[1], "(BG_PUSH (EQ (val SLOW) 3))",
                                   "(IMPLIES (NEQ (val SLOW) 0) FALSE)"};
  EXPECT_EQ(From(fake.Lines(), before), want);
  tp.Shutdown();
}

TEST_F(Driver, RestartAmongDefinitionsSendsTheEarlierOnesAgain) {
  // A goes to the first process, which then hangs on B: the second process
  // needs both before the query.
  FakeProver fake(
      "    '(BG_PUSH (EQ (val B) 2))') if [ -e \"$0.seen\" ]; then printf '>'; else "
      ": > \"$0.seen\"; sleep 5 </dev/null >/dev/null 2>&1; fi ;;");
  Database::enumValues["A"] = zorva::ExprManager::GetIntConstExpr(1);
  Database::enumValues["B"] = zorva::ExprManager::GetIntConstExpr(2);
  SimplifyTP tp;
  tp.SetReplyLimits(1000, 300);
  tp.Initialise();
  size_t before = fake.Lines().size();
  // The definition that was interrupted is repeated first and the earlier one follows, so the
  // second process receives B before A.
  tp.ProveImplies({Bin(Id("A"), '<', Id("B")).get()}, {});
  std::vector<std::string> want = {"(BG_PUSH (EQ (val A) 1))",  "(BG_PUSH (EQ (val B) 2))",
                                   "START -nosc",               kBackground[0],
                                   kBackground[1],              "(BG_PUSH (EQ (val B) 2))",
                                   "(BG_PUSH (EQ (val A) 1))",  "(IMPLIES (< (val A) (val B)) FALSE)"};
  EXPECT_EQ(From(fake.Lines(), before), want);
  // Both are known to this process now.
  before = fake.Lines().size();
  tp.ProveImplies({Id("A").get(), Id("B").get()}, {});
  EXPECT_EQ(From(fake.Lines(), before),
            std::vector<std::string>{"(IMPLIES (AND (NEQ (val A) 0) (NEQ (val B) 0)) FALSE)"});
  tp.Shutdown();
}

TEST_F(Driver, AxiomsArePushedAsTermsAndReplayedInOrder) {
  FakeProver fake;
  SimplifyTP tp;
  // With a limit of 0, the empty query below is enough to force the restart whose replay is
  // checked.
  tp.SetRestartLimit(0);
  tp.Initialise();
  // No value-to-formula rule on pushed axioms.
  tp.AddAxiom(Id("x").get());
  tp.AddAxiom(Bin(Id("a"), NE, Id("b")).get());
  // Index 3 skips START and the two background axioms. The axiom x stays (val x), whereas a query
  // would have written (NEQ (val x) 0).
  EXPECT_EQ(From(fake.Lines(), 3), (std::vector<std::string>{"(BG_PUSH (val x))",
                                                             "(BG_PUSH (NEQ (val a) (val b)))"}));
  tp.ProveImplies({}, {});
  std::vector<std::string> tail = {"START -nosc", kBackground[0], kBackground[1],
                                   "(BG_PUSH (val x))", "(BG_PUSH (NEQ (val a) (val b)))"};
  auto lines = fake.Lines();
  EXPECT_EQ(From(lines, lines.size() - tail.size()), tail);
  tp.Shutdown();
}

// Meant for the body of an EXPECT_EXIT, which matches standard error only. Descriptor 1 is pointed
// there first so that text printed to standard output is matched as well.
void Query(SimplifyTP& tp, const P& e) {
  dup2(2, 1);
  tp.ProveImplies({}, {e.get()});
}

// Both replies end in the prompt but hold no verdict line, so waiting longer would not help. The
// driver prints the query and the reply and exits with 1.
TEST_F(Driver, UnknownReplyIsFatal) {
  FakeProver fake(
      "    *'(val a)'*) printf 'I think Valid perhaps\\n>' ;;\n"
      "    *'(val b)'*) printf 'oops>' ;;");
  SimplifyTP tp;
  tp.Initialise();
  EXPECT_EXIT(Query(tp, Id("a")), testing::ExitedWithCode(1),
              "antecedent : \\[\\]\nconsequent : \\[a\\]\nformula : \\(IMPLIES TRUE \\(NEQ \\(val "
              "a\\) 0\\)\\)\nunknown reply from Simplify : I think Valid perhaps\n>");
  EXPECT_EXIT(Query(tp, Id("b")), testing::ExitedWithCode(1), "unknown reply from Simplify : oops>");
  tp.Shutdown();
}

// Starts the prover inside the death-test child, because some of the failures tested with it
// already strike during Initialise.
void StartAndAsk() {
  dup2(2, 1);
  SimplifyTP tp;
  tp.Initialise();
  tp.ProveImplies({}, {Id("x").get()});
}

TEST_F(Driver, DeadOrMissingProverIsTheReadError) {
  {
    // Dies on its first query.
    FakeProver fake("    '(IMPLIES'*) exit 0 ;;");
    EXPECT_EXIT(StartAndAsk(), testing::ExitedWithCode(1), "ERROR: error reading from Simplify ...\n");
  }
  {
    // Gone before the background axioms: writing to it must not raise SIGPIPE.
    FakeProver fake("", "printf '>'; exit 0");
    EXPECT_EXIT(StartAndAsk(), testing::ExitedWithCode(1), "ERROR: error reading from Simplify ...\n");
  }
  {
    // The program cannot be executed: the child ends at once.
    FakeProver fake;
    std::string prog = fake.dir + "/theorem-prover/simplify/Simplify";
    std::remove(prog.c_str());
    EXPECT_EXIT(StartAndAsk(), testing::ExitedWithCode(1), "ERROR: error reading from Simplify ...\n");
  }
  {
    FakeProver fake;
    // The FakeProver constructor has just set the variable, so it has to be removed after the
    // object exists.
    unsetenv("ZORVAROOT");
    EXPECT_EXIT(StartAndAsk(), testing::ExitedWithCode(1),
                "ERROR: ZORVAROOT not set ... Aborting ...\n");
  }
}

TEST_F(Driver, StartsWithoutStandardInputAndOutput) {
  // Then the pipe ends get descriptors 0 and 1 themselves.
  FakeProver fake("    *'(val v)'*) printf 'Valid.\\n>' ;;");
  // pipe() hands out the lowest free descriptors, which is why closing 0 and 1 is enough to bring
  // the case about. The exit status carries the answer out of the child: 0 for proved, 3 for not
  // proved.
  EXPECT_EXIT(
      {
        close(0);
        close(1);
        SimplifyTP tp;
        tp.Initialise();
        bool ok = tp.ProveImplies({}, {Id("v").get()});
        _exit(ok ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// A query with a string literal merely counts as not proved, as CachesAndCounters shows; the same
// literal in an axiom ends the program.
TEST_F(Driver, AxiomThatCannotBeTranslatedIsFatal) {
  FakeProver fake;
  SimplifyTP tp;
  tp.Initialise();
  P bad = Bin(Id("x"), EQ, P(new zorva::StrExpr("\"s\"", -1)));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        tp.AddAxiom(bad.get());
      },
      testing::ExitedWithCode(1), "ERROR: unhandled exception in SimplifyTP ...\n");
  tp.Shutdown();
}

// Shares the set-up of Driver, but its tests go through the static functions of TheoremProver
// instead of a SimplifyTP object.
class Front : public Driver {};

// The order matters: the first three checks need that no prover has been initialised, the fourth
// that one has. Each misuse runs in a child process, so the prover type changed in the third check
// stays unchanged here.
TEST_F(Front, LifecycleAndMisuse) {
  using zorva::TheoremProver;
  FakeProver fake("    *'(val v)'*) printf 'Valid.\\n>' ;;");
  P v = Id("v");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheoremProver::ProveImplies({}, {v.get()});
      },
      testing::ExitedWithCode(1), "theorem prover not initialised ...");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheoremProver::AddAxiom(v.get());
      },
      testing::ExitedWithCode(1), "theorem prover not initialised ...");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Database::THEOREM_PROVER_USED = Database::THEOREM_PROVER_CVC;
        TheoremProver::Initialise(InputProcessor::CreateProver());
      },
      testing::ExitedWithCode(1), "unknown theorem prover type being initialised ...");
  EXPECT_EQ(fake.Lines().size(), 0u);  // nothing was started

  Database::THEOREM_PROVER_USED = Database::THEOREM_PROVER_SIMPLIFY;
  TheoremProver::Initialise(InputProcessor::CreateProver());
  // An ASSERT, because the next line uses the pointer.
  ASSERT_NE(TheoremProver::instance, nullptr);
  pid_t p = static_cast<SimplifyTP*>(TheoremProver::instance)->GetPid();
  EXPECT_TRUE(TheoremProver::ProveImplies({}, {v.get()}));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheoremProver::Initialise(InputProcessor::CreateProver());
      },
      testing::ExitedWithCode(1), "theorem prover already initialised ...");
  {
    std::ofstream f(".svc2__debug_info");
  }
  TheoremProver::Shutdown();
  EXPECT_EQ(TheoremProver::instance, nullptr);
  EXPECT_FALSE(Alive(p));
  // Shutdown also deletes this file from the working directory, and does so even without a prover,
  // as the second half checks.
  EXPECT_NE(access(".svc2__debug_info", F_OK), 0);
  {
    std::ofstream f(".svc2__debug_info");
  }
  TheoremProver::Shutdown();  // nothing to stop: only the file goes
  EXPECT_NE(access(".svc2__debug_info", F_OK), 0);
}

}  // namespace
