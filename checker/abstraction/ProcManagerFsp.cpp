// A component's abstract model as FSP text for the LTSA exchange.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "ContLoc.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& out, const char* format, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  ZORVA_ASSERT(n >= 0 && static_cast<size_t>(n) < sizeof buf);
  out.append(buf, static_cast<size_t>(n));
}

}  // namespace

// Processes: INIT_<index+1> and one State_<serial> per implementation
// state; a state without successors does the component's epsilon action
// and stops. The text goes to standard error in one piece (write errors
// are ignored: the peer may be gone) and is echoed at level 2.
void ProcManager::OutputFsp() const {
  const int eps = ActionManager::GetProcEpsilonAction(index).GetIndex();
  std::string text;

  const ImplStateSet inits = initLoc->GetImplStates(guard);
  if (inits.empty()) {
    Append(text, "INIT_%d = ( initial_act_%d -> STOP )", index + 1, eps);
  } else {
    Append(text, "INIT_%d = ( ", index + 1);
    bool first = true;
    for (const ImplState* s : inits) {
      if (!first) text += "| ";
      first = false;
      Append(text, "initial_act_%d -> State_%llu ", eps, s->GetSerial());
    }
    text += ")";
  }

  for (const ImplState* s : allImplStates) {
    text += ",\n";
    ImplSuccMap succs;
    s->GetSuccsAndActions({}, {}, succs);
    bool first = true;
    for (const auto& bySucc : succs) {
      for (const ImplState* t : bySucc.second) {
        if (first) {
          Append(text, "State_%llu = ( ", s->GetSerial());
        } else {
          text += "| ";
        }
        first = false;
        Append(text, "act_%d -> State_%llu ", bySucc.first.GetIndex(), t->GetSerial());
      }
    }
    if (first)
      Append(text, "State_%llu = ( act_%d -> STOP )", s->GetSerial(), eps);
    else
      text += ")";
  }
  text += ".\n\n";

  std::fputs(text.c_str(), stderr);
  Util::Message(2, text);
}

}  // namespace zorva
