// Back-end thread: starts the publication matcher, then runs the
// subscription updater for the rest of the process.
#ifndef PELKO_BACKEND_H
#define PELKO_BACKEND_H

namespace pelko {

class PelkoDatabase;
class PelkoPubMatcher;
class PelkoSubUpdater;

// Thread entries; arg points to the PelkoBackend / PelkoPubMatcher.
void* StartPelkoBackend(void* arg);
void* StartPelkoPubMatcher(void* arg);

class PelkoBackend {
 public:
  explicit PelkoBackend(PelkoDatabase* database);
  ~PelkoBackend();

  // Never returns.
  void Start();

 private:
  PelkoBackend(const PelkoBackend&) = delete;
  PelkoBackend& operator=(const PelkoBackend&) = delete;

  PelkoDatabase* database;
  PelkoPubMatcher* pubMatcher;
  PelkoSubUpdater* subUpdater;
};

}  // namespace pelko

#endif
