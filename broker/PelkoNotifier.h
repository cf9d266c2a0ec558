// Notification dispatcher and notifier threads.
#ifndef PELKO_NOTIFIER_H
#define PELKO_NOTIFIER_H

class PelkoDatabase;
class PelkoNotification;
class PelkoNotThread;

// Thread entries; arg points to the PelkoNotifier / PelkoNotThread.
void* StartPelkoNotifier(void* arg);
void* StartPelkoNotThread(void* arg);

// Hands queued notifications round-robin to the notifier threads.
class PelkoNotifier {
 public:
  explicit PelkoNotifier(PelkoDatabase* database);
  ~PelkoNotifier();

  // Never returns.
  void Start();
  void CreateNotifierThreads();

 private:
  PelkoNotifier(const PelkoNotifier&) = delete;
  PelkoNotifier& operator=(const PelkoNotifier&) = delete;

  PelkoDatabase* database;
  PelkoNotThread** notThreads;
};

// Delivers the notifications of its own queue over kept-open connections.
class PelkoNotThread {
 public:
  explicit PelkoNotThread(PelkoDatabase* database);

  void SetId(int i) { id = i; }
  int GetId() const { return id; }

  // Never returns.
  void Start();

  // One delivery attempt; the caller keeps ownership of the notification.
  // True when the listener took the notification.
  bool Deliver(PelkoNotification* notification);

 private:
  PelkoDatabase* database;
  int id;
};

#endif
