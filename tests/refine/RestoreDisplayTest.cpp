// Putting skipped silent steps back into counterexample DAGs of components
// built from C, and the display of such DAGs with the counterexample file.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CEDisplay.h"
#include "ComponentFixture.h"
#include "ConcCEDag.h"
#include "ModelExtractor.h"
#include "SpecTestUtil.h"

namespace zorva {
namespace test {
namespace {

// Checks RestoreSilentTrans and DisplayCEDag on small C programs that go through model extraction,
// comparing everything as text. A case spells its DAG as text nodes: Extract builds the component,
// Dag looks the texts up in it to make labels and actions, and Lines or Show turns the result back
// into text. Extract therefore has to run before Dag, St or Act can find anything. The settings
// are static members of Database, which the fixture saves when it is constructed and puts back in
// TearDown. The death tests at the end build component and DAG by hand to reach the internal
// assertions.
const char kLockSpec[] =
    "LockP = ( lock -> return {} -> STOP ).\n"
    "UnlockP = ( unlock -> return {} -> STOP ).\n"
    "Spec = ( lock -> unlock -> Spec | return {} -> STOP ).\n"
    "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
    "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
    "cprog prog = main { abstract abs1, { 1 }, Spec; }\n";

// A silent assignment and a call entry before the unlock.
const char kStraight[] =
    "void lock(void); void unlock(void);\n"
    "void main(void) { int y; y = 0; unlock(); return; }\n";
// A silent assignment before a branch.
const char kBranch[] =
    "void lock(void); void unlock(void);\n"
    "void main(void) { int y; y = 0; if (y > 0) { unlock(); } return; }\n";

// Texts without the numbers of temporary variables, which depend on how
// many components were built before.
std::string Norm(const std::string& s) {
  // For example, temp_var_7 and temp_var_12 both become temp_var. Two states that differ just in
  // that number get the same text, which St reports as an ambiguity.
  return std::regex_replace(s, std::regex("temp_var_[0-9]+"), "temp_var");
}

// One node of a hand-built DAG: the implementation state by its text
// (prefixed "null@" for a label without state at that state's location),
// the action by its text, the successors.
struct Node {
  // Compared with the normalised ToString() text, so it has to be written with temp_var and no
  // number.
  std::string state;
  std::string act;
  // Indices into the vector that holds this node; an empty set makes the node a leaf.
  std::set<int> succs;
};

// A label that counts its deletions.
struct CountedLabel : CL1AbsState {
  // The counter belongs to the test and has to outlive the label, because the destructor writes
  // through the pointer.
  explicit CountedLabel(const ImplState* s, int* deleted) : CL1AbsState(s), deleted(deleted) {}
  ~CountedLabel() override { ++*deleted; }
  int* deleted;
};

// Fixture for the tests on extracted components. Tests that loop over cases call TearDown and
// SetUp between cases on the same object, so both have to work repeatedly within one test.
class RestoreDisplayTest : public WithComponents<RealProverTest> {
 protected:
  // These initialisers run once, when the fixture object is constructed and before a test changes
  // a setting. A TearDown in the middle of a test thus goes back to the values from before the
  // test, not to those of the previous case.
  bool silent = Database::NO_SILENT_TRANS, dataComm = Database::HANDLE_DATA_COMM;
  int conf = Database::CONF_TYPE, display = Database::CE_DISPLAY_TYPE;
  std::string ceFile = Database::CE_FILE;
  std::string dir;

  void SetUp() override {
    WithComponents<RealProverTest>::SetUp();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/restore_display_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // rmdir removes just empty directories, so the entries go first. unlink on a symbolic link
    // removes the link and leaves its target to be removed as an entry of its own.
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
      }
      closedir(d);
    }
    rmdir(dir.c_str());
    Database::NO_SILENT_TRANS = silent;
    Database::HANDLE_DATA_COMM = dataComm;
    Database::CONF_TYPE = conf;
    Database::CE_DISPLAY_TYPE = display;
    Database::CE_FILE = ceFile;
    WithComponents<RealProverTest>::TearDown();
  }

