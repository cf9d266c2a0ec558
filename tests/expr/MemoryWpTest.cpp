// Weakest preconditions that respect memory: a write changes every lvalue
// that may denote the object written.
#include <gtest/gtest.h>

#include "ExprTestUtil.h"
#include "MemoryFacts.h"

namespace zorva {
namespace {

using namespace test;

Expr Deref(const Expr& e) { return U('*', e); }
Expr Addr(const Expr& e) { return U('&', e); }
Expr Elem(const std::string& a, const Expr& i) { return ExprManager::GetBrackExpr(Id(a), i); }
Expr Field(const Expr& s, const std::string& f) { return ExprManager::GetDotExpr(s, f); }
Expr Arrow(const Expr& p, const std::string& f) { return ExprManager::GetArrowExpr(p, f); }

// v, w and s have their address taken; u does not; a and b are arrays.
struct MemoryScope {
  MemoryScope() {
    MemoryFacts::Clear();
    ExprManager::ClearCaches();
    for (const char* n : {"v", "w", "s"}) {
      Expr e = Id(n);
      MemoryFacts::NoteAddressTaken(e.GetExpr());
    }
    MemoryFacts::NoteDeclared("a", true);
    MemoryFacts::NoteDeclared("b", true);
    MemoryFacts::NoteDeclared("q", false);
  }
  ~MemoryScope() {
    MemoryFacts::Clear();
    ExprManager::ClearCaches();
  }
};

struct Case {
  const char* what;
  Expr lhs, rhs, formula;
  const char* wp;
};

TEST(MemoryWp, WritesRewriteEveryLvalueThatMayDenoteTheObject) {
  MemoryScope scope;
  Expr p = Id("p"), q = Id("q"), v = Id("v"), w = Id("w"), u = Id("u"), s = Id("s");
  Expr i = Id("i"), j = Id("j");
  const Case cases[] = {
      {"a write through p may hit v", Deref(p), C(5), B(v, EQ, C(0)),
       "& v != p && v == 0"},
      {"a write to v may change *p", v, C(1), B(Deref(p), EQ, C(1)),
       "p == & v || p != & v && * p == 1"},
      {"two dereferences", Deref(p), C(5), B(Deref(q), '>', C(0)),
       "q == p || q != p && * q > 0"},
      {"elements of one array", Elem("a", i), C(5), B(Elem("a", j), EQ, C(0)),
       "j != i && a [ j ] == 0"},
      {"a field through a pointer", Arrow(p, "f"), C(3), B(Field(s, "f"), '<', C(0)),
       "& s != p && s . f < 0"},
      {"a pointer write is a plain substitution", p, Addr(w), B(Deref(p), EQ, C(2)), "w == 2"},
      {"a variable whose address is never taken", Deref(p), C(5), B(u, EQ, C(0)), "u == 0"},
      {"another array is another object", Elem("a", i), C(5), B(Elem("b", j), EQ, C(0)),
       "b [ j ] == 0"},
      {"an array element is no named variable", Elem("a", i), C(5), B(v, EQ, C(0)), "v == 0"},
      {"a pointer may point into an array", Deref(p), C(5), B(Elem("a", j), EQ, C(0)),
       "a + j != p && a [ j ] == 0"},
      {"different fields never overlap", Arrow(p, "f"), C(3), B(Field(s, "g"), '<', C(0)),
       "s . g < 0"},
      {"two named variables never overlap", v, C(1), B(w, EQ, C(0)), "w == 0"},
      {"the same index is the same element", Elem("a", i), C(5), B(Elem("a", i), EQ, C(0)),
       "0"},
      {"the address of a variable is not rewritten", v, C(1), B(Addr(v), EQ, p), "& v == p"},
      {"a pointer to a field hits the field, not the struct", Deref(p), C(5),
       B(Field(s, "g"), EQ, C(0)), "& s . g != p && s . g == 0"},
      {"the index that locates an element is read", i, C(2), B(Addr(Elem("a", i)), EQ, p),
       "& a [ 2 ] == p"},
      {"the address of an element is not rewritten", Elem("a", i), C(5),
       B(Addr(Elem("a", j)), EQ, p), "& a [ j ] == p"},
      {"the pointer that locates a field is read", q, Addr(s), B(Addr(Arrow(q, "f")), EQ, p),
       "& s . f == p"},
      {"the pointer under & * is read", q, Addr(w), B(Addr(Deref(q)), EQ, p), "& w == p"},
      {"innermost first: the pointer changes too", q, Addr(v), B(Deref(q), EQ, C(0)),
       "v == 0"},
      {"addresses of two variables differ", p, Addr(v), B(p, EQ, Addr(w)), "0"},
      {"a settled case folds away", p, Addr(w), B(B(Addr(w), EQ, p), AND, B(Deref(p), EQ, C(2))),
       "w == 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(T(ExprManager::ReplaceExprs({c.lhs}, {c.rhs}, c.formula)), c.wp) << c.what;
}

// &a[0] takes the address of an element: the array's name is still no
// object that a write through a pointer may hit, only its elements are.
TEST(MemoryWp, AnArrayNameIsNoObjectOfItsOwn) {
  MemoryScope scope;
  Expr p = Id("p");
  Expr first = Elem("a", C(0));
  MemoryFacts::NoteAddressTaken(first.GetExpr());
  EXPECT_EQ(T(ExprManager::ReplaceExprs({Deref(p)}, {C(5)}, B(Elem("a", C(1)), EQ, C(0)))),
            "a + 1 != p && a [ 1 ] == 0");
}

TEST(MemoryFacts, VariablesAndFunctions) {
  MemoryScope scope;
  MemoryFacts::NoteDeclared("fp", false);
  MemoryFacts::NoteDeclared("inc", false, true);
  MemoryFacts::NoteDeclared("both", false);
  MemoryFacts::NoteDeclared("both", false, true);
  EXPECT_TRUE(MemoryFacts::KnownVariable("fp"));
  EXPECT_TRUE(MemoryFacts::KnownVariable("P0::fp"));
  EXPECT_TRUE(MemoryFacts::KnownVariable("a"));
  EXPECT_FALSE(MemoryFacts::KnownVariable("inc"));
  EXPECT_FALSE(MemoryFacts::KnownVariable("both"));
  // A name never declared, as a procedure called without a prototype.
  EXPECT_FALSE(MemoryFacts::KnownVariable("lib"));
}

TEST(MemoryWp, AliasEntriesNarrowTheWrite) {
  MemoryScope scope;
  Expr p = Id("p"), v = Id("v"), w = Id("w");
  // An alias entry {*p, v}: the write is written as v too, and needs no case.
  MemoryFacts::NoteAliasTargets("* p", {"v"});
  EXPECT_EQ(T(ExprManager::ReplaceExprs({Deref(p), v}, {C(5), C(5)}, B(w, EQ, C(0)))), "w == 0");
  EXPECT_EQ(T(ExprManager::ReplaceExprs({Deref(p), v}, {C(5), C(5)}, B(v, EQ, C(0)))), "0");
  // Reading *p: only its targets may be what a write to a named variable hits.
  EXPECT_EQ(T(ExprManager::ReplaceExprs({w}, {C(1)}, B(Deref(p), EQ, C(1)))), "* p == 1");
}

TEST(MemoryWp, RenamingIgnoresMemory) {
  MemoryScope scope;
  Expr p = Id("p"), v = Id("v"), x = Id("x");
  EXPECT_EQ(T(ExprManager::ReplaceExprsFully({v}, {x}, B(Deref(p), EQ, Addr(v)))), "* p == & x");
}

TEST(MemoryWp, EquationsOfWritesSplitTheirCases) {
  MemoryScope scope;
  Expr p = Id("p"), v = Id("v"), t = Id("t");
  // t == *p after v = 1, evaluated before it.
  EXPECT_EQ(T(ExprManager::EquationBefore(t, {v}, {C(1)}, Deref(p))),
            "p == & v && t == 1 || p != & v && t == * p");
}

}  // namespace
}  // namespace zorva
