/*
 * Turns what the last failed check left behind into one counterexample DAG, with the source picked
 * by the configured kind of check. For Horn-clause checks it descends depth first from a root
 * product state, and at each node picks an action and successors whose failure ranks explain the
 * failure, with random draws to vary the result. An LTSA sequence is replayed forward over sets of
 * global states, then walked backward to settle on one state per step. The roots and choices kept
 * in the builder decide whether a Horn-clause DAG counts as new, so they have to survive from one
 * Compute call to the next.
 */
#include "GlobalCEDag.h"

#include <stdlib.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "Component.h"
#include "Database.h"
#include "DeadlockChecker.h"
#include "GlobalAbsLts.h"
#include "LtlChecker.h"
#include "LtsTrans.h"
#include "LtsaChecker.h"
#include "SimChecker.h"
#include "Util.h"

namespace zorva {

namespace {

// The largest value random() returns is 2^31 - 1, so r / kRandMax runs from 0 to 1 with both ends
// included.
constexpr double kRandMax = 2147483647.0;

template <class T>
std::vector<T> Randomize(const std::set<T>& arg) {
  std::vector<T> left(arg.begin(), arg.end());
  std::vector<T> res;
  res.reserve(left.size());
  while (!left.empty()) {
    long r = random();
    // With 4 elements left, r = 1000000000 gives floor(1.86) = 1, so the second one is taken; r =
    // 2147483647 gives 4, which is past the end, and the loop draws again.
    size_t k =
        static_cast<size_t>(static_cast<double>(r) / kRandMax * static_cast<double>(left.size()));
    if (k < left.size()) {
      res.push_back(left[k]);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  ZORVA_ASSERT(res.size() == arg.size());
  return res;
}

void Reset(GlobalCEDag& out) {
  out.stateLabel.clear();
  out.actLabel.clear();
  out.trans.clear();
}

// Appends a node without children.
void AddPathNode(GlobalCEDag& out, const BigInt& label, const Action& a) {
  out.stateLabel.push_back(label);
  out.actLabel.push_back(a);
  out.trans.emplace_back();
}

}  // namespace

std::vector<Action> GlobalCEDagBuilder::RandomizeActSet(const std::set<Action>& arg) {
  return Randomize(arg);
}

std::vector<BigInt> GlobalCEDagBuilder::RandomizeIntSet(const std::set<BigInt>& arg) {
  return Randomize(arg);
}

std::vector<CEChoice> GlobalCEDagBuilder::RandomizeChoices(const std::set<CEChoice>& arg) {
  return Randomize(arg);
}

void GlobalCEDagBuilder::Clear() {
  allRoot.clear();
  allChoices.clear();
}

bool GlobalCEDagBuilder::Compute(GlobalCEDag& out) {
  Reset(out);
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
    case Database::CONF_REACH:
      return ComputeFsp(out);
    case Database::CONF_LTL:
      return ComputeLtl(out);
    case Database::CONF_DLOCK:
      return ComputeDeadlock(out);
    // This kind of check gets no DAG: the result is true while out stays empty.
    case Database::CONF_SEAW:
      return true;
    default:
      ZORVA_UNREACHABLE("an unknown kind of check");
      return false;
  }
}

bool GlobalCEDagBuilder::ComputeFsp(GlobalCEDag& out) {
  if (Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_SAT) return ComputeHorn(out);
  ZORVA_ASSERT(Database::CONF_CHECK_MECHANISM == Database::CONF_CHECK_LTSA);
  return ComputeLtsa(out);
}

// Prefers an initial product state that has a failure rank and has not been a root yet; when there
// is none, an earlier root is used again and the DAG must differ by its choices.
bool GlobalCEDagBuilder::ComputeHorn(GlobalCEDag& out) {
  const LtsInfo& spec = Database::GetSpecLts(Database::specName);
  specStates = BigInt(static_cast<long>(spec.states.size()));
  BigInt s0(static_cast<long>(spec.GetStateId(Database::specName)));
  const auto& ranks = SimChecker::derivationOrder;

  std::set<BigInt> init;
  GlobalAbsLts::GetInitStates(init);
  bool found = false;
  BigInt root;
  for (const BigInt& g : init) {
    // A product state packs two numbers into one: with 5 specification states, global state 3 and
    // specification state 2 give 3 * 5 + 2 = 17. Choose undoes this by dividing by specStates.
    BigInt cand = g * specStates + s0;
    if (allRoot.count(cand) > 0 || ranks.count(cand) == 0) continue;
    root = cand;
    found = true;
    break;
  }
  if (found) {
    // Only the first root since Clear makes the DAG new by itself. Under a later root, even one
    // not used before, isNew stays false until TryChoice meets a choice that differs from the
    // recorded ones.
    isNew = allRoot.empty();
    allRoot.insert(root);
  } else {
    ZORVA_ASSERT(!allRoot.empty());
    root = RandomizeIntSet(allRoot).front();
    isNew = false;
  }

  dag = &out;
  onPath.clear();
  nodesByLabel.clear();
  int node = NewNode(root);
  // The root stays on the path for the whole build, because ComputeWithRoot takes only the nodes
  // below it off again.
  onPath.insert(node);
  ComputeWithRoot(node, Database::MAX_CE_LOOP);
  dag = nullptr;
  onPath.clear();
  nodesByLabel.clear();
  return isNew;
}

// The node is entered under its label at once, before it has children, so a lookup by label can
// return an unfinished node; AddNextChild filters those out through onPath.
int GlobalCEDagBuilder::NewNode(const BigInt& label) {
  int k = static_cast<int>(dag->stateLabel.size());
  AddPathNode(*dag, label, Action());
  nodesByLabel[label].insert(k);
  return k;
}

void GlobalCEDagBuilder::ComputeWithRoot(int root, int loopsLeft) {
  // Each frame stands for one pending level of the depth-first descent;
  // a child's choice is made as soon as the child is created, so the
  // random draws come in the order of a recursive descent.
  std::vector<Frame> stack;
  stack.push_back(Choose(root, loopsLeft));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.succs.size()) {
      AddNextChild(stack);
      continue;
    }
    // All children of the node are done, so it leaves the path and may be shared by nodes built
    // later.
    if (stack.size() > 1) onPath.erase(top.node);
    stack.pop_back();
  }
}

