// Rewriting of formulas in negation normal form before the tableau: the
// rules of Etessami and Holzmann and of Somenzi and Bloem, with implication
// between subformulas decided syntactically.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Ltl2AutCore.h"

namespace ltl2aut {

namespace {

class Rewriter {
 public:
  explicit Rewriter(FormulaPool& pool) : p_(pool) {}

  int Run(int f) {
    // Each pass rewrites bottom-up; a few passes reach the fixpoint.
    for (int pass = 0; pass < 8; ++pass) {
      int g = Rw(f);
      if (g == f) break;
      f = g;
    }
    return f;
  }

 private:
  const Node& N(int f) const { return p_[f]; }
  Op O(int f) const { return p_[f].op; }
  bool IsTrue(int f) const { return O(f) == Op::True; }
  bool IsFalse(int f) const { return O(f) == Op::False; }

  // ------------------------------------------------------------ classes

  // Pure eventuality: F f is equivalent to f.
  bool Ev(int f) {
    auto it = ev_.find(f);
    if (it != ev_.end()) return it->second;
    const Node n = N(f);
    bool r = false;
    switch (n.op) {
      case Op::True: case Op::False: case Op::Finally: r = true; break;
      case Op::And: case Op::Or: r = Ev(n.lhs) && Ev(n.rhs); break;
      case Op::Next: case Op::Globally: r = Ev(n.lhs); break;
      case Op::Until: r = Ev(n.rhs); break;
      default: break;
    }
    ev_[f] = r;
    return r;
  }

  // Pure universality: G f is equivalent to f.
  bool Un(int f) {
    auto it = un_.find(f);
    if (it != un_.end()) return it->second;
    const Node n = N(f);
    bool r = false;
    switch (n.op) {
      case Op::True: case Op::False: case Op::Globally: r = true; break;
      case Op::And: case Op::Or: r = Un(n.lhs) && Un(n.rhs); break;
      case Op::Next: case Op::Finally: r = Un(n.lhs); break;
      case Op::Release: r = Un(n.rhs); break;
      default: break;
    }
    un_[f] = r;
    return r;
  }

  // Suffix invariant: X f is equivalent to f.
  bool Si(int f) { return Ev(f) && Un(f); }

  // Negation normal form of !f (plain constructors).
  int Neg(int f) {
    auto it = neg_.find(f);
    if (it != neg_.end()) return it->second;
    const Node n = N(f);
    int r = f;
    switch (n.op) {
      case Op::True: r = p_.False(); break;
      case Op::False: r = p_.True(); break;
      case Op::Lit: r = p_.Lit(n.atom, !n.positive); break;
      case Op::And: r = p_.Or(Neg(n.lhs), Neg(n.rhs)); break;
      case Op::Or: r = p_.And(Neg(n.lhs), Neg(n.rhs)); break;
      case Op::Next: r = p_.X(Neg(n.lhs)); break;
      case Op::Globally: r = p_.F(Neg(n.lhs)); break;
      case Op::Finally: r = p_.G(Neg(n.lhs)); break;
      case Op::Until: r = p_.R(Neg(n.lhs), Neg(n.rhs)); break;
      case Op::Release: r = p_.U(Neg(n.lhs), Neg(n.rhs)); break;
      case Op::Not: r = n.lhs; break;
    }
    neg_[f] = r;
    return r;
  }

  // ------------------------------------------------ syntactic implication

  // a implies b, decided by structural rules (sound, not complete).
  bool Implies(int a, int b) {
    if (a == b || IsTrue(b) || IsFalse(a)) return true;
    if (IsTrue(a) || IsFalse(b)) return false;
    auto key = std::make_pair(a, b);
    auto it = imp_.find(key);
    if (it != imp_.end()) return it->second;
    imp_[key] = false;  // no cycles: every rule recurs on a smaller pair
    bool r = ImpliesRules(a, b);
    imp_[key] = r;
    return r;
  }

