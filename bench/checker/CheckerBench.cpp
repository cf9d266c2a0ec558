// Runs `zorva --cegar` on two generated families of programs and prints,
// per program, the verdict, time to verdict, iterations, prover calls, the
// time spent waiting for the prover and the checker's own time (wall minus
// that wait).
//   lock:     N = 1, 2, 4, 8, 10, 16 pairs `if (xi > 0) lock(); if (xi > 0)
//             unlock();`, once conforming (each pair needs a predicate) and
//             once with the last unlock guarded by `xN > 1` (xN = 1 locks
//             and returns);
//   dispatch: N = 2, 4, 8, 16 request codes; code k takes the lock in an
//             inlined helper and releases it in another, both guarded by
//             `code == k`; code and argument are inputs (conforming).
// Given a second zorva binary (--base or CHECKER_BENCH_BASE), every program
// is also run by it, in the same run and through the same prover, and its
// figures are printed beside ours with the ratio of the times. Then the
// targets: prover calls at N = 8 at most 200, and at N = 10 a time to
// verdict at least 4 times shorter than the base's; the growth of the
// calls against N^2; the worst own share beside the base's; the growth
// per doubling of the dispatch family.
//
// The wait is timed by a relay: the runs get a tool root whose prover is
// this program, which starts the real prover, passes the exchange through
// and adds the time from each query line to the reply's '>' to a tally file.
// The relay's two pipe hops are not in the tally, so they count as the
// checker's own time. CPU time cannot give the split: both the checker and
// the prover poll briefly for the other's next line, so each burns CPU while
// waiting.
//   checker_bench [--base ZORVA] [--baseMaxN N] [MAX_N]
// The base runs stop at N = 10 unless --baseMaxN says otherwise: beyond,
// an unimproved checker takes minutes per program. Exits 1 when a verdict
// contradicts the known answer; "undecided" is not a contradiction.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* kLockSpec =
    "LockP = ( lock -> return {} -> STOP ).\n"
    "UnlockP = ( unlock -> return {} -> STOP ).\n"
    "Spec = ( lock -> unlock -> Spec | return {} -> STOP ).\n"
    "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
    "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
    "cprog prog = main { abstract main_abs, { 1 }, Spec; }\n";
const char* kBaseVar = "CHECKER_BENCH_BASE";
const int kCallsTargetN = 8;
const int kCallsTarget = 200;
const int kSpeedTargetN = 10;
const double kSpeedTarget = 4.0;

const int kTimeLimit = 600;           // seconds, per run
const char* kProverVar = "CHECKER_BENCH_PROVER";  // the real prover, for the relay
const char* kTallyVar = "CHECKER_BENCH_TALLY";    // the relay's tally file
const int kGraceS = 15;               // before we stop a run that passed its limit
const int kRelaySpinMs = 50;
const char* kProverRel = "/theorem-prover/simplify/Simplify";

// The tally: nanoseconds waited and replies seen, over every relay of a run.
struct Tally {
  int64_t waitNs;
  int64_t replies;
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads what is there, polling for up to kRelaySpinMs before it blocks:
// waking a blocked relay costs more than most queries, and each wake-up
// would stretch the run we measure.
ssize_t ReadSoon(int fd, char* buf, size_t size) {
  auto spinUntil = Clock::now() + std::chrono::milliseconds(kRelaySpinMs);
  for (;;) {
    ssize_t n = read(fd, buf, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (Clock::now() < spinUntil) continue;
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, -1);
  }
}

// The relay between the checker (our standard input and output) and the
// real prover. The checker sends a line and waits for a reply ending in
// '>'; the prover's greeting is a '>' too, so the wait starts at once. The
// tally lives in a shared mapping, so it survives the SIGKILL that stops us.
int Relay(int argc, char** argv) {
  std::string prover = std::getenv(kProverVar);
  const char* tallyPath = std::getenv(kTallyVar);
  int tfd = tallyPath ? open(tallyPath, O_RDWR) : -1;
  void* map = tfd >= 0 ? mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED, tfd, 0)
                       : MAP_FAILED;
  if (map == MAP_FAILED) return 127;
  Tally* tally = static_cast<Tally*>(map);
  unsetenv(kProverVar);
  unsetenv(kTallyVar);

