// Procedure inlining: the inline order, the alias and call-target splits,
// the inlining of one call site and the distinctness axioms.
#include <map>
#include <string>
#include <vector>

#include "CallGraph.h"
#include "ContLocExtractor.h"
#include "FakeProver.h"
#include "InputProcessor.h"
#include "ProcInliner.h"
#include "ProgramTestUtil.h"
#include "SimplifyTP.h"

namespace zorva {
namespace test {
namespace {

using Names = std::vector<std::string>;

// Keeps the text of every pushed axiom.
class RecordingTP : public ScriptedTP {
 public:
  // Kept in push order, so a test can compare the whole vector and thereby fix the order of the
  // axioms as well as their text.
  std::vector<std::string> axioms;
  void AddAxiom(const BasicExpr* e) override { axioms.push_back(Util::TrimString(e->ToString())); }
};

// Shared fixture for the pass. A test calls Build to get from C text and blocks to graphs without
// skip locations, hands the returned call graph to RunInline, and then compares Dump with the
// expected text. The graphs themselves live in Database::procInfos, not in the CallGraph, so the
// steps communicate through global state and must run in this order.
class Inliner : public ProgramTest {
 protected:
  RecordingTP rec;
  void SetUp() override {
    ProgramTest::SetUp();
    // Inlining pushes its distinctness axioms through this global pointer, so they end up in rec
    // and no prover process is involved.
    TheoremProver::instance = &rec;
    // The warning about surplus arguments is expected as output by ArgumentCounts, which lowers
    // the level afterwards.
    Database::VERBOSITY_LEVEL = 2;
  }

  // Parses the C text and the blocks, extracts every procedure reachable
  // from the roots and runs the passes before inlining.
  CallGraph Build(const std::string& c, const std::string& spec = "",
                  const Names& roots = {"main"}) {
    // Clears what the previous call left behind, which lets a test loop over many programs with
    // one Build per case.
    Reset();
    // The parser returns an owning pointer; release hands the tree over to the Database, so
    // nothing here may delete it.
    Database::AddFileAst("x.pp", ParseC(c).release());
    if (!spec.empty()) Parse(spec);
    // Has to follow both the syntax tree and the blocks, because the procedure infos combine the
    // bodies from the one with the alias, inline and abstract entries from the other.
    Database::ComputeProcInfos();
    // The roots travel through this global: neither ComputeCallGraph nor ComputeInlineOrder takes
    // them as an argument.
    Database::rootProcNames = roots;
    CallGraph g;
    InputProcessor::ComputeCallGraph(g);
    testing::internal::CaptureStdout();
    // Procedures that no root reaches are not in g.procs and so keep an empty location list.
    for (const std::string& n : g.procs) {
      ContLocExtractor x(n);
      Database::procInfos.at(n).body.Apply(x);
    }
    // Labels, gotos, breaks and the like go before inlining, which is why the dumps below show
    // edges that lead straight to real locations. In "L: f(); goto L;" the call thus becomes its
    // own successor.
    InputProcessor::RemoveSkipLocs(g.procs);
    InputProcessor::RemoveUselessBranches(g);
    // The output is dropped on purpose, but the call is still needed: gtest allows one stdout
    // capture at a time, and RunInline starts the next one.
    testing::internal::GetCapturedStdout();
    return g;
  }

  // Inlines; returns what it printed.
  static std::string RunInline(const CallGraph& g) {
    testing::internal::CaptureStdout();
    ProcInliner::Inline(g);
    return testing::internal::GetCapturedStdout();
  }

