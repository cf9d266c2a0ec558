// Predicate-abstraction queries through the prover driver and the stand-in
// process, beside the same query lines decided by Z3 in this process (one
// solver, push/pop). Prints queries per second and the median round trip of
// both, and their ratio.
//   prover_bench [queries]     (ZORVAROOT defaults to the build's tool root)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Database.h"
#include "Expr.h"
#include "SimplifyCore.h"
#include "SimplifyTP.h"

using namespace zorva;
using Clock = std::chrono::steady_clock;
using P = std::shared_ptr<BasicExpr>;

namespace {

P Id(const std::string& n) { return P(new IdExpr(n, -1)); }
P Num(long long v) { return P(new IntConstExpr(v, -1)); }
P Bin(const P& l, short op, const P& r) { return P(new BinaryExpr(l.get(), r.get(), op, -1)); }
P Un(char op, const P& e) { return P(new UnaryExpr(e.get(), op, -1)); }
P Arrow(const P& e, const std::string& f) { return P(new ArrowExpr(e.get(), f, -1)); }
P Brack(const P& a, const P& i) { return P(new BrackExpr(a.get(), i.get(), -1)); }

struct Query {
  std::vector<P> ante, cons;
};

// Valuations of a handful of predicates over scalars, a pointer structure
// and an array, asked against a predicate after an assignment: the shape of
// the questions model extraction asks.
std::vector<Query> MakeQueries(int n, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  const char* scalars[] = {"P1::x", "P1::y", "P1::i", "P1::n", "count", "_len", "P1::state"};
  const short cmps[] = {'<', '>', BinaryExpr::LE, BinaryExpr::GE, BinaryExpr::EQ, BinaryExpr::NE};
  auto scalar = [&]() -> P {
    switch (pick(6)) {
      case 0: return Arrow(Id("P1::p"), pick(2) ? "next" : "data");
      case 1: return Brack(Id("buf"), Id("P1::i"));
      default: return Id(scalars[pick(7)]);
    }
  };
  auto atom = [&]() -> P {
    P l = scalar();
    P r;
    switch (pick(4)) {
      case 0: r = scalar(); break;
      case 1: r = Bin(scalar(), '+', Num(pick(5))); break;
      default: r = Num(pick(12) - 2);
    }
    P a = Bin(l, cmps[pick(6)], r);
    return pick(5) == 0 ? Un('!', a) : a;
  };
  std::vector<Query> qs;
  for (int k = 0; k < n; ++k) {
    Query q;
    int m = 1 + pick(5);
    for (int j = 0; j < m; ++j) q.ante.push_back(atom());
    if (pick(3) == 0) {
      // A consequence of an antecedent, so about a third hold.
      P v = Id(scalars[pick(7)]);
      int c = pick(10);
      q.ante.push_back(Bin(v, '<', Num(c)));
      q.cons.push_back(Bin(v, BinaryExpr::LE, Num(c + pick(3))));
    } else {
      q.cons.push_back(atom());
    }
    // A pointer comparison now and then.
    if (pick(8) == 0) q.ante.push_back(Bin(Id("P1::p"), BinaryExpr::EQ, Un('&', Id("node"))));
    qs.push_back(q);
  }
  return qs;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  double qps, medianUs;
  int valid;
};

Figures ThroughDriver(const std::vector<Query>& qs, const std::string& log) {
  setenv("ZORVA_SIMPLIFY_LOG", log.c_str(), 1);
  SimplifyTP tp;
  tp.Initialise();
  std::vector<double> times;
  int valid = 0;
  auto start = Clock::now();
  for (const Query& q : qs) {
    std::list<const BasicExpr*> a, c;
    for (const P& e : q.ante) a.push_back(e.get());
    for (const P& e : q.cons) c.push_back(e.get());
    auto t0 = Clock::now();
    valid += tp.ProveImplies(a, c);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  tp.Shutdown();
  unsetenv("ZORVA_SIMPLIFY_LOG");
  return {static_cast<double>(qs.size()) / total, Median(times), valid};
}

// Replays the lines the stand-in received on one solver without a time-out:
// pushes untimed; each query, parsed beforehand, timed from building its Z3
// formula through push, check and pop.
Figures InProcess(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] == '(') lines.push_back(l);
  simplify::Prover prover(0);
  std::vector<simplify::SExpr> queries;
  for (const std::string& l : lines) {
    if (l.rfind("(BG_PUSH", 0) == 0)
      prover.Answer(l);
    else
      queries.push_back(simplify::ParseLine(l));
  }
  std::vector<double> times;
  int valid = 0;
  auto start = Clock::now();
  for (const simplify::SExpr& q : queries) {
    auto t0 = Clock::now();
    valid += prover.Decide(prover.Build(q));
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  return {static_cast<double>(queries.size()) / total, Median(times), valid};
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 3000;
  if (n <= 0) n = 3000;
  if (!std::getenv("ZORVAROOT")) setenv("ZORVAROOT", ZORVA_TOOL_ROOT_DIR, 1);
  Database::VERBOSITY_LEVEL = 0;
  Database::THEOREM_PROVER_CACHE = false;
  std::vector<Query> qs = MakeQueries(n, 20261219);
  std::printf("%d predicate-abstraction queries, no query cache\n", n);
  for (bool pointers : {false, true}) {
    Database::IGNORE_POINTERS = !pointers;
    char tmpl[] = "/tmp/prover_bench.XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    Figures d = ThroughDriver(qs, tmpl);
    Figures z = InProcess(tmpl);
    std::remove(tmpl);
    std::printf("%s\n", pointers ? "with --pointers (nine background axioms, pointer facts)"
                                 : "default (two background axioms)");
    std::printf("  driver + stand-in process : %8.0f queries/s  median %7.1f us  (%d valid)\n",
                d.qps, d.medianUs, d.valid);
    std::printf("  Z3 in-process (yardstick) : %8.0f queries/s  median %7.1f us  (%d valid)\n",
                z.qps, z.medianUs, z.valid);
    std::printf("  median ratio %.2f (target at most 1.50)\n", d.medianUs / z.medianUs);
  }
  return 0;
}
