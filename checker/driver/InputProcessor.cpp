// The input pipeline up to the choice of the abstraction and its check.
#include "InputProcessor.h"

#include <cstdio>
#include <string>

#include "Database.h"
#include "GenericTP.h"
#include "LtlChecker.h"
#include "LtsTrans.h"
#include "ProcAddInfo.h"
#include "SeawManager.h"
#include "Util.h"

#if __has_include("LtsaChecker.h")
#include "LtsaChecker.h"
#endif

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
    LtlChecker::DisplayLtlStats();
    return false;
  }
  if (Database::ABSTRACTION_NAME.empty()) return false;

  Database::ComputeProcInfos();
  // The first abstraction of that name, programs in name order.
  for (auto& prog : Database::progInfos) {
    ProgInfo& info = prog.second;
    for (auto abs = info.abstractions.begin(); abs != info.abstractions.end(); ++abs) {
      if (abs->name != Database::ABSTRACTION_NAME) continue;
      Database::specName = abs->specName;
      AdjustCheck();
      Database::implName = info.name;
      Database::rootProcNames = info.procs;
      if (Database::IMPL_TYPE != Database::IMPL_C)
        Util::Error("ERROR: only C implementations can be checked ...\n");
      return RunC(abs);
    }
  }
  return false;
}

void InputProcessor::AdjustCheck() {
  if (Database::CHECK_INVALID_PTR_DEREF) {
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::specName = Database::INVALID_PTR_DEREF_SPEC;
  } else if (Database::CHECK_ASSERTION_FAILURE) {
    Database::CONF_TYPE = Database::CONF_REACH;
    Database::specName = Database::ASSERTION_FAILURE_SPEC;
  } else if (Database::CONF_TYPE == Database::CONF_TRACE) {
    // Trace containment is reachability of ERROR in the negated system.
    Database::CONF_TYPE = Database::CONF_REACH;
    const LtsInfo& neg = Database::GetSpecLtsNeg(Database::specName);
#if __has_include("LtsaChecker.h")
    if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA)
      LtsaChecker::propSpecName = Database::specName;
#endif
    Database::specName = neg.name;
  }
}

bool InputProcessor::RunC(std::list<ProgAbs>::iterator& abs) {
  // Control locations, inlining and the components are not part of this
  // build: the run stops here, after the specification has been chosen.
  Util::Error("ERROR: the program model of abstraction %s cannot be built ...\n",
              abs->name.c_str());
}

}  // namespace zorva
