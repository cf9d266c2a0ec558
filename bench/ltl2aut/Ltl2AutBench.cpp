// Sizes of the translator's automata on the standard formula sets
// (Etessami-Holzmann, Somenzi-Bloem, Dwyer et al.) and a seeded random set:
// per set the sum and median of states and transitions (source, target
// pairs) for each formula and its negation, the slowest translation, and,
// when spin is on the PATH, spin's counts (spin -f) of the X-free formulas
// in the same run and the ratio ours/spin, the formula with the largest
// ratio of states, and the median wall time of one run of the ltl2aut tool
// beside one run of spin -f on the translations spin finishes. Spin labels
// transitions, with disjunctions on them; our automata label states with
// conjunctions. So beside spin's counts stand those of spin's own claims
// made state-labelled (a state per conjunction of a guard and target) and
// then reduced as ours are: where ours is larger than spin's but no larger
// than that, the difference comes from the labels, not the construction.
// Last, a lower bound on the states of any automaton of the language with
// conjunctions as state labels (see LowerBound), summed per set, and the
// formulas where ours meets it.
//   ltl2aut_bench [-v] [-spin-timeout SECONDS]
//     -v  one line per formula (spin's states and transitions, its claim
//         made state-labelled, "lab", and the lower bound, "low")
//     -spin-timeout  seconds spin may take per formula (2); a formula
//                    spin does not finish in time is left out of the
//                    comparison
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FormulaSets.h"
#include "Ltl2AutCore.h"
#include "Reduce.h"

using namespace ltl2aut_sets;
using Clock = std::chrono::steady_clock;

namespace {

struct Size {
  long states = 0, arcs = 0;
};

// X-free random formulas over p, q, r.
std::vector<std::string> RandomSet(int count, unsigned seed) {
  std::mt19937 rng(seed);
  const char* atoms[] = {"p", "q", "r"};
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    int k = static_cast<int>(rng() % (depth > 0 ? 10 : 2));
    std::string a = atoms[rng() % 3];
    switch (k) {
      case 0: return a;
      case 1: return "!" + a;
      case 2: return "!(" + gen(depth - 1) + ")";
      case 3: return "(" + gen(depth - 1) + " & " + gen(depth - 1) + ")";
      case 4: return "(" + gen(depth - 1) + " | " + gen(depth - 1) + ")";
      case 5: return "G(" + gen(depth - 1) + ")";
      case 6: return "F(" + gen(depth - 1) + ")";
      case 7: return "(" + gen(depth - 1) + " U " + gen(depth - 1) + ")";
      case 8: return "(" + gen(depth - 1) + " R " + gen(depth - 1) + ")";
      default: return "(" + gen(depth - 1) + " -> " + gen(depth - 1) + ")";
    }
  };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(gen(2 + i % 3));
  return out;
}

// Runs argv in dir with stdout read back, stderr dropped and an alarm after
// timeout seconds; the wall time of the run goes to ms. False when the
// program fails or is killed.
bool RunChild(const std::vector<std::string>& argv, const std::string& dir, int timeout, std::string& text,
              double& ms) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    alarm(static_cast<unsigned>(timeout));  // kept across exec
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  text.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A guard of a never claim ("(p && !(q))", "(1)", "((p) || (q))") as its
// truth table over the atoms it names.
class Guard {
 public:
  explicit Guard(const std::string& text) : s_(text) {
    for (size_t i = 0; i < s_.size();) {
      if (std::isalpha(static_cast<unsigned char>(s_[i])) || s_[i] == '_') {
        size_t e = i;
        while (e < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[e])) || s_[e] == '_')) ++e;
        const std::string w = s_.substr(i, e - i);
        if (w != "true" && w != "false" && std::find(atoms_.begin(), atoms_.end(), w) == atoms_.end())
          atoms_.push_back(w);
        i = e;
      } else {
        ++i;
      }
    }
    std::sort(atoms_.begin(), atoms_.end());
  }
  const std::vector<std::string>& Atoms() const { return atoms_; }
  // The guard's value where bit i of x is the value of atom i; false when
  // the text does not parse.
  bool Eval(uint32_t x) {
    x_ = x;
    pos_ = 0;
    ok_ = true;
    const bool v = Or();
    Skip();
    return ok_ && pos_ == s_.size() && v;
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool Eat(const char* tok) {
    Skip();
    const size_t n = std::strlen(tok);
    if (s_.compare(pos_, n, tok) != 0) return false;
    pos_ += n;
    return true;
  }
  bool Or() {
    bool v = And();
    while (Eat("||")) v = And() || v;
    return v;
  }
  bool And() {
    bool v = Unary();
    while (Eat("&&")) v = Unary() && v;
    return v;
  }
  bool Unary() {
    if (Eat("!")) return !Unary();
    if (Eat("(")) {
      const bool v = Or();
      if (!Eat(")")) ok_ = false;
      return v;
    }
    Skip();
    size_t e = pos_;
    while (e < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[e])) || s_[e] == '_')) ++e;
    const std::string w = s_.substr(pos_, e - pos_);
    pos_ = e;
    if (w == "1" || w == "true") return true;
    if (w == "0" || w == "false") return false;
    auto it = std::lower_bound(atoms_.begin(), atoms_.end(), w);
    if (w.empty() || it == atoms_.end() || *it != w) {
      ok_ = false;
      return false;
    }
    return (x_ >> (it - atoms_.begin())) & 1;
  }

  std::string s_;
  std::vector<std::string> atoms_;
  uint32_t x_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The conjunctions of literals a state label would need for a guard: a
