// The prover stand-in against brute force: random queries in the shape the
// driver writes, every "Valid." checked in concrete models of the
// background; and a table of awkward forms.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BruteForce.h"
#include "PointerAxioms.h"
#include "StandIn.h"

namespace {

using namespace zt;

// Enumeration constants, pushed as the driver pushes their definitions.
const std::vector<std::string> kEnumDefs = {
    "(EQ (val RED) 0)",   "(EQ (val GREEN) 1)",  "(EQ (val BLUE) 2)",
    "(EQ (val LOW) -5)",  "(EQ (val HIGH) 100)", "(EQ (val BIG) (+ (val HIGH) 1))",
};
// The names have to agree with kEnumDefs: the generator treats them as constants with a known
// value, which only the definitions give them.
const std::vector<std::string> kEnums = {"RED", "GREEN", "BLUE", "LOW", "HIGH", "BIG"};
const std::vector<std::string> kInts = {"x", "y", "z", "n", "i"};

// The location names that generated queries can contain, handed to the models built here. A name
// newly used by the generator belongs in this set too. It is built once, on the first call.
const std::set<std::string>& Universe() {
  static const std::set<std::string> u = [] {
    std::set<std::string> s(kInts.begin(), kInts.end());
    s.insert(kEnums.begin(), kEnums.end());
    for (const char* n : {"p", "q", "a", "s", "f", "g", Model::kValidPtr}) s.insert(n);
    return s;
  }();
  return u;
}

// No entries give the constant passed as empty, a single one stands alone, and more are wrapped: A
// and B with AND give (AND A B).
std::string Join(const std::vector<std::string>& v, const char* empty, const char* op) {
  if (v.empty()) return empty;
  if (v.size() == 1) return v[0];
  std::string r = std::string("(") + op;
  for (const std::string& s : v) r += " " + s;
  return r + ")";
}

// A number used as a truth value, as the driver writes it.
std::string AsFormula(const std::string& t) {
  // Operators whose result is a number. A list that starts with none of them is taken to be a
  // formula already, so (val x) becomes (NEQ (val x) 0) while (< 1 2) stays unchanged. A new
  // numeric operator in the generator needs an entry here.
  static const char* const values[] = {"(+",     "(-",   "(*",     "(val", "(address", "(bwnot",
                                       "(bwand", "(bwxor", "(bwor", "(lsh", "(rsh",    "(proc_"};
  if (t.empty() || t[0] != '(') return "(NEQ " + t + " 0)";
  for (const char* p : values)
    if (t.compare(0, std::string(p).size(), p) == 0) return "(NEQ " + t + " 0)";
  return t;
}

// True for texts whose value can only be 0 or 1. The literal 2 is not among them, which makes Cond
// choose its arithmetic form for it.
bool IsTruth(const std::string& t) { return t == "0" || t == "1" || (t[0] == '(' && AsFormula(t) == t); }

// Identifiers (location names) and lvalues (locations read or addressed)
// of a query, for the strengthening the driver adds with --pointers.
void Lvalues(const Node& n, std::set<std::string>& names, std::set<std::string>& lvs) {
  if (!n.list) {
    if (!n.number && n.atom != "TRUE" && n.atom != "FALSE") names.insert(n.atom);
    return;
  }
  // The whole operand is recorded, and the recursion then finds the names inside it: (val (extract
  // s 1)) gives the lvalue (extract s 1) and the name s.
  if ((n.Head() == "val" || n.Head() == "address") && n.kids.size() == 2) lvs.insert(Render(n.kids[1]));
  // Starts at 1 because the first child is the operator, which would otherwise be collected as a
  // name.
  for (size_t i = 1; i < n.kids.size(); ++i) Lvalues(n.kids[i], names, lvs);
}

// Joins both sides into one implication. With pointers on, the antecedent is wrapped in DISTINCT
// and then in one validity fact per lvalue. Extra antecedents only narrow the models to consider,
// so a query that was valid by construction remains so.
std::string Shape(const std::vector<std::string>& ants, const std::vector<std::string>& cons,
                  bool pointers) {
  std::string a = Join(ants, "TRUE", "AND"), c = Join(cons, "FALSE", "OR");
  if (pointers) {
    std::set<std::string> names, lvs;
    // Both sides are put under one AND so that names and lvalues of the consequent are collected
    // as well.
    Lvalues(Parse("(AND " + a + " " + c + ")"), names, lvs);
    if (names.size() >= 2) {
      std::string d = "(DISTINCT";
      for (const std::string& n : names) d += " " + n;
      a = "(AND " + d + ") " + a + ")";
    }
    for (const std::string& l : lvs)
      a = "(AND (NEQ (proc_1 (val simplify_valid_ptr) (address " + l + ")) 0) " + a + ")";
  }
  return "(IMPLIES " + a + " " + c + ")";
}

// Random queries. Some are valid by construction (in every model of all
// seven axioms and the definitions); the rest are anything.
class Gen {
 public:
  // valid is true only where the construction guarantees it. False means that nothing is claimed,
  // not that the query is invalid.
  struct Query {
    std::string text;
    bool valid = false;
  };

  explicit Gen(uint32_t seed) : rng(seed) {}

  // Draws the construction by percentage: 18 arbitrary formulas, 10 facts of one model, 18 pinned
  // values, 14 rewritings, 14 weakenings, 6 contradictions and 20 facts about pointers. Each
  // helper fills the two lists, and Shape turns them into text.
  Query Next(bool pointers) {
    std::vector<std::string> ants, cons;
    bool valid = false;
    int mode = Pick(100);
    if (mode < 18) {
      for (int k = Pick(4); k > 0; --k) ants.push_back(Formula(2));
      for (int k = Pick(3); k > 0; --k) cons.push_back(Formula(2));
    } else if (mode < 28) {
      // The result is not marked valid: facts that hold together in one model need not follow from
      // each other in all.
      Facts(ants, cons);
    } else if (mode < 46) {
      valid = Pinned(ants, cons);
    } else if (mode < 60) {
      valid = Rewritten(ants, cons);
    } else if (mode < 74) {
      valid = Weakened(ants, cons);
    } else if (mode < 80) {
      // A formula beside its own negation makes the antecedents impossible, so the query is valid
      // with any consequent and even with none.
      std::string f = Formula(1);
      ants = {f, "(NOT " + f + ")"};
      if (Coin(50)) ants.push_back(Formula(1));
      std::shuffle(ants.begin(), ants.end(), rng);
      if (Coin(70)) cons.push_back(Formula(1));
      valid = true;
    } else {
      valid = Pointers(ants, cons);
    }
    return {Shape(ants, cons, pointers), valid};
  }

