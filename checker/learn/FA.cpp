/*
 * Holds what both kinds of automata share: the tables behind I, the naming of states and the
 * printed traces. The concrete new_state calls lookUp, then nextLabel, then enter, and the helpers
 * that add states or transitions by name reach those steps through it. A state therefore has an
 * id, a printed label and, if given, a creation name, and only the last is used to find it again.
 */
#include "FA.h"

#include <cctype>

#include "Util.h"

namespace zorva {

FA::FA(int type) { init(type); }

FA::~FA() = default;

void FA::init(int type) {
  // Frees the old body, so references taken earlier from alphabet, finalStates or succs end here.
  // clear can still pass I->type, because type is a copy.
  I.reset(new FAImpl);
  I->type = type;
  I->stateCount = 0;
  I->labelCounter = 0;
  I->alphabet.insert("epsilon");
}

void FA::clear() { init(I->type); }

void FA::addTrans(const std::string& from, const std::string& to,
                  const std::string& action) {
  state f = new_state(from);
  state t = new_state(to);
  new_trans(f, t, action);
}

void FA::addInitState(const std::string& name) {
  I->initStates.insert(new_state(name));
}

void FA::addInitState(const state& s) { I->initStates.insert(s); }

state FA::addState(const std::string&) {
  // In a fresh automaton this label is T0 and becomes the creation name; new_state then draws T1,
  // which is what gets printed.
  std::string label = nextLabel();
  return new_state(label);
}

std::set<state>& FA::succs(const state& s, const std::string& action) {
  // Adding further entries to a std::map leaves this reference valid, so callers may hold it
  // across other succs calls.
  return I->trans[s][action];
}

bool FA::isDeterministic() {
  for (state s : I->states) {
    for (const auto& entry : I->trans[s]) {
      if (entry.second.size() >= 2) {
        I->type = NFAt;
        return false;
      }
    }
  }
  return true;
}

std::string FA::stateText(const state& s) { return I->stateNames[s] + " "; }

std::string FA::statesText(const std::set<state>& ss) {
  std::string out;
  for (state s : ss) out += stateText(s);
  return out;
}

void FA::printState(const state& s) { Util::Message(0, stateText(s)); }

void FA::printStates(const std::set<state>& ss) {
  Util::Message(0, statesText(ss));
}

void FA::printTrans() {
  for (const auto& from : I->trans)
    for (const auto& on : from.second)
      Util::Message(0, stateText(from.first) + " (" + on.first + ")  " +
                           statesText(on.second) + "\n");
}

void FA::show(int) {
  Util::Message(0, "***NOTE: not showing transitions to NON-Accepting(INITIAL) states\n");
  Util::Message(0, "initial: " + statesText(I->initStates) + "\n");
  Util::Message(0, "FA::show:TODO\n");
}

std::string FA::toIdentifier(const std::string& text) {
  std::string out = text;
  std::string::size_type dot = out.find('.');
  if (dot != std::string::npos) out[dot] = '_';
  std::string::size_type at = out.find('@');
  if (at != std::string::npos) out[at] = '_';
  if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0])))
    out = "_" + out;
  return out;
}

bool FA::lookUp(const std::string& name, state& s) const {
  auto it = I->nameToState.find(name);
  if (it == I->nameToState.end()) return false;
  s = it->second;
  return true;
}

std::string FA::nextLabel() { return "T" + std::to_string(I->labelCounter++); }

state FA::enter(const std::string& name, const std::string& label) {
  state id = newStateId();
  if (!name.empty()) I->nameToState[name] = id;
  I->stateNames[id] = label;
  I->states.insert(id);
  return id;
}

}  // namespace zorva
