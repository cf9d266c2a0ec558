// Running the installed solver and reading its output strictly.
#ifndef ZORVA_TESTS_PBS_RUN_H
#define ZORVA_TESTS_PBS_RUN_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Declared at global scope because inside zpbs it would name a different variable from the C
// library's.
extern char** environ;

namespace zpbs {

// RunTool also passes this path as argument 0, so the log test can expect it word for word.
inline std::string ToolPath() {
  const char* build = std::getenv("ZORVA_BUILD");
  return std::string(build ? build : ".") + "/root/pbs/PBS";
}

// A file that cannot be opened reads as the empty string.
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void Spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

struct ToolRun {
  // Stays -1 when fork or waitpid fails. Exit status 2 gives 2, death by SIGSEGV (11) gives -11.
  int rc = -1;  // exit status, or -signal
  std::string out, err;
};

// Runs the tool in cwd with args; ZORVA_PBS_LOG comes only from env.
// Standard output and error are captured in capDir.
inline ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const std::filesystem::path& capDir, const std::vector<std::string>& env = {}) {
  std::string tool = ToolPath();
  std::filesystem::path outFile = capDir / "stdout", errFile = capDir / "stderr";
  std::vector<std::string> envStore;
  // The 14 characters include the "=", so only that exact variable is dropped. A log set in the
  // caller's environment therefore cannot slip into a test that expects none.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZORVA_PBS_LOG=", 14) != 0) envStore.push_back(*e);
  for (const std::string& e : env) envStore.push_back(e);
  std::vector<char*> envp;
  // envp points into envStore, as argv does into argStore below, so both stores must be complete
  // before their pointers are taken.
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{tool};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 means the set-up failed and 127 that execve did; the tests expect neither from the tool
    // itself.
    if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    execve(tool.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ToolRun r;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  r.out = Slurp(outFile);
  r.err = Slurp(errFile);
  return r;
}

// A clause set with its goal; the text forms are what the tool reads.
struct Instance {
  int vars = 0;
  // Literal l stands for variable l when positive and for the negation of variable -l when
  // negative; variables count from 1. A clause without literals can never be satisfied.
  std::vector<std::vector<int>> clauses;
  // A variable may occur in several terms, and its weights then add up.
  std::vector<std::pair<int, int64_t>> terms;  // v<i> c<w>, in file order
  // Upper limit on the objective; a sum equal to it is still admitted.
  int64_t goal = 0;

  // Two clauses {1, -2} and {3} over three variables give "p cnf 3 2", "1 -2 0" and "3 0". An
  // empty clause becomes a line with just "0".
  std::string CnfText() const {
    std::string s = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses.size()) + "\n";
    for (const std::vector<int>& c : clauses) {
      for (int l : c) s += std::to_string(l) + " ";
      s += "0\n";
    }
    return s;
  }
  std::string GoalText() const {
    std::string s = "# PBType: SE\n# PBGoal: " + std::to_string(goal) + "\n# PBObj : MIN\n# NumCoef: " +
                    std::to_string(terms.size()) + "\n";
    for (const auto& [v, w] : terms) s += "v" + std::to_string(v) + " c" + std::to_string(w) + "\n";
    return s;
  }
  // value is indexed by variable, so it needs vars + 1 entries and entry 0 is unused. No clauses
  // at all count as satisfied.
  bool Satisfies(const std::vector<bool>& value) const {
    for (const std::vector<int>& c : clauses) {
      bool sat = false;
      for (int l : c) sat = sat || (l > 0 ? value[l] : !value[-l]);
      if (!sat) return false;
    }
    return true;
  }
  int64_t Objective(const std::vector<bool>& value) const {
    int64_t s = 0;
    for (const auto& [v, w] : terms)
      if (value[v]) s += w;
    return s;
  }
};

// The least objective over all assignments that satisfy the clauses and
// the bound; found false when there is none.
struct Optimum {
  bool found = false;
  int64_t value = 0;
};

