/*
 * Declares the syntax tree nodes for C statements. A statement holds its parts as pointers to
 * further statements or expressions, so a function body forms one tree in which each node has a
 * single owner. All nodes share the Node interface for printing, traversal by a DFSAdapter,
 * cloning and cleanup. Statement constructors clone what they receive, whereas StmtList takes over
 * the pointers added to it. Code that finds children by node type, such as the depth check in
 * SpecBuilder.cpp, must be extended when a statement type with children is added.
 */
#ifndef ZORVA_STMT_H
#define ZORVA_STMT_H

#include <list>
#include <string>

#include "Expr.h"
#include "Node.h"

namespace zorva {

// Abstract C statement. Constructors store Clone()s of the children they
// are given (null stays null); the caller keeps what it passed.
class Stmt : public Node {
public:
  // Narrows the return type, so a child held as Stmt* can be cloned without a cast.
  Stmt* Clone() const override = 0;
};

// Ordered list of owned statements.
class StmtList : public Node {
public:
  // A list is a Node but not a Stmt, so it can stand where a statement is expected only inside a
  // CompStmt.
  std::list<Stmt*> data;

  StmtList() {}
  // A member-wise copy would leave two lists owning the same elements. The statement classes with
  // child pointers forbid copying for the same reason; Clone is the way to duplicate them.
  StmtList(const StmtList&) = delete;
  StmtList& operator=(const StmtList&) = delete;
  ~StmtList() override;

  // Appends an owned element.
  void AddStmt(Stmt* s) { data.push_back(s); }

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  StmtList* Clone() const override;
  void Cleanup() override;
};

// A statement with a name that GotoStmt refers to by text.
class LabelStmt : public Stmt {
public:
  std::string label;
  Stmt* stmt;
  LabelStmt(const std::string& l, const Stmt* s);
  LabelStmt(const LabelStmt&) = delete;
  LabelStmt& operator=(const LabelStmt&) = delete;
  ~LabelStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  LabelStmt* Clone() const override;
  void Cleanup() override;
};

// Holds one statement, as in the C grammar: in case 1: a; b; the case covers a; and b; is a
// separate statement after it.
class CaseStmt : public Stmt {
public:
  BasicExpr* expr;
  Stmt* stmt;
  CaseStmt(const BasicExpr* e, const Stmt* s);
  CaseStmt(const CaseStmt&) = delete;
  CaseStmt& operator=(const CaseStmt&) = delete;
  ~CaseStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  CaseStmt* Clone() const override;
  void Cleanup() override;
};

// Like CaseStmt, but with no expression to compare.
class DefaultStmt : public Stmt {
public:
  Stmt* stmt;
  explicit DefaultStmt(const Stmt* s);
  DefaultStmt(const DefaultStmt&) = delete;
  DefaultStmt& operator=(const DefaultStmt&) = delete;
  ~DefaultStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  DefaultStmt* Clone() const override;
  void Cleanup() override;
};

// A block in braces; it wraps a StmtList so that a sequence can be used as one statement.
class CompStmt : public Stmt {
public:
  StmtList* stmtList;
  explicit CompStmt(const StmtList* l);
  CompStmt(const CompStmt&) = delete;
  CompStmt& operator=(const CompStmt&) = delete;
  ~CompStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  CompStmt* Clone() const override;
  void Cleanup() override;
};

// Also the form in which ForStmt keeps its init and cond.
class ExprStmt : public Stmt {
public:
  BasicExpr* expr;
  explicit ExprStmt(const BasicExpr* e);
  ExprStmt(const ExprStmt&) = delete;
  ExprStmt& operator=(const ExprStmt&) = delete;
  ~ExprStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ExprStmt* Clone() const override;
  void Cleanup() override;
};

// Has no children, so it needs neither a destructor of its own nor a ban on copying.
class EmptyStmt : public Stmt {
public:
  EmptyStmt() {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  EmptyStmt* Clone() const override;
  void Cleanup() override;
};

// elseStmt is the part that C allows to be missing, so code walking the tree must expect null
// there.
class IfStmt : public Stmt {
public:
  BasicExpr* expr;
  Stmt* thenStmt;
  Stmt* elseStmt;
  IfStmt(const BasicExpr* e, const Stmt* t, const Stmt* el);
  IfStmt(const IfStmt&) = delete;
  IfStmt& operator=(const IfStmt&) = delete;
  ~IfStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  IfStmt* Clone() const override;
  void Cleanup() override;
};

// The cases are not collected here; they are CaseStmt and DefaultStmt nodes somewhere inside stmt.
class SwitchStmt : public Stmt {
public:
  BasicExpr* expr;
  Stmt* stmt;
  SwitchStmt(const BasicExpr* e, const Stmt* s);
  SwitchStmt(const SwitchStmt&) = delete;
  SwitchStmt& operator=(const SwitchStmt&) = delete;
  ~SwitchStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  SwitchStmt* Clone() const override;
  void Cleanup() override;
};

// Shares its layout with DoStmt, so the type alone tells whether the test comes before or after
// the body.
class WhileStmt : public Stmt {
public:
  BasicExpr* expr;
  Stmt* stmt;
  WhileStmt(const BasicExpr* e, const Stmt* s);
  WhileStmt(const WhileStmt&) = delete;
  WhileStmt& operator=(const WhileStmt&) = delete;
  ~WhileStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  WhileStmt* Clone() const override;
  void Cleanup() override;
};

// The condition comes first, although it is written last.
class DoStmt : public Stmt {
public:
  BasicExpr* expr;
  Stmt* stmt;
  DoStmt(const BasicExpr* e, const Stmt* s);
  DoStmt(const DoStmt&) = delete;
  DoStmt& operator=(const DoStmt&) = delete;
  ~DoStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  DoStmt* Clone() const override;
  void Cleanup() override;
};

// init and cond are expression statements; inc is an expression.
class ForStmt : public Stmt {
public:
  Stmt* init;
  Stmt* cond;
  BasicExpr* inc;
  Stmt* stmt;
  ForStmt(const Stmt* i, const Stmt* c, const BasicExpr* n, const Stmt* s);
  ForStmt(const ForStmt&) = delete;
  ForStmt& operator=(const ForStmt&) = delete;
  ~ForStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ForStmt* Clone() const override;
  void Cleanup() override;
};

// Stores the target's name and no pointer to the LabelStmt, so a cloned tree needs no relinking.
class GotoStmt : public Stmt {
public:
  std::string label;
  explicit GotoStmt(const std::string& l);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  GotoStmt* Clone() const override;
  void Cleanup() override;
};

class ContinueStmt : public Stmt {
public:
  ContinueStmt() {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ContinueStmt* Clone() const override;
  void Cleanup() override;
};

class BreakStmt : public Stmt {
public:
  BreakStmt() {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  BreakStmt* Clone() const override;
  void Cleanup() override;
};

// C also allows a return without a value, so expr has to be checked for null before use.
class ReturnStmt : public Stmt {
public:
  BasicExpr* expr;
  explicit ReturnStmt(const BasicExpr* e);
  ReturnStmt(const ReturnStmt&) = delete;
  ReturnStmt& operator=(const ReturnStmt&) = delete;
  ~ReturnStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ReturnStmt* Clone() const override;
  void Cleanup() override;
};

} // namespace zorva

#endif
