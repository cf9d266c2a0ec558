// End to end over loopback: subscriptions take effect at the next update
// cycle, matching publications reach the right listener over the kept
// connection, the store survives restarts, and slow listeners and load do
// not stop delivery.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "delivery_support.h"

using namespace delivery;

namespace {

const char* LOCAL = "127.0.0.1";
const uint32_t LONG_LIFE = 100000;

std::string Record(const std::string& text, const std::string& id, const std::string& address,
                   const std::string& port, const std::string& expiry) {
  return std::to_string(text.size()) + "\n" + text + "\n" + std::to_string(id.size()) + "\n" +
         id + "\n" + std::to_string(address.size()) + "\n" + address + "\n" + port + "\n" +
         expiry + "\n";
}

std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<Delivery>& ds) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Delivery& d : ds) out.push_back({d.pub, d.subId});
  return out;
}

class DeliveryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    store = dir + "/store";
  }
  void TearDown() override {
    broker.reset();
    RemoveDir(dir);
  }
  // Starts a broker with notification on and a one-second update period;
  // returns its port, 0 when it did not come up.
  int StartBroker(std::vector<std::string> extra = {}) {
    broker.reset(new Broker());
    std::vector<std::string> args = {"--port", "0", "--notify", "true", "--subUpdateInterval",
                                     "1", "--currSubFile", store};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!broker->Start(args, dir)) return 0;
    if (!broker->WaitFor("subscription database initialised ...")) return 0;
    return broker->Port();
  }
  struct Sub {
    Listener* listener;
    std::string query, id;
  };
  // Opens c on port, connects every listener once and subscribes it with
  // its query and id, then waits for the cycle that admits them.
  bool Subscribed(Client& c, int port, const std::vector<Sub>& subs) {
    if (!c.Open(port)) return false;
    std::vector<Listener*> connected;
    for (const Sub& s : subs) {
      if (std::find(connected.begin(), connected.end(), s.listener) != connected.end()) continue;
      if (c.Connect(LOCAL, s.listener->Port()) != 10027) return false;
      connected.push_back(s.listener);
    }
    for (const Sub& s : subs)
      if (!c.Subscribe(s.query, s.id, LOCAL, s.listener->Port(), LONG_LIFE)) return false;
    return broker->WaitForCycle();
  }
  // Connects listener, publishes pub and returns the subscription id of the
  // listener's first delivery; "" when none came.
  std::string FirstNotified(int port, Listener& listener, const std::string& pub) {
    Client c;
    if (!c.Open(port) || c.Connect(LOCAL, listener.Port()) != 10027 || !c.Publish(pub) ||
        !listener.WaitCount(1))
      return "";
    return listener.Deliveries()[0].subId;
  }
  // The one store copy present, waiting out a cycle that is writing its new
  // copy; "" when there is none.
  std::string StoreCopy() {
    for (int i = 0; i < 100; i++) {
      const bool one = FileExists(store + "-1"), two = FileExists(store + "-2");
      if (one != two) {
        const std::string text = ReadFile(store + (one ? "-1" : "-2"));
        if (FileExists(store + (one ? "-1" : "-2")) && !FileExists(store + (one ? "-2" : "-1")))
          return text;
      }
      usleep(20000);
    }
    return "";
  }

  std::string dir, store;
  std::unique_ptr<Broker> broker;
};

