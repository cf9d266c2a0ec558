// Reading the command line into the option store, and the usage text.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Database.h"
#include "ExitHandler.h"
#include "Util.h"

namespace zorva {

namespace {

struct BoolFlag {
  const char* word;
  bool* member;
  bool value;
};

struct CodeFlag {
  const char* word;
  int* member;
  int code;
};

const BoolFlag kBoolFlags[] = {
    {"--parse", &Database::PARSE_ONLY, true},
    {"--echo", &Database::PARSE_ECHO, true},
    {"--stat", &Database::DISPLAY_STATISTICS, true},
    {"--specSeed", &Database::INIT_SEEDS_FROM_SPEC, true},
    {"--cePred", &Database::PREDS_FROM_CE, true},
    {"--dataComm", &Database::HANDLE_DATA_COMM, true},
    {"--liveVars", &Database::USE_LIVE_VARS, true},
    {"--inline", &Database::INLINE_LIBS, true},
    {"--invalidPtr", &Database::CHECK_INVALID_PTR_DEREF, true},
    {"--assert", &Database::CHECK_ASSERTION_FAILURE, true},
    {"--TPCache", &Database::THEOREM_PROVER_CACHE, true},
    {"--satSimRel", &Database::SIM_REL_FROM_SAT, true},
    {"--preOpt", &Database::PREOPTIMIZE, true},
    {"--preOptVisit", &Database::PREOPTVISIT, true},
    {"--noNewVars", &Database::CNF_NO_NEW_VARS, true},
    {"--coverage", &Database::COVERAGE, true},
    {"--coverCont", &Database::COVERCONT, true},
    {"--showCoverage", &Database::SHOWCOVER, true},
    {"--cegar", &Database::CEGAR, true},
    {"--branching", &Database::CHECK_CE_BRANCHING, true},
    {"--checkCE", &Database::CHECK_CE_VALIDITY, true},
    {"--patMatch", &Database::USE_PATTERN_MATCHER, true},
    {"--ltsAbs", &Database::USE_LTS_ABSTRACTION, true},
    {"--noUselessLocs", &Database::NO_USELESS_LOCS, true},
    {"--rix", &Database::USE_RIX, true},
    {"--ltlToBuchi", &Database::LTL_TO_BUCHI, true},
    {"--drawLTS", &Database::DRAW_LTS, true},
    {"--drawCFG", &Database::DRAW_CFG, true},
    {"--drawInfPreds", &Database::DRAW_INFERRED_PREDS, true},
    {"--drawPredAbsLTS", &Database::DRAW_PRED_ABS_LTS, true},
    {"--outputModels", &Database::OUTPUT_MODELS, true},
    {"--explain", &Database::EXPLAIN_CE, true},
    {"--backup", &Database::BACKUP, true},
    {"--restore", &Database::RESTORE, true},
    {"--autoPred", &Database::PREDS_FROM_SPEC, false},
    {"--noReachImpl", &Database::USE_REACH_IMPL, false},
    {"--noImplTrans", &Database::PRECOMPUTE_IMPL_TRANS, false},
    {"--noIncremental", &Database::INC_VERIFY, false},
    {"--noStopAfterElim", &Database::STOP_OPT_AFTER_ELIM, false},
    {"--noPredAbs", &Database::USE_PRED_ABSTRACTION, false},
    {"--silentTrans", &Database::NO_SILENT_TRANS, false},
    {"--noTransCache", &Database::CACHE_IMPL_TRANS, false},
    {"--pointers", &Database::IGNORE_POINTERS, false},
    {"--noSyntactic", &Database::USE_SYNTACTIC_CHECKS, false},
    {"--noMoreUnwind", &Database::MORE_UNWIND, false},
    {"--noLTLNeg", &Database::LTL_NEG, false},
};

const CodeFlag kCodeFlags[] = {
    {"--pacc", &Database::IMPL_TYPE, Database::IMPL_PACC},
    {"--reach", &Database::CONF_TYPE, Database::CONF_REACH},
    {"--trace", &Database::CONF_TYPE, Database::CONF_TRACE},
    {"--ltl", &Database::CONF_TYPE, Database::CONF_LTL},
    {"--deadlock", &Database::CONF_TYPE, Database::CONF_DLOCK},
    {"--seaw", &Database::CONF_TYPE, Database::CONF_SEAW},
    {"--learn", &Database::CONF_TYPE, Database::CONF_LEARN},
    {"--explicit", &Database::CONF_CHECK_MECHANISM,
     Database::CONF_CHECK_EXPLICIT},
    {"--ltsa", &Database::CONF_CHECK_MECHANISM, Database::CONF_CHECK_LTSA},
    {"--ctool", &Database::C_PARSER_TYPE, Database::C_PARSER_CTOOL},
    {"--cprover", &Database::THEOREM_PROVER_USED,
     Database::THEOREM_PROVER_CPROVER},
    {"--cvc", &Database::THEOREM_PROVER_USED, Database::THEOREM_PROVER_CVC},
    {"--ics", &Database::THEOREM_PROVER_USED, Database::THEOREM_PROVER_ICS},
    {"--svc", &Database::THEOREM_PROVER_USED, Database::THEOREM_PROVER_SVC},
    {"--cvcl", &Database::THEOREM_PROVER_USED, Database::THEOREM_PROVER_CVCL},
    {"--chaff", &Database::SAT_SOLVER_USED, Database::SAT_SOLVER_CHAFF},
    {"--sato", &Database::SAT_SOLVER_USED, Database::SAT_SOLVER_SATO},
    {"--grasp", &Database::SAT_SOLVER_USED, Database::SAT_SOLVER_GRASP},
    {"--usefulPred", &Database::CEGAR_TYPE, Database::CEGAR_USEFUL_PRED},
    {"--optPred", &Database::CEGAR_TYPE, Database::CEGAR_OPTIMIZE_PRED},
    {"--greedy", &Database::CEGAR_TYPE, Database::CEGAR_GREEDY_PRED},
    {"--pathBack", &Database::PATH_CHECK_TYPE, Database::PATH_CHECK_BACKWARD},
    {"--ceShowAct", &Database::CE_DISPLAY_TYPE, Database::CE_LOC_ACT},
    {"--ceShowCons", &Database::CE_DISPLAY_TYPE, Database::CE_LOC_CONS},
    {"--ceShowAll", &Database::CE_DISPLAY_TYPE, Database::CE_LOC_CONS_ACT},
};

struct TextOption {
  const char* word;
  std::string* member;
};

const TextOption kTextOptions[] = {
    {"--simFile", &Database::SIM_REL_FILE},
    {"--abstraction", &Database::ABSTRACTION_NAME},
    {"--drawFile", &Database::DRAW_FILE},
    {"--modelFile", &Database::MODEL_FILE},
    {"--backupFile", &Database::BACKUP_FILE},
    {"--restoreFile", &Database::RESTORE_FILE},
    {"--ceFile", &Database::CE_FILE},
};

// A numeric option; the value is refused when below min (no test when
// check is false).
struct NumOption {
  const char* word;
  int* member;
  int* second;
  bool check;
  int min;
  const char* error;
};

const NumOption kNumOptions[] = {
    {"--verbose", &Database::VERBOSITY_LEVEL, nullptr, true, 0,
     "verbosity level cannot be negative ...\n"},
    {"--startIter", &Database::START_ITER, nullptr, true, 1,
     "starting iteration cannot be less than 1 ...\n"},
    {"--endIter", &Database::END_ITER, nullptr, true, 1,
     "ending iteration cannot be less than 1 ...\n"},
    {"--onlyIter", &Database::START_ITER, &Database::END_ITER, true, 1,
     "starting and ending iteration cannot be less than 1 ...\n"},
    {"--TPCacheSize", &Database::THEOREM_PROVER_CACHE_SIZE, nullptr, false, 0,
     nullptr},
    {"--largestSubset", &Database::LARGEST_SUBSET, nullptr, true, 1,
     "largest subset cannot be less than 1 ...\n"},
    {"--smallestSubset", &Database::SMALLEST_SUBSET, nullptr, true, 1,
     "smallest subset cannot be less than 1 ...\n"},
    {"--subsetCutoff", &Database::SUBSET_CUTOFF, nullptr, true, 1,
     "subset cutoff cannot be less than 1 ...\n"},
    {"--constraintCutoff", &Database::CONSTRAINT_CUTOFF, nullptr, true, 1,
     "constraint cutoff cannot be less than 1 ...\n"},
    {"--ceDag", &Database::MAX_GLOBAL_CE, nullptr, true, 1,
     "max global CE dag cannot be less than 1 ...\n"},
    {"--predLoop", &Database::MAX_PRED_INFER_LOOP, nullptr, true, 1,
     "predicate inference loop cannot be less than 1 ...\n"},
    {"--timeLimit", &Database::MAX_TIME_LIMIT, nullptr, true, 0,
     "maximum time limit cannot be negative ...\n"},
    {"--unwind", &Database::ADDITIONAL_UNWIND, nullptr, false, 0, nullptr},
    {"--maxUnwind", &Database::MAX_UNWIND, nullptr, false, 0, nullptr},
    {"--spuriousTries", &Database::SPURIOUS_TRIES, nullptr, false, 0, nullptr},
    {"--actionWeight", &Database::ACTION_WEIGHT, nullptr, false, 0, nullptr},
    {"--predWeight", &Database::PRED_WEIGHT, nullptr, false, 0, nullptr},
};

// Decimal in the manner of strtol, read as 64 bits and clamped to 32.
int ReadNumber(const std::string& word) {
  long long v = strtoll(word.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

void CheckDrawFile(const std::string& name) {
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".ps") == 0) return;
  Util::Error("draw file name \"" + name + "\" does not end with \".ps\" ...\n");
}

void ComputeDerived() {
  if (Database::START_ITER > Database::END_ITER)
    Util::Error(
        "starting iteration cannot be greater than ending iteration ...\n");
  if (Database::USE_LTS_ABSTRACTION &&
      Database::CONF_TYPE == Database::CONF_SIMUL)
    Util::Error(
        "action-guided abstraction cannot be used for simulation checks "
        "...\n");
  if (Database::CHECK_INVALID_PTR_DEREF && Database::CHECK_ASSERTION_FAILURE)
    Util::Error(
        "invalid pointer dereference and assertion failure checks cannot be "
        "done together ...\n");
  // The explanation counts depths and tries, and sums weights, unsigned.
  if (Database::EXPLAIN_CE) {
    const std::pair<const char*, int> counts[] = {
        {"--unwind", Database::ADDITIONAL_UNWIND},
        {"--maxUnwind", Database::MAX_UNWIND},
        {"--spuriousTries", Database::SPURIOUS_TRIES},
        {"--actionWeight", Database::ACTION_WEIGHT},
        {"--predWeight", Database::PRED_WEIGHT}};
    for (const auto& [name, value] : counts)
      if (value < 0) Util::Error("%s cannot be negative with --explain ...\n", name);
  }
  if (!Database::USE_LTS_ABSTRACTION) Database::INC_VERIFY = false;
  if (Database::USE_RIX) Database::C_PARSER_TYPE = Database::C_PARSER_CTOOL;
  if (Database::CEGAR_TYPE != Database::CEGAR_ELIMINATE_PRED)
    Database::CEGAR = true;
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
      break;
    case Database::CONF_REACH:
    case Database::CONF_TRACE:
      if (Database::CONF_CHECK_MECHANISM != Database::CONF_CHECK_LTSA)
        Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
      break;
    default:
      Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
      break;
  }
  if (Database::INC_VERIFY) {
    Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
    Database::SAT_SOLVER_USED = Database::SAT_SOLVER_HORN_AI;
  }
  if (Database::CEGAR) Database::SIM_REL_FROM_SAT = true;
  if (Database::CACHE_IMPL_TRANS) Database::PRECOMPUTE_IMPL_TRANS = true;
  Database::DRAW_CE_PROJ_LTS |= Database::DRAW_CE_PROJ_PRED;
  Database::DRAW_CE_DAG |= Database::DRAW_CE_PROJ_LTS;
  Database::DRAW_COMPOSED_LTS |= Database::DRAW_CE_DAG;
  Database::DRAW_LTS_ABS_LTS |= Database::DRAW_COMPOSED_LTS;
  Database::DRAW_PRED_ABS_LTS |= Database::DRAW_LTS_ABS_LTS;
  Database::DRAW_INFERRED_PREDS |= Database::DRAW_PRED_ABS_LTS;
  Database::DRAW_CFG |= Database::DRAW_INFERRED_PREDS;
  Database::DRAW_LTS |= Database::DRAW_CFG;
  Database::CREATE_DOT_FILE = Database::DRAW_LTS;
  if (Database::IMPL_TYPE == Database::IMPL_PACC && Database::CEGAR)
    Util::Error("CEGAR cannot be done for PACC implementations ...\n");
  if (!(Database::CEGAR && Database::USE_PRED_ABSTRACTION))
    Database::INIT_SEEDS_FROM_SPEC = true;
}

}  // namespace

