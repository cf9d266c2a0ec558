// Pseudo-Boolean minimisation over a DIMACS clause file.
//   PBS -f <cnf> [-D <n>] [-I] [-a] [-t <ms>]
// reads <cnf> and the goal file <cnf>.pb, and prints the assignment of least
// weight, or that there is none. -D, -I and -a are accepted and ignored; -t
// limits the search to that many milliseconds.
// Exit status: 0 answered (SAT or UNS), 2 bad use or unreadable input,
// 3 no answer (time limit or the solver gave up).
//   ZORVA_PBS_LOG  file that receives argv and both input files of each call
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <z3++.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "PbsCore.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kNoAnswer = 3;

const char kUsage[] = "usage: PBS -f <cnf> [-D <n>] [-I] [-a] [-t <ms>]";

[[noreturn]] void Die(int status, const std::string& msg) {
  std::fprintf(stderr, "PBS: %s\n", msg.c_str());
  std::exit(status);
}

// Reads a regular file whole; on failure why says what went wrong.
bool ReadFile(const std::string& path, std::string& out, std::string* why = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  if (f) s << f.rdbuf();
  if (!f || f.bad()) {
    if (why) *why = "read error";
    return false;
  }
  out = s.str();
  return true;
}

bool Decimal(const char* s, unsigned long long max, unsigned long long& out) {
  if (!*s) return false;
  for (const char* p = s; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  errno = 0;
  out = std::strtoull(s, nullptr, 10);
  return errno == 0 && out <= max;
}

struct Options {
  std::string cnf;
  unsigned timeoutMs = 0;
  std::string error;  // bad use, reported after the call is logged
};

Options ParseArgs(int argc, char** argv) {
  Options o;
  auto bad = [&o](const std::string& msg) {
    o.error = msg;
    o.cnf.clear();
    return o;
  };
  bool seen[128] = {};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() != 2 || a[0] != '-' || !std::strchr("fDIat", a[1]))
      return bad("unknown argument \"" + a + "\"; " + kUsage);
    char c = a[1];
    if (seen[static_cast<unsigned char>(c)]) return bad("option " + a + " given twice");
    seen[static_cast<unsigned char>(c)] = true;
    if (c == 'I' || c == 'a') continue;
    if (i + 1 >= argc) return bad("option " + a + " needs a value; " + kUsage);
    const char* v = argv[++i];
    unsigned long long n = 0;
    if (c == 'f') {
      if (!*v) return bad("empty file name after -f");
      o.cnf = v;
    } else if (c == 'D') {
      if (!Decimal(v, 1000000, n)) return bad(std::string("-D needs a number, not \"") + v + "\"");
    } else {
      if (!Decimal(v, 4294967294ULL, n) || n == 0)
        return bad(std::string("-t needs a positive number of milliseconds, not \"") + v + "\"");
      o.timeoutMs = static_cast<unsigned>(n);
    }
  }
  if (o.cnf.empty()) return bad(std::string("no clause file; ") + kUsage);
  return o;
}

void AppendFileRecord(std::string& rec, const std::string& path) {
  std::string text;
  if (!ReadFile(path, text)) {
    rec += "--- missing " + path + "\n";
    return;
  }
  rec += "--- begin " + path + "\n" + text;
  if (!text.empty() && text.back() != '\n') rec += '\n';
  rec += "--- end " + path + "\n";
}

// One record per call, appended in a single write.
void Log(int argc, char** argv, const Options& o) {
  const char* path = std::getenv("ZORVA_PBS_LOG");
  if (!path || !*path) return;
  std::string rec = "=== PBS call\n";
  for (int i = 0; i < argc; ++i) rec += "arg " + std::to_string(i) + ": " + argv[i] + "\n";
  if (!o.cnf.empty()) {
    AppendFileRecord(rec, o.cnf);
    AppendFileRecord(rec, o.cnf + ".pb");
  }
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, rec.data(), rec.size()) != static_cast<ssize_t>(rec.size()))
    std::fprintf(stderr, "PBS: could not append to %s: %s\n", path, std::strerror(errno));
  if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseArgs(argc, argv);
  Log(argc, argv, o);
  if (!o.error.empty()) Die(kBadInput, o.error);

  std::string cnfText, goalText;
  std::string goalPath = o.cnf + ".pb";
  std::string why;
  if (!ReadFile(o.cnf, cnfText, &why)) Die(kBadInput, "cannot read " + o.cnf + ": " + why);
  if (!ReadFile(goalPath, goalText, &why)) Die(kBadInput, "cannot read " + goalPath + ": " + why);
  pbs::Cnf cnf;
  pbs::Goal goal;
  try {
    cnf = pbs::ParseCnf(cnfText);
  } catch (const pbs::ParseError& e) {
    Die(kBadInput, o.cnf + ": " + e.message);
  }
  try {
    goal = pbs::ParseGoal(goalText, cnf.numVars);
  } catch (const pbs::ParseError& e) {
    Die(kBadInput, goalPath + ": " + e.message);
  }

  pbs::Result r;
  try {
    r = pbs::Solve(cnf, goal, o.timeoutMs);
  } catch (const z3::exception& e) {
    Die(kNoAnswer, std::string("solver error: ") + e.msg());
  }
  if (r.outcome == pbs::Outcome::kUnknown) Die(kNoAnswer, "no answer: " + r.reason);

  std::string out = pbs::FormatResult(r, cnf.numVars);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    Die(kBadInput, std::string("cannot write the result: ") + std::strerror(errno));
  return 0;
}
