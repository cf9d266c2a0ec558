#include "ContLoc.h"

#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {
unsigned long nextSerial = 0;
}  // namespace

ContLoc::Serial::Serial() : value(++nextSerial) {}

unsigned long ContLoc::GetSerial() const { return serial.value; }

bool ByLocSerial::operator()(const ContLoc* a, const ContLoc* b) const {
  // Null sorts first; it never meets a real location's serial 0.
  unsigned long x = a ? a->GetSerial() : 0, y = b ? b->GetSerial() : 0;
  return x < y;
}

ContLoc::ContLoc(ProcInfo* p, int type) : procInfo(p), locType(type) {}

ContLoc::~ContLoc() {}

bool ContLoc::IsCallSite(std::pair<Expr, std::list<Expr>>& comps) const {
  if (locType != CALL) return false;
  ExprManager::GetCalledProcDetails(locRhs, comps);
  return true;
}

void ContLoc::SaveSuccs() {
  savedTSucc = tSucc;
  savedESucc = eSucc;
  savedCallSucc = callSucc;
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
      return locLhs.ToString() + "= " + Util::TrimString(locRhs.ToString());
    case BRANCH:
      ZORVA_ASSERT(!locExpr.IsNull());
      return "branch ( " + locExpr.ToString() + ")";
    default:
      ZORVA_ASSERT(false);
  }
  return "";
}

}  // namespace zorva
