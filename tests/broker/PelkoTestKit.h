// Test kit for the broker: a broker process in a fresh temporary directory,
// a wire-protocol client and a notification listener. Every socket
// operation is bounded by a time-out, and the broker is always killed and
// reaped.
#ifndef PELKO_TEST_KIT_H
#define PELKO_TEST_KIT_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pelkotest {

// Path of the broker binary: $ZORVA_BUILD/pelko.
std::string PelkoBinary();

// The result of a broker run that ended by itself.
struct ExitResult {
  bool exited = false;   // ended within the time-out (else it was killed)
  int status = -1;       // exit status when exited normally, else -1
  int signal = 0;        // terminating signal, if any
  std::string output;    // everything it wrote on standard output
};

class BrokerProcess {
 public:
  BrokerProcess();
  ~BrokerProcess();
  BrokerProcess(const BrokerProcess&) = delete;
  BrokerProcess& operator=(const BrokerProcess&) = delete;

  // Starts the broker in a fresh temporary directory (or in dir when given)
  // with these arguments and extra environment entries ("NAME=value"), and
  // waits until it prints "server bound at port N". False, with a reason in
  // Error(), when it does not get there within timeoutMs.
  bool Start(const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}, int timeoutMs = 10000,
             const std::string& dir = "");

  // Runs the broker with these arguments until it ends by itself; kills it
  // after timeoutMs.
  static ExitResult RunToExit(const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {},
                              int timeoutMs = 10000);

  int Port() const { return port; }
  pid_t Pid() const { return pid; }
  const std::string& Dir() const { return dir; }
  const std::string& Error() const { return error; }

  // Everything the broker wrote on standard output so far.
  std::string Output() const;
  // Waits until the output holds text count times; false after timeoutMs.
  bool WaitForOutput(const std::string& text, int count = 1,
                     int timeoutMs = 5000) const;
  // Number of times text occurs in the output so far.
  int CountOutput(const std::string& text) const;
  bool Running();
  // Waits for the broker to end by itself within timeoutMs.
  bool WaitExit(int timeoutMs, int* status = nullptr);
  // Kills and reaps the broker; removes the directory when it made it.
  void Stop();
  // Keeps the directory when the broker stops (for a restart in it).
  void KeepDir() { ownDir = false; }

 private:
  pid_t pid;
  int port;
  std::string dir;
  bool ownDir;
  std::string error;
  std::string outPath;
};

// A client speaking the broker's wire protocol on 127.0.0.1.
class TestClient {
 public:
  explicit TestClient(int timeoutMs = 5000) : fd(-1), timeoutMs(timeoutMs) {}
  ~TestClient() { Close(); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // From `from` (an address of the loopback range) when given.
  bool Connect(int port, const char* from = nullptr);
  void Close();
  bool IsOpen() const { return fd >= 0; }
  int Fd() const { return fd; }
  // Time-out of every later operation, in milliseconds.
  void SetTimeout(int ms) { timeoutMs = ms; }

  bool SendRaw(const void* data, size_t len);
  bool SendInt(int32_t value);
  bool SendULong(uint32_t value);
  // The length as an int, then the bytes.
  bool SendString(const std::string& text);

  // One 4-byte int; false on time-out or a closed connection.
  bool ReadInt(int32_t* value);
  // The next int, or `fallback` (default -1) when none arrives.
  int32_t NextInt(int32_t fallback = -1);
  // True when the broker closes the connection within the time-out and
  // sends nothing more.
  bool WaitClosed();

  // Sends the version 200 and expects 10012.
  bool Handshake();
  // Sends the request code and returns the reply.
  int32_t Request(int32_t code);

  // Whole conversations; each returns the broker's replies in order.
  std::vector<int32_t> Publish(const std::string& text, const std::string& id,
                               bool ack);
  std::vector<int32_t> Subscribe(const std::string& text, const std::string& id,
                                 const std::string& address, int32_t port,
                                 uint32_t lifetime, bool ack);
  std::vector<int32_t> Unsubscribe(const std::string& id, bool ack);
  std::vector<int32_t> ConnectListener(const std::string& address, int32_t port,
                                       int32_t delay);
  std::vector<int32_t> Query(const std::string& address, int32_t port);
  std::vector<int32_t> CloseListener(const std::string& address, int32_t port);

 private:
  int fd;
  int timeoutMs;
};

// A subscriber's listener on 127.0.0.1: answers the version handshake with
// `versionReply` and records every delivered notification.
class TestListener {
 public:
  struct Delivery {
    std::string pub;
    std::string subId;
  };

  explicit TestListener(int32_t versionReply = 10012);
  ~TestListener();
  TestListener(const TestListener&) = delete;
  TestListener& operator=(const TestListener&) = delete;

  int Port() const { return port; }
  int Connections() const { return connections.load(); }
  std::vector<Delivery> Deliveries();
  // Waits until at least count deliveries arrived; false after timeoutMs.
  bool WaitForDeliveries(size_t count, int timeoutMs = 5000);
  // Waits until at least count connections passed the handshake.
  bool WaitForConnections(int count, int timeoutMs = 5000);

 private:
  void Run();
  void Serve(int clientFd);

  int listenFd;
  int port;
  int32_t versionReply;
  std::atomic<bool> stop;
  std::atomic<int> connections;
  std::mutex lock;
  std::vector<Delivery> deliveries;
  std::vector<std::thread> workers;
  std::thread acceptor;
};

// A test fixture holding one broker; the broker is stopped in TearDown.
class BrokerTest : public ::testing::Test {
 protected:
  // Starts the broker with these options and a short transfer time-out.
  void StartBroker(const std::vector<std::string>& args = {"--port", "0"},
                   const std::vector<std::string>& env = {});
  void TearDown() override;
  // A connected client that passed the version handshake.
  std::unique_ptr<TestClient> NewClient();

  BrokerProcess broker;
};

}  // namespace pelkotest

#endif
