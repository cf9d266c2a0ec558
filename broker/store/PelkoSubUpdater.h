// Subscription updater: makes the matching structures from the store and
// the queues at each cycle and swaps the new set into the database. Each
// text's parse and diagram are kept across cycles, so a cycle measures and
// builds only what is new and lays the node array out from the rest. The
// store operations (the two copies "<base>-1" and "<base>-2") live in
// PelkoSubStore.cpp.
#ifndef PELKO_SUB_UPDATER_H
#define PELKO_SUB_UPDATER_H

#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelko {

class PelkoDatabase;
class PelkoParseTreeNode;
class PelkoSubscription;
class PelkoAtomicQuery;
class PelkoBddCreator;
struct PelkoOwnDiagram;

class PelkoSubUpdater {
 public:
  typedef std::list<PelkoSubscription*> SubList;
  typedef std::map<std::string, int> AttrMap;
  typedef std::set<PelkoAtomicQuery> AtomSet;
  typedef std::map<PelkoAtomicQuery, int> AtomIndexMap;
  typedef std::vector<PelkoAtomicQuery> AtomVector;

  explicit PelkoSubUpdater(PelkoDatabase* database);
  ~PelkoSubUpdater();
  PelkoSubUpdater(const PelkoSubUpdater&) = delete;
  PelkoSubUpdater& operator=(const PelkoSubUpdater&) = delete;

  // The update loop; never returns.
  void Start();
  // One cycle taking exactly the given numbers of queued items.
  void UpdateSubscriptions(unsigned pendingSubNum, unsigned pendingUnsubNum);

  // Store. Opens the copy to read, or null when there is none. With both
  // copies present it keeps the newer one when it reads completely, else the
  // older, and removes the other. An existing copy that cannot be opened is
  // fatal.
  FILE* GetCurrSubFileToRead();
  // Removes the temporary copies that a stopped write left beside the
  // store: no complete copy refers to one.
  void RemoveStaleTemporaries();
  // Chooses the name that does not exist (the first copy preferred) and
  // stores it in name; opens a new temporary file beside it for writing and
  // stores its name in tempName. Null when it cannot be made.
  FILE* GetCurrSubFileToWrite(std::string& name, std::string& tempName);
  // After a complete write of the copy written: removes the other copy.
  void RemoveOldCurrSubFile(const std::string& written);
  void GetSubscriptionsFromFile(SubList& subs, const std::set<std::string>& unsubs,
                                AttrMap& attributes, AtomSet& atomics);
  void PutSubscriptionsToFile(const SubList& subs);

  // Steps of a cycle.
  void GetUnsubscriptionsFromQueue(std::set<std::string>& unsubs, unsigned pendingUnsubNum);
  void GetSubscriptionsFromQueue(SubList& subs, unsigned pendingSubNum,
                                 const std::set<std::string>& unsubs, AttrMap& attributes,
                                 AtomSet& atomics);
  // False when some attribute of subAttributes has another type in attributes.
  bool CheckAttributeTypeConflict(const AttrMap& attributes, const AttrMap& subAttributes);
  void UpdateAttributes(AttrMap& attributes, const AttrMap& subAttributes);
  void UpdateAtomicQueries(AtomSet& atomics, const AtomSet* subAtomics);
  // Adds the atoms of all of subs to atomics in one pass: the same set as
  // UpdateAtomicQueries over subs in order.
  void MergeAtomicQueries(AtomSet& atomics, const SubList& subs);
  // The distinct atoms of subs, appended to indexToAtom in atom order:
  // what ConstructAtomIndexMaps makes of the set MergeAtomicQueries gives.
  void NumberAtomicQueries(const SubList& subs, AtomVector& indexToAtom);
  void ConstructAtomIndexMaps(const AtomSet& atomics, AtomIndexMap& atomToIndex,
                              AtomVector& indexToAtom);
  // Records the implications between the atoms of each subscription.
  void ComputeImplications(const SubList& subs, AtomIndexMap& atomToIndex,
                           AtomVector& indexToAtom);
  void FreeSubscriptionStrings(SubList& subs);
  void FreeSubscriptionParseTrees(SubList& subs);
  void FreeSubscriptionAtomics(SubList& subs);
  void FreeAtomicImplications(AtomVector& indexToAtom);
  void FreeBddNodes(AtomVector& indexToAtom);

  // Parses records[0, n) on several threads; false when any of them does
  // not parse.
  static bool ParseRecords(const std::vector<PelkoSubscription*>& records, size_t n);

  // Number of texts whose parse is kept for the next cycle.
  size_t KeptParseNum() const { return keptParses.size(); }

  // Names of the two store copies.
  std::string FirstCopyName() const;
  std::string SecondCopyName() const;

 private:
  // The admission test; appends sub to subs or deletes it.
  void AdmitSubscription(PelkoSubscription* sub, unsigned long now, SubList& subs,
                         const std::set<std::string>& unsubs, AttrMap& attributes,
                         AtomSet& atomics);
  // Whether the subscription's diagram stays within the node budget of one
  // subscription and, with the ones admitted before it, of the cycle; says
  // why when it does not.
  bool FitsNodeBudgets(PelkoSubscription* sub);
  // True when the named copy holds its count of records that all read and
  // parse; with lastNewline, also the newline that ends the last record.
  bool CopyReadsCompletely(const std::string& name, bool lastNewline);

  // What parsing one text gives, and the size of its diagram built alone.
  struct KeptParse {
    PelkoParseTreeNode* root;
    std::set<PelkoAtomicQuery>* atomics;
    AttrMap attributes;
    long diagramNodes;
    std::shared_ptr<const PelkoOwnDiagram> diagram;
    // The last cycle that lent or kept it.
    unsigned long cycle;
  };
  static void FreeKeptParse(KeptParse& kept);
  // Keeps the parse of every text of subs that is not kept yet, lending it
  // back to its subscription, and marks the kept texts of subs as used by
  // this cycle (lent ones were marked when lent). Runs while the texts are
  // still there.
  void KeepParses(const SubList& subs);
  // Frees the kept parses that this cycle neither lent nor kept.
  void DropUnusedParses();
  // Whether a cycle with these queue lengths would change nothing.
  bool NothingToUpdate(unsigned pendingSubNum, unsigned pendingUnsubNum) const;

  PelkoDatabase* database;
  // Parses of the texts the last cycle admitted, by text. The store holds
  // those texts, so the next cycle lends them to the records it reads
  // instead of parsing and measuring them again.
  std::unordered_map<std::string, KeptParse> keptParses;
  unsigned long keepCycle;
  // While set, admission leaves the atoms to one NumberAtomicQueries pass.
  bool deferAtomMerge;
  // Diagram nodes of the subscriptions admitted in this cycle.
  long cycleNodes;
  // Builds single diagrams to measure them.
  PelkoBddCreator* sizer;
  // Whether a cycle has installed structures, and the earliest expiry time
  // among their subscriptions: until then, a cycle with nothing queued
  // would build the same structures and write the same store.
  bool installed;
  uint32_t earliestExpiry;
};

}  // namespace pelko

#endif
