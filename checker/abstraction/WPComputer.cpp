/*
 * Substitutes expressions for others inside an expression tree and returns a new tree, leaving the
 * input as it was. The Replace overloads all lead to one Replacer, which tests a node against the
 * patterns before it descends, and rebuilds the node from its processed children when none
 * matches. Inserted replacements are not searched again, so all pairs apply at once: x to y and y
 * to x turn x - y into y - x. The result is a fresh allocation that the caller has to free.
 */
#include "WPComputer.h"

#include <string>
#include <vector>

#include "Expr.h"
#include "Util.h"

namespace zorva {

namespace {

// Pattern k in lhsTexts belongs to rhs[k], and with duplicate patterns the first one wins. The rhs
// pointers are borrowed and must stay valid during the run.
struct Replacer {
  std::vector<std::string> lhsTexts;
  std::vector<const BasicExpr*> rhs;
  bool wpMode;

  BasicExpr* Run(const BasicExpr* e) const {
    // Matching is by trimmed printed text, not by structure. As the whole node is tried first, a
    // pattern a[i] takes precedence over a pattern i inside it.
    std::string t = Util::TrimString(e->ToString());
    for (size_t k = 0; k < lhsTexts.size(); ++k) {
      if (lhsTexts[k] == t) {
        ZORVA_ASSERT(k < rhs.size());
        return rhs[k]->Clone();
      }
    }
    return Rebuild(e);
  }

  BasicExpr* Rebuild(const BasicExpr* e) const {
    if (TryAs<IdExpr>(e) || TryAs<IntConstExpr>(e) ||
        TryAs<ConstExpr>(e) || TryAs<StrExpr>(e) ||
        TryAs<StrStrExpr>(e))
      return e->Clone();
    if (TryAs<EmptyExpr>(e)) return new EmptyExpr(-1);
    if (TryAs<StmtExpr>(e))
      Util::Error("cannot do substitution in " + e->ToString() + "\n");
    if (const BrackExpr* b = TryAs<BrackExpr>(e)) {
      BasicExpr* a = Run(b->array);
      BasicExpr* i = Run(b->index);
      // The temporaries are deleted right after construction, here and in the cases below, which
      // relies on node constructors copying their operands.
      BasicExpr* res = new BrackExpr(a, i, -1);
      delete a;
      delete i;
      return res;
    }
    if (const ParExpr* p = TryAs<ParExpr>(e)) {
      BasicExpr* f = Run(p->proc);
      ExprList args;
      for (const BasicExpr* x : p->args->data) args.data.push_back(Run(x));
      BasicExpr* res = new ParExpr(f, &args, -1);
      delete f;
      return res;
    }
    if (const DotExpr* d = TryAs<DotExpr>(e)) {
      BasicExpr* s = Run(d->expr);
      BasicExpr* res = new DotExpr(s, d->id, -1);
      delete s;
      return res;
    }
    if (const ArrowExpr* a = TryAs<ArrowExpr>(e)) {
      BasicExpr* q = Run(a->expr);
      const UnaryExpr* u = TryAs<UnaryExpr>(q);
      // Substituting &s for p turns p->f into s.f instead of (&s)->f, so the result can match text
      // written in the direct form.
      BasicExpr* res = (u != nullptr && u->op == '&') ? static_cast<BasicExpr*>(new DotExpr(u->expr, a->id, -1))
                                                       : new ArrowExpr(q, a->id, -1);
      delete q;
      return res;
    }
    if (const IncExpr* n = TryAs<IncExpr>(e)) {
      BasicExpr* q = Run(n->expr);
      BasicExpr* res = new IncExpr(q, n->type, -1);
      delete q;
      return res;
    }
    if (const UnaryExpr* u = TryAs<UnaryExpr>(e)) {
      // In this mode an address is left alone, because it does not depend on the value stored
      // there: replacing x by 5 must not turn &x into &5. A pattern equal to &x itself has already
      // been tried in Run.
      if (u->op == '&' && wpMode) return e->Clone();
      BasicExpr* q = Run(u->expr);
      const UnaryExpr* qu = TryAs<UnaryExpr>(q);
      BasicExpr* res;
      // Opposite operators cancel: *p with p replaced by &x gives x. The operand is cloned because
      // q, which holds it, is deleted next.
      if (qu != nullptr && ((u->op == '*' && qu->op == '&') || (u->op == '&' && qu->op == '*')))
        res = qu->expr->Clone();
      else
        res = new UnaryExpr(q, u->op, -1);
      delete q;
      return res;
    }
    if (const BinaryExpr* b = TryAs<BinaryExpr>(e)) {
      BasicExpr* l = Run(b->lhs);
      BasicExpr* r = Run(b->rhs);
      BasicExpr* res = new BinaryExpr(l, r, b->op, -1);
      delete l;
      delete r;
      return res;
    }
    if (const QuestExpr* q = TryAs<QuestExpr>(e)) {
      BasicExpr* c = Run(q->cond);
      BasicExpr* t = Run(q->tval);
      BasicExpr* f = Run(q->eval);
      BasicExpr* res = new QuestExpr(c, t, f, -1);
      delete c;
      delete t;
      delete f;
      return res;
    }
    if (const AssignExpr* a = TryAs<AssignExpr>(e)) {
      BasicExpr* l = Run(a->lhs);
      BasicExpr* r = Run(a->rhs);
      BasicExpr* res = new AssignExpr(l, r, -1);
      delete l;
      delete r;
      return res;
    }
    ZORVA_ASSERT(false);
    return nullptr;
  }
};

} // namespace

BasicExpr* WPComputer::Replace(const std::list<const BasicExpr*>& lhs,
                               const std::list<const BasicExpr*>& rhs, const BasicExpr* e,
                               bool wpMode) {
  ZORVA_ASSERT(e != nullptr);
  Replacer r;
  for (const BasicExpr* l : lhs) r.lhsTexts.push_back(Util::TrimString(l->ToString()));
  r.rhs.assign(rhs.begin(), rhs.end());
  r.wpMode = wpMode;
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
