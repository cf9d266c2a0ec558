// Expression hooks of the location extractor: assignments, increments and
// decrements become locations, conditionals and && and || become branches
// over a fresh temporary, a call inside an expression writes a fresh
// temporary, and each value is rebuilt from its parts.
#include <list>

#include "ContLocExtractor.h"
#include "Database.h"
#include "ExprManager.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

Expr ContLocExtractor::NewTemp() {
  std::string name = Util::NewTempVar();
  Info().AddLocal(name);
  return ExprManager::GetIdExpr(name);
}

// Gives what a parent should use in place of n: n itself when its subtree produced no locations,
// otherwise the rebuilt expression that reads what those locations wrote.
Expr ContLocExtractor::ValueOf(const BasicExpr* n) {
  const ContLocSet& s = GetOut(n);
  return s.Empty() ? Expr(n) : s.valExpr;
}

// The form of rhs picks the kind, so a call passed as rhs writes straight into lhs as one CALL
// location. Both keys are read from the nodes passed in, which is why outParExpr sets indCallKey
// again after rebuilding a call.
ContLoc* ContLocExtractor::MakeAssignLoc(const BasicExpr* lhs, const BasicExpr* rhs) {
  std::pair<bool, int> call = Util::IsProcCall(rhs);
  ContLoc* l = NewLoc(call.first ? ContLoc::CALL : ContLoc::ASSIGN);
  l->indCallKey = call.second;
  l->SetLocLhs(Expr(lhs));
  l->lhsKey = lhs->callKey;
  l->SetLocRhs(Expr(rhs));
  return l;
}

namespace {

// Whether the value of e is 0 or 1 whatever its operands.
bool IsTruthValue(const BasicExpr* e) {
  if (const auto* b = TryAs<BinaryExpr>(e)) {
    switch (b->op) {
      case '<':
      case '>':
      case BinaryExpr::LE:
      case BinaryExpr::GE:
      case BinaryExpr::EQ:
      case BinaryExpr::NE:
      case BinaryExpr::AND:
      case BinaryExpr::OR: return true;
      default: return false;
    }
  }
  if (const auto* u = TryAs<UnaryExpr>(e)) return u->op == '!';
  if (const auto* k = TryAs<IntConstExpr>(e)) return k->val == 0 || k->val == 1;
  return false;
}

}  // namespace

// With truth set, an arm not known to be 0 or 1 is compared with 0: if b is 5, a && b stores 5 !=
// 0, which is 1. The test looks at arm rather than v, because a nested && is just a temporary in v
// and no longer shows that it holds 0 or 1.
Expr ContLocExtractor::ArmValue(const BasicExpr* arm, bool truth) {
  Expr v = ValueOf(arm);
  if (!truth || IsTruthValue(arm)) return v;
  return ExprManager::GetBinaryExpr(v, ExprManager::GetIntConstExpr(0), BinaryExpr::NE);
}

// Both arms write the same fresh temporary, so whatever follows reads one value whichever way the
// branch went. For a ? b : c this gives a branch on a, v = b on the true side, v = c on the false
// side, and v as the value of the whole set.
ContLocSet ContLocExtractor::MakeConditional(const BasicExpr* c, const BasicExpr* t,
                                             const BasicExpr* e, bool truth) {
  ContLocSet cs = GetOut(c);
  ContLocSet ts = GetOut(t);
  ContLocSet es = GetOut(e);
  ContLoc* b = NewLoc(ContLoc::BRANCH);
  b->SetLocExpr(ValueOf(c));
  // The locations of the condition come before the branch, since it tests the value they leave.
  ContLocSet res = cs;
  res.Append(MakeLocSet(b, Expr()));
  Expr v = NewTemp();
  ts.Append(MakeLocSet(MakeAssignLoc(v.GetExpr(), ArmValue(t, truth).GetExpr()), v));
  es.Append(MakeLocSet(MakeAssignLoc(v.GetExpr(), ArmValue(e, truth).GetExpr()), v));
  // Read after the assignments are appended: an arm without locations of its own then has its
  // assignment as entry.
  b->tSucc = ts.entryLoc;
  b->eSucc = es.entryLoc;
  res.Merge(ts);
  res.Merge(es);
  res.SetExpr(v);
  return res;
}

// ------------------------------------------------------------ leaves

void ContLocExtractor::outIdExpr(const IdExpr& n) { SetOut(&n, ContLocSet()); }
void ContLocExtractor::outIntConstExpr(const IntConstExpr& n) { SetOut(&n, ContLocSet()); }
void ContLocExtractor::outConstExpr(const ConstExpr& n) { SetOut(&n, ContLocSet()); }
void ContLocExtractor::outStrExpr(const StrExpr& n) { SetOut(&n, ContLocSet()); }
void ContLocExtractor::outStrStrExpr(const StrStrExpr& n) { SetOut(&n, ContLocSet()); }
void ContLocExtractor::outEmptyExpr(const EmptyExpr& n) { SetOut(&n, ContLocSet()); }

void ContLocExtractor::outStmtExpr(const StmtExpr& n) {
  Util::Error("compound statements not handled : " + n.ToString() + "\n");
}

// ------------------------------------------------------------ compound expressions

void ContLocExtractor::outBrackExpr(const BrackExpr& n) {
  // Locations of the array come before those of the index. If neither has one, the set stays empty
  // and parents go on using the original node.
  ContLocSet s = GetOut(n.array);
  s.Append(GetOut(n.index));
  if (!s.Empty()) s.SetExpr(ExprManager::GetBrackExpr(ValueOf(n.array), ValueOf(n.index)));
  SetOut(&n, s);
}

