// Actions, their texts, the matching of concrete returns and assignments,
// and the action registry.
#include "Action.h"

#include <cstdio>

#include "Expr.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {

// The reserved names, as literals: the registry may be first used during
// static initialisation, before the strings of Database exist.
const char* const kEpsilon = "epsilon";
const char* const kInvalidPtrDeref = "invalid_ptr_deref";
const char* const kAssertionFailure = "assertion_failure";

bool IsMessageKind(int k) {
  return k == BasicAction::ACTION_BCAST || k == BasicAction::ACTION_SEND ||
         k == BasicAction::ACTION_RECV;
}

}  // namespace

// ------------------------------------------------------------ BasicAction

BasicAction::BasicAction(const std::string& n) : type(ACTION_BASIC), name(n) {}

// A return without a value carries the empty expression, which is distinct from a null one;
// ReturnActionPossible and GetConcreteReturnExpr test for it.
BasicAction::BasicAction(const Expr& e) : type(ACTION_RETURN), e1(e) {
  ZORVA_ASSERT(!e.IsNull());
}

BasicAction::BasicAction(const Expr& lhs, const Expr& rhs)
    : type(ACTION_ASSIGN), e1(lhs), e2(rhs) {
  ZORVA_ASSERT(!lhs.IsNull() && !rhs.IsNull());
}

BasicAction::BasicAction(int kind, const std::string& channel, const std::list<Expr>& a)
    : type(kind), name(channel), args(a) {
  ZORVA_ASSERT(IsMessageKind(kind));
}

// Expressions are compared by their printed text, so two records whose expressions print alike are
// one action.
bool BasicAction::operator==(const BasicAction& o) const {
  return type == o.type && ToString() == o.ToString();
}

// The text is also half of the registry key, so a change of format that lets two different actions
// print alike would merge them. A send on channel c whose arguments print as a and b gives "c! [
// a, b]".
std::string BasicAction::ToString() const {
  switch (type) {
    case ACTION_BASIC:
      return name;
    case ACTION_RETURN:
      return "return { " + e1.ToString() + "}";
    case ACTION_ASSIGN:
      return "{" + e1.ToString() + "= [ " + e2.ToString() + "]}";
    case ACTION_BCAST:
    case ACTION_SEND:
    case ACTION_RECV: {
      std::string res = name;
      res += type == ACTION_BCAST ? "!! [ " : type == ACTION_SEND ? "! [ " : "? [ ";
      bool first = true;
      for (const Expr& a : args) {
        if (!first) res += ", ";
        res += a.ToString();
        first = false;
      }
      return res + "]";
    }
  }
  // Reached only when type is none of the six kinds; the assertion then fails, and the return
  // merely completes the function.
  ZORVA_ASSERT(!"action of unknown kind");
  return "";
}

// Answers whether a concrete return may match this action. The match is ruled out only when the
// facts prove the action's condition false, so an undecided condition counts as possible.
bool BasicAction::ReturnActionPossible(const Expr& retExpr,
                                       const std::list<std::string>& params,
                                       const std::set<Expr>& facts) const {
  ZORVA_ASSERT(type == ACTION_RETURN);
  // An empty return matches only the empty return action, and a return with a value never matches
  // it. Neither case needs the prover.
  if (retExpr.IsEmptyExpr()) return e1.IsEmptyExpr();
  if (e1.IsEmptyExpr()) return false;
  // The returned expression goes ahead of the parameters, because the order of the list decides
  // which placeholder of e1 each entry replaces.
  std::list<Expr> l{retExpr};
  for (const std::string& p : params) l.push_back(ExprManager::GetIdExpr(p));
  Expr e = ExprManager::ReplaceDummyVarsFromZero(e1, l);
  std::set<Expr> cons{ExprManager::GetUnaryExpr(e, '!')};
  return !ExprManager::ProveImplies(facts, cons);
}

