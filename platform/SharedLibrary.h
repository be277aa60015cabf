// A native shared library loaded at run time by its absolute path only, so no
// library search path can put another file in its place.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace vek {

class TSharedLibrary {
 public:
  // Null with a message when the path is not absolute or the library does not load.
  static std::unique_ptr<TSharedLibrary> Open(const std::filesystem::path& path,
                                              std::string& error);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  void* Symbol(const char* name) const;  // null when the library has none
  // The loaded file's full name as the system reports it.
  std::filesystem::path FileName() const;

 private:
  TSharedLibrary(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::filesystem::path path_;
};

}  // namespace vek
