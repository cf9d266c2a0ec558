// Queries on control locations: successors, edge rewrites, skip and
// call-site tests, live variables, dereferenced pointers.
#include <algorithm>
#include <vector>

#include "ContLoc.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ProcManager.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

using Graph = SpecTest;
using Names = std::set<std::string>;
using Locs = std::list<ContLoc*>;

Expr Arrow(const Expr& e, const std::string& f) { return ExprManager::GetArrowExpr(e, f); }
Expr Dot(const Expr& e, const std::string& f) { return ExprManager::GetDotExpr(e, f); }

// Fills both sides in place and hands back the address of l, so that a caller can set an edge in
// the same statement, as in Assign(init, i, C(0))->tSucc = &loop. The location itself stays the
// caller's.
ContLoc* Assign(ContLoc& l, const Expr& lhs, const Expr& rhs) {
  l.SetLocLhs(lhs);
  l.SetLocRhs(rhs);
  return &l;
}

// Each location gets all three edges whatever its type, so the expected list shows which edges the
// type follows, not which ones happen to be set.
TEST_F(Graph, SuccessorsByType) {
  ContLoc t(nullptr, ContLoc::FINAL), e(nullptr, ContLoc::FINAL), c(nullptr, ContLoc::FINAL);
  struct Case {
    int type;
    Locs succs;
  };
  const Case cases[] = {
      {ContLoc::BRANCH, {&t, &e}},
      {ContLoc::ASSIGN, {&t}},
      {ContLoc::CALL, {&t}},  // never callSucc
      {ContLoc::RETURN, {}},  // its final location is not followed
      {ContLoc::FINAL, {}},
  };
  for (const Case& k : cases) {
    ContLoc l(nullptr, k.type);
    l.tSucc = &t;
    l.eSucc = &e;
    l.callSucc = &c;
    EXPECT_EQ(l.ComputeSuccLocs(), k.succs) << k.type;
  }
}

// The successor list has one entry per edge, so a branch with equal targets yields the target
// twice. Predecessors form a set, so linking the same branch over both edges leaves one entry.
TEST_F(Graph, BranchToOneLocationListsItTwiceAndLinksOnce) {
  ContLoc b(nullptr, ContLoc::BRANCH), s(nullptr, ContLoc::FINAL);
  b.tSucc = b.eSucc = &s;
  EXPECT_EQ(b.ComputeSuccLocs(), (Locs{&s, &s}));
  b.LinkPredLocs();
  EXPECT_EQ(s.predLocs, LocPtrSet{&b});
}

TEST_F(Graph, PredecessorsComeInCreationOrder) {
  // Locations made in one order but linked in another.
  std::vector<ContLoc> locs(5, ContLoc(nullptr, ContLoc::ASSIGN));
  ContLoc join(nullptr, ContLoc::FINAL), ret(nullptr, ContLoc::RETURN);
  for (ContLoc& l : locs) l.tSucc = &join;
  ret.tSucc = &join;
  // Linking runs as 3, 0, 4, 1, 2 while the expected order is 0 to 4, so a container that kept
  // insertion order would fail here.
  for (int i : {3, 0, 4, 1, 2}) locs[i].LinkPredLocs();
  // Adds nothing to join, although ret.tSucc points there: a RETURN has no computed successors,
  // and linking goes by those. The expected list below therefore holds only the five assignments.
  ret.LinkPredLocs();
  std::vector<const ContLoc*> seen(join.predLocs.begin(), join.predLocs.end());
  std::vector<const ContLoc*> want;
  for (const ContLoc& l : locs) want.push_back(&l);
  EXPECT_EQ(seen, want);
}

TEST_F(Graph, ReplaceBothBranchEdgesAndChain) {
  ContLoc b(nullptr, ContLoc::BRANCH), p(nullptr, ContLoc::FINAL), n(nullptr, ContLoc::FINAL),
      m(nullptr, ContLoc::FINAL);
  b.tSucc = b.eSucc = &p;
  b.ReplaceSucc(&p, &n);
  EXPECT_EQ(b.GetTSucc(), &n);
  EXPECT_EQ(b.GetESucc(), &n);
  // The second replacement must name n, the present target, because p is no longer on either edge.
  b.ReplaceSucc(&n, &m);
  EXPECT_EQ(b.GetTSucc(), &m);
  EXPECT_EQ(b.GetESucc(), &m);
  // Each replacement appends the location that was bypassed, oldest first. Going from p to n to m
  // leaves p, n in the path; the current target m is not part of it. Both branch edges keep their
  // own path.
  EXPECT_EQ(b.GetTSkipPath(), (Locs{&p, &n}));
  EXPECT_EQ(b.GetESkipPath(), (Locs{&p, &n}));
  EXPECT_TRUE(b.GetCallSkipPath().empty());
}

