// The models that the grammar of specification files builds.
#include "SpecBuilder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Database.h"
#include "Expr.h"
#include "ExprManager.h"
#include "FspInfo.h"
#include "LtlFormula.h"
#include "ParserSupport.h"
#include "ProcAddInfo.h"
#include "Stmt.h"
#include "Util.h"

namespace zorva {

// Whichever lists the item's kind does not fill stay null, and deleting null does nothing.
// ProcItem deletes the item after reading it, which frees the lists with it.
SpecProcItem::~SpecProcItem() {
  delete exprs;
  delete aliases;
  delete abstractions;
}

namespace {

// Consumes a parser expression. The Expr is built while e is still alive and has to stand on its
// own once e is deleted.
Expr Interned(BasicExpr* e) {
  Expr x(e);
  delete e;
  return x;
}

// A transition must have both its states set before it comes here, since nothing in this file
// touches it afterwards.
void HandOver(const LtsTrans& t) { Database::fspInfo.AddTrans(t); }

// Hands over the transitions of tr, leaving from state.
void HandOverFrom(std::list<LtsTrans>& tr, const std::string& state) {
  // Giving every transition the same initial state is what turns the list into a choice made at
  // that state.
  for (LtsTrans& t : tr) {
    t.SetInitState(state);
    HandOver(t);
  }
}

// Ends the last step of prefix p at state: its first step is kept for the
// caller, a later one is handed over.
void EndPrefixAt(SpecPrefix* p, const std::string& state) {
  // An empty end means that the prefix has a single action, so its first step is also its last.
  // That step stays in begin, because its initial state is still open.
  if (p->end.empty()) {
    for (LtsTrans& t : p->begin) t.SetFinalState(state);
  } else {
    for (LtsTrans& t : p->end) {
      t.SetFinalState(state);
      HandOver(t);
    }
  }
}

// One node of the depth walk: an expression or a statement, or a list of
// them, at its depth.
struct TreeItem {
  enum class What { kExpr, kExprList, kStmt, kStmtList };
  // Selects the static_cast that Children applies to node, so it must match the node's real type.
  What what;
  const Node* node;
  int depth;
};

// Pushes the children of a syntax tree node (expressions, and the
// statements of statement expressions), nulls included, one level deeper.
void Children(const TreeItem& t, std::vector<TreeItem>& out) {
  using W = TreeItem::What;
  // A list takes a level of its own: in f(x) the call is at depth 1, f and the argument list at 2,
  // and x at 3.
  const int d = t.depth + 1;
  auto expr = [&](const BasicExpr* c) { out.push_back({W::kExpr, c, d}); };
  auto stmt = [&](const Stmt* c) { out.push_back({W::kStmt, c, d}); };
  switch (t.what) {
    case W::kExprList:
      for (const BasicExpr* c : static_cast<const ExprList*>(t.node)->data) expr(c);
      return;
    case W::kStmtList:
      for (const Stmt* c : static_cast<const StmtList*>(t.node)->data) stmt(c);
      return;
    case W::kExpr: {
      const BasicExpr* e = static_cast<const BasicExpr*>(t.node);
      switch (e->Kind()) {
        case ExprKind::kBrack: expr(e->AsBrack()->array); expr(e->AsBrack()->index); return;
        case ExprKind::kPar:
          expr(e->AsPar()->proc);
          out.push_back({W::kExprList, e->AsPar()->args, d});
          return;
        case ExprKind::kDot: expr(e->AsDot()->expr); return;
        case ExprKind::kArrow: expr(e->AsArrow()->expr); return;
        case ExprKind::kInc: expr(e->AsInc()->expr); return;
        case ExprKind::kUnary: expr(e->AsUnary()->expr); return;
        case ExprKind::kBinary: expr(e->AsBinary()->lhs); expr(e->AsBinary()->rhs); return;
        case ExprKind::kQuest:
          expr(e->AsQuest()->cond);
          expr(e->AsQuest()->tval);
          expr(e->AsQuest()->eval);
          return;
        case ExprKind::kAssign: expr(e->AsAssign()->lhs); expr(e->AsAssign()->rhs); return;
        // Crosses from expressions into statements. The statement cases lead back to expressions,
        // so the walk measures both through one stack.
        case ExprKind::kStmt: stmt(e->AsStmt()->stmt); return;
        // Kinds not named above count as leaves. A new kind with operands needs a case here, or
        // the depth below it goes unmeasured.
        default: return;
      }
    }
    case W::kStmt: {
      const Stmt* s = static_cast<const Stmt*>(t.node);
      switch (s->Kind()) {
        case StmtKind::kLabel: stmt(s->AsLabel()->stmt); return;
        case StmtKind::kCase: expr(s->AsCase()->expr); stmt(s->AsCase()->stmt); return;
        case StmtKind::kDefault: stmt(s->AsDefault()->stmt); return;
        // The statement list is pushed as an item itself, so the statements of a block lie two
        // levels below the block.
        case StmtKind::kComp: out.push_back({W::kStmtList, s->AsComp()->stmtList, d}); return;
        case StmtKind::kExpr: expr(s->AsExpr()->expr); return;
        case StmtKind::kIf:
          expr(s->AsIf()->expr);
          stmt(s->AsIf()->thenStmt);
          stmt(s->AsIf()->elseStmt);
          return;
        case StmtKind::kSwitch: expr(s->AsSwitch()->expr); stmt(s->AsSwitch()->stmt); return;
        case StmtKind::kWhile: expr(s->AsWhile()->expr); stmt(s->AsWhile()->stmt); return;
        case StmtKind::kDo: expr(s->AsDo()->expr); stmt(s->AsDo()->stmt); return;
        case StmtKind::kFor:
          stmt(s->AsFor()->init);
          // The condition of a for loop is held as a statement, unlike the conditions of the other
          // loops, so it goes through stmt.
          stmt(s->AsFor()->cond);
          expr(s->AsFor()->inc);
          stmt(s->AsFor()->stmt);
          return;
        case StmtKind::kReturn: expr(s->AsReturn()->expr); return;
        // As for expressions, a statement kind missing above is treated as having no children.
        default: return;
      }
    }
  }
}

// Whether the tree is at most kMaxDepth levels deep; walks with its own
// stack, so any depth is measured safely.
bool WithinDepth(const TreeItem& root) {
  std::vector<TreeItem> todo{root};
  while (!todo.empty()) {
    const TreeItem t = todo.back();
    todo.pop_back();
    // Children pushes absent parts too, such as a missing else branch, and they are dropped here.
    if (t.node == nullptr) continue;
    // Tested before the children are pushed, so the walk stops at the first node found on level
    // 10001 and does not explore below it.
    if (t.depth > SpecBuilder::kMaxDepth) return false;
    Children(t, todo);
  }
  return true;
}

// WithinDepth, reporting the expression when it is not.
bool ExprDepthOk(const TreeItem& root) {
  if (WithinDepth(root)) return true;
  Stdcerror(("expression nested deeper than " + std::to_string(SpecBuilder::kMaxDepth) +
             " levels").c_str());
  return false;
}
bool ExprDepthOk(const BasicExpr* e) {
  // The root counts as level 1, so a lone expression without operands has depth 1.
  return ExprDepthOk(TreeItem{TreeItem::What::kExpr, e, 1});
}
bool ExprDepthOk(const ExprList* l) {
  // The list itself is level 1 and its elements start at level 2, which leaves each element at
  // most 9999 levels.
  return ExprDepthOk(TreeItem{TreeItem::What::kExprList, l, 1});
}

bool CheckActionName(const std::string& name) {
  // Reports the refusal itself, so callers only free their values and return null.
  if (!ActionManager::IsReservedName(name)) return true;
  Stdcerror(("action name " + name + " is reserved").c_str());
  return false;
}

}  // namespace

// Callers pass the depth the new node would have, so a refusal comes before that node is built.
bool SpecBuilder::FormulaDepthOk(int depth) {
  if (depth <= kMaxDepth) return true;
  Stdcerror(("formula nested deeper than " + std::to_string(kMaxDepth) + " levels").c_str());
  return false;
}

// ---------------------------------------------------------------- actions

Action* SpecBuilder::NamedAction(std::string* name) {
  // The text is copied first so that name can be freed once, ahead of both returns.
  std::string n = *name;
  delete name;
  if (!CheckActionName(n)) return nullptr;
  return new Action(n);
}

Action* SpecBuilder::ReturnAction(BasicExpr* e) {
  if (e == nullptr) return new Action(ExprManager::GetEmptyExpr());
  return new Action(Interned(e));
}

Action* SpecBuilder::AssignAction(BasicExpr* lhs, BasicExpr* rhs) {
  // Two separate declarations fix the order: the left side is interned before the right.
  Expr l = Interned(lhs), r = Interned(rhs);
  return new Action(l, r);
}

Action* SpecBuilder::MessageAction(int kind, std::string* channel, ExprList* args) {
  std::string c = *channel;
  delete channel;
  ExprList none;
  // The reference is bound to args or to the local empty list, so args may be deleted only after
  // the Action is built. A refused channel name still reaches that delete.
  const ExprList& a = args ? *args : none;
  Action* res = CheckActionName(c) ? new Action(kind, c, a) : nullptr;
  delete args;
  return res;
}

std::set<Action>* SpecBuilder::ActionSet(std::set<Action>* set, Action* a) {
  if (set == nullptr) set = new std::set<Action>;
  // An action equal to one already in the set is dropped by the insert; a is freed either way.
  set->insert(*a);
  delete a;
  return set;
}

// -------------------------------------------------------- FSP transitions

SpecPrefix* SpecBuilder::PrefixStart(Action* a) {
  // The first step starts with both states open. The final one is set by the next PrefixAppend or
  // by Alternative, the initial one by whoever receives the alternative.
  SpecPrefix* p = new SpecPrefix;
  p->begin.push_back(LtsTrans(*a));
  delete a;
  return p;
}

SpecPrefix* SpecBuilder::PrefixAppend(SpecPrefix* p, Action* b) {
  ZORVA_ASSERT(!p->begin.empty());
  // Joins two steps through a fresh state. For a -> b -> P, a ends at a new state T and b starts
  // at T; Alternative later ends b at P and hands it over, while a is returned with its initial
  // state open.
  std::string s = Util::NewTempVar();
  EndPrefixAt(p, s);
  // Overwrites the previous last step, so EndPrefixAt must have handed that one over first.
  p->end.assign(1, LtsTrans(*b));
  p->end.back().SetInitState(s);
  delete b;
  return p;
}

SpecBody* SpecBuilder::StateBody(std::string* name) {
  SpecBody* b = new SpecBody;
  b->id = *name;
  delete name;
  return b;
}

SpecBody* SpecBuilder::ChoiceBody(std::list<LtsTrans>* choice) {
  SpecBody* b = new SpecBody;
  // The swap takes the transitions without copying them and leaves an empty list to delete.
  b->tr.swap(*choice);
  delete choice;
  return b;
}

std::list<LtsTrans>* SpecBuilder::Alternative(SpecPrefix* p, SpecBody* b) {
  ZORVA_ASSERT(!p->begin.empty());
  // Exactly one of the two is filled: StateBody sets id, ChoiceBody sets tr.
  ZORVA_ASSERT(b->id.empty() != b->tr.empty());
  std::string target = b->id;
  if (target.empty()) {
    // A choice as target needs a state to leave from. For a -> (b -> P | c -> Q), a new state T is
    // made, b and c are handed over from T, and a ends at T.
    target = Util::NewTempVar();
    HandOverFrom(b->tr, target);
  }
  EndPrefixAt(p, target);
  std::list<LtsTrans>* res = new std::list<LtsTrans>;
  // Only the first step goes back to the caller, since its initial state is known only when the
  // enclosing choice or definition is complete.
  res->swap(p->begin);
  delete p;
  delete b;
  return res;
}

std::list<LtsTrans>* SpecBuilder::Choice(std::list<LtsTrans>* choice, std::list<LtsTrans>* alt) {
  if (choice == nullptr) return alt;
  // Splicing moves the list nodes, so alt is empty when it is deleted and no transition is copied.
  choice->splice(choice->end(), *alt);
  delete alt;
  return choice;
}

bool SpecBuilder::CheckProcessName(const std::string& name) {
  if (!FspInfo::IsBuiltinProcess(name)) return true;
  Stdcerror(("process name " + name + " is reserved for a built-in process").c_str());
  return false;
}

bool SpecBuilder::Definition(std::string* name, SpecBody* b) {
  std::string n = *name;
  delete name;
  if (!CheckProcessName(n)) {
    delete b;
    return false;
  }
  ZORVA_ASSERT(b->id.empty() != b->tr.empty());
  if (!b->id.empty()) {
    // With a bare state name as body there is no action to label the step from n to it, so an
    // epsilon transition links the two. A choice needs no such link: its first steps leave n
    // directly.
    HandOver(LtsTrans(n, b->id, ActionManager::GetSpecEpsilonAction()));
  } else {
    HandOverFrom(b->tr, n);
  }
  delete b;
  return true;
}

bool SpecBuilder::Extension(const std::string& name, std::set<Action>* acts) {
  // Only one extension per process is accepted. A second one is reported and the first stays as it
  // was; acts is freed in both cases.
  bool ok = !Database::fspInfo.HasExtAct(name);
  if (ok)
    Database::fspInfo.AddExtAct(name, *acts);
  else
    Stdcerror(("second alphabet extension of process " + name).c_str());
  delete acts;
  return ok;
}

// ------------------------------------------------------------ LTL formulas

BasicLtl* SpecBuilder::LtlProp(BasicExpr* e) { return new BasicLtl(Interned(e)); }

BasicLtl* SpecBuilder::LtlAction(Action* a) {
  BasicLtl* l = new BasicLtl(*a);
  delete a;
  return l;
}

BasicLtl* SpecBuilder::LtlUnary(int type, BasicLtl* f) {
  if (f == nullptr) return nullptr;
  if (!FormulaDepthOk(f->depth + 1)) {
    delete f;
    return nullptr;
  }
  // The node starts with an empty expression and becomes an operator through type and its
  // operands. SetDepth comes last, once the operands are in place, because the check for the next
  // operator up reads depth.
  BasicLtl* l = new BasicLtl(Expr());
  l->type = type;
  l->lhs = f;
  l->SetDepth();
  return l;
}

BasicLtl* SpecBuilder::LtlBinary(int type, BasicLtl* f, BasicLtl* g) {
  // The null tests must come before the depths are read. If one operand is null, the other is
  // still freed here.
  if (f == nullptr || g == nullptr || !FormulaDepthOk(std::max(f->depth, g->depth) + 1)) {
    delete f;
    delete g;
    return nullptr;
  }
  BasicLtl* l = new BasicLtl(Expr());
  l->type = type;
  l->lhs = f;
  l->rhs = g;
  l->SetDepth();
  return l;
}

BasicLtl* SpecBuilder::LtlImplies(BasicLtl* f, BasicLtl* g) {
  // Builds (not f) or g, so f ends up two levels down. If the negation is refused, LtlUnary has
  // already deleted f, and LtlBinary sees the null and deletes g.
  return LtlBinary(BasicLtl::LTL_OR, LtlUnary(BasicLtl::LTL_NOT, f), g);
}

bool SpecBuilder::LtlDefinition(std::string* name, BasicLtl* f) {
  std::string n = *name;
  delete name;
  // Asked before the formula is built, so a refused definition leaves the table alone and only f
  // has to be freed.
  const std::string problem = LtlManager::DefinitionProblem(n);
  if (!problem.empty()) {
    delete f;
    return ReportTableError(problem);
  }
  LtlFormula formula(f);
  delete f;
  LtlManager::AddLtlFormula(n, formula);
  return true;
}

// ---------------------------------------------------------- program blocks

ProgAbs* SpecBuilder::ProgramAbstraction(std::string* name, ExprList* guards, std::string* spec) {
  // On this path guards is left undeleted, as in Condition, because destroying a tree that deep
  // would recurse. The later failure path may delete it, its depth having been checked.
  if (!ExprDepthOk(guards)) {
    delete name;
    delete spec;
    return nullptr;
  }
  for (const BasicExpr* g : guards->data)
    if (!KeepExpr(g)) {
      delete name;
      delete guards;
      delete spec;
      return nullptr;
    }
  ProgAbs* a = new ProgAbs(*name, *guards, *spec);
  delete name;
  delete guards;
  delete spec;
  return a;
}

std::list<ProgAbs>* SpecBuilder::ProgramEntries(std::list<ProgAbs>* l, ProgAbs* e) {
  if (l == nullptr) l = new std::list<ProgAbs>;
  l->push_back(*e);
  delete e;
  return l;
}

bool SpecBuilder::Program(std::string* name, ExprList* procs, std::list<ProgAbs>* entries) {
  // Without entries the program is described by its name and root procedures alone.
  ProgInfo p = entries ? ProgInfo(*name, procs->ToStringList(), *entries)
                       : ProgInfo(*name, procs->ToStringList());
  delete name;
  delete procs;
  delete entries;
  auto it = Database::progInfos.find(p.name);
  if (it == Database::progInfos.end()) {
    Database::progInfos[p.name] = p;
    return true;
  }
  // A program may be given in several blocks as long as they name the same root procedures; the
  // later entries are then merged into the stored ones. Other roots are refused, and the stored
  // program is kept.
  if (it->second.procs != p.procs) {
    Stdcerror(("program " + p.name + " defined again with other root procedures").c_str());
    return false;
  }
  it->second.AddProgInfo(p);
  return true;
}

// -------------------------------------------------------- procedure blocks

Alias* SpecBuilder::AliasEntry(BasicExpr* ptr, ExprList* targets) {
  // The alias is built from both parser values before they are freed, so it must not rely on them
  // afterwards.
  Alias* a = new Alias(ptr, targets);
  delete ptr;
  delete targets;
  return a;
}

std::list<Alias>* SpecBuilder::Aliases(std::list<Alias>* l, Alias* a) {
  if (l == nullptr) l = new std::list<Alias>;
  l->push_back(*a);
  delete a;
  return l;
}

ProcAbs* SpecBuilder::ProcAbstraction(std::string* name, BasicExpr* guard, std::string* lts) {
  // Interned consumes guard, which leaves only the two strings to free.
  ProcAbs* a = new ProcAbs(*name, Interned(guard), *lts);
  delete name;
  delete lts;
  return a;
}

std::list<ProcAbs>* SpecBuilder::ProcAbstractions(std::list<ProcAbs>* l, ProcAbs* a) {
  if (l == nullptr) l = new std::list<ProcAbs>;
  l->push_back(*a);
  delete a;
  return l;
}

ProcAddInfo* SpecBuilder::ProcItem(ProcAddInfo* info, SpecProcItem* item) {
  // The first item of a block creates the info and later items add to it. The pointer that belongs
  // to the item's kind must be set, as it is dereferenced unchecked.
  if (info == nullptr) info = new ProcAddInfo;
  switch (item->kind) {
    case SpecProcItem::PREDICATES: info->AddPredicates(*item->exprs); break;
    case SpecProcItem::FAIR_LOOPS: info->AddFairLoops(*item->exprs); break;
    case SpecProcItem::AUXILIARY:
      // Auxiliary predicates count as ordinary ones when CEGAR is on; otherwise they are dropped
      // with the item.
      if (Database::CEGAR) info->AddPredicates(*item->exprs);
      break;
    case SpecProcItem::INLINE: info->AddInlineProcs(item->exprs->ToStringList()); break;
    case SpecProcItem::ALIASES: info->AddAliases(*item->aliases); break;
    case SpecProcItem::ABSTRACTIONS: info->AddAbstractions(*item->abstractions); break;
    case SpecProcItem::CONTEXT: info->SetContext(item->context); break;
  }
  delete item;
  return info;
}

bool SpecBuilder::Procedure(BasicExpr* head, ProcAddInfo* info) {
  // The depth is checked before ToString walks the tree. A refused head is not deleted, for the
  // reason given in Condition.
  if (!ExprDepthOk(head)) {
    delete info;
    return false;
  }
  if (info == nullptr) info = new ProcAddInfo;
  // The trimmed text of the head is the table key, so blocks whose heads print alike are merged
  // into one entry.
  info->name = Util::TrimString(head->ToString());
  delete head;
  auto it = Database::procAddInfos.find(info->name);
  if (it == Database::procAddInfos.end())
    Database::procAddInfos[info->name] = *info;
  else
    it->second.AddProcAddInfo(*info);
  delete info;
  return true;
}

// ------------------------------------------------------------- conditions

BasicExpr* SpecBuilder::Condition(BasicExpr* e) {
  // A refused expression is not deleted: its destructors recurse.
  if (!ExprDepthOk(e)) return nullptr;
  // By now the depth is known to be within bounds, so an expression that KeepExpr refuses can be
  // deleted normally.
  if (KeepExpr(e)) return e;
  delete e;
  return nullptr;
}

ExprList* SpecBuilder::ExprListOf(ExprList* l, BasicExpr* e) {
  // The elements already in l passed this check when they were added, so l can be deleted while e
  // is left alone.
  if (!ExprDepthOk(e)) {
    delete l;
    return nullptr;
  }
  if (l == nullptr) l = new ExprList;
  // The list takes e over, which is why e is not freed here.
  l->AddExpr(e);
  return l;
}

}  // namespace zorva
