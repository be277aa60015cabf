// Save files and the persistent data file: the body of a saved game in its fixed
// order, the two-step load that rolls back to the running game when a body does not
// read, "SystemData.dat" with its copy, the thumbnail and the presence cache.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "imaging/VekLogData.h"
#include "platform/GamePath.h"
#include "platform/LocalTime.h"
#include "platform/SafeFile.h"
#include "platform/Sjis.h"
#include "script/LabelLog.h"
#include "script/VekSaveData.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr std::string_view kSaveFolder = "SaveData\\";
constexpr std::string_view kSystemDataFile = "SystemData.dat";
constexpr std::string_view kSystemDataBackup = "SystemData.dat.bak";
constexpr std::string_view kSystemDataBad = "SystemData.dat.bad";
constexpr std::string_view kSelectSaveFile = "SelectSaveData.svd";
constexpr int32_t kSelectSaveRecheck = 39;
constexpr size_t kFilterFieldSize = 16;

std::string SavePath(std::string_view fileName) {
  return std::string(kSaveFolder) + std::string(fileName);
}

uint32_t CodeKey() {
  return static_cast<uint32_t>(Settings().CodeKey) & 0xFFFFFFu;
}

// The counted blocks of the persistent data file.
void WriteSizedBlock(TStream& out, const TMemoryStream& block) {
  out.WriteI32(static_cast<int32_t>(block.Size()));
  out.WriteBytes(block.View());
}

std::unique_ptr<TMemoryStream> ReadSizedBlock(TStream& in) {
  const int32_t size = in.ReadI32();
  if (size < 0 || size > in.Remaining()) throw EStreamError("block size out of range");
  auto block = std::make_unique<TMemoryStream>();
  block->CopyFrom(in, size);
  block->SetPosition(0);
  return block;
}

// The logs' switches and filters: one byte, then 1025 bytes (switch and 64 fields of a
// length byte and up to 15 characters). A filter read back ends on a whole character.
void SerializeLogSwitches(TSerializer& io, uint8_t& readLocked, uint8_t& fileLocked,
                          std::array<std::string, TVekScript::kFileLogFilters>& filters) {
  io.Field(readLocked);
  io.Field(fileLocked);
  for (std::string& filter : filters) {
    io.FixedText(filter, kFilterFieldSize, TSerializer::TCut::Characters);
    if (io.Loading()) filter = std::string(CutText(filter, filter.size()));
  }
}

void WriteLogSwitches(TStream& s, const TVekScript& script) {
  TSerializer out(s, TSerializer::TDirection::Save);
  auto& t = const_cast<TVekScript&>(script);  // saving changes no field
  SerializeLogSwitches(out, t.ReadLogLocked, t.FileLogLocked, t.FileLogFilters);
}

void ReadLogSwitches(TStream& s, TVekScript& script) {
  uint8_t readLocked = 0, fileLocked = 0;
  std::array<std::string, TVekScript::kFileLogFilters> filters;
  TSerializer in(s, TSerializer::TDirection::Load);
  SerializeLogSwitches(in, readLocked, fileLocked, filters);
  if (!in.Ok()) throw EStreamError("stream read error");
  script.ReadLogLocked = readLocked;
  script.FileLogLocked = fileLocked;
  script.FileLogFilters = std::move(filters);
}

}  // namespace

bool IsPlainSaveName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size();) {
    const size_t n = SjisCharLen(name, i);
    if (n == 1) {
      const auto c = static_cast<uint8_t>(name[i]);
      if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    }
    i += n;
  }
  return true;
}

namespace {
constexpr std::string_view kSwapMark = ".swap";
constexpr std::string_view kSaveExtension = ".svd";

bool IsSaveFileName(std::string_view name) {
  return name.size() > kSaveExtension.size() && IsPlainSaveName(name) &&
         SameText(name.substr(name.size() - kSaveExtension.size()), kSaveExtension);
}

// The saves an aside name was made from: the one it holds, then the other. Older
// versions named only the first ("SaveData0.svd.swap"): the other is then empty.
std::optional<std::pair<std::string, std::string>> SwapAsideSlots(std::string_view name) {
  const size_t mark = name.find(kSwapMark);
  if (mark == std::string_view::npos) return std::nullopt;
  size_t at = mark + kSwapMark.size();
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  std::string save(name.substr(0, mark)), other;
  if (at < name.size()) {
    if (name[at] != '.') return std::nullopt;
    other = std::string(name.substr(at + 1));
    if (!IsSaveFileName(other) || SameText(save, other)) return std::nullopt;
  }
  if (!IsSaveFileName(save)) return std::nullopt;
  return std::pair{std::move(save), std::move(other)};
}
}  // namespace

