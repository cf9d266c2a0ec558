// The control locations of one syntax-tree node while a procedure's graph
// is being built: where control enters and what still waits for a target.
#ifndef ZORVA_CONTLOCSET_H
#define ZORVA_CONTLOCSET_H

#include <list>

#include "Expr.h"

namespace zorva {

class ContLoc;

// Never owns its locations.
class ContLocSet {
 public:
  using LocList = std::list<ContLoc*>;

  ContLocSet() {}
  ContLocSet(const LocList& locs, ContLoc* entryLoc, const LocList& exitLocs,
             const LocList& returnLocs, const LocList& labelLocs, const LocList& breakLocs,
             const LocList& continueLocs, const LocList& gotoLocs, const Expr& valExpr);
  ContLocSet(const ContLocSet& o) = default;
  ContLocSet& operator=(const ContLocSet& o) = default;
  ~ContLocSet() = default;

  bool Empty() const { return locs.empty(); }

  // Sequential composition: this set runs first, then next.
  void Append(const ContLocSet& next);
  // Union of two sets that run side by side; nothing is wired.
  void Merge(const ContLocSet& other);
  // Union whose fall-through and value are those of other.
  void MergeAndTakeExits(const ContLocSet& other);
  void SetExpr(const Expr& e) { valExpr = e; }

  // New lists of the label, case or default locations among the labels.
  LocList GetLabelLocs() const;
  LocList GetCaseLocs() const;
  LocList GetDefaultLocs() const;
  // Drops the case and default labels; the other labels keep their order.
  void RemoveSwitchLocs();

  void MarkBranchesUseful();
  void MarkBranchesFairLoop();

  void BreaksToExits();
  void WireContinues(ContLoc* target);
  void CloseExits(ContLoc* target);

  // Sets each null successor of l to t; a set successor stays.
  static void FillSuccs(ContLoc* l, ContLoc* t);

  LocList locs;
  ContLoc* entryLoc = nullptr;
  LocList exitLocs;
  LocList returnLocs;
  LocList labelLocs;
  LocList breakLocs;
  LocList continueLocs;
  LocList gotoLocs;
  Expr valExpr;

 private:
  // Every list of other but its exits, appended to this set's.
  void AppendAllButExits(const ContLocSet& other);
  LocList LabelsOfType(int type) const;
};

}  // namespace zorva

#endif