TEST_F(Graph, ReplaceTouchesOnlyEdgesToPrev) {
  ContLoc p(nullptr, ContLoc::FINAL), n(nullptr, ContLoc::FINAL), o(nullptr, ContLoc::FINAL);
  struct Case {
    int type;
    ContLoc *t, *e, *c;                  // edges before
    ContLoc *wantT, *wantE, *wantC;      // edges after
    size_t tPath, ePath, cPath;          // skip path lengths after
  };
  // Which edges may be rewritten depends on the type: both branch edges for BRANCH, tSucc for
  // ASSIGN, tSucc and callSucc for CALL, none for RETURN and FINAL. In the CALL row with p on all
  // three edges, t and c become n with paths of length 1, while e stays p with an empty path.
  const Case cases[] = {
      {ContLoc::BRANCH, &p, &o, nullptr, &n, &o, nullptr, 1, 0, 0},
      {ContLoc::BRANCH, &o, &p, nullptr, &o, &n, nullptr, 0, 1, 0},
      {ContLoc::ASSIGN, &p, &p, &p, &n, &p, &p, 1, 0, 0},  // tSucc only
      {ContLoc::ASSIGN, &o, &o, nullptr, &o, &o, nullptr, 0, 0, 0},
      {ContLoc::CALL, &p, &p, &p, &n, &p, &n, 1, 0, 1},
      {ContLoc::CALL, &o, nullptr, &p, &o, nullptr, &n, 0, 0, 1},
      {ContLoc::RETURN, &p, &p, &p, &p, &p, &p, 0, 0, 0},
      {ContLoc::FINAL, &p, &p, &p, &p, &p, &p, 0, 0, 0},
  };
  for (const Case& k : cases) {
    ContLoc l(nullptr, k.type);
    l.tSucc = k.t;
    l.eSucc = k.e;
    l.callSucc = k.c;
    // A marker predecessor, there to show that rewriting outgoing edges leaves the location's own
    // predecessor set alone.
    l.predLocs.insert(&o);
    l.ReplaceSucc(&p, &n);
    EXPECT_EQ(l.GetTSucc(), k.wantT) << k.type;
    EXPECT_EQ(l.GetESucc(), k.wantE) << k.type;
    EXPECT_EQ(l.GetCallSucc(), k.wantC) << k.type;
    EXPECT_EQ(l.GetTSkipPath().size(), k.tPath) << k.type;
    EXPECT_EQ(l.GetESkipPath().size(), k.ePath) << k.type;
    EXPECT_EQ(l.GetCallSkipPath().size(), k.cPath) << k.type;
    EXPECT_EQ(l.GetPredLocs(), LocPtrSet{&o}) << k.type;
  }
  // ReplaceSucc does not maintain predecessor sets: neither the old nor the new target is touched
  // in any row. Code that needs predecessors after a rewrite has to link them separately.
  EXPECT_TRUE(p.predLocs.empty() && n.predLocs.empty());
}

TEST_F(Graph, InternalErrorsOnJumpTypes) {
  ContLoc p(nullptr, ContLoc::FINAL), n(nullptr, ContLoc::FINAL);
  // Jump types are outside the domain of these three queries: each one stops on an assertion
  // instead of returning an empty result. A caller must have dealt with such locations beforehand.
  for (int type : {ContLoc::BREAK, ContLoc::LABEL, ContLoc::CASE, ContLoc::DEFAULT,
                   ContLoc::CONTINUE, ContLoc::GOTO}) {
    ContLoc l(nullptr, type);
    EXPECT_DEATH(l.ComputeSuccLocs(), "false") << type;
    EXPECT_DEATH(l.ReplaceSucc(&p, &n), "false") << type;
    EXPECT_DEATH(l.GetDerefPtrExprs(), "locType == ContLoc::FINAL") << type;
  }
  ContLoc a(nullptr, ContLoc::ASSIGN);
  a.tSucc = &p;
  // Replacing a target by itself is refused, even though p really is the current successor.
  // Otherwise the skip path would record a location that was never bypassed.
  EXPECT_DEATH(a.ReplaceSucc(&p, &p), "prev != next");
}

