// One abstraction variable of a control location: a list of mutually
// exclusive cases, each with the history of the locations it entered.
#ifndef ZORVA_PREDICATE_H
#define ZORVA_PREDICATE_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ContLocOrder.h"
#include "Expr.h"

namespace zorva {

// How often a case was carried into each location.
using PredHistory = std::map<const ContLoc*, int, ByLocSerial>;

class Predicate {
 public:
  static constexpr int REQUIRED = 0;
  static constexpr int TENTATIVE = 1;

  std::vector<Expr> valToExpr;
  int kind = -1;
  bool exhaustive = true;
  short valNum = 1;
  std::vector<PredHistory> history;

  Predicate() {}
  // The single case e, seen once at origin.first with count origin.second.
  Predicate(const Expr& e, int k, const std::pair<const ContLoc*, int>& origin);
  Predicate(const std::vector<Expr>& exprs, int k, const std::vector<PredHistory>& hist);

  bool operator==(const Predicate& o) const { return ToString() == o.ToString(); }
  std::string ToString() const;

  bool IsValid() const;
  bool IsUnsat() const;
  bool ContainsAnyLvalue(const std::list<std::string>& names) const;
  bool ContainsAnyLvalue(const std::set<std::string>& names) const;

  short FirstValuation() const { return 0; }
  short NextValuation(short v) const { return static_cast<short>((v + 1) % valNum); }
  // Decides exhaustive through the prover and sets valNum.
  void UpdateValCount();
  void ToExpr(short v, std::set<Expr>& out) const;
  // (cases false under v, the case true under v).
  std::pair<std::set<Expr>, std::set<Expr>> ToExprSets(short v) const;
  // known: (expressions known false, expressions known true).
  void GetPossibleVals(const std::pair<std::set<Expr>, std::set<Expr>>& known,
                       const std::list<Expr>& lhs, const std::list<Expr>& rhs,
                       std::vector<short>& vals) const;
  void GetConsistentVals(const Expr& cond, std::vector<short>& vals) const;

  // Takes o's cases in; o keeps only those not merged. True when this
  // predicate changed.
  bool Merge(Predicate& o);
  // The predicate before lhs := rhs; true when some case was rewritten.
  bool GetAssignWP(const std::list<Expr>& lhs, const std::list<Expr>& rhs, Predicate& out) const;
  // The cases not shown disjoint from cond.
  void RestrictByExpr(const Expr& cond, Predicate& out) const;
  // Above zero: the bound that CreateFromExprs uses instead of --predLoop.
  static long loopBound;
  // The cases carried into loc, bounded by Database::MAX_PRED_INFER_LOOP.
  void CreateFromExprs(const ContLoc* loc, Predicate& out) const;

 private:
  // Case index of valuation v: v, or v - 1 when not exhaustive.
  int CaseOf(short v) const { return exhaustive ? v : v - 1; }
  // Valuation of case i.
  short ValOf(size_t i) const { return static_cast<short>(exhaustive ? i : i + 1); }
  bool MergeCovered(const Expr& p) const;
  bool MergeSplit(const Expr& p, const PredHistory& hp);
  // 0: dropped, 1: merged, 2: left over.
  int MergeGeneral(const Expr& p, const PredHistory& hp);
};

}  // namespace zorva

#endif
