// A prover that proves nothing: specification items that ask it (LTL
// definitions) are entered as in a real run. Shared by the parser test and
// the fuzz target, so it needs nothing but the prover interface.
#ifndef ZORVA_TESTS_CPARSE_NOPROOFTP_H
#define ZORVA_TESTS_CPARSE_NOPROOFTP_H

#include <list>

#include "GenericTP.h"

namespace zorva {
namespace test {

class NoProofTP : public GenericTP {
 public:
  void Initialise() override {}
  void Shutdown() override {}
  void AddAxiom(const BasicExpr*) override {}
  bool ProveImplies(const std::list<const BasicExpr*>&,
                    const std::list<const BasicExpr*>&) override {
    return false;
  }
};

}  // namespace test
}  // namespace zorva

#endif
