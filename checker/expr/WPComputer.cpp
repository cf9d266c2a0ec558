#include "WPComputer.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Expr.h"
#include "MemoryFacts.h"
#include "Util.h"

namespace zorva {

namespace {

using Owned = std::unique_ptr<BasicExpr>;
using ChildFn = std::function<BasicExpr*(const BasicExpr*)>;

std::string Text(const BasicExpr* e) { return Util::TrimString(e->ToString()); }

// The named object at the root of a chain of fields (s in s.f.g), or
// null when the chain starts elsewhere.
const IdExpr* NamedRoot(const BasicExpr* e) {
  while (const auto* d = TryAs<DotExpr>(e)) e = d->expr;
  return TryAs<IdExpr>(e);
}

// For &a and &b of named objects: 1 when they are one address, 0 when
// they are the addresses of two different variables, -1 otherwise.
int SameNamedAddress(const BasicExpr* a, const BasicExpr* b) {
  const auto* ua = TryAs<UnaryExpr>(a);
  const auto* ub = TryAs<UnaryExpr>(b);
  if (ua == nullptr || ub == nullptr || ua->op != '&' || ub->op != '&') return -1;
  const IdExpr* ra = NamedRoot(ua->expr);
  const IdExpr* rb = NamedRoot(ub->expr);
  if (ra == nullptr || rb == nullptr) return -1;
  if (Text(ua->expr) == Text(ub->expr)) return 1;
  return ra->id != rb->id ? 0 : -1;
}

// A copy of e with each child c replaced by child(c). *&x, &*x and
// (&s)->f are simplified.
BasicExpr* RebuildWith(const BasicExpr* e, const ChildFn& child) {
  if (TryAs<IdExpr>(e) || TryAs<IntConstExpr>(e) || TryAs<ConstExpr>(e) ||
      TryAs<StrExpr>(e) || TryAs<StrStrExpr>(e))
    return e->Clone();
  if (TryAs<EmptyExpr>(e)) return new EmptyExpr(-1);
  if (TryAs<StmtExpr>(e)) Util::Error("cannot do substitution in " + e->ToString() + "\n");
  if (const BrackExpr* b = TryAs<BrackExpr>(e)) {
    Owned a(child(b->array));
    Owned i(child(b->index));
    return new BrackExpr(a.get(), i.get(), -1);
  }
  if (const ParExpr* p = TryAs<ParExpr>(e)) {
    Owned f(child(p->proc));
    ExprList args;
    for (const BasicExpr* x : p->args->data) args.data.push_back(child(x));
    return new ParExpr(f.get(), &args, -1);
  }
  if (const DotExpr* d = TryAs<DotExpr>(e)) {
    Owned s(child(d->expr));
    return new DotExpr(s.get(), d->id, -1);
  }
  if (const ArrowExpr* a = TryAs<ArrowExpr>(e)) {
    Owned q(child(a->expr));
    const UnaryExpr* u = TryAs<UnaryExpr>(q.get());
    if (u != nullptr && u->op == '&') return new DotExpr(u->expr, a->id, -1);
    return new ArrowExpr(q.get(), a->id, -1);
  }
  if (const IncExpr* n = TryAs<IncExpr>(e)) {
    Owned q(child(n->expr));
    return new IncExpr(q.get(), n->type, -1);
  }
  if (const UnaryExpr* u = TryAs<UnaryExpr>(e)) {
    Owned q(child(u->expr));
    const UnaryExpr* qu = TryAs<UnaryExpr>(q.get());
    if (qu != nullptr && ((u->op == '*' && qu->op == '&') || (u->op == '&' && qu->op == '*')))
      return qu->expr->Clone();
    return new UnaryExpr(q.get(), u->op, -1);
  }
  if (const BinaryExpr* b = TryAs<BinaryExpr>(e)) {
    Owned l(child(b->lhs));
    Owned r(child(b->rhs));
    if (b->op == BinaryExpr::EQ || b->op == BinaryExpr::NE) {
      int same = SameNamedAddress(l.get(), r.get());
      if (same >= 0) return new IntConstExpr((same == 1) == (b->op == BinaryExpr::EQ) ? 1 : 0, -1);
    }
    return new BinaryExpr(l.get(), r.get(), b->op, -1);
  }
  if (const QuestExpr* q = TryAs<QuestExpr>(e)) {
    Owned c(child(q->cond));
    Owned t(child(q->tval));
    Owned f(child(q->eval));
    return new QuestExpr(c.get(), t.get(), f.get(), -1);
  }
  if (const AssignExpr* a = TryAs<AssignExpr>(e)) {
    Owned l(child(a->lhs));
    Owned r(child(a->rhs));
    return new AssignExpr(l.get(), r.get(), -1);
  }
  ZORVA_UNREACHABLE("an expression kind the substitution does not know");
  return nullptr;
}

// ------------------------------------------------------------ lvalues

enum class Shape { kNone, kPlain, kArrayElem, kDeref };

// What an lvalue is built on: a named object (its root name), an element
// of a declared array (the array's name) or an object reached through a
// pointer; and its last field name, if any.
struct Lvalue {
  Shape shape = Shape::kNone;
  std::string root;
  std::string field;
};

Lvalue Classify(const BasicExpr* e) {
  Lvalue res;
  if (const auto* id = TryAs<IdExpr>(e)) {
    // A declared array is no object of its own: its elements are.
    if (MemoryFacts::KnownArray(id->id)) return res;
    res.shape = Shape::kPlain;
    res.root = id->id;
  } else if (const auto* d = TryAs<DotExpr>(e)) {
    res = Classify(d->expr);
    if (res.shape != Shape::kNone) res.field = d->id;
  } else if (const auto* a = TryAs<ArrowExpr>(e)) {
    res.shape = Shape::kDeref;
    res.field = a->id;
  } else if (const auto* u = TryAs<UnaryExpr>(e)) {
    if (u->op == '*') res.shape = Shape::kDeref;
  } else if (const auto* b = TryAs<BrackExpr>(e)) {
    const auto* base = TryAs<IdExpr>(b->array);
    if (base != nullptr && MemoryFacts::KnownArray(base->id)) {
      res.shape = Shape::kArrayElem;
      res.root = base->id;
    } else {
      res.shape = Shape::kDeref;
    }
  }
  return res;
}

// The address of lvalue e as a new tree: p for *p, a + i for a[i], &e
// otherwise.
BasicExpr* AddressOf(const BasicExpr* e) {
  if (const auto* u = TryAs<UnaryExpr>(e))
    if (u->op == '*') return u->expr->Clone();
  if (const auto* b = TryAs<BrackExpr>(e)) return new BinaryExpr(b->array, b->index, '+', -1);
  return new UnaryExpr(e, '&', -1);
}

// The object whose field f the lvalue e names: s for s.f, *p for p->f.
BasicExpr* Container(const BasicExpr* e) {
  if (const auto* d = TryAs<DotExpr>(e)) return d->expr->Clone();
  const auto* a = TryAs<ArrowExpr>(e);
  ZORVA_ASSERT(a != nullptr);
  return new UnaryExpr(a->expr, '*', -1);
}

BasicExpr* Equal(const BasicExpr* a, const BasicExpr* b, bool* same) {
  if (Text(a) == Text(b)) {
    *same = true;
    return nullptr;
  }
  return new BinaryExpr(a, b, BinaryExpr::EQ, -1);
}

BasicExpr* SameAddress(const BasicExpr* m, const BasicExpr* l, bool* same) {
  Owned am(AddressOf(m));
  Owned al(AddressOf(l));
  return Equal(am.get(), al.get(), same);
}

// ------------------------------------------------------------ substitution

struct Replacer {
  std::vector<std::string> lhsTexts;
  std::vector<const BasicExpr*> lhs;
  std::vector<const BasicExpr*> rhs;
  // Per lhs element: it names a variable or its field; it has an alias
  // entry (its targets are written as well and carry the cases).
  std::vector<bool> lhsPlain, lhsAliased;
  bool anyPlain = false;
  bool wpMode;

