/*
 * Thread entry functions unwrap their argument and call Start; the backend's Start creates both
 * workers over one shared database, then occupies its caller with the updater.
 */
#include "PelkoBackend.h"

#include "PelkoPubMatcher.h"
#include "PelkoSubUpdater.h"
#include "PelkoUtil.h"

namespace pelko {

void* StartPelkoBackend(void* arg) {
  static_cast<PelkoBackend*>(arg)->Start();
  return nullptr;
}

void* StartPelkoPubMatcher(void* arg) {
  static_cast<PelkoPubMatcher*>(arg)->Start();
  return nullptr;
}

PelkoBackend::PelkoBackend(PelkoDatabase* db)
    : database(db), pubMatcher(nullptr), subUpdater(nullptr) {}

PelkoBackend::~PelkoBackend() {
  delete pubMatcher;
  delete subUpdater;
}

void PelkoBackend::Start() {
  PelkoMessage("backend started ...\n");
  pubMatcher = new PelkoPubMatcher(database);
  subUpdater = new PelkoSubUpdater(database);
  if (PelkoSpawnThread(StartPelkoPubMatcher, pubMatcher) != 0)
    PelkoError("cannot start publication matcher ... exiting!\n");
  // Loops forever on this thread, so the matcher must be spawned before it.
  subUpdater->Start();
}

}  // namespace pelko
