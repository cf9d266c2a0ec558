// Evaluation of prover formulas in concrete integer models that satisfy the
// background axioms by construction, for checking "Valid." answers.
//
// Every model has one sort, the integers:
//   address(x) = x + K, deref(y) = y - K             (mutual inverses)
//   extract(a, c) = E + pair(zz(a), zz(c))           (injective)
//   valid(p) = (p != 0 and p not in S), S a small random set of numbers
//   val(l) = 0 when l = extract(deref(v), c) with valid(v) false, or when the
//            chosen value of a field location is in S; else chosen
//   proc_1(v, p) = valid(p) when v = val(simplify_valid_ptr)
//   bwand, bwor, bwxor, bwnot, lsh, rsh: on the operands' low 32 bits as
//            signed 32-bit values (shift amounts unsigned; from 32 on a left
//            shift gives 0, a right shift the sign)
//   every other function symbol: a hash of its arguments into a value pool
// with zz the zigzag map onto the naturals and pair Szudzik's pairing. The
// rules for val and proc_1 are what the pointer axioms need; for the two
// axioms alone half the models drop them.
#ifndef ZORVA_TESTS_BRUTE_FORCE_H
#define ZORVA_TESTS_BRUTE_FORCE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zt {

using i128 = __int128;

inline std::string Str(i128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string s;
  while (u) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

// Heads the evaluator knows; everything else is uninterpreted.
enum Op {
  kOther, kAnd, kOr, kNot, kImplies, kIff, kEq, kNeq, kDistinct, kLt, kLe, kGt, kGe, kForall,
  kTrue, kFalse, kPlus, kMinus, kTimes, kVal, kAddress, kDeref, kExtract, kProc1,
  kBwAnd, kBwOr, kBwXor, kBwNot, kLsh, kRsh
};

inline Op OpOf(const std::string& a) {
  static const std::map<std::string, Op> ops = {
      {"AND", kAnd},       {"OR", kOr},         {"NOT", kNot},     {"IMPLIES", kImplies},
      {"IFF", kIff},       {"EQ", kEq},         {"NEQ", kNeq},     {"DISTINCT", kDistinct},
      {"<", kLt},          {"<=", kLe},         {">", kGt},        {">=", kGe},
      {"FORALL", kForall}, {"TRUE", kTrue},     {"FALSE", kFalse}, {"+", kPlus},
      {"-", kMinus},       {"*", kTimes},       {"val", kVal},     {"address", kAddress},
      {"deref", kDeref},   {"extract", kExtract}, {"proc_1", kProc1},
      {"bwand", kBwAnd},   {"bwor", kBwOr},     {"bwxor", kBwXor}, {"bwnot", kBwNot},
      {"lsh", kLsh},       {"rsh", kRsh}};
  auto it = ops.find(a);
  return it == ops.end() ? kOther : it->second;
}

// A parsed line: an atom or a list.
struct Node {
  bool list = false;
  std::string atom;
  std::vector<Node> kids;
  bool number = false;
  bool huge = false;  // a numeral beyond the evaluator's range
  i128 value = 0;
  Op op = kOther;  // of the atom, or of a list's head
  uint64_t symbol = 0;  // hash of the head

  const std::string& Head() const {
    static const std::string none;
    return list && !kids.empty() && !kids[0].list ? kids[0].atom : none;
  }
};

inline std::string Render(const Node& n) {
  if (!n.list) return n.atom;
  std::string s = "(";
  for (size_t i = 0; i < n.kids.size(); ++i) s += (i ? " " : "") + Render(n.kids[i]);
  return s + ")";
}

inline Node Atom(const std::string& a) {
  Node n;
  n.atom = a;
  n.op = OpOf(a);
  n.symbol = std::hash<std::string>()(a);
  size_t i = a.size() > 1 && a[0] == '-' ? 1 : 0;
  n.number = i < a.size();
  for (size_t j = i; j < a.size(); ++j)
    if (a[j] < '0' || a[j] > '9') n.number = false;
  if (n.number) {
    if (a.size() - i > 30) {
      n.huge = true;
    } else {
      for (size_t j = i; j < a.size(); ++j) n.value = n.value * 10 + (a[j] - '0');
      if (i) n.value = -n.value;
    }
  }
  return n;
}

inline void SetHead(Node& n) {
  if (!n.kids.empty() && !n.kids[0].list) {
    n.op = n.kids[0].op;
    n.symbol = n.kids[0].symbol ^ (n.kids.size() * 0x9e3779b97f4a7c15ULL);
  }
}

inline Node List(std::vector<Node> kids) {
  Node n;
  n.list = true;
  n.kids = std::move(kids);
  SetHead(n);
  return n;
}

inline Node Parse(const std::string& text) {
  size_t pos = 0;
  auto skip = [&] {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  };
  std::function<Node()> read = [&]() -> Node {
    skip();
    if (pos >= text.size() || text[pos] == ')') throw std::runtime_error("bad text: " + text);
    if (text[pos] == '(') {
      ++pos;
      Node n;
      n.list = true;
      for (;;) {
        skip();
        if (pos >= text.size()) throw std::runtime_error("unbalanced: " + text);
        if (text[pos] == ')') {
          ++pos;
          SetHead(n);
          return n;
        }
        n.kids.push_back(read());
      }
    }
    size_t b = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) &&
           text[pos] != '(' && text[pos] != ')')
      ++pos;
    return Atom(text.substr(b, pos - b));
  };
  Node n = read();
  skip();
  if (pos != text.size()) throw std::runtime_error("trailing text: " + text);
  return n;
}

