/*
 * Flattens the procedures reachable from the roots by replacing calls with copies of the callee's
 * locations. Inline takes callees before callers, so a copied body has only abstracted calls left.
 * In each procedure it first splits writes through pointers, then calls with several possible
 * targets, by putting a cascade of address tests in front of one copy per target. ProcessCalls
 * records which copies to inline, and InlineProc then replaces those one by one, renaming
 * variables and rewiring edges. The predecessor map serves only the splits; InlineProc searches
 * the caller's locations for edges instead.
 */
#include "ProcInliner.h"

#include "Database.h"
#include "DFSAdapter.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

namespace {

// Sets the one successor of a location that falls through.
void SetNext(ContLoc* l, ContLoc* s) {
  // Both fields are set because other code here reads only tSucc of such a location and expects it
  // to be the whole story.
  l->tSucc = s;
  l->eSucc = s;
}

// Points every edge of q that leads to from at to; true when one did.
bool RedirectEdges(ContLoc* q, ContLoc* from, ContLoc* to) {
  bool hit = false;
  switch (q->GetLocType()) {
    case ContLoc::RETURN:
    case ContLoc::ASSIGN:
    case ContLoc::CALL:
      if (q->tSucc == from) {
        SetNext(q, to);
        hit = true;
      }
      break;
    case ContLoc::BRANCH:
      // The two edges are tested separately, since both may lead to the same location and then
      // both have to move.
      if (q->tSucc == from) {
        q->tSucc = to;
        hit = true;
      }
      if (q->eSucc == from) {
        q->eSucc = to;
        hit = true;
      }
      break;
    case ContLoc::FINAL: break;
    default: ZORVA_UNREACHABLE("a location of an unknown type");
  }
  return hit;
}

// A left side that writes through a pointer: *e or e->m.
bool Dereferences(const Expr& lhs) {
  if (lhs.IsNull()) return false;
  if (const auto* u = TryAs<UnaryExpr>(lhs.GetExpr())) return u->op == '*';
  return TryAs<ArrowExpr>(lhs.GetExpr()) != nullptr;
}

// Finds &name in a walked expression.
class AddressOfFinder : public DFSAdapter {
 public:
  // The finder keeps a reference, so the string must outlive the walk.
  explicit AddressOfFinder(const std::string& n) : name(n) {}
  void inUnaryExpr(const UnaryExpr& u) override {
    if (u.op != '&') return;
    const auto* id = TryAs<IdExpr>(u.expr);
    if (id != nullptr && id->id == name) found = true;
  }
  const std::string& name;
  bool found = false;
};

bool TakesAddress(const Expr& e, const std::string& name) {
  if (e.IsNull()) return false;
  AddressOfFinder f(name);
  e.GetExpr()->Apply(f);
  return f.found;
}

}  // namespace

// ------------------------------------------------------------ the order

void ProcInliner::ComputeInlineOrder(const CallGraph& graph, std::list<std::string>& order) {
  // The order is a depth-first postorder. If the root main calls f and g, and f calls g, the
  // result is g, f, main, with g listed once. A procedure that no root reaches is left out and so
  // is not processed.
  std::set<std::string> visited, finished;
  for (const std::string& r : Database::rootProcNames)
    if (visited.count(r) == 0) OrderVisit(graph, r, visited, finished, order);
}

void ProcInliner::OrderVisit(const CallGraph& graph, const std::string& n,
                             std::set<std::string>& visited, std::set<std::string>& finished,
                             std::list<std::string>& order) {
  visited.insert(n);
  auto it = graph.calls.find(n);
  if (it != graph.calls.end()) {
    for (const std::string& c : it->second) {
      if (visited.count(c) == 0) {
        OrderVisit(graph, c, visited, finished, order);
      } else if (finished.count(c) == 0) {
        // Breaking the cycle takes an abstraction for c.
        std::string how = c == n ? "" : " through " + n;
        // Visited but not finished means that c is still being explored further up, so the edge
        // closes a cycle. For f calling g and g calling f, the visit of g finds f unfinished and
        // reports f as calling itself through g.
        Util::Error("call-graph is cyclic ...\nHINT: procedure " + c + " calls itself" + how +
                    "; give it an abstraction entry and name it in no inline entry\n");
      }
    }
  }
  finished.insert(n);
  order.push_back(n);
}

