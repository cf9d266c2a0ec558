// Refinement of one component by its seed branches: the strategies choose
// locations whose conditions make the component's spurious counterexamples
// impossible.
#ifndef ZORVA_PREDABSREFINER_H
#define ZORVA_PREDABSREFINER_H

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Action.h"
#include "Component.h"
#include "ConcCEDag.h"
#include "ContLocOrder.h"
#include "ProcManager.h"

namespace zorva {

// What the strategies ask about the program: the elimination test, the
// re-extraction of the states and the display of a DAG. The default runs
// the checker's own; tests script it.
class CeEliminator {
 public:
  virtual ~CeEliminator() = default;
  // Whether dag is impossible with exactly seeds as seed branches.
  virtual bool CanEliminate(ProcManager& pm, const ConstLocPtrSet& seeds, const ConcCEDag& dag);
  // Whether dag is impossible in the component's current states.
  virtual bool CanEliminate(const ProcManager& pm, const ConcCEDag& dag);
  // The branches that refute dag along it.
  virtual ConstLocPtrSet RefutingBranches(ProcManager& pm, const ConcCEDag& dag);
  // Adds the preconditions along dag at its locations; true when new.
  virtual bool AddPathPredicates(ProcManager& pm, const ConcCEDag& dag);
  // Extracts the implementation states anew.
  virtual void ExtractStates();
  virtual void Display(const ConcCEDag& dag, const Component& comp);
};

// What the subset search found over the run; the driver copies it into
// the statistics.
struct SubsetSearchCounters {
  int eliminatingTotal = 0;
  int mostPerCounterexample = 0;
  int largestEliminating = 0;
  int largestTried = 0;
};

// A state of a path for the coverage filter: a number and a name, ordered
// by the number, then the name.
using POState = std::pair<unsigned, std::string>;
// A path: its first state, then each step's action and state.
using POPath = std::pair<POState, std::vector<std::pair<Action, POState>>>;

class PredAbsRefiner {
 public:
  static SubsetSearchCounters counters;

  // The codes belong to this class alone.
  enum class Result { REFINED_NEW_PREDS = 11630, REFINED_NO_NEW_PREDS = 11640 };

  // elim null: the checker's own tests.
  explicit PredAbsRefiner(ProcManager& pm, CeEliminator* elim = nullptr);

  // One strategy by Database::CEGAR_TYPE; empties the component's
  // spurious counterexamples.
  Result Run();

  // Takes candidates without testing them.
  void UpdateSeedBranchesUseful();
  // The smallest eliminating subsets of each counterexample's candidates.
  void UpdateSeedBranches(bool showSeeds);
  // Eliminating seeds, then every seed dropped that no counterexample
  // seen so far needs.
  void UpdateSeedBranchesGreedy();
  // The optimising strategy: clauses over the candidates, then the
  // solver's smallest choice.
  void UpdateConstraintFile();
  void SolveOptimization();
  void WriteConstraintFile();

  // Whether some member of eliminating lies within subset.
  static bool HasEliminatingSubset(const ConstLocPtrSet& subset, const LocSetSet& eliminating);
  // The position taken from a working copy of size m >= 1 for the random
  // value r: m * r / 2147483647 in 64 bits, kept below m.
  static size_t RandomIndex(size_t m, long r);

  // The coverage filter of counterexample paths. With --coverage off every
  // path passes. On, each state of the path is counted in counts (a new
  // one with 1); the path passes when it had a state not counted before,
  // else it is rejected with a message.
  static bool CheckCoverage(const POPath& path, std::map<POState, int>& counts);

  bool Refined() const { return refined; }

 private:
  void DisplayDag(const ConcCEDag& dag) const;
  static void PrintSeeds(const ConstLocPtrSet& seeds);
  [[noreturn]] static void NoCeEliminated();

  ProcManager& procManager;
  bool refined = false;
  // The seed branches before any test replaced them.
  ConstLocPtrSet startSeeds;
  CeEliminator* elim;
};

}  // namespace zorva

#endif
