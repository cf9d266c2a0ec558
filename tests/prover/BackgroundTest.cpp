// The background a run sends must be satisfiable: handed to the solver with
// complete quantifier instantiation, it is never refuted. A refutable one
// would let the stand-in prove anything its triggers happen to reach.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <z3++.h>

#include "SimplifyCore.h"

namespace {

std::string Build() {
  const char* b = std::getenv("ZORVA_BUILD");
  return b ? b : ".";
}

// Runs zorva with the words in a fresh directory and returns the background
// lines its prover received, in order.
std::vector<std::string> BackgroundOfRun(const std::vector<std::string>& words) {
  char tmpl[] = "/tmp/background.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string log = dir + "/prover.log";
  std::string zorva = Build() + "/zorva";
  std::string root = Build() + "/root";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("ZORVAROOT", root.c_str(), 1);
    setenv("ZORVA_SIMPLIFY_LOG", log.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(zorva.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(zorva.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 127) << "zorva did not run";
  std::vector<std::string> lines;
  std::ifstream f(log);
  for (std::string l; std::getline(f, l);)
    if (l.compare(0, 9, "(BG_PUSH ") == 0) lines.push_back(l);
  std::remove(log.c_str());
  rmdir(dir.c_str());
  return lines;
}

// The prover's syntax as SMT-LIB, one sort of integers; every symbol that
// is not a bound variable is declared with its arity.
class ToSmt {
 public:
  std::string Formula(const simplify::SExpr& e) {
    if (!e.isList) {
      if (e.atom == "TRUE") return "true";
      if (e.atom == "FALSE") return "false";
      return "(not (= " + Term(e) + " 0))";
    }
    const std::string& h = e.items[0].atom;
    auto args = [&](size_t from, bool formulas) {
      std::string r;
      for (size_t i = from; i < e.items.size(); ++i)
        r += " " + (formulas ? Formula(e.items[i]) : Term(e.items[i]));
      return r;
    };
    if (h == "AND") return e.items.size() == 1 ? "true" : "(and" + args(1, true) + ")";
    if (h == "OR") return e.items.size() == 1 ? "false" : "(or" + args(1, true) + ")";
    if (h == "NOT") return "(not" + args(1, true) + ")";
    if (h == "IMPLIES") return "(=>" + args(1, true) + ")";
    if (h == "IFF") return "(=" + args(1, true) + ")";
    if (h == "EQ") return "(=" + args(1, false) + ")";
    if (h == "NEQ") return "(not (=" + args(1, false) + "))";
    if (h == "DISTINCT") return e.items.size() < 3 ? "true" : "(distinct" + args(1, false) + ")";
    if (h == "<" || h == "<=" || h == ">" || h == ">=") return "(" + h + args(1, false) + ")";
    if (h == "FORALL") {
      std::string vars;
      for (const simplify::SExpr& v : e.items[1].items) {
        vars += "(" + v.atom + " Int)";
        bound.push_back(v.atom);
      }
      std::string body = Formula(e.items[2]);
      bound.resize(bound.size() - e.items[1].items.size());
      return "(forall (" + vars + ") " + body + ")";
    }
    return "(not (= " + Term(e) + " 0))";
  }
  std::string Declarations() const {
    std::string r;
    for (const auto& f : funcs) {
      r += "(declare-fun " + f.first + " (";
      for (unsigned i = 0; i < f.second; ++i) r += " Int";
      r += ") Int)";
    }
    return r;
  }

 private:
  std::vector<std::string> bound;
  std::map<std::string, unsigned> funcs;

  std::string Term(const simplify::SExpr& e) {
    if (!e.isList) {
      bool number = !e.atom.empty() && (std::isdigit(static_cast<unsigned char>(e.atom.back())) &&
                                        e.atom.find_first_not_of("-0123456789") == std::string::npos);
      if (number) return e.atom[0] == '-' ? "(- " + e.atom.substr(1) + ")" : e.atom;
      for (const std::string& b : bound)
        if (b == e.atom) return e.atom;
      funcs[e.atom] = 0;
      return e.atom;
    }
    const std::string& h = e.items[0].atom;
    std::string args;
    for (size_t i = 1; i < e.items.size(); ++i) args += " " + Term(e.items[i]);
    if (h == "+" || h == "-" || h == "*") return "(" + h + args + ")";
    static const std::set<std::string> heads = {"AND", "OR",  "NOT", "IMPLIES", "IFF", "EQ", "NEQ",
                                                "DISTINCT", "<", "<=", ">", ">=", "FORALL"};
    if (heads.count(h)) return "(ite " + Formula(e) + " 1 0)";
    funcs[h] = static_cast<unsigned>(e.items.size() - 1);
    return "(" + h + args + ")";
  }
};

// True when the solver, with its complete quantifier instantiation and no
// incremental scopes, refutes the lines within a bounded time; unknown and
// time-outs count as not refuted.
bool Refuted(const std::vector<std::string>& lines) {
  ToSmt t;
  std::string asserts;
  for (const std::string& l : lines) {
    simplify::SExpr e = simplify::ParseLine(l);
    asserts += "(assert " + t.Formula(e.items[1]) + ")\n";
  }
  z3::context ctx;
  z3::solver s(ctx);
  z3::params p(ctx);
  p.set("timeout", 5000u);
  s.set(p);
  s.from_string((t.Declarations() + "\n" + asserts).c_str());
  return s.check() == z3::unsat;
}

TEST(Background, EveryRunSendsASatisfiableBackground) {
  struct Case {
    std::vector<std::string> words;
    size_t lines;
  } cases[] = {
      {{"--stat"}, 2},
      {{"--pointers"}, 7},
      // No prover of that kind: nothing is started, nothing is sent.
      {{"--svc"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "default" : c.words[0]);
    std::vector<std::string> bg = BackgroundOfRun(c.words);
    EXPECT_EQ(bg.size(), c.lines);
    EXPECT_FALSE(Refuted(bg));
  }
}

// The check has teeth: validity of every stored value and of every offset
// from a valid pointer, added to the pointer background, is refuted.
TEST(Background, ContradictoryPointerFactsAreRefuted) {
  std::vector<std::string> bg = BackgroundOfRun({"--pointers"});
  ASSERT_EQ(bg.size(), 7u);
  bg.push_back(
      "(BG_PUSH (FORALL (x y) (NEQ (proc_1 (val simplify_valid_ptr) (val (deref (+ x y)))) 0)))");
  bg.push_back(
      "(BG_PUSH (FORALL (x y) (IMPLIES (NEQ (proc_1 (val simplify_valid_ptr) x) 0) (NEQ (proc_1 "
      "(val simplify_valid_ptr) (+ x y)) 0))))");
  EXPECT_TRUE(Refuted(bg));
}

}  // namespace
