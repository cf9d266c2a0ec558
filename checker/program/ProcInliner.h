// Procedure inlining: every call that the call-site information marks
// inlined is replaced by a copy of the callee, bottom-up over the call
// graph; aliased writes and calls with several targets become cascades of
// branches first.
#ifndef ZORVA_PROCINLINER_H
#define ZORVA_PROCINLINER_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CallGraph.h"
#include "ContLoc.h"

namespace zorva {

class ProcInfo;

class ProcInliner {
 public:
  ProcInliner() = delete;

  // Predecessors of each location of one procedure.
  using PredMap = std::map<ContLoc*, LocPtrSet, ByLocSerial>;
  // (call location, callee name) pairs to inline, in order.
  using InlineSites = std::list<std::pair<ContLoc*, std::string>>;

  // Inlines over every procedure of the call graph, then pushes one "!="
  // axiom per pair of called procedure names to the prover.
  static void Inline(const CallGraph& graph);

  // Post-order of a depth-first search from the roots: each procedure
  // after all that it calls. Fatal on a cycle.
  static void ComputeInlineOrder(const CallGraph& graph, std::list<std::string>& order);

  // The predecessors of every location of proc's contLocs.
  static PredMap ComputePredMap(const ProcInfo& proc);

  // Splits writes through a pointer with several alias targets.
  static void ProcessAssigns(ProcInfo& proc, LocPtrSet& newLocs, PredMap& predMap);
  // Splits calls with several targets; names the abstracted callee of
  // every call that stays a call and collects the calls to inline.
  static void ProcessCalls(ProcInfo& proc, LocPtrSet& newLocs, std::set<std::string>& targetProcs,
                           PredMap& predMap, InlineSites& inlineSites);

  // Replaces callSite by a copy of procName whose variables carry the
  // prefix procName#suffix::. Destroys callSite.
  static void InlineProc(ContLoc* callSite, const std::string& procName,
                         const std::string& suffix);

 private:
  static void OrderVisit(const CallGraph& graph, const std::string& n,
                         std::set<std::string>& visited, std::set<std::string>& finished,
                         std::list<std::string>& order);
  // Replaces loc by k - 1 branches and k copies (loc first); see the
  // callers for the conditions and effects of each alternative.
  static void BuildCascade(ProcInfo& proc, ContLoc* loc, size_t k, LocPtrSet& newLocs,
                           PredMap& predMap, std::vector<ContLoc*>& dupCalls,
                           std::vector<ContLoc*>& dupBrs);
  static void SplitCall(ProcInfo& proc, ContLoc* loc, LocPtrSet& newLocs,
                        std::set<std::string>& targetProcs, PredMap& predMap,
                        InlineSites& inlineSites);
};

}  // namespace zorva

#endif
