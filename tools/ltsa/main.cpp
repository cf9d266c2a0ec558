// ltsa-peer: runs a program with pipes on its standard input and error,
// reads the FSP rounds it writes to standard error and answers each with a
// verdict and, when the property fails, the shortest counterexample.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Fsp.h"

namespace {

const char* const kUsage =
    "usage: ltsa-peer [--log FILE] [--answer compute|holds|close|script:FILE]\n"
    "                 [--timeout SECONDS] [--max-states N] [--rounds N]\n"
    "                 -- PROGRAM ARGS...\n";
const char* const kEnd = "END_ZORVA_OUTPUT\n";
constexpr int kTimeoutStatus = 124;

// kHolds and kScript send the same text for each round without looking at it. kClose closes the
// program's input before the first round is read.
enum class Mode { kCompute, kHolds, kClose, kScript };

struct Options {
  std::string log;
  Mode mode = Mode::kCompute;
  std::string script;  // the answer text in script mode
  double timeout = 0;  // seconds; 0 = none
  std::size_t maxStates = 1000000;
  long rounds = -1;  // answered rounds before the pipe is closed; -1 = all
  std::vector<std::string> argv;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "ltsa-peer: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  out = s.str();
  // An empty file is no failure: it gives an empty script, which Answer passes on as "send nothing
  // and close".
  return !f.bad();
}

// strtoull takes a minus sign and wraps the value, so a leading '-' is refused. errno is cleared
// first because the call sets it on overflow but does not reset it on success.
unsigned long long Number(const std::string& opt, const std::string& v) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  if (v.empty() || *end || errno || v[0] == '-') Usage("bad number for " + opt + ": " + v);
  return n;
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) Usage("missing value for " + a);
    std::string v = argv[++i];
    if (a == "--log") {
      o.log = v;
    } else if (a == "--answer") {
      if (v == "compute") {
        o.mode = Mode::kCompute;
      } else if (v == "holds") {
        o.mode = Mode::kHolds;
      } else if (v == "close") {
        o.mode = Mode::kClose;
      } else if (v.compare(0, 7, "script:") == 0) {
        o.mode = Mode::kScript;
        // Read while the options are parsed, so an unreadable script ends the run before the
        // program is started.
        if (!ReadFile(v.substr(7), o.script)) Usage("cannot read " + v.substr(7));
      } else {
        Usage("bad answer mode " + v);
      }
    } else if (a == "--timeout") {
      char* end = nullptr;
      o.timeout = std::strtod(v.c_str(), &end);
      // The negated comparison refuses NaN along with zero and negative values.
      if (v.empty() || *end || !(o.timeout > 0) || !std::isfinite(o.timeout)) Usage("bad time-out " + v);
    } else if (a == "--max-states") {
      o.maxStates = Number(a, v);
      if (o.maxStates == 0) Usage("--max-states must be positive");
    } else if (a == "--rounds") {
      o.rounds = static_cast<long>(Number(a, v));
    } else {
      Usage("unknown option " + a);
    }
  }
  if (i >= argc) Usage("missing --");
  for (++i; i < argc; ++i) o.argv.push_back(argv[i]);
  if (o.argv.empty()) Usage("missing PROGRAM");
  return o;
}

// The monotonic clock keeps the deadline unaffected when the system time is set.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Owns the child process and the pipes to it. Run goes through start, reading and waiting in that
// order; the answers are sent from within the reading loop.
class Peer {
 public:
  explicit Peer(Options o) : o_(std::move(o)) {}

  int Run() {
    if (!o_.log.empty()) {
      // The 'e' opens the log close-on-exec, so the program does not inherit it.
      log_ = std::fopen(o_.log.c_str(), "we");
      if (!log_) {
        std::fprintf(stderr, "ltsa-peer: cannot write %s: %s\n", o_.log.c_str(), std::strerror(errno));
        return 2;
      }
    }
    if (o_.timeout > 0) deadline_ = Now() + o_.timeout;
    if (!Start()) return 2;
    if (o_.mode == Mode::kClose || o_.rounds == 0) CloseInput();
    ReadRounds();
    return Wait();
  }