std::string SwapAsideName(std::string_view save, std::string_view other, int32_t attempt) {
  return std::string(save) + std::string(kSwapMark) +
         (attempt == 0 ? std::string() : std::to_string(attempt)) + "." + std::string(other);
}

// ---- the body of a saved game ----

namespace {

// One block of the body: how it is written and how it is read back. A component the
// host did not supply has no block either way.
struct TBodyBlock {
  std::function<void(TStream&)> save;
  std::function<bool(TStream&)> load;  // false: the block did not read
};

// The blocks in their fixed order, listed once for both directions.
std::vector<TBodyBlock> BodyBlocks(TVekScript& t) {
  std::vector<TBodyBlock> b;
  b.push_back({[&t](TStream& s) { t.SaveStateBlock(s); },
               [&t](TStream& s) { return t.LoadStateBlock(s); }});
  b.push_back({[](TStream& s) {
                 for (const std::string& folder : SearchFolders()) WriteStreamString(s, folder);
               },
               [](TStream& s) {
                 std::array<std::string, kSearchFolderCount> folders;
                 for (std::string& folder : folders) folder = ReadStreamString(s);
                 SearchFolders() = folders;
                 return true;
               }});
  b.push_back({[&t](TStream& s) { t.Reader().SaveToStream(&s); },
               [&t](TStream& s) { return t.Reader().LoadFromStream(&s); }});
  if (TVekLogData* log = t.LogData().Target())
    b.push_back({[log](TStream& s) { log->SaveToStream(s); },
                 [log](TStream& s) { return log->LoadFromStream(s), true; }});
  if (TSound* sound = t.Sound().Target())
    b.push_back({[sound](TStream& s) { sound->SaveState(s); },
                 [sound](TStream& s) { return sound->LoadState(s), true; }});
  for (IVekLayer* port : {&t.WaitCursorLayer(), &t.SecondCursorLayer()})
    if (TImageLib* layer = port->Target())
      b.push_back({[layer](TStream& s) { layer->SaveToStream(&s); },
                   [layer](TStream& s) { return layer->LoadFromStream(&s); }});
  if (TVekGraphic* graphic = t.Graphic().Target())
    b.push_back({[graphic](TStream& s) { graphic->SaveToStream(s); },
                 [graphic](TStream& s) { return graphic->LoadFromStream(s); }});
  if (TCamera* camera = t.Camera().Target())
    b.push_back({[camera](TStream& s) { camera->SaveToStream(s); },
                 [camera](TStream& s) { return camera->LoadFromStream(s); }});
  b.push_back({[&t](TStream& s) { t.MoviePlayer().SaveState(s); },
               [&t](TStream& s) { return t.MoviePlayer().LoadState(s); }});
  b.push_back({[&t](TStream& s) { t.TextDialog().SaveState(&s); },
               [&t](TStream& s) { return t.TextDialog().LoadState(&s), true; }});
  b.push_back({[&t](TStream& s) { WriteLogSwitches(s, t); },
               [&t](TStream& s) { return ReadLogSwitches(s, t), true; }});
  // The body is put together in memory, where a write does not fail.
  b.push_back({[&t](TStream& s) { (void)t.Calculation().GlobalTable().SaveToStream(s); },
               [&t](TStream& s) { return t.Calculation().GlobalTable().LoadFromStream(s); }});
  b.push_back({[&t](TStream& s) { (void)t.Calculation().LocalTable().SaveToStream(s); },
               [&t](TStream& s) { return t.Calculation().LocalTable().LoadFromStream(s); }});
  if (t.OnExtraSaveData || t.OnExtraLoadData)
    b.push_back({[&t](TStream& s) {
                   if (t.OnExtraSaveData) t.OnExtraSaveData(t, s);
                 },
                 [&t](TStream& s) {
                   if (t.OnExtraLoadData) t.OnExtraLoadData(t, s);
                   return true;
                 }});
  return b;
}

// Reads the first `count` blocks (or all) in order; whether every one read. `started`
// counts the blocks that began to read, the one that failed among them. With `kept`,
// each block writes its saved form there just before it reads.
bool ReadBlocks(TVekScript& t, TStream& s, size_t count, bool stopAtFailure, size_t& started,
                TStream* kept = nullptr) {
  // A block that answers false has still read its bytes: going on is safe.
  bool ok = true;
  started = 0;
  try {
    for (const TBodyBlock& block : BodyBlocks(t)) {
      if (started == count) break;
      ++started;
      if (kept) block.save(*kept);
      if (block.load(s)) continue;
      ok = false;
      if (stopAtFailure) break;
    }
  } catch (const EStreamError&) {
    return false;
  }
  return ok;
}

}  // namespace

