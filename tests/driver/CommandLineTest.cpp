// Reading the command line: flags, values, refusals and derived members.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "Child.h"
#include "Database.h"
#include "Dump.h"

using namespace zorva;
using drvtest::RunChild;

namespace {

class DriverCommandLine : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }

  drvtest::ChildResult Parse(const std::list<std::string>& words) {
    return RunChild(dir, [&] {
      drvtest::SetArgs(words);
      Database::ParseCommandLine();
      printf("--parsed--\n");
      drvtest::DumpOptions();
    });
  }

  std::string dir;
};

std::string Join(const std::list<std::string>& words) {
  std::string s;
  for (auto& w : words) s += "'" + w + "' ";
  return s;
}

TEST_F(DriverCommandLine, EmptyLineLeavesDefaultsButTwoDerived) {
  auto r = Parse({});
  EXPECT_EQ(r.status, 0);
  // The derived pair; the other defaults are checked member by member by the
  // backup layout test.
  EXPECT_NE(r.out.find("INC_VERIFY=false\n"), std::string::npos);
  EXPECT_NE(r.out.find("INIT_SEEDS_FROM_SPEC=true\n"), std::string::npos);
  EXPECT_NE(r.out.find("inputFiles=\n"), std::string::npos);
}

TEST_F(DriverCommandLine, ValuesAndDerivedMembers) {
  struct Case {
    std::list<std::string> words;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {{"--verbose"}, {"VERBOSITY_LEVEL=2\n"}},
      {{"--verbose", "5", "--verbose"}, {"VERBOSITY_LEVEL=5\n"}},
      {{"--verbose", "abc"}, {"VERBOSITY_LEVEL=0\n"}},
      {{"--verbose", " +7x"}, {"VERBOSITY_LEVEL=7\n"}},
      {{"--verbose", "99999999999"}, {"VERBOSITY_LEVEL=2147483647\n"}},
      {{"--TPCacheSize", "-99999999999"},
       {"THEOREM_PROVER_CACHE_SIZE=-2147483648\n"}},
      {{"--unwind", "-4"}, {"ADDITIONAL_UNWIND=-4\n"}},
      {{"--onlyIter", "4"}, {"START_ITER=4\n", "END_ITER=4\n"}},
      {{"--drawFile", ".ps"}, {"DRAW_FILE=[.ps]\n"}},
      {{"--seed", "42", "a.pp"}, {"inputFiles=[a.pp]\n"}},
      {{"prog", "--stat", "b.spec"},
       {"inputFiles=[prog][b.spec]\n", "DISPLAY_STATISTICS=true\n"}},
      {{"--abstraction", "--help"}, {"ABSTRACTION_NAME=[--help]\n"}},
      {{"--reach", "--ltl"}, {"CONF_TYPE=2530\n"}},
      {{"--ltl", "--ltsa"}, {"CONF_CHECK_MECHANISM=1010\n"}},
      {{"--reach", "--ltsa"}, {"CONF_CHECK_MECHANISM=1020\n"}},
      {{"--trace", "--ltsa"}, {"CONF_CHECK_MECHANISM=1020\n"}},
      {{"--explicit"}, {"CONF_CHECK_MECHANISM=1000\n"}},
      {{"--explicit", "--reach"}, {"CONF_CHECK_MECHANISM=1010\n"}},
      {{"--optPred"},
       {"CEGAR=true\n", "SIM_REL_FROM_SAT=true\n",
        "INIT_SEEDS_FROM_SPEC=false\n", "CEGAR_TYPE=7120\n"}},
      {{"--cegar", "--noPredAbs"},
       {"CEGAR=true\n", "INIT_SEEDS_FROM_SPEC=true\n"}},
      {{"--ltsAbs", "--reach", "--ltsa", "--sato"},
       {"INC_VERIFY=true\n", "CONF_CHECK_MECHANISM=1010\n",
        "SAT_SOLVER_USED=5530\n"}},
      {{"--sato"}, {"SAT_SOLVER_USED=5510\n"}},
      {{"--noImplTrans"}, {"PRECOMPUTE_IMPL_TRANS=true\n"}},
      {{"--noImplTrans", "--noTransCache"}, {"PRECOMPUTE_IMPL_TRANS=false\n"}},
      {{"--drawPredAbsLTS"},
       {"DRAW_PRED_ABS_LTS=true\n", "DRAW_INFERRED_PREDS=true\n",
        "DRAW_CFG=true\n", "DRAW_LTS=true\n", "CREATE_DOT_FILE=true\n",
        "DRAW_LTS_ABS_LTS=false\n"}},
      {{"--drawCFG"},
       {"DRAW_INFERRED_PREDS=false\n", "DRAW_LTS=true\n",
        "CREATE_DOT_FILE=true\n"}},
      {{"--rix"}, {"USE_RIX=true\n", "C_PARSER_TYPE=8010\n"}},
      {{"--pacc"}, {"IMPL_TYPE=2810\n"}},
      {{"--pointers", "--noLTLNeg", "--autoPred"},
       {"IGNORE_POINTERS=false\n", "LTL_NEG=false\n",
        "PREDS_FROM_SPEC=false\n"}},
      {{"--ceShowAll", "--pathBack", "--svc"},
       {"CE_DISPLAY_TYPE=5830\n", "PATH_CHECK_TYPE=5710\n",
        "THEOREM_PROVER_USED=5040\n"}},
      {{"--backup", "--restore", "--backupFile", "b", "--restoreFile", "r"},
       {"BACKUP=1 RESTORE=1\n"}},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.words);
    EXPECT_EQ(r.status, 0) << Join(c.words) << r.out;
    for (const std::string& e : c.expect)
      EXPECT_NE(r.out.find(e), std::string::npos)
          << Join(c.words) << " lacks " << e << r.out;
  }
}

