// The broker's options: one member per row of PelkoOptionRows.h, each set
// through a setter that checks the row's range.
#ifndef PELKO_PARAMS_H
#define PELKO_PARAMS_H

#include <string>

namespace pelko {

class PelkoParams {
 public:
  PelkoParams();

#define PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL, USAGE) \
  void Set##NAME(PELKO_OPTION_TYPE_##KIND value);                                        \
  PELKO_OPTION_TYPE_##KIND Get##NAME() const { return MEMBER; }
#include "PelkoOptionRows.h"

 private:
#define PELKO_OPTION(KIND, NAME, MEMBER, DEFAULT, MIN, MAX, WORD, ARGUMENT, REFUSAL, USAGE) \
  PELKO_OPTION_TYPE_##KIND MEMBER;
#include "PelkoOptionRows.h"
};

}  // namespace pelko

#endif
