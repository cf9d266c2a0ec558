/*
 * Forks and executes one outside program, then turns its wait status into a ProgramStatus. The
 * output files are opened in the parent before the fork, so a file that cannot be opened ends the
 * call with no child created. The child only redirects and executes, and the parent closes its
 * copies and waits.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace zorva {

namespace {

int OpenOutput(const std::string& name) {
  if (name.empty()) return -1;
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

std::string ProgramStatus::Describe() const {
  if (!started) return "could not be started";
  if (signal != 0) return "signal " + std::to_string(signal);
  return "exit status " + std::to_string(exitCode);
}

ProgramStatus RunProgram(const ProgramRun& run) {
  ProgramStatus st;
  int out = OpenOutput(run.stdoutFile);
  int err = OpenOutput(run.stderrFile);
  if ((!run.stdoutFile.empty() && out < 0) || (!run.stderrFile.empty() && err < 0)) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return st;
  }
  std::vector<const char*> argv;
  argv.push_back(run.argv0.empty() ? run.program.c_str() : run.argv0.c_str());
  for (const std::string& a : run.args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // Text still buffered here would otherwise appear after the child's output on a shared stream.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the checker ignores it; the child should not
    // The descriptor made by dup2 does not inherit close-on-exec, so it survives into the program
    // while the original closes.
    if (out >= 0 && dup2(out, STDOUT_FILENO) < 0) _exit(127);
    if (err >= 0 && dup2(err, STDERR_FILENO) < 0) _exit(127);
    if (run.searchPath) {
      execvp(run.program.c_str(), const_cast<char* const*>(argv.data()));
    } else {
      execv(run.program.c_str(), const_cast<char* const*>(argv.data()));
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  if (pid < 0) return st;
  int status = 0;
  // A signal may interrupt the wait, which then starts again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  st.started = true;
  if (WIFEXITED(status)) {
    st.exited = true;
    st.exitCode = WEXITSTATUS(status);
    if (st.exitCode == 127) st.started = false;
  } else if (WIFSIGNALED(status)) {
    st.signal = WTERMSIG(status);
  }
  return st;
}

}  // namespace zorva
