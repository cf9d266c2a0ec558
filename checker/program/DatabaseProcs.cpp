// The per-procedure information of the program model.
#include <map>
#include <set>
#include <string>

#include "CallGraphCreator.h"
#include "Database.h"
#include "ProcAddInfo.h"
#include "ProcInfo.h"
#include "StdcAst.h"
#include "Util.h"

namespace zorva {

std::map<std::string, ProcInfo> Database::procInfos;

void Database::ComputeProcInfos() {
  // A procedure defined in two files keeps the file that sorts last.
  std::set<std::string> defined;
  for (const auto& f : fileAsts) {
    if (f.second == nullptr) continue;
    for (const Node* n : f.second->data) {
      const Proc* p = dynamic_cast<const Proc*>(n);
      if (p == nullptr) continue;
      defined.insert(p->name);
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
  WarnUnusedBlocks(defined);
}

void Database::WarnUnusedBlocks(const std::set<std::string>& defined) {
  // A block for a name that no file defines and no body calls abstracts
  // nothing: most likely a misspelt name.
  std::set<std::string> called;
  for (const std::string& name : defined) {
    ProcInfo& info = procInfos[name];
    CallGraphCreator creator(&info);
    info.body.Apply(creator);
    called.insert(creator.callees.begin(), creator.callees.end());
    called.insert(creator.abstracted.begin(), creator.abstracted.end());
  }
  for (const auto& a : procAddInfos)
    if (defined.count(a.first) == 0 && called.count(a.first) == 0)
      Util::Message(1, "WARNING: cproc block %s names no procedure of the "
                       "program and none that it calls ...\n",
                    a.first.c_str());
}

}  // namespace zorva
