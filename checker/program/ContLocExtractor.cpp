/*
 * Turns a procedure body into a control-flow graph while the adapter walks the tree. Each exit
 * hook reads its children's location sets from the cache, joins them and stores its own result
 * once, so children must be finished before their parent. Open exits and pending jumps travel
 * upward in these sets: loops settle breaks and continues, switches settle breaks, and gotos wait
 * for the whole body. The body's own hook then adds the return and final locations and hands the
 * graph to ProcInfo.
 */
#include "ContLocExtractor.h"

#include <set>

#include "Database.h"
#include "ExprManager.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

ContLocExtractor::ContLocExtractor(const std::string& name) : procName(name) {}

ProcInfo& ContLocExtractor::Info() { return Database::procInfos[procName]; }

ContLoc* ContLocExtractor::NewLoc(int type) {
  ContLoc* l = new ContLoc(&Info(), type);
  allLocs.insert(l);
  return l;
}

// Asking for a node without a set stores an empty one, after which SetOut on that node fails its
// assertion; a hook must not ask for its own node first.
ContLocSet& ContLocExtractor::GetOut(const Node* n) { return cache[n]; }

void ContLocExtractor::SetOut(const Node* n, const ContLocSet& s) {
  ZORVA_ASSERT(cache.count(n) == 0);
  cache[n] = s;
}

ContLocSet ContLocExtractor::MakeLocSet(ContLoc* loc, const Expr& e) {
  ContLocSet s;
  s.locs.push_back(loc);
  s.entryLoc = loc;
  s.valExpr = e;
  switch (loc->GetLocType()) {
    case ContLoc::RETURN: s.returnLocs.push_back(loc); break;
    case ContLoc::LABEL:
    case ContLoc::CASE:
    case ContLoc::DEFAULT:
      // Control falls through a label, so it is an exit as well; a jump or return goes into its
      // own list only, which keeps it from being joined to the statement after it.
      s.labelLocs.push_back(loc);
      s.exitLocs.push_back(loc);
      break;
    case ContLoc::BREAK: s.breakLocs.push_back(loc); break;
    case ContLoc::CONTINUE: s.continueLocs.push_back(loc); break;
    case ContLoc::GOTO: s.gotoLocs.push_back(loc); break;
    default: s.exitLocs.push_back(loc); break;
  }
  return s;
}

// ------------------------------------------------------------ labels

void ContLocExtractor::outLabelStmt(const LabelStmt& n) {
  ContLoc* l = NewLoc(ContLoc::LABEL);
  l->labelName = n.label;
  ContLocSet s = MakeLocSet(l, Expr());
  s.Append(GetOut(n.stmt));
  SetOut(&n, s);
}

void ContLocExtractor::outCaseStmt(const CaseStmt& n) {
  ContLoc* l = NewLoc(ContLoc::CASE);
  l->SetLocExpr(Expr(n.expr));
  ContLocSet s = MakeLocSet(l, Expr());
  s.Append(GetOut(n.stmt));
  SetOut(&n, s);
}

void ContLocExtractor::outDefaultStmt(const DefaultStmt& n) {
  ContLocSet s = MakeLocSet(NewLoc(ContLoc::DEFAULT), Expr());
  s.Append(GetOut(n.stmt));
  SetOut(&n, s);
}

// ------------------------------------------------------------ sequences

void ContLocExtractor::outCompStmt(const CompStmt& n) {
  ContLocSet s;
  for (const Stmt* x : n.stmtList->data) s.Append(GetOut(x));
  SetOut(&n, s);
  // Compared by address: nested blocks just store their set, and walking a copy of the body would
  // not close the graph.
  if (&n == &Info().body) CloseProc(s);
}

