// One function per saved record for both directions: the record lists its fields once,
// in file order, on a serializer that either writes them to a stream or reads them back,
// so that a field cannot be written in one order and read in another.
//
// Saving writes little-endian fields through the stream's strict writes (a short write
// throws EStreamError, as every writer does) and never changes the fields it is given.
// Loading never throws: once the stream runs short the serializer fails, every further
// field reads as zero or empty, and the record's own checks may fail it too.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vek {

class TStream;

class TSerializer {
 public:
  enum class TDirection { Save, Load };
  // How a text longer than its fixed field is cut: at a byte, or before the Shift-JIS
  // character that would not fit whole.
  enum class TCut { Bytes, Characters };

  TSerializer(TStream& stream, TDirection direction) : stream_(stream), direction_(direction) {}
  TSerializer(const TSerializer&) = delete;
  TSerializer& operator=(const TSerializer&) = delete;

  bool Saving() const { return direction_ == TDirection::Save; }
  bool Loading() const { return direction_ == TDirection::Load; }
  // False once a load ran short or a record refused what it read.
  [[nodiscard]] bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  // Bytes written or read so far.
  size_t Count() const { return count_; }

  void Field(uint8_t& v) { Raw(&v, 1); }
  void Field(uint16_t& v);
  void Field(uint32_t& v);
  void Field(uint64_t& v);
  void Field(int32_t& v) { Signed<uint32_t>(v); }
  void Field(int64_t& v) { Signed<uint64_t>(v); }
  void Field(float& v);
  template <class T, size_t N>
  void Fields(std::array<T, N>& values) {
    for (T& v : values) Field(v);
  }
  // One byte; loading fails on a value above `last`.
  template <class E>
  void Enum(E& v, E last) {
    uint8_t b = static_cast<uint8_t>(v);
    Field(b);
    if (!Loading()) return;
    if (b > static_cast<uint8_t>(last)) {
      Fail();
      b = 0;
    }
    v = static_cast<E>(b);
  }
  // A 32-bit count and the items, each through `each`. Loading fails, the items
  // emptied, on a count below 0, above `max`, or that would need more than what
  // remains at `minBytes` an item.
  template <class V, class F>
  void Sequence(V& items, int64_t minBytes, int32_t max, F each) {
    int32_t count = static_cast<int32_t>(items.size());
    Field(count);
    if (Loading()) {
      items.clear();
      if (!ok_ || count < 0 || count > max || count * minBytes > Remaining()) {
        Fail();
        return;
      }
      items.resize(static_cast<size_t>(count));
    }
    for (auto& item : items) each(item);
  }
  // Zeros on saving, skipped on loading.
  void Padding(size_t count);
  // Bytes as they stand.
  void Bytes(void* data, size_t count) { Raw(data, count); }
  // A length byte and up to fieldSize - 1 bytes of text, stored at fieldSize bytes; a
  // length byte above what the field holds reads as the most it holds.
  void FixedText(std::string& text, size_t fieldSize, TCut cut);
  // A 16-bit length and the bytes, cut on a character boundary to 65535 bytes.
  void StreamString(std::string& text);

 private:
  template <class U, class S>
  void Signed(S& v) {
    U u = static_cast<U>(v);
    Field(u);
    if (Loading()) v = static_cast<S>(u);
  }
  void Raw(void* data, size_t count);
  int64_t Remaining() const;

  TStream& stream_;
  TDirection direction_;
  bool ok_ = true;
  size_t count_ = 0;
};

// The record's Serialize(TSerializer&) run in one direction; saving leaves the record
// as it is, so a const record may be saved.
template <class TRecord>
void SaveRecord(const TRecord& record, TStream& stream) {
  TSerializer out(stream, TSerializer::TDirection::Save);
  const_cast<TRecord&>(record).Serialize(out);
}
template <class TRecord>
[[nodiscard]] bool LoadRecord(TRecord& record, TStream& stream) {
  TSerializer in(stream, TSerializer::TDirection::Load);
  record.Serialize(in);
  return in.Ok();
}

}  // namespace vek
