/*
 * Turns the text of a linear temporal logic formula into a Büchi automaton and prints the result
 * as exchange text or as Graphviz graphs. Parser builds the tree in a FormulaPool, Nnf pushes
 * negations down to the literals, and Translate expands the formula into a tableau, trims or
 * reduces it and renumbers its states for the writers. A formula is an int index into the pool, so
 * every step for one formula must use the same pool. Nnf has to run before Translate, because the
 * tableau expansion throws when it meets a Not node.
 */
#include "Ltl2AutCore.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>

#include "Reduce.h"

namespace ltl2aut {

// ------------------------------------------------------------------ pool

int FormulaPool::Make(Op op, int lhs, int rhs) {
  // Equal nodes are stored once: the key of operator and operands is looked up first, so two calls
  // with the same arguments give the same id and formulas can be compared as ints. Nothing is
  // folded here, which lets the parser keep the tree as written.
  auto key = std::make_tuple(static_cast<int>(op), std::string(), false, lhs, rhs);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  int id = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{op, std::string(), false, lhs, rhs});
  index_.emplace(key, id);
  return id;
}

// The polarity is part of the key, so p and its negation are two different ids. Both operands are
// -1, which the tree walks read as absent.
int FormulaPool::Lit(const std::string& atom, bool positive) {
  auto key = std::make_tuple(static_cast<int>(Op::Lit), atom, positive, -1, -1);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  int id = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{Op::Lit, atom, positive, -1, -1});
  index_.emplace(key, id);
  return id;
}

namespace {
bool Complementary(const Node& a, const Node& b) {
  return a.op == Op::Lit && b.op == Op::Lit && a.atom == b.atom && a.positive != b.positive;
}

// The conjunction or disjunction op of a and b, folded: zero absorbs, unit
// is neutral, and complementary literals give zero.
int Junction(FormulaPool& p, Op op, Op zero, Op unit, int a, int b) {
  // The order of the tests matters little for the value but keeps the pool small: a constant or an
  // existing id is returned before a node is made. Operands are stored in id order, so And(5, 3)
  // and And(3, 5) are the same node. Only literals are recognised as complementary; a compound
  // formula and its negation are kept as they are.
  Op oa = p[a].op, ob = p[b].op;
  if (a == b) return a;
  if (oa == zero || ob == zero) return p.Make(zero);
  if (oa == unit) return b;
  if (ob == unit) return a;
  if (Complementary(p[a], p[b])) return p.Make(zero);
  return p.Make(op, std::min(a, b), std::max(a, b));
}
}  // namespace

int FormulaPool::And(int a, int b) { return Junction(*this, Op::And, Op::False, Op::True, a, b); }

int FormulaPool::Or(int a, int b) { return Junction(*this, Op::Or, Op::True, Op::False, a, b); }

// On infinite runs the next position always exists, so a constant means the same there as here.
int FormulaPool::X(int a) {
  Op oa = (*this)[a].op;
  if (oa == Op::True || oa == Op::False) return a;
  return Make(Op::Next, a);
}

int FormulaPool::G(int a) {
  Op oa = (*this)[a].op;
  if (oa == Op::True || oa == Op::False || oa == Op::Globally) return a;
  return Make(Op::Globally, a);
}

int FormulaPool::F(int a) {
  Op oa = (*this)[a].op;
  if (oa == Op::True || oa == Op::False || oa == Op::Finally) return a;
  return Make(Op::Finally, a);
}

// When b is constant, when a is false or when both are equal, a U b says just b. With a true, only
// the eventual b is left, which is F b.
int FormulaPool::U(int a, int b) {
  Op oa = (*this)[a].op, ob = (*this)[b].op;
  if (ob == Op::True || ob == Op::False || oa == Op::False || a == b) return b;
  if (oa == Op::True) return F(b);
  return Make(Op::Until, a, b);
}

