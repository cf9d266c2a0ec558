// A component that serves a fixed local abstract system set up by a test:
// alphabet, initial states, state counts, transitions (current and
// previous), changed states, propositions, refusals and shared variables.
// The level-1 operations are not served: calling one fails the test;
// L2AbsSetsLocsDiffer is served only when a test sets setsDiffer.
#ifndef ZORVA_TESTS_FAKECOMPONENT_H
#define ZORVA_TESTS_FAKECOMPONENT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Action.h"
#include "Component.h"
#include "Database.h"
#include "Expr.h"

namespace zorva {
namespace test {

// Answers a component's level-2 queries from plain public fields that a test fills in, so a
// composition can be checked without a real abstraction behind it. States, Alpha, Add and AddPrev
// write the fields and the const queries read them at call time, so a change made between two
// queries shows in the second. Served queries that fill a set insert into the caller's set and do
// not empty it first. A second class puts a row of these fakes into the global Database and takes
// them out in its destructor, so nested rows must end in reverse order of their start.
class FakeComponent : public Component {
 public:
  using Trans = std::set<std::tuple<L2AbsState, Action, L2AbsState>>;

  FakeComponent(int idx, const std::string& nm) : Component(idx, nm) {}

  // The system served. l1Num is the radix N_i; l2Num defaults to it.
  std::set<Action> alphabet;
  // The previous fields are separate from the current ones and are not derived from them. A test
  // can give the two different values and see from the result which one was read.
  std::set<L2AbsState> init, prevInit;
  int l1Num = 1;
  // A negative count means unset. GetL2AbsStateNum then falls back to l1Num, and
  // GetPrevL2AbsStateNum falls back to whatever GetL2AbsStateNum gives: l1Num = 3 alone makes all
  // three counts 3.
  int l2Num = -1;
  int prevL2Num = -1;
  // As a set, a transition added twice counts once. The targets are not checked against the state
  // counts.
  Trans trans, prevTrans;
  std::set<L2AbsState> succsChanged;
  std::map<L2AbsState, std::set<Expr>> props;
  std::map<L2AbsState, std::set<Action>> refusals;
  std::set<Expr> sharedVars;
  // The answer of L2AbsSetsLocsDiffer.
  std::function<bool(const std::set<L2AbsState>&, const std::set<L2AbsState>&)> setsDiffer;

  // Sets both counts.
  FakeComponent& States(int n) {
    // prevL2Num is left alone, so while it is unset the previous count follows n as well.
    l1Num = l2Num = n;
    return *this;
  }
  // Puts actions in the alphabet without any transition. This is how a test makes a component that
  // holds an action but cannot take it, which blocks a synchronised move.
  FakeComponent& Alpha(std::initializer_list<Action> acts) {
    alphabet.insert(acts.begin(), acts.end());
    return *this;
  }
  // A transition; with inAlphabet, a also joins the alphabet.
  FakeComponent& Add(L2AbsState from, const Action& a, L2AbsState to, bool inAlphabet = true) {
    trans.insert(std::make_tuple(from, a, to));
    if (inAlphabet) alphabet.insert(a);
    return *this;
  }
  // Leaves the alphabet as it is, since the alphabet belongs to the current system. An action used
  // in previous transitions alone must be added through Alpha if the component should hold it.
  FakeComponent& AddPrev(L2AbsState from, const Action& a, L2AbsState to) {
    prevTrans.insert(std::make_tuple(from, a, to));
    return *this;
  }

  bool RemoveTempFiles() override { return true; }
  void Cleanup() override {}

