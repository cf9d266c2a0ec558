// The subscription store: record format, the two copies, recovery from a
// copy left behind by an interrupted cycle, and the fatal cases.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PelkoAtomicQuery.h"
#include "PelkoBddNode.h"
#include "PelkoDatabase.h"
#include "PelkoMatchStructures.h"
#include "PelkoParams.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"
#include "delivery_support.h"

using namespace pelko;

using delivery::FileExists;
using delivery::ReadFile;
using delivery::WriteFile;

namespace {

// Above 2147483647 but within 32 unsigned bits, so a store that handled the expiry as a signed
// number would fail the tests that use it.
const uint32_t FAR_FUTURE = 4000000000u;

std::string Record(const std::string& text, const std::string& id, const std::string& address,
                   const std::string& port, uint32_t expiry) {
  return std::to_string(text.size()) + "\n" + text + "\n" + std::to_string(id.size()) + "\n" +
         id + "\n" + std::to_string(address.size()) + "\n" + address + "\n" + port + "\n" +
         std::to_string(expiry) + "\n";
}

// Returns a parsed subscription owned by the caller. Write frees what it is given; other tests
// delete theirs themselves.
PelkoSubscription* MakeSub(const std::string& text, const std::string& id, int port = 5000,
                           uint32_t expiry = FAR_FUTURE, const std::string& address = "127.0.0.1") {
  PelkoSubscription* sub = new PelkoSubscription();
  sub->SetSub(text);
  EXPECT_TRUE(sub->Parse()) << text;
  sub->SetId(id);
  sub->SetNotifyIPAddress(address);
  sub->SetNotifyPort(port);
  sub->SetExpiryTime(expiry);
  return sub;
}

std::string Many(int n, const std::string& record) {
  std::string out;
  for (int i = 0; i < n; i++) out += record;
  return out;
}

// Sets a file's modification time, seconds since the epoch.
void SetMtime(const std::string& path, time_t when) {
  // Sets access and modification time alike, with zero nanoseconds, so two files given the same
  // second compare as equal in age.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Writes and reads the store through the updater without a full cycle. Write stores a list and
// frees its subscriptions, and Load replaces what loaded holds. The fixture owns loaded, so a test
// that writes loaded subscriptions back must copy the pointers out and clear the list first, or
// they would be deleted twice.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = delivery::MakeTempDir();
    // The base name itself is not a store file in these tests; the two copies add "-1" and "-2" to
    // it.
    base = dir + "/curr_subs.quarn";
    params.SetCurrSubFile(base);
    database.reset(new PelkoDatabase(params));
    updater.reset(new PelkoSubUpdater(database.get()));
  }
  void TearDown() override {
    for (PelkoSubscription* s : loaded) delete s;
    delivery::RemoveDir(dir);
  }
  std::string First() const { return base + "-1"; }
  std::string Second() const { return base + "-2"; }

  void Write(std::list<PelkoSubscription*> subs) {
    // The updater leaves the subscriptions with the caller, so they are deleted after the write.
    updater->PutSubscriptionsToFile(subs);
    for (PelkoSubscription* s : subs) delete s;
  }
  void Load(const std::set<std::string>& unsubs = {}) {
    for (PelkoSubscription* s : loaded) delete s;
    // All three containers start empty on each load. An attribute type left from an earlier load
    // could make a subscription look like a conflict.
    loaded.clear();
    attributes.clear();
    atomics.clear();
    updater->GetSubscriptionsFromFile(loaded, unsubs, attributes, atomics);
  }
  std::vector<std::string> LoadedIds() {
    std::vector<std::string> ids;
    for (PelkoSubscription* s : loaded) ids.push_back(s->GetId());
    return ids;
  }

  std::string dir, base;
  PelkoParams params;
  std::unique_ptr<PelkoDatabase> database;
  std::unique_ptr<PelkoSubUpdater> updater;
  std::list<PelkoSubscription*> loaded;
  std::map<std::string, int> attributes;
  std::set<PelkoAtomicQuery> atomics;
};

