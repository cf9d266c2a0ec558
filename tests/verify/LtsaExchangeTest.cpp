// The LTSA exchange: the FSP text of a component, the property and
// composition text around it, and the reading of the tool's answer,
// malformed answers included.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ComponentFixture.h"
#include "FakeComponent.h"
#include "LtsaChecker.h"
#include "ModelExtractor.h"

namespace zorva {
namespace test {
namespace {

// text with every "{key}" replaced by its value.
std::string Fill(std::string text, const std::map<std::string, int>& values) {
  // Each search resumes at the start of the number just inserted, and a decimal number holds no
  // brace, so the loop ends. Braces that enclose no known key stay: with a = 7, "+ {act_{a} }"
  // becomes "+ {act_7 }", which the alphabet goldens rely on.
  for (const auto& [key, value] : values) {
    const std::string k = "{" + key + "}";
    for (size_t p = text.find(k); p != std::string::npos; p = text.find(k, p))
      text.replace(p, k.size(), std::to_string(value));
  }
  return text;
}

// A state's name in the FSP text: its creation serial.
std::string Ptr(const ImplState* s) { return std::to_string(s->GetSerial()); }

// ------------------------------------------------- FSP text of a component

class ComponentFsp : public WithComponents<RealProverTest> {
 protected:
  // Standard output is captured only to keep the extractor's messages out of the test log. The
  // captured text has to be fetched even though it is dropped, since that call ends the capture,
  // and googletest aborts when a second capture of the same stream starts inside the first.
  static void Extract() {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ModelExtractor::Run(false));
    testing::internal::GetCapturedStdout();
  }
  // What OutputFsp writes on standard error; out gets standard output.
  static std::string Fsp(const ProcManager& pm, std::string* out = nullptr) {
    // Both streams are captured for the length of this one call, so a caller must not hold a
    // capture of its own here. Both are released before the return, which lets a test call this
    // repeatedly.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pm.OutputFsp();
    std::string err = testing::internal::GetCapturedStderr();
    std::string o = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = o;
    return err;
  }
  // text with each state identity of pm replaced by S<position in
  // allImplStates>; any other identity becomes "?".
  static std::string Named(const ProcManager& pm, const std::string& text) {
    // Serials depend on how many states were created earlier, so a golden text can't contain them.
    // Positions can be written down: if serial 41 is at position 0 and 97 belongs to no state of
    // pm, "State_41 -> State_97" becomes "State_S0 -> State_?".
    std::map<std::string, std::string> names;
    int k = 0;
    for (const ImplState* s : pm.allImplStates) names[Ptr(s)] = "S" + std::to_string(k++);
    std::string r;
    const std::regex id("State_([0-9]+)");
    // Marks the end of the part already copied. Each match first appends the untouched text since
    // the previous match, then the new name.
    auto last = text.cbegin();
    for (std::sregex_iterator m(text.begin(), text.end(), id), end; m != end; ++m) {
      r.append(last, (*m)[0].first);
      auto n = names.find((*m)[1].str());
      r += "State_" + (n == names.end() ? std::string("?") : n->second);
      last = (*m)[0].second;
    }
    // The text behind the last match, or the whole text when nothing matched.
    r.append(last, text.cend());
    return r;
  }
  static int Eps(int i) { return ActionManager::GetProcEpsilonAction(i).GetIndex(); }
  // Walks from the beginning, and k must be below the number of states, since the iterator is
  // dereferenced without a check. Tests assert the size before they ask for a position.
  static const ImplState* StateAt(const ProcManager& pm, size_t k) {
    auto it = pm.allImplStates.begin();
    std::advance(it, static_cast<long>(k));
    return *it;
  }
};

const char kBranchProgram[] = "int g; void main() { int x; if (g > 0) x = 1; }";
const char kOneSpec[] = "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {1}, Spec; }\n";

// Two initial states at the branch (g > 0 and g < 1); silent steps are
// shortcut, so every state returns to the final state, which stops.
TEST_F(ComponentFsp, BranchingComponentGolden) {
  ProcManager& pm = Build(kBranchProgram, kOneSpec);
  // The seed has to be in place before Extract, because extraction builds the states whose number
  // and order the golden text fixes.
  pm.SetSeedBranches({Branch(pm, "g > 0")});
  Extract();
  // Fatal checks: StateAt(pm, 4) would step past the end of a smaller set, and the golden text
  // below takes S4 to be the state at the final location.
  ASSERT_EQ(pm.allImplStates.size(), 6u);
  ASSERT_EQ(StateAt(pm, 4)->GetContLoc(), pm.finalLoc);
  std::string out;
  const std::string err = Fsp(pm, &out);
  const int bang = ActionManager::GetBangReturnAction().GetIndex();
  // The golden covers the complete text: both initial states as choices of INIT_1, then a
  // definition for each of the six states, also for S2, S3 and S5, which no initial move reaches.
  // Commas separate the definitions and one period closes the last. The action indices are filled
  // in at run time because they depend on registration.
  EXPECT_EQ(Named(pm, err),
            Fill("INIT_1 = ( initial_act_{e} -> State_S0 | initial_act_{e} -> State_S1 ),\n"
                 "State_S0 = ( act_{r} -> State_S4 ),\n"
                 "State_S1 = ( act_{r} -> State_S4 ),\n"
                 "State_S2 = ( act_{r} -> State_S4 ),\n"
                 "State_S3 = ( act_{r} -> State_S4 ),\n"
                 "State_S4 = ( act_{e} -> STOP ),\n"
                 "State_S5 = ( act_{r} -> State_S4 ).\n\n",
                 {{"e", Eps(0)}, {"r", bang}}))
      << err;
  // Echoed at level 2, and only there.
  EXPECT_EQ(out, err);
  Database::VERBOSITY_LEVEL = 1;
  // Fsp assigns out on every call, so the echo of the first call can't survive into this check.
  Fsp(pm, &out);
  EXPECT_EQ(out, "");
}

// With no states the text must still be a complete process. INIT_1 does its epsilon action and
// stops, and the closing period follows at once because no state definitions come after it.
TEST_F(ComponentFsp, ComponentWithoutInitialStatesStopsAtOnce) {
  ProcManager& pm = Build("void main() { int x; x = 1; }",
                          "Spec = (a -> Spec).\ncprog prog = main { abstract abs1, {0}, Spec; }\n");
  Extract();
  ASSERT_TRUE(pm.allImplStates.empty());
  EXPECT_EQ(Fsp(pm), Fill("INIT_1 = ( initial_act_{e} -> STOP ).\n\n", {{"e", Eps(0)}}));
}

// Choices in action order, a complement with its minus sign, targets in
// state order within one action.
TEST_F(ComponentFsp, ChoicesFollowActionThenStateOrder) {
  ProcManager& pm = Build(kBranchProgram, kOneSpec);
  pm.SetSeedBranches({Branch(pm, "g > 0")});
  Extract();
  ASSERT_EQ(pm.allImplStates.size(), 6u);
  // The extracted successors of S0 are replaced by hand, which gives one state several actions and
  // several targets. They are stored at the location under the state's spec info string, so
  // removal and insertion must use the same key.
  const ImplState* s0 = StateAt(pm, 0);
  ContLoc* loc = s0->GetContLoc();
  const std::string key = s0->GetSpecInfoStr();
  ASSERT_TRUE(loc->HasSuccsAndActions(key));
  // The copy keeps the list of moves to remove independent of the stored map that this call takes
  // them from.
  loc->RemSuccsAndActions(key, ImplSuccMap(loc->GetSuccsAndActions(key)));
  const Action bang = ActionManager::GetBangReturnAction();
  // What other components observe of a write to g.
  const Action observed = Action(Id("g"), C(1)).Complement();
  // A complement has a negative index, so it sorts ahead of the return action. The expected text
  // spells the minus sign itself and fills in the negated index: for index -9, w is 9 and
  // "act_-{w}" becomes "act_-9".
  ASSERT_LT(observed.GetIndex(), 0);
  ImplSuccMap injected;
  // Inserted in the reverse of the expected order, the return action first and S3 before S2, so
  // the expected text can't come about by following insertion order.
  injected[bang].insert(StateAt(pm, 4));
  injected[observed].insert(StateAt(pm, 3));
  injected[observed].insert(StateAt(pm, 2));
  loc->AddSuccsAndActions(key, injected);
  const std::string text = Named(pm, Fsp(pm));
  // The leading comma and the closing parenthesis frame the whole definition of S0, so a leftover
  // extracted move or an extra choice makes the search fail.
  EXPECT_NE(text.find(Fill(",\nState_S0 = ( act_-{w} -> State_S2 | act_-{w} -> State_S3 | "
                           "act_{r} -> State_S4 ),\n",
                           {{"r", bang.GetIndex()}, {"w", -observed.GetIndex()}})),
            std::string::npos)
      << text;
}

TEST_F(ComponentFsp, EachComponentNamesItsOwnInitialProcessAndEpsilon) {
  Build("void main() { int x; x = 1; }\nvoid other() { int y; y = 2; }",
        "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n");
  Extract();
  // If both epsilons had the same index, the checks in the loop could not tell one component's
  // action from the other's.
  ASSERT_NE(Eps(0), Eps(1));
  std::set<std::string> ids;
  size_t states = 0;
  for (size_t i = 0; i < 2; ++i) {
    const ProcManager& pm = Comp(i);
    ASSERT_FALSE(pm.allImplStates.empty());
    states += pm.allImplStates.size();
    const std::string text = Fsp(pm);
    // Components count from 0 and INIT processes from 1: for i = 1 and an epsilon index of 9 the
    // text must begin with "INIT_2 = ( initial_act_9 -> State_". The name of the state is left
    // open.
    const std::string head = Fill("INIT_{i} = ( initial_act_{e} -> State_",
                                  {{"i", static_cast<int>(i) + 1}, {"e", Eps(static_cast<int>(i))}});
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The state without successors does this component's epsilon action.
    EXPECT_NE(text.find(Fill(" = ( act_{e} -> STOP )", {{"e", Eps(static_cast<int>(i))}})),
              std::string::npos)
        << text;
    // Named turns a serial from the other component into "?", so this shows that the text refers
    // to no state outside its own component.
    EXPECT_EQ(Named(pm, text).find("State_?"), std::string::npos) << text;
    // A set drops duplicates, so its size equals the sum of the state counts only if no serial
    // occurs twice. Two components of four states sharing one serial would give 7 against 8.
    for (const ImplState* s : pm.allImplStates) ids.insert(Ptr(s));
  }
  // Process names are unique over the run.
  EXPECT_EQ(ids.size(), states);
}

// ------------------------------------------------- property and composition

// A component whose model text is a marker.
class MarkerComponent : public FakeComponent {
 public:
  using FakeComponent::FakeComponent;
  // The marker goes to standard error, the stream the model text is written to, so a golden shows
  // where each component's model stands relative to the property.
  void OutputFsp() const override { std::fputs(("<model " + name + ">\n").c_str(), stderr); }
};

// "#n" is the action of index n, any other text a named action.
Action Act(const std::string& name) {
  // Builds the action straight from its index, "#4" giving index 4, so a test can use an index
  // without knowing a name for it. The rest of the text must be a number, or std::stoi throws.
  if (name[0] == '#') return Action(static_cast<short>(std::stoi(name.substr(1))));
  return Action(name);
}

// Runs the checker's static functions on hand-made components and properties. The checker and the
// database keep their state in static members, so the fixture copies that state when it is
// constructed, before SetUp changes anything, and TearDown puts it back, also after a fatal
// assertion. Components and Spec fill the database, Written captures what WriteModel sends out,
// and the answer tests feed ReadAnswer or Run from a stream.
class Exchange : public testing::Test {
 protected:
  std::vector<Component*> savedComps = Database::components;
  decltype(Database::specLtsCache) savedCache = Database::specLtsCache;
  int savedVerbosity = Database::VERBOSITY_LEVEL;
  std::string savedSpec = LtsaChecker::specName;
  // Owns the components, while the database holds plain pointers to them. TearDown restores the
  // database's list before this member is destroyed.
  std::vector<std::unique_ptr<MarkerComponent>> comps;

