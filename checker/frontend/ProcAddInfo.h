// Program blocks ("cprog") and procedure blocks ("cproc") of the
// specification files.
#ifndef ZORVA_PROCADDINFO_H
#define ZORVA_PROCADDINFO_H

#include <list>
#include <set>
#include <string>
#include <vector>

#include "Expr.h"
#include "ParserSupport.h"

namespace zorva {

// One abstraction of a program: guards for the root procedures, in order,
// and the specification to check.
class ProgAbs {
 public:
  ProgAbs(const std::string& name, const ExprList& guards, const std::string& specName);

  std::string name;
  std::vector<Expr> guards;
  std::string specName;
};

// One program: its root procedures and its abstractions.
class ProgInfo {
 public:
  ProgInfo() = default;
  ProgInfo(const std::string& name, const std::list<std::string>& procs);
  ProgInfo(const std::string& name, const std::list<std::string>& procs,
           const std::list<ProgAbs>& abstractions);

  // Merges a later block of the same program; the names and the root
  // procedures must be equal.
  void AddProgInfo(const ProgInfo& p);

  std::string name;
  std::vector<std::string> procs;
  std::list<ProgAbs> abstractions;
};

// One abstraction of a procedure: while the guard over the arguments $1,
// $2, ... holds, a call performs the process ltsName. The name takes no
// part in equality and order.
class ProcAbs {
 public:
  // The default entry: guard 1, process "EpsilonSpec".
  ProcAbs();
  ProcAbs(const std::string& name, const Expr& guard, const std::string& ltsName);

  bool operator==(const ProcAbs& o) const;
  bool operator<(const ProcAbs& o) const;
  std::string ToString() const;

  // Whether the guard may hold at a call with these arguments, given the
  // facts.
  bool GuardMayHold(const std::list<Expr>& args, const std::set<Expr>& facts) const;

  std::string name;
  Expr guard;
  std::string ltsName;
};

// The specification information of one procedure. Owns its expression
// nodes through its lists, so copies are deep.
class ProcAddInfo {
 public:
  void AddPredicates(const ExprList& l);
  void AddFairLoops(const ExprList& l);
  void AddInlineProcs(const std::list<std::string>& names);
  void AddAliases(const std::list<Alias>& l);
  void AddAbstractions(const std::list<ProcAbs>& l);
  void SetContext(int n);
  // Merges a later block of the same procedure: lists appended, the
  // context replaced.
  void AddProcAddInfo(const ProcAddInfo& p);

  std::string name;
  ExprList predicates;
  ExprList fairLoops;
  std::set<std::string> inlineProcs;
  std::list<Alias> aliases;
  std::list<ProcAbs> abstractions;
  int context = 0;
};

}  // namespace zorva

#endif