TEST_F(StoreTest, WritesTheRecordFormatByteForByte) {
  // Ports are stored as signed 16-bit numbers: 40000 becomes 40000 - 65536 = -25536, and 65535
  // becomes -1. The second record has a newline in both text and id, so it is readable only by its
  // lengths.
  Write({MakeSub("x = 5 $and$ y < 2.5", "first", 40000, 1234567890u),
         MakeSub("name = 'a\nb'", "id\nwith newline", 65535, FAR_FUTURE, "10.0.0.1")});
  EXPECT_EQ("2\n" + Record("x = 5 $and$ y < 2.5", "first", "127.0.0.1", "-25536", 1234567890u) +
                Record("name = 'a\nb'", "id\nwith newline", "10.0.0.1", "-1", FAR_FUTURE),
            ReadFile(First()));
  // With no copy present, the first write takes the "-1" name.
  EXPECT_FALSE(FileExists(Second()));
}

TEST_F(StoreTest, ReadsBackWhatItWrote) {
  Write({MakeSub("name = 'a\nb' $or$ x > 1", "id\nnl", 65535),
         MakeSub("x <= 3", "plain", 40000, 77u + (uint32_t)time(nullptr))});
  Load();
  ASSERT_EQ(2u, loaded.size());
  PelkoSubscription* a = loaded.front();
  PelkoSubscription* b = loaded.back();
  ASSERT_NE(nullptr, a->GetSub());
  EXPECT_EQ("name = 'a\nb' $or$ x > 1", *a->GetSub());
  EXPECT_EQ("id\nnl", a->GetId());
  EXPECT_EQ("127.0.0.1", a->GetNotifyIPAddress());
  // The cast to unsigned undoes the signed form in the file, turning -1 back into 65535.
  EXPECT_EQ(65535, (uint16_t)a->GetNotifyPort());
  EXPECT_EQ(FAR_FUTURE, a->GetExpiryTime());
  EXPECT_EQ(40000, (uint16_t)b->GetNotifyPort());
  EXPECT_EQ("plain", b->GetId());
  // Loaded records are parsed: their types and atoms are known.
  EXPECT_EQ(ATTR_TYPE_STR, attributes["name"]);
  EXPECT_EQ(ATTR_TYPE_INT, attributes["x"]);
  // The atoms are name = 'a\nb', x > 1 and x <= 3.
  EXPECT_EQ(3u, atomics.size());
}

// A large store is parsed on several threads and admitted in stored order.
TEST_F(StoreTest, LargeStoreLoadsInStoredOrder) {
  const int N = 6000;
  std::string text = std::to_string(N) + "\n";
  for (int i = 0; i < N; i++)
    text += Record("x = " + std::to_string(i % 97) + " $or$ y > " + std::to_string(i), "r" + std::to_string(i),
                   "127.0.0.1", "5000", FAR_FUTURE);
  WriteFile(First(), text);
  Load();
  ASSERT_EQ((size_t)N, loaded.size());
  int i = 0;
  // The ids carry their position in the file, so parsing on several threads must not change the
  // order. The root check shows that each record was really parsed.
  for (PelkoSubscription* s : loaded) {
    ASSERT_EQ("r" + std::to_string(i), s->GetId());
    ASSERT_NE(nullptr, s->GetRoot());
    i++;
  }
  // i % 97 gives 97 different x atoms, while each record has its own y atom, so 6097 remain once
  // repeats are merged.
  EXPECT_EQ(97u + N, atomics.size());
}

TEST_F(StoreTest, EmptyOrMissingStoreLoadsNothing) {
  Load();
  EXPECT_TRUE(loaded.empty());
  Write({});
  EXPECT_EQ("0\n", ReadFile(First()));
  Load();
  EXPECT_TRUE(loaded.empty());
  // A negative count loads nothing, just as zero does. Text that is no number at all is fatal
  // instead, as DamagedCopiesAreFatal checks.
  WriteFile(First(), "-3\n");
  Load();
  EXPECT_TRUE(loaded.empty());
}

