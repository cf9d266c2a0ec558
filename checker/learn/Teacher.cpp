/*
 * Answers a learner's questions about words and candidates, either from automata in memory or by
 * running the checker as a child process. Three fixed command lines name the files of the child
 * runs, and the list of files the user must supply is derived from them. A checker question
 * follows a strict order: any generated spec is written, RunChecker deletes the old ce.out and
 * runs the child, and only then is the new ce.out read. A first line of "1" there means that the
 * checked relation holds. The automata are borrowed, and their joint alphabet goes into the spec
 * of each membership question.
 */
#include "Teacher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "FAUtils.h"
#include "NFA.h"
#include "RunProgram.h"
#include "SpecAction.h"
#include "Util.h"

namespace zorva {

std::string checkerProgram = "/proc/self/exe";

namespace {

const char kCeFile[] = "ce.out";

std::vector<std::string> Pieces(const std::string& w) {
  std::istringstream in(w);
  std::vector<std::string> r;
  std::string x;
  while (in >> x) r.push_back(x);
  return r;
}

bool Exists(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0;
}

// Files that the learning run writes itself.
bool IsGenerated(const std::string& file) {
  // _tr.c.pp is not in this list, so it counts as a file that the user supplies, although _tr.spec
  // is generated.
  return file == "_A.spec" || file == "_A.c.pp" || file == "_tr.spec";
}

bool IsInputFile(const std::string& a) {
  auto endsWith = [&](const std::string& suffix) {
    // The strict size test keeps the subtraction from wrapping around, and a bare ".spec" does not
    // count as an input file.
    return a.size() > suffix.size() &&
           a.compare(a.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".spec") || endsWith(".c.pp");
}

CheckerCommand Command(std::vector<std::string> files) {
  CheckerCommand c;
  // abs0 is also the abstraction name that TrSpecText writes into _tr.spec; the two must stay
  // equal.
  c.args = {"--abstraction", "abs0", "--trace"};
  c.args.insert(c.args.end(), files.begin(), files.end());
  c.args.push_back("--ceShowAct");
  c.args.push_back("--dataComm");
  return c;
}

}  // namespace

std::string CheckerCommand::Text() const {
  std::string t = "zorva";
  for (const std::string& a : args) t += " " + a;
  return t;
}

const CheckerCommand& CandidateCheckCommand() {
  // Built on the first call and kept until the program ends, so callers may hold the reference or
  // its address.
  static const CheckerCommand c =
      Command({"_MA.spec", "_M.spec", "_A.spec", "_M.c.pp", "_A.c.pp"});
  return c;
}

const CheckerCommand& CompatibilityCheckCommand() {
  static const CheckerCommand c = Command(
      {"_Mrest.spec", "_A.spec", "read_msg_queue.c.pp", "ipc_queue.c.pp",
       "critical_section.c.pp", "read_msg_queue.spec", "ipc_queue.spec",
       "critical_section.spec"});
  return c;
}

const CheckerCommand& MembershipCheckCommand() {
  static const CheckerCommand c =
      Command({"_Mtr.spec", "_M.spec", "_tr.spec", "_M.c.pp", "_tr.c.pp"});
  return c;
}

std::vector<std::string> LearningUserFiles() {
  std::vector<std::string> files;
  // Options such as "--trace" have neither input suffix and drop out. _M.spec is named by the
  // first two commands but enters the list once, from the membership command.
  for (const CheckerCommand* c : {&MembershipCheckCommand(), &CandidateCheckCommand(),
                                  &CompatibilityCheckCommand()})
    for (const std::string& a : c->args)
      if (IsInputFile(a) && !IsGenerated(a) &&
          std::find(files.begin(), files.end(), a) == files.end())
        files.push_back(a);
  return files;
}

void CheckLearningUserFiles() {
  for (const std::string& f : LearningUserFiles())
    if (!Exists(f))
      Util::Error("ERROR: learning needs the file %s in the working directory ...\n",
                  f.c_str());
}

void RunChecker(const CheckerCommand& cmd) {
  // A missing file is fine here. Any other failure must stop the run, because a leftover ce.out
  // would be taken for the verdict of the new child.
  if (unlink(kCeFile) != 0 && errno != ENOENT)
    Util::Error("ERROR: cannot remove %s: %s ...\n", kCeFile, strerror(errno));
  ProgramRun run;
  run.program = checkerProgram;
  run.argv0 = "zorva";
  run.args = cmd.args;
  const ProgramStatus status = RunProgram(run);
  // An interrupt reaches the child and this process alike.
  Util::CheckPendingSignal();
  // Tested before the verdict file, so a child that wrote ce.out and then failed is not believed.
  if (!status.Succeeded())
    Util::Error("ERROR: checker run failed (%s): %s ...\n",
                status.Describe().c_str(), cmd.Text().c_str());
  if (!Exists(kCeFile)) {
    Util::Message(0, "checker run left no verdict in " + std::string(kCeFile) +
                         ": " + cmd.Text() + " ...\n");
    throw CheckerUndecided{cmd.Text()};
  }
}

// For the word "a b" and the alphabet {a, c} the process line is "DoTr = (a -> b -> return{} ->
// STOP)+{a,c}." An empty word gives "(return{} -> STOP)".
std::string TrSpecText(const path& word, const std::set<std::string>* alphabet) {
  std::string t = "cproc do_tr {\n abstract {abs0, 1, DoTr};\n}\nDoTr = (";
  for (const std::string& a : Pieces(word)) {
    CheckSpecAction(a);
    t += a + " -> ";
  }
  t += "return{} -> STOP)";
  if (alphabet != nullptr && !alphabet->empty()) {
    t += "+{";
    bool first = true;
    for (const std::string& a : *alphabet) {
      CheckSpecAction(a);
      if (!first) t += ",";
      t += a;
      first = false;
    }
    t += "}";
  }
  return t + ".\n";
}

bool ReadCEFromFile(const std::string& ceFile, path& ce) {
  std::ifstream in(ceFile);
  if (!in)
    Util::Error("ERROR: cannot open counterexample file %s ...\n", ceFile.c_str());
  std::string line;
  for (int count = 0; std::getline(in, line); ++count) {
    // Only the first line can be the verdict; a later "1" is read as an action name.
    if (count == 0 && line == "1") return false;
    std::string text = line;
    // The cut is made at the last colon, which may lie inside the braces: "P0:{P0::x = 1}" leaves
    // "x = 1}", and the lost opening brace is put back to give "{x = 1}".
    if (!line.empty() && line[0] == 'P') {
      std::string::size_type colon = line.rfind(':');
      if (colon != std::string::npos) text = line.substr(colon + 1);
      if (!text.empty() && text.back() == '}') text = "{" + text;
    }
    if (text == "STUTTER" || text == "epsilon") continue;
    std::string name;
    // Joining the pieces without blanks keeps one action one word, the same form that
    // NfaActionName produces.
    for (const std::string& piece : Pieces(text)) name += piece;
    // A blank line names no action.
    if (name.empty()) continue;
    if (!ce.empty()) ce += " ";
    ce += name;
  }
  Util::Message(0, "ce readFromFile is " + ce + "\n");
  return true;
}

MATeacher::MATeacher(int m) : mode(m) {}

void MATeacher::AddUnknown(FA* fa, bool accepting) {
  // Inserting in front is what makes front() the newest automaton in CheckIfCandidate.
  UnknownNFAList.insert(UnknownNFAList.begin(), std::make_pair(fa, accepting));
  Sigma.insert(fa->alphabet().begin(), fa->alphabet().end());
}

// In mode 0 the automata are asked from newest to oldest, and the first that accepts the word
// decides with its flag; a word that none accepts is rejected. In mode 1 one checker run decides.
bool MATeacher::CheckIfUnknownAccepts(path& word) {
  if (mode == 0) {
    ZORVA_ASSERT(!UnknownNFAList.empty());
    for (const auto& u : UnknownNFAList)
      if (u.first->accepts(word)) return u.second;
    return false;
  }
  if (mode != 1) ZORVA_UNREACHABLE("a membership query in an unknown mode");
  // An automaton with at least one action must have been added before the first checker query.
  ZORVA_ASSERT(Sigma.size() != 0);
  WriteGeneratedFile("_tr.spec", TrSpecText(word, &Sigma));
  Util::Message(0, "checking path " + word + "for containment in UnknownFA\n");
  RunChecker(MembershipCheckCommand());
  std::ifstream in(kCeFile);
  std::string first;
  // An empty file leaves the string empty, which counts as not accepted.
  std::getline(in, first);
  return first == "1";
}

bool MATeacher::CheckIfCandidate(DFA& candidate, path& ce) {
  if (mode != 0) ZORVA_UNREACHABLE("a candidate held in memory outside the memory mode");
  ZORVA_ASSERT(!UnknownNFAList.empty());
  // AddUnknown takes any FA, but the inclusion test needs an NFA, so another kind in front fails
  // the assertion.
  NFA* unknown = dynamic_cast<NFA*>(UnknownNFAList.front().first);
  ZORVA_ASSERT(unknown != nullptr);
  return FAUtils::isSuperset(candidate, *unknown, ce);
}

bool MATeacher::CheckIfCandidate(const CheckerCommand& cmd, path& ce) {
  if (mode != 1) ZORVA_UNREACHABLE("a candidate checked by the checker outside the checker mode");
  ZORVA_ASSERT(!cmd.args.empty());
  RunChecker(cmd);
  return ReadCEFromFile(kCeFile, ce);
}

}  // namespace zorva
