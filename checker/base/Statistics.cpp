/*
 * Holds the storage of the run-wide timers and counters and prints them as one block. Other parts
 * of the program write the static members directly, and Display only reads them. Timer::Read
 * treats a running timer as a fatal error, so StopTimers has to come before a Display that prints.
 * Two parts of the block come through function pointers, and each is left out while its pointer is
 * null.
 */
#include "Statistics.h"

#include <sys/resource.h>

#include "Database.h"
#include "Util.h"

namespace zorva {

Timer Statistics::globalTimer;
Timer Statistics::inputTimer;
Timer Statistics::buchiTimer;
Timer Statistics::modelExtractTimer;
Timer Statistics::verifyTimer;
Timer Statistics::refineTimer;
Timer Statistics::ceGenTimer;
Timer Statistics::ceVerifyTimer;
Timer Statistics::predRefineTimer;
Timer Statistics::ltsRefineTimer;
Timer Statistics::explainUnwindTimer;
Timer Statistics::explainSearchTimer;

// These four are overwritten from the refiner's own counters, not added to here.
int Statistics::elimCombTotal = 0;
int Statistics::elimCombMaxPerCe = 0;
int Statistics::elimCombMaxSize = 0;
int Statistics::triedCombMaxSize = 0;

int Statistics::iterations = 0;
int Statistics::predIterations = 0;
int Statistics::ltsIterations = 0;
int Statistics::seedBranches = 0;
BigInt Statistics::maxStateNum;
int Statistics::tpCalls = 0;
int Statistics::tpCacheHits = 0;
int Statistics::tpCacheStores = 0;
int Statistics::depthIncreaseIterations = 0;
int Statistics::spuriousCheckIterations = 0;

bool (*Statistics::specDetails)(int&, int&) = nullptr;
void (*Statistics::componentDetails)() = nullptr;

void Statistics::StopTimers() {
  // The list has to name each timer of the class. One left out could still be running when Display
  // reads it, which is a fatal error.
  Timer* timers[] = {&globalTimer,     &modelExtractTimer, &buchiTimer,
                     &inputTimer,      &verifyTimer,       &refineTimer,
                     &ceGenTimer,      &ceVerifyTimer,     &predRefineTimer,
                     &ltsRefineTimer,  &explainUnwindTimer, &explainSearchTimer};
  // Stop asserts that the timer runs, so timers already stopped are passed over.
  for (Timer* t : timers)
    if (t->IsRunning()) t->Stop();
}

namespace {
void TimeLine(const char* what, const Timer& t) {
  // Read gives seconds; a total of 1.5 prints as 1500.0 milliseconds.
  Util::Message(1, "total %s time = %.1f milliseconds\n", what, t.Read() * 1000);
}
}  // namespace

void Statistics::Display() {
  // With statistics off nothing is read, so running timers do no harm on this path.
  if (!Database::DISPLAY_STATISTICS) return;
  TimeLine("global", globalTimer);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  // User and system time of this process, without its children. For example, 1 s 500000 us of user
  // time and 250000 us of system time add up to 1.75, printed as 1750.0.
  double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1000000.0 +
               ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1000000.0;
  Util::Message(1, "total cpu time = %.1f milliseconds\n", cpu * 1000);
  TimeLine("input processing", inputTimer);
  TimeLine("Buchi automaton construction", buchiTimer);
  TimeLine("implementation machine extraction", modelExtractTimer);
  TimeLine("verification", verifyTimer);
  TimeLine("abstraction refinement", refineTimer);
  TimeLine("CE generation", ceGenTimer);
  TimeLine("CE verification", ceVerifyTimer);
  TimeLine("predicate abstraction refinement", predRefineTimer);
  TimeLine("LTS abstraction refinement", ltsRefineTimer);
  // The explanation figures appear only when that option is on.
  if (Database::EXPLAIN_CE) {
    TimeLine("explanation unwinding", explainUnwindTimer);
    TimeLine("explanation search", explainSearchTimer);
    Util::Message(1, "number of depth increase iterations = %d\n",
                  depthIncreaseIterations);
    Util::Message(1, "number of spurious check iterations = %d\n",
                  spuriousCheckIterations);
  }
  Util::Message(1, "total number of eliminating combinations = %d\n",
                elimCombTotal);
  Util::Message(1, "max number of eliminating combinations for a CE = %d\n",
                elimCombMaxPerCe);
  Util::Message(1, "max size of eliminating combination = %d\n",
                elimCombMaxSize);
  Util::Message(1, "max size of tried combination = %d\n", triedCombMaxSize);
  Util::Message(1, "number of iterations = %d\n", iterations);
  Util::Message(1, "number of predicate iterations = %d\n", predIterations);
  Util::Message(1, "number of lts iterations = %d\n", ltsIterations);
  Util::Message(1, "number of seed branches : %d\n", seedBranches);
  // A run that ended before a specification was chosen has no details.
  if ((Database::CONF_TYPE == Database::CONF_SIMUL ||
       Database::CONF_TYPE == Database::CONF_REACH) &&
      !Database::specName.empty() && specDetails != nullptr) {
    int states = 0, transitions = 0;
    // A false result leaves the line out, so the zero counts are not shown as if they were real.
    if (specDetails(states, transitions))
      Util::Message(1, "specification details : %d states %d transitions\n",
                    states, transitions);
  }
  // The count can exceed every built-in integer type, so it is printed as text.
  Util::Message(1, "number of implementation states : %s\n",
                maxStateNum.ToString().c_str());
  Util::Message(1, "number of theorem prover calls = %d\n", tpCalls);
  Util::Message(1, "number of formulas found in cache = %d\n", tpCacheHits);
  Util::Message(1, "number of formulas stored in cache = %d\n", tpCacheStores);
  if (componentDetails != nullptr && !Database::components.empty())
    componentDetails();
}

}  // namespace zorva
