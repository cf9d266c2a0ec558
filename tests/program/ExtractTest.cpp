// Control-location graphs extracted from small C procedures: statement
// shapes, side effects in expressions, jump targets, warnings, refusals and
// the branch flags read from the procedure blocks.
#include <map>
#include <regex>
#include <vector>

#include "ContLocExtractor.h"
#include "ProgramTestUtil.h"

namespace zorva {
namespace test {
namespace {

class Extract : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    savedVerbosity = Database::VERBOSITY_LEVEL;
    Database::VERBOSITY_LEVEL = 2;
  }
  void TearDown() override {
    Database::VERBOSITY_LEVEL = savedVerbosity;
    ProgramTest::TearDown();
  }

  // Parses the C text, builds the table and extracts procedure n as the
  // input pipeline does. Returns what the extraction printed.
  static std::string Run(const std::string& c, const std::string& n = "main") {
    Load(c);
    testing::internal::CaptureStdout();
    Walk(n);
    return testing::internal::GetCapturedStdout();
  }
  static void Load(const std::string& c) {
    Reset();
    AddFile("x.pp", c);
    Database::ComputeProcInfos();
  }
  static void Walk(const std::string& n = "main") {
    ContLocExtractor x(n);
    P(n).body.Apply(x);
  }
  static ProcInfo& P(const std::string& n = "main") { return Database::procInfos.at(n); }

  // One line per location in list order: index, text, then the indices of
  // tSucc and eSucc ("-" for none). Temporaries read T1, T2, ... in order
  // of first appearance.
  static std::string Dump(const std::string& n = "main") {
    std::map<const ContLoc*, int> idx;
    for (const ContLoc* l : P(n).GetContLocs()) idx.emplace(l, static_cast<int>(idx.size()));
    auto at = [&](const ContLoc* l) { return l ? std::to_string(idx.at(l)) : std::string("-"); };
    std::string s;
    for (const ContLoc* l : P(n).GetContLocs())
      s += at(l) + " " + l->ToString() + " -> " + at(l->tSucc) + " " + at(l->eSucc) + "\n";
    return NumberTemps(s);
  }

  // The first location whose text is t.
  static ContLoc* Find(const std::string& t, const std::string& n = "main") {
    for (ContLoc* l : P(n).GetContLocs())
      if (l->ToString() == t) return l;
    ADD_FAILURE() << "no location " << t << " in\n" << Dump(n);
    return nullptr;
  }

  // Where control really goes: past the locations that skip removal drops.
  static const ContLoc* Through(const ContLoc* l) {
    while (l != nullptr) {
      int t = l->GetLocType();
      if (t != ContLoc::LABEL && t != ContLoc::CASE && t != ContLoc::DEFAULT &&
          t != ContLoc::BREAK && t != ContLoc::CONTINUE && t != ContLoc::GOTO)
        break;
      l = l->tSucc;
    }
    return l;
  }
  static std::string Text(const ContLoc* l) { return l ? l->ToString() : "null"; }

