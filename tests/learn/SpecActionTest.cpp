// Which action names may go into a generated specification file, checked
// against the specification grammar itself.
#include <string>
#include <vector>

#include "DFA.h"
#include "FspInfo.h"
#include "LearnTestUtil.h"
#include "LtsTrans.h"
#include "SpecAction.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

// The rows of this type drive two checks: IsSpecAction must answer ok for each name, and the names
// marked ok are then put into small processes and read by the grammar. A form that the predicate
// accepts but the grammar refuses therefore fails the second check. The remaining tests write a
// whole automaton to a file and parse it, and check that a refused action ends the program.
struct NameCase {
  const char* name;
  bool ok;
};

// The near misses pin the rule down: ch![] passes but ch!![] does not, P1::return passes but a
// bare return does not, and P1::xy::z passes but P1::x::y does not. Keep such pairs together when
// a form is added.
const std::vector<NameCase> kNames = {
    {"lock", true},          {"epsilon", true},       {"a1_b2", true},
    {"Ab::lock", true},      {"P1::xy::z", true},      {"P1::return", true},
    {"ch![x,y]", true},      {"ch![]", true},         {"ch?[a]", true},
    {"ch?[]", true},         {"ch!![x]", true},       {"P1::ch![x+1,(y)]", true},
    {"return{}", true},      {"return{x+1}", true},   {"return{f(a,b)}", true},
    {"{x=[y]}", true},       {"{a[i]=[b.c]}", true},  {"{p->f=[1]}", true},
    {"ch![a->b]", true},     {"return{x|y}", true},
    // Not one action.
    {"", false},             {"Lock", false},         {"_x", false},
    {"1a", false},           {"a b", false},          {"a\nb", false},
    {"a\tb", false},         {"a.b", false},          {"a,b", false},
    {"a|b", false},          {"a(b)", false},         {"a+b", false},
    {"a->b", false},         {"a::b", false},          {"P1::x::y", false},         {"Ab::Cd", false},
    {"return", false},       {"set", false},          {"when", false},
    {"cproc", false},        {"epsilon_1", false},    {"invalid_ptr_deref", false},
    {"ch!!", false},         {"ch!![]", false},       {"ch!", false},
    {"ch![x", false},        {"ch![x]]", false},      {"ch![x)]", false},
    {"ch![x]y", false},      {"ch!=[x]", false},      {"return{", false},
    {"return{}x", false},    {"return { x}", false},  {"return{x]}", false},
    {"{x=[y]", false},       {"{x=y}", false},        {"{=[y]}", false},
    {"{x=[]}", false},       {"{x=[y]}z", false},     {"ch![/*]", false},
    {"ch![a//b]", false},    {"ch![<:]", false},      {"ch!['a']", false},
    {"ch![\"s\"]", false},   {"a\\b", false},         {"caf\xc3\xa9", false},
};

TEST(SpecActions, NamesThatReadBackAsOneAction) {
  for (const NameCase& c : kNames)
    EXPECT_EQ(IsSpecAction(c.name), c.ok) << "[" << c.name << "]";
}

using SpecActionGrammar = SpecTest;

// Every accepted name, written as a process step, reads back as exactly
// one transition, and is read in an alphabet extension.
TEST_F(SpecActionGrammar, AcceptedNamesParseAsOneStep) {
  // Counts accepted names only, so each gets its own process: lock gives "LearnName0 = (lock ->
  // STOP)." and epsilon gives LearnName1.
  int k = 0;
  for (const NameCase& c : kNames) {
    if (!c.ok) continue;
    std::string proc = "LearnName" + std::to_string(k++);
    std::string text = proc + " = (" + c.name + " -> STOP).";
    bool ok = false;
    std::string out = Spec(text, &ok);
    ASSERT_TRUE(ok) << text << "\n" << out;
    int steps = 0;
    // The exact match on initState keeps other processes out of the count, even one whose name
    // merely begins with the same text, such as LearnName10 beside LearnName1.
    for (const LtsTrans& t : Database::fspInfo.trans)
      if (t.initState == proc) {
        ++steps;
        EXPECT_EQ(t.finalState, "STOP") << text;
      }
    EXPECT_EQ(steps, 1) << text;
    // The same name in an alphabet extension, as the membership file has.
    std::string ext = proc + "x = (" + c.name + " -> return{} -> STOP)+{" + c.name +
                      ",epsilon}.";
    // For epsilon the extension reads +{epsilon,epsilon}, so a repeated name in the set has to
    // parse as well.
    out = Spec(ext, &ok);
    EXPECT_TRUE(ok) << ext << "\n" << out;
  }
}

// The writer is given only a suffix and its file is read back by a relative name, so each test
// runs inside its own new directory under /tmp.
class WrittenCandidate : public SpecTest {
 protected:
  std::string home, dir;
  void SetUp() override {
    SpecTest::SetUp();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    home = buf;
    char templ[] = "/tmp/learn_spec_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Leaves the directory before deleting it; otherwise the process would stay in a removed
    // directory and a later getcwd would fail.
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::filesystem::remove_all(dir);
    SpecTest::TearDown();
  }
};

TEST_F(WrittenCandidate, ParsesWithTheSpecificationGrammar) {
  DFA d;
  state s1 = d.addState(""), s2 = d.addState(""), s3 = d.addState("");
  d.addInitState(s1);
  d.finalStates() = {s2, s3};
  d.new_trans(s1, s2, "lock");
  // This move is missing from the expected text: it leads to s1, which is not a final state. T3,
  // which stands for s2, keeps only its step to T5.
  d.new_trans(s2, s1, "unlock");
  d.new_trans(s2, s3, "ch![x,y]");
  d.new_trans(s3, s3, "return{x}");
  d.new_trans(s3, s2, "{x=[y+1]}");
  d.writeToZorvaFiles("_Q");
  std::string spec = Slurp("_Q.spec");
  EXPECT_EQ(spec,
            "cproc do_Q {\n abstract {abs0, 1, Do_Q};\n}\n"
            "Do_Q = (lock -> T3 ).\n"
            "T1 = (lock -> T3 ).\n"
            "T3 = (ch![x,y] -> T5 ).\n"
            "T5 = (return{x} -> T5 | {x=[y+1]} -> T3 ).\n");
  Parse(spec);
}

TEST(SpecActions, RefusalIsFatal) {
  CheckSpecAction("ok");
  // EXPECT_EXIT runs the statement in a child process, so the exit with status 1 does not end the
  // test program.
  EXPECT_EXIT(Fatally([] { CheckSpecAction("a.b"); }), testing::ExitedWithCode(1),
              Lit("ERROR: action a.b cannot be written to a specification file ...\n"));
}

}  // namespace
}  // namespace test
}  // namespace zorva
