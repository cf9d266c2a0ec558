// The input pipeline: options, restore, prover start, output files and
// parsing, up to the choice of the abstraction to check.
#ifndef ZORVA_INPUTPROCESSOR_H
#define ZORVA_INPUTPROCESSOR_H

namespace zorva {

class InputProcessor {
 public:
  InputProcessor() = delete;

  // True when the named abstraction was found and its program model
  // built; false for a parse-only run, for --ltlToBuchi, without an
  // abstraction name and when the named one is not found.
  static bool Run();
  // Replaces the options and input files by those of the backup file.
  static void Restore();

 private:
  // Defines the built-in SE-AW operators.
  static void InitialiseSeawOperators();
};

}  // namespace zorva

#endif
