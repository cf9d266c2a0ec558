// Formula nodes and the formula handle.
#include "LtlFormula.h"

#include "Util.h"

namespace zorva {

namespace {

// Builds, copies, prints and frees LTL formula trees, and wraps registered nodes in a comparable
// handle. Working trees copy their operands through this function and delete them again, while
// canonical nodes share theirs. LtlFormula passes a tree to LtlManager::Register and keeps only
// the node it returns, so its queries run on registered nodes. A copy is a working tree even when
// its source is canonical, and a null operand stays null.
const BasicLtl* Copy(const BasicLtl* l) {
  return l == nullptr ? nullptr : new BasicLtl(l->type, l->prop, l->act, l->lhs, l->rhs);
}

bool IsUnaryKind(int t) {
  return t == BasicLtl::LTL_NOT || t == BasicLtl::LTL_X || t == BasicLtl::LTL_G ||
         t == BasicLtl::LTL_F;
}

bool IsBinaryKind(int t) {
  return t == BasicLtl::LTL_AND || t == BasicLtl::LTL_OR || t == BasicLtl::LTL_U ||
         t == BasicLtl::LTL_R;
}

}  // namespace

BasicLtl::BasicLtl(const Expr& e)
    : type(LTL_PROP), prop(e), act(), lhs(nullptr), rhs(nullptr) {}

BasicLtl::BasicLtl(const Action& a)
    : type(LTL_ACTION), prop(), act(a), lhs(nullptr), rhs(nullptr) {}

BasicLtl::BasicLtl(int t, const BasicLtl* l) : type(t), prop(), act(), lhs(nullptr), rhs(nullptr) {
  // Checked before copying, while both operand pointers are still null.
  ZORVA_ASSERT(IsUnaryKind(t) && l != nullptr);
  lhs = Copy(l);
  SetDepth();
}

BasicLtl::BasicLtl(int t, const BasicLtl* l, const BasicLtl* r)
    : type(t), prop(), act(), lhs(nullptr), rhs(nullptr) {
  ZORVA_ASSERT(IsBinaryKind(t) && l != nullptr && r != nullptr);
  lhs = Copy(l);
  rhs = Copy(r);
  SetDepth();
}

// Does not check the kind and accepts null operands, because Copy uses it for leaves as well. The
// recursion runs through Copy on each operand.
BasicLtl::BasicLtl(int t, const Expr& e, const Action& a, const BasicLtl* l, const BasicLtl* r)
    : type(t), prop(e), act(a), lhs(Copy(l)), rhs(Copy(r)) {
  SetDepth();
}

// Keeps the operand pointers as given and clears owner, so the destructor leaves shared nodes
// alone.
BasicLtl::BasicLtl(Canonical, int t, const Expr& e, const Action& a, const BasicLtl* l,
                   const BasicLtl* r)
    : type(t), prop(e), act(a), lhs(l), rhs(r), owner(false) {
  SetDepth();
}

BasicLtl::~BasicLtl() {
  if (!owner) return;
  delete lhs;
  delete rhs;
}

// Reads only the direct operands, so their depths must already be right. A leaf is 1, G over it is
// 2, and an U of a leaf and that G is 3.
void BasicLtl::SetDepth() {
  int d = 0;
  if (lhs != nullptr) d = lhs->depth;
  if (rhs != nullptr && rhs->depth > d) d = rhs->depth;
  depth = d + 1;
}

std::string BasicLtl::ToString() const {
  switch (type) {
    case LTL_PROP: return Util::TrimString(prop.ToString());
    case LTL_ACTION: return Action(act).ToString();
    case LTL_NOT: return "! " + lhs->ToString();
    case LTL_X: return "X " + lhs->ToString();
    case LTL_G: return "G " + lhs->ToString();
    case LTL_F: return "F " + lhs->ToString();
    case LTL_AND: return lhs->ToString() + " & " + rhs->ToString();
    case LTL_OR: return lhs->ToString() + " | " + rhs->ToString();
    case LTL_U: return lhs->ToString() + " U " + rhs->ToString();
    case LTL_R: return lhs->ToString() + " R " + rhs->ToString();
    default: break;
  }
  ZORVA_ASSERT(false && "formula kind");
  return "";
}

LtlFormula::LtlFormula(const BasicLtl* l) : node(nullptr) {
  ZORVA_ASSERT(l != nullptr);
  node = LtlManager::Register(l);
}

bool LtlFormula::operator<(const LtlFormula& o) const {
  // Null sorts before every node and two nulls are equivalent, which keeps the order valid for
  // sets and maps.
  if (node == nullptr || o.node == nullptr) return node == nullptr && o.node != nullptr;
  return node->GetSerial() < o.node->GetSerial();
}

// The handle must not be null here.
std::string LtlFormula::ToString() const { return node->ToString(); }

void LtlFormula::GetAssignActExprs(std::set<std::pair<Expr, Expr>>& out) const {
  ActionManager::GetAssignActExprs(LtlManager::GetActions(*this), out);
}

void LtlFormula::GetRetActExprs(std::set<Expr>& out) const {
  ActionManager::GetRetActExprs(LtlManager::GetActions(*this), out);
}

void LtlFormula::GetReturnActions(const Expr& retExpr, const std::list<std::string>& names,
                                  const std::set<Expr>& facts, std::set<Action>& out) const {
  ActionManager::GetReturnActions(LtlManager::GetActions(*this), retExpr, names, facts, out);
}

void LtlFormula::GetAssignActions(const Expr& lhs, const Expr& rhs,
                                  const std::list<std::string>& names,
                                  const std::set<Expr>& facts, std::set<Action>& out) const {
  ActionManager::GetAssignActions(LtlManager::GetActions(*this), lhs, rhs, names, facts, out);
}

}  // namespace zorva
