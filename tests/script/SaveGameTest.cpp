// Saved games and the persistent data file through the interpreter: whole-state round
// trips, damaged files refused with the running game untouched, names that would leave
// the save folder, the data file's copy and its kept-aside damaged file, and the dat
// and sdat commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uFileStream.h"
#include "foundation/uMiscCodec.h"
#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "imaging/VekLogData.h"
#include "platform/GamePath.h"
#include "platform/SafeFile.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "script/LabelLog.h"
#include "script/VekSaveData.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"
#include "tools/lib/GoldenBytes.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestGlyphs.h"
#include "tools/lib/TestServices.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kKey = 0x5A17C3;

struct TSoundPort : IVekScriptSound {
  explicit TSoundPort(TSound& s) : sound(s) {}
  int32_t TrackCount() const override { return TSSound::kTrackCount; }
  int32_t ChannelCount() const override { return sound.SlotCount(); }
  TSound* Target() override { return &sound; }
  TSound& sound;
};

std::string ReadFile(const fs::path& p) {
  std::string bytes;
  (void)ReadWholeFile(p, bytes);  // a missing file reads as empty
  return bytes;
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The interpreter on the engine's own components and a silent sound front end, in a
// game folder of its own.
class TEngine {
 public:
  explicit TEngine(std::string_view startup = "@@TOP\n\\wait,100000\n")
      : settingsBefore_(Settings()) {
    Settings().CodeKey = kKey;
    Settings().ThumWidth = 96;
    Settings().ThumHeight = 72;
    Init(startup);
  }
  ~TEngine() {
    r.reset();
    Settings() = settingsBefore_;
  }
  void Init(std::string_view startup) {
    r = std::make_unique<TScriptRunner>();
    S().SetComponentMaker(MakeEngineComponents);
    EXPECT_TRUE(S().Initialize(&port, nullptr));
    r->AddScript("Startup.s", startup);
    EXPECT_TRUE(r->Start("Startup.s"));
  }
  TVekScript& S() { return r->Script(); }
  fs::path SaveFolder() const { return r->Game().Folder() / "SaveData"; }
  std::string Body() {
    TMemoryStream body;
    S().WriteSaveBody(body);
    return std::string(body.View());
  }
  void Exec(std::string_view utf8) { S().ExecuteStatement(Utf8ToSjis(utf8)); }

  TNullSoundDevice device;
  TSound sound{&device, 16384};
  TSoundPort port{sound};
  std::unique_ptr<TScriptRunner> r;

 private:
  TSystemData settingsBefore_;
};

const char* const kScene =
    "@@TOP\n"
    "\\gvar,int,g\n"
    "\\gvar,str,t\n"
    "\\svar,int,sv\n"
    "\\cal,g=7,t=\"かな\",sv=1\n"
    "\\sub,@@SCENE\n"
    "@@SCENE\n"
    "\\var,int,local\n"
    "\\cal,local=42\n"
    "\\wait,100000\n"
    "\\put,after\n";

// Puts something into every block that can hold it.
void Dress(TEngine& e) {
  TVekScript& s = e.S();
  while (s.WaitState == kWaitNone && e.r->Step()) {
  }
  ASSERT_EQ(s.WaitState, kWaitFixed);
  s.SaveTitles = {Utf8ToSjis("章一"), "t1", "t2", "t3"};
  s.LockMask = 0x55;
  s.ReadLogLocked = 1;
  s.FileLogFilters[3] = "cg\\";
  SetSearchFolder(2, "extra\\");
  s.LogData().Target()->Add(Utf8ToSjis("最初の頁"), "", "", 0, 0, 100);
  s.Camera().Target()->SetEasing(1);
  s.Camera().Target()->MoveTo(30, -12, 0);
  s.Camera().Target()->Update(1);
  s.Graphic().Target()->SetBackColor(0x336699);
  s.WaitCursorLayer().Target()->SetUserInt(11);
  s.SecondCursorLayer().Target()->SetUserInt(22);
  s.TextDialog().SetTitle("dialog");
  s.ReservedCount = 3;
}

TEST(SaveGame, ARoundTripRestoresEveryBlock) {
  TEngine e(kScene);
  Dress(e);
  const std::string saved = e.Body();
  const int32_t cameraX = e.S().Camera().Target()->GetOffsetX();
  ASSERT_NE(cameraX, 0);
  ASSERT_TRUE(e.S().SaveGame("SaveData1.svd", true));
  ASSERT_TRUE(fs::exists(e.SaveFolder() / "SaveData1.svd"));
  EXPECT_TRUE(fs::exists(e.SaveFolder() / "SystemData.dat"));
  EXPECT_TRUE(fs::exists(e.SaveFolder() / "SystemData.dat.bak"));

  // A different game in every block, and a system variable changed after the save.
  e.S().ResetState();
  ResetSearchFolders();
  e.Exec("\\cal,sv=2");
  ASSERT_NE(e.Body(), saved);

  ASSERT_TRUE(e.S().LoadGame("SaveData1.svd")) << ::testing::PrintToString(e.r->Errors());
  EXPECT_EQ(e.Body(), saved);
  EXPECT_EQ(e.r->Int("g"), 7);
  EXPECT_EQ(e.r->Str("t"), "かな");
  EXPECT_EQ(e.r->Int("local"), 42);
  EXPECT_EQ(e.r->Int("sv"), 2);  // the persistent data is not part of a game
  EXPECT_EQ(SearchFolders()[2], "extra\\");
  EXPECT_EQ(e.S().Camera().Target()->GetOffsetX(), cameraX);
  EXPECT_EQ(e.S().Graphic().Target()->State().BackColor, 0xFF336699u);
  EXPECT_EQ(e.S().SaveTitles[0], Utf8ToSjis("章一"));
  EXPECT_EQ(e.S().FileLogFilters[3], "cg\\");
  EXPECT_EQ(e.S().LogData().Target()->GetText(0), Utf8ToSjis("最初の頁"));
  EXPECT_EQ(ErrorFlag(), 0);
  // The game goes on where it was saved.
  e.S().WaitState = kWaitNone;
  e.r->Run(5);
  EXPECT_EQ(e.r->Trace(), (std::vector<std::string>{"after"}));
  ResetSearchFolders();
}

// A scene with objects of every screen kind, sound objects and a page under way.
const char* const kObjectScene =
    "@@TOP\n"
    "\\gvar,int,g\n"
    "\\gvar,str,t\n"
    "\\gvar,img,pic\n"
    "\\gvar,msg,mw\n"
    "\\gvar,btn,b\n"
    "\\gvar,snd,bgm\n"
    "\\gvar,dsnd,se\n"
    "\\cal,g=-123456,t=\"かな漢字\"\n"
    "\\scp,pic\\fr,5,6,300,200,-14663584\\p,40,-30,7,0\\p,90,20,8,900\\a,128,500\\e\n"
    "\\scp,mw\\p,0,430,100,0\\ts,40,24,760,160\\a,255,0\\e\n"
    "\\scp,b\\fr,0,0,80,30,-1073741824\\p,600,500,120,0\\e\n"
    "\\sub,@@SCENE\n"
    "@@SCENE\n"
    "\\var,int,local\n"
    "\\cal,local=42\n"
    "\\scp,mw\\t,{一頁目の文章です。}\\msg\n"
    "\\wait,100000\n"
    "\\put,after\n";

// The body of a saved game and the persistent data file, byte for byte as the first
// released format wrote them; both read back to the same bytes.
TEST(SaveGame, TheSavedBytesKeepTheirGolden) {
  tools::TScopedGlyphs glyphs;
  TEngine e(kObjectScene);
  // The page prints frame by frame up to the scene's long wait.
  while (e.S().WaitState == kWaitNone && e.r->Step()) {
  }
  for (int i = 0; i < 400 && e.S().WaitState != kWaitFixed; ++i) {
    e.S().Update(20, false);
    e.S().RefreshScreen(false, true);
  }
  Dress(e);
  for (int i = 0; i < 12; ++i) {
    e.S().Update(20, false);
    e.S().RefreshScreen(false, true);
  }
  e.Exec("\\cal,sv=77");
  e.S().ReadTextLog()->SetMark("startup.s@@scene", 6, true);
  const std::string body = e.Body();
  EXPECT_EQ(tools::GoldenOf(body), (tools::TGolden{30321, 0x3716749E93FCF6D3ull}));

  ASSERT_TRUE(e.S().SaveGame("golden.svd", true));
  TVekSaveData file(kKey);
  ASSERT_TRUE(file.LoadFromFile("SaveData\\golden.svd", true, false, true));
  ASSERT_NE(file.Body(), nullptr);
  EXPECT_EQ(std::string(file.Body()->View()), body);
  EXPECT_EQ(tools::GoldenOf(ReadFile(e.SaveFolder() / "SystemData.dat")),
            (tools::TGolden{234, 0x3C783E6988FCD33Aull}));

  e.S().ResetState();
  ResetSearchFolders();
  ASSERT_NE(e.Body(), body);
  ASSERT_TRUE(e.S().LoadGame("golden.svd")) << ::testing::PrintToString(e.r->Errors());
  EXPECT_EQ(e.Body(), body);
  ResetSearchFolders();
}

TEST(SaveGame, TheHeaderCarriesTitlesExcerptTimeAndAThumbnail) {
  TEngine e(kScene);
  Dress(e);
  ASSERT_TRUE(e.S().SaveGame("SaveData2.svd", true));
  TVekSaveData d(kKey);
  ASSERT_TRUE(d.LoadFromFile("SaveData\\SaveData2.svd", true, true, false));
  EXPECT_TRUE(d.Scrambled());
  EXPECT_TRUE(d.Compressed());
  EXPECT_EQ(d.Title(0), Utf8ToSjis("章一"));
  EXPECT_EQ(d.Title(3), "t3");
  EXPECT_EQ(d.Excerpt(), Utf8ToSjis("最初の頁"));
  EXPECT_GT(d.TimeStamp(), 40000.0);  // after the year 2009
  EXPECT_EQ(d.Body(), nullptr);       // not asked for, not decoded
  ASSERT_NE(d.Thumbnail(), nullptr);
  EXPECT_EQ(d.Thumbnail()->GetWidth(), 96);
  EXPECT_EQ(d.Thumbnail()->GetHeight(), 72);
  // 0x336699 at five bits a channel, widened again.
  const uint32_t p = d.Thumbnail()->Pixel(40, 30) & 0xF8F8F8u;
  EXPECT_EQ(p, 0x336699u & 0xF8F8F8u);
  ResetSearchFolders();
}

TEST(SaveGame, ThumbnailSizesOutsideTheScreenAreClamped) {
  TEngine e;
  for (auto [w, h] : {std::pair{0, 0}, {-5, 72}, {5000, 4000}}) {
    std::unique_ptr<TARGB8888> t = e.S().CaptureThumbnail(w, h);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->GetWidth(), 1);
    EXPECT_LE(t->GetWidth(), 800);
    EXPECT_LE(t->GetHeight(), 600);
  }
}

