// The exit sequence: its order, statuses, signals and faults during it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "Child.h"
#include "Database.h"
#include "ExitHandler.h"
#include "Statistics.h"
#include "Util.h"

using namespace zorva;
using drvtest::FileExists;
using drvtest::ReadFile;
using drvtest::RunChild;

namespace {

// The directory is handed to RunChild, and the tests look there for files after the child has
// ended. The bodies need a child process because the exit sequence ends the process it runs in.
class DriverExit : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }
  std::string dir;
};

// Stands for a component; the hook only prints it.
Component* Fake(long n) { return reinterpret_cast<Component*>(n); }

TEST_F(DriverExit, InterruptIsServicedAtTheNextMessageWithoutBackup) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    Database::BACKUP = true;
    Database::DISPLAY_STATISTICS = true;
    // The timer is left running on purpose: the exit must still be able to print its time.
    Statistics::globalTimer.Start();
    ExitHooks::proverShutdown = [] { printf("prover shut down\n"); };
    // The handler only records this signal. The next Util::Message finds it and starts the exit
    // before printing its own text.
    raise(SIGINT);
    Util::Message(2, "not printed\n");
    printf("not reached\n");
  });
  EXPECT_EQ(r.status, 130);
  std::string out = drvtest::MaskTimes(r.out);
  // 35 is the length of the expected first line, newline included, after MaskTimes has put T for
  // the number.
  EXPECT_EQ(out.compare(0, 35, "total global time = T milliseconds\n"), 0)
      << out;
  // Catches both texts of the body that must not appear, "not printed" and "not reached".
  EXPECT_EQ(out.find("not"), std::string::npos);
  const std::string end =
      "number of formulas stored in cache = 0\nprover shut down\n"
      "received signal 2 ...\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_FALSE(FileExists(dir + "/zorva.backup"));
}

// A normal or fatal end that begins with a signal recorded but not yet
// serviced ends as the signal: no backup, the signal's line and status.
TEST_F(DriverExit, RecordedInterruptPrevailsOverTheNormalEnd) {
  for (bool fatal : {false, true}) {
    auto r = RunChild(dir, [fatal] {
      InstallSignalHandlers();
      Database::BACKUP = true;
      raise(SIGTERM);
      // FatalExit does not return, so each round takes one way out: the fatal one here, or the
      // normal one that SignalHandler(-1) starts. Both must end with 128 + 15 = 143.
      if (fatal) FatalExit();
      SignalHandler(-1);
    });
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.out, "received signal 15 ...\n");
    EXPECT_FALSE(FileExists(dir + "/zorva.backup"));
  }
}

TEST_F(DriverExit, SecondInterruptBeforeServicingKillsAtOnce) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    raise(SIGINT);
    // The first signal is still waiting to be serviced, so this one ends the process without the
    // exit sequence. Not even the "received signal" line is printed.
    raise(SIGINT);
    printf("not reached\n");
  });
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
}

TEST_F(DriverExit, SecondInterruptDuringTheExitKillsAtOnce) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    // The hook runs within the exit sequence, which places both signals after its start. One alone
    // would be ignored, as FaultInsideTheExitFinishesTheExit shows; the second ends the process
    // before the closing line.
    ExitHooks::proverShutdown = [] {
      raise(SIGINT);
      raise(SIGINT);
    };
    SignalHandler(-1);
  });
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
}

TEST_F(DriverExit, FaultWithoutRecoveryPointStillReportsTheSignal) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    // Unlike an interrupt, a fault is not left for a later message to service, and no RunGuarded
    // surrounds it here. The handler itself must report it and end with 128 + 11 = 139.
    raise(SIGSEGV);
  });
  EXPECT_EQ(r.status, 139);
  EXPECT_EQ(r.out, "received signal 11 ...\n");
}

TEST_F(DriverExit, FatalErrorWritesTheBackupAndExitsWithOne) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    Database::BACKUP = true;
    // Util::Error prints its text and ends the run through the fatal exit, which still writes the
    // backup and the closing line.
    Util::Error("ERROR: something failed ...\n");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: something failed ...\nterminating normally ...\n");
  // No input files were set, so their section in the backup is empty.
  EXPECT_NE(ReadFile(dir + "/zorva.backup").find("input_files {\n}\n"),
            std::string::npos);
}

TEST_F(DriverExit, FatalErrorInsideTheExitFinishesTheExit) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    Database::BACKUP = true;
    // The fresh directory has no no-dir, so creating the backup fails and raises a fatal error
    // while the exit is already under way.
    Database::BACKUP_FILE = "no-dir/x.backup";
    Database::components = {Fake(1), Fake(2)};
    ExitHooks::deleteComponent = [](Component* c) {
      printf("component %ld deleted\n", reinterpret_cast<long>(c));
    };
    SignalHandler(-1);
  });
  // The exit began as a normal one, which would give 0; the error within it turns the status into
  // 1. The steps after the failed backup still run, once each.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "ERROR: could not create backup file \"no-dir/x.backup\" ...\n"
            "component 1 deleted\ncomponent 2 deleted\n"
            "terminating normally ...\n");
}

