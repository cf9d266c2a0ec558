// The bounded blocking queue.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "at_TSQue.h"

namespace {

struct Counted {
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  int value;
  static std::atomic<int> alive;
};
std::atomic<int> Counted::alive(0);

typedef at_TSQue<Counted*> Queue;

// Waits (bounded) until flag becomes true.
bool Eventually(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag; ++i) usleep(2000);
  return flag;
}

TEST(Queue, ItemsLeaveInOrderAcrossTheWrap) {
  Queue q(3);
  Counted a(1), b(2), c(3), d(4), e(5);
  q.put(&a);
  q.put(&b);
  EXPECT_EQ(q.get(), &a);
  q.put(&c);
  q.put(&d);  // wraps to slot 0
  EXPECT_EQ(q.len(), 3u);
  EXPECT_EQ(q.get(), &b);
  q.put(&e);
  EXPECT_EQ(q.get(), &c);
  EXPECT_EQ(q.get(), &d);
  EXPECT_EQ(q.get(), &e);
  EXPECT_EQ(q.len(), 0u);
}

TEST(Queue, HoldsExactlyItsCapacity) {
  std::vector<Counted> items;
  items.reserve(5);
  for (int i = 0; i < 5; ++i) items.emplace_back(i);
  Queue q(5);
  for (Counted& c : items) q.put(&c);
  EXPECT_EQ(q.len(), 5u);
  for (Counted& c : items) EXPECT_EQ(q.get(), &c);
}

TEST(Queue, PutBlocksWhileFull) {
  Queue q(1);
  Counted a(1), b(2);
  q.put(&a);
  std::atomic<bool> done(false);
  std::thread producer([&] {
    q.put(&b);
    done = true;
  });
  usleep(50000);
  EXPECT_FALSE(done);
  EXPECT_EQ(q.get(), &a);
  EXPECT_TRUE(Eventually(done));
  producer.join();
  EXPECT_EQ(q.get(), &b);
}

TEST(Queue, GetBlocksWhileEmptyAndOnePutWakesOneTaker) {
  Queue q(4);
  Counted a(1), b(2);
  std::atomic<int> taken(0);
  std::atomic<bool> first(false), second(false);
  auto taker = [&](std::atomic<bool>& flag) {
    q.get();
    ++taken;
    flag = true;
  };
  std::thread t1(taker, std::ref(first));
  std::thread t2(taker, std::ref(second));
  usleep(50000);
  EXPECT_EQ(taken, 0);
  q.put(&a);
  for (int i = 0; i < 500 && taken < 1; ++i) usleep(2000);
  usleep(50000);
  EXPECT_EQ(taken, 1);
  q.put(&b);
  t1.join();
  t2.join();
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(q.len(), 0u);
}

TEST(Queue, DestructionDeletesHeldItems) {
  ASSERT_EQ(Counted::alive, 0);
  {
    Queue q(4);
    q.put(new Counted(1));
    q.put(new Counted(2));
    q.put(new Counted(3));
    delete q.get();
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
      q.get();
    } catch (const Queue::ExAborted& e) {
      thrown = e.GetTag() == &tag;
    }
  });
  usleep(20000);
  q.abortGet(&tag);
  taker.join();
  EXPECT_TRUE(thrown);
  Counted a(1);
  q.put(&a);
  EXPECT_EQ(q.get(), &a);
}

}  // namespace
