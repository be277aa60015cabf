// The read-text and file-use logs: marks as lines become current, the read test that
// log skip asks (also for labels in included files and under unmarked labels), the
// file filters and the llog and flog commands.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Sjis.h"
#include "script/LabelLog.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

TEST(LabelLog, MarksOnlyGrowUnlessForced) {
  TLabelLog log;
  EXPECT_EQ(log.GetMark("a.s@@top"), -1);
  EXPECT_TRUE(log.SetMark("a.s@@top", 3, false));
  EXPECT_FALSE(log.SetMark("A.S@@TOP", 2, false));
  EXPECT_FALSE(log.SetMark("a.s@@top", 3, false));
  EXPECT_EQ(log.GetMark("a.s@@top"), 3);
  EXPECT_TRUE(log.SetMark("a.s@@top", 1, true));
  EXPECT_EQ(log.GetMark("a.s@@top"), 1);

  TMemoryStream saved;
  ASSERT_TRUE(log.SaveToStream(saved));
  TLabelLog copy;
  saved.SetPosition(0);
  ASSERT_TRUE(copy.LoadFromStream(saved));
  EXPECT_EQ(copy.GetMark("a.s@@top"), 1);
  TMemoryStream cut(saved.View().substr(0, saved.View().size() / 2));
  EXPECT_FALSE(copy.LoadFromStream(cut));
  EXPECT_EQ(copy.GetMark("a.s@@top"), -1);

  log.Clear();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(IsUnmarkedLabel("@@!x"));
  EXPECT_TRUE(IsUnmarkedLabel("@@!"));
  EXPECT_FALSE(IsUnmarkedLabel("@@"));
  EXPECT_FALSE(IsUnmarkedLabel("@@x"));
}

// The mark read last is remembered; every change to the log shows on the next read:
// names differing in case share one record, a record loaded shorter than four bytes
// keeps only its part of a mark, and clearing, loading and swapping replace the table.
TEST(LabelLog, EveryChangeShowsOnTheNextRead) {
  THashTable file(TLabelLog::kBucketCount);
  const uint8_t two[2] = {0x02, 0x01};
  ASSERT_TRUE(file.Add("a.s@@top", two, sizeof two));
  const uint8_t four[4] = {7, 0, 0, 0};
  ASSERT_TRUE(file.Add("b.s@@top", four, sizeof four));
  TMemoryStream saved;
  ASSERT_TRUE(file.SaveToStream(&saved));

  TLabelLog log, other;
  ASSERT_TRUE(other.SetMark("a.s@@top", 40, false));
  struct Step {
    char op;  // g: get, s: set, f: forced set, c: clear, l: load, w: swap with other
    const char* name;
    int32_t value;
    int32_t expect;  // the mark read, or SetMark's answer
  } steps[] = {
      {'l', "", 0, 0},
      {'g', "a.s@@top", 0, 0x0102},
      {'s', "a.s@@top", 0x30005, 1},
      {'g', "a.s@@top", 0, 5},  // the two bytes the record holds
      {'s', "A.S@@TOP", 9, 1},
      {'g', "a.s@@top", 0, 9},
      {'s', "a.s@@top", 9, 0},
      {'f', "A.s@@Top", 2, 1},
      {'g', "a.s@@top", 0, 2},
      {'g', "b.s@@top", 0, 7},
      {'s', "b.s@@top", 6, 0},
      {'w', "", 0, 0},
      {'g', "a.s@@top", 0, 40},
      {'g', "b.s@@top", 0, -1},
      {'w', "", 0, 0},
      {'g', "a.s@@top", 0, 2},
      {'c', "", 0, 0},
      {'g', "a.s@@top", 0, -1},
      {'s', "a.s@@top", 1, 1},
      {'g', "a.s@@top", 0, 1},
      {'l', "", 0, 0},
      {'g', "a.s@@top", 0, 0x0102},
  };
  int n = 0;
  for (const Step& step : steps) {
    ++n;
    switch (step.op) {
      case 'g':
        EXPECT_EQ(log.GetMark(step.name), step.expect) << "step " << n;
        break;
      case 's':
      case 'f':
        EXPECT_EQ(log.SetMark(step.name, step.value, step.op == 'f'), step.expect != 0)
            << "step " << n;
        break;
      case 'c':
        log.Clear();
        break;
      case 'l':
        saved.SetPosition(0);
        ASSERT_TRUE(log.LoadFromStream(saved));
        break;
      case 'w':
        log.Swap(other);
        break;
    }
  }
}

