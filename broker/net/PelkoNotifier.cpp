#include "PelkoNotifier.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "PelkoConManager.h"
#include "PelkoDatabase.h"
#include "PelkoNotification.h"
#include "PelkoUtil.h"
#include "PelkoProtocol.h"
#include "PelkoSocket.h"

namespace pelko {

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
  AppendInt(out, PELKO_REQ_PUB_NAK);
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

// Appends what has arrived without waiting. False when the peer closed or
// on an error.
bool RecvReady(int fd, std::string& in) {
  char buf[4096];
  for (;;) {
    const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      in.append(buf, (size_t)r);
      if ((size_t)r < sizeof buf) return true;
      continue;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Notifications one thread delivers to one listener before it lets the
// others sharing its threads have a turn.
const size_t TURN = 4096;
// Longest single wait for replies before the listener's backlog is looked
// at again, in milliseconds.
const int REFILL_SLICE_MS = 10;

void FreeAll(std::deque<PelkoNotification*>& nots) {
  for (PelkoNotification* n : nots) delete n;
  nots.clear();
}

}  // namespace

PelkoNotifier::PelkoNotifier(PelkoDatabase* db)
    : database(db), threadNum(db->GetNotThreadNum()),
      backlogBound((size_t)std::max(1, db->GetMaxListenerBacklog())), notThreads(nullptr),
      slowConsumers(0) {
  if (threadNum < 1) threadNum = 1;
  notThreads = new PelkoNotThread*[threadNum];
  for (int i = 0; i < threadNum; i++) {
    notThreads[i] = new PelkoNotThread(database, this);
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
  for (auto& l : listeners) FreeAll(l.second->pending);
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
  std::vector<PelkoNotification*> dropped;
  std::vector<std::pair<std::string, unsigned short>> closed;
  size_t woken = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (PelkoNotification* n : nots) {
      auto key = std::make_pair(n->GetIPAddress(), n->GetPort());
      auto it = listeners.find(key);
      if (it == listeners.end()) {
        std::unique_ptr<PelkoListenerQueue> l(new PelkoListenerQueue);
        l->address = key.first;
        l->port = key.second;
        it = listeners.emplace(key, std::move(l)).first;
      }
      PelkoListenerQueue* l = it->second.get();
      if (l->slow) {
        dropped.push_back(n);
        continue;
      }
      if (l->pending.size() >= backlogBound && l->closedSlow) {
        dropped.insert(dropped.end(), l->pending.begin(), l->pending.end());
        l->pending.clear();
        l->pending.push_back(n);
      } else if (l->pending.size() >= backlogBound) {
        // The listener does not keep up: it loses its connection and its
        // backlog; the thread serving it, if any, is woken from its wait.
        l->slow = true;
        slowConsumers++;
        closed.push_back(key);
        dropped.push_back(n);
        dropped.insert(dropped.end(), l->pending.begin(), l->pending.end());
        l->pending.clear();
        if (l->activeFd >= 0) shutdown(l->activeFd, SHUT_RDWR);
      } else {
        l->pending.push_back(n);
      }
      if (!l->scheduled) {
        l->scheduled = true;
        ready.push_back(l);
        woken++;
      }
    }
  }
  nots.clear();
  if (woken == 1) readyCv.notify_one();
  if (woken > 1) readyCv.notify_all();
  for (const auto& key : closed)
    PelkoMessage("slow consumer %s port %d: backlog of %zu notifications full, connection closed ...\n",
                 key.first.c_str(), (int)key.second, backlogBound);
  for (PelkoNotification* n : dropped) delete n;
}

size_t PelkoNotifier::SlowConsumers() {
  std::lock_guard<std::mutex> guard(lock);
  return slowConsumers;
}

PelkoListenerQueue* PelkoNotifier::TakeReady() {
  std::unique_lock<std::mutex> guard(lock);
  readyCv.wait(guard, [this] { return !ready.empty(); });
  PelkoListenerQueue* l = ready.front();
  ready.pop_front();
  return l;
}

void PelkoNotifier::Release(PelkoListenerQueue* l) {
  bool again = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    again = l->slow || !l->pending.empty();
    if (again)
      ready.push_back(l);
    else
      l->scheduled = false;
  }
  if (again) readyCv.notify_one();
}

bool PelkoNotifier::TakePending(PelkoListenerQueue* l, std::deque<PelkoNotification*>& out,
                                size_t max) {
  std::lock_guard<std::mutex> guard(lock);
  if (l->slow) return false;
  while (max-- > 0 && !l->pending.empty()) {
    out.push_back(l->pending.front());
    l->pending.pop_front();
  }
  return true;
}

bool PelkoNotifier::BeginDelivery(PelkoListenerQueue* l, int fd) {
  std::lock_guard<std::mutex> guard(lock);
  if (l->slow) return false;
  l->activeFd = fd;
  l->closedSlow = false;
  return true;
}

void PelkoNotifier::EndDelivery(PelkoListenerQueue* l) {
  std::lock_guard<std::mutex> guard(lock);
  l->activeFd = -1;
}

void PelkoNotifier::DiscardPending(PelkoListenerQueue* l) {
  std::deque<PelkoNotification*> old;
  {
    std::lock_guard<std::mutex> guard(lock);
    old.swap(l->pending);
  }
  FreeAll(old);
}

PelkoNotThread::PelkoNotThread(PelkoDatabase* db, PelkoNotifier* n)
    : database(db), notifier(n), id(-1) {}

void PelkoNotThread::Start() {
  PelkoMessage("notifier thread #%d started ...\n", id);
  for (;;) Serve(notifier->TakeReady());
}

void PelkoNotThread::Serve(PelkoListenerQueue* l) {
  std::deque<PelkoNotification*> nots;
  bool slow = !notifier->TakePending(l, nots, TURN);
  PelkoSocket sock(INVALID_SOCKET);
  if (!slow && !nots.empty() && database->GetConnection(l->address, l->port, sock)) {
    const int fd = (int)sock.GetFd();
    bool ok = notifier->BeginDelivery(l, fd);
    if (ok) {
      if (l->provenFd != fd) {
        l->provenFd = fd;
        l->proven = false;
      }
      // Step by step until the listener has taken one: a listener that
      // refuses loses only the refused notification and keeps its
      // connection.
      while (ok && !nots.empty() && !l->proven) {
        const double start = Now();
        const Outcome o = Step(sock, nots.front());
        delete nots.front();
        nots.pop_front();
        if (o == TAKEN) l->proven = true;
        // One that does not answer loses its connection.
        if (o == FAILED && Now() - start >= NOT_DELIVERY_TIMEOUT - 0.05) ok = false;
      }
      if (ok && !nots.empty()) ok = Pipeline(sock, l, nots);
      notifier->EndDelivery(l);
    }
    if (ok) {
      database->ReturnConnection(l->address, l->port);
    } else {
      l->provenFd = -1;
      l->proven = false;
      // What queued up meanwhile was meant for the failed connection; it
      // goes before the connection does, so a connection made once this
      // one is gone starts with what arrives after it.
      notifier->DiscardPending(l);
      database->DropConnection(l->address, l->port);
    }
  }
  FreeAll(nots);
  // A slow consumer's connection is closed here, by the one thread that may
  // use it now.
  std::deque<PelkoNotification*> none;
  if (slow || !notifier->TakePending(l, none, 0)) {
    database->CloseNotConnection(l->address, l->port);
    l->provenFd = -1;
    l->proven = false;
    std::lock_guard<std::mutex> guard(notifier->lock);
    l->slow = false;
    l->closedSlow = true;
  }
  notifier->Release(l);
}

PelkoNotThread::Outcome PelkoNotThread::Step(PelkoSocket& sock, PelkoNotification* notification) {
  const std::string& pub = notification->GetPub();
  const std::string& subId = notification->GetSubId();
  int32_t reply = 0;
  if (!sock.WriteInt(PELKO_REQ_PUB_NAK)) return FAILED;
  reply = 0;
  if (!sock.ReadInt(&reply)) return FAILED;
  if (reply != PELKO_REQ_OK) return REFUSED;
  if (!sock.WriteInt((int32_t)pub.size()) || !sock.WriteString(pub, (int)pub.size()))
    return FAILED;
  reply = 0;
  if (!sock.ReadInt(&reply)) return FAILED;
  if (reply != PELKO_PUB_OK) return REFUSED;
  if (!sock.WriteInt((int32_t)subId.size()) || !sock.WriteString(subId, (int)subId.size()))
    return FAILED;
  if (!sock.ReadInt(&reply)) return FAILED;
  return TAKEN;
}

// Each notification is answered by three ints: PELKO_REQ_OK, PELKO_PUB_OK and
// one that is ignored. Once units run ahead of replies, a refusal leaves
// the listener out of step with the stream, so it fails the connection as a
// missing reply does. nots[0, inFlight) have been written; each is freed
// once answered.
bool PelkoNotThread::Pipeline(PelkoSocket& sock, PelkoListenerQueue* l,
                              std::deque<PelkoNotification*>& nots) {
  const int fd = (int)sock.GetFd();
  const size_t window = (size_t)std::max(1, database->GetMaxInFlight());
  size_t inFlight = 0, taken = nots.size();
  int phase = 0;  // replies of nots[0] read so far
  std::string out, in;
  size_t inPos = 0;
  double lastProgress = Now();
  while (!nots.empty()) {
    // The window is refilled once at least half of it has been answered,
    // so that a listener answering unit by unit does not get one write per
    // reply; what arrived for the listener meanwhile joins it.
    if (inFlight <= window / 2) {
      if (nots.size() < window && taken < TURN) {
        const size_t before = nots.size();
        if (!notifier->TakePending(l, nots, std::min(window - nots.size(), TURN - taken)))
          return false;
        taken += nots.size() - before;
      }
      out.clear();
      while (inFlight < nots.size() && inFlight < window) AppendDelivery(out, nots[inFlight++]);
      if (!out.empty() && !SendAllTimed(fd, out)) return false;
    }
    const size_t had = in.size();
    if (!RecvReady(fd, in)) return false;
    if (in.size() == had) {
      if (Now() - lastProgress >= NOT_DELIVERY_TIMEOUT) return false;
      // With room in the window, a short wait lets new notifications in.
      const bool room = inFlight <= window / 2 && taken < TURN;
      WaitFd(fd, POLLIN, room ? REFILL_SLICE_MS : NOT_DELIVERY_TIMEOUT * 1000);
      continue;
    }
    lastProgress = Now();
    while (in.size() - inPos >= 4 && inFlight > 0) {
      int32_t reply;
      memcpy(&reply, in.data() + inPos, 4);
      inPos += 4;
      if (phase == 0 && reply != PELKO_REQ_OK) return false;
      if (phase == 1 && reply != PELKO_PUB_OK) return false;
      if (++phase == 3) {
        phase = 0;
        delete nots.front();
        nots.pop_front();
        inFlight--;
      }
    }
    if (inPos == in.size()) {
      in.clear();
      inPos = 0;
    }
  }
  return true;
}

}  // namespace pelko
