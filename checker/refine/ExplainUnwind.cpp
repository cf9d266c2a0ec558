// The clauses of the explanation: the unwound transition relation, the
// alignment with the counterexample and its deltas, and the Büchi
// automaton of an SE-LTL explanation.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Buchi.h"
#include "ContLoc.h"
#include "Database.h"
#include "Explain.h"
#include "LocState.h"
#include "LtlChecker.h"
#include "LtlFormula.h"
#include "LtsTrans.h"
#include "Util.h"

namespace zorva {

namespace {

// Variables are unsigned, literals signed: variable 7 gives the literal 7 or -7. The cast comes
// before the minus, since negating an unsigned value would wrap.
int Neg(unsigned v) { return -static_cast<int>(v); }
int Pos(unsigned v) { return static_cast<int>(v); }

}  // namespace

// ------------------------------------------------------------ transitions

void Explain::UnwindImplState(const ImplState* s, unsigned step, ImplStateSet& next,
                              std::set<unsigned>& locationVars, std::set<unsigned>& valuationVars,
                              std::set<unsigned>& actionVars, std::set<unsigned>& deadVars) {
  // Handles one state s of step - 1: its actions get variables at that step, its targets get
  // variables at step. The four sets pass the variables back to UnwindStep, which writes the
  // clauses that span all states of the step.
  ImplSuccMap succs;
  s->GetSuccsAndActions({}, {}, succs);
  const unsigned k = step - 1;
  Util::Message(3, "STEP %d: \n", static_cast<int>(step));
  Util::Message(3, s->ToString());
  // UnwindBuchi later looks here for states that occur at two or more steps, the candidates for a
  // loop.
  if (isLtl) stateSteps[s].insert(k);
  const unsigned m = ImplVarOf(s, k);
  Util::Message(3, " (%d)\n", static_cast<int>(m));
  // A state without successors gets no outgoing clauses; UnwindStep makes the following step empty
  // when it is chosen.
  if (succs.empty()) {
    deadVars.insert(m);
    return;
  }
  std::set<unsigned> own;
  for (const auto& [a, targets] : succs) {
    const unsigned o = GetActionVar(a, k);
    actionVars.insert(o);
    own.insert(o);
    // Stands for taking action o in state m.
    const unsigned t = GetTransVar({o, m}, step);
    std::set<unsigned> reached;
    for (const ImplState* n : targets) {
      next.insert(n);
      const ContLoc* l = n->GetContLoc();
      locationVars.insert(GetContLocVar(l, step));
      valuationVars.insert(GetPValVar(n->pval, step, l));
      reached.insert(ImplVarOf(n, step));
    }
    // Taking the transition leads to at least one of its targets: for transition 12 with targets
    // 15 and 17 the clause is -12 15 17. The at-most-one clauses of UnwindStep narrow the choice.
    std::vector<int> clause{Neg(t)};
    AppendVars(reached, clause);
    AddClause(clause);
  }
  // A chosen state has to perform one of its own actions, so a run cannot stop in a state that has
  // successors.
  std::vector<int> clause{Neg(m)};
  AppendVars(own, clause);
  AddClause(clause);
}

void Explain::UnwindStep(const ImplStateSet& current, unsigned step, ImplStateSet& next,
                         const std::set<int>& currentLts, std::set<int>& nextLts) {
  // Steps have to be unwound in ascending order: next and nextLts supply the candidates for the
  // following call, and emptyVars is indexed by step, so it needs an entry for step - 1 already.
  std::set<unsigned> locationVars, valuationVars, actionVars, deadVars;
  for (const ImplState* s : current)
    UnwindImplState(s, step, next, locationVars, valuationVars, actionVars, deadVars);
  // UnwindImplState only lists alternatives; these clauses make a run choose a single location,
  // valuation and action. Choosing none stays possible, which lets a run end before the last step.
  AddAtMostOne(locationVars);
  AddAtMostOne(valuationVars);
  AddAtMostOne(actionVars);
  // The first two key parts are the location variable and the predicate index, the third is the
  // value. Keys (21, 0, 0) and (21, 0, 1) fall into one group, so a predicate cannot have two
  // values at once.
  std::map<std::pair<int, unsigned>, std::set<unsigned>> groups;
  for (const auto& [key, v] : predValVarMap[step])
    groups[{std::get<0>(key), std::get<1>(key)}].insert(v);
  for (const auto& g : groups) AddAtMostOne(g.second);

  if (!isLtl) {
    const LtsInfo& lts = Database::GetSpecLts(Database::specName);
    for (unsigned o : actionVars) {
      const Action a = actionOfVar.at(o).second;
      Util::Message(3, "Action = " + a.ToString() + "\n");
      for (int q : currentLts) {
        Util::Message(3, "For LTS state %s (%d):\n", lts.GetIdState(q).c_str(), q);
        const unsigned g = GetSpecStateVar(q, step - 1);
        std::set<std::string> names;
        lts.GetSuccsOnAction(q, a, names);
        for (const std::string& name : names) {
          const int q2 = lts.GetStateId(name);
          Util::Message(3, "  LTS Successor: %s (%d)\n", name.c_str(), q2);
          nextLts.insert(q2);
          const unsigned r = GetSpecStateVar(q2, step);
          const unsigned t = GetTransVar({o, g}, step);
          // Written once for each successor, so an action with two successors from q activates
          // both: the specification side follows a set of states, not one chosen path. An action
          // without successors adds no clause.
          AddClause({Neg(t), Pos(r)});
        }
      }
    }
  }

  // True when nothing happens at this step. It is made equivalent to "none true" for locations,
  // valuations and actions separately, so the three agree: an action at step - 1 cannot occur
  // without a location and a valuation at step.
  const unsigned e = nextVar++;
  Util::Message(3, "Empty for %d = %d.\n", static_cast<int>(step), static_cast<int>(e));
  emptyVars.push_back(static_cast<int>(e));
  for (const std::set<unsigned>* vars : {&locationVars, &valuationVars, &actionVars}) {
    std::vector<int> lits;
    AppendNegatedVars(*vars, lits);
    AddAndEquiv(lits, Pos(e));
  }
  // Once a step is empty, the later ones are too, so a run has no gaps.
  AddClause({-emptyVars[step - 1], Pos(e)});
  // Without this, an action belonging to some other state could carry the run on past a state that
  // has no successors.
  for (unsigned d : deadVars) AddClause({Neg(d), Pos(e)});
}

// The location is looked up without creating it, since a new variable would stand for a location
// that cannot occur at the step. The caller passes the location of the same position. A variable
// made here gets its meaning only when AddAlignmentAndDeltas handles its position, so a position
// left out would leave it unconstrained.
int Explain::GetAlignVar(unsigned position, unsigned step, const ContLoc* location) {
  const auto& locs = locVarMap[step];
  if (locs.empty())
    Util::Message(1, "WARNING!  WARNING!  Empty ContLocMapping for %d\n", static_cast<int>(step));
  if (locs.count(location) == 0) return -1;
  auto it = alignVars.find({position, step});
  if (it != alignVars.end()) {
    Util::Message(3, "looking alignment up for %d,%d\n", static_cast<int>(position),
                  static_cast<int>(step));
    Util::Message(3, "  result = %d\n", static_cast<int>(it->second));
    return Pos(it->second);
  }
  const unsigned v = nextVar++;
  alignVars[{position, step}] = v;
  alignOfVar[v] = {position, step};
  Util::Message(3, "Align (%d,%d) = %d\n", static_cast<int>(position), static_cast<int>(step),
                static_cast<int>(v));
  return Pos(v);
}

// ------------------------------------------------------------ alignments

void Explain::AddAlignmentAndDeltas(unsigned p) {
  // Writes, for counterexample position p, when it is aligned with a step, which predicates and
  // action then differ, and what it costs to leave p out. It reads the per-step maps, so the steps
  // have to be unwound first.
  Util::Message(3, "Calling AddAlignmentAndDeltas for %i\n", static_cast<int>(p));
  const ContLoc* l = CEContLocs[p];
  const PredSet preds(AbsOf(l).preds);
  const std::vector<short> vals = preds.DecodeVal(CEPVals[p]).vals;
  std::set<unsigned> allAligns;
  const bool last = p + 1 == CESize;
  for (unsigned k = 0; k < depth; ++k) {
    const int a = GetAlignVar(p, k, l);
    if (a == -1) continue;
    const unsigned lv = GetContLocVar(l, k);
    Util::Message(3, "Insert %d into AllAligns.\n", a);
    allAligns.insert(static_cast<unsigned>(a));
    std::vector<int> lits{Pos(lv)};
    // An alignment that cannot exist returns -1 and needs no exclusion.
    auto exclude = [&](unsigned q, unsigned m) {
      const int x = GetAlignVar(q, m, CEContLocs[q]);
      if (x != -1) lits.push_back(-x);
    };
    // A step is aligned with at most one position.
    for (unsigned j = 0; j < CESize; ++j)
      if (j != p) exclude(j, k);
    // A position is aligned with at most one step.
    for (unsigned k2 = 0; k2 < depth; ++k2)
      if (k2 != k) exclude(p, k2);
    // This loop and the next keep alignments in order. For p = 2 and k = 3, positions from 3 on
    // may not be aligned with steps 0 to 2, nor positions 0 and 1 with steps from 4 on.
    for (unsigned w = p + 1; w < CESize; ++w)
      for (unsigned m = 0; m < k; ++m) exclude(w, m);
    for (unsigned w = 0; w < p; ++w)
      for (unsigned m = k + 1; m < depth; ++m) exclude(w, m);
    if (last) Util::Message(3, "POSSIBLE CULPRIT BEGIN\n");
    // Being an equivalence, this also forces the alignment: if the location matches and no
    // excluded alignment holds, a is true. The solver cannot drop a possible alignment just to
    // avoid its deltas.
    AddAndEquiv(lits, a);
    if (last) Util::Message(3, "POSSIBLE CULPRIT END\n");

    for (unsigned j = 0; j < vals.size(); ++j) {
      // A fresh variable for each step k, although the map records only position and predicate;
      // the step follows from the alignment, as p has at most one.
      const unsigned d = nextVar++;
      predDeltaVars[d] = {p, j};
      Util::Message(3, "Predicate delta for %i @ %i = %i\n", static_cast<int>(p), static_cast<int>(j),
                    static_cast<int>(d));
      Util::Message(3, "  for alignment %i\n", static_cast<int>(k));
      const auto& pvMap = predValVarMap[k];
      // Looked up with find, because creating the variable here would add a value that no state of
      // the step has. If the counterexample's value is missing at step k, aligning there already
      // means a change, and the delta equals the alignment.
      auto pv = pvMap.find({Pos(lv), j, vals[j]});
      if (pv != pvMap.end()) {
        AddAndEquiv({a, Neg(pv->second)}, Pos(d));
      } else {
        AddAndEquiv({a}, Pos(d));
      }
      AddObjective(d, predWeight);
    }
    const unsigned e = nextVar++;
    actionDeltaVars[e] = p;
    Util::Message(3, "Adding action delta %d\n", static_cast<int>(e));
    // The same scheme for the action: one that does not occur at step k differs in any run aligned
    // there.
    const auto& acts = actionVarMap[k];
    auto av = acts.find(CEActions[p]);
    if (av != acts.end()) {
      AddAndEquiv({a, Neg(av->second)}, Pos(e));
    } else {
      AddAndEquiv({a}, Pos(e));
    }
    AddObjective(e, actionWeight);
  }
  AddAtMostOne(allAligns);
  // True when p is aligned with no step, which costs the gap weight.
  const unsigned n = nextVar++;
  notAlignedVars[n] = p;
  Util::Message(3, "Not Aligned for %d = %d\n", static_cast<int>(p), static_cast<int>(n));
  Util::Message(3, "Control location = " + l->ToString() + "\n");
  Util::Message(3, "Adding equivalence.\n");
  std::vector<int> lits;
  AppendNegatedVars(allAligns, lits);
  AddAndEquiv(lits, Pos(n));
  Util::Message(3, "Done adding equivalence.\n");
  // Remembered so that the report can leave out deletions that no choice of run could avoid.
  if (allAligns.empty()) unalignedPositions.insert(p);
  AddObjective(n, GapWeight());
}

// ------------------------------------------------------------ Büchi automaton

bool Explain::IsBuchiCompatible(const ImplState* s, int b) const {
  // A proposition missing from props counts as false: with props {x}, a state that requires x and
  // forbids y is compatible, one that requires y is not.
  std::set<Expr> props;
  s->GetPropositions(props);
  for (const Expr& e : Buchi::GetPosProps(static_cast<unsigned>(b)))
    if (props.count(e) == 0) return false;
  for (const Expr& e : Buchi::GetNegProps(static_cast<unsigned>(b)))
    if (props.count(e) != 0) return false;
  return true;
}

void Explain::UnwindBuchi() {
  // With LTL_NEG the automaton is rebuilt from the negated formula; otherwise the one already in
  // Buchi is used. Implementation states, actions and stateSteps are read from the maps below, so
  // the steps have to be unwound before.
  if (Database::LTL_NEG) {
    Buchi::Initialise(LtlManager::NegateLtl(Database::GetLtlFormula(Database::specName)));
    Util::Message(1, "Automaton for explanation:\n");
    if (Database::VERBOSITY_LEVEL >= 1) Buchi::Display();
  }
  Util::Message(3, "Unwinding Buchi\n");

  // Whether a holds in product state b; prints what the step reports.
  auto actionClash = [&](const Action& a, int b, unsigned v, unsigned k, bool first) {
    const bool ok = LtlChecker::ActMatchesBuchiState(a, b);
    const std::string text = a.ToString();
    if (first) {
      Util::Message(3, ok ? "Action %s IS compatible with Buchi %i\n"
                          : "Action %s is NOT compatible with Buchi %i\n",
                    text.c_str(), b);
    } else {
      Util::Message(3, ok ? "Action %s IS compatible with Buchi %i(%i) at %i\n"
                          : "Action %s is NOT compatible with Buchi %i(%i) at %i\n",
                    text.c_str(), b, static_cast<int>(v), static_cast<int>(k));
    }
    // The result is inverted: true means that the action does not match.
    return !ok;
  };

  std::set<int> inits;
  Buchi::GetInitStates(inits);
  std::vector<int> init;
  for (int b : inits) {
    const unsigned l = GetSpecStateVar(b, 0);
    init.push_back(Pos(l));
    std::set<unsigned> succVars;
    for (int s : Buchi::GetSuccs(static_cast<unsigned>(b))) succVars.insert(GetSpecStateVar(s, 1));
    // True when no successor of b is active at step 1; the clause with l then forbids b.
    const unsigned t = nextVar++;
    std::vector<int> lits;
    AppendNegatedVars(succVars, lits);
    AddAndEquiv(lits, Pos(t));
    AddClause({Neg(l), Neg(t)});
    Util::Message(3, "No successor for %d = %d\n", b, static_cast<int>(t));
    // The reverse direction: b must be active unless it lacks an active successor or a chosen
    // state or action contradicts it. With l = 20, t = 21, a clashing state 5 and a clashing
    // action 8, the clause is 20 21 5 8. Activity is thus determined, not left to the solver.
    std::vector<int> big{Pos(l), Pos(t)};
    for (const auto& [s, v] : implStateVarMap[0]) {
      if (IsBuchiCompatible(s, b)) continue;
      AddClause({Neg(v), Neg(l)});
      big.push_back(Pos(v));
    }
    for (const auto& [a, w] : actionVarMap[0]) {
      if (!actionClash(a, b, l, 0, true)) continue;
      AddClause({Neg(w), Neg(l)});
      big.push_back(Pos(w));
    }
    AddClause(big);
  }
  // At least one initial automaton state has to be active.
  AddClause(init);

  std::set<int> current = inits;
  for (unsigned k = 1; k < depth; ++k) {
    std::set<int> next;
    // For each candidate, the variables at k - 1 of the automaton states that lead to it; one of
    // them has to be active for the candidate to be.
    std::map<int, std::set<unsigned>> preds;
    for (int o : current)
      for (int s : Buchi::GetSuccs(static_cast<unsigned>(o))) {
        next.insert(s);
        preds[s].insert(GetSpecStateVar(o, k - 1));
      }
    for (int m : next) {
      const unsigned v = GetSpecStateVar(m, k);
      const unsigned u = nextVar++;
      std::vector<int> lits;
      AppendNegatedVars(preds[m], lits);
      AddAndEquiv(lits, Pos(u));
      Util::Message(3, "No predecessors for %i = %i\n", m, static_cast<int>(u));
      AddClause({Neg(v), Neg(u)});
      std::vector<int> big{Pos(v), Pos(u)};
      // The last step has no following one, so the demand for an active successor is dropped
      // there: with depth 4 it applies up to step 2.
      if (k + 1 < depth) {
        std::set<unsigned> succVars;
        for (int s : Buchi::GetSuccs(static_cast<unsigned>(m)))
          succVars.insert(GetSpecStateVar(s, k + 1));
        const unsigned w = nextVar++;
        std::vector<int> none;
        AppendNegatedVars(succVars, none);
        AddAndEquiv(none, Pos(w));
        big.push_back(Pos(w));
        AddClause({Neg(v), Neg(w)});
        Util::Message(3, "No successor for %d = %d\n", m, static_cast<int>(w));
      }
      for (const auto& [s, iv] : implStateVarMap[k]) {
        if (IsBuchiCompatible(s, m)) continue;
        AddClause({Neg(iv), Neg(v)});
        big.push_back(Pos(iv));
      }
      for (const auto& [a, w] : actionVarMap[k]) {
        if (!actionClash(a, m, v, k, false)) continue;
        AddClause({Neg(w), Neg(v)});
        big.push_back(Pos(w));
      }
      AddClause(big);
    }
    current = next;
  }

  // Loops: an implementation state that recurs with the same automaton
  // states active.
  std::vector<int> finals;
  for (const auto& [s, steps] : stateSteps) {
    if (steps.size() < 2) continue;
    for (unsigned x : steps) {
      for (unsigned y : steps) {
        // The set is ascending, so the inner loop can stop at x. Steps 0, 2 and 5 give the pairs
        // (0, 2), (0, 5) and (2, 5).
        if (y >= x) break;
        Util::Message(3, "Possible loop from %i to %i.\n", static_cast<int>(y), static_cast<int>(x));
        const unsigned L = nextVar++;
        loopVars[L] = {y, x};
        Util::Message(3, "Is a loop = %d\n", static_cast<int>(L));
        std::vector<int> lits{Pos(implStateVarMap[x].at(s)), Pos(implStateVarMap[y].at(s))};
        const auto& atY = specStateVarMap[y];
        const auto& atX = specStateVarMap[x];
        for (const auto& [b, by] : atY) {
          auto bx = atX.find(b);
          // A state that has a variable at only one end can match only by being inactive there;
          // the loop over atX covers the other side.
          if (bx == atX.end()) {
            lits.push_back(Neg(by));
            continue;
          }
          // u is true exactly when b is active at both ends (w) or at neither (Y), so all u
          // together demand equal sets of active states.
          const unsigned u = nextVar++;
          const unsigned w = nextVar++;
          AddAndEquiv({Pos(by), Pos(bx->second)}, Pos(w));
          AddClause({Neg(w), Pos(u)});
          const unsigned Y = nextVar++;
          AddAndEquiv({Neg(by), Neg(bx->second)}, Pos(Y));
          AddClause({Neg(Y), Pos(u)});
          AddClause({Neg(u), Pos(w), Pos(Y)});
          lits.push_back(Pos(u));
        }
        for (const auto& [b, bx] : atX)
          if (atY.count(b) == 0) lits.push_back(Neg(bx));
        AddAndEquiv(lits, Pos(L));

        if (Database::LTL_NEG) {
          const unsigned w = nextVar++;
          Util::Message(3, "Some accepting = %d\n", static_cast<int>(w));
          std::vector<int> acc{Neg(w)};
          // The last step of the depth is skipped. Nothing is lost when x is that step, since L
          // already requires the same active states at y.
          for (unsigned j = y; j <= x && j + 1 < depth; ++j)
            for (const auto& [b, bj] : specStateVarMap[j]) {
              if (!Buchi::IsAccepting(static_cast<unsigned>(b))) continue;
              Util::Message(3, "Could accept if %d\n", static_cast<int>(bj));
              acc.push_back(Pos(bj));
              AddClause({Neg(bj), Pos(w)});
            }
          // Together with the clauses above, w is true exactly when an accepting state is active
          // in the range. Without candidates only the negated w remains, and the loop cannot be
          // accepting.
          AddClause(acc);
          const unsigned A = nextVar++;
          accLoopVars[A] = {y, x};
          AddAndEquiv({Pos(L), Pos(w)}, Pos(A));
          Util::Message(3, "Is an accepting loop = %d\n", static_cast<int>(A));
          finals.push_back(Pos(A));
        } else {
          // The property's automaton: a loop through an accepting state
          // violates it, so a successful lasso avoids them all.
          for (unsigned j = y; j <= x && j + 1 < depth; ++j)
            for (const auto& [b, bj] : specStateVarMap[j]) {
              if (!Buchi::IsAccepting(static_cast<unsigned>(b))) continue;
              Util::Message(3, "Could accept if %d\n", static_cast<int>(bj));
              AddClause({Neg(L), Neg(bj)});
            }
          finals.push_back(Pos(L));
        }
      }
    }
  }
  // At least one acceptable loop has to exist. If no state recurs, the clause has no literals and
  // cannot be satisfied, so this depth has no solution.
  AddClause(finals);
}

}  // namespace zorva
