// Translation of LTL formulas to state-labelled generalised Büchi automata.
//
// Input: a formula over atoms "name=1" / "name=0", constants TRUE and FALSE,
// the operators * (and), + (or), ! (not), X, G, F, U (until) and V (release),
// usually fully parenthesised, e.g. "((temp_var_1=1)U(F(temp_var_2=0)))".
//
// Output: the exchange text read by the checker:
//   States
//   n0: {} label: {a=1,b=0}
//   Arcs
//   -> n0 -> {n0,n1}
//   Fair Sets
//   {n0}
//   End
// A word is accepted when some run starts in an initial state, every letter
// satisfies the label of the state it is read in, and every fair set is
// visited infinitely often (no fair sets: every infinite run is accepting).
#ifndef LTL2AUT_CORE_H
#define LTL2AUT_CORE_H

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ltl2aut {

enum class Op { True, False, Lit, Not, And, Or, Next, Globally, Finally, Until, Release };

struct Node {
  Op op;
  std::string atom;   // Lit only
  bool positive;      // Lit only
  int lhs;            // -1 when absent
  int rhs;            // -1 when absent
};

// Hash-consed formula nodes; ids are positions in creation order.
class FormulaPool {
 public:
  // Plain node, no simplification.
  int Make(Op op, int lhs = -1, int rhs = -1);
  int Lit(const std::string& atom, bool positive);
  int True() { return Make(Op::True); }
  int False() { return Make(Op::False); }

  // Simplifying constructors for formulas in negation normal form.
  int And(int a, int b);
  int Or(int a, int b);
  int X(int a);
  int G(int a);
  int F(int a);
  int U(int a, int b);
  int R(int a, int b);

  // Negation normal form of f (negated when negate is set), simplified.
  int Nnf(int f, bool negate = false);

  const Node& operator[](int id) const { return nodes_.at(static_cast<size_t>(id)); }
  size_t Size() const { return nodes_.size(); }
  // Fully parenthesised text in the input syntax.
  std::string ToString(int id) const;

 private:
  std::vector<Node> nodes_;
  std::map<std::tuple<int, std::string, bool, int, int>, int> index_;
};

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the input syntax into the pool (negations kept as Not nodes).
// Throws ParseError.
int ParseFormula(const std::string& text, FormulaPool& pool);

struct Automaton {
  // Per state: the literals of its label, (atom, value), ordered by atom.
  std::vector<std::vector<std::pair<std::string, bool>>> labels;
  std::vector<std::vector<int>> succs;     // sorted
  std::vector<int> initial;                // sorted
  std::vector<std::vector<int>> fairSets;  // each sorted
  size_t StateNum() const { return labels.size(); }
};

// Simplification of a formula in negation normal form by the standard LTL
// rewriting rules (constants, absorption of F/G chains and of suffix-
// invariant parts, X pulled outwards, U/R merged and distributed, and
// implications between subformulas decided syntactically). The result is
// equivalent and again in negation normal form.
int Simplify(FormulaPool& pool, int nnf);

// Which steps a translation takes; all by default. Without them the plain
// tableau is printed, pruned of dead states (for comparisons in the tests).
struct TranslateOptions {
  // The tableau: the plain one, the one whose choices on a literal exclude
  // each other's labels, or both reduced and the one with fewer states kept
  // (the plain one on a tie, and without the reductions).
  enum class Tableau { Smaller, Plain, Exclusive };
  bool rewrite = true;  // Simplify before the tableau
  bool reduce = true;   // simulation and fair-set reductions after it
  Tableau tableau = Tableau::Smaller;
};

// Automaton of a formula in negation normal form.
Automaton Translate(FormulaPool& pool, int nnf, const TranslateOptions& options = {});

// Parse, normalise and translate; throws ParseError.
Automaton TranslateText(const std::string& text, const TranslateOptions& options = {});

// The exchange text of an automaton.
std::string WriteExchange(const Automaton& aut);

// Graphviz drawings: the formula's syntax tree, the automaton, its components.
std::string ParseTreeDot(const FormulaPool& pool, int root);
std::string AutomatonDot(const Automaton& aut);
std::string SccDot(const Automaton& aut);

// Strongly connected components, each sorted, in a deterministic order.
std::vector<std::vector<int>> Components(const std::vector<std::vector<int>>& succs);

}  // namespace ltl2aut

#endif
