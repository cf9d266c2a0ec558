// One node of the flattened diagram array that the matcher walks, and the
// subscriptions that the array's roots stand for.
#ifndef PELKO_BDD_NODE_H
#define PELKO_BDD_NODE_H

#include <algorithm>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "PelkoDefaults.h"

namespace pelko {

class PelkoSubscription;

// A node's atom is the one whose index range holds it, and its value for a
// publication lives in the matcher's rows, so a node is only its children.
class PelkoBddNode {
 public:
  PelkoBddNode() : tChild(nullptr), eChild(nullptr) {}

  // Taken when the atom holds / does not hold; null for the two terminals.
  PelkoBddNode* tChild;
  PelkoBddNode* eChild;
};

// Per array node, the subscriptions whose diagram it roots, in admission
// order. Only roots have an entry, kept in one array by ascending node: the
// cost is per subscription, not per node, and the matcher reads the roots in
// one pass.
class PelkoNodeSubs {
 public:
  typedef std::list<PelkoSubscription*> SubList;
  typedef std::pair<int, SubList> Root;

  // Empty for a node that roots no subscription.
  const SubList& operator[](int node) const {
    auto it = Find(node);
    return it != roots.end() && it->first == node ? it->second : None();
  }
  // The list of node, made when absent.
  SubList& At(int node) {
    auto it = Find(node);
    if (it == roots.end() || it->first != node) it = roots.insert(it, Root(node, SubList()));
    return it->second;
  }
  // From (node, subscription) pairs in admission order.
  void Build(std::vector<std::pair<int, PelkoSubscription*>> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::pair<int, PelkoSubscription*>& a,
                        const std::pair<int, PelkoSubscription*>& b) { return a.first < b.first; });
    roots.clear();
    for (const auto& e : entries) {
      if (roots.empty() || roots.back().first != e.first) roots.emplace_back(e.first, SubList());
      roots.back().second.push_back(e.second);
    }
  }
  // The roots by ascending node.
  const std::vector<Root>& Roots() const { return roots; }
  bool Empty() const { return roots.empty(); }

 private:
  std::vector<Root>::const_iterator Find(int node) const {
    return std::lower_bound(roots.begin(), roots.end(), node,
                            [](const Root& r, int n) { return r.first < n; });
  }
  std::vector<Root>::iterator Find(int node) {
    return std::lower_bound(roots.begin(), roots.end(), node,
                            [](const Root& r, int n) { return r.first < n; });
  }
  static const SubList& None() {
    static const SubList none;
    return none;
  }
  std::vector<Root> roots;
};

// A subscription's diagram over its own atoms, variable k being the k-th
// atom of its atom set: node 0 is false, node 1 true, node k + 2 is
// nodes[k], every child before its parent.
struct PelkoOwnDiagram {
  struct Node {
    int32_t var;
    int32_t high;
    int32_t low;
  };
  std::vector<Node> nodes;
  int32_t root = 0;
};

// Diagram nodes are the node numbers of PelkoBddManager. The node map,
// indexed by node number, takes each node of a cycle's diagrams to its place
// in the flattened array (null for nodes not placed).
typedef int PelkoBddRef;
typedef std::vector<PelkoBddNode*> PelkoBddNodeMap;

}  // namespace pelko

#endif