// Back-to-back cycles, also within one second, alternate the two names and
// always leave exactly one complete copy.
TEST_F(StoreTest, CopiesAlternateAndTheOtherIsRemoved) {
  const std::string names[] = {First(), Second(), First(), Second()};
  for (int cycle = 0; cycle < 4; cycle++) {
    Load();
    // Write frees these subscriptions, so loaded has to give up its pointers first.
    std::list<PelkoSubscription*> subs(loaded.begin(), loaded.end());
    loaded.clear();
    subs.push_back(MakeSub("x = " + std::to_string(cycle), "c" + std::to_string(cycle)));
    Write(subs);
    EXPECT_TRUE(FileExists(names[cycle])) << cycle;
    EXPECT_FALSE(FileExists(cycle % 2 == 0 ? Second() : First())) << cycle;
  }
  // Each cycle reads the copy of the one before and adds one subscription, so four ids in order
  // show that nothing was lost while the names changed.
  Load();
  EXPECT_EQ((std::vector<std::string>{"c0", "c1", "c2", "c3"}), LoadedIds());
}

// After a clock step back the copy just written is older than the other
// one; the other one is still the copy that goes.
TEST_F(StoreTest, ClockStepBackRemovesTheCopyNotJustWritten) {
  Write({MakeSub("x = 1", "a")});
  // The first copy now looks 100000 seconds newer than anything written today. A rule that kept
  // the newest file would delete the copy holding "b".
  SetMtime(First(), time(nullptr) + 100000);
  Load();
  std::list<PelkoSubscription*> subs(loaded.begin(), loaded.end());
  loaded.clear();
  subs.push_back(MakeSub("x = 2", "b"));
  Write(subs);
  EXPECT_FALSE(FileExists(First()));
  EXPECT_TRUE(FileExists(Second()));
  Load();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), LoadedIds());
}

TEST_F(StoreTest, OnlySecondCopyIsReadThenFirstIsWritten) {
  WriteFile(Second(), "1\n" + Record("x = 1", "only2", "127.0.0.1", "5000", FAR_FUTURE));
  Load();
  EXPECT_EQ(std::vector<std::string>{"only2"}, LoadedIds());
  std::list<PelkoSubscription*> subs(loaded.begin(), loaded.end());
  loaded.clear();
  // The write takes the name that was not read, here "-1", and the copy that was read then goes.
  Write(subs);
  EXPECT_TRUE(FileExists(First()));
  EXPECT_FALSE(FileExists(Second()));
}

// Both copies present after an interrupted cycle: the newer one is kept
// when it is complete, the older one otherwise; the other copy goes.
TEST_F(StoreTest, BothCopiesKeepTheNewerOnlyWhenComplete) {
  const std::string older = "1\n" + Record("x = 1", "old", "127.0.0.1", "5000", FAR_FUTURE);
  const std::string newerFull =
      "2\n" + Record("x = 1", "old", "127.0.0.1", "5000", FAR_FUTURE) +
      Record("x = 2", "new", "127.0.0.1", "5000", FAR_FUTURE);
  struct Case {
    const char* name;
    std::string newer;
    bool newerIsFirst;
    std::vector<std::string> expect;
  } cases[] = {
      {"complete newer (second)", newerFull, false, {"old", "new"}},
      {"complete newer (first)", newerFull, true, {"old", "new"}},
      {"empty newer", "", false, {"old"}},
      {"truncated record", newerFull.substr(0, newerFull.size() - 30), false, {"old"}},
      {"last number cut short", newerFull.substr(0, newerFull.size() - 4), true, {"old"}},
      {"count only", "2\n", false, {"old"}},
  };
  for (const Case& c : cases) {
    const std::string newerName = c.newerIsFirst ? First() : Second();
    const std::string olderName = c.newerIsFirst ? Second() : First();
    WriteFile(olderName, older);
    WriteFile(newerName, c.newer);
    SetMtime(olderName, 1000000000);
    SetMtime(newerName, 1000000000);  // equal seconds: ordered below the second
    // Half a second apart within the same second: comparing whole seconds would find a tie and
    // could not tell which copy is newer.
    struct timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, newerName.c_str(), times, 0));
    Load();
    EXPECT_EQ(c.expect, LoadedIds()) << c.name;
    // Two ids are expected just where the newer copy counts as complete, so the length also tells
    // which file must survive.
    const bool keptNewer = c.expect.size() == 2;
    EXPECT_EQ(keptNewer, FileExists(newerName)) << c.name;
    EXPECT_EQ(!keptNewer, FileExists(olderName)) << c.name;
    // Both names are cleared for the next case. One of them is already gone, and its failed unlink
    // does not matter.
    unlink(First().c_str());
    unlink(Second().c_str());
  }
}

