// The interface through which the checker sees one component of the system
// under verification.
#ifndef ZORVA_COMPONENT_H
#define ZORVA_COMPONENT_H

#include <set>
#include <string>
#include <utility>

#include "Action.h"

namespace zorva {

// A state of a component's local abstract transition system.
using L2AbsState = int;

class Component {
 public:
  Component(int index, const std::string& name) : index(index), name(name) {}
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

  // Declaration order is the virtual-table order: the destructors, the
  // temporary files and the clean-up, the state queries, then the
  // fair-loop actions.
  virtual ~Component() = default;

  // Removes the component's temporary files; true.
  virtual bool RemoveTempFiles() = 0;
  // Removes the temporary and model cache files and forgets the refiner's
  // optimisation data.
  virtual void Cleanup() = 0;

  // Adds the (then, else) action pairs of the fair-loop branches.
  virtual void GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const = 0;

  // Position in Database::components.
  int index;
  // The root procedure's name.
  std::string name;
};

}  // namespace zorva

#endif
