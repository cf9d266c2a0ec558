// The installed prover stand-in as a child process, over its line protocol.
#ifndef ZORVA_TESTS_STANDIN_H
#define ZORVA_TESTS_STANDIN_H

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

namespace zt {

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

}  // namespace zt

#endif