TEST_F(DeliveryE2E, MatchingPublicationsReachTheirListenersInAdmissionOrder) {
  Listener listener, unconnected;
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Subscribe("x > 5", "s1", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("x > 5", "s2", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("name = 'abc' $and$ $not$ x = 3", "s3", LOCAL, listener.Port(),
                          LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("x > 5", "elsewhere", LOCAL, unconnected.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("tag = 'end'", "m", LOCAL, listener.Port(), LONG_LIFE));

  // Before the cycle nothing is in effect.
  ASSERT_TRUE(c.Publish("x 9 name 'abc' tag 'end'"));
  ASSERT_TRUE(broker->WaitForCycle());
  ASSERT_TRUE(c.Publish("x 3 name 'abc' tag 'no'"));
  ASSERT_TRUE(c.Publish("x 7 name 'q' tag 'no'"));
  ASSERT_TRUE(c.Publish("x 1 name 'abc' tag 'no'"));
  ASSERT_TRUE(c.Publish("x 1 name 'q' tag 'end'"));
  ASSERT_TRUE(listener.WaitCount(4));
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ((std::vector<P>{P("x 7 name 'q' tag 'no'", "s1"), P("x 7 name 'q' tag 'no'", "s2"),
                            P("x 1 name 'abc' tag 'no'", "s3"), P("x 1 name 'q' tag 'end'", "m")}),
            Pairs(listener.Deliveries()));
  for (const Delivery& d : listener.Deliveries()) EXPECT_EQ(10002, d.request);
  EXPECT_EQ(0u, unconnected.Count());
  EXPECT_EQ(1, listener.Connections());
}

TEST_F(DeliveryE2E, ExpiryAndUnsubscriptionTakeEffectAtTheNextCycle) {
  Listener listener;
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  const time_t subscribed = time(nullptr);
  ASSERT_TRUE(c.Subscribe("x > 5", "short", LOCAL, listener.Port(), 4));
  ASSERT_TRUE(c.Subscribe("x > 5", "dropped", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("x > 5", "stay", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(broker->WaitForCycle());
  ASSERT_TRUE(c.Publish("x 7"));
  ASSERT_TRUE(listener.WaitCount(1));

  ASSERT_TRUE(c.Unsubscribe("dropped"));
  // Let the short subscription's lifetime run out, then one more cycle.
  while (time(nullptr) <= subscribed + 5) usleep(100000);
  ASSERT_TRUE(broker->WaitForCycle());
  ASSERT_TRUE(c.Publish("x 8"));
  ASSERT_TRUE(listener.WaitCount(4));
  using P = std::pair<std::string, std::string>;
  std::vector<P> got = Pairs(listener.Deliveries());
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ(P("x 7", "short"), got[0]);
  EXPECT_EQ(P("x 7", "dropped"), got[1]);
  EXPECT_EQ(P("x 7", "stay"), got[2]);
  EXPECT_EQ(P("x 8", "stay"), got[3]);
  const std::string copy = StoreCopy();
  EXPECT_NE(std::string::npos, copy.find("\nstay\n"));
  EXPECT_EQ(std::string::npos, copy.find("short"));
  EXPECT_EQ(std::string::npos, copy.find("dropped"));
}

TEST_F(DeliveryE2E, IdleCyclesChangeNothingUntilASubscriptionExpires) {
  Listener listener;
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(Subscribed(c, port, {{&listener, "x > 5", "stay"}}));
  // Cycles with nothing queued keep what is installed and stored.
  const std::string written = StoreCopy();
  ASSERT_NE(std::string::npos, written.find("\nstay\n"));
  ASSERT_TRUE(broker->WaitForCycle());
  EXPECT_EQ(written, StoreCopy());
  ASSERT_TRUE(c.Publish("x 7"));
  ASSERT_TRUE(listener.WaitCount(1));

  const time_t subscribed = time(nullptr);
  ASSERT_TRUE(c.Subscribe("x > 5", "short", LOCAL, listener.Port(), 6));
  ASSERT_TRUE(broker->WaitForCycle());
  if (StoreCopy().find("\nshort\n") == std::string::npos)
    GTEST_SKIP() << "the cycle came after the short lifetime had run out";
  // Nothing is queued when its lifetime runs out: the next cycle drops it
  // all the same.
  while (time(nullptr) <= subscribed + 7) usleep(100000);
  ASSERT_TRUE(broker->WaitForCycle());
  ASSERT_TRUE(c.Publish("x 8"));
  ASSERT_TRUE(c.Publish("x 9"));
  ASSERT_TRUE(listener.WaitCount(3));
  using P = std::pair<std::string, std::string>;
  const std::vector<P> got = Pairs(listener.Deliveries());
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(P("x 8", "stay"), got[1]);
  EXPECT_EQ(P("x 9", "stay"), got[2]);
  EXPECT_EQ(std::string::npos, StoreCopy().find("short"));
}

TEST_F(DeliveryE2E, StoreRecordIsExactAndSurvivesARestart) {
  Listener listener;
  int port = StartBroker();
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  const uint32_t before = (uint32_t)time(nullptr);
  ASSERT_TRUE(c.Subscribe("x > 5", "keep\nme", LOCAL, 65536 + 40000, 1000));
  const uint32_t after = (uint32_t)time(nullptr);
  ASSERT_TRUE(c.Subscribe("x > 5", "live", LOCAL, listener.Port(), 1000));
  const uint32_t last = (uint32_t)time(nullptr);
  ASSERT_TRUE(broker->WaitForCycle());
  const std::string copy = StoreCopy();
  const std::string prefix = "2\n5\nx > 5\n7\nkeep\nme\n9\n127.0.0.1\n-25536\n";
  ASSERT_EQ(prefix, copy.substr(0, prefix.size())) << copy;
  char* rest = nullptr;
  const uint32_t expiry = (uint32_t)strtoul(copy.c_str() + prefix.size(), &rest, 10);
  EXPECT_GE(expiry, before + 1000);
  EXPECT_LE(expiry, after + 1000);
  const std::string middle = "\n5\nx > 5\n4\nlive\n9\n127.0.0.1\n" +
                             std::to_string((int16_t)listener.Port()) + "\n";
  ASSERT_EQ(middle, std::string(rest, std::min(strlen(rest), middle.size()))) << copy;
  const uint32_t expiry2 = (uint32_t)strtoul(rest + middle.size(), nullptr, 10);
  EXPECT_GE(expiry2, after + 1000);
  EXPECT_LE(expiry2, last + 1000);
  EXPECT_EQ(prefix + std::to_string(expiry) + middle + std::to_string(expiry2) + "\n", copy);
  c.Close();

  // Restart on the same store: the subscriptions match again at once.
  broker->Stop();
  port = StartBroker();
  ASSERT_NE(0, port);
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Publish("x 6"));
  ASSERT_TRUE(listener.WaitCount(1));
  EXPECT_EQ("live", listener.Deliveries()[0].subId);
  EXPECT_NE(std::string::npos, StoreCopy().find("keep\nme"));
}

TEST_F(DeliveryE2E, RestartWithTruncatedNewerCopyUsesTheOlder) {
  Listener listener;
  // The store keeps the port as a signed 16-bit number.
  const std::string lport = std::to_string((int16_t)listener.Port());
  const std::string older =
      "1\n" + Record("x > 5", "old", LOCAL, lport, "4000000000");
  const std::string newer = "2\n" + Record("x > 5", "old", LOCAL, lport, "4000000000") +
                            Record("x > 5", "new", LOCAL, lport, "4000000000");
  WriteFile(store + "-1", older);
  WriteFile(store + "-2", newer.substr(0, newer.size() - 2));
  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, (store + "-1").c_str(), past, 0));

  const int port = StartBroker();
  ASSERT_NE(0, port);
  EXPECT_EQ(older, StoreCopy());
  EXPECT_EQ("old", FirstNotified(port, listener, "x 6"));
}

TEST_F(DeliveryE2E, StartRemovesStaleTemporaryCopiesOnly) {
  Listener listener;
  const std::string lport = std::to_string((int16_t)listener.Port());
  const std::string copy = "1\n" + Record("x > 5", "kept", LOCAL, lport, "4000000000");
  WriteFile(store + "-1", copy);
  // What killed writes leave: "<base>-N.tmp" and six characters.
  const std::vector<std::string> stale = {"-1.tmpAbC123", "-2.tmpzz9_Qx", "-1.tmp000000"};
  for (const auto& s : stale) WriteFile(store + s, "2\npartial");
  // Names that only look alike stay.
  const std::vector<std::string> others = {"-1.tmp", "-3.tmpabcdef", "-1.tmpabcdefg", ".tmpabcdef"};
  for (const auto& o : others) WriteFile(store + o, "other");
  WriteFile(dir + "/other-1.tmpabcdef", "other");

  const int port = StartBroker();
  ASSERT_NE(0, port);
  for (const auto& s : stale) EXPECT_FALSE(FileExists(store + s)) << s;
  for (const auto& o : others) EXPECT_TRUE(FileExists(store + o)) << o;
  EXPECT_TRUE(FileExists(dir + "/other-1.tmpabcdef"));
  EXPECT_EQ(3, broker->Count("stale temporary copy "));
  EXPECT_EQ(copy, StoreCopy());
  EXPECT_EQ("kept", FirstNotified(port, listener, "x 6"));
}

TEST_F(DeliveryE2E, DamagedStoreStopsTheBroker) {
  const std::string good = Record("x > 5", "a", LOCAL, "5000", "4000000000");
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"x\n", "error reading number of subscriptions from file ... exiting!\n"},
      {"2\n" + good + good.substr(0, 9), "error reading subscription from file ... exiting!\n"},
      {"1\n" + Record("x >", "a", LOCAL, "5000", "1"),
       "error parsing subscription read from file ... exiting!\n"},
  };
  for (const Case& c : cases) {
    WriteFile(store + "-1", c.text);
    Broker b;
    ASSERT_TRUE(b.Start({"--port", "0", "--currSubFile", store}, dir));
    EXPECT_EQ(1, b.WaitExit());
    EXPECT_NE(std::string::npos, b.Output().find(c.message)) << b.Output();
    EXPECT_EQ(c.text, ReadFile(store + "-1"));
    EXPECT_FALSE(FileExists(store + "-2"));
  }
}

// Back-to-back cycles rewrite the store many times within one second.
TEST_F(DeliveryE2E, CyclesWithoutIntervalKeepTheStore) {
  Listener listener;
  const int port = StartBroker({"--subUpdateInterval", "0"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Subscribe("x > 5", "fast", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(broker->WaitFor("subscription update completed ...",
                              broker->Count("subscription update completed ...") + 20));
  ASSERT_TRUE(c.Publish("x 6"));
  ASSERT_TRUE(listener.WaitCount(1));
  EXPECT_EQ("fast", listener.Deliveries()[0].subId);
  EXPECT_TRUE(broker->Running());
  // Killed at any point, it leaves a complete copy that a restart reads.
  broker->Stop();
  const int again = StartBroker();
  ASSERT_NE(0, again);
  ASSERT_TRUE(c.Open(again));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Publish("x 7"));
  ASSERT_TRUE(listener.WaitCount(2));
  EXPECT_EQ("fast", listener.Deliveries()[1].subId);
}

TEST_F(DeliveryE2E, StrictSemanticsStopsAtTheMatcher) {
  Broker b;
  ASSERT_TRUE(b.Start({"--port", "0", "--matchSem", "strict", "--currSubFile", store}, dir));
  EXPECT_EQ(1, b.WaitExit());
  EXPECT_NE(std::string::npos, b.Output().find("unsupported matching semantics ... exiting!\n"));
}

TEST_F(DeliveryE2E, ConnectionRequestsOpenReuseAndClose) {
  Listener listener;
  const int port = StartBroker();
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  EXPECT_EQ(10031, c.Query(LOCAL, listener.Port()));
  EXPECT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  EXPECT_EQ(10030, c.Connect(LOCAL, listener.Port()));
  EXPECT_EQ(10030, c.Query(LOCAL, listener.Port()));
  // Ports are compared by their low 16 bits; addresses as exact texts.
  EXPECT_EQ(10030, c.Connect(LOCAL, listener.Port() + 65536));
  EXPECT_EQ(10030, c.Query(LOCAL, listener.Port() - 65536));
  EXPECT_EQ(10031, c.Query("127.000.0.1", listener.Port()));
  EXPECT_EQ(10031, c.Query(LOCAL, listener.Port() + 1));
  EXPECT_TRUE(c.CloseConnection(LOCAL, listener.Port()));
  EXPECT_EQ(10031, c.Query(LOCAL, listener.Port()));
  EXPECT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  // The listener counts a connection once its thread has taken it.
  for (int i = 0; i < 250 && listener.Connections() < 2; i++) usleep(20000);
  EXPECT_EQ(2, listener.Connections());
  // Nobody listens on a port just released.
  int freePort;
  {
    Listener gone;
    freePort = gone.Port();
  }
  EXPECT_EQ(10028, c.Connect(LOCAL, freePort));
  EXPECT_EQ(10031, c.Query(LOCAL, freePort));
  // A listener that refuses the handshake stays unconnected.
  Listener refusing(Listener::RefuseVersion);
  EXPECT_EQ(10028, c.Connect(LOCAL, refusing.Port()));
  EXPECT_EQ(10031, c.Query(LOCAL, refusing.Port()));
  refusing.SetMode(Listener::Normal);
  EXPECT_EQ(10027, c.Connect(LOCAL, refusing.Port()));
}

// A listener that accepts the connection but never answers the handshake
// holds up only the request that connects to it, which fails after the
// connect time-out; other clients' connection requests are served meanwhile.
TEST_F(DeliveryE2E, SilentListenerHoldsUpOnlyItsOwnConnectRequest) {
  Listener silent(Listener::SilentHandshake), healthy;
  const int port = StartBroker();
  ASSERT_NE(0, port);
  std::atomic<int> result{0};
  std::thread slow([&] {
    Client a;
    result = a.Open(port) ? a.Connect(LOCAL, silent.Port()) : -1;
  });
  for (int i = 0; i < 500 && silent.Accepted() == 0; i++) usleep(10000);
  ASSERT_EQ(1, silent.Accepted());
  Client b;
  ASSERT_TRUE(b.Open(port));
  EXPECT_EQ(10027, b.Connect(LOCAL, healthy.Port()));
  EXPECT_EQ(10030, b.Query(LOCAL, healthy.Port()));
  EXPECT_TRUE(b.CloseConnection(LOCAL, healthy.Port()));
  EXPECT_EQ(0, result.load());  // still waiting for the silent listener
  slow.join();
  EXPECT_EQ(10028, result.load());
  EXPECT_EQ(10031, b.Query(LOCAL, silent.Port()));
  EXPECT_TRUE(broker->Running());
}

// A listener that refuses a delivery loses that notification only.
TEST_F(DeliveryE2E, RefusedDeliveryKeepsTheConnection) {
  Listener listener(Listener::RefuseRequest);
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Subscribe("x > 5", "r", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(broker->WaitForCycle());
  ASSERT_TRUE(c.Publish("x 6"));
  ASSERT_TRUE(c.Publish("x 7"));
  // Wait for both refusals to have gone through the one notifier thread.
  for (int i = 0; i < 500 && listener.Requests() < 2; i++) usleep(20000);
  EXPECT_EQ(2, listener.Requests());
  EXPECT_EQ(10030, c.Query(LOCAL, listener.Port()));
  listener.SetMode(Listener::Normal);
  ASSERT_TRUE(c.Publish("x 8"));
  ASSERT_TRUE(listener.WaitCount(1));
  EXPECT_EQ("x 8", listener.Deliveries().back().pub);
  EXPECT_EQ(1, listener.Connections());
}

// A listener that stops reading holds up delivery to others only for the
// time-out, after which its connection is closed; other clients are served
// meanwhile.
TEST_F(DeliveryE2E, StalledListenerDoesNotStopDelivery) {
  Listener stalled(Listener::Stall), healthy;
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(Subscribed(c, port, {{&stalled, "x > 5", "st"}, {&healthy, "x > 5", "h"}}));
  for (int i = 0; i < 5; i++) ASSERT_TRUE(c.Publish("x 7 seq " + std::to_string(i)));

  Client other;
  ASSERT_TRUE(other.Open(port));
  EXPECT_EQ(10030, other.Query(LOCAL, healthy.Port()));

  ASSERT_TRUE(healthy.WaitCount(5));
  for (int i = 0; i < 100 && other.Query(LOCAL, stalled.Port()) != 10031; i++) usleep(100000);
  EXPECT_EQ(10031, other.Query(LOCAL, stalled.Port()));
  EXPECT_EQ(0u, stalled.Count());

  // The listener recovers and is connected again.
  stalled.SetMode(Listener::Normal);
  ASSERT_EQ(10027, other.Connect(LOCAL, stalled.Port()));
  ASSERT_TRUE(c.Publish("x 9"));
  ASSERT_TRUE(stalled.WaitCount(1));
  EXPECT_EQ("x 9", stalled.Deliveries()[0].pub);
  EXPECT_TRUE(broker->Running());
}

// Many clients subscribing and publishing at once for a bounded time; every
// delivery that should happen happens exactly once.
TEST_F(DeliveryE2E, StaysConsistentUnderLoad) {
  const int LISTENERS = 3, CLIENTS = 8, SUBS_PER_CLIENT = 15, PUBS_PER_CLIENT = 40;
  std::vector<std::unique_ptr<Listener>> listeners;
  for (int i = 0; i < LISTENERS; i++) listeners.emplace_back(new Listener());
  const int port = StartBroker({"--notThreadNum", "4"});
  ASSERT_NE(0, port);
  {
    Client c;
    ASSERT_TRUE(c.Open(port));
    for (auto& l : listeners) ASSERT_EQ(10027, c.Connect(LOCAL, l->Port()));
  }
  // Subscription (client k, number j): "x > t" with t = (k * 7 + j * 3) % 50,
  // for listener (k + j) % LISTENERS. Publications of the first phase carry
  // x -1 and match none of them.
  auto threshold = [](int k, int j) { return (k * 7 + j * 3) % 50; };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < CLIENTS; k++) {
    threads.emplace_back([&, k] {
      Client c;
      if (!c.Open(port)) {
        failures++;
        return;
      }
      for (int j = 0; j < SUBS_PER_CLIENT; j++) {
        const std::string id = "c" + std::to_string(k) + "-" + std::to_string(j);
        const std::string q = "x > " + std::to_string(threshold(k, j));
        if (!c.Subscribe(q, id, LOCAL, listeners[(k + j) % LISTENERS]->Port(), LONG_LIFE) ||
            !c.Publish("x -1 from " + std::to_string(k)))
          failures++;
      }
      c.Quit();
    });
  }
  for (auto& t : threads) t.join();
  threads.clear();
  ASSERT_EQ(0, failures.load());
  ASSERT_TRUE(broker->WaitForCycle());

  std::map<std::pair<std::string, std::string>, int> expected;
  std::vector<size_t> perListener(LISTENERS, 0);
  for (int k = 0; k < CLIENTS; k++) {
    for (int i = 0; i < PUBS_PER_CLIENT; i++) {
      const int x = (k * 13 + i * 5) % 60;
      const std::string pub = "x " + std::to_string(x) + " from " + std::to_string(k) + " n " +
                              std::to_string(i);
      for (int k2 = 0; k2 < CLIENTS; k2++) {
        for (int j = 0; j < SUBS_PER_CLIENT; j++) {
          if (x > threshold(k2, j)) {
            expected[{pub, "c" + std::to_string(k2) + "-" + std::to_string(j)}] = 1;
            perListener[(k2 + j) % LISTENERS]++;
          }
        }
      }
    }
  }
  for (int k = 0; k < CLIENTS; k++) {
    threads.emplace_back([&, k] {
      Client c;
      if (!c.Open(port)) {
        failures++;
        return;
      }
      for (int i = 0; i < PUBS_PER_CLIENT; i++) {
        const int x = (k * 13 + i * 5) % 60;
        if (!c.Publish("x " + std::to_string(x) + " from " + std::to_string(k) + " n " +
                       std::to_string(i)))
          failures++;
      }
      c.Quit();
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(0, failures.load());

  std::map<std::pair<std::string, std::string>, int> got;
  for (int l = 0; l < LISTENERS; l++) {
    EXPECT_TRUE(listeners[l]->WaitCount(perListener[l], 60000)) << l;
    for (const Delivery& d : listeners[l]->Deliveries()) got[{d.pub, d.subId}]++;
  }
  EXPECT_EQ(expected.size(), got.size());
  EXPECT_EQ(expected, got);
  // Each listener receives one client's publications in the order sent.
  for (int l = 0; l < LISTENERS; l++) {
    std::map<std::pair<std::string, int>, int> last;  // (subscription, client) -> n
    for (const Delivery& d : listeners[l]->Deliveries()) {
      int x = 0, k = 0, i = 0;
      ASSERT_EQ(3, sscanf(d.pub.c_str(), "x %d from %d n %d", &x, &k, &i)) << d.pub;
      auto it = last.find({d.subId, k});
      if (it != last.end()) {
        EXPECT_LT(it->second, i) << d.subId << " " << d.pub;
      }
      last[{d.subId, k}] = i;
    }
  }
  EXPECT_TRUE(broker->Running());
  Client after;
  ASSERT_TRUE(after.Open(port));
  EXPECT_EQ(10030, after.Query(LOCAL, listeners[0]->Port()));
}

// Units written ahead of the replies reach a listener that reads and
// answers step by step as the same bytes, exactly once and in order.
TEST_F(DeliveryE2E, PipelinedDeliveriesKeepTheBytesAndTheOrder) {
  Listener listener;
  const int port = StartBroker({"--notThreadNum", "2"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, listener.Port()));
  ASSERT_TRUE(c.Subscribe("x > 5", "a", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("x > 100", "bee", LOCAL, listener.Port(), LONG_LIFE));
  ASSERT_TRUE(broker->WaitForCycle());
  // Texts of several lengths, a long one among them, so that units do not
  // fall on 4-byte boundaries; enough of them to have many in flight.
  std::vector<std::string> texts;
  std::string expected;
  auto unit = [&](int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
  std::vector<std::pair<std::string, std::string>> want;
  for (int i = 0; i < 300; i++) {
    const int x = i % 3 == 0 ? 200 + i : 6 + i % 50;
    std::string text = "x " + std::to_string(x) + " s '" + std::string((size_t)(i % 7), 'q') + "'";
    if (i == 150)
      for (int j = 0; j < 70; j++) text += " p" + std::to_string(j) + " '" + std::string(1000, 'p') + "'";
    texts.push_back(text);
    // Within one publication, roots of later atoms come first: «x > 100»
    // is numbered after «x > 5».
    for (const char* id : {"bee", "a"}) {
      if (std::string(id) == "bee" && x <= 100) continue;
      unit(10002);
      unit((int32_t)text.size());
      expected += text;
      unit((int32_t)strlen(id));
      expected += id;
      want.push_back({text, id});
    }
  }
  ASSERT_TRUE(c.PublishUnconfirmed(texts));
  ASSERT_TRUE(listener.WaitCount(want.size(), 60000));
  EXPECT_EQ(want, Pairs(listener.Deliveries()));
  for (const Delivery& d : listener.Deliveries()) EXPECT_EQ(10002, d.request);
  EXPECT_TRUE(expected == listener.Raw());
  EXPECT_EQ(1, listener.Connections());
  EXPECT_EQ(10030, c.Query(LOCAL, listener.Port()));
}

// A listener that stops in the middle of an exchange, with more
// notifications written behind it, loses its connection after the time-out
// and nothing it had taken is delivered twice; others are served meanwhile.
TEST_F(DeliveryE2E, ListenerStallingMidExchangeLosesOnlyItsConnection) {
  Listener stalling, healthy;
  stalling.StallAfter(3);
  const int port = StartBroker();
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(c.Open(port));
  ASSERT_EQ(10027, c.Connect(LOCAL, stalling.Port()));
  ASSERT_EQ(10027, c.Connect(LOCAL, healthy.Port()));
  ASSERT_TRUE(c.Subscribe("x > 5", "st", LOCAL, stalling.Port(), LONG_LIFE));
  ASSERT_TRUE(c.Subscribe("x > 5", "h", LOCAL, healthy.Port(), LONG_LIFE));
  ASSERT_TRUE(broker->WaitForCycle());
  std::vector<std::string> texts;
  for (int i = 0; i < 40; i++) texts.push_back("x 7 seq " + std::to_string(i));
  ASSERT_TRUE(c.PublishUnconfirmed(texts));

  ASSERT_TRUE(healthy.WaitCount(texts.size()));
  std::vector<Delivery> h = healthy.Deliveries();
  ASSERT_EQ(texts.size(), h.size());
  for (size_t i = 0; i < texts.size(); i++) EXPECT_EQ(texts[i], h[i].pub);
  for (int i = 0; i < 100 && c.Query(LOCAL, stalling.Port()) != 10031; i++) usleep(100000);
  EXPECT_EQ(10031, c.Query(LOCAL, stalling.Port()));
  EXPECT_EQ(1, stalling.Stalled());
  std::vector<Delivery> s = stalling.Deliveries();
  ASSERT_EQ(3u, s.size());
  for (size_t i = 0; i < s.size(); i++) EXPECT_EQ(texts[i], s[i].pub);

  // Connected again, it is served again, from the next publication on.
  stalling.StallAfter(-1);
  ASSERT_EQ(10027, c.Connect(LOCAL, stalling.Port()));
  ASSERT_TRUE(c.Publish("x 9"));
  ASSERT_TRUE(c.Publish("x 10"));
  ASSERT_TRUE(stalling.WaitCount(5));
  s = stalling.Deliveries();
  ASSERT_EQ(5u, s.size());
  EXPECT_EQ("x 9", s[3].pub);
  EXPECT_EQ("x 10", s[4].pub);
  EXPECT_EQ(2, stalling.Connections());
  EXPECT_TRUE(broker->Running());
}

// Units run ahead of replies by at most --maxInFlight notifications; a
// listener that stops answering then receives nothing more and loses its
// connection.
TEST_F(DeliveryE2E, AtMostMaxInFlightNotificationsAwaitTheirReplies) {
  Listener listener, stalled(Listener::Stall);
  listener.MuteAfter(1);
  const int port = StartBroker({"--notThreadNum", "1", "--maxInFlight", "4"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(Subscribed(c, port, {{&listener, "x > 5", "w"}, {&stalled, "y = 7", "s"}}));
  ASSERT_TRUE(c.Publish("x 6 tag 1"));
  ASSERT_TRUE(listener.WaitCount(1));
  const size_t before = listener.Raw().size();
  // The one notifier thread waits on the stalled listener while all of
  // these queue up behind it.
  ASSERT_TRUE(c.Publish("x 1 y 7"));
  std::vector<std::string> texts;
  for (int i = 0; i < 30; i++) texts.push_back("x 7 n " + std::to_string(i));
  ASSERT_TRUE(c.PublishUnconfirmed(texts));
  for (int i = 0; i < 100 && c.Query(LOCAL, listener.Port()) != 10031; i++) usleep(100000);
  EXPECT_EQ(10031, c.Query(LOCAL, listener.Port()));
  // The broker has written four; the listener may still be reading them
  // (each is 20 bytes).
  for (int i = 0; i < 400 && listener.Raw().size() - before < 80; i++) usleep(50000);

  // What the listener read unanswered: four whole deliveries, in order.
  const std::string raw = listener.Raw().substr(before);
  size_t pos = 0, seen = 0;
  auto readInt = [&](int32_t& v) {
    if (raw.size() - pos < 4) return false;
    memcpy(&v, raw.data() + pos, 4);
    pos += 4;
    return true;
  };
  while (pos < raw.size()) {
    int32_t code = 0, len = 0;
    ASSERT_TRUE(readInt(code) && code == 10002) << seen;
    ASSERT_TRUE(readInt(len) && len >= 0 && raw.size() - pos >= (size_t)len) << seen;
    ASSERT_LT(seen, texts.size());
    EXPECT_EQ(texts[seen], raw.substr(pos, (size_t)len));
    pos += (size_t)len;
    ASSERT_TRUE(readInt(len) && len == 1 && raw.size() - pos >= 1) << seen;
    EXPECT_EQ("w", raw.substr(pos, 1));
    pos += 1;
    seen++;
  }
  EXPECT_EQ(4u, seen);
  EXPECT_EQ(1u, listener.Count());
}

TEST_F(DeliveryE2E, ConfirmedPublicationsWrittenWholeAreConfirmedAndDelivered) {
  Listener listener;
  const int port = StartBroker({"--notThreadNum", "1"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(Subscribed(c, port, {{&listener, "x > 5", "w"}}));
  // Each written whole, its four replies read before the next.
  for (int i = 0; i < 50; i++)
    ASSERT_TRUE(c.PublishAtOnce("x " + std::to_string(6 + i % 2) + " n " + std::to_string(i)))
        << i;
  ASSERT_TRUE(listener.WaitCount(50));
  const auto got = listener.Deliveries();
  for (int i = 0; i < 50; i++)
    EXPECT_EQ("x " + std::to_string(6 + i % 2) + " n " + std::to_string(i), got[(size_t)i].pub);
  // The same conversation step by step goes on after them.
  ASSERT_TRUE(c.Publish("x 9 n 99"));
  ASSERT_TRUE(listener.WaitCount(51));
  EXPECT_EQ("x 9 n 99", listener.Deliveries()[50].pub);
}

TEST_F(DeliveryE2E, SlowListenerIsClosedWhileAFastOneGetsEverything) {
  const int PUBS = 3000;
  Listener fast, slow;
  slow.SetReplyDelay(20);
  const int port = StartBroker({"--notThreadNum", "2", "--maxListenerBacklog", "500"});
  ASSERT_NE(0, port);
  Client c;
  ASSERT_TRUE(Subscribed(c, port, {{&fast, "x > 0", "f"}, {&slow, "x > 0", "s"}}));
  std::vector<std::string> texts;
  for (int i = 0; i < PUBS; i++) texts.push_back("x 1 n " + std::to_string(i));
  // Batches no larger than a tenth of the bound, each once the fast listener
  // has the one before: it keeps up, the slow one cannot.
  const int BATCH = 50;
  for (int i = 0; i < PUBS; i += BATCH) {
    ASSERT_TRUE(c.PublishUnconfirmed(std::vector<std::string>(texts.begin() + i,
                                                              texts.begin() + i + BATCH)));
    ASSERT_TRUE(fast.WaitCount((size_t)(i + BATCH))) << i;
  }

  // The fast listener gets every one, once, in order.
  const auto got = fast.Deliveries();
  ASSERT_EQ((size_t)PUBS, got.size());
  for (int i = 0; i < PUBS; i++) EXPECT_EQ(texts[(size_t)i], got[(size_t)i].pub) << i;

  // The slow one fell a whole backlog behind: its connection is closed and
  // the log names it; what it got before is a prefix, in order.
  const std::string line = "slow consumer 127.0.0.1 port " + std::to_string(slow.Port());
  ASSERT_TRUE(broker->WaitFor(line));
  EXPECT_EQ(1, broker->Count(line));
  for (int i = 0; i < 100 && c.Query(LOCAL, slow.Port()) != 10031; i++) usleep(50000);
  EXPECT_EQ(10031, c.Query(LOCAL, slow.Port()));
  EXPECT_EQ(10030, c.Query(LOCAL, fast.Port()));
  const auto partial = slow.Deliveries();
  EXPECT_LT(partial.size(), (size_t)PUBS);
  for (size_t i = 0; i < partial.size(); i++) EXPECT_EQ(texts[i], partial[i].pub) << i;
}

}  // namespace
