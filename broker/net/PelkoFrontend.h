// The broker's server side: accepts clients, one thread each, and speaks
// the client conversation.
#ifndef PELKO_FRONTEND_H
#define PELKO_FRONTEND_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "PelkoSocket.h"

namespace pelko {

class PelkoDatabase;

// Thread entries; arg points to the PelkoFrontend. Both return null.
void* StartPelkoFrontend(void* frontend);
void* StartPelkoNewFrontend(void* frontend);

class PelkoFrontend {
 public:
  explicit PelkoFrontend(PelkoDatabase* database);
  ~PelkoFrontend();
  PelkoFrontend(const PelkoFrontend&) = delete;
  PelkoFrontend& operator=(const PelkoFrontend&) = delete;

  void SetPortAndBacklog(unsigned short port, int backlog);

  // Opens the listening socket, then accepts.
  void Start();
  // Accepts one client, hands the accepting role to a new thread, serves
  // the client and closes its socket.
  void ServeClients();
  void ServeClient(PelkoSocket client);

  bool CheckVersion(PelkoSocket client);
  bool GetRequest(PelkoSocket client, int& request);
  bool GetPublication(PelkoSocket client, bool ack);
  bool GetSubscription(PelkoSocket client, bool ack);
  bool GetUnsubscription(PelkoSocket client, bool ack);
  bool EstablishNewConnection(PelkoSocket client);
  bool QueryNotConnection(PelkoSocket client);
  bool CloseNotConnection(PelkoSocket client);

 private:
  // Whether address and port name this broker's own listening socket.
  bool IsOwnListeningAddress(const std::string& address, int32_t listenerPort) const;
  // Takes a slot of address; false when it holds its limit.
  bool TakeAddressSlot(const std::string& address);
  void ReleaseAddressSlot(const std::string& address);

  unsigned short port;
  int backlog;
  PelkoDatabase* database;
  PelkoSocket* srvSock;
  std::atomic<int> activeClients;
  std::mutex slotLock;
  std::map<std::string, int> clientsOf;
};

}  // namespace pelko

#endif
