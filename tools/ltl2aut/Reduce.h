// State-labelled generalised Büchi automata between the tableau and the
// printed text, and their reductions.
#ifndef LTL2AUT_REDUCE_H
#define LTL2AUT_REDUCE_H

#include <string>
#include <utility>
#include <vector>

namespace ltl2aut {

using Label = std::vector<std::pair<std::string, bool>>;  // literals ordered by atom

struct Gba {
  std::vector<Label> label;
  std::vector<std::vector<int>> succ;   // each sorted, no duplicates
  std::vector<bool> init;
  std::vector<std::vector<bool>> fair;  // per state, one flag per fair set
  size_t sets = 0;                      // number of fair sets
  size_t Size() const { return label.size(); }
};

// Removes the states no initial state reaches and those that reach no
// accepting cycle.
void Trim(Gba& a);

// Language-preserving reductions: fair sets cleaned up, states merged by
// direct simulation and, with at most one fair set, by delayed simulation,
// transitions and initial states dropped when siblings simulate them, and
// states dropped when others can take their visits in turn. Trims first.
void Reduce(Gba& a);

}  // namespace ltl2aut

#endif
