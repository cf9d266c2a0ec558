// The installed prover stand-in on real queries, over its line protocol.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PointerAxioms.h"

namespace {

// One running stand-in; every read is bounded so a fault fails the test
// instead of hanging it.
class StandIn {
 public:
  explicit StandIn(const std::vector<std::string>& env = {}) {
    const char* build = std::getenv("ZORVA_BUILD");
    std::string prog = std::string(build ? build : ".") + "/root/theorem-prover/simplify/Simplify";
    char tmpl[] = "/tmp/standin.XXXXXX";
    dir = mkdtemp(tmpl);
    errPath = dir + "/stderr";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err, 2);
      close(in[1]);
      close(out[0]);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(prog.c_str(), prog.c_str(), "-nosc", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toFd = in[1];
    fromFd = out[0];
  }
  ~StandIn() {
    if (toFd >= 0) close(toFd);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(fromFd);
    std::string cmd = "rm -rf " + dir;
    if (std::system(cmd.c_str()) != 0) {
    }
  }

  // Everything up to and including the next '>'; "EOF" or "STUCK" when
  // there is none.
  std::string Read() {
    std::string r;
    for (;;) {
      pollfd p = {fromFd, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return r + "STUCK";
      char c;
      if (read(fromFd, &c, 1) != 1) return r + "EOF";
      r += c;
      if (c == '>') return r;
    }
  }
  std::string Ask(const std::string& line) {
    std::string l = line + "\n";
    if (write(toFd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "WRITE";
    return Read();
  }
  // Closes standard input and returns the exit status.
  int Finish() {
    close(toFd);
    toFd = -1;
    int st = 0;
    waitpid(pid, &st, 0);
    pid = -1;
    return st;
  }
  std::string Stderr() const {
    std::ifstream f(errPath);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string dir;

 private:
  pid_t pid = -1;
  int toFd = -1, fromFd = -1;
  std::string errPath;
};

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
      {"(EQ (bwor (val x) 0) (val x))", "Invalid.\n>"},
      // The same name at two arities is two symbols.
      {"(IMPLIES (EQ (g 1) 2) (EQ (g 1 1) 2))", "Invalid.\n>"},
      {"(IMPLIES (DISTINCT a b c) (NEQ a c))", "Valid.\n>"},
      {"(IMPLIES (DISTINCT a b c) (NEQ a 0))", "Invalid.\n>"},
      {"(DISTINCT a)", "Valid.\n>"},
  });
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
      {"(NEQ (val (deref (+ (val a) (val i)))) 0)", "Valid.\n>"},
      {"(IMPLIES (EQ (val p) (address q)) (EQ (val (deref (val p))) (val q)))", "Valid.\n>"},
  });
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
