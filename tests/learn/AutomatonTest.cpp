// States, labels and transitions of the two automaton kinds, the text
// reader, runs of words, access sequences, printing and the written files.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DFA.h"
#include "LearnTestUtil.h"
#include "NFA.h"

namespace zorva {
namespace test {
namespace {

using States = std::set<state>;

// A kind other than DFAt gives an NFA, so the loops over {DFAt, NFAt} get one of each. The base
// class pointer lets one test body drive both kinds through the same calls.
std::unique_ptr<FA> Make(int kind) {
  if (kind == DFAt) return std::unique_ptr<FA>(new DFA());
  return std::unique_ptr<FA>(new NFA());
}

// ---------------------------------------------------------------- ids

struct IdStep {
  // The prefix "new " is four characters long and the test takes the name with substr(4), so "new
  // " on its own asks for a state with an empty name.
  const char* op;  // "new <name>" or "add"
  state id;
  const char* label;
};

// Ids and printed labels come from separate counters. Ids rise by one per created state from 1,
// while new_state uses up one label and addState two, showing the second. In the mixed case p
// takes T0, addState passes over T1 and shows T2, q takes T3, and asking for p again returns id 1
// without moving either counter.
TEST(AutomatonIds, IdsAndLabelsFollowCreation) {
  const std::vector<std::vector<IdStep>> cases = {
      // A name is looked up again; each new name uses one label.
      {{"new s", 1, "T0"}, {"new s", 1, "T0"}, {"new t", 2, "T1"}},
      // Empty names always create, and cannot be found again.
      {{"new ", 1, "T0"}, {"new ", 2, "T1"}, {"new x", 3, "T2"}},
      // addState uses up two labels per state.
      {{"add", 1, "T1"}, {"add", 2, "T3"}, {"add", 3, "T5"}},
      // Mixed: a name after addState takes the next free label.
      {{"new p", 1, "T0"}, {"add", 2, "T2"}, {"new q", 3, "T3"},
       {"new p", 1, "T0"}},
  };
  for (int kind : {DFAt, NFAt}) {
    for (size_t c = 0; c < cases.size(); ++c) {
      std::unique_ptr<FA> fa = Make(kind);
      EXPECT_EQ(fa->getStateCount(), 0);
      EXPECT_TRUE(fa->getInitStates().empty());
      // The alphabet of an empty automaton already holds the silent action, before any transition
      // is added.
      EXPECT_EQ(fa->I->alphabet, std::set<std::string>{"epsilon"});
      EXPECT_EQ(fa->getType(), kind);
      States made;
      for (const IdStep& s : cases[c]) {
        std::string op = s.op;
        // Zero is never an expected id, so a step that failed to set got could not pass the
        // comparison below.
        state got = 0;
        Out([&] {
          got = op == "add" ? fa->addState("ignored") : fa->new_state(op.substr(4));
        });
        EXPECT_EQ(got, s.id) << "kind " << kind << " case " << c << " " << op;
        EXPECT_EQ(fa->I->stateNames[got], s.label) << "case " << c << " " << op;
        // A set, because looking up a known name returns an id made before. The first case runs
        // three steps but makes two states, and the state count must agree with the distinct ids.
        made.insert(got);
      }
      EXPECT_EQ(fa->I->states, made);
      EXPECT_EQ(fa->getStateCount(), static_cast<int>(made.size()));
      // The empty name must stay out of the name table. If it were stored, a second request for it
      // would find the first state instead of creating a new one.
      EXPECT_EQ(fa->I->nameToState.count(""), 0u);
    }
  }
}

// The announcement shows the printed label and not the id, so the state with id 1 is reported as
// T0. A name already known prints nothing, which is how addTrans comes to announce "loc 2" but not
// "loc 1".
TEST(AutomatonIds, NfaAnnouncesNewStatesAndGivesThemASilentSelfLoop) {
  NFA n;
  EXPECT_EQ(Out([&] { n.new_state("loc 1"); }),
            "***************************adding for loc 1: id=T0\n");
  EXPECT_EQ(Out([&] { n.new_state("loc 1"); }), "");
  EXPECT_EQ(n.succs(1, "epsilon"), States{1});
  EXPECT_EQ(Out([&] { n.addTrans("loc 1", "loc 2", "a"); }),
            "***************************adding for loc 2: id=T1\n");
  EXPECT_EQ(n.succs(2, "epsilon"), States{2});
  EXPECT_EQ(n.succs(1, "a"), States{2});
  EXPECT_EQ(n.I->alphabet, (std::set<std::string>{"a", "epsilon"}));
  // A DFA prints nothing and has no self-loop.
  DFA d;
  EXPECT_EQ(Out([&] { d.new_state("x"); }), "");
  // Creating a DFA state adds no entry to trans. The file writer depends on this difference
  // between a state without an entry and one whose entry has no usable moves.
  EXPECT_TRUE(d.I->trans.empty());
}

TEST(AutomatonIds, ClearStartsTheNumberingAgainAndKeepsTheKind) {
  NFA n;
  Out([&] {
    n.addTrans("a", "b", "go");
    n.addInitState("a");
  });
  // No state 7 exists here. The map entry is a marker to show that clear leaves accessSeq alone
  // while it empties states, transitions, initial states and alphabet.
  n.accessSeq[7] = "kept";
  n.clear();
  EXPECT_EQ(n.getType(), NFAt);
  EXPECT_EQ(n.getStateCount(), 0);
  EXPECT_TRUE(n.I->trans.empty() && n.I->initStates.empty());
  EXPECT_EQ(n.I->alphabet, std::set<std::string>{"epsilon"});
  EXPECT_EQ(n.accessSeq[7], "kept");
  // The name "a" was in use before clear. Being announced again with id 1 and label T0 shows that
  // the name table and both counters were reset, not just the set of states.
  state s = 0;
  EXPECT_EQ(Out([&] { s = n.new_state("a"); }),
            "***************************adding for a: id=T0\n");
  EXPECT_EQ(s, 1);
}

// ----------------------------------------------------- isDeterministic

struct DetCase {
  const char* what;
  int kind;
  std::vector<std::vector<const char*>> trans;  // from, to, action
  bool deterministic;
};

// isDeterministic answers the question and also updates the type: an automaton found
// non-deterministic has type NFAt afterwards. A deterministic result does not promote an NFA, so
// the third row stays NFAt.
TEST(AutomatonKinds, IsDeterministic) {
  const std::vector<DetCase> cases = {
      {"two silent successors", NFAt, {{"p", "q", "epsilon"}}, false},
      {"two successors on a", NFAt, {{"p", "q", "a"}, {"p", "r", "a"}}, false},
      {"one successor per action besides the self-loops", NFAt,
       {{"p", "q", "a"}, {"q", "p", "b"}}, true},
      {"a candidate", DFAt, {{"p", "q", "a"}, {"q", "p", "b"}, {"q", "q", "a"}}, true},
      {"epsilon to another state", DFAt, {{"p", "q", "epsilon"}}, true},
  };
  for (const DetCase& c : cases) {
    std::unique_ptr<FA> fa = Make(c.kind);
    Out([&] {
      for (const auto& t : c.trans) fa->addTrans(t[0], t[1], t[2]);
      // This state has no moves of its own. In an NFA its silent self-loop already gives it an
      // entry in trans, but in a DFA the entry can come only from the walk, which the last loop
      // checks.
      fa->new_state("lonely");
    });
    // Every NFA state has its silent self-loop, so one more silent step
    // makes two successors.
    EXPECT_EQ(fa->isDeterministic(), c.deterministic) << c.what;
    EXPECT_EQ(fa->getType(), c.deterministic ? c.kind : NFAt) << c.what;
    // The walk leaves an entry for every state, even one without moves.
    for (state s : fa->I->states) EXPECT_EQ(fa->I->trans.count(s), 1u) << c.what;
  }
}

// ------------------------------------------------------ DFA new_trans

TEST(DfaTransitions, NewTransRules) {
  DFA d;
  // The two names are new, so p is id 1 and q is id 2.
  state p = d.new_state("p"), q = d.new_state("q");
  // A silent self-loop is never stored, not even as an entry.
  d.new_trans(p, p, "epsilon");
  EXPECT_TRUE(d.I->trans.empty());
  // A silent step to another state is an ordinary transition.
  d.new_trans(p, q, "epsilon");
  EXPECT_EQ(d.succs(p, "epsilon"), States{q});
  d.new_trans(p, q, "a");
  // Adding the same move twice is allowed and leaves a single target. What new_trans refuses is a
  // second, different target for an action, as the death check below shows with p to p on a.
  d.new_trans(p, q, "a");
  EXPECT_EQ(d.succs(p, "a"), States{q});
  EXPECT_EQ(d.I->alphabet, (std::set<std::string>{"a", "epsilon"}));
  EXPECT_EQ(d.next(p, "a"), q);
  // next treats epsilon as staying in place, even though p has a stored silent step to q, while
  // succs reports that stored step. Callers that need the stored silent target have to use succs.
  EXPECT_EQ(d.next(p, "epsilon"), p);
  // Zero stands for no move, which works because ids begin at 1. The lookup is not read-only: it
  // leaves an empty entry for a under q.
  EXPECT_EQ(d.next(q, "a"), 0);
  EXPECT_EQ(d.I->trans[q].count("a"), 1u);  // next made the entry
  // The death checks run their statement in a child process, so the aborted call leaves d
  // unchanged for the lines that follow.
  EXPECT_DEATH(d.new_trans(p, p, "a"), "Assertion `false' failed");
  std::set<std::string> seqs;
  EXPECT_DEATH(d.getAccessSeq(seqs), "Assertion `false' failed");
}

// ------------------------------------------------------------ reader

using DfaReader = InScratchDir;

struct ReadCase {
  const char* what;
  const char* text;
  std::map<std::string, std::string> labels;  // file name -> printed name
  std::vector<std::vector<const char*>> trans;  // from, action, to (file names)
  const char* init;
};

// A line holds a source state followed by pairs of action and target, so "s0 a s1 b s0" gives two
// moves. Reading stops at a line that is exactly "end". With a trailing blank the word is a source
// state like any other, which is why "end" gets label T2 in the second case, and x after the real
// end gets none.
TEST_F(DfaReader, ReadsStatesAndTransitions) {
  const std::vector<ReadCase> cases = {
      {"two states, three moves", "s0 a s1 b s0\ns1 a s1\nend\n",
       {{"s0", "T0"}, {"s1", "T1"}},
       {{"s0", "a", "s1"}, {"s0", "b", "s0"}, {"s1", "a", "s1"}},
       "s0"},
      {"a trailing blank does not end", "s0 a s1\nend \ns1 b end\nend\nx y z\n",
       {{"s0", "T0"}, {"s1", "T1"}, {"end", "T2"}},
       {{"s0", "a", "s1"}, {"s1", "b", "end"}},
       "s0"},
      {"no end line: up to the end of the file", "p a q\nq b p",
       {{"p", "T0"}, {"q", "T1"}},
       {{"p", "a", "q"}, {"q", "b", "p"}},
       "p"},
      {"repeats, silent self-loops, lone sources and blank lines",
       "p a q\n\n  \np a q epsilon p epsilon r\nlone\nend\n",
       {{"p", "T0"}, {"q", "T1"}, {"r", "T2"}, {"lone", "T3"}},
       {{"p", "a", "q"}, {"p", "epsilon", "r"}},
       "p"},
      {"order of first appearance, tabs as blanks", "b\tx a y c\na z b\nend",
       {{"b", "T0"}, {"a", "T1"}, {"c", "T2"}},
       {{"b", "x", "a"}, {"b", "y", "c"}, {"a", "z", "b"}},
       "b"},
  };
  for (const ReadCase& c : cases) {
    Write("aut.txt", c.text);
    // The constructor takes a char pointer that is not const, so the name sits in a writable array
    // here.
    char file[] = "aut.txt";
    DFA d(file, 0);
    std::map<std::string, std::string> labels;
    for (const auto& e : d.I->nameToState) labels[e.first] = d.I->stateNames[e.second];
    EXPECT_EQ(labels, c.labels) << c.what;
    // Moves are compared by file name and not by id, and as sets. A repeated line such as "p a q"
    // must therefore leave one move, and the silent self-loop on p must leave none.
    std::set<std::vector<std::string>> want, got;
    for (const auto& t : c.trans) want.insert({t[0], t[1], t[2]});
    // Turns the name table round to get from an id back to its file name. This works because each
    // state the reader makes carries a distinct, non-empty name.
    std::map<state, std::string> name;
    for (const auto& e : d.I->nameToState) name[e.second] = e.first;
    for (const auto& from : d.I->trans)
      for (const auto& on : from.second)
        for (state to : on.second) got.insert({name[from.first], on.first, name[to]});
    EXPECT_EQ(got, want) << c.what;
    // The initial state is the source named first in the file; no separate mark in the text
    // selects it.
    EXPECT_EQ(d.getInitStates(), States{d.I->nameToState.at(c.init)}) << c.what;
    EXPECT_EQ(d.getType(), DFAt);
  }
  // Any other flag leaves the automaton empty without reading.
  DFA skipped(const_cast<char*>("no such file"), 1);
  // With flag 0 a missing file ends the process, as the next test shows, so getting here with no
  // states proves the file was not opened.
  EXPECT_EQ(skipped.getStateCount(), 0);
}

// Lines are counted from 1 and blank ones count too. If the text runs out without a state line,
// the number is that of the last line read: 2 for two blank lines and 0 for an empty file. In a
// conflict the stored target is named before the new one, and the two moves may stand on different
// lines, as in the third case.
TEST_F(DfaReader, ReportsBadFilesWithFileAndLine) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"s0 a s1\ns1 b\nend\n", "ERROR: bad.txt:2: action b has no target state ...\n"},
      {"s0 a s1 a s0\n", "ERROR: bad.txt:1: action a from s0 leads to both s1 and s0 ...\n"},
      {"s0 a s1\ns1 c s0\ns0 a s2\n",
       "ERROR: bad.txt:3: action a from s0 leads to both s1 and s2 ...\n"},
      {"end\ns0 a s1\n",
       "ERROR: bad.txt:1: automaton file has no state line before its end ...\n"},
      {"", "ERROR: bad.txt:0: automaton file has no state line ...\n"},
      {"\n \n", "ERROR: bad.txt:2: automaton file has no state line ...\n"},
  };
  for (const auto& c : cases) {
    Write("bad.txt", c.first);
    EXPECT_EXIT(Fatally([] { DFA d(const_cast<char*>("bad.txt"), 0); }),
                testing::ExitedWithCode(1), Lit(c.second))
        << c.first;
  }
  EXPECT_EXIT(Fatally([] { DFA d(const_cast<char*>("missing.txt"), 0); }),
              testing::ExitedWithCode(1),
              Lit("ERROR: cannot open automaton file missing.txt ...\n"));
}