// cover of its truth table by prime implicants, the essential ones first,
// then greedily the one covering most; each as "atom=value,..." text.
std::vector<std::string> Cubes(const std::string& text) {
  Guard g(text);
  const auto& atoms = g.Atoms();
  if (atoms.size() > 8) return {text};  // too many to tabulate; counted as one
  const uint32_t letters = 1u << atoms.size();
  std::vector<bool> truth(letters);
  for (uint32_t x = 0; x < letters; ++x) truth[x] = g.Eval(x);
  struct Cube {
    uint32_t must, value;
  };
  auto fits = [](const Cube& c, uint32_t x) { return (x & c.must) == c.value; };
  auto implicant = [&](const Cube& c) {
    for (uint32_t x = 0; x < letters; ++x)
      if (fits(c, x) && !truth[x]) return false;
    return true;
  };
  std::vector<Cube> primes;
  for (uint32_t must = 0; must < letters; ++must)
    for (uint32_t value = must;; value = (value - 1) & must) {
      const Cube c{must, value};
      if (implicant(c)) {
        bool prime = true;
        for (uint32_t b = must; b && prime; b &= b - 1) {
          const uint32_t bit = b & -b;
          prime = !implicant(Cube{must & ~bit, value & ~bit});
        }
        if (prime) primes.push_back(c);
      }
      if (value == 0) break;
    }
  std::vector<bool> covered(letters, false);
  for (uint32_t x = 0; x < letters; ++x) covered[x] = !truth[x];
  std::vector<Cube> chosen;
  for (;;) {
    // An essential prime: the only one for some uncovered letter.
    int pick = -1;
    for (uint32_t x = 0; x < letters && pick < 0; ++x) {
      if (covered[x]) continue;
      int only = -1, count = 0;
      for (size_t i = 0; i < primes.size(); ++i)
        if (fits(primes[i], x)) {
          only = static_cast<int>(i);
          ++count;
        }
      if (count == 1) pick = only;
    }
    if (pick < 0) {
      size_t best = 0;
      for (size_t i = 0; i < primes.size(); ++i) {
        size_t n = 0;
        for (uint32_t x = 0; x < letters; ++x) n += !covered[x] && fits(primes[i], x);
        if (n > best) {
          best = n;
          pick = static_cast<int>(i);
        }
      }
    }
    if (pick < 0) break;
    chosen.push_back(primes[static_cast<size_t>(pick)]);
    for (uint32_t x = 0; x < letters; ++x) covered[x] = covered[x] || fits(chosen.back(), x);
  }
  std::vector<std::string> out;
  for (const Cube& c : chosen) {
    std::string t;
    for (size_t i = 0; i < atoms.size(); ++i)
      if ((c.must >> i) & 1) t += atoms[i] + ((c.value >> i) & 1 ? "=1," : "=0,");
    out.push_back(t);
  }
  return out;
}

