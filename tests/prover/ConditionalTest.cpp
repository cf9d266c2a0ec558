// Conditionals as the driver translates them, decided by the installed
// stand-in: a conditional used as a number has the value of its branch.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Database.h"
#include "ExprBuild.h"
#include "SimplifyTP.h"

using namespace zt;
using zorva::Database;
using zorva::SimplifyTP;

namespace {

// Builds implications over conditional expressions as trees, lets SimplifyTP translate them and
// put them to the prover under the ZORVA_BUILD root, and compares each answer with the expected
// one. The whole table runs twice, with pointers ignored and then with pointers on. Each pass sets
// its Database flag first, then starts its own prover and shuts it down at the end.
TEST(Conditional, AnswersOfTheInstalledProver) {
  const char* build = std::getenv("ZORVA_BUILD");
  setenv("ZORVAROOT", (std::string(build ? build : ".") + "/root").c_str(), 1);
  Database::VERBOSITY_LEVEL = 0;
  Database::THEOREM_PROVER_CACHE = false;
  Database::enumValues.clear();
  P c = Id("c"), d = Id("d"), a = Id("a"), b = Id("b"), x = Id("x"), y = Id("y");
  // cq is 5 or 7 whatever c is, so cq >= 5 needs no antecedent, while cq == 5 holds only once c is
  // known to be non-zero.
  P cq = Quest(c, Num(5), Num(7));
  struct Case {
    std::vector<P> ante;
    P cons;
    bool valid;
  } cases[] = {
      {{}, Bin(cq, '<', Num(2)), false},
      {{}, Bin(cq, GE, Num(5)), true},
      {{}, Bin(Bin(cq, EQ, Num(5)), OR, Bin(cq, EQ, Num(7))), true},
      {{c}, Bin(cq, EQ, Num(5)), true},
      {{Un('!', c)}, Bin(cq, EQ, Num(7)), true},
      {{c}, Bin(cq, EQ, Num(7)), false},
      {{Bin(c, NE, Num(0))}, Bin(Quest(c, a, b), EQ, a), true},
      {{Bin(c, EQ, Num(0))}, Bin(Quest(c, a, b), EQ, b), true},
      {{}, Bin(Quest(c, a, b), EQ, a), false},
      {{}, Bin(Quest(c, x, x), EQ, x), true},
      {{}, Bin(Bin(Quest(c, a, b), '+', Num(1)), '>', Quest(c, a, b)), true},
      // Nested, and the value 2 is not a truth value.
      {{}, Bin(Quest(c, Quest(d, Num(1), Num(2)), Num(3)), '>', Num(0)), true},
      {{Un('!', d), c}, Bin(Quest(c, Quest(d, Num(1), Num(2)), Num(3)), EQ, Num(2)), true},
      {{}, Bin(Quest(c, Num(2), Num(0)), EQ, Num(1)), false},
      // Truth values in both branches.
      {{}, Bin(Quest(c, Num(1), Num(0)), EQ, Bin(c, NE, Num(0))), true},
      {{Quest(c, Bin(x, '<', y), Num(0))}, Bin(x, '<', y), true},
      {{Quest(c, Bin(x, '<', y), Bin(y, '<', x))}, Bin(x, NE, y), true},
      {{Quest(c, Bin(x, '<', y), Num(1))}, Bin(x, '<', y), false},
      // As a condition: not zero.
      {{Quest(c, Num(2), Num(0))}, c, true},
      {{Quest(c, a, Num(0))}, a, true},
      {{Quest(c, a, Num(0))}, Bin(a, EQ, Num(1)), false},
  };
  for (bool pointers : {false, true}) {
    Database::IGNORE_POINTERS = !pointers;
    SimplifyTP tp;
    tp.Initialise();
    for (const Case& k : cases) {
      // The lists hold raw pointers; the trees stay owned by the P members of cases, which outlive
      // the call.
      std::list<const BasicExpr*> ante, cons = {k.cons.get()};
      std::string text;
      for (const P& e : k.ante) {
        ante.push_back(e.get());
        text += e->ToString() + "; ";
      }
      // The loop gives no row number on a failure, so the printed query is what identifies the row
      // and the pass.
      SCOPED_TRACE(text + "=> " + k.cons->ToString() + (pointers ? " (pointers)" : ""));
      EXPECT_EQ(tp.ProveImplies(ante, cons), k.valid);
    }
    tp.Shutdown();
  }
}

}  // namespace
