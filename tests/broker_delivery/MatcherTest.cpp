// The update cycle and the matcher without sockets: subscriptions queued on
// the database, one cycle, then match passes over hand-made publications.
#include <algorithm>
#include <ctime>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PelkoDatabase.h"
#include "PelkoDefaults.h"
#include "PelkoNotification.h"
#include "PelkoParams.h"
#include "PelkoPubMatcher.h"
#include "PelkoPublication.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"
#include "PelkoUnsubscription.h"
#include "delivery_support.h"

using namespace pelko;

namespace {

// Drives a database, updater and matcher by hand. Queue and Unsubscribe leave work on the
// database, Cycle makes it take effect, and Match returns the ids notified for one publication.
// What is queued stays invisible to Match until Cycle has run, so a test has to call them in that
// order.
class MatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = delivery::MakeTempDir();
    Make(true);
  }
  void TearDown() override { delivery::RemoveDir(dir); }

  void Make(bool notify) {
    // The matcher and the updater were given a raw pointer to the database, so they go first.
    // Resetting the database before them would leave both pointing at freed memory.
    matcher.reset();
    updater.reset();
    database.reset();
    PelkoParams params;
    params.SetCurrSubFile(dir + "/store");
    params.SetNotify(notify);
    database.reset(new PelkoDatabase(params));
    updater.reset(new PelkoSubUpdater(database.get()));
    matcher.reset(new PelkoPubMatcher(database.get()));
  }
  // The database takes over the new subscription, so nothing here deletes it. ASSERT_TRUE returns
  // from this helper alone: after a failed parse the test is marked failed but runs on with
  // nothing queued.
  void Queue(const std::string& text, const std::string& id, uint32_t expiry = 0) {
    PelkoSubscription* sub = new PelkoSubscription();
    sub->SetSub(text);
    ASSERT_TRUE(sub->Parse()) << text;
    sub->SetId(id);
    sub->SetNotifyIPAddress("127.0.0.1");
    sub->SetNotifyPort(40000);
    // Zero means that no expiry was given and becomes about 1000 seconds from now, so a test
    // cannot ask for an expiry of 0 itself.
    sub->SetExpiryTime(expiry ? expiry : (uint32_t)time(nullptr) + 1000);
    database->InsertSub(sub);
    queued++;
  }
  void Unsubscribe(const std::string& id) {
    PelkoUnsubscription* u = new PelkoUnsubscription();
    u->SetSubId(id);
    database->InsertUnsub(u);
    unqueued++;
  }
  // Hands the updater the counts of subscriptions and unsubscriptions queued since the last cycle,
  // then zeroes them so that the next cycle does not count the same work twice.
  void Cycle() {
    updater->UpdateSubscriptions(queued, unqueued);
    queued = unqueued = 0;
  }
  // Ids notified for one publication, in the matcher's order.
  std::vector<std::string> Match(const std::string& text, uint32_t stamp = 0) {
    PelkoPublication* pub = new PelkoPublication();
    pub->SetPub(text);
    EXPECT_TRUE(pub->Parse()) << text;
    pub->SetTimeStamp(stamp ? stamp : (uint32_t)time(nullptr));
    // The remaining slots are null. The count of 1 passed to MatchBatch keeps the matcher to the
    // first slot.
    PelkoPublication* pubs[MATCH_BATCH_SIZE] = {pub};
    std::list<PelkoNotification*> nots;
    matcher->MatchBatch(pubs, 1, nots);
    std::vector<std::string> ids;
    // The notifications belong to the caller and are freed here. Queue gives each subscription the
    // same address and port, so both can be checked against constants.
    for (PelkoNotification* n : nots) {
      EXPECT_EQ(text, n->GetPub());
      EXPECT_EQ("127.0.0.1", n->GetIPAddress());
      EXPECT_EQ(40000, n->GetPort());
      ids.push_back(n->GetSubId());
      delete n;
    }
    delete pub;
    return ids;
  }

  std::string dir;
  // Members are destroyed in reverse order of declaration, so the database, declared before the
  // updater and the matcher, outlives both.
  std::unique_ptr<PelkoDatabase> database;
  std::unique_ptr<PelkoSubUpdater> updater;
  std::unique_ptr<PelkoPubMatcher> matcher;
  unsigned queued = 0, unqueued = 0;
};

typedef std::vector<std::string> Ids;

TEST_F(MatcherTest, NothingMatchesBeforeTheFirstCycle) {
  Queue("x > 5", "a");
  EXPECT_EQ(Ids{}, Match("x 7"));
  Cycle();
  EXPECT_EQ(Ids{"a"}, Match("x 7"));
}

