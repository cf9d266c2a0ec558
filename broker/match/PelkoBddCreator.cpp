/*
 * Turns subscriptions into reduced decision diagrams whose variables are atom numbers, then
 * flattens the shared diagrams into one node array that knows which subscriptions end at which
 * root. ComputeImplications fills the implication sets of the atoms first; CreateBdds then reads
 * them to cut impossible atom combinations out of each diagram, and CreatePelkoBddNodeArray lays
 * the nodes out. DiagramSize and ArrayFromOwnDiagrams form a second route, in which each
 * subscription keeps its own small diagram and the array is merged from those. Every stored root
 * holds one manager reference, which Shutdown gives back.
 */
#include "PelkoBddCreator.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "PelkoAssert.h"
#include "PelkoParallel.h"
#include "PelkoParseTreeNode.h"
#include "PelkoSubscription.h"
#include "PelkoUtil.h"

namespace pelko {

typedef PelkoBddManager Bdd;

namespace {

// A null set counts as empty, so an atom without implications answers false.
bool Holds(const std::set<int>* s, int i) { return s != nullptr && s->count(i) != 0; }

}  // namespace

// Swapping with temporaries gives the memory back, which clear() alone would not do. With slots
// empty and atoms null, Find and FindOrdered both answer -1 until the next Build.
void PelkoBddCreator::AtomTable::Clear() {
  std::vector<Slot>().swap(slots);
  mask = 0;
  std::unordered_map<std::string, int32_t>().swap(varIds);
  atoms = nullptr;
}

// Fills key with everything that tells one atom from another, its index left at -1. Returns false
// if no atom of the table uses the attribute, which already proves the atom absent. An atom
// without a value gets bits 0 and hasVal false, so it stays distinct from an int atom with
// constant 0.
bool PelkoBddCreator::AtomTable::Key(const PelkoAtomicQuery& atom, Slot& key) const {
  auto v = varIds.find(atom.GetVar());
  if (v == varIds.end()) return false;
  key.varId = v->second;
  key.index = -1;
  key.type = atom.GetType();
  key.op = atom.GetOp();
  key.bits = 0;
  const void* val = atom.GetVal();
  key.hasVal = val != nullptr;
  if (val == nullptr) return true;
  switch (key.type) {
    case ATTR_TYPE_INT:
      key.bits = (uint32_t)*static_cast<const int*>(val);
      break;
    case ATTR_TYPE_DBL: {
      double d = *static_cast<const double*>(val);
      // 0.0 and -0.0 are one value in the atom order.
      if (d == 0) d = 0.0;
      // The bit pattern is stored so that Find can compare doubles as integers; this is why the
      // sign of zero had to be dropped first.
      memcpy(&key.bits, &d, sizeof d);
      break;
    }
    case ATTR_TYPE_STR:
      // Only a hash of the string fits here. Equal bits therefore do not prove equal strings, and
      // Find compares the text as well.
      key.bits = std::hash<std::string>()(*static_cast<const std::string*>(val));
      break;
    default:
      break;
  }
  return true;
}

// Callers keep only the low bits of the result, while type, operator and hasVal enter at bit 52
// and above. The shifts and multiplications carry those high bits down, so that atoms differing
// only there do not all start at one slot.
size_t PelkoBddCreator::AtomTable::Hash(const Slot& key) {
  uint64_t h = key.bits ^ ((uint64_t)(uint32_t)key.varId << 20) ^ ((uint64_t)key.type << 52) ^
               ((uint64_t)key.op << 56) ^ ((uint64_t)key.hasVal << 63);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return (size_t)h;
}

// Keeps a pointer to indexToAtom, not a copy: the vector must stay alive and in place as long as
// the table is used. If two atoms are equal, both are stored and Find returns the lower number,
// since it was placed earlier on the same probe path.
void PelkoBddCreator::AtomTable::Build(const AtomVector& indexToAtom) {
  Clear();
  atoms = &indexToAtom;
  // A power of two, so that size - 1 works as a mask, and at least twice the atom count, so that a
  // free slot ends each probe. 100 atoms need 200 slots and get 256.
  size_t size = 16;
  while (size < 2 * indexToAtom.size()) size *= 2;
  Slot empty;
  empty.bits = 0;
  empty.varId = -1;
  empty.index = -1;
  empty.type = empty.op = 0;
  empty.hasVal = false;
  slots.assign(size, empty);
  mask = size - 1;
  for (size_t i = 0; i < indexToAtom.size(); ++i) {
    const PelkoAtomicQuery& atom = indexToAtom[i];
    // A new attribute takes the next free id; a repeated one keeps its id, because emplace does
    // not overwrite. This must precede Key, which fails for an unregistered attribute.
    varIds.emplace(atom.GetVar(), (int32_t)varIds.size());
    Slot key;
    Key(atom, key);
    // Key leaves -1 here, the mark of a free slot; a number from 0 up marks the slot as taken.
    key.index = (int32_t)i;
    size_t at = Hash(key) & mask;
    while (slots[at].index >= 0) at = (at + 1) & mask;
    slots[at] = key;
  }
}

// A hint only: it requests the slot where the probe of Find will start and changes no state.
void PelkoBddCreator::AtomTable::Prefetch(const PelkoAtomicQuery& atom) const {
  Slot key;
  if (!slots.empty() && Key(atom, key)) __builtin_prefetch(&slots[Hash(key) & mask]);
}

// Probes from the hashed slot until a match or the first free slot. Slots are not removed singly,
// so a free slot proves that the atom is absent. Returns the atom number or -1.
int PelkoBddCreator::AtomTable::Find(const PelkoAtomicQuery& atom) const {
  if (slots.empty()) return -1;
  Slot key;
  if (!Key(atom, key)) return -1;
  for (size_t at = Hash(key) & mask; slots[at].index >= 0; at = (at + 1) & mask) {
    const Slot& s = slots[at];
    if (s.bits != key.bits || s.varId != key.varId || s.type != key.type || s.op != key.op ||
        s.hasVal != key.hasVal)
      continue;
    // The stored hash was equal; the strings themselves decide, read through the atom vector given
    // to Build.
    if (key.type == ATTR_TYPE_STR && key.hasVal &&
        *static_cast<const std::string*>((*atoms)[s.index].GetVal()) !=
            *static_cast<const std::string*>(atom.GetVal()))
      continue;
    return s.index;
  }
  return -1;
}

// Tries the hash table first, then one fallback: the map if it has entries, otherwise a binary
// search of the numbered atoms. After CreateBdds has cleared the table, the map is what answers.
// Returns -1 for an unknown atom and leaves the reaction to the caller.
int PelkoBddCreator::FindNumber(const PelkoAtomicQuery& atom, const AtomTable& lookup,
                                const AtomIndexMap& atomToIndex) {
  int k = lookup.Find(atom);
  if (k >= 0) return k;
  // Without a map (the updater builds none) the numbered atoms answer.
  if (atomToIndex.empty()) return lookup.FindOrdered(atom);
  auto it = atomToIndex.find(atom);
  if (it != atomToIndex.end()) return it->second;
  return -1;
}

// Needs the atoms in ascending order of their own comparison. lower_bound stops at the first atom
// not less than the one sought, so a further test tells equal from greater: with constants 3 and
// 5, a search for 4 stops at 5, and 4 < 5 gives -1.
int PelkoBddCreator::AtomTable::FindOrdered(const PelkoAtomicQuery& atom) const {
  if (atoms == nullptr) return -1;
  auto it = std::lower_bound(atoms->begin(), atoms->end(), atom);
  if (it == atoms->end() || atom < *it) return -1;
  return (int)(it - atoms->begin());
}

// For callers that use the result as an index or a variable at once: an unknown atom ends in
// PelkoError, so a returned number is at least 0.
int PelkoBddCreator::Number(const PelkoAtomicQuery& atom, const AtomTable& lookup,
                            const AtomIndexMap& atomToIndex) {
  int k = FindNumber(atom, lookup, atomToIndex);
  if (k >= 0) return k;
  PelkoError("atomic query without a number ... exiting!\n");
}

// The numbers of a subscription's atoms, in the order of its atom set.
void PelkoBddCreator::SubscriptionAtoms(PelkoSubscription* sub, const AtomTable& lookup,
                                        const AtomIndexMap& atomToIndex,
                                        std::vector<int>& indices) {
  // Emptied before the null test, so that a subscription without an atom set does not inherit the
  // numbers of the previous one.
  indices.clear();
  const std::set<PelkoAtomicQuery>* atoms = sub->GetAtomics();
  if (atoms == nullptr) return;
  // All slots requested first, so that their cache misses overlap.
  for (const PelkoAtomicQuery& atom : *atoms) lookup.Prefetch(atom);
  for (const PelkoAtomicQuery& atom : *atoms) indices.push_back(Number(atom, lookup, atomToIndex));
}

PelkoBddCreator::PelkoBddCreator() : initialised(false), current(nullptr) {}

// Scans the atoms of the subscription in work before the shared lookup, since their numbers are
// already known. In DiagramSize those numbers are positions within the subscription, so the scan
// is also what gives leaves their local variables.
int PelkoBddCreator::LeafNumber(const PelkoAtomicQuery& atom,
                                const AtomIndexMap& atomToIndex) const {
  for (size_t k = 0; k < currentAtoms.size(); ++k)
    if (*currentAtoms[k] == atom) return currentIndices[k];
  return Number(atom, lookup, atomToIndex);
}

// Works in three steps: find the pairs in parallel, check all numbers, then record in parallel.
// The table is local, so the member lookup stays untouched. Must run before CreateBdds, which
// copies the implication sets.
void PelkoBddCreator::ComputeImplications(const SubList& subs, const AtomIndexMap& atomToIndex,
                                          AtomVector& indexToAtom) {
  AtomTable lookup;
  lookup.Build(indexToAtom);
  // The pairs with an answer are found on several threads, a list per run
  // of subscriptions, and recorded in subscription order.
  const std::vector<const PelkoSubscription*> order(subs.begin(), subs.end());
  const size_t kChunk = 2048;
  // Sized before the threads start, so each run writes to a list of its own without a lock. 5000
  // subscriptions give (5000 + 2047) / 2048 = 3 lists.
  std::vector<std::vector<int>> found((order.size() + kChunk - 1) / kChunk);
  PelkoParallelChunks(order.size(), kChunk, [&](size_t begin, size_t end) {
    std::vector<const PelkoAtomicQuery*> atoms;
    // One call may cover several runs. The division below finds the right list because begin falls
    // on a multiple of kChunk.
    for (size_t from = begin; from < end; from += kChunk) {
      std::vector<int>& out = found[from / kChunk];
      for (size_t k = from; k < std::min(end, from + kChunk); ++k) {
        const PelkoSubscription* sub = order[k];
        if (sub->GetAtomics() == nullptr) continue;
        atoms.clear();
        for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) atoms.push_back(&atom);
        // The subscription's own copies answer as the numbered atoms would;
        // numbers are looked up only for the pairs that have an answer.
        for (size_t p = 0; p < atoms.size(); ++p) {
          for (size_t q = p + 1; q < atoms.size(); ++q) {
            int ab = atoms[p]->GetImplication(*atoms[q]);
            int ba = atoms[q]->GetImplication(*atoms[p]);
            // One answered direction is enough to keep the pair, so one of the two values stored
            // may be NO_IMPLICATION.
            if (ab == NO_IMPLICATION && ba == NO_IMPLICATION) continue;
            // Each pair takes four entries: number of p, number of q, what p says of q, what q
            // says of p. The loops below step by 4 accordingly. An unknown number is stored as -1
            // and reported after the threads are done.
            out.push_back(FindNumber(*atoms[p], lookup, atomToIndex));
            out.push_back(FindNumber(*atoms[q], lookup, atomToIndex));
            out.push_back(ab);
            out.push_back(ba);
          }
        }
      }
    }
  });
  // Checked before anything is recorded, because a -1 would be used as an index into indexToAtom
  // below.
  for (const std::vector<int>& pairs : found)
    for (size_t k = 0; k < pairs.size(); k += 4)
      if (pairs[k] < 0 || pairs[k + 1] < 0)
        PelkoError("atomic query without a number ... exiting!\n");
  // Each atom's sets are filled by one thread, the atoms split by number.
  const size_t kShards = 8;
  // Every shard reads all lists but writes only to atoms whose number modulo 8 is its own, so no
  // two threads touch one atom; atom 13 belongs to shard 5. As the lists are read in order, an
  // atom receives its implications in subscription order whatever the thread timing.
  PelkoParallelChunks(kShards, 1, [&](size_t begin, size_t end) {
    for (size_t shard = begin; shard < end; ++shard) {
      for (const std::vector<int>& pairs : found) {
        for (size_t k = 0; k < pairs.size(); k += 4) {
          const int i = pairs[k], j = pairs[k + 1];
          if ((size_t)i % kShards == shard) indexToAtom[(size_t)i].AddImplication(j, pairs[k + 2]);
          if ((size_t)j % kShards == shard) indexToAtom[(size_t)j].AddImplication(i, pairs[k + 3]);
        }
      }
    }
  });
}