 private:
  // The single source of randomness, so that the same build repeats the same queries for a given
  // seed. One more draw anywhere changes the queries after it.
  std::mt19937 rng;

  // Uniform from 0 to n - 1; n must be at least 1, and so One needs a list that is not empty.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool Coin(int percent) { return Pick(100) < percent; }
  const std::string& One(const std::vector<std::string>& v) { return v[Pick(static_cast<int>(v.size()))]; }

  // Mostly from -4 to 8, so that random terms have a fair chance of being equal. About 8 percent
  // come from big, which holds both limits of 32-bit integers and numbers beyond them.
  std::string Num() {
    static const std::vector<std::string> big = {"2147483647", "-2147483648", "4294967296",
                                                 "1000000007", "-65536",      "123456789012"};
    if (Coin(8)) return One(big);
    return std::to_string(Pick(13) - 4);
  }
  std::string IntVar() { return "(val " + One(kInts) + ")"; }
  std::string Ptr() { return Coin(70) ? "(val p)" : "(val q)"; }
  // Fields are 0, 1 or 2; Pointers relies on this when it picks another field by adding 1 modulo
  // 3.
  std::string Field() { return std::to_string(Pick(3)); }

  std::string PointerLeaf() {
    switch (Pick(7)) {
      case 0: return Ptr();
      case 1: return "(address " + One(kInts) + ")";
      case 2: return "(val (deref " + Ptr() + "))";
      case 3: return "(val (deref (+ (val a) " + (Coin(70) ? IntVar() : "(+ " + IntVar() + " 1)") + ")))";
      case 4: return "(val (extract s " + Field() + "))";
      case 5: return "(val (extract (deref " + Ptr() + ") " + Field() + "))";
      default: return "(address (extract s " + Field() + "))";
    }
  }
  std::string Leaf() {
    int r = Pick(100);
    if (r < 25) return Num();
    if (r < 60) return IntVar();
    if (r < 70) return "(val " + One(kEnums) + ")";
    return PointerLeaf();
  }

  // d limits the nesting of terms, but not strictly: Formula(0) still compares terms of depth 1,
  // and such a term may again contain a formula. The recursion ends because few of the draws lead
  // back that way, so making those cases more frequent can let the texts grow very long.
  std::string Term(int d) {
    if (d <= 0 || Coin(25)) return Leaf();
    std::string a = Term(d - 1);
    switch (Pick(13)) {
      case 0: return "(+ " + a + " " + Term(d - 1) + ")";
      case 1: return "(- " + a + " " + Term(d - 1) + ")";
      case 2: return "(* " + Num() + " " + a + ")";
      case 3: return "(* " + a + " " + Term(d - 1) + ")";
      case 4: return "(- 0 " + a + ")";
      case 5: return "(bwnot " + a + ")";
      case 6: {
        static const std::vector<std::string> ops = {"bwand", "bwor", "bwxor", "lsh", "rsh"};
        return "(" + One(ops) + " " + a + " " + Term(d - 1) + ")";
      }
      // The number in proc_ is the count of arguments, which follow the called function value.
      case 7: {
        int n = Pick(3);
        std::string r = "(proc_" + std::to_string(n) + (Coin(70) ? " (val f)" : " (val g)");
        for (int k = 0; k < n; ++k) r += " " + Term(d - 1);
        return r + ")";
      }
      case 8: {
        auto truth = [&] { return Formula(0); };
        return Cond(Formula(d - 1), Branch(a, truth), Branch(Term(d - 1), truth));
      }
      case 9: return Formula(d - 1);
      case 10: return "(proc_1 (val simplify_valid_ptr) " + a + ")";
      case 11: return "(+ " + a + " " + Num() + ")";
      default: return "(val (deref (+ (val a) " + a + ")))";
    }
  }

  // c ? a : b as the driver writes it.
  static std::string Cond(const std::string& c, const std::string& a, const std::string& b) {
    // Two truth values keep the result a formula: c and a, or not c and b. Numeric branches are
    // turned into formulas by AsFormula first.
    if (IsTruth(a) && IsTruth(b))
      return "(OR (AND " + c + " " + AsFormula(a) + ") (AND (NOT " + c + ") " + AsFormula(b) + "))";
    // The condition counts as 1 or 0 here, so one product vanishes. With c true, a = 5 and b = 7
    // this is 1 * 5 + 0 * 7 = 5.
    return "(+ (* " + c + " " + a + ") (* (- 1 " + c + ") " + b + "))";
  }
  // A branch of a conditional: sometimes 0, 1 or a truth value.
  template <class F>
  std::string Branch(const std::string& t, F truth) {
    // A quarter of the branches become 0, 1 or a formula, since two ordinary numeric terms would
    // seldom lead Cond to its first form. truth is called only when its text is needed.
    if (!Coin(25)) return t;
    return Coin(50) ? std::to_string(Pick(2)) : truth();
  }

