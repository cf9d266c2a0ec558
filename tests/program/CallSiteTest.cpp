// Which callees are inlined and which abstracted, the queries on
// abstracted calls, and the call graph built from them.
#include "CallGraphCreator.h"
#include "ContLoc.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

class CallSite : public RealProverTest {
 protected:
  void SetUp() override {
    RealProverTest::SetUp();
    // cs_f and cs_a have code, cs_g, cs_b and cs_d only a block; cs_caller
    // lists cs_f, cs_a, cs_b and the unknown cs_h for inlining and calls
    // through fp, which may be cs_a, cs_b or cs_f. cs_d's second guard is
    // made first, so its entries sort against their list order.
    AddFile("cs.pp",
            "int cs_f(int x) { return x; }\n"
            "int cs_a(int x) { return x + 1; }\n"
            "int cs_caller(int y) { return y; }\n");
    Parse("cproc cs_g { abstract {g1, $1 > 0, GP}, {g2, $1 <= 0, GQ}; } cproc cs_b { } "
          "cproc cs_a { abstract {a1, $1 > 0, AP}, {a2, $1 <= 0, AQ}; } "
          "cproc cs_e { abstract {e1, $1 < 20, DR}; } "
          "cproc cs_d { abstract {d1, $1 > 70, DR}, {d2, $1 < 20, DR}; } "
          "cproc cs_caller { inline cs_f, cs_a, cs_b, cs_h; "
          "alias {fp, cs_a, cs_b}, {fp, cs_f}, {hp, cs_g}; }");
    Database::ComputeProcInfos();
  }
  static ProcInfo& P(const std::string& n) { return Database::procInfos.at(n); }
  using Names = std::set<std::string>;
};

TEST_F(CallSite, Decisions) {
  struct Case {
    const char* caller;
    Expr callee;
    bool inlineLibs;
    Names inlined, abstracted;
  };
  Expr fp = Un(Id("fp"), '*');
  const Case cases[] = {
      {"cs_caller", Id("cs_f"), false, {"cs_f"}, {}},  // listed for inlining
      {"cs_f", Id("cs_f"), false, {"cs_f"}, {}},        // code, no abstraction entry
      {"cs_f", Id("cs_a"), false, {}, {"cs_a"}},        // code and an entry
      {"cs_a", Id("cs_f"), true, {"cs_f"}, {}},          // --inline
      {"cs_caller", Id("cs_g"), true, {}, {"cs_g"}},     // block only
      {"cs_caller", Id("cs_b"), false, {}, {"cs_b"}},    // listed, block only
      {"cs_caller", Id("cs_h"), true, {}, {"cs_h"}},     // unknown
      {"cs_f", Id("cs_h"), false, {}, {"cs_h"}},         // unknown, not listed
      {"cs_f", fp, false, {}, {"ZorvaDummyCProc"}},      // no alias entry
      {"cs_caller", fp, false, {"cs_a", "cs_f"}, {"cs_b"}},
      {"cs_caller", Un(Id("hp"), '*'), false, {}, {"cs_g"}},
  };
  for (const Case& c : cases) {
    Database::INLINE_LIBS = c.inlineLibs;
    ProcInfo::CallSite r = P(c.caller).GetCallSiteInfo(c.callee, 7);
    EXPECT_EQ(r.first, c.inlined) << c.caller << " calls " << Text(c.callee);
    EXPECT_EQ(r.second, c.abstracted) << c.caller << " calls " << Text(c.callee);
  }
}

TEST_F(CallSite, AbstractionEntriesOfTheSpecification) {
  EXPECT_FALSE(P("cs_f").HasAbsEntries());   // completed by the default entry only
  EXPECT_FALSE(P("cs_b").HasAbsEntries());   // an empty block
  EXPECT_TRUE(P("cs_a").HasAbsEntries());
  EXPECT_TRUE(P("cs_e").HasAbsEntries());    // one entry, completed by the default
  EXPECT_EQ(P("cs_f").procAbsList.size(), 1u);
  EXPECT_EQ(P("cs_e").procAbsList.size(), 2u);
}

TEST_F(CallSite, AnswersAreKeptPerCallerAndCallee) {
  ProcInfo::CallSite first = P("cs_f").GetCallSiteInfo(Id("cs_a"), -1);
  EXPECT_EQ(first.second, Names{"cs_a"});
  Database::INLINE_LIBS = true;
  EXPECT_EQ(P("cs_f").GetCallSiteInfo(Id("cs_a"), -1), first);
  // Another caller decides afresh.
  EXPECT_EQ(P("cs_a").GetCallSiteInfo(Id("cs_a"), -1).first, Names{"cs_a"});
  EXPECT_EQ(P("cs_f").callSiteInfo.size(), 1u);
}

TEST_F(CallSite, OnlyDereferenceMayBeUnaryCallee) {
  EXPECT_DEATH(
      {
        TheoremProver::instance = nullptr;  // the prover stays the parent's
        P("cs_caller").GetCallSiteInfo(Un(Id("fp"), '&'), -1);
      },
      "a->op == '\\*'");
}

