#include "foundation/SystemConfigLib.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "foundation/ErrorLogLib.h"
#include "foundation/KeyParams.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "platform/GamePath.h"
#include "platform/SafeFile.h"
#include "platform/SecretBox.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

// Stored proxy passwords carry this marker before their sealed form; a value
// without it is a clear password from an older file.
constexpr std::string_view kSealedMarker = "enc1:";

// Values that become buffer sizes, surfaces, slot counts, frame rates, times or
// volumes elsewhere are held in ranges those users can work with, whatever a
// hand-edited file says.
constexpr int32_t kMinScreenSide = 16, kMaxScreenSide = 8192;
constexpr int32_t kMinThumSide = 1, kMaxThumSide = 2048;
constexpr int32_t kMaxQuickSaves = 256;  // 0: the game has no quick saves
constexpr int32_t kMinStreamLength = 0x4000, kMaxStreamLength = 0x400000;
constexpr int32_t kMaxCacheSize = 0x40000000;
// The limiter never runs below 10 frames a second; 240 serves the fastest screens.
constexpr int32_t kMinFps = 10, kMaxFps = 240;
constexpr int32_t kMaxByte = 255;                // volumes and opacities
constexpr int32_t kMaxCharacterTime = 10000;     // ms a character, shown or waited for
constexpr int32_t kMaxClickTime = 60000;         // ms auto mode waits at a page's end
constexpr int32_t kMaxFontStyle = 3, kMaxSockType = 3, kMaxPort = 65535;

std::string FontKey(int n, const char* field) {
  return "Font[" + std::to_string(n) + "]." + field;
}
std::string IndexedKey(const char* name, int n) {
  return name + ("[" + std::to_string(n) + "]");
}

int32_t IntOf(const TStringList& list, std::string_view key, int32_t def) {
  int32_t v;
  return TryStrToInt(list.Values(key), v) ? v : def;
}

// A value that could not work, named in the error log with what is used instead.
void LogHeld(std::string_view key, int32_t value, int32_t held) {
  WriteErrorLog(Sjis(u8"設定値が使える範囲の外です：") + std::string(key) + "=" +
                std::to_string(value) + Sjis(u8"（") + std::to_string(held) +
                Sjis(u8"にします）"));
}

int32_t Held(std::string_view key, int32_t value, int32_t held) {
  if (held != value) LogHeld(key, value, held);
  return held;
}

// Held to lo..hi.
int32_t RangedOf(const TStringList& list, std::string_view key, int32_t def, int32_t lo,
                 int32_t hi) {
  const int32_t v = IntOf(list, key, def);
  return Held(key, v, std::clamp(v, lo, hi));
}

// A choice of lo..hi whose users take any other value as other.
int32_t ChoiceOf(const TStringList& list, std::string_view key, int32_t def, int32_t lo,
                 int32_t hi, int32_t other) {
  const int32_t v = IntOf(list, key, def);
  return Held(key, v, v >= lo && v <= hi ? v : other);
}

// A switch, 0 or 1: its users take every value but 0 as on, or with onlyOne every value
// but 1 as off.
int32_t SwitchOf(const TStringList& list, std::string_view key, int32_t def, bool onlyOne) {
  const int32_t v = IntOf(list, key, def);
  return Held(key, v, (onlyOne ? v == 1 : v != 0) ? 1 : 0);
}

uint8_t BoolOf(const TStringList& list, std::string_view key, bool def) {
  return StrToBoolDef(list.Values(key), def ? 1 : 0) != 0 ? 1 : 0;
}

// "none" is how an empty text is written.
std::string TextOf(const TStringList& list, std::string_view key) {
  std::string v = list.Values(key);
  return v == "none" ? std::string() : v;
}

std::string NoneIfEmpty(const std::string& text) {
  return text.empty() ? "none" : text;
}

// Decimal, or hexadecimal after "$", in 64 bits; leading blanks allowed.
std::optional<int64_t> ParseInt64(std::string_view text) {
  TIntegerText t;
  if (!ParseIntegerText(text, true, false, t)) return std::nullopt;
  const uint64_t v = t.magnitude;
  if (!t.hex && v > (t.negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull))
    return std::nullopt;
  return static_cast<int64_t>(t.negative ? 0 - v : v);
}

std::string ReadPassword(const TStringList& list) {
  std::string v = TextOf(list, "TCPPassWord");
  if (!v.starts_with(kSealedMarker)) return v;
  // Sealed under another user's key (or damaged): the password is gone.
  return OpenForUser(std::string_view(v).substr(kSealedMarker.size())).value_or(std::string());
}

