// The clean-up passes of the input pipeline over extracted procedures: the
// call graph, skip-location removal and useless-branch removal.
#include <map>
#include <string>

#include "CallGraph.h"
#include "ContLocExtractor.h"
#include "InputProcessor.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

// Parses the C text with the roots, extracts every reachable procedure
// and runs the passes up to useless-branch removal; their messages are
// dropped unless they are to reach standard output.
CallGraph ExtractAndClean(const std::string& c, const std::vector<std::string>& roots,
                          bool inlineAll = false, bool quiet = true) {
  Database::INLINE_LIBS = inlineAll;
  Database::AddFileAst("x.pp", ParseC(c).release());
  Database::ComputeProcInfos();
  Database::rootProcNames = roots;
  CallGraph g;
  InputProcessor::ComputeCallGraph(g);
  if (quiet) testing::internal::CaptureStdout();
  for (const std::string& n : g.procs) {
    ContLocExtractor x(n);
    Database::procInfos.at(n).body.Apply(x);
  }
  InputProcessor::RemoveSkipLocs(g.procs);
  InputProcessor::RemoveUselessBranches(g);
  if (quiet) testing::internal::GetCapturedStdout();
  return g;
}

class Passes : public RealProverTest {
 protected:
  static CallGraph Run(const std::string& c, const std::vector<std::string>& roots = {"main"},
                       bool inlineAll = false) {
    Reset();
    return ExtractAndClean(c, roots, inlineAll);
  }

  // One line per location from the initial one on, in list order:
  // index, text, then the indices of the successors ("-" for none).
  static std::string Dump(const std::string& n = "main") {
    const ProcInfo& p = Database::procInfos.at(n);
    std::map<const ContLoc*, int> idx;
    for (const ContLoc* l : p.GetContLocs()) idx.emplace(l, static_cast<int>(idx.size()));
    auto at = [&](const ContLoc* l) {
      auto i = idx.find(l);
      return l == nullptr ? std::string("-") : i == idx.end() ? std::string("GONE") : std::to_string(i->second);
    };
    std::string s = "init " + at(p.initLoc) + "\n";
    for (const ContLoc* l : p.GetContLocs()) {
      s += at(l) + " " + l->ToString() + " -> " + at(l->tSucc);
      if (l->GetLocType() == ContLoc::BRANCH) s += " " + at(l->eSucc);
      s += "\n";
    }
    return s;
  }
};

TEST_F(Passes, CallGraphFollowsCallsFromTheRoots) {
  // Only inlined callees are followed; with --inline that is every one
  // with code.
  CallGraph g = Run(
      "int h(int a) { return a; }\n"
      "int f(int a) { return h(a) + 0; }\n"
      "int unused(int a) { return f(a); }\n"
      "int main() { int x; x = f(1); x = h(x); main(); return x; }\n",
      {"main"}, true);
  EXPECT_EQ(g.procs, (std::set<std::string>{"f", "h", "main"}));
  // A root that calls itself is visited once and lists itself.
  EXPECT_EQ(g.calls.at("main"), (std::set<std::string>{"f", "h", "main"}));
  EXPECT_EQ(g.calls.at("f"), (std::set<std::string>{"h"}));
  EXPECT_EQ(g.calls.count("h"), 0u);
  // No roots: nothing is reachable.
  EXPECT_TRUE(Run("int main() { return 0; }\n", {}).procs.empty());
}

