#include "PelkoNotifier.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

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

namespace {

std::mutex registryLock;
std::map<PelkoDatabase*, PelkoNotifier*>& Registry() {
  static std::map<PelkoDatabase*, PelkoNotifier*> registry;
  return registry;
}

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void AppendInt(std::string& out, int32_t v) { out.append((const char*)&v, sizeof v); }

// The units of one delivery, byte for byte as the step-by-step exchange
// sends them.
void AppendDelivery(std::string& out, const PelkoNotification* n) {
  const std::string& pub = n->GetPub();
  const std::string& subId = n->GetSubId();
  AppendInt(out, QUVA_REQ_PUB_NAK);
  AppendInt(out, (int32_t)pub.size());
  out += pub;
  AppendInt(out, (int32_t)subId.size());
  out += subId;
}

// Waits up to ms for events on fd; false on time-out or error.
bool WaitFd(int fd, short events, int ms) {
  struct pollfd p;
  p.fd = fd;
  p.events = events;
  for (;;) {
    p.revents = 0;
    const int r = poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Sends all of data, each wait for room bounded by the delivery time-out.
bool SendAllTimed(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t r = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      done += (size_t)r;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFd(fd, POLLOUT, NOT_DELIVERY_TIMEOUT * 1000)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Appends what has arrived; with wait, first waits up to the delivery
// time-out for something to arrive. False when the peer closed, on an
// error, or when nothing came in time.
bool RecvSome(int fd, std::string& in, bool wait) {
  char buf[4096];
  for (;;) {
    const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      in.append(buf, (size_t)r);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait) return true;
    if (!WaitFd(fd, POLLIN, NOT_DELIVERY_TIMEOUT * 1000)) return false;
    wait = false;
  }
}

}  // namespace

PelkoNotifier::PelkoNotifier(PelkoDatabase* db)
    : database(db), threadNum(db->GetNotThreadNum()), notThreads(nullptr), nextRoute(0) {
  if (threadNum < 1) threadNum = 1;
  notThreads = new PelkoNotThread*[threadNum];
  for (int i = 0; i < threadNum; i++) {
    notThreads[i] = new PelkoNotThread(database);
    notThreads[i]->SetId(i);
  }
  std::lock_guard<std::mutex> guard(registryLock);
  Registry()[database] = this;
}

PelkoNotifier::~PelkoNotifier() {
  {
    std::lock_guard<std::mutex> guard(registryLock);
    auto it = Registry().find(database);
    if (it != Registry().end() && it->second == this) Registry().erase(it);
  }
  for (int i = 0; i < threadNum; i++) delete notThreads[i];
  delete[] notThreads;
}

void PelkoNotifier::Start() {
  PelkoMessage("notifier started ...\n");
  CreateNotifierThreads();
  std::list<PelkoNotification*> one;
  for (;;) {
    one.push_back(database->ExtractNot());
    Route(one);
  }
}

void PelkoNotifier::CreateNotifierThreads() {
  for (int i = 0; i < threadNum; i++) {
    if (PelkoSpawnThread(StartPelkoNotThread, notThreads[i]) != 0)
      PelkoError("cannot start notifier thread #%d ... exiting!\n", i);
  }
}

void PelkoNotifier::Queue(PelkoDatabase* database, std::list<PelkoNotification*>& nots) {
  if (nots.empty()) return;
  PelkoNotifier* notifier = nullptr;
  {
    std::lock_guard<std::mutex> guard(registryLock);
    auto it = Registry().find(database);
    if (it != Registry().end()) notifier = it->second;
  }
  if (notifier != nullptr) {
    notifier->Route(nots);
    return;
  }
  for (PelkoNotification* n : nots) database->InsertNot(n);
  nots.clear();
}

void PelkoNotifier::Route(std::list<PelkoNotification*>& nots) {
  std::vector<std::vector<PelkoNotification*>> byThread((size_t)threadNum);
  {
    std::lock_guard<std::mutex> guard(routeLock);
    for (PelkoNotification* n : nots) {
      auto key = std::make_pair(n->GetIPAddress(), n->GetPort());
      auto it = routes.find(key);
      if (it == routes.end()) {
        it = routes.emplace(key, nextRoute).first;
        nextRoute = (nextRoute + 1) % threadNum;
      }
      byThread[(size_t)it->second].push_back(n);
    }
  }
  nots.clear();
  for (int i = 0; i < threadNum; i++)
    if (!byThread[(size_t)i].empty()) notThreads[i]->Put(byThread[(size_t)i]);
}

PelkoNotThread::PelkoNotThread(PelkoDatabase* db) : database(db), id(-1) {}

void PelkoNotThread::Put(std::vector<PelkoNotification*>& batch) {
  std::unique_lock<std::mutex> guard(lock);
  notFull.wait(guard, [this] { return waiting.size() < PelkoNotifier::MAX_WAITING; });
  const bool wasEmpty = waiting.empty();
  waiting.insert(waiting.end(), batch.begin(), batch.end());
  batch.clear();
  guard.unlock();
  // Only a thread that found its queue empty can be waiting.
  if (wasEmpty) notEmpty.notify_one();
}

void PelkoNotThread::Start() {
  PelkoMessage("notifier thread #%d started ...\n", id);
  std::vector<PelkoNotification*> batch;
  std::vector<std::vector<PelkoNotification*>> groups;
  std::unordered_map<std::string, size_t> groupOf;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock);
      notEmpty.wait(guard, [this] { return !waiting.empty(); });
      batch.assign(waiting.begin(), waiting.end());
      waiting.clear();
    }
    notFull.notify_all();
    // One group per listener, in order of first appearance.
    groups.clear();
    groupOf.clear();
    for (PelkoNotification* n : batch) {
      const std::string key = n->GetIPAddress() + '\n' + std::to_string(n->GetPort());
      auto it = groupOf.find(key);
      if (it == groupOf.end()) {
        it = groupOf.emplace(key, groups.size()).first;
        groups.emplace_back();
      }
      groups[it->second].push_back(n);
    }
    for (const auto& g : groups) DeliverAll(g);
    for (PelkoNotification* n : batch) delete n;
    batch.clear();
  }
}

