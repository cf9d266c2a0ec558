// The counterexample of a failed check on the level of the composed
// abstract system: nodes labelled with product states (global state times
// the specification's state count plus the specification part), each with
// the one action on the edges that leave it.
#ifndef ZORVA_GLOBALCEDAG_H
#define ZORVA_GLOBALCEDAG_H

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Action.h"
#include "BigInt.h"
#include "Util.h"

namespace zorva {

// Nodes are numbered in creation order; node 0 is the root. The three
// vectors are indexed by node number, except that the last node of a
// deadlock trace, the deadlocked state, has no entry in actLabel.
struct GlobalCEDag {
  std::vector<BigInt> stateLabel;
  std::vector<Action> actLabel;
  std::vector<std::set<int>> trans;
};

// The successors of a choice made at a node, and those of them whose
// failure rank is lower than the node's.
struct ExclInfo {
  std::set<BigInt> succs;
  std::set<BigInt> lowerSuccs;

  bool operator==(const ExclInfo& o) const {
    return succs == o.succs && lowerSuccs == o.lowerSuccs;
  }
  bool operator<(const ExclInfo& o) const {
    if (succs < o.succs) return true;
    if (o.succs < succs) return false;
    return lowerSuccs < o.lowerSuccs;
  }
};

// An action with the successors it branches to; ordered by the action's
// index, then by the successors.
using CEChoice = std::pair<Action, ExclInfo>;

// Builds global counterexample DAGs from what the last failed check left:
// the derivation order of the Horn-clause checks, the LTSA sequences, the
// SE-LTL paths or the deadlock trace. One builder serves one refinement
// run: the roots and the choices made accumulate between Clear calls, so
// that successive Compute calls give different DAGs.
class GlobalCEDagBuilder {
 public:
  // Forgets the roots and choices of earlier DAGs.
  void Clear();
  // Empties out, then builds the next DAG by Database::CONF_TYPE; false
  // when no further DAG can be produced (no further LTSA or SE-LTL
  // counterexample, or a Horn-clause DAG that brings no new choice).
  bool Compute(GlobalCEDag& out);

  const std::set<BigInt>& Roots() const { return allRoot; }
  const std::map<BigInt, std::set<CEChoice>>& Choices() const { return allChoices; }

  // The elements in a uniformly random order drawn from random(): the
  // k-th remaining element, k = floor(r / 2147483647.0 * remaining), is
  // taken next; a draw with k out of range is repeated.
  static std::vector<Action> RandomizeActSet(const std::set<Action>& arg);
  static std::vector<BigInt> RandomizeIntSet(const std::set<BigInt>& arg);
  static std::vector<CEChoice> RandomizeChoices(const std::set<CEChoice>& arg);

  // Empties out, builds into it the DAG of the first pair of an SE-LTL
  // state path and action path, and removes the pair; false when there is
  // none. A state path one longer than its action path is a lasso back to
  // the latest earlier occurrence of its last state; equal lengths give a
  // path; a single state without actions gives one node with the empty
  // action.
  template <class StatePaths, class ActPaths>
  static bool ComputeLtlFrom(StatePaths& statePaths, ActPaths& actPaths, GlobalCEDag& out);

 private:
  // A node whose children are being added: the successors of its choice,
  // the next one to handle, and the loop budget the node was built with.
  struct Frame {
    int node;
    int loopsLeft;
    ExclInfo info;
    std::vector<BigInt> succs;
    size_t next;
  };

  bool ComputeFsp(GlobalCEDag& out);
  bool ComputeHorn(GlobalCEDag& out);
  bool ComputeLtsa(GlobalCEDag& out);
  bool ComputeLtl(GlobalCEDag& out);
  bool ComputeDeadlock(GlobalCEDag& out);

  // Builds the DAG below the root node: every node gets its action and
  // children, depth first, with children in ascending label order.
  void ComputeWithRoot(int root, int loopsLeft);
  // Picks the node's choice (a fresh one, else a recorded one), sets its
  // action and returns the frame that adds its children.
  Frame Choose(int node, int loopsLeft);
  // Whether the choice is accepted; an accepted fresh choice is recorded.
  bool TryChoice(int node, int loopsLeft, const std::set<BigInt>& succs,
                 const std::set<BigInt>& lowerSuccs, const Action& a);
  // Whether a choice with these successors differs, in some component,
  // from every choice recorded at the node's label.
  bool IsNewChoice(int node, const std::set<BigInt>& succs) const;
  // (a is failing, a's rank is lower than b's).
  static std::pair<bool, bool> CompareRanks(const BigInt& a, const BigInt& b);
  // Appends a node with the label, the empty action and no children.
  int NewNode(const BigInt& label);
  // Handles the next successor of the frame on top of the stack.
  void AddNextChild(std::vector<Frame>& stack);
  // Per component, the local states of the successors' global states.
  std::vector<std::set<int>> Project(const std::set<BigInt>& succs) const;

  std::set<BigInt> allRoot;
  std::map<BigInt, std::set<CEChoice>> allChoices;

  // Valid while one DAG is being built.
  GlobalCEDag* dag = nullptr;
  BigInt specStates;
  bool isNew = false;
  std::set<int> onPath;
  // Label -> the nodes that carry it.
  std::map<BigInt, std::set<int>> nodesByLabel;
};

template <class StatePaths, class ActPaths>
bool GlobalCEDagBuilder::ComputeLtlFrom(StatePaths& statePaths, ActPaths& actPaths,
                                        GlobalCEDag& out) {
  out = GlobalCEDag();
  if (statePaths.empty()) return false;
  ZORVA_ASSERT(!actPaths.empty());
  const std::vector<BigInt> states(statePaths.front().begin(), statePaths.front().end());
  const std::vector<Action> acts(actPaths.front().begin(), actPaths.front().end());
  ZORVA_ASSERT(!states.empty());
  auto addNode = [&out](const BigInt& label, const Action& a) {
    out.stateLabel.push_back(label);
    out.actLabel.push_back(a);
    out.trans.emplace_back();
  };
  if (states.size() == 1 && acts.empty()) {
    // An accepting initial state that accepts everything.
    addNode(states.front(), Action());
  } else {
    ZORVA_ASSERT(!acts.empty());
    if (states.size() == acts.size() + 1) {
      int loopBack = -1;
      for (size_t i = 0; i < acts.size(); ++i) {
        addNode(states[i], acts[i]);
        if (states[i] == states.back()) loopBack = static_cast<int>(i);
      }
      ZORVA_ASSERT(loopBack != -1);
      for (size_t i = 0; i + 1 < acts.size(); ++i) out.trans[i].insert(static_cast<int>(i + 1));
      out.trans.back().insert(loopBack);
    } else if (states.size() == acts.size()) {
      for (size_t i = 0; i < acts.size(); ++i) {
        addNode(states[i], acts[i]);
        if (i + 1 < acts.size()) out.trans[i].insert(static_cast<int>(i + 1));
      }
    } else {
      ZORVA_UNREACHABLE("as many states as actions, or one more, on a counterexample path");
    }
  }
  statePaths.erase(statePaths.begin());
  actPaths.erase(actPaths.begin());
  return true;
}

}  // namespace zorva

#endif
