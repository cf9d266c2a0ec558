// One node of the flattened diagram array that the matcher walks.
#ifndef PELKO_BDD_NODE_H
#define PELKO_BDD_NODE_H

#include <bitset>
#include <vector>

#include "PelkoDefaults.h"

class PelkoBddNode {
 public:
  PelkoBddNode() : var(0), tChild(nullptr), eChild(nullptr) {}

  // Always 0: a node's atom is the one whose index range holds it.
  int var;
  // The node's value for each publication of the current batch.
  std::bitset<MATCH_BATCH_SIZE> vals;
  // Taken when the atom holds / does not hold; null for the two terminals.
  PelkoBddNode* tChild;
  PelkoBddNode* eChild;
};

// Diagram nodes are the node numbers of PelkoBddManager. The node map,
// indexed by node number, takes each node of a cycle's diagrams to its place
// in the flattened array (null for nodes not placed).
typedef int PelkoBddRef;
typedef std::vector<PelkoBddNode*> PelkoBddNodeMap;

#endif
