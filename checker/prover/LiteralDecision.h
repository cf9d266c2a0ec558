// Decides an implication whose antecedents and consequents are literals
// over linear integer terms of plain variables, without the prover. Each
// literal is normalised to one of `t <= k`, `t >= k`, `t == k`, `t != k`
// with t a linear term of coprime coefficients whose first is positive, so
// that `x > 0`, `0 < x` and `! (x < 1)` constrain the one atom `x` alike.
#ifndef ZORVA_LITERALDECISION_H
#define ZORVA_LITERALDECISION_H

#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace zorva {

class BasicExpr;

class LiteralDecision {
 public:
  enum Answer { PROVED = 1, NOT_PROVED = 0, UNDECIDED = -1 };

  // Names of the variables the prover's background holds facts about:
  // a literal on one of them cannot be judged alone.
  void AddConstrained(const BasicExpr* axiom);

  // PROVED when the antecedents and the negated consequents are
  // contradictory on one atom; NOT_PROVED when every atom's literals can
  // hold and no two atoms share a variable (so together they can too);
  // UNDECIDED for everything else, which the prover then decides.
  Answer Decide(const std::list<const BasicExpr*>& antecedents,
                const std::list<const BasicExpr*>& consequents) const;

  LiteralDecision();
  ~LiteralDecision();
  LiteralDecision(const LiteralDecision& o);
  LiteralDecision& operator=(const LiteralDecision& o);

 private:
  struct Reading;
  std::set<std::string> constrained;
  bool allConstrained = false;
  // Each literal read once, by node and sign; emptied when the
  // constrained names change.
  mutable std::unordered_map<const BasicExpr*, std::unique_ptr<Reading>> readings[2];

  const Reading& Read(const BasicExpr* e, bool positive) const;
};

}  // namespace zorva

#endif
