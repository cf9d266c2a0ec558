/*
 * Moves 4-byte integers and byte strings over an IPv4 TCP connection, with one deadline for each
 * unit read or sent directly. Open and Accept serve the listening side and Connect the calling
 * side; both give a descriptor that the read and write methods share. Those methods go through
 * SendAll and RecvAll, which use the shared buffers once SetBuffered has been called and the
 * descriptor directly before that. Waiting for transfers is done by poll in WaitFor, and each send
 * or receive itself is non-blocking, so a slow peer cannot hold a call beyond its deadline.
 */
#include "PelkoSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pelko {

namespace {

// Atomic because one thread may set the value while others start transfers. A change counts from
// the next unit on, since a deadline already computed stays as it is.
std::atomic<int>& DefaultTimeout() {
  static std::atomic<int> value(30000);
  return value;
}

// The monotonic clock keeps deadlines right when the system's time of day is changed. 2 s and
// 500000000 ns give 2500.
long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void PelkoSocket::SetDefaultTimeout(int milliseconds) {
  DefaultTimeout().store(milliseconds);
}

int PelkoSocket::GetDefaultTimeout() { return DefaultTimeout().load(); }

// Only the exact value kUseDefault selects the shared default. SetTimeout(0) or SetTimeout(-1)
// therefore means no limit, not the default.
int PelkoSocket::EffectiveTimeout() const {
  return timeoutMs == kUseDefault ? DefaultTimeout().load() : timeoutMs;
}

bool PelkoSocket::Create() {
  sockfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return sockfd != INVALID_SOCKET;
}

bool PelkoSocket::Open(unsigned short port, int backlog) {
  if (!Create()) return false;
  int on = 1;
  // Lets a restarted broker bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(sockfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (bind(sockfd, (struct sockaddr*)&addr, sizeof addr) != 0 ||
      listen(sockfd, backlog) != 0) {
    close(sockfd);
    sockfd = INVALID_SOCKET;
    return false;
  }
  return true;
}