// Runs spin -f and counts the reachable states of the never claim and its
// (source, target) pairs; an assert option goes to the accepting sink
// accept_all. Beside them, in `labelled`, the states the claim needs as a
// state-labelled automaton: one per reachable (conjunction, target) pair,
// where each guard is split into conjunctions of literals, and in
// `disjunctive` whether a reachable guard needs more than one. Nothing when
// spin fails or runs out of time.
std::optional<Size> Spin(const std::string& formula, int timeout, double& ms, long* labelled = nullptr,
                         bool* disjunctive = nullptr) {
  std::string text;
  if (!RunChild({"spin", "-f", formula}, "", timeout, text, ms) || text.find("never") == std::string::npos)
    return std::nullopt;

  std::map<std::string, int> id;
  std::vector<std::set<std::string>> targets;
  std::vector<std::vector<std::pair<std::string, std::string>>> edges;  // (guard, target) per state
  auto state = [&](const std::string& name) {
    auto it = id.find(name);
    if (it != id.end()) return it->second;
    id[name] = static_cast<int>(targets.size());
    targets.emplace_back();
    edges.emplace_back();
    return static_cast<int>(targets.size()) - 1;
  };
  // The guard of an option line ":: [atomic { ]GUARD -> ...".
  auto guardOf = [](std::string line) {
    line = line.substr(2);
    size_t a = line.find("atomic {");
    if (a != std::string::npos) line = line.substr(a + 8);
    size_t e = line.find("->");
    return e == std::string::npos ? line : line.substr(0, e);
  };
  std::istringstream in(text);
  std::string line;
  int cur = -1, first = -1;
  bool lastWasLabel = false;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    if (line.rfind("never", 0) == 0) continue;
    if (line.back() == ':' && line.find(' ') == std::string::npos) {
      std::string name = line.substr(0, line.size() - 1);
      if (lastWasLabel) {
        id[name] = cur;  // several labels on one state
      } else {
        cur = state(name);
      }
      if (first < 0) first = cur;
      lastWasLabel = true;
      continue;
    }
    lastWasLabel = false;
    if (cur < 0) continue;
    if (line.find("(false)") != std::string::npos && line.rfind("::", 0) == 0) continue;
    size_t g = line.find("goto ");
    if (g != std::string::npos) {
      std::string t = line.substr(g + 5);
      size_t e = t.find_first_of(" ;}\t");
      targets[cur].insert(t.substr(0, e));
      if (line.rfind("::", 0) == 0) edges[cur].push_back({guardOf(line), t.substr(0, e)});
    } else if (line.find("assert(") != std::string::npos) {
      targets[cur].insert("accept_all");
      if (line.rfind("::", 0) == 0) edges[cur].push_back({guardOf(line), "accept_all"});
    } else if (line.rfind("skip", 0) == 0) {
      for (const auto& [name, s] : id)
        if (s == cur) {
          targets[cur].insert(name);
          edges[cur].push_back({"1", name});
          break;
        }
    }
  }
  if (labelled) *labelled = 0;
  if (disjunctive) *disjunctive = false;
  if (first < 0) return Size{};
  std::vector<bool> seen(targets.size(), false);
  std::vector<int> todo{first};
  seen[first] = true;
  Size size;
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    ++size.states;
    std::set<int> succ;
    for (const std::string& t : targets[s]) succ.insert(state(t));
    if (seen.size() < targets.size()) seen.resize(targets.size(), false);
    for (int t : succ) {
      ++size.arcs;
      if (!seen[t]) {
        seen[t] = true;
        todo.push_back(t);
      }
    }
  }
  if (labelled) {
    // States (conjunction, target state) reached from the first state's
    // options, with the translator's reductions applied.
    std::map<std::pair<std::string, int>, int> ids;
    std::vector<std::pair<std::string, int>> pairs;
    auto pairId = [&](const std::pair<std::string, int>& key) {
      auto it = ids.find(key);
      if (it != ids.end()) return it->second;
      ids.emplace(key, static_cast<int>(pairs.size()));
      pairs.push_back(key);
      return static_cast<int>(pairs.size()) - 1;
    };
    auto optionsOf = [&](int s) {
      std::vector<int> out;
      const auto options = edges[static_cast<size_t>(s)];  // state() may grow the table
      for (const auto& [guard, target] : options) {
        const int t = state(target);
        const std::vector<std::string> cubes = Cubes(guard);
        if (disjunctive && cubes.size() > 1) *disjunctive = true;
        for (const std::string& c : cubes) out.push_back(pairId({c, t}));
      }
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    };
    std::vector<bool> accepting;
    for (const auto& [name, s] : id) {
      if (accepting.size() <= static_cast<size_t>(s)) accepting.resize(static_cast<size_t>(s) + 1, false);
      if (name.rfind("accept", 0) == 0) accepting[static_cast<size_t>(s)] = true;
    }
    ltl2aut::Gba g;
    g.sets = 1;
    const std::vector<int> inits = optionsOf(first);
    for (size_t k = 0; k < pairs.size(); ++k) {
      const auto [cube, t] = pairs[k];
      ltl2aut::Label label;
      for (size_t b = 0, e; b < cube.size(); b = e + 1) {
        e = cube.find(',', b);
        const std::string lit = cube.substr(b, e - b);
        const size_t eq = lit.find('=');
        label.emplace_back(lit.substr(0, eq), lit.substr(eq + 1) == "1");
      }
      g.label.push_back(label);
      g.succ.push_back(optionsOf(t));  // may add pairs
      g.init.push_back(std::binary_search(inits.begin(), inits.end(), static_cast<int>(k)));
      g.fair.push_back({static_cast<size_t>(t) < accepting.size() && accepting[static_cast<size_t>(t)]});
    }
    ltl2aut::Reduce(g);
    *labelled = static_cast<long>(g.Size());
  }
  return size;
}

// ------------------------------------------------------------ lower bound

// A lower bound on the states of any automaton of the same language in
// this format (state labels that are conjunctions of literals), found from
// the automaton itself. Words are written x a y: a finite prefix x, a
// letter a, an ultimately periodic rest y. Take such words in the
// language, each with an accepting run that reads a in state q. If two of
// them, i and j, had the same q, q's label would fit a_i and a_j, so every
// letter b that agrees with both wherever they agree; the run of i up to q
// and the run of j after q then accept x_i b y_j, and likewise x_j b y_i.
// So when one of those words is outside the language, i and j need two
// states; a set of words that pairwise need two states needs as many
// states as it has words.
class LowerBound {
 public:
  explicit LowerBound(const ltl2aut::Automaton& aut) : a_(aut) {
    std::map<std::string, size_t> atoms;
    for (const auto& l : a_.labels)
      for (const auto& lit : l) atoms.emplace(lit.first, 0);
    size_t k = 0;
    for (auto& [name, bit] : atoms) bit = k++;
    atoms_ = k;
    for (const auto& l : a_.labels) {
      uint32_t must = 0, value = 0;
      for (const auto& [atom, v] : l) {
        must |= 1u << atoms[atom];
        if (v) value |= 1u << atoms[atom];
      }
      must_.push_back(must);
      value_.push_back(value);
    }
  }