// ------------------------------------------------------------ the pass

ProcInliner::PredMap ProcInliner::ComputePredMap(const ProcInfo& proc) {
  // The map is keyed by the successor. A branch whose two edges meet in one location is a single
  // entry in that location's set.
  PredMap preds;
  for (ContLoc* l : proc.GetContLocs()) {
    switch (l->GetLocType()) {
      case ContLoc::RETURN:
      case ContLoc::ASSIGN:
      case ContLoc::CALL: preds[l->tSucc].insert(l); break;
      case ContLoc::BRANCH:
        preds[l->tSucc].insert(l);
        preds[l->eSucc].insert(l);
        break;
      case ContLoc::FINAL: break;
      default: ZORVA_UNREACHABLE("a location of an unknown type");
    }
  }
  return preds;
}

void ProcInliner::Inline(const CallGraph& graph) {
  std::list<std::string> order;
  ComputeInlineOrder(graph, order);
  std::set<std::string> targetProcs;
  for (const std::string& n : order) {
    ProcInfo& proc = Database::procInfos[n];
    PredMap predMap = ComputePredMap(proc);
    LocPtrSet newLocs;
    InlineSites sites;
    // Assignments go first because splitting *p = f() also copies the call, and ProcessCalls must
    // then see each copy. New locations stay in newLocs during the splits.
    ProcessAssigns(proc, newLocs, predMap);
    ProcessCalls(proc, newLocs, targetProcs, predMap, sites);
    // The new branches and copies have to be in contLocs before inlining starts, since InlineProc
    // redirects only the edges of locations it finds there.
    proc.contLocs.insert(proc.contLocs.end(), newLocs.begin(), newLocs.end());
    std::map<std::string, int> copyCounts;
    for (const auto& s : sites) {
      auto c = copyCounts.find(s.second);
      // The number tells copies of one callee in one caller apart: the first two calls of f give
      // the prefixes f#0:: and f#1::. Counting restarts for each caller, which is enough because a
      // further inlining puts its own prefix in front, as in h#0::f#0::x.
      int k = c == copyCounts.end() ? 0 : c->second + 1;
      copyCounts[s.second] = k;
      InlineProc(s.first, s.second, std::to_string(k));
    }
  }
  // The names stand for addresses in the cascade tests, so the prover has to know that they
  // differ. For f, g and h it gets f != g, f != h and g != h. The placeholder procedure was never
  // put in this set.
  for (auto a = targetProcs.begin(); a != targetProcs.end(); ++a)
    for (auto b = std::next(a); b != targetProcs.end(); ++b)
      TheoremProver::AddAxiom(
          ExprManager::GetBinaryExpr(ExprManager::GetIdExpr(*a), ExprManager::GetIdExpr(*b), BinaryExpr::NE)
              .GetExpr());
}

// ------------------------------------------------------------ the splits

