/*
 * Starts a real broker process and plays both of its network peers, the client that sends it
 * requests and the listener that takes its notifications. A reader thread gathers the broker's
 * output into one string; the waiting calls search it under a mutex and sleep on a condition
 * variable until more arrives. The client walks through fixed sequences of codes and
 * length-prefixed strings, and the first unexpected reply ends the sequence. The listener accepts
 * on one thread, serves each connection on another and records finished deliveries under its own
 * mutex. Integers cross the sockets in host byte order.
 */
#include "delivery_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace delivery {

namespace {

// An absolute time on the steady clock lets a loop that wakes many times keep one overall limit,
// unaffected by changes of the wall clock.
std::chrono::steady_clock::time_point Deadline(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into a false
// return; otherwise SIGPIPE could end the whole test process.
bool SendAll(int fd, const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    len -= (size_t)n;
  }
  return true;
}

// A return of 0 from recv means the peer closed, so a value cut off in the middle is a failure,
// just as an error or time-out is.
bool RecvAll(int fd, void* data, size_t len) {
  char* p = static_cast<char*>(data);
  while (len > 0) {
    ssize_t n = recv(fd, p, len, 0);
    if (n <= 0) return false;
    p += n;
    len -= (size_t)n;
  }
  return true;
}

// Reads len bytes through in[pos..], refilled by one receive of whatever has
// arrived; beforeWait runs when a receive would have to wait (false fails).
template <class BeforeWait>
bool BufferedRecv(int fd, std::string& in, size_t& pos, void* data, size_t len,
                  BeforeWait beforeWait) {
  char* p = static_cast<char*>(data);
  while (len > 0) {
    // With 10 bytes buffered and pos at 8, a 4-byte read copies 2 here, refills below, and copies
    // the other 2 from the start of the new data.
    if (pos < in.size()) {
      const size_t n = std::min(len, in.size() - pos);
      memcpy(p, in.data() + pos, n);
      p += n, len -= n, pos += n;
      continue;
    }
    // Reached only when every buffered byte has been consumed, so overwriting the buffer loses
    // nothing.
    in.resize(65536);
    pos = 0;
    // The first receive does not block, so beforeWait runs only when nothing has arrived. That
    // gives the caller a chance to send what the peer may itself be waiting for; without it both
    // sides could wait on each other.
    ssize_t n = recv(fd, &in[0], in.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!beforeWait()) {
        // The buffer was just grown to full size without received data in it; left that way, a
        // later read would take the filler for input.
        in.clear();
        return false;
      }
      n = recv(fd, &in[0], in.size(), 0);
    }
    if (n <= 0) {
      in.clear();
      return false;
    }
    in.resize((size_t)n);
  }
  return true;
}

