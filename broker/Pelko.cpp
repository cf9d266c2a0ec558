/*
 * Creates one database from the parameters, hands that same pointer to a frontend, a backend and a
 * notifier, and runs them on detached threads. The constructor spawns nothing itself; Start does.
 * Nothing joins the threads, so Start returns without waiting for their work.
 */
#include "Pelko.h"

#include <pthread.h>

#include "PelkoBackend.h"
#include "PelkoDatabase.h"
#include "PelkoFrontend.h"
#include "PelkoNotifier.h"
#include "PelkoParams.h"
#include "PelkoUtil.h"

Pelko::Pelko(PelkoParams& params) {
  std::string sem = params.GetMatchSem();
  if (sem != "default" && sem != "strict")
    PelkoError("invalid matching semantics in constructor of broker ... exiting!\n");
  port = params.GetPort();
  backlog = params.GetBacklog();
  database = new PelkoDatabase(params);
  frontend = new PelkoFrontend(database);
  backend = new PelkoBackend(database);
  notifier = new PelkoNotifier(database);
}

Pelko::~Pelko() {
  delete database;
  delete frontend;
  delete backend;
  delete notifier;
}

void Pelko::Start() {
  StartFrontend();
  StartBackend();
  StartNotifier();
}

int Pelko::SpawnThread(void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  // Detached, so a thread's resources are freed when it ends, without a pthread_join.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return rc;
}

void Pelko::StartFrontend() {
  // Set before the spawn, so the new thread finds both values in place.
  frontend->SetPortAndBacklog(port, backlog);
  if (SpawnThread(StartPelkoFrontend, frontend) != 0)
    PelkoError("cannot start frontend ... exiting!\n");
}

void Pelko::StartBackend() {
  if (SpawnThread(StartPelkoBackend, backend) != 0)
    PelkoError("cannot start backend ... exiting!\n");
}

void Pelko::StartNotifier() {
  // With notification off the notifier object still exists but gets no thread.
  if (!database->GetNotify()) return;
  if (SpawnThread(StartPelkoNotifier, notifier) != 0)
    PelkoError("cannot start notifier ... exiting!\n");
}
