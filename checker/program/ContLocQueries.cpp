// Graph queries on control locations: successors and predecessors, skip
// and call-site tests, namespace tags, live variables, dereferences.
#include <algorithm>
#include <utility>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "MemoryFacts.h"
#include "LtsTrans.h"
#include "ProcAddInfo.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

namespace {

void AddIdNames(const Expr& e, std::set<std::string>& out) {
  if (e.IsNull()) return;
  std::set<std::string> s = Util::ComputeIdLvStrs(e.GetExpr());
  out.insert(s.begin(), s.end());
}

void AddDerefs(const Expr& e, std::set<Expr>& out) {
  if (e.IsNull()) return;
  std::set<Expr> s = Util::ComputeDerefLvs(e.GetExpr());
  out.insert(s.begin(), s.end());
}

// Points edge at next when it points at prev, recording prev in path.
void Redirect(ContLoc*& edge, std::list<ContLoc*>& path, ContLoc* prev, ContLoc* next) {
  if (edge != prev) return;
  path.push_back(prev);
  edge = next;
}

}  // namespace

// Meant for a graph whose labels and jumps have been bypassed, since those types reach the
// unreachable case. An edge not yet set comes out as a null pointer.
std::list<ContLoc*> ContLoc::ComputeSuccLocs() const {
  switch (locType) {
    case BRANCH: return {tSucc, eSucc};
    case ASSIGN:
    case CALL: return {tSucc};
    case RETURN:
    case FINAL: return {};
    default: ZORVA_UNREACHABLE("a location of an unknown type");
  }
  return {};
}

// Each successor must be set, as it is dereferenced. Old entries are not removed; a branch with
// equal arms enters its target once, predLocs being a set.
void ContLoc::LinkPredLocs() {
  for (ContLoc* s : ComputeSuccLocs()) s->predLocs.insert(this);
}

// Bypasses a chain one step at a time: with tSucc at L1, the calls (L1, L2) and (L2, s) leave
// tSucc at s and tSkipPath as L1, L2. An edge that does not point at prev is left as it is.
void ContLoc::ReplaceSucc(ContLoc* prev, ContLoc* next) {
  ZORVA_ASSERT(prev != next);
  switch (locType) {
    case RETURN:
    case FINAL: return;
    case ASSIGN: Redirect(tSucc, tSkipPath, prev, next); return;
    case CALL:
      Redirect(tSucc, tSkipPath, prev, next);
      Redirect(callSucc, callSkipPath, prev, next);
      return;
    case BRANCH:
      Redirect(tSucc, tSkipPath, prev, next);
      Redirect(eSucc, eSkipPath, prev, next);
      return;
    default: ZORVA_UNREACHABLE("a location of an unknown type");
  }
}

// Labels and jumps are bypassed whatever they hold; assignments, branches, returns and the final
// location never are. A call must pass each test below: with no pointer check and no relevant
// process, "f(x);" of an abstracted f is a skip, while "y = f(x);" is not.
bool ContLoc::IsSkipLoc() const {
  switch (locType) {
    case BREAK:
    case LABEL:
    case CASE:
    case DEFAULT:
    case CONTINUE:
    case GOTO: return true;
    case CALL: break;
    default: return false;
  }
  std::pair<Expr, std::list<Expr>> comps;
  IsCallSite(comps);
  std::string callee = Util::TrimString(comps.first.ToString());
  if (callee == Database::EXIT_PROC || callee == Database::MALLOC_PROC ||
      callee == Database::FREE_PROC)
    return false;
  if (Database::CHECK_ASSERTION_FAILURE && callee == Database::ASSERT_PROC) return false;
  if (Database::CHECK_INVALID_PTR_DEREF && !GetDerefPtrExprs().empty()) return false;
  ProcInfo::CallSite site = procInfo->GetCallSiteInfo(comps.first, indCallKey);
  if (!site.first.empty()) return false;
  // A value that is read is a fresh one, not the old one.
  if (!discardsValue) return false;
  std::set<std::string> ltsNames;
  for (const std::string& n : site.second) {
    auto it = Database::procInfos.find(n);
    if (it == Database::procInfos.end()) continue;
    for (const ProcAbs& pa : it->second.procAbsList) ltsNames.insert(pa.ltsName);
  }
  for (const std::string& n : ltsNames)
    if (Database::GetSpecLts(n).specRelevant) return false;
  return true;
}

std::set<std::pair<Expr, std::string>> ContLoc::GetCallAbsGuards(const Expr& callee) const {
  if (absCallee.empty()) return procInfo->GetCallAbsGuards(callee);
  std::set<std::pair<Expr, std::string>> res;
  auto it = Database::procInfos.find(absCallee);
  if (it == Database::procInfos.end()) return res;
  for (const ProcAbs& pa : it->second.procAbsList) res.insert({pa.guard, pa.ltsName});
  return res;
}

bool ContLoc::IsAbsCallSite() const {
  std::pair<Expr, std::list<Expr>> comps;
  if (!IsCallSite(comps)) return false;
  // A call that the call-target split has left a call names its callee.
  if (!absCallee.empty()) return true;
  const ProcInfo::CallSite callees = procInfo->GetCallSiteInfo(comps.first, indCallKey);
  // Expects inlined calls to be gone: a call left without absCallee must have an abstracted
  // callee, which is why the answer is true for every call.
  ZORVA_ASSERT(!callees.second.empty());
  return true;
}

