// The optimising strategy: clauses over candidate locations, kept in the
// component across the run, and the pseudo-Boolean solver's smallest
// choice of seed branches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "PredAbsRefiner.h"
#include "PbsRun.h"
#include "SubsetSearch.h"
#include "Util.h"
#include "CeDagSets.h"

namespace zorva {

namespace {

// Reports failed reads, writes and closes as well as opens. Callers rely on it not returning and
// have no path of their own after it.
[[noreturn]] void CannotOpen(const std::string& name) {
  Util::Error("ERROR: could not open %s ...\n", name.c_str());
}

// Removes name, then creates it anew for this process only.
int CreateFresh(const std::string& name) {
  // A name that does not exist yet is the normal first case, so ENOENT is let through; another
  // unlink error means the old entry may still be there.
  if (unlink(name.c_str()) != 0 && errno != ENOENT) CannotOpen(name);
  // O_EXCL makes the open fail if the name has come back since the unlink, so an existing file or
  // link is not written through. Mode 0600 leaves access to the owner, and O_CLOEXEC closes the
  // descriptor in programs executed later.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) CannotOpen(name);
  return fd;
}

// On success the stream owns the descriptor and fclose closes both; when fdopen fails the
// descriptor still belongs to this function and has to be closed here.
FILE* CreateFreshFile(const std::string& name) {
  int fd = CreateFresh(name);
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    CannotOpen(name);
  }
  return f;
}

void CloseWritten(FILE* f, const std::string& name) {
  // The error flag has to be read before fclose, which ends the stream. Both checks are needed,
  // because buffered data may fail to reach the file only at the close.
  const bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) CannotOpen(name);
}

// Whether every blank-separated word of line is an integer; the values go
// to out.
bool IntegerLine(const std::string& line, std::vector<long>& out) {
  // Values collect in vals and reach out only when the whole line has passed: "1 -2 3" appends
  // three values, while "1 x" appends none.
  std::istringstream in(line);
  std::string w;
  std::vector<long> vals;
  while (in >> w) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    // The three tests reject a word without digits, a word with a tail such as "12a", and a value
    // that does not fit a long.
    if (end == w.c_str() || *end != '\0' || errno != 0) return false;
    vals.push_back(v);
  }
  // A blank line is no integer line, so it ends an assignment block in SolveOptimization.
  if (vals.empty()) return false;
  out.insert(out.end(), vals.begin(), vals.end());
  return true;
}

}  // namespace

// Searches each counterexample's candidate subsets by growing size, gathers clauses from those
// that eliminate it and merges them into pm.constraints. Clauses of earlier rounds stay there, so
// the file written at the end covers them too.
void PredAbsRefiner::UpdateConstraintFile() {
  Util::Message(4, "Calling UpdateConstraintFile ...\n");
  ProcManager& pm = procManager;
  const long cutoff = Database::SUBSET_CUTOFF;
  const long elimCutoff = Database::CONSTRAINT_CUTOFF;
  bool anyEliminated = false;
  for (const auto& [dag, cands] : SpuriousCeDags(pm)) {
    DisplayDag(dag);
    // A counterexample that goes away without any seed puts no demand on the choice and gets no
    // clause.
    if (elim->CanEliminate(pm, ConstLocPtrSet(), dag)) continue;
    long tried = 0, eliminations = 0, k = 0;
    LocSetSet dagClauses, eliminating;
    bool stop = false;
    // These limits are tested between sizes; the inner loop repeats those that can run out within
    // one size. With STOP_OPT_AFTER_ELIM and SMALLEST_SUBSET 2, a hit at size 1 still lets size 2
    // be searched, and then the loop ends.
    while (!(tried >= cutoff ||
             (!eliminating.empty() && Database::STOP_OPT_AFTER_ELIM && k >= Database::SMALLEST_SUBSET) ||
             eliminations >= elimCutoff || k >= Database::LARGEST_SUBSET ||
             k >= static_cast<long>(cands.size()))) {
      ++k;
      counters.largestTried = std::max(counters.largestTried, static_cast<int>(k));
      SubsetEnumerator subsets(cands, static_cast<unsigned>(k));
      while (!stop && tried < cutoff && eliminations < elimCutoff && !subsets.Done()) {
        ConstLocPtrSet s = subsets.Next();
        // A superset of an eliminating set brings nothing new: once {a} works, {a,b} is passed
        // over, and it does not use up a try.
        if (HasEliminatingSubset(s, eliminating)) continue;
        ++tried;
        if (!elim->CanEliminate(pm, s, dag)) continue;
        Util::Message(4, "ELIMINATED ...\n");
        // Recorded before the clause limit is tested, so a counterexample that hits the limit
        // still counts as eliminated below.
        eliminating.insert(s);
        if (!AddEliminatingSubset(dagClauses, s)) {
          // The alternatives found so far still eliminate the DAG.
          Util::Message(4, "clause limit of %d reached for this counterexample ...\n",
                        static_cast<int>(kMaxDagClauses));
          stop = true;
          break;
        }
        ++eliminations;
        ++counters.eliminatingTotal;
        counters.largestEliminating = std::max(counters.largestEliminating, static_cast<int>(s.size()));
        RemoveSubsumedClauses(dagClauses, pm.constraints);
        // With no clause left beyond those already in pm.constraints, this counterexample asks for
        // nothing more and its search can end.
        if (dagClauses.empty()) stop = true;
      }
      if (stop) break;
    }
    if (!eliminating.empty()) anyEliminated = true;
    counters.mostPerCounterexample = std::max(counters.mostPerCounterexample, static_cast<int>(eliminations));
    MergeConstraints(pm.constraints, dagClauses);
  }
  // NoCeEliminated ends the run, so the constraint file is written only after some subset has
  // worked.
  if (!anyEliminated) NoCeEliminated();
  WriteConstraintFile();
}