void PelkoBddCreator::Initialise() {
  Bdd::Start(1);
  initialised = true;
}

// Appends one referenced root per subscription to adds and pairs the same root with its
// subscription in addToSubs. The manager, the lookup table and the flattened implications must be
// ready before the pipeline starts, since Prepare reads the last two from other threads and they
// stay unchanged until it ends.
void PelkoBddCreator::CreateBdds(const SubList& subs, const AtomIndexMap& atomToIndex,
                                 AtomVector& indexToAtom) {
  if (!initialised) Initialise();
  Bdd::Start((int)indexToAtom.size());
  lookup.Build(indexToAtom);
  FlattenImplications(indexToAtom);
  adds.reserve(adds.size() + subs.size());
  addToSubs.reserve(addToSubs.size() + subs.size());
  // The lookups of each run of subscriptions on other threads, while this
  // one builds the diagrams of the runs already looked up, one after the
  // other in subscription order, by the same operations as
  // CreateBddWithImplications.
  const std::vector<PelkoSubscription*> order(subs.begin(), subs.end());
  const size_t kChunk = 1024;
  std::vector<Prepared> prepared((order.size() + kChunk - 1) / kChunk);
  // The last run may be short, hence the min with the number of subscriptions.
  auto prepare = [&](size_t c) {
    Prepare(order, c * kChunk, std::min(order.size(), (c + 1) * kChunk), atomToIndex,
            indexToAtom, prepared[c]);
  };
  PelkoPipeline(prepared.size(), prepare, [&](size_t c) {
    Prepared& prep = prepared[c];
    // The End arrays hold running totals within one run, so the end of one subscription is the
    // start of the next and the cursors begin at 0 for each run.
    uint32_t atomFrom = 0, literalFrom = 0, restrictionFrom = 0;
    for (size_t k = 0; k < prep.kind.size(); ++k) {
      PelkoSubscription* sub = order[c * kChunk + k];
      // Kinds: 1 is a conjunction of literals, 0 any other tree, -1 an atom without a number, -2 a
      // missing tree. Errors are raised here and not in Prepare, so the first failing subscription
      // in order is the one reported.
      if (prep.kind[k] == -1) PelkoError("atomic query without a number ... exiting!\n");
      if (prep.kind[k] == -2) PelkoError("subscription without a parse tree ... exiting!\n");
      Node bdd;
      if (prep.kind[k] == 1) {
        bdd = BuildConjunction(prep.literals.data() + literalFrom,
                               prep.literals.data() + prep.literalEnd[k]);
      } else {
        current = sub;
        // BuildTree resolves leaves through LeafNumber, which reads these two parallel vectors;
        // both must hold the slice of this subscription.
        currentAtoms.assign(prep.atoms.begin() + atomFrom, prep.atoms.begin() + prep.atomEnd[k]);
        currentIndices.assign(prep.indices.begin() + atomFrom,
                              prep.indices.begin() + prep.atomEnd[k]);
        // The budget of -1 means no limit, so over stays false.
        bool over = false;
        bdd = BuildTree(sub->GetRoot(), atomToIndex, -1, over);
        current = nullptr;
        currentAtoms.clear();
      }
      // Restrictions come as triples: from, to, and 1 for implies or 0 for implies not. The triple
      // 2, 5, 1 says that atom 2 implies atom 5.
      for (uint32_t r = restrictionFrom; r < prep.restrictionEnd[k]; r += 3)
        bdd = RestrictWithImplication(bdd, prep.restrictions[r], prep.restrictions[r + 1],
                                      prep.restrictions[r + 2] != 0);
      // adds takes over the reference that bdd carries; the copy in addToSubs has none of its own.
      adds.push_back(bdd);
      addToSubs.emplace_back(bdd, sub);
      atomFrom = prep.atomEnd[k];
      literalFrom = prep.literalEnd[k];
      restrictionFrom = prep.restrictionEnd[k];
    }
    // Drops the prepared data of this run at once, so finished runs do not pile up in memory.
    prep = Prepared();
  });
  // Later steps find numbers in atomToIndex and implications in the atoms.
  lookup.Clear();
  // With implStart empty its size no longer fits the atom count, which switches Implies back to
  // the sets inside the atoms.
  std::vector<int>().swap(implStart);
  std::vector<int>().swap(implAtoms);
}