void ProcInliner::BuildCascade(ProcInfo& proc, ContLoc* loc, size_t k, LocPtrSet& newLocs,
                               PredMap& predMap, std::vector<ContLoc*>& dupCalls,
                               std::vector<ContLoc*>& dupBrs) {
  // Needs k of at least 2. For k = 3 the result is b0 with loc on its true edge and b1 on its
  // false edge, and b1 with the first copy on true and the second on false. The last copy has no
  // test and is taken when the others fail. The caller fills in the conditions.
  ContLoc* b0 = new ContLoc(&proc, ContLoc::BRANCH);
  newLocs.insert(b0);
  dupBrs.push_back(b0);
  if (proc.initLoc == loc) proc.initLoc = b0;
  LocPtrSet preds = predMap[loc];
  // This runs before loc is copied. If loc is its own successor, its edge now leads to b0, and the
  // copies inherit that edge, so a repeated call or write goes through the tests again.
  for (ContLoc* q : preds)
    if (RedirectEdges(q, loc, b0)) predMap[b0].insert(q);
  b0->tSucc = loc;
  predMap[loc] = LocPtrSet{b0};
  dupCalls.push_back(loc);
  for (size_t i = 1; i < k; ++i) {
    ContLoc* c = new ContLoc(*loc);
    // The copy has the same successor as loc. Without this entry, a later split of that successor
    // would miss the copy and leave its edge on the unsplit location.
    predMap[loc->tSucc].insert(c);
    newLocs.insert(c);
    dupCalls.push_back(c);
    ContLoc* last = dupBrs.back();
    if (i == k - 1) {
      last->eSucc = c;
      predMap[c].insert(last);
    } else {
      ContLoc* b = new ContLoc(&proc, ContLoc::BRANCH);
      last->eSucc = b;
      predMap[b].insert(last);
      newLocs.insert(b);
      dupBrs.push_back(b);
      b->tSucc = c;
      predMap[c].insert(b);
    }
  }
  ZORVA_ASSERT((dupCalls.size() == k) && (dupBrs.size() == (k - 1)));
}

void ProcInliner::ProcessAssigns(ProcInfo& proc, LocPtrSet& newLocs, PredMap& predMap) {
  const std::list<ContLoc*> locs = proc.GetContLocs();
  for (ContLoc* l : locs) {
    if (l->GetLocType() != ContLoc::ASSIGN && l->GetLocType() != ContLoc::CALL) continue;
    // Only a write through a pointer may hit one of several objects.
    if (!Dereferences(l->GetLocLhs())) continue;
    std::vector<Expr> targets = proc.GetAliasTargetExprs(l->GetLocLhs());
    if (targets.empty()) continue;
    if (targets.size() == 1) {
      // With one target there is nothing to test, so the alias is just recorded.
      l->lhsAliases.insert(targets.front());
      continue;
    }
    std::vector<ContLoc*> dupCalls, dupBrs;
    BuildCascade(proc, l, targets.size(), newLocs, predMap, dupCalls, dupBrs);
    // For *p = 1 with targets x and y, the branch tests whether the address of *p equals &x. Its
    // true edge leads to the write marked with alias x, its false edge to the copy marked with y.
    Expr addr = ExprManager::GetUnaryExpr(l->GetLocLhs(), '&');
    size_t i = 0;
    for (const Expr& t : targets) {
      if (i + 1 < targets.size())
        dupBrs[i]->SetLocExpr(ExprManager::GetBinaryExpr(addr, ExprManager::GetUnaryExpr(t, '&'), BinaryExpr::EQ));
      dupCalls[i]->lhsAliases.insert(t);
      ++i;
    }
  }
}

void ProcInliner::ProcessCalls(ProcInfo& proc, LocPtrSet& newLocs,
                               std::set<std::string>& targetProcs, PredMap& predMap,
                               InlineSites& inlineSites) {
  // The procedure's locations, then the call copies of the alias split.
  std::list<ContLoc*> locs = proc.GetContLocs();
  // The list is a snapshot taken before any call is split. Copies that SplitCall adds already have
  // their target and must not be split again.
  for (ContLoc* l : newLocs)
    if (l->GetLocType() == ContLoc::CALL) locs.push_back(l);
  for (ContLoc* l : locs) SplitCall(proc, l, newLocs, targetProcs, predMap, inlineSites);
}