  static void SetUpTestSuite() {
    // Registered in this order, so that a < b < c in action order.
    for (const char* n : {"a", "b", "c"}) Action{std::string(n)};
  }
  void SetUp() override {
    Database::VERBOSITY_LEVEL = 1;
    LtsaChecker::ces.clear();
  }
  void TearDown() override {
    Database::components = savedComps;
    Database::specLtsCache = savedCache;
    Database::VERBOSITY_LEVEL = savedVerbosity;
    LtsaChecker::specName = savedSpec;
    LtsaChecker::ces.clear();
  }

  void Components(int n) {
    Database::components.clear();
    for (int i = 0; i < n; ++i) {
      comps.emplace_back(new MarkerComponent(i, "P" + std::to_string(i)));
      Database::components.push_back(comps.back().get());
    }
  }
  // The property process Spec.
  void Spec(const std::set<std::string>& states,
            const std::vector<std::tuple<std::string, std::string, std::string>>& trans,
            const std::vector<std::string>& acts) {
    // Moves are given as (from, action, to), but LtsTrans takes the target before the action. They
    // end up in a set, so the order in a test's list has no influence on the output.
    std::set<LtsTrans> t;
    for (const auto& [from, act, to] : trans) t.insert(LtsTrans(from, to, Act(act)));
    std::set<Action> a;
    for (const std::string& n : acts) a.insert(Act(n));
    LtsInfo l("Spec", states, a, t);
    // The number is the position the entry is about to get, so it is taken before the push, which
    // stores a copy.
    l.specInfo = static_cast<short>(Database::specLtsCache.size());
    Database::specLtsCache.push_back(l);
    LtsaChecker::specName = "Spec";
  }
  static std::map<std::string, int> Indices() {
    // Looked up at run time, since the indices depend on which actions were registered before this
    // suite.
    return {{"a", Act("a").GetIndex()}, {"b", Act("b").GetIndex()}, {"c", Act("c").GetIndex()}};
  }
  // Standard error of WriteModel; out gets standard output.
  static std::string Written(std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LtsaChecker::WriteModel();
    std::string err = testing::internal::GetCapturedStderr();
    std::string o = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = o;
    return err;
  }
};

TEST_F(Exchange, PropertyAndCompositionGoldens) {
  struct Case {
    const char* what;
    int components;
    std::set<std::string> states;
    std::vector<std::tuple<std::string, std::string, std::string>> trans;
    std::vector<std::string> acts;
    const char* text;
  };
  // Moves are sorted by target name in character order, not by action: Z writes c -> STOP before a
  // -> Spec because 'T' sorts before 'p'. The alphabet follows action order, so {"c", "b", "a"}
  // comes out as a, b, c. Spaces count as well: a definition with moves ends in ") ", one without
  // moves in ")".
  const Case cases[] = {
      {"error move, a state without moves, STOP and ERROR undefined, two components",
       2,
       {"Spec", "P", "STOP", "ERROR"},
       {{"Spec", "#4", "ERROR"}, {"Spec", "a", "P"}},
       {"#4", "a"},
       "<model P0>\n<model P1>\n"
       "property State_Spec = ( act_4 -> ERROR | act_{a} -> State_P ) ,\n"
       "State_P = ( STOP )\n + {act_4 , act_{a} }.\n\n"
       "|| M1 = (INIT_1).\n|| M2 = (INIT_2).\n|| P1 = (State_Spec).\nEND_ZORVA_OUTPUT\n"},
      {"empty alphabet",
       1,
       {"Spec"},
       {},
       {},
       "<model P0>\nproperty State_Spec = ( STOP )\n + {}.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\nEND_ZORVA_OUTPUT\n"},
      {"own state first, then name order; moves in target order",
       1,
       {"A", "Spec", "STOP", "Z"},
       {{"Spec", "a", "A"}, {"A", "b", "Z"}, {"Z", "a", "Spec"}, {"Z", "c", "STOP"}},
       {"c", "b", "a"},
       "<model P0>\n"
       "property State_Spec = ( act_{a} -> State_A ) ,\n"
       "State_A = ( act_{b} -> State_Z ) ,\n"
       "State_Z = ( act_{c} -> STOP | act_{a} -> State_Spec ) \n"
       " + {act_{a} , act_{b} , act_{c} }.\n\n"
       "|| M1 = (INIT_1).\n|| P1 = (State_Spec).\nEND_ZORVA_OUTPUT\n"},
      {"no components; only the final states after the last definition",
       0,
       {"Spec", "ERROR", "STOP"},
       {{"Spec", "a", "STOP"}, {"Spec", "b", "ERROR"}},
       {"a"},
       "property State_Spec = ( act_{b} -> ERROR | act_{a} -> STOP ) \n + {act_{a} }.\n\n"
       "|| P1 = (State_Spec).\nEND_ZORVA_OUTPUT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the property of the previous case. Otherwise several entries named Spec would pile up
    // and the lookup by name could meet an old one.
    Database::specLtsCache = savedCache;
    // Destroys the previous components while the database still lists them. Components then clears
    // that list without following its pointers.
    comps.clear();
    Components(c.components);
    Spec(c.states, c.trans, c.acts);
    EXPECT_EQ(Written(), Fill(c.text, Indices()));
  }
}

TEST_F(Exchange, LevelTwoEchoesTheSeparatorsAndTheClosingLines) {
  Components(2);
  Spec({"Spec", "P", "STOP"}, {{"Spec", "a", "P"}}, {"a"});
  std::string out;
  Written(&out);
  EXPECT_EQ(out, "");
  Database::VERBOSITY_LEVEL = 2;
  Written(&out);
  // The echo is made of fragments: ",\n" from between the definitions of Spec and P, "\n + {" from
  // before the alphabet, then the closing lines in full. The models, the definitions and the
  // actions of the alphabet go to standard error alone.
  EXPECT_EQ(out,
            ",\n\n + {|| M1 = (INIT_1).\n|| M2 = (INIT_2).\n|| P1 = (State_Spec).\n"
            "END_ZORVA_OUTPUT\n");
}

// Without a property name (reachability without --trace) the models go
// out and the lookup then ends the run.
TEST_F(Exchange, MissingPropertyStopsAfterTheModels) {
  Components(1);
  LtsaChecker::specName.clear();
  // The statement runs in a child process, so ending the run leaves the test program alive. An
  // exit test matches standard error only, hence the dup2 that sends standard output there too.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        LtsaChecker::WriteModel();
      },
      testing::ExitedWithCode(1),
      "<model P0>\n.*ERROR: undefined FSP process or LTL formula  \\.\\.\\.\n");
}

// ------------------------------------------------- the answer

// A stream holding text.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> Stream(const std::string& text) {
  // A real temporary file rather than a memory buffer, because the Run test needs a descriptor to
  // put in place of standard input. It is closed, and thereby removed, when the owner goes out of
  // scope.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
  std::fputs(text.c_str(), f.get());
  // Needed between writing and reading the same stream. It also flushes the text to the file and
  // puts the offset at 0, so a reader that uses just the descriptor sees everything.
  std::rewind(f.get());
  return f;
}