  int64_t since = NowNs();
  bool waiting = true;
  int query[2], reply[2];
  if (pipe2(query, O_CLOEXEC) != 0 || pipe2(reply, O_CLOEXEC) != 0) return 127;
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (dup2(query[0], 0) != 0 || dup2(reply[1], 1) != 1) _exit(127);
    std::vector<char*> args = {prover.data()};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(query[0]);
  close(reply[1]);
  int toProver = query[1], fromProver = reply[0];
  signal(SIGPIPE, SIG_IGN);
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  fcntl(fromProver, F_SETFL, fcntl(fromProver, F_GETFL) | O_NONBLOCK);

  char buf[65536];
  bool inOpen = true;
  for (;;) {
    // A reply is due: only the prover has something to say.
    int fd = waiting || !inOpen ? fromProver : 0;
    ssize_t n = ReadSoon(fd, buf, sizeof buf);
    if (fd == 0) {
      if (n <= 0) {
        close(toProver);
        inOpen = false;
        continue;
      }
      if (std::memchr(buf, '\n', static_cast<size_t>(n)) != nullptr) {
        since = NowNs();
        waiting = true;
      }
      if (!WriteAll(toProver, buf, static_cast<size_t>(n))) return 0;
      continue;
    }
    if (n <= 0) break;
    if (waiting && std::memchr(buf, '>', static_cast<size_t>(n)) != nullptr) {
      tally->waitNs += NowNs() - since;
      tally->replies += 1;
      waiting = false;
    }
    if (!WriteAll(1, buf, static_cast<size_t>(n))) break;
  }
  if (inOpen) close(toProver);  // the prover ends on the end of its input
  int status;
  waitpid(pid, &status, 0);
  return 0;
}

// N pairs one after another; `broken` guards the last unlock by xN > 1.
std::string Program(int n, bool broken) {
  std::ostringstream s;
  s << "void lock(void); void unlock(void);\n";
  s << "void main(";
  for (int i = 1; i <= n; ++i) s << (i > 1 ? ", " : "") << "int x" << i;
  s << ") {\n";
  for (int i = 1; i <= n; ++i) {
    int bound = (broken && i == n) ? 1 : 0;
    s << "  if (x" << i << " > 0) { lock(); }\n";
    s << "  if (x" << i << " > " << bound << ") { unlock(); }\n";
  }
  s << "  return;\n}\n";
  return s.str();
}

// Request codes 0 .. n-1; code k takes the lock in begin<k> and releases
// it in end<k>, both inlined.
std::string Dispatch(int n) {
  std::ostringstream s;
  s << "void lock(void); void unlock(void);\nint served;\n";
  for (int k = 0; k < n; ++k) {
    s << "void begin" << k << "(int a) {\n  lock();\n  if (a > " << k << ") { served = " << k + 1
      << "; } else { served = 0; }\n}\n";
    s << "void end" << k << "(void) {\n  served = 0;\n  unlock();\n}\n";
  }
  s << "void main(int code, int a) {\n";
  for (int k = 0; k < n; ++k) s << "  if (code == " << k << ") { begin" << k << "(a); }\n";
  for (int k = 0; k < n; ++k) s << "  if (code == " << k << ") { end" << k << "(); }\n";
  s << "  return;\n}\n";
  return s.str();
}