TEST_F(Graph, SaveSuccsKeepsAllThreeEdges) {
  ContLoc l(nullptr, ContLoc::BRANCH), t(nullptr, ContLoc::FINAL), e(nullptr, ContLoc::FINAL),
      c(nullptr, ContLoc::FINAL);
  l.tSucc = &t;
  l.eSucc = &e;
  l.callSucc = &c;
  // Saving has to come before the rewrite. ReplaceSucc then moves tSucc from t to e, yet the saved
  // edge must still be t. The call edge is saved too, although a BRANCH does not follow it.
  l.SaveSuccs();
  l.ReplaceSucc(&t, &e);
  EXPECT_EQ(AbsOf(l).savedTSucc, &t);
  EXPECT_EQ(AbsOf(l).savedESucc, &e);
  EXPECT_EQ(AbsOf(l).savedCallSucc, &c);
}

TEST_F(Graph, DereferencedPointers) {
  Expr x = Id("x"), p = Id("p"), q = Id("q"), r = Id("r"), a = Id("a"), i = Id("i");
  struct Case {
    const char* what;
    int type;
    Expr expr, lhs, rhs;
    // Holds the pointers being dereferenced, not the dereferencing expressions: *p gives p, and
    // p->f->g gives both p and p->f.
    std::set<Expr> want;
  };
  // Array indexing and member access with a dot do not count as dereferences, so a[i] + s.f gives
  // nothing. Taking an address does not cancel one: &(r->f) still reports r. Both sides of an
  // assignment are searched.
  const Case cases[] = {
      {"x = *p + q->f", ContLoc::ASSIGN, {}, x, B(Un(p, '*'), '+', Arrow(q, "f")), {p, q}},
      {"*p = x", ContLoc::ASSIGN, {}, Un(p, '*'), x, {p}},
      {"p->f->g = x", ContLoc::ASSIGN, {}, Arrow(Arrow(p, "f"), "g"), x, {p, Arrow(p, "f")}},
      {"x = a[i] + s.f", ContLoc::ASSIGN, {}, x, B(ExprManager::GetBrackExpr(a, i), '+', Dot(Id("s"), "f")), {}},
      {"x = &(r->f)", ContLoc::ASSIGN, {}, x, Un(Arrow(r, "f"), '&'), {r}},
      {"branch on *p > 0", ContLoc::BRANCH, B(Un(p, '*'), '>', C(0)), {}, {}, {p}},
      {"return q->f", ContLoc::RETURN, Arrow(q, "f"), {}, {}, {q}},
      {"bare return", ContLoc::RETURN, ExprManager::GetEmptyExpr(), {}, {}, {}},
      {"final", ContLoc::FINAL, {}, {}, {}, {}},
  };
  for (const Case& k : cases) {
    ContLoc l(nullptr, k.type);
    l.SetLocExpr(k.expr);
    l.SetLocLhs(k.lhs);
    l.SetLocRhs(k.rhs);
    EXPECT_EQ(l.GetDerefPtrExprs(), k.want) << k.what;
  }
}

TEST_F(Graph, NamespaceTags) {
  // The tagged names supply the mapping: P0::y makes a plain y become P0::y. The name g is in
  // neither list, so it stands for a global and has to stay as it is.
  ProcManager pm(0, "nt", {"P0::y"}, {"P0::x", "P0::temp_var_3"}, C(1));
  Expr x = Id("x"), y = Id("y"), g = Id("g"), tx = Id("P0::x"), ty = Id("P0::y");
  struct Case {
    const char* what;
    int type;
    Expr expr, lhs, rhs;
    Expr wantExpr, wantLhs, wantRhs;
  };
  // Only variables are renamed, not member names: in g.x the x stays although a local x exists,
  // while the base y of y->f is tagged. The walk also goes below & and into call arguments.
  const Case cases[] = {
      {"params, locals, globals", ContLoc::ASSIGN, {}, x, B(y, '+', g), {}, tx, B(ty, '+', g)},
      {"under &", ContLoc::ASSIGN, {}, x, Un(y, '&'), {}, tx, Un(ty, '&')},
      {"field named like a local", ContLoc::BRANCH, B(Dot(g, "x"), '>', Arrow(y, "f")), {}, {},
       B(Dot(g, "x"), '>', Arrow(ty, "f")), {}, {}},
      {"return", ContLoc::RETURN, x, {}, {}, tx, {}, {}},
      {"call", ContLoc::CALL, {}, Id("temp_var_3"), Call(g, {x, Un(y, '&')}), {},
       Id("P0::temp_var_3"), Call(g, {tx, Un(ty, '&')})},
  };
  for (const Case& k : cases) {
    ContLoc l(nullptr, k.type);
    l.SetLocExpr(k.expr);
    l.SetLocLhs(k.lhs);
    l.SetLocRhs(k.rhs);
    // Set to a local on purpose: tagging rewrites the location's expressions and its aliases, but
    // this field must come out unchanged, as the last check of the loop shows.
    l.SetDerefPtrExpr(x);
    l.SetLhsAliases({x, g, Un(y, '*')});
    l.AddNamespaceTag(pm.taggedParams, pm.taggedLocals);
    EXPECT_EQ(l.GetLocExpr(), k.wantExpr) << k.what;
    EXPECT_EQ(l.GetLocLhs(), k.wantLhs) << k.what << ": " << Text(l.GetLocLhs());
    EXPECT_EQ(l.GetLocRhs(), k.wantRhs) << k.what << ": " << Text(l.GetLocRhs());
    EXPECT_EQ(l.GetLhsAliases(), (std::set<Expr>{tx, g, Un(ty, '*')})) << k.what;
    EXPECT_EQ(l.GetDerefPtrExpr(), x) << k.what;
  }
}

