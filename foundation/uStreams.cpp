#include "foundation/uStreams.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vek {

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count == 0) return;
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
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
uint64_t TStream::ReadU64() {
  uint64_t lo = ReadU32();
  uint64_t hi = ReadU32();
  return lo | (hi << 32);
}
float TStream::ReadF32() { return std::bit_cast<float>(ReadU32()); }
double TStream::ReadF64() { return std::bit_cast<double>(ReadU64()); }

std::string TStream::ReadBytes(size_t count) {
  if (static_cast<int64_t>(count) > Remaining()) throw EStreamError("stream read error");
  std::string s(count, '\0');
  ReadBuffer(s.data(), count);
  return s;
}

void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }
void TStream::WriteU16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  WriteBuffer(b, 2);
}
void TStream::WriteU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteBuffer(b, 4);
}
void TStream::WriteU64(uint64_t v) {
  WriteU32(static_cast<uint32_t>(v));
  WriteU32(static_cast<uint32_t>(v >> 32));
}
void TStream::WriteF32(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }
void TStream::WriteF64(double v) { WriteU64(std::bit_cast<uint64_t>(v)); }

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
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : Size();
  int64_t p = base + offset;
  pos_ = p < 0 ? 0 : p;
  return pos_;
}

bool TMemoryStream::LoadFromFile(const std::filesystem::path& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  data_.assign(bytes.begin(), bytes.end());
  pos_ = 0;
  return true;
}

bool TMemoryStream::SaveToFile(const std::filesystem::path& path) const {
  return WriteWholeFile(path, View());
}

std::unique_ptr<TFileStream> TFileStream::Open(const std::filesystem::path& path, TFileMode mode) {
  const char* m = mode == TFileMode::OpenRead ? "rb" : mode == TFileMode::OpenReadWrite ? "r+b" : "w+b";
  std::FILE* f = std::fopen(path.c_str(), m);
  if (!f) return nullptr;
  return std::unique_ptr<TFileStream>(new TFileStream(f));
}

TFileStream::~TFileStream() { std::fclose(file_); }

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }
size_t TFileStream::Write(const void* buffer, size_t count) {
  return std::fwrite(buffer, 1, count, file_);
}
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (std::fseek(file_, offset, whence) != 0) return Position();
  return Position();
}
int64_t TFileStream::Size() const {
  long cur = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long end = std::ftell(file_);
  std::fseek(file_, cur, SEEK_SET);
  return end;
}
int64_t TFileStream::Position() const { return std::ftell(file_); }
bool TFileStream::Flush() { return std::fflush(file_) == 0; }

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out = std::move(data);
  return ok;
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace vek
