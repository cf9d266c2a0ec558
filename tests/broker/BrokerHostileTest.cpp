// Hostile transport: bad lengths, split units, silent and idle clients,
// the client bound and the queues' back-pressure. After each, the broker
// must still serve a well-behaved client.
#include <unistd.h>

#include <memory>

#include "PelkoTestKit.h"

using pelkotest::BrokerProcess;
using pelkotest::BrokerTest;
using pelkotest::TestClient;
using V = std::vector<int32_t>;

namespace {

class HostileTest : public BrokerTest {
 protected:
  void ExpectServed() {
    auto c = NewClient();
    EXPECT_EQ(c->Publish("price 10", "ok", true), (V{10014, 10020, 10022, 10023}));
    EXPECT_EQ(c->Request(10010), 10014);
  }
};

// The broker's own time-out is long here, so a prompt close shows that the
// length itself was refused, not that the broker gave up waiting.
TEST_F(HostileTest, BadLengthsEndTheConversationAtOnce) {
  StartBroker({"--port", "0", "--ioTimeout", "60000"});
  struct Case {
    const char* name;
    int32_t request;
    int stepsBefore;  // strings sent correctly before the bad length
    int32_t length;
  };
  const std::vector<Case> cases = {
      {"negative text", 10001, 0, -1},
      {"most negative text", 10003, 0, INT32_MIN},
      {"huge text", 10001, 0, INT32_MAX},
      {"text over 1 MiB", 10003, 0, (1 << 20) + 1},
      {"identifier over 4 KiB", 10001, 1, 4097},
      {"negative identifier", 10005, 0, -7},
      {"address over 4 KiB", 10007, 0, 4097},
      {"negative address", 10008, 0, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = NewClient();
    ASSERT_EQ(c->Request(k.request), 10014);
    if (k.stepsBefore == 1) {
      ASSERT_TRUE(c->SendString("price 10"));
      ASSERT_EQ(c->NextInt(), 10020);
    }
    ASSERT_TRUE(c->SendInt(k.length));
    EXPECT_TRUE(c->WaitClosed());
  }
  ExpectServed();
}

TEST_F(HostileTest, LongestIdentifierIsAccepted) {
  StartBroker();
  auto c = NewClient();
  EXPECT_EQ(c->Publish("price 10", std::string(4096, 'i'), true),
            (V{10014, 10020, 10022, 10023}));
}

TEST_F(HostileTest, UnitsSplitAcrossWritesAreReadWhole) {
  StartBroker();
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  int32_t version = 200;
  const char* b = reinterpret_cast<const char*>(&version);
  ASSERT_TRUE(c.SendRaw(b, 2));
  usleep(50000);
  ASSERT_TRUE(c.SendRaw(b + 2, 2));
  EXPECT_EQ(c.NextInt(), 10012);
  ASSERT_EQ(c.Request(10002), 10014);
  int32_t len = 8;
  ASSERT_TRUE(c.SendRaw(&len, 4));
  ASSERT_TRUE(c.SendRaw("pric", 4));
  usleep(50000);
  ASSERT_TRUE(c.SendRaw("e 10", 4));
  EXPECT_EQ(c.NextInt(), 10020);
  ASSERT_TRUE(c.SendString("id"));
  EXPECT_EQ(c.NextInt(), 10022);
}

TEST_F(HostileTest, SilentClientsTimeOutWithoutHoldingOthers) {
  StartBroker({"--port", "0", "--ioTimeout", "300"});
  TestClient silent;
  ASSERT_TRUE(silent.Connect(broker.Port()));
  TestClient midRequest;
  ASSERT_TRUE(midRequest.Connect(broker.Port()));
  ASSERT_TRUE(midRequest.Handshake());
  ASSERT_EQ(midRequest.Request(10001), 10014);
  ASSERT_TRUE(midRequest.SendInt(100));  // and never the bytes
  ExpectServed();
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_TRUE(midRequest.WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("error in reading publication ...\n"));
}

TEST_F(HostileTest, ManyIdleClientsDoNotStopService) {
  StartBroker();
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.emplace_back(new TestClient());
    ASSERT_TRUE(idle.back()->Connect(broker.Port()));
    if (i % 2 == 0) {
      ASSERT_TRUE(idle.back()->Handshake());
    }
  }
  ExpectServed();
}

TEST_F(HostileTest, ClientsOverTheBoundAreRefused) {
  StartBroker({"--port", "0", "--maxClients", "3", "--ioTimeout", "60000"});
  std::vector<std::unique_ptr<TestClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(NewClient());
  TestClient extra;
  ASSERT_TRUE(extra.Connect(broker.Port()));
  EXPECT_TRUE(extra.WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("too many clients, connection refused ...\n"));
  EXPECT_TRUE(broker.Running());
  // Once one client leaves, a new one is served (bounded retries while the
  // broker notices the departure).
  held[0]->Close();
  ASSERT_TRUE(broker.WaitForOutput("client service over ...\n"));
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    TestClient c;
    served = c.Connect(broker.Port()) && c.Handshake();
    if (!served) usleep(20000);
  }
  EXPECT_TRUE(served);
}

