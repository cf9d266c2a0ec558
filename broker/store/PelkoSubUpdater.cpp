#include "PelkoSubUpdater.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PelkoAssert.h"
#include "PelkoAtomicQuery.h"
#include "PelkoBddCreator.h"
#include "PelkoDatabase.h"
#include "PelkoMatchStructures.h"
#include "PelkoParallel.h"
#include "PelkoParseTreeNode.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "PelkoUtil.h"

namespace pelko {

PelkoSubUpdater::PelkoSubUpdater(PelkoDatabase* db)
    : database(db), keepCycle(0), deferAtomMerge(false), cycleNodes(0),
      sizer(new PelkoBddCreator()), installed(false), earliestExpiry(0) {}

PelkoSubUpdater::~PelkoSubUpdater() {
  for (auto& kept : keptParses) FreeKeptParse(kept.second);
  delete sizer;
}

void PelkoSubUpdater::FreeKeptParse(KeptParse& kept) {
  if (kept.root != nullptr) {
    kept.root->DeleteTree();
    delete kept.root;
  }
  delete kept.atomics;
  kept.root = nullptr;
  kept.atomics = nullptr;
  kept.diagram.reset();
}

void PelkoSubUpdater::KeepParses(const SubList& subs) {
  keptParses.reserve(subs.size());
  for (PelkoSubscription* sub : subs) {
    // A lent parse was marked when it was lent.
    if (sub->HoldsLentParse()) continue;
    if (sub->GetSub() == nullptr || sub->GetRoot() == nullptr) continue;
    auto slot = keptParses.try_emplace(*sub->GetSub());
    KeptParse& kept = slot.first->second;
    if (slot.second) {
      // A text not kept yet: its parse moves here and is lent back.
      kept.attributes = sub->GetAttributes();
      kept.diagramNodes = sub->GetDiagramNodes();
      kept.diagram = sub->GetDiagram();
      sub->ReleaseParse(kept.root, kept.atomics);
      sub->LendParse(kept.root, kept.atomics, nullptr);
    }
    kept.cycle = keepCycle;
  }
}

void PelkoSubUpdater::DropUnusedParses() {
  for (auto it = keptParses.begin(); it != keptParses.end();) {
    if (it->second.cycle == keepCycle) {
      ++it;
      continue;
    }
    FreeKeptParse(it->second);
    it = keptParses.erase(it);
  }
}

bool PelkoSubUpdater::NothingToUpdate(unsigned pendingSubNum, unsigned pendingUnsubNum) const {
  if (!installed || pendingSubNum != 0 || pendingUnsubNum != 0) return false;
  // A subscription is dropped once its expiry time has passed.
  return (uint32_t)time(nullptr) <= earliestExpiry;
}

void PelkoSubUpdater::Start() {
  PelkoMessage("subscription updater started ...\n");
  RemoveStaleTemporaries();
  UpdateSubscriptions(0, 0);
  PelkoMessage("subscription database initialised ...\n");
  const int interval = database->GetSubUpdateInterval();
  const unsigned minSub = (unsigned)database->GetMinSubUpdate();
  const unsigned minUnsub = (unsigned)database->GetMinUnsubUpdate();
  for (;;) {
    if (interval > 0) sleep((unsigned)interval);
    const unsigned s = database->GetSubQLen();
    const unsigned u = database->GetUnsubQLen();
    if (s < minSub || u < minUnsub) continue;
    PelkoMessage("beginning subscription update ...\n");
    if (NothingToUpdate(s, u)) {
      // Without an interval, an idle updater still gives the processor up.
      if (interval <= 0) usleep(10000);
    } else {
      UpdateSubscriptions(s, u);
    }
    PelkoMessage("subscription update completed ...\n");
  }
}

void PelkoSubUpdater::UpdateSubscriptions(unsigned pendingSubNum, unsigned pendingUnsubNum) {
  std::set<std::string> unsubs;
  GetUnsubscriptionsFromQueue(unsubs, pendingUnsubNum);

  std::unique_ptr<PelkoMatchStructures> next(new PelkoMatchStructures());
  AttrMap& attributes = next->attributes;
  AtomVector& indexToAtom = next->indexToAtom;
  SubList& subs = next->subs;
  AtomSet atomics;
  AtomIndexMap atomToIndex;

  ++keepCycle;
  cycleNodes = 0;
  deferAtomMerge = true;
  GetSubscriptionsFromFile(subs, unsubs, attributes, atomics);
  GetSubscriptionsFromQueue(subs, pendingSubNum, unsubs, attributes, atomics);
  deferAtomMerge = false;
  PutSubscriptionsToFile(subs);
  KeepParses(subs);
  FreeSubscriptionStrings(subs);

  // The atoms numbered straight from the subscriptions, in atom order: the
  // numbering of ConstructAtomIndexMaps over their merged set. Numbers are
  // found through the creator's table, so atomToIndex stays empty.
  NumberAtomicQueries(subs, indexToAtom);

  // Every admitted diagram was built when its subscription was measured, so
  // the array is laid out from those; only when one is missing are all of
  // them built again.
  PelkoBddCreator bddCreator;
  PelkoBddNode* bddNodeArray = nullptr;
  if (bddCreator.ArrayFromOwnDiagrams(subs, indexToAtom, bddNodeArray, next->nodeToSubs,
                                      next->bddNodeNum)) {
    next->bddNodeArray.reset(bddNodeArray);
    FreeSubscriptionParseTrees(subs);
    FreeSubscriptionAtomics(subs);
    DropUnusedParses();
  } else {
    ComputeImplications(subs, atomToIndex, indexToAtom);
    bddCreator.Initialise();
    bddCreator.CreateBdds(subs, atomToIndex, indexToAtom);

    FreeSubscriptionParseTrees(subs);
    FreeSubscriptionAtomics(subs);
    DropUnusedParses();
    FreeAtomicImplications(indexToAtom);

    bddCreator.CreatePelkoBddNodeArray(indexToAtom, bddNodeArray, next->nodeToSubs,
                                       next->bddNodeNum);
    next->bddNodeArray.reset(bddNodeArray);
    FreeBddNodes(indexToAtom);
    bddCreator.Shutdown();
  }

  earliestExpiry = UINT32_MAX;
  for (const PelkoSubscription* sub : next->subs)
    earliestExpiry = std::min(earliestExpiry, sub->GetExpiryTime());
  installed = true;
  database->AtomicallyUpdate(std::move(next));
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
  const unsigned long now = (unsigned long)(uint32_t)time(nullptr);
  for (unsigned i = 0; i < pendingSubNum; i++)
    AdmitSubscription(database->ExtractSub(), now, subs, unsubs, attributes, atomics);
}

void PelkoSubUpdater::AdmitSubscription(PelkoSubscription* sub, unsigned long now, SubList& subs,
                                        const std::set<std::string>& unsubs,
                                        AttrMap& attributes, AtomSet& atomics) {
  if ((unsigned long)sub->GetExpiryTime() < now || unsubs.count(sub->GetId()) != 0) {
    delete sub;
    return;
  }
  if (!CheckAttributeTypeConflict(attributes, sub->GetAttributes())) {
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
  // A lent parse comes with its size, measured against the same budget.
  long nodes = sub->GetDiagramNodes();
  if (nodes < 0) {
    nodes = sizer->DiagramSize(sub, budget);
    sub->SetDiagramNodes(nodes);
  }
  if (nodes > budget) {
    PelkoMessage("subscription %s dropped: its diagram passes %ld nodes ...\n",
                 sub->GetId().c_str(), budget);
    return false;
  }
  const long cycleBudget = database->GetMaxCycleNodes();
  if (cycleNodes + nodes > cycleBudget) {
    PelkoMessage("subscription %s dropped: the diagrams of this update pass %ld nodes ...\n",
                 sub->GetId().c_str(), cycleBudget);
    return false;
  }
  const long long memory = (long long)database->GetMaxDiagramMemory() << 20;
  if ((long long)(cycleNodes + nodes) * DIAGRAM_BYTES_PER_NODE > memory) {
    PelkoMessage("subscription %s dropped: the diagrams of all subscriptions pass %d MiB ...\n",
                 sub->GetId().c_str(), database->GetMaxDiagramMemory());
    return false;
  }
  cycleNodes += nodes;
  return true;
}

bool PelkoSubUpdater::CheckAttributeTypeConflict(const AttrMap& attributes,
                                                 const AttrMap& subAttributes) {
  for (const auto& attr : subAttributes) {
    auto known = attributes.find(attr.first);
    if (known != attributes.end() && known->second != attr.second) return false;
  }
  return true;
}

void PelkoSubUpdater::UpdateAttributes(AttrMap& attributes, const AttrMap& subAttributes) {
  for (const auto& attr : subAttributes) attributes[attr.first] = attr.second;
}

void PelkoSubUpdater::UpdateAtomicQueries(AtomSet& atomics, const AtomSet* subAtomics) {
  if (subAtomics != nullptr) atomics.insert(subAtomics->begin(), subAtomics->end());
}

namespace {

// Hash and equality of atoms consistent with their order: atoms that neither
// precedes are equal and hash alike.
struct AtomPtrHash {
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
    return !(*a < *b) && !(*b < *a);
  }
};

}  // namespace

// Sorts distinct atoms by the atom order: name, type, operator, constant.
// The names are ranked first, so that most comparisons read only a small key
// held here rather than the atoms.
static void SortInAtomOrder(std::vector<const PelkoAtomicQuery*>& atoms) {
  std::unordered_map<std::string, int> names;
  for (const PelkoAtomicQuery* atom : atoms) names.emplace(atom->GetVar(), 0);
  std::vector<const std::string*> sorted;
  sorted.reserve(names.size());
  for (const auto& name : names) sorted.push_back(&name.first);
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (size_t k = 0; k < sorted.size(); ++k) names[*sorted[k]] = (int)k;
  struct Key {
    int name;
    unsigned char type, op;
    // 0 no constant, 1 a constant (then num, or str for a string).
    unsigned char hasVal;
    double num;
    int inum;
    const std::string* str;
    const PelkoAtomicQuery* atom;
  };
  std::vector<Key> keys;
  keys.reserve(atoms.size());
  for (const PelkoAtomicQuery* atom : atoms) {
    Key k;
    k.name = names[atom->GetVar()];
    k.type = atom->GetType();
    k.op = atom->GetOp();
    const void* v = atom->GetVal();
    k.hasVal = v != nullptr;
    k.num = 0;
    k.inum = 0;
    k.str = nullptr;
    if (v != nullptr) {
      if (k.type == ATTR_TYPE_INT) k.inum = *static_cast<const int*>(v);
      else if (k.type == ATTR_TYPE_DBL) k.num = *static_cast<const double*>(v);
      else if (k.type == ATTR_TYPE_STR) k.str = static_cast<const std::string*>(v);
    }
    k.atom = atom;
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.type != b.type) return a.type < b.type;
    if (a.op != b.op) return a.op < b.op;
    if (!a.hasVal || !b.hasVal) return a.hasVal < b.hasVal;
    switch (a.type) {
      case ATTR_TYPE_INT: return a.inum < b.inum;
      case ATTR_TYPE_DBL: return a.num < b.num;
      case ATTR_TYPE_STR: return a.str->compare(*b.str) < 0;
      default: return false;
    }
  });
  for (size_t k = 0; k < keys.size(); ++k) atoms[k] = keys[k].atom;
}

