/*
 * Turns a labelled counterexample graph into printed paths of states and actions. DisplayCEDag
 * either walks a lasso along its single successors into one path, or hands a graph with leaves to
 * a depth-first search that calls DisplayCEPath on entering a leaf. That search keeps one shared
 * pair of lists and grows and shrinks them in step with its stack, so they hold the current path
 * at that moment.
 */
#include "CEDisplay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Database.h"
#include "Util.h"

namespace zorva {

namespace {

const char kFrame[] = "*******************************************\n";

// The counterexample file, truncated; null when unnamed or not openable.
// A link in its place is not followed.
FILE* OpenCEFile() {
  if (Database::CE_FILE.empty()) return nullptr;
  int fd = open(Database::CE_FILE.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  // A failed fdopen leaves the descriptor open, so it is closed here; after a success the fclose
  // in DisplayCEPath closes it.
  if (f == nullptr) close(fd);
  return f;
}

bool ShowsActions() {
  return Database::CE_DISPLAY_TYPE == Database::CE_LOC_ACT ||
         Database::CE_DISPLAY_TYPE == Database::CE_LOC_CONS_ACT;
}

const std::set<L2AbsState>& Succs(const ConcCEDag& dag, int node) {
  ZORVA_ASSERT(node >= 0 && static_cast<size_t>(node) < dag.trans.size());
  return dag.trans[static_cast<size_t>(node)];
}

const L1AbsState* Label(const ConcCEDag& dag, int node) {
  ZORVA_ASSERT(node >= 0 && static_cast<size_t>(node) < dag.stateLabel.size());
  return dag.stateLabel[static_cast<size_t>(node)];
}

}  // namespace

void DisplayCEDag(const ConcCEDag& dag, const Component& comp) {
  ZORVA_ASSERT(!dag.stateLabel.empty());
  ZORVA_ASSERT(dag.actLabel.size() == dag.stateLabel.size() &&
               dag.trans.size() == dag.stateLabel.size());
  CEStateList states{dag.stateLabel[0]};
  std::list<Action> acts;
  const size_t n = dag.stateLabel.size();
  const int conf = Database::CONF_TYPE;
  // A successor at the last node means the path never ends; the depth-first search would go round
  // such a loop without reaching a leaf.
  if (conf == Database::CONF_LTL && !dag.trans.back().empty()) {
    // A lasso: the stem, the loop, and once more into the loop.
    int i = 0;
    // Stops at n + 1 actions and n + 2 states: for 0 -> 1 -> 2 -> 1 the states are 0, 1, 2, 1, 2.
    // Actions outside the alphabet are kept here, and DisplayCEPath flags them as stuttering.
    while (acts.size() <= n) {
      acts.push_back(dag.actLabel[static_cast<size_t>(i)]);
      const std::set<L2AbsState>& succs = Succs(dag, i);
      ZORVA_ASSERT(succs.size() == 1);
      i = *succs.begin();
      states.push_back(Label(dag, i));
    }
    DisplayCEPath(states, acts, comp);
    return;
  }
  ZORVA_ASSERT(conf == Database::CONF_SIMUL || conf == Database::CONF_REACH ||
               conf == Database::CONF_DLOCK || conf == Database::CONF_LTL);
  DisplayCEPaths(dag, 0, states, acts, comp);
}

void DisplayCEPaths(const ConcCEDag& dag, int node, CEStateList& states, std::list<Action>& acts,
                    const Component& comp) {
  // Depth first with an explicit stack. A node whose action is the
  // component's adds that action, and each successor its state; the other
  // nodes add nothing. Each leaf shows the path that leads to it.
  struct Frame {
    int node;
    bool moves;
    std::set<L2AbsState>::const_iterator next;
  };
  std::vector<Frame> stack;
  auto enter = [&](int i) {
    ZORVA_ASSERT(static_cast<size_t>(i) < dag.actLabel.size());
    const Action& a = dag.actLabel[static_cast<size_t>(i)];
    bool moves = comp.IsInAlphabet(a);
    if (moves) acts.push_back(a);
    const std::set<L2AbsState>& succs = Succs(dag, i);
    // Starting from one state and no action, a leaf that has an action of the component yields
    // lists of equal length; any other leaf yields one state more.
    if (succs.empty()) DisplayCEPath(states, acts, comp);
    stack.push_back({i, moves, succs.begin()});
  };
  enter(node);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next != Succs(dag, top.node).end()) {
      int s = *top.next++;
      if (top.moves) states.push_back(Label(dag, s));
      // The push in enter may move the frames, so top must not be used after this call; its
      // iterator is already advanced.
      enter(s);
      continue;
    }
    bool moves = top.moves;
    stack.pop_back();
    if (moves) acts.pop_back();
    // The state the parent added for this node.
    if (!stack.empty() && stack.back().moves) states.pop_back();
  }
}

void DisplayCEPath(const CEStateList& states, const std::list<Action>& acts, const Component& comp) {
  std::set<Action> alphabet;
  comp.GetAlphabet(alphabet);
  FILE* file = OpenCEFile();
  Util::Message(2, kFrame);
  auto st = states.begin();
  auto act = acts.begin();
  // The lists may differ in length, so the loop runs until both are used up, printing a state
  // before the action that leaves it.
  while (st != states.end() || act != acts.end()) {
    bool stutter = false;
    if (act != acts.end()) stutter = act->GetIndex() < 0 || alphabet.count(*act) == 0;
    if (st != states.end()) {
      auto next = std::next(st);
      std::string text;
      comp.L1AbsStateToString(**st, next == states.end() ? nullptr : *next, stutter, text);
      Util::Message(2, text + "\n");
      st = next;
    }
    if (act != acts.end()) {
      if (ShowsActions()) {
        std::string text = act->ToString();
        Util::Message(2, "############ " + text + " ############\n");
        // With the other display types nothing is written, and the file stays empty after its
        // truncation.
        if (file != nullptr) std::fprintf(file, "%s\n", text.c_str());
      } else {
        Util::Message(2, "########################\n");
      }
      ++act;
    }
  }
  if (file != nullptr) std::fclose(file);
  Util::Message(2, kFrame);
}

}  // namespace zorva
