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

// ProcItem relies on this to free the payload once it has been added to the procedure's
// information.
SpecProcItem::~SpecProcItem() {
  delete exprs;
  delete aliases;
  delete abstractions;
}

namespace {

// Turns a parsed tree into an Expr and frees the tree, so e must not be used after the call.
Expr Interned(BasicExpr* e) {
  Expr x(e);
  delete e;
  return x;
}

void HandOver(const LtsTrans& t) { Database::fspInfo.AddTrans(t); }

// Hands over the transitions of tr, leaving from state.
void HandOverFrom(std::list<LtsTrans>& tr, const std::string& state) {
  for (LtsTrans& t : tr) {
    t.SetInitState(state);
    HandOver(t);
  }
}

// Ends the last step of prefix p at state: its first step is kept for the
// caller, a later one is handed over.
void EndPrefixAt(SpecPrefix* p, const std::string& state) {
  // An empty end means that p still has one step. That step stays in begin because its initial
  // state is not known yet; Definition or an enclosing Alternative sets it later.
  if (p->end.empty()) {
    for (LtsTrans& t : p->begin) t.SetFinalState(state);
  } else {
    for (LtsTrans& t : p->end) {
      t.SetFinalState(state);
      HandOver(t);
    }
  }
}

// The children of a syntax tree node (expressions, and the statements of
// statement expressions); null children are left out by the caller.
void Children(const Node* n, std::vector<const Node*>& out) {
  // A node kind without a branch here counts as a leaf. A new kind with children needs its own
  // branch, or WithinDepth will not see what lies below it.
  if (auto e = dynamic_cast<const BrackExpr*>(n)) {
    out.insert(out.end(), {e->array, e->index});
  } else if (auto e = dynamic_cast<const ParExpr*>(n)) {
    out.insert(out.end(), {e->proc, e->args});
  } else if (auto e = dynamic_cast<const DotExpr*>(n)) {
    out.push_back(e->expr);
  } else if (auto e = dynamic_cast<const ArrowExpr*>(n)) {
    out.push_back(e->expr);
  } else if (auto e = dynamic_cast<const IncExpr*>(n)) {
    out.push_back(e->expr);
  } else if (auto e = dynamic_cast<const UnaryExpr*>(n)) {
    out.push_back(e->expr);
  } else if (auto e = dynamic_cast<const BinaryExpr*>(n)) {
    out.insert(out.end(), {e->lhs, e->rhs});
  } else if (auto e = dynamic_cast<const QuestExpr*>(n)) {
    out.insert(out.end(), {e->cond, e->tval, e->eval});
  } else if (auto e = dynamic_cast<const AssignExpr*>(n)) {
    out.insert(out.end(), {e->lhs, e->rhs});
  } else if (auto e = dynamic_cast<const ExprList*>(n)) {
    out.insert(out.end(), e->data.begin(), e->data.end());
  } else if (auto e = dynamic_cast<const StmtExpr*>(n)) {
    out.push_back(e->stmt);
  } else if (auto s = dynamic_cast<const StmtList*>(n)) {
    out.insert(out.end(), s->data.begin(), s->data.end());
  } else if (auto s = dynamic_cast<const LabelStmt*>(n)) {
    out.push_back(s->stmt);
  } else if (auto s = dynamic_cast<const CaseStmt*>(n)) {
    out.insert(out.end(), {s->expr, s->stmt});
  } else if (auto s = dynamic_cast<const DefaultStmt*>(n)) {
    out.push_back(s->stmt);
  } else if (auto s = dynamic_cast<const CompStmt*>(n)) {
    out.push_back(s->stmtList);
  } else if (auto s = dynamic_cast<const ExprStmt*>(n)) {
    out.push_back(s->expr);
  } else if (auto s = dynamic_cast<const IfStmt*>(n)) {
    out.insert(out.end(), {s->expr, s->thenStmt, s->elseStmt});
  } else if (auto s = dynamic_cast<const SwitchStmt*>(n)) {
    out.insert(out.end(), {s->expr, s->stmt});
  } else if (auto s = dynamic_cast<const WhileStmt*>(n)) {
    out.insert(out.end(), {s->expr, s->stmt});
  } else if (auto s = dynamic_cast<const DoStmt*>(n)) {
    out.insert(out.end(), {s->expr, s->stmt});
  } else if (auto s = dynamic_cast<const ForStmt*>(n)) {
    out.insert(out.end(), {s->init, s->cond, s->inc, s->stmt});
  } else if (auto s = dynamic_cast<const ReturnStmt*>(n)) {
    out.push_back(s->expr);
  }
}

// Whether the tree of n is at most kMaxDepth levels deep; walks with its
// own stack, so any depth is measured safely.
bool WithinDepth(const Node* n) {
  // The root is level 1, so for a + b the sum is at level 1 and both operands are at level 2. A
  // node at level kMaxDepth still passes; a non-null child of it does not.
  std::vector<std::pair<const Node*, int>> todo{{n, 1}};
  std::vector<const Node*> kids;
  while (!todo.empty()) {
    auto [m, d] = todo.back();
    todo.pop_back();
    // Tested before the depth, so a null child just past the limit does not make the tree too
    // deep.
    if (m == nullptr) continue;
    if (d > SpecBuilder::kMaxDepth) return false;
    kids.clear();
    Children(m, kids);
    for (const Node* k : kids) todo.emplace_back(k, d + 1);
  }
  return true;
}

// WithinDepth, reporting the expression when it is not.
bool ExprDepthOk(const Node* n) {
  if (WithinDepth(n)) return true;
  Stdcerror(("expression nested deeper than " + std::to_string(SpecBuilder::kMaxDepth) +
             " levels").c_str());
  return false;
}

// Used for named actions and for the channels of message actions, which refuse the same reserved
// names.
bool CheckActionName(const std::string& name) {
  if (!ActionManager::IsReservedName(name)) return true;
  Stdcerror(("action name " + name + " is reserved").c_str());
  return false;
}

}  // namespace

