// Builds the control locations of one procedure from its body and stores
// them in the procedure's ProcInfo.
#ifndef ZORVA_CONTLOCEXTRACTOR_H
#define ZORVA_CONTLOCEXTRACTOR_H

#include <set>
#include <string>
#include <unordered_map>

#include "ContLoc.h"
#include "ContLocSet.h"
#include "DFSAdapter.h"
#include "Expr.h"

namespace zorva {

class ProcInfo;

// Each exit hook computes its node's location set from its children's
// sets. Apply it to the ProcInfo's body: the body's hook closes the graph.
class ContLocExtractor : public DFSAdapter {
 public:
  explicit ContLocExtractor(const std::string& procName);
  ContLocExtractor(const ContLocExtractor&) = delete;
  ContLocExtractor& operator=(const ContLocExtractor&) = delete;
  ~ContLocExtractor() override {}

  // The set of n; an empty one is stored when n has none yet.
  ContLocSet& GetOut(const Node* n);
  // Stores the one result of n.
  void SetOut(const Node* n, const ContLocSet& s);

  static ContLocSet MakeLocSet(ContLoc* loc, const Expr& e);

  // Statements.
  void outLabelStmt(const LabelStmt& n) override;
  void outCaseStmt(const CaseStmt& n) override;
  void outDefaultStmt(const DefaultStmt& n) override;
  void outCompStmt(const CompStmt& n) override;
  void outExprStmt(const ExprStmt& n) override;
  void outEmptyStmt(const EmptyStmt& n) override;
  void inExprStmt(const ExprStmt& n) override;
  void inAssignExpr(const AssignExpr& n) override;
  void inQuestExpr(const QuestExpr& n) override;
  void outIfStmt(const IfStmt& n) override;
  void outSwitchStmt(const SwitchStmt& n) override;
  void outWhileStmt(const WhileStmt& n) override;
  void outDoStmt(const DoStmt& n) override;
  void outForStmt(const ForStmt& n) override;
  void outGotoStmt(const GotoStmt& n) override;
  void outContinueStmt(const ContinueStmt& n) override;
  void outBreakStmt(const BreakStmt& n) override;
  void outReturnStmt(const ReturnStmt& n) override;

  // Expressions: side effects become locations.
  void outIdExpr(const IdExpr& n) override;
  void outIntConstExpr(const IntConstExpr& n) override;
  void outConstExpr(const ConstExpr& n) override;
  void outStrExpr(const StrExpr& n) override;
  void outStrStrExpr(const StrStrExpr& n) override;
  void outStmtExpr(const StmtExpr& n) override;
  void outBrackExpr(const BrackExpr& n) override;
  void outParExpr(const ParExpr& n) override;
  void outDotExpr(const DotExpr& n) override;
  void outArrowExpr(const ArrowExpr& n) override;
  void outIncExpr(const IncExpr& n) override;
  void outUnaryExpr(const UnaryExpr& n) override;
  void outEmptyExpr(const EmptyExpr& n) override;
  void outBinaryExpr(const BinaryExpr& n) override;
  void outQuestExpr(const QuestExpr& n) override;
  void outAssignExpr(const AssignExpr& n) override;

  ContLocSet MakeBranchSet(ContLoc* branch, const BasicExpr* cond, bool checkFairLoop);
  void MarkUsefulBranches(ContLocSet& s, const Expr& cond);
  void MarkFairLoopBranches(ContLocSet& s, const Expr& cond);
  void ResolveGotos(ContLocSet& s);

  // A new assignment location, or a call location when rhs is a call.
  ContLoc* MakeAssignLoc(const BasicExpr* lhs, const BasicExpr* rhs);
  // A branch on c whose arms assign t or e to a fresh temporary; with
  // truth set, an arm whose value may be other than 0 and 1 assigns
  // whether it is non-zero.
  ContLocSet MakeConditional(const BasicExpr* c, const BasicExpr* t, const BasicExpr* e,
                             bool truth);

 private:
  ProcInfo& Info();
  ContLoc* NewLoc(int type);
  // A fresh temporary, registered as a local of the procedure.
  Expr NewTemp();
  // The value of a child: its rewritten value when its set has locations,
  // else the child itself.
  Expr ValueOf(const BasicExpr* n);
  // The value an arm of a conditional assigns; see MakeConditional.
  Expr ArmValue(const BasicExpr* arm, bool truth);
  void CloseProc(ContLocSet s);

  std::string procName;
  // Looked up only, never iterated.
  std::unordered_map<const Node*, ContLocSet> cache;
  LocPtrSet allLocs;
  // Calls whose value is assigned as it is: a whole expression statement,
  // the whole right side of an assignment, an arm of ?:; every other call
  // gets its own temporary.
  std::set<const Node*> wholeCalls;
};

}  // namespace zorva

#endif
