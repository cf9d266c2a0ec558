/*
 * Copies, destroys and prints control locations, and splits a call into callee and arguments. A
 * copy shares the successor and predecessor pointers of its source but keeps its own serial. State
 * held elsewhere under that serial is kept in step through two static hooks, which run only while
 * they are set.
 */
#include "ContLoc.h"

#include "ExprManager.h"
#include "Util.h"

namespace zorva {

ContLoc::ContLoc(ProcInfo* p, int type) : procInfo(p), locType(type) {}

ContLoc::ContLoc(const ContLoc& o) : procInfo(o.procInfo), locType(o.locType) { *this = o; }

// Copies field by field, and the copy constructor relies on it, so a new field must be added here
// too; serial is left out because it identifies the object.
ContLoc& ContLoc::operator=(const ContLoc& o) {
  if (this == &o) return *this;
  if (stateAssigned != nullptr) stateAssigned(GetSerial(), o.GetSerial());
  locId = o.locId;
  indCallKey = o.indCallKey;
  lhsKey = o.lhsKey;
  useful = o.useful;
  fairLoop = o.fairLoop;
  discardsValue = o.discardsValue;
  tAction = o.tAction;
  eAction = o.eAction;
  procInfo = o.procInfo;
  absCallee = o.absCallee;
  tSucc = o.tSucc;
  eSucc = o.eSucc;
  tSkipPath = o.tSkipPath;
  eSkipPath = o.eSkipPath;
  locType = o.locType;
  locExpr = o.locExpr;
  locLhs = o.locLhs;
  locRhs = o.locRhs;
  lhsAliases = o.lhsAliases;
  derefPtrExpr = o.derefPtrExpr;
  labelName = o.labelName;
  callSucc = o.callSucc;
  callSkipPath = o.callSkipPath;
  predLocs = o.predLocs;
  liveVars = o.liveVars;
  usedVars = o.usedVars;
  return *this;
}

ContLoc::~ContLoc() {
  if (stateDropped != nullptr) stateDropped(GetSerial());
}

bool ContLoc::IsCallSite(std::pair<Expr, std::list<Expr>>& comps) const {
  if (locType != CALL) return false;
  // Only a call gets this far; for other types comps stays untouched.
  ExprManager::GetCalledProcDetails(locRhs, comps);
  return true;
}

std::string ContLoc::ToString() const {
  switch (locType) {
    case BREAK: return "break location";
    case RETURN: return "return ( " + locExpr.ToString() + ")";
    case FINAL: return "final location";
    case LABEL: return "label location";
    case CASE: return "case location";
    case DEFAULT: return "default location";
    case CONTINUE: return "continue location";
    case GOTO: return "goto location";
    case ASSIGN:
    case CALL:
      ZORVA_ASSERT(!locLhs.IsNull() && !locRhs.IsNull());
      // An assignment of 1 to x prints as "x= 1".
      return locLhs.ToString() + "= " + Util::TrimString(locRhs.ToString());
    case BRANCH:
      ZORVA_ASSERT(!locExpr.IsNull());
      return "branch ( " + locExpr.ToString() + ")";
    default:
      ZORVA_UNREACHABLE("a location of an unknown type");
  }
  return "";
}

}  // namespace zorva
