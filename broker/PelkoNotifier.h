// Notification dispatcher and notifier threads.
#ifndef PELKO_NOTIFIER_H
#define PELKO_NOTIFIER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PelkoDatabase;
class PelkoNotification;
class PelkoNotThread;
class QuarnSocket;

// Thread entries; arg points to the PelkoNotifier / PelkoNotThread.
void* StartPelkoNotifier(void* arg);
void* StartPelkoNotThread(void* arg);

// Hands notifications to the notifier threads. Every listener (address text
// and port) is served by one thread, the next in rotation when the listener
// is first seen, so its notifications leave in the order they were queued.
class PelkoNotifier {
 public:
  explicit PelkoNotifier(PelkoDatabase* database);
  ~PelkoNotifier();

  // Never returns: starts the threads, then forwards whatever arrives on the
  // database's notification queue.
  void Start();
  void CreateNotifierThreads();

  // Moves nots to the notifier made for database, in order; without one,
  // onto the database's notification queue. Empties nots.
  static void Queue(PelkoDatabase* database, std::list<PelkoNotification*>& nots);
  void Route(std::list<PelkoNotification*>& nots);

  // Notifications waiting for one thread at most (a batch that finds its
  // queue below the bound is taken whole).
  static const size_t MAX_WAITING = 1024;

 private:
  PelkoNotifier(const PelkoNotifier&) = delete;
  PelkoNotifier& operator=(const PelkoNotifier&) = delete;

  PelkoDatabase* database;
  int threadNum;
  PelkoNotThread** notThreads;
  std::mutex routeLock;
  std::map<std::pair<std::string, unsigned short>, int> routes;
  int nextRoute;
};

// Delivers the notifications of its own queue over kept-open connections.
// On a connection whose listener has completed an exchange, the units of
// up to GetMaxInFlight() notifications are written ahead of their replies,
// which are then read in order; a connection without such an exchange yet
// is served step by step.
class PelkoNotThread {
 public:
  explicit PelkoNotThread(PelkoDatabase* database);

  void SetId(int i) { id = i; }
  int GetId() const { return id; }

  // Never returns.
  void Start();

  // Appends to the thread's queue, waiting while it holds MAX_WAITING.
  void Put(std::vector<PelkoNotification*>& batch);

  // Delivers, in order, notifications that all name one listener; the
  // caller keeps ownership. Returns how many the listener took.
  size_t DeliverAll(const std::vector<PelkoNotification*>& nots);

 private:
  enum Outcome { TAKEN, REFUSED, FAILED };
  // The exchange of one notification, each reply awaited before the next unit.
  Outcome Step(QuarnSocket& sock, PelkoNotification* notification);
  // Pipelined exchanges of nots[from..]; false when the connection failed.
  bool Pipeline(QuarnSocket& sock, const std::vector<PelkoNotification*>& nots, size_t from,
                size_t& taken);

  PelkoDatabase* database;
  int id;
  std::mutex lock;
  std::condition_variable notEmpty, notFull;
  std::deque<PelkoNotification*> waiting;
  // Socket last seen per listener and whether it has completed an exchange.
  std::map<std::pair<std::string, unsigned short>, std::pair<int, bool>> proven;
};

#endif
