// Error explanation: for a real counterexample of one component, the
// bounded runs of the component are encoded as clauses, a pseudo-Boolean
// solver picks the successful run nearest to the counterexample, spurious
// runs are blocked, and the differences are printed.
#ifndef ZORVA_EXPLAIN_H
#define ZORVA_EXPLAIN_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Action.h"
#include "ConcCEDag.h"
#include "ContLocOrder.h"
#include "ImplState.h"
#include "PredSet.h"

#include "Timer.h"

namespace zorva {

class ContLoc;
class ProcManager;

// The explanation's run-wide counts and times; the driver copies them
// into the statistics.
struct ExplainCounters {
  Timer unwind, search;
  int depthIterations = 0;
  int spuriousTries = 0;
};

class Explain {
 public:
  static ExplainCounters counters;

  // The files of a depth iteration, in the working directory.
  static const char kClauseFile[];
  static const char kCnfFile[];
  static const char kGoalFile[];
  static const char kResultFile[];

  Explain(const ConcCEDag& counterexample, ProcManager& component);
  Explain(const Explain&) = delete;
  Explain& operator=(const Explain&) = delete;
  ~Explain();

  void Run();
  // The option checks and the copy of the counterexample.
  void Prepare();
  // One depth iteration's clauses and objective.
  void Encode();

  // (valuation, location): by valuation, then by location serial.
  struct PValKeyLess {
    bool operator()(const std::pair<PVal, const ContLoc*>& a,
                    const std::pair<PVal, const ContLoc*>& b) const;
  };
  using PredValKey = std::tuple<int, unsigned, short>;

  // Variables; each creates its key's variable on first use at a step.
  unsigned GetContLocVar(const ContLoc* location, unsigned step);
  unsigned GetActionVar(const Action& action, unsigned step);
  unsigned GetPValVar(const PVal& valuation, unsigned step, const ContLoc* location);
  unsigned GetPredValVar(const PredValKey& key, unsigned step);
  unsigned GetSpecVar(const short parts[2], unsigned step);
  unsigned GetImplStateVar(unsigned locationVar, unsigned valuationVar, unsigned specVar,
                           const ImplState* state, unsigned step);
  unsigned GetTransVar(const std::pair<unsigned, unsigned>& operands, unsigned step);
  unsigned GetSpecStateVar(int state, unsigned step);
  // -1 when the location has no variable at the step.
  int GetAlignVar(unsigned position, unsigned step, const ContLoc* location);
  // The variable of an implementation state at a step: its three parts
  // first.
  unsigned ImplVarOf(const ImplState* s, unsigned step);

  // Clause writers.
  void AddClause(const std::vector<int>& literals);
  // v <=> AND(operands).
  void AddAndEquiv(const std::vector<int>& operands, int v);
  void AddAtMostOne(const std::set<unsigned>& vars);
  static void AppendVars(const std::set<unsigned>& vars, std::vector<int>& clause);
  static void AppendNegatedVars(const std::set<unsigned>& vars, std::vector<int>& clause);

  // The encoding.
  void AddStepImplStates(const ImplStateSet& states, unsigned step);
  void UnwindStep(const ImplStateSet& current, unsigned step, ImplStateSet& next,
                  const std::set<int>& currentLts, std::set<int>& nextLts);
  void UnwindImplState(const ImplState* s, unsigned step, ImplStateSet& next,
                       std::set<unsigned>& locationVars, std::set<unsigned>& valuationVars,
                       std::set<unsigned>& actionVars, std::set<unsigned>& deadVars);
  void UnwindBuchi();
  bool IsBuchiCompatible(const ImplState* s, int b) const;
  void AddAlignmentAndDeltas(unsigned position);

  // Solving and the report. RunPBS: true when an assignment came back.
  bool RunPBS();
  // True when the decoded run is spurious; it is then blocked.
  bool DisplayPBSResultsSpurious(ProcManager& component);

  // Opens the clause file for one depth iteration and resets the
  // numbering and every map; steps is the number of per-step maps.
  void StartIteration(unsigned steps);
  // Flushes and closes the clause file; fatal on a write error.
  void CloseClauseFile();
  // Appends an objective term; fatal beyond 32 bits.
  void AddObjective(unsigned var, int64_t weight);
  // The weight of a skipped position or an inserted step.
  int64_t GapWeight() const;
  // The solver's answer, checked: true with trueVars filled, false for
  // no solution; anything else is fatal.
  bool ReadResults();

  const ConcCEDag& ceDag;
  ProcManager& procManager;

  unsigned CESize = 0;
  std::vector<const ContLoc*> CEContLocs;
  std::vector<PVal> CEPVals;
  std::vector<Action> CEActions;
  bool isLtl = false;
  unsigned maxDepth = 0;
  unsigned depth = 0;
  int errorState = -1;

  unsigned nextVar = 1;
  FILE* clauseFile = nullptr;
  int clauseCount = 0;

  std::vector<std::map<const ContLoc*, unsigned, ByLocSerial>> locVarMap;
  std::vector<std::map<Action, unsigned>> actionVarMap;
  std::vector<std::map<std::pair<PVal, const ContLoc*>, unsigned, PValKeyLess>> pvalVarMap;
  std::vector<std::map<PredValKey, unsigned>> predValVarMap;
  std::vector<std::map<std::pair<short, short>, unsigned>> specVarMap;
  std::vector<std::map<const ImplState*, unsigned, ByImplSerial>> implStateVarMap;
  std::vector<std::map<std::pair<unsigned, unsigned>, unsigned>> transVarMap;
  std::vector<std::map<int, unsigned>> specStateVarMap;

  std::map<unsigned, std::pair<unsigned, Action>> actionOfVar;
  std::map<unsigned, std::pair<unsigned, const ImplState*>> implStateOfVar;
  std::map<unsigned, std::pair<unsigned, int>> specStateOfVar;
  std::vector<int> emptyVars;

  std::map<std::pair<unsigned, unsigned>, unsigned> alignVars;
  std::map<unsigned, std::pair<unsigned, unsigned>> alignOfVar;
  std::map<const ImplState*, std::set<unsigned>, ByImplSerial> stateSteps;

  std::map<unsigned, std::pair<unsigned, unsigned>> predDeltaVars;
  std::map<unsigned, unsigned> actionDeltaVars;
  std::map<unsigned, unsigned> notAlignedVars;
  std::set<unsigned> unalignedPositions;
  std::map<unsigned, std::pair<unsigned, unsigned>> loopVars;
  std::map<unsigned, std::pair<unsigned, unsigned>> accLoopVars;
  std::map<unsigned, unsigned> insertVars;

  std::vector<std::pair<int, int64_t>> objective;
  int64_t totalWeight = 0;
  int64_t maxPredCost = 0;
  int64_t actionWeight = 1;
  int64_t predWeight = 1;

  std::set<unsigned> trueVars;
  unsigned lastStep = 0;
  std::map<unsigned, const ImplState*> SuccessImpls;
  std::map<unsigned, Action> SuccessActions;
  std::map<unsigned, unsigned> SuccessAligns;
  std::map<unsigned, std::set<int>> SuccessSpecStates;

 private:
  // Depth iterations: true when one more should run.
  bool RunIteration();
};

}  // namespace zorva

#endif
