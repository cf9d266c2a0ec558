/*
 * Hash-conses expression trees: a builder looks its operands up in a map and creates a node only
 * on a miss, so asking twice for the same parts yields the same pointer. Foreign trees enter
 * through the Expr constructor, which calls Intern; Intern wraps each child in an Expr, and so
 * rebuilds the tree bottom-up through the builders. Unary and binary requests are first offered to
 * the folding rules, so the node returned may differ in kind and operator from the one asked for.
 * New nodes pass through Register, which numbers them.
 */
#include "ExprManager.h"

#include "Util.h"

namespace zorva {

const BasicExpr* ExprManager::emptyExpr = nullptr;

ExprManager::Registry& ExprManager::reg() {
  // Held by pointer and not deleted, so no destructor empties the maps at exit while other static
  // objects may still use expressions.
  static Registry* r = new Registry();
  return *r;
}
long long ExprManager::nextSerial = 0;

Expr ExprManager::Register(BasicExpr* node) {
  node->callKey = -1;
  // Operands are registered before the node that holds them, so a child's serial is smaller than
  // its parent's.
  node->serial = nextSerial++;
  reg().allExprs.insert(node);
  return Canon(node);
}

const BasicExpr* ExprManager::Intern(const BasicExpr* e) {
  ZORVA_ASSERT(e != nullptr);
  // Membership goes by address: an equal tree built elsewhere misses here and is rebuilt, while a
  // canonical node ends the recursion at once.
  if (reg().allExprs.count(e) != 0) return e;
  Expr res;
  switch (e->Kind()) {
    case ExprKind::kId:
      res = GetIdExpr(e->AsId()->id);
      break;
    case ExprKind::kIntConst:
      res = GetIntConstExpr(e->AsIntConst()->val);
      break;
    case ExprKind::kConst:
      res = GetConstExpr(e->AsConst()->val);
      break;
    case ExprKind::kStr:
      res = GetStrExpr(e->AsStr()->val);
      break;
    case ExprKind::kBrack: {
      const BrackExpr* b = e->AsBrack();
      Expr a(b->array);
      Expr i(b->index);
      res = GetBrackExpr(a, i);
      break;
    }
    case ExprKind::kPar: {
      const ParExpr* p = e->AsPar();
      std::list<Expr> args;
      for (const BasicExpr* x : p->args->data) args.push_back(Expr(x));
      Expr callee(p->proc);
      res = GetParExpr(callee, args);
      break;
    }
    case ExprKind::kDot:
      res = GetDotExpr(Expr(e->AsDot()->expr), e->AsDot()->id);
      break;
    case ExprKind::kArrow:
      res = GetArrowExpr(Expr(e->AsArrow()->expr), e->AsArrow()->id);
      break;
    case ExprKind::kUnary:
      res = GetUnaryExpr(Expr(e->AsUnary()->expr), e->AsUnary()->op);
      break;
    case ExprKind::kEmpty:
      res = GetEmptyExpr();
      break;
    case ExprKind::kBinary: {
      const BinaryExpr* b = e->AsBinary();
      Expr l(b->lhs);
      Expr r(b->rhs);
      // Folding may change the kind: a foreign 2 + 3 comes back as the integer constant 5.
      res = GetBinaryExpr(l, r, b->op);
      break;
    }
    case ExprKind::kStrStr:
    case ExprKind::kStmt:
    case ExprKind::kInc:
    case ExprKind::kQuest:
    case ExprKind::kAssign:
      Util::Error("ERROR: illegal use of expression %s: check your source and specification "
                  "files ...\n",
                  e->ToString().c_str());
  }
  return res.GetExpr();
}

Expr ExprManager::GetIdExpr(const std::string& name) {
  auto it = reg().idExprs.find(name);
  if (it != reg().idExprs.end()) return it->second;
  Expr res = Register(new IdExpr(name, -1));
  reg().idExprs[name] = res;
  return res;
}

Expr ExprManager::GetIntConstExpr(const long long& val) {
  auto it = reg().intConstExprs.find(val);
  if (it != reg().intConstExprs.end()) return it->second;
  Expr res = Register(new IntConstExpr(val, -1));
  reg().intConstExprs[val] = res;
  return res;
}

// Keyed by text, so two spellings of one value remain separate nodes.
Expr ExprManager::GetConstExpr(const std::string& val) {
  auto it = reg().constExprs.find(val);
  if (it != reg().constExprs.end()) return it->second;
  Expr res = Register(new ConstExpr(val, -1));
  reg().constExprs[val] = res;
  return res;
}

Expr ExprManager::GetStrExpr(const std::string& val) {
  auto it = reg().strExprs.find(val);
  if (it != reg().strExprs.end()) return it->second;
  Expr res = Register(new StrExpr(val, -1));
  reg().strExprs[val] = res;
  return res;
}

Expr ExprManager::GetBrackExpr(const Expr& array, const Expr& index) {
  auto key = std::make_pair(array, index);
  auto it = reg().brackExprs.find(key);
  if (it != reg().brackExprs.end()) return it->second;
  BrackExpr* n = new BrackExpr(nullptr, nullptr, -1);
  // Children are shared with other parents despite the cast; changing one through this pointer
  // would alter those expressions too and leave the map keys wrong.
  n->array = const_cast<BasicExpr*>(array.GetExpr());
  n->index = const_cast<BasicExpr*>(index.GetExpr());
  Expr res = Register(n);
  reg().brackExprs[key] = res;
  return res;
}

Expr ExprManager::GetParExpr(const Expr& proc, const std::list<Expr>& args) {
  auto key = std::make_pair(proc, args);
  auto it = reg().parExprs.find(key);
  if (it != reg().parExprs.end()) return it->second;
  ParExpr* n = new ParExpr(nullptr, nullptr, -1);
  n->proc = const_cast<BasicExpr*>(proc.GetExpr());
  // A call without arguments gets an empty list, not null; Intern walks the list unchecked.
  n->args = new ExprList();
  for (const Expr& a : args) n->args->data.push_back(const_cast<BasicExpr*>(a.GetExpr()));
  Expr res = Register(n);
  reg().parExprs[key] = res;
  return res;
}

Expr ExprManager::GetDotExpr(const Expr& expr, const std::string& id) {
  auto key = std::make_pair(expr, id);
  auto it = reg().dotExprs.find(key);
  if (it != reg().dotExprs.end()) return it->second;
  DotExpr* n = new DotExpr(nullptr, id, -1);
  n->expr = const_cast<BasicExpr*>(expr.GetExpr());
  Expr res = Register(n);
  reg().dotExprs[key] = res;
  return res;
}

Expr ExprManager::GetArrowExpr(const Expr& expr, const std::string& id) {
  auto key = std::make_pair(expr, id);
  // Kept apart from dotExprs, whose keys have the same type; in one map x.f and x->f would
  // collide.
  auto it = reg().arrowExprs.find(key);
  if (it != reg().arrowExprs.end()) return it->second;
  ArrowExpr* n = new ArrowExpr(nullptr, id, -1);
  n->expr = const_cast<BasicExpr*>(expr.GetExpr());
  Expr res = Register(n);
  reg().arrowExprs[key] = res;
  return res;
}

Expr ExprManager::GetEmptyExpr() {
  if (emptyExpr == nullptr) emptyExpr = Register(new EmptyExpr(-1)).GetExpr();
  return Canon(emptyExpr);
}

Expr ExprManager::GetUnaryExpr(const Expr& expr, char op) {
  auto key = std::make_pair(expr, op);
  auto it = reg().unaryExprs.find(key);
  if (it != reg().unaryExprs.end()) return it->second;
  // The key is stored only after folding, so a rule that led back to the same operand and operator
  // would recurse without end. Example: !(a < 5) becomes 5 <= a, then 4 < a, and that node is
  // stored under the original request.
  Expr res = FoldUnary(expr, op);
  if (!res.IsNull()) {
    ZORVA_ASSERT(reg().allExprs.count(res.GetExpr()) != 0);
  } else {
    UnaryExpr* n = new UnaryExpr(nullptr, op, -1);
    n->expr = const_cast<BasicExpr*>(expr.GetExpr());
    res = Register(n);
  }
  reg().unaryExprs[key] = res;
  return res;
}

Expr ExprManager::GetBinaryExpr(const Expr& lhs, const Expr& rhs, short op) {
  auto key = std::make_pair(std::make_pair(lhs, rhs), op);
  auto it = reg().binaryExprs.find(key);
  if (it != reg().binaryExprs.end()) return it->second;
  // Folding gathers constants on one side: (x + 3) - 5 becomes -5 + (x + 3), then -2 + x. Without
  // a constant operand the order stays, so x + y and y + x are distinct nodes.
  Expr res = FoldBinary(lhs, rhs, op);
  if (!res.IsNull()) {
    ZORVA_ASSERT(reg().allExprs.count(res.GetExpr()) != 0);
  } else {
    BinaryExpr* n = new BinaryExpr(nullptr, nullptr, op, -1);
    n->lhs = const_cast<BasicExpr*>(lhs.GetExpr());
    n->rhs = const_cast<BasicExpr*>(rhs.GetExpr());
    res = Register(n);
  }
  reg().binaryExprs[key] = res;
  return res;
}

// Drops derived answers but keeps the nodes, since live handles point at them. Needed after a
// change of Database::CHECK_INVALID_PTR_DEREF, because typeCache holds results computed under the
// old setting.
void ExprManager::ClearCaches() {
  reg().equivalentCache.clear();
  reg().negatedCache.clear();
  reg().impliesCache.clear();
  reg().disjointCache.clear();
  reg().provenCache.clear();
  reg().refutedCache.clear();
  reg().replaceFullyCache.clear();
  reg().replaceCache.clear();
  reg().typeCache.clear();
  reg().validCache.clear();
  reg().unsatCache.clear();
}

// The handle interns its node.
Expr::Expr(const BasicExpr* e) : data(nullptr) {
  ZORVA_ASSERT(e != nullptr);
  // The handle may hold a different node from e; Intern neither stores nor frees a foreign e.
  data = ExprManager::Intern(e);
}

} // namespace zorva
