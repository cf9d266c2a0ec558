/*
 * Keeps the broker's outgoing TCP connections to notification listeners in a linked list, one
 * entry per address and port. An entry is added by the first connect request and stays until the
 * manager is destroyed; closing a connection leaves the entry in place, so a later request reuses
 * it. The manager lock serialises additions to the list, while each entry's own lock guards its
 * socket. A delivery takes the entry's lock in GetConnection, uses the socket, and gives the lock
 * back through either ReturnConnection or DropConnection.
 */
#include "PelkoConManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PelkoUtil.h"
#include "QuarnCommon.h"

namespace {

const int PROTOCOL_VERSION = 200;

// Connects a new socket to the address within timeoutSec seconds. The
// returned descriptor is blocking, with send and receive time-outs of
// NOT_DELIVERY_TIMEOUT seconds; -1 on failure.
int ConnectWithTimeout(const std::string& ipAddress, unsigned short port, int timeoutSec) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = inet_addr(ipAddress.c_str());
  addr.sin_port = htons(port);

  const int flags = fcntl(fd, F_GETFL, 0);
  bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  // A non-blocking connect may succeed at once, which skips the wait. EINPROGRESS means the
  // attempt is still running and poll bounds it; any other errno is final.
  if (ok && connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    ok = false;
    if (errno == EINPROGRESS) {
      struct pollfd pfd = {fd, POLLOUT, 0};
      int n;
      do {
        n = poll(&pfd, 1, timeoutSec * 1000);
      } while (n < 0 && errno == EINTR);
      int err = 0;
      socklen_t len = sizeof err;
      // Becoming writable does not prove success, since a refused connect wakes poll too; SO_ERROR
      // holds the real result. A time-out leaves n at 0 and fails here as well.
      ok = n == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  // The original flags must come back, because the time-outs set next only limit calls that block.
  if (ok) ok = fcntl(fd, F_SETFL, flags) == 0;
  if (ok) {
    struct timeval tv = {NOT_DELIVERY_TIMEOUT, 0};
    ok = setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
  }
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PelkoConnection::PelkoConnection(const std::string& address, unsigned short p)
    : ipAddress(address), port(p), sock(INVALID_SOCKET), itsLock(nullptr), next(nullptr) {}

PelkoConnection::~PelkoConnection() {}

// Does nothing if the lock exists. AddConnection calls it before the entry is published, so no two
// threads can race to create it.
void PelkoConnection::CreateLock() {
  if (itsLock != nullptr) return;
  itsLock = new pthread_mutex_t;
  pthread_mutex_init(itsLock, nullptr);
}

void PelkoConnection::DestroyLock() {
  if (itsLock == nullptr) return;
  if (pthread_mutex_destroy(itsLock) != 0)
    PelkoError("mutex lock on notification connection not destroyed ...\n");
  delete itsLock;
  itsLock = nullptr;
}

void PelkoConnection::Lock() {
  if (itsLock == nullptr) PelkoError("trying to acquire null notification lock ...\n");
  if (pthread_mutex_lock(itsLock) != 0) PelkoError("notification lock acquire failed ...\n");
}

void PelkoConnection::Unlock() {
  if (itsLock == nullptr) PelkoError("trying to release null notification lock ...\n");
  if (pthread_mutex_unlock(itsLock) != 0) PelkoError("notification lock release failed ...\n");
}

// Call with the connection's lock held. The version exchange runs under the socket time-outs set
// while connecting, so a listener that accepts but stays silent fails here instead of blocking for
// good.
bool PelkoConnection::Establish() {
  const int fd = ConnectWithTimeout(ipAddress, port, NOT_CONNECT_TIMEOUT);
  if (fd < 0) return false;
  sock = QuarnSocket(fd);
  int32_t reply = 0;
  if (!sock.WriteInt(PROTOCOL_VERSION) || !sock.ReadInt(&reply) || reply != QUVA_VERSION_OK) {
    sock.Close();
    return false;
  }
  return true;
}

void PelkoConnection::Close() { sock.Close(); }

PelkoConManager::PelkoConManager() : connections(nullptr) { pthread_mutex_init(&itsLock, nullptr); }

// Walks the list without taking a lock, so no other thread may still be using the manager or
// holding an entry.
PelkoConManager::~PelkoConManager() {
  PelkoConnection* c = connections.load();
  while (c != nullptr) {
    PelkoConnection* next = c->next;
    c->DestroyLock();
    delete c;
    c = next;
  }
  if (pthread_mutex_destroy(&itsLock) != 0)
    PelkoError("error destroying connection manager lock ...\n");
}

void PelkoConManager::Lock() {
  if (pthread_mutex_lock(&itsLock) != 0) PelkoError("error acquiring connection manager lock ...\n");
}

void PelkoConManager::Unlock() {
  if (pthread_mutex_unlock(&itsLock) != 0)
    PelkoError("error releasing connection manager lock ...\n");
}

// Safe without the manager lock: an entry is complete, its successor
// included, before it is published as the head, and it is never removed.
PelkoConnection* PelkoConManager::FindConnection(const std::string& ipAdd, int port) {
  // AddConnection narrows the port the same way, so both sides compare alike: 65616 becomes 80 in
  // the entry and in the search.
  const unsigned short p = (unsigned short)port;
  for (PelkoConnection* c = connections.load(std::memory_order_acquire); c != nullptr; c = c->next) {
    if (c->port == p && c->ipAddress == ipAdd) return c;
  }
  return nullptr;
}

// Called with the manager lock held.
PelkoConnection* PelkoConManager::AddConnection(const std::string& ipAdd, int port) {
  PelkoConnection* c = new PelkoConnection(ipAdd, (unsigned short)port);
  c->CreateLock();
  // Relaxed is enough because the manager lock keeps other writers out. The release store below
  // pairs with the acquire load in FindConnection.
  c->next = connections.load(std::memory_order_relaxed);
  connections.store(c, std::memory_order_release);
  return c;
}

// The manager lock covers only finding or adding the entry; the connect
// itself holds just the connection's lock, so a slow listener holds up no
// other connect, query or close.
int PelkoConManager::EstablishNewConnection(const std::string& ipAdd, int port) {
  Lock();
  // Searching and adding under one hold of the lock keeps two simultaneous requests from creating
  // two entries for the same listener.
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) c = AddConnection(ipAdd, port);
  Unlock();
  c->Lock();
  // Of two requests for one listener, the second waits on this lock while the first connects, then
  // gets -1 if that succeeded or tries again itself if it failed.
  if (c->sock.IsOpen()) {
    c->Unlock();
    return -1;
  }
  const bool ok = c->Establish();
  c->Unlock();
  return ok ? 0 : -2;
}

bool PelkoConManager::QueryNotConnection(const std::string& ipAdd, int port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) return false;
  c->Lock();
  const bool open = c->sock.IsOpen();
  c->Unlock();
  return open;
}

// Waits for a delivery in progress, which holds the same lock. An unknown listener counts as
// closed, so the result is true either way.
bool PelkoConManager::CloseNotConnection(const std::string& ipAdd, int port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c != nullptr) {
    c->Lock();
    c->Close();
    c->Unlock();
  }
  return true;
}

// On true the connection stays locked for the caller, who must not query, close or establish the
// same listener before giving it back: the lock is not recursive. On false nothing is held.
bool PelkoConManager::GetConnection(const std::string& ipAdd, unsigned short port,
                                    QuarnSocket& sock) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) return false;
  c->Lock();
  if (!c->sock.IsOpen()) {
    c->Unlock();
    return false;
  }
  sock = c->sock;
  return true;
}

void PelkoConManager::ReturnConnection(const std::string& ipAdd, unsigned short port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) PelkoError("trying to return non-existent connection ...\n");
  c->Unlock();
}

// For the thread that got true from GetConnection. Closing before unlocking keeps the next thread
// from taking the failed connection.
void PelkoConManager::DropConnection(const std::string& ipAdd, unsigned short port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) PelkoError("trying to return non-existent connection ...\n");
  c->Close();
  c->Unlock();
}
