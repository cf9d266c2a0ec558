// End-to-end figures of the broker over loopback: update-cycle time,
// publish-to-delivery latency, and deliveries per second with 1 and 4
// publishers, confirmed (10001, each reply awaited) and unconfirmed (10002,
// written ahead of the replies), for 1k, 10k and 100k live subscriptions
// with notification on and 4 listeners. Each figure is printed beside its
// yardstick. The listeners, the publishers' reply readers and the
// yardstick's subscribers all read through a buffer, one receive for
// whatever has arrived, so that the figures measure the brokers rather than
// their readers.
//
// Then, in the same run: the fast listener's delivery latency while a slow
// one (answering each notification 20 ms late) is flooded beside it, and
// the update cycle and the broker's memory with 1,000 and 4,000
// subscriptions whose diagrams are just under the node budget, beside the
// diagram memory bound.
//
// Usage: bench_broker_delivery [count...]   (default 1000 10000 100000)
// The broker binary is taken from $ZORVA_BUILD, else from the build tree.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "delivery_support.h"

using namespace delivery;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Subscription i: sym = 'S<i mod 1000>' and qty = <i div 1000>, so every
// (sym, qty) publication matches exactly one subscription.
std::string Query(int i) {
  return "sym = 'S" + std::to_string(i % 1000) + "' $and$ qty = " + std::to_string(i / 1000);
}

std::string Pub(int i, int n) {
  const int k = i % n;
  return "sym 'S" + std::to_string(k % 1000) + "' qty " + std::to_string(k / 1000);
}

const int LISTENERS = 4;

