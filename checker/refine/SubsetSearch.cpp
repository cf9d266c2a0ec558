/*
 * Enumerates candidate subsets and keeps sets of clauses, each clause demanding that at least one
 * of its locations be chosen. AddEliminatingSubset builds the clauses of one DAG, while
 * RemoveSubsumedClauses and MergeConstraints weigh them against the stored constraints. Both rest
 * on subsumption: clause {a} already forces {a, b}, so the larger one is redundant. The sets
 * belong to the caller, and only the enumerator keeps state between calls.
 */
#include "SubsetSearch.h"

#include <algorithm>

#include "Util.h"

namespace zorva {

namespace {

// std::includes needs both sets sorted by the comparator given here. Equal sets count as
// contained.
bool Contains(const ConstLocPtrSet& big, const ConstLocPtrSet& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end(), ByLocSerial());
}

// Whether some clause of set lies within c.
bool SubsumedBy(const ConstLocPtrSet& c, const LocSetSet& set) {
  for (const ConstLocPtrSet& d : set)
    if (Contains(c, d)) return true;
  return false;
}

}  // namespace

SubsetEnumerator::SubsetEnumerator(const ConstLocPtrSet& cands, unsigned k)
    : elems(cands.begin(), cands.end()) {
  ZORVA_ASSERT(k >= 1 && k <= elems.size());
  for (unsigned i = 0; i < k; ++i) indices.push_back(i);
}

bool SubsetEnumerator::Done() const { return indices[0] >= elems.size(); }

ConstLocPtrSet SubsetEnumerator::Next() {
  ZORVA_ASSERT(!Done());
  ConstLocPtrSet res;
  for (unsigned i : indices) res.insert(elems[i]);
  const long n = static_cast<long>(elems.size());
  const long k = static_cast<long>(indices.size());
  // Finds the rightmost index that can still move. With n = 4 and k = 2, {0, 3} has its last index
  // at the limit, so index 0 moves and the next subset is {1, 2}.
  long j = k - 1;
  while (j >= 0 && static_cast<long>(indices[static_cast<size_t>(j)]) >= j + n - k) --j;
  if (j < 0) {
    // After the last subset, {2, 3} for n = 4 and k = 2, the first index becomes n, which is what
    // Done tests.
    indices[0] = static_cast<unsigned>(n);
  } else {
    unsigned v = indices[static_cast<size_t>(j)] + 1;
    for (long i = j; i < k; ++i) indices[static_cast<size_t>(i)] = v++;
  }
  return res;
}

// Distributes "or" over "and": {a, b} gives the clauses {a} and {b}, and adding {c} turns them
// into {a, c} and {b, c}, which is (a and b) or c.
bool AddEliminatingSubset(LocSetSet& dagClauses, const ConstLocPtrSet& s, size_t cap) {
  LocSetSet res;
  if (dagClauses.empty()) {
    for (const ContLoc* x : s) res.insert(ConstLocPtrSet{x});
  } else {
    for (const ConstLocPtrSet& c : dagClauses) {
      for (const ContLoc* x : s) {
        ConstLocPtrSet e = c;
        e.insert(x);
        res.insert(std::move(e));
        if (res.size() > cap) return false;
      }
    }
  }
  if (res.size() > cap) return false;
  dagClauses.swap(res);
  return true;
}

void RemoveSubsumedClauses(LocSetSet& dagClauses, const LocSetSet& constraints) {
  for (auto it = dagClauses.begin(); it != dagClauses.end();) {
    if (SubsumedBy(*it, constraints))
      it = dagClauses.erase(it);
    else
      ++it;
  }
}

void MergeConstraints(LocSetSet& constraints, const LocSetSet& dagClauses) {
  LocSetSet res = dagClauses;
  for (const ConstLocPtrSet& d : constraints)
    if (!SubsumedBy(d, dagClauses)) res.insert(d);
  constraints.swap(res);
}

}  // namespace zorva