  // Builds the component for program c and extracts its model, with silent steps skipped if
  // eliminate is true. What extraction prints is captured, and shown just when it fails, to keep
  // the test log short.
  ProcManager& Extract(const std::string& c, const std::string& spec, bool eliminate) {
    // Has to be set before Build and Run, so that the whole construction sees the same value.
    Database::NO_SILENT_TRANS = eliminate;
    ProcManager& pm = Build(c, spec);
    testing::internal::CaptureStdout();
    bool ok = ModelExtractor::Run(false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    return pm;
  }

  // Finds the one state with this normalised text. No match fails the test with a list of the
  // texts that do exist and returns null; two matches fail it as well, since a case could not tell
  // which state it means.
  static const ImplState* St(const ProcManager& pm, const std::string& text) {
    const ImplState* found = nullptr;
    std::string all;
    for (const ImplState* s : pm.allImplStates) {
      all += "\n  " + Norm(s->ToString());
      if (Norm(s->ToString()) != text) continue;
      EXPECT_EQ(found, nullptr) << "two states " << text;
      found = s;
    }
    EXPECT_NE(found, nullptr) << "no state " << text << " among" << all;
    return found;
  }

  // An action of some component's alphabet, its complement ("~" first),
  // or else a basic action of that name.
  static Action Act(const std::string& text) {
    // The first match wins, in component order. A text that matches nothing is not an error but
    // becomes a basic action, so a typing mistake in a case shows up later, as a differing DAG or
    // output.
    for (const Component* c : Database::components) {
      std::set<Action> acts;
      c->GetAlphabet(acts);
      for (const Action& a : acts) {
        if (Norm(a.ToString()) == text) return a;
        // The complement is tried just for the kinds of action that have a partner. This finds "~"
        // texts whose action is in the alphabet in its other form only.
        bool paired = a.IsComplement() || a.IsAssign() || a.IsBcast() || a.IsSend();
        if (paired && Norm(a.Complement().ToString()) == text) return a.Complement();
      }
    }
    return Action(text);
  }

  static L1AbsState* Label(const ProcManager& pm, const std::string& state) {
    const std::string null = "null@";
    if (state.compare(0, null.size(), null) == 0) {
      // The text after the prefix is a full state text, used just to find a location. "null@P0::y
      // = 0:null:[]" gives a label at location "P0::y = 0" with no state, which Lines prints as
      // "null@P0::y = 0"; input and expected texts of such nodes therefore differ.
      const ImplState* at = St(pm, state.substr(null.size()));
      return new CL1AbsState(nullptr, at->GetContLoc(), {}, -1, -1);
    }
    return new CL1AbsState(St(pm, state));
  }

  // Fills the three vectors in step, so that index i means the same node in stateLabel, actLabel
  // and trans. The labels are allocated here; RestoreSilentTrans deletes them when it replaces
  // them.
  static ConcCEDag Dag(const ProcManager& pm, const std::vector<Node>& nodes) {
    ConcCEDag d;
    for (const Node& n : nodes) {
      d.stateLabel.push_back(Label(pm, n.state));
      d.actLabel.push_back(Act(n.act));
      d.trans.emplace_back(n.succs.begin(), n.succs.end());
    }
    return d;
  }

  // One line per node: "state | action -> successors".
  static std::vector<std::string> Lines(const ConcCEDag& d) {
    std::vector<std::string> res;
    for (size_t i = 0; i < d.stateLabel.size(); ++i) {
      const auto* c = dynamic_cast<const CL1AbsState*>(d.stateLabel[i]);
      EXPECT_NE(c, nullptr);
      std::string s;
      if (c->GetImplState() == nullptr) {
        s = "null@" + Norm(c->GetContLoc()->ToString());
      } else {
        s = Norm(c->GetImplState()->ToString());
      }
      s += " | " + Norm(d.actLabel[i].ToString()) + " ->";
      // trans holds ordered sets, so successors come out in ascending order and the expected texts
      // can rely on that.
      for (L2AbsState j : d.trans[i]) s += " " + std::to_string(j);
      res.push_back(s);
    }
    return res;
  }

  // Displays dag inside the temporary directory; the printed text.
  std::string Show(const ConcCEDag& dag, const Component& comp) {
    char old[PATH_MAX];
    // The tests give CE_FILE a relative name, so the working directory decides where the file
    // lands. It is changed for the whole process and has to be changed back before returning.
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStdout();
    DisplayCEDag(dag, comp);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(chdir(old), 0);
    return Norm(out);
  }

  // The file's text in the temporary directory, or "<none>".
  std::string File(const std::string& name) const {
    std::ifstream in(dir + "/" + name);
    if (!in) return "<none>";
    std::stringstream ss;
    ss << in.rdbuf();
    return Norm(ss.str());
  }
  std::vector<std::string> DirEntries() const {
    std::vector<std::string> res;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") res.push_back(n);
      }
      closedir(d);
    }
    return res;
  }
};

