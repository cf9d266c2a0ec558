// Reachability decided by the outside LTSA tool.
#ifndef ZORVA_LTSACHECKER_H
#define ZORVA_LTSACHECKER_H

#include <set>
#include <string>
#include <vector>

#include "Action.h"

namespace zorva {

class LtsaChecker {
 public:
  LtsaChecker() = delete;

  // The action sequences of the counterexamples in the tool's answer.
  static std::set<std::vector<Action>> ces;
  // The process the property was stated on, before trace containment
  // replaced it by its negated system.
  static std::string specName;
};

}  // namespace zorva

#endif