void ContLocExtractor::outExprStmt(const ExprStmt& n) {
  ContLocSet s = GetOut(n.expr);
  std::pair<bool, int> call = Util::IsProcCall(n.expr);
  if (call.first) {
    ContLoc* l = NewLoc(ContLoc::CALL);
    // A call location needs a left side, which ToString asserts, so even an unread value goes to a
    // temporary; discardsValue tells IsSkipLoc that nobody reads it.
    Expr temp = NewTemp();
    l->SetLocLhs(temp);
    // Arguments with side effects read their rewritten values.
    l->SetLocRhs(ValueOf(n.expr));
    l->indCallKey = call.second;
    l->discardsValue = true;
    s.Append(MakeLocSet(l, temp));
  } else if (s.Empty()) {
    Util::Message(2, "warning : ignored statement : " + n.ToString() + "\n");
  }
  SetOut(&n, s);
}

void ContLocExtractor::outEmptyStmt(const EmptyStmt& n) { SetOut(&n, ContLocSet()); }

// ------------------------------------------------------------ branches and loops

void ContLocExtractor::outIfStmt(const IfStmt& n) {
  ContLoc* b = NewLoc(ContLoc::BRANCH);
  ContLocSet res = MakeBranchSet(b, n.expr, true);
  b->SetLocExpr(ValueOf(n.expr));
  ContLocSet t = GetOut(n.thenStmt);
  ContLocSet f = GetOut(n.elseStmt);
  if (t.Empty() && f.Empty()) {
    // b stays an exit: what follows becomes both successors.
  } else if (t.Empty()) {
    // The then edge of b is still open, so b joins the exits taken over below: in "if (c) ; else a
    // = 1;" the next statement follows both the assignment and that edge.
    f.exitLocs.push_back(b);
    b->eSucc = f.entryLoc;
    res.MergeAndTakeExits(f);
  } else if (f.Empty()) {
    t.exitLocs.push_back(b);
    b->tSucc = t.entryLoc;
    res.MergeAndTakeExits(t);
  } else {
    b->tSucc = t.entryLoc;
    b->eSucc = f.entryLoc;
    t.Merge(f);
    res.MergeAndTakeExits(t);
  }
  SetOut(&n, res);
}

void ContLocExtractor::outWhileStmt(const WhileStmt& n) {
  ContLoc* b = NewLoc(ContLoc::BRANCH);
  ContLocSet res = MakeBranchSet(b, n.expr, true);
  b->SetLocExpr(ValueOf(n.expr));
  ContLocSet d = GetOut(n.stmt);
  if (d.Empty()) {
    b->tSucc = res.entryLoc;
  } else {
    // Exits return to the entry of the condition, not to b, so that its side effects run on each
    // round: in "while (i--) a = 1;" the assignment leads back to the locations of i--. This
    // precedes BreaksToExits, or breaks would loop back as well.
    d.CloseExits(res.entryLoc);
    // The else edge of b is the way out of the loop, and res takes its exits from d, so b has to
    // be among them.
    d.exitLocs.push_back(b);
    b->tSucc = d.entryLoc;
    res.MergeAndTakeExits(d);
  }
  res.BreaksToExits();
  res.WireContinues(res.entryLoc);
  SetOut(&n, res);
}

void ContLocExtractor::outDoStmt(const DoStmt& n) {
  ContLoc* b = NewLoc(ContLoc::BRANCH);
  ContLocSet cond = MakeBranchSet(b, n.expr, true);
  b->SetLocExpr(ValueOf(n.expr));
  ContLocSet res = GetOut(n.stmt);
  res.Append(cond);
  b->tSucc = res.entryLoc;
  res.BreaksToExits();
  // A continue evaluates the condition.
  res.WireContinues(cond.entryLoc);
  SetOut(&n, res);
}

void ContLocExtractor::outForStmt(const ForStmt&) {
  // The parser has turned every for statement into a while statement.
  ZORVA_UNREACHABLE("the parser turns every for loop into a while loop");
}

