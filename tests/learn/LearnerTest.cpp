// The observation-table learner: its table steps on hand-made tables, the
// candidates it builds, and whole learning loops with an in-memory teacher.
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "AngluinLearn.h"
#include "LearnTestUtil.h"
#include "NFA.h"
#include "Teacher.h"

namespace zorva {
namespace test {
namespace {

using Rows = std::map<std::string, std::string>;
using Words = std::vector<std::string>;

// w without its "epsilon" pieces, which stand for the empty word.
std::string Silent(const std::string& w) {
  // Splitting on white space and joining with one blank makes spellings comparable: "p c epsilon"
  // becomes "p c", and both "epsilon" and "" become "".
  std::istringstream in(w);
  std::string r, x;
  while (in >> x)
    if (x != "epsilon") r += (r.empty() ? "" : " ") + x;
  return r;
}

// An unknown that accepts exactly the listed words, "epsilon" being the
// empty word as for every real unknown, and records every question as it
// was asked.
class Oracle : public NFA {
 public:
  // Holds words after Silent, so an accepted "p c epsilon" is stored as "p c". Lookups must go
  // through Silent as well, or the two spellings would not meet.
  std::set<std::string> yes;
  // Keeps the raw spelling and the order, repeats included. The tests compare this list exactly,
  // so "p c" and "p c epsilon" count as different questions even though they get the same answer.
  Words asked;
  // The alphabet comes from actions alone, not from the accepted words. A case may therefore
  // accept a word such as "x" that the learner does not extend rows by.
  Oracle(const Words& actions, const std::set<std::string>& accepted) {
    for (const std::string& w : accepted) yes.insert(Silent(w));
    alphabet().insert(actions.begin(), actions.end());
  }
  // The question is recorded before it is answered, so rejected words show up in asked too.
  bool accepts(path p) override {
    asked.push_back(p);
    return yes.count(Silent(p)) != 0;
  }
};

// Expected or installed contents of the learner's table. Character i of a row belongs to cols[i]:
// with cols {"epsilon", "x"}, the row "10" of a word says that the word itself is accepted and the
// word followed by x is not.
struct Table {
  Words cols;
  Rows rowS, rowSA;
};

// lines must appear in out in this order, each ended by a newline.
void ExpectLinesInOrder(const std::string& out, const Words& lines, const std::string& what) {
  // End of the last match. Searching onward from here is what enforces the order; other output
  // between two expected lines is allowed.
  size_t at = 0;
  for (const std::string& l : lines) {
    // The newline is part of the search, so an expected text must reach the end of a line but may
    // begin in the middle of one. An entry that itself contains a newline, such as "s2=q\n differ
    // on c", spans two lines.
    size_t found = out.find(l + "\n", at);
    // A failed ASSERT leaves this helper only; the calling test goes on with its next statement.
    ASSERT_NE(found, std::string::npos) << what << ": missing or out of order: " << l
                                        << "\n--- output:\n" << out;
    // Steps past the newline too, so that a line listed twice needs two occurrences in out.
    at = found + l.size() + 1;
  }
}

// Transitions and final states, as "from-action->to" in state order.
std::string Render(DFA& d) {
  // One string holds the whole automaton, so a comparison catches extra transitions as well as
  // missing ones. Two transitions and the sets come out like "1-a->2 2-a->1 final 1 init 2".
  std::string r;
  for (const auto& from : d.I->trans)
    for (const auto& on : from.second)
      for (state t : on.second)
        r += std::to_string(from.first) + "-" + on.first + "->" + std::to_string(t) + " ";
  r += "final";
  for (state f : d.I->finalStates) r += " " + std::to_string(f);
  r += " init";
  for (state i : d.I->initStates) r += " " + std::to_string(i);
  return r;
}

// ---------------------------------------------------------------- table steps

struct EdgeCase {
  // Shown through SCOPED_TRACE when a check of this case fails.
  const char* what;
  Words sigma;                  // the unknown's actions besides epsilon
  std::set<std::string> yes;    // accepted words, literally
  bool install;                 // replace the constructed table by before
  Table before;
  std::string op;               // construct, addrowS w, addrowSA w, addcol w,
                                // closed, consistency, candidate
  int result;                   // of closed (0/1) and consistency; -1 unchecked
  // Compared in full after op, so a case also pins the parts of the table that op must leave
  // alone.
  Table after;
  // Questions asked by op alone. For "construct" these are the questions of the constructor.
  Words asked;
  // A selection of the printed lines, not the whole output.
  Words lines;
  std::string candidate;        // Render of the candidate, for op candidate
};

// Runs one table operation per case and compares the table, the exact questions, the printed lines
// and, where given, the result. The table members are set directly, which reaches states that a
// normal learning run might not produce.
TEST(LearnerTable, EdgeCases) {
  // Take the case of the later column: p and q share the row "10", but "p c" has "01" and "q c"
  // has "00". They first differ at index 1, whose column is d, so action and column join to the
  // new column "c d". Since "p c d" is accepted, p becomes "101" while q becomes "100", and the
  // two rows are now told apart.
  const std::vector<EdgeCase> cases = {
      {"the first table queries each action once and stays",
       {"a", "b"}, {}, false, {}, "construct", -1,
       {{"epsilon"}, {{"epsilon", "0"}}, {{"a", "0"}, {"b", "0"}}},
       {"a", "b"},
       {"start:computeConsistentClosure", "beginClosedChange:", "endClosedChange:",
        "end:computeConsistentClosure"}, ""},
      {"an accepted action is promoted while the first table is closed",
       {"a", "b"}, {"a"}, false, {}, "construct", -1,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a a", "0"}, {"a b", "0"}, {"b", "0"}}},
       {"a", "b", "a a", "a b"},
       {"checkClosedChange:rowS[a] = 1 does not exist", "end:computeConsistentClosure"}, ""},
      {"the row of epsilon is never refilled",
       {"a"}, {"x"}, true, {{"epsilon", "x"}, {{"epsilon", "00"}}, {{"a", "00"}}},
       "addrowS epsilon", -1,
       {{"epsilon", "x"}, {{"epsilon", "00"}}, {{"a", "00"}}}, {}, {}, ""},
      {"into an empty rowS, epsilon under epsilon is 1 without a question",
       {"a"}, {"x"}, true, {{"epsilon", "x"}, {}, {{"a", "00"}}},
       "addrowS epsilon", -1,
       {{"epsilon", "x"}, {{"epsilon", "11"}}, {{"a", "00"}}}, {"x"}, {}, ""},
      {"a row asks its word extended by every column and replaces the old row",
       {"a"}, {"a b x y"}, true,
       {{"epsilon", "x", "x y"}, {{"epsilon", "000"}}, {{"a b", "111"}}},
       "addrowSA a b", -1,
       {{"epsilon", "x", "x y"}, {{"epsilon", "000"}}, {{"a b", "001"}}},
       {"a b", "a b x", "a b x y"}, {}, ""},
      {"a column asks every row, epsilon's row with the word epsilon in front",
       {"a", "b"}, {"a x"}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a a", "0"}, {"b", "0"}}},
       "addcol x", -1,
       {{"epsilon", "x"}, {{"epsilon", "00"}, {"a", "11"}}, {{"a a", "00"}, {"b", "00"}}},
       {"a x", "epsilon x", "a a x", "b x"}, {"", "*******distinguish is x"}, ""},
      {"rows already in rowS are not promoted",
       {"a", "b"}, {}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a a", "1"}, {"b", "0"}}},
       "closed", 0,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a a", "1"}, {"b", "0"}}},
       {}, {"beginClosedChange:", "endClosedChange:"}, ""},
      {"a new row moves with its extensions; later entries see it",
       {"a", "b"}, {"a b"}, true,
       {{"epsilon"}, {{"epsilon", "0"}}, {{"a", "1"}, {"b", "0"}}},
       "closed", 1,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a a", "0"}, {"a b", "1"}, {"b", "0"}}},
       {"a a", "a b"}, {"checkClosedChange:rowS[a] = 1 does not exist"}, ""},
      {"entries added during the walk are promoted in the same walk",
       {"a"}, {"a a", "a a x"}, true,
       {{"epsilon", "x"}, {{"epsilon", "00"}}, {{"a", "10"}}},
       "closed", 1,
       {{"epsilon", "x"}, {{"epsilon", "00"}, {"a", "10"}, {"a a", "11"}}, {{"a a a", "00"}}},
       {"a a", "a a x", "a a a", "a a a x"},
       {"checkClosedChange:rowS[a] = 10 does not exist",
        "checkClosedChange:rowS[a a] = 11 does not exist"}, ""},
      {"a promotion without actions is no change",
       {}, {}, true, {{"epsilon"}, {{"epsilon", "0"}}, {{"q", "1"}}},
       "closed", 0,
       {{"epsilon"}, {{"epsilon", "0"}, {"q", "1"}}, {}}, {}, {}, ""},
      {"a consistent table",
       {"a", "b"}, {}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a b", "1"}, {"b", "0"}}},
       "consistency", 0,
       {{"epsilon"}, {{"epsilon", "0"}, {"a", "1"}}, {{"a b", "1"}, {"b", "0"}}},
       {}, {"begin:checkConsistencyChange", "end:checkConsistencyChange"}, ""},
      {"an inconsistency in the epsilon column adds the action as a column",
       {"c"}, {"p c", "p c epsilon"}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"p", "1"}, {"q", "1"}}, {{"p c", "1"}, {"q c", "0"}}},
       "consistency", 1,
       {{"epsilon", "c"}, {{"epsilon", "00"}, {"p", "11"}, {"q", "10"}},
        {{"p c", "10"}, {"q c", "00"}}},
       {"p c epsilon", "q c epsilon", "epsilon c", "p c", "q c", "p c c", "q c c"},
       {"begin:checkConsistencyChange", "s1=p", "s2=q\n differ on c",
        "before addCol: rowSA are 1 0", "heloo: a=c, cols[colPos]=epsilon",
        "before addCol: rowS are 1 1", "*******distinguish is c",
        "after addCol: cols are 11 10", "end:checkConsistencyChange"}, ""},
      {"an inconsistency in a later column adds the action and that column",
       {"c"}, {"p c d"}, true,
       {{"epsilon", "d"}, {{"epsilon", "00"}, {"p", "10"}, {"q", "10"}},
        {{"p c", "01"}, {"q c", "00"}}},
       "consistency", 1,
       {{"epsilon", "d", "c d"}, {{"epsilon", "000"}, {"p", "101"}, {"q", "100"}},
        {{"p c", "010"}, {"q c", "000"}}},
       {"p c d", "q c d", "epsilon c d", "p c d", "q c d", "p c c d", "q c c d"},
       {"heloo: a=c, cols[colPos]=d", "*******distinguish is c d"}, ""},
      {"equal access rows whose successors differ add a column, the initial row too",
       {"a", "b"}, {"b", "b b"}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"b", "1"}, {"x", "0"}},
        {{"a", "0"}, {"b a", "1"}, {"b b", "1"}, {"x a", "0"}, {"x b", "0"}}},
       "consistency", 1,
       {{"epsilon", "b"}, {{"epsilon", "01"}, {"b", "11"}, {"x", "00"}},
        {{"a", "00"}, {"b a", "10"}, {"b b", "10"}, {"x a", "00"}, {"x b", "00"}}},
       {"b epsilon", "x b epsilon", "b b", "epsilon b", "x b", "a b", "b a b", "b b b",
        "x a b", "x b b"},
       {"begin:checkConsistencyChange", "s1=epsilon", "s2=x\n differ on b",
        "before addCol: rowSA are 1 0", "heloo: a=b, cols[colPos]=epsilon",
        "before addCol: rowS are 0 0", "*******distinguish is b",
        "after addCol: cols are 01 00", "end:checkConsistencyChange"}, ""},
      {"equal access rows whose successors are both in rowS are compared too",
       {"c"}, {"p c d"}, true,
       {{"epsilon", "d"}, {{"epsilon", "00"}, {"p", "10"}, {"q", "10"}, {"p c", "01"}},
        {{"c", "00"}, {"p c c", "00"}, {"q c", "00"}}},
       "consistency", 1,
       {{"epsilon", "d", "c d"},
        {{"epsilon", "000"}, {"p", "101"}, {"q", "100"}, {"p c", "010"}},
        {{"c", "000"}, {"p c c", "000"}, {"q c", "000"}}},
       {"p c d", "q c d", "epsilon c d", "p c d", "p c c d", "q c d", "c c d", "p c c c d",
        "q c c d"},
       {"s1=p", "s2=q\n differ on c", "before addCol: rowSA are 01 00",
        "heloo: a=c, cols[colPos]=d", "*******distinguish is c d"}, ""},
      {"two accepted re-questions correct the cells instead",
       {"c"}, {"p c epsilon", "q c epsilon"}, true,
       {{"epsilon"}, {{"epsilon", "0"}, {"p", "1"}, {"q", "1"}}, {{"p c", "1"}, {"q c", "0"}}},
       "consistency", 2,
       {{"epsilon"}, {{"epsilon", "0"}, {"p", "1"}, {"q", "1"}}, {{"p c", "1"}, {"q c", "1"}}},
       {"p c epsilon", "q c epsilon"}, {"before addCol: rowSA are 1 0"}, ""},
      {"looking up a missing prefix enters it with an empty row",
       {"c"}, {}, true,
       {{"epsilon"}, {{"epsilon", "0"}}, {{"c", "0"}, {"p c", "1"}}},
       "consistency", 0,
       {{"epsilon"}, {{"epsilon", "0"}, {"p", ""}}, {{"c", "0"}, {"p c", "1"}}},
       {}, {}, ""},
      {"every distinct row is a state; a missing target leaves no transition",
       {"a", "b"}, {}, true,
       {{"epsilon", "x"}, {{"epsilon", "00"}, {"a", "10"}, {"u", "11"}},
        {{"a a", "00"}, {"b", "00"}, {"u a", "00"}, {"u b", "00"}}},
       "candidate", -1,
       {{"epsilon", "x"}, {{"epsilon", "00"}, {"a", "10"}, {"u", "11"}},
        {{"a a", "00"}, {"b", "00"}, {"u a", "00"}, {"u b", "00"}}},
       {}, {"begin:computingCandidate", "a b not found in rowS or rowSA", "New candidate is",
            "End:computingCandidate"},
       "1-a->2 2-a->1 2-b->2 3-a->2 3-b->2 final 1 3 init 2"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the teacher, which keeps its address, and before the learner, which is given
    // the teacher. Destruction runs the other way round, so neither is left with a dangling
    // pointer while it lives.
    Oracle unknown(c.sigma, c.yes);
    // Mode 0 answers from automata in memory. The last test of this file shows modes 1 and 2
    // ending in an assertion for the calls it makes.
    MATeacher teacher(0);
    teacher.AddUnknown(&unknown, true);
    std::unique_ptr<AngluinLearn> l;
    // The constructor already asks questions and closes the table, printing as it goes. For
    // "construct" this output is the one checked below; for other operations it is replaced.
    std::string out = Out([&] { l.reset(new AngluinLearn(nullptr, &teacher)); });
    if (c.op != "construct") {
      if (c.install) {
        // Only the three table parts are replaced. The actions the learner extends rows by still
        // come from c.sigma, through the teacher.
        l->cols = c.before.cols;
        l->rowS = c.before.rowS;
        l->rowSA = c.before.rowSA;
      }
      // Drops the constructor's questions, so that asked can be compared with those of the
      // operation alone.
      unknown.asked.clear();
      int result = -1;
      out = Out([&] {
        // The blank at the end of each name matters: "addrowSA a b" does not start with "addrowS
        // ", so it falls through to the next branch. The numbers 8, 9 and 7 are the name lengths
        // with that blank, and substr leaves the word, which may contain blanks itself.
        if (c.op.compare(0, 8, "addrowS ") == 0) l->AddRowByMembershipQuery(l->rowS, c.op.substr(8));
        else if (c.op.compare(0, 9, "addrowSA ") == 0) l->AddRowByMembershipQuery(l->rowSA, c.op.substr(9));
        else if (c.op.compare(0, 7, "addcol ") == 0) l->AddColByMembershipQuery(c.op.substr(7));
        else if (c.op == "closed") result = l->CheckClosedChange() ? 1 : 0;
        else if (c.op == "consistency") result = l->CheckConsistencyChange();
        else if (c.op == "candidate") l->ComputeCandidate();
        else FAIL() << "unknown op " << c.op;
      });
      // CheckConsistencyChange has three outcomes in these cases: 0 for no change, 1 for an added
      // column and 2 for corrected cells. The return value of CheckClosedChange is mapped to 0 or
      // 1 above.
      if (c.result != -1) {
        EXPECT_EQ(result, c.result);
      }
    }
    // Columns are compared in order, since the position of a column gives its cell in each row.
    EXPECT_EQ(l->cols, c.after.cols);
    EXPECT_EQ(l->rowS, c.after.rowS);
    EXPECT_EQ(l->rowSA, c.after.rowSA);
    EXPECT_EQ(unknown.asked, c.asked);
    ExpectLinesInOrder(out, c.lines, c.what);
    if (c.op == "candidate") {
      ASSERT_NE(l->CurrentCandidate(), nullptr);
      // In the candidate case the rows of rowS in key order are a "10", epsilon "00" and u "11",
      // giving states 1, 2 and 3. States 1 and 3 are final because their first cell, the epsilon
      // column, is 1. The initial state is 2, the row of epsilon. Since "a b" is in neither part,
      // state 1 has no move on b.
      EXPECT_EQ(Render(*l->CurrentCandidate()), c.candidate);
      // The alphabet includes epsilon although sigma lists only a and b.
      EXPECT_EQ(l->CurrentCandidate()->alphabet(), (std::set<std::string>{"a", "b", "epsilon"}));
    }
  }
}

