// The component manager: construction, temporary files, clean-up, the
// copied control locations, live variables, fair-loop actions and the
// drawing of the control-flow graph.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ContLoc.h"
#include "ExitHandler.h"
#include "LocState.h"
#include "ProcManager.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

using Names = std::set<std::string>;
using ActPairs = std::set<std::pair<Action, Action>>;

// Any failure of stat reads as absence, so an unreadable path and a missing one give the same
// false.
bool Exists(const std::string& f) {
  struct stat st;
  return stat(f.c_str(), &st) == 0;
}

// The fatal assertion returns from this function only; the calling test carries on, with its
// failure recorded. Mode "w" creates the file or cuts an existing one to nothing, so repeated
// calls leave one short line.
void Touch(const std::string& f) {
  FILE* p = std::fopen(f.c_str(), "w");
  ASSERT_NE(p, nullptr) << f;
  std::fputs("x\n", p);
  std::fclose(p);
}

// Tests run inside the process that creates the components, so this yields the same number that
// goes into the file names under test.
std::string Pid() { return std::to_string(getpid()); }

// Locations of the procedure of `int g; void main() { int x; x = 0;
// while (x < 3) { x = x + 1; } if (x == 3) g = 1; else g = 2; }` as the
// input pipeline leaves them, in list order.
enum MainLoc { kInit, kLoop, kInc, kTest, kThen, kElse, kRet1, kRet2, kFinal, kMainLocs };

// Tests first fill Database::procInfos, through BuildMain or Install, and then call Created, which
// copies those locations into a component. The fixture frees the components and their copies
// afterwards, and the static helpers build graphs without needing a component.
class ComponentTest : public ProgramTest {
 protected:
  // Holds every component that Make creates, for deletion in TearDown. A component that is deleted
  // by other means must not be entered here, or it would be deleted twice.
  std::vector<ProcManager*> made;

  // The locations go first because their list lives inside the component. Everything left in
  // allLocs is passed to delete, so a test that puts stack objects there has to empty the list
  // before it ends.
  void TearDown() override {
    for (ProcManager* pm : made) {
      for (ContLoc* l : pm->allLocs) delete l;
      delete pm;
    }
    // These settings are static and would carry over into the next test, which could then draw
    // unasked or write to a stream of an earlier test.
    Database::DRAW_CFG = false;
    Database::dotFilePtr = nullptr;
    ProgramTest::TearDown();
  }

  // Parameters and locals are given as plain names and tagged here, while the guard is passed on
  // as it is and must already use tagged names. The returned reference stays valid until TearDown:
  // made stores pointers, so its growth does not move the components.
  ProcManager& Make(int index, const std::string& name, const std::list<std::string>& params = {},
                    const std::list<std::string>& locals = {}, const Expr& guard = C(1)) {
    // With index 3, the list {"x", "y"} becomes {"P3::x", "P3::y"}; order is kept and an empty
    // list stays empty.
    auto tag = [index](const std::list<std::string>& l) {
      std::list<std::string> r;
      for (const std::string& n : l) r.push_back("P" + std::to_string(index) + "::" + n);
      return r;
    };
    made.push_back(new ProcManager(index, name, tag(params), tag(locals), guard));
    return *made.back();
  }

  // A component of the procedure name, with its locations copied.
  ProcManager& Created(int index, const std::string& name) {
    // The subscript inserts an empty entry when the name is unknown, so such a component gets no
    // parameters, locals or locations instead of failing at this point.
    const ProcInfo& p = Database::procInfos[name];
    ProcManager& pm = Make(index, name, p.params, p.locals);
    pm.CreateAllContLocs();
    return pm;
  }

  // Both edges get the same target, which gives the copying code an else-edge to drop on locations
  // that are not branches. A null next is allowed when the target does not exist yet; the caller
  // then has to set both edges later.
  static ContLoc* Step(ProcInfo& p, int type, ContLoc* next) {
    ContLoc* l = new ContLoc(&p, type);
    l->tSucc = l->eSucc = next;
    return l;
  }
  static ContLoc* Assign(ProcInfo& p, const Expr& lhs, const Expr& rhs, ContLoc* next) {
    ContLoc* l = Step(p, ContLoc::ASSIGN, next);
    l->SetLocLhs(lhs);
    l->SetLocRhs(rhs);
    return l;
  }
  // The two targets may be the same location, which some tests use to check that both edges are
  // still kept.
  static ContLoc* Branch(ProcInfo& p, const Expr& cond, ContLoc* t, ContLoc* e) {
    ContLoc* l = new ContLoc(&p, ContLoc::BRANCH);
    l->SetLocExpr(cond);
    l->tSucc = t;
    l->eSucc = e;
    return l;
  }
  // The empty expression stands for a return without a value and prints as "()", hence the text
  // "return ( () )" in the expected strings.
  static ContLoc* Return(ProcInfo& p, ContLoc* final) {
    ContLoc* l = Step(p, ContLoc::RETURN, final);
    l->SetLocExpr(ExprManager::GetEmptyExpr());
    return l;
  }

