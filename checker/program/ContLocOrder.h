// The order of control locations in sets and maps.
#ifndef ZORVA_CONTLOCORDER_H
#define ZORVA_CONTLOCORDER_H

#include <set>

#include "CreationSerial.h"

namespace zorva {

class ContLoc;

using ByLocSerial = BySerial<ContLoc>;
using LocPtrSet = std::set<ContLoc*, ByLocSerial>;
using ConstLocPtrSet = std::set<const ContLoc*, ByLocSerial>;

}  // namespace zorva

#endif
