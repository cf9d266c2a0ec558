// The model cache files: a saved model read back into fresh locations,
// the format of the saved lines, the reader's acceptance and rejection of
// damaged files, and the safe writing and opening of the files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "LocState.h"
#include "LtlFormula.h"
#include "ModelCache.h"

namespace zorva {
namespace test {
namespace {

namespace fs = std::filesystem;

// Saves extracted models to a state file and a transition file, reads them back, damages them, and
// checks that loading gives the same model or refuses. In ModelCacheTest, Extract explores or
// loads through InitializeImplStates, Fresh empties the targets, Parse hands text straight to the
// reader and Dump renders the result for comparison. ModelCacheFiles exercises writing and opening
// without a component, and ModelCacheDeath the fatal exit. The fixtures run in a temporary
// directory, because the cache names are relative to the working directory.
const char kSpec[] =
    "LockP = ( lock -> return {} -> STOP ).\n"
    "UnlockP = ( unlock -> return {} -> STOP ).\n"
    "cproc lock { abstract { lock_abs, 1, LockP }; }\n"
    "cproc unlock { abstract { unlock_abs, 1, UnlockP }; }\n"
    "Live : G ( [g == 1] => F unlock );\n"
    "cprog prog = main { abstract abs1, { 1 }, Live; }\n";
// Calls through specification processes (states with a specification
// part), a shared variable (a produced action) and a proposition on it
// from the formula.
const char kProgram[] =
    "int g; void lock(void); void unlock(void);\n"
    "void main(int x) { g = 0; if (x > 0) { lock(); g = 1; } if (x > 0) { unlock(); } return; }\n";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening for writing follows a symbolic link, so a test that plants links must write its files
// first. The stream's destructor flushes the text before the function returns.
void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::trunc);
  out << text;
}

std::string Line(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

// Gives an address in the same 0x form that the cache files use, so it can be pasted into
// hand-made file text.
std::string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Runs the tests in a directory of their own: the cache files are named
// in the working directory.
class InTempDir {
 protected:
  // home is where the process was before the test; Leave needs it to get out of dir before
  // deleting it.
  fs::path home, dir;
  void Enter() {
    home = fs::current_path();
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/model-cache-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::current_path(dir);
  }
  void Leave() {
    // The working directory has to move away first, or later tests would run in a deleted
    // directory. The error code keeps a failed removal from throwing out of TearDown.
    fs::current_path(home);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

class ModelCacheTest : public WithComponents<RealProverTest>, protected InTempDir {
 protected:
  int confType = Database::CONF_TYPE;
  bool cache = Database::CACHE_IMPL_TRANS, precompute = Database::PRECOMPUTE_IMPL_TRANS;
  // Receives the shared actions of an extraction or a parse. Extract and Fresh clear it, so Dump
  // reports those of the latest model only.
  std::set<Action> produced;

  // The formula table is static and outlives a test, so it is emptied both here and in TearDown.
  // Both cache switches must be on before the first extraction for a model to be saved.
  void SetUp() override {
    WithComponents<RealProverTest>::SetUp();
    LtlManager::formulaTable.clear();
    Enter();
    Database::CACHE_IMPL_TRANS = true;
    Database::PRECOMPUTE_IMPL_TRANS = true;
  }
  void TearDown() override {
    // Components are cleaned up while the temporary directory and the test's switches are still in
    // place; the base class goes last.
    for (Component* c : Database::components) c->Cleanup();
    Leave();
    Database::CONF_TYPE = confType;
    Database::CACHE_IMPL_TRANS = cache;
    Database::PRECOMPUTE_IMPL_TRANS = precompute;
    LtlManager::formulaTable.clear();
    WithComponents<RealProverTest>::TearDown();
  }

  ProcManager& BuildLock() {
    // Propositions are computed for LTL checks only.
    Database::CONF_TYPE = Database::CONF_LTL;
    ProcManager& pm = Build(kProgram, kSpec);
    // Later tests rely on this: ReaderAcceptsAndRejects takes the first relevant proposition
    // without checking that there is one.
    EXPECT_FALSE(pm.relevantProps.empty());
    return pm;
  }
  // InitializeImplStates loads when there is an entry for the current seed branches and its files
  // can be opened; otherwise it explores and saves. The returned output is how the tests tell the
  // two apart.
  std::string Extract(ProcManager& pm) {
    produced.clear();
    testing::internal::CaptureStdout();
    pm.InitializeImplStates(produced);
    return testing::internal::GetCapturedStdout();
  }
  // The locations as the predicate inference leaves them, without states.
  void Fresh(ProcManager& pm) {
    testing::internal::CaptureStdout();
    pm.SetupLocs();
    testing::internal::GetCapturedStdout();
    // The three targets of the reader must start empty, or leftovers of the previous model would
    // hide entries that a load failed to restore.
    pm.allImplStates.clear();
    pm.absLts.acts.clear();
    produced.clear();
  }
  // Takes the text of either file, with the same targets both times. The state text has to be
  // parsed first, because transition records may only name states that are already listed.
  bool Parse(ProcManager& pm, const std::string& text) {
    FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    // The text was written through the same stream, so the position has to go back to the start
    // before the reader sees it.
    std::rewind(f);
    ModelCacheTargets t;
    t.component = &pm;
    t.states = &pm.allImplStates;
    t.alphabet = &pm.absLts.acts;
    t.shared = &produced;
    bool ok = ModelCacheParse(f, t);
    std::fclose(f);
    return ok;
  }

  // Every state with its propositions and transitions, the alphabet and
  // the produced actions, as text.
  std::string Dump(const ProcManager& pm) const {
    // Text is compared instead of pointers, because the states that an earlier dump described may
    // have been replaced by a reload.
    std::string out;
    for (const ImplState* s : pm.allImplStates) {
      std::set<Expr> props;
      s->GetPropositions(props);
      out += s->ToString() + " props " + ExprManager::ExprSetToString(props) + "\n";
      ImplSuccMap m;
      s->GetSuccsAndActions({}, {}, m);
      for (const auto& [a, ts] : m)
        for (const ImplState* t : ts) out += "  " + a.ToString() + " -> " + t->ToString() + "\n";
    }
    for (const Action& a : pm.absLts.acts) out += "act " + a.ToString() + "\n";
    for (const Action& a : produced) out += "produced " + a.ToString() + "\n";
    return out;
  }
};

TEST_F(ModelCacheTest, SavedModelLoadsBackIntoFreshLocationsUnchanged) {
  ProcManager& pm = BuildLock();
  std::string first = Extract(pm);
  EXPECT_TRUE(Has(first, "model saved in ")) << first;
  // Entries are keyed by the set of seed branches; only the empty set has been used so far.
  ASSERT_EQ(pm.modelIds.size(), 1u);
  const std::string before = Dump(pm);
  // The model exercises every field.
  bool specPart = false, withProps = false;
  for (const ImplState* s : pm.allImplStates) {
    // A specInfo of -1 marks a state without a specification part.
    specPart = specPart || s->specInfo != -1;
    std::set<Expr> props;
    s->GetPropositions(props);
    withProps = withProps || !props.empty();
  }
  EXPECT_TRUE(specPart);
  EXPECT_TRUE(withProps);
  EXPECT_FALSE(produced.empty());

  std::string again = Extract(pm);
  EXPECT_TRUE(Has(again, "model loaded from file ...\n")) << again;
  // A loaded model is not written out again.
  EXPECT_FALSE(Has(again, "model saved in ")) << again;
  // Every state's transitions come from the file, none is computed again.
  for (const ImplState* s : pm.allImplStates)
    EXPECT_TRUE(s->GetContLoc()->HasSuccsAndActions(s->GetSpecInfoStr())) << s->ToString();
  EXPECT_EQ(Dump(pm), before);
}

// The run keeps what it wrote; the files decide: a file that no longer
// holds those bytes is parsed, and read exactly as the kept model.
TEST_F(ModelCacheTest, AChangedFileIsParsedAndReadsAsTheKeptModel) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const std::string before = Dump(pm);
  Fresh(pm);
  EXPECT_TRUE(Has(Extract(pm), "model loaded from file ...\n"));
  EXPECT_EQ(Dump(pm), before);
  // Other blanks, the same model.
  for (const std::string& f : {pm.ImplStateFileName(0), pm.ImplTransFileName(0)}) {
    // Dropping the final newline and adding a blank and two newlines changes the bytes but not the
    // tokens, so the file no longer matches the kept model and has to be parsed.
    std::string text = ReadFile(f);
    WriteFile(f, text.substr(0, text.size() - 1) + " \n\n");
  }
  Fresh(pm);
  EXPECT_TRUE(Has(Extract(pm), "model loaded from file ...\n"));
  EXPECT_EQ(Dump(pm), before);
}

TEST_F(ModelCacheTest, AFileMadeIllFormedAfterTheSaveEndsTheRun) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const std::string state = ReadFile(pm.ImplStateFileName(0));
  const std::string text = ReadFile(pm.ImplTransFileName(0));
  // One text stops halfway, the other is complete but has a token after its end. The state file is
  // written back intact, so the refusal can only come from the transitions.
  for (const std::string& bad : {text.substr(0, text.size() / 2), text + "0x0\n"}) {
    SCOPED_TRACE(bad.size());
    // The names carry the process id: the child writes its own files.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          WriteFile(pm.ImplStateFileName(0), state);
          WriteFile(pm.ImplTransFileName(0), bad);
          Fresh(pm);
          Database::VERBOSITY_LEVEL = 2;
          pm.LoadModel(produced);
        },
        testing::ExitedWithCode(1), "ill-formed model file");
  }
}

