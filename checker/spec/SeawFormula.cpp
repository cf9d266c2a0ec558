// SE-AW formula nodes and handles.
#include "SeawFormula.h"

#include "Util.h"

namespace zorva {

namespace {

// Deep copies in the given order, which matters because marker k of an operator stands for args[k
// - 1]. The elements must be non-null, since each is dereferenced.
std::vector<BasicSeaw*> CopyArgs(const std::vector<BasicSeaw*>& as) {
  std::vector<BasicSeaw*> out;
  out.reserve(as.size());
  for (const BasicSeaw* a : as) out.push_back(new BasicSeaw(*a));
  return out;
}

}  // namespace

BasicSeaw::BasicSeaw(const Expr& e) : type(SEAW_PROP), expr(e) {}

BasicSeaw::BasicSeaw(const std::set<Action>& a) : type(SEAW_ACTS), acts(a) {}

BasicSeaw::BasicSeaw(const BasicSeaw* f) : type(SEAW_NOT) {
  ZORVA_ASSERT(f != nullptr);
  args.push_back(new BasicSeaw(*f));
  SetDepth();
}

BasicSeaw::BasicSeaw(int t, const BasicSeaw* a, const BasicSeaw* b) : type(t) {
  ZORVA_ASSERT(t == SEAW_AND || t == SEAW_OR);
  ZORVA_ASSERT(a != nullptr && b != nullptr);
  args.push_back(new BasicSeaw(*a));
  args.push_back(new BasicSeaw(*b));
  SetDepth();
}

BasicSeaw::BasicSeaw(const std::string& op, const std::list<BasicSeaw*>& a)
    : type(SEAW_OMEGA_OP), opName(op) {
  for (const BasicSeaw* x : a) args.push_back(new BasicSeaw(*x));
  SetDepth();
}

BasicSeaw::BasicSeaw(int t, const Expr& e, const std::set<Action>& a, const std::string& op,
                     const std::vector<BasicSeaw*>& as)
    : type(t), expr(e), acts(a), opName(op), args(CopyArgs(as)) {
  SetDepth();
}

BasicSeaw::BasicSeaw(const BasicSeaw& o)
    : type(o.type),
      expr(o.expr),
      acts(o.acts),
      opName(o.opName),
      args(CopyArgs(o.args)),
      depth(o.depth) {}

BasicSeaw& BasicSeaw::operator=(const BasicSeaw& o) {
  if (this == &o) return *this;
  std::vector<BasicSeaw*> copy = CopyArgs(o.args);
  Cleanup();
  type = o.type;
  expr = o.expr;
  acts = o.acts;
  opName = o.opName;
  args = std::move(copy);
  depth = o.depth;
  return *this;
}

BasicSeaw::~BasicSeaw() { Cleanup(); }

void BasicSeaw::Cleanup() {
  for (BasicSeaw* a : args) delete a;
  args.clear();
  // Without operands the node counts as a leaf again. The other fields keep their values, so
  // assignment overwrites them after this call.
  depth = 1;
}

void BasicSeaw::SetDepth() {
  // Reads the direct operands only, so their depths must be right first. An AND of two leaves gets
  // 1 + 1 = 2, and a NOT over it gets 3.
  int d = 0;
  for (const BasicSeaw* a : args)
    if (a->depth > d) d = a->depth;
  depth = d + 1;
}

std::string BasicSeaw::ToString() const {
  std::string s;
  switch (type) {
    case SEAW_PROP:
      return "[ " + expr.ToString() + "]";
    case SEAW_ACTS:
      s = "{";
      for (const Action& a : acts) {
        // The opening brace is already in s, so a length above 1 means that an action precedes
        // this one; a and b give {a,b}.
        if (s.size() > 1) s += ",";
        s += a.ToString();
      }
      return s + "}";
    case SEAW_AND:
      return args[0]->ToString() + " & " + args[1]->ToString();
    case SEAW_OR:
      return args[0]->ToString() + " | " + args[1]->ToString();
    case SEAW_NOT:
      return "! " + args[0]->ToString();
    case SEAW_OMEGA_OP:
      s = "<A>" + opName + "(";
      for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) s += ",";
        s += args[i]->ToString();
      }
      return s + ")";
    default:
      break;
  }
  // The negated literal is false, so a node that gets here, such as one of type SEAW_NONE, fails
  // the assertion.
  ZORVA_ASSERT(!"SE-AW node of no printable kind");
  return s;
}

void BasicSeaw::ComputeOpsToArgs(std::list<std::pair<std::string, size_t>>& out) const {
  // Repeated uses are not merged, and an outer application comes before those in its arguments:
  // OP::G over OP::F of a proposition gives (OP::G, 1), then (OP::F, 1).
  if (type == SEAW_OMEGA_OP) out.emplace_back(opName, args.size());
  for (const BasicSeaw* a : args) a->ComputeOpsToArgs(out);
}

void BasicSeaw::GetProps(std::set<Expr>& out) const {
  if (type == SEAW_PROP) out.insert(expr);
  for (const BasicSeaw* a : args) a->GetProps(out);
}

// Walks the tree with an explicit stack. An action set only raises the flag, since an application
// found later must still make the answer false: {a} & p is a move formula, but p alone and {a} &
// OP::F(p) are not.
bool BasicSeaw::IsMoveFormula() const {
  bool acts = false;
  std::vector<const BasicSeaw*> stack{this};
  while (!stack.empty()) {
    const BasicSeaw* n = stack.back();
    stack.pop_back();
    if (n->type == SEAW_OMEGA_OP) return false;
    if (n->type == SEAW_ACTS) acts = true;
    stack.insert(stack.end(), n->args.begin(), n->args.end());
  }
  return acts;
}

void BasicSeaw::GetActions(std::set<Action>& out) const {
  // There is no type test as in GetProps: the constructors of the other kinds leave acts empty,
  // except the field-wise one, which stores the set it is given.
  out.insert(acts.begin(), acts.end());
  for (const BasicSeaw* a : args) a->GetActions(out);
}

SeawFormula::SeawFormula(const BasicSeaw* f) : seaw(f ? new BasicSeaw(*f) : nullptr) {}

SeawFormula::SeawFormula(const SeawFormula& o)
    : seaw(o.seaw ? new BasicSeaw(*o.seaw) : nullptr) {}

SeawFormula& SeawFormula::operator=(const SeawFormula& o) {
  if (this == &o) return *this;
  BasicSeaw* copy = o.seaw ? new BasicSeaw(*o.seaw) : nullptr;
  delete seaw;
  seaw = copy;
  return *this;
}

SeawFormula::~SeawFormula() { delete seaw; }

void SeawFormula::ComputeOpsToArgs(std::list<std::pair<std::string, size_t>>& out) const {
  // An empty handle fails here, whereas GetProps and GetActions accept it and add nothing.
  ZORVA_ASSERT(seaw != nullptr);
  seaw->ComputeOpsToArgs(out);
}

void SeawFormula::GetProps(std::set<Expr>& out) const {
  if (seaw) seaw->GetProps(out);
}

void SeawFormula::GetActions(std::set<Action>& out) const {
  if (seaw) seaw->GetActions(out);
}

}  // namespace zorva