  BasicExpr* Run(const BasicExpr* e) const {
    std::string t = Text(e);
    for (size_t k = 0; k < lhsTexts.size(); ++k) {
      if (lhsTexts[k] == t) {
        ZORVA_ASSERT(k < rhs.size());
        return rhs[k]->Clone();
      }
    }
    if (wpMode) {
      const UnaryExpr* u = TryAs<UnaryExpr>(e);
      if (u != nullptr && u->op == '&') {
        Owned x(AddressOperand(u->expr));
        return new UnaryExpr(x.get(), '&', -1);
      }
    }
    if (wpMode && (TryAs<DotExpr>(e) != nullptr || Classify(e).shape == Shape::kArrayElem)) {
      // s.f and a[i] read a part of s or a, not s or a as a whole: only
      // what locates the part is read before the part itself.
      return WithCases(AddressOperand(e, true));
    }
    BasicExpr* r = RebuildWith(e, [this](const BasicExpr* c) { return Run(c); });
    return wpMode ? WithCases(r) : r;
  }

  // The operand of '&': the object is not read, so no write changes it,
  // but the values that locate it (indexes, pointers) are read. With part
  // set, x is the object a field or element is read from, which a write
  // of the whole object (s = t) replaces.
  BasicExpr* AddressOperand(const BasicExpr* x, bool part = false) const {
    if (part) {
      const std::string t = Text(x);
      for (size_t k = 0; k < lhsTexts.size(); ++k)
        if (lhsTexts[k] == t) return rhs[k]->Clone();
    }
    if (const auto* d = TryAs<DotExpr>(x)) {
      Owned s(AddressOperand(d->expr, part));
      return new DotExpr(s.get(), d->id, -1);
    }
    if (const auto* b = TryAs<BrackExpr>(x)) {
      Owned i(Run(b->index));
      // A declared array is located by its name; a pointer by its value.
      Owned a(Classify(x).shape == Shape::kArrayElem ? AddressOperand(b->array, part)
                                                     : Run(b->array));
      return new BrackExpr(a.get(), i.get(), -1);
    }
    // p->f and *p are located by the value of p.
    const auto* u = TryAs<UnaryExpr>(x);
    if (TryAs<ArrowExpr>(x) != nullptr || (u != nullptr && u->op == '*'))
      return RebuildWith(x, [this](const BasicExpr* c) { return Run(c); });
    return x->Clone();
  }