// Damaged files: each is refused and the running game stays exactly as it was.
TEST(SaveGame, DamagedFilesAreRefusedWithTheGameUnchanged) {
  TEngine e(kScene);
  Dress(e);
  ASSERT_TRUE(e.S().SaveGame("good.svd", true));
  const std::string good = ReadFile(e.SaveFolder() / "good.svd");
  TMemoryStream goodFile(good);
  std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(&goodFile);
  ASSERT_NE(payload, nullptr);
  const std::string plain(payload->View());

  auto wrap = [](std::string_view p) {
    TMemoryStream in(p), out;
    WriteChecksummedStream(&in, &out);
    return std::string(out.View());
  };
  auto withI32 = [](std::string p, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
      p[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return p;
  };
  const size_t thumbSize = static_cast<uint8_t>(plain[1024]) | static_cast<uint8_t>(plain[1025])
                                                                   << 8;
  const size_t bodySizeAt = 1028 + thumbSize;

  // A body that does not read as a game, inside an intact file.
  auto bodyFile = [&](std::string_view body) {
    TVekSaveData d(kKey);
    d.SetHeader("x", "", "", "", "", 45000.0);
    TMemoryStream b(body);
    d.SetBody(b);
    TMemoryStream out;
    EXPECT_TRUE(d.SaveToStream(&out, true, true));
    return std::string(out.View());
  };
  TVekSaveData original(kKey);
  goodFile.SetPosition(0);
  ASSERT_TRUE(original.LoadFromStream(&goodFile, true, false, true));
  const std::string goodBody(original.Body()->View());

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"container magic", std::string(1, static_cast<char>(good[0] ^ 1)) + good.substr(1)},
      {"checksum", good.substr(0, good.size() - 9) +
                       static_cast<char>(good[good.size() - 9] ^ 0x40) +
                       good.substr(good.size() - 8)},
      {"truncated file", good.substr(0, good.size() / 2)},
      {"empty file", ""},
      {"short payload", wrap(plain.substr(0, 1000))},
      {"thumbnail size negative", wrap(withI32(plain, 1024, -1))},
      {"thumbnail size past the end", wrap(withI32(plain, 1024, 0x7FFFFFF0))},
      {"body size negative", wrap(withI32(plain, bodySizeAt, -8))},
      {"body size past the end", wrap(withI32(plain, bodySizeAt, 0x7FFFFFF0))},
      {"body cut short", wrap(plain.substr(0, plain.size() - 100))},
      {"body not a byte-pair container", wrap(plain.substr(0, 17) + '\0' + plain.substr(18))},
      {"garbage body", bodyFile(std::string(5000, '\x7F'))},
      {"half a body", bodyFile(goodBody.substr(0, goodBody.size() / 2))},
      {"body missing its last byte", bodyFile(goodBody.substr(0, goodBody.size() - 1))},
  };
  for (size_t i = 0; i < 12; ++i) {
    std::string p = plain;
    p[i] = static_cast<char>(p[i] ^ 0x20);
    cases.push_back({"header magic", wrap(p)});
  }

  // The game moves on after the save.
  e.Exec("\\cal,g=99");
  e.S().Camera().Target()->MoveTo(-100, 5, 0);
  e.S().Camera().Target()->Update(1);
  e.S().SaveTitles[1] = "later";
  const std::string running = e.Body();
  for (const Case& c : cases) {
    WriteFile(e.SaveFolder() / "bad.svd", c.bytes);
    ClearErrorLog();
    EXPECT_FALSE(e.S().LoadGame("bad.svd")) << c.what;
    EXPECT_EQ(e.Body(), running) << c.what;
    EXPECT_EQ(ErrorFlag(), 0) << c.what;
    EXPECT_EQ(e.r->Int("g"), 99) << c.what;
    // The refused file is named in the log, once.
    ASSERT_EQ(ErrorList().Count(), 1) << c.what;
    EXPECT_EQ(ErrorList()[0], Utf8ToSjis("セーブデータが壊れています：bad.svd")) << c.what;
  }
  // A save that is not there is refused without being called damaged.
  ClearErrorLog();
  EXPECT_FALSE(e.S().LoadGame("missing.svd"));
  EXPECT_EQ(ErrorList().Count(), 0);
  EXPECT_EQ(e.Body(), running);
  ErrorFlag() = 0;
  ClearErrorLog();
  ResetSearchFolders();
}

