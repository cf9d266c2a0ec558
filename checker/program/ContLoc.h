// Control locations: the nodes of a procedure's control-flow graph.
#ifndef ZORVA_CONTLOC_H
#define ZORVA_CONTLOC_H

#include <list>
#include <set>
#include <string>
#include <utility>

#include "Action.h"
#include "Expr.h"

namespace zorva {

class ProcInfo;

class ContLoc {
 public:
  static constexpr int BREAK = 10000;
  static constexpr int RETURN = 10010;
  static constexpr int FINAL = 10020;
  static constexpr int LABEL = 10030;
  static constexpr int CASE = 10040;
  static constexpr int DEFAULT = 10050;
  static constexpr int CONTINUE = 10060;
  static constexpr int GOTO = 10070;
  static constexpr int ASSIGN = 10080;
  static constexpr int CALL = 10090;
  static constexpr int BRANCH = 10110;

  ContLoc(ProcInfo* p, int type);
  ContLoc(const ContLoc& o) = default;
  ContLoc& operator=(const ContLoc& o) = default;
  virtual ~ContLoc();

  // For a call location: the callee and the arguments of locRhs.
  bool IsCallSite(std::pair<Expr, std::list<Expr>>& comps) const;
  std::string ToString() const;

  void SetLocExpr(const Expr& e) { locExpr = e; }
  void SetLocLhs(const Expr& e) { locLhs = e; }
  void SetLocRhs(const Expr& e) { locRhs = e; }
  void SetDerefPtrExpr(const Expr& e) { derefPtrExpr = e; }
  void SetLhsAliases(const std::set<Expr>& s) { lhsAliases = s; }

  int GetLocType() const { return locType; }
  ContLoc* GetTSucc() const { return tSucc; }
  ContLoc* GetESucc() const { return eSucc; }
  ContLoc* GetCallSucc() const { return callSucc; }
  ProcInfo* GetProcInfo() const { return procInfo; }
  const Expr& GetLocExpr() const { return locExpr; }
  const Expr& GetLocLhs() const { return locLhs; }
  const Expr& GetLocRhs() const { return locRhs; }
  const Expr& GetDerefPtrExpr() const { return derefPtrExpr; }
  const std::set<Expr>& GetLhsAliases() const { return lhsAliases; }

  short locId = 0;
  int indCallKey = -1;
  int lhsKey = -1;
  bool useful = false;
  bool fairLoop = false;
  Action tAction;
  Action eAction;
  ProcInfo* procInfo;
  std::string absCallee;
  ContLoc* tSucc = nullptr;
  ContLoc* eSucc = nullptr;
  std::list<ContLoc*> tSkipPath;
  std::list<ContLoc*> eSkipPath;
  int locType;
  Expr locExpr;
  Expr locLhs;
  Expr locRhs;
  std::set<Expr> lhsAliases;
  Expr derefPtrExpr;
  std::string labelName;
  ContLoc* callSucc = nullptr;
  std::list<ContLoc*> callSkipPath;
  std::set<ContLoc*> predLocs;
  std::set<std::string> liveVars;
  std::set<std::string> usedVars;
  ContLoc* savedTSucc = nullptr;
  ContLoc* savedESucc = nullptr;
  ContLoc* savedCallSucc = nullptr;
};

}  // namespace zorva

#endif
