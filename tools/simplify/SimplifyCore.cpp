#include "SimplifyCore.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <set>

namespace simplify {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& t) : text(t) {}

  SExpr Read(size_t depth = 0) {
    Skip();
    if (pos >= text.size()) throw SyntaxError{"unexpected end of line"};
    char c = text[pos];
    if (c == ')') throw SyntaxError{"unbalanced closing parenthesis"};
    SExpr s;
    if (c == '(') {
      if (depth >= kMaxDepth) throw SyntaxError{"nesting too deep"};
      ++pos;
      s.isList = true;
      for (;;) {
        Skip();
        if (pos >= text.size()) throw SyntaxError{"missing closing parenthesis"};
        if (text[pos] == ')') {
          ++pos;
          return s;
        }
        s.items.push_back(Read(depth + 1));
      }
    }
    size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) &&
           text[pos] != '(' && text[pos] != ')')
      ++pos;
    s.atom = text.substr(start, pos - start);
    return s;
  }

  bool AtEnd() {
    Skip();
    return pos >= text.size();
  }

 private:
  const std::string& text;
  size_t pos = 0;
  void Skip() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  }
};

bool IsNumeral(const std::string& a) {
  size_t i = (a.size() > 1 && a[0] == '-') ? 1 : 0;
  if (i >= a.size()) return false;
  for (; i < a.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(a[i]))) return false;
  return true;
}

const std::set<std::string>& FormulaHeads() {
  static const std::set<std::string> heads = {
      "AND", "OR", "NOT", "IMPLIES", "IFF", "EQ", "NEQ", "DISTINCT",
      "<",   "<=", ">",   ">=",      "FORALL"};
  return heads;
}

// Bit operators and shifts, decided on 32-bit two's complement values.
const std::set<std::string>& BitHeads() {
  static const std::set<std::string> heads = {"bwand", "bwor", "bwxor", "bwnot", "lsh", "rsh"};
  return heads;
}

bool IsBitHead(const std::string& h) { return BitHeads().count(h) > 0; }

const std::string& HeadOf(const SExpr& s) {
  static const std::string none;
  if (!s.isList || s.items.empty() || s.items[0].isList) return none;
  return s.items[0].atom;
}

void NeedArgs(const SExpr& s, size_t n) {
  if (s.items.size() == n + 1) return;
  // A reply holds no '>' before the prompt that ends it.
  std::string h = HeadOf(s);
  if (h == ">") h = "greater-than";
  if (h == ">=") h = "greater-or-equal";
  throw SyntaxError{"wrong number of arguments to " + h};
}

}  // namespace

SExpr ParseLine(const std::string& line) {
  Reader r(line);
  SExpr s = r.Read();
  if (!r.AtEnd()) throw SyntaxError{"text after the formula"};
  return s;
}

namespace {
// Standard error stays silent, whatever the solver finds worth a warning.
bool QuietSolver() {
  z3::set_param("warning", false);
  return true;
}
}  // namespace

Prover::Session::Session()
    : solver(ctx), intSort(ctx.int_sort()) {
  z3::params p(ctx);
  // Quantifiers are instantiated by their triggers only.
  p.set("mbqi", false);
  solver.set(p);
  Warm();
}

// The first check of a solver sets it up, which takes far longer than a
// query: done here, outside any query's time-out.
void Prover::Session::Warm() {
  solver.push();
  solver.add(ctx.bool_val(false));
  solver.check();
  solver.pop();
}

Prover::Prover(unsigned t)
    : quiet(QuietSolver()),
      sess(std::make_unique<Session>()),
      timeoutMs(t) {
  if (timeoutMs > 0) watchdog = std::thread(&Prover::Watch, this);
}

Prover::~Prover() {
  if (watchdog.joinable()) {
    {
      std::lock_guard<std::mutex> g(watchMutex);
      stopping = true;
    }
    watchWake.notify_all();
    watchdog.join();
  }
}

