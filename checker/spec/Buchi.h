// The Büchi automaton of a negated LTL formula, built by the outside
// translator, and its degeneralised product-state numbering.
#ifndef ZORVA_BUCHI_H
#define ZORVA_BUCHI_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "Expr.h"
#include "LtlFormula.h"

namespace zorva {

class Buchi {
 public:
  static constexpr int BUCHI_TAUTOLOGY = 9000;
  static constexpr int BUCHI_NORMAL = 9020;

  static LtlFormula formula;
  static int stateNum;
  static std::set<int> initStates;
  static std::map<int, std::set<int>> succs;
  static std::map<int, std::set<Expr>> posProps;
  static std::map<int, std::set<Expr>> negProps;
  static std::map<int, std::set<Action>> posActs;
  static std::map<int, std::set<Action>> negActs;
  static std::set<std::set<int>> fairSets;
  static std::set<std::set<int>> sccs;
  static std::vector<std::set<int>> acceptSets;

  // Builds the automaton of the negation of f.
  static int Initialise(const LtlFormula& f);
  static void Display();

  // Product state a is automaton state a / N with acceptance counter a % N,
  // N the number of acceptance sets (taken as 1 when there are none).
  static void GetInitStates(std::set<int>& out);
  static std::set<Expr> GetPosProps(unsigned a);
  static std::set<Expr> GetNegProps(unsigned a);
  static std::set<Action> GetPosActs(unsigned a);
  static std::set<Action> GetNegActs(unsigned a);
  static std::set<int> GetSuccs(unsigned a);
  static bool IsAccepting(unsigned a);
  static bool IsTrueSink(int a);

  static void Clear();
  static void RunWring(const std::string& fileName, std::map<Expr, std::string>& propToName,
                       std::map<std::string, Expr>& nameToProp,
                       std::map<Action, std::string>& actToName,
                       std::map<std::string, Action>& nameToAct);
  static void ParseBuchi(const std::string& fileName,
                         const std::map<Expr, std::string>& propToName,
                         const std::map<std::string, Expr>& nameToProp,
                         const std::map<Action, std::string>& actToName,
                         const std::map<std::string, Action>& nameToAct);
  static void ComputeSCC();
  static void PruneFairSets();
  static bool IsEmpty();

 private:
  static unsigned Width();
};

}  // namespace zorva

#endif