// GetPrefixes cuts at blanks, so a prefix is a run of whole actions and not of characters:
// "get![x] put?[y]" has two. The empty word yields one entry, the empty string.
TEST(LearnerTable, Prefixes) {
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"a b c", {"a", "a b", "a b c"}},
      {"a", {"a"}},
      {"epsilon", {"epsilon"}},
      {"", {""}},
      {"get![x] put?[y]", {"get![x]", "get![x] put?[y]"}},
  };
  for (const auto& c : cases) {
    // An entry put in beforehand shows that the prefixes are added to the set and that it is not
    // cleared first.
    std::set<std::string> out{"kept"};
    AngluinLearn::GetPrefixes(c.first, out);
    std::set<std::string> want = c.second;
    want.insert("kept");
    EXPECT_EQ(out, want) << c.first;
  }
}

TEST(LearnerTable, LearnCEAddsThePrefixesShortestFirst) {
  // After construction rowS holds epsilon and the accepted a. The word b stays in rowSA because
  // its row "0" equals that of epsilon, so all three prefixes of "b a b" are new to rowS.
  Oracle unknown({"a", "b"}, {"a", "a b"});
  MATeacher teacher(0);
  teacher.AddUnknown(&unknown, true);
  std::unique_ptr<AngluinLearn> l;
  Out([&] { l.reset(new AngluinLearn(nullptr, &teacher)); });
  // Without this the constructor's questions would stand in front of the ones compared below.
  unknown.asked.clear();
  std::string out = Out([&] { l->LearnCE("b a b"); });
  ExpectLinesInOrder(out, {"prefix: b", "prefix: b a", "prefix: b a b",
                           "start:computeConsistentClosure", "end learnCE"},
                     "learnCE");
  // Each new prefix: its own row, then the rows of its extensions; the
  // silent action stands for the prefix itself.
  const Words first = {"b",   "b a",   "b b",     "b",       "b a",     "b a a",
                       "b a b", "b a", "b a b", "b a b a", "b a b b", "b a b"};
  // Guards the iterator arithmetic in the next statement. More than these twelve questions are
  // allowed, because the closure that follows may ask its own.
  ASSERT_GE(unknown.asked.size(), first.size());
  // With the single column epsilon a row costs one question, so each of the three prefixes takes
  // four: itself, then its extensions by a, b and epsilon. For b that is "b", "b a", "b b" and
  // again "b".
  EXPECT_EQ(Words(unknown.asked.begin(), unknown.asked.begin() + first.size()), first);
  for (const char* p : {"b", "b a", "b a b"}) EXPECT_EQ(l->rowS.count(p), 1u) << p;
}