std::vector<std::vector<short>> Ces() {
  // Keeps two results apart: no counterexample gives an empty list, while a counterexample without
  // actions gives a list holding one empty list.
  std::vector<std::vector<short>> r;
  for (const auto& ce : LtsaChecker::ces) {
    r.emplace_back();
    for (const Action& a : ce) r.back().push_back(a.GetIndex());
  }
  return r;
}

TEST_F(Exchange, AnswersAreRead) {
  ASSERT_GE(ActionManager::GetActionCount(), 7);
  struct Case {
    std::string input;
    bool holds;
    std::vector<std::vector<short>> ces;
  };
  // Tokens may be separated by any white space, and the last needs no newline. In the third case
  // initial_act_2 is skipped and 5, 7 remain; act_007 reads as 7. The long token has 8 + 4088 =
  // 4096 characters, the greatest length accepted.
  const Case cases[] = {
      {"LTSA_PROPERTY_HOLDS\n", true, {}},
      {"\n\t LTSA_PROPERTY_HOLDS", true, {}},
      {"LTSA_PROPERTY_DOES_NOT_HOLD\ninitial_act_2 act_5 act_7 END_COUNTEREXAMPLE\n", false, {{5, 7}}},
      // Every token holding initial_ is skipped, wherever it stands.
      {"LTSA_PROPERTY_DOES_NOT_HOLD act_3 xinitial_y act_3 act_007\nEND_COUNTEREXAMPLE", false,
       {{3, 3, 7}}},
      {"LTSA_PROPERTY_DOES_NOT_HOLD END_COUNTEREXAMPLE\n", false, {{}}},
      {"LTSA_PROPERTY_DOES_NOT_HOLD initial_" + std::string(4088, 'x') + " END_COUNTEREXAMPLE",
       false, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 80));
    // ReadAnswer is called without Run here, so the test empties the list itself between cases.
    LtsaChecker::ces.clear();
    auto in = Stream(c.input);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LtsaChecker::ReadAnswer(in.get()), c.holds);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Ces(), c.ces);
  }
}

