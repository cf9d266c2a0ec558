// Evaluates every atom of a cycle on a batch of up to 64 publications at
// once, straight into one bit row per atom. Atoms are grouped by attribute
// and type; within a group equality constants are hashed and range
// constants sorted, so an atom costs work only when a publication carries
// its attribute and its constant can hold, or when its default value holds.
#ifndef PELKO_ATOMIC_QUERY_INDEX_H
#define PELKO_ATOMIC_QUERY_INDEX_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PelkoAtomicQuery.h"

namespace pelko {

class PelkoPublication;

class PelkoAtomicQueryIndex {
 public:
  static const int WIDTH = 64;

  // Builds the index of atoms (element k is atom number k, all distinct, as
  // a cycle numbers them) with the defaults that a publication without the
  // attribute takes. The atoms must outlive the index.
  PelkoAtomicQueryIndex(const std::vector<PelkoAtomicQuery>& atoms, int defaultInt,
                        double defaultDbl, const std::string& defaultStr);

  size_t Size() const { return atomNum; }

  // rows[k] bit p: atom k holds on publication p; pubNum <= WIDTH. rows is
  // resized to Size().
  void Evaluate(PelkoPublication* const* pubs, int pubNum, std::vector<uint64_t>& rows);

 private:
  // Atoms over one numeric value type, split by operator.
  template <class T>
  struct NumGroup {
    std::unordered_map<T, int> eq, neq;
    std::vector<std::pair<T, int>> lth, leq, gth, geq;  // sorted by constant
    std::vector<int> nanNeq;  // != with a NaN constant: always holds
    std::vector<int> defaultTrue;
    // Per batch: (value, publication) for the publications with the value.
    std::vector<std::pair<T, int>> present;
    uint64_t presentMask = 0;
  };
  struct StrGroup {
    std::unordered_map<std::string, int> eq, neq;
    std::vector<int> other;  // substring, prefix and suffix atoms
    std::vector<int> defaultTrue;
    std::vector<std::pair<const std::string*, int>> present;
    uint64_t presentMask = 0;
  };

  template <class T>
  void AddNum(NumGroup<T>& g, const PelkoAtomicQuery& a, int k, T c);
  template <class T>
  void EvalNum(NumGroup<T>& g, uint64_t all, std::vector<uint64_t>& rows);
  void EvalStr(StrGroup& g, uint64_t all, std::vector<uint64_t>& rows);

  size_t atomNum;
  const std::vector<PelkoAtomicQuery>& atoms;
  std::string defaultStr;
  std::unordered_map<std::string, int> intOf, dblOf, strOf;
  std::vector<NumGroup<int>> ints;
  std::vector<NumGroup<double>> dbls;
  std::vector<StrGroup> strs;
  std::vector<int> touchedInt, touchedDbl, touchedStr;
};

}  // namespace pelko

#endif
