// Random expressions evaluated over a small grid of values: normal forms,
// negation, substitution and the syntactic answers must agree with the
// values of the original trees.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "ExprTestUtil.h"
#include "GenericTP.h"

namespace zorva {
namespace {

using namespace test;
using ull = unsigned long long;

const char* const kVars[] = {"x", "y", "z"};

// Values of the variables and of the enumeration constants RED and GREEN.
struct Env {
  std::map<std::string, long long> vals;
  bool undefined = false;

  // Recurses by node kind and yields 1 or 0 for comparisons and logic. Both operands are evaluated
  // before the operator is looked at, without short circuit, so an unsupported node on either side
  // is noticed.
  long long Eval(const BasicExpr* e) {
    if (const IdExpr* i = dynamic_cast<const IdExpr*>(e)) return vals.at(i->id);
    if (const IntConstExpr* c = dynamic_cast<const IntConstExpr*>(e)) return c->val;
    if (const UnaryExpr* u = dynamic_cast<const UnaryExpr*>(e)) {
      long long v = Eval(u->expr);
      if (u->op == '!') return v == 0;
      // Goes through unsigned, where overflow wraps; negating the lowest long long directly would
      // be undefined behaviour. The sums and products below do the same.
      if (u->op == '-') return static_cast<long long>(0ULL - ull(v));
    }
    if (const BinaryExpr* b = dynamic_cast<const BinaryExpr*>(e)) {
      long long l = Eval(b->lhs), r = Eval(b->rhs);
      switch (b->op) {
        case '+': return static_cast<long long>(ull(l) + ull(r));
        case '-': return static_cast<long long>(ull(l) - ull(r));
        case '*': return static_cast<long long>(ull(l) * ull(r));
        case '<': return l < r;
        case '>': return l > r;
        case LE: return l <= r;
        case GE: return l >= r;
        case EQ: return l == r;
        case NE: return l != r;
        case AND: return l != 0 && r != 0;
        case OR: return l != 0 || r != 0;
        default: break;
      }
    }
    // Other node kinds and operators, such as '/', end here. The 0 is a mere filler, so a caller
    // has to look at undefined before believing a value.
    undefined = true;
    return 0;
  }
};

// Calls f with every assignment of -3..3 to x, y and z, up to the first
// failed assertion.
template <class F>
void ForGrid(F f) {
  // A failed ASSERT inside f returns from f alone, so the loop asks the framework whether to stop.
  // After a failure earlier in the test, f is not called at all.
  if (testing::Test::HasFailure()) return;
  Env env;
  // These must match the values SetUp registers in Database::enumValues, or folded expressions
  // would disagree with the raw trees.
  env.vals["RED"] = 0;
  env.vals["GREEN"] = 1;
  for (long long a = -3; a <= 3; ++a)
    for (long long b = -3; b <= 3; ++b)
      for (long long c = -3; c <= 3; ++c) {
        // The variables are set anew for each of the 343 assignments, so f may overwrite them. RED
        // and GREEN are set once and have to be left alone.
        env.vals["x"] = a;
        env.vals["y"] = b;
        env.vals["z"] = c;
        f(env);
        if (testing::Test::HasFailure()) return;
      }
}

// Builds random raw trees. '!' is only put on truth values, since !!e
// folds to e, which keeps the truth value of e but not its number.
class Gen {
 public:
  explicit Gen(unsigned seed) : rng(seed) {}

  // For depth above 0 the odds are 1/4 leaf, 1/8 negation, 5/24 truth value and 5/12 arithmetic.
  // Truth gets the same depth, yet the recursion ends, because Truth either lowers it or compares
  // two leaves.
  Raw Value(int depth) {
    if (depth == 0 || Pick(4) == 0) return Leaf();
    if (Pick(6) == 0) return RUn('-', Value(depth - 1));
    static const int ops[] = {'+', '-', '*'};
    if (Pick(3) == 0) return Truth(depth);
    return RBin(Value(depth - 1), ops[Pick(3)], Value(depth - 1));
  }

