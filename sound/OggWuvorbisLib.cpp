/*
 * Feeds the Vorbis decoder from an in-memory stream and holds the one process-wide binding object.
 * LoadVorbisDLL frees an earlier instance before it makes the new one, then fills its callback
 * table. OpenCallbacks passes that table to the library, so loading must come before the first
 * open.
 */
#include "sound/OggWuvorbisLib.h"

#include <climits>

namespace vek {
namespace {

std::unique_ptr<TVorbisFileDLL>& Instance() {
  static std::unique_ptr<TVorbisFileDLL> instance;
  return instance;
}

}  // namespace

size_t VorbisReadCallback(void* buffer, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0 || !source) return 0;
  size_t bytes;
  // An overflowing product becomes the largest size instead of wrapping round to a small one.
  if (__builtin_mul_overflow(size, count, &bytes)) bytes = SIZE_MAX;
  return static_cast<TMemoryStream*>(source)->Read(buffer, bytes);
}

int VorbisSeekCallback(void* source, int64_t offset, int origin) {
  if (!source || origin < 0 || origin > 2) return -1;
  auto* stream = static_cast<TMemoryStream*>(source);
  // Origins 0, 1 and 2 count from the start, the current position and the end: offset -10 with
  // origin 2 in a 1000-byte stream gives 990.
  int64_t base = origin == 0 ? 0 : origin == 1 ? stream->Position() : stream->Size();
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  int64_t pos = stream->Seek(target, TSeekOrigin::Begin);
  return pos > INT_MAX ? INT_MAX : static_cast<int>(pos);
}

int VorbisCloseCallback(void* source) {
  delete static_cast<TMemoryStream*>(source);
  return 0;
}

long VorbisTellCallback(void* source) {
  if (!source) return -1;
  return static_cast<long>(static_cast<TMemoryStream*>(source)->Position());
}

bool TVorbisFileDLL::LoadFromFile(const std::string&) {
  VorbisCallbacks = {VorbisReadCallback, VorbisSeekCallback, VorbisCloseCallback,
                     VorbisTellCallback};
  if (detectCPU_) SetCPUType(DetectCPU());
  return true;
}

TVorbisFileDLL* VorbisFileDLL() {
  return Instance().get();
}

bool LoadVorbisDLL(const std::string& path) {
  FreeVorbisDLL();
  Instance() = std::make_unique<TVorbisFileDLL>(true);
  return Instance()->LoadFromFile(path);
}

void FreeVorbisDLL() {
  Instance().reset();
}

}  // namespace vek