// The tag's length varies with the component number, so the plain name has to be found after the
// separator, not at a fixed offset. P1::x on the right already carries another tag and is not
// equal to x, so it is left alone.
TEST_F(Graph, NamespaceTagOfLaterComponent) {
  ProcManager pm(12, "nt", {}, {"P12::x"}, C(1));
  ContLoc l(nullptr, ContLoc::ASSIGN);
  Assign(l, Id("x"), Id("P1::x"));
  l.AddNamespaceTag(pm.taggedParams, pm.taggedLocals);
  EXPECT_EQ(l.ToString(), "P12::x = P1::x");
}

TEST_F(Graph, NamespaceTagNeedsNameAfterTag) {
  ContLoc l(nullptr, ContLoc::ASSIGN);
  Assign(l, Id("x"), C(1));
  // One name lacks the separator and the other has nothing after it. For P0:: the separator sits
  // at 2 and the size is 4, so 2 < 2 fails; P0::x has size 5 and passes with 2 < 3.
  for (const char* bad : {"x", "P0::"}) {
    ProcManager pm(0, "nt", {}, {bad}, C(1));
    EXPECT_DEATH(l.AddNamespaceTag(pm.taggedParams, pm.taggedLocals), "pos < \\(i->size\\(\\) - 2\\)") << bad;
  }
}

TEST_F(Graph, UsedVariables) {
  Expr s = Id("s"), x = Id("x"), p = Id("p");
  struct Case {
    const char* what;
    int type;
    Expr expr, lhs, rhs;
    Names want;
  };
  // Assigned variables count as used, so x = s.f gives both x and s. Member names are left out for
  // assignments and returns, but a branch condition reports them as well: s.f > 0 gives s and f.
  const Case cases[] = {
      {"x = s.f", ContLoc::ASSIGN, {}, x, Dot(s, "f"), {"x", "s"}},
      {"p->g = x", ContLoc::ASSIGN, {}, Arrow(p, "g"), x, {"p", "x"}},
      {"branch s.f > 0", ContLoc::BRANCH, B(Dot(s, "f"), '>', C(0)), {}, {}, {"s", "f"}},
      {"branch p->g", ContLoc::BRANCH, Arrow(p, "g"), {}, {}, {"p", "g"}},
      {"return s.f", ContLoc::RETURN, Dot(s, "f"), {}, {}, {"s"}},
      {"bare return", ContLoc::RETURN, ExprManager::GetEmptyExpr(), {}, {}, {}},
      {"final", ContLoc::FINAL, {}, {}, {}, {}},
  };
  ProcManager pm(0, "uv", {}, {}, C(1));
  // A property variable that occurs in none of the statements, so its presence in a result can
  // only come from the properties passed to InitLiveVars.
  pm.relevantProps = {B(Id("prop_v"), '>', C(0))};
  for (bool ltl : {false, true}) {
    Database::CONF_TYPE = ltl ? Database::CONF_LTL : Database::CONF_SIMUL;
    for (const Case& k : cases) {
      ContLoc l(nullptr, k.type);
      l.SetLocExpr(k.expr);
      l.SetLocLhs(k.lhs);
      l.SetLocRhs(k.rhs);
      // GetUsedVars is read only after this call, which works out the used names from the
      // location's expressions, its type and the configuration.
      l.InitLiveVars(pm.relevantProps);
      Names want = k.want;
      if (ltl) want.insert("prop_v");  // whatever the type
      EXPECT_EQ(l.GetUsedVars(), want) << k.what << (ltl ? " under LTL" : "");
    }
  }
}

