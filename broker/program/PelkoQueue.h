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
  class ExUnexpectedError {
   public:
    ExUnexpectedError(int err, const char* file, unsigned line)
        : itsErr(err), itsFile(file), itsLine(line) {}
    virtual ~ExUnexpectedError() {}
    int GetError() const { return itsErr; }
    const char* GetFile() const { return itsFile; }
    unsigned GetLine() const { return itsLine; }

   private:
    int itsErr;
    const char* itsFile;
    unsigned itsLine;
  };

  class ExAborted {
   public:
    explicit ExAborted(const void* tag) : itsTag(tag) {}
    virtual ~ExAborted() {}
    const void* GetTag() const { return itsTag; }

   private:
    const void* itsTag;
  };

  explicit PelkoQueue(unsigned maxLen)
      : itsItems(nullptr), itsMaxLen(maxLen), itsLen(0), itsHead(0),
        itsTail(0), itsAborted(false), itsAbortTag(nullptr) {
    // Every hold is a few stores: a thread that finds the lock taken spins a
    // little before it sleeps.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    int err = pthread_mutex_init(&itsMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", __LINE__);
    err = pthread_cond_init(&itsNotEmpty, nullptr);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", __LINE__);
    err = pthread_cond_init(&itsNotFull, nullptr);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", __LINE__);
    itsItems = new Item[itsMaxLen];
    for (unsigned i = 0; i < itsMaxLen; ++i) itsItems[i] = nullptr;
    AssertInvariant();
  }

  virtual ~PelkoQueue() {
    pthread_mutex_destroy(&itsMutex);
    pthread_cond_destroy(&itsNotEmpty);
    pthread_cond_destroy(&itsNotFull);
    for (unsigned i = 0; i < itsMaxLen; ++i) delete itsItems[i];
    delete[] itsItems;
  }

  PelkoQueue(const PelkoQueue&) = delete;
  PelkoQueue& operator=(const PelkoQueue&) = delete;

  void put(Item item) {
    LockOrThrow(__LINE__);
    while (itsLen == itsMaxLen) WaitOrThrow(&itsNotFull, __LINE__);
    PELKO_ASSERT(itsItems[itsHead] == 0);
    itsItems[itsHead] = item;
    itsHead = (itsHead + 1) % itsMaxLen;
    ++itsLen;
    PELKO_ASSERT(itsLen != 0);
    AssertInvariant();
    UnlockOrThrow(__LINE__);
    WakeOrThrow(&itsNotEmpty, __LINE__);
  }

  // As put, but returns false instead of waiting when the queue is full.
  // Without wake, a waiting get is left asleep until wakeGetters.
  bool tryPut(Item item, bool wake = true) {
    LockOrThrow(__LINE__);
    if (itsLen == itsMaxLen) {
      UnlockOrThrow(__LINE__);
      return false;
    }
    PELKO_ASSERT(itsItems[itsHead] == 0);
    itsItems[itsHead] = item;
    itsHead = (itsHead + 1) % itsMaxLen;
    ++itsLen;
    AssertInvariant();
    UnlockOrThrow(__LINE__);
    if (wake) WakeOrThrow(&itsNotEmpty, __LINE__);
    return true;
  }

  void wakeGetters() { WakeOrThrow(&itsNotEmpty, __LINE__); }

  Item get() {
    Item item = nullptr;
    getUpTo(&item, 1);
    return item;
  }

  // Waits while the queue is empty, then moves up to max items, oldest
  // first, to items under one lock; returns how many it moved.
  unsigned getUpTo(Item* items, unsigned max) {
    LockOrThrow(__LINE__);
    if (itsAborted) ThrowAborted();
    while (itsLen == 0) {
      WaitOrThrow(&itsNotEmpty, __LINE__);
      if (itsAborted) ThrowAborted();
    }
    unsigned n = 0;
    while (n < max && itsLen > 0) {
      items[n++] = itsItems[itsTail];
      itsItems[itsTail] = nullptr;
      itsTail = (itsTail + 1) % itsMaxLen;
      --itsLen;
    }
    AssertInvariant();
    UnlockOrThrow(__LINE__);
    WakeOrThrow(&itsNotFull, __LINE__);
    return n;
  }

  unsigned len() {
    LockOrThrow(__LINE__);
    unsigned result = itsLen;
    AssertInvariant();
    UnlockOrThrow(__LINE__);
    return result;
  }

  // Makes the next get (a waiting one, or the next one to come) throw
  // ExAborted with this tag instead of returning an item.
  void abortGet(const void* tag) {
    LockOrThrow(__LINE__);
    itsAborted = true;
    itsAbortTag = tag;
    BroadcastOrThrow(&itsNotEmpty, __LINE__);
    UnlockOrThrow(__LINE__);
  }

 private:
  void AssertInvariant() const {
    PELKO_ASSERT(((itsLen == itsMaxLen) && (itsHead == itsTail)) ||
                 ((itsLen != itsMaxLen) &&
                  (itsLen == (itsHead - itsTail + itsMaxLen) % itsMaxLen)));
  }

  void LockOrThrow(unsigned line) {
    int err = pthread_mutex_lock(&itsMutex);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", line);
  }

  void UnlockOrThrow(unsigned line) {
    int err = pthread_mutex_unlock(&itsMutex);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", line);
  }

  void WaitOrThrow(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_wait(cond, &itsMutex);
    if (err != 0) {
      pthread_mutex_unlock(&itsMutex);
      throw ExUnexpectedError(err, "PelkoQueue", line);
    }
  }

  void BroadcastOrThrow(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_broadcast(cond);
    if (err != 0) {
      pthread_mutex_unlock(&itsMutex);
      throw ExUnexpectedError(err, "PelkoQueue", line);
    }
  }

  // As BroadcastOrThrow, after the mutex has been released: a woken thread
  // does not find it still held.
  void WakeOrThrow(pthread_cond_t* cond, unsigned line) {
    int err = pthread_cond_broadcast(cond);
    if (err != 0) throw ExUnexpectedError(err, "PelkoQueue", line);
  }

  [[noreturn]] void ThrowAborted() {
    itsAborted = false;
    const void* tag = itsAbortTag;
    pthread_mutex_unlock(&itsMutex);
    throw ExAborted(tag);
  }

  Item* itsItems;
  unsigned itsMaxLen;
  unsigned itsLen;
  unsigned itsHead;
  unsigned itsTail;
  pthread_mutex_t itsMutex;
  pthread_cond_t itsNotEmpty;
  pthread_cond_t itsNotFull;
  bool itsAborted;
  const void* itsAbortTag;
};

}  // namespace pelko

#endif
