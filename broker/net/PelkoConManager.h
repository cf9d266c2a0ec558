// Outgoing notification connections to subscribers' listeners.
#ifndef PELKO_CON_MANAGER_H
#define PELKO_CON_MANAGER_H

#include <pthread.h>

#include <atomic>
#include <string>

#include "PelkoSocket.h"

namespace pelko {

// Seconds allowed to open a notification connection (connect, and each
// transfer of the handshake).
const int NOT_CONNECT_TIMEOUT = 5;
// Seconds allowed for each transfer of a delivery on a kept connection.
const int NOT_DELIVERY_TIMEOUT = 2;

// One listener, identified by its address text and port.
class PelkoConnection {
 public:
  PelkoConnection(const std::string& ipAddress, unsigned short port);
  ~PelkoConnection();

  void CreateLock();
  void DestroyLock();
  void Lock();
  void Unlock();

  // Connects and passes the version handshake; false leaves the socket closed.
  bool Establish();
  void Close();

  std::string GetIPAddress() const { return ipAddress; }
  unsigned short GetPort() const { return port; }
  PelkoSocket GetSock() const { return sock; }

 private:
  friend class PelkoConManager;
  PelkoConnection(const PelkoConnection&) = delete;
  PelkoConnection& operator=(const PelkoConnection&) = delete;

  std::string ipAddress;
  unsigned short port;
  PelkoSocket sock;
  pthread_mutex_t* itsLock;
  PelkoConnection* next;
};

// The list of connections, newest first. Entries are only ever added, at the
// head, and never freed while the broker runs, so deliveries can walk the
// list without the manager lock.
class PelkoConManager {
 public:
  PelkoConManager();
  ~PelkoConManager();

  // 0: connected; -1: already open, nothing done; -2: connect or handshake failed.
  int EstablishNewConnection(const std::string& ipAdd, int port);
  bool QueryNotConnection(const std::string& ipAdd, int port);
  // Closes the pair's socket when the entry exists; always true.
  bool CloseNotConnection(const std::string& ipAdd, int port);

  // For one delivery: true when the pair is open; the connection then stays
  // locked for the caller until ReturnConnection or DropConnection.
  bool GetConnection(const std::string& ipAdd, unsigned short port, PelkoSocket& sock);
  void ReturnConnection(const std::string& ipAdd, unsigned short port);
  // Ends a delivery that timed out: closes the connection, then unlocks it.
  void DropConnection(const std::string& ipAdd, unsigned short port);

 private:
  PelkoConManager(const PelkoConManager&) = delete;
  PelkoConManager& operator=(const PelkoConManager&) = delete;

  void Lock();
  void Unlock();
  PelkoConnection* FindConnection(const std::string& ipAdd, int port);
  PelkoConnection* AddConnection(const std::string& ipAdd, int port);

  std::atomic<PelkoConnection*> connections;
  pthread_mutex_t itsLock;
};

}  // namespace pelko

#endif
