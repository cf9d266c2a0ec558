/*
 * Holds the one prover instance and forwards questions and axioms to it. Initialise has to come
 * first, as the forwarding calls report an error without an instance. Shutdown can be repeated,
 * since it finds no instance the second time.
 */
#include "GenericTP.h"

#include <cstdio>

#include "ExitHandler.h"
#include "Util.h"

namespace zorva {

GenericTP* TheoremProver::instance = nullptr;
unsigned long TheoremProver::unknownAnswers = 0;

void TheoremProver::Initialise(GenericTP* prover) {
  if (instance) Util::Error("theorem prover already initialised ...");
  instance = prover;
  // Hooked up before the prover starts, so the shut-down is already registered if starting it
  // fails.
  ExitHooks::proverShutdown = &TheoremProver::Shutdown;
  instance->Initialise();
}

void TheoremProver::Shutdown() {
  if (instance) {
    // Forget the prover first, so a failure inside its shut-down cannot
    // bring us back here.
    GenericTP* p = instance;
    instance = nullptr;
    p->Shutdown();
  }
  std::remove(".svc2__debug_info");
}

bool TheoremProver::ProveImplies(const std::list<const BasicExpr*>& antecedents,
                                 const std::list<const BasicExpr*>& consequents) {
  if (!instance) Util::Error("theorem prover not initialised ...");
  return instance->ProveImplies(antecedents, consequents);
}

void TheoremProver::AddAxiom(const BasicExpr* e) {
  if (!instance) Util::Error("theorem prover not initialised ...");
  instance->AddAxiom(e);
}

}  // namespace zorva
