// Deterministic automata: the learner's candidate assumptions.
#ifndef ZORVA_DFA_H
#define ZORVA_DFA_H

#include <set>
#include <string>

#include "FA.h"

namespace zorva {

class DFA : public FA {
 public:
  DFA();
  // With flag 0, reads the automaton text file: lines of a source state
  // followed by pairs of action and target, up to a line "end" or the end
  // of the file; the first line's source is initial. Any other flag leaves
  // the automaton empty. Unreadable or malformed files are fatal.
  DFA(const char* file, int flag);
  ~DFA() override;

  // Stores nothing for an epsilon self-loop; a second, different successor
  // on one action is an internal error while the kind is DFAt.
  void new_trans(const state& from, const state& to,
                 const std::string& action) override;
  // Runs p from the smallest initial state, ignoring the final states;
  // prints "path <p> accepted." or "... rejected.". No initial state rejects.
  bool accepts(path p) override;
  // Not provided by a DFA (internal error).
  void getAccessSeq(std::set<std::string>& seqs) override;
  state new_state(const std::string& name) override;

  // s itself for "epsilon", else the successor on action or 0; creates
  // empty entries like succs.
  state next(const state& s, const std::string& action);

  // Writes name.c.pp and name.spec: the C stub and the process Do<name>
  // with one definition per state that has transitions, leaving out
  // transitions into initial states.
  void writeToZorvaFiles(std::string name);

 private:
  // The reader's lookups; neither creates entries.
  state Target(const state& from, const std::string& action) const;
  std::string NameOf(const state& s) const;
};

}  // namespace zorva

#endif
