/*
 * Wraps a C FILE as a TStream and moves whole files to and from memory. A TFileStream owns its
 * handle from Open to the destructor, and reads and writes share one file position. On a stream
 * opened for both, callers put a Seek between a read and a write, as C stdio requires. The
 * whole-file functions open and close their own handle and report failure by their result.
 */
#include "foundation/uFileStream.h"

#include "foundation/ErrorLogLib.h"
#include "platform/Sjis.h"

namespace vek {

std::unique_ptr<TFileStream> TFileStream::Open(const std::filesystem::path& path, TFileMode mode) {
  // Create maps to w+b, which empties an existing file; the other two modes need the file to
  // exist.
  const char* m = mode == TFileMode::OpenRead        ? "rb"
                  : mode == TFileMode::OpenReadWrite ? "r+b"
                                                     : "w+b";
  std::FILE* f = std::fopen(path.c_str(), m);
  if (!f) return nullptr;
  return std::unique_ptr<TFileStream>(new TFileStream(f, path));
}

TFileStream::~TFileStream() {
  // Buffered bytes may leave the process only here, so a full disk can first show up at this
  // close.
  if (std::fclose(file_) != 0) LogFailedWrite(Utf8ToSjis(path_.string()));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  return std::fread(buffer, 1, count, file_);
}
size_t TFileStream::Write(const void* buffer, size_t count) {
  return std::fwrite(buffer, 1, count, file_);
}
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Begin     ? SEEK_SET
               : origin == TSeekOrigin::Current ? SEEK_CUR
                                                : SEEK_END;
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
int64_t TFileStream::Position() const {
  return std::ftell(file_);
}
bool TFileStream::Flush() {
  return std::fflush(file_) == 0;
}

namespace {

// The whole file into a byte container: one read of the size it has when opened, then
// whatever it grew by meanwhile. Saves of a megabyte are read this way a page at a time.
template <class TBytes>
bool ReadAll(const std::filesystem::path& path, TBytes& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  TBytes data;
  std::error_code ec;
  const uintmax_t expected = std::filesystem::file_size(path, ec);
  // A size that is unknown, zero or at least 2^40 skips the up-front buffer; the loop below then
  // reads everything in 64 KiB pieces.
  if (!ec && expected > 0 && expected < (uintmax_t{1} << 40)) {
    data.resize(static_cast<size_t>(expected));
    data.resize(std::fread(data.data(), 1, data.size(), f));
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  // Assigned only on success, so a failed read keeps the caller's old contents.
  if (ok) out = std::move(data);
  return ok;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  return ReadAll(path, out);
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a short write; with ok in front, the handle
  // would leak.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool LoadFromFile(TMemoryStream& stream, const std::filesystem::path& path) {
  if (!ReadAll(path, stream.Data())) return false;
  stream.SetPosition(0);
  return true;
}

bool SaveToFile(const TMemoryStream& stream, const std::filesystem::path& path) {
  return WriteWholeFile(path, stream.View());
}

}  // namespace vek
