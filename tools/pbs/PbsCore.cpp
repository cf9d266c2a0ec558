/*
 * Turns a clause text and a goal text into plain structs, has Z3's optimizer look for the
 * assignment of least weight, and renders the answer as text. ParseCnf has to run before
 * ParseGoal, because its variable count sizes the weight table and bounds the variable of a term.
 * Both parsers stop at the first error by throwing ParseError with the line where one applies.
 * Solve settles the easy cases by arithmetic before it builds a solver, and recomputes clauses and
 * sum from the model before it reports kSat. Tables are indexed by variable number, so entry 0 is
 * a placeholder.
 */
#include "PbsCore.h"

#include <z3++.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace pbs {

namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// Strict decimal: an optional '-', then digits only.
bool ToInt64(const std::string& s, int64_t& out) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  // Rejects both "" and a lone "-", where no digit follows.
  if (i == s.size()) return false;
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  // strtoll reports overflow only through errno and never resets it, so a stale value would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

[[noreturn]] void Fail(int line, const std::string& what) {
  throw ParseError{"line " + std::to_string(line) + ": " + what};
}

// Splits text into lines without their "\n" or "\r\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Blank lines are kept, so index + 1 is the line number for error messages. A final "\n" adds no
  // empty line: "a\n\nb\n" gives "a", "", "b".
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

Cnf ParseCnf(const std::string& text) {
  Cnf cnf;
  bool header = false;
  int64_t declaredClauses = 0;
  std::vector<int> open;  // literals of the clause not yet ended by 0
  bool clauseOpen = false;
  int openLine = 0;
  std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n) + 1;
    std::vector<std::string> tok = Tokens(lines[n]);
    // A line whose first word starts with 'c' is skipped even between the lines of an open clause.
    if (tok.empty() || tok[0][0] == 'c') continue;
    if (tok[0] == "p") {
      if (header) Fail(lineNo, "second header line");
      int64_t v = 0, c = 0;
      if (tok.size() != 4 || tok[1] != "cnf" || !ToInt64(tok[2], v) || !ToInt64(tok[3], c) || v < 0 ||
          c < 0)
        Fail(lineNo, "header must read \"p cnf <variables> <clauses>\"");
      // Checked while still 64 bits wide, so the narrowing below cannot lose digits.
      if (v > kMaxVars) Fail(lineNo, "more than " + std::to_string(kMaxVars) + " variables");
      cnf.numVars = static_cast<int>(v);
      declaredClauses = c;
      header = true;
      continue;
    }
    if (!header) Fail(lineNo, "clause before the header line \"p cnf ...\"");
    for (const std::string& t : tok) {
      int64_t lit = 0;
      if (!ToInt64(t, lit)) Fail(lineNo, "\"" + t + "\" is not a literal");
      // Clauses may span lines or share one, so the starting line is kept for the error about a
      // missing 0.
      if (!clauseOpen) {
        clauseOpen = true;
        openLine = lineNo;
      }
      // "1 -2 0 3 0" yields {1, -2} and {3}. A 0 with nothing before it yields an empty clause,
      // which Solve answers as kUnsat.
      if (lit == 0) {
        cnf.clauses.push_back(open);
        open.clear();
        clauseOpen = false;
        if (static_cast<int64_t>(cnf.clauses.size()) > declaredClauses)
          Fail(lineNo, "more clauses than the " + std::to_string(declaredClauses) + " of the header");
        continue;
      }
      if (lit < -cnf.numVars || lit > cnf.numVars)
        Fail(lineNo, "literal " + t + " outside the " + std::to_string(cnf.numVars) +
                         " variables of the header");
      open.push_back(static_cast<int>(lit));
    }
  }
  if (!header) throw ParseError{"no header line \"p cnf ...\""};
  if (clauseOpen) Fail(openLine, "clause not ended by 0");
  // An excess was already refused in the loop, so only a shortfall gets here.
  if (static_cast<int64_t>(cnf.clauses.size()) != declaredClauses)
    throw ParseError{"header declares " + std::to_string(declaredClauses) + " clauses, file has " +
                     std::to_string(cnf.clauses.size())};
  return cnf;
}