// Without this, small writes could be held back until earlier data is acknowledged, which slows an
// exchange made of 4-byte messages.
void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Limits both directions: a receive or send blocked for that many seconds returns an error, which
// the helpers above report as false.
void SetRecvTimeout(int fd, int seconds) {
  struct timeval tv = {seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// The environment variable wins over the directory compiled in, and the current directory is the
// last resort.
std::string PelkoPath() {
  const char* build = getenv("ZORVA_BUILD");
#ifdef PELKO_BUILD_DIR
  if (build == nullptr) build = PELKO_BUILD_DIR;
#endif
  return std::string(build ? build : ".") + "/pelko";
}

std::string MakeTempDir() {
  // mkdtemp rewrites the six X characters in place, so this must be a writable array. When it
  // fails the result is plain /tmp, which RemoveDir refuses to delete.
  char tmpl[] = "/tmp/pelko_delivery_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

void RemoveDir(const std::string& dir) {
  // A search from the end limited to position 0 is a starts-with test. Only directories with the
  // prefix used by MakeTempDir reach the recursive delete.
  if (dir.rfind("/tmp/pelko_delivery_", 0) != 0) return;
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

// A file that cannot be opened gives an empty string, the same as an empty file; FileExists tells
// the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// ---------------------------------------------------------------- Broker

Broker::~Broker() { Stop(); }

bool Broker::Start(const std::vector<std::string>& args, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string path = PelkoPath();
  // The argument array is built before the fork, so the child only makes plain system calls before
  // execv. The pointers refer to path and args, which outlive the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    // The directory changes before execv, so a relative broker path is resolved against dir.
    // Failures use _exit, which skips the parent's exit handlers and copied stream buffers; the
    // test sees them as exit status 127, after Start has returned true.
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the reader would never see the end of the
  // pipe after the broker exits.
  close(fds[1]);
  reader = std::thread(&Broker::ReadLoop, this, fds[0]);
  return true;
}

void Broker::ReadLoop(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    // The lock is taken only after read returns, so the waiting calls can examine the output while
    // this thread is blocked.
    std::lock_guard<std::mutex> lock(mu);
    output.append(buf, (size_t)n);
    cv.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(mu);
  // Setting eof and notifying lets Port and WaitFor give up as soon as the output has ended,
  // without using up their time-out.
  eof = true;
  cv.notify_all();
}

static int CountIn(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search resumes one character after the last match, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) n++;
  return n;
}

int Broker::Port(int timeoutMs) {
  const std::string key = "server bound at port ";
  std::unique_lock<std::mutex> lock(mu);
  auto deadline = Deadline(timeoutMs);
  for (;;) {
    size_t pos = output.find(key);
    if (pos != std::string::npos) {
      size_t end = output.find('\n', pos);
      // The number is taken only once its line is complete, because a read may end in the middle
      // of the digits and 8080 would then pass for 80.
      if (end != std::string::npos) return atoi(output.c_str() + pos + key.size());
    }
    if (eof || cv.wait_until(lock, deadline) == std::cv_status::timeout) return 0;
  }
}

// Counts over the whole output since the start, not since the call, so text that has already
// appeared satisfies it at once. The last count after a time-out catches text that arrived just as
// the wait ended.
bool Broker::WaitFor(const std::string& text, int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu);
  auto deadline = Deadline(timeoutMs);
  while (CountIn(output, text) < count) {
    if (eof || cv.wait_until(lock, deadline) == std::cv_status::timeout)
      return CountIn(output, text) >= count;
  }
  return true;
}

int Broker::Count(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu);
  return CountIn(output, text);
}

std::string Broker::Output() {
  std::lock_guard<std::mutex> lock(mu);
  return output;
}

bool Broker::WaitForCycle(int timeoutMs) {
  const std::string done = "subscription update completed ...";
  // If 3 completions are already logged, this waits for the fifth.
  return WaitFor(done, Count(done) + 2, timeoutMs);
}

// Polls every 20 ms because waitpid has no time-out. Once the process is reaped, pid becomes -1,
// so Stop cannot signal a reused process id and later calls return the stored status. Death by a
// signal is reported as 128 plus its number, so SIGKILL gives 137. Joining the reader makes Output
// complete on return.
int Broker::WaitExit(int timeoutMs) {
  if (pid <= 0) return status;
  auto deadline = Deadline(timeoutMs);
  for (;;) {
    int st;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      pid = -1;
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      if (reader.joinable()) reader.join();
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    usleep(20000);
  }
}

// Noticing the exit also reaps the process, so the status is stored here for a later WaitExit. The
// reader thread is left for Stop to join.
bool Broker::Running() {
  if (pid <= 0) return false;
  int st;
  pid_t r = waitpid(pid, &st, WNOHANG);
  if (r == pid) {
    pid = -1;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

// The kill comes before the join because the reader ends only when the pipe closes. Calling it
// again, or after WaitExit, does nothing.
void Broker::Stop() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    pid = -1;
  }
  if (reader.joinable()) reader.join();
}

// ---------------------------------------------------------------- Client

Client::~Client() { Close(); }

bool Client::Open(int port, int version) {
  Close();
  fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  SetRecvTimeout(fd, 15);
  NoDelay(fd);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    Close();
    return false;
  }
  // A refused version gives false but keeps the socket until Close or the next Open.
  return SendInt(version) && Expect(10012);
}

// Unread bytes go with the socket; kept, they would be taken for replies on the next connection.
void Client::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
  in.clear();
  inPos = 0;
}

bool Client::SendInt(int32_t v) { return fd >= 0 && SendAll(fd, &v, 4); }

bool Client::SendString(const std::string& s) {
  const int32_t len = (int32_t)s.size();
  std::string unit(reinterpret_cast<const char*>(&len), 4);
  unit += s;
  return fd >= 0 && SendAll(fd, unit.data(), unit.size());
}

bool Client::ReadInt(int32_t& v) {
  return fd >= 0 && BufferedRecv(fd, in, inPos, &v, 4, [] { return true; });
}

// A code that does not match has still been consumed, so the exchange cannot be resumed after a
// false.
bool Client::Expect(int32_t v) {
  int32_t got = 0;
  return ReadInt(got) && got == v;
}

// The && chain is the protocol order: each part is sent only after the reply before it matched,
// and the first failure skips the rest.
bool Client::Subscribe(const std::string& text, const std::string& id,
                       const std::string& address, int port, uint32_t lifetime) {
  return SendInt(10003) && Expect(10014) && SendString(text) && Expect(10016) &&
         SendString(id) && SendString(address) && SendInt(port) &&
         fd >= 0 && SendAll(fd, &lifetime, 4) && Expect(10018) && Expect(10019);
}