// Drives the fixpoint as the component does: a work set from which each
// location whose live set grew puts back its predecessors.
void LiveVarFixpoint(const std::vector<ContLoc*>& order) {
  // Only a location that gained a name can change its predecessors, so only those are queued
  // again, and not twice. Starting from empty live sets, the sets only grow and the names are
  // finite, so the loop ends. The edges must have been linked backwards first, or growth would not
  // travel.
  std::list<ContLoc*> work(order.begin(), order.end());
  while (!work.empty()) {
    ContLoc* l = work.front();
    work.pop_front();
    if (l->UpdateLiveVars())
      for (ContLoc* p : l->predLocs)
        if (std::find(work.begin(), work.end(), p) == work.end()) work.push_back(p);
  }
}

// A location's live set is its used names plus the live sets of its successors; an assignment
// removes nothing. That is why i is live at init, which overwrites it. The name a travels from
// body to loop and on to init and step, whereas ret sees only its own s.
TEST_F(Graph, LiveVariablesOfLoop) {
  // i = 0; while (i < n) { s = s + a[i]; i = i + 1; } return s;
  Expr i = Id("i"), n = Id("n"), s = Id("s"), a = Id("a");
  using Expected = std::map<std::string, Names>;
  const Expected want = {{"init", {"i", "n", "s", "a"}}, {"loop", {"i", "n", "s", "a"}},
                         {"body", {"i", "n", "s", "a"}}, {"step", {"i", "n", "s", "a"}},
                         {"ret", {"s"}},                 {"final", {}}};
  // The result must not depend on the order in which locations are first visited, so the whole
  // graph is built anew and solved once forwards and once backwards.
  for (bool reverse : {false, true}) {
    ContLoc init(nullptr, ContLoc::ASSIGN), loop(nullptr, ContLoc::BRANCH),
        body(nullptr, ContLoc::ASSIGN), step(nullptr, ContLoc::ASSIGN),
        ret(nullptr, ContLoc::RETURN), fin(nullptr, ContLoc::FINAL);
    Assign(init, i, C(0))->tSucc = &loop;
    loop.SetLocExpr(B(i, '<', n));
    loop.tSucc = &body;
    loop.eSucc = &ret;
    Assign(body, s, B(s, '+', ExprManager::GetBrackExpr(a, i)))->tSucc = &step;
    Assign(step, i, B(i, '+', C(1)))->tSucc = &loop;
    ret.SetLocExpr(s);
    ret.tSucc = &fin;
    std::vector<ContLoc*> all = {&init, &loop, &body, &step, &ret, &fin};
    const char* names[] = {"init", "loop", "body", "step", "ret", "final"};
    ProcManager pm(0, "lv", {}, {}, C(1));
    for (ContLoc* l : all) {
      // A leftover name, to show that InitLiveVars empties the live set. If it survived, it would
      // spread to the predecessors and spoil the expected sets.
      l->liveVars = {"stale"};
      l->InitLiveVars(pm.relevantProps);
      EXPECT_TRUE(l->liveVars.empty());
      l->LinkPredLocs();
    }
    EXPECT_EQ(body.GetUsedVars(), (Names{"s", "a", "i"}));
    if (reverse) std::reverse(all.begin(), all.end());
    LiveVarFixpoint(all);
    // Restores the original order, since names[k] is matched with all[k] by position.
    if (reverse) std::reverse(all.begin(), all.end());
    for (size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(all[k]->GetLiveVars(), want.at(names[k])) << names[k] << " reverse " << reverse;
      // The invariant behind the fixpoint: each location's live set contains that of every
      // successor. The inclusion test needs sorted ranges, which std::set provides.
      for (ContLoc* succ : all[k]->ComputeSuccLocs())
        EXPECT_TRUE(std::includes(all[k]->liveVars.begin(), all[k]->liveVars.end(),
                                  succ->liveVars.begin(), succ->liveVars.end()))
            << names[k];
      // One more step reports no growth at any location, which confirms that the work list did not
      // run empty too early.
      EXPECT_FALSE(all[k]->UpdateLiveVars()) << names[k];
    }
  }
}

