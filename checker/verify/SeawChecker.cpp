/*
 * Decides whether an SE-AW formula holds in the initial states of the global abstract system by
 * labelling states with the subformulas true in them. CheckFormula first walks the reachable
 * states and keeps their successors, then LabelState and LabelAll work from the arguments up to
 * the whole formula. A bare argument, G of one and F of one are labelled over all reachable states
 * by copying or by a fixpoint; other operators go through a Buchi automaton and an LtlChecker
 * search per state, which reads the argument labels back through SeawProps. The labels, the
 * successor cache and the current automaton are static, so they are reset around each check.
 */
#include "SeawChecker.h"

#include <utility>
#include <vector>

#include "Buchi.h"
#include "Component.h"
#include "Database.h"
#include "ExprManager.h"
#include "GlobalAbsLts.h"
#include "LtlChecker.h"
#include "OmegaExpr.h"
#include "OmegaOp.h"
#include "SeawManager.h"
#include "Util.h"

namespace zorva {

// A formula enters labelled once its set in labels is complete for the reachable states. Until
// then a state missing from labels[f] may simply not have been examined.
std::set<const BasicSeaw*> SeawChecker::labelled;
std::map<const BasicSeaw*, std::set<BigInt>> SeawChecker::labels;
// The application whose automaton is loaded; buchiResult belongs to it, and SeawProps numbers its
// propositions by this application's arguments.
const BasicSeaw* SeawChecker::currentApp = nullptr;
int SeawChecker::buchiResult = Buchi::BUCHI_NORMAL;

namespace {

// Result of Buchi::Initialise for an unsatisfiable formula.
constexpr int kBuchiUnsatisfiable = 9010;
constexpr int kProgressStep = 10000;

using Succs = std::map<Action, std::set<BigInt>>;

// The successors of the reachable states, kept by the check's walk so
// that the fixpoints' passes do not compose them again.
std::map<BigInt, Succs> succCache;

// The successors of s: the kept ones, or computed into scratch.
const Succs& SuccsOf(const BigInt& s, Succs& scratch) {
  // The returned reference may point into scratch, so it must not be used after the next call with
  // the same scratch.
  auto it = succCache.find(s);
  if (it != succCache.end()) return it->second;
  scratch.clear();
  GlobalAbsLts::GetSuccsAndActions(s, scratch);
  return scratch;
}

const OmegaExpr* OmegaOf(const BasicSeaw* f) {
  auto it = SeawManager::omegaOps.find(f->opName);
  ZORVA_ASSERT(it != SeawManager::omegaOps.end());
  ZORVA_ASSERT(it->second.omega != nullptr);
  return it->second.omega;
}

// The argument that a marker leaf stands for.
const BasicSeaw* MarkerArg(const BasicSeaw* f, const OmegaExpr* leaf) {
  // Markers count from 1 while args counts from 0: marker 2 stands for args[1].
  ZORVA_ASSERT(!leaf->markers.empty());
  const int k = *leaf->markers.begin();
  ZORVA_ASSERT(k >= 1 && static_cast<size_t>(k) <= f->args.size());
  return f->args[static_cast<size_t>(k) - 1];
}

// Whether the move by b is one of the set; a message also counts by its
// channel name.
bool InSet(const Action& b, const std::set<Action>& acts) {
  if (acts.count(b) != 0) return true;
  return (b.IsBcast() || b.IsSend() || b.IsRecv()) && acts.count(Action(b.GetChannel())) != 0;
}

// The truth of the state formula f on the move of s by b: propositions
// are read in s (fetched once into props), action sets on b.
bool HoldsOn(const BasicSeaw* f, const BigInt& s, const Action& b, std::set<Expr>& props,
             bool& fetched) {
  switch (f->type) {
    case BasicSeaw::SEAW_PROP:
      // props and fetched belong to one state: a caller may share them between the moves of s, but
      // must start with an empty set and false for another state.
      if (!fetched) {
        GlobalAbsLts::GetProps(s, props);
        fetched = true;
      }
      return props.count(f->expr) != 0;
    case BasicSeaw::SEAW_ACTS: return InSet(b, f->acts);
    case BasicSeaw::SEAW_NOT: return !HoldsOn(f->args[0], s, b, props, fetched);
    case BasicSeaw::SEAW_AND:
      return HoldsOn(f->args[0], s, b, props, fetched) && HoldsOn(f->args[1], s, b, props, fetched);
    case BasicSeaw::SEAW_OR:
      return HoldsOn(f->args[0], s, b, props, fetched) || HoldsOn(f->args[1], s, b, props, fetched);
    default: break;
  }
  Util::Error("ERROR: unexpected SE-AW formula node ...\n");
  return false;
}

bool HoldsOn(const BasicSeaw* f, const BigInt& s, const Action& b) {
  std::set<Expr> props;
  bool fetched = false;
  return HoldsOn(f, s, b, props, fetched);
}

// A state formula that names actions holds in s when it holds on every
// move of s, as every path from s starts with one of them.
bool HoldsOnEveryMove(const BasicSeaw* f, const BigInt& s) {
  Succs scratch;
  std::set<Expr> props;
  // The propositions are shared by the moves of s, so they are fetched at most once. A state
  // without moves passes, as nothing can refute f there.
  bool fetched = false;
  for (const auto& [b, succs] : SuccsOf(s, scratch))
    if (!succs.empty() && !HoldsOn(f, s, b, props, fetched)) return false;
  return true;
}

// The shapes labelled directly: the bare argument, G of it and F of it.
enum class Shape { kOther, kMarker, kAlways, kEventually };

// Sets *arg for the three direct shapes and leaves it untouched for kOther, so callers must look
// at the shape before using it.
Shape ShapeOf(const BasicSeaw* f, const BasicSeaw** arg) {
  if (f->type != BasicSeaw::SEAW_OMEGA_OP) return Shape::kOther;
  const OmegaExpr* e = OmegaOf(f);
  if (e->type == OmegaExpr::OMEGA_MARKER) {
    *arg = MarkerArg(f, e);
    return Shape::kMarker;
  }
  if ((e->type == OmegaExpr::OMEGA_G || e->type == OmegaExpr::OMEGA_F) && e->lhs != nullptr &&
      e->lhs->type == OmegaExpr::OMEGA_MARKER) {
    *arg = MarkerArg(f, e->lhs);
    return e->type == OmegaExpr::OMEGA_G ? Shape::kAlways : Shape::kEventually;
  }
  return Shape::kOther;
}

void CollectNegative(const OmegaExpr* e, bool negative, std::set<int>& out) {
  // Operands are walked with an explicit stack: expressions may be deep.
  std::vector<std::pair<const OmegaExpr*, bool>> stack{{e, negative}};
  while (!stack.empty()) {
    auto [n, neg] = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (neg && (n->type == OmegaExpr::OMEGA_MARKER || n->type == OmegaExpr::REGULAR_MARKERS))
      out.insert(n->markers.begin(), n->markers.end());
    // Polarity flips at a negation and is inherited elsewhere. Starting positive, a marker under
    // one OMEGA_NOT is collected, while under two it is positive again and is not.
    const bool below = n->type == OmegaExpr::OMEGA_NOT ? !neg : neg;
    stack.emplace_back(n->rhs, below);
    stack.emplace_back(n->lhs, below);
  }
}

bool ContainsApp(const BasicSeaw* f) {
  std::vector<const BasicSeaw*> stack{f};
  while (!stack.empty()) {
    const BasicSeaw* n = stack.back();
    stack.pop_back();
    if (n->type == BasicSeaw::SEAW_OMEGA_OP) return true;
    stack.insert(stack.end(), n->args.begin(), n->args.end());
  }
  return false;
}

// Leaves GlobalAbsLts::reachable alone, because a failed check still hands those states on.
void ResetLabels() {
  succCache.clear();
  SeawChecker::labelled.clear();
  SeawChecker::labels.clear();
  SeawChecker::currentApp = nullptr;
  SeawChecker::buchiResult = Buchi::BUCHI_NORMAL;
}

void ProgressNegation(size_t n, const BasicSeaw* f) {
  if (n % kProgressStep == 0)
    Util::Message(2, "%d states labeled with negation of %s\n", static_cast<int>(n),
                  f->ToString().c_str());
}

void ProgressLabel(size_t n, const BasicSeaw* f) {
  if (n % kProgressStep == 0)
    Util::Message(2, "%d states labeled with %s\n", static_cast<int>(n), f->ToString().c_str());
}

}  // namespace

void SeawChecker::Reset() {}

bool SeawChecker::CheckFormula() {
  ResetLabels();
  std::set<BigInt>& reachable = GlobalAbsLts::reachable;
  reachable.clear();

  std::set<BigInt> init;
  GlobalAbsLts::GetInitStates(init);
  std::set<BigInt> frontier = init;
  while (!frontier.empty()) {
    reachable.insert(frontier.begin(), frontier.end());
    // A moved-from set has an unspecified content, so frontier is cleared explicitly before the
    // next wave is gathered in it.
    const std::set<BigInt> wave = std::move(frontier);
    frontier.clear();
    for (const BigInt& g : wave) {
      // No state is expanded twice: a wave is entered in reachable before its successors are
      // looked at, and states already there are kept out of the frontier.
      Succs& succs = succCache[g];
      GlobalAbsLts::GetSuccsAndActions(g, succs);
      for (const auto& entry : succs)
        for (const BigInt& t : entry.second)
          if (reachable.count(t) == 0) frontier.insert(t);
    }
  }
  Util::Message(2, "number of reachable states = %d ...\n", static_cast<int>(reachable.size()));

  const BasicSeaw* f = SeawManager::GetSeawFormula(Database::specName).seaw;
  // The first initial state without the label settles the check, and later ones are not examined.
  for (const BigInt& s : init) {
    if (!LabelState(s, f)) {
      // The reachable states stay for the counterexample.
      ResetLabels();
      return false;
    }
  }
  ResetLabels();
  reachable.clear();
  return true;
}

bool SeawChecker::LabelState(const BigInt& s, const BasicSeaw* f) {
  // Absence counts as false here because the set is complete. A partly filled set is not
  // consulted, and the value is computed again.
  if (labelled.count(f) != 0) return labels[f].count(s) != 0;
  bool res = false;
  // Must come before the switch, since negating a whole state differs from negating on its moves.
  // Take a state with moves a and b and the formula NOT {a}: move a refutes it, so it is false
  // here. The SEAW_NOT case would find {a} false, because of b, and wrongly turn that into true.
  if (f->IsMoveFormula()) {
    res = HoldsOnEveryMove(f, s);
    if (res) labels[f].insert(s);
    return res;
  }
  switch (f->type) {
    case BasicSeaw::SEAW_PROP: {
      std::set<Expr> props;
      GlobalAbsLts::GetProps(s, props);
      res = props.count(f->expr) != 0;
      break;
    }
    case BasicSeaw::SEAW_AND:
      res = LabelState(s, f->args[0]) && LabelState(s, f->args[1]);
      break;
    case BasicSeaw::SEAW_OR:
      res = LabelState(s, f->args[0]) || LabelState(s, f->args[1]);
      break;
    case BasicSeaw::SEAW_NOT:
      res = !LabelState(s, f->args[0]);
      break;
    case BasicSeaw::SEAW_OMEGA_OP: {
      // The direct shapes are labelled over all reachable states at once
      // and never reach the automaton.
      const BasicSeaw* arg = nullptr;
      if (ShapeOf(f, &arg) != Shape::kOther) {
        // This does not recurse back: LabelAll returns from its shape cases before it reaches its
        // loop over LabelState.
        LabelAll(f);
        return labels[f].count(s) != 0;
      }
      // Arguments must be labelled in full first, as the search visits states beyond s and
      // SeawProps merely looks labels up. It must also precede PrepareBuchi: labelling a nested
      // operator can load another automaton and change currentApp.
      for (const BasicSeaw* a : f->args)
        if (!a->IsMoveFormula()) LabelAll(a);
      PrepareBuchi(f);
      if (buchiResult == Buchi::BUCHI_TAUTOLOGY) {
        res = true;
      } else if (buchiResult == kBuchiUnsatisfiable) {
        return false;
      } else {
        // True when the search from s finds no counterexample to the formula with its fairness
        // assumptions.
        res = LtlChecker::CheckFormula(s);
      }
      break;
    }
    default:
      Util::Error("ERROR: unexpected SE-AW formula node ...\n");
  }
  if (res) labels[f].insert(s);
  return res;
}

void SeawChecker::LabelAll(const BasicSeaw* f) {
  if (labelled.count(f) != 0) return;
  const std::set<BigInt>& reachable = GlobalAbsLts::reachable;
  const BasicSeaw* a = nullptr;
  switch (ShapeOf(f, &a)) {
    case Shape::kMarker: {
      LabelAll(a);
      const std::set<BigInt> copy = labels[a];
      labels[f] = copy;
      labelled.insert(f);
      return;
    }
    case Shape::kAlways:
      if (a->IsMoveFormula())
        LabelAlwaysMoves(f, a);
      else
        LabelAlways(f, a);
      labelled.insert(f);
      return;
    case Shape::kEventually:
      if (a->IsMoveFormula())
        LabelEventuallyMoves(f, a);
      else
        LabelEventually(f, a);
      labelled.insert(f);
      return;
    case Shape::kOther:
      break;
  }
  int i = 0;
  for (const BigInt& s : reachable) {
    ++i;
    LabelState(s, f);
    if (i % kProgressStep == 0)
      Util::Message(2, "%d states labeled with %s ...\n", i, f->ToString().c_str());
  }
  // Set after the loop; any earlier, LabelState would take the unfinished set as final and answer
  // false for states not yet reached.
  labelled.insert(f);
}

void SeawChecker::LabelAlwaysMoves(const BasicSeaw* f, const BasicSeaw* a) {
  // Bad: some path makes a move on which a fails.
  std::set<BigInt> bad;
  // The test captures bad by reference and so sees the states SpreadBad adds. If a fails on a move
  // of t, t turns bad by itself, and a state with a move to t turns bad through it.
  SpreadBad(f, bad, GlobalAbsLts::reachable,
            [a, &bad](const BigInt& s, const Action& b, const std::set<BigInt>& succs) {
    // An action entry without successors is no move, so it can refute nothing.
    if (succs.empty()) return false;
    if (!HoldsOn(a, s, b)) return true;
    for (const BigInt& t : succs)
      if (bad.count(t) != 0) return true;
    return false;
  });
}

// The result is the complement of the states that can reach one where a fails. For s0 -> s1 -> s2
// with a false in s2 alone, bad starts as {s2}, gains s1 and then s0, and no state is labelled.
void SeawChecker::LabelAlways(const BasicSeaw* f, const BasicSeaw* a) {
  LabelAll(a);
  const std::set<BigInt>& holds = labels[a];
  std::set<BigInt> bad, work;
  for (const BigInt& s : GlobalAbsLts::reachable) (holds.count(s) != 0 ? work : bad).insert(s);
  SpreadBad(f, bad, work, [&bad](const BigInt&, const Action&, const std::set<BigInt>& succs) {
    for (const BigInt& t : succs)
      if (bad.count(t) != 0) return true;
    return false;
  });
}

void SeawChecker::LabelEventuallyMoves(const BasicSeaw* f, const BasicSeaw* a) {
  // Good: every move satisfies a or leads to good states only.
  std::set<BigInt>& good = labels[f];
  SpreadGood(f, GlobalAbsLts::reachable,
             [a, &good](const BigInt& s, const Action& b, const std::set<BigInt>& succs) {
    if (!succs.empty() && HoldsOn(a, s, b)) return true;
    for (const BigInt& t : succs)
      if (good.count(t) == 0) return false;
    return true;
  });
}

void SeawChecker::LabelEventually(const BasicSeaw* f, const BasicSeaw* a) {
  LabelAll(a);
  const std::set<BigInt>& holds = labels[a];
  // References into a std::map survive insertions, so holds stays valid when this creates the
  // entry for f.
  std::set<BigInt>& good = labels[f];
  std::set<BigInt> work;
  for (const BigInt& s : GlobalAbsLts::reachable) (holds.count(s) != 0 ? good : work).insert(s);
  SpreadGood(f, work, [&good](const BigInt&, const Action&, const std::set<BigInt>& succs) {
    for (const BigInt& t : succs)
      if (good.count(t) == 0) return false;
    return true;
  });
}

// Grows bad to its least fixpoint: one entry accepted by leads is enough to make a state bad, and
// a pass that adds nothing ends the loop. work is a copy, which lets each pass replace it with the
// states still undecided while reachable stays intact.
void SeawChecker::SpreadBad(const BasicSeaw* f, std::set<BigInt>& bad, std::set<BigInt> work,
                            const EntryTest& leads) {
  Succs scratch;
  for (;;) {
    const size_t before = bad.size();
    std::set<BigInt> next;
    for (const BigInt& s : work) {
      bool isBad = false;
      for (const auto& [b, succs] : SuccsOf(s, scratch)) {
        isBad = leads(s, b, succs);
        if (isBad) break;
      }
      if (isBad) {
        bad.insert(s);
        ProgressNegation(bad.size(), f);
      } else {
        next.insert(s);
      }
    }
    if (bad.size() == before) break;
    work = std::move(next);
  }
  // Labels are written only now, since a state that is not bad in one pass may become so in a
  // later one.
  std::set<BigInt>& out = labels[f];
  for (const BigInt& s : GlobalAbsLts::reachable)
    if (bad.count(s) == 0) out.insert(s);
}

// The counterpart of SpreadBad: a state becomes good when allows accepts all its entries, and at
// once if it has none. States already good must be in labels[f] before the call, as
// LabelEventually arranges.
void SeawChecker::SpreadGood(const BasicSeaw* f, std::set<BigInt> work, const EntryTest& allows) {
  std::set<BigInt>& good = labels[f];
  Succs scratch;
  for (;;) {
    const size_t before = good.size();
    std::set<BigInt> next;
    for (const BigInt& s : work) {
      bool ok = true;
      for (const auto& [b, succs] : SuccsOf(s, scratch)) {
        ok = allows(s, b, succs);
        if (!ok) break;
      }
      if (ok) {
        // At once, so that later states of this pass see it.
        good.insert(s);
        ProgressLabel(good.size(), f);
      } else {
        next.insert(s);
      }
    }
    if (good.size() == before) break;
    work = std::move(next);
  }
}

LtlFormula SeawChecker::FairFormula(const BasicSeaw* f) {
  ZORVA_ASSERT(f->type == BasicSeaw::SEAW_OMEGA_OP);
  BasicLtl* tree = OmegaOf(f)->ToLtl(f->args);
  if (tree == nullptr)
    Util::Error("ERROR: omega operator %s has no LTL translation ...\n", f->opName.c_str());
  const LtlFormula phi(tree);
  delete tree;
  // A set, so a pair reported by several components enters the fairness assumption once.
  std::set<std::pair<Action, Action>> pairs;
  for (const Component* c : Database::components) c->GetFairLoopActs(pairs);
  return LtlManager::AddFairness(phi, pairs);
}

void SeawChecker::PrepareBuchi(const BasicSeaw* f) {
  // The automaton depends on the application and not on the state, so labelling many states with f
  // builds it once. Just the latest one is kept; returning to an earlier application builds it
  // again.
  if (f == currentApp) return;
  buchiResult = Buchi::Initialise(FairFormula(f));
  currentApp = f;
}

std::set<int> SeawChecker::NegativeMarkers(const OmegaExpr* e) {
  std::set<int> out;
  CollectNegative(e, false, out);
  return out;
}

// Answers false when an operator uses an argument negatively and that argument contains another
// operator application. If an operator's expression negates marker 1, an application anywhere
// inside args[0] is enough.
bool SeawChecker::Transfers(const BasicSeaw* f) {
  std::vector<const BasicSeaw*> stack{f};
  while (!stack.empty()) {
    const BasicSeaw* n = stack.back();
    stack.pop_back();
    if (n->type == BasicSeaw::SEAW_OMEGA_OP) {
      auto op = SeawManager::omegaOps.find(n->opName);
      // An operator that cannot be read vouches for nothing.
      if (op == SeawManager::omegaOps.end() || op->second.omega == nullptr) return false;
      // Marker numbers outside the argument list are passed over, whereas MarkerArg asserts on
      // them.
      for (int k : NegativeMarkers(op->second.omega))
        if (k >= 1 && static_cast<size_t>(k) <= n->args.size() &&
            ContainsApp(n->args[static_cast<size_t>(k) - 1]))
          return false;
    }
    stack.insert(stack.end(), n->args.begin(), n->args.end());
  }
  return true;
}

void LtlChecker::SeawProps(const BigInt& g, std::set<Expr>& props) {
  // Argument k of the current application holds in g as "prop_k"; an
  // argument that names actions keeps its position but gives no
  // proposition: it was translated whole, and its propositions are g's.
  ZORVA_ASSERT(SeawChecker::currentApp != nullptr);
  const std::vector<BasicSeaw*>& args = SeawChecker::currentApp->args;
  std::set<Expr> own;
  // Positions are counted over all arguments so that k agrees with the marker numbers. With three
  // arguments of which the second names actions, a state labelled with the other two yields prop_1
  // and prop_3.
  for (size_t k = 1; k <= args.size(); ++k) {
    const BasicSeaw* arg = args[k - 1];
    if (arg->IsMoveFormula()) {
      arg->GetProps(own);
      continue;
    }
    // Uses find so that a lookup during the search does not create an empty label set.
    auto it = SeawChecker::labels.find(arg);
    if (it != SeawChecker::labels.end() && it->second.count(g) != 0)
      props.insert(ExprManager::GetIdExpr("prop_" + std::to_string(k)));
  }
  // Limited to the propositions named in those arguments; the others of g are left out.
  if (!own.empty()) {
    std::set<Expr> in;
    GlobalAbsLts::GetProps(g, in);
    for (const Expr& e : in)
      if (own.count(e) != 0) props.insert(e);
  }
}

}  // namespace zorva
