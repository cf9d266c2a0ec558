/*
 * Turns subscriptions, boolean trees over numbered atomic queries, into reference-counted decision
 * diagrams and flattens these into one shared node array. ComputeImplications records on the atoms
 * which of them decide others; CreateBdds simplifies each diagram with those facts, so it has to
 * run later for them to count. CreatePelkoBddNodeArray then reads the roots in adds and the
 * subscriptions per root in addToSubs. Shutdown drops the roots, so it comes after the flattening.
 * An atom's index in indexToAtom is also its diagram variable.
 */
#include "PelkoBddCreator.h"

#include <utility>

#include "PelkoAssert.h"
#include "PelkoParseTreeNode.h"
#include "PelkoSubscription.h"
#include "PelkoUtil.h"

typedef PelkoBddManager Bdd;

namespace {

// A null set counts as empty, so callers need no check for atoms without recorded implications.
bool Holds(const std::set<int>* s, int i) { return s != nullptr && s->count(i) != 0; }

}  // namespace

// Hashes what the pointer refers to, not the pointer, so a subscription's own copy of an atom
// finds the numbered one. It must agree with AtomSame: atoms that are equal there have to hash
// alike here.
size_t PelkoBddCreator::AtomHash::operator()(const PelkoAtomicQuery* a) const {
  size_t h = std::hash<std::string>()(a->GetVar());
  h = h * 31 + a->GetType();
  h = h * 31 + a->GetOp();
  const void* v = a->GetVal();
  if (v == nullptr) return h;
  switch (a->GetType()) {
    case ATTR_TYPE_INT:
      return h * 1000003 + std::hash<int>()(*static_cast<const int*>(v));
    case ATTR_TYPE_DBL: {
      double d = *static_cast<const double*>(v);
      // 0.0 and -0.0 are one value in the atom order.
      return h * 1000003 + std::hash<double>()(d == 0 ? 0.0 : d);
    }
    case ATTR_TYPE_STR:
      return h * 1000003 + std::hash<std::string>()(*static_cast<const std::string*>(v));
    default:
      return h;
  }
}

bool PelkoBddCreator::AtomSame::operator()(const PelkoAtomicQuery* a,
                                          const PelkoAtomicQuery* b) const {
  if (a->GetType() != b->GetType() || a->GetOp() != b->GetOp() || a->GetVar() != b->GetVar())
    return false;
  const void* x = a->GetVal();
  const void* y = b->GetVal();
  // Two atoms without a value match; one with and one without do not.
  if (x == nullptr || y == nullptr) return x == y;
  switch (a->GetType()) {
    case ATTR_TYPE_INT:
      return *static_cast<const int*>(x) == *static_cast<const int*>(y);
    case ATTR_TYPE_DBL:
      return *static_cast<const double*>(x) == *static_cast<const double*>(y);
    case ATTR_TYPE_STR:
      return *static_cast<const std::string*>(x) == *static_cast<const std::string*>(y);
    // Values of other types are not compared, just as the hash leaves them out.
    default:
      return true;
  }
}

// The keys point into indexToAtom, so the vector must not grow or be reallocated while the lookup
// is in use.
void PelkoBddCreator::BuildLookup(const AtomVector& indexToAtom, AtomLookup& lookup) {
  lookup.clear();
  lookup.reserve(indexToAtom.size());
  for (size_t i = 0; i < indexToAtom.size(); ++i) lookup.emplace(&indexToAtom[i], (int)i);
}

// A filled lookup decides alone: an atom it lacks is an error, even if atomToIndex has it. The map
// is asked only while the lookup is empty.
int PelkoBddCreator::Number(const PelkoAtomicQuery& atom, const AtomLookup& lookup,
                            const AtomIndexMap& atomToIndex) {
  if (!lookup.empty()) {
    auto it = lookup.find(&atom);
    if (it != lookup.end()) return it->second;
  } else {
    auto it = atomToIndex.find(atom);
    if (it != atomToIndex.end()) return it->second;
  }
  PelkoError("atomic query without a number ... exiting!\n");
}

// The numbers of a subscription's atoms, in the order of its atom set.
void PelkoBddCreator::SubscriptionAtoms(PelkoSubscription* sub, const AtomLookup& lookup,
                                        const AtomIndexMap& atomToIndex,
                                        std::vector<int>& indices) {
  indices.clear();
  const std::set<PelkoAtomicQuery>* atoms = sub->GetAtomics();
  if (atoms == nullptr) return;
  for (const PelkoAtomicQuery& atom : *atoms) indices.push_back(Number(atom, lookup, atomToIndex));
}