 private:
  // The third pipe reports a failed execv. On success close-on-exec shuts its write end and the
  // parent reads 0 bytes; on failure the child sends errno through it.
  bool Start() {
    int in[2], err[2], report[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(report, O_CLOEXEC)) {
      std::perror("ltsa-peer: pipe");
      return false;
    }
    std::vector<char*> args;
    for (std::string& a : o_.argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
      std::perror("ltsa-peer: fork");
      return false;
    }
    if (pid_ == 0) {
      // main ignores SIGPIPE, and an ignored signal stays ignored across execv, so the program
      // gets the default back.
      signal(SIGPIPE, SIG_DFL);
      // A pipe end that already sits on its target keeps its close-on-exec
      // flag through dup2, so clear it instead.
      for (auto [fd, target] : {std::pair<int, int>{in[0], 0}, {err[1], 2}}) {
        int rc = fd == target ? fcntl(fd, F_SETFD, 0) : dup2(fd, target);
        if (rc < 0) _exit(127);
      }
      // execv does not search PATH, so PROGRAM has to be given as a path.
      execv(args[0], args.data());
      int e = errno;
      ssize_t w = write(report[1], &e, sizeof e);
      (void)w;
      // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
      // otherwise be run and flushed twice.
      _exit(127);
    }
    // The parent must drop its copies of the child's ends: with err[1] or report[1] still open
    // here, reading those pipes would never reach end of file.
    close(in[0]);
    close(err[1]);
    close(report[1]);
    in_ = in[1];
    err_ = err[0];
    int e = 0;
    ssize_t n;
    while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // A failed start still returns true. The child has left with 127, so ReadRounds finds end of
    // file and Wait passes that status on.
    if (n == static_cast<ssize_t>(sizeof e)) {
      std::fprintf(stderr, "ltsa-peer: cannot run %s: %s\n", args[0], std::strerror(e));
      Log("ERROR cannot run " + o_.argv[0] + "\n");
    }
    return true;
  }

  void Log(const std::string& s) {
    if (!log_) return;
    std::fputs(s.c_str(), log_);
    std::fflush(log_);
  }

  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // write may take only part of the text, so the loop goes on from off. A failure closes the pipe,
  // and later rounds are logged as unanswered.
  void Send(const std::string& s) {
    std::size_t off = 0;
    while (in_ >= 0 && off < s.size()) {
      ssize_t w = write(in_, s.data() + off, s.size() - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        Log("ERROR answer not delivered: " + std::string(std::strerror(errno)) + "\n");
        CloseInput();
        return;
      }
      off += static_cast<std::size_t>(w);
    }
  }

  // Answer text, or "" to send nothing and close the pipe.
  std::string Answer(const std::string& round) {
    switch (o_.mode) {
      case Mode::kHolds:
        return "LTSA_PROPERTY_HOLDS\n";
      case Mode::kScript:
        return o_.script;
      case Mode::kClose:
        return "";
      case Mode::kCompute:
        break;
    }
    std::string fsp = round.substr(0, round.size() - std::strlen(kEnd));
    try {
      ltsa::Verdict v = ltsa::Check(ltsa::Parse(fsp), o_.maxStates);
      // The answer format has no line for an exhausted search, so nothing is sent; OnRound then
      // closes the pipe.
      if (v.kind == ltsa::Verdict::kBound) {
        Complain("more than " + std::to_string(o_.maxStates) + " states");
        return "";
      }
      return ltsa::FormatAnswer(v);
    } catch (const ltsa::ParseError& e) {
      Complain(e.what());
      return "";
    }
  }

  void Complain(const std::string& what) {
    std::fprintf(stderr, "ltsa-peer: round %ld: %s; no answer\n", round_, what.c_str());
    Log("ERROR " + what + "\n");
  }

  void OnRound(const std::string& text) {
    // Counted before Answer runs, because Complain prints the number.
    ++round_;
    Log("ROUND " + std::to_string(round_) + "\n" + text);
    std::string a = Answer(text);
    // Rounds that arrive after the pipe was closed are still read and logged. With --rounds 2 the
    // third one ends here as NO ANSWER.
    if (a.empty() || in_ < 0) {
      Log("NO ANSWER " + std::to_string(round_) + "\n");
      CloseInput();
      return;
    }
    Log("ANSWER " + std::to_string(round_) + "\n" + a);
    Send(a);
    if (o_.rounds >= 0 && round_ >= o_.rounds) CloseInput();
  }

