// State/event LTL on the global abstract system: nested depth-first search
// of its product with the Buchi automaton of the negated formula.
#ifndef ZORVA_LTLCHECKER_H
#define ZORVA_LTLCHECKER_H

#include <set>
#include <vector>

#include "Action.h"
#include "BigInt.h"

namespace zorva {

// A product state is x = g * productWidth + b, with g a global state and
// b a Buchi product state. A recorded counterexample is a lasso (the last
// state occurs earlier; one more state than actions) or ends in a true
// sink (as many states as actions: the last action leads into the sink).
class LtlChecker {
 public:
  LtlChecker() = delete;

  // True when no counterexample exists; the check loop's SE-LTL check.
  static bool Run();
  // The same search from the single global state g; SE-AW checks only.
  static bool CheckFormula(const BigInt& g);
  // For --ltlToBuchi: translates every named formula and prints the number
  // of formulas and the total and average number of product states.
  static void DisplayLtlStats();
  // Whether a agrees with the action labels of Buchi product state b.
  static bool ActMatchesBuchiState(const Action& a, int b);
  // Whether the propositions of g agree with the labels of b.
  static bool PropsMatch(const BigInt& g, int b);
  // Under an SE-AW check: "prop_k" for each argument k of the current
  // application that holds in g. Defined with the SE-AW check.
  static void SeawProps(const BigInt& g, std::set<Expr>& props);

  static int productWidth;
  static std::set<BigInt> visited1, visited2, onStack;
  // Recorded counterexamples: product state paths and their action paths.
  static std::vector<std::vector<BigInt>> ceStates;
  static std::vector<std::vector<Action>> ceActs;
  static std::set<BigInt> ceMembers;
  static bool found;
  static bool stop;

 private:
  // Searches from each start global state in turn.
  static bool Search(const std::set<BigInt>& starts);
  // Outer and inner search from x; the paths are extended and restored.
  static void Dfs1(const BigInt& x, std::vector<BigInt>& statePath, std::vector<Action>& actPath);
  static void Dfs2(const BigInt& x, std::vector<BigInt>& statePath, std::vector<Action>& actPath);
  // Meant to shorten a counterexample through y; does nothing.
  static void CreateShorterCE(const BigInt& y, const std::vector<BigInt>& statePath,
                              const std::vector<Action>& actPath);
};

}  // namespace zorva

#endif