  Raw Truth(int depth) {
    static const int cmps[] = {'<', '>', LE, GE, EQ, NE, EQ, NE};
    if (depth <= 1) return RBin(Leaf(), cmps[Pick(8)], Leaf());
    switch (Pick(4)) {
      case 0: return RUn('!', Truth(depth - 1));
      case 1: return RBin(Truth(depth - 1), Pick(2) ? AND : OR, Truth(depth - 1));
      default: return RBin(Value(depth - 1), cmps[Pick(8)], Value(depth - 1));
    }
  }

 private:
  std::mt19937 rng;
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // Gives an enumeration constant 1 time in 8, a number 4 times and a variable 3 times. Pick(9) -
  // 4 spans -4..4, one step past the grid, so x < 4 holds on the whole grid.
  Raw Leaf() {
    switch (Pick(8)) {
      case 0: return RId(Pick(2) ? "RED" : "GREEN");
      case 1:
      case 2:
      case 3:
      case 4: return RInt(Pick(9) - 4);
      default: return RId(kVars[Pick(3)]);
    }
  }
};

class PropertyTest : public testing::Test {
 protected:
  void SetUp() override {
    Database::enumValues["RED"] = C(0);
    Database::enumValues["GREEN"] = C(1);
    ExprManager::ClearCaches();
  }
  void TearDown() override {
    Database::enumValues.erase("RED");
    Database::enumValues.erase("GREEN");
    ExprManager::ClearCaches();
  }
};

TEST_F(PropertyTest, NormalFormsKeepValues) {
  Gen gen(7);
  for (int i = 0; i < 300; ++i) {
    Raw raw = i % 2 ? gen.Value(4) : gen.Truth(4);
    Expr e(raw.get());
    Expr neg = ExprManager::NegateExpr(e);
    int type = ExprManager::GetTypeSyntactic(e);
    ForGrid([&](Env& env) {
      long long want = env.Eval(raw.get());
      long long got = env.Eval(e.GetExpr());
      long long negated = env.Eval(neg.GetExpr());
      ASSERT_FALSE(env.undefined);
      ASSERT_EQ(got, want) << raw->ToString() << "became " << e.ToString();
      ASSERT_EQ(negated, want == 0 ? 1 : 0) << "negation of " << e.ToString();
      // Type 1 claims the value is nonzero everywhere, 0 that it is zero everywhere; one grid
      // point can refute either. Other types claim nothing that is checked here.
      if (type == 1) {
        ASSERT_NE(want, 0) << e.ToString() << "is not valid";
      }
      if (type == 0) {
        ASSERT_EQ(want, 0) << e.ToString() << "is satisfiable";
      }
    });
  }
}

TEST_F(PropertyTest, SubstitutionKeepsValues) {
  Gen gen(11);
  const Expr x = Id("x"), y = Id("y");
  for (int i = 0; i < 200; ++i) {
    Raw raw = gen.Value(3), by = gen.Value(2);
    Expr e(raw.get()), t(by.get());
    Expr once = ExprManager::ReplaceExpr(x, t, e);
    // Both replacements happen at once. One after the other, x - y would become y - y and then x -
    // x instead of y - x.
    Expr swapped = ExprManager::ReplaceExprsFully({x, y}, {y, x}, e);
    ForGrid([&](Env& env) {
      long long vx = env.vals["x"], vy = env.vals["y"];
      long long gotOnce = env.Eval(once.GetExpr());
      long long gotSwapped = env.Eval(swapped.GetExpr());
      // Replacing x by t must equal evaluating e with x set to the value of t: for x + 1, t = y *
      // 2 and y = 3, both give 7. The replaced forms are evaluated earlier, while x still has its
      // grid value.
      env.vals["x"] = env.Eval(t.GetExpr());
      long long wantOnce = env.Eval(e.GetExpr());
      env.vals["x"] = vy;
      env.vals["y"] = vx;
      long long wantSwapped = env.Eval(e.GetExpr());
      ASSERT_FALSE(env.undefined);
      ASSERT_EQ(gotOnce, wantOnce) << e.ToString() << "with x by " << t.ToString();
      ASSERT_EQ(gotSwapped, wantSwapped) << e.ToString() << "with x and y swapped";
    });
  }
}

// Whether the conjunction of a implies the disjunction of c on the grid.
bool HoldsOnGrid(const std::list<const BasicExpr*>& a, const std::list<const BasicExpr*>& c) {
  // An empty a counts as true and an empty c as false, so passing {} for c asks whether a is
  // contradictory on the grid.
  bool holds = true;
  ForGrid([&](Env& env) {
    bool all = true, any = false;
    for (const BasicExpr* e : a) all = all && env.Eval(e) != 0;
    for (const BasicExpr* e : c) any = any || env.Eval(e) != 0;
    if (all && !any) holds = false;
  });
  return holds;
}

// A prover that is right on the grid; on the integers it may prove more.
class GridTP : public GenericTP {
 public:
  void Initialise() override {}
  void Shutdown() override {}
  bool ProveImplies(const std::list<const BasicExpr*>& a,
                    const std::list<const BasicExpr*>& c) override {
    return HoldsOnGrid(a, c);
  }
  void AddAxiom(const BasicExpr*) override {}
};

std::list<const BasicExpr*> Nodes(std::initializer_list<Expr> es) {
  std::list<const BasicExpr*> res;
  for (const Expr& e : es) res.push_back(e.GetExpr());
  return res;
}

TEST_F(PropertyTest, AnswersTrueOnlyForWhatHolds) {
  GridTP tp;
  TheoremProver::instance = &tp;
  Gen gen(23);
  std::vector<Raw> raws;
  std::vector<Expr> pool;
  for (int i = 0; i < 40; ++i) {
    raws.push_back(gen.Truth(2));
    pool.push_back(Expr(raws.back().get()));
  }
  std::mt19937 rng(5);
  // Uses its own generator, so the questions do not alter the trees. Draws may repeat, so p and q
  // can be the same expression.
  auto any = [&]() { return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)]; };
  for (int i = 0; i < 400; ++i) {
    // Between these clearings the caches carry over, so later answers may rest on earlier ones and
    // are checked too.
    if (i % 150 == 0) ExprManager::ClearCaches();
    std::set<Expr> a, c;
    for (int k = i % 4; k > 0; --k) a.insert(any());
    for (int k = i % 3; k > 0; --k) c.insert(any());
    std::list<const BasicExpr*> la, lc;
    for (const Expr& e : a) la.push_back(e.GetExpr());
    for (const Expr& e : c) lc.push_back(e.GetExpr());
    // Just true is checked: false means not proved, not refuted.
    if (ExprManager::ProveImplies(a, c)) {
      ASSERT_TRUE(HoldsOnGrid(la, lc)) << ExprManager::ExprSetToString(a) << " => "
                                       << ExprManager::ExprSetToString(c);
    }
    Expr p = any(), q = any();
    std::string pq = p.ToString() + "and " + q.ToString();
    if (ExprManager::DisjointExprs(p, q)) {
      ASSERT_TRUE(HoldsOnGrid(Nodes({p, q}), {})) << pq;
    }
    if (ExprManager::ExprImplies(p, q)) {
      ASSERT_TRUE(HoldsOnGrid(Nodes({p}), Nodes({q}))) << pq;
    }
    if (ExprManager::NegatedExprs(p, q)) {
      ASSERT_TRUE(HoldsOnGrid(Nodes({p, q}), {})) << pq;
    }
    if (ExprManager::EquivalentExprs(p, q)) {
      ASSERT_TRUE(HoldsOnGrid(Nodes({p}), Nodes({q})) && HoldsOnGrid(Nodes({q}), Nodes({p}))) << pq;
    }
  }
  TheoremProver::instance = nullptr;
}

}  // namespace
}  // namespace zorva