std::string DispatchSpec(int n) {
  std::string s = kLockSpec;
  s += "cproc main { inline ";
  for (int k = 0; k < n; ++k) s += "begin" + std::to_string(k) + ", end" + std::to_string(k) + (k + 1 < n ? ", " : "");
  return s + "; }\n";
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A tool root in `dir` whose prover is the relay (this program); the other
// entries of the real root are linked.
bool RelayRoot(const std::string& dir, const std::string& self) {
  std::string root = dir + "/root";
  if (mkdir(root.c_str(), 0700) != 0 || mkdir((root + "/theorem-prover").c_str(), 0700) != 0 ||
      mkdir((root + "/theorem-prover/simplify").c_str(), 0700) != 0)
    return false;
  if (symlink(self.c_str(), (root + kProverRel).c_str()) != 0) return false;
  if (DIR* d = opendir(ZORVA_TOOL_ROOT_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || name == "theorem-prover") continue;
      if (symlink((std::string(ZORVA_TOOL_ROOT_DIR) + "/" + name).c_str(),
                  (root + "/" + name).c_str()) != 0) {
        closedir(d);
        return false;
      }
    }
    closedir(d);
  }
  return true;
}

struct Run {
  std::string verdict;  // valid, invalid, undecided, timeout, error
  int status = -1;
  double wallMs = 0;
  double waitMs = -1;    // waiting for the prover, from the relay's tally
  long replies = -1;     // replies the relay passed on
  double ownCpuMs = -1;  // zorva's own CPU, waiting by polling included
  int iterations = -1;
  int proverCalls = -1;
  long long states = -1;  // implementation states of the last iteration
  std::string errTail;
};

int IntAfter(const std::string& out, const std::string& key) {
  size_t p = out.rfind(key);
  if (p == std::string::npos) return -1;
  return std::atoi(out.c_str() + p + key.size());
}

// CPU time of a process that has exited but is not yet reaped. wait4's
// rusage on Linux is the process's own time plus that of every descendant
// it reaped, and zorva reaps its prover when it stops it. /proc/<pid>/stat
// of the zombie still holds utime and stime of its own threads, in clock
// ticks; waitid(WNOWAIT) lets us read it before waitpid reaps it.
double OwnCpuMs(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 1));
  // From the state (field 3) on: utime is field 14, stime 15.
  std::vector<std::string> f;
  std::string w;
  while (f.size() < 13 && in >> w) f.push_back(w);
  if (f.size() < 13) return -1;
  double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) * tick;
}

