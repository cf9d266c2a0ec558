/*
 * Runs the broker as a child process and plays both of its peers over loopback TCP: a client that
 * sends requests and a listener that takes deliveries. The broker's standard output goes to a
 * file, which is read again and again to learn the port, count messages and notice progress.
 * Socket transfers are built on poll with a deadline, so a silent peer makes a call fail instead
 * of hanging the test. Client requests return the reply codes in the order they came, stopping at
 * the first unexpected one. The listener serves each connection on its own thread and shares its
 * deliveries under a lock.
 */
#include "PelkoTestKit.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace pelkotest {

namespace {

// The monotonic clock keeps deadlines right when the system time is changed during a test.
long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) { usleep((useconds_t)ms * 1000); }

// A file that cannot be opened reads as an empty string, so polling may begin before the child has
// created it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". An empty needle would match
// without moving forward and loop forever, so it counts as 0.
int Count(const std::string& text, const std::string& needle) {
  if (needle.empty()) return 0;
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

std::string MakeTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelko-test-XXXXXX";
  // mkdtemp writes the final name into its argument, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

// Forks and execs the broker with stdout and stderr in files of dir. All
// memory is prepared before the fork; the child only calls system calls.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& dir, const std::string& outPath) {
  std::string bin = PelkoBinary();
  std::string errPath = dir + "/stderr.txt";
  std::vector<std::string> envAll;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // For an entry without '=', find gives npos and the whole entry is taken as the name.
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const std::string& x : env)
      if (x.substr(0, x.find('=')) == name) overridden = true;
    if (!overridden) envAll.push_back(entry);
  }
  // Among the extra entries, a later one for the same name wins.
  for (size_t i = 0; i < env.size(); ++i) {
    std::string name = env[i].substr(0, env[i].find('='));
    bool later = false;
    for (size_t j = i + 1; j < env.size(); ++j)
      if (env[j].substr(0, env[j].find('=')) == name) later = true;
    if (!later) envAll.push_back(env[i]);
  }
  // These pointers lead into the strings of envAll, which must not change or grow from here until
  // execve.
  std::vector<char*> envp;
  for (std::string& e : envAll) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argAll;
  argAll.push_back(bin);
  argAll.insert(argAll.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argAll) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: die with the test process.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come. A changed parent id
  // reveals that case.
  if (getppid() != parent) _exit(127);
  if (chdir(dir.c_str()) != 0) _exit(127);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // execve returns only on failure. _exit then ends the child without running the exit handlers or
  // flushing the stdio buffers it inherited from the test process.
  execve(bin.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Polls every 5 ms, and at least once even with a time-out of 0. The status is written only on
// true; after a time-out the child is still unreaped and can be waited for again.
bool WaitPid(pid_t pid, int timeoutMs, int* rawStatus) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      *rawStatus = st;
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    if (NowMs() >= deadline) return false;
    SleepMs(5);
  }
}

// An interrupted poll resumes with the time that is left, not the full time-out. An error or
// hang-up also counts as ready, so the recv or send that follows has to report it.
bool WaitIo(int fd, short events, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd pfd = {fd, events, 0};
    int rc = poll(&pfd, 1, (int)left);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// One deadline covers the whole buffer, however many pieces arrive. On false, part of the buffer
// may already be filled.
bool RecvAll(int fd, void* data, size_t len, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  char* p = static_cast<char*>(data);
  while (len > 0) {
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitIo(fd, POLLIN, (int)left)) return false;
    // Readiness is only a hint, so the call must not block even on a blocking socket; EAGAIN leads
    // back to the poll.
    ssize_t n = recv(fd, p, len, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += n;
    len -= (size_t)n;
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t len, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitIo(fd, POLLOUT, (int)left)) return false;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the test process.
    ssize_t n = send(fd, p, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += n;
    len -= (size_t)n;
  }
  return true;
}

}  // namespace

std::string PelkoBinary() {
  const char* build = getenv("ZORVA_BUILD");
  return std::string(build && *build ? build : ".") + "/pelko";
}

// ---------------------------------------------------------------- broker

BrokerProcess::BrokerProcess() : pid(-1), port(0), ownDir(false) {}

BrokerProcess::~BrokerProcess() { Stop(); }

