// Helpers of the automaton tests: captured output, fatal-message patterns
// and a scratch directory.
#ifndef ZORVA_TESTS_LEARNTESTUTIL_H
#define ZORVA_TESTS_LEARNTESTUTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zorva {
namespace test {

// What body printed on standard output.
inline std::string Out(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

// A regular expression that matches text literally.
inline std::string Lit(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

// Runs body with standard output sent to standard error, so that a death
// test can match the fatal message.
inline void Fatally(const std::function<void()>& body) {
  dup2(2, 1);
  body();
}

inline std::vector<std::string> Split(const std::string& w) {
  std::istringstream in(w);
  std::vector<std::string> r;
  std::string x;
  while (in >> x) r.push_back(x);
  return r;
}

inline std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Write(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Each test runs in a fresh directory of its own.
class InScratchDir : public testing::Test {
 protected:
  std::string dir, home;
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    home = buf;
    char templ[] = "/tmp/learn_test_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::filesystem::remove_all(dir);
  }
};

}  // namespace test
}  // namespace zorva

#endif
