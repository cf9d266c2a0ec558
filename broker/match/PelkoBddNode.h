// One node of the flattened diagram array that the matcher walks, and the
// subscriptions that the array's roots stand for.
#ifndef PELKO_BDD_NODE_H
#define PELKO_BDD_NODE_H

#include <list>
#include <map>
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
// order. Only roots have an entry: the cost is per subscription, not per
// node.
class PelkoNodeSubs {
 public:
  typedef std::list<PelkoSubscription*> SubList;

  // Empty for a node that roots no subscription.
  const SubList& operator[](int node) const {
    auto it = roots.find(node);
    return it == roots.end() ? None() : it->second;
  }
  SubList& At(int node) { return roots[node]; }
  // The roots by ascending node.
  const std::map<int, SubList>& Roots() const { return roots; }
  bool Empty() const { return roots.empty(); }

 private:
  static const SubList& None() {
    static const SubList none;
    return none;
  }
  std::map<int, SubList> roots;
};

// Diagram nodes are the node numbers of PelkoBddManager. The node map,
// indexed by node number, takes each node of a cycle's diagrams to its place
// in the flattened array (null for nodes not placed).
typedef int PelkoBddRef;
typedef std::vector<PelkoBddNode*> PelkoBddNodeMap;

}  // namespace pelko

#endif
