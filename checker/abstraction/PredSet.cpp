/*
 * Numbers the joint valuations of a list of predicates and carries them across assignments. A
 * valuation is a mixed-radix number with one digit per predicate, predicate 0 lowest;
 * ComputeWeights sets the place values that Number uses, and DecodeVal goes the other way. Any
 * change of the predicates must therefore recompute the weights. MapVals keeps its matching tables
 * in a cache shared by all sets and keyed by their serials, so a changed set must also drop its
 * entries there.
 */
#include "PredSet.h"

#include "ExprManager.h"

namespace zorva {

std::map<PredSet::MapKey, PredSet::ValMap> PredSet::mapCache;
int PredSet::mapCacheCount = 0;

// Without predicates there is exactly one valuation, number 0.
PredSet::PredSet() : valNum(1) {}

PredSet::PredSet(const PredSet& o) : PredSet() { *this = o; }

PredSet& PredSet::operator=(const PredSet& o) {
  if (this != &o) {
    preds = o.preds;
    valNum = o.valNum;
    weights = o.weights;
  }
  DropCacheEntries();
  return *this;
}

std::string PredSet::ToString() const {
  std::string s = "[";
  for (size_t i = 0; i < preds.size(); ++i) {
    if (i) s += ",";
    s += preds[i].ToString();
  }
  return s + "]";
}

// The copy q is offered to each held predicate in turn until it has no expressions left; what
// remains becomes a new last predicate. A change can alter the place values, so valuation numbers
// taken earlier need not mean the same afterwards.
bool PredSet::AddPred(const Predicate& p) {
  if (p.IsValid() || p.IsUnsat()) return false;
  bool changed = false;
  Predicate q = p;
  for (size_t i = 0; i < preds.size() && !q.valToExpr.empty(); ++i)
    if (preds[i].Merge(q)) changed = true;
  if (!q.valToExpr.empty()) {
    q.UpdateValCount();
    preds.push_back(q);
    changed = true;
  }
  ComputeWeights();
  if (changed) DropCacheEntries();
  return changed;
}

void PredSet::Merge(const PredSet& o) {
  bool changed = false;
  for (const Predicate& p : o.preds)
    if (AddPred(p)) changed = true;
  ComputeWeights();
  if (changed) DropCacheEntries();
}

void PredSet::Clear() {
  preds.clear();
  ComputeWeights();
  DropCacheEntries();
}

PredVal PredSet::FirstVal() const {
  PredVal v;
  v.index = 0;
  for (const Predicate& p : preds) v.vals.push_back(p.FirstValuation());
  return v;
}

// Counts like an odometer: a digit that wraps to 0 carries into the next predicate. With 2 and 3
// values, digits (1,0), number 1, become (0,1), number 2. After (1,2), number 5, all wrap and the
// index becomes valNum, 6, which marks the end.
PredVal PredSet::NextVal(const PredVal& v) const {
  PredVal res;
  res.vals = v.vals;
  bool carry = true;
  for (size_t i = 0; i < preds.size() && carry; ++i) {
    res.vals[i] = preds[i].NextValuation(res.vals[i]);
    if (res.vals[i] != 0) carry = false;
  }
  res.index = carry ? valNum : Number(res.vals);
  return res;
}

// Predicate 0 is split off first: with 2 and 3 values, 5 gives 5 % 2 = 1, then 2 % 3 = 2, so
// digits (1,2). A quotient left after the last predicate is dropped.
PredVal PredSet::DecodeVal(const PVal& n) const {
  PredVal res;
  res.index = n;
  res.vals.reserve(preds.size());
  if (n.FitsSL()) {
    // Truncating division, as TDivQR's below.
    long r = n.ToSL();
    for (const Predicate& p : preds) {
      long d = p.valNum;
      res.vals.push_back(static_cast<short>(r % d));
      r /= d;
    }
    return res;
  }
  PVal r = n, q, rem;
  for (const Predicate& p : preds) {
    BigInt::TDivQR(q, rem, r, PVal(p.valNum));
    res.vals.push_back(static_cast<short>(rem.ToSL()));
    r = q;
  }
  return res;
}

// There must be a digit for each predicate. Expressions are added to what out already holds.
void PredSet::ValToExprs(const std::vector<short>& digits, std::set<Expr>& out) const {
  for (size_t i = 0; i < preds.size(); ++i) preds[i].ToExpr(digits[i], out);
}

std::pair<std::set<Expr>, std::set<Expr>> PredSet::ValToExprSets(
    const std::vector<short>& digits) const {
  std::pair<std::set<Expr>, std::set<Expr>> res;
  for (size_t i = 0; i < preds.size(); ++i) {
    std::pair<std::set<Expr>, std::set<Expr>> one = preds[i].ToExprSets(digits[i]);
    res.first.insert(one.first.begin(), one.first.end());
    res.second.insert(one.second.begin(), one.second.end());
  }
  return res;
}

void PredSet::GetConsistentVals(const Expr& cond, std::vector<PVal>& out) const {
  // A condition that always holds excludes nothing, so every valuation is listed without asking
  // the predicates. This path varies predicate 0 fastest, while AppendProduct varies the last one
  // fastest.
  if (ExprManager::ProveValid(cond)) {
    for (PredVal v = FirstVal(); IsValidVal(v); v = NextVal(v)) out.push_back(v.index);
    return;
  }
  if (preds.empty()) {
    out.push_back(0);
    return;
  }
  std::vector<std::vector<short>> cands(preds.size());
  // Each predicate is checked against the condition on its own, so the product may hold
  // combinations that the condition rules out only jointly.
  for (size_t i = 0; i < preds.size(); ++i) preds[i].GetConsistentVals(cond, cands[i]);
  AppendProduct(cands, out);
}

void PredSet::MapVals(const PredSet& src, const PVal& srcVal, const std::list<Expr>& lhs,
                      const std::list<Expr>& rhs, std::vector<PVal>& out) const {
  if (preds.empty()) {
    out.push_back(0);
    return;
  }
  std::vector<short> srcDigits = src.DecodeVal(srcVal).vals;
  // The source valuation is not part of the key: one table serves all valuations of src under the
  // same assignment.
  MapKey key(src.GetSerial(), GetSerial(), lhs, rhs);
  auto it = mapCache.find(key);
  if (it == mapCache.end()) {
    it = mapCache.emplace(key, ValMap()).first;
    ++mapCacheCount;
    ValMap& m = it->second;
    for (size_t k = 0; k < preds.size(); ++k) {
      const Predicate& dp = preds[k];
      for (size_t x = 0; x < dp.valToExpr.size(); ++x) {
        Expr e = dp.valToExpr[x];
        // Replacing the assigned expressions by their values states the target expression in terms
        // of the source state. For y = x, y == 0 becomes x == 0, which can be found among the
        // source's expressions.
        if (!lhs.empty()) e = ExprManager::ReplaceExprs(lhs, rhs, e);
        // In a predicate that is not exhaustive, digit 0 stands for none of the listed
        // expressions, so expression x has digit x + 1; in an exhaustive one it has digit x.
        std::pair<int, short> to(static_cast<int>(k),
                                 static_cast<short>(x + (dp.exhaustive ? 0 : 1)));
        for (size_t j = 0; j < src.preds.size(); ++j) {
          const Predicate& sp = src.preds[j];
          for (size_t i = 0; i < sp.valToExpr.size(); ++i)
            if (sp.valToExpr[i] == e)
              m[std::make_pair(static_cast<int>(j),
                               static_cast<short>(i + (sp.exhaustive ? 0 : 1)))] = to;
        }
      }
    }
  }
  const ValMap& m = it->second;
  std::vector<std::vector<short>> cands(preds.size());
  for (size_t j = 0; j < src.preds.size(); ++j) {
    // A match fixes the target digit at once. A source digit leads to one target predicate at
    // most; others that matched the same expression get their candidates from GetPossibleVals
    // below.
    auto hit = m.find(std::make_pair(static_cast<int>(j), srcDigits[j]));
    if (hit != m.end()) cands[hit->second.first] = {hit->second.second};
  }
  std::pair<std::set<Expr>, std::set<Expr>> facts = src.ValToExprSets(srcDigits);
  for (size_t k = 0; k < preds.size(); ++k)
    if (cands[k].empty()) preds[k].GetPossibleVals(facts, lhs, rhs, cands[k]);
  AppendProduct(cands, out);
}

void PredSet::ClearMapCache() {
  mapCache.clear();
  mapCacheCount = 0;
}

// With 2, 3 and 4 values the weights are 1, 2 and 6, and valNum is 24.
void PredSet::ComputeWeights() {
  valNum = 1;
  weights.clear();
  for (const Predicate& p : preds) {
    weights.push_back(valNum);
    valNum = valNum * PVal(p.valNum);
  }
}

void PredSet::DropCacheEntries() const {
  unsigned long long me = GetSerial();
  for (auto it = mapCache.begin(); it != mapCache.end();) {
    // The set may be the source or the target of a cached table, so both serials are compared.
    if (std::get<0>(it->first) == me || std::get<1>(it->first) == me) {
      it = mapCache.erase(it);
      --mapCacheCount;
    } else {
      ++it;
    }
  }
}

PVal PredSet::Number(const std::vector<short>& digits) const {
  PVal n = 0;
  for (size_t i = 0; i < preds.size(); ++i) n = n + weights[i] * PVal(digits[i]);
  return n;
}

// Every combination of the candidates, predicate 0 outermost.
void PredSet::AppendProduct(const std::vector<std::vector<short>>& cands,
                            std::vector<PVal>& out) const {
  // A predicate without a candidate leaves no combination, so nothing is added.
  for (const std::vector<short>& c : cands)
    if (c.empty()) return;
  std::vector<size_t> pos(cands.size(), 0);
  std::vector<short> digits(cands.size());
  while (true) {
    // With candidates {0,1} and {0,2} and weights 1 and 2, the numbers come out as 0, 4, 1, 5, not
    // in ascending order.
    for (size_t i = 0; i < cands.size(); ++i) digits[i] = cands[i][pos[i]];
    out.push_back(Number(digits));
    // The last predicate varies fastest.
    size_t i = cands.size();
    while (i > 0) {
      --i;
      if (++pos[i] < cands[i].size()) break;
      pos[i] = 0;
      // Predicate 0 has wrapped as well, so every combination has been listed.
      if (i == 0) return;
    }
    // With no predicates the single empty combination, number 0, has been added; without this exit
    // the loop would not end.
    if (cands.empty()) return;
  }
}

}  // namespace zorva