// A counterexample must bring at least one new prefix into rowS. When it brings none, LearnCE
// prints its message and exits with status 1.
TEST(LearnerTable, AWrongCounterexampleEndsTheProcess) {
  Oracle unknown({"a", "b"}, {"a"});
  MATeacher teacher(0);
  teacher.AddUnknown(&unknown, true);
  std::unique_ptr<AngluinLearn> l;
  // The first LearnCE is a valid one. It puts b, "b a" and "b a b" into rowS, which sets up the
  // repeats below.
  Out([&] {
    l.reset(new AngluinLearn(nullptr, &teacher));
    l->LearnCE("b a b");
  });
  // All prefixes of these words are in rowS by now: epsilon from the start, a by promotion during
  // construction, the others through the call above. EXPECT_EXIT runs its statement in a child
  // process, so one round cannot change the learner seen by the next.
  for (const char* ce : {"b a b", "b a", "epsilon", "a"})
    EXPECT_EXIT(Out([&] { l->LearnCE(ce); }), testing::ExitedWithCode(1),
                Lit(" error in learnCE: wrong CE\n"))
        << ce;
}

// Each forbidden state is built by hand and must stop the process at an assertion. The death tests
// run in child processes, so the same learner can be given a new table after each one.
TEST(LearnerTable, Assertions) {
  Oracle unknown({"c"}, {});
  MATeacher teacher(0);
  teacher.AddUnknown(&unknown, true);
  std::unique_ptr<AngluinLearn> l;
  Out([&] { l.reset(new AngluinLearn(nullptr, &teacher)); });
  // A fresh table already has the column epsilon, and a column may not be added twice.
  EXPECT_DEATH(Out([&] { l->AddColByMembershipQuery("epsilon"); }),
               Lit("find(cols.begin(),cols.end(),distinguish) == cols.end()"));
  // Rows that differ only in length.
  l->rowS = {{"epsilon", "0"}, {"p", "1"}, {"q", "1"}};
  // The equal rows of p and q make their successors on c get compared. "0" and "01" are unequal as
  // strings, yet no shared position differs, so there is no column to build a distinguishing word
  // from.
  l->rowSA = {{"p c", "0"}, {"q c", "01"}};
  EXPECT_DEATH(Out([&] { l->CheckConsistencyChange(); }), Lit("colPos!=string::npos"));
  // Not closed, then not consistent.
  l->rowS = {{"epsilon", "0"}};
  // The row "1" of c matches no row of rowS, so a transition to it would have no target state.
  l->rowSA = {{"c", "1"}};
  EXPECT_DEATH(Out([&] { l->ComputeCandidate(); }), Lit("Assertion `false' failed"));
  l->rowS = {{"epsilon", "0"}, {"p", "1"}, {"q", "1"}};
  // Now c finds its row "1" in rowS, so the table is closed. But p and q are one state by their
  // rows, while "p c" and "q c" lead to different ones.
  l->rowSA = {{"p c", "1"}, {"q c", "0"}, {"c", "1"}};
  EXPECT_DEATH(Out([&] { l->ComputeCandidate(); }), Lit("Assertion `false' failed"));
  // Equal access rows with different successors are an inconsistency, not
  // a second successor on one action.
  l->rowS = {{"epsilon", "0"}, {"c", "1"}, {"x", "0"}};
  // Here epsilon and x share the row "0". On c the first goes to "1", found in rowS under c, and
  // the second to "0", found in rowSA under "x c". The check thus has to look up successors in
  // both parts.
  l->rowSA = {{"c c", "1"}, {"x c", "0"}};
  EXPECT_DEATH(Out([&] { l->ComputeCandidate(); }), Lit("Assertion `false' failed"));
}

