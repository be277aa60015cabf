#include "sound/VekDirectShow.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "platform/SjisLead.h"

namespace vek {
namespace {

// The last component of a path, reading Shift-JIS so a trail byte 0x5C is no separator.
std::string LastComponent(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSJISLeadByte(path[i]) && i + 1 < path.size())
      ++i;
    else if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':'))
      start = i + 1;
  }
  return std::string(path.substr(start));
}

}  // namespace

void TMovieState::Serialize(TSerializer& io) {
  for (int32_t* v : {&Left, &Top, &Width, &Height}) io.Field(*v);
  io.FixedText(File, kMaxFile + 1, TSerializer::TCut::Bytes);
  io.Field(Position);
  io.Field(State);
}

void TMovieState::Write(TStream& stream) const {
  SaveRecord(*this, stream);
}

bool TMovieState::Read(TStream& stream) {
  TMovieState record;
  if (!LoadRecord(record, stream)) return false;
  *this = record;
  return true;
}

std::optional<std::filesystem::path> TVekDirectShowPlayer::FindMovie(std::string_view name) {
  if (name.empty() || !IsConfinedPath(name)) return std::nullopt;
  std::string rel = "movie\\" + std::string(name);
  std::error_code ec;
  for (const auto* folder : {&DataFolder(), &MountFolder()}) {
    if (folder->empty()) continue;
    auto found = FindOnDisk(rel, *folder);
    if (found && std::filesystem::is_regular_file(*found, ec)) return found;
  }
  return std::nullopt;
}

bool TVekDirectShowPlayer::SetMovieFile(std::string_view name) {
  // The name is kept as given and found again at play time, so it survives a move
  // of the game folder and a save cannot name a file outside the movie folders.
  if (name.size() > TMovieState::kMaxFile) {
    LogError(Sjis(u8"ムービーファイル名が長すぎます：") + std::string(name));
    return false;
  }
  if (!IsConfinedPath(name)) {
    LogError(Sjis(u8"ムービーファイル名がムービーのフォルダの外を指しています：") +
             std::string(name));
    return false;
  }
  if (!FindMovie(name)) return false;
  state_.File = std::string(name);
  return true;
}

void TVekDirectShowPlayer::SetRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  state_.Left = left, state_.Top = top, state_.Width = width, state_.Height = height;
}

void TVekDirectShowPlayer::Play() {
  if (Settings().MovieDecoder == 0 || state_.File.empty()) return;
  TDirectShowPlayer::SetRect(state_.Left, state_.Top, state_.Width, state_.Height);
  auto file = FindMovie(state_.File);
  if (!file) {
    LogError(Sjis(u8"ムービーファイルが見つかりません：") + state_.File);
    return;
  }
  if (!Open(*file)) {
    LogError(Sjis(u8"ムービーを再生できません：") + state_.File);
    return;
  }
  TDirectShowPlayer::Play();
  startTick_ = TimeGetTime();
}

void TVekDirectShowPlayer::SaveState(TStream& stream) {
  state_.Position = GetPosition();
  state_.State = GetState();
  state_.Write(stream);
}

bool TVekDirectShowPlayer::LoadState(TStream& stream) {
  TMovieState record;
  if (!record.Read(stream)) {
    LogError(Sjis(u8"ムービーの保存状態が壊れています"));
    return false;
  }
  state_ = record;
  Close();
  // Older records hold a full path; only its file name is looked up, inside the folders.
  if (!IsConfinedPath(state_.File)) state_.File = LastComponent(state_.File);
  if (!state_.File.empty()) SetMovieFile(state_.File);
  SetRect(state_.Left, state_.Top, state_.Width, state_.Height);
  Seek(state_.Position);
  switch (state_.State) {
    case 1:
      Pause();
      break;
    case 2:
      Play();
      break;
    default:
      Stop();
      break;
  }
  return true;
}

bool TVekDirectShowPlayer::ClickEnds(int32_t x, int32_t y, uint32_t now) const {
  if (uint32_t(now - startTick_) <= kClickDelay) return false;
  const IMovieGraph* graph = Opened() ? Graph() : nullptr;
  int64_t w = state_.Width ? state_.Width : (graph ? graph->SourceWidth() : 0);
  int64_t h = state_.Height ? state_.Height : (graph ? graph->SourceHeight() : 0);
  // Strictly inside: a click on the picture's edge does not end it.
  return x > state_.Left && x < state_.Left + w && y > state_.Top && y < state_.Top + h;
}

}  // namespace vek
