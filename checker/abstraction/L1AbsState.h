// First-level abstract states, through which the checkers and refiners see
// the states of a component, and owning sets of them.
#ifndef ZORVA_L1ABSSTATE_H
#define ZORVA_L1ABSSTATE_H

#include <set>
#include <vector>

#include "CreationSerial.h"
#include "Expr.h"

namespace zorva {

class ContLoc;
class ImplState;
class L1AbsState;

using ByL1Serial = BySerial<L1AbsState>;
using L1StatePtrSet = std::set<L1AbsState*, ByL1Serial>;
using L1StateVec = std::vector<L1AbsState*>;

class L1AbsState {
 public:
  L1AbsState() = default;
  L1AbsState(const L1AbsState&) = default;
  L1AbsState& operator=(const L1AbsState&) = default;
  virtual ~L1AbsState() {}

  // A new equal state, owned by the caller.
  virtual L1AbsState* Clone() const = 0;
  // Releases what the state owns beyond its fields.
  virtual void Cleanup() = 0;
  // The set and vector operations answer for the class of the receiver,
  // which is any element of the operands; its own value does not matter.
  virtual bool SetEquals(const L1StatePtrSet& a, const L1StatePtrSet& b) const = 0;
  virtual bool SetLess(const L1StatePtrSet& a, const L1StatePtrSet& b) const = 0;
  virtual bool SetContains(const L1StatePtrSet& a, const L1AbsState& x) const = 0;
  // Deletes the elements of dst that src does not hold.
  virtual void SetIntersect(L1StatePtrSet& dst, const L1StatePtrSet& src) const = 0;
  virtual bool VecEquals(const L1StateVec& a, const L1StateVec& b) const = 0;
  virtual bool VecLess(const L1StateVec& a, const L1StateVec& b) const = 0;

  // Creation serial: unique per state, a copy or clone gets a new one.
  unsigned long long GetSerial() const { return serial.Get(); }

 private:
  CreationSerial<L1AbsState> serial;
};

// The level-1 state of a C component: a light copy of one implementation
// state. Set operations identify and order states by implState, vector
// operations compare locations.
class CL1AbsState : public L1AbsState {
 public:
  explicit CL1AbsState(const ImplState* s);
  CL1AbsState(const ImplState* s, ContLoc* loc, const std::set<Expr>& exprs, short specState,
              short specIndex)
      : implState(s), contLoc(loc), predExprs(exprs), specState(specState), specIndex(specIndex) {}
  CL1AbsState(const CL1AbsState& o) = default;
  // Cleans up (through the subclass, if any) before copying the fields.
  CL1AbsState& operator=(const CL1AbsState& o);

  L1AbsState* Clone() const override;
  void Cleanup() override {}
  bool SetEquals(const L1StatePtrSet& a, const L1StatePtrSet& b) const override;
  bool SetLess(const L1StatePtrSet& a, const L1StatePtrSet& b) const override;
  bool SetContains(const L1StatePtrSet& a, const L1AbsState& x) const override;
  void SetIntersect(L1StatePtrSet& dst, const L1StatePtrSet& src) const override;
  bool VecEquals(const L1StateVec& a, const L1StateVec& b) const override;
  bool VecLess(const L1StateVec& a, const L1StateVec& b) const override;

  const ImplState* GetImplState() const { return implState; }
  ContLoc* GetContLoc() const { return contLoc; }
  const std::set<Expr>& GetPredExprs() const { return predExprs; }
  short GetSpecState() const { return specState; }
  short GetSpecIndex() const { return specIndex; }

 private:
  // Not owned; null for states built from counterexample labels.
  const ImplState* implState = nullptr;
  // Not owned.
  ContLoc* contLoc = nullptr;
  std::set<Expr> predExprs;
  short specState = -1;
  short specIndex = -1;
};

// A set of level-1 states that owns its elements.
class L1StSet {
 public:
  L1StSet() = default;
  // Copies clone the source's elements.
  L1StSet(const L1StSet& o);
  // Deletes this set's elements, then copies the flag and clones the
  // source's elements.
  L1StSet& operator=(const L1StSet& o);
  ~L1StSet() { Clear(); }

  // Deletes the non-null elements and empties the set; all stays.
  void Clear();
  bool operator==(const L1StSet& o) const;

  // The set stands for every state of the component and holds none.
  bool all = false;
  L1StatePtrSet states;
};

}  // namespace zorva

#endif