  // Stores locs as the locations of procedure name, with the first as the
  // initial one and the final one given.
  static ProcInfo& Install(const std::string& name, const std::vector<ContLoc*>& locs,
                           ContLoc* final) {
    ProcInfo& p = Database::procInfos[name];
    p.SetContLocs(std::list<ContLoc*>(locs.begin(), locs.end()));
    p.initLoc = locs.empty() ? nullptr : locs.front();
    p.finalLoc = final;
    return p;
  }

  // Locations are created from the end of the procedure backwards, since each one needs its
  // successor's pointer. The vector is indexed by MainLoc, so its order does not depend on the
  // order of creation.
  static std::vector<ContLoc*> BuildMain() {
    ProcInfo& p = Database::procInfos["main"];
    p.name = "main";
    // Only x is listed as a local. The variable g is left out, so it counts as global and keeps
    // its plain name in every copy.
    p.locals = {"x"};
    Expr x = Id("x"), g = Id("g");
    std::vector<ContLoc*> l(kMainLocs);
    l[kFinal] = new ContLoc(&p, ContLoc::FINAL);
    l[kRet1] = Return(p, l[kFinal]);
    l[kRet2] = Return(p, l[kFinal]);
    l[kThen] = Assign(p, g, C(1), l[kRet1]);
    l[kElse] = Assign(p, g, C(2), l[kRet2]);
    l[kTest] = Branch(p, B(x, EQ, C(3)), l[kThen], l[kElse]);
    l[kInc] = Assign(p, x, B(x, '+', C(1)), nullptr);
    l[kLoop] = Branch(p, B(x, '<', C(3)), l[kInc], l[kTest]);
    // The increment and the loop test point at each other, so one of them has to be built first
    // with no target. The back edge is closed here, once the loop test exists.
    l[kInc]->tSucc = l[kInc]->eSucc = l[kLoop];
    l[kInit] = Assign(p, x, C(0), l[kLoop]);
    Install("main", l, l[kFinal]);
    return l;
  }

  // The cluster that DrawCfg writes for a component of main.
  static std::string MainCfg(const ProcManager& pm) {
    // Node names come from the serials of the component's own copies, so this text can be built
    // only after the locations have been copied. The lookup relies on allLocs being in MainLoc
    // order.
    auto n = [&](MainLoc k) { return "cont_loc_" + std::to_string(pm.allLocs[k]->GetSerial()); };
    std::string t = "P" + std::to_string(pm.index) + "::x";
    std::string i = std::to_string(pm.index);
    // Each location gives its label and then its edges, and the initial one has an extra
    // peripheries line in front. For index 1 the first label reads "P1::x = 0", whereas "g = 1"
    // has no tag. The doubled backslash before "nProcedure" puts a backslash and an n in the file,
    // which dot shows as a line break.
    return "  //CFG of Component main index " + i + "\n" +
           "  subgraph cluster_cfg_main_" + i + " {\n" +
           "    color = white;\n" +
           "    " + n(kInit) + " [peripheries = 2];\n" +
           "    " + n(kInit) + " [label = \"" + t + " = 0\"];\n" +
           "    " + n(kInit) + " -> " + n(kLoop) + ";\n" +
           "    " + n(kLoop) + " [label = \"branch ( " + t + " < 3 )\"];\n" +
           "    " + n(kLoop) + " -> " + n(kInc) + " [label = \"then\"];\n" +
           "    " + n(kLoop) + " -> " + n(kTest) + " [label = \"else\"];\n" +
           "    " + n(kInc) + " [label = \"" + t + " = " + t + " + 1\"];\n" +
           "    " + n(kInc) + " -> " + n(kLoop) + ";\n" +
           "    " + n(kTest) + " [label = \"branch ( " + t + " == 3 )\"];\n" +
           "    " + n(kTest) + " -> " + n(kThen) + " [label = \"then\"];\n" +
           "    " + n(kTest) + " -> " + n(kElse) + " [label = \"else\"];\n" +
           "    " + n(kThen) + " [label = \"g = 1\"];\n" +
           "    " + n(kThen) + " -> " + n(kRet1) + ";\n" +
           "    " + n(kElse) + " [label = \"g = 2\"];\n" +
           "    " + n(kElse) + " -> " + n(kRet2) + ";\n" +
           "    " + n(kRet1) + " [label = \"return ( () )\"];\n" +
           "    " + n(kRet1) + " -> " + n(kFinal) + ";\n" +
           "    " + n(kRet2) + " [label = \"return ( () )\"];\n" +
           "    " + n(kRet2) + " -> " + n(kFinal) + ";\n" +
           "    " + n(kFinal) + " [label = \"final location\"];\n" +
           "    label = \"CFG of component #" + i + " \\nProcedure name: main\";\n" +
           "    labelloc = \"b\";\n" +
           "  }\n\n";
  }
};

