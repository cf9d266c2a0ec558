// Program and procedure abstraction blocks.
#include "ProcAddInfo.h"

#include "Database.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {
// Builds the records for program and procedure blocks and merges later blocks into earlier ones.
// Expressions in ExprList members are cloned node by node, because each record owns its lists,
// while guards are held as Expr values. Merging appends, so earlier entries stay first; inline
// procedure names form a set, and the context is overwritten. ProcAbs additionally asks the prover
// whether its guard can apply at a call.
void AppendClones(ExprList& to, const ExprList& from) {
  // The two lists must be different objects, or the loop would walk the list it is growing.
  for (const BasicExpr* e : from.data) to.AddExpr(e->Clone());
}
}  // namespace

// ---------------------------------------------------------------- ProgAbs

ProgAbs::ProgAbs(const std::string& n, const ExprList& g, const std::string& s)
    : name(n), specName(s) {
  for (const BasicExpr* e : g.data) guards.push_back(Expr(e));
}

// --------------------------------------------------------------- ProgInfo

ProgInfo::ProgInfo(const std::string& n, const std::list<std::string>& p)
    : name(n), procs(p.begin(), p.end()) {}

ProgInfo::ProgInfo(const std::string& n, const std::list<std::string>& p,
                   const std::list<ProgAbs>& a)
    : name(n), procs(p.begin(), p.end()), abstractions(a) {}

void ProgInfo::AddProgInfo(const ProgInfo& p) {
  ZORVA_ASSERT(name == p.name);
  // Compares names and order, since the guards of an abstraction are matched to the root
  // procedures by position.
  ZORVA_ASSERT(procs == p.procs);
  abstractions.insert(abstractions.end(), p.abstractions.begin(), p.abstractions.end());
}

// ---------------------------------------------------------------- ProcAbs

ProcAbs::ProcAbs()
    : name(Database::EPSILON_PROC_ABS),
      guard(ExprManager::GetIntConstExpr(1)),
      ltsName(Database::EPSILON_SPEC) {}

ProcAbs::ProcAbs(const std::string& n, const Expr& g, const std::string& l)
    : name(n), guard(g), ltsName(l) {}

bool ProcAbs::operator==(const ProcAbs& o) const {
  return guard == o.guard && ltsName == o.ltsName;
}

// Orders by guard, then by ltsName when neither guard is smaller. It must use the same fields as
// operator==, so that sorted containers and equality agree.
bool ProcAbs::operator<(const ProcAbs& o) const {
  if (guard < o.guard) return true;
  if (o.guard < guard) return false;
  return ltsName < o.ltsName;
}

std::string ProcAbs::ToString() const { return name + ":" + guard.ToString() + ":" + ltsName; }

// Answers no only when the facts prove the negated guard; an undecided case counts as yes. With
// guard $1 > 0, argument x and fact x == 0, the negation follows and the result is false; with no
// facts it is true.
bool ProcAbs::GuardMayHold(const std::list<Expr>& args, const std::set<Expr>& facts) const {
  Expr g = ExprManager::ReplaceDummyVars(guard, args);
  Expr n = ExprManager::NegateExpr(g);
  return !ExprManager::ProveImplies(facts, std::set<Expr>{n});
}

// ------------------------------------------------------------ ProcAddInfo

void ProcAddInfo::AddPredicates(const ExprList& l) { AppendClones(predicates, l); }
void ProcAddInfo::AddFairLoops(const ExprList& l) { AppendClones(fairLoops, l); }

void ProcAddInfo::AddInlineProcs(const std::list<std::string>& names) {
  inlineProcs.insert(names.begin(), names.end());
}

void ProcAddInfo::AddAliases(const std::list<Alias>& l) {
  aliases.insert(aliases.end(), l.begin(), l.end());
}

void ProcAddInfo::AddAbstractions(const std::list<ProcAbs>& l) {
  abstractions.insert(abstractions.end(), l.begin(), l.end());
}

void ProcAddInfo::SetContext(int n) { context = n; }

void ProcAddInfo::AddProcAddInfo(const ProcAddInfo& p) {
  ZORVA_ASSERT(name == p.name);
  AppendClones(predicates, p.predicates);
  AppendClones(fairLoops, p.fairLoops);
  inlineProcs.insert(p.inlineProcs.begin(), p.inlineProcs.end());
  aliases.insert(aliases.end(), p.aliases.begin(), p.aliases.end());
  abstractions.insert(abstractions.end(), p.abstractions.begin(), p.abstractions.end());
  // The later block wins even if it left its context at the default: 3 merged with 0 gives 0.
  context = p.context;
}

}  // namespace zorva