// A refused body puts back only the blocks it reached: the screen's block, further on,
// is not read again, which would clear the frozen picture of a transition under way.
TEST(SaveGame, ARefusedBodyLeavesTheBlocksItDidNotReachAlone) {
  TEngine e(kScene);
  Dress(e);
  TVekGraphic& screen = *e.S().Graphic().Target();
  screen.Frozen().FillRect(0xFF123456u, 0, 0, 8, 8);
  const std::string running = e.Body();
  TMemoryStream garbage(std::string(5000, '\x7F'));
  EXPECT_FALSE(e.S().LoadGameBody(garbage));
  EXPECT_EQ(e.Body(), running);
  EXPECT_EQ(screen.Frozen().Row(4)[4], 0xFF123456u);
  ErrorFlag() = 0;
  ClearErrorLog();
  ResetSearchFolders();
}

// A game changed after the save no longer has the label the save goes on from: the save
// is refused whole, and the log says where it pointed rather than calling it damaged.
TEST(SaveGame, ASaveWhoseLabelIsGoneIsRefusedByItsPosition) {
  TEngine e(kScene);
  Dress(e);
  ASSERT_TRUE(e.S().SaveGame("SaveData1.svd", true));
  e.Exec("\\cal,g=99");
  const std::string running = e.Body();
  e.r->AddScript("Startup.s", "@@TOP\n\\wait,100000\n");
  ASSERT_TRUE(e.r->Game().Mount());
  ClearErrorLog();
  EXPECT_FALSE(e.S().LoadGame("SaveData1.svd"));
  EXPECT_EQ(e.Body(), running);
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_EQ(ErrorList().Lines(),
            (std::vector<std::string>{Utf8ToSjis("セーブデータの再開位置が見つかりません：") +
                                      "SaveData1.svd (Startup.s @@scene)"}));
  ClearErrorLog();
  ResetSearchFolders();
}

