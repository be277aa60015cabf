// Data-file lookup: every data file of a game is reached by a relative Shift-JIS
// name, from disk (scripts excepted) or from the archives: sixteen local ones in
// the data folder and sixteen on optical media named by its "mount.dat".
#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

using TPackNameHook = std::function<void(const std::string&)>;

// What the lookup asks of an archive. The archive reader provides it; tests may
// serve archives of their own through SetDataPackOpener.
class IDataPack {
 public:
  virtual ~IDataPack() = default;
  virtual bool Exists(std::string_view name) = 0;
  // The entry's bytes positioned at 0; null when absent or unreadable.
  virtual std::unique_ptr<TMemoryStream> OpenFile(std::string_view name) = 0;
  virtual void SetCRCCheck(bool on) = 0;
  virtual void SetCRCErrorHook(TPackNameHook hook) = 0;
};

// Opens the archive of a ".pack" file (with its ".hash" beside it); null when it
// cannot be opened. keepOpen holds the file open between reads.
using TDataPackOpener =
    std::function<std::unique_ptr<IDataPack>(const std::filesystem::path& packFile, bool keepOpen)>;
void SetDataPackOpener(TDataPackOpener opener);  // empty: the archive reader

inline constexpr int kPackSlotCount = 32;  // 0-15 local, 16-31 mounted
inline constexpr int kSearchFolderCount = 16;

// Opens the local archives of folder ("GameData\" at start-up) and those its
// "mount.dat" names on optical media; true when at least one was opened.
bool MountPacks(std::string_view folder);
void UnmountPacks();
void SetPackCRCCheck(bool on);
IDataPack* PackSlot(int index);  // null for an empty slot or a bad index

// The folder MountPacks was given, and the folder of the last mounted archive
// found on a disc (empty when none); the movie player reads movies below them.
const std::filesystem::path& DataFolder();
const std::filesystem::path& MountFolder();

// Prefixes tried in front of a name inside the archives, in rising slot order;
// "root" stands for no prefix. Saved with the script state.
std::array<std::string, kSearchFolderCount>& SearchFolders();
void ResetSearchFolders();
bool SetSearchFolder(int index, std::string_view folder);
bool AddSearchFolder(std::string_view folder);
bool RemoveSearchFolder(std::string_view folder);

// While one lives on this thread, the names looked up come from a data file of the game
// (a screen's layout, a settings or speaker file), not from a script: one that would
// leave the game folder is named in the error log and not read from the disk, without
// the stop a script's name raises.
class TDataFileNames {
 public:
  TDataFileNames();
  ~TDataFileNames();
  TDataFileNames(const TDataFileNames&) = delete;
  TDataFileNames& operator=(const TDataFileNames&) = delete;
};

std::string NormalizeDataPath(std::string_view name);
// The name under which the file is found; empty when nowhere.
std::string ResolveDataFile(std::string_view name);
// The file's whole contents positioned at 0; null when not found or unreadable.
std::unique_ptr<TMemoryStream> OpenDataFile(std::string_view name);

// The file below the first optical mount that holds the relative path; empty when none.
std::filesystem::path FindOnCDROMDrives(std::string_view relativePath);

// Called with the lower-cased resolved name of every data file opened.
using TDataFileOpenedHook = TPackNameHook;
void SetOnDataFileOpened(TDataFileOpenedHook hook);
// Called with an entry's name when it fails its checksum while checking is on.
void SetOnPackCRCError(TPackNameHook hook);
void PackCRCErrorHook(const std::string& entryName);

// Unit shutdown: archives closed, folders and hooks cleared, search folders as at start-up.
void FinalizePackLib();

}  // namespace vek
