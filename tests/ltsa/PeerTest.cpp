// ltsa-peer run on scripted children: the exchange of rounds and answers,
// the log, the exit status, broken pipes and the time-out.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// An unset variable gives ".", which also keeps a null pointer away from the std::string
// constructor, which must not get one. A variable that is set but empty gives the empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : ".";
}

// Takes the bytes as they are. A file that cannot be opened gives the empty string, so a caller
// cannot tell a missing log from an empty one.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces earlier content. The stream is flushed and closed on return, so a child started
// afterwards reads the whole text.
void Spit(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// An empty needle is found in any text, so a table row with "" as its expected piece puts no
// condition on that output.
bool Has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

struct PeerRun {
  // Stays -1 when fork or waitpid fails. The offset keeps a peer that was itself killed apart from
  // one that reports its child's death: SIGTERM (15) gives 1015 for the first and 128 + 15 = 143
  // for the second.
  int rc = -1;  // exit status, or 1000 + signal
  std::string out, err;
  double seconds = 0;
};

// A violated round: the component's act_3 is not offered by the property.
const char* const kBadRound =
    "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
    "State_0x10 = ( act_3 -> State_0x20 | act_4 -> State_0x10 ),\n"
    "State_0x20 = ( act_9 -> STOP ).\n"
    "\n"
    "property State_Spec = ( act_4 -> State_Spec ) \n"
    " + {act_3 , act_4 }.\n"
    "\n"
    "|| M1 = (INIT_1).\n"
    "|| P1 = (State_Spec).\n";

// The component loops on act_4, which the property offers. act_3 is in the property's alphabet but
// the component never takes it, so the computed answer is that the property holds.
const char* const kGoodRound =
    "INIT_1 = ( initial_act_9 -> State_0x10 ),\n"
    "State_0x10 = ( act_4 -> State_0x10 ).\n"
    "\n"
    "property State_Spec = ( act_4 -> State_Spec ) \n"
    " + {act_3 , act_4 }.\n"
    "\n"
    "|| M1 = (INIT_1).\n"
    "|| P1 = (State_Spec).\n";

// Gives each test a fresh directory holding the two round files. Start makes it the working
// directory of the peer, and so of the child, which is why the tests name bad.fsp, answer.txt and
// peer.log without a path.
class Peer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ltsa-peer-test.XXXXXX";
    // mkdtemp writes the final name over the X's, so tmpl has to be a writable array and dir_ can
    // be taken from it only after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Spit(dir_ / "bad.fsp", kBadRound);
    Spit(dir_ / "good.fsp", kGoodRound);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The tests pass this script a round file, a number of rounds and an exit status. A signal name
  // in place of the status stands for a child that dies by that signal.
  static std::string Child() { return Env("ZORVA_SOURCE") + "/tests/ltsa/child.sh"; }

  // Runs the peer in the test directory with the default SIGPIPE action, so
  // that the peer's own handling is what counts.
  PeerRun Start(const std::vector<std::string>& args) {
    std::string tool = Env("ZORVA_BUILD") + "/ltsa-peer";
    std::vector<std::string> store{tool};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of store, so store must be complete before this loop:
    // growing it later could move the strings and leave argv dangling.
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::path out = dir_ / ".out", err = dir_ / ".err";
    timespec t0{}, t1{};
    // The monotonic clock is not moved by changes to the wall time. Reading it before the fork
    // counts the peer's start-up as part of the run.
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid == 0) {
      // An ignored signal stays ignored across execv. Without this line the broken-pipe test could
      // pass merely because the test runner was started with SIGPIPE ignored.
      signal(SIGPIPE, SIG_DFL);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int n = open("/dev/null", O_RDONLY);
      // _exit skips the exit handlers and the buffered output copied from the test process, which
      // would otherwise run or be written a second time. 126 marks a run that never reached the
      // peer.
      if (o < 0 || e < 0 || n < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      dup2(n, 0);
      dup2(o, 1);
      dup2(e, 2);
      execv(tool.c_str(), argv.data());
      _exit(126);
    }
    PeerRun r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s it is 1 + (-0.8) =
    // 0.2.
    r.seconds = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  std::string Log() const { return Slurp(dir_ / "peer.log"); }

  fs::path dir_;
};

TEST_F(Peer, RoundTripWithComputedAnswer) {
  // Two rounds, then exit status 3, which the peer must hand on as its own.
  PeerRun r = Start({"--log", "peer.log", "--", "/bin/bash", Child(), "bad.fsp", "2", "3"});
  EXPECT_EQ(r.rc, 3);
  const std::string answer =
      "LTSA_PROPERTY_DOES_NOT_HOLD\ninitial_act_9\nact_3\nEND_COUNTEREXAMPLE\n";
  // The child prints what it reads, one token to a line with the round's number, so this output
  // shows that the answers arrived: one opening line and 2 * 4 answer lines.
  std::string want = "child started\n";
  for (const char* round : {"1", "2"})
    for (const char* t : {"LTSA_PROPERTY_DOES_NOT_HOLD", "initial_act_9", "act_3", "END_COUNTEREXAMPLE"})
      want += std::string("round ") + round + ": " + t + "\n";
  EXPECT_EQ(r.out, want);
  // Ordinary messages pass to the peer's standard error, not to the log.
  EXPECT_EQ(r.err, "Simplify process started ...\n");
  std::string log;
  for (const char* round : {"1", "2"}) {
    log += std::string("ROUND ") + round + "\n" + kBadRound + "END_ZORVA_OUTPUT\n";
    log += std::string("ANSWER ") + round + "\n" + answer + "COUNTEREXAMPLE_VALID\n";
  }
  // The whole log is compared, so any line added to its format, or any change in the order of
  // rounds and answers, has to be repeated here.
  EXPECT_EQ(Log(), log);
}

TEST_F(Peer, AnswerModes) {
  // Leading blanks, a space and a tab separate the actions here. The log must keep them as
  // written, while the child's output shows the same actions as separate tokens.
  Spit(dir_ / "answer.txt", "LTSA_PROPERTY_DOES_NOT_HOLD\n  initial_act_1 act_40000\tact_x\nEND_COUNTEREXAMPLE\n");
  // Has no END_COUNTEREXAMPLE, so the child goes on reading after act_5 until its input ends.
  Spit(dir_ / "partial.txt", "LTSA_PROPERTY_DOES_NOT_HOLD\nact_5\n");
  Spit(dir_ / "broken.fsp", "INIT_1 = ( initial_act_9 -> STOP ).\n|| M1 = (INIT_2).\n");
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    const char* round;
    std::vector<std::string> tokens;  // per round, "" between rounds
    std::vector<std::string> log;     // pieces the log holds
    const char* err;                  // piece of the peer's standard error
  };
  const std::vector<Case> cases = {
      {"computed holds", {}, "good.fsp",
       {"LTSA_PROPERTY_HOLDS", "", "LTSA_PROPERTY_HOLDS"},
       {"ANSWER 1\nLTSA_PROPERTY_HOLDS\nROUND 2\n"}, ""},
      {"holds regardless", {"--answer", "holds"}, "bad.fsp",
       {"LTSA_PROPERTY_HOLDS", "", "LTSA_PROPERTY_HOLDS"}, {"ANSWER 2\nLTSA_PROPERTY_HOLDS\n"}, ""},
      {"close at once", {"--answer", "close"}, "bad.fsp",
       {"end of input", "", "end of input"}, {"ROUND 1\n", "NO ANSWER 1\n", "ROUND 2\n", "NO ANSWER 2\n"}, ""},
      {"script sent verbatim to each round", {"--answer", "script:answer.txt"}, "good.fsp",
       {"LTSA_PROPERTY_DOES_NOT_HOLD", "initial_act_1", "act_40000", "act_x", "END_COUNTEREXAMPLE", "",
        "LTSA_PROPERTY_DOES_NOT_HOLD", "initial_act_1", "act_40000", "act_x", "END_COUNTEREXAMPLE"},
       {"ANSWER 1\nLTSA_PROPERTY_DOES_NOT_HOLD\n  initial_act_1 act_40000\tact_x\nEND_COUNTEREXAMPLE\n"
        "COUNTEREXAMPLE_VALID\nROUND 2\n"},
       ""},
      {"script cut off after one round", {"--answer", "script:partial.txt", "--rounds", "1"}, "good.fsp",
       {"LTSA_PROPERTY_DOES_NOT_HOLD", "act_5", "end of input", "", "end of input"},
       {"ANSWER 1\nLTSA_PROPERTY_DOES_NOT_HOLD\nact_5\nROUND 2\n"}, ""},
      {"round that does not parse", {}, "broken.fsp", {"end of input", "", "end of input"},
       {"ERROR line 2: undefined process INIT_2\nNO ANSWER 1\n"},
       "ltsa-peer: round 1: line 2: undefined process INIT_2; no answer\n"},
      {"state bound", {"--max-states", "1"}, "bad.fsp", {"end of input", "", "end of input"},
       {"ERROR more than 1 states\nNO ANSWER 1\n"}, "more than 1 states"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--log", "peer.log"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    for (const char* a : {"--", "/bin/bash"}) args.push_back(a);
    args.push_back(Child());
    for (const char* a : {c.round, "2", "0"}) args.push_back(a);
    PeerRun r = Start(args);
    EXPECT_EQ(r.rc, 0);
    std::string want = "child started\n";
    int round = 1;
    // An empty token moves on to the next round: {"A", "", "B"} becomes "round 1: A" and "round 2:
    // B".
    for (const std::string& t : c.tokens) {
      if (t.empty()) {
        ++round;
        continue;
      }
      want += "round " + std::to_string(round) + ": " + t + "\n";
    }
    EXPECT_EQ(r.out, want);
    std::string log = Log();
    for (const std::string& piece : c.log) EXPECT_TRUE(Has(log, piece)) << piece << "\nin\n" << log;
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
  }
}

TEST_F(Peer, ExitStatusOfTheProgram) {
  struct Case {
    std::vector<std::string> program;
    int rc;
    const char* err;
  };
  // A normal exit status passes through unchanged, even one above 128 such as 200. Death by a
  // signal becomes 128 + signal, so KILL (9) gives 137, and a program that cannot be run gives
  // 127.
  const std::vector<Case> cases = {
      {{"/bin/bash", Child(), "none", "0", "0"}, 0, ""},
      {{"/bin/bash", Child(), "none", "0", "7"}, 7, ""},
      {{"/bin/bash", Child(), "none", "0", "TERM"}, 128 + SIGTERM, ""},
      {{"/bin/bash", Child(), "none", "0", "KILL"}, 128 + SIGKILL, ""},
      {{"/bin/bash", "-c", "exit 200"}, 200, ""},
      {{"/nonexistent/zorva"}, 127, "ltsa-peer: cannot run /nonexistent/zorva"},
      // PROGRAM is a path: no search of PATH.
      {{"bash", "-c", "exit 0"}, 127, "ltsa-peer: cannot run bash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.back());
    std::vector<std::string> args{"--"};
    args.insert(args.end(), c.program.begin(), c.program.end());
    PeerRun r = Start(args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
  }
}

TEST_F(Peer, AnswerToAClosedPipe) {
  // The child closes its input before the round; the answer meets a pipe
  // without reader, which must not end the peer.
  PeerRun r = Start({"--log", "peer.log", "--", "/bin/bash", "-c",
                 "exec 0<&-; cat bad.fsp >&2; echo END_ZORVA_OUTPUT >&2; sleep 0.2; exit 5"});
  // The child's own status shows that the peer outlived the failed write. A peer ended by SIGPIPE
  // (13) would give 1013 here.
  EXPECT_EQ(r.rc, 5);
  EXPECT_TRUE(Has(Log(), "ERROR answer not delivered: Broken pipe\n")) << Log();
}

TEST_F(Peer, UnfinishedRoundAtEndOfInput) {
  PeerRun r = Start({"--log", "peer.log", "--", "/bin/bash", "-c",
                 "echo 'INIT_1 = ( act_1 -> STOP ).' >&2; printf 'ERROR: gave up' >&2; exit 4"});
  EXPECT_EQ(r.rc, 4);
  // The child's last line has no newline, yet both outputs must end with one. With no
  // END_ZORVA_OUTPUT the text is not a round, so it goes to the log under its own heading and to
  // standard error.
  const std::string rest = "INIT_1 = ( act_1 -> STOP ).\nERROR: gave up\n";
  EXPECT_EQ(Log(), "INCOMPLETE ROUND\n" + rest);
  EXPECT_EQ(r.err, rest);
}

TEST_F(Peer, TimeOutKillsTheChild) {
  Spit(dir_ / "partial.txt", "LTSA_PROPERTY_DOES_NOT_HOLD\nact_5\n");
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    const char* script;
  };
  // Each script writes its pid and then replaces itself by exec, so the noted pid is that of the
  // process left waiting. The second case shows that end of file on the child's standard error
  // must not switch the time-out off.
  const std::vector<Case> cases = {
      {"silent child", {}, "echo $$ > pid; exec sleep 30"},
      {"child that closed its standard error", {}, "echo $$ > pid; exec 2>&-; exec sleep 30"},
      {"child waiting for the rest of an answer", {"--answer", "script:partial.txt"},
       "echo $$ > pid; cat bad.fsp >&2; echo END_ZORVA_OUTPUT >&2; exec cat >/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pid left by the case before would make the check below look at the wrong process.
    fs::remove(dir_ / "pid");
    std::vector<std::string> args{"--log", "peer.log", "--timeout", "0.5"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    for (const char* a : {"--", "/bin/bash", "-c"}) args.push_back(a);
    args.push_back(c.script);
    PeerRun r = Start(args);
    EXPECT_EQ(r.rc, 124);
    // Far above the limit of 0.5 seconds to allow for a slow machine, but below the 30 seconds of
    // sleep, so a peer that waits for the child to finish fails.
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_TRUE(Has(r.err, "ltsa-peer: time-out after 0.5 seconds, killed /bin/bash (pid ")) << r.err;
    EXPECT_TRUE(Has(Log(), "TIME-OUT\n"));
    pid_t pid = static_cast<pid_t>(std::atol(Slurp(dir_ / "pid").c_str()));
    // A missing or empty pid file reads as 0, and kill with pid 0 would address the test's own
    // process group.
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. A zombie still counts as existing, so ESRCH
    // means the child is both dead and reaped.
    bool gone = kill(pid, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "child " << pid << " still runs";
    if (!gone) kill(pid, SIGKILL);
  }
}

TEST_F(Peer, RefusesBadCommandLines) {
  // Covers a program without "--", "--" without a program, bad option values, an unknown option
  // and an option without its value. All must end with status 2 and the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {"/bin/true"},
      {"--"},
      {"--answer", "maybe", "--", "/bin/true"},
      {"--answer", "script:/nonexistent/answer", "--", "/bin/true"},
      {"--timeout", "0", "--", "/bin/true"},
      {"--timeout", "soon", "--", "/bin/true"},
      {"--max-states", "0", "--", "/bin/true"},
      {"--rounds", "-1", "--", "/bin/true"},
      {"--verbose", "1", "--", "/bin/true"},
      {"--log"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    PeerRun r = Start(args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(Has(r.err, "usage: ltsa-peer")) << r.err;
  }
}

}  // namespace