void ContLoc::InitCallAbsLts() const {
  if (!IsAbsCallSite()) return;
  std::set<std::string> ltsNames;
  auto it = Database::procInfos.find(absCallee);
  if (it == Database::procInfos.end()) {
    // Without a ProcInfo the callee falls back to the process named in a default ProcAbs.
    ltsNames.insert(ProcAbs().ltsName);
  } else {
    for (const ProcAbs& pa : it->second.procAbsList) ltsNames.insert(pa.ltsName);
  }
  for (const std::string& n : ltsNames) Database::GetSpecLts(n);
}

void ContLoc::AddNamespaceTag(const std::list<std::string>& taggedParams,
                              const std::list<std::string>& taggedLocals) {
  std::list<std::string> tagged = taggedParams;
  tagged.insert(tagged.end(), taggedLocals.begin(), taggedLocals.end());
  std::list<std::string> plain;
  // Strips the tag and its two-character separator: "f::x" has its first colon at 1, so the plain
  // name starts at 3 and is "x". The assertion demands at least one character there. Both lists
  // stay parallel, entry by entry, for the replacement below.
  for (auto i = tagged.begin(); i != tagged.end(); ++i) {
    size_t pos = i->find(':');
    ZORVA_ASSERT(pos < (i->size() - 2));
    plain.push_back(i->substr(pos + 2));
  }
  std::list<Expr> from, to;
  ExprManager::StringListToExprList(plain, from);
  ExprManager::StringListToExprList(tagged, to);
  auto tag = [&](const Expr& e) { return ExprManager::ReplaceExprsFully(from, to, e); };
  if (!locExpr.IsNull()) locExpr = tag(locExpr);
  if (!locLhs.IsNull()) locLhs = tag(locLhs);
  if (!locRhs.IsNull()) locRhs = tag(locRhs);
  std::set<Expr> aliases;
  for (const Expr& a : lhsAliases) aliases.insert(tag(a));
  lhsAliases = aliases;
  // Reported only after tagging, so that MemoryFacts gets the tagged names.
  if (!lhsAliases.empty() && !locLhs.IsNull()) {
    std::set<std::string> targets;
    for (const Expr& a : lhsAliases) targets.insert(Util::TrimString(a.ToString()));
    MemoryFacts::NoteAliasTargets(Util::TrimString(locLhs.ToString()), targets);
  }
}

std::list<Expr> ContLoc::WrittenLvalues() const {
  std::list<Expr> res{locLhs};
  // The left side may be among its own aliases and must not be listed twice: *p with aliases *p
  // and x gives *p, x.
  for (const Expr& a : lhsAliases)
    if (a != locLhs) res.push_back(a);
  return res;
}

// Run this on all locations before the first UpdateLiveVars, which reads the successors' sets. A
// left side counts as used too, so a name is not dropped at its assignment: x is live before "x =
// 1;".
void ContLoc::InitLiveVars(const std::set<Expr>& relevantProps) {
  liveVars.clear();
  usedVars.clear();
  switch (locType) {
    case RETURN: AddIdNames(locExpr, usedVars); break;
    case ASSIGN:
      AddIdNames(locLhs, usedVars);
      AddIdNames(locRhs, usedVars);
      break;
    case CALL: {
      std::pair<Expr, std::list<Expr>> comps;
      IsCallSite(comps);
      AddIdNames(locLhs, usedVars);
      for (const Expr& a : comps.second) AddIdNames(a, usedVars);
      AddIdNames(comps.first, usedVars);
      // Guards are written over placeholders; with the call's arguments put in, they name what the
      // caller passes.
      for (const auto& g : GetCallAbsGuards(comps.first))
        AddIdNames(ExprManager::ReplaceDummyVars(g.first, comps.second), usedVars);
      break;
    }
    case BRANCH:
      if (!locExpr.IsNull()) usedVars = Util::ComputeAllIdStrs(locExpr.GetExpr());
      break;
    default: break;
  }
  // Under LTL the propositions count as used at each location, which keeps their variables live
  // throughout.
  if (Database::CONF_TYPE == Database::CONF_LTL)
    for (const Expr& p : relevantProps) AddIdNames(p, usedVars);
}

// Repeat over all locations until none returns true. With liveVars {a}, successors holding {a, b}
// and usedVars {c}, the new set is {a, b, c} and the result true; a second call with the same
// input gives false. No name is taken out on the way, so the sets only grow and the fixpoint ends.
bool ContLoc::UpdateLiveVars() {
  std::set<std::string> s;
  for (const ContLoc* l : ComputeSuccLocs()) s.insert(l->liveVars.begin(), l->liveVars.end());
  s.insert(usedVars.begin(), usedVars.end());
  bool grown = !std::includes(liveVars.begin(), liveVars.end(), s.begin(), s.end());
  liveVars = std::move(s);
  return grown;
}

std::set<Expr> ContLoc::GetDerefPtrExprs() const {
  std::set<Expr> w;
  switch (locType) {
    case RETURN:
    case BRANCH: w.insert(locExpr); break;
    case ASSIGN:
      w.insert(locLhs);
      w.insert(locRhs);
      break;
    case CALL: {
      std::pair<Expr, std::list<Expr>> comps;
      IsCallSite(comps);
      // Assign actions of the abstraction write in place of the callee, so their left sides,
      // filled with the actual arguments, may dereference pointers too.
      for (const auto& g : GetCallAbsGuards(comps.first))
        for (const Action& a : Database::GetSpecLts(g.second).acts)
          if (a.IsAssign()) w.insert(ExprManager::ReplaceDummyVars(a.GetLhsExpr(), comps.second));
      w.insert(locLhs);
      w.insert(locRhs);
      break;
    }
    default: ZORVA_ASSERT(locType == ContLoc::FINAL); break;
  }
  std::set<Expr> res;
  for (const Expr& e : w) AddDerefs(e, res);
  return res;
}

}  // namespace zorva