// Subscription i notifies listener i mod LISTENERS.
void WriteStore(const std::string& path, int n, const std::vector<int>& ports) {
  FILE* out = fopen(path.c_str(), "w");
  fprintf(out, "%d\n", n);
  for (int i = 0; i < n; i++) {
    const std::string q = Query(i), id = "b" + std::to_string(i);
    fprintf(out, "%d\n%s\n%d\n%s\n9\n127.0.0.1\n%hd\n4000000000\n", (int)q.size(), q.c_str(),
            (int)id.size(), id.c_str(), (short)ports[(size_t)i % ports.size()]);
  }
  fclose(out);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = (size_t)(p * (v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

// The first count cycles of the broker, each from its beginning to its end.
bool TimeCycles(Broker& broker, int count, std::vector<double>& cycles) {
  for (int c = 1; c <= count; c++) {
    if (!broker.WaitFor("beginning subscription update ...", c, 300000)) return false;
    const Clock::time_point t = Clock::now();
    if (!broker.WaitFor("subscription update completed ...", c, 300000)) return false;
    cycles.push_back(Ms(Clock::now() - t));
  }
  return true;
}

// The cycle that takes one new subscription: of the two cycles that begin
// after it is queued, one takes it; the longer counts. -1 on a failure.
double CycleWithNewSubscription(Broker& broker) {
  Client c;
  const int begun = broker.Count("beginning subscription update ...");
  if (!c.Open(broker.Port()) || !c.Subscribe("x = 1", "new", "127.0.0.1", 5000, 100000))
    return -1;
  double longest = 0;
  for (int k = 1; k <= 2; k++) {
    if (!broker.WaitFor("beginning subscription update ...", begun + k, 300000)) return -1;
    const Clock::time_point t = Clock::now();
    if (!broker.WaitFor("subscription update completed ...", begun + k, 300000)) return -1;
    longest = std::max(longest, Ms(Clock::now() - t));
  }
  return longest;
}

bool Run(int n) {
  const std::string dir = MakeTempDir();
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<int> ports;
  for (int l = 0; l < LISTENERS; l++) {
    listeners.emplace_back(new Listener());
    ports.push_back(listeners.back()->Port());
  }
  WriteStore(dir + "/store-1", n, ports);
  Broker broker;
  if (!broker.Start({"--port", "0", "--notify", "true", "--subUpdateInterval", "1",
                     "--currSubFile", dir + "/store", "--maxNotQLen", "10000"},
                    dir) ||
      !broker.WaitFor("subscription updater started ...", 1, 30000)) {
    fprintf(stderr, "broker did not start\n");
    return false;
  }
  const Clock::time_point loadStart = Clock::now();
  if (!broker.WaitFor("subscription database initialised ...", 1, 120000)) {
    fprintf(stderr, "first cycle did not complete\n%s\n", broker.Output().c_str());
    return false;
  }
  const double loadMs = Ms(Clock::now() - loadStart);
  const int port = broker.Port();

  // Steady-state cycles with n live subscriptions.
  std::vector<double> cycles;
  if (!TimeCycles(broker, 5, cycles)) return false;
  const double changed = CycleWithNewSubscription(broker);
  if (changed < 0) return false;

  Client client;
  if (!client.Open(port)) return false;
  for (int p : ports) {
    if (client.Connect("127.0.0.1", p) != 10027) {
      fprintf(stderr, "cannot connect the listener\n");
      return false;
    }
  }
  // Latency: one publication at a time, from sending it to its delivery.
  const int SAMPLES = 2000;
  // Samples taken while no update cycle ran are also kept apart: a cycle
  // rebuilds every structure on another core and competes for the machine.
  std::vector<double> lat, quiet;
  for (int i = 0; i < SAMPLES; i++) {
    Listener& target = *listeners[(size_t)((i * 7919) % n % LISTENERS)];
    const size_t before = target.Count();
    const int cyclesBefore = broker.Count("subscription update completed ...");
    const bool idle = broker.Count("beginning subscription update ...") == cyclesBefore;
    const Clock::time_point t = Clock::now();
    if (!client.Publish(Pub(i * 7919, n)) || !target.WaitCount(before + 1, 10000)) {
      fprintf(stderr, "delivery %d missing\n", i);
      return false;
    }
    lat.push_back(Ms(target.Deliveries()[before].at - t));
    if (idle && broker.Count("beginning subscription update ...") == cyclesBefore)
      quiet.push_back(lat.back());
  }

  printf("subscriptions %6d | first cycle (load store) %8.1f ms | idle cycle median %8.1f ms"
         "  max %8.1f ms (of %d) | cycle with a new subscription %8.1f ms"
         " | yardstick: cycle <= 1000 ms at 100k\n",
         n, loadMs, Percentile(cycles, 0.5), *std::max_element(cycles.begin(), cycles.end()),
         (int)cycles.size(), changed);
  printf("subscriptions %6d | delivery latency p50 %6.3f ms  p99 %6.3f ms"
         " (between cycles: p50 %6.3f ms  p99 %6.3f ms, %zu of %d) | yardstick: p99 < 5 ms at 10k\n",
         n, Percentile(lat, 0.5), Percentile(lat, 0.99), Percentile(quiet, 0.5),
         Percentile(quiet, 0.99), quiet.size(), SAMPLES);
  fflush(stdout);

  // Throughput: publishers at once; time from the first publication to the
  // last delivery.
  const int TOTAL = 20000;
  bool allOk = true;
  for (int confirmed = 0; confirmed < 2; confirmed++) {
    for (int publishers : {1, 4}) {
      const int each = TOTAL / publishers;
      size_t base = 0;
      for (auto& l : listeners) base += l->Count();
      std::atomic<int> failures{0};
      const Clock::time_point t0 = Clock::now();
      std::vector<std::thread> threads;
      for (int p = 0; p < publishers; p++) {
        threads.emplace_back([&, p] {
          Client c;
          if (!c.Open(port)) {
            failures++;
            return;
          }
          if (confirmed) {
            for (int i = 0; i < each; i++)
              if (!c.PublishAtOnce(Pub(p * each + i, n))) failures++;
          } else {
            std::vector<std::string> texts;
            for (int i = 0; i < each; i++) texts.push_back(Pub(p * each + i, n));
            if (!c.PublishUnconfirmed(texts)) failures++;
          }
          c.Quit();
        });
      }
      for (auto& t : threads) t.join();
      const size_t want = base + (size_t)(publishers * each);
      const Clock::time_point waitEnd = Clock::now() + std::chrono::seconds(120);
      size_t total = 0;
      while (Clock::now() < waitEnd) {
        total = 0;
        for (auto& l : listeners) total += l->Count();
        if (total >= want) break;
        usleep(200);
      }
      const bool all = total == want && failures == 0;
      allOk = allOk && all;
      const double secs = Ms(Clock::now() - t0) / 1000.0;
      printf("subscriptions %6d | %-11s %d publisher%s | %8.0f deliveries/s (%d listeners,"
             " %d publications%s)%s\n",
             n, confirmed ? "confirmed" : "unconfirmed", publishers, publishers > 1 ? "s" : " ",
             (publishers * each) / secs, LISTENERS, publishers * each, all ? "" : ", SOME LOST",
             (!confirmed && n == 10000) ? " | yardstick: >= 30000/s at 10k (10x 3000/s)" : "");
      fflush(stdout);
    }
  }
  broker.Stop();
  RemoveDir(dir);
  return allOk;
}


// ------------------------------------------------------------- yardstick
// Debian's mosquitto, when installed, on a loopback port of its own: the
// same subscriptions as topics («S<i mod 1000>/<i div 1000>», spread over 4
// subscribers) and the same publications, QoS 0 and QoS 1, over a minimal
// MQTT 3.1.1 client.

std::string MosquittoPath() {
  for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"}) {
    struct stat st;
    if (stat(p, &st) == 0 && (st.st_mode & S_IXUSR)) return p;
  }
  return "";
}

std::string Topic(int k) { return "S" + std::to_string(k % 1000) + "/" + std::to_string(k / 1000); }

class Mqtt {
 public:
  ~Mqtt() {
    if (fd >= 0) close(fd);
  }
  bool Open(int port, const std::string& clientId) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct timeval tv = {15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) return false;
    std::string v = Str("MQTT");
    v += (char)4;     // protocol level 3.1.1
    v += (char)2;     // clean session
    v += (char)0, v += (char)60;  // keep-alive
    v += Str(clientId);
    uint8_t type = 0;
    std::string body;
    return Send(0x10, v) && Read(type, body) && type == 0x20 && body.size() == 2 && body[1] == 0;
  }
  // Subscribes the topics at QoS 1, many per request.
  bool Subscribe(const std::vector<std::string>& topics) {
    for (size_t from = 0; from < topics.size(); from += 200) {
      std::string v;
      v += (char)0, v += (char)1;
      size_t n = std::min((size_t)200, topics.size() - from);
      for (size_t i = 0; i < n; i++) v += Str(topics[from + i]), v += (char)1;
      uint8_t type = 0;
      std::string body;
      if (!Send(0x82, v) || !Read(type, body) || type != 0x90) return false;
    }
    return true;
  }
  bool Publish(const std::string& topic, const std::string& payload, bool qos1) {
    std::string v = Str(topic);
    if (qos1) v += (char)0, v += (char)1;
    v += payload;
    if (!Send(qos1 ? 0x32 : 0x30, v)) return false;
    if (!qos1) return true;
    uint8_t type = 0;
    std::string body;
    return Read(type, body) && type == 0x40;
  }
  // Counts incoming publications, acknowledging those at QoS 1, until the
  // socket closes.
  void Receive(std::atomic<long>& count) {
    uint8_t type = 0;
    std::string body;
    while (Read(type, body)) {
      if ((type & 0xF0) != 0x30) continue;
      if ((type & 0x06) != 0 && body.size() >= 2) {
        const size_t tl = ((size_t)(uint8_t)body[0] << 8) | (uint8_t)body[1];
        if (body.size() >= tl + 4) {
          std::string id = body.substr(tl + 2, 2);
          if (!Send(0x40, id)) return;
        }
      }
      count++;
    }
  }
  void Shutdown() {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }

 private:
  static std::string Str(const std::string& s) {
    std::string out;
    out += (char)(s.size() >> 8), out += (char)(s.size() & 0xFF);
    return out + s;
  }
  bool Send(uint8_t type, const std::string& v) {
    std::string p(1, (char)type);
    size_t len = v.size();
    do {
      uint8_t b = len % 128;
      len /= 128;
      if (len) b |= 128;
      p += (char)b;
    } while (len);
    p += v;
    std::lock_guard<std::mutex> lock(writeLock);
    size_t done = 0;
    while (done < p.size()) {
      ssize_t r = send(fd, p.data() + done, p.size() - done, MSG_NOSIGNAL);
      if (r <= 0) return false;
      done += (size_t)r;
    }
    return true;
  }
  // Through a buffer refilled by one receive of whatever has arrived, as the
  // listeners of the broker's figures read.
  bool RecvAll(void* data, size_t len) {
    char* d = static_cast<char*>(data);
    while (len) {
      if (inPos < in.size()) {
        const size_t n = std::min(len, in.size() - inPos);
        memcpy(d, in.data() + inPos, n);
        d += n, len -= n, inPos += n;
        continue;
      }
      in.resize(65536);
      inPos = 0;
      const ssize_t r = recv(fd, &in[0], in.size(), 0);
      if (r <= 0) {
        in.clear();
        return false;
      }
      in.resize((size_t)r);
    }
    return true;
  }
  bool Read(uint8_t& type, std::string& body) {
    if (!RecvAll(&type, 1)) return false;
    size_t len = 0, mul = 1;
    for (int i = 0; i < 4; i++) {
      uint8_t b;
      if (!RecvAll(&b, 1)) return false;
      len += (b & 127) * mul;
      mul *= 128;
      if (!(b & 128)) break;
    }
    body.resize(len);
    return len == 0 || RecvAll(&body[0], len);
  }
  int fd = -1;
  std::mutex writeLock;
  std::string in;
  size_t inPos = 0;
};

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, (struct sockaddr*)&a, sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, (struct sockaddr*)&a, &len);
  close(s);
  return ntohs(a.sin_port);
}