PelkoBddCreator::PelkoBddCreator() : initialised(false), current(nullptr) {}

// Scans the atoms of the subscription being built before asking Number. currentAtoms and
// currentIndices run in parallel because both are filled from the same set in the same order. With
// no current subscription the scan finds nothing.
int PelkoBddCreator::LeafNumber(const PelkoAtomicQuery& atom,
                                const AtomIndexMap& atomToIndex) const {
  AtomSame same;
  for (size_t k = 0; k < currentAtoms.size(); ++k)
    if (same(currentAtoms[k], &atom)) return currentIndices[k];
  return Number(atom, lookup, atomToIndex);
}

// Compares atoms only within a subscription, which suffices because ApplyImplications looks only
// at such pairs. Three atoms give three pairs, each asked in both directions.
void PelkoBddCreator::ComputeImplications(const SubList& subs, const AtomIndexMap& atomToIndex,
                                          AtomVector& indexToAtom) {
  AtomLookup lookup;
  BuildLookup(indexToAtom, lookup);
  std::vector<const PelkoAtomicQuery*> atoms;
  for (PelkoSubscription* sub : subs) {
    if (sub->GetAtomics() == nullptr) continue;
    atoms.clear();
    for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) atoms.push_back(&atom);
    // The subscription's own copies answer as the numbered atoms would;
    // numbers are looked up only for the pairs that have an answer.
    for (size_t p = 0; p < atoms.size(); ++p) {
      for (size_t q = p + 1; q < atoms.size(); ++q) {
        int ab = atoms[p]->GetImplication(*atoms[q]);
        int ba = atoms[q]->GetImplication(*atoms[p]);
        if (ab == NO_IMPLICATION && ba == NO_IMPLICATION) continue;
        int i = Number(*atoms[p], lookup, atomToIndex);
        int j = Number(*atoms[q], lookup, atomToIndex);
        // One of the two answers may still be NO_IMPLICATION here, since a pair is skipped only
        // when both are.
        indexToAtom[i].AddImplication(j, ab);
        indexToAtom[j].AddImplication(i, ba);
      }
    }
  }
}

void PelkoBddCreator::Initialise() {
  Bdd::Start(1);
  initialised = true;
}

void PelkoBddCreator::CreateBdds(const SubList& subs, const AtomIndexMap& atomToIndex,
                                 AtomVector& indexToAtom) {
  if (!initialised) Initialise();
  Bdd::Start((int)indexToAtom.size());
  BuildLookup(indexToAtom, lookup);
  for (PelkoSubscription* sub : subs) {
    Node add = CreateBddWithImplications(sub, atomToIndex, indexToAtom);
    // Each subscription adds an entry, even for a root already present, and each entry owns one
    // reference.
    adds.push_back(add);
    addToSubs[add].push_back(sub);
  }
}

PelkoBddCreator::Node PelkoBddCreator::CreateBddWithImplications(
    PelkoSubscription* sub, const AtomIndexMap& atomToIndex, const AtomVector& indexToAtom) {
  // Caches this subscription's atoms and numbers for LeafNumber and ApplyImplications. The atom
  // pointers refer to the subscription's own set, so they are dropped before returning.
  current = sub;
  currentAtoms.clear();
  SubscriptionAtoms(sub, lookup, atomToIndex, currentIndices);
  if (sub->GetAtomics() != nullptr)
    for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) currentAtoms.push_back(&atom);
  Node bdd = CreateBddWithoutImplications(sub->GetRoot(), atomToIndex);
  // The restricted diagram already is the 0/1 graph that is flattened.
  Node result = ApplyImplications(bdd, sub, atomToIndex, indexToAtom);
  current = nullptr;
  currentAtoms.clear();
  return result;
}

