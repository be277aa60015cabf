/*
 * Builds a game folder on disk that the engine takes for its own. Archive entries are only
 * collected in memory until Mount writes them as packs and mounts them, so entries added later
 * need another Mount; loose files are written at once. Disk listings are dropped after each change
 * on disk so that lookups see it.
 */
#include "tools/lib/TestGame.h"

#include <stdexcept>

#include "foundation/PackLib.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "tools/lib/PackWriter.h"

namespace fs = std::filesystem;

namespace vek {
namespace {

// Expects bare LF: "a\nb" becomes "a\r\nb", while a CR LF already there would get a second CR.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TTestGame::TTestGame() : root_("game"), folder_(root_ / "game"), medium_(root_ / "disc") {
  fs::create_directories(folder_ / "GameData");
  programFolder_ = OverrideProgramFolder(folder_);
  ForgetDiskListings();
}

TTestGame::~TTestGame() {
  // The packs are released before root_, the last member to be destroyed, removes the folder they
  // lie in.
  FinalizePackLib();
  mediaRoots_.Restore();
  programFolder_.Restore();
  ForgetDiskListings();
}

void TTestGame::AddToArchive(int n, std::string_view name, std::string_view bytes) {
  archives_[n][std::string(name)] = std::string(bytes);
}

void TTestGame::AddScript(int n, std::string_view name, std::string_view utf8Text) {
  AddToArchive(n, name, Utf8ToSjis(WithCrLf(utf8Text)));
}

void TTestGame::WriteLoose(std::string_view sjisPath, std::string_view bytes) {
  std::string path(sjisPath);
  // Goes by whole characters, since the second byte of a Shift-JIS character may be 0x5C, the code
  // of the backslash; replacing it would corrupt the name.
  for (size_t i = 0; i < path.size(); i += SjisCharLen(path, i))
    if (path[i] == '\\') path[i] = '/';
  fs::path target = folder_ / SjisToUtf8(path);
  fs::create_directories(target.parent_path());
  if (!WriteWholeFile(target, bytes))
    throw std::runtime_error("test file not written: " + target.string());
  ForgetDiskListings();
}

void TTestGame::AddToMedium(std::string_view folder, int n, std::string_view name,
                            std::string_view bytes) {
  std::string f(folder);
  for (char& c : f)
    if (c == '\\') c = '/';
  // Keyed by the pack's whole path, so entries for the same folder and number gather in one
  // archive.
  media_[medium_ / SjisToUtf8(f) / ("Data" + std::to_string(n) + ".pack")][std::string(name)] =
      std::string(bytes);
}

void TTestGame::WriteArchive(const fs::path& packFile, const TEntries& entries) {
  std::vector<tools::TPackEntry> files;
  for (const auto& [name, bytes] : entries) files.push_back({name, bytes});
  std::string error;
  if (!tools::WritePack(packFile, files, {}, &error))
    throw std::runtime_error("test archive not written: " + error);
}

bool TTestGame::Mount() {
  for (const auto& [n, entries] : archives_)
    WriteArchive(folder_ / "GameData" / ("data" + std::to_string(n) + ".pack"), entries);
  for (const auto& [pack, entries] : media_) WriteArchive(pack, entries);
  if (!media_.empty()) {
    mediaRoots_.Restore();  // before the next one, so that the two nest
    mediaRoots_ = OverrideOpticalMediaRoots(std::vector<fs::path>{medium_});
  }
  ForgetDiskListings();
  return MountPacks("GameData\\");
}

}  // namespace vek
