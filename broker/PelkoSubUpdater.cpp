/*
 * Rebuilds the matching structures from the stored and newly queued subscriptions and hands them
 * to the database in one step. Each cycle first collects the unsubscriptions, then admits
 * subscriptions, merges their atoms into one ordered set, numbers them, and builds the diagrams
 * and the flat node array. Intermediate data is freed as soon as the last step that needs it is
 * done, so the order of calls in UpdateSubscriptions matters. The node count of the cycle and the
 * flag that defers atom merging are members shared between that method and the admission checks.
 */
#include "PelkoSubUpdater.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include "PelkoAssert.h"
#include "PelkoAtomicQuery.h"
#include "PelkoBddCreator.h"
#include "PelkoDatabase.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "PelkoUtil.h"

PelkoSubUpdater::PelkoSubUpdater(PelkoDatabase* db)
    : database(db), deferAtomMerge(false), cycleNodes(0), sizer(new PelkoBddCreator()) {}

PelkoSubUpdater::~PelkoSubUpdater() { delete sizer; }

void PelkoSubUpdater::Start() {
  PelkoMessage("subscription updater started ...\n");
  // With both counts zero nothing is taken from the queues, so this first build rests on the
  // stored subscriptions alone.
  UpdateSubscriptions(0, 0);
  PelkoMessage("subscription database initialised ...\n");
  const int interval = database->GetSubUpdateInterval();
  // Unsigned to match the queue lengths. A negative minimum would turn into a huge one: with a
  // 32-bit int, -1 becomes 4294967295.
  const unsigned minSub = (unsigned)database->GetMinSubUpdate();
  const unsigned minUnsub = (unsigned)database->GetMinUnsubUpdate();
  for (;;) {
    if (interval > 0) sleep((unsigned)interval);
    const unsigned s = database->GetSubQLen();
    const unsigned u = database->GetUnsubQLen();
    // Both queues must have reached their minimum. With minimums 10 and 1, 50 waiting
    // subscriptions and no unsubscription still mean no update; a minimum of 0 is always met.
    if (s < minSub || u < minUnsub) continue;
    PelkoMessage("beginning subscription update ...\n");
    UpdateSubscriptions(s, u);
    PelkoMessage("subscription update completed ...\n");
  }
}

// The two counts are lengths taken earlier, and exactly that many entries are extracted; later
// arrivals wait for another cycle.
void PelkoSubUpdater::UpdateSubscriptions(unsigned pendingSubNum, unsigned pendingUnsubNum) {
  std::set<std::string> unsubs;
  // Comes first because admission filters against this set.
  GetUnsubscriptionsFromQueue(unsubs, pendingUnsubNum);

  AttrMap* attributes = new AttrMap();
  AtomSet atomics;
  AtomIndexMap* atomToIndex = new AtomIndexMap();
  AtomVector* indexToAtom = new AtomVector();
  SubList* subs = new SubList();

  // The cycle's node budget starts afresh for each rebuild.
  cycleNodes = 0;
  // While this is set, AdmitSubscription leaves atomics alone; MergeAtomicQueries then fills it in
  // one go.
  deferAtomMerge = true;
  GetSubscriptionsFromFile(*subs, unsubs, *attributes, atomics);
  // Runs after the stored subscriptions, so attribute types already recorded in attributes take
  // precedence over those of queued ones.
  GetSubscriptionsFromQueue(*subs, pendingSubNum, unsubs, *attributes, atomics);
  deferAtomMerge = false;
  MergeAtomicQueries(atomics, *subs);
  // Must precede the freeing of the texts, since ClearSub leaves each subscription without one.
  PutSubscriptionsToFile(*subs);
  FreeSubscriptionStrings(*subs);

  ConstructAtomIndexMaps(atomics, *atomToIndex, *indexToAtom);
  PELKO_ASSERT(atomToIndex->size() == indexToAtom->size());
  ComputeImplications(*subs, *atomToIndex, *indexToAtom);

  PelkoBddCreator bddCreator;
  bddCreator.Initialise();
  bddCreator.CreateBdds(*subs, *atomToIndex, *indexToAtom);
  // The index map serves only the steps up to here; indexToAtom lives on and goes to the database.
  delete atomToIndex;

  FreeSubscriptionParseTrees(*subs);
  FreeSubscriptionAtomics(*subs);
  FreeAtomicImplications(*indexToAtom);

  PelkoBddNode* bddNodeArray = nullptr;
  SubList* nodeToSubs = nullptr;
  int bddNodeNum = 0;
  bddCreator.CreatePelkoBddNodeArray(*indexToAtom, bddNodeArray, nodeToSubs, bddNodeNum);
  // The atoms' diagram nodes may go only now that the flat array has been created.
  FreeBddNodes(*indexToAtom);
  bddCreator.Shutdown();

  // Everything passed here was allocated for this cycle and is not freed by this method, which
  // keeps no pointer to it afterwards.
  database->AtomicallyUpdate(attributes, indexToAtom, subs, bddNodeArray, nodeToSubs, bddNodeNum);
}