void GlobalCEDagBuilder::AddNextChild(std::vector<Frame>& stack) {
  Frame& top = stack.back();
  // The successor is copied and the index advanced before anything is pushed, since the push can
  // move the frames and leave top dangling.
  const BigInt succ = top.succs[top.next++];
  const int parent = top.node;
  const int parentLoops = top.loopsLeft;
  const bool lower = top.info.lowerSuccs.count(succ) > 0;
  long r = random();
  // The draw decides between sharing and building anew: if the probability were 0.25, a draw of
  // 0.6 would look for a node to share and 0.1 would not. When no finished node carries the label,
  // a new node is made after all.
  if (static_cast<double>(r) / kRandMax > Database::CE_NEW_NODE_PROB) {
    // Share the lowest-numbered complete node with this label; nodes on
    // the path are not complete, and linking to them would close a cycle.
    auto it = nodesByLabel.find(succ);
    if (it != nodesByLabel.end()) {
      for (int n : it->second) {
        if (onPath.count(n) > 0) continue;
        dag->trans[static_cast<size_t>(parent)].insert(n);
        return;
      }
    }
  }
  int k = NewNode(succ);
  // A step that lowers the rank is free and any other costs one unit. From a budget of 2, two
  // steps that do not lower the rank lead to 0; from there only lowering steps are accepted, and
  // since the ranks are finite in number the descent must end.
  int budget = lower ? parentLoops : parentLoops - 1;
  onPath.insert(k);
  dag->trans[static_cast<size_t>(parent)].insert(k);
  // top is not used past this point: the push may move it.
  stack.push_back(Choose(k, budget));
}