// Asks the system rather than remembering Open's argument, because port 0 lets the system choose.
// A result of 0 means closed or unknown.
unsigned short PelkoSocket::Localport() const {
  if (!IsOpen()) return 0;
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (getsockname(sockfd, (struct sockaddr*)&addr, &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

PelkoSocket PelkoSocket::Accept() {
  if (!IsOpen()) return PelkoSocket(INVALID_SOCKET);
  int fd;
  // A signal may interrupt the wait without any connection having failed, so only EINTR is
  // retried. Other errors give a closed socket, which the caller detects with IsOpen.
  do {
    fd = accept4(sockfd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PelkoSocket(INVALID_SOCKET);
  // Replies are single small units: send each at once.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return PelkoSocket(fd);
}

bool PelkoSocket::Connect(const std::string& ipAddress, unsigned short port) {
  if (!Create()) return false;
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = inet_addr(ipAddress.c_str());
  addr.sin_port = htons(port);
  // Connect without blocking so that the time-out bounds the wait.
  int flags = fcntl(sockfd, F_GETFL, 0);
  bool ok = flags >= 0 && fcntl(sockfd, F_SETFL, flags | O_NONBLOCK) == 0;
  if (ok) {
    int rc = connect(sockfd, (struct sockaddr*)&addr, sizeof addr);
    // After EINTR the connection attempt goes on in the background just as after EINPROGRESS, so
    // both wait for its outcome instead of calling connect again.
    if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
      int timeout = EffectiveTimeout();
      long long deadline = timeout > 0 ? NowMs() + timeout : -1;
      int err = 0;
      socklen_t len = sizeof err;
      // A failed attempt also ends the poll, so readiness alone proves nothing; SO_ERROR tells
      // whether the connection was made.
      ok = WaitFor(POLLOUT, deadline) &&
           getsockopt(sockfd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    } else {
      ok = rc == 0;
    }
  }
  // Puts the original flags back. A failure here counts as a failed connect, and the descriptor is
  // closed below like after any other failure.
  if (ok) ok = fcntl(sockfd, F_SETFL, flags) == 0;
  if (ok) {
    int on = 1;
    setsockopt(sockfd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (!ok) {
    close(sockfd);
    sockfd = INVALID_SOCKET;
  }
  return ok;
}

void PelkoSocket::Close() {
  if (!IsOpen()) return;
  // Must come before close, as buffered replies cannot be sent afterwards. Its result is dropped:
  // the socket closes either way.
  Flush();
  if (buffers) {
    buffers->inPos = buffers->inEnd = 0;
    buffers->out.clear();
  }
  close(sockfd);
  sockfd = INVALID_SOCKET;
}

std::string PelkoSocket::PeerAddress() const {
  if (!IsOpen()) return "";
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (getpeername(sockfd, (struct sockaddr*)&addr, &len) != 0 ||
      addr.sin_family != AF_INET)
    return "";
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text) == nullptr)
    return "";
  return text;
}

// Waits until the socket is ready for events or the deadline (-1: none)
// has passed.
bool PelkoSocket::WaitFor(short events, long long deadline) {
  for (;;) {
    int wait = -1;
    // The remaining time is computed anew in each round, so signals cannot stretch the wait. With
    // a deadline of 10000 and a clock at 9400, poll gets 600.
    if (deadline >= 0) {
      long long left = deadline - NowMs();
      if (left <= 0) return false;
      wait = left > INT_MAX ? INT_MAX : (int)left;
    }
    struct pollfd pfd;
    pfd.fd = sockfd;
    pfd.events = events;
    pfd.revents = 0;
    int rc = poll(&pfd, 1, wait);
    // Errors and hang-ups also count as ready; the send, receive or SO_ERROR query that follows
    // reports them.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

void PelkoSocket::SetBuffered() {
  if (!buffers) buffers = std::make_shared<Buffers>();
}

bool PelkoSocket::Flush() {
  if (!buffers || buffers->out.empty()) return true;
  std::string out;
  // Empties the shared buffer before sending, so a failed send leaves nothing behind to be sent
  // twice.
  out.swap(buffers->out);
  return SendNow(out.data(), out.size());
}

// With buffering, true may mean only that the bytes are queued; a send error then shows up in a
// later call that flushes. With 8188 bytes waiting, a 4-byte int reaches 8192 and triggers the
// flush.
bool PelkoSocket::SendAll(const void* data, size_t len) {
  if (!IsOpen()) return false;
  if (!buffers) return SendNow(data, len);
  buffers->out.append(static_cast<const char*>(data), len);
  return buffers->out.size() < OUT_BUFFER_LIMIT || Flush();
}

// One deadline covers all len bytes, however many sends they take. After false, part of the data
// may already be with the peer, so the stream may have stopped inside a unit.
bool PelkoSocket::SendNow(const void* data, size_t len) {
  if (!IsOpen()) return false;
  int timeout = EffectiveTimeout();
  long long deadline = timeout > 0 ? NowMs() + timeout : -1;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    if (!WaitFor(POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE, and
    // MSG_DONTWAIT takes just what fits now, leaving the waiting to WaitFor.
    ssize_t n = send(sockfd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    p += n;
    len -= (size_t)n;
  }
  return true;
}

long long PelkoSocket::UnitDeadline() const {
  int timeout = EffectiveTimeout();
  return timeout > 0 ? NowMs() + timeout : -1;
}

bool PelkoSocket::RecvAll(void* data, size_t len) { return RecvUntil(data, len, UnitDeadline()); }

bool PelkoSocket::RecvUntil(void* data, size_t len, long long deadline) {
  if (!IsOpen()) return false;
  char* p = static_cast<char*>(data);
  if (buffers) {
    Buffers& b = *buffers;
    if (b.in.size() != IN_BUFFER_SIZE) b.in.resize(IN_BUFFER_SIZE);
    while (len > 0) {
      // Serves what is buffered before receiving more. If 10 bytes are wanted and 6 are there,
      // these 6 are copied and the loop receives for the other 4.
      if (b.inPos < b.inEnd) {
        const size_t n = std::min(len, b.inEnd - b.inPos);
        memcpy(p, b.in.data() + b.inPos, n);
        p += n, len -= n, b.inPos += n;
        continue;
      }
      b.inPos = b.inEnd = 0;
      // Only a read that has to wait sends the replies written so far. After
      // a receive that did not fill the buffer, the peer is most likely
      // waiting for them: they go at once.
      ssize_t n = -1;
      // When the receive below is skipped, n stays -1 and this value sends control into the
      // flush-and-wait branch, as if the receive had found nothing.
      errno = EAGAIN;
      if (b.out.empty() || !b.lastShort)
        n = recv(sockfd, &b.in[0], IN_BUFFER_SIZE, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!Flush() || !WaitFor(POLLIN, deadline)) return false;
        n = recv(sockfd, &b.in[0], IN_BUFFER_SIZE, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      if (n > 0) b.inEnd = (size_t)n;
      // An error counts as short too. After an interrupted or empty receive the loop tries again
      // under the same deadline; 0 means the peer has closed its side.
      b.lastShort = n < (ssize_t)IN_BUFFER_SIZE;
      if (n == 0) return false;
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    }
    return true;
  }
  // Without buffers the receive asks for no more than the unit still needs, so bytes of the next
  // unit stay in the kernel.
  while (len > 0) {
    if (!WaitFor(POLLIN, deadline)) return false;
    ssize_t n = recv(sockfd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    p += n;
    len -= (size_t)n;
  }
  return true;
}

// The four bytes go out as they lie in memory, without byte order conversion, and ReadInt takes
// them back the same way.
bool PelkoSocket::WriteInt(int32_t value) { return SendAll(&value, sizeof value); }

// On failure *value keeps its old content, as it is assigned only after all four bytes have
// arrived.
bool PelkoSocket::ReadInt(int32_t* value) {
  int32_t v;
  if (!RecvAll(&v, sizeof v)) return false;
  *value = v;
  return true;
}

bool PelkoSocket::WriteULong(uint32_t value) { return SendAll(&value, sizeof value); }

bool PelkoSocket::ReadULong(uint32_t* value) {
  uint32_t v;
  if (!RecvAll(&v, sizeof v)) return false;
  *value = v;
  return true;
}

// Sends the first len bytes and no length, so the receiver must learn it separately. A len above
// the text's size is refused.
bool PelkoSocket::WriteString(const std::string& text, int len) {
  if (!IsOpen() || len < 0 || (size_t)len > text.size()) return false;
  if (len == 0) return true;
  return SendAll(text.data(), (size_t)len);
}

bool PelkoSocket::ReadString(std::string& text, int len) {
  if (!IsOpen() || len < 0 || len > PELKO_MAX_STRING_LEN) return false;
  // The buffer grows with the bytes that arrive, never ahead of them by more
  // than one chunk, so an announced length costs nothing by itself.
  const size_t kChunk = 64 * 1024;
  // Taken once for the whole string, so that many chunks do not each get a fresh time-out.
  const long long deadline = UnitDeadline();
  std::string buffer;
  size_t got = 0;
  while (got < (size_t)len) {
    size_t part = (size_t)len - got;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes.
    if (part > kChunk) part = kChunk;
    buffer.resize(got + part);
    if (!RecvUntil(&buffer[got], part, deadline)) return false;
    got += part;
  }
  // Only the bytes up to the first zero byte count.
  size_t end = buffer.find('\0');
  // All len bytes have been consumed by now, so the stream stands at the next unit even when the
  // text is cut: "ab", a zero byte and "cd" give "ab".
  if (end != std::string::npos) buffer.resize(end);
  text.swap(buffer);
  return true;
}

bool PelkoSocket::Watch(int seconds) {
  if (!IsOpen()) return false;
  // Poll sees only the kernel's data, so bytes already in the input buffer must be checked first.
  // The flush follows because the peer may be waiting for those replies before it sends.
  if (InputBuffered()) return true;
  if (!Flush()) return false;
  struct pollfd pfd;
  pfd.fd = sockfd;
  pfd.events = POLLIN;
  pfd.revents = 0;
  long long ms = (long long)seconds * 1000;
  // 3000000 seconds would be 3000000000 ms, more than an int holds, and is cut to 2147483647.
  // Negative seconds wait without limit, and 0 only looks.
  if (ms > INT_MAX) ms = INT_MAX;
  if (ms < 0) ms = -1;
  return poll(&pfd, 1, (int)ms) > 0;
}

}  // namespace pelko