Run RunZorva(const std::string& dir, const std::string& binary, const std::string& prog,
             const std::string& spec) {
  Run r;
  std::string outPath = dir + "/zorva.out", errPath = dir + "/zorva.err";
  std::string tallyPath = dir + "/prover.tally";
  Tally zero = {0, 0};
  if (!WriteFile(tallyPath, std::string(reinterpret_cast<const char*>(&zero), sizeof zero))) {
    r.verdict = "error";
    r.errTail = "cannot write " + tallyPath;
    return r;
  }
  std::vector<std::string> args = {binary,        "--cegar",   "--stat",
                                   "--timeLimit", std::to_string(kTimeLimit),
                                   "--abstraction", "main_abs", prog,
                                   spec};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars = {"ZORVAROOT=" + dir + "/root",
                                   std::string(kProverVar) + "=" + ZORVA_TOOL_ROOT_DIR + kProverRel,
                                   std::string(kTallyVar) + "=" + tallyPath};
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    bool ours = false;
    for (const std::string& v : vars)
      ours = ours || std::strncmp(*e, v.c_str(), v.find('=') + 1) == 0;
    if (!ours) envp.push_back(*e);
  }
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    r.verdict = "error";
    r.errTail = std::string("fork: ") + std::strerror(errno);
    return r;
  }
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // zorva checks its time limit between iterations only, and one iteration
  // can outlast it: past the limit and a grace we stop it ourselves, SIGTERM
  // first (it still prints its figures), then SIGKILL.
  auto termAt = start + std::chrono::seconds(kTimeLimit + kGraceS);
  auto killAt = termAt + std::chrono::seconds(kGraceS);
  bool termSent = false, killSent = false;
  siginfo_t info;
  for (;;) {
    std::memset(&info, 0, sizeof info);
    alarm(1);  // SIGALRM interrupts the wait once a second
    int w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    alarm(0);
    if (w == 0 || errno != EINTR) break;
    auto now = Clock::now();
    if (!termSent && now > termAt) {
      kill(pid, SIGTERM);
      termSent = true;
    } else if (!killSent && now > killAt) {
      kill(pid, SIGKILL);
      killSent = true;
    }
  }
  r.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.ownCpuMs = OwnCpuMs(pid);
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The real provers of killed relays come to us (we are their subreaper);
  // each ends on the end of file of its input.
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }

  std::string tally = ReadFile(tallyPath);
  if (tally.size() == sizeof(Tally)) {
    Tally t;
    std::memcpy(&t, tally.data(), sizeof t);
    r.waitMs = static_cast<double>(t.waitNs) / 1e6;
    r.replies = static_cast<long>(t.replies);
  }
  std::string out = ReadFile(outPath), err = ReadFile(errPath);
  std::string both = out + err;
  if (out.find("abstraction main_abs is valid ...") != std::string::npos)
    r.verdict = "valid";
  else if (out.find("abstraction main_abs is invalid ...") != std::string::npos)
    r.verdict = "invalid";
  else if (out.find("abstraction main_abs is undecided ...") != std::string::npos)
    r.verdict = "undecided";
  else if (termSent || both.find("time limit exceeded") != std::string::npos)
    r.verdict = "timeout";
  else
    r.verdict = "error";
  r.iterations = IntAfter(out, "number of iterations = ");
  // A run we stopped printed no figures; the iteration it was in will do.
  if (r.iterations < 0) r.iterations = IntAfter(out, "starting iteration number ");
  r.proverCalls = IntAfter(out, "number of theorem prover calls = ");
  size_t st = out.rfind("number of implementation states : ");
  if (st != std::string::npos)
    r.states = std::atoll(out.c_str() + st + std::strlen("number of implementation states : "));
  if (r.verdict == "error")
    r.errTail = both.size() > 400 ? both.substr(both.size() - 400) : both;
  else if (r.verdict == "timeout")
    r.errTail = termSent ? std::string("stopped past the time limit and grace")
                         : std::string("time limit exceeded");
  return r;
}

struct Row {
  std::string family;  // lock, broken or dispatch
  int n;
  Run run;
  bool hasBase = false;
  Run base;
};

bool Decided(const Run& r) {
  return r.verdict == "valid" || r.verdict == "invalid" || r.verdict == "undecided";
}

double Own(const Run& r) { return r.waitMs >= 0 ? r.wallMs - r.waitMs : -1; }

void PrintRow(const Row& row, const char* expected, bool contradicts) {
  const Run& r = row.run;
  std::printf("%-8s %3d %-9s %-8s %10.1f %5d %7lld %8d %10.1f %10.1f", row.family.c_str(), row.n,
              r.verdict.c_str(), expected, r.wallMs, r.iterations, r.states, r.proverCalls,
              r.waitMs, Own(r));
  if (row.hasBase) {
    const Run& b = row.base;
    double ratio = r.wallMs > 0 ? b.wallMs / r.wallMs : -1;
    std::printf(" | %-9s %10.1f %8d %10.1f %7.2f", b.verdict.c_str(), b.wallMs, b.proverCalls,
                Own(b), ratio);
  }
  std::printf("%s\n", contradicts ? "  WRONG" : "");
  if (!r.errTail.empty()) std::printf("    status %d: %s\n", r.status, r.errTail.c_str());
  if (row.hasBase && !row.base.errTail.empty())
    std::printf("    base status %d: %s\n", row.base.status, row.base.errTail.c_str());
  std::fflush(stdout);
}

const Row* Find(const std::vector<Row>& rows, const std::string& family, int n) {
  for (const Row& r : rows)
    if (r.family == family && r.n == n) return &r;
  return nullptr;
}