// The dual of U: b alone is left when b is constant, a is true or both are equal, and a false a
// means that b is never released, which is G b.
int FormulaPool::R(int a, int b) {
  Op oa = (*this)[a].op, ob = (*this)[b].op;
  if (ob == Op::True || ob == Op::False || oa == Op::True || a == b) return b;
  if (oa == Op::False) return G(b);
  return Make(Op::Release, a, b);
}

int FormulaPool::Nnf(int f, bool negate) {
  // The node is copied, not referenced, because the recursive calls can append to nodes_ while n
  // is still in use.
  Node n = (*this)[f];
  switch (n.op) {
    case Op::True: return negate ? False() : True();
    case Op::False: return negate ? True() : False();
    // The polarity flips exactly when negate is set: p under negation gives positive = (true !=
    // true) = false, and p=0 under negation gives p=1.
    case Op::Lit: return Lit(n.atom, n.positive != negate);
    // Not leaves no node behind; it only flips the flag handed down. So !(p U q) reaches Until
    // with negate set and becomes (p=0) V (q=0), each operator being replaced by its dual on the
    // way.
    case Op::Not: return Nnf(n.lhs, !negate);
    case Op::And: {
      int a = Nnf(n.lhs, negate), b = Nnf(n.rhs, negate);
      return negate ? Or(a, b) : And(a, b);
    }
    case Op::Or: {
      int a = Nnf(n.lhs, negate), b = Nnf(n.rhs, negate);
      return negate ? And(a, b) : Or(a, b);
    }
    case Op::Next: return X(Nnf(n.lhs, negate));
    case Op::Globally: {
      int a = Nnf(n.lhs, negate);
      return negate ? F(a) : G(a);
    }
    case Op::Finally: {
      int a = Nnf(n.lhs, negate);
      return negate ? G(a) : F(a);
    }
    case Op::Until: {
      int a = Nnf(n.lhs, negate), b = Nnf(n.rhs, negate);
      return negate ? R(a, b) : U(a, b);
    }
    case Op::Release: {
      int a = Nnf(n.lhs, negate), b = Nnf(n.rhs, negate);
      return negate ? U(a, b) : R(a, b);
    }
  }
  throw std::logic_error("unknown formula kind");
}

// Every subformula gets its own parentheses, so no precedence is needed and ParseFormula can read
// the text back when the atoms are names it accepts. Release is written V, as in the input syntax.
std::string FormulaPool::ToString(int id) const {
  const Node& n = (*this)[id];
  switch (n.op) {
    case Op::True: return "(TRUE)";
    case Op::False: return "(FALSE)";
    case Op::Lit: return "(" + n.atom + (n.positive ? "=1)" : "=0)");
    case Op::Not: return "(!" + ToString(n.lhs) + ")";
    case Op::And: return "(" + ToString(n.lhs) + "*" + ToString(n.rhs) + ")";
    case Op::Or: return "(" + ToString(n.lhs) + "+" + ToString(n.rhs) + ")";
    case Op::Next: return "(X" + ToString(n.lhs) + ")";
    case Op::Globally: return "(G" + ToString(n.lhs) + ")";
    case Op::Finally: return "(F" + ToString(n.lhs) + ")";
    case Op::Until: return "(" + ToString(n.lhs) + "U" + ToString(n.rhs) + ")";
    case Op::Release: return "(" + ToString(n.lhs) + "V" + ToString(n.rhs) + ")";
  }
  return "";
}

// ---------------------------------------------------------------- parser

namespace {

// Recursive descent with one method per precedence level: + binds loosest, then *, then U and V,
// then the unary operators. The position is never reset, so one object parses one text, and that
// text must outlive it because only a reference is held.
class Parser {
 public:
  Parser(const std::string& text, FormulaPool& pool) : s_(text), pool_(pool) {}

  // Anything left after a complete formula is an error: "a b" stops at character 3 instead of
  // being read as a.
  int Run() {
    int f = ParseOr();
    Skip();
    if (pos_ < s_.size()) Fail("unexpected '" + std::string(1, s_[pos_]) + "'");
    return f;
  }

