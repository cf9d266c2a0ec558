// Start-up: option values, their fatal messages and the exit status.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PelkoTestKit.h"

using pelkotest::BrokerProcess;
using pelkotest::ExitResult;
using pelkotest::TestClient;

namespace {

struct FatalCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(BrokerOptions, BadValuesEndTheBrokerWithTheirMessage) {
  const std::vector<FatalCase> cases = {
      {{"--subUpdateInterval", "-1"},
       "subscription update interval cannot be negative ... exiting!\n"},
      {{"--minSubUpdate", "-1"},
       "minimum number of subscriptions updated cannot be negative ... exiting!\n"},
      {{"--minUnsubUpdate", "-3"},
       "minimum number of unsubscriptions updated cannot be negative ... exiting!\n"},
      {{"--backlog", "0", "--port", "0"}, "backlog of broker socket must be positive ... exiting!\n"},
      {{"--maxPubQLen", "abc"},
       "maximum length of publication queue must be positive ... exiting!\n"},
      {{"--maxSubQLen", "-5"},
       "maximum length of subscription queue must be positive ... exiting!\n"},
      {{"--maxUnsubQLen", "0"},
       "maximum length of unsubscription queue must be positive ... exiting!\n"},
      {{"--maxNotQLen", "0"},
       "maximum length of notification queue must be positive ... exiting!\n"},
      {{"--maxNotTQLen", "0"},
       "maximum length of notification thread queue must be positive ... exiting!\n"},
      {{"--notThreadNum", "0"},
       "number of notifier threads cannot be less than one ... exiting!\n"},
      {{"--maxClients", "0"}, "maximum number of clients must be positive ... exiting!\n"},
      {{"--matchSem", "Default"},
       "invalid matching semantics in constructor of broker ... exiting!\n"},
      // A rejected value stops the scan: the later bad value is not reached.
      {{"--backlog", "-2", "--notThreadNum", "0"},
       "backlog of broker socket must be positive ... exiting!\n"},
      {{"--port"}, "missing value for option --port ... exiting!\n"},
      {{"--port", "0", "--currSubFile"}, "missing value for option --currSubFile ... exiting!\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ExitResult r = BrokerProcess::RunToExit(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, c.message);
  }
}

TEST(BrokerOptions, StartUpLinesAndDefaultPort) {
  BrokerProcess broker;
  ASSERT_TRUE(broker.Start({})) << broker.Error();
  EXPECT_GT(broker.Port(), 0);
  EXPECT_TRUE(broker.WaitForOutput("backend started ...\n"));
  // The front end's lines come in this order; other threads' lines may
  // fall between them.
  std::string out = broker.Output();
  size_t at = 0;
  for (const std::string& line :
       {std::string("frontend started ...\n"), std::string("server socket opened ...\n"),
        "server bound at port " + std::to_string(broker.Port()) + " ...\n"}) {
    size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << out;
    at = found + line.size();
  }
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  EXPECT_TRUE(c.Handshake());
}

TEST(BrokerOptions, NotifyIsOnUnlessFalse) {
  for (const char* value : {"yes", "true", "0", "false"}) {
    SCOPED_TRACE(value);
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start({"--notify", value, "--notThreadNum", "2", "--port", "0"}))
        << broker.Error();
    if (std::string(value) == "false") {
      ASSERT_TRUE(broker.WaitForOutput("subscription database initialised ...\n"));
      EXPECT_EQ(broker.CountOutput("notifier started ...\n"), 0);
    } else {
      EXPECT_TRUE(broker.WaitForOutput("notifier started ...\n"));
      EXPECT_TRUE(broker.WaitForOutput("notifier thread #1 started ...\n"));
    }
  }
}

TEST(BrokerOptions, UnknownWordsAreSkippedAndValuesAreTakenAsGiven) {
  // "-v" and "extra" are ignored; "--port" takes "--backlog" as its value
  // (0), and the scan goes on after it, skipping "0".
  BrokerProcess broker;
  ASSERT_TRUE(broker.Start({"-v", "extra", "--port", "--backlog", "0", "--minSubUpdate", "0",
                            "--defaultDbl", "abc"}))
      << broker.Error();
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  EXPECT_TRUE(c.Handshake());
}

TEST(BrokerOptions, PortIsTakenModulo65536) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(4464);
  bool free = bind(probe, (struct sockaddr*)&addr, sizeof addr) == 0;
  close(probe);
  if (!free) GTEST_SKIP() << "port 4464 is in use";
  BrokerProcess broker;
  ASSERT_TRUE(broker.Start({"--port", "70000"})) << broker.Error();
  EXPECT_EQ(broker.Port(), 4464);
}

TEST(BrokerOptions, PortInUseIsFatal) {
  BrokerProcess first;
  ASSERT_TRUE(first.Start({"--port", "0"})) << first.Error();
  ExitResult r = BrokerProcess::RunToExit({"--port", std::to_string(first.Port())});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("frontend started ...\n"), std::string::npos) << r.output;
  const std::string fatal = "cannot open server socket ... exiting!\n";
  EXPECT_NE(r.output.find(fatal), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("server bound at port"), std::string::npos) << r.output;
}

TEST(BrokerOptions, StrictSemanticsStartsThenStops) {
  ExitResult r = BrokerProcess::RunToExit({"--matchSem", "strict", "--port", "0"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("unsupported matching semantics ... exiting!\n"), std::string::npos)
      << r.output;
}

}  // namespace
