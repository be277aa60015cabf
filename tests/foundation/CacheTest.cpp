/*
 * Drives TCache through a small subclass whose decoder just advances the stream and returns a
 * counted blob, which makes loads, live objects and sizes visible. The tests follow an entry from
 * its first load through sharing to the idle state, where nobody holds it, and on to removal by
 * age or by budget. Acquire and Release both count as operations that age idle entries, so the
 * exact number and order of calls decide the expected values.
 */
#include <gtest/gtest.h>

#include "foundation/uCache.h"

using namespace vek;

namespace {

// Reports its own lifetime: the counter rises on construction and falls on destruction, so it must
// still exist when the blob dies.
struct Blob {
  explicit Blob(int64_t n, int* live) : size(n), live(live) { ++*live; }
  ~Blob() { --*live; }
  int64_t size;
  int* live;
};

// Decodes a blob by consuming its bytes; its size is the stream size unless overridden.
class FakeCache : public TCache<Blob> {
 public:
  using TCache::TCache;
  int loads = 0;
  int live = 0;
  // Stays in force until cleared, so each load fails while it is set.
  bool failNext = false;
  // Negative means no override; 0 would be a real size.
  int64_t sizeOverride = -1;

 protected:
  std::shared_ptr<Blob> LoadObject(TStream& stream, int32_t streamSize,
                                   const std::string&) override {
    // Counted before the failure check, so failed attempts show up in loads as well.
    ++loads;
    if (failNext) return nullptr;
    // On a cache hit this method is not called and the cache has to move the stream by the same
    // amount itself.
    stream.Seek(streamSize, TSeekOrigin::Current);
    return std::make_shared<Blob>(sizeOverride >= 0 ? sizeOverride : streamSize, &live);
  }
  int64_t ObjectSize(const Blob& b) override { return b.size; }
};

TMemoryStream Bytes(size_t n) {
  return TMemoryStream(std::vector<uint8_t>(n, 0xAB));
}

}  // namespace

TEST(Cache, SecondAcquireInAnotherCaseSharesTheObjectAndSkipsTheBytes) {
  FakeCache cache(1000);
  TMemoryStream s = Bytes(100);
  // The stream holds two 10-byte records back to back. The second Acquire finds the key already
  // cached, so loads stays at 1 while the position still moves from 10 to 20, ready for whatever
  // follows.
  auto a = cache.Acquire(s, 10, "Pic.PNG");
  EXPECT_EQ(s.Position(), 10);
  auto b = cache.Acquire(s, 10, "pic.png");
  EXPECT_EQ(s.Position(), 20);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cache.loads, 1);
  ASSERT_EQ(cache.Count(), 1u);
  const auto& e = cache.Entry(0);
  EXPECT_EQ(e.Key, "pic.png");
  // RefCount is the number of current holders and falls with each Release; UseCount is the number
  // of acquires. Bytes join the idle total once RefCount reaches 0.
  EXPECT_EQ(e.RefCount, 2);
  EXPECT_EQ(e.UseCount, 2);
  EXPECT_EQ(e.StreamSize, 10);
  EXPECT_EQ(e.Bytes, 10);
  cache.Release(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(cache.Entry(0).RefCount, 1);
  cache.Release(b);
  EXPECT_EQ(cache.Entry(0).RefCount, 0);
  EXPECT_EQ(cache.GetIdleBytes(), 10);
}