  bool ImpliesRules(int a, int b) {
    const Node na = N(a), nb = N(b);
    if (na.op == Op::Lit && nb.op == Op::Lit) return false;  // distinct literals
    if (na.op == Op::Or && Implies(na.lhs, b) && Implies(na.rhs, b)) return true;
    if (nb.op == Op::And && Implies(a, nb.lhs) && Implies(a, nb.rhs)) return true;
    if (nb.op == Op::Or && (Implies(a, nb.lhs) || Implies(a, nb.rhs))) return true;
    if (na.op == Op::And && (Implies(na.lhs, b) || Implies(na.rhs, b))) return true;
    // Consequences at the first position.
    if ((na.op == Op::Globally) && Implies(na.lhs, b)) return true;
    if (na.op == Op::Release && Implies(na.rhs, b)) return true;
    if (na.op == Op::Until && Implies(na.lhs, b) && Implies(na.rhs, b)) return true;
    switch (nb.op) {
      case Op::Until:
        if (Implies(a, nb.rhs)) return true;
        if (na.op == Op::Until && Implies(na.lhs, nb.lhs) && Implies(na.rhs, nb.rhs)) return true;
        break;
      case Op::Finally:
        if (Implies(a, nb.lhs)) return true;
        if ((na.op == Op::Finally || na.op == Op::Globally) && Implies(na.lhs, nb.lhs)) return true;
        if (na.op == Op::Until && Implies(na.rhs, nb.lhs)) return true;
        if (na.op == Op::Next && Implies(na.lhs, b)) return true;
        break;
      case Op::Release:
        if (Implies(a, nb.lhs) && Implies(a, nb.rhs)) return true;
        if (na.op == Op::Release && Implies(na.lhs, nb.lhs) && Implies(na.rhs, nb.rhs)) return true;
        if (na.op == Op::Globally && Implies(na.lhs, nb.rhs)) return true;
        if (Un(a) && Implies(a, nb.rhs)) return true;
        break;
      case Op::Globally:
        if (na.op == Op::Globally && Implies(na.lhs, nb.lhs)) return true;
        if (Un(a) && Implies(a, nb.lhs)) return true;
        break;
      case Op::Next:
        if (na.op == Op::Next && Implies(na.lhs, nb.lhs)) return true;
        if (Un(a) && Implies(a, nb.lhs)) return true;
        break;
      default:
        break;
    }
    // An eventuality is implied by what implies it at some position.
    if (Ev(b)) {
      if (na.op == Op::Finally && Implies(na.lhs, b)) return true;
      if (na.op == Op::Until && Implies(na.rhs, b)) return true;
      if (na.op == Op::Next && Implies(na.lhs, b)) return true;
    }
    return false;
  }

  // ---------------------------------------------------------- builders

  void Flatten(int f, Op op, std::vector<int>& out) {
    if (O(f) == op) {
      Flatten(N(f).lhs, op, out);
      Flatten(N(f).rhs, op, out);
    } else {
      out.push_back(f);
    }
  }

  int Fold(std::vector<int> parts, Op op) {
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    if (parts.empty()) return op == Op::And ? p_.True() : p_.False();
    int r = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) r = op == Op::And ? p_.And(r, parts[i]) : p_.Or(r, parts[i]);
    return r;
  }