std::string StoredPassword(const std::string& password) {
  if (password.empty()) return "none";
  auto sealed = SealForUser(password);
  if (!sealed) {
    std::fprintf(stderr, "settings: the proxy password cannot be protected and is not stored\n");
    return "none";
  }
  return std::string(kSealedMarker) + *sealed;
}

bool LoadList(TStream* stream, TStringList& list) {
  if (!stream) return false;
  try {
    list.LoadFromStream(*stream);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

// Replaces the value of the key's line, or appends the line when there is none.
void PutValue(TStringList& list, const std::string& key, const std::string& value) {
  std::string line = key + "=" + value;
  int i = list.IndexOfName(key);
  if (i < 0)
    list.Add(std::move(line));
  else
    list[i] = std::move(line);
}

void RemoveKey(TStringList& list, const std::string& key) {
  list.Delete(list.IndexOfName(key));
}

void PutInt(TStringList& list, const std::string& key, int32_t value) {
  PutValue(list, key, std::to_string(value));
}

// The previous file as its backup, except that a password an older version left in
// clear is sealed there too.
std::string BackupText(std::string_view old) {
  TStringList l;
  l.SetText(old);
  int i = l.IndexOfName("TCPPassWord");
  std::string value = l.ValueFromIndex(i);
  if (i < 0 || value.empty() || value == "none" || value.starts_with(kSealedMarker))
    return std::string(old);
  l[i] = l.Names(i) + "=" + StoredPassword(value);
  return l.Text();
}

TSystemData& LiveSettings() {
  static TSystemData data = BuiltInSettings();
  return data;
}

}  // namespace

TSystemData BuiltInSettings() {
  TSystemData d;
  d.ScreenWidth = 800;
  d.ScreenHeight = 600;
  d.GameTitle = "UnTitled";
  d.ColorMode = 1;
  d.FPSLimit = 40;
  d.StreamLength = 0x20000;
  d.MovieDecoder = 1;
  d.CRCCheck = 1;
  d.BGMVolume = d.VOICEVolume = d.SEVolume = 255;
  d.MessageSpeed = 10;
  d.MessageAlpha = 255;
  d.AutoPlayWaitTime = 100;
  d.AutoPlayClickTime = 2000;
  d.ThumWidth = 96;
  d.ThumHeight = 72;
  return d;
}

TSystemData& Settings() {
  return LiveSettings();
}

int32_t& AutoDelay() {
  static int32_t delay = 0;
  return delay;
}

TSystemData& DefaultSettings() {
  static TSystemData data;
  return data;
}

TStringList& MessageTable() {
  static TStringList table;
  return table;
}

void ResetSystemConfig() {
  Settings() = BuiltInSettings();
  DefaultSettings() = TSystemData();
  MessageTable().Clear();
}

void LoadSystemConfig(TSystemData& d, TStream* stream) {
  TStringList l;
  if (!LoadList(stream, l)) return;
  d.ScreenWidth = RangedOf(l, "ScreenWidth", 800, kMinScreenSide, kMaxScreenSide);
  d.ScreenHeight = RangedOf(l, "ScreenHeight", 600, kMinScreenSide, kMaxScreenSide);
  d.GameTitle = l.Values("GameTitle");
  d.FormCaption = l.Values("FormCaption");
  auto code = ParseInt64(l.Values("CodeKey"));
  d.CodeKey = static_cast<int32_t>(code ? static_cast<uint64_t>(*code) & 0xFFFFFF
                                        : keyparams::kDefaultCodeKey);
  d.ThumWidth = RangedOf(l, "ThumWidth", 128, kMinThumSide, kMaxThumSide);
  d.ThumHeight = RangedOf(l, "ThumHeight", 96, kMinThumSide, kMaxThumSide);
  d.QuickSaveCount = RangedOf(l, "QuickSaveCount", 8, 0, kMaxQuickSaves);
  d.ConfigStartupSkip = BoolOf(l, "ConfigStartupSkip", false);
  d.ConfigSoundTab = BoolOf(l, "ConfigSoundTab", true);
  d.ConfigGamePadTab = BoolOf(l, "ConfigGamePadTab", true);
  d.ConfigSpecTab = BoolOf(l, "ConfigSpecTab", true);
  d.ConfigOptionTab = BoolOf(l, "ConfigOptionTab", true);
  d.ConfigMovie = BoolOf(l, "ConfigMovie", true);
  d.ConfigCRC = BoolOf(l, "ConfigCRC", true);
  d.ConfigSurfaceMemory = BoolOf(l, "ConfigSurfaceMemory", true);
  d.MulSEVolume = IntOf(l, "MulSEVolume", 256);
  d.MulBGMVolume = IntOf(l, "MulBGMVolume", 256);
  d.MulVOICEVolume = IntOf(l, "MulVOICEVolume", 256);
  for (int n = 0; n < kKeyBindingCount; ++n) {
    TStringList items = SplitLine(",", l.Values(IndexedKey("key", n)), true, true, 0);
    if (items.Count() == 2) {
      d.KeyCodes[n] = StrToIntDef(items[0], 0);
      d.KeyNames[n] = SjisLowerCase(items[1]);
    } else {
      d.KeyCodes[n] = 0;
      d.KeyNames[n].clear();
    }
  }
}

void LoadUserConfigStream(TSystemData& d, TStream* stream) {
  TStringList l;
  if (!LoadList(stream, l)) return;
  d.FullScreen = SwitchOf(l, "FullScreen", 0, false);
  d.SurfaceMemory = ChoiceOf(l, "SurfaceMemory", 0, 0, 1, 0);
  d.ColorMode = SwitchOf(l, "ColorMode", 1, true);  // 1 full colour, any other 16 bits
  d.UseGamePad = SwitchOf(l, "UseGamePad", 0, true);
  d.FPSLimit = RangedOf(l, "FPSLimit", 40, kMinFps, kMaxFps);
  // Whole frames of 4 bytes in each of the two halves.
  d.StreamLength =
      RangedOf(l, "StreamLength", 131072, kMinStreamLength, kMaxStreamLength) & ~7;
  d.Interlace = SwitchOf(l, "Interlace", 0, true);
  d.CacheSize = RangedOf(l, "CacheSize", 0, 0, kMaxCacheSize);
  d.MovieDecoder = SwitchOf(l, "MovieDecoder", 1, false);
  d.CRCCheck = SwitchOf(l, "CRCCheck", 1, true);
  for (int n = 0; n < kFontSlotCount; ++n) {
    d.FontName[n] = TextOf(l, FontKey(n, "Name"));
    d.FontStyle[n] = ChoiceOf(l, FontKey(n, "Style"), 0, 0, kMaxFontStyle, 0);
    d.FontAA[n] = SwitchOf(l, FontKey(n, "AA"), 1, false);
  }
  d.BGMVolume = RangedOf(l, "BGMVolume", 255, 0, kMaxByte);
  d.VOICEVolume = RangedOf(l, "VOICEVolume", 255, 0, kMaxByte);
  d.SEVolume = RangedOf(l, "SEVolume", 255, 0, kMaxByte);
  d.MessageSpeed = RangedOf(l, "MessageSpeed", 20, 0, kMaxCharacterTime);
  d.MessageAlpha = RangedOf(l, "MessageAlpha", 255, 0, kMaxByte);
  d.AutoPlayWaitTime = RangedOf(l, "AutoPlayWaitTime", 100, 0, kMaxCharacterTime);
  d.AutoPlayClickTime = RangedOf(l, "AutoPlayClickTime", 3000, 0, kMaxClickTime);
  d.TCPSockType = ChoiceOf(l, "TCPSockType", 0, 0, kMaxSockType, 0);
  d.TCPProxyPort = RangedOf(l, "TCPProxyPort", 0, 0, kMaxPort);
  d.TCPProxyHost = TextOf(l, "TCPProxyHost");
  d.TCPUserName = TextOf(l, "TCPUserName");
  d.TCPPassWord = ReadPassword(l);
  for (int n = 0; n < kActorCount; ++n) {
    d.ActorVolume[n] = RangedOf(l, IndexedKey("ActorVolume", n), 255, 0, kMaxByte);
    d.ActorMute[n] = SwitchOf(l, IndexedKey("ActorMute", n), 0, false);
  }
}

void LoadUserConfig(TSystemData& d, std::string_view path) {
  TMemoryStream stream;
  // A first start has no file yet: it gets what an empty file gives, the values of
  // absent keys, not the record's built-in zeros (speakers at volume 0 would stay
  // silent, and be written back so).
  if (auto file = FindOnDisk(path); file && !LoadFromFile(stream, *file)) return;
  LoadUserConfigStream(d, &stream);
}

void LoadVoiceActorLists(TSystemData& d, TStream* stream) {
  TStringList l;
  if (!LoadList(stream, l)) return;
  for (int n = 0; n < kActorCount; ++n)
    d.ActLists[n] = SplitLine(",", l.Values(IndexedKey("act", n)), true, true, 0);
}

void LoadMessageTable(TStream* stream) {
  TStringList l;
  if (!LoadList(stream, l)) return;
  MessageTable() = std::move(l);
}

void SaveUserConfigStream(const TSystemData& d, TMemoryStream& stream) {
  TStringList l;
  l.SetText(stream.View());
  PutInt(l, "FullScreen", d.FullScreen);
  PutInt(l, "SurfaceMemory", d.SurfaceMemory);
  PutInt(l, "ColorMode", d.ColorMode);
  PutInt(l, "UseGamePad", d.UseGamePad);
  PutInt(l, "FPSLimit", d.FPSLimit);
  PutInt(l, "StreamLength", d.StreamLength);
  PutInt(l, "Interlace", d.Interlace);
  PutInt(l, "CacheSize", d.CacheSize);
  PutInt(l, "MovieDecoder", d.MovieDecoder);
  PutInt(l, "CRCCheck", d.CRCCheck);
  for (int n = 0; n < kFontSlotCount; ++n) {
    PutValue(l, FontKey(n, "Name"), NoneIfEmpty(d.FontName[n]));
    PutInt(l, FontKey(n, "Style"), d.FontStyle[n]);
    PutInt(l, FontKey(n, "AA"), d.FontAA[n]);
  }
  PutInt(l, "BGMVolume", d.BGMVolume);
  PutInt(l, "VOICEVolume", d.VOICEVolume);
  PutInt(l, "SEVolume", d.SEVolume);
  PutInt(l, "MessageSpeed", d.MessageSpeed);
  PutInt(l, "MessageAlpha", d.MessageAlpha);
  PutInt(l, "AutoPlayWaitTime", d.AutoPlayWaitTime);
  PutInt(l, "AutoPlayClickTime", d.AutoPlayClickTime);
  PutInt(l, "TCPSockType", d.TCPSockType);
  PutInt(l, "TCPProxyPort", d.TCPProxyPort);
  PutValue(l, "TCPProxyHost", NoneIfEmpty(d.TCPProxyHost));
  PutValue(l, "TCPUserName", NoneIfEmpty(d.TCPUserName));
  // The sealed form the file holds stays while it opens to the same password: sealing
  // anew would change the file at every write.
  const std::string sealed = TextOf(l, "TCPPassWord");
  const bool keepSealed = !d.TCPPassWord.empty() && sealed.starts_with(kSealedMarker) &&
                          ReadPassword(l) == d.TCPPassWord;
  PutValue(l, "TCPPassWord", keepSealed ? sealed : StoredPassword(d.TCPPassWord));
  for (int n = 0; n < kActorCount; ++n) {
    std::string volume = IndexedKey("ActorVolume", n), mute = IndexedKey("ActorMute", n);
    if (d.ActorVolume[n] == 255)
      RemoveKey(l, volume);
    else
      PutInt(l, volume, d.ActorVolume[n]);
    if (d.ActorMute[n] == 0)
      RemoveKey(l, mute);
    else
      PutInt(l, mute, d.ActorMute[n]);
  }
  stream.Clear();
  stream.WriteBytes(l.Text());
}

bool SaveUserConfig(const TSystemData& d, std::string_view path) {
  TMemoryStream buffer;
  auto existing = FindOnDisk(path);
  // A file we cannot read is left alone rather than replaced without its other lines.
  if (existing && !LoadFromFile(buffer, *existing)) {
    LogFailedWrite(path);
    return false;
  }
  const std::string old(buffer.View());
  SaveUserConfigStream(d, buffer);
  // Unchanged settings leave both files as they are, so the backup keeps holding the
  // file before the last change.
  if (existing && buffer.View() == old) return true;
  bool ok = true;
  if (existing && !ReplaceFileAtomically(existing->string() + ".bak", BackupText(old))) {
    LogFailedWrite(std::string(path) + ".bak");
    ok = false;
  }
  auto target = existing ? existing : DiskPathForWrite(path);
  if (!target || !ReplaceFileAtomically(*target, buffer.View())) {
    LogFailedWrite(path);
    return false;
  }
  if (!existing) ForgetDiskListings();
  return ok;
}

}  // namespace vek
