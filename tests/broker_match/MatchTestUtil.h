// Helpers shared by the matching-core tests and benchmark: direct
// evaluation of parse trees, one update cycle's worth of numbering,
// implications, diagrams and flattening, and a walk of the flattened array
// as the matcher does it.
#ifndef MATCH_TEST_UTIL_H
#define MATCH_TEST_UTIL_H

#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PelkoAtomicQuery.h"
#include "PelkoBddCreator.h"
#include "PelkoBddNode.h"
#include "PelkoDatabase.h"
#include "PelkoParams.h"
#include "PelkoParseTreeNode.h"
#include "PelkoParser.h"
#include "PelkoPublication.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"

using namespace pelko;

namespace matchtest {

inline PelkoDatabase* TestDatabase() {
  static PelkoDatabase* db = new PelkoDatabase(PelkoParams());
  return db;
}

// Whether the tree holds on the publication, straight from the parse tree.
inline bool EvalTree(const PelkoParseTreeNode* n, PelkoPublication* pub, PelkoDatabase* db) {
  switch (n->GetType()) {
    case AND:
      return EvalTree(n->GetLeft(), pub, db) && EvalTree(n->GetRight(), pub, db);
    case OR:
      return EvalTree(n->GetLeft(), pub, db) || EvalTree(n->GetRight(), pub, db);
    case NOT:
      return !EvalTree(n->GetLeft(), pub, db);
    case ATOMIC:
      return n->GetAtomic()->EvaluateForPublication(pub, db);
    default:
      return false;
  }
}

// What Display prints for a tree node or an atom.
template <class Shown>
std::string Printed(const Shown& x) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  x.Display(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

inline std::string TreeText(const PelkoParseTreeNode* n) { return Printed(*n); }

inline std::unique_ptr<PelkoPublication> MakePub(const std::string& text) {
  std::unique_ptr<PelkoPublication> pub(new PelkoPublication);
  pub->SetPub(text);
  if (!pub->Parse()) return nullptr;
  return pub;
}

// One cycle's matching structures built from subscription texts, the way
// the updater builds them (without the store).
struct Cycle {
  std::list<PelkoSubscription*> subs;
  std::vector<PelkoAtomicQuery> indexToAtom;
  PelkoBddNode* bddNodeArray = nullptr;
  PelkoNodeSubs nodeToSubs;
  // The values of the last Evaluate, by node.
  std::vector<bool> vals;
  int bddNodeNum = 0;
  std::map<const PelkoSubscription*, int> rootOf;

  Cycle() = default;
  Cycle(const Cycle&) = delete;
  Cycle& operator=(const Cycle&) = delete;
  ~Cycle() {
    delete[] bddNodeArray;
    for (PelkoSubscription* s : subs) delete s;
  }

  // Parses every text (all must parse), builds the array and indexes the
  // roots; the parse trees are kept so that tests can compare with them.
  bool Build(const std::vector<std::string>& texts) {
    if (!Parse(texts)) return false;
    BuildFromParsed();
    IndexRoots();
    return true;
  }

  // Appends the parsed subscriptions; false at the first text that fails.
  // Parsed on several threads as the updater parses the store; on a failure
  // again one by one, to keep those before it.
  bool Parse(const std::vector<std::string>& texts) {
    std::vector<PelkoSubscription*> parsed;
    for (const std::string& t : texts) {
      parsed.push_back(new PelkoSubscription);
      parsed.back()->SetSub(t);
    }
    if (PelkoSubUpdater::ParseRecords(parsed, parsed.size())) {
      subs.insert(subs.end(), parsed.begin(), parsed.end());
      return true;
    }
    for (PelkoSubscription* s : parsed) delete s;
    for (const std::string& t : texts) {
      PelkoSubscription* s = new PelkoSubscription;
      s->SetSub(t);
      if (!s->Parse()) {
        delete s;
        return false;
      }
      subs.push_back(s);
    }
    return true;
  }

  // Numbers the distinct atoms of subs in their order, into indexToAtom,
  // with the updater's merge.
  void NumberAtoms(std::map<PelkoAtomicQuery, int>& atomToIndex) {
    PelkoSubUpdater updater(TestDatabase());
    std::set<PelkoAtomicQuery> atomics;
    updater.MergeAtomicQueries(atomics, subs);
    updater.ConstructAtomIndexMaps(atomics, atomToIndex, indexToAtom);
  }

  // As the updater: the atoms numbered straight from the subscriptions, and
  // no atomToIndex map.
  void BuildFromParsed() {
    std::map<PelkoAtomicQuery, int> atomToIndex;
    PelkoSubUpdater updater(TestDatabase());
    updater.NumberAtomicQueries(subs, indexToAtom);
    PelkoBddCreator::ComputeImplications(subs, atomToIndex, indexToAtom);
    PelkoBddCreator creator;
    creator.Initialise();
    creator.CreateBdds(subs, atomToIndex, indexToAtom);
    for (PelkoAtomicQuery& a : indexToAtom) a.FreeImplications();
    creator.CreatePelkoBddNodeArray(indexToAtom, bddNodeArray, nodeToSubs, bddNodeNum);
    for (PelkoAtomicQuery& a : indexToAtom) a.FreeBddNodes();
    creator.Shutdown();
  }

  // As the updater when every subscription was measured: the array laid out
  // from the diagrams that measuring them kept. False when the layout
  // declines (nothing made then).
  bool BuildFromOwnDiagrams(const std::vector<std::string>& texts) {
    if (!Parse(texts)) return false;
    PelkoBddCreator sizer;
    for (PelkoSubscription* s : subs) s->SetDiagramNodes(sizer.DiagramSize(s, 1 << 20));
    PelkoSubUpdater updater(TestDatabase());
    updater.NumberAtomicQueries(subs, indexToAtom);
    PelkoBddCreator creator;
    if (!creator.ArrayFromOwnDiagrams(subs, indexToAtom, bddNodeArray, nodeToSubs, bddNodeNum))
      return false;
    IndexRoots();
    return true;
  }

  // Each subscription's root, for Matches; not part of the cycle.
  void IndexRoots() {
    rootOf.clear();
    for (const auto& root : nodeToSubs.Roots())
      for (PelkoSubscription* s : root.second) rootOf[s] = root.first;
  }

  // The matcher's pass for one publication; then each subscription matches
  // when its root's bit is set.
  void Evaluate(PelkoPublication* pub, PelkoDatabase* db) {
    if (bddNodeNum < 2) return;
    vals.assign((size_t)bddNodeNum, false);
    vals[1] = true;
    for (int k = (int)indexToAtom.size() - 1; k >= 0; --k) {
      PelkoAtomicQuery& atom = indexToAtom[k];
      const bool v = atom.EvaluateForPublication(pub, db);
      for (int n = atom.GetStartIndex(); n <= atom.GetEndIndex(); ++n) {
        const PelkoBddNode& node = bddNodeArray[n];
        vals[(size_t)n] = vals[(size_t)((v ? node.tChild : node.eChild) - bddNodeArray)];
      }
    }
  }

  bool Matches(const PelkoSubscription* s) const {
    return vals[(size_t)rootOf.at(s)];
  }
};

}  // namespace matchtest

#endif
