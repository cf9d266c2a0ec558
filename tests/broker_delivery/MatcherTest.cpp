// The update cycle and the matcher without sockets: subscriptions queued on
// the database, one cycle, then match passes over hand-made publications.
#include <algorithm>
#include <ctime>
#include <list>
#include <memory>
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

namespace {

class MatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = delivery::MakeTempDir();
    Make(true);
  }
  void TearDown() override { delivery::RemoveDir(dir); }

  void Make(bool notify) {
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
  void Queue(const std::string& text, const std::string& id, uint32_t expiry = 0) {
    PelkoSubscription* sub = new PelkoSubscription();
    sub->SetSub(text);
    ASSERT_TRUE(sub->Parse()) << text;
    sub->SetId(id);
    sub->SetNotifyIPAddress("127.0.0.1");
    sub->SetNotifyPort(40000);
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
    PelkoPublication* pubs[MATCH_BATCH_SIZE] = {pub};
    std::list<PelkoNotification*> nots;
    matcher->MatchBatch(pubs, nots);
    std::vector<std::string> ids;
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
    std::sort(got.begin(), got.end());
    Ids want = c.expect;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got) << c.pub;
  }
  // Equal queries notify in admission order.
  Ids got = Match("x 9 name 'q' r 9.0");
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ("gt5", got[0]);
  EXPECT_EQ("gt5b", got[1]);
}

TEST_F(MatcherTest, ExpiryIsCheckedAtMatchTime) {
  const uint32_t expiry = (uint32_t)time(nullptr) + 100;
  Queue("x > 5", "e", expiry);
  Cycle();
  EXPECT_EQ(Ids{"e"}, Match("x 7", expiry));
  EXPECT_EQ(Ids{}, Match("x 7", expiry + 1));
}

TEST_F(MatcherTest, QueriesThatReduceToConstants) {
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
  Queue("x = 'text'", "clash");
  testing::internal::CaptureStdout();
  Cycle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("subscription clash dropped")) << out;
  EXPECT_EQ(Ids{"keep"}, Match("x 7"));
  // The stored subscription survives further cycles; the dropped ones stay gone.
  Cycle();
  EXPECT_EQ(Ids{"keep"}, Match("x 7"));
}

TEST_F(MatcherTest, NotificationOffMakesNone) {
  Make(false);
  Queue("x > 5", "a");
  Cycle();
  EXPECT_EQ(Ids{}, Match("x 7"));
}

}  // namespace
