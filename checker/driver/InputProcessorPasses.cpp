// Clean-up passes over the extracted control locations: the call graph,
// removal of skip locations and of branches whose two edges coincide, and
// the live-variable analysis of the components.
#include <deque>

#include "CallGraphCreator.h"
#include "ContLoc.h"
#include "Database.h"
#include "InputProcessor.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

void InputProcessor::ComputeCallGraph(CallGraph& graph) {
  std::deque<std::string> queue(Database::rootProcNames.begin(), Database::rootProcNames.end());
  std::set<std::string> visited;
  while (!queue.empty()) {
    std::string n = queue.front();
    queue.pop_front();
    if (!visited.insert(n).second) continue;
    auto it = Database::procInfos.find(n);
    if (it == Database::procInfos.end())
      Util::Error("procedure " + n + " reachable from but not defined ...\n");
    graph.procs.insert(n);
    CallGraphCreator creator(&it->second);
    it->second.body.Apply(creator);
    for (const std::string& c : creator.callees) {
      queue.push_back(c);
      graph.calls[n].insert(c);
    }
  }
}

ContLoc* InputProcessor::SkipSuccessor(ContLoc* loc) {
  LocPtrSet seen;
  while (loc != nullptr && loc->IsSkipLoc()) {
    if (!seen.insert(loc).second) Util::Error("skip location loop detected ...\n");
    loc = loc->tSucc;
  }
  return loc;
}

void InputProcessor::RemoveSkipLocs(const std::set<std::string>& procs) {
  // Redirect every edge first, then delete: no location is freed while
  // another may still point to it.
  for (const std::string& n : procs) {
    ProcInfo& info = Database::procInfos[n];
    if (info.initLoc != nullptr && info.initLoc->IsSkipLoc())
      info.initLoc = SkipSuccessor(info.initLoc);
    for (ContLoc* l : info.contLocs) {
      if (l->IsSkipLoc()) continue;
      switch (l->GetLocType()) {
        case ContLoc::RETURN:
        case ContLoc::FINAL:
          break;
        case ContLoc::ASSIGN:
          l->tSucc = SkipSuccessor(l->tSucc);
          break;
        case ContLoc::CALL:
          l->tSucc = SkipSuccessor(l->tSucc);
          if (l->callSucc != nullptr) l->callSucc = SkipSuccessor(l->callSucc);
          break;
        case ContLoc::BRANCH:
          l->tSucc = SkipSuccessor(l->tSucc);
          l->eSucc = SkipSuccessor(l->eSucc);
          break;
        default:
          Util::Error("control location of unknown type ...\n");
      }
    }
  }
  for (const std::string& n : procs) {
    ProcInfo& info = Database::procInfos[n];
    for (auto i = info.contLocs.begin(); i != info.contLocs.end();) {
      if ((*i)->IsSkipLoc()) {
        delete *i;
        i = info.contLocs.erase(i);
      } else {
        ++i;
      }
    }
  }
}

void InputProcessor::RemoveUselessBranches(const CallGraph& graph) {
  for (const std::string& n : graph.procs) {
    ProcInfo& info = Database::procInfos[n];
    for (;;) {
      auto found = info.contLocs.begin();
      for (; found != info.contLocs.end(); ++found)
        if ((*found)->GetLocType() == ContLoc::BRANCH && (*found)->tSucc == (*found)->eSucc) break;
      if (found == info.contLocs.end()) break;
      ContLoc* a = *found;
      ContLoc* s = a->tSucc;
      // L: if (c) ; goto L; would leave a branch that leads only to itself.
      if (s == a) Util::Error("useless branch loop detected ...\n");
      if (info.initLoc == a) info.initLoc = s;
      for (ContLoc* e : info.contLocs) {
        if (e == a) continue;
        switch (e->GetLocType()) {
          case ContLoc::RETURN:
          case ContLoc::FINAL:
            break;
          case ContLoc::ASSIGN:
            if (e->tSucc == a) e->tSucc = s;
            break;
          case ContLoc::CALL:
            if (e->tSucc == a) e->tSucc = s;
            if (e->callSucc == a) e->callSucc = s;
            break;
          case ContLoc::BRANCH:
            if (e->tSucc == a) e->tSucc = s;
            if (e->eSucc == a) e->eSucc = s;
            break;
          default:
            ZORVA_UNREACHABLE("a location of an unknown type");
        }
        // A location may become its own successor here
        // (L: x = x + 1; if (c) ; goto L;): it stays a self-loop.
      }
      delete a;
      info.contLocs.erase(found);
    }
  }
}

void InputProcessor::ComputeLiveVars() {
  for (Component* c : Database::components) static_cast<ProcManager*>(c)->ComputeLiveVars();
}

}  // namespace zorva