  // r, an expression in the pre-state, guarded by the writes that may hit
  // it: the first lhs element that may denote it is tested first.
  BasicExpr* WithCases(BasicExpr* r) const {
    Owned base(r);
    if (Classify(r).shape == Shape::kNone) return base.release();
    // An lvalue with an alias entry is only ever its targets.
    const std::set<std::string>* narrowed =
        anyPlain ? MemoryFacts::AliasTargets(Text(r)) : nullptr;
    Owned acc;
    for (size_t k = lhs.size(); k-- > 0;) {
      if (lhsAliased[k]) continue;
      if (narrowed != nullptr && lhsPlain[k] && narrowed->count(lhsTexts[k]) == 0) continue;
      bool same = false;
      Owned cond(WPComputer::SameObject(r, lhs[k], &same));
      if (same) {
        acc.reset(rhs[k]->Clone());
      } else if (cond) {
        acc.reset(new QuestExpr(cond.get(), rhs[k], acc ? acc.get() : r, -1));
      }
    }
    return acc ? acc.release() : base.release();
  }
};

// ------------------------------------------------------------ lifting

bool IsConst(const BasicExpr* e, long long v) {
  const auto* c = TryAs<IntConstExpr>(e);
  return c != nullptr && Text(c) == std::to_string(v);
}

BasicExpr* And(Owned a, Owned b) {
  if (IsConst(a.get(), 0) || IsConst(b.get(), 1)) return a.release();
  if (IsConst(b.get(), 0) || IsConst(a.get(), 1)) return b.release();
  return new BinaryExpr(a.get(), b.get(), BinaryExpr::AND, -1);
}

BasicExpr* Or(Owned a, Owned b) {
  if (IsConst(a.get(), 1) || IsConst(b.get(), 0)) return a.release();
  if (IsConst(b.get(), 1) || IsConst(a.get(), 0)) return b.release();
  return new BinaryExpr(a.get(), b.get(), BinaryExpr::OR, -1);
}

std::vector<const BasicExpr*> Children(const BasicExpr* e) {
  if (const auto* b = TryAs<BrackExpr>(e)) return {b->array, b->index};
  if (const auto* p = TryAs<ParExpr>(e)) {
    std::vector<const BasicExpr*> res{p->proc};
    res.insert(res.end(), p->args->data.begin(), p->args->data.end());
    return res;
  }
  if (const auto* d = TryAs<DotExpr>(e)) return {d->expr};
  if (const auto* a = TryAs<ArrowExpr>(e)) return {a->expr};
  if (const auto* n = TryAs<IncExpr>(e)) return {n->expr};
  if (const auto* u = TryAs<UnaryExpr>(e)) return {u->expr};
  if (const auto* b = TryAs<BinaryExpr>(e)) return {b->lhs, b->rhs};
  if (const auto* q = TryAs<QuestExpr>(e)) return {q->cond, q->tval, q->eval};
  if (const auto* a = TryAs<AssignExpr>(e)) return {a->lhs, a->rhs};
  return {};
}

// The first conditional of e in pre-order, or null.
const QuestExpr* FirstQuest(const BasicExpr* e) {
  if (const auto* q = TryAs<QuestExpr>(e)) return q;
  for (const BasicExpr* c : Children(e))
    if (const QuestExpr* q = FirstQuest(c)) return q;
  return nullptr;
}

BasicExpr* ReplaceNode(const BasicExpr* e, const BasicExpr* target, const BasicExpr* by) {
  if (e == target) return by->Clone();
  return RebuildWith(e, [&](const BasicExpr* c) { return ReplaceNode(c, target, by); });
}

BasicExpr* Lift(const BasicExpr* f) {
  if (const auto* b = TryAs<BinaryExpr>(f)) {
    if (b->op == BinaryExpr::AND || b->op == BinaryExpr::OR) {
      Owned l(Lift(b->lhs));
      Owned r(Lift(b->rhs));
      return b->op == BinaryExpr::AND ? And(std::move(l), std::move(r))
                                      : Or(std::move(l), std::move(r));
    }
  }
  if (const auto* u = TryAs<UnaryExpr>(f)) {
    if (u->op == '!') {
      Owned x(Lift(u->expr));
      return new UnaryExpr(x.get(), '!', -1);
    }
  }
  const QuestExpr* q = FirstQuest(f);
  if (q == nullptr) return f->Clone();
  Owned thenAtom(ReplaceNode(f, q, q->tval));
  Owned elseAtom(ReplaceNode(f, q, q->eval));
  Owned notCond(IsConst(q->cond, 0) || IsConst(q->cond, 1)
                    ? new IntConstExpr(IsConst(q->cond, 0) ? 1 : 0, -1)
                    : q->cond->Negate());
  Owned thenCase(And(Owned(q->cond->Clone()), Owned(Lift(thenAtom.get()))));
  Owned elseCase(And(std::move(notCond), Owned(Lift(elseAtom.get()))));
  return Or(std::move(thenCase), std::move(elseCase));
}

} // namespace

BasicExpr* WPComputer::SameObject(const BasicExpr* m, const BasicExpr* l, bool* same) {
  *same = false;
  if (Text(m) == Text(l)) {
    *same = true;
    return nullptr;
  }
  Lvalue cm = Classify(m);
  Lvalue cl = Classify(l);
  if (cm.shape == Shape::kNone || cl.shape == Shape::kNone) return nullptr;
  if (!cm.field.empty() && !cl.field.empty()) {
    // Different fields never overlap; the same field of two objects is
    // one object exactly when the two objects are.
    if (cm.field != cl.field) return nullptr;
    Owned om(Container(m));
    Owned ol(Container(l));
    return SameObject(om.get(), ol.get(), same);
  }
  // A field is only reached through a pointer to it.
  if (!cm.field.empty() && cl.shape != Shape::kDeref) return nullptr;
  if (!cl.field.empty() && cm.shape != Shape::kDeref) return nullptr;
  const auto* bm = TryAs<BrackExpr>(m);
  const auto* bl = TryAs<BrackExpr>(l);
  if (bm != nullptr && bl != nullptr && Text(bm->array) == Text(bl->array))
    return Equal(bm->index, bl->index, same);
  auto plainVsDeref = [&](const Lvalue& plain) -> BasicExpr* {
    return MemoryFacts::AddressTaken(plain.root) ? SameAddress(m, l, same) : nullptr;
  };
  switch (cm.shape) {
    case Shape::kPlain:
      return cl.shape == Shape::kDeref ? plainVsDeref(cm) : nullptr;
    case Shape::kArrayElem:
      return cl.shape == Shape::kDeref ? SameAddress(m, l, same) : nullptr;
    case Shape::kDeref:
      if (cl.shape == Shape::kPlain) return plainVsDeref(cl);
      return SameAddress(m, l, same);
    case Shape::kNone: break;
  }
  return nullptr;
}

BasicExpr* WPComputer::LiftCases(const BasicExpr* f) { return Lift(f); }

bool WPComputer::HasCases(const BasicExpr* e) { return FirstQuest(e) != nullptr; }

BasicExpr* WPComputer::Replace(const std::list<const BasicExpr*>& lhs,
                               const std::list<const BasicExpr*>& rhs, const BasicExpr* e,
                               bool wpMode) {
  ZORVA_ASSERT(e != nullptr);
  ZORVA_ASSERT(lhs.size() == rhs.size());
  Replacer r;
  r.wpMode = wpMode;
  for (const BasicExpr* l : lhs) {
    r.lhsTexts.push_back(Text(l));
    if (!wpMode) continue;
    r.lhsPlain.push_back(Classify(l).shape == Shape::kPlain);
    r.lhsAliased.push_back(MemoryFacts::AliasTargets(r.lhsTexts.back()) != nullptr);
    r.anyPlain = r.anyPlain || r.lhsPlain.back();
  }
  r.lhs.assign(lhs.begin(), lhs.end());
  r.rhs.assign(rhs.begin(), rhs.end());
  return r.Run(e);
}

BasicExpr* WPComputer::Replace(const std::list<const BasicExpr*>& lhs,
                               const std::list<const BasicExpr*>& rhs, const BasicExpr* e) {
  return Replace(lhs, rhs, e, true);
}

BasicExpr* WPComputer::Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e,
                               bool wpMode) {
  return Replace(std::list<const BasicExpr*>{l}, std::list<const BasicExpr*>{r}, e, wpMode);
}

BasicExpr* WPComputer::Replace(const BasicExpr* l, const BasicExpr* r, const BasicExpr* e) {
  return Replace(l, r, e, true);
}

} // namespace zorva