TEST(LearnerTable, PrintTable) {
  Oracle unknown({"a"}, {});
  MATeacher teacher(0);
  teacher.AddUnknown(&unknown, true);
  std::unique_ptr<AngluinLearn> l;
  Out([&] { l.reset(new AngluinLearn(nullptr, &teacher)); });
  // The second column is a word of two actions, which shows that the heading prints it unquoted
  // with its inner blank.
  l->cols = {"epsilon", "a b"};
  l->rowS = {{"epsilon", "01"}, {"a", "10"}};
  l->rowSA = {{"a a", "00"}, {"b", "01"}};
  // Rows print in the key order of the map, which puts a before epsilon. The upper block is rowS,
  // the lower one rowSA.
  EXPECT_EQ(Out([&] { l->PrintTable(); }),
            std::string(33, '*') + "\n   epsilon   a b\na    :10\nepsilon    :01\n\n" +
                std::string(25, '-') + "\na a    :00\nb    :01\n" + std::string(33, '*') + "\n");
}

TEST(LearnerTable, StartAutomatonSeedsTheAccessWords) {
  // One path, s0 to s1 on a and on to s2 on b, gives the access words a and "a b".
  NFA start;
  Out([&] {
    start.addInitState("s0");
    start.addTrans("s0", "s1", "a");
    start.addTrans("s1", "s2", "b");
  });
  Oracle unknown({"a", "b"}, {"a"});
  MATeacher teacher(0);
  teacher.AddUnknown(&unknown, true);
  std::unique_ptr<AngluinLearn> l;
  // The start automaton makes the constructor take its access words one after the other and close
  // the table after each, which is why the closing line is expected twice.
  std::string out = Out([&] { l.reset(new AngluinLearn(&start, &teacher)); });
  ExpectLinesInOrder(out, {"accessString: $a$", "end:computeConsistentClosure",
                           "accessString: $a b$", "end:computeConsistentClosure"},
                     "access words");
  // No extensions of epsilon itself; "a b" stays in rowSA as well. The
  // rows of "a b" and epsilon are equal, but on a one goes to the row of
  // "a" and the other to that of "a b a": the closure adds the column a.
  EXPECT_EQ(l->cols, (Words{"epsilon", "a"}));
  // The cells follow cols. Epsilon has "01", since the empty word is rejected and a accepted; a
  // has "10", since a is accepted and "a a" is not; "a b" has "00".
  EXPECT_EQ(l->rowS, (Rows{{"epsilon", "01"}, {"a", "10"}, {"a b", "00"}}));
  EXPECT_EQ(l->rowSA, (Rows{{"a a", "00"}, {"a b", "00"}, {"a b a", "00"}, {"a b b", "00"}}));
  // The fifteen questions fall into groups: three for a and its extensions, three for "a b" and
  // its extensions, two that ask the disagreeing successors again with epsilon appended, and seven
  // that fill the new column a, rowS first and then rowSA, both in key order.
  EXPECT_EQ(unknown.asked,
            (Words{"a", "a a", "a b", "a b", "a b a", "a b b", "a b a epsilon", "a epsilon",
                   "a a", "a b a", "epsilon a", "a a a", "a b a", "a b a a", "a b b a"}));
  ExpectLinesInOrder(out, {"s1=a b", "s2=epsilon\n differ on a", "*******distinguish is a"},
                     "access words");
  // The candidate has a state of its own for the rejected "a b".
  DFA* c = nullptr;
  Out([&] { c = l->GetCandidate(); });
  // Three distinct rows stand in rowS, "01", "10" and "00", and each gives one state.
  EXPECT_EQ(c->I->states.size(), 3u);
}

