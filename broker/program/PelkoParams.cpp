#include "PelkoParams.h"

#include "PelkoOptionTable.h"

namespace pelko {

PelkoParams::PelkoParams() {
#define PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL, USAGE) \
  MEMBER = DEFAULT;
#include "PelkoOptionRows.h"
}

// A number outside the row's range stops the broker with the row's refusal.
#define PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL, USAGE) \
  void PelkoParams::Set##NAME(PELKO_OPTION_TYPE_##KIND value) {                          \
    PelkoCheckOptionRange(value, MIN, MAX, WORD, REFUSAL);                              \
    MEMBER = value;                                                                      \
  }
#include "PelkoOptionRows.h"

}  // namespace pelko