  // Conjunction (conj) or disjunction of simplified parts.
  int Junction(std::vector<int> in, bool conj) {
    const Op op = conj ? Op::And : Op::Or;
    std::vector<int> parts;
    for (int f : in) Flatten(f, op, parts);
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    std::vector<int> kept;
    for (int f : parts) {
      if (conj ? IsFalse(f) : IsTrue(f)) return f;
      if (conj ? IsTrue(f) : IsFalse(f)) continue;
      kept.push_back(f);
    }
    // Absorption and contradiction by implication.
    std::vector<bool> drop(kept.size(), false);
    for (size_t i = 0; i < kept.size(); ++i) {
      if (drop[i]) continue;
      for (size_t j = 0; j < kept.size(); ++j) {
        if (i == j || drop[j]) continue;
        const int a = kept[i], b = kept[j];
        if (conj) {
          if (Implies(a, Neg(b))) return p_.False();
          if (Implies(a, b)) drop[j] = true;  // a & b == a
        } else {
          if (Implies(Neg(a), b)) return p_.True();
          if (Implies(b, a)) drop[j] = true;  // a | b == a
        }
      }
    }
    std::vector<int> rest;
    for (size_t i = 0; i < kept.size(); ++i)
      if (!drop[i]) rest.push_back(kept[i]);
    // Context: c & (d | e) == c & e when c excludes d, and c | (d & e) ==
    // c | e when c holds wherever d fails.
    const Op dual = conj ? Op::Or : Op::And;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (O(rest[i]) != dual) continue;
      std::vector<int> inner, left;
      Flatten(rest[i], dual, inner);
      for (int d : inner) {
        bool useless = false;
        for (size_t j = 0; j < rest.size() && !useless; ++j) {
          if (j == i) continue;
          useless = conj ? Implies(rest[j], Neg(d)) : Implies(Neg(d), rest[j]);
        }
        if (!useless) left.push_back(d);
      }
      if (left.size() == inner.size()) continue;
      std::vector<int> out = rest;
      out[i] = Junction(left, !conj);
      return Junction(out, conj);
    }
    // Strong release and weak until: (a R b) & F a == b U (a & b), and
    // (a U b) | G a == b R (a | b).
    for (size_t i = 0; i < rest.size(); ++i) {
      const Node& n = N(rest[i]);
      if (n.op != (conj ? Op::Release : Op::Until)) continue;
      const int partner = p_.Make(conj ? Op::Finally : Op::Globally, n.lhs);
      auto it = std::find(rest.begin(), rest.end(), partner);
      if (it == rest.end()) continue;
      const int a = n.lhs, b = n.rhs;
      std::vector<int> out;
      for (int f : rest)
        if (f != rest[i] && f != partner) out.push_back(f);
      out.push_back(conj ? U(b, Junction({a, b}, true)) : R(b, Junction({a, b}, false)));
      return Junction(out, conj);
    }
    // Merging: X with X, G with G (conj) or F with F (disj), F G (conj) or
    // G F (disj), and untils / releases sharing an operand.
    std::vector<int> xs, gs, fgs, other;  // operands of X, G (F), F G (G F)
    std::vector<int> xo, go, fgo;          // the terms themselves
    std::map<int, std::vector<int>> byShared;  // U: rhs (conj) / lhs (disj)
    std::map<int, std::vector<int>> byShared2;  // R: lhs (conj) / rhs (disj)
    const Op same = conj ? Op::Globally : Op::Finally;
    for (int f : rest) {
      const Node& n = N(f);
      if (n.op == Op::Next) {
        xs.push_back(n.lhs);
        xo.push_back(f);
      } else if (n.op == same) {
        gs.push_back(n.lhs);
        go.push_back(f);
      } else if (n.op == (conj ? Op::Finally : Op::Globally) && O(n.lhs) == (conj ? Op::Globally : Op::Finally)) {
        fgs.push_back(N(n.lhs).lhs);
        fgo.push_back(f);
      } else if (n.op == Op::Until) {
        byShared[conj ? n.rhs : n.lhs].push_back(f);
      } else if (n.op == Op::Release) {
        byShared2[conj ? n.lhs : n.rhs].push_back(f);
      } else {
        other.push_back(f);
      }
    }
    bool merged = false;
    std::vector<int> out = other;
    if (xs.size() > 1) {
      out.push_back(X(Junction(xs, conj)));
      merged = true;
    } else {
      out.insert(out.end(), xo.begin(), xo.end());
    }
    if (gs.size() > 1) {
      int inner = Junction(gs, conj);
      out.push_back(conj ? G(inner) : F(inner));
      merged = true;
    } else {
      out.insert(out.end(), go.begin(), go.end());
    }
    if (fgs.size() > 1) {
      int inner = Junction(fgs, conj);
      out.push_back(conj ? F(G(inner)) : G(F(inner)));
      merged = true;
    } else {
      out.insert(out.end(), fgo.begin(), fgo.end());
    }
    for (auto& [shared, fs] : byShared) {
      if (fs.size() == 1) {
        out.push_back(fs[0]);
        continue;
      }
      std::vector<int> others;
      for (int f : fs) others.push_back(conj ? N(f).lhs : N(f).rhs);
      int o = Junction(others, conj);
      out.push_back(conj ? U(o, shared) : U(shared, o));
      merged = true;
    }
    for (auto& [shared, fs] : byShared2) {
      if (fs.size() == 1) {
        out.push_back(fs[0]);
        continue;
      }
      std::vector<int> others;
      for (int f : fs) others.push_back(conj ? N(f).rhs : N(f).lhs);
      int o = Junction(others, conj);
      out.push_back(conj ? R(shared, o) : R(o, shared));
      merged = true;
    }
    if (merged) return Junction(out, conj);
    return Fold(out, op);
  }

  int X(int a) {
    if (IsTrue(a) || IsFalse(a) || Si(a)) return a;
    return p_.Make(Op::Next, a);
  }