void PelkoSubUpdater::GetUnsubscriptionsFromQueue(std::set<std::string>& unsubs,
                                                  unsigned pendingUnsubNum) {
  for (unsigned i = 0; i < pendingUnsubNum; i++) {
    PelkoUnsubscription* unsub = database->ExtractUnsub();
    unsubs.insert(unsub->GetSubId());
    delete unsub;
  }
}

void PelkoSubUpdater::GetSubscriptionsFromQueue(SubList& subs, unsigned pendingSubNum,
                                                const std::set<std::string>& unsubs,
                                                AttrMap& attributes, AtomSet& atomics) {
  // Cut to 32 bits like the expiry times it is compared with; one reading serves the whole queue.
  const unsigned long now = (unsigned long)(uint32_t)time(nullptr);
  for (unsigned i = 0; i < pendingSubNum; i++)
    AdmitSubscription(database->ExtractSub(), now, subs, unsubs, attributes, atomics);
}

// Takes ownership of sub: it ends up either in subs or deleted. Shared state changes only after
// all checks have passed, so a dropped subscription leaves behind no attribute types, atoms or
// node count.
void PelkoSubUpdater::AdmitSubscription(PelkoSubscription* sub, unsigned long now, SubList& subs,
                                        const std::set<std::string>& unsubs,
                                        AttrMap& attributes, AtomSet& atomics) {
  // An expiry time equal to now is still admitted.
  if ((unsigned long)sub->GetExpiryTime() < now || unsubs.count(sub->GetId()) != 0) {
    delete sub;
    return;
  }
  if (!CheckAttributeTypeConflict(attributes, sub->GetAttributes())) {
    // The check only says that a conflict exists; this loop finds the first conflicting attribute
    // for the message.
    for (const auto& attr : sub->GetAttributes()) {
      auto known = attributes.find(attr.first);
      if (known != attributes.end() && known->second != attr.second) {
        PelkoMessage("subscription %s dropped: attribute %s has another type ...\n",
                     sub->GetId().c_str(), attr.first.c_str());
        break;
      }
    }
    delete sub;
    return;
  }
  // Last of the checks because success adds to cycleNodes; a later refusal would leave nodes
  // counted for a subscription that was dropped.
  if (!FitsNodeBudgets(sub)) {
    delete sub;
    return;
  }
  UpdateAttributes(attributes, sub->GetAttributes());
  if (!deferAtomMerge) UpdateAtomicQueries(atomics, sub->GetAtomics());
  subs.push_back(sub);
}

