// The backup file: layout as written, reading it back, and its errors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "Child.h"
#include "Database.h"
#include "Dump.h"

using namespace zorva;
using drvtest::ReadFile;
using drvtest::RunChild;
using drvtest::WriteFile;

namespace {

// Builds the path from SourceDir(), so ZORVA_SOURCE in the environment decides which tree is read.
// ReadFile does not report a failed open: a wrong tree shows up as a comparison against empty
// text.
std::string Fixture(const std::string& name) {
  return drvtest::SourceDir() + "/tests/driver/fixtures/" + name;
}

// Each test gets its own directory, and RunChild makes it the working directory of the child.
// Relative names such as "in.backup" therefore stay apart between tests, and changes to the option
// store end with the child.
class DriverBackup : public ::testing::Test {
 protected:
  // MakeTempDir returns an empty string on failure; the child's chdir then fails and it ends with
  // status 99, so the status checks catch it.
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }

  // Restores text (written to "in.backup") after setup; prints "--read--"
  // and the option store when the read succeeds.
  drvtest::ChildResult Restore(const std::string& text,
                               void (*setup)() = nullptr) {
    // The parent writes the file by full path, while the child opens it by its bare name. That
    // bare name is what the error reports print after "in file".
    WriteFile(dir + "/in.backup", text);
    return RunChild(dir, [&] {
      // Runs before the restore, so it sets the state the file is read into: options the file does
      // not mention keep these values.
      if (setup) setup();
      RestoreBackup("in.backup");
      // Reached only if RestoreBackup returns. A refused file ends the process inside that call,
      // so tests that compare the whole output also prove that nothing was printed after the
      // refusal.
      printf("--read--\n");
      drvtest::DumpOptions();
    });
  }

  std::string dir;
};

// Compares the written file byte for byte with the stored fixture, so a change in key order,
// spacing or default value needs a new defaults.backup.
TEST_F(DriverBackup, DefaultLayout) {
  auto r = RunChild(dir, [] {
    // Parsing sets derived members as well, so the fixture holds the state after an empty command
    // line and not the bare initial values.
    Database::ParseCommandLine();
    Database::ABSTRACTION_NAME = "abs";
    Database::inputFiles = {"a.pp", "b.spec"};
    Backup();
  });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir + "/zorva.backup"), ReadFile(Fixture("defaults.backup")));
}

TEST_F(DriverBackup, EmptyNameLeavesNothingAfterTheEqualsSign) {
  auto r = RunChild(dir, [] {
    // No command line is parsed here; the file name is set directly and is taken relative to the
    // child's directory.
    Database::BACKUP_FILE = "named.backup";
    Backup();
  });
  ASSERT_EQ(r.status, 0);
  std::string text = ReadFile(dir + "/named.backup");
  // 50 is the exact length of the expected text: 10 characters for the first line, 24 for the name
  // line with its space after the equals sign, and 16 for the start of the third.
  EXPECT_EQ(text.compare(0, 50,
                         "options {\n    ABSTRACTION_NAME = \n    SIM_REL_FILE"),
            0)
      << text;
  // The input section is written even when the list is empty, as two braces on their own lines
  // after a blank line. The reader needs the section to be there.
  EXPECT_NE(text.find("}\n\ninput_files {\n}\n"), std::string::npos);
}

