// Publication matcher: evaluates every atom once per batch and walks the
// flattened node array bottom-up.
#ifndef PELKO_PUB_MATCHER_H
#define PELKO_PUB_MATCHER_H

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace pelko {

class PelkoDatabase;
class PelkoPublication;
class PelkoSubscription;
class PelkoNotification;
class PelkoAtomicQueryIndex;
class PelkoAtomicQuery;
class PelkoBddNode;

// Publications in one match pass at most: the width of a node's bit row.
#define MATCH_ROW_WIDTH 64

class PelkoPubMatcher {
 public:
  explicit PelkoPubMatcher(PelkoDatabase* database);
  ~PelkoPubMatcher();

  // Never returns.
  void Start();
  void StartDefaultMatcher();

  // Takes the next publication, waiting while there is none, and then every
  // publication already waiting, up to MATCH_ROW_WIDTH in all; returns how
  // many it put in pubs.
  int TakeBatch(PelkoPublication** pubs);

  // One pass over the current matching structures for pubNum (at most
  // MATCH_ROW_WIDTH) publications; takes and releases the database lock and
  // appends the notifications (when notification is on) to nots, publication
  // by publication, in the order one-at-a-time passes would give.
  void MatchBatch(PelkoPublication** pubs, int pubNum, std::list<PelkoNotification*>& nots);

  void QueueNotifications(std::list<PelkoNotification*>& nots);

  // The bottom-up pass: nodeRows[n] bit p tells whether node n holds on
  // publication p; atomRows receives the atoms' rows.
  static void EvaluateNodes(PelkoAtomicQueryIndex& index,
                            const std::vector<PelkoAtomicQuery>& indexToAtom,
                            const PelkoBddNode* bddNodeArray, int bddNodeNum,
                            PelkoPublication* const* pubs, int pubNum,
                            std::vector<uint64_t>& atomRows, std::vector<uint64_t>& nodeRows);

 private:
  PelkoPubMatcher(const PelkoPubMatcher&) = delete;
  PelkoPubMatcher& operator=(const PelkoPubMatcher&) = delete;

  // Appends, for publication p, a notification per unexpired subscription.
  static void CreateNotifications(PelkoPublication* pub, const std::list<PelkoSubscription*>& subs,
                                  std::list<PelkoNotification*>& nots);

  PelkoDatabase* database;
  // Index of the atoms of the structures last seen, with what identifies
  // them: the vector's address, size and first atom's stamp.
  std::unique_ptr<PelkoAtomicQueryIndex> index;
  const void* indexedAtoms;
  size_t indexedSize;
  unsigned long long indexedStamp;
  std::vector<uint64_t> atomRows;
  std::vector<uint64_t> nodeRows;
  std::vector<std::pair<int, uint64_t>> hits;
};

}  // namespace pelko

#endif