  int savedVerbosity = 2;
};

TEST_F(Extract, GraphShapes) {
  struct Case {
    const char* c;
    const char* dump;
  };
  const Case cases[] = {
      {"int g; void main() { int x; x = 0; while (x < 3) { x = x + 1; } "
       "if (x == 3) g = 1; else g = 2; }",
       "0 x = 0 -> 1 1\n"
       "1 branch ( x < 3 ) -> 2 3\n"
       "2 x = x + 1 -> 1 1\n"
       "3 branch ( x == 3 ) -> 4 5\n"
       "4 g = 1 -> 7 7\n"
       "5 g = 2 -> 8 8\n"
       "6 final location -> - -\n"
       "7 return ( () ) -> 6 -\n"
       "8 return ( () ) -> 6 -\n"},
      // An empty body: the return is the initial location.
      {"void main() { }",
       "0 return ( () ) -> 1 -\n"
       "1 final location -> - -\n"},
      // An empty then-statement: both successors are the next location.
      {"void main() { int c; if (c) ; }",
       "0 branch ( c ) -> 2 2\n"
       "1 final location -> - -\n"
       "2 return ( () ) -> 1 -\n"},
      {"void main() { int c, x; if (c) x = 1; x = 2; }",
       "0 branch ( c ) -> 1 2\n"
       "1 x = 1 -> 2 2\n"
       "2 x = 2 -> 4 4\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      // Only an else-statement: the branch waits among its exits.
      {"void main() { int c, x; if (c) ; else x = 1; }",
       "0 branch ( c ) -> 4 1\n"
       "1 x = 1 -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"
       "4 return ( () ) -> 2 -\n"},
      // An empty loop body loops on the condition itself.
      {"void main() { int c, x; while (c) ; x = 2; }",
       "0 branch ( c ) -> 0 1\n"
       "1 x = 2 -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // A loop last: its false side gets the added return.
      {"void main() { int c, x; while (c) x = 1; }",
       "0 branch ( c ) -> 1 3\n"
       "1 x = 1 -> 0 0\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // Returns on every path: nothing is added.
      {"int main() { int c; if (c) return 1; else return 2; }",
       "0 branch ( c ) -> 1 2\n"
       "1 return ( 1 ) -> 3 -\n"
       "2 return ( 2 ) -> 3 -\n"
       "3 final location -> - -\n"},
      {"int main(int a) { return a + 1; }",
       "0 return ( a + 1 ) -> 1 -\n"
       "1 final location -> - -\n"},
      // Code after a return keeps its own way out.
      {"void main() { int x; return; x = 1; }",
       "0 return ( () ) -> 2 -\n"
       "1 x = 1 -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // The parser's for loop is a while loop after its initialisation.
      {"void main() { int x, y; for (x = 0; x < 3; x++) y = x; }",
       "0 x = 0 -> 1 1\n"
       "1 branch ( x < 3 ) -> 2 5\n"
       "2 y = x -> 3 3\n"
       "3 x = x + 1 -> 1 1\n"
       "4 final location -> - -\n"
       "5 return ( () ) -> 4 -\n"},
      // The case locations stay in the graph until skip removal.
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "0 branch ( v == 1 ) -> 4 1\n"
       "1 branch ( v == 2 ) -> 4 6\n"
       "2 case location -> 3 3\n"
       "3 case location -> 4 4\n"
       "4 x = 1 -> 5 5\n"
       "5 break location -> 8 8\n"
       "6 default location -> 7 7\n"
       "7 y = 2 -> 8 8\n"
       "8 g = 0 -> 10 10\n"
       "9 final location -> - -\n"
       "10 return ( () ) -> 9 -\n"},
      // Without a default the last test falls out of the switch.
      {"void main() { int v, x; switch (v) { case 1: x = 1; case 2: x = 2; } x = 3; }",
       "0 branch ( v == 1 ) -> 3 1\n"
       "1 branch ( v == 2 ) -> 5 6\n"
       "2 case location -> 3 3\n"
       "3 x = 1 -> 4 4\n"
       "4 case location -> 5 5\n"
       "5 x = 2 -> 6 6\n"
       "6 x = 3 -> 8 8\n"
       "7 final location -> - -\n"
       "8 return ( () ) -> 7 -\n"},
      // The value of a switch is read after its side effects.
      {"void main() { int v, x; switch (v = x) { case 1: x = 1; } x = 2; }",
       "0 v = x -> 1 1\n"
       "1 branch ( v == 1 ) -> 3 4\n"
       "2 case location -> 3 3\n"
       "3 x = 1 -> 4 4\n"
       "4 x = 2 -> 6 6\n"
       "5 final location -> - -\n"
       "6 return ( () ) -> 5 -\n"},
  };
  for (const Case& c : cases) {
    Run(c.c);
    EXPECT_EQ(Dump(), c.dump) << c.c;
    EXPECT_EQ(P().initLoc, P().GetContLocs().front()) << c.c;
    ASSERT_NE(P().finalLoc, nullptr) << c.c;
    EXPECT_EQ(P().finalLoc->GetLocType(), ContLoc::FINAL) << c.c;
  }
}

TEST_F(Extract, SideEffectShapes) {
  struct Case {
    const char* c;
    const char* dump;
  };
  const Case cases[] = {
      {"void main() { int x, y; x = y = 3; }",
       "0 y = 3 -> 1 1\n"
       "1 x = y -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // A whole right-hand side call is a call location; inside a larger
      // expression the call writes a fresh temporary first, once per
      // evaluation.
      {"void main() { int x, y; y = f(x); y = f(x) + 1; }",
       "0 y = f ( x  ) -> 1 1\n"
       "1 T1 = f ( x  ) -> 2 2\n"
       "2 y = T1 + 1 -> 4 4\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      {"void main() { int x, y; y = f(x) - f(x); }",
       "0 T1 = f ( x  ) -> 1 1\n"
       "1 T2 = f ( x  ) -> 2 2\n"
       "2 y = T1 - T2 -> 4 4\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      // An argument call comes before the call that reads it.
      {"void main() { int x, y; y = f(g(x)); }",
       "0 T1 = g ( x  ) -> 1 1\n"
       "1 y = f ( T1  ) -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // A call in a branch or loop condition runs before each test; the
      // right operand of && is called only when the left one holds.
      {"void main() { int x; if (f(x) > 0 && g(x)) x = 1; }",
       "0 T1 = f ( x  ) -> 1 1\n"
       "1 branch ( T1 > 0 ) -> 2 4\n"
       "2 T2 = g ( x  ) -> 3 3\n"
       "3 T3 = T2 != 0 -> 5 5\n"
       "4 T3 = 0 -> 5 5\n"
       "5 branch ( T3 ) -> 6 9\n"
       "6 x = 1 -> 8 8\n"
       "7 final location -> - -\n"
       "8 return ( () ) -> 7 -\n"
       "9 return ( () ) -> 7 -\n"},
      {"void main() { int x; while (f(x) > 0) x = 0; }",
       "0 T1 = f ( x  ) -> 1 1\n"
       "1 branch ( T1 > 0 ) -> 2 4\n"
       "2 x = 0 -> 0 0\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      {"void main() { int x; x = x || f(x); }",
       "0 branch ( x ) -> 1 2\n"
       "1 T1 = 1 -> 4 4\n"
       "2 T2 = f ( x  ) -> 3 3\n"
       "3 T1 = T2 != 0 -> 4 4\n"
       "4 x = T1 -> 6 6\n"
       "5 final location -> - -\n"
       "6 return ( () ) -> 5 -\n"},
      {"int main() { int x; return f(x) + 1; }",
       "0 T1 = f ( x  ) -> 1 1\n"
       "1 return ( T1 + 1 ) -> 2 -\n"
       "2 final location -> - -\n"},
      {"void main() { int x, a, b, c; x = c ? a : b; }",
       "0 branch ( c ) -> 1 2\n"
       "1 T1 = a -> 3 3\n"
       "2 T1 = b -> 3 3\n"
       "3 x = T1 -> 5 5\n"
       "4 final location -> - -\n"
       "5 return ( () ) -> 4 -\n"},
      // The arms of a conditional may be calls.
      {"void main() { int x, c; x = c ? f(x) : 2; }",
       "0 branch ( c ) -> 1 2\n"
       "1 T1 = f ( x  ) -> 3 3\n"
       "2 T1 = 2 -> 3 3\n"
       "3 x = T1 -> 5 5\n"
       "4 final location -> - -\n"
       "5 return ( () ) -> 4 -\n"},
      {"void main() { int x, y, z; x = (y = 1, z = 2); }",
       "0 y = 1 -> 1 1\n"
       "1 z = 2 -> 2 2\n"
       "2 x = z -> 4 4\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      {"void main() { int a[3], i, b; struct s *p, *q; a[i] = b; p->f = q; }",
       "0 a [ i ] = b -> 1 1\n"
       "1 p -> f = q -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      {"void main() { int i; i++; --i; }",
       "0 i = i + 1 -> 1 1\n"
       "1 i = i - 1 -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // A post-increment's value is the old one, read after the update.
      {"void main() { int x, y; y = x++; y = x--; y = ++x; y = --x; }",
       "0 x = x + 1 -> 1 1\n"
       "1 y = x - 1 -> 2 2\n"
       "2 x = x - 1 -> 3 3\n"
       "3 y = x + 1 -> 4 4\n"
       "4 x = x + 1 -> 5 5\n"
       "5 y = x -> 6 6\n"
       "6 x = x - 1 -> 7 7\n"
       "7 y = x -> 9 9\n"
       "8 final location -> - -\n"
       "9 return ( () ) -> 8 -\n"},
      {"void main() { int a[3], i, y; y = a[i++] + ~a[--i]; }",
       "0 i = i + 1 -> 1 1\n"
       "1 i = i - 1 -> 2 2\n"
       "2 y = a [ i - 1 ] + ~ a [ i ] -> 4 4\n"
       "3 final location -> - -\n"
       "4 return ( () ) -> 3 -\n"},
      // The effects of arguments come first; the call reads their values.
      {"void main() { int x; f(x++); }",
       "0 x = x + 1 -> 1 1\n"
       "1 T1 = f ( x - 1  ) -> 3 3\n"
       "2 final location -> - -\n"
       "3 return ( () ) -> 2 -\n"},
      // The value of && and || is 0 or 1.
      {"void main() { int a, b; f(a && b); }",
       "0 branch ( a ) -> 1 2\n"
       "1 T1 = b != 0 -> 3 3\n"
       "2 T1 = 0 -> 3 3\n"
       "3 T2 = f ( T1  ) -> 5 5\n"
       "4 final location -> - -\n"
       "5 return ( () ) -> 4 -\n"},
      {"void main() { int a, b, x; if (a && b) x = 1; }",
       "0 branch ( a ) -> 1 2\n"
       "1 T1 = b != 0 -> 3 3\n"
       "2 T1 = 0 -> 3 3\n"
       "3 branch ( T1 ) -> 4 7\n"
       "4 x = 1 -> 6 6\n"
       "5 final location -> - -\n"
       "6 return ( () ) -> 5 -\n"
       "7 return ( () ) -> 5 -\n"},
      {"void main() { int a, b, x; x = a || b; }",
       "0 branch ( a ) -> 1 2\n"
       "1 T1 = 1 -> 3 3\n"
       "2 T1 = b != 0 -> 3 3\n"
       "3 x = T1 -> 5 5\n"
       "4 final location -> - -\n"
       "5 return ( () ) -> 4 -\n"},
      {"void main() { int a, b, x; x = a && b < 2; x = a || !b; }",
       "0 branch ( a ) -> 1 2\n"
       "1 T1 = b < 2 -> 3 3\n"
       "2 T1 = 0 -> 3 3\n"
       "3 x = T1 -> 4 4\n"
       "4 branch ( a ) -> 5 6\n"
       "5 T2 = 1 -> 7 7\n"
       "6 T2 = ! b -> 7 7\n"
       "7 x = T2 -> 9 9\n"
       "8 final location -> - -\n"
       "9 return ( () ) -> 8 -\n"},
      // The side effects of a loop condition run before each test.
      {"void main() { int a, b; while (a || b) a = 0; }",
       "0 branch ( a ) -> 1 2\n"
       "1 T1 = 1 -> 3 3\n"
       "2 T1 = b != 0 -> 3 3\n"
       "3 branch ( T1 ) -> 4 6\n"
       "4 a = 0 -> 0 0\n"
       "5 final location -> - -\n"
       "6 return ( () ) -> 5 -\n"},
      // An effect in a returned value, and one in a struct member's base.
      {"int main() { int a; struct s *p[2]; p[a = 1]->f = 2; return a = 3; }",
       "0 a = 1 -> 1 1\n"
       "1 p [ a ] -> f = 2 -> 2 2\n"
       "2 a = 3 -> 3 3\n"
       "3 return ( a ) -> 4 -\n"
       "4 final location -> - -\n"},
  };
  for (const Case& c : cases) {
    Run(c.c);
    EXPECT_EQ(Dump(), c.dump) << c.c;
  }
}

// Following the successors past the locations that skip removal drops.
TEST_F(Extract, JumpTargets) {
  struct Case {
    const char* c;
    const char* from;
    bool thenEdge;
    const char* to;
  };
  const Case cases[] = {
      // Stacked cases: both tests reach the shared statement, the last one's
      // false side the default.
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "branch ( v == 1 )", true, "x = 1"},
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "branch ( v == 1 )", false, "branch ( v == 2 )"},
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "branch ( v == 2 )", true, "x = 1"},
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "branch ( v == 2 )", false, "y = 2"},
      {"void main() { int v, x, y, g; switch (v) { case 1: case 2: x = 1; break; "
       "default: y = 2; } g = 0; }",
       "x = 1", true, "g = 0"},
      // A default before the case it falls into.
      {"void main() { int v, x; switch (v) { default: case 3: x = 1; } x = 2; }",
       "branch ( v == 3 )", false, "x = 1"},
      // A continue in a do loop evaluates the condition.
      {"void main() { int c, d, x; do { if (c) continue; x = 1; } while (d); }",
       "branch ( c )", true, "branch ( d )"},
      {"void main() { int c, d, x; do { if (c) continue; x = 1; } while (d); }",
       "branch ( d )", true, "branch ( c )"},
      // A break in a do loop leaves it.
      {"void main() { int c, d, x; do { if (c) break; x = 1; } while (d); x = 2; }",
       "branch ( c )", true, "x = 2"},
      // In a switch inside a loop: continue goes to the loop's condition,
      // break past the switch only.
      {"void main() { int c, v, x; while (c) { switch (v) { case 1: continue; case 2: break; } "
       "x = 1; } }",
       "branch ( v == 1 )", true, "branch ( c )"},
      {"void main() { int c, v, x; while (c) { switch (v) { case 1: continue; case 2: break; } "
       "x = 1; } }",
       "branch ( v == 2 )", true, "x = 1"},
      {"void main() { int c, v, x; while (c) { switch (v) { case 1: continue; case 2: break; } "
       "x = 1; } }",
       "branch ( v == 2 )", false, "x = 1"},
      // A break in a while loop leaves it.
      {"void main() { int c, x; while (c) { if (x) break; x = 1; } x = 2; }",
       "branch ( x )", true, "x = 2"},
      // Backward and forward gotos.
      {"void main() { int x; L: x = x + 1; if (x < 3) goto L; }",
       "branch ( x < 3 )", true, "x = x + 1"},
      {"void main() { int x; goto M; x = 1; M: x = 2; }", "x = 1", true, "x = 2"},
      // Two labels of one name: the first counts.
      {"void main() { int x, y; if (y) goto L; L: x = 1; L: x = 2; }",
       "branch ( y )", true, "x = 1"},
      // A goto into a switch reaches its label.
      {"void main() { int v, x, y; goto In; switch (v) { case 1: In: x = 1; } y = 1; }",
       "branch ( v == 1 )", true, "x = 1"},
  };
  for (const Case& c : cases) {
    Run(c.c);
    const ContLoc* from = Find(c.from);
    ASSERT_NE(from, nullptr) << c.c;
    EXPECT_EQ(Text(Through(c.thenEdge ? from->tSucc : from->eSucc)), c.to)
        << c.c << "\n" << c.from << (c.thenEdge ? " then" : " else") << "\n" << Dump();
  }
  // The goto into the switch starts the procedure and leads to its label.
  Run("void main() { int v, x, y; goto In; switch (v) { case 1: In: x = 1; } y = 1; }");
  EXPECT_EQ(P().initLoc->GetLocType(), ContLoc::GOTO);
  EXPECT_EQ(Text(Through(P().initLoc)), "x = 1");
}

// A switch's own labels do not count for an enclosing switch.
TEST_F(Extract, InnerSwitchLabelsStayInside) {
  Run("void main() { int v, w, x; switch (v) { case 1: switch (w) { case 2: x = 1; "
      "default: x = 2; } break; } x = 3; }");
  EXPECT_EQ(Text(Through(Find("branch ( v == 1 )")->eSucc)), "x = 3");
  EXPECT_EQ(Text(Through(Find("branch ( v == 1 )")->tSucc)), "branch ( w == 2 )");
  EXPECT_EQ(Text(Through(Find("branch ( w == 2 )")->eSucc)), "x = 2");
  EXPECT_EQ(Text(Through(Find("x = 2")->tSucc)), "x = 3");
  int branches = 0;
  for (const ContLoc* l : P().GetContLocs()) branches += l->GetLocType() == ContLoc::BRANCH;
  EXPECT_EQ(branches, 2);
}

TEST_F(Extract, CallStatementsGetTemporaries) {
  int k = NextTempNumber();
  Run("void f(int a) { } void main() { int x; f(x); h(x); }");
  const std::list<ContLoc*>& locs = P().GetContLocs();
  ASSERT_EQ(locs.size(), 4u);
  const ContLoc* f = locs.front();
  const ContLoc* h = f->tSucc;
  EXPECT_EQ(f->ToString(), Temp(k) + " = f ( x  )");
  EXPECT_EQ(h->ToString(), Temp(k + 1) + " = h ( x  )");
  for (const ContLoc* l : {f, h}) {
    EXPECT_EQ(l->GetLocType(), ContLoc::CALL);
    EXPECT_EQ(l->indCallKey, -1);
    EXPECT_EQ(l->lhsKey, -1);
    EXPECT_EQ(l->GetProcInfo(), &P());
  }
  EXPECT_EQ(f->GetLocLhs(), Id(Temp(k)));
  EXPECT_EQ(f->eSucc, h);
  // Nobody reads these values.
  EXPECT_TRUE(f->discardsValue);
  EXPECT_TRUE(h->discardsValue);
  // The temporaries are locals of the procedure, after its own.
  EXPECT_EQ(P().locals, (std::list<std::string>{"x", Temp(k), Temp(k + 1)}));
  EXPECT_EQ(P("f").locals, (std::list<std::string>{}));

  // The callee, extracted by itself, is an empty body.
  ContLocExtractor fx("f");
  P("f").body.Apply(fx);
  EXPECT_EQ(Dump("f"), "0 return ( () ) -> 1 -\n1 final location -> - -\n");
}

TEST_F(Extract, CallsInsideExpressionsAreCallLocations) {
  int k = NextTempNumber();
  Run("void main() { int x, y; y = f(x) + 1; x = g(y); }");
  const ContLoc* inner = P().initLoc;
  ASSERT_EQ(inner->ToString(), Temp(k) + " = f ( x  )");
  const ContLoc* use = inner->tSucc;
  const ContLoc* whole = use->tSucc;
  EXPECT_EQ(whole->ToString(), "x = g ( y  )");
  for (const ContLoc* l : {inner, whole}) {
    EXPECT_EQ(l->GetLocType(), ContLoc::CALL) << l->ToString();
    // Both values are read.
    EXPECT_FALSE(l->discardsValue) << l->ToString();
  }
  EXPECT_EQ(use->GetLocType(), ContLoc::ASSIGN);
  EXPECT_EQ(P().locals, (std::list<std::string>{"x", "y", Temp(k)}));
}

TEST_F(Extract, ConditionalTemporariesAreLocals) {
  int k = NextTempNumber();
  Run("void main() { int a, b, c, x; x = c ? a : b; if (a || b) x = 1; }");
  EXPECT_EQ(P().locals, (std::list<std::string>{"a", "b", "c", "x", Temp(k), Temp(k + 1)}));
  const ContLoc* branch = P().initLoc;
  EXPECT_EQ(branch->tSucc->GetLocLhs(), Id(Temp(k)));
  EXPECT_EQ(branch->eSucc->GetLocLhs(), Id(Temp(k)));
  // The then-arm's assignment is made first.
  EXPECT_LT(branch->tSucc->GetSerial(), branch->eSucc->GetSerial());
}

TEST_F(Extract, IgnoredStatementsWarnAndGoOn) {
  struct Case {
    const char* stmt;
    const char* printed;
  };
  const Case cases[] = {
      {"x == 1;", "warning : ignored statement : x == 1 ; \n"},
      {"x + 1;", "warning : ignored statement : x + 1 ; \n"},
      // Source text is printed as it is, never as a format.
      {"x % 2;", "warning : ignored statement : x % 2 ; \n"},
      {"\"%s%s%n\";", "warning : ignored statement : \"%s%s%n\" ; \n"},
  };
  for (const Case& c : cases) {
    std::string out = Run(std::string("void main() { int x; ") + c.stmt + " x = 1; }");
    EXPECT_EQ(out, c.printed) << c.stmt;
    EXPECT_EQ(Dump(),
              "0 x = 1 -> 2 2\n"
              "1 final location -> - -\n"
              "2 return ( () ) -> 1 -\n")
        << c.stmt;
  }
  // A call inside an ignored value is still made, without a warning.
  EXPECT_EQ(Run("void main() { int x; f(x) + 1; x = 1; }"), "");
  EXPECT_EQ(Dump(),
            "0 T1 = f ( x  ) -> 1 1\n"
            "1 x = 1 -> 3 3\n"
            "2 final location -> - -\n"
            "3 return ( () ) -> 2 -\n");
  // Below level 2 nothing is printed.
  Database::VERBOSITY_LEVEL = 1;
  EXPECT_EQ(Run("void main() { int x; x == 1; }"), "");
}

TEST_F(Extract, MultipleDefaultsWarnAndTheFirstCounts) {
  std::string out = Run(
      "void main() { int v, x; switch (v) { case 1: x = 1; break; default: x = 2; break; "
      "default: x = 3; } x = 4; }");
  EXPECT_EQ(out, "warning : multiple default cases in switch statement in procedure main\n");
  EXPECT_EQ(Text(Through(Find("branch ( v == 1 )")->eSucc)), "x = 2");
  EXPECT_EQ(Text(Through(Find("x = 3")->tSucc)), "x = 4");
}

// Fatal refusals: status 1, the message on standard output.
using ExtractDeath = Extract;

TEST_F(ExtractDeath, Refusals) {
  struct Case {
    const char* c;
    const char* message;
  };
  const Case cases[] = {
      {"void main() { int v, x; switch (v) { x = 1; } }", "no switch cases in switch \\( v \\)"},
      {"void main() { int v; switch (v) { } }", "no switch cases in switch \\( v \\)"},
      {"void main() { int v, x; switch (v) { default: x = 1; } }",
       "no switch cases in switch \\( v \\)"},
      {"void main() { int v, x; switch (v) { case 1: ; } x = 1; }",
       "ERROR: case statement without any body \\.\\.\\."},
      {"void main() { int v, x; switch (v) { case 1: case 2: ; } x = 1; }",
       "ERROR: case statement without any body \\.\\.\\."},
      {"void main() { int x; goto M; x = 1; }", "no successor for goto M\n"},
      {"void main() { int x; x = 1; L: ; }", "special final control location : label location\n"},
      {"void main() { int v, x; switch (v) { case 1: x = 1; default: ; } }",
       "special final control location : default location\n"},
      {"void main() { int x; if (x = 1) x = 2; }", "ERROR: illegal use of expression x = 1"},
      {"void main() { int x; while (x++) x = 2; }", "ERROR: illegal use of expression"},
      {"void main() { int x, c; do x = 1; while (c ? x : 0); }",
       "ERROR: illegal use of expression"},
      {"void main() { int x; x = ({ int y; y = 1; y; }); }", "compound statements not handled : "},
      {"void main() { int x; x = 1; break; }",
       "ERROR: break statement outside a loop or switch in procedure main \\.\\.\\."},
      {"void main() { int v, x; switch (v) { case 1: continue; } x = 1; }",
       "ERROR: continue statement outside a loop or switch in procedure main \\.\\.\\."},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(FatalOnStdout([&] {
                  Load(c.c);
                  Walk();
                }), testing::ExitedWithCode(1), c.message) << c.c;
}

void StoreTwice() {
  ContLocExtractor x("main");
  EmptyStmt s;
  x.SetOut(&s, ContLocSet());
  x.SetOut(&s, ContLocSet());
}

void ExtractFor() {
  IdExpr id("x", -1);
  EmptyExpr none(-1);
  ExprStmt init(&none);
  ExprStmt cond(&id);
  EmptyStmt body;
  ForStmt loop(&init, &cond, &none, &body);
  ContLocExtractor x("main");
  loop.Apply(x);
}

void ExtractIncrementKind(int kind) {
  IdExpr id("x", -1);
  IncExpr inc(&id, Database::PRE_INC, -1);
  inc.type = static_cast<short>(kind);
  ContLocExtractor x("main");
  inc.Apply(x);
}

TEST_F(ExtractDeath, Invariants) {
  // One result per node.
  EXPECT_DEATH(StoreTwice(), "cache.count\\(n\\) == 0");
  // For loops never reach the extractor.
  EXPECT_DEATH(ExtractFor(), "false");
  // Only the four increment kinds.
  EXPECT_DEATH(ExtractIncrementKind(1234), "false");
}

TEST_F(Extract, GetOutStoresAnEmptySet) {
  ContLocExtractor x("main");
  EmptyStmt s;
  ContLocSet& a = x.GetOut(&s);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(&a, &x.GetOut(&s));
  EXPECT_DEATH(x.SetOut(&s, ContLocSet()), "cache.count\\(n\\) == 0");
}

// The useful and fair-loop flags come from the block's predicates and
// fair-loop conditions; matches are decided by the prover.
class ExtractFlags : public RealProverTest {};

TEST_F(ExtractFlags, BranchesMatchingTheBlock) {
  struct Case {
    std::string c;
    const char* spec;
    bool useful, fairLoop;
  };
  auto loop = [](const std::string& cond) {
    return "void main() { int x, y; while (" + cond + ") x = x - 1; }";
  };
  const Case cases[] = {
      {loop("x < 3"), "cproc main { predicate x < 3; }", true, false},
      // Equivalent forms and the negation match too.
      {loop("3 > x"), "cproc main { predicate x < 3; }", true, false},
      {loop("x >= 3"), "cproc main { predicate x < 3; }", true, false},
      {loop("x < 4"), "cproc main { predicate x < 3; }", false, false},
      // Other lvalues never match.
      {loop("y < 3"), "cproc main { predicate x < 3; }", false, false},
      {loop("x > 0"), "cproc main { predicate y < 3; fair_loop x > 0; }", false, true},
      {"void main() { int x; if (x <= 0) x = 1; }", "cproc main { fair_loop x > 0; }", false, true},
      // Switch tests are checked against the predicates only.
      {"void main() { int v, x; switch (v) { case 1: x = 1; } x = 2; }",
       "cproc main { predicate v == 1; fair_loop v == 1; }", true, false},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.spec);
    AddFile("x.pp", c.c);
    Database::ComputeProcInfos();
    ContLocExtractor x("main");
    testing::internal::CaptureStdout();
    Database::procInfos.at("main").body.Apply(x);
    testing::internal::GetCapturedStdout();
    // Each procedure has one branch.
    const ContLoc* b = nullptr;
    for (const ContLoc* l : Database::procInfos.at("main").GetContLocs())
      if (l->GetLocType() == ContLoc::BRANCH && b == nullptr) b = l;
    ASSERT_NE(b, nullptr) << c.c;
    EXPECT_EQ(b->useful, c.useful) << c.c << " with " << c.spec;
    EXPECT_EQ(b->fairLoop, c.fairLoop) << c.c << " with " << c.spec;
  }
}

// A match marks every branch of the condition, those of && included.
TEST_F(ExtractFlags, AllBranchesOfAMatchingCondition) {
  Parse("cproc main { predicate a && b; }");
  AddFile("x.pp", "void main() { int a, b, x; if (a && b) x = 1; if (a) x = 2; }");
  Database::ComputeProcInfos();
  ContLocExtractor x("main");
  Database::procInfos.at("main").body.Apply(x);
  std::vector<bool> useful;
  for (const ContLoc* l : Database::procInfos.at("main").GetContLocs())
    if (l->GetLocType() == ContLoc::BRANCH) useful.push_back(l->useful);
  EXPECT_EQ(useful, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace test
}  // namespace zorva
