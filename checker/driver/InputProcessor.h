// The input pipeline: options, restore, prover start, output files,
// parsing and the choice of the abstraction to check.
#ifndef ZORVA_INPUTPROCESSOR_H
#define ZORVA_INPUTPROCESSOR_H

#include <list>
#include <set>
#include <utility>

#include "Action.h"
#include "CallGraph.h"
#include "LtlFormula.h"

namespace zorva {

class ContLoc;
class GenericTP;
class ProgAbs;

class InputProcessor {
 public:
  InputProcessor() = delete;

  // True when the named abstraction was found and its program model
  // built; false for a parse-only run, for --ltlToBuchi, without an
  // abstraction name and when the named one is not found.
  static bool Run();
  // Replaces the options and input files by those of the backup file.
  static void Restore();
  // A new prover of the type Database::THEOREM_PROVER_USED names; fatal for
  // any other type than the Simplify prover.
  static GenericTP* CreateProver();
  // Builds the program model and the components of the program
  // abstraction abs; false when no procedure is reachable.
  static bool RunC(std::list<ProgAbs>::iterator& abs);

  // Clean-up passes of the program model.
  static void ComputeCallGraph(CallGraph& graph);
  static void RemoveSkipLocs(const std::set<std::string>& procs);
  // The first location that is not a skip location, along true successors.
  static ContLoc* SkipSuccessor(ContLoc* loc);
  static void RemoveUselessBranches(const CallGraph& graph);
  static void ComputeLiveVars();

 private:
  // Gives each component the propositions of the specification that
  // mention its variables.
  static void DistributeRelevantProps();
  // Adds the components' fairness constraints to the formula and builds
  // its Buchi automaton.
  static void BuildBuchi();
  // Defines the built-in SE-AW operators.
  static void InitialiseSeawOperators();
  // The check of the chosen abstraction: --invalidPtr, --assert and trace
  // containment become reachability of ERROR.
  static void AdjustCheck();
};

}  // namespace zorva

#endif