TEST_F(Graph, LiveStepReportsOnlyNewNames) {
  ContLoc l(nullptr, ContLoc::ASSIGN), succ(nullptr, ContLoc::FINAL);
  l.tSucc = &succ;
  succ.liveVars = {"x"};
  l.usedVars = {"y"};
  // The set starts empty and becomes the successor's x plus the location's own y.
  EXPECT_TRUE(l.UpdateLiveVars());
  EXPECT_EQ(l.liveVars, (Names{"x", "y"}));
  // A name not supported any more is dropped without reporting growth.
  succ.liveVars.clear();
  // Each step recomputes the set instead of adding to it: with x gone from the successor, {x, y}
  // shrinks to {y}. The return value tells only about gained names, so it is false here.
  EXPECT_FALSE(l.UpdateLiveVars());
  EXPECT_EQ(l.liveVars, Names{"y"});
  // The same number of names, one of them new.
  succ.liveVars = {"z"};
  l.liveVars = {"w", "y"};
  // {w, y} turns into {y, z}. Both have two names, so comparing sizes would miss that z is new.
  EXPECT_TRUE(l.UpdateLiveVars());
  EXPECT_EQ(l.liveVars, (Names{"y", "z"}));
}

// Call locations of a caller whose callees are inlined, abstracted by
// processes the specification sees or not, or unknown.
class CallQuery : public RealProverTest {
 protected:
  void SetUp() override {
    RealProverTest::SetUp();
    Database::CHECK_ASSERTION_FAILURE = false;
    Database::CHECK_INVALID_PTR_DEREF = false;
    AddFile("cq.pp",
            "int cq_inl(int x) { return x; }\n"
            "int cq_caller(int y) { return y; }\n");
    // The processes differ in what they do: CqObs assigns the global cq_v, CqPtrW writes through
    // the callee's first argument, the others only perform an action. CqTz and CqTa are used by
    // cq_two alone, so the test of the process cache can expect them to be absent at first.
    Parse("CqObs = ({cq_v = [$0 > 0]} -> CqObs). CqSil = (cq_tick -> CqSil). "
          "CqHush = (cq_hush -> CqHush). CqPtrW = ({*$1 = [$0 > 0]} -> CqPtrW). "
          "CqTz = (cq_tz -> CqTz). CqTa = (cq_ta -> CqTa). "
          "cproc cq_obs { abstract {o1, $1 > 0, CqSil}, {o2, $1 <= 0, CqObs}; } "
          "cproc cq_sil { abstract {s1, $1 > 0, CqSil}, {s2, $1 <= 0, CqHush}; } "
          "cproc cq_ptr { abstract {p1, $1 > 0, CqPtrW}, {p2, $1 <= 0, CqSil}; } "
          "cproc cq_two { abstract {t1, $1 > 0, CqTz}, {t2, $1 <= 0, CqTa}; } "
          "cproc cq_glob { abstract {g1, $1 > cq_lim, CqSil}, {g2, $1 <= cq_lim, CqHush}; } "
          "cproc cq_caller { inline cq_inl; "
          "alias {fp, cq_sil}, {gp, cq_inl, cq_sil}; }");
    Database::ComputeProcInfos();
  }
  // The two options are static and the tests switch them on, so they are reset here to keep a
  // setting from leaking into the next test.
  void TearDown() override {
    Database::CHECK_ASSERTION_FAILURE = false;
    Database::CHECK_INVALID_PTR_DEREF = false;
    RealProverTest::TearDown();
  }
  static ProcInfo* Caller() { return &Database::procInfos.at("cq_caller"); }
  // temp = callee(args) in cq_caller, a call statement whose value nobody
  // reads unless read is set.
  static ContLoc CallLoc(const Expr& callee, const std::list<Expr>& args, bool read = false) {
    ContLoc l(Caller(), ContLoc::CALL);
    l.SetLocLhs(Id("temp_var_0"));
    l.SetLocRhs(Call(callee, args));
    // A discarded value is what makes a call eligible as a skip at all, so the default is the case
    // in which the other conditions decide.
    l.discardsValue = !read;
    return l;
  }
  static bool Cached(const std::string& lts) {
    for (const LtsInfo& l : Database::specLtsCache)
      if (l.name == lts) return true;
    return false;
  }
};

