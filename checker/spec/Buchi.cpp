// Translation of a negated formula through the outside translator, the
// reader of its output, and the product-state queries.
#include "Buchi.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "RunProgram.h"
#include "Statistics.h"
#include "Timer.h"
#include "Util.h"

namespace zorva {

// Turns the negation of an LTL formula into a Büchi automaton and answers queries on its product
// states. Initialise clears the static tables, has the translator write a file, parses that file
// into them, finds the strongly connected components and reduces the fair sets to acceptance sets.
// These steps must run in that order, since each reads what the one before left behind. The
// product-state queries then read the same tables, so one automaton exists at a time and product
// numbers from an earlier one lose their meaning.
LtlFormula Buchi::formula;
int Buchi::stateNum = 0;
std::set<int> Buchi::initStates;
std::map<int, std::set<int>> Buchi::succs;
std::map<int, std::set<Expr>> Buchi::posProps;
std::map<int, std::set<Expr>> Buchi::negProps;
std::map<int, std::set<Action>> Buchi::posActs;
std::map<int, std::set<Action>> Buchi::negActs;
std::set<std::set<int>> Buchi::fairSets;
std::set<std::set<int>> Buchi::sccs;
std::vector<std::set<int>> Buchi::acceptSets;

int Buchi::Initialise(const LtlFormula& f) {
  Timer timer;
  timer.Start();
  Clear();
  formula = LtlManager::NormalizeLtl(LtlManager::NegateLtl(f));
  std::map<Expr, std::string> propToName;
  std::map<std::string, Expr> nameToProp;
  std::map<Action, std::string> actToName;
  std::map<std::string, Action> nameToAct;
  char fileName[128];
  // The process id in the name keeps checkers running in the same directory from overwriting each
  // other's automaton.
  std::snprintf(fileName, sizeof fileName, "wring-%d.buchi", static_cast<int>(getpid()));
  RunWring(fileName, propToName, nameToProp, actToName, nameToAct);
  ParseBuchi(fileName, propToName, nameToProp, actToName, nameToAct);
  std::remove(fileName);
  ComputeSCC();
  PruneFairSets();
  timer.Stop();
  Statistics::buchiTimer.Forward(timer);
  // With no acceptance set left, no run of the negation can be accepted, so the formula itself
  // holds on every run.
  return IsEmpty() ? BUCHI_TAUTOLOGY : BUCHI_NORMAL;
}

void Buchi::Clear() {
  stateNum = 0;
  initStates.clear();
  succs.clear();
  posProps.clear();
  negProps.clear();
  posActs.clear();
  negActs.clear();
  fairSets.clear();
  sccs.clear();
  acceptSets.clear();
}

void Buchi::RunWring(const std::string& fileName, std::map<Expr, std::string>& propToName,
                     std::map<std::string, Expr>& nameToProp,
                     std::map<Action, std::string>& actToName,
                     std::map<std::string, Action>& nameToAct) {
  const std::string root = Util::ToolRoot();
  const std::string text =
      LtlManager::GetWringString(formula, propToName, nameToProp, actToName, nameToAct);
  const std::string script = root + "/Wring-1.1.0/ltl2aut.pl";

  // Its standard output is the automaton file.
  ProgramRun run;
  run.program = script;
  run.args = {"-f", text};
  run.stdoutFile = fileName;
  // Opening the file first makes an unwritable path fatal here and truncates old content, so a
  // leftover automaton can never be read as this formula's result. O_NOFOLLOW refuses a symbolic
  // link under that name.
  int probe = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (probe < 0) Util::Error("ERROR: could not open file " + fileName + " for writing ...\n");
  close(probe);
  // A translator that cannot run leaves the file empty, which the reader
  // reports.
  RunProgram(run);
  Util::CheckPendingSignal();
  std::remove("ltl2aut-buechi.dot");
  std::remove("ltl2aut-scc.dot");
  std::remove("ltl2aut-parse.dot");
}

namespace {

// Token reader over the translator's output; every violation is fatal and
// names the file.
class BuchiReader {
 public:
  explicit BuchiReader(const std::string& f) : file(f), in(f) {}

  // Removes the file itself because Util::Error does not return, so the removal in Initialise
  // would not be reached.
  [[noreturn]] void Fail(const std::string& what) {
    in.close();
    std::remove(file.c_str());
    Util::Error("ERROR: malformed Buchi automaton in file " + file + ": " + what + " ...\n");
  }

  bool IsOpen() const { return in.is_open(); }

  // Consumes the whole matching line, so token reading starts on the line after it.
  bool SkipToStates() {
    std::string line;
    while (std::getline(in, line))
      if (line.find("States") != std::string::npos) return true;
    return false;
  }

