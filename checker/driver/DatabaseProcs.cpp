// The per-procedure information of the program model.
#include <map>
#include <string>

#include "Database.h"
#include "ProcAddInfo.h"
#include "ProcInfo.h"
#include "StdcAst.h"

namespace zorva {

std::map<std::string, ProcInfo> Database::procInfos;

void Database::ComputeProcInfos() {
  // A procedure defined in two files keeps the file that sorts last.
  for (const auto& f : fileAsts) {
    if (f.second == nullptr) continue;
    for (const Node* n : f.second->data) {
      const Proc* p = dynamic_cast<const Proc*>(n);
      if (p == nullptr) continue;
      auto add = procAddInfos.find(p->name);
      if (add != procAddInfos.end())
        procInfos[p->name] = ProcInfo(*p, f.first, add->second);
      else
        procInfos[p->name] = ProcInfo(*p, f.first);
    }
  }
  // Procedures known only from their blocks, without a body.
  for (const auto& a : procAddInfos)
    if (procInfos.count(a.first) == 0) procInfos[a.first] = ProcInfo(a.second);
  for (auto& p : procInfos) p.second.ComputeAbsGuards();
}

}  // namespace zorva
