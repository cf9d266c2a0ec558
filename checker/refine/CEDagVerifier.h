// Checks one component's counterexample DAG against the C program: the
// conditions of its steps are carried backward from the leaves to the
// root, and a contradiction at the root, together with the component's
// guard, makes the DAG spurious. Spurious DAGs are recorded in the
// component for predicate refinement.
#ifndef ZORVA_CEDAGVERIFIER_H
#define ZORVA_CEDAGVERIFIER_H

#include <list>
#include <map>
#include <set>

#include "ConcCEDag.h"
#include "ContLocOrder.h"
#include "Expr.h"
#include "GlobalCEDag.h"
#include "PredSet.h"

namespace zorva {

class ProcManager;

class CEDagVerifier {
 public:
  enum class Result {
    // The projection can happen in the program.
    Valid = 11600,
    // No states of the component fit the projection.
    InvalidDag = 11610,
    // SE-LTL: the labelling found neither states nor splits.
    UndecidedDag = 11620,
    // The projection is contradictory in the program.
    InvalidPath = 11630,
    // SE-LTL: the loop condition did not settle within the bound.
    UndecidedPath = 11640,
    // Not refuted, but its condition holds terms the prover does not
    // interpret: nothing shows the projection can happen.
    UninterpretedPath = 11650,
  };
  // Terms of a condition the prover leaves uninterpreted: none, only
  // address comparisons without --pointers, or others (calls, constants
  // it cannot express).
  enum class Unknown { kNone = 0, kAddress = 1, kOther = 2 };
  static Unknown UninterpretedTerms(const std::set<Expr>& cond);
  // Set when a projection ended UninterpretedPath on address terms alone;
  // the driver says --pointers may decide it.
  static bool pointersMayDecide;
  // Set when a projection was left unrefuted by a prover time-out or a
  // lost reply; the driver says so.
  static bool proverUndecided;
  // What a step contributes: verification (and explanation), the
  // elimination test, predicate inference.
  enum class Mode { Verify = 0, Eliminate = 1, Infer = 2 };
  // The value assigned by a call step that a specification assign action
  // describes only by a condition: lhs := temp under rhs.
  struct TempAssign {
    Expr lhs;
    Expr rhs;
    Expr temp;
  };
  // Node number -> its assignment; reused by every later use of the node.
  using TempAssignMap = std::map<int, TempAssign>;

  // display: show every projection the check decides; quiet: show none
  // (the caller has shown the projection already).
  CEDagVerifier(ProcManager& comp, bool display, bool quiet = false)
      : component(comp), display(display && !quiet), quiet(quiet) {}

  // The verdict on the projection of g onto the component: labels it,
  // restores its silent steps and checks it. Dispatches on the kind of
  // check.
  Result Run(const GlobalCEDag& g);
  // Simulation and reachability.
  Result RunFsp(const GlobalCEDag& g);
  // Deadlock: as RunFsp.
  Result RunDeadlock(const GlobalCEDag& g);
  // SE-LTL.
  Result RunLtl(const GlobalCEDag& g);

  // The checks of a labelled DAG whose silent steps are restored.
  // Acyclic DAGs: every path, then the whole DAG when no path is spurious
  // (with --branching only the whole DAG). Displays the DAG when it is
  // valid, or when display is set.
  Result CheckPaths(const ConcCEDag& dag);
  // SE-LTL: a finite path checked whole, a lasso unwound.
  Result CheckLtl(const ConcCEDag& dag);

  // The backward check of one DAG: sets spurious and records the DAG
  // when its condition at the root is contradictory.
  void VerifyConcreteDag(const ConcCEDag& dag);
  bool IsSpurious() const { return spurious; }
  // After a VerifyConcreteDag that was not spurious: what of its root
  // condition the prover does not interpret.
  Unknown LastUnknown() const { return unknown; }
  // Whether the condition of dag at its root, with the component's guard,
  // is contradictory; the locations whose steps it crossed go to touched,
  // the condition to root when given.
  bool RootConditionContradictory(const ConcCEDag& dag, ConstLocPtrSet& touched,
                                  std::set<Expr>* root = nullptr) const;

  // Carries cond across the step of node: the precondition when
  // backward, else the postcondition, with the constraints of the step.
  // Adds to touched in Verify mode; reads relevant in the other modes.
  void UpdatePrePost(const ConstLocPtrSet& relevant, ConstLocPtrSet& touched, std::set<Expr>& cond,
                     int node, const ConcCEDag& dag, TempAssignMap& tempAssigns, bool backward,
                     Mode mode) const;
  // Predicate inference at node: preds becomes the required predicates
  // of the step's condition over them.
  void UpdatePredSet(const ConstLocPtrSet& relevant, PredSet& preds, int node, const ConcCEDag& dag,
                     TempAssignMap& tempAssigns, bool backward) const;

  // The precondition of the simultaneous assignment lhs := rhs.
  static std::set<Expr> ComputePre(const std::set<Expr>& cond, const std::list<Expr>& lhs,
                                   const std::list<Expr>& rhs);
  static std::set<Expr> ComputePre(const std::set<Expr>& cond, const Expr& lhs, const Expr& rhs);
  // The postcondition: old values become fresh temporaries.
  static std::set<Expr> ComputePost(const std::set<Expr>& cond, const std::list<Expr>& lhs,
                                    const std::list<Expr>& rhs);
  static std::set<Expr> ComputePost(const std::set<Expr>& cond, const Expr& lhs, const Expr& rhs);

 private:
  ProcManager& component;
  // Also show a spurious DAG.
  bool display;
  bool quiet;
  bool spurious = false;
  Unknown unknown = Unknown::kNone;

  // The verdict on a projection whose condition was not refuted.
  Result Unrefuted(const ConcCEDag& dag);
  Result CheckLasso(const ConcCEDag& dag);
  // Enters dag with touched unless an equal DAG is there.
  void Record(const ConcCEDag& dag, const ConstLocPtrSet& touched);

  // The step rules by location type (PathConditions.cpp).
  void StepReturn(std::set<Expr>& cond, int node, const ConcCEDag& dag) const;
  void StepCall(std::set<Expr>& cond, int node, const ConcCEDag& dag, TempAssignMap& tempAssigns,
                bool backward) const;
  void StepAssign(ConstLocPtrSet& touched, std::set<Expr>& cond, int node, const ConcCEDag& dag,
                  bool backward, Mode mode) const;
  void StepBranch(const ConstLocPtrSet& relevant, ConstLocPtrSet& touched, std::set<Expr>& cond,
                  int node, const ConcCEDag& dag, Mode mode) const;
  // Steps that no location rule covers; true when the step was one.
  bool StepOther(std::set<Expr>& cond, int node, const ConcCEDag& dag, bool backward) const;
  // cond := pre or post of lhs := rhs, with extra, a constraint over the
  // values before the step, added on the right side of the update.
  static void Transfer(std::set<Expr>& cond, const std::list<Expr>& lhs,
                       const std::list<Expr>& rhs, const std::set<Expr>& extra, bool backward);
};

}  // namespace zorva

#endif
