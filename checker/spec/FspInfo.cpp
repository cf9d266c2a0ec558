// FSP transitions of all specification files, and the transition systems
// computed from them.
#include "FspInfo.h"

#include "Util.h"

namespace zorva {

namespace {

// The names of Database, as literals: the table is built during static
// initialisation.
const char* const kEpsilonSpec = "EpsilonSpec";
const char* const kDefaultSpec = "DefaultSpec";
const char* const kInvalidPtrDerefSpec = "InvalidPtrDerefSpec";
const char* const kAssertionFailureSpec = "AssertionFailureSpec";
const char* const kStop = "STOP";
const char* const kError = "ERROR";

// The transitions of table leaving state, in transition order.
template <typename F>
void ForOutTrans(const std::set<LtsTrans>& table, const std::string& state, F f) {
  // Depends on LtsTrans ordering by initState first, and on the empty final state with a default
  // Action sorting before any real transition of that state. Otherwise the scan would skip
  // entries.
  for (auto it = table.lower_bound(LtsTrans(state, "", Action()));
       it != table.end() && it->initState == state; ++it)
    f(*it);
}

}  // namespace

size_t FspInfo::maxNegStates = 100000;

FspInfo::FspInfo() {
  // Inserted directly because AddTrans refuses transitions that leave EpsilonSpec or DefaultSpec.
  trans.insert(LtsTrans(kEpsilonSpec, kStop, ActionManager::GetEmptyReturnAction()));
  trans.insert(LtsTrans(kDefaultSpec, kStop, ActionManager::GetBangReturnAction()));
  trans.insert(LtsTrans(kInvalidPtrDerefSpec, kError, ActionManager::GetInvalidPtrDerefAction()));
  trans.insert(
      LtsTrans(kAssertionFailureSpec, kError, ActionManager::GetAssertionFailureAction()));
}

bool FspInfo::IsBuiltinProcess(const std::string& name) {
  return name == kEpsilonSpec || name == kDefaultSpec || name == kInvalidPtrDerefSpec ||
         name == kAssertionFailureSpec;
}

void FspInfo::AddTrans(const LtsTrans& t) {
  ZORVA_ASSERT(!t.initState.empty() && !t.finalState.empty());
  ZORVA_ASSERT(t.initState != kEpsilonSpec && t.initState != kDefaultSpec);
  trans.insert(t);
}

void FspInfo::AddExtAct(const std::string& n, const std::set<Action>& acts) {
  ZORVA_ASSERT(extAct.count(n) == 0);
  extAct[n] = acts;
}

LtsInfo FspInfo::ComputeLts(const std::string& name) const {
  std::set<std::string> states, frontier{name};
  std::set<Action> acts;
  std::set<LtsTrans> res;
  while (!frontier.empty()) {
    // The whole frontier is marked before any of it is expanded, so self-loops and arcs within the
    // frontier are not queued again and cycles end.
    states.insert(frontier.begin(), frontier.end());
    std::set<std::string> next;
    for (const std::string& s : frontier)
      ForOutTrans(trans, s, [&](const LtsTrans& t) {
        if (res.insert(t).second)
          Util::Message(3, "adding transition : %s\n", t.ToString().c_str());
        acts.insert(t.action);
        if (states.count(t.finalState) == 0) next.insert(t.finalState);
      });
    frontier.swap(next);
  }
  // Tests the transitions because states always holds at least the name itself.
  if (res.empty()) Util::Error("ERROR: undefined FSP process or LTL formula " + name + " ...\n");
  for (const auto& e : extAct)
    if (states.count(e.first) != 0) acts.insert(e.second.begin(), e.second.end());
  LtsInfo lts(name, states, acts, res);
  lts.ComputeSpecRelevant();
  return lts;
}

// Works by subset construction: each new state stands for the set of original states reachable by
// the same actions. Acceptance is then turned around by sending every action a state lacks to
// ERROR.
LtsInfo FspInfo::ComputeLtsNeg(const std::string& name) {
  using Subset = std::set<std::string>;
  const Action eps = ActionManager::GetSpecEpsilonAction();
  std::map<Subset, std::string> names;
  std::set<std::string> newStates, members;
  std::set<Action> acts;
  std::set<LtsTrans> newTrans;
  std::map<std::string, std::set<Action> > leaving;

  const std::string n0 = Util::NewTempVar();
  names[Subset{name}] = n0;
  std::set<Subset> frontier{Subset{name}};
  while (!frontier.empty()) {
    std::set<Subset> batch;
    batch.swap(frontier);
    for (const Subset& s : batch) {
      // The reference stays valid while names grows, since a std::map does not move its elements.
      const std::string& ns = names[s];
      newStates.insert(ns);
      members.insert(s.begin(), s.end());
      std::map<Action, Subset> succ;
      // Every member except STOP and ERROR stays put on the epsilon action, so {A, STOP} has an
      // epsilon step to a set containing A but not STOP.
      for (const std::string& m : s)
        if (m != kStop && m != kError) succ[eps].insert(m);
      // Merging targets per action makes the result deterministic: A to B and A to C, both on x,
      // become one step from {A} to {B,C}.
      for (const std::string& m : s)
        ForOutTrans(trans, m, [&](const LtsTrans& t) { succ[t.action].insert(t.finalState); });
      for (const auto& p : succ) {
        auto it = names.find(p.second);
        if (it == names.end()) {
          // Checked before the new subset is named, so names never grows past the limit.
          if (names.size() >= maxNegStates)
            Util::Error("ERROR: the complement of FSP process %s has more than %zu states ...\n",
                        name.c_str(), maxNegStates);
          it = names.emplace(p.second, Util::NewTempVar()).first;
          frontier.insert(p.second);
        }
        newTrans.insert(LtsTrans(ns, it->second, p.first));
        leaving[ns].insert(p.first);
        acts.insert(p.first);
      }
    }
  }
  if (newTrans.empty()) Util::Error("undefined FSP process " + name + " ...\n");
  for (const auto& e : extAct)
    if (members.count(e.first) != 0 || newStates.count(e.first) != 0)
      acts.insert(e.second.begin(), e.second.end());
  const Action bang = ActionManager::GetBangReturnAction();
  // Runs only once acts is complete, with the alphabet extensions included, or states would lack
  // steps for the extension's actions. The bang return leads to ERROR from every state, whatever
  // else leaves it.
  for (const std::string& m : newStates) {
    const std::set<Action>& out = leaving[m];
    for (const Action& a : acts)
      if (out.count(a) == 0) newTrans.insert(LtsTrans(m, kError, a));
    newTrans.insert(LtsTrans(m, kError, bang));
  }
  trans.insert(newTrans.begin(), newTrans.end());
  // Added after the loop above so that ERROR itself gets no outgoing transitions.
  newStates.insert(kError);
  LtsInfo lts(n0, newStates, acts, newTrans);
  lts.ComputeSpecRelevant();
  return lts;
}

}  // namespace zorva
