// The FSP processes of all specification files and their transition
// systems.
#ifndef ZORVA_FSPINFO_H
#define ZORVA_FSPINFO_H

#include <map>
#include <set>
#include <string>

#include "Action.h"
#include "LtsTrans.h"

namespace zorva {

class FspInfo {
 public:
  // The subset construction gives up beyond this many states.
  static size_t maxNegStates;

  // Empty tables, then the transitions of the four built-in processes.
  FspInfo();

  // Inserts t; both states must be set and t must not leave a built-in
  // process.
  void AddTrans(const LtsTrans& t);
  // The alphabet extension of process n; n must have none yet.
  void AddExtAct(const std::string& n, const std::set<Action>& acts);
  bool HasExtAct(const std::string& n) const { return extAct.count(n) != 0; }

  // The system of everything reachable from the state name.
  LtsInfo ComputeLts(const std::string& name) const;
  // The complemented deterministic system of the process; its transitions
  // join the table.
  LtsInfo ComputeLtsNeg(const std::string& name);

  // Whether a process name is one of the four built-in ones.
  static bool IsBuiltinProcess(const std::string& name);

  std::set<LtsTrans> trans;
  std::map<std::string, std::set<Action> > extAct;
};

}  // namespace zorva

#endif
