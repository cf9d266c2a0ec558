// Builds the matching structures for 1k, 10k and 100k subscriptions of
// three shapes and prints, for each, the build time, the node count, the
// time to index the atoms, and the publications matched per second by the
// flattened array, one publication per pass and in batches of 64 through
// the atom index, beside a loop that evaluates every subscription's tree,
// with their ratios.
//
//   broker_match_bench [max subscriptions]   (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MatchTestUtil.h"
#include "PelkoAtomicQueryIndex.h"
#include "PelkoPubMatcher.h"

using namespace pelko;

using matchtest::EvalTree;
using matchtest::TestDatabase;

namespace {

typedef std::chrono::steady_clock Clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

const int kAttributes = 8;

// Distinct equality atoms on one attribute: «a = i».
std::vector<std::string> DistinctShape(int n, std::mt19937&) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("a = " + std::to_string(i));
  return out;
}

// Queries over a pool of 60 atoms on five attributes, so atoms (and many
// sub-queries) are shared between subscriptions.
std::vector<std::string> SharedShape(int n, std::mt19937& rng) {
  const char* ops[] = {"=", "!=", "<", ">=", ">"};
  std::vector<std::string> pool;
  for (int a = 0; a < 5; ++a)
    for (int c = 0; c < 12; ++c)
      pool.push_back("p" + std::to_string(a) + " " + ops[c % 5] + " " + std::to_string(c * 2));
  auto atom = [&]() { return pool[rng() % pool.size()]; };
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    switch (rng() % 3) {
      case 0: out.push_back(atom() + " $and$ " + atom()); break;
      case 1: out.push_back("(" + atom() + " $and$ " + atom() + ") $or$ " + atom()); break;
      default: out.push_back(atom() + " $and$ $not$ " + atom() + " $and$ " + atom()); break;
    }
  }
  return out;
}

// Conjunctions of 3 to 5 atoms over several attributes, constants spread
// wide, so most atoms are distinct.
std::vector<std::string> ConjunctionShape(int n, std::mt19937& rng) {
  const char* ops[] = {"=", "<", "<=", ">", ">=", "!="};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    int k = 3 + (int)(rng() % 3);
    std::string q;
    for (int j = 0; j < k; ++j) {
      if (j) q += " $and$ ";
      q += "c" + std::to_string(rng() % kAttributes) + " " + ops[rng() % 6] + " " +
           std::to_string(rng() % 1000);
    }
    out.push_back(q);
  }
  return out;
}

std::vector<std::unique_ptr<PelkoPublication>> Publications(int n, std::mt19937& rng) {
  std::vector<std::unique_ptr<PelkoPublication>> pubs;
  for (int i = 0; i < n; ++i) {
    std::string text = "a " + std::to_string(rng() % 200000);
    for (int a = 0; a < 5; ++a) text += " p" + std::to_string(a) + " " + std::to_string(rng() % 24);
    for (int a = 0; a < kAttributes; ++a)
      text += " c" + std::to_string(a) + " " + std::to_string(rng() % 1000);
    pubs.push_back(matchtest::MakePub(text));
  }
  return pubs;
}

struct Result {
  double parseSec, buildSec, indexSec, arrayRate, batchRate, bruteRate;
  int nodes;
  size_t atoms;
  bool agree;
};