// The mark is set on the way down, so outParExpr finds it. It covers the outermost expression
// alone: in f(g()); the inner call g() still gets a temporary.
void ContLocExtractor::inExprStmt(const ExprStmt& n) { wholeCalls.insert(n.expr); }

void ContLocExtractor::inAssignExpr(const AssignExpr& n) { wholeCalls.insert(n.rhs); }

// The arms of a conditional are assigned to its temporary as they are.
void ContLocExtractor::inQuestExpr(const QuestExpr& n) {
  wholeCalls.insert(n.tval);
  wholeCalls.insert(n.eval);
}

// The order is callee, arguments from left to right, then the call. For x = f(g()), the call g()
// writes a temporary t, and f(t) is handed up as the value that outAssignExpr turns into a CALL
// location.
void ContLocExtractor::outParExpr(const ParExpr& n) {
  ContLocSet s = GetOut(n.proc);
  for (const BasicExpr* a : n.args->data) s.Append(GetOut(a));
  Expr callee = ValueOf(n.proc);
  std::list<Expr> args;
  for (const BasicExpr* a : n.args->data) args.push_back(ValueOf(a));
  Expr call = s.Empty() ? Expr(&n) : ExprManager::GetParExpr(callee, args);
  if (wholeCalls.count(&n) != 0) {
    // The statement or assignment makes the call location itself.
    if (!s.Empty()) s.SetExpr(call);
  } else {
    // Each evaluation is a new value: the call writes a fresh temporary
    // right before the value is used.
    Expr t = NewTemp();
    ContLoc* l = MakeAssignLoc(t.GetExpr(), call.GetExpr());
    // MakeAssignLoc took the key from a call that may have been rebuilt; the key of the original
    // node replaces it.
    l->indCallKey = Util::IsProcCall(&n).second;
    s.Append(MakeLocSet(l, t));
    s.SetExpr(t);
  }
  SetOut(&n, s);
}

void ContLocExtractor::outDotExpr(const DotExpr& n) {
  ContLocSet s = GetOut(n.expr);
  if (!s.Empty()) s.SetExpr(ExprManager::GetDotExpr(ValueOf(n.expr), n.id));
  SetOut(&n, s);
}

void ContLocExtractor::outArrowExpr(const ArrowExpr& n) {
  ContLocSet s = GetOut(n.expr);
  if (!s.Empty()) s.SetExpr(ExprManager::GetArrowExpr(ValueOf(n.expr), n.id));
  SetOut(&n, s);
}

void ContLocExtractor::outUnaryExpr(const UnaryExpr& n) {
  ContLocSet s = GetOut(n.expr);
  if (!s.Empty()) s.SetExpr(ExprManager::GetUnaryExpr(ValueOf(n.expr), n.op));
  SetOut(&n, s);
}

void ContLocExtractor::outIncExpr(const IncExpr& n) {
  bool up = false, post = false;
  switch (n.type) {
    case Database::PRE_INC: up = true; break;
    case Database::PRE_DEC: break;
    case Database::POST_INC: up = post = true; break;
    // With x at 5, x-- stores 4 and yields x + 1, again 5. The prefix forms yield x as updated.
    case Database::POST_DEC: post = true; break;
    default: ZORVA_UNREACHABLE("an increment kind outside the four");
  }
  Expr one = ExprManager::GetIntConstExpr(1);
  Expr update = ExprManager::GetBinaryExpr(Expr(n.expr), one, up ? '+' : '-');
  ContLoc* u = MakeAssignLoc(n.expr, update.GetExpr());
  ContLocSet s = MakeLocSet(u, Expr(n.expr));
  s.Append(GetOut(n.expr));
  // A post-increment yields the old value, read after the update.
  if (post) s.SetExpr(ExprManager::GetBinaryExpr(s.valExpr, one, up ? '-' : '+'));
  SetOut(&n, s);
}

// For a && b the true side stores b as 0 or 1 and the false side stores 0; for a || b the true
// side stores 1 and the false side b. The locations of b thus lie on one side of the branch and
// are skipped when a settles the result.
void ContLocExtractor::outBinaryExpr(const BinaryExpr& n) {
  ContLocSet s;
  // The value of && and || is 0 or 1.
  if (n.op == BinaryExpr::AND) {
    s = MakeConditional(n.lhs, n.rhs, ExprManager::GetIntConstExpr(0).GetExpr(), true);
  } else if (n.op == BinaryExpr::OR) {
    s = MakeConditional(n.lhs, ExprManager::GetIntConstExpr(1).GetExpr(), n.rhs, true);
  } else {
    // A comma keeps the locations of both operands, though its value is the right one alone.
    s = GetOut(n.lhs);
    s.Append(GetOut(n.rhs));
    if (!s.Empty())
      s.SetExpr(n.op == ',' ? ValueOf(n.rhs)
                            : ExprManager::GetBinaryExpr(ValueOf(n.lhs), ValueOf(n.rhs), n.op));
  }
  SetOut(&n, s);
}

// The arms may have any value, so they are copied without the comparison with 0.
void ContLocExtractor::outQuestExpr(const QuestExpr& n) {
  SetOut(&n, MakeConditional(n.cond, n.tval, n.eval, false));
}

// The value of an assignment is its left side, read after the write. In a = b = c the inner
// assignment emits b = c and hands up b, so the outer one emits a = b.
void ContLocExtractor::outAssignExpr(const AssignExpr& n) {
  Expr l = ValueOf(n.lhs);
  Expr r = ValueOf(n.rhs);
  ContLocSet s = GetOut(n.lhs);
  s.Append(GetOut(n.rhs));
  s.Append(MakeLocSet(MakeAssignLoc(l.GetExpr(), r.GetExpr()), l));
  s.SetExpr(l);
  SetOut(&n, s);
}

}  // namespace zorva
