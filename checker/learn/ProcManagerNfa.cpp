// A component's implementation states and transitions as an automaton for
// assumption learning.
#include <cctype>
#include <cstdio>

#include "ImplState.h"
#include "NFA.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

// Only the component's own epsilon action becomes "epsilon", the label that counts as a silent
// step. Other names lose their whitespace so that each is one word in a blank-separated path: "{x
// = 1}" becomes "{x=1}".
std::string ProcManager::NfaActionName(const Action& a, int component) {
  if (a == ActionManager::GetProcEpsilonAction(component)) return "epsilon";
  std::string name;
  for (char c : a.ToString())
    if (!std::isspace(static_cast<unsigned char>(c))) name += c;
  return name;
}

// A state's text serves as its name for initial states and transitions alike, so ToString must be
// stable across these calls.
void ProcManager::GetNFA(NFA* nfa) const {
  ZORVA_ASSERT(nfa != nullptr);
  for (const ImplState* s : initLoc->GetImplStates(guard)) nfa->addInitState(s->ToString());
  for (const ImplState* s : allImplStates) {
    ImplSuccMap m;
    s->GetSuccsAndActions({}, {}, m);
    for (const auto& [act, targets] : m) {
      const std::string text = act.ToString();
      Util::Message(0, "action from zorva is: " + text + "\n");
      const std::string name = NfaActionName(act, index);
      for (const ImplState* t : targets) nfa->addTrans(s->ToString(), t->ToString(), name);
    }
  }
}

}  // namespace zorva
