// Non-deterministic automata with silent steps: a component's behaviour, in
// which every state accepts.
#ifndef ZORVA_NFA_H
#define ZORVA_NFA_H

#include <set>
#include <string>

#include "FA.h"

namespace zorva {

class NFA : public FA {
 public:
  NFA();
  // The same empty automaton; the file is not read.
  explicit NFA(const char* file);
  ~NFA() override;

  void new_trans(const state& from, const state& to,
                 const std::string& action) override;
  // True when some run follows every word of p; prints nothing.
  bool accepts(path p) override;
  // The words along the depth-first walk from the initial states, silent
  // steps dropped, of the states reached by at least one action.
  void getAccessSeq(std::set<std::string>& seqs) override;
  // A new state prints its "adding for" line and gets its epsilon self-loop.
  state new_state(const std::string& name) override;

  // Adds to out the states reachable from from by zero or more "epsilon"
  // steps; action must be "epsilon".
  void computeActionClosure(std::string action, const std::set<state>& from,
                            std::set<state>& out);
  void computeStateClosure(std::string action, const state& s,
                           std::set<state>& out);
  // Adds to out the epsilon closure of the successors of from on action.
  void computeSuccClosure(const std::set<state>& from, std::string action,
                          std::set<state>& out);
};

}  // namespace zorva

#endif
