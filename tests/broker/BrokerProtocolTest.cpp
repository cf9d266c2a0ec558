// End-to-end conversations of the client protocol, byte for byte.
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "PelkoTestKit.h"

using pelkotest::BrokerTest;
using pelkotest::TestClient;
using pelkotest::TestListener;
using V = std::vector<int32_t>;

namespace {

// Each test of this fixture gets a freshly started broker, so its output and its counts of lines
// begin empty. Tests that need other options use NotifyingTest or a BrokerProcess of their own.
class ProtocolTest : public BrokerTest {
 protected:
  void SetUp() override { StartBroker(); }
};

// 200 is accepted with 10012. 199, one below it, is answered with 10013 before the connection is
// closed, so an old client still learns why it was refused.
TEST_F(ProtocolTest, HandshakeAcceptedAndRefused) {
  TestClient ok;
  ASSERT_TRUE(ok.Connect(broker.Port()));
  ASSERT_TRUE(ok.SendInt(200));
  EXPECT_EQ(ok.NextInt(), 10012);
  EXPECT_TRUE(broker.WaitForOutput("version received : 200\n"));

  TestClient old;
  ASSERT_TRUE(old.Connect(broker.Port()));
  ASSERT_TRUE(old.SendInt(199));
  EXPECT_EQ(old.NextInt(), 10013);
  EXPECT_TRUE(old.WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("version received : 199\n"));
  EXPECT_TRUE(broker.WaitForOutput("client service over ...\n"));
}

TEST_F(ProtocolTest, RequestCodesOutOfRangeAreRefusedAndClose) {
  // Requests run from 10001 to 10010, so 10000 and 10011 are the nearest values outside. 10012 is
  // a reply code and must not be taken as a request. A new client is needed per code because a
  // refusal closes the connection.
  for (int32_t code : {10000, 10011, 0, -1, 10012, 20000}) {
    SCOPED_TRACE(code);
    auto c = NewClient();
    EXPECT_EQ(c->Request(code), 10015);
    EXPECT_TRUE(c->WaitClosed());
  }
}

TEST_F(ProtocolTest, QuitEndsTheConversation) {
  auto c = NewClient();
  EXPECT_EQ(c->Request(10010), 10014);
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_TRUE(broker.WaitForOutput("client exited ...\n"));
  EXPECT_TRUE(broker.WaitForOutput("client service over ...\n"));
}

TEST_F(ProtocolTest, PublishWithAndWithoutConfirmation) {
  // One connection carries all three publications, which shows that an accepted one leaves the
  // conversation open. The empty text of the third counts as a valid publication.
  auto c = NewClient();
  EXPECT_EQ(c->Publish("price 10 ratio 2.5 name 'abc'", "p1", true),
            (V{10014, 10020, 10022, 10023}));
  // Without confirmation the replies stop at 10022. A stray 10023 would be read as the first reply
  // of the next publish and make that check fail.
  EXPECT_EQ(c->Publish("price 11", "p2", false), (V{10014, 10020, 10022}));
  // The next int after an unconfirmed publish is read as a request code.
  EXPECT_EQ(c->Publish("", "p3", true), (V{10014, 10020, 10022, 10023}));
  EXPECT_EQ(c->Request(10010), 10014);
  EXPECT_TRUE(c->WaitClosed());
}

TEST_F(ProtocolTest, WholePublishSentAtOnceIsServed) {
  auto c = NewClient();
  std::string bytes;
  // An int travels as its four bytes in the machine's own order. A string is its length as such an
  // int and then its bytes, with no terminator.
  auto addInt = [&](int32_t v) { bytes.append(reinterpret_cast<char*>(&v), 4); };
  auto addString = [&](const std::string& s) {
    addInt((int32_t)s.size());
    bytes += s;
  };
  addInt(10001);
  addString("price 10");
  addString("id-1");
  // Quit goes in the same write, so the broker must keep what it read beyond the publication and
  // serve it as the next request.
  addInt(10010);
  ASSERT_TRUE(c->SendRaw(bytes.data(), bytes.size()));
  // Values in a braced list are evaluated from left to right, so these calls read the replies in
  // order. As arguments of an ordinary function their order would not be fixed.
  EXPECT_EQ((V{c->NextInt(), c->NextInt(), c->NextInt(), c->NextInt(), c->NextInt()}),
            (V{10014, 10020, 10022, 10023, 10014}));
  EXPECT_TRUE(c->WaitClosed());
}

// Requests of every kind written ahead of their replies get the replies of
// the step-by-step conversation, in order, also past the broker's read and
// write buffers; a refusal at the end still reaches the client before the
// connection closes.
TEST_F(ProtocolTest, RequestsWrittenAheadGetEveryReplyInOrder) {
  auto c = NewClient();
  std::string bytes;
  V want;
  auto addInt = [&](int32_t v) { bytes.append(reinterpret_cast<char*>(&v), 4); };
  auto addString = [&](const std::string& s) {
    addInt((int32_t)s.size());
    bytes += s;
  };
  // Collects the replies that each request adds, in step with the bytes, so both lists must be
  // extended together when a request is added to the batch.
  auto expect = [&](V replies) { want.insert(want.end(), replies.begin(), replies.end()); };
  // A subscription in full: request, text, identifier, address, port and lifetime. The comma
  // operator runs the calls from left to right, which keeps the bytes in this order.
  addInt(10003), addString("x = 5"), addString("s1"), addString("127.0.0.1"), addInt(5000),
      addInt(60);
  expect({10014, 10016, 10018, 10019});
  for (int i = 0; i < 1500; i++) {
    // Every third publication asks for confirmation. Of 1500, 500 give four replies and 1000 give
    // three, 5000 ints or 20000 bytes.
    const bool ack = i % 3 == 0;
    addInt(ack ? 10001 : 10002), addString("x " + std::to_string(i)), addString("p");
    expect(ack ? V{10014, 10020, 10022, 10023} : V{10014, 10020, 10022});
  }
  // Unsubscribing by 10006 asks for no confirmation, so it gives two replies where a confirmed one
  // gives three.
  addInt(10006), addString("s1");
  expect({10014, 10024});
  addInt(10008), addString("127.0.0.1"), addInt(1);
  expect({10014, 10029, 10031});
  addInt(10009), addString("127.0.0.1"), addInt(1);
  expect({10014, 10032, 10033});
  // The malformed text must come last, since its refusal closes the connection. No identifier
  // follows it, because the broker stops after the text, and bytes left unread at a close can make
  // TCP reset the connection and lose replies already sent.
  addInt(10001), addString("price = 10");
  expect({10014, 10021});
  // About 30 KB of requests and 20 KB of replies.
  ASSERT_TRUE(c->SendRaw(bytes.data(), bytes.size()));
  V got;
  for (size_t i = 0; i < want.size(); i++) got.push_back(c->NextInt());
  EXPECT_EQ(want, got);
  EXPECT_TRUE(c->WaitClosed());
}

TEST_F(ProtocolTest, MalformedPublicationIsRefusedAndCloses) {
  // Three ways to fail: an operator where a value belongs, an attribute given twice, and a name
  // without a value.
  for (const char* text : {"price = 10", "price 10 price 11", "price 10 ratio"}) {
    SCOPED_TRACE(text);
    auto c = NewClient();
    EXPECT_EQ(c->Publish(text, "p", true), (V{10014, 10021}));
    EXPECT_TRUE(c->WaitClosed());
  }
  // The broker must report one error per text, hence the count of three.
  EXPECT_TRUE(broker.WaitForOutput("error in parsing publication ...\n", 3));
}

TEST_F(ProtocolTest, SubscribeWithAndWithoutConfirmation) {
  auto c = NewClient();
  EXPECT_EQ(c->Subscribe("x = 5 $and$ $not$ y < 2", "s1", "127.0.0.1", 5000, 60, true),
            (V{10014, 10016, 10018, 10019}));
  EXPECT_EQ(c->Subscribe("name $prefix$ 'ab'", "s2", "127.0.0.1", 5000, 60, false),
            (V{10014, 10016, 10018}));
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, MalformedSubscriptionIsRefusedBeforeItsDetails) {
  // The last text is well formed, but it compares x with an int and with a double, and this too is
  // refused as a parsing error.
  for (const char* text : {"x == 3", "", "x = 1 $and$", "(x = 1", "x = 1 $and$ x = 2.0"}) {
    SCOPED_TRACE(text);
    auto c = NewClient();
    // Only the text is sent: the broker answers and closes without
    // waiting for the identifier, address, port and lifetime.
    ASSERT_EQ(c->Request(10003), 10014);
    ASSERT_TRUE(c->SendString(text));
    EXPECT_EQ(c->NextInt(), 10017);
    EXPECT_TRUE(c->WaitClosed());
  }
  EXPECT_TRUE(broker.WaitForOutput("error in parsing subscription ...\n", 5));
}

TEST_F(ProtocolTest, UnsubscribeWithAndWithoutConfirmation) {
  auto c = NewClient();
  // No subscription was made here, yet the confirmed requests get 10025, even for an empty
  // identifier. The confirmation thus does not tell whether the identifier was known.
  EXPECT_EQ(c->Unsubscribe("s1", true), (V{10014, 10024, 10025}));
  EXPECT_EQ(c->Unsubscribe("never-subscribed", false), (V{10014, 10024}));
  EXPECT_EQ(c->Unsubscribe("", true), (V{10014, 10024, 10025}));
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, QueryAndCloseOfAnUnknownListener) {
  auto c = NewClient();
  // 10031 answers a query for a listener that is not connected. Closing such a listener still
  // gives 10033, the same reply as for a real one, so a client can close without asking first.
  EXPECT_EQ(c->Query("127.0.0.1", 1), (V{10014, 10029, 10031}));
  EXPECT_EQ(c->CloseListener("127.0.0.1", 1), (V{10014, 10032, 10033}));
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, ConnectQueryCloseAndReconnect) {
  TestListener listener;
  ASSERT_GT(listener.Port(), 0);
  auto c = NewClient();
  const int p = listener.Port();
  EXPECT_EQ(c->ConnectListener("127.0.0.1", p, 0), (V{10014, 10026, 10027}));
  EXPECT_TRUE(listener.WaitForConnections(1));
  EXPECT_EQ(c->Query("127.0.0.1", p), (V{10014, 10029, 10030}));
  // Another client sees the same connection; a second connect changes nothing.
  auto other = NewClient();
  // The connection belongs to the broker and not to the client that asked for it. A second connect
  // is answered with 10030, the reply that a query gives for a connected listener, instead of
  // 10027.
  EXPECT_EQ(other->ConnectListener("127.0.0.1", p, 0), (V{10014, 10026, 10030}));
  // Only the low 16 bits of the port count, so p + 65536 names the same connection as p.
  EXPECT_EQ(other->Query("127.0.0.1", p + 65536), (V{10014, 10029, 10030}));
  // The neighbouring port must be unknown. For p = 1 the port above is taken, since p - 1 would be
  // 0.
  EXPECT_EQ(other->Query("127.0.0.1", p == 1 ? 2 : p - 1), (V{10014, 10029, 10031}));
  EXPECT_EQ(c->CloseListener("127.0.0.1", p), (V{10014, 10032, 10033}));
  EXPECT_EQ(c->Query("127.0.0.1", p), (V{10014, 10029, 10031}));
  // A negative delay counts as no delay.
  EXPECT_EQ(c->ConnectListener("127.0.0.1", p, -1), (V{10014, 10026, 10027}));
  // Two in all: the first connection and the one made after the close. A connection made by the
  // other client's request would have been a third.
  EXPECT_TRUE(listener.WaitForConnections(2));
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, ConnectFailuresAnswerConnectNok) {
  // This listener is set up with 10013, the code for a refused version. The connection attempt
  // must then fail with 10028 and leave nothing behind for the query to find.
  TestListener refusing(10013);
  auto c = NewClient();
  EXPECT_EQ(c->ConnectListener("127.0.0.1", refusing.Port(), 0), (V{10014, 10026, 10028}));
  EXPECT_EQ(c->Query("127.0.0.1", refusing.Port()), (V{10014, 10029, 10031}));
  // Nothing listens on a port that was just released.
  int freePort;
  {
    TestListener gone;
    // The port is noted while the listener still holds it. The listener is gone at the end of the
    // block, so the number is most likely unused when the broker tries it.
    freePort = gone.Port();
  }
  EXPECT_EQ(c->ConnectListener("127.0.0.1", freePort, 0), (V{10014, 10026, 10028}));
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, ConnectToAnotherAddressIsRefusedByDefault) {
  TestListener listener;
  auto c = NewClient();
  // The same host written differently is not the client's own address.
  for (const char* address : {"127.000.000.001", "10.1.2.3", "", "not an address"}) {
    SCOPED_TRACE(address);
    // The same client makes all four attempts, so a refused address, unlike a malformed text, does
    // not end the conversation.
    EXPECT_EQ(c->ConnectListener(address, listener.Port(), 0), (V{10014, 10026, 10028}));
  }
  EXPECT_EQ(listener.Connections(), 0);
  EXPECT_EQ(c->Request(10010), 10014);
}

TEST_F(ProtocolTest, ClientThatLeavesMidPublicationEndsOnlyItsConversation) {
  {
    TestClient c;
    ASSERT_TRUE(c.Connect(broker.Port()));
    ASSERT_TRUE(c.Handshake());
    ASSERT_EQ(c.Request(10001), 10014);
    // Ten bytes are announced and three are sent before the client goes out of scope. The broker
    // is left in the middle of a string and must treat the closed connection as a reading error.
    ASSERT_TRUE(c.SendInt(10));
    ASSERT_TRUE(c.SendRaw("pri", 3));
  }
  EXPECT_TRUE(broker.WaitForOutput("error in reading publication ...\n"));
  EXPECT_TRUE(broker.WaitForOutput("client service over ...\n"));
  auto next = NewClient();
  EXPECT_EQ(next->Publish("price 10", "p", true), (V{10014, 10020, 10022, 10023}));
}

// A publication whose client leaves after its text was accepted, before
// its identifier, is never queued: only the later one is delivered.
class NotifyingTest : public BrokerTest {};

TEST_F(NotifyingTest, PublicationLeftBeforeItsIdentifierIsNotDelivered) {
  // The notifier has one thread, and the updates run at an interval of 1, so the subscription is
  // taken into the database soon after it is queued.
  StartBroker({"--port", "0", "--notify", "true", "--notThreadNum", "1", "--subUpdateInterval",
               "1"});
  TestListener listener;
  auto c = NewClient();
  EXPECT_EQ(c->ConnectListener("127.0.0.1", listener.Port(), 0), (V{10014, 10026, 10027}));
  EXPECT_EQ(c->Subscribe("price > 0", "s", "127.0.0.1", listener.Port(), 3600, true),
            (V{10014, 10016, 10018, 10019}));
  const std::string cycle = "subscription update completed ...\n";
  // The first cycle to end may have begun before the subscription was queued; the second cannot
  // have, so by then the subscription is in place.
  ASSERT_TRUE(broker.WaitForOutput(cycle, broker.CountOutput(cycle) + 2, 10000));
  const std::string over = "client service over ...\n";
  // The count is taken before the leaving client connects, so that the wait for one more line
  // below can be met by that client's end.
  const int served = broker.CountOutput(over);
  {
    auto leaving = NewClient();
    ASSERT_EQ(leaving->Request(10001), 10014);
    ASSERT_TRUE(leaving->SendString("price 1"));
    ASSERT_EQ(leaving->NextInt(), 10020);
  }
  // The second publication is sent after the broker is done with the leaving client. Had "price 1"
  // been queued, it would have been ahead of "price 2", and it matches the subscription as well.
  ASSERT_TRUE(broker.WaitForOutput(over, served + 1));
  EXPECT_EQ(c->Publish("price 2", "p", true), (V{10014, 10020, 10022, 10023}));
  ASSERT_TRUE(listener.WaitForDeliveries(1));
  std::vector<TestListener::Delivery> got = listener.Deliveries();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].pub, "price 2");
  EXPECT_EQ(got[0].subId, "s");
}

