// Archives: a ".pack" file holds the stored bytes of many data files behind a
// directory of scrambled names; a ".hash" file beside it indexes the names.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uHashTable.h"
#include "foundation/uStreams.h"

namespace vek {

class TFileStream;

inline constexpr size_t kPackTrailerSize = 28;
inline constexpr size_t kPackRecordSize = 28;
inline constexpr int kPackIndexBuckets = 512;

// One ".pack": the directory is read once; entries are read on demand.
class TFilePack {
 public:
  struct Record {
    uint64_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t compressed = 0;
    uint32_t scrambled = 0;
    uint32_t checksum = 0;
  };
  using TCRCErrorHook = std::function<void(const std::string& name)>;

  // A missing file, a wrong magic or a damaged directory leaves the archive empty.
  TFilePack(const std::filesystem::path& path, bool keepOpen);
  ~TFilePack();

  bool Exists(std::string_view name) const;  // linear search of the lower-cased name
  std::unique_ptr<TMemoryStream> OpenFile(std::string_view name);
  // The entry's contents positioned at 0; null for a bad index or damaged contents.
  std::unique_ptr<TMemoryStream> OpenEntry(int32_t index);

  void SetCheckCRC(bool on) { checkCRC_ = on; }
  bool CheckCRC() const { return checkCRC_; }
  void SetCRCErrorHook(TCRCErrorHook hook) { crcErrorHook_ = std::move(hook); }

  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  const std::string& Name(int32_t index) const { return names_[static_cast<size_t>(index)]; }
  const Record& GetRecord(int32_t index) const { return records_[static_cast<size_t>(index)]; }
  const std::filesystem::path& Path() const { return path_; }
  // The trailer carried the magic but its directory could not be read whole.
  bool DirectoryDamaged() const { return directoryDamaged_; }

 private:
  bool OpenStream();
  void ReadDirectory();
  std::unique_ptr<TMemoryStream> ReadEntry(size_t index);

  std::filesystem::path path_;
  bool keepOpen_;
  bool checkCRC_ = false;
  bool directoryDamaged_ = false;
  uint64_t dataEnd_ = 0;  // where the trailer starts
  TCRCErrorHook crcErrorHook_;
  std::vector<std::string> names_;  // unscrambled
  std::vector<Record> records_;
  std::unique_ptr<TFileStream> file_;  // open between reads only when keepOpen_
};

// A ".pack" with its optional ".hash" index, both named from one base name.
class THashFilePack {
 public:
  THashFilePack(const std::filesystem::path& baseName, bool keepOpen);
  // The two files named outright, for names on disk that differ in letter case.
  THashFilePack(const std::filesystem::path& hashFile, const std::filesystem::path& packFile,
                bool keepOpen);
  ~THashFilePack();

  bool Exists(std::string_view name);
  // Null when absent; every read error is caught here.
  std::unique_ptr<TMemoryStream> OpenFile(std::string_view name);

  THashTable* Index() { return index_.get(); }
  TFilePack* Pack() { return pack_.get(); }
  const std::filesystem::path& HashPath() const { return hashPath_; }
  const std::filesystem::path& PackPath() const { return packPath_; }

 private:
  std::unique_ptr<THashTable> index_;
  std::unique_ptr<TFilePack> pack_;
  std::filesystem::path hashPath_, packPath_;
};

}  // namespace vek
