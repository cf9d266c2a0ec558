#include "FAUtils.h"

#include <string>
#include <vector>

#include "Util.h"

namespace zorva {

std::set<std::pair<state, state>> FAUtils::cache;

namespace {

// The successors of s on action, or null; creates nothing.
const std::set<state>* Find(const FA& fa, state s, const std::string& action) {
  auto from = fa.I->trans.find(s);
  if (from == fa.I->trans.end()) return nullptr;
  auto on = from->second.find(action);
  if (on == from->second.end() || on->second.empty()) return nullptr;
  return &on->second;
}

// Puts act in front of the counterexample word.
void Extend(path& ce, const std::string& act) {
  ce = ce.empty() ? act : act + " " + ce;
}

state StartOf(const FA& fa) {
  ZORVA_ASSERT(!fa.I->initStates.empty());
  return *fa.I->initStates.begin();
}

}  // namespace

void FAUtils::ClearCache() { cache.clear(); }

void FAUtils::minimize(DFA& A) { ZORVA_ASSERT(A.I->type == DFAt); }

bool FAUtils::containsPair(const std::pair<state, state>& p,
                           const std::set<std::pair<state, state>>& s) {
  return s.count(p) != 0 || s.count(std::make_pair(p.second, p.first)) != 0;
}

bool FAUtils::isSuperset(DFA& Candidate, NFA& Unknown, path& ce) {
  cache.clear();
  Util::Message(0, "start states of unknown=\n" +
                       Unknown.statesText(Unknown.I->initStates) + "\n");
  state start = StartOf(Candidate);
  std::vector<state> inits(Unknown.I->initStates.begin(),
                           Unknown.I->initStates.end());
  for (state u : inits)
    if (!isSuperset(Candidate, Unknown, ce, std::make_pair(start, u)))
      return false;
  return true;
}

// The pairs of the search are explored depth first with a stack of their
// own; the trace and the counterexample are those of the plain recursion
// in which each pair's step checks its transitions in order and descends
// into every successor pair not yet in the cache.
bool FAUtils::isSuperset(DFA& Candidate, NFA& Unknown, path& ce,
                         std::pair<state, state> q) {
  struct Move {
    std::string act;
    std::vector<state> targets;  // in the unknown, ascending
  };
  struct Frame {
    state a = 0;              // the pair's candidate state
    std::vector<Move> moves;  // of the silent closure, state by state
    size_t move = 0;          // the move under way
    bool begun = false;       // its candidate step is known
    state e = 0;              // the candidate's successor on it
    size_t target = 0;        // the next target to pair with e
  };
  const state start = StartOf(Candidate);
  std::vector<Frame> stack;

  // The beginning of a pair's step; false when it fails at once.
  auto open = [&](state a, state b) {
    cache.insert(std::make_pair(a, b));
    Util::Message(0, "{{\nisSuperset: " + Candidate.stateText(a) +
                         Unknown.stateText(b) + "\n");
    if (!(a == start && Unknown.isInitState(b)) && !Candidate.isFinal(a)) {
      Util::Message(0, "}}f-not final\n");
      return false;
    }
    std::set<state> sb;
    Unknown.computeStateClosure("epsilon", b, sb);
    Util::Message(0, "SB_ is " + Unknown.statesText(sb) + "\n");
    Frame f;
    f.a = a;
    for (state x : sb) {
      auto t = Unknown.I->trans.find(x);
      if (t == Unknown.I->trans.end()) continue;
      for (const auto& on : t->second)
        if (!on.second.empty() && on.first != "epsilon")
          f.moves.push_back(
              Move{on.first, std::vector<state>(on.second.begin(), on.second.end())});
    }
    stack.push_back(std::move(f));
    return true;
  };

  if (!open(q.first, q.second)) return false;
  // The result of the step that has just ended, for its caller.
  int done = -1;
  for (;;) {
    if (done != -1) {
      if (stack.empty()) return done == 1;
      if (done == 0) {
        Extend(ce, stack.back().moves[stack.back().move].act);
        Util::Message(0, "}}f-retval false\n");
        stack.pop_back();
        continue;
      }
      done = -1;
    }
    Frame& f = stack.back();
    if (f.move == f.moves.size()) {
      Util::Message(0, "}}t\n");
      stack.pop_back();
      done = 1;
      continue;
    }
    const Move& m = f.moves[f.move];
    if (!f.begun) {
      const std::set<state>* next = Find(Candidate, f.a, m.act);
      if (next == nullptr) {
        Extend(ce, m.act);
        Util::Message(0, "}}f-no such action from A\n");
        stack.pop_back();
        done = 0;
        continue;
      }
      f.e = *next->begin();
      f.begun = true;
      Util::Message(0, "isSuperset:trying for " + m.act + ": size=" +
                           std::to_string(m.targets.size()) + "\n");
    }
    if (f.target == m.targets.size()) {
      ++f.move;
      f.begun = false;
      f.target = 0;
      continue;
    }
    std::pair<state, state> p(f.e, m.targets[f.target++]);
    if (cache.count(p)) continue;
    if (!open(p.first, p.second)) done = 0;
  }
}

bool FAUtils::isSuperset(DFA& Candidate, DFA& Unknown, path& ce) {
  cache.clear();
  state start = StartOf(Candidate);
  // An unknown without an initial state accepts no word at all.
  if (Unknown.I->initStates.empty()) return true;
  return isSuperset(Candidate, Unknown, ce,
                    std::make_pair(start, *Unknown.I->initStates.begin()));
}

bool FAUtils::isSuperset(DFA& Candidate, DFA& Unknown, path& ce,
                         std::pair<state, state> q) {
  struct Move {
    std::string act;
    state target;  // in the unknown
  };
  struct Frame {
    state a;
    std::vector<Move> moves;
    size_t move = 0;
  };
  const state start = StartOf(Candidate);
  const state unknownStart = StartOf(Unknown);
  std::vector<Frame> stack;

  auto open = [&](state a, state b) {
    ZORVA_ASSERT(Candidate.getType() == DFAt && Unknown.getType() == DFAt);
    cache.insert(std::make_pair(a, b));
    if (!(a == start && b == unknownStart) && !Candidate.isFinal(a))
      return false;
    Frame f;
    f.a = a;
    auto t = Unknown.I->trans.find(b);
    if (t != Unknown.I->trans.end())
      for (const auto& on : t->second)
        if (on.first != "epsilon" && !on.second.empty())
          f.moves.push_back(Move{on.first, *on.second.begin()});
    stack.push_back(std::move(f));
    return true;
  };

  if (!open(q.first, q.second)) return false;
  int done = -1;
  for (;;) {
    if (done != -1) {
      if (stack.empty()) return done == 1;
      if (done == 0) {
        // The blank is written even when the word below is empty.
        ce = stack.back().moves[stack.back().move].act + " " + ce;
        stack.pop_back();
        continue;
      }
      done = -1;
      ++stack.back().move;
    }
    Frame& f = stack.back();
    if (f.move == f.moves.size()) {
      stack.pop_back();
      done = 1;
      continue;
    }
    const Move& m = f.moves[f.move];
    const std::set<state>* next = Find(Candidate, f.a, m.act);
    if (next == nullptr) {
      Extend(ce, m.act);
      stack.pop_back();
      done = 0;
      continue;
    }
    std::pair<state, state> p(*next->begin(), m.target);
    if (cache.count(p)) {
      ++f.move;
      continue;
    }
    if (!open(p.first, p.second)) done = 0;
  }
}

}  // namespace zorva