// Callers pass the depth the new formula would have, before they build it.
bool SpecBuilder::FormulaDepthOk(int depth) {
  if (depth <= kMaxDepth) return true;
  Stdcerror(("formula nested deeper than " + std::to_string(kMaxDepth) + " levels").c_str());
  return false;
}

// ---------------------------------------------------------------- actions

Action* SpecBuilder::NamedAction(std::string* name) {
  // The name is copied first because both the check with its message and the new action need it
  // after the string is freed.
  std::string n = *name;
  delete name;
  if (!CheckActionName(n)) return nullptr;
  return new Action(n);
}

// A null e stands for a return without a value and is represented by the empty expression.
Action* SpecBuilder::ReturnAction(BasicExpr* e) {
  if (e == nullptr) return new Action(ExprManager::GetEmptyExpr());
  return new Action(Interned(e));
}

Action* SpecBuilder::AssignAction(BasicExpr* lhs, BasicExpr* rhs) {
  Expr l = Interned(lhs), r = Interned(rhs);
  return new Action(l, r);
}

// Null args means an empty argument list. The action is built before args is deleted, since a
// refers to it, and a refused channel name frees args as well.
Action* SpecBuilder::MessageAction(int kind, std::string* channel, ExprList* args) {
  std::string c = *channel;
  delete channel;
  ExprList none;
  const ExprList& a = args ? *args : none;
  Action* res = CheckActionName(c) ? new Action(kind, c, a) : nullptr;
  delete args;
  return res;
}

// The set stores a copy of the action, so a is freed even when an equal one was already present.
std::set<Action>* SpecBuilder::ActionSet(std::set<Action>* set, Action* a) {
  if (set == nullptr) set = new std::set<Action>;
  set->insert(*a);
  delete a;
  return set;
}

// -------------------------------------------------------- FSP transitions

SpecPrefix* SpecBuilder::PrefixStart(Action* a) {
  // The first transition has only its action so far; both of its states are filled in later.
  SpecPrefix* p = new SpecPrefix;
  p->begin.push_back(LtsTrans(*a));
  delete a;
  return p;
}