bool BrokerProcess::Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& env, int timeoutMs,
                          const std::string& inDir) {
  // An earlier child and its directory must go first, since pid and dir are overwritten below.
  Stop();
  error.clear();
  port = 0;
  if (inDir.empty()) {
    dir = MakeTempDir();
    ownDir = true;
    if (dir.empty()) {
      error = "cannot make a temporary directory";
      return false;
    }
  } else {
    dir = inDir;
    ownDir = false;
  }
  outPath = dir + "/stdout.txt";
  pid = Spawn(args, env, dir, outPath);
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  const std::string marker = "server bound at port ";
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::string out = Output();
    size_t at = out.find(marker);
    if (at != std::string::npos) {
      size_t end = out.find(" ...\n", at);
      // The port is parsed only once the end of its line is there. Otherwise a half-written "51"
      // of "5123" could be taken for the port.
      if (end != std::string::npos) {
        port = atoi(out.c_str() + at + marker.size());
        if (port > 0) return true;
        error = "bad port line: " + out.substr(at, end - at);
        return false;
      }
    }
    // A broker that ended early is reported at once with its output, without waiting for the
    // deadline.
    if (!Running()) {
      error = "broker ended before binding; output:\n" + out;
      return false;
    }
    if (NowMs() >= deadline) {
      error = "broker did not print its port; output:\n" + out;
      return false;
    }
    SleepMs(5);
  }
}

ExitResult BrokerProcess::RunToExit(const std::vector<std::string>& args,
                                    const std::vector<std::string>& env,
                                    int timeoutMs) {
  ExitResult result;
  std::string dir = MakeTempDir();
  if (dir.empty()) return result;
  std::string outPath = dir + "/stdout.txt";
  pid_t pid = Spawn(args, env, dir, outPath);
  if (pid > 0) {
    int st = 0;
    if (WaitPid(pid, timeoutMs, &st)) {
      result.exited = true;
      if (WIFEXITED(st)) result.status = WEXITSTATUS(st);
      if (WIFSIGNALED(st)) result.signal = WTERMSIG(st);
    } else {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind; exited is not set on this path.
      WaitPid(pid, 5000, &st);
    }
  }
  // The output has to be read before the directory is removed.
  result.output = ReadFile(outPath);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}

std::string BrokerProcess::Output() const {
  if (outPath.empty()) return "";
  return ReadFile(outPath);
}

int BrokerProcess::CountOutput(const std::string& text) const {
  return Count(Output(), text);
}

// Succeeds on count or more occurrences in the whole output since the start, so text printed
// before the call counts too.
bool BrokerProcess::WaitForOutput(const std::string& text, int count,
                                  int timeoutMs) const {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    if (CountOutput(text) >= count) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(5);
  }
}

// Finding the child ended also reaps it and drops its status, so a later WaitExit returns false. A
// test that needs the exit status must call WaitExit first.
bool BrokerProcess::Running() {
  if (pid <= 0) return false;
  int st = 0;
  pid_t r = waitpid(pid, &st, WNOHANG);
  if (r == pid) {
    pid = -1;
    return false;
  }
  return true;
}

bool BrokerProcess::WaitExit(int timeoutMs, int* status) {
  if (pid <= 0) return false;
  int st = 0;
  if (!WaitPid(pid, timeoutMs, &st)) return false;
  // Forgetting the reaped id keeps Stop from killing another process that was given the same
  // number. After a time-out the id is kept, so Stop can still end the child.
  pid = -1;
  // A child ended by a signal has no exit code and is reported as -1.
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return true;
}

// Can be called repeatedly. The child is killed before its directory is removed, and a directory
// given by the caller is left in place.
void BrokerProcess::Stop() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    int st = 0;
    WaitPid(pid, 10000, &st);
    pid = -1;
  }
  if (ownDir && !dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    dir.clear();
    outPath.clear();
    ownDir = false;
  }
}

// ---------------------------------------------------------------- client