// Turns the cases into a chain of equality branches, each else edge leading to the next test. For
// "switch (x) { case 1: case 2: a = 1; break; default: a = 0; }" the branches x == 1 and x == 2
// both go to a = 1, the else edge of the second goes to the default label, and the break becomes
// an exit.
void ContLocExtractor::outSwitchStmt(const SwitchStmt& n) {
  ContLocSet v = GetOut(n.expr);
  ContLocSet d = GetOut(n.stmt);
  ContLocSet res;
  if (!v.Empty()) res = v;
  Expr val = ValueOf(n.expr);
  const std::string noCases = "no switch cases in " + n.ToString() + "\n";
  if (d.Empty()) Util::Error(noCases);
  ContLocSet::LocList cases = d.GetCaseLocs();
  ContLocSet::LocList defaults = d.GetDefaultLocs();
  if (defaults.size() > 1)
    Util::Message(2, "warning : multiple default cases in switch statement in procedure " +
                         procName + "\n");
  if (cases.empty()) Util::Error(noCases);
  for (ContLoc* k : cases) {
    Expr test = ExprManager::GetBinaryExpr(val, k->GetLocExpr(), BinaryExpr::EQ);
    ContLoc* b = NewLoc(ContLoc::BRANCH);
    b->SetLocExpr(test);
    // Past stacked labels to the first statement location.
    ContLoc* target = k;
    do {
      target = target->tSucc;
      if (target == nullptr) Util::Error(std::string("ERROR: case statement without any body ...\n"));
    } while (target->GetLocType() == ContLoc::CASE || target->GetLocType() == ContLoc::DEFAULT);
    b->tSucc = target;
    ContLocSet w = MakeLocSet(b, Expr());
    res.Append(w);
    MarkUsefulBranches(w, test);
  }
  // Must come before the merge: now only the else edge of the last test is open, while afterwards
  // the exits of the body would lead to the default too. Without a default that edge leaves the
  // switch.
  if (!defaults.empty()) res.CloseExits(defaults.front());
  // An enclosing switch must not see these labels.
  d.RemoveSwitchLocs();
  res.Merge(d);
  res.BreaksToExits();
  SetOut(&n, res);
}

// ------------------------------------------------------------ jumps

void ContLocExtractor::outGotoStmt(const GotoStmt& n) {
  ContLoc* l = NewLoc(ContLoc::GOTO);
  l->labelName = n.label;
  SetOut(&n, MakeLocSet(l, Expr()));
}

void ContLocExtractor::outContinueStmt(const ContinueStmt& n) {
  SetOut(&n, MakeLocSet(NewLoc(ContLoc::CONTINUE), Expr()));
}

void ContLocExtractor::outBreakStmt(const BreakStmt& n) {
  SetOut(&n, MakeLocSet(NewLoc(ContLoc::BREAK), Expr()));
}

void ContLocExtractor::outReturnStmt(const ReturnStmt& n) {
  ContLoc* l = NewLoc(ContLoc::RETURN);
  ContLocSet s = GetOut(n.expr);
  s.Append(MakeLocSet(l, Expr()));
  l->SetLocExpr(ValueOf(n.expr));
  SetOut(&n, s);
}

// ------------------------------------------------------------ branch conditions

ContLocSet ContLocExtractor::MakeBranchSet(ContLoc* branch, const BasicExpr* cond,
                                           bool checkFairLoop) {
  const ContLocSet& c = GetOut(cond);
  ContLocSet res = c;
  res.Append(MakeLocSet(branch, Expr()));
  if (!c.Empty()) res.SetExpr(c.valExpr);
  // Interning the condition as written refuses side effects in it.
  Expr written(cond);
  // Matched as written, since the rewritten value that the caller puts on the branch may name
  // temporaries instead of the source's variables.
  MarkUsefulBranches(res, written);
  if (checkFairLoop) MarkFairLoopBranches(res, written);
  return res;
}

