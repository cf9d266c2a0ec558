/*
 * Defines the static members of Database and gives them the values that hold when no option says
 * otherwise. They are one process-wide store: ParseCommandLine writes the options and derives some
 * from others, a restored file may replace them, and InputProcessor reads them to choose and build
 * the check. The same store carries the state of the run, such as the open output files, the
 * chosen specification and the components. A default here can therefore be overruled later, even
 * when the user gives no switch for it.
 */
#include "Database.h"

namespace zorva {

// Check selection and driver.
int Database::CONF_TYPE = Database::CONF_SIMUL;
// Stands for a simulation check; ComputeDerived settles the mechanism anew for the other kinds.
int Database::CONF_CHECK_MECHANISM = Database::CONF_CHECK_SAT;
int Database::IMPL_TYPE = Database::IMPL_C;
// This and CHECK_ASSERTION_FAILURE exclude each other, and either one turns the check into
// reachability, whatever CONF_TYPE says.
bool Database::CHECK_INVALID_PTR_DEREF = false;
bool Database::CHECK_ASSERTION_FAILURE = false;
int Database::START_ITER = 1;
int Database::END_ITER = 99999999;
int Database::MAX_TIME_LIMIT = 36000000;
bool Database::PARSE_ONLY = false;
bool Database::LTL_TO_BUCHI = false;
bool Database::HANDLE_DATA_COMM = false;
// A run with this set is refused before any input is parsed.
bool Database::PREOPTIMIZE = false;
bool Database::PREOPTVISIT = false;
int Database::PREOPTVISITS = 5;
int Database::PREOPTMINDEPTH = 50;
int Database::PREOPTMINCES = 100;
int Database::PREOPTMAXDEPTH = 500;
int Database::PREOPTMAXCES = 2000;
bool Database::COVERAGE = false;
bool Database::COVERCONT = false;
bool Database::SHOWCOVER = false;

// Input languages, program model and theorem prover.
bool Database::PARSE_ECHO = false;
// Replaced by C_PARSER_CTOOL when USE_RIX is set.
int Database::C_PARSER_TYPE = Database::C_PARSER_DEFAULT;
bool Database::USE_RIX = false;
bool Database::INLINE_LIBS = false;
bool Database::USE_LIVE_VARS = false;
bool Database::NO_USELESS_LOCS = false;
bool Database::IGNORE_POINTERS = true;
// The one prover that CreateProver accepts.
int Database::THEOREM_PROVER_USED = Database::THEOREM_PROVER_SIMPLIFY;
bool Database::USE_SYNTACTIC_CHECKS = true;
bool Database::THEOREM_PROVER_CACHE = false;
int Database::THEOREM_PROVER_CACHE_SIZE = 100000;

// Abstraction, refinement and the conformance engine.
bool Database::CEGAR = false;
// The one kind that leaves CEGAR as it is; another value switches it on.
int Database::CEGAR_TYPE = Database::CEGAR_ELIMINATE_PRED;
bool Database::USE_PRED_ABSTRACTION = true;
bool Database::USE_LTS_ABSTRACTION = false;
// Takes effect only with USE_LTS_ABSTRACTION, which starts out false, so a default run clears it.
bool Database::INC_VERIFY = true;
bool Database::USE_REACH_IMPL = true;
bool Database::PRECOMPUTE_IMPL_TRANS = true;
// While this is true, PRECOMPUTE_IMPL_TRANS is forced to true as well, so clearing that one alone
// changes nothing.
bool Database::CACHE_IMPL_TRANS = true;
bool Database::NO_SILENT_TRANS = true;
int Database::MAX_PRED_INFER_LOOP = 1;
int Database::SAT_SOLVER_USED = Database::SAT_SOLVER_HORN_AI;
bool Database::SIM_REL_FROM_SAT = false;
int Database::PATTERN_MATCHER_USED = Database::PATTERN_MATCHER_NAIVE;
bool Database::USE_PATTERN_MATCHER = false;

// Predicates and predicate optimisation.
bool Database::PREDS_FROM_SPEC = true;
// Becomes true unless both CEGAR and predicate abstraction are on, hence also in a default run.
bool Database::INIT_SEEDS_FROM_SPEC = false;
bool Database::PREDS_FROM_CE = false;
int Database::MAX_ADD_PRED = 1;
int Database::LARGEST_SUBSET = 10;
int Database::SMALLEST_SUBSET = 1;
int Database::SUBSET_CUTOFF = 50;
int Database::CONSTRAINT_CUTOFF = 20;
bool Database::STOP_OPT_AFTER_ELIM = true;
bool Database::CNF_NO_NEW_VARS = true;

// Counterexamples and error explanation.
int Database::MAX_GLOBAL_CE = 1;
int Database::MAX_CE_LOOP = 0;
double Database::CE_NEW_NODE_PROB = 0.0;
bool Database::CHECK_CE_BRANCHING = false;
bool Database::CHECK_CE_VALIDITY = false;
int Database::PATH_CHECK_TYPE = Database::PATH_CHECK_FORWARD;
int Database::CE_DISPLAY_TYPE = Database::CE_LOC_ONLY;
bool Database::EXPLAIN_CE = false;
// With EXPLAIN_CE, this and the next int settings down to PRED_WEIGHT must not be negative.
int Database::ADDITIONAL_UNWIND = 5;
int Database::MAX_UNWIND = 50;
bool Database::MORE_UNWIND = true;
int Database::SPURIOUS_TRIES = 50;
int Database::ACTION_WEIGHT = 1;
int Database::PRED_WEIGHT = 1;
bool Database::LTL_NEG = true;

// Output and drawing.
int Database::VERBOSITY_LEVEL = 2;
bool Database::DISPLAY_STATISTICS = false;
// Derived from the drawing flags; a value stored by a switch is overwritten.
bool Database::CREATE_DOT_FILE = false;
bool Database::DRAW_LTS = false;
bool Database::DRAW_CFG = false;
bool Database::DRAW_INFERRED_PREDS = false;
bool Database::DRAW_PRED_ABS_LTS = false;
bool Database::DRAW_LTS_ABS_LTS = false;
bool Database::DRAW_COMPOSED_LTS = false;
bool Database::DRAW_CE_DAG = false;
bool Database::DRAW_CE_PROJ_LTS = false;
bool Database::DRAW_CE_PROJ_PRED = false;
bool Database::OUTPUT_MODELS = false;
int Database::OUTPUT_MODEL_TYPE = Database::OUTPUT_MODEL_FSP;

// Null until InputProcessor::Run opens the file, which it does only when CREATE_DOT_FILE is set;
// modelFilePtr follows OUTPUT_MODELS in the same way.
FILE* Database::dotFilePtr = nullptr;
FILE* Database::modelFilePtr = nullptr;
bool Database::BACKUP = false;
bool Database::RESTORE = false;
int Database::lastRefType = Database::REF_NONE;
// No component has this index, as they are numbered from 0.
int Database::lastRefComp = -1;

// Members with constructors, in their order of construction.
const std::string Database::VERSION = "1.0";
const std::string Database::EPSILON = "epsilon";
const std::string Database::EPSILON_SPEC = "EpsilonSpec";
const std::string Database::INVALID_PTR_DEREF = "invalid_ptr_deref";
const std::string Database::INVALID_PTR_DEREF_SPEC = "InvalidPtrDerefSpec";
const std::string Database::VP_ID = "$VP";
const std::string Database::ASSERTION_FAILURE = "assertion_failure";
const std::string Database::ASSERTION_FAILURE_SPEC = "AssertionFailureSpec";
const std::string Database::EPSILON_PROC_ABS = "EpsilonProcAbs";
const std::string Database::DEFAULT_SPEC = "DefaultSpec";
const std::string Database::STOP_STATE = "STOP";
const std::string Database::ERROR_STATE = "ERROR";
const std::string Database::DUMMY_C_PROC = "ZorvaDummyCProc";
const std::string Database::EXIT_PROC = "exit";
const std::string Database::MALLOC_PROC = "malloc";
const std::string Database::FREE_PROC = "free";
const std::string Database::ASSERT_PROC = "assert";
std::string Database::DOT_FILE = "zorva.dot";
std::list<std::string> Database::inputFiles;
// While this is empty, a run ends after parsing, with no check.
std::string Database::ABSTRACTION_NAME;
std::string Database::SIM_REL_FILE = "zorva.sim";
std::string Database::CE_FILE = "ce.out";
std::list<std::string> Database::cmdLineArgs;
std::string Database::specName;
std::string Database::implName;
std::vector<std::string> Database::rootProcNames;
// Filled by RunC with one heap object per entry of rootProcNames, in the same order, so an index
// means the same in both.
std::vector<Component*> Database::components;
std::string Database::DRAW_FILE = "zorva.ps";
std::string Database::MODEL_FILE = "zorva.fsp";
std::string Database::BACKUP_FILE = "zorva.backup";
// The same default as BACKUP_FILE, so the two agree when neither file is named.
std::string Database::RESTORE_FILE = "zorva.backup";

}  // namespace zorva