TEST_F(CallQuery, SkipLocations) {
  Expr y = Id("y"), p = Id("p");
  struct Case {
    const char* what;
    Expr callee;
    std::list<Expr> args;
    bool assertOpt, invalidPtr, skip;
  };
  // A call is a skip only if none of its possible callees is inlined, no abstracting process is
  // observable and no enabled check concerns it. So gp, which may be cq_inl or cq_sil, is not a
  // skip despite the silent cq_sil, and one observable entry among the two of cq_obs is enough to
  // keep the call.
  const Case cases[] = {
      {"exit", Id("exit"), {C(0)}, false, false, false},
      {"malloc", Id("malloc"), {C(4)}, false, false, false},
      {"free", Id("free"), {p}, false, false, false},
      {"assert without --assert", Id("assert"), {y}, false, false, true},
      {"assert with --assert", Id("assert"), {y}, true, false, false},
      {"inlined", Id("cq_inl"), {y}, false, false, false},
      {"observable process", Id("cq_obs"), {y}, false, false, false},
      {"silent processes", Id("cq_sil"), {y}, false, false, true},
      {"no table entry", Id("cq_none"), {y}, false, false, true},
      {"pointer to silent", Un(Id("fp"), '*'), {y}, false, false, true},
      {"pointer, partly inlined", Un(Id("gp"), '*'), {y}, false, false, false},
      {"unresolved pointer", Un(Id("hp"), '*'), {y}, false, false, true},
      {"dereference unchecked", Id("cq_sil"), {Un(p, '*')}, false, false, true},
      {"dereference checked", Id("cq_sil"), {Un(p, '*')}, false, true, false},
      {"no dereference checked", Id("cq_sil"), {p}, false, true, true},
  };
  for (const Case& k : cases) {
    // Both options are assigned for every row, since they are global and would otherwise carry
    // over from the row before.
    Database::CHECK_ASSERTION_FAILURE = k.assertOpt;
    Database::CHECK_INVALID_PTR_DEREF = k.invalidPtr;
    ContLoc l = CallLoc(k.callee, k.args);
    EXPECT_EQ(l.IsSkipLoc(), k.skip) << k.what;
    // A value that is read gets a fresh value from the call: never a skip.
    EXPECT_FALSE(CallLoc(k.callee, k.args, true).IsSkipLoc()) << k.what << ", value read";
  }
}

TEST_F(CallQuery, SkipLocationsOtherTypes) {
  const std::pair<int, bool> cases[] = {
      {ContLoc::BREAK, true},   {ContLoc::LABEL, true},   {ContLoc::CASE, true},
      {ContLoc::DEFAULT, true}, {ContLoc::CONTINUE, true}, {ContLoc::GOTO, true},
      {ContLoc::RETURN, false}, {ContLoc::FINAL, false},  {ContLoc::ASSIGN, false},
      {ContLoc::BRANCH, false},
  };
  for (const auto& k : cases) {
    ContLoc l(Caller(), k.first);
    EXPECT_EQ(l.IsSkipLoc(), k.second) << k.first;
  }
}

TEST_F(CallQuery, AbstractedCallSites) {
  ContLoc a(Caller(), ContLoc::ASSIGN);
  // The right side is an abstracted call, but the location's type is ASSIGN, and the type decides.
  Assign(a, Id("x"), Call(Id("cq_sil"), {Id("y")}));
  EXPECT_FALSE(a.IsAbsCallSite());
  EXPECT_TRUE(CallLoc(Id("cq_sil"), {Id("y")}).IsAbsCallSite());
  EXPECT_TRUE(CallLoc(Id("cq_none"), {}).IsAbsCallSite());
  // gp may be the inlined cq_inl or the abstracted cq_sil; one abstracted target is enough.
  EXPECT_TRUE(CallLoc(Un(Id("gp"), '*'), {}).IsAbsCallSite());
  // A call whose callees are all inlined is not answered with false: the query asserts that
  // something is abstracted. The block runs in a child process, so clearing the prover there
  // leaves the parent's intact.
  EXPECT_DEATH(
      {
        TheoremProver::instance = nullptr;  // the prover stays the parent's
        CallLoc(Id("cq_inl"), {Id("y")}).IsAbsCallSite();
      },
      "!callees.second.empty\\(\\)");
}

TEST_F(CallQuery, CallAbstractionProcessesAreBuilt) {
  // The growth by two checked below means something only if neither process was built before.
  ASSERT_FALSE(Cached("CqTz") || Cached("CqTa"));
  // Not a call: nothing is built.
  ContLoc a(Caller(), ContLoc::ASSIGN);
  Assign(a, Id("x"), Call(Id("cq_two"), {Id("y")}));
  // Set although the location is no call, so that its type is the only thing left to prevent
  // building.
  a.absCallee = "cq_two";
  a.InitCallAbsLts();
  EXPECT_FALSE(Cached("CqTz") || Cached("CqTa"));

  ContLoc c = CallLoc(Id("cq_two"), {Id("y")});
  c.absCallee = "cq_two";
  size_t before = Database::specLtsCache.size();
  c.InitCallAbsLts();
  ASSERT_EQ(Database::specLtsCache.size(), before + 2);
  // The cache is filled in order of process name, not of the entries: cq_two lists CqTz first. The
  // old size serves as the index of the first new element.
  EXPECT_EQ(Database::specLtsCache[before].name, "CqTa");  // name order
  EXPECT_EQ(Database::specLtsCache[before + 1].name, "CqTz");
  // Repeating the call adds nothing, because processes already in the cache are not built again.
  c.InitCallAbsLts();
  EXPECT_EQ(Database::specLtsCache.size(), before + 2);

  // A callee without an entry stands for the default abstraction.
  ContLoc u = CallLoc(Id("cq_none"), {});
  u.absCallee = "cq_none";
  u.InitCallAbsLts();
  EXPECT_TRUE(Cached("EpsilonSpec"));
}