Result Run(const std::vector<std::string>& texts,
           const std::vector<std::unique_ptr<PelkoPublication>>& pubs) {
  Result r;
  PelkoDatabase* db = TestDatabase();
  matchtest::Cycle c;
  // Parse as the updater re-reads the store, then build as it does.
  Clock::time_point t0 = Clock::now();
  if (!c.Parse(texts)) {
    // Parse keeps the subscriptions before the first failure.
    fprintf(stderr, "does not parse: %s\n", texts[c.subs.size()].c_str());
    exit(1);
  }
  r.parseSec = Since(t0);
  Clock::time_point t1 = Clock::now();
  c.BuildFromParsed();
  r.buildSec = Since(t1);
  r.nodes = c.bddNodeNum;
  r.atoms = c.indexToAtom.size();

  // Array: as many passes over the publications as fit in about a second.
  long arrayMatches = 0, arrayPubs = 0;
  Clock::time_point t2 = Clock::now();
  do {
    for (const auto& pub : pubs) {
      c.Evaluate(pub.get(), db);
      for (const auto& root : c.nodeToSubs.Roots())
        if (c.vals[(size_t)root.first]) arrayMatches += (long)root.second.size();
      ++arrayPubs;
    }
  } while (Since(t2) < 1.0);
  r.arrayRate = arrayPubs / Since(t2);

  // Batches of 64 through the atom index, as the matcher takes them.
  Clock::time_point ti = Clock::now();
  PelkoAtomicQueryIndex index(c.indexToAtom, db->GetDefaultInt(), db->GetDefaultDbl(),
                              db->GetDefaultStr());
  r.indexSec = Since(ti);
  std::vector<PelkoPublication*> batch;
  for (const auto& pub : pubs) batch.push_back(pub.get());
  std::vector<uint64_t> atomRows, nodeRows;
  long batchMatches = 0, batchPubs = 0;
  Clock::time_point tb = Clock::now();
  do {
    for (size_t from = 0; from < batch.size(); from += MATCH_ROW_WIDTH) {
      const int n = (int)std::min(batch.size() - from, (size_t)MATCH_ROW_WIDTH);
      PelkoPubMatcher::EvaluateNodes(index, c.indexToAtom, c.bddNodeArray, c.bddNodeNum,
                                     &batch[from], n, atomRows, nodeRows);
      for (const auto& root : c.nodeToSubs.Roots())
        if (root.first >= 1 && nodeRows[(size_t)root.first] != 0)
          batchMatches += (long)__builtin_popcountll(nodeRows[(size_t)root.first]) *
                          (long)root.second.size();
      batchPubs += n;
    }
  } while (Since(tb) < 1.0);
  r.batchRate = batchPubs / Since(tb);

  long bruteMatches = 0, brutePubs = 0;
  Clock::time_point t3 = Clock::now();
  do {
    for (const auto& pub : pubs) {
      for (PelkoSubscription* s : c.subs) bruteMatches += EvalTree(s->GetRoot(), pub.get(), db);
      ++brutePubs;
    }
  } while (Since(t3) < 1.0);
  r.bruteRate = brutePubs / Since(t3);
  // Whole rounds over the same publications: matches per round agree.
  long arrayRounds = arrayPubs / (long)pubs.size(), bruteRounds = brutePubs / (long)pubs.size();
  long batchRounds = batchPubs / (long)pubs.size();
  r.agree = arrayMatches / arrayRounds == bruteMatches / bruteRounds &&
            arrayMatches % arrayRounds == 0 && bruteMatches % bruteRounds == 0 &&
            batchMatches % batchRounds == 0 &&
            batchMatches / batchRounds == bruteMatches / bruteRounds;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int maxSubs = argc > 1 ? atoi(argv[1]) : 100000;
  std::mt19937 rng(8112);
  std::vector<std::unique_ptr<PelkoPublication>> pubs = Publications(64, rng);
  struct Shape {
    const char* name;
    std::vector<std::string> (*make)(int, std::mt19937&);
  } shapes[] = {{"distinct", DistinctShape}, {"shared", SharedShape},
                {"conjunction", ConjunctionShape}};
  printf("%-12s %7s %7s %8s %9s %9s %9s %12s %12s %12s %8s %8s %s\n", "shape", "subs", "atoms",
         "nodes", "parse s", "build s", "index s", "1-pub pub/s", "batch pub/s", "trees pub/s",
         "1-pub x", "batch x", "agree");
  bool ok = true;
  double sharedRatio = 0, worstCycle = 0, worstRatio = 1e300;
  for (const Shape& shape : shapes) {
    for (int n = 1000; n <= maxSubs; n *= 10) {
      std::vector<std::string> texts = shape.make(n, rng);
      Result r = Run(texts, pubs);
      double ratio = r.batchRate / r.bruteRate;
      printf("%-12s %7d %7zu %8d %9.3f %9.3f %9.4f %12.0f %12.0f %12.0f %7.1fx %7.1fx %s\n",
             shape.name, n, r.atoms, r.nodes, r.parseSec, r.buildSec, r.indexSec, r.arrayRate,
             r.batchRate, r.bruteRate,
             r.arrayRate / r.bruteRate, ratio, r.agree ? "yes" : "NO");
      fflush(stdout);
      ok = ok && r.agree;
      if (n == 100000) {
        if (std::string(shape.name) == "shared") sharedRatio = ratio;
        if (ratio < worstRatio) worstRatio = ratio;
        if (r.parseSec + r.buildSec > worstCycle) worstCycle = r.parseSec + r.buildSec;
      }
    }
  }
  if (maxSubs >= 100000) {
    printf("\nshared atoms, 100k subscriptions: batched array %.1fx faster than the trees"
           " (target >= 20x)\n", sharedRatio);
    printf("every shape, 100k subscriptions: batched array at least %.1fx faster than the trees"
           " (target >= 20x)\n", worstRatio);
    printf("slowest 100k update cycle (parse + build): %.3f s (target <= 1 s)\n", worstCycle);
  }
  if (!ok) printf("array and trees disagree on some publication\n");
  return ok ? 0 : 1;
}
