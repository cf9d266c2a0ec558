/*
 * Builds a control graph from the bottom up: sets are joined by concatenating their lists, and a
 * waiting location gets its target once that target is known. Append wires the exits of one set to
 * the entry of the next, the Merge calls only collect, and BreaksToExits, WireContinues and
 * CloseExits settle what is still open. The wiring goes through FillSuccs, which fills only null
 * successors, so an edge once set survives later calls.
 */
#include "ContLocSet.h"

#include "ContLoc.h"

namespace zorva {

namespace {

void AppendList(ContLocSet::LocList& to, const ContLocSet::LocList& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

ContLocSet::ContLocSet(const LocList& l, ContLoc* entry, const LocList& exits,
                       const LocList& returns, const LocList& labels, const LocList& breaks,
                       const LocList& continues, const LocList& gotos, const Expr& val)
    : locs(l),
      entryLoc(entry),
      exitLocs(exits),
      returnLocs(returns),
      labelLocs(labels),
      breakLocs(breaks),
      continueLocs(continues),
      gotoLocs(gotos),
      valExpr(val) {}

void ContLocSet::FillSuccs(ContLoc* l, ContLoc* t) {
  if (l->tSucc == nullptr) l->tSucc = t;
  if (l->eSucc == nullptr) l->eSucc = t;
}

// An empty set becomes a full copy of next, value included; an empty next changes nothing, not
// even valExpr.
void ContLocSet::Append(const ContLocSet& next) {
  if (locs.empty()) {
    *this = next;
    return;
  }
  if (next.locs.empty()) return;
  AppendAllButExits(next);
  // A branch with one edge already set gets only its other edge here. This must run before
  // exitLocs is replaced, or the old exits would keep null successors.
  for (ContLoc* e : exitLocs) FillSuccs(e, next.entryLoc);
  exitLocs = next.exitLocs;
  valExpr = next.valExpr;
}

void ContLocSet::Merge(const ContLocSet& other) {
  AppendAllButExits(other);
  AppendList(exitLocs, other.exitLocs);
}

void ContLocSet::AppendAllButExits(const ContLocSet& other) {
  AppendList(locs, other.locs);
  AppendList(returnLocs, other.returnLocs);
  AppendList(labelLocs, other.labelLocs);
  AppendList(breakLocs, other.breakLocs);
  AppendList(continueLocs, other.continueLocs);
  AppendList(gotoLocs, other.gotoLocs);
}

void ContLocSet::MergeAndTakeExits(const ContLocSet& other) {
  Merge(other);
  exitLocs = other.exitLocs;
  valExpr = other.valExpr;
}

ContLocSet::LocList ContLocSet::LabelsOfType(int type) const {
  LocList res;
  for (ContLoc* l : labelLocs)
    if (l->GetLocType() == type) res.push_back(l);
  return res;
}

ContLocSet::LocList ContLocSet::GetLabelLocs() const { return LabelsOfType(ContLoc::LABEL); }

ContLocSet::LocList ContLocSet::GetCaseLocs() const { return LabelsOfType(ContLoc::CASE); }

ContLocSet::LocList ContLocSet::GetDefaultLocs() const { return LabelsOfType(ContLoc::DEFAULT); }

void ContLocSet::RemoveSwitchLocs() {
  labelLocs.remove_if([](const ContLoc* l) {
    return l->GetLocType() == ContLoc::CASE || l->GetLocType() == ContLoc::DEFAULT;
  });
}

void ContLocSet::MarkBranchesUseful() {
  for (ContLoc* l : locs)
    if (l->GetLocType() == ContLoc::BRANCH) l->useful = true;
}

void ContLocSet::MarkBranchesFairLoop() {
  for (ContLoc* l : locs)
    if (l->GetLocType() == ContLoc::BRANCH) l->fairLoop = true;
}

// The breaks become ordinary exits, so a later Append or CloseExits wires them; clearing breakLocs
// keeps an outer construct from claiming them again.
void ContLocSet::BreaksToExits() {
  AppendList(exitLocs, breakLocs);
  breakLocs.clear();
}

void ContLocSet::WireContinues(ContLoc* target) {
  for (ContLoc* c : continueLocs) FillSuccs(c, target);
  continueLocs.clear();
}

void ContLocSet::CloseExits(ContLoc* target) {
  for (ContLoc* e : exitLocs) FillSuccs(e, target);
  exitLocs.clear();
}

}  // namespace zorva
