// The candidate check against a component's automaton and between two
// candidates, compared with the languages of both automata.
#include <pthread.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DFA.h"
#include "FAUtils.h"
#include "LearnTestUtil.h"
#include "NFA.h"

namespace zorva {
namespace test {
namespace {

using States = std::set<state>;
using Move = std::tuple<state, state, const char*>;  // from, to, action

// The states are numbered 1 to the given count, and moves and inits refer to those numbers. The
// set of inits may be empty. Silent self-loops are not listed, because new_state adds them.
struct NfaSpec {
  const char* what;
  int states;
  States inits;
  std::vector<Move> moves;
};

struct DfaSpec {
  const char* what;
  int states;  // state 1 is the start
  States finals;
  std::vector<Move> moves;
};

// In a fresh automaton the i-th new name gets id i, which makes the numbers in the table valid
// ids. Out swallows the announcements that an NFA prints for new states.
std::unique_ptr<NFA> BuildNfa(const NfaSpec& s) {
  std::unique_ptr<NFA> n(new NFA());
  Out([&] {
    for (int i = 1; i <= s.states; ++i) n->new_state("n" + std::to_string(i));
  });
  for (state i : s.inits) n->addInitState(i);
  for (const Move& m : s.moves) n->new_trans(std::get<0>(m), std::get<1>(m), std::get<2>(m));
  return n;
}

// The table must give at most one target per state and action, or new_trans aborts. The final
// states are stored as listed, so the start is final just when the row says so.
std::unique_ptr<DFA> BuildDfa(const DfaSpec& s) {
  std::unique_ptr<DFA> d(new DFA());
  for (int i = 1; i <= s.states; ++i) d->addState("");
  d->addInitState(1);
  d->I->finalStates = s.finals;
  for (const Move& m : s.moves) d->new_trans(std::get<0>(m), std::get<1>(m), std::get<2>(m));
  return d;
}

// Looks up a move without changing the automaton, whereas next can leave an empty entry behind. A
// missing entry and an empty target set both give null, so callers can dereference the first
// target of a non-null result.
const std::set<state>* Find(const FA& fa, state s, const std::string& a) {
  auto f = fa.I->trans.find(s);
  if (f == fa.I->trans.end()) return nullptr;
  auto t = f->second.find(a);
  return t == f->second.end() || t->second.empty() ? nullptr : &t->second;
}

// The set passed by value serves as both visited set and result. A state goes on the work list
// just when it is newly inserted, so silent cycles end. This is a separate implementation from
// computeActionClosure, which keeps the expected languages independent of it.
States SilentClosure(const FA& n, States s) {
  std::vector<state> todo(s.begin(), s.end());
  while (!todo.empty()) {
    state x = todo.back();
    todo.pop_back();
    if (const States* e = Find(n, x, "epsilon"))
      for (state y : *e)
        if (s.insert(y).second) todo.push_back(y);
  }
  return s;
}

// The subset automaton of n, every state final.
std::unique_ptr<DFA> Subsets(const NFA& n) {
  std::unique_ptr<DFA> d(new DFA());
  // id gives each closed set of states its candidate state, and order is the work list in order of
  // discovery. For "silent cycle" the start set is {1, 2}; a and b both lead to {3}, and c leads
  // from there to {1}, which closes to {1, 2} again, so two states are enough.
  std::map<States, state> id;
  // If n has no initial state this is the empty set. It still gets a candidate state, but no
  // moves, so the result has just the empty word.
  std::vector<States> order{SilentClosure(n, n.I->initStates)};
  id[order[0]] = d->addState("");
  d->addInitState(id[order[0]]);
  for (size_t i = 0; i < order.size(); ++i) {
    // A copy, because order grows inside this loop and a reference into it could be left dangling
    // when the vector moves its elements.
    States from = order[i];
    for (const std::string& a : n.I->alphabet) {
      if (a == "epsilon") continue;
      States to;
      for (state x : from)
        if (const States* t = Find(n, x, a)) to.insert(t->begin(), t->end());
      // An action that no member can take gets no move at all. Giving the empty set a final state
      // would add words that n does not have.
      if (to.empty()) continue;
      to = SilentClosure(n, to);
      if (!id.count(to)) {
        id[to] = d->addState("");
        order.push_back(to);
      }
      // Each set is expanded once and each action is visited once per set, so new_trans never sees
      // a second target for the same pair.
      d->new_trans(id[from], id[to], a);
    }
  }
  for (const auto& e : id) d->I->finalStates.insert(e.second);
  return d;
}

// Every word over {a, b, c} of at most six actions.
const std::vector<std::string>& AllWords() {
  // Built on the first call and then reused. With the empty word there are 1 + 3 + 9 + 27 + 81 +
  // 243 + 729 = 1093 words.
  static std::vector<std::string> words;
  if (words.empty()) {
    std::vector<std::string> layer{""};
    words.push_back("");
    for (int len = 1; len <= 6; ++len) {
      std::vector<std::string> next;
      // Each word of the previous length is extended by one action, and the blank is put in only
      // when there is something before it, so no word starts with a blank.
      for (const std::string& w : layer)
        for (const char* a : {"a", "b", "c"}) next.push_back(w.empty() ? a : w + " " + a);
      words.insert(words.end(), next.begin(), next.end());
      layer.swap(next);
    }
  }
  return words;
}

// The words that an automaton's accepts takes.
std::set<std::string> Accepted(FA& fa) {
  std::set<std::string> r;
  // The DFA version of accepts prints a line per word, which Out keeps off the test's output.
  Out([&] {
    for (const std::string& w : AllWords())
      if (fa.accepts(w)) r.insert(w);
  });
  return r;
}

// Whether the candidate has w: the empty word, or a run into a final state.
bool CandidateHas(const DFA& d, const std::string& w) {
  std::vector<std::string> acts = Split(w);
  // The empty word counts even when the start is not final, in line with the check, which exempts
  // the start pair.
  if (acts.empty()) return true;
  state s = *d.I->initStates.begin();
  for (const std::string& a : acts) {
    const States* t = Find(d, s, a);
    if (t == nullptr) return false;
    // A candidate has one target per action, so the first is the only one. Final states matter
    // here at the end of the word alone, and states passed on the way need not be final.
    s = *t->begin();
  }
  return d.I->finalStates.count(s) != 0;
}

std::set<std::string> CandidateWords(const DFA& d) {
  std::set<std::string> r;
  for (const std::string& w : AllWords())
    if (CandidateHas(d, w)) r.insert(w);
  return r;
}

// The check exempts only the start pair from the final-state rule, so it
// is language containment when the candidate's start is final or never
// entered again.
bool StartIsExemptOnlyOnce(const DFA& d) {
  state start = *d.I->initStates.begin();
  if (d.I->finalStates.count(start)) return true;
  // Moves out of unreachable states count as well, so the answer may be false more often than
  // strictly needed. As an example of what is excluded, a non-final start with a loop on b lacks
  // the word b, yet that step leads back to the exempt pair.
  for (const auto& f : d.I->trans)
    for (const auto& t : f.second)
      if (t.second.count(start)) return false;
  return true;
}

// The rows cover silent cycles, several targets for one action, and none or several initial
// states. The row without initial states has the empty word as its whole language.
const std::vector<NfaSpec> kNfas = {
    {"silent cycle", 3, {1},
     {{1, 2, "epsilon"}, {2, 1, "epsilon"}, {1, 3, "a"}, {2, 3, "b"}, {3, 1, "c"}}},
    {"choice on a", 3, {1}, {{1, 2, "a"}, {1, 3, "a"}, {2, 1, "b"}, {3, 3, "c"}}},
    {"no initial state", 2, {}, {{1, 2, "a"}}},
    {"two initial states", 3, {1, 3}, {{1, 2, "a"}, {3, 3, "b"}, {2, 3, "epsilon"}}},
    {"silent cycle into a choice", 4, {1},
     {{1, 2, "epsilon"}, {2, 3, "epsilon"}, {3, 2, "epsilon"}, {3, 1, "a"}, {2, 4, "a"},
      {4, 4, "b"}}},
    {"everything over a and b", 1, {1}, {{1, 1, "a"}, {1, 1, "b"}}},
    {"lock and unlock", 2, {1}, {{1, 2, "a"}, {2, 1, "b"}}},
    {"silent steps only", 2, {1}, {{1, 2, "epsilon"}}},
};

// These rows add what the subset automata lack: states that are not final and starts that are not
// final. In the last row the start has nothing but a silent move, which the candidate side does
// not follow, so its a can never be reached and the language is the empty word alone.
const std::vector<DfaSpec> kDfas = {
    {"a b loop, c into a dead end", 3, {1, 2}, {{1, 2, "a"}, {2, 1, "b"}, {2, 3, "c"}}},
    {"non-final start left for good", 2, {2},
     {{1, 2, "a"}, {2, 2, "a"}, {2, 2, "b"}, {2, 2, "c"}}},
    {"everything", 1, {1}, {{1, 1, "a"}, {1, 1, "b"}, {1, 1, "c"}}},
    {"a twice is fatal", 3, {1, 2}, {{1, 2, "a"}, {1, 1, "b"}, {2, 1, "b"}, {2, 3, "a"},
                                     {3, 3, "a"}}},
    {"only the empty word", 1, {}, {}},
    {"a b into a complete trap", 3, {1, 2},
     {{1, 2, "a"}, {1, 1, "b"}, {1, 1, "c"}, {2, 2, "a"}, {2, 3, "b"}, {2, 1, "c"},
      {3, 3, "a"}, {3, 3, "b"}, {3, 3, "c"}}},
    {"silent moves are not followed", 2, {1, 2}, {{1, 2, "epsilon"}, {2, 2, "a"}}},
};

// The first entries of dfas are the subset automata in the order of nfas, so dfas[i] belongs to
// nfas[i] for each valid index of nfas. The hand-written candidates follow after them, and the
// language test relies on that order.
struct Table {
  std::vector<std::unique_ptr<NFA>> nfas;
  std::vector<std::unique_ptr<DFA>> dfas;
  std::vector<std::string> nfaNames, dfaNames;
  Table() {
    for (const NfaSpec& s : kNfas) {
      nfas.push_back(BuildNfa(s));
      nfaNames.push_back(s.what);
      dfas.push_back(Subsets(*nfas.back()));
      dfaNames.push_back(std::string("subsets of ") + s.what);
    }
    for (const DfaSpec& s : kDfas) {
      dfas.push_back(BuildDfa(s));
      dfaNames.push_back(s.what);
    }
  }
};

// Checks the subset automata along two paths: the class's own accepts, which ignores final states,
// and CandidateWords, which needs them. Both must match because every subset state is final.
TEST(Languages, SubsetAutomataHaveTheLanguageOfTheirComponent) {
  Table t;
  for (size_t i = 0; i < t.nfas.size(); ++i) {
    EXPECT_EQ(Accepted(*t.dfas[i]), Accepted(*t.nfas[i])) << t.nfaNames[i];
    EXPECT_EQ(CandidateWords(*t.dfas[i]), Accepted(*t.nfas[i])) << t.nfaNames[i];
  }
}

// Runs the check and compares it with the two languages.
template <class Unknown>
void Compare(DFA& cand, Unknown& unknown, const std::string& what,
             int& holds, int& fails) {
  std::set<std::string> has = CandidateWords(cand), words = Accepted(unknown);
  // Containment is judged on the listed words, so want is false as soon as one word of the unknown
  // is missing from the candidate. A difference that first shows beyond six actions would not be
  // seen here, so new table rows should stay small.
  bool want = true;
  for (const std::string& w : words) want = want && has.count(w);
  path ce;
  // Starting from the wrong answer makes the test fail if the check does not set got.
  bool got = !want;
  Out([&] { got = FAUtils::isSuperset(cand, unknown, ce); });
  ASSERT_EQ(got, want) << what;
  if (got) {
    EXPECT_EQ(ce, "") << what;
    ++holds;
    return;
  }
  ++fails;
  // The word, read action by action, is one the unknown has and the
  // candidate lacks.
  std::string word;
  // Joining the actions again drops the trailing blank that the check between two candidates can
  // leave, so "a b " becomes "a b".
  for (const std::string& a : Split(ce)) word += (word.empty() ? "" : " ") + a;
  bool unknownHas = false;
  Out([&] { unknownHas = unknown.accepts(word); });
  EXPECT_TRUE(unknownHas) << what << ": ce " << ce;
  EXPECT_FALSE(CandidateHas(cand, word)) << what << ": ce " << ce;
}

TEST(Languages, IsSupersetAgreesWithTheWordsUpToLengthSix) {
  Table t;
  int holds = 0, fails = 0;
  for (size_t c = 0; c < t.dfas.size(); ++c) {
    DFA& cand = *t.dfas[c];
    // Without this property the check and language containment may differ, and Compare would
    // report a disagreement that is no error. A new row in kDfas has to satisfy it.
    ASSERT_TRUE(StartIsExemptOnlyOnce(cand)) << t.dfaNames[c];
    // The static type of the second argument selects the overload of isSuperset: an NFA component
    // here, another candidate in the next loop. With 15 candidates and 8 components that makes 15
    // * (8 + 15) = 345 comparisons.
    for (size_t u = 0; u < t.nfas.size(); ++u)
      Compare(cand, *t.nfas[u], t.dfaNames[c] + " against " + t.nfaNames[u], holds, fails);
    // Every ordered pair of candidates, so both orders of each.
    for (size_t u = 0; u < t.dfas.size(); ++u)
      Compare(cand, *t.dfas[u], t.dfaNames[c] + " against " + t.dfaNames[u], holds, fails);
  }
  // The table exercises both answers.
  EXPECT_GT(holds, 20);
  EXPECT_GT(fails, 20);
}

// ------------------------------------------------------------ traces

// Unknown: n1 -a-> n2 -b-> n3. Candidate T1 -a-> T3 (final) -b-> T5.
struct AThenB {
  // The two sides use different labels for the same ids. States 1, 2 and 3 print as T0, T1 and T2
  // in the unknown and as T1, T3 and T5 in the candidate, because addState uses two labels each
  // time.
  NFA unknown;
  DFA cand;
  AThenB() {
    Out([&] {
      unknown.addInitState("n1");
      unknown.addTrans("n1", "n2", "a");
      unknown.addTrans("n2", "n3", "b");
    });
    state c1 = cand.addState(""), c2 = cand.addState(""), c3 = cand.addState("");
    cand.addInitState(c1);
    cand.I->finalStates.insert(c2);
    cand.new_trans(c1, c2, "a");
    cand.new_trans(c2, c3, "b");
  }
};

// Each visited pair opens with two braces, prints the candidate's state before the unknown's and
// then the silent closure of the unknown's state. The closing braces carry t or f. The third pair
// fails because T5 is not final, and the failure is passed up through both callers, each adding
// its action in front: first b, then a.
TEST(SupersetTrace, AThenBIntoANonFinalState) {
  AThenB x;
  path ce;
  bool r = true;
  EXPECT_EQ(Out([&] { r = FAUtils::isSuperset(x.cand, x.unknown, ce); }),
            "start states of unknown=\n"
            "T0 \n"
            "{{\n"
            "isSuperset: T1 T0 \n"
            "SB_ is T0 \n"
            "isSuperset:trying for a: size=1\n"
            "{{\n"
            "isSuperset: T3 T1 \n"
            "SB_ is T1 \n"
            "isSuperset:trying for b: size=1\n"
            "{{\n"
            "isSuperset: T5 T2 \n"
            "}}f-not final\n"
            "}}f-retval false\n"
            "}}f-retval false\n");
  EXPECT_FALSE(r);
  EXPECT_EQ(ce, "a b");
  // The cache holds ids and not labels, and the failing pair is in it too: {3, 3} is the one
  // printed as T5 T2.
  EXPECT_EQ(FAUtils::cache, (std::set<std::pair<state, state>>{{1, 1}, {2, 2}, {3, 3}}));
  // The word goes in front of what ce held.
  path more = "z";
  Out([&] { FAUtils::isSuperset(x.cand, x.unknown, more); });
  EXPECT_EQ(more, "a b z");
  // The same pair as a step of its own, without emptying the cache.
  FAUtils::cache = {{9, 9}};
  path step;
  std::string out = Out([&] { r = FAUtils::isSuperset(x.cand, x.unknown, step, {2, 2}); });
  // The first 24 characters reach just past the pair line. They show that a call for a given pair
  // does not print the list of start states.
  EXPECT_EQ(out.substr(0, 24), "{{\nisSuperset: T3 T1 \nSB");
  EXPECT_FALSE(r);
  EXPECT_EQ(step, "b");
  EXPECT_EQ(FAUtils::cache.count({9, 9}), 1u);
  FAUtils::ClearCache();
  EXPECT_TRUE(FAUtils::cache.empty());
}

TEST(SupersetTrace, MissingActionsSilentStepsAndCycles) {
  // The unknown's start closure can take x; the candidate cannot.
  NFA u;
  // The states p, q and r print as T0, T1 and T2. From q the action x has two targets, q and r,
  // which gives the size=2 in the second trace.
  Out([&] {
    u.addInitState("p");
    u.addTrans("p", "q", "epsilon");
    u.addTrans("q", "q", "x");
    u.addTrans("q", "r", "x");
  });
  DFA c;
  state s = c.addState("");
  c.addInitState(s);
  path ce;
  bool r = true;
  EXPECT_EQ(Out([&] { r = FAUtils::isSuperset(c, u, ce); }),
            "start states of unknown=\nT0 \n{{\nisSuperset: T1 T0 \nSB_ is T0 T1 \n"
            "}}f-no such action from A\n");
  EXPECT_FALSE(r);
  EXPECT_EQ(ce, "x");
  // With x looping on a final state, the pair cycle ends: the root's
  // second target pair is already in the cache. The silent step is never
  // looked up in the candidate.
  c.new_trans(s, s, "x");
  c.I->finalStates.insert(s);
  // The check puts its word in front of what ce holds, so the "x" from the first run has to be
  // removed before the next one.
  ce.clear();
  // The pair T1 T0 leads on x to T1 T1 and T1 T2. The first is walked at once: its own x meets T1
  // T1 again, which is skipped, and then T1 T2, which has no moves and passes. Back at the root T1
  // T2 is in the cache, so it is not printed a second time.
  EXPECT_EQ(Out([&] { r = FAUtils::isSuperset(c, u, ce); }),
            "start states of unknown=\nT0 \n{{\nisSuperset: T1 T0 \nSB_ is T0 T1 \n"
            "isSuperset:trying for x: size=2\n"
            "{{\nisSuperset: T1 T1 \nSB_ is T1 \nisSuperset:trying for x: size=2\n"
            "{{\nisSuperset: T1 T2 \nSB_ is T2 \n}}t\n"
            "}}t\n"
            "}}t\n");
  EXPECT_TRUE(r);
  EXPECT_EQ(ce, "");
}

TEST(SupersetTrace, StartPairIsExemptAndAnEmptyUnknownPasses) {
  // Non-final start paired with the unknown's initial state passes; the
  // later pairs must be final.
  NFA u;
  Out([&] {
    u.addInitState("p");
    u.addTrans("p", "q", "a");
  });
  DFA c;
  state s = c.addState(""), t = c.addState("");
  // Neither state is final yet. The first run therefore passes the start pair and fails at T3 T1,
  // and making t final is enough to turn the answer round although s stays non-final.
  c.addInitState(s);
  c.new_trans(s, t, "a");
  path ce;
  std::string out;
  bool r = true;
  out = Out([&] { r = FAUtils::isSuperset(c, u, ce); });
  EXPECT_FALSE(r);
  EXPECT_EQ(ce, "a");
  EXPECT_NE(out.find("isSuperset: T3 T1 \n}}f-not final\n"), std::string::npos);
  c.I->finalStates.insert(t);
  ce.clear();
  Out([&] { r = FAUtils::isSuperset(c, u, ce); });
  EXPECT_TRUE(r);

  // This NFA has states and a move but no initial state, so there is no start pair to examine. The
  // list of start states prints as an empty line and the answer is true, even for a candidate
  // without moves.
  NFA empty;
  Out([&] { empty.addTrans("p", "q", "a"); });
  DFA bare;
  bare.addInitState(bare.addState(""));
  ce.clear();
  EXPECT_EQ(Out([&] { r = FAUtils::isSuperset(bare, empty, ce); }),
            "start states of unknown=\n\n");
  EXPECT_TRUE(r);
}

TEST(SupersetTrace, TwoCandidatesPrintNothingAndKeepTheBlank) {
  // Unknown u1 -a-> u2 -b-> u3.
  DFA u;
  state u1 = u.addState(""), u2 = u.addState(""), u3 = u.addState("");
  u.addInitState(u1);
  u.new_trans(u1, u2, "a");
  u.new_trans(u2, u3, "b");
  // A failure at a non-final state leaves a blank after the last action, while a missing action
  // ends the word without one. That is why the second row gives "a b " and the third "a b" for the
  // same two actions.
  struct Case {
    const char* what;
    States finals;
    bool withB;
    bool result;
    const char* ce;
  };
  const std::vector<Case> cases = {
      {"non-final after a: the blank stays", {}, true, false, "a "},
      {"non-final after a b", {2}, true, false, "a b "},
      {"no b in the candidate", {2}, false, false, "a b"},
      {"admitted", {2, 3}, true, true, ""},
  };
  for (const Case& k : cases) {
    DFA c;
    state c1 = c.addState(""), c2 = c.addState(""), c3 = c.addState("");
    c.addInitState(c1);
    c.I->finalStates = k.finals;
    c.new_trans(c1, c2, "a");
    if (k.withB) c.new_trans(c2, c3, "b");
    path ce;
    bool r = !k.result;
    EXPECT_EQ(Out([&] { r = FAUtils::isSuperset(c, u, ce); }), "") << k.what;
    EXPECT_EQ(r, k.result) << k.what;
    EXPECT_EQ(ce, k.ce) << k.what;
  }
}

TEST(SupersetTrace, PairsAndKinds) {
  // A pair matches in either order, but both members must come from the same stored pair: 3 and 5
  // spread over {3, 6} and {6, 5} do not count.
  EXPECT_TRUE(FAUtils::containsPair({3, 5}, {{5, 3}}));
  EXPECT_TRUE(FAUtils::containsPair({3, 5}, {{3, 5}}));
  EXPECT_FALSE(FAUtils::containsPair({3, 5}, {{3, 6}, {6, 5}}));
  EXPECT_FALSE(FAUtils::containsPair({4, 4}, {}));

  // minimize leaves a candidate as it is.
  DFA d;
  state p = d.addState(""), q = d.addState("");
  d.addInitState(p);
  d.I->finalStates.insert(q);
  d.new_trans(p, q, "a");
  // A copy of the whole implementation object, taken before minimize, so that each part can be
  // compared afterwards.
  FAImpl before = *d.I;
  FAUtils::minimize(d);
  EXPECT_EQ(d.I->trans, before.trans);
  EXPECT_EQ(d.I->states, before.states);
  EXPECT_EQ(d.I->finalStates, before.finalStates);
  EXPECT_EQ(d.I->initStates, before.initStates);
  EXPECT_EQ(d.I->stateNames, before.stateNames);
  EXPECT_EQ(d.I->alphabet, before.alphabet);
  EXPECT_EQ(d.getStateCount(), before.stateCount);
  // An automaton found non-deterministic is refused by both.
  d.I->trans[p]["a"].insert(p);
  // This call is needed and not just a check. The extra target was put in past new_trans, so the
  // type still says DFAt until isDeterministic finds the two targets and changes it, and the
  // assertions below look at the type.
  EXPECT_FALSE(d.isDeterministic());
  EXPECT_DEATH(FAUtils::minimize(d), Lit("A.I->type == DFAt"));
  // A valid candidate with a single state. It is paired with d in both positions to show that each
  // argument's type is tested.
  DFA other;
  other.addInitState(other.addState(""));
  path ce;
  EXPECT_DEATH(FAUtils::isSuperset(d, other, ce),
               Lit("Candidate.getType() == DFAt && Unknown.getType() == DFAt"));
  EXPECT_DEATH(FAUtils::isSuperset(other, d, ce),
               Lit("Candidate.getType() == DFAt && Unknown.getType() == DFAt"));
}

// ------------------------------------------------ long components

// Runs body on a thread with a small stack.
void OnSmallStack(void (*body)()) {
  // The stack is 256 KiB. For a chain of 20000 states that leaves about 13 bytes per state, far
  // less than a call frame, so a walk that recursed once per state would overflow it.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t th;
  // A thread's start routine receives one void pointer, so the function itself is passed through
  // it and cast back. This is why body is a plain function pointer, and why lambdas given to it
  // cannot capture.
  ASSERT_EQ(pthread_create(&th, &attr, [](void* f) -> void* {
              reinterpret_cast<void (*)()>(f)();
              return nullptr;
            }, reinterpret_cast<void*>(body)), 0);
  // The join makes the results written by the thread visible to the caller before they are read.
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

constexpr int kLong = 20000;

TEST(LongComponents, ExplicitStacksCarryLongChains) {
  // Static, because the lambdas below have no captures and could not otherwise write to these
  // variables.
  static bool closureOk, accessOk, checkOk, dfaCheckOk;
  std::string out = Out([] {
    OnSmallStack([] {
      // A silent chain, then the same states joined by a.
      NFA n;
      for (int i = 1; i <= kLong; ++i) n.new_state("s" + std::to_string(i));
      n.addInitState(1);
      for (int i = 1; i < kLong; ++i) {
        // The silent steps run forward and the a moves run back. The closure of state 1 must reach
        // the far end, and each a leads to a state already met, so it adds no access sequence.
        n.new_trans(i, i + 1, "epsilon");
        n.new_trans(i + 1, i, "a");
      }
      States all;
      n.computeStateClosure("epsilon", 1, all);
      closureOk = all.size() == static_cast<size_t>(kLong);
      std::set<std::string> seqs;
      n.getAccessSeq(seqs);
      // All states are reached by silent steps alone. The last one therefore has the word
      // "epsilon", and nothing goes into the set.
      accessOk = seqs.empty() && n.accessSeq[kLong] == "epsilon";

      NFA chain;
      for (int i = 1; i <= kLong; ++i) chain.new_state("c" + std::to_string(i));
      chain.addInitState(1);
      for (int i = 1; i < kLong; ++i) chain.new_trans(i, i + 1, "a");
      DFA cand, line;
      state prev = cand.addState(""), lprev = line.addState("");
      cand.addInitState(prev);
      line.addInitState(lprev);
      for (int i = 1; i < kLong; ++i) {
        state next = cand.addState(""), lnext = line.addState("");
        // The start is left non-final, since its pair is exempt. The other states are made final
        // here so that the check runs to the end of the chain before it can fail.
        cand.I->finalStates.insert(next);
        cand.new_trans(prev, next, "a");
        line.new_trans(lprev, lnext, "a");
        prev = next;
        lprev = lnext;
      }
      cand.I->finalStates.erase(prev);  // the last step fails
      path ce;
      // The failure lies at the last of the 20000 states, so the word must hold all 19999 actions.
      // Counting with Split keeps a trailing blank in the second check from mattering.
      checkOk = !FAUtils::isSuperset(cand, chain, ce) &&
                Split(ce).size() == static_cast<size_t>(kLong - 1);
      path ce2;
      dfaCheckOk = !FAUtils::isSuperset(cand, line, ce2) &&
                   Split(ce2).size() == static_cast<size_t>(kLong - 1);
    });
  });
  EXPECT_TRUE(closureOk);
  EXPECT_TRUE(accessOk);
  EXPECT_TRUE(checkOk);
  EXPECT_TRUE(dfaCheckOk);
  EXPECT_GT(out.size(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
