// The counterexample-guided abstraction-refinement loop.
#ifndef ZORVA_CHECKLOOP_H
#define ZORVA_CHECKLOOP_H

namespace zorva {

// One iteration: count it, extract every component's model and report the
// global state count. The checks that follow are not built yet, so the
// iteration leaves result alone and asks for no further one.
bool CegarCore(bool& result);

}  // namespace zorva

#endif
