/*
 * Builds game archives in memory from named entries and writes them to disk, and checks whether
 * scripts are in the expected encoding. PackFolder runs the whole path: CollectFolder reads a tree
 * into entries, then WritePack has BuildPack produce the bytes and saves them. A pack holds the
 * entry contents, then the directory, then a fixed trailer that says where the directory starts.
 * Failures travel back as false, with a message for callers that pass an error string.
 */
#include "tools/lib/PackWriter.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

#include "foundation/KeyParams.h"
#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/Sjis.h"

namespace vek::tools {

namespace {

// Returns false in all cases, so that callers can report and leave in one statement. A null error
// drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

// "Image/A.PNG" becomes "image\a.png". The loop steps by whole characters, so the second byte of a
// double-byte one is never taken for a separator.
std::string PackEntryName(std::string_view name) {
  std::string out = SjisLowerCase(name);
  for (size_t i = 0; i < out.size(); i += SjisCharLen(out, i))
    if (out[i] == '/') out[i] = '\\';
  return out;
}

// An entry that is refused leaves both outputs untouched, as they are assigned only after the
// loop. If saving the index fails, packBytes is already filled and hashBytes is empty.
bool BuildPack(const std::vector<TPackEntry>& entries, const TPackOptions& options,
               std::string& packBytes, std::string& hashBytes, std::string* error) {
  if (entries.size() > THashTable::kMaxEntries) return Fail(error, "more than 65535 entries");
  std::set<std::string> seen;
  TMemoryStream pack, dir;
  THashTable index(kPackIndexBuckets);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = PackEntryName(entries[i].name);
    const std::string shown = SjisToUtf8(name);
    if (name.empty()) return Fail(error, "an entry without a name");
    if (name.size() > 0xFFFF) return Fail(error, "name too long: " + shown);
    // Compared in stored form, so "A/b.png" and "a\B.PNG" count as duplicates.
    if (!seen.insert(name).second) return Fail(error, "duplicate name: " + shown);
    if (entries[i].data.size() > 0xFFFFFFFFu) return Fail(error, "entry over 4 GiB: " + shown);

    // Compress, then scramble, then checksum what lies in the file.
    std::string stored = entries[i].data;
    bool compressed = false;
    if (options.compress || options.forceCompress) {
      auto coded = BytePairEncode(std::make_unique<TMemoryStream>(stored));
      // Coding that gives the same size or more is dropped unless forced. The directory flag
      // follows the choice made here, entry by entry.
      if (options.forceCompress || coded->Data().size() < stored.size()) {
        stored.assign(coded->View());
        compressed = true;
      }
    }
    if (options.scramble)
      ScrambleBuffer(stored.data(), stored.size(), kScramble, keyparams::kArchiveEntryKey);

    // Taken before the write, so it is where this entry's bytes begin. The directory grows in its
    // own stream and is appended after the last entry.
    const uint64_t offset = static_cast<uint64_t>(pack.Position());
    pack.WriteBytes(stored);
    WriteStreamString(dir, ScrambleString(name, false, keyparams::kArchiveNameKey));
    dir.WriteU64(offset);
    dir.WriteU32(static_cast<uint32_t>(stored.size()));
    dir.WriteU32(0);
    dir.WriteU32(compressed ? 1 : 0);
    dir.WriteU32(options.scramble ? 1 : 0);
    dir.WriteU32(BufferChecksum(stored.data(), stored.size()));

    // The index maps a name to its place in the directory, low byte first: entry 300 is stored as
    // 0x2C, 0x01. Two bytes suffice because of the entry limit checked at the top.
    const uint8_t position[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    index.Add(name, position, sizeof position);
  }
  const uint64_t dirOffset = static_cast<uint64_t>(pack.Position());
  pack.WriteBytes(dir.View());
  // The trailer is 28 bytes: 16 of magic (14 characters and two zeros), the entry count in 4 and
  // the directory offset in 8. Its fixed size lets it be found from the end of the file.
  char magic[16] = {};
  std::memcpy(magic, "FilePackVer1.0", 14);
  pack.WriteBuffer(magic, sizeof magic);
  pack.WriteU32(static_cast<uint32_t>(entries.size()));
  pack.WriteU64(dirOffset);
  packBytes.assign(pack.View());

  hashBytes.clear();
  if (options.writeIndex) {
    TMemoryStream hash;
    if (!index.SaveToStream(&hash)) return Fail(error, "the index was not written");
    hashBytes.assign(hash.View());
  }
  return true;
}

bool WritePack(const std::filesystem::path& base, const std::vector<TPackEntry>& entries,
               const TPackOptions& options, std::string* error) {
  std::string packBytes, hashBytes;
  // Everything is built before the disk is touched, so a bad entry leaves an existing pack as it
  // was.
  if (!BuildPack(entries, options, packBytes, hashBytes, error)) return false;
  const auto packPath = std::filesystem::path(base).replace_extension(".pack");
  const auto hashPath = std::filesystem::path(base).replace_extension(".hash");
  std::error_code ec;
  // The error code is not looked at here; if the folder is missing, the write below fails and
  // reports it.
  if (packPath.has_parent_path()) std::filesystem::create_directories(packPath.parent_path(), ec);
  if (!WriteWholeFile(packPath, packBytes)) return Fail(error, "cannot write " + packPath.string());
  if (options.writeIndex) {
    if (!WriteWholeFile(hashPath, hashBytes))
      return Fail(error, "cannot write " + hashPath.string());
  } else {
    std::filesystem::remove(hashPath, ec);  // a stale index would point at wrong entries
  }
  return true;
}

// Appends to entries without clearing them. If a later file fails, those already read stay in the
// list.
bool CollectFolder(const std::filesystem::path& folder, std::vector<TPackEntry>& entries,
                   std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return Fail(error, "not a folder: " + folder.string());
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) return Fail(error, "cannot list " + folder.string() + ": " + ec.message());
  // Directory order differs between file systems; sorting gives the same tree the same pack
  // everywhere.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string relative = file.lexically_relative(folder).generic_string();
    std::string name = Utf8ToSjis(relative);
    // A character without a Shift-JIS form does not survive the round trip, so the comparison
    // exposes it.
    if (SjisToUtf8(name) != relative) return Fail(error, "name has no Shift-JIS form: " + relative);
    std::string data;
    if (!ReadWholeFile(file, data)) return Fail(error, "cannot read " + file.string());
    entries.push_back(TPackEntry{std::move(name), std::move(data)});
  }
  return true;
}

