// Writes game archives ("dataN.pack" with its "dataN.hash" index) that the engine's
// own reader (foundation/uFilePack.h) opens.
//
// Usage in a test:
//   std::vector<vek::tools::TPackEntry> files = {
//       {"Startup.s", "@@TOP\r\n"},                        // CP932 bytes, "\" separators
//       {vek::Sjis(u8"system\\画像.png"), pngBytes}};
//   std::string error;
//   ASSERT_TRUE(vek::tools::WritePack(dir / "GameData" / "data0", files, {}, &error)) << error;
//
// Names are lower-cased (Shift-JIS aware) and "/" becomes "\" on the way in. Each
// entry is byte-pair compressed when that makes it smaller and scrambled; the options
// turn either off, force compression, or leave out the ".hash" file.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vek::tools {

struct TPackEntry {
  std::string name;  // CP932
  std::string data;
};

struct TPackOptions {
  bool compress = true;        // byte-pair code entries that get smaller by it
  bool forceCompress = false;  // code every entry, even when it grows
  bool scramble = true;        // scramble entry contents
  bool writeIndex = true;      // write the ".hash" beside the ".pack"
};

// The name as it is stored: lower-cased, "/" turned into "\".
std::string PackEntryName(std::string_view name);

// The ".pack" and ".hash" bytes; false (with a message) for duplicate or empty
// names, names over 65535 bytes, entries over 4 GiB or more than 65535 entries.
bool BuildPack(const std::vector<TPackEntry>& entries, const TPackOptions& options,
               std::string& packBytes, std::string& hashBytes, std::string* error = nullptr);

// Writes base + ".pack" and, unless turned off, base + ".hash" (any extension of base
// is replaced). Folders on the way are created.
bool WritePack(const std::filesystem::path& base, const std::vector<TPackEntry>& entries,
               const TPackOptions& options = {}, std::string* error = nullptr);

// Every regular file below folder, named by its relative path (UTF-8 on disk, CP932
// inside), in sorted order. False for a name without a CP932 form.
bool CollectFolder(const std::filesystem::path& folder, std::vector<TPackEntry>& entries,
                   std::string* error = nullptr);

// Why a script's bytes would not read as the Shift-JIS text the engine expects (a UTF-8
// file, or bytes that are not CP932, with the line of the first); empty when they do.
std::string ScriptEncodingProblem(std::string_view bytes);

bool PackFolder(const std::filesystem::path& folder, const std::filesystem::path& base,
                const TPackOptions& options = {}, std::string* error = nullptr);

}  // namespace vek::tools
