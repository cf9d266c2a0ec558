// Grammar actions of omega operator and SE-AW formula definitions.
#include "SeawBuilder.h"

#include "Expr.h"
#include "OmegaExpr.h"
#include "OmegaOp.h"
#include "SeawFormula.h"
#include "SeawManager.h"
#include "Util.h"

namespace zorva {

// The grammar actions here use up their arguments: text is freed once its number is read, so the
// caller must not touch it again.
OmegaExpr* SeawBuilder::Marker(std::string* text) {
  OmegaExpr* e = new OmegaExpr(OmegaExpr::MarkerNumber(*text));
  delete text;
  return e;
}

// A null l starts a new list, so the first marker needs no separate action.
std::list<std::string>* SeawBuilder::MarkerList(std::list<std::string>* l, std::string* text) {
  if (l == nullptr) l = new std::list<std::string>;
  l->push_back(*text);
  delete text;
  return l;
}

// Null texts gives an empty set, and repeated markers collapse into one.
OmegaExpr* SeawBuilder::RegularMarkers(std::list<std::string>* texts) {
  std::set<int> markers;
  if (texts != nullptr)
    for (const std::string& t : *texts) markers.insert(OmegaExpr::MarkerNumber(t));
  delete texts;
  return new OmegaExpr(markers);
}

// The operands are linked, not copied. a is required, while b may be left out, as for the negation
// in OmegaImplies.
OmegaExpr* SeawBuilder::Omega(int type, OmegaExpr* a, OmegaExpr* b) {
  ZORVA_ASSERT(a != nullptr);
  OmegaExpr* e = new OmegaExpr();
  e->type = type;
  e->lhs = a;
  e->rhs = b;
  return e;
}

// Rewrites a implies b as (not a) or b.
OmegaExpr* SeawBuilder::OmegaImplies(int orType, int notType, OmegaExpr* a, OmegaExpr* b) {
  return Omega(orType, Omega(notType, a), b);
}

// Unlike part, prefix may be null.
OmegaExpr* SeawBuilder::OmegaRegular(OmegaExpr* prefix, OmegaExpr* part) {
  ZORVA_ASSERT(part != nullptr);
  OmegaExpr* e = new OmegaExpr();
  e->type = OmegaExpr::OMEGA_REGULAR;
  e->lhs = prefix;
  e->rhs = part;
  return e;
}

void SeawBuilder::OperatorDefinition(std::string* name, OmegaExpr* e) {
  SeawManager::AddOmegaOp(*name, OmegaOp(e));
  delete name;
  delete e;
}

BasicSeaw* SeawBuilder::Prop(BasicExpr* e) {
  BasicSeaw* f = new BasicSeaw(Expr(e));
  delete e;
  return f;
}

// Swapping moves the actions without copying them.
BasicSeaw* SeawBuilder::Acts(std::set<Action>* acts) {
  BasicSeaw* f = new BasicSeaw(std::set<Action>());
  f->acts.swap(*acts);
  delete acts;
  return f;
}

// The empty action set only serves to construct the node; the type set next replaces its kind.
BasicSeaw* SeawBuilder::Not(BasicSeaw* f) {
  BasicSeaw* n = new BasicSeaw(std::set<Action>());
  n->type = BasicSeaw::SEAW_NOT;
  n->args.push_back(f);
  return n;
}

BasicSeaw* SeawBuilder::Binary(int type, BasicSeaw* f, BasicSeaw* g) {
  ZORVA_ASSERT(type == BasicSeaw::SEAW_AND || type == BasicSeaw::SEAW_OR);
  BasicSeaw* n = new BasicSeaw(std::set<Action>());
  n->type = type;
  n->args.push_back(f);
  n->args.push_back(g);
  return n;
}

BasicSeaw* SeawBuilder::Implies(BasicSeaw* f, BasicSeaw* g) {
  return Binary(BasicSeaw::SEAW_OR, Not(f), g);
}

// The formulas in args pass to the new node, so only the list holding them is deleted.
BasicSeaw* SeawBuilder::Application(std::string* op, std::list<BasicSeaw*>* args) {
  BasicSeaw* n = new BasicSeaw(*op, std::list<BasicSeaw*>());
  n->args.assign(args->begin(), args->end());
  delete op;
  delete args;
  return n;
}

std::list<BasicSeaw*>* SeawBuilder::Arguments(std::list<BasicSeaw*>* l, BasicSeaw* f) {
  if (l == nullptr) l = new std::list<BasicSeaw*>;
  l->push_back(f);
  return l;
}

// Frees the formulas as well as the list, so it must not be given a list that Application has
// already consumed.
void SeawBuilder::DeleteArguments(std::list<BasicSeaw*>* l) {
  if (l == nullptr) return;
  for (BasicSeaw* f : *l) delete f;
  delete l;
}

void SeawBuilder::FormulaDefinition(std::string* name, BasicSeaw* f) {
  SeawManager::AddSeawFormula(*name, SeawFormula(f));
  delete name;
  delete f;
}

}  // namespace zorva