// The growth of one family's calls and times per doubling of N.
void PrintGrowth(const std::vector<Row>& rows, const std::string& family, bool base) {
  std::string line;
  char buf[160];
  for (const Row& row : rows) {
    if (row.family != family || (base && !row.hasBase)) continue;
    const Run& r = base ? row.base : row.run;
    const Row* half = row.n % 2 == 0 ? Find(rows, family, row.n / 2) : nullptr;
    if (!Decided(r)) {
      std::snprintf(buf, sizeof buf, " N=%d (%s);", row.n, r.verdict.c_str());
      line += buf;
      continue;
    }
    if (half == nullptr || (base && !half->hasBase)) continue;
    const Run& p = base ? half->base : half->run;
    if (!Decided(p)) continue;
    if (p.proverCalls > 0)
      std::snprintf(buf, sizeof buf, " N=%d: calls x%.2f", row.n,
                    r.proverCalls / double(p.proverCalls));
    else
      std::snprintf(buf, sizeof buf, " N=%d: calls %d -> %d", row.n, p.proverCalls,
                    r.proverCalls);
    line += buf;
    if (p.states > 0) {
      std::snprintf(buf, sizeof buf, " states x%.2f", r.states / double(p.states));
      line += buf;
    }
    std::snprintf(buf, sizeof buf, " time x%.2f;", p.wallMs > 0 ? r.wallMs / p.wallMs : -1.0);
    line += buf;
  }
  std::printf("%s growth per doubling (%s):%s\n", family.c_str(), base ? "base" : "zorva",
              line.empty() ? " no figure" : line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kProverVar) != nullptr) return Relay(argc, argv);

  int maxN = 16, baseMaxN = kSpeedTargetN;
  std::string base;
  if (const char* b = std::getenv(kBaseVar)) base = b;
  bool usage = false;
  std::vector<std::string> words(argv + 1, argv + argc);
  for (size_t i = 0; i < words.size() && !usage; ++i) {
    if (words[i] == "--base" && i + 1 < words.size()) {
      base = words[++i];
    } else if (words[i] == "--baseMaxN" && i + 1 < words.size()) {
      baseMaxN = std::atoi(words[++i].c_str());
    } else if (i + 1 == words.size() && !words[i].empty() && words[i][0] != '-') {
      maxN = std::atoi(words[i].c_str());
    } else {
      usage = true;
    }
  }
  if (usage || maxN < 1) {
    std::fprintf(stderr, "usage: %s [--base ZORVA] [--baseMaxN N] [MAX_N]\n", argv[0]);
    return 2;
  }
  if (access(ZORVA_BINARY, X_OK) != 0 ||
      access((std::string(ZORVA_TOOL_ROOT_DIR) + kProverRel).c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: cannot run %s or its prover under %s\n", argv[0], ZORVA_BINARY,
                 ZORVA_TOOL_ROOT_DIR);
    return 2;
  }
  if (!base.empty()) {
    char* real = realpath(base.c_str(), nullptr);
    if (real == nullptr || access(real, X_OK) != 0) {
      std::fprintf(stderr, "%s: cannot run the base %s\n", argv[0], base.c_str());
      std::free(real);
      return 2;
    }
    base = real;
    std::free(real);
  }
  char selfBuf[4096];
  ssize_t len = readlink("/proc/self/exe", selfBuf, sizeof selfBuf - 1);
  if (len <= 0) {
    std::perror("readlink /proc/self/exe");
    return 2;
  }
  std::string self(selfBuf, static_cast<size_t>(len));
  signal(SIGPIPE, SIG_IGN);
  struct sigaction wake;
  std::memset(&wake, 0, sizeof wake);
  wake.sa_handler = [](int) {};
  sigemptyset(&wake.sa_mask);
  sigaction(SIGALRM, &wake, nullptr);  // no SA_RESTART: it interrupts waitid
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/checker_bench.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  std::string dir = buf.data();
  if (!WriteFile(dir + "/lock.spec", kLockSpec) || !RelayRoot(dir, self)) {
    std::fprintf(stderr, "cannot set up %s\n", dir.c_str());
    return 2;
  }

  std::printf("zorva --cegar --stat --timeLimit %d --abstraction main_abs prog.pp prog.spec\n",
              kTimeLimit);
  std::printf("binary %s, prover %s%s (through a relay), work %s\n", ZORVA_BINARY,
              ZORVA_TOOL_ROOT_DIR, kProverRel, dir.c_str());
  if (!base.empty())
    std::printf("base %s, same prover and relay, for N <= %d; ratio = base wall / wall\n",
                base.c_str(), baseMaxN);
  std::printf("wait = query line to reply at the relay; own = wall - wait\n\n");
  std::printf("%-8s %3s %-9s %-8s %10s %5s %7s %8s %10s %10s", "program", "N", "verdict",
              "expected", "wall ms", "iter", "states", "tp calls", "wait ms", "own ms");
  if (!base.empty())
    std::printf(" | %-9s %10s %8s %10s %7s", "base", "wall ms", "tp calls", "own ms", "ratio");
  std::printf("\n");

  std::vector<Row> rows;
  std::vector<std::string> made = {"lock.spec"};
  bool wrong = false;
  auto runOne = [&](const std::string& family, int n, const std::string& prog,
                    const std::string& progName, const std::string& spec, const char* expected) {
    if (!WriteFile(dir + "/" + progName, prog)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), progName.c_str());
      return false;
    }
    made.push_back(progName);
    Row row;
    row.family = family;
    row.n = n;
    row.run = RunZorva(dir, ZORVA_BINARY, progName, spec);
    if (!base.empty() && n <= baseMaxN) {
      row.hasBase = true;
      row.base = RunZorva(dir, base, progName, spec);
    }
    std::string unexpected = std::string(expected) == "valid" ? "invalid" : "valid";
    bool contradicts =
        row.run.verdict == unexpected || (row.hasBase && row.base.verdict == unexpected);
    wrong = wrong || contradicts;
    PrintRow(row, expected, contradicts);
    rows.push_back(row);
    return true;
  };
  for (int n : {1, 2, 4, 8, 10, 16}) {
    if (n > maxN) break;
    for (bool broken : {false, true}) {
      std::string name = std::string(broken ? "broken" : "conform") + std::to_string(n) + ".pp";
      if (!runOne(broken ? "broken" : "lock", n, Program(n, broken), name, "lock.spec",
                  broken ? "invalid" : "valid"))
        return 2;
    }
  }
  for (int n : {2, 4, 8, 16}) {
    if (n > maxN) break;
    std::string name = "dispatch" + std::to_string(n);
    if (!WriteFile(dir + "/" + name + ".spec", DispatchSpec(n))) {
      std::fprintf(stderr, "cannot write %s/%s.spec\n", dir.c_str(), name.c_str());
      return 2;
    }
    made.push_back(name + ".spec");
    if (!runOne("dispatch", n, Dispatch(n), name + ".pp", name + ".spec", "valid")) return 2;
  }

  std::printf("\n");
  for (const char* fam : {"lock", "broken"}) {
    const Row* r = Find(rows, fam, kCallsTargetN);
    if (r == nullptr || !Decided(r->run)) {
      std::printf("%-7s prover calls at N=%d: no figure, target <= %d\n", fam, kCallsTargetN,
                  kCallsTarget);
    } else {
      std::printf("%-7s prover calls at N=%d: %d", fam, kCallsTargetN, r->run.proverCalls);
      if (r->hasBase && Decided(r->base)) std::printf(" (base %d)", r->base.proverCalls);
      std::printf(", target <= %d: %s\n", kCallsTarget,
                  r->run.proverCalls <= kCallsTarget ? "met" : "MISSED");
    }
    r = Find(rows, fam, kSpeedTargetN);
    if (base.empty()) {
      std::printf("%-7s time to verdict at N=%d: no base given, target >= %.0fx faster\n", fam,
                  kSpeedTargetN, kSpeedTarget);
    } else if (r == nullptr || !r->hasBase || !Decided(r->run) || !Decided(r->base) ||
               r->run.wallMs <= 0) {
      std::printf("%-7s time to verdict at N=%d: no figure, target >= %.0fx faster\n", fam,
                  kSpeedTargetN, kSpeedTarget);
    } else {
      double ratio = r->base.wallMs / r->run.wallMs;
      std::printf("%-7s time to verdict at N=%d: %.1f ms, base %.1f ms: %.2fx faster, target >= "
                  "%.0fx: %s\n",
                  fam, kSpeedTargetN, r->run.wallMs, r->base.wallMs, ratio, kSpeedTarget,
                  ratio >= kSpeedTarget ? "met" : "MISSED");
    }
  }

  // At most quadratic: calls(N) <= calls(1) * N^2, so the largest calls/N^2
  // over the N=1 value is at most 1. Runs without a verdict stopped early
  // and are left out.
  for (const char* fam : {"lock", "broken"}) {
    double first = -1, worst = -1;
    int worstN = 0;
    for (const Row& row : rows) {
      if (row.family != fam || !Decided(row.run) || row.run.proverCalls < 0) continue;
      double v = row.run.proverCalls / double(row.n * row.n);
      if (row.n == 1) first = v;
      if (v > worst) worst = v, worstN = row.n;
    }
    if (first <= 0) {
      std::printf("%-7s prover calls/N^2: max %.2f (N=%d), no N=1 calls to compare with\n", fam,
                  worst, worstN);
      continue;
    }
    std::printf("%-7s prover calls/N^2: max %.2f (N=%d) against the N=1 value %.2f: ratio %.2f, "
                "target <= 1 (at most quadratic): %s\n",
                fam, worst, worstN, first, worst / first, worst / first <= 1.0 ? "met" : "MISSED");
  }
  // The own share is the checker's part of the wall time. Once literal
  // questions no longer reach the prover it is nearly all of it, so the
  // yardstick is the base's share on the same program, not a fixed bound.
  double worstShare = -1;
  const Row* worstRow = nullptr;
  for (const Row& row : rows) {
    if (row.run.waitMs < 0 || row.run.wallMs <= 0) continue;
    double s = 100.0 * Own(row.run) / row.run.wallMs;
    if (s > worstShare) worstShare = s, worstRow = &row;
  }
  if (worstRow == nullptr) {
    std::printf("worst own share: no figure\n");
  } else if (worstRow->hasBase && worstRow->base.waitMs >= 0 && worstRow->base.wallMs > 0) {
    std::printf("worst own share: %.1f%% (%s N=%d, %.1f ms of %.1f ms), base %.1f%% (%.1f ms of "
                "%.1f ms)\n",
                worstShare, worstRow->family.c_str(), worstRow->n, Own(worstRow->run),
                worstRow->run.wallMs, 100.0 * Own(worstRow->base) / worstRow->base.wallMs,
                Own(worstRow->base), worstRow->base.wallMs);
  } else {
    std::printf("worst own share: %.1f%% (%s N=%d, %.1f ms of %.1f ms), no base figure\n",
                worstShare, worstRow->family.c_str(), worstRow->n, Own(worstRow->run),
                worstRow->run.wallMs);
  }
  for (const char* fam : {"lock", "dispatch"}) {
    PrintGrowth(rows, fam, false);
    if (!base.empty()) PrintGrowth(rows, fam, true);
  }

  // The work directory holds only what this run made.
  for (const std::string& f : made) unlink((dir + "/" + f).c_str());
  for (const char* f : {"zorva.out", "zorva.err", "ce.out", "prover.tally",
                        "root/theorem-prover/simplify/Simplify"})
    unlink((dir + "/" + f).c_str());
  if (DIR* d = opendir((dir + "/root").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != "theorem-prover")
        unlink((dir + "/root/" + name).c_str());
    }
    closedir(d);
  }
  rmdir((dir + "/root/theorem-prover/simplify").c_str());
  rmdir((dir + "/root/theorem-prover").c_str());
  rmdir((dir + "/root").c_str());
  if (rmdir(dir.c_str()) != 0)
    std::printf("work directory %s kept: %s\n", dir.c_str(), std::strerror(errno));

  if (wrong) {
    std::printf("a verdict contradicts the known answer\n");
    return 1;
  }
  return 0;
}