TEST_F(CallQuery, UsedVariablesOfCall) {
  // cq_glob's guards compare the first argument with the global cq_lim.
  ContLoc c = CallLoc(Id("cq_glob"), {Id("a"), Un(Id("p"), '*')});
  ProcManager pm(0, "cq_caller", {}, {}, C(1));
  c.InitLiveVars(pm.relevantProps);
  // The guards are known once the call site is resolved.
  EXPECT_EQ(c.GetUsedVars(), (Names{"temp_var_0", "a", "p", "cq_glob"}));
  // This query matters for its side effect as well: it resolves the callee and stores the answer
  // with the caller, where the next InitLiveVars finds the guards.
  ASSERT_TRUE(c.IsAbsCallSite());
  c.InitLiveVars(pm.relevantProps);
  // The guard $1 > cq_lim contributes the global, while $1 stands for the argument a, already in
  // the set. The callee's own name counts as a used variable too.
  EXPECT_EQ(c.GetUsedVars(), (Names{"temp_var_0", "a", "p", "cq_glob", "cq_lim"}));
}

TEST_F(CallQuery, DereferencesOfCallIncludeAbstractionAssignments) {
  Expr q = Id("q"), r = Id("r");
  // Passing q is no dereference in itself, whereas r->f dereferences r. So q can enter the result
  // only through the process that writes to *$1.
  ContLoc c = CallLoc(Id("cq_ptr"), {q, Arrow(r, "f")});
  // Before the call site is resolved only the call expression counts.
  EXPECT_EQ(c.GetDerefPtrExprs(), std::set<Expr>{r});
  ASSERT_TRUE(c.IsAbsCallSite());
  // CqPtrW assigns *$1, that is *q.
  EXPECT_EQ(c.GetDerefPtrExprs(), (std::set<Expr>{q, r}));
  // A dereferenced callee counts too.
  ContLoc f = CallLoc(Un(Id("fp"), '*'), {C(1)});
  EXPECT_EQ(f.GetDerefPtrExprs(), std::set<Expr>{Id("fp")});
}

TEST_F(CallQuery, ComponentCallsAnswerFromTheirAbsCallee) {
  // A component's copy names its callee with the tag, which the call-site
  // information never saw: the entries come from absCallee.
  ProcManager pm(0, "cq_caller", {}, {}, C(1));
  Expr q = Id("P0::q");
  ContLoc c = CallLoc(Un(Id("P0::fp"), '*'), {Id("P0::a")});
  c.absCallee = "cq_glob";
  // Answers from absCallee alone. The caller has no alias entry for P0::fp, and the check at the
  // end of the test shows that asking did not add one to its stored answers.
  ASSERT_TRUE(c.IsAbsCallSite());
  c.InitLiveVars(pm.relevantProps);
  // cq_glob is missing here, unlike in the untagged call, because the callee expression is
  // *P0::fp; only its guards take part, through absCallee.
  EXPECT_EQ(c.GetUsedVars(), (Names{"temp_var_0", "P0::a", "P0::fp", "cq_lim"}));
  ContLoc d = CallLoc(Un(Id("P0::fp"), '*'), {q});
  d.absCallee = "cq_ptr";
  // CqPtrW assigns *$1, that is *P0::q; the callee dereferences P0::fp.
  EXPECT_EQ(d.GetDerefPtrExprs(), (std::set<Expr>{Id("P0::fp"), q}));
  // A name without a table entry has no entries.
  ContLoc u = CallLoc(Un(Id("P0::fp"), '*'), {Id("P0::a")});
  u.absCallee = "cq_nowhere";
  ASSERT_TRUE(u.IsAbsCallSite());
  u.InitLiveVars(pm.relevantProps);
  EXPECT_EQ(u.GetUsedVars(), (Names{"temp_var_0", "P0::a", "P0::fp"}));
  // With no entries to add assignments, just the dereference in the callee expression remains.
  EXPECT_EQ(u.GetDerefPtrExprs(), std::set<Expr>{Id("P0::fp")});
  EXPECT_EQ(Caller()->callSiteInfo.count(Un(Id("P0::fp"), '*')), 0u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
