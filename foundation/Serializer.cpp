/*
 * Fixed-size fields pass through Raw, which writes or reads bytes by direction, so the field
 * methods only convert to little-endian before it and back after it. The first short read clears
 * ok_, and from then on loads leave the stream alone and yield zeros.
 */
#include "foundation/Serializer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "platform/LittleEndian.h"

namespace vek {

void TSerializer::Raw(void* data, size_t count) {
  if (count == 0) return;
  if (Saving()) {
    stream_.WriteBuffer(data, count);
    count_ += count;
    return;
  }
  if (ok_) {
    const size_t got = stream_.Read(data, count);
    count_ += got;
    if (got == count) return;
    ok_ = false;
  }
  // Also wipes the bytes a short read did deliver: 3 of 4 bytes give 0, not a partial number.
  std::memset(data, 0, count);
}

int64_t TSerializer::Remaining() const {
  return stream_.Remaining();
}

void TSerializer::Field(uint16_t& v) {
  uint8_t b[2];
  if (Saving()) le::PutU16(b, v);
  Raw(b, sizeof b);
  if (Loading()) v = le::GetU16(b);
}

void TSerializer::Field(uint32_t& v) {
  uint8_t b[4];
  if (Saving()) le::PutU32(b, v);
  Raw(b, sizeof b);
  if (Loading()) v = le::GetU32(b);
}

void TSerializer::Field(uint64_t& v) {
  uint8_t b[8];
  if (Saving()) le::PutU64(b, v);
  Raw(b, sizeof b);
  if (Loading()) v = le::GetU64(b);
}

void TSerializer::Field(float& v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  Field(bits);
  if (Loading()) v = std::bit_cast<float>(bits);
}

void TSerializer::Padding(size_t count) {
  // Loading reads into this buffer, so it stays zero only while saving; 150 bytes go as 64, 64 and
  // 22.
  uint8_t zeros[64] = {};
  while (count > 0) {
    const size_t n = std::min(count, sizeof zeros);
    Raw(zeros, n);
    count -= n;
  }
}

// fieldSize must be 1 to 256, as byte 0 holds the length: a field of 16 keeps at most 15 bytes of
// text.
void TSerializer::FixedText(std::string& text, size_t fieldSize, TCut cut) {
  std::string field(fieldSize, '\0');
  const size_t room = fieldSize - 1;
  if (Saving()) {
    const std::string_view kept =
        cut == TCut::Characters ? CutText(text, room) : std::string_view(text).substr(0, room);
    field[0] = static_cast<char>(kept.size());
    std::copy(kept.begin(), kept.end(), field.begin() + 1);
  }
  Raw(field.data(), fieldSize);
  if (Loading()) {
    const size_t n = std::min<size_t>(static_cast<uint8_t>(field[0]), room);
    text.assign(field, 1, n);
  }
}

void TSerializer::StreamString(std::string& text) {
  if (Saving()) {
    const std::string_view cut = CutText(text, 0xFFFF);
    uint16_t n = static_cast<uint16_t>(cut.size());
    Field(n);
    // The view is read-only and Raw takes a writable pointer, so the bytes are written and counted
    // here.
    stream_.WriteBuffer(cut.data(), cut.size());
    count_ += cut.size();
    return;
  }
  uint16_t n = 0;
  Field(n);
  // Checked before anything is allocated or read.
  if (!ok_ || Remaining() < n) {
    ok_ = false;
    text.clear();
    return;
  }
  text.assign(n, '\0');
  Raw(text.data(), n);
}

}  // namespace vek
