// A cache of decoded objects embedded in data streams, found by name, reference-counted,
// kept for a while after their last holder lets go (their age) and within a byte budget.
//
// Objects are handed out as shared pointers: clearing the cache drops only the cache's
// own references, so an object a caller still holds stays alive until that caller
// releases it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"

namespace vek {

// One cached object; frees its object (unless still held elsewhere) when destroyed.
struct TCacheListObject {
  std::string Key;  // lower-cased name
  int32_t StreamSize = 0;
  int64_t Bytes = 0;
  std::shared_ptr<void> Object;
  int32_t RefCount = 0;
  int32_t UseCount = 0;
  int32_t Age = 0;
};

// The untyped core; derive from TCache<T> below.
class TCacheBase {
 public:
  static constexpr int32_t kFreshAge = 48;

  explicit TCacheBase(int64_t budget) : budget_(budget) {}
  virtual ~TCacheBase() = default;
  TCacheBase(const TCacheBase&) = delete;
  TCacheBase& operator=(const TCacheBase&) = delete;

  void SetBudget(int64_t bytes);
  int64_t Budget() const { return budget_; }
  int64_t GetIdleBytes() const;
  // Drops every entry, held or not.
  void Clear() { entries_.clear(); }

  // Inspection, in creation order.
  size_t Count() const { return entries_.size(); }
  const TCacheListObject& Entry(size_t index) const { return *entries_[index]; }
  const TCacheListObject* Find(std::string_view name) const;

 protected:
  std::shared_ptr<void> AcquireAny(TStream& stream, int32_t streamSize, std::string_view name);
  void ReleaseAny(const void* object);

 private:
  virtual std::shared_ptr<void> LoadAny(TStream& stream, int32_t streamSize,
                                        const std::string& key) = 0;
  virtual int64_t SizeOfAny(const void* object) = 0;
  void Collect();

  int64_t budget_;
  std::vector<std::unique_ptr<TCacheListObject>> entries_;
};

template <class T>
class TCache : public TCacheBase {
 public:
  explicit TCache(int64_t budget = 0) : TCacheBase(budget) {}

  // The cached object of this name (case ignored) with one more reference, skipping
  // streamSize bytes of the stream; on a miss, the decoded object. Null when it cannot
  // be decoded. Give it back with Release.
  std::shared_ptr<T> Acquire(TStream& stream, int32_t streamSize, std::string_view name) {
    return std::static_pointer_cast<T>(AcquireAny(stream, streamSize, name));
  }
  // Gives one reference back and empties the caller's pointer. An object the cache does
  // not hold is freed once no other pointer shares it.
  void Release(std::shared_ptr<T>& object) {
    if (!object) return;
    const void* raw = object.get();
    object.reset();
    ReleaseAny(raw);
  }

 protected:
  // Decodes the object whose streamSize bytes start at the stream's position; null when
  // it cannot be decoded.
  virtual std::shared_ptr<T> LoadObject(TStream& stream, int32_t streamSize,
                                        const std::string& key) = 0;
  // The bytes the object counts against the budget.
  virtual int64_t ObjectSize(const T& object) = 0;

 private:
  std::shared_ptr<void> LoadAny(TStream& stream, int32_t streamSize, const std::string& key) final {
    return LoadObject(stream, streamSize, key);
  }
  int64_t SizeOfAny(const void* object) final { return ObjectSize(*static_cast<const T*>(object)); }
};

}  // namespace vek