  // One line per location in list order: index, text, successors ("-"
  // none), then the written aliases in braces and the abstracted callee
  // in brackets when there are any.
  static std::string Dump(const std::string& n = "main") {
    const ProcInfo& p = Database::procInfos.at(n);
    std::map<const ContLoc*, int> idx;
    // The size is read before the insertion, so numbering starts at 0 and follows list order.
    // Locations made by the pass are appended, hence they carry the highest numbers.
    for (const ContLoc* l : p.GetContLocs()) idx.emplace(l, static_cast<int>(idx.size()));
    // GONE marks an edge to a location that is no longer in the list, such as a call that was
    // replaced while a predecessor still points to it. The pointer is only looked up, never
    // dereferenced, so even a deleted target can be reported.
    auto at = [&](const ContLoc* l) {
      auto i = idx.find(l);
      return l == nullptr ? std::string("-")
                          : i == idx.end() ? std::string("GONE") : std::to_string(i->second);
    };
    // Printed separately because the initial location is often not index 0: when the first call is
    // replaced, the start moves to an appended binding or branch.
    std::string s = "init " + at(p.initLoc) + "\n";
    for (const ContLoc* l : p.GetContLocs()) {
      s += at(l) + " " + l->ToString() + " -> " + at(l->tSucc);
      // Other locations have no meaningful second edge, so only branches show one.
      if (l->GetLocType() == ContLoc::BRANCH) s += " " + at(l->eSucc);
      if (!l->GetLhsAliases().empty()) {
        s += " {";
        for (const Expr& a : l->GetLhsAliases()) s += Text(a) + ";";
        s += "}";
      }
      if (!l->absCallee.empty()) s += " [" + l->absCallee + "]";
      s += "\n";
    }
    return s;
  }
};

// ------------------------------------------------------------ the order

TEST_F(Inliner, InlineOrderIsThePostOrderFromTheRoots) {
  struct Case {
    const char* what;
    Names roots;
    std::map<std::string, std::set<std::string>> calls;
    Names order;
  };
  // In the first case main's callees are visited in set order, f before g. f first places h, then
  // itself; g finds h already placed and adds only itself; main comes last. Callees precede
  // callers, so a body is complete when it is copied. The last case shows that a callee without a
  // key in the calls map is still placed.
  const Case cases[] = {
      {"shared callee placed once", {"main"}, {{"main", {"g", "f"}}, {"f", {"h"}}, {"g", {"h"}}},
       {"h", "f", "g", "main"}},
      {"root called by another root", {"main", "f"}, {{"main", {"f"}}}, {"f", "main"}},
      {"root named twice", {"main", "main"}, {{"main", {"f"}}}, {"f", "main"}},
      {"leaf without code or entry", {"main"}, {{"main", {"lib"}}}, {"lib", "main"}},
  };
  for (const Case& k : cases) {
    Database::rootProcNames = k.roots;
    CallGraph g;
    // Only the edges are filled in; g.procs stays empty, so the order depends on the roots and the
    // calls alone.
    g.calls = k.calls;
    std::list<std::string> order;
    ProcInliner::ComputeInlineOrder(g, order);
    EXPECT_EQ(Names(order.begin(), order.end()), k.order) << k.what;
  }
}

using InlinerDeath = Inliner;

TEST_F(InlinerDeath, CycleIsFatalBeforeAnyLocationChanges) {
  // main is first in the order and would warn about its surplus argument
  // if it were inlined before the whole order was known.
  const char* c =
      "int f(int a) { return a; }\n"
      "void r(void) { s(); }\n"
      "void s(void) { r(); }\n"
      "void main() { int y; y = f(1, 2); }\n";
  const char* spec = "cproc main { inline f; } cproc r { inline s; } cproc s { inline r; }";
  // With both roots the order would start with f and main before the cycle is met, which is the
  // case where an early change could show. With r alone the cycle is met at once. The anchored
  // pattern demands that the fatal text is the very first output, so a warning printed earlier
  // would fail the match.
  for (const Names& roots : {Names{"main", "r"}, Names{"r"}}) {
    EXPECT_EXIT(FatalOnStdout([&] {
                  // Build runs inside the death-test child, so the database it fills there does
                  // not reach the parent, and each iteration starts independently.
                  CallGraph g = Build(c, spec, roots);
                  ProcInliner::Inline(g);
                }),
                testing::ExitedWithCode(1),
                "^call-graph is cyclic \\.\\.\\.\nHINT: procedure r calls itself through s; "
                "give it an abstraction entry and name it in no inline entry\n");
  }
  // A procedure that calls itself.
  EXPECT_EXIT(FatalOnStdout([&] {
                // A direct self-call has no intermediate procedure, so the hint leaves out the
                // "through" part.
                CallGraph g = Build("void f() { f(); } void main() { f(); }",
                                    "cproc main { inline f; } cproc f { inline f; }");
                ProcInliner::Inline(g);
              }),
              testing::ExitedWithCode(1),
              "^call-graph is cyclic \\.\\.\\.\nHINT: procedure f calls itself; give it an "
              "abstraction entry and name it in no inline entry\n");
}

// ------------------------------------------------------------ the splits

// Hand-built procedure "hb" (aliases from its block): each test appends
// its locations; the end is a return leading to the final location.
class Splits : public Inliner {
 protected:
  // hb has no C text: it exists only through its block and starts with no locations. Several alias
  // lists are deliberately out of alphabetical order, while the expected dumps test the targets in
  // sorted order: {*p, y, x} yields x first, then y.
  void SetUp() override {
    Inliner::SetUp();
    Parse("cproc hb { alias {*p, y, x}, {*q, x, y, z}, {fp, f, h}, {*w, x}, {s->m, v, u}; }");
    Database::ComputeProcInfos();
  }
  static ProcInfo& Hb() { return Database::procInfos.at("hb"); }
  // Appends to the list, so the order of the Add calls fixes the indices seen in Dump.
  static ContLoc* Add(int type) {
    ContLoc* l = new ContLoc(&Hb(), type);
    Hb().contLocs.push_back(l);
    return l;
  }
  // lhs = rhs (or a call of rhs) followed by the return; the first location
  // added is the initial one.
  static ContLoc* AddStep(int type, const Expr& lhs, const Expr& rhs) {
    ContLoc* l = Add(type);
    l->SetLocLhs(lhs);
    l->SetLocRhs(rhs);
    // A test that wants another start, such as a leading branch, must set initLoc before its first
    // AddStep.
    if (Hb().initLoc == nullptr) Hb().initLoc = l;
    return l;
  }
  // Appends the final location and the return; points every open edge at
  // the return.
  static void Close() {
    // The final location goes in before the return, matching the list order the extractor
    // produces.
    ContLoc* fin = Add(ContLoc::FINAL);
    ContLoc* ret = Add(ContLoc::RETURN);
    ret->SetLocExpr(ExprManager::GetEmptyExpr());
    // Set by hand because the loop below skips returns and the final location.
    ret->tSucc = ret->eSucc = fin;
    Hb().finalLoc = fin;
    for (ContLoc* l : Hb().contLocs) {
      if (l->GetLocType() == ContLoc::FINAL || l->GetLocType() == ContLoc::RETURN) continue;
      // The first edge is filled before the second, since the second copies it for everything but
      // a branch. A branch with an open else side goes to the return instead.
      if (l->tSucc == nullptr) l->tSucc = ret;
      if (l->eSucc == nullptr) l->eSucc = l->GetLocType() == ContLoc::BRANCH ? ret : l->tSucc;
    }
  }
  // Runs both splits as the pass does and appends their locations.
  void Split() {
    preds = ProcInliner::ComputePredMap(Hb());
    LocPtrSet newLocs;
    ProcInliner::ProcessAssigns(Hb(), newLocs, preds);
    ProcInliner::ProcessCalls(Hb(), newLocs, targets, preds, sites);
    // Appending only now keeps the indices of the original locations stable in the expected dumps.
    Hb().contLocs.insert(Hb().contLocs.end(), newLocs.begin(), newLocs.end());
    // The splits kept the predecessors up to date.
    ProcInliner::PredMap now = ProcInliner::ComputePredMap(Hb());
    // The fresh map is the reference: each location in it must have the same predecessors in the
    // maintained map, while additional keys in the maintained map are accepted.
    for (const auto& e : now) {
      auto it = preds.find(e.first);
      ASSERT_NE(it, preds.end()) << e.first->ToString();
      EXPECT_EQ(it->second, e.second) << e.first->ToString();
    }
  }
  // The inline sites as "index callee" lines.
  std::string Sites() const {
    // Uses the same numbering as Dump, so a site index can be read off the dump directly. A site
    // outside the list makes at throw.
    std::map<const ContLoc*, int> idx;
    for (const ContLoc* l : Database::procInfos.at("hb").GetContLocs())
      idx.emplace(l, static_cast<int>(idx.size()));
    std::string s;
    for (const auto& e : sites) s += std::to_string(idx.at(e.first)) + " " + e.second + "\n";
    return s;
  }
  ProcInliner::PredMap preds;
  std::set<std::string> targets;
  ProcInliner::InlineSites sites;
};

TEST_F(Splits, WritesThroughAliasedPointers) {
  struct Case {
    const char* what;
    Expr lhs;
    const char* dump;
  };
  // With n targets there are n - 1 tests, and the last alternative is reached untested. For *q
  // with x, y and z, branch 3 tests x and leads to location 0 or to branch 5, which tests y and
  // leads to copy 4 or, failing that, to copy 6 for z. A single target needs no branch, just the
  // recorded alias. The address of *q is simply q, whereas s->m is compared as & s -> m.
  const Case cases[] = {
      {"no entry", Un(Id("r"), '*'),
       "init 0\n0 * r = 1 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"},
      // {fp, f, h} names a function pointer: assigning fp writes neither.
      {"plain pointer", Id("fp"),
       "init 0\n0 fp = 1 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"},
      {"one target", Un(Id("w"), '*'),
       "init 0\n0 * w = 1 -> 2 {x;}\n1 final location -> -\n2 return ( () ) -> 1\n"},
      {"two targets through an arrow", ExprManager::GetArrowExpr(Id("s"), "m"),
       "init 3\n0 s -> m = 1 -> 2 {u;}\n1 final location -> -\n2 return ( () ) -> 1\n"
       "3 branch ( & s -> m == & u ) -> 0 4\n4 s -> m = 1 -> 2 {v;}\n"},
      // The first branch becomes the initial location; the location itself
      // is the first alternative, its copies the others.
      {"three targets", Un(Id("q"), '*'),
       "init 3\n0 * q = 1 -> 2 {x;}\n1 final location -> -\n2 return ( () ) -> 1\n"
       "3 branch ( q == & x ) -> 0 5\n4 * q = 1 -> 2 {y;}\n5 branch ( q == & y ) -> 4 6\n"
       "6 * q = 1 -> 2 {z;}\n"},
  };
  for (const Case& k : cases) {
    // Each case needs an untouched hb, because the locations of the previous one would otherwise
    // stay in its list.
    Reset();
    SetUp();
    AddStep(ContLoc::ASSIGN, k.lhs, C(1));
    Close();
    Split();
    EXPECT_EQ(Dump("hb"), k.dump) << k.what;
    // Plain assignments contribute no callees, so there is nothing to state axioms about.
    EXPECT_TRUE(targets.empty());
  }
}

TEST_F(Splits, BranchWithBothEdgesOnTheSplitLocation) {
  ContLoc* b = Add(ContLoc::BRANCH);
  b->SetLocExpr(Id("c"));
  Hb().initLoc = b;
  ContLoc* a = AddStep(ContLoc::ASSIGN, Un(Id("p"), '*'), C(1));
  // The branch is a single predecessor with two edges to redirect. If just one moved to the new
  // test at 4, the other would run straight into location 1 and treat the write as one to x
  // without checking p.
  b->tSucc = b->eSucc = a;
  Close();
  Split();
  EXPECT_EQ(Dump("hb"),
            "init 0\n0 branch ( c ) -> 4 4\n1 * p = 1 -> 3 {x;}\n2 final location -> -\n"
            "3 return ( () ) -> 2\n4 branch ( p == & x ) -> 1 5\n5 * p = 1 -> 3 {y;}\n");
}

TEST_F(Splits, CallTargets) {
  const std::string dummy = Database::DUMMY_C_PROC;
  Expr fp = Id("fp");
  struct Case {
    const char* what;
    Expr callee;
    ProcInfo::CallSite site;  // placed in the cache; empty sets: computed
    const char* dump;
    const char* sites;
    std::set<std::string> targets;
  };
  // A call site is a pair: the callees to inline, then the callees to abstract. The alternatives
  // appear in that order, so {f, g} and {h} give tests for f and g and leave h as the untested
  // rest. Inlined alternatives are listed as sites, while abstracted ones are marked in brackets
  // on the location itself. Both kinds count as targets, except the dummy.
  const Case cases[] = {
      {"two inlined, one abstracted", Un(fp, '*'), {{"f", "g"}, {"h"}},
       "init 3\n0 temp = * fp (  ) -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"
       "3 branch ( fp == f ) -> 0 5\n4 temp = * fp (  ) -> 2\n5 branch ( fp == g ) -> 4 6\n"
       "6 temp = * fp (  ) -> 2 [h]\n",
       "0 f\n4 g\n", {"f", "g", "h"}},
      // The dummy is the untested last alternative and no target.
      {"abstracted with the dummy", Un(fp, '*'), {{}, {"h", dummy}},
       "init 3\n0 temp = * fp (  ) -> 2 [h]\n1 final location -> -\n2 return ( () ) -> 1\n"
       "3 branch ( fp == h ) -> 0 4\n4 temp = * fp (  ) -> 2 [ZorvaDummyCProc]\n",
       "", {"h"}},
      {"pointer without an entry", Un(Id("gp"), '*'), {{}, {}},
       "init 0\n0 temp = * gp (  ) -> 2 [ZorvaDummyCProc]\n1 final location -> -\n"
       "2 return ( () ) -> 1\n",
       "", {}},
      {"direct call inlined", Id("f"), {{"f"}, {}},
       "init 0\n0 temp = f (  ) -> 2\n1 final location -> -\n2 return ( () ) -> 1\n", "0 f\n",
       {"f"}},
      {"direct call abstracted", Id("lib"), {{}, {}},
       "init 0\n0 temp = lib (  ) -> 2 [lib]\n1 final location -> -\n2 return ( () ) -> 1\n", "",
       {"lib"}},
  };
  for (const Case& k : cases) {
    Reset();
    SetUp();
    // Filling the cache in advance replaces the lookup, so a case can choose its callees freely.
    // Empty sets leave the key absent, and the pass works out the callees: the dummy for gp, and
    // lib itself for the direct call.
    if (!k.site.first.empty() || !k.site.second.empty()) Hb().callSiteInfo[k.callee] = k.site;
    AddStep(ContLoc::CALL, Id("temp"), Call(k.callee, {}));
    Close();
    // Both are fixture members that the split adds to, so results of the previous case would leak
    // into this one; preds is assigned anew by Split.
    targets.clear();
    sites.clear();
    Split();
    EXPECT_EQ(Dump("hb"), k.dump) << k.what;
    EXPECT_EQ(Sites(), k.sites) << k.what;
    EXPECT_EQ(targets, k.targets) << k.what;
  }
}

TEST_F(Splits, CallCopiesOfTheAliasSplitAreSplitToo) {
  // Marks f as a callee to inline, although hb's block has no inline entry.
  Hb().callSiteInfo[Id("f")] = {{"f"}, {}};
  AddStep(ContLoc::CALL, Un(Id("p"), '*'), Call(Id("f"), {}));
  Close();
  Split();
  EXPECT_EQ(Dump("hb"),
            "init 3\n0 * p = f (  ) -> 2 {x;}\n1 final location -> -\n2 return ( () ) -> 1\n"
            "3 branch ( p == & x ) -> 0 4\n4 * p = f (  ) -> 2 {y;}\n");
  // Both the original and its copy for y must be registered; a copy that was missed would stay a
  // call in the finished graph.
  EXPECT_EQ(Sites(), "0 f\n4 f\n");
}

// ------------------------------------------------------------ one call site

TEST_F(Inliner, InlinedCallSites) {
  struct Case {
    const char* what;
    const char* c;
    const char* spec;
    const char* dump;
  };
  // The caller's surviving locations keep their order at the front, and each call is replaced by
  // appended ones: parameter bindings, then the copied body. A return with a value becomes an
  // assignment to the call's left side; one without is dropped and its predecessors go to the
  // call's successor. So "if (a) return 1;" gives branch 4 with edges to "y = 1" at 3 and to the
  // successor at 1. An argument &x replaces *p by x only if the callee neither assigns p nor takes
  // its address; the binding is kept either way.
  const Case cases[] = {
      {"only a valueless return: the call vanishes",
       "void f(void) { } void main() { int x; f(); x = 1; }", "cproc main { inline f; }",
       "init 0\n0 x = 1 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"},
      {"one parameter: the binding alone",
       "void f(int a) { } void main() { int x; f(x); x = 1; }", "cproc main { inline f; }",
       "init 3\n0 x = 1 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n3 f#0::a = x -> 0\n"},
      {"value returned, second copy prefixed f#1::",
       "int f(int a) { return a + 1; } void main() { int y; y = f(3); y = f(5); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::a = 3 -> 3\n"
       "3 y = f#0::a + 1 -> 4\n4 f#1::a = 5 -> 5\n5 y = f#1::a + 1 -> 1\n"},
      {"a global keeps its name", "int g; void f(int a) { g = a; } void main() { f(2); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::a = 2 -> 3\n3 g = f#0::a -> 1\n"},
      {"&x for a parameter only dereferenced",
       "void f(int *p) { *p = *p + 1; } void main() { int x; f(&x); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::p = & x -> 3\n3 x = x + 1 -> 1\n"},
      {"&x for a parameter also assigned",
       "void f(int *p) { *p = 1; p = 0; } void main() { int x; f(&x); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::p = & x -> 3\n"
       "3 * f#0::p = 1 -> 4\n4 f#0::p = 0 -> 1\n"},
      {"&x for a parameter whose address the callee takes",
       "int *q; void f(int *p) { *p = 1; q = &p; } void main() { int x; f(&x); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::p = & x -> 3\n"
       "3 * f#0::p = 1 -> 4\n4 q = & f#0::p -> 1\n"},
      {"&s passed on through a second procedure: p->f becomes s.f",
       "struct t { int f; } s; void g(struct t *q) { q->f = 1; } "
       "void h(struct t *p) { g(p); } void main() { h(&s); }",
       "cproc main { inline h; } cproc h { inline g; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 h#0::p = & s -> 3\n"
       "3 h#0::g#0::q = & s -> 4\n4 s . f = 1 -> 1\n"},
      {"returns with and without a value",
       "int f(int a) { if (a) return 1; } void main() { int x; int y; y = f(x); }",
       "cproc main { inline f; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::a = x -> 4\n3 y = 1 -> 1\n"
       "4 branch ( f#0::a ) -> 3 1\n"},
      // The callee's initial location is a dropped return; its unreachable
      // rest is copied and leads to the call's successor.
      {"a callee that returns at once",
       "int g; void f(void) { return; g = 1; } void main() { int x; f(); x = 1; }",
       "cproc main { inline f; }",
       "init 0\n0 x = 1 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n3 g = 1 -> 0\n"},
      {"a call that is its own successor",
       "int g; void f(void) { g = 1; } void main(void) { L: f(); goto L; }",
       "cproc main { inline f; }", "init 1\n0 final location -> -\n1 g = 1 -> 1\n"},
      // Code without an abstraction entry is inlined unasked.
      {"no inline entry, no abstraction entry",
       "void f(int *p, int v) { *p = v; } void main() { int x; f(&x, 1); }", "",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::p = & x -> 3\n"
       "3 f#0::v = 1 -> 4\n4 x = f#0::v -> 1\n"},
      {"an abstraction entry keeps the call",
       "void f(int *p, int v) { *p = v; } void main() { int x; f(&x, 1); }",
       "FP = (a -> return {} -> STOP). cproc f { abstract {f1, 1, FP}; }",
       "init 0\n0 T1 = f ( & x , 1  ) -> 2 [f]\n1 final location -> -\n2 return ( () ) -> 1\n"},
      {"a call inside an expression, each one a copy",
       "int f(int a) { return a + 1; } void main() { int y; y = f(1) + f(2); }", "",
       "init 3\n0 y = T1 + T2 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"
       "3 f#0::a = 1 -> 4\n4 T1 = f#0::a + 1 -> 5\n5 f#1::a = 2 -> 6\n6 T2 = f#1::a + 1 -> 0\n"},
      {"a branch with both edges on the call",
       "void g(int c) { if (c) return; } void h(void) { } void main() { int c; g(c); h(); }",
       "cproc main { inline g, h; }",
       "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 g#0::c = c -> 3\n"
       "3 branch ( g#0::c ) -> 1 1\n"},
  };
  for (const Case& k : cases) {
    CallGraph g = Build(k.c, k.spec);
    RunInline(g);
    // The numbers of temporaries depend on how many were made earlier in the run, so they are
    // renamed by first appearance before the comparison.
    std::string d = NumberTemps(Dump());
    EXPECT_EQ(d, k.dump) << k.what;
  }
}

TEST_F(Inliner, NamesOfInlinedCopies) {
  CallGraph g = Build(
      "int g(int b) { int t; t = b; return t; }\n"
      "int f(int a) { int y; y = g(a); return y; }\n"
      "int k(int a) { int y; y = f(a); y = f(y); return y; }\n"
      "void main() { int y; y = f(1); y = f(2); y = f(3); y = k(y); }\n",
      "cproc main { inline f, k; } cproc k { inline f; } cproc f { inline g; }");
  RunInline(g);
  auto locals = [](const std::string& n) {
    const auto& l = Database::procInfos.at(n).locals;
    return Names(l.begin(), l.end());
  };
  // Procedure f was treated before its callers, so g's names are already among its locals. Its
  // parameter a is not a local of f, yet it becomes one in each caller's copy.
  EXPECT_EQ(locals("f"), (Names{"y", "g#0::b", "g#0::t"}));
  // Suffixes 0, 1, 2 per callee in each caller; the callee's own inlined
  // names are prefixed once more.
  EXPECT_EQ(locals("k"), (Names{"y", "f#0::a", "f#0::y", "f#0::g#0::b", "f#0::g#0::t", "f#1::a",
                                "f#1::y", "f#1::g#0::b", "f#1::g#0::t"}));
  Names m = locals("main");
  // y itself, then three copies of f with 4 names each (a, y and the two from g), then one copy of
  // k with 10: its parameter a plus the 9 locals checked above. Hence the third copy of f starts
  // at 1 + 2 * 4 = 9 and the copy of k at 13.
  ASSERT_EQ(m.size(), 1u + 3 * 4 + 10u);
  EXPECT_EQ(Names(m.begin(), m.begin() + 6),
            (Names{"y", "f#0::a", "f#0::y", "f#0::g#0::b", "f#0::g#0::t", "f#1::a"}));
  EXPECT_EQ(m[9], "f#2::a");
  EXPECT_EQ(m[13], "k#0::a");
  EXPECT_EQ(m[15], "k#0::f#0::a");
}

TEST_F(Inliner, InitialCallAndWritesThroughAliases) {
  // The call is main's first location; the assignment of each returned
  // value writes the object of its alternative.
  CallGraph g = Build("int a; int b; int f(int v) { return v; } void main(int *p) { *p = f(2); }",
                      "cproc main { alias {*p, a, b}; inline f; }");
  // The alias split comes before the inlining, so the one call in the source turns into two sites
  // and f is copied twice, as f#0 and f#1. Branch 2 becomes the start, and each assignment of the
  // result keeps just the alias of its own alternative.
  RunInline(g);
  EXPECT_EQ(Dump(),
            "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 branch ( p == & a ) -> 3 5\n"
            "3 f#0::v = 2 -> 4\n4 * p = f#0::v -> 1 {a;}\n5 f#1::v = 2 -> 6\n"
            "6 * p = f#1::v -> 1 {b;}\n");
}

TEST_F(Inliner, CallsThatStayCallsInTheCopy) {
  // Under --invalidPtr a call through a pointer is kept. f's call through
  // its parameter stays a call of h, which has an abstraction entry; main's
  // copy keeps that, and main's call-site information learns it under the
  // prefixed callee.
  Database::CHECK_INVALID_PTR_DEREF = true;
  CallGraph g = Build(
      "void h(void) { } void f(void (*fp)()) { (*fp)(); } void main(void (*gp)()) { f(gp); }",
      "cproc main { inline f; } cproc f { alias {fp, h}; } "
      "cproc h { abstract {h1, 1, DefaultSpec}; }");
  RunInline(g);
  // Switched back before the first assertion, since a failing ASSERT returns at once and would
  // leave the flag on for later tests.
  Database::CHECK_INVALID_PTR_DEREF = false;
  const ProcInfo& m = Database::procInfos.at("main");
  // The final location, the return, the binding of f#0::fp to gp, and the copied call, which is
  // therefore the last one.
  ASSERT_EQ(m.GetContLocs().size(), 4u) << Dump();
  const ContLoc* call = m.GetContLocs().back();
  EXPECT_EQ(Util::TrimString(call->GetLocRhs().ToString()), "* f#0::fp (  )");
  EXPECT_EQ(call->absCallee, "h");
  // The key must be built from the renamed parameter: main's information is looked up by the
  // callee expression as it reads in main's copy.
  Expr callee = Un(Id("f#0::fp"), '*');
  ASSERT_EQ(m.callSiteInfo.count(callee), 1u);
  EXPECT_TRUE(m.callSiteInfo.at(callee).first.empty());
  EXPECT_EQ(m.callSiteInfo.at(callee).second, std::set<std::string>{"h"});
  // The call, the final location and the return: inlining copies a body and must not move
  // locations out of it, as other callers may still need them.
  EXPECT_EQ(Database::procInfos.at("f").GetContLocs().size(), 3u);  // the callee is unchanged
}

TEST_F(Inliner, ArgumentCounts) {
  CallGraph g = Build("int f(int a) { return a; } void main() { int y; y = f(1, 2); }",
                      "cproc main { inline f; }");
  // A surplus argument is only warned about and then ignored: a is bound to 1, and the 2 appears
  // nowhere in the dump.
  EXPECT_EQ(RunInline(g), "WARNING: more arguments passed to f from main than required ...\n");
  EXPECT_EQ(Dump(), "init 2\n0 final location -> -\n1 return ( () ) -> 0\n2 f#0::a = 1 -> 3\n"
                    "3 y = f#0::a -> 1\n");
  // The refusals below do not depend on the verbosity; they are expected even at level 0.
  Database::VERBOSITY_LEVEL = 0;
  // Nothing is left of f: the loop would have no location.
  EXPECT_EXIT(FatalOnStdout([&] {
                // The call is its own successor and f contributes no location, so there is nothing
                // the edge could lead to. With a body such as "g = 1" the same loop is fine and
                // ends up as one location pointing to itself.
                ProcInliner::Inline(Build("void f(void) { } void main(void) { L: f(); goto L; }",
                                          "cproc main { inline f; }"));
              }),
              testing::ExitedWithCode(1), "^skip location loop detected \\.\\.\\.\n");
  // Here b would have no value to be bound to, so too few arguments are fatal where too many are
  // tolerated.
  EXPECT_EXIT(FatalOnStdout([&] {
                CallGraph h = Build("int f(int a, int b) { return a + b; } void main() { int y; y = f(1); }",
                                    "cproc main { inline f; }");
                ProcInliner::Inline(h);
              }),
              testing::ExitedWithCode(1),
              "^ERROR: fewer arguments passed to f from main than required \\.\\.\\.\n");
}

// ------------------------------------------------------------ axioms

TEST_F(Inliner, DistinctnessAxiomsOfTheTargets) {
  struct Case {
    const char* c;
    std::vector<std::string> axioms;
  };
  // One axiom per unordered pair of targets, so three targets give three and a single one gives
  // none, however often it is called. The pairs follow the sorted names and not the order of the
  // calls z, x, y.
  const Case cases[] = {
      {"void main() { }", {}},
      {"void x() { } void main() { x(); x(); }", {}},
      {"void x() { } void y() { } void z() { } void main() { z(); x(); y(); }",
       {"x != y", "x != z", "y != z"}},
  };
  for (const Case& k : cases) {
    // The recorder outlives the loop iteration, so earlier axioms would be counted again.
    rec.axioms.clear();
    RunInline(Build(k.c, "cproc main { inline x, y, z; }"));
    EXPECT_EQ(rec.axioms, k.axioms) << k.c;
  }
}

TEST_F(Inliner, CalleeWithoutEntryGetsAnEmptyOne) {
  CallGraph g = Build("void main() { int x; x = 1; }");
  // Puts the callee into the call edges alone: no code, no block and no call location mention it.
  // The pass must then create its entry and leave main's graph as it was.
  g.calls["main"].insert("ghost");
  std::string before = Dump();
  RunInline(g);
  ASSERT_EQ(Database::procInfos.count("ghost"), 1u);
  EXPECT_TRUE(Database::procInfos.at("ghost").GetContLocs().empty());
  EXPECT_EQ(Dump(), before);
}

TEST_F(Inliner, AxiomsSurviveAProverRestart) {
  // Declared before the prover object, so it is destroyed after it and is still there when
  // Shutdown runs.
  zt::FakeProver fake;
  Database::THEOREM_PROVER_CACHE = false;
  SimplifyTP tp;
  testing::internal::CaptureStdout();
  tp.Initialise();
  testing::internal::GetCapturedStdout();
  CallGraph g = Build(
      "int g; void f() { g = 1; } void h() { g = 2; } void main(void (*fp)()) { (*fp)(); }",
      "cproc main { alias {fp, f, h}; inline f, h; }");
  // Switched after Build and before the inlining, because the axioms are pushed during RunInline
  // and have to reach this prover instead of rec.
  TheoremProver::instance = &tp;
  RunInline(g);
  const std::string axiom = "(BG_PUSH (NEQ (val f) (val h)))";
  // Calling through fp has two targets, f and h, which form one pair and thus one axiom.
  EXPECT_EQ(fake.Count(axiom), 1);
  // Any query now crosses the limit and starts a fresh process, which
  // gets the axiom again.
  pid_t first = tp.GetPid();
  tp.SetRestartLimit(0);
  SimplifyTP::decideLiterals = false;  // the query must reach the prover
  testing::internal::CaptureStdout();
  tp.ProveImplies({}, {Id("g").GetExpr()});
  testing::internal::GetCapturedStdout();
  // A static switch, so it has to be restored for the tests that follow.
  SimplifyTP::decideLiterals = true;
  // A new process id shows that a restart really happened, without which the second count of the
  // axiom would prove nothing.
  EXPECT_NE(tp.GetPid(), first);
  std::vector<std::string> lines = fake.Lines();
  EXPECT_EQ(fake.Count("START -nosc"), 2);
  // The replayed axiom is the last line received, so it belongs to the second process and not to
  // the first.
  EXPECT_EQ(lines.back(), axiom);
  EXPECT_EQ(fake.Count(axiom), 2);
  // tp is local to this test; the global pointer must leave it before it is destroyed.
  TheoremProver::instance = &rec;
  testing::internal::CaptureStdout();
  tp.Shutdown();
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace test
}  // namespace zorva