TEST_F(ModelCacheTest, SavedLinesFollowTheFormat) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const std::string state = ReadFile(pm.ImplStateFileName(0));
  const std::string trans = ReadFile(pm.ImplTransFileName(0));
  EXPECT_EQ(Line(state, 1), "#ZORVA_STATE_FILE#");
  EXPECT_EQ(Line(trans, 1), "#ZORVA_TRANS_FILE#");
  // p is an address, n a signed number and v a valuation in angle brackets, each with its trailing
  // blank.
  const std::string p = "0x[0-9a-f]+ ", n = "-?[0-9]+ ", v = "<[0-9]+> ";
  // A state is an address, a valuation, two numbers and a list of propositions ended by 0x0.
  // Another 0x0 ends the states, and () ends the action indexes. For example, "0x55 <0> -1 -1 0x0
  // 0x0 3 ()" is one state without propositions and an alphabet of action 3.
  const std::regex stateLine("((" + p + v + n + n + "(" + p + ")*0x0 )+)0x0 (" + n + ")+\\(\\)");
  // Each location address is followed by its records: source valuation and two numbers, action
  // index, then target address, valuation and two numbers. So "<0> -1 -1 3 0x55 <0> -1 -1" goes by
  // action 3 to a state at 0x55. A closing group of fixed text ends the location, and 0x0 ends the
  // file.
  const std::regex transLine("(" + p + "(" + v + n + n + n + p + v + n + n +
                             ")*<> -1 -1 \\(\\) 0x0 <> -1 -1 )+0x0");
  EXPECT_TRUE(std::regex_match(Line(state, 2), stateLine)) << state;
  EXPECT_TRUE(std::regex_match(Line(trans, 2), transLine)) << trans;
  EXPECT_EQ(std::count(state.begin(), state.end(), '\n'), 2);
  EXPECT_EQ(std::count(trans.begin(), trans.end(), '\n'), 2);
  // Private to the process that wrote them.
  for (const std::string& f : {pm.ImplStateFileName(0), pm.ImplTransFileName(0)}) {
    struct stat st;
    // lstat looks at the name itself, so a link to a regular file would not pass the next check.
    ASSERT_EQ(lstat(f.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Nothing but the two files is left.
  int files = 0;
  // A temporary file left behind by a save would be counted here.
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

TEST_F(ModelCacheTest, ReaderAcceptsAndRejects) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const std::string state = ReadFile(pm.ImplStateFileName(0));
  const std::string trans = ReadFile(pm.ImplTransFileName(0));
  const std::string base = Dump(pm);

  // Pieces of the saved files to build damaged ones from.
  ContLoc* loc = pm.usefulLocs.front();
  // The hand-made texts use this address wherever they need a location that the reader must
  // recognise.
  const std::string L = Hex(loc);
  const std::string stateHead = "#ZORVA_STATE_FILE#\n";
  const std::string transHead = "#ZORVA_TRANS_FILE#\n";
  // Ends the records of one location. It has the shape of a record, with an empty valuation, () in
  // place of the action and 0x0 in place of the target.
  const std::string closing = "<> -1 -1 () 0x0 <> -1 -1 ";
  // One state at loc with valuation 0 and no specification part. The first 0x0 ends its empty
  // proposition list, the second ends the states, and () follows at once because the alphabet is
  // empty.
  const std::string oneState = stateHead + L + " <0> -1 -1 0x0 0x0 ()\n";
  const std::string firstRecord = [&] {
    // The text from the first location head to its first closing group.
    std::string l2 = Line(trans, 2);
    // Skips the first location address, so the piece holds only records and can be inserted again
    // behind the same address.
    size_t head = l2.find(' ') + 1;
    size_t end = l2.find("<> -1 -1 ", head);
    return l2.substr(head, end - head);
  }();
  ASSERT_FALSE(firstRecord.empty()) << trans;
  Action assign, ret;
  for (const Action& a : pm.absLts.acts) {
    if (a.IsAssign()) assign = a;
    // The second condition leaves out an action that counts as both, because the row on negative
    // indexes needs a return that is no assignment.
    if (a.IsReturn() && !a.IsAssign()) ret = a;
  }
  // Index 0 would mean that the loop found no such action; registered indexes start at 1.
  ASSERT_NE(assign.GetIndex(), 0);
  ASSERT_NE(ret.GetIndex(), 0);
  const std::string count = std::to_string(ActionManager::GetActionCount());
  // Valid indexes run from 1 to the action count, so count is the highest accepted one and this is
  // the first refused one.
  const std::string tooMany = std::to_string(ActionManager::GetActionCount() + 1);
  const std::string prop = Hex(pm.relevantProps.begin()->GetExpr());
  const std::string wide = "36893488147419103232";  // 2^65

  auto insertAfterFirstSpace = [](const std::string& text, const std::string& what) {
    std::string t = text;
    size_t at = t.find('\n') + 1;
    // The search starts behind the tag line, so the first blank found is the one after the first
    // location address. The insertion therefore lands at the head of that location's records.
    at = t.find(' ', at) + 1;
    return t.insert(at, what);
  };

  // setUp runs after Fresh and before parsing. check runs only when the texts were accepted, and
  // transText is parsed only after stateText was.
  struct Row {
    const char* name;
    std::string stateText, transText;  // transText empty: not read
    bool ok;
    std::function<void()> setUp;
    std::function<void()> check;
  };
  // Rejected rows alter small parts of text that is otherwise acceptable: "missing field" is
  // oneState without its second -1. Some sit just past a limit: 0x1 with 16 zeros is 2^64, one
  // more than a 64-bit word holds, and -9223372036854775809 is one below the smallest signed
  // 64-bit number. In "duplicate records" the first location's records occur three times, yet the
  // model stays the same because successors are kept in sets.
  std::vector<Row> rows = {
      {"empty state file", stateHead + "0x0 ()\n", transHead + "0x0\n", true, nullptr,
       [&] {
         EXPECT_TRUE(pm.allImplStates.empty());
         EXPECT_TRUE(pm.absLts.acts.empty());
       }},
      {"transition file of tag and 0x0", oneState, transHead + "0x0\n", true, nullptr,
       [&] { EXPECT_EQ(pm.allImplStates.size(), 1u); }},
      {"location without records", oneState, transHead + L + " " + closing + "0x0\n", true, nullptr,
       [&] {
         const ImplState* s = *pm.allImplStates.begin();
         // Having an empty map is different from having none: the closing group alone records that
         // the state has no successors, so nothing is left to compute.
         ASSERT_TRUE(loc->HasSuccsAndActions(s->GetSpecInfoStr()));
         EXPECT_TRUE(loc->GetSuccsAndActions(s->GetSpecInfoStr()).empty());
       }},
      {"the saved files", state, trans, true, nullptr, [&] { EXPECT_EQ(Dump(pm), base); }},
      {"duplicate records", state, insertAfterFirstSpace(trans, firstRecord + firstRecord), true,
       nullptr, [&] { EXPECT_EQ(Dump(pm), base); }},
      {"valuation wider than 64 bits", stateHead + L + " <" + wide + "> -1 -1 0x0 0x0 ()\n",
       transHead + "0x0\n", true, [&] { AbsOf(loc).preds.valNum = BigInt("1" + std::string(30, '0'), 10); },
       [&] {
         ASSERT_EQ(pm.allImplStates.size(), 1u);
         // setUp raised valNum to 10^30, which puts 2^65 in range. The valuation must survive
         // whole, not cut to 64 bits; with the location's own valNum the same text is refused
         // further down.
         EXPECT_EQ((*pm.allImplStates.begin())->pval.ToString(), wide);
       }},
      {"stray words and characters skipped",
       "junk " + stateHead + "words # ( + - " + state.substr(stateHead.size()) + " trailing x",
       insertAfterFirstSpace(trans, " some # words ( here - + "), true, nullptr,
       [&] { EXPECT_EQ(Dump(pm), base); }},
      {"complement of an assignment", stateHead + "0x0 -" + std::to_string(assign.GetIndex()) + " ()\n",
       "", true, nullptr, [&] { EXPECT_EQ(pm.absLts.acts.count(assign.Complement()), 1u); }},
      {"highest registered action", stateHead + "0x0 " + count + " ()\n", "", true, nullptr, nullptr},
      // Rejections.
      {"unknown location address", stateHead + "0x10 <0> -1 -1 0x0 0x0 ()\n", "", false, nullptr, nullptr},
      {"address 0x00", stateHead + "0x00 <0> -1 -1 0x0 0x0 ()\n", "", false, nullptr, nullptr},
      {"address wider than a word", stateHead + "0x1" + std::string(16, '0') + " <0> -1 -1 0x0 0x0 ()\n",
       "", false, nullptr, nullptr},
      {"proposition that is no relevant one", stateHead + L + " <0> -1 -1 " + L + " 0x0 0x0 ()\n", "",
       false, nullptr, nullptr},
      {"relevant proposition accepted", stateHead + L + " <0> -1 -1 " + prop + " 0x0 0x0 ()\n", "", true,
       nullptr, nullptr},
      {"unknown transition target", oneState,
       transHead + L + " <0> -1 -1 " + count + " 0x10 <0> -1 -1 " + closing + "0x0\n", false, nullptr,
       nullptr},
      {"unknown location head", oneState, transHead + "0x10 " + closing + "0x0\n", false, nullptr, nullptr},
      {"missing field", stateHead + L + " <0> -1 0x0 0x0 ()\n", "", false, nullptr, nullptr},
      {"missing valuation", stateHead + L + " -1 -1 0x0 0x0 ()\n", "", false, nullptr, nullptr},
      {"closing group with -2", oneState, transHead + L + " <> -1 -1 () 0x0 <> -1 -2 0x0\n", false, nullptr,
       nullptr},
      {"closing group with 0", oneState, transHead + L + " <> 0 -1 () 0x0 <> -1 -1 0x0\n", false, nullptr,
       nullptr},
      {"state listed twice", stateHead + L + " <0> -1 -1 0x0 " + L + " <0> -1 -1 0x0 0x0 ()\n", "", false,
       nullptr, nullptr},
      {"action index 0", stateHead + "0x0 0 ()\n", "", false, nullptr, nullptr},
      {"action index not registered", stateHead + "0x0 " + tooMany + " ()\n", "", false, nullptr, nullptr},
      {"negative index of a return", stateHead + "0x0 -" + std::to_string(ret.GetIndex()) + " ()\n", "",
       false, nullptr, nullptr},
      {"action index 0 in a record", oneState,
       transHead + L + " <0> -1 -1 0 " + L + " <0> -1 -1 " + closing + "0x0\n", false, nullptr, nullptr},
      {"valuation beyond the location's", stateHead + L + " <" + wide + "> -1 -1 0x0 0x0 ()\n", "", false,
       nullptr, nullptr},
      {"negative valuation", stateHead + L + " <-1> -1 -1 0x0 0x0 ()\n", "", false, nullptr, nullptr},
      {"specification system out of range", stateHead + L + " <0> 0 99 0x0 0x0 ()\n", "", false, nullptr,
       nullptr},
      {"specification state without a system", stateHead + L + " <0> 0 -1 0x0 0x0 ()\n", "", false, nullptr,
       nullptr},
      {"specification state out of range", stateHead + L + " <0> 999 0 0x0 0x0 ()\n", "", false, nullptr,
       nullptr},
      {"overflowing number", stateHead + L + " <0> 99999999999999999999 -1 0x0 0x0 ()\n", "", false,
       nullptr, nullptr},
      {"overflowing action", stateHead + "0x0 -9223372036854775809 ()\n", "", false, nullptr, nullptr},
      {"record from a state not listed", stateHead + "0x0 ()\n",
       transHead + L + " <0> -1 -1 " + count + " " + L + " <0> -1 -1 " + closing + "0x0\n", false, nullptr,
       nullptr},
      {"record between listed states", oneState,
       transHead + L + " <0> -1 -1 " + count + " " + L + " <0> -1 -1 " + closing + "0x0\n", true, nullptr,
       [&] {
         const ImplState* s = *pm.allImplStates.begin();
         ImplSuccMap m = loc->GetSuccsAndActions(s->GetSpecInfoStr());
         ASSERT_EQ(m.size(), 1u);
         EXPECT_EQ(m.begin()->first.GetIndex(), ActionManager::GetActionCount());
         // The record's source and target are the one listed state, so it is its own only
         // successor.
         EXPECT_EQ(m.begin()->second, ImplStateSet{s});
       }},
      {"truncated state file", state.substr(0, state.size() / 2), "", false, nullptr, nullptr},
      {"truncated transition file", state, trans.substr(0, trans.size() / 2), false, nullptr, nullptr},
      {"tokens after the end", stateHead + "0x0 () 0x0\n", "", false, nullptr, nullptr},
      {"no tag", "0x0 ()\n", "", false, nullptr, nullptr},
      {"empty input", "", "", false, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Undoes the previous row, including the raised valNum, on which the later row "valuation
    // beyond the location's" depends. setUp has to come after it for the same reason.
    Fresh(pm);
    if (r.setUp) r.setUp();
    bool ok = Parse(pm, r.stateText);
    // The second parse adds to what the first one left in the targets, so there must be no Fresh
    // between the two.
    if (ok && !r.transText.empty()) ok = Parse(pm, r.transText);
    EXPECT_EQ(ok, r.ok);
    if (ok && r.check) r.check();
  }
}

TEST_F(ModelCacheTest, LinkPlantedAtTheCacheNameIsNotFollowed) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const std::string name = pm.ImplStateFileName(0);
  const std::string saved = ReadFile(name);
  // The link's target holds a valid saved model, so a refusal is due to the link and not to the
  // contents.
  WriteFile("victim", saved);
  ASSERT_EQ(std::remove(name.c_str()), 0);
  ASSERT_EQ(symlink("victim", name.c_str()), 0);
  // The load refuses the link; the states are explored and saved again,
  // replacing the link and leaving its target alone.
  std::string out = Extract(pm);
  EXPECT_FALSE(Has(out, "model loaded from file")) << out;
  EXPECT_TRUE(Has(out, "model saved in ")) << out;
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile("victim"), saved);
  // The file that replaced the link is an ordinary cache file again and can be loaded.
  EXPECT_TRUE(Has(Extract(pm), "model loaded from file ...\n"));
}

TEST_F(ModelCacheTest, FailedSaveLeavesNoEntryAndTheNextExtractionExplores) {
  ProcManager& pm = BuildLock();
  ASSERT_TRUE(Has(Extract(pm), "model saved in "));
  ASSERT_EQ(pm.modelIds.size(), 1u);
  // A working directory that no longer exists: no file can be created in
  // it, whoever runs the test.
  fs::path gone = dir / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  // Linux allows the current directory to be removed; the process stays in it, but relative names
  // no longer resolve there.
  fs::remove(gone);
  // The entry of the first save still exists, but its files cannot be found from here. The
  // extraction therefore explores, fails to save and drops the entry.
  std::string out = Extract(pm);
  EXPECT_FALSE(Has(out, "model loaded from file")) << out;
  EXPECT_FALSE(Has(out, "model saved in ")) << out;
  EXPECT_TRUE(Has(out, "WARNING: model not cached: " + pm.ImplStateFileName(0))) << out;
  EXPECT_TRUE(pm.modelIds.empty());
  fs::current_path(dir);
  // No entry: the next extraction explores and saves again.
  out = Extract(pm);
  // The files of the first save are still in this directory, but without an entry they are not
  // used.
  EXPECT_FALSE(Has(out, "model loaded from file")) << out;
  EXPECT_TRUE(Has(out, "model saved in ")) << out;
  EXPECT_EQ(pm.modelIds.size(), 1u);
  EXPECT_TRUE(Has(Extract(pm), "model loaded from file ...\n"));
}

// The empty set gets number 0 and {b} number 1. After the empty set's entry is dropped, one entry
// remains, so a number taken from the map's size would be 1 again and the new save would overwrite
// the files of {b}. The next number has to be 2.
TEST_F(ModelCacheTest, NumbersAreNotReusedAfterAFailure) {
  ProcManager& pm = BuildLock();
  Extract(pm);
  const ContLoc* b = *pm.branchLocs.begin();
  pm.SetSeedBranches({b});
  Extract(pm);
  ASSERT_EQ(pm.modelIds.size(), 2u);
  // The empty set's save fails: its entry goes, the other keeps number 1.
  pm.SetSeedBranches({});
  fs::path gone = dir / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  Extract(pm);
  fs::current_path(dir);
  ASSERT_EQ(pm.modelIds.size(), 1u);
  EXPECT_EQ(pm.modelIds.begin()->second, 1);
  // A new save does not take number 1 again.
  Extract(pm);
  EXPECT_EQ(pm.modelIds.at(ConstLocPtrSet{}), 2);
  pm.SetSeedBranches({b});
  // The files numbered 1 still hold the model of {b}, untouched by the two saves tried since.
  EXPECT_TRUE(Has(Extract(pm), "model loaded from file ...\n"));
}

// The temporary file and the opening, on their own.
class ModelCacheFiles : public testing::Test, protected InTempDir {
 protected:
  void SetUp() override { Enter(); }
  void TearDown() override { Leave(); }
};

TEST_F(ModelCacheFiles, WriteFailuresAreReportedAndLeaveNothing) {
  // On Linux, writes to this device fail as if the disk were full. The check is left out where the
  // device cannot be opened.
  int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    EXPECT_FALSE(ModelCacheWriteAll(full, std::string(100000, 'x')));
    close(full);
  }
  std::string why;
  // The temporary file is created beside the final name, so a missing directory already fails at
  // that step.
  EXPECT_FALSE(ModelCacheWriteFile("missing-dir/implstate-1-0-0", "text", why));
  EXPECT_TRUE(Has(why, "cannot create a temporary file")) << why;
  // The name is a directory: the rename fails and the temporary goes.
  fs::create_directory("taken");
  EXPECT_FALSE(ModelCacheWriteFile("taken", "text", why));
  EXPECT_TRUE(Has(why, "rename failed")) << why;
  // The directory "taken" is not a regular file, so only a forgotten temporary file could raise
  // the count.
  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0);
}

