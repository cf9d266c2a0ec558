// The input pipeline up to the choice of the abstraction.
#include "InputProcessor.h"

#include <cstdio>
#include <string>

#include "Database.h"
#include "GenericTP.h"
#include "LtlChecker.h"
#include "SeawManager.h"
#include "Util.h"

namespace zorva {

namespace {

FILE* CreateOutput(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr)
    Util::Error("ERROR: could not open file %s for writing ...\n", name.c_str());
  return f;
}

}  // namespace

void InputProcessor::Restore() {
  // Empties the input files, then reads options and files back.
  RestoreBackup(Database::RESTORE_FILE);
}

void InputProcessor::InitialiseSeawOperators() {
  // The built-in operators "OP::X", "OP::G", "OP::F", "OP::U" and "OP::R".
  SeawManager::Initialise();
}

bool InputProcessor::Run() {
  Database::ParseCommandLine();
  if (Database::RESTORE) Restore();
  TheoremProver::Initialise();
  InitialiseSeawOperators();
  if (Database::CREATE_DOT_FILE) {
    Database::dotFilePtr = CreateOutput(Database::DOT_FILE);
    std::fputs("digraph zorva_dot_graph {\n\n", Database::dotFilePtr);
    std::fputs("  node [color=blue];\n", Database::dotFilePtr);
    std::fputs("  edge [color=red];\n\n", Database::dotFilePtr);
  }
  if (Database::OUTPUT_MODELS)
    Database::modelFilePtr = CreateOutput(Database::MODEL_FILE);
  Database::ParseFiles();

  if (Database::PARSE_ONLY) return false;
  if (Database::LTL_TO_BUCHI) {
#if __has_include("Action.h")
    // The report is built together with the action registry.
    LtlChecker::DisplayLtlStats();
#endif
    return false;
  }
  if (Database::ABSTRACTION_NAME.empty()) return false;

  // The program table of the specification files is not built yet, so no
  // named abstraction can be found: main prints the "not found" line.
  return false;
}

}  // namespace zorva