// Builds one diagram outside the batch. The result carries one reference that passes to the
// caller; it is not entered in adds, so Shutdown does not release it.
PelkoBddCreator::Node PelkoBddCreator::CreateBddWithImplications(
    PelkoSubscription* sub, const AtomIndexMap& atomToIndex, const AtomVector& indexToAtom) {
  current = sub;
  currentAtoms.clear();
  // currentIndices and currentAtoms are filled by walking the same set, so entry k of one belongs
  // to entry k of the other. ApplyImplications reuses them while current is this subscription and
  // saves a second lookup.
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

// Tries the cheap conjunction route first and falls back to the general tree walk. Either way the
// result carries one reference.
PelkoBddCreator::Node PelkoBddCreator::CreateBddWithoutImplications(
    const PelkoParseTreeNode* root, const AtomIndexMap& atomToIndex) {
  if (root == nullptr) PelkoError("subscription without a parse tree ... exiting!\n");
  Node conjunction;
  if (ConjunctionOfLiterals(root, atomToIndex, conjunction)) return conjunction;
  bool over = false;
  return BuildTree(root, atomToIndex, -1, over);
}

// Accepts trees made of AND nodes over atoms or directly negated atoms. A double negation is
// refused, since below a NOT only an atom will do, and so is a missing child or a leaf without an
// atom.
bool PelkoBddCreator::IsConjunctionOfLiterals(const PelkoParseTreeNode* root) {
  std::vector<const PelkoParseTreeNode*> work(1, root);
  while (!work.empty()) {
    const PelkoParseTreeNode* n = work.back();
    work.pop_back();
    if (n == nullptr) return false;
    if (n->GetType() == AND) {
      work.push_back(n->GetRight());
      work.push_back(n->GetLeft());
      continue;
    }
    if (n->GetType() == NOT) n = n->GetLeft();
    if (n == nullptr || n->GetType() != ATOMIC || n->GetAtomic() == nullptr) return false;
  }
  return true;
}

// Builds the diagram of one subscription alone and returns its node count without the two
// constants, or 0 without a tree or atoms. A budget below 0 means no limit. Past the budget the
// result is budget + 1 and the subscription is left without a diagram; otherwise the diagram is
// stored in it. The manager is started for this subscription's atoms.
long PelkoBddCreator::DiagramSize(PelkoSubscription* sub, long budget) {
  const std::set<PelkoAtomicQuery>* atoms = sub->GetAtomics();
  const PelkoParseTreeNode* root = sub->GetRoot();
  sub->SetDiagram(nullptr);
  if (root == nullptr || atoms == nullptr || atoms->empty()) return 0;
  // A conjunction of literals is one node per atom at most; it is built
  // only to keep it.
  const bool conjunction = IsConjunctionOfLiterals(root);
  // Building a conjunction cannot get out of hand, so the limit is lifted and over stays false on
  // this path.
  if (conjunction) budget = -1;
  Bdd::Start((int)atoms->size());
  current = sub;
  currentAtoms.clear();
  currentIndices.clear();
  for (const PelkoAtomicQuery& atom : *atoms) {
    // Variables are positions in the subscription's own atom set, 0 to m - 1; ArrayFromOwnDiagrams
    // later translates them to the numbers of the cycle.
    currentIndices.push_back((int)currentAtoms.size());
    currentAtoms.push_back(&atom);
  }
  static const AtomIndexMap kNoAtoms;
  bool over = false;
  Node bdd;
  if (conjunction) {
    literals.clear();
    if (CollectLiterals(root, currentAtoms, currentIndices.data(), lookup, kNoAtoms, literals,
                        literalWork) != 1)
      PelkoError("atomic query without a number ... exiting!\n");
    bdd = BuildConjunction(literals.data(), literals.data() + literals.size());
  } else {
    bdd = BuildTree(root, kNoAtoms, budget, over);
  }
  // The answer if the budget is passed, either in BuildTree or during the restrictions.
  long size = budget + 1;
  if (!over) {
    // The restrictions of ApplyImplications, with the implications found
    // between the subscription's own atoms.
    const size_t m = currentAtoms.size();
    for (size_t p = 0; p < m && !over; ++p) {
      for (size_t q = p + 1; q < m && !over; ++q) {
        const PelkoAtomicQuery& a = *currentAtoms[p];
        const PelkoAtomicQuery& b = *currentAtoms[q];
        // Skips pairs that can say nothing of each other before the two implication tests are paid
        // for.
        if (!a.Comparable(b)) continue;
        const int i = (int)p, j = (int)q;
        const int ab = a.GetImplication(b), ba = b.GetImplication(a);
        if (ab == IMPLIES || ab == IMPLIES_NOT)
          bdd = RestrictWithImplication(bdd, i, j, ab == IMPLIES);
        if (ba == IMPLIES || ba == IMPLIES_NOT)
          bdd = RestrictWithImplication(bdd, j, i, ba == IMPLIES);
        // Tested after each comparable pair, so the work ends as soon as an intermediate diagram
        // is too large. NodeCount includes both constants, hence the 2.
        over = budget >= 0 && Bdd::NodeCount({bdd}) - 2 > budget;
      }
    }
    if (!over) {
      // A conjunction reports its atom count, an upper bound, even where a restriction made the
      // diagram smaller.
      size = conjunction ? (long)atoms->size() : Bdd::NodeCount({bdd}) - 2;
      // Copied out before the Deref below, as the copy must not depend on manager nodes.
      sub->SetDiagram(OwnDiagram(bdd));
    }
  }
  // Also right when over is set: BuildTree then returned a referenced zero.
  Bdd::Deref(bdd);
  current = nullptr;
  currentAtoms.clear();
  currentIndices.clear();
  return size;
}

// Copies a diagram into a list in which children stand before their parents. Numbers 0 and 1 are
// the constants, and the node at list position k has number k + 2. A constant diagram gives an
// empty list with root 0 or 1. The reference on bdd stays with the caller.
std::shared_ptr<const PelkoOwnDiagram> PelkoBddCreator::OwnDiagram(Node bdd) {
  std::shared_ptr<PelkoOwnDiagram> own = std::make_shared<PelkoOwnDiagram>();
  // Post-order walk: each node numbered once both children are. The
  // numbers live in a table by node number kept between subscriptions;
  // only the entries set here are cleared again.
  std::vector<int32_t>& number = ownNumber;
  // -1 means not numbered yet. The table only grows, and resize gives just the new entries that
  // value.
  if (number.size() < (size_t)Bdd::NodeLimit()) number.resize((size_t)Bdd::NodeLimit(), -1);
  number[(size_t)Bdd::Zero()] = 0;
  number[(size_t)Bdd::One()] = 1;
  std::vector<Node>& stack = ownStack;
  std::vector<Node>& numbered = ownNumbered;
  numbered.clear();
  stack.assign(1, bdd);
  while (!stack.empty()) {
    const Node n = stack.back();
    // A node reached from two parents may lie on the stack twice; the second time it already has
    // its number.
    if (number[(size_t)n] >= 0) {
      stack.pop_back();
      continue;
    }
    const Node t = Bdd::High(n), e = Bdd::Low(n);
    const int32_t ti = number[(size_t)t], ei = number[(size_t)e];
    if (ti >= 0 && ei >= 0) {
      own->nodes.push_back({(int32_t)Bdd::Var(n), ti, ei});
      // Taken after the push: the first node makes the size 1 and gets number 2.
      number[(size_t)n] = (int32_t)own->nodes.size() + 1;
      numbered.push_back(n);
      stack.pop_back();
      continue;
    }
    // The node itself stays on the stack below its children and is looked at again once they are
    // numbered.
    if (ti < 0) stack.push_back(t);
    if (ei < 0) stack.push_back(e);
  }
  own->root = number[(size_t)bdd];
  // The manager may use the same node numbers for another subscription, and a leftover entry would
  // pass for a numbered node.
  for (Node n : numbered) number[(size_t)n] = -1;
  return own;
}

// Merges the stored diagrams into one array without the manager. Returns false if a subscription
// has no diagram or its atom order differs from the cycle's; the output parameters are written
// only after these tests, so the caller finds them unchanged and can take the other route. On
// success the array comes from new[] and belongs to the caller.
bool PelkoBddCreator::ArrayFromOwnDiagrams(const SubList& subs, AtomVector& indexToAtom,
                                           PelkoBddNode*& bddNodeArray,
                                           PelkoNodeSubs& nodeToSubs, int& bddNodeNum) {
  // The two constants plus all stored nodes: an upper bound, reached when no two diagrams share a
  // node.
  size_t expected = 2;
  for (const PelkoSubscription* sub : subs) {
    if (!sub->GetDiagram() || sub->GetAtomics() == nullptr) return false;
    expected += sub->GetDiagram()->nodes.size();
  }
  static const AtomIndexMap kNoMap;
  AtomTable table;
  table.Build(indexToAtom);
  // The cycle's nodes, 0 and 1 the constants; equal nodes are found through
  // an open-addressing table of node numbers (0 marks a free slot).
  std::vector<PelkoOwnDiagram::Node> nodes(2, PelkoOwnDiagram::Node{-1, 0, 0});
  nodes.reserve(expected);
  // At least one and a half times the largest possible node count, so a free slot ends each probe.
  // 100 expected nodes need 150 slots and get 256.
  size_t size = 16;
  while (size < expected + expected / 2) size *= 2;
  std::vector<int32_t> slots(size, 0);
  const size_t mask = size - 1;
  std::vector<int32_t> numbers, local;
  std::vector<std::pair<int, PelkoSubscription*>> entries;
  entries.reserve(subs.size());
  for (PelkoSubscription* sub : subs) {
    numbers.clear();
    for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) {
      // The empty map makes FindNumber fall back to the binary search, so indexToAtom has to be
      // sorted.
      const int k = FindNumber(atom, table, kNoMap);
      if (k < 0) PelkoError("atomic query without a number ... exiting!\n");
      // The own order must be the cycle's order for the diagram to be the
      // one the cycle builds.
      if (!numbers.empty() && k <= numbers.back()) return false;
      numbers.push_back(k);
    }
    const PelkoOwnDiagram& own = *sub->GetDiagram();
    // Translates own node numbers to merged ones, the constants 0 and 1 to themselves. Since
    // children come first in the list, both child entries are filled before a node needs them.
    local.assign(own.nodes.size() + 2, 0);
    local[1] = 1;
    for (size_t k = 0; k < own.nodes.size(); ++k) {
      const PelkoOwnDiagram::Node& n = own.nodes[k];
      if (n.var < 0 || (size_t)n.var >= numbers.size())
        PelkoError("BDD node of an unknown atomic query ... exiting!\n");
      const PelkoOwnDiagram::Node g{numbers[(size_t)n.var], local[(size_t)n.high],
                                    local[(size_t)n.low]};
      // The hash only picks the starting slot; the three fields are compared below, so a collision
      // costs extra steps but does not merge different nodes.
      uint64_t h = ((uint64_t)(uint32_t)g.var << 42) ^ ((uint64_t)(uint32_t)g.high << 21) ^
                   (uint64_t)(uint32_t)g.low;
      h ^= h >> 33;
      h *= 0xff51afd7ed558ccdULL;
      h ^= h >> 33;
      size_t at = (size_t)h & mask;
      for (;; at = (at + 1) & mask) {
        const int32_t id = slots[at];
        if (id == 0) {
          slots[at] = (int32_t)nodes.size();
          nodes.push_back(g);
          break;
        }
        const PelkoOwnDiagram::Node& o = nodes[(size_t)id];
        if (o.var == g.var && o.high == g.high && o.low == g.low) break;
      }
      // Whether the node was added or found, the probe stopped at its slot, so this is its merged
      // number.
      local[k + 2] = slots[at];
    }
    entries.emplace_back(local[(size_t)own.root], sub);
  }
  std::vector<int32_t>().swap(slots);
  // Grouped by atom, the last atom first; within an atom in the order the
  // nodes were first met.
  std::vector<int> fill(indexToAtom.size(), 0);
  // fill serves three times: as node count per atom here, as first array index per atom in the
  // next loop, then as the next free index while places are dealt out. With 3 nodes for atom 0 and
  // 2 for atom 1, atom 1 takes indices 2 and 3, atom 0 takes 4 to 6.
  for (size_t id = 2; id < nodes.size(); ++id) ++fill[(size_t)nodes[id].var];
  bddNodeNum = 2;
  for (int k = (int)indexToAtom.size() - 1; k >= 0; --k) {
    indexToAtom[(size_t)k].AssignIndices(bddNodeNum);
    const int count = fill[(size_t)k];
    fill[(size_t)k] = bddNodeNum;
    indexToAtom[(size_t)k].ExtendIndices(bddNodeNum, count);
  }
  std::vector<int32_t> place(nodes.size(), 0);
  place[1] = 1;
  // Ids rise in the order the nodes were met, so the nodes of an atom keep that order in its
  // range.
  for (size_t id = 2; id < nodes.size(); ++id) place[id] = fill[(size_t)nodes[id].var]++;
  bddNodeArray = new PelkoBddNode[bddNodeNum];
  for (size_t id = 2; id < nodes.size(); ++id) {
    PelkoBddNode& node = bddNodeArray[place[id]];
    node.tChild = &bddNodeArray[place[(size_t)nodes[id].high]];
    node.eChild = &bddNodeArray[place[(size_t)nodes[id].low]];
  }
  // Until here the entries held merged node numbers; the subscription lists need array indices.
  // Constant roots stay 0 and 1.
  for (auto& entry : entries) entry.first = place[(size_t)entry.first];
  nodeToSubs.Build(std::move(entries));
  return true;
}

