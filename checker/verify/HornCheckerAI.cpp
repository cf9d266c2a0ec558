// Horn-clause satisfiability by forward propagation.
#include "HornCheckerAI.h"

#include <algorithm>
#include <cstdint>

#include "Util.h"

std::map<int, HornNode> HornCheckerAI::specials;
std::deque<HornNode> HornCheckerAI::simples;
std::unordered_map<HornCheckerAI::VarSet, std::list<HyperArc>, HornCheckerAI::BodyHash>
    HornCheckerAI::hyperArcs;

size_t HornCheckerAI::BodyHash::operator()(const VarSet& body) const {
  uint64_t h = 1469598103934665603ull;
  for (int v : body) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  return static_cast<size_t>(h);
}

namespace {

constexpr int kFalse = 0;
constexpr int kTrue = 1;

// A node or an arc being visited, with the position of the next element of
// its lists to visit: for a node, i runs over directHeads, then j over
// bodyArcs; for an arc, i runs over heads.
struct Frame {
  HornNode* node;
  HyperArc* arc;
  size_t i;
  size_t j;
};

// Kept between calls so that a solve does not allocate per fact.
std::vector<Frame> visits;

// The nodes of the body of the arc being added.
std::vector<HornNode*> bodyNodes;

// The entry step of a node visit: true when the node has just been
// derived and its lists must be visited.
bool EnterNode(HornNode* n, const HornNode* tru, std::vector<int>& derived) {
  if (n->value == 0) return false;
  --n->value;
  if (n->value > 0) return false;
  if (n != tru) derived.push_back(n->key);
  return true;
}

// The entry step of an arc visit: true when its count has just reached 0.
bool EnterArc(HyperArc* a) {
  if (a->count == 0) return false;
  --a->count;
  return a->count == 0;
}

// Runs the visits on the stack to the end, in the order of the recursive
// description: a frame finishes all of its children before its next one.
void Run(const HornNode* tru, std::vector<int>& derived) {
  while (!visits.empty()) {
    Frame& f = visits.back();
    if (f.node != nullptr) {
      HornNode* n = f.node;
      if (f.i < n->directHeads.size()) {
        HornNode* m = n->directHeads[f.i++];
        if (EnterNode(m, tru, derived)) visits.push_back({m, nullptr, 0, 0});
      } else if (f.j < n->bodyArcs.size()) {
        HyperArc* a = n->bodyArcs[f.j++];
        if (EnterArc(a)) visits.push_back({nullptr, a, 0, 0});
      } else {
        visits.pop_back();
      }
    } else {
      HyperArc* a = f.arc;
      if (f.i < a->heads.size()) {
        HornNode* m = a->heads[f.i++];
        if (EnterNode(m, tru, derived)) visits.push_back({m, nullptr, 0, 0});
      } else {
        visits.pop_back();
      }
    }
  }
}

}  // namespace

HornNode& HornCheckerAI::Special(int key) {
  auto it = specials.find(key);
  ZORVA_ASSERT(it != specials.end());
  return it->second;
}

HornNode& HornCheckerAI::Simple(int var) {
  ZORVA_ASSERT(var >= 0 && static_cast<size_t>(var) < simples.size());
  return simples[static_cast<size_t>(var)];
}

void HornCheckerAI::Initialize() {
  specials.clear();
  HornNode& f = specials[kFalse];
  f.key = kFalse;
  f.value = 0;
  HornNode& t = specials[kTrue];
  t.key = kTrue;
  t.value = 1;
  simples.clear();
  hyperArcs.clear();
}

void HornCheckerAI::SetVarNum(int num) {
  ZORVA_ASSERT(num >= 0 && static_cast<size_t>(num) >= simples.size());
  for (int i = static_cast<int>(simples.size()); i < num; ++i) {
    simples.emplace_back();
    simples.back().key = i;
  }
}

void HornCheckerAI::Split(const Clause& clause, std::pair<VarSet, VarSet>& dest) {
  for (int l : clause) {
    ZORVA_ASSERT(l >= 2);
    if (l % 2 == 0)
      dest.first.insert(l / 2 - 1);
    else
      dest.second.insert((l - 1) / 2 - 1);
  }
  ZORVA_ASSERT(dest.second.size() < 2);
}

void HornCheckerAI::AddClause(const Clause& clause) {
  std::pair<VarSet, VarSet> bh;
  Split(clause, bh);
  if (bh.second.empty())
    AddArcToTrue(bh.first);
  else if (bh.first.empty())
    AddArcFromFalse(*bh.second.begin());
  else
    AddHyperArc(bh.first, *bh.second.begin());
}