bool Client::Publish(const std::string& text, const std::string& id) {
  return SendInt(10001) && Expect(10014) && SendString(text) && Expect(10020) &&
         SendString(id) && Expect(10022) && Expect(10023);
}

bool Client::PublishAtOnce(const std::string& text, const std::string& id) {
  if (fd < 0) return false;
  std::string unit;
  auto addInt = [&](int32_t v) { unit.append(reinterpret_cast<const char*>(&v), 4); };
  addInt(10001);
  addInt((int32_t)text.size());
  unit += text;
  addInt((int32_t)id.size());
  unit += id;
  return SendAll(fd, unit.data(), unit.size()) && Expect(10014) && Expect(10020) &&
         Expect(10022) && Expect(10023);
}

bool Client::PublishUnconfirmed(const std::vector<std::string>& texts, const std::string& id) {
  if (fd < 0) return false;
  // The replies are read while the units go out, so neither side's buffer
  // fills.
  std::atomic<bool> ok{true};
  // This thread is the sole user of the receive buffer while the calling thread only sends. Each
  // text owes three replies, and either side clearing ok stops the other.
  std::thread replies([&] {
    for (size_t i = 0; i < texts.size() && ok; i++)
      if (!Expect(10014) || !Expect(10020) || !Expect(10022)) ok = false;
  });
  std::string units;
  for (size_t i = 0; i < texts.size() && ok; i++) {
    units.clear();
    auto addInt = [&](int32_t v) { units.append(reinterpret_cast<const char*>(&v), 4); };
    addInt(10002);
    addInt((int32_t)texts[i].size());
    units += texts[i];
    addInt((int32_t)id.size());
    units += id;
    if (!SendAll(fd, units.data(), units.size())) ok = false;
  }
  // The thread refers to locals of this call, so it must finish before they go away. After a
  // failed send it may first have to run into its receive time-out.
  replies.join();
  return ok;
}

bool Client::Unsubscribe(const std::string& id) {
  return SendInt(10005) && Expect(10014) && SendString(id) && Expect(10024) && Expect(10025);
}

int Client::Connect(const std::string& address, int port, int delay) {
  int32_t r = -1;
  if (!(SendInt(10007) && Expect(10014) && SendString(address) && SendInt(port) &&
        SendInt(delay) && Expect(10026) && ReadInt(r)))
    return -1;
  return r;
}

int Client::Query(const std::string& address, int port) {
  int32_t r = -1;
  if (!(SendInt(10008) && Expect(10014) && SendString(address) && SendInt(port) &&
        Expect(10029) && ReadInt(r)))
    return -1;
  return r;
}

bool Client::CloseConnection(const std::string& address, int port) {
  return SendInt(10009) && Expect(10014) && SendString(address) && SendInt(port) &&
         Expect(10032) && Expect(10033);
}

bool Client::Quit() {
  bool ok = SendInt(10010) && Expect(10014);
  Close();
  return ok;
}

// ---------------------------------------------------------------- Listener

Listener::Listener(Mode m) : mode(m) {
  srv = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(srv, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose a free port, which getsockname reads back. If bind or listen
  // fails, Port() stays 0.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (bind(srv, (struct sockaddr*)&addr, sizeof addr) == 0 && listen(srv, 16) == 0) {
    socklen_t len = sizeof addr;
    getsockname(srv, (struct sockaddr*)&addr, &len);
    port = ntohs(addr.sin_port);
  }
  acceptor = std::thread(&Listener::AcceptLoop, this);
}

// The order matters. The acceptor is joined first, so fds and servers stop growing. Shutdown then
// wakes threads blocked in a receive, outside the lock their joins would otherwise deadlock on.
// Descriptors are closed last, so no serving thread can touch a reused number.
Listener::~Listener() {
  stopping = true;
  shutdown(srv, SHUT_RDWR);
  close(srv);
  if (acceptor.joinable()) acceptor.join();
  {
    std::lock_guard<std::mutex> lock(mu);
    for (int fd : fds) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : servers) t.join();
  for (int fd : fds) close(fd);
}

void Listener::AcceptLoop() {
  while (!stopping) {
    struct pollfd pfd = {srv, POLLIN, 0};
    // Wakes at least every 100 ms to look at stopping.
    if (poll(&pfd, 1, 100) <= 0) continue;
    int fd = accept(srv, nullptr, nullptr);
    if (fd < 0) continue;
    NoDelay(fd);
    accepted++;
    std::lock_guard<std::mutex> lock(mu);
    fds.push_back(fd);
    servers.emplace_back(&Listener::Serve, this, fd);
  }
}

