/*
 * Declares the C statement nodes, built around one macro list of kinds. That list generates the
 * enum, the forward declarations, the IsK() and AsK() members and, at the end, the bodies of the
 * casts. Each class hands its kKind to the Stmt constructor, and TryAs compares the same constant
 * with Kind(). A new kind therefore needs both a list entry and a class named K##Stmt with a
 * matching kKind. Children are owned raw pointers, so trees are copied through Clone.
 */
#ifndef ZORVA_STMT_H
#define ZORVA_STMT_H

#include <list>
#include <string>

#include "Expr.h"
#include "Node.h"

namespace zorva {

// Statement kinds with their numbers in visitor order.
#define ZORVA_STMT_KINDS(X) \
  X(Label, 18) \
  X(Case, 19) \
  X(Default, 20) \
  X(Comp, 21) \
  X(Expr, 22) \
  X(Empty, 23) \
  X(If, 24) \
  X(Switch, 25) \
  X(While, 26) \
  X(Do, 27) \
  X(For, 28) \
  X(Goto, 29) \
  X(Continue, 30) \
  X(Break, 31) \
  X(Return, 32)

// X(Label, 18) becomes kLabel = 18. The numbers are spelled out in the list, so reordering its
// entries does not change them.
enum class StmtKind {
#define ZORVA_STMT_KIND_ENUM(K, N) k##K = N,
  ZORVA_STMT_KINDS(ZORVA_STMT_KIND_ENUM)
#undef ZORVA_STMT_KIND_ENUM
};

// Stmt declares casts that return pointers to these classes before they are defined, so their
// names must be known first.
#define ZORVA_STMT_KIND_CLASS(K, N) class K##Stmt;
ZORVA_STMT_KINDS(ZORVA_STMT_KIND_CLASS)
#undef ZORVA_STMT_KIND_CLASS

// Abstract C statement. Constructors store Clone()s of the children they
// are given (null stays null); the caller keeps what it passed.
class Stmt : public Node {
public:
  // The kind is fixed here; each subclass passes its own kKind.
  explicit Stmt(StmtKind k) : kind(k) {}
  // Narrows the return type from Node* to Stmt*. OwnedList<Stmt> and the child copies in the
  // constructors need that to store the clone without a cast.
  Stmt* Clone() const override = 0;

  StmtKind Kind() const { return kind; }
  // IsLabel() ... IsReturn(), and AsLabel() ... AsReturn(): casts to the
  // kind, checked.
#define ZORVA_STMT_KIND_QUERY(K, N) ZORVA_KIND_QUERY(StmtKind, K, Stmt)
  // For Label this declares IsLabel() and a const and a non-const AsLabel(). The casts have no
  // body yet, because a static_cast to LabelStmt needs the complete class.
  ZORVA_STMT_KINDS(ZORVA_STMT_KIND_QUERY)
#undef ZORVA_STMT_KIND_QUERY

private:
  // Private and without a setter. The static_casts rest on this tag, so it must match the real
  // class of the object.
  StmtKind kind;
};

// Ordered list of owned statements.
class StmtList : public OwnedList<Stmt> {
public:
  // Appends an owned element.
  void AddStmt(Stmt* s) { data.push_back(s); }

  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  // The copy constructor inherited through OwnedList clones each element in order and asserts that
  // none is null.
  StmtList* Clone() const override { return new StmtList(*this); }
};

// A label together with the one statement it marks, which is a child and not the next entry in the
// list.
class LabelStmt : public Stmt {
public:
  // Lets templates such as TryAs<LabelStmt> find the kind that belongs to the type.
  static constexpr StmtKind kKind = StmtKind::kLabel;
  std::string label;
  Stmt* stmt;
  LabelStmt(const std::string& l, const Stmt* s);
  // Copying is deleted because a memberwise copy would share stmt, and both destructors would
  // delete it. The other classes with owned pointers follow the same rule.
  LabelStmt(const LabelStmt&) = delete;
  LabelStmt& operator=(const LabelStmt&) = delete;
  ~LabelStmt() override;
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  LabelStmt* Clone() const override;
  void Cleanup() override;
};

// Holds the case value and the single statement after the colon; further statements of that case
// are separate entries of the enclosing list.
class CaseStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kCase;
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

// Has no value, so it is a kind of its own and not a CaseStmt with a null expr.
class DefaultStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kDefault;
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

// A block in braces. StmtList is a Node but not a Stmt, so this wrapper is what lets a list stand
// where one statement is expected.
class CompStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kComp;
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

// An expression used as a statement. A ForStmt also uses this kind for its init and cond.
class ExprStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kExpr;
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

// Owns nothing, so the copy operations can stay enabled and Cleanup must not be called.
class EmptyStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kEmpty;
  EmptyStmt() : Stmt(kKind) {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  EmptyStmt* Clone() const override;
  void Cleanup() override;
};

class IfStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kIf;
  BasicExpr* expr;
  Stmt* thenStmt;
  // Printed without a null test, so it must be set before ToString is called.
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

class SwitchStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kSwitch;
  BasicExpr* expr;
  // Usually a block; the cases are CaseStmt and DefaultStmt nodes somewhere inside it, and finding
  // them takes a walk of this subtree.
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

// Has the same fields as DoStmt, so only the kind tells whether the condition is tested before or
// after the body.
class WhileStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kWhile;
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
  static constexpr StmtKind kKind = StmtKind::kDo;
  BasicExpr* expr;
  Stmt* stmt;
  // Takes the condition before the body, in field order and not in source order.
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
  static constexpr StmtKind kKind = StmtKind::kFor;
  Stmt* init;
  // The condition itself is one level down, in the expr of this statement, reached with AsExpr()
  // or TryAs<ExprStmt>.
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

// Names its target by text only. Renaming a LabelStmt means renaming the matching gotos too.
class GotoStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kGoto;
  std::string label;
  explicit GotoStmt(const std::string& l);
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  GotoStmt* Clone() const override;
  void Cleanup() override;
};

// Stores no link to its loop, which follows from where the node sits in the tree.
class ContinueStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kContinue;
  ContinueStmt() : Stmt(kKind) {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  ContinueStmt* Clone() const override;
  void Cleanup() override;
};

// The loop or switch it leaves is likewise given only by position, so moving the node can change
// its meaning.
class BreakStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kBreak;
  BreakStmt() : Stmt(kKind) {}
  std::string ToString() const override;
  void Apply(DFSAdapter& a) const override;
  BreakStmt* Clone() const override;
  void Cleanup() override;
};

// Owns the returned expression.
class ReturnStmt : public Stmt {
public:
  static constexpr StmtKind kKind = StmtKind::kReturn;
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

// The cast bodies come last, once all the statement classes are complete. They are inline, so the
// header can be included in several source files without duplicate definitions.
#define ZORVA_STMT_KIND_CAST(K, N) ZORVA_KIND_CASTS(Stmt, K, Stmt)
ZORVA_STMT_KINDS(ZORVA_STMT_KIND_CAST)
#undef ZORVA_STMT_KIND_CAST

} // namespace zorva

#endif
