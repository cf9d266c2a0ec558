// SE-AW formulas on the global abstract system, by labelling the reachable
// states bottom-up with the subformulas that hold in them.
#ifndef ZORVA_SEAWCHECKER_H
#define ZORVA_SEAWCHECKER_H

#include <functional>
#include <map>
#include <set>

#include "Action.h"
#include "BigInt.h"
#include "LtlFormula.h"
#include "SeawFormula.h"

namespace zorva {

class OmegaExpr;

class SeawChecker {
 public:
  SeawChecker() = delete;

  // Called after a successful check; does nothing.
  static void Reset();
  // True when every initial global state satisfies the formula named
  // Database::specName.
  static bool CheckFormula();
  static bool LabelState(const BigInt& s, const BasicSeaw* f);
  static void LabelAll(const BasicSeaw* f);
  // G and F of a state formula a that names actions, read on every move.
  static void LabelAlwaysMoves(const BasicSeaw* f, const BasicSeaw* a);
  static void LabelAlways(const BasicSeaw* f, const BasicSeaw* a);
  static void LabelEventuallyMoves(const BasicSeaw* f, const BasicSeaw* a);
  static void LabelEventually(const BasicSeaw* f, const BasicSeaw* a);
  static void PrepareBuchi(const BasicSeaw* f);
  // The formula of an application with the fairness pairs added, before
  // it is translated.
  static LtlFormula FairFormula(const BasicSeaw* f);

  // The 1-based marker numbers that e reads negatively: under an odd
  // number of negations ("[! ...]", the left of "=>").
  static std::set<int> NegativeMarkers(const OmegaExpr* e);
  // Whether truth of f on the abstraction carries over to the program:
  // false when an argument holding an application is read negatively.
  static bool Transfers(const BasicSeaw* f);

  // Formulas whose labels are the whole truth over the reachable states.
  static std::set<const BasicSeaw*> labelled;
  static std::map<const BasicSeaw*, std::set<BigInt>> labels;
  static const BasicSeaw* currentApp;
  static int buchiResult;

 private:
  // Whether one action entry of a state makes it bad (or allows it good).
  using EntryTest = std::function<bool(const BigInt&, const Action&, const std::set<BigInt>&)>;
  // Greatest fixpoint: states of work become bad while some entry leads
  // badly; f is labelled with the reachable states never bad.
  static void SpreadBad(const BasicSeaw* f, std::set<BigInt>& bad, std::set<BigInt> work,
                        const EntryTest& leads);
  // Least fixpoint: states of work join f's labels once every entry
  // allows it.
  static void SpreadGood(const BasicSeaw* f, std::set<BigInt> work, const EntryTest& allows);
};

}  // namespace zorva

#endif
