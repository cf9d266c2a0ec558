// What the grammar of specification files builds: actions, FSP
// transitions, LTL formulas and abstraction blocks, handed to their
// run-wide tables as each item is complete. Every operation takes the
// parser values it is given. An operation that returns false has reported
// the culprit through Stdcerror; the grammar then gives up on the file.
#ifndef ZORVA_SPECBUILDER_H
#define ZORVA_SPECBUILDER_H

#include <list>
#include <set>
#include <string>

#include "Action.h"
#include "LtsTrans.h"

namespace zorva {

class Alias;
class BasicExpr;
class BasicLtl;
class ExprList;
class ProcAbs;
class ProcAddInfo;
class ProgAbs;
class ProgInfo;

// An action prefix a -> b -> ...: the transition of the first action,
// whose initial state is open, and, with more than one action, the
// transition of the last one, whose final state is open.
struct SpecPrefix {
  std::list<LtsTrans> begin;
  std::list<LtsTrans> end;
};

// A process body: a state name (STOP or a process), or the transitions
// of a parenthesised choice, whose initial states are open.
struct SpecBody {
  std::string id;
  std::list<LtsTrans> tr;
};

// One item of a procedure block.
struct SpecProcItem {
  enum Kind { PREDICATES, FAIR_LOOPS, AUXILIARY, INLINE, ALIASES, ABSTRACTIONS, CONTEXT };
  Kind kind;
  ExprList* exprs = nullptr;
  std::list<Alias>* aliases = nullptr;
  std::list<ProcAbs>* abstractions = nullptr;
  int context = 0;
  explicit SpecProcItem(Kind k) : kind(k) {}
  ~SpecProcItem();
};

class SpecBuilder {
 public:
  SpecBuilder() = delete;

  // The deepest tree of an LTL formula, omega expression, SE-AW formula or
  // specification condition that is accepted. A deeper one is refused
  // through Stdcerror with "formula nested deeper than 10000 levels" (or
  // "expression ..." for conditions), so that the recursive walks over the
  // trees (copy, destruction, texts, interning, normal forms) stay well
  // within the default stack.
  static constexpr int kMaxDepth = 10000;
  // True when depth is within kMaxDepth; otherwise reports the formula.
  static bool FormulaDepthOk(int depth);

  // ---- actions ----
  // Null after refusing a reserved name.
  static Action* NamedAction(std::string* name);
  static Action* ReturnAction(BasicExpr* e);  // null e: return without value
  static Action* AssignAction(BasicExpr* lhs, BasicExpr* rhs);
  static Action* MessageAction(int kind, std::string* channel, ExprList* args);
  static std::set<Action>* ActionSet(std::set<Action>* set, Action* a);

  // ---- FSP transitions ----
  static SpecPrefix* PrefixStart(Action* a);
  static SpecPrefix* PrefixAppend(SpecPrefix* p, Action* b);
  static SpecBody* StateBody(std::string* name);
  static SpecBody* ChoiceBody(std::list<LtsTrans>* choice);
  static std::list<LtsTrans>* Alternative(SpecPrefix* p, SpecBody* b);
  static std::list<LtsTrans>* Choice(std::list<LtsTrans>* choice, std::list<LtsTrans>* alt);
  // A definition, top-level or local.
  static bool Definition(std::string* name, SpecBody* b);
  // The alphabet extension of a top-level definition.
  static bool Extension(const std::string& name, std::set<Action>* acts);
  // Whether a definition may have this name; reports when not.
  static bool CheckProcessName(const std::string& name);

  // ---- LTL formulas ----
  // The operators adopt their operands. Null after refusing a tree deeper
  // than kMaxDepth (the operands are deleted then) or when an operand is
  // null (an error already reported).
  static BasicLtl* LtlProp(BasicExpr* e);
  static BasicLtl* LtlAction(Action* a);
  static BasicLtl* LtlUnary(int type, BasicLtl* f);
  static BasicLtl* LtlBinary(int type, BasicLtl* f, BasicLtl* g);
  static BasicLtl* LtlImplies(BasicLtl* f, BasicLtl* g);
  static bool LtlDefinition(std::string* name, BasicLtl* f);

  // ---- program blocks ----
  static ProgAbs* ProgramAbstraction(std::string* name, ExprList* guards, std::string* spec);
  static std::list<ProgAbs>* ProgramEntries(std::list<ProgAbs>* l, ProgAbs* e);
  static bool Program(std::string* name, ExprList* procs, std::list<ProgAbs>* entries);

  // ---- procedure blocks ----
  static Alias* AliasEntry(BasicExpr* ptr, ExprList* targets);
  static std::list<Alias>* Aliases(std::list<Alias>* l, Alias* a);
  static ProcAbs* ProcAbstraction(std::string* name, BasicExpr* guard, std::string* lts);
  static std::list<ProcAbs>* ProcAbstractions(std::list<ProcAbs>* l, ProcAbs* a);
  static ProcAddInfo* ProcItem(ProcAddInfo* info, SpecProcItem* item);
  // False after refusing a head deeper than kMaxDepth.
  static bool Procedure(BasicExpr* head, ProcAddInfo* info);

  // ---- conditions ----
  // e itself; null after refusing an expression deeper than kMaxDepth, or
  // when the error sink refuses an expression that the expression manager
  // cannot hold.
  static BasicExpr* Condition(BasicExpr* e);

  // ---- lists ----
  // Null after refusing an expression deeper than kMaxDepth.
  static ExprList* ExprListOf(ExprList* l, BasicExpr* e);
};

}  // namespace zorva

#endif