TEST_F(StoreTest, AdmissionDropsExpiredUnsubscribedAndConflicting) {
  const uint32_t now = (uint32_t)time(nullptr);
  // The order matters: "keep" makes x an integer before "conflict" compares it with a string. Two
  // records share the id "gone", and one unsubscription has to remove both.
  Write({MakeSub("x = 1", "expired", 5000, now - 5), MakeSub("x = 2", "keep"),
         MakeSub("x = 3", "gone"), MakeSub("x = 'text'", "conflict"),
         MakeSub("x > 4 $and$ y = 'a'", "keep2"), MakeSub("x = 5", "gone")});
  testing::internal::CaptureStdout();
  Load({"gone"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<std::string>{"keep", "keep2"}), LoadedIds());
  EXPECT_NE(std::string::npos, out.find("subscription conflict dropped"));
  // Expired subscriptions are dropped without a message, unlike conflicting ones.
  EXPECT_EQ(std::string::npos, out.find("expired"));
  EXPECT_EQ(ATTR_TYPE_INT, attributes["x"]);
  EXPECT_EQ(ATTR_TYPE_STR, attributes["y"]);
  // x = 2, x > 4 and y = 'a' are left. Dropped subscriptions add no atoms and no attribute types.
  EXPECT_EQ(3u, atomics.size());
}

// Damaged copies stop the broker with the store's messages (on standard
// output, exit status 1).
TEST_F(StoreTest, DamagedCopiesAreFatal) {
  const std::string good = Record("x = 1", "a", "127.0.0.1", "5000", FAR_FUTURE);
  struct Case {
    const char* content;
    std::string text;
    const char* message;
  } cases[] = {
      {"no count", "abc\n", "error reading number of subscriptions from file ... exiting!"},
      {"truncated", "2\n" + good + good.substr(0, 12), "error reading subscription from file ... exiting!"},
      {"negative length", "1\n-4\nx = 1\n", "error reading subscription from file ... exiting!"},
      {"length over the bound", "1\n99999999999\nx = 1\n",
       "error reading subscription from file ... exiting!"},
      {"bad port", "1\n5\nx = 1\n1\na\n9\n127.0.0.1\nport\n1\n",
       "error reading subscription from file ... exiting!"},
      {"unparsable text", "1\n" + Record("x = = 1", "a", "127.0.0.1", "5000", FAR_FUTURE),
       "error parsing subscription read from file ... exiting!"},
      {"large, unparsable then cut", "3002\n" + Many(3000, good) +
       Record("x = = 1", "a", "127.0.0.1", "5000", FAR_FUTURE) + good.substr(0, 5),
       "error parsing subscription read from file ... exiting!"},
      {"large, cut", "3002\n" + Many(3001, good) + good.substr(0, 5),
       "error reading subscription from file ... exiting!"},
  };
  for (const Case& c : cases) {
    WriteFile(First(), c.text);
    // EXPECT_EXIT runs the block in a child process and matches the message against its standard
    // error, so dup2 sends standard output there. What Load changes in memory is lost with the
    // child, but changes to files are not, which is why the file can be checked afterwards.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          Load();
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.content;
    EXPECT_TRUE(FileExists(First())) << c.content;
  }
}

TEST_F(StoreTest, CopyThatCannotBeReadIsFatalAndKept) {
  // A directory under the copy's name exists but cannot be read as a file. Unlike removed
  // permissions, this also works when the tests run as root.
  ASSERT_EQ(0, mkdir(First().c_str(), 0700));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Load();
      },
      ::testing::ExitedWithCode(1), "... exiting!");
  EXPECT_TRUE(FileExists(First()));
  rmdir(First().c_str());
}

// An older copy whose only flaw is a missing final newline still serves
// when the newer one is cut short.
TEST_F(StoreTest, OlderCopyWithoutFinalNewlineServesAfterCutNewer) {
  const std::string rec = Record("x = 1", "old", "127.0.0.1", "5000", FAR_FUTURE);
  // The only record is whole except for its last newline. The same flaw rules out a newer copy,
  // but here the newer one promises two records and holds one, so the older copy is the one left
  // to use.
  WriteFile(First(), "1\n" + rec.substr(0, rec.size() - 1));
  WriteFile(Second(), "2\n" + rec);
  SetMtime(First(), 1000000000);
  SetMtime(Second(), 1000000100);
  Load();
  EXPECT_EQ(std::vector<std::string>{"old"}, LoadedIds());
  EXPECT_TRUE(FileExists(First()));
  EXPECT_FALSE(FileExists(Second()));
}

