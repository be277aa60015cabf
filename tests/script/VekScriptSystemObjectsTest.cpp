// The engine's own objects (sys, log, rep, path, dlg, math, ext, tcp) as scripts reach
// them through the scope: their results, the fields they set and the lines they log.
// Statements are written in UTF-8 here and run as Shift-JIS.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "foundation/uMisc_Math.h"
#include "imaging/VekLogData.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

namespace vek {
namespace {

using Lines = std::vector<std::string>;

// The engine's objects under their script names, each alone in the scope when used.
class TSystemObjects {
 public:
  // Registers one object of each engine kind in the runner's table. Nothing is in scope yet; Exec
  // puts the one it needs there.
  TSystemObjects() {
    for (const auto& [name, kind] : std::map<std::string, uint8_t>{{"sys", kObjSys},
                                                                   {"log", kObjLog},
                                                                   {"rep", kObjReplace},
                                                                   {"path", kObjPath},
                                                                   {"dlg", kObjDialog},
                                                                   {"math", kObjMath},
                                                                   {"ext", kObjExtend},
                                                                   {"tcp", kObjTcp}})
      r.Objects().Add(name, kind);
  }
  // Search folders and settings are shared by the whole process, so what a test changed there
  // would otherwise reach the next one.
  ~TSystemObjects() {
    ResetSearchFolders();
    Settings().Skipping = 0;
  }

  // Runs one statement on the object and answers the lines it logged (UTF-8, without
  // the prefix and the position line), leaving the error state clear for the next.
  Lines Exec(std::string_view object, std::string_view utf8Statement) {
    return r.Logged([&] {
      // The scope is emptied first so that the statement reaches this object alone and the logged
      // lines cannot come from another one.
      S().ClearScope();
      S().Scope[0] = std::string(object);
      S().ExecuteStatement(Utf8ToSjis(utf8Statement));
    });
  }
  TVekScript& S() { return r.Script(); }
  int32_t ResultInt() { return r.Int("ResultInt"); }
  std::string ResultStr() { return r.Str("ResultStr"); }
  // Plants known values in the result variables, so a test can tell a result that was written from
  // one left untouched.
  void SetResults(int32_t i, std::string_view s) {
    S().SetIntVar("ResultInt", 0, i);
    S().SetStrVar("ResultStr", 0, Utf8ToSjis(s));
  }

  TScriptRunner r;
};

// Settings fields a test changes, put back when it ends.
class TSettingsKept {
 public:
  TSettingsKept() : fullScreen_(Settings().FullScreen), interlace_(Settings().Interlace) {}
  // Runs on every way out of the test, also when an ASSERT returns early.
  ~TSettingsKept() {
    Settings().FullScreen = fullScreen_;
    Settings().Interlace = interlace_;
  }

