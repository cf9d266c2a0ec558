#include "PelkoFrontend.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PelkoDatabase.h"
#include "PelkoDefaults.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "PelkoUtil.h"
#include "PelkoProtocol.h"

namespace pelko {

namespace {

const int PROTOCOL_VERSION = 200;

// A length, then that many bytes; a negative length or one above maxLen
// fails.
bool ReadBoundedString(PelkoSocket& sock, std::string& text, int maxLen) {
  int32_t len = 0;
  if (!sock.ReadInt(&len)) return false;
  if (len < 0 || len > maxLen) return false;
  return sock.ReadString(text, len);
}

uint32_t Now() { return (uint32_t)time(nullptr); }

// The largest listen backlog the system grants.
int SystemListenBacklog() {
  int value = SOMAXCONN;
  if (FILE* f = fopen("/proc/sys/net/core/somaxconn", "r")) {
    int read = 0;
    if (fscanf(f, "%d", &read) == 1 && read > value) value = read;
    fclose(f);
  }
  return value;
}

// Reads the record's text and parses it, answering nok or ok.
template <class Record>
bool ReadAndParse(PelkoSocket& client, Record& record, int32_t ok, int32_t nok,
                  const char* what) {
  if (!record.ReadFromSocket(client)) {
    PelkoMessage("error in reading %s ...\n", what);
    return false;
  }
  if (!record.Parse()) {
    PelkoMessage("error in parsing %s ...\n", what);
    client.WriteInt(nok);
    return false;
  }
  return client.WriteInt(ok);
}

}  // namespace

void* StartPelkoFrontend(void* frontend) {
  static_cast<PelkoFrontend*>(frontend)->Start();
  return nullptr;
}

void* StartPelkoNewFrontend(void* frontend) {
  static_cast<PelkoFrontend*>(frontend)->ServeClients();
  return nullptr;
}

PelkoFrontend::PelkoFrontend(PelkoDatabase* db)
    : port(0), backlog(0), database(db), srvSock(nullptr), activeClients(0) {}

PelkoFrontend::~PelkoFrontend() {
  if (srvSock != nullptr) {
    srvSock->Close();
    delete srvSock;
  }
}

void PelkoFrontend::SetPortAndBacklog(unsigned short p, int b) {
  port = p;
  backlog = b;
}

void PelkoFrontend::Start() {
  PelkoMessage("frontend started ...\n");
  srvSock = new PelkoSocket(INVALID_SOCKET);
  // Clients that connect at once wait in the kernel's queue, not in SYN
  // retries: the queue is the system's largest.
  if (!srvSock->Open(port, std::max(backlog, SystemListenBacklog())))
    PelkoError("cannot open server socket ... exiting!\n");
  PelkoMessage("server socket opened ...\n");
  PelkoMessage("server bound at port %d ...\n", (int)srvSock->Localport());
  ServeClients();
}

bool PelkoFrontend::TakeAddressSlot(const std::string& address) {
  std::lock_guard<std::mutex> guard(slotLock);
  int& n = clientsOf[address];
  if (n >= database->GetMaxClientsPerAddress()) {
    if (n == 0) clientsOf.erase(address);
    return false;
  }
  n++;
  return true;
}

void PelkoFrontend::ReleaseAddressSlot(const std::string& address) {
  std::lock_guard<std::mutex> guard(slotLock);
  auto it = clientsOf.find(address);
  if (it != clientsOf.end() && --it->second <= 0) clientsOf.erase(it);
}

void PelkoFrontend::ServeClients() {
  PelkoSocket client(INVALID_SOCKET);
  std::string from;
  for (;;) {
    client = srvSock->Accept();
    if (!client.IsOpen()) {
      // Out of descriptors or a connection that went away before the
      // accept: try again shortly instead of spinning.
      usleep(10000);
      continue;
    }
    if (activeClients.load() >= database->GetMaxClients()) {
      PelkoMessage("too many clients, connection refused ...\n");
      client.Close();
      continue;
    }
    from = client.PeerAddress();
    if (!TakeAddressSlot(from)) {
      PelkoMessage("too many clients from %s, connection refused ...\n", from.c_str());
      client.Close();
      continue;
    }
    break;
  }
  ++activeClients;
  client.SetBuffered();
  if (PelkoSpawnThread(StartPelkoNewFrontend, this) != 0)
    PelkoError("cannot start new server thread ... exiting!\n");
  PelkoMessage("new server thread started ...\n");
  ServeClient(client);
  PelkoMessage("client service over ...\n");
  client.Close();
  ReleaseAddressSlot(from);
  --activeClients;
}

void PelkoFrontend::ServeClient(PelkoSocket client) {
  if (!CheckVersion(client)) return;
  const int idle = database->GetIdleTimeout();
  for (;;) {
    // A client that has sent nothing for the idle time-out gives its slot up.
    if (!client.Watch(idle)) {
      PelkoMessage("idle client closed ...\n");
      return;
    }
    int request = 0;
    if (!GetRequest(client, request)) return;
    bool goOn = false;
    switch (request) {
      case PELKO_REQ_PUB_ACK: goOn = GetPublication(client, true); break;
      case PELKO_REQ_PUB_NAK: goOn = GetPublication(client, false); break;
      case PELKO_REQ_SUB_ACK: goOn = GetSubscription(client, true); break;
      case PELKO_REQ_SUB_NAK: goOn = GetSubscription(client, false); break;
      case PELKO_REQ_UNSUB_ACK: goOn = GetUnsubscription(client, true); break;
      case PELKO_REQ_UNSUB_NAK: goOn = GetUnsubscription(client, false); break;
      case PELKO_REQ_CONNECT: goOn = EstablishNewConnection(client); break;
      case PELKO_REQ_QUERY: goOn = QueryNotConnection(client); break;
      case PELKO_REQ_CLOSE: goOn = CloseNotConnection(client); break;
      case PELKO_REQ_QUIT:
        PelkoMessage("client exited ...\n");
        return;
    }
    if (!goOn) return;
  }
}

bool PelkoFrontend::CheckVersion(PelkoSocket client) {
  // A client that does not finish the handshake in time gives its place up.
  // The version is one unit, so the transfer time-out bounds it as well.
  long long ms = (long long)database->GetHandshakeTimeout() * 1000;
  const int unit = PelkoSocket::GetDefaultTimeout();
  if (unit > 0 && (ms <= 0 || ms > unit)) ms = unit;
  client.SetTimeout(ms > INT_MAX ? INT_MAX : (int)ms);
  int32_t version = 0;
  if (!client.ReadInt(&version)) return false;
  PelkoMessage("version received : %d\n", (int)version);
  if (version != PROTOCOL_VERSION) {
    client.WriteInt(PELKO_VERSION_NOK);
    return false;
  }
  return client.WriteInt(PELKO_VERSION_OK);
}

bool PelkoFrontend::GetRequest(PelkoSocket client, int& request) {
  int32_t code = 0;
  if (!client.ReadInt(&code)) return false;
  request = code;
  if (code > PELKO_REQ_START && code <= PELKO_REQ_QUIT)
    return client.WriteInt(PELKO_REQ_OK);
  client.WriteInt(PELKO_REQ_NOK);
  return false;
}

bool PelkoFrontend::GetPublication(PelkoSocket client, bool ack) {
  std::unique_ptr<PelkoPublication> pub(new PelkoPublication());
  pub->SetTimeStamp(Now());
  if (!ReadAndParse(client, *pub, PELKO_PUB_OK, PELKO_PUB_NOK, "publication")) return false;
  std::string id;
  if (!ReadBoundedString(client, id, MAX_ID_LEN)) return false;
  pub->SetId(id);
  if (!client.WriteInt(PELKO_PUB_INFO_OK)) return false;
  // A client that has sent nothing more may be waiting for its replies. The
  // matcher, once woken, may take this thread's processor, so it is woken
  // only after they have gone. A full queue may keep us waiting: the client
  // has its replies first then too.
  const bool clientWaits = !client.InputBuffered();
  if (!database->TryInsertPub(pub.get(), !clientWaits)) {
    client.Flush();
    database->InsertPub(pub.get());
  }
  pub.release();
  bool ok = !ack || client.WriteInt(PELKO_PUB_INQ);
  if (clientWaits) {
    ok = client.Flush() && ok;
    database->WakePubTaker();
  }
  return ok;
}

bool PelkoFrontend::GetSubscription(PelkoSocket client, bool ack) {
  std::unique_ptr<PelkoSubscription> sub(new PelkoSubscription());
  if (!ReadAndParse(client, *sub, PELKO_SUB_OK, PELKO_SUB_NOK, "subscription")) return false;
  std::string id;
  if (!ReadBoundedString(client, id, MAX_ID_LEN)) return false;
  std::string address;
  if (!ReadBoundedString(client, address, MAX_ADDRESS_LEN)) return false;
  int32_t notifyPort = 0;
  if (!client.ReadInt(&notifyPort)) return false;
  uint32_t lifetime = 0;
  if (!client.ReadULong(&lifetime)) return false;
  sub->SetId(id);
  sub->SetNotifyIPAddress(address);
  sub->SetNotifyPort(notifyPort);
  sub->SetExpiryTime(Now() + lifetime);
  if (!client.WriteInt(PELKO_SUB_INFO_OK)) return false;
  // A full queue may keep us waiting: the client has its replies first.
  if (!database->TryInsertSub(sub.get())) {
    client.Flush();
    database->InsertSub(sub.get());
  }
  sub.release();
  if (ack) return client.WriteInt(PELKO_SUB_INQ);
  return true;
}

bool PelkoFrontend::GetUnsubscription(PelkoSocket client, bool ack) {
  std::unique_ptr<PelkoUnsubscription> unsub(new PelkoUnsubscription());
  if (!unsub->ReadFromSocket(client)) {
    PelkoMessage("error in reading unsubscription ...\n");
    return false;
  }
  if (!client.WriteInt(PELKO_UNSUB_OK)) return false;
  // A full queue may keep us waiting: the client has its replies first.
  if (!database->TryInsertUnsub(unsub.get())) {
    client.Flush();
    database->InsertUnsub(unsub.get());
  }
  unsub.release();
  if (ack) return client.WriteInt(PELKO_UNSUB_INQ);
  return true;
}

bool PelkoFrontend::EstablishNewConnection(PelkoSocket client) {
  std::string address;
  if (!ReadBoundedString(client, address, MAX_ADDRESS_LEN)) return false;
  int32_t listenerPort = 0;
  if (!client.ReadInt(&listenerPort)) return false;
  int32_t delay = 0;
  if (!client.ReadInt(&delay)) return false;
  if (!client.WriteInt(PELKO_CONNECT_INFO_OK)) return false;
  if (!database->GetConnectAnyAddress() && address != client.PeerAddress()) {
    PelkoMessage("connect request for another address than the client's refused ...\n");
    return client.WriteInt(PELKO_CONNECT_NOK);
  }
  if (IsOwnListeningAddress(address, listenerPort)) {
    PelkoMessage("connect request for the broker's own port refused ...\n");
    return client.WriteInt(PELKO_CONNECT_NOK);
  }
  if (delay < 0) delay = 0;
  if (delay > MAX_CONNECT_DELAY) delay = MAX_CONNECT_DELAY;
  // The delay and the connect take time: the client has its reply first.
  if (!client.Flush()) return false;
  if (delay > 0) sleep((unsigned)delay);
  int result = database->EstablishNewConnection(address, listenerPort);
  switch (result) {
    case 0: return client.WriteInt(PELKO_CONNECT_OK);
    case -1: return client.WriteInt(PELKO_CONNECT_EXISTS);
    case -2: return client.WriteInt(PELKO_CONNECT_NOK);
  }
  PelkoError("unexpected connect result %d ... exiting!\n", result);
}

bool PelkoFrontend::IsOwnListeningAddress(const std::string& address, int32_t listenerPort) const {
  if (srvSock == nullptr || (unsigned short)listenerPort != srvSock->Localport()) return false;
  struct in_addr addr;
  if (inet_pton(AF_INET, address.c_str(), &addr) != 1) {
    // The connection manager's reading of the text, which takes more forms.
    addr.s_addr = inet_addr(address.c_str());
    if (addr.s_addr == INADDR_NONE) return false;
  }
  const uint32_t host = ntohl(addr.s_addr);
  // The socket listens on every address: any, loopback and each interface.
  if (host == INADDR_ANY || (host >> 24) == 127) return true;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool own = false;
  for (struct ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    own = ((struct sockaddr_in*)i->ifa_addr)->sin_addr.s_addr == addr.s_addr;
  }
  freeifaddrs(list);
  return own;
}

bool PelkoFrontend::QueryNotConnection(PelkoSocket client) {
  std::string address;
  if (!ReadBoundedString(client, address, MAX_ADDRESS_LEN)) return false;
  int32_t listenerPort = 0;
  if (!client.ReadInt(&listenerPort)) return false;
  if (!client.WriteInt(PELKO_QUERY_INFO_OK)) return false;
  bool open = database->QueryNotConnection(address, listenerPort);
  return client.WriteInt(open ? PELKO_CONNECT_EXISTS : PELKO_CONNECT_NOT_EXISTS);
}

bool PelkoFrontend::CloseNotConnection(PelkoSocket client) {
  std::string address;
  if (!ReadBoundedString(client, address, MAX_ADDRESS_LEN)) return false;
  int32_t listenerPort = 0;
  if (!client.ReadInt(&listenerPort)) return false;
  if (!client.WriteInt(PELKO_CLOSE_INFO_OK)) return false;
  bool closed = database->CloseNotConnection(address, listenerPort);
  return client.WriteInt(closed ? PELKO_CLOSE_OK : PELKO_CLOSE_NOK);
}

}  // namespace pelko