// State texts of the straight program.
const char kAssign[] = "P0::y = 0:null:[]";
// The next three states share one location and differ in the middle field. A call passes through
// them in this order: null on entry, UnlockP while the specification process stands in for the
// function, temp_var once it has returned.
const char kCallIn[] = "P0::temp_var = unlock (  ):null:[]";
const char kCallAbs[] = "P0::temp_var = unlock (  ):UnlockP:[]";
const char kCallOut[] = "P0::temp_var = unlock (  ):temp_var:[]";
const char kRet[] = "return ( () ):null:[]";
const char kFinal[] = "final location:null:[]";
const char kSetY[] = "{P0::y = [ $0 == 0 ]}";
const char kEps[] = "P0::epsilon";
const char kRetAct[] = "return { () }";

// Builds a line in the format of Lines. succs brings its own leading space, as in " 3 6", and is
// empty for a leaf.
std::string L(const std::string& state, const std::string& act, const std::string& succs) {
  return state + " | " + act + " ->" + succs;
}

// ------------------------------------------------------------ restoration

TEST_F(RestoreDisplayTest, EliminationLeavesTheSkippedStepsOfTheStraightProgram) {
  // The cases below rely on this reduced system.
  ProcManager& pm = Extract(kStraight, kLockSpec, true);
  std::vector<std::string> got;
  // The key is a transition of the reduced system; the value lists the skipped steps as pairs of
  // an action and the state it leads to.
  for (const auto& e : pm.skipPathMap) {
    std::string s = Norm(e.first.ToString()) + " :";
    for (const auto& step : e.second) s += " (" + Norm(step.first.ToString()) + ", " + Norm(step.second->ToString()) + ")";
    got.push_back(s);
  }
  // Read from the left: y is set, leading to the call entry, then epsilon leads to the state in
  // UnlockP. The visible unlock leaves that last state, so a chain of two pairs stands for three
  // steps of the full system.
  std::string unlockChain = std::string(kAssign) + " === unlock ===> " + kCallOut + " : (" + kSetY +
                            ", " + kCallIn + ") (" + kEps + ", " + kCallAbs + ")";
  std::string retChain = std::string(kCallOut) + " === " + kRetAct + " ===> " + kFinal + " : (" +
                         kEps + ", " + kRet + ")";
  // The chains are searched for rather than the whole map compared, so further entries do not fail
  // the test.
  EXPECT_NE(std::find(got.begin(), got.end(), unlockChain), got.end()) << testing::PrintToString(got);
  EXPECT_NE(std::find(got.begin(), got.end(), retChain), got.end()) << testing::PrintToString(got);
}

// One restoration case: the DAG before, the setting it is restored under, and the expected result
// in the format of Lines.
struct RestoreCase {
  const char* name;
  const char* program;
  bool eliminate;
  int conf;
  std::vector<Node> dag;
  std::vector<std::string> expected;
};