  int F(int a) {
    const Node n = N(a);
    if (Ev(a)) return a;  // constants, F, G F, ...
    switch (n.op) {
      case Op::Until: return F(n.rhs);
      case Op::Next: return X(F(n.lhs));
      case Op::Or: {
        // F(a | e) == F a | e for an eventuality e.
        std::vector<int> parts, ev, rest;
        Flatten(a, Op::Or, parts);
        for (int f : parts) (Ev(f) ? ev : rest).push_back(f);
        if (!ev.empty()) {
          ev.push_back(F(Junction(rest, false)));
          return Junction(ev, false);
        }
        break;
      }
      case Op::And: {
        // F(a & s) == F a & s for a suffix-invariant s.
        std::vector<int> parts, si, rest;
        Flatten(a, Op::And, parts);
        for (int f : parts) (Si(f) ? si : rest).push_back(f);
        if (!si.empty()) {
          si.push_back(F(Junction(rest, true)));
          return Junction(si, true);
        }
        break;
      }
      default: break;
    }
    return p_.Make(Op::Finally, a);
  }

  int G(int a) {
    const Node n = N(a);
    if (Un(a)) return a;  // constants, G, F G, ...
    switch (n.op) {
      case Op::Release: return G(n.rhs);
      case Op::Next: return X(G(n.lhs));
      case Op::And: {
        // G(a & u) == G a & u for a universality u.
        std::vector<int> parts, un, rest;
        Flatten(a, Op::And, parts);
        for (int f : parts) (Un(f) ? un : rest).push_back(f);
        if (!un.empty()) {
          un.push_back(G(Junction(rest, true)));
          return Junction(un, true);
        }
        break;
      }
      case Op::Or: {
        // G(a | s) == G a | s for a suffix-invariant s.
        std::vector<int> parts, si, rest;
        Flatten(a, Op::Or, parts);
        for (int f : parts) (Si(f) ? si : rest).push_back(f);
        if (!si.empty()) {
          si.push_back(G(Junction(rest, false)));
          return Junction(si, false);
        }
        break;
      }
      default: break;
    }
    return p_.Make(Op::Globally, a);
  }

  int U(int a, int b) {
    if (IsTrue(b) || IsFalse(b) || IsFalse(a) || a == b) return b;
    if (IsTrue(a)) return F(b);
    if (Ev(b)) return b;
    if (Implies(a, b)) return b;
    if (Implies(Neg(a), b)) return F(b);
    const Node na = N(a), nb = N(b);
    if (nb.op == Op::Until && Implies(a, nb.lhs)) return b;  // a U (c U d) == c U d when a implies c
    if (na.op == Op::Next && nb.op == Op::Next) return X(U(na.lhs, nb.lhs));
    return p_.Make(Op::Until, a, b);
  }

  int R(int a, int b) {
    if (IsTrue(b) || IsFalse(b) || IsTrue(a) || a == b) return b;
    if (IsFalse(a)) return G(b);
    if (Un(b)) return b;
    if (Implies(b, a)) return b;
    if (Implies(b, Neg(a))) return G(b);
    const Node na = N(a), nb = N(b);
    if (nb.op == Op::Release && Implies(nb.lhs, a)) return b;  // a R (c R d) == c R d when c implies a
    if (Implies(b, p_.F(a))) return U(b, Junction({a, b}, true));  // G b implies F a
    if (na.op == Op::Next && nb.op == Op::Next) return X(R(na.lhs, nb.lhs));
    return p_.Make(Op::Release, a, b);
  }

  // ---------------------------------------------------------- one pass

  int Rw(int f) {
    auto it = rw_.find(f);
    if (it != rw_.end()) return it->second;
    const Node n = N(f);
    int r = f;
    switch (n.op) {
      case Op::True: case Op::False: case Op::Lit: break;
      case Op::And: case Op::Or: {
        std::vector<int> parts;
        Flatten(f, n.op, parts);
        for (int& g : parts) g = Rw(g);
        r = Junction(parts, n.op == Op::And);
        break;
      }
      case Op::Next: r = X(Rw(n.lhs)); break;
      case Op::Globally: r = G(Rw(n.lhs)); break;
      case Op::Finally: r = F(Rw(n.lhs)); break;
      case Op::Until: r = U(Rw(n.lhs), Rw(n.rhs)); break;
      case Op::Release: r = R(Rw(n.lhs), Rw(n.rhs)); break;
      case Op::Not: throw std::logic_error("formula is not in negation normal form");
    }
    rw_[f] = r;
    return r;
  }

  FormulaPool& p_;
  std::map<int, bool> ev_, un_;
  std::map<int, int> neg_, rw_;
  std::map<std::pair<int, int>, bool> imp_;
};

}  // namespace

int Simplify(FormulaPool& pool, int nnf) { return Rewriter(pool).Run(nnf); }

}  // namespace ltl2aut