TEST_F(StoreTest, BothCopiesIncompleteIsFatalAndRemovesNothing) {
  // The first copy stops after the text of its record and the second has a count with no records,
  // so neither can be used, whichever is newer.
  WriteFile(First(), "1\n5\nx = 1\n");
  WriteFile(Second(), "3\n");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Load();
      },
      ::testing::ExitedWithCode(1), "error reading subscription from file");
  // Both files must outlast the failed load, so no copy may be removed before a usable one has
  // been found.
  EXPECT_TRUE(FileExists(First()));
  EXPECT_TRUE(FileExists(Second()));
}

// Merging the atoms of all subscriptions in one pass gives the set that
// inserting each subscription's atoms in turn gives, with the first of two
// equal atoms kept, and the maps number that set in order.
TEST_F(StoreTest, OnePassAtomMergeMatchesInsertsInTurn) {
  std::list<PelkoSubscription*> subs = {
      MakeSub("x = 5 $and$ y < 2.5", "a"), MakeSub("y < 2.5 $or$ name = 'q'", "b"),
      MakeSub("z > -0.0 $and$ x = 5", "c"), MakeSub("z > 0.0 $and$ x != 5", "d"),
      MakeSub("name = 'q' $and$ name >= 'r' $and$ x = 7", "e")};
  std::set<PelkoAtomicQuery> inTurn, merged;
  for (PelkoSubscription* s : subs) updater->UpdateAtomicQueries(inTurn, s->GetAtomics());
  updater->MergeAtomicQueries(merged, subs);
  ASSERT_EQ(inTurn.size(), merged.size());
  bool negativeZero = false;
  for (auto a = inTurn.begin(), b = merged.begin(); a != inTurn.end(); ++a, ++b) {
    // Equality here means that neither atom sorts before the other, the test std::set itself uses.
    EXPECT_FALSE(*a < *b || *b < *a);
    EXPECT_EQ(a->GetVar(), b->GetVar());
    EXPECT_EQ(a->GetOp(), b->GetOp());
    ASSERT_EQ(a->GetType(), b->GetType());
    // -0.0 == 0.0 is true, so the sign bit is the one thing that tells which of the two copies was
    // kept.
    if (a->GetType() == ATTR_TYPE_DBL && *static_cast<const double*>(a->GetVal()) == 0.0) {
      negativeZero = std::signbit(*static_cast<const double*>(a->GetVal()));
      EXPECT_EQ(negativeZero, std::signbit(*static_cast<const double*>(b->GetVal())));
    }
  }
  // Shows that the loop did meet the zero atom and that it kept its negative sign.
  EXPECT_TRUE(negativeZero);

  std::map<PelkoAtomicQuery, int> atomToIndex;
  std::vector<PelkoAtomicQuery> indexToAtom;
  updater->ConstructAtomIndexMaps(merged, atomToIndex, indexToAtom);
  ASSERT_EQ(merged.size(), atomToIndex.size());
  ASSERT_EQ(merged.size(), indexToAtom.size());
  int k = 0;
  // Walks the set in order and expects both maps to give the atom its position: indexToAtom by
  // number, atomToIndex by atom.
  for (const PelkoAtomicQuery& atom : merged) {
    EXPECT_FALSE(atom < indexToAtom[(size_t)k] || indexToAtom[(size_t)k] < atom);
    EXPECT_EQ(k, atomToIndex.at(atom));
    k++;
  }
  for (PelkoSubscription* s : subs) delete s;
}