TEST_F(HostileTest, OneAddressHoldsItsLimitWhileAnotherIsServed) {
  StartBroker({"--port", "0", "--maxClientsPerAddress", "2", "--ioTimeout", "60000"});
  std::vector<std::unique_ptr<TestClient>> held;
  for (int i = 0; i < 2; ++i) {
    held.emplace_back(new TestClient());
    ASSERT_TRUE(held.back()->Connect(broker.Port(), "127.0.0.2"));
    ASSERT_TRUE(held.back()->Handshake());
  }
  TestClient extra;
  ASSERT_TRUE(extra.Connect(broker.Port(), "127.0.0.2"));
  EXPECT_TRUE(extra.WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("too many clients from 127.0.0.2, connection refused ...\n"));
  // 127.0.0.1 has slots of its own.
  ExpectServed();
  ExpectServed();
  // A slot given back serves the address again (bounded retries while the
  // broker notices the departure).
  held[0]->Close();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    TestClient c;
    served = c.Connect(broker.Port(), "127.0.0.2") && c.Handshake();
    if (!served) usleep(20000);
  }
  EXPECT_TRUE(served);
}

TEST_F(HostileTest, IdleClientsLoseTheirSlot) {
  StartBroker({"--port", "0", "--maxClients", "2", "--idleTimeout", "1", "--ioTimeout", "60000"});
  TestClient a, b;
  ASSERT_TRUE(a.Connect(broker.Port()));
  ASSERT_TRUE(a.Handshake());
  ASSERT_TRUE(b.Connect(broker.Port()));
  ASSERT_TRUE(b.Handshake());
  ASSERT_EQ(b.Publish("price 1", "p", true), (V{10014, 10020, 10022, 10023}));
  // Silent after the handshake, or after a request: both give their slot up.
  EXPECT_TRUE(a.WaitClosed());
  EXPECT_TRUE(b.WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("idle client closed ...\n", 2));
  // A new client is served.
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    TestClient c;
    served = c.Connect(broker.Port()) && c.Handshake() && c.Request(10010) == 10014;
    if (!served) usleep(50000);
  }
  EXPECT_TRUE(served);
}

// A full unsubscription queue holds up the client that fills it, and only
// that client; the next update cycle releases it.
TEST_F(HostileTest, FullQueueHoldsTheProducerUntilItDrains) {
  StartBroker({"--port", "0", "--maxUnsubQLen", "1", "--minUnsubUpdate", "1",
               "--minSubUpdate", "1", "--subUpdateInterval", "1"});
  ASSERT_TRUE(broker.WaitForOutput("subscription database initialised ...\n"));
  auto producer = NewClient();
  EXPECT_EQ(producer->Unsubscribe("a", true), (V{10014, 10024, 10025}));
  ASSERT_EQ(producer->Request(10005), 10014);
  ASSERT_TRUE(producer->SendString("b"));
  EXPECT_EQ(producer->NextInt(), 10024);
  // No update can run yet (no subscription is queued), so "b" waits.
  producer->SetTimeout(200);
  EXPECT_EQ(producer->NextInt(), -1);
  producer->SetTimeout(5000);
  auto other = NewClient();
  EXPECT_EQ(other->Publish("price 10", "p", true), (V{10014, 10020, 10022, 10023}));
  EXPECT_EQ(other->Subscribe("x = 1", "s", "127.0.0.1", 1, 60, true),
            (V{10014, 10016, 10018, 10019}));
  // The cycle takes one subscription and one unsubscription, so "b" enters.
  EXPECT_EQ(producer->NextInt(), 10025);
}

}  // namespace