void TVekScript::WriteSaveBody(TStream& s) {
  for (const TBodyBlock& block : BodyBlocks(*this)) block.save(s);
}

bool TVekScript::ReadSaveBody(TStream& s, bool stopAtFailure) {
  size_t started = 0;
  return ReadBlocks(*this, s, SIZE_MAX, stopAtFailure, started);
}

// ---- saving and loading a game ----

bool TVekScript::SaveGame(std::string_view fileName, bool compress) {
  if (!IsPlainSaveName(fileName)) return false;
  // A persistent data file that cannot be written is logged by name; the game's own
  // save goes on.
  (void)SaveSystemData(kSystemDataFile);
  (void)SaveSystemData(kSystemDataBackup);

  TMemoryStream body;
  WriteSaveBody(body);

  const TSystemData& settings = Settings();
  std::unique_ptr<TARGB8888> thumbnail;
  if (!OnThumbnailQuery || !OnThumbnailQuery(*this) || !OnThumbnailSupply)
    thumbnail = CaptureThumbnail(settings.ThumWidth, settings.ThumHeight);
  else
    thumbnail = OnThumbnailSupply(*this);

  TVekSaveData save(settings.CodeKey);
  TVekLogData* log = logData_->Target();
  save.SetHeader(SaveTitles[0], SaveTitles[1], SaveTitles[2], SaveTitles[3],
                 log ? log->GetPlainText(0) : std::string(), LocalDateTimeNow());
  save.SetBody(body);
  save.SetThumbnail(thumbnail.get());
  return save.SaveToFile(SavePath(fileName), true, compress);
}

bool TVekScript::LoadGame(std::string_view fileName) {
  if (!IsPlainSaveName(fileName) || !SaveFileExists(fileName)) return false;
  // Logged by name when it fails; the load does not depend on it.
  (void)SaveSystemData(kSystemDataFile);

  // The file is read and checked whole before the running game is touched.
  TVekSaveData save(Settings().CodeKey);
  bool loaded = save.LoadFromFile(SavePath(fileName), false, false, true) && save.Body();
  std::string unreachable;
  if (loaded) {
    save.Body()->SetPosition(0);
    loaded = LoadGameBody(*save.Body(), &unreachable);
  }
  // A save that is there but does not read is named in the log, without stopping the
  // game: the callers decide what the player sees. A missing one is no damage, and one
  // whose script position a changed game no longer has says where it points.
  if (!loaded && !unreachable.empty())
    WriteErrorLog(Sjis(u8"セーブデータの再開位置が見つかりません：") + std::string(fileName) +
                  " (" + unreachable + ")");
  else if (!loaded && SaveFileExists(fileName))
    WriteErrorLog(Sjis(u8"セーブデータが壊れています：") + std::string(fileName));
  return loaded;
}