// Returns one referenced diagram. With a budget of 0 or more, it gives up as soon as an operator
// yields more nodes than that, sets over and returns a referenced zero. A malformed tree ends in
// PelkoError.
PelkoBddCreator::Node PelkoBddCreator::BuildTree(const PelkoParseTreeNode* root,
                                                 const AtomIndexMap& atomToIndex, long budget,
                                                 bool& over) {
  // Post-order walk with an explicit stack; results wait on their own stack,
  // each holding one reference until its parent consumes it.
  std::vector<std::pair<const PelkoParseTreeNode*, bool>>& work = walkWork;
  std::vector<Node>& results = walkResults;
  work.clear();
  results.clear();
  // The flag tells the two visits apart: false on the way down, true once the operands are done.
  // For a AND b the stack holds the AND with true, then b, then a on top, so a is built first and
  // b lies above it in results.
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
      work.emplace_back(n, true);
      if (binary) work.emplace_back(n->GetRight(), false);
      work.emplace_back(n->GetLeft(), false);
      continue;
    }
    if (type == NOT) {
      // The operand keeps its reference until the new diagram exists; released earlier, its nodes
      // could be reclaimed while still needed.
      Node operand = results.back();
      results.back() = Bdd::Not(operand);
      Bdd::Deref(operand);
    } else {
      // The right operand was finished last and is on top. The result then overwrites the slot of
      // the left one.
      Node right = results.back();
      results.pop_back();
      Node left = results.back();
      results.back() = type == AND ? Bdd::And(left, right) : Bdd::Or(left, right);
      Bdd::Deref(left);
      Bdd::Deref(right);
    }
    // Reached after operators only, as leaves have continued above.
    if (budget >= 0 && Bdd::NodeCount({results.back()}) - 2 > budget) {
      over = true;
      // Operands of unfinished parents still wait here, each with a reference that nobody else
      // would release.
      for (Node r : results) Bdd::Deref(r);
      results.clear();
      work.clear();
      Node zero = Bdd::Zero();
      Bdd::Ref(zero);
      return zero;
    }
  }
  PELKO_ASSERT(results.size() == 1);
  Node result = results.back();
  results.clear();
  return result;
}

