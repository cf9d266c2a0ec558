// Reachability decided by the outside LTSA tool: the models and the
// property go out on standard error, the verdict and a counterexample
// come back on standard input.
#ifndef ZORVA_LTSACHECKER_H
#define ZORVA_LTSACHECKER_H

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Action.h"

namespace zorva {

class LtsaChecker {
 public:
  LtsaChecker() = delete;

  // One exchange: empties ces, writes the text, reads the answer from
  // standard input. True when the property holds; false with the
  // counterexample in ces.
  static bool Run();

  // The text for the tool on standard error: every component's
  // processes, the specification as a property, the composition lines
  // and the end marker.
  static void WriteModel();
  // The answer read from in: true for "holds"; false after a
  // counterexample, which is added to ces. A malformed answer is a fatal
  // error.
  static bool ReadAnswer(std::FILE* in);

  // Longest token accepted from the tool.
  static constexpr size_t MAX_TOKEN = 4096;

  // The action sequences of the counterexamples in the tool's answer.
  static std::set<std::vector<Action>> ces;
  // The process the property was stated on, before trace containment
  // replaced it by its negated system.
  static std::string specName;
};

}  // namespace zorva

#endif