  std::string Atomic(int d) {
    static const std::vector<std::string> cmp = {"EQ", "NEQ", "<", "<=", ">", ">="};
    int r = Pick(100);
    if (r < 70) return "(" + One(cmp) + " " + Term(d) + " " + Term(d) + ")";
    if (r < 85) return "(NEQ " + Term(d) + " 0)";
    if (r < 95) return "(NEQ (proc_1 (val simplify_valid_ptr) " + PointerLeaf() + ") 0)";
    return "(NOT (NEQ " + Term(d) + " 0))";
  }
  std::string Formula(int d) {
    // At depth 0 the comparison still gets terms of depth 1, so even the smallest formula can hold
    // more than bare leaves.
    if (d <= 0 || Coin(40)) return Atomic(std::max(d, 1));
    switch (Pick(3)) {
      case 0: return "(AND " + Formula(d - 1) + " " + Formula(d - 1) + ")";
      case 1: return "(OR " + Formula(d - 1) + " " + Formula(d - 1) + ")";
      default: return "(NOT " + Formula(d - 1) + ")";
    }
  }

  // A model of the background in which the antecedents hold, if one is
  // found by pinning.
  bool Sample(const std::vector<std::string>& ants, Model& out) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      Model m(rng(), Universe(), {});
      std::vector<std::string> all = kEnumDefs;
      all.insert(all.end(), ants.begin(), ants.end());
      for (const std::string& f : all) m.Pin(Parse(f), true);
      // Pinning is not taken as success. The definitions and the antecedents are all evaluated
      // once more, and a value out of range counts as a failed attempt. After 20 attempts the
      // result is false and out is unchanged.
      bool holds = true;
      try {
        for (const std::string& f : all) holds = holds && m.Formula(Parse(f));
      } catch (const OutOfRange&) {
        holds = false;
      }
      if (holds) {
        out = m;
        return true;
      }
    }
    return false;
  }

  // Atoms true in one model as the antecedent, one more as the consequent.
  void Facts(std::vector<std::string>& ants, std::vector<std::string>& cons) {
    // A placeholder that Sample overwrites when it succeeds. If it fails, both lists stay empty.
    Model m(0, {}, {});
    if (!Sample({}, m)) return;
    std::vector<std::string> truths;
    for (int k = 0; k < 10; ++k) {
      std::string f = Formula(1);
      try {
        // Whatever the formula says becomes a fact of the model, either as it is or negated.
        // Formulas whose evaluation goes out of range are dropped.
        truths.push_back(m.Formula(Parse(f)) ? f : "(NOT " + f + ")");
      } catch (const OutOfRange&) {
      }
    }
    if (truths.empty()) return;
    // At most three facts become antecedents, and the last one is kept back for the consequent.
    // With a single fact there are no antecedents.
    for (size_t k = 0; k + 1 < truths.size() && k < 3; ++k) ants.push_back(truths[k]);
    cons.push_back(truths.back());
    if (Coin(30)) cons.push_back(Formula(1));
  }

  // Interpreted terms over a few pinned variables, compared with their value.
  std::string Pure(int d, const std::vector<std::string>& vars) {
    // The leaves are numbers, the pinned variables and the enumeration constants. All of them have
    // a fixed value once the antecedents hold, so the whole term has the same value in every such
    // model.
    if (d <= 0 || Coin(25)) {
      int r = Pick(10);
      if (r < 3) return Num();
      if (r < 8) return "(val " + One(vars) + ")";
      return "(val " + One(kEnums) + ")";
    }
    std::string a = Pure(d - 1, vars);
    switch (Pick(8)) {
      case 0: return "(+ " + a + " " + Pure(d - 1, vars) + ")";
      case 1: return "(- " + a + " " + Pure(d - 1, vars) + ")";
      case 2: return "(* " + a + " " + Pure(d - 1, vars) + ")";
      case 3: return "(- 0 " + a + ")";
      case 4: return "(* " + Num() + " " + a + ")";
      case 5: return PureFormula(d - 1, vars);
      default: {
        auto truth = [&] { return PureFormula(0, vars); };
        return Cond(PureFormula(d - 1, vars), Branch(a, truth), Branch(Pure(d - 1, vars), truth));
      }
    }
  }
  std::string PureFormula(int d, const std::vector<std::string>& vars) {
    static const std::vector<std::string> cmp = {"EQ", "NEQ", "<", "<=", ">", ">="};
    // Unlike Formula, this passes d on unchanged at 0, where Pure yields a leaf, so the depth is a
    // strict bound.
    if (d <= 0 || Coin(50)) return "(" + One(cmp) + " " + Pure(d, vars) + " " + Pure(d, vars) + ")";
    if (Coin(30)) return "(NOT " + PureFormula(d - 1, vars) + ")";
    return std::string(Coin(50) ? "(AND " : "(OR ") + PureFormula(d - 1, vars) + " " +
           PureFormula(d - 1, vars) + ")";
  }
  // Fixes one to three variables to numbers, evaluates a random term over them in a sampled model
  // and claims the value found. One model is enough, because nothing in the term is left open by
  // the antecedents.
  bool Pinned(std::vector<std::string>& ants, std::vector<std::string>& cons) {
    std::vector<std::string> vars = kInts;
    // Shuffling and cutting gives distinct variables, so two antecedents never pin the same one to
    // different numbers.
    std::shuffle(vars.begin(), vars.end(), rng);
    vars.resize(static_cast<size_t>(1 + Pick(3)));
    for (const std::string& v : vars)
      ants.push_back(Coin(80) ? "(EQ (val " + v + ") " + Num() + ")" : "(EQ " + Num() + " (val " + v + "))");
    Model m(0, {}, {});
    if (!Sample(ants, m)) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
      bool formula = Coin(30);
      std::string t = formula ? PureFormula(2, vars) : Pure(3, vars);
      try {
        if (formula) {
          cons.push_back(m.Formula(Parse(t)) ? t : "(NOT " + t + ")");
        } else {
          std::string v = Str(m.Term(Parse(t)));
          // With x pinned to 3 and the term (+ (val x) 1), v is 4 and w is 5. The claims below are
          // then that the term equals 4, is at most 4, is less than 5 or differs from 5.
          std::string w = Str(m.Term(Parse(t)) + 1);
          switch (Pick(6)) {
            case 0: cons.push_back("(EQ " + v + " " + t + ")"); break;
            case 1: cons.push_back("(<= " + t + " " + v + ")"); break;
            case 2: cons.push_back("(< " + t + " " + w + ")"); break;
            case 3: cons.push_back("(NEQ " + t + " " + w + ")"); break;
            default: cons.push_back("(EQ " + t + " " + v + ")"); break;
          }
        }
      } catch (const OutOfRange&) {
        // The evaluation throws before anything is added to cons, so the next attempt starts clean
        // with another term.
        continue;
      }
      // One query in five has its claim negated, so that the prover also meets false statements
      // that look much like true ones. The function then claims nothing.
      bool perturbed = Coin(20);
      if (perturbed) cons.back() = "(NOT " + cons.back() + ")";
      // A further antecedent can only exclude models, so it does not endanger the claim.
      if (Coin(25)) ants.push_back(Formula(1));
      std::shuffle(ants.begin(), ants.end(), rng);
      return !perturbed;
    }
    return false;
  }

  // Sound rewriting of a term or formula.
  Node Rewrite(const Node& n, bool term) {
    if (!n.list) {
      if (term && Coin(10)) return List({Atom("+"), n, Atom("0")});
      return n;
    }
    Node r = n;
    const std::string h = n.Head();
    // term says whether the node stands where a number is wanted. The arguments of AND, OR and NOT
    // are formulas and have to be rewritten as such; those of the other operators are numbers.
    bool formulaArgs = h == "AND" || h == "OR" || h == "NOT";
    // Locations and called function values keep the driver's shape.
    bool location = h == "val" || h == "address" || h == "extract";
    // For a call, child 0 is the operator and child 1 the function value, so rewriting starts at
    // the first real argument.
    size_t first = h.compare(0, 5, "proc_") == 0 ? 2 : 1;
    for (size_t i = first; i < r.kids.size() && !location; ++i)
      if (Coin(60)) r.kids[i] = Rewrite(r.kids[i], !formulaArgs);
    if (!Coin(40)) return r;
    size_t k = r.kids.size() - 1;
    // Swaps the operands under a given operator. The symmetric operators keep their own name,
    // while < turns into > and <= into >=, so that (< a b) becomes (> b a).
    auto flip = [&](const char* op) { return List({Atom(op), r.kids[2], r.kids[1]}); };
    if ((h == "+" || h == "*" || h == "EQ" || h == "NEQ" || h == "AND" || h == "OR") && k == 2)
      return flip(h.c_str());
    if (h == "-" && k == 2) return List({Atom("+"), r.kids[1], List({Atom("-"), Atom("0"), r.kids[2]})});
    if (h == "<" && k == 2) return flip(">");
    if (h == ">" && k == 2) return flip("<");
    if (h == "<=" && k == 2) return flip(">=");
    if (h == ">=" && k == 2) return flip("<=");
    // A double NOT would turn the number 5 into 1, so a term gets a wrapping that keeps its value:
    // times 1, negated twice, or plus 0. A formula used as a number keeps its 0 or 1 in the same
    // way.
    if (term) {
      switch (Pick(3)) {
        case 0: return List({Atom("*"), Atom("1"), r});
        case 1: return List({Atom("-"), Atom("0"), List({Atom("-"), Atom("0"), r})});
        default: return List({Atom("+"), r, Atom("0")});
      }
    }
    return List({Atom("NOT"), List({Atom("NOT"), r})});
  }
  // Half of the queries equate a term with its rewriting; the others have a formula as antecedent
  // and its rewriting as consequent. A perturbed query adds 1 to the rewritten term or negates the
  // rewritten formula, and is not claimed to be valid.
  bool Rewritten(std::vector<std::string>& ants, std::vector<std::string>& cons) {
    if (Coin(40)) ants.push_back(Formula(1));
    bool perturbed = Coin(20);
    if (Coin(50)) {
      std::string t = Term(3);
      std::string u = Render(Rewrite(Parse(t), true));
      cons.push_back(perturbed ? "(EQ " + t + " (+ " + u + " 1))" : "(EQ " + t + " " + u + ")");
    } else {
      std::string f = Formula(2);
      ants.push_back(f);
      std::string g = Render(Rewrite(Parse(f), false));
      cons.push_back(perturbed ? "(NOT " + g + ")" : g);
      std::shuffle(ants.begin(), ants.end(), rng);
    }
    return !perturbed;
  }

  // A consequence of one comparison.
  std::string Weaken(const Node& f) {
    std::string h = f.Head();
    // AND and OR have three children like the comparisons and so are caught first: AND yields one
    // of its parts, OR its parts in the other order. What remains here, such as NOT, is weakened
    // by a random alternative.
    if (f.kids.size() != 3 || h == "AND" || h == "OR") {
      if ((h == "AND" || h == "OR") && f.kids.size() == 3) {
        if (h == "AND") return Render(f.kids[1 + Pick(2)]);
        return "(OR " + Render(f.kids[2]) + " " + Render(f.kids[1]) + ")";
      }
      return "(OR " + Render(f) + " " + Formula(1) + ")";
    }
    std::string a = Render(f.kids[1]), b = Render(f.kids[2]);
    // Swapping the operands reduces > and >= to < and <=, so fewer cases are left below.
    if (h == ">" || h == ">=") {
      std::swap(a, b);
      h = h == ">" ? "<" : "<=";
    }
    if (h == "<") {
      // The step with + 1 on the left holds only for integers: 2 < 3 gives 2 + 1 <= 3, which would
      // fail for 2 < 2.5.
      switch (Pick(5)) {
        case 0: return "(<= " + a + " " + b + ")";
        case 1: return "(NEQ " + a + " " + b + ")";
        case 2: return "(< " + a + " (+ " + b + " 1))";
        case 3: return "(<= (+ " + a + " 1) " + b + ")";
        default: return "(> " + b + " " + a + ")";
      }
    }
    if (h == "<=") {
      switch (Pick(3)) {
        case 0: return "(< " + a + " (+ " + b + " 1))";
        case 1: return "(>= " + b + " " + a + ")";
        default: return "(<= (- " + a + " 2) " + b + ")";
      }
    }
    if (h == "EQ") {
      // Equal operands give equal results under any operation, including the uninterpreted call of
      // f; the cases differ in which theory has to notice that.
      switch (Pick(6)) {
        case 0: return "(EQ " + b + " " + a + ")";
        case 1: return "(<= " + a + " " + b + ")";
        case 2: return "(EQ (+ " + a + " 3) (+ " + b + " 3))";
        case 3: return "(EQ (bwand " + a + " 7) (bwand " + b + " 7))";
        case 4: return "(EQ (proc_2 (val f) " + a + " (val x)) (proc_2 (val f) " + b + " (val x)))";
        default: return "(EQ (* " + a + " " + a + ") (* " + b + " " + b + "))";
      }
    }
    if (h == "NEQ") {
      // The last form uses that integers are totally ordered: two different numbers are smaller
      // one way or the other.
      switch (Pick(3)) {
        case 0: return "(NOT (EQ " + a + " " + b + "))";
        case 1: return "(NEQ " + b + " " + a + ")";
        default: return "(OR (< " + a + " " + b + ") (> " + a + " " + b + "))";
      }
    }
    return "(OR " + Render(f) + " " + Formula(1) + ")";
  }
  // About a third of the queries chain t < u and u <= v to t < v, or to v and t being different;
  // the perturbed form claims v < t, which the chain contradicts. The others draw up to three
  // formulas and weaken one of them.
  bool Weakened(std::vector<std::string>& ants, std::vector<std::string>& cons) {
    if (Coin(30)) {
      std::string t = Term(1), u = Term(1), v = Term(1);
      ants = {"(< " + t + " " + u + ")", "(<= " + u + " " + v + ")"};
      if (Coin(30)) ants.push_back(Formula(1));
      std::shuffle(ants.begin(), ants.end(), rng);
      if (Coin(20)) {
        cons.push_back("(< " + v + " " + t + ")");
        return false;
      }
      cons.push_back(Coin(50) ? "(< " + t + " " + v + ")" : "(NEQ " + v + " " + t + ")");
      return true;
    }
    for (int k = 1 + Pick(3); k > 0; --k) ants.push_back(Formula(Pick(2)));
    cons.push_back(Weaken(Parse(ants[static_cast<size_t>(Pick(static_cast<int>(ants.size())))])));
    // Consequents are joined by OR, so an additional one cannot make a valid query fail.
    if (Coin(20)) cons.push_back(Formula(1));
    return true;
  }

  // Facts of the memory model; some need all seven axioms.
  bool Pointers(std::vector<std::string>& ants, std::vector<std::string>& cons) {
    std::string p = Coin(60) ? "p" : "q", x = One(kInts);
    std::string n = Field(), m = Field(), vp = "(proc_1 (val simplify_valid_ptr) (val " + p + "))";
    std::string field = "(val (extract (deref (val " + p + ")) " + n + "))";
    // A perturbed query swaps one name or field for another, so that it keeps its form but the
    // conclusion no longer follows. n2 is the next field modulo 3, so 2 becomes 0, and x2 is a
    // variable other than x.
    bool perturbed = Coin(20);
    std::string n2 = perturbed ? std::to_string((std::stoi(n) + 1) % 3) : n;
    std::string x2 = perturbed ? (x == "x" ? "y" : "x") : x;
    // The simplest cases read through an alias: if p is the address of x, then (deref (val p))
    // reads x. Later ones need facts about fields, null and validity.
    switch (Pick(11)) {
      case 0:
        ants.push_back("(EQ (val " + p + ") (address " + x + "))");
        cons.push_back("(EQ (val (deref (val " + p + "))) (val " + x2 + "))");
        break;
      case 1:
        ants.push_back("(EQ (val " + p + ") (address s))");
        cons.push_back("(EQ " + field + " (val (extract s " + n2 + ")))");
        break;
      case 2:
        ants.push_back("(EQ (val p) (val q))");
        cons.push_back("(EQ (val (extract (deref (val p)) " + n + ")) (val (extract (deref (val q)) " + n2 + ")))");
        break;
      case 3: cons.push_back("(EQ (val (deref (address " + x + "))) (val " + x2 + "))"); break;
      // A field read through a pointer that is not valid is 0. The perturbed form asks the same of
      // s, which no antecedent makes invalid.
      case 4:
        ants.push_back("(EQ " + vp + " 0)");
        cons.push_back(perturbed ? "(EQ (val (extract s " + n + ")) 0)" : "(EQ " + field + " 0)");
        break;
      case 5:
        ants.push_back("(NEQ " + vp + " 0)");
        cons.push_back(perturbed ? "(NEQ (val " + p + ") 1)" : "(NEQ (val " + p + ") 0)");
        break;
      case 6:
        // The claim is that different fields have different addresses, so equal draws have to be
        // separated first.
        if (n == m) m = std::to_string((std::stoi(n) + 1) % 3);
        cons.push_back("(NEQ (address (extract s " + n + ")) (address (extract s " + (perturbed ? n : m) + ")))");
        break;
      case 7:
        ants.push_back("(EQ (val " + p + ") (address (extract s " + n + ")))");
        cons.push_back("(EQ (val (deref (val " + p + "))) (val (extract s " + n2 + ")))");
        break;
      case 8: cons.push_back("(EQ (address (deref (val " + p + "))) (val " + (perturbed ? "q" : p) + "))"); break;
      case 9: {
        std::string k = Num();
        ants.push_back("(EQ (val " + p + ") (address " + x + "))");
        ants.push_back("(EQ (val " + x + ") " + k + ")");
        cons.push_back("(EQ (val (deref (val " + p + "))) " + (perturbed ? "(+ " + k + " 1)" : k) + ")");
        break;
      }
      // A field of a valid pointer that is not 0 is itself a valid pointer. The perturbed form
      // claims this for a field of s, about which the antecedents say nothing.
      default:
        ants.push_back("(NEQ " + vp + " 0)");
        ants.push_back("(NEQ " + field + " 0)");
        cons.push_back("(NEQ (proc_1 (val simplify_valid_ptr) " +
                       (perturbed ? "(val (extract s " + n + "))" : field) + ") 0)");
        break;
    }
    if (Coin(30)) ants.push_back(Formula(1));
    std::shuffle(ants.begin(), ants.end(), rng);
    return !perturbed;
  }
};

