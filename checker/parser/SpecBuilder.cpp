// The models that the grammar of specification files builds.
#include "SpecBuilder.h"

#include "Database.h"
#include "Expr.h"
#include "ExprManager.h"
#include "FspInfo.h"
#include "LtlFormula.h"
#include "ParserSupport.h"
#include "ProcAddInfo.h"
#include "Util.h"

namespace zorva {

SpecProcItem::~SpecProcItem() {
  delete exprs;
  delete aliases;
  delete abstractions;
}

namespace {

Expr Interned(BasicExpr* e) {
  Expr x(e);
  delete e;
  return x;
}

void HandOver(const LtsTrans& t) { Database::fspInfo.AddTrans(t); }

bool CheckActionName(const std::string& name) {
  if (!ActionManager::IsReservedName(name)) return true;
  Stdcerror(("action name " + name + " is reserved").c_str());
  return false;
}

}  // namespace

// ---------------------------------------------------------------- actions

Action* SpecBuilder::NamedAction(std::string* name) {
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
  Expr l = Interned(lhs), r = Interned(rhs);
  return new Action(l, r);
}

Action* SpecBuilder::MessageAction(int kind, std::string* channel, ExprList* args) {
  std::string c = *channel;
  delete channel;
  ExprList none;
  const ExprList& a = args ? *args : none;
  Action* res = CheckActionName(c) ? new Action(kind, c, a) : nullptr;
  delete args;
  return res;
}

std::set<Action>* SpecBuilder::ActionSet(std::set<Action>* set, Action* a) {
  if (set == nullptr) set = new std::set<Action>;
  set->insert(*a);
  delete a;
  return set;
}

// -------------------------------------------------------- FSP transitions

SpecPrefix* SpecBuilder::PrefixStart(Action* a) {
  SpecPrefix* p = new SpecPrefix;
  p->begin.push_back(LtsTrans(*a));
  delete a;
  return p;
}

SpecPrefix* SpecBuilder::PrefixAppend(SpecPrefix* p, Action* b) {
  ZORVA_ASSERT(!p->begin.empty());
  std::string s = Util::NewTempVar();
  if (p->end.empty()) {
    for (LtsTrans& t : p->begin) t.SetFinalState(s);
  } else {
    for (LtsTrans& t : p->end) {
      t.SetFinalState(s);
      HandOver(t);
    }
  }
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
  b->tr.swap(*choice);
  delete choice;
  return b;
}

std::list<LtsTrans>* SpecBuilder::Alternative(SpecPrefix* p, SpecBody* b) {
  ZORVA_ASSERT(!p->begin.empty());
  ZORVA_ASSERT(b->id.empty() != b->tr.empty());
  std::string target = b->id;
  if (target.empty()) {
    target = Util::NewTempVar();
    for (LtsTrans& t : b->tr) {
      t.SetInitState(target);
      HandOver(t);
    }
  }
  if (p->end.empty()) {
    for (LtsTrans& t : p->begin) t.SetFinalState(target);
  } else {
    for (LtsTrans& t : p->end) {
      t.SetFinalState(target);
      HandOver(t);
    }
  }
  std::list<LtsTrans>* res = new std::list<LtsTrans>;
  res->swap(p->begin);
  delete p;
  delete b;
  return res;
}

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
  if (!b->id.empty()) {
    HandOver(LtsTrans(n, b->id, ActionManager::GetSpecEpsilonAction()));
  } else {
    for (LtsTrans& t : b->tr) {
      t.SetInitState(n);
      HandOver(t);
    }
  }
  delete b;
  return true;
}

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

BasicLtl* SpecBuilder::LtlUnary(int type, BasicLtl* f) {
  BasicLtl* l = new BasicLtl(type, f);
  delete f;
  return l;
}

BasicLtl* SpecBuilder::LtlBinary(int type, BasicLtl* f, BasicLtl* g) {
  BasicLtl* l = new BasicLtl(type, f, g);
  delete f;
  delete g;
  return l;
}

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
  if (ParserErrorsRecoverable())
    for (BasicExpr*& g : guards->data)
      if (Condition(g) == nullptr) {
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
  if (info == nullptr) info = new ProcAddInfo;
  switch (item->kind) {
    case SpecProcItem::PREDICATES: info->AddPredicates(*item->exprs); break;
    case SpecProcItem::FAIR_LOOPS: info->AddFairLoops(*item->exprs); break;
    case SpecProcItem::AUXILIARY:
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

void SpecBuilder::Procedure(BasicExpr* head, ProcAddInfo* info) {
  if (info == nullptr) info = new ProcAddInfo;
  info->name = Util::TrimString(head->ToString());
  delete head;
  auto it = Database::procAddInfos.find(info->name);
  if (it == Database::procAddInfos.end())
    Database::procAddInfos[info->name] = *info;
  else
    it->second.AddProcAddInfo(*info);
  delete info;
}

// ------------------------------------------------------------- conditions

BasicExpr* SpecBuilder::Condition(BasicExpr* e) {
  if (!ParserErrorsRecoverable() || Internable(e)) return e;
  Stdcerror(("illegal use of expression " + Util::TrimString(e->ToString())).c_str());
  delete e;
  return nullptr;
}

ExprList* SpecBuilder::ExprListOf(ExprList* l, BasicExpr* e) {
  if (l == nullptr) l = new ExprList;
  l->AddExpr(e);
  return l;
}

}  // namespace zorva
