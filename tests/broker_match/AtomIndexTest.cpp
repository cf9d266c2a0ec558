// The batch evaluation of atoms through the per-attribute index agrees bit
// for bit with evaluating each atom on each publication.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MatchTestUtil.h"
#include "PelkoAtomicQueryIndex.h"

using namespace pelko;

namespace {

// Constants are passed as text whatever the type, so one table can mix int, double and string
// atoms.
PelkoAtomicQuery Atom(const std::string& var, int op, int type, const std::string& val) {
  PelkoAtomicQuery a;
  a.SetType((unsigned char)type);
  a.SetOp((unsigned char)op);
  a.SetVar(var);
  a.SetVal(val);
  return a;
}

// Rows from the index against EvaluateForPublication, atom by atom.
void ExpectAgree(const std::vector<PelkoAtomicQuery>& atoms,
                 const std::vector<std::unique_ptr<PelkoPublication>>& pubs, PelkoDatabase* db) {
  // The index gets the defaults of the same database that the direct evaluation uses; with
  // different ones, publications lacking an attribute would disagree.
  PelkoAtomicQueryIndex index(atoms, db->GetDefaultInt(), db->GetDefaultDbl(),
                              db->GetDefaultStr());
  // Row k is compared with atoms[k] below, so the index must keep one entry per atom, in order.
  ASSERT_EQ(atoms.size(), index.Size());
  std::vector<PelkoPublication*> ptrs;
  for (const auto& p : pubs) ptrs.push_back(p.get());
  std::vector<uint64_t> rows;
  // Batches of every width from 1 to 64 over the same publications.
  for (size_t width = 1; width <= 64; width = width < 8 ? width + 1 : width * 2) {
    // The widths used are 1 to 8, then 16, 32 and 64. The last batch is cut to what remains: 150
    // publications at width 64 give batches of 64, 64 and 22.
    for (size_t from = 0; from < ptrs.size(); from += width) {
      const int n = (int)std::min(width, ptrs.size() - from);
      // The same rows vector serves all batches, so results left over from the one before would
      // show up as mismatches.
      index.Evaluate(&ptrs[from], n, rows);
      ASSERT_EQ(atoms.size(), rows.size());
      for (size_t k = 0; k < atoms.size(); k++) {
        PelkoAtomicQuery atom(atoms[k]);
        for (int p = 0; p < n; p++) {
          const bool want = atom.EvaluateForPublication(ptrs[from + (size_t)p], db);
          // Bit p of a row stands for the publication at from + p: in the batch starting at 16,
          // bit 3 is publication 19.
          ASSERT_EQ(want, ((rows[k] >> p) & 1) != 0)
              << matchtest::Printed(atoms[k]) << " on «" << ptrs[from + (size_t)p]->GetPub()
              << "» (width " << width << ", position " << p << ")";
        }
        // A full batch has no bits beyond it, and shifting a 64-bit value by 64 is undefined, so
        // it is left out.
        if (n < 64) {
          ASSERT_EQ(0u, rows[k] >> n) << "bits beyond the batch";
        }
      }
    }
  }
}

// Atoms over few names and constants, so that equal constants, shared
// attributes, every operator with every type and the defaults all occur.
std::vector<PelkoAtomicQuery> RandomAtoms(std::mt19937& rng, int n) {
  const char* vars[] = {"a", "b", "c", "d"};
  const char* strs[] = {"", "a", "ab", "abc", "b", "bc", "default", "def", "ault", "x"};
  // The set drops equal atoms and sorts the rest, so the result may hold fewer than n.
  std::set<PelkoAtomicQuery> set;
  for (int i = 0; i < n; i++) {
    const int type = 1 + (int)(rng() % 3);
    // Relies on the twelve operators having consecutive values from EQ. Operators are drawn
    // without regard to the type, so pairs that do not fit together occur as well.
    const int op = EQ + (int)(rng() % 12);
    std::string val;
    // Integers run from -3 to 11 and doubles from -2.5 to 9.5 in halves, which are exact in binary
    // and survive the trip through text. The cast to int comes before the subtraction, which would
    // otherwise wrap around in unsigned arithmetic.
    if (type == ATTR_TYPE_INT) val = std::to_string((int)(rng() % 15) - 3);
    if (type == ATTR_TYPE_DBL) val = std::to_string(((int)(rng() % 25) - 5) * 0.5);
    if (type == ATTR_TYPE_STR) val = strs[rng() % 10];
    set.insert(Atom(vars[rng() % 4], op, type, val));
  }
  return std::vector<PelkoAtomicQuery>(set.begin(), set.end());
}

// Publications that carry each name as an int, a double, a string or not
// at all, with values around the constants and the defaults.
std::vector<std::unique_ptr<PelkoPublication>> RandomPubs(std::mt19937& rng, int n) {
  // No random atom names "zz", so publications also carry an attribute the index does not know.
  const char* vars[] = {"a", "b", "c", "d", "zz"};
  const char* strs[] = {"", "a", "ab", "abc", "abcd", "b", "bc", "default", "xabc", "ault"};
  std::vector<std::unique_ptr<PelkoPublication>> pubs;
  for (int i = 0; i < n; i++) {
    std::unique_ptr<PelkoPublication> p(new PelkoPublication);
    std::string text;
    for (const char* v : vars) {
      // Draws 3 and 4 add nothing, so a name is missing about two times in five and the defaults
      // come into play.
      switch (rng() % 5) {
        case 0: {
          // Values from -4 to 12, and doubles from -3.0 to 10.0, reach one step past the atoms'
          // constants at both ends.
          const int x = (int)(rng() % 17) - 4;
          p->GetIntAssigns()[v] = x;
          text += std::string(v) + " " + std::to_string(x) + " ";
          break;
        }
        case 1: {
          const double x = ((int)(rng() % 27) - 6) * 0.5;
          p->GetDblAssigns()[v] = x;
          text += std::string(v) + " " + std::to_string(x) + " ";
          break;
        }
        case 2: {
          const std::string x = strs[rng() % 10];
          p->GetStrAssigns()[v] = x;
          text += std::string(v) + " '" + x + "' ";
          break;
        }
        default: break;
      }
    }
    // The assignments were filled in directly, without parsing; the text serves to identify the
    // publication in a failure message.
    p->SetPub(text);
    pubs.push_back(std::move(p));
  }
  return pubs;
}

TEST(AtomIndex, AgreesWithEvaluationOnRandomAtomsAndPublications) {
  // The fixed seed makes a failure repeatable. All rounds draw from this one generator, so adding
  // or reordering draws changes the data of every later round.
  std::mt19937 rng(8108);
  struct Defaults {
    int i;
    double d;
    const char* s;
  } defaults[] = {{10, 10.0, "default"}, {0, -1.5, "ab"}, {-3, 2.5, ""}};
  for (const Defaults& def : defaults) {
    PelkoParams params;
    params.SetDefaultInt(def.i);
    params.SetDefaultDbl(def.d);
    params.SetDefaultStr(def.s);
    PelkoDatabase db(params);
    for (int round = 0; round < 6; round++) {
      // The rounds ask for 20, 80, 140, 200, 260 and 320 atoms.
      std::vector<PelkoAtomicQuery> atoms = RandomAtoms(rng, 20 + round * 60);
      std::vector<std::unique_ptr<PelkoPublication>> pubs = RandomPubs(rng, 150);
      SCOPED_TRACE("defaults " + std::to_string(def.i) + ", round " + std::to_string(round));
      ExpectAgree(atoms, pubs, &db);
    }
  }
}

TEST(AtomIndex, EdgeCasesOfTheEvaluation) {
  struct Case {
    const char* var;
    int op, type;
    const char* val;
  } cases[] = {
      {"x", GTH, ATTR_TYPE_INT, "5"},     {"x", EQ, ATTR_TYPE_INT, "3"},
      {"x", NEQ, ATTR_TYPE_INT, "3"},     {"x", LEQ, ATTR_TYPE_INT, "10"},
      {"x", GEQ, ATTR_TYPE_DBL, "3"},     {"x", LTH, ATTR_TYPE_DBL, "3"},
      {"x", EQ, ATTR_TYPE_DBL, "0"},      {"s", SUBSTR, ATTR_TYPE_STR, "abc"},
      {"s", SUPSTR, ATTR_TYPE_STR, "b"},  {"s", PREFIX, ATTR_TYPE_STR, "abc"},
      {"s", STARTS, ATTR_TYPE_STR, "ab"}, {"s", SUFFIX, ATTR_TYPE_STR, "abc"},
      {"s", ENDS, ATTR_TYPE_STR, "abc"},  {"s", LTH, ATTR_TYPE_STR, "b"},
      {"x", SUBSTR, ATTR_TYPE_INT, "5"},  {"s", NEQ, ATTR_TYPE_STR, "default"},
      {"s", EQ, ATTR_TYPE_STR, ""},       {"x", GTH, ATTR_TYPE_DBL, "-1"},
  };
  // Going through the set puts the atoms in their sort order, not in the order of the table.
  std::set<PelkoAtomicQuery> set;
  for (const Case& c : cases) set.insert(Atom(c.var, c.op, c.type, c.val));
  std::vector<PelkoAtomicQuery> atoms(set.begin(), set.end());
  std::vector<std::unique_ptr<PelkoPublication>> pubs;
  // The empty text leaves both attributes to the defaults, "x 3.0" and "x 3" differ only in type,
  // and -0.0 meets the constant 0, to which it compares equal.
  for (const char* text : {"", "x 7", "x 3.0", "x 3", "s 'ab'", "s ''", "s 'abcd'", "s 'abc'",
                           "s 'xabc'", "s 'bc'", "s 'ac'", "x -0.0 s 'default'", "x 10"}) {
    pubs.push_back(matchtest::MakePub(text));
    ASSERT_TRUE(pubs.back() != nullptr) << text;
  }
  // Values that no text gives: not-a-number and the extremes.
  std::unique_ptr<PelkoPublication> odd(new PelkoPublication);
  // Not-a-number is neither below 3 nor at least 3, so an index that derived one comparison by
  // negating the other would differ here.
  odd->GetDblAssigns()["x"] = std::nan("");
  pubs.push_back(std::move(odd));
  std::unique_ptr<PelkoPublication> big(new PelkoPublication);
  big->GetIntAssigns()["x"] = 2147483647;
  // The explicit length keeps the zero byte and the "c" after it; a plain literal would end at
  // "ab".
  big->GetStrAssigns()["s"] = std::string("ab\0c", 4);
  pubs.push_back(std::move(big));
  ExpectAgree(atoms, pubs, matchtest::TestDatabase());
}

TEST(AtomIndex, NoAtomsAndNoPublications) {
  std::vector<PelkoAtomicQuery> none;
  PelkoAtomicQueryIndex empty(none, 10, 10.0, "default");
  std::unique_ptr<PelkoPublication> pub = matchtest::MakePub("x 1");
  PelkoPublication* p = pub.get();
  // Starts with three stale values, so the test shows that Evaluate resizes the vector and does
  // not just write into it.
  std::vector<uint64_t> rows(3, 7);
  empty.Evaluate(&p, 1, rows);
  EXPECT_TRUE(rows.empty());
  std::vector<PelkoAtomicQuery> one{Atom("x", GTH, ATTR_TYPE_INT, "5")};
  PelkoAtomicQueryIndex index(one, 10, 10.0, "default");
  index.Evaluate(&p, 0, rows);
  // Without publications there is still one row per atom, with no bit set.
  EXPECT_EQ(std::vector<uint64_t>{0}, rows);
}

// Copies get stamps of their own, so a cache can tell a rebuilt vector of
// atoms from the one it indexed.
TEST(AtomIndex, EveryAtomObjectHasItsOwnStamp) {
  PelkoAtomicQuery a = Atom("x", EQ, ATTR_TYPE_INT, "1");
  PelkoAtomicQuery b(a);
  PelkoAtomicQuery c;
  c = a;
  // The vector holds two further copies, which makes five live objects. The last check shows that
  // equality ignores the stamp.
  std::vector<PelkoAtomicQuery> v{a, b};
  std::set<unsigned long long> stamps{a.GetStamp(), b.GetStamp(), c.GetStamp(), v[0].GetStamp(),
                                      v[1].GetStamp()};
  EXPECT_EQ(5u, stamps.size());
  EXPECT_TRUE(a == b && a == c);
}

}  // namespace
