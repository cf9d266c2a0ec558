/*
 * Builds deterministic automata from a text file or step by step, runs words through them, and
 * writes them out as a process specification with a C stub. The reader turns names into ids with
 * new_state and hands each pair to new_trans, which keeps at most one successor per action while
 * the kind is DFAt. Target and next rely on that when they take the first member of a successor
 * set. Id 0 stands for a missing successor throughout, since ids start at 1.
 */
#include "DFA.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "SpecAction.h"
#include "Util.h"

namespace zorva {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

DFA::DFA() : FA(DFAt) {}

DFA::DFA(const char* file, int flag) : FA(DFAt) {
  if (flag != 0) return;
  std::ifstream in(file);
  if (!in) Util::Error("ERROR: cannot open automaton file %s ...\n", file);
  std::string line;
  int lineNo = 0;
  bool first = true, atEnd = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // The comparison takes the whole line, so a line with a blank before or after the word is read
    // as a state line.
    if (line == "end") {
      atEnd = true;
      break;
    }
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    state from = new_state(w[0]);
    if (first) I->initStates.insert(from);
    first = false;
    // Actions sit at odd positions: "A x B y C" gives x to B at i = 1 and y to C at i = 3. With "A
    // x B y", i = 3 is the last word, so y has no target and reading stops there.
    for (size_t i = 1; i < w.size(); i += 2) {
      const std::string& action = w[i];
      if (i + 1 == w.size())
        Util::Error("ERROR: %s:%d: action %s has no target state ...\n", file,
                    lineNo, action.c_str());
      state to = new_state(w[i + 1]);
      // Looked up before new_trans so that a clash is reported with file, line and names instead
      // of as an internal error. "A x B x C" is refused, while "A x B x B" passes.
      state old = Target(from, action);
      // Mirrors the early return of new_trans: a silent self-loop is not stored, so it cannot
      // clash with a silent step already read.
      bool ignored = action == "epsilon" && to == from;
      if (!ignored && old != 0 && old != to)
        Util::Error("ERROR: %s:%d: action %s from %s leads to both %s and %s ...\n",
                    file, lineNo, action.c_str(), w[0].c_str(),
                    NameOf(old).c_str(), w[i + 1].c_str());
      new_trans(from, to, action);
    }
  }
  if (I->initStates.empty()) {
    if (atEnd)
      Util::Error("ERROR: %s:%d: automaton file has no state line before its end ...\n",
                  file, lineNo);
    Util::Error("ERROR: %s:%d: automaton file has no state line ...\n", file,
                lineNo);
  }
}

state DFA::Target(const state& from, const std::string& action) const {
  auto s = I->trans.find(from);
  if (s == I->trans.end()) return 0;
  auto a = s->second.find(action);
  return a == s->second.end() || a->second.empty() ? 0 : *a->second.begin();
}

// Searches by value, so the cost grows with the number of names; it gives the name used at
// creation, not the printed "T" label.
std::string DFA::NameOf(const state& s) const {
  for (const auto& entry : I->nameToState)
    if (entry.second == s) return entry.first;
  return "";
}

DFA::~DFA() = default;

void DFA::new_trans(const state& from, const state& to,
                    const std::string& action) {
  // Returns before succs is called, so not even an empty entry is left behind.
  if (action == "epsilon" && I->type == DFAt && to == from) return;
  std::set<state>& out = succs(from, action);
  if (I->type == DFAt && !out.empty()) {
    if (*out.begin() == to) return;
    ZORVA_UNREACHABLE("a second successor on one action of a deterministic automaton");
  }
  out.insert(to);
  I->alphabet.insert(action);
}

state DFA::next(const state& s, const std::string& action) {
  if (action == "epsilon") return s;
  const std::set<state>& out = succs(s, action);
  if (out.empty()) return 0;
  ZORVA_ASSERT(out.size() == 1);
  return *out.begin();
}

bool DFA::accepts(path p) {
  bool ok = !I->initStates.empty();
  if (ok) {
    state cur = *I->initStates.begin();
    std::istringstream in(p);
    std::string w;
    while (in >> w) {
      cur = next(cur, w);
      // Stops at the first missing step, so next is not asked about state 0, which would create an
      // entry for it. The empty word takes no step and is accepted once an initial state exists.
      if (cur == 0) {
        ok = false;
        break;
      }
    }
  }
  Util::Message(0, "path " + p + (ok ? " accepted.\n" : " rejected.\n"));
  return ok;
}

void DFA::getAccessSeq(std::set<std::string>&) { ZORVA_UNREACHABLE("access words come from the learner's table"); }

state DFA::new_state(const std::string& name) {
  state s;
  if (lookUp(name, s)) return s;
  std::string label = nextLabel();
  return enter(name, label);
}

void DFA::writeToZorvaFiles(std::string name) {
  ZORVA_ASSERT(I->initStates.size() != 0);
  // The choices of a state. The process admits a word when every step of
  // it ends in a final state, as the candidate does: moves into initial
  // states (never final) and into other non-final states are left out.
  auto body = [this](const std::map<std::string, std::set<state>>& moves) {
    // Moves to T1 on a and to T2 on b, both final, give "(a -> T1 | b -> T2 )". k counts the moves
    // written, not those seen, so a skipped first move leaves no stray bar.
    std::string b = "(";
    int k = 0;
    for (const auto& on : moves) {
      for (state t : on.second) {
        if (isInitState(t) || !isFinal(t)) continue;
        CheckSpecAction(on.first);
        if (k > 0) b += " | ";
        b += on.first + " -> " + I->stateNames[t];
        ++k;
      }
    }
    if (k == 0) b += "return {} -> STOP";
    return b + " )";
  };
  std::string spec = "cproc do" + name + " {\n abstract {abs0, 1, Do" + name +
                     "};\n}\n";
  // The process starts with the initial state's choices: a leading
  // epsilon step would have to be matched by a silent step of the
  // program, and silent steps are removed by default.
  const state init = *I->initStates.begin();
  auto initMoves = I->trans.find(init);
  spec += "Do" + name + " = " +
          (initMoves == I->trans.end() ? std::string("(return {} -> STOP )") : body(initMoves->second)) +
          ".\n";
  // The initial state gets a line under its own label too. A state whose successor sets are all
  // empty is written with the STOP body.
  for (const auto& from : I->trans) spec += I->stateNames[from.first] + " = " + body(from.second) + ".\n";
  // Both texts are complete before either file is touched.
  WriteGeneratedFile(name + ".c.pp", "int main" + name + "() {\n do" + name + "();\n}");
  WriteGeneratedFile(name + ".spec", spec);
}

}  // namespace zorva
