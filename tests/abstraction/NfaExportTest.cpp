// A component's implementation states and transitions as an automaton:
// the action names, the initial states and the merge of equal texts.
#include <set>
#include <string>

#include "ComponentFixture.h"
#include "ImplState.h"
#include "ModelExtractor.h"
#include "NFA.h"

namespace zorva {
namespace test {
namespace {

TEST(NfaActionName, OwnEpsilonIsEmptyAndOtherNamesLoseTheirBlanks) {
  const Action assign(Id("P0::nfa_x"), C(5));
  struct {
    Action act;
    int comp;
    std::string want;
  } cases[] = {
      {ActionManager::GetProcEpsilonAction(1), 1, "epsilon"},
      {ActionManager::GetProcEpsilonAction(120), 120, "epsilon"},
      // Another component's epsilon is an ordinary action.
      {ActionManager::GetProcEpsilonAction(0), 1, "P0::epsilon"},
      {assign, 0, "{P0::nfa_x=[5]}"},
      {Action("nfa_lock"), 0, "nfa_lock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcManager::NfaActionName(c.act, c.comp), c.want) << c.act.ToString();
  }
  EXPECT_NE(assign.ToString().find(' '), std::string::npos) << "the case should hold blanks";
}

class NfaExportTest : public WithComponents<RealProverTest> {};

TEST_F(NfaExportTest, StatesAndTransitionsOfTheExtractedModel) {
  ProcManager& pm = Build("void main() { int x; x = 1; }",
                          "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ModelExtractor::Run(false));
  testing::internal::GetCapturedStdout();
  NFA nfa;
  testing::internal::CaptureStdout();
  pm.GetNFA(&nfa);
  std::string out = testing::internal::GetCapturedStdout();
  // One line per action of each state.
  std::set<std::string> texts;
  size_t lines = 0;
  for (const ImplState* s : pm.allImplStates) {
    texts.insert(s->ToString());
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    lines += m.size();
  }
  size_t pos = 0, seen = 0;
  while ((pos = out.find("action from zorva is: ", pos)) != std::string::npos) {
    ++seen;
    ++pos;
  }
  EXPECT_EQ(seen, lines) << out;
  EXPECT_NE(out.find("action from zorva is: return { ! }\n"), std::string::npos) << out;
  // The automaton's names have no blanks.
  EXPECT_EQ(nfa.I->alphabet.count("return{!}"), 1u);
  EXPECT_EQ(nfa.I->alphabet.count("return { ! }"), 0u);
  // States are named by their texts: equal texts are one state.
  EXPECT_EQ(nfa.I->nameToState.size(), texts.size());
  EXPECT_EQ(nfa.getInitStates().size(), 1u);
}

}  // namespace
}  // namespace test
}  // namespace zorva