// For a -> b -> c ending in P, a starts in begin. Appending b ends a at a new state s1 and puts b,
// leaving s1, in end. Appending c ends b at s2 and hands b over, and c takes its place.
// Alternative then ends c at P and hands it over, returning a with only its initial state open.
SpecPrefix* SpecBuilder::PrefixAppend(SpecPrefix* p, Action* b) {
  ZORVA_ASSERT(!p->begin.empty());
  std::string s = Util::NewTempVar();
  EndPrefixAt(p, s);
  // Replaces the previous last step, which EndPrefixAt has just handed over if there was one.
  p->end.assign(1, LtsTrans(*b));
  p->end.back().SetInitState(s);
  delete b;
  return p;
}

// A body has either id or tr filled, not both. This one names a state, ChoiceBody carries
// transitions, and both Alternative and Definition assert that exactly one is present.
SpecBody* SpecBuilder::StateBody(std::string* name) {
  SpecBody* b = new SpecBody;
  b->id = *name;
  delete name;
  return b;
}

SpecBody* SpecBuilder::ChoiceBody(std::list<LtsTrans>* choice) {
  SpecBody* b = new SpecBody;
  b->tr.swap(*choice);
  delete choice;
  return b;
}

std::list<LtsTrans>* SpecBuilder::Alternative(SpecPrefix* p, SpecBody* b) {
  ZORVA_ASSERT(!p->begin.empty());
  ZORVA_ASSERT(b->id.empty() != b->tr.empty());
  std::string target = b->id;
  // A choice in the body has no state name, so a fresh one is made: its transitions leave from
  // there and the prefix ends there.
  if (target.empty()) {
    target = Util::NewTempVar();
    HandOverFrom(b->tr, target);
  }
  EndPrefixAt(p, target);
  std::list<LtsTrans>* res = new std::list<LtsTrans>;
  // Only the first steps go back to the caller, which still has to give them an initial state.
  res->swap(p->begin);
  delete p;
  delete b;
  return res;
}

// The first alternative's list becomes the choice itself. Later ones are spliced on, which moves
// their transitions without copying and leaves alt empty for deletion.
std::list<LtsTrans>* SpecBuilder::Choice(std::list<LtsTrans>* choice, std::list<LtsTrans>* alt) {
  if (choice == nullptr) return alt;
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
  // For P = Q, P and Q are linked by a transition with the epsilon action. For P = (a -> Q), the
  // open first steps get P as their initial state.
  if (!b->id.empty()) {
    HandOver(LtsTrans(n, b->id, ActionManager::GetSpecEpsilonAction()));
  } else {
    HandOverFrom(b->tr, n);
  }
  delete b;
  return true;
}