  // The bound, from some words per state and `randoms` more with random
  // letters; 0 when the alphabet is too large to try.
  size_t Compute(int randoms, unsigned seed) {
    const size_t n = a_.StateNum();
    if (n == 0 || atoms_ > 6) return 0;
    std::mt19937 rng(seed);
    // The atoms a label leaves open take one value all along a word: every
    // choice while there are few atoms, else all false, all true and each
    // against the value the labels mostly give it; then random values.
    std::vector<uint32_t> fills;
    const uint32_t full = (1u << atoms_) - 1;
    if (atoms_ <= 4) {
      for (uint32_t f = 0; f <= full; ++f) fills.push_back(f);
    } else {
      uint32_t against = 0;
      for (size_t i = 0; i < atoms_; ++i) {
        long balance = 0;
        for (size_t s = 0; s < n; ++s)
          if ((must_[s] >> i) & 1) balance += (value_[s] >> i) & 1 ? 1 : -1;
        if (balance < 0) against |= 1u << i;
      }
      fills = {0, full, against, full & ~against};
    }
    struct Cand {
      std::vector<uint32_t> x;
      uint32_t a;
      std::vector<uint32_t> y;
      size_t loop;  // where y's period starts
      size_t state;
      bool operator<(const Cand& o) const {
        return std::tie(state, x, a, y, loop) < std::tie(o.state, o.x, o.a, o.y, o.loop);
      }
      bool operator==(const Cand& o) const {
        return std::tie(state, x, a, y, loop) == std::tie(o.state, o.x, o.a, o.y, o.loop);
      }
    };
    std::vector<Cand> cands;
    const auto comps = ltl2aut::Components(a_.succs);
    std::vector<int> compOf(n);
    for (size_t c = 0; c < comps.size(); ++c)
      for (int s : comps[c]) compOf[static_cast<size_t>(s)] = static_cast<int>(c);
    std::vector<bool> acceptingComp(comps.size());
    for (size_t c = 0; c < comps.size(); ++c) acceptingComp[c] = AcceptingCycle(comps[c]);
    for (size_t s = 0; s < n; ++s) {
      std::vector<int> before = PathFromInitial(static_cast<int>(s));
      std::vector<int> after, cycle;
      if (before.empty() || !Continuation(static_cast<int>(s), comps, compOf, acceptingComp, after, cycle)) continue;
      before.pop_back();  // s itself
      for (size_t v = 0; v < fills.size() + static_cast<size_t>(randoms); ++v) {
        auto letter = [&](int st) {
          const uint32_t free = ~must_[static_cast<size_t>(st)] & ((1u << atoms_) - 1);
          const uint32_t pick = (v < fills.size() ? fills[v] : static_cast<uint32_t>(rng())) & free;
          return value_[static_cast<size_t>(st)] | pick;
        };
        Cand c;
        c.state = s;
        for (int st : before) c.x.push_back(letter(st));
        c.a = letter(static_cast<int>(s));
        for (int st : after) c.y.push_back(letter(st));
        c.loop = c.y.size();
        for (int st : cycle) c.y.push_back(letter(st));
        cands.push_back(std::move(c));
      }
    }
    std::sort(cands.begin(), cands.end());
    cands.erase(std::unique(cands.begin(), cands.end()), cands.end());
    // Words our automaton reads in one state are never apart, so a set of
    // words pairwise apart takes at most one word per state.
    const size_t m = cands.size();
    std::vector<std::vector<bool>> apart(m, std::vector<bool>(m, false));
    for (size_t i = 0; i < m; ++i)
      for (size_t j = i + 1; j < m; ++j) {
        const Cand &ci = cands[i], &cj = cands[j];
        if (ci.state == cj.state) continue;
        const uint32_t diff = ci.a ^ cj.a;
        bool need = false;
        for (uint32_t sub = diff;; sub = (sub - 1) & diff) {
          const uint32_t b = (ci.a & ~diff) | sub;
          need = !Accepts(ci.x, b, cj.y, cj.loop) || !Accepts(cj.x, b, ci.y, ci.loop);
          if (need || sub == 0) break;
        }
        apart[i][j] = apart[j][i] = need;
      }
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < m; ++i) {
      if (i == 0 || cands[i].state != cands[i - 1].state) groups.emplace_back();
      groups.back().push_back(i);
    }
    best_ = 0;
    steps_ = 0;
    Clique(apart, 0, groups);
    return best_;
  }

 private:
  bool Fits(size_t s, uint32_t letter) const { return (letter & must_[s]) == value_[s]; }

  bool AcceptingCycle(const std::vector<int>& comp) const {
    const bool cyclic = comp.size() > 1 || std::binary_search(a_.succs[static_cast<size_t>(comp[0])].begin(),
                                                              a_.succs[static_cast<size_t>(comp[0])].end(), comp[0]);
    if (!cyclic) return false;
    for (const auto& f : a_.fairSets) {
      bool meets = false;
      for (int s : comp) meets = meets || std::binary_search(f.begin(), f.end(), s);
      if (!meets) return false;
    }
    return true;
  }

  // Breadth-first path from `from` (or from the initial states when from
  // is -1) to a state `goal` accepts, through states `allowed` accepts;
  // the states of the path after its start, or the start alone when it is
  // a goal itself and `step` is false.
  template <typename Goal, typename Allowed>
  std::vector<int> Path(int from, Goal goal, Allowed allowed, bool step) const {
    const size_t n = a_.StateNum();
    std::vector<int> parent(n, -2);
    std::deque<int> todo;
    auto visit = [&](int t, int p) {
      if (parent[static_cast<size_t>(t)] != -2 || !allowed(t)) return false;
      parent[static_cast<size_t>(t)] = p;
      todo.push_back(t);
      return goal(t);
    };
    int found = -1;
    if (from < 0) {
      for (int s : a_.initial)
        if (visit(s, -1)) {
          found = s;
          break;
        }
    } else if (!step && goal(from)) {
      return {from};
    } else {
      for (int t : a_.succs[static_cast<size_t>(from)])
        if (visit(t, -1)) {
          found = t;
          break;
        }
    }
    while (found < 0 && !todo.empty()) {
      const int s = todo.front();
      todo.pop_front();
      for (int t : a_.succs[static_cast<size_t>(s)])
        if (visit(t, s)) {
          found = t;
          break;
        }
    }
    std::vector<int> path;
    for (int s = found; s >= 0; s = parent[static_cast<size_t>(s)]) path.push_back(s);
    std::reverse(path.begin(), path.end());
    return path;
  }

  std::vector<int> PathFromInitial(int s) const {
    return Path(-1, [&](int t) { return t == s; }, [](int) { return true; }, true);
  }

  // A way on from s into an accepting cycle: the states up to the cycle's
  // first state, and the cycle (visiting every fair set) from there.
  bool Continuation(int s, const std::vector<std::vector<int>>& comps, const std::vector<int>& compOf,
                    const std::vector<bool>& accepting, std::vector<int>& after, std::vector<int>& cycle) const {
    after = Path(s, [&](int t) { return accepting[static_cast<size_t>(compOf[static_cast<size_t>(t)])]; },
                 [](int) { return true; }, true);
    if (after.empty()) return false;
    const int c = after.back();
    after.pop_back();
    const int comp = compOf[static_cast<size_t>(c)];
    auto inside = [&](int t) { return compOf[static_cast<size_t>(t)] == comp; };
    cycle = {c};
    int at = c;
    for (const auto& f : a_.fairSets) {
      auto in = [&](int t) { return std::binary_search(f.begin(), f.end(), t); };
      std::vector<int> leg = Path(at, in, inside, false);
      if (leg.empty()) return false;
      if (leg.size() == 1 && leg[0] == at) continue;
      cycle.insert(cycle.end(), leg.begin(), leg.end());
      at = cycle.back();
    }
    std::vector<int> back = Path(at, [&](int t) { return t == c; }, inside, true);
    if (back.empty()) return false;
    back.pop_back();  // c again
    cycle.insert(cycle.end(), back.begin(), back.end());
    (void)comps;
    return true;
  }

  // Whether x b y is in the language, y periodic from `loop`.
  bool Accepts(const std::vector<uint32_t>& x, uint32_t b, const std::vector<uint32_t>& y, size_t loop) {
    std::vector<uint32_t> w = x;
    w.push_back(b);
    w.insert(w.end(), y.begin(), y.end());
    const size_t start = x.size() + 1 + loop;
    auto key = std::make_pair(w, start);
    auto hit = cache_.find(key);
    if (hit != cache_.end()) return hit->second;
    const size_t n = a_.StateNum(), len = w.size();
    // Product of the automaton with the positions of the lasso.
    std::vector<int> id(n * len, -1);
    std::vector<std::pair<size_t, size_t>> nodes;
    std::vector<std::vector<int>> succ;
    std::vector<int> todo;
    auto node = [&](size_t s, size_t pos) {
      int& k = id[s * len + pos];
      if (k < 0) {
        k = static_cast<int>(nodes.size());
        nodes.push_back({s, pos});
        succ.emplace_back();
        todo.push_back(k);
      }
      return k;
    };
    for (int s : a_.initial)
      if (Fits(static_cast<size_t>(s), w[0])) node(static_cast<size_t>(s), 0);
    while (!todo.empty()) {
      const int k = todo.back();
      todo.pop_back();
      const auto [s, pos] = nodes[static_cast<size_t>(k)];
      const size_t next = pos + 1 < len ? pos + 1 : start;
      for (int t : a_.succs[s])
        if (Fits(static_cast<size_t>(t), w[next])) {
          const int j = node(static_cast<size_t>(t), next);
          succ[static_cast<size_t>(k)].push_back(j);
        }
    }
    for (auto& v : succ) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    bool accepted = false;
    for (const auto& comp : ltl2aut::Components(succ)) {
      const bool cyclic = comp.size() > 1 || std::binary_search(succ[static_cast<size_t>(comp[0])].begin(),
                                                                succ[static_cast<size_t>(comp[0])].end(), comp[0]);
      if (!cyclic) continue;
      bool all = true;
      for (const auto& f : a_.fairSets) {
        bool meets = false;
        for (int k : comp)
          meets = meets || std::binary_search(f.begin(), f.end(), static_cast<int>(nodes[static_cast<size_t>(k)].first));
        all = all && meets;
      }
      if (all) {
        accepted = true;
        break;
      }
    }
    cache_.emplace(std::move(key), accepted);
    return accepted;
  }

  // The largest set of words pairwise apart, one from each of some of the
  // groups, by branch and bound; each group keeps the words apart from all
  // chosen so far.
  void Clique(const std::vector<std::vector<bool>>& apart, size_t size, const std::vector<std::vector<size_t>>& groups) {
    best_ = std::max(best_, size);
    if (groups.empty() || size + groups.size() <= best_ || ++steps_ > kMaxSteps) return;
    const std::vector<size_t>& first = groups.front();
    for (size_t v : first) {
      std::vector<std::vector<size_t>> rest;
      for (size_t g = 1; g < groups.size(); ++g) {
        std::vector<size_t> keep;
        for (size_t u : groups[g])
          if (apart[v][u]) keep.push_back(u);
        if (!keep.empty()) rest.push_back(std::move(keep));
      }
      Clique(apart, size + 1, rest);
    }
    Clique(apart, size, std::vector<std::vector<size_t>>(groups.begin() + 1, groups.end()));
  }

  static constexpr long kMaxSteps = 200000;
  const ltl2aut::Automaton& a_;
  size_t atoms_ = 0;
  std::vector<uint32_t> must_, value_;
  std::map<std::pair<std::vector<uint32_t>, size_t>, bool> cache_;
  size_t best_ = 0;
  long steps_ = 0;
};

