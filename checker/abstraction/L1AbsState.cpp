/*
 * Wraps implementation states in light level-1 copies and compares them in groups. A group
 * operation is called on one element, which downcasts the operands and reduces them to
 * implementation states for sets, or to locations for vectors, before comparing. L1StSet owns its
 * elements: it clones them when copied, deletes them when cleared and leaves the comparison of two
 * non-empty sets to its first element.
 */
#include "L1AbsState.h"

#include <algorithm>

#include "ContLoc.h"
#include "ImplState.h"
#include "LocState.h"
#include "Util.h"

namespace zorva {

namespace {

const CL1AbsState& AsC(const L1AbsState* s) {
  const CL1AbsState* c = dynamic_cast<const CL1AbsState*>(s);
  ZORVA_ASSERT(c != nullptr);
  return *c;
}

// The states of a set, one per implementation state, in state order.
ImplStateSet Values(const L1StatePtrSet& s) {
  ImplStateSet res;
  for (const L1AbsState* x : s) res.insert(AsC(x).GetImplState());
  return res;
}

std::vector<const ContLoc*> Locs(const L1StateVec& v) {
  std::vector<const ContLoc*> res;
  for (const L1AbsState* x : v) res.push_back(AsC(x).GetContLoc());
  return res;
}

}  // namespace

// The valuation number is decoded into one digit per predicate of the location, and the digits
// into expressions. They are a snapshot: predicates added to the location later do not show here.
CL1AbsState::CL1AbsState(const ImplState* s)
    : implState(s), contLoc(s->GetContLoc()), specState(s->specState), specIndex(s->specInfo) {
  AbsOf(contLoc).preds.ValToExprs(AbsOf(contLoc).preds.DecodeVal(s->pval).vals, predExprs);
}

// The base class's assignment is not called, so this object keeps its own serial, by which the
// sets order their elements.
CL1AbsState& CL1AbsState::operator=(const CL1AbsState& o) {
  Cleanup();
  implState = o.implState;
  contLoc = o.contLoc;
  predExprs = o.predExprs;
  specState = o.specState;
  specIndex = o.specIndex;
  return *this;
}

L1AbsState* CL1AbsState::Clone() const {
  return new CL1AbsState(implState, contLoc, predExprs, specState, specIndex);
}

bool CL1AbsState::SetEquals(const L1StatePtrSet& a, const L1StatePtrSet& b) const {
  ImplStateSet x = Values(a), y = Values(b);
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

bool CL1AbsState::SetLess(const L1StatePtrSet& a, const L1StatePtrSet& b) const {
  ImplStateSet x = Values(a), y = Values(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), ByImplSerial());
}

bool CL1AbsState::SetContains(const L1StatePtrSet& a, const L1AbsState& x) const {
  return Values(a).count(AsC(&x).GetImplState()) != 0;
}

// An element of dst survives when src has one with the same implementation state, even if the two
// are different objects.
void CL1AbsState::SetIntersect(L1StatePtrSet& dst, const L1StatePtrSet& src) const {
  // The receiver may be an element of dst: nothing below touches it.
  ImplStateSet keep = Values(src);
  for (auto i = dst.begin(); i != dst.end();) {
    if (keep.count(AsC(*i).GetImplState())) {
      ++i;
    } else {
      delete *i;
      i = dst.erase(i);
    }
  }
}

bool CL1AbsState::VecEquals(const L1StateVec& a, const L1StateVec& b) const {
  return Locs(a) == Locs(b);
}

bool CL1AbsState::VecLess(const L1StateVec& a, const L1StateVec& b) const {
  std::vector<const ContLoc*> x = Locs(a), y = Locs(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), ByLocSerial());
}

L1StSet::L1StSet(const L1StSet& o) { *this = o; }

L1StSet& L1StSet::operator=(const L1StSet& o) {
  // Without this test, Clear would delete the very elements that are about to be cloned.
  if (this == &o) return *this;
  Clear();
  all = o.all;
  for (const L1AbsState* s : o.states) states.insert(s ? s->Clone() : nullptr);
  return *this;
}

void L1StSet::Clear() {
  for (L1AbsState* s : states) delete s;
  states.clear();
}

bool L1StSet::operator==(const L1StSet& o) const {
  if (all != o.all) return false;
  if (states.empty() && o.states.empty()) return true;
  if (states.size() != o.states.size()) return false;
  // The sizes are equal and not both zero here, so a first element exists to dispatch on.
  ZORVA_ASSERT(*states.begin() != nullptr);
  return (*states.begin())->SetEquals(states, o.states);
}

}  // namespace zorva
