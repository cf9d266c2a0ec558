#include "PelkoAtomicQueryIndex.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "PelkoPublication.h"

namespace pelko {

namespace {

template <class T>
bool IsNan(T) {
  return false;
}
template <>
bool IsNan<double>(double v) {
  return std::isnan(v);
}

template <class T>
void SortByConstant(std::vector<std::pair<T, int>>& v) {
  std::sort(v.begin(), v.end());
}

int GroupOf(std::unordered_map<std::string, int>& of, const std::string& var, size_t& count) {
  auto it = of.find(var);
  if (it != of.end()) return it->second;
  of.emplace(var, (int)count);
  return (int)count++;
}

}  // namespace

template <class T>
void PelkoAtomicQueryIndex::AddNum(NumGroup<T>& g, const PelkoAtomicQuery& a, int k, T c) {
  const bool nan = IsNan(c);
  switch (a.GetOp()) {
    case EQ:
      if (!nan) g.eq.emplace(c, k);
      break;
    case NEQ:
      if (nan)
        g.nanNeq.push_back(k);
      else
        g.neq.emplace(c, k);
      break;
    case LTH:
      if (!nan) g.lth.push_back({c, k});
      break;
    case LEQ:
      if (!nan) g.leq.push_back({c, k});
      break;
    case GTH:
      if (!nan) g.gth.push_back({c, k});
      break;
    case GEQ:
      if (!nan) g.geq.push_back({c, k});
      break;
    default: break;  // a string operator on a number never holds
  }
}

PelkoAtomicQueryIndex::PelkoAtomicQueryIndex(const std::vector<PelkoAtomicQuery>& all,
                                             int defaultInt, double defaultDbl,
                                             const std::string& defStr)
    : atomNum(all.size()), atoms(all), defaultStr(defStr) {
  size_t nInt = 0, nDbl = 0, nStr = 0;
  for (size_t k = 0; k < all.size(); k++) {
    const PelkoAtomicQuery& a = all[k];
    if (a.GetVal() == nullptr) continue;  // never holds
    switch (a.GetType()) {
      case ATTR_TYPE_INT: {
        const int g = GroupOf(intOf, a.GetVar(), nInt);
        if ((size_t)g == ints.size()) ints.emplace_back();
        const int c = *static_cast<const int*>(a.GetVal());
        AddNum(ints[g], a, (int)k, c);
        if (a.HoldsForInt(defaultInt)) ints[g].defaultTrue.push_back((int)k);
        break;
      }
      case ATTR_TYPE_DBL: {
        const int g = GroupOf(dblOf, a.GetVar(), nDbl);
        if ((size_t)g == dbls.size()) dbls.emplace_back();
        const double c = *static_cast<const double*>(a.GetVal());
        AddNum(dbls[g], a, (int)k, c);
        if (a.HoldsForDbl(defaultDbl)) dbls[g].defaultTrue.push_back((int)k);
        break;
      }
      case ATTR_TYPE_STR: {
        const int g = GroupOf(strOf, a.GetVar(), nStr);
        if ((size_t)g == strs.size()) strs.emplace_back();
        const std::string& c = *static_cast<const std::string*>(a.GetVal());
        switch (a.GetOp()) {
          case EQ: strs[g].eq.emplace(c, (int)k); break;
          case NEQ: strs[g].neq.emplace(c, (int)k); break;
          case SUBSTR: case SUPSTR: case PREFIX: case STARTS: case SUFFIX: case ENDS:
            strs[g].other.push_back((int)k);
            break;
          default: break;  // an ordering operator on a string never holds
        }
        if (a.HoldsForStr(defaultStr)) strs[g].defaultTrue.push_back((int)k);
        break;
      }
      default: break;
    }
  }
  for (NumGroup<int>& g : ints) {
    SortByConstant(g.lth), SortByConstant(g.leq), SortByConstant(g.gth), SortByConstant(g.geq);
  }
  for (NumGroup<double>& g : dbls) {
    SortByConstant(g.lth), SortByConstant(g.leq), SortByConstant(g.gth), SortByConstant(g.geq);
  }
}

template <class T>
void PelkoAtomicQueryIndex::EvalNum(NumGroup<T>& g, uint64_t, std::vector<uint64_t>& rows) {
  uint64_t nonNan = 0;
  for (const auto& vp : g.present) {
    if (IsNan(vp.first)) continue;
    nonNan |= 1ull << vp.second;
    auto it = g.eq.find(vp.first);
    if (it != g.eq.end()) rows[it->second] |= 1ull << vp.second;
  }
  if (!g.neq.empty()) {
    for (const auto& e : g.neq) rows[e.second] |= g.presentMask;
    for (const auto& vp : g.present) {
      if (IsNan(vp.first)) continue;
      auto it = g.neq.find(vp.first);
      if (it != g.neq.end()) rows[it->second] &= ~(1ull << vp.second);
    }
  }
  for (int k : g.nanNeq) rows[k] |= g.presentMask;
  if (g.lth.empty() && g.leq.empty() && g.gth.empty() && g.geq.empty()) return;

  // Publications by ascending value; a sweep over the sorted constants
  // grows the mask of publications below (or at) the constant.
  std::vector<std::pair<T, int>> sorted;
  sorted.reserve(g.present.size());
  for (const auto& vp : g.present)
    if (!IsNan(vp.first)) sorted.push_back(vp);
  std::sort(sorted.begin(), sorted.end());
  auto sweep = [&](const std::vector<std::pair<T, int>>& atomsByC, bool orEqual, bool above) {
    size_t i = 0;
    uint64_t below = 0;
    for (const auto& ck : atomsByC) {
      while (i < sorted.size() &&
             (orEqual ? sorted[i].first <= ck.first : sorted[i].first < ck.first))
        below |= 1ull << sorted[i++].second;
      rows[ck.second] |= above ? (nonNan & ~below) : below;
    }
  };
  sweep(g.lth, false, false);  // v < c
  sweep(g.leq, true, false);   // v <= c
  sweep(g.gth, true, true);    // v > c: not v <= c
  sweep(g.geq, false, true);   // v >= c: not v < c
}

void PelkoAtomicQueryIndex::EvalStr(StrGroup& g, uint64_t, std::vector<uint64_t>& rows) {
  for (const auto& vp : g.present) {
    auto it = g.eq.find(*vp.first);
    if (it != g.eq.end()) rows[it->second] |= 1ull << vp.second;
  }
  if (!g.neq.empty()) {
    for (const auto& e : g.neq) rows[e.second] |= g.presentMask;
    for (const auto& vp : g.present) {
      auto it = g.neq.find(*vp.first);
      if (it != g.neq.end()) rows[it->second] &= ~(1ull << vp.second);
    }
  }
  for (int k : g.other)
    for (const auto& vp : g.present)
      if (atoms[(size_t)k].HoldsForStr(*vp.first)) rows[(size_t)k] |= 1ull << vp.second;
}

void PelkoAtomicQueryIndex::Evaluate(PelkoPublication* const* pubs, int pubNum,
                                     std::vector<uint64_t>& rows) {
  rows.assign(atomNum, 0);
  if (pubNum <= 0) return;
  const uint64_t all = pubNum >= WIDTH ? ~0ull : (1ull << pubNum) - 1;
  for (int g : touchedInt) ints[(size_t)g].present.clear(), ints[(size_t)g].presentMask = 0;
  for (int g : touchedDbl) dbls[(size_t)g].present.clear(), dbls[(size_t)g].presentMask = 0;
  for (int g : touchedStr) strs[(size_t)g].present.clear(), strs[(size_t)g].presentMask = 0;
  touchedInt.clear(), touchedDbl.clear(), touchedStr.clear();

  for (int p = 0; p < pubNum && p < WIDTH; p++) {
    const uint64_t bit = 1ull << p;
    if (!intOf.empty())
      for (const auto& e : pubs[p]->GetIntAssigns()) {
        auto it = intOf.find(e.first);
        if (it == intOf.end()) continue;
        NumGroup<int>& g = ints[(size_t)it->second];
        if (g.presentMask == 0) touchedInt.push_back(it->second);
        g.present.push_back({e.second, p});
        g.presentMask |= bit;
      }
    if (!dblOf.empty())
      for (const auto& e : pubs[p]->GetDblAssigns()) {
        auto it = dblOf.find(e.first);
        if (it == dblOf.end()) continue;
        NumGroup<double>& g = dbls[(size_t)it->second];
        if (g.presentMask == 0) touchedDbl.push_back(it->second);
        g.present.push_back({e.second, p});
        g.presentMask |= bit;
      }
    if (!strOf.empty())
      for (const auto& e : pubs[p]->GetStrAssigns()) {
        auto it = strOf.find(e.first);
        if (it == strOf.end()) continue;
        StrGroup& g = strs[(size_t)it->second];
        if (g.presentMask == 0) touchedStr.push_back(it->second);
        g.present.push_back({&e.second, p});
        g.presentMask |= bit;
      }
  }

  // Publications without the attribute see the default.
  for (NumGroup<int>& g : ints) {
    const uint64_t lack = all & ~g.presentMask;
    if (lack)
      for (int k : g.defaultTrue) rows[(size_t)k] |= lack;
  }
  for (NumGroup<double>& g : dbls) {
    const uint64_t lack = all & ~g.presentMask;
    if (lack)
      for (int k : g.defaultTrue) rows[(size_t)k] |= lack;
  }
  for (StrGroup& g : strs) {
    const uint64_t lack = all & ~g.presentMask;
    if (lack)
      for (int k : g.defaultTrue) rows[(size_t)k] |= lack;
  }
  for (int g : touchedInt) EvalNum(ints[(size_t)g], all, rows);
  for (int g : touchedDbl) EvalNum(dbls[(size_t)g], all, rows);
  for (int g : touchedStr) EvalStr(strs[(size_t)g], all, rows);
}

}  // namespace pelko