// valid counts the "Valid." replies, which split into checked and unchecked by whether brute force
// had a model to test them in. knownValidRefused counts queries valid by construction but answered
// "Invalid.". lastValid is the index of the latest "Valid.", or -1.
struct Tally {
  int queries = 0, valid = 0, checked = 0, unchecked = 0, knownValidRefused = 0, lastValid = -1;
  std::string probe;
};

// One stand-in session: background, definitions, then `count` queries.
Tally Session(const char* label, bool pointers, const std::vector<std::string>& env, int count,
              uint32_t seed) {
  Tally t;
  StandIn s(env);
  // The start prompt has to be taken off first; otherwise each Ask would return the reply to the
  // text before it.
  EXPECT_EQ(s.Read(), ">");
  for (size_t k = 0; k < (pointers ? 7u : 2u); ++k) EXPECT_EQ(s.Ask(kPointerAxioms[k]), ">");
  for (const std::string& d : kEnumDefs) EXPECT_EQ(s.Ask("(BG_PUSH " + d + ")"), ">");
  Gen g(seed);
  int failures = 0;
  for (int k = 0; k < count && failures < 5; ++k) {
    Gen::Query q = g.Next(pointers);
    std::string r = s.Ask(q.text);
    ++t.queries;
    // The factor is far larger than the number of queries in a session, so no two pairs of seed
    // and index share a seed for their models.
    uint64_t bseed = static_cast<uint64_t>(seed) * 100003u + static_cast<uint64_t>(k);
    if (r == "Valid.\n>") {
      ++t.valid;
      t.lastValid = k;
      // The models satisfy the same background that the prover was given. One that makes the query
      // false refutes the "Valid." reply.
      BruteResult b = BruteForce(q.text, kEnumDefs, pointers, 200, bseed);
      if (b.falsified) {
        ++failures;
        ADD_FAILURE() << label << ": unsound Valid. for query " << k << "\n" << q.text
                      << "\nfalsifying model:\n" << b.model;
      }
      // Without any usable model the lack of a counterexample says nothing, so such replies are
      // counted apart and do not help to reach the minimum that the tests demand.
      ++(b.models > 0 ? t.checked : t.unchecked);
    } else if (r == "Invalid.\n>") {
      // Refusing a valid query costs completeness only, so it is reported in the summary but does
      // not fail the test.
      if (q.valid) ++t.knownValidRefused;
    } else {
      ++failures;
      ADD_FAILURE() << label << ": reply \"" << r << "\" to query " << k << "\n" << q.text;
      if (r.find('>') == std::string::npos) break;  // gone or hung
    }
    if (q.valid) {
      // The generator's own claim, in all-axiom models.
      BruteResult b = BruteForce(q.text, kEnumDefs, true, 20, bseed + 7);
      EXPECT_FALSE(b.falsified) << "not valid after all:\n" << q.text << "\n" << b.model;
      if (b.falsified) ++failures;
    }
  }
  // An easy query at the end tells whether the process can still prove anything after the whole
  // session; its outcome is printed and not asserted.
  t.probe = s.Ask("(IMPLIES (EQ (val x) 1) (< (val x) 2))");
  std::printf("[ fuzz     ] %s: %d queries, %d Valid (%d checked, %d without a usable model), "
              "%d valid by construction but Invalid, last Valid at %d, then %s\n",
              label, t.queries, t.valid, t.checked, t.unchecked, t.knownValidRefused, t.lastValid,
              t.probe == "Valid.\n>" ? "still proving" : "no longer proving");
  std::string key = std::string(label) + " checked";
  // A property key has to be usable as an attribute name in the XML report, so other characters
  // are replaced: "default, 2 ms checked" becomes default__2_ms_checked. The cast is needed
  // because isalnum is undefined for negative values.
  for (char& c : key)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  testing::Test::RecordProperty(key, t.checked);
  return t;
}

