#include "DeadlockChecker.h"

namespace zorva {

std::vector<BigInt> DeadlockChecker::statePath;
std::vector<Action> DeadlockChecker::actPath;

}  // namespace zorva