Goal ParseGoal(const std::string& text, int numVars) {
  Goal g;
  g.weight.assign(static_cast<size_t>(numVars) + 1, 0);
  static const char* const kKeys[] = {"# PBType:", "# PBGoal:", "# PBObj :", "# NumCoef:"};
  int64_t terms = 0, seen = 0;
  // Counts the header lines read so far and so selects the next one expected: the four must come
  // in the order of kKeys, and term lines start only after them.
  size_t keys = 0;
  std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n) + 1;
    std::string l = Trim(lines[n]);
    if (l.empty()) continue;
    if (keys < 4) {
      std::string key = kKeys[keys];
      if (l.compare(0, key.size(), key) != 0) Fail(lineNo, "expected \"" + key + " ...\"");
      std::string value = Trim(l.substr(key.size()));
      int64_t v = 0;
      switch (keys) {
        case 0:
          if (value != "SE") Fail(lineNo, "unsupported PBType \"" + value + "\"");
          break;
        case 1:
          if (!ToInt64(value, v)) Fail(lineNo, "PBGoal \"" + value + "\" is not an integer");
          g.goal = v;
          break;
        case 2:
          if (value != "MIN") Fail(lineNo, "unsupported PBObj \"" + value + "\"");
          break;
        default:
          if (!ToInt64(value, v) || v < 0 || v > kMaxTerms)
            Fail(lineNo, "NumCoef \"" + value + "\" is not a count up to " + std::to_string(kMaxTerms));
          terms = v;
      }
      ++keys;
      continue;
    }
    std::vector<std::string> tok = Tokens(l);
    int64_t var = 0, w = 0;
    // The size tests come first so that the indexing is valid. A '-' is refused after 'v' but
    // allowed after 'c', as in "v3 c-5".
    if (tok.size() != 2 || tok[0].size() < 2 || tok[0][0] != 'v' || tok[1].size() < 2 || tok[1][0] != 'c' ||
        tok[0][1] == '-' || !ToInt64(tok[0].substr(1), var) || !ToInt64(tok[1].substr(1), w))
      Fail(lineNo, "term must read \"v<variable> c<coefficient>\"");
    if (var < 1 || var > numVars)
      Fail(lineNo, "variable " + std::to_string(var) + " outside 1.." + std::to_string(numVars));
    if (w < -kMaxWeight || w > kMaxWeight)
      Fail(lineNo, "coefficient beyond " + std::to_string(kMaxWeight) + " in magnitude");
    // Counted before adding: at most 10^6 terms of magnitude 10^12 keep the sums within 10^18,
    // which fits in int64_t.
    if (++seen > terms) Fail(lineNo, "more terms than NumCoef " + std::to_string(terms));
    g.weight[static_cast<size_t>(var)] += w;
  }
  if (keys < 4) throw ParseError{"missing \"" + std::string(kKeys[keys]) + " ...\" line"};
  if (seen != terms)
    throw ParseError{"NumCoef declares " + std::to_string(terms) + " terms, file has " + std::to_string(seen)};
  return g;
}