// ---------------------------------------------------------------- learning loops

using Move = std::tuple<int, int, const char*>;  // from, to, action

// A small automaton written as data. States are numbered from 1 to states, and inits and moves
// refer to those numbers; the action "epsilon" is a silent move.
struct Component {
  const char* what;
  int states;
  std::set<int> inits;
  std::vector<Move> moves;
};

// Turns a Component into an automaton that the caller owns. It must outlive a teacher it is added
// to, because the teacher stores the pointer.
std::unique_ptr<NFA> Build(const Component& c) {
  std::unique_ptr<NFA> n(new NFA());
  Out([&] {
    // Inits and moves use plain numbers, so this relies on new_state numbering the states 1, 2, 3
    // in the order of the calls. The names n1, n2 and so on are not used for lookup here.
    for (int i = 1; i <= c.states; ++i) n->new_state("n" + std::to_string(i));
  });
  for (int i : c.inits) n->addInitState(i);
  for (const Move& m : c.moves) n->new_trans(std::get<0>(m), std::get<1>(m), std::get<2>(m));
  return n;
}

// Whether the candidate admits w: each step exists and ends in a final state.
bool Admits(DFA& d, const std::string& w) {
  // Without an initial state not even the empty word is admitted.
  if (d.I->initStates.empty()) return false;
  state s = *d.I->initStates.begin();
  for (const std::string& a : Split(w)) {
    auto from = d.I->trans.find(s);
    if (from == d.I->trans.end()) return false;
    auto on = from->second.find(a);
    if (on == from->second.end() || on->second.empty()) return false;
    // Following a single target is enough for a deterministic candidate, which has at most one per
    // action.
    s = *on->second.begin();
    // Checked after each step and not just at the end, so an admitted word has all its prefixes
    // admitted. The start itself is not checked, hence the empty word passes even though the start
    // is not final; coming back to the start later does fail.
    if (!d.isFinal(s)) return false;
  }
  return true;
}