TEST_F(CallSite, AliasTargets) {
  EXPECT_EQ(P("cs_caller").GetAliasTargets(Id("fp")), (Names{"cs_a", "cs_b", "cs_f"}));
  EXPECT_EQ(P("cs_caller").GetAliasTargets(Id("zp")), Names{});
}

TEST_F(CallSite, GuardsOfAbstractedCallees) {
  ProcInfo& c = P("cs_caller");
  EXPECT_TRUE(c.GetCallAbsGuards(Id("cs_g")).empty());  // not resolved yet
  c.GetCallSiteInfo(Id("cs_g"), -1);
  auto g = c.GetCallAbsGuards(Id("cs_g"));
  ASSERT_EQ(g.size(), 2u);
  std::set<std::string> texts;
  for (const auto& e : g) texts.insert(Text(e.first) + ":" + e.second);
  EXPECT_EQ(texts, (Names{"$1 > 0:GP", "$1 < 1:GQ"}));
  // A call nobody resolves contributes nothing.
  Expr fp = Un(Id("fp"), '*');
  P("cs_f").GetCallSiteInfo(fp, -1);
  EXPECT_TRUE(P("cs_f").GetCallAbsGuards(fp).empty());
  // Only the abstracted cs_b counts, not the inlined cs_a and cs_f; its
  // only entry is the one that completed it.
  c.GetCallSiteInfo(fp, -1);
  auto b = c.GetCallAbsGuards(fp);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(Text(b.begin()->first), "1");
  EXPECT_EQ(b.begin()->second, "DefaultSpec");
}

TEST_F(CallSite, ProcessesThatMayStandForACall) {
  Expr x = Id("x");
  Expr call = Call(Id("cs_g"), {x});
  ProcInfo& c = P("cs_caller");
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_g", {}), (Names{"GP", "GQ"}));
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_g", {B(x, '>', C(5))}), Names{"GP"});
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_g", {B(x, '<', C(0))}), Names{"GQ"});
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_unknown", {}), Names{"EpsilonSpec"});
  // A contradictory context refutes every guard.
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_unknown", {B(x, EQ, C(1)), B(x, NE, C(1))}), Names{});
  EXPECT_EQ(Text(c.GetCallAbsLtsGuard(call, "cs_g", "GQ")), "x < 1");
  EXPECT_EQ(Text(c.GetCallAbsLtsGuard(call, "cs_unknown", "EpsilonSpec")), "1");
  // Two entries for one process: the first in guard order, not list order.
  const std::list<ProcAbs>& d = P("cs_d").procAbsList;
  ASSERT_GE(d.size(), 2u);
  ASSERT_LT(std::next(d.begin())->guard, d.front().guard);
  EXPECT_EQ(Text(c.GetCallAbsLtsGuard(call, "cs_d", "DR")), "x < 20");
  EXPECT_EQ(c.GetCallProcAbs(call, "cs_d", {B(x, '>', C(80))}), Names{"DR"});
  EXPECT_DEATH(
      {
        TheoremProver::instance = nullptr;
        c.GetCallAbsLtsGuard(call, "cs_g", "Nope");
      },
      "false");
}

TEST_F(CallSite, CallGraphCollectsInlinedCallees) {
  struct Case {
    const char* body;
    Names callees;
  };
  const Case cases[] = {
      {"cs_g(cs_a(z));", {"cs_a"}},                // a call in an argument
      {"if (z) { (*fp)(1); }", {"cs_a", "cs_f"}},  // through a pointer
      {"while (z) z = cs_f(z);", {"cs_f"}},        // nested statement
      {"cs_g(2); cs_h(3); (*hp)(4);", {}},         // abstracted only
  };
  for (const Case& c : cases) {
    auto file = ParseC(std::string("int cg_body(int z) { ") + c.body + " return 0; }\n");
    CallGraphCreator cg(&P("cs_caller"));
    ProcOf(*file, "cg_body").body->Apply(cg);
    EXPECT_EQ(cg.callees, c.callees) << c.body;
  }
  auto file = ParseC(
      "int cg_body(int z) { cs_f(cs_a(z)); if (z) (*fp)(1); cs_g(2); cs_h(3); return 0; }\n");
  ProcInfo& c = P("cs_caller");
  c.callSiteInfo.clear();
  CallGraphCreator cg(&c);
  ProcOf(*file, "cg_body").body->Apply(cg);
  EXPECT_EQ(cg.callees, (Names{"cs_a", "cs_f"}));
  EXPECT_EQ(c.callSiteInfo.size(), 5u);
  // With --inline every callee with code is inlined; the cached answers
  // of cs_caller stay, cs_f's are new.
  Database::INLINE_LIBS = true;
  CallGraphCreator other(&P("cs_f"));
  ProcOf(*file, "cg_body").body->Apply(other);
  EXPECT_EQ(other.callees, (Names{"cs_a", "cs_f"}));
  Database::INLINE_LIBS = false;
  // Without it, and listed nowhere, only cs_f: code and no abstraction
  // entry.
  CallGraphCreator unlisted(&P("cs_a"));
  ProcOf(*file, "cg_body").body->Apply(unlisted);
  EXPECT_EQ(unlisted.callees, Names{"cs_f"});
}

}  // namespace
}  // namespace test
}  // namespace zorva
