// The standard LTL formula sets, transcribed as formula lists, and a reader
// for their syntax; used by the translator's tests and by bench/ltl2aut.
//
// Syntax of the lists: atoms are lower-case words (p, q, r, s, t, u, v, w,
// z); constants true and false; ! X F G bind tightest, then the binary
// temporal operators U (until), R (release) and W (weak until), all right
// associative; then &, then |, then -> (right associative), then <->.
#ifndef LTL2AUT_FORMULA_SETS_H
#define LTL2AUT_FORMULA_SETS_H

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ltl2aut_sets {

// Etessami and Holzmann, "Optimizing Büchi automata" (CONCUR 2000).
inline const std::vector<std::string>& EtessamiHolzmann() {
  static const std::vector<std::string> v = {
      "p U (q & G r)",
      "p U (q & X(r U s))",
      "p U (q & X(r & F(s & X F(u & X F(v & X F w)))))",
      "F(p & X G q)",
      "F(p & X(q & X F r))",
      "F(q & X(p U r))",
      "F G p | G q",
      "G(p -> (q U r))",
      "F(p & X F(q & X F(r & X F s)))",
      "G F p & G F q & G F r & G F s & G F u",
      "(p U (q U r)) | (q U (r U p)) | (r U (p U q))",
      "G(p -> (q U (G r | G s)))",
  };
  return v;
}

// Somenzi and Bloem, "Efficient Büchi automata from LTL formulae" (CAV 2000).
inline const std::vector<std::string>& SomenziBloem() {
  static const std::vector<std::string> v = {
      "p U q",
      "p U (q U r)",
      "!(p U (q U r))",
      "G F p -> G F q",
      "F p U G q",
      "G p U q",
      "!(F F p <-> F p)",
      "!(G F p -> G F q)",
      "!(G F p <-> G F q)",
      "p R (p | q)",
      "(X p U X q) | !X(p U q)",
      "(X p U q) | !X(p U (p & q))",
      "G(p -> F q) & ((X p U q) | !X(p U (p & q)))",
      "G(p -> F q) & ((X p U X q) | !X(p U q))",
      "G(p -> F q)",
      "!G(p -> X(q R r))",
      "!(F G p | F G q)",
      "G(F p & F q)",
      "F p & F !p",
      "(X q & r) R X(((s U p) R r) U (s R r))",
      "(G(q | G F p) & G(r | G F !p)) | G q | G r",
      "(G(q | F G p) & G(r | F G !p)) | G q | G r",
      "!((G(q | G F p) & G(r | G F !p)) | G q | G r)",
      "!((G(q | F G p) & G(r | F G !p)) | G q | G r)",
      "G(q | X G p) & G(r | X G !p)",
      "G(q | (X p & X !p))",
      "(p U p) | (q U p)",
  };
  return v;
}

// Dwyer, Avrunin and Corbett, "Patterns in property specifications for
// finite-state verification" (ICSE 1999): eleven patterns, each in the five
// scopes globally, before r, after q, between q and r, after q until r.
inline const std::vector<std::string>& DwyerPatterns() {
  static const std::vector<std::string> v = {
      // Absence: p is false.
      "G !p",
      "F r -> (!p U r)",
      "G(q -> G !p)",
      "G((q & !r & F r) -> (!p U r))",
      "G((q & !r) -> (!p W r))",
      // Existence: p becomes true.
      "F p",
      "!r W (p & !r)",
      "G !q | F(q & F p)",
      "G((q & !r) -> (!r W (p & !r)))",
      "G((q & !r) -> (!r U (p & !r)))",
      // Bounded existence: at most two p-periods.
      "!p W (p W (!p W (p W G !p)))",
      "F r -> ((!p & !r) U (r | ((p & !r) U (r | ((!p & !r) U (r | ((p & !r) U (r | (!p U r)))))))))",
      "F q -> (!q U (q & (!p W (p W (!p W (p W G !p))))))",
      "G((q & F r) -> ((!p & !r) U (r | ((p & !r) U (r | ((!p & !r) U (r | ((p & !r) U (r | (!p U r))))))))))",
      "G(q -> ((!p & !r) U (r | ((p & !r) U (r | ((!p & !r) U (r | ((p & !r) U (r | (!p W r) | G p)))))))))",
      // Universality: p is true.
      "G p",
      "F r -> (p U r)",
      "G(q -> G p)",
      "G((q & !r & F r) -> (p U r))",
      "G((q & !r) -> (p W r))",
      // Precedence: s precedes p.
      "!p W s",
      "F r -> (!p U (s | r))",
      "G !q | F(q & (!p W s))",
      "G((q & !r & F r) -> (!p U (s | r)))",
      "G((q & !r) -> (!p W (s | r)))",
      // Response: s responds to p.
      "G(p -> F s)",
      "F r -> ((p -> (!r U (s & !r))) U r)",
      "G(q -> G(p -> F s))",
      "G((q & !r & F r) -> ((p -> (!r U (s & !r))) U r))",
      "G((q & !r) -> ((p -> (!r U (s & !r))) W r))",
      // Precedence chain: s, t precede p.
      "F p -> (!p U (s & !p & X(!p U t)))",
      "F r -> (!p U (r | (s & !p & X(!p U t))))",
      "G !q | (!q U (q & (F p -> (!p U (s & !p & X(!p U t))))))",
      "G((q & F r) -> (!p U (r | (s & !p & X(!p U t)))))",
      "G(q -> ((!p U (r | (s & !p & X(!p U t)))) | G !p))",
      // Precedence chain: p precedes s, t.
      "F(s & X F t) -> (!s U p)",
      "F r -> (!(s & !r & X(!r U (t & !r))) U (r | p))",
      "G !q | (!q U (q & (F(s & X F t) -> (!s U p))))",
      "G((q & F r) -> (!(s & !r & X(!r U (t & !r))) U (r | p)))",
      "G(q -> ((!(s & !r & X(!r U (t & !r))) U (r | p)) | G !(s & X F t)))",
      // Response chain: p responds to s, t.
      "G((s & X F t) -> X F(t & F p))",
      "F r -> (((s & X(!r U t)) -> X(!r U (t & F p))) U r)",
      "G(q -> G((s & X F t) -> X(!t U (t & F p))))",
      "G((q & F r) -> (((s & X(!r U t)) -> X(!r U (t & F p))) U r))",
      "G(q -> (((s & X(!r U t)) -> X(!r U (t & F p))) U (r | G((s & X F t) -> X(!t U (t & F p))))))",
      // Response chain: s, t respond to p.
      "G(p -> F(s & X F t))",
      "F r -> ((p -> (!r U (s & !r & X(!r U t)))) U r)",
      "G(q -> G(p -> (s & X F t)))",
      "G((q & F r) -> ((p -> (!r U (s & !r & X(!r U t)))) U r))",
      "G(q -> ((p -> (!r U (s & !r & X(!r U t)))) U (r | G(p -> (s & X F t)))))",
      // Constrained chain: s, t without z respond to p.
      "G(p -> F(s & !z & X(!z U t)))",
      "F r -> ((p -> (!r U (s & !r & !z & X((!r & !z) U t)))) U r)",
      "G(q -> G(p -> (s & !z & X(!z U t))))",
      "G((q & F r) -> ((p -> (!r U (s & !r & !z & X((!r & !z) U t)))) U r))",
      "G(q -> ((p -> (!r U (s & !r & !z & X((!r & !z) U t)))) U (r | G(p -> (s & !z & X(!z U t))))))",
  };
  return v;
}

// ----------------------------------------------------------------- reader

// A formula of the lists: op is one of t f a ! & | > (implies) = (iff)
// X F G U R W; atom is set for 'a'.
struct Sf {
  char op;
  std::string atom;
  std::shared_ptr<const Sf> a, b;
};
using SfP = std::shared_ptr<const Sf>;

inline SfP MakeSf(char op, SfP a = nullptr, SfP b = nullptr, std::string atom = "") {
  return std::make_shared<const Sf>(Sf{op, std::move(atom), std::move(a), std::move(b)});
}

class SfReader {
 public:
  explicit SfReader(const std::string& s) : s_(s) {}
  SfP Run() {
    SfP f = Iff();
    Skip();
    if (i_ != s_.size()) throw std::runtime_error("trailing text in " + s_);
    return f;
  }

 private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(const std::string& t) {
    Skip();
    if (s_.compare(i_, t.size(), t) != 0) return false;
    i_ += t.size();
    return true;
  }
  SfP Iff() {
    SfP l = Imp();
    while (Eat("<->")) l = MakeSf('=', l, Imp());
    return l;
  }
  SfP Imp() {
    SfP l = Or();
    if (Eat("->")) return MakeSf('>', l, Imp());
    return l;
  }
  SfP Or() {
    SfP l = And();
    while (Eat("|")) l = MakeSf('|', l, And());
    return l;
  }
  SfP And() {
    SfP l = Bin();
    while (Eat("&")) l = MakeSf('&', l, Bin());
    return l;
  }
  SfP Bin() {
    SfP l = Unary();
    for (char op : {'U', 'R', 'W'})
      if (Eat(std::string(1, op))) return MakeSf(op, l, Bin());
    return l;
  }
  SfP Unary() {
    Skip();
    if (Eat("!")) return MakeSf('!', Unary());
    for (char op : {'X', 'F', 'G'})
      if (Eat(std::string(1, op))) return MakeSf(op, Unary());
    if (Eat("(")) {
      SfP f = Iff();
      if (!Eat(")")) throw std::runtime_error("missing ) in " + s_);
      return f;
    }
    size_t e = i_;
    while (e < s_.size() && (std::islower(static_cast<unsigned char>(s_[e])) || std::isdigit(static_cast<unsigned char>(s_[e])) || s_[e] == '_')) ++e;
    if (e == i_) throw std::runtime_error("expected an atom in " + s_);
    std::string w = s_.substr(i_, e - i_);
    i_ = e;
    if (w == "true") return MakeSf('t');
    if (w == "false") return MakeSf('f');
    return MakeSf('a', nullptr, nullptr, w);
  }

  const std::string& s_;
  size_t i_ = 0;
};

inline SfP ReadSf(const std::string& text) { return SfReader(text).Run(); }

inline bool HasNext(const SfP& f) {
  if (!f) return false;
  return f->op == 'X' || HasNext(f->a) || HasNext(f->b);
}

// Atoms of f in order of first appearance.
inline void Atoms(const SfP& f, std::vector<std::string>& out) {
  if (!f) return;
  if (f->op == 'a') {
    for (const std::string& a : out)
      if (a == f->atom) return;
    out.push_back(f->atom);
  }
  Atoms(f->a, out);
  Atoms(f->b, out);
}

// The translator's input syntax (fully parenthesised, atoms "name=1");
// implications, equivalences and weak untils are expanded.
inline std::string ToTool(const SfP& f) {
  switch (f->op) {
    case 't': return "(TRUE)";
    case 'f': return "(FALSE)";
    case 'a': return "(" + f->atom + "=1)";
    case '!': return "(!" + ToTool(f->a) + ")";
    case '&': return "(" + ToTool(f->a) + "*" + ToTool(f->b) + ")";
    case '|': return "(" + ToTool(f->a) + "+" + ToTool(f->b) + ")";
    case '>': return "((!" + ToTool(f->a) + ")+" + ToTool(f->b) + ")";
    case '=': {
      std::string a = ToTool(f->a), b = ToTool(f->b);
      return "((" + a + "*" + b + ")+((!" + a + ")*(!" + b + ")))";
    }
    case 'X': return "(X" + ToTool(f->a) + ")";
    case 'F': return "(F" + ToTool(f->a) + ")";
    case 'G': return "(G" + ToTool(f->a) + ")";
    case 'U': return "(" + ToTool(f->a) + "U" + ToTool(f->b) + ")";
    case 'R': return "(" + ToTool(f->a) + "V" + ToTool(f->b) + ")";
    case 'W': {  // a W b == (a U b) | G a: the left operand, usually the smaller, is the one repeated
      std::string a = ToTool(f->a), b = ToTool(f->b);
      return "((" + a + "U" + b + ")+(G" + a + "))";
    }
  }
  throw std::runtime_error("unknown operator");
}

// Spin's syntax (spin -f); weak untils are expanded as for the translator.
inline std::string ToSpin(const SfP& f) {
  switch (f->op) {
    case 't': return "true";
    case 'f': return "false";
    case 'a': return f->atom;
    case '!': return "!(" + ToSpin(f->a) + ")";
    case '&': return "(" + ToSpin(f->a) + " && " + ToSpin(f->b) + ")";
    case '|': return "(" + ToSpin(f->a) + " || " + ToSpin(f->b) + ")";
    case '>': return "(" + ToSpin(f->a) + " -> " + ToSpin(f->b) + ")";
    case '=': return "(" + ToSpin(f->a) + " <-> " + ToSpin(f->b) + ")";
    case 'X': return "X(" + ToSpin(f->a) + ")";
    case 'F': return "<>(" + ToSpin(f->a) + ")";
    case 'G': return "[](" + ToSpin(f->a) + ")";
    case 'U': return "(" + ToSpin(f->a) + " U " + ToSpin(f->b) + ")";
    case 'R': return "(" + ToSpin(f->a) + " V " + ToSpin(f->b) + ")";
    case 'W': {
      std::string a = ToSpin(f->a), b = ToSpin(f->b);
      return "((" + a + " U " + b + ") || [](" + a + "))";
    }
  }
  throw std::runtime_error("unknown operator");
}

}  // namespace ltl2aut_sets

#endif
