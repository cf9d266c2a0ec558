/*
 * Decides simulation, and whether an error state can be reached, by the satisfiability of Horn
 * clauses: the checked property holds exactly when they can all be true. A check sets up its
 * tables, collects clauses for initial states and moves (and error states for reachability),
 * solves, and cleans up, in that order. Each pair of a global and a specification state is one
 * variable, which Convert maps to a dense solver index. Additions and retractions wait in
 * addClauses and remClauses until SolveSat applies them, while currClauses remembers what the
 * solver holds, so an incremental check sends only differences.
 */
#include "SimChecker.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "GlobalAbsLts.h"
#include "HornCheckerAI.h"
#include "LtsTrans.h"
#include "Util.h"

namespace zorva {

std::map<BigInt, int> SimChecker::derivationOrder;
long SimChecker::variableCount = 0;
// Clauses the solver holds now. SolveSat changes this set together with the solver, and the two
// must stay in step between incremental checks.
std::set<SolverClause> SatSimChecker::currClauses;
std::set<SolverClause> SatSimChecker::addClauses;
std::set<SolverClause> SatSimChecker::remClauses;
// Inverse of indexToVar. Indexes are handed out from 0 in order of first use and are not given
// back when a clause is retracted.
std::map<BigInt, int> SatSimChecker::varToIndex;
std::vector<BigInt> SatSimChecker::indexToVar;

namespace {

const LtsInfo& Spec() { return Database::GetSpecLts(Database::specName); }

BigInt StateCount() { return BigInt(static_cast<long>(Spec().states.size())); }

// (l div 2, l mod 2).
std::pair<BigInt, bool> Halve(const BigInt& l) {
  BigInt q, r;
  BigInt::TDivQR(q, r, l, BigInt(2));
  return {q, r == BigInt(1)};
}

// Unique as long as q lies between 0 and the state count less one. With 3 specification states, g
// = 2 and q = 1 give 2 * 3 + 1 = 7. Variables kept across checks keep their meaning only while
// that count is unchanged.
BigInt Pair(const BigInt& g, int q) { return g * StateCount() + BigInt(q); }
// Variable 0 has the literals 2 and 3, variable 7 has 16 and 17; the lowest bit is the sign.
BigInt Neg(const BigInt& v) { return (v + BigInt(1)) * BigInt(2); }
BigInt Pos(const BigInt& v) { return Neg(v) + BigInt(1); }

void RequireHornSolver() { ZORVA_ASSERT(Database::SAT_SOLVER_USED == Database::SAT_SOLVER_HORN_AI); }

void CheckOption() {
  if (Database::SIM_REL_FROM_SAT) RequireHornSolver();
}

int Id(const std::string& state) { return Spec().GetStateId(state); }

// (q, q') for every a-successor q' of every specification state q, by name.
std::vector<std::pair<int, int>> SpecMoves(const Action& a) {
  std::vector<std::pair<int, int>> r;
  for (const std::string& s : Spec().states) {
    std::set<std::string> succs;
    Spec().GetSuccsOnActionSpec(s, a, succs);
    for (const std::string& t : succs) r.push_back({Id(s), Id(t)});
  }
  return r;
}

}  // namespace

bool SimChecker::CheckSimulationProperty() {
  // A satisfiable check fills in nothing, so without this the order of an earlier failure would
  // remain.
  derivationOrder.clear();
  switch (Database::CONF_CHECK_MECHANISM) {
    case Database::CONF_CHECK_SAT: return SatSimChecker::CheckSimulation();
    // A string literal is a non-null pointer, so its negation is false and the assertion fails,
    // with the text as part of its condition.
    default: ZORVA_ASSERT(!"simulation is decided by Horn clauses only");
  }
  return false;
}

bool SimChecker::CheckReachability() {
  switch (Database::CONF_CHECK_MECHANISM) {
    case Database::CONF_CHECK_SAT:
      derivationOrder.clear();
      return SatSimChecker::CheckReachability();
    default: ZORVA_ASSERT(!"reachability is decided by Horn clauses here");
  }
  return false;
}

bool SatSimChecker::Incremental() {
  return Database::INC_VERIFY && Database::lastRefType == Database::REF_LTS;
}

// A true variable (g, q) means that q fails to simulate g. Failures spread backwards from moves
// that q cannot match, and the initial clauses forbid failure at the start, so a contradiction
// means there is no simulation.
bool SatSimChecker::CheckSimulation() {
  CheckOption();
  CreateSatManager();
  const bool initial = AddInitialConstraints();
  ZORVA_ASSERT(initial);
  const bool nonInitial = AddNonInitialConstraints();
  ZORVA_ASSERT(nonInitial);
  Util::Message(2, "number of HORNSAT variables = %d ...\n", static_cast<int>(indexToVar.size()));
  SimChecker::variableCount = static_cast<long>(indexToVar.size());
  bool r = SolveSat();
  DeleteSatManager();
  return r;
}

// A true variable (g, q) means that the error state can be reached from the pair. The final
// clauses must come after the transition clauses, whose reachable set and variable numbers they
// read.
bool SatSimChecker::CheckReachability() {
  CheckOption();
  CreateSatManager();
  const bool initial = AddInitialReachConstraints();
  ZORVA_ASSERT(initial);
  const bool trans = AddTransReachConstraints();
  ZORVA_ASSERT(trans);
  const bool finals = AddFinalReachConstraints();
  ZORVA_ASSERT(finals);
  Util::Message(2, "number of reachable implementation states : %d\n",
                static_cast<int>(GlobalAbsLts::reachable.size()));
  Util::Message(2, "number of HORNSAT variables = %d ...\n", static_cast<int>(indexToVar.size()));
  SimChecker::variableCount = static_cast<long>(indexToVar.size());
  bool r = SolveSat();
  DeleteSatManager();
  return r;
}

void SatSimChecker::CreateSatManager() {
  addClauses.clear();
  remClauses.clear();
  // An incremental check builds on the clauses, numbering and reachable states of the last one, so
  // only a fresh check clears them and initializes the solver.
  if (!Incremental()) {
    currClauses.clear();
    varToIndex.clear();
    indexToVar.clear();
    GlobalAbsLts::reachable.clear();
    RequireHornSolver();
    HornCheckerAI::Initialize();
  }
  Util::Message(2, "SAT manager created ...\n");
}

bool SatSimChecker::AddLiteral(PairClause& c, const BigInt& lit) {
  BigInt one(1);
  // Complements differ by one: 17 has 16 and 16 has 17. A clause with both is true under any
  // assignment, so it is dropped; a self-loop matched by a specification self-loop gives such a
  // clause.
  BigInt comp = Halve(lit).second ? lit - one : lit + one;
  if (c.count(comp) != 0) {
    c.clear();
    return false;
  }
  c.insert(lit);
  return true;
}

SolverClause SatSimChecker::Convert(const PairClause& c) {
  SolverClause s;
  for (const BigInt& lit : c) {
    std::pair<BigInt, bool> h = Halve(lit);
    // Literal 17 halves to 8 with remainder 1, which is variable 7, positive. If it is the first
    // variable seen, it gets index 0 and becomes solver literal 3; its negation becomes 2.
    BigInt v = h.first - BigInt(1);
    auto it = varToIndex.find(v);
    int i;
    if (it == varToIndex.end()) {
      i = static_cast<int>(varToIndex.size());
      varToIndex[v] = i;
      indexToVar.push_back(v);
    } else {
      i = it->second;
    }
    s.insert(h.second ? 2 * i + 3 : 2 * i + 2);
  }
  return s;
}

void SatSimChecker::AddNewClause(const PairClause& c) { addClauses.insert(Convert(c)); }

void SatSimChecker::AddOldClause(const PairClause& c) { remClauses.insert(Convert(c)); }

bool SatSimChecker::AddInitialConstraints() {
  int q0 = Id(Database::specName);
  std::set<BigInt> cur, prev;
  GlobalAbsLts::GetInitStates(cur);
  if (Incremental()) GlobalAbsLts::GetPrevInitStates(prev);
  // With prev {1, 2} and cur {2, 3}, the clause of 1 is retracted, that of 2 stays untouched and
  // that of 3 is added. In a fresh check prev is empty and all of cur is added.
  for (const BigInt& p : prev) {
    if (cur.erase(p) != 0) continue;
    AddOldClause({Neg(Pair(p, q0))});
  }
  for (const BigInt& g : cur) AddNewClause({Neg(Pair(g, q0))});
  return true;
}

bool SatSimChecker::AddNonInitialConstraints() {
  // Per action: each specification state, in order, with the numbers of
  // its successors on the action, in the order of their names.
  std::map<Action, std::vector<std::pair<int, std::vector<int>>>> specSteps;
  // The returned reference outlives later insertions, because a std::map does not move its
  // elements.
  auto stepsOn = [&specSteps](const Action& a) -> const std::vector<std::pair<int, std::vector<int>>>& {
    auto known = specSteps.find(a);
    if (known != specSteps.end()) return known->second;
    std::vector<std::pair<int, std::vector<int>>>& r = specSteps[a];
    for (const std::string& s : Spec().states) {
      std::set<std::string> next;
      Spec().GetSuccsOnActionSpec(s, a, next);
      // A state without successors still gets an entry, since it must yield a clause saying that
      // it cannot match the move.
      r.emplace_back(Id(s), std::vector<int>());
      for (const std::string& n : next) r.back().second.push_back(Id(n));
    }
    return r;
  };
  const BigInt count = StateCount();
  auto pair = [&count](const BigInt& g, int q) { return g * count + BigInt(q); };
  std::set<BigInt> visited, frontier;
  GlobalAbsLts::GetInitStates(frontier);
  while (!frontier.empty()) {
    visited.insert(frontier.begin(), frontier.end());
    std::set<BigInt> wave;
    wave.swap(frontier);
    for (const BigInt& g : wave) {
      std::map<Action, std::set<BigInt>> succs;
      GlobalAbsLts::GetSuccsAndActions(g, succs);
      for (const auto& e : succs) {
        const auto& steps = stepsOn(e.first);
        for (const BigInt& t : e.second) {
          // The current wave is already in visited, so a self-loop does not queue its state again.
          if (visited.count(t) == 0) frontier.insert(t);
          for (const auto& [s, next] : steps) {
            // Reads: if t fails against every successor of s, then g fails against s. Successors 4
            // and 5 give (g, s) or not (t, 4) or not (t, 5); no successors leave (g, s) alone, a
            // plain fact.
            PairClause c{Pos(pair(g, s))};
            bool keep = true;
            for (int n : next)
              if (!(keep = AddLiteral(c, Neg(pair(t, n))))) break;
            if (keep && !c.empty()) AddNewClause(c);
          }
        }
      }
    }
  }
  Util::Message(2, "number of reachable implementation states : %d\n", static_cast<int>(visited.size()));
  return true;
}

bool SatSimChecker::AddInitialReachConstraints() { return AddInitialConstraints(); }

bool SatSimChecker::AddTransReachConstraints() {
  std::set<Action> alphabet;
  GlobalAbsLts::GetCompAlphabets(alphabet);
  std::set<BigInt> frontier;
  if (Incremental()) {
    GlobalAbsLts::GetSuccsChanged(frontier);
    for (const BigInt& s : frontier) GlobalAbsLts::reachable.erase(s);
    // Retracts the clauses built from the former successors of these states; the search below then
    // adds those for the present ones. A clause found in both sets stays in the solver.
    for (const BigInt& s : frontier) {
      for (const Action& a : alphabet) {
        std::set<BigInt> prevSuccs;
        GlobalAbsLts::GetPrevSuccsOnAction(s, a, prevSuccs);
        std::vector<std::pair<int, int>> moves = SpecMoves(a);
        for (const BigInt& t : prevSuccs) {
          for (const auto& m : moves) {
            PairClause c{Pos(Pair(s, m.first))};
            if (AddLiteral(c, Neg(Pair(t, m.second)))) AddOldClause(c);
          }
        }
      }
    }
  } else {
    GlobalAbsLts::reachable.clear();
    GlobalAbsLts::GetInitStates(frontier);
  }
  while (!frontier.empty()) {
    GlobalAbsLts::reachable.insert(frontier.begin(), frontier.end());
    std::set<BigInt> wave;
    wave.swap(frontier);
    for (const BigInt& g : wave) {
      std::map<Action, std::set<BigInt>> succs;
      GlobalAbsLts::GetSuccsAndActions(g, succs);
      for (const auto& e : succs) {
        std::vector<std::pair<int, int>> moves = SpecMoves(e.first);
        for (const BigInt& t : e.second) {
          if (GlobalAbsLts::reachable.count(t) == 0) frontier.insert(t);
          for (const auto& m : moves) {
            // One clause per specification move, unlike simulation: a single path to the error is
            // enough, so (t, q') alone implies (g, q).
            PairClause c{Pos(Pair(g, m.first))};
            if (AddLiteral(c, Neg(Pair(t, m.second)))) AddNewClause(c);
          }
        }
      }
    }
  }
  return true;
}

bool SatSimChecker::AddFinalReachConstraints() {
  int e = Id(Database::ERROR_STATE);
  for (const BigInt& g : GlobalAbsLts::reachable) {
    BigInt v = Pair(g, e);
    // A pair without a number occurs in no clause, so its truth could not affect the result.
    if (varToIndex.count(v) != 0) AddNewClause({Pos(v)});
  }
  return true;
}

bool SatSimChecker::SolveSat() {
  RequireHornSolver();
  HornCheckerAI::SetVarNum(static_cast<int>(indexToVar.size()));
  int removed = 0;
  for (const SolverClause& c : remClauses) {
    // The test on addClauses comes first, so that a clause still wanted is not erased from
    // currClauses. A clause the solver does not hold is skipped too.
    if (addClauses.count(c) != 0 || currClauses.erase(c) == 0) continue;
    HornCheckerAI::RemoveClause(c);
    ++removed;
  }
  Util::Message(2, "%d constraint clauses removed ...\n", removed);
  int added = 0;
  for (const SolverClause& c : addClauses) {
    if (!currClauses.insert(c).second) continue;
    HornCheckerAI::AddClause(c);
    ++added;
  }
  Util::Message(2, "%d constraint clauses added ...\n", added);
  std::vector<int> derived;
  bool sat = HornCheckerAI::Solve(derived);
  if (!sat) {
    for (int i : derived) {
      // The solver reports indexes, which are turned back into pair variables. If it derived 2 and
      // then 0, indexToVar[2] gets position 0 and indexToVar[0] position 1.
      const BigInt& v = indexToVar.at(static_cast<size_t>(i));
      int pos = static_cast<int>(SimChecker::derivationOrder.size());
      SimChecker::derivationOrder[v] = pos;
    }
  }
  return sat;
}

void SatSimChecker::DeleteSatManager() {
  addClauses.clear();
  remClauses.clear();
  // Under INC_VERIFY the clauses and the solver outlive the check, ready for a next one that is
  // incremental.
  if (Database::INC_VERIFY) return;
  currClauses.clear();
  GlobalAbsLts::reachable.clear();
  if (Database::SAT_SOLVER_USED == Database::SAT_SOLVER_HORN_AI) HornCheckerAI::Reset();
}

}  // namespace zorva
