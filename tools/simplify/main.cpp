// Line-protocol prover: prints the prompt '>', then answers each line of
// standard input with one reply ending in '>'.
//   ZORVA_SIMPLIFY_TIMEOUT  per-query limit in milliseconds (default 3000)
//   ZORVA_SIMPLIFY_LOG      file that receives every line and its answer
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimplifyCore.h"

namespace {

unsigned TimeoutSetting() {
  const char* t = std::getenv("ZORVA_SIMPLIFY_TIMEOUT");
  if (!t || !*t) return 3000;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(t, &end, 10);
  if (errno || *end || v > 3600000UL) return 3000;
  return static_cast<unsigned>(v);
}

void Put(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(1, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::exit(0);  // the reader is gone
    done += static_cast<size_t>(n);
  }
}

// Lines of standard input. The next line usually follows a reply within
// microseconds, so the reader polls briefly before it blocks: waking a
// blocked process costs more than the query itself on many hosts.
class LineReader {
 public:
  LineReader() { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); }

  bool Next(std::string& line) {
    for (;;) {
      size_t nl = buf.find('\n', start);
      if (nl != std::string::npos) {
        line.assign(buf, start, nl - start);
        start = nl + 1;
        if (start > 65536) {
          buf.erase(0, start);
          start = 0;
        }
        return true;
      }
      if (eof) {
        if (start >= buf.size()) return false;
        line.assign(buf, start, std::string::npos);
        start = buf.size();
        return true;
      }
      Fill();
    }
  }

 private:
  std::string buf;
  size_t start = 0;
  bool eof = false;

  void Fill() {
    using Clock = std::chrono::steady_clock;
    auto spinUntil = Clock::now() + std::chrono::microseconds(200);
    char chunk[65536];
    for (;;) {
      ssize_t n = read(0, chunk, sizeof chunk);
      if (n > 0) {
        buf.append(chunk, static_cast<size_t>(n));
        return;
      }
      if (n == 0) {
        eof = true;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        eof = true;
        return;
      }
      if (Clock::now() < spinUntil) continue;
      pollfd p = {0, POLLIN, 0};
      poll(&p, 1, -1);
    }
  }
};

}  // namespace

int main(int, char**) {
  // "-nosc" is the only option; there is nothing it changes here.
  FILE* log = nullptr;
  if (const char* l = std::getenv("ZORVA_SIMPLIFY_LOG"))
    if (*l) log = std::fopen(l, "a");

  simplify::Prover prover(TimeoutSetting());
  Put(">");
  LineReader in;
  std::string line;
  while (in.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string answer = prover.Answer(line);
    // Logged before the reply: the reader may kill this process as soon as
    // it has its answer.
    if (log) {
      std::string note = answer.empty() ? "(pushed)" : answer;
      if (!prover.LastReason().empty()) note += " (" + prover.LastReason() + ")";
      std::fprintf(log, "%s\n  %s\n", line.c_str(), note.c_str());
      std::fflush(log);
    }
    Put(answer.empty() ? std::string(">") : answer + "\n>");
    // A solver left unusable is replaced while the reader is busy.
    prover.Recover();
  }
  if (log) std::fclose(log);
  return 0;
}