// Whatever the writer writes reads back into the same values.
TEST_F(DriverBackup, RoundTrip) {
  // Lambdas without captures convert to plain function pointers. Each one puts the writing child
  // into one state that is hard to carry through text.
  void (*setups[])() = {
      [] { Database::ParseCommandLine(); },
      [] {
        Database::ABSTRACTION_NAME = "";
        Database::SIM_REL_FILE = "a b#c";
        Database::VERBOSITY_LEVEL = 5;
        Database::ADDITIONAL_UNWIND = -4;
        Database::ACTION_WEIGHT = INT_MIN;
        Database::PRED_WEIGHT = INT_MAX;
        Database::CONF_TYPE = Database::CONF_LEARN;
        Database::CEGAR_TYPE = Database::CEGAR_GREEDY_PRED;
        Database::CE_DISPLAY_TYPE = Database::CE_LOC_CONS_ACT;
        Database::THEOREM_PROVER_USED = Database::THEOREM_PROVER_CVCL;
        Database::PARSE_ONLY = true;
        Database::inputFiles = {"x.pp",  "/home/a b.pp", "options", "123",
                                "-5",    "quote\"d",     "tab\tname",
                                "a//b",  "1.5",          "P1::x",
                                "$VP",   "dir/file-1.c.pp", "/*", "\\"};
      },
      [] {
        // The name "true" has the same text as a boolean value, so the reader must still take it
        // as a name here.
        Database::ABSTRACTION_NAME = "a.b";
        Database::SIM_REL_FILE = "true";
        Database::CONF_TYPE = Database::CONF_TRACE;
        Database::IMPL_TYPE = Database::IMPL_PACC;
        Database::inputFiles = {"only.spec"};
      },
      [] {
        // Every boolean line flipped, every integer line a distinct value
        // (positive: restored values pass the command line's range tests).
        // PARSE_ECHO stays off, or the restore would echo the file.
        int n = 0;
        // Walking the key table covers a newly added boolean or integer line without a change to
        // this test. The integers depend on the index, 7 for entry 0 and 3007 for entry 3, so two
        // lines that were swapped would show up in the dump.
        const BackupKey* keys = BackupKeys(&n);
        for (int i = 0; i < n; ++i) {
          if (keys[i].kind == BK_KIND_BOOL) {
            bool* b = static_cast<bool*>(keys[i].member);
            if (b != &Database::PARSE_ECHO) *b = !*b;
          } else if (keys[i].kind == BK_KIND_INT) {
            *static_cast<int*>(keys[i].member) = i * 1000 + 7;
          }
        }
      },
      [] {
        // A name made of digits and an empty name: neither may come back as a number or swallow
        // the key that follows.
        Database::ABSTRACTION_NAME = "12";
        Database::SIM_REL_FILE = "";
        Database::START_ITER = 9;
        Database::END_ITER = 3;  // taken unchanged, as the writer left it
      },
  };
  // Two children share one directory. The first writes the file and dumps its options; the second
  // starts from the parent's untouched store, restores and dumps. Since nothing else passes
  // between them, a changed value can only have come through the file.
  for (auto setup : setups) {
    auto written = RunChild(dir, [&] {
      setup();
      Backup();
      drvtest::DumpOptions();
    });
    ASSERT_EQ(written.status, 0);
    auto read = RunChild(dir, [] {
      // The restore must replace this list. If it appended, this name would stay in the second
      // dump and the comparison would fail.
      Database::inputFiles = {"from-command-line.pp"};
      RestoreBackup("zorva.backup");
      drvtest::DumpOptions();
    });
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, written.out) << ReadFile(dir + "/zorva.backup");
  }
}