void Prover::Recover() {
  if (!stale) return;
  stale = false;
  ++rebuilds;
  bound.clear();
  auto fresh = std::make_unique<Session>();
  {
    // The watchdog only touches the session under this lock.
    std::lock_guard<std::mutex> g(watchMutex);
    std::swap(sess, fresh);
  }
  fresh.reset();
  // Each of these was taken once, so it builds again.
  for (const SExpr& f : background) sess->solver.add(Closed(f, false));
  sess->Warm();
}

void Prover::Watch() {
  using namespace std::chrono;
  // Checks are interrupted within a tenth of the time-out (at most 50 ms).
  milliseconds tick(std::max(1u, std::min(50u, timeoutMs / 10)));
  std::unique_lock<std::mutex> g(watchMutex);
  while (!stopping) {
    watchWake.wait_for(g, tick);
    if (checking && !interrupted && steady_clock::now() - checkStart >= milliseconds(timeoutMs)) {
      interrupted = true;
      sess->ctx.interrupt();
    }
  }
}

std::string Prover::Answer(const std::string& line) {
  lastReason.clear();
  size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "error: empty line";
  bool push = false;
  try {
    SExpr f = ParseLine(line);
    push = HeadOf(f) == "BG_PUSH";
    if (push) {
      NeedArgs(f, 1);
      Push(f.items[1]);
      return "";
    }
    return Valid(f) ? "Valid." : "Invalid.";
  } catch (const SyntaxError& e) {
    bound.clear();
    return "error: " + e.what;
  } catch (const z3::exception& ex) {
    // Anything the solver cannot take is not proved, and is not pushed; the
    // solver may be left in any state, so a fresh one takes over.
    lastReason = ex.msg();
    stale = true;
    return push ? "error: the solver refused the formula" : "Invalid.";
  }
}

void Prover::Push(const SExpr& f) {
  Recover();
  z3::expr e = Closed(f, false);
  sess->solver.add(e);
  background.push_back(f);
}

bool Prover::Valid(const SExpr& f) { return Decide(Build(f)); }

z3::expr Prover::Build(const SExpr& f) {
  Recover();
  return Closed(f, true);
}

bool Prover::Decide(const z3::expr& e) {
  z3::check_result r = z3::unknown;
  bool clean = false;
  if (timeoutMs > 0) {
    std::lock_guard<std::mutex> g(watchMutex);
    checking = true;
    interrupted = false;
    checkStart = std::chrono::steady_clock::now();
  }
  try {
    sess->solver.push();
    sess->solver.add(!e);
    r = sess->solver.check();
    if (r == z3::unknown) lastReason = sess->solver.reason_unknown();
    sess->solver.pop();
    clean = true;
  } catch (const z3::exception& ex) {
    r = z3::unknown;
    lastReason = ex.msg();
  }
  if (timeoutMs > 0) {
    // Taken under the lock, so no interrupt can reach a later check.
    std::lock_guard<std::mutex> g(watchMutex);
    checking = false;
    if (interrupted) {
      lastReason = "timeout";
      clean = false;
    }
  }
  // An interrupt may have landed after the check returned, where nothing
  // clears it: the session would refuse every later query.
  if (!clean) stale = true;
  return r == z3::unsat;
}

bool Prover::IsFormulaHead(const SExpr& s) const {
  if (!s.isList) return s.atom == "TRUE" || s.atom == "FALSE";
  return FormulaHeads().count(HeadOf(s)) > 0;
}

z3::func_decl Prover::Func(const std::string& name, unsigned arity) {
  auto key = std::make_pair(name, arity);
  auto it = sess->funcs.find(key);
  if (it != sess->funcs.end()) return it->second;
  z3::sort_vector dom(sess->ctx);
  for (unsigned i = 0; i < arity; ++i) dom.push_back(sess->intSort);
  z3::func_decl d = sess->ctx.function(name.c_str(), dom, sess->intSort);
  sess->funcs.emplace(key, d);
  return d;
}