  void OnLine(const std::string& line) {
    ltsa::RoundReader::Event ev = reader_.Feed(line);
    switch (ev.kind) {
      case ltsa::RoundReader::Event::kRound:
        OnRound(ev.text);
        break;
      case ltsa::RoundReader::Event::kValid:
        Log(ev.text + "\n");
        break;
      case ltsa::RoundReader::Event::kMessage:
        std::fprintf(stderr, "%s\n", ev.text.c_str());
        std::fflush(stderr);
        break;
      case ltsa::RoundReader::Event::kNone:
        break;
    }
  }

  // Milliseconds left before the time-out, -1 without one.
  int Left() const {
    if (deadline_ <= 0) return -1;
    double ms = (deadline_ - Now()) * 1000;
    // Rounded up because 0 means the deadline has passed: 0.4 ms left gives 1, not 0.
    return ms <= 0 ? 0 : static_cast<int>(std::ceil(ms));
  }

  void ReadRounds() {
    // Holds the line still lacking its newline: after "ab\ncd" has been read, "ab" goes to OnLine
    // and "cd" waits for more.
    std::string pending;
    char buf[65536];
    for (;;) {
      pollfd p{err_, POLLIN, 0};
      int left = Left();
      if (left == 0) {
        timedOut_ = true;
        break;
      }
      int r = poll(&p, 1, left);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) continue;  // the next turn sees the deadline
      ssize_t n = read(err_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t b = 0, e;
      while ((e = pending.find('\n', b)) != std::string::npos) {
        OnLine(pending.substr(b, e - b));
        b = e + 1;
      }
      pending.erase(0, b);
    }
    // After a time-out the leftover text is dropped and Wait goes straight to killing the program.
    if (timedOut_) return;
    if (!pending.empty()) OnLine(pending);
    if (auto rest = reader_.Finish()) {
      Log("INCOMPLETE ROUND\n" + *rest);
      std::fputs(rest->c_str(), stderr);
    }
    close(err_);
    err_ = -1;
  }

  int Wait() {
    int status = 0;
    while (!timedOut_) {
      // Without a time-out this blocks until the program ends. With one it returns at once, and
      // the loop looks again every 10 ms until the deadline.
      pid_t w = waitpid(pid_, &status, Left() < 0 ? 0 : WNOHANG);
      if (w == pid_) break;
      if (w < 0 && errno != EINTR) {
        std::perror("ltsa-peer: waitpid");
        return 1;
      }
      if (w == 0) {
        if (Left() == 0) {
          timedOut_ = true;
        } else {
          timespec t{0, 10 * 1000 * 1000};
          nanosleep(&t, nullptr);
        }
      }
    }
    CloseInput();
    if (timedOut_) {
      kill(pid_, SIGKILL);
      // Collects the killed child, so that no zombie is left behind.
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      std::fprintf(stderr, "ltsa-peer: time-out after %g seconds, killed %s (pid %ld)\n", o_.timeout,
                   o_.argv[0].c_str(), static_cast<long>(pid_));
      Log("TIME-OUT\n");
      return kTimeoutStatus;
    }
    // Follows the shell's convention: a program ended by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  Options o_;
  FILE* log_ = nullptr;
  pid_t pid_ = -1;
  // The parent's ends of the program's standard input and standard error; -1 means not open.
  int in_ = -1, err_ = -1;
  double deadline_ = 0;
  bool timedOut_ = false;
  long round_ = 0;
  ltsa::RoundReader reader_;
};

}  // namespace

int main(int argc, char** argv) {
  // Writing to a program that has closed its input then fails with EPIPE, which Send handles,
  // instead of ending the peer.
  signal(SIGPIPE, SIG_IGN);
  Options o = ReadOptions(argc, argv);
  return Peer(std::move(o)).Run();
}