namespace {

// True when some entry of l has the lvalues of c and is equivalent to c
// or to its negation.
bool MatchesAny(const ExprList& l, const Expr& c) {
  // Entries over other lvalues are passed over without an equivalence test. A negated match counts
  // because it splits the states alike: an entry x == 0 matches the condition x != 0.
  std::set<std::string> lvs = Util::ComputeAllLvStrs(c.GetExpr());
  for (const BasicExpr* x : l.data) {
    if (Util::ComputeAllLvStrs(x) != lvs) continue;
    Expr e(x);
    if (ExprManager::EquivalentExprs(c, e) || ExprManager::NegatedExprs(c, e)) return true;
  }
  return false;
}

}  // namespace

void ContLocExtractor::MarkUsefulBranches(ContLocSet& s, const Expr& cond) {
  if (MatchesAny(Info().specPreds, cond)) s.MarkBranchesUseful();
}

void ContLocExtractor::MarkFairLoopBranches(ContLocSet& s, const Expr& cond) {
  if (MatchesAny(Info().fairLoops, cond)) s.MarkBranchesFairLoop();
}

// ------------------------------------------------------------ closing

void ContLocExtractor::ResolveGotos(ContLocSet& s) {
  // Left until the whole body is known, because a label may follow its goto or lie in another
  // block. When a name occurs twice, the first label in the list wins.
  for (ContLoc* g : s.gotoLocs) {
    ContLoc* target = nullptr;
    for (ContLoc* l : s.GetLabelLocs())
      if (l->labelName == g->labelName) {
        target = l;
        break;
      }
    if (target == nullptr) Util::Error("no successor for goto " + g->labelName + "\n");
    ContLocSet::FillSuccs(g, target);
  }
}

void ContLocExtractor::CloseProc(ContLocSet s) {
  ProcInfo* procInfo = &Info();
  if (s.Empty()) {
    // An empty body still needs an entry, so it becomes a single return leading to the final
    // location.
    ContLoc* r = NewLoc(ContLoc::RETURN);
    r->SetLocExpr(ExprManager::GetEmptyExpr());
    ContLoc* f = NewLoc(ContLoc::FINAL);
    r->tSucc = f;
    procInfo->SetContLocs({r, f});
    procInfo->initLoc = r;
    procInfo->finalLoc = f;
  } else {
    // No loop or switch would ever give these a successor.
    if (!s.breakLocs.empty())
      Util::Error("ERROR: break statement outside a loop or switch in procedure " + procName +
                  " ...\n");
    if (!s.continueLocs.empty())
      Util::Error("ERROR: continue statement outside a loop or switch in procedure " + procName +
                  " ...\n");
    ResolveGotos(s);
    ContLoc* f = NewLoc(ContLoc::FINAL);
    s.locs.push_back(f);
    for (ContLoc* e : s.exitLocs) {
      int t = e->GetLocType();
      // A break leaves a loop or switch that ends the procedure.
      if (t != ContLoc::ASSIGN && t != ContLoc::CALL && t != ContLoc::BRANCH && t != ContLoc::BREAK)
        Util::Error("special final control location : " + e->ToString() + "\n");
      // Falling off the end counts as a return without a value. Each open exit gets a return of
      // its own; a branch whose two arms are empty has both edges lead to the same one.
      ContLoc* r = NewLoc(ContLoc::RETURN);
      r->SetLocExpr(ExprManager::GetEmptyExpr());
      ContLocSet::FillSuccs(e, r);
      r->tSucc = f;
      s.locs.push_back(r);
    }
    for (ContLoc* r : s.returnLocs) {
      if (r->GetLocType() != ContLoc::RETURN)
        Util::Error("return location with non-return type : " + r->ToString() + "\n");
      r->tSucc = f;
    }
    procInfo->SetContLocs(s.locs);
    procInfo->initLoc = s.entryLoc;
    procInfo->finalLoc = f;
  }
  ZORVA_ASSERT(procInfo->GetContLocs().size() == allLocs.size());
}

}  // namespace zorva
