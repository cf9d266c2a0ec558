/*
 * Carries out the recorded splits of a component's abstract states: the listed implementation
 * states move to a new abstract state, then refusals, propositions, initial states and, if
 * precomputed, transitions are updated to match. Membership is read from a snapshot taken before
 * the first split.
 */
#include "LtsAbsRefiner.h"

#include <set>

#include "Database.h"
#include "ImplState.h"
#include "LocalAbsLts.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// The refusals of the members of impls that carry abstract state l.
void RefusalOf(const ImplStateSet& impls, L2AbsState l, std::set<Action>& out) {
  out.clear();
  for (const ImplState* s : impls)
    if (s->l2State == l) s->GetRefusal(out);
}

}  // namespace

LtsAbsRefiner::Result LtsAbsRefiner::Run() {
  LocalAbsLts& lts = comp.absLts;
  recomputed.clear();

  std::vector<ImplStateSet> oldIdToImpls(static_cast<size_t>(lts.stateNum));
  for (const ImplState* s : comp.allImplStates) {
    ZORVA_ASSERT(s->l2State >= 0 && s->l2State < lts.stateNum);
    oldIdToImpls[static_cast<size_t>(s->l2State)].insert(s);
  }
  lts.prevStateNum = lts.stateNum;
  L2StateSet touched;
  for (const auto& i : comp.l2AbsSplits) {
    ZORVA_ASSERT(i.first >= 0 && i.first < lts.prevStateNum);
    const ImplStateSet& olds = oldIdToImpls[static_cast<size_t>(i.first)];
    // The split must be a proper, non-empty part, so that both the old and the new abstract state
    // keep a member.
    ZORVA_ASSERT((!i.second.empty()) && (i.second.size() < olds.size()));
    L2AbsState fresh = lts.stateNum;
    touched.insert(i.first);
    touched.insert(fresh);
    std::set<Action>& refusal = lts.refMap[fresh];
    refusal.clear();
    for (const ImplState* s : i.second) {
      // Only states of the abstract state itself can leave it.
      ZORVA_ASSERT(olds.count(s) != 0);
      const_cast<ImplState*>(s)->l2State = fresh;
      s->GetRefusal(refusal);
    }
    std::set<Expr>& props = lts.props[fresh];
    props.clear();
    (*i.second.begin())->GetPropositions(props);
    // This has to follow the loop above: the moved members now carry the new number, so only those
    // that stayed are counted.
    RefusalOf(olds, i.first, lts.refMap[i.first]);
    ++lts.stateNum;
  }
  Util::Message(2, "%d abstract implementation states after lts refinement of component #%d ...\n",
                lts.stateNum, comp.index);

  lts.prevInits = lts.inits;
  lts.inits.clear();
  for (const ImplState* s : comp.initLoc->GetImplStates(comp.guard)) lts.inits.insert(s->l2State);

  if (Database::PRECOMPUTE_IMPL_TRANS) {
    LocalAbsLts::MemberMap members;
    for (const ImplState* s : comp.allImplStates) members[s->l2State].push_back(s);
    recomputed = lts.UpdateAfterSplit(touched, members);
  }
  comp.l2AbsSplits.clear();
  // Each split adds one state: two splits of a system with 5 states create numbers 5 and 6 and
  // leave stateNum at 7.
  return lts.stateNum > lts.prevStateNum ? Result::LTS_ABS_REFINED : Result::LTS_ABS_NOT_REFINED;
}

}  // namespace zorva