// The distinct atoms of subs in atom order, each the first of its class in
// admission order, as repeated inserts into a set keep.
static void DistinctAtoms(const PelkoSubUpdater::SubList& subs,
                          std::vector<const PelkoAtomicQuery*>& distinct) {
  // The atoms and their hashes in admission order, hashed on several
  // threads; then open-addressing tables of (hash, atom) slots that double
  // when half full keep the first of each class.
  std::vector<const PelkoSubscription*> order;
  std::vector<size_t> firstAtom(1, 0);
  for (const PelkoSubscription* sub : subs) {
    const PelkoSubUpdater::AtomSet* subAtomics = sub->GetAtomics();
    if (subAtomics == nullptr || subAtomics->empty()) continue;
    order.push_back(sub);
    firstAtom.push_back(firstAtom.back() + subAtomics->size());
  }
  typedef std::pair<size_t, const PelkoAtomicQuery*> Slot;
  std::vector<Slot> all(firstAtom.back());
  PelkoParallelChunks(order.size(), 2048, [&](size_t begin, size_t end) {
    const AtomPtrHash hash;
    for (size_t k = begin; k < end; ++k) {
      size_t at = firstAtom[k];
      for (const PelkoAtomicQuery& atom : *order[k]->GetAtomics())
        all[at++] = Slot(Mix(hash(&atom)), &atom);
    }
  });
  // Equal atoms hash alike, so the atoms split by hash into shards that
  // share no class; each shard keeps the first of each of its classes, on
  // its own thread.
  const size_t kShards = 8;
  std::vector<std::vector<const PelkoAtomicQuery*>> firsts(kShards);
  PelkoParallelChunks(kShards, 1, [&](size_t begin, size_t end) {
    const AtomPtrEqual equal;
    for (size_t shard = begin; shard < end; ++shard) {
      std::vector<Slot> slots(1024, Slot(0, nullptr));
      size_t mask = slots.size() - 1;
      size_t used = 0;
      auto place = [&](std::vector<Slot>& table, const Slot& slot) -> Slot& {
        size_t at = slot.first & mask;
        while (table[at].second != nullptr &&
               (table[at].first != slot.first || !equal(table[at].second, slot.second)))
          at = (at + 1) & mask;
        return table[at];
      };
      for (const Slot& slot : all) {
        if ((slot.first >> 56) % kShards != shard) continue;
        Slot& found = place(slots, slot);
        if (found.second != nullptr) continue;
        found = slot;
        firsts[shard].push_back(slot.second);
        if (2 * ++used < slots.size()) continue;
        std::vector<Slot> larger(2 * slots.size(), Slot(0, nullptr));
        mask = larger.size() - 1;
        for (const Slot& old : slots)
          if (old.second != nullptr) place(larger, old) = old;
        slots.swap(larger);
      }
    }
  });
  for (const std::vector<const PelkoAtomicQuery*>& found : firsts)
    distinct.insert(distinct.end(), found.begin(), found.end());
  // The classes are distinct, so the order is the same whatever order they
  // were found in.
  SortInAtomOrder(distinct);
}

void PelkoSubUpdater::MergeAtomicQueries(AtomSet& atomics, const SubList& subs) {
  std::vector<const PelkoAtomicQuery*> distinct;
  DistinctAtoms(subs, distinct);
  for (const PelkoAtomicQuery* atom : distinct) atomics.emplace_hint(atomics.end(), *atom);
}

void PelkoSubUpdater::NumberAtomicQueries(const SubList& subs, AtomVector& indexToAtom) {
  std::vector<const PelkoAtomicQuery*> distinct;
  DistinctAtoms(subs, distinct);
  indexToAtom.reserve(indexToAtom.size() + distinct.size());
  for (const PelkoAtomicQuery* atom : distinct) indexToAtom.push_back(*atom);
}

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

}  // namespace pelko
