// The object through which all broker threads meet: option copies, the
// bounded queues, the matching structures under the database lock, and the
// connection manager.
#ifndef PELKO_DATABASE_H
#define PELKO_DATABASE_H

#include <pthread.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "PelkoConManager.h"
#include "QuarnSocket.h"
#include "at_TSQue.h"

// Declarations suffice because only pointers and references to these types appear below; code that
// touches the elements of an AtomVector must include PelkoAtomicQuery.h.
class PelkoParams;
class PelkoPublication;
class PelkoSubscription;
class PelkoUnsubscription;
class PelkoNotification;
class PelkoAtomicQuery;
class PelkoBddNode;

class PelkoDatabase {
 public:
  typedef std::map<std::string, int> AttrMap;
  // An atom's position is its number, the same one the diagram builder uses.
  typedef std::vector<PelkoAtomicQuery> AtomVector;
  typedef std::list<PelkoSubscription*> SubList;

  explicit PelkoDatabase(const PelkoParams& params);
  ~PelkoDatabase();
  PelkoDatabase(const PelkoDatabase&) = delete;
  PelkoDatabase& operator=(const PelkoDatabase&) = delete;

  // Queues; put waits while full, get while empty.
  void InsertPub(PelkoPublication* pub);
  PelkoPublication* ExtractPub();
  void InsertSub(PelkoSubscription* sub);
  PelkoSubscription* ExtractSub();
  void InsertUnsub(PelkoUnsubscription* unsub);
  PelkoUnsubscription* ExtractUnsub();
  // PelkoNotifier::Queue falls back to this queue when no notifier is registered for the database;
  // otherwise it hands notifications straight to the notifier's threads.
  void InsertNot(PelkoNotification* notification);
  PelkoNotification* ExtractNot();
  void InsertNotT(PelkoNotification* notification, int i);
  PelkoNotification* ExtractNotT(int i);
  // The lengths are snapshots: other threads may insert or extract before the caller acts on them.
  unsigned GetSubQLen();
  unsigned GetUnsubQLen();
  unsigned GetPubQLen();

  // Matching structures. The database owns the installed set; the old set
  // is freed after the lock is released. Read takes no lock: hold Lock
  // around Read and every use of what it returned.
  void AtomicallyUpdate(AttrMap* attributes, AtomVector* indexToAtom,
                        SubList* subs, PelkoBddNode* bddNodeArray,
                        SubList* nodeToSubs, int bddNodeNum);
  // The results point into the installed set rather than to copies, so they dangle once a later
  // AtomicallyUpdate has replaced and freed it.
  void Read(AttrMap** attributes, AtomVector** indexToAtom, SubList** subs,
            PelkoBddNode** bddNodeArray, SubList** nodeToSubs,
            int* bddNodeNum);
  void Lock();
  void Unlock();
  // Static, working only on the set passed in, so a replaced set can be freed without holding up
  // readers of the new one.
  static void FreeResources(AttrMap* attributes, AtomVector* indexToAtom,
                            SubList* subs, PelkoBddNode* bddNodeArray,
                            SubList* nodeToSubs);

  // Notification connections.
  int EstablishNewConnection(const std::string& ipAddress, int port);
  bool QueryNotConnection(const std::string& ipAddress, int port);
  bool CloseNotConnection(const std::string& ipAddress, int port);
  // On true the caller has the connection to itself and must end with one call of
  // ReturnConnection, or of DropConnection when the listener failed, as PelkoNotThread::DeliverAll
  // does.
  bool GetConnection(const std::string& ipAddress, unsigned short port,
                     QuarnSocket& sock);
  void ReturnConnection(const std::string& ipAddress, unsigned short port);
  void DropConnection(const std::string& ipAddress, unsigned short port);

  std::string GetMatchingSemantics() const { return matchingSemantics; }
  int GetDefaultInt() const { return defaultInt; }
  double GetDefaultDbl() const { return defaultDbl; }
  std::string GetDefaultStr() const { return defaultStr; }
  int GetSubUpdateInterval() const { return subUpdateInterval; }
  int GetMinSubUpdate() const { return minSubUpdate; }
  int GetMinUnsubUpdate() const { return minUnsubUpdate; }
  bool GetNotify() const { return notify; }
  // PelkoNotifier raises a value below 1 to 1 for its own threads.
  int GetNotThreadNum() const { return notThreadNum; }
  std::string GetCurrSubFile() const { return currSubFile; }
  int GetMaxClients() const { return maxClients; }
  bool GetConnectAnyAddress() const { return connectAnyAddress; }

 private:
  std::string matchingSemantics;
  int defaultInt;
  double defaultDbl;
  std::string defaultStr;
  int subUpdateInterval;
  int minSubUpdate;
  int minUnsubUpdate;
  bool notify;
  at_TSQue<PelkoPublication*>* pubQ;
  at_TSQue<PelkoSubscription*>* subQ;
  at_TSQue<PelkoUnsubscription*>* unsubQ;
  at_TSQue<PelkoNotification*>* notQ;
  int notThreadNum;
  // Queues selected by the index i of InsertNotT and ExtractNotT.
  at_TSQue<PelkoNotification*>** notTQ;
  // Guards the six members from attributes to bddNodeNum. They describe one build and must change
  // together: nodes point into their own array, and nodeToSubs is indexed by node position.
  pthread_mutex_t itsLock;
  AttrMap* attributes;
  AtomVector* indexToAtom;
  SubList* subs;
  PelkoBddNode* bddNodeArray;
  SubList* nodeToSubs;
  // Length of both bddNodeArray and nodeToSubs.
  int bddNodeNum;
  std::string currSubFile;
  // Has its own locks, so a slow connect need not hold the database lock and delay matching.
  PelkoConManager conManager;
  int maxClients;
  bool connectAnyAddress;
};

#endif
