// Implication prover behind the line protocol: a background that stays for
// the process and one validity question per line, decided by Z3.
#ifndef ZORVA_SIMPLIFY_CORE_H
#define ZORVA_SIMPLIFY_CORE_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <z3++.h>

namespace simplify {

// A parsed line: an atom or a parenthesised list.
struct SExpr {
  bool isList = false;
  std::string atom;
  std::vector<SExpr> items;
};

// Thrown for text that is not a well-formed formula.
struct SyntaxError {
  std::string what;
};

// Deepest nesting of lists that a line may have.
constexpr size_t kMaxDepth = 10000;

// Parses one complete expression; trailing text other than blanks is an
// error, and so is nesting beyond kMaxDepth.
SExpr ParseLine(const std::string& line);

class Prover {
 public:
  // timeoutMs: per-query limit of the solver (0: none).
  explicit Prover(unsigned timeoutMs);
  ~Prover();
  Prover(const Prover&) = delete;
  Prover& operator=(const Prover&) = delete;

  // Answers one line of the protocol, without the trailing prompt:
  // "Valid.", "Invalid." or an error text without either word.
  std::string Answer(const std::string& line);

  // Adds f to the background; throws SyntaxError.
  void Push(const SExpr& f);
  // True when background and the negation of f are unsatisfiable; throws
  // SyntaxError. Unknown and time-outs give false.
  bool Valid(const SExpr& f);

  // The two halves of Valid: the solver formula of f (throws SyntaxError),
  // and its decision in a pushed scope. After a decision that was
  // interrupted or failed, the next Build or Push starts on a fresh solver
  // with the background, so nothing of it reaches the next query.
  z3::expr Build(const SExpr& f);
  bool Decide(const z3::expr& e);

  // Starts the fresh solver now, when the last decision asked for one.
  void Recover();

  // Times the solver was rebuilt after an interrupted or failed decision.
  unsigned Rebuilds() const { return rebuilds; }

  // Why the last line was not proved when the solver gave up ("timeout",
  // ...); empty otherwise.
  const std::string& LastReason() const { return lastReason; }

  // Triggers chosen for the last quantifier built (for tests): each entry
  // is one multi-pattern, each term printed by Z3.
  const std::vector<std::vector<std::string>>& LastTriggers() const {
    return lastTriggers;
  }

 private:
  // One solver and the context it lives in; replaced whole when a check was
  // interrupted, since an interrupt can outlast the check it was meant for.
  struct Session {
    Session();
    void Warm();
    z3::context ctx;
    z3::solver solver;
    z3::sort intSort;
    std::map<std::pair<std::string, unsigned>, z3::func_decl> funcs;
  };

  bool quiet;
  std::unique_ptr<Session> sess;
  // Every formula pushed so far, replayed into a new session.
  std::vector<SExpr> background;
  unsigned rebuilds = 0;
  // Set when a decision was interrupted or failed; the next use of the
  // solver starts a fresh session first. Deferred, since the caller may
  // still hold formulas of the old one.
  bool stale = false;
  // Bound variables in scope, innermost last.
  std::vector<std::pair<std::string, z3::expr>> bound;
  std::vector<std::vector<std::string>> lastTriggers;
  std::string lastReason;

  // Time-out: a watchdog thread interrupts a check that runs too long. It
  // wakes on its own, so a query costs no thread hand-off.
  unsigned timeoutMs;
  std::mutex watchMutex;
  std::condition_variable watchWake;
  bool checking = false;
  bool stopping = false;
  bool interrupted = false;
  std::chrono::steady_clock::time_point checkStart;
  std::thread watchdog;
  void Watch();

  z3::expr Formula(const SExpr& s);
  z3::expr Term(const SExpr& s);
  z3::expr Forall(const SExpr& s);

  // Bit operators: a word is 32 bits, each a 0-or-1 integer, bit 0 first.
  using Word = std::vector<z3::expr>;
  Word WordOf(const SExpr& t);
  Word BitWord(const SExpr& s);
  z3::expr WordValue(const Word& w);
  z3::expr TruncatedDivision(const z3::expr& a, const z3::expr& b, bool quotient);
  z3::expr FreshBit(char op, const z3::expr& a, const z3::expr& b, const z3::expr* s,
                    const std::function<z3::expr(const z3::expr&)>& cs, const z3::expr& closed);
  z3::expr NotBit(const z3::expr& a);
  z3::expr AndBit(const z3::expr& a, const z3::expr& b);
  z3::expr OrBit(const z3::expr& a, const z3::expr& b);
  z3::expr XorBit(const z3::expr& a, const z3::expr& b);
  z3::expr MuxBit(const z3::expr& s, const z3::expr& a, const z3::expr& b);
  // The solver formula of a whole line: with the definitions of the bits
  // of its operands, as the premise of a query or conjoined to a
  // background formula.
  z3::expr Closed(const SExpr& f, bool query);
  std::vector<z3::expr> definitions;
  std::vector<std::pair<z3::expr, Word>> words;
  std::map<unsigned, size_t> wordIndex;
  // Bits made per operator and operands; the operands of each xor bit.
  std::map<std::string, z3::expr> bitOps;
  std::map<unsigned, std::pair<z3::expr, z3::expr>> xorOperands;
  z3::func_decl Func(const std::string& name, unsigned arity);
  bool IsFormulaHead(const SExpr& s) const;
};

}  // namespace simplify

#endif