bool SpinOnPath() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::istringstream in(path);
  std::string dir;
  while (std::getline(in, dir, ':'))
    if (!dir.empty() && access((dir + "/spin").c_str(), X_OK) == 0) return true;
  return false;
}

double Median(std::vector<long> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? static_cast<double>(v[m]) : (v[m - 1] + v[m]) / 2.0;
}

struct Side {
  std::vector<long> states, arcs;
  long cmpOurs = 0, cmpSpin = 0, cmpOursArcs = 0, cmpSpinArcs = 0;
  long cmpLabelled = 0;  // spin's claims as state-labelled automata
  int compared = 0, spinFailed = 0, larger = 0, above = 0;  // above: more than kWorst times spin's states
  // Of those above: how many are no larger than spin's claim made
  // state-labelled (the gap is the format's), and how many the claim beats.
  int aboveFormat = 0;
  int largerLabelled = 0;  // ours larger than spin's claim made state-labelled
  // Lower bounds on the states of any automaton in our format: their sum,
  // the formulas where ours meets the bound, and those of them above.
  long lowerSum = 0;
  int atBound = 0, aboveAtBound = 0;
  int aboveDisjunctive = 0;  // above, with a guard of spin's that needs two conjunctions or more
  double worst = 0;                                         // largest ratio of states, ours/spin
  std::string worstText;
  // Per translation spin finished: the wall time of our tool's run, of
  // spin's, and of our translation in this process, in microseconds.
  std::vector<long> toolUs, spinUs, coreUs;
};

