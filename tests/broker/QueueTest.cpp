// The bounded blocking queue.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PelkoQueue.h"

using namespace pelko;

namespace {

// Alive goes up in the int constructor and down in the destructor, while the implicit copy
// constructor leaves it alone. Tests that keep these in a vector therefore reserve first, which
// avoids copies and also keeps the addresses put in the queue valid.
struct Counted {
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  int value;
  static std::atomic<int> alive;
};
std::atomic<int> Counted::alive(0);

typedef PelkoQueue<Counted*> Queue;

// Waits (bounded) until flag becomes true.
bool Eventually(const std::atomic<bool>& flag) {
  // Polls every 2 ms for at most 500 rounds, so a flag that stays false costs about one second.
  for (int i = 0; i < 500 && !flag; ++i) usleep(2000);
  return flag;
}

// The queue deletes whatever it still holds when it is destroyed, so tests that put addresses of
// local objects take every item out again before the end.
TEST(Queue, ItemsLeaveInOrderAcrossTheWrap) {
  Queue q(3);
  Counted a(1), b(2), c(3), d(4), e(5);
  q.Put(&a);
  q.Put(&b);
  EXPECT_EQ(q.Get(), &a);
  q.Put(&c);
  q.Put(&d);  // wraps to slot 0
  EXPECT_EQ(q.Len(), 3u);
  EXPECT_EQ(q.Get(), &b);
  q.Put(&e);
  EXPECT_EQ(q.Get(), &c);
  EXPECT_EQ(q.Get(), &d);
  EXPECT_EQ(q.Get(), &e);
  EXPECT_EQ(q.Len(), 0u);
}

// Everything runs on one thread, so a queue with room for fewer than five would hang in Put
// instead of failing an expectation.
TEST(Queue, HoldsExactlyItsCapacity) {
  std::vector<Counted> items;
  items.reserve(5);
  for (int i = 0; i < 5; ++i) items.emplace_back(i);
  Queue q(5);
  for (Counted& c : items) q.Put(&c);
  EXPECT_EQ(q.Len(), 5u);
  for (Counted& c : items) EXPECT_EQ(q.Get(), &c);
}

TEST(Queue, PutBlocksWhileFull) {
  Queue q(1);
  Counted a(1), b(2);
  q.Put(&a);
  std::atomic<bool> done(false);
  std::thread producer([&] {
    q.Put(&b);
    done = true;
  });
  // Gives the producer time to reach the blocking Put. A late thread can only leave done false, so
  // the pause cannot cause a false failure.
  usleep(50000);
  EXPECT_FALSE(done);
  EXPECT_EQ(q.Get(), &a);
  EXPECT_TRUE(Eventually(done));
  producer.join();
  EXPECT_EQ(q.Get(), &b);
}

TEST(Queue, GetBlocksWhileEmptyAndOnePutWakesOneTaker) {
  Queue q(4);
  Counted a(1), b(2);
  std::atomic<int> taken(0);
  std::atomic<bool> first(false), second(false);
  auto taker = [&](std::atomic<bool>& flag) {
    q.Get();
    ++taken;
    flag = true;
  };
  std::thread t1(taker, std::ref(first));
  std::thread t2(taker, std::ref(second));
  usleep(50000);
  EXPECT_EQ(taken, 0);
  q.Put(&a);
  for (int i = 0; i < 500 && taken < 1; ++i) usleep(2000);
  // The first taker has finished by now; the extra pause gives a second one time to show up if a
  // single Put had released both.
  usleep(50000);
  EXPECT_EQ(taken, 1);
  // Releases the other taker, without which one of the joins would never return.
  q.Put(&b);
  t1.join();
  t2.join();
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(q.Len(), 0u);
}

TEST(Queue, GetUpToTakesTheOldestAtMostMaxAcrossTheWrap) {
  struct Case {
    // The expected count is the smaller of held and max: with 3 held and a max of 2, two items
    // leave and one stays.
    unsigned held, max, taken;
  } cases[] = {{1, 64, 1}, {3, 2, 2}, {4, 4, 4}, {4, 64, 4}};
  for (const Case& c : cases) {
    std::vector<Counted> items;
    items.reserve(c.held + 2);
    for (unsigned i = 0; i < c.held + 2; ++i) items.emplace_back((int)i);
    Queue q(4);
    // Two in and out first, so the held items wrap round the end.
    q.Put(&items[0]);
    q.Put(&items[1]);
    q.Get();
    q.Get();
    for (unsigned i = 0; i < c.held; ++i) q.Put(&items[i + 2]);
    std::vector<Counted*> out(c.max, nullptr);
    ASSERT_EQ(q.GetUpTo(out.data(), c.max), c.taken) << c.held << " " << c.max;
    for (unsigned i = 0; i < c.taken; ++i) EXPECT_EQ(out[i], &items[i + 2]);
    EXPECT_EQ(q.Len(), c.held - c.taken);
    // Checks that the remainder kept its order, and empties the queue so that its destructor does
    // not delete elements of the vector.
    for (unsigned i = c.taken; i < c.held; ++i) EXPECT_EQ(q.Get(), &items[i + 2]);
  }
}

TEST(Queue, GetUpToWaitsWhileEmptyAndMakesRoomForAWaitingPut) {
  Queue q(2);
  Counted a(1), b(2), c(3);
  Counted* out[4] = {};
  std::atomic<unsigned> taken(0);
  std::thread taker([&] { taken = q.GetUpTo(out, 4); });
  usleep(50000);
  EXPECT_EQ(taken, 0u);
  q.Put(&a);
  // The array out is not atomic; joining first makes the taker's writes to it visible here. One
  // item is enough to end the wait, though four were asked for.
  taker.join();
  ASSERT_EQ(taken, 1u);
  EXPECT_EQ(out[0], &a);

  q.Put(&a);
  q.Put(&b);
  std::atomic<bool> done(false);
  std::thread producer([&] {
    q.Put(&c);
    done = true;
  });
  usleep(50000);
  EXPECT_FALSE(done);
  ASSERT_EQ(q.GetUpTo(out, 4), 2u);
  EXPECT_TRUE(Eventually(done));
  producer.join();
  EXPECT_EQ(q.Get(), &c);
}

TEST(Queue, TryPutRefusesOnlyWhenFull) {
  Queue q(2);
  Counted a(1), b(2), c(3);
  EXPECT_TRUE(q.TryPut(&a));
  EXPECT_TRUE(q.TryPut(&b));
  EXPECT_FALSE(q.TryPut(&c));
  EXPECT_EQ(q.Len(), 2u);
  EXPECT_EQ(q.Get(), &a);
  EXPECT_TRUE(q.TryPut(&c));
  EXPECT_EQ(q.Get(), &b);
  EXPECT_EQ(q.Get(), &c);
}

TEST(Queue, AnItemPutWithoutWakingReachesAWaitingGetOnceGettersAreWoken) {
  Queue q(2);
  Counted a(1), spare(2);
  std::atomic<bool> done(false);
  std::atomic<Counted*> got(nullptr);
  std::thread taker([&] {
    got = q.Get();
    done = true;
  });
  usleep(20000);
  // With false as second argument the item is stored without a wake-up, so the taker depends on
  // the WakeGetters call that follows.
  ASSERT_TRUE(q.TryPut(&a, false));
  q.WakeGetters();
  const bool woken = Eventually(done);
  // Even in this case the taker would get a, the older item, so woken has to be checked separately
  // from got.
  if (!woken) q.Put(&spare);  // lets the taker end
  taker.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(got, &a);
}

TEST(Queue, DestructionDeletesHeldItems) {
  ASSERT_EQ(Counted::alive, 0);
  {
    Queue q(4);
    q.Put(new Counted(1));
    q.Put(new Counted(2));
    q.Put(new Counted(3));
    // Three were created and one is deleted by hand, which leaves two for the queue's destructor
    // at the closing brace.
    delete q.Get();
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Queue, AbortedGetThrowsOnceWithItsTag) {
  Queue q(2);
  int tag = 0;
  std::atomic<bool> thrown(false);
  std::thread taker([&] {
    try {
      q.Get();
    } catch (const Queue::ExAborted& e) {
      thrown = e.GetTag() == &tag;
    }
  });
  usleep(20000);
  q.AbortGet(&tag);
  taker.join();
  EXPECT_TRUE(thrown);
  // The abort was used up by the waiting Get, so a later Get returns an item as usual.
  Counted a(1);
  q.Put(&a);
  EXPECT_EQ(q.Get(), &a);
}

}  // namespace
