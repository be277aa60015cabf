/*
 * Looks entries up by lower-cased name and counts their holders: a hit returns the kept object, a
 * miss decodes it and adds an entry. A successful acquire, the release of a known object and a new
 * budget each run Collect, so idle entries age by cache calls, not by time.
 */
#include "foundation/uCache.h"

#include <algorithm>

#include "foundation/uMisc.h"

namespace vek {

void TCacheBase::SetBudget(int64_t bytes) {
  budget_ = bytes;
  Collect();
}

int64_t TCacheBase::GetIdleBytes() const {
  int64_t sum = 0;
  for (const auto& e : entries_)
    if (e->RefCount == 0) sum += e->Bytes;
  return sum;
}

const TCacheListObject* TCacheBase::Find(std::string_view name) const {
  std::string key = SjisLowerCase(name);
  for (const auto& e : entries_)
    if (e->Key == key) return e.get();
  return nullptr;
}

std::shared_ptr<void> TCacheBase::AcquireAny(TStream& stream, int32_t streamSize,
                                             std::string_view name) {
  std::string key = SjisLowerCase(name);
  for (auto& e : entries_) {
    if (e->Key != key) continue;
    ++e->RefCount;
    ++e->UseCount;
    e->Age = kFreshAge;
    // Leave the stream where decoding would have left it.
    stream.Seek(std::max<int64_t>(streamSize, 0), TSeekOrigin::Current);
    // Copied before Collect, which may erase other entries and so shift the one e refers to.
    std::shared_ptr<void> object = e->Object;
    Collect();
    return object;
  }
  std::shared_ptr<void> object = LoadAny(stream, streamSize, key);
  if (!object) return nullptr;
  auto entry = std::make_unique<TCacheListObject>();
  entry->Key = key;
  entry->StreamSize = streamSize;
  entry->Bytes = SizeOfAny(object.get());
  entry->Object = object;
  entry->RefCount = 1;
  entry->UseCount = 1;
  entry->Age = kFreshAge;
  entries_.push_back(std::move(entry));
  Collect();
  return object;
}

void TCacheBase::ReleaseAny(const void* object) {
  for (auto& e : entries_) {
    if (e->Object.get() != object) continue;
    if (e->RefCount > 0) --e->RefCount;
    e->Age = kFreshAge;
    Collect();
    return;
  }
  // Not ours: the caller's pointer, already dropped, was the last reference we know of.
}

// Held entries are left alone. Idle ones go when their age reaches 0; then, while the idle bytes
// reach the budget, the lowest-scoring one goes, so a budget of 0 keeps no idle object that has a
// size.
void TCacheBase::Collect() {
  if (entries_.empty()) return;
  for (auto& e : entries_)
    if (e->RefCount == 0 && e->Age > 0) --e->Age;
  std::erase_if(entries_, [](const auto& e) { return e->RefCount == 0 && e->Age == 0; });
  for (;;) {
    int64_t idle = GetIdleBytes();
    if (idle <= 0 || idle < budget_) break;
    auto victim = entries_.end();
    int64_t best = 0;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const auto& e = **it;
      if (e.RefCount != 0) continue;
      // Each use weighs as much as a full age: two uses at age 5 score 101 and outlive one use at
      // age 47, which scores 95.
      int64_t score = int64_t{e.UseCount} * kFreshAge + e.Age;
      if (victim == entries_.end() || score < best) {
        victim = it;
        best = score;
      }
    }
    if (victim == entries_.end()) break;
    entries_.erase(victim);
  }
}

}  // namespace vek
