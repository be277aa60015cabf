/*
 * Turns the partial transfers of a stream into strict ones and builds the typed little-endian
 * fields on top. Each field reader or writer ends in ReadBuffer or WriteBuffer, which throw on a
 * short transfer, so a caller needs no check per field. TMemoryStream supplies the transfers over
 * a growing byte vector and a position that may lie past its end.
 */
#include "foundation/uStreams.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/LittleEndian.h"

namespace vek {

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count == 0) return;
  // The bytes that did arrive stay consumed, so the position is not restored when this throws.
  if (Read(buffer, count) != count) throw EStreamError("stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count == 0) return;
  if (Write(buffer, count) != count) throw EStreamError("stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) count = source.Remaining();
  int64_t done = 0;
  char buf[65536];
  while (done < count) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count - done, sizeof buf));
    // A count beyond the source's end throws here, after earlier chunks are already written:
    // asking 100000 bytes of 70000 leaves 65536 in the destination.
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += static_cast<int64_t>(n);
  }
  return done;
}

uint8_t TStream::ReadU8() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}
uint16_t TStream::ReadU16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return le::GetU16(b);
}
uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return le::GetU32(b);
}
uint64_t TStream::ReadU64() {
  // Two statements fix the order, low half first; within one expression the two reads could run
  // either way round.
  uint64_t lo = ReadU32();
  uint64_t hi = ReadU32();
  return lo | (hi << 32);
}
float TStream::ReadF32() {
  return std::bit_cast<float>(ReadU32());
}
double TStream::ReadF64() {
  return std::bit_cast<double>(ReadU64());
}

std::string TStream::ReadBytes(size_t count) {
  // Checked before the string is allocated, so a damaged length field fails without claiming that
  // much memory.
  if (static_cast<int64_t>(count) > Remaining()) throw EStreamError("stream read error");
  std::string s(count, '\0');
  ReadBuffer(s.data(), count);
  return s;
}

void TStream::WriteU8(uint8_t v) {
  WriteBuffer(&v, 1);
}
void TStream::WriteU16(uint16_t v) {
  uint8_t b[2];
  le::PutU16(b, v);
  WriteBuffer(b, 2);
}
void TStream::WriteU32(uint32_t v) {
  uint8_t b[4];
  le::PutU32(b, v);
  WriteBuffer(b, 4);
}
void TStream::WriteU64(uint64_t v) {
  WriteU32(static_cast<uint32_t>(v));
  WriteU32(static_cast<uint32_t>(v >> 32));
}
void TStream::WriteF32(float v) {
  WriteU32(std::bit_cast<uint32_t>(v));
}
void TStream::WriteF64(double v) {
  WriteU64(std::bit_cast<uint64_t>(v));
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= Size()) return 0;
  size_t n = std::min<size_t>(count, static_cast<size_t>(Size() - pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  size_t end = static_cast<size_t>(pos_) + count;
  // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream make
  // it 12 long, with 4 to 9 zero.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : Size();
  int64_t p = base + offset;
  // A target before the start becomes 0, while one past the end is kept; the data grows only when
  // something is written there.
  pos_ = p < 0 ? 0 : p;
  return pos_;
}

}  // namespace vek