TEST(Cache, BudgetZeroFreesOnLastRelease) {
  FakeCache cache(0);
  TMemoryStream s = Bytes(10);
  auto a = cache.Acquire(s, 4, "x");
  auto again = cache.Acquire(s, 4, "X");
  // One holder remains, so the entry is not idle and even a zero budget leaves it alone. The next
  // release makes 4 bytes idle, which reaches the budget of 0.
  cache.Release(a);
  EXPECT_EQ(cache.live, 1);  // still held once
  cache.Release(again);
  EXPECT_EQ(cache.live, 0);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(Cache, IdleObjectIsFreedOnThe47thLaterOperation) {
  FakeCache cache(1 << 30);
  TMemoryStream s = Bytes(1000);
  auto old = cache.Acquire(s, 1, "old");
  cache.Release(old);
  // Release sets the age to 47 and each later operation takes one off. The huge budget keeps size
  // out of the result.
  EXPECT_EQ(cache.Find("old")->Age, 47);
  // Further operations on another, always held entry age only the idle one.
  std::vector<std::shared_ptr<Blob>> holders;
  int ops = 0;
  while (cache.Find("old")) {
    // Keeping the handles avoids Release calls, which would count as operations too, so one loop
    // turn is exactly one operation.
    holders.push_back(cache.Acquire(s, 1, "held"));
    ASSERT_LE(++ops, 47);
  }
  EXPECT_EQ(ops, 47);
  EXPECT_EQ(cache.live, 1);
  for (auto& h : holders) cache.Release(h);
}

TEST(Cache, EvictsTheLowestScoreWhenIdleBytesReachTheBudget) {
  FakeCache cache(1 << 30);
  TMemoryStream s = Bytes(1000);
  auto a = cache.Acquire(s, 10, "a");
  auto b = cache.Acquire(s, 10, "b");
  cache.Release(a);
  for (int i = 0; i < 10; ++i) {  // 20 operations on a zero-sized entry
    auto t = cache.Acquire(s, 0, "tick");
    cache.Release(t);
  }
  cache.Release(b);
  // Released at 47, then aged by 20 operations on "tick" and one Release of b: 47 - 20 - 1 = 26.
  EXPECT_EQ(cache.Find("a")->Age, 26);
  EXPECT_EQ(cache.Find("b")->Age, 47);
  cache.SetBudget(21);  // 20 idle bytes: below the budget, nothing goes
  EXPECT_EQ(cache.Count(), 3u);
  // SetBudget collects at once. 20 idle bytes reach the budget of 20, so "a" goes; the 10 left are
  // below it and collection stops.
  cache.SetBudget(20);  // idle bytes at the budget: the older of equal use goes
  EXPECT_EQ(cache.Find("a"), nullptr);
  EXPECT_NE(cache.Find("b"), nullptr);
  EXPECT_NE(cache.Find("tick"), nullptr);  // 10 uses outrank any age

  // A frequently used object outlives a fresher one used once.
  FakeCache freq(1 << 30);
  auto x = freq.Acquire(s, 5, "x");
  auto x2 = freq.Acquire(s, 5, "x");
  freq.Release(x);
  freq.Release(x2);
  auto y = freq.Acquire(s, 5, "y");
  freq.Release(y);
  // 10 idle bytes exceed 6, so one entry must go. "x" has aged to 45 against 47 for "y", but its
  // two uses outweigh that.
  freq.SetBudget(6);
  EXPECT_EQ(freq.Find("y"), nullptr);
  EXPECT_NE(freq.Find("x"), nullptr);
}

TEST(Cache, HeldObjectsAreNeverCollectedAndIdleBytesUse64Bits) {
  FakeCache cache(0);
  // Two such sizes add up to 12 GiB, which is 0 modulo 2^32, so a 32-bit sum would see nothing to
  // evict.
  cache.sizeOverride = int64_t{3} << 31;  // 6 GiB each: beyond 32 bits
  TMemoryStream s = Bytes(10);
  auto a = cache.Acquire(s, 1, "a");
  auto b = cache.Acquire(s, 1, "b");
  EXPECT_EQ(cache.Count(), 2u);  // budget 0, but both held
  cache.SetBudget(int64_t{5} << 31);
  cache.Release(a);
  EXPECT_EQ(cache.Count(), 2u);
  cache.Release(b);  // 12 GiB idle against 10 GiB
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_NE(cache.Find("b"), nullptr);
  EXPECT_EQ(cache.GetIdleBytes(), int64_t{3} << 31);
}

TEST(Cache, ForeignReleaseFreesAndFailedDecodeLeavesNothing) {
  FakeCache cache(1000);
  int live = 0;
  auto foreign = std::make_shared<Blob>(1, &live);
  // The cache has no entry for this object, so Release just gives up the caller's reference, here
  // the last one.
  cache.Release(foreign);
  EXPECT_EQ(live, 0);

  TMemoryStream s = Bytes(10);
  cache.failNext = true;
  EXPECT_EQ(cache.Acquire(s, 4, "bad"), nullptr);
  EXPECT_EQ(cache.Count(), 0u);
  cache.failNext = false;
  // The failure was not remembered under the key, so the same name is decoded again and loads
  // reaches 2.
  auto ok = cache.Acquire(s, 4, "bad");
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(cache.loads, 2);
  cache.Release(ok);
}

TEST(Cache, ClearAndDestructionKeepHeldObjectsAliveUntilReleased) {
  FakeCache cache(1000);
  TMemoryStream s = Bytes(10);
  auto held = cache.Acquire(s, 4, "held");
  auto idle = cache.Acquire(s, 4, "idle");
  cache.Release(idle);
  // Clear forgets held entries too. The idle blob dies here, while the held one lives on through
  // the caller's pointer and is later released like a foreign object.
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.live, 1);
  EXPECT_EQ(held->size, 4);  // still readable
  cache.Release(held);
  EXPECT_EQ(cache.live, 0);

  int live = 0;
  std::shared_ptr<Blob> survivor;
  {
    FakeCache shortLived(1000);
    survivor = shortLived.Acquire(s, 2, "h");
    shortLived.live = 0;
    // The blob counts into a member of the cache, which is about to be destroyed, so it is
    // redirected to a local counter before the scope ends.
    survivor->live = &live;
    live = 1;
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(survivor->size, 2);
  survivor.reset();
  EXPECT_EQ(live, 0);
}
