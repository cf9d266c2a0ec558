// Runs a piece of checker code in a forked child, in a fresh temporary
// directory, and collects its standard output and exit status. The option
// store and the exit handler are process-wide, so every test that changes
// them or ends the process runs this way.
#ifndef ZORVA_TESTS_CHILD_H
#define ZORVA_TESTS_CHILD_H

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace drvtest {

struct ChildResult {
  int status;  // exit code, or 128 + signal when killed
  std::string out;
};

// The source and build trees: from the environment, else as configured.
inline std::string SourceDir() {
  const char* v = getenv("ZORVA_SOURCE");
  if (v && *v) return v;
#ifdef ZORVA_TEST_SOURCE
  return ZORVA_TEST_SOURCE;
#else
  return ".";
#endif
}

inline std::string BuildDir() {
  const char* v = getenv("ZORVA_BUILD");
  if (v && *v) return v;
#ifdef ZORVA_TEST_BUILD
  return ZORVA_TEST_BUILD;
#else
  return ".";
#endif
}

inline std::string MakeTempDir() {
  char templ[] = "/tmp/drvtest.XXXXXX";
  char* d = mkdtemp(templ);
  return d ? std::string(d) : std::string();
}

inline void RemoveDir(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  int r = system(cmd.c_str());
  (void)r;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Reads fd to its end, then closes it.
inline std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  close(fd);
  return out;
}

// The exit code of a waitpid status, or 128 + signal when killed.
inline int ExitStatus(int st) {
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Runs fn in a child whose working directory is dir; the child ends with
// status 0 when fn returns.
inline ChildResult RunChild(const std::string& dir,
                            const std::function<void()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    if (chdir(dir.c_str()) != 0) _exit(99);
    fn();
    fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string out = ReadAll(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return {ExitStatus(st), out};
}

// Masks times the way the end-to-end harness does.
inline std::string MaskTimes(const std::string& s) {
  std::string r;
  size_t i = 0;
  while (i < s.size()) {
    size_t p = s.find("= ", i);
    if (p == std::string::npos) break;
    size_t q = p + 2, j = q;
    while (j < s.size() && (isdigit((unsigned char)s[j]) || s[j] == '.')) ++j;
    if (j > q && s.compare(j, 13, " milliseconds") == 0) {
      r.append(s, i, q - i);
      r += "T";
      i = j;
    } else {
      r.append(s, i, q - i);
      i = q;
    }
  }
  r.append(s, i, std::string::npos);
  return r;
}

// The statistics block (times masked) of a run without explanation or
// specification details, with the given counters.
inline std::string StatisticsBlock(int iterations, int seedBranches,
                                   const std::string& states, int tpCalls) {
  return "total global time = T milliseconds\n"
         "total cpu time = T milliseconds\n"
         "total input processing time = T milliseconds\n"
         "total Buchi automaton construction time = T milliseconds\n"
         "total implementation machine extraction time = T milliseconds\n"
         "total verification time = T milliseconds\n"
         "total abstraction refinement time = T milliseconds\n"
         "total CE generation time = T milliseconds\n"
         "total CE verification time = T milliseconds\n"
         "total predicate abstraction refinement time = T milliseconds\n"
         "total LTS abstraction refinement time = T milliseconds\n"
         "total number of eliminating combinations = 0\n"
         "max number of eliminating combinations for a CE = 0\n"
         "max size of eliminating combination = 0\n"
         "max size of tried combination = 0\n"
         "number of iterations = " + std::to_string(iterations) + "\n"
         "number of predicate iterations = 0\n"
         "number of lts iterations = 0\n"
         "number of seed branches : " + std::to_string(seedBranches) + "\n"
         "number of implementation states : " + states + "\n"
         "number of theorem prover calls = " + std::to_string(tpCalls) + "\n"
         "number of formulas found in cache = 0\n"
         "number of formulas stored in cache = 0\n";
}

}  // namespace drvtest

#endif