TEST_F(Exchange, AnswerMessagesAtLevelTwo) {
  Database::VERBOSITY_LEVEL = 2;
  auto in = Stream("LTSA_PROPERTY_DOES_NOT_HOLD act_5 END_COUNTEREXAMPLE LTSA_PROPERTY_HOLDS\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(LtsaChecker::ReadAnswer(in.get()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "read action " + Action(static_cast<short>(5)).ToString() + "\ndone reading ce ...\n");
  // The next exchange reads on where the last one stopped.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(LtsaChecker::ReadAnswer(in.get()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LTSA said ERROR state unreachable ...\n");
}

TEST_F(Exchange, ProtocolErrorsEndTheRun) {
  const std::string count = std::to_string(ActionManager::GetActionCount());
  const std::string fails = "LTSA_PROPERTY_DOES_NOT_HOLD ";
  // The bad numbers fail in different ways: 0 lies below the first index, 40000 exceeds a short,
  // and twenty digits exceed a 64-bit integer. Appending 1 to the action count gives an
  // unregistered index, for example 121 for a count of 12. Negative indices occur in model text
  // but are refused in an answer. 4097 characters is one more than the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"MAYBE\n", "unknown verdict \"MAYBE\""},
      {"LTSA_PROPERTY_HOLDS_\n", "unknown verdict \"LTSA_PROPERTY_HOLDS_\""},
      {"", "end of input before the verdict"},
      {" \n\t\n", "end of input before the verdict"},
      {fails, "end of input before END_COUNTEREXAMPLE"},
      {fails + "act_5 act_7", "end of input before END_COUNTEREXAMPLE"},
      {std::string(5000, 'L'), "a token longer than 4096 characters"},
      {std::string(4097, 'L'), "a token longer than 4096 characters"},
      {fails + "act_5 " + std::string(5000, '1') + " END_COUNTEREXAMPLE",
       "a token longer than 4096 characters"},
      {fails + "act_0 END_COUNTEREXAMPLE", "counterexample token \"act_0\" is not act_"},
      {fails + "act_40000 END_COUNTEREXAMPLE", "counterexample token \"act_40000\""},
      {fails + "act_" + count + "1 END_COUNTEREXAMPLE", "counterexample token \"act_" + count},
      {fails + "act_x END_COUNTEREXAMPLE", "counterexample token \"act_x\""},
      {fails + "act_ END_COUNTEREXAMPLE", "counterexample token \"act_\""},
      {fails + "act_-4 END_COUNTEREXAMPLE", "counterexample token \"act_-4\""},
      {fails + "act_5x END_COUNTEREXAMPLE", "counterexample token \"act_5x\""},
      {fails + "5 END_COUNTEREXAMPLE", "counterexample token \"5\""},
      {fails + "act_99999999999999999999 END_COUNTEREXAMPLE", "counterexample token"},
  };
  for (const auto& [input, what] : cases) {
    SCOPED_TRACE(input.substr(0, 80));
    EXPECT_EXIT(
        {
          dup2(2, 1);
          auto in = Stream(input);
          LtsaChecker::ReadAnswer(in.get());
        },
        testing::ExitedWithCode(1), "ERROR: LTSA protocol error: " + what);
  }
}

