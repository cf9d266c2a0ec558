// The object through which all broker threads meet: the options, the
// bounded queues, the matching structures under the database lock, and the
// connection manager.
#ifndef PELKO_DATABASE_H
#define PELKO_DATABASE_H

#include <pthread.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PelkoConManager.h"
#include "PelkoParams.h"
#include "PelkoPubValues.h"
#include "PelkoSocket.h"
#include "PelkoQueue.h"

namespace pelko {

class PelkoPublication;
class PelkoSubscription;
class PelkoUnsubscription;
class PelkoNotification;
class PelkoAtomicQuery;
struct PelkoMatchStructures;

class PelkoDatabase final : public PelkoValueDefaults {
 public:
  typedef std::map<std::string, int> AttrMap;
  typedef std::vector<PelkoAtomicQuery> AtomVector;
  typedef std::list<PelkoSubscription*> SubList;

  explicit PelkoDatabase(const PelkoParams& params);
  ~PelkoDatabase() override;
  PelkoDatabase(const PelkoDatabase&) = delete;
  PelkoDatabase& operator=(const PelkoDatabase&) = delete;

  // Queues; put waits while full, get while empty.
  void InsertPub(PelkoPublication* pub);
  // As InsertPub, but false instead of waiting when the queue is full.
  // Without wake, the matcher is woken only by WakePubTaker (or a later
  // insert).
  bool TryInsertPub(PelkoPublication* pub, bool wake = true);
  void WakePubTaker();
  PelkoPublication* ExtractPub();
  // Waits while no publication waits, then takes up to max at once.
  unsigned ExtractPubs(PelkoPublication** pubs, unsigned max);
  void InsertSub(PelkoSubscription* sub);
  bool TryInsertSub(PelkoSubscription* sub);
  PelkoSubscription* ExtractSub();
  void InsertUnsub(PelkoUnsubscription* unsub);
  bool TryInsertUnsub(PelkoUnsubscription* unsub);
  PelkoUnsubscription* ExtractUnsub();
  void InsertNot(PelkoNotification* notification);
  PelkoNotification* ExtractNot();
  void InsertNotT(PelkoNotification* notification, int i);
  PelkoNotification* ExtractNotT(int i);
  unsigned GetSubQLen();
  unsigned GetUnsubQLen();
  unsigned GetPubQLen();

  // Matching structures. The database owns the installed set; the old set
  // is freed after the lock is released. Read takes no lock: hold Lock
  // around Read and every use of what it returned, null before the first
  // update.
  void AtomicallyUpdate(std::unique_ptr<PelkoMatchStructures> next);
  const PelkoMatchStructures* Read() const { return matching.get(); }
  void Lock();
  void Unlock();
  static void FreeResources(std::unique_ptr<PelkoMatchStructures> old);

  // Notification connections.
  int EstablishNewConnection(const std::string& ipAddress, int port);
  bool QueryNotConnection(const std::string& ipAddress, int port);
  bool CloseNotConnection(const std::string& ipAddress, int port);
  bool GetConnection(const std::string& ipAddress, unsigned short port,
                     PelkoSocket& sock);
  void ReturnConnection(const std::string& ipAddress, unsigned short port);
  void DropConnection(const std::string& ipAddress, unsigned short port);

  std::string GetMatchingSemantics() const { return params.GetMatchSem(); }
  int GetDefaultInt() const override { return params.GetDefaultInt(); }
  double GetDefaultDbl() const override { return params.GetDefaultDbl(); }
  std::string GetDefaultStr() const override { return params.GetDefaultStr(); }
  int GetSubUpdateInterval() const { return params.GetSubUpdateInterval(); }
  int GetMinSubUpdate() const { return params.GetMinSubUpdate(); }
  int GetMinUnsubUpdate() const { return params.GetMinUnsubUpdate(); }
  bool GetNotify() const { return params.GetNotify(); }
  int GetNotThreadNum() const { return params.GetNotThreadNum(); }
  std::string GetCurrSubFile() const { return params.GetCurrSubFile(); }
  int GetMaxClients() const { return params.GetMaxClients(); }
  bool GetConnectAnyAddress() const { return params.GetConnectAnyAddress(); }
  int GetMaxInFlight() const { return params.GetMaxInFlight(); }
  int GetMaxDiagramNodes() const { return params.GetMaxDiagramNodes(); }
  int GetMaxCycleNodes() const { return params.GetMaxCycleNodes(); }
  int GetHandshakeTimeout() const { return params.GetHandshakeTimeout(); }
  int GetMaxListenerBacklog() const { return params.GetMaxListenerBacklog(); }
  int GetMaxClientsPerAddress() const { return params.GetMaxClientsPerAddress(); }
  int GetIdleTimeout() const { return params.GetIdleTimeout(); }
  int GetMaxDiagramMemory() const { return params.GetMaxDiagramMemory(); }

 private:
  const PelkoParams params;
  PelkoQueue<PelkoPublication*>* pubQ;
  PelkoQueue<PelkoSubscription*>* subQ;
  PelkoQueue<PelkoUnsubscription*>* unsubQ;
  PelkoQueue<PelkoNotification*>* notQ;
  PelkoQueue<PelkoNotification*>** notTQ;
  pthread_mutex_t itsLock;
  std::unique_ptr<PelkoMatchStructures> matching;
  PelkoConManager conManager;
};

}  // namespace pelko

#endif
