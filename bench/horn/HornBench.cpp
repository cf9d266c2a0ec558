// The Horn solver on generated clause sets (chains and random bodies),
// beside Z3 deciding the same clauses in this process as implications over
// Bool constants. Prints, per set, the load and solve times, clauses per
// second of load plus solve, and the ratio of Z3's time to the solver's.
//   horn_bench [largest clause count]     (default 1000000)
#include <z3++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "HornCheckerAI.h"

using Clause = HornCheckerAI::Clause;
using Clock = std::chrono::steady_clock;

namespace {

int Neg(int v) { return 2 * v + 2; }
int Pos(int v) { return 2 * v + 3; }

struct ClauseSet {
  std::string family;
  int vars = 0;
  std::vector<Clause> clauses;
};

// A fact, a chain of one-variable bodies through every variable, and a goal
// on the last: all is derived and the set is unsatisfiable.
ClauseSet Chain(int n) {
  ClauseSet s{"chain", n - 1, {}};
  s.clauses.push_back({Pos(0)});
  for (int i = 1; i < s.vars; ++i) s.clauses.push_back({Neg(i - 1), Pos(i)});
  s.clauses.push_back({Neg(s.vars - 1)});
  return s;
}

// Bodies of one to three random variables with a head, some facts and some
// goals. With sat set, a tenth of the variables is never a head and every
// goal mentions one of them.
ClauseSet Random(int n, bool sat, unsigned seed) {
  ClauseSet s{sat ? "random, sat" : "random", n / 4, {}};
  std::mt19937 rng(seed);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  int heads = sat ? s.vars - s.vars / 10 : s.vars;
  for (int k = 0; k < n; ++k) {
    int kind = pick(100);
    Clause c;
    if (kind < 3) {
      c.insert(Pos(pick(heads)));
    } else if (kind < 6) {
      for (int m = 1 + pick(3); m > 0; --m) c.insert(Neg(pick(s.vars)));
      if (sat) c.insert(Neg(heads + pick(s.vars - heads)));
    } else {
      for (int m = 1 + pick(3); m > 0; --m) c.insert(Neg(pick(s.vars)));
      int h = pick(heads);
      if (c.count(Neg(h))) h = (h + 1) % heads;  // no tautologies
      c.insert(Pos(h));
    }
    s.clauses.push_back(c);
  }
  return s;
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
  double load = 0, solve = 0;
  bool sat = false;
};

Figures RunHorn(const ClauseSet& s) {
  Figures f;
  auto t0 = Clock::now();
  HornCheckerAI::Initialize();
  HornCheckerAI::SetVarNum(s.vars);
  for (const Clause& c : s.clauses) HornCheckerAI::AddClause(c);
  auto t1 = Clock::now();
  std::vector<int> derived;
  f.sat = HornCheckerAI::Solve(derived);
  auto t2 = Clock::now();
  f.load = Ms(t0, t1);
  f.solve = Ms(t1, t2);
  HornCheckerAI::Reset();
  return f;
}

Figures RunZ3(const ClauseSet& s) {
  Figures f;
  auto t0 = Clock::now();
  z3::context ctx;
  z3::solver solver(ctx);
  z3::expr_vector x(ctx);
  for (int i = 0; i < s.vars; ++i) x.push_back(ctx.bool_const(("x" + std::to_string(i)).c_str()));
  for (const Clause& c : s.clauses) {
    z3::expr_vector body(ctx);
    z3::expr head = ctx.bool_val(false);
    for (int l : c) {
      if (l % 2 == 0)
        body.push_back(x[l / 2 - 1]);
      else
        head = x[(l - 1) / 2 - 1];
    }
    solver.add(body.empty() ? head : z3::implies(z3::mk_and(body), head));
  }
  auto t1 = Clock::now();
  z3::check_result r = solver.check();
  auto t2 = Clock::now();
  if (r == z3::unknown) {
    std::fprintf(stderr, "Z3 gave no answer on %s\n", s.family.c_str());
    std::exit(1);
  }
  f.sat = r == z3::sat;
  f.load = Ms(t0, t1);
  f.solve = Ms(t1, t2);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  long largest = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::printf("%-12s %8s %7s %5s | %-28s | %-28s | %s\n", "clauses", "", "vars", "sat",
              "Horn solver: load solve ms", "Z3: load check ms", "Z3 / Horn time");
  std::printf("%-12s %8s %7s %5s | %9s %8s %9s | %9s %8s %9s | %6s %6s\n", "family", "", "",
              "", "load", "solve", "clause/s", "load", "check", "clause/s", "total", "solve");
  for (long n = 10000; n <= largest; n *= 10) {
    ClauseSet sets[] = {Chain(static_cast<int>(n)), Random(static_cast<int>(n), false, 7),
                        Random(static_cast<int>(n), true, 11)};
    for (const ClauseSet& s : sets) {
      Figures h = RunHorn(s);
      Figures z = RunZ3(s);
      if (h.sat != z.sat) {
        std::fprintf(stderr, "verdicts differ on %s with %ld clauses\n", s.family.c_str(), n);
        return 1;
      }
      double nc = static_cast<double>(s.clauses.size());
      double ht = h.load + h.solve, zt = z.load + z.solve;
      std::printf("%-12s %8zu %7d %5s | %9.1f %8.1f %9.0f | %9.1f %8.1f %9.0f | %6.1f %6.1f\n",
                  s.family.c_str(), s.clauses.size(), s.vars, h.sat ? "yes" : "no", h.load,
                  h.solve, nc / (ht / 1000), z.load, z.solve, nc / (zt / 1000), zt / ht,
                  z.solve / h.solve);
    }
  }
  std::printf("clause/s: clauses over load plus solve time; one run per set\n");
  return 0;
}
