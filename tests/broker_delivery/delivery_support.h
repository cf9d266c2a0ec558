// Test support for the broker's delivery path: a broker process, a wire
// client and a notification listener, all on 127.0.0.1.
#ifndef DELIVERY_SUPPORT_H
#define DELIVERY_SUPPORT_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace delivery {

// Path of the broker binary (ZORVA_BUILD/pelko).
std::string PelkoPath();
// A fresh temporary directory, removed with its files by RemoveDir.
std::string MakeTempDir();
void RemoveDir(const std::string& dir);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// One pelko process with its standard output collected.
class Broker {
 public:
  Broker() {}
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Starts pelko in dir with args; false when it cannot be started.
  bool Start(const std::vector<std::string>& args, const std::string& dir);
  // The listening port from "server bound at port %d", 0 if not seen in time.
  int Port(int timeoutMs = 10000);
  // Waits until text has appeared at least count times.
  bool WaitFor(const std::string& text, int count = 1, int timeoutMs = 20000);
  int Count(const std::string& text);
  std::string Output();
  // Waits for the first update cycle after the current moment to complete
  // (two completions, since one may already be running).
  bool WaitForCycle(int timeoutMs = 20000);
  // Waits for the process to end; its exit status, or -1 on time-out.
  int WaitExit(int timeoutMs = 20000);
  void Stop();
  bool Running();
  pid_t Pid() const { return pid; }

 private:
  void ReadLoop(int fd);

  pid_t pid = -1;
  int status = -1;
  std::thread reader;
  std::mutex mu;
  std::condition_variable cv;
  std::string output;
  bool eof = false;
};

// A client speaking the broker's wire protocol; every call is bounded by a
// receive time-out.
class Client {
 public:
  Client() {}
  ~Client();
  bool Open(int port, int version = 200);
  void Close();

  bool SendInt(int32_t v);
  bool SendString(const std::string& s);
  bool ReadInt(int32_t& v);
  bool Expect(int32_t v);

  bool Subscribe(const std::string& text, const std::string& id, const std::string& address,
                 int port, uint32_t lifetime);
  bool Publish(const std::string& text, const std::string& id = "p");
  // The same confirmed publication written whole at once, then its four
  // replies read: one round trip.
  bool PublishAtOnce(const std::string& text, const std::string& id = "p");
  // Publishes each text without the final confirmation, writing ahead of
  // the broker's replies; true when every reply came as expected.
  bool PublishUnconfirmed(const std::vector<std::string>& texts, const std::string& id = "p");
  bool Unsubscribe(const std::string& id);
  // The broker's answer to a connect request (10027, 10030 or 10028), or -1.
  int Connect(const std::string& address, int port, int delay = 0);
  int Query(const std::string& address, int port);
  bool CloseConnection(const std::string& address, int port);
  bool Quit();

 private:
  int fd = -1;
  // What has arrived and is not read yet: in[inPos..].
  std::string in;
  size_t inPos = 0;
};

struct Delivery {
  int32_t request = 0;  // the request code that opened the exchange
  std::string pub;
  std::string subId;
  std::chrono::steady_clock::time_point at;  // when the exchange completed
};

// A listener that answers the version handshake and the publish exchange,
// step by step: it reads what has arrived in one receive and sends the
// replies it owes before it waits for more.
class Listener {
 public:
  // RefuseVersion answers the handshake with 10013; RefuseRequest answers
  // every delivery request with 10015; Stall reads nothing after the
  // handshake; SilentHandshake reads the version and never answers it.
  enum Mode { Normal, Stall, RefuseRequest, RefuseVersion, SilentHandshake };
  explicit Listener(Mode mode = Normal);
  ~Listener();
  int Port() const { return port; }
  void SetMode(Mode m) { mode = m; }
  // After n deliveries, the next exchange stops once the publication text
  // has been answered: the listener then reads and answers nothing more on
  // that connection, nor on any later one until StallAfter(-1).
  void StallAfter(int n) { stallAfter = n; }
  int Stalled() const { return stalled; }
  // After n deliveries, reads every byte that arrives and answers nothing.
  void MuteAfter(int n) { muteAfter = n; }
  // Waits ms after each delivery before it reads on: a listener that keeps
  // answering, late.
  void SetReplyDelay(int ms) { replyDelayMs = ms; }
  // Every byte read on notification connections after the handshake.
  std::string Raw();

  std::vector<Delivery> Deliveries();
  size_t Count();
  // Waits until at least n deliveries arrived.
  bool WaitCount(size_t n, int timeoutMs = 20000);
  int Connections() const { return connections; }
  // Connections accepted, handshake passed or not.
  int Accepted() const { return accepted; }
  // Request codes read, refused ones included.
  int Requests() const { return requests; }

 private:
  void AcceptLoop();
  void Serve(int fd);

  int srv = -1;
  int port = 0;
  std::atomic<Mode> mode;
  std::atomic<bool> stopping{false};
  std::atomic<int> connections{0};
  std::atomic<int> accepted{0};
  std::atomic<int> requests{0};
  std::atomic<int> stallAfter{-1};
  std::atomic<int> stalled{0};
  std::atomic<int> muteAfter{-1};
  std::atomic<int> replyDelayMs{0};
  std::string raw;
  std::thread acceptor;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Delivery> deliveries;
  std::vector<std::thread> servers;
  std::vector<int> fds;
};

}  // namespace delivery

#endif