// Appends the literals of a pure conjunction behind those already present and returns 1. For any
// other tree it returns 0 and cuts the vector back to its old length. For an atom without a number
// it returns -1 and leaves the partial entries, as its callers treat that as fatal. The root must
// not be null.
int PelkoBddCreator::CollectLiterals(const PelkoParseTreeNode* root,
                                     const std::vector<const PelkoAtomicQuery*>& atoms,
                                     const int* indices, const AtomTable& lookup,
                                     const AtomIndexMap& atomToIndex,
                                     std::vector<std::pair<int, bool>>& literals,
                                     std::vector<const PelkoParseTreeNode*>& work) {
  const size_t first = literals.size();
  work.clear();
  work.push_back(root);
  while (!work.empty()) {
    const PelkoParseTreeNode* n = work.back();
    work.pop_back();
    bool positive = true;
    if (n->GetType() == NOT) {
      n = n->GetLeft();
      positive = false;
      if (n == nullptr || n->GetType() != ATOMIC) {
        literals.resize(first);
        return 0;
      }
    }
    if (n->GetType() == AND) {
      if (n->GetLeft() == nullptr || n->GetRight() == nullptr) {
        literals.resize(first);
        return 0;
      }
      work.push_back(n->GetRight());
      work.push_back(n->GetLeft());
      continue;
    }
    if (n->GetType() != ATOMIC || n->GetAtomic() == nullptr) {
      literals.resize(first);
      return 0;
    }
    const PelkoAtomicQuery& atom = *n->GetAtomic();
    int number = -1;
    // The subscription's own atoms are tried first; the shared lookup is needed only for a leaf
    // missing from them.
    for (size_t k = 0; k < atoms.size() && number < 0; ++k)
      if (*atoms[k] == atom) number = indices[k];
    if (number < 0) number = FindNumber(atom, lookup, atomToIndex);
    if (number < 0) return -1;
    literals.emplace_back(number, positive);
  }
  // Each variable above every variable of the diagram built so far, so each
  // conjunction only adds one node.
  std::sort(literals.begin() + (std::ptrdiff_t)first, literals.end(),
            [](const std::pair<int, bool>& a, const std::pair<int, bool>& b) {
              // Descending by number, so 3, 1, 7 becomes 7, 3, 1. Equal numbers end up side by
              // side with the negated one first, which lets BuildConjunction spot repeats and
              // contradictions by looking one entry back.
              return a.first > b.first || (a.first == b.first && a.second < b.second);
            });
  return 1;
}