z3::expr Prover::Formula(const SExpr& s) {
  if (!s.isList) {
    if (s.atom == "TRUE") return sess->ctx.bool_val(true);
    if (s.atom == "FALSE") return sess->ctx.bool_val(false);
    return Term(s) != 0;
  }
  if (s.items.empty()) throw SyntaxError{"empty list"};
  const std::string& h = HeadOf(s);
  if (!FormulaHeads().count(h)) return Term(s) != 0;
  size_t n = s.items.size() - 1;
  if (h == "AND" || h == "OR") {
    z3::expr_vector v(sess->ctx);
    for (size_t i = 1; i <= n; ++i) v.push_back(Formula(s.items[i]));
    if (h == "AND") return v.empty() ? sess->ctx.bool_val(true) : z3::mk_and(v);
    return v.empty() ? sess->ctx.bool_val(false) : z3::mk_or(v);
  }
  if (h == "NOT") {
    NeedArgs(s, 1);
    return !Formula(s.items[1]);
  }
  if (h == "IMPLIES" || h == "IFF") {
    NeedArgs(s, 2);
    z3::expr a = Formula(s.items[1]);
    z3::expr b = Formula(s.items[2]);
    return h == "IMPLIES" ? z3::implies(a, b) : (a == b);
  }
  if (h == "FORALL") return Forall(s);
  if (h == "DISTINCT") {
    if (n < 2) {
      for (size_t i = 1; i <= n; ++i) Term(s.items[i]);
      return sess->ctx.bool_val(true);
    }
    z3::expr_vector v(sess->ctx);
    for (size_t i = 1; i <= n; ++i) v.push_back(Term(s.items[i]));
    return z3::distinct(v);
  }
  NeedArgs(s, 2);
  z3::expr a = Term(s.items[1]);
  z3::expr b = Term(s.items[2]);
  if (h == "EQ") return a == b;
  if (h == "NEQ") return a != b;
  if (h == "<") return a < b;
  if (h == "<=") return a <= b;
  if (h == ">") return a > b;
  return a >= b;
}

z3::expr Prover::Term(const SExpr& s) {
  if (IsFormulaHead(s)) return z3::ite(Formula(s), sess->ctx.int_val(1), sess->ctx.int_val(0));
  if (!s.isList) {
    if (s.atom.empty()) throw SyntaxError{"empty symbol"};
    if (IsNumeral(s.atom)) return sess->ctx.int_val(s.atom.c_str());
    for (auto it = bound.rbegin(); it != bound.rend(); ++it)
      if (it->first == s.atom) return it->second;
    return Func(s.atom, 0)();
  }
  if (s.items.empty()) throw SyntaxError{"empty list"};
  if (s.items[0].isList) throw SyntaxError{"a function symbol must be a name"};
  const std::string& h = s.items[0].atom;
  if (IsNumeral(h)) throw SyntaxError{"a number cannot be applied"};
  size_t n = s.items.size() - 1;
  if (h == "BG_PUSH") throw SyntaxError{"misplaced BG_PUSH"};
  if (h == "+" || h == "-" || h == "*") {
    if (n == 0) throw SyntaxError{"missing arguments to " + h};
    z3::expr r = Term(s.items[1]);
    if (n == 1) return h == "-" ? -r : r;
    for (size_t i = 2; i <= n; ++i) {
      z3::expr a = Term(s.items[i]);
      r = h == "+" ? r + a : h == "-" ? r - a : r * a;
    }
    return r;
  }
  for (const auto& b : bound)
    if (b.first == h) throw SyntaxError{"a bound variable cannot be applied"};
  if (IsBitHead(h)) return WordValue(BitWord(s));
  if (h == "cdiv" || h == "cmod") {
    NeedArgs(s, 2);
    return TruncatedDivision(Term(s.items[1]), Term(s.items[2]), h == "cdiv");
  }
  z3::expr_vector args(sess->ctx);
  for (size_t i = 1; i <= n; ++i) args.push_back(Term(s.items[i]));
  return Func(h, static_cast<unsigned>(n))(args);
}

