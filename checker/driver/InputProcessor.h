// The input pipeline: options, restore, prover start, output files,
// parsing and the choice of the abstraction to check.
#ifndef ZORVA_INPUTPROCESSOR_H
#define ZORVA_INPUTPROCESSOR_H

#include <list>

namespace zorva {

class ProgAbs;

class InputProcessor {
 public:
  InputProcessor() = delete;

  // True when the named abstraction was found and its program model
  // built; false for a parse-only run, for --ltlToBuchi, without an
  // abstraction name and when the named one is not found.
  static bool Run();
  // Replaces the options and input files by those of the backup file.
  static void Restore();
  // Builds the program model and the components of the program
  // abstraction abs; false when no procedure is reachable.
  static bool RunC(std::list<ProgAbs>::iterator& abs);

 private:
  // Defines the built-in SE-AW operators.
  static void InitialiseSeawOperators();
  // The check of the chosen abstraction: --invalidPtr, --assert and trace
  // containment become reachability of ERROR.
  static void AdjustCheck();
};

}  // namespace zorva

#endif