TEST_F(MatcherTest, MatchesFollowTheQueries) {
  Queue("x > 5", "gt5");
  Queue("x > 5", "gt5b");
  Queue("x > 5 $and$ name $starts$ 'ab'", "both");
  Queue("$not$ (x < 3 $or$ name = 'zz')", "neither");
  Queue("r <= 2.5", "dbl");
  Cycle();
  // For "x 4 name 'q' r 3.0", x > 5 fails and 3.0 is above 2.5, but neither x < 3 nor name = 'zz'
  // holds, so the negated query alone matches. With x 1 or name 'zz' one side of its $or$ is true
  // and it drops out too.
  struct Case {
    const char* pub;
    Ids expect;
  } cases[] = {
      {"x 7 name 'q' r 9.0", {"gt5", "gt5b", "neither"}},
      {"x 7 name 'abc' r 1.0", {"gt5", "gt5b", "both", "neither", "dbl"}},
      {"x 1 name 'abc' r 3.0", {}},
      {"x 4 name 'zz' r 3.0", {}},
      {"x 4 name 'q' r 3.0", {"neither"}},
  };
  for (const Case& c : cases) {
    Ids got = Match(c.pub);
    // The order among different queries is not part of this check, so both sides are sorted before
    // they are compared.
    std::sort(got.begin(), got.end());
    Ids want = c.expect;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got) << c.pub;
  }
  // Equal queries notify in admission order.
  Ids got = Match("x 9 name 'q' r 9.0");
  // Stops before the indexing below if too few ids came back.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ("gt5", got[0]);
  EXPECT_EQ("gt5b", got[1]);
}

TEST_F(MatcherTest, ExpiryIsCheckedAtMatchTime) {
  const uint32_t expiry = (uint32_t)time(nullptr) + 100;
  Queue("x > 5", "e", expiry);
  Cycle();
  // The expiry second itself still counts as valid and the next one does not. The publication's
  // stamp decides, not the clock: both stamps lie about 100 seconds ahead of the time the test
  // runs.
  EXPECT_EQ(Ids{"e"}, Match("x 7", expiry));
  EXPECT_EQ(Ids{}, Match("x 7", expiry + 1));
}

TEST_F(MatcherTest, QueriesThatReduceToConstants) {
  // True whatever x is, so it must be notified for x 7 and for x 1 alike. The next query is false
  // for both.
  Queue("x > 5 $or$ $not$ x > 5", "always");
  Queue("x > 5 $and$ $not$ x > 5", "never");
  Queue("y = 1", "y1");
  Cycle();
  EXPECT_EQ(Ids{"always"}, Match("x 7 y 2"));
  Ids got = Match("x 1 y 1");
  std::sort(got.begin(), got.end());
  EXPECT_EQ((Ids{"always", "y1"}), got);
}

TEST_F(MatcherTest, UnsubscriptionAndTypeConflictAtTheNextCycle) {
  Queue("x > 5", "keep");
  Queue("x > 5", "drop");
  Cycle();
  Unsubscribe("drop");
  // The stored "keep" has already made x an integer attribute, so comparing x with a string
  // conflicts with it.
  Queue("x = 'text'", "clash");
  // The drop is reported on standard output during the cycle, so capturing has to start before it.
  testing::internal::CaptureStdout();
  Cycle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("subscription clash dropped")) << out;
  EXPECT_EQ(Ids{"keep"}, Match("x 7"));
  // The stored subscription survives further cycles; the dropped ones stay gone.
  Cycle();
  EXPECT_EQ(Ids{"keep"}, Match("x 7"));
}

// (publication text, subscription id) of every notification of one pass.
typedef std::vector<std::pair<std::string, std::string>> Notified;

// Copies out what the tests compare, then frees the notifications. The list is cleared because it
// would otherwise hold dangling pointers when the next MatchBatch call gets it.
Notified Drain(std::list<PelkoNotification*>& nots) {
  Notified out;
  for (PelkoNotification* n : nots) {
    out.push_back({n->GetPub(), n->GetSubId()});
    delete n;
  }
  nots.clear();
  return out;
}

