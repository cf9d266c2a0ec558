#include "LtsaChecker.h"

namespace zorva {

std::set<std::vector<Action>> LtsaChecker::ces;
std::string LtsaChecker::specName;

}  // namespace zorva
