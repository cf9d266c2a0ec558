// Reading the clause and goal files and solving the minimisation problem.
#ifndef ZORVA_TOOLS_PBS_CORE_H
#define ZORVA_TOOLS_PBS_CORE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pbs {

// A DIMACS clause set: literals are ±v with 1 <= v <= numVars.
struct Cnf {
  int numVars = 0;
  std::vector<std::vector<int>> clauses;
};

// Minimise the sum of weight[v] over the true variables, subject to the
// clauses and that sum <= goal. weight has numVars + 1 entries; index 0 is
// unused. Repeated terms of one variable add up.
struct Goal {
  int64_t goal = 0;
  std::vector<int64_t> weight;
};

// Limits that keep every sum inside 64 bits.
constexpr int kMaxVars = 10000000;
constexpr int64_t kMaxWeight = 1000000000000LL;  // per term, in magnitude
constexpr int64_t kMaxTerms = 1000000;

// Parse errors carry "line N: ..." for the file being read.
struct ParseError {
  std::string message;
};

// Throws ParseError.
Cnf ParseCnf(const std::string& text);
// Throws ParseError; numVars bounds the variable of each term.
Goal ParseGoal(const std::string& text, int numVars);

enum class Outcome { kSat, kUnsat, kUnknown };

struct Result {
  Outcome outcome = Outcome::kUnknown;
  std::vector<bool> value;  // numVars + 1 entries when kSat
  int64_t objective = 0;
  std::string reason;  // why kUnknown
};

// timeoutMs 0: no limit.
Result Solve(const Cnf& cnf, const Goal& goal, unsigned timeoutMs);

// The standard output for a kSat or kUnsat result.
std::string FormatResult(const Result& r, int numVars);

}  // namespace pbs

#endif
