// A component's own control locations: the tagged copy of its procedure's
// graph, live variables, and the drawing of the graph.
#include <cstdio>
#include <map>

#include "Database.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

using CopyMap = std::map<const ContLoc*, ContLoc*, ByLocSerial>;

// Node identifier in the drawing; 0 stands for a missing location.
std::string NodeId(const ContLoc* l) {
  return "cont_loc_" + std::to_string(l == nullptr ? 0UL : l->GetSerial());
}

// Text inside a quoted dot string.
std::string DotEscaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') {
      r += "\\n";
    } else if (c == '\r') {
      r += "\\r";
    } else {
      if (c == '"' || c == '\\') r += '\\';
      r += c;
    }
  }
  return r;
}

}  // namespace

void ProcManager::CreateAllContLocs() {
  CopyMap copies;
  for (const ContLoc* l : Database::procInfos[name].GetContLocs()) {
    ContLoc* c = new ContLoc(*l);
    c->AddNamespaceTag(taggedParams, taggedLocals);
    allLocs.push_back(c);
    copies[l] = c;
  }

  // A successor outside the procedure maps to null. Only the edges that
  // the location's type uses are rewired; an else-edge of anything but a
  // branch means nothing and would point into the procedure's own graph,
  // which is freed once every component has its copy.
  for (auto i = allLocs.begin(); i != allLocs.end(); ++i) {
    ContLoc* c = *i;
    if (c->GetLocType() != ContLoc::BRANCH) c->eSucc = nullptr;
    switch (c->GetLocType()) {
      case ContLoc::RETURN:
      case ContLoc::ASSIGN: c->tSucc = copies[c->tSucc]; break;
      case ContLoc::FINAL: break;
      case ContLoc::CALL:
        c->tSucc = copies[c->tSucc];
        ZORVA_ASSERT((*i)->GetCallSucc() == __null);
        break;
      case ContLoc::BRANCH:
        c->tSucc = copies[c->tSucc];
        c->eSucc = copies[c->eSucc];
        break;
      default: ZORVA_UNREACHABLE("a location of an unknown type");
    }
  }
  initLoc = copies[Database::procInfos[name].initLoc];
  finalLoc = copies[Database::procInfos[name].finalLoc];

  for (ContLoc* c : allLocs) {
    if (c->GetLocType() == ContLoc::BRANCH) {
      branchLocs.insert(c);
      if (Database::CONF_TYPE == Database::CONF_LTL && c->fairLoop) {
        c->tAction = Action(std::string("fair_loop::true"));
        c->eAction = Action(std::string("fair_loop::false"));
      }
    }
    c->SaveSuccs();
    c->LinkPredLocs();
  }

  if (Database::DRAW_CFG) DrawCfg();
}

void ProcManager::ComputeLiveVars() {
  LocPtrSet work;
  for (ContLoc* l : allLocs) {
    l->InitLiveVars(relevantProps);
    work.insert(l);
  }
  while (!work.empty()) {
    ContLoc* l = *work.begin();
    work.erase(work.begin());
    if (l->UpdateLiveVars()) work.insert(l->predLocs.begin(), l->predLocs.end());
  }
}

void ProcManager::DrawCfg() const {
  FILE* f = Database::dotFilePtr;
  if (f == nullptr) return;
  std::fprintf(f, "  //CFG of Component %s index %d\n", name.c_str(), index);
  std::fprintf(f, "  subgraph cluster_cfg_%s_%d {\n", name.c_str(), index);
  std::fprintf(f, "    color = white;\n");
  std::fprintf(f, "    %s [peripheries = 2];\n", NodeId(initLoc).c_str());
  for (const ContLoc* l : allLocs) {
    std::string id = NodeId(l);
    std::fprintf(f, "    %s [label = \"%s\"];\n", id.c_str(), DotEscaped(l->ToString()).c_str());
    switch (l->GetLocType()) {
      case ContLoc::BRANCH:
        std::fprintf(f, "    %s -> %s [label = \"then\"];\n", id.c_str(),
                     NodeId(l->GetTSucc()).c_str());
        std::fprintf(f, "    %s -> %s [label = \"else\"];\n", id.c_str(),
                     NodeId(l->GetESucc()).c_str());
        break;
      case ContLoc::FINAL: break;
      default:
        std::fprintf(f, "    %s -> %s;\n", id.c_str(), NodeId(l->GetTSucc()).c_str());
    }
  }
  std::fprintf(f, "    label = \"CFG of component #%d \\nProcedure name: %s\";\n", index,
               name.c_str());
  std::fprintf(f, "    labelloc = \"b\";\n");
  std::fprintf(f, "  }\n\n");
}

}  // namespace zorva
