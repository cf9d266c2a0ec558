#ifndef ZORVA_DFSADAPTER_H
#define ZORVA_DFSADAPTER_H

#include "Expr.h"
#include "StdcAst.h"
#include "Stmt.h"

namespace zorva {

// Every node kind, in visitor order.
#define ZORVA_NODE_KINDS(X)                                                \
  X(ExprList) X(IdExpr) X(IntConstExpr) X(ConstExpr) X(StrExpr)            \
  X(StrStrExpr) X(StmtExpr) X(BrackExpr) X(ParExpr) X(DotExpr)             \
  X(ArrowExpr) X(IncExpr) X(UnaryExpr) X(EmptyExpr) X(BinaryExpr)          \
  X(QuestExpr) X(AssignExpr) X(StmtList) X(LabelStmt) X(CaseStmt)          \
  X(DefaultStmt) X(CompStmt) X(ExprStmt) X(EmptyStmt) X(IfStmt)            \
  X(SwitchStmt) X(WhileStmt) X(DoStmt) X(ForStmt) X(GotoStmt)              \
  X(ContinueStmt) X(BreakStmt) X(ReturnStmt) X(Decl) X(Proc) X(StdcFile)

// Depth-first visitor. The walk of a kind calls its entry hook, applies
// the adapter to each child in field order, then calls its exit hook.
// Derived classes override hooks only.
class DFSAdapter {
public:
  virtual ~DFSAdapter() {}

#define ZORVA_DFS_DECLARE(K)                                               \
  virtual void in##K(const K&) {}                                          \
  virtual void out##K(const K&) {}                                         \
  virtual void walk##K(const K& n);
  ZORVA_NODE_KINDS(ZORVA_DFS_DECLARE)
#undef ZORVA_DFS_DECLARE
};

} // namespace zorva

#endif
