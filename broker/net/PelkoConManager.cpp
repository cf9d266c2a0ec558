#include "PelkoConManager.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "PelkoUtil.h"
#include "PelkoProtocol.h"

namespace pelko {

namespace {

const int PROTOCOL_VERSION = 200;

}  // namespace

PelkoConnection::PelkoConnection(const std::string& address, unsigned short p)
    : ipAddress(address), port(p), sock(INVALID_SOCKET), itsLock(nullptr), next(nullptr) {}

PelkoConnection::~PelkoConnection() {}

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

// Connect and handshake are bounded by NOT_CONNECT_TIMEOUT; every later
// transfer on the kept socket by NOT_DELIVERY_TIMEOUT.
bool PelkoConnection::Establish() {
  sock = PelkoSocket(INVALID_SOCKET);
  sock.SetTimeout(NOT_CONNECT_TIMEOUT * 1000);
  if (!sock.Connect(ipAddress, port)) return false;
  // A delivery sends a length and its text back to back; without this the
  // text waits for the listener's delayed acknowledgement.
  int on = 1;
  setsockopt(sock.GetFd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  int32_t reply = 0;
  if (!sock.WriteInt(PROTOCOL_VERSION) || !sock.ReadInt(&reply) || reply != PELKO_VERSION_OK) {
    sock.Close();
    return false;
  }
  sock.SetTimeout(NOT_DELIVERY_TIMEOUT * 1000);
  return true;
}

void PelkoConnection::Close() { sock.Close(); }

PelkoConManager::PelkoConManager() : connections(nullptr) { pthread_mutex_init(&itsLock, nullptr); }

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
  c->next = connections.load(std::memory_order_relaxed);
  connections.store(c, std::memory_order_release);
  return c;
}

// The manager lock covers only finding or adding the entry; the connect
// itself holds just the connection's lock, so a slow listener holds up no
// other connect, query or close.
int PelkoConManager::EstablishNewConnection(const std::string& ipAdd, int port) {
  Lock();
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) c = AddConnection(ipAdd, port);
  Unlock();
  c->Lock();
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

bool PelkoConManager::CloseNotConnection(const std::string& ipAdd, int port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c != nullptr) {
    c->Lock();
    c->Close();
    c->Unlock();
  }
  return true;
}

bool PelkoConManager::GetConnection(const std::string& ipAdd, unsigned short port,
                                    PelkoSocket& sock) {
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

void PelkoConManager::DropConnection(const std::string& ipAdd, unsigned short port) {
  PelkoConnection* c = FindConnection(ipAdd, port);
  if (c == nullptr) PelkoError("trying to return non-existent connection ...\n");
  c->Close();
  c->Unlock();
}

}  // namespace pelko
