// Little-endian fields in byte buffers, the order of every file and record the engine
// reads and writes, whatever the processor's own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vek::le {

inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t GetU64(const uint8_t* p) {
  return GetU32(p) | uint64_t{GetU32(p + 4)} << 32;
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutI16(uint8_t* p, int16_t v) {
  PutU16(p, static_cast<uint16_t>(v));
}
inline void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}

// Read from a byte string at an offset; at least four bytes must follow it.
inline uint32_t GetU32(std::string_view bytes, size_t at) {
  return GetU32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}
inline int32_t GetI32(std::string_view bytes, size_t at) {
  return static_cast<int32_t>(GetU32(bytes, at));
}

// Appended to a byte string or vector.
template <class Bytes>
void AppendU16(Bytes& out, uint16_t v) {
  using T = typename Bytes::value_type;
  out.push_back(static_cast<T>(v & 0xFF));
  out.push_back(static_cast<T>(v >> 8));
}
template <class Bytes>
void AppendU32(Bytes& out, uint32_t v) {
  using T = typename Bytes::value_type;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<T>((v >> (8 * i)) & 0xFF));
}

}  // namespace vek::le
