// The settings record with its readers and writer, the speaker-name lists and the
// message table that every dialog takes its texts from.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"
#include "foundation/uStringList.h"

namespace vek {

inline constexpr int kFontSlotCount = 8;
inline constexpr int kKeyBindingCount = 32;
inline constexpr int kActorCount = 32;

// Default-constructed it is all zero and empty, as DefaultSettings starts.
struct TSystemData {
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  int32_t SurfaceMemory = 0;
  std::string GameTitle;
  std::string FormCaption;
  int32_t CodeKey = 0;  // low 24 bits
  int32_t ThumWidth = 0;
  int32_t ThumHeight = 0;
  int32_t QuickSaveCount = 0;
  uint8_t ConfigStartupSkip = 0;
  uint8_t ConfigSoundTab = 0;
  uint8_t ConfigGamePadTab = 0;
  uint8_t ConfigSpecTab = 0;
  uint8_t ConfigOptionTab = 0;
  uint8_t ConfigMovie = 0;
  uint8_t ConfigCRC = 0;
  uint8_t ConfigSurfaceMemory = 0;
  int32_t MulBGMVolume = 0;
  int32_t MulVOICEVolume = 0;
  int32_t MulSEVolume = 0;
  int32_t FullScreen = 0;
  int32_t ColorMode = 0;
  int32_t FPSLimit = 0;
  int32_t Interlace = 0;
  int32_t StreamLength = 0;
  int32_t CacheSize = 0;
  int32_t UseGamePad = 0;
  int32_t MovieDecoder = 0;
  int32_t CRCCheck = 0;
  std::array<int32_t, kFontSlotCount> FontAA{};
  std::array<int32_t, kFontSlotCount> FontStyle{};
  std::array<std::string, kFontSlotCount> FontName{};
  int32_t BGMVolume = 0;
  int32_t VOICEVolume = 0;
  int32_t SEVolume = 0;
  int32_t MessageSpeed = 0;
  int32_t MessageAlpha = 0;
  int32_t AutoPlayWaitTime = 0;
  int32_t AutoPlayClickTime = 0;
  int32_t TCPSockType = 0;
  std::string TCPProxyHost;
  int32_t TCPProxyPort = 0;
  std::string TCPUserName;
  std::string TCPPassWord;  // in clear here; only the stored form is protected
  std::array<int32_t, kKeyBindingCount> KeyCodes{};
  std::array<std::string, kKeyBindingCount> KeyNames{};  // lower-case action words
  std::array<int32_t, kActorCount> ActorVolume{};
  std::array<int32_t, kActorCount> ActorMute{};
  std::array<TStringList, kActorCount> ActLists{};
  uint8_t Skipping = 0;
  uint8_t DeferredLoading = 0;
};

// The record with the values the program starts with.
TSystemData BuiltInSettings();

// The live record, the shipped default user settings and the message table (key=value
// texts that may hold "%%%app" and "%%%n", expanded by the dialogs).
TSystemData& Settings();
TSystemData& DefaultSettings();
// The time auto mode waits before it clicks: message windows add to it for each
// character they print, the interpreter counts it down.
int32_t& AutoDelay();
TStringList& MessageTable();
// Back to the start-up state: built-in Settings, zero DefaultSettings, empty table.
void ResetSystemConfig();

// Readers: a missing stream changes nothing. A number that could not work is held to a
// range that can (a frame limit of 10 to 240, volumes and opacities of 0 to 255, a
// quick-save ring of 0, none, to 256 slots...), named in the error log without
// stopping the game; a switch its users read as on or off is held to 1 or 0.
void LoadSystemConfig(TSystemData& data, TStream* stream);
void LoadUserConfigStream(TSystemData& data, TStream* stream);
// A disk-only read of a game-relative path. A missing file reads as an empty one (every
// key at its value for an absent key); an unreadable one is ignored.
void LoadUserConfig(TSystemData& data, std::string_view path);
void LoadVoiceActorLists(TSystemData& data, TStream* stream);
void LoadMessageTable(TStream* stream);

// Rewrites the stream, which holds the old file's text, with the user settings:
// known keys are changed where they stand, every other line is kept.
void SaveUserConfigStream(const TSystemData& data, TMemoryStream& stream);
// Writes the user settings file of a game-relative path, keeping a ".bak" copy of
// the previous file. False when either was not written, each such file named in the
// error log; a backup that fails does not keep the settings from being written.
bool SaveUserConfig(const TSystemData& data, std::string_view path);

}  // namespace vek