Result Solve(const Cnf& cnf, const Goal& goal, unsigned timeoutMs) {
  Result r;
  int64_t posSum = 0, negSum = 0;
  // Gives the range of the sum: weights 3, -2 and 4 put it between -2 and 7. A goal below -2 is
  // unreachable, and one of 7 or more needs no constraint.
  for (int64_t w : goal.weight) (w > 0 ? posSum : negSum) += w;
  for (const std::vector<int>& c : cnf.clauses)
    if (c.empty()) {
      r.outcome = Outcome::kUnsat;
      return r;
    }
  if (negSum > goal.goal) {  // even the smallest sum passes the bound
    r.outcome = Outcome::kUnsat;
    return r;
  }

  z3::context ctx;
  std::vector<z3::expr> x;
  x.reserve(static_cast<size_t>(cnf.numVars) + 1);
  // Fills index 0 so that x[v] is variable v.
  x.push_back(ctx.bool_val(false));
  for (int v = 1; v <= cnf.numVars; ++v) x.push_back(ctx.bool_const(("x" + std::to_string(v)).c_str()));
  z3::optimize opt(ctx);
  if (timeoutMs > 0) {
    z3::params p(ctx);
    p.set("timeout", timeoutMs);
    opt.set(p);
  }
  for (const std::vector<int>& c : cnf.clauses) {
    z3::expr_vector lits(ctx);
    for (int l : c) lits.push_back(l > 0 ? x[static_cast<size_t>(l)] : !x[static_cast<size_t>(-l)]);
    opt.add(z3::mk_or(lits));
  }
  if (posSum > goal.goal) {  // otherwise the bound holds for every assignment
    z3::expr_vector terms(ctx);
    for (size_t v = 1; v < goal.weight.size(); ++v)
      if (goal.weight[v] != 0)
        terms.push_back(z3::ite(x[v], ctx.int_val(goal.weight[v]), ctx.int_val(0)));
    if (terms.empty()) terms.push_back(ctx.int_val(0));
    opt.add(z3::sum(terms) <= ctx.int_val(goal.goal));
  }
  // One soft group, so the optimizer minimises the whole sum: a positive
  // weight costs when its variable is true, a negative one when it is false
  // (the sum then differs by the constant negSum).
  for (size_t v = 1; v < goal.weight.size(); ++v) {
    // With weights 3 and -2, the first variable costs 3 when true and the second 2 when false.
    // Making only the second true costs 0, for a sum of 0 + negSum = -2. Weights go in as decimal
    // text because the numeric overload takes an unsigned, too narrow for 10^12.
    int64_t w = goal.weight[v];
    if (w > 0) opt.add_soft(!x[v], std::to_string(w).c_str());
    if (w < 0) opt.add_soft(x[v], std::to_string(-w).c_str());
  }

  z3::check_result cr = opt.check();
  if (cr == z3::unsat) {
    r.outcome = Outcome::kUnsat;
    return r;
  }
  // The outcome stays at its default kUnknown here, as it does when a check of the model below
  // fails.
  if (cr != z3::sat) {
    r.reason = Z3_optimize_get_reason_unknown(ctx, opt);
    return r;
  }
  z3::model m = opt.get_model();
  r.value.assign(static_cast<size_t>(cnf.numVars) + 1, false);
  // Model completion gives a value to variables the solver left open.
  for (int v = 1; v <= cnf.numVars; ++v) r.value[static_cast<size_t>(v)] = m.eval(x[static_cast<size_t>(v)], true).is_true();
  // The answer is checked here, so a solver fault never reaches the output.
  for (const std::vector<int>& c : cnf.clauses) {
    bool sat = false;
    for (int l : c) sat = sat || (l > 0 ? r.value[static_cast<size_t>(l)] : !r.value[static_cast<size_t>(-l)]);
    if (!sat) {
      r.reason = "model leaves a clause false";
      return r;
    }
  }
  for (size_t v = 1; v < goal.weight.size(); ++v)
    if (r.value[v]) r.objective += goal.weight[v];
  if (r.objective > goal.goal) {
    r.reason = "model breaks the goal bound";
    return r;
  }
  // Set only after both checks have passed.
  r.outcome = Outcome::kSat;
  return r;
}

std::string FormatResult(const Result& r, int numVars) {
  // kUnknown would print as UNS too, so callers must handle it first, as main does.
  if (r.outcome != Outcome::kSat) return "Result is     : UNS\n";
  std::string out = "Variable Assignments Satisfying CNF Formula:\n";
  for (int v = 1; v <= numVars; ++v) {
    if (!r.value[static_cast<size_t>(v)]) out += '-';
    out += std::to_string(v);
    // Ten numbers to a line: with 12 variables, breaks follow 10 and 12. With none, only the
    // heading and the result line appear.
    out += (v % 10 == 0 || v == numVars) ? '\n' : ' ';
  }
  out += "Result is     : SAT\n";
  return out;
}

}  // namespace pbs
