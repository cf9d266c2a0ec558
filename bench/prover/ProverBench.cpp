// Predicate-abstraction queries through the prover driver and the stand-in
// process, beside the same query lines decided by Z3 in this process (one
// solver, push/pop). Prints queries per second and the median round trip of
// both, and their ratio.
//   prover_bench [queries]     (ZORVAROOT defaults to the build's tool root)
#include <unistd.h>

#include <algorithm>
#include <list>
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
#include "ExprBuild.h"
#include "SimplifyCore.h"
#include "SimplifyTP.h"

using namespace zorva;
using namespace zt;
using Clock = std::chrono::steady_clock;

namespace {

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

// Flag words as drivers keep them: masks set, cleared and tested, and
// shifts, asked after an assignment; about half hold.
std::vector<Query> MakeBitQueries(int n, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  const char* words[] = {"P1::flags", "P1::mode", "status"};
  auto word = [&]() { return Id(words[pick(3)]); };
  auto mask = [&]() { return Num(1LL << pick(8)); };
  auto bits = [&]() -> P {
    switch (pick(5)) {
      case 0: return Bin(word(), '|', mask());
      case 1: return Bin(word(), '&', Un('~', mask()));
      case 2: return Bin(word(), BinaryExpr::SHL, Num(pick(4)));
      case 3: return Bin(word(), BinaryExpr::SHR, Num(pick(4)));
      default: return Bin(word(), '^', word());
    }
  };
  std::vector<Query> qs;
  for (int k = 0; k < n; ++k) {
    Query q;
    P m = mask();
    q.ante.push_back(Bin(Bin(bits(), '&', m), BinaryExpr::NE, Num(0)));
    if (pick(2)) q.ante.push_back(Bin(word(), BinaryExpr::EQ, Num(pick(16))));
    short cmp = pick(2) ? BinaryExpr::NE : BinaryExpr::EQ;
    q.cons.push_back(Bin(Bin(bits(), '&', pick(2) ? m : mask()), cmp, Num(0)));
    qs.push_back(q);
  }
  return qs;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  std::vector<double> times;
  double seconds = 0;
  int valid = 0;
  double Qps() const { return seconds > 0 ? static_cast<double>(times.size()) / seconds : 0; }
};

// Reads the lines the stand-in has logged so far; it logs each line right
// after answering it, so the caller waits until `want` queries are there.
class LogReader {
 public:
  explicit LogReader(const std::string& path) : in(path) {}
  // Appends complete new lines that begin with '('.
  void Take(std::vector<std::string>& pushes, std::vector<std::string>& queries, size_t want) {
    for (int tries = 0; queries.size() < want && tries < 10000; ++tries) {
      std::string l;
      while (std::getline(in, l)) {
        if (in.eof()) {
          partial += l;  // a line still being written
          break;
        }
        l = partial + l;
        partial.clear();
        if (l.empty() || l[0] != '(') continue;
        (l.rfind("(BG_PUSH", 0) == 0 ? pushes : queries).push_back(l);
      }
      in.clear();
      if (queries.size() < want) usleep(100);
    }
  }

 private:
  std::ifstream in;
  std::string partial;
};

// The stream runs in rounds so that both sides see the same load on the
// host: a round of queries through the driver and the stand-in process,
// then the same query lines (as the stand-in logged them) on one in-process
// solver without a time-out, timed from building the Z3 formula of a
// parsed line through push, check and pop.
void Measure(const std::vector<Query>& qs, Figures& d, Figures& z) {
  char tmpl[] = "/tmp/prover_bench.XXXXXX";
  int fd = mkstemp(tmpl);
  close(fd);
  setenv("ZORVA_SIMPLIFY_LOG", tmpl, 1);
  SimplifyTP tp;
  tp.Initialise();
  unsetenv("ZORVA_SIMPLIFY_LOG");
  LogReader log(tmpl);
  simplify::Prover prover(0);
  std::vector<std::string> pushes, lines;
  size_t pushed = 0;
  const size_t round = 100;
  for (size_t first = 0; first < qs.size(); first += round) {
    size_t last = std::min(qs.size(), first + round);
    auto t = Clock::now();
    for (size_t k = first; k < last; ++k) {
      std::list<const BasicExpr*> a, c;
      for (const P& e : qs[k].ante) a.push_back(e.get());
      for (const P& e : qs[k].cons) c.push_back(e.get());
      auto t0 = Clock::now();
      d.valid += tp.ProveImplies(a, c);
      d.times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    d.seconds += std::chrono::duration<double>(Clock::now() - t).count();

    log.Take(pushes, lines, last);
    for (; pushed < pushes.size(); ++pushed) prover.Answer(pushes[pushed]);
    std::vector<simplify::SExpr> parsed;
    for (size_t k = first; k < last && k < lines.size(); ++k)
      parsed.push_back(simplify::ParseLine(lines[k]));
    t = Clock::now();
    for (const simplify::SExpr& q : parsed) {
      auto t0 = Clock::now();
      z.valid += prover.Decide(prover.Build(q));
      z.times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    z.seconds += std::chrono::duration<double>(Clock::now() - t).count();
  }
  tp.Shutdown();
  std::remove(tmpl);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 3000;
  if (n <= 0) n = 3000;
  if (!std::getenv("ZORVAROOT")) setenv("ZORVAROOT", ZORVA_TOOL_ROOT_DIR, 1);
  Database::VERBOSITY_LEVEL = 0;
  Database::THEOREM_PROVER_CACHE = false;
  std::vector<Query> qs = MakeQueries(n, 20261219);
  std::vector<Query> bitQs = MakeBitQueries(n / 3 > 0 ? n / 3 : 1, 20261228);
  std::printf("%d predicate-abstraction queries, no query cache\n", n);
  for (int run = 0; run < 3; ++run) {
    bool pointers = run == 1;
    Database::IGNORE_POINTERS = !pointers;
    Figures d, z;
    Measure(run == 2 ? bitQs : qs, d, z);
    std::printf("%s\n", run == 2  ? "bit operators and shifts on flag words (default background)"
                        : pointers ? "with --pointers (seven background axioms, pointer facts)"
                                   : "default (two background axioms)");
    std::printf("  driver + stand-in process : %8.0f queries/s  median %7.1f us  (%d valid)\n",
                d.Qps(), Median(d.times), d.valid);
    std::printf("  Z3 in-process (yardstick) : %8.0f queries/s  median %7.1f us  (%d valid, %zu "
                "queries)\n",
                z.Qps(), Median(z.times), z.valid, z.times.size());
    std::printf("  median ratio %.2f (target at most 1.30)\n", Median(d.times) / Median(z.times));
  }
  return 0;
}