// Thousands of distinct atoms, most of them repeated by later
// subscriptions: the merge still equals inserts in turn, and each -0.0 of the
// first subscriptions stays the kept copy of its class after the 0.0 of the
// last ones.
TEST_F(StoreTest, OnePassAtomMergeMatchesInsertsInTurnForManyAtoms) {
  std::list<PelkoSubscription*> subs;
  for (int k = 0; k < 200; k++)
    subs.push_back(MakeSub("d" + std::to_string(k) + " = -0.0", "neg" + std::to_string(k)));
  for (int i = 0; i < 3000; i++) {
    std::string text = "a" + std::to_string(i % 7) + " < " + std::to_string(i % 1200) +
                       " $and$ b = 'v" + std::to_string(i % 400) + "' $and$ c >= " +
                       std::to_string(i % 900) + ".5";
    subs.push_back(MakeSub(text, "s" + std::to_string(i)));
  }
  for (int k = 0; k < 200; k++)
    subs.push_back(MakeSub("d" + std::to_string(k) + " = 0.0", "pos" + std::to_string(k)));
  std::set<PelkoAtomicQuery> inTurn, merged;
  for (PelkoSubscription* s : subs) updater->UpdateAtomicQueries(inTurn, s->GetAtomics());
  updater->MergeAtomicQueries(merged, subs);
  ASSERT_EQ(inTurn.size(), merged.size());
  // Expected are 3000 a atoms, because i % 7 and i % 1200 repeat together only after 8400 steps,
  // plus 400 b, 900 c and 200 d atoms, 4500 in all.
  EXPECT_GT(merged.size(), 4000u);
  int zeros = 0;
  for (auto a = inTurn.begin(), b = merged.begin(); a != inTurn.end(); ++a, ++b) {
    EXPECT_FALSE(*a < *b || *b < *a);
    EXPECT_EQ(a->GetVar(), b->GetVar());
    // Variables starting with d occur only in the zero atoms, so counting them shows that each of
    // the 200 merged into one.
    if (b->GetVar()[0] == 'd') {
      zeros++;
      EXPECT_TRUE(std::signbit(*static_cast<const double*>(a->GetVal())));
      EXPECT_TRUE(std::signbit(*static_cast<const double*>(b->GetVal()))) << b->GetVar();
    }
  }
  EXPECT_EQ(zeros, 200);
  for (PelkoSubscription* s : subs) delete s;
}

// The numbering straight from the subscriptions equals the merged set
// numbered in order, copy for copy (the -0.0 kept before the 0.0).
TEST_F(StoreTest, NumberingFromSubscriptionsEqualsTheMergedSetInOrder) {
  std::list<PelkoSubscription*> subs;
  for (int k = 0; k < 50; k++)
    subs.push_back(MakeSub("d" + std::to_string(k % 9) + " = -0.0 $or$ s = 'w" +
                               std::to_string(k) + "'", "neg" + std::to_string(k)));
  // These come after the -0.0 subscriptions and repeat d0 to d8 with 0.0 on odd i, so the
  // numbering has to keep the earlier copy even though equal atoms lie far apart in the list.
  for (int i = 0; i < 5000; i++)
    subs.push_back(MakeSub("a" + std::to_string(i % 11) + " >= " + std::to_string(i % 1300 - 650) +
                               " $and$ $not$ b" + std::to_string(i % 3) + " $prefix$ 'p" +
                               std::to_string(i % 170) + "' $and$ d" + std::to_string(i % 9) +
                               " = " + (i % 2 ? "0.0" : "2.25"),
                           "s" + std::to_string(i)));
  std::set<PelkoAtomicQuery> merged;
  updater->MergeAtomicQueries(merged, subs);
  std::vector<PelkoAtomicQuery> numbered;
  updater->NumberAtomicQueries(subs, numbered);
  ASSERT_EQ(merged.size(), numbered.size());
  size_t k = 0;
  for (const PelkoAtomicQuery& atom : merged) {
    const PelkoAtomicQuery& n = numbered[k++];
    ASSERT_FALSE(atom < n || n < atom) << k;
    ASSERT_EQ(atom.GetVar(), n.GetVar());
    ASSERT_EQ(atom.GetType(), n.GetType());
    ASSERT_EQ(atom.GetOp(), n.GetOp());
    // The order treats both zeros as equal, so the checks above would pass with the wrong copy;
    // the sign bit would not.
    if (atom.GetType() == ATTR_TYPE_DBL) {
      ASSERT_EQ(std::signbit(*static_cast<const double*>(atom.GetVal())),
                std::signbit(*static_cast<const double*>(n.GetVal())))
          << atom.GetVar();
    }
  }
  // Strictly rising order means that no atom was numbered twice.
  for (size_t j = 1; j < numbered.size(); j++) ASSERT_TRUE(numbered[j - 1] < numbered[j]);
  for (PelkoSubscription* s : subs) delete s;
}

