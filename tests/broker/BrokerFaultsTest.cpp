// The broker under faults: kill -9 at its first store write, silent
// connections and announced lengths without bytes, subscriptions whose
// diagrams pass the node budget, connect requests naming the broker itself,
// and what the command line says about unknown words and --help.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "PelkoTestKit.h"

using pelkotest::BrokerProcess;
using pelkotest::BrokerTest;
using pelkotest::TestClient;
using pelkotest::TestListener;
using V = std::vector<int32_t>;

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string TempDir() {
  char tmpl[] = "/tmp/pelko-faults-XXXXXX";
  return mkdtemp(tmpl) == nullptr ? "" : tmpl;
}

void RemoveDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  closedir(d);
  return names;
}

// Starts the broker in dir with standard output in outPath; -1 on failure.
pid_t SpawnIn(const std::string& dir, const std::vector<std::string>& args,
              const std::string& outPath) {
  std::string bin = pelkotest::PelkoBinary();
  std::vector<std::string> all = {bin};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || chdir(dir.c_str()) != 0) _exit(127);
  dup2(out, 1);
  dup2(out, 2);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

// Waits (bounded) for pid to end; its status, or -1 after killing it.
int WaitEnd(pid_t pid, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  int st = 0;
  while (NowMs() < deadline) {
    if (waitpid(pid, &st, WNOHANG) == pid) return st;
    usleep(2000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

// Resident memory of a process in KiB, from /proc.
long ResidentKiB(pid_t pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
  return -1;
}

std::string Disjuncts(int k) {
  std::string q;
  for (int i = 1; i <= k; ++i) {
    if (i > 1) q += " $or$ ";
    q += "(a_" + std::to_string(i) + " = 1 $and$ b_" + std::to_string(i) + " = 1)";
  }
  return q;
}

// A kill -9 at any moment of a fresh broker's first store write leaves a
// store that the next start reads.
TEST(StoreFaults, KillDuringTheFirstWriteNeverBlocksARestart) {
  std::mt19937 rng(26);
  const long long deadline = NowMs() + 150000;
  int tries = 0, withCopy = 0;
  for (; tries < 200 && NowMs() < deadline; ++tries) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const std::string out = dir + "/first.txt";
    pid_t pid = SpawnIn(dir, {"--port", "0"}, out);
    ASSERT_GT(pid, 0);
    // The first write follows this line closely; most kills land before,
    // inside or just after it.
    for (int i = 0; i < 5000; ++i) {
      if (ReadFile(out).find("subscription updater started ...\n") != std::string::npos) break;
      usleep(100);
    }
    usleep(std::uniform_int_distribution<int>(0, 400)(rng));
    kill(pid, SIGKILL);
    WaitEnd(pid, 5000);
    for (const std::string& name : Entries(dir))
      if (name == "curr_subs.quarn-1" || name == "curr_subs.quarn-2") ++withCopy;
    {
      BrokerProcess again;
      ASSERT_TRUE(again.Start({"--port", "0"}, {}, 10000, dir)) << "try " << tries << ": "
                                                              << again.Error();
      EXPECT_TRUE(again.WaitForOutput("subscription database initialised ...\n", 1, 10000))
          << "try " << tries << ": " << again.Output();
      EXPECT_TRUE(again.Running()) << "try " << tries << ": " << again.Output();
      again.Stop();
    }
    RemoveDir(dir);
    if (HasFailure()) break;
  }
  RecordProperty("tries", tries);
  RecordProperty("killedWithACopy", withCopy);
}

class FaultsTest : public BrokerTest {
 protected:
  void ExpectServed() {
    auto c = NewClient();
    EXPECT_EQ(c->Publish("price 10", "ok", true), (V{10014, 10020, 10022, 10023}));
    EXPECT_EQ(c->Request(10010), 10014);
  }
};

// More silent connections than the broker serves at once: they are closed
// after the handshake time-out, and a well-behaved client gets in.
TEST_F(FaultsTest, SilentConnectionsGiveWayAfterTheHandshakeTimeOut) {
  // A backlog that takes all of them at once, and no bound per address
  // below the bound of the whole broker.
  StartBroker({"--port", "0", "--handshakeTimeout", "2", "--backlog", "1024", "--ioTimeout",
               "600000", "--maxClientsPerAddress", "1024"});
  std::vector<std::unique_ptr<TestClient>> silent;
  for (int i = 0; i < 300; ++i) {
    silent.emplace_back(new TestClient(10000));
    ASSERT_TRUE(silent.back()->Connect(broker.Port()));
  }
  ASSERT_TRUE(broker.WaitForOutput("too many clients, connection refused ...\n", 1, 10000));
  bool served = false;
  const long long deadline = NowMs() + 60000;
  while (!served && NowMs() < deadline) {
    TestClient c;
    served = c.Connect(broker.Port()) && c.Handshake();
    if (!served) usleep(100000);
  }
  EXPECT_TRUE(served);
  EXPECT_TRUE(silent.front()->WaitClosed());
  ExpectServed();
}

// A client that has shaken hands keeps the transfer time-out of later
// requests.
TEST_F(FaultsTest, TheHandshakeTimeOutEndsOnlyTheHandshake) {
  StartBroker({"--port", "0", "--handshakeTimeout", "1", "--ioTimeout", "600000"});
  auto c = NewClient();
  usleep(1500000);
  EXPECT_EQ(c->Publish("price 10", "late", true), (V{10014, 10020, 10022, 10023}));
}

// Announced lengths of 1 MiB with no bytes behind them cost the broker no
// 1 MiB each.
TEST_F(FaultsTest, AnnouncedLengthsWithoutBytesCostNoMemory) {
  StartBroker({"--port", "0", "--ioTimeout", "60000"});
  // The first cycle brings the diagram package up, which takes its memory.
  ASSERT_TRUE(broker.WaitForOutput("subscription database initialised ...\n"));
  ExpectServed();
  const long before = ResidentKiB(broker.Pid());
  ASSERT_GT(before, 0);
  const int n = 64;
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < n; ++i) {
    clients.push_back(NewClient());
    ASSERT_EQ(clients.back()->Request(i % 2 == 0 ? 10001 : 10003), 10014);
    ASSERT_TRUE(clients.back()->SendInt(1 << 20));
    ASSERT_TRUE(clients.back()->SendRaw("abcd", 4));
  }
  long most = before;
  for (int i = 0; i < 10; ++i) {
    usleep(100000);
    most = std::max(most, ResidentKiB(broker.Pid()));
  }
  // n MiB if each length were allocated; the bound leaves room for threads.
  EXPECT_LT(most - before, n * 1024 / 3) << before << " KiB before, " << most << " KiB after";
  for (auto& c : clients) c->Close();
  ExpectServed();
}

TEST_F(FaultsTest, ConnectRequestsNamingTheBrokerItselfFail) {
  StartBroker({"--port", "0", "--connectAnyAddress", "true"});
  auto c = NewClient();
  for (const char* address : {"127.0.0.1", "127.0.0.2", "0.0.0.0"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(c->ConnectListener(address, broker.Port(), 0), (V{10014, 10026, 10028}));
  }
  // The port as the connection manager reads it, low 16 bits.
  EXPECT_EQ(c->ConnectListener("127.0.0.1", broker.Port() + 65536, 0), (V{10014, 10026, 10028}));
  EXPECT_TRUE(broker.WaitForOutput("connect request for the broker's own port refused ...\n"));
  EXPECT_EQ(c->Query("127.0.0.1", broker.Port()), (V{10014, 10029, 10031}));
  TestListener listener;
  EXPECT_EQ(c->ConnectListener("127.0.0.1", listener.Port(), 0), (V{10014, 10026, 10027}));
}

TEST_F(FaultsTest, OwnPortIsRefusedAlsoForTheClientsOwnAddress) {
  StartBroker();
  auto c = NewClient();
  EXPECT_EQ(c->ConnectListener("127.0.0.1", broker.Port(), 0), (V{10014, 10026, 10028}));
  EXPECT_EQ(c->Request(10010), 10014);
}

// The widest disjunction of pairs is refused by name and never stored; the
// ordinary ones beside it are admitted and stored.
TEST_F(FaultsTest, WideSubscriptionIsRefusedAndNeverStored) {
  StartBroker({"--port", "0", "--subUpdateInterval", "1"});
  ASSERT_TRUE(broker.WaitForOutput("subscription database initialised ...\n"));
  auto c = NewClient();
  const std::vector<std::pair<std::string, std::string>> subs = {
      {"x = 1", "plain"}, {Disjuncts(16), "wide"}, {Disjuncts(8), "eight"}};
  for (const auto& s : subs)
    ASSERT_EQ(c->Subscribe(s.first, s.second, "127.0.0.1", 5000, 3600, true),
              (V{10014, 10016, 10018, 10019}));
  ASSERT_TRUE(broker.WaitForOutput("subscription wide dropped: its diagram passes 4096 nodes ...\n",
                                   1, 10000))
      << broker.Output();
  const std::string done = "subscription update completed ...\n";
  ASSERT_TRUE(broker.WaitForOutput(done, broker.CountOutput(done) + 1, 10000));
  std::string store = ReadFile(broker.Dir() + "/curr_subs.quarn-1") +
                      ReadFile(broker.Dir() + "/curr_subs.quarn-2");
  EXPECT_NE(store.find("\nplain\n"), std::string::npos) << store;
  EXPECT_NE(store.find("\neight\n"), std::string::npos) << store;
  EXPECT_EQ(store.find("wide"), std::string::npos) << store;
  EXPECT_EQ(broker.CountOutput("dropped"), 1) << broker.Output();
}

struct RunResult {
  int status = -1;
  std::string output;
  std::set<std::string> files;
};

// Runs the broker to its end in a fresh directory of its own.
RunResult RunInFreshDir(const std::vector<std::string>& args) {
  RunResult r;
  std::string dir = TempDir();
  std::string out = dir + ".out";
  pid_t pid = SpawnIn(dir, args, out);
  if (pid > 0) {
    int st = WaitEnd(pid, 10000);
    if (st >= 0 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  }
  r.output = ReadFile(out);
  r.files = Entries(dir);
  unlink(out.c_str());
  RemoveDir(dir);
  return r;
}

TEST(BrokerCommandLine, HelpListsTheOptionsAndStartsNothing) {
  // A port the broker could not open: a broker that tried would say so.
  int held = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(held, (struct sockaddr*)&addr, sizeof addr));
  ASSERT_EQ(0, listen(held, 1));
  socklen_t len = sizeof addr;
  ASSERT_EQ(0, getsockname(held, (struct sockaddr*)&addr, &len));
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"--port", port, "--help"},
      {"--help", "--port", port, "--notify", "true"},
      {"-v", "--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = RunInFreshDir(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.files.empty()) << *r.files.begin();
    EXPECT_EQ(r.output.find("frontend started"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("exiting!"), std::string::npos) << r.output;
    for (const char* option :
         {"--matchSem", "--defaultInt", "--defaultDbl", "--defaultStr", "--subUpdateInterval",
          "--minSubUpdate", "--minUnsubUpdate", "--notify", "--port", "--backlog",
          "--maxPubQLen", "--maxSubQLen", "--maxUnsubQLen", "--maxNotQLen", "--maxNotTQLen",
          "--currSubFile", "--notThreadNum", "--maxClients", "--connectAnyAddress",
          "--maxInFlight", "--maxDiagramNodes", "--maxCycleNodes", "--handshakeTimeout"})
      EXPECT_NE(r.output.find(std::string("  ") + option + " "), std::string::npos) << option;
    EXPECT_NE(r.output.find("default \"curr_subs.quarn\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("default 4096"), std::string::npos) << r.output;
  }
  close(held);
}

TEST(BrokerCommandLine, HelpIsNeverAValue) {
  pelkotest::ExitResult r = BrokerProcess::RunToExit({"--defaultStr", "--help", "--port", "0"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "missing value for option --defaultStr ... exiting!\n");
}

TEST(BrokerCommandLine, EverySkippedWordIsNamed) {
  BrokerProcess broker;
  // "--port" takes the first "0"; the second is skipped.
  ASSERT_TRUE(broker.Start({"-v", "extra", "--port", "0", "0", "--maxclients", "2"}))
      << broker.Error();
  const std::string out = broker.Output();
  for (const char* word : {"-v", "extra", "0", "--maxclients", "2"})
    EXPECT_NE(out.find(std::string("ignoring unknown option ") + word + " ...\n"),
              std::string::npos)
        << word << "\n"
        << out;
  EXPECT_EQ(broker.CountOutput("ignoring unknown option"), 5);
}

TEST(BrokerCommandLine, NewOptionsCheckTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--maxInFlight", "0"},
       "value 0 of option --maxInFlight is outside its range (1 to 2147483647) ...\n"
       "maximum number of notifications in flight must be positive ... exiting!\n"},
      {{"--maxDiagramNodes", "0"},
       "value 0 of option --maxDiagramNodes is outside its range (1 to 2147483647) ...\n"
       "node budget of a subscription must be positive ... exiting!\n"},
      {{"--maxCycleNodes", "-4"},
       "value -4 of option --maxCycleNodes is outside its range (1 to 2147483647) ...\n"
       "node budget of an update cycle must be positive ... exiting!\n"},
      {{"--handshakeTimeout", "0"},
       "value 0 of option --handshakeTimeout is outside its range (1 to 2147483647) ...\n"
       "handshake time-out must be positive ... exiting!\n"},
      {{"--maxListenerBacklog", "0"},
       "value 0 of option --maxListenerBacklog is outside its range (1 to 2147483647) ... "
       "exiting!\n"},
      {{"--maxClientsPerAddress", "-1"},
       "value -1 of option --maxClientsPerAddress is outside its range (1 to 2147483647) ... "
       "exiting!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    pelkotest::ExitResult r = BrokerProcess::RunToExit(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, c.message);
  }
}

}  // namespace