// C's a / b truncates toward zero and a % b takes a's sign; the solver's
// division leaves a remainder in [0, |b|), which differs for a negative a
// not divisible by b. Division by zero stays the solver's own.
z3::expr Prover::TruncatedDivision(const z3::expr& a, const z3::expr& b, bool quotient) {
  z3::context& c = sess->ctx;
  z3::expr q = a / b;
  z3::expr r = z3::mod(a, b);
  z3::expr off = a < 0 && r != 0;
  if (quotient) return z3::ite(off, q + z3::ite(b > 0, c.int_val(1), c.int_val(-1)), q);
  return z3::ite(off, r - z3::ite(b >= 0, b, -b), r);
}

// Bit operators work on words: the 32 bits of a signed 32-bit value, bit
// 31 the sign, each bit a 0-or-1 integer, so that a word's value is linear
// and sign, parity and range stay within the integer solver. An operand is
// read modulo 2^32; the result is the word's value again as an integer.
// Shifts take the amount's 32 bits as unsigned: from 32 on, a left shift
// gives 0 and a right shift (arithmetic) the sign.
namespace {

bool Known(const z3::expr& b, int& value) {
  if (!b.is_numeral()) return false;
  value = b.get_numeral_int();
  return true;
}

// The low 32 bits of a numeral, as unsigned.
uint32_t LowBits(const std::string& numeral) {
  bool neg = !numeral.empty() && numeral[0] == '-';
  uint64_t r = 0;
  for (size_t i = neg ? 1 : 0; i < numeral.size(); ++i)
    r = (r * 10 + static_cast<uint64_t>(numeral[i] - '0')) & 0xffffffffULL;
  if (neg) r = (0x100000000ULL - r) & 0xffffffffULL;
  return static_cast<uint32_t>(r);
}

}  // namespace

// A fresh bit for op over a and b (and s, for a choice), constrained by
// the linear cs(p), which is exact on 0-or-1 integers; one per operator and
// operands, in either order. Under a quantifier, where nothing fresh can be defined, the
// exact product form closed instead.
z3::expr Prover::FreshBit(char op, const z3::expr& a, const z3::expr& b, const z3::expr* s,
                          const std::function<z3::expr(const z3::expr&)>& cs,
                          const z3::expr& closed) {
  if (!bound.empty()) return closed;
  unsigned x = a.id(), y = b.id();
  if (s == nullptr && x > y) std::swap(x, y);
  std::string key = std::string(1, op) + std::to_string(x) + "," + std::to_string(y);
  if (s != nullptr) key += "," + std::to_string(s->id());
  auto it = bitOps.find(key);
  if (it != bitOps.end()) return it->second;
  z3::context& c = sess->ctx;
  z3::expr p(c, Z3_mk_fresh_const(c, "bit", c.int_sort()));
  definitions.push_back(p >= 0 && p <= 1 && cs(p));
  bitOps.emplace(key, p);
  return p;
}

z3::expr Prover::NotBit(const z3::expr& a) {
  int v;
  if (Known(a, v)) return sess->ctx.int_val(1 - v);
  return 1 - a;
}

z3::expr Prover::AndBit(const z3::expr& a, const z3::expr& b) {
  int v;
  if (Known(a, v)) return v ? b : a;
  if (Known(b, v)) return v ? a : b;
  if (z3::eq(a, b)) return a;
  if (z3::eq(NotBit(a), b)) return sess->ctx.int_val(0);
  return FreshBit(
      '&', a, b, nullptr, [&](const z3::expr& p) { return p <= a && p <= b && p >= a + b - 1; },
      a * b);
}

z3::expr Prover::OrBit(const z3::expr& a, const z3::expr& b) {
  int v;
  if (Known(a, v)) return v ? a : b;
  if (Known(b, v)) return v ? b : a;
  if (z3::eq(a, b)) return a;
  if (z3::eq(NotBit(a), b)) return sess->ctx.int_val(1);
  return FreshBit(
      '|', a, b, nullptr, [&](const z3::expr& p) { return p >= a && p >= b && p <= a + b; },
      a + b - a * b);
}

