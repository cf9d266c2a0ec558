// The socket wrapper over a connected pair on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "PelkoSocket.h"

using namespace pelko;

namespace {

// A listening wrapper, a raw peer and the accepted wrapper.
class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    PelkoSocket::SetDefaultTimeout(2000);
    // Port 0 lets the system pick a free port, which Localport then reports for the peer to
    // connect to.
    ASSERT_TRUE(server.Open(0, 4));
    ASSERT_GT(server.Localport(), 0);
    peer = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.Localport());
    // The kernel completes the connection through the listen backlog, so connect can return before
    // Accept is called and one thread is enough.
    ASSERT_EQ(connect(peer, (struct sockaddr*)&addr, sizeof addr), 0);
    conn = server.Accept();
    ASSERT_TRUE(conn.IsOpen());
  }
  void TearDown() override {
    // Tests that close the peer themselves set it to -1, which keeps the descriptor from being
    // closed twice.
    if (peer >= 0) close(peer);
    conn.Close();
    server.Close();
  }
  void PeerSend(const void* data, size_t len) {
    // MSG_NOSIGNAL turns a send on a broken connection into an error return, where SIGPIPE would
    // end the test process.
    ASSERT_EQ(send(peer, data, len, MSG_NOSIGNAL), (ssize_t)len);
  }
  void PeerSendInts(std::initializer_list<int32_t> values) {
    // All values go out in one send, so several units can reach the reader in a single receive.
    std::string units;
    for (int32_t v : values) units.append(reinterpret_cast<const char*>(&v), 4);
    PeerSend(units.data(), units.size());
  }
  // What the peer receives within two seconds, up to len bytes.
  std::string PeerRecv(size_t len) {
    // The time-out applies to each recv call and starts anew after every piece that arrives.
    struct timeval tv = {2, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got(len, '\0');
    size_t have = 0;
    while (have < len) {
      const ssize_t n = recv(peer, &got[have], len - have, 0);
      if (n <= 0) break;
      have += (size_t)n;
    }
    // Cuts the string to what really came, so a short reply fails the caller's comparison instead
    // of being padded with zeros.
    got.resize(have);
    return got;
  }
  static std::string Ints(std::initializer_list<int32_t> values) {
    std::string units;
    for (int32_t v : values) units.append(reinterpret_cast<const char*>(&v), 4);
    return units;
  }

  PelkoSocket server;
  PelkoSocket conn;
  int peer = -1;
};

TEST_F(SocketPair, IntsAndLongsTravelAsFourBytes) {
  ASSERT_TRUE(conn.WriteInt(-2));
  // The value is above the largest signed 32-bit number, 2147483647, so it shows that the unsigned
  // range survives.
  ASSERT_TRUE(conn.WriteULong(4000000000u));
  unsigned char bytes[8];
  ASSERT_EQ(recv(peer, bytes, 8, MSG_WAITALL), 8);
  int32_t i;
  uint32_t u;
  memcpy(&i, bytes, 4);
  memcpy(&u, bytes + 4, 4);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(u, 4000000000u);
}

TEST_F(SocketPair, IntSplitInTwoPiecesIsReadWhole) {
  int32_t v = 10012;
  const char* b = reinterpret_cast<const char*>(&v);
  PeerSend(b, 2);
  usleep(30000);
  PeerSend(b + 2, 2);
  int32_t got = 0;
  ASSERT_TRUE(conn.ReadInt(&got));
  EXPECT_EQ(got, 10012);
}

TEST_F(SocketPair, StringsEndAtTheirFirstZeroByte) {
  PeerSend("a\0c", 3);
  std::string text = "old";
  ASSERT_TRUE(conn.ReadString(text, 3));
  EXPECT_EQ(text, "a");
  // A length of 0 succeeds without any further bytes from the peer and replaces the earlier text
  // with an empty one.
  ASSERT_TRUE(conn.ReadString(text, 0));
  EXPECT_EQ(text, "");
}

TEST_F(SocketPair, BadLengthsFailWithoutReading) {
  PeerSend("abcd", 4);
  std::string text = "kept";
  EXPECT_FALSE(conn.ReadString(text, -1));
  EXPECT_FALSE(conn.ReadString(text, PELKO_MAX_STRING_LEN + 1));
  EXPECT_EQ(text, "kept");
  // Getting all four bytes now proves that the two refused reads consumed nothing.
  ASSERT_TRUE(conn.ReadString(text, 4));
  EXPECT_EQ(text, "abcd");
}

TEST_F(SocketPair, ReadsFailWhenThePeerClosesOrStaysSilent) {
  conn.SetTimeout(100);
  int32_t v;
  EXPECT_FALSE(conn.ReadInt(&v));  // silent peer: time-out
  PeerSend("ab", 2);
  close(peer);
  peer = -1;
  // Half a unit followed by the end of the stream counts as a failure, just like no data at all.
  EXPECT_FALSE(conn.ReadInt(&v));  // two bytes, then the end
}