TEST_F(DriverExit, FaultInsideTheExitFinishesTheExit) {
  auto r = RunChild(dir, [] {
    InstallSignalHandlers();
    ExitHooks::proverShutdown = [] {
      raise(SIGINT);  // ignored: the exit is under way
      // The fault cuts the hook short, but the exit goes on with the next step, deleting the
      // components. The status is 1 and not 139, because the run had already begun its normal end.
      raise(SIGSEGV);
    };
    Database::components = {Fake(3)};
    ExitHooks::deleteComponent = [](Component* c) {
      printf("component %ld deleted\n", reinterpret_cast<long>(c));
    };
    SignalHandler(-1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "component 3 deleted\nterminating normally ...\n");
}

TEST_F(DriverExit, FaultsInTheRunEndThroughTheHandler) {
  struct {
    // Lambdas without captures convert to this plain function pointer, so a case's body cannot
    // capture anything.
    void (*body)();
    int status;
    const char* out;
  } cases[] = {
      {[] { raise(SIGSEGV); }, 139, "received signal 11 ...\n"},
      {[] { ZORVA_ASSERT(1 + 1 == 3); }, 134, "received signal 6 ...\n"},
      {[] { raise(SIGTERM); Util::CheckPendingSignal(); }, 143,
       "received signal 15 ...\n"},
      {[] { Util::Message(2, "done\n"); }, 0,
       "done\nterminating normally ...\n"},
  };
  for (auto& c : cases) {
    auto body = c.body;
    auto r = RunChild(dir, [body] {
      InstallSignalHandlers();
      Database::BACKUP = true;
      // Only a body that returns reaches the SignalHandler(-1) below. The faults, the failed
      // assertion and the serviced SIGTERM end with their own signal's status, for example 128 + 6
      // = 134 for the assertion.
      RunGuarded(body);
      SignalHandler(-1);
    });
    EXPECT_EQ(r.status, c.status) << c.out;
    EXPECT_EQ(r.out, c.out);
    // The backup is expected for the normal end alone. It is removed afterwards because all cases
    // share one directory, and a leftover would fail a later signal case.
    EXPECT_EQ(FileExists(dir + "/zorva.backup"), c.status == 0);
    unlink((dir + "/zorva.backup").c_str());
  }
}

TEST_F(DriverExit, DrawingIsRenderedAndModelFileClosed) {
  // Unlike the backup, the drawing and the model file must be completed by both ends, the normal
  // one and the interrupted one.
  for (int sig : {-1, SIGINT}) {
    auto r = RunChild(dir, [sig] {
      std::string path = drvtest::SourceDir() + "/tests/fakebin:" +
                         (getenv("PATH") ? getenv("PATH") : "");
      setenv("PATH", path.c_str(), 1);
      InstallSignalHandlers();
      Database::DRAW_FILE = "out.ps";
      Database::dotFilePtr = fopen(Database::DOT_FILE.c_str(), "w");
      // The graph is left without its closing brace and both files stay open, so finishing them is
      // up to the exit.
      fputs("digraph zorva_dot_graph {\n\n", Database::dotFilePtr);
      Database::modelFilePtr = fopen("zorva.fsp", "w");
      fputs("P = (a -> STOP).\n", Database::modelFilePtr);
      if (sig > 0) {
        raise(sig);
        Util::CheckPendingSignal();
      }
      SignalHandler(-1);
    });
    EXPECT_EQ(r.status, sig > 0 ? 128 + sig : 0);
    // The brace at the end was added by the exit. The dot file served only as input for the
    // drawing and must be gone.
    EXPECT_EQ(ReadFile(dir + "/out.ps"), "digraph zorva_dot_graph {\n\n}\n");
    EXPECT_FALSE(FileExists(dir + "/zorva.dot"));
    EXPECT_EQ(ReadFile(dir + "/zorva.fsp"), "P = (a -> STOP).\n");
  }
}

TEST_F(DriverExit, StatisticsWithoutASpecificationHaveNoDetails) {
  auto r = RunChild(dir, [] {
    Database::DISPLAY_STATISTICS = true;
    // The return type has to be spelled out, since a body without a return statement would be
    // deduced as void. Util::Error does not return, so no value is needed.
    Statistics::specDetails = [](int&, int&) -> bool {
      Util::Error("no specification named ...\n");
    };
    SignalHandler(-1);
  });
  // Neither the hook's message nor the status 1 of a fatal error may show; the counts follow as
  // usual and the run ends normally.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("specification"), std::string::npos);
  EXPECT_NE(r.out.find("number of theorem prover calls = 0\n"
                       "number of formulas found in cache = 0\n"
                       "number of formulas stored in cache = 0\n"
                       "terminating normally ...\n"),
            std::string::npos);
}

}  // namespace