// What the database holds after a cycle, independent of where in an atom's
// range a node lies: the attribute types, the atoms with their node counts,
// and per subscription (in order) its id and its diagram written out.
std::string Installed(PelkoDatabase& db) {
  // The lock is held until the text is finished, because everything below points into the
  // installed structures. The returned string no longer refers to them.
  db.Lock();
  const PelkoMatchStructures* installed = db.Read();
  const std::map<std::string, int>* attributes = &installed->attributes;
  const std::vector<PelkoAtomicQuery>* atoms = &installed->indexToAtom;
  const std::list<PelkoSubscription*>* subs = &installed->subs;
  const PelkoBddNode* nodes = installed->bddNodeArray.get();
  const PelkoNodeSubs& nodeToSubs = installed->nodeToSubs;
  const int nodeNum = installed->bddNodeNum;
  std::string out = std::to_string(nodeNum) + " nodes\n";
  for (const auto& a : *attributes) out += a.first + ":" + std::to_string(a.second) + "\n";
  // Nodes 0 and 1 are the end nodes of the diagrams and belong to no atom, so there are at least
  // two entries and they keep -1.
  std::vector<int> atomOf((size_t)std::max(nodeNum, 2), -1);
  for (size_t k = 0; k < atoms->size(); k++) {
    const PelkoAtomicQuery& atom = (*atoms)[k];
    out += atom.GetVar() + " " + std::to_string(atom.GetOp()) + " " +
           std::to_string(atom.GetEndIndex() - atom.GetStartIndex() + 1) + "\n";
    // Each atom owns an unbroken range of nodes, both ends included. Mapping a node back to its
    // atom lets the diagram be written without node numbers, which may differ between equal
    // results.
    for (int i = atom.GetStartIndex(); i <= atom.GetEndIndex(); i++) atomOf[(size_t)i] = (int)k;
  }
  // Writes a diagram as nested "(atom then else)" groups and ends at nodes 0 and 1. A node's index
  // is its distance from the start of the array. A shared node is written out again wherever it is
  // reached, so the text shows the shape and not the sharing.
  std::function<std::string(const PelkoBddNode*)> write = [&](const PelkoBddNode* n) {
    const int i = (int)(n - nodes);
    if (i < 2) return std::to_string(i);
    return "(" + std::to_string(atomOf[(size_t)i]) + " " + write(n->tChild) + " " +
           write(n->eChild) + ")";
  };
  // nodeToSubs leads from a root node to its subscriptions; this turns it round. A subscription
  // listed without a root makes at() throw below.
  std::map<const PelkoSubscription*, int> rootOf;
  for (int i = 0; i < nodeNum; i++)
    for (const PelkoSubscription* s : nodeToSubs[i]) rootOf[s] = i;
  for (const PelkoSubscription* s : *subs)
    out += s->GetId() + " " + write(&nodes[rootOf.at(s)]) + "\n";
  db.Unlock();
  return out;
}