void Database::CheckOptionRanges() {
  // --onlyIter shares its members with --startIter and --endIter, whose
  // messages name the member that is out of range.
  for (const NumOption& o : kNumOptions)
    if (o.check && o.second == nullptr && *o.member < o.min) Util::Error(o.error);
}

void Database::ParseCommandLine() {
  std::list<std::string> words = cmdLineArgs;
  while (!words.empty()) {
    std::string word = words.front();
    words.pop_front();
    if (word == "--help" || word == "-h") {
      PrintUsage();
      SignalHandler(-1);
    }
    bool matched = false;
    for (const BoolFlag& f : kBoolFlags)
      if (word == f.word) {
        *f.member = f.value;
        matched = true;
        break;
      }
    if (matched) continue;
    for (const CodeFlag& f : kCodeFlags)
      if (word == f.word) {
        *f.member = f.code;
        matched = true;
        break;
      }
    if (matched) continue;
    // Options that take the next word as their value.
    const TextOption* text = nullptr;
    for (const TextOption& o : kTextOptions)
      if (word == o.word) text = &o;
    const NumOption* num = nullptr;
    for (const NumOption& o : kNumOptions)
      if (word == o.word) num = &o;
    if (text != nullptr || num != nullptr || word == "--seed") {
      if (words.empty()) break;  // no value: the option is dropped
      std::string value = words.front();
      words.pop_front();
      if (text != nullptr) {
        *text->member = value;
        if (text->member == &DRAW_FILE) CheckDrawFile(value);
      } else if (num != nullptr) {
        int v = ReadNumber(value);
        *num->member = v;
        if (num->second != nullptr) *num->second = v;
        if (num->check && v < num->min) Util::Error(num->error);
      }
      continue;
    }
    if (!word.empty() && word[0] != '-') {
      inputFiles.push_back(word);
      continue;
    }
    // An empty word is refused like an unknown option.
    Util::Error(
        "ERROR : unknown option %s ...\nuse zorva --help for usage "
        "information ...\n",
        word.c_str());
  }
  ComputeDerived();
}