TEST_F(ModelCacheFiles, TemporaryNameTakenByALinkIsSkipped) {
  WriteFile("victim", "keep");
  // Has to match the first temporary name that the writer tries: the final name, the process id
  // and a counter starting at 0. With any other name the link would not be in the way and the test
  // would prove nothing.
  const std::string tmp0 = "cache.tmp-" + std::to_string(getpid()) + "-0";
  ASSERT_EQ(symlink("victim", tmp0.c_str()), 0);
  std::string why;
  // Success here means that the writer moved on to another name instead of opening the planted
  // one.
  ASSERT_TRUE(ModelCacheWriteFile("cache", "new text", why)) << why;
  EXPECT_EQ(ReadFile("victim"), "keep");
  EXPECT_EQ(ReadFile("cache"), "new text");
  // The link at the final name is replaced, not written through.
  std::remove("cache");
  ASSERT_EQ(symlink("victim", "cache"), 0);
  ASSERT_TRUE(ModelCacheWriteFile("cache", "newer", why)) << why;
  EXPECT_EQ(ReadFile("victim"), "keep");
  struct stat st;
  ASSERT_EQ(lstat("cache", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ModelCacheFiles, OnlyRegularFilesAreOpened) {
  WriteFile("plain", "x");
  // The link leads to a regular file that does open under its own name, so the refusal concerns
  // the link itself.
  ASSERT_EQ(symlink("plain", "link"), 0);
  fs::create_directory("dir");
  // A plain blocking open of a fifo for reading waits for a writer, so an opener that did not
  // guard against it would hang here rather than fail.
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  struct Row {
    const char* name;
    bool opens;
  } rows[] = {{"plain", true}, {"link", false}, {"dir", false}, {"fifo", false}, {"missing", false}};
  for (const Row& r : rows) {
    FILE* f = ModelCacheOpen(r.name);
    EXPECT_EQ(f != nullptr, r.opens) << r.name;
    // The caller owns the returned stream and closes it.
    if (f != nullptr) std::fclose(f);
  }
}

// An ill-formed file ends the run through the exit sequence.
class ModelCacheDeath : public ProgramTest, protected InTempDir {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Enter();
  }
  void TearDown() override {
    // The reverse order of SetUp: the directory is left before the base class tears down.
    Leave();
    ProgramTest::TearDown();
  }
};

TEST_F(ModelCacheDeath, IllFormedFileEndsTheRunWithTheHint) {
  ProcManager pm(0, "main", {}, {}, Expr());
  // LoadModel needs an entry for the current seed set, here the empty one; number 0 also selects
  // the file names written below.
  pm.modelIds[ConstLocPtrSet{}] = 0;
  int verbosity = Database::VERBOSITY_LEVEL;
  Database::VERBOSITY_LEVEL = 2;
  std::set<Action> produced;
  // The names carry the process id: the files are written by the child.
  EXPECT_EXIT(FatalOnStdout([&] {
                // The component was made without a program, so 0x1234 cannot be one of its
                // locations and the state file is refused. The transition file is well formed.
                WriteFile(pm.ImplStateFileName(0), "#ZORVA_STATE_FILE#\n0x1234 <0> -1 -1 0x0 0x0 ()\n");
                WriteFile(pm.ImplTransFileName(0), "#ZORVA_TRANS_FILE#\n0x0\n");
                pm.LoadModel(produced);
              }),
              testing::ExitedWithCode(1),
              "\nERROR: ill-formed model file \\.\\.\\.\nHINT: rm -f implstate\\* impltrans\\* and rerun zorva\n");
  Database::VERBOSITY_LEVEL = verbosity;
}

}  // namespace
}  // namespace test
}  // namespace zorva
