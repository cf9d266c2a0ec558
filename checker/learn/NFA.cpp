/*
 * Implements automata with silent steps and several successors per action. A word is run by
 * carrying the set of states it may have reached: the epsilon closure of the initial states first,
 * then one computeSuccClosure per action. getAccessSeq is a separate depth-first walk that finds a
 * word leading to each state it reaches, using visited and accessSeq as its storage.
 */
#include "NFA.h"

#include <sstream>
#include <vector>

#include "Util.h"

namespace zorva {

NFA::NFA() : FA(NFAt) {}

NFA::NFA(const char*) : FA(NFAt) {}

NFA::~NFA() = default;

state NFA::new_state(const std::string& name) {
  state s;
  if (lookUp(name, s)) return s;
  std::string label = nextLabel();
  Util::Message(0, "***************************adding for " + name + ": id=" +
                       label + "\n");
  s = enter(name, label);
  // Each state gets a silent step to itself, so its epsilon set is not empty; the walks below must
  // skip states already seen or they would not end.
  succs(s, "epsilon").insert(s);
  return s;
}

void NFA::new_trans(const state& from, const state& to,
                    const std::string& action) {
  succs(from, action).insert(to);
  I->alphabet.insert(action);
}

void NFA::computeActionClosure(std::string action, const std::set<state>& from,
                               std::set<state>& out) {
  if (action != "epsilon") ZORVA_UNREACHABLE("only the epsilon closure is computed");
  // Depth-first over silent steps with a stack of its own, so that long
  // silent chains cannot exhaust the call stack.
  std::set<state> reached;
  std::vector<state> todo;
  for (auto it = from.rbegin(); it != from.rend(); ++it) todo.push_back(*it);
  while (!todo.empty()) {
    state s = todo.back();
    todo.pop_back();
    // A state can be pushed twice before it is first popped; the failed insert drops the later
    // copy.
    if (!reached.insert(s).second) continue;
    const std::set<state>& next = succs(s, "epsilon");
    for (auto it = next.rbegin(); it != next.rend(); ++it)
      if (!reached.count(*it)) todo.push_back(*it);
  }
  // Adds to out without emptying it. The search marks states in reached, because a state already
  // in out would otherwise be taken as explored.
  out.insert(reached.begin(), reached.end());
}

void NFA::computeStateClosure(std::string action, const state& s,
                              std::set<state>& out) {
  computeActionClosure(action, std::set<state>{s}, out);
}

// Closes only after the step, so from must already be closed. With 1 to 2 on a and a silent step
// from 2 to 3, {1} on a gives direct {2} and adds 2 and 3 to out.
void NFA::computeSuccClosure(const std::set<state>& from, std::string action,
                             std::set<state>& out) {
  std::set<state> direct;
  for (state s : from) {
    const std::set<state>& next = succs(s, action);
    direct.insert(next.begin(), next.end());
  }
  computeActionClosure("epsilon", direct, out);
}

bool NFA::accepts(path p) {
  std::set<state> cur;
  computeActionClosure("epsilon", I->initStates, cur);
  std::istringstream in(p);
  std::string w;
  while (in >> w) {
    std::set<state> next;
    computeSuccClosure(cur, w, next);
    // An empty set means no run can follow the word. Final states are not consulted.
    if (next.empty()) return false;
    cur.swap(next);
  }
  return true;
}

// The words found are those of the first visit, not the shortest. For 1 to 2 on a, 2 to 3 silently
// and 3 to 4 on b, states 2 and 3 get "a", state 4 gets "a b", and both words go into seqs.
void NFA::getAccessSeq(std::set<std::string>& seqs) {
  visited.clear();
  // One frame per state on the walk: the position among its transitions.
  struct Frame {
    state s;
    std::map<std::string, std::set<state>>::const_iterator act, actEnd;
    std::set<state>::const_iterator succ;
  };
  // Static, so that the iterators a frame takes from it stay valid after enterState returns.
  static const std::map<std::string, std::set<state>> kNone;
  auto enterState = [&](std::vector<Frame>& stack, state s) {
    visited[s] = true;
    auto t = I->trans.find(s);
    const auto& acts = t == I->trans.end() ? kNone : t->second;
    Frame f{s, acts.begin(), acts.end(), {}};
    if (f.act != f.actEnd) f.succ = f.act->second.begin();
    stack.push_back(f);
  };
  for (state init : I->initStates) {
    accessSeq[init] = "epsilon";
    std::vector<Frame> stack;
    enterState(stack, init);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.act == f.actEnd) {
        stack.pop_back();
        continue;
      }
      if (f.succ == f.act->second.end()) {
        if (++f.act != f.actEnd) f.succ = f.act->second.begin();
        continue;
      }
      // Advances before descending, so the frame resumes at the next successor when the walk comes
      // back to it.
      state t = *f.succ++;
      if (visited.count(t)) continue;
      const std::string& a = f.act->first;
      const std::string& from = accessSeq[f.s];
      // "epsilon" as a stored word stands for the empty word, so the first real action replaces it
      // instead of being appended.
      if (a != "epsilon") {
        accessSeq[t] = from == "epsilon" ? a : from + " " + a;
        seqs.insert(accessSeq[t]);
      } else {
        accessSeq[t] = from;
      }
      enterState(stack, t);  // f may move; it is not used after this
    }
  }
}

}  // namespace zorva