// Builds the words layer by layer, so shorter words come first; the written-process test relies on
// this to find a shortest disagreement. With three actions and maxLen 6 there are 1 + 3 + 9 + 27 +
// 81 + 243 + 729 = 1093 words.
Words AllWords(const Words& actions, int maxLen) {
  // Both start with the empty word: words because it belongs to the result, layer because the
  // words of length 1 grow from it.
  Words words{""}, layer{""};
  for (int len = 1; len <= maxLen; ++len) {
    Words next;
    for (const std::string& w : layer)
      for (const std::string& a : actions) next.push_back(w.empty() ? a : w + " " + a);
    words.insert(words.end(), next.begin(), next.end());
    // The words of length len become the base for the next length.
    layer.swap(next);
  }
  return words;
}

// Runs the loop until the candidate passes; the candidates' state counts
// and counterexamples in order.
struct LoopRun {
  // One entry per candidate, the passing one included, so a run that passes has one more size than
  // counterexamples.
  std::vector<size_t> sizes;
  Words ces;
  bool passed = false;
};

// Alternates between asking for a candidate and feeding back its counterexample. The learner comes
// back through keep as a raw pointer, and the caller has to take ownership of it.
LoopRun Learn(NFA& unknown, AngluinLearn*& keep, MATeacher& teacher) {
  LoopRun run;
  Out([&] {
    keep = new AngluinLearn(nullptr, &teacher);
    // The bound keeps a learner that makes no progress from hanging the test; passed then stays
    // false and the caller's assertion fails.
    for (int round = 0; round < 40; ++round) {
      DFA* cand = keep->GetCandidate();
      run.sizes.push_back(cand->I->states.size());
      path ce;
      // On a false result ce holds the counterexample, which the rest of the round uses.
      if (teacher.CheckIfCandidate(*cand, ce)) {
        run.passed = true;
        // Leaves the lambda, not Learn, so the captured output is still closed properly and run is
        // returned.
        return;
      }
      run.ces.push_back(ce);
      // The counterexample is a word of the unknown that the candidate lacks.
      EXPECT_TRUE(unknown.accepts(ce)) << ce;
      // If the candidate already admitted ce, learning from it could not bring the two closer.
      EXPECT_FALSE(Admits(*cand, ce)) << ce;
      keep->LearnCE(ce);
    }
  });
  return run;
}

TEST(LearningLoop, LockUnlock) {
  std::unique_ptr<NFA> lock = Build({"lock unlock", 2, {1}, {{1, 2, "lock"}, {2, 1, "unlock"}}});
  MATeacher teacher(0);
  teacher.AddUnknown(lock.get(), true);
  AngluinLearn* raw = nullptr;
  LoopRun run = Learn(*lock, raw, teacher);
  // Declared after lock and teacher, so the learner is destroyed before the objects it works with.
  std::unique_ptr<AngluinLearn> l(raw);
  ASSERT_TRUE(run.passed);
  // The first table has two distinct rows: "0" for epsilon, unlock and "lock lock", "1" for lock
  // and "lock unlock". So after lock, unlock stays in the accepting state and the next lock leads
  // to the start, which is not final. That is why "lock unlock lock" is missing and comes back as
  // the counterexample.
  EXPECT_EQ(run.sizes, (std::vector<size_t>{2, 4}));
  EXPECT_EQ(run.ces, (Words{"lock unlock lock"}));
  // Start, after lock, after lock unlock, and the sink.
  DFA& c = *l->CurrentCandidate();
  for (const char* w : {"lock", "lock unlock", "lock unlock lock", "lock unlock lock unlock"})
    EXPECT_TRUE(Admits(c, w)) << w;
  // These runs must end in the sink, or in a missing move; Admits treats both as a rejection.
  for (const char* w : {"unlock", "lock lock", "lock unlock unlock"})
    EXPECT_FALSE(Admits(c, w)) << w;
}

// Checks one direction: a word of the component must be admitted by the final candidate. A
// candidate that admits more words passes this test.
TEST(LearningLoop, FinalCandidateAdmitsTheComponent) {
  const std::vector<Component> components = {
      {"a chain", 4, {1}, {{1, 2, "a"}, {2, 3, "b"}, {3, 4, "c"}}},
      {"a loop with a choice", 3, {1}, {{1, 2, "a"}, {2, 3, "b"}, {2, 1, "c"}}},
      {"non-determinism on one action", 3, {1},
       {{1, 2, "a"}, {1, 3, "a"}, {2, 1, "b"}, {3, 3, "c"}}},
      {"a silent cycle", 3, {1},
       {{1, 2, "epsilon"}, {2, 1, "epsilon"}, {2, 3, "a"}, {3, 1, "epsilon"}, {3, 3, "b"}}},
      {"two initial states", 4, {1, 3}, {{1, 2, "a"}, {3, 4, "b"}}},
      {"every action everywhere", 1, {1}, {{1, 1, "a"}, {1, 1, "b"}, {1, 1, "c"}}},
      {"no initial state", 2, {}, {{1, 2, "a"}}},
  };
  for (const Component& comp : components) {
    SCOPED_TRACE(comp.what);
    std::unique_ptr<NFA> n = Build(comp);
    MATeacher teacher(0);
    teacher.AddUnknown(n.get(), true);
    AngluinLearn* raw = nullptr;
    LoopRun run = Learn(*n, raw, teacher);
    std::unique_ptr<AngluinLearn> l(raw);
    ASSERT_TRUE(run.passed);
    DFA& c = *l->CurrentCandidate();
    // Words with an action the component lacks are harmless here, as the next line skips whatever
    // the component rejects.
    for (const std::string& w : AllWords({"a", "b", "c"}, 6))
      if (n->accepts(w)) {
        EXPECT_TRUE(Admits(c, w)) << "[" << w << "] " << Render(c);
      }
  }
}

