// A game saved mid-scene by its script and loaded again through the select-load key
// goes on exactly as the run that saved it: the same frames at the same distance from
// the save, the same state at the end. Damaged copies of that save are refused with a
// box and a line in the error log, and the game goes on as if nobody had asked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/uFileStream.h"
#include "foundation/uMiscCodec.h"
#include "foundation/uStreams.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"
#include "shell/VekHeadless.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";
constexpr int32_t kCodeKey = 0x31A5C7;

// Shift-JIS with CR LF line ends, as the game's text files are stored.
std::string GameText(std::string_view utf8) {
  std::string crlf;
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToSjis(crlf);
}

// At 40 frames a second: a first page waits for a click; then a picture glides and
// fades, the screen fades towards red and a second page begins, and the script saves
// in the middle of it all; the page goes on with the variables, the screen fades back
// in and a last page waits. The save comes between two pieces of text, not inside one:
// a window's saved state holds no fraction of the next character's time, so a save
// made while a character is due comes back up to one character's time behind. The end
// state is saved for comparison, the stopwatch set to 0 first: it counts real time,
// the frame that loaded included.
const char* const kStartup = R"(@@TOP
\scp,sys\lk,0
\gvar,int,score
\gvar,str,hero
\gvar,img,bg
\gvar,img,pic
\gvar,img,panel
\gvar,msg,mw
\cal,score=41
\cal,hero="ミオ"
\scp,bg\fr,0,0,800,600,-14663584\p,0,0,0,0\a,255,0\e
\scp,pic\l,"pic.png"\p,100,80,10,0\a,255,0\e
\scp,panel\fr,0,0,800,170,-1073741824\p,0,430,90,0\a,255,0\e
\scp,mw\p,0,430,100,0\ts,40,24,760,160\a,255,0\e
\scp,mw\t,{一頁目の文章です。}\msg\clk\cc
\cal,score=score+1
\scp,pic\p,500,200,10,2000\a,96,2000
\scp,eff\fdo,2,1600,-2130771968,0
\scp,mw\t,{二頁目は保存の前から打たれ、}\msg
\wait,200
\scp,dat\s,"SelectSaveData.svd"
\cal,score=score*2
\scp,mw\t,{保存のあとも続く。得点}\o,score\t,{、名前}\o,hero\t,{。}\msg\clk\cc
\scp,eff\fdi,2,600,-2130771968,0
\wait,300
\scp,mw\t,{最後の頁。}\msg\clk\cc
\time
\scp,dat\s,"end.svd"
\wait,100000
)";

const char* const kGameDat = R"(GameTitle=SaveLoad
ScreenWidth=800
ScreenHeight=600
ConfigStartupSkip=TRUE
key[0]=256,click
key[1]=76,selectload
)";

const char* const kUserConfig = R"(FPSLimit=40
MessageSpeed=30
Interlace=0
UseGamePad=0
)";

const char* const kMessages = R"(OK=OK
NOFILEOPEN_Text=ファイルを開けません。
SelectLoad_Text=選択肢の前に戻りますか？
SelectLoad_Yes=はい
SelectLoad_no=いいえ
SaveDirectoryERROR=セーブデータのフォルダを作成できません。
EngineSetupERROR=エンジンを初期化できません。
)";

// The game folder, made once per process and copied into each run's folder.
const fs::path& GameTemplate() {
  static TTempFolder folder("saveload");
  static bool made = [] {
    const fs::path game = folder.Path();
    auto picture = tools::MakePicture(160, 120, [](int x, int y) {
      return 0xFF000000u | static_cast<uint32_t>(x * 255 / 159) << 16 |
             static_cast<uint32_t>(y * 255 / 119) << 8 | 0x40u;
    });
    std::vector<tools::TPackEntry> entries = {
        {"Startup.s", GameText(kStartup)},
        {"system\\etc\\Game.dat",
         GameText(kGameDat + std::string("CodeKey=") + std::to_string(kCodeKey) + "\n")},
        {"pic.png", tools::WritePng(picture)},
    };
    std::string error;
    bool ok = tools::WritePack(game / "GameData" / "data0", entries, {}, &error);
    EXPECT_TRUE(ok) << error;
    std::error_code ec;
    fs::create_directories(game / "GameData" / "System", ec);
    ok = ok && WriteWholeFile(game / "GameData/System/Message.Dat", GameText(kMessages)) &&
         WriteWholeFile(game / "GameData/System/config.txt", GameText(kUserConfig));
    EXPECT_TRUE(ok);
    return ok;
  }();
  (void)made;
  return folder.Path();
}

std::string ReadText(const fs::path& p) {
  std::string s;
  (void)ReadWholeFile(p, s);  // a missing file reads as empty
  return s;
}