TEST(SaveGame, NamesOutsideTheSaveFolderAreRefused) {
  TEngine e;
  WriteFile(e.r->Game().Folder() / "outside.svd", "keep");
  for (const char* name :
       {"", "..\\outside.svd", "../outside.svd", "sub\\x.svd", "C:x.svd", ".", "..", "a\tb.svd"}) {
    EXPECT_FALSE(e.S().SaveGame(name, true)) << name;
    EXPECT_FALSE(e.S().LoadGame(name)) << name;
    EXPECT_FALSE(e.S().SaveFileExists(name)) << name;
    EXPECT_FALSE(e.S().SaveSystemData(name)) << name;
    EXPECT_FALSE(e.S().LoadSystemData(name)) << name;
    e.S().DeleteSaveFile(name);
  }
  EXPECT_EQ(ReadFile(e.r->Game().Folder() / "outside.svd"), "keep");
  // A trail byte of 0x5C is part of a character, not a separator.
  const std::string sjisName = Utf8ToSjis("表.svd");
  ASSERT_EQ(sjisName[1], '\\');
  EXPECT_TRUE(e.S().SaveGame(sjisName, true));
  EXPECT_TRUE(e.S().SaveFileExists(sjisName));
  e.S().DeleteSaveFile(sjisName);
  EXPECT_FALSE(e.S().SaveFileExists(sjisName));
  e.S().DeleteSaveFile("never.svd");  // a missing file is no error
  EXPECT_EQ(ErrorFlag(), 0);
}

