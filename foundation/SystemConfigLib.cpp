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

namespace vek {
namespace {

// Stored proxy passwords carry this marker before their sealed form; a value
// without it is a clear password from an older file.
constexpr std::string_view kSealedMarker = "enc1:";

// Values that become buffer sizes, surfaces or slot counts elsewhere are kept in
// ranges those consumers can work with, whatever a hand-edited file says.
constexpr int32_t kMinScreenSide = 16, kMaxScreenSide = 8192;
constexpr int32_t kMinThumSide = 1, kMaxThumSide = 2048;
constexpr int32_t kMinQuickSaves = 1, kMaxQuickSaves = 100;
constexpr int32_t kMinStreamLength = 0x4000, kMaxStreamLength = 0x400000;
constexpr int32_t kMaxCacheSize = 0x40000000;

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
  d.ScreenWidth = std::clamp(IntOf(l, "ScreenWidth", 800), kMinScreenSide, kMaxScreenSide);
  d.ScreenHeight = std::clamp(IntOf(l, "ScreenHeight", 600), kMinScreenSide, kMaxScreenSide);
  d.GameTitle = l.Values("GameTitle");
  d.FormCaption = l.Values("FormCaption");
  auto code = ParseInt64(l.Values("CodeKey"));
  d.CodeKey = static_cast<int32_t>(code ? static_cast<uint64_t>(*code) & 0xFFFFFF
                                        : keyparams::kDefaultCodeKey);
  d.ThumWidth = std::clamp(IntOf(l, "ThumWidth", 128), kMinThumSide, kMaxThumSide);
  d.ThumHeight = std::clamp(IntOf(l, "ThumHeight", 96), kMinThumSide, kMaxThumSide);
  d.QuickSaveCount = std::clamp(IntOf(l, "QuickSaveCount", 8), kMinQuickSaves, kMaxQuickSaves);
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
  d.FullScreen = IntOf(l, "FullScreen", 0);
  d.SurfaceMemory = IntOf(l, "SurfaceMemory", 0);
  d.ColorMode = IntOf(l, "ColorMode", 1);
  d.UseGamePad = IntOf(l, "UseGamePad", 0);
  d.FPSLimit = IntOf(l, "FPSLimit", 40);
  // Whole frames of 4 bytes in each of the two halves.
  d.StreamLength =
      std::clamp(IntOf(l, "StreamLength", 131072), kMinStreamLength, kMaxStreamLength) & ~7;
  d.Interlace = IntOf(l, "Interlace", 0);
  d.CacheSize = std::clamp(IntOf(l, "CacheSize", 0), 0, kMaxCacheSize);
  d.MovieDecoder = IntOf(l, "MovieDecoder", 1);
  d.CRCCheck = IntOf(l, "CRCCheck", 1);
  for (int n = 0; n < kFontSlotCount; ++n) {
    d.FontName[n] = TextOf(l, FontKey(n, "Name"));
    d.FontStyle[n] = IntOf(l, FontKey(n, "Style"), 0);
    d.FontAA[n] = IntOf(l, FontKey(n, "AA"), 1);
  }
  d.BGMVolume = IntOf(l, "BGMVolume", 255);
  d.VOICEVolume = IntOf(l, "VOICEVolume", 255);
  d.SEVolume = IntOf(l, "SEVolume", 255);
  d.MessageSpeed = IntOf(l, "MessageSpeed", 20);
  d.MessageAlpha = IntOf(l, "MessageAlpha", 255);
  d.AutoPlayWaitTime = IntOf(l, "AutoPlayWaitTime", 100);
  d.AutoPlayClickTime = IntOf(l, "AutoPlayClickTime", 3000);
  d.TCPSockType = IntOf(l, "TCPSockType", 0);
  d.TCPProxyPort = IntOf(l, "TCPProxyPort", 0);
  d.TCPProxyHost = TextOf(l, "TCPProxyHost");
  d.TCPUserName = TextOf(l, "TCPUserName");
  d.TCPPassWord = ReadPassword(l);
  for (int n = 0; n < kActorCount; ++n) {
    d.ActorVolume[n] = IntOf(l, IndexedKey("ActorVolume", n), 255);
    d.ActorMute[n] = IntOf(l, IndexedKey("ActorMute", n), 0);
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
