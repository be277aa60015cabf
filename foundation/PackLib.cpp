/*
 * Finds and opens the game's data files, loose on the disk or inside numbered archives. MountPacks
 * fills the slots; ResolveDataFile then turns a requested name into the one the file is held
 * under, trying the disk before the archives, and OpenDataFile reads it. Slots, search folders and
 * hooks share one state object, made at first use, and archive lookups walk it through
 * ForEachPack. FinalizePackLib puts that state back to its start.
 */
#include "foundation/PackLib.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uStringList.h"
#include "platform/GamePath.h"
#include "platform/OpticalMedia.h"
#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"

namespace fs = std::filesystem;

namespace vek {
namespace {

constexpr const char* kRoot = "root";

struct TPackState {
  fs::path dataFolder;
  fs::path mountFolder;
  std::array<std::unique_ptr<IDataPack>, kPackSlotCount> slots;
  std::array<std::string, kSearchFolderCount> searchFolders{};
  TDataPackOpener opener;
  TDataFileOpenedHook onOpened;
  TPackNameHook onCRCError;
  // The last search folder is the archive's own top level, so names without a prefix are found
  // from the start.
  TPackState() { searchFolders[15] = kRoot; }
};

// The index beside an archive, in whatever letter case it was written on disk.
fs::path HashFileBeside(const fs::path& packFile) {
  // "data3.pack" looks for "data3.hash"; when there is none, the plain path is returned all the
  // same and the reader is given that.
  fs::path hash = fs::path(packFile).replace_extension(".hash");
  auto found = FindOnDisk(Utf8ToSjis(hash.filename().string()), packFile.parent_path());
  return found ? *found : hash;
}

// The archive reader behind the lookup's view of an archive.
class THashFilePackAdapter : public IDataPack {
 public:
  THashFilePackAdapter(const fs::path& packFile, bool keepOpen)
      : pack_(HashFileBeside(packFile), packFile, keepOpen) {}
  bool Opened() { return pack_.Pack() != nullptr; }
  bool Exists(std::string_view name) override { return pack_.Exists(name); }
  std::unique_ptr<TMemoryStream> OpenFile(std::string_view name) override {
    return pack_.OpenFile(name);
  }
  void SetCRCCheck(bool on) override {
    if (pack_.Pack()) pack_.Pack()->SetCheckCRC(on);
  }
  void SetCRCErrorHook(TPackNameHook hook) override {
    if (pack_.Pack()) pack_.Pack()->SetCRCErrorHook(std::move(hook));
  }