// A pass over up to 64 publications notifies exactly what passes over one
// publication at a time do, in the same order.
TEST_F(MatcherTest, BatchesMatchAsOnePublicationAtATime) {
  // The fixed seed gives the same queries and publications on each run, so a failure can be
  // repeated.
  std::mt19937 rng(8113);
  const char* atoms[] = {"x > 5",       "x = 3",        "x <= 0",        "x != 7",
                         "y < 2.5",     "y >= 2.5",     "y = 1.0",       "s = 'ab'",
                         "s != 'abc'",  "s $substr$ 'abcd'", "s $starts$ 'a'", "t = 'default'",
                         "x > 20",      "x < -2",       "y > 100.0",     "s $ends$ 'c'"};
  // The 16 must stay equal to the number of entries in atoms; a larger value would read past the
  // array.
  auto atom = [&]() { return std::string(atoms[rng() % 16]); };
  for (int i = 0; i < 120; i++) {
    std::string q;
    switch (rng() % 4) {
      case 0: q = atom(); break;
      case 1: q = atom() + " $and$ " + atom(); break;
      case 2: q = "(" + atom() + " $or$ " + atom() + ") $and$ $not$ " + atom(); break;
      default: q = atom() + " $or$ $not$ " + atom(); break;
    }
    // Some subscriptions expire before some of the publications' stamps.
    Queue(q, "s" + std::to_string(i), i % 9 == 0 ? 2000000000u : 0);
  }
  Queue("x > 5 $or$ $not$ x > 5", "always");
  Cycle();

  const char* strs[] = {"a", "ab", "abc", "bc", "abcd", "zz"};
  std::vector<std::unique_ptr<PelkoPublication>> pubs;
  for (int i = 0; i < 200; i++) {
    // The running number makes each text unique, so a (text, id) pair tells which publication was
    // notified. No query uses n.
    std::string text = "n " + std::to_string(i);
    // The cast comes before the subtraction because rng() is unsigned: 2 - 5 would wrap to a huge
    // number. The range is -5 to 24, so x < -2 and x > 20 can both come true.
    if (rng() % 4) text += " x " + std::to_string((int)(rng() % 30) - 5);
    if (rng() % 4) text += " y " + std::to_string((int)(rng() % 10)) + ".5";
    if (rng() % 4) text += " s '" + std::string(strs[rng() % 6]) + "'";
    std::unique_ptr<PelkoPublication> p(new PelkoPublication());
    p->SetPub(text);
    ASSERT_TRUE(p->Parse()) << text;
    // Every fifth publication is stamped one second after the 2000000000 expiry given to every
    // ninth subscription.
    p->SetTimeStamp(i % 5 == 0 ? 2000000001u : (uint32_t)time(nullptr));
    pubs.push_back(std::move(p));
  }
  std::vector<PelkoPublication*> ptrs;
  for (auto& p : pubs) ptrs.push_back(p.get());

  std::list<PelkoNotification*> nots;
  Notified single;
  for (PelkoPublication* p : ptrs) {
    matcher->MatchBatch(&p, 1, nots);
    for (auto& n : Drain(nots)) single.push_back(n);
  }
  // Guards against a pass in which both sides agree because hardly anything matched.
  ASSERT_GT(single.size(), 200u);
  // 200 publications do not divide evenly by 7, 63 or 64, so those widths also test a short last
  // batch: at 64 the batches are 64, 64, 64 and 8.
  for (size_t width : {2, 7, 63, 64}) {
    Notified batched;
    for (size_t from = 0; from < ptrs.size(); from += width) {
      matcher->MatchBatch(&ptrs[from], (int)std::min(width, ptrs.size() - from), nots);
      for (auto& n : Drain(nots)) batched.push_back(n);
    }
    EXPECT_EQ(single, batched) << "width " << width;
  }
}

// The matcher takes what waits, up to 64, and does not wait for more.
TEST_F(MatcherTest, TakesEveryWaitingPublicationUpToTheRowWidth) {
  for (int i = 0; i < 100; i++) {
    PelkoPublication* p = new PelkoPublication();
    p->SetPub("n " + std::to_string(i));
    database->InsertPub(p);
  }
  PelkoPublication* pubs[MATCH_ROW_WIDTH];
  int next = 0;
  // next runs on across both batches, which checks that publications leave the queue in the order
  // they entered it. The caller owns what it takes.
  for (int want : {64, 36}) {
    ASSERT_EQ(want, matcher->TakeBatch(pubs));
    for (int i = 0; i < want; i++) {
      EXPECT_EQ("n " + std::to_string(next++), pubs[i]->GetPub());
      delete pubs[i];
    }
  }
  PelkoPublication* one = new PelkoPublication();
  database->InsertPub(one);
  // With one publication waiting the call has to return 1 at once. If it waited for a full batch,
  // the test would hang here.
  ASSERT_EQ(1, matcher->TakeBatch(pubs));
  EXPECT_EQ(one, pubs[0]);
  delete one;
  EXPECT_EQ(0u, database->GetPubQLen());
}

TEST_F(MatcherTest, NotificationOffMakesNone) {
  // Replaces the three objects from SetUp with ones built with notification switched off. The
  // query below would otherwise match x 7.
  Make(false);
  Queue("x > 5", "a");
  Cycle();
  EXPECT_EQ(Ids{}, Match("x 7"));
}

}  // namespace