 private:
  int32_t fullScreen_, interlace_;
};

// ---- sys ----

TEST(SysObject, RequestsByWord) {
  TSystemObjects f;
  // The case of a command word counts, as \L shows, but that of the page name does not: "VOLUME"
  // and "voice" both find their page. A page name that is not known, like "sound", falls back to
  // the general settings request.
  const std::pair<const char*, TVekSystemRequest> cases[] = {
      {"\\e", kRequestEnd},
      {"\\m", kRequestMenu},
      {"\\h", kRequestBacklog},
      {"\\s", kRequestSave},
      {"\\L", kRequestLoad},
      {"\\c", kRequestSettings},
      {"\\c,\"VOLUME\"", kRequestSettingsVolume},
      {"\\c,\"voice\"", kRequestSettingsVoice},
      {"\\c,\"sound\"", kRequestSettings},
      {"\\qs", kRequestQuickSave},
      {"\\ql", kRequestQuickLoad},
  };
  for (const auto& [statement, request] : cases) {
    // Cleared for each case, so a request left over from the previous statement cannot pass for
    // this one's.
    f.S().Request = kRequestNone;
    f.S().LockMask = -1;  // requests of sys ignore the locks
    EXPECT_EQ(f.Exec("sys", statement), Lines{}) << statement;
    EXPECT_EQ(f.S().Request, request) << statement;
  }
}

TEST(SysObject, ScreenModeAndInterlaceActOnlyOnAChange) {
  TSystemObjects f;
  TSettingsKept kept;
  // The two words work differently. \sm only posts a request, and only when the mode asked for
  // differs from the current one; the setting itself stays as it was. \il writes the setting at
  // once and posts nothing, and any value other than 0 is stored as 1, so 7 gives 1. Without an
  // argument each one answers the current setting in ResultInt.
  struct Case {
    int32_t fullScreen, interlace;
    const char* statement;
    TVekSystemRequest request;
    int32_t interlaceAfter;
    int32_t result;  // ResultInt, 99 when untouched
  } cases[] = {
      {0, 0, "\\sm,0", kRequestNone, 0, 99}, {0, 0, "\\sm,1", kRequestScreenMode, 0, 99},
      {1, 0, "\\sm,1", kRequestNone, 0, 99}, {1, 0, "\\sm,0", kRequestScreenMode, 0, 99},
      {1, 0, "\\sm", kRequestNone, 0, 1},    {0, 0, "\\il,0", kRequestNone, 0, 99},
      {0, 0, "\\il,1", kRequestNone, 1, 99}, {1, 1, "\\il,1", kRequestNone, 1, 99},
      {0, 1, "\\il,0", kRequestNone, 0, 99}, {0, 0, "\\il,7", kRequestNone, 1, 99},
      {0, 1, "\\il", kRequestNone, 1, 1},
  };
  for (const Case& c : cases) {
    Settings().FullScreen = c.fullScreen;
    Settings().Interlace = c.interlace;
    f.S().Request = kRequestNone;
    f.SetResults(99, "");
    EXPECT_EQ(f.Exec("sys", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(f.S().Request, c.request) << c.statement;
    EXPECT_EQ(Settings().Interlace, c.interlaceAfter) << c.statement;
    EXPECT_EQ(Settings().FullScreen, c.fullScreen) << c.statement;
    EXPECT_EQ(f.ResultInt(), c.result) << c.statement;
  }
}

TEST(SysObject, NumbersItSets) {
  TSystemObjects f;
  TVekScript& s = f.S();
  struct Case {
    const char* statement;
    // A function rather than a value, because the table is built before the statements run and the
    // field has to be read afterwards.
    std::function<int32_t()> field;
    // Without an argument the masks become -1, all bits set. Arguments are expressions, so 256+1
    // gives 257. A run count below 1, or none at all, falls back to 256, while 500 shows that 256
    // is no upper limit.
    int32_t expected;
  } cases[] = {
      {"\\lk", [&] { return s.LockMask; }, -1},
      {"\\lk,0", [&] { return s.LockMask; }, 0},
      {"\\lk,256+1", [&] { return s.LockMask; }, 257},
      {"\\in,5", [&] { return s.InputPlaneMask; }, 5},
      {"\\in", [&] { return s.InputPlaneMask; }, -1},
      {"\\out,3", [&] { return s.OutputPlaneMask; }, 3},
      {"\\out", [&] { return s.OutputPlaneMask; }, -1},
      {"\\run,0", [&] { return s.RunCount; }, 256},
      {"\\run,-3", [&] { return s.RunCount; }, 256},
      {"\\run,1", [&] { return s.RunCount; }, 1},
      {"\\run,500", [&] { return s.RunCount; }, 500},
      {"\\run", [&] { return s.RunCount; }, 256},
      {"\\sskp,1", [&] { return int32_t{s.SceneSkipEnabled}; }, 1},
      {"\\sskp,0", [&] { return int32_t{s.SceneSkipEnabled}; }, 0},
  };
  for (const Case& c : cases) {
    // None of these starting values is expected by a case, so a statement that changes nothing
    // fails.
    s.LockMask = 0x1234;
    s.InputPlaneMask = s.OutputPlaneMask = 0x77;
    s.RunCount = 33;
    s.SceneSkipEnabled = 7;
    EXPECT_EQ(f.Exec("sys", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(c.field(), c.expected) << c.statement;
  }
}

TEST(SysObject, PlayModesAndSkipping) {
  TSystemObjects f;
  TVekScript& s = f.S();
  // \p takes the modes 0 to 5; 6 and -1 are ignored without a report. Without an argument it
  // answers the current mode, here 3, and leaves it alone. \sskp ends a running scene skip whether
  // it is given 1 or 0, but does not touch the ordinary skip in the last case.
  struct Case {
    TPlayMode before;
    const char* statement;
    TPlayMode after;
    int32_t result;  // 99 when untouched
  } cases[] = {
      {kPlayNormal, "\\p,1", kPlayAuto, 99},
      {kPlayNormal, "\\p,5", kPlaySceneSkipNoLoad, 99},
      {kPlayAuto, "\\p,0", kPlayNormal, 99},
      {kPlayAuto, "\\p,6", kPlayAuto, 99},
      {kPlayAuto, "\\p,-1", kPlayAuto, 99},
      {kPlayLogSkip, "\\p", kPlayLogSkip, 3},
      {kPlaySceneSkipLoad, "\\sskp,1", kPlayNormal, 99},
      {kPlaySceneSkipNoLoad, "\\sskp,0", kPlayNormal, 99},
      {kPlaySkip, "\\sskp,1", kPlaySkip, 99},
  };
  for (const Case& c : cases) {
    s.PlayMode = c.before;
    f.SetResults(99, "");
    EXPECT_EQ(f.Exec("sys", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(s.PlayMode, c.after) << c.statement;
    EXPECT_EQ(f.ResultInt(), c.result) << c.statement;
  }

  // Skip starts while its key is locked; the next frame ends it.
  s.LockMask = 1 << 8;
  f.Exec("sys", "\\p,2");
  EXPECT_EQ(s.PlayMode, kPlaySkip);
  s.Update(16, false);
  EXPECT_EQ(s.PlayMode, kPlayNormal);

  // \skp answers the Skipping setting, which is separate from the play mode checked above.
  for (uint8_t skipping : {0, 1}) {
    Settings().Skipping = skipping;
    f.SetResults(99, "");
    f.Exec("sys", "\\skp");
    EXPECT_EQ(f.ResultInt(), skipping);
  }
}

TEST(SysObject, TextsItSets) {
  TSystemObjects f;
  TVekScript& s = f.S();
  // A label may be given bare or quoted and keeps its case. One that does not begin with @@ clears
  // the field instead of being ignored: the case before leaves "@@Scene2" there, and "scene" turns
  // that into an empty text, so these rows must keep their order.
  struct Case {
    const char* statement;
    std::function<std::string()> field;
    std::string expected;  // UTF-8
  } cases[] = {
      {"\\lf,\"load2.dat\"", [&] { return s.LoadLayoutName; }, "load2.dat"},
      {"\\sf,\"save2.dat\"", [&] { return s.SaveLayoutName; }, "save2.dat"},
      {"\\mf,\"メニュー.dat\"", [&] { return s.MenuLayoutName; }, "メニュー.dat"},
      {"\\hf,\"log2.dat\"", [&] { return s.LogLayoutName; }, "log2.dat"},
      {"\\sret,@@scene", [&] { return s.SceneReturnLabel; }, "@@scene"},
      {"\\sret,\"@@Scene2\"", [&] { return s.SceneReturnLabel; }, "@@Scene2"},
      {"\\sret,\"scene\"", [&] { return s.SceneReturnLabel; }, ""},
      {"\\v,\"hand over\"", [&] { return s.ExtText; }, "hand over"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Exec("sys", c.statement), Lines{}) << c.statement;
    // The script holds its texts in Shift-JIS, so they are converted back before being compared
    // with the UTF-8 of this file.
    EXPECT_EQ(SjisToUtf8(c.field()), c.expected) << c.statement;
  }
}

TEST(SysObject, SaveTitlesLoseTheirCodes) {
  TSystemObjects f;
  TVekScript& s = f.S();
  // All four titles are filled beforehand, so an empty one afterwards has really been cleared.
  s.SaveTitles = {"old0", "old1", "old2", "old3"};
  // The bracketed codes are taken out and the text around them is joined: [c,$FF0000]ab[n]cd
  // becomes abcd.
  EXPECT_EQ(f.Exec("sys", "\\n,\"[c,$FF0000]ab[n]cd\",\"第一章\",\"\""), Lines{});
  EXPECT_EQ(s.SaveTitles[0], "abcd");
  EXPECT_EQ(SjisToUtf8(s.SaveTitles[1]), "第一章");
  EXPECT_EQ(s.SaveTitles[2], "");
  EXPECT_EQ(s.SaveTitles[3], "");  // absent: empty
}

TEST(SysObject, UniqueIds) {
  TSystemObjects f;
  f.Exec("sys", "\\id");
  const std::string a = f.ResultStr();
  f.Exec("sys", "\\id");
  const std::string b = f.ResultStr();
  // The id is 32 upper-case hexadecimal digits without braces or dashes.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(SysObject, AnUnknownWordIsLoggedAndRefused) {
  TSystemObjects f;
  for (const char* statement : {"\\zz,1", "\\toolong", "\\Pp"}) {
    // With no comma in the statement find answers npos, and substr then returns the whole of it,
    // so the word is right in both forms.
    const std::string word = std::string(statement).substr(0, std::string(statement).find(','));
    // Two lines are expected, in this order: the object's own report with the bare word, then the
    // general one with the whole statement.
    EXPECT_EQ(f.Exec("sys", statement), (Lines{"未定義の命令です：(sys)/" + word,
                                               std::string("未定義の命令：") + statement}));
  }
}

// A registry that owns its objects and, when cleared, frees them all and makes the
// standing ones anew under the same names, as a reset does.
class TStandingObjects : public IVekRegistry {
 public:
  // Names are looked up in lower case, so the keys must be stored in lower case too. The registry
  // keeps ownership: the pointer is good only until the next Clear, and an unknown name gives
  // nullptr.
  TVekObjectDataCustom* Find(std::string_view name) override {
    auto it = objects_.find(SjisLowerCase(name));
    return it == objects_.end() ? nullptr : it->second.get();
  }
  void Clear() override {
    // Frees every object, including one whose command may be running at this moment. Pointers
    // handed out by Find earlier are dead from here on, even though the same names exist again a
    // few lines below.
    objects_.clear();
    ++clears;
    objects_["sys"] = std::make_unique<TVekObjectDataCustom>("sys", kObjSys, 0);
    objects_["pic"] = std::make_unique<TVekObjectDataCustom>("pic", kObjImage, 0);
  }
  int clears = 0;

 private:
  std::map<std::string, std::unique_ptr<TVekObjectDataCustom>> objects_;
};

TEST(SysObject, AResetEndsTheStatementsWalk) {
  TScriptRunner r;
  TStandingObjects* registry = nullptr;
  // The script will own the registry. The test keeps a plain pointer to it, taken before the move,
  // to read the number of clears.
  r.Script().SetComponentMaker([&](IVekScriptSound*) {
    TVekScriptComponents c;
    auto objects = std::make_unique<TStandingObjects>();
    registry = objects.get();
    c.Objects = std::move(objects);
    return c;
  });
  ASSERT_TRUE(r.Script().Initialize(nullptr, nullptr));
  ASSERT_NE(registry, nullptr);
  Lines reached;
  // Stands in for the image commands: it notes the object and the word it was called with and
  // answers true, so that nothing is reported as unknown.
  r.Script().SetCommandFamily(kObjImage,
                              [&](int32_t, const TWordList& words, TVekObjectDataCustom* o) {
                                reached.push_back(o->Name() + ":" + words[0]);
                                return true;
                              });
  // \lk,0 is a harmless statement for the first step and \r is the reset. \put,after must never
  // run, since execution goes on at @@reset.
  r.AddScript("main.s", "@@TOP\n\\lk,0\n\\r\n\\put,after\n@@reset\n\\put,reset\n");
  r.Script().StartScript = "main.s";
  ASSERT_TRUE(r.Start("main.s"));
  // The sys object has to come first, so that pic is still waiting its turn when the reset
  // happens.
  r.Script().Scope[0] = "sys";
  r.Script().Scope[1] = "pic";

  // Without a reset the walk goes on to the next object in scope.
  ASSERT_TRUE(r.Step());
  EXPECT_EQ(r.Script().LockMask, 0);
  EXPECT_EQ(reached, Lines{"pic:\\lk"});

  // The reset frees the sys object while its command runs and makes new objects
  // under the old names: the walk stops, and the next statement is the reset label's.
  const int clearsBefore = registry->clears;
  ASSERT_TRUE(r.Step());
  EXPECT_GT(registry->clears, clearsBefore);
  // Still a single entry. A new pic exists after the reset, but the interrupted walk must not go
  // on to it.
  EXPECT_EQ(reached, Lines{"pic:\\lk"});
  // The reset also undoes the \lk,0 of the first step and empties the scope.
  EXPECT_EQ(r.Script().LockMask, -1);
  EXPECT_EQ(r.Script().Scope[0], "");
  r.Run();
  // Neither \put,after nor a second reset shows up in the trace.
  EXPECT_EQ(r.Trace(), Lines{"reset"});
  EXPECT_FALSE(r.ErrorRaised()) << (r.Errors().empty() ? "" : r.Errors()[0]);
}

// ---- log ----

class TBacklog : public IVekBacklog {
 public:
  void Clear() override { log.Clear(); }
  // Hands out a pointer to the member, which stays the backlog's own, so it must not outlive the
  // backlog.
  TVekLogData* Target() override { return &log; }
  TVekLogData log;
};

TEST(LogObject, PagesGoToTheBacklog) {
  TSystemObjects f;
  TBacklog* backlog = nullptr;
  f.S().SetComponentMaker([&](IVekScriptSound*) {
    TVekScriptComponents c;
    // The plain pointer is taken before the move, since the script owns the backlog afterwards.
    auto b = std::make_unique<TBacklog>();
    backlog = b.get();
    c.LogData = std::move(b);
    return c;
  });
  ASSERT_TRUE(f.S().Initialize(nullptr, nullptr));
  // The components made above bring no object registry, so the runner's own table is named here
  // for Exec to find "log" in.
  f.S().SetObjectLookup(&f.r.Objects());
  ASSERT_NE(backlog, nullptr);
  TVekLogData& log = backlog->log;

  // The statement gives voice, volume, speaker and page text in that order. The volume is held
  // between 0 and 255, so 300 becomes 255 and -4 becomes 0. The page text is the raw rest of the
  // line: quotes in it are kept, and only the blanks around it are dropped.
  struct Case {
    const char* statement;
    int32_t count;
    const char *speaker, *text, *voice;
    int32_t volume;
  } cases[] = {
      {"\\t,\"v01.ogg\",200,\"花子\",こんにちは", 1, "花子", "こんにちは", "v01.ogg", 200},
      {"\\t,\"\",300,\"\",\"quoted\"", 2, "", "\"quoted\"", "", 255},
      {"\\t,\"v02\",-4,\"x\",  spaced  ", 3, "x", "spaced", "v02", 0},
      {"\\t,\"v03\",10,\"y\",", 3, "x", "spaced", "v02", 0},  // no page text: nothing added
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Exec("log", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(log.Count(), c.count) << c.statement;
    // Index 0 is the newest entry, so after each statement it shows the page just added, or the
    // previous one when nothing was added.
    EXPECT_EQ(SjisToUtf8(log.GetName(0)), c.speaker) << c.statement;
    EXPECT_EQ(SjisToUtf8(log.GetText(0)), c.text) << c.statement;
    EXPECT_EQ(log.GetVoice(0), c.voice) << c.statement;
    EXPECT_EQ(log.GetVoiceVolume(0), c.volume) << c.statement;
    EXPECT_EQ(log.GetVoiceStart(0), 0);
    EXPECT_EQ(log.GetVoiceSkipSilence(0), 0);
  }
  EXPECT_EQ(f.Exec("log", "\\i"), Lines{});
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(f.Exec("log", "\\x"), Lines{"未定義の命令：\\x"});
}

TEST(LogObject, WithoutABacklogNothingHappens) {
  // No component maker is set here, so the script has no backlog; both words are still accepted
  // and log nothing.
  TSystemObjects f;
  EXPECT_EQ(f.Exec("log", "\\t,\"v\",1,\"s\",text"), Lines{});
  EXPECT_EQ(f.Exec("log", "\\i"), Lines{});
}

// ---- rep ----

TEST(RepObject, ReplaceTableAndPrefixes) {
  TSystemObjects f;
  TVekReader& reader = f.S().Reader();
  // Searches by pattern because \a chooses the slot itself. Answers -1 when no slot holds the
  // pattern.
  auto slotOf = [&](const std::string& pattern) {
    for (int i = 0; i < TVekReader::kReplaceSlots; ++i)
      if (reader.Replaces()[static_cast<size_t>(i)].pattern == pattern) return i;
    return -1;
  };
  const std::string range = "範囲外を指定しました。:\\s";

  // Square brackets serve to delimit a text just as quotes do, and so do the round ones in the
  // last case below.
  EXPECT_EQ(f.Exec("rep", "\\a,[abc],\"x y\",2"), Lines{});
  ASSERT_NE(slotOf("abc"), -1);
  EXPECT_EQ(reader.Replaces()[static_cast<size_t>(slotOf("abc"))].replacement, "x y");
  EXPECT_EQ(reader.Replaces()[static_cast<size_t>(slotOf("abc"))].mode, 2);

  // The table runs from 0 to 63. The values just outside, -1 and 64, are reported and must not
  // store the pair in any slot.
  struct Case {
    const char* statement;
    Lines errors;
    int slot;  // where "p" stands after the statement, -1 for nowhere
  } cases[] = {
      {"\\s,3,\"p\",\"q\",1", {}, 3},
      {"\\s,64,\"p\",\"q\",1", {range}, -1},
      {"\\s,-1,\"p\",\"q\",1", {range}, -1},
      {"\\s,63,(p),(q),1", {}, 63},
  };
  for (const Case& c : cases) {
    // Empties the two slots the cases may fill; otherwise the "p" of the first case would still be
    // found in slot 3 during the refused ones.
    reader.SetReplace(3, "", 0, "");
    reader.SetReplace(63, "", 0, "");
    EXPECT_EQ(f.Exec("rep", c.statement), c.errors) << c.statement;
    EXPECT_EQ(slotOf("p"), c.slot) << c.statement;
    if (c.slot >= 0) {
      EXPECT_EQ(reader.Replaces()[static_cast<size_t>(c.slot)].replacement, "q");
      EXPECT_EQ(reader.Replaces()[static_cast<size_t>(c.slot)].mode, 1);
    }
  }

  EXPECT_EQ(f.Exec("rep", "\\d,\"abc\""), Lines{});
  EXPECT_EQ(slotOf("abc"), -1);

  // The word locks the replacing, so its sense is the reverse of ReplaceEnabled: 1 switches it off
  // and 0 on.
  EXPECT_EQ(f.Exec("rep", "\\lk,1"), Lines{});
  EXPECT_FALSE(reader.ReplaceEnabled());
  EXPECT_EQ(f.Exec("rep", "\\lk,0"), Lines{});
  EXPECT_TRUE(reader.ReplaceEnabled());

  EXPECT_EQ(f.Exec("rep", "\\et,[「]"), Lines{});
  EXPECT_EQ(SjisToUtf8(reader.TextLinePrefix()), "「");
  // The prefix is cut to 127 characters, so 200 go in and 127 remain.
  EXPECT_EQ(f.Exec("rep", "\\nt,\"" + std::string(200, 'n') + "\""), Lines{});
  EXPECT_EQ(reader.EmptyLinePrefix(), std::string(127, 'n'));

  EXPECT_EQ(f.Exec("rep", "\\i"), Lines{});
  for (const auto& slot : reader.Replaces()) EXPECT_EQ(slot.pattern, "");

  // \i has just emptied the table, so exactly kReplaceSlots patterns fit. They are all different,
  // and the next one must be refused without pushing out an old one.
  for (int i = 0; i < TVekReader::kReplaceSlots; ++i)
    ASSERT_EQ(f.Exec("rep", "\\a,\"k" + std::to_string(i) + "\",\"v\",0"), Lines{});
  EXPECT_EQ(f.Exec("rep", "\\a,\"one more\",\"v\",0"), Lines{"これ以上追加できません。:\\a"});
  EXPECT_EQ(slotOf("one more"), -1);
}

// ---- path ----

TEST(PathObject, SearchFoldersAndRefusals) {
  TSystemObjects f;
  // A reference to the shared list, so it follows every statement and every reset below.
  const auto& folders = SearchFolders();
  auto has = [&](const std::string& folder) {
    for (const auto& s : folders)
      if (s == folder) return true;
    return false;
  };
  // The wording is close to that of the rep object, but here a blank follows the colon; the lines
  // are compared exactly.
  const std::string full = "これ以上追加できません。: \\a";
  const std::string range = "範囲外を指定しました。: \\s";

  EXPECT_EQ(f.Exec("path", "\\a,\"image/\""), Lines{});
  EXPECT_TRUE(has("image/"));
  // Folders are matched without regard to case: IMAGE/ removes image/.
  EXPECT_EQ(f.Exec("path", "\\d,\"IMAGE/\""), Lines{});
  EXPECT_FALSE(has("image/"));

  // Scripts may set the slots 0 to 14. Slot 15 is refused although it exists, because it holds the
  // fixed "root" entry checked at the end.
  struct Case {
    const char* statement;
    Lines errors;
    int slot;  // where "x/" stands afterwards, -1 for nowhere
  } cases[] = {
      {"\\s,3,\"x/\"", {}, 3},
      {"\\s,14,\"x/\"", {}, 14},
      {"\\s,15,\"x/\"", {range}, -1},
      {"\\s,-1,\"x/\"", {range}, -1},
  };
  for (const Case& c : cases) {
    ResetSearchFolders();
    EXPECT_EQ(f.Exec("path", c.statement), c.errors) << c.statement;
    int at = -1;
    // Looks through all slots, the last one included, so a refused statement that still wrote
    // somewhere would be noticed.
    for (int i = 0; i < kSearchFolderCount; ++i)
      if (folders[static_cast<size_t>(i)] == "x/") at = i;
    EXPECT_EQ(at, c.slot) << c.statement;
  }

  // From a fresh list the 15 free slots take f0/ to f14/, and the sixteenth folder is refused.
  ResetSearchFolders();
  for (int i = 0; i < 15; ++i)
    ASSERT_EQ(f.Exec("path", "\\a,\"f" + std::to_string(i) + "/\""), Lines{});
  EXPECT_EQ(f.Exec("path", "\\a,\"more/\""), Lines{full});
  EXPECT_FALSE(has("more/"));

  EXPECT_EQ(f.Exec("path", "\\i"), Lines{});
  // \i empties only the 15 slots open to scripts and leaves the last in place.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(folders[static_cast<size_t>(i)], "");
  EXPECT_EQ(folders[15], "root");
}

// A search folder names a place inside the archives: one that climbs out of the game
// folder finds the archive's entry, never the file on disk beside the game.
TEST(PathObject, AFolderThatClimbsOutReachesNoDiskFile) {
  TSystemObjects f;
  // The same relative name exists twice with different contents, so the text read back tells which
  // of the two was opened.
  f.r.Game().AddToArchive(0, "..\\outside.txt", "archive");
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before anything is opened.
  std::ofstream(f.r.Game().Folder().parent_path() / "outside.txt") << "disk";
  ASSERT_TRUE(f.r.Game().Mount());
  EXPECT_EQ(f.Exec("path", "\\a,\"..\\\""), Lines{});
  auto stream = OpenDataFile("outside.txt");
  // An ASSERT, because the next line reads through the pointer.
  ASSERT_NE(stream, nullptr);
  // Built from address and size, so the data needs no terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Memory()), stream->Size()),
            "archive");
}

// ---- dlg ----

class TDialogObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes the place of showing the form, so no window opens and no test waits for a player. It
    // notes what the dialog would have shown, as title|prompt|text|limit, and then presses a
    // button: the second to cancel, or the first after typing the answer.
    runner_ = OverrideModalRunner([this](TForm& form) {
      auto* d = dynamic_cast<TTextInputDlg*>(&form);
      ASSERT_NE(d, nullptr);
      shown.push_back(d->FormCaption + "|" + d->Label1 + "|" + d->Edit1 + "|" +
                      std::to_string(d->MaxLength));
      if (answer.empty()) {
        d->Button2Click();
      } else {
        d->Edit1 = Utf8ToSjis(answer);
        d->Button1Click();
      }
    });
  }
  TSystemObjects f;
  std::string answer;  // empty: the player cancels
  Lines shown;         // Shift-JIS
  // Declared last and therefore destroyed first: the runner uses the answer and the list above
  // through this, so the override has to go before they do.
  TScopedOverride runner_;
};

TEST_F(TDialogObject, SettingsReachTheDialog) {
  TVekTextDialog& d = f.S().TextDialog();
  // The length limit is held between -1 and 65535: -5 becomes -1 and 100000 becomes 65535. 0 is a
  // value of its own and is kept.
  struct Case {
    const char* statement;
    std::function<std::string()> field;
    std::string expected;  // UTF-8
  } cases[] = {
      {"\\t,\"名前入力\"", [&] { return d.Title; }, "名前入力"},
      {"\\c,\"名前は？\"", [&] { return d.Prompt; }, "名前は？"},
      {"\\p,\"太郎\"", [&] { return d.Text; }, "太郎"},
      {"\\l,16", [&] { return std::to_string(d.MaxLength); }, "16"},
      {"\\l,0", [&] { return std::to_string(d.MaxLength); }, "0"},
      {"\\l,-1", [&] { return std::to_string(d.MaxLength); }, "-1"},
      {"\\l,-5", [&] { return std::to_string(d.MaxLength); }, "-1"},
      {"\\l,65535", [&] { return std::to_string(d.MaxLength); }, "65535"},
      {"\\l,100000", [&] { return std::to_string(d.MaxLength); }, "65535"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Exec("dlg", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(SjisToUtf8(c.field()), c.expected) << c.statement;
  }
  // \i puts back the default title, an empty text and the limit -1.
  EXPECT_EQ(f.Exec("dlg", "\\i"), Lines{});
  EXPECT_EQ(SjisToUtf8(d.Title), "テキスト入力ダイアログ");
  EXPECT_EQ(d.Text, "");
  EXPECT_EQ(d.MaxLength, -1);
  // None of the statements so far may open the dialog; that is left to \e.
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(f.Exec("dlg", "\\x"), Lines{"未定義の命令：\\x"});
}

TEST_F(TDialogObject, ExecuteAnswersTheEntryOrNothing) {
  f.Exec("dlg", "\\t,\"T\"");
  f.Exec("dlg", "\\c,\"P\"");
  f.Exec("dlg", "\\p,\"pre\"");
  f.Exec("dlg", "\\l,8");

  answer = "名前";
  // The old values show that both results are written, also on a cancel, where they have to become
  // 0 and an empty text.
  f.SetResults(99, "old");
  f.S().DrawDelay = 0;
  EXPECT_EQ(f.Exec("dlg", "\\e"), Lines{});
  // All four settings made above arrive in the dialog, the limit of 8 included.
  EXPECT_EQ(shown, Lines{"T|P|pre|8"});
  EXPECT_EQ(f.ResultInt(), 1);
  EXPECT_EQ(f.ResultStr(), "名前");
  // Running the dialog sets the draw delay to 2, starting from the 0 set just before.
  EXPECT_EQ(f.S().DrawDelay, 2);

  answer.clear();
  f.SetResults(99, "old");
  EXPECT_EQ(f.Exec("dlg", "\\e"), Lines{});
  EXPECT_EQ(f.ResultInt(), 0);
  EXPECT_EQ(f.ResultStr(), "");
}

// ---- math ----

TEST(MathObject, ResultsByWord) {
  TSystemObjects f;
  // \sin and \cos count 1024 steps to a turn: 256 is a quarter, 1280 is one turn and a quarter,
  // and -256 equals 768. \cos gives -100 at 0 and 100 at half a turn, the negative of the usual
  // cosine. \tan takes degrees and \atan answers them: 2,1 is 26.57 degrees, rounded to 27.
  struct Case {
    const char* statement;
    // Words differ in what they do past the 32-bit range. \sqr and \abs wrap: 46341 squared is
    // 2147488281, less 4294967296 is -2147479015. \tan and \pow stop at the ends: 2 to the 31st is
    // one too many and gives INT_MAX. \sqrt rounds to the nearest, so 46340.95 gives 46341, and
    // answers 0 for a negative number. \min and \max without values answer 0.
    int32_t result;
  } cases[] = {
      {"\\sin,256,100", 100},
      {"\\sin,0,100", 0},
      {"\\sin,768,100", -100},
      {"\\sin,1280,100", 100},
      {"\\sin,-256,100", -100},
      {"\\cos,0,100", -100},
      {"\\cos,512,100", 100},
      {"\\tan,45,100", 100},
      {"\\tan,0,5", 0},
      {"\\tan,-45,100", -100},
      {"\\tan,90,1000000", INT_MAX},  // held at the ends of the range
      {"\\tan,-90,1000000", INT_MIN},
      // The table gives the first entry of every octant as 1, so the vector (1, 0)
      // points at 1023/1024 of a turn.
      {"\\atan,1,0", 360},
      {"\\atan,2,1", 27},
      {"\\atan,1,1", 45},
      {"\\atan,0,1", 90},
      {"\\atan,-1,0", 180},
      {"\\atan,0,-1", 270},
      {"\\atan,0,0", 0},
      {"\\sqr,5", 25},
      {"\\sqr,-3", 9},
      {"\\sqr,65536", 0},  // wraps
      {"\\sqr,46341", -2147479015},
      {"\\sqrt,16", 4},
      {"\\sqrt,2", 1},
      {"\\sqrt,6", 2},
      {"\\sqrt,2147483647", 46341},
      {"\\sqrt,-4", 0},
      {"\\abs,-5", 5},
      {"\\abs,7", 7},
      {"\\abs,-2147483647-1", INT_MIN},  // wraps
      {"\\pow,2,10", 1024},
      {"\\pow,-3,3", -27},
      {"\\pow,0,0", 1},
      {"\\pow,2,-1", 0},  // 0.5 rounds to the even 0
      {"\\pow,2,31", INT_MAX},
      {"\\pow,-2,31", INT_MIN},
      {"\\pow,10,20", INT_MAX},
      {"\\pow,0,-1", INT_MAX},
      {"\\min,5,2,9", 2},
      {"\\max,5,2,9", 9},
      {"\\min,-1,-8", -8},
      {"\\max,7", 7},
      {"\\min", 0},
      {"\\max", 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a word that writes no result fails, even where the answer is 0.
    f.SetResults(12345, "");
    EXPECT_EQ(f.Exec("math", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(f.ResultInt(), c.result) << c.statement;
  }
  EXPECT_EQ(f.Exec("math", "\\log,2"), Lines{"未定義の命令：\\log,2"});
}

TEST(MathObject, RandomDrawsFromTheSharedTable) {
  TSystemObjects f;
  TMemoryStream table;
  // Entry i holds i*1000+7, so a result shows which entry it was drawn from.
  for (int32_t i = 0; i < kTableSize; ++i) table.WriteI32(i * 1000 + 7);
  // Back to the start, since the writing left the position at the end of the data.
  table.SetPosition(0);
  ASSERT_TRUE(LoadRandomTable(&table));
  // The index moves on before the entry is read, so the first draw is entry 1, 1007. A positive
  // limit takes the remainder: 2007 % 10 = 7. A negative one centres the range on zero: 4007 % 40
  // is 7, less 20 gives -13. The cases depend on their order, as each draw moves the index by one.
  struct Case {
    const char* statement;
    int32_t result;
    int32_t index;
  } cases[] = {
      {"\\rnd", 1007, 1},
      {"\\rnd,10", 7, 2},
      {"\\rnd,0", 0, 3},  // still a draw
      {"\\rnd,-40", 4007 % 40 - 20, 4},
      {"\\rnd,1000", 7, 5},
  };
  for (const Case& c : cases) {
    f.SetResults(12345, "");
    EXPECT_EQ(f.Exec("math", c.statement), Lines{}) << c.statement;
    EXPECT_EQ(f.ResultInt(), c.result) << c.statement;
    EXPECT_EQ(RandomIndex(), c.index) << c.statement;
  }
  // The table is shared by the whole process, so later tests must not draw from this one.
  ResetRandomTable();
}

// ---- ext, tcp ----

TEST(ExtObject, HandsOverToTheHost) {
  TSystemObjects f;
  Lines calls;
  // With no callbacks set the text is still stored, and nothing is reported.
  EXPECT_EQ(f.Exec("ext", "\\s,\"quiet\""), Lines{});  // no host: nothing more
  EXPECT_EQ(f.S().ExtText, "quiet");
  // Reads ExtText inside the callback, which proves that the text is in place before the host is
  // called.
  f.S().OnTextHandOver = [&](TVekScript& s) { calls.push_back("text:" + s.ExtText); };
  f.S().OnHostInitialize = [&](TVekScript&) { calls.push_back("init"); };
  f.S().DrawDelay = 0;
  EXPECT_EQ(f.Exec("ext", "\\s,\"hello\""), Lines{});
  EXPECT_EQ(f.S().DrawDelay, 2);
  // Set back to 0 so that the 2 checked after \i is its own and not left from \s.
  f.S().DrawDelay = 0;
  EXPECT_EQ(f.Exec("ext", "\\i"), Lines{});
  EXPECT_EQ(f.S().DrawDelay, 2);
  EXPECT_EQ(calls, (Lines{"text:hello", "init"}));
  EXPECT_EQ(f.Exec("ext", "\\q"), Lines{"未定義の命令：\\q"});
}

TEST(TcpObject, EveryWordIsAcceptedSilently) {
  TSystemObjects f;
  // Even the made-up words pass without a report, "\\toolong" among them, which the sys object
  // refuses.
  for (const char* statement : {"\\connect,\"host\",80", "\\s,1", "\\anything", "\\toolong"})
    EXPECT_EQ(f.Exec("tcp", statement), Lines{}) << statement;
}

}  // namespace
}  // namespace vek
