// Transitions and labelled transition systems.
#include "LtsTrans.h"

#include <cctype>
#include <cstdio>

#include "Database.h"
#include "Util.h"

namespace zorva {

// --------------------------------------------------------------- LtsTrans

LtsTrans::LtsTrans(const std::string& i, const std::string& f, const Action& a)
    : initState(i), finalState(f), action(a) {}

LtsTrans::LtsTrans(const Action& a) : action(a) {}

LtsTrans::LtsTrans(const std::string& f, const Action& a) : finalState(f), action(a) {}

bool LtsTrans::operator==(const LtsTrans& o) const {
  return initState == o.initState && finalState == o.finalState && action == o.action;
}

// The initial state must stay the first criterion: GetOutTrans relies on the transitions of one
// state lying next to each other in the set.
bool LtsTrans::operator<(const LtsTrans& o) const {
  int c = initState.compare(o.initState);
  if (c != 0) return c < 0;
  c = finalState.compare(o.finalState);
  if (c != 0) return c < 0;
  return action < o.action;
}

std::string LtsTrans::ToString() const {
  return initState + " -> " + action.ToString() + " -> " + finalState;
}

void LtsTrans::SetInitState(const std::string& s) {
  // Filling in a state is meant to happen once, so the check comes before the assignment that
  // would hide an earlier value.
  ZORVA_ASSERT(initState == "");
  initState = s;
}

void LtsTrans::SetFinalState(const std::string& s) {
  ZORVA_ASSERT(finalState == "");
  finalState = s;
}

// ---------------------------------------------------------------- LtsInfo

LtsInfo::LtsInfo(const std::string& n, const std::set<std::string>& s,
                 const std::set<Action>& a, const std::set<LtsTrans>& t)
    : name(n), states(s), acts(a), trans(t) {
  int id = 0;
  // Numbers follow the sorted order of the names and start at 0, so the states A, B and C get 0, 1
  // and 2. Adding a state can therefore shift the numbers of those sorted after it.
  for (const std::string& st : states) statesToIds[st] = id++;
  for (const LtsTrans& tr : trans) {
    // The two indexes mirror each other and are filled only here. Code that changes trans later
    // has to update both, or GetSuccs and GetPreds will no longer agree with it.
    succs[Key(tr.initState, tr.action)].insert(tr.finalState);
    preds[Key(tr.finalState, tr.action)].insert(tr.initState);
  }
}

namespace {
bool IsMessage(const Action& a) { return a.IsBcast() || a.IsSend() || a.IsRecv(); }
}  // namespace

// Only ever sets the flag and does not clear it, so a system once found relevant stays so on a
// later call. The cheap tests that need no specification come first.
void LtsInfo::ComputeSpecRelevant() {
  if (name == Database::specName) {
    specRelevant = true;
    return;
  }
  for (const Action& a : acts)
    if ((a.IsReturn() && !a.IsBangReturn()) || a.IsAssign()) {
      specRelevant = true;
      return;
    }
  // Before a specification is chosen nothing else is observed.
  if (Database::specName.empty()) return;
  const std::set<Action>& specActs = Database::GetSpecActions();
  std::set<std::string> specChannels;
  for (const Action& s : specActs)
    if (IsMessage(s)) specChannels.insert(s.GetChannel());
  // A message counts if the specification has a message on the same channel or a basic action
  // named like the channel. Other basic actions must occur in its alphabet themselves, and epsilon
  // does not count.
  for (const Action& a : acts) {
    if (IsMessage(a)) {
      if (specChannels.count(a.GetChannel()) != 0 ||
          specActs.count(Action(a.GetChannel())) != 0) {
        specRelevant = true;
        return;
      }
    } else if (a.IsBasic() && !a.IsEpsilon() && specActs.count(a) != 0) {
      specRelevant = true;
      return;
    }
  }
}

int LtsInfo::GetStateId(const std::string& state) const {
  auto it = statesToIds.find(state);
  ZORVA_ASSERT(it != statesToIds.end());
  return it->second;
}

// The map leads from names to numbers only, so the reverse lookup is a linear scan. It finds at
// most one state, because the constructor gives out each number once.
std::string LtsInfo::GetIdState(int id) const {
  for (const auto& p : statesToIds)
    if (p.second == id) return p.first;
  ZORVA_ASSERT(!"no state with this number");
  return "";
}

// Adds to out without clearing it, so results for several states can be collected in one set. The
// alphabet decides how an action is treated: if the action belongs to it but has no transition
// from this state, nothing is added, and the specification cannot follow.
void LtsInfo::GetSuccsOnActionSpec(const std::string& state, const Action& action,
                                   std::set<std::string>& out) const {
  if (action.IsComplement()) return;
  ZORVA_ASSERT(action.GetIndex() > 0);
  const Action eps = ActionManager::GetSpecEpsilonAction();
  // In these modes the specification may stay where it is while the implementation does something
  // it does not observe. The stop and error states are left out of this in addState.
  bool stutter = Database::CONF_TYPE == Database::CONF_SIMUL ||
                 (Database::CONF_TYPE == Database::CONF_REACH && !Util::IsTempVar(Database::specName));
  auto addState = [&]() {
    if (stutter && state != Database::STOP_STATE && state != Database::ERROR_STATE)
      out.insert(state);
  };
  auto merge = [&](const Action& a) {
    // GetSuccs replaces its output, so it needs a set of its own here; passing out directly would
    // lose what was collected before.
    std::set<std::string> s;
    GetSuccs(state, a, s);
    out.insert(s.begin(), s.end());
  };
  if (IsMessage(action)) {
    // The specification sees a message as the basic action named like its channel. If that action
    // is in the alphabet, the specification has to take it; otherwise the message is invisible,
    // and epsilon moves or staying put are possible.
    Action c(action.GetChannel());
    if (acts.count(c) != 0) {
      merge(c);
    } else {
      merge(eps);
      addState();
    }
    return;
  }
  // These actions must be matched exactly. There is no fallback to epsilon or to staying in place,
  // even if the alphabet lacks them.
  if (action.IsBangReturn() || action.IsInvalidPtrDeref() || action.IsAssertionFailure()) {
    merge(action);
    return;
  }
  ZORVA_ASSERT(action.IsBasic() || action.IsReturn() || action.IsAssign());
  if (acts.count(action) != 0) {
    merge(action);
    // When the action is epsilon itself, the specification may also answer by not moving, just as
    // for an action outside its alphabet.
    if (action == eps) addState();
  } else {
    merge(eps);
    addState();
  }
}

void LtsInfo::GetSuccsOnAction(int id, const Action& action, std::set<std::string>& out) const {
  GetSuccsOnActionSpec(GetIdState(id), action, out);
}

void LtsInfo::GetSuccs(const std::string& state, const Action& action,
                       std::set<std::string>& out) const {
  auto it = succs.find(Key(state, action));
  if (it == succs.end())
    out.clear();
  else
    out = it->second;
}

void LtsInfo::GetPreds(const std::string& state, const Action& action,
                       std::set<std::string>& out) const {
  auto it = preds.find(Key(state, action));
  if (it == preds.end())
    out.clear();
  else
    out = it->second;
}

void LtsInfo::GetOutTrans(const std::string& state, std::list<LtsTrans>& out) const {
  // The transitions leaving a state form one run in the sorted set, so the scan can stop at the
  // first different initial state.
  for (auto it = trans.lower_bound(LtsTrans(state, "", Action()));
       it != trans.end() && it->initState == state; ++it)
    out.push_back(*it);
}

void LtsInfo::GetAllReturnActions(std::set<Action>& out) const {
  for (const Action& a : acts)
    if (a.IsReturn()) out.insert(a);
}

void LtsInfo::GetAllAssignActions(std::set<Action>& out) const {
  for (const Action& a : acts)
    if (a.IsAssign()) out.insert(a);
}

void LtsInfo::GetReturnActions(const Expr& retExpr, const std::list<std::string>& params,
                               const std::set<Expr>& facts, std::set<Action>& out) const {
  ActionManager::GetReturnActions(acts, retExpr, params, facts, out);
}

void LtsInfo::GetAssignActions(const Expr& lhs, const Expr& rhs,
                               const std::list<std::string>& params, const std::set<Expr>& facts,
                               std::set<Action>& out) const {
  ActionManager::GetAssignActions(acts, lhs, rhs, params, facts, out);
}

void LtsInfo::GetRetActExprs(std::set<Expr>& out) const {
  ActionManager::GetRetActExprs(acts, out);
}

void LtsInfo::GetAssignActExprs(std::set<std::pair<Expr, Expr> >& out) const {
  ActionManager::GetAssignActExprs(acts, out);
}

// ------------------------------------------------------------------- dot

namespace {

bool IsPlainId(const std::string& s) {
  // The cast matters because the character functions of C are undefined for negative values, which
  // a plain char can have for bytes above 127.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Text inside a quoted dot string.
std::string Escaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r;
}

// A node name of the drawing: as it is when it is a plain identifier,
// quoted otherwise.
std::string NodeName(const std::string& sys, const std::string& state) {
  // The system name is put in front so that equal state names in different systems do not merge
  // into one node of the drawing. State Q of system P becomes P_Q.
  std::string n = sys + "_" + state;
  return IsPlainId(n) ? n : "\"" + Escaped(n) + "\"";
}

}  // namespace

void LtsInfo::DrawDot() const {
  FILE* f = Database::dotFilePtr;
  if (f == nullptr) return;
  // Graphviz draws a subgraph as a box of its own only if its name starts with cluster, so the
  // prefix has to stay in front.
  std::string cluster = IsPlainId("cluster_FSP_" + name) ? "cluster_FSP_" + name
                                                          : "\"cluster_FSP_" + Escaped(name) + "\"";
  std::fprintf(f, "  //FSP process %s\n", name.c_str());
  std::fprintf(f, "  subgraph %s {\n", cluster.c_str());
  std::fprintf(f, "    color = white;\n");
  // The initial state is the one named like the system, and it gets a double outline. The label
  // follows in the loop below; dot combines attributes given to the same node in separate
  // statements.
  std::fprintf(f, "    %s [peripheries = 2];\n", NodeName(name, name).c_str());
  for (const std::string& s : states)
    std::fprintf(f, "    %s [label = \"%s\"];\n", NodeName(name, s).c_str(), Escaped(s).c_str());
  for (const LtsTrans& t : trans)
    std::fprintf(f, "    %s -> %s [label = \"%s\"];\n", NodeName(name, t.initState).c_str(),
                 NodeName(name, t.finalState).c_str(), Escaped(t.action.ToString()).c_str());
  std::fprintf(f, "    label = \"FSP process: %s\";\n", Escaped(name).c_str());
  std::fprintf(f, "    labelloc = \"b\";\n");
  std::fprintf(f, "  }\n\n");
}

}  // namespace zorva