void ProcInliner::SplitCall(ProcInfo& proc, ContLoc* loc, LocPtrSet& newLocs,
                            std::set<std::string>& targetProcs, PredMap& predMap,
                            InlineSites& inlineSites) {
  std::pair<Expr, std::list<Expr>> comps;
  if (!loc->IsCallSite(comps)) return;
  // Besides giving the targets, this stores them in proc.callSiteInfo, where InlineProc looks them
  // up when proc is itself inlined into a caller.
  ProcInfo::CallSite site = proc.GetCallSiteInfo(comps.first, loc->indCallKey);
  std::vector<std::string> names(site.first.begin(), site.first.end());
  for (const std::string& n : site.second)
    if (n != Database::DUMMY_C_PROC) names.push_back(n);
  targetProcs.insert(names.begin(), names.end());
  // The placeholder goes last, so in a cascade it gets the copy without a test; no pointer could
  // be compared with it in a useful way.
  if (site.second.count(Database::DUMMY_C_PROC) != 0) names.push_back(Database::DUMMY_C_PROC);
  size_t dupCount = site.first.size() + site.second.size();
  ZORVA_ASSERT(dupCount == names.size());

  if (dupCount >= 2) {
    std::vector<ContLoc*> dupCalls, dupBrs;
    BuildCascade(proc, loc, dupCount, newLocs, predMap, dupCalls, dupBrs);
    Expr ptr = comps.first;
    // A call (*fp)(a) is tested as fp == f, without the star.
    if (const auto* b = TryAs<UnaryExpr>(ptr.GetExpr())) {
      ZORVA_ASSERT(b->op == '*');
      ptr = Expr(b->expr);
    }
    for (size_t i = 0; i < dupCount; ++i) {
      if (i + 1 < dupCount)
        dupBrs[i]->SetLocExpr(
            ExprManager::GetBinaryExpr(ptr, ExprManager::GetIdExpr(names[i]), BinaryExpr::EQ));
      // If f is to be inlined and g abstracted, f comes first: loc is queued for inlining behind
      // fp == f, and the copy on the false edge gets absCallee g.
      if (site.first.count(names[i]) != 0) {
        inlineSites.emplace_back(dupCalls[i], names[i]);
      } else {
        dupCalls[i]->absCallee = names[i];
      }
    }
    return;
  }
  ZORVA_ASSERT(dupCount == 1);
  if (!site.second.empty()) {
    loc->absCallee = *site.second.begin();
  } else {
    inlineSites.emplace_back(loc, *site.first.begin());
  }
}

// ------------------------------------------------------------ one call