// ------------------------------------------------------------- lifecycle

TEST_F(ComponentTest, NewComponentHoldsItsArgumentsAndNamesItsFilesByPidAndIndex) {
  // The guard names P3::a directly because Make tags the two name lists but not the guard.
  Expr guard = B(Id("P3::a"), '>', C(0));
  ProcManager& pm = Make(3, "worker", {"a"}, {"x", "y"}, guard);
  EXPECT_EQ(pm.index, 3);
  EXPECT_EQ(pm.name, "worker");
  EXPECT_EQ(pm.taggedParams, (std::list<std::string>{"P3::a"}));
  EXPECT_EQ(pm.taggedLocals, (std::list<std::string>{"P3::x", "P3::y"}));
  EXPECT_EQ(pm.guard, guard);
  EXPECT_TRUE(pm.changed);
  EXPECT_EQ(pm.clauseNum, 0);
  EXPECT_EQ(pm.initLoc, nullptr);
  EXPECT_EQ(pm.finalLoc, nullptr);
  EXPECT_EQ(pm.checkLoc, nullptr);
  EXPECT_TRUE(pm.allLocs.empty() && pm.branchLocs.empty() && pm.usefulLocs.empty());
  // The process id keeps runs that share a directory apart, and the index keeps components of one
  // run apart. With process 412 and index 3 the base is "pbs-412-3", and the .pb name is the .cnf
  // name with a further suffix.
  std::string base = "pbs-" + Pid() + "-3";
  EXPECT_EQ(pm.pbsConFile, base + ".con");
  EXPECT_EQ(pm.pbsCnfFile, base + ".cnf");
  EXPECT_EQ(pm.pbsPbFile, base + ".cnf.pb");
  EXPECT_EQ(pm.pbsOutFile, base + ".out");
  EXPECT_EQ(pm.ImplStateFileName(4), "implstate-" + Pid() + "-3-4");
  EXPECT_EQ(pm.ImplTransFileName(4), "impltrans-" + Pid() + "-3-4");
}

// Ten digits are as many as a positive 32-bit int can have, so the names here reach their full
// length in the index and model number. A name cut short would lose its suffix or clash with
// another.
TEST_F(ComponentTest, LongIndexKeepsWholeFileNames) {
  ProcManager& pm = Make(1234567890, "p");
  std::string base = "pbs-" + Pid() + "-1234567890";
  EXPECT_EQ(pm.pbsPbFile, base + ".cnf.pb");
  EXPECT_EQ(pm.ImplTransFileName(1234567890), "impltrans-" + Pid() + "-1234567890-1234567890");
}

// The flag is cleared between the two calls, so only the second one can have set it. It follows
// that the setter does not compare the old set with the new.
TEST_F(ComponentTest, SettingTheSameSeedBranchesStillMarksChanged) {
  ProcManager& pm = Make(0, "p");
  ContLoc b(nullptr, ContLoc::BRANCH);
  pm.SetSeedBranches({&b});
  pm.changed = false;
  pm.SetSeedBranches({&b});
  EXPECT_TRUE(pm.changed);
  EXPECT_EQ(pm.seedBranches, ConstLocPtrSet{&b});
}

TEST_F(ComponentTest, RemoveTempFilesRemovesTheFourFilesAndToleratesMissingOnes) {
  ProcManager& pm = Make(7, "p");
  ProcManager& other = Make(8, "q");
  for (const std::string* f : {&pm.pbsConFile, &pm.pbsCnfFile, &pm.pbsPbFile, &pm.pbsOutFile})
    Touch(*f);
  // This file belongs to index 8 and must outlive the removal for index 7, which shows that
  // removal goes by the component's own names.
  Touch(other.pbsConFile);
  EXPECT_TRUE(pm.RemoveTempFiles());
  for (const std::string* f : {&pm.pbsConFile, &pm.pbsCnfFile, &pm.pbsPbFile, &pm.pbsOutFile})
    EXPECT_FALSE(Exists(*f)) << *f;
  EXPECT_TRUE(Exists(other.pbsConFile));
  // None of the four files exists now, and the result is still true: a missing file does not count
  // as a failure.
  EXPECT_TRUE(pm.RemoveTempFiles());
  other.RemoveTempFiles();
}

