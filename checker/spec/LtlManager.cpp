// The registry of canonical formulas: hash-consing, named formulas, atom
// queries and rewritings.
#include <vector>

#include "ExprManager.h"
#include "LtlFormula.h"
#include "Util.h"

namespace zorva {

// The tables form the shared state of the registry. allLtls holds the canonical nodes, the four
// maps after it lead from a leaf value or from operand serials and a kind to the node built for
// them, and the two caches hold atom queries. The getters look here before they call NewNode, so
// equal requests yield the same pointer and a serial can stand for a whole subformula in a key.
std::map<std::string, const BasicLtl*> LtlManager::formulaTable;
std::set<const BasicLtl*, LtlManager::BySerial> LtlManager::allLtls;
std::map<Expr, const BasicLtl*> LtlManager::propLtls;
std::map<Action, const BasicLtl*> LtlManager::actionLtls;
std::map<std::pair<long long, int>, const BasicLtl*> LtlManager::unaryLtls;
std::map<std::tuple<long long, long long, int>, const BasicLtl*> LtlManager::pairLtls;
// Props and actions need separate caches because the key is the node serial alone, and the same
// node can be asked for both.
std::map<long long, std::set<Expr>> LtlManager::propsCache;
std::map<long long, std::set<Action>> LtlManager::actionsCache;
long long LtlManager::nextSerial = 0;

namespace {

using L = BasicLtl;

bool IsLeaf(const BasicLtl* l) { return l->type == L::LTL_PROP || l->type == L::LTL_ACTION; }

bool IsUnary(int t) { return t == L::LTL_NOT || t == L::LTL_X || t == L::LTL_G || t == L::LTL_F; }

bool IsBinary(int t) { return t == L::LTL_AND || t == L::LTL_OR || t == L::LTL_U || t == L::LTL_R; }

// The handle of a canonical node.
LtlFormula H(const BasicLtl* l) { return LtlFormula(l); }

// The field values of the leaves of type leafType under g, memoised by
// node serial.
template <class T>
const std::set<T>& LeavesOf(const BasicLtl* g, std::map<long long, std::set<T>>& cache,
                            int leafType, T BasicLtl::*field) {
  // A shared subformula is walked once per cache. A leaf of the other kind yields an empty set,
  // which is cached as well.
  auto it = cache.find(g->GetSerial());
  if (it != cache.end()) return it->second;
  std::set<T> res;
  if (g->type == leafType) {
    res.insert(g->*field);
  } else if (!IsLeaf(g)) {
    ZORVA_ASSERT(IsUnary(g->type) || IsBinary(g->type));
    res = LeavesOf(g->lhs, cache, leafType, field);
    if (IsBinary(g->type)) {
      // The reference stays usable because std::map does not move its elements on insertion. For p
      // & q with leaf type LTL_PROP, the copy of {p} taken from the left is extended here with
      // {q}.
      const std::set<T>& r = LeavesOf(g->rhs, cache, leafType, field);
      res.insert(r.begin(), r.end());
    }
  }
  // The result is a reference to the stored set, not to the local one, so callers may keep it
  // while further formulas are queried.
  return cache[g->GetSerial()] = res;
}

}  // namespace

bool LtlManager::IsCanonical(const BasicLtl* l) {
  // The lookup goes by the ordering of the set, which can match a different node. Comparing the
  // pointers makes sure that l itself is the registered one.
  auto it = allLtls.find(l);
  return it != allLtls.end() && *it == l;
}

const BasicLtl* LtlManager::NewNode(int t, const Expr& e, const Action& a, const BasicLtl* l,
                                    const BasicLtl* r) {
  BasicLtl* n = new BasicLtl(BasicLtl::Canonical(), t, e, a, l, r);
  // The serial has to be set before the insertion, since the set orders its nodes by it. Changing
  // it afterwards would corrupt the order and the serial keys of the other tables.
  n->serial = nextSerial++;
  allLtls.insert(n);
  return n;
}

// Rebuilds a working tree bottom-up through the getters, so that a canonical node refers to
// canonical operands. The input is neither stored nor freed here. The result can be smaller than
// the input, because GetUnaryLtl removes double negations and negated constants.
const BasicLtl* LtlManager::Register(const BasicLtl* l) {
  if (IsCanonical(l)) return l;
  if (l->type == L::LTL_PROP) return GetPropLtl(l->prop).GetLtl();
  if (l->type == L::LTL_ACTION) return GetActionLtl(l->act).GetLtl();
  if (IsUnary(l->type)) return GetUnaryLtl(H(Register(l->lhs)), l->type).GetLtl();
  ZORVA_ASSERT(IsBinary(l->type));
  // The right operand is registered first, which gives its new nodes the lower serials. Swapping
  // these two lines would change the numbering and with it the order in which nodes are kept in
  // allLtls.
  const BasicLtl* r = Register(l->rhs);
  const BasicLtl* f = Register(l->lhs);
  return GetBinaryLtl(H(f), H(r), l->type).GetLtl();
}

// Expressions are matched by the ordering of Expr and not by proof, so two equivalent but
// different expressions get two leaves.
LtlFormula LtlManager::GetPropLtl(const Expr& e) {
  auto it = propLtls.find(e);
  if (it != propLtls.end()) return H(it->second);
  const BasicLtl* n = NewNode(L::LTL_PROP, e, Action(), nullptr, nullptr);
  propLtls[e] = n;
  return H(n);
}

LtlFormula LtlManager::GetActionLtl(const Action& a) {
  auto it = actionLtls.find(a);
  if (it != actionLtls.end()) return H(it->second);
  const BasicLtl* n = NewNode(L::LTL_ACTION, Expr(), a, nullptr, nullptr);
  actionLtls[a] = n;
  return H(n);
}

// True and false are not kinds of their own but the propositions 1 and 0. They go through the same
// table as other propositions, so repeated calls give the same node.
LtlFormula LtlManager::TrueLeaf() { return GetPropLtl(ExprManager::GetIntConstExpr(1)); }

LtlFormula LtlManager::FalseLeaf() { return GetPropLtl(ExprManager::GetIntConstExpr(0)); }

// Returns the one node for this operand and kind, simplifying negations on the way. The operand
// must be canonical, because its serial is the key. X, G and F are built as they are asked for.
LtlFormula LtlManager::GetUnaryLtl(const LtlFormula& f, int type) {
  const BasicLtl* g = f.GetLtl();
  auto key = std::make_pair(g->GetSerial(), type);
  auto it = unaryLtls.find(key);
  if (it != unaryLtls.end()) return H(it->second);
  const BasicLtl* res = nullptr;
  // A negation of !p gives back p, a negation of a provably valid proposition gives the false
  // leaf, and one of an unsatisfiable proposition gives the true leaf. So a request for LTL_NOT
  // may return a node of another kind, and callers have to look at the type of the result.
  if (type == L::LTL_NOT) {
    if (g->type == L::LTL_NOT)
      res = g->lhs;
    else if (g->type == L::LTL_PROP && ExprManager::ProveValid(g->prop))
      res = FalseLeaf().GetLtl();
    else if (g->type == L::LTL_PROP && ExprManager::ProveUnsat(g->prop))
      res = TrueLeaf().GetLtl();
    if (res != nullptr) ZORVA_ASSERT(IsCanonical(res));
  }
  if (res == nullptr) res = NewNode(type, Expr(), Action(), g, nullptr);
  // Simplified results are stored too, so the prover is not asked again when the same proposition
  // is negated later.
  unaryLtls[key] = res;
  return H(res);
}

LtlFormula LtlManager::GetBinaryLtl(const LtlFormula& l, const LtlFormula& r, int type) {
  const long long ls = l.GetLtl()->GetSerial(), rs = r.GetLtl()->GetSerial();
  auto it = pairLtls.find(std::make_tuple(ls, rs, type));
  if (it != pairLtls.end()) return H(it->second);
  const bool commutes = type == L::LTL_AND || type == L::LTL_OR;
  // For & and | both operand orders must lead to one node. With operands of serials 3 and 5, a
  // first request for (3, 5) misses both keys and builds a node with left 5 and right 3 under the
  // key (5, 3). A later (5, 3) hits the first lookup and a later (3, 5) hits the second one.
  if (commutes) {
    it = pairLtls.find(std::make_tuple(rs, ls, type));
    if (it != pairLtls.end()) return H(it->second);
    // A new conjunction or disjunction keeps its operands swapped.
    const BasicLtl* n = NewNode(type, Expr(), Action(), r.GetLtl(), l.GetLtl());
    pairLtls[std::make_tuple(rs, ls, type)] = n;
    return H(n);
  }
  // U and R depend on the order of their operands, so the node keeps them as given and there is
  // one key per order.
  const BasicLtl* n = NewNode(type, Expr(), Action(), l.GetLtl(), r.GetLtl());
  pairLtls[std::make_tuple(ls, rs, type)] = n;
  return H(n);
}

LtlFormula LtlManager::NegateLtl(const LtlFormula& f) { return GetUnaryLtl(f, L::LTL_NOT); }

std::string LtlManager::DefinitionProblem(const std::string& name) {
  if (formulaTable.count(name) == 0) return "";
  return "ERROR: LTL formula with name " + name + " multiply defined ...\n";
}

void LtlManager::AddLtlFormula(const std::string& name, const LtlFormula& f) {
  // The check has to precede the assignment below, which would otherwise replace the earlier
  // definition without a report.
  const std::string problem = DefinitionProblem(name);
  if (!problem.empty()) Util::Error(problem);
  formulaTable[name] = f.GetLtl();
}

LtlFormula LtlManager::GetLtlFormula(const std::string& name) {
  auto it = formulaTable.find(name);
  if (it == formulaTable.end()) Util::Error("ERROR: undefined formula " + name + " ...\n");
  return H(it->second);
}

const std::set<Expr>& LtlManager::GetProps(const LtlFormula& f) {
  return LeavesOf(f.GetLtl(), propsCache, L::LTL_PROP, &BasicLtl::prop);
}

const std::set<Action>& LtlManager::GetActions(const LtlFormula& f) {
  return LeavesOf(f.GetLtl(), actionsCache, L::LTL_ACTION, &BasicLtl::act);
}

// Pushes negations down to the leaves by the dualities of LTL: & with |, U with R, G with F, while
// X is its own dual. For example !(a U X b) becomes !a R X !b. GetWringString depends on this
// form.
LtlFormula LtlManager::NormalizeLtl(const LtlFormula& f) {
  const BasicLtl* g = f.GetLtl();
  if (IsLeaf(g)) return f;
  // Negating through NegateLtl lets a double negation vanish before the recursion: for the operand
  // !a the new formula is just a, which is returned as a leaf.
  auto neg = [](const BasicLtl* x) { return NormalizeLtl(NegateLtl(H(x))); };
  if (g->type == L::LTL_NOT) {
    const BasicLtl* h = g->lhs;
    switch (h->type) {
      case L::LTL_PROP:
      case L::LTL_ACTION: return f;
      case L::LTL_NOT: return NormalizeLtl(H(h->lhs));
      case L::LTL_AND: return GetBinaryLtl(neg(h->lhs), neg(h->rhs), L::LTL_OR);
      case L::LTL_OR: return GetBinaryLtl(neg(h->lhs), neg(h->rhs), L::LTL_AND);
      case L::LTL_U: return GetBinaryLtl(neg(h->lhs), neg(h->rhs), L::LTL_R);
      case L::LTL_R: return GetBinaryLtl(neg(h->lhs), neg(h->rhs), L::LTL_U);
      case L::LTL_X: return GetUnaryLtl(neg(h->lhs), L::LTL_X);
      case L::LTL_G: return GetUnaryLtl(neg(h->lhs), L::LTL_F);
      case L::LTL_F: return GetUnaryLtl(neg(h->lhs), L::LTL_G);
      default: ZORVA_ASSERT(false && "formula kind");
    }
  }
  if (IsBinary(g->type))
    return GetBinaryLtl(NormalizeLtl(H(g->lhs)), NormalizeLtl(H(g->rhs)), g->type);
  ZORVA_ASSERT(g->type == L::LTL_X || g->type == L::LTL_G || g->type == L::LTL_F);
  return GetUnaryLtl(NormalizeLtl(H(g->lhs)), g->type);
}

// Removes G and F by the identities G x = false R x and F x = true U x, leaving the other
// operators in place. The G F rules of RewriteLtl find nothing to match in the result, so they
// have an effect only if that rewriting runs first.
LtlFormula LtlManager::SimplifyLtl(const LtlFormula& f) {
  const BasicLtl* g = f.GetLtl();
  if (IsLeaf(g)) return f;
  switch (g->type) {
    case L::LTL_NOT:
    case L::LTL_X: return GetUnaryLtl(SimplifyLtl(H(g->lhs)), g->type);
    case L::LTL_G: return GetBinaryLtl(FalseLeaf(), SimplifyLtl(H(g->lhs)), L::LTL_R);
    case L::LTL_F: return GetBinaryLtl(TrueLeaf(), SimplifyLtl(H(g->lhs)), L::LTL_U);
    default: break;
  }
  ZORVA_ASSERT(IsBinary(g->type));
  return GetBinaryLtl(SimplifyLtl(H(g->lhs)), SimplifyLtl(H(g->rhs)), g->type);
}

namespace {

bool Is(const LtlFormula& f, int t) { return f.GetLtl()->type == t; }
LtlFormula Lhs(const LtlFormula& f) { return LtlFormula(f.GetLtl()->lhs); }
LtlFormula Rhs(const LtlFormula& f) { return LtlFormula(f.GetLtl()->rhs); }
// G F x
bool IsGF(const LtlFormula& f) { return Is(f, L::LTL_G) && Is(Lhs(f), L::LTL_F); }
bool IsValidProp(const LtlFormula& f) {
  return Is(f, L::LTL_PROP) && ExprManager::ProveValid(f.GetLtl()->prop);
}
bool IsUnsatProp(const LtlFormula& f) {
  return Is(f, L::LTL_PROP) && ExprManager::ProveUnsat(f.GetLtl()->prop);
}

}  // namespace

// Works bottom-up: the operands are rewritten first, then the root is matched against the rules,
// and a newly formed root is rewritten again because it may match another rule. The tests for
// equal operands rely on handles of canonical nodes.
LtlFormula LtlManager::RewriteLtl(const LtlFormula& f) {
  const BasicLtl* g = f.GetLtl();
  auto bin = [](const LtlFormula& a, const LtlFormula& b, int t) { return GetBinaryLtl(a, b, t); };
  auto un = [](const LtlFormula& a, int t) { return GetUnaryLtl(a, t); };
  if (IsBinary(g->type)) {
    LtlFormula A = RewriteLtl(H(g->lhs)), B = RewriteLtl(H(g->rhs));
    switch (g->type) {
      case L::LTL_AND:
        // Shared operands are factored out to get fewer temporal operators: (a R b) & (a R c)
        // becomes a R (b & c), and (a U c) & (b U c) becomes (a & b) U c. The disjunction below
        // uses the dual pair of rules.
        if (Is(A, L::LTL_R) && Is(B, L::LTL_R) && Lhs(A) == Lhs(B))
          return RewriteLtl(bin(Lhs(A), RewriteLtl(bin(Rhs(A), Rhs(B), L::LTL_AND)), L::LTL_R));
        if (Is(A, L::LTL_U) && Is(B, L::LTL_U) && Rhs(A) == Rhs(B))
          return RewriteLtl(bin(RewriteLtl(bin(Lhs(A), Lhs(B), L::LTL_AND)), Rhs(A), L::LTL_U));
        return bin(A, B, L::LTL_AND);
      case L::LTL_OR:
        if (Is(A, L::LTL_R) && Is(B, L::LTL_R) && Rhs(A) == Rhs(B))
          return RewriteLtl(bin(RewriteLtl(bin(Lhs(A), Lhs(B), L::LTL_OR)), Rhs(A), L::LTL_R));
        if (Is(A, L::LTL_U) && Is(B, L::LTL_U) && Lhs(A) == Lhs(B))
          return RewriteLtl(bin(Lhs(A), RewriteLtl(bin(Rhs(A), Rhs(B), L::LTL_OR)), L::LTL_U));
        // G F x | G F y equals G F (x | y), since one of the two must hold infinitely often. There
        // is no such rule for &, where x and y may hold at different times.
        if (IsGF(A) && IsGF(B)) {
          LtlFormula x = Lhs(Lhs(A)), y = Lhs(Lhs(B));
          return RewriteLtl(un(RewriteLtl(un(RewriteLtl(bin(x, y, L::LTL_OR)), L::LTL_F)), L::LTL_G));
        }
        return bin(A, B, L::LTL_OR);
      case L::LTL_U:
        if (Is(A, L::LTL_X) && Is(B, L::LTL_X))
          return RewriteLtl(un(RewriteLtl(bin(Lhs(A), Lhs(B), L::LTL_U)), L::LTL_X));
        // U requires its right operand to hold at some point, so with an unsatisfiable one the
        // whole formula is false whatever the left operand is.
        if (IsUnsatProp(B)) return FalseLeaf();
        return bin(A, B, L::LTL_U);
      default:
        return bin(A, B, L::LTL_R);
    }
  }
  if (!IsUnary(g->type)) return f;
  LtlFormula C = RewriteLtl(H(g->lhs));
  switch (g->type) {
    case L::LTL_NOT: return un(C, L::LTL_NOT);
    case L::LTL_X:
      if (IsValidProp(C)) return TrueLeaf();
      // Whether G F x holds does not depend on a finite prefix of the path. So X, G and F around
      // it can be dropped, and it can be moved out of a conjunction or disjunction, as in X (a & G
      // F b) = X a & G F b.
      if (IsGF(C)) return C;
      if (Is(C, L::LTL_AND) && IsGF(Rhs(C)))
        return bin(RewriteLtl(un(Lhs(C), L::LTL_X)), Rhs(C), L::LTL_AND);
      if (Is(C, L::LTL_OR) && IsGF(Rhs(C)))
        return bin(RewriteLtl(un(Lhs(C), L::LTL_X)), Rhs(C), L::LTL_OR);
      return un(C, L::LTL_X);
    case L::LTL_G:
      if (IsGF(C)) return C;
      // G distributes over | here only because the right side is a G F formula. For arbitrary
      // operands G (a | b) is weaker than G a | G b.
      if (Is(C, L::LTL_OR) && IsGF(Rhs(C)))
        return bin(RewriteLtl(un(Lhs(C), L::LTL_G)), Rhs(C), L::LTL_OR);
      return un(C, L::LTL_G);
    default:  // F
      // F X x becomes X F x, which brings the X outwards, where the rules for U and X can pick it
      // up.
      if (Is(C, L::LTL_X)) return RewriteLtl(un(RewriteLtl(un(Lhs(C), L::LTL_F)), L::LTL_X));
      if (IsGF(C)) return C;
      if (Is(C, L::LTL_AND) && IsGF(Rhs(C)))
        return bin(RewriteLtl(un(Lhs(C), L::LTL_F)), Rhs(C), L::LTL_AND);
      return un(C, L::LTL_F);
  }
}

// Conjoins G (!a | !b) for each unordered pair of different actions in f, so that at most one of
// them holds at a step. Three actions add three conjuncts; with none or one, f comes back
// unchanged.
LtlFormula LtlManager::AddActionExclusion(const LtlFormula& f) {
  const std::set<Action>& acts = GetActions(f);
  std::vector<Action> v(acts.begin(), acts.end());
  LtlFormula res = f;
  for (size_t i = 0; i < v.size(); ++i) {
    for (size_t j = i + 1; j < v.size(); ++j) {
      LtlFormula na = NegateLtl(GetActionLtl(v[i])), nb = NegateLtl(GetActionLtl(v[j]));
      LtlFormula g = GetUnaryLtl(GetBinaryLtl(na, nb, L::LTL_OR), L::LTL_G);
      res = GetBinaryLtl(res, g, L::LTL_AND);
    }
  }
  return res;
}

// Gives an atom the name it already has, or a fresh one recorded in both directions. The maps
// belong to the caller, so passing the same ones for several formulas makes them share names, and
// the reverse maps lead back from a name to its atom.
std::string LtlManager::WringAtom(const BasicLtl* leaf, std::map<Expr, std::string>& propToName,
                                  std::map<std::string, Expr>& nameToProp,
                                  std::map<Action, std::string>& actToName,
                                  std::map<std::string, Action>& nameToAct) {
  if (leaf->type == L::LTL_PROP) {
    auto it = propToName.find(leaf->prop);
    if (it != propToName.end()) return it->second;
    std::string n = Util::NewTempVar();
    propToName[leaf->prop] = n;
    nameToProp[n] = leaf->prop;
    return n;
  }
  auto it = actToName.find(leaf->act);
  if (it != actToName.end()) return it->second;
  std::string n = Util::NewTempVar();
  actToName[leaf->act] = n;
  nameToAct[n] = leaf->act;
  return n;
}

std::string LtlManager::GetWringString(const LtlFormula& f,
                                       std::map<Expr, std::string>& propToName,
                                       std::map<std::string, Expr>& nameToProp,
                                       std::map<Action, std::string>& actToName,
                                       std::map<std::string, Action>& nameToAct) {
  auto atom = [&](const BasicLtl* x) {
    return WringAtom(x, propToName, nameToProp, actToName, nameToAct);
  };
  // Written left to right from a stack of nodes still to write and of
  // literal texts (null node), so atoms are named in the order of the text.
  std::string out;
  std::vector<std::pair<const BasicLtl*, const char*>> todo{{f.GetLtl(), nullptr}};
  while (!todo.empty()) {
    // The entry is copied, not referenced, because pop_back destroys it before it is used.
    const auto [g, text] = todo.back();
    todo.pop_back();
    if (g == nullptr) {
      out += text;
      continue;
    }
    const char* op = nullptr;
    switch (g->type) {
      case L::LTL_PROP:
        // Propositions the prover can decide are written as constants and take no name, so they do
        // not show up in the maps.
        if (ExprManager::ProveValid(g->prop))
          out += "(TRUE)";
        else if (ExprManager::ProveUnsat(g->prop))
          out += "(FALSE)";
        else
          out += "(" + atom(g) + "=1)";
        continue;
      case L::LTL_ACTION: out += "(" + atom(g) + "=1)"; continue;
      case L::LTL_NOT: {
        const BasicLtl* h = g->lhs;
        if (h->type == L::LTL_PROP) {
          if (ExprManager::ProveValid(h->prop))
            out += "(FALSE)";
          else if (ExprManager::ProveUnsat(h->prop))
            out += "(TRUE)";
          else
            out += "(" + atom(h) + "=0)";
          continue;
        }
        // Negation is written as =0 on an atom, so it has no text for a larger formula. Formulas
        // must have passed through NormalizeLtl before they get here.
        ZORVA_ASSERT(h->type == L::LTL_ACTION && "formula in negation normal form");
        out += "(" + atom(h) + "=0)";
        continue;
      }
      case L::LTL_AND: op = "*"; break;
      case L::LTL_OR: op = "+"; break;
      case L::LTL_U: op = "U"; break;
      case L::LTL_R: op = "V"; break;
      case L::LTL_X: op = "(X"; break;
      case L::LTL_G: op = "(G"; break;
      case L::LTL_F: op = "(F"; break;
      default: ZORVA_ASSERT(false && "formula kind"); continue;
    }
    // Pushed in reverse of the text, since the stack hands out the last entry first. For a U !b,
    // with the atoms named n1 and n2, the output is ((n1=1)U(n2=0)).
    todo.emplace_back(nullptr, ")");
    if (IsBinary(g->type)) {
      todo.emplace_back(g->rhs, nullptr);
      todo.emplace_back(nullptr, op);
      todo.emplace_back(g->lhs, nullptr);
      out += "(";
    } else {
      todo.emplace_back(g->lhs, nullptr);
      out += op;
    }
  }
  return out;
}

LtlFormula LtlManager::AddFairness(LtlFormula f, const std::set<std::pair<Action, Action>>& pairs) {
  // For each pair (a, b): (G (!(a & X F a) | F b)) & (G (!(b & X F b) | F a)) -> f.
  auto un = [](const LtlFormula& x, int t) { return GetUnaryLtl(x, t); };
  auto bin = [](const LtlFormula& x, const LtlFormula& y, int t) { return GetBinaryLtl(x, y, t); };
  // Each round wraps the result of the previous one, so two pairs give !c2 | (!c1 | f), and an
  // empty set leaves f as it is. The negations here stand over conjunctions, so the result needs
  // NormalizeLtl before GetWringString can write it.
  for (const auto& pr : pairs) {
    LtlFormula a = GetActionLtl(pr.first);
    LtlFormula b = GetActionLtl(pr.second);
    LtlFormula fa = un(a, BasicLtl::LTL_F), fb = un(b, BasicLtl::LTL_F);
    LtlFormula xfa = un(fa, BasicLtl::LTL_X), xfb = un(fb, BasicLtl::LTL_X);
    LtlFormula p = bin(a, xfa, BasicLtl::LTL_AND), q = bin(b, xfb, BasicLtl::LTL_AND);
    LtlFormula r = bin(un(p, BasicLtl::LTL_NOT), fb, BasicLtl::LTL_OR);
    LtlFormula s = bin(un(q, BasicLtl::LTL_NOT), fa, BasicLtl::LTL_OR);
    LtlFormula c = bin(un(r, BasicLtl::LTL_G), un(s, BasicLtl::LTL_G), BasicLtl::LTL_AND);
    f = bin(un(c, BasicLtl::LTL_NOT), f, BasicLtl::LTL_OR);
  }
  return f;
}

}  // namespace zorva