// Works in two stages: the left sides must be able to denote the same location, then the condition
// on the assigned value must not be refuted. As with returns, only a proof rules the action out.
bool BasicAction::AssignActionPossible(const Expr& lhs, const Expr& rhs,
                                       const std::list<std::string>& params,
                                       const std::set<Expr>& facts) const {
  ZORVA_ASSERT(type == ACTION_ASSIGN);
  std::list<Expr> l;
  for (const std::string& p : params) l.push_back(ExprManager::GetIdExpr(p));
  // The left side is filled from the parameters alone; the assigned value joins the list later,
  // for e2 only.
  Expr left = ExprManager::ReplaceDummyVars(e1, l);
  // Compatibility in either direction is enough, so the test is made both ways before giving up.
  if (!ExprManager::LvalueCompatible(lhs, left) && !ExprManager::LvalueCompatible(left, lhs))
    return false;
  // States that the two left sides have different addresses. If the facts prove this, the
  // assignment writes somewhere else and the action cannot apply; possible aliases go on to the
  // value test.
  Expr apart = ExprManager::GetBinaryExpr(ExprManager::GetUnaryExpr(lhs, '&'),
                                          ExprManager::GetUnaryExpr(left, '&'), BinaryExpr::NE);
  if (ExprManager::ProveImplies(facts, std::set<Expr>{apart})) return false;
  // A right side with this text is accepted without asking the prover about e2. The comparison
  // includes the trailing blank.
  if (rhs.ToString() == "* ") return true;
  // Puts the assigned value in front of the parameters, the same layout that ReturnActionPossible
  // uses for the returned expression.
  l.push_front(rhs);
  Expr value = ExprManager::ReplaceDummyVarsFromZero(e2, l);
  return !ExprManager::ProveImplies(facts, std::set<Expr>{ExprManager::NegateExpr(value)});
}

Expr BasicAction::GetConcreteReturnExpr(const std::list<Expr>& a) const {
  ZORVA_ASSERT(type == ACTION_RETURN);
  if (e1.IsEmptyExpr()) return ExprManager::GetEmptyExpr();
  std::string t = e1.ToString();
  // These two expressions are returned unchanged, with no substitution. As in the comparison with
  // rhs above, the trailing blank is part of the text.
  if (t == "* " || t == "! ") return e1;
  return ExprManager::ReplaceDummyVarsFromZero(e1, a);
}

// Both sides are filled from the same list by the same routine, whereas AssignActionPossible gives
// the left side the parameters only. The caller's list must therefore suit e1 as well as e2.
std::pair<Expr, Expr> BasicAction::GetConcreteAssignExprs(const std::list<Expr>& a) const {
  ZORVA_ASSERT(type == ACTION_ASSIGN);
  return std::make_pair(ExprManager::ReplaceDummyVarsFromZero(e1, a),
                        ExprManager::ReplaceDummyVarsFromZero(e2, a));
}

// ---------------------------------------------------------- ActionManager

struct ActionManager::Registry {
  // Grows only at the end, so a position stays valid for the whole run. References to elements do
  // not: an append may move the records.
  std::vector<BasicAction> allActions;
  // (kind, text) of every record -> its position.
  std::map<std::pair<int, std::string>, short> positions;
  // Component number to the position of its epsilon action; the key -1 stands for the
  // specification's epsilon.
  std::map<int, short> epsilonActs;
  // In this and the next two fields, -1 means not yet registered.
  short bangReturn = -1;
  short invalidPtrDeref = -1;
  short assertionFailure = -1;

  // Appends without a search; the record stays findable by the search.
  short Append(const BasicAction& a) {
    std::string text = a.ToString();
    // Handles store position + 1 in a short. The last permitted position, 32766, gives index
    // 32767, and its complement -32767 fits as well.
    if (allActions.size() >= 32767)
      Util::Error("ERROR: too many actions: cannot register %s (at most 32767 actions) ...\n",
                  text.c_str());
    short pos = static_cast<short>(allActions.size());
    allActions.push_back(a);
    // emplace keeps an existing entry, so if the same key is appended twice, a search still finds
    // the first record.
    positions.emplace(std::make_pair(a.type, text), pos);
    return pos;
  }

