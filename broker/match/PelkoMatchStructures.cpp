#include "PelkoMatchStructures.h"

#include "PelkoSubscription.h"

PelkoMatchStructures::PelkoMatchStructures() : bddNodeNum(0) {}

PelkoMatchStructures::~PelkoMatchStructures() {
  for (PelkoSubscription* sub : subs) delete sub;
}