constexpr double kWorst = 1.5;
constexpr int kRandomWords = 12;  // words with random letters tried per state for the lower bounds
constexpr int kRepeats = 3;
constexpr double kRepeatBelowMs = 100;

// Ratio of state counts; an empty automaton beside an empty one is 1.
double Ratio(long ours, long theirs) {
  if (theirs == 0) return ours == 0 ? 1.0 : static_cast<double>(ours) + 1.0;
  return static_cast<double>(ours) / static_cast<double>(theirs);
}

void Merge(Side& into, const Side& from) {
  into.cmpOurs += from.cmpOurs;
  into.cmpSpin += from.cmpSpin;
  into.cmpLabelled += from.cmpLabelled;
  into.compared += from.compared;
  into.above += from.above;
  into.aboveFormat += from.aboveFormat;
  into.largerLabelled += from.largerLabelled;
  into.lowerSum += from.lowerSum;
  into.atBound += from.atBound;
  into.aboveAtBound += from.aboveAtBound;
  into.aboveDisjunctive += from.aboveDisjunctive;
  if (from.worst > into.worst) {
    into.worst = from.worst;
    into.worstText = from.worstText;
  }
  into.toolUs.insert(into.toolUs.end(), from.toolUs.begin(), from.toolUs.end());
  into.spinUs.insert(into.spinUs.end(), from.spinUs.begin(), from.spinUs.end());
  into.coreUs.insert(into.coreUs.end(), from.coreUs.begin(), from.coreUs.end());
}