TEST_F(ComponentTest, CleanupRemovesSavedModelsAndForgetsOnlyTheOptimisationData) {
  ProcManager& pm = Make(5, "p");
  ContLoc a(nullptr, ContLoc::BRANCH), b(nullptr, ContLoc::BRANCH);
  // The ids are 0 and 2 with a gap on purpose. Removing files for the whole range up to the
  // highest id would also delete those of model 1, and the checks below would fail.
  pm.modelIds[{&a}] = 0;
  pm.modelIds[{&a, &b}] = 2;
  pm.branchVar[&a] = 1;
  pm.mapVar[1] = &a;
  pm.constraints.insert({&a, &b});
  pm.clauseNum = 4;
  pm.seedBranches = {&b};
  pm.baseUsefulLocs = {&a};
  pm.changed = false;
  Touch(pm.pbsOutFile);
  for (int n : {0, 1, 2}) {
    Touch(pm.ImplStateFileName(n));
    Touch(pm.ImplTransFileName(n));
  }

  pm.Cleanup();
  EXPECT_FALSE(Exists(pm.pbsOutFile));
  for (int n : {0, 2}) {
    EXPECT_FALSE(Exists(pm.ImplStateFileName(n))) << n;
    EXPECT_FALSE(Exists(pm.ImplTransFileName(n))) << n;
  }
  // Model 1 is no saved model of this component.
  EXPECT_TRUE(Exists(pm.ImplStateFileName(1)));
  EXPECT_TRUE(Exists(pm.ImplTransFileName(1)));
  EXPECT_TRUE(pm.modelIds.empty());
  EXPECT_TRUE(pm.branchVar.empty() && pm.mapVar.empty() && pm.constraints.empty());
  // Clearing the constraints does not reset clauseNum, which stays at 4. The seed branches, the
  // base useful locations and the changed flag likewise survive, so later work can still rely on
  // them.
  EXPECT_EQ(pm.clauseNum, 4);
  EXPECT_EQ(pm.seedBranches, ConstLocPtrSet{&b});
  EXPECT_EQ(pm.baseUsefulLocs, ConstLocPtrSet{&a});
  EXPECT_FALSE(pm.changed);
  // Cleanup left the files of model 1 in place, so the test has to remove them itself.
  std::remove(pm.ImplStateFileName(1).c_str());
  std::remove(pm.ImplTransFileName(1).c_str());
}

TEST_F(ComponentTest, ExitHookCleansUpAndDeletesTheComponent) {
  // Created with plain new and kept out of made, because the hook deletes it and TearDown would
  // delete it again.
  auto* pm = new ProcManager(9, "p", {}, {}, C(1));
  ASSERT_NE(ExitHooks::deleteComponent, nullptr);
  ContLoc a(nullptr, ContLoc::BRANCH);
  pm->modelIds[{&a}] = 0;
  // The names are copied before the hook runs, as the component's own strings are gone afterwards.
  std::string con = pm->pbsConFile, model = pm->ImplStateFileName(0);
  Touch(con);
  Touch(model);
  ExitHooks::deleteComponent(pm);
  EXPECT_FALSE(Exists(con));
  EXPECT_FALSE(Exists(model));
}

