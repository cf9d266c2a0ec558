// Grammar actions of omega operator and SE-AW formula definitions.
#include "SeawBuilder.h"

#include <algorithm>

#include "Expr.h"
#include "OmegaExpr.h"
#include "OmegaOp.h"
#include "ParserSupport.h"
#include "SeawFormula.h"
#include "SeawManager.h"
#include "SpecBuilder.h"
#include "Util.h"

namespace zorva {

// Builds operator and formula trees bottom up from the pieces the grammar hands over. Each action
// takes its arguments and either links them into the new node or frees them. When a tree would
// exceed the depth limit, the action frees its parts and returns null. The two definition actions
// turn the finished tree into a value, free the tree, and register the value only if SeawManager
// finds no problem.
OmegaExpr* SeawBuilder::Marker(std::string* text) {
  OmegaExpr* e = new OmegaExpr(OmegaExpr::MarkerNumber(*text));
  delete text;
  return e;
}

// A null list stands for the first marker and starts a new one.
std::list<std::string>* SeawBuilder::MarkerList(std::list<std::string>* l, std::string* text) {
  if (l == nullptr) l = new std::list<std::string>;
  l->push_back(*text);
  delete text;
  return l;
}

OmegaExpr* SeawBuilder::RegularMarkers(std::list<std::string>* texts) {
  // The set drops repeated markers and their order; a null list gives an empty set.
  std::set<int> markers;
  if (texts != nullptr)
    for (const std::string& t : *texts) markers.insert(OmegaExpr::MarkerNumber(t));
  delete texts;
  return new OmegaExpr(markers);
}

OmegaExpr* SeawBuilder::Omega(int type, OmegaExpr* a, OmegaExpr* b) {
  // A null b counts as depth 0. Operands of depth 3 and 5 are checked as a node of depth 6, before
  // anything is allocated.
  if (a == nullptr || !SpecBuilder::FormulaDepthOk(std::max(a->depth, b ? b->depth : 0) + 1)) {
    delete a;
    delete b;
    return nullptr;
  }
  OmegaExpr* e = new OmegaExpr();
  e->type = type;
  e->lhs = a;
  e->rhs = b;
  e->SetDepth();
  return e;
}

// Builds a implies b as (not a) or b.
OmegaExpr* SeawBuilder::OmegaImplies(int orType, int notType, OmegaExpr* a, OmegaExpr* b) {
  OmegaExpr* n = Omega(notType, a);
  if (n == nullptr) {
    // Omega has already freed a, so only b is left to free.
    delete b;
    return nullptr;
  }
  return Omega(orType, n, b);
}

OmegaExpr* SeawBuilder::OmegaRegular(OmegaExpr* prefix, OmegaExpr* part) {
  ZORVA_ASSERT(part != nullptr);
  // The prefix may be null and then counts as depth 0, but part is required.
  if (!SpecBuilder::FormulaDepthOk(std::max(prefix ? prefix->depth : 0, part->depth) + 1)) {
    delete prefix;
    delete part;
    return nullptr;
  }
  OmegaExpr* e = new OmegaExpr();
  e->type = OmegaExpr::OMEGA_REGULAR;
  e->lhs = prefix;
  e->rhs = part;
  e->SetDepth();
  return e;
}

bool SeawBuilder::OperatorDefinition(std::string* name, OmegaExpr* e) {
  // Copied because the name is needed for the check and the table after the string is freed.
  const std::string n = *name;
  const OmegaOp op(e);
  delete name;
  delete e;
  const std::string problem = SeawManager::OmegaOpProblem(n, op);
  if (!problem.empty()) return ReportTableError(problem);
  SeawManager::AddOmegaOp(n, op);
  return true;
}

BasicSeaw* SeawBuilder::Prop(BasicExpr* e) {
  BasicSeaw* f = new BasicSeaw(Expr(e));
  delete e;
  return f;
}

BasicSeaw* SeawBuilder::Acts(std::set<Action>* acts) {
  // The empty set only selects the constructor; the swap then moves the actions in without copying
  // them.
  BasicSeaw* f = new BasicSeaw(std::set<Action>());
  f->acts.swap(*acts);
  delete acts;
  return f;
}

BasicSeaw* SeawBuilder::Not(BasicSeaw* f) {
  if (f == nullptr || !SpecBuilder::FormulaDepthOk(f->depth + 1)) {
    delete f;
    return nullptr;
  }
  BasicSeaw* n = new BasicSeaw(std::set<Action>());
  // Replaces the type given by the action set constructor, which serves here just to get a node.
  n->type = BasicSeaw::SEAW_NOT;
  n->args.push_back(f);
  n->SetDepth();
  return n;
}

BasicSeaw* SeawBuilder::Binary(int type, BasicSeaw* f, BasicSeaw* g) {
  ZORVA_ASSERT(type == BasicSeaw::SEAW_AND || type == BasicSeaw::SEAW_OR);
  // The null tests must come first, as the depths are read through both pointers.
  if (f == nullptr || g == nullptr || !SpecBuilder::FormulaDepthOk(std::max(f->depth, g->depth) + 1)) {
    delete f;
    delete g;
    return nullptr;
  }
  BasicSeaw* n = new BasicSeaw(std::set<Action>());
  n->type = type;
  n->args.push_back(f);
  n->args.push_back(g);
  n->SetDepth();
  return n;
}

BasicSeaw* SeawBuilder::Implies(BasicSeaw* f, BasicSeaw* g) {
  // If Not fails it has freed f and returns null, and Binary then frees g.
  return Binary(BasicSeaw::SEAW_OR, Not(f), g);
}

BasicSeaw* SeawBuilder::Application(std::string* op, std::list<BasicSeaw*>* args) {
  int d = 0;
  // Every list element must be non-null here; an empty list is checked as depth 1.
  for (const BasicSeaw* a : *args) d = std::max(d, a->depth);
  if (!SpecBuilder::FormulaDepthOk(d + 1)) {
    delete op;
    DeleteArguments(args);
    return nullptr;
  }
  BasicSeaw* n = new BasicSeaw(*op, std::list<BasicSeaw*>());
  n->args.assign(args->begin(), args->end());
  n->SetDepth();
  delete op;
  // Frees only the list: its formulas now belong to n, so DeleteArguments would be wrong here.
  delete args;
  return n;
}

std::list<BasicSeaw*>* SeawBuilder::Arguments(std::list<BasicSeaw*>* l, BasicSeaw* f) {
  if (l == nullptr) l = new std::list<BasicSeaw*>;
  l->push_back(f);
  return l;
}

void SeawBuilder::DeleteArguments(std::list<BasicSeaw*>* l) {
  if (l == nullptr) return;
  for (BasicSeaw* f : *l) delete f;
  delete l;
}

bool SeawBuilder::FormulaDefinition(std::string* name, BasicSeaw* f) {
  const std::string n = *name;
  const SeawFormula formula(f);
  delete name;
  delete f;
  // Depends on the name alone, whereas the operator check also looks at the definition.
  const std::string problem = SeawManager::SeawFormulaProblem(n);
  if (!problem.empty()) return ReportTableError(problem);
  SeawManager::AddSeawFormula(n, formula);
  return true;
}

}  // namespace zorva