// ----------------------------------------------------------- accepts

TEST(DfaRuns, AcceptsPrintsOneLine) {
  // A DFA takes a word when each action has a move from where the last one ended, whatever states
  // are final. For "a epsilon b" the run goes from p to q, stays in q on epsilon and returns to p.
  // For "a a" it reaches q, which has no a, and the word is rejected.
  DFA d;
  state p = d.new_state("p"), q = d.new_state("q");
  d.addInitState(p);
  d.new_trans(p, q, "a");
  d.new_trans(q, p, "b");
  d.I->finalStates.insert(p);  // ignored by accepts
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},          {"a", true},        {"a b a", true},
      {"a epsilon b", true}, {"b", false},     {"a a", false},
      {"a b c", false},    {"  a   b ", true},
  };
  for (const auto& c : cases) {
    // Starting from the opposite answer means a call that never set r would fail the comparison.
    bool r = !c.second;
    std::string out = Out([&] { r = d.accepts(c.first); });
    EXPECT_EQ(r, c.second) << c.first;
    // The word is printed exactly as passed in, extra blanks included, although the run ignores
    // them.
    EXPECT_EQ(out, "path " + c.first + (c.second ? " accepted.\n" : " rejected.\n"));
  }
  // Without an initial state even the empty word is rejected. An NFA answers this case
  // differently: see the end of the NFA run test.
  DFA none;
  bool r = true;
  EXPECT_EQ(Out([&] { r = none.accepts(""); }), "path  rejected.\n");
  EXPECT_FALSE(r);
}