inline bool IsFormula(const Node& n) {
  if (!n.list) return n.op == kTrue || n.op == kFalse;
  return n.op >= kAnd && n.op <= kForall && !n.kids[0].list;
}

// Names used as constants (locations), and numerals, of a formula.
inline void Collect(const Node& n, std::set<std::string>& names, std::set<i128>& numbers) {
  if (!n.list) {
    if (n.number && !n.huge) numbers.insert(n.value);
    else if (!n.number && n.atom != "TRUE" && n.atom != "FALSE") names.insert(n.atom);
    return;
  }
  for (size_t i = 1; i < n.kids.size(); ++i) Collect(n.kids[i], names, numbers);
  if (n.op == kForall && n.list)
    for (const Node& v : n.kids[1].kids) names.erase(v.atom);
}

// Thrown when a value leaves the range the model is defined for exactly;
// such a model is skipped, never counted for or against a formula.
struct OutOfRange {};

inline uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A cheap generator for the many models of one check.
struct Rand {
  uint64_t state;
  uint64_t operator()() { return Mix(state += 0x632be59bd9b4e019ULL); }
  long In(long lo, long hi) { return lo + static_cast<long>((*this)() % static_cast<uint64_t>(hi - lo + 1)); }
};

class Model {
 public:
  static constexpr i128 kLimit = static_cast<i128>(1) << 100;
  static constexpr const char* kValidPtr = "simplify_valid_ptr";

  // A random model over the given names; numerals of the formula join the
  // values it draws from.
  Model(uint64_t seed, const std::set<std::string>& names, const std::set<i128>& numbers,
        bool pointerAxioms = true)
      : seed(Mix(seed)) {
    Rand rng{seed};
    auto in = [&](long lo, long hi) { return rng.In(lo, hi); };
    pointerRules = pointerAxioms || in(0, 1) == 0;
    K = in(-12, 12);
    E = in(0, 3) == 0 ? in(-400, 20) : in(21, 80);
    const long ranges[] = {1, 2, 3, 4, 6, 10};
    long r = ranges[in(0, 5)];
    for (long v = -r; v <= r; ++v) pool.push_back(v);
    auto add = [&](i128 d) {
      if (d > -kLimit / 4 && d < kLimit / 4) pool.push_back(d);
    };
    if (in(0, 9) < 6)
      for (i128 c : numbers)
        for (i128 d : {c, c + 1, c - 1, -c, -c + 1, -c - 1}) add(d);
    if (in(0, 3) == 0) {
      std::vector<i128> some(numbers.begin(), numbers.end());
      if (some.size() > 12) some.resize(12);
      for (i128 c : some)
        for (i128 d : some) {
          add(c + d);
          add(c - d);
        }
    }
    if (in(0, 9) == 0)
      for (i128 big : {static_cast<i128>(2147483647), static_cast<i128>(-2147483648LL),
                       static_cast<i128>(4294967296LL)})
        pool.push_back(big);
    bool distinct = in(0, 3) != 0;
    std::vector<i128> free;
    for (long v = -20; v <= 20; ++v) free.push_back(v);
    for (size_t k = free.size() - 1; k > 0; --k) std::swap(free[k], free[rng() % (k + 1)]);
    size_t next = 0;
    auto place = [&](const std::string& n) {
      i128 l = distinct && next < free.size() ? free[next++] : pool[in(0, static_cast<long>(pool.size()) - 1)];
      loc.emplace_hint(loc.end(), n, l);
      table[l] = pool[in(0, static_cast<long>(pool.size()) - 1)];
    };
    for (const std::string& n : names) place(n);
    if (!names.count(kValidPtr)) place(kValidPtr);
    if (pointerRules && in(0, 1) == 0)
      for (i128 v : pool)
        if (v != 0 && in(0, 3) == 0) invalid.push_back(v);
    std::sort(invalid.begin(), invalid.end());
    validPtrLoc = loc.at(kValidPtr);
    pinChance = in(0, 9) < 8 ? 0.8 : 0.0;
    pinRng.state = seed ^ 0x5eed;
  }