struct TRun {
  int status = -1;
  std::string errors;  // the program's error output
  fs::path game;
  std::string Frame(int64_t n) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
    return ReadText(game / name);
  }
  std::string Save(std::string_view name) const {
    return ReadText(game / "SaveData" / std::string(name));
  }
};

// A fresh copy of the game in folder, with the given select save, played headless
// for the frames with the input, dumping the listed frames.
TRun Play(const fs::path& folder, const std::string& input, const std::vector<int64_t>& dump,
          int64_t frames, const std::string& selectSave = {}) {
  TRun r;
  r.game = folder;
  fs::create_directories(r.game);
  fs::copy(GameTemplate() / "GameData", r.game / "GameData", fs::copy_options::recursive);
  fs::create_directories(r.game / "SaveData");
  fs::create_directories(r.game / "run");
  if (!selectSave.empty()) {
    EXPECT_TRUE(WriteWholeFile(r.game / "SaveData" / "SelectSaveData.svd", selectSave));
  }
  std::ofstream(r.game / "input.txt") << input;
  std::string list;
  for (int64_t f : dump) list += (list.empty() ? "" : ",") + std::to_string(f);
  const fs::path err = r.game / "stderr.txt";
  const std::string command =
      "cd '" + r.game.string() + "' && XDG_RUNTIME_DIR='" + (r.game / "run").string() +
      "' timeout 120 '" + kProgram + "' --headless --game '" + r.game.string() + "' --dump-dir '" +
      r.game.string() + "' --frames " + std::to_string(frames) + " --input '" +
      (r.game / "input.txt").string() + "'" + (list.empty() ? "" : " --dump-frames " + list) +
      " 2>'" + err.string() + "' >/dev/null";
  const int raw = std::system(command.c_str());
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  r.errors = ReadText(err);
  return r;
}

// The script saves in frame kSaveFrame of a run that clicks at kClicks; a run that
// presses the select-load key in frame kLoadKey loads at the end of that frame, so its
// next frame is the save frame's counterpart.
constexpr int64_t kSaveFrame = 88;
constexpr int64_t kLoadKey = 30;
constexpr int64_t kShift = kSaveFrame - (kLoadKey + 1);
constexpr int64_t kClicks[] = {60, 120, 170};
constexpr int64_t kFrames = 230;

std::string Clicks(int64_t shift, int64_t from) {
  std::string lines;
  for (int64_t f : kClicks)
    if (f - shift > from) lines += std::to_string(f - shift) + " click 400 500\n";
  return lines;
}

std::string LoadKey() {
  return std::to_string(kLoadKey) + " keydown 76\n" + std::to_string(kLoadKey + 1) + " keyup 76\n";
}

// Frames compared with the run that saved: each second frame from the save on, and
// for the refused loads a spread around the key, the clicks and the save.
std::vector<int64_t> AfterSave() {
  std::vector<int64_t> frames;
  for (int64_t f = kSaveFrame; f <= kFrames; f += 2) frames.push_back(f);
  return frames;
}
const std::vector<int64_t> kAroundKey = {28, 29, 30, 31, 32, 33,  36,  45,  61,  62,  63, 64,
                                         75, 87, 88, 89, 95, 121, 122, 150, 171, 200, 230};

// The run that saves, played once per process.
const TRun& Saver() {
  static TTempFolder folder("saveload-a");
  static TRun run = [] {
    std::vector<int64_t> dump = AfterSave();
    dump.insert(dump.end(), kAroundKey.begin(), kAroundKey.end());
    std::sort(dump.begin(), dump.end());
    dump.erase(std::unique(dump.begin(), dump.end()), dump.end());
    return Play(folder.Path() / "game", Clicks(0, 0), dump, kFrames);
  }();
  return run;
}

// The body of a save: the whole engine state, without the header's time stamp.
std::string Body(const std::string& file) {
  TMemoryStream in(file);
  TVekSaveData save(kCodeKey);
  if (!save.LoadFromStream(&in, false, false, true) || !save.Body()) return {};
  return std::string(save.Body()->View());
}

bool SameFrame(const TRun& a, int64_t fa, const TRun& b, int64_t fb) {
  const std::string x = a.Frame(fa);
  return !x.empty() && x == b.Frame(fb);
}

class SaveLoadTest : public ::testing::Test {
 protected:
  TTempFolder folder_{"saveload-run"};
};