// Restored nodes are numbered depth first, and a chain takes consecutive numbers. In the case with
// two paths, node 0 becomes 0 to 2, its first successor 3, the shared leaf 4 and 5, and the second
// successor 6; the branching thus moves to node 2 as "3 6", and node 6 points back to 4. For a
// leaf the chain comes from a transition enabled in its state, whose target is not added: the
// return ends at kRet, without kFinal.
TEST_F(RestoreDisplayTest, RestoredDagsOnRealComponents) {
  const std::string lock = "lock";
  const std::vector<RestoreCase> cases = {
      {"two silent steps before unlock, then a leaf whose return skipped one",
       kStraight, true, Database::CONF_SIMUL,
       {{kAssign, "unlock", {1}}, {kCallOut, kRetAct, {}}},
       {L(kAssign, kSetY, " 1"), L(kCallIn, kEps, " 2"), L(kCallAbs, "unlock", " 3"),
        L(kCallOut, kEps, " 4"), L(kRet, kRetAct, "")}},
      {"without elimination the shape stays",
       kStraight, false, Database::CONF_SIMUL,
       {{kAssign, kSetY, {1}}, {kCallIn, kEps, {2}}, {kCallAbs, "unlock", {3}},
        {kCallOut, kEps, {4}}, {kRet, kRetAct, {}}},
       {L(kAssign, kSetY, " 1"), L(kCallIn, kEps, " 2"), L(kCallAbs, "unlock", " 3"),
        L(kCallOut, kEps, " 4"), L(kRet, kRetAct, "")}},
      {"a move of another component is copied as it is",
       kStraight, true, Database::CONF_SIMUL,
       {{kAssign, lock, {1}}, {kAssign, "unlock", {2}}, {kCallOut, lock, {}}},
       {L(kAssign, lock, " 1"), L(kAssign, kSetY, " 2"), L(kCallIn, kEps, " 3"),
        L(kCallAbs, "unlock", " 4"), L(kCallOut, lock, "")}},
      {"a deadlocked leaf is copied without looking for a transition",
       kStraight, true, Database::CONF_DLOCK,
       {{kAssign, "unlock", {1}}, {kCallOut, "unlock", {}}},
       {L(kAssign, kSetY, " 1"), L(kCallIn, kEps, " 2"), L(kCallAbs, "unlock", " 3"),
        L(kCallOut, "unlock", "")}},
      {"the same leaf outside a deadlock check takes its enabled transition",
       kStraight, true, Database::CONF_REACH,
       {{kCallOut, kRetAct, {}}},
       {L(kCallOut, kEps, " 1"), L(kRet, kRetAct, "")}},
      {"a node reached along two paths is copied once",
       kStraight, true, Database::CONF_SIMUL,
       {{kAssign, "unlock", {1, 2}}, {kCallOut, lock, {3}}, {kCallOut, lock, {3}},
        {kCallOut, kRetAct, {}}},
       {L(kAssign, kSetY, " 1"), L(kCallIn, kEps, " 2"), L(kCallAbs, "unlock", " 3 6"),
        L(kCallOut, lock, " 4"), L(kCallOut, kEps, " 5"), L(kRet, kRetAct, ""),
        L(kCallOut, lock, " 4")}},
      {"a lasso closes on the copy of its loop head",
       kStraight, false, Database::CONF_LTL,
       {{kAssign, kSetY, {1}}, {kCallIn, kEps, {2}}, {kCallAbs, "unlock", {3}},
        {kCallOut, lock, {1}}},
       {L(kAssign, kSetY, " 1"), L(kCallIn, kEps, " 2"), L(kCallAbs, "unlock", " 3"),
        L(kCallOut, lock, " 1")}},
      {"a label without implementation state is copied without expansion",
       kStraight, true, Database::CONF_SIMUL,
       {{std::string("null@") + kAssign, "unlock", {1}}, {kCallOut, kRetAct, {}}},
       {L(std::string("null@") + "P0::y = 0", "unlock", " 1"), L(kCallOut, kEps, " 2"),
        L(kRet, kRetAct, "")}},
      {"a successor without implementation state stops the expansion",
       kStraight, true, Database::CONF_SIMUL,
       {{kAssign, "unlock", {1}}, {std::string("null@") + kCallOut, kRetAct, {}}},
       {L(kAssign, "unlock", " 1"),
        L(std::string("null@") + "P0::temp_var = unlock (  )", kRetAct, "")}},
      {"the silent assignment before a branch comes back",
       kBranch, true, Database::CONF_SIMUL,
       {{kAssign, kEps, {1}}, {kRet, kRetAct, {}}},
       {L(kAssign, kSetY, " 1"), L("branch ( P0::y > 0 ):null:[]", kEps, " 2"),
        L(kRet, kRetAct, "")}},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcManager& pm = Extract(c.program, kLockSpec, c.eliminate);
    Database::CONF_TYPE = c.conf;
    ConcCEDag dag = Dag(pm, c.dag);
    // Arbitrary values, unrelated to the shape of the case, so that a change made by the
    // restoration would show.
    dag.loopHead = 1;
    dag.unwindNum = 2;
    pm.RestoreSilentTrans(dag);
    EXPECT_EQ(Lines(dag), c.expected);
    EXPECT_EQ(dag.actLabel.size(), dag.stateLabel.size());
    EXPECT_EQ(dag.trans.size(), dag.stateLabel.size());
    // The lasso data is not the restoration's.
    EXPECT_EQ(dag.loopHead, 1);
    EXPECT_EQ(dag.unwindNum, 2);
    // Each case needs a fresh component, since the states and the skipped paths belong to the one
    // just built. TearDown also resets CONF_TYPE, which is why the loop sets it again.
    TearDown();
    SetUp();
  }
}