bool PelkoSubUpdater::FitsNodeBudgets(PelkoSubscription* sub) {
  const long budget = database->GetMaxDiagramNodes();
  // The budget is passed along, and any result above it means refusal.
  const long nodes = sizer->DiagramSize(sub, budget);
  if (nodes > budget) {
    PelkoMessage("subscription %s dropped: its diagram passes %ld nodes ...\n",
                 sub->GetId().c_str(), budget);
    return false;
  }
  const long cycleBudget = database->GetMaxCycleNodes();
  // With a cycle budget of 1000 and 900 nodes used, a diagram of 150 is refused and the count
  // stays at 900, so a later one of 100 still fits exactly.
  if (cycleNodes + nodes > cycleBudget) {
    PelkoMessage("subscription %s dropped: the diagrams of this update pass %ld nodes ...\n",
                 sub->GetId().c_str(), cycleBudget);
    return false;
  }
  cycleNodes += nodes;
  return true;
}

// Returns true when there is no conflict: attributes not yet known pass, while a known one with a
// different type gives false.
bool PelkoSubUpdater::CheckAttributeTypeConflict(const AttrMap& attributes,
                                                 const AttrMap& subAttributes) {
  for (const auto& attr : subAttributes) {
    auto known = attributes.find(attr.first);
    if (known != attributes.end() && known->second != attr.second) return false;
  }
  return true;
}

void PelkoSubUpdater::UpdateAttributes(AttrMap& attributes, const AttrMap& subAttributes) {
  // Cannot change a known type when called from AdmitSubscription, which has already ruled out
  // conflicts.
  for (const auto& attr : subAttributes) attributes[attr.first] = attr.second;
}

void PelkoSubUpdater::UpdateAtomicQueries(AtomSet& atomics, const AtomSet* subAtomics) {
  if (subAtomics != nullptr) atomics.insert(subAtomics->begin(), subAtomics->end());
}

namespace {

// Hash and equality of atoms consistent with their order: atoms that neither
// precedes are equal and hash alike.
struct AtomPtrHash {
  // GetVal yields an untyped pointer, so the type decides how the value is read. A missing value
  // and an unlisted type each get a fixed hash; such atoms may collide, and equality then tells
  // them apart.
  size_t operator()(const PelkoAtomicQuery* a) const {
    size_t h = std::hash<std::string>()(a->GetVar());
    h = h * 31 + a->GetType();
    h = h * 31 + a->GetOp();
    const void* v = a->GetVal();
    size_t hv = 0x9e3779b9u;
    if (v != nullptr) {
      switch (a->GetType()) {
        case ATTR_TYPE_INT:
          hv = std::hash<int>()(*static_cast<const int*>(v));
          break;
        case ATTR_TYPE_DBL: {
          double d = *static_cast<const double*>(v);
          if (d == 0.0) d = 0.0;  // -0.0 equals 0.0
          hv = std::hash<double>()(d);
          break;
        }
        case ATTR_TYPE_STR:
          hv = std::hash<std::string>()(*static_cast<const std::string*>(v));
          break;
        default:
          hv = 1;
          break;
      }
    }
    return h * 1000003u ^ hv;
  }
};

// Spreads the bits of a hash over the low ones that pick a slot.
size_t Mix(size_t h) {
  uint64_t x = h;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return (size_t)x;
}

struct AtomPtrEqual {
  bool operator()(const PelkoAtomicQuery* a, const PelkoAtomicQuery* b) const {
    // Uses only the atoms' own order, so it agrees with what std::set treats as duplicates.
    return !(*a < *b) && !(*b < *a);
  }
};

}  // namespace

