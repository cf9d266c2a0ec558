/*
 * Matches publications against the current subscriptions, one full batch at a time. After the
 * semantics check, an endless loop extracts a batch, has MatchBatch evaluate it, queues the
 * resulting notifications and deletes the publications. Results are rows with one bit per
 * publication: an atom yields a row, and a node uses it to choose between the rows of its two
 * children, so one pass serves the whole batch. These rows live in the shared node array, which is
 * touched only while the database lock is held.
 */
#include "PelkoPubMatcher.h"

#include <bitset>
#include <string>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoBddNode.h"
#include "PelkoDatabase.h"
#include "PelkoDefaults.h"
#include "PelkoNotification.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUtil.h"

namespace {

typedef std::bitset<MATCH_BATCH_SIZE> Row;

// Character i of the text form stands for publication i of the batch.
Row RowFromText(const std::string& text) {
  // Starts all false, so "101" sets bits 0 and 2 and publications beyond the text count as not
  // matching.
  Row row;
  for (size_t i = 0; i < MATCH_BATCH_SIZE && i < text.size(); i++) row[i] = (text[i] == '1');
  return row;
}

}  // namespace

PelkoPubMatcher::PelkoPubMatcher(PelkoDatabase* db) : database(db) {}

void PelkoPubMatcher::Start() {
  if (database->GetMatchingSemantics() == "default") StartDefaultMatcher();
  // Reached only for other semantics, as StartDefaultMatcher does not return.
  PelkoError("unsupported matching semantics ... exiting!\n");
}

void PelkoPubMatcher::StartDefaultMatcher() {
  PelkoMessage("publication matcher started with default semantics ...\n");
  PelkoPublication* pubs[MATCH_BATCH_SIZE];
  std::list<PelkoNotification*> nots;
  for (;;) {
    for (int i = 0; i < MATCH_BATCH_SIZE; i++) pubs[i] = database->ExtractPub();
    MatchBatch(pubs, nots);
    QueueNotifications(nots);
    for (int i = 0; i < MATCH_BATCH_SIZE; i++) delete pubs[i];
  }
}

void PelkoPubMatcher::MatchBatch(PelkoPublication** pubs, std::list<PelkoNotification*>& nots) {
  PelkoDatabase::AttrMap* attributes = nullptr;
  PelkoDatabase::AtomVector* indexToAtom = nullptr;
  PelkoDatabase::SubList* subs = nullptr;
  PelkoBddNode* bddNodeArray = nullptr;
  PelkoDatabase::SubList* nodeToSubs = nullptr;
  int bddNodeNum = 0;
  const bool notify = database->GetNotify();
  const Row allTrue = Row().set(), allFalse;

  database->Lock();
  database->Read(&attributes, &indexToAtom, &subs, &bddNodeArray, &nodeToSubs, &bddNodeNum);
  // Slots 0 and 1 hold the constants false and true, so both must exist before they are written.
  if (bddNodeNum > 1) {
    bddNodeArray[0].vals = allFalse;
    bddNodeArray[1].vals = allTrue;
    // Goes from the last atom to the first, because a node reads the rows its children must
    // already have received in this pass.
    for (int k = (int)indexToAtom->size() - 1; k >= 0; k--) {
      PelkoAtomicQuery& atom = (*indexToAtom)[k];
      const Row v =
          RowFromText(atom.EvaluateForPublications(pubs, MATCH_BATCH_SIZE, database));
      const int end = atom.GetEndIndex();
      for (int n = atom.GetStartIndex(); n <= end; n++) {
        PelkoBddNode& node = bddNodeArray[n];
        // Where the atom holds, the bit comes from tChild, otherwise from eChild. With v 0110,
        // tChild 0011 and eChild 0101, the result is 0010 | 0001 = 0011.
        node.vals = (node.tChild->vals & v) | (node.eChild->vals & ~v);
        if (notify && node.vals.any() && !nodeToSubs[n].empty())
          CreateNotifications(node.vals, pubs, nodeToSubs[n], nots);
      }
    }
    // A query that always holds has its root at the constant 1.
    if (notify && !nodeToSubs[1].empty())
      CreateNotifications(allTrue, pubs, nodeToSubs[1], nots);
  }
  database->Unlock();
}

void PelkoPubMatcher::CreateNotifications(const Row& vals, PelkoPublication** pubs,
                                          const std::list<PelkoSubscription*>& subs,
                                          std::list<PelkoNotification*>& nots) {
  for (int i = 0; i < MATCH_BATCH_SIZE; i++) {
    if (!vals[i]) continue;
    for (PelkoSubscription* s : subs) {
      // A publication stamped exactly at the expiry time still notifies.
      if (pubs[i]->GetTimeStamp() <= s->GetExpiryTime())
        nots.push_back(new PelkoNotification(pubs[i], s));
    }
  }
}

void PelkoPubMatcher::QueueNotifications(std::list<PelkoNotification*>& nots) {
  for (PelkoNotification* n : nots) database->InsertNot(n);
  nots.clear();
}
