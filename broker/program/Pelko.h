// The broker: owns the shared database and the thread objects.
#ifndef PELKO_H
#define PELKO_H

#include <memory>

namespace pelko {

// Holds one database and the three thread objects that work on it, all under sole ownership, hence
// no copying. Construction starts no thread; Start does. GetDatabase lends a pointer that is valid
// only while this object lives.
class PelkoParams;
class PelkoDatabase;
class PelkoFrontend;
class PelkoBackend;
class PelkoNotifier;

class Pelko {
 public:
  explicit Pelko(PelkoParams& params);
  ~Pelko();
  Pelko(const Pelko&) = delete;
  Pelko& operator=(const Pelko&) = delete;

  void Start();

  PelkoDatabase* GetDatabase() const { return database.get(); }

 private:
  void StartFrontend();
  void StartBackend();
  void StartNotifier();

  unsigned short port;
  int backlog;
  std::unique_ptr<PelkoDatabase> database;
  std::unique_ptr<PelkoFrontend> frontend;
  std::unique_ptr<PelkoBackend> backend;
  std::unique_ptr<PelkoNotifier> notifier;
};

}  // namespace pelko

#endif
