// The procedures reachable from the root procedures, and who calls whom.
#ifndef ZORVA_CALLGRAPH_H
#define ZORVA_CALLGRAPH_H

#include <map>
#include <set>
#include <string>

namespace zorva {

struct CallGraph {
  std::set<std::string> procs;
  // Callees of each procedure that calls any.
  std::map<std::string, std::set<std::string>> calls;
};

}  // namespace zorva

#endif
