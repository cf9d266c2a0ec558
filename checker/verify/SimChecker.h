// Simulation and reachability decided by Horn clauses over pairs of a
// global state and a specification state.
#ifndef ZORVA_SIMCHECKER_H
#define ZORVA_SIMCHECKER_H

#include <map>
#include <set>
#include <vector>

#include "BigInt.h"

namespace zorva {

class SimChecker {
 public:
  SimChecker() = delete;

  // True when the relation holds.
  static bool CheckSimulationProperty();
  static bool CheckReachability();

  // Pair variable -> position in the order the solver derived it; filled
  // by a failed check.
  static std::map<BigInt, int> derivationOrder;
  // Horn variables of the last check.
  static long variableCount;
};

// A clause of pair literals: 2(v + 1) negative, 2(v + 1) + 1 positive.
using PairClause = std::set<BigInt>;
// A clause of solver literals, same parity.
using SolverClause = std::set<int>;

class SatSimChecker {
 public:
  SatSimChecker() = delete;

  static bool CheckSimulation();
  static bool CheckReachability();

  static void CreateSatManager();
  static bool AddInitialConstraints();
  static bool AddNonInitialConstraints();
  static bool AddInitialReachConstraints();
  static bool AddTransReachConstraints();
  static bool AddFinalReachConstraints();
  static bool SolveSat();
  static void DeleteSatManager();
  // Inserts lit; false (and the clause emptied) when its complement is
  // there.
  static bool AddLiteral(PairClause& c, const BigInt& lit);
  static void AddNewClause(const PairClause& c);
  static void AddOldClause(const PairClause& c);

  static std::set<SolverClause> currClauses;
  static std::set<SolverClause> addClauses;
  static std::set<SolverClause> remClauses;
  static std::map<BigInt, int> varToIndex;
  static std::vector<BigInt> indexToVar;

 private:
  static SolverClause Convert(const PairClause& c);
  static bool Incremental();
};

}  // namespace zorva

#endif