  void GetL1AbsInit(L1StSet&) const override { Unserved("GetL1AbsInit"); }
  void GetL2AbsInit(std::set<L2AbsState>& out) const override {
    out.insert(init.begin(), init.end());
  }
  void GetPrevL2AbsInit(std::set<L2AbsState>& out) const override {
    out.insert(prevInit.begin(), prevInit.end());
  }
  int GetL1AbsStateNum() const override { return l1Num; }
  int GetL2AbsStateNum() const override { return l2Num < 0 ? l1Num : l2Num; }
  int GetPrevL2AbsStateNum() const override {
    return prevL2Num < 0 ? GetL2AbsStateNum() : prevL2Num;
  }
  void GetL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                             std::set<L2AbsState>& out) const override {
    Succs(trans, from, a, out);
  }
  void GetPrevL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                 std::set<L2AbsState>& out) const override {
    Succs(prevTrans, from, a, out);
  }
  bool IsL2AbsSuccOnAction(const L2AbsState& from, const Action& a,
                           const L2AbsState& to) const override {
    // Looks at the current transitions; prevTrans has no membership query here.
    return trans.count(std::make_tuple(from, a, to)) > 0;
  }
  void GetL2AbsPredsOnAction(const L2AbsState& to, const Action& a,
                             std::set<L2AbsState>& out) const override {
    // The set is ordered by source state, so a search by target has to scan all of it. That is
    // cheap at the size of these systems.
    for (const auto& t : trans)
      if (std::get<2>(t) == to && std::get<1>(t) == a) out.insert(std::get<0>(t));
  }
  // Asks the alphabet and not the transitions, so an action added with inAlphabet false has
  // successors but is not reported as held.
  bool IsInAlphabet(const Action& a) const override { return alphabet.count(a) > 0; }
  void GetAlphabet(std::set<Action>& out) const override {
    out.insert(alphabet.begin(), alphabet.end());
  }
  void GetL2AbsSuccActs(const L2AbsState& s, std::set<Action>& out) const override {
    for (const auto& t : trans)
      if (std::get<0>(t) == s) out.insert(std::get<1>(t));
  }
  void GetL2AbsPredActs(const L2AbsState& s, std::set<Action>& out) const override {
    for (const auto& t : trans)
      if (std::get<2>(t) == s) out.insert(std::get<1>(t));
  }
  void GetL2AbsSuccsChanged(std::set<L2AbsState>& out) const override {
    out.insert(succsChanged.begin(), succsChanged.end());
  }
  void GetL2AbsProps(const L2AbsState& s, std::set<Expr>& out) const override {
    // A state without an entry has no propositions; find is used because operator[] would insert
    // and cannot be called in a const method.
    auto p = props.find(s);
    if (p != props.end()) out.insert(p->second.begin(), p->second.end());
  }
  bool IsSharedVar(const Expr& e) const override { return sharedVars.count(e) > 0; }
  void GetL2AbsRefusal(const L2AbsState& s, std::set<Action>& out) const override {
    auto r = refusals.find(s);
    if (r != refusals.end()) out.insert(r->second.begin(), r->second.end());
  }