// A crash after the new file is on the disk but before it replaces the old one.
TEST(SaveGame, ACrashBeforeTheRenameKeepsTheOldSave) {
  TEngine e(kScene);
  Dress(e);
  ASSERT_TRUE(e.S().SaveGame("SaveData1.svd", true));
  const fs::path file = e.SaveFolder() / "SaveData1.svd";
  const std::string old = ReadFile(file);
  const std::string oldSystem = ReadFile(e.SaveFolder() / "SystemData.dat");
  EXPECT_EXIT(
      {
        auto hook = OverrideBeforeReplaceHook([](const fs::path& target) {
          if (target.filename() == "SaveData1.svd") std::_Exit(7);
        });
        e.S().SaveTitles[0] = "new";
        (void)e.S().SaveGame("SaveData1.svd", true);  // the hook ends the process first
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadFile(file), old);
  TVekSaveData d(kKey);
  EXPECT_TRUE(d.LoadFromFile("SaveData\\SaveData1.svd", true, false, true));
  EXPECT_EQ(d.Title(0), Utf8ToSjis("章一"));
  ResetSearchFolders();
}

// Folders in the files' places: every write fails, and each file is named in the log.
TEST(SaveGame, FailedWritesAreLoggedByName) {
  const std::string failed = Sjis(u8"ファイルに書き込めません：");
  {
    TEngine e;
    for (const char* name : {"SystemData.dat", "SystemData.dat.bak", "SaveData1.svd"})
      fs::create_directories(e.SaveFolder() / name);
    ForgetDiskListings();
    ClearErrorLog();
    EXPECT_FALSE(e.S().SaveGame("SaveData1.svd", true));
    EXPECT_EQ(ErrorList().Lines(),
              (std::vector<std::string>{failed + "SaveData\\SystemData.dat",
                                        failed + "SaveData\\SystemData.dat.bak",
                                        failed + "SaveData\\SaveData1.svd"}));
    EXPECT_EQ(ErrorFlag(), 0);
    ClearErrorLog();
    EXPECT_FALSE(e.S().SaveSystemData("SystemData.dat"));
    EXPECT_EQ(ErrorList().Lines(), (std::vector<std::string>{failed + "SaveData\\SystemData.dat"}));
    {
      TVekScript again;  // its set-up puts the unreadable folder aside
      ASSERT_TRUE(again.Initialize(nullptr, nullptr));
      fs::create_directories(e.SaveFolder() / "SystemData.dat");
      ForgetDiskListings();
      ClearErrorLog();
    }  // an interpreter writes the data file as it goes
    EXPECT_EQ(ErrorList().Lines(), (std::vector<std::string>{failed + "SaveData\\SystemData.dat"}));
    ClearErrorLog();
  }
  ResetSearchFolders();
}

// A writer killed before its rename leaves its temporary file behind; the next start
// removes what the save and data-file writers left, and nothing else.
TEST(SaveGame, LeftoverTemporariesOfTheWritersAreRemovedAtTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this test's folder
  TEngine e;
  const fs::path folder = e.SaveFolder();
  EXPECT_EXIT(
      {
        auto hook = OverrideBeforeReplaceHook([](const fs::path& target) {
          if (target.filename() == "crash.svd") std::_Exit(7);
        });
        (void)e.S().SaveGame("crash.svd", true);  // the hook ends the process first
      },
      ::testing::ExitedWithCode(7), "");
  auto crashLeftovers = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      n += entry.path().filename().string().starts_with("crash.svd.tmp");
    return n;
  };
  ASSERT_EQ(crashLeftovers(), 1);
  const std::vector<std::string> removed = {"SystemData.dat.tmpAb3dE9",
                                            "SystemData.dat.bak.tmp0aZ9x1", "Quick.SVD.tmpQwErTy"};
  const std::vector<std::string> kept = {
      "notes.txt.tmpAb12Cd", "demo.svd.tmpAb12C", "demo.svd.tmpAb12Cd.old",
      "demo.svd.tmp-b12Cd",  "demo.svd",          "SystemData.dat.bad.tmpAb12Cd",
      ".svd.tmpAbcdef",      "tmpAbcdef",         "demo.svdtmpAbcdef"};
  for (const auto& name : removed) WriteFile(folder / name, "left over");
  for (const auto& name : kept) WriteFile(folder / name, "someone else's");
  fs::create_directory(folder / "dir.svd.tmpAbcdef");
  fs::create_symlink(folder / "demo.svd", folder / "link.svd.tmpAbcdef");
  // A writer of another copy of the program at work holds its file locked.
  const fs::path busy = folder / "busy.svd.tmpBusy01";
  WriteFile(busy, "being written");
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    TVekScript again;
    ASSERT_TRUE(again.Initialize(nullptr, nullptr));
  }
  ::close(held);
  EXPECT_EQ(crashLeftovers(), 0);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadFile(folder / name), "someone else's") << name;
  EXPECT_TRUE(fs::is_directory(folder / "dir.svd.tmpAbcdef"));
  EXPECT_TRUE(fs::is_symlink(folder / "link.svd.tmpAbcdef"));
  EXPECT_EQ(ReadFile(busy), "being written");
}

