#include "LtlChecker.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

#include "Buchi.h"
#include "Database.h"
#include "ExprManager.h"
#include "GlobalAbsLts.h"
#include "LtlFormula.h"
#include "SeawChecker.h"
#include "SeawFormula.h"
#include "Util.h"

namespace zorva {

int LtlChecker::productWidth = 1;
std::set<BigInt> LtlChecker::visited1, LtlChecker::visited2, LtlChecker::onStack;
std::vector<std::vector<BigInt>> LtlChecker::ceStates;
std::vector<std::vector<Action>> LtlChecker::ceActs;
std::set<BigInt> LtlChecker::ceMembers;
bool LtlChecker::found = false;
bool LtlChecker::stop = false;

namespace {

void Decode(const BigInt& x, BigInt& g, int& b) {
  BigInt rem;
  BigInt::TDivQR(g, rem, x, BigInt(LtlChecker::productWidth));
  b = static_cast<int>(rem.ToSL());
}

BigInt Encode(const BigInt& g, int b) {
  return g * BigInt(LtlChecker::productWidth) + BigInt(b);
}

// The product successors of (g, b), produced one at a time: actions in
// Action order, then g' ascending, then b' ascending. The action labels
// of b are checked once per action, the propositions once per candidate.
class SuccCursor {
 public:
  SuccCursor(const BigInt& g, int b) : buchiState(b) {
    std::map<Action, std::set<BigInt>> succs;
    GlobalAbsLts::GetSuccsAndActions(g, succs);
    for (const auto& [a, gs] : succs)
      if (!gs.empty()) moves.emplace_back(a, std::vector<BigInt>(gs.begin(), gs.end()));
    const std::set<int> bs = Buchi::GetSuccs(static_cast<unsigned>(b));
    buchiSuccs.assign(bs.begin(), bs.end());
  }

  // The next successor y and its action a; false when there is none.
  bool Next(Action& a, BigInt& y) {
    for (; ai < moves.size(); ++ai, gi = 0, bi = 0, actChecked = false) {
      if (!actChecked) {
        actChecked = true;
        actMatches = LtlChecker::ActMatchesBuchiState(moves[ai].first, buchiState);
      }
      if (!actMatches) continue;
      const std::vector<BigInt>& gs = moves[ai].second;
      for (; gi < gs.size(); ++gi, bi = 0) {
        while (bi < buchiSuccs.size()) {
          const int b2 = buchiSuccs[bi++];
          if (LtlChecker::PropsMatch(gs[gi], b2)) {
            a = moves[ai].first;
            y = Encode(gs[gi], b2);
            return true;
          }
        }
      }
    }
    return false;
  }

