/*
 * Keeps one shared node for each distinct expression, so that asking twice for the same kind and
 * parts yields the same node. Each Get function searches the table of its kind and, on a miss,
 * builds a node, passes it to Register and stores the result; unary and binary expressions are
 * first offered to a folding step. Intern takes a node from elsewhere, such as a syntax tree, and
 * finds or builds its shared counterpart through the same functions. All tables are static and
 * shared by the whole program. The node tables only grow here, while the caches of derived results
 * can be emptied at any time.
 */
#include "ExprManager.h"

#include <typeinfo>

#include "NodeAssert.h"
#include "Util.h"

namespace zorva {

// Holds the address of each registered node; being in this set is what marks a node as shared.
std::unordered_set<const BasicExpr*> ExprManager::allExprs;
std::map<std::string, Expr> ExprManager::idExprs;
std::map<long long, Expr> ExprManager::intConstExprs;
std::map<std::string, Expr> ExprManager::constExprs;
std::map<std::string, Expr> ExprManager::strExprs;
std::map<std::pair<Expr, Expr>, Expr> ExprManager::brackExprs;
std::map<std::pair<Expr, std::list<Expr>>, Expr> ExprManager::parExprs;
std::map<std::pair<Expr, std::string>, Expr> ExprManager::dotExprs;
std::map<std::pair<Expr, std::string>, Expr> ExprManager::arrowExprs;
std::map<std::pair<Expr, char>, Expr> ExprManager::unaryExprs;
// Operand order is part of the key, so x + y and y + x have separate entries.
std::map<std::pair<std::pair<Expr, Expr>, short>, Expr> ExprManager::binaryExprs;
// From here to typeCache the maps and sets hold derived results, which ClearCaches drops. The
// tables above hold the nodes themselves and must survive it.
std::map<Expr, std::set<Expr>> ExprManager::equivalentCache;
std::map<Expr, std::set<Expr>> ExprManager::negatedCache;
std::map<Expr, std::set<Expr>> ExprManager::impliesCache;
std::map<Expr, std::set<Expr>> ExprManager::disjointCache;
std::set<ExprManager::Question> ExprManager::provenCache;
std::set<ExprManager::Question> ExprManager::refutedCache;
std::map<ExprManager::ReplaceKey, Expr> ExprManager::replaceFullyCache;
std::map<ExprManager::ReplaceKey, Expr> ExprManager::replaceCache;
std::map<Expr, int> ExprManager::typeCache;
const BasicExpr* ExprManager::emptyExpr = nullptr;
long long ExprManager::nextSerial = 0;

// Expects a new heap node whose operands are already set, once per node. Serial numbers rise in
// the order of registration, so an operand has a smaller one than the expression built on it.
Expr ExprManager::Register(BasicExpr* node) {
  node->callKey = -1;
  node->serial = nextSerial++;
  allExprs.insert(node);
  return Canon(node);
}

// A registered node comes back unchanged. For any other node the result is a shared counterpart,
// and e itself is neither registered nor altered, so it stays with the caller. Folding can make
// the result a different kind of node than e.
const BasicExpr* ExprManager::Intern(const BasicExpr* e) {
  ZASSERT(e != nullptr);
  if (allExprs.count(e) != 0) return e;
  // typeid compares the exact class, so a class derived from one of these kinds would end in the
  // error branch.
  const std::type_info& k = typeid(*e);
  Expr res;
  if (k == typeid(IdExpr)) {
    res = GetIdExpr(static_cast<const IdExpr*>(e)->id);
  } else if (k == typeid(IntConstExpr)) {
    res = GetIntConstExpr(static_cast<const IntConstExpr*>(e)->val);
  } else if (k == typeid(ConstExpr)) {
    res = GetConstExpr(static_cast<const ConstExpr*>(e)->val);
  } else if (k == typeid(StrExpr)) {
    res = GetStrExpr(static_cast<const StrExpr*>(e)->val);
  } else if (k == typeid(BrackExpr)) {
    const BrackExpr* b = static_cast<const BrackExpr*>(e);
    Expr a(b->array);
    Expr i(b->index);
    res = GetBrackExpr(a, i);
  } else if (k == typeid(ParExpr)) {
    const ParExpr* p = static_cast<const ParExpr*>(e);
    std::list<Expr> args;
    for (const BasicExpr* x : p->args->data) args.push_back(Expr(x));
    Expr callee(p->proc);
    res = GetParExpr(callee, args);
  } else if (k == typeid(DotExpr)) {
    const DotExpr* d = static_cast<const DotExpr*>(e);
    res = GetDotExpr(Expr(d->expr), d->id);
  } else if (k == typeid(ArrowExpr)) {
    const ArrowExpr* d = static_cast<const ArrowExpr*>(e);
    res = GetArrowExpr(Expr(d->expr), d->id);
  } else if (k == typeid(UnaryExpr)) {
    const UnaryExpr* u = static_cast<const UnaryExpr*>(e);
    res = GetUnaryExpr(Expr(u->expr), u->op);
  } else if (k == typeid(EmptyExpr)) {
    res = GetEmptyExpr();
  } else if (k == typeid(BinaryExpr)) {
    const BinaryExpr* b = static_cast<const BinaryExpr*>(e);
    Expr l(b->lhs);
    Expr r(b->rhs);
    res = GetBinaryExpr(l, r, b->op);
  } else {
    Util::Error("ERROR: illegal use of expression %s: check your source and specification "
                "files ...\n",
                e->ToString().c_str());
  }
  return res.GetExpr();
}

Expr ExprManager::GetIdExpr(const std::string& name) {
  auto it = idExprs.find(name);
  if (it != idExprs.end()) return it->second;
  Expr res = Register(new IdExpr(name, -1));
  idExprs[name] = res;
  return res;
}

// The value is the key, so the spellings 16 and 0x10 share one node.
Expr ExprManager::GetIntConstExpr(const long long& val) {
  auto it = intConstExprs.find(val);
  if (it != intConstExprs.end()) return it->second;
  Expr res = Register(new IntConstExpr(val, -1));
  intConstExprs[val] = res;
  return res;
}

// The text is the key, so "1.0" and "1.00" stay different nodes.
Expr ExprManager::GetConstExpr(const std::string& val) {
  auto it = constExprs.find(val);
  if (it != constExprs.end()) return it->second;
  Expr res = Register(new ConstExpr(val, -1));
  constExprs[val] = res;
  return res;
}

Expr ExprManager::GetStrExpr(const std::string& val) {
  auto it = strExprs.find(val);
  if (it != strExprs.end()) return it->second;
  Expr res = Register(new StrExpr(val, -1));
  strExprs[val] = res;
  return res;
}

Expr ExprManager::GetBrackExpr(const Expr& array, const Expr& index) {
  auto key = std::make_pair(array, index);
  auto it = brackExprs.find(key);
  if (it != brackExprs.end()) return it->second;
  // The constructor gets null operands and the fields are set afterwards, because the node must
  // point to the shared operands themselves. Calling Cleanup on such a node would delete operands
  // that other expressions still use.
  BrackExpr* n = new BrackExpr(nullptr, nullptr, -1);
  n->array = const_cast<BasicExpr*>(array.GetExpr());
  n->index = const_cast<BasicExpr*>(index.GetExpr());
  Expr res = Register(n);
  brackExprs[key] = res;
  return res;
}

Expr ExprManager::GetParExpr(const Expr& proc, const std::list<Expr>& args) {
  // The key holds the arguments in order, so f(x, y) and f(y, x) are different calls.
  auto key = std::make_pair(proc, args);
  auto it = parExprs.find(key);
  if (it != parExprs.end()) return it->second;
  ParExpr* n = new ParExpr(nullptr, nullptr, -1);
  n->proc = const_cast<BasicExpr*>(proc.GetExpr());
  // The list object is new for this node, but its elements are the shared argument nodes.
  n->args = new ExprList();
  for (const Expr& a : args) n->args->data.push_back(const_cast<BasicExpr*>(a.GetExpr()));
  Expr res = Register(n);
  parExprs[key] = res;
  return res;
}

Expr ExprManager::GetDotExpr(const Expr& expr, const std::string& id) {
  auto key = std::make_pair(expr, id);
  auto it = dotExprs.find(key);
  if (it != dotExprs.end()) return it->second;
  DotExpr* n = new DotExpr(nullptr, id, -1);
  n->expr = const_cast<BasicExpr*>(expr.GetExpr());
  Expr res = Register(n);
  dotExprs[key] = res;
  return res;
}

// A table separate from dotExprs keeps p->f and p.f apart, although their keys look alike.
Expr ExprManager::GetArrowExpr(const Expr& expr, const std::string& id) {
  auto key = std::make_pair(expr, id);
  auto it = arrowExprs.find(key);
  if (it != arrowExprs.end()) return it->second;
  ArrowExpr* n = new ArrowExpr(nullptr, id, -1);
  n->expr = const_cast<BasicExpr*>(expr.GetExpr());
  Expr res = Register(n);
  arrowExprs[key] = res;
  return res;
}

Expr ExprManager::GetEmptyExpr() {
  // Made on first use; later calls wrap the same node again.
  if (emptyExpr == nullptr) emptyExpr = Register(new EmptyExpr(-1)).GetExpr();
  return Canon(emptyExpr);
}

Expr ExprManager::GetUnaryExpr(const Expr& expr, char op) {
  auto key = std::make_pair(expr, op);
  auto it = unaryExprs.find(key);
  if (it != unaryExprs.end()) return it->second;
  // A null result means that nothing could be folded and a real node is needed.
  Expr res = FoldUnary(expr, op);
  if (!res.IsNull()) {
    // The folded result is handed out as a shared node, so it must be registered already; a stray
    // node would break the one-node rule.
    ZASSERT(allExprs.count(res.GetExpr()) != 0);
  } else {
    UnaryExpr* n = new UnaryExpr(nullptr, op, -1);
    n->expr = const_cast<BasicExpr*>(expr.GetExpr());
    res = Register(n);
  }
  // A folded result is stored under the unfolded operands, so the next request skips the folding.
  unaryExprs[key] = res;
  return res;
}

Expr ExprManager::GetBinaryExpr(const Expr& lhs, const Expr& rhs, short op) {
  auto key = std::make_pair(std::make_pair(lhs, rhs), op);
  auto it = binaryExprs.find(key);
  if (it != binaryExprs.end()) return it->second;
  // Works as in GetUnaryExpr: null asks for a new node, and anything else must already be
  // registered.
  Expr res = FoldBinary(lhs, rhs, op);
  if (!res.IsNull()) {
    ZASSERT(allExprs.count(res.GetExpr()) != 0);
  } else {
    BinaryExpr* n = new BinaryExpr(nullptr, nullptr, op, -1);
    n->lhs = const_cast<BasicExpr*>(lhs.GetExpr());
    n->rhs = const_cast<BasicExpr*>(rhs.GetExpr());
    res = Register(n);
  }
  binaryExprs[key] = res;
  return res;
}

// Nodes and their tables stay, so Expr values held elsewhere remain valid. The cost of a call is
// that later questions are worked out again.
void ExprManager::ClearCaches() {
  equivalentCache.clear();
  negatedCache.clear();
  impliesCache.clear();
  disjointCache.clear();
  provenCache.clear();
  refutedCache.clear();
  replaceFullyCache.clear();
  replaceCache.clear();
  typeCache.clear();
}

} // namespace zorva