TEST_F(DriverCommandLine, NoNewVarsChangesNothing) {
  auto a = Parse({});
  auto b = Parse({"--noNewVars"});
  EXPECT_EQ(a.out, b.out);
}

TEST_F(DriverCommandLine, RefusalsPrintTheirMessage) {
  const std::string unknown =
      " ...\nuse zorva --help for usage information ...\n";
  const std::string end = "terminating normally ...\n";
  struct Case {
    std::list<std::string> words;
    std::string message;
  };
  // The refused value is stored first: a negative verbosity also silences
  // the closing line.
  const Case cases[] = {
      {{"--verbose", "-1"}, "verbosity level cannot be negative ...\n"},
      {{"--verbose", "-99999999999"}, "verbosity level cannot be negative ...\n"},
      {{"--startIter", "0"}, "starting iteration cannot be less than 1 ...\n" + end},
      {{"--endIter", "0"}, "ending iteration cannot be less than 1 ...\n" + end},
      {{"--onlyIter", "0"},
       "starting and ending iteration cannot be less than 1 ...\n" + end},
      {{"--largestSubset", "-3"}, "largest subset cannot be less than 1 ...\n" + end},
      {{"--smallestSubset", "0"}, "smallest subset cannot be less than 1 ...\n" + end},
      {{"--subsetCutoff", "0"}, "subset cutoff cannot be less than 1 ...\n" + end},
      {{"--constraintCutoff", "0"},
       "constraint cutoff cannot be less than 1 ...\n" + end},
      {{"--ceDag", "0"}, "max global CE dag cannot be less than 1 ...\n" + end},
      {{"--predLoop", "0"},
       "predicate inference loop cannot be less than 1 ...\n" + end},
      {{"--timeLimit", "-1"}, "maximum time limit cannot be negative ...\n" + end},
      {{"--drawFile", "ps"},
       "draw file name \"ps\" does not end with \".ps\" ...\n" + end},
      {{"--drawFile", "out.eps2"},
       "draw file name \"out.eps2\" does not end with \".ps\" ...\n" + end},
      {{"-x"}, "ERROR : unknown option -x" + unknown + end},
      {{"--Parse"}, "ERROR : unknown option --Parse" + unknown + end},
      {{"a.pp", ""}, "ERROR : unknown option " + unknown + end},
      {{"--startIter", "3", "--endIter", "2"},
       "starting iteration cannot be greater than ending iteration ...\n" + end},
      {{"--ltsAbs"},
       "action-guided abstraction cannot be used for simulation checks ...\n" + end},
      {{"--invalidPtr", "--assert"},
       "invalid pointer dereference and assertion failure checks cannot be "
       "done together ...\n" + end},
      {{"--pacc", "--optPred"},
       "CEGAR cannot be done for PACC implementations ...\n" + end},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.words);
    EXPECT_EQ(r.status, 1) << Join(c.words);
    EXPECT_EQ(r.out, c.message) << Join(c.words);
  }
}

TEST_F(DriverCommandLine, HelpEndsTheRunNormally) {
  auto r = Parse({"--stat", "--help", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("--parsed--"), std::string::npos);
  const std::string usage =
      "\nUsage: zorva <option | input file> <option | input file> ...\n";
  EXPECT_EQ(r.out.compare(0, usage.size(), usage), 0) << r.out;
  // --stat came first, so the statistics block precedes the closing line.
  EXPECT_NE(r.out.find("number of iterations = 0\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nterminating normally ...\n"), std::string::npos);

  r = Parse({"--verbose", "0", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "terminating normally ...\n");
}

}  // namespace
