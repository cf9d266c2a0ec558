// Subsets of a counterexample's candidate locations, and the clause sets
// that say "some eliminating subset is chosen completely".
#ifndef ZORVA_SUBSETSEARCH_H
#define ZORVA_SUBSETSEARCH_H

#include <cstddef>
#include <vector>

#include "ContLocOrder.h"
#include "ProcManager.h"

namespace zorva {

// The k-subsets of a candidate set, in lexicographic order of their
// positions in the set's order.
class SubsetEnumerator {
 public:
  // 1 <= k <= size of cands.
  SubsetEnumerator(const ConstLocPtrSet& cands, unsigned k);
  SubsetEnumerator(const SubsetEnumerator&) = default;
  SubsetEnumerator& operator=(const SubsetEnumerator&) = default;

  bool Done() const;
  // The current subset; then advances.
  ConstLocPtrSet Next();

 private:
  std::vector<const ContLoc*> elems;
  std::vector<unsigned> indices;
};

// Clauses one counterexample may contribute; the search of a DAG stops
// before its clause set grows past this.
constexpr size_t kMaxDagClauses = 10000;

// Adds the eliminating subset s to the disjunction that dagClauses encodes
// in conjunctive form: unit clauses for the first subset, otherwise every
// clause extended by every member of s. Leaves dagClauses unchanged and
// returns false when the result would hold more than cap clauses.
bool AddEliminatingSubset(LocSetSet& dagClauses, const ConstLocPtrSet& s,
                          size_t cap = kMaxDagClauses);
// Drops every clause that contains some clause of constraints.
void RemoveSubsumedClauses(LocSetSet& dagClauses, const LocSetSet& constraints);
// constraints becomes dagClauses plus the old clauses that contain no
// clause of dagClauses.
void MergeConstraints(LocSetSet& constraints, const LocSetSet& dagClauses);

}  // namespace zorva

#endif
