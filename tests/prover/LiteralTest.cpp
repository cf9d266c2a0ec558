// Implications decided without the prover: each decided answer of the
// literal decision is the answer of the installed stand-in, asked directly;
// undecided questions still reach the prover; the run-wide memo answers a
// repeated query and forgets answers that may be time-outs.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Database.h"
#include "ExprBuild.h"
#include "FakeProver.h"
#include "LiteralDecision.h"
#include "SimplifyTP.h"
#include "Statistics.h"

using namespace zt;
using zorva::Database;
using zorva::LiteralDecision;
using zorva::SimplifyTP;
using zorva::Statistics;

namespace {

const LiteralDecision::Answer kProved = LiteralDecision::PROVED;
const LiteralDecision::Answer kNot = LiteralDecision::NOT_PROVED;
const LiteralDecision::Answer kAsk = LiteralDecision::UNDECIDED;

// Antecedents are joined by "and", consequents by "or". An empty antecedent list is therefore true
// and an empty consequent list false, so two empty lists ask whether true implies false, and the
// answer is kNot.
struct Case {
  std::vector<P> ante;
  std::vector<P> cons;
  LiteralDecision::Answer answer;
};

// The list borrows raw pointers, so the handles in the vector must outlive it.
std::list<const BasicExpr*> Nodes(const std::vector<P>& v) {
  std::list<const BasicExpr*> l;
  for (const P& e : v) l.push_back(e.get());
  return l;
}

std::string Text(const Case& k) {
  std::string t;
  for (const P& e : k.ante) t += e->ToString() + "; ";
  t += "=>";
  for (const P& e : k.cons) t += " " + e->ToString() + ";";
  return t;
}

class Literals : public testing::Test {
 protected:
  // These settings are process-wide statics and environment variables, so each test starts by
  // putting them back to known values. Without ZORVA_BUILD the root is looked up under the current
  // directory.
  void SetUp() override {
    const char* build = std::getenv("ZORVA_BUILD");
    setenv("ZORVAROOT", (std::string(build ? build : ".") + "/root").c_str(), 1);
    Database::VERBOSITY_LEVEL = 0;
    Database::THEOREM_PROVER_CACHE = false;
    Database::enumValues.clear();
    SimplifyTP::decideLiterals = true;
    SimplifyTP::memoise = true;
  }
  // Tests here switch these statics and don't restore them themselves. IGNORE_POINTERS is reset
  // only here, as SetUp leaves it alone.
  void TearDown() override {
    SimplifyTP::decideLiterals = true;
    SimplifyTP::memoise = true;
    Database::IGNORE_POINTERS = true;
  }
};

TEST_F(Literals, DecisionsAgreeWithTheInstalledProver) {
  P x = Id("x"), y = Id("y"), z = Id("z"), u = Id("_u");
  auto lt = [](const P& a, const P& b) { return Bin(a, '<', b); };
  auto gt = [](const P& a, const P& b) { return Bin(a, '>', b); };
  P sum = Bin(x, '+', y);
  // Two rows worked through: x - y < 3 means y - x > -3, which for integers is y - x >= -2, so ">
  // -3" is proved while "> -2" fails at y - x = -2. With x in [0, 2] and only 0 removed, x = 1
  // still refutes x == 2; removing 1 as well leaves just 2.
  const Case cases[] = {
      // One atom written three ways.
      {{gt(x, Num(0))}, {lt(Num(0), x)}, kProved},
      {{gt(x, Num(0))}, {Un('!', lt(x, Num(1)))}, kProved},
      {{Un('!', lt(x, Num(1)))}, {Bin(x, GE, Num(1))}, kProved},
      {{gt(x, Num(0))}, {gt(x, Num(1))}, kNot},
      {{gt(x, Num(1))}, {gt(x, Num(0))}, kProved},
      // Contradictory antecedents, valid consequents.
      {{gt(x, Num(0)), lt(x, Num(1))}, {}, kProved},
      {{gt(x, Num(0)), Bin(x, LE, Num(1))}, {}, kNot},
      {{}, {gt(x, Num(0)), Bin(x, LE, Num(0))}, kProved},
      {{}, {gt(x, Num(0)), lt(x, Num(0))}, kNot},
      {{}, {}, kNot},
      {{}, {Num(1)}, kProved},
      {{Num(0)}, {}, kProved},
      // A number as a condition, and its negation.
      {{x}, {Bin(x, NE, Num(0))}, kProved},
      {{Un('!', x)}, {Bin(x, EQ, Num(0))}, kProved},
      {{x, Un('!', x)}, {}, kProved},
      {{}, {x}, kNot},
      // Holes: x in [0, 2] without 0, 1 and 2.
      {{Bin(x, GE, Num(0)), Bin(x, LE, Num(2)), Bin(x, NE, Num(0)), Bin(x, NE, Num(1))},
       {Bin(x, EQ, Num(2))},
       kProved},
      {{Bin(x, GE, Num(0)), Bin(x, LE, Num(2)), Bin(x, NE, Num(0))}, {Bin(x, EQ, Num(2))}, kNot},
      // Integers: nothing between 0 and 1.
      {{gt(x, Num(0))}, {Bin(x, GE, Num(1))}, kProved},
      // Linear terms, normalised: 2x + 2 > 4 is x >= 2; 2x == 3 never holds.
      {{gt(Bin(Bin(Num(2), '*', x), '+', Num(2)), Num(4))}, {Bin(x, GE, Num(2))}, kProved},
      {{Bin(Bin(Num(2), '*', x), EQ, Num(3))}, {}, kProved},
      {{}, {Bin(Bin(x, '*', Num(2)), NE, Num(3))}, kProved},
      {{lt(Bin(x, '-', y), Num(3))}, {Bin(Bin(y, '-', x), GE, Num(0))}, kNot},
      {{lt(Bin(x, '-', y), Num(3))}, {gt(Bin(y, '-', x), Un('-', Num(3)))}, kProved},
      {{lt(Bin(x, '-', y), Num(3))}, {gt(Bin(Un('-', x), '+', y), Un('-', Num(2)))}, kNot},
      {{lt(x, y)}, {lt(Bin(x, '+', Num(0)), y)}, kProved},
      {{lt(x, y)}, {gt(y, x)}, kProved},
      {{lt(x, y)}, {lt(y, x)}, kNot},
      {{Bin(sum, EQ, Num(4))}, {Bin(Bin(y, '+', x), EQ, Num(4))}, kProved},
      // Atoms on disjoint variables hold together.
      {{gt(x, Num(0)), gt(y, Num(0))}, {gt(z, Num(0))}, kNot},
      {{gt(x, Num(0)), lt(y, z)}, {Bin(z, LE, y)}, kNot},
      {{gt(x, Num(0)), lt(y, z)}, {Bin(y, LE, z)}, kProved},
      {{gt(u, Num(3))}, {gt(u, Num(2))}, kProved},
      // Shared variables across atoms: left to the prover.
      {{gt(x, Num(0)), gt(y, Num(0))}, {gt(sum, Num(0))}, kAsk},
      {{gt(x, Num(0)), gt(y, Num(0))}, {lt(sum, Num(0))}, kAsk},
      // Conjunctions inside, and disjunctions where they are conjunctions.
      {{Bin(gt(x, Num(0)), AND, gt(x, Num(5)))}, {gt(x, Num(4))}, kProved},
      {{}, {Bin(lt(x, Num(0)), OR, Bin(x, GE, Num(0)))}, kProved},
      {{Un('!', Bin(lt(x, Num(0)), OR, gt(x, Num(0))))}, {Bin(x, EQ, Num(0))}, kProved},
      {{Bin(lt(x, Num(0)), OR, gt(x, Num(0)))}, {Bin(x, NE, Num(0))}, kAsk},
      // Not linear integer literals: left to the prover.
      {{gt(Bin(x, '*', y), Num(0))}, {gt(x, Num(0))}, kAsk},
      {{gt(Bin(x, '&', y), Num(0))}, {gt(x, Num(0))}, kAsk},
      {{gt(Brack(x, y), Num(0))}, {gt(Brack(x, y), Num(0))}, kAsk},
      {{gt(Un('*', x), Num(0))}, {}, kAsk},
      {{gt(Call(Id("f"), {x}), Num(0))}, {}, kAsk},
      {{gt(Quest(x, y, z), Num(0))}, {}, kAsk},
      {{gt(Num(-1), x)}, {}, kAsk},
      {{gt(x, Num(1LL << 60))}, {}, kAsk},
  };
  // The expected answers are the same in both pointer modes. The mode is set before the prover is
  // constructed and initialised.
  for (bool pointers : {false, true}) {
    Database::IGNORE_POINTERS = !pointers;
    SimplifyTP plain;  // asks the prover every time
    // With either switch on, ProveImplies could answer from the literal decision or the memo, and
    // the comparison below would no longer be against the prover itself.
    SimplifyTP::decideLiterals = false;
    SimplifyTP::memoise = false;
    plain.Initialise();
    // One object serves all cases of a mode, so an answer must not depend on the queries decided
    // before it.
    LiteralDecision d;
    for (const Case& k : cases) {
      SCOPED_TRACE(Text(k) + (pointers ? " (pointers)" : ""));
      std::list<const BasicExpr*> ante = Nodes(k.ante), cons = Nodes(k.cons);
      LiteralDecision::Answer got = d.Decide(ante, cons);
      EXPECT_EQ(got, k.answer);
      bool prover = plain.ProveImplies(ante, cons);
      // kAsk claims nothing about the implication, so there is no answer to compare; the prover's
      // result is then ignored.
      if (got != kAsk) {
        EXPECT_EQ(got == kProved, prover);
      }
    }
    plain.Shutdown();
  }
}

TEST_F(Literals, DecidedQueriesDoNotReachTheProver) {
  SimplifyTP tp;
  tp.Initialise();
  P x = Id("x"), y = Id("y");
  // The counter is static and may already be above zero, so the checks compare against this
  // starting value.
  int calls = Statistics::tpCalls;
  EXPECT_TRUE(tp.ProveImplies({Bin(x, '>', Num(0)).get()}, {Bin(Num(0), '<', x).get()}));
  // Refuted without the prover: the atoms share no variable, so x = 1, y = 0 makes the first true
  // and the second false.
  EXPECT_FALSE(tp.ProveImplies({Bin(x, '>', Num(0)).get()}, {Bin(y, '>', Num(0)).get()}));
  EXPECT_EQ(Statistics::tpCalls, calls);
  // Shared variables: the prover decides, and a repeated query is the memo's.
  P sum = Bin(Bin(x, '+', y), '>', Num(0));
  P xp = Bin(x, '>', Num(0)), yp = Bin(y, '>', Num(0));
  // True, since x >= 1 and y >= 1 give x + y >= 2, but the sum shares a variable with each
  // antecedent, so this costs one prover call.
  EXPECT_TRUE(tp.ProveImplies({xp.get(), yp.get()}, {sum.get()}));
  EXPECT_EQ(Statistics::tpCalls, calls + 1);
  EXPECT_TRUE(tp.ProveImplies({xp.get(), yp.get()}, {sum.get()}));
  EXPECT_EQ(Statistics::tpCalls, calls + 1);
  tp.Shutdown();
}

TEST_F(Literals, AnAxiomOnAVariableLeavesItsQuestionsToTheProver) {
  SimplifyTP tp;
  tp.Initialise();
  P x = Id("x"), y = Id("y");
  P q = Bin(x, '>', Num(5)), r = Bin(y, '>', Num(5));
  // With no axiom, x = 6 and y = 0 refute this.
  EXPECT_FALSE(tp.ProveImplies({q.get()}, {r.get()}));
  P axiom = Bin(x, EQ, y);
  tp.AddAxiom(axiom.get());
  // The same query now holds because x == y. Looking at the two literals alone, or reusing the
  // earlier answer, would still give false.
  EXPECT_TRUE(tp.ProveImplies({q.get()}, {r.get()}));
  tp.Shutdown();
}

TEST_F(Literals, MemoForgetsWhatTheBackgroundMayChangeAndSlowRefutations) {
  // Valid for queries on v, a slow "Invalid." for those on w.
  FakeProver fake(
      "    *'(val v)'*) printf 'Valid.\\n>' ;;\n"
      "    *'(val w)'*) sleep 0.05; printf 'Invalid.\\n>' ;;");
  // Set before the constructor and removed right after it, so the short limit reaches only this
  // object, and only if it is read during construction.
  setenv("ZORVA_SIMPLIFY_TIMEOUT", "20", 1);  // half of it, 10 ms, may be a time-out
  // A lone variable as consequent is a literal that would be decided as not proved, so the fake
  // would never see these queries.
  SimplifyTP::decideLiterals = false;
  SimplifyTP tp;
  unsetenv("ZORVA_SIMPLIFY_TIMEOUT");
  tp.Initialise();
  P v = Id("v"), w = Id("w"), a = Id("a");
  // The text the fake is expected to receive: no antecedents become TRUE, and a variable used as a
  // condition becomes a test against 0.
  const std::string qv = "(IMPLIES TRUE (NEQ (val v) 0))";
  const std::string qw = "(IMPLIES TRUE (NEQ (val w) 0))";
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(tp.ProveImplies({}, {v.get()}));
    EXPECT_FALSE(tp.ProveImplies({}, {w.get()}));
  }
  // The second round for v came from the memo. The refutation of w took at least 50 ms, over the
  // 10 ms mark, so it was not kept and was asked again.
  EXPECT_EQ(fake.Count(qv), 1);
  EXPECT_EQ(fake.Count(qw), 2);
  // The axiom doesn't mention v, yet the remembered answer for v is dropped too, and the next
  // query raises its count from 1 to 2.
  tp.AddAxiom(a.get());
  EXPECT_TRUE(tp.ProveImplies({}, {v.get()}));
  EXPECT_EQ(fake.Count(qv), 2);
  tp.Shutdown();
}

}  // namespace