 private:
  THashFilePack pack_;
};

TDataPackOpener DefaultDataPackOpener() {
  return [](const fs::path& packFile, bool keepOpen) -> std::unique_ptr<IDataPack> {
    auto pack = std::make_unique<THashFilePackAdapter>(packFile, keepOpen);
    // Null tells MountPacks that the archive is there but cannot be used.
    if (!pack->Opened()) return nullptr;
    return pack;
  };
}

TPackState& State() {
  static TPackState state;
  return state;
}

std::unique_ptr<IDataPack> OpenPack(const fs::path& packFile, bool keepOpen) {
  auto& st = State();
  TDataPackOpener opener = st.opener ? st.opener : DefaultDataPackOpener();
  if (!opener) return nullptr;
  auto pack = opener(packFile, keepOpen);
  // The hook goes in by way of PackCRCErrorHook, which looks up the current one at each error, so
  // SetOnPackCRCError also works after mounting.
  if (pack) pack->SetCRCErrorHook(PackCRCErrorHook);
  return pack;
}

// Local archives first (15 down to 0), then the mounted ones (31 down to 16).
template <typename F>
bool ForEachPack(F&& visit) {
  auto& slots = State().slots;
  // A higher number shadows a lower one: a file in data5.pack hides its namesake in data2.pack.
  // The first visit that answers true ends the walk.
  for (int i = 15; i >= 0; --i)
    if (slots[i] && visit(*slots[i])) return true;
  for (int i = kPackSlotCount - 1; i >= 16; --i)
    if (slots[i] && visit(*slots[i])) return true;
  return false;
}

// Open TDataFileNames scopes of this thread.
thread_local int dataFileNames = 0;

// The disk branch only ever reads inside the game folder; a name that would leave
// it is refused and logged (it can only come from a script, a save or a data file).
// A script's stops the game, as its other faults do; a data file's is read as missing.
bool DiskFileExists(const std::string& normal) {
  if (!IsConfinedPath(normal)) {
    const std::string line = Sjis(u8"ゲームフォルダの外のファイルは読めません：") + normal;
    // LogError raises the flag that stops the interpreter; WriteErrorLog leaves the same line
    // without it.
    if (dataFileNames > 0)
      WriteErrorLog(line);
    else
      LogError(line);
    return false;
  }
  return FileExistsOnDisk(normal);
}

}  // namespace

void SetDataPackOpener(TDataPackOpener opener) {
  State().opener = std::move(opener);
}
void SetOnDataFileOpened(TDataFileOpenedHook hook) {
  State().onOpened = std::move(hook);
}
void SetOnPackCRCError(TPackNameHook hook) {
  State().onCRCError = std::move(hook);
}

void PackCRCErrorHook(const std::string& entryName) {
  if (State().onCRCError) State().onCRCError(entryName);
}

const fs::path& DataFolder() {
  return State().dataFolder;
}
const fs::path& MountFolder() {
  return State().mountFolder;
}

IDataPack* PackSlot(int index) {
  if (index < 0 || index >= kPackSlotCount) return nullptr;
  return State().slots[index].get();
}

fs::path FindOnCDROMDrives(std::string_view relativePath) {
  for (const auto& root : OpticalMediaRoots()) {
    if (FileExistsOnDisk(relativePath, root)) return *FindOnDisk(relativePath, root);
  }
  return {};
}

bool MountPacks(std::string_view folder) {
  auto& st = State();
  UnmountPacks();
  auto found = FindOnDisk(folder);
  // A folder not found on the disk still gets a path, under the program folder and in UTF-8, so
  // DataFolder has something to name.
  st.dataFolder = found ? *found : ProgramFolder() / SjisToUtf8(NormalizeDataPath(folder));
  st.mountFolder.clear();
  int count = 0;
  for (int n = 0; n < 16; ++n) {
    std::string name = "data" + std::to_string(n) + ".pack";
    auto pack = FindOnDisk(name, st.dataFolder);
    std::error_code ec;
    // A missing number is passed over, but an archive that is present and does not open ends the
    // mount with false.
    if (!pack || !fs::is_regular_file(*pack, ec)) continue;
    st.slots[n] = OpenPack(*pack, true);
    if (!st.slots[n]) return false;
    ++count;
  }
  if (auto mountDat = FindOnDisk("mount.dat", st.dataFolder)) {
    TStringList list;
    if (list.LoadFromFile(*mountDat)) {
      std::string mount = list.Values("mount");
      for (int n = 0; n < 16; ++n) {
        // A local archive keeps its number: with data3.pack in the data folder, the entry "3" of
        // mount.dat is ignored. Otherwise Data3.pack goes to slot 19, behind every local one.
        if (!SameText(list.Values(std::to_string(n)), "TRUE") || st.slots[n]) continue;
        fs::path path = FindOnCDROMDrives(mount + "Data" + std::to_string(n) + ".pack");
        if (path.empty()) continue;
        st.mountFolder = path.parent_path();
        st.slots[16 + n] = OpenPack(path, false);
        if (!st.slots[16 + n]) return false;
        ++count;
      }
    }
  }
  // The setting reaches only filled slots, so this comes after the mounting, and a caller who
  // wants the check must turn it on after MountPacks returns.
  SetPackCRCCheck(false);
  return count > 0;
}

void UnmountPacks() {
  for (auto& slot : State().slots) slot.reset();
}

void SetPackCRCCheck(bool on) {
  for (auto& slot : State().slots)
    if (slot) slot->SetCRCCheck(on);
}

std::array<std::string, kSearchFolderCount>& SearchFolders() {
  return State().searchFolders;
}

void ResetSearchFolders() {
  auto& f = SearchFolders();
  for (auto& s : f) s.clear();
  f[15] = kRoot;
}

bool SetSearchFolder(int index, std::string_view folder) {
  // Index 15 is refused because it holds the root entry.
  if (index < 0 || index > 14) return false;
  SearchFolders()[index] = folder;
  return true;
}

bool AddSearchFolder(std::string_view folder) {
  auto& f = SearchFolders();
  for (auto& s : f) {
    if (SameText(s, folder)) {
      s = folder;
      return true;
    }
  }
  // Takes the lowest free slot, since a lower index is tried earlier within an archive; false when
  // 0 to 14 are all taken.
  for (int i = 0; i < 15; ++i) {
    if (f[i].empty()) {
      f[i] = folder;
      return true;
    }
  }
  return false;
}

bool RemoveSearchFolder(std::string_view folder) {
  auto& f = SearchFolders();
  for (int i = 0; i < 15; ++i) {
    if (SameText(f[i], folder)) {
      // The slot is emptied and the others stay where they are, so their search order does not
      // change.
      f[i].clear();
      return true;
    }
  }
  return false;
}

TDataFileNames::TDataFileNames() {
  // A count and not a flag, so that scopes can nest: the milder logging ends with the outermost
  // one.
  ++dataFileNames;
}

TDataFileNames::~TDataFileNames() {
  --dataFileNames;
}

std::string NormalizeDataPath(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n = SjisCharLen(name, i);
    // The second byte of a Shift-JIS character can be 0x5C, the backslash's own code, so both
    // bytes are copied without being looked at as separators.
    if (n == 2) {
      out.append(name.substr(i, 2));
      i += 2;
      continue;
    }
    char c = name[i] == '/' ? '\\' : name[i];
    ++i;
    if (c == '\\') {
      // Leading separators are dropped, and below a doubled backslash becomes one: "/bg/a.png"
      // comes out as "bg\a.png".
      if (out.empty()) continue;
      out += c;
      if (i < name.size() && name[i] == '\\') ++i;
      continue;
    }
    out += c;
  }
  return out;
}