// Tries 2^vars assignments, with variable v in bit v - 1. vars must stay below 32 for the shift,
// and far lower for the running time: 20 variables already mean about a million rounds.
inline Optimum BruteForce(const Instance& in) {
  std::vector<uint32_t> pos, neg;
  for (const std::vector<int>& c : in.clauses) {
    uint32_t p = 0, n = 0;
    // Clause {1, -3} gives p = 1 and n = 4.
    for (int l : c) (l > 0 ? p : n) |= 1u << ((l > 0 ? l : -l) - 1);
    pos.push_back(p);
    neg.push_back(n);
  }
  std::vector<int64_t> w(static_cast<size_t>(in.vars), 0);
  for (const auto& [v, c] : in.terms) w[static_cast<size_t>(v - 1)] += c;
  Optimum best;
  for (uint32_t a = 0; a < (1u << in.vars); ++a) {
    bool ok = true;
    // A clause holds if a positive literal's bit is set or a negative literal's bit is clear. For
    // p = 1, n = 4 and a = 4 both parts are 0, so it fails, as an empty clause does for any a.
    for (size_t i = 0; ok && i < pos.size(); ++i) ok = ((a & pos[i]) | (~a & neg[i])) != 0;
    if (!ok) continue;
    int64_t s = 0;
    for (int v = 0; v < in.vars; ++v)
      if (a & (1u << v)) s += w[static_cast<size_t>(v)];
    if (s > in.goal) continue;
    if (!best.found || s < best.value) best = {true, s};
  }
  return best;
}

// The tool's standard output read as strictly as its format allows: either
// the UNS line alone, or the header, ±v for v = 1..vars in order, ten to a
// line, and the SAT line.
struct Answer {
  bool parsed = false;
  bool sat = false;
  std::vector<bool> value;  // vars + 1 entries when sat
  std::string why;          // why it did not parse
};

inline Answer ParseAnswer(const std::string& out, int vars) {
  Answer a;
  // Compared as a whole, so anything printed before or after the line is an error.
  if (out == "Result is     : UNS\n") {
    a.parsed = true;
    return a;
  }
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // getline hides whether the last line had its newline, so that is checked on the raw text.
  if (out.empty() || out.back() != '\n') {
    a.why = "output does not end in a newline";
    return a;
  }
  // Rounds up: 12 variables need 2 lines, 10 need 1 and 0 need none.
  size_t numLines = static_cast<size_t>((vars + 9) / 10);
  if (lines.size() != numLines + 2 || lines.front() != "Variable Assignments Satisfying CNF Formula:" ||
      lines.back() != "Result is     : SAT") {
    a.why = "wrong frame or line count";
    return a;
  }
  a.value.assign(static_cast<size_t>(vars) + 1, false);
  int v = 1;
  for (size_t i = 1; i <= numLines; ++i) {
    std::istringstream ls(lines[i]);
    std::string tok, rebuilt;
    int onLine = 0;
    while (ls >> tok) {
      if (v > vars) {
        a.why = "more literals than variables";
        return a;
      }
      std::string n = std::to_string(v);
      // Comparing text instead of numbers also refuses forms such as "+3" or "03".
      if (tok != n && tok != "-" + n) {
        a.why = "literal \"" + tok + "\" where variable " + n + " belongs";
        return a;
      }
      a.value[static_cast<size_t>(v)] = tok[0] != '-';
      rebuilt += (onLine ? " " : "") + tok;
      ++onLine;
      ++v;
    }
    // Rebuilding the line exposes leading, doubled or trailing blanks, which >> skips. The last
    // line may be shorter; its length is settled by the total count below.
    if (rebuilt != lines[i] || (onLine != 10 && i != numLines)) {
      a.why = "line " + std::to_string(i) + " is not ten literals with single blanks";
      return a;
    }
  }
  if (v != vars + 1) {
    a.why = "fewer literals than variables";
    return a;
  }
  a.parsed = true;
  a.sat = true;
  return a;
}

}  // namespace zpbs

#endif
