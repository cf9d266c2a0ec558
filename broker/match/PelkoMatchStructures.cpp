/*
 * Deletes the subscriptions along with the structures; the other members release themselves.
 */
#include "PelkoMatchStructures.h"

#include "PelkoSubscription.h"

namespace pelko {

PelkoMatchStructures::PelkoMatchStructures() : bddNodeNum(0) {}

PelkoMatchStructures::~PelkoMatchStructures() {
  for (PelkoSubscription* sub : subs) delete sub;
}

}  // namespace pelko
