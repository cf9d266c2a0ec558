// The SE-LTL checker's services that the input pipeline uses.
#ifndef ZORVA_LTLCHECKER_H
#define ZORVA_LTLCHECKER_H

namespace zorva {

class LtlChecker {
 public:
  // For --ltlToBuchi: translates every named formula and prints the number
  // of formulas and the total and average number of product states.
  static void DisplayLtlStats();
};

}  // namespace zorva

#endif