 private:
  // Bounds both the recursion here and the height of the tree, which Nnf and ToString later walk
  // recursively. A pair of parentheses costs three levels (ParseOr, ParseUntil, ParseUnary), so an
  // atom may stand in at most 1665 nested pairs, while a prefix operator costs one.
  static constexpr int kMaxDepth = 5000;

  [[noreturn]] void Fail(const std::string& what) const {
    throw ParseError("syntax error at character " + std::to_string(pos_ + 1) + ": " + what);
  }

  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }

  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // have for bytes above 127.
  static bool WordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  // The next word (letters, digits, '_') without consuming it; empty if none.
  std::string PeekWord() {
    // Skipping blanks first leaves pos_ at the start of the word, so a caller consumes it by
    // adding its length. The longest word is taken: "Gp" is an atom and not G applied to p.
    Skip();
    size_t e = pos_;
    while (e < s_.size() && WordChar(s_[e])) ++e;
    return s_.substr(pos_, e - pos_);
  }

  bool PeekChar(char c) {
    Skip();
    return pos_ < s_.size() && s_[pos_] == c;
  }

  void Enter() {
    if (++depth_ > kMaxDepth) Fail("formula nested too deeply");
  }

  int ParseOr() {
    Enter();
    // The saved depth includes this call's own level. The loop adds one more per operator, since
    // a+b+c becomes Or(Or(a, b), c) and grows by a level each time, and the assignment at the end
    // gives all of them back at once.
    const int depth = depth_;
    int l = ParseAnd();
    while (PeekChar('+')) {
      ++pos_;
      Enter();  // each operator adds a level to the tree
      l = pool_.Make(Op::Or, l, ParseAnd());
    }
    depth_ = depth - 1;
    return l;
  }

  int ParseAnd() {
    // Unlike ParseOr this takes no level of its own, so the saved depth is restored without
    // subtracting one.
    const int depth = depth_;
    int l = ParseUntil();
    while (PeekChar('*')) {
      ++pos_;
      Enter();
      l = pool_.Make(Op::And, l, ParseUntil());
    }
    depth_ = depth;
    return l;
  }

  int ParseUntil() {
    Enter();
    int l = ParseUnary();
    std::string w = PeekWord();
    // Recursing for the right operand makes U and V group to the right: a U b V c is a U (b V c).
    if (w == "U" || w == "V") {
      pos_ += 1;
      int r = ParseUntil();
      l = pool_.Make(w == "U" ? Op::Until : Op::Release, l, r);
    }
    --depth_;
    return l;
  }

  int ParseUnary() {
    Enter();
    int f;
    if (PeekChar('!') || PeekChar('~')) {
      ++pos_;
      f = pool_.Make(Op::Not, ParseUnary());
    } else {
      // The operand is another unary formula, so prefix operators bind tighter than U: G a U b is
      // (G a) U b. X, G and F are caught here and can therefore not serve as atom names.
      std::string w = PeekWord();
      if (w == "X" || w == "G" || w == "F") {
        pos_ += 1;
        Op op = w == "X" ? Op::Next : w == "G" ? Op::Globally : Op::Finally;
        f = pool_.Make(op, ParseUnary());
      } else {
        f = ParsePrimary();
      }
    }
    --depth_;
    return f;
  }

  int ParsePrimary() {
    if (PeekChar('(')) {
      ++pos_;
      int f = ParseOr();
      if (!PeekChar(')')) {
        if (pos_ >= s_.size()) Fail("missing ')'");
        Fail("expected ')' but found '" + std::string(1, s_[pos_]) + "'");
      }
      ++pos_;
      return f;
    }
    std::string w = PeekWord();
    if (w.empty()) {
      if (pos_ >= s_.size()) Fail("unexpected end of formula");
      Fail("unexpected '" + std::string(1, s_[pos_]) + "'");
    }
    if (std::isdigit(static_cast<unsigned char>(w[0]))) Fail("atom name '" + w + "' starts with a digit");
    if (w == "U" || w == "V") Fail("operator '" + w + "' without a left operand");
    pos_ += w.size();
    if (w == "TRUE") return pool_.True();
    if (w == "FALSE") return pool_.False();
    // A bare atom means that it is true, so p and p=1 give the same literal.
    if (!PeekChar('=')) return pool_.Lit(w, true);
    ++pos_;
    // The whole word is compared, so p=10 is rejected rather than read as p=1 followed by a stray
    // 0.
    std::string v = PeekWord();
    if (v != "0" && v != "1") Fail("value of atom '" + w + "' is not 0 or 1");
    pos_ += 1;
    return pool_.Lit(w, v == "1");
  }

