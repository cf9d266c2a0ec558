/*
 * Drives a depth-first walk over expression and statement trees by double dispatch: a node's
 * virtual Apply picks the walk of its own kind, and that walk calls Apply on the children. A
 * derived adapter therefore sees a node's entry hook before anything below it and the exit hook
 * after all of it. Children are dereferenced without a null test, so a tree must be complete
 * before it is walked.
 */
#include "DFSAdapter.h"

namespace zorva {

// Each node kind enters the adapter through its own walk.
#define ZORVA_DFS_APPLY(K) \
  void K::Apply(DFSAdapter& a) const { a.walk##K(*this); }
// Expands to one Apply per listed kind. The same list declares the hooks and walks in the class,
// so a kind added there also needs a walk defined here.
ZORVA_NODE_KINDS(ZORVA_DFS_APPLY)
#undef ZORVA_DFS_APPLY

#define LEAF_WALK(K)                                                         \
  void DFSAdapter::walk##K(const K& n) {                                     \
    in##K(n);                                                                \
    out##K(n);                                                               \
  }

LEAF_WALK(IdExpr)
LEAF_WALK(IntConstExpr)
LEAF_WALK(ConstExpr)
LEAF_WALK(StrExpr)
LEAF_WALK(StrStrExpr)
LEAF_WALK(EmptyExpr)
LEAF_WALK(EmptyStmt)
LEAF_WALK(GotoStmt)
LEAF_WALK(ContinueStmt)
LEAF_WALK(BreakStmt)
LEAF_WALK(Decl)
#undef LEAF_WALK

void DFSAdapter::walkExprList(const ExprList& n) {
  // Both hooks run even for an empty list, with nothing between them.
  inExprList(n);
  for (const BasicExpr* e : n.data) e->Apply(*this);
  outExprList(n);
}

void DFSAdapter::walkStmtExpr(const StmtExpr& n) {
  inStmtExpr(n);
  // The walk crosses from expressions into statements here, so an adapter applied to an expression
  // can also meet statement hooks.
  n.stmt->Apply(*this);
  outStmtExpr(n);
}

void DFSAdapter::walkBrackExpr(const BrackExpr& n) {
  inBrackExpr(n);
  n.array->Apply(*this);
  n.index->Apply(*this);
  outBrackExpr(n);
}

void DFSAdapter::walkParExpr(const ParExpr& n) {
  inParExpr(n);
  // The callee is an expression of its own and is walked before the arguments; a plain function
  // name thus reaches the IdExpr hooks too.
  n.proc->Apply(*this);
  n.args->Apply(*this);
  outParExpr(n);
}

void DFSAdapter::walkDotExpr(const DotExpr& n) {
  inDotExpr(n);
  // Only the object is a child. The member name is a string, so no IdExpr hook fires for it.
  n.expr->Apply(*this);
  outDotExpr(n);
}

void DFSAdapter::walkArrowExpr(const ArrowExpr& n) {
  inArrowExpr(n);
  n.expr->Apply(*this);
  outArrowExpr(n);
}

void DFSAdapter::walkIncExpr(const IncExpr& n) {
  inIncExpr(n);
  n.expr->Apply(*this);
  outIncExpr(n);
}

void DFSAdapter::walkUnaryExpr(const UnaryExpr& n) {
  inUnaryExpr(n);
  n.expr->Apply(*this);
  outUnaryExpr(n);
}

void DFSAdapter::walkBinaryExpr(const BinaryExpr& n) {
  inBinaryExpr(n);
  n.lhs->Apply(*this);
  n.rhs->Apply(*this);
  outBinaryExpr(n);
}

void DFSAdapter::walkQuestExpr(const QuestExpr& n) {
  inQuestExpr(n);
  // Both alternatives are visited, whatever the condition is.
  n.cond->Apply(*this);
  n.tval->Apply(*this);
  n.eval->Apply(*this);
  outQuestExpr(n);
}

void DFSAdapter::walkAssignExpr(const AssignExpr& n) {
  inAssignExpr(n);
  n.lhs->Apply(*this);
  n.rhs->Apply(*this);
  outAssignExpr(n);
}

void DFSAdapter::walkStmtList(const StmtList& n) {
  inStmtList(n);
  for (const Stmt* s : n.data) s->Apply(*this);
  outStmtList(n);
}

void DFSAdapter::walkLabelStmt(const LabelStmt& n) {
  inLabelStmt(n);
  n.stmt->Apply(*this);
  outLabelStmt(n);
}

void DFSAdapter::walkCaseStmt(const CaseStmt& n) {
  inCaseStmt(n);
  n.expr->Apply(*this);
  n.stmt->Apply(*this);
  outCaseStmt(n);
}

void DFSAdapter::walkDefaultStmt(const DefaultStmt& n) {
  inDefaultStmt(n);
  n.stmt->Apply(*this);
  outDefaultStmt(n);
}

void DFSAdapter::walkCompStmt(const CompStmt& n) {
  inCompStmt(n);
  n.stmtList->Apply(*this);
  outCompStmt(n);
}

void DFSAdapter::walkExprStmt(const ExprStmt& n) {
  inExprStmt(n);
  n.expr->Apply(*this);
  outExprStmt(n);
}

void DFSAdapter::walkIfStmt(const IfStmt& n) {
  inIfStmt(n);
  n.expr->Apply(*this);
  n.thenStmt->Apply(*this);
  // Applied unconditionally, so an if without an else part still needs a node here.
  n.elseStmt->Apply(*this);
  outIfStmt(n);
}

void DFSAdapter::walkSwitchStmt(const SwitchStmt& n) {
  inSwitchStmt(n);
  n.expr->Apply(*this);
  n.stmt->Apply(*this);
  outSwitchStmt(n);
}

void DFSAdapter::walkWhileStmt(const WhileStmt& n) {
  inWhileStmt(n);
  n.expr->Apply(*this);
  n.stmt->Apply(*this);
  outWhileStmt(n);
}

void DFSAdapter::walkDoStmt(const DoStmt& n) {
  inDoStmt(n);
  // The condition comes before the body, as for while, although a do loop runs its body first.
  n.expr->Apply(*this);
  n.stmt->Apply(*this);
  outDoStmt(n);
}

void DFSAdapter::walkForStmt(const ForStmt& n) {
  inForStmt(n);
  n.init->Apply(*this);
  n.cond->Apply(*this);
  // The increment is visited before the body, so the hooks do not follow execution order.
  n.inc->Apply(*this);
  n.stmt->Apply(*this);
  outForStmt(n);
}

void DFSAdapter::walkReturnStmt(const ReturnStmt& n) {
  inReturnStmt(n);
  // A return without a value also needs an expression node here.
  n.expr->Apply(*this);
  outReturnStmt(n);
}

void DFSAdapter::walkProc(const Proc& n) {
  inProc(n);
  n.body->Apply(*this);
  outProc(n);
}

void DFSAdapter::walkStdcFile(const StdcFile& n) {
  inStdcFile(n);
  for (const Node* e : n.data) e->Apply(*this);
  outStdcFile(n);
}

} // namespace zorva
