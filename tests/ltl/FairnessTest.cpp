// Fairness constraints of fair-loop branches added to an SE-LTL formula.
#include <gtest/gtest.h>

#include "LtlFormula.h"
#include "LtlTestUtil.h"

namespace zorva {
namespace {

using namespace test;

using Fairness = LtlTest;

// (G (!(a & X F a) | F b)) & (G (!(b & X F b) | F a)), assumed for f.
LtlFormula Assumed(const LtlFormula& a, const LtlFormula& b, const LtlFormula& f) {
  LtlFormula c = And(G(Or(Not(And(a, X(F(a)))), F(b))), G(Or(Not(And(b, X(F(b)))), F(a))));
  return Or(Not(c), f);
}

TEST_F(Fairness, EachPairAssumesBothDirections) {
  LtlFormula f = F(Prop("fair_x"));
  EXPECT_EQ(LtlManager::AddFairness(f, {}), f);

  Action t("fair_loop::true"), e("fair_loop::false");
  LtlFormula got = LtlManager::AddFairness(f, {{t, e}});
  EXPECT_EQ(got, Assumed(Act("fair_loop::true"), Act("fair_loop::false"), f)) << got.ToString();
  // Not the same with the roles of the two actions swapped in one half.
  EXPECT_NE(got, Or(Not(And(G(Or(Not(And(Act("fair_loop::true"), X(F(Act("fair_loop::true"))))),
                                  F(Act("fair_loop::false")))),
                            G(Or(Not(And(Act("fair_loop::false"), X(F(Act("fair_loop::false"))))),
                                 F(Act("fair_loop::false")))))),
                    f));

  // Two pairs: the later pair in set order is the outer assumption.
  Action u("fair_u"), v("fair_v");
  std::set<std::pair<Action, Action>> pairs = {{t, e}, {u, v}};
  LtlFormula inner = Assumed(LtlManager::GetActionLtl(pairs.begin()->first),
                             LtlManager::GetActionLtl(pairs.begin()->second), f);
  LtlFormula outer = Assumed(LtlManager::GetActionLtl(pairs.rbegin()->first),
                             LtlManager::GetActionLtl(pairs.rbegin()->second), inner);
  EXPECT_EQ(LtlManager::AddFairness(f, pairs), outer);
}

}  // namespace
}  // namespace zorva
