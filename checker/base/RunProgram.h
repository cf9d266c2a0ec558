// Runs an outside program without a shell: its arguments as given, its
// standard output and error optionally sent to files, and waits for it.
#ifndef ZORVA_RUNPROGRAM_H
#define ZORVA_RUNPROGRAM_H

#include <string>
#include <vector>

namespace zorva {

struct ProgramRun {
  // The program: a path, or a name looked up on PATH when searchPath.
  std::string program;
  bool searchPath = false;
  // argv[0]; empty gives the program.
  std::string argv0;
  // argv[1..].
  std::vector<std::string> args;
  // Standard output and error; empty keeps the checker's. "/dev/null"
  // discards.
  std::string stdoutFile;
  std::string stderrFile;
};

struct ProgramStatus {
  // False when the program could not be started (fork or exec failed).
  bool started = false;
  // Set when it ended normally.
  bool exited = false;
  int exitCode = -1;
  // The signal that ended it, 0 if none.
  int signal = 0;
  bool Succeeded() const { return started && exited && exitCode == 0; }
  // "exit status N", "signal N" or "could not be started".
  std::string Describe() const;
};

// Runs the program and waits for it; output files are created (mode 0600,
// not through a link) or truncated. A child that cannot exec ends with
// status 127, which reports as not started.
ProgramStatus RunProgram(const ProgramRun& run);

}  // namespace zorva

#endif
