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
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoBddManager.h"
#include "PelkoBddNode.h"

namespace pelko {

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
  // Allocates bddNodeArray (new[] of bddNodeNum nodes) and fills nodeToSubs
  // with the roots; leaves each atom's index range in indexToAtom. The
  // nodes are grouped by atom inside the creator, so the atoms' own node
  // sets stay as they were (FreeBddNodes still frees them).
  void CreatePelkoBddNodeArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                               PelkoNodeSubs& nodeToSubs, int& bddNodeNum);
  // Releases every diagram of the cycle.
  void Shutdown();

  // The nodes of the subscription's diagram, built alone with its atoms
  // numbered in their own order, which is the order they keep among all the
  // atoms of a cycle: the diagram that the cycle builds for it. More than
  // budget when that diagram, or one built on the way to it, has more than
  // budget nodes; the build stops there. Counts internal nodes only. Within
  // the budget the diagram is kept on sub in its own form.
  long DiagramSize(PelkoSubscription* sub, long budget);

  // The node array of CreatePelkoBddNodeArray, laid out from the
  // subscriptions' own diagrams (DiagramSize keeps them) rather than built
  // again; equal nodes are shared, and an atom's nodes keep the order in
  // which they are first met. False, with nothing made, when a subscription
  // has no own diagram. Reads the subscriptions' atom sets.
  bool ArrayFromOwnDiagrams(const SubList& subs, AtomVector& indexToAtom,
                            PelkoBddNode*& bddNodeArray, PelkoNodeSubs& nodeToSubs,
                            int& bddNodeNum);

  Node CreateBddWithImplications(PelkoSubscription* sub, const AtomIndexMap& atomToIndex,
                                 const AtomVector& indexToAtom);
  Node CreateBddWithoutImplications(const PelkoParseTreeNode* root,
                                    const AtomIndexMap& atomToIndex);
  Node ApplyImplications(Node input, PelkoSubscription* sub, const AtomIndexMap& atomToIndex,
                         const AtomVector& indexToAtom);
  Node RestrictWithImplication(Node input, int i, int j, bool implies);

 private:
  // Atom numbers, equal to atomToIndex: an open-addressing table whose slots
  // hold each atom's key (attribute number, type, operator, value bits), so
  // that a lookup reads one slot rather than the atom; string constants are
  // compared on the atom itself.
  class AtomTable {
   public:
    void Build(const AtomVector& indexToAtom);
    // The atom's number, or -1 when it is not in the table.
    int Find(const PelkoAtomicQuery& atom) const;
    // The atom's number by a binary search of the atoms in their order, or
    // -1; answers as a map in atom order would.
    int FindOrdered(const PelkoAtomicQuery& atom) const;
    // Starts fetching the slot where Find begins for the atom.
    void Prefetch(const PelkoAtomicQuery& atom) const;
    bool Empty() const { return slots.empty(); }
    void Clear();

   private:
    struct Slot {
      uint64_t bits;
      int32_t varId;
      int32_t index;
      unsigned char type;
      unsigned char op;
      bool hasVal;
    };
    // False when the attribute is not one of the table's.
    bool Key(const PelkoAtomicQuery& atom, Slot& key) const;
    static size_t Hash(const Slot& key);

    std::vector<Slot> slots;
    size_t mask = 0;
    std::unordered_map<std::string, int32_t> varIds;
    const AtomVector* atoms = nullptr;
  };

  // The diagram in the own form, numbered as it is.
  std::shared_ptr<const PelkoOwnDiagram> OwnDiagram(Node bdd);
  // Work lists of OwnDiagram, kept between subscriptions.
  std::vector<int32_t> ownNumber;
  std::vector<Node> ownStack, ownNumbered;
  // The walk of CreateBddWithoutImplications; with budget 0 or more it stops
  // (over set, the zero diagram returned) once a diagram passes budget.
  Node BuildTree(const PelkoParseTreeNode* root, const AtomIndexMap& atomToIndex, long budget,
                 bool& over);
  // Whether the tree is a conjunction of atoms and negated atoms.
  static bool IsConjunctionOfLiterals(const PelkoParseTreeNode* root);

  static int Number(const PelkoAtomicQuery& atom, const AtomTable& lookup,
                    const AtomIndexMap& atomToIndex);
  static void SubscriptionAtoms(PelkoSubscription* sub, const AtomTable& lookup,
                                const AtomIndexMap& atomToIndex, std::vector<int>& indices);
  // The diagram of a tree that is a conjunction of atoms and negated atoms,
  // built from the last variable up; false (and nothing built) for any other
  // tree.
  bool ConjunctionOfLiterals(const PelkoParseTreeNode* root, const AtomIndexMap& atomToIndex,
                             Node& result);
  // The number of an atom of the subscription being built.
  int LeafNumber(const PelkoAtomicQuery& atom, const AtomIndexMap& atomToIndex) const;

  // What CreateBdds works out for a run of subscriptions before it builds
  // their diagrams: each one's atoms and their numbers, its literals when
  // it is a conjunction of literals, and its restrictions (i, j, implies)
  // in the order ApplyImplications makes them. Filled on several threads,
  // then read in subscription order. The ends are per subscription.
  struct Prepared {
    std::vector<const PelkoAtomicQuery*> atoms;
    std::vector<int> indices;
    std::vector<std::pair<int, bool>> literals;
    std::vector<int> restrictions;
    std::vector<uint32_t> atomEnd, literalEnd, restrictionEnd;
    // Per subscription: 1 conjunction of literals, 0 any other tree, -1 an
    // atom without a number, -2 no parse tree.
    std::vector<signed char> kind;
  };
  void Prepare(const std::vector<PelkoSubscription*>& subs, size_t begin, size_t end,
               const AtomIndexMap& atomToIndex, const AtomVector& indexToAtom,
               Prepared& out) const;
  // The atom's number, or -1 when it has none.
  static int FindNumber(const PelkoAtomicQuery& atom, const AtomTable& lookup,
                        const AtomIndexMap& atomToIndex);
  // Appends the literals of a conjunction of literals, sorted as the
  // conjunction is built, numbering leaves among atoms (numbered by
  // indices) first. 1 when the tree is one, 0 when not (literals then
  // unchanged), -1 when a leaf has no number.
  static int CollectLiterals(const PelkoParseTreeNode* root,
                             const std::vector<const PelkoAtomicQuery*>& atoms,
                             const int* indices, const AtomTable& lookup,
                             const AtomIndexMap& atomToIndex,
                             std::vector<std::pair<int, bool>>& literals,
                             std::vector<const PelkoParseTreeNode*>& work);
  // The conjunction of sorted literals, built from the last variable up.
  Node BuildConjunction(const std::pair<int, bool>* first, const std::pair<int, bool>* last);

  void AssociateNodesWithAtomics(AtomVector& indexToAtom);
  void CreateGlobalArray(AtomVector& indexToAtom, PelkoBddNode*& bddNodeArray,
                         PelkoBddNodeMap& nodeList, int& bddNodeNum);
  void CreateSubscriptionLists(PelkoBddNode*& bddNodeArray, PelkoBddNodeMap& nodeList,
                               PelkoNodeSubs& nodeToSubs, int& bddNodeNum);

  bool initialised;
  // One root per subscription, in subscription order.
  std::vector<Node> adds;
  // Each entry of adds with its subscription; the entries of one root, in
  // this order, are its list of subscriptions.
  std::vector<std::pair<Node, PelkoSubscription*>> addToSubs;
  // Built by CreateBdds for the cycle's atoms.
  AtomTable lookup;
  // The atoms of the subscription being built and their numbers, so that
  // its leaves are found among a few atoms rather than all.
  PelkoSubscription* current;
  std::vector<const PelkoAtomicQuery*> currentAtoms;
  std::vector<int> currentIndices;
  // Work lists of the tree walk, kept between subscriptions.
  std::vector<std::pair<const PelkoParseTreeNode*, bool>> walkWork;
  std::vector<Node> walkResults;
  std::vector<const PelkoParseTreeNode*> literalWork;
  // During CreateBdds, the atoms' implication sets in one array: atom k
  // implies the atoms in [implStart[2k], implStart[2k+1]) and the negations
  // of those in [implStart[2k+1], implStart[2k+2]), each range ascending.
  std::vector<int> implStart;
  std::vector<int> implAtoms;
  void FlattenImplications(const AtomVector& indexToAtom);
  // Whether atom i implies atom j (kind 0) or the negation of j (kind 1).
  bool Implies(const AtomVector& indexToAtom, int i, int j, int kind) const;
  std::vector<std::pair<int, bool>> literals;
  // From AssociateNodesWithAtomics to CreateGlobalArray: the diagrams'
  // internal nodes by atom, then node number; atom k's end in atomNodesEnd.
  std::vector<Node> atomNodes;
  std::vector<int> atomNodesEnd;
};

}  // namespace pelko

#endif