// Uses the system without elimination, so both nodes are copied one to one and a difference can
// come only from the handling of labels.
TEST_F(RestoreDisplayTest, RestorationDeletesTheOldLabelsAndOwnsNewOnes) {
  ProcManager& pm = Extract(kStraight, kLockSpec, false);
  int deleted = 0;
  ConcCEDag dag;
  for (const char* s : {kAssign, kCallIn}) {
    dag.stateLabel.push_back(new CountedLabel(St(pm, s), &deleted));
    dag.trans.emplace_back();
  }
  dag.actLabel = {Act(kSetY), Act(kEps)};
  dag.trans[0].insert(1);
  // Kept for comparing addresses. The label is deleted by the restoration, so this pointer must
  // not be dereferenced afterwards.
  const L1AbsState* old0 = dag.stateLabel[0];
  pm.RestoreSilentTrans(dag);
  EXPECT_EQ(deleted, 2);
  ASSERT_EQ(dag.stateLabel.size(), 2u);
  // The copies are plain labels and not CountedLabel objects, so destroying them later does not
  // touch the counter.
  EXPECT_EQ(dynamic_cast<CountedLabel*>(dag.stateLabel[0]), nullptr);
  EXPECT_NE(dag.stateLabel[0], old0);
  EXPECT_EQ(Lines(dag), (std::vector<std::string>{L(kAssign, kSetY, " 1"), L(kCallIn, kEps, "")}));
}

TEST_F(RestoreDisplayTest, AnEmptyDagStaysEmpty) {
  ProcManager& pm = Extract(kStraight, kLockSpec, true);
  ConcCEDag dag;
  pm.RestoreSilentTrans(dag);
  EXPECT_TRUE(dag.stateLabel.empty());
  EXPECT_TRUE(dag.actLabel.empty());
  EXPECT_TRUE(dag.trans.empty());
}

// ------------------------------------------------------------ display

const std::string kStars = "*******************************************\n";
// Takes the place of the action line when just locations are displayed; with actions, A builds
// that line instead.
const std::string kBar = "########################\n";
std::string A(const std::string& act) { return "############ " + act + " ############\n"; }

// One display case: out is the printed text, and file is what the counterexample file holds
// afterwards.
struct DisplayCase {
  const char* name;
  const char* program;
  int conf;
  int displayType;
  std::vector<Node> dag;
  std::string out;
  std::string file;
};

