// Message records: what they copy, how they read from a socket and how
// they print.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "PelkoNotification.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "PelkoSocket.h"

using namespace pelko;

namespace {

// Prints through a record's Display and returns the text.
template <class Record>
std::string Printed(const Record& r) {
  // The stream allocates buf and sets buf and len when it is flushed or closed. They are therefore
  // read only after fclose, and the caller has to free the buffer.
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  r.Display(f);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

// A connected pair: the test writes raw bytes on one end, the record reads
// from the other through the wrapper.
class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    writer = fds[0];
    reader = PelkoSocket(fds[1]);
    // Tests that announce more bytes than they send wait this long, so the time-out is kept to 200
    // ms.
    reader.SetTimeout(200);
  }
  void TearDown() override {
    if (writer >= 0) close(writer);
    reader.Close();
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  }
  void SendString(const std::string& text) {
    // The length travels as four bytes in the host's own order, ahead of the text.
    int32_t len = (int32_t)text.size();
    Send(std::string(reinterpret_cast<char*>(&len), 4) + text);
  }
  // Sends a length with no text, so a test can announce a size that is negative, too large or
  // never fulfilled.
  void SendLength(int32_t len) { Send(std::string(reinterpret_cast<char*>(&len), 4)); }

  int writer = -1;
  PelkoSocket reader;
};

TEST_F(Wire, PublicationTextIsCutAtAZeroByteAndParsed) {
  PelkoPublication pub;
  // The explicit size carries the literal past its zero byte: 8 bytes of "price 10", the zero and
  // 5 more make 14, and all of them are sent.
  SendString(std::string("price 10\0 junk", 14));
  ASSERT_TRUE(pub.ReadFromSocket(reader));
  EXPECT_EQ(pub.GetPub(), "price 10");
  EXPECT_EQ(Printed(pub), "price 10");
  ASSERT_TRUE(pub.Parse());
  EXPECT_EQ(pub.GetIntAssigns().at("price"), 10);
}

TEST_F(Wire, FailedReadKeepsTheEarlierText) {
  PelkoSubscription sub;
  SendString("x = 5");
  ASSERT_TRUE(sub.ReadFromSocket(reader));
  SendLength(-1);
  EXPECT_FALSE(sub.ReadFromSocket(reader));
  // Ten bytes are announced and three arrive, so the read fails by time-out. The stored text must
  // change only after a complete read.
  SendLength(10);
  Send("abc");  // short, then silence
  EXPECT_FALSE(sub.ReadFromSocket(reader));
  ASSERT_NE(sub.GetSub(), nullptr);
  EXPECT_EQ(*sub.GetSub(), "x = 5");

  PelkoPublication pub;
  // This is 1048577, one more than 2 to the power of 20. The record has never been filled, so its
  // text must still be empty after the failure.
  SendLength((1 << 20) + 1);
  EXPECT_FALSE(pub.ReadFromSocket(reader));
  EXPECT_EQ(pub.GetPub(), "");
}

TEST_F(Wire, UnsubscriptionReadsAndPrintsItsIdentifier) {
  PelkoUnsubscription unsub;
  SendString("sub-7");
  ASSERT_TRUE(unsub.ReadFromSocket(reader));
  EXPECT_EQ(unsub.GetSubId(), "sub-7");
  EXPECT_EQ(Printed(unsub), "sub-7");
  SendLength(4097);
  EXPECT_FALSE(unsub.ReadFromSocket(reader));
  EXPECT_EQ(unsub.GetSubId(), "sub-7");
}

// Display prefers the parse tree, falls back to the text and prints nothing when it has neither.
// The test walks through these states by parsing and then freeing the parts one at a time.
TEST(Records, SubscriptionPrintsItsTreeElseItsText) {
  PelkoSubscription sub;
  EXPECT_EQ(Printed(sub), "");
  sub.SetSub("x = 5 $and$ $not$ y < 2");
  EXPECT_EQ(Printed(sub), "x = 5 $and$ $not$ y < 2");
  ASSERT_TRUE(sub.Parse());
  EXPECT_EQ(Printed(sub), "((x = 5) AND ( NOT (y < 2)))");
  EXPECT_EQ(sub.GetAttributes().size(), 2u);
  ASSERT_NE(sub.GetAtomics(), nullptr);
  // The two atomics are x = 5 and y < 2; the operators joining them are not counted.
  EXPECT_EQ(sub.GetAtomics()->size(), 2u);
  // Freed parts leave what an installed subscription keeps.
  sub.ClearSub();
  sub.FreeAtomics();
  EXPECT_EQ(sub.GetSub(), nullptr);
  EXPECT_EQ(sub.GetAtomics(), nullptr);
  EXPECT_EQ(Printed(sub), "((x = 5) AND ( NOT (y < 2)))");
  sub.FreeParseTree();
  EXPECT_EQ(sub.GetRoot(), nullptr);
  EXPECT_EQ(Printed(sub), "");
  // The attributes outlast the text, the atomics and the tree, so they must not depend on any of
  // those.
  EXPECT_EQ(sub.GetAttributes().size(), 2u);
}

// The port is kept as a signed 16-bit value: 70536 loses 65536 and becomes 5000, while 40000 reads
// back as 40000 - 65536 = -25536.
TEST(Records, SubscriptionKeepsTheLowSixteenBitsOfItsPort) {
  PelkoSubscription sub;
  sub.SetNotifyPort(65536 + 5000);
  EXPECT_EQ(sub.GetNotifyPort(), 5000);
  sub.SetNotifyPort(40000);
  EXPECT_EQ(sub.GetNotifyPort(), -25536);
}

TEST(Records, NotificationCopiesOutlivePublicationAndSubscription) {
  PelkoPublication* pub = new PelkoPublication();
  pub->SetPub("price 10");
  pub->SetId("pub-id");
  PelkoSubscription* sub = new PelkoSubscription();
  sub->SetSub("price > 5");
  sub->SetId("sub-id");
  sub->SetNotifyIPAddress("127.0.0.1");
  sub->SetNotifyPort(40000);
  PelkoNotification n(pub, sub);
  // Both sources are gone before the first getter runs, so the notification must own copies of all
  // it returns.
  delete pub;
  delete sub;
  EXPECT_EQ(n.GetIPAddress(), "127.0.0.1");
  // The subscription reports this port as -25536; the notification has to give back the unsigned
  // value.
  EXPECT_EQ(n.GetPort(), 40000);
  EXPECT_EQ(n.GetSubId(), "sub-id");
  EXPECT_EQ(n.GetPub(), "price 10");
}

}  // namespace