// A shown token is cut short and made printable.
TEST_F(Exchange, ShownTokensAreShortAndPrintable) {
  // The token has 101 characters, of which 64 are shown: the control character as "?", then 63 of
  // the 100 Zs, then dots for the rest. The backslashes are there because the expected text is a
  // regular expression.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        auto in = Stream(std::string("\x01") + std::string(100, 'Z') + "\n");
        LtsaChecker::ReadAnswer(in.get());
      },
      testing::ExitedWithCode(1),
      "unknown verdict \"\\?" + std::string(63, 'Z') + "\\.\\.\\.\" \\.\\.\\.\n");
}

// Run on standard input: the last counterexample is dropped first.
TEST_F(Exchange, RunEmptiesTheCounterexamplesThenExchanges) {
  Components(1);
  Spec({"Spec"}, {}, {});
  const struct {
    const char* answer;
    bool holds;
    std::vector<std::vector<short>> ces;
  } cases[] = {
      {"LTSA_PROPERTY_HOLDS\n", true, {}},
      {"LTSA_PROPERTY_DOES_NOT_HOLD act_6 END_COUNTEREXAMPLE\n", false, {{6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Two stale counterexamples go in first. If Run kept them, the first case would not end with
    // an empty list, nor the second with exactly {{6}}.
    LtsaChecker::ces = {{Act("a")}, {Act("b")}};
    auto in = Stream(c.answer);
    // Descriptor 0 is swapped for the answer file, and this duplicate is what restores it
    // afterwards.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fileno(in.get()), 0), 0);
    // An end-of-file mark left on stdin by earlier reading would outlast the change of descriptor
    // and could make the next read fail at once. The same is done after the restore, for whoever
    // reads next.
    std::clearerr(stdin);
    testing::internal::CaptureStderr();
    const bool holds = LtsaChecker::Run();
    const std::string err = testing::internal::GetCapturedStderr();
    dup2(saved, 0);
    close(saved);
    std::clearerr(stdin);
    EXPECT_EQ(holds, c.holds);
    EXPECT_EQ(Ces(), c.ces);
    // 11 is the length of "<model P0>\n", so this checks that the model comes first in the output.
    EXPECT_EQ(err.compare(0, 11, "<model P0>\n"), 0) << err;
    EXPECT_NE(err.find("END_ZORVA_OUTPUT\n"), std::string::npos) << err;
  }
}

// A tool that closed its ends: the writes fail quietly (no signal, no
// hang) and the read meets end of input.
TEST_F(Exchange, ClosedPeerEndsWithAProtocolError) {
  Components(2);
  Spec({"Spec", "P"}, {{"Spec", "a", "P"}}, {"a"});
  // In the child, standard error becomes a pipe whose read end is closed, and ignoring SIGPIPE
  // turns the fatal signal into a failed write. The original standard error is duplicated before
  // it is replaced and becomes standard output, so the message still reaches the exit test.
  // /dev/null supplies the immediate end of input. Exit code 3 sets a failed pipe call apart from
  // the expected 1.
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_IGN);
        const int report = dup(2);
        int p[2];
        if (pipe(p) != 0) _exit(3);
        close(p[0]);
        dup2(p[1], 2);
        dup2(report, 1);
        std::FILE* none = std::fopen("/dev/null", "r");
        dup2(fileno(none), 0);
        std::clearerr(stdin);
        LtsaChecker::Run();
      },
      testing::ExitedWithCode(1), "ERROR: LTSA protocol error: end of input before the verdict");
}

}  // namespace
}  // namespace test
}  // namespace zorva