// An interpreter with its logs and hooks, on the do-nothing components.
class TLogRun {
 public:
  TLogRun() { EXPECT_TRUE(S().Initialize(nullptr, nullptr)); }
  void Start(std::string_view main, std::string_view label = "@@TOP") {
    r.AddScript("main.s", main);
    ASSERT_TRUE(r.Start("main.s", label));
  }
  TVekScript& S() { return r.Script(); }
  TLabelLog& Read() { return *S().ReadTextLog(); }
  TLabelLog& Files() { return *S().FileUseLog(); }
  // Runs statements until the current line's offset below its label is `offset`.
  void StepTo(int32_t offset) {
    for (int i = 0; i < 100 && S().Reader().GetLineOffset() < offset; ++i) ASSERT_TRUE(r.Step());
    ASSERT_EQ(S().Reader().GetLineOffset(), offset);
  }
  TScriptRunner r;
};

const char* const kLines = "@@TOP\n\\put,1\n\\put,2\n\\put,3\n\\put,4\n\\put,5\n";

TEST(ReadTextLog, ALineIsReadOnceALaterLineOfItsLabelWas) {
  TLogRun t;
  t.Start(kLines);
  t.StepTo(3);
  EXPECT_EQ(t.Read().GetMark("main.s@@top"), 3);
  EXPECT_FALSE(t.S().IsCurrentLineRead());

  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@top", 2, 0));
  EXPECT_EQ(t.Read().GetMark("main.s@@top"), 3);
  EXPECT_TRUE(t.S().IsCurrentLineRead());
  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@top", 3, 0));
  EXPECT_FALSE(t.S().IsCurrentLineRead());
  t.StepTo(4);
  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@top", 3, 0));
  EXPECT_TRUE(t.S().IsCurrentLineRead());
}

TEST(ReadTextLog, LabelsInIncludedFilesCountAsRead) {
  TLogRun t;
  t.r.AddScript("inc.s", "@@INC\n\\put,a\n\\put,b\n\\put,c\n");
  t.Start("@@TOP\n@@@inc.s\n", "@@INC");
  t.StepTo(3);
  EXPECT_EQ(t.Read().GetMark("inc.s@@inc"), 3);
  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@inc", 1, 0));
  EXPECT_TRUE(t.S().IsCurrentLineRead());
}

TEST(ReadTextLog, UnmarkedLabelsAreTestedByTheirCaller) {
  TLogRun t;
  t.Start("@@TOP\n\\put,1\n\\sub,@@!Q\n\\put,2\n\\put,3\n@@!Q\n\\put,q1\n\\put,q2\n\\ret\n");
  for (int i = 0; i < 20 && t.S().Reader().GetLabelName() != "@@!q"; ++i) ASSERT_TRUE(t.r.Step());
  ASSERT_EQ(t.S().Reader().GetLabelName(), "@@!q");
  ASSERT_TRUE(t.r.Step());
  ASSERT_EQ(t.S().Blocks.size(), 1u);
  ASSERT_EQ(t.S().Blocks[0].LineOffset, 2);       // the sub line
  EXPECT_EQ(t.Read().GetMark("main.s@@!q"), -1);  // never marked
  EXPECT_FALSE(t.S().IsCurrentLineRead());        // the caller's line 2 is the newest
  t.Read().SetMark("main.s@@top", 3, true);
  EXPECT_TRUE(t.S().IsCurrentLineRead());
  // With no normal label anywhere there is nothing to test.
  t.S().Blocks.clear();
  EXPECT_FALSE(t.S().IsCurrentLineRead());
}

TEST(ReadTextLog, LogSkipStopsAtTheFirstUnreadLineAndWhileLocked) {
  TLogRun t;
  t.Start(kLines);
  t.StepTo(3);
  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@top", 1, 0));
  t.S().PlayMode = kPlayLogSkip;
  t.StepTo(3);
  EXPECT_EQ(t.S().PlayMode, kPlayLogSkip);  // lines read before
  t.StepTo(4);
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);  // the first new line
  EXPECT_EQ(t.Read().GetMark("main.s@@top"), 4);

  ASSERT_TRUE(t.S().Reader().JumpToLabel("@@top", 1, 0));
  TWordList words;
  SplitWords(words, "\\lk,1", ',');
  ASSERT_TRUE(t.S().RunFamily(kObjSkipLog, TVekScript::CommandCode("lk"), words, nullptr));
  ASSERT_EQ(t.S().ReadLogLocked, 1);
  t.S().PlayMode = kPlayLogSkip;
  t.StepTo(2);
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);
  t.StepTo(5);
  EXPECT_EQ(t.Read().GetMark("main.s@@top"), 4);  // nothing marked while locked
  ErrorFlag() = 0;
  ClearErrorLog();
}

// Runs one statement of an object family, as the dispatcher would.
void Family(TLogRun& t, uint8_t kind, std::string_view utf8Statement) {
  TWordList words;
  ASSERT_TRUE(SplitWords(words, Utf8ToSjis(utf8Statement), ','));
  ASSERT_TRUE(t.S().RunFamily(kind, TVekScript::CommandCode(words[0]), words, nullptr))
      << utf8Statement;
  EXPECT_EQ(ErrorFlag(), 0) << utf8Statement;
}