  // Tokens are split at white space, so a group has to be written without blanks to arrive as one
  // token.
  std::string Next(const char* section) {
    std::string tok;
    if (!(in >> tok)) Fail(std::string("file ends in the ") + section + " section");
    return tok;
  }

  // The items of a "{a,b,c}" group.
  std::vector<std::string> Group(const std::string& tok, const char* what) {
    if (tok.empty() || tok.front() != '{') Fail(std::string(what) + " group " + tok + " does not start with {");
    size_t close = tok.find('}');
    if (close == std::string::npos) Fail(std::string(what) + " group " + tok + " does not end with }");
    if (close + 1 != tok.size()) Fail(std::string(what) + " group " + tok + " has text after }");
    std::vector<std::string> items;
    // For {a,b} the size is 5 and close is 4, so three characters from position 1 give a,b.
    std::string body = tok.substr(1, close - 1);
    // Without this return, {} would yield one empty item instead of none.
    if (body.empty()) return items;
    size_t start = 0;
    for (;;) {
      size_t comma = body.find(',', start);
      items.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return items;
  }

  const std::string file;
  std::ifstream in;
};

}  // namespace

void Buchi::ParseBuchi(const std::string& fileName, const std::map<Expr, std::string>&,
                       const std::map<std::string, Expr>& nameToProp,
                       const std::map<Action, std::string>&,
                       const std::map<std::string, Action>& nameToAct) {
  BuchiReader r(fileName);
  if (!r.IsOpen()) Util::Error("ERROR: could not open file " + fileName + " for reading ...\n");
  if (!r.SkipToStates()) r.Fail("no line contains States");

  std::map<std::string, int> ids;
  for (;;) {
    std::string tok = r.Next("States");
    if (tok.find("Arcs") != std::string::npos) break;
    // The length test rules out a lone colon, so no state can have an empty name.
    if (tok.size() < 2 || tok.back() != ':') r.Fail("state " + tok + " does not end with :");
    std::string name = tok.substr(0, tok.size() - 1);
    if (ids.count(name) != 0) r.Fail("state " + name + " declared twice");
    // Ids run from 0 without gaps in order of declaration. The loops up to stateNum and the
    // vectors in ComputeSCC depend on that, and on Clear having reset the counter.
    const int id = stateNum++;
    ids[name] = id;
    // Only the shape of this group is checked; its items are dropped.
    r.Group(r.Next("States"), "state");
    std::string lab = r.Next("States");
    if (lab != "label:") r.Fail("label: expected after state " + name + ", found " + lab);
    for (const std::string& entry : r.Group(r.Next("States"), "label")) {
      // Exactly one character may follow the first equals sign. For p=1, eq is 1 and the size is
      // 3, which passes; p=10 has size 4 and is fatal.
      size_t eq = entry.find('=');
      if (eq == std::string::npos || eq + 2 != entry.size() ||
          (entry[eq + 1] != '0' && entry[eq + 1] != '1'))
        r.Fail("label entry " + entry + " of state " + name + " is not name=0 or name=1");
      const std::string atom = entry.substr(0, eq);
      const bool pos = entry[eq + 1] == '1';
      auto p = nameToProp.find(atom);
      if (p != nameToProp.end()) {
        (pos ? posProps : negProps)[id].insert(p->second);
        continue;
      }
      auto a = nameToAct.find(atom);
      if (a == nameToAct.end()) r.Fail("label name " + atom + " of state " + name + " is unknown");
      (pos ? posActs : negActs)[id].insert(a->second);
    }
  }

  // Resolves names only after all states are read, so arcs may point to states declared later.
  // Fail does not return, so the iterator is valid when it is dereferenced.
  auto state = [&](const std::string& name, const char* what) {
    auto it = ids.find(name);
    if (it == ids.end()) r.Fail(std::string(what) + " " + name + " is not a declared state");
    return it->second;
  };
  for (;;) {
    std::string tok = r.Next("Arcs");
    if (tok == "Fair") break;
    bool init = false;
    // An arrow before the source marks an initial state: "-> n1 -> {n2,n3}" makes n1 initial with
    // two successors, while "n1 -> {n2,n3}" only adds the arcs.
    if (tok == "->") {
      init = true;
      tok = r.Next("Arcs");
    }
    const int s = state(tok, "arc source");
    if (init) initStates.insert(s);
    std::string arrow = r.Next("Arcs");
    if (arrow != "->") r.Fail("-> expected after arc source " + tok + ", found " + arrow);
    std::set<int>& out = succs[s];
    for (const std::string& t : r.Group(r.Next("Arcs"), "successor")) out.insert(state(t, "successor"));
  }
  std::string sets = r.Next("Fair Sets");
  if (sets != "Sets") r.Fail("Sets expected after Fair, found " + sets);
  for (;;) {
    std::string tok = r.Next("Fair Sets");
    if (tok.find("End") != std::string::npos) break;
    std::set<int> fs;
    for (const std::string& t : r.Group(tok, "fair set")) fs.insert(state(t, "fair set member"));
    fairSets.insert(fs);
  }
  // No fair set means no fairness condition, so every infinite run counts. One set of all states
  // says the same and spares the later steps a special case.
  if (stateNum != 0 && fairSets.empty()) {
    std::set<int> all;
    for (int s = 0; s < stateNum; ++s) all.insert(s);
    fairSets.insert(all);
  }
}

void Buchi::ComputeSCC() {
  // Kosaraju with explicit stacks: finishing order along the arcs, then
  // components along the reversed arcs from the latest finished state down.
  std::vector<int> order;
  std::vector<bool> seen(static_cast<size_t>(stateNum), false);
  for (int root = 0; root < stateNum; ++root) {
    if (seen[root]) continue;
    // Each entry keeps a state and its next unexplored arc. The iterators survive the entries that
    // succs[...] may add, because inserting into a std::map leaves its other elements in place.
    std::vector<std::pair<int, std::set<int>::const_iterator>> stack;
    seen[root] = true;
    stack.push_back({root, succs[root].begin()});
    while (!stack.empty()) {
      auto& [s, it] = stack.back();
      if (it != succs[s].end()) {
        // The iterator must move on before the push below, which may reallocate the stack and
        // leave s and it dangling. Neither is used again in this round.
        int t = *it++;
        if (!seen[t]) {
          seen[t] = true;
          stack.push_back({t, succs[t].begin()});
        }
        continue;
      }
      // A state is recorded once all its arcs are explored, so the last one in order belongs to a
      // component that no other component leads into.
      order.push_back(s);
      stack.pop_back();
    }
  }
  std::map<int, std::set<int>> preds;
  for (const auto& [s, ts] : succs)
    for (int t : ts) preds[t].insert(s);
  seen.assign(static_cast<size_t>(stateNum), false);
  size_t total = 0;
  for (auto o = order.rbegin(); o != order.rend(); ++o) {
    if (seen[*o]) continue;
    std::set<int> comp;
    std::vector<int> todo{*o};
    seen[*o] = true;
    while (!todo.empty()) {
      int s = todo.back();
      todo.pop_back();
      comp.insert(s);
      for (int p : preds[s])
        if (!seen[p]) {
          seen[p] = true;
          todo.push_back(p);
        }
    }
    total += comp.size();
    sccs.insert(comp);
  }
  // Every state must fall into exactly one component.
  ZORVA_ASSERT(total == static_cast<size_t>(stateNum));
}

void Buchi::PruneFairSets() {
  if (stateNum == 0) return;
  std::set<int> accepting;
  for (const std::set<int>& c : sccs) {
    const int first = *c.begin();
    // A single state without an arc to itself cannot be visited forever, so its component cannot
    // carry an accepting run.
    const bool nontrivial = c.size() >= 2 || succs[first].count(first) != 0;
    if (!nontrivial) continue;
    bool meetsAll = true;
    for (const std::set<int>& f : fairSets) {
      std::set<int> u(c);
      u.insert(f.begin(), f.end());
      // The union is as large as both sets together only when they are disjoint. For {1,2} and
      // {2,3} it has 3 elements, not 4, so the component meets the fair set. An empty fair set
      // counts as disjoint and rules out every component.
      if (u.size() == c.size() + f.size()) meetsAll = false;
    }
    if (meetsAll) accepting.insert(c.begin(), c.end());
  }
  for (const std::set<int>& f : fairSets) {
    std::set<int> kept;
    for (int s : f)
      if (accepting.count(s) != 0) kept.insert(s);
    // An accepting component meets every fair set, so kept is empty only when no component
    // qualified. In that case acceptSets stays empty and IsEmpty reports it.
    if (kept.empty()) continue;
    bool covered = false;
    for (const std::set<int>& a : acceptSets) {
      std::set<int> u(kept);
      u.insert(a.begin(), a.end());
      // The size is unchanged exactly when a lies within kept. A run that visits {2} infinitely
      // often also visits {2,3} infinitely often, so the larger set adds no condition and would
      // only widen the counter.
      if (u.size() == kept.size()) covered = true;
    }
    if (!covered) acceptSets.push_back(kept);
  }
}

bool Buchi::IsEmpty() { return stateNum == 0 || acceptSets.empty(); }

// Falling back to 1 keeps the divisions by Width defined when there are no acceptance sets.
unsigned Buchi::Width() { return acceptSets.empty() ? 1u : static_cast<unsigned>(acceptSets.size()); }

void Buchi::GetInitStates(std::set<int>& out) {
  // Runs start with the counter at 0: with two acceptance sets, initial state 3 becomes product
  // state 6. The numbers are added to what out already holds.
  for (int s : initStates) out.insert(static_cast<int>(static_cast<unsigned>(s) * Width()));
}

// Indexing gives an empty set for a state without such labels, which means no constraint of that
// kind.
std::set<Expr> Buchi::GetPosProps(unsigned a) { return posProps[static_cast<int>(a / Width())]; }
std::set<Expr> Buchi::GetNegProps(unsigned a) { return negProps[static_cast<int>(a / Width())]; }
std::set<Action> Buchi::GetPosActs(unsigned a) { return posActs[static_cast<int>(a / Width())]; }
std::set<Action> Buchi::GetNegActs(unsigned a) { return negActs[static_cast<int>(a / Width())]; }

std::set<int> Buchi::GetSuccs(unsigned a) {
  // The counter waits for acceptance set k and advances when the run leaves
  // a state of that set.
  const unsigned n = Width();
  const int s = static_cast<int>(a / n);
  const unsigned k = a % n;
  // With two sets, product state 7 is state 3 waiting for set 1. If set 1 contains 3, the counter
  // wraps to 0 and an arc to state 5 gives 10; otherwise it stays at 1 and gives 11.
  const bool advance = !acceptSets.empty() && acceptSets[k].count(s) != 0;
  const unsigned next = advance ? (k + 1) % n : k;
  std::set<int> res;
  for (int t : succs[s]) res.insert(static_cast<int>(static_cast<unsigned>(t) * n + next));
  return res;
}

bool Buchi::IsAccepting(unsigned a) {
  if (acceptSets.empty()) return false;
  const unsigned n = Width();
  // One counter value is enough: leaving such a state moves the counter on, and it returns to 0
  // only after every other acceptance set has been visited in turn.
  return a % n == 0 && acceptSets[0].count(static_cast<int>(a / n)) != 0;
}

bool Buchi::IsTrueSink(int a) {
  const unsigned u = static_cast<unsigned>(a);
  if (!GetPosProps(u).empty() || !GetNegProps(u).empty() || !GetPosActs(u).empty() ||
      !GetNegActs(u).empty())
    return false;
  std::set<int> s = GetSuccs(u);
  // Compares product numbers, not automaton states. With several acceptance sets, a state in the
  // awaited set advances its counter, so even a lone self-loop leads to a different number and the
  // answer is false.
  return s.size() == 1 && *s.begin() == a;
}

// Prints plain automaton state numbers, not the product numbers that the queries take.
void Buchi::Display() {
  Util::Message(2, "********* begin buchi automaton *********\n");
  Util::Message(2, "number of Buchi states: %d ...\n", stateNum);
  for (int i = 0; i < stateNum; ++i) {
    std::string line = "label " + std::to_string(i) + ": ";
    for (const Expr& e : posProps[i]) line += Util::TrimString(e.ToString()) + " ";
    for (const Expr& e : negProps[i]) line += "!(" + Util::TrimString(e.ToString()) + ") ";
    for (Action a : posActs[i]) line += a.ToString() + " ";
    for (Action a : negActs[i]) line += "!(" + a.ToString() + ") ";
    Util::Message(2, line + "\n");
  }
  if (!initStates.empty()) {
    std::string line = "initial states: ";
    for (int s : initStates) line += std::to_string(s) + " ";
    Util::Message(2, line + "\n");
  }
  int arcs = 0;
  for (const auto& [s, ts] : succs)
    for (int t : ts) {
      Util::Message(2, "%d -> %d\n", s, t);
      ++arcs;
    }
  Util::Message(2, "number of Buchi transitions: %d ...\n", arcs);
  for (const std::set<int>& a : acceptSets) {
    std::string line = "accept: ";
    for (int s : a) line += std::to_string(s) + " ";
    Util::Message(2, line + "\n");
  }
  for (const std::set<int>& c : sccs) {
    std::string line = "scc: ";
    for (int s : c) line += std::to_string(s) + " ";
    Util::Message(2, line + "\n");
  }
  Util::Message(2, "********** end buchi automaton **********\n");
}

}  // namespace zorva