std::string ResolveDataFile(std::string_view name) {
  std::string normal = NormalizeDataPath(name);
  if (DiskFileExists(normal)) return normal;
  const auto& folders = SearchFolders();
  std::string answer;
  ForEachPack([&](IDataPack& pack) {
    // The archives are the outer walk and the folders the inner one, so a higher archive wins even
    // when it matches only by a later folder.
    for (const auto& prefix : folders) {
      if (prefix.empty()) continue;
      // The prefix is joined as it stands, so a folder must bring its own separator: "bg\" and
      // "a.png" give "bg\a.png".
      std::string candidate = prefix == kRoot ? normal : prefix + normal;
      if (pack.Exists(candidate)) {
        answer = std::move(candidate);
        return true;
      }
    }
    return false;
  });
  return answer;
}

std::unique_ptr<TMemoryStream> OpenDataFile(std::string_view name) {
  std::string resolved = ResolveDataFile(name);
  if (resolved.empty()) return nullptr;
  auto& st = State();
  // Scripts are read from the archives alone, even when ResolveDataFile met the name on the disk.
  bool script = SjisLowerCase(FileExtension(name)) == ".s";
  if (!script) {
    // ResolveDataFile has already refused names that leave the game folder.
    if (auto path = FindOnDisk(resolved); path && FileExistsOnDisk(resolved)) {
      auto stream = std::make_unique<TMemoryStream>();
      if (!LoadFromFile(*stream, *path)) stream.reset();
      // The hook gets the resolved name in lower case, and is called even when the load failed and
      // the result is null.
      if (st.onOpened) st.onOpened(SjisLowerCase(resolved));
      return stream;
    }
  }
  std::unique_ptr<TMemoryStream> stream;
  bool held = ForEachPack([&](IDataPack& pack) {
    if (!pack.Exists(resolved)) return false;
    stream = pack.OpenFile(resolved);
    // True even if the stream came back null: the archive that holds the name settles it, and no
    // lower one is asked for an older copy.
    return true;
  });
  if (held && st.onOpened) st.onOpened(SjisLowerCase(resolved));
  if (stream) stream->SetPosition(0);
  return stream;
}

void FinalizePackLib() {
  auto& st = State();
  UnmountPacks();
  st.dataFolder.clear();
  st.mountFolder.clear();
  ResetSearchFolders();
  // With no opener set, OpenPack falls back to the default one, so a later mount still works.
  st.opener = nullptr;
  st.onOpened = nullptr;
  st.onCRCError = nullptr;
}

}  // namespace vek