// Expects the order that CollectLiterals produces and builds from the lowest variable upwards. An
// empty range gives the constant one. The result carries one reference.
PelkoBddCreator::Node PelkoBddCreator::BuildConjunction(const std::pair<int, bool>* first,
                                                        const std::pair<int, bool>* last) {
  Node r = Bdd::One();
  // The constant gets a reference as well, so that the loop can release r without asking what it
  // is.
  Bdd::Ref(r);
  for (const std::pair<int, bool>* l = first; l != last; ++l) {
    int v = l->first;
    if (l != first && (l - 1)->first == v) {
      // The same literal twice adds nothing.
      if ((l - 1)->second == l->second) continue;
      // An atom conjoined with its negation.
      Bdd::Deref(r);
      r = Bdd::Zero();
      Bdd::Ref(r);
      break;
    }
    Node next = Bdd::AndVar(v, l->second, r);
    Bdd::Deref(r);
    r = next;
  }
  return r;
}

// Sets result only when it returns true; on false the caller has to walk the tree.
bool PelkoBddCreator::ConjunctionOfLiterals(const PelkoParseTreeNode* root,
                                            const AtomIndexMap& atomToIndex, Node& result) {
  literals.clear();
  int found = CollectLiterals(root, currentAtoms, currentIndices.data(), lookup, atomToIndex,
                              literals, literalWork);
  if (found < 0) PelkoError("atomic query without a number ... exiting!\n");
  if (found == 0) return false;
  result = BuildConjunction(literals.data(), literals.data() + literals.size());
  return true;
}