namespace {

struct UsageEntry {
  const char* head;
  const char* lines[4];
};

const UsageEntry kCommon[] = {
    {"--help or -h", {"generate this help message and exit."}},
    {"--parse", {"only parse input files and exit."}},
    {"--echo",
     {"print characters as they are being parsed.",
      "this is helpful for debugging parse errors."}},
    {"--stat", {"display statistics at the end."}},
    {"--simFile <file name>",
     {"name of file to output the computed maximal simulation",
      "relation. this could be broken."}},
    {"--reach", {"check ERROR state reachability instead of simulation."}},
    {"--trace", {"check trace containment instead of simulation."}},
    {"--ltl", {"do SE-LTL model checking. this is experimental."}},
    {"--deadlock", {"do deadlock detection. this is experimental."}},
    {"--seaw", {"do SE-A-Omega model checking. this is experimental."}},
    {"--learn", {"do angluin learning. this is experimental."}},
    {"--explicit",
     {"do not use HORNSAT for verification. this could be broken."}},
    {"--ltsa",
     {"use the LTSA tool for verification. this lets us do assume-guarantee",
      "style reasoning along with learning."}},
    {"--autoPred",
     {"automatically add all branches in the code as seed predicates.",
      "normally there are no predicates in the first iteration."}},
    {"--specSeed", {"obtain initial seed predicates from spec files."}},
    {"--verbose <level>", {"set the verbosity level. default is 2."}},
    {"--dataComm",
     {"analyse shared memory based communication between components."}},
    {"--inline", {"inline all library routines whose code is available."}},
    {"--invalidPtr", {"check for possible invalid pointer dereferences."}},
    {"--assert", {"check for possible assertion failures."}},
    {"--startIter <iteration number>",
     {"starting iteration for invalid pointer dereference or assertion",
      "failure check. default is 1."}},
    {"--endIter <iteration number>",
     {"ending iteration for invalid pointer dereference or assertion",
      "failure check."}},
    {"--onlyIter <iteration number>",
     {"starting and ending iteration for invalid pointer dereference or",
      "assertion failure check."}},
    {"--noReachImpl",
     {"do not perform reachability implicitly. create all possible",
      "states. this could increase memory requirement."}},
    {"--abstraction <name>",
     {"the name of the abstraction to be verified.",
      "in case of SE-LTL model checking this is the name",
      "of the formula to be verified."}},
    {"--TPCache",
     {"cache theorem prover queries and their results.",
      "this could increase memory requirement."}},
    {"--TPCacheSize <size>",
     {"the size of the theorem prover cache. the cache is cleared",
      "if this size is exceeded."}},
    {"--optPred",
     {"do pseudo-boolean constraint based predicate optimization."}},
    {"--cegar", {"do CEGAR without predicate optimization."}},
    {"--noIncremental",
     {"don't do incremental verification for two-level CEGAR."}},
    {"--ceShowAct", {"show actions when displaying counterexamples."}},
    {"--ceShowCons",
     {"show propositional constraints when displaying counterexamples."}},
    {"--ceShowAll",
     {"show actions and propositional constraints when displaying "
      "counterexamples."}},
    {"--checkCE", {"check validity of counterexample if not doing CEGAR."}},
    {"--noPredAbs", {"do not do predicate refinement."}},
    {"--ltsAbs", {"do action-guided abstraction and refinement."}},
    {"--silentTrans", {"don't eliminate silent transitions."}},
    {"--ceDag <number>",
     {"use these many counterexamples in each iteration for refinement."}},
    {"--predLoop <number>",
     {"number of times to go through a loop during predicate discovery.",
      "default value is 1."}},
    {"--timeLimit <number>",
     {"time limit in seconds. default value is 36000000."}},
    {"--drawLTS", {"draw all FSP processes used during verification."}},
    {"--drawCFG",
     {"draw control flow graph for each component. implies --drawLTS."}},
    {"--drawInfPreds",
     {"draw predicates used at each CFG node in each iteration.",
      "implies --drawLTS and --drawCFG."}},
    {"--drawPredAbsLTS",
     {"draw LTS created by predicate abstraction in each iteration.",
      "implies --drawLTS, --drawCFG and --drawInfPreds."}},
    {"--drawFile <file name>",
     {"name of file where ZORVA will draw. file name must end with .ps.",
      "default is zorva.ps."}},
    {"--outputModels",
     {"output models created in each iteration by predicate abstraction.",
      "by default, models are output as FSP processes."}},
    {"--modelFile <file name>",
     {"name of file where ZORVA will output models. default is zorva.fsp."}},
    {"--explain", {"do error explanation. this is experimental."}},
    {"--backup", {"backup ZORVA's state. this is experimental."}},
    {"--backupFile <file name>",
     {"name of backup file. default is zorva.backup."}},
    {"--restore",
     {"restore ZORVA's state from backup file. this is experimental."}},
    {"--restoreFile <file name>",
     {"name of backup file to restore from. default is zorva.backup."}},
    {"--ceFile <file name>",
     {"name of file to output counterexample to.",
      "if name is empty then counterexample is output to stdout."}},
};

const UsageEntry kLessUsed[] = {
    {"--pacc", {"this option is meaningless."}},
    {"--cePred", {"this option is meaningless."}},
    {"--liveVars",
     {"do live variable analysis for better predicate discovery.",
      "this could be broken."}},
    {"--noImplTrans",
     {"do not precompute the transitions of the implementation machine."}},
    {"--satSimRel",
     {"construct the simulation relation from the HORNSAT solver's",
      "internal data structures. this is automatically set to true",
      "if some abstraction refinement is to be done."}},
    {"--cprover", {"use CProver as the theorem prover. default is Simplify."}},
    {"--cvc", {"use CVC as the theorem prover."}},
    {"--ics", {"use ICS as the theorem prover."}},
    {"--svc", {"use SVC as the theorem prover."}},
    {"--cvcl", {"use CVC Lite as the theorem prover."}},
    {"--sato",
     {"use Sato as the SAT solver. default is the internal HORNSAT solver."}},
    {"--grasp", {"use FGrasp as the SAT solver."}},
    {"--chaff", {"use ZChaff as the SAT solver."}},
    {"--seed", {"this option is meaningless."}},
    {"--preOpt", {"this option is meaningless."}},
    {"--preOptVisit", {"this option is meaningless."}},
    {"--usefulPred", {"use only useful predicates for predicate discovery."}},
    {"--greedy", {"do greedy predicate optimization."}},
    {"--largestSubset <size>",
     {"the maximum size of subsets tried during predicate optimization."}},
    {"--smallestSubset <size>",
     {"the minimum size of subsets tried during predicate optimization."}},
    {"--subsetCutoff <size>",
     {"the maximum number of subsets tried during predicate optimization."}},
    {"--constraintCutoff <size>",
     {"the maximum number of constraints generated during predicate "
      "optimization."}},
    {"--noStopAfterElim",
     {"do not stop generating constraints even if the counterexample",
      "has been eliminated during predicate optimization."}},
    {"--noNewVars",
     {"don't use new variable for PBS encoding during predicate "
      "minimization.",
      "this might be broken."}},
    {"--coverage", {"this option is meaningless."}},
    {"--coverCont", {"this option is meaningless."}},
    {"--showCoverage", {"this option is meaningless."}},
    {"--branching",
     {"consider branching when validating tree counterexamples."}},
    {"--pathBack", {"validate counterexamples in a backward manner."}},
    {"--patMatch", {"this option is meaningless."}},
    {"--noUselessLocs",
     {"ignore useless control locations. this might be broken."}},
    {"--noTransCache",
     {"do not cache transitions of predicate abstraction models."}},
    {"--pointers", {"handle aliasing due to pointers."}},
    {"--noSyntactic", {"no syntactic checks before calling theorem prover."}},
    {"--ctool", {"use CTOOL as the C parser. this might be broken."}},
    {"--rix", {"use RIX for alias analysis. this is experimental."}},
    {"--ltlToBuchi",
     {"convert SE-LTL formula to Buchi automaton. no model checking."}},
    {"--unwind <depth>", {"unwind depth for error explanation."}},
    {"--maxUnwind <depth>", {"maximum unwind depth for error explanation."}},
    {"--noMoreUnwind", {"stop unwinding during error explanation."}},
    {"--spuriousTries <number>",
     {"number of attempts for spurious counterexamples during error "
      "explanation."}},
    {"--actionWeight <weight>",
     {"set weightage of actions for error explanation."}},
    {"--predWeight <weight>",
     {"set weightage of predicates for error explanation."}},
    {"--noLTLNeg", {"don't negate specification for error explanation."}},
};

template <size_t N>
void PrintEntries(const UsageEntry (&entries)[N]) {
  for (const UsageEntry& e : entries) {
    Util::Message(1, "  %s:\n", e.head);
    for (const char* line : e.lines)
      if (line != nullptr) Util::Message(1, "\t%s\n", line);
  }
}

}  // namespace

void Database::PrintUsage() {
  Util::Message(1, "\n");
  Util::Message(1, "Usage: zorva <option | input file> <option | input file> ...\n");
  Util::Message(1, "\n");
  Util::Message(1, "Common options:\n");
  PrintEntries(kCommon);
  Util::Message(1, "\n");
  Util::Message(1, "Less used options:\n");
  PrintEntries(kLessUsed);
  Util::Message(1, "\n");
}

}  // namespace zorva
