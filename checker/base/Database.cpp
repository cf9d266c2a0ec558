/*
 * Gives storage and starting values to the options, reserved names and run-wide state. The options
 * come from the same row list that the header expands into declarations, so a new row yields both.
 * Strings and containers are constructed during static initialisation, so static constructors in
 * other source files must not rely on them.
 */
#include "Database.h"

namespace zorva {

// The options, with their defaults (constructed first).
#define ZORVA_OPTION(KIND, MEMBER, DEFAULT, ...) \
  ZORVA_OPTION_TYPE_##KIND Database::MEMBER = DEFAULT;
// Both row kinds define a member here; ZORVA_WORDS rows expand to nothing.
#define ZORVA_RUN_OPTION ZORVA_OPTION
#define ZORVA_WORDS(...)
#include "OptionRows.h"

double Database::CE_NEW_NODE_PROB = 0.0;
// Null means no drawing is open, and the exit sequence then skips that step.
FILE* Database::dotFilePtr = nullptr;
FILE* Database::modelFilePtr = nullptr;
int Database::lastRefType = Database::REF_NONE;
int Database::lastRefComp = -1;

// The other members with constructors, in their order of construction.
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
// Temporary: the exit sequence deletes it after running dot on it.
std::string Database::DOT_FILE = "zorva.dot";
std::list<std::string> Database::inputFiles;
std::list<std::string> Database::cmdLineArgs;
std::string Database::specName;
std::string Database::implName;
std::vector<std::string> Database::rootProcNames;
std::vector<Component*> Database::components;

}  // namespace zorva