  // Sets val at the location of NAME where the formula is a conjunction
  // of (EQ (val NAME) t): only a bias towards models of the antecedent.
  void Pin(const Node& f, bool always) {
    if (!f.list) return;
    if (f.op == kAnd) {
      for (size_t i = 1; i < f.kids.size(); ++i) Pin(f.kids[i], always);
      return;
    }
    if (f.op != kEq || f.kids.size() != 3) return;
    if (!always && static_cast<double>(pinRng() % 1000) >= pinChance * 1000) return;
    for (int side : {1, 2}) {
      const Node& v = f.kids[side];
      if (v.op != kVal || v.kids.size() != 2 || v.kids[1].list) continue;
      auto it = loc.find(v.kids[1].atom);
      if (it == loc.end()) continue;
      try {
        table[it->second] = Term(f.kids[3 - side]);
      } catch (const OutOfRange&) {
      }
      return;
    }
  }

  bool Formula(const Node& n) {
    if (!n.list) {
      if (n.op == kTrue) return true;
      if (n.op == kFalse) return false;
      return Term(n) != 0;
    }
    if (!IsFormula(n)) return Term(n) != 0;
    size_t k = n.kids.size() - 1;
    switch (n.op) {
      case kAnd:
        for (size_t i = 1; i <= k; ++i)
          if (!Formula(n.kids[i])) return false;
        return true;
      case kOr:
        for (size_t i = 1; i <= k; ++i)
          if (Formula(n.kids[i])) return true;
        return false;
      case kNot: return !Formula(Arg(n, 1, 1));
      case kImplies: return !Formula(Arg(n, 1, 2)) || Formula(n.kids[2]);
      case kIff: return Formula(Arg(n, 1, 2)) == Formula(n.kids[2]);
      case kDistinct: {
        std::vector<i128> seen;
        for (size_t i = 1; i <= k; ++i) seen.push_back(Term(n.kids[i]));
        std::sort(seen.begin(), seen.end());
        return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
      }
      case kForall: return Forall(n);
      default: break;
    }
    i128 a = Term(Arg(n, 1, 2)), b = Term(n.kids[2]);
    switch (n.op) {
      case kEq: return a == b;
      case kNeq: return a != b;
      case kLt: return a < b;
      case kLe: return a <= b;
      case kGt: return a > b;
      default: return a >= b;
    }
  }