void ProcInliner::InlineProc(ContLoc* callSite, const std::string& procName,
                             const std::string& suffix) {
  // callSite must be one of the caller's locations and is deleted on the way, so it must not be
  // used after the call. The callee must have been through Inline already.
  std::pair<Expr, std::list<Expr>> comps;
  const bool isCall = callSite->IsCallSite(comps);
  ZORVA_ASSERT(isCall);
  ZORVA_ASSERT(Database::procInfos.count(procName) != 0);
  ProcInfo& caller = *callSite->GetProcInfo();
  ProcInfo& callee = Database::procInfos[procName];

  const size_t argNum = comps.second.size(), paramNum = callee.params.size();
  if (argNum > paramNum)
    Util::Message(2, "WARNING: more arguments passed to " + callee.name + " from " + caller.name +
                         " than required ...\n");
  // Surplus arguments are tolerated, but a parameter without an argument would have no binding.
  if (argNum < paramNum)
    Util::Error("ERROR: fewer arguments passed to " + callee.name + " from " + caller.name +
                " than required ...\n");

  // Prefixing.
  const std::string prefix = procName + "#" + suffix + "::";
  // Parameters come before locals, so the first paramNum new names are the parameters, which the
  // binding loop relies on. The names also become locals of the caller and are thus renamed again
  // when the caller is inlined.
  std::list<std::string> oldNames = callee.params, newNames;
  oldNames.insert(oldNames.end(), callee.locals.begin(), callee.locals.end());
  for (const std::string& n : oldNames) {
    newNames.push_back(prefix + n);
    caller.AddLocal(prefix + n);
  }
  std::list<Expr> oldIds, newIds;
  ExprManager::StringListToExprList(oldNames, oldIds);
  ExprManager::StringListToExprList(newNames, newIds);
  auto pre = [&](const Expr& e) {
    return e.IsNull() ? e : ExprManager::ReplaceExprsFully(oldIds, newIds, e);
  };

  // Bindings of the parameters; surplus arguments are dropped.
  size_t newLocNum = 0;
  std::vector<ContLoc*> bindLocs;
  std::map<Expr, Expr> addrParams;
  auto arg = comps.second.begin();
  auto param = newIds.begin();
  for (size_t i = 0; i < paramNum; ++i, ++arg, ++param) {
    ContLoc* b = new ContLoc(&caller, ContLoc::ASSIGN);
    b->SetLocLhs(*param);
    b->SetLocRhs(*arg);
    if (!bindLocs.empty()) SetNext(bindLocs.back(), b);
    bindLocs.push_back(b);
    ++newLocNum;
    // For the argument &x the parameter is remembered with x, so that accesses through it can
    // later be turned into direct accesses to x.
    if (const auto* u = TryAs<UnaryExpr>(arg->GetExpr()))
      if (u->op == '&') addrParams[*param] = Expr(u->expr);
  }

  // Copies, rewritten by type. Returns without a value and the final
  // location are dropped.
  std::map<const ContLoc*, ContLoc*, ByLocSerial> oldToNew;
  // All copies must exist before the rewriting starts, because the checks there and the wiring
  // afterwards look up successors in the map.
  for (const ContLoc* o : callee.GetContLocs()) {
    oldToNew[o] = new ContLoc(*o);
    ++newLocNum;
  }
  bool keptCopies = false;
  for (auto& entry : oldToNew) {
    const ContLoc* o = entry.first;
    ContLoc* n = entry.second;
    switch (o->GetLocType()) {
      case ContLoc::FINAL:
      case ContLoc::RETURN:
        if (o->GetLocType() == ContLoc::FINAL || o->GetLocExpr().IsEmptyExpr()) {
          delete n;
          // The key stays with a null value, which the wiring reads as a way out of the callee.
          entry.second = nullptr;
          --newLocNum;
          break;
        }
        // A return of e becomes an assignment of e to the call's left side. That side and its
        // aliases are in the caller's names already, so only e is prefixed. The value moves to the
        // right side and the expression is cleared.
        n->locType = ContLoc::ASSIGN;
        n->SetLocLhs(callSite->GetLocLhs());
        n->SetLocRhs(pre(o->GetLocExpr()));
        n->SetLocExpr(Expr());
        n->SetLhsAliases(callSite->GetLhsAliases());
        keptCopies = true;
        break;
      case ContLoc::ASSIGN:
      case ContLoc::CALL: {
        ZORVA_ASSERT(oldToNew.count(o->GetTSucc()) != 0);
        n->SetLocLhs(pre(o->GetLocLhs()));
        n->SetLocRhs(pre(o->GetLocRhs()));
        std::set<Expr> aliases;
        for (const Expr& a : o->GetLhsAliases()) aliases.insert(pre(a));
        n->SetLhsAliases(aliases);
        if (o->GetLocType() == ContLoc::CALL) {
          std::pair<Expr, std::list<Expr>> comps1, comps2;
          // Renaming can change the callee expression: *fp in h becomes *h#0::fp. The abstracted
          // names are therefore stored in the caller under the new expression, or later lookups
          // there would find nothing.
          ExprManager::GetCalledProcDetails(o->GetLocRhs(), comps1);
          ExprManager::GetCalledProcDetails(n->GetLocRhs(), comps2);
          auto& calleeMap1 = callee.callSiteInfo;
          ZORVA_ASSERT((calleeMap1.count(comps1.first) != 0) &&
                       (!(calleeMap1[comps1.first].second.empty())));
          const std::set<std::string>& abs = calleeMap1[comps1.first].second;
          caller.callSiteInfo[comps2.first].second.insert(abs.begin(), abs.end());
        }
        keptCopies = true;
        break;
      }
      case ContLoc::BRANCH:
        ZORVA_ASSERT(oldToNew.count(o->GetTSucc()) != 0);
        ZORVA_ASSERT(oldToNew.count(o->GetESucc()) != 0);
        n->SetLocExpr(pre(o->GetLocExpr()));
        keptCopies = true;
        break;
      default: ZORVA_UNREACHABLE("a location of an unknown type");
    }
  }

  // Entry and exit. A call that is its own successor leaves the copy
  // through its entry.
  ContLoc* initCopy = nullptr;
  if (keptCopies) {
    ZORVA_ASSERT(oldToNew.count(callee.initLoc) != 0);
    initCopy = oldToNew[callee.initLoc];
  }
  // Control enters at the first binding if there is one, otherwise at the copy of the callee's
  // first location. When both are absent, the call vanishes and its predecessors lead straight to
  // the exit.
  ContLoc* entry = !bindLocs.empty() ? bindLocs.front() : initCopy;
  ContLoc* exit = callSite->GetTSucc();
  if (exit == callSite) {
    // L: f(); goto L; with nothing left of f is a loop without a location.
    if (entry == nullptr) Util::Error(std::string("skip location loop detected ...\n"));
    // The call is about to be deleted, so the copies must not leave through it; going back to the
    // entry keeps the loop.
    exit = entry;
  } else if (entry == nullptr) {
    entry = exit;
  }
  if (!bindLocs.empty()) SetNext(bindLocs.back(), initCopy != nullptr ? initCopy : exit);
  // The copy of a callee location; a dropped one leads to the exit.
  auto target = [&](const ContLoc* o) {
    ContLoc* n = oldToNew.at(o);
    return n != nullptr ? n : exit;
  };
  for (auto& e : oldToNew) {
    const ContLoc* o = e.first;
    ContLoc* n = e.second;
    if (n == nullptr) continue;
    // The original's type decides, because the copy of a return has become an assignment and would
    // otherwise be wired like one.
    switch (o->GetLocType()) {
      case ContLoc::RETURN: SetNext(n, exit); break;
      case ContLoc::ASSIGN:
      case ContLoc::CALL: SetNext(n, target(o->GetTSucc())); break;
      case ContLoc::BRANCH:
        n->tSucc = target(o->GetTSucc());
        n->eSucc = target(o->GetESucc());
        break;
      default: ZORVA_UNREACHABLE("a location of an unknown type");
    }
  }

  std::list<ContLoc*>& callerLocs = caller.contLocs;
  const size_t oldLocNum = callerLocs.size();
  // The copies are not in this list yet and are wired already. Only the caller's earlier locations
  // can still point at the call.
  for (ContLoc* q : callerLocs)
    if (q != callSite && q->GetLocType() != ContLoc::RETURN && q->GetLocType() != ContLoc::FINAL)
      RedirectEdges(q, callSite, entry);

  // Removal.
  const bool wasInit = caller.initLoc == callSite;
  // From here on nothing may read callSite; its left side, aliases and successor have been used
  // above, and wasInit keeps what the last step needs.
  callerLocs.remove(callSite);
  delete callSite;

  // An argument &x for a parameter that the callee neither assigns nor
  // takes the address of: *parameter becomes x, and parameter &x. So does
  // a parameter of a procedure inlined before, now a local of the copy,
  // whose one assignment in the copy is such an address.
  std::map<Expr, int> assignments;
  // The parameter bindings are not among these copies, so a parameter with no count here keeps the
  // value of its argument throughout.
  for (const auto& e : oldToNew)
    if (e.second != nullptr && (e.second->GetLocType() == ContLoc::ASSIGN ||
                                e.second->GetLocType() == ContLoc::CALL))
      ++assignments[e.second->GetLocLhs()];
  // Looking through the copies is enough for a prefixed name, since the prefix belongs to this one
  // inlining.
  auto addressTaken = [&](const Expr& v) {
    const std::string name = Util::TrimString(v.ToString());
    for (const auto& e : oldToNew) {
      const ContLoc* n = e.second;
      if (n == nullptr) continue;
      if (TakesAddress(n->GetLocExpr(), name) || TakesAddress(n->GetLocLhs(), name) ||
          TakesAddress(n->GetLocRhs(), name))
        return true;
    }
    return false;
  };
  std::map<Expr, Expr> known;
  std::set<Expr> bound;
  for (const auto& ap : addrParams) {
    if (assignments.count(ap.first) != 0 || addressTaken(ap.first)) continue;
    known[ap.first] = ap.second;
  }
  // Each round may uncover further addresses. Say main calls f(&x), and f had g(p) inlined with
  // the binding g#0::q = p. The first round turns the copied binding into f#0::g#0::q = &x, and
  // the second replaces *f#0::g#0::q by x. A local enters known once at most, so the rounds come
  // to an end.
  std::map<Expr, Expr> fresh = known;
  while (!fresh.empty()) {
    std::list<Expr> patterns, replacements;
    for (const auto& [v, x] : fresh) {
      patterns.push_back(ExprManager::GetUnaryExpr(v, '*'));
      replacements.push_back(x);
      // The parameter is &x throughout: p->f becomes x.f.
      patterns.push_back(v);
      replacements.push_back(ExprManager::GetUnaryExpr(x, '&'));
    }
    auto sub = [&](const Expr& x) {
      return x.IsNull() ? x : ExprManager::ReplaceExprsFully(patterns, replacements, x);
    };
    for (auto& e : oldToNew) {
      ContLoc* n = e.second;
      if (n == nullptr) continue;
      if (n->GetLocType() == ContLoc::BRANCH) {
        n->SetLocExpr(sub(n->GetLocExpr()));
      } else {
        // The one assignment of a bound local keeps its left side.
        if (bound.count(n->GetLocLhs()) == 0) n->SetLocLhs(sub(n->GetLocLhs()));
        n->SetLocRhs(sub(n->GetLocRhs()));
      }
    }
    fresh.clear();
    for (const auto& e : oldToNew) {
      const ContLoc* n = e.second;
      if (n == nullptr || n->GetLocType() != ContLoc::ASSIGN) continue;
      const Expr& l = n->GetLocLhs();
      const auto* id = TryAs<IdExpr>(l.GetExpr());
      const auto* u = TryAs<UnaryExpr>(n->GetLocRhs().GetExpr());
      // A name without "#" was not renamed. It belongs to the caller or is shared, so there may be
      // assignments to it outside the copy that the count does not include.
      if (id == nullptr || id->id.find('#') == std::string::npos || u == nullptr || u->op != '&')
        continue;
      // With a second assignment the local could hold another address at some uses, and with its
      // address taken it could change through a pointer; either rules out the substitution.
      if (TryAs<IdExpr>(u->expr) == nullptr || known.count(l) != 0 || assignments[l] != 1 ||
          addressTaken(l))
        continue;
      known[l] = Expr(u->expr);
      fresh[l] = Expr(u->expr);
      bound.insert(l);
    }
  }

  // Insertion.
  callerLocs.insert(callerLocs.end(), bindLocs.begin(), bindLocs.end());
  for (const auto& e : oldToNew) {
    if (e.second == nullptr) continue;
    // The copies still carry the callee as their procedure, which InlineProc and others obtain
    // through GetProcInfo.
    e.second->procInfo = &caller;
    callerLocs.push_back(e.second);
  }
  if (wasInit) caller.initLoc = entry;
  // One location is gone and newLocNum have come. With 5 caller locations, 2 parameters and 4
  // callee locations of which the final one and a plain return are dropped, newLocNum is 2 + 4 - 2
  // = 4 and the caller ends with 5 + 4 - 1 = 8.
  ZORVA_ASSERT(callerLocs.size() == (oldLocNum + newLocNum - 1));
}

}  // namespace zorva