void PelkoSubUpdater::MergeAtomicQueries(AtomSet& atomics, const SubList& subs) {
  // The first atom of each class in admission order, as repeated inserts
  // keep, found in an open-addressing table of (hash, atom) slots that
  // doubles when half full.
  typedef std::pair<size_t, const PelkoAtomicQuery*> Slot;
  // The size must stay a power of two, because the mask replaces a modulo. A null atom marks a
  // free slot.
  std::vector<Slot> slots(1024, Slot(0, nullptr));
  size_t mask = slots.size() - 1;
  std::vector<const PelkoAtomicQuery*> distinct;
  const AtomPtrHash hash;
  const AtomPtrEqual equal;
  // Returns the slot holding an equal atom, or the free one where it belongs. Probing wraps around
  // and ends because the table is never full. The mask is captured by reference and must fit the
  // table passed in.
  auto place = [&](std::vector<Slot>& table, const Slot& slot) -> Slot& {
    size_t at = slot.first & mask;
    while (table[at].second != nullptr &&
           (table[at].first != slot.first || !equal(table[at].second, slot.second)))
      at = (at + 1) & mask;
    return table[at];
  };
  for (const PelkoSubscription* sub : subs) {
    const AtomSet* subAtomics = sub->GetAtomics();
    if (subAtomics == nullptr) continue;
    for (const PelkoAtomicQuery& atom : *subAtomics) {
      Slot slot(Mix(hash(&atom)), &atom);
      // This reference points into slots and must not be used once the table has been replaced
      // below.
      Slot& found = place(slots, slot);
      if (found.second != nullptr) continue;
      found = slot;
      distinct.push_back(&atom);
      // Growth comes at half full: the 512th distinct atom in 1024 slots leads to 2048.
      if (2 * distinct.size() < slots.size()) continue;
      std::vector<Slot> larger(2 * slots.size(), Slot(0, nullptr));
      // Set before the entries move, since place reads it; the stored hashes spare hashing the
      // atoms again.
      mask = larger.size() - 1;
      for (const Slot& old : slots)
        if (old.second != nullptr) place(larger, old) = old;
      slots.swap(larger);
    }
  }
  // Sorted input lets each insertion below use the end of the set as its hint, avoiding a search.
  // The pointers refer to atoms inside the subscriptions, which must stay alive until they are
  // copied there.
  std::sort(distinct.begin(), distinct.end(),
            [](const PelkoAtomicQuery* a, const PelkoAtomicQuery* b) { return *a < *b; });
  for (const PelkoAtomicQuery* atom : distinct) atomics.emplace_hint(atomics.end(), *atom);
}

// Numbers the atoms from 0 in set order, so an atom's value in atomToIndex is its position in
// indexToAtom. Both containers hold their own copies.
void PelkoSubUpdater::ConstructAtomIndexMaps(const AtomSet& atomics, AtomIndexMap& atomToIndex,
                                             AtomVector& indexToAtom) {
  int k = 0;
  indexToAtom.reserve(atomics.size());
  for (const PelkoAtomicQuery& atom : atomics) {
    atomToIndex.emplace_hint(atomToIndex.end(), atom, k++);
    indexToAtom.push_back(atom);
  }
}

// The diagrams use only implications between two atoms of one subscription,
// so only those pairs are recorded: the same restrictions as over all pairs,
// at a cost linear in the number of subscriptions.
void PelkoSubUpdater::ComputeImplications(const SubList& subs, AtomIndexMap& atomToIndex,
                                          AtomVector& indexToAtom) {
  PelkoBddCreator::ComputeImplications(subs, atomToIndex, indexToAtom);
}

// Drops only the texts; id, notification address, port and expiry time remain for matching and
// notifying.
void PelkoSubUpdater::FreeSubscriptionStrings(SubList& subs) {
  for (PelkoSubscription* sub : subs) sub->ClearSub();
}

void PelkoSubUpdater::FreeSubscriptionParseTrees(SubList& subs) {
  for (PelkoSubscription* sub : subs) sub->FreeParseTree();
}

void PelkoSubUpdater::FreeSubscriptionAtomics(SubList& subs) {
  for (PelkoSubscription* sub : subs) sub->FreeAtomics();
}

void PelkoSubUpdater::FreeAtomicImplications(AtomVector& indexToAtom) {
  for (PelkoAtomicQuery& atom : indexToAtom) atom.FreeImplications();
}

void PelkoSubUpdater::FreeBddNodes(AtomVector& indexToAtom) {
  for (PelkoAtomicQuery& atom : indexToAtom) atom.FreeBddNodes();
}
