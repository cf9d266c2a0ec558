/*
 * Builds, copies, prints and frees the expression nodes. Compound nodes clone the children they
 * are given, so each uncanonical tree owns its whole subtree, and its destructor or Cleanup frees
 * it. ToString composes the text bottom-up: every piece ends in a blank, which lets a parent
 * append its operator without adding separators, and callers that need bare names trim the result.
 * The lvalue queries compare such trimmed texts, so the exact spacing produced here matters to
 * them.
 */
#include "Expr.h"

#include <cstdio>

#include "Database.h"
#include "Util.h"

namespace zorva {

namespace {

// Lets constructors accept a missing child: null is stored as null instead of being dereferenced.
template <class T>
T* CloneOf(const T* p) {
  return p == nullptr ? nullptr : p->Clone();
}

// Takes the pointer by reference so that it can be reset. The node's destructor later deletes
// null, which does nothing, and the child is not freed twice.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

// Must list the same four kinds as the switch in IncExpr::ToString, whose default is treated as
// unreachable.
bool IsIncKind(int t) {
  return t == Database::PRE_INC || t == Database::PRE_DEC || t == Database::POST_INC ||
         t == Database::POST_DEC;
}

// Tells only the unary operators; '&', '*', '+' and '-' are binary operators as well, and the node
// class decides which is meant.
bool IsUnaryOp(char o) {
  return o == '!' || o == '&' || o == '*' || o == '+' || o == '-' || o == '~';
}

// Collects the lvalue texts of e once and then looks up each name, so the cost of the walk does
// not grow with the number of names. Whole texts are compared: "x" does not match an entry "x [ 0
// ]". An empty collection of names gives false.
template <class C>
bool AnyNameIn(const BasicExpr* e, const C& names) {
  std::set<std::string> lvs = Util::ComputeAllLvStrs(e);
  for (const std::string& n : names) {
    if (lvs.count(n) != 0) return true;
  }
  return false;
}

} // namespace

// ---- BasicExpr ----

BasicExpr* BasicExpr::Negate() const {
  // Negating "! a" hands back a clone of a instead of stacking a second '!'. Any other node is
  // wrapped: a becomes "! a". The truth value is that of the negation, but a stripped operand need
  // not be 0 or 1. The wrapper gets call key -1, while a stripped operand keeps its own.
  const UnaryExpr* u = TryAs<UnaryExpr>(this);
  if (u != nullptr && u->op == '!') return u->expr->Clone();
  return new UnaryExpr(this, '!', -1);
}

bool BasicExpr::ContainsAnyLvalue(const std::set<std::string>& names) const {
  return AnyNameIn(this, names);
}

bool BasicExpr::ContainsAnyLvalue(const std::list<std::string>& names) const {
  return AnyNameIn(this, names);
}

// ---- leaves ----

IdExpr::IdExpr(const std::string& i, int ck) : BasicExpr(kKind, ck), id(i) {}
std::string IdExpr::ToString() const { return id + " "; }
IdExpr* IdExpr::Clone() const { return new IdExpr(id, callKey); }
// Cleanup is meant for nodes with children; calling it on a leaf is a programming error, here and
// in the other leaf kinds.
void IdExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

IntConstExpr::IntConstExpr(long long v, int ck) : BasicExpr(kKind, ck), val(v) {}
std::string IntConstExpr::ToString() const {
  // The longest value, -9223372036854775808, takes 20 characters; with the blank and the
  // terminator that is 22 of the 32 bytes.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld ", val);
  return buf;
}
IntConstExpr* IntConstExpr::Clone() const { return new IntConstExpr(val, callKey); }
void IntConstExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

ConstExpr::ConstExpr(const std::string& v, int ck) : BasicExpr(kKind, ck), val(v) {}
std::string ConstExpr::ToString() const { return val + " "; }
ConstExpr* ConstExpr::Clone() const { return new ConstExpr(val, callKey); }
void ConstExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

StrExpr::StrExpr(const std::string& v, int ck) : BasicExpr(kKind, ck), val(v) {}
std::string StrExpr::ToString() const { return val + " "; }
StrExpr* StrExpr::Clone() const { return new StrExpr(val, callKey); }
void StrExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

StrStrExpr::StrStrExpr(const std::string& s1, const std::string& s2, int ck)
    : BasicExpr(kKind, ck), str1(s1), str2(s2) {}
std::string StrStrExpr::ToString() const { return str1 + " " + str2 + " "; }
StrStrExpr* StrStrExpr::Clone() const { return new StrStrExpr(str1, str2, callKey); }
void StrStrExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

EmptyExpr::EmptyExpr(int ck) : BasicExpr(kKind, ck) {}
// An absent expression still prints something, so its text differs from an empty string.
std::string EmptyExpr::ToString() const { return "() "; }
EmptyExpr* EmptyExpr::Clone() const { return new EmptyExpr(callKey); }
void EmptyExpr::Cleanup() { ZORVA_UNREACHABLE("a leaf expression owns no children to clean up"); }

// ---- compound kinds ----

BrackExpr::BrackExpr(const BasicExpr* a, const BasicExpr* i, int ck)
    : BasicExpr(kKind, ck), array(CloneOf(a)), index(CloneOf(i)) {}
// Frees the whole subtree. This suits only nodes that own their children: a canonical node shares
// them, and deleting it would free nodes still in use elsewhere.
BrackExpr::~BrackExpr() {
  delete array;
  delete index;
}
std::string BrackExpr::ToString() const {
  // For array a and index i the text is "a [ i ] ". Children are dereferenced unchecked, so no
  // node may be printed after its Cleanup or with a null child.
  return array->ToString() + "[ " + index->ToString() + "] ";
}
BrackExpr* BrackExpr::Clone() const { return new BrackExpr(array, index, callKey); }
void BrackExpr::Cleanup() {
  Drop(array);
  Drop(index);
}

ParExpr::ParExpr(const BasicExpr* p, const ExprList* a, int ck)
    : BasicExpr(kKind, ck), proc(CloneOf(p)), args(CloneOf(a)) {}
ParExpr::~ParExpr() {
  delete proc;
  delete args;
}
std::string ParExpr::ToString() const {
  // The argument list adds a blank of its own: f with a and b prints "f ( a , b  ) ", and f
  // without arguments prints "f (  ) ".
  return proc->ToString() + "( " + args->ToString() + ") ";
}
ParExpr* ParExpr::Clone() const { return new ParExpr(proc, args, callKey); }
void ParExpr::Cleanup() {
  Drop(proc);
  Drop(args);
}

DotExpr::DotExpr(const BasicExpr* e, const std::string& i, int ck)
    : BasicExpr(kKind, ck), expr(CloneOf(e)), id(i) {}
DotExpr::~DotExpr() { delete expr; }
std::string DotExpr::ToString() const { return expr->ToString() + ". " + id + " "; }
DotExpr* DotExpr::Clone() const { return new DotExpr(expr, id, callKey); }
void DotExpr::Cleanup() { Drop(expr); }

ArrowExpr::ArrowExpr(const BasicExpr* e, const std::string& i, int ck)
    : BasicExpr(kKind, ck), expr(CloneOf(e)), id(i) {}
ArrowExpr::~ArrowExpr() { delete expr; }
std::string ArrowExpr::ToString() const { return expr->ToString() + "-> " + id + " "; }
ArrowExpr* ArrowExpr::Clone() const { return new ArrowExpr(expr, id, callKey); }
void ArrowExpr::Cleanup() { Drop(expr); }

IncExpr::IncExpr(const BasicExpr* e, int t, int ck)
    : BasicExpr(kKind, ck), expr(nullptr), type(static_cast<short>(t)) {
  // Tests the int as passed, not the value narrowed to short. The child is cloned only afterwards:
  // a constructor left by an exception runs no destructor for its object, so an earlier clone
  // could be lost.
  ZORVA_ASSERT(IsIncKind(t));
  expr = CloneOf(e);
}
IncExpr::~IncExpr() { delete expr; }
std::string IncExpr::ToString() const {
  switch (type) {
    case Database::PRE_INC: return "++ " + expr->ToString();
    case Database::PRE_DEC: return "-- " + expr->ToString();
    // The postfix forms rely on the operand's trailing blank: x gives "x ++ ", against "++ x " for
    // the prefix form.
    case Database::POST_INC: return expr->ToString() + "++ ";
    case Database::POST_DEC: return expr->ToString() + "-- ";
    default: ZORVA_UNREACHABLE("an increment kind outside the four");
  }
  return "";
}
IncExpr* IncExpr::Clone() const { return new IncExpr(expr, type, callKey); }
void IncExpr::Cleanup() { Drop(expr); }

UnaryExpr::UnaryExpr(const BasicExpr* e, char o, int ck) : BasicExpr(kKind, ck), expr(nullptr), op(o) {
  ZORVA_ASSERT(IsUnaryOp(o));
  expr = CloneOf(e);
}
UnaryExpr::~UnaryExpr() { delete expr; }
std::string UnaryExpr::ToString() const { return std::string(1, op) + " " + expr->ToString(); }
UnaryExpr* UnaryExpr::Clone() const { return new UnaryExpr(expr, op, callKey); }
void UnaryExpr::Cleanup() { Drop(expr); }

// Must accept exactly the operators that OpString can print, because the constructor checks with
// this and ToString then relies on it. A new operator needs a case in both switches.
bool BinaryExpr::IsOperator(int o) {
  switch (o) {
    case '*': case '/': case '%': case '+': case '-': case SHL: case SHR:
    case '<': case '>': case LE: case GE: case EQ: case NE:
    case '&': case '^': case '|': case AND: case OR: case ',':
      return true;
    default:
      return false;
  }
}

std::string BinaryExpr::OpString(int o) {
  switch (o) {
    case '*': return "* ";
    case '/': return "/ ";
    case '%': return "% ";
    case '+': return "+ ";
    case '-': return "- ";
    case SHL: return "<< ";
    case SHR: return ">> ";
    case '<': return "< ";
    case '>': return "> ";
    case LE: return "<= ";
    case GE: return ">= ";
    case EQ: return "== ";
    case NE: return "!= ";
    case '&': return "& ";
    case '^': return "^ ";
    case '|': return "| ";
    case AND: return "&& ";
    case OR: return "|| ";
    case ',': return ", ";
    default: ZORVA_UNREACHABLE("an operator outside the parser's set");
  }
  return "";
}

BinaryExpr::BinaryExpr(const BasicExpr* l, const BasicExpr* r, short o, int ck)
    : BasicExpr(kKind, ck), lhs(nullptr), rhs(nullptr), op(o) {
  // As in the other nodes with an operator, the check precedes the cloning of the children.
  ZORVA_ASSERT(IsOperator(o));
  lhs = CloneOf(l);
  rhs = CloneOf(r);
}
BinaryExpr::~BinaryExpr() {
  delete lhs;
  delete rhs;
}
std::string BinaryExpr::ToString() const {
  // With a, LE and b this joins "a ", "<= " and "b " to "a <= b ".
  return lhs->ToString() + OpString(op) + rhs->ToString();
}
BinaryExpr* BinaryExpr::Clone() const { return new BinaryExpr(lhs, rhs, op, callKey); }
void BinaryExpr::Cleanup() {
  Drop(lhs);
  Drop(rhs);
}

QuestExpr::QuestExpr(const BasicExpr* c, const BasicExpr* t, const BasicExpr* e, int ck)
    : BasicExpr(kKind, ck), cond(CloneOf(c)), tval(CloneOf(t)), eval(CloneOf(e)) {}
QuestExpr::~QuestExpr() {
  delete cond;
  delete tval;
  delete eval;
}
std::string QuestExpr::ToString() const {
  return cond->ToString() + "? " + tval->ToString() + ": " + eval->ToString();
}
QuestExpr* QuestExpr::Clone() const { return new QuestExpr(cond, tval, eval, callKey); }
void QuestExpr::Cleanup() {
  Drop(cond);
  Drop(tval);
  Drop(eval);
}

AssignExpr::AssignExpr(const BasicExpr* l, const BasicExpr* r, int ck)
    : BasicExpr(kKind, ck), lhs(CloneOf(l)), rhs(CloneOf(r)) {}
AssignExpr::~AssignExpr() {
  delete lhs;
  delete rhs;
}
std::string AssignExpr::ToString() const { return lhs->ToString() + "= " + rhs->ToString(); }
AssignExpr* AssignExpr::Clone() const { return new AssignExpr(lhs, rhs, callKey); }
void AssignExpr::Cleanup() {
  Drop(lhs);
  Drop(rhs);
}

// ---- ExprList ----

std::string ExprList::ToString() const {
  std::string res;
  for (auto it = data.begin(); it != data.end(); ++it) {
    // The separator goes before every element but the first. One element a gives "a  " with two
    // blanks, and an empty list gives a single blank.
    if (it != data.begin()) res += ", ";
    res += (*it)->ToString();
  }
  return res + " ";
}


std::list<std::string> ExprList::ToStringList() const {
  std::list<std::string> res;
  // Trimming removes the trailing blank that ToString leaves, so "x " is returned as "x" and can
  // be compared with plain names.
  for (const BasicExpr* e : data) res.push_back(Util::TrimString(e->ToString()));
  return res;
}

// ---- Expr ----

std::string Expr::ToString() const { return data->ToString(); }

// A null handle is not an empty expression: it fails the assertion, while an EmptyExpr node
// answers true. Test IsNull first where a handle may be unset.
bool Expr::IsEmptyExpr() const {
  ZORVA_ASSERT(data != nullptr);
  return TryAs<EmptyExpr>(data) != nullptr;
}

bool Expr::IsIdExpr() const {
  ZORVA_ASSERT(data != nullptr);
  return TryAs<IdExpr>(data) != nullptr;
}

// Dereferences the node without a check, so the handle must not be null.
bool Expr::ContainsAnyLvalue(const std::set<std::string>& names) const {
  return data->ContainsAnyLvalue(names);
}

bool Expr::ContainsAnyLvalue(const std::list<std::string>& names) const {
  return data->ContainsAnyLvalue(names);
}

} // namespace zorva
