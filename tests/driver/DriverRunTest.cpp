// Runs of the built checker in a fresh directory, with the stand-in prover
// of fakeroot/ and the stand-in dot of tests/fakebin.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "Child.h"

using drvtest::FileExists;
using drvtest::ReadFile;
using drvtest::WriteFile;

namespace {

// An unset variable gives an empty string, since a std::string must not be built from the null
// pointer that getenv returns then.
std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

std::string Source(const std::string& rel) {
  return drvtest::SourceDir() + "/" + rel;
}

void Pause(int ms) {
  // The rest goes into nanoseconds because tv_nsec must stay below one second: 1500 ms becomes 1 s
  // and 500000000 ns.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// A started child and the read end of its output pipe. Finish takes a pid below 1 as "nothing was
// started".
struct Proc {
  pid_t pid = -1;
  int out = -1;
};

// Starts the checker in dir with args as its words and returns without waiting, so that a test can
// send signals to it before calling Finish. rootDir names the directory under tests/driver that
// ZORVAROOT points to.
Proc Start(const std::string& dir, const std::vector<std::string>& args,
           const std::string& rootDir = "fakeroot") {
  int fds[2];
  Proc r;
  if (pipe(fds) != 0) return r;
  std::string zorva = drvtest::BuildDir() + "/zorva";
  std::string root = Source("tests/driver/" + rootDir);
  // The fakebin directory stands first, so its programs are found before installed ones of the
  // same name.
  std::string path = Source("tests/fakebin") + ":" + Env("PATH");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // Only standard output goes to the pipe. Input reads as empty and error output is dropped, so
    // neither can disturb the compared text.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    // _exit leaves the forked copy at once, without running the test program's exit handlers or
    // flushing its copied buffers. Status 99 means the directory could not be entered, 127 that
    // the checker could not be executed.
    if (chdir(dir.c_str()) != 0) _exit(99);
    setenv("ZORVAROOT", root.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(zorva.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer after the last word.
    argv.push_back(nullptr);
    execv(zorva.c_str(), argv.data());
    _exit(127);
  }
  // The parent must give up its copy of the write end, or reading the pipe would never reach the
  // end of the file.
  close(fds[1]);
  r.pid = pid;
  r.out = fds[0];
  return r;
}

// Waits at most 20 seconds; returns the status (128 + signal when killed)
// and the output.
drvtest::ChildResult Finish(Proc r) {
  if (r.pid <= 0) return {-1, ""};
  int st = 0;
  for (int i = 0; i < 2000; ++i) {
    if (waitpid(r.pid, &st, WNOHANG) == r.pid) break;
    // The last round kills the child and reaps it with a blocking wait, so st is set on this path
    // too and the status becomes 128 + 9 = 137.
    if (i == 1999) {
      kill(r.pid, SIGKILL);
      waitpid(r.pid, &st, 0);
    }
    Pause(10);
  }
  std::string out = drvtest::ReadAll(r.out);
  return {drvtest::ExitStatus(st), out};
}

// The prover's own progress lines vary with the prover; they are dropped.
std::string Filter(const std::string& s) {
  std::string r, line;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\n', i);
    // A last line without a newline runs to the end of the text; i then becomes s.size() and the
    // loop ends.
    if (j == std::string::npos) j = s.size() - 1;
    line = s.substr(i, j - i + 1);
    // 17 is the length of the prefix, its closing blank included. A shorter line compares unequal
    // and is kept.
    if (line.compare(0, 17, "Simplify process ") != 0) r += line;
    i = j + 1;
  }
  return drvtest::MaskTimes(r);
}

// Gives each test a directory of its own, which is removed even when an ASSERT ends the test
// early. The checker runs in it, so relative file names on its command line and its backup land
// there.
class DriverRun : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }
  std::string dir;
};

// The restore file is a FIFO, which holds the checker inside its reading of the file for as long
// as the test wants. That makes the moment of the interrupt controllable.
TEST_F(DriverRun, InterruptDuringARunWritesNoBackup) {
  std::string fifo = dir + "/slow.backup";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);  // the checker may be gone when we write
  Proc run = Start(dir, {"--backup", "--restore", "--restoreFile", "slow.backup"});
  ASSERT_GT(run.pid, 0);
  // Once the checker holds the read end it is waiting for the file's text.
  int w = -1;
  for (int i = 0; i < 1000 && w < 0; ++i) {
    // A non-blocking open for writing fails as long as no process has the FIFO open for reading,
    // so success shows that the checker has reached the file. The loop tries for about 10 seconds.
    w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w < 0) Pause(10);
  }
  ASSERT_GE(w, 0);
  Pause(50);
  kill(run.pid, SIGINT);
  Pause(200);
  // Should the signal have come before the read began, the next text
  // reaches the next safe point.
  ssize_t n = write(w, "options {", 9);
  (void)n;
  // w stays open until the checker has ended. Closing it earlier would show the reader an end of
  // file, and the run could go on for that reason instead of ending by the signal.
  auto r = Finish(run);
  close(w);
  // 128 + 2, the number of SIGINT.
  EXPECT_EQ(r.status, 130);
  const std::string end = "received signal 2 ...\n";
  // The sizes are unsigned, so a shorter output would make the subtraction below wrap round; the
  // test has to stop here first.
  ASSERT_GE(r.out.size(), end.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  EXPECT_EQ(r.out.find("terminating normally"), std::string::npos);
  // The run was given --backup, so only the interrupt accounts for the missing file.
  EXPECT_FALSE(FileExists(dir + "/zorva.backup"));
}

