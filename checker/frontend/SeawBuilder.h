// What the grammar of specification files builds for omega operator and
// SE-AW formula definitions. Every operation takes the parser values it is
// given: operands are adopted, not copied, so trees build in linear time.
// The operators return null after refusing a tree deeper than
// SpecBuilder::kMaxDepth (their operands are deleted then), and for a null
// operand, whose error is already reported.
#ifndef ZORVA_SEAWBUILDER_H
#define ZORVA_SEAWBUILDER_H

#include <list>
#include <set>
#include <string>

#include "Action.h"

namespace zorva {

class BasicExpr;
class BasicSeaw;
class OmegaExpr;

class SeawBuilder {
 public:
  SeawBuilder() = delete;

  // ---- omega operators ----
  static OmegaExpr* Marker(std::string* text);
  static std::list<std::string>* MarkerList(std::list<std::string>* l, std::string* text);
  // Regular markers; a null list is "{ }".
  static OmegaExpr* RegularMarkers(std::list<std::string>* texts);
  // One- and two-operand kinds.
  static OmegaExpr* Omega(int type, OmegaExpr* a, OmegaExpr* b = nullptr);
  // a => b as orType of (notType of a) and b.
  static OmegaExpr* OmegaImplies(int orType, int notType, OmegaExpr* a, OmegaExpr* b);
  // The omega-regular form; prefix may be null.
  static OmegaExpr* OmegaRegular(OmegaExpr* prefix, OmegaExpr* part);
  // Enters the operator (the grammar has refused the reserved names).
  // False when the operator table refuses it (reported to the error sink).
  static bool OperatorDefinition(std::string* name, OmegaExpr* e);

  // ---- SE-AW formulas ----
  static BasicSeaw* Prop(BasicExpr* e);
  static BasicSeaw* Acts(std::set<Action>* acts);
  static BasicSeaw* Not(BasicSeaw* f);
  static BasicSeaw* Binary(int type, BasicSeaw* f, BasicSeaw* g);
  static BasicSeaw* Implies(BasicSeaw* f, BasicSeaw* g);
  static BasicSeaw* Application(std::string* op, std::list<BasicSeaw*>* args);
  static std::list<BasicSeaw*>* Arguments(std::list<BasicSeaw*>* l, BasicSeaw* f);
  static void DeleteArguments(std::list<BasicSeaw*>* l);
  // Enters the formula; false as for OperatorDefinition.
  static bool FormulaDefinition(std::string* name, BasicSeaw* f);
};

}  // namespace zorva

#endif
