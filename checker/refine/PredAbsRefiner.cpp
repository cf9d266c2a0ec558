/*
 * Turns spurious counterexamples into a new set of seed branches for the component. Run resets the
 * shared members refined and startSeeds, lets Database::CEGAR_TYPE pick one strategy, and clears
 * the counterexamples afterwards. The strategies here either add candidates directly or search
 * subsets of them by growing size, asking elim whether a subset removes a counterexample; the
 * greedy one then drops seeds that prove unnecessary. A strategy sets refined when it changes
 * something, and Run's result is read from that. CheckCoverage stands apart and filters paths by
 * the states they bring.
 */
#include "PredAbsRefiner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "CEDisplay.h"
#include "CEElimination.h"
#include "ContLoc.h"
#include "L1AbsState.h"
#include "Database.h"
#include "ModelExtractor.h"
#include "SubsetSearch.h"
#include "Util.h"
#include "CeDagSets.h"

namespace zorva {

// Static, so the figures add up over all refiners and not just one.
SubsetSearchCounters PredAbsRefiner::counters;

namespace {

// Built on first use and shared by the refiners that are given no eliminator of their own.
CeEliminator& CheckerEliminator() {
  static CeEliminator e;
  return e;
}

long AsLong(size_t n) { return static_cast<long>(n); }

// How often dag enters the location it enters most often; a step that
// stays at its location (a call and its return) enters nothing.
long MostVisits(const ConcCEDag& dag) {
  // Ordered by location serial rather than by pointer value. Consecutive states at one location
  // count once: for the locations A B B A the counts are A 2 and B 1, so the result is 2.
  std::map<const ContLoc*, long, ByLocSerial> seen;
  long most = 0;
  auto locOf = [&](size_t i) {
    const auto* c = dynamic_cast<const CL1AbsState*>(dag.stateLabel[i]);
    return c == nullptr ? nullptr : c->GetContLoc();
  };
  for (size_t i = 0; i < dag.stateLabel.size(); ++i) {
    const ContLoc* loc = locOf(i);
    // States without a location, or of another label type, are left out of the count.
    if (loc == nullptr) continue;
    const auto& succs = dag.trans[i];
    // Only the first successor is looked at. In a stretch at one location, the last state is the
    // one that gets counted.
    if (!succs.empty() && locOf(static_cast<size_t>(*succs.begin())) == loc) continue;
    most = std::max(most, ++seen[loc]);
  }
  return most;
}

}  // namespace

// The zorva:: prefix selects the free function; without it the name would resolve to this member,
// which would call itself without end. The same holds for the forwards below.
bool CeEliminator::CanEliminate(ProcManager& pm, const ConstLocPtrSet& seeds, const ConcCEDag& dag) {
  return zorva::CanEliminate(pm, seeds, dag);
}

bool CeEliminator::CanEliminate(const ProcManager& pm, const ConcCEDag& dag) {
  return zorva::CanEliminate(pm, dag);
}

ConstLocPtrSet CeEliminator::RefutingBranches(ProcManager& pm, const ConcCEDag& dag) {
  return zorva::RefutingBranches(pm, dag);
}

bool CeEliminator::AddPathPredicates(ProcManager& pm, const ConcCEDag& dag) {
  return zorva::AddPathPredicates(pm, dag);
}

void CeEliminator::ExtractStates() { ModelExtractor::Run(true); }

void CeEliminator::Display(const ConcCEDag& dag, const Component& comp) { DisplayCEDag(dag, comp); }

// A null e selects the shared eliminator over the checker's own functions.
PredAbsRefiner::PredAbsRefiner(ProcManager& pm, CeEliminator* e)
    : procManager(pm), startSeeds(pm.seedBranches), elim(e != nullptr ? e : &CheckerEliminator()) {}

PredAbsRefiner::Result PredAbsRefiner::Run() {
  // Both are reset on each call, so a refiner that is run again does not report the previous
  // outcome or compare with old seeds.
  refined = false;
  startSeeds = procManager.seedBranches;
  switch (Database::CEGAR_TYPE) {
    case Database::CEGAR_OPTIMIZE_PRED:
      // The order matters: solving reads the file, the clause count and the variable numbers this
      // call leaves behind.
      UpdateConstraintFile();
      SolveOptimization();
      break;
    case Database::CEGAR_USEFUL_PRED:
      UpdateSeedBranchesUseful();
      break;
    case Database::CEGAR_ELIMINATE_PRED:
      UpdateSeedBranches(true);
      break;
    case Database::CEGAR_GREEDY_PRED:
      UpdateSeedBranchesGreedy();
      break;
    default:
      ZORVA_ASSERT(!"unknown refinement strategy");
  }
  // Left until the strategy is done, since the strategies iterate over this collection, the greedy
  // one twice.
  SpuriousCeDags(procManager).clear();
  return refined ? Result::REFINED_NEW_PREDS : Result::REFINED_NO_NEW_PREDS;
}

void PredAbsRefiner::DisplayDag(const ConcCEDag& dag) const {
  const int c = Database::CONF_TYPE;
  if (c == Database::CONF_REACH || c == Database::CONF_LTL || c == Database::CONF_DLOCK)
    elim->Display(dag, procManager);
}

void PredAbsRefiner::PrintSeeds(const ConstLocPtrSet& seeds) {
  for (const ContLoc* s : seeds) Util::Message(2, "Seeding with %s\n", s->ToString().c_str());
}

// Ends the run. The hints name values just above the current settings, so they can be passed on as
// printed.
void PredAbsRefiner::NoCeEliminated() {
  Util::Error(
      "ERROR: No CE eliminated by any predicate set ...\n"
      "HINT1: generate more counterexamples: use --ceDag %d\n"
      "HINT2: unwind loops further: use --predLoop %d\n"
      "HINT3: try more subsets: use --subsetCutoff %d\n",
      Database::MAX_GLOBAL_CE + 1, Database::MAX_PRED_INFER_LOOP + 1, Database::SUBSET_CUTOFF + 5);
}

// std::includes needs both sets sorted by ByLocSerial. With {a} in eliminating, {a,b} gives true
// and {b,c} gives false.
bool PredAbsRefiner::HasEliminatingSubset(const ConstLocPtrSet& subset, const LocSetSet& eliminating) {
  for (const ConstLocPtrSet& e : eliminating)
    if (std::includes(subset.begin(), subset.end(), e.begin(), e.end(), ByLocSerial())) return true;
  return false;
}

// Scales r, which random() draws from 0 to 2147483647, to an index below m: for m 4 and r
// 1073741824 the result is 2. The top value of r would give m itself, hence the final min; a
// negative r counts as 0.
size_t PredAbsRefiner::RandomIndex(size_t m, long r) {
  ZORVA_ASSERT(m >= 1);
  const uint64_t i = static_cast<uint64_t>(m) * static_cast<uint64_t>(std::max(r, 0L)) / 2147483647ULL;
  return std::min(static_cast<size_t>(i), m - 1);
}

// Adds candidates without asking whether they eliminate anything, so it is cheap but may take in
// more than needed.
void PredAbsRefiner::UpdateSeedBranchesUseful() {
  ConstLocPtrSet seeds = procManager.seedBranches;
  const long maxAdd = Database::MAX_ADD_PRED;
  long added = 0;
  for (const auto& [dag, cands] : SpuriousCeDags(procManager)) {
    if (added > maxAdd) break;
    DisplayDag(dag);
    for (const ContLoc* b : procManager.branchLocs) {
      if (added > maxAdd) break;
      // The insertion stands last so that it happens only for a branch that passed the other
      // tests. It yields false for a branch already among the seeds, which then neither counts as
      // added nor sets refined.
      if ((!Database::PREDS_FROM_SPEC || b->useful) && cands.count(b) != 0 && seeds.insert(b).second) {
        refined = true;
        ++added;
      }
    }
  }
  PrintSeeds(seeds);
  procManager.SetSeedBranches(seeds);
}

// For each counterexample, first handles one that loops beyond the inference bound, then searches
// candidate subsets by size, and falls back on the path's own preconditions when nothing was
// found. Seeds gained for one counterexample stay for the next, and the component receives them
// only at the end.
void PredAbsRefiner::UpdateSeedBranches(bool showSeeds) {
  ConstLocPtrSet seeds = procManager.seedBranches;
  // The seeds of the abstraction that has the counterexamples.
  const ConstLocPtrSet given = seeds;
  // added is always the growth over this size, so branches that were seeds already cost nothing:
  // with base 3 and {a,b} found while a is a seed, added becomes 1.
  const long base = AsLong(seeds.size());
  const long maxAdd = Database::MAX_ADD_PRED;
  const long cutoff = Database::SUBSET_CUTOFF;
  long added = 0;
  bool anyEliminated = false;
  if (added <= maxAdd && !SpuriousCeDags(procManager).empty()) {
    for (const auto& [dag, cands] : SpuriousCeDags(procManager)) {
      DisplayDag(dag);
      if (elim->CanEliminate(procManager, ConstLocPtrSet(), dag)) continue;
      long tried = 0;
      bool found = false;
      LocSetSet eliminating;
      long k = 0;
      // A path through a loop more often than predicate inference follows
      // it is out of every subset's reach: the branches that refute it
      // follow it as far.
      // Candidates that are all seeds already gave the abstraction that has
      // the counterexample: none of their subsets removes it.
      bool hopeless = std::includes(given.begin(), given.end(), cands.begin(), cands.end(), ByLocSerial());
      // The first entry is not yet a round: four visits make three rounds, which exceeds a
      // MAX_PRED_INFER_LOOP of 2.
      const long rounds = MostVisits(dag) - 1;
      if (rounds > Database::MAX_PRED_INFER_LOOP) {
        ConstLocPtrSet needed = elim->RefutingBranches(procManager, dag);
        if (!needed.empty() && procManager.RaiseLoopBound(needed, rounds)) {
          Util::Message(2, "Following the counterexample %ld rounds around its loop\n", rounds);
          for (const ContLoc* b : needed) Util::Message(3, "  with branch " + b->ToString() + "\n");
          // Skips the subset search whether or not the branches below succeed; if they fail, found
          // stays false and the path's preconditions are tried.
          hopeless = true;
          // Tested on a copy, so a failed attempt leaves the seeds as they were.
          ConstLocPtrSet more = seeds;
          more.insert(needed.begin(), needed.end());
          if (elim->CanEliminate(procManager, more, dag)) {
            seeds = more;
            eliminating.insert(needed);
            added = AsLong(seeds.size()) - base;
            refined = true;
            found = true;
          }
        }
      }
      while (!hopeless && !(tried >= cutoff || (found && Database::STOP_OPT_AFTER_ELIM && k >= Database::SMALLEST_SUBSET) ||
               added > maxAdd || k >= Database::LARGEST_SUBSET || k >= AsLong(cands.size()))) {
        // No single candidate removed it: when all of them together leave
        // it too, so does every larger subset, so go straight to the path's
        // own preconditions. Asked only here, since the question costs the
        // largest model and a single branch mostly suffices.
        if (k == 1 && !found && !elim->CanEliminate(procManager, cands, dag)) {
          Util::Message(2, "No set of the candidate branches removes the counterexample\n");
          break;
        }
        ++k;
        SubsetEnumerator subsets(cands, static_cast<unsigned>(k));
        while (added <= maxAdd && tried < cutoff && !subsets.Done()) {
          ConstLocPtrSet s = subsets.Next();
          if (HasEliminatingSubset(s, eliminating)) continue;
          ++tried;
          if (!elim->CanEliminate(procManager, s, dag)) continue;
          seeds.insert(s.begin(), s.end());
          eliminating.insert(s);
          added = AsLong(seeds.size()) - base;
          // A subset made up of existing seeds eliminates the counterexample without being a
          // refinement, so found and refined are set separately.
          if (added > 0) refined = true;
          found = true;
        }
      }
      if (!found && elim->AddPathPredicates(procManager, dag)) {
        // The branches' conditions are carried around a loop only so often;
        // the path's own preconditions follow it through every round.
        refined = true;
        found = true;
        Util::Message(2, "Adding the preconditions along the counterexample\n");
        // Asked only for the message; found and refined keep their values whatever the answer.
        if (!elim->CanEliminate(procManager, seeds, dag))
          Util::Message(2, "The counterexample stays possible with them\n");
      }
      if (found) anyEliminated = true;
      if (added > maxAdd) break;
    }
  }
  if (!anyEliminated) NoCeEliminated();
  if (showSeeds) PrintSeeds(seeds);
  procManager.SetSeedBranches(seeds);
}

// Grows the seeds with UpdateSeedBranches, then shrinks them: one seed at a time is dropped for as
// long as all counterexamples seen so far stay eliminated.
void PredAbsRefiner::UpdateSeedBranchesGreedy() {
  // Not shown yet, as the set may still shrink; the final one is printed below.
  UpdateSeedBranches(false);
  // A counterexample that is already in the seen set has come back despite an earlier refinement,
  // so going on could repeat forever.
  for (const auto& entry : SpuriousCeDags(procManager))
    if (!SeenCeDags(procManager).insert(entry.first).second)
      Util::Error("ABORTING ... Trace already seen ...\n");
  ConstLocPtrSet curr = procManager.seedBranches;
  bool changed = true;
  while (changed) {
    changed = false;
    // Draws the seeds into a random order without repeats: from a b c, index 1 moves b to perm and
    // leaves a c.
    std::vector<const ContLoc*> copy(curr.begin(), curr.end()), perm;
    while (!copy.empty()) {
      const size_t i = RandomIndex(copy.size(), random());
      perm.push_back(copy[i]);
      copy.erase(copy.begin() + static_cast<long>(i));
    }
    for (const ContLoc* s : perm) {
      ConstLocPtrSet trial = curr;
      trial.erase(s);
      // The order is needed: this form of CanEliminate takes no seeds and judges by the component,
      // so the trial has to be set and its states extracted before asking.
      procManager.SetSeedBranches(trial);
      elim->ExtractStates();
      bool all = true;
      // Tests the counterexamples of earlier runs too, so that dropping a seed does not let an old
      // one return.
      for (const ConcCEDag& d : SeenCeDags(procManager)) {
        elim->Display(d, procManager);
        if (!elim->CanEliminate(procManager, d)) {
          all = false;
          break;
        }
      }
      // Keeps the smaller set and starts over with a new order. Each success removes one seed, so
      // the loop ends, at a set from which no single seed can be dropped.
      if (all) {
        curr = trial;
        changed = true;
        break;
      }
    }
  }
  PrintSeeds(curr);
  Util::Message(2, "***************************************************\n");
  // The component may still hold the last rejected trial, so the accepted set has to be put back.
  procManager.SetSeedBranches(curr);
}

// Accepts a path that has at least one state not counted before. Counts rise for rejected paths
// too: starting empty, the states A B A give A 2 and B 1 and pass; the same path again gives A 4
// and B 2 and is rejected. With COVERAGE off, counts is left alone.
bool PredAbsRefiner::CheckCoverage(const POPath& path, std::map<POState, int>& counts) {
  if (!Database::COVERAGE) return true;
  bool fresh = false;
  auto count = [&](const POState& st) {
    auto it = counts.find(st);
    if (it == counts.end()) {
      counts.emplace(st, 1);
      fresh = true;
    } else {
      ++it->second;
    }
  };
  // The start state is held apart from the steps, whose second part is the state used here;
  // without this call it would go uncounted.
  count(path.first);
  for (const auto& step : path.second) count(step.second);
  if (!fresh) Util::Message(1, "Rejecting counterexample for coverage reasons.\n");
  return fresh;
}

}  // namespace zorva
