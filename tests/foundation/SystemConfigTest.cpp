/*
 * Checks how game settings and the player's config.txt are read, held to workable ranges and
 * written back, and how speaker lists and the message table are loaded. Tests of parsing alone
 * pass text through LoadSystem or LoadUser; tests of the file itself go through WriteConfig,
 * LoadUserConfig and SaveUserConfig in a temporary program folder. The settings records and the
 * error log are shared by the whole process, so the fixture resets the settings before each test,
 * and tests that count log lines clear the log first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/KeyParams.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uFileStream.h"
#include "platform/GamePath.h"
#include "platform/SafeFile.h"
#include "platform/SecretBox.h"
#include "platform/Sjis.h"
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

class SystemConfigTest : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so the folder overrides are already in
  // force when the shared settings are reset.
  void SetUp() override {
    fs::create_directories(dir / "GameData" / "System");
    ResetSystemConfig();
  }
  fs::path ConfigPath() const { return dir / "GameData" / "System" / "config.txt"; }
  // ASSERT_TRUE in a void helper leaves just the helper. A failed write marks the test as failed,
  // but the calling test carries on.
  void WriteConfig(std::string_view text) const { ASSERT_TRUE(WriteWholeFile(ConfigPath(), text)); }
  // EXPECT_TRUE is used because a fatal assertion cannot return from a function that returns a
  // value; after a failed read the caller still gets a string.
  std::string ReadFile(const fs::path& p) const {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(p, s)) << p;
    return s;
  }
  // Starting from the built-in record lets a test tell a default set by the load from a value that
  // was there before: GameTitle turns from "UnTitled" into an empty string when the text lacks it.
  static TSystemData LoadSystem(std::string_view text) {
    TSystemData d = BuiltInSettings();
    TMemoryStream s(text);
    LoadSystemConfig(d, &s);
    return d;
  }
  // User text is loaded over a plain record, not over BuiltInSettings, so built-in values such as
  // MessageSpeed 10 cannot show through.
  static TSystemData LoadUser(std::string_view text) {
    TSystemData d;
    TMemoryStream s(text);
    LoadUserConfigStream(d, &s);
    return d;
  }
  // Declaration order matters here: dir takes its path from folder, and both overrides take theirs
  // from dir. Destruction runs the other way, so the overrides end while the folder object still
  // exists.
  TTempFolder folder{"settings"};
  const fs::path dir = folder.Path();
  TScopedOverride programFolder = OverrideProgramFolder(dir);
  TScopedOverride secretFolder = OverrideSecretFolder(dir / "home" / "vekandora");
};

TEST_F(SystemConfigTest, StartsWithBuiltInValuesAndZeroDefaults) {
  const TSystemData& s = Settings();
  EXPECT_EQ(s.ScreenWidth, 800);
  EXPECT_EQ(s.ScreenHeight, 600);
  EXPECT_EQ(s.GameTitle, "UnTitled");
  EXPECT_EQ(s.StreamLength, 131072);
  EXPECT_EQ(s.MessageSpeed, 10);
  EXPECT_EQ(s.AutoPlayClickTime, 2000);
  EXPECT_EQ(s.ThumWidth, 96);
  EXPECT_EQ(s.ThumHeight, 72);
  EXPECT_EQ(s.QuickSaveCount, 0);
  EXPECT_EQ(s.ActorVolume[0], 0);
  EXPECT_EQ(DefaultSettings().ScreenWidth, 0);
  EXPECT_EQ(DefaultSettings().MessageAlpha, 0);
  EXPECT_TRUE(MessageTable().Empty());

  // Missing streams leave every record alone.
  LoadSystemConfig(Settings(), nullptr);
  LoadUserConfigStream(DefaultSettings(), nullptr);
  // No such file exists yet. The load treats that as an empty user file and sets user keys to
  // their defaults, but GameTitle is no user key and stays.
  LoadUserConfig(Settings(), "GameData\\System\\config.txt");
  EXPECT_EQ(Settings().GameTitle, "UnTitled");
  EXPECT_EQ(DefaultSettings().MessageAlpha, 0);
}

TEST_F(SystemConfigTest, GameSettingsTakeTableDefaultsForAbsentOrUnparsableValues) {
  TSystemData d = LoadSystem(
      "ScreenWidth=1024\r\nThumHeight=abc\r\nconfigsoundtab=false\r\n"
      "ConfigStartupSkip=TRUE\r\nConfigMovie=yes\r\nMulSEVolume=128\r\n");
  EXPECT_EQ(d.ScreenWidth, 1024);
  EXPECT_EQ(d.ScreenHeight, 600);
  EXPECT_EQ(d.GameTitle, "");  // not the built-in "UnTitled"
  // ThumWidth is absent and ThumHeight is "abc"; both take the defaults 128 and 96, although the
  // record held 96 and 72 before the load.
  EXPECT_EQ(d.ThumWidth, 128);
  EXPECT_EQ(d.ThumHeight, 96);
  EXPECT_EQ(d.QuickSaveCount, 8);
  // The key was written in lower case and still matched; "false" reads as 0, and "TRUE" in
  // capitals as 1.
  EXPECT_EQ(d.ConfigSoundTab, 0);
  EXPECT_EQ(d.ConfigStartupSkip, 1);
  EXPECT_EQ(d.ConfigMovie, 1);
  EXPECT_EQ(d.ConfigGamePadTab, 1);
  EXPECT_EQ(d.MulSEVolume, 128);
  EXPECT_EQ(d.MulBGMVolume, 256);
  EXPECT_EQ(static_cast<uint32_t>(d.CodeKey), keyparams::kDefaultCodeKey);

  // Values are taken untrimmed after the first "=".
  d = LoadSystem(Sjis(u8"GameTitle= 表示=テスト \r\nFormCaption=%s\r\n"));
  EXPECT_EQ(d.GameTitle, Sjis(u8" 表示=テスト "));
  EXPECT_EQ(d.FormCaption, "%s");
}

TEST_F(SystemConfigTest, CodeKeyKeepsTheLow24BitsOfA64BitValue) {
  // The rows mark the steps of the reading. 19088743 is 0x1234567 and loses its top digit;
  // 4294967297 is 2^32 + 1 and leaves 1; -1 leaves all 24 bits set. A leading $ means hexadecimal.
  // A number too long for 64 bits, or one with a letter behind it, gives the default key.
  struct Case {
    const char* value;
    int32_t key;
  } cases[] = {
      {"1193046", 0x123456},
      {"19088743", 0x234567},  // 0x1234567
      {"4294967297", 1},
      {"$FF123456", 0x123456},
      {"-1", 0xFFFFFF},
      {"99999999999999999999", static_cast<int32_t>(keyparams::kDefaultCodeKey)},
      {"12x", static_cast<int32_t>(keyparams::kDefaultCodeKey)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadSystem(std::string("CodeKey=") + c.value).CodeKey, c.key) << c.value;
}

TEST_F(SystemConfigTest, KeyBindingsNeedExactlyTwoItems) {
  TSystemData d = LoadSystem(
      "key[3]=257,Click\r\nkey[4]=5\r\nkey[5]= 13 , KeyClick // enter\r\nkey[6]=1,a,b\r\n"
      "key[7]=x,menu\r\nkey[31]=$2000,Exit\r\nkey[32]=1,log\r\n");
  EXPECT_EQ(d.KeyCodes[3], 257);
  EXPECT_EQ(d.KeyNames[3], "click");
  // One item (key[4]) or three (key[6]) drop the whole binding, so the code stays 0 and the name
  // empty.
  EXPECT_EQ(d.KeyCodes[4], 0);
  EXPECT_EQ(d.KeyNames[4], "");
  // Blanks around both items and the // remark behind them are removed, and the name is stored in
  // lower case.
  EXPECT_EQ(d.KeyCodes[5], 13);
  EXPECT_EQ(d.KeyNames[5], "keyclick");
  EXPECT_EQ(d.KeyNames[6], "");
  // With exactly two items the binding is accepted even if the code is no number: the code becomes
  // 0 and the name is kept.
  EXPECT_EQ(d.KeyCodes[7], 0);
  EXPECT_EQ(d.KeyNames[7], "menu");
  EXPECT_EQ(d.KeyCodes[31], 0x2000);
  // Index 31 is the last one taken. This checks that key[32] did not land in slot 0.
  EXPECT_EQ(d.KeyNames[0], "");
}

TEST_F(SystemConfigTest, UserSettingsReadCaseInsensitivelyWithDefaults) {
  TSystemData d = LoadUser(
      "fullscreen=1\nFont[2].Name=none\nFont[3].Name=MS Gothic\nFont[3].AA=0\n"
      "MessageAlpha=12a\nTCPProxyHost=none\nTCPUserName=me\nActorVolume[4]=100\nActorMute[31]=1\n");
  EXPECT_EQ(d.FullScreen, 1);
  // The word none stands for an empty text, in font names as well as in the proxy host.
  EXPECT_EQ(d.FontName[2], "");
  EXPECT_EQ(d.FontName[3], "MS Gothic");
  EXPECT_EQ(d.FontAA[3], 0);
  EXPECT_EQ(d.FontAA[2], 1);
  // "12a" is rejected as a whole: the default 255 applies, not the 12 in front of the letter.
  EXPECT_EQ(d.MessageAlpha, 255);
  // User defaults differ from the built-in values: 20 and 3000 for absent keys here, against 10
  // and 2000 in a record that no user file has touched.
  EXPECT_EQ(d.MessageSpeed, 20);
  EXPECT_EQ(d.AutoPlayClickTime, 3000);
  EXPECT_EQ(d.ColorMode, 1);
  EXPECT_EQ(d.StreamLength, 131072);
  EXPECT_EQ(d.TCPProxyHost, "");
  EXPECT_EQ(d.TCPUserName, "me");
  EXPECT_EQ(d.ActorVolume[4], 100);
  EXPECT_EQ(d.ActorVolume[5], 255);
  EXPECT_EQ(d.ActorMute[31], 1);
  EXPECT_EQ(d.ActorMute[0], 0);
}

TEST_F(SystemConfigTest, SizesAndCountsAreClampedToWorkableRanges) {
  // StreamLength is held between 0x4000 and 0x400000, and 196609 comes down to 196608, which
  // itself stays as it is. The QuickSaveCount rows sit on both sides of each limit: 0 and 256 are
  // kept, -3 and 257 are moved.
  struct Case {
    const char* line;
    int32_t TSystemData::*field;
    int32_t expected;
    // Tells which loader knows the key: true for game settings such as ScreenWidth, false for the
    // player's own such as StreamLength.
    bool system;
  } cases[] = {
      {"StreamLength=0", &TSystemData::StreamLength, 0x4000, false},
      {"StreamLength=-5", &TSystemData::StreamLength, 0x4000, false},
      {"StreamLength=2147483647", &TSystemData::StreamLength, 0x400000, false},
      {"StreamLength=196609", &TSystemData::StreamLength, 196608, false},
      {"StreamLength=196608", &TSystemData::StreamLength, 196608, false},
      {"CacheSize=-1", &TSystemData::CacheSize, 0, false},
      {"CacheSize=31457280", &TSystemData::CacheSize, 31457280, false},
      {"ScreenWidth=0", &TSystemData::ScreenWidth, 16, true},
      {"ScreenHeight=100000", &TSystemData::ScreenHeight, 8192, true},
      {"QuickSaveCount=0", &TSystemData::QuickSaveCount, 0, true},  // no quick saves
      {"QuickSaveCount=-3", &TSystemData::QuickSaveCount, 0, true},
      {"QuickSaveCount=3", &TSystemData::QuickSaveCount, 3, true},
      {"QuickSaveCount=256", &TSystemData::QuickSaveCount, 256, true},
      {"QuickSaveCount=257", &TSystemData::QuickSaveCount, 256, true},
      {"ThumWidth=1000000", &TSystemData::ThumWidth, 2048, true},
  };
  for (const auto& c : cases) {
    TSystemData d = c.system ? LoadSystem(c.line) : LoadUser(c.line);
    EXPECT_EQ(d.*c.field, c.expected) << c.line;
  }
}

// A number of the player's file that could not work is held where it is read, named
// once in the error log, and written back held; one the form does not offer but that
// works (a frame limit for a fast screen) is kept as it stands, without a line.
TEST_F(SystemConfigTest, UserNumbersThatCannotWorkAreHeldLoggedAndWrittenBackHeld) {
  using TGet = int32_t (*)(const TSystemData&);
  struct Case {
    const char* key;
    const char* value;
    // A function pointer is needed because some rows read an array element such as FontStyle[2],
    // which a pointer to member cannot name. Lambdas without captures convert to it.
    TGet get;
    // Ranges hold a number at the nearer end: FPSLimit 5 gives 10 and 999999999 gives 240. Choices
    // go to one fixed value instead: ColorMode 2 gives 0, FullScreen -1 gives 1, and TCPSockType 9
    // gives 0.
    int32_t held;
    // ActorVolume[3]=300 is held at 255, which is full volume. Full volumes get no line in the
    // file, so its text here is empty.
    const char* written;  // the key's line in the file written back; "" for none
  } cases[] = {
      {"FPSLimit", "999999999", [](const TSystemData& d) { return d.FPSLimit; }, 240,
       "FPSLimit=240"},
      {"FPSLimit", "5", [](const TSystemData& d) { return d.FPSLimit; }, 10, "FPSLimit=10"},
      {"FPSLimit", "144", [](const TSystemData& d) { return d.FPSLimit; }, 144, "FPSLimit=144"},
      {"FPSLimit", "120", [](const TSystemData& d) { return d.FPSLimit; }, 120, "FPSLimit=120"},
      {"MessageAlpha", "-5", [](const TSystemData& d) { return d.MessageAlpha; }, 0,
       "MessageAlpha=0"},
      {"BGMVolume", "99999", [](const TSystemData& d) { return d.BGMVolume; }, 255,
       "BGMVolume=255"},
      {"VOICEVolume", "256", [](const TSystemData& d) { return d.VOICEVolume; }, 255,
       "VOICEVolume=255"},
      {"SEVolume", "128", [](const TSystemData& d) { return d.SEVolume; }, 128, "SEVolume=128"},
      {"MessageSpeed", "-1", [](const TSystemData& d) { return d.MessageSpeed; }, 0,
       "MessageSpeed=0"},
      {"MessageSpeed", "2000000000", [](const TSystemData& d) { return d.MessageSpeed; }, 10000,
       "MessageSpeed=10000"},
      {"AutoPlayWaitTime", "1500", [](const TSystemData& d) { return d.AutoPlayWaitTime; }, 1500,
       "AutoPlayWaitTime=1500"},
      {"AutoPlayClickTime", "100000", [](const TSystemData& d) { return d.AutoPlayClickTime; },
       60000, "AutoPlayClickTime=60000"},
      {"FullScreen", "-1", [](const TSystemData& d) { return d.FullScreen; }, 1, "FullScreen=1"},
      {"ColorMode", "2", [](const TSystemData& d) { return d.ColorMode; }, 0, "ColorMode=0"},
      {"UseGamePad", "2", [](const TSystemData& d) { return d.UseGamePad; }, 0, "UseGamePad=0"},
      {"Interlace", "3", [](const TSystemData& d) { return d.Interlace; }, 0, "Interlace=0"},
      {"MovieDecoder", "7", [](const TSystemData& d) { return d.MovieDecoder; }, 1,
       "MovieDecoder=1"},
      {"CRCCheck", "2", [](const TSystemData& d) { return d.CRCCheck; }, 0, "CRCCheck=0"},
      {"SurfaceMemory", "2", [](const TSystemData& d) { return d.SurfaceMemory; }, 0,
       "SurfaceMemory=0"},
      {"StreamLength", "-5", [](const TSystemData& d) { return d.StreamLength; }, 0x4000,
       "StreamLength=16384"},
      {"CacheSize", "-1", [](const TSystemData& d) { return d.CacheSize; }, 0, "CacheSize=0"},
      {"Font[2].Style", "4", [](const TSystemData& d) { return d.FontStyle[2]; }, 0,
       "Font[2].Style=0"},
      {"Font[1].Style", "3", [](const TSystemData& d) { return d.FontStyle[1]; }, 3,
       "Font[1].Style=3"},
      {"Font[3].AA", "2", [](const TSystemData& d) { return d.FontAA[3]; }, 1, "Font[3].AA=1"},
      {"TCPSockType", "9", [](const TSystemData& d) { return d.TCPSockType; }, 0,
       "TCPSockType=0"},
      {"TCPProxyPort", "70000", [](const TSystemData& d) { return d.TCPProxyPort; }, 65535,
       "TCPProxyPort=65535"},
      {"ActorVolume[3]", "300", [](const TSystemData& d) { return d.ActorVolume[3]; }, 255, ""},
      {"ActorVolume[4]", "-1", [](const TSystemData& d) { return d.ActorVolume[4]; }, 0,
       "ActorVolume[4]=0"},
      {"ActorMute[5]", "2", [](const TSystemData& d) { return d.ActorMute[5]; }, 1,
       "ActorMute[5]=1"},
  };
  for (const auto& c : cases) {
    const std::string line = std::string(c.key) + "=" + c.value;
    SCOPED_TRACE(line);
    WriteConfig(line + "\r\n");
    ClearErrorLog();
    TSystemData d = BuiltInSettings();
    LoadUserConfig(d, "GameData\\System\\config.txt");
    EXPECT_EQ(c.get(d), c.held);
    // When the held number prints exactly as the input, as with 144 for FPSLimit, nothing was
    // changed and the log must stay empty. Otherwise one entry has to name both the original line
    // and the number used instead.
    if (std::to_string(c.held) == c.value) {
      EXPECT_EQ(ErrorList().Count(), 0);
    } else {
      ASSERT_EQ(ErrorList().Count(), 1);
      EXPECT_NE(ErrorList()[0].find(line), std::string::npos) << SjisToUtf8(ErrorList()[0]);
      EXPECT_NE(ErrorList()[0].find(std::to_string(c.held)), std::string::npos);
    }

    ASSERT_TRUE(SaveUserConfig(d, "GameData\\System\\config.txt"));
    // The added line break lets a key on the first line match the same pattern as the others.
    // Searching with a break on both sides matches whole lines, so 24 is not found inside 240.
    const std::string text = "\r\n" + ReadFile(ConfigPath());
    // The player's line may remain just where it equals the expected one: SEVolume=128 must still
    // be there, BGMVolume=99999 must be gone.
    EXPECT_EQ(text.find("\r\n" + line + "\r\n") == std::string::npos, line != c.written);
    if (*c.written)
      EXPECT_NE(text.find(std::string("\r\n") + c.written + "\r\n"), std::string::npos) << text;
    else
      EXPECT_EQ(text.find(std::string("\r\n") + c.key + "="), std::string::npos) << text;
    // What was written back reads as it stands.
    ClearErrorLog();
    // Loading the saved file again shows that holding is stable: the same number comes back and
    // nothing more is logged.
    TSystemData again = BuiltInSettings();
    LoadUserConfig(again, "GameData\\System\\config.txt");
    EXPECT_EQ(c.get(again), c.held);
    EXPECT_EQ(ErrorList().Count(), 0);
  }
}

TEST_F(SystemConfigTest, LoadUserConfigReadsTheGameFolderFileIgnoringCase) {
  WriteConfig("MessageSpeed=7\r\n");
  // The path differs from the real file in case and uses backslashes, so the lookup has to find
  // the name by itself on a file system that tells case apart.
  LoadUserConfig(Settings(), "gamedata\\system\\CONFIG.TXT");
  EXPECT_EQ(Settings().MessageSpeed, 7);
  EXPECT_EQ(Settings().GameTitle, "UnTitled");
}

// A first start has no user file: it reads as an empty one, so the speakers are heard
// and the settings written at exit keep them so.
TEST_F(SystemConfigTest, AMissingUserFileReadsAsAnEmptyOne) {
  // Both records are compared by the text they would be saved as, which covers the written user
  // keys without naming each one.
  auto userText = [](const TSystemData& d) {
    TMemoryStream s;
    SaveUserConfigStream(d, s);
    return std::string(s.View());
  };
  TSystemData missing = BuiltInSettings();
  LoadUserConfig(missing, "GameData\\System\\config.txt");
  std::array<int32_t, kActorCount> full;
  full.fill(255);
  EXPECT_EQ(missing.ActorVolume, full);
  EXPECT_EQ(missing.FontAA, (std::array<int32_t, kFontSlotCount>{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(missing.MessageSpeed, 20);
  EXPECT_EQ(missing.AutoPlayClickTime, 3000);
  EXPECT_EQ(missing.GameTitle, "UnTitled");  // not a user key

  WriteConfig("");
  TSystemData empty = BuiltInSettings();
  LoadUserConfig(empty, "GameData\\System\\config.txt");
  EXPECT_EQ(userText(missing), userText(empty));
  // All speakers are at full volume after a missing file, so not one volume line is written.
  EXPECT_EQ(userText(missing).find("ActorVolume["), std::string::npos);

  // A file that is there but cannot be read changes nothing.
  fs::remove(ConfigPath());
  // A folder under the file's name exists but cannot be read as a file. Unlike a missing file it
  // sets no defaults, so MessageSpeed keeps the built-in 10 and does not become 20.
  fs::create_directory(ConfigPath());
  TSystemData unread = BuiltInSettings();
  LoadUserConfig(unread, "GameData\\System\\config.txt");
  EXPECT_EQ(unread.MessageSpeed, 10);
  EXPECT_EQ(unread.ActorVolume[0], 0);
}

// Built-in speaker volumes are 0, and a volume other than 255 is written as a line of its own.
// Filling in 255 keeps those lines out of the saved files.
TSystemData QuietRecord() {
  TSystemData d = BuiltInSettings();
  d.ActorVolume.fill(255);
  return d;
}

TEST_F(SystemConfigTest, WritingWithoutAFileCreatesItInTableOrderWithoutBak) {
  TSystemData d = QuietRecord();
  d.FontName[1] = "IPAGothic";
  d.FontAA.fill(1);
  d.ActorVolume[5] = 128;
  d.ActorMute[7] = 1;
  SaveUserConfig(d, "GameData\\System\\config.txt");
  // There was no earlier file, so there is nothing to back up.
  EXPECT_FALSE(fs::exists(ConfigPath().string() + ".bak"));
  // Empty names are written as none. The fixed keys are written whatever their value, but a
  // speaker gets a line just where its volume is not 255 or its mute is not 0.
  const char* expected =
      "FullScreen=0\r\nSurfaceMemory=0\r\nColorMode=1\r\nUseGamePad=0\r\nFPSLimit=40\r\n"
      "StreamLength=131072\r\nInterlace=0\r\nCacheSize=0\r\nMovieDecoder=1\r\nCRCCheck=1\r\n"
      "Font[0].Name=none\r\nFont[0].Style=0\r\nFont[0].AA=1\r\n"
      "Font[1].Name=IPAGothic\r\nFont[1].Style=0\r\nFont[1].AA=1\r\n"
      "Font[2].Name=none\r\nFont[2].Style=0\r\nFont[2].AA=1\r\n"
      "Font[3].Name=none\r\nFont[3].Style=0\r\nFont[3].AA=1\r\n"
      "Font[4].Name=none\r\nFont[4].Style=0\r\nFont[4].AA=1\r\n"
      "Font[5].Name=none\r\nFont[5].Style=0\r\nFont[5].AA=1\r\n"
      "Font[6].Name=none\r\nFont[6].Style=0\r\nFont[6].AA=1\r\n"
      "Font[7].Name=none\r\nFont[7].Style=0\r\nFont[7].AA=1\r\n"
      "BGMVolume=255\r\nVOICEVolume=255\r\nSEVolume=255\r\nMessageSpeed=10\r\nMessageAlpha=255\r\n"
      "AutoPlayWaitTime=100\r\nAutoPlayClickTime=2000\r\nTCPSockType=0\r\nTCPProxyPort=0\r\n"
      "TCPProxyHost=none\r\nTCPUserName=none\r\nTCPPassWord=none\r\n"
      "ActorVolume[5]=128\r\nActorMute[7]=1\r\n";
  EXPECT_EQ(ReadFile(ConfigPath()), expected);

  // What was written reads back as the same record.
  TSystemData back = QuietRecord();
  LoadUserConfig(back, "GameData\\System\\config.txt");
  EXPECT_EQ(back.FontName, d.FontName);
  EXPECT_EQ(back.ActorVolume, d.ActorVolume);
  EXPECT_EQ(back.ActorMute, d.ActorMute);
  EXPECT_EQ(back.MessageSpeed, 10);
}

TEST_F(SystemConfigTest, RewritingKeepsOtherLinesAndBacksUpTheOldFile) {
  // The old text has everything a rewrite must cope with: LF line ends, a remark, a blank line, an
  // unknown key, a key in other case, and speaker lines that later fall back to their defaults.
  const std::string old = Sjis(
      u8"// プレイヤー設定\nfullscreen=1\nMyOwnKey=keep me\nActorVolume[5]=128\n"
      u8"ActorMute[2]=1\n\nFont[2].Name=none\nTCPPassWord=none\n");
  WriteConfig(old);
  TSystemData d = QuietRecord();
  LoadUserConfig(d, "GameData\\System\\config.txt");
  EXPECT_EQ(d.ActorMute[2], 1);
  d.FullScreen = 0;
  d.ActorVolume[5] = 255;  // back to full: the line goes
  d.ActorMute[2] = 0;
  d.ActorMute[9] = 1;
  SaveUserConfig(d, "GameData\\System\\config.txt");

  EXPECT_EQ(ReadFile(ConfigPath().string() + ".bak"), old);
  TStringList now;
  now.SetText(ReadFile(ConfigPath()));
  ASSERT_GE(now.Count(), 6);
  EXPECT_EQ(now[0], Sjis(u8"// プレイヤー設定"));
  // The line keeps its place but takes on the table's spelling of the key, FullScreen.
  EXPECT_EQ(now[1], "FullScreen=0");  // changed where it stood
  EXPECT_EQ(now[2], "MyOwnKey=keep me");
  EXPECT_EQ(now[3], "");
  EXPECT_EQ(now[4], "Font[2].Name=none");
  EXPECT_EQ(now[5], "TCPPassWord=none");
  // Volume 255 and mute 0 are what an absent line means, so these lines are removed, not
  // rewritten.
  EXPECT_EQ(now.IndexOfName("ActorVolume[5]"), -1);
  EXPECT_EQ(now.IndexOfName("ActorMute[2]"), -1);
  EXPECT_EQ(now[now.Count() - 1], "ActorMute[9]=1");  // missing keys appended
  // Six old lines remain, at 0 to 5. The missing keys follow in table order, and SurfaceMemory is
  // the first after FullScreen, which already had a line.
  EXPECT_EQ(now.IndexOfName("SurfaceMemory"), 6);
  EXPECT_NE(ReadFile(ConfigPath()).find("\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(ConfigPath()).find("\n\n"), std::string::npos);  // CR LF throughout
}

TEST_F(SystemConfigTest, ProxyPasswordIsNeverStoredInClear) {
  TSystemData d = QuietRecord();
  d.TCPPassWord = Sjis(u8"秘密pass");
  SaveUserConfig(d, "GameData\\System\\config.txt");
  std::string text = ReadFile(ConfigPath());
  // The search tells case apart, so the key name TCPPassWord does not match; just the clear text
  // of the password would.
  EXPECT_EQ(text.find("pass"), std::string::npos);
  EXPECT_NE(text.find("TCPPassWord=enc1:"), std::string::npos);
  std::error_code ec;
  const fs::perms key = fs::status(dir / "home" / "vekandora" / "secret.key", ec).permissions();
  ASSERT_FALSE(ec);
  // Saving a password created the key file. The mask leaves the nine permission bits, of which the
  // owner's read and write alone may be set.
  EXPECT_EQ(key & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  TSystemData back;
  LoadUserConfig(back, "GameData\\System\\config.txt");
  EXPECT_EQ(back.TCPPassWord, d.TCPPassWord);

  // A second save with a change keeps the password sealed; the backup holds only the
  // sealed form as well.
  back.MessageSpeed += 1;
  // MessageSpeed was changed first because saving unchanged settings writes nothing, and then no
  // new backup would be made to look at.
  SaveUserConfig(back, "GameData\\System\\config.txt");
  EXPECT_EQ(ReadFile(ConfigPath().string() + ".bak").find("pass"), std::string::npos);

  // Older files hold the password in clear; saving seals it in the backup as well.
  WriteConfig("# old\r\nTCPPassWord=legacy\r\n");
  LoadUserConfig(back, "GameData\\System\\config.txt");
  EXPECT_EQ(back.TCPPassWord, "legacy");
  SaveUserConfig(back, "GameData\\System\\config.txt");
  for (const auto& file : {ConfigPath(), fs::path(ConfigPath().string() + ".bak")})
    EXPECT_EQ(ReadFile(file).find("legacy"), std::string::npos) << file;
  // Sealing touches the password line and leaves the rest of the backup: its first seven bytes are
  // still the old remark and its line break.
  EXPECT_EQ(ReadFile(ConfigPath().string() + ".bak").substr(0, 7), "# old\r\n");

  EXPECT_EQ(LoadUser("TCPPassWord=none\r\n").TCPPassWord, "");
  // Another user's key opens nothing.
  auto otherUser = OverrideSecretFolder(dir / "other");
  // The sealed text in the file is unchanged, but the key now comes from another folder. back held
  // "legacy" until here, so the empty result shows that a seal that cannot be opened clears the
  // password.
  LoadUserConfig(back, "GameData\\System\\config.txt");
  EXPECT_EQ(back.TCPPassWord, "");
  // Text behind the enc1: mark that is no valid seal also reads as empty and is not taken as the
  // password itself.
  EXPECT_EQ(LoadUser("TCPPassWord=enc1:garbage!\r\n").TCPPassWord, "");
}

TEST_F(SystemConfigTest, FailedWritesAreLoggedByNameAndReported) {
  // Each case puts something that cannot be written over in a file's place.
  struct Case {
    const char* blocked;   // below GameData\System, made a folder (or the folder a file)
    const char* logged;    // the file the error log names
    bool settingsWritten;  // the settings themselves still reach config.txt
  };
  const Case cases[] = {
      {"config.txt.bak", "GameData\\System\\config.txt.bak", true},
      {"config.txt", "GameData\\System\\config.txt", false},
      {"", "GameData\\System\\config.txt", false},  // the folder itself is a file
  };
  auto inMemory = OverrideErrorLogFile(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    const fs::path system = dir / "GameData" / "System";
    fs::remove_all(system);
    if (*c.blocked == '\0') {
      ASSERT_TRUE(WriteWholeFile(system, "not a folder"));
    } else {
      fs::create_directories(system / c.blocked);
      // A backup is made from an existing file, so blocking the backup needs a config.txt with
      // another speed in place. Where config.txt itself is the blocked name, a folder already
      // stands there.
      if (std::string_view(c.blocked) != "config.txt") WriteConfig("MessageSpeed=5\r\n");
    }
    // The folders were changed directly on disk, so listings remembered from an earlier case would
    // no longer match them.
    ForgetDiskListings();
    ClearErrorLog();
    TSystemData d = QuietRecord();
    d.MessageSpeed = 3;
    // The result is false even when the backup alone failed and the new settings did reach
    // config.txt; settingsWritten tells these cases apart.
    EXPECT_FALSE(SaveUserConfig(d, "GameData\\System\\config.txt"));
    ASSERT_EQ(ErrorList().Count(), 1);
    EXPECT_EQ(ErrorList()[0], Sjis(u8"ファイルに書き込めません：") + c.logged);
    if (c.settingsWritten) {
      EXPECT_EQ(LoadUser(ReadFile(ConfigPath())).MessageSpeed, 3);
    }
    fs::remove_all(system);
  }
  fs::create_directories(dir / "GameData" / "System");
  ForgetDiskListings();
  ClearErrorLog();
  // Once the folder is back, the same call succeeds and logs nothing, so an earlier failure does
  // not linger.
  EXPECT_TRUE(SaveUserConfig(QuietRecord(), "GameData\\System\\config.txt"));
  EXPECT_EQ(ErrorList().Count(), 0);
}

// Settings saved unchanged (at every exit) write nothing: config.txt and its backup
// stay the same files, no temporary file is made; a change backs up the file before it.
TEST_F(SystemConfigTest, UnchangedSettingsWriteNothing) {
  const char* path = "GameData\\System\\config.txt";
  const fs::path bak = ConfigPath().string() + ".bak";
  TSystemData d = QuietRecord();
  d.TCPPassWord = "secret";  // sealed anew it would differ at every write
  ASSERT_TRUE(SaveUserConfig(d, path));
  // The second save is needed to get a backup, as the first found no file. Both files then exist
  // and differ before their stamps are taken.
  d.MessageSpeed = 4;
  ASSERT_TRUE(SaveUserConfig(d, path));
  const std::string first = ReadFile(bak), second = ReadFile(ConfigPath());
  ASSERT_NE(first, second);
  // Replacing a file by renaming gives it a new inode, and writing into it moves the modification
  // time. Comparing both to the nanosecond catches either way of writing.
  auto stamp = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto configBefore = stamp(ConfigPath()), bakBefore = stamp(bak);
  std::vector<std::string> written;
  // The hook notes each file about to be replaced, so the list shows which writes happened and in
  // what order.
  auto hook = OverrideBeforeReplaceHook(
      [&](const fs::path& target) { written.push_back(target.filename().string()); });
  TSystemData again = QuietRecord();
  LoadUserConfig(again, path);
  EXPECT_EQ(again.TCPPassWord, "secret");
  ASSERT_TRUE(SaveUserConfig(again, path));
  EXPECT_EQ(written, std::vector<std::string>{});
  EXPECT_EQ(stamp(ConfigPath()), configBefore);
  EXPECT_EQ(stamp(bak), bakBefore);
  // Two entries are config.txt and its backup; a temporary file left behind would make three.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir / "GameData" / "System"), fs::directory_iterator()),
      2);
  again.MessageSpeed = 6;
  ASSERT_TRUE(SaveUserConfig(again, path));
  // The backup goes first, so a stop between the two writes still leaves the old settings in both
  // files.
  EXPECT_EQ(written, (std::vector<std::string>{"config.txt.bak", "config.txt"}));
  EXPECT_EQ(ReadFile(bak), second);
  EXPECT_EQ(LoadUser(ReadFile(ConfigPath())).MessageSpeed, 6);
}

TEST_F(SystemConfigTest, AWriterKilledBeforeTheRenameLeavesTheOldFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this test's folder
  const std::string old = "MessageSpeed=5\r\nMyOwnKey=1\r\n";
  WriteConfig(old);
  EXPECT_EXIT(
      {
        auto hook = OverrideBeforeReplaceHook([](const fs::path& target) {
          // The forked child ends here, after the backup was replaced and just before config.txt
          // is. std::_Exit runs no destructors, so the child does not clean up the folder the
          // parent still checks. Were the hook not reached, the block would run to its end and
          // EXPECT_EXIT would fail.
          if (target.filename() == "config.txt") std::_Exit(7);
        });
        SaveUserConfig(QuietRecord(), "GameData\\System\\config.txt");
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadFile(ConfigPath()), old);
  EXPECT_EQ(ReadFile(ConfigPath().string() + ".bak"), old);
  TSystemData d;
  LoadUserConfig(d, "GameData\\System\\config.txt");
  EXPECT_EQ(d.MessageSpeed, 5);
}

TEST_F(SystemConfigTest, SpeakerListsAndMessageTable) {
  TMemoryStream voices(Sjis(u8"act[0]=太郎, たろう // 旧名\r\nact[31]=Ｂ\r\nact[32]=x\r\n"));
  TSystemData& s = Settings();
  // List 1 has no key in the text; the old entry shows that a load empties such lists and does not
  // just add to them.
  s.ActLists[1].Add("stale");
  LoadVoiceActorLists(s, &voices);
  // The value is split at commas, blanks are trimmed and the // remark is cut. act[32] lies past
  // the last list and is ignored.
  EXPECT_EQ(s.ActLists[0].Lines(), (std::vector<std::string>{Sjis(u8"太郎"), Sjis(u8"たろう")}));
  EXPECT_TRUE(s.ActLists[1].Empty());
  EXPECT_EQ(s.ActLists[31].Lines(), (std::vector<std::string>{Sjis(u8"Ｂ")}));
  LoadVoiceActorLists(s, nullptr);
  EXPECT_EQ(s.ActLists[0].Count(), 2);

  TMemoryStream messages(Sjis(u8"EXIT_Text=%%%appを終了しますか？%%%n本当に？\r\nOK=了解\r\n"));
  LoadMessageTable(&messages);
  // Lookup ignores the case of the key, and the % signs are stored as they stand, without any
  // replacement.
  EXPECT_EQ(MessageTable().Values("exit_text"), Sjis(u8"%%%appを終了しますか？%%%n本当に？"));
  EXPECT_EQ(MessageTable().Values("OK"), Sjis(u8"了解"));
  LoadMessageTable(nullptr);
  EXPECT_EQ(MessageTable().Count(), 2);
  TMemoryStream other("OK=Yes\r\n");
  LoadMessageTable(&other);
  // Loading a stream replaces the whole table: EXIT_Text is gone because the new text lacks it,
  // whereas the null stream above left both entries.
  EXPECT_EQ(MessageTable().Values("EXIT_Text"), "");
}

}  // namespace
