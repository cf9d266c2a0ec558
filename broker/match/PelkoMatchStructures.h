// The matching structures one update cycle builds: installed in the
// database, read by the matcher and freed as one value.
#ifndef PELKO_MATCH_STRUCTURES_H
#define PELKO_MATCH_STRUCTURES_H

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoBddNode.h"

namespace pelko {

class PelkoSubscription;

struct PelkoMatchStructures {
  typedef std::map<std::string, int> AttrMap;
  typedef std::vector<PelkoAtomicQuery> AtomVector;
  typedef std::list<PelkoSubscription*> SubList;

  PelkoMatchStructures();
  // Deletes the subscriptions too.
  ~PelkoMatchStructures();
  PelkoMatchStructures(const PelkoMatchStructures&) = delete;
  PelkoMatchStructures& operator=(const PelkoMatchStructures&) = delete;

  // Attribute name -> type over the admitted subscriptions.
  AttrMap attributes;
  // The atoms by number; each owns a range of the node array.
  AtomVector indexToAtom;
  // The admitted subscriptions, owned.
  SubList subs;
  // The flattened diagrams: bddNodeNum nodes, and per node the
  // subscriptions whose diagram it roots.
  std::unique_ptr<PelkoBddNode[]> bddNodeArray;
  PelkoNodeSubs nodeToSubs;
  int bddNodeNum;
};

}  // namespace pelko

#endif
