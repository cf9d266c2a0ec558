/*
 * Gives the broker's threads one place to hand work to each other. Publications, subscriptions and
 * unsubscriptions pass through bounded queues, and notifications through one common queue plus one
 * per notifier thread. The installed matching structures are replaced as a whole under the
 * database lock, which the queue and connection methods here do not take. Connection calls go
 * straight to the connection manager.
 */
#include "PelkoDatabase.h"

#include <utility>

#include "PelkoMatchStructures.h"
#include "PelkoNotification.h"
#include "PelkoParams.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "PelkoUtil.h"

namespace pelko {

PelkoDatabase::PelkoDatabase(const PelkoParams& options)
    : params(options),
      pubQ(nullptr), subQ(nullptr), unsubQ(nullptr), notQ(nullptr),
      notTQ(nullptr) {
  pubQ = new PelkoQueue<PelkoPublication*>((unsigned)params.GetMaxPubQLen());
  subQ = new PelkoQueue<PelkoSubscription*>((unsigned)params.GetMaxSubQLen());
  unsubQ = new PelkoQueue<PelkoUnsubscription*>((unsigned)params.GetMaxUnsubQLen());
  // The notification queues exist only when notification is on; otherwise both pointers stay null.
  if (params.GetNotify()) {
    notQ = new PelkoQueue<PelkoNotification*>((unsigned)params.GetMaxNotQLen());
    int n = params.GetNotThreadNum();
    notTQ = new PelkoQueue<PelkoNotification*>*[n];
    for (int i = 0; i < n; ++i)
      notTQ[i] = new PelkoQueue<PelkoNotification*>((unsigned)params.GetMaxNotTQLen());
  }
  pthread_mutex_init(&itsLock, nullptr);
}

// All threads must have stopped using the queues and the lock by now. The options are constant, so
// the loop frees exactly as many thread queues as the constructor made.
PelkoDatabase::~PelkoDatabase() {
  delete pubQ;
  delete subQ;
  delete unsubQ;
  delete notQ;
  if (notTQ != nullptr) {
    for (int i = 0; i < params.GetNotThreadNum(); ++i) delete notTQ[i];
    delete[] notTQ;
  }
  if (pthread_mutex_destroy(&itsLock) != 0)
    PelkoError("error destroying database lock ...\n");
  FreeResources(std::move(matching));
}

void PelkoDatabase::InsertPub(PelkoPublication* pub) { pubQ->Put(pub); }
bool PelkoDatabase::TryInsertPub(PelkoPublication* pub, bool wake) {
  return pubQ->TryPut(pub, wake);
}
// Completes a run of TryInsertPub calls made with wake false, so that a whole run costs one
// wake-up.
void PelkoDatabase::WakePubTaker() { pubQ->WakeGetters(); }
bool PelkoDatabase::TryInsertSub(PelkoSubscription* sub) { return subQ->TryPut(sub); }
bool PelkoDatabase::TryInsertUnsub(PelkoUnsubscription* unsub) { return unsubQ->TryPut(unsub); }
PelkoPublication* PelkoDatabase::ExtractPub() { return pubQ->Get(); }
unsigned PelkoDatabase::ExtractPubs(PelkoPublication** pubs, unsigned max) {
  return pubQ->GetUpTo(pubs, max);
}
void PelkoDatabase::InsertSub(PelkoSubscription* sub) { subQ->Put(sub); }
PelkoSubscription* PelkoDatabase::ExtractSub() { return subQ->Get(); }
void PelkoDatabase::InsertUnsub(PelkoUnsubscription* unsub) { unsubQ->Put(unsub); }
PelkoUnsubscription* PelkoDatabase::ExtractUnsub() { return unsubQ->Get(); }
// The four notification methods need notification turned on, as their queues are null otherwise.
void PelkoDatabase::InsertNot(PelkoNotification* n) { notQ->Put(n); }
PelkoNotification* PelkoDatabase::ExtractNot() { return notQ->Get(); }
// The index runs from 0 to GetNotThreadNum() - 1, so 0 to 4 with five threads.
void PelkoDatabase::InsertNotT(PelkoNotification* n, int i) { notTQ[i]->Put(n); }
PelkoNotification* PelkoDatabase::ExtractNotT(int i) { return notTQ[i]->Get(); }
unsigned PelkoDatabase::GetSubQLen() { return subQ->Len(); }
unsigned PelkoDatabase::GetUnsubQLen() { return unsubQ->Len(); }
unsigned PelkoDatabase::GetPubQLen() { return pubQ->Len(); }

// After the swap, next holds the old structures. Freeing them once the lock is released keeps
// readers from waiting for a long destruction, and no reader can still use them, since reading
// requires the lock. The first call finds nothing to free.
void PelkoDatabase::AtomicallyUpdate(std::unique_ptr<PelkoMatchStructures> next) {
  Lock();
  matching.swap(next);
  Unlock();
  FreeResources(std::move(next));
}

void PelkoDatabase::Lock() {
  if (pthread_mutex_lock(&itsLock) != 0)
    PelkoError("error acquiring database lock ... exiting!\n");
}

void PelkoDatabase::Unlock() {
  if (pthread_mutex_unlock(&itsLock) != 0)
    PelkoError("error releasing database lock ... exiting!\n");
}

// Takes ownership, so the caller's pointer is empty afterwards; a null pointer is accepted and
// does nothing.
void PelkoDatabase::FreeResources(std::unique_ptr<PelkoMatchStructures> old) {
  old.reset();
}

int PelkoDatabase::EstablishNewConnection(const std::string& ipAddress, int port) {
  return conManager.EstablishNewConnection(ipAddress, port);
}

bool PelkoDatabase::QueryNotConnection(const std::string& ipAddress, int port) {
  return conManager.QueryNotConnection(ipAddress, port);
}

bool PelkoDatabase::CloseNotConnection(const std::string& ipAddress, int port) {
  return conManager.CloseNotConnection(ipAddress, port);
}

// The result tells whether sock was filled in by the connection manager; ReturnConnection and
// DropConnection name a connection by the same address and port.
bool PelkoDatabase::GetConnection(const std::string& ipAddress,
                                  unsigned short port, PelkoSocket& sock) {
  return conManager.GetConnection(ipAddress, port, sock);
}

void PelkoDatabase::ReturnConnection(const std::string& ipAddress,
                                     unsigned short port) {
  conManager.ReturnConnection(ipAddress, port);
}

void PelkoDatabase::DropConnection(const std::string& ipAddress,
                                   unsigned short port) {
  conManager.DropConnection(ipAddress, port);
}

}  // namespace pelko
