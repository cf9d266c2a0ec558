// Silent-transition elimination, the local abstract states and their
// transitions, the component interface on level-1 and level-2 states, and
// the drawings and model text of a component. States are made by hand at
// the useful locations of a small component and their transitions are
// recorded in the locations' stores.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "ExprManager.h"
#include "LocState.h"
#include "LtlFormula.h"
#include "OmegaExpr.h"
#include "OmegaOp.h"
#include "SeawFormula.h"
#include "SeawManager.h"
#include "Statistics.h"

namespace zorva {
namespace test {
namespace {

// Useful locations: 0 "P0::x = 1", 1 "P0::y = 2" and 2 (the string
// assignment) carry the predicate x > 0, 3 is the branch, then "P0::y = 4",
// the final location and two returns.
const char kProg[] =
    "void main() { int x; int y; char *s; x = 1; y = 2; s = \"a|b{c}<d>\\\"e\\\\f\"; "
    "if (x > 0) y = 4; }";
// The actions a and b occur in this specification and therefore stay visible. The action tau,
// which SetUp makes by hand, does not occur in it, and the elimination tests use it as their
// silent action.
const char kSpec[] = "Spec = (a -> b -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

// The options and run-wide values these tests change.
struct Saved {
  // The initialisers read the run-wide values when the object is built. As a fixture member that
  // is before the first SetUp, so the tests that call SetUp again for each table row still restore
  // the values from before the test.
  bool noSilent = Database::NO_SILENT_TRANS, ltsAbs = Database::USE_LTS_ABSTRACTION;
  bool dataComm = Database::HANDLE_DATA_COMM;
  int ceDisplay = Database::CE_DISPLAY_TYPE, iterations = Statistics::iterations;
  FILE* dot = Database::dotFilePtr;
  FILE* model = Database::modelFilePtr;
  void Restore() const {
    Database::NO_SILENT_TRANS = noSilent;
    Database::USE_LTS_ABSTRACTION = ltsAbs;
    Database::HANDLE_DATA_COMM = dataComm;
    Database::CE_DISPLAY_TYPE = ceDisplay;
    Statistics::iterations = iterations;
    Database::dotFilePtr = dot;
    Database::modelFilePtr = model;
  }
};

// A text as the drawings must show it inside a record label: a backslash
// before each of \ " | < > { }.
std::string Rec(const std::string& s) {
  std::string r;
  for (char c : s) {
    // The listed characters are backslash, double quote, bar, angle brackets and braces. Thus x >
    // 0 becomes x \> 0, and an escaped quote in the program text, \", becomes \\\" because both of
    // its characters get a backslash.
    if (std::string("\\\"|<>{}").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

// A location's or a state's name in the drawings and the model text: its
// creation serial.
template <class T>
std::string Ptr(const T* p) {
  return std::to_string(p->GetSerial());
}

// SetUp builds the component, a test adds states with MakeStates or AddState and transitions with
// Link, and then calls the function under test. Results come back as text through Dump for
// transitions and Describe for state sets, so the tables can compare strings instead of pointers.
class ComponentIfaceTest : public WithComponents<RealProverTest> {
 protected:
  Saved savedOpts;
  ProcManager* pm = nullptr;
  // A state's position here is the index that Link, Dump, Describe and Set use, so expected texts
  // depend on the order of the AddState calls. It has to be emptied whenever the component is
  // rebuilt, or index 0 would still mean a state of the earlier one.
  std::vector<const ImplState*> st;
  Action a, b, tau;
  Expr p, q;

  // Table tests also call this directly, after ResetSpecAndComponents, to get a new component for
  // each row. It resets the options too, so a row has to set its own options after the call.
  void SetUp() override {
    WithComponents<RealProverTest>::SetUp();
    // With this flag true the elimination does its work. The rows that stand for --silentTrans set
    // it to false and expect their transitions unchanged.
    Database::NO_SILENT_TRANS = true;
    Database::USE_LTS_ABSTRACTION = false;
    Database::HANDLE_DATA_COMM = false;
    Statistics::iterations = 1;
    pm = &Build(kProg, kSpec);
    ASSERT_GE(pm->allLocs.size(), 8u);
    // The seed has to be given before SetupLocs runs. The branch on x > 0 is the one seed, and x >
    // 0 is also the predicate that the proposition and drawing tests find at the assignments.
    pm->SetSeedBranches({Branch(*pm, "P0::x > 0")});
    // The text printed during the setup is thrown away. Googletest allows one stdout capture at a
    // time, so this one must be closed before a test starts its own.
    testing::internal::CaptureStdout();
    pm->SetupLocs();
    testing::internal::GetCapturedStdout();
    // Three assignments, the branch, the assignment of 4, the final location and two returns make
    // eight. AddState can therefore take locations 0 to 7, and MakeStates at most eight states.
    ASSERT_EQ(pm->usefulLocs.size(), 8u);
    ASSERT_EQ(pm->initLoc, pm->usefulLocs[0]);
    a = Action(std::string("a"));
    b = Action(std::string("b"));
    tau = Action(std::string("tau"));
    p = Id("p");
    q = Id("q");
  }
  // The options go back before the base class tears down, so its clean-up already runs with the
  // values from before the test.
  void TearDown() override {
    savedOpts.Restore();
    WithComponents<RealProverTest>::TearDown();
  }

  // A state at useful location loc, with its propositions and an empty
  // transition entry, entered into allImplStates and st.
  const ImplState* AddState(size_t loc, const PVal& val, const std::set<Expr>& props = {},
                            int specState = -1, int specInfo = -1) {
    // The checked access throws for a location index past the useful ones instead of reading
    // beyond the vector.
    ContLoc* l = pm->usefulLocs.at(loc);
    const ImplState* s = l->GetImplState(val, specState, specInfo);
    l->SetPropositions(s, props);
    l->AddSuccsAndActions(s->GetSpecInfoStr(), {});
    // Membership here is what makes the state count for the component. The rule that a set with as
    // many members as the component has states is written as "all" depends on this number.
    pm->allImplStates.insert(s);
    st.push_back(s);
    return s;
  }
  // States 0 to n-1, one per useful location; the states listed in marked
  // get the proposition p.
  void MakeStates(size_t n, const std::set<size_t>& marked = {}) {
    // State i sits at location i with valuation 0, so no two of these states share a location.
    // Tests that need two valuations at one location call AddState themselves.
    for (size_t i = 0; i < n; ++i)
      AddState(i, PVal(0), marked.count(i) ? std::set<Expr>{p} : std::set<Expr>{});
  }
  // Calls add to what the source already has, so two calls from one state give it two transitions.
  // Both states must have been made before, since the indices are looked up with at, which throws
  // when they are out of range.
  void Link(size_t from, const Action& act, size_t to) {
    const ImplState* s = st.at(from);
    s->GetContLoc()->AddSuccsAndActions(s->GetSpecInfoStr(), {{act, {st.at(to)}}});
  }
  // Every character other than a and b gives tau. The tables write 't' for it, and the blank in
  // rows that need no action maps to it as well without being used.
  Action ActOf(char c) const { return c == 'a' ? a : c == 'b' ? b : tau; }
  // A state that is not in st gives -1, which then shows up in the text of Dump or Describe and
  // makes the comparison fail visibly.
  int IndexOf(const ImplState* s) const {
    for (size_t i = 0; i < st.size(); ++i)
      if (st[i] == s) return static_cast<int>(i);
    return -1;
  }
  // Every stored transition as "i -act-> j", followed by " via act k, ..."
  // when it skips steps; flags transitions without a skipped-steps entry.
  std::set<std::string> Dump() const {
    // The lines are sorted by their text, so the result does not depend on the order in which
    // states or actions are stored, and the expected sets can be written in any order.
    std::set<std::string> res;
    for (size_t i = 0; i < st.size(); ++i) {
      ImplSuccMap m;
      st[i]->GetSuccsAndActions({}, {}, m);
      for (const auto& e : m) {
        for (const ImplState* t : e.second) {
          std::string line = std::to_string(i) + " -" + e.first.ToString() + "-> " +
                             std::to_string(IndexOf(t));
          // The key is the whole transition: source, action and target. An entry that exists but
          // is empty marks a transition that skips nothing and adds no text, while a lookup that
          // fails is flagged.
          auto k = pm->skipPathMap.find(ImplTrans(st[i], e.first, t));
          if (k == pm->skipPathMap.end()) {
            line += " (no skip entry)";
          } else {
            std::string sep = " via ";
            for (const auto& step : k->second) {
              line += sep + step.first.ToString() + " " + std::to_string(IndexOf(step.second));
              sep = ", ";
            }
          }
          res.insert(line);
        }
      }
    }
    return res;
  }
  // Whether the predecessor records mirror the successor records exactly.
  bool PredsMirrorSuccs() const {
    // This runs in two halves. Each successor is looked up in its target's predecessor records,
    // and then the totals are compared. The lookup finds missing predecessors, and the totals find
    // predecessors left behind by a removed transition.
    size_t succs = 0, preds = 0;
    for (const ImplState* s : st) {
      ImplSuccMap m;
      s->GetSuccsAndActions({}, {}, m);
      for (const auto& e : m)
        for (const ImplState* t : e.second) {
          ++succs;
          ImplStateSet back;
          t->GetPredsOnActionFromInfo(e.first, back);
          if (back.count(s) == 0) return false;
        }
      // The records are read by location and specification text. With one state per location, as
      // MakeStates gives, each predecessor list is counted once, which the comparison of totals
      // needs.
      for (const auto& e : s->GetContLoc()->GetPredsAndActions(s->GetSpecInfoStr()))
        preds += e.second.size();
    }
    return succs == preds;
  }
  // "all", or the indices in st of the set's states, e.g. "{0,2}".
  std::string Describe(const L1StSet& s) const {
    // A set marked as all states must hold no elements. The second text appears in no expected
    // value, so a result that breaks this rule fails its comparison.
    if (s.all) return s.states.empty() ? "all" : "all with elements";
    std::set<int> idx;
    // Members are compared by the state they stand for, not by their own address. The integer set
    // puts them in index order and merges two members for the same state.
    for (const L1AbsState* x : s.states)
      idx.insert(IndexOf(dynamic_cast<const CL1AbsState*>(x)->GetImplState()));
    std::string r = "{";
    // The text starts as the opening brace alone, so a length above 1 means that an index is
    // already there and a comma is due.
    for (int i : idx) r += (r.size() > 1 ? "," : "") + std::to_string(i);
    return r + "}";
  }
  // The set written as Describe writes it.
  L1StSet Set(const std::string& text) const {
    L1StSet r;
    if (text == "all") {
      r.all = true;
      return r;
    }
    // Each digit is read as an index of its own, so only states 0 to 9 can be written: "{0,2}"
    // gives states 0 and 2, but "{12}" would give 1 and 2. Each member is a new object, so two
    // sets made from the same text share no pointers.
    for (char c : text)
      if (c >= '0' && c <= '9')
        r.states.insert(new CL1AbsState(st.at(static_cast<size_t>(c - '0'))));
    return r;
  }
  // The states are numbered first and the initial ones are picked from them afterwards. The second
  // step prints the state count, which is captured here and dropped.
  void Levels() {
    pm->ComputeL2AbsStates();
    testing::internal::CaptureStdout();
    pm->ComputeL2AbsInits();
    testing::internal::GetCapturedStdout();
  }
};

// ------------------------------------------------------------ elimination

TEST_F(ComponentIfaceTest, SilentTransitionElimination) {
  // Each row builds its graph from edges, runs the elimination once and compares what is left in
  // the locations' stores with the expected lines.
  struct Edge {
    size_t from;
    char act;  // 'a', 'b', or 't' for the silent tau
    size_t to;
  };
  struct Case {
    const char* name;
    size_t states;
    std::vector<Edge> edges;
    // These states get the proposition p and the others get none. A tau step between a marked and
    // an unmarked state changes the propositions and so must not be folded away.
    std::set<size_t> marked;
    bool silentTransOption;
    // The lines are in the form Dump writes. A joined transition lists the first part's skipped
    // steps, then the first part's own step, then the second part's skipped steps: 1 to 0 via tau
    // 2, joined with 0 to 2 via tau 1, reads 1 -tau-> 2 via tau 2, tau 0, tau 1.
    std::set<std::string> expected;
  };
  // In the first row, tau is the single transition of state 1. It is joined with 2 -b-> 3 into 1
  // -b-> 3, which remembers that it passed state 2 by tau, and then it goes. The transition 2 -b->
  // 3 stays, although nothing leads to state 2 any more.
  const Case cases[] = {
      {"chain", 4, {{0, 'a', 1}, {1, 't', 2}, {2, 'b', 3}}, {}, false,
       {"0 -a-> 1", "1 -b-> 3 via tau 2", "2 -b-> 3"}},
      {"chain whose silent step changes the propositions", 4,
       {{0, 'a', 1}, {1, 't', 2}, {2, 'b', 3}}, {2}, false,
       {"0 -a-> 1", "1 -tau-> 2", "2 -b-> 3"}},
      {"chain under --silentTrans", 4, {{0, 'a', 1}, {1, 't', 2}, {2, 'b', 3}}, {}, true,
       {"0 -a-> 1", "1 -tau-> 2", "2 -b-> 3"}},
      {"silent step into a state with two transitions", 4,
       {{0, 'a', 1}, {1, 't', 2}, {2, 'a', 3}, {2, 'b', 3}}, {}, false,
       {"0 -a-> 1", "1 -a-> 3 via tau 2", "1 -b-> 3 via tau 2", "2 -a-> 3", "2 -b-> 3"}},
      {"two silent steps in a row", 4, {{0, 't', 1}, {1, 't', 2}, {2, 'a', 3}}, {}, false,
       {"0 -a-> 3 via tau 1, tau 2", "1 -a-> 3 via tau 2", "2 -a-> 3"}},
      {"silent self-loop beside another transition", 2, {{0, 't', 0}, {0, 'a', 1}}, {}, false,
       {"0 -a-> 1"}},
      {"lone silent self-loop", 1, {{0, 't', 0}}, {}, false, {"0 -tau-> 0"}},
      {"non-silent self-loop beside another transition", 2, {{0, 'a', 0}, {0, 'b', 1}}, {},
       false, {"0 -a-> 0", "0 -b-> 1"}},
      // Each state keeps a transition: the second shortcut would give the
      // transition itself back.
      {"mutual silent pair", 2, {{0, 't', 1}, {1, 't', 0}}, {}, false,
       {"0 -tau-> 0 via tau 1", "1 -tau-> 0"}},
      {"silent cycle of three", 3, {{0, 't', 1}, {1, 't', 2}, {2, 't', 0}}, {}, false,
       {"0 -tau-> 2 via tau 1", "1 -tau-> 2 via tau 2, tau 0, tau 1",
        "2 -tau-> 2 via tau 0, tau 1"}},
      // The join with the target's silent self-loop is the transition
      // itself, which stays; the self-loop then goes in the loop passes.
      {"join that gives the transition back", 3, {{0, 't', 1}, {1, 't', 1}, {1, 'a', 2}}, {},
       false, {"0 -tau-> 1", "0 -a-> 2 via tau 1", "1 -a-> 2"}},
      // The silent cycle 0 -> 1 -> 0 shrinks to a self-loop on 0, which goes
      // beside the way out: a finite run always leaves the cycle.
      {"silent cycle with a way out", 3, {{0, 't', 1}, {1, 't', 0}, {1, 'a', 2}}, {}, false,
       {"0 -a-> 2 via tau 1", "1 -tau-> 0", "1 -a-> 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh component per case.
    ResetSpecAndComponents();
    // The old pointers belong to the earlier component. If they stayed, MakeStates would append
    // behind them and Link(0, ...) would use an old state.
    st.clear();
    SetUp();
    // This has to follow SetUp, which turns the elimination on again.
    Database::NO_SILENT_TRANS = !c.silentTransOption;
    MakeStates(c.states, c.marked);
    for (const Edge& e : c.edges) Link(e.from, ActOf(e.act), e.to);
    pm->EliminateSilentTrans();
    EXPECT_EQ(Dump(), c.expected);
    // Together with the dump, this shows that each remaining transition has one entry and that the
    // entries of removed transitions are gone.
    EXPECT_EQ(pm->skipPathMap.size(), c.expected.size());
    EXPECT_TRUE(PredsMirrorSuccs());
  }
}

// Checks over infinite runs keep every silent cycle, so that a run staying
// in one for good is still there, and every silent step into a visible one,
// whose position without an action G (a | b) sees; only silent steps into
// silent steps are folded. With X in the formula no step is shortcut at
// all.
TEST_F(ComponentIfaceTest, SilentEliminationForChecksOverInfiniteRuns) {
  // The last value has its X inside the argument of a G, unlike kSeawNext, where X is the
  // outermost operator.
  enum Formula { kLtl, kLtlNext, kSeaw, kSeawNext, kSeawNextInside };
  struct Edge {
    size_t from;
    char act;
    size_t to;
  };
  struct Case {
    const char* name;
    Formula formula;
    size_t states;
    std::vector<Edge> edges;
    std::set<std::string> expected;
  };
  // States 0 and 1 form a silent cycle, and a leads out of it from state 1. The elimination for
  // finite runs would break up this cycle. Here it must stay whole, since an infinite run may
  // remain in it.
  const std::vector<Edge> cycle{{0, 't', 1}, {1, 't', 0}, {1, 'a', 2}};
  const std::vector<Edge> chain{{0, 'a', 1}, {1, 't', 2}, {2, 'b', 3}};
  const std::vector<Edge> twoSilent{{0, 't', 1}, {1, 't', 2}, {2, 'a', 3}};
  // The step 0 -tau-> 1 leads into another silent step and is folded to 0 -tau-> 2. The step 1
  // -tau-> 2 leads into the visible a of state 2 and stays, as does the folded one, which now ends
  // at state 2 too.
  const std::set<std::string> twoFolded{"0 -tau-> 2 via tau 1", "1 -tau-> 2", "2 -a-> 3"};
  const std::set<std::string> chainAsIs{"0 -a-> 1", "1 -tau-> 2", "2 -b-> 3"};
  const std::set<std::string> cycleAsIs{"0 -tau-> 1", "1 -tau-> 0", "1 -a-> 2"};
  const Case cases[] = {
      {"LTL: silent cycle with a way out", kLtl, 3, cycle, cycleAsIs},
      {"LTL: silent self-loop beside another transition", kLtl, 2, {{0, 't', 0}, {0, 'a', 1}},
       {"0 -tau-> 0", "0 -a-> 1"}},
      {"LTL: join that gives the transition back", kLtl, 3,
       {{0, 't', 1}, {1, 't', 1}, {1, 'a', 2}},
       {"0 -tau-> 1", "1 -tau-> 1", "1 -a-> 2"}},
      {"LTL: chain", kLtl, 4, chain, chainAsIs},
      {"LTL: two silent steps in a row", kLtl, 4, twoSilent, twoFolded},
      {"LTL with X: chain", kLtlNext, 4, chain, chainAsIs},
      {"LTL with X: silent cycle", kLtlNext, 3, cycle, cycleAsIs},
      {"SE-AW: silent cycle with a way out", kSeaw, 3, cycle, cycleAsIs},
      {"SE-AW: chain", kSeaw, 4, chain, chainAsIs},
      {"SE-AW: two silent steps in a row", kSeaw, 4, twoSilent, twoFolded},
      {"SE-AW with X: chain", kSeawNext, 4, chain, chainAsIs},
      {"SE-AW with X in an argument: silent cycle", kSeawNextInside, 3, cycle, cycleAsIs},
  };

  // Formulas over a and b, entered once per process.
  const auto L = [this](char c) { return LtlManager::GetActionLtl(ActOf(c)); };
  const LtlFormula aOrB = LtlManager::GetBinaryLtl(L('a'), L('b'), BasicLtl::LTL_OR);
  // The two formulas are G (a | b) and G X (a | b). They differ only in the X, so different
  // results for the same graph come from it.
  const std::pair<const char*, LtlFormula> ltls[] = {
      {"SilentG", LtlManager::GetUnaryLtl(aOrB, BasicLtl::LTL_G)},
      {"SilentGX", LtlManager::GetUnaryLtl(LtlManager::GetUnaryLtl(aOrB, BasicLtl::LTL_X),
                                           BasicLtl::LTL_G)}};
  for (const auto& [name, f] : ltls)
    if (LtlManager::formulaTable.count(name) == 0) LtlManager::AddLtlFormula(name, f);
  const OmegaExpr marker(1);
  const OmegaExpr g(OmegaExpr::OMEGA_G, &marker), x(OmegaExpr::OMEGA_X, &marker);
  SeawManager::omegaOps["OP::SilentG"] = OmegaOp(&g);
  SeawManager::omegaOps["OP::SilentX"] = OmegaOp(&x);
  const BasicSeaw acts(std::set<Action>{a, b});
  const BasicSeaw always("OP::SilentG", {const_cast<BasicSeaw*>(&acts)});
  const BasicSeaw next("OP::SilentX", {const_cast<BasicSeaw*>(&acts)});
  // The X is an argument of the outer G here. A search that looked at the top operator alone would
  // miss it, and the row that uses this formula would then not test the nested case.
  const BasicSeaw nextInside("OP::SilentG", {const_cast<BasicSeaw*>(&next)});
  const std::pair<const char*, const BasicSeaw*> seaws[] = {
      {"AW::SilentG", &always}, {"AW::SilentX", &next}, {"AW::SilentGX", &nextInside}};
  for (const auto& [name, f] : seaws)
    if (SeawManager::seawFormulas.count(name) == 0)
      SeawManager::AddSeawFormula(name, SeawFormula(f));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSpecAndComponents();
    st.clear();
    SetUp();
    const bool ltl = c.formula == kLtl || c.formula == kLtlNext;
    // The check type and the formula name decide which steps may be folded, so both have to be in
    // place before EliminateSilentTrans is called.
    Database::CONF_TYPE = ltl ? Database::CONF_LTL : Database::CONF_SEAW;
    Database::specName = c.formula == kLtl ? "SilentG"
                         : c.formula == kLtlNext ? "SilentGX"
                         : c.formula == kSeaw ? "AW::SilentG"
                         : c.formula == kSeawNext ? "AW::SilentX"
                                                  : "AW::SilentGX";
    // These two checks make sure that a tau step kept in the result is kept because of the
    // formula, and not because tau counts as visible under this specification.
    ASSERT_TRUE(pm->IsSilentAct(tau));
    ASSERT_FALSE(pm->IsSilentAct(a));
    MakeStates(c.states);
    for (const Edge& e : c.edges) Link(e.from, ActOf(e.act), e.to);
    pm->EliminateSilentTrans();
    EXPECT_EQ(Dump(), c.expected);
    EXPECT_EQ(pm->skipPathMap.size(), c.expected.size());
    EXPECT_TRUE(PredsMirrorSuccs());
  }
}

// This calls the two building steps of the elimination directly. Joining 0 -tau-> 1 with 1 -a-> 2
// gives 0 -a-> 2, which the graph already has.
TEST_F(ComponentIfaceTest, ShortcutToAnExistingTransitionAddsNothingAndTheStepStillGoes) {
  MakeStates(3);
  Link(0, tau, 1);
  Link(1, a, 2);
  Link(0, a, 2);
  ImplTrans t01(st[0], tau, st[1]), t12(st[1], a, st[2]), t02(st[0], a, st[2]);
  // The map and the set repeat by hand what the Link calls put into the locations' stores. The
  // functions below change all of them, so they must agree at the start.
  ImplTransMap succMap{{st[0], {t01, t02}}, {st[1], {t12}}, {st[2], {}}};
  std::set<ImplTrans> all{t01, t12, t02};
  // Each transition begins with an empty entry, meaning that it is a direct step which skips
  // nothing.
  pm->skipPathMap = {{t01, {}}, {t12, {}}, {t02, {}}};

  pm->ShortcutTrans(t01, t12, succMap, all);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(succMap[st[0]].size(), 2u);
  // The direct transition keeps its empty entry. Had the join replaced it, a path through the
  // transition would be expanded with the detour over state 1.
  EXPECT_TRUE(pm->skipPathMap.at(t02).empty());
  EXPECT_EQ(Dump(), (std::set<std::string>{"0 -tau-> 1", "0 -a-> 2", "1 -a-> 2"}));

  // Joining leaves the silent step in place, and taking it out is a call of its own. It has to
  // disappear from the map, the set, the skipped-step entries and the locations' stores, which the
  // checks below go through in turn.
  pm->RemoveTrans(t01, succMap, all);
  EXPECT_EQ(all, (std::set<ImplTrans>{t12, t02}));
  EXPECT_EQ(succMap[st[0]], std::set<ImplTrans>{t02});
  EXPECT_EQ(pm->skipPathMap.count(t01), 0u);
  EXPECT_EQ(Dump(), (std::set<std::string>{"0 -a-> 2", "1 -a-> 2"}));
  EXPECT_TRUE(PredsMirrorSuccs());
}

TEST_F(ComponentIfaceTest, SilentTransitionAndLoopTests) {
  MakeStates(3, {2});
  Link(0, tau, 1);
  Link(1, tau, 1);
  Link(1, a, 0);
  Link(2, tau, 2);
  // Both tests take the number of a state's transitions from this map. State 0 has one, state 1
  // has two and state 2 has only its self-loop, whose removal would leave it with no transition at
  // all.
  ImplTransMap m{{st[0], {ImplTrans(st[0], tau, st[1])}},
                 {st[1], {ImplTrans(st[1], tau, st[1]), ImplTrans(st[1], a, st[0])}},
                 {st[2], {ImplTrans(st[2], tau, st[2])}}};
  struct Case {
    size_t from;
    char act;
    size_t to;
    bool silentTrans, silentLoop;
  } cases[] = {
      {0, 't', 1, true, false},
      // A spec action is never silent.
      {1, 'a', 0, false, false},
      // The source has two transitions.
      {1, 't', 0, false, false},
      {1, 't', 1, false, true},
      // The only transition of its source.
      {2, 't', 2, false, false},
      // The propositions differ.
      {0, 't', 2, false, false},
  };
  // The transitions are made from the table and need not exist in the graph. Neither 1 -tau-> 0
  // nor 0 -tau-> 2 was linked; they are there to test the count of the source's transitions and
  // the comparison of propositions.
  for (const Case& c : cases) {
    ImplTrans t(st[c.from], ActOf(c.act), st[c.to]);
    EXPECT_EQ(pm->IsSilentTrans(t, m), c.silentTrans) << t.ToString();
    EXPECT_EQ(pm->IsSilentLoop(t, m), c.silentLoop) << t.ToString();
  }
}

// ---------------------------------------------------- level-2 states

TEST_F(ComponentIfaceTest, LevelTwoStatesWithAndWithoutLtsAbstraction) {
  struct Case {
    bool ltsAbs;
    // Entry i is the number expected for state i, while props has one entry per level-2 state.
    // With the abstraction on, four states share two numbers, so the two lists differ in length.
    std::vector<int> l2;
    std::vector<std::set<Expr>> props;
  };
  // Propositions p, {}, p, {}: states 0 and 2 share them, and so do 1 and 3.
  const std::vector<Case> cases = {
      {false, {0, 1, 2, 3}, {{Id("p")}, {}, {Id("p")}, {}}},
      {true, {0, 1, 0, 1}, {{Id("p")}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ltsAbs ? "--ltsAbs" : "plain");
    ResetSpecAndComponents();
    st.clear();
    SetUp();
    Database::USE_LTS_ABSTRACTION = c.ltsAbs;
    MakeStates(4, {0, 2});
    // A state refuses the actions of this alphabet that it has no transition for, so the alphabet
    // has to be filled in before refusals are asked for.
    pm->absLts.acts = {a, b};
    Link(0, a, 1);
    Link(1, b, 2);
    Link(2, b, 3);
    pm->ComputeL2AbsStates();
    std::vector<int> l2;
    for (const ImplState* s : st) l2.push_back(s->l2State);
    EXPECT_EQ(l2, c.l2);
    EXPECT_EQ(pm->GetL2AbsStateNum(), static_cast<int>(c.props.size()));
    for (size_t i = 0; i < c.props.size(); ++i) {
      std::set<Expr> props;
      pm->GetL2AbsProps(static_cast<int>(i), props);
      EXPECT_EQ(props, c.props[i]) << i;
    }
    std::set<Action> ref;
    if (c.ltsAbs) {
      pm->GetL2AbsRefusal(0, ref);
      EXPECT_EQ(ref, (std::set<Action>{a, b}));  // {b} of state 0 with {a} of state 2
      pm->GetL2AbsRefusal(1, ref);
      EXPECT_EQ(ref, (std::set<Action>{a, b}));  // {a} of state 1 with {a, b} of state 3
    } else {
      // State 0 offers a and refuses b, states 1 and 2 offer b and refuse a, and state 3 has no
      // transition and refuses both.
      const std::set<Action> each[] = {{b}, {a}, {a}, {a, b}};
      // The output set is not cleared between the calls. It still holds {b} when state 1 is asked,
      // so {a} comes out only if the call replaces the old contents.
      for (int i = 0; i < 4; ++i) {
        pm->GetL2AbsRefusal(i, ref);
        EXPECT_EQ(ref, each[i]) << i;
      }
    }
  }
}

TEST_F(ComponentIfaceTest, InitialLevelTwoStatesAndTheCountMessage) {
  MakeStates(3);
  // A transition 0 -a-> 1 is planted in both directions as if left from an earlier extraction. The
  // renumbering must drop it from the current system, or it would be taken as a transition of the
  // new states.
  pm->absLts.succs[0][a] = {1};
  pm->absLts.preds[1][a] = {0};
  pm->ComputeL2AbsStates();
  testing::internal::CaptureStdout();
  pm->ComputeL2AbsInits();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "number of abstract implementation states = 3\n");
  std::set<L2AbsState> inits;
  pm->GetL2AbsInit(inits);
  // State 0 is the one state at the initial location, and without the abstraction its level-2
  // number is also 0.
  EXPECT_EQ(inits, std::set<L2AbsState>{0});
  EXPECT_TRUE(pm->absLts.succs.empty());
  EXPECT_TRUE(pm->absLts.preds.empty());
}

TEST_F(ComponentIfaceTest, PreviousIterationDataAreKeptByTheRenumbering) {
  MakeStates(2);
  // The hand-written numbers match none of the two real states, so finding 9, 4 and 8 afterwards
  // proves that the data were moved aside and not computed anew.
  pm->absLts.stateNum = 9;
  pm->absLts.inits = {4};
  pm->absLts.succs[0][a] = {8};
  pm->ComputeL2AbsStates();
  EXPECT_EQ(pm->GetPrevL2AbsStateNum(), 9);
  EXPECT_EQ(pm->GetL2AbsStateNum(), 2);
  std::set<L2AbsState> s;
  pm->GetPrevL2AbsInit(s);
  EXPECT_EQ(s, std::set<L2AbsState>{4});
  pm->GetPrevL2AbsSuccsOnAction(0, a, s);
  EXPECT_EQ(s, std::set<L2AbsState>{8});
  // The set still holds 8 from the call before. An action without an entry must empty it and not
  // leave the old answer.
  pm->GetPrevL2AbsSuccsOnAction(0, b, s);
  EXPECT_TRUE(s.empty());
}

TEST_F(ComponentIfaceTest, ParallelTransitionsGiveOneLevelTwoTransition) {
  Database::USE_LTS_ABSTRACTION = true;
  MakeStates(4, {0, 2});
  pm->absLts.acts = {a, b};
  // States 0 and 2 share level-2 number 0, and states 1 and 3 share number 1. The three links 0 to
  // 1, 2 to 3 and 0 to 3 therefore all become the single transition 0 -a-> 1.
  Link(0, a, 1);
  Link(2, a, 3);
  Link(0, a, 3);
  // The numbers must exist before the transitions are computed, because each end of a link is
  // translated to its state's level-2 number.
  Levels();
  pm->ComputeActionGuidedTrans();
  EXPECT_EQ(pm->absLts.succs, (L2TransMap{{0, {{a, {1}}}}}));
  EXPECT_EQ(pm->absLts.preds, (L2TransMap{{1, {{a, {0}}}}}));
  std::set<L2AbsState> s;
  pm->GetL2AbsSuccsOnAction(0, a, s);
  EXPECT_EQ(s, std::set<L2AbsState>{1});
  pm->GetL2AbsPredsOnAction(1, a, s);
  EXPECT_EQ(s, std::set<L2AbsState>{0});
  EXPECT_TRUE(pm->IsL2AbsSuccOnAction(0, a, 1));
  EXPECT_FALSE(pm->IsL2AbsSuccOnAction(0, b, 1));
  std::set<Action> acts;
  pm->GetL2AbsSuccActs(0, acts);
  EXPECT_EQ(acts, std::set<Action>{a});
  acts.clear();
  pm->GetL2AbsPredActs(1, acts);
  EXPECT_EQ(acts, std::set<Action>{a});
  // Both states are new.
  pm->GetL2AbsSuccsChanged(s);
  EXPECT_EQ(s, (std::set<L2AbsState>{0, 1}));
}

TEST_F(ComponentIfaceTest, ChangedSuccessorsAgainstThePreviousExtraction) {
  MakeStates(3);
  pm->absLts.acts = {a, b};
  Link(0, a, 1);
  Levels();
  pm->ComputeActionGuidedTrans();
  std::set<L2AbsState> changed;
  pm->GetL2AbsSuccsChanged(changed);
  // There is no earlier extraction to compare with, so all three states count as changed,
  // including state 2, which has no transitions.
  EXPECT_EQ(changed, (std::set<L2AbsState>{0, 1, 2}));

  // Nothing changed.
  Levels();
  // The same links give the same successors for unchanged numbers, so the difference to the
  // extraction before is empty.
  pm->ComputeActionGuidedTrans();
  pm->GetL2AbsSuccsChanged(changed);
  EXPECT_TRUE(changed.empty());

  // A new transition of state 1 and a new state.
  Link(1, b, 0);
  AddState(3, PVal(0));
  Levels();
  pm->ComputeActionGuidedTrans();
  pm->GetL2AbsSuccsChanged(changed);
  // State 1 gained its transition on b and state 3 is new. State 0 is now a target, but its own
  // successors are the same, so it is not reported. The states made earlier keep numbers 0 to 2,
  // which the comparison by number relies on.
  EXPECT_EQ(changed, (std::set<L2AbsState>{1, 3}));
}

TEST_F(ComponentIfaceTest, LocalSystemFillsLazilyAfterTheRebuild) {
  MakeStates(3);
  pm->absLts.acts = {a};
  Link(0, a, 1);
  // ComputeActionGuidedTrans is left out on purpose here, so the transition exists in the
  // location's store but not yet in the level-2 system.
  Levels();
  std::set<L2AbsState> s;
  // Asking for predecessors does not fill anything, so the answer is empty although state 0 leads
  // here by a.
  pm->GetL2AbsPredsOnAction(1, a, s);
  EXPECT_TRUE(s.empty());
  std::set<Action> acts;
  pm->GetL2AbsPredActs(1, acts);
  EXPECT_TRUE(acts.empty());
  // Asking for the successor actions of state 0 reads its transitions from the store and records
  // both directions. The predecessor question repeated below then finds state 0.
  pm->GetL2AbsSuccActs(0, acts);
  EXPECT_EQ(acts, std::set<Action>{a});
  pm->GetL2AbsPredsOnAction(1, a, s);
  EXPECT_EQ(s, std::set<L2AbsState>{0});
  // A state without transitions gets no entry and is asked again.
  pm->GetL2AbsSuccsOnAction(2, a, s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(pm->absLts.succs.count(2), 0u);
  EXPECT_FALSE(pm->IsL2AbsSuccOnAction(2, a, 0));
}

TEST_F(ComponentIfaceTest, DisplayOfAnEmptySystemPrintsTheSixHeadings) {
  LocalAbsLts lts(5);
  testing::internal::CaptureStdout();
  lts.Display();
  // The blank lines after the headings for initial states and actions are the lines of those two
  // lists, which print a line end even when they are empty. The state and transition parts print
  // nothing between their headings.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "******************* state ******************\n"
            "******************* inits ******************\n"
            "\n"
            "****************** actions *****************\n"
            "\n"
            "******************* trans ******************\n"
            "********************************************\n");
}

TEST_F(ComponentIfaceTest, PropositionsOfStatesOnlyForTemporalChecks) {
  ContLoc* loc = pm->usefulLocs[1];
  ASSERT_EQ(AbsOf(loc).preds.preds.size(), 1u);
  Expr e = AbsOf(loc).preds.preds[0].valToExpr.at(0);
  Expr other = B(Id("P0::y"), EQ, C(2));
  // Both expressions count as relevant, but only e comes from a predicate of this location. The
  // other one must not appear in any result.
  pm->SetRelevantProps({e, other});
  // The valuation under which e holds.
  PVal holds(0), fails(1);
  std::set<Expr> asserted;
  AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(holds).vals, asserted);
  // Which of the two valuations asserts e is not assumed. Valuation 0 is decoded, and if e is not
  // among its expressions the two names are exchanged.
  if (asserted.count(e) == 0) std::swap(holds, fails);
  struct Case {
    int conf;
    bool eHolds;
    std::set<Expr> expected;
  } cases[] = {
      {Database::CONF_SIMUL, true, {}},
      {Database::CONF_REACH, true, {}},
      {Database::CONF_LTL, true, {e}},
      {Database::CONF_SEAW, true, {e}},
      {Database::CONF_LTL, false, {}},
  };
  for (const Case& c : cases) {
    Database::CONF_TYPE = c.conf;
    // The set starts with q, which must still be there afterwards, so the function has to add to
    // its output and not replace it.
    std::set<Expr> out{q};
    pm->ComputeImplStateProps(loc, c.eHolds ? holds : fails, out);
    std::set<Expr> want = c.expected;
    want.insert(q);
    EXPECT_EQ(out, want) << c.conf << " " << c.eHolds;
  }
}

// ------------------------------------------------------------ interface

TEST_F(ComponentIfaceTest, InitialLevelOneStatesFollowTheAllStatesRule) {
  // With a single state, the initial set {0} has as many members as the component has states and
  // so becomes "all". After a second state is added, the same question gives {0}.
  MakeStates(1);
  L1StSet out = Set("{0}");
  pm->GetL1AbsInit(out);
  EXPECT_EQ(Describe(out), "all");
  AddState(1, PVal(0));
  pm->GetL1AbsInit(out);
  EXPECT_EQ(Describe(out), "{0}");
  EXPECT_EQ(pm->GetL1AbsStateNum(), 2);
}

TEST_F(ComponentIfaceTest, SetOperationsOnLevelOneStates) {
  MakeStates(4);
  // State 3 leads by b to 0, 1 and 2, and states 0 and 1 lead by b to 3. The successors of all
  // states on b are thus all four states, which come out as "all" and not as a list.
  pm->absLts.acts = {a, b};
  Link(0, a, 1);
  Link(2, a, 1);
  Link(1, b, 3);
  Link(0, b, 3);
  Link(3, b, 0);
  Link(3, b, 1);
  Link(3, b, 2);
  Levels();

  struct Case {
    const char* op;
    const char* set;
    char act;
    // This number is used by the restrict rows, and act by the other two. Without the abstraction,
    // level-2 state 2 holds just state 2, so restricting "all" to it gives {2}.
    int l2;
    const char* expected;
  } cases[] = {
      {"preds", "{1}", 'a', 0, "{0,2}"},
      {"preds", "{3}", 'b', 0, "{0,1}"},
      {"preds", "all", 'a', 0, "{0,2}"},
      {"preds", "{}", 'a', 0, "{}"},
      {"succs", "all", 'b', 0, "all"},
      {"succs", "all", 'a', 0, "{1}"},
      {"succs", "{0,2}", 'a', 0, "{1}"},
      {"succs", "{1,2}", 'b', 0, "{3}"},
      {"restrict", "all", ' ', 2, "{2}"},
      {"restrict", "{0,1}", ' ', 1, "{1}"},
      {"restrict", "{0,1}", ' ', 3, "{}"},
  };
  for (const Case& c : cases) {
    L1StSet in = Set(c.set);
    std::string op = c.op;
    L1StSet out = op == "preds"   ? pm->GetL1AbsPredsOnAction(in, ActOf(c.act))
                  : op == "succs" ? pm->ComputeL1AbsSuccsOnAction(in, ActOf(c.act))
                                  : pm->RestrictToL2AbsState(in, c.l2);
    EXPECT_EQ(Describe(out), c.expected) << c.op << " " << c.set << " " << c.act << c.l2;
  }

  L1StSet out;
  CL1AbsState x1(st[1]), x3(st[3]);
  pm->GetL1AbsStateSuccsOnAction(x1, b, out);
  EXPECT_EQ(Describe(out), "{3}");
  pm->GetL1AbsStateSuccsOnAction(x3, b, out);
  EXPECT_EQ(Describe(out), "{0,1,2}");
  // State 3 has no transition on a. The set still holds three states from the call before and must
  // come back empty.
  pm->GetL1AbsStateSuccsOnAction(x3, a, out);
  EXPECT_EQ(Describe(out), "{}");

  // A state refuses a set when it has a transition on none of its actions. State 1 offers b, so it
  // refuses {a} but not {a,b}, and the empty set is refused trivially.
  EXPECT_TRUE(pm->L1AbsStateRefuses(x1, {a}));
  EXPECT_FALSE(pm->L1AbsStateRefuses(x1, {a, b}));
  EXPECT_TRUE(pm->L1AbsStateRefuses(x1, {}));

  L2AbsState l = -1;
  pm->GetL2AbsState(x3, l);
  EXPECT_EQ(l, 3);
}

TEST_F(ComponentIfaceTest, IntersectionsOfLevelOneSets) {
  MakeStates(4);
  struct Case {
    const char* dst;
    const char* src;
    const char* expected;
  } cases[] = {
      {"all", "{1,2}", "{1,2}"}, {"all", "all", "all"},     {"all", "{}", "{}"},
      {"{0,1}", "all", "{0,1}"}, {"{0,1}", "{1,2}", "{1}"}, {"{0,1}", "{}", "{}"},
      {"{}", "all", "{}"},       {"{}", "{1}", "{}"},       {"{0,1}", "{2,3}", "{}"},
  };
  for (const Case& c : cases) {
    // Both operands are built separately, so members for the same state are different objects. The
    // row {0,1} with {1,2} gives {1} only if members are compared by their state.
    L1StSet dst = Set(c.dst);
    L1StSet src = Set(c.src);
    pm->IntersectL1StSet(dst, src);
    EXPECT_EQ(Describe(dst), c.expected) << c.dst << " & " << c.src;
    // The copy is the destination's own.
    for (L1AbsState* x : dst.states) EXPECT_EQ(src.states.count(x), 0u);
  }
}

TEST_F(ComponentIfaceTest, MembershipPickingAndCopies) {
  MakeStates(4);
  CL1AbsState x1(st[1]), x2(st[2]);
  EXPECT_TRUE(pm->L1StSetContains(Set("all"), x2));
  EXPECT_FALSE(pm->L1StSetContains(Set("{}"), x2));
  EXPECT_TRUE(pm->L1StSetContains(Set("{0,1}"), x1));
  EXPECT_FALSE(pm->L1StSetContains(Set("{0,1}"), x2));

  L1StSet some = Set("{2,3}");
  // The caller owns the picked state, and it is a copy: the check below finds its pointer missing
  // from the set it was picked from. Freeing it does not touch the set.
  std::unique_ptr<L1AbsState> picked(pm->PickL1AbsState(some));
  EXPECT_EQ(dynamic_cast<CL1AbsState*>(picked.get())->GetImplState(), st[2]);
  EXPECT_EQ(some.states.count(picked.get()), 0u);
  picked.reset(pm->PickL1AbsState(Set("all")));
  EXPECT_EQ(dynamic_cast<CL1AbsState*>(picked.get())->GetImplState(), st[0]);

  // As many members as the component has states stand for all of them,
  // whatever they are.
  L1StatePtrSet four;
  // All four objects stand for state 0, but the set compares pointers and keeps them apart. Its
  // size of 4 equals the number of states, and that count alone makes the result "all".
  for (int i = 0; i < 4; ++i) four.insert(new CL1AbsState(st[0]));
  L1StSet out = Set("{1}");
  pm->MakeL1StSet(four, out);
  EXPECT_EQ(Describe(out), "all");
  L1StatePtrSet two{new CL1AbsState(st[1]), new CL1AbsState(st[3])};
  pm->MakeL1StSet(two, out);
  EXPECT_EQ(Describe(out), "{1,3}");
  // MakeL1StSet copies the members and leaves the given ones with the caller, which is why both
  // input sets are freed here.
  for (L1AbsState* x : two) EXPECT_EQ(out.states.count(x), 0u);
  for (L1AbsState* x : four) delete x;
  for (L1AbsState* x : two) delete x;

  // One member is there beforehand, and the call adds one for each of the four states, which makes
  // five. The caller has to free them all.
  L1StatePtrSet all{new CL1AbsState(st[0])};
  pm->GetAllL1AbsStates(all);
  EXPECT_EQ(all.size(), 5u);
  for (L1AbsState* x : all) delete x;
}

TEST_F(ComponentIfaceTest, RepresentativesAreTheLastStateOfEachLevelTwoState) {
  Database::USE_LTS_ABSTRACTION = true;
  MakeStates(4, {0, 2});
  Levels();
  // The entry under 7 belongs to no level-2 state and must survive, so the function fills the
  // given map without clearing it. With the entries for level-2 states 0 and 1 this makes three.
  std::map<L2AbsState, L1AbsState*> reps{{7, nullptr}};
  pm->GetL2AbsRepresentatives(reps);
  ASSERT_EQ(reps.size(), 3u);
  EXPECT_EQ(reps[7], nullptr);
  EXPECT_EQ(dynamic_cast<CL1AbsState*>(reps[0])->GetImplState(), st[2]);
  EXPECT_EQ(dynamic_cast<CL1AbsState*>(reps[1])->GetImplState(), st[3]);
  for (auto& e : reps) delete e.second;
}

TEST_F(ComponentIfaceTest, SplitsOfLevelTwoStates) {
  Database::USE_LTS_ABSTRACTION = true;
  MakeStates(4, {0, 2});
  Levels();
  // Level-2 state 0 holds states 0 and 2, state 1 holds 1 and 3.
  struct Step {
    int l2;
    const char* part;
    bool added;
    // The steps run on one component and build on each other, so this is the complete table of
    // splits after the step and not only its own contribution. A refused step leaves it as it was.
    std::map<L2AbsState, ImplStateSet> after;
  };
  const std::vector<Step> steps = {
      {0, "{}", false, {}},
      {0, "{0,2}", false, {}},
      {0, "{0}", true, {{0, {st[0]}}}},
      // The first split of a state wins.
      {0, "{2}", false, {{0, {st[0]}}}},
      // The all-states set is not the whole of state 1: an empty split.
      {1, "all", true, {{0, {st[0]}}, {1, {}}}},
      {1, "{1}", false, {{0, {st[0]}}, {1, {}}}},
  };
  for (const Step& s : steps) {
    // A part that is empty or is the whole level-2 state divides nothing and is refused: {} and
    // {0,2} for state 0 leave no entry.
    EXPECT_EQ(pm->AddL2AbsSplit(s.l2, Set(s.part)), s.added) << s.l2 << " " << s.part;
    EXPECT_EQ(pm->l2AbsSplits, s.after) << s.l2 << " " << s.part;
  }
  pm->ClearL2AbsSplits();
  EXPECT_TRUE(pm->l2AbsSplits.empty());
  // After the clearing, state 1 can be split again, although a split of it had been entered
  // before.
  EXPECT_TRUE(pm->AddL2AbsSplit(1, Set("{3}")));
}

TEST_F(ComponentIfaceTest, LocationsOfLevelTwoSets) {
  // States 1 and 2 are two valuations at one location.
  MakeStates(1);
  AddState(1, PVal(0));
  AddState(1, PVal(1));
  Levels();
  // The comparison is between the sets of locations. {0,1} and {0,2} are equal because level-2
  // states 1 and 2 share a location, and the number 9 names no state and adds no location, so {9}
  // equals the empty set.
  struct Case {
    std::set<L2AbsState> x, y;
    bool differ;
  } cases[] = {
      {{1}, {2}, false}, {{0}, {1}, true},   {{0, 1}, {0, 2}, false},
      {{}, {}, false},   {{0}, {}, true},    {{9}, {}, false},
      {{0, 1, 2}, {0, 2}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pm->L2AbsSetsLocsDiffer(c.x, c.y), c.differ);
}

TEST_F(ComponentIfaceTest, SharedVariables) {
  // A name with a procedure prefix such as P0:: is not shared, nor is the name that begins with a
  // dollar sign. An expression counts as shared when it contains a shared variable, as g == 1
  // does.
  struct Case {
    Expr e;
    bool shared;
  } cases[] = {
      {Id("g"), true},
      {Id("$1"), false},
      {Id("P0::x"), false},
      {B(Id("g"), EQ, C(1)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(pm->IsSharedVar(c.e), c.shared) << c.e.ToString();
}

TEST_F(ComponentIfaceTest, AlphabetAndTexts) {
  MakeStates(2);
  pm->absLts.acts = {a};
  EXPECT_TRUE(pm->IsInAlphabet(a));
  EXPECT_FALSE(pm->IsInAlphabet(b));
  // The set starts with b, which is outside the alphabet, to show that the old contents are
  // replaced.
  std::set<Action> acts{b};
  pm->GetAlphabet(acts);
  EXPECT_EQ(acts, std::set<Action>{a});

  std::string out = "x";
  pm->L1StSetToString(Set("{}"), out);
  EXPECT_EQ(out, "[\n]");
  pm->L1StSetToString(Set("{1}"), out);
  EXPECT_EQ(out, "[\n" + st[1]->ToString() + "\n]");
  // The set for "all" holds no members, so the text has to be made from the component's own
  // states, each on its line.
  pm->L1StSetToString(Set("all"), out);
  EXPECT_EQ(out, "[\n" + st[0]->ToString() + "\n" + st[1]->ToString() + "\n]");
  CL1AbsState x(st[0]);
  pm->L1AbsStateToShortString(x, out);
  EXPECT_EQ(out, st[0]->ToString());
}

TEST_F(ComponentIfaceTest, CounterexampleLines) {
  ContLoc* br = pm->usefulLocs[3];
  ContLoc* as = pm->usefulLocs[0];
  ASSERT_EQ(br->GetLocType(), ContLoc::BRANCH);
  // If both successors were the same location, the lines ending in TRUE and FALSE could not be
  // told apart.
  ASSERT_NE(br->GetTSucc(), br->GetESucc());
  Expr e = B(Id("P0::x"), EQ, C(1));
  std::string bt = br->ToString(), at = as->ToString();
  std::string facts = ExprManager::ExprSetToString({e});
  // For a branch the next location decides the ending, so the then-successor gives TRUE even when
  // stutter is set, and a missing next state gives no ending. For an assignment the stutter flag
  // alone adds STUTTER, with or without a next state.
  struct Case {
    ContLoc* loc;
    ContLoc* next;  // null: no next state
    bool stutter;
    int display;
    std::string expected;
  } cases[] = {
      {br, nullptr, false, Database::CE_LOC_ONLY, bt},
      {br, nullptr, true, Database::CE_LOC_ONLY, bt},
      {br, br->GetTSucc(), false, Database::CE_LOC_ONLY, bt + " : TRUE"},
      {br, br->GetTSucc(), true, Database::CE_LOC_ONLY, bt + " : TRUE"},
      {br, br->GetESucc(), false, Database::CE_LOC_ONLY, bt + " : FALSE"},
      {br, br, true, Database::CE_LOC_ONLY, bt + " : STUTTER"},
      {br, br->GetTSucc(), false, Database::CE_LOC_CONS, bt + " : " + facts + " : TRUE"},
      {as, nullptr, false, Database::CE_LOC_ONLY, at},
      {as, br, false, Database::CE_LOC_ACT, at},
      {as, nullptr, true, Database::CE_LOC_ONLY, at + " : STUTTER"},
      {as, as, true, Database::CE_LOC_ONLY, at + " : STUTTER"},
      {as, nullptr, false, Database::CE_LOC_CONS, at + " : " + facts},
      {as, as, true, Database::CE_LOC_CONS_ACT, at + " : " + facts + " : STUTTER"},
  };
  for (const Case& c : cases) {
    Database::CE_DISPLAY_TYPE = c.display;
    // The line is built from a location and a set of expressions, with no implementation state
    // behind it and no specification part, which -1 stands for.
    CL1AbsState x(nullptr, c.loc, {e}, -1, -1);
    CL1AbsState n(nullptr, c.next, {}, -1, -1);
    std::string out;
    pm->L1AbsStateToString(x, c.next ? &n : nullptr, c.stutter, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ComponentIfaceTest, ProjectedCounterexamplePaths) {
  ContLoc* l0 = pm->usefulLocs[0];
  ContLoc* l1 = pm->usefulLocs[1];
  ContLoc* l2 = pm->usefulLocs[2];
  Action c(std::string("c"));
  Expr e = B(Id("P0::x"), EQ, C(1));
  // One position of the counterexample graph: its location, the action taken there, the positions
  // that can follow and the specification state, or -1 for none. Position 0 is the root.
  struct Pos {
    ContLoc* loc;
    Action act;
    std::set<L2AbsState> succs;
    short specState;
  };
  // The text names the location, the action and, when present, the specification state. On the way
  // it also checks that each step carries no implementation state and keeps the expressions of its
  // label.
  auto text = [&](const CEPath& path) {
    std::string r;
    for (const auto& step : path) {
      const auto* x = dynamic_cast<const CL1AbsState*>(step.first);
      int li = x->GetContLoc() == l0 ? 0 : x->GetContLoc() == l1 ? 1 : 2;
      r += "l" + std::to_string(li) + ":" + step.second.ToString() +
           (x->GetSpecState() >= 0 ? "@" + std::to_string(x->GetSpecState()) : "") + " ";
      EXPECT_EQ(x->GetImplState(), nullptr);
      EXPECT_EQ(x->GetPredExprs(), std::set<Expr>{e});
    }
    return r;
  };
  struct Case {
    const char* name;
    std::vector<Pos> dag;
    // Positions are listed with successors before the positions that lead to them, as in 2, 1, 0
    // for the chain 0 to 1 to 2, so the paths from a successor are known when its predecessor is
    // handled.
    std::vector<int> order;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"root action outside the set",
       {{l0, c, {1}, -1}, {l1, a, {2}, -1}, {l2, b, {}, -1}},
       {2, 1, 0},
       {"l1:a l2:b "}},
      {"equal branches give one path",
       {{l0, c, {1, 2}, -1}, {l1, a, {3}, -1}, {l1, a, {3}, -1}, {l2, b, {}, -1}},
       {3, 2, 1, 0},
       {"l1:a l2:b "}},
      {"distinct branches in the order of their contents",
       {{l0, c, {1, 2}, -1}, {l2, a, {}, -1}, {l1, a, {}, -1}},
       {1, 2, 0},
       {"l1:a ", "l2:a "}},
      {"specification parts tell steps apart",
       {{l0, c, {1, 2}, -1}, {l1, a, {}, 2}, {l1, a, {}, 1}},
       {2, 1, 0},
       {"l1:a@1 ", "l1:a@2 "}},
      {"root inside the set", {{l0, a, {1}, 0}, {l1, c, {}, -1}}, {1, 0}, {"l0:a@0 "}},
      {"no action in the set", {{l0, c, {1}, -1}, {l1, c, {}, -1}}, {1, 0}, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    L1StateVec labels;
    std::vector<Action> acts;
    std::vector<std::set<L2AbsState>> trans;
    for (const Pos& pos : cs.dag) {
      labels.push_back(new CL1AbsState(nullptr, pos.loc, {e}, pos.specState, 0));
      acts.push_back(pos.act);
      trans.push_back(pos.succs);
    }
    CEPathSet out;
    // Only a and b are kept, so a step with action c is left out and the path joins up around it.
    // When no step is left, there is no path at all and not one empty path.
    pm->ComputeCEDagStates(labels, acts, trans, cs.order, {a, b}, out);
    std::vector<std::string> got;
    for (const CEPath& path : out) got.push_back(text(path));
    EXPECT_EQ(got, cs.expected);
    // The steps in the paths are copies that the caller frees, and the labels are freed separately
    // below. If a path held a label itself, that object would be deleted twice.
    for (const CEPath& path : out)
      for (const auto& step : path) delete step.first;
    for (L1AbsState* x : labels) delete x;
  }
}

// ------------------------------------------------------------ drawings

class ComponentIfaceDrawingTest : public ComponentIfaceTest {
 protected:
  FILE* file = nullptr;
  void SetUp() override {
    ComponentIfaceTest::SetUp();
    file = std::tmpfile();
  }
  // Both output pointers are cleared before the text is read, so that nothing later writes to the
  // temporary file through them.
  std::string Taken() {
    Database::dotFilePtr = nullptr;
    Database::modelFilePtr = nullptr;
    return TakeText(file);
  }
  template <class T>
  static std::string Node(const char* prefix, const T* p) {
    // The prefix differs between the two drawings, so an object with the same serial still gets a
    // different node name in each of them.
    return prefix + Ptr(p) + "_1";
  }
  static std::string Label(const std::string& head, const std::vector<std::string>& items,
                           const std::string& raw = "") {
    // Each part is escaped by itself and the bars between parts are not, since a bare bar is what
    // separates the fields of a record. The items are trimmed first, and raw is taken with its
    // blanks.
    std::string r = Rec(head);
    for (const std::string& i : items) r += " | " + Rec(Util::TrimString(i));
    if (!raw.empty()) r += " | " + Rec(raw);
    return r;
  }
};

TEST_F(ComponentIfaceDrawingTest, InferredPredicates) {
  Database::dotFilePtr = file;
  pm->DrawInferredPreds();
  std::string want =
      "  //Inferred predicates of component main index 0\n"
      "  subgraph cluster_inf_preds_main_0_1 {\n"
      "    color = white;\n";
  for (const ContLoc* l : pm->allLocs) {
    std::vector<std::string> exprs;
    for (const Predicate& pr : AbsOf(l).preds.preds)
      for (const Expr& x : pr.valToExpr) exprs.push_back(x.ToString());
    std::string id = Node("inf_preds_", l);
    want += "    " + id + " [shape=Mrecord,label = \"{" + Label(l->ToString(), exprs) + "}\"];\n";
    // A branch has one edge for each of its two ways, the final location has none, and each other
    // location has a single edge without a label.
    if (l->GetLocType() == ContLoc::BRANCH) {
      want += "    " + id + " -> " + Node("inf_preds_", l->GetTSucc()) + " [label = \"then\"];\n";
      want += "    " + id + " -> " + Node("inf_preds_", l->GetESucc()) + " [label = \"else\"];\n";
    } else if (l->GetLocType() != ContLoc::FINAL) {
      want += "    " + id + " -> " + Node("inf_preds_", l->GetTSucc()) + ";\n";
    }
  }
  want +=
      "    label = \"Inferred predicates \\nComponent #0 \\nProcedure name: "
      "main\\nIteration #1\";\n"
      "    labelloc = \"b\";\n"
      "  }\n\n";
  std::string got = Taken();
  // The expected text uses the same escaping helper throughout, so a mistake in the helper could
  // hide here. The literals below are written out by hand and do not depend on it.
  EXPECT_EQ(got, want);
  // The string assignment, escaped by hand, and a location with its
  // predicate after an unescaped separator.
  EXPECT_NE(got.find(R"(label = "{P0::s = \"a\|b\{c\}\<d\>\\\"e\\\\f\" | P0::x \> 0}")"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find(R"(label = "{P0::y = 2 | P0::x \> 0}")"), std::string::npos) << got;
  EXPECT_NE(got.find(R"(label = "{final location}")"), std::string::npos) << got;
}

TEST_F(ComponentIfaceDrawingTest, AbstractionWithInitNodeAndRecords) {
  const LtsInfo& spec = Database::GetSpecLts("Spec");
  // A state refers to its specification by position in the cache, so the position is found by
  // comparing addresses with the entry that GetSpecLts returned.
  int specInfo = -1;
  for (size_t i = 0; i < Database::specLtsCache.size(); ++i)
    if (&Database::specLtsCache[i] == &spec) specInfo = static_cast<int>(i);
  ASSERT_GE(specInfo, 0);
  MakeStates(3);
  // This is state 3. It shares its location with state 2 but has valuation 1 and is in state 0 of
  // the specification, so its label gets one more field.
  const ImplState* withSpec = AddState(2, PVal(1), {}, 0, specInfo);
  Link(0, a, 1);
  Link(0, b, 1);
  Link(1, tau, 2);
  Link(1, tau, 3);

  // The INIT node takes the next temporary name, so its number is read just before the drawing. A
  // name taken in between would make the expected text wrong.
  int temp = NextTempNumber();
  Database::dotFilePtr = file;
  pm->DrawPredAbsLts();
  std::string init = Temp(temp);
  std::string want =
      "  //LTS obtained by predicate abstraction of component main index 0\n"
      "  subgraph cluster_pred_abs_lts_main_0_1 {\n"
      "    color = white;\n"
      "    " + init + " [label = \"INIT\",peripheries = 2];\n"
      "    " + init + " -> " + Node("pred_abs_lts_", st[0]) + " [label =\"epsilon_0\"];\n";
  for (const ImplState* s : st) {
    const ContLoc* loc = s->GetContLoc();
    std::set<Expr> vals;
    AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(s->pval).vals, vals);
    std::vector<std::string> exprs;
    for (const Expr& x : vals) exprs.push_back(x.ToString());
    std::string raw = s == withSpec ? spec.GetIdState(0) : "";
    std::string id = Node("pred_abs_lts_", s);
    want += "    " + id + " [shape=Mrecord,label = \"{" + Label(loc->ToString(), exprs, raw) +
            "}\"];\n";
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    for (const auto& e : m)
      for (const ImplState* t : e.second)
        want += "    " + id + " -> " + Node("pred_abs_lts_", t) + " [label = \"" +
                e.first.ToString() + "\"];\n";
  }
  want +=
      "    label = \"LTS after predicate abstraction \\nComponent #0 \\nProcedure name: "
      "main\\nIteration #1\";\n"
      "    labelloc = \"b\";\n"
      "  }\n\n";
  std::string got = Taken();
  EXPECT_EQ(got, want);
  // This holds if the drawing used up a single temporary name, the one for INIT.
  EXPECT_EQ(Temp(NextTempNumber() - 1), Temp(temp + 1));
  // The valuation of state 0 asserts no expression, so its label ends right after the location's
  // text, with no separator.
  EXPECT_NE(got.find("label = \"{P0::x = 1}\""), std::string::npos) << got;
  EXPECT_NE(got.find(" | " + spec.GetIdState(0) + "}\""), std::string::npos) << got;
  EXPECT_NE(got.find("[label = \"tau\"]"), std::string::npos) << got;
}

// A guard that no valuation of the initial location satisfies.
TEST_F(ComponentIfaceDrawingTest, ComponentWithoutInitialStates) {
  // The guard is constantly false, so the state at the initial location is not an initial one. The
  // level-1 set is then {} and not "all", although the component has states.
  pm->guard = C(0);
  MakeStates(2);
  Link(0, a, 1);
  Levels();
  std::set<L2AbsState> inits{5};
  pm->GetL2AbsInit(inits);
  EXPECT_TRUE(inits.empty());
  L1StSet init = Set("all");
  pm->GetL1AbsInit(init);
  EXPECT_EQ(Describe(init), "{}");

  Database::dotFilePtr = file;
  pm->DrawPredAbsLts();
  // The drawing and the model text go into the same file one after the other, so the searches
  // below cover both.
  Database::dotFilePtr = nullptr;
  Database::modelFilePtr = file;
  pm->OutputModel();
  std::string got = Taken();
  EXPECT_NE(got.find(" [label = \"INIT\",peripheries = 2];\n    " +
                     Node("pred_abs_lts_", st[0]) + " [shape=Mrecord"),
            std::string::npos)
      << got;
  EXPECT_EQ(got.find("epsilon_0"), std::string::npos) << got;
  // In the drawing the word INIT is followed by a quote, so this pattern could come only from an
  // initial block of the model text.
  EXPECT_EQ(got.find("INIT\n"), std::string::npos) << got;
  EXPECT_NE(got.find(Ptr(st[0]) + "\n####a####\n" + Ptr(st[1]) + "\n\n"), std::string::npos) << got;
}

TEST_F(ComponentIfaceDrawingTest, NothingIsDrawnWithoutADotFile) {
  MakeStates(1);
  Database::dotFilePtr = nullptr;
  pm->DrawInferredPreds();
  pm->DrawPredAbsLts();
  EXPECT_EQ(Taken(), "");
}

TEST_F(ComponentIfaceDrawingTest, ModelTextBlocks) {
  Statistics::iterations = 3;
  MakeStates(3);
  Link(0, a, 1);
  Link(0, a, 2);
  Link(1, b, 2);
  Database::modelFilePtr = file;
  pm->OutputModel();
  const std::string rule = "//****************************************************************//\n";
  // A block is the source, the action between rows of four hash signs and the target, followed by
  // an empty line. The source is a string because the initial block has INIT in its place.
  auto block = [](const std::string& from, const std::string& act, const ImplState* to) {
    return from + "\n####" + act + "####\n" + Ptr(to) + "\n\n";
  };
  std::string want = rule + "//Begin Model: Iteration #3, Component #0, Procedure name: main\n" +
                     rule + "\n" + block("INIT", "epsilon_0", st[0]);
  // Targets of one action in state order.
  for (const ImplState* t : pm->usefulLocs[0]->GetSuccsAndActions(st[0]->GetSpecInfoStr()).at(a))
    want += block(Ptr(st[0]), "a", t);
  want += block(Ptr(st[1]), "b", st[2]);
  want += rule + "//End Model: Iteration #3, Component #0, Procedure name: main\n" + rule + "\n\n";
  EXPECT_EQ(Taken(), want);
}

// ---------------------------------------------- silent actions, two components

class ComponentIfaceSilentActTest : public WithComponents<RealProverTest> {
 protected:
  Saved savedOpts;
  void TearDown() override {
    savedOpts.Restore();
    WithComponents<RealProverTest>::TearDown();
  }
};

TEST_F(ComponentIfaceSilentActTest, WhichActionsAreSilent) {
  Build("void other() { int z; z = 0; } void main() { int x; x = 1; }",
        "Spec = (a -> Spec).\ncprog prog = other, main { abstract abs1, {1, 1}, Spec; }\n");
  ASSERT_EQ(Database::components.size(), 2u);
  // The component under test is the first one, and the second serves as its possible partner.
  // Whether an action is silent can depend on what the partner's alphabet contains.
  ProcManager& self = Comp(0);
  ProcManager& peer = Comp(1);
  const int SEND = BasicAction::ACTION_SEND, BCAST = BasicAction::ACTION_BCAST,
            RECV = BasicAction::ACTION_RECV;
  // The argument matters: communication with data is silent unless --dataComm is on, even if the
  // partner can receive it, while the bare broadcast below is visible without that option.
  Action sendArgs(SEND, "ch", std::list<Expr>{C(1)});
  Action sendBare(SEND, "ch2", std::list<Expr>{});
  Action sendPeer(SEND, "ch4", std::list<Expr>{});
  Action bcastBare(BCAST, "ch3", std::list<Expr>{});
  Action shared(std::string("shared"));
  Action own(std::string("own"));
  // Complement turns a send into the matching receive. The partner can thus receive on ch and ch3,
  // send on ch4 and do the basic action shared, but it has nothing for ch2.
  peer.absLts.acts = {sendArgs.Complement(), bcastBare.Complement(), sendPeer, shared};
  // An action that appears in the component's own alphabet alone has no partner and stays silent,
  // so this entry must not make own visible.
  self.absLts.acts = {own};
  struct Case {
    const char* name;
    Action act;
    bool dataComm;
    bool silent;
  };
  const std::vector<Case> cases = {
      {"spec action", Action(std::string("a")), false, false},
      {"invalid dereference", ActionManager::GetInvalidPtrDerefAction(), false, false},
      {"assertion failure", ActionManager::GetAssertionFailureAction(), false, false},
      {"empty return", ActionManager::GetEmptyReturnAction(), false, true},
      {"bang return", ActionManager::GetBangReturnAction(), false, false},
      {"assign to a local", Action(Id("P0::x"), C(1)), false, true},
      {"assign to a local, --dataComm", Action(Id("P0::x"), C(1)), true, true},
      {"assign to a global", Action(Id("g"), C(1)), false, true},
      {"assign to a global, --dataComm", Action(Id("g"), C(1)), true, false},
      {"send with arguments", sendArgs, false, true},
      {"send with arguments, --dataComm, peer receives", sendArgs, true, false},
      {"send on a spec channel", Action(SEND, "a", std::list<Expr>{C(1)}), false, false},
      {"bare send nobody receives", sendBare, false, true},
      {"bare broadcast the peer receives", bcastBare, false, false},
      {"receive of a send with arguments", sendArgs.Complement(), false, true},
      {"receive of a send with arguments, --dataComm", sendArgs.Complement(), true, true},
      {"receive of the peer's send", sendPeer.Complement(), false, false},
      {"receive of a bare send nobody makes", sendBare.Complement(), false, true},
      {"receive with arguments", Action(RECV, "ch", std::list<Expr>{Id("v")}), false, true},
      {"receive with arguments, --dataComm", Action(RECV, "ch", std::list<Expr>{Id("v")}), true,
       false},
      {"bare receive", Action(RECV, "ch5", std::list<Expr>{}), false, false},
      {"basic action of nobody else", Action(std::string("tau")), false, true},
      {"basic action in own alphabet only", own, false, true},
      {"basic action of the peer", shared, false, false},
  };
  for (const Case& c : cases) {
    // The option is read when an action is classified, so each row can set it without rebuilding
    // the components.
    Database::HANDLE_DATA_COMM = c.dataComm;
    EXPECT_EQ(self.IsSilentAct(c.act), c.silent) << c.name;
  }
}

// ------------------------------------------------------------ internal errors

using ComponentIfaceDeathTest = WithComponents<ProgramTest>;

TEST_F(ComponentIfaceDeathTest, PickingFromEmptySetsIsAnInternalError) {
  ProcManager pm(0, "none", {}, {}, C(1));
  L1StSet all;
  all.all = true;
  // A death test runs its statement in a child process, so the manager is still usable for the
  // next check. The all-states set has no members of its own, and with no states in the component
  // there is nothing to pick either.
  EXPECT_DEATH(pm.PickL1AbsState(all), "all-states set of a component without states");
  L1StSet none;
  EXPECT_DEATH(pm.PickL1AbsState(none), "!x.states.empty\\(\\)");
}

TEST_F(ComponentIfaceDeathTest, CounterexampleLineWithAnInconsistentSuccessor) {
  ProcManager& pm = Build(kProg, kSpec);
  ContLoc* br = Branch(pm, "P0::x > 0");
  ContLoc* as = Loc(pm, "P0::x = 1");
  ASSERT_NE(br, nullptr);
  ASSERT_NE(as, nullptr);
  CL1AbsState xb(nullptr, br, {}, -1, -1), xa(nullptr, as, {}, -1, -1);
  std::string out;
  // From a branch the next location must be the then-successor, the else-successor or the branch
  // itself when stuttering. The assignment is none of these, and the message names both locations.
  EXPECT_DEATH(
      {
        FatalOnStdout([&] { pm.L1AbsStateToString(xb, &xa, false, out); });
      },
      "branch \\( P0::x > 0 \\) === stutter = no ==> P0::x = 1\n.*neither then, else nor");
  // A stuttering step stays where it is, so for a location that is not a branch a next state at
  // another location breaks the rule.
  EXPECT_DEATH(pm.L1AbsStateToString(xa, &xb, true, out), "loc == next");
}

}  // namespace
}  // namespace test
}  // namespace zorva