z3::expr Prover::XorBit(const z3::expr& a, const z3::expr& b) {
  int v;
  if (Known(a, v)) return v ? NotBit(b) : b;
  if (Known(b, v)) return v ? NotBit(a) : a;
  if (z3::eq(a, b)) return sess->ctx.int_val(0);
  if (z3::eq(NotBit(a), b)) return sess->ctx.int_val(1);
  // (x ^ y) ^ y is x.
  for (const z3::expr* e : {&a, &b}) {
    const z3::expr& other = e == &a ? b : a;
    auto it = xorOperands.find(e->id());
    if (it == xorOperands.end()) continue;
    if (z3::eq(it->second.first, other)) return it->second.second;
    if (z3::eq(it->second.second, other)) return it->second.first;
  }
  z3::expr p = FreshBit(
      '^', a, b, nullptr,
      [&](const z3::expr& q) { return q <= a + b && q >= a - b && q >= b - a && q <= 2 - a - b; },
      a + b - 2 * a * b);
  if (bound.empty()) xorOperands.emplace(p.id(), std::make_pair(a, b));
  return p;
}

// s ? a : b
z3::expr Prover::MuxBit(const z3::expr& s, const z3::expr& a, const z3::expr& b) {
  int v;
  if (Known(s, v)) return v ? a : b;
  if (z3::eq(a, b)) return a;
  return FreshBit(
      'm', a, b, &s,
      [&](const z3::expr& p) {
        return p >= a + s - 1 && p <= a + 1 - s && p >= b - s && p <= b + s;
      },
      z3::ite(s == 1, a, b));
}

z3::expr Prover::WordValue(const Word& w) {
  z3::context& c = sess->ctx;
  z3::expr_vector parts(c);
  int64_t known = 0;
  for (unsigned i = 0; i < 32; ++i) {
    int64_t weight = i == 31 ? -(int64_t(1) << 31) : int64_t(1) << i;
    int v;
    if (Known(w[i], v)) {
      if (v) known += weight;
    } else {
      parts.push_back(c.int_val(weight) * w[i]);
    }
  }
  if (parts.empty()) return c.int_val(known);
  if (known != 0) parts.push_back(c.int_val(known));
  return parts.size() == 1 ? parts[0] : z3::sum(parts);
}

Prover::Word Prover::WordOf(const SExpr& t) {
  z3::context& c = sess->ctx;
  if (t.isList && !t.items.empty() && !t.items[0].isList && IsBitHead(t.items[0].atom))
    return BitWord(t);
  Word w;
  if (!t.isList && IsNumeral(t.atom)) {
    uint32_t u = LowBits(t.atom);
    for (unsigned i = 0; i < 32; ++i) w.push_back(c.int_val((u >> i) & 1));
    return w;
  }
  z3::expr v = Term(t);
  if (!bound.empty()) {
    // Under a quantifier no fresh bits can be defined: the solver's own
    // conversion, exact but slow.
    z3::expr b = z3::int2bv(32, v);
    for (unsigned i = 0; i < 32; ++i)
      w.push_back(z3::ite(b.extract(i, i) == c.bv_val(1, 1), c.int_val(1), c.int_val(0)));
    return w;
  }
  auto it = wordIndex.find(v.id());
  if (it != wordIndex.end()) return words[it->second].second;
  // Fresh bits and a fresh multiple of 2^32 that make up v.
  for (unsigned i = 0; i < 32; ++i) {
    z3::expr n(c, Z3_mk_fresh_const(c, "bit", c.int_sort()));
    definitions.push_back(n >= 0 && n <= 1);
    w.push_back(n);
  }
  // v is its unsigned low part plus a multiple of 2^32; the low part is
  // a chain of halvings, each step one bit, so that bounds alone find the
  // bits of a known value.
  z3::expr k(c, Z3_mk_fresh_const(c, "wrap", c.int_sort()));
  z3::expr u(c, Z3_mk_fresh_const(c, "low", c.int_sort()));
  definitions.push_back(v == u + c.int_val("4294967296") * k);
  for (unsigned i = 0; i < 31; ++i) {
    z3::expr rest(c, Z3_mk_fresh_const(c, "high", c.int_sort()));
    definitions.push_back(rest >= 0 && u == 2 * rest + w[i]);
    u = rest;
  }
  definitions.push_back(u == w[31]);
  wordIndex[v.id()] = words.size();
  words.emplace_back(v, w);
  return w;
}