bool TestClient::Connect(int port, const char* from) {
  Close();
  // Non-blocking, so that connect returns at once and the wait for it is bounded by timeoutMs.
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Binds to a chosen source address; the zeroed port lets the system pick one.
  if (from != nullptr) {
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        bind(fd, (struct sockaddr*)&local, sizeof local) != 0) {
      Close();
      return false;
    }
  }
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((uint16_t)port);
  int rc = connect(fd, (struct sockaddr*)&addr, sizeof addr);
  if (rc != 0 && errno == EINPROGRESS) {
    int err = 0;
    socklen_t len = sizeof err;
    // Writable means only that the attempt has finished. SO_ERROR tells whether it succeeded.
    rc = (WaitIo(fd, POLLOUT, timeoutMs) &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
             ? 0
             : -1;
  }
  if (rc != 0) {
    Close();
    return false;
  }
  // Lengths and texts go out as separate small writes, which could otherwise be held back until
  // earlier data is acknowledged.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

void TestClient::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool TestClient::SendRaw(const void* data, size_t len) {
  return fd >= 0 && SendAll(fd, data, len, timeoutMs);
}

// Integers travel in the host's byte order, without conversion.
bool TestClient::SendInt(int32_t value) { return SendRaw(&value, sizeof value); }

bool TestClient::SendULong(uint32_t value) { return SendRaw(&value, sizeof value); }

// The length counts bytes and no terminator is sent: "abc" goes out as 3 and three bytes, an empty
// text as just 0.
bool TestClient::SendString(const std::string& text) {
  return SendInt((int32_t)text.size()) && SendRaw(text.data(), text.size());
}

bool TestClient::ReadInt(int32_t* value) {
  return fd >= 0 && RecvAll(fd, value, sizeof *value, timeoutMs);
}

int32_t TestClient::NextInt(int32_t fallback) {
  int32_t v = 0;
  return ReadInt(&v) ? v : fallback;
}

// True when the peer closes or resets the connection, or when none is open. A single further byte
// makes it false, so expected replies must be read before.
bool TestClient::WaitClosed() {
  if (fd < 0) return true;
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0 || !WaitIo(fd, POLLIN, (int)left)) return false;
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET;
    }
    return false;  // the broker sent more
  }
}

bool TestClient::Handshake() { return SendInt(200) && NextInt() == 10012; }

int32_t TestClient::Request(int32_t code) {
  if (!SendInt(code)) return -1;
  return NextInt();
}

// A full exchange gives 10014, 10020, 10022 and, with ack, one more integer. A shorter result
// shows at which step the exchange stopped.
std::vector<int32_t> TestClient::Publish(const std::string& text,
                                         const std::string& id, bool ack) {
  std::vector<int32_t> r;
  r.push_back(Request(ack ? 10001 : 10002));
  if (r.back() != 10014 || !SendString(text)) return r;
  r.push_back(NextInt());
  if (r.back() != 10020 || !SendString(id)) return r;
  r.push_back(NextInt());
  if (r.back() == 10022 && ack) r.push_back(NextInt());
  return r;
}

std::vector<int32_t> TestClient::Subscribe(const std::string& text,
                                           const std::string& id,
                                           const std::string& address,
                                           int32_t port, uint32_t lifetime,
                                           bool ack) {
  std::vector<int32_t> r;
  r.push_back(Request(ack ? 10003 : 10004));
  if (r.back() != 10014 || !SendString(text)) return r;
  r.push_back(NextInt());
  if (r.back() != 10016) return r;
  // These four fields are sent in a row; the broker's next reply is read only after the last.
  if (!SendString(id) || !SendString(address) || !SendInt(port) || !SendULong(lifetime))
    return r;
  r.push_back(NextInt());
  if (r.back() == 10018 && ack) r.push_back(NextInt());
  return r;
}

// Complete with two replies, 10014 and 10024, or with three when ack is set.
std::vector<int32_t> TestClient::Unsubscribe(const std::string& id, bool ack) {
  std::vector<int32_t> r;
  r.push_back(Request(ack ? 10005 : 10006));
  if (r.back() != 10014 || !SendString(id)) return r;
  r.push_back(NextInt());
  if (r.back() == 10024 && ack) r.push_back(NextInt());
  return r;
}

std::vector<int32_t> TestClient::ConnectListener(const std::string& address,
                                                 int32_t port, int32_t delay) {
  std::vector<int32_t> r;
  r.push_back(Request(10007));
  if (r.back() != 10014) return r;
  if (!SendString(address) || !SendInt(port) || !SendInt(delay)) return r;
  r.push_back(NextInt());
  // The integer after 10026 is always awaited here, as this request has no ack choice. Query and
  // CloseListener do the same after their own codes.
  if (r.back() == 10026) r.push_back(NextInt());
  return r;
}

std::vector<int32_t> TestClient::Query(const std::string& address, int32_t port) {
  std::vector<int32_t> r;
  r.push_back(Request(10008));
  if (r.back() != 10014) return r;
  if (!SendString(address) || !SendInt(port)) return r;
  r.push_back(NextInt());
  if (r.back() == 10029) r.push_back(NextInt());
  return r;
}

std::vector<int32_t> TestClient::CloseListener(const std::string& address,
                                               int32_t port) {
  std::vector<int32_t> r;
  r.push_back(Request(10009));
  if (r.back() != 10014) return r;
  if (!SendString(address) || !SendInt(port)) return r;
  r.push_back(NextInt());
  if (r.back() == 10032) r.push_back(NextInt());
  return r;
}

// -------------------------------------------------------------- listener