// Every code name of every enumerated line reads back as its code.
TEST_F(DriverBackup, EveryCodeNameReads) {
  // The file holds the name but the option dump prints the number, so each row needs both.
  struct Case {
    const char* key;
    const char* name;
    int code;
  };
  typedef Database D;
  const Case cases[] = {
      {"IMPL_TYPE", "IMPL_C", D::IMPL_C},
      {"IMPL_TYPE", "IMPL_PACC", D::IMPL_PACC},
      {"CONF_TYPE", "CONF_SIMUL", D::CONF_SIMUL},
      {"CONF_TYPE", "CONF_REACH", D::CONF_REACH},
      {"CONF_TYPE", "CONF_TRACE", D::CONF_TRACE},
      {"CONF_TYPE", "CONF_LTL", D::CONF_LTL},
      {"CONF_TYPE", "CONF_DLOCK", D::CONF_DLOCK},
      {"CONF_TYPE", "CONF_SEAW", D::CONF_SEAW},
      {"CONF_TYPE", "CONF_LEARN", D::CONF_LEARN},
      {"CONF_CHECK_MECHANISM", "CONF_CHECK_EXPLICIT", D::CONF_CHECK_EXPLICIT},
      {"CONF_CHECK_MECHANISM", "CONF_CHECK_SAT", D::CONF_CHECK_SAT},
      {"CONF_CHECK_MECHANISM", "CONF_CHECK_LTSA", D::CONF_CHECK_LTSA},
      {"C_PARSER_TYPE", "C_PARSER_DEFAULT", D::C_PARSER_DEFAULT},
      {"C_PARSER_TYPE", "C_PARSER_CTOOL", D::C_PARSER_CTOOL},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_SIMPLIFY",
       D::THEOREM_PROVER_SIMPLIFY},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_CPROVER",
       D::THEOREM_PROVER_CPROVER},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_CVC", D::THEOREM_PROVER_CVC},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_ICS", D::THEOREM_PROVER_ICS},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_SVC", D::THEOREM_PROVER_SVC},
      {"THEOREM_PROVER_USED", "THEOREM_PROVER_CVCL", D::THEOREM_PROVER_CVCL},
      {"SAT_SOLVER_USED", "SAT_SOLVER_CHAFF", D::SAT_SOLVER_CHAFF},
      {"SAT_SOLVER_USED", "SAT_SOLVER_SATO", D::SAT_SOLVER_SATO},
      {"SAT_SOLVER_USED", "SAT_SOLVER_GRASP", D::SAT_SOLVER_GRASP},
      {"SAT_SOLVER_USED", "SAT_SOLVER_HORN_AI", D::SAT_SOLVER_HORN_AI},
      {"PATTERN_MATCHER_USED", "PATTERN_MATCHER_NAIVE",
       D::PATTERN_MATCHER_NAIVE},
      {"CEGAR_TYPE", "CEGAR_ELIMINATE_PRED", D::CEGAR_ELIMINATE_PRED},
      {"CEGAR_TYPE", "CEGAR_USEFUL_PRED", D::CEGAR_USEFUL_PRED},
      {"CEGAR_TYPE", "CEGAR_OPTIMIZE_PRED", D::CEGAR_OPTIMIZE_PRED},
      {"CEGAR_TYPE", "CEGAR_GREEDY_PRED", D::CEGAR_GREEDY_PRED},
      {"PATH_CHECK_TYPE", "PATH_CHECK_FORWARD", D::PATH_CHECK_FORWARD},
      {"PATH_CHECK_TYPE", "PATH_CHECK_BACKWARD", D::PATH_CHECK_BACKWARD},
      {"CE_DISPLAY_TYPE", "CE_LOC_ONLY", D::CE_LOC_ONLY},
      {"CE_DISPLAY_TYPE", "CE_LOC_ACT", D::CE_LOC_ACT},
      {"CE_DISPLAY_TYPE", "CE_LOC_CONS", D::CE_LOC_CONS},
      {"CE_DISPLAY_TYPE", "CE_LOC_CONS_ACT", D::CE_LOC_CONS_ACT},
      {"OUTPUT_MODEL_TYPE", "OUTPUT_MODEL_FSP", D::OUTPUT_MODEL_FSP},
  };
  // Each file sets just one option, so a failure points to one row. Both sections are present
  // because the grammar asks for them even when they are empty.
  for (const Case& c : cases) {
    std::string text = std::string("options { ") + c.key + " = " + c.name +
                       " } input_files { }";
    auto r = Restore(text);
    EXPECT_EQ(r.status, 0) << text << r.out;
    // For the row IMPL_PACC the expected line is "IMPL_TYPE=2810". The newline at the end keeps a
    // longer number with the same first digits from matching.
    std::string line = std::string(c.key) + "=" + std::to_string(c.code) + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << text << r.out;
  }
  // A code name of another enumeration is refused.
  auto r = Restore("options { CEGAR_TYPE = CE_LOC_ACT } input_files { }");
  // CE_LOC_ACT is accepted after CE_DISPLAY_TYPE in the table above, so this refusal shows that
  // names are checked against their own key.
  EXPECT_EQ(r.status, 1);
}