  bool L2AbsSetsLocsDiffer(const std::set<L2AbsState>& a,
                           const std::set<L2AbsState>& b) const override {
    // An empty std::function converts to false, so a test that forgot to set the answer gets a
    // recorded failure and not a std::bad_function_call.
    if (setsDiffer) return setsDiffer(a, b);
    return Unserved("L2AbsSetsLocsDiffer");
  }
  void SetToAllL1AbsStates(L1StSet&) const override { Unserved("SetToAllL1AbsStates"); }
  void IntersectL1StSet(L1StSet&, const L1StSet&) const override {
    Unserved("IntersectL1StSet");
  }
  L1StSet GetL1AbsPredsOnAction(const L1StSet&, const Action&) const override {
    Unserved("GetL1AbsPredsOnAction");
    return L1StSet();
  }
  void GetL1AbsStateSuccsOnAction(const L1AbsState&, const Action&, L1StSet&) const override {
    Unserved("GetL1AbsStateSuccsOnAction");
  }
  L1StSet ComputeL1AbsSuccsOnAction(const L1StSet&, const Action&) const override {
    Unserved("ComputeL1AbsSuccsOnAction");
    return L1StSet();
  }
  L1StSet RestrictToL2AbsState(const L1StSet&, const L2AbsState&) const override {
    Unserved("RestrictToL2AbsState");
    return L1StSet();
  }
  void GetL2AbsRepresentatives(std::map<L2AbsState, L1AbsState*>&) const override {
    Unserved("GetL2AbsRepresentatives");
  }
  L1AbsState* PickL1AbsState(const L1StSet&) const override {
    Unserved("PickL1AbsState");
    // The failure recorded above does not stop the test, so the caller still receives this null.
    return nullptr;
  }
  bool L1StSetContains(const L1StSet&, const L1AbsState&) const override {
    return Unserved("L1StSetContains");
  }
  void GetAllL1AbsStates(L1StatePtrSet&) const override { Unserved("GetAllL1AbsStates"); }
  void GetL2AbsState(const L1AbsState&, L2AbsState&) const override {
    Unserved("GetL2AbsState");
  }
  void MakeL1StSet(const L1StatePtrSet&, L1StSet&) const override { Unserved("MakeL1StSet"); }
  void ClearL2AbsSplits() override { Unserved("ClearL2AbsSplits"); }
  bool AddL2AbsSplit(const L2AbsState&, const L1StSet&) override {
    return Unserved("AddL2AbsSplit");
  }
  void L1AbsStateToShortString(const L1AbsState&, std::string&) const override {
    Unserved("L1AbsStateToShortString");
  }
  void L1StSetToString(const L1StSet&, std::string&) const override {
    Unserved("L1StSetToString");
  }
  void L1AbsStateToString(const L1AbsState&, const L1AbsState*, bool,
                          std::string&) const override {
    Unserved("L1AbsStateToString");
  }
  void ComputeCEDagStates(const L1StateVec&, const std::vector<Action>&,
                          const std::vector<std::set<L2AbsState>>&, const std::vector<int>&,
                          const std::set<Action>&, CEPathSet&) const override {
    Unserved("ComputeCEDagStates");
  }
  void GetFairLoopActs(std::set<std::pair<Action, Action>>&) const override {
    Unserved("GetFairLoopActs");
  }
  bool L1AbsStateRefuses(const L1AbsState&, const std::set<Action>&) const override {
    return Unserved("L1AbsStateRefuses");
  }
  void OutputFsp() const override { Unserved("OutputFsp"); }

 private:
  // Shared by the current and the previous query, which differ just in the transition set passed
  // in. Adds nothing when the source has no move on the action.
  static void Succs(const Trans& tr, L2AbsState from, const Action& a,
                    std::set<L2AbsState>& out) {
    for (const auto& t : tr)
      if (std::get<0>(t) == from && std::get<1>(t) == a) out.insert(std::get<2>(t));
  }
  // Records a non-fatal failure, so the test goes on running. The false result lets a bool
  // operation return this call directly.
  bool Unserved(const char* op) const {
    ADD_FAILURE() << "FakeComponent " << name << ": " << op << " is not served";
    return false;
  }
};

// Installs fakes as Database::components for its lifetime, with
// lastRefComp and INC_VERIFY, and restores the previous values.
class FakeComponents {
 public:
  // Saves all three globals before the body replaces components. The other two keep their values
  // until a test sets them.
  explicit FakeComponents(int n)
      : savedComps(Database::components),
        savedLastRef(Database::lastRefComp),
        savedInc(Database::INC_VERIFY) {
    // The index passed to a fake is its position in Database::components, and its name is P0, P1
    // and so on. Expected stutter actions such as P2::STUTTER rely on these names.
    for (int i = 0; i < n; ++i)
      comps.emplace_back(new FakeComponent(i, "P" + std::to_string(i)));
    Database::components.clear();
    // Database gets plain pointers; ownership stays in comps.
    for (auto& c : comps) Database::components.push_back(c.get());
  }
  ~FakeComponents() {
    // The body runs before the members are destroyed, so the globals stop pointing at the fakes
    // before comps frees them.
    Database::components = savedComps;
    Database::lastRefComp = savedLastRef;
    Database::INC_VERIFY = savedInc;
  }
  FakeComponents(const FakeComponents&) = delete;
  FakeComponents& operator=(const FakeComponents&) = delete;

  FakeComponent& operator[](int i) { return *comps[static_cast<size_t>(i)]; }
  int size() const { return static_cast<int>(comps.size()); }

 private:
  std::vector<std::unique_ptr<FakeComponent>> comps;
  std::vector<Component*> savedComps;
  int savedLastRef;
  bool savedInc;
};

}  // namespace test
}  // namespace zorva

#endif