void RunMosquitto(const std::string& binary, int n) {
  const std::string dir = MakeTempDir();
  const int port = FreePort();
  WriteFile(dir + "/m.conf", "listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n"
                             "max_queued_messages 0\nmax_inflight_messages 0\n");
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(binary.c_str(), binary.c_str(), "-c", (dir + "/m.conf").c_str(), (char*)nullptr);
    _exit(127);
  }
  std::vector<std::unique_ptr<Mqtt>> subs;
  std::vector<std::thread> readers;
  std::atomic<long> received{0};
  bool ok = false;
  for (int tries = 0; tries < 100 && !ok; tries++) {
    usleep(50000);
    Mqtt probe;
    ok = probe.Open(port, "probe");
  }
  for (int l = 0; ok && l < LISTENERS; l++) {
    subs.emplace_back(new Mqtt());
    std::vector<std::string> topics;
    for (int i = l; i < n; i += LISTENERS) topics.push_back(Topic(i));
    ok = subs.back()->Open(port, "sub" + std::to_string(l)) && subs.back()->Subscribe(topics);
  }
  if (!ok) {
    printf("subscriptions %6d | mosquitto did not come up; yardstick skipped\n", n);
  }
  for (auto& s : subs) readers.emplace_back([&, s = s.get()] { s->Receive(received); });
  const int TOTAL = 20000;
  for (int qos = 0; ok && qos < 2; qos++) {
    for (int publishers : {1, 4}) {
      const int each = TOTAL / publishers;
      const long base = received;
      std::atomic<int> failures{0};
      const Clock::time_point t0 = Clock::now();
      std::vector<std::thread> threads;
      for (int p = 0; p < publishers; p++) {
        threads.emplace_back([&, p] {
          Mqtt c;
          if (!c.Open(port, "pub" + std::to_string(p))) {
            failures++;
            return;
          }
          for (int i = 0; i < each; i++) {
            const int k = (p * each + i) % n;
            if (!c.Publish(Topic(k), Pub(k, n), qos == 1)) failures++;
          }
        });
      }
      for (auto& t : threads) t.join();
      const Clock::time_point waitEnd = Clock::now() + std::chrono::seconds(60);
      while (received < base + publishers * each && Clock::now() < waitEnd) usleep(200);
      const double secs = Ms(Clock::now() - t0) / 1000.0;
      const bool all = received == base + publishers * each && failures == 0;
      printf("subscriptions %6d | mosquitto QoS %d %d publisher%s | %8.0f deliveries/s (%d"
             " subscribers, %d publications%s)\n",
             n, qos, publishers, publishers > 1 ? "s" : " ", (publishers * each) / secs, LISTENERS,
             publishers * each, all ? "" : ", SOME LOST");
      fflush(stdout);
    }
  }
  for (auto& s : subs) s->Shutdown();
  for (auto& t : readers) t.join();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  RemoveDir(dir);
}