// The reader takes more than the writer produces: free line breaks, comments that nest,
// hexadecimal and octal numbers, number suffixes and repeated keys.
TEST_F(DriverBackup, ReaderAcceptsTheWiderLanguage) {
  struct Case {
    std::string text;
    std::vector<std::string> expect;
  };
  // In the second case the later of two equal keys wins, and 0x10 gives 16. In the third, 010 is
  // octal and gives 8, 12uL gives 12, and 99999999999 is held at the largest int, 2147483647. In
  // the last, a key directly after "ABSTRACTION_NAME =" starts the next option, so the name stays
  // empty.
  const Case cases[] = {
      {"options{}input_files{}", {"VERBOSITY_LEVEL=3\n", "inputFiles=\n"}},
      {"options {\n VERBOSITY_LEVEL = 3 VERBOSITY_LEVEL = 0x10\n}\n"
       "input_files {\n}\n",
       {"VERBOSITY_LEVEL=16\n"}},
      {"options {\n  CEGAR\n=\n  true  PARSE_ONLY = true\n"
       "  MAX_UNWIND = 010 SPURIOUS_TRIES = 12uL ACTION_WEIGHT = -5\n"
       "  THEOREM_PROVER_CACHE_SIZE = 99999999999\n"
       "  CONF_TYPE = CONF_LEARN\n}\ninput_files { a.pp }\n",
       {"CEGAR=true\n", "PARSE_ONLY=true\n", "MAX_UNWIND=8\n",
        "SPURIOUS_TRIES=12\n", "ACTION_WEIGHT=-5\n",
        "THEOREM_PROVER_CACHE_SIZE=2147483647\n", "CONF_TYPE=2560\n",
        "inputFiles=[a.pp]\n"}},
      {"/* a /* nested */ comment */ options // line comment\n{ }\n"
       "input_files {\n    /home/a b.pp\n    12abc P1::x $VP\n}\n",
       {"inputFiles=[/home/a][b.pp][12abc][P1::x][$VP]\n"}},
      {"options { START_ITER = 5 END_ITER = 2 ABSTRACTION_NAME = "
       "SIM_REL_FILE = zorva.sim } input_files { }",
       {"START_ITER=5\n", "END_ITER=2\n", "ABSTRACTION_NAME=[]\n"}},
  };
  for (const Case& c : cases) {
    // The first case has no options at all and expects level 3, which shows that a restore leaves
    // unmentioned options alone.
    auto r = Restore(c.text, [] { Database::VERBOSITY_LEVEL = 3; });
    EXPECT_EQ(r.status, 0) << c.text << r.out;
    for (const std::string& e : c.expect)
      EXPECT_NE(r.out.find(e), std::string::npos)
          << c.text << " lacks " << e << r.out;
  }
}