// Runs one connection to its end. Returning does not close the socket; the destructor does, so the
// broker sees a silent connection, not a closed one.
void Listener::Serve(int fd) {
  int32_t v;
  if (!RecvAll(fd, &v, 4)) return;
  if (mode == SilentHandshake) {
    while (!stopping) usleep(10000);
    return;
  }
  const bool accept = v == 200 && mode != RefuseVersion;
  int32_t ok = accept ? 10012 : 10013;
  if (!SendAll(fd, &ok, 4) || !accept) return;
  connections++;
  // Replies wait in out until a read would have to wait, or the listener
  // stops reading; the bytes and their order are those of one send per reply.
  std::string in, out;
  size_t pos = 0;
  auto flush = [&] {
    const bool sent = out.empty() || SendAll(fd, out.data(), out.size());
    out.clear();
    return sent;
  };
  auto reply = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  // Every byte read after the handshake, in order.
  auto recvRaw = [&](void* data, size_t len) {
    // Passing flush as the hook sends the owed replies just before this thread would block. A
    // value is added to raw only once it is complete.
    if (!BufferedRecv(fd, in, pos, data, len, flush)) return false;
    std::lock_guard<std::mutex> lock(mu);
    raw.append(static_cast<const char*>(data), len);
    return true;
  };
  for (;;) {
    // The count covers deliveries on all connections and is checked only between exchanges.
    if (muteAfter >= 0 && Count() >= (size_t)muteAfter) {
      // Keeps reading what arrives, answering nothing, until the broker
      // closes the connection or the test ends.
      if (!flush()) return;
      {
        std::lock_guard<std::mutex> lock(mu);
        // Bytes already received but not yet parsed go into raw first, which keeps it in arrival
        // order.
        raw.append(in, pos, std::string::npos);
      }
      char buf[4096];
      while (!stopping) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return;
        std::lock_guard<std::mutex> lock(mu);
        raw.append(buf, (size_t)r);
      }
      return;
    }
    // Also checked only between exchanges: a thread already waiting for a request completes that
    // one before it notices the new mode. Setting another mode lets it go on.
    if (mode == Stall) {
      // Reads nothing more until the test ends.
      if (!flush()) return;
      while (!stopping && mode == Stall) usleep(10000);
      if (stopping) return;
    }
    int32_t req;
    if (!recvRaw(&req, 4)) return;
    requests++;
    if (mode == RefuseRequest) {
      reply(10015);
      continue;
    }
    reply(10014);
    Delivery d;
    d.request = req;
    int32_t len;
    if (!recvRaw(&len, 4) || len < 0 || len > (1 << 20)) return;
    d.pub.resize((size_t)len);
    if (len > 0 && !recvRaw(&d.pub[0], (size_t)len)) return;
    reply(10020);
    // With StallAfter(2) the third exchange gets 10014 and 10020 and is never recorded as a
    // delivery.
    if (stallAfter >= 0 && Count() >= (size_t)stallAfter) {
      // Stops in the middle of this exchange: answers and reads nothing more
      // on this connection.
      flush();
      stalled++;
      while (!stopping) usleep(10000);
      return;
    }
    if (!recvRaw(&len, 4) || len < 0 || len > (1 << 20)) return;
    d.subId.resize((size_t)len);
    if (len > 0 && !recvRaw(&d.subId[0], (size_t)len)) return;
    d.at = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mu);
      // Recorded before 10022 is sent, so a test may see the delivery before the broker learns
      // that it was accepted.
      deliveries.push_back(d);
      cv.notify_all();
    }
    reply(10022);
    if (replyDelayMs > 0) {
      // The reply goes out before the pause, so the delay holds up the next request and not this
      // answer.
      if (!flush()) return;
      usleep((useconds_t)replyDelayMs * 1000);
    }
  }
}

std::string Listener::Raw() {
  std::lock_guard<std::mutex> lock(mu);
  return raw;
}

std::vector<Delivery> Listener::Deliveries() {
  std::lock_guard<std::mutex> lock(mu);
  return deliveries;
}

size_t Listener::Count() {
  std::lock_guard<std::mutex> lock(mu);
  return deliveries.size();
}

bool Listener::WaitCount(size_t n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu);
  // The predicate is tested before sleeping and after each wake, so deliveries that came earlier
  // count too.
  return cv.wait_until(lock, Deadline(timeoutMs), [&] { return deliveries.size() >= n; });
}

}  // namespace delivery
