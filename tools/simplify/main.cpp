// Line-protocol prover: prints the prompt '>', then answers each line of
// standard input with one reply ending in '>'.
//   ZORVA_SIMPLIFY_TIMEOUT  per-query limit in milliseconds (default 3000)
//   ZORVA_SIMPLIFY_LOG      file that receives every line and its answer
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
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
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // "-nosc" is the only option; there is nothing it changes here.
  for (int i = 1; i < argc; ++i) (void)argv[i];
  std::ios::sync_with_stdio(false);

  FILE* log = nullptr;
  if (const char* l = std::getenv("ZORVA_SIMPLIFY_LOG"))
    if (*l) log = std::fopen(l, "a");

  simplify::Prover prover(TimeoutSetting());
  Put(">");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string answer = prover.Answer(line);
    if (log) {
      std::string note = answer.empty() ? "(pushed)" : answer;
      if (!prover.LastReason().empty()) note += " (" + prover.LastReason() + ")";
      std::fprintf(log, "%s\n  %s\n", line.c_str(), note.c_str());
      std::fflush(log);
    }
    Put(answer.empty() ? std::string(">") : answer + "\n>");
  }
  if (log) std::fclose(log);
  return 0;
}
