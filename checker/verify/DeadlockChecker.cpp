/*
 * Searches the reachable global states breadth first, one layer at a time, until a state is
 * deadlocked or no new states appear. Completed layers are kept so that a trace can be rebuilt
 * backwards with one predecessor from each. The results stay in static members that the next call
 * clears, so read them before searching again.
 */
#include "DeadlockChecker.h"

#include <map>

#include "GlobalAbsLts.h"
#include "Util.h"

namespace zorva {

std::vector<BigInt> DeadlockChecker::statePath;
std::vector<Action> DeadlockChecker::actPath;
std::set<BigInt> DeadlockChecker::reached;
std::vector<std::set<BigInt>> DeadlockChecker::layers;

namespace {

// The first predecessor of cur in layer: actions in order, then states.
bool StepBack(const BigInt& cur, const std::set<BigInt>& layer, BigInt& pred, Action& act) {
  std::map<Action, std::set<BigInt>> preds;
  GlobalAbsLts::GetPredsAndActions(cur, preds);
  for (const auto& [a, from] : preds) {
    for (const BigInt& p : from) {
      if (layer.count(p) == 0) continue;
      pred = p;
      act = a;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DeadlockChecker::CheckDeadlock() {
  statePath.clear();
  actPath.clear();
  reached.clear();
  layers.clear();
  std::set<BigInt> frontier;
  GlobalAbsLts::GetInitStates(frontier);
  bool deadlocked = false;
  BigInt dead;
  while (!frontier.empty() && !deadlocked) {
    std::set<BigInt> next;
    for (const BigInt& s : frontier) {
      Util::CheckPendingSignal();
      std::map<Action, std::set<BigInt>> succs;
      GlobalAbsLts::GetSuccsAndActions(s, succs);
      if (GlobalAbsLts::IsDeadlocked(succs)) {
        dead = s;
        deadlocked = true;
        break;
      }
      // The current layer joins reached only after its loop, so both sets are tested; this puts a
      // state in one layer only, that of its shortest distance.
      for (const auto& entry : succs)
        for (const BigInt& t : entry.second)
          if (frontier.count(t) == 0 && reached.count(t) == 0) next.insert(t);
    }
    if (deadlocked) break;
    reached.insert(frontier.begin(), frontier.end());
    layers.push_back(std::move(frontier));
    frontier = std::move(next);
  }
  const int count = static_cast<int>(reached.size());
  Util::Message(2, "number of reachable states = %d ...\n", count);
  if (!deadlocked) return true;

  statePath.push_back(dead);
  BigInt cur = dead;
  // The layer that held dead was not stored, so the last stored layer contains a predecessor of
  // it. If dead lies two steps from the start, k runs 1, 0; if it is an initial state, the loop is
  // skipped and actPath stays empty.
  for (size_t k = layers.size(); k-- > 0;) {
    BigInt pred;
    Action act;
    bool flag = StepBack(cur, layers[k], pred, act);
    ZORVA_ASSERT(flag);
    statePath.insert(statePath.begin(), pred);
    actPath.insert(actPath.begin(), act);
    cur = pred;
  }
  return false;
}

}  // namespace zorva
