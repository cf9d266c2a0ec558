// Runs the pseudo-Boolean solver and names the markers of its output.
#ifndef ZORVA_PBSRUN_H
#define ZORVA_PBSRUN_H

#include <string>
#include <vector>

namespace zorva {

extern const char kPbsAssignHeader[];
extern const char kPbsSat[];
extern const char kPbsUns[];

// "ERROR: PBS failed: <reason> ..."; ends the run.
[[noreturn]] void PbsFailed(const std::string& reason);

// Runs $ZORVAROOT/pbs/PBS with args and its standard output in outFile
// (its standard error discarded under LTSA, where it carries the
// exchange), and waits. A signal pending after the wait ends the run as
// that signal; a missing solver or one that fails ends it with PbsFailed.
void RunPbs(const std::vector<std::string>& args, const std::string& outFile);

}  // namespace zorva

#endif