// Tries the actions in random order, and for each one the global successors in random order, and
// stops at the first choice that TryChoice accepts.
GlobalCEDagBuilder::Frame GlobalCEDagBuilder::Choose(int node, int loopsLeft) {
  const BigInt label = dag->stateLabel[static_cast<size_t>(node)];
  BigInt g, s;
  BigInt::TDivQR(g, s, label, specStates);
  const LtsInfo& spec = Database::GetSpecLts(Database::specName);
  const int sId = static_cast<int>(s.ToSL());
  const bool sim = Database::CONF_TYPE == Database::CONF_SIMUL;
  ZORVA_ASSERT(sim || Database::CONF_TYPE == Database::CONF_REACH);
  const int errorId = sim ? -1 : spec.GetStateId(Database::ERROR_STATE);

  Frame frame{node, loopsLeft, ExclInfo(), {}, 0};
  auto accept = [&](const Action& a, const std::set<BigInt>& succs,
                    const std::set<BigInt>& lowerSuccs) {
    frame.info.succs = succs;
    frame.info.lowerSuccs = lowerSuccs;
    frame.succs.assign(succs.begin(), succs.end());
    dag->actLabel[static_cast<size_t>(node)] = a;
  };

  std::set<Action> alphabet;
  GlobalAbsLts::GetCompAlphabets(alphabet);
  for (const Action& a : RandomizeActSet(alphabet)) {
    std::set<std::string> specSuccs;
    spec.GetSuccsOnAction(sId, a, specSuccs);
    std::set<BigInt> globalSuccs;
    GlobalAbsLts::GetSuccsOnAction(g, a, globalSuccs);
    for (const BigInt& gs : RandomizeIntSet(globalSuccs)) {
      std::set<BigInt> losing, lower;
      // For simulation, the global successor must fail against every specification successor. If
      // the specification can move to two states and only one of the pairs has a rank, this global
      // successor explains nothing and is dropped.
      bool complete = true;
      for (const std::string& t : specSuccs) {
        BigInt succ = gs * specStates + BigInt(static_cast<long>(spec.GetStateId(t)));
        std::pair<bool, bool> cmp = CompareRanks(succ, label);
        if (cmp.first) {
          losing.insert(succ);
          if (cmp.second) lower.insert(succ);
        } else if (sim) {
          complete = false;
          break;
        }
      }
      if (sim) {
        // A specification that cannot do a leaves both sets empty: a leaf.
        if (complete && TryChoice(node, loopsLeft, losing, lower, a)) {
          accept(a, losing, lower);
          return frame;
        }
        continue;
      }
      // For reachability one failing successor is enough, so each is tried alone as a choice with
      // a single child.
      for (const BigInt& succ : losing) {
        BigInt q, part;
        BigInt::TDivQR(q, part, succ, specStates);
        std::set<BigInt> one, oneLower;
        // Once the specification part is the error state the goal is reached: both sets stay empty
        // and the node becomes a leaf.
        if (part.ToSL() != errorId) {
          one.insert(succ);
          if (lower.count(succ) > 0) oneLower.insert(succ);
        }
        if (TryChoice(node, loopsLeft, one, oneLower, a)) {
          accept(a, one, oneLower);
          return frame;
        }
      }
    }
  }

  // No fresh choice: reuse one made here before, without recording it
  // again.
  auto rec = allChoices.find(label);
  ZORVA_ASSERT(rec != allChoices.end());
  for (const CEChoice& c : RandomizeChoices(rec->second)) {
    // A recorded choice may come from a node with budget to spare, so it has to pass the budget
    // test again here.
    if (loopsLeft != 0 || c.second.succs == c.second.lowerSuccs) {
      accept(c.first, c.second.succs, c.second.lowerSuccs);
      return frame;
    }
  }
  ZORVA_UNREACHABLE("no choice fits at a node of the counterexample");
  return frame;
}

bool GlobalCEDagBuilder::TryChoice(int node, int loopsLeft, const std::set<BigInt>& succs,
                                   const std::set<BigInt>& lowerSuccs, const Action& a) {
  // Without loop budget every successor must lower the rank.
  if (loopsLeft == 0 && succs != lowerSuccs) return false;
  if (!isNew) {
    if (!IsNewChoice(node, succs)) return false;
    // One new choice makes the whole DAG new; from here on, choices in this DAG are accepted
    // without comparing them to the record.
    isNew = true;
  }
  // The record is kept by label and not by node number, because node numbers start again from 0 in
  // the next DAG.
  allChoices[dag->stateLabel[static_cast<size_t>(node)]].insert(
      CEChoice(a, ExclInfo{succs, lowerSuccs}));
  return true;
}

std::vector<std::set<int>> GlobalCEDagBuilder::Project(const std::set<BigInt>& succs) const {
  std::vector<std::set<int>> res(Database::components.size());
  for (const BigInt& succ : succs) {
    // The division drops the specification part: label 17 with 5 specification states stands for
    // global state 3. Local states that several successors have in common appear once.
    std::vector<int> local = GlobalAbsLts::GetCompStates(succ / specStates);
    ZORVA_ASSERT(local.size() == res.size());
    for (size_t i = 0; i < local.size(); ++i) res[i].insert(local[i]);
  }
  return res;
}

