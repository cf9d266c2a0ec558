// The parallel composition of the components' local abstract systems,
// never built: global states are mixed-radix numbers over the components.
#ifndef ZORVA_GLOBALABSLTS_H
#define ZORVA_GLOBALABSLTS_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Action.h"
#include "BigInt.h"
#include "Component.h"
#include "Expr.h"

namespace zorva {

// Component i is digit i of a global state, with radix N_i, its number of
// implementation states; component 0 is the least significant digit.
// Operations insert into the containers they are given and never empty
// them. The Prev operations see the system as it was before the last
// refinement, in which only Database::lastRefComp changed; they need
// Database::INC_VERIFY.
class GlobalAbsLts {
 public:
  GlobalAbsLts() = delete;

  // Rebuilds actToComps and unmatchedActs from the components' alphabets.
  static void Initialize();

  static void GetInitStates(std::set<BigInt>& out);
  static void GetPrevInitStates(std::set<BigInt>& out);
  static void GetSuccsOnAction(const BigInt& g, const Action& a, std::set<BigInt>& out);
  static void GetPredsOnAction(const BigInt& g, const Action& a, std::set<BigInt>& out);
  static void GetPrevSuccsOnAction(const BigInt& g, const Action& a, std::set<BigInt>& out);
  // One entry for every action that some component can take from its part
  // of g, also when no global move realises it (the entry stays empty).
  static void GetSuccsAndActions(const BigInt& g, std::map<Action, std::set<BigInt>>& out);
  static void GetPredsAndActions(const BigInt& g, std::map<Action, std::set<BigInt>>& out);
  // No action is enabled in g: no entry of GetSuccsAndActions holds a
  // successor. The second form decides on successors already computed.
  static bool IsDeadlocked(const BigInt& g);
  static bool IsDeadlocked(const std::map<Action, std::set<BigInt>>& succs);
  // Global states whose successors may differ from the previous relation.
  static void GetSuccsChanged(std::set<BigInt>& out);

  // The product of the components' abstract state counts.
  static BigInt GetStateNum();
  // The same with the previous count of the last refined component; an
  // internal error when it does not fit an int.
  static int GetPrevStateNum();

  // The local states of g, in component order.
  static std::vector<int> GetCompStates(const BigInt& g);
  static void GetCompAlphabets(std::set<Action>& out);
  static void GetProps(const BigInt& g, std::set<Expr>& out);
  // What component i does in the move from -> to on a: a, its complement,
  // or the stutter action "P<i>::STUTTER".
  static Action GetCompAct(const Action& a, const BigInt& from, const BigInt& to, int i);
  // "( s_0 s_1 ... )".
  static std::string StateToString(const BigInt& g);

  // Action -> the components whose alphabet holds it.
  static std::map<Action, std::set<int>> actToComps;
  // Sends and receives without a partner in another component.
  static std::set<Action> unmatchedActs;
  // Reachable global states, kept by the checks that need them.
  static std::set<BigInt> reachable;

 private:
  using LocalSets = std::vector<std::set<L2AbsState>>;

  // Component i's successors (succFlag) or predecessors of s on a; with
  // prevFlag, successors in the previous relation.
  static void ComputeSuccsOrPreds(int i, const L2AbsState& s, const Action& a, bool succFlag,
                                  bool prevFlag, std::set<L2AbsState>& out);
  // The global states of one local set per component.
  static void CrossProduct(const LocalSets& sets, std::set<BigInt>& out);
  static void CrossProduct(const LocalSets& sets, size_t depth, const BigInt& mult,
                           const BigInt& acc, std::set<BigInt>& out);
  // The moves on a in the direction of the flags, by the kind of a.
  static void Compose(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                      std::set<BigInt>& out);
  // Each component moves alone.
  static void Interleave(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                         std::set<BigInt>& out);
  // Basic: all holders together; assign and broadcast: one performer with
  // every holder of the complement.
  static void Synchronize(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                          std::set<BigInt>& out);
  // A send with one receiver, a holder of the complement.
  static void Handshake(const BigInt& g, const Action& a, bool succFlag, bool prevFlag,
                        std::set<BigInt>& out);
  // Moves an unmatched send or receive alone in each holder; false when a
  // is not unmatched.
  static bool InterleaveUnmatched(const BigInt& g, const Action& a, bool succFlag,
                                  bool prevFlag, std::set<BigInt>& out);
  // Whether component 0 considers the assigned variable of a shared.
  static bool IsSharedAssign(const Action& a);
  static void RequireIncremental();
};

}  // namespace zorva

#endif