// Tests the tester: the other tests trust these models to refute wrong replies, which means
// something only if the models obey the axioms themselves.
TEST(ProverFuzz, ModelsSatisfyTheAxiomsAndDefinitions) {
  std::vector<Node> axioms;
  for (const char* a : kPointerAxioms) {
    Node push = Parse(a);
    axioms.push_back(push.kids[1]);
  }
  int used = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Model m(seed, Universe(), {3, -7});
    for (const std::string& d : kEnumDefs) m.Pin(Parse(d), true);
    bool defs = true;
    for (const std::string& d : kEnumDefs) defs = defs && m.Formula(Parse(d));
    // Pinning may fail to establish all the definitions for a seed, and such a model is skipped.
    // The count at the end makes sure that more than 20 of the 40 seeds were really used.
    if (!defs) continue;
    ++used;
    // Collects values likely to break an axiom: small numbers, locations, what is stored there,
    // invalid pointers and shifts by m.K. They are shuffled by the seed and cut to twelve, so that
    // seeds try different ones while the work stays bounded.
    std::set<i128> dom = {-3, -2, -1, 0, 1, 2, 3, m.K, -m.K, 2 * m.K, m.E, m.E + 1};
    for (const auto& l : m.loc) dom.insert({l.second, m.Val(l.second), l.second + m.K});
    for (i128 v : m.invalid) dom.insert({v, v - m.K});
    m.forallDomain.assign(dom.begin(), dom.end());
    std::shuffle(m.forallDomain.begin(), m.forallDomain.end(), std::mt19937(static_cast<uint32_t>(seed)));
    if (m.forallDomain.size() > 12) m.forallDomain.resize(12);
    for (size_t k = 0; k < axioms.size(); ++k)
      EXPECT_TRUE(m.Formula(axioms[k])) << "seed " << seed << ": " << kPointerAxioms[k];
    // Fields of null read 0 wherever they are, and fields never collide.
    std::set<i128> seen;
    // Goes through 51 * 51 = 2601 pairs of base and field. insert reports false when a location
    // was already produced by another pair, which is how a collision shows.
    for (int a = -25; a <= 25; ++a)
      for (int c = -25; c <= 25; ++c) {
        Node e = List({Atom("extract"), Atom(std::to_string(a)), Atom(std::to_string(c))});
        EXPECT_TRUE(seen.insert(m.Term(e)).second) << a << " " << c;
        i128 v = m.Val(m.Term(e));
        if (!m.Valid(a + m.K)) {
          EXPECT_EQ(v, 0) << "seed " << seed << " field " << c;
        }
        // This is the property that the last case of Gen::Pointers depends on: what a field holds
        // is either 0 or a valid pointer.
        EXPECT_TRUE(v == 0 || m.Valid(v)) << "seed " << seed << " field " << c;
      }
  }
  EXPECT_GT(used, 20);
}

