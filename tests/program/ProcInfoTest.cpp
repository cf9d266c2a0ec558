// Procedure records: what they copy, how they own locations, and the
// table the input pipeline builds from the parsed files.
#include "ContLoc.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// Counts its own destructions.
struct CountedLoc : ContLoc {
  // Not owned: the counter must outlive every location that points to it, since the destructor
  // writes through it.
  int* deaths;
  CountedLoc(int* d) : ContLoc(nullptr, ContLoc::FINAL), deaths(d) {}
  // Overriding relies on the base destructor being virtual, so a delete through a ContLoc pointer
  // is counted too.
  ~CountedLoc() override { ++*deaths; }
};

using Proc_ = ProgramTest;

// pi_g is only declared, so pi_f is the one definition here with a body to copy.
const char* kSource =
    "int pi_g(int q);\n"
    "int pi_f(int a, int b) { int c; c = a + b; if (c > 0) c = pi_g(c); return c; }\n";
const char* kBlock =
    "cproc pi_f { predicate a > 0, c == b; fair_loop b < 3; inline pi_g; "
    "alias {fp, pi_g}; abstract {f1, $1 > 0, P}, {f2, $1 <= 0, Q}; }";

TEST_F(Proc_, DefinitionWithBlockCopiesEverything) {
  auto file = ParseC(kSource);
  // Parsing the block has to come first, because the at() lookup below throws if pi_f has no entry
  // yet.
  Parse(kBlock);
  const Proc& pr = ProcOf(*file, "pi_f");
  ProcInfo p(pr, "x.pp", Database::procAddInfos.at("pi_f"));
  EXPECT_EQ(p.name, "pi_f");
  EXPECT_EQ(p.params, (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(p.locals, (std::list<std::string>{"c"}));
  ASSERT_TRUE(p.HasCode());
  // Different pointers but equal text: together the two checks show a real copy of the body rather
  // than a shared one.
  EXPECT_NE(p.body.stmtList, pr.body->stmtList);
  EXPECT_EQ(p.body.stmtList->ToString(), pr.body->stmtList->ToString());
  EXPECT_EQ(p.specPreds.ToStringList(), (std::list<std::string>{"a > 0", "c == b"}));
  EXPECT_EQ(p.fairLoops.ToStringList(), (std::list<std::string>{"b < 3"}));
  EXPECT_EQ(p.inlineProcs, (std::set<std::string>{"pi_g"}));
  ASSERT_EQ(p.aliases.size(), 1u);
  ASSERT_EQ(p.procAbsList.size(), 2u);
  EXPECT_EQ(p.procAbsList.front().ToString(), "f1:$1 > 0 :P");
  EXPECT_TRUE(p.callSiteInfo.empty());
  EXPECT_TRUE(p.GetContLocs().empty());
  EXPECT_EQ(p.initLoc, nullptr);
  // The copies are its own: the block's lists keep their nodes.
  const ProcAddInfo& pa = Database::procAddInfos.at("pi_f");
  EXPECT_NE(p.specPreds.data.front(), pa.predicates.data.front());

  // Without the third argument the block is ignored, even though the database still holds one for
  // pi_f.
  ProcInfo plain(pr, "x.pp");
  EXPECT_EQ(plain.params.size(), 2u);
  EXPECT_TRUE(plain.HasCode());
  EXPECT_TRUE(plain.specPreds.data.empty() && plain.inlineProcs.empty() &&
              plain.aliases.empty() && plain.procAbsList.empty());
}

TEST_F(Proc_, BlockOnlyProcedureHasNoCode) {
  Parse("cproc pi_h { predicate x; abstract {h1, $2 == 0, P}; }");
  ProcInfo p(Database::procAddInfos.at("pi_h"));
  EXPECT_EQ(p.name, "pi_h");
  EXPECT_FALSE(p.HasCode());
  EXPECT_TRUE(p.params.empty() && p.locals.empty());
  EXPECT_EQ(p.specPreds.ToStringList(), (std::list<std::string>{"x"}));
  EXPECT_EQ(p.procAbsList.size(), 1u);
}

TEST_F(Proc_, NamesOfDefinitionAndBlockMustAgree) {
  auto file = ParseC(kSource);
  Parse("cproc pi_other { }");
  const Proc& pr = ProcOf(*file, "pi_f");
  // The pattern is the text of the failed condition, so renaming the constructor's parameters
  // breaks this test.
  EXPECT_DEATH(ProcInfo(pr, "x.pp", Database::procAddInfos.at("pi_other")),
               "pr.name == pa.name");
}

TEST_F(Proc_, CopiesAreDeepAndShareNoNodes) {
  auto file = ParseC(kSource);
  Parse(kBlock);
  ProcInfo a(ProcOf(*file, "pi_f"), "x.pp", Database::procAddInfos.at("pi_f"));
  // Filled by hand because construction leaves it empty, and the copy needs an entry to carry
  // over.
  a.callSiteInfo[Id("pi_g")] = {{"pi_g"}, {}};
  ProcInfo b;
  b = a;
  EXPECT_EQ(b.name, "pi_f");
  EXPECT_NE(b.body.stmtList, a.body.stmtList);
  EXPECT_EQ(b.body.stmtList->ToString(), a.body.stmtList->ToString());
  EXPECT_NE(b.specPreds.data.front(), a.specPreds.data.front());
  EXPECT_EQ(b.callSiteInfo.size(), 1u);
  // Assigning a procedure without code removes the body.
  b = ProcInfo();
  EXPECT_FALSE(b.HasCode());
  EXPECT_TRUE(b.specPreds.data.empty());
  // Copying from a after b was emptied also shows that clearing b left the lists of a intact.
  ProcInfo c(a);
  EXPECT_EQ(c.procAbsList.size(), 2u);
}

TEST_F(Proc_, OwnsItsLocations) {
  int deaths = 0;
  {
    ProcInfo p;
    EXPECT_TRUE(p.GetContLocs().empty());
    // Lives on the stack, so ClearContLocs may delete only what is in the list, never through
    // initLoc or finalLoc.
    ContLoc stray(nullptr, ContLoc::FINAL);
    p.initLoc = p.finalLoc = &stray;
    p.ClearContLocs();  // nothing to delete, only the pointers reset
    EXPECT_EQ(p.initLoc, nullptr);
    EXPECT_EQ(p.finalLoc, nullptr);
    std::list<ContLoc*> first{new CountedLoc(&deaths), new CountedLoc(&deaths)};
    p.SetContLocs(first);
    p.initLoc = first.front();
    p.finalLoc = first.back();
    EXPECT_EQ(p.GetContLocs(), first);
    // The null entry checks that deletion tolerates gaps: four entries, but only three of them
    // count.
    std::list<ContLoc*> second{new CountedLoc(&deaths), nullptr, new CountedLoc(&deaths),
                               new CountedLoc(&deaths)};
    p.SetContLocs(second);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(p.GetContLocs(), second);
    // The old address is only compared here. Its location is already deleted, so it must not be
    // dereferenced before the caller sets a new one.
    EXPECT_EQ(p.initLoc, first.front());  // left for the caller to set
    p.ClearContLocs();
    // Two from the replaced list plus three from the second give 5; the null adds nothing.
    EXPECT_EQ(deaths, 5);
    EXPECT_TRUE(p.GetContLocs().empty());
    EXPECT_EQ(p.initLoc, nullptr);
    EXPECT_EQ(p.finalLoc, nullptr);

    // A move hands the locations over; the destructor deletes them.
    ContLoc* l = new CountedLoc(&deaths);
    p.SetContLocs({l});
    p.initLoc = l;
    ProcInfo q(std::move(p));
    EXPECT_EQ(q.GetContLocs().size(), 1u);
    EXPECT_EQ(q.initLoc, l);
    EXPECT_EQ(deaths, 5);
  }
  // Both p and q are gone by now, yet the count rose only from 5 to 6, so the moved-from p no
  // longer owned the location.
  EXPECT_EQ(deaths, 6);
}

TEST_F(Proc_, CopyingLocationsWouldShareThem) {
  ProcInfo p;
  p.SetContLocs({new ContLoc(&p, ContLoc::FINAL)});
  // A copy holding the same pointers would delete each location twice, so the copy constructor
  // insists on an empty list.
  EXPECT_DEATH({ ProcInfo q(p); }, "o.contLocs.empty\\(\\)");
}

using Table = RealProverTest;

TEST_F(Table, FromFilesAndBlocks) {
  // The definition of the file that sorts last wins.
  AddFile("b.pp", "int pi_f(int x) { return x; }\nint pi_main(void) { return pi_f(1); }\n");
  // Added after b.pp but sorted before it, so the single parameter x expected below shows that
  // name order decides, not the order of adding.
  AddFile("a.pp", "int pi_f(int x, int y) { return y; }\n");
  Parse("cproc pi_f { inline pi_g; } cproc pi_spec { abstract {s1, $1 > 0, P}, {s2, $1 <= 0, Q}; }");
  Database::ComputeProcInfos();
  // pi_f has code and a block, pi_main only code, pi_spec only a block. pi_g is merely named in an
  // inline clause and gets no entry.
  ASSERT_EQ(Database::procInfos.size(), 3u);
  const ProcInfo& f = Database::procInfos.at("pi_f");
  EXPECT_EQ(f.params, (std::list<std::string>{"x"}));
  EXPECT_EQ(f.inlineProcs, (std::set<std::string>{"pi_g"}));
  const ProcInfo& m = Database::procInfos.at("pi_main");
  EXPECT_TRUE(m.HasCode());
  EXPECT_TRUE(m.inlineProcs.empty());
  const ProcInfo& s = Database::procInfos.at("pi_spec");
  EXPECT_FALSE(s.HasCode());
  // Every entry has its guards completed.
  for (const auto& e : Database::procInfos) {
    ASSERT_FALSE(e.second.procAbsList.empty()) << e.first;
  }
  // The block of pi_f gives no abstractions, so one with the guard 1, which always holds, is
  // supplied.
  EXPECT_EQ(f.procAbsList.back().ToString(), "pi_f_abs:1 :DefaultSpec");
  // $1 > 0 and $1 <= 0 already cover every value, so nothing is added to the two.
  EXPECT_EQ(s.procAbsList.size(), 2u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