  // Returns the position of an equal record or appends a new one. Equality is that of
  // BasicAction::operator==, since the key is the kind and the text.
  short Register(const BasicAction& a) {
    auto it = positions.find(std::make_pair(a.type, a.ToString()));
    if (it != positions.end()) return it->second;
    // Notes the position before the append: the new record will land at the current size.
    // GetProcEpsilonAction(-1) then finds this record instead of adding a second one.
    if (a.type == BasicAction::ACTION_BASIC && a.name == kEpsilon)
      epsilonActs[-1] = static_cast<short>(allActions.size());
    if (a.type == BasicAction::ACTION_RETURN && a.e1.ToString() == "! ")
      bangReturn = static_cast<short>(allActions.size());
    return Append(a);
  }

  // pos is one of the registry's own fields, taken by reference, so the first call fills it and
  // later calls return it without a search.
  short Special(short& pos, const BasicAction& a) {
    if (pos == -1) pos = Append(a);
    return pos;
  }
};

// The registry is built on first use and never deleted, so it can be used during static
// initialisation and also during static destruction. The initialiser works on n directly, since
// calling reg() from inside it would re-enter the unfinished initialisation.
ActionManager::Registry& ActionManager::reg() {
  static Registry* r = [] {
    Registry* n = new Registry;
    // The actions of the four built-in processes come first, whatever
    // else is registered during static initialisation.
    n->Register(BasicAction(ExprManager::GetEmptyExpr()));
    // The order of these calls fixes the positions 0 to 3, and so the indices 1 to 4; a
    // registration placed before them would shift those indices.
    n->Special(n->bangReturn, BasicAction(ExprManager::GetIdExpr("!")));
    n->Special(n->invalidPtrDeref, BasicAction(std::string(kInvalidPtrDeref)));
    n->Special(n->assertionFailure, BasicAction(std::string(kAssertionFailure)));
    return n;
  }();
  return *r;
}

// True for a reserved name. "epsilon_1" is reserved by its prefix, but plain "epsilon" is not,
// since it lacks the underscore, and Register gives it special treatment instead.
bool ActionManager::IsReservedName(const std::string& name) {
  std::string prefix = std::string(kEpsilon) + "_";
  return name == kInvalidPtrDeref || name.compare(0, prefix.size(), prefix) == 0;
}

// Reserved names stop here, and the registry enters its own by building the BasicAction directly.
short ActionManager::RegisterBasicAction(const std::string& name) {
  ZORVA_ASSERT(!IsReservedName(name));
  return reg().Register(BasicAction(name));
}

short ActionManager::RegisterBasicAction(const Expr& e) {
  return reg().Register(BasicAction(e));
}

short ActionManager::RegisterBasicAction(const Expr& lhs, const Expr& rhs) {
  return reg().Register(BasicAction(lhs, rhs));
}

short ActionManager::RegisterBasicAction(int kind, const std::string& channel,
                                         const std::list<Expr>& args) {
  return reg().Register(BasicAction(kind, channel, args));
}

Action ActionManager::GetSpecEpsilonAction() { return GetProcEpsilonAction(-1); }

// Creates the epsilon action of a component on first request and remembers it. Component 0 gets
// the name "P0::epsilon", a negative one the plain "epsilon".
Action ActionManager::GetProcEpsilonAction(int component) {
  Registry& r = reg();
  auto it = r.epsilonActs.find(component);
  if (it != r.epsilonActs.end()) return Action(static_cast<short>(it->second + 1));
  std::string name = kEpsilon;
  if (component >= 0) name = "P" + std::to_string(component) + "::" + name;
  short pos = r.Append(BasicAction(name));
  r.epsilonActs[component] = pos;
  return Action(static_cast<short>(pos + 1));
}

Action ActionManager::GetEmptyReturnAction() { return Action(ExprManager::GetEmptyExpr()); }

