// Publication matcher: evaluates every atom once per batch and walks the
// flattened node array bottom-up.
#ifndef PELKO_PUB_MATCHER_H
#define PELKO_PUB_MATCHER_H

#include <bitset>
#include <list>

#include "PelkoDefaults.h"

class PelkoDatabase;
class PelkoPublication;
class PelkoSubscription;
class PelkoNotification;

class PelkoPubMatcher {
 public:
  explicit PelkoPubMatcher(PelkoDatabase* database);

  // Never returns.
  void Start();
  void StartDefaultMatcher();

  // One pass over the current matching structures for one batch of
  // MATCH_BATCH_SIZE publications; takes and releases the database lock and
  // appends the notifications (when notification is on) to nots.
  void MatchBatch(PelkoPublication** pubs, std::list<PelkoNotification*>& nots);

  // vals[i] tells whether publication i of the batch matches subs.
  void CreateNotifications(const std::bitset<MATCH_BATCH_SIZE>& vals, PelkoPublication** pubs,
                           const std::list<PelkoSubscription*>& subs,
                           std::list<PelkoNotification*>& nots);
  void QueueNotifications(std::list<PelkoNotification*>& nots);

 private:
  PelkoDatabase* database;
};

#endif