// Runs on several threads at once, so it is const, only reads the shared tables, uses local
// scratch vectors and leaves the manager alone. Everything it finds is appended to out.
void PelkoBddCreator::Prepare(const std::vector<PelkoSubscription*>& subs, size_t begin,
                              size_t end, const AtomIndexMap& atomToIndex,
                              const AtomVector& indexToAtom, Prepared& out) const {
  std::vector<const PelkoParseTreeNode*> work;
  std::vector<const PelkoAtomicQuery*> own;
  for (size_t s = begin; s < end; ++s) {
    PelkoSubscription* sub = subs[s];
    const size_t atomFrom = out.atoms.size();
    signed char kind = 0;
    if (sub->GetAtomics() != nullptr) {
      for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) {
        int number = FindNumber(atom, lookup, atomToIndex);
        if (number < 0) kind = -1;
        // Stored even when the number is -1, so that atoms and indices stay parallel and the
        // offsets keep counting alike.
        out.atoms.push_back(&atom);
        out.indices.push_back(number);
      }
    }
    if (kind == 0 && sub->GetRoot() == nullptr) kind = -2;
    if (kind == 0) {
      own.assign(out.atoms.begin() + (std::ptrdiff_t)atomFrom, out.atoms.end());
      int found = CollectLiterals(sub->GetRoot(), own, out.indices.data() + atomFrom, lookup,
                                  atomToIndex, out.literals, work);
      // A leaf without a number stops the broker once it is built.
      kind = found < 0 ? (signed char)-1 : (signed char)found;
    }
    // Entered only if each atom has a number, as the numbers index the implication tables below.
    if (kind >= 0) {
      const size_t m = out.atoms.size() - atomFrom;
      const PelkoAtomicQuery* const* atoms = out.atoms.data() + atomFrom;
      const int* indices = out.indices.data() + atomFrom;
      for (size_t p = 0; p < m; ++p) {
        for (size_t q = p + 1; q < m; ++q) {
          if (!atoms[p]->Comparable(*atoms[q])) continue;
          const int i = indices[p], j = indices[q];
          // First what i says of j, then what j says of i: the same order in which
          // ApplyImplications restricts, so both routes perform the same steps.
          for (int pass = 0; pass < 2; ++pass) {
            const int from = pass == 0 ? i : j, to = pass == 0 ? j : i;
            int implies = -1;
            if (Implies(indexToAtom, from, to, 0))
              implies = 1;
            else if (Implies(indexToAtom, from, to, 1))
              implies = 0;
            if (implies < 0) continue;
            out.restrictions.push_back(from);
            out.restrictions.push_back(to);
            out.restrictions.push_back(implies);
          }
        }
      }
    }
    // Each subscription adds exactly one entry to these four vectors, failed or not, which lets
    // CreateBdds pair entry k with the k-th subscription of the run.
    out.kind.push_back(kind);
    out.atomEnd.push_back((uint32_t)out.atoms.size());
    out.literalEnd.push_back((uint32_t)out.literals.size());
    out.restrictionEnd.push_back((uint32_t)out.restrictions.size());
  }
}

// Copies the implication sets into one array with two rows per atom: row 2i for implies, row 2i +
// 1 for implies not. If atom 0 implies 3 and 5 and excludes 4, implAtoms starts 3, 5, 4 and
// implStart 0, 2, 3. A null set gives an empty row. Later changes to the sets do not show here.
void PelkoBddCreator::FlattenImplications(const AtomVector& indexToAtom) {
  implStart.clear();
  implAtoms.clear();
  implStart.reserve(2 * indexToAtom.size() + 1);
  implStart.push_back(0);
  for (const PelkoAtomicQuery& atom : indexToAtom) {
    for (const std::set<int>* s : {atom.GetImplies(), atom.GetImpliesNot()}) {
      if (s != nullptr) implAtoms.insert(implAtoms.end(), s->begin(), s->end());
      implStart.push_back((int)implAtoms.size());
    }
  }
}

// Kind 0 asks whether i implies j, kind 1 whether i implies not j. The flat copy is used only if
// its size fits the atom count; otherwise the sets in the atoms answer. The binary search works
// because each row was copied from an ordered set.
bool PelkoBddCreator::Implies(const AtomVector& indexToAtom, int i, int j, int kind) const {
  if (implStart.size() != 2 * indexToAtom.size() + 1)
    return Holds(kind == 0 ? indexToAtom[i].GetImplies() : indexToAtom[i].GetImpliesNot(), j);
  const int* first = implAtoms.data() + implStart[2 * i + kind];
  const int* last = implAtoms.data() + implStart[2 * i + kind + 1];
  return std::binary_search(first, last, j);
}

// Consumes the reference on input and returns a referenced result. For a subscription other than
// current it looks the numbers up itself; for current it takes the vectors already filled.
PelkoBddCreator::Node PelkoBddCreator::ApplyImplications(Node input, PelkoSubscription* sub,
                                                         const AtomIndexMap& atomToIndex,
                                                         const AtomVector& indexToAtom) {
  std::vector<int> ownIndices;
  std::vector<const PelkoAtomicQuery*> ownAtoms;
  if (sub != current) {
    SubscriptionAtoms(sub, lookup, atomToIndex, ownIndices);
    if (sub->GetAtomics() != nullptr)
      for (const PelkoAtomicQuery& atom : *sub->GetAtomics()) ownAtoms.push_back(&atom);
  }
  const std::vector<int>& atomIndices = sub == current ? currentIndices : ownIndices;
  const std::vector<const PelkoAtomicQuery*>& atoms = sub == current ? currentAtoms : ownAtoms;
  for (size_t p = 0; p < atomIndices.size(); ++p) {
    for (size_t q = p + 1; q < atomIndices.size(); ++q) {
      // Only atoms on one attribute with one type imply anything of each
      // other, so the sets are read for those pairs only.
      if (!atoms[p]->Comparable(*atoms[q])) continue;
      int i = atomIndices[p], j = atomIndices[q];
      if (Implies(indexToAtom, i, j, 0))
        input = RestrictWithImplication(input, i, j, true);
      else if (Implies(indexToAtom, i, j, 1))
        input = RestrictWithImplication(input, i, j, false);
      if (Implies(indexToAtom, j, i, 0))
        input = RestrictWithImplication(input, j, i, true);
      else if (Implies(indexToAtom, j, i, 1))
        input = RestrictWithImplication(input, j, i, false);
    }
  }
  return input;
}

// Gives up the reference on input and returns one on the result; in the early return it is the
// same one, so the caller must go on with the returned node. If i is x > 5 and j is x > 3, the
// care set drops the case of i true and j false. The result may differ from input there, but no
// value of x produces that case.
PelkoBddCreator::Node PelkoBddCreator::RestrictWithImplication(Node input, int i, int j,
                                                               bool implies) {
  // Where the diagram does not test both atoms, the care set allows every
  // value of the one missing, and the restriction is the diagram itself.
  if (!Bdd::TestsBoth(input, i, j)) return input;
  // (not x_i) or x_j, or (not x_i) or (not x_j).
  Node care = Bdd::VarImplication(i, j, implies);
  Node result = Bdd::Restrict(input, care);
  Bdd::Deref(input);
  Bdd::Deref(care);
  return result;
}

// The order is fixed: the first step groups the nodes by atom, the second uses up the grouping and
// fills nodeList, the third reads nodeList to find the roots. The manager nodes must stay alive
// throughout, since nodeList is addressed by their numbers.
void PelkoBddCreator::CreatePelkoBddNodeArray(AtomVector& indexToAtom,
                                              PelkoBddNode*& bddNodeArray,
                                              PelkoNodeSubs& nodeToSubs, int& bddNodeNum) {
  PelkoBddNodeMap nodeList;
  AssociateNodesWithAtomics(indexToAtom);
  CreateGlobalArray(indexToAtom, bddNodeArray, nodeList, bddNodeNum);
  CreateSubscriptionLists(bddNodeArray, nodeList, nodeToSubs, bddNodeNum);
}

