/*
 * Builds the broker's parts from the options and starts their threads. The constructor creates the
 * database first, because the frontend, backend and notifier each receive a plain pointer to it.
 * Start then spawns one thread per part, handing each its own object, so the Pelko object must
 * outlive those threads' use of them.
 */
#include "Pelko.h"

#include <string>

#include "PelkoBackend.h"
#include "PelkoDatabase.h"
#include "PelkoFrontend.h"
#include "PelkoNotifier.h"
#include "PelkoParams.h"
#include "PelkoUtil.h"

namespace pelko {

Pelko::Pelko(PelkoParams& params) {
  std::string sem = params.GetMatchSem();
  if (sem != "default" && sem != "strict")
    PelkoError("invalid matching semantics in constructor of broker ... exiting!\n");
  port = params.GetPort();
  backlog = params.GetBacklog();
  database.reset(new PelkoDatabase(params));
  frontend.reset(new PelkoFrontend(database.get()));
  backend.reset(new PelkoBackend(database.get()));
  notifier.reset(new PelkoNotifier(database.get()));
}

Pelko::~Pelko() {
  // The database goes first, then the thread objects in the order made.
  database.reset();
  frontend.reset();
  backend.reset();
  notifier.reset();
}

void Pelko::Start() {
  StartFrontend();
  StartBackend();
  StartNotifier();
}

void Pelko::StartFrontend() {
  frontend->SetPortAndBacklog(port, backlog);
  if (PelkoSpawnThread(StartPelkoFrontend, frontend.get()) != 0)
    PelkoError("cannot start frontend ... exiting!\n");
}

void Pelko::StartBackend() {
  if (PelkoSpawnThread(StartPelkoBackend, backend.get()) != 0)
    PelkoError("cannot start backend ... exiting!\n");
}

// Without notification the database has no notification queues, so no notifier thread is started,
// although the notifier object exists.
void Pelko::StartNotifier() {
  if (!database->GetNotify()) return;
  if (PelkoSpawnThread(StartPelkoNotifier, notifier.get()) != 0)
    PelkoError("cannot start notifier ... exiting!\n");
}

}  // namespace pelko