void PrintWorstAndTimes(const Side& sd) {
  std::printf("        largest ratio of states %.2f (%s), above %.1fx on %d (%d of them no larger than spin's"
              " claim made state-labelled, %d with a guard there that needs two conjunctions or more)\n",
              sd.worst, sd.worstText.empty() ? "none" : sd.worstText.c_str(), kWorst, sd.above, sd.aboveFormat,
              sd.aboveDisjunctive);
  std::printf("        spin's claims made state-labelled (a state per guard conjunction and target, then our"
              " reductions): states %ld,"
              " ours/that %.2f, ours larger on %d\n",
              sd.cmpLabelled, sd.cmpLabelled ? static_cast<double>(sd.cmpOurs) / sd.cmpLabelled : 0.0,
              sd.largerLabelled);
  std::printf("        lower bound for any automaton with conjunctions as state labels: states %ld, ours/that %.2f,"
              " ours at the bound on %d of %d (of those above %.1fx: %d)\n",
              sd.lowerSum, sd.lowerSum ? static_cast<double>(sd.cmpOurs) / sd.lowerSum : 0.0, sd.atBound,
              sd.compared, kWorst, sd.aboveAtBound);
  if (!sd.toolUs.empty())
    std::printf("        median time per translation (%zu timed): ours %.2f ms (tool run; %.3f ms in process),"
                " spin %.2f ms, ratio %.2f\n",
                sd.toolUs.size(), Median(sd.toolUs) / 1000, Median(sd.coreUs) / 1000, Median(sd.spinUs) / 1000,
                Median(sd.spinUs) > 0 ? Median(sd.toolUs) / Median(sd.spinUs) : 0.0);
}

