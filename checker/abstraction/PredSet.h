// The predicates of a control location and the mixed-radix numbering of
// their joint valuations.
#ifndef ZORVA_PREDSET_H
#define ZORVA_PREDSET_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CreationSerial.h"
#include "BigInt.h"
#include "Expr.h"
#include "Predicate.h"

namespace zorva {

// A valuation number: the sum over the predicates of digit times weight.
using PVal = BigInt;

struct PredVal {
  PVal index;
  std::vector<short> vals;
};

class PredSet {
 public:
  std::vector<Predicate> preds;
  PVal valNum;
  std::vector<PVal> weights;

  // (source serial, destination serial, lhs, rhs).
  using MapKey =
      std::tuple<unsigned long long, unsigned long long, std::list<Expr>, std::list<Expr>>;
  // (source position, source value) -> (destination position, destination value).
  using ValMap = std::map<std::pair<int, short>, std::pair<int, short>>;
  static std::map<MapKey, ValMap> mapCache;
  static int mapCacheCount;

  PredSet();
  PredSet(const PredSet& o);
  PredSet& operator=(const PredSet& o);

  std::string ToString() const;
  bool AddPred(const Predicate& p);
  void Merge(const PredSet& o);
  void Clear();

  PredVal FirstVal() const;
  bool IsValidVal(const PredVal& v) const { return v.index < valNum; }
  PredVal NextVal(const PredVal& v) const;
  PredVal DecodeVal(const PVal& n) const;
  void ValToExprs(const std::vector<short>& digits, std::set<Expr>& out) const;
  std::pair<std::set<Expr>, std::set<Expr>> ValToExprSets(const std::vector<short>& digits) const;
  void GetConsistentVals(const Expr& cond, std::vector<PVal>& out) const;
  // Called on the destination: the valuations that may hold after
  // lhs := rhs when srcVal holds in src before it.
  void MapVals(const PredSet& src, const PVal& srcVal, const std::list<Expr>& lhs,
               const std::list<Expr>& rhs, std::vector<PVal>& out) const;
  static void ClearMapCache();

  // Identity in the mapping cache; never reused, so a destroyed set leaves
  // no entry that a later one could hit.
  unsigned long long GetSerial() const { return serial.Get(); }

 private:
  CreationSerial<PredSet> serial;

  void ComputeWeights();
  void DropCacheEntries() const;
  PVal Number(const std::vector<short>& digits) const;
  void AppendProduct(const std::vector<std::vector<short>>& cands, std::vector<PVal>& out) const;
};

}  // namespace zorva

#endif
