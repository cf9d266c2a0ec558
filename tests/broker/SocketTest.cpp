// The socket wrapper over a connected pair on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "QuarnSocket.h"

namespace {

// A listening wrapper, a raw peer and the accepted wrapper.
class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    QuarnSocket::SetDefaultTimeout(2000);
    ASSERT_TRUE(server.Open(0, 4));
    ASSERT_GT(server.Localport(), 0);
    peer = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.Localport());
    ASSERT_EQ(connect(peer, (struct sockaddr*)&addr, sizeof addr), 0);
    conn = server.Accept();
    ASSERT_TRUE(conn.IsOpen());
  }
  void TearDown() override {
    if (peer >= 0) close(peer);
    conn.Close();
    server.Close();
  }
  void PeerSend(const void* data, size_t len) {
    ASSERT_EQ(send(peer, data, len, MSG_NOSIGNAL), (ssize_t)len);
  }

  QuarnSocket server;
  QuarnSocket conn;
  int peer = -1;
};

TEST_F(SocketPair, IntsAndLongsTravelAsFourBytes) {
  ASSERT_TRUE(conn.WriteInt(-2));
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
  ASSERT_TRUE(conn.ReadString(text, 0));
  EXPECT_EQ(text, "");
}

TEST_F(SocketPair, BadLengthsFailWithoutReading) {
  PeerSend("abcd", 4);
  std::string text = "kept";
  EXPECT_FALSE(conn.ReadString(text, -1));
  EXPECT_FALSE(conn.ReadString(text, QUARN_MAX_STRING_LEN + 1));
  EXPECT_EQ(text, "kept");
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
  EXPECT_FALSE(conn.ReadInt(&v));  // two bytes, then the end
}

TEST_F(SocketPair, WritingToAResetPeerFailsWithoutEndingTheProcess) {
  struct linger lg = {1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(peer);
  peer = -1;
  usleep(20000);
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) failed = !conn.WriteInt(1);
  EXPECT_TRUE(failed);
}

TEST(Socket, ClosedSocketFailsEveryTransfer) {
  QuarnSocket s(INVALID_SOCKET);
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
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}

TEST(Socket, ConnectToAClosedPortFails) {
  QuarnSocket probe;
  ASSERT_TRUE(probe.Open(0, 1));
  unsigned short port = probe.Localport();
  probe.Close();
  QuarnSocket s;
  EXPECT_FALSE(s.Connect("127.0.0.1", port));
  EXPECT_FALSE(s.IsOpen());
}

}  // namespace