PelkoBddCreator::Node PelkoBddCreator::CreateBddWithoutImplications(
    const PelkoParseTreeNode* root, const AtomIndexMap& atomToIndex) {
  if (root == nullptr) PelkoError("subscription without a parse tree ... exiting!\n");
  // Post-order walk with an explicit stack; results wait on their own stack,
  // each holding one reference until its parent consumes it.
  std::vector<std::pair<const PelkoParseTreeNode*, bool>>& work = walkWork;
  std::vector<Node>& results = walkResults;
  work.clear();
  results.clear();
  // The flag is false for a node not yet expanded and true once its operands have been scheduled
  // ahead of it.
  work.emplace_back(root, false);
  while (!work.empty()) {
    std::pair<const PelkoParseTreeNode*, bool> item = work.back();
    work.pop_back();
    const PelkoParseTreeNode* n = item.first;
    int type = n->GetType();
    if (type == ATOMIC) {
      const PelkoAtomicQuery* atom = n->GetAtomic();
      if (atom == nullptr) PelkoError("atomic query without a number ... exiting!\n");
      results.push_back(Bdd::IthVar(LeafNumber(*atom, atomToIndex)));
      continue;
    }
    bool binary = type == AND || type == OR;
    if ((!binary && type != NOT) || n->GetLeft() == nullptr ||
        (binary && n->GetRight() == nullptr))
      PelkoError("malformed parse tree node ... exiting!\n");
    if (!item.second) {
      // The node goes back below its operands. For a AND b the stack holds AND, b, a, so a is
      // built first and its result lies under that of b; that is why the right operand is popped
      // first below.
      work.emplace_back(n, true);
      if (binary) work.emplace_back(n->GetRight(), false);
      work.emplace_back(n->GetLeft(), false);
      continue;
    }
    if (type == NOT) {
      Node operand = results.back();
      results.back() = Bdd::Not(operand);
      // The operand's reference is released only after Not has used it; the new node carries its
      // own.
      Bdd::Deref(operand);
    } else {
      Node right = results.back();
      results.pop_back();
      Node left = results.back();
      results.back() = type == AND ? Bdd::And(left, right) : Bdd::Or(left, right);
      Bdd::Deref(left);
      Bdd::Deref(right);
    }
  }
  // Parents have consumed their operands, so only the root's result is left, and its reference
  // passes to the caller.
  PELKO_ASSERT(results.size() == 1);
  Node result = results.back();
  results.clear();
  return result;
}

// Consumes the caller's reference to input and returns one for the result. Both directions of a
// pair are tested, because i may decide j without the reverse.
PelkoBddCreator::Node PelkoBddCreator::ApplyImplications(Node input, PelkoSubscription* sub,
                                                         const AtomIndexMap& atomToIndex,
                                                         const AtomVector& indexToAtom) {
  std::vector<int> ownIndices;
  if (sub != current) SubscriptionAtoms(sub, lookup, atomToIndex, ownIndices);
  const std::vector<int>& atomIndices = sub == current ? currentIndices : ownIndices;
  long atomNum = (long)atomIndices.size();
  long compNum = 0;
  for (size_t p = 0; p < atomIndices.size(); ++p) {
    for (size_t q = p + 1; q < atomIndices.size(); ++q) {
      int i = atomIndices[p], j = atomIndices[q];
      ++compNum;
      const PelkoAtomicQuery& ai = indexToAtom[i];
      const PelkoAtomicQuery& aj = indexToAtom[j];
      if (Holds(ai.GetImplies(), j))
        input = RestrictWithImplication(input, i, j, true);
      else if (Holds(ai.GetImpliesNot(), j))
        input = RestrictWithImplication(input, i, j, false);
      if (Holds(aj.GetImplies(), i))
        input = RestrictWithImplication(input, j, i, true);
      else if (Holds(aj.GetImpliesNot(), i))
        input = RestrictWithImplication(input, j, i, false);
    }
  }
  // Four atoms must give 6 pairs; none or one gives 0.
  PELKO_ASSERT(compNum == (atomNum * (atomNum - 1) / 2));
  return input;
}

// Simplifies input under the care set "not xi, or xj", with xj negated when implies is false.
// Assignments outside it contradict the implication, so the result may differ there. If xi implies
// xj and xi is tested first, xi AND xj can shrink to xi.
PelkoBddCreator::Node PelkoBddCreator::RestrictWithImplication(Node input, int i, int j,
                                                               bool implies) {
  Node xi = Bdd::IthVar(i);
  Node notXi = Bdd::Not(xi);
  Bdd::Deref(xi);
  Node xj = Bdd::IthVar(j);
  // rhs takes over the reference of xj; the negated case swaps it for a new node, so one Deref of
  // rhs serves both.
  Node rhs = xj;
  if (!implies) {
    rhs = Bdd::Not(xj);
    Bdd::Deref(xj);
  }
  Node care = Bdd::Or(notXi, rhs);
  Bdd::Deref(notXi);
  Bdd::Deref(rhs);
  Node result = Bdd::Restrict(input, care);
  Bdd::Deref(input);
  Bdd::Deref(care);
  return result;
}