TEST(ReadTextLog, LlogCommands) {
  TLogRun t;
  t.Start(kLines);
  const uint8_t f = kObjSkipLog;
  Family(t, f, "\\s,\"Main.s@@TOP\",7");
  EXPECT_EQ(t.Read().GetMark("main.s@@top"), 7);
  Family(t, f, "\\s,\"main.s@@top\",2");  // forced
  Family(t, f, "\\g,\"MAIN.S@@TOP\"");
  EXPECT_EQ(t.r.Int("ResultInt"), 2);
  Family(t, f, "\\g,\"other\"");
  EXPECT_EQ(t.r.Int("ResultInt"), -1);
  Family(t, f, "\\lk,2");
  EXPECT_EQ(t.S().ReadLogLocked, 0);
  Family(t, f, "\\lk,1");
  EXPECT_EQ(t.S().ReadLogLocked, 1);
  Family(t, f, "\\i");
  EXPECT_EQ(t.S().ReadLogLocked, 0);
  Family(t, f, "\\cc");
  EXPECT_EQ(t.Read().Count(), 0u);
  TWordList words;
  SplitWords(words, "\\x", ',');
  EXPECT_FALSE(t.S().RunFamily(kObjSkipLog, TVekScript::CommandCode("x"), words, nullptr));
}

TEST(FileUseLog, FilteredOpeningsAreCountedOutsideTheSystemFolder) {
  TLogRun t;
  t.r.Game().WriteLoose("cg_a.png", "x");
  t.r.Game().WriteLoose("bg_b.png", "x");
  t.r.Game().WriteLoose("system\\cg_c.png", "x");
  t.Start(kLines);
  const uint8_t f = kObjFileLog;
  Family(t, f, "\\a,\"CG_\"");
  EXPECT_EQ(t.S().FileLogFilters[0], "cg_");
  Family(t, f, "\\g,\"cg_a.png\"");
  EXPECT_EQ(t.r.Int("ResultInt"), -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(OpenDataFile("cg_a.png"), nullptr);
    EXPECT_NE(OpenDataFile("system\\cg_c.png"), nullptr);
    EXPECT_NE(OpenDataFile("bg_b.png"), nullptr);
  }
  Family(t, f, "\\g,\"CG_A.PNG\"");
  EXPECT_EQ(t.r.Int("ResultInt"), 3);
  EXPECT_EQ(t.Files().GetMark("system\\cg_c.png"), -1);
  EXPECT_EQ(t.Files().GetMark("bg_b.png"), -1);

  Family(t, f, "\\lk,1");
  OpenDataFile("cg_a.png");
  EXPECT_EQ(t.Files().GetMark("cg_a.png"), 3);
  Family(t, f, "\\lk,0");
  t.Files().SetMark("cg_a.png", 0xFFFFFF, true);
  OpenDataFile("cg_a.png");
  EXPECT_EQ(t.Files().GetMark("cg_a.png"), 0xFFFFFF);  // the count stops there

  Family(t, f, "\\d,\"CG_\"");  // filters are matched exactly: nothing removed
  EXPECT_EQ(t.S().FileLogFilters[0], "cg_");
  Family(t, f, "\\d,\"cg_\"");
  EXPECT_EQ(t.S().FileLogFilters[0], "");
  Family(t, f, "\\s,\"bg_b.png\",9");
  EXPECT_EQ(t.Files().GetMark("bg_b.png"), 9);
  Family(t, f, "\\cc");
  EXPECT_EQ(t.Files().Count(), 0u);
}

TEST(FileUseLog, FiltersAreCutToFifteenBytesOnACharacterBoundary) {
  TLogRun t;
  t.Start(kLines);
  const uint8_t f = kObjFileLog;
  Family(t, f, "\\a,\"ABCDEFGHIJKLMNOPQ\"");
  Family(t, f, "\\a,\"あいうえおかきくけこさしすせそ\"");
  EXPECT_EQ(t.S().FileLogFilters[0], "abcdefghijklmno");
  EXPECT_EQ(t.S().FileLogFilters[1], Utf8ToSjis("あいうえおかき"));
  for (int i = 2; i < TVekScript::kFileLogFilters; ++i) Family(t, f, "\\a,\"x\"");
  Family(t, f, "\\a,\"full\"");  // no empty slot left: nothing happens
  EXPECT_EQ(t.S().FileLogFilters[63], "x");
  Family(t, f, "\\lk,1");
  Family(t, f, "\\i");
  EXPECT_EQ(t.S().FileLogLocked, 0);
  for (const std::string& slot : t.S().FileLogFilters) EXPECT_EQ(slot, "");
}

}  // namespace
}  // namespace vek
