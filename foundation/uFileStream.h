// Files on disk as streams, and whole files read and written at once; native paths.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

enum class TFileMode { OpenRead, OpenReadWrite, Create };

class TFileStream : public TStream {
 public:
  // Null when the file cannot be opened (or created).
  static std::unique_ptr<TFileStream> Open(const std::filesystem::path& path, TFileMode mode);
  // A close that fails (written bytes that did not reach the disk) names the file in the
  // error log.
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;
  int64_t Position() const override;
  bool Flush();  // pushes written bytes to the disk

 private:
  TFileStream(std::FILE* f, std::filesystem::path path) : file_(f), path_(std::move(path)) {}
  std::FILE* file_;
  std::filesystem::path path_;
};

[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// A memory stream's whole contents from a file (positioned at 0 after it) or into
// one; false when the file cannot be read or written.
[[nodiscard]] bool LoadFromFile(TMemoryStream& stream, const std::filesystem::path& path);
[[nodiscard]] bool SaveToFile(const TMemoryStream& stream, const std::filesystem::path& path);

}  // namespace vek
