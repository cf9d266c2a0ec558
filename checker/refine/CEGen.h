// Counterexample generation when refinement is off: one global
// counterexample, projected onto every component, shown, and tested
// against the program.
#ifndef ZORVA_CEGEN_H
#define ZORVA_CEGEN_H

namespace zorva {

// real: every projection can happen in the program; spurious: some
// projection was refuted; undecided: neither could be shown.
enum class CEGenResult { kReal, kSpurious, kUndecided };

class CEGen {
 public:
  CEGen() = delete;
  static CEGenResult Run();
};

}  // namespace zorva

#endif
