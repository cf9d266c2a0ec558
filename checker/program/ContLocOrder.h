// The order of control locations in sets and maps.
#ifndef ZORVA_CONTLOCORDER_H
#define ZORVA_CONTLOCORDER_H

#include <set>

namespace zorva {

class ContLoc;

// Orders locations by creation serial, never by address, so that every
// set or map keyed by locations iterates the same way on every run.
struct ByLocSerial {
  bool operator()(const ContLoc* a, const ContLoc* b) const;
};
using LocPtrSet = std::set<ContLoc*, ByLocSerial>;
using ConstLocPtrSet = std::set<const ContLoc*, ByLocSerial>;

}  // namespace zorva

#endif
