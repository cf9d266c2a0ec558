#ifndef ZORVA_CALLGRAPHCREATOR_H
#define ZORVA_CALLGRAPHCREATOR_H

#include <set>
#include <string>

#include "DFSAdapter.h"

namespace zorva {

class ProcInfo;

// Collects the names of the procedures that a walked body may call.
class CallGraphCreator : public DFSAdapter {
public:
  ProcInfo* procInfo;
  std::set<std::string> callees;
  // Called procedures that are not inlined (abstracted or without code).
  std::set<std::string> abstracted;

  explicit CallGraphCreator(ProcInfo* p) : procInfo(p) {}
  ~CallGraphCreator() override {}

  void inParExpr(const ParExpr& n) override;
};

} // namespace zorva

#endif
