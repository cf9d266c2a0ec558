// Start-up: option values, their fatal messages and the exit status.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "PelkoTestKit.h"

using pelkotest::BrokerProcess;
using pelkotest::ExitResult;
using pelkotest::TestClient;
using pelkotest::TestListener;

namespace {

// Threads of a running process, from /proc.
int ThreadCount(pid_t pid) {
  // Linux lists a process's threads as entries of /proc/<pid>/task, so counting the entries counts
  // the threads.
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  // The directory is missing once the process is gone. The -1 equals no count that a caller waits
  // for, so WaitThreads goes on polling until its bound.
  if (d == nullptr) return -1;
  int n = 0;
  // The entries "." and ".." are skipped; counting them would make the result two too high.
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// Waits (bounded) until the process has exactly `expected` threads.
bool WaitThreads(pid_t pid, int expected) {
  // The bound is 500 tries 10 ms apart, about five seconds. The test is for equality, so a count
  // that is still above the expected one, as while threads are ending, is waited out like one
  // below it.
  for (int i = 0; i < 500; ++i) {
    if (ThreadCount(pid) == expected) return true;
    usleep(10000);
  }
  return false;
}

// A run that must fail. The message is compared with the broker's whole output, so it has to hold
// all the lines of the run in their order.
struct FatalCase {
  std::vector<std::string> args;
  std::string message;
};

// The line naming the option whose value lies outside its range.
std::string Outside(const std::string& word, const std::string& value, const std::string& range) {
  // The text ends without "exiting!" because in the fatal cases a second line, with the option's
  // own message, follows it. Options that have just the range line end it with "... exiting!" and
  // are written out in full in BadWordsAreRefusedByName.
  return "value " + value + " of option " + word + " is outside its range (" + range + ") ...\n";
}

// The largest signed 32-bit value, kept as text because it is joined into the expected messages.
const std::string ANY_COUNT = "2147483647";

TEST(BrokerOptions, BadValuesEndTheBrokerWithTheirMessage) {
  // A value outside its range gives two lines, the range line and then the option's own message. A
  // value that is no number, such as abc, gives one line, and so does a missing value or an
  // unknown matching semantics.
  const std::vector<FatalCase> cases = {
      {{"--subUpdateInterval", "-1"},
       Outside("--subUpdateInterval", "-1", "0 to " + ANY_COUNT) +
           "subscription update interval cannot be negative ... exiting!\n"},
      {{"--minSubUpdate", "-1"},
       Outside("--minSubUpdate", "-1", "0 to " + ANY_COUNT) +
           "minimum number of subscriptions updated cannot be negative ... exiting!\n"},
      {{"--minUnsubUpdate", "-3"},
       Outside("--minUnsubUpdate", "-3", "0 to " + ANY_COUNT) +
           "minimum number of unsubscriptions updated cannot be negative ... exiting!\n"},
      {{"--backlog", "0", "--port", "0"},
       Outside("--backlog", "0", "1 to " + ANY_COUNT) +
           "backlog of broker socket must be positive ... exiting!\n"},
      {{"--maxPubQLen", "abc"}, "value abc of option --maxPubQLen is not a number ... exiting!\n"},
      {{"--maxSubQLen", "-5"},
       Outside("--maxSubQLen", "-5", "1 to " + ANY_COUNT) +
           "maximum length of subscription queue must be positive ... exiting!\n"},
      {{"--maxUnsubQLen", "0"},
       Outside("--maxUnsubQLen", "0", "1 to " + ANY_COUNT) +
           "maximum length of unsubscription queue must be positive ... exiting!\n"},
      {{"--maxNotQLen", "0"},
       Outside("--maxNotQLen", "0", "1 to " + ANY_COUNT) +
           "maximum length of notification queue must be positive ... exiting!\n"},
      {{"--maxNotTQLen", "0"},
       Outside("--maxNotTQLen", "0", "1 to " + ANY_COUNT) +
           "maximum length of notification thread queue must be positive ... exiting!\n"},
      {{"--notThreadNum", "0"},
       Outside("--notThreadNum", "0", "1 to " + ANY_COUNT) +
           "number of notifier threads cannot be less than one ... exiting!\n"},
      {{"--maxClients", "0"},
       Outside("--maxClients", "0", "1 to " + ANY_COUNT) +
           "maximum number of clients must be positive ... exiting!\n"},
      {{"--matchSem", "Default"},
       "invalid matching semantics in constructor of broker ... exiting!\n"},
      // A rejected value stops the scan: the later bad value is not reached.
      {{"--backlog", "-2", "--notThreadNum", "0"},
       Outside("--backlog", "-2", "1 to " + ANY_COUNT) +
           "backlog of broker socket must be positive ... exiting!\n"},
      {{"--port"}, "missing value for option --port ... exiting!\n"},
      {{"--port", "0", "--currSubFile"}, "missing value for option --currSubFile ... exiting!\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ExitResult r = BrokerProcess::RunToExit(c.args);
    // ASSERT leaves the whole test here, so the rows after a broker that did not exit normally are
    // not run.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // Equality, not a search, also proves what is absent: no start-up line comes before the
    // message, and in the row with two bad values nothing is said about --notThreadNum.
    EXPECT_EQ(r.output, c.message);
  }
}

// Words a new user may give: each ends the broker with its status and a
// line that names what is wrong.
TEST(BrokerOptions, BadWordsAreRefusedByName) {
  // Unlike FatalCase, a row here carries its own exit status, because the help rows must end with
  // 0, and its line need only occur somewhere in the output.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  // 4294967297 is 2^32 + 1 and would become the acceptable value 1 if cut to 32 bits, so its
  // refusal shows that the range is checked on the full number. A word that is itself an option is
  // not taken as a value: "--port --help" is a missing value with status 1, not a request for the
  // usage text.
  const std::vector<Case> cases = {
      {{"--port", "abc"}, 1, "value abc of option --port is not a number ... exiting!\n"},
      {{"--port", "12x"}, 1, "value 12x of option --port is not a number ... exiting!\n"},
      {{"--port", ""}, 1, "value  of option --port is not a number ... exiting!\n"},
      {{"--port", "70000"}, 1,
       "value 70000 of option --port is outside its range (0 to 65535) ... exiting!\n"},
      {{"--port", "-1"}, 1,
       "value -1 of option --port is outside its range (0 to 65535) ... exiting!\n"},
      {{"--port", "99999999999999999999999"}, 1,
       "value 99999999999999999999999 of option --port is outside its range (0 to 65535) ..."},
      {{"--port", "--help"}, 1, "missing value for option --port ... exiting!\n"},
      {{"--notThreadNum", "--port", "0"}, 1,
       "missing value for option --notThreadNum ... exiting!\n"},
      {{"--maxClients", "4294967297"}, 1, Outside("--maxClients", "4294967297", "1 to " + ANY_COUNT)},
      {{"--idleTimeout", "0"}, 1,
       "value 0 of option --idleTimeout is outside its range (1 to " + ANY_COUNT +
           ") ... exiting!\n"},
      {{"--maxDiagramMemory", "2000000"}, 1,
       "value 2000000 of option --maxDiagramMemory is outside its range (1 to 1048576) ... "
       "exiting!\n"},
      {{"--ioTimeout", "-5"}, 1,
       "value -5 of option --ioTimeout is outside its range (0 to " + ANY_COUNT +
           ") ... exiting!\n"},
      {{"--defaultDbl", "abc"}, 1,
       "value abc of option --defaultDbl is not a number ... exiting!\n"},
      {{"--defaultInt", "1.5"}, 1,
       "value 1.5 of option --defaultInt is not a number ... exiting!\n"},
      {{"--help"}, 0, "usage: pelko [--option value] ...\n"},
      {{"--port", "0", "--help"}, 0, "  --maxListenerBacklog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ExitResult r = BrokerProcess::RunToExit(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    // A refused start must not get as far as binding its port. The help rows, which end with
    // status 0, skip this check.
    if (c.status != 0) {
      EXPECT_EQ(r.output.find("server bound at port"), std::string::npos);
    }
  }
}

// Every option of the table is in the usage text with its default.
TEST(BrokerOptions, HelpListsEveryOptionWithItsDefault) {
  ExitResult r = BrokerProcess::RunToExit({"--help"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // Nine options are sampled. The blanks on both sides of the word make it match as a whole, so
  // --maxClientsPerAddress would not pass for a missing --maxClients if that were added here.
  for (const char* entry :
       {"--port", "--notify", "--maxClientsPerAddress", "--idleTimeout", "--ioTimeout",
        "--maxListenerBacklog", "--maxDiagramMemory", "--maxDiagramNodes", "--currSubFile"})
    EXPECT_NE(r.output.find(std::string("  ") + entry + " "), std::string::npos) << entry;
  // The blank after the number keeps a longer one such as 2560 from matching. The search does not
  // tell which option the default belongs to.
  EXPECT_NE(r.output.find("default 256 "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("default \"curr_subs.quarn\" "), std::string::npos) << r.output;
}

TEST(BrokerOptions, StartUpLinesAndDefaultPort) {
  BrokerProcess broker;
  // With no arguments the port is the broker's own choice, so the test asks just for a positive
  // one and then connects to whatever was reported.
  ASSERT_TRUE(broker.Start({})) << broker.Error();
  EXPECT_GT(broker.Port(), 0);
  EXPECT_TRUE(broker.WaitForOutput("backend started ...\n"));
  // The front end's lines come in this order; other threads' lines may
  // fall between them.
  std::string out = broker.Output();
  // Search position in the output. It moves past each line found, so the next line must start
  // after the previous one ended, while other text may stand between them.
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
  // The exact word false turns notification off; even 0 leaves it on.
  for (const char* value : {"yes", "true", "0", "false"}) {
    SCOPED_TRACE(value);
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start({"--notify", value, "--notThreadNum", "2", "--port", "0"}))
        << broker.Error();
    if (std::string(value) == "false") {
      // Counting right after the start would prove little, since a notifier line might still be on
      // its way. The count is therefore taken once the subscription database is ready.
      ASSERT_TRUE(broker.WaitForOutput("subscription database initialised ...\n"));
      EXPECT_EQ(broker.CountOutput("notifier started ...\n"), 0);
    } else {
      EXPECT_TRUE(broker.WaitForOutput("notifier started ...\n"));
      // Notifier threads are numbered from 0, so with --notThreadNum 2 the line for #1 is that of
      // the second and last thread.
      EXPECT_TRUE(broker.WaitForOutput("notifier thread #1 started ...\n"));
    }
  }
}

TEST(BrokerOptions, UnknownWordsAreSkippedWithAMessage) {
  BrokerProcess broker;
  // Each unknown word is skipped by itself, so extra is reported on its own and not swallowed as a
  // value of -v. The known options after them still have to be accepted for the broker to start.
  ASSERT_TRUE(broker.Start({"-v", "extra", "--port", "0", "--minSubUpdate", "0"}))
      << broker.Error();
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  EXPECT_TRUE(c.Handshake());
  EXPECT_TRUE(broker.WaitForOutput("ignoring unknown option -v ...\n"));
  EXPECT_TRUE(broker.WaitForOutput("ignoring unknown option extra ...\n"));
}

TEST(BrokerOptions, PortInUseIsFatal) {
  BrokerProcess first;
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed number. The
  // first broker must stay alive until the second has exited, or the port would be free again.
  ASSERT_TRUE(first.Start({"--port", "0"})) << first.Error();
  ExitResult r = BrokerProcess::RunToExit({"--port", std::to_string(first.Port())});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  // This failure comes after the front end has started, unlike a bad option value. Other lines may
  // surround the message, so the output is searched and not compared whole.
  EXPECT_NE(r.output.find("frontend started ...\n"), std::string::npos) << r.output;
  const std::string fatal = "cannot open server socket ... exiting!\n";
  EXPECT_NE(r.output.find(fatal), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("server bound at port"), std::string::npos) << r.output;
}

TEST(BrokerOptions, StrictSemanticsStartsThenStops) {
  // The word strict passes the option check, which refuses Default with a capital letter, and the
  // broker ends later with another message. The status is 1 in both cases.
  ExitResult r = BrokerProcess::RunToExit({"--matchSem", "strict", "--port", "0"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("unsupported matching semantics ... exiting!\n"), std::string::npos)
      << r.output;
}

// Main, front end, back end and matcher; with notification also the
// dispatcher and the notifier threads. Each client adds one thread while
// it is served, and its thread ends with its connection.
TEST(BrokerOptions, ThreadsOfTheBroker) {
  struct Case {
    std::vector<std::string> args;
    int threads;
  };
  // The first row has the four basic threads. The second adds the dispatcher and three notifier
  // threads: 4 + 1 + 3 = 8.
  const std::vector<Case> cases = {
      {{"--port", "0"}, 4},
      {{"--port", "0", "--notify", "true", "--notThreadNum", "3"}, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start(k.args)) << broker.Error();
    // Threads may still be starting when Start returns, so the count is polled rather than read
    // once.
    EXPECT_TRUE(WaitThreads(broker.Pid(), k.threads)) << ThreadCount(broker.Pid());
    {
      // The clients live in a block of their own, so that both are gone before the last count.
      // Held any longer, they would keep the count two above the base.
      TestClient a, b;
      ASSERT_TRUE(a.Connect(broker.Port()));
      ASSERT_TRUE(a.Handshake());
      ASSERT_TRUE(b.Connect(broker.Port()));
      ASSERT_TRUE(b.Handshake());
      EXPECT_TRUE(WaitThreads(broker.Pid(), k.threads + 2)) << ThreadCount(broker.Pid());
      // Quit is sent after the count of base plus two was seen; sent earlier, it could end a
      // thread that the count relies on.
      EXPECT_EQ(a.Request(10010), 10014);
    }
    EXPECT_TRUE(WaitThreads(broker.Pid(), k.threads)) << ThreadCount(broker.Pid());
  }
}

// The smallest accepted value of every checked option.
TEST(BrokerOptions, SmallestAcceptedValuesStartTheBroker) {
  BrokerProcess broker;
  // With --maxClients 1 the one client below takes the only slot, and with queues of length 1 its
  // confirmed publication must still get through. The first four options accept 0 as their
  // smallest value, the others shown with 1 do not.
  ASSERT_TRUE(broker.Start({"--port", "0", "--subUpdateInterval", "0", "--minSubUpdate", "0",
                            "--minUnsubUpdate", "0", "--backlog", "1", "--maxPubQLen", "1",
                            "--maxSubQLen", "1", "--maxUnsubQLen", "1", "--maxNotQLen", "1",
                            "--maxNotTQLen", "1", "--notThreadNum", "1", "--maxClients", "1",
                            "--notify", "true"}))
      << broker.Error();
  EXPECT_TRUE(broker.WaitForOutput("notifier thread #0 started ...\n"));
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  ASSERT_TRUE(c.Handshake());
  EXPECT_EQ(c.Publish("price 10", "p", true), (std::vector<int32_t>{10014, 10020, 10022, 10023}));
  EXPECT_EQ(c.Request(10010), 10014);
}

// The three default values stand for the attributes that a publication
// lacks.
TEST(BrokerOptions, DefaultValuesStandForMissingAttributes) {
  BrokerProcess broker;
  // The three values differ from the defaults that the subscriptions old-int and old-str stand
  // for, so a match tells which set of defaults was used.
  ASSERT_TRUE(broker.Start({"--port", "0", "--notify", "true", "--notThreadNum", "1",
                            "--subUpdateInterval", "1", "--defaultInt", "7", "--defaultDbl",
                            "2.5", "--defaultStr", "zz", "--ioTimeout", "3000"}))
      << broker.Error();
  TestListener listener;
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  ASSERT_TRUE(c.Handshake());
  using V = std::vector<int32_t>;
  ASSERT_EQ(c.ConnectListener("127.0.0.1", listener.Port(), 0), (V{10014, 10026, 10027}));
  // The publication sent below has none of n, d and s. With 7, 2.5 and zz in their place the first
  // three subscriptions match; the last two would match under the defaults 10 and 'default'. The
  // range 2.4 to 2.6 brackets 2.5 without asking for equality of doubles.
  const std::vector<std::pair<std::string, std::string>> subs = {
      {"n = 7", "int"},       {"d > 2.4 $and$ d < 2.6", "dbl"}, {"s = 'zz'", "str"},
      {"n = 10", "old-int"},  {"s = 'default'", "old-str"},
  };
  for (const auto& sub : subs)
    ASSERT_EQ(c.Subscribe(sub.first, sub.second, "127.0.0.1", listener.Port(), 3600, true),
              (V{10014, 10016, 10018, 10019}));
  const std::string cycle = "subscription update completed ...\n";
  // Two more cycles are awaited because one may already be under way while the subscriptions are
  // queued, and its end says nothing about them. The one after it starts later and can take them
  // in.
  ASSERT_TRUE(broker.WaitForOutput(cycle, broker.CountOutput(cycle) + 2, 10000));
  EXPECT_EQ(c.Publish("other 1", "lacking", true), (V{10014, 10020, 10022, 10023}));
  ASSERT_TRUE(listener.WaitForDeliveries(3));
  // Matches only the old default's subscription, and ends the first batch.
  EXPECT_EQ(c.Publish("n 10 d 0.0 s 'x'", "marker", true), (V{10014, 10020, 10022, 10023}));
  // The marker's delivery shows that the first publication has been dealt with. A wrong match of
  // old-int or old-str on "other 1" would raise the total above four or take a place among the
  // first three.
  ASSERT_TRUE(listener.WaitForDeliveries(4));
  std::vector<TestListener::Delivery> got = listener.Deliveries();
  ASSERT_EQ(got.size(), 4u);
  // The three deliveries of one publication may come in any order, so they are compared as a set.
  // A multiset also keeps a duplicate visible, which a plain set would hide.
  std::multiset<std::string> first;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].pub, "other 1");
    first.insert(got[i].subId);
  }
  EXPECT_EQ(first, (std::multiset<std::string>{"dbl", "int", "str"}));
  EXPECT_EQ(got[3].pub, "n 10 d 0.0 s 'x'");
  EXPECT_EQ(got[3].subId, "old-int");
}

}  // namespace