// The candidate check lets a candidate go back to its start, which never
// accepts, while the component is in an initial state again; the words
// through such a return are not admitted. Every other word is.
TEST(LearningLoop, ReturnsToTheStartAreNotAdmitted) {
  struct Case {
    Component comp;
    // A word that the component accepts and the final candidate does not admit.
    const char* lost;
  };
  // In the first case "b b" runs silently from 1 to 3, by b back to 1, silently to 3 and by b to 1
  // again. In the second, "b c" goes from 3 to 4 and back to 3. Both words bring the component
  // back to an initial state.
  const std::vector<Case> cases = {
      {{"a silent choice", 3, {1},
        {{1, 2, "epsilon"}, {1, 3, "epsilon"}, {2, 2, "a"}, {3, 1, "b"}}},
       "b b"},
      {{"back to a second initial state", 4, {1, 3}, {{1, 2, "a"}, {3, 4, "b"}, {4, 3, "c"}}},
       "b c"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.comp.what);
    std::unique_ptr<NFA> n = Build(k.comp);
    MATeacher teacher(0);
    teacher.AddUnknown(n.get(), true);
    AngluinLearn* raw = nullptr;
    LoopRun run = Learn(*n, raw, teacher);
    std::unique_ptr<AngluinLearn> l(raw);
    ASSERT_TRUE(run.passed);
    DFA& c = *l->CurrentCandidate();
    EXPECT_TRUE(n->accepts(k.lost));
    EXPECT_FALSE(Admits(c, k.lost));
    const state start = *c.I->initStates.begin();
    for (const std::string& w : AllWords({"a", "b", "c"}, 6)) {
      // Leaves just the words that are accepted by the component but not admitted by the
      // candidate; each of these has to be explained by a return to the start.
      if (!n->accepts(w) || Admits(c, w)) continue;
      // Not admitted: the run exists and passes through the start.
      state s = start;
      // Set after a move and not before the first one, since every run begins at the start and
      // that alone must not count as a return.
      bool back = false;
      for (const std::string& a : Split(w)) {
        auto from = c.I->trans.find(s);
        // A missing transition would be another reason for not admitting the word, so the walk
        // insists that each step exists.
        ASSERT_NE(from, c.I->trans.end()) << w;
        auto on = from->second.find(a);
        ASSERT_TRUE(on != from->second.end() && !on->second.empty()) << w;
        s = *on->second.begin();
        back = back || s == start;
      }
      EXPECT_TRUE(back) << "[" << w << "] " << Render(c);
    }
  }
}

// The process that writeToZorvaFiles wrote into spec, walked on w.
bool WrittenAdmits(const std::string& spec, const std::string& w) {
  // Process name, then action, then the name of the next process.
  std::map<std::string, std::map<std::string, std::string>> moves;
  std::istringstream in(spec);
  std::string line;
  while (std::getline(in, line)) {
    // Lines that do not have the shape of a process definition are skipped. In "P = (a -> Q )."
    // the separator is found at 1 and the line has 14 characters, so the body starts at 5, is 14 -
    // 3 - 5 = 6 long and reads "a -> Q".
    size_t eq = line.find(" = (");
    if (eq == std::string::npos || line.size() < 3 || line.compare(line.size() - 3, 3, " ).") != 0)
      continue;
    // The lookup creates the entry, so a process that stops at once is still known, with no moves.
    std::map<std::string, std::string>& out = moves[line.substr(0, eq)];
    std::string body = line.substr(eq + 4, line.size() - 3 - (eq + 4));
    if (body == "return {} -> STOP") continue;
    size_t at = 0;
    for (;;) {
      size_t bar = body.find(" | ", at);
      // The last choice has no bar after it and runs to the end of the body.
      std::string choice = body.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
      size_t arrow = choice.find(" -> ");
      EXPECT_NE(arrow, std::string::npos) << line;
      // EXPECT_NE reports but does not stop, and ASSERT_NE cannot be used in a function that
      // returns bool, so the way out is written by hand.
      if (arrow == std::string::npos) return false;
      out[choice.substr(0, arrow)] = choice.substr(arrow + 4);
      if (bar == std::string::npos) break;
      at = bar + 3;
    }
  }
  // The start process. Its suffix matches the "_A" that the test passes to writeToZorvaFiles.
  std::string s = "Do_A";
  for (const std::string& a : Split(w)) {
    // For a process without a definition, moves[s] creates an empty entry, so a further action
    // from it is refused.
    auto on = moves[s].find(a);
    if (on == moves[s].end()) return false;
    s = on->second;
  }
  // Having a move for each action is enough; there is no notion of a final state here, and the
  // empty word is admitted by any spec.
  return true;
}

using WrittenLoop = InScratchDir;