void HornCheckerAI::RemoveClause(const Clause& clause) {
  std::pair<VarSet, VarSet> bh;
  Split(clause, bh);
  if (bh.second.empty())
    RemoveArcToTrue(bh.first);
  else if (bh.first.empty())
    RemoveArcFromFalse(*bh.second.begin());
  else
    RemoveHyperArc(bh.first, *bh.second.begin());
}

std::list<HyperArc>::iterator HornCheckerAI::NewArc(const VarSet& body, HornNode& head) {
  // Looks the body nodes up before anything changes.
  bodyNodes.clear();
  for (int b : body) bodyNodes.push_back(&Simple(b));
  std::list<HyperArc>& arcs = hyperArcs[body];
  arcs.emplace_back();
  auto it = std::prev(arcs.end());
  it->heads.push_back(&head);
  for (HornNode* n : bodyNodes) n->bodyArcs.push_back(&*it);
  return it;
}

void HornCheckerAI::EraseArc(const VarSet& body, const HornNode& head) {
  auto e = hyperArcs.find(body);
  ZORVA_ASSERT(e != hyperArcs.end());
  std::list<HyperArc>& arcs = e->second;
  auto it = std::find_if(arcs.begin(), arcs.end(),
                         [&](const HyperArc& a) { return a.heads.front() == &head; });
  ZORVA_ASSERT(it != arcs.end());
  for (int b : body) {
    std::vector<HyperArc*>& refs = Simple(b).bodyArcs;
    auto r = std::find(refs.begin(), refs.end(), &*it);
    ZORVA_ASSERT(r != refs.end());
    refs.erase(r);
  }
  // The entry stays, possibly with an empty list.
  arcs.erase(it);
}

void HornCheckerAI::EraseFirst(std::vector<HornNode*>& heads, const HornNode* node) {
  auto it = std::find(heads.begin(), heads.end(), node);
  ZORVA_ASSERT(it != heads.end());
  heads.erase(it);
}

void HornCheckerAI::AddArcToTrue(const VarSet& body) { NewArc(body, Special(kTrue)); }

void HornCheckerAI::RemoveArcToTrue(const VarSet& body) { EraseArc(body, Special(kTrue)); }

void HornCheckerAI::AddArcFromFalse(int head) {
  Special(kFalse).directHeads.push_back(&Simple(head));
}

void HornCheckerAI::RemoveArcFromFalse(int head) {
  EraseFirst(Special(kFalse).directHeads, &Simple(head));
}

void HornCheckerAI::AddHyperArc(const VarSet& body, int head) {
  ZORVA_ASSERT(!body.empty());
  HornNode& h = Simple(head);
  if (body.size() == 1)
    Simple(*body.begin()).directHeads.push_back(&h);
  else
    NewArc(body, h);
}

void HornCheckerAI::RemoveHyperArc(const VarSet& body, int head) {
  ZORVA_ASSERT(!body.empty());
  HornNode& h = Simple(head);
  if (body.size() == 1)
    EraseFirst(Simple(*body.begin()).directHeads, &h);
  else
    EraseArc(body, h);
}

void HornCheckerAI::PropagateNode(HornNode& node, std::vector<int>& derived) {
  const HornNode* tru = &Special(kTrue);
  ZORVA_ASSERT(visits.empty());
  if (!EnterNode(&node, tru, derived)) return;
  visits.push_back({&node, nullptr, 0, 0});
  Run(tru, derived);
}

void HornCheckerAI::PropagateArc(HyperArc& arc, std::vector<int>& derived) {
  const HornNode* tru = &Special(kTrue);
  ZORVA_ASSERT(visits.empty());
  if (!EnterArc(&arc)) return;
  visits.push_back({nullptr, &arc, 0, 0});
  Run(tru, derived);
}

bool HornCheckerAI::Solve(std::vector<int>& derived) {
  derived.clear();
  HornNode& fals = Special(kFalse);
  HornNode& tru = Special(kTrue);
  for (auto& e : hyperArcs)
    for (HyperArc& a : e.second) a.count = 0;
  for (HornNode& n : simples) {
    n.value = 1;
    for (HyperArc* a : n.bodyArcs) ++a->count;
  }
  tru.value = 1;
  for (HornNode* h : fals.directHeads) PropagateNode(*h, derived);
  // Nothing puts an arc here; kept for symmetry with the nodes.
  for (HyperArc* a : fals.bodyArcs) PropagateArc(*a, derived);
  return tru.value == 1;
}

void HornCheckerAI::Reset() {
  simples.clear();
  hyperArcs.clear();
  // The constants would otherwise keep pointers to the dropped nodes.
  for (auto& e : specials) {
    e.second.directHeads.clear();
    e.second.bodyArcs.clear();
  }
}