  i128 Term(const Node& n) {
    if (IsFormula(n)) return Formula(n) ? 1 : 0;
    if (!n.list) {
      if (n.huge) throw OutOfRange{};
      if (n.number) return n.value;
      for (auto it = bound.rbegin(); it != bound.rend(); ++it)
        if (it->first == n.atom) return it->second;
      auto it = loc.find(n.atom);
      if (it == loc.end()) throw std::runtime_error("name without a location: " + n.atom);
      return it->second;
    }
    if (n.kids.empty() || n.kids[0].list || n.kids[0].number) throw std::runtime_error("bad term: " + Render(n));
    size_t k = n.kids.size() - 1;
    i128 small[4];
    std::vector<i128> more;
    i128* a = small;
    if (k > 4) {
      more.resize(k);
      a = more.data();
    }
    for (size_t i = 0; i < k; ++i) a[i] = Term(n.kids[i + 1]);
    switch (n.op) {
      case kPlus:
      case kMinus:
      case kTimes: {
        if (k == 0) throw std::runtime_error("bad term: " + Render(n));
        i128 r = a[0];
        if (k == 1 && n.op == kMinus) return -r;
        for (size_t i = 1; i < k; ++i) {
          if (n.op == kTimes) {
            if (__builtin_mul_overflow(r, a[i], &r)) throw OutOfRange{};
          } else {
            r = n.op == kPlus ? r + a[i] : r - a[i];
          }
          Check(r);
        }
        return r;
      }
      case kAddress:
        if (k == 1) return Check(a[0] + K);
        break;
      case kDeref:
        if (k == 1) return Check(a[0] - K);
        break;
      case kExtract:
        if (k == 2) return Check(E + Pair(Zig(a[0]), Zig(a[1])));
        break;
      case kVal:
        if (k == 1) return Val(a[0]);
        break;
      case kProc1:
        if (k == 2 && pointerRules && a[0] == Val(validPtrLoc)) return Valid(a[1]) ? 1 : 0;
        break;
      case kBwNot:
        if (k == 1) return ~Word(a[0]);
        break;
      case kBwAnd:
      case kBwOr:
      case kBwXor:
      case kLsh:
      case kRsh:
        if (k == 2) return Bits(n.op, Word(a[0]), Word(a[1]));
        break;
      default: break;
    }
    uint64_t x = seed ^ n.symbol;
    for (size_t i = 0; i < k; ++i) {
      x = Mix(x ^ static_cast<uint64_t>(a[i]));
      x = Mix(x ^ static_cast<uint64_t>(static_cast<unsigned __int128>(a[i]) >> 64));
    }
    return pool[x % pool.size()];
  }

  i128 Val(i128 l) {
    i128 r;
    auto it = table.find(l);
    if (it != table.end()) {
      r = it->second;
    } else {
      r = pool[Mix(seed ^ static_cast<uint64_t>(l) ^ (static_cast<uint64_t>(l >> 64) << 1)) %
               pool.size()];
    }
    i128 base;
    if (pointerRules && FieldOf(l, base)) {
      // Fields of invalid pointers are 0; those of valid ones 0 or valid.
      if (!Valid(base + K) || Invalid(r)) return 0;
    }
    return r;
  }

  bool Valid(i128 p) const { return p != 0 && !Invalid(p); }

  // The model, and the value of every compound subterm of f.
  std::string Describe(const Node& f) {
    std::ostringstream o;
    o << "K=" << Str(K) << " E=" << Str(E) << (pointerRules ? "" : ", no pointer rules") << ", invalid pointers {";
    for (i128 v : invalid) o << " " << Str(v);
    o << " }\n";
    for (const auto& [n, l] : loc) o << "  " << n << " at " << Str(l) << ", val " << Str(Val(l)) << "\n";
    std::set<std::string> done;
    std::function<void(const Node&)> walk = [&](const Node& t) {
      if (!t.list || t.op == kForall) return;
      for (size_t i = 1; i < t.kids.size(); ++i) walk(t.kids[i]);
      std::string s = Render(t);
      if (!done.insert(s).second || done.size() > 80) return;
      try {
        o << "  " << s << " = " << Str(Term(t)) << "\n";
      } catch (const OutOfRange&) {
        o << "  " << s << " out of range\n";
      }
    };
    walk(f);
    return o.str();
  }

  // FORALL ranges over this finite set only: for checking the model
  // family against the axioms, not for deciding quantified queries.
  std::vector<i128> forallDomain;
  std::map<std::string, i128> loc;
  i128 K = 0, E = 0;
  std::vector<i128> invalid;  // S, sorted

 private:
  uint64_t seed;
  std::vector<i128> pool;
  std::map<i128, i128> table;
  std::vector<std::pair<std::string, i128>> bound;
  i128 validPtrLoc = 0;
  double pinChance = 0;
  bool pointerRules = true;
  Rand pinRng{0};