bool GlobalCEDagBuilder::IsNewChoice(int node, const std::set<BigInt>& succs) const {
  auto rec = allChoices.find(dag->stateLabel[static_cast<size_t>(node)]);
  if (rec == allChoices.end()) return true;
  std::vector<std::set<int>> cand = Project(succs);
  // New only when it differs from every recorded choice in some
  // component.
  for (const CEChoice& c : rec->second) {
    std::vector<std::set<int>> old = Project(c.second.succs);
    bool differs = false;
    for (size_t i = 0; i < cand.size() && !differs; ++i)
      differs = Database::components[i]->L2AbsSetsLocsDiffer(cand[i], old[i]);
    if (!differs) return false;
  }
  return true;
}

// Equal ranks do not count as lower: ranks 4 and 7 give (true, true), 7 and 7 give (true, false).
// A missing rank for a means it is not failing, while b must have one.
std::pair<bool, bool> GlobalCEDagBuilder::CompareRanks(const BigInt& a, const BigInt& b) {
  const auto& ranks = SimChecker::derivationOrder;
  auto ra = ranks.find(a);
  if (ra == ranks.end()) return {false, false};
  auto rb = ranks.find(b);
  ZORVA_ASSERT(rb != ranks.end());
  return {true, ra->second < rb->second};
}

bool GlobalCEDagBuilder::ComputeLtsa(GlobalCEDag& out) {
  if (LtsaChecker::ces.empty()) return false;
  const std::vector<Action> seq = *LtsaChecker::ces.begin();
  const size_t n = seq.size();
  auto cannot = [] {
    Util::Error("ERROR: LTSA counterexample cannot be executed by the model ...\n");
  };

  // regions[i]: the global states reached by the first i actions.
  std::vector<std::set<BigInt>> regions(n + 1);
  GlobalAbsLts::GetInitStates(regions[0]);
  for (size_t pos = 0; pos < n; ++pos) {
    if (regions[pos].empty()) cannot();
    for (const BigInt& g : regions[pos])
      GlobalAbsLts::GetSuccsOnAction(g, seq[pos], regions[pos + 1]);
  }
  if (regions.back().empty()) cannot();

  const BigInt specNum(static_cast<long>(Database::GetSpecStateNum()));
  if (n == 0) {
    // The empty sequence: the least initial state, doing nothing.
    AddPathNode(out, *regions[0].begin() * specNum, Action());
  } else {
    out.stateLabel.resize(n);
    out.actLabel = seq;
    out.trans.resize(n);
    // The states are fixed from the end backward, because a state picked on the way forward might
    // not be able to finish the sequence. With two actions, node 1 gets a predecessor of the final
    // state and node 0 an initial state; the final state itself gets no node.
    BigInt cur = *regions[n].begin();
    for (size_t j = n; j-- > 0;) {
      bool found = false;
      for (const BigInt& g : regions[j]) {
        std::set<BigInt> succs;
        GlobalAbsLts::GetSuccsOnAction(g, seq[j], succs);
        if (succs.count(cur) == 0) continue;
        out.stateLabel[j] = g * specNum;
        cur = g;
        found = true;
        break;
      }
      // A predecessor must exist, since cur lies in regions[j + 1], which was filled from the
      // successors of regions[j].
      ZORVA_ASSERT(found);
    }
    for (size_t k = 0; k + 1 < n; ++k) out.trans[k].insert(static_cast<int>(k + 1));
  }
  // The sequence is removed only after its DAG is complete, so the next call moves on to the next
  // one.
  LtsaChecker::ces.erase(LtsaChecker::ces.begin());
  return true;
}

bool GlobalCEDagBuilder::ComputeLtl(GlobalCEDag& out) {
  // The checker's own lists are passed by reference and lose their first pair, which is how
  // repeated calls reach further counterexamples.
  return ComputeLtlFrom(LtlChecker::ceStates, LtlChecker::ceActs, out);
}

bool GlobalCEDagBuilder::ComputeDeadlock(GlobalCEDag& out) {
  const auto& states = DeadlockChecker::statePath;
  const auto& acts = DeadlockChecker::actPath;
  ZORVA_ASSERT(DeadlockChecker::statePath.size() == (DeadlockChecker::actPath.size() + 1));
  // The deadlocked last node has no action: actLabel is one shorter.
  out.stateLabel = states;
  out.actLabel = acts;
  out.trans.resize(states.size());
  // Three states and two actions give the edges 0 to 1 and 1 to 2, with node 2 as the leaf. The
  // trace is not consumed, so another call on it builds the same DAG.
  for (size_t i = 0; i < acts.size(); ++i) out.trans[i].insert(static_cast<int>(i + 1));
  return true;
}

}  // namespace zorva