TEST_F(SaveLoadTest, ALoadedGameGoesOnAsTheGameThatSaved) {
  const TRun& a = Saver();
  ASSERT_EQ(a.status, kHeadlessFrameLimit) << a.errors;
  const std::string save = a.Save("SelectSaveData.svd");
  ASSERT_FALSE(save.empty());
  EXPECT_FALSE(fs::exists(a.game / "ERRORLOG.txt")) << ReadText(a.game / "ERRORLOG.txt");
  // The save frame itself differs from the frame before it: the scene moves.
  ASSERT_FALSE(SameFrame(a, kSaveFrame, a, kSaveFrame - 1));

  std::vector<int64_t> dump;
  for (int64_t f : AfterSave()) dump.push_back(f - kShift);
  dump.push_back(kLoadKey);
  TRun b = Play(folder_.Path() / "b", LoadKey() + Clicks(kShift, kLoadKey), dump, kFrames - kShift,
                save);
  ASSERT_EQ(b.status, kHeadlessFrameLimit) << b.errors;
  EXPECT_NE(b.errors.find("question 選択肢の前に戻りますか？ answered yes"), std::string::npos)
      << b.errors;
  EXPECT_EQ(b.errors.find("message"), std::string::npos) << b.errors;
  // Before the load the game was at its first page; right after it, where the other left.
  EXPECT_FALSE(SameFrame(b, kLoadKey, a, kSaveFrame));
  ASSERT_TRUE(SameFrame(a, kSaveFrame, b, kLoadKey + 1))
      << "the first frame after the load is not the save frame: has the script's save "
         "moved from frame "
      << kSaveFrame << "?";
  // Picture tween, colour fade, the page typed on with the variables, the clicks: the
  // same frame at the same distance from the save.
  for (int64_t f : AfterSave()) EXPECT_TRUE(SameFrame(a, f, b, f - kShift)) << "frame " << f;
  // And the same engine state at the end, saved by the script after its last click.
  const std::string endA = Body(a.Save("end.svd")), endB = Body(b.Save("end.svd"));
  ASSERT_FALSE(endA.empty());
  EXPECT_TRUE(endA == endB) << "the end states differ";
  EXPECT_FALSE(fs::exists(b.game / "ERRORLOG.txt")) << ReadText(b.game / "ERRORLOG.txt");
}

// Damaged copies of the save, each refused by the select load: a box with the
// file-open message, the refused file in the error log, and every frame as in the run
// that was never asked to load. One case a test, so that they run side by side.
struct TDamage {
  const char* name;
  std::string (*make)(const std::string& good);  // empty when it cannot be made
};

std::string Rewrapped(const std::string& good, void (*change)(std::string& payload)) {
  TMemoryStream file(good);
  std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(&file);
  if (!payload) return {};
  std::string p(payload->View());
  change(p);
  TMemoryStream in(p), out;
  WriteChecksummedStream(&in, &out);
  return std::string(out.View());
}

const TDamage kDamages[] = {
    {"CutShort", [](const std::string& good) { return good.substr(0, good.size() * 2 / 3); }},
    {"AFlippedByteInTheBody",
     [](const std::string& good) {
       std::string flipped = good;
       flipped[good.size() - 40] ^= 0x10;
       return flipped;
     }},
    {"AWrongMagic",
     [](const std::string& good) {
       return Rewrapped(good, [](std::string& p) { p[11] = '2'; });  // "VEKSAVEDATA2"
     }},
    {"ABodyThatReadsHalfWay",
     [](const std::string& good) {
       const std::string body = Body(good);
       if (body.empty()) return std::string();
       TVekSaveData half(kCodeKey);
       half.SetHeader("half", "", "", "", "", 45000.0);
       half.SetBody(TMemoryStream(body.substr(0, body.size() / 2)));
       TMemoryStream file;
       if (!half.SaveToStream(&file, true, true)) return std::string();
       return std::string(file.View());
     }},
};

class DamagedSaveTest : public SaveLoadTest, public ::testing::WithParamInterface<TDamage> {};

TEST_P(DamagedSaveTest, IsRefusedAndTheGameGoesOnUnchanged) {
  const TRun& a = Saver();
  ASSERT_EQ(a.status, kHeadlessFrameLimit) << a.errors;
  const std::string bytes = GetParam().make(a.Save("SelectSaveData.svd"));
  ASSERT_FALSE(bytes.empty());
  TRun d = Play(folder_.Path() / "game", LoadKey() + Clicks(0, 0), kAroundKey, kFrames, bytes);
  ASSERT_EQ(d.status, kHeadlessFrameLimit) << d.errors;
  EXPECT_NE(d.errors.find("question 選択肢の前に戻りますか？ answered yes\n"
                          "vekandora: message ファイルを開けません。"),
            std::string::npos)
      << d.errors;
  EXPECT_NE(ReadText(d.game / "ERRORLOG.txt")
                .find(Utf8ToSjis("セーブデータが壊れています：SelectSaveData.svd")),
            std::string::npos);
  for (int64_t f : kAroundKey) EXPECT_TRUE(SameFrame(a, f, d, f)) << "frame " << f;
  EXPECT_TRUE(Body(a.Save("end.svd")) == Body(d.Save("end.svd"))) << "the end states differ";
}

INSTANTIATE_TEST_SUITE_P(SaveLoad, DamagedSaveTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<TDamage>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
