/*
 * Runs the solver program with its output sent to a file and ends the run when it is missing or
 * fails, while the markers defined here let SolveOptimization find the assignment and the result
 * in that file.
 */
#include "PbsRun.h"

#include <sys/stat.h>

#include "Database.h"
#include "RunProgram.h"
#include "Util.h"

namespace zorva {

const char kPbsAssignHeader[] = "Variable Assignments Satisfying CNF Formula:";
// Compared with whole lines, so the spacing must match exactly.
const char kPbsSat[] = "Result is     : SAT";
const char kPbsUns[] = "Result is     : UNS";

void PbsFailed(const std::string& reason) {
  Util::Error("ERROR: PBS failed: %s ...\n", reason.c_str());
}

void RunPbs(const std::vector<std::string>& args, const std::string& outFile) {
  const std::string root = Util::ToolRoot();
  ProgramRun run;
  run.program = root + "/pbs/PBS";
  run.args = args;
  run.stdoutFile = outFile;
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA) run.stderrFile = "/dev/null";
  struct stat st;
  // Tested beforehand so that a missing solver gets its own message.
  if (stat(run.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) PbsFailed("no program " + run.program);
  const ProgramStatus status = RunProgram(run);
  Util::CheckPendingSignal();
  if (!status.Succeeded()) PbsFailed(run.program + " " + status.Describe());
}

}  // namespace zorva
