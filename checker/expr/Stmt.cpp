/*
 * Implements construction, printing, cloning and cleanup of the statement nodes, and of the
 * expression that wraps a block. Constructors clone the children they receive, so Clone just
 * passes the node's own children to the constructor, and the copy shares nothing with the
 * original. Cleanup deletes the children and nulls their pointers, after which the node can still
 * be destroyed. ToString follows child pointers without testing them, so a node with a null child
 * must not be printed.
 */
#include "Stmt.h"

#include "Util.h"

namespace zorva {

namespace {

// Lets constructors accept missing children: null stays null. Relies on T's Clone returning T* and
// not just Node*.
template <class T>
T* CloneOf(const T* p) {
  return p == nullptr ? nullptr : p->Clone();
}

// Takes the pointer by reference so that the node's own field becomes null. The destructor's later
// delete then has no effect.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

} // namespace

// ---- StmtList ----

std::string StmtList::ToString() const {
  std::string res;
  for (const Stmt* s : data) res += s->ToString();
  // Adds a blank after the last statement, so even an empty list prints as one blank.
  return res + " ";
}

// ---- labelled statements ----

LabelStmt::LabelStmt(const std::string& l, const Stmt* s) : Stmt(kKind), label(l), stmt(CloneOf(s)) {}
LabelStmt::~LabelStmt() { delete stmt; }
std::string LabelStmt::ToString() const { return label + ": " + stmt->ToString(); }
LabelStmt* LabelStmt::Clone() const { return new LabelStmt(label, stmt); }
void LabelStmt::Cleanup() { Drop(stmt); }

CaseStmt::CaseStmt(const BasicExpr* e, const Stmt* s) : Stmt(kKind), expr(CloneOf(e)), stmt(CloneOf(s)) {}
// Both pointers may be null here, either from the constructor or after Cleanup.
CaseStmt::~CaseStmt() {
  delete expr;
  delete stmt;
}
std::string CaseStmt::ToString() const {
  return "case " + expr->ToString() + ": " + stmt->ToString();
}
// Cloning expr or stmt here first would leak them, because the constructor makes its own copies.
CaseStmt* CaseStmt::Clone() const { return new CaseStmt(expr, stmt); }
void CaseStmt::Cleanup() {
  Drop(expr);
  Drop(stmt);
}

DefaultStmt::DefaultStmt(const Stmt* s) : Stmt(kKind), stmt(CloneOf(s)) {}
DefaultStmt::~DefaultStmt() { delete stmt; }
std::string DefaultStmt::ToString() const { return "default : " + stmt->ToString(); }
DefaultStmt* DefaultStmt::Clone() const { return new DefaultStmt(stmt); }
void DefaultStmt::Cleanup() { Drop(stmt); }

// ---- blocks and simple statements ----

CompStmt::CompStmt(const StmtList* l) : Stmt(kKind), stmtList(CloneOf(l)) {}
CompStmt::~CompStmt() { delete stmtList; }
// An empty block prints as "{  } ", with the list's own blank between the braces.
std::string CompStmt::ToString() const { return "{ " + stmtList->ToString() + "} "; }
CompStmt* CompStmt::Clone() const { return new CompStmt(stmtList); }
void CompStmt::Cleanup() { Drop(stmtList); }

ExprStmt::ExprStmt(const BasicExpr* e) : Stmt(kKind), expr(CloneOf(e)) {}
ExprStmt::~ExprStmt() { delete expr; }
// The blank before the semicolon comes from the expression's text: x prints as "x ; ".
std::string ExprStmt::ToString() const { return expr->ToString() + "; "; }
ExprStmt* ExprStmt::Clone() const { return new ExprStmt(expr); }
void ExprStmt::Cleanup() { Drop(expr); }

// Differs from the text of a CompStmt with an empty list, which has blanks between its braces.
std::string EmptyStmt::ToString() const { return "{} "; }
EmptyStmt* EmptyStmt::Clone() const { return new EmptyStmt(); }
// Unlike the kinds with children, a leaf treats this call as an error, so generic code must check
// the kind before it cleans a node.
void EmptyStmt::Cleanup() { ZORVA_UNREACHABLE("a leaf statement owns no children to clean up"); }

// ---- selection and loops ----

IfStmt::IfStmt(const BasicExpr* e, const Stmt* t, const Stmt* el)
    : Stmt(kKind), expr(CloneOf(e)), thenStmt(CloneOf(t)), elseStmt(CloneOf(el)) {}
IfStmt::~IfStmt() {
  delete expr;
  delete thenStmt;
  delete elseStmt;
}
// The else part is printed every time, so an if without one needs a statement such as EmptyStmt
// there: "if ( c ) x ; else {} ".
std::string IfStmt::ToString() const {
  return "if ( " + expr->ToString() + ") " + thenStmt->ToString() + "else " +
         elseStmt->ToString();
}
IfStmt* IfStmt::Clone() const { return new IfStmt(expr, thenStmt, elseStmt); }
void IfStmt::Cleanup() {
  Drop(expr);
  Drop(thenStmt);
  Drop(elseStmt);
}

SwitchStmt::SwitchStmt(const BasicExpr* e, const Stmt* s) : Stmt(kKind), expr(CloneOf(e)), stmt(CloneOf(s)) {}
SwitchStmt::~SwitchStmt() {
  delete expr;
  delete stmt;
}
// The case labels appear as part of the body's text, since the node keeps no list of them.
std::string SwitchStmt::ToString() const {
  return "switch ( " + expr->ToString() + ") " + stmt->ToString();
}
SwitchStmt* SwitchStmt::Clone() const { return new SwitchStmt(expr, stmt); }
void SwitchStmt::Cleanup() {
  Drop(expr);
  Drop(stmt);
}

WhileStmt::WhileStmt(const BasicExpr* e, const Stmt* s) : Stmt(kKind), expr(CloneOf(e)), stmt(CloneOf(s)) {}
WhileStmt::~WhileStmt() {
  delete expr;
  delete stmt;
}
std::string WhileStmt::ToString() const {
  return "while ( " + expr->ToString() + ") " + stmt->ToString();
}
WhileStmt* WhileStmt::Clone() const { return new WhileStmt(expr, stmt); }
void WhileStmt::Cleanup() {
  Drop(expr);
  Drop(stmt);
}

DoStmt::DoStmt(const BasicExpr* e, const Stmt* s) : Stmt(kKind), expr(CloneOf(e)), stmt(CloneOf(s)) {}
DoStmt::~DoStmt() {
  delete expr;
  delete stmt;
}
// The body is printed first although expr is the first field and constructor argument: "do x ;
// while ( c ) ; ".
std::string DoStmt::ToString() const {
  return "do " + stmt->ToString() + "while ( " + expr->ToString() + ") ; ";
}
DoStmt* DoStmt::Clone() const { return new DoStmt(expr, stmt); }
void DoStmt::Cleanup() {
  Drop(expr);
  Drop(stmt);
}

ForStmt::ForStmt(const Stmt* i, const Stmt* c, const BasicExpr* n, const Stmt* s)
    : Stmt(kKind), init(CloneOf(i)), cond(CloneOf(c)), inc(CloneOf(n)), stmt(CloneOf(s)) {}
ForStmt::~ForStmt() {
  delete init;
  delete cond;
  delete inc;
  delete stmt;
}
// init and cond are statements and bring their own semicolons, while inc is a bare expression
// without one. That gives "for ( a ; b ; c ) " followed by the body.
std::string ForStmt::ToString() const {
  return "for ( " + init->ToString() + cond->ToString() + inc->ToString() + ") " +
         stmt->ToString();
}
ForStmt* ForStmt::Clone() const { return new ForStmt(init, cond, inc, stmt); }
// Takes all four parts away, so the loop can only be destroyed or filled again afterwards, not
// printed.
void ForStmt::Cleanup() {
  Drop(init);
  Drop(cond);
  Drop(inc);
  Drop(stmt);
}

// ---- jumps ----

GotoStmt::GotoStmt(const std::string& l) : Stmt(kKind), label(l) {}
std::string GotoStmt::ToString() const { return "goto " + label; }
// The label is copied as text; there is no pointer to the target that would have to be redirected
// in a cloned tree.
GotoStmt* GotoStmt::Clone() const { return new GotoStmt(label); }
void GotoStmt::Cleanup() { ZORVA_UNREACHABLE("a leaf statement owns no children to clean up"); }

std::string ContinueStmt::ToString() const { return "continue ; "; }
ContinueStmt* ContinueStmt::Clone() const { return new ContinueStmt(); }
void ContinueStmt::Cleanup() { ZORVA_UNREACHABLE("a leaf statement owns no children to clean up"); }

std::string BreakStmt::ToString() const { return "break ; "; }
BreakStmt* BreakStmt::Clone() const { return new BreakStmt(); }
void BreakStmt::Cleanup() { ZORVA_UNREACHABLE("a leaf statement owns no children to clean up"); }

ReturnStmt::ReturnStmt(const BasicExpr* e) : Stmt(kKind), expr(CloneOf(e)) {}
ReturnStmt::~ReturnStmt() { delete expr; }
std::string ReturnStmt::ToString() const { return "return " + expr->ToString() + "; "; }
ReturnStmt* ReturnStmt::Clone() const { return new ReturnStmt(expr); }
void ReturnStmt::Cleanup() { Drop(expr); }

// ---- StmtExpr ----

StmtExpr::StmtExpr(const CompStmt* s, int ck) : BasicExpr(kKind, ck), stmt(CloneOf(s)) {}
// callKey belongs to the expression base and has to be carried over along with the cloned block.
StmtExpr::StmtExpr(const StmtExpr& o) : BasicExpr(kKind, o.callKey), stmt(CloneOf(o.stmt)) {}
StmtExpr& StmtExpr::operator=(const StmtExpr& o) {
  // Without this test, assigning an object to itself would delete the block before it could be
  // cloned.
  if (this != &o) {
    Cleanup();
    callKey = o.callKey;
    stmt = CloneOf(o.stmt);
  }
  return *this;
}
StmtExpr::~StmtExpr() { delete stmt; }
std::string StmtExpr::ToString() const { return stmt->ToString() + " "; }
// Passes callKey on, so the clone keeps the same key as the original.
StmtExpr* StmtExpr::Clone() const { return new StmtExpr(stmt, callKey); }
// Only the block goes; callKey keeps its value.
void StmtExpr::Cleanup() { Drop(stmt); }

} // namespace zorva