Action ActionManager::GetBangReturnAction() {
  Registry& r = reg();
  return Action(static_cast<short>(r.Special(r.bangReturn, BasicAction(ExprManager::GetIdExpr("!"))) + 1));
}

Action ActionManager::GetInvalidPtrDerefAction() {
  Registry& r = reg();
  return Action(static_cast<short>(
      r.Special(r.invalidPtrDeref, BasicAction(std::string(kInvalidPtrDeref))) + 1));
}

Action ActionManager::GetAssertionFailureAction() {
  Registry& r = reg();
  return Action(static_cast<short>(
      r.Special(r.assertionFailure, BasicAction(std::string(kAssertionFailure))) + 1));
}

// The reference points into the registry's vector, so copy what is needed before registering
// another action.
const BasicAction& ActionManager::GetRecord(int position) {
  Registry& r = reg();
  ZORVA_ASSERT(position >= 0 && position < static_cast<int>(r.allActions.size()));
  return r.allActions[static_cast<size_t>(position)];
}

int ActionManager::GetActionCount() { return static_cast<int>(reg().allActions.size()); }

// ----------------------------------------------------------------- Action

Action::Action(short i) : index(i) { ZORVA_ASSERT(i > 0); }

// Every constructor from contents registers the action, so building an Action can enlarge the
// registry. The added 1 turns a position into an index and keeps 0 free for "no action".
Action::Action(const std::string& name)
    : index(static_cast<short>(ActionManager::RegisterBasicAction(name) + 1)) {}

Action::Action(const Expr& e)
    : index(static_cast<short>(ActionManager::RegisterBasicAction(e) + 1)) {}

Action::Action(const Expr& lhs, const Expr& rhs)
    : index(static_cast<short>(ActionManager::RegisterBasicAction(lhs, rhs) + 1)) {}

Action::Action(int kind, const std::string& channel, const std::list<Expr>& args)
    : index(static_cast<short>(ActionManager::RegisterBasicAction(kind, channel, args) + 1)) {}

namespace {
// Wraps each raw expression pointer in an Expr, keeping order and repetitions, so that both
// message constructors register in the same way.
std::list<Expr> Interned(const ExprList& l) {
  std::list<Expr> res;
  for (const BasicExpr* e : l.data) res.push_back(Expr(e));
  return res;
}
}  // namespace

Action::Action(int kind, const std::string& channel, const ExprList& args)
    : Action(kind, channel, Interned(args)) {}

const BasicAction& Action::Record() const {
  // Index 0 has no record, so a default-constructed Action must not be asked for its contents or
  // text.
  ZORVA_ASSERT(index != 0);
  // An action and its complement share one record: indices 5 and -5 both lead to position 4.
  return ActionManager::GetRecord((index < 0 ? -index : index) - 1);
}

// The accessors do not check the kind. GetRetExpr and GetLhsExpr read the same field, as do
// GetName and GetChannel, so callers should test the kind first.
const std::string& Action::GetName() const { return Record().name; }
const std::string& Action::GetChannel() const { return Record().name; }
const Expr& Action::GetRetExpr() const { return Record().e1; }
const Expr& Action::GetLhsExpr() const { return Record().e1; }
const Expr& Action::GetRhsExpr() const { return Record().e2; }
const std::list<Expr>& Action::GetSendArgs() const { return Record().args; }
const std::list<Expr>& Action::GetRecvArgs() const { return Record().args; }

std::string Action::ToString() const {
  return (index < 0 ? "~" : "") + Record().ToString();
}

// The kind tests are false for complements and for the empty handle. The complement of a send is
// thus not a send here, though its record says so.
bool Action::IsBasic() const { return index > 0 && Record().type == BasicAction::ACTION_BASIC; }
bool Action::IsReturn() const { return index > 0 && Record().type == BasicAction::ACTION_RETURN; }
bool Action::IsAssign() const { return index > 0 && Record().type == BasicAction::ACTION_ASSIGN; }
bool Action::IsBcast() const { return index > 0 && Record().type == BasicAction::ACTION_BCAST; }
bool Action::IsSend() const { return index > 0 && Record().type == BasicAction::ACTION_SEND; }
bool Action::IsRecv() const { return index > 0 && Record().type == BasicAction::ACTION_RECV; }

