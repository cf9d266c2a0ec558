#ifndef ZORVA_NODE_H
#define ZORVA_NODE_H

#include <string>

namespace zorva {

class DFSAdapter;

// Root of the C syntax tree. A node owns its children; Clone copies deeply.
class Node {
public:
  virtual ~Node() {}
  // Text form; every piece ends in one blank.
  virtual std::string ToString() const = 0;
  // Calls the visitor's walk operation of the node's own kind.
  virtual void Apply(DFSAdapter& a) const = 0;
  virtual Node* Clone() const = 0;
  // Deletes the children and sets the pointers to null (lists: deletes and
  // empties). Leaf kinds must never be cleaned.
  virtual void Cleanup() = 0;
};

} // namespace zorva

#endif