void PelkoBddCreator::AssociateNodesWithAtomics(AtomVector& indexToAtom) {
  // Without diagrams no grouping is made, and CreateGlobalArray works from the atoms' own node
  // sets.
  if (adds.empty()) return;
  std::vector<Node> nodes;
  Bdd::Walk(adds, nodes);
  // By variable, then node number, kept here rather than in a set per atom:
  // the same nodes in the same order, without a tree node for each. The
  // numbers are visited in ascending order and dealt out by variable.
  atomNodesEnd.assign(indexToAtom.size(), 0);
  std::vector<char> found((size_t)Bdd::NodeLimit(), 0);
  for (Node n : nodes) {
    int v = Bdd::Var(n);
    if (v < 0 || v >= (int)indexToAtom.size())
      PelkoError("BDD node of an unknown atomic query ... exiting!\n");
    found[(size_t)n] = 1;
    ++atomNodesEnd[(size_t)v];
  }
  std::vector<int> fill(indexToAtom.size(), 0);
  // Counts become start positions here and end positions in the next line, which therefore has to
  // come second. Counts 2, 0, 3 give starts 0, 2, 2 and ends 2, 2, 5.
  for (size_t k = 1; k < fill.size(); ++k) fill[k] = fill[k - 1] + atomNodesEnd[k - 1];
  for (size_t k = 1; k < atomNodesEnd.size(); ++k) atomNodesEnd[k] += atomNodesEnd[k - 1];
  atomNodes.assign(nodes.size(), 0);
  for (size_t n = 0; n < found.size(); ++n)
    if (found[n]) atomNodes[(size_t)fill[(size_t)Bdd::Var((Node)n)]++] = (Node)n;
}

// Assigns index ranges from the last atom to the first, allocates the array and links the
// children. A child tests a later atom than its parent, so this order puts children in place
// before a parent asks for them. The array comes from new[] and passes to the caller.
void PelkoBddCreator::CreateGlobalArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                                        PelkoBddNodeMap& nodeList, int& bddNodeNum) {
  // Atom k's nodes, ascending: atomNodes[first(k), atomNodesEnd[k]), plus
  // any that its own node set holds.
  const bool grouped = atomNodesEnd.size() == indexToAtom.size();
  auto first = [&](int k) { return k == 0 ? 0 : atomNodesEnd[(size_t)k - 1]; };
  // Indices 0 and 1 belong to the constants.
  bddNodeNum = 2;
  for (int k = (int)indexToAtom.size() - 1; k >= 0; --k) {
    indexToAtom[k].AssignIndices(bddNodeNum);
    if (grouped) indexToAtom[k].ExtendIndices(bddNodeNum, atomNodesEnd[(size_t)k] - first(k));
  }
  if (!adds.empty()) {
    // Both constants count, used or not, so that queries reducing to a
    // constant agree with the walk.
    long addSize = Bdd::NodeCount(adds);
    if (addSize != bddNodeNum) {
      PelkoMessage("global array size : %d add size : %ld\n", bddNodeNum, addSize);
      PelkoError("global array size does not equal add size ... exiting!\n");
    }
  }
  bddNodeArray = new PelkoBddNode[bddNodeNum];
  // Maps a manager node number to its array element; null means no place yet, which the child test
  // below relies on.
  nodeList.assign((size_t)Bdd::NodeLimit(), nullptr);
  nodeList[Bdd::Zero()] = &bddNodeArray[0];
  nodeList[Bdd::One()] = &bddNodeArray[1];
  for (int k = (int)indexToAtom.size() - 1; k >= 0; --k) {
    indexToAtom[k].PutNodesInArray(bddNodeArray, nodeList);
    if (!grouped) continue;
    // The end index is inclusive and the grouped nodes fill the tail of the range: with end 9 and
    // 3 nodes they take 7, 8 and 9.
    int index = indexToAtom[k].GetEndIndex() - (atomNodesEnd[(size_t)k] - first(k)) + 1;
    for (int n = first(k); n < atomNodesEnd[(size_t)k]; ++n, ++index) {
      const Node d = atomNodes[(size_t)n], t = Bdd::High(d), e = Bdd::Low(d);
      if ((size_t)t >= nodeList.size() || (size_t)e >= nodeList.size() ||
          nodeList[(size_t)t] == nullptr || nodeList[(size_t)e] == nullptr)
        PelkoError("no global index for BDD child node ... exiting!\n");
      bddNodeArray[index].tChild = nodeList[(size_t)t];
      bddNodeArray[index].eChild = nodeList[(size_t)e];
      nodeList[(size_t)d] = &bddNodeArray[index];
    }
  }
  // Released once used, so that a grouping from this cycle is not taken for that of a later one.
  std::vector<Node>().swap(atomNodes);
  std::vector<int>().swap(atomNodesEnd);
}

// Turns each root into its array index by pointer difference and hands the pairs over in one go.
// Subscriptions with the same diagram share an index and still keep an entry each.
void PelkoBddCreator::CreateSubscriptionLists(PelkoBddNode*& bddNodeArray,
                                              PelkoBddNodeMap& nodeList, PelkoNodeSubs& nodeToSubs,
                                              int& bddNodeNum) {
  (void)bddNodeNum;
  std::vector<std::pair<int, PelkoSubscription*>> entries;
  entries.reserve(addToSubs.size());
  for (const std::pair<Node, PelkoSubscription*>& entry : addToSubs) {
    Node add = entry.first;
    if (add < 0 || (size_t)add >= nodeList.size() || nodeList[add] == nullptr)
      PelkoError("no global index for ADD node ... exiting!\n");
    entries.emplace_back((int)(nodeList[add] - bddNodeArray), entry.second);
  }
  nodeToSubs.Build(std::move(entries));
}

// Gives back the one reference per root that CreateBdds took. addToSubs names the same roots
// without references, so it is only emptied. The next CreateBdds will call Initialise again.
void PelkoBddCreator::Shutdown() {
  for (Node add : adds) Bdd::Deref(add);
  adds.clear();
  addToSubs.clear();
  lookup.Clear();
  initialised = false;
}

}  // namespace pelko