// Recognises only the specification's epsilon, not those of the components. The lookup uses find,
// so asking never registers the action.
bool Action::IsEpsilon() const {
  if (index <= 0) return false;
  const auto& eps = ActionManager::reg().epsilonActs;
  auto it = eps.find(-1);
  return it != eps.end() && index == it->second + 1;
}

// Compares positions rather than texts; reg() has already filled bangReturn.
bool Action::IsBangReturn() const {
  return index > 0 && index == ActionManager::reg().bangReturn + 1;
}

bool Action::IsInvalidPtrDeref() const { return IsBasic() && Record().name == kInvalidPtrDeref; }

bool Action::IsAssertionFailure() const {
  return IsBasic() && Record().name == kAssertionFailure;
}

bool Action::ReturnActionPossible(const Expr& retExpr, const std::list<std::string>& params,
                                  const std::set<Expr>& facts) const {
  ZORVA_ASSERT(index > 0);
  return Record().ReturnActionPossible(retExpr, params, facts);
}

bool Action::AssignActionPossible(const Expr& lhs, const Expr& rhs,
                                  const std::list<std::string>& params,
                                  const std::set<Expr>& facts) const {
  ZORVA_ASSERT(index > 0);
  return Record().AssignActionPossible(lhs, rhs, params, facts);
}

Expr Action::GetConcreteReturnExpr(const std::list<Expr>& args) const {
  ZORVA_ASSERT(index > 0);
  return Record().GetConcreteReturnExpr(args);
}

std::pair<Expr, Expr> Action::GetConcreteAssignExprs(const std::list<Expr>& args) const {
  ZORVA_ASSERT(index > 0);
  return Record().GetConcreteAssignExprs(args);
}

// Negates the index, so complementing twice gives the original: 7, -7, 7. A positive action must
// be a broadcast, a send or an assignment, and the empty handle fails the assertion.
Action Action::Complement() const {
  ZORVA_ASSERT(index < 0 || IsBcast() || IsSend() || IsAssign());
  Action res;
  res.index = static_cast<short>(-index);
  return res;
}

// Adds to out without clearing it, so results of several calls accumulate. Complements in acts are
// skipped because IsReturn is false for them.
void ActionManager::GetReturnActions(const std::set<Action>& acts, const Expr& retExpr,
                                     const std::list<std::string>& params,
                                     const std::set<Expr>& facts, std::set<Action>& out) {
  for (const Action& a : acts)
    if (a.IsReturn() && a.ReturnActionPossible(retExpr, params, facts)) out.insert(a);
}

void ActionManager::GetAssignActions(const std::set<Action>& acts, const Expr& lhs,
                                     const Expr& rhs, const std::list<std::string>& params,
                                     const std::set<Expr>& facts, std::set<Action>& out) {
  for (const Action& a : acts)
    if (a.IsAssign() && a.AssignActionPossible(lhs, rhs, params, facts)) out.insert(a);
}

// The empty return contributes nothing, as it has no expression to collect.
void ActionManager::GetRetActExprs(const std::set<Action>& acts, std::set<Expr>& out) {
  for (const Action& a : acts)
    if (a.IsReturn() && !a.GetRetExpr().IsEmptyExpr()) out.insert(a.GetRetExpr());
}

// Collects the sides as registered, with their placeholders still in place; GetConcreteAssignExprs
// is what fills them.
void ActionManager::GetAssignActExprs(const std::set<Action>& acts,
                                      std::set<std::pair<Expr, Expr>>& out) {
  for (const Action& a : acts)
    if (a.IsAssign()) out.insert(std::make_pair(a.GetLhsExpr(), a.GetRhsExpr()));
}

}  // namespace zorva
