// Brings every component's model up to date with its predicates and seed
// branches.
#ifndef ZORVA_MODELEXTRACTOR_H
#define ZORVA_MODELEXTRACTOR_H

namespace zorva {

class ModelExtractor {
 public:
  ModelExtractor() = delete;

  // statesOnly: only the implementation states are wanted (the refiner's
  // trial runs). Always true.
  static bool Run(bool statesOnly);
  static void RunC(bool statesOnly);
};

}  // namespace zorva

#endif
