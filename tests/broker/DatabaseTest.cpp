// The shared database: option copies, queue forwards and the swap of the
// matching structures.
#include <unistd.h>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "PelkoAtomicQuery.h"
#include "PelkoBddNode.h"
#include "PelkoDatabase.h"
#include "PelkoMatchStructures.h"
#include "PelkoParams.h"
#include "PelkoPublication.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"

using namespace pelko;

namespace {

// Holds addresses inside the installed set instead of copies, so a test can tell by comparison
// whether the very same objects are in place.
struct Current {
  const PelkoDatabase::AttrMap* attributes = nullptr;
  const PelkoDatabase::AtomVector* indexToAtom = nullptr;
  const PelkoDatabase::SubList* subs = nullptr;
  const PelkoBddNode* bddNodeArray = nullptr;
  const PelkoNodeSubs* nodeToSubs = nullptr;
  // ReadAll stores 0 or the set's count here, so -1 marks a value that was not filled in.
  int bddNodeNum = -1;
};

// Takes all pointers under one lock, so they belong to the same set. They are used after Unlock
// and so are meaningful only while that set stays installed.
Current ReadAll(PelkoDatabase& db) {
  Current c;
  db.Lock();
  const PelkoMatchStructures* m = db.Read();
  if (m != nullptr) {
    c.attributes = &m->attributes;
    c.indexToAtom = &m->indexToAtom;
    c.subs = &m->subs;
    c.bddNodeArray = m->bddNodeArray.get();
    c.nodeToSubs = &m->nodeToSubs;
  }
  c.bddNodeNum = m != nullptr ? m->bddNodeNum : 0;
  db.Unlock();
  return c;
}

TEST(Database, CopiesOptionsAndStartsEmpty) {
  PelkoParams params;
  params.SetNotThreadNum(3);
  params.SetDefaultStr("none");
  params.SetCurrSubFile("store");
  PelkoDatabase db(params);
  EXPECT_FALSE(db.GetNotify());
  EXPECT_EQ(db.GetNotThreadNum(), 3);
  EXPECT_EQ(db.GetDefaultStr(), "none");
  EXPECT_EQ(db.GetCurrSubFile(), "store");
  EXPECT_EQ(db.GetMatchingSemantics(), "default");
  Current c = ReadAll(db);
  EXPECT_EQ(c.attributes, nullptr);
  EXPECT_EQ(c.indexToAtom, nullptr);
  EXPECT_EQ(c.subs, nullptr);
  EXPECT_EQ(c.bddNodeArray, nullptr);
  EXPECT_EQ(c.nodeToSubs, nullptr);
  EXPECT_EQ(c.bddNodeNum, 0);
  // Passes if the call returns: a null set has to be accepted.
  PelkoDatabase::FreeResources(nullptr);
}

TEST(Database, QueuesForwardInOrderAndOwnWhatTheyHold) {
  PelkoParams params;
  params.SetNotify(true);
  params.SetNotThreadNum(2);
  PelkoDatabase db(params);
  PelkoSubscription* s1 = new PelkoSubscription();
  PelkoSubscription* s2 = new PelkoSubscription();
  db.InsertSub(s1);
  db.InsertSub(s2);
  db.InsertUnsub(new PelkoUnsubscription());
  EXPECT_EQ(db.GetSubQLen(), 2u);
  EXPECT_EQ(db.GetUnsubQLen(), 1u);
  // The first one inserted comes out first, and from then on belongs to the caller, which is why
  // the test deletes it.
  EXPECT_EQ(db.ExtractSub(), s1);
  delete s1;
  PelkoPublication* p = new PelkoPublication();
  db.InsertPub(p);
  EXPECT_EQ(db.ExtractPub(), p);
  delete p;
  // s2 and the unsubscription are still queued: the database frees them.
}

TEST(Database, UpdateInstallsTheNewSet) {
  PelkoParams params;
  PelkoDatabase db(params);
  // The first round installs into an empty database, the second replaces a set that is already
  // there.
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<PelkoMatchStructures> next(new PelkoMatchStructures());
    next->attributes = {{"x", 1}};
    next->indexToAtom.resize(1);
    next->subs.push_back(new PelkoSubscription());
    next->bddNodeArray.reset(new PelkoBddNode[3]);
    // Index 2 is the last of the three nodes allocated above.
    next->nodeToSubs.At(2).push_back(next->subs.front());
    next->bddNodeNum = 3;
    // The addresses are taken before the move, because next is null afterwards. Finding them again
    // in the database shows that the set was handed over, not copied.
    const auto* attributes = &next->attributes;
    const auto* atoms = &next->indexToAtom;
    const auto* subs = &next->subs;
    const PelkoBddNode* nodes = next->bddNodeArray.get();
    const auto* nodeToSubs = &next->nodeToSubs;
    db.AtomicallyUpdate(std::move(next));
    Current c = ReadAll(db);
    EXPECT_EQ(c.attributes, attributes);
    EXPECT_EQ(c.indexToAtom, atoms);
    EXPECT_EQ(c.subs, subs);
    EXPECT_EQ(c.bddNodeArray, nodes);
    EXPECT_EQ(c.nodeToSubs, nodeToSubs);
    EXPECT_EQ(c.bddNodeNum, 3);
    EXPECT_EQ((*c.nodeToSubs)[2].front(), c.subs->front());
  }
}

// A lock that cannot be destroyed is fatal, with its message.
TEST(DatabaseDeathTest, DestroyingAHeldLockEndsTheProcess) {
  // This style runs the test binary afresh for the child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's standard error, so descriptor 1 is pointed there
  // first. It is a regular expression, hence the escaped dots.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to standard output
        PelkoParams params;
        PelkoDatabase* db = new PelkoDatabase(params);
        db->Lock();
        delete db;
      },
      ::testing::ExitedWithCode(1), "error destroying database lock \\.\\.\\.");
}

}  // namespace