bool TVekScript::LoadGameBody(TStream& body, std::string* unreachable) {
  // A body that does not read through (another build's, or damaged inside the
  // container) puts the running game back as it was. Each block is kept aside just
  // before it reads, so a body refused early costs only the blocks it reached: no
  // engine block's saved form depends on what the blocks before it hold. A host's own
  // block may, so with one the whole body is kept aside first.
  TMemoryStream snapshot;
  const bool hostBlock = OnExtraSaveData || OnExtraLoadData;
  if (hostBlock) WriteSaveBody(snapshot);
  const uint8_t flagBefore = ErrorFlag();
  NoteStateReplaced();
  size_t started = 0;
  if (!ReadBlocks(*this, body, SIZE_MAX, true, started, hostBlock ? nullptr : &snapshot)) {
    if (unreachable) *unreachable = reader_->UnreachablePosition();
    snapshot.SetPosition(0);
    // Only the blocks the body reached are put back: those after it were never
    // touched, and reading them again would restart what they hold (the screen's
    // transition, the sound, the cursor layers' pictures).
    size_t restored = 0;
    ReadBlocks(*this, snapshot, started, false, restored);
    ErrorFlag() = flagBefore;
    return false;
  }
  if (TVekGraphic* graphic = graphic_->Target())
    graphic->Compositor().AddDirtyRect(0, 0, 1024, 768);
  CancelAutoSkip();
  return true;
}

// ---- the persistent data file ----

bool TVekScript::SaveSystemData(std::string_view fileName) {
  if (!initialized_) return true;
  if (!IsPlainSaveName(fileName)) return false;
  const std::string name = SavePath(fileName);
  if (WriteSystemData(name)) return true;
  LogFailedWrite(name);
  return false;
}