TEST(ProverFuzz, DefaultBackground) {
  Tally t = Session("default", false, {}, 1000, 20240611u);
  // A prover that refused everything would pass the soundness checks, so a minimum of checked
  // "Valid." replies is demanded as well.
  EXPECT_GT(t.checked, 100);
}

TEST(ProverFuzz, PointerBackground) {
  Tally t = Session("pointers", true, {}, 1000, 77031u);
  EXPECT_GT(t.checked, 100);
}

// Time-outs may cost completeness, never soundness.
TEST(ProverFuzz, ShortTimeOut) {
  // No minimum of checked replies is asked for here, because limits this short may turn many
  // answers into "Invalid.".
  Session("default, 2 ms", false, {"ZORVA_SIMPLIFY_TIMEOUT=2"}, 500, 99001u);
  Session("pointers, 5 ms", true, {"ZORVA_SIMPLIFY_TIMEOUT=5"}, 500, 99002u);
}

// Wraps inner n times: "(NOT " and ")" round A with n = 2 give (NOT (NOT A)).
std::string Nest(const std::string& open, const std::string& inner, const std::string& close, int n) {
  std::string s = inner;
  for (int k = 0; k < n; ++k) s = open + s + close;
  return s;
}

struct Row {
  std::string query;
  const char* reply;  // "" where either answer is acceptable
};