// Every cycle after the first lends the stored records the parses kept from
// the cycle before: the installed structures, the rewritten store and the
// budget drops stay those of a broker that parses every record afresh.
TEST_F(StoreTest, CyclesOnKeptParsesInstallWhatFreshParsesDo) {
  // The limit has to be set before the database is built, so the database and updater from SetUp
  // are replaced.
  params.SetMaxDiagramNodes(6);
  database.reset(new PelkoDatabase(params));
  updater.reset(new PelkoSubUpdater(database.get()));
  const int N = 6000;
  std::string text = std::to_string(N) + "\n";
  for (int i = 0; i < N; i++) {
    std::string q;
    switch (i % 5) {
      case 0: q = "x = " + std::to_string(i % 40) + " $and$ y < " + std::to_string(i % 7); break;
      case 1: q = "(x > " + std::to_string(i % 30) + " $or$ z = 'v" + std::to_string(i % 13) +
                  "') $and$ $not$ x > " + std::to_string(i % 30 + 5); break;
      // Equal texts share one kept parse.
      case 2: q = "y >= 3 $and$ y < 9"; break;
      // Passes the diagram budget: dropped in every cycle.
      case 3: q = "(a1 = 1 $and$ b1 = 1) $or$ (a2 = 1 $and$ b2 = 1) $or$ (a3 = 1 $and$ b3 = 1)"
                  " $or$ (a4 = " + std::to_string(i % 3) + " $and$ b4 = 1)"; break;
      // Conflicts with the int attribute x: dropped in every cycle.
      default: q = i < 10 ? "x = 1.5" : "w != " + std::to_string(i % 100); break;
    }
    text += Record(q, "r" + std::to_string(i), "127.0.0.1", "5000", FAR_FUTURE);
  }
  WriteFile(First(), text);
  std::vector<std::string> installed, stores;
  for (int cycle = 0; cycle < 3; cycle++) {
    // Nothing is queued, yet the cycle still reads the store, installs its subscriptions and
    // writes the next copy.
    updater->UpdateSubscriptions(0, 0);
    installed.push_back(Installed(*database));
    // The name changes with each cycle, so whichever copy is there is read.
    stores.push_back(ReadFile(FileExists(First()) ? First() : Second()));
    EXPECT_GT(updater->KeptParseNum(), 0u);
    // Kept once per distinct admitted text.
    EXPECT_LT(updater->KeptParseNum(), (size_t)N);
  }
  // A broker started afresh on the last store parses every record.
  PelkoDatabase freshDb(params);
  // This broker reads the copy left by the third cycle with no kept parses to use. Its own cycle
  // rewrites the store, which does no harm to the contents already saved in stores.
  PelkoSubUpdater fresh(&freshDb);
  fresh.UpdateSubscriptions(0, 0);
  const std::string cold = Installed(freshDb);
  // The newline ties the id to the start of a line, and the space after it keeps "r3 " from
  // matching r30. The bracket shows that the root of r0 is a real node and not an end node.
  EXPECT_NE(std::string::npos, cold.find("\nr0 ("));
  EXPECT_EQ(std::string::npos, cold.find("\nr3 "));
  EXPECT_EQ(std::string::npos, cold.find("\nr4 "));
  for (int cycle = 0; cycle < 3; cycle++) {
    EXPECT_EQ(cold, installed[(size_t)cycle]) << "cycle " << cycle;
    // The first cycle removes the dropped records from the store, so later cycles must write the
    // same bytes again.
    EXPECT_EQ(stores[0], stores[(size_t)cycle]) << "cycle " << cycle;
  }
}

// Names in the store's directory.
std::set<std::string> DirEntries(const std::string& dir) {
  // A directory that cannot be opened gives an empty set, so a comparison with expected names
  // fails instead of crashing. Names starting with a dot are skipped, which also leaves out "."
  // and "..".
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.insert(e->d_name);
  closedir(d);
  return names;
}

// Each copy is written under a temporary name and renamed: afterwards only
// the copy is there, with the permissions a plain create gives it.
TEST_F(StoreTest, WriteLeavesOnlyTheRenamedCopy) {
  // With this mask a plain create gives 0666 without 022, which is 0644. The mask applies to the
  // whole process, so the old one is kept and put back at the end.
  const mode_t mask = umask(022);
  Write({MakeSub("x = 1", "a")});
  EXPECT_EQ(DirEntries(dir), (std::set<std::string>{"curr_subs.quarn-1"}));
  struct stat st;
  ASSERT_EQ(0, stat(First().c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  Write({MakeSub("x = 2", "b")});
  EXPECT_EQ(DirEntries(dir), (std::set<std::string>{"curr_subs.quarn-2"}));
  umask(mask);
}

// What a killed write leaves behind is never read, and later writes go on.
TEST_F(StoreTest, LeftoverTemporaryFilesAreIgnored) {
  Write({MakeSub("x = 1", "kept")});
  // One leftover is empty and the other promises seven records it does not have. Taking either for
  // a copy would change the load or stop it.
  WriteFile(First() + ".tmpAbC123", "");
  WriteFile(Second() + ".tmpXyZ789", "7\n");
  Load();
  EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"kept"}));
  Write({MakeSub("x = 3", "next")});
  // The leftovers do not disturb the choice of name either: the write goes to "-2" and the "-1"
  // copy is removed as usual.
  EXPECT_FALSE(FileExists(First()));
  Load();
  EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"next"}));
}

}  // namespace