// Compares the whole output, so the wording, the position and the closing lines are all fixed.
TEST_F(DriverBackup, ErrorsReportLineAndColumn) {
  // The file's name follows the position.
  const std::string tail =
      "in file in.backup ...\n"
      "try --echo for the token after which the error ocurred ...\n"
      "terminating normally ...\n";
  struct Case {
    std::string text;
    std::string out;
  };
  // The column is that of the last character of the refused token: four spaces, "IMPL_TYPE = " and
  // "CONF_SIMUL" end at 26. A tab moves to column 8, so "1" in the second case is at 22. At the
  // end of the file the column is 0 after a newline. An unknown key is reported at the key, before
  // its value is read. Range refusals carry no position, and a verbosity of -1 is stored first,
  // which silences the closing line.
  const Case cases[] = {
      {"options {\n    IMPL_TYPE = CONF_SIMUL\n}\ninput_files {\n}\n",
       "ERROR: at line number 2 column 26: parse error ...\n" + tail},
      {"options {\n\tPARSE_ONLY = 1\n}\ninput_files {\n}\n",
       "ERROR: at line number 2 column 22: parse error ...\n" + tail},
      {"options {\n}\n\ninput_files {\n    options\n}\n",
       "ERROR: at line number 5 column 11: parse error ...\n" + tail},
      {"options { } input_files { true }",
       "ERROR: at line number 1 column 30: parse error ...\n" + tail},
      {"", "ERROR: at line number 1 column 0: parse error ...\n" + tail},
      {"options {\n", "ERROR: at line number 2 column 0: parse error ...\n" + tail},
      {"options { } input_files { } x",
       "ERROR: at line number 1 column 29: parse error ...\n" + tail},
      {"options { CE_NEW_NODE_PROB = 1 } input_files { }",
       "ERROR: at line number 1 column 26: parse error ...\n" + tail},
      {"options { VERBOSITY_LEVEL = 1.5 } input_files { }",
       "ERROR: at line number 1 column 31: parse error ...\n" + tail},
      {"options { MAX_UNWIND = 3 MISPELT = 3 } input_files { }",
       "ERROR: at line number 1 column 32: parse error ...\n" + tail},
      {"options { VERBOSITY_LEVEL 3 } input_files { }",
       "ERROR: at line number 1 column 27: parse error ...\n" + tail},
      {"options { } input_files { a#b }",
       "unknown character ...\nterminating normally ...\n"},
      {"options { START_ITER = 0 } input_files { }",
       "starting iteration cannot be less than 1 ...\nterminating normally ...\n"},
      {"options { VERBOSITY_LEVEL = -1 } input_files { }",
       "verbosity level cannot be negative ...\n"},
  };
  for (const Case& c : cases) {
    auto r = Restore(c.text);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
}

TEST_F(DriverBackup, ErrorReportFollowsVerbosityAndEcho) {
  // At verbosity 0 the report is silent unless the file raised the level.
  auto r = Restore("options { PARSE_ONLY = 1 } input_files { }",
                   [] { Database::VERBOSITY_LEVEL = 0; });
  EXPECT_EQ(r.status, 1);
  // PARSE_ONLY takes true or false, so the 1 is a parse error; at level 0 only the closing line is
  // left of its report.
  EXPECT_EQ(r.out, "terminating normally ...\n");
  // Options take effect as they are read. The level is already 2 when the error is met, so the
  // report appears although the child started at 0.
  r = Restore("options { VERBOSITY_LEVEL = 2 PARSE_ONLY = 1 } input_files { }",
              [] { Database::VERBOSITY_LEVEL = 0; });
  EXPECT_EQ(r.status, 1);
  // 30 is the length of the expected prefix; the column and the rest are covered by the test
  // above.
  EXPECT_EQ(r.out.compare(0, 30, "ERROR: at line number 1 column"), 0) << r.out;

  // With echo the scanned text (not the comments) is copied as it is read.
  r = Restore("options /* hidden */ {\n  CEGAR = 7 }",
              [] { Database::PARSE_ECHO = true; });
  EXPECT_EQ(r.status, 1);
  // The echo stops at the refused 7, so the closing brace is missing. The comment is dropped but
  // the spaces on both sides stay, which gives two before the brace. The hint to try --echo is
  // left out when echo is already on.
  EXPECT_EQ(r.out,
            "options  {\n  CEGAR = 7\n"
            "----------------------------------------------------------\n"
            "ERROR: at line number 2 column 11: parse error ...\n"
            "in file in.backup ...\n"
            "terminating normally ...\n");
}

// The directory is fresh, so the file cannot exist. The reason in the message is the system's own
// text for a missing file.
TEST_F(DriverBackup, MissingFileIsAClearError) {
  auto r = RunChild(dir, [] { RestoreBackup("no-such.backup"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "ERROR: could not open backup file \"no-such.backup\" for reading: "
            "No such file or directory ...\nterminating normally ...\n");
}

}  // namespace
