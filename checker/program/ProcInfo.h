// The program model's record of one C procedure: its body, names,
// specification items, resolved call sites and control locations.
#ifndef ZORVA_PROCINFO_H
#define ZORVA_PROCINFO_H

#include <list>
#include <map>
#include <set>
#include <vector>
#include <string>
#include <utility>

#include "Expr.h"
#include "ParserSupport.h"
#include "ProcAddInfo.h"
#include "Stmt.h"

namespace zorva {

class ContLoc;
class Proc;

class ProcInfo {
 public:
  // Inlined names and abstracted names of one call site.
  using CallSite = std::pair<std::set<std::string>, std::set<std::string>>;

  ProcInfo();
  ProcInfo(const Proc& pr, const std::string& fileName, const ProcAddInfo& pa);
  ProcInfo(const Proc& pr, const std::string& fileName);
  explicit ProcInfo(const ProcAddInfo& pa);
  // Copies share location pointers, so only a ProcInfo without locations
  // may be copied; moves hand the locations over.
  ProcInfo(const ProcInfo& o);
  ProcInfo(ProcInfo&& o) noexcept;
  ProcInfo& operator=(const ProcInfo& o);
  ProcInfo& operator=(ProcInfo&& o) noexcept;
  ~ProcInfo();

  const std::list<ContLoc*>& GetContLocs() const { return contLocs; }
  void ClearContLocs();
  // Deletes the current locations and takes these.
  void SetContLocs(const std::list<ContLoc*>& locs);
  void AddLocal(const std::string& n) { locals.push_back(n); }
  bool HasCode() const { return body.stmtList != nullptr; }
  // Whether the specification gives the procedure an abstraction entry.
  bool HasAbsEntries() const { return !procAbsList.empty() && !onlyDefaultAbs; }

  CallSite GetCallSiteInfo(const Expr& callee, int indCallKey);
  std::set<std::string> GetAliasTargets(const Expr& ptr) const;
  // The same targets as expressions (fields and elements stay whole),
  // in the order of their texts.
  std::vector<Expr> GetAliasTargetExprs(const Expr& ptr) const;
  std::set<std::pair<Expr, std::string>> GetCallAbsGuards(const Expr& callee) const;
  std::set<std::string> GetCallProcAbs(const Expr& call, const std::string& procName,
                                       const std::set<Expr>& context) const;
  Expr GetCallAbsLtsGuard(const Expr& call, const std::string& procName,
                          const std::string& ltsName) const;
  // Checks that the guards exclude each other and completes them so that
  // one always holds.
  void ComputeAbsGuards();

  std::string name;
  CompStmt body{nullptr};
  std::list<std::string> params;
  std::list<std::string> locals;
  ExprList specPreds;
  ExprList fairLoops;
  std::set<std::string> inlineProcs;
  std::list<Alias> aliases;
  std::list<ProcAbs> procAbsList;
  // procAbsList holds only the entry added for a procedure without any.
  bool onlyDefaultAbs = false;
  std::map<Expr, CallSite> callSiteInfo;
  std::list<ContLoc*> contLocs;
  ContLoc* initLoc = nullptr;
  ContLoc* finalLoc = nullptr;

 private:
  void SetBody(const CompStmt* b);
  void SetSpecItems(const ProcAddInfo& pa);
};

}  // namespace zorva

#endif