  static const Node& Arg(const Node& n, size_t i, size_t count) {
    if (n.kids.size() != count + 1) throw std::runtime_error("arity: " + Render(n));
    return n.kids[i];
  }
  static i128 Check(i128 v) {
    if (v > kLimit || v < -kLimit) throw OutOfRange{};
    return v;
  }
  // The low 32 bits of v as a signed value.
  static int32_t Word(i128 v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(v)));
  }
  static i128 Bits(Op op, int32_t a, int32_t b) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
      case kBwAnd: return a & b;
      case kBwOr: return a | b;
      case kBwXor: return a ^ b;
      case kLsh: return ub >= 32 ? 0 : static_cast<int32_t>(ua << ub);
      default: return ub >= 32 ? (a < 0 ? -1 : 0) : a >> ub;
    }
  }
  static i128 Zig(i128 v) {
    if (v > (static_cast<i128>(1) << 48) || v < -(static_cast<i128>(1) << 48)) throw OutOfRange{};
    return v >= 0 ? 2 * v : -2 * v - 1;
  }
  static i128 Pair(i128 a, i128 b) { return a >= b ? a * a + a + b : b * b + a; }
  static i128 Sqrt(i128 m) {
    i128 r = static_cast<i128>(std::sqrt(static_cast<long double>(m)));
    while (r > 0 && r * r > m) --r;
    while ((r + 1) * (r + 1) <= m) ++r;
    return r;
  }
  bool Invalid(i128 p) const { return std::binary_search(invalid.begin(), invalid.end(), p); }
  // l = extract(base, c) for some c.
  bool FieldOf(i128 l, i128& base) const {
    i128 n = l - E;
    if (n < 0) return false;
    i128 s = Sqrt(n);
    i128 first = n - s * s < s ? n - s * s : s;
    base = first % 2 == 0 ? first / 2 : -(first + 1) / 2;
    return true;
  }
  bool Forall(const Node& n) {
    const Node& vars = Arg(n, 1, 2);
    std::vector<size_t> idx(vars.kids.size(), 0);
    if (forallDomain.empty()) throw std::runtime_error("FORALL without a domain");
    for (;;) {
      for (size_t i = 0; i < idx.size(); ++i) bound.emplace_back(vars.kids[i].atom, forallDomain[idx[i]]);
      bool ok = Formula(n.kids[2]);
      bound.resize(bound.size() - idx.size());
      if (!ok) return false;
      size_t i = 0;
      while (i < idx.size() && ++idx[i] == forallDomain.size()) idx[i++] = 0;
      if (i == idx.size()) return true;
    }
  }
};

// Outcome of evaluating a formula in many random models of a background.
struct BruteResult {
  int models = 0;   // models that satisfied the background and were in range
  bool falsified = false;
  std::string model;  // the falsifying one
};

// Definitions are formulas the background adds to the axioms (enumeration
// constants); models that violate one are skipped.
inline BruteResult BruteForce(const std::string& formula, const std::vector<std::string>& definitions,
                              bool pointerAxioms, int tries, uint64_t seed) {
  Node f = Parse(formula);
  std::vector<Node> defs;
  for (const std::string& d : definitions) defs.push_back(Parse(d));
  std::set<std::string> names;
  std::set<i128> numbers;
  Collect(f, names, numbers);
  for (const Node& d : defs) Collect(d, names, numbers);
  const Node* ante = f.op == kImplies && f.kids.size() == 3 ? &f.kids[1] : &f;
  BruteResult r;
  for (int t = 0; t < tries; ++t) {
    Model m(seed * 1000003 + static_cast<uint64_t>(t), names, numbers, pointerAxioms);
    try {
      for (const Node& d : defs) m.Pin(d, true);
      m.Pin(*ante, false);
      m.Pin(*ante, false);
      bool ok = true;
      for (const Node& d : defs) ok = ok && m.Formula(d);
      if (!ok) continue;
      bool holds = m.Formula(f);
      ++r.models;
      if (!holds) {
        r.falsified = true;
        r.model = m.Describe(f);
        return r;
      }
    } catch (const OutOfRange&) {
    }
  }
  return r;
}

}  // namespace zt

#endif
