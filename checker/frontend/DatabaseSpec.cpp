// Specification tables and the lookups of the specification under check.
#include <deque>
#include <map>
#include <set>
#include <string>

#include "Action.h"
#include "Buchi.h"
#include "Database.h"
#include "FspInfo.h"
#include "LtlFormula.h"
#include "LtsTrans.h"
#include "ProcAddInfo.h"
#include "SeawManager.h"
#include "Statistics.h"
#include "Util.h"

namespace zorva {

std::map<std::string, ProcAddInfo> Database::procAddInfos;
std::map<std::string, ProgInfo> Database::progInfos;
FspInfo Database::fspInfo;
// Holds plain and negated systems together. The lookups return references into it, and appending
// to a deque keeps references to its elements valid; a vector could move them.
std::deque<LtsInfo> Database::specLtsCache;
// Maps a process name to the name of its negated system, which itself sits in specLtsCache.
std::map<std::string, std::string> Database::negSpecNames;

namespace {

// The kinds whose specification is an FSP process.
bool IsLtsKind(int t) {
  return t == Database::CONF_SIMUL || t == Database::CONF_REACH || t == Database::CONF_DLOCK ||
         t == Database::CONF_LEARN;
}

// Ends the dispatching functions below for a kind they do not handle. Being noreturn, it lets
// those with a result finish without a return statement.
[[noreturn]] void UnexpectedKind() {
  ZORVA_ASSERT(!"unexpected conformance type");
  __builtin_unreachable();
}

// The statistics line of the specification: only for a process that the
// specification files define.
bool SpecDetails(int& states, int& transitions) {
  const std::string& n = Database::specName;
  bool known = false;
  for (const LtsInfo& l : Database::specLtsCache) known = known || l.name == n;
  if (!known) {
    // Finds a process not computed yet without scanning all transitions: lower_bound lands on the
    // first one not ordered before the probe, and comparing initState tells whether it really
    // starts at n.
    auto it = Database::fspInfo.trans.lower_bound(LtsTrans(n, "", Action()));
    known = it != Database::fspInfo.trans.end() && it->initState == n;
  }
  // Leaves both counts untouched, and keeps GetSpecLts from computing a process that was not
  // found.
  if (!known) return false;
  const LtsInfo& l = Database::GetSpecLts(n);
  states = static_cast<int>(l.states.size());
  transitions = static_cast<int>(l.trans.size());
  return true;
}

// Initialising this constant installs the callback as a side effect, through the comma expression,
// so no explicit registration call is needed.
const bool kSpecDetailsHook = (Statistics::specDetails = SpecDetails, true);

}  // namespace

// Computes a system on first request and serves later requests from the cache, so callers may ask
// repeatedly at the cost of a search by name.
const LtsInfo& Database::GetSpecLts(const std::string& name) {
  for (const LtsInfo& l : specLtsCache)
    if (l.name == name) return l;
  LtsInfo l = fspInfo.ComputeLts(name);
  if (DRAW_LTS) l.DrawDot();
  // The position the system is about to take in the cache: 0 for the first, 1 for the second. It
  // must be set before the push, and entries must not be removed or reordered afterwards.
  l.specInfo = static_cast<short>(specLtsCache.size());
  specLtsCache.push_back(l);
  // Refers to the cached copy, since the local l dies here.
  return specLtsCache.back();
}

const LtsInfo& Database::GetSpecLtsNeg(const std::string& name) {
  auto it = negSpecNames.find(name);
  if (it == negSpecNames.end()) {
    LtsInfo l = fspInfo.ComputeLtsNeg(name);
    // The negated system carries a name chosen by ComputeLtsNeg, so that name is recorded to find
    // it again in the shared cache.
    negSpecNames[name] = l.name;
    l.specInfo = static_cast<short>(specLtsCache.size());
    specLtsCache.push_back(l);
    return specLtsCache.back();
  }
  for (const LtsInfo& l : specLtsCache)
    if (l.name == it->second) return l;
  ZORVA_ASSERT(!"negated system not in the cache");
  __builtin_unreachable();
}

LtlFormula Database::GetLtlFormula(const std::string& name) {
  return LtlManager::GetLtlFormula(name);
}

const std::set<Action>& Database::GetSpecActions() {
  if (IsLtsKind(CONF_TYPE)) return GetSpecLts(specName).acts;
  if (CONF_TYPE == CONF_LTL) return LtlManager::GetActions(GetLtlFormula(specName));
  if (CONF_TYPE == CONF_SEAW) return SeawManager::GetActions(specName);
  UnexpectedKind();
}

void Database::GetSpecAssignActions(const Expr& lhs, const Expr& rhs,
                                    const std::list<std::string>& params,
                                    const std::set<Expr>& facts, std::set<Action>& out) {
  // Returning the void call leaves the function, so UnexpectedKind is reached only when no kind
  // matched. The same out set is passed on, and nothing is cleared here.
  if (IsLtsKind(CONF_TYPE)) return GetSpecLts(specName).GetAssignActions(lhs, rhs, params, facts, out);
  if (CONF_TYPE == CONF_LTL)
    return GetLtlFormula(specName).GetAssignActions(lhs, rhs, params, facts, out);
  if (CONF_TYPE == CONF_SEAW)
    return SeawManager::GetAssignActions(specName, lhs, rhs, params, facts, out);
  UnexpectedKind();
}

void Database::GetSpecReturnActions(const Expr& retExpr, const std::list<std::string>& params,
                                    const std::set<Expr>& facts, std::set<Action>& out) {
  if (IsLtsKind(CONF_TYPE)) return GetSpecLts(specName).GetReturnActions(retExpr, params, facts, out);
  if (CONF_TYPE == CONF_LTL)
    return GetLtlFormula(specName).GetReturnActions(retExpr, params, facts, out);
  if (CONF_TYPE == CONF_SEAW)
    return SeawManager::GetReturnActions(specName, retExpr, params, facts, out);
  UnexpectedKind();
}

void Database::GetSpecAssignActExprs(std::set<std::pair<Expr, Expr> >& out) {
  if (IsLtsKind(CONF_TYPE)) return GetSpecLts(specName).GetAssignActExprs(out);
  if (CONF_TYPE == CONF_LTL) return GetLtlFormula(specName).GetAssignActExprs(out);
  if (CONF_TYPE == CONF_SEAW) return SeawManager::GetAssignActExprs(specName, out);
  UnexpectedKind();
}

void Database::GetSpecRetActExprs(std::set<Expr>& out) {
  if (IsLtsKind(CONF_TYPE)) return GetSpecLts(specName).GetRetActExprs(out);
  if (CONF_TYPE == CONF_LTL) return GetLtlFormula(specName).GetRetActExprs(out);
  if (CONF_TYPE == CONF_SEAW) return SeawManager::GetRetActExprs(specName, out);
  UnexpectedKind();
}

int Database::GetSpecStateNum() {
  switch (CONF_TYPE) {
    case CONF_SIMUL:
    case CONF_REACH:
    case CONF_LEARN:
      return static_cast<int>(GetSpecLts(specName).states.size());
    case CONF_LTL: {
      // Without acceptance sets the factor is 1, so the product does not drop to 0. With 4
      // automaton states, no sets give 4 and 3 sets give 12.
      size_t n = Buchi::acceptSets.empty() ? 1 : Buchi::acceptSets.size();
      return static_cast<int>(static_cast<size_t>(Buchi::stateNum) * n);
    }
    // Deadlock checking counts one state although IsLtsKind includes it, so its process is not
    // computed here.
    case CONF_DLOCK:
    case CONF_SEAW:
      return 1;
  }
  UnexpectedKind();
}

}  // namespace zorva
