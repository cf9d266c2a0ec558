// The translator's automata against a direct evaluator of LTL on lasso
// words, through the printed exchange text; and the installed tool itself.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FormulaSets.h"
#include "Ltl2AutCore.h"

namespace {

// ----------------------------------------------------------- test formulas

struct TF;
using P = std::shared_ptr<const TF>;
// Leaves (T, Fl, Atom, NegAtom) have neither child, the unary operators set just a, and And, Or, U
// and R set both. Eval depends on b being null for a unary node. Nodes are const and held by
// shared_ptr, so one subtree can hang in several formulas.
struct TF {
  enum K { T, Fl, Atom, NegAtom, Not, And, Or, X, G, F, U, R } k;
  // Meaningful for Atom and NegAtom alone. The same number picks the bit in a lasso letter and the
  // entry in the list of names, so Text, Eval and ReadExchange agree as long as they use one
  // numbering.
  int atom = 0;
  P a, b;
};

// The atom comes last among the parameters, so that most callers can omit it, but second in the
// struct; the braces follow the field order.
P Mk(TF::K k, P a = nullptr, P b = nullptr, int atom = 0) {
  return std::make_shared<const TF>(TF{k, atom, std::move(a), std::move(b)});
}
P Tt() { return Mk(TF::T); }
P Ff() { return Mk(TF::Fl); }
P At(int i) { return Mk(TF::Atom, nullptr, nullptr, i); }
// Prints as "name=0", whereas Not(At(i)) prints as a negation around "name=1". Both have the same
// truth value, but they put different syntax before the translator.
P Na(int i) { return Mk(TF::NegAtom, nullptr, nullptr, i); }
P Not(P a) { return Mk(TF::Not, a); }
P And(P a, P b) { return Mk(TF::And, a, b); }
P Or(P a, P b) { return Mk(TF::Or, a, b); }
P X(P a) { return Mk(TF::X, a); }
P G(P a) { return Mk(TF::G, a); }
P F(P a) { return Mk(TF::F, a); }
P U(P a, P b) { return Mk(TF::U, a, b); }
P R(P a, P b) { return Mk(TF::R, a, b); }

// Atom names as the checker makes them; multi-digit on purpose.
const char* const kNames[] = {"temp_var_7", "temp_var_12", "temp_var_3"};

// The translator's syntax; atom i is names[i] (the checker's names by default).
std::string Text(const P& f, const std::vector<std::string>& names) {
  // Brackets go round each node, so the text does not lean on the parser's precedence. U(At(0),
  // Na(1)) becomes "((temp_var_7=1)U(temp_var_12=0))". Release is written V, not R.
  switch (f->k) {
    case TF::T: return "(TRUE)";
    case TF::Fl: return "(FALSE)";
    case TF::Atom: return "(" + names[f->atom] + "=1)";
    case TF::NegAtom: return "(" + names[f->atom] + "=0)";
    case TF::Not: return "(!" + Text(f->a, names) + ")";
    case TF::And: return "(" + Text(f->a, names) + "*" + Text(f->b, names) + ")";
    case TF::Or: return "(" + Text(f->a, names) + "+" + Text(f->b, names) + ")";
    case TF::X: return "(X" + Text(f->a, names) + ")";
    case TF::G: return "(G" + Text(f->a, names) + ")";
    case TF::F: return "(F" + Text(f->a, names) + ")";
    case TF::U: return "(" + Text(f->a, names) + "U" + Text(f->b, names) + ")";
    case TF::R: return "(" + Text(f->a, names) + "V" + Text(f->b, names) + ")";
  }
  return "";
}

// Default numbering for both the one-argument Text and ReadExchange: index 0 is temp_var_7, 1 is
// temp_var_12, 2 is temp_var_3. Formulas printed with another list must be read back with that
// same list.
const std::vector<std::string> kNameList(std::begin(kNames), std::end(kNames));

std::string Text(const P& f) { return Text(f, kNameList); }

// ------------------------------------------------------------ lasso words

// prefix then loop repeated forever; each letter is a bit set of atoms.
struct Lasso {
  // Prefix and loop stored one after the other; bit i of an entry is the value of atom i at that
  // position.
  std::vector<unsigned> letters;
  // Must be less than letters.size(), since Next returns it as a position. With three letters and
  // loopStart 1 the positions run 0, 1, 2, 1, 2 and so on.
  size_t loopStart;
  size_t Next(size_t i) const { return i + 1 < letters.size() ? i + 1 : loopStart; }
};

// Truth of f at every position of the lasso.
std::vector<bool> Eval(const P& f, const Lasso& w) {
  // A lasso has n distinct positions, and the suffix starting at a position is the same on each
  // pass through the loop, so one truth value per position describes the whole infinite word.
  const size_t n = w.letters.size();
  std::vector<bool> v(n);
  switch (f->k) {
    case TF::T: v.assign(n, true); return v;
    case TF::Fl: v.assign(n, false); return v;
    case TF::Atom:
    case TF::NegAtom:
      // The comparison with the kind flips the result for NegAtom: a set bit gives true for Atom
      // and false for NegAtom.
      for (size_t i = 0; i < n; ++i) v[i] = (((w.letters[i] >> f->atom) & 1) != 0) == (f->k == TF::Atom);
      return v;
    default: break;
  }
  // For a unary operator the second vector stays empty; the cases that index b are the binary
  // ones, where f->b is set.
  std::vector<bool> a = Eval(f->a, w), b = f->b ? Eval(f->b, w) : std::vector<bool>();
  switch (f->k) {
    case TF::Not: for (size_t i = 0; i < n; ++i) v[i] = !a[i]; return v;
    case TF::And: for (size_t i = 0; i < n; ++i) v[i] = a[i] && b[i]; return v;
    case TF::Or: for (size_t i = 0; i < n; ++i) v[i] = a[i] || b[i]; return v;
    case TF::X: for (size_t i = 0; i < n; ++i) v[i] = a[w.Next(i)]; return v;
    default: break;
  }
  // Fixpoints: U least (start false), R, G greatest (start true); F = true U a.
  bool least = f->k == TF::U || f->k == TF::F;
  // The start value selects the fixpoint. Starting U or F at true would let a loop justify itself
  // without its goal ever occurring; starting R or G at false would keep G a false even where a
  // holds everywhere.
  v.assign(n, !least);
  // Going backwards, one sweep carries values from the end to the front, but the step from the
  // last position to loopStart still sees the previous round. For F a with a = {true, false} and
  // loopStart 0, the first sweep gives {true, false} and the second {true, true}. Values change in
  // one direction only, so n + 1 rounds suffice.
  for (size_t round = 0; round <= n; ++round) {
    for (size_t j = n; j-- > 0;) {
      bool nx = v[w.Next(j)];
      switch (f->k) {
        case TF::U: v[j] = b[j] || (a[j] && nx); break;
        case TF::F: v[j] = a[j] || nx; break;
        case TF::R: v[j] = b[j] && (a[j] || nx); break;
        case TF::G: v[j] = a[j] && nx; break;
        default: break;
      }
    }
  }
  return v;
}

// Enumerates each prefix length up to maxPrefix with each loop length from 1 to maxLoop. The count
// grows as (2^props)^(prefix + loop): for 3 atoms and bounds 2 and 2 it is 8 + 64 + 64 + 512 + 512
// + 4096 = 5256. Raise the bounds with care, as callers run each word through an evaluator and an
// automaton.
std::vector<Lasso> AllLassos(int props, size_t maxPrefix, size_t maxLoop) {
  const unsigned letters = 1u << props;
  std::vector<Lasso> out;
  for (size_t p = 0; p <= maxPrefix; ++p) {
    for (size_t l = 1; l <= maxLoop; ++l) {
      size_t len = p + l, total = 1;
      for (size_t i = 0; i < len; ++i) total *= letters;
      for (size_t code = 0; code < total; ++code) {
        Lasso w{std::vector<unsigned>(len), p};
        size_t c = code;
        // Reads code as a number in base letters, lowest digit first, so each code yields a
        // different word. With two atoms (base 4) and length 2, code 6 gives the letters {2, 1}.
        for (size_t i = 0; i < len; ++i, c /= letters) w.letters[i] = static_cast<unsigned>(c % letters);
        out.push_back(w);
      }
    }
  }
  return out;
}

// ------------------------------------------------- exchange text, read back

// Reads the exchange text by its grammar; records the first violation.
struct ReadAut {
  // Empty means that the whole text was accepted; the tests assert this before they use the other
  // fields, which may be half filled after a failure.
  std::string error;
  // Indexed by state number. An atom absent from a state's map is unconstrained there, so an empty
  // map fits any letter.
  std::vector<std::map<int, bool>> labels;  // atom index -> value
  // Runs parallel to labels: both grow by one entry per declared state.
  std::vector<std::set<int>> succs;
  std::set<int> initial;
  // An accepting run must visit each of these sets infinitely often. Sets with the same members
  // collapse into one, which leaves the condition unchanged.
  std::set<std::set<int>> fair;
};

// Expects one token without blanks, since callers read it with >>. "{n0,n1}" gives n0 and n1, and
// "{}" gives an empty list without an error; that differs from a malformed group, which also
// returns an empty list but sets error.
std::vector<std::string> SplitGroup(const std::string& tok, std::string& error) {
  std::vector<std::string> items;
  if (tok.size() < 2 || tok.front() != '{' || tok.back() != '}') {
    error = "bad group " + tok;
    return items;
  }
  std::string body = tok.substr(1, tok.size() - 2), item;
  if (body.empty()) return items;
  std::istringstream in(body);
  while (std::getline(in, item, ',')) items.push_back(item);
  return items;
}

// Finds the States line, then reads whitespace-separated tokens section by section, so line breaks
// inside a section carry no meaning. State names are replaced by numbers in order of declaration,
// and atom names by their position in names.
ReadAut ReadExchange(const std::string& text, const std::vector<std::string>& names = kNameList) {
  ReadAut r;
  std::istringstream in(text);
  std::string line;
  bool found = false;
  while (std::getline(in, line))
    if (line.find("States") != std::string::npos) {
      found = true;
      break;
    }
  if (!found) {
    r.error = "no States line";
    return r;
  }
  std::map<std::string, int> ids;
  std::map<std::string, int> atoms;
  for (size_t i = 0; i < names.size(); ++i) atoms[names[i]] = static_cast<int>(i);
  // Used as "return fail(...), r": the comma operator records the message first and then yields r,
  // so these exits hand back a result whose error is set.
  auto fail = [&](const std::string& e) {
    if (r.error.empty()) r.error = e;
  };
  std::string tok;
  for (;;) {
    if (!(in >> tok)) return fail("end in States"), r;
    if (tok.find("Arcs") != std::string::npos) break;
    // A state is declared as its name with a colon attached, such as "n0:"; the colon is cut off
    // before the name is stored.
    if (tok.size() < 2 || tok.back() != ':') return fail("bad state " + tok), r;
    std::string name = tok.substr(0, tok.size() - 1);
    if (ids.count(name)) return fail("state twice " + name), r;
    // The number is taken before the label is pushed, so it equals the index that labels and succs
    // will have for this state.
    ids[name] = static_cast<int>(r.labels.size());
    std::string group, lab, lgroup;
    if (!(in >> group >> lab >> lgroup)) return fail("end in state"), r;
    // The group before "label:" is checked for its braces, and its contents are dropped.
    SplitGroup(group, r.error);
    if (lab != "label:") return fail("no label: " + lab), r;
    std::map<int, bool> label;
    for (const std::string& e : SplitGroup(lgroup, r.error)) {
      // The value must be exactly one character, 0 or 1, after the equals sign: in "a=1" the sign
      // is at 1 and the size is 3. Longer or empty values are rejected here.
      size_t eq = e.find('=');
      if (eq == std::string::npos || e.size() != eq + 2 || (e[eq + 1] != '0' && e[eq + 1] != '1'))
        return fail("bad label entry " + e), r;
      auto a = atoms.find(e.substr(0, eq));
      if (a == atoms.end()) return fail("unknown atom " + e), r;
      label[a->second] = e[eq + 1] == '1';
    }
    r.labels.push_back(label);
    r.succs.emplace_back();
  }
  for (;;) {
    if (!(in >> tok)) return fail("end in Arcs"), r;
    if (tok == "Fair") break;
    bool init = false;
    // A leading arrow marks an initial state, as in "-> n0 -> {n0,n1}"; without it the line begins
    // with the state's name.
    if (tok == "->") {
      init = true;
      if (!(in >> tok)) return fail("end in Arcs"), r;
    }
    auto s = ids.find(tok);
    if (s == ids.end()) return fail("undeclared " + tok), r;
    if (init) r.initial.insert(s->second);
    std::string arrow, group;
    if (!(in >> arrow >> group) || arrow != "->") return fail("no -> after " + tok), r;
    for (const std::string& t : SplitGroup(group, r.error)) {
      // Tested before ids[t] is read, because operator[] on a map would quietly add an unknown
      // name as state 0.
      if (!ids.count(t)) return fail("undeclared successor " + t), r;
      // Inserting into a set merges the arcs when the same state appears on several lines, which
      // happens when a long successor list is split.
      r.succs[s->second].insert(ids[t]);
    }
  }
  if (!(in >> tok) || tok != "Sets") return fail("no Sets"), r;
  for (;;) {
    if (!(in >> tok)) return fail("end in Fair Sets"), r;
    if (tok.find("End") != std::string::npos) break;
    std::set<int> set;
    for (const std::string& t : SplitGroup(tok, r.error)) {
      if (!ids.count(t)) return fail("undeclared fair member " + t), r;
      set.insert(ids[t]);
    }
    r.fair.insert(set);
  }
  // Without fair sets any infinite run is accepting. One set holding all the states says the same,
  // and it spares later code a special case: the acceptance loops and SampleAccepted can treat
  // each automaton alike.
  if (!r.labels.empty() && r.fair.empty()) {
    std::set<int> all;
    for (size_t s = 0; s < r.labels.size(); ++s) all.insert(static_cast<int>(s));
    r.fair.insert(all);
  }
  return r;
}

// ------------------------------------------------------ lasso acceptance

bool Matches(const std::map<int, bool>& label, unsigned letter) {
  // Only atoms named in the label are compared. The label {0: true, 1: false} fits letters 1 and 5
  // but not 3, because bit 1 is set there.
  for (const auto& [atom, v] : label)
    if ((((letter >> atom) & 1) != 0) != v) return false;
  return true;
}

// Some run over the lasso visits every fair set infinitely often.
bool Accepts(const ReadAut& a, const Lasso& w) {
  // Builds the product of automaton states and word positions, then looks for a reachable strongly
  // connected component that contains a cycle and meets each fair set. Since the labels sit on
  // states, a state is entered at position i only if it fits letter i, and this applies to the
  // initial states at position 0 too.
  const int n = static_cast<int>(w.letters.size());
  const int q = static_cast<int>(a.labels.size());
  // Packs a pair into one integer, undone by v / n for the state and v % n for the position. With
  // n = 4, state 2 at position 3 is 11.
  auto id = [&](int s, int i) { return s * n + i; };
  std::vector<std::vector<int>> succ(static_cast<size_t>(q * n));
  std::vector<bool> reach(static_cast<size_t>(q * n), false);
  std::vector<int> todo;
  for (int s : a.initial)
    if (Matches(a.labels[s], w.letters[0])) {
      reach[id(s, 0)] = true;
      todo.push_back(id(s, 0));
    }
  while (!todo.empty()) {
    int v = todo.back();
    todo.pop_back();
    int s = v / n, i = v % n, j = static_cast<int>(w.Next(static_cast<size_t>(i)));
    for (int t : a.succs[s]) {
      if (!Matches(a.labels[t], w.letters[j])) continue;
      succ[v].push_back(id(t, j));
      // Marked when pushed, not when popped, so each node is expanded once and its successor list
      // is filled once.
      if (!reach[id(t, j)]) {
        reach[id(t, j)] = true;
        todo.push_back(id(t, j));
      }
    }
  }
  // Tarjan over the reachable product.
  std::vector<int> index(succ.size(), -1), low(succ.size()), stack;
  std::vector<bool> on(succ.size(), false);
  int counter = 0;
  bool found = false;
  std::function<void(int)> visit = [&](int v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on[v] = true;
    for (int t : succ[v]) {
      if (index[t] < 0) {
        visit(t);
        low[v] = std::min(low[v], low[t]);
      } else if (on[t]) {
        low[v] = std::min(low[v], index[t]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<int> comp;
    int t;
    do {
      t = stack.back();
      stack.pop_back();
      on[t] = false;
      comp.push_back(t);
    } while (t != v);
    // A component of one node is a cycle only if the node has an arc to itself; without this test,
    // a state passed through once would count as visited forever.
    bool cyclic = comp.size() > 1;
    for (int x : succ[v]) cyclic = cyclic || x == v;
    if (!cyclic) return;
    // Meeting the sets through different members is enough: in a strongly connected component one
    // cycle can pass through all the members. The return gives up this component alone, and the
    // search goes on.
    for (const auto& fs : a.fair) {
      bool meets = false;
      for (int x : comp) meets = meets || fs.count(x / n);
      if (!meets) return;
    }
    found = true;
  };
  for (size_t v = 0; v < succ.size(); ++v)
    if (reach[v] && index[v] < 0) visit(static_cast<int>(v));
  return found;
}

// Translates f through the printed text and compares with the evaluator on
// every lasso; reports the first disagreement.
void CheckFormula(const P& f, const std::vector<Lasso>& words, const ltl2aut::TranslateOptions& options = {}) {
  // The ASSERT and FAIL macros return from this function only, so a caller looping over formulas
  // continues with the next one after a failure.
  const std::string text = Text(f);
  std::string out;
  ASSERT_NO_THROW(out = ltl2aut::WriteExchange(ltl2aut::TranslateText(text, options))) << text;
  ReadAut a = ReadExchange(out);
  ASSERT_EQ(a.error, "") << text << "\n" << out;
  for (const Lasso& w : words) {
    // A formula holds on a word if it is true at position 0; the values at later positions serve
    // just to compute that one.
    bool want = Eval(f, w)[0];
    if (Accepts(a, w) != want) {
      std::string word;
      // Shows the letters as numbers with the loop in brackets: letters {3, 1, 2} with loopStart 1
      // print as "3 (1 2 ): expected 1".
      for (size_t i = 0; i < w.letters.size(); ++i)
        word += (i == w.loopStart ? "(" : "") + std::to_string(w.letters[i]) + " ";
      FAIL() << text << " on " << word << "): expected " << want << "\n" << out;
    }
  }
}

P a0 = At(0), a1 = At(1), a2 = At(2), n0 = Na(0), n1 = Na(1);

// Covers constants, contradictions, nested fixpoints, negated temporal operators and fairness
// conditions. Atom indices must stay below 3: kNames has three entries, and the words that the
// tests build for this table set three bits.
std::vector<P> Table() {
  return {
      Tt(), Ff(), a0, n0, Not(a0), Not(Tt()), And(a0, n0), Or(a0, n0),
      X(a0), X(X(n1)), X(Tt()), X(Ff()),
      G(a0), F(a0), G(F(a0)), F(G(a0)), G(Ff()), F(Tt()), G(G(a0)), F(F(n1)),
      U(a0, a1), U(a0, n0), U(Tt(), a1), U(Ff(), a1), U(a0, Tt()), U(a0, Ff()), U(a0, a0),
      R(a0, a1), R(Ff(), a1), R(Tt(), a1), R(a0, Ff()), R(a0, a0),
      U(U(a0, a1), X(n0)), U(a0, U(a1, n0)), R(R(a0, a1), n1), R(a0, U(a1, n0)), U(R(a0, a1), a0),
      And(G(F(a0)), G(F(a1))), Or(F(G(a0)), G(F(n1))), And(G(F(a0)), F(G(n0))),
      Not(U(a0, G(a1))), Not(R(X(a0), F(a1))), Not(And(G(a0), F(Not(a1)))),
      G(Or(n0, F(a1))), G(Or(n0, X(U(a0, a1)))), F(And(a0, X(G(n1)))),
      And(U(a0, a1), R(n0, n1)), Or(X(a0), X(Not(a0))), X(U(a0, X(a1))),
      G(Or(a0, Or(a1, a2))), U(a2, And(a0, a1)), And(G(F(a2)), U(a0, X(n1))),
      F(And(a2, G(n0))), G(Or(Na(2), F(And(a0, a1)))), R(a2, Or(a0, X(a1))),
  };
}

TEST(Ltl2AutTranslate, TableAgreesWithEvaluatorOnAllShortLassos) {
  const std::vector<Lasso> words = AllLassos(3, 2, 2);
  for (const P& f : Table()) CheckFormula(f, words);
}

// Automata the reductions bring down to a known size (each is minimal for
// state labels): waiting states split by the atom a sibling fixes, and
// states merged that share label and predecessors.
TEST(Ltl2AutTranslate, ReductionsReachKnownSizes) {
  const std::vector<Lasso> words = AllLassos(3, 2, 2);
  // The numbers are upper bounds, so a smaller automaton also passes. For G(a0), one state
  // labelled with the atom and following itself is enough.
  const std::vector<std::pair<P, size_t>> cases = {
      {And(F(a0), F(n0)), 5},
      {And(F(n0), F(n1)), 9},
      {R(F(Na(2)), Or(n0, n1)), 7},
      {F(a0), 3},
      {G(a0), 1},
  };
  // The language is checked along with the size, because a wrong automaton could easily be small
  // enough.
  for (const auto& [f, states] : cases) {
    CheckFormula(f, words);
    EXPECT_LE(ltl2aut::TranslateText(Text(f)).StateNum(), states) << Text(f);
  }
}

// The tableau whose choices on a literal exclude each other's labels gives
// a smaller automaton here; the default translation keeps it, and both are
// right on all short lassos.
TEST(Ltl2AutTranslate, TheSmallerTableauIsKept) {
  using Tableau = ltl2aut::TranslateOptions::Tableau;
  const std::vector<Lasso> words = AllLassos(2, 2, 2);
  const P f = Not(And(Or(G(a0), Not(a0)), R(a0, a1)));
  CheckFormula(f, words);
  // Judging by the kinds named in CheckReductionKeepsLanguage, the first flag turns on rewriting
  // and the second the reductions. Both are on here, so the tableau is the one difference between
  // the two counts.
  const size_t plain = ltl2aut::TranslateText(Text(f), {true, true, Tableau::Plain}).StateNum();
  const size_t exclusive = ltl2aut::TranslateText(Text(f), {true, true, Tableau::Exclusive}).StateNum();
  EXPECT_LT(exclusive, plain);
  // Tells that the default picks the better result for this formula; the strict comparison above
  // makes sure the two tableaux can be told apart by size.
  EXPECT_EQ(ltl2aut::TranslateText(Text(f)).StateNum(), exclusive);
}

// Each tableau on its own, reduced and not, keeps the language.
TEST(Ltl2AutTranslate, EachTableauAgreesWithEvaluator) {
  using Tableau = ltl2aut::TranslateOptions::Tableau;
  const std::vector<Lasso> words = AllLassos(3, 2, 2);
  for (const P& f : Table())
    for (Tableau t : {Tableau::Plain, Tableau::Exclusive})
      for (bool reduce : {true, false}) CheckFormula(f, words, {true, reduce, t});
}

TEST(Ltl2AutTranslate, RandomFormulasAgreeWithEvaluator) {
  const std::vector<Lasso> words = AllLassos(2, 2, 3);
  // A fixed seed brings the same formulas back on the next run of the same build, so a failure can
  // be repeated.
  std::mt19937 rng(20261219);
  std::function<P(int)> gen = [&](int depth) -> P {
    // At depth 0 only the four leaf cases can be drawn, which ends the recursion. Above that, 4 of
    // the 12 cases are still leaves, so many trees stay shallower than their limit.
    int k = static_cast<int>(rng() % (depth > 0 ? 12 : 4));
    switch (k) {
      case 0: return At(static_cast<int>(rng() % 2));
      case 1: return Na(static_cast<int>(rng() % 2));
      // Constants are kept rare: three times in four this case gives an atom, because subformulas
      // with constants tend to collapse to something trivial.
      case 2: return rng() % 4 ? At(static_cast<int>(rng() % 2)) : Tt();
      case 3: return rng() % 4 ? Na(static_cast<int>(rng() % 2)) : Ff();
      case 4: return Not(gen(depth - 1));
      case 5: return And(gen(depth - 1), gen(depth - 1));
      case 6: return Or(gen(depth - 1), gen(depth - 1));
      case 7: return X(gen(depth - 1));
      case 8: return G(gen(depth - 1));
      case 9: return F(gen(depth - 1));
      case 10: return U(gen(depth - 1), gen(depth - 1));
      default: return R(gen(depth - 1), gen(depth - 1));
    }
  };
  for (int i = 0; i < 500; ++i) CheckFormula(gen(1 + i % 4), words);
}

// ------------------------------------------------------ the standard sets

P FromSf(const ltl2aut_sets::SfP& f, const std::map<std::string, int>& atoms) {
  // The children are converted on demand, since leaves have null children and converting those at
  // the top would dereference null.
  auto a = [&] { return FromSf(f->a, atoms); };
  auto b = [&] { return FromSf(f->b, atoms); };
  switch (f->op) {
    case 't': return Tt();
    case 'f': return Ff();
    // at() throws for an unknown name, so the map must cover all atoms of the formula, as the one
    // built in StandardFormula does.
    case 'a': return At(atoms.at(f->atom));
    case '!': return Not(a());
    case '&': return And(a(), b());
    case '|': return Or(a(), b());
    case '>': return Or(Not(a()), b());
    // Each operand is converted twice here, so nested equivalences double the tree at each level.
    case '=': return Or(And(a(), b()), And(Not(a()), Not(b())));
    case 'X': return X(a());
    case 'F': return F(a());
    case 'G': return G(a());
    case 'U': return U(a(), b());
    case 'R': return R(a(), b());
    case 'W': return Or(U(a(), b()), G(a()));  // as the lists' readers expand it
  }
  return Ff();
}

// Components of a read automaton that are cycles meeting every fair set.
std::vector<std::vector<int>> AcceptingComponents(const ReadAut& a) {
  // Works on the automaton alone, without a word. The search starts from all states, so a
  // component returned here may be unreachable from the initial states; SampleAccepted finds that
  // out when PathTo returns no prefix.
  const int n = static_cast<int>(a.labels.size());
  std::vector<int> index(n, -1), low(n), stack;
  std::vector<bool> on(n, false);
  std::vector<std::vector<int>> out;
  int counter = 0;
  std::function<void(int)> visit = [&](int v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on[v] = true;
    for (int t : a.succs[v]) {
      if (index[t] < 0) {
        visit(t);
        low[v] = std::min(low[v], low[t]);
      } else if (on[t]) {
        low[v] = std::min(low[v], index[t]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<int> comp;
    int t;
    do {
      t = stack.back();
      stack.pop_back();
      on[t] = false;
      comp.push_back(t);
    } while (t != v);
    // A lone state without an arc to itself cannot be visited infinitely often by staying in its
    // component.
    if (comp.size() == 1 && !a.succs[v].count(v)) return;
    for (const auto& fs : a.fair) {
      bool meets = false;
      for (int x : comp) meets = meets || fs.count(x);
      if (!meets) return;
    }
    out.push_back(comp);
  };
  for (int v = 0; v < n; ++v)
    if (index[v] < 0) visit(v);
  return out;
}

// A path of states from one of `from` to one in `goal` (at least one arc
// when `step` is set), through states in `inside` when given; breadth-first
// with the successors in random order. Empty when there is none.
std::vector<int> PathTo(const ReadAut& a, const std::vector<int>& from, const std::set<int>& goal,
                        const std::set<int>* inside, bool step, std::mt19937& rng) {
  std::vector<int> starts = from;
  std::shuffle(starts.begin(), starts.end(), rng);
  // Without step, a start that is already a goal is a complete path of one state.
  if (!step)
    for (int s : starts)
      if (goal.count(s)) return {s};
  // Serves as the queue and as the record of parents: head moves forward while new nodes are
  // appended, and nothing is removed, so stored indices stay valid. Starts have parent -1.
  std::vector<std::pair<int, int>> nodes;  // state, index of the node it was reached from
  std::set<int> seen;
  for (int s : starts) {
    nodes.push_back({s, -1});
    // With step set, the starts stay unseen so that the search can come back to one of them. That
    // is how a cycle from a state to itself is found.
    if (!step) seen.insert(s);
  }
  for (size_t head = 0; head < nodes.size(); ++head) {
    std::vector<int> succ(a.succs[nodes[head].first].begin(), a.succs[nodes[head].first].end());
    std::shuffle(succ.begin(), succ.end(), rng);
    for (int t : succ) {
      // The insert is part of the test: it marks t as seen, so the first and therefore shortest
      // way to a state fixes its parent. States outside the allowed set are skipped before they
      // are marked.
      if ((inside && !inside->count(t)) || !seen.insert(t).second) continue;
      nodes.push_back({t, static_cast<int>(head)});
      if (!goal.count(t)) continue;
      std::vector<int> path;
      // Follows the parents from the goal to a start, which gives the path backwards. Nodes
      // (5,-1), (2,0), (7,1) with goal 7 yield 7, 2, 5, reversed to 5, 2, 7.
      for (int k = static_cast<int>(nodes.size()) - 1; k >= 0; k = nodes[k].second) path.push_back(nodes[k].first);
      std::reverse(path.begin(), path.end());
      return path;
    }
  }
  return {};
}

// Lassos read along accepting runs of a: a path from an initial state into
// an accepting component, then a cycle in it through every fair set; each
// letter a random one that fits its state's label.
std::vector<Lasso> SampleAccepted(const ReadAut& a, int count, int props, std::mt19937& rng) {
  // Returns at most count lassos: an automaton without accepting components gives none, and a try
  // whose component cannot be reached is skipped.
  std::vector<Lasso> out;
  const auto comps = AcceptingComponents(a);
  if (comps.empty()) return out;
  std::vector<int> init(a.initial.begin(), a.initial.end());
  // The mask keeps the random bits of the existing atoms, then the label overrides the ones it
  // fixes. With two atoms and the label {0: true} the result is 1 or 3.
  auto letter = [&](int s) {
    unsigned l = static_cast<unsigned>(rng()) & ((1u << props) - 1);
    for (const auto& [atom, v] : a.labels[s]) l = v ? (l | (1u << atom)) : (l & ~(1u << atom));
    return l;
  };
  for (int i = 0; i < count; ++i) {
    const auto& comp = comps[rng() % comps.size()];
    const std::set<int> in(comp.begin(), comp.end());
    std::vector<int> prefix = PathTo(a, init, in, nullptr, false, rng);
    if (prefix.empty()) continue;
    // The first component state reached opens the loop, so it is taken off the prefix. An initial
    // state inside the component leaves the prefix empty.
    const int c0 = prefix.back();
    prefix.pop_back();
    std::vector<int> loop{c0};
    int at = c0;
    std::vector<std::set<int>> targets;
    for (const auto& fs : a.fair) {
      std::vector<int> hit;
      for (int s : comp)
        if (fs.count(s)) hit.push_back(s);
      // hit cannot be empty here, since AcceptingComponents returns just those components that
      // meet each fair set; the remainder by its size relies on that.
      targets.push_back({hit[rng() % hit.size()]});
    }
    // Going back to c0 last closes the cycle after all the fair sets have been visited.
    targets.push_back({c0});
    for (const auto& goal : targets) {
      // Requires at least one arc even when the target is the current state, so a single state
      // with an arc to itself gives the path {c0, c0} and a proper loop.
      std::vector<int> p = PathTo(a, {at}, goal, &in, true, rng);
      if (p.size() < 2) break;
      // The first state of p is already the last one in loop, so it is left out.
      loop.insert(loop.end(), p.begin() + 1, p.end());
      at = p.back();
    }
    if (at != c0 || loop.size() < 2) continue;
    // Lasso::Next leads from the last letter back to loopStart, so keeping c0 at the end would
    // repeat it. A walk 3, 5, 3 is stored as 3, 5.
    loop.pop_back();  // back at c0
    Lasso w{{}, prefix.size()};
    for (int s : prefix) w.letters.push_back(letter(s));
    for (int s : loop) w.letters.push_back(letter(s));
    out.push_back(w);
  }
  return out;
}

// No word is accepted by both automata.
bool IntersectionEmpty(const ReadAut& a, const ReadAut& b) {
  // Two states can read a common letter unless their labels give some atom opposite values; an
  // atom fixed by one side alone is no obstacle. Both automata must have been read with the same
  // list of names, or equal indices would stand for different atoms.
  auto fits = [&](int p, int q) {
    for (const auto& [atom, v] : a.labels[p]) {
      auto it = b.labels[q].find(atom);
      if (it != b.labels[q].end() && it->second != v) return false;
    }
    return true;
  };
  // A pair (p, q) is packed as p * nb + q. If b has no states it has no initial ones either, so no
  // pair is formed and no division by nb takes place.
  const int nb = static_cast<int>(b.labels.size());
  std::map<int, std::vector<int>> succ;
  std::vector<int> todo;
  std::set<int> seen;
  for (int p : a.initial)
    for (int q : b.initial)
      if (fits(p, q) && seen.insert(p * nb + q).second) todo.push_back(p * nb + q);
  while (!todo.empty()) {
    int v = todo.back();
    todo.pop_back();
    auto& out = succ[v];
    for (int p1 : a.succs[v / nb])
      for (int q1 : b.succs[v % nb]) {
        if (!fits(p1, q1)) continue;
        out.push_back(p1 * nb + q1);
        if (seen.insert(p1 * nb + q1).second) todo.push_back(p1 * nb + q1);
      }
  }
  // Unlike in Accepts, maps are used and a missing key means unvisited, because only the pairs
  // reached are stored rather than the full product.
  std::map<int, int> index, low;
  std::set<int> on;
  std::vector<int> stack;
  int counter = 0;
  bool found = false;
  std::function<void(int)> visit = [&](int v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on.insert(v);
    for (int t : succ[v]) {
      if (!index.count(t)) {
        visit(t);
        low[v] = std::min(low[v], low[t]);
      } else if (on.count(t)) {
        low[v] = std::min(low[v], index[t]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<int> comp;
    int t;
    do {
      t = stack.back();
      stack.pop_back();
      on.erase(t);
      comp.push_back(t);
    } while (t != v);
    bool cyclic = comp.size() > 1 || std::count(succ[v].begin(), succ[v].end(), v) > 0;
    if (!cyclic) return;
    // A common word needs a cycle that satisfies both acceptance conditions at once: the fair sets
    // of a are tested on the first half of each pair, those of b on the second half below.
    for (const auto& fs : a.fair) {
      bool meets = false;
      for (int x : comp) meets = meets || fs.count(x / nb);
      if (!meets) return;
    }
    for (const auto& fs : b.fair) {
      bool meets = false;
      for (int x : comp) meets = meets || fs.count(x % nb);
      if (!meets) return;
    }
    found = true;
  };
  for (int v : seen)
    if (!index.count(v)) visit(v);
  // A component found above gives a run of each automaton over one shared word, so the
  // intersection is empty exactly when none was found.
  return !found;
}

// A formula of the standard lists with its atoms numbered in order of
// appearance, and its negation.
struct StandardFormula {
  explicit StandardFormula(const std::string& formula) {
    ltl2aut_sets::SfP sf = ltl2aut_sets::ReadSf(formula);
    // Must run before the index is built: the order of names sets the atom numbers used in sides.
    ltl2aut_sets::Atoms(sf, names);
    std::map<std::string, int> idx;
    for (size_t i = 0; i < names.size(); ++i) idx[names[i]] = static_cast<int>(i);
    props = static_cast<int>(names.size());
    sides[0] = FromSf(sf, idx);
    sides[1] = Not(sides[0]);
  }
  // Pass this list to both Text and ReadExchange; a name's position is its bit in the lasso
  // letters.
  std::vector<std::string> names;
  int props = 0;
  P sides[2];  // the formula and its negation
};

// A formula of the standard lists and its negation: both reduced automata
// against the evaluator on short lassos (all of them while there are few
// enough, random ones, and lassos read along accepting runs of both the
// reduced and the plain tableau automata), and no word accepted by both.
void CheckStandard(const std::string& formula, unsigned seed) {
  const StandardFormula sf(formula);
  const std::vector<std::string>& names = sf.names;
  const int props = sf.props;
  const P (&sides)[2] = sf.sides;
  std::mt19937 rng(seed);

  const size_t letters = size_t{1} << props;
  std::vector<Lasso> words;
  // Tries the bounds from largest to smallest and takes the first with at most 6000 words. Three
  // atoms keep {2, 2} with 5256 words, four drop to {1, 2} with 4624, and five to {1, 1} with
  // 1056. If none fits, the random and sampled words remain.
  for (auto [pre, loop] : std::vector<std::pair<size_t, size_t>>{{2, 2}, {1, 2}, {1, 1}, {0, 2}, {0, 1}}) {
    size_t total = 0;
    for (size_t p = 0; p <= pre; ++p)
      for (size_t l = 1; l <= loop; ++l) {
        size_t c = 1;
        for (size_t i = 0; i < p + l; ++i) c *= letters;
        total += c;
      }
    if (total <= 6000) {
      words = AllLassos(props, pre, loop);
      break;
    }
  }
  for (int i = 0; i < 1500; ++i) {
    // Lengths range from 1 to 6, and loopStart is drawn below the length, as Lasso needs.
    Lasso w{std::vector<unsigned>(1 + rng() % 3 + rng() % 4), 0};
    w.loopStart = rng() % w.letters.size();
    for (unsigned& l : w.letters) l = static_cast<unsigned>(rng()) & static_cast<unsigned>(letters - 1);
    words.push_back(w);
  }
  ReadAut reduced[2];
  for (int i = 0; i < 2; ++i) {
    const std::string text = Text(sides[i], names);
    ltl2aut::Automaton red = ltl2aut::TranslateText(text);
    ltl2aut::Automaton plain = ltl2aut::TranslateText(text, {false, false});
    ltl2aut::Automaton unreduced = ltl2aut::TranslateText(text, {true, false});
    EXPECT_LE(red.StateNum(), unreduced.StateNum()) << text;
    reduced[i] = ReadExchange(ltl2aut::WriteExchange(red), names);
    ASSERT_EQ(reduced[i].error, "") << text;
    ReadAut p = ReadExchange(ltl2aut::WriteExchange(plain), names);
    ASSERT_EQ(p.error, "") << text;
    // Random words seldom satisfy a demanding formula, so accepted ones are read off the automata.
    // Those from the plain automaton show words the reduced one may have lost, and those from the
    // reduced one show words it may have wrongly gained.
    for (const ReadAut* a : {&reduced[i], &p}) {
      std::vector<Lasso> s = SampleAccepted(*a, 40, props, rng);
      words.insert(words.end(), s.begin(), s.end());
    }
  }
  for (const Lasso& w : words) {
    const bool want = Eval(sides[0], w)[0];
    for (int i = 0; i < 2; ++i) {
      // The evaluator runs once, on the formula itself. The expected answer is want for i = 0 and
      // its opposite for i = 1.
      if (Accepts(reduced[i], w) == (want != (i == 1))) continue;
      std::string word;
      for (size_t j = 0; j < w.letters.size(); ++j)
        word += (j == w.loopStart ? "(" : "") + std::to_string(w.letters[j]) + " ";
      FAIL() << (i ? "!(" : "") << formula << (i ? ")" : "") << " on " << word << "): expected " << (want != (i == 1))
             << "\n" << ltl2aut::WriteExchange(ltl2aut::TranslateText(Text(sides[i], names)));
    }
  }
  // Goes beyond the finite list of words: a word accepted by both sides would have to satisfy the
  // formula and its negation.
  EXPECT_TRUE(IntersectionEmpty(reduced[0], reduced[1])) << formula;
}

TEST(Ltl2AutStandardSets, EtessamiHolzmann) {
  // The seed belongs to a formula's place in the list, so inserting a formula changes the random
  // words of those after it; append new ones to keep the others as they are.
  unsigned seed = 1;
  for (const std::string& f : ltl2aut_sets::EtessamiHolzmann()) CheckStandard(f, seed++);
}

TEST(Ltl2AutStandardSets, SomenziBloem) {
  unsigned seed = 100;
  for (const std::string& f : ltl2aut_sets::SomenziBloem()) CheckStandard(f, seed++);
}

TEST(Ltl2AutStandardSets, DwyerPatterns) {
  unsigned seed = 200;
  for (const std::string& f : ltl2aut_sets::DwyerPatterns()) CheckStandard(f, seed++);
}

// The reductions keep the language, formula by formula of the standard
// lists: for phi and !phi, the reduced automaton (the smaller of the two
// tableaux, and each of them reduced), the automata of the same rewritten
// formula before the reductions (both tableaux) and the plain tableau
// (neither rewritten nor reduced). A reduced automaton shares no word with
// any unreduced automaton of the negation (so it accepts nothing the
// unreduced ones reject), and it accepts every lasso read along accepting
// runs of the unreduced ones, and the same short lassos.
void CheckReductionKeepsLanguage(const std::string& formula, unsigned seed) {
  const StandardFormula sf(formula);
  const std::vector<std::string>& names = sf.names;
  const int props = sf.props;
  const P (&sides)[2] = sf.sides;
  using Tableau = ltl2aut::TranslateOptions::Tableau;
  // The loops below split the kinds at kReduced, so reduced kinds must come first, and kindNames
  // must keep the same order as kinds.
  constexpr int kKinds = 6, kReduced = 3;  // the first kReduced kinds are reduced
  const ltl2aut::TranslateOptions kinds[kKinds] = {
      {}, {true, true, Tableau::Plain}, {true, true, Tableau::Exclusive},
      {true, false}, {true, false, Tableau::Exclusive}, {false, false}};
  const char* const kindNames[kKinds] = {"reduced",        "reduced plain tableau",    "reduced exclusive tableau",
                                         "rewritten only", "rewritten exclusive only", "plain"};
  ReadAut aut[2][kKinds];
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < kKinds; ++k) {
      aut[i][k] = ReadExchange(ltl2aut::WriteExchange(ltl2aut::TranslateText(Text(sides[i], names), kinds[k])), names);
      ASSERT_EQ(aut[i][k].error, "") << formula << " " << kindNames[k];
    }
  std::mt19937 rng(seed);
  // The list is kept shorter than in CheckStandard because each word is run through all the kinds
  // for both sides: 648 words for three atoms, and just the one-letter loops above three.
  std::vector<Lasso> words = props <= 3 ? AllLassos(props, 1, 2) : AllLassos(props, 0, 1);
  for (int i = 0; i < 2; ++i)
    for (int k = kReduced; k < kKinds; ++k) {
      std::vector<Lasso> s = SampleAccepted(aut[i][k], 60, props, rng);
      words.insert(words.end(), s.begin(), s.end());
    }
  for (int i = 0; i < 2; ++i) {
    const std::string shown = (i ? "!(" : "") + formula + (i ? ")" : "");
    // Each reduced automaton is set against the unreduced ones of the other side, 1 - i. Comparing
    // with the same side would find shared words as a matter of course.
    for (int r = 0; r < kReduced; ++r)
      for (int k = kReduced; k < kKinds; ++k)
        EXPECT_TRUE(IntersectionEmpty(aut[i][r], aut[1 - i][k]))
            << shown << ": the " << kindNames[r] << " automaton accepts a word of the " << kindNames[k]
            << " one of the negation";
    for (const Lasso& w : words) {
      // The first unreduced kind, "rewritten only", is the reference, so the other unreduced kinds
      // are compared with it as well as the reduced ones.
      const bool want = Accepts(aut[i][kReduced], w);
      for (int k = 0; k < kKinds; ++k) {
        if (Accepts(aut[i][k], w) == want) continue;
        std::string word;
        for (size_t j = 0; j < w.letters.size(); ++j)
          word += (j == w.loopStart ? "(" : "") + std::to_string(w.letters[j]) + " ";
        ADD_FAILURE() << shown << ": the " << kindNames[k] << " automaton " << (want ? "rejects" : "accepts") << " "
                      << word << ")";
        // ADD_FAILURE does not leave the function, so this return limits the report to the first
        // disagreement.
        return;
      }
    }
  }
}

TEST(Ltl2AutStandardSets, ReductionsKeepTheLanguage) {
  unsigned seed = 300;
  for (const auto* set : {&ltl2aut_sets::EtessamiHolzmann(), &ltl2aut_sets::SomenziBloem(),
                          &ltl2aut_sets::DwyerPatterns()})
    for (const std::string& f : *set) CheckReductionKeepsLanguage(f, seed++);
}

TEST(Ltl2AutTranslate, ExactExchangeText) {
  // Pins the format itself, which ReadExchange would accept in other spellings. A formula that is
  // always true gives one unlabelled state and no fair set; one that cannot hold gives empty
  // sections.
  EXPECT_EQ(ltl2aut::WriteExchange(ltl2aut::TranslateText("(TRUE)")),
            "States\nn0: {} label: {}\nArcs\n-> n0 -> {n0}\nFair Sets\nEnd\n");
  EXPECT_EQ(ltl2aut::WriteExchange(ltl2aut::TranslateText("(FALSE)")), "States\nArcs\nFair Sets\nEnd\n");
  EXPECT_EQ(ltl2aut::WriteExchange(ltl2aut::TranslateText("((temp_var_1=1)*(temp_var_1=0))")),
            "States\nArcs\nFair Sets\nEnd\n");
  // n0 requires the atom to be 0 and n1 requires nothing. All arcs are allowed, and the fair set
  // {n0} makes a run return to n0 infinitely often.
  EXPECT_EQ(ltl2aut::WriteExchange(ltl2aut::TranslateText("(G(F(temp_var_1=0)))")),
            "States\n"
            "n0: {} label: {temp_var_1=0}\n"
            "n1: {} label: {}\n"
            "Arcs\n"
            "-> n0 -> {n0,n1}\n"
            "-> n1 -> {n0,n1}\n"
            "Fair Sets\n"
            "{n0}\n"
            "End\n");
}

TEST(Ltl2AutTranslate, LongSuccessorListsAreSplitOverLines) {
  // G of a disjunction over many atoms gives many states that all follow
  // one another; the lines for one state add up when read back.
  std::string f = "(a0=1)";
  for (int i = 1; i < 8; ++i) f = "(" + f + "+(a" + std::to_string(i) + "=1))";
  f = "(G(F" + f + "))";
  ltl2aut::Automaton aut = ltl2aut::TranslateText(f);
  std::string text = ltl2aut::WriteExchange(aut);
  std::istringstream in(text);
  std::string line;
  size_t longest = 0;
  while (std::getline(in, line)) longest = std::max(longest, line.size());
  EXPECT_LT(longest, 1000u);
  size_t arcs = 0;
  for (const auto& s : aut.succs) arcs += s.size();
  // Guards the length check above: with few arcs the lines would be short whether or not the
  // writer splits them.
  EXPECT_GT(arcs, 64u);
}

TEST(Ltl2AutParse, SyntaxVariantsAndErrors) {
  // Spacing, precedence and the negation operator are accepted.
  for (const char* ok : {" ( temp_var_1 = 1 ) U ( temp_var_2 = 0 ) ", "a * b + c", "!(a U b)", "~a",
                         "X G F a", "a V b V c", "TRUE", "(FALSE)"}) {
    ltl2aut::FormulaPool pool;
    EXPECT_NO_THROW(ltl2aut::ParseFormula(ok, pool)) << ok;
  }
  // Covers empty input, unclosed or surplus brackets, values other than 0 and 1, missing operands,
  // and text left over after a complete formula.
  for (const char* bad : {"", "(", "(a=1", "a=2", "a=", "a)", "(a=1)(b=1)", "U a", "*a", "a U",
                          "1a", "(a=1)#", "((a=1)*)"}) {
    ltl2aut::FormulaPool pool;
    EXPECT_THROW(ltl2aut::ParseFormula(bad, pool), ltl2aut::ParseError) << bad;
  }
  ltl2aut::FormulaPool pool;
  // The brackets balance, so the depth alone is the reason to refuse. The parser has to report it
  // as a ParseError instead of running out of stack.
  EXPECT_THROW(ltl2aut::ParseFormula(std::string(100000, '(') + "a" + std::string(100000, ')'), pool),
               ltl2aut::ParseError);
}

TEST(Ltl2AutParse, PrecedenceMatchesParentheses) {
  const std::vector<Lasso> words = AllLassos(3, 1, 2);
  // a * b + c == ((a*b)+c); !a U b == ((!a) U b); a U b U c == a U (b U c).
  const std::vector<std::pair<std::string, P>> cases = {
      {"temp_var_7 * temp_var_12 + temp_var_3", Or(And(a0, a1), a2)},
      {"!temp_var_7 U temp_var_12", U(Not(a0), a1)},
      {"temp_var_7 U temp_var_12 U temp_var_3", U(a0, U(a1, a2))},
      {"X temp_var_7 V temp_var_12", R(X(a0), a1)},
      {"G temp_var_7 * F temp_var_3", And(G(a0), F(a2))},
  };
  // The texts are judged by the language of their automata, not by comparing trees, so a wrong
  // grouping is noticed when it changes the truth value on one of the words.
  for (const auto& [text, f] : cases) {
    ReadAut a = ReadExchange(ltl2aut::WriteExchange(ltl2aut::TranslateText(text)));
    ASSERT_EQ(a.error, "");
    for (const Lasso& w : words) ASSERT_EQ(Accepts(a, w), Eval(f, w)[0]) << text;
  }
}

// ------------------------------------------------------ the installed tool

struct ToolRun {
  // The exit status, or -1 if the process did not exit normally. 127 also stands for a child that
  // failed before or at execv.
  int rc;
  std::string out;
};

ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const char* build = std::getenv("ZORVA_BUILD");
  std::string tool = std::string(build ? build : ".") + "/root/Wring-1.1.0/ltl2aut.pl";
  std::filesystem::path outFile = dir / "stdout";
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so that a relative dir still leads to the right file.
    int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(null, 2);
    // The arguments go to execv as separate strings with no shell between, and the array must end
    // in a null pointer.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream flushing that the
    // child inherited from the test process.
    _exit(127);
  }
  int status = 0;
  // The output is read after the child has ended, so the file is complete by then.
  waitpid(pid, &status, 0);
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(outFile);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str()};
}

// Gives each test its own directory, which RunTool makes the tool's working directory, so drawings
// from one test cannot be mistaken for those of another.
class Ltl2AutTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, which is why this is a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/ltl2aut-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Ltl2AutTool, TranslatesAndLeavesDrawings) {
  P f = U(a0, And(n1, X(a1)));
  ToolRun r = RunTool({"-f", Text(f)}, dir_);
  ASSERT_EQ(r.rc, 0);
  ReadAut a = ReadExchange(r.out);
  ASSERT_EQ(a.error, "") << r.out;
  for (const Lasso& w : AllLassos(2, 1, 2)) ASSERT_EQ(Accepts(a, w), Eval(f, w)[0]);
  // The drawings are looked for in dir_ because the tool writes them to its working directory.
  for (const char* dot : {"ltl2aut-buechi.dot", "ltl2aut-scc.dot", "ltl2aut-parse.dot"})
    EXPECT_TRUE(std::filesystem::exists(dir_ / dot)) << dot;
}

TEST_F(Ltl2AutTool, DrawingsReplaceLinksWithoutFollowingThem) {
  {
    std::ofstream(dir_ / "target") << "keep\n";
  }
  // One drawing's name is now a link to a file that must stay as it is, and the other an ordinary
  // file with longer old contents.
  std::filesystem::create_symlink(dir_ / "target", dir_ / "ltl2aut-buechi.dot");
  {
    std::ofstream(dir_ / "ltl2aut-scc.dot") << "old drawing, longer than the new one will be\n";
  }
  ToolRun r = RunTool({"-f", Text(G(F(a0)))}, dir_);
  ASSERT_EQ(r.rc, 0);
  std::ifstream target(dir_ / "target");
  std::string line;
  std::getline(target, line);
  // Had the tool opened the link and written through it, the drawing would be here in place of
  // "keep".
  EXPECT_EQ(line, "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "ltl2aut-buechi.dot"));
  for (const char* dot : {"ltl2aut-buechi.dot", "ltl2aut-scc.dot"}) {
    std::ifstream in(dir_ / dot);
    std::stringstream text;
    text << in.rdbuf();
    // rfind with position 0 can match at the start alone, so it tests the prefix. The next check
    // would catch the tail of a longer old file left behind by overwriting without truncation.
    EXPECT_EQ(text.str().rfind("digraph ", 0), 0u) << dot;
    EXPECT_EQ(text.str().find("old drawing"), std::string::npos) << dot;
    EXPECT_EQ(text.str().back(), '\n') << dot;
  }
}

TEST_F(Ltl2AutTool, BadUseFailsWithoutOutput) {
  // In order: no arguments, the option without its formula, an unknown option, an unclosed
  // bracket, and a surplus argument. Each must exit with 1 and leave standard output empty.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-f"}, {"-x", "(TRUE)"}, {"-f", "((a=1)"}, {"-f", "(TRUE)", "extra"}}) {
    ToolRun r = RunTool(args, dir_);
    EXPECT_EQ(r.rc, 1) << args.size();
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Ltl2AutTool, FormulaTextIsOneArgument) {
  // Shell-looking text is just a bad formula, never a command.
  ToolRun r = RunTool({"-f", "(TRUE)'; touch pwned; echo '"}, dir_);
  EXPECT_EQ(r.rc, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

}  // namespace