// The learning loop as the checker runs it: each candidate is written, and
// the counterexample is a word on which the written process and the
// component disagree, admitted or not. The first one is given; after that
// the shortest one is taken. Rejected words that the first candidates
// admitted used to come back as a wrong counterexample, or to give the
// rejecting sink the row of the initial state with other successors.
TEST_F(WrittenLoop, WrittenProcessAdmitsExactlyTheComponent) {
  struct Case {
    Component comp;
    // Used in the first round without a search, and checked there to be a real disagreement.
    const char* firstCe;
  };
  // For the prefixes of (a b)*, the first table gives a and "a b" the same row "1", so the first
  // candidate loops on b and admits "a b b", which the component rejects. "b b a" is wrongly
  // admitted in the same way. The last two words go the other way: the component accepts them and
  // the first candidate does not.
  const std::vector<Case> cases = {
      {{"the prefixes of (a b)*", 2, {1}, {{1, 2, "a"}, {2, 1, "b"}}}, "a b b"},
      {{"b a* b*", 3, {1}, {{1, 2, "b"}, {2, 2, "a"}, {2, 3, "b"}, {3, 3, "b"}}}, "b b a"},
      {{"lock unlock", 2, {1}, {{1, 2, "lock"}, {2, 1, "unlock"}}}, "lock unlock lock"},
      {{"a silent choice", 3, {1},
        {{1, 2, "epsilon"}, {1, 3, "epsilon"}, {2, 2, "a"}, {3, 1, "b"}}}, "b b"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.comp.what);
    std::unique_ptr<NFA> n = Build(k.comp);
    // The set removes repeated actions and sorts them. Silent moves are left out because the words
    // to compare consist of visible actions.
    std::set<std::string> actions;
    for (const Move& m : k.comp.moves)
      if (std::string(std::get<2>(m)) != "epsilon") actions.insert(std::get<2>(m));
    // Each case has two visible actions, which makes 127 words up to length 6. Agreement is judged
    // on these words.
    const Words words = AllWords(Words(actions.begin(), actions.end()), 6);
    MATeacher teacher(0);
    teacher.AddUnknown(n.get(), true);
    std::unique_ptr<AngluinLearn> l;
    Out([&] { l.reset(new AngluinLearn(nullptr, &teacher)); });
    bool agreed = false;
    // If twenty rounds bring no agreement, agreed is still false and the check after the loop
    // fails.
    for (int round = 0; round < 20 && !agreed; ++round) {
      DFA* cand = nullptr;
      std::string spec;
      Out([&] {
        cand = l->GetCandidate();
        // Writes into the current directory, which the fixture has changed to a scratch directory;
        // "_A.spec" is read back from there.
        cand->writeToZorvaFiles("_A");
      });
      spec = Slurp("_A.spec");
      std::string ce = round == 0 ? k.firstCe : "";
      if (round == 0) {
        // Both sides are bool, so unequal means that exactly one of the two accepts the word.
        EXPECT_NE(WrittenAdmits(spec, ce), n->accepts(ce)) << ce << "\n" << spec;
      } else {
        agreed = true;
        for (const std::string& w : words)
          if (WrittenAdmits(spec, w) != n->accepts(w)) {
            // The words are ordered by length, so the first mismatch is a shortest one.
            ce = w;
            agreed = false;
            break;
          }
        // With no mismatch ce is still empty, so the loop has to end before LearnCE is reached.
        if (agreed) break;
      }
      // The written process and the candidate admit the same words.
      for (const std::string& w : words)
        ASSERT_EQ(WrittenAdmits(spec, w), w.empty() || Admits(*cand, w)) << "[" << w << "]\n"
                                                                        << spec;
      // Here ce is a word on which spec and component disagree, in either direction.
      Out([&] { l->LearnCE(ce); });
    }
    EXPECT_TRUE(agreed);
  }
}

// Each automaton comes with a flag. The teacher goes from the newest to the oldest, and the first
// one that accepts the word answers with its flag; if none accepts, the answer is false.
TEST(MemoryTeacher, NewestAcceptingAutomatonDecides) {
  struct Case {
    bool olderFlag, newerFlag;
    std::set<std::string> older, newer;
    const char* word;
    bool accepted;
  };
  // In the fourth case both accept a, and the newer one's false wins over the older one's true. In
  // the fifth the newer one does not accept a, so the older one answers true. In the last the
  // older one accepts a, but its flag makes the answer false.
  const std::vector<Case> cases = {
      {true, true, {"a"}, {"b"}, "a", true},
      {true, true, {"a"}, {"b"}, "b", true},
      {true, true, {"a"}, {"b"}, "c", false},
      {true, false, {"a"}, {"a"}, "a", false},
      {true, false, {"a"}, {"b"}, "a", true},
      {false, true, {"a"}, {}, "a", false},
  };
  for (const Case& c : cases) {
    Oracle older({"a"}, c.older), newer({"b"}, c.newer);
    MATeacher t(0);
    t.AddUnknown(&older, c.olderFlag);
    t.AddUnknown(&newer, c.newerFlag);
    // The teacher's alphabet is the union of the alphabets of both automata, with epsilon added
    // although neither lists it.
    EXPECT_EQ(t.Sigma, (std::set<std::string>{"a", "b", "epsilon"}));
    // Additions go to the front of the list, which is what makes the newest one decide.
    ASSERT_EQ(t.UnknownNFAList.front().first, &newer);
    path w = c.word;
    EXPECT_EQ(t.CheckIfUnknownAccepts(w), c.accepted) << c.word;
    // The word is passed as a variable, and the call must leave it as it was.
    EXPECT_EQ(w, c.word);
  }
  // Asking a teacher without automata is an assertion failure and not a plain false.
  MATeacher empty(0);
  path w = "a";
  EXPECT_DEATH(empty.CheckIfUnknownAccepts(w), Lit("!UnknownNFAList.empty()"));
  MATeacher wrong(2);
  EXPECT_DEATH(wrong.CheckIfUnknownAccepts(w), Lit("Assertion `false' failed"));
  DFA d;
  EXPECT_DEATH(MATeacher(1).CheckIfCandidate(d, w), Lit("Assertion `false' failed"));
}

}  // namespace
}  // namespace test
}  // namespace zorva
