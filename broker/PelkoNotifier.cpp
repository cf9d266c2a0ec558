#include "PelkoNotifier.h"

#include <time.h>

#include "Pelko.h"
#include "PelkoConManager.h"
#include "PelkoDatabase.h"
#include "PelkoNotification.h"
#include "PelkoUtil.h"
#include "QuarnCommon.h"
#include "QuarnSocket.h"

void* StartPelkoNotifier(void* arg) {
  static_cast<PelkoNotifier*>(arg)->Start();
  return nullptr;
}

void* StartPelkoNotThread(void* arg) {
  static_cast<PelkoNotThread*>(arg)->Start();
  return nullptr;
}

PelkoNotifier::PelkoNotifier(PelkoDatabase* db) : database(db), notThreads(nullptr) {}

PelkoNotifier::~PelkoNotifier() {
  if (notThreads == nullptr) return;
  for (int i = 0; i < database->GetNotThreadNum(); i++) delete notThreads[i];
  delete[] notThreads;
}

void PelkoNotifier::Start() {
  PelkoMessage("notifier started ...\n");
  CreateNotifierThreads();
  const int n = database->GetNotThreadNum();
  for (int i = 0;; i = (i + 1) % n) database->InsertNotT(database->ExtractNot(), i);
}

void PelkoNotifier::CreateNotifierThreads() {
  const int n = database->GetNotThreadNum();
  notThreads = new PelkoNotThread*[n];
  for (int i = 0; i < n; i++) notThreads[i] = nullptr;
  for (int i = 0; i < n; i++) {
    notThreads[i] = new PelkoNotThread(database);
    notThreads[i]->SetId(i);
    if (Pelko::SpawnThread(StartPelkoNotThread, notThreads[i]) != 0)
      PelkoError("cannot start notifier thread #%d ... exiting!\n", i);
  }
}

PelkoNotThread::PelkoNotThread(PelkoDatabase* db) : database(db), id(-1) {}

void PelkoNotThread::Start() {
  PelkoMessage("notifier thread #%d started ...\n", id);
  for (;;) {
    PelkoNotification* notification = database->ExtractNotT(id);
    Deliver(notification);
    delete notification;
  }
}

namespace {

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

// The publish exchange, without final confirmation, on the kept connection.
// A listener that refuses a step only loses this notification; one that
// does not answer within the time-out loses its connection, so that it
// cannot hold up this thread again.
bool PelkoNotThread::Deliver(PelkoNotification* notification) {
  const std::string address = notification->GetIPAddress();
  const unsigned short port = notification->GetPort();
  QuarnSocket sock(INVALID_SOCKET);
  if (!database->GetConnection(address, port, sock)) return false;

  const double start = Now();
  const std::string pub = notification->GetPub();
  const std::string subId = notification->GetSubId();
  bool failed = true;   // a send or a read did not complete
  bool refused = false;  // the listener answered otherwise
  int32_t reply = 0;
  do {
    if (!sock.WriteInt(QUVA_REQ_PUB_NAK)) break;
    reply = 0;
    if (!sock.ReadInt(&reply)) break;
    if (reply != QUVA_REQ_OK) {
      refused = true;
      break;
    }
    if (!sock.WriteInt((int32_t)pub.size()) || !sock.WriteString(pub, (int)pub.size())) break;
    reply = 0;
    if (!sock.ReadInt(&reply)) break;
    if (reply != QUVA_PUB_OK) {
      refused = true;
      break;
    }
    if (!sock.WriteInt((int32_t)subId.size()) || !sock.WriteString(subId, (int)subId.size()))
      break;
    if (!sock.ReadInt(&reply)) break;
    failed = false;
  } while (false);

  if (failed && !refused && Now() - start >= NOT_DELIVERY_TIMEOUT - 0.05) {
    database->DropConnection(address, port);
  } else {
    database->ReturnConnection(address, port);
  }
  return !failed;
}
