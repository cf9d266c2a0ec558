/*
 * Runs the matching loop: takes a batch of publications, evaluates the installed node array on the
 * whole batch, and queues a notification for each unexpired subscription whose query holds. Atoms
 * and nodes have 64-bit rows with one bit per publication, so a single pass over the nodes serves
 * the batch. MatchBatch holds the database lock from reading the structures until the
 * notifications are built. The atom index and the row vectors stay in the object for reuse by the
 * next batch.
 */
#include "PelkoPubMatcher.h"

#include <algorithm>
#include <string>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoAtomicQueryIndex.h"
#include "PelkoBddNode.h"
#include "PelkoDatabase.h"
#include "PelkoMatchStructures.h"
#include "PelkoNotification.h"
#include "PelkoNotifier.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUtil.h"

namespace pelko {

PelkoPubMatcher::PelkoPubMatcher(PelkoDatabase* db)
    : database(db), indexedAtoms(nullptr), indexedSize(0), indexedStamp(0) {}

// Defined here because the unique_ptr member needs the complete PelkoAtomicQueryIndex, which the
// header only declares.
PelkoPubMatcher::~PelkoPubMatcher() {}

void PelkoPubMatcher::Start() {
  // StartDefaultMatcher loops forever, so the error below is reached only for other semantics.
  if (database->GetMatchingSemantics() == "default") StartDefaultMatcher();
  PelkoError("unsupported matching semantics ... exiting!\n");
}

void PelkoPubMatcher::StartDefaultMatcher() {
  PelkoMessage("publication matcher started with default semantics ...\n");
  PelkoPublication* pubs[MATCH_ROW_WIDTH];
  std::list<PelkoNotification*> nots;
  for (;;) {
    const int n = TakeBatch(pubs);
    MatchBatch(pubs, n, nots);
    QueueNotifications(nots);
    for (int i = 0; i < n; i++) delete pubs[i];
  }
}

// One lock and one wake-up of waiting publishers per batch.
int PelkoPubMatcher::TakeBatch(PelkoPublication** pubs) {
  return (int)database->ExtractPubs(pubs, MATCH_ROW_WIDTH);
}

void PelkoPubMatcher::MatchBatch(PelkoPublication** pubs, int pubNum,
                                 std::list<PelkoNotification*>& nots) {
  if (pubNum > MATCH_ROW_WIDTH) pubNum = MATCH_ROW_WIDTH;
  if (pubNum <= 0) return;
  const bool notify = database->GetNotify();
  // One bit per publication: 3 publications give 7. A full row is its own case because shifting a
  // 64-bit value by 64 is undefined.
  const uint64_t all = pubNum >= 64 ? ~0ull : (1ull << pubNum) - 1;

  database->Lock();
  const PelkoMatchStructures* installed = database->Read();
  const int bddNodeNum = installed != nullptr ? installed->bddNodeNum : 0;
  if (bddNodeNum > 1) {
    const PelkoMatchStructures::AtomVector* indexToAtom = &installed->indexToAtom;
    const PelkoBddNode* bddNodeArray = installed->bddNodeArray.get();
    const PelkoNodeSubs& nodeToSubs = installed->nodeToSubs;
    const unsigned long long stamp = indexToAtom->empty() ? 0 : (*indexToAtom)[0].GetStamp();
    // A new vector may get the address of a freed one, so size and first stamp are compared too.
    // indexedAtoms is only compared, never dereferenced.
    if (!index || indexedAtoms != indexToAtom || indexedSize != indexToAtom->size() ||
        indexedStamp != stamp) {
      index.reset(new PelkoAtomicQueryIndex(*indexToAtom, database->GetDefaultInt(),
                                            database->GetDefaultDbl(),
                                            database->GetDefaultStr()));
      indexedAtoms = indexToAtom;
      indexedSize = indexToAtom->size();
      indexedStamp = stamp;
    }
    EvaluateNodes(*index, *indexToAtom, bddNodeArray, bddNodeNum, pubs, pubNum, atomRows,
                  nodeRows);
    // Nodes by ascending index: atoms from the last to the first, and
    // within an atom by index.
    hits.clear();
    if (notify)
      for (const auto& root : nodeToSubs.Roots())
        if (root.first >= 2 && nodeRows[(size_t)root.first] != 0 && !root.second.empty())
          hits.push_back({root.first, nodeRows[(size_t)root.first]});
    if (notify) {
      // A query that always holds has its root at the constant 1.
      if (!nodeToSubs[1].empty()) hits.push_back({1, all});
      for (int p = 0; p < pubNum; p++) {
        const uint64_t bit = 1ull << p;
        for (const auto& h : hits)
          if (h.second & bit) CreateNotifications(pubs[p], nodeToSubs[h.first], nots);
      }
    }
  }
  database->Unlock();
}

// A node's children must be the constants 0 and 1, belong to a later atom, or come earlier in the
// same atom's range. Their rows are read unchecked, and resize keeps values from the previous
// batch, so a wrong order would read stale bits.
void PelkoPubMatcher::EvaluateNodes(PelkoAtomicQueryIndex& index,
                                    const std::vector<PelkoAtomicQuery>& indexToAtom,
                                    const PelkoBddNode* bddNodeArray, int bddNodeNum,
                                    PelkoPublication* const* pubs, int pubNum,
                                    std::vector<uint64_t>& atomRows,
                                    std::vector<uint64_t>& nodeRows) {
  const uint64_t all = pubNum >= 64 ? ~0ull : (1ull << pubNum) - 1;
  index.Evaluate(pubs, pubNum, atomRows);
  // Rows 0 and 1 are written unconditionally, so there must be room for both even with fewer
  // nodes.
  nodeRows.resize((size_t)std::max(bddNodeNum, 2));
  nodeRows[0] = 0;
  nodeRows[1] = all;
  for (int k = (int)indexToAtom.size() - 1; k >= 0; k--) {
    const PelkoAtomicQuery& atom = indexToAtom[(size_t)k];
    const uint64_t v = atomRows[(size_t)k];
    const int end = atom.GetEndIndex();
    for (int n = atom.GetStartIndex(); n <= end; n++) {
      const PelkoBddNode& node = bddNodeArray[n];
      const uint64_t t = nodeRows[(size_t)(node.tChild - bddNodeArray)];
      const uint64_t e = nodeRows[(size_t)(node.eChild - bddNodeArray)];
      // Picks t where the atom holds and e elsewhere, for all publications at once: v = 011, t =
      // 101, e = 110 gives 001 | 100 = 101.
      nodeRows[(size_t)n] = (t & v) | (e & ~v);
    }
  }
}

void PelkoPubMatcher::CreateNotifications(PelkoPublication* pub,
                                          const std::list<PelkoSubscription*>& subs,
                                          std::list<PelkoNotification*>& nots) {
  for (PelkoSubscription* s : subs) {
    // The expiry time is inclusive: with expiry 100, a publication stamped 100 still notifies and
    // one stamped 101 does not.
    if (pub->GetTimeStamp() <= s->GetExpiryTime()) nots.push_back(new PelkoNotification(pub, s));
  }
}

void PelkoPubMatcher::QueueNotifications(std::list<PelkoNotification*>& nots) {
  PelkoNotifier::Queue(database, nots);
  // Drops the pointers without deleting the notifications, so the list that the matching loop
  // reuses starts the next batch empty.
  nots.clear();
}

}  // namespace pelko