// Resident memory of a process, current and peak, in MiB, from /proc.
void Memory(pid_t pid, double& now, double& peak) {
  now = peak = 0;
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (f == nullptr) return;
  char line[256];
  while (fgets(line, sizeof line, f) != nullptr) {
    long kb = 0;
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) now = kb / 1024.0;
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) peak = kb / 1024.0;
  }
  fclose(f);
}

// A fast and a slow listener subscribed to every publication; confirmed
// publications one at a time, each timed from its send to the fast one's
// delivery, while the slow one's backlog grows.
bool RunSlowBeside() {
  const std::string dir = MakeTempDir();
  Listener fast, slow;
  slow.SetReplyDelay(20);
  Broker broker;
  if (!broker.Start({"--port", "0", "--notify", "true", "--subUpdateInterval", "1",
                     "--currSubFile", dir + "/store"},
                    dir) ||
      !broker.WaitFor("subscription database initialised ...", 1, 30000))
    return false;
  Client c;
  if (!c.Open(broker.Port()) || c.Connect("127.0.0.1", fast.Port()) != 10027 ||
      c.Connect("127.0.0.1", slow.Port()) != 10027 ||
      !c.Subscribe("x > 0", "fast", "127.0.0.1", fast.Port(), 100000) ||
      !c.Subscribe("x > 0", "slow", "127.0.0.1", slow.Port(), 100000) || !broker.WaitForCycle())
    return false;
  const int SAMPLES = 3000;
  std::vector<double> lat;
  for (int i = 0; i < SAMPLES; i++) {
    const size_t before = fast.Count();
    const Clock::time_point t = Clock::now();
    if (!c.PublishAtOnce("x 1 n " + std::to_string(i)) || !fast.WaitCount(before + 1, 10000)) {
      fprintf(stderr, "fast delivery %d missing\n", i);
      return false;
    }
    lat.push_back(Ms(fast.Deliveries()[before].at - t));
  }
  const size_t slowGot = slow.Count();
  printf("slow listener beside a fast one | fast p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms"
         " (%d publications; the slow one took %zu, %s) | target: p99 < 5 ms\n",
         Percentile(lat, 0.5), Percentile(lat, 0.99), *std::max_element(lat.begin(), lat.end()),
         SAMPLES, slowGot,
         broker.Count("slow consumer") > 0 ? "closed as a slow consumer" : "still connected");
  fflush(stdout);
  broker.Stop();
  RemoveDir(dir);
  return true;
}