Prover::Word Prover::BitWord(const SExpr& s) {
  const std::string& h = s.items[0].atom;
  NeedArgs(s, h == "bwnot" ? 1 : 2);
  Word a = WordOf(s.items[1]);
  Word r;
  if (h == "bwnot") {
    for (const z3::expr& x : a) r.push_back(NotBit(x));
    return r;
  }
  Word b = WordOf(s.items[2]);
  if (h == "bwand" || h == "bwor" || h == "bwxor") {
    for (unsigned i = 0; i < 32; ++i)
      r.push_back(h == "bwand" ? AndBit(a[i], b[i]) : h == "bwor" ? OrBit(a[i], b[i]) : XorBit(a[i], b[i]));
    return r;
  }
  // A barrel shifter on the amount's low five bits; any higher bit set
  // shifts everything out.
  bool left = h == "lsh";
  z3::expr fill = left ? sess->ctx.int_val(0) : a[31];
  r = a;
  for (unsigned j = 0; j < 5; ++j) {
    unsigned by = 1u << j;
    Word next;
    for (unsigned i = 0; i < 32; ++i) {
      z3::expr moved = left ? (i >= by ? r[i - by] : fill) : (i + by < 32 ? r[i + by] : fill);
      next.push_back(MuxBit(b[j], moved, r[i]));
    }
    r = next;
  }
  z3::expr out = sess->ctx.int_val(0);
  for (unsigned j = 5; j < 32; ++j) out = OrBit(out, b[j]);
  for (unsigned i = 0; i < 32; ++i) r[i] = MuxBit(out, fill, r[i]);
  return r;
}

z3::expr Prover::Closed(const SExpr& f, bool query) {
  definitions.clear();
  words.clear();
  wordIndex.clear();
  bitOps.clear();
  xorOperands.clear();
  z3::expr e = Formula(f);
  if (definitions.empty()) return e;
  z3::expr_vector d(sess->ctx);
  for (const z3::expr& x : definitions) d.push_back(x);
  z3::expr defs = z3::mk_and(d);
  definitions.clear();
  words.clear();
  wordIndex.clear();
  bitOps.clear();
  xorOperands.clear();
  // A query is proved under its definitions; the background holds them.
  return query ? z3::implies(defs, e) : (defs && e);
}