// Only one extension per process is accepted: the first stays in force, a second is reported, and
// acts is freed either way.
bool SpecBuilder::Extension(const std::string& name, std::set<Action>* acts) {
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

// A null operand is a formula already refused below, so null is passed up without a second
// message. A new formula that would be too deep frees its operand.
BasicLtl* SpecBuilder::LtlUnary(int type, BasicLtl* f) {
  if (f == nullptr) return nullptr;
  if (!FormulaDepthOk(f->depth + 1)) {
    delete f;
    return nullptr;
  }
  // Built as an empty proposition and then turned into an operator node. SetDepth runs after the
  // operand is linked, and enclosing operators read the depth it leaves.
  BasicLtl* l = new BasicLtl(Expr());
  l->type = type;
  l->lhs = f;
  l->SetDepth();
  return l;
}

BasicLtl* SpecBuilder::LtlBinary(int type, BasicLtl* f, BasicLtl* g) {
  // The null tests come first, so the depths are read only when both operands exist. With depths 3
  // and 5, the new formula is checked at 6. On refusal both operands are freed, and deleting a
  // null one does nothing.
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

// Builds (not f) or g, so f gains two levels and g one: with both at depth 4, the result has depth
// 6. If the negation is refused, f is already freed, and LtlBinary sees null and frees g.
BasicLtl* SpecBuilder::LtlImplies(BasicLtl* f, BasicLtl* g) {
  return LtlBinary(BasicLtl::LTL_OR, LtlUnary(BasicLtl::LTL_NOT, f), g);
}

bool SpecBuilder::LtlDefinition(std::string* name, BasicLtl* f) {
  std::string n = *name;
  delete name;
  // Where errors are recoverable, a repeated name is reported here instead
  // of ending the run in the table.
  if (ParserErrorsRecoverable() && LtlManager::formulaTable.count(n) != 0) {
    Stdcerror(("LTL formula with name " + n + " multiply defined").c_str());
    delete f;
    return false;
  }
  LtlFormula formula(f);
  delete f;
  LtlManager::AddLtlFormula(n, formula);
  return true;
}

// ---------------------------------------------------------- program blocks

ProgAbs* SpecBuilder::ProgramAbstraction(std::string* name, ExprList* guards, std::string* spec) {
  // Guards that are too deep are left undeleted, for the reason given in Condition; the two
  // strings are still freed.
  if (!ExprDepthOk(guards)) {
    delete name;
    delete spec;
    return nullptr;
  }
  if (ParserErrorsRecoverable())
    for (BasicExpr*& g : guards->data)
      if (Condition(g) == nullptr) {
        // The depth of the whole list was checked above, so Condition can only have refused g as
        // not internable, and it has deleted g. Clearing the slot keeps the list from holding a
        // dangling pointer when guards is deleted.
        g = nullptr;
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

// Null entries means a program without abstractions. A repeated name is merged into the stored
// program if the root procedures agree; otherwise it is reported and the stored one stays
// unchanged.
bool SpecBuilder::Program(std::string* name, ExprList* procs, std::list<ProgAbs>* entries) {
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
  if (it->second.procs != p.procs) {
    Stdcerror(("program " + p.name + " defined again with other root procedures").c_str());
    return false;
  }
  it->second.AddProgInfo(p);
  return true;
}

// -------------------------------------------------------- procedure blocks

Alias* SpecBuilder::AliasEntry(BasicExpr* ptr, ExprList* targets) {
  // The parsed pointer and targets are freed as soon as the Alias has been built from them.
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

// guard is freed by Interned, so only the two strings are left to delete.
ProcAbs* SpecBuilder::ProcAbstraction(std::string* name, BasicExpr* guard, std::string* lts) {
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

// A null info starts a new record, to which each item of the block is added in turn. The item's
// kind decides which payload is read, so that payload must be set.
ProcAddInfo* SpecBuilder::ProcItem(ProcAddInfo* info, SpecProcItem* item) {
  if (info == nullptr) info = new ProcAddInfo;
  switch (item->kind) {
    case SpecProcItem::PREDICATES: info->AddPredicates(*item->exprs); break;
    case SpecProcItem::FAIR_LOOPS: info->AddFairLoops(*item->exprs); break;
    case SpecProcItem::AUXILIARY:
      // Without CEGAR, auxiliary predicates are accepted but dropped.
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
  if (!ExprDepthOk(head)) {
    delete info;
    return false;
  }
  // Null info is a block without items; the procedure is still entered under its name.
  if (info == nullptr) info = new ProcAddInfo;
  info->name = Util::TrimString(head->ToString());
  delete head;
  // A second block for the same procedure adds to the stored information rather than replacing it.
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
  // A refused expression is not deleted: its destructors recurse, and the
  // run ends here unless errors are recoverable.
  if (!ExprDepthOk(e)) return nullptr;
  // Internable is consulted only where errors are recoverable; otherwise e is returned as it
  // stands. A refusal here does delete e, since its depth is known to be within the limit.
  if (!ParserErrorsRecoverable() || Internable(e)) return e;
  Stdcerror(("illegal use of expression " + Util::TrimString(e->ToString())).c_str());
  delete e;
  return nullptr;
}

// Returns null when e is too deep, after freeing the list collected so far; e itself is left
// undeleted, as in Condition.
ExprList* SpecBuilder::ExprListOf(ExprList* l, BasicExpr* e) {
  if (!ExprDepthOk(e)) {
    delete l;
    return nullptr;
  }
  if (l == nullptr) l = new ExprList;
  l->AddExpr(e);
  return l;
}

}  // namespace zorva