TestListener::TestListener(int32_t reply)
    : listenFd(-1), port(0), versionReply(reply), stop(false), connections(0) {
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, which getsockname then reads back. If any step
  // fails, port stays 0.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd >= 0 && bind(listenFd, (struct sockaddr*)&addr, sizeof addr) == 0 &&
      listen(listenFd, 16) == 0 &&
      getsockname(listenFd, (struct sockaddr*)&addr, &len) == 0)
    port = ntohs(addr.sin_port);
  // Started last, when the socket and port that the thread and the tests use are set.
  acceptor = std::thread([this] { Run(); });
}

TestListener::~TestListener() {
  stop = true;
  // The acceptor is joined first because it adds to workers; only then can the list be walked. The
  // socket closes after its last user has ended.
  if (acceptor.joinable()) acceptor.join();
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
  if (listenFd >= 0) close(listenFd);
}

void TestListener::Run() {
  while (!stop) {
    // The 50 ms limit is how soon a set stop flag is noticed while no one connects.
    if (listenFd < 0 || !WaitIo(listenFd, POLLIN, 50)) continue;
    int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    workers.emplace_back([this, c] { Serve(c); });
  }
}

void TestListener::Serve(int c) {
  // Reads with short polls so that the destructor is never held up long.
  auto readInt = [&](int32_t* v) {
    char* p = reinterpret_cast<char*>(v);
    size_t got = 0;
    // Bytes of a partly received integer are kept in got while the loop goes round to look at
    // stop.
    while (got < sizeof *v) {
      if (stop) return false;
      if (!WaitIo(c, POLLIN, 50)) continue;
      ssize_t n = recv(c, p + got, sizeof *v - got, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      got += (size_t)n;
    }
    return true;
  };
  auto readString = [&](std::string* s) {
    int32_t len = 0;
    // A negative length or one above 1048576 ends the connection before anything is allocated.
    if (!readInt(&len) || len < 0 || len > (1 << 20)) return false;
    s->assign((size_t)len, '\0');
    return len == 0 || RecvAll(c, &(*s)[0], (size_t)len, 5000);
  };
  auto sendInt = [&](int32_t v) { return SendAll(c, &v, sizeof v, 5000); };
  int32_t version = 0;
  // A version other than 200 is answered with 10013. A versionReply other than 10012 lets a test
  // turn down even the right version; in both cases the connection is closed and not counted.
  if (readInt(&version) && sendInt(version == 200 ? versionReply : 10013) &&
      version == 200 && versionReply == 10012) {
    ++connections;
    for (;;) {
      int32_t code = 0;
      if (!readInt(&code)) break;
      // Only deliveries without a final acknowledgement are taken; another code gets 10015 and
      // ends the connection.
      if (code != 10002) {
        sendInt(10015);
        break;
      }
      Delivery d;
      if (!sendInt(10014) || !readString(&d.pub) || !sendInt(10020) ||
          !readString(&d.subId) || !sendInt(10022))
        break;
      // The sender can see 10022 before the delivery is stored, so tests should use
      // WaitForDeliveries. The lock is released at the end of each pass and not held during the
      // next read.
      std::lock_guard<std::mutex> g(lock);
      deliveries.push_back(d);
    }
  }
  close(c);
}

// Returns a copy, so the caller can go through it while workers add more.
std::vector<TestListener::Delivery> TestListener::Deliveries() {
  std::lock_guard<std::mutex> g(lock);
  return deliveries;
}

bool TestListener::WaitForDeliveries(size_t count, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    if (Deliveries().size() >= count) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(5);
  }
}

// Counts completed handshakes, not accepted sockets.
bool TestListener::WaitForConnections(int count, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    if (connections.load() >= count) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(5);
  }
}

// --------------------------------------------------------------- fixture

void BrokerTest::StartBroker(const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
  // A short transfer time-out unless the test's own arguments set one.
  std::vector<std::string> all = {"--ioTimeout", "3000"};
  all.insert(all.end(), args.begin(), args.end());
  // A failed assertion leaves only this helper; the calling test goes on unless it checks for a
  // fatal failure itself.
  ASSERT_TRUE(broker.Start(all, env)) << broker.Error();
}

void BrokerTest::TearDown() { broker.Stop(); }

// Does not return null: after a failed connect the caller gets a client without a socket, whose
// sends and reads fail at once.
std::unique_ptr<TestClient> BrokerTest::NewClient() {
  std::unique_ptr<TestClient> c(new TestClient());
  EXPECT_TRUE(c->Connect(broker.Port()));
  EXPECT_TRUE(c->Handshake());
  return c;
}

}  // namespace pelkotest
