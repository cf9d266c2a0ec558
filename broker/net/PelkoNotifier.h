// Notification dispatcher and notifier threads.
#ifndef PELKO_NOTIFIER_H
#define PELKO_NOTIFIER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pelko {

class PelkoDatabase;
class PelkoNotification;
class PelkoNotThread;
class PelkoSocket;

// Thread entries; arg points to the PelkoNotifier / PelkoNotThread.
void* StartPelkoNotifier(void* arg);
void* StartPelkoNotThread(void* arg);

// One listener (address text and port) as the notifier sees it: its own
// backlog of notifications, served by one notifier thread at a time so that
// they leave in the order they were queued.
struct PelkoListenerQueue {
  std::string address;
  unsigned short port = 0;
  std::deque<PelkoNotification*> pending;
  // In the ready list or being served by a thread.
  bool scheduled = false;
  // Its backlog overflowed: the connection is to be closed.
  bool slow = false;
  // Closed as a slow consumer and not connected again since: a full backlog
  // is dropped without another report.
  bool closedSlow = false;
  // Socket of the delivery in progress, -1 when none.
  int activeFd = -1;
  // Socket last served and whether the listener has completed an exchange.
  int provenFd = -1;
  bool proven = false;
};

// Hands notifications to the listeners' backlogs and the notifier threads.
// Queuing never waits: a listener whose backlog holds the bound
// (GetMaxListenerBacklog) loses its connection as a slow consumer, and the
// other listeners are not held up by it.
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

  // Listeners closed so far because their backlog was full.
  size_t SlowConsumers();

 private:
  friend class PelkoNotThread;
  PelkoNotifier(const PelkoNotifier&) = delete;
  PelkoNotifier& operator=(const PelkoNotifier&) = delete;

  // Waits for a listener with work and takes it.
  PelkoListenerQueue* TakeReady();
  // Ends a thread's turn on l: back to the ready list when more waits.
  void Release(PelkoListenerQueue* l);
  // Moves up to max waiting notifications of l to out; false when l turned
  // slow.
  bool TakePending(PelkoListenerQueue* l, std::deque<PelkoNotification*>& out, size_t max);
  // Records the socket of a delivery starting on l; false when l is slow.
  bool BeginDelivery(PelkoListenerQueue* l, int fd);
  void EndDelivery(PelkoListenerQueue* l);
  // Frees what waits for l: it was meant for a connection that failed.
  void DiscardPending(PelkoListenerQueue* l);

  PelkoDatabase* database;
  int threadNum;
  size_t backlogBound;
  PelkoNotThread** notThreads;
  std::mutex lock;
  std::condition_variable readyCv;
  std::map<std::pair<std::string, unsigned short>, std::unique_ptr<PelkoListenerQueue>> listeners;
  std::deque<PelkoListenerQueue*> ready;
  size_t slowConsumers;
};

// Serves listeners taken from the notifier's ready list over kept-open
// connections. On a connection whose listener has completed an exchange, the
// units of up to GetMaxInFlight() notifications are written ahead of their
// replies, which are then read in order; a connection without such an
// exchange yet is served step by step.
class PelkoNotThread {
 public:
  PelkoNotThread(PelkoDatabase* database, PelkoNotifier* notifier);

  void SetId(int i) { id = i; }
  int GetId() const { return id; }

  // Never returns.
  void Start();

  // Delivers, in order, the waiting notifications of l, and those that
  // arrive for it meanwhile, up to a turn's worth; frees them.
  void Serve(PelkoListenerQueue* l);

 private:
  enum Outcome { TAKEN, REFUSED, FAILED };
  // The exchange of one notification, each reply awaited before the next unit.
  Outcome Step(PelkoSocket& sock, PelkoNotification* notification);
  // Pipelined exchanges of nots, refilled from l's backlog; false when the
  // connection failed.
  bool Pipeline(PelkoSocket& sock, PelkoListenerQueue* l, std::deque<PelkoNotification*>& nots);

  PelkoDatabase* database;
  PelkoNotifier* notifier;
  int id;
};

}  // namespace pelko

#endif
