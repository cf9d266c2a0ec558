// Entry point of the model checker.
#include <cstdlib>
#include <ctime>

#include "CheckLoop.h"
#include "Database.h"
#include "ExitHandler.h"
#include "GenericTP.h"
#include "InputProcessor.h"
#include "Statistics.h"
#include "Util.h"

using namespace zorva;

namespace {

// RunGuarded is handed Run without arguments, so main stores its parameters here before that call.
int gArgc;
char** gArgv;

// Each tag carries a blank on both sides, so Run can join it directly between two names: with
// "spec" and "impl" the LTL case reads "spec {LTL} impl".
const char* CheckTag(int type) {
  switch (type) {
    case Database::CONF_SIMUL: return " {simul} ";
    case Database::CONF_REACH: return " {reach} ";
    case Database::CONF_LTL: return " {LTL} ";
    case Database::CONF_DLOCK: return " {Deadlock} ";
    case Database::CONF_SEAW: return " {SE-AW} ";
    case Database::CONF_LEARN: return " {substitutability} ";
  }
  ZORVA_ASSERT(!"unexpected conformance type");
  return "";
}

void Run() {
  Statistics::globalTimer.Start();
  // A fixed seed: the same inputs always give the same counterexamples,
  // predicates and verdict.
  srandom(1);
  Util::Message(2, "ZORVA version %s ...\n", Database::VERSION.c_str());
  Util::Message(2, "Command Line: %s ", gArgv[0]);
  // The program name is printed but not recorded: cmdLineArgs receives the arguments from index 1
  // on, before InputProcessor::Run is called.
  for (int i = 1; i < gArgc; ++i) {
    Util::Message(2, "%s ", gArgv[i]);
    Database::cmdLineArgs.push_back(gArgv[i]);
  }
  Util::Message(2, "\n");

  Statistics::inputTimer.Start();
  bool ok = InputProcessor::Run();
  Statistics::inputTimer.Stop();
  Util::Message(2, "inputs processed ...\n");

  // Stays undecided unless input processing succeeded, since the loop runs only on a program model
  // that was built.
  Verdict verdict = Verdict::kUndecided;
  if (ok) {
    Util::Message(2, "checking " + Database::specName +
                         CheckTag(Database::CONF_TYPE) + Database::implName +
                         "\n");
    RefuseUnsupportedChecks();
    verdict = CegarLoop(DefaultPhases());
  }

  const std::string& name = Database::ABSTRACTION_NAME;
  // Only parsing or only the automaton was asked for: nothing was to be
  // checked. Every other run without a check fails.
  bool checkAsked = !Database::PARSE_ONLY && !Database::LTL_TO_BUCHI;
  if (checkAsked && (!ok || name.empty())) MarkRunFailed();
  // The empty name is tested first: it also makes InputProcessor::Run return false and would
  // otherwise be reported as an abstraction that was not found.
  if (name.empty())
    Util::Message(1, "no abstraction specified ...\n");
  else if (!ok)
    Util::Message(1, "abstraction " + name + " not found ...\n");
  else if (verdict == Verdict::kHolds)
    Util::Message(1, "abstraction " + name + " is valid ...\n");
  else if (verdict == Verdict::kViolated)
    Util::Message(1, "abstraction " + name + " is invalid ...\n");
  else
    Util::Message(1, "abstraction " + name + " is undecided ...\n");
}

}  // namespace

int main(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
  InstallSignalHandlers();
  // Set before the guarded run, because input processing can already start a prover.
  ExitHooks::proverShutdown = TheoremProver::Shutdown;
  RunGuarded(Run);
  SignalHandler(-1);
}
