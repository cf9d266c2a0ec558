// Sizes of the translator's automata on the standard formula sets
// (Etessami-Holzmann, Somenzi-Bloem, Dwyer et al.) and a seeded random set:
// per set the sum and median of states and transitions (source, target
// pairs) for each formula and its negation, the slowest translation, and,
// when spin is on the PATH, spin's counts (spin -f) of the X-free formulas
// in the same run and the ratio ours/spin, the formula with the largest
// ratio of states, and the median wall time of one run of the ltl2aut tool
// beside one run of spin -f on the translations spin finishes.
//   ltl2aut_bench [-v] [-spin-timeout SECONDS]
//     -v  one line per formula
//     -spin-timeout  seconds spin may take per formula (2); a formula
//                    spin does not finish in time is left out of the
//                    comparison
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FormulaSets.h"
#include "Ltl2AutCore.h"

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

// Runs spin -f and counts the reachable states of the never claim and its
// (source, target) pairs; an assert option goes to the accepting sink
// accept_all. Nothing when spin fails or runs out of time.
std::optional<Size> Spin(const std::string& formula, int timeout, double& ms) {
  std::string text;
  if (!RunChild({"spin", "-f", formula}, "", timeout, text, ms) || text.find("never") == std::string::npos)
    return std::nullopt;

  std::map<std::string, int> id;
  std::vector<std::set<std::string>> targets;
  auto state = [&](const std::string& name) {
    auto it = id.find(name);
    if (it != id.end()) return it->second;
    id[name] = static_cast<int>(targets.size());
    targets.emplace_back();
    return static_cast<int>(targets.size()) - 1;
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
    } else if (line.find("assert(") != std::string::npos) {
      targets[cur].insert("accept_all");
    } else if (line.rfind("skip", 0) == 0) {
      for (const auto& [name, s] : id)
        if (s == cur) targets[cur].insert(name);
    }
  }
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
  return size;
}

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
  int compared = 0, spinFailed = 0, larger = 0, above = 0;  // above: more than kWorst times spin's states
  double worst = 0;                                         // largest ratio of states, ours/spin
  std::string worstText;
  // Per translation spin finished: the wall time of our tool's run, of
  // spin's, and of our translation in this process, in microseconds.
  std::vector<long> toolUs, spinUs, coreUs;
};

constexpr double kWorst = 1.5;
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
  into.compared += from.compared;
  into.above += from.above;
  if (from.worst > into.worst) {
    into.worst = from.worst;
    into.worstText = from.worstText;
  }
  into.toolUs.insert(into.toolUs.end(), from.toolUs.begin(), from.toolUs.end());
  into.spinUs.insert(into.spinUs.end(), from.spinUs.begin(), from.spinUs.end());
  into.coreUs.insert(into.coreUs.end(), from.coreUs.begin(), from.coreUs.end());
}

void PrintWorstAndTimes(const Side& sd) {
  std::printf("        largest ratio of states %.2f (%s), above %.1fx on %d\n", sd.worst,
              sd.worstText.empty() ? "none" : sd.worstText.c_str(), kWorst, sd.above);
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
        if (spin && noX) {
          double spinMs = 0, toolMs = 0;
          theirs = Spin(ToSpin(g), spinTimeout, spinMs);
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
          if (theirs) std::printf("  spin %4ld st %5ld tr", theirs->states, theirs->arcs);
          else if (spin && noX) std::printf("  spin failed          ");
          else std::printf("                       ");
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
