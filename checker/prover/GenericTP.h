// The theorem prover of the run: the abstract prover and the static front
// that owns the one prover object.
#ifndef ZORVA_GENERICTP_H
#define ZORVA_GENERICTP_H

#include <list>

namespace zorva {

class BasicExpr;

// An implication prover. ProveImplies is true only when the prover shows
// that the conjunction of the antecedents implies the disjunction of the
// consequents (no antecedents: true; no consequents: false).
class GenericTP {
 public:
  virtual void Initialise() = 0;
  virtual void Shutdown() = 0;
  virtual bool ProveImplies(const std::list<const BasicExpr*>& antecedents,
                            const std::list<const BasicExpr*>& consequents) = 0;
  // Adds a formula to the background of every later query.
  virtual void AddAxiom(const BasicExpr* e) = 0;
  virtual ~GenericTP() {}
};

// Static front over the one prover of the run.
class TheoremProver {
 public:
  // Null before Initialise and after Shutdown.
  static GenericTP* instance;

  // Takes the prover (chosen by the driver) and starts it. Fatal when a
  // prover exists.
  static void Initialise(GenericTP* prover);
  // Stops the prover if one runs and forgets it; then removes the file
  // ".svc2__debug_info". Never fails.
  static void Shutdown();
  // Both fatal without a prover.
  static bool ProveImplies(const std::list<const BasicExpr*>& antecedents,
                           const std::list<const BasicExpr*>& consequents);
  static void AddAxiom(const BasicExpr* e);
  // Answers so far that were neither a proof nor a refutation (a time-out,
  // a lost reply): "not proved" then says nothing about the question.
  static unsigned long unknownAnswers;
};

}  // namespace zorva

#endif