// Subscription i: 11 disjuncts (a<i>_k = 1 $and$ b<i>_k = 1), whose diagram
// is just under the node budget.
std::string NearBudget(int i) {
  std::string q;
  for (int k = 1; k <= 11; ++k) {
    if (k > 1) q += " $or$ ";
    q += "(a" + std::to_string(i) + "_" + std::to_string(k) + " = 1 $and$ b" +
         std::to_string(i) + "_" + std::to_string(k) + " = 1)";
  }
  return q;
}

bool RunNearBudget(int n) {
  const std::string dir = MakeTempDir();
  FILE* out = fopen((dir + "/store-1").c_str(), "w");
  fprintf(out, "%d\n", n);
  for (int i = 0; i < n; i++) {
    const std::string q = NearBudget(i), id = "n" + std::to_string(i);
    fprintf(out, "%d\n%s\n%d\n%s\n9\n127.0.0.1\n5000\n4000000000\n", (int)q.size(), q.c_str(),
            (int)id.size(), id.c_str());
  }
  fclose(out);
  const int BOUND = 256;  // the default of --maxDiagramMemory, MiB
  Broker broker;
  const Clock::time_point t0 = Clock::now();
  if (!broker.Start({"--port", "0", "--subUpdateInterval", "1", "--currSubFile", dir + "/store"},
                    dir) ||
      !broker.WaitFor("subscription database initialised ...", 1, 300000)) {
    fprintf(stderr, "first cycle did not complete\n");
    return false;
  }
  const double loadMs = Ms(Clock::now() - t0);
  std::vector<double> cycles;
  if (!TimeCycles(broker, 3, cycles)) return false;
  const double changed = CycleWithNewSubscription(broker);
  if (changed < 0) return false;
  double now = 0, peak = 0;
  Memory(broker.Pid(), now, peak);
  const int refused = broker.Count("dropped: the diagrams of all subscriptions pass");
  printf("near-budget subscriptions %5d | first cycle %8.1f ms | idle cycle median %8.1f ms"
         " | cycle with a new subscription %8.1f ms | memory %6.1f MiB, peak %6.1f MiB"
         " | %d admitted, %d refused by the bound of %d MiB"
         " | target: cycle within 1000 ms, memory within the bound\n",
         n, loadMs, Percentile(cycles, 0.5), changed, now, peak, n - refused, refused, BOUND);
  fflush(stdout);
  broker.Stop();
  RemoveDir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 10000, 100000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
  }
  const std::string mosquitto = MosquittoPath();
  if (mosquitto.empty()) printf("mosquitto is not installed: its yardstick rates are skipped\n");
  bool ok = true;
  for (int n : sizes) {
    ok = Run(n) && ok;
    if (!mosquitto.empty()) RunMosquitto(mosquitto, n);
  }
  ok = RunSlowBeside() && ok;
  for (int n : {1000, 4000}) ok = RunNearBudget(n) && ok;
  return ok ? 0 : 1;
}