bool TVekScript::WriteSystemData(std::string_view path) {
  try {
    auto system = std::make_unique<TMemoryStream>();
    if (!calc_->SystemTable().SaveToStream(*system)) return false;
    system = BytePairEncode(std::move(system));
    if (!system) return false;
    ScrambleBuffer(system->Memory(), system->Data().size(), kScramble, CodeKey());

    TLabelLog none;
    TMemoryStream fileLog, readLog;
    if (!(fileLog_ ? *fileLog_ : none).SaveToStream(fileLog) ||
        !(readLog_ ? *readLog_ : none).SaveToStream(readLog))
      return false;

    TMemoryStream payload;
    WriteSizedBlock(payload, *system);
    WriteSizedBlock(payload, fileLog);
    WriteSizedBlock(payload, readLog);
    TMemoryStream out;
    if (!WriteChecksummedStream(&payload, &out)) return false;
    std::optional<std::filesystem::path> disk = DiskPathForWrite(path);
    if (!disk) return false;
    const bool ok = ReplaceFileAtomically(*disk, out.View());
    ForgetDiskListings();
    return ok;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TVekScript::LoadSystemData(std::string_view fileName) {
  if (!IsPlainSaveName(fileName)) return false;
  std::optional<std::filesystem::path> path = FindOnDisk(SavePath(fileName));
  TMemoryStream file;
  if (!path || !vek::LoadFromFile(file, *path)) return false;
  std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(&file);
  if (!payload) return false;

  // All three blocks are read into fresh tables first: a damaged file changes nothing.
  std::unique_ptr<TMemoryStream> system;
  TLabelLog fileLog, readLog;
  try {
    system = ReadSizedBlock(*payload);
    ScrambleBuffer(system->Memory(), system->Data().size(), kUnscramble, CodeKey());
    system = BytePairDecode(std::move(system));
    if (!system) return false;
    TValue check;
    check.SetReportErrors(false);
    if (!check.LoadFromStream(*system)) return false;
    if (!fileLog.LoadFromStream(*ReadSizedBlock(*payload))) return false;
    if (!readLog.LoadFromStream(*ReadSizedBlock(*payload))) return false;
  } catch (const EStreamError&) {
    return false;
  }
  system->SetPosition(0);
  TValue& table = calc_->SystemTable();
  table.Clear();
  if (!table.LoadFromStream(*system)) return false;
  if (!fileLog_) fileLog_ = MakeComponent<TLabelLog>();
  if (!readLog_) readLog_ = MakeComponent<TLabelLog>();
  fileLog_->Swap(fileLog);
  readLog_->Swap(readLog);
  return true;
}

bool TVekScript::LoadSystemDataAtStart() {
  if (LoadSystemData(kSystemDataFile) || LoadSystemData(kSystemDataBackup)) return true;
  // Neither copy reads: the newest file that is there is kept aside before the next
  // save writes fresh data over both.
  for (std::string_view name : {kSystemDataFile, kSystemDataBackup}) {
    std::optional<std::filesystem::path> path = FindOnDisk(SavePath(name));
    if (!path) continue;
    std::optional<std::filesystem::path> bad = DiskPathForWrite(SavePath(kSystemDataBad));
    std::error_code ec;
    if (bad) std::filesystem::rename(*path, *bad, ec);
    ForgetDiskListings();
    WriteErrorLog(Sjis(u8"SystemDataが読み込めません：") + std::string(name));
    break;
  }
  return false;
}

// ---- thumbnail and files ----

std::unique_ptr<TARGB8888> TVekScript::CaptureThumbnail(int32_t width, int32_t height) {
  auto image = std::make_unique<TARGB8888>();
  TVekGraphic* graphic = graphic_->Target();
  const int32_t screenW = graphic ? graphic->Width() : 800;
  const int32_t screenH = graphic ? graphic->Height() : 600;
  // A size from the settings file that is 0, negative or beyond the screen would
  // divide by zero or ask for no reduction at all.
  width = std::clamp(width, 1, std::max(screenW, 1));
  height = std::clamp(height, 1, std::max(screenH, 1));
  image->SetSize(width, height);
  if (!graphic) return image;
  RefreshScreen(false, true);
  const TARGB8888* output = graphic->GetOutputBuffer();
  if (!output || output->Empty()) return image;
  const int32_t factorX = std::max(output->GetWidth() / width, 1);
  const int32_t factorY = std::max(output->GetHeight() / height, 1);
  output->ShrinkTo(image.get(), 0, 0, 0, 0, output->GetWidth(), output->GetHeight(), factorX,
                   factorY);
  return image;
}

bool TVekScript::EnsureSaveFolder(std::string_view folder) {
  std::optional<std::filesystem::path> path = DiskPathForWrite(folder);
  if (!path) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(*path, ec)) return true;
  std::filesystem::create_directory(*path, ec);
  ForgetDiskListings();
  return std::filesystem::is_directory(*path, ec);
}

void TVekScript::RemoveLeftoverSaveTemporaries() {
  std::optional<std::filesystem::path> folder = DiskPathForWrite(kSaveFolder);
  if (!folder) return;
  auto ours = [](std::string_view target) {
    return SameText(target, kSystemDataFile) || SameText(target, kSystemDataBackup) ||
           (target.size() > kSaveExtension.size() &&
            SameText(target.substr(target.size() - kSaveExtension.size()), kSaveExtension));
  };
  if (RemoveLeftoverTemporaries(*folder, ours) > 0) ForgetDiskListings();
}

void TVekScript::RestoreSwapAsides() {
  std::optional<std::filesystem::path> folder = DiskPathForWrite(kSaveFolder);
  if (!folder) return;
  std::vector<std::filesystem::path> asides;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && !it->is_symlink(typeError) &&
        SwapAsideSlots(Utf8ToSjis(it->path().filename().string())))
      asides.push_back(it->path());
  }
  // In a fixed order, should two asides wait for one slot.
  std::sort(asides.begin(), asides.end());
  for (const std::filesystem::path& aside : asides) {
    const auto slots = SwapAsideSlots(Utf8ToSjis(aside.filename().string()));
    for (const std::string& slot : {slots->first, slots->second}) {
      if (slot.empty()) continue;
      const std::string file = SavePath(slot);
      if (FileExistsOnDisk(file)) continue;
      std::optional<std::filesystem::path> target = DiskPathForWrite(file);
      const bool moved = target && RenameWithoutReplacing(aside, *target);
      ForgetDiskListings();
      if (moved) break;
    }
  }
}

bool TVekScript::SaveFileExists(std::string_view fileName) {
  return IsPlainSaveName(fileName) && FileExistsOnDisk(SavePath(fileName));
}

void TVekScript::DeleteSaveFile(std::string_view fileName) {
  if (!IsPlainSaveName(fileName)) return;
  std::optional<std::filesystem::path> path = FindOnDisk(SavePath(fileName));
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::remove(*path, ec)) SyncFolder(path->parent_path());
  ForgetDiskListings();
}

bool TVekScript::SelectSaveExists(bool force) {
  if (++SelectSaveCalls > kSelectSaveRecheck || force) {
    SelectSaveCached = SaveFileExists(kSelectSaveFile) ? 1 : 0;
    SelectSaveCalls = 0;
  }
  return SelectSaveCached != 0;
}

}  // namespace vek
