// The exit sequence and the signal handler that leads to it.
//
// Asynchronous signals (SIGINT, SIGTERM) are only recorded by the handler;
// the exit sequence then runs from the next safe point (every message, and
// Util::CheckPendingSignal). A second one before that point ends the process
// at once with the default action. Fault signals cannot be resumed: the
// handler leaves the signal context by a jump to the recovery point that
// RunGuarded set, and the exit sequence runs from there.
#include "ExitHandler.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunProgram.h"
#include "Database.h"
#include "Statistics.h"
#include "Util.h"

namespace zorva {

const char kValidFile[] = "ce.out";
const char kPeerFile[] = "zorva.out";

void (*ExitHooks::proverShutdown)() = nullptr;
void (*ExitHooks::deleteComponent)(Component*) = nullptr;

namespace {

const int kSignals[] = {SIGINT, SIGSEGV, SIGILL, SIGFPE,
                        SIGBUS, SIGTERM, SIGABRT, SIGSYS};

volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t inExit = 0;
bool fatalSeen = false;

// Recovery point of RunGuarded.
sigjmp_buf guardJump;
volatile sig_atomic_t guardSet = 0;
volatile sig_atomic_t faultSignal = 0;

// Recovery point of the current exit step.
sigjmp_buf stepJump;
volatile sig_atomic_t stepSet = 0;

// Thrown by a fatal error inside the exit sequence; ends only that step.
struct ExitStepAbort {};

bool IsAsync(int sig) { return sig == SIGINT || sig == SIGTERM; }

void OnSignal(int sig) {
  if (IsAsync(sig)) {
    // The first one is serviced at the next safe point (inside the exit
    // sequence it is not: the exit is already under way). Asked again
    // before that, the orderly exit is given up.
    if (pendingSignal != 0) {
      signal(sig, SIG_DFL);
      raise(sig);
      return;
    }
    pendingSignal = sig;
    return;
  }
  if (inExit && stepSet) {
    siglongjmp(stepJump, 1);
  }
  if (!inExit && guardSet) {
    faultSignal = sig;
    siglongjmp(guardJump, 1);
  }
  // No recovery point: end at once, with the status of the signal.
  char msg[40] = "received signal ";
  size_t n = strlen(msg);
  char digits[12];
  int d = 0;
  for (int v = sig; v > 0 && d < 11; v /= 10) digits[d++] = '0' + v % 10;
  while (d > 0) msg[n++] = digits[--d];
  memcpy(msg + n, " ...\n", 5);
  ssize_t w = write(STDOUT_FILENO, msg, n + 5);
  (void)w;
  _exit(128 + sig);
}

void RunStep(void (*step)(int), int sig) {
  if (sigsetjmp(stepJump, 1) == 0) {
    stepSet = 1;
    try {
      step(sig);
    } catch (const ExitStepAbort&) {
    }
  } else {
    // A fault inside this step.
    fatalSeen = true;
  }
  stepSet = 0;
}

void StepStatistics(int) {
  Statistics::StopTimers();
  Statistics::Display();
}

void StepProver(int) {
  if (ExitHooks::proverShutdown != nullptr) ExitHooks::proverShutdown();
}

// Runs dot -Tps DOT_FILE -o DRAW_FILE and waits for it.
void RenderDrawing() {
  ProgramRun run;
  run.program = "dot";
  run.searchPath = true;
  run.args = {"-Tps", Database::DOT_FILE, "-o", Database::DRAW_FILE};
  // Standard error carries the LTSA exchange.
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) run.stderrFile = "/dev/null";
  RunProgram(run);
}

void StepDrawing(int) {
  if (Database::dotFilePtr == nullptr) return;
  FILE* f = Database::dotFilePtr;
  Database::dotFilePtr = nullptr;
  fputs("}\n", f);
  fclose(f);
  RenderDrawing();
  unlink(Database::DOT_FILE.c_str());
}

void StepModelFile(int) {
  if (Database::modelFilePtr == nullptr) return;
  FILE* f = Database::modelFilePtr;
  Database::modelFilePtr = nullptr;
  fclose(f);
}

std::vector<std::string>& FilesToRemove() {
  static std::vector<std::string> files;
  return files;
}

void StepTempFiles(int) {
  std::vector<std::string> files;
  files.swap(FilesToRemove());
  for (const std::string& f : files) unlink(f.c_str());
}

void StepBackup(int sig) {
  if (Database::BACKUP && sig == -1) Backup();
}

void StepComponents(int) {
  // Take the vector first, so that a failing clean-up cannot run twice.
  std::vector<Component*> comps;
  comps.swap(Database::components);
  for (Component* c : comps)
    if (ExitHooks::deleteComponent != nullptr) ExitHooks::deleteComponent(c);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

bool InExitSequence() { return inExit != 0; }

void SignalHandler(int sig) {
  if (inExit) {
    // Asked to exit from inside the exit sequence: finish the exit.
    throw ExitStepAbort();
  }
  inExit = 1;
  // A signal recorded before the exit began ends the run as that signal.
  if (sig == -1 && pendingSignal != 0) sig = pendingSignal;
  pendingSignal = 0;
  RunStep(StepStatistics, sig);
  RunStep(StepProver, sig);
  RunStep(StepDrawing, sig);
  RunStep(StepModelFile, sig);
  RunStep(StepTempFiles, sig);
  RunStep(StepBackup, sig);
  RunStep(StepComponents, sig);
  int status = sig > 0 ? 128 + sig : (fatalSeen ? 1 : 0);
  // A run that fails proved nothing and showed no counterexample.
  if (status != 0) RemoveResultFiles();
  if (sig == -1)
    Util::Message(0, "terminating normally ...\n");
  else
    Util::Message(0, "received signal %d ...\n", sig);
  fflush(stdout);
  if (faultSignal != 0) _exit(status);  // the heap may be damaged
  exit(status);
}

void RemoveAtExit(const std::string& name) {
  std::vector<std::string>& files = FilesToRemove();
  for (const std::string& f : files)
    if (f == name) return;
  files.push_back(name);
}

namespace {

// Whether name is the file our standard output or error goes to: a run
// whose output is redirected there must not lose it.
bool IsOwnOutput(const std::string& name) {
  struct stat f;
  if (stat(name.c_str(), &f) != 0) return false;
  for (int fd : {1, 2}) {
    struct stat o;
    if (fstat(fd, &o) == 0 && o.st_dev == f.st_dev && o.st_ino == f.st_ino) return true;
  }
  return false;
}

}  // namespace

void RemoveResultFiles() {
  std::vector<std::string> names = {kValidFile, Database::CE_FILE};
  // The peer's file is ours only when a peer runs us.
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) names.push_back(kPeerFile);
  for (const std::string& input : Database::inputFiles)
    for (const std::string& n : names)
      if (input == n) return;
  for (const std::string& n : names)
    if (!n.empty() && !IsOwnOutput(n)) unlink(n.c_str());
}

void MarkRunFailed() { fatalSeen = true; }

void FatalExit() {
  fatalSeen = true;
  if (inExit) throw ExitStepAbort();
  SignalHandler(-1);
}

void Util::Error(const char* format, ...) {
  // An error caused by an interrupted system call ends as the signal did.
  CheckPendingSignal();
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  fflush(stdout);
  FatalExit();
}

void Util::Error(const std::string& text) {
  CheckPendingSignal();
  fputs(text.c_str(), stdout);
  fflush(stdout);
  FatalExit();
}

void Util::CheckPendingSignal() {
  if (inExit || pendingSignal == 0) return;
  SignalHandler(pendingSignal);
}

void RunGuarded(void (*body)()) {
  if (sigsetjmp(guardJump, 1) == 0) {
    guardSet = 1;
    body();
    guardSet = 0;
  } else {
    guardSet = 0;
    SignalHandler(faultSignal);
  }
}

}  // namespace zorva
