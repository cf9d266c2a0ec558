// One IPv4 TCP socket: 4-byte ints and unsigned longs and length-given
// byte strings, each moved completely or not at all.
#ifndef PELKO_SOCKET_H
#define PELKO_SOCKET_H

#include <cstdint>
#include <memory>
#include <string>

#include "PelkoProtocol.h"

namespace pelko {

class PelkoSocket {
 public:
  PelkoSocket(int fd = INVALID_SOCKET) : sockfd(fd), timeoutMs(kUseDefault) {}

  bool Create();
  bool Open(unsigned short port, int backlog);
  unsigned short Localport() const;
  PelkoSocket Accept();
  bool Connect(const std::string& ipAddress, unsigned short port);
  bool IsOpen() const { return sockfd != INVALID_SOCKET; }
  void Close();

  bool WriteInt(int32_t value);
  bool ReadInt(int32_t* value);
  bool WriteULong(uint32_t value);
  bool ReadULong(uint32_t* value);
  bool WriteString(const std::string& text, int len);
  // Fails on a negative length or one above PELKO_MAX_STRING_LEN.
  bool ReadString(std::string& text, int len);
  bool Watch(int seconds);

  // From now on, this socket and its copies share one input and one output
  // buffer: reads take what has already arrived, many units per receive,
  // and writes wait in the output buffer until a read would have to wait,
  // the buffer passes OUT_BUFFER_LIMIT bytes, Flush or Close. The bytes
  // and their order are as without buffering.
  void SetBuffered();
  // Sends what waits in the output buffer; false when that fails.
  bool Flush();
  // Whether bytes that have arrived wait in the input buffer.
  bool InputBuffered() const { return buffers && buffers->inPos < buffers->inEnd; }

  static const size_t IN_BUFFER_SIZE = 16384;
  static const size_t OUT_BUFFER_LIMIT = 8192;

  // Dotted-decimal address of the connected peer; empty when unknown.
  std::string PeerAddress() const;
  sockfdType GetFd() const { return sockfd; }

  // Longest time, in milliseconds, that one unit (int, unsigned long or
  // string) may take to move; 0 or less waits without a limit. The default
  // applies to every socket without a time-out of its own; it starts at
  // 30000 and the broker sets it from its --ioTimeout option.
  static void SetDefaultTimeout(int milliseconds);
  static int GetDefaultTimeout();
  void SetTimeout(int milliseconds) { timeoutMs = milliseconds; }

 private:
  struct Buffers {
    // What has arrived and is not read yet: in[inPos, inEnd).
    std::string in;
    size_t inPos = 0;
    size_t inEnd = 0;
    // The last receive took less than IN_BUFFER_SIZE bytes.
    bool lastShort = true;
    std::string out;
  };

  bool SendAll(const void* data, size_t len);
  bool SendNow(const void* data, size_t len);
  bool RecvAll(void* data, size_t len);
  // As RecvAll, with the deadline (-1: none) given.
  bool RecvUntil(void* data, size_t len, long long deadline);
  // The deadline of one unit started now; -1 without a time-out.
  long long UnitDeadline() const;
  bool WaitFor(short events, long long deadline);
  int EffectiveTimeout() const;

  static const int kUseDefault = -1000000;

  sockfdType sockfd;
  int timeoutMs;
  std::shared_ptr<Buffers> buffers;
};

}  // namespace pelko

#endif
