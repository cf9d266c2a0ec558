/*
 * Keeps one procedure's record, resolves what its calls may reach and prepares the guards that
 * choose among its abstractions. GetCallSiteInfo turns a callee expression into inlined and
 * abstracted names and caches the answer in callSiteInfo, which GetCallAbsGuards then reads.
 * ComputeAbsGuards must have run on the records in Database::procInfos before their guards can be
 * relied on to be exclusive and complete. The record owns its control locations and deletes them,
 * which is why copying and moving treat them differently.
 */
#include "ProcInfo.h"

#include <climits>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "MemoryFacts.h"
#include "StdcAst.h"
#include "Util.h"

namespace zorva {

namespace {

// More dummy parameters than this in one procedure's guards is refused:
// each one costs a temporary.
constexpr int kMaxDummyParams = 10000;

// The number after "$" in a dummy parameter; 0 when the rest does not
// start with a digit. Clamped to the largest int.
int DummyIndex(const std::string& id) {
  // The scan starts after the "$": "$12" gives 12 and "$x" gives 0. The limit is tested after each
  // digit, so v cannot overflow however long the digits run; "$2147483648" already returns
  // INT_MAX.
  long long v = 0;
  for (size_t i = 1; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) {
    v = v * 10 + (id[i] - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

}  // namespace

ProcInfo::ProcInfo() {}

ProcInfo::ProcInfo(const Proc& pr, const std::string& fileName, const ProcAddInfo& pa)
    : ProcInfo(pr, fileName) {
  SetSpecItems(pa);
  ZORVA_ASSERT(pr.name == pa.name);
}

ProcInfo::ProcInfo(const Proc& pr, const std::string&)
    : name(pr.name), params(pr.args), locals(pr.locals) {
  SetBody(pr.body);
}

ProcInfo::ProcInfo(const ProcAddInfo& pa) : name(pa.name) { SetSpecItems(pa); }

ProcInfo::ProcInfo(const ProcInfo& o) : ProcInfo() { *this = o; }

ProcInfo::ProcInfo(ProcInfo&& o) noexcept : ProcInfo() { *this = std::move(o); }

// The body is cloned, while initLoc and finalLoc stay null after ClearContLocs because a source
// without locations has none to hand over.
ProcInfo& ProcInfo::operator=(const ProcInfo& o) {
  if (this == &o) return *this;
  // Two owners of one location would both delete it.
  ZORVA_ASSERT(o.contLocs.empty());
  ClearContLocs();
  name = o.name;
  SetBody(&o.body);
  params = o.params;
  locals = o.locals;
  specPreds = o.specPreds;
  fairLoops = o.fairLoops;
  inlineProcs = o.inlineProcs;
  aliases = o.aliases;
  procAbsList = o.procAbsList;
  onlyDefaultAbs = o.onlyDefaultAbs;
  callSiteInfo = o.callSiteInfo;
  return *this;
}

ProcInfo& ProcInfo::operator=(ProcInfo&& o) noexcept {
  if (this == &o) return *this;
  ClearContLocs();
  name = std::move(o.name);
  // Swapping leaves each statement list with exactly one holder; a plain pointer assignment would
  // leave two.
  std::swap(body.stmtList, o.body.stmtList);
  params = std::move(o.params);
  locals = std::move(o.locals);
  specPreds.data.swap(o.specPreds.data);
  fairLoops.data.swap(o.fairLoops.data);
  inlineProcs = std::move(o.inlineProcs);
  aliases = std::move(o.aliases);
  procAbsList = std::move(o.procAbsList);
  onlyDefaultAbs = o.onlyDefaultAbs;
  callSiteInfo = std::move(o.callSiteInfo);
  contLocs.swap(o.contLocs);
  initLoc = o.initLoc;
  finalLoc = o.finalLoc;
  o.initLoc = o.finalLoc = nullptr;
  return *this;
}

ProcInfo::~ProcInfo() { ClearContLocs(); }

// The clone is made before the old list is deleted, so b may even be this record's own body. A
// null body or list leaves the procedure without code, as HasCode reports.
void ProcInfo::SetBody(const CompStmt* b) {
  StmtList* l = (b == nullptr || b->stmtList == nullptr) ? nullptr : b->stmtList->Clone();
  delete body.stmtList;
  body.stmtList = l;
}

void ProcInfo::SetSpecItems(const ProcAddInfo& pa) {
  specPreds = pa.predicates;
  fairLoops = pa.fairLoops;
  inlineProcs = pa.inlineProcs;
  aliases = pa.aliases;
  procAbsList = pa.abstractions;
}

void ProcInfo::ClearContLocs() {
  for (ContLoc* l : contLocs) delete l;
  contLocs.clear();
  initLoc = finalLoc = nullptr;
}

// The old locations are deleted first, so locs must hold none of them. initLoc and finalLoc are
// left alone; the caller must set them to match the new list.
void ProcInfo::SetContLocs(const std::list<ContLoc*>& locs) {
  for (ContLoc* l : contLocs) delete l;
  contLocs = locs;
}

// ------------------------------------------------------------ call sites

ProcInfo::CallSite ProcInfo::GetCallSiteInfo(const Expr& callee, int) {
  // The first answer for a callee expression is final: later changes to aliases or inlineProcs do
  // not alter it.
  auto known = callSiteInfo.find(callee);
  if (known != callSiteInfo.end()) return known->second;

  std::set<std::string> candidates;
  if (const auto* a = TryAs<UnaryExpr>(callee.GetExpr())) {
    ZORVA_ASSERT(a->op == '*');
    candidates = GetAliasTargets(Expr(a->expr));
  } else {
    // fp(...) calls through a function pointer as (*fp)(...) does.
    if (TryAs<IdExpr>(callee.GetExpr()) != nullptr &&
        MemoryFacts::KnownVariable(Util::TrimString(callee.ToString())))
      candidates = GetAliasTargets(callee);
    // A plain name without alias targets stands for itself. A call through *p gets no such
    // fallback, since the text of p names no procedure.
    if (candidates.empty()) candidates.insert(Util::TrimString(callee.ToString()));
  }

  // Suppose the candidates are f, with code and no abstraction entry, and g, with code and an
  // entry. Without INLINE_LIBS and with neither in inlineProcs, f goes to first and g to second. A
  // candidate without code goes to second in any case.
  CallSite res;
  for (const std::string& n : candidates) {
    auto it = Database::procInfos.find(n);
    // Code without an abstraction entry is inlined as if named in an
    // inline entry.
    bool inlined = it != Database::procInfos.end() && it->second.HasCode() &&
                   (Database::INLINE_LIBS || inlineProcs.count(n) != 0 ||
                    !it->second.HasAbsEntries());
    (inlined ? res.first : res.second).insert(n);
  }
  // Callers count on at least one name, so an unresolved pointer yields the placeholder procedure.
  if (res.first.empty() && res.second.empty()) res.second.insert(Database::DUMMY_C_PROC);
  callSiteInfo[callee] = res;
  return res;
}

std::set<std::string> ProcInfo::GetAliasTargets(const Expr& ptr) const {
  std::string text = Util::TrimString(ptr.ToString());
  std::set<std::string> res;
  for (const Alias& a : aliases) {
    std::set<std::string> names = a.GetAliasNames(text);
    res.insert(names.begin(), names.end());
  }
  return res;
}

std::vector<Expr> ProcInfo::GetAliasTargetExprs(const Expr& ptr) const {
  std::string text = Util::TrimString(ptr.ToString());
  // The map removes targets with equal text, keeping the first, and its key order gives the order
  // of the result.
  std::map<std::string, Expr> byText;
  for (const Alias& a : aliases)
    if (Util::TrimString(a.ptr.ToString()) == text)
      for (const Expr& t : a.targets) byText.emplace(Util::TrimString(t.ToString()), t);
  std::vector<Expr> res;
  for (const auto& [t, e] : byText) res.push_back(e);
  return res;
}

// Only abstracted names contribute. The callee must have been resolved by GetCallSiteInfo before,
// because an unknown one yields an empty set instead of being resolved here.
std::set<std::pair<Expr, std::string>> ProcInfo::GetCallAbsGuards(const Expr& callee) const {
  std::set<std::pair<Expr, std::string>> res;
  auto site = callSiteInfo.find(callee);
  if (site == callSiteInfo.end()) return res;
  for (const std::string& n : site->second.second) {
    auto it = Database::procInfos.find(n);
    if (it == Database::procInfos.end()) continue;
    for (const ProcAbs& pa : it->second.procAbsList) res.insert({pa.guard, pa.ltsName});
  }
  return res;
}

namespace {

// The abstraction entries that may stand for a call of procName.
std::set<ProcAbs> CandidateAbs(const std::string& procName) {
  // A procedure that the model does not know still gets one candidate, a default-constructed
  // entry, so the callers need no special case for it.
  auto it = Database::procInfos.find(procName);
  if (it == Database::procInfos.end()) return {ProcAbs()};
  return std::set<ProcAbs>(it->second.procAbsList.begin(), it->second.procAbsList.end());
}

}  // namespace

std::set<std::string> ProcInfo::GetCallProcAbs(const Expr& call, const std::string& procName,
                                               const std::set<Expr>& context) const {
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(call, details);
  std::set<std::string> res;
  for (const ProcAbs& pa : CandidateAbs(procName))
    if (pa.GuardMayHold(details.second, context)) res.insert(pa.ltsName);
  return res;
}

// The name must come from the same candidates, as those returned by GetCallProcAbs do; any other
// ends in the unreachable branch. The guard comes back in terms of the actual arguments.
Expr ProcInfo::GetCallAbsLtsGuard(const Expr& call, const std::string& procName,
                                  const std::string& ltsName) const {
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(call, details);
  for (const ProcAbs& pa : CandidateAbs(procName))
    if (pa.ltsName == ltsName) return ExprManager::ReplaceDummyVars(pa.guard, details.second);
  ZORVA_UNREACHABLE("the abstraction entry named is not among the candidates");
  return Expr();
}

void ProcInfo::ComputeAbsGuards() {
  std::list<Expr> formals;
  ExprManager::StringListToExprList(params, formals);
  if (formals.empty()) {
    // No parameters known: temporaries stand in for as many arguments as
    // the guards use.
    int k = 0;
    for (const ProcAbs& pa : procAbsList)
      for (const std::string& id : Util::ComputeIdLvStrs(pa.guard.GetExpr()))
        if (!id.empty() && id[0] == '$') {
          // The largest index counts, not the number of different dummies: guards that use $1 and
          // $3 need three temporaries, so that $3 still finds the third one.
          int i = DummyIndex(id);
          if (i > kMaxDummyParams)
            Util::Error("ERROR: dummy parameter %s in the abstraction guards of procedure %s "
                        "is out of range (at most $%d) ... exiting !\n",
                        id.c_str(), name.c_str(), kMaxDummyParams);
          if (i > k) k = i;
        }
    for (int i = 0; i < k; ++i) formals.push_back(ExprManager::GetIdExpr(Util::NewTempVar()));
  }

  // The prover works on guards over the formals, while guards keeps the dummy form, which is what
  // procAbsList has to store for later replacement by the arguments of a call.
  std::set<Expr> guards, substituted;
  for (const ProcAbs& pa : procAbsList) {
    guards.insert(pa.guard);
    substituted.insert(ExprManager::ReplaceDummyVars(pa.guard, formals));
  }

  if (!substituted.empty()) {
    // Each unordered pair is tested once, by proving that the first guard implies the negation of
    // the second. Equal guards are one element of the set and are not compared.
    for (auto g1 = substituted.begin(); g1 != substituted.end(); ++g1)
      for (auto g2 = std::next(g1); g2 != substituted.end(); ++g2)
        if (!ExprManager::ProveImplies({*g1}, {ExprManager::NegateExpr(*g2)}))
          Util::Error("abstraction guards for procedure %s are not mutually exclusive ... "
                      "exiting !\n",
                      name.c_str());
    // With guards $1 > 0 and $1 < 0 the pair is exclusive but leaves out zero, so an entry guarded
    // by the negation of their disjunction is added with the default specification. Guards $1 > 0
    // and $1 <= 0 already cover every case and add nothing.
    if (!ExprManager::ProveImplies({}, substituted))
      procAbsList.emplace_back(name + "_abs",
                               ExprManager::NegateExpr(ExprManager::DisjunctExprSet(guards)),
                               Database::DEFAULT_SPEC);
  } else {
    // The constant guard 1 makes this entry apply to every call. onlyDefaultAbs keeps
    // HasAbsEntries false, so a procedure with code can still be inlined.
    procAbsList.emplace_back(name + "_abs", ExprManager::GetIntConstExpr(1),
                             Database::DEFAULT_SPEC);
    onlyDefaultAbs = true;
  }
}

}  // namespace zorva