// Clients served at once each get their own exact replies.
TEST_F(ProtocolTest, ConcurrentClientsGetTheirOwnReplies) {
  const int kClients = 8, kRounds = 25;
  // Each thread writes to its own element, so no lock is needed. A vector<bool> would not do,
  // because its elements share bytes. A count above zero is the number of wrong replies, and -1
  // means that a connection could not be made.
  std::vector<int> wrong(kClients, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kClients; ++k) {
    // k is copied because the loop changes it while the threads run. The rest is held by
    // reference, which is valid since all threads are joined before the test ends.
    threads.emplace_back([&, k] {
      TestClient c;
      if (!c.Connect(broker.Port()) || !c.Handshake()) {
        wrong[k] = -1;
        return;
      }
      const std::string n = std::to_string(k);
      for (int i = 0; i < kRounds; ++i) {
        // Even rounds ask for confirmation and odd ones do not, so both forms run side by side
        // with those of the other clients.
        bool ack = i % 2 == 0;
        V pub = ack ? V{10014, 10020, 10022, 10023} : V{10014, 10020, 10022};
        V sub = ack ? V{10014, 10016, 10018, 10019} : V{10014, 10016, 10018};
        V unsub = ack ? V{10014, 10024, 10025} : V{10014, 10024};
        if (c.Publish("price " + n, "p" + n, ack) != pub) ++wrong[k];
        // Identifier, text and port are built from k, so the clients work on different
        // subscriptions at the same time.
        if (c.Subscribe("price > " + n, "s" + n, "127.0.0.1", 5000 + k, 60, ack) != sub) ++wrong[k];
        if (c.Unsubscribe("s" + n, ack) != unsub) ++wrong[k];
        if (c.Query("127.0.0.1", 1) != V{10014, 10029, 10031}) ++wrong[k];
        // The bad publication ends the connection on purpose, so each round closes with a new
        // connection and handshake, and clients come and go while the others are being served.
        if (c.Publish("price = " + n, "bad", true) != V{10014, 10021}) {
          ++wrong[k];
        } else if (!c.WaitClosed() || !c.Connect(broker.Port()) || !c.Handshake()) {
          wrong[k] = -1;
          return;
        }
      }
      if (c.Request(10010) != 10014) ++wrong[k];
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kClients, 0));
  EXPECT_TRUE(broker.Running());
}

TEST(ConnectAnyAddress, OptionAllowsAnyAddress) {
  pelkotest::BrokerProcess broker;
  ASSERT_TRUE(broker.Start({"--port", "0", "--connectAnyAddress", "true", "--ioTimeout", "3000"}))
      << broker.Error();
  TestListener listener;
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  ASSERT_TRUE(c.Handshake());
  // The padded spelling is refused without the option, as
  // ConnectToAnotherAddressIsRefusedByDefault shows. Here the connection is made.
  EXPECT_EQ(c.ConnectListener("127.000.000.001", listener.Port(), 0), (V{10014, 10026, 10027}));
  EXPECT_TRUE(listener.WaitForConnections(1));
  // Connections are named by the address text as given.
  EXPECT_EQ(c.Query("127.0.0.1", listener.Port()), (V{10014, 10029, 10031}));
  EXPECT_EQ(c.Query("127.000.000.001", listener.Port()), (V{10014, 10029, 10030}));
}

// A subscription's details reach the store as received: the port keeps its
// low 16 bits and the expiry is the receipt time plus the lifetime.
TEST(SubscriptionDetails, ReachTheStoreAsReceived) {
  pelkotest::BrokerProcess broker;
  ASSERT_TRUE(broker.Start({"--port", "0", "--subUpdateInterval", "1", "--ioTimeout", "3000"}))
      << broker.Error();
  TestClient c;
  ASSERT_TRUE(c.Connect(broker.Port()));
  ASSERT_TRUE(c.Handshake());
  // The time is read before and after the request, because the second in which the broker receives
  // it is unknown. The expiry must lie between before + 3600 and after + 3600.
  uint32_t before = (uint32_t)time(nullptr);
  // 65536 + 5000 = 70536 does not fit in 16 bits; its low 16 bits are 5000, the value looked for
  // in the store.
  EXPECT_EQ(c.Subscribe("x = 5", "sub-one", "127.0.0.1", 65536 + 5000, 3600, true),
            (V{10014, 10016, 10018, 10019}));
  uint32_t after = (uint32_t)time(nullptr);
  EXPECT_EQ(c.Subscribe("y > 2", "sub-two", "127.0.0.1", 40000, 3600, true),
            (V{10014, 10016, 10018, 10019}));
  // Wait (bounded) for a store copy that holds both records.
  std::string store;
  // Polls for up to 500 rounds with pauses of 10 ms. The second subscription is the one looked
  // for, since the store may be written once with just the first.
  for (int i = 0; i < 500 && store.find("sub-two") == std::string::npos; ++i) {
    // The store is kept under two names and either may hold the newer copy, so both are read in
    // each round. A file that does not exist reads as empty text.
    for (const char* name : {"/curr_subs.quarn-1", "/curr_subs.quarn-2"}) {
      std::ifstream in(broker.Dir() + name);
      std::stringstream ss;
      ss << in.rdbuf();
      if (ss.str().find("sub-two") != std::string::npos) store = ss.str();
    }
    if (store.empty()) usleep(10000);
  }
  ASSERT_NE(store.find("sub-two"), std::string::npos) << broker.Output();
  std::istringstream in(store);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 17u) << store;
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[2], "x = 5");
  EXPECT_EQ(lines[4], "sub-one");
  EXPECT_EQ(lines[6], "127.0.0.1");
  EXPECT_EQ(lines[7], "5000");
  uint32_t expiry = (uint32_t)std::stoul(lines[8]);
  EXPECT_GE(expiry, before + 3600);
  EXPECT_LE(expiry, after + 3600);
  // The second record's port, eight lines after the first one's at 7. The store writes ports as
  // signed 16-bit numbers, so 40000 appears as 40000 - 65536 = -25536.
  EXPECT_EQ(lines[15], "-25536");
}

}  // namespace
