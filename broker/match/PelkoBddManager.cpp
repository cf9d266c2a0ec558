#include "PelkoBddManager.h"

#include <bdd.h>
// The package's C++ layer renames some calls to its own overloads; this
// file speaks the plain C interface on node numbers.
#undef bdd_init
#undef bdd_ithvar
#undef bdd_nithvar
#undef bdd_anodecount

#include "PelkoUtil.h"

namespace pelko {

namespace {

bool kernelStarted = false;

// The package numbers its two constants 0 (false) and 1 (true).
const int kFalse = 0;
const int kTrue = 1;

// The package's largest variable count.
const int kMaxVars = 0x1FFFFF;

void FatalBddError(int code) {
  PelkoError("BDD package error: %s ... exiting!\n", bdd_errstring(code));
}

// Collections and table growth are not worth a message.
void QuietGbc(int, bddGbcStat*) {}
void QuietResize(int, int) {}

}  // namespace

void PelkoBddManager::Start(int varNum) {
  if (!kernelStarted) {
    bdd_error_hook(FatalBddError);
    if (bdd_init(1 << 20, 1 << 16) < 0) PelkoError("cannot start the BDD package ... exiting!\n");
    bdd_gbc_hook(QuietGbc);
    bdd_resize_hook(QuietResize);
    bdd_setmaxincrease(1 << 20);
    bdd_disable_reorder();
    kernelStarted = true;
  }
  // Variables can only be added; one more than needed never hurts.
  if (varNum < 1) varNum = 1;
  if (varNum > kMaxVars)
    PelkoError("%d atomic queries are more than the BDD package holds (%d) ... exiting!\n",
               varNum, kMaxVars);
  if (varNum > bdd_varnum()) bdd_setvarnum(varNum);
}

PelkoBddManager::Node PelkoBddManager::Zero() { return kFalse; }

PelkoBddManager::Node PelkoBddManager::One() { return kTrue; }

PelkoBddManager::Node PelkoBddManager::IthVar(int i) { return bdd_addref(bdd_ithvar(i)); }

PelkoBddManager::Node PelkoBddManager::And(Node a, Node b) { return bdd_addref(bdd_and(a, b)); }

PelkoBddManager::Node PelkoBddManager::Or(Node a, Node b) { return bdd_addref(bdd_or(a, b)); }

PelkoBddManager::Node PelkoBddManager::Not(Node a) { return bdd_addref(bdd_not(a)); }

// Variable nodes are never collected, so they need no reference here.
PelkoBddManager::Node PelkoBddManager::AndVar(int i, bool positive, Node a) {
  return bdd_addref(bdd_and(positive ? bdd_ithvar(i) : bdd_nithvar(i), a));
}

PelkoBddManager::Node PelkoBddManager::VarImplication(int i, int j, bool implies) {
  return bdd_addref(bdd_apply(bdd_ithvar(i), bdd_ithvar(j), implies ? bddop_imp : bddop_nand));
}

PelkoBddManager::Node PelkoBddManager::Restrict(Node f, Node care) {
  return bdd_addref(bdd_simplify(f, care));
}

bool PelkoBddManager::TestsBoth(Node a, int i, int j) {
  // Variable k lies at level k, so nothing below the lower of the two
  // variables needs a look.
  const int kLimit = 64;
  int last = i > j ? i : j;
  Node seen[kLimit];
  Node stack[kLimit];
  int seenNum = 0, stackNum = 0;
  bool hasI = false, hasJ = false;
  stack[stackNum++] = a;
  while (stackNum > 0) {
    Node n = stack[--stackNum];
    if (IsConstant(n)) continue;
    int v = bdd_var(n);
    if (v > last) continue;
    bool old = false;
    for (int k = 0; k < seenNum && !old; ++k) old = seen[k] == n;
    if (old) continue;
    if (seenNum == kLimit || stackNum + 2 > kLimit) return true;
    seen[seenNum++] = n;
    hasI = hasI || v == i;
    hasJ = hasJ || v == j;
    if (hasI && hasJ) return true;
    stack[stackNum++] = bdd_high(n);
    stack[stackNum++] = bdd_low(n);
  }
  return false;
}

void PelkoBddManager::Ref(Node a) { bdd_addref(a); }

void PelkoBddManager::Deref(Node a) { bdd_delref(a); }

int PelkoBddManager::Var(Node a) { return bdd_var(a); }

PelkoBddManager::Node PelkoBddManager::High(Node a) { return bdd_high(a); }

PelkoBddManager::Node PelkoBddManager::Low(Node a) { return bdd_low(a); }

int PelkoBddManager::NodeLimit() { return bdd_getallocnum(); }

void PelkoBddManager::Walk(const std::vector<Node>& roots, std::vector<Node>& nodes) {
  std::vector<char> seen(bdd_getallocnum(), 0);
  std::vector<Node> stack;
  for (Node root : roots) {
    stack.push_back(root);
    while (!stack.empty()) {
      Node n = stack.back();
      stack.pop_back();
      if (IsConstant(n) || seen[n]) continue;
      seen[n] = 1;
      nodes.push_back(n);
      stack.push_back(bdd_high(n));
      stack.push_back(bdd_low(n));
    }
  }
}

long PelkoBddManager::NodeCount(const std::vector<Node>& roots) {
  if (roots.empty()) return 2;
  return (long)bdd_anodecount(const_cast<Node*>(roots.data()), (int)roots.size()) + 2;
}

}  // namespace pelko