  const std::string& s_;
  FormulaPool& pool_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

int ParseFormula(const std::string& text, FormulaPool& pool) {
  return Parser(text, pool).Run();
}

// ------------------------------------------------------------ components

std::vector<std::vector<int>> Components(const std::vector<std::vector<int>>& succs) {
  // Iterative Tarjan.
  const int n = static_cast<int>(succs.size());
  // An index of -1 marks an unvisited node, and low is the smallest index known to be reachable
  // within the open part of the graph. The explicit work list holds each node with the position of
  // its next successor and replaces recursion, so a long chain cannot exhaust the call stack.
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<int> stack;
  std::vector<std::vector<int>> comps;
  int counter = 0;
  for (int root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    std::vector<std::pair<int, size_t>> work{{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!work.empty()) {
      // Both names refer into the last element of work. The push_back below can invalidate them,
      // hence the continue right after it, and v is copied to done before the pop.
      auto& [v, i] = work.back();
      if (i < succs[v].size()) {
        int w = succs[v][i++];
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          work.push_back({w, 0});
        } else if (onStack[w]) {
          // Only nodes still on the stack count. An arc into a component that is already closed
          // must not lower low, or separate components would be merged.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      int done = v;
      work.pop_back();
      // This is the step a recursive version takes after its call returns: the parent inherits
      // what its child could reach.
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
      // done is the first visited node of its component, and everything above it on the stack
      // belongs to it. A node without a self-loop still forms a component of its own.
      if (low[done] == index[done]) {
        std::vector<int> comp;
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          comp.push_back(w);
        } while (w != done);
        std::sort(comp.begin(), comp.end());
        comps.push_back(comp);
      }
    }
  }
  // Orders the components by their smallest node rather than topologically: successors {1}, {0},
  // {} give {0, 1} and {2}.
  std::sort(comps.begin(), comps.end());
  return comps;
}

// ----------------------------------------------------------- translation

namespace {

struct Cover {
  std::set<int> old;   // formulas that hold now
  std::set<int> next;  // formulas that must hold at the next position
};

// Tableau expansion of a set of obligations into covers. With `exclusive`,
// a choice whose first branch is a literal takes that literal's negation
// into the second branch (a | b as a, or !a & b), so that the labels of the
// covers exclude each other there: a second construction, whose automata
// are sometimes smaller after the reductions.
class Expander {
 public:
  Expander(FormulaPool& pool, bool exclusive) : pool_(pool), exclusive_(exclusive) {}

  void Run(std::vector<int> todo, std::set<int> old, std::set<int> next, std::vector<Cover>& out) {
    while (!todo.empty()) {
      int f = todo.back();
      todo.pop_back();
      if (old.count(f)) continue;
      // A copy again, because asking the pool for an opposite literal may add a node.
      const Node n = pool_[f];
      switch (n.op) {
        case Op::True:
          old.insert(f);
          break;
        case Op::False:
          return;
        case Op::Lit:
          // p and its negation cannot both hold now, so this branch is dropped.
          if (old.count(pool_.Lit(n.atom, !n.positive))) return;
          old.insert(f);
          break;
        case Op::And:
          old.insert(f);
          todo.push_back(n.rhs);
          todo.push_back(n.lhs);
          break;
        case Op::Or:
          old.insert(f);
          // A choice that is already satisfied is not split, which avoids a redundant cover.
          if (old.count(n.lhs) || old.count(n.rhs)) break;
          {
            // The recursive call explores the first branch on a copy; the second continues in this
            // loop.
            auto t = todo;
            t.push_back(n.lhs);
            Run(t, old, next, out);
          }
          todo.push_back(n.rhs);
          Exclude(n.lhs, todo);
          break;
        case Op::Next:
          old.insert(f);
          next.insert(n.lhs);
          break;
        case Op::Globally:
          old.insert(f);
          // G a is a now and G a again at the next position.
          next.insert(f);
          todo.push_back(n.lhs);
          break;
        case Op::Finally:
          old.insert(f);
          if (old.count(n.lhs)) break;
          {
            auto t = todo;
            t.push_back(n.lhs);
            Run(t, old, next, out);
          }
          // The second way to meet F a is to postpone it. Nothing here stops it from being
          // postponed for ever; the eventuality flags set in BuildTableau rule that out.
          next.insert(f);
          Exclude(n.lhs, todo);
          break;
        case Op::Until:
          old.insert(f);
          if (old.count(n.rhs)) break;
          {
            auto t = todo;
            t.push_back(n.rhs);
            Run(t, old, next, out);
          }
          todo.push_back(n.lhs);
          next.insert(f);
          Exclude(n.rhs, todo);
          break;
        case Op::Release:
          old.insert(f);
          // a R b is met for good by a and b together, otherwise b holds now and the whole formula
          // stays due. Both operands are required, since a alone does not release b.
          if (old.count(n.lhs) && old.count(n.rhs)) break;
          {
            auto t = todo;
            t.push_back(n.rhs);
            t.push_back(n.lhs);
            Run(t, old, next, out);
          }
          todo.push_back(n.rhs);
          next.insert(f);
          Exclude(n.lhs, todo);
          break;
        case Op::Not:
          throw std::logic_error("formula is not in negation normal form");
      }
    }
    out.push_back(Cover{std::move(old), std::move(next)});
  }

 private:
  // The second branch of a choice whose first branch was the literal f.
  void Exclude(int f, std::vector<int>& todo) {
    // When the first branch was not a literal nothing is added, so the two branches may overlap
    // even in exclusive mode.
    const Node& n = pool_[f];
    if (exclusive_ && n.op == Op::Lit) todo.push_back(pool_.Lit(n.atom, !n.positive));
  }

  FormulaPool& pool_;
  bool exclusive_;
};

struct RawState {
  Label label;
  std::vector<bool> member;  // one flag per eventuality
  std::vector<int> succs;
  bool initial = false;
};

// Eventualities (U and F subformulas) of f, in id order.
std::vector<int> Eventualities(const FormulaPool& pool, int f) {
  // Subformulas are shared, so seen keeps each from being walked twice. The id order fixes which
  // flag belongs to which eventuality, and Translate relies on the same count for its number of
  // fair sets.
  std::set<int> seen, ev;
  std::vector<int> todo{f};
  while (!todo.empty()) {
    int g = todo.back();
    todo.pop_back();
    if (!seen.insert(g).second) continue;
    const Node& n = pool[g];
    if (n.op == Op::Until || n.op == Op::Finally) ev.insert(g);
    if (n.lhs >= 0) todo.push_back(n.lhs);
    if (n.rhs >= 0) todo.push_back(n.rhs);
  }
  return std::vector<int>(ev.begin(), ev.end());
}

// Builds the tableau: states keyed by label, obligations for the next
// position and eventuality flags.
std::vector<RawState> BuildTableau(FormulaPool& pool, int root, bool exclusive) {
  const std::vector<int> events = Eventualities(pool, root);
  using Key = std::tuple<Label, std::vector<int>, std::vector<bool>>;
  std::map<Key, int> ids;
  std::vector<RawState> states;
  std::vector<std::vector<int>> pending;  // next-obligations per state
  std::map<std::vector<int>, std::vector<int>> cache;
  Expander expander(pool, exclusive);

  // The argument is taken by value on purpose: the main loop passes an element of pending, and the
  // push_back below can move those elements while the obligations are still needed for the cache.
  auto statesOf = [&](const std::vector<int> obligations) -> std::vector<int> {
    auto hit = cache.find(obligations);
    if (hit != cache.end()) return hit->second;
    std::vector<Cover> covers;
    // The list is reversed because Run takes from the back, so the obligation with the smallest id
    // is expanded first.
    expander.Run(std::vector<int>(obligations.rbegin(), obligations.rend()), {}, {}, covers);
    std::set<int> result;
    for (const Cover& c : covers) {
      Label label;
      for (int g : c.old) {
        const Node& n = pool[g];
        if (n.op == Op::Lit) label.emplace_back(n.atom, n.positive);
      }
      std::sort(label.begin(), label.end());
      std::vector<bool> member;
      for (int e : events) {
        const Node& n = pool[e];
        int goal = n.op == Op::Until ? n.rhs : n.lhs;
        // The flag is false only while an eventuality is due and its goal does not hold here. For
        // F p, the cover with p gets true and the one that postpones gets false, so a run that
        // postpones for ever stops visiting the states with a true flag.
        member.push_back(!c.old.count(e) || c.old.count(goal));
      }
      std::vector<int> next(c.next.begin(), c.next.end());
      // The flags belong to the key: two covers with equal label and next obligations may differ
      // in whether an eventuality was fulfilled, and merging them would change what is accepted.
      Key key{label, next, member};
      auto it = ids.find(key);
      int id;
      if (it == ids.end()) {
        id = static_cast<int>(states.size());
        ids.emplace(key, id);
        states.push_back(RawState{label, member, {}, false});
        pending.push_back(next);
      } else {
        id = it->second;
      }
      result.insert(id);
    }
    std::vector<int> v(result.begin(), result.end());
    cache.emplace(obligations, v);
    return v;
  };

  for (int s : statesOf({root})) states[s].initial = true;
  // states grows inside the loop, so it is walked by index until no new state turns up. The
  // successors are fetched before states[s] is accessed for the same reason.
  for (size_t s = 0; s < states.size(); ++s) {
    std::vector<int> succ = statesOf(pending[s]);
    states[s].succs = succ;
  }
  return states;
}

}  // namespace

Automaton Translate(FormulaPool& pool, int nnf, const TranslateOptions& options) {
  // The simplified root must be used both for counting the eventualities and for the tableau, or
  // the number of sets would not match the flags.
  const int root = options.rewrite ? Simplify(pool, nnf) : nnf;
  const size_t events = Eventualities(pool, root).size();
  auto build = [&](bool exclusive) {
    std::vector<RawState> raw = BuildTableau(pool, root, exclusive);
    Gba g;
    g.sets = events;
    for (RawState& st : raw) {
      g.label.push_back(std::move(st.label));
      g.succ.push_back(std::move(st.succs));
      g.init.push_back(st.initial);
      g.fair.push_back(std::move(st.member));
    }
    if (options.reduce) {
      Reduce(g);
    } else {
      Trim(g);
    }
    return g;
  };
  using Tableau = TranslateOptions::Tableau;
  // With Smaller this first build is the plain construction, and the exclusive one is tried only
  // afterwards.
  Gba gba = build(options.tableau == Tableau::Exclusive);
  // The second construction has not been seen to win below the first
  // size, and above the second it costs more than it is likely to save.
  constexpr size_t kSecondFrom = 5, kSecondTo = 24;
  if (options.tableau == Tableau::Smaller && options.reduce && gba.Size() >= kSecondFrom &&
      gba.Size() <= kSecondTo) {
    // Kept only with fewer states: on a tie the first stays, so the
    // automata (and the counterexamples found with them) change only where
    // the second is smaller.
    Gba other = build(true);
    if (other.Size() < gba.Size()) gba = std::move(other);
  }

  // Number the states breadth-first from the initial ones.
  const size_t n = gba.Size();
  // order lists old state numbers in their new order, and newId is the inverse, with -1 for a
  // state not reached yet. Seeding with the initial states gives them the lowest numbers, and
  // states that cannot be reached get none and drop out.
  std::vector<int> order, newId(n, -1);
  for (size_t s = 0; s < n; ++s) {
    if (gba.init[s]) {
      newId[s] = static_cast<int>(order.size());
      order.push_back(static_cast<int>(s));
    }
  }
  // order serves as the queue as well and grows while it is walked, so it must be indexed afresh
  // on each round.
  for (size_t i = 0; i < order.size(); ++i) {
    for (int t : gba.succ[order[i]]) {
      if (newId[t] < 0) {
        newId[t] = static_cast<int>(order.size());
        order.push_back(t);
      }
    }
  }

  Automaton aut;
  for (int old : order) {
    aut.labels.push_back(gba.label[old]);
    std::vector<int> succ;
    for (int t : gba.succ[old]) succ.push_back(newId[t]);
    std::sort(succ.begin(), succ.end());
    aut.succs.push_back(succ);
    if (gba.init[old]) aut.initial.push_back(newId[old]);
  }
  std::sort(aut.initial.begin(), aut.initial.end());

  // Fair sets: drop the trivial ones and those implied by a smaller one.
  std::set<std::vector<int>> sets;
  // A set with all states is met by every run and is left out, while an empty set is kept because
  // it makes every run fail. Collecting into a std::set also merges equal sets, which the strict
  // size comparison below would not catch.
  for (size_t e = 0; e < gba.sets; ++e) {
    std::vector<int> f;
    for (int old : order)
      if (gba.fair[old][e]) f.push_back(newId[old]);
    std::sort(f.begin(), f.end());
    if (f.size() < order.size()) sets.insert(f);
  }
  for (const auto& f : sets) {
    bool implied = false;
    for (const auto& g : sets) {
      // Visiting a subset infinitely often implies visiting the larger set infinitely often: next
      // to {0}, the set {0, 2} adds nothing.
      if (&g != &f && g.size() < f.size() && std::includes(f.begin(), f.end(), g.begin(), g.end())) {
        implied = true;
        break;
      }
    }
    if (!implied) aut.fairSets.push_back(f);
  }
  return aut;
}

// A syntax error leaves here as a ParseError.
Automaton TranslateText(const std::string& text, const TranslateOptions& options) {
  FormulaPool pool;
  int raw = ParseFormula(text, pool);
  return Translate(pool, pool.Nnf(raw), options);
}

// ---------------------------------------------------------------- output

namespace {
std::string StateName(int s) { return "n" + std::to_string(s); }
}  // namespace

// Writes one line per state, such as "n0: {} label: {p=1,q=0}", then the arcs, the fair sets and a
// closing End. An automaton without states still gets all four headings.
std::string WriteExchange(const Automaton& aut) {
  // Successor groups are split over several lines to keep lines short.
  constexpr size_t kPerLine = 64;
  std::ostringstream out;
  out << "States\n";
  for (size_t s = 0; s < aut.StateNum(); ++s) {
    out << StateName(static_cast<int>(s)) << ": {} label: {";
    for (size_t i = 0; i < aut.labels[s].size(); ++i) {
      if (i) out << ",";
      out << aut.labels[s][i].first << "=" << (aut.labels[s][i].second ? 1 : 0);
    }
    out << "}\n";
  }
  out << "Arcs\n";
  for (size_t s = 0; s < aut.StateNum(); ++s) {
    // The binary search needs aut.initial in ascending order, which Translate provides.
    bool init = std::binary_search(aut.initial.begin(), aut.initial.end(), static_cast<int>(s));
    const auto& succ = aut.succs[s];
    size_t i = 0;
    // The body runs at least once, so a state without successors still gets its line "n3 -> {}". A
    // state with 130 successors takes three lines of 64, 64 and 2, and the leading arrow of an
    // initial state appears on the first of them only.
    do {
      out << (init && i == 0 ? "-> " : "") << StateName(static_cast<int>(s)) << " -> {";
      for (size_t k = 0; k < kPerLine && i < succ.size(); ++k, ++i) {
        if (k) out << ",";
        out << StateName(succ[i]);
      }
      out << "}\n";
    } while (i < succ.size());
  }
  out << "Fair Sets\n";
  for (const auto& f : aut.fairSets) {
    out << "{";
    for (size_t i = 0; i < f.size(); ++i) out << (i ? "," : "") << StateName(f[i]);
    out << "}\n";
  }
  out << "End\n";
  return out.str();
}

namespace {
std::string DotLabel(const Automaton& aut, size_t s) {
  std::string l;
  for (const auto& [atom, v] : aut.labels[s]) l += (l.empty() ? "" : " ") + atom + "=" + (v ? "1" : "0");
  return l;
}
}  // namespace

std::string ParseTreeDot(const FormulaPool& pool, int root) {
  std::ostringstream out;
  out << "digraph parse {\n";
  // A shared subformula is drawn once with several arcs leading to it, so the picture is a graph
  // rather than a strict tree. An operator with the same operand twice gets two arcs to one node.
  std::set<int> seen;
  std::vector<int> todo{root};
  while (!todo.empty()) {
    int f = todo.back();
    todo.pop_back();
    if (!seen.insert(f).second) continue;
    const Node& n = pool[f];
    std::string text;
    switch (n.op) {
      case Op::True: text = "TRUE"; break;
      case Op::False: text = "FALSE"; break;
      case Op::Lit: text = n.atom + (n.positive ? "=1" : "=0"); break;
      case Op::Not: text = "!"; break;
      case Op::And: text = "*"; break;
      case Op::Or: text = "+"; break;
      case Op::Next: text = "X"; break;
      case Op::Globally: text = "G"; break;
      case Op::Finally: text = "F"; break;
      case Op::Until: text = "U"; break;
      case Op::Release: text = "V"; break;
    }
    out << "  f" << f << " [label=\"" << text << "\"];\n";
    for (int c : {n.lhs, n.rhs}) {
      if (c < 0) continue;
      out << "  f" << f << " -> f" << c << ";\n";
      todo.push_back(c);
    }
  }
  out << "}\n";
  return out.str();
}

// Initial states are drawn as boxes. The fair sets are not shown, so the drawing alone does not
// tell which runs are accepted.
std::string AutomatonDot(const Automaton& aut) {
  std::ostringstream out;
  out << "digraph buechi {\n";
  for (size_t s = 0; s < aut.StateNum(); ++s) {
    bool init = std::binary_search(aut.initial.begin(), aut.initial.end(), static_cast<int>(s));
    out << "  " << StateName(static_cast<int>(s)) << " [label=\"" << StateName(static_cast<int>(s))
        << "\\n" << DotLabel(aut, s) << "\"" << (init ? ", shape=box" : "") << "];\n";
  }
  for (size_t s = 0; s < aut.StateNum(); ++s)
    for (int t : aut.succs[s]) out << "  " << StateName(static_cast<int>(s)) << " -> " << StateName(t) << ";\n";
  out << "}\n";
  return out.str();
}

std::string SccDot(const Automaton& aut) {
  std::ostringstream out;
  out << "digraph scc {\n";
  auto comps = Components(aut.succs);
  // Maps each state to its component so that arcs can be lifted from states to components. Every
  // state lies in exactly one component, so all entries get filled.
  std::vector<int> compOf(aut.StateNum());
  for (size_t c = 0; c < comps.size(); ++c)
    for (int s : comps[c]) compOf[s] = static_cast<int>(c);
  for (size_t c = 0; c < comps.size(); ++c) {
    out << "  c" << c << " [label=\"";
    for (size_t i = 0; i < comps[c].size(); ++i) out << (i ? " " : "") << StateName(comps[c][i]);
    out << "\"];\n";
  }
  // The set merges parallel arcs between two components, and arcs inside a component are skipped,
  // which leaves a graph without cycles.
  std::set<std::pair<int, int>> arcs;
  for (size_t s = 0; s < aut.StateNum(); ++s)
    for (int t : aut.succs[s])
      if (compOf[s] != compOf[t]) arcs.insert({compOf[s], compOf[t]});
  for (const auto& [a, b] : arcs) out << "  c" << a << " -> c" << b << ";\n";
  out << "}\n";
  return out.str();
}

}  // namespace ltl2aut