 private:
  int buchiState;
  std::vector<std::pair<Action, std::vector<BigInt>>> moves;
  std::vector<int> buchiSuccs;
  size_t ai = 0, gi = 0, bi = 0;
  bool actChecked = false, actMatches = false;
};

struct Frame {
  BigInt x;
  int b;
  SuccCursor succs;
};

// Frame of product state x, whose successors are computed now.
Frame MakeFrame(const BigInt& x) {
  BigInt g;
  int b = 0;
  Decode(x, g, b);
  return Frame{x, b, SuccCursor(g, b)};
}

void Record(const std::vector<BigInt>& states, const std::vector<Action>& acts) {
  ZORVA_ASSERT(!LtlChecker::stop);
  LtlChecker::ceStates.push_back(states);
  LtlChecker::ceActs.push_back(acts);
  LtlChecker::ceMembers.insert(states.begin(), states.end());
  LtlChecker::found = true;
  if (static_cast<int>(LtlChecker::ceStates.size()) >= Database::MAX_GLOBAL_CE)
    LtlChecker::stop = true;
}

// The inner search's step into x: true when x is a true sink, in which
// case the counterexample is recorded and x is not expanded.
bool EnterSink(const BigInt& x, const std::vector<BigInt>& statePath,
               const std::vector<Action>& actPath) {
  LtlChecker::visited2.insert(x);
  Util::CheckPendingSignal();
  BigInt g;
  int b = 0;
  Decode(x, g, b);
  if (!Buchi::IsTrueSink(b)) return false;
  if (statePath.size() == 1) {
    // An accepting start state that accepts everything: just that state.
    Record(statePath, actPath);
  } else {
    Record(std::vector<BigInt>(statePath.begin(), statePath.end() - 1), actPath);
  }
  return true;
}

}  // namespace

bool LtlChecker::Run() {
  std::set<BigInt> starts;
  GlobalAbsLts::GetInitStates(starts);
  return Search(starts);
}

bool LtlChecker::CheckFormula(const BigInt& g) {
  ZORVA_ASSERT(Database::CONF_TYPE == Database::CONF_SEAW);
  return Search(std::set<BigInt>{g});
}

bool LtlChecker::Search(const std::set<BigInt>& starts) {
  const size_t fairSets = Buchi::acceptSets.empty() ? 1 : Buchi::acceptSets.size();
  productWidth = Buchi::stateNum * static_cast<int>(fairSets);
  ceStates.clear();
  ceActs.clear();
  ceMembers.clear();
  found = false;
  stop = false;
  std::set<int> buchiInit;
  Buchi::GetInitStates(buchiInit);
  for (const BigInt& g : starts) {
    for (int b : buchiInit) {
      if (stop) break;
      if (!PropsMatch(g, b)) continue;
      visited1.clear();
      visited2.clear();
      onStack.clear();
      std::vector<BigInt> statePath;
      std::vector<Action> actPath;
      const BigInt x = Encode(g, b);
      if (ceMembers.count(x) == 0) Dfs1(x, statePath, actPath);
    }
    if (stop) break;
  }
  visited1.clear();
  visited2.clear();
  onStack.clear();
  ceMembers.clear();
  return !found;
}

bool LtlChecker::ActMatchesBuchiState(const Action& a, int b) {
  // Messages meet the automaton's labels by their channel name.
  const Action x = (a.IsBcast() || a.IsSend() || a.IsRecv()) ? Action(a.GetChannel()) : a;
  const unsigned u = static_cast<unsigned>(b);
  const std::set<Action> pos = Buchi::GetPosActs(u);
  if (pos.empty()) return Buchi::GetNegActs(u).count(x) == 0;
  return pos.size() == 1 && *pos.begin() == x;
}

bool LtlChecker::PropsMatch(const BigInt& g, int b) {
  const unsigned u = static_cast<unsigned>(b);
  const std::set<Expr> pos = Buchi::GetPosProps(u);
  const std::set<Expr> neg = Buchi::GetNegProps(u);
  if (pos.empty() && neg.empty()) return true;
  std::set<Expr> props;
  if (Database::CONF_TYPE == Database::CONF_SEAW) {
    // Argument k of the current application holds in g as "prop_k"; an
    // argument that names actions keeps its position but gives no
    // proposition: it was translated whole, and its propositions are g's.
    ZORVA_ASSERT(SeawChecker::currentApp != nullptr);
    const std::vector<BasicSeaw*>& args = SeawChecker::currentApp->args;
    std::set<Expr> own;
    for (size_t k = 1; k <= args.size(); ++k) {
      const BasicSeaw* arg = args[k - 1];
      if (arg->IsMoveFormula()) {
        arg->GetProps(own);
        continue;
      }
      auto it = SeawChecker::labels.find(arg);
      if (it != SeawChecker::labels.end() && it->second.count(g) != 0)
        props.insert(ExprManager::GetIdExpr("prop_" + std::to_string(k)));
    }
    if (!own.empty()) {
      std::set<Expr> in;
      GlobalAbsLts::GetProps(g, in);
      for (const Expr& e : in)
        if (own.count(e) != 0) props.insert(e);
    }
  } else {
    GlobalAbsLts::GetProps(g, props);
  }
  for (const Expr& e : pos)
    if (props.count(e) == 0) return false;
  for (const Expr& e : neg)
    if (props.count(e) != 0) return false;
  return true;
}

void LtlChecker::Dfs1(const BigInt& x, std::vector<BigInt>& statePath,
                      std::vector<Action>& actPath) {
  // Every frame above the first was entered on the action appended for it.
  std::deque<Frame> stack;
  auto enter = [&](const BigInt& y) {
    visited1.insert(y);
    onStack.insert(y);
    statePath.push_back(y);
    Util::CheckPendingSignal();
    stack.push_back(MakeFrame(y));
  };
  enter(x);
  while (!stack.empty()) {
    Frame& top = stack.back();
    Action a;
    BigInt y;
    if (!stop && top.succs.Next(a, y)) {
      if (visited1.count(y) == 0) {
        actPath.push_back(a);
        enter(y);
      } else if (ceMembers.count(y) != 0) {
        actPath.push_back(a);
        CreateShorterCE(y, statePath, actPath);
        actPath.pop_back();
      }
      continue;
    }
    // Successors done: the inner search from an accepting state.
    const BigInt done = top.x;
    if (!stop && Buchi::IsAccepting(static_cast<unsigned>(top.b)) && visited2.count(done) == 0)
      Dfs2(done, statePath, actPath);
    onStack.erase(done);
    statePath.pop_back();
    stack.pop_back();
    if (!stack.empty()) actPath.pop_back();
  }
}

void LtlChecker::Dfs2(const BigInt& x, std::vector<BigInt>& statePath,
                      std::vector<Action>& actPath) {
  // x is already the last state of the path; every frame above the first
  // appended its state and action, which are removed with it.
  if (EnterSink(x, statePath, actPath)) return;
  std::deque<Frame> stack;
  stack.push_back(MakeFrame(x));
  auto leave = [&]() {
    stack.pop_back();
    if (!stack.empty()) {
      statePath.pop_back();
      actPath.pop_back();
    }
  };
  while (!stack.empty()) {
    Frame& top = stack.back();
    Action a;
    BigInt y;
    if (stop || !top.succs.Next(a, y)) {
      leave();
      continue;
    }
    if (onStack.count(y) != 0) {
      // A cycle through an accepting state: the rest of this state's
      // successors are not looked at.
      std::vector<BigInt> states = statePath;
      std::vector<Action> acts = actPath;
      states.push_back(y);
      acts.push_back(a);
      Record(states, acts);
      leave();
    } else if (visited2.count(y) == 0 && !stop) {
      statePath.push_back(y);
      actPath.push_back(a);
      if (EnterSink(y, statePath, actPath)) {
        statePath.pop_back();
        actPath.pop_back();
      } else {
        stack.push_back(MakeFrame(y));
      }
    }
  }
}

void LtlChecker::CreateShorterCE(const BigInt&, const std::vector<BigInt>&,
                                 const std::vector<Action>&) {}

// The --ltlToBuchi report.
void LtlChecker::DisplayLtlStats() {
  double total = 0;
  int count = 0;
  for (const auto& [name, node] : LtlManager::formulaTable) {
    Buchi::Initialise(LtlFormula(node));
    total += static_cast<double>(Buchi::stateNum) * static_cast<double>(Buchi::acceptSets.size());
    ++count;
  }
  Util::Message(2, "number of LTL formulae: %d\n", count);
  Util::Message(2, "states : total : %lf average : %lf\n", total, count == 0 ? 0.0 : total / count);
}

}  // namespace zorva