// Plain ASCII passes, being the same in both encodings.
std::string ScriptEncodingProblem(std::string_view bytes) {
  // Well-formed UTF-8 beyond ASCII: Shift-JIS text with kana or most kanji never is,
  // a script saved by an editor in UTF-8 always.
  const bool isUtf8 = IsValidUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                        return static_cast<uint8_t>(c) >= 0x80;
                      });
  // The byte order mark decides by itself, even when a later byte is malformed UTF-8.
  if (bytes.starts_with("\xEF\xBB\xBF") || isUtf8)
    return "it is UTF-8 text, not Shift-JIS: its Japanese would show garbled";
  std::string decoded;
  if (TrySjisToUtf8(bytes, decoded)) return {};
  // The line of the first byte that does not decode.
  size_t line = 1, i = 0;
  for (; i < bytes.size(); ++i) {
    std::string ignored;
    const size_t n = SjisCharLen(bytes, i);
    if (!TrySjisToUtf8(bytes.substr(i, n), ignored)) break;
    if (bytes[i] == '\n') ++line;
    i += n - 1;
  }
  return "line " + std::to_string(line) + " holds bytes that are not Shift-JIS";
}

// Nothing is written unless the whole folder was collected.
bool PackFolder(const std::filesystem::path& folder, const std::filesystem::path& base,
                const TPackOptions& options, std::string* error) {
  std::vector<TPackEntry> entries;
  return CollectFolder(folder, entries, error) && WritePack(base, entries, options, error);
}

}  // namespace vek::tools