// (FORALL (x ...) body). The triggers are the smallest uninterpreted
// applications of the body that hold every bound variable; when none does,
// one multi-trigger that covers them all. When there is none, the solver
// picks its own: a quantifier is never dropped.
z3::expr Prover::Forall(const SExpr& s) {
  NeedArgs(s, 2);
  const SExpr& vars = s.items[1];
  if (!vars.isList || vars.items.empty()) throw SyntaxError{"FORALL needs a list of variables"};
  if (vars.items.size() > 64) throw SyntaxError{"too many bound variables"};
  size_t mark = bound.size();
  std::vector<z3::expr> consts;
  static unsigned counter = 0;
  for (const SExpr& v : vars.items) {
    if (v.isList || v.atom.empty() || IsNumeral(v.atom) || FormulaHeads().count(v.atom) ||
        v.atom == "TRUE" || v.atom == "FALSE")
      throw SyntaxError{"bad bound variable"};
    std::string name = v.atom + "!b" + std::to_string(++counter);
    consts.push_back(sess->ctx.constant(name.c_str(), sess->intSort));
    bound.emplace_back(v.atom, consts.back());
  }
  z3::expr body = Formula(s.items[2]);
  bound.erase(bound.begin() + static_cast<long>(mark), bound.end());

  std::map<unsigned, unsigned> varIndex;  // ast id -> bit
  for (size_t i = 0; i < consts.size(); ++i) varIndex[consts[i].id()] = static_cast<unsigned>(i);
  const uint64_t all = consts.size() == 64 ? ~0ULL : ((1ULL << consts.size()) - 1);

  // Variable sets of the subterms, and the candidates in pre-order.
  std::map<unsigned, uint64_t> varsOf;
  std::vector<z3::expr> cands;
  std::function<uint64_t(const z3::expr&)> walk = [&](const z3::expr& e) -> uint64_t {
    auto it = varsOf.find(e.id());
    if (it != varsOf.end()) return it->second;
    uint64_t m = 0;
    if (e.is_app()) {
      auto vi = varIndex.find(e.id());
      if (vi != varIndex.end()) {
        m = 1ULL << vi->second;
      } else {
        bool cand = e.decl().decl_kind() == Z3_OP_UNINTERPRETED && e.num_args() > 0;
        size_t pos = cands.size();
        if (cand) cands.push_back(e);
        for (unsigned i = 0; i < e.num_args(); ++i) m |= walk(e.arg(i));
        if (cand && m == 0) cands.erase(cands.begin() + static_cast<long>(pos));
      }
    }
    varsOf[e.id()] = m;
    return m;
  };
  walk(body);

  auto contains = [&](const z3::expr& outer, const z3::expr& inner) {
    std::set<unsigned> seen;
    std::function<bool(const z3::expr&)> f = [&](const z3::expr& e) {
      if (e.id() == inner.id()) return true;
      if (!e.is_app() || !seen.insert(e.id()).second) return false;
      for (unsigned i = 0; i < e.num_args(); ++i)
        if (f(e.arg(i))) return true;
      return false;
    };
    for (unsigned i = 0; i < outer.num_args(); ++i)
      if (f(outer.arg(i))) return true;
    return false;
  };

  std::vector<std::vector<z3::expr>> triggers;
  std::vector<z3::expr> full;
  for (const auto& c : cands)
    if (varsOf[c.id()] == all) full.push_back(c);
  for (const auto& c : full) {
    bool minimal = true;
    for (const auto& d : full)
      if (d.id() != c.id() && contains(c, d)) minimal = false;
    if (minimal) triggers.push_back({c});
  }
  if (triggers.empty() && !cands.empty()) {
    // Smallest candidate per variable set, then a greedy cover.
    std::vector<z3::expr> small;
    for (const auto& c : cands) {
      bool minimal = true;
      for (const auto& d : cands)
        if (d.id() != c.id() && varsOf[d.id()] == varsOf[c.id()] && contains(c, d)) minimal = false;
      if (minimal) small.push_back(c);
    }
    std::vector<z3::expr> multi;
    uint64_t covered = 0;
    while (covered != all) {
      int best = -1, bestGain = 0;
      for (size_t i = 0; i < small.size(); ++i) {
        int gain = __builtin_popcountll(varsOf[small[i].id()] & ~covered);
        if (gain > bestGain) {
          best = static_cast<int>(i);
          bestGain = gain;
        }
      }
      if (best < 0) break;
      multi.push_back(small[static_cast<size_t>(best)]);
      covered |= varsOf[small[static_cast<size_t>(best)].id()];
    }
    if (covered == all) triggers.push_back(multi);
  }

  lastTriggers.clear();
  for (const auto& t : triggers) {
    std::vector<std::string> texts;
    for (const auto& e : t) texts.push_back(e.to_string());
    lastTriggers.push_back(texts);
  }

  std::vector<Z3_pattern> pats;
  for (const auto& t : triggers) {
    std::vector<Z3_ast> terms;
    for (const auto& e : t) terms.push_back(e);
    pats.push_back(Z3_mk_pattern(sess->ctx, static_cast<unsigned>(terms.size()), terms.data()));
  }
  std::vector<Z3_app> apps;
  for (const auto& c : consts) apps.push_back(reinterpret_cast<Z3_app>(static_cast<Z3_ast>(c)));
  Z3_ast q = Z3_mk_forall_const(sess->ctx, 0, static_cast<unsigned>(apps.size()), apps.data(),
                                static_cast<unsigned>(pats.size()), pats.data(), body);
  sess->ctx.check_error();
  return z3::expr(sess->ctx, q);
}

}  // namespace simplify
