// Control locations: the nodes of a procedure's control-flow graph.
#ifndef ZORVA_CONTLOC_H
#define ZORVA_CONTLOC_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BigInt.h"
#include "CreationSerial.h"
#include "Action.h"
#include "ContLocOrder.h"
#include "Expr.h"

namespace zorva {

class ImplState;
class Predicate;
class ProcInfo;
class ProcManager;

// The abstraction's names for what the location's abstraction calls take
// and give, as it defines them.
using PVal = BigInt;
using ImplStateSet = std::set<const ImplState*, BySerial<ImplState>>;
using ImplSuccMap = std::map<Action, ImplStateSet>;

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
  // A copy holds no implementation states; the source must hold none.
  ContLoc(const ContLoc& o);
  ContLoc& operator=(const ContLoc& o);
  // Drops the abstraction's state of the location.
  virtual ~ContLoc();

  // The layer that keeps state per location, by serial, hears here of
  // each assignment (to, from) and of each location's end; null while it
  // keeps none.
  static inline void (*stateAssigned)(unsigned long to, unsigned long from) = nullptr;
  static inline void (*stateDropped)(unsigned long serial) = nullptr;

  // For a call location: the callee and the arguments of locRhs.
  bool IsCallSite(std::pair<Expr, std::list<Expr>>& comps) const;
  std::string ToString() const;

  // Creation serial: unique per location, a copy gets a new one.
  unsigned long GetSerial() const { return serial.Get(); }

  // Graph queries and rewrites.
  // Branch: then, else (both even when equal); assign, call: tSucc;
  // return, final: none.
  std::list<ContLoc*> ComputeSuccLocs() const;
  // Enters this location into predLocs of each successor.
  void LinkPredLocs();
  // Every edge to prev goes to next; prev is appended to its skip path.
  void ReplaceSucc(ContLoc* prev, ContLoc* next);
  // Whether the location does nothing the model sees and can be bypassed.
  bool IsSkipLoc() const;
  bool IsAbsCallSite() const;
  // The (guard, process) pairs of the abstraction entries that a call may
  // reach: those of its absCallee once the call-target split has named
  // it, before that those of the call-site information of callee.
  std::set<std::pair<Expr, std::string>> GetCallAbsGuards(const Expr& callee) const;
  // Builds the processes that abstract the callee of a call.
  void InitCallAbsLts() const;
  // Rewrites the component's parameters and locals to their tagged names.
  void AddNamespaceTag(const std::list<std::string>& taggedParams,
                       const std::list<std::string>& taggedLocals);
  // Empties liveVars and computes usedVars.
  // relevantProps: the component's propositions, used under LTL checks.
  void InitLiveVars(const std::set<Expr>& relevantProps);
  // One fixpoint step; true when liveVars gained a name.
  bool UpdateLiveVars();
  // The pointers that the location dereferences.
  std::set<Expr> GetDerefPtrExprs() const;
  // Keeps the current successors for a later reset.
  // This and the calls below are defined in abstraction/, over the
  // location's state kept there by serial (AbsOf).
  void SaveSuccs();

  // Predicate inference.
  // Seeds from the specification's assign actions (assignments), the
  // abstractions a call reaches (calls), its return actions (returns).
  void AddPredsAssign(const std::set<std::pair<Expr, Expr>>& specAssigns, const ProcManager& pm);
  void AddPredsCall(const std::set<std::pair<Expr, Expr>>& specAssigns, const ProcManager& pm);
  void AddPredsReturn(const std::set<Expr>& specReturns, const ProcManager& pm);
  // The one gate into preds: loop bound, live variables, merge. True, with
  // the stored copy appended to res, when preds changed.
  bool AddPredToVec(const Predicate& p, std::vector<Predicate>& res);
  // One backward step: arg holds the predicates of the then (or only)
  // successor and of the else successor; res gets those newly stored.
  using PredVecPair = std::pair<std::vector<Predicate>, std::vector<Predicate>>;
  void UpdatePreds(const PredVecPair& arg, std::vector<Predicate>& res);
  // Sets useful on an assignment the model must keep; never clears it.
  void ComputeUseful(const ProcManager& pm);

  // Implementation states and their transitions.
  // The canonical state of (val, specState, specInfo); created when new.
  ImplState* GetImplState(const PVal& val, int specState, int specInfo);
  // The one state of val without a specification part.
  ImplStateSet GetImplStatesOfVal(const PVal& val);
  // The states without a specification part whose valuations are
  // consistent with pred.
  ImplStateSet GetImplStates(const Expr& pred);
  void SetPropositions(const ImplState* is, const std::set<Expr>& props);
  void GetPropositions(const std::string& key, std::set<Expr>& out) const;
  bool HasSuccsAndActions(const std::string& key) const;
  const ImplSuccMap& GetSuccsAndActions(const std::string& key) const;
  // Records the transitions on both sides: here and at each target's
  // location.
  void AddSuccsAndActions(const std::string& key, const ImplSuccMap& sa);
  // Drops the transitions on both sides; the source's entry stays.
  void RemSuccsAndActions(const std::string& key, const ImplSuccMap& sa);
  ImplSuccMap GetPredsAndActions(const std::string& key) const;
  // Restores the saved successors and drops every implementation state.
  void ResetImplInfo();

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
  // The lvalues an assignment writes at once: its left side, then the
  // objects its alias entry names.
  std::list<Expr> WrittenLvalues() const;
  int GetLocId() const { return locId; }
  const std::string& GetAbsCallee() const { return absCallee; }
  const std::string& GetLabelName() const { return labelName; }
  const std::list<ContLoc*>& GetTSkipPath() const { return tSkipPath; }
  const std::list<ContLoc*>& GetESkipPath() const { return eSkipPath; }
  const std::list<ContLoc*>& GetCallSkipPath() const { return callSkipPath; }
  const LocPtrSet& GetPredLocs() const { return predLocs; }
  const std::set<std::string>& GetLiveVars() const { return liveVars; }
  const std::set<std::string>& GetUsedVars() const { return usedVars; }

  int locId = 0;
  int indCallKey = -1;
  int lhsKey = -1;
  bool useful = false;
  bool fairLoop = false;
  // A call whose value nobody reads: an expression statement.
  bool discardsValue = false;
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
  LocPtrSet predLocs;
  std::set<std::string> liveVars;
  std::set<std::string> usedVars;

 private:
  CreationSerial<ContLoc> serial;
  // Seeds e with kind REQUIRED, reporting it under its own text.
  void Seed(const Expr& e);
  void UpdatePredsAssign(const PredVecPair& arg, std::vector<Predicate>& res);
  void UpdatePredsCall(const PredVecPair& arg, std::vector<Predicate>& res);
  void UpdatePredsBranch(const PredVecPair& arg, std::vector<Predicate>& res);
  void UpdatePredsBranchSide(const std::vector<Predicate>& side, const Expr& cond,
                             std::vector<Predicate>& res);
  // Stores p and reports it under the predicate's text.
  void StoreReported(const Predicate& p, std::vector<Predicate>& res);
};

}  // namespace zorva

#endif