// Writes one line per clause: the numbers of its branches, then 0 as the end mark. All literals
// are positive, since a clause asks for at least one of its branches.
void PredAbsRefiner::WriteConstraintFile() {
  ProcManager& pm = procManager;
  FILE* f = CreateFreshFile(pm.pbsConFile);
  for (const ConstLocPtrSet& clause : pm.constraints) {
    for (const ContLoc* x : clause) {
      auto it = pm.branchVar.find(x);
      // A location gets its number when first met and keeps it in later calls. Numbers start at 1
      // because 0 ends a clause; with three locations known, the next gets 4. branchVar and mapVar
      // must stay inverse to each other, as SolveOptimization uses mapVar to get back from numbers
      // to locations.
      if (it == pm.branchVar.end()) {
        const int v = static_cast<int>(pm.branchVar.size()) + 1;
        it = pm.branchVar.emplace(x, v).first;
        pm.mapVar[v] = x;
      }
      std::fprintf(f, "%d ", it->second);
    }
    std::fputs("0\n", f);
  }
  pm.clauseNum = static_cast<int>(pm.constraints.size());
  CloseWritten(f, pm.pbsConFile);
}

// Has to follow WriteConstraintFile, which sets the numbering, clauseNum and the constraint lines
// used here. It builds the solver's two input files, runs it, reads the assignment back and checks
// it before it replaces the seed branches.
void PredAbsRefiner::SolveOptimization() {
  ProcManager& pm = procManager;
  Util::Message(4, "Calling SolveOptimization ...\n");
  if (Database::CNF_NO_NEW_VARS) {
    Util::Message(4, "NO New variables coming ...\n");
  } else {
    Util::Message(1, "WARNING: new variables are not supported by the solver step; "
                     "solving as with --noNewVars ...\n");
  }
  const int n = static_cast<int>(pm.branchVar.size());
  const int m = pm.clauseNum;

  // The formula: the header, then the constraint file's lines.
  FILE* cnf = CreateFreshFile(pm.pbsCnfFile);
  // The counts must agree with the lines copied below: three branches and two clauses give "p cnf
  // 3 2".
  std::fprintf(cnf, "p cnf %d %d\n", n, m);
  Util::Message(4, "p cnf %d %d\n", n, m);
  {
    FILE* con = std::fopen(pm.pbsConFile.c_str(), "r");
    if (con == nullptr) {
      std::fclose(cnf);
      CannotOpen(pm.pbsConFile);
    }
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, con)) > 0) std::fwrite(buf, 1, got, cnf);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass as the whole formula.
    const bool bad = std::ferror(con) != 0;
    std::fclose(con);
    if (bad) {
      std::fclose(cnf);
      CannotOpen(pm.pbsConFile);
    }
  }
  CloseWritten(cnf, pm.pbsCnfFile);

  // The goal: as few true variables as possible.
  FILE* pb = CreateFreshFile(pm.pbsPbFile);
  // Each variable weighs 1, so the sum is the number of chosen branches, and n is the largest
  // value it can take.
  std::fprintf(pb, "# PBType: SE\n# PBGoal: %d\n# PBObj : MIN\n# NumCoef: %d\n", n, n);
  for (int v = 1; v <= n; ++v) std::fprintf(pb, "v%d c1\n", v);
  CloseWritten(pb, pm.pbsPbFile);

  // Leaves an empty output file, so a result from an earlier run cannot be read as this one's.
  close(CreateFresh(pm.pbsOutFile));
  RunPbs({"-f", pm.pbsCnfFile, "-D", "1", "-I", "-a"}, pm.pbsOutFile);

  // The output: the last assignment block before the result line.
  std::ifstream out(pm.pbsOutFile);
  if (!out) CannotOpen(pm.pbsOutFile);
  std::set<int> trueVars;
  std::vector<long> values;
  bool haveBlock = false, inBlock = false;
  // The true variables of a block, once its values are read.
  auto endBlock = [&] {
    inBlock = false;
    // Cleared so that a later block replaces an earlier one instead of adding to it.
    trueVars.clear();
    for (long v : values) {
      // A negative number stands for a false variable, whose branch is not chosen: "1 -2 3" yields
      // 1 and 3.
      if (v <= 0) continue;
      auto it = v <= n ? pm.mapVar.find(static_cast<int>(v)) : pm.mapVar.end();
      if (it == pm.mapVar.end()) {
        Util::Message(1, "WARNING: PBS variable %ld has no location; skipped ...\n", v);
        continue;
      }
      if (trueVars.insert(static_cast<int>(v)).second)
        Util::Message(2, "%ld ********** %s\n", v, it->second->ToString().c_str());
    }
  };
  int result = 0;  // 1 SAT, -1 UNS
  std::string line;
  while (result == 0 && std::getline(out, line)) {
    if (inBlock) {
      // The first line that is not all integers closes the block and then goes on to the marker
      // tests, as it may itself be a header or the result.
      if (IntegerLine(line, values)) continue;
      endBlock();
    }
    Util::Message(2, "%s\n", line.c_str());
    if (line.find(kPbsAssignHeader) != std::string::npos) {
      Util::Message(2, "Reading variable assignments.\n");
      values.clear();
      haveBlock = inBlock = true;
    } else if (line == kPbsUns) {
      Util::Message(2, "UNSATISFIABLE\n");
      result = -1;
    } else if (line == kPbsSat) {
      Util::Message(2, "Finished (SAT)\n");
      result = 1;
    }
  }
  if (inBlock) endBlock();
  if (result == 0) PbsFailed("no result line in " + pm.pbsOutFile);
  if (result < 0) PbsFailed("the constraints are unsatisfiable");
  // Each variable should appear once, true or false, so the count must be n; a shorter or longer
  // block was cut off or misread.
  if (!haveBlock || static_cast<long>(values.size()) != n)
    PbsFailed("an assignment of " + std::to_string(haveBlock ? values.size() : 0) + " values for " +
                 std::to_string(n) + " variables");
  int clauseIndex = 0;
  // Checks the assignment against the clauses held in memory rather than relying on the solver's
  // word. The order is that of WriteConstraintFile, so the reported index is also the line in the
  // constraint file.
  for (const ConstLocPtrSet& clause : pm.constraints) {
    ++clauseIndex;
    bool holds = false;
    for (const ContLoc* x : clause) {
      auto it = pm.branchVar.find(x);
      if (it != pm.branchVar.end() && trueVars.count(it->second) != 0) holds = true;
    }
    if (!holds) PbsFailed("the assignment leaves clause " + std::to_string(clauseIndex) + " false");
  }

  ConstLocPtrSet seeds;
  for (int v : trueVars) {
    // at() finds every entry, because endBlock admits only numbers present in mapVar.
    const ContLoc* loc = pm.mapVar.at(v);
    Util::Message(2, "Seeding with %s\n", loc->ToString().c_str());
    seeds.insert(loc);
  }
  // Choosing the same seeds as at the start of Run is no progress; refined then stays false and
  // Run reports no new predicates.
  if (seeds != startSeeds) refined = true;
  pm.SetSeedBranches(seeds);
}

}  // namespace zorva
