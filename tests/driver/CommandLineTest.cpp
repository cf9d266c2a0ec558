// Reading the command line: flags, values, refusals and derived members.
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Child.h"
#include "Database.h"
#include "Dump.h"

using namespace zorva;
using drvtest::RunChild;

namespace {

// Every parse runs in a child, because the options are process-wide and a refusal or --help ends
// the process. Each call of Parse thus starts from the same untouched defaults, even when a test
// calls it many times.
class DriverCommandLine : public ::testing::Test {
 protected:
  void SetUp() override { dir = drvtest::MakeTempDir(); }
  void TearDown() override { drvtest::RemoveDir(dir); }

  // The words are the arguments alone, without a program name in front: a first word "prog" is
  // taken as an input file. The result holds the messages of the parser, then the marker, then the
  // option dump.
  drvtest::ChildResult Parse(const std::list<std::string>& words) {
    return RunChild(dir, [&] {
      drvtest::SetArgs(words);
      Database::ParseCommandLine();
      // Printed only when ParseCommandLine returns. Its absence tells that the run ended inside
      // the parser, which the help test checks.
      printf("--parsed--\n");
      drvtest::DumpOptions();
    });
  }

  std::string dir;
};

// Used only in failure messages. The quotes make an empty word or a word with spaces visible:
// "--ceFile" with an empty value prints as '--ceFile' ''.
std::string Join(const std::list<std::string>& words) {
  std::string s;
  for (auto& w : words) s += "'" + w + "' ";
  return s;
}

// An empty line still goes through the step that derives members from others, so the dump is not
// just a print of the initial values.
TEST_F(DriverCommandLine, EmptyLineLeavesDefaultsButTwoDerived) {
  auto r = Parse({});
  EXPECT_EQ(r.status, 0);
  // The derived pair; the other defaults are checked member by member by the
  // backup layout test.
  EXPECT_NE(r.out.find("INC_VERIFY=false\n"), std::string::npos);
  // Seeds come from the specification unless CEGAR is on; the cases with --cegar below show the
  // other value.
  EXPECT_NE(r.out.find("INIT_SEEDS_FROM_SPEC=true\n"), std::string::npos);
  EXPECT_NE(r.out.find("inputFiles=\n"), std::string::npos);
}

// Covers what a single flag does not show: number forms and limits, flags that override each
// other, and members set as a consequence of others. Each case names only the lines it is about.
TEST_F(DriverCommandLine, ValuesAndDerivedMembers) {
  struct Case {
    // Order matters for flags that set the same member: with --reach and then --ltl the later one
    // wins and CONF_TYPE is 2530. The word after an option with a value is used up, so "--seed 42
    // a.pp" leaves a.pp as the only input file.
    std::list<std::string> words;
    // Whole dump lines with their newline, so that "START_ITER=4" cannot match a longer number
    // such as 42. Lines not listed are not checked here.
    std::vector<std::string> expect;
  };
  // Several results differ from what the flags ask for. --ltsa stays 1020 with --reach and --trace
  // but becomes 1010 with --ltl, and --explicit becomes 1010 with --reach. --ltsAbs forces 1010
  // and solver 5530 over both --ltsa and --sato. --noImplTrans has no effect until --noTransCache
  // is given too. The drawing flags form a chain: predicate abstraction turns on inferred
  // predicates, then the CFG, the LTS and the dot file, while --drawCFG enters halfway and leaves
  // inferred predicates off.
  const Case cases[] = {
      {{"--verbose", "+7"}, {"VERBOSITY_LEVEL=7\n"}},
      {{"--verbose", "2147483647"}, {"VERBOSITY_LEVEL=2147483647\n"}},
      {{"--TPCacheSize", "-2147483648"},
       {"THEOREM_PROVER_CACHE_SIZE=-2147483648\n"}},
      {{"--unwind", "-4"}, {"ADDITIONAL_UNWIND=-4\n"}},
      {{"--onlyIter", "4"}, {"START_ITER=4\n", "END_ITER=4\n"}},
      {{"--drawFile", ".ps"}, {"DRAW_FILE=[.ps]\n"}},
      {{"--seed", "42", "a.pp"}, {"inputFiles=[a.pp]\n"}},
      {{"prog", "--stat", "b.spec"},
       {"inputFiles=[prog][b.spec]\n", "DISPLAY_STATISTICS=true\n"}},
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
    // Each expected line may stand anywhere in the dump, so this test does not depend on dump
    // order.
    for (const std::string& e : c.expect)
      EXPECT_NE(r.out.find(e), std::string::npos)
          << Join(c.words) << " lacks " << e << r.out;
  }
}

// Lines of the option dump that differ from the dump of an empty command
// line, in dump order.
std::vector<std::string> Changed(const std::string& base,
                                 const std::string& out) {
  // A set is enough because each line carries its member's name: a changed member gives a line
  // whose full text is not in the base. With "CEGAR=false" in the base and "CEGAR=true" in the new
  // dump, the result is "CEGAR=true".
  std::set<std::string> before;
  std::istringstream b(base);
  for (std::string l; std::getline(b, l);) before.insert(l);
  std::vector<std::string> r;
  std::istringstream o(out);
  // Keeps the order of the new dump, which the callers rely on when they compare vectors. getline
  // drops the newline, so expected lines are written without one. A line found only in the base is
  // not reported.
  for (std::string l; std::getline(o, l);)
    if (!before.count(l)) r.push_back(l);
  return r;
}

// Every option word, alone (or with what it needs), and every member that
// ends up different from the empty command line, derived members included.
TEST_F(DriverCommandLine, EveryOptionSetsItsMember) {
  // The second list is complete. A member that changes without being listed fails the case just as
  // a missing one does, so a new side effect of an option has to be entered here.
  struct Case {
    std::list<std::string> words;
    std::vector<std::string> changed;
  };
  // CEGAR and what it implies, in dump order, then the rest.
  auto withCegar = [](std::vector<std::string> rest) {
    // The order has to be that of the dump, since the vectors are compared element by element.
    // Extra lines go to the end, which fits CEGAR_TYPE because it is dumped after CEGAR. For
    // --optPred the result is these three lines and then "CEGAR_TYPE=7120".
    std::vector<std::string> v = {"INIT_SEEDS_FROM_SPEC=false",
                                  "SIM_REL_FROM_SAT=true", "CEGAR=true"};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  };
  // An empty list means that the dump is the same as for an empty line: the member already has
  // that value, another default overrides the flag, or the dump does not show it. Values are
  // chosen to differ from the defaults, or no line would appear; "--startIter 1 --endIter 1" lists
  // only END_ITER because the start is 1 already. --ltsAbs is paired with --reach because it is
  // refused for simulation checks, which are the default. --ceFile accepts an empty value, and
  // several numbers may be negative.
  const Case cases[] = {
      // Flags that set a member to true.
      {{"--parse"}, {"PARSE_ONLY=true"}},
      {{"--echo"}, {"PARSE_ECHO=true"}},
      {{"--stat"}, {"DISPLAY_STATISTICS=true"}},
      {{"--specSeed"}, {}},  // already true without CEGAR
      {{"--specSeed", "--cegar"},
       {"SIM_REL_FROM_SAT=true", "CEGAR=true"}},
      {{"--cePred"}, {"PREDS_FROM_CE=true"}},
      {{"--dataComm"}, {"HANDLE_DATA_COMM=true"}},
      {{"--liveVars"}, {"USE_LIVE_VARS=true"}},
      {{"--inline"}, {"INLINE_LIBS=true"}},
      {{"--invalidPtr"}, {"CHECK_INVALID_PTR_DEREF=true"}},
      {{"--assert"}, {"CHECK_ASSERTION_FAILURE=true"}},
      {{"--TPCache"}, {"THEOREM_PROVER_CACHE=true"}},
      {{"--satSimRel"}, {"SIM_REL_FROM_SAT=true"}},
      {{"--preOpt"}, {"PREOPTIMIZE=true"}},
      {{"--preOptVisit"}, {"PREOPTVISIT=true"}},
      {{"--noNewVars"}, {}},
      {{"--coverage"}, {"COVERAGE=true"}},
      {{"--coverCont"}, {"COVERCONT=true"}},
      {{"--showCoverage"}, {"SHOWCOVER=true"}},
      {{"--cegar"}, withCegar({})},
      {{"--branching"}, {"CHECK_CE_BRANCHING=true"}},
      {{"--checkCE"}, {"CHECK_CE_VALIDITY=true"}},
      {{"--patMatch"}, {"USE_PATTERN_MATCHER=true"}},
      {{"--ltsAbs", "--reach"},
       {"CONF_TYPE=2510", "INC_VERIFY=true", "USE_LTS_ABSTRACTION=true"}},
      {{"--noUselessLocs"}, {"NO_USELESS_LOCS=true"}},
      {{"--rix"}, {"C_PARSER_TYPE=8010", "USE_RIX=true"}},
      {{"--ltlToBuchi"}, {"LTL_TO_BUCHI=true"}},
      {{"--drawLTS"}, {"CREATE_DOT_FILE=true", "DRAW_LTS=true"}},
      {{"--drawCFG"},
       {"CREATE_DOT_FILE=true", "DRAW_LTS=true", "DRAW_CFG=true"}},
      {{"--drawInfPreds"},
       {"CREATE_DOT_FILE=true", "DRAW_LTS=true", "DRAW_CFG=true",
        "DRAW_INFERRED_PREDS=true"}},
      {{"--drawPredAbsLTS"},
       {"CREATE_DOT_FILE=true", "DRAW_LTS=true", "DRAW_CFG=true",
        "DRAW_INFERRED_PREDS=true", "DRAW_PRED_ABS_LTS=true"}},
      {{"--outputModels"}, {"OUTPUT_MODELS=true"}},
      {{"--explain"}, {"EXPLAIN_CE=true"}},
      {{"--backup"}, {"BACKUP=1 RESTORE=0"}},
      {{"--restore"}, {"BACKUP=0 RESTORE=1"}},
      // Flags that set a member to false.
      {{"--autoPred"}, {"PREDS_FROM_SPEC=false"}},
      {{"--noReachImpl"}, {"USE_REACH_IMPL=false"}},
      {{"--noImplTrans"}, {}},  // transition caching turns it back on
      {{"--noImplTrans", "--noTransCache"},
       {"PRECOMPUTE_IMPL_TRANS=false", "CACHE_IMPL_TRANS=false"}},
      {{"--noIncremental"}, {}},  // already false without --ltsAbs
      {{"--noIncremental", "--ltsAbs", "--reach"},
       {"CONF_TYPE=2510", "USE_LTS_ABSTRACTION=true"}},
      {{"--noStopAfterElim"}, {"STOP_OPT_AFTER_ELIM=false"}},
      {{"--noPredAbs"}, {"USE_PRED_ABSTRACTION=false"}},
      {{"--silentTrans"}, {"NO_SILENT_TRANS=false"}},
      {{"--pointers"}, {"IGNORE_POINTERS=false"}},
      {{"--noSyntactic"}, {"USE_SYNTACTIC_CHECKS=false"}},
      {{"--noMoreUnwind"}, {"MORE_UNWIND=false"}},
      {{"--noLTLNeg"}, {"LTL_NEG=false"}},
      // Flags that set an enumerated member.
      {{"--pacc"}, {"IMPL_TYPE=2810"}},
      {{"--reach"}, {"CONF_TYPE=2510"}},
      {{"--trace"}, {"CONF_TYPE=2520"}},
      {{"--ltl"}, {"CONF_TYPE=2530"}},
      {{"--deadlock"}, {"CONF_TYPE=2540"}},
      {{"--seaw"}, {"CONF_TYPE=2550"}},
      {{"--learn"}, {"CONF_TYPE=2560"}},
      {{"--explicit"}, {"CONF_CHECK_MECHANISM=1000"}},
      {{"--ltsa"}, {"CONF_CHECK_MECHANISM=1020"}},
      {{"--ctool"}, {"C_PARSER_TYPE=8010"}},
      {{"--cprover"}, {"THEOREM_PROVER_USED=5010"}},
      {{"--cvc"}, {"THEOREM_PROVER_USED=5020"}},
      {{"--ics"}, {"THEOREM_PROVER_USED=5030"}},
      {{"--svc"}, {"THEOREM_PROVER_USED=5040"}},
      {{"--cvcl"}, {"THEOREM_PROVER_USED=5050"}},
      {{"--chaff"}, {"SAT_SOLVER_USED=5500"}},
      {{"--sato"}, {"SAT_SOLVER_USED=5510"}},
      {{"--grasp"}, {"SAT_SOLVER_USED=5520"}},
      {{"--usefulPred"}, withCegar({"CEGAR_TYPE=7110"})},
      {{"--optPred"}, withCegar({"CEGAR_TYPE=7120"})},
      {{"--greedy"}, withCegar({"CEGAR_TYPE=7130"})},
      {{"--pathBack"}, {"PATH_CHECK_TYPE=5710"}},
      {{"--ceShowAct"}, {"CE_DISPLAY_TYPE=5810"}},
      {{"--ceShowCons"}, {"CE_DISPLAY_TYPE=5820"}},
      {{"--ceShowAll"}, {"CE_DISPLAY_TYPE=5830"}},
      // Options that take the next word as their value.
      {{"--simFile", "s.sim"}, {"SIM_REL_FILE=[s.sim]"}},
      {{"--abstraction", "Abs"}, {"ABSTRACTION_NAME=[Abs]"}},
      {{"--drawFile", "d.ps"}, {"DRAW_FILE=[d.ps]"}},
      {{"--modelFile", "m.fsp"}, {"MODEL_FILE=[m.fsp]"}},
      {{"--backupFile", "b.bak"}, {"BACKUP_FILE=[b.bak]"}},
      {{"--restoreFile", "r.bak"}, {"RESTORE_FILE=[r.bak]"}},
      {{"--ceFile", ""}, {"CE_FILE=[]"}},
      {{"--verbose", "0"}, {"VERBOSITY_LEVEL=0"}},
      {{"--startIter", "1", "--endIter", "1"}, {"END_ITER=1"}},
      {{"--startIter", "7"}, {"START_ITER=7"}},
      {{"--endIter", "8"}, {"END_ITER=8"}},
      {{"--onlyIter", "9"}, {"START_ITER=9", "END_ITER=9"}},
      {{"--TPCacheSize", "-2"}, {"THEOREM_PROVER_CACHE_SIZE=-2"}},
      {{"--largestSubset", "11"}, {"LARGEST_SUBSET=11"}},
      {{"--smallestSubset", "2"}, {"SMALLEST_SUBSET=2"}},
      {{"--subsetCutoff", "51"}, {"SUBSET_CUTOFF=51"}},
      {{"--constraintCutoff", "21"}, {"CONSTRAINT_CUTOFF=21"}},
      {{"--ceDag", "2"}, {"MAX_GLOBAL_CE=2"}},
      {{"--predLoop", "3"}, {"MAX_PRED_INFER_LOOP=3"}},
      {{"--timeLimit", "0"}, {"MAX_TIME_LIMIT=0"}},
      {{"--unwind", "6"}, {"ADDITIONAL_UNWIND=6"}},
      {{"--maxUnwind", "-51"}, {"MAX_UNWIND=-51"}},
      {{"--spuriousTries", "0"}, {"SPURIOUS_TRIES=0"}},
      {{"--actionWeight", "-1"}, {"ACTION_WEIGHT=-1"}},
      {{"--predWeight", "4"}, {"PRED_WEIGHT=4"}},
      {{"--seed", "7"}, {}},
  };
  // One base serves every case, since each child starts from the same defaults. Both dumps contain
  // the "--parsed--" marker, so it drops out of the difference.
  auto base = Parse({});
  // Stops here on failure: without a usable base, Changed would report nearly every line of every
  // case.
  ASSERT_EQ(base.status, 0);
  for (const Case& c : cases) {
    auto r = Parse(c.words);
    EXPECT_EQ(r.status, 0) << Join(c.words) << r.out;
    // Equality checks both directions at once, the listed members and the silence of the others.
    EXPECT_EQ(Changed(base.out, r.out), c.changed) << Join(c.words);
  }
}

// The members outside the backup file, the reserved names and the codes.
// (The defaults of the backup lines are checked by the backup layout test.)
TEST(DriverOptionStore, FixedNamesCodesAndFileDefaults) {
  // This test reads the option store in the test process itself, without a child. It holds only as
  // long as the other tests change options inside children. Backup and restore share one default
  // file name, so a restore without a name looks for the file that a backup without a name writes.
  const std::pair<std::string, std::string> texts[] = {
      {Database::DOT_FILE, "zorva.dot"},
      {Database::DRAW_FILE, "zorva.ps"},
      {Database::MODEL_FILE, "zorva.fsp"},
      {Database::CE_FILE, "ce.out"},
      {Database::BACKUP_FILE, "zorva.backup"},
      {Database::RESTORE_FILE, "zorva.backup"},
      {Database::VERSION, "1.0"},
      {Database::EPSILON, "epsilon"},
      {Database::EPSILON_SPEC, "EpsilonSpec"},
      {Database::INVALID_PTR_DEREF, "invalid_ptr_deref"},
      {Database::INVALID_PTR_DEREF_SPEC, "InvalidPtrDerefSpec"},
      {Database::VP_ID, "$VP"},
      {Database::ASSERTION_FAILURE, "assertion_failure"},
      {Database::ASSERTION_FAILURE_SPEC, "AssertionFailureSpec"},
      {Database::EPSILON_PROC_ABS, "EpsilonProcAbs"},
      {Database::DEFAULT_SPEC, "DefaultSpec"},
      {Database::STOP_STATE, "STOP"},
      {Database::ERROR_STATE, "ERROR"},
      {Database::DUMMY_C_PROC, "ZorvaDummyCProc"},
      {Database::EXIT_PROC, "exit"},
      {Database::MALLOC_PROC, "malloc"},
      {Database::FREE_PROC, "free"},
      {Database::ASSERT_PROC, "assert"},
  };
  for (auto& t : texts) EXPECT_EQ(t.first, t.second);
  EXPECT_EQ(Database::dotFilePtr, nullptr);
  EXPECT_EQ(Database::modelFilePtr, nullptr);
  // No command line has been parsed in this process, so these are the plain initial values.
  EXPECT_FALSE(Database::BACKUP);
  EXPECT_FALSE(Database::RESTORE);
  // Checked here because the backup reader refuses this key, so the member is not covered by the
  // layout of the backup file.
  EXPECT_EQ(Database::CE_NEW_NODE_PROB, 0.0);
  EXPECT_EQ(Database::lastRefType, Database::REF_NONE);
  EXPECT_EQ(Database::lastRefComp, -1);

  // The numbers are part of the tests' language: the option dump prints codes, and cases such as
  // "CONF_TYPE=2560" depend on them. The backup file uses the names instead, so a renumbering
  // would leave its text as it is but break those cases.
  const std::pair<int, int> codes[] = {
      {Database::PRE_INC, 6000}, {Database::PRE_DEC, 6010},
      {Database::POST_INC, 6020}, {Database::POST_DEC, 6030},
      {Database::IMPL_C, 2800}, {Database::IMPL_PACC, 2810},
      {Database::CONF_SIMUL, 2500}, {Database::CONF_REACH, 2510},
      {Database::CONF_TRACE, 2520}, {Database::CONF_LTL, 2530},
      {Database::CONF_DLOCK, 2540}, {Database::CONF_SEAW, 2550},
      {Database::CONF_LEARN, 2560},
      {Database::CONF_CHECK_EXPLICIT, 1000}, {Database::CONF_CHECK_SAT, 1010},
      {Database::CONF_CHECK_LTSA, 1020},
      {Database::C_PARSER_DEFAULT, 8000}, {Database::C_PARSER_CTOOL, 8010},
      {Database::THEOREM_PROVER_SIMPLIFY, 5000},
      {Database::THEOREM_PROVER_CPROVER, 5010},
      {Database::THEOREM_PROVER_CVC, 5020}, {Database::THEOREM_PROVER_ICS, 5030},
      {Database::THEOREM_PROVER_SVC, 5040},
      {Database::THEOREM_PROVER_CVCL, 5050},
      {Database::SAT_SOLVER_CHAFF, 5500}, {Database::SAT_SOLVER_SATO, 5510},
      {Database::SAT_SOLVER_GRASP, 5520}, {Database::SAT_SOLVER_HORN_AI, 5530},
      {Database::PATH_CHECK_FORWARD, 5700},
      {Database::PATH_CHECK_BACKWARD, 5710},
      {Database::CE_LOC_ONLY, 5800}, {Database::CE_LOC_ACT, 5810},
      {Database::CE_LOC_CONS, 5820}, {Database::CE_LOC_CONS_ACT, 5830},
      {Database::PATTERN_MATCHER_NAIVE, 7000},
      {Database::CEGAR_ELIMINATE_PRED, 7100},
      {Database::CEGAR_USEFUL_PRED, 7110},
      {Database::CEGAR_OPTIMIZE_PRED, 7120},
      {Database::CEGAR_GREEDY_PRED, 7130},
      {Database::OUTPUT_MODEL_FSP, 9500},
      {Database::REF_NONE, 9900}, {Database::REF_PRED, 9910},
      {Database::REF_LTS, 9920},
  };
  for (auto& c : codes) EXPECT_EQ(c.first, c.second);
}

// The flag is accepted, yet it leaves no trace in any dumped member. The whole outputs are
// compared, so an added message would fail the test as well.
TEST_F(DriverCommandLine, NoNewVarsChangesNothing) {
  auto a = Parse({});
  auto b = Parse({"--noNewVars"});
  EXPECT_EQ(a.out, b.out);
}

// Four stages can refuse a line: a missing value, text that is not a number in range, a value
// outside the option's own limits, and a combination that does not fit together. Each has its own
// wording, and the full output is compared.
TEST_F(DriverCommandLine, RefusalsPrintTheirMessage) {
  // Begins with the dots because the refused word stands directly before it, as in "unknown option
  // -x ...". For an empty word there is nothing between the two spaces.
  const std::string unknown =
      " ...\nuse zorva --help for usage information ...\n";
  // The closing line of a refused run, kept apart because a verbosity of -1 suppresses it.
  const std::string end = "terminating normally ...\n";
  struct Case {
    // A leading dash does not decide by itself whether a word is a value. "-1" is read as a number
    // and then fails the verbosity limit, "-" is taken as a value and refused as no number, while
    // "-h" and "--parse" count as the next option, so the value is missing. The check of the whole
    // text refuses " +7x" and "1e3", which start like numbers.
    std::list<std::string> words;
    // The combination cases at the end use words that are valid alone. --ltsAbs fails by itself
    // because the default check is simulation, and --optPred clashes with --pacc because it turns
    // CEGAR on.
    std::string message;
  };
  // The refused value is stored first: a negative verbosity also silences
  // the closing line.
  const Case cases[] = {
      {{"--verbose", "-1"}, "verbosity level cannot be negative ...\n"},
      // Values that are no number, outside 32 bits, or missing: the option
      // is named.
      {{"--verbose", "-99999999999"},
       "ERROR: value -99999999999 of option --verbose is out of range ...\n" + end},
      {{"--verbose", "99999999999"},
       "ERROR: value 99999999999 of option --verbose is out of range ...\n" + end},
      {{"--verbose", "abc"}, "ERROR: option --verbose expects a number, not \"abc\" ...\n" + end},
      {{"--verbose", " +7x"}, "ERROR: option --verbose expects a number, not \" +7x\" ...\n" + end},
      {{"--timeLimit", "1e3"}, "ERROR: option --timeLimit expects a number, not \"1e3\" ...\n" + end},
      {{"--TPCacheSize", ""}, "ERROR: option --TPCacheSize expects a number, not \"\" ...\n" + end},
      {{"--ceDag", "-"}, "ERROR: option --ceDag expects a number, not \"-\" ...\n" + end},
      {{"--verbose"}, "ERROR: option --verbose expects a value ...\n" + end},
      {{"--verbose", "5", "--verbose"}, "ERROR: option --verbose expects a value ...\n" + end},
      {{"--ceDag"}, "ERROR: option --ceDag expects a value ...\n" + end},
      {{"--drawFile"}, "ERROR: option --drawFile expects a value ...\n" + end},
      // A value is never the next option.
      {{"--abstraction", "--help"}, "ERROR: option --abstraction expects a value ...\n" + end},
      {{"--seed", "--parse"}, "ERROR: option --seed expects a value ...\n" + end},
      {{"--timeLimit", "-h"}, "ERROR: option --timeLimit expects a value ...\n" + end},
      {{"--modelFile", "--unknown"}, "ERROR: option --modelFile expects a value ...\n" + end},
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
    // Exact equality also shows that the "--parsed--" marker is absent, so no refused line goes on
    // to run with half-set options.
    EXPECT_EQ(r.out, c.message) << Join(c.words);
  }
}

// The words are handled from left to right and --help ends the run at once. The -x after it would
// be refused with status 1, so status 0 proves that it was not reached.
TEST_F(DriverCommandLine, HelpEndsTheRunNormally) {
  auto r = Parse({"--stat", "--help", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("--parsed--"), std::string::npos);
  const std::string usage =
      "\nUsage: zorva <option | input file> <option | input file> ...\n";
  // Only the first lines of the usage text are fixed, so the list of options can grow without a
  // change here.
  EXPECT_EQ(r.out.compare(0, usage.size(), usage), 0) << r.out;
  // --stat came first, so the statistics block precedes the closing line.
  EXPECT_NE(r.out.find("number of iterations = 0\n"), std::string::npos);
  // The newline in front makes sure that the closing line starts on a line of its own after the
  // statistics.
  EXPECT_NE(r.out.find("\nterminating normally ...\n"), std::string::npos);

  // --verbose 0 has already taken effect when --help is reached, so the usage text is silent too
  // and only the closing line is left. A level of 0 keeps that line, unlike the refused -1.
  r = Parse({"--verbose", "0", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "terminating normally ...\n");
}

}  // namespace
