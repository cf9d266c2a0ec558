// The broker: owns the shared database and the thread objects.
#ifndef PELKO_H
#define PELKO_H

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
  // Starts one detached thread; the result of pthread_create.
  static int SpawnThread(void* (*entry)(void*), void* arg);

  PelkoDatabase* GetDatabase() const { return database; }

 private:
  void StartFrontend();
  void StartBackend();
  void StartNotifier();

  unsigned short port;
  int backlog;
  PelkoDatabase* database;
  PelkoFrontend* frontend;
  PelkoBackend* backend;
  PelkoNotifier* notifier;
};

#endif
