// zorva without ZORVAROOT: the prover cannot start, the run ends with the
// prover's fatal message, and the shell that ran it carries on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string RunShell(const std::string& script) {
  std::string out;
  FILE* p = popen(script.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Zorva, WithoutRootTheProverStopsTheRunAndTheShellSurvives) {
  const char* build = std::getenv("ZORVA_BUILD");
  ASSERT_NE(build, nullptr);
  std::string out = RunShell(std::string("d=$(mktemp -d) && cd \"$d\" && env -u ZORVAROOT '") +
                             build + "/zorva' --verbose 2 </dev/null 2>&1; echo \"status $?\"; cd / && rm -rf \"$d\"; " +
                             "echo \"shell survived\"");
  std::string want = std::string("ZORVA version 1.0 ...\nCommand Line: ") + build +
                     "/zorva --verbose 2 \nERROR: ZORVAROOT not set ... Aborting ...\nterminating normally "
                     "...\nstatus 1\nshell survived\n";
  EXPECT_EQ(out, want);
}

}  // namespace
