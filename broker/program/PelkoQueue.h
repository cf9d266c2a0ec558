// Bounded first-in, first-out queue of record pointers, safe for many
// threads: put waits while the queue is full, get while it is empty.
#ifndef PELKO_QUEUE_H
#define PELKO_QUEUE_H

#include <pthread.h>

#include "PelkoAssert.h"

namespace pelko {

template <class Item>
class PelkoQueue {
 public:
  class ExAborted {
   public:
    explicit ExAborted(const void* tag) : tag(tag) {}
    virtual ~ExAborted() {}
    const void* GetTag() const { return tag; }

   private:
    const void* tag;
  };

  explicit PelkoQueue(unsigned bound)
      : items(nullptr), maxLen(bound), count(0), head(0),
        tail(0), aborted(false), abortTag(nullptr) {
    // Every hold is a few stores: a thread that finds the lock taken spins a
    // little before it sleeps.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    int err = pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) Fail(err, __LINE__);
    err = pthread_cond_init(&notEmpty, nullptr);
    if (err != 0) Fail(err, __LINE__);
    err = pthread_cond_init(&notFull, nullptr);
    if (err != 0) Fail(err, __LINE__);
    items = new Item[maxLen];
    for (unsigned i = 0; i < maxLen; ++i) items[i] = nullptr;
    AssertInvariant();
  }

  virtual ~PelkoQueue() {
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&notEmpty);
    pthread_cond_destroy(&notFull);
    for (unsigned i = 0; i < maxLen; ++i) delete items[i];
    delete[] items;
  }

  PelkoQueue(const PelkoQueue&) = delete;
  PelkoQueue& operator=(const PelkoQueue&) = delete;

  void Put(Item item) {
    LockOrFail(__LINE__);
    while (count == maxLen) WaitOrFail(&notFull, __LINE__);
    PELKO_ASSERT(items[head] == 0);
    items[head] = item;
    head = (head + 1) % maxLen;
    ++count;
    PELKO_ASSERT(count != 0);
    AssertInvariant();
    UnlockOrFail(__LINE__);
    WakeOrFail(&notEmpty, __LINE__);
  }

  // As put, but returns false instead of waiting when the queue is full.
  // Without wake, a waiting get is left asleep until wakeGetters.
  bool TryPut(Item item, bool wake = true) {
    LockOrFail(__LINE__);
    if (count == maxLen) {
      UnlockOrFail(__LINE__);
      return false;
    }
    PELKO_ASSERT(items[head] == 0);
    items[head] = item;
    head = (head + 1) % maxLen;
    ++count;
    AssertInvariant();
    UnlockOrFail(__LINE__);
    if (wake) WakeOrFail(&notEmpty, __LINE__);
    return true;
  }

  void WakeGetters() { WakeOrFail(&notEmpty, __LINE__); }

  Item Get() {
    Item item = nullptr;
    GetUpTo(&item, 1);
    return item;
  }

  // Waits while the queue is empty, then moves up to max items, oldest
  // first, to out under one lock; returns how many it moved.
  unsigned GetUpTo(Item* out, unsigned max) {
    LockOrFail(__LINE__);
    if (aborted) ThrowAborted();
    while (count == 0) {
      WaitOrFail(&notEmpty, __LINE__);
      if (aborted) ThrowAborted();
    }
    unsigned n = 0;
    while (n < max && count > 0) {
      out[n++] = items[tail];
      items[tail] = nullptr;
      tail = (tail + 1) % maxLen;
      --count;
    }
    AssertInvariant();
    UnlockOrFail(__LINE__);
    WakeOrFail(&notFull, __LINE__);
    return n;
  }

  unsigned Len() {
    LockOrFail(__LINE__);
    unsigned result = count;
    AssertInvariant();
    UnlockOrFail(__LINE__);
    return result;
  }

  // Makes the next get (a waiting one, or the next one to come) throw
  // ExAborted with this tag instead of returning an item.
  void AbortGet(const void* tag) {
    LockOrFail(__LINE__);
    aborted = true;
    abortTag = tag;
    BroadcastOrFail(&notEmpty, __LINE__);
    UnlockOrFail(__LINE__);
  }

 private:
  // A lock or condition that fails ends the broker through the fatal path.
  [[noreturn]] static void Fail(int err, unsigned line) {
    PelkoError("queue synchronisation failed (error %d, line %u) ... exiting!\n", err, line);
  }

  void AssertInvariant() const {
    PELKO_ASSERT(((count == maxLen) && (head == tail)) ||
                 ((count != maxLen) &&
                  (count == (head - tail + maxLen) % maxLen)));
  }

  void LockOrFail(unsigned line) {
    int err = pthread_mutex_lock(&mutex);
    if (err != 0) Fail(err, line);
  }

  void UnlockOrFail(unsigned line) {
    int err = pthread_mutex_unlock(&mutex);
    if (err != 0) Fail(err, line);
  }

  void WaitOrFail(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_wait(cond, &mutex);
    if (err != 0) {
      pthread_mutex_unlock(&mutex);
      Fail(err, line);
    }
  }

  void BroadcastOrFail(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_broadcast(cond);
    if (err != 0) {
      pthread_mutex_unlock(&mutex);
      Fail(err, line);
    }
  }

  // As BroadcastOrFail, after the mutex has been released: a woken thread
  // does not find it still held.
  void WakeOrFail(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_broadcast(cond);
    if (err != 0) Fail(err, line);
  }

  [[noreturn]] void ThrowAborted() {
    aborted = false;
    const void* tag = abortTag;
    pthread_mutex_unlock(&mutex);
    throw ExAborted(tag);
  }

  Item* items;
  unsigned maxLen;
  unsigned count;
  unsigned head;
  unsigned tail;
  pthread_mutex_t mutex;
  pthread_cond_t notEmpty;
  pthread_cond_t notFull;
  bool aborted;
  const void* abortTag;
};

}  // namespace pelko

#endif