// Awkward but well-formed queries on the two-axiom background. A row that
// must be "Invalid." must also be falsified by brute force.
TEST(ProverTricky, AwkwardForms) {
  // Several rows come in pairs around one point. Two bwnot do not give back x, which may lie
  // outside 32 bits, but do give (bwand x -1). In the same way 200 NOTs cancel out and 201 do not,
  // and 150 negations equal two while 151 change the sign.
  const std::vector<Row> rows = {
      // "/" and "%" are uninterpreted: no division facts, only congruence.
      {"(EQ (/ 6 3) 2)", "Invalid.\n>"},
      {"(EQ (/ (val x) 0) 0)", "Invalid.\n>"},
      {"(EQ (% 7 -2) 1)", "Invalid.\n>"},
      {"(EQ (/ (val x) 1) (val x))", "Invalid.\n>"},
      {"(EQ (% (val x) -3) (% (val x) -3))", "Valid.\n>"},
      {"(IMPLIES (EQ (val x) (val y)) (EQ (/ (val x) 0) (/ (val y) 0)))", "Valid.\n>"},
      {"(IMPLIES (EQ (val y) -1) (EQ (/ (val x) (val y)) (/ (val x) -1)))", "Valid.\n>"},
      {"(IMPLIES (EQ (% (val x) 0) 5) (NEQ (% (val x) 0) 0))", "Valid.\n>"},
      {"(IMPLIES (AND (EQ (val y) 0) (EQ (/ (val x) (val y)) 4)) (EQ (/ (val x) 0) 4))", "Valid.\n>"},
      {"(EQ (/ (val x) -2) (- 0 (/ (val x) 2)))", "Invalid.\n>"},
      // Nonlinear products, and numbers beyond 64 bits.
      {"(EQ (* (val x) (val y)) (* (val y) (val x)))", "Valid.\n>"},
      {"(EQ (* (+ (val x) 1) (+ (val x) 1)) (+ (* (val x) (val x)) (* 2 (val x)) 1))", "Valid.\n>"},
      {"(IMPLIES (AND (EQ (val x) 3) (EQ (val y) -4)) (EQ (* (val x) (val y) (val x)) -36))", "Valid.\n>"},
      {"(IMPLIES (EQ (* (val x) (val x)) 4) (EQ (val x) 2))", "Invalid.\n>"},
      {"(EQ (* (val x) (val x)) 2)", "Invalid.\n>"},
      {"(>= (* (val x) (val x)) 0)", ""},
      {"(IMPLIES (EQ (* (val x) (val y)) 0) (OR (EQ (val x) 0) (EQ (val y) 0)))", ""},
      {"(IMPLIES (AND (> (val x) 1) (> (val y) 1)) (> (* (val x) (val y)) (val x)))", ""},
      {"(EQ (* 4294967296 4294967296) 18446744073709551616)", "Valid.\n>"},
      {"(< (+ 2147483647 1) 0)", "Invalid.\n>"},
      {"(EQ (* -2147483648 -1) 2147483648)", "Valid.\n>"},
      // Bit operations on 32 bits, and uninterpreted calls.
      {"(EQ (bwxor (val x) (val x)) 0)", "Valid.\n>"},
      {"(EQ (lsh 1 3) 8)", "Valid.\n>"},
      {"(EQ (bwnot (bwnot (val x))) (val x))", "Invalid.\n>"},
      {"(EQ (bwnot (bwnot (val x))) (bwand (val x) -1))", "Valid.\n>"},
      {"(IMPLIES (EQ (bwand (val x) 1) 1) (NEQ (bwand (val x) 1) 0))", "Valid.\n>"},
      {"(IMPLIES (EQ (val f) (val g)) (EQ (proc_1 (val f) 2) (proc_1 (val g) 2)))", "Valid.\n>"},
      {"(EQ (proc_0 (val f)) (proc_0 (val f)))", "Valid.\n>"},
      {"(IMPLIES (EQ (g 1) 2) (EQ (g 1 1) 2))", "Invalid.\n>"},
      {"(IMPLIES (EQ (proc_1 (val f) (val x)) (proc_1 (val f) (val y))) (EQ (val x) (val y)))",
       "Invalid.\n>"},
      // Enumeration constants.
      {"(EQ (+ (val GREEN) (val BLUE)) 3)", "Valid.\n>"},
      {"(NEQ (val RED) (val GREEN))", "Valid.\n>"},
      {"(IMPLIES (EQ (val c) (val BLUE)) (> (val c) (val GREEN)))", "Valid.\n>"},
      {"(EQ (val BIG) 101)", "Valid.\n>"},
      {"(val RED)", "Invalid.\n>"},
      {"(val GREEN)", "Valid.\n>"},
      {"(< (* (val LOW) (val HIGH)) (val RED))", "Valid.\n>"},
      {"(EQ (val BLUE) 3)", "Invalid.\n>"},
      // Formulas as numbers, numbers as formulas, conditionals.
      {"(EQ (+ (< 1 2) (< 2 1)) 1)", "Valid.\n>"},
      {"(EQ (+ TRUE FALSE) 1)", "Valid.\n>"},
      {"(<= (+ (< (val x) (val y)) (< (val y) (val x))) 1)", "Valid.\n>"},
      {"(IMPLIES (NEQ (val x) (val y)) (EQ (+ (< (val x) (val y)) (< (val y) (val x))) 1))", "Valid.\n>"},
      {"(EQ (* 5 (AND (> (val x) 0) (< (val x) 0))) 0)", "Valid.\n>"},
      {"(EQ (proc_1 (val f) (< 1 2)) (proc_1 (val f) 1))", "Valid.\n>"},
      {"(EQ (DISTINCT 1 2 3) 1)", "Valid.\n>"},
      {"(EQ (DISTINCT 1 2 1) 0)", "Valid.\n>"},
      {"(IMPLIES (EQ (val x) 3) (- (val x) 2))", "Valid.\n>"},
      {"(- (val x) (val x))", "Invalid.\n>"},
      {"(EQ (NOT (val x)) (EQ (val x) 0))", "Valid.\n>"},
      {"(IMPLIES (> (val x) 0) (EQ (+ (* (> (val x) 0) (val y)) (* (- 1 (> (val x) 0)) (val z))) (val y)))",
       "Valid.\n>"},
      {"(EQ (+ (* (> (val x) 0) 3) (* (- 1 (> (val x) 0)) 3)) 3)", "Valid.\n>"},
      {"(IMPLIES (<= (val x) 0) (EQ (+ (* (> (val x) 0) (val y)) (* (- 1 (> (val x) 0)) (val z))) (val y)))",
       "Invalid.\n>"},
      {"(IFF (OR (AND (< (val x) 0) (NEQ 1 0)) (AND (NOT (< (val x) 0)) (NEQ 0 0))) (< (val x) 0))",
       "Valid.\n>"},
      // Deep nesting.
      {"(EQ " + Nest("(+ 1 ", "0", ")", 300) + " 300)", "Valid.\n>"},
      {Nest("(NOT ", "(EQ (val x) (val x))", ")", 200), "Valid.\n>"},
      {Nest("(NOT ", "(EQ (val x) (val x))", ")", 201), "Invalid.\n>"},
      {"(EQ (val " + Nest("(deref (address ", "x", "))", 100) + ") (val x))", "Valid.\n>"},
      {"(EQ " + Nest("(- 0 ", "(val x)", ")", 151) + " (val x))", "Invalid.\n>"},
      {"(EQ " + Nest("(- 0 ", "(val x)", ")", 150) + " (- 0 (- 0 (val x))))", "Valid.\n>"},
      {Nest("(AND TRUE ", "(OR FALSE (< (val x) (+ (val x) 1)))", ")", 250), "Valid.\n>"},
      {"(EQ " + Nest("(bwand 1 ", "(val x)", ")", 120) + " " + Nest("(bwand 1 ", "(val x)", ")", 120) + ")",
       "Valid.\n>"},
      {"(EQ " + Nest("(* 2 ", "1", ")", 90) + " 1237940039285380274899124224)", "Valid.\n>"},
  };
  StandIn s;
  // The exchange is strictly one reply per line, so a wrong start would misalign all that follows;
  // hence ASSERT in the set-up.
  ASSERT_EQ(s.Read(), ">");
  for (size_t k = 0; k < 2; ++k) ASSERT_EQ(s.Ask(kPointerAxioms[k]), ">");
  for (const std::string& d : kEnumDefs) ASSERT_EQ(s.Ask("(BG_PUSH " + d + ")"), ">");
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    // The nested rows run to thousands of characters, so the trace is cut.
    SCOPED_TRACE(row.query.substr(0, 200));
    std::string r = s.Ask(row.query);
    ASSERT_TRUE(r == "Valid.\n>" || r == "Invalid.\n>") << r;
    if (*row.reply) {
      EXPECT_EQ(r, row.reply);
    }
    BruteResult b = BruteForce(row.query, kEnumDefs, false, 400, 4242 + k);
    // At least one model has to be usable for each row, or the comparison with brute force would
    // pass without having tested anything.
    EXPECT_GT(b.models, 0);
    // Applies also to rows that accept either answer: the prover may give up on them, but if it
    // says "Valid." no model may contradict it.
    if (r == "Valid.\n>") {
      EXPECT_FALSE(b.falsified) << "unsound, falsified by\n" << b.model;
    }
    if (std::string(row.reply) == "Invalid.\n>") {
      EXPECT_TRUE(b.falsified) << "no falsifying model found";
    }
  }
}

}  // namespace