// A block runs from one line of stars to the next and shows one path from node 0. The branch line
// gets TRUE or FALSE from the successor on that path: the call means TRUE, the return FALSE, and a
// branch that ends the path gets neither. The file is written anew for each path, so with two
// leaves it keeps the second. The lasso 0, 1, 2, back to 1 prints states 0, 1, 2, 1, 2 and the
// four actions between them; the last state closes the loop without an action.
TEST_F(RestoreDisplayTest, DisplayGoldens) {
  const std::string assign = "P0::y = 0\n", branchT = "branch ( P0::y > 0 ) : TRUE\n",
                    branchF = "branch ( P0::y > 0 ) : FALSE\n", call = "P0::temp_var = unlock (  )\n",
                    ret = "return ( () )\n";
  const std::string bAssign = "P0::y = 0:null:[]", bBranch = "branch ( P0::y > 0 ):null:[]",
                    bCall = "P0::temp_var = unlock (  ):null:[]", bRet = "return ( () ):null:[]";
  const std::vector<DisplayCase> cases = {
      {"two leaves print two blocks and the file keeps the second", kBranch, Database::CONF_SIMUL,
       Database::CE_LOC_ACT,
       {{bAssign, kSetY, {1}}, {bBranch, kEps, {2, 3}}, {bCall, kEps, {}}, {bRet, kRetAct, {}}},
       kStars + assign + A(kSetY) + branchT + A(kEps) + call + A(kEps) + kStars +
           kStars + assign + A(kSetY) + branchF + A(kEps) + ret + A(kRetAct) + kStars,
       std::string(kSetY) + "\n" + kEps + "\n" + kRetAct + "\n"},
      {"the default display names no action and empties the file", kBranch, Database::CONF_REACH,
       Database::CE_LOC_ONLY,
       {{bAssign, kSetY, {1}}, {bBranch, kEps, {2}}, {bRet, kRetAct, {}}},
       kStars + assign + kBar + branchF + kBar + ret + kBar + kStars, ""},
      {"a move of another component adds no line", kBranch, Database::CONF_SIMUL,
       Database::CE_LOC_ACT,
       {{bAssign, "lock", {1}}, {bAssign, kSetY, {2}}, {bBranch, "lock", {3}}, {bBranch, kEps, {4}},
        {bRet, kRetAct, {}}},
       kStars + assign + A(kSetY) + branchF + A(kEps) + ret + A(kRetAct) + kStars,
       std::string(kSetY) + "\n" + kEps + "\n" + kRetAct + "\n"},
      {"a leaf of another component ends the path without its action", kBranch, Database::CONF_DLOCK,
       Database::CE_LOC_ACT,
       {{bAssign, kSetY, {1}}, {bBranch, "lock", {}}},
       kStars + assign + A(kSetY) + "branch ( P0::y > 0 )\n" + kStars, std::string(kSetY) + "\n"},
      {"a lasso of three nodes prints five states and four actions", kStraight, Database::CONF_LTL,
       Database::CE_LOC_ACT,
       {{kAssign, kSetY, {1}}, {kCallIn, kEps, {2}}, {kCallAbs, "unlock", {1}}},
       kStars + assign + A(kSetY) + call + A(kEps) + call + A("unlock") + call + A(kEps) + call +
           kStars,
       std::string(kSetY) + "\n" + kEps + "\nunlock\n" + kEps + "\n"},
      {"an SE-LTL DAG without a lasso prints its paths", kStraight, Database::CONF_LTL,
       Database::CE_LOC_ACT,
       {{kAssign, kSetY, {1}}, {kCallIn, kEps, {}}},
       kStars + assign + A(kSetY) + call + A(kEps) + kStars,
       std::string(kSetY) + "\n" + kEps + "\n"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Elimination is off, so the DAGs name each silent step themselves and the display is tested
    // apart from the restoration.
    ProcManager& pm = Extract(c.program, kLockSpec, false);
    Database::CONF_TYPE = c.conf;
    Database::CE_DISPLAY_TYPE = c.displayType;
    Database::CE_FILE = "ce.out";
    ConcCEDag dag = Dag(pm, c.dag);
    EXPECT_EQ(Show(dag, pm), c.out);
    EXPECT_EQ(File("ce.out"), c.file);
    TearDown();
    SetUp();
  }
}

const char kShared[] = "Spec = (a -> Spec).\ncprog prog = main, other { abstract abs1, {1, 1}, Spec; }\n";
// main writes the global g and other reads it, so with data communication handled the write in
// main has a complement in the alphabet of other.
const char kSharedProg[] = "int g; void main() { g = 1; }\nvoid other() { int y; y = g; }";

TEST_F(RestoreDisplayTest, ComplementIsPrintedAndWrittenWithItsTilde) {
  // Set before Extract, because the assignment actions on shared data have to be in the alphabets
  // when the model is built. TearDown puts the old value back.
  Database::HANDLE_DATA_COMM = true;
  Database::CONF_TYPE = Database::CONF_SIMUL;
  Database::CE_DISPLAY_TYPE = Database::CE_LOC_ACT;
  Database::CE_FILE = "ce.out";
  Extract(kSharedProg, kShared, false);
  ProcManager& other = Comp(1);
  Action write;
  // Picks the assignment to g out of main's alphabet. If there is none, write stays a default
  // action, and the assertion on its complement is meant to stop the test there.
  for (const Action& a : Comp(0).absLts.acts)
    if (a.IsAssign() && Util::TrimString(a.GetLhsExpr().ToString()) == "g") write = a;
  ASSERT_EQ(other.absLts.acts.count(write.Complement()), 1u);
  const ImplState* start = nullptr;
  // Keeps the last initial state; which one does not matter, as the expected location text is
  // taken from the same state.
  for (const ImplState* s : other.GetInitImplStates()) start = s;
  ASSERT_NE(start, nullptr);
  const std::string complement = write.Complement().ToString();
  ASSERT_EQ(complement.substr(0, 1), "~");
  // The other component stays where it is while main writes g.
  ConcCEDag dag;
  // Both nodes carry the same state, so the component takes part in the action without moving. The
  // display marks this with STUTTER, unlike a move outside its alphabet, which adds no line.
  dag.stateLabel = {new CL1AbsState(start), new CL1AbsState(start)};
  dag.actLabel = {write.Complement(), write.Complement()};
  dag.trans = {{1}, {}};
  std::string loc = Norm(start->GetContLoc()->ToString());
  EXPECT_EQ(Show(dag, other), kStars + loc + " : STUTTER\n" + A(Norm(complement)) + loc +
                                  " : STUTTER\n" + A(Norm(complement)) + kStars);
  EXPECT_EQ(File("ce.out"), Norm(complement) + "\n" + Norm(complement) + "\n");
}

TEST_F(RestoreDisplayTest, EmptyFileNameWritesNoFileAndPrintsTheSame) {
  Database::CONF_TYPE = Database::CONF_SIMUL;
  Database::CE_DISPLAY_TYPE = Database::CE_LOC_ACT;
  ProcManager& pm = Extract(kStraight, kLockSpec, false);
  ConcCEDag dag = Dag(pm, {{kAssign, kSetY, {1}}, {kCallIn, kEps, {}}});
  Database::CE_FILE = "ce.out";
  std::string withFile = Show(dag, pm);
  // A result of 0 also proves that the first display did create the file. With it gone, the
  // directory has to be empty at the end.
  ASSERT_EQ(unlink((dir + "/ce.out").c_str()), 0);
  Database::CE_FILE = "";
  EXPECT_EQ(Show(dag, pm), withFile);
  // Looks at the whole directory rather than at ce.out, so a file under some other name would be
  // noticed too.
  EXPECT_TRUE(DirEntries().empty()) << testing::PrintToString(DirEntries());
}

TEST_F(RestoreDisplayTest, FileBehindALinkIsNotWritten) {
  Database::CONF_TYPE = Database::CONF_SIMUL;
  Database::CE_DISPLAY_TYPE = Database::CE_LOC_ACT;
  Database::CE_FILE = "ce.out";
  ProcManager& pm = Extract(kStraight, kLockSpec, false);
  ConcCEDag dag = Dag(pm, {{kAssign, kSetY, {1}}, {kCallIn, kEps, {}}});
  std::string plain = Show(dag, pm);
  {
    std::ofstream target(dir + "/target");
    target << "kept\n";
  }
  // The first display left a regular file under this name, and symlink fails if the name exists.
  ASSERT_EQ(unlink((dir + "/ce.out").c_str()), 0);
  // The relative target is resolved from the directory of the link, so it names the file written
  // above.
  ASSERT_EQ(symlink("target", (dir + "/ce.out").c_str()), 0);
  // Skipping the file must not change what is printed.
  EXPECT_EQ(Show(dag, pm), plain);
  EXPECT_EQ(File("target"), "kept\n");
}

// ------------------------------------------------------------ internal errors

using RestoreDisplayDeathTest = WithComponents<ProgramTest>;

TEST_F(RestoreDisplayDeathTest, RestorationInvariants) {
  ProcManager pm(0, "none", {}, {}, C(1));
  const Action a(std::string("restore_a"));
  // Puts the action into the component's alphabet, so that the step counts as its own move and its
  // chain is looked up instead of the node being copied unchanged.
  pm.absLts.acts.insert(a);
  ImplState s0(0, PVal(0), -1, -1), s1(0, PVal(1), -1, -1), s2(0, PVal(2), -1, -1);
  // An empty chain is still an entry: it says that s0 to s1 is a transition of the reduced system
  // that skipped nothing. The states are local, so the map holds pointers that are good for this
  // test only.
  pm.skipPathMap[ImplTrans(&s0, a, &s1)] = {};
  // Node 0 is in s0 and leads to a leaf in to1 and, unless to2 is null, to a second leaf in to2.
  auto dag = [&](const ImplState* to1, const ImplState* to2) {
    ConcCEDag d;
    d.stateLabel = {new CL1AbsState(&s0, nullptr, {}, -1, -1),
                    new CL1AbsState(to1, nullptr, {}, -1, -1)};
    d.actLabel = {a, a};
    d.trans = {{1}, {}};
    if (to2 != nullptr) {
      d.stateLabel.push_back(new CL1AbsState(to2, nullptr, {}, -1, -1));
      d.actLabel.push_back(a);
      d.trans.emplace_back();
      d.trans[0].insert(2);
    }
    return d;
  };
  // In a deadlock check leaves are copied without looking for a transition, so s1 and s2 need no
  // entries of their own in the map.
  Database::CONF_TYPE = Database::CONF_DLOCK;
  {
    // Successors in two states would need two chains.
    ConcCEDag d = dag(&s1, &s2);
    // The death happens in a child process, so pm stays usable for the blocks that follow.
    EXPECT_DEATH(FatalOnStdout([&] { pm.RestoreSilentTrans(d); }), "ImplOf\\(Label\\(j\\)\\) == to");
  }
  {
    // A step that is no transition of the reduced system.
    ConcCEDag d = dag(&s2, nullptr);
    EXPECT_DEATH(FatalOnStdout([&] { pm.RestoreSilentTrans(d); }), "it != pm.skipPathMap.end\\(\\)");
  }
  {
    // Two successors are allowed if they are in the same state, since one chain then serves both.
    // The chain is empty here, so the shape is unchanged.
    ConcCEDag d = dag(&s1, &s1);
    pm.RestoreSilentTrans(d);
    EXPECT_EQ(d.trans, (std::vector<std::set<L2AbsState>>{{1, 2}, {}, {}}));
  }
  Database::CONF_TYPE = Database::CONF_SIMUL;
}

TEST_F(RestoreDisplayDeathTest, LassoNodeWithTwoSuccessorsIsAnInternalError) {
  ProcManager pm(0, "none", {}, {}, C(1));
  ConcCEDag d;
  d.stateLabel = {new CL1AbsState(nullptr, nullptr, {}, -1, -1),
                  new CL1AbsState(nullptr, nullptr, {}, -1, -1)};
  d.actLabel = {Action(std::string("restore_a")), Action(std::string("restore_a"))};
  // Node 0 leads to itself and to node 1, and there is no leaf, so under CONF_LTL the display
  // follows a lasso. That walk needs exactly one successor per node, and node 0 has two.
  d.trans = {{0, 1}, {0}};
  Database::CONF_TYPE = Database::CONF_LTL;
  EXPECT_DEATH(FatalOnStdout([&] { DisplayCEDag(d, pm); }), "succs.size\\(\\) == 1");
  Database::CONF_TYPE = Database::CONF_SIMUL;
}

}  // namespace
}  // namespace test
}  // namespace zorva
