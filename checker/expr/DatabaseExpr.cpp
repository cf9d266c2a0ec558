// Run-wide values of expression type.
#include <map>
#include <string>

#include "Database.h"
#include "Expr.h"

namespace zorva {

std::map<std::string, Expr> Database::enumValues;

}  // namespace zorva
