// The Horn-clause solver: a table of small clause sets and their results,
// internal errors, and random clause sets against a recursive reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../spec/SpecTestUtil.h"
#include "HornCheckerAI.h"

namespace {

using Clause = HornCheckerAI::Clause;
using zorva::test::FatalOnStdout;

// Literal encoding used throughout: variable v is 2v+2 when negative and 2v+3 when positive, so
// variable 0 gives 2 and 3, and variable 1 gives 4 and 5. Even means body, odd means head, and the
// values 0 and 1 belong to no variable.
int Neg(int v) { return 2 * v + 2; }
int Pos(int v) { return 2 * v + 3; }

Clause Fact(int h) { return {Pos(h)}; }
// A clause without a positive literal: it says that its body variables cannot all hold at once.
Clause Goal(std::initializer_list<int> body) {
  Clause c;
  for (int b : body) c.insert(Neg(b));
  return c;
}
Clause Rule(std::initializer_list<int> body, int head) {
  Clause c = Goal(body);
  c.insert(Pos(head));
  return c;
}

// One action on the solver. ADD and REMOVE use only the clause; SOLVE uses only the expected
// result and the expected derivation.
struct Step {
  enum Kind { ADD, REMOVE, SOLVE } kind;
  Clause clause;
  bool sat;
  std::vector<int> derived;
};
Step Add(const Clause& c) { return {Step::ADD, c, false, {}}; }
Step Rem(const Clause& c) { return {Step::REMOVE, c, false, {}}; }
// The derived list is compared as a sequence, so it fixes the order of propagation as well as the
// set of derived variables.
Step Expect(bool sat, std::vector<int> derived) { return {Step::SOLVE, {}, sat, std::move(derived)}; }

struct EdgeCase {
  const char* name;
  int vars;
  std::vector<Step> steps;
};

// Steps run in sequence on one solver. Example for the expected order: with arcs {0,1}->3 and
// {0,2}->4 and facts added as 1, 2, 0, the first two facts leave each arc waiting for 0. Deriving
// 0 then completes both, and they fire in the order they were added, giving 1, 2, 0, 3, 4.
const EdgeCase kEdgeCases[] = {
    {"no clauses", 3, {Expect(true, {})}},
    {"fact and goal on it", 1, {Add(Fact(0)), Add(Goal({0})), Expect(false, {0})}},
    {"goal added before the fact", 1, {Add(Goal({0})), Add(Fact(0)), Expect(false, {0})}},
    {"goal body never fully derived", 2, {Add(Fact(0)), Add(Goal({0, 1})), Expect(true, {0})}},
    {"goal without any derived body", 2, {Add(Goal({1})), Expect(true, {})}},
    {"hyper-arc needs both facts", 3,
     {Add(Fact(0)), Add(Fact(1)), Add(Rule({0, 1}, 2)), Expect(true, {0, 1, 2})}},
    {"hyper-arc added before its facts", 3,
     {Add(Rule({0, 1}, 2)), Add(Fact(0)), Add(Fact(1)), Expect(true, {0, 1, 2})}},
    {"facts in the other order", 3,
     {Add(Fact(1)), Add(Fact(0)), Add(Rule({0, 1}, 2)), Expect(true, {1, 0, 2})}},
    {"hyper-arc with one fact only", 3, {Add(Fact(0)), Add(Rule({0, 1}, 2)), Expect(true, {0})}},
    {"chain in chain order", 5,
     {Add(Fact(0)), Add(Rule({0}, 1)), Add(Rule({1}, 2)), Add(Rule({2}, 3)), Add(Rule({3}, 4)),
      Expect(true, {0, 1, 2, 3, 4})}},
    {"chain added backwards", 5,
     {Add(Rule({3}, 4)), Add(Rule({2}, 3)), Add(Rule({1}, 2)), Add(Rule({0}, 1)), Add(Fact(0)),
      Expect(true, {0, 1, 2, 3, 4})}},
    {"chain broken by a removal", 4,
     {Add(Fact(0)), Add(Rule({0}, 1)), Add(Rule({1}, 2)), Add(Rule({2}, 3)), Add(Goal({3})),
      Expect(false, {0, 1, 2, 3}), Rem(Rule({1}, 2)), Expect(true, {0, 1}),
      Add(Rule({1}, 2)), Expect(false, {0, 1, 2, 3})}},
    {"removal of each kind", 3,
     {Add(Fact(0)), Add(Fact(1)), Add(Rule({0, 1}, 2)), Add(Goal({2})), Add(Goal({0, 2})),
      Expect(false, {0, 1, 2}), Rem(Goal({2})), Expect(false, {0, 1, 2}), Rem(Goal({0, 2})),
      Expect(true, {0, 1, 2}), Rem(Rule({0, 1}, 2)), Expect(true, {0, 1}), Rem(Fact(1)),
      Expect(true, {0}), Rem(Fact(0)), Expect(true, {})}},
    {"depth first: direct heads before arcs", 4,
     {Add(Fact(1)), Add(Fact(0)), Add(Rule({0, 1}, 3)), Add(Rule({0}, 2)),
      Expect(true, {1, 0, 2, 3})}},
    {"depth first: a subtree ends before its sibling", 5,
     {Add(Fact(0)), Add(Rule({0}, 1)), Add(Rule({0}, 2)), Add(Rule({1}, 3)), Add(Rule({2}, 4)),
      Expect(true, {0, 1, 3, 2, 4})}},
    {"arcs in the order they were added", 5,
     {Add(Rule({0, 1}, 3)), Add(Rule({0, 2}, 4)), Add(Fact(1)), Add(Fact(2)), Add(Fact(0)),
      Expect(true, {1, 2, 0, 3, 4})}},
    {"propagation goes on past the contradiction", 3,
     {Add(Fact(0)), Add(Goal({0})), Add(Rule({0}, 1)), Add(Rule({1}, 2)),
      Expect(false, {0, 1, 2})}},
    {"two goals fire", 2,
     {Add(Fact(0)), Add(Goal({0})), Add(Rule({0}, 1)), Add(Goal({1})), Expect(false, {0, 1})}},
    {"each variable derived once", 3,
     {Add(Fact(0)), Add(Fact(0)), Add(Rule({0}, 1)), Add(Rule({0}, 2)), Add(Rule({2}, 1)),
      Add(Rule({1}, 0)), Add(Rule({1, 2}, 0)), Expect(true, {0, 1, 2})}},
    {"head inside its own body", 2,
     {Add(Rule({0}, 0)), Add(Rule({0, 1}, 1)), Expect(true, {}), Add(Fact(1)),
      Expect(true, {1})}},
    {"equal clauses give two arcs", 3,
     {Add(Fact(0)), Add(Fact(1)), Add(Rule({0, 1}, 2)), Add(Rule({0, 1}, 2)), Add(Goal({2})),
      Add(Goal({2})), Rem(Rule({0, 1}, 2)), Rem(Goal({2})), Expect(false, {0, 1, 2}),
      Rem(Rule({0, 1}, 2)), Expect(true, {0, 1})}},
    {"equal facts and direct arcs", 2,
     {Add(Fact(0)), Add(Fact(0)), Add(Rule({0}, 1)), Add(Rule({0}, 1)), Rem(Fact(0)),
      Rem(Rule({0}, 1)), Expect(true, {0, 1}), Rem(Rule({0}, 1)), Expect(true, {0}),
      Rem(Fact(0)), Expect(true, {})}},
    {"same body, other head kept", 4,
     {Add(Fact(0)), Add(Fact(1)), Add(Rule({0, 1}, 2)), Add(Goal({0, 1})), Add(Rule({0, 1}, 3)),
      Rem(Goal({0, 1})), Rem(Rule({0, 1}, 2)), Expect(true, {0, 1, 3})}},
    {"solving again gives the same", 2,
     {Add(Fact(0)), Add(Rule({0}, 1)), Add(Goal({1})), Expect(false, {0, 1}),
      Expect(false, {0, 1})}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class HornEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(HornEdgeTest, SolvesAsExpected) {
  const EdgeCase& c = GetParam();
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(c.vars);
  // Counts the solves within a case, so that a failure message tells which of several SOLVE steps
  // went wrong.
  int solve = 0;
  for (const Step& s : c.steps) {
    switch (s.kind) {
      case Step::ADD: HornCheckerAI::AddClause(s.clause); break;
      case Step::REMOVE: HornCheckerAI::RemoveClause(s.clause); break;
      case Step::SOLVE: {
        std::vector<int> derived = {-7};  // emptied by Solve
        EXPECT_EQ(HornCheckerAI::Solve(derived), s.sat) << "solve #" << solve;
        EXPECT_EQ(derived, s.derived) << "solve #" << solve;
        ++solve;
        break;
      }
    }
  }
  // The solver is used without an object, so its state outlives the test. The checks above are
  // EXPECTs, which do not return early, so this line is reached after a mismatch too.
  HornCheckerAI::Reset();
}

INSTANTIATE_TEST_SUITE_P(Table, HornEdgeTest, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<EdgeCase>& i) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, and they must be unique. Every other character becomes an
                           // underscore: "hyper-arc needs both facts" turns into
                           // "hyper_arc_needs_both_facts". Two case names that differ only in
                           // punctuation would therefore collide.
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(HornTest, SplitDividesBodyAndHead) {
  std::pair<HornCheckerAI::VarSet, HornCheckerAI::VarSet> d;
  // The even literals 2, 8 and 12 give body variables 0, 3 and 5 (l / 2 - 1); the odd literal 5
  // gives head 1 ((5 - 1) / 2 - 1).
  HornCheckerAI::Split({2, 5, 8, 12}, d);
  EXPECT_EQ(d.first, (HornCheckerAI::VarSet{0, 3, 5}));
  EXPECT_EQ(d.second, (HornCheckerAI::VarSet{1}));
  std::pair<HornCheckerAI::VarSet, HornCheckerAI::VarSet> g;
  HornCheckerAI::Split({4, 6}, g);
  EXPECT_EQ(g.first, (HornCheckerAI::VarSet{1, 2}));
  EXPECT_TRUE(g.second.empty());
}

TEST(HornTest, ClauseKindsLandInTheirLists) {
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(4);
  HornCheckerAI::AddClause(Fact(2));
  HornCheckerAI::AddClause(Rule({1}, 3));
  HornCheckerAI::AddClause(Rule({0, 1}, 2));
  HornCheckerAI::AddClause(Goal({3}));
  // Special node 0 stands in for the empty body: the facts are its direct heads. Special node 1 is
  // the head of every goal's arc, so reaching it means a contradiction.
  HornNode& fals = HornCheckerAI::specials.at(0);
  HornNode& tru = HornCheckerAI::specials.at(1);
  auto& s = HornCheckerAI::simples;
  ASSERT_EQ(fals.directHeads, std::vector<HornNode*>{&s.at(2)});
  // A rule with a single body variable is stored as a direct edge between two nodes and makes no
  // hyper-arc.
  ASSERT_EQ(s.at(1).directHeads, std::vector<HornNode*>{&s.at(3)});
  // The two entries are the bodies {0,1} and {3}. A goal gets a hyper-arc even when its body has
  // just one variable.
  ASSERT_EQ(HornCheckerAI::hyperArcs.size(), 2u);
  HyperArc& rule = HornCheckerAI::hyperArcs.at({0, 1}).front();
  HyperArc& goal = HornCheckerAI::hyperArcs.at({3}).front();
  EXPECT_EQ(rule.heads, std::vector<HornNode*>{&s.at(2)});
  EXPECT_EQ(goal.heads, std::vector<HornNode*>{&tru});
  // An arc is listed at each of its body nodes, and these lists hold its address. Adding and
  // removing must therefore keep hyperArcs and bodyArcs in step.
  EXPECT_EQ(s.at(0).bodyArcs, std::vector<HyperArc*>{&rule});
  EXPECT_EQ(s.at(1).bodyArcs, std::vector<HyperArc*>{&rule});
  EXPECT_EQ(s.at(3).bodyArcs, std::vector<HyperArc*>{&goal});
  // Removal leaves the entry with an empty list.
  HornCheckerAI::RemoveClause(Goal({3}));
  // From here on the reference named goal must not be used, because its arc has been taken out of
  // this list.
  EXPECT_TRUE(HornCheckerAI::hyperArcs.at({3}).empty());
  EXPECT_TRUE(s.at(3).bodyArcs.empty());
  // Solving touches no list.
  std::vector<int> derived;
  EXPECT_TRUE(HornCheckerAI::Solve(derived));
  // Only the fact 2 is derived: rule 1->3 lacks 1, and rule {0,1}->2 lacks both of its body
  // variables.
  EXPECT_EQ(derived, (std::vector<int>{2}));
  EXPECT_EQ(fals.directHeads.size(), 1u);
  EXPECT_EQ(HornCheckerAI::hyperArcs.at({0, 1}).size(), 1u);
  HornCheckerAI::Reset();
}

TEST(HornTest, SetVarNumKeepsExistingNodes) {
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(2);
  HornCheckerAI::AddClause(Fact(0));
  HornCheckerAI::AddClause(Rule({0}, 1));
  // Other nodes' lists hold node addresses, here the one of variable 1 in the direct heads of
  // variable 0. Growing the variable count must not move existing nodes, or those pointers would
  // dangle.
  HornNode* one = &HornCheckerAI::simples.at(1);
  // Repeating the current count is allowed and changes nothing; only a smaller count is an error,
  // as the fatal cases check.
  HornCheckerAI::SetVarNum(2);
  HornCheckerAI::SetVarNum(5);
  EXPECT_EQ(HornCheckerAI::simples.size(), 5u);
  EXPECT_EQ(&HornCheckerAI::simples.at(1), one);
  HornCheckerAI::AddClause(Rule({1, 0}, 4));
  std::vector<int> derived;
  EXPECT_TRUE(HornCheckerAI::Solve(derived));
  // The old clauses yield 0 and 1, and together these complete the arc to 4, a node that exists
  // only since the second growth.
  EXPECT_EQ(derived, (std::vector<int>{0, 1, 4}));
  HornCheckerAI::Reset();
}

TEST(HornTest, ResetEmptiesTheConstantsLists) {
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(3);
  HornCheckerAI::AddClause(Fact(0));
  HornCheckerAI::AddClause(Rule({0}, 1));
  HornCheckerAI::AddClause(Goal({1, 2}));
  HornCheckerAI::Reset();
  EXPECT_TRUE(HornCheckerAI::simples.empty());
  EXPECT_TRUE(HornCheckerAI::hyperArcs.empty());
  // Reset keeps the two special nodes but must clear their lists: an entry left over from Fact(0)
  // would point to a node that is gone from simples.
  ASSERT_EQ(HornCheckerAI::specials.size(), 2u);
  for (const auto& e : HornCheckerAI::specials) {
    EXPECT_TRUE(e.second.directHeads.empty()) << e.first;
    EXPECT_TRUE(e.second.bodyArcs.empty()) << e.first;
  }
  // Usable again without dangling references, and after Initialize too.
  HornCheckerAI::SetVarNum(2);
  std::vector<int> derived;
  EXPECT_TRUE(HornCheckerAI::Solve(derived));
  EXPECT_TRUE(derived.empty());
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(1);
  HornCheckerAI::AddClause(Fact(0));
  HornCheckerAI::AddClause(Goal({0}));
  EXPECT_FALSE(HornCheckerAI::Solve(derived));
  EXPECT_EQ(derived, std::vector<int>{0});
  HornCheckerAI::Reset();
}

// Deeper than any call stack would allow for a recursive propagation.
TEST(HornTest, LongChainIsDerivedInOrder) {
  const int n = 300000;
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(n);
  // Added from the far end, so insertion order is the reverse of derivation order. Nothing can be
  // derived until Fact(0) arrives last and sets off the whole chain, ending in the goal on n - 1.
  for (int i = n - 1; i > 0; --i) HornCheckerAI::AddClause(Rule({i - 1}, i));
  HornCheckerAI::AddClause(Goal({n - 1}));
  HornCheckerAI::AddClause(Fact(0));
  std::vector<int> derived;
  EXPECT_FALSE(HornCheckerAI::Solve(derived));
  // An ASSERT, because the loop below indexes derived up to n - 1.
  ASSERT_EQ(derived.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(derived[i], i);
  HornCheckerAI::Reset();
}

struct FatalCase {
  const char* name;
  std::function<void()> body;
  const char* message;  // the function whose check fails
};

// Needs no matching Reset: the bodies that call it run in the death test's child process, so the
// parent's solver state stays untouched.
void Fresh(int vars) {
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(vars);
}

// In each body the last call is the one that must die. Facts and one-variable rules live in
// direct-head lists and fail in EraseFirst; goals and longer rules are hyper-arcs and fail in
// EraseArc.
const FatalCase kFatalCases[] = {
    {"second removal of a fact",
     [] { Fresh(1); HornCheckerAI::AddClause(Fact(0)); HornCheckerAI::RemoveClause(Fact(0));
          HornCheckerAI::RemoveClause(Fact(0)); }, "EraseFirst"},
    {"second removal of a direct arc",
     [] { Fresh(2); HornCheckerAI::AddClause(Rule({0}, 1)); HornCheckerAI::RemoveClause(Rule({0}, 1));
          HornCheckerAI::RemoveClause(Rule({0}, 1)); }, "EraseFirst"},
    {"second removal of a hyper-arc",
     [] { Fresh(3); HornCheckerAI::AddClause(Rule({0, 1}, 2));
          HornCheckerAI::RemoveClause(Rule({0, 1}, 2));
          HornCheckerAI::RemoveClause(Rule({0, 1}, 2)); }, "EraseArc"},
    {"second removal of a goal",
     [] { Fresh(1); HornCheckerAI::AddClause(Goal({0})); HornCheckerAI::RemoveClause(Goal({0}));
          HornCheckerAI::RemoveClause(Goal({0})); }, "EraseArc"},
    {"removal of a goal that was never added",
     [] { Fresh(2); HornCheckerAI::RemoveClause(Goal({0, 1})); }, "EraseArc"},
    {"removal of a goal where only a rule has the body",
     [] { Fresh(3); HornCheckerAI::AddClause(Rule({0, 1}, 2));
          // The body {0,1} has an entry here, but its only arc leads to variable 2. Matching the
          // body alone is not enough for a removal; the head has to agree too.
          HornCheckerAI::RemoveClause(Goal({0, 1})); }, "EraseArc"},
    {"removal of a rule with another head",
     [] { Fresh(3); HornCheckerAI::AddClause(Rule({0}, 1)); HornCheckerAI::RemoveClause(Rule({0}, 2)); },
     "EraseFirst"},
    {"two positive literals", [] { Fresh(2); HornCheckerAI::AddClause({Pos(0), Pos(1)}); }, "Split"},
    {"literal below 2", [] { Fresh(2); HornCheckerAI::AddClause({1, Pos(1)}); }, "Split"},
    {"smaller variable count", [] { Fresh(3); HornCheckerAI::SetVarNum(2); }, "SetVarNum"},
    {"variable beyond the count", [] { Fresh(2); HornCheckerAI::AddClause(Rule({0, 2}, 1)); }, "Simple"},
    {"head beyond the count", [] { Fresh(2); HornCheckerAI::AddClause(Fact(2)); }, "Simple"},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

// googletest runs suites whose names end in DeathTest before the others, so the suffix matters.
class HornFatalDeathTest : public testing::TestWithParam<FatalCase> {};

TEST_P(HornFatalDeathTest, IsAnInternalError) {
  const FatalCase& c = GetParam();
  // The function name must stand directly before ": Assertion", so a crash or a failed check in
  // some other function does not pass the test.
  EXPECT_DEATH(FatalOnStdout(c.body), std::string(c.message) + ": Assertion") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, HornFatalDeathTest, testing::ValuesIn(kFatalCases),
                         [](const testing::TestParamInfo<FatalCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Recursive propagation over the live clauses in the order they were
// added; a removal drops the first equal live clause.
class Reference {
 public:
  void Add(const Clause& c) { live.push_back(c); }
  // Which of several equal clauses goes matters for the order: from A, B, A this leaves B, A. The
  // ASSERT returns before erase could be given the end iterator.
  void Remove(const Clause& c) {
    auto it = std::find(live.begin(), live.end(), c);
    ASSERT_NE(it, live.end());
    live.erase(it);
  }
  const std::vector<Clause>& Live() const { return live; }

  // Rebuilds the whole graph from the live clauses on each call, so no state carries over from
  // earlier solves or a smaller variable count. Variables take nodes 0 to vars - 1, followed by
  // the two constants.
  bool Solve(int vars, std::vector<int>& derived) {
    tru = vars;
    fals = vars + 1;
    nodes.assign(vars + 2, Node());
    arcs.clear();
    for (const Clause& c : live) {
      std::vector<int> body;
      int head = -1;
      for (int l : c) {
        if (l % 2 == 0)
          body.push_back(l / 2 - 1);
        else
          head = (l - 1) / 2 - 1;
      }
      // Tested before the body size, so a goal with one body variable still becomes an arc to tru
      // and not a direct edge. The body must not be empty, since an arc that no node lists never
      // fires.
      if (head < 0) {
        NewArc(body, tru);
      } else if (body.empty()) {
        nodes[fals].direct.push_back(head);
      } else if (body.size() == 1) {
        nodes[body[0]].direct.push_back(head);
      } else {
        NewArc(body, head);
      }
    }
    nodes[fals].value = 0;
    derived.clear();
    out = &derived;
    for (int h : nodes[fals].direct) VisitNode(h);
    // tru still holding its initial 1 means that no goal body was fully derived, so the clauses
    // are satisfiable.
    return nodes[tru].value == 1;
  }

 private:
  struct Node {
    // 1 means not yet derived, 0 means derived.
    int value = 1;
    std::vector<int> direct, arcs;
  };
  struct Arc {
    // Number of body variables still to be derived; the arc fires when it drops to 0.
    int count;
    int head;
  };
  void NewArc(const std::vector<int>& body, int head) {
    arcs.push_back({static_cast<int>(body.size()), head});
    // Arcs are stored by index because the vector may reallocate as it grows. Appending keeps each
    // node's arcs in the order the clauses were added.
    for (int b : body) nodes[b].arcs.push_back(static_cast<int>(arcs.size()) - 1);
  }
  void VisitNode(int n) {
    if (nodes[n].value == 0) return;
    // Marked before descending, so cycles such as 0->1->0 end, and each variable is reported once.
    nodes[n].value = 0;
    if (n != tru) out->push_back(n);
    // Direct heads are followed to the end of their subtrees before the node's arcs are looked at;
    // the solver must produce this same order.
    for (int m : nodes[n].direct) VisitNode(m);
    for (int a : nodes[n].arcs) VisitArc(a);
  }
  void VisitArc(int a) {
    if (arcs[a].count == 0) return;
    // For {0,1}->2 the count goes from 2 to 1 when 0 is derived and to 0 when 1 is, so the head is
    // visited from the last body variable.
    if (--arcs[a].count == 0) VisitNode(arcs[a].head);
  }

  std::vector<Clause> live;
  std::vector<Node> nodes;
  std::vector<Arc> arcs;
  std::vector<int>* out = nullptr;
  int tru = 0, fals = 0;
};

// The least model by naive iteration, and whether a goal holds in it.
bool LeastModel(const std::vector<Clause>& clauses, std::set<int>& model) {
  model.clear();
  bool changed = true;
  bool goal = false;
  // The model only grows, so a goal found early stays violated, and the last pass, which adds
  // nothing, sees every clause against the final model. Facts have an empty body and enter in the
  // first pass.
  while (changed) {
    changed = false;
    for (const Clause& c : clauses) {
      bool body = true;
      int head = -1;
      for (int l : c) {
        if (l % 2 == 0)
          body = body && model.count(l / 2 - 1) > 0;
        else
          head = (l - 1) / 2 - 1;
      }
      if (!body) continue;
      if (head < 0)
        goal = true;
      else if (model.insert(head).second)
        changed = true;
    }
  }
  // True means satisfiable, the same sense as the result of Solve.
  return !goal;
}

// Chains, facts, random bodies with or without a head, repeated clauses,
// and removals between solves; more variables in later rounds.
TEST(HornTest, ExplicitStackMatchesRecursiveReference) {
  bool sawSat = false, sawUnsat = false;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    // Returns 0 to k - 1; k must be positive. Taking the remainder directly makes the draws for a
    // seed the same with every standard library, which the standard's distributions do not
    // promise.
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    Reference ref;
    HornCheckerAI::Initialize();
    int vars = 10 + pick(150);
    HornCheckerAI::SetVarNum(vars);
    // Both sides must receive the clauses in the same order, because the derivation orders are
    // compared exactly.
    auto add = [&](const Clause& c) {
      HornCheckerAI::AddClause(c);
      ref.Add(c);
    };
    for (int round = 0; round < 5; ++round) {
      int batch = 5 + pick(3 * vars);
      for (int k = 0; k < batch; ++k) {
        // Out of 20: 0 and 1 add a fact, 2 and 3 a chain, 4 repeats a live clause, and the rest
        // build a random clause. A 4 with no live clause falls through to the random kind.
        int kind = pick(20);
        if (kind < 2) {
          add(Fact(pick(vars)));
        } else if (kind < 4) {
          int v = pick(vars);
          // Each rule starts at the previous rule's head. Variables are drawn with repetition, so
          // a chain can run back into itself and form a cycle.
          for (int len = pick(vars); len > 0; --len) {
            int w = pick(vars);
            add(Rule({v}, w));
            v = w;
          }
        } else if (kind < 5 && !ref.Live().empty()) {
          // The argument refers into the vector that Add appends to; push_back is required to
          // handle an element of its own vector.
          add(ref.Live()[pick(static_cast<int>(ref.Live().size()))]);
        } else {
          Clause c;
          for (int n = 1 + pick(4); n > 0; --n) c.insert(Neg(pick(vars)));
          // About one clause in 15 stays without a head and acts as a goal.
          if (pick(15) != 0) c.insert(Pos(pick(vars)));
          add(c);
        }
      }
      for (int r = pick(batch / 2 + 1); r > 0 && !ref.Live().empty(); --r) {
        // A copy, since Remove erases from the vector that Live refers to.
        Clause c = ref.Live()[pick(static_cast<int>(ref.Live().size()))];
        HornCheckerAI::RemoveClause(c);
        ref.Remove(c);
      }
      std::vector<int> got, want;
      bool sat = HornCheckerAI::Solve(got);
      bool refSat = ref.Solve(vars, want);
      ASSERT_EQ(sat, refSat) << "seed " << seed << " round " << round;
      ASSERT_EQ(got, want) << "seed " << seed << " round " << round;
      std::set<int> model;
      ASSERT_EQ(sat, LeastModel(ref.Live(), model)) << "seed " << seed << " round " << round;
      ASSERT_EQ(std::set<int>(got.begin(), got.end()), model)
          << "seed " << seed << " round " << round;
      // The set comparison above would hide a variable derived twice; equal sizes rule that out.
      ASSERT_EQ(got.size(), model.size()) << "seed " << seed << " round " << round;
      (sat ? sawSat : sawUnsat) = true;
      // Adds 0 to 19 variables while the clauses stay live, so later rounds mix old nodes with new
      // ones.
      vars += pick(20);
      HornCheckerAI::SetVarNum(vars);
    }
    HornCheckerAI::Reset();
  }
  // The generator must produce both outcomes for the comparison to mean much.
  EXPECT_TRUE(sawSat);
  EXPECT_TRUE(sawUnsat);
}

}  // namespace