TEST_F(SocketPair, WritingToAResetPeerFailsWithoutEndingTheProcess) {
  // Lingering for zero seconds makes close reset the connection instead of ending it in the normal
  // way.
  struct linger lg = {1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(peer);
  peer = -1;
  usleep(20000);
  bool failed = false;
  // A write may still succeed before the reset is noticed, so the test allows up to 100 tries for
  // the first failure.
  for (int i = 0; i < 100 && !failed; ++i) failed = !conn.WriteInt(1);
  EXPECT_TRUE(failed);
}

// A peer that waits for each reply before it sends more gets every reply
// written before the buffered socket has to wait for its next unit.
TEST_F(SocketPair, BufferedRepliesLeaveBeforeAReadWaits) {
  conn.SetBuffered();
  int32_t last = 0;
  bool ok = true;
  std::thread server([&] {
    for (int i = 0; i < 3 && ok; i++) {
      int32_t v = 0;
      ok = conn.ReadInt(&v) && conn.WriteInt(v + 1);
    }
    // No input is left at this fourth read, so it must send 11, 21 and 31 before it waits. The
    // peer sends 40 only after trying to collect those twelve bytes.
    ok = ok && conn.ReadInt(&last);
  });
  PeerSendInts({10, 20, 30});
  EXPECT_EQ(Ints({11, 21, 31}), PeerRecv(12));
  PeerSendInts({40});
  server.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(40, last);
}

TEST_F(SocketPair, BufferedCopiesShareBothDirections) {
  conn.SetBuffered();
  PelkoSocket copy = conn;
  PeerSendInts({1, 2, 3});
  int32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(conn.ReadInt(&a));
  // The first read may already have pulled all three ints into the buffer. The copy can find the 2
  // only if both wrappers share that buffer.
  ASSERT_TRUE(copy.ReadInt(&b));
  ASSERT_TRUE(conn.ReadInt(&c));
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  EXPECT_EQ(3, c);
  ASSERT_TRUE(copy.WriteInt(7));
  ASSERT_TRUE(conn.WriteInt(8));
  // One Flush through the copy must also send the 8 written through conn, after the 7.
  ASSERT_TRUE(copy.Flush());
  EXPECT_EQ(Ints({7, 8}), PeerRecv(8));
}

// Output waits for a read, Flush, Close or the buffer's bound, whichever
// comes first; the bytes arrive whole and in order.
TEST_F(SocketPair, BufferedOutputLeavesAtItsBoundAndAtClose) {
  conn.SetBuffered();
  // Ten ints beyond the bound make 40 extra bytes when the limit is a multiple of four. Reaching
  // the bound sends the first part, and Close sends the rest.
  const size_t units = PelkoSocket::OUT_BUFFER_LIMIT / 4 + 10;
  std::string want;
  for (size_t i = 0; i < units; i++) {
    ASSERT_TRUE(conn.WriteInt((int32_t)i));
    want += Ints({(int32_t)i});
  }
  EXPECT_EQ(want.substr(0, PelkoSocket::OUT_BUFFER_LIMIT),
            PeerRecv(PelkoSocket::OUT_BUFFER_LIMIT));
  conn.Close();
  // Asks for more than is left, so the receive runs until the connection ends and would also
  // reveal surplus bytes.
  EXPECT_EQ(want.substr(PelkoSocket::OUT_BUFFER_LIMIT), PeerRecv(want.size()));
}

TEST_F(SocketPair, BufferedReadsTakeUnitsAcrossReceivesAndLongStrings) {
  conn.SetBuffered();
  struct Case {
    size_t length;
    bool split;  // the int's bytes come in two sends
  } cases[] = {{0, false}, {3, true}, {PelkoSocket::IN_BUFFER_SIZE - 5, false},
               {3 * PelkoSocket::IN_BUFFER_SIZE + 7, true}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // The repeating alphabet makes a lost or displaced piece show up, which a run of equal letters
    // would hide.
    for (size_t i = 0; i < c.length; i++) text[i] = (char)('a' + i % 26);
    const std::string len = Ints({(int32_t)c.length});
    // The peer sends from its own thread because a long text can fill the kernel's buffers and
    // block until conn reads.
    std::thread peerSide([&] {
      if (c.split) {
        PeerSend(len.data(), 1);
        usleep(20000);
        PeerSend(len.data() + 1, 3);
      } else {
        PeerSend(len.data(), 4);
      }
      PeerSend(text.data(), text.size());
    });
    int32_t got = -1;
    std::string read;
    // The length must be read first, since it sets the size of the string read. All cases share
    // one connection, so bytes left over from one would upset the next.
    EXPECT_TRUE(conn.ReadInt(&got) && conn.ReadString(read, got)) << c.length;
    peerSide.join();
    EXPECT_EQ((int32_t)c.length, got);
    // Comparing inside EXPECT_TRUE keeps the long texts out of a failure message, which shows just
    // the length.
    EXPECT_TRUE(read == text) << c.length;
  }
}

TEST(Socket, ClosedSocketFailsEveryTransfer) {
  PelkoSocket s(INVALID_SOCKET);
  int32_t i;
  uint32_t u;
  std::string text;
  EXPECT_FALSE(s.IsOpen());
  EXPECT_FALSE(s.WriteInt(1));
  EXPECT_FALSE(s.ReadInt(&i));
  EXPECT_FALSE(s.WriteULong(1));
  EXPECT_FALSE(s.ReadULong(&u));
  EXPECT_FALSE(s.WriteString("x", 1));
  EXPECT_FALSE(s.ReadString(text, 1));
  EXPECT_EQ(s.Localport(), 0);
  EXPECT_FALSE(s.Accept().IsOpen());
  // Closing a wrapper that is already closed must be harmless.
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}

TEST(Socket, ConnectToAClosedPortFails) {
  PelkoSocket probe;
  ASSERT_TRUE(probe.Open(0, 1));
  // The port was free a moment ago and its listener is closed before the attempt, so the
  // connection is expected to be refused.
  unsigned short port = probe.Localport();
  probe.Close();
  PelkoSocket s;
  EXPECT_FALSE(s.Connect("127.0.0.1", port));
  EXPECT_FALSE(s.IsOpen());
}

}  // namespace