// Runs with interruptroot in place of fakeroot and sends no signal from here; the checker must
// still end as interrupted by signal 2.
TEST_F(DriverRun, InterruptDuringTheProverStart) {
  auto r = Finish(Start(dir, {"--backup", "--stat", "--abstraction", "A"},
                        "interruptroot"));
  EXPECT_EQ(r.status, 130);
  std::string out = Filter(r.out);
  // Every running timer is stopped first, so the statistics still print.
  EXPECT_NE(out.find("total input processing time = T milliseconds\n"),
            std::string::npos)
      << out;
  const std::string end =
      "number of formulas stored in cache = 0\nreceived signal 2 ...\n";
  // The signal's line must follow the last line of the statistics directly, with no normal closing
  // line between or after them.
  ASSERT_GE(out.size(), end.size()) << out;
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(out.find("inputs processed"), std::string::npos);
  EXPECT_FALSE(FileExists(dir + "/zorva.backup"));
}

TEST_F(DriverRun, ClosingLines) {
  const std::string banner = "ZORVA version 1.0 ...\nCommand Line: " +
                             drvtest::BuildDir() + "/zorva ";
  // A run that checks nothing fails; one that asked only for parsing ends
  // normally.
  struct {
    // The words after the program's name; the banner repeats them with a blank after each, hence
    // the blank before its newline.
    std::vector<std::string> args;
    // The expected texts also show the effect of --verbose: at 1 the "inputs processed" line is
    // gone, and at 0 the message about the missing abstraction as well, while the banner and the
    // closing line remain.
    int status;
    std::string out;
  } cases[] = {
      {{"--abstraction", "X", "--parse"}, 0,
       banner + "--abstraction X --parse \ninputs processed ...\n"
                "abstraction X not found ...\nterminating normally ...\n"},
      {{"--abstraction", "X"}, 1,
       banner + "--abstraction X \ninputs processed ...\n"
                "abstraction X not found ...\nterminating normally ...\n"},
      {{"--stat", "--verbose", "1"}, 1,
       banner + "--stat --verbose 1 \nno abstraction specified ...\n" +
           drvtest::StatisticsBlock(0, 0, "0", 0) + "terminating normally ...\n"},
      // The banner comes before the options are read.
      {{"--verbose", "0"}, 1, banner + "--verbose 0 \nterminating normally ...\n"},
  };
  for (auto& c : cases) {
    auto r = Finish(Start(dir, c.args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Filter(r.out), c.out);
  }
}

// An empty command line still prints the banner, whose line then ends right after the program's
// path and a blank.
TEST_F(DriverRun, NoWordsPrintTheUsageAndFail) {
  auto r = Finish(Start(dir, {}));
  EXPECT_EQ(r.status, 1);
  const std::string head = "ZORVA version 1.0 ...\nCommand Line: " +
                           drvtest::BuildDir() +
                           "/zorva \n\nUsage: zorva <option | input file> "
                           "<option | input file> ...\n";
  std::string out = Filter(r.out);
  // Only the head and the end are compared, so the list of options between them can change without
  // breaking this test.
  EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
  EXPECT_EQ(out.find("inputs processed"), std::string::npos) << out;
  const std::string end = "\nterminating normally ...\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// Without --verbose the "inputs processed" line appears, unlike in the --stat case of
// ClosingLines, which sets the level to 1.
TEST_F(DriverRun, StatisticsOfARunWithoutSpecification) {
  auto r = Finish(Start(dir, {"--stat"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Filter(r.out),
            "ZORVA version 1.0 ...\n"
            "Command Line: " + drvtest::BuildDir() + "/zorva --stat \n"
            "inputs processed ...\n"
            "no abstraction specified ...\n" +
            drvtest::StatisticsBlock(0, 0, "0", 0) +
            "terminating normally ...\n");
}

TEST_F(DriverRun, BackupOfANormalRunAndItsRestore) {
  const std::string banner = "ZORVA version 1.0 ...\nCommand Line: " +
                             drvtest::BuildDir() + "/zorva ";
  // The leading newline ends the echoed command line. No "inputs processed" line follows, in the
  // first run because of --verbose 1 and in the second because the restored 1 replaces its 2.
  const std::string end =
      "\nabstraction Missing not found ...\nterminating normally ...\n";
  auto r = Finish(Start(dir, {"--backup", "--abstraction", "Missing",
                              "--verbose", "1", "--ltsAbs", "--reach",
                              "--ltsa", "--ceDag", "3"}));
  // The missing abstraction makes the run fail, yet it ends through the normal closing line, so
  // the backup is written.
  EXPECT_EQ(r.status, 1);
  // The banner comes before the options are read.
  EXPECT_EQ(Filter(r.out),
            banner +
                "--backup --abstraction Missing --verbose 1 --ltsAbs --reach "
                "--ltsa --ceDag 3 " + end);
  std::string written = ReadFile(dir + "/zorva.backup");
  // The comparison is exact, so a change to the backup's keys, order or layout needs a new
  // fixture.
  EXPECT_EQ(written, ReadFile(Source("tests/driver/fixtures/run.backup")));

  // Restored values override the command line's; the backup of that run is
  // the same file.
  r = Finish(Start(dir, {"--restore", "--verbose", "2", "--backup",
                         "--backupFile", "again.backup", "--cegar"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Filter(r.out),
            banner +
                "--restore --verbose 2 --backup --backupFile again.backup "
                "--cegar " + end);
  // Equal files also show that the backup file's own name is not stored, since the two runs used
  // different ones.
  EXPECT_EQ(ReadFile(dir + "/again.backup"), written);
}

}  // namespace
