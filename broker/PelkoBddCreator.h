// Builds one diagram per subscription in one shared kernel and flattens all
// of them into one node array grouped by atom: node 0 is false, node 1 true,
// then the nodes of the last atom down to atom 0, every child at a lower
// index than its parent.
//
// Use per update cycle: Initialise, CreateBdds, CreatePelkoBddNodeArray,
// Shutdown. The implication sets of the atoms are read by CreateBdds; only
// pairs of atoms of one subscription are used, and ComputeImplications fills
// exactly those.
#ifndef PELKO_BDD_CREATOR_H
#define PELKO_BDD_CREATOR_H

#include <cstddef>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoBddManager.h"
#include "PelkoBddNode.h"

class PelkoSubscription;
class PelkoParseTreeNode;

class PelkoBddCreator {
 public:
  typedef std::list<PelkoSubscription*> SubList;
  typedef std::map<PelkoAtomicQuery, int> AtomIndexMap;
  typedef std::vector<PelkoAtomicQuery> AtomVector;
  typedef PelkoBddManager::Node Node;

  PelkoBddCreator();
  ~PelkoBddCreator() {}
  PelkoBddCreator(const PelkoBddCreator&) = delete;
  PelkoBddCreator& operator=(const PelkoBddCreator&) = delete;

  // Records, on the atoms of indexToAtom, the implications between every two
  // atoms of one subscription, in both directions (what CreateBdds reads).
  static void ComputeImplications(const SubList& subs, const AtomIndexMap& atomToIndex,
                                  AtomVector& indexToAtom);

  void Initialise();
  // One diagram per subscription, from its parse tree and atom set.
  void CreateBdds(const SubList& subs, const AtomIndexMap& atomToIndex,
                  AtomVector& indexToAtom);
  // Allocates bddNodeArray (new[] of bddNodeNum nodes) and nodeToSubs (new[]
  // of bddNodeNum lists); leaves each atom's index range in indexToAtom and
  // its node set filled (free it with FreeBddNodes before Shutdown).
  void CreatePelkoBddNodeArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                               SubList*& nodeToSubs, int& bddNodeNum);
  // Releases every diagram of the cycle.
  void Shutdown();

  Node CreateBddWithImplications(PelkoSubscription* sub, const AtomIndexMap& atomToIndex,
                                 const AtomVector& indexToAtom);
  Node CreateBddWithoutImplications(const PelkoParseTreeNode* root,
                                    const AtomIndexMap& atomToIndex);
  Node ApplyImplications(Node input, PelkoSubscription* sub, const AtomIndexMap& atomToIndex,
                         const AtomVector& indexToAtom);
  Node RestrictWithImplication(Node input, int i, int j, bool implies);

  // Atom numbers by hash, equal to atomToIndex but cheaper to consult for
  // every atom of every subscription.
  struct AtomHash {
    size_t operator()(const PelkoAtomicQuery* a) const;
  };
  // Equivalent in the atom order.
  struct AtomSame {
    bool operator()(const PelkoAtomicQuery* a, const PelkoAtomicQuery* b) const;
  };
  typedef std::unordered_map<const PelkoAtomicQuery*, int, AtomHash, AtomSame> AtomLookup;

 private:
  static void BuildLookup(const AtomVector& indexToAtom, AtomLookup& lookup);
  static int Number(const PelkoAtomicQuery& atom, const AtomLookup& lookup,
                    const AtomIndexMap& atomToIndex);
  static void SubscriptionAtoms(PelkoSubscription* sub, const AtomLookup& lookup,
                                const AtomIndexMap& atomToIndex, std::vector<int>& indices);
  // The number of an atom of the subscription being built.
  int LeafNumber(const PelkoAtomicQuery& atom, const AtomIndexMap& atomToIndex) const;

  void AssociateNodesWithAtomics(AtomVector& indexToAtom);
  void CreateGlobalArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                         PelkoBddNodeMap& nodeList, int& bddNodeNum);
  void CreateSubscriptionLists(PelkoBddNode*& bddNodeArray, PelkoBddNodeMap& nodeList,
                               SubList*& nodeToSubs, int& bddNodeNum);

  bool initialised;
  std::list<Node> adds;
  std::map<Node, SubList> addToSubs;
  // Built by CreateBdds for the cycle's atoms.
  AtomLookup lookup;
  // The atoms of the subscription being built and their numbers, so that
  // its leaves are found among a few atoms rather than all.
  PelkoSubscription* current;
  std::vector<const PelkoAtomicQuery*> currentAtoms;
  std::vector<int> currentIndices;
  // Work lists of the tree walk, kept between subscriptions.
  std::vector<std::pair<const PelkoParseTreeNode*, bool>> walkWork;
  std::vector<Node> walkResults;
};

#endif