TEST_F(Passes, SkipLocationsAreBypassedAndDeleted) {
  struct Case {
    const char* body;
    const char* dump;
  } cases[] = {
      // A chain of labels and gotos between two assignments.
      {"int x; x = 1; goto A; B: goto C; A: goto B; C: x = 2;",
       "init 0\n0 x = 1 -> 1\n1 x = 2 -> 3\n2 final location -> -\n3 return ( () ) -> 2\n"},
      // A body that starts with a label.
      {"int x; L: x = 1; if (x) goto L;",
       "init 0\n0 x = 1 -> 1\n1 branch ( x ) -> 0 3\n2 final location -> -\n"
       "3 return ( () ) -> 2\n"},
      // Breaks and continues of a loop, cases of a switch.
      {"int x; while (x) { if (x == 2) break; x = x - 1; continue; } x = 5;",
       "init 0\n0 branch ( x ) -> 1 3\n1 branch ( x == 2 ) -> 3 2\n2 x = x - 1 -> 0\n"
       "3 x = 5 -> 5\n4 final location -> -\n5 return ( () ) -> 4\n"},
      // A loop or switch with a break as the last statement: the break
      // leads to a return of its own.
      {"int x; while (x) { if (x == 2) break; x = x - 1; }",
       "init 0\n0 branch ( x ) -> 1 4\n1 branch ( x == 2 ) -> 5 2\n2 x = x - 1 -> 0\n"
       "3 final location -> -\n4 return ( () ) -> 3\n5 return ( () ) -> 3\n"},
      {"int v; switch (v) { case 1: v = 2; break; default: v = 3; }",
       "init 0\n0 branch ( v == 1 ) -> 1 2\n1 v = 2 -> 5\n2 v = 3 -> 4\n3 final location -> -\n"
       "4 return ( () ) -> 3\n5 return ( () ) -> 3\n"},
  };
  for (const Case& c : cases) {
    Run(std::string("void main() { ") + c.body + " }\n");
    EXPECT_EQ(Dump(), c.dump) << c.body;
  }
}

TEST_F(Passes, UselessBranchesCollapse) {
  struct Case {
    const char* body;
    const char* dump;
  } cases[] = {
      // Both edges to one location: the predecessor points past it.
      {"int x; x = 1; if (x) ; x = 2;",
       "init 0\n0 x = 1 -> 1\n1 x = 2 -> 3\n2 final location -> -\n3 return ( () ) -> 2\n"},
      // Two in a row, the first of them the initial location.
      {"int x; if (x) ; if (x > 1) ; x = 2;",
       "init 0\n0 x = 2 -> 2\n1 final location -> -\n2 return ( () ) -> 1\n"},
      // A location made its own successor stays a self-loop.
      {"int x; L: x = x + 1; if (x) ; goto L;",
       "init 0\n0 x = x + 1 -> 0\n1 final location -> -\n"},
      // A useful branch stays.
      {"int x; if (x) x = 1; x = 2;",
       "init 0\n0 branch ( x ) -> 1 2\n1 x = 1 -> 2\n2 x = 2 -> 4\n3 final location -> -\n"
       "4 return ( () ) -> 3\n"},
  };
  for (const Case& c : cases) {
    Run(std::string("void main() { ") + c.body + " }\n");
    EXPECT_EQ(Dump(), c.dump) << c.body;
  }
}

using PassesDeath = ProgramTest;

TEST_F(PassesDeath, Refusals) {
  struct Case {
    const char* c;
    const char* message;
  } cases[] = {
      {"void main() { L: goto L; }\n", "skip location loop detected \\.\\.\\.\n"},
      {"void main() { int x; L: if (x) ; goto L; }\n", "useless branch loop detected \\.\\.\\.\n"},
      {"void main() { int x; x = 1; }\n", "procedure nowhere reachable from but not defined \\.\\.\\.\n"},
  };
  Database::VERBOSITY_LEVEL = 0;
  for (const Case& c : cases) {
    bool undefined = std::string(c.message).find("nowhere") != std::string::npos;
    EXPECT_EXIT(FatalOnStdout([&] {
                  Reset();
                  ExtractAndClean(c.c, {undefined ? "nowhere" : "main"}, false, false);
                }),
                testing::ExitedWithCode(1), c.message)
        << c.c;
  }
}

}  // namespace
}  // namespace test
}  // namespace zorva