// The writer holds its temporary file until the rename: a clean-up running beside it
// (another copy of the program starting) leaves it alone and the save goes through.
TEST(SaveGame, ACleanUpBesideAWriterLeavesItsFileAlone) {
  TEngine e;
  int removedMeanwhile = -1;
  {
    auto hook = OverrideBeforeReplaceHook([&](const fs::path& target) {
      if (target.filename() == "busy.svd")
        removedMeanwhile =
            RemoveLeftoverTemporaries(target.parent_path(), [](std::string_view) { return true; });
    });
    ASSERT_TRUE(e.S().SaveGame("busy.svd", true));
  }
  EXPECT_EQ(removedMeanwhile, 0);
  TVekSaveData d(kKey);
  EXPECT_TRUE(d.LoadFromFile("SaveData\\busy.svd", true, false, true));
  for (const auto& entry : fs::directory_iterator(e.SaveFolder()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A save a swap left aside when the program died between its renames goes back at the
// next start into whichever of the two slots its name gives is free, the one it came
// from first; never over a save, and nothing that is no aside of ours moves.
TEST(SaveGame, ASaveLeftAsideByASwapGoesBackAtTheNextStart) {
  TEngine e;
  const fs::path folder = e.SaveFolder();
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before, after;  // name, bytes
  } cases[] = {
      {"its own slot free",
       {{"SaveData0.svd.swap.SaveData1.svd", "A"}, {"SaveData1.svd", "B"}},
       {{"SaveData0.svd", "A"}, {"SaveData1.svd", "B"}}},
      {"the other slot free",
       {{"SaveData0.svd.swap.SaveData1.svd", "A"}, {"SaveData0.svd", "B"}},
       {{"SaveData0.svd", "B"}, {"SaveData1.svd", "A"}}},
      {"both free", {{"SaveData0.svd.swap.SaveData1.svd", "A"}}, {{"SaveData0.svd", "A"}}},
      {"both taken",
       {{"SaveData0.svd.swap.SaveData1.svd", "A"}, {"SaveData0.svd", "B"}, {"SaveData1.svd", "C"}},
       {{"SaveData0.svd.swap.SaveData1.svd", "A"}, {"SaveData0.svd", "B"}, {"SaveData1.svd", "C"}}},
      {"a later try's name",
       {{"SaveData2.svd.swap7.SaveData13.svd", "A"}, {"SaveData2.svd", "B"}},
       {{"SaveData2.svd", "B"}, {"SaveData13.svd", "A"}}},
      {"a slot taken in other letters",
       {{"SaveData4.svd.swap.SaveData5.svd", "A"}, {"savedata4.SVD", "B"}},
       {{"savedata4.SVD", "B"}, {"SaveData5.svd", "A"}}},
      {"an older version's aside, its slot free",
       {{"SaveData6.svd.swap", "A"}, {"SaveData6.svd.swap1", "B"}},
       {{"SaveData6.svd", "A"}, {"SaveData6.svd.swap1", "B"}}},
      {"not ours",
       {{"notes.txt.swap.SaveData1.svd", "x"},
        {"SaveData0.svd.swap.notes.txt", "x"},
        {"SaveData0.svd.swapped.SaveData1.svd", "x"},
        {"SaveData0.svd.swap.SaveData0.svd", "x"},
        {"SaveData0.svd.swap.", "x"},
        {".swap.SaveData1.svd", "x"}},
       {{"notes.txt.swap.SaveData1.svd", "x"},
        {"SaveData0.svd.swap.notes.txt", "x"},
        {"SaveData0.svd.swapped.SaveData1.svd", "x"},
        {"SaveData0.svd.swap.SaveData0.svd", "x"},
        {"SaveData0.svd.swap.", "x"},
        {".swap.SaveData1.svd", "x"}}},
  };
  auto contents = [&] {
    std::map<std::string, std::string> now;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("SystemData.dat")) now[name] = ReadFile(entry.path());
    }
    return now;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.before) WriteFile(folder / name, bytes);
    ForgetDiskListings();
    {
      TVekScript next;
      ASSERT_TRUE(next.Initialize(nullptr, nullptr));
    }
    EXPECT_EQ(contents(), (std::map<std::string, std::string>(c.after.begin(), c.after.end())));
  }
  // A folder or a link under an aside's name is no save set aside.
  fs::remove_all(folder);
  fs::create_directories(folder / "SaveData0.svd.swap.SaveData1.svd");
  WriteFile(folder / "elsewhere", "x");
  fs::create_symlink(folder / "elsewhere", folder / "SaveData2.svd.swap.SaveData3.svd");
  ForgetDiskListings();
  {
    TVekScript next;
    ASSERT_TRUE(next.Initialize(nullptr, nullptr));
  }
  EXPECT_TRUE(fs::is_directory(folder / "SaveData0.svd.swap.SaveData1.svd"));
  EXPECT_TRUE(fs::is_symlink(folder / "SaveData2.svd.swap.SaveData3.svd"));
  EXPECT_FALSE(fs::exists(folder / "SaveData0.svd"));
  EXPECT_FALSE(fs::exists(folder / "SaveData2.svd"));
}

// The data file is written again only when a system variable or log changed, so that a
// program killed while it ends has nothing to interrupt.
TEST(SaveGame, TheDataFileIsWrittenOnlyWhenItChanges) {
  TEngine e;
  const fs::path file = e.SaveFolder() / "SystemData.dat";
  ASSERT_TRUE(e.S().SaveSystemData("SystemData.dat"));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  int writes = 0;
  auto hook = OverrideBeforeReplaceHook([&](const fs::path&) { ++writes; });
  ASSERT_TRUE(e.S().SaveSystemData("SystemData.dat"));
  EXPECT_EQ(writes, 0);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  e.Exec("\\svar,int,sv");
  e.Exec("\\cal,sv=3");
  ASSERT_TRUE(e.S().SaveSystemData("SystemData.dat"));
  EXPECT_EQ(writes, 1);
}

