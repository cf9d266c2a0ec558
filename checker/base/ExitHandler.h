// The one exit path of the model checker, and the signals that lead to it.
#ifndef ZORVA_EXITHANDLER_H
#define ZORVA_EXITHANDLER_H

#include <string>

namespace zorva {

class Component;

// Installs the handler for signals 2, 11, 4, 8, 7, 15, 6 and 31.
void InstallSignalHandlers();

// The exit sequence: sig is a signal number, or -1 for every other end.
// Stops the timers, prints the statistics, shuts the prover down, renders
// the drawing, writes the backup (only for -1), deletes the components and
// prints the closing line. Exit status: 128 + sig for a signal, 1 after a
// fatal error (Util::Error), else 0. A signal recorded but not yet serviced
// takes the place of -1. Never returns.
[[noreturn]] void SignalHandler(int sig);

// True while the exit sequence runs.
bool InExitSequence();

// The end of a fatal error (Util::Error): the exit sequence with -1 and
// status 1. Inside the exit sequence it abandons only the current step.
[[noreturn]] void FatalExit();

// Names a file that serves this run only: the exit sequence removes it.
void RemoveAtExit(const std::string& name);

// The file that holds "1" after a proved relation, and the one that tells
// an LTSA peer of a real counterexample.
extern const char kValidFile[];
extern const char kPeerFile[];

// Removes the counterexample file, kValidFile and, under --ltsa, kPeerFile,
// unless one of them is an input file; a file that standard output or error
// goes to stays. Called at the start of a run and at the end of a failed one.
void RemoveResultFiles();

// The run checked nothing or ended without a verdict: the exit sequence
// ends with status 1.
void MarkRunFailed();

// Runs body with a recovery point: a fault signal (11, 4, 8, 7, 6, 31)
// raised inside it leaves the signal context and runs the exit sequence
// from here.
void RunGuarded(void (*body)());

// Hooks into subsystems built elsewhere; null until they set them.
struct ExitHooks {
  // Shuts the theorem prover down (does nothing when none was started).
  static void (*proverShutdown)();
  // Cleans up and deletes one component.
  static void (*deleteComponent)(Component* c);
};

}  // namespace zorva

#endif