size_t PelkoNotThread::DeliverAll(const std::vector<PelkoNotification*>& nots) {
  if (nots.empty()) return 0;
  const std::string address = nots[0]->GetIPAddress();
  const unsigned short port = nots[0]->GetPort();
  QuarnSocket sock(INVALID_SOCKET);
  if (!database->GetConnection(address, port, sock)) return 0;

  auto& state = proven[std::make_pair(address, port)];
  if (state.first != sock.GetFd()) state = std::make_pair((int)sock.GetFd(), false);
  size_t taken = 0, i = 0;
  // Step by step until the listener has taken one: a listener that refuses
  // loses only the refused notification and keeps its connection.
  while (i < nots.size() && !state.second) {
    const double start = Now();
    const Outcome o = Step(sock, nots[i++]);
    if (o == TAKEN) {
      taken++;
      state.second = true;
    } else if (o == FAILED && Now() - start >= NOT_DELIVERY_TIMEOUT - 0.05) {
      // One that does not answer loses its connection.
      state = std::make_pair(-1, false);
      database->DropConnection(address, port);
      return taken;
    }
  }
  if (i < nots.size() && !Pipeline(sock, nots, i, taken)) {
    state = std::make_pair(-1, false);
    database->DropConnection(address, port);
    return taken;
  }
  database->ReturnConnection(address, port);
  return taken;
}

PelkoNotThread::Outcome PelkoNotThread::Step(QuarnSocket& sock, PelkoNotification* notification) {
  const std::string& pub = notification->GetPub();
  const std::string& subId = notification->GetSubId();
  int32_t reply = 0;
  if (!sock.WriteInt(QUVA_REQ_PUB_NAK)) return FAILED;
  reply = 0;
  if (!sock.ReadInt(&reply)) return FAILED;
  if (reply != QUVA_REQ_OK) return REFUSED;
  if (!sock.WriteInt((int32_t)pub.size()) || !sock.WriteString(pub, (int)pub.size()))
    return FAILED;
  reply = 0;
  if (!sock.ReadInt(&reply)) return FAILED;
  if (reply != QUVA_PUB_OK) return REFUSED;
  if (!sock.WriteInt((int32_t)subId.size()) || !sock.WriteString(subId, (int)subId.size()))
    return FAILED;
  if (!sock.ReadInt(&reply)) return FAILED;
  return TAKEN;
}

// Each notification is answered by three ints: QUVA_REQ_OK, QUVA_PUB_OK and
// one that is ignored. Once units run ahead of replies, a refusal leaves
// the listener out of step with the stream, so it fails the connection as a
// missing reply does.
bool PelkoNotThread::Pipeline(QuarnSocket& sock, const std::vector<PelkoNotification*>& nots,
                              size_t from, size_t& taken) {
  const int fd = (int)sock.GetFd();
  const size_t window = (size_t)std::max(1, database->GetMaxInFlight());
  size_t sent = from, acked = from;
  int phase = 0;  // replies of nots[acked] read so far
  std::string out, in;
  size_t inPos = 0;
  while (acked < nots.size()) {
    // The window is refilled once at least half of it has been answered,
    // so that a listener answering unit by unit does not get one write per
    // reply.
    if (sent < nots.size() && sent - acked <= window / 2) {
      out.clear();
      while (sent < nots.size() && sent - acked < window) AppendDelivery(out, nots[sent++]);
      if (!SendAllTimed(fd, out)) return false;
    }
    if (!RecvSome(fd, in, true)) return false;
    while (in.size() - inPos >= 4 && acked < sent) {
      int32_t reply;
      memcpy(&reply, in.data() + inPos, 4);
      inPos += 4;
      if (phase == 0 && reply != QUVA_REQ_OK) return false;
      if (phase == 1 && reply != QUVA_PUB_OK) return false;
      if (++phase == 3) {
        phase = 0;
        acked++;
        taken++;
      }
    }
    if (inPos == in.size()) {
      in.clear();
      inPos = 0;
    }
  }
  return true;
}