TEST(SaveGame, SelectSaveIsLookedUpOnEveryFortiethCall) {
  TEngine e;
  EXPECT_FALSE(e.S().SelectSaveExists(true));
  WriteFile(e.SaveFolder() / "SelectSaveData.svd", "x");
  for (int i = 1; i < 40; ++i) EXPECT_FALSE(e.S().SelectSaveExists(false)) << i;
  EXPECT_TRUE(e.S().SelectSaveExists(false));
  fs::remove(e.SaveFolder() / "SelectSaveData.svd");
  EXPECT_TRUE(e.S().SelectSaveExists(false));
  EXPECT_FALSE(e.S().SelectSaveExists(true));
  EXPECT_TRUE(e.S().QuickSaveExists(false));
}

// ---- the persistent data file ----

TEST(SystemData, SystemVariablesAndBothLogsSurviveARestart) {
  TEngine e("@@TOP\n\\svar,int,sv\n\\svar,str,ss\n\\cal,sv=5,ss=\"漢字\"\n\\wait,100000\n");
  e.r->Run(10);
  e.S().ReadTextLog()->SetMark("startup.s@@top", 4, true);
  e.S().FileUseLog()->SetMark("cg\\a.png", 3, true);
  const fs::path game = e.r->Game().Folder();
  e.S().SaveTitles[0] = "x";
  ASSERT_TRUE(e.S().SaveSystemData("SystemData.dat"));

  // A new interpreter in the same folder reads it at its set-up.
  TVekScript again;
  ASSERT_TRUE(again.Initialize(nullptr, nullptr));
  TValueRec v;
  ASSERT_TRUE(again.Calculation().SystemTable().Read("sv", 0, 0, 0, 0, 0, v, true));
  EXPECT_EQ(v.Int, 5);
  ASSERT_TRUE(again.Calculation().SystemTable().Read("ss", 0, 0, 0, 0, 0, v, true));
  EXPECT_EQ(v.Text, Utf8ToSjis("漢字"));
  EXPECT_EQ(again.ReadTextLog()->GetMark("Startup.s@@TOP"), 4);
  EXPECT_EQ(again.FileUseLog()->GetMark("CG\\a.png"), 3);
}

TEST(SystemData, NothingIsWrittenBeforeSetUp) {
  TScriptRunner r;
  EXPECT_TRUE(r.Script().SaveSystemData("SystemData.dat"));
  EXPECT_FALSE(fs::exists(r.Game().Folder() / "SaveData" / "SystemData.dat"));
}

TEST(SystemData, TheCopyIsReadWhenTheMainFileIsDamaged) {
  TEngine e("@@TOP\n\\svar,int,sv\n\\cal,sv=8\n\\wait,100000\n");
  e.r->Run(10);
  ASSERT_TRUE(e.S().SaveSystemData("SystemData.dat.bak"));
  WriteFile(e.SaveFolder() / "SystemData.dat", "damaged");
  TVekScript again;
  ASSERT_TRUE(again.Initialize(nullptr, nullptr));
  TValueRec v;
  ASSERT_TRUE(again.Calculation().SystemTable().Read("sv", 0, 0, 0, 0, 0, v, true));
  EXPECT_EQ(v.Int, 8);
  EXPECT_FALSE(fs::exists(e.SaveFolder() / "SystemData.dat.bad"));
}

TEST(SystemData, WhenNeitherCopyReadsTheDamagedFileIsKeptAside) {
  TEngine e;
  WriteFile(e.SaveFolder() / "SystemData.dat", "damaged main");
  WriteFile(e.SaveFolder() / "SystemData.dat.bak", "damaged copy");
  {
    TVekScript again;
    ASSERT_TRUE(again.Initialize(nullptr, nullptr));
    EXPECT_EQ(ReadFile(e.SaveFolder() / "SystemData.dat.bad"), "damaged main");
    EXPECT_EQ(ErrorFlag(), 0);
  }  // writes fresh data over the main file
  EXPECT_EQ(ReadFile(e.SaveFolder() / "SystemData.dat.bad"), "damaged main");
  TVekScript third;
  EXPECT_TRUE(third.LoadSystemData("SystemData.dat"));
}

