// The teacher's questions and the learning mode, with a stand-in checker
// (stub_checker.sh) that logs each run and answers from scripted files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AngluinLearn.h"
#include "ExitHandler.h"
#include "LearnTestUtil.h"
#include "NFA.h"
#include "Teacher.h"

namespace zorva {
namespace test {
namespace {

using Words = std::vector<std::string>;
using Result = SubstitutabilityResult;

// The argument lists of the three child runs as the stub logs them.
const char kMembershipArgs[] =
    "[--abstraction][abs0][--trace][_Mtr.spec][_M.spec][_tr.spec][_M.c.pp][_tr.c.pp]"
    "[--ceShowAct][--dataComm]";
// The brackets show where each argument begins and ends, so an argument that was split or joined
// on the way to the child would change the logged line.
const char kCandidateArgs[] =
    "[--abstraction][abs0][--trace][_MA.spec][_M.spec][_A.spec][_M.c.pp][_A.c.pp]"
    "[--ceShowAct][--dataComm]";
const char kCompatibilityArgs[] =
    "[--abstraction][abs0][--trace][_Mrest.spec][_A.spec][read_msg_queue.c.pp]"
    "[ipc_queue.c.pp][critical_section.c.pp][read_msg_queue.spec][ipc_queue.spec]"
    "[critical_section.spec][--ceShowAct][--dataComm]";
// The same arguments as in the logged form, joined by blanks behind the program name. The error
// and "no verdict" messages quote this text, so a changed option has to be changed in both forms.
const char kMembershipText[] =
    "zorva --abstraction abs0 --trace _Mtr.spec _M.spec _tr.spec _M.c.pp _tr.c.pp "
    "--ceShowAct --dataComm";
const char kCandidateText[] =
    "zorva --abstraction abs0 --trace _MA.spec _M.spec _A.spec _M.c.pp _A.c.pp "
    "--ceShowAct --dataComm";
const char kCompatibilityText[] =
    "zorva --abstraction abs0 --trace _Mrest.spec _A.spec read_msg_queue.c.pp "
    "ipc_queue.c.pp critical_section.c.pp read_msg_queue.spec ipc_queue.spec "
    "critical_section.spec --ceShowAct --dataComm";
// The fixed start of _tr.spec. Tests append the expected DoTr process and compare the whole file.
const char kTrHead[] = "cproc do_tr {\n abstract {abs0, 1, DoTr};\n}\n";

// Compared with LearningUserFiles() as a vector, so the order counts too. _tr.spec, _A.spec and
// _A.c.pp are not in it because the run writes them itself.
const Words kUserFiles = {"_Mtr.spec", "_M.spec", "_M.c.pp", "_tr.c.pp", "_MA.spec",
                          "_Mrest.spec", "read_msg_queue.c.pp", "ipc_queue.c.pp",
                          "critical_section.c.pp", "read_msg_queue.spec", "ipc_queue.spec",
                          "critical_section.spec"};

// A component automaton from (from, to, action) moves; state 1 is initial.
std::unique_ptr<NFA> Component(int states, const std::vector<std::tuple<int, int, const char*>>& moves) {
  // The caller owns the automaton and must keep it alive while a teacher uses it, since AddUnknown
  // gets only the raw pointer. The states are created before the moves, which refer to them by
  // number.
  std::unique_ptr<NFA> n(new NFA());
  Out([&] {
    for (int i = 1; i <= states; ++i) n->new_state("s" + std::to_string(i));
  });
  n->addInitState(1);
  for (const auto& m : moves) n->new_trans(std::get<0>(m), std::get<1>(m), std::get<2>(m));
  return n;
}

// lstat does not follow links, so a symbolic link counts as present even when its target is gone.
bool Exists(const std::string& f) {
  struct stat st;
  return lstat(f.c_str(), &st) == 0;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each search starts behind the previous match, so a part listed twice must occur twice. The
// ASSERT leaves only this helper; the calling test goes on with its other checks.
void ExpectInOrder(const std::string& out, const Words& parts, const std::string& what) {
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = out.find(p, at);
    ASSERT_NE(found, std::string::npos) << what << ": missing or out of order: " << p
                                        << "\n--- output:\n" << out;
    at = found + p.size();
  }
}

// A scratch directory whose child runs go to the stub.
class WithStub : public InScratchDir {
 protected:
  // The base class has to run first because it provides dir. checkerProgram is a global, and from
  // here on child runs start the copied script.
  void SetUp() override {
    InScratchDir::SetUp();
    std::filesystem::copy_file(LEARN_STUB_CHECKER, dir + "/stub.sh");
    ASSERT_EQ(chmod((dir + "/stub.sh").c_str(), 0755), 0);
    checkerProgram = dir + "/stub.sh";
  }
  void TearDown() override {
    // Set back before the directory goes away, or later tests would start a script that no longer
    // exists. /proc/self/exe is the running program itself.
    checkerProgram = "/proc/self/exe";
    InScratchDir::TearDown();
  }
  // Runs are numbered from 1, and this text serves that one run; runs without a text of their own
  // get the default. Besides verdicts, the tests script NONE for a run that leaves no ce.out, EXIT
  // n for an exit status and SELF n for death by a signal.
  void Answer(int run, const std::string& text) { Write("stub.answer." + std::to_string(run), text); }
  void Default(const std::string& text) { Write("stub.answer", text); }
  // The files may be empty because the stub stands in for the checker; the learner only needs them
  // to exist.
  void UserFiles() {
    for (const std::string& f : kUserFiles) Write(f, "");
  }
  Words Log() {
    Words lines;
    std::istringstream in(Slurp("stub.log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Without a count file no run has started. Testing for it first lets a test expect 0, where
  // std::stoi would throw on empty text.
  int Runs() { return Exists("stub.count") ? std::stoi(Slurp("stub.count")) : 0; }
};

// ---------------------------------------------------------------- membership

TEST_F(WithStub, MembershipWritesTheWordAndAsksTheChecker) {
  struct Case {
    const char* word;
    const char* answer;
    bool accepted;
    const char* process;
  };
  // Only a first line of exactly 1 accepts the word: "1\nx\n" accepts, while "0" and an empty file
  // do not. The empty word still yields a process, made of return{} alone.
  const std::vector<Case> cases = {
      {"a b c", "1", true, "DoTr = (a -> b -> c -> return{} -> STOP)+{a,b,c,epsilon}.\n"},
      {"", "1\n", true, "DoTr = (return{} -> STOP)+{a,b,c,epsilon}.\n"},
      {"b", "1\nx\n", true, "DoTr = (b -> return{} -> STOP)+{a,b,c,epsilon}.\n"},
      {"a epsilon", "a\nb\n", false,
       "DoTr = (a -> epsilon -> return{} -> STOP)+{a,b,c,epsilon}.\n"},
      {"c", "0", false, "DoTr = (c -> return{} -> STOP)+{a,b,c,epsilon}.\n"},
      {"c", "", false, "DoTr = (c -> return{} -> STOP)+{a,b,c,epsilon}.\n"},
  };
  // The three actions of the component, plus epsilon, form the alphabet extension that ends each
  // expected process.
  std::unique_ptr<NFA> n = Component(2, {{1, 2, "a"}, {2, 1, "b"}, {2, 2, "c"}});
  MATeacher t(1);
  t.AddUnknown(n.get(), true);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The stub's counter is not reset inside this loop, so case i is run i + 1, and the stub's
    // copy of _tr.spec carries that number.
    const std::string run = std::to_string(i + 1);
    Default(c.answer);
    Write("ce.out", "1");  // a verdict left from before
    path w = c.word;
    bool got = false;
    std::string out = Out([&] { got = t.CheckIfUnknownAccepts(w); });
    EXPECT_EQ(got, c.accepted) << c.word;
    EXPECT_EQ(w, c.word);
    EXPECT_EQ(Slurp("_tr.spec." + run), kTrHead + std::string(c.process)) << c.word;
    // The message has no blank between the word and "for": the word "a b c" prints as "checking
    // path a b cfor containment".
    EXPECT_NE(out.find("checking path " + std::string(c.word) + "for containment in UnknownFA\n"),
              std::string::npos)
        << out;
  }
  Words want(cases.size(), kMembershipArgs);
  EXPECT_EQ(Log(), want);  // and no "ce.out present" line
}

TEST_F(WithStub, LearnerMirrorsChannelActionsInCheckerMode) {
  std::unique_ptr<NFA> n =
      Component(2, {{1, 2, "get?[x]"}, {2, 1, "put![y]"}, {2, 2, "tick"}});
  MATeacher t(1);
  t.AddUnknown(n.get(), true);
  // This is not the verdict 1, so every word is refused. The first table then needs just one
  // question for each action other than epsilon, which makes three runs.
  Default("x\n");
  std::unique_ptr<AngluinLearn> l;
  // The learner asks its first questions in the constructor, so the stub's answer has to be in
  // place before this line.
  Out([&] { l.reset(new AngluinLearn(nullptr, &t)); });
  EXPECT_EQ(l->Sigma, (std::set<std::string>{"epsilon", "get![x]", "put?[y]", "tick"}));
  EXPECT_EQ(t.Sigma, (std::set<std::string>{"epsilon", "get?[x]", "put![y]", "tick"}));
  // The extension keeps the teacher's spelling while the step before it uses the learner's:
  // get![x] is asked against an alphabet that lists get?[x].
  const std::string ext = "+{epsilon,get?[x],put![y],tick}.\n";
  EXPECT_EQ(Slurp("_tr.spec.1"), kTrHead + std::string("DoTr = (get![x] -> return{} -> STOP)") + ext);
  EXPECT_EQ(Slurp("_tr.spec.2"), kTrHead + std::string("DoTr = (put?[y] -> return{} -> STOP)") + ext);
  EXPECT_EQ(Slurp("_tr.spec.3"), kTrHead + std::string("DoTr = (tick -> return{} -> STOP)") + ext);
  EXPECT_EQ(Runs(), 3);
}

// ---------------------------------------------------------------- counterexample file

TEST_F(WithStub, ReadCEFromFile) {
  struct Case {
    const char* text;
    const char* before;
    bool found;
    const char* after;
  };
  // In the third case STUTTER is dropped, "P1::x:foo}" loses its prefix and regains its opening
  // brace, and "b c" loses its blank, giving "a {foo} bc". A 1 means no counterexample only on the
  // first line, so "x\n1\n" gives "x 1". An empty file counts as a counterexample without actions.
  const std::vector<Case> cases = {
      {"1", "", false, ""},
      {"1\n", "kept", false, "kept"},
      {"a\nSTUTTER\nP1::x:foo}\nb c\n", "", true, "a {foo} bc"},
      {"x\n1\n", "", true, "x 1"},
      {"a\nepsilon\nb", "", true, "a b"},
      {"a\n", "z", true, "z a"},
      {"P2::y:set_x\nPnoColon\n", "", true, "set_x PnoColon"},
      {"P:a b}\n", "", true, "{ab}"},
      {"a\n\n  \nb\n", "", true, "a b"},
      {"", "", true, ""},
      {"11\n", "", true, "11"},
  };
  for (const Case& c : cases) {
    Write("some.out", c.text);
    // Starts from the earlier content because actions are appended: "z" followed by a file with a
    // gives "z a". The verdict 1 leaves it as it was.
    path ce = c.before;
    bool found = false;
    std::string out = Out([&] { found = ReadCEFromFile("some.out", ce); });
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(ce, c.after) << c.text;
    EXPECT_EQ(out, c.found ? "ce readFromFile is " + std::string(c.after) + "\n" : "") << c.text;
  }
  EXPECT_EXIT(Fatally([] {
                path ce;
                ReadCEFromFile("missing.out", ce);
              }),
              testing::ExitedWithCode(1), Lit("ERROR: cannot open counterexample file missing.out"));
}

TEST_F(WithStub, CandidateQuestionInCheckerMode) {
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  MATeacher t(1);
  t.AddUnknown(n.get(), true);
  Answer(1, "1");
  Answer(2, "a\nb\n");
  path ce;
  // Starts as true so that the first check proves the call itself stored false.
  bool found = true;
  Out([&] { found = t.CheckIfCandidate(CandidateCheckCommand(), ce); });
  EXPECT_FALSE(found);
  EXPECT_EQ(ce, "");
  Out([&] { found = t.CheckIfCandidate(CandidateCheckCommand(), ce); });
  EXPECT_TRUE(found);
  EXPECT_EQ(ce, "a b");
  EXPECT_EQ(Log(), (Words{kCandidateArgs, kCandidateArgs}));
  EXPECT_EQ(CandidateCheckCommand().Text(), kCandidateText);
  EXPECT_EQ(CompatibilityCheckCommand().Text(), kCompatibilityText);
  EXPECT_EQ(MembershipCheckCommand().Text(), kMembershipText);
  EXPECT_EQ(LearningUserFiles(), kUserFiles);
  // A teacher built with 0 does not support this question and stops at an assert. The expected
  // text is that of glibc's assert, so this check needs a build without NDEBUG.
  MATeacher memory(0);
  EXPECT_DEATH(memory.CheckIfCandidate(CandidateCheckCommand(), ce), Lit("Assertion `false' failed"));
}

// ---------------------------------------------------------------- the learning mode

// The component does only a, so the run's questions are, in order: "a"
// and "a a" while the first table is built, then the candidate check and
// the compatibility check.
struct DriverCase {
  const char* what;
  // Keyed by run number; a run not listed gets the default answer 1. With this component runs 1
  // and 2 are membership questions, 3 is the candidate check, 4 the compatibility check, and 5
  // tests a counterexample from run 4.
  std::map<int, std::string> answers;
  Result result;
  Words output;    // in this order
  Words log;       // the first runs' arguments
  int runs;        // -1: unchecked
  int candidates;  // "writing DFA" lines
};

TEST_F(WithStub, SubstitutabilityRuns) {
  // The first phase ends without starting the checker: the case whose very first run gives no
  // verdict still prints this text before the message.
  const std::string phase1 =
      "ce is EPSILON. Learning finished.\n" + std::string(59, '*') + "\n" +
      std::string(16, '*') + "Compatibility check starts" + std::string(11, '*') + "\n" +
      std::string(57, '*') + "\n";
  // The two kinds of counterexample are treated differently. One from the compatibility check is
  // first put to the component as a membership question: answer x in run 5 makes it final, answer
  // 1 makes the learner refine. One from the candidate check is learned at once, so run 4 is
  // already a membership question for the next table. A run without a verdict, or a counterexample
  // with no actions left, gives kUndecided and does not end the program.
  const std::vector<DriverCase> cases = {
      {"candidate and compatibility hold",
       {},
       Result::kSubstitutable,
       {phase1, "checking path afor containment in UnknownFA\n",
        "checking path a afor containment in UnknownFA\n", "writing DFA _A to zorva files\n",
        "Finished learning Assumptions\n",
        "New component is substitutable. Compositional verification over.\n"},
       {kMembershipArgs, kMembershipArgs, kCandidateArgs, kCompatibilityArgs},
       4, 1},
      {"a compatibility counterexample that the component refutes",
       {{4, "a\nb\n"}, {5, "x\n"}},
       Result::kCounterexample,
       {"Finished learning Assumptions\n", "ce readFromFile is a b\n",
        "checking if [a b] is correct\n", "counterexample [a b] found\n"},
       {kMembershipArgs, kMembershipArgs, kCandidateArgs, kCompatibilityArgs, kMembershipArgs},
       5, 1},
      {"a confirmed counterexample is learned and a new candidate checked",
       {{4, "a\nb\n"}, {5, "1"}},
       Result::kSubstitutable,
       {"checking if [a b] is correct\n", "prefix: a b\n", "end learnCE\n",
        "writing DFA _A to zorva files\n", "Finished learning Assumptions\n",
        "New component is substitutable. Compositional verification over.\n"},
       {kMembershipArgs, kMembershipArgs, kCandidateArgs, kCompatibilityArgs, kMembershipArgs},
       -1, 2},
      {"a candidate counterexample is learned",
       {{3, "a\nSTUTTER\nb\n"}},
       Result::kSubstitutable,
       {"***learning from ce=$a b$\n", "end learnCE\n", "writing DFA _A to zorva files\n",
        "Finished learning Assumptions\n", "New component is substitutable."},
       {kMembershipArgs, kMembershipArgs, kCandidateArgs, kMembershipArgs},
       -1, 2},
      {"a membership run without verdict",
       {{1, "NONE"}},
       Result::kUndecided,
       {phase1, "checker run left no verdict in ce.out: " + std::string(kMembershipText) + " ...\n"},
       {kMembershipArgs},
       1, 0},
      {"a compatibility run without verdict",
       {{4, "NONE"}},
       Result::kUndecided,
       {"checker run left no verdict in ce.out: " + std::string(kCompatibilityText) + " ...\n"},
       {kMembershipArgs, kMembershipArgs, kCandidateArgs, kCompatibilityArgs},
       4, 1},
      {"a counterexample check without verdict",
       {{4, "a\n"}, {5, "NONE"}},
       Result::kUndecided,
       {"checking if [a] is correct\n",
        "checker run left no verdict in ce.out: " + std::string(kMembershipText) + " ...\n"},
       {},
       5, 1},
      {"a counterexample without actions",
       {{3, "STUTTER\nepsilon\n"}},
       Result::kUndecided,
       {"checker run gave a counterexample without actions: " + std::string(kCandidateText) +
        " ...\n"},
       {},
       3, 1},
  };
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one directory. Without a fresh counter the next case would not start at run
    // 1 and its numbered answers would go to the wrong questions.
    for (const char* f : {"stub.count", "stub.log", "ce.out", "_tr.spec"}) unlink(f);
    // The prefix includes the final dot, 12 characters, so numbered answers of the previous case
    // go while the default file stays; that one is overwritten below.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().compare(0, 12, "stub.answer.") == 0)
        std::filesystem::remove(e.path());
    UserFiles();
    Default("1");
    for (const auto& a : c.answers) Answer(a.first, a.second);
    std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
    Result r = Result::kUndecided;
    std::string out = Out([&] { r = AngluinLearn::CheckSubstitutability(nullptr, n.get()); });
    EXPECT_EQ(r, c.result);
    ExpectInOrder(out, c.output, c.what);
    Words log = Log();
    // Stops here when the log is too short, because the next line would otherwise step past the
    // end of it.
    ASSERT_GE(log.size(), c.log.size());
    EXPECT_EQ(Words(log.begin(), log.begin() + c.log.size()), c.log);
    if (c.runs != -1) {
      EXPECT_EQ(Runs(), c.runs);
    }
    EXPECT_EQ(static_cast<int>(Count(out, "writing DFA _A to zorva files\n")), c.candidates);
    // The line belongs to the first phase alone. A second phase that ends without a counterexample
    // must not print it again.
    EXPECT_EQ(Count(out, "ce is EPSILON. Learning finished.\n"), 1u);
  }
}

TEST_F(WithStub, SubstitutableRunWritesTheLastCandidateTwice) {
  UserFiles();
  Default("1");
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  Out([&] { EXPECT_EQ(AngluinLearn::CheckSubstitutability(nullptr, n.get()), Result::kSubstitutable); });
  // The stub removes _A.* after each run: the compatibility check saw a
  // second writing of the same candidate.
  ASSERT_TRUE(Exists("_A.spec.3") && Exists("_A.spec.4") && Exists("_A.c.pp.4"));
  // Run 3 is the candidate check and run 4 the compatibility check; the numbered names are the
  // stub's copies of what each run found.
  EXPECT_EQ(Slurp("_A.spec.3"), Slurp("_A.spec.4"));
  EXPECT_EQ(Slurp("_A.c.pp.4"), "int main_A() {\n do_A();\n}");
  EXPECT_NE(Slurp("_A.spec.4").find("Do_A = ("), std::string::npos);
}

TEST_F(WithStub, CounterexampleCheckProcessHasNoAlphabet) {
  UserFiles();
  Default("1");
  // The prefix of the second line is removed on reading, so the word put to the component in run 5
  // is "a b".
  Answer(4, "a\nP1::m:b\n");
  Answer(5, "x\n");
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  Out([&] { EXPECT_EQ(AngluinLearn::CheckSubstitutability(nullptr, n.get()), Result::kCounterexample); });
  // Membership questions add +{...} after the process; this one must end with the plain process.
  // The next check shows that the file is still there after the run.
  EXPECT_EQ(Slurp("_tr.spec.5"), kTrHead + std::string("DoTr = (a -> b -> return{} -> STOP).\n"));
  EXPECT_EQ(Slurp("_tr.spec"), Slurp("_tr.spec.5"));
}

TEST_F(WithStub, SecondComponentSeedsTheFirstPhase) {
  UserFiles();
  Default("1");
  std::unique_ptr<NFA> toLearn = Component(1, {{1, 1, "a"}});
  // States 2 and 3 are reached by "a" and "a b". These are the access strings the first phase must
  // print, in that order, before it finishes.
  std::unique_ptr<NFA> start = Component(3, {{1, 2, "a"}, {2, 3, "b"}});
  Result r = Result::kUndecided;
  std::string out =
      Out([&] { r = AngluinLearn::CheckSubstitutability(start.get(), toLearn.get()); });
  EXPECT_EQ(r, Result::kSubstitutable);
  ExpectInOrder(out, {"accessString: $a$\n", "accessString: $a b$\n", "ce is EPSILON."}, "seeds");
}

// ---------------------------------------------------------------- failures

TEST_F(WithStub, FailuresEndTheRun) {
  struct Case {
    const char* what;
    std::map<int, std::string> answers;
    const char* remove;  // a user file to leave out, or null
    const char* action;  // the component's action
    std::string message;
    int runs;  // before the end
  };
  // Missing files and unwritable actions must be found before any child starts, hence 0 runs, even
  // for critical_section.spec, which is first used in run 4. In the last case x!![v] has a
  // writable form itself, but mirroring changes only the first mark and gives x?![v], which is
  // refused.
  const std::vector<Case> cases = {
      {"a membership run that fails", {{1, "EXIT 1"}}, nullptr, "a",
       "ERROR: checker run failed (exit status 1): " + std::string(kMembershipText) + " ...", 1},
      {"a candidate check that fails", {{3, "EXIT 3"}}, nullptr, "a",
       "ERROR: checker run failed (exit status 3): " + std::string(kCandidateText) + " ...", 3},
      {"a compatibility check ended by a signal", {{4, "SELF 9"}}, nullptr, "a",
       "ERROR: checker run failed (signal 9): " + std::string(kCompatibilityText) + " ...", 4},
      {"a missing user file", {}, "_M.c.pp", "a",
       "ERROR: learning needs the file _M.c.pp in the working directory ...", 0},
      {"a missing compatibility file", {}, "critical_section.spec", "a",
       "ERROR: learning needs the file critical_section.spec in the working directory ...", 0},
      {"an action that cannot be written", {}, nullptr, "a.b",
       "ERROR: action a.b cannot be written to a specification file ...", 0},
      {"a mirrored action that cannot be written", {}, nullptr, "x!![v]",
       "ERROR: action x?![v] cannot be written to a specification file ...", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"stub.count", "stub.log"}) unlink(f);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().compare(0, 12, "stub.answer.") == 0)
        std::filesystem::remove(e.path());
    UserFiles();
    if (c.remove != nullptr) unlink(c.remove);
    Default("1");
    for (const auto& a : c.answers) Answer(a.first, a.second);
    std::unique_ptr<NFA> n = Component(1, {{1, 1, c.action}});
    EXPECT_EXIT(Fatally([&] { AngluinLearn::CheckSubstitutability(nullptr, n.get()); }),
                testing::ExitedWithCode(1), Lit(c.message));
    // The learner ran in the child process of EXPECT_EXIT, but the stub's count is a file in the
    // shared directory, so the parent can read it here.
    EXPECT_EQ(Runs(), c.runs);
  }
}

TEST_F(WithStub, OneLearningRunPerDirectory) {
  UserFiles();
  Default("1");
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file description, so this lock also blocks a learner that opens
  // the directory anew. LOCK_NB makes the test fail rather than wait if the lock is already taken.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  EXPECT_EXIT(Fatally([&] { AngluinLearn::CheckSubstitutability(nullptr, n.get()); }),
              testing::ExitedWithCode(1), Lit("ERROR: another learning run is using this directory"));
  EXPECT_EQ(Runs(), 0);
  // Has to come before the runs below, which would otherwise meet the test's own lock.
  close(fd);
  // Released at the end of a run: two runs one after the other.
  Out([&] {
    EXPECT_EQ(AngluinLearn::CheckSubstitutability(nullptr, n.get()), Result::kSubstitutable);
    EXPECT_EQ(AngluinLearn::CheckSubstitutability(nullptr, n.get()), Result::kSubstitutable);
  });
}

TEST_F(WithStub, GeneratedFilesAreNotWrittenThroughLinks) {
  UserFiles();
  Default("1");
  Write("elsewhere", "keep");
  // Takes the name of a file the learner has to create. The run must stop with an error and leave
  // the link's target as it was, which the "keep" check shows.
  ASSERT_EQ(symlink("elsewhere", "_tr.spec"), 0);
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  EXPECT_EXIT(Fatally([&] { AngluinLearn::CheckSubstitutability(nullptr, n.get()); }),
              testing::ExitedWithCode(1), Lit("ERROR: cannot create _tr.spec"));
  EXPECT_EQ(Slurp("elsewhere"), "keep");
  EXPECT_EQ(Runs(), 0);
}

TEST_F(WithStub, ASignalDuringAChildRunEndsTheRunAsThatSignal) {
  UserFiles();
  Default("1");
  // Unlike SELF 9 above, which is reported as a failed checker run with status 1, this signal has
  // to end the learning run itself, with status 128 + 15 = 143.
  Answer(1, "KILL 15");
  std::unique_ptr<NFA> n = Component(1, {{1, 1, "a"}});
  // The handlers are installed inside the child process, so those of the test program stay as they
  // were.
  EXPECT_EXIT(Fatally([&] {
                InstallSignalHandlers();
                AngluinLearn::CheckSubstitutability(nullptr, n.get());
              }),
              testing::ExitedWithCode(128 + SIGTERM), "");
  // One run only: after the signal no further question may be asked.
  EXPECT_EQ(Runs(), 1);
}

}  // namespace
}  // namespace test
}  // namespace zorva