// --------------------------------------------------------------- NFA

struct ClosureCase {
  const char* what;
  std::vector<std::vector<state>> silent;  // from, to
  States from, closure;
};

TEST(NfaClosure, SilentClosureEndsOnCycles) {
  const std::vector<ClosureCase> cases = {
      {"two-state cycle", {{1, 2}, {2, 1}}, {1}, {1, 2}},
      {"cycle behind a chain", {{1, 2}, {2, 3}, {3, 4}, {4, 2}}, {1}, {1, 2, 3, 4}},
      {"entered in the middle", {{1, 2}, {2, 3}, {3, 4}, {4, 2}}, {3}, {2, 3, 4}},
      {"diamond", {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {1}, {1, 2, 3, 4}},
      {"several sources", {{1, 2}, {3, 4}}, {1, 3}, {1, 2, 3, 4}},
      {"nothing silent", {}, {2}, {2}},
      {"empty start", {{1, 2}}, {}, {}},
  };
  for (const ClosureCase& c : cases) {
    NFA n;
    Out([&] {
      // Each of these states also gets its own silent self-loop, so the closure meets cycles of
      // length one in all rows, on top of those the table adds.
      for (int i = 1; i <= 4; ++i) n.new_state("s" + std::to_string(i));
    });
    for (const auto& t : c.silent) n.new_trans(t[0], t[1], "epsilon");
    n.new_trans(2, 3, "a");  // other actions are not followed
    // 99 is no state of this automaton. It shows that the closure inserts into the caller's set,
    // so a caller that wants just the closure must pass an empty one, as the single-state check
    // does.
    States out{99};
    n.computeActionClosure("epsilon", c.from, out);
    States want = c.closure;
    want.insert(99);  // out is added to, not replaced
    EXPECT_EQ(out, want) << c.what;
    if (c.from.size() == 1) {
      States one;
      n.computeStateClosure("epsilon", *c.from.begin(), one);
      EXPECT_EQ(one, c.closure) << c.what;
    }
  }
  NFA n;
  States out;
  // The closure is defined for epsilon alone. Any move on a is refused by an assertion, even with
  // an empty set of sources.
  EXPECT_DEATH(n.computeActionClosure("a", {}, out), "Assertion `false' failed");
}

// A word is taken if at least one run can follow it. After a the automaton may be in x or y, and
// silently in w, so both "a b" and "a c c" pass. "a b c" fails because b leaves just z and,
// silently, i, and neither has a c. After "a c" only w is left, so a following b fails.
TEST(NfaRuns, AcceptsFollowsSomeRun) {
  NFA n;
  Out([&] {
    n.addInitState("i");
    n.addTrans("i", "x", "a");
    n.addTrans("i", "y", "a");
    n.addTrans("x", "z", "b");
    n.addTrans("y", "w", "epsilon");
    n.addTrans("w", "w", "c");
    n.addTrans("z", "i", "epsilon");
  });
  const std::vector<std::pair<const char*, bool>> cases = {
      {"", true},         {"a", true},          {"a b", true},    {"a c c", true},
      {"a b a b", true},  {"a b c", false},     {"b", false},     {"a epsilon b", true},
      {"epsilon", true},  {"a c b", false},     {"a b epsilon a c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(n.accepts(c.first), c.second) << c.first;
  // Unlike the DFA version, this accepts prints nothing.
  EXPECT_EQ(Out([&] { n.accepts("a b"); }), "");
  NFA none;
  Out([&] { none.addTrans("p", "q", "a"); });
  // With no initial state the empty word still passes, but any written action fails, even
  // "epsilon", because there is no state to take the step from.
  EXPECT_TRUE(none.accepts(""));
  EXPECT_FALSE(none.accepts("a"));
  EXPECT_FALSE(none.accepts("epsilon"));
}

TEST(NfaAccess, AccessSequencesAlongTheDepthFirstWalk) {
  NFA n;
  Out([&] {
    for (int i = 1; i <= 4; ++i) n.new_state("s" + std::to_string(i));
  });
  n.addInitState(1);
  n.new_trans(1, 2, "a");
  n.new_trans(2, 3, "b");
  n.new_trans(2, 4, "epsilon");
  // The set is added to, so "kept" survives. The empty word of the initial state is recorded as
  // "epsilon" in accessSeq but does not go into the set, and the silent step to state 4 repeats
  // the word "a" of state 2.
  std::set<std::string> seqs{"kept"};
  n.getAccessSeq(seqs);
  EXPECT_EQ(seqs, (std::set<std::string>{"kept", "a", "a b"}));
  EXPECT_EQ(n.accessSeq,
            (std::map<state, std::string>{{1, "epsilon"}, {2, "a"}, {3, "a b"}, {4, "a"}}));
  // Each state keeps the word of the first path that met it (a before b);
  // an initial state reached earlier gets "epsilon" again.
  NFA m;
  Out([&] {
    for (int i = 1; i <= 5; ++i) m.new_state("s" + std::to_string(i));
  });
  // The walk from 1 takes a first: 3 gets "a", 4 gets "a d" and 5 gets "a" over the silent step.
  // Then b gives 2 its word, and its c finds 3 already met. When 3 comes up as an initial state
  // its word becomes "epsilon", but the states behind it keep theirs, so 4 stays at "a d" and does
  // not become "d".
  m.addInitState(1);
  m.addInitState(3);
  m.new_trans(1, 2, "b");
  m.new_trans(1, 3, "a");
  m.new_trans(2, 3, "c");
  m.new_trans(3, 4, "d");
  m.new_trans(3, 5, "epsilon");
  m.new_trans(5, 1, "e");
  std::set<std::string> s2;
  m.getAccessSeq(s2);
  EXPECT_EQ(s2, (std::set<std::string>{"a", "a d", "b"}));
  EXPECT_EQ(m.accessSeq,
            (std::map<state, std::string>{{1, "epsilon"}, {2, "b"}, {3, "epsilon"},
                                          {4, "a d"}, {5, "a"}}));
  // No initial state: nothing.
  NFA none;
  Out([&] { none.addTrans("p", "q", "a"); });
  std::set<std::string> s3;
  none.getAccessSeq(s3);
  EXPECT_TRUE(s3.empty());
}

// ---------------------------------------------------------- printing

TEST(AutomatonPrinting, ShowPrintTransAndIdentifiers) {
  // The states i, j and k are made in that order and print as T0, T1 and T2.
  NFA n;
  Out([&] {
    n.addInitState("i");
    n.addTrans("i", "j", "a");
    n.addTrans("i", "k", "a");
    n.addInitState("k");
  });
  EXPECT_EQ(Out([&] { n.show(1); }),
            "***NOTE: not showing transitions to NON-Accepting(INITIAL) states\n"
            "initial: T0 T2 \n"
            "FA::show:TODO\n");
  // The argument of show makes no difference to the text.
  EXPECT_EQ(Out([&] { n.show(0); }), Out([&] { n.show(1); }));
  // One line is printed for each state and action, with actions in string order, so a comes before
  // epsilon, and all targets of that action on the same line.
  EXPECT_EQ(Out([&] { n.printTrans(); }),
            "T0  (a)  T1 T2 \n"
            "T0  (epsilon)  T0 \n"
            "T1  (epsilon)  T1 \n"
            "T2  (epsilon)  T2 \n");
  DFA d;
  EXPECT_EQ(Out([&] { d.show(0); }),
            "***NOTE: not showing transitions to NON-Accepting(INITIAL) states\n"
            "initial: \n"
            "FA::show:TODO\n");
  // An id without a printed name prints as an empty name, and keeps it.
  EXPECT_EQ(Out([&] { d.printState(5); }), " ");
  // Printing an unknown id inserts an empty label for it, so printState changes the automaton.
  EXPECT_EQ(d.I->stateNames.count(5), 1u);
  // The argument is a set, so the labels come out in id order and not in the order written here.
  EXPECT_EQ(Out([&] { n.printStates({3, 1}); }), "T0 T2 ");

  // At most one dot and one at sign, the first of each, become underscores, and a leading digit
  // gets an underscore put in front. "9.x@y" needs all three changes and gives "_9_x_y", while the
  // second dot of "a.b.c" stays. An empty string is returned as it is.
  const std::vector<std::pair<const char*, const char*>> ids = {
      {"a.b.c", "a_b.c"},   {"x@y@z", "x_y@z"},     {"1abc", "_1abc"},
      {"9.x@y", "_9_x_y"},  {"plain", "plain"},     {"", ""},
      {"@.", "__"},         {"_1", "_1"},
  };
  for (const auto& c : ids) EXPECT_EQ(FA::toIdentifier(c.first), c.second) << c.first;
}

// ------------------------------------------------------- written files

using DfaFiles = InScratchDir;

// T1 initial, T3 final, and the moves T1 -a-> T3, T3 -a-> T3, T3 -b-> T1.
void ExampleCandidate(DFA& d) {
  // addState uses two labels per call, so ids 1 and 2 print as T1 and T3. These are the names seen
  // in the written files.
  state s1 = d.addState(""), s2 = d.addState("");
  d.addInitState(s1);
  d.finalStates().insert(s2);
  d.new_trans(s1, s2, "a");
  d.new_trans(s2, s2, "a");
  d.new_trans(s2, s1, "b");
}

// The specification gives the initial state's choices twice, once under the process name Do_A and
// once under its own label T1. The b move of T3 is absent because it leads to T1, which is not
// final.
TEST_F(DfaFiles, WritesTwoStatesByteForByte) {
  DFA d;
  ExampleCandidate(d);
  d.writeToZorvaFiles("_A");
  EXPECT_EQ(Slurp("_A.c.pp"), "int main_A() {\n do_A();\n}");
  EXPECT_EQ(Slurp("_A.spec"),
            "cproc do_A {\n abstract {abs0, 1, Do_A};\n}\n"
            "Do_A = (a -> T3 ).\n"
            "T1 = (a -> T3 ).\n"
            "T3 = (a -> T3 ).\n");
}

TEST_F(DfaFiles, ChoicesStopsAndMissingEntries) {
  DFA d;
  // The four states print as T1, T3, T5 and T7. The last has no moves and so no entry in trans: it
  // is named as a target but gets no definition. T3 does have an entry, and with its one move left
  // out it is written as a return followed by STOP.
  state a = d.addState(""), b = d.addState(""), c = d.addState(""), e = d.addState("");
  d.addInitState(a);
  d.finalStates() = {b, c, e};
  d.new_trans(a, b, "go");
  d.new_trans(a, c, "ch![x,y]");
  d.new_trans(b, a, "back");      // into the initial state: left out
  d.new_trans(c, e, "return{}");  // e has no entry: no definition
  d.new_trans(c, c, "{x=[y+1]}");
  // Rewriting truncates the old contents.
  Write("_B.spec", std::string(500, 'x'));
  d.writeToZorvaFiles("_B");
  EXPECT_EQ(Slurp("_B.c.pp"), "int main_B() {\n do_B();\n}");
  EXPECT_EQ(Slurp("_B.spec"),
            "cproc do_B {\n abstract {abs0, 1, Do_B};\n}\n"
            "Do_B = (ch![x,y] -> T5 | go -> T3 ).\n"
            "T1 = (ch![x,y] -> T5 | go -> T3 ).\n"
            "T3 = (return {} -> STOP ).\n"
            "T5 = (return{} -> T7 | {x=[y+1]} -> T5 ).\n");
}

// The written process admits a word when every step of it ends in a final
// state, as the candidate does: a rejecting sink must not be walkable,
// whether or not it is the initial state.
TEST_F(DfaFiles, MovesIntoStatesThatAreNotFinalAreLeftOut) {
  struct Case {
    const char* what;
    bool sinkIsInitial;
    const char* spec;
  };
  const std::vector<Case> cases = {
      {"a sink of its own", false,
       "cproc do_S {\n abstract {abs0, 1, Do_S};\n}\n"
       "Do_S = (a -> T3 ).\n"
       "T1 = (a -> T3 ).\n"
       "T3 = (b -> T7 ).\n"
       "T5 = (return {} -> STOP ).\n"
       "T7 = (a -> T3 ).\n"},
      {"the sink merged with the initial state", true,
       "cproc do_S {\n abstract {abs0, 1, Do_S};\n}\n"
       "Do_S = (a -> T3 ).\n"
       "T1 = (a -> T3 ).\n"
       "T3 = (b -> T5 ).\n"
       "T5 = (a -> T3 ).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prefixes of (a b)*: start, after a, after a b, and the sink.
    DFA d;
    state start = d.addState(""), afterA = d.addState("");
    // Merging the sink with the start also shifts the labels, since one state fewer is made before
    // afterAB: it prints as T7 with a sink of its own and as T5 without.
    state sink = c.sinkIsInitial ? start : d.addState("");
    state afterAB = d.addState("");
    d.addInitState(start);
    d.finalStates() = {afterA, afterAB};
    d.new_trans(start, afterA, "a");
    d.new_trans(afterA, afterAB, "b");
    d.new_trans(afterAB, afterA, "a");
    // Gives each state a move on both a and b by sending the missing ones to the sink. In the
    // merged case start is listed twice, but by the second visit its moves exist and nothing is
    // added.
    for (state s : {start, afterA, afterAB, sink})
      for (const char* act : {"a", "b"})
        if (d.succs(s, act).empty()) d.new_trans(s, sink, act);
    d.writeToZorvaFiles("_S");
    EXPECT_EQ(Slurp("_S.spec"), c.spec);
  }
}

TEST_F(DfaFiles, RefusesLinksBadActionsAndMissingInitialStates) {
  Write("target", "untouched");
  // The output name is a link to an existing file. The writer must refuse to open it, since
  // following the link would overwrite the target's contents.
  ASSERT_EQ(symlink("target", "_A.spec"), 0);
  EXPECT_EXIT(Fatally([] {
                DFA d;
                ExampleCandidate(d);
                d.writeToZorvaFiles("_A");
              }),
              testing::ExitedWithCode(1), Lit("ERROR: cannot create _A.spec: "));
  EXPECT_EQ(Slurp("target"), "untouched");

  EXPECT_EXIT(Fatally([] {
                DFA d;
                state p = d.addState(""), q = d.addState("");
                d.addInitState(p);
                d.finalStates().insert(q);
                // The braces of this return action hold text with a blank in it, which the writer
                // refuses. The earlier test shows that "return{}" is accepted.
                d.new_trans(p, q, "return { x}");
                d.writeToZorvaFiles("_C");
              }),
              testing::ExitedWithCode(1),
              Lit("ERROR: action return { x} cannot be written to a specification file ...\n"));
  // Neither file was started.
  EXPECT_NE(access("_C.c.pp", F_OK), 0);
  EXPECT_NE(access("_C.spec", F_OK), 0);

  // A bad name on a left-out move into the initial state is not written.
  DFA ok;
  state p = ok.addState(""), q = ok.addState("");
  state r = ok.addState("");
  ok.addInitState(p);
  ok.finalStates().insert(q);
  ok.new_trans(p, q, "a");
  ok.new_trans(q, p, "bad name");
  // Nor one on a left-out move into a state that is not final.
  ok.new_trans(q, r, "bad too");
  ok.writeToZorvaFiles("_D");
  EXPECT_EQ(Slurp("_D.spec").find("bad"), std::string::npos);

  // A DFA without an initial state has no choices to write under the process name, so the writer
  // stops on an assertion.
  EXPECT_DEATH(DFA().writeToZorvaFiles("_E"), Lit("I->initStates.size() != 0"));
}

}  // namespace
}  // namespace test
}  // namespace zorva