// Serials grow in order of construction, which the two assertions confirm before the table depends
// on it.
TEST_F(ComponentTest, LocationSetsOrderBySerialElementByElement) {
  ContLoc a(nullptr, ContLoc::FINAL), b(nullptr, ContLoc::FINAL), c(nullptr, ContLoc::FINAL);
  ASSERT_LT(a.GetSerial(), b.GetSerial());
  ASSERT_LT(b.GetSerial(), c.GetSerial());
  struct Case {
    ConstLocPtrSet x, y;
    bool less;
  };
  // The first differing element decides: {a, c} is not less than {a, b} because c comes after b,
  // while {a, b} is less than {c} despite being larger. If one set is a prefix of the other, the
  // shorter is less. Equal sets give false both ways, as an ordered container requires of its
  // comparison.
  const Case cases[] = {
      {{}, {&a}, true},         {{&a}, {}, false},        {{&a}, {&b}, true},
      {{&b}, {&a}, false},      {{&a}, {&a, &b}, true},   {{&a, &c}, {&a, &b}, false},
      {{&a, &b}, {&c}, true},   {{&b, &c}, {&b, &c}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(ByLocSetSerial()(k.x, k.y), k.less);
}

// ------------------------------------------------------- copied locations

TEST_F(ComponentTest, CopiesAreTaggedAndRewiredAmongThemselves) {
  std::vector<ContLoc*> orig = BuildMain();
  ProcManager& pm = Created(0, "main");
  const std::vector<ContLoc*>& c = pm.allLocs;
  ASSERT_EQ(c.size(), size_t(kMainLocs));
  const char* texts[kMainLocs] = {"P0::x = 0",      "branch ( P0::x < 3 )", "P0::x = P0::x + 1",
                                  "branch ( P0::x == 3 )", "g = 1", "g = 2", "return ( () )",
                                  "return ( () )",  "final location"};
  // Original and copy are matched by position, so this also checks that copying keeps the list
  // order.
  for (int k = 0; k < kMainLocs; ++k) {
    EXPECT_NE(c[k], orig[k]) << k;
    EXPECT_EQ(c[k]->ToString(), texts[k]) << k;
    EXPECT_EQ(c[k]->GetLocType(), orig[k]->GetLocType()) << k;
  }
  EXPECT_EQ(c[kInit]->GetTSucc(), c[kLoop]);
  EXPECT_EQ(c[kLoop]->GetTSucc(), c[kInc]);
  EXPECT_EQ(c[kLoop]->GetESucc(), c[kTest]);
  EXPECT_EQ(c[kInc]->GetTSucc(), c[kLoop]);
  EXPECT_EQ(c[kTest]->GetTSucc(), c[kThen]);
  EXPECT_EQ(c[kTest]->GetESucc(), c[kElse]);
  EXPECT_EQ(c[kThen]->GetTSucc(), c[kRet1]);
  EXPECT_EQ(c[kElse]->GetTSucc(), c[kRet2]);
  EXPECT_EQ(c[kRet1]->GetTSucc(), c[kFinal]);
  EXPECT_EQ(c[kRet2]->GetTSucc(), c[kFinal]);
  // The originals carry else-edges on every kind (as extraction fills
  // them); a copy keeps none outside branches, so none points back into
  // the procedure's graph.
  ASSERT_EQ(orig[kInit]->GetESucc(), orig[kLoop]);
  for (int k : {kInit, kInc, kThen, kElse, kRet1, kRet2, kFinal}) EXPECT_EQ(c[k]->GetESucc(), nullptr) << k;
  EXPECT_EQ(pm.initLoc, c[kInit]);
  EXPECT_EQ(pm.finalLoc, c[kFinal]);
  EXPECT_EQ(pm.branchLocs, (ConstLocPtrSet{c[kLoop], c[kTest]}));
  // The saved successors must be the rewired pointers within the copy; the originals' pointers
  // would lead back into the procedure's graph.
  for (int k = 0; k < kMainLocs; ++k) {
    EXPECT_EQ(AbsOf(c[k]).savedTSucc, c[k]->GetTSucc()) << k;
    EXPECT_EQ(AbsOf(c[k]).savedESucc, c[k]->GetESucc()) << k;
    EXPECT_EQ(AbsOf(c[k]).savedCallSucc, nullptr) << k;
  }
  // The loop test is reached from the initial assignment and, over the back edge, from the
  // increment, so it has two predecessors.
  EXPECT_EQ(c[kLoop]->predLocs, (LocPtrSet{c[kInit], c[kInc]}));
  EXPECT_EQ(c[kTest]->predLocs, LocPtrSet{c[kLoop]});
  EXPECT_EQ(c[kRet1]->predLocs, LocPtrSet{c[kThen]});
  EXPECT_TRUE(c[kInit]->predLocs.empty());
  // A return has no successor among the predecessor links.
  EXPECT_TRUE(c[kFinal]->predLocs.empty());

  // The procedure's own graph is untouched.
  EXPECT_EQ(orig[kInit]->ToString(), "x = 0");
  EXPECT_EQ(orig[kInit]->GetTSucc(), orig[kLoop]);
  EXPECT_EQ(orig[kLoop]->GetESucc(), orig[kTest]);
  EXPECT_TRUE(orig[kLoop]->predLocs.empty());
  EXPECT_EQ(Database::procInfos["main"].GetContLocs().size(), size_t(kMainLocs));
}

TEST_F(ComponentTest, EachComponentOwnsSeparatelyTaggedCopies) {
  BuildMain();
  ProcManager& p0 = Created(0, "main");
  ProcManager& p1 = Created(1, "main");
  for (int k = 0; k < kMainLocs; ++k) EXPECT_NE(p0.allLocs[k], p1.allLocs[k]) << k;
  EXPECT_EQ(p1.allLocs[kInc]->ToString(), "P1::x = P1::x + 1");
  EXPECT_EQ(p1.allLocs[kLoop]->GetTSucc(), p1.allLocs[kInc]);
  EXPECT_EQ(p1.allLocs[kLoop]->predLocs, (LocPtrSet{p1.allLocs[kInit], p1.allLocs[kInc]}));
  // Checked once the second component exists: building its links must not add anything to the
  // first component's locations.
  EXPECT_EQ(p0.allLocs[kLoop]->predLocs, (LocPtrSet{p0.allLocs[kInit], p0.allLocs[kInc]}));
}

TEST_F(ComponentTest, ParametersAreTaggedAndCallsRewired) {
  ProcInfo& p = Database::procInfos["f"];
  p.params = {"n"};
  p.locals = {"r"};
  ContLoc* fin = new ContLoc(&p, ContLoc::FINAL);
  ContLoc* ret = Step(p, ContLoc::RETURN, fin);
  ret->SetLocExpr(Id("r"));
  ContLoc* call = Step(p, ContLoc::CALL, ret);
  call->SetLocLhs(Id("r"));
  // The argument n is a parameter and gets the tag P2::n; g and the callee h are neither
  // parameters nor locals of f, so they keep their names.
  call->SetLocRhs(Call(Id("h"), {Id("n"), Id("g")}));
  Install("f", {call, ret, fin}, fin);
  ProcManager& pm = Created(2, "f");
  ASSERT_EQ(pm.allLocs.size(), 3u);
  EXPECT_EQ(pm.allLocs[0]->ToString(), "P2::r = h ( P2::n , g  )");
  EXPECT_EQ(pm.allLocs[1]->ToString(), "return ( P2::r )");
  EXPECT_EQ(pm.allLocs[0]->GetTSucc(), pm.allLocs[1]);
  EXPECT_EQ(pm.allLocs[1]->GetTSucc(), pm.allLocs[2]);
  EXPECT_EQ(pm.allLocs[1]->predLocs, LocPtrSet{pm.allLocs[0]});
  EXPECT_TRUE(pm.branchLocs.empty());
}

TEST_F(ComponentTest, SuccessorOutsideTheProcedureBecomesNull) {
  ProcInfo& p = Database::procInfos["g"];
  // This location is a successor but is not installed in the list, so no copy of it exists to
  // point to. A pointer left as it was would tie the copy to the original graph.
  ContLoc outside(&p, ContLoc::FINAL);
  ContLoc* fin = new ContLoc(&p, ContLoc::FINAL);
  ContLoc* ret = Return(p, &outside);
  Install("g", {ret, fin}, nullptr);
  ProcManager& pm = Created(0, "g");
  ASSERT_EQ(pm.allLocs.size(), 2u);
  EXPECT_EQ(pm.allLocs[0]->GetTSucc(), nullptr);
  EXPECT_EQ(pm.initLoc, pm.allLocs[0]);
  EXPECT_EQ(pm.finalLoc, nullptr);
}

TEST_F(ComponentTest, MissingProcedureGivesAComponentWithoutLocations) {
  ProcManager& pm = Created(0, "nowhere");
  EXPECT_TRUE(pm.allLocs.empty());
  EXPECT_TRUE(pm.branchLocs.empty());
  EXPECT_EQ(pm.initLoc, nullptr);
  EXPECT_EQ(pm.finalLoc, nullptr);
  // The entry exists because the lookup in Created inserted it; count itself adds nothing.
  EXPECT_EQ(Database::procInfos.count("nowhere"), 1u);
  EXPECT_TRUE(Database::procInfos["nowhere"].GetContLocs().empty());
}

TEST_F(ComponentTest, CopyRejectsCallSuccessorsAndSkipLocations) {
  ProcInfo& p = Database::procInfos["bad"];
  ContLoc* fin = new ContLoc(&p, ContLoc::FINAL);
  ContLoc* call = Step(p, ContLoc::CALL, fin);
  call->SetLocLhs(ExprManager::GetEmptyExpr());
  call->SetLocRhs(Call(Id("h"), {}));
  call->callSucc = fin;
  Install("bad", {call, fin}, fin);
  // The statement runs in a child process, so the component it makes never enters this process's
  // made list. The pattern is the text of the failed assert, which means it needs a build with
  // asserts enabled and has to change along with the asserted expression.
  EXPECT_DEATH(Created(0, "bad"), "\\(\\*i\\)->GetCallSucc\\(\\) == __null");

  ProcInfo& q = Database::procInfos["bad2"];
  ContLoc* fin2 = new ContLoc(&q, ContLoc::FINAL);
  Install("bad2", {Step(q, ContLoc::LABEL, fin2), fin2}, fin2);
  EXPECT_DEATH(Created(0, "bad2"), "Assertion `false' failed");
}

TEST_F(ComponentTest, FairLoopBranchesGetTheFairActionsOnlyUnderLtl) {
  const Action a(std::string("cmp_a")), b(std::string("cmp_b"));
  const Action ft(std::string("fair_loop::true")), ff(std::string("fair_loop::false"));
  struct Case {
    int conf;
    bool fair;
    Action t, e;
  };
  // Replacement needs both conditions. Under CONF_LTL a fair branch gets the fair_loop pair; with
  // either condition absent the branch keeps cmp_a and cmp_b.
  const Case cases[] = {
      {Database::CONF_LTL, true, ft, ff},
      {Database::CONF_LTL, false, a, b},
      {Database::CONF_SIMUL, true, a, b},
  };
  for (const Case& k : cases) {
    Database::CONF_TYPE = k.conf;
    ProcInfo& p = Database::procInfos["loop"];
    ContLoc* fin = new ContLoc(&p, ContLoc::FINAL);
    ContLoc* ret = Return(p, fin);
    ContLoc* br = Branch(p, B(Id("v"), '>', C(0)), ret, ret);
    br->fairLoop = k.fair;
    br->tAction = a;
    br->eAction = b;
    ContLoc* as = Assign(p, Id("v"), C(1), br);
    // The assignment is flagged as fair too, to show that the flag has no effect outside branches:
    // its action stays the default one and it adds no pair.
    as->fairLoop = true;
    Install("loop", {as, br, ret, fin}, fin);
    ProcManager& pm = Created(0, "loop");
    EXPECT_EQ(pm.allLocs[1]->tAction, k.t) << k.conf << k.fair;
    EXPECT_EQ(pm.allLocs[1]->eAction, k.e) << k.conf << k.fair;
    EXPECT_EQ(pm.allLocs[0]->tAction, Action()) << k.conf << k.fair;
    ActPairs got;
    pm.GetFairLoopActs(got);
    // Collection looks at the flag and not at the configuration. The third case therefore still
    // yields one pair, {cmp_a, cmp_b}, while the second yields none.
    EXPECT_EQ(got, (k.fair ? ActPairs{{k.t, k.e}} : ActPairs{})) << k.conf << k.fair;
  }
}

TEST_F(ComponentTest, FairLoopActsAreThenElsePairsOfFairBranchesAdded) {
  ProcManager& pm = Make(0, "p");
  auto act = [](const char* n) { return Action(std::string(n)); };
  ContLoc b1(nullptr, ContLoc::BRANCH), b2(nullptr, ContLoc::BRANCH), b3(nullptr, ContLoc::BRANCH),
      as(nullptr, ContLoc::ASSIGN);
  b1.fairLoop = b2.fairLoop = as.fairLoop = true;
  b1.tAction = act("fl_t1");
  b1.eAction = act("fl_e1");
  b2.tAction = act("fl_t2");
  b2.eAction = act("fl_e2");
  b3.tAction = act("fl_t3");
  b3.eAction = act("fl_e3");
  as.tAction = act("fl_t4");
  as.eAction = act("fl_e4");
  // Of the four locations only b1 and b2 qualify: as is no branch and b3 is not fair. They are
  // separated in the list so that the search has to go past both.
  pm.allLocs = {&b1, &as, &b3, &b2};
  // The set starts with a pair of its own, which must still be there afterwards, since results are
  // added to the caller's set.
  ActPairs out{{act("fl_x"), act("fl_y")}};
  pm.GetFairLoopActs(out);
  // These are stack objects, and TearDown would pass them to delete if they stayed in the list.
  pm.allLocs.clear();
  EXPECT_EQ(out, (ActPairs{{act("fl_x"), act("fl_y")},
                           {act("fl_t1"), act("fl_e1")},
                           {act("fl_t2"), act("fl_e2")}}));
}

// -------------------------------------------------------- live variables

TEST_F(ComponentTest, LiveVariablesReachAFixpointAroundTheLoop) {
  BuildMain();
  ProcManager& pm = Created(0, "main");
  pm.ComputeLiveVars();
  const std::vector<ContLoc*>& c = pm.allLocs;
  const Names both{"P0::x", "g"};
  // Assigned variables count as well: g is only ever written, yet it is in the set at "g = 1". The
  // increment mentions x alone and receives g over the back edge, from the loop test, which has it
  // from the later test through the then and else assignments. Returns and the final location have
  // nothing.
  const Names want[kMainLocs] = {both, both, both, both, {"g"}, {"g"}, {}, {}, {}};
  for (int k = 0; k < kMainLocs; ++k) EXPECT_EQ(c[k]->liveVars, want[k]) << k;
  // Whatever is live at a successor must be live at the location itself, even where that location
  // assigns it. This is the condition that no further pass could add anything.
  for (const ContLoc* l : c)
    for (const ContLoc* s : l->ComputeSuccLocs())
      for (const std::string& v : s->liveVars) EXPECT_EQ(l->liveVars.count(v), 1u) << v;
}

TEST_F(ComponentTest, LtlLiveVariablesIncludeTheComponentsPropositions) {
  Database::CONF_TYPE = Database::CONF_LTL;
  BuildMain();
  ProcManager& pm = Created(0, "main");
  // The program never mentions h, so it can come only from this proposition. It has to be set
  // before the live variables are computed, and it then appears at every location, the final one
  // included.
  pm.SetRelevantProps({B(Id("h"), EQ, C(1))});
  pm.ComputeLiveVars();
  for (const ContLoc* l : pm.allLocs) EXPECT_EQ(l->liveVars.count("h"), 1u) << l->ToString();
  EXPECT_EQ(pm.allLocs[kThen]->liveVars, (Names{"g", "h"}));
}

// --------------------------------------------------------------- drawing

class CfgDrawing : public ComponentTest {
 protected:
  // Receives the drawing through Database::dotFilePtr, so a test can compare the exact text
  // written.
  FILE* dot = nullptr;
  void SetUp() override {
    ComponentTest::SetUp();
    dot = std::tmpfile();
    Database::dotFilePtr = dot;
  }
  // The global pointer is cleared before the text is taken, so nothing more is written through it.
  // All drawing has to be finished before this call.
  std::string Drawn() {
    Database::dotFilePtr = nullptr;
    return TakeText(dot);
  }
};

TEST_F(CfgDrawing, ComponentIsDrawnWhenCreatedUnderDrawCfg) {
  BuildMain();
  // The flag must be set before the component is created, because the drawing happens during
  // creation and no DrawCfg call follows.
  Database::DRAW_CFG = true;
  ProcManager& pm = Created(0, "main");
  EXPECT_EQ(Drawn(), MainCfg(pm));
}

TEST_F(CfgDrawing, EveryComponentAppendsItsOwnCluster) {
  BuildMain();
  Database::DRAW_CFG = true;
  ProcManager& p0 = Created(0, "main");
  ProcManager& p1 = Created(1, "main");
  // Clusters differ by index and nodes by serial, so two drawings of the same procedure can share
  // one file without their names clashing.
  EXPECT_EQ(Drawn(), MainCfg(p0) + MainCfg(p1));
}

// The output file is set as in the other drawing tests, so the empty result is due to the flag
// alone.
TEST_F(CfgDrawing, NothingIsDrawnWithoutDrawCfg) {
  BuildMain();
  Created(0, "main");
  EXPECT_EQ(Drawn(), "");
}

TEST_F(CfgDrawing, LabelsAreEscapedAndBranchesToOneLocationKeepBothEdges) {
  ProcInfo& p = Database::procInfos["esc"];
  ContLoc* fin = new ContLoc(&p, ContLoc::FINAL);
  ContLoc* ret = Return(p, fin);
  // The string holds a quote, a backslash and a line break. In the label a quote becomes backslash
  // quote, a backslash is doubled and the line break becomes backslash n, so the three characters
  // a, backslash, quote come out as a\\\".
  ContLoc* br = Branch(p, B(Id("s"), EQ, ExprManager::GetStrExpr("\"a\\\"b\nc\"")), ret, ret);
  Install("esc", {br, ret, fin}, fin);
  ProcManager& pm = Created(4, "esc");
  // DRAW_CFG is off here, so creation drew nothing and this call writes the only cluster.
  pm.DrawCfg();
  auto n = [&](int k) { return "cont_loc_" + std::to_string(pm.allLocs[k]->GetSerial()); };
  EXPECT_EQ(Drawn(), "  //CFG of Component esc index 4\n"
                     "  subgraph cluster_cfg_esc_4 {\n"
                     "    color = white;\n"
                     "    " + n(0) + " [peripheries = 2];\n"
                     "    " + n(0) + R"x( [label = "branch ( s == \"a\\\"b\nc\" )"];)x" "\n"
                     "    " + n(0) + " -> " + n(1) + " [label = \"then\"];\n"
                     "    " + n(0) + " -> " + n(1) + " [label = \"else\"];\n"
                     "    " + n(1) + " [label = \"return ( () )\"];\n"
                     "    " + n(1) + " -> " + n(2) + ";\n"
                     "    " + n(2) + " [label = \"final location\"];\n"
                     "    label = \"CFG of component #4 \\nProcedure name: esc\";\n"
                     "    labelloc = \"b\";\n"
                     "  }\n\n");
}

// With no initial location the peripheries line is still written, using 0 in place of a serial,
// and no labels or edges of locations follow it.
TEST_F(CfgDrawing, ComponentWithoutLocationsDrawsAnEmptyCluster) {
  ProcManager& pm = Created(1, "nowhere");
  pm.DrawCfg();
  EXPECT_EQ(Drawn(), "  //CFG of Component nowhere index 1\n"
                     "  subgraph cluster_cfg_nowhere_1 {\n"
                     "    color = white;\n"
                     "    cont_loc_0 [peripheries = 2];\n"
                     "    label = \"CFG of component #1 \\nProcedure name: nowhere\";\n"
                     "    labelloc = \"b\";\n"
                     "  }\n\n");
}

}  // namespace
}  // namespace test
}  // namespace zorva
