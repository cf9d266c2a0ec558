// Comparison of a candidate automaton with a component's automaton.
#ifndef ZORVA_FAUTILS_H
#define ZORVA_FAUTILS_H

#include <set>
#include <utility>

#include "DFA.h"
#include "NFA.h"

namespace zorva {

class FAUtils {
 public:
  FAUtils() = delete;

  // Pairs (candidate state, unknown state) whose check has started; emptied
  // at the start of each check and by ClearCache.
  static std::set<std::pair<state, state>> cache;

  static void ClearCache();
  // Checks that A is deterministic; changes nothing.
  static void minimize(DFA& A);

  // True when Candidate admits every word of Unknown: every step of the
  // unknown has a step of the candidate, into a final state except at the
  // start pair. On false, the offending word goes in front of ce. Prints
  // its trace on standard output.
  static bool isSuperset(DFA& Candidate, NFA& Unknown, path& ce);
  // The same check from the pair q (without emptying the cache).
  static bool isSuperset(DFA& Candidate, NFA& Unknown, path& ce,
                         std::pair<state, state> q);
  // The same between two DFAs, without epsilon closure and without output.
  static bool isSuperset(DFA& Candidate, DFA& Unknown, path& ce);
  static bool isSuperset(DFA& Candidate, DFA& Unknown, path& ce,
                         std::pair<state, state> q);

  // True when s holds p or p with its members swapped.
  static bool containsPair(const std::pair<state, state>& p,
                           const std::set<std::pair<state, state>>& s);
};

}  // namespace zorva

#endif