void PrintComparison(const Side& sd) {
  std::printf("        X-free, %d compared%s: states ours %ld spin %ld ratio %.2f (ours larger on %d),"
              " transitions ours %ld spin %ld ratio %.2f\n",
              sd.compared, sd.spinFailed ? (", spin failed on " + std::to_string(sd.spinFailed)).c_str() : "",
              sd.cmpOurs, sd.cmpSpin, sd.cmpSpin ? static_cast<double>(sd.cmpOurs) / sd.cmpSpin : 0.0, sd.larger,
              sd.cmpOursArcs, sd.cmpSpinArcs,
              sd.cmpSpinArcs ? static_cast<double>(sd.cmpOursArcs) / sd.cmpSpinArcs : 0.0);
  PrintWorstAndTimes(sd);
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  int spinTimeout = 2;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") {
      verbose = true;
    } else if (a == "-spin-timeout" && i + 1 < argc) {
      spinTimeout = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [-v] [-spin-timeout SECONDS]\n", argv[0]);
      return 1;
    }
  }
  const bool spin = SpinOnPath();
  // Our tool runs in a directory of its own, where it leaves its drawings.
  std::string tmpl = (std::filesystem::temp_directory_path() / "ltl2aut-bench-XXXXXX").string();
  std::vector<char> dirBuf(tmpl.begin(), tmpl.end());
  dirBuf.push_back('\0');
  const std::string toolDir = mkdtemp(dirBuf.data()) ? dirBuf.data() : "";
  const bool tool = spin && !toolDir.empty() && access(LTL2AUT_TOOL, X_OK) == 0;
  const std::vector<std::pair<std::string, std::vector<std::string>>> sets = {
      {"Etessami-Holzmann", EtessamiHolzmann()},
      {"Somenzi-Bloem", SomenziBloem()},
      {"Dwyer et al.", DwyerPatterns()},
      {"random (seed 27)", RandomSet(200, 27)},
  };
  std::printf("ltl2aut automata: states, transitions (source, target pairs)%s\n",
              spin ? "; spin -f on the X-free formulas" : "; spin is not on the PATH");
  if (spin)
    std::printf("times per translation spin finished: one run of the ltl2aut tool%s beside one run of spin -f"
                " (the fastest of %d when under %.0f ms), and the translation in this process\n",
                tool ? "" : " (not found)", kRepeats, kRepeatBelowMs);
  double slowest = 0;
  std::string slowestText;
  Side all[2];
  for (const auto& [name, formulas] : sets) {
    Side side[2];
    int xfree = 0;
    for (size_t k = 0; k < formulas.size(); ++k) {
      SfP f = ReadSf(formulas[k]);
      const bool noX = !HasNext(f);
      xfree += noX;
      for (int neg = 0; neg < 2; ++neg) {
        SfP g = neg ? MakeSf('!', f) : f;
        const std::string text = ToTool(g);
        const std::string shown = (neg ? "!(" : "") + formulas[k] + (neg ? ")" : "");
        auto t0 = Clock::now();
        ltl2aut::Automaton aut = ltl2aut::TranslateText(text);
        std::string out = ltl2aut::WriteExchange(aut);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > slowest) {
          slowest = ms;
          slowestText = shown;
        }
        Size ours{static_cast<long>(aut.StateNum()), 0};
        for (const auto& s : aut.succs) ours.arcs += static_cast<long>(s.size());
        Side& sd = side[neg];
        sd.states.push_back(ours.states);
        sd.arcs.push_back(ours.arcs);
        std::optional<Size> theirs;
        long labelled = 0, lower = 0;
        bool disjunctive = false;
        if (spin && noX) {
          double spinMs = 0, toolMs = 0;
          theirs = Spin(ToSpin(g), spinTimeout, spinMs, &labelled, &disjunctive);
          // Quick runs are repeated and the fastest taken, against the
          // noise of other work on the machine.
          for (int rep = 1; theirs && rep < kRepeats && spinMs < kRepeatBelowMs; ++rep) {
            double again = 0;
            if (Spin(ToSpin(g), spinTimeout, again)) spinMs = std::min(spinMs, again);
          }
          if (theirs) {
            ++sd.compared;
            sd.cmpOurs += ours.states;
            sd.cmpSpin += theirs->states;
            sd.cmpOursArcs += ours.arcs;
            sd.cmpSpinArcs += theirs->arcs;
            sd.larger += ours.states > theirs->states;
            const double r = Ratio(ours.states, theirs->states);
            sd.above += r > kWorst;
            sd.aboveFormat += r > kWorst && ours.states <= labelled;
            sd.cmpLabelled += labelled;
            sd.largerLabelled += ours.states > labelled;
            lower = static_cast<long>(LowerBound(aut).Compute(kRandomWords, static_cast<unsigned>(k)));
            sd.lowerSum += lower;
            sd.atBound += lower == ours.states;
            sd.aboveAtBound += r > kWorst && lower == ours.states;
            sd.aboveDisjunctive += r > kWorst && disjunctive;
            if (r > sd.worst) {
              sd.worst = r;
              sd.worstText = shown + " " + std::to_string(ours.states) + " against " + std::to_string(theirs->states);
            }
            std::string toolOut;
            bool ran = tool && RunChild({LTL2AUT_TOOL, "-f", text}, toolDir, spinTimeout, toolOut, toolMs) &&
                       toolOut == out;
            for (int rep = 1; ran && rep < kRepeats && toolMs < kRepeatBelowMs; ++rep) {
              double again = 0;
              if (RunChild({LTL2AUT_TOOL, "-f", text}, toolDir, spinTimeout, toolOut, again))
                toolMs = std::min(toolMs, again);
            }
            if (ran) {
              sd.toolUs.push_back(std::lround(toolMs * 1000));
              sd.spinUs.push_back(std::lround(spinMs * 1000));
              sd.coreUs.push_back(std::lround(ms * 1000));
            }
          } else {
            ++sd.spinFailed;
          }
        }
        if (verbose) {
          std::printf("  %-4s %3zu %-3s ours %4ld st %5ld tr", name.substr(0, 4).c_str(), k + 1, neg ? "neg" : "pos",
                      ours.states, ours.arcs);
          if (theirs)
            std::printf("  spin %4ld st %5ld tr %4ld lab %3ld low", theirs->states, theirs->arcs, labelled, lower);
          else if (spin && noX) std::printf("  spin failed                           ");
          else std::printf("                                        ");
          std::printf("  %6.2f ms  %s\n", ms, shown.c_str());
        }
      }
    }
    std::printf("%s: %zu formulas, %d X-free\n", name.c_str(), formulas.size(), xfree);
    for (int neg = 0; neg < 2; ++neg) {
      const Side& sd = side[neg];
      long ss = 0, as = 0;
      for (long v : sd.states) ss += v;
      for (long v : sd.arcs) as += v;
      std::printf("  %-5s ours: states sum %5ld median %5.1f, transitions sum %6ld median %6.1f\n",
                  neg ? "!phi" : "phi", ss, Median(sd.states), as, Median(sd.arcs));
      if (spin) PrintComparison(sd);
      Merge(all[neg], sd);
    }
  }
  if (spin) {
    std::printf("all sets:\n");
    for (int neg = 0; neg < 2; ++neg) {
      const Side& sd = all[neg];
      std::printf("  %-5s %d compared: states ours %ld spin %ld ratio %.2f\n", neg ? "!phi" : "phi", sd.compared,
                  sd.cmpOurs, sd.cmpSpin, sd.cmpSpin ? static_cast<double>(sd.cmpOurs) / sd.cmpSpin : 0.0);
      PrintWorstAndTimes(sd);
    }
  }
  std::printf("slowest translation: %.2f ms (%s)\n", slowest, slowestText.c_str());
  if (!toolDir.empty()) std::filesystem::remove_all(toolDir);
  return 0;
}