TEST(SystemData, ADamagedFileChangesNothing) {
  TEngine e("@@TOP\n\\svar,int,sv\n\\cal,sv=3\n\\wait,100000\n");
  e.r->Run(10);
  e.S().ReadTextLog()->SetMark("k", 9, true);
  ASSERT_TRUE(e.S().SaveSystemData("good.dat"));
  const std::string good = ReadFile(e.SaveFolder() / "good.dat");
  TMemoryStream goodFile(good);
  std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(&goodFile);
  ASSERT_NE(payload, nullptr);
  const std::string plain(payload->View());
  auto wrap = [](std::string_view p) {
    TMemoryStream in(p), out;
    WriteChecksummedStream(&in, &out);
    return std::string(out.View());
  };
  std::string bigBlock = plain;
  bigBlock[3] = 0x7F;
  const std::string cases[] = {
      good.substr(0, good.size() - 3),
      wrap(plain.substr(0, plain.size() - 10)),
      wrap(bigBlock),
      wrap(plain.substr(0, 4) + std::string(1, static_cast<char>(plain[4] ^ 0x11)) +
           plain.substr(5)),
      wrap(""),
  };
  e.S().ReadTextLog()->SetMark("k", 10, true);
  e.Exec("\\cal,sv=4");
  for (const std::string& bytes : cases) {
    WriteFile(e.SaveFolder() / "bad.dat", bytes);
    EXPECT_FALSE(e.S().LoadSystemData("bad.dat"));
    EXPECT_EQ(e.r->Int("sv"), 4);
    EXPECT_EQ(e.S().ReadTextLog()->GetMark("k"), 10);
  }
  EXPECT_TRUE(e.S().LoadSystemData("good.dat"));
  EXPECT_EQ(e.r->Int("sv"), 3);
  EXPECT_EQ(e.S().ReadTextLog()->GetMark("k"), 9);
}

// ---- dat and sdat ----

TEST(DataCommands, DatSavesLoadsTestsAndDeletes) {
  TEngine e(kScene);
  while (e.S().WaitState == kWaitNone && e.r->Step()) {
  }
  e.r->Objects().Add("gamedata", kObjGameData);
  e.r->Objects().Add("sysdata", kObjSystemData);
  e.S().SetObjectLookup(&e.r->Objects());
  e.S().Scope[0] = "gamedata";
  auto errors = [&] {
    std::vector<std::string> out = e.r->Errors();
    ErrorFlag() = 0;
    ClearErrorLog();
    return out;
  };

  e.Exec("\\s,\"slot1.svd\"");
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(fs::exists(e.SaveFolder() / "slot1.svd"));
  e.Exec("\\g,\"slot1.svd\"");
  EXPECT_EQ(e.r->Int("ResultInt"), 1);
  e.Exec("\\cal,g=1000");
  e.Exec("\\l,\"slot1.svd\"");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(e.r->Int("g"), 7);
  e.Exec("\\d,\"slot1.svd\"");
  e.Exec("\\g,\"slot1.svd\"");
  EXPECT_EQ(e.r->Int("ResultInt"), 0);

  e.Exec("\\l,\"slot1.svd\"");
  std::vector<std::string> logged = errors();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("\\l：GameDataのロードに失敗：slot1.svd"), std::string::npos);
  e.Exec("\\s,\"..\\\\escape.svd\"");
  logged = errors();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("\\s：GameDataのセーブに失敗："), std::string::npos);
  EXPECT_FALSE(fs::exists(e.r->Game().Folder() / "escape.svd"));

  // sdat writes and reads any plain name; i empties the system table.
  e.S().Scope[0] = "sysdata";
  e.Exec("\\cal,sv=31");
  e.Exec("\\s,\"mine.dat\"");
  EXPECT_TRUE(fs::exists(e.SaveFolder() / "mine.dat"));
  e.Exec("\\i");
  EXPECT_EQ(e.S().Calculation().SystemTable().Count(), 0);
  e.Exec("\\l,\"mine.dat\"");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(e.r->Int("sv"), 31);
  e.Exec("\\l,\"none.dat\"");
  logged = errors();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("\\l：SystemDataのロードに失敗：none.dat"), std::string::npos);
  ResetSearchFolders();
}

// A load replaces the objects in scope: the statement goes to no object after it.
TEST(DataCommands, ALoadEndsTheStatementsWalkOverItsScope) {
  TEngine e(kScene);
  while (e.S().WaitState == kWaitNone && e.r->Step()) {
  }
  e.r->Objects().Add("gamedata", kObjGameData);
  e.r->Objects().Add("picture", kObjImage);
  e.S().SetObjectLookup(&e.r->Objects());
  std::vector<std::string> calls;
  e.S().SetCommandFamily(kObjImage, [&](int32_t, const TWordList& w, TVekObjectDataCustom*) {
    calls.push_back(w[0]);
    return true;
  });
  e.S().Scope[0] = "gamedata";
  e.S().Scope[1] = "picture";
  e.Exec("\\s,\"slot.svd\"");
  EXPECT_EQ(calls, (std::vector<std::string>{"\\s"}));
  e.Exec("\\l,\"slot.svd\"");
  EXPECT_EQ(calls, (std::vector<std::string>{"\\s"}));
  EXPECT_EQ(ErrorFlag(), 0);
  e.S().SetCommandFamily(kObjImage, nullptr);
  ResetSearchFolders();
}

}  // namespace
}  // namespace vek
