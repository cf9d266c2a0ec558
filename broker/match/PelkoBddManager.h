// The one door to the diagram package. The package keeps a single kernel
// per process: Start brings it up on first use (reordering off, errors
// fatal) and makes sure enough variables exist, so variable i always stays
// at level i. Use it only from the thread that builds the node array.
//
// Every operation that returns a diagram returns it referenced; the caller
// drops it with Deref. The package's diagrams have no complement edges, so
// a diagram already is the 0/1 graph that the flattening walks.
#ifndef PELKO_BDD_MANAGER_H
#define PELKO_BDD_MANAGER_H

#include <vector>

#include "PelkoBddNode.h"

namespace pelko {

class PelkoBddManager {
 public:
  typedef PelkoBddRef Node;

  // Starts the kernel once per process and makes at least max(varNum, 1)
  // variables.
  static void Start(int varNum);

  static Node Zero();
  static Node One();
  static Node IthVar(int i);
  static Node And(Node a, Node b);
  static Node Or(Node a, Node b);
  static Node Not(Node a);
  // x_i (or not x_i when positive is false) and a, in one operation.
  static Node AndVar(int i, bool positive, Node a);
  // (not x_i) or x_j when implies, else (not x_i) or (not x_j).
  static Node VarImplication(int i, int j, bool implies);
  // A diagram that agrees with f wherever care holds (Coudert-Madre).
  static Node Restrict(Node f, Node care);
  // Whether a tests both variable i and variable j; true also when that was
  // not worth finding out.
  static bool TestsBoth(Node a, int i, int j);
  static void Ref(Node a);
  static void Deref(Node a);

  static bool IsConstant(Node a) { return a == Zero() || a == One(); }
  // Variable, then-child and else-child of an internal node.
  static int Var(Node a);
  static Node High(Node a);
  static Node Low(Node a);

  // The internal nodes reachable from the roots, each once, in depth-first
  // order (root, else side, then side) over the roots in turn.
  static void Walk(const std::vector<Node>& roots, std::vector<Node>& nodes);
  // One more than the largest node number in use.
  static int NodeLimit();
  // Distinct internal nodes reachable from the roots, plus the two
  // constants.
  static long NodeCount(const std::vector<Node>& roots);
};

}  // namespace pelko

#endif