// The order is fixed: nodes must be attached to their atoms before they are numbered, and nodeList
// must be filled before roots are looked up. Both output arrays come from new[] and have
// bddNodeNum entries.
void PelkoBddCreator::CreatePelkoBddNodeArray(AtomVector& indexToAtom,
                                              PelkoBddNode*& bddNodeArray,
                                              SubList*& nodeToSubs, int& bddNodeNum) {
  PelkoBddNodeMap nodeList;
  AssociateNodesWithAtomics(indexToAtom);
  CreateGlobalArray(indexToAtom, bddNodeArray, nodeList, bddNodeNum);
  CreateSubscriptionLists(bddNodeArray, nodeList, nodeToSubs, bddNodeNum);
}

void PelkoBddCreator::AssociateNodesWithAtomics(AtomVector& indexToAtom) {
  if (adds.empty()) return;
  std::vector<Node> roots(adds.begin(), adds.end());
  std::vector<Node> nodes;
  Bdd::Walk(roots, nodes);
  for (Node n : nodes) {
    int v = Bdd::Var(n);
    if (v < 0 || v >= (int)indexToAtom.size())
      PelkoError("BDD node of an unknown atomic query ... exiting!\n");
    indexToAtom[v].InsertBddNode(n);
  }
}

void PelkoBddCreator::CreateGlobalArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                                        PelkoBddNodeMap& nodeList, int& bddNodeNum) {
  // Slots 0 and 1 belong to the constants, so inner nodes start at 2. With three inner nodes the
  // count ends at 5, which must equal the manager's own count.
  bddNodeNum = 2;
  for (int k = (int)indexToAtom.size() - 1; k >= 0; --k) indexToAtom[k].AssignIndices(bddNodeNum);
  if (!adds.empty()) {
    // Both constants count, used or not, so that queries reducing to a
    // constant agree with the walk.
    long addSize = Bdd::NodeCount(std::vector<Node>(adds.begin(), adds.end()));
    if (addSize != bddNodeNum) {
      PelkoMessage("global array size : %d add size : %ld\n", bddNodeNum, addSize);
      PelkoError("global array size does not equal add size ... exiting!\n");
    }
  }
  bddNodeArray = new PelkoBddNode[bddNodeNum];
  // Indexed by the manager's node number, not by array slot; null marks a node without a slot.
  nodeList.assign((size_t)Bdd::NodeLimit(), nullptr);
  nodeList[Bdd::Zero()] = &bddNodeArray[0];
  nodeList[Bdd::One()] = &bddNodeArray[1];
  for (int k = (int)indexToAtom.size() - 1; k >= 0; --k)
    indexToAtom[k].PutNodesInArray(bddNodeArray, nodeList);
}

void PelkoBddCreator::CreateSubscriptionLists(PelkoBddNode*& bddNodeArray,
                                              PelkoBddNodeMap& nodeList, SubList*& nodeToSubs,
                                              int& bddNodeNum) {
  nodeToSubs = new SubList[bddNodeNum];
  std::vector<char> filled((size_t)bddNodeNum, 0);
  for (Node add : adds) {
    if (add < 0 || (size_t)add >= nodeList.size() || nodeList[add] == nullptr)
      PelkoError("no global index for ADD node ... exiting!\n");
    // The pointer difference is the slot, so a root stored at bddNodeArray[5] gets its
    // subscriptions in nodeToSubs[5].
    long i = nodeList[add] - bddNodeArray;
    // A shared root gets its list once; copying it again would change
    // nothing.
    if (filled[i]) continue;
    filled[i] = 1;
    nodeToSubs[i] = addToSubs[add];
  }
}

void PelkoBddCreator::Shutdown() {
  // Duplicates in adds are released once per entry, matching the reference each build returned.
  for (Node add : adds) Bdd::Deref(add);
  adds.clear();
  addToSubs.clear();
  lookup.clear();
  initialised = false;
}
