// The text editor's model: its settings record, the backup text, the status line,
// text files in their own encodings and the wallpaper.
#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "foundation/ErrorLogLib.h"
#include "foundation/uFileStream.h"
#include "platform/Display.h"
#include "platform/FormsActing.h"
#include "platform/Sjis.h"
#include "screens/TextEditor.h"
#include "tests/screens/ScreenTestKit.h"

using namespace vek;
using namespace vek::test;
namespace fs = std::filesystem;

namespace {

std::string U(const char8_t* utf8) {
  return Sjis(utf8);
}

std::string ReadFile(const fs::path& path) {
  std::string bytes;
  (void)ReadWholeFile(path, bytes);  // a missing file reads as empty
  return bytes;
}

// A game folder with its "GameData\System\" and the modal boxes recorded; the
// pickers are answered with the words queued for them, as a player would.
class TEditorGame {
 public:
  TEditorGame() {
    fs::create_directories(Folder() / "GameData" / "System");
    boxes.OtherForm = [this](TForm& form) {
      RunFormByActions(
          form,
          [this](TFormAction& a) {
            if (answers.empty()) return false;
            const std::string w = answers.front();
            answers.pop_front();
            EXPECT_TRUE(ParseFormAction(w, a)) << w;
            return true;
          },
          [](std::string_view) {});
      if (afterPicker) afterPicker();
    };
  }
  const fs::path& Folder() const { return game.Folder(); }
  fs::path System(const char* name) const { return Folder() / "GameData" / "System" / name; }
  TTestGame game;
  TRecordedBoxes boxes;
  std::deque<std::string> answers;  // UTF-8 action words
  std::function<void()> afterPicker;
};

// Text typed into the memo as its view types it: the view first writes every break as
// CR LF and every character in its one Shift-JIS form, then the edit is reported.
void TypeInMemo(TTextEditor& editor, int32_t caret, std::string_view sjis) {
  std::string text = BreaksToLf(Utf8ToSjis(SjisToUtf8(BreaksToLf(editor.Memo1))));
  const size_t at = SjisOffsetOfChar(text, caret);
  text.insert(at, BreaksToLf(sjis));
  editor.Memo1 = BreaksToCrLf(text);
  editor.Memo1Caret = SjisCharsBefore(text, at + BreaksToLf(sjis).size());
  editor.MemoEdited();
}

// Shows the editor as the shell does, doing something while it is up.
void ShowEditor(TTextEditor& editor, TRecordedBoxes& boxes, std::function<void()> whileUp) {
  auto others = boxes.OtherForm;
  boxes.OtherForm = [&](TForm& form) {
    if (&form != static_cast<TForm*>(&editor)) return others(form);
    if (whileUp) whileUp();
    editor.N2Click();
  };
  editor.PrepareShow();
  editor.ShowModal();
  editor.FinishShow();
  boxes.OtherForm = others;
}

// A display that records what the editor copies onto it.
class TRecordingDisplay : public TDisplayDevice {
 public:
  bool ModeExists(int32_t, int32_t, int32_t) override { return true; }
  bool SetFullScreen(int32_t, int32_t, int32_t) override { return true; }
  bool SetWindowed(int32_t, int32_t) override { return true; }
  bool IsFullScreen() const override { return false; }
  bool Lock(TBackBufferDesc&) override { return false; }
  void Unlock() override {}
  bool Restore() override { return true; }
  void Present() override { ++presents; }
  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    copies.push_back({x, y, width, height, pixels[0],
                      pixels[static_cast<size_t>(height - 1) * stride + width - 1]});
  }
  void DrawText(int32_t, int32_t, std::string_view, uint32_t, uint32_t) override {}
  const std::vector<uint32_t>& PresentedFrame(int32_t& w, int32_t& h) const override {
    w = h = 0;
    return none;
  }
  struct Copy {
    int32_t x, y, w, h;
    uint32_t first, last;
  };
  std::vector<Copy> copies;
  int presents = 0;
  std::vector<uint32_t> none;
};

}  // namespace

// ---------------------------------------------------------------- the record

TEST(TextEditorRecord, FieldsSitAtTheirOffsetsAndComeBack) {
  TTextEditorRecord r;
  r.FileName = U(u8"/home/mio/手紙.txt");
  r.BackColor = 0x00332211;
  r.FontName = U(u8"IPAゴシック");
  r.FontColor = 0x02F0E0D0;
  r.FontSize = -9;
  const std::string bytes = r.Encode();
  ASSERT_EQ(bytes.size(), 276u);
  auto u8at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  EXPECT_EQ(u8at(0), r.FileName.size());
  EXPECT_EQ(bytes.substr(1, r.FileName.size()), r.FileName);
  for (size_t i = 1 + r.FileName.size(); i < 132; ++i) EXPECT_EQ(u8at(i), 0) << i;
  EXPECT_EQ(bytes.substr(132, 4), std::string("\x11\x22\x33\x00", 4));
  EXPECT_EQ(u8at(136), r.FontName.size());
  EXPECT_EQ(bytes.substr(137, r.FontName.size()), r.FontName);
  for (size_t i = 137 + r.FontName.size(); i < 268; ++i) EXPECT_EQ(u8at(i), 0) << i;
  EXPECT_EQ(bytes.substr(268, 4), std::string("\xD0\xE0\xF0\x02", 4));
  EXPECT_EQ(bytes.substr(272, 4), std::string("\xF7\xFF\xFF\xFF", 4));

  const TTextEditorRecord back = TTextEditorRecord::Decode(bytes + "trailing bytes are not read");
  EXPECT_EQ(back.FileName, r.FileName);
  EXPECT_EQ(back.BackColor, r.BackColor);
  EXPECT_EQ(back.FontName, r.FontName);
  EXPECT_EQ(back.FontColor, r.FontColor);
  EXPECT_EQ(back.FontSize, r.FontSize);
}

TEST(TextEditorRecord, ShortOrDamagedRecordsStayInside) {
  const TTextEditorRecord defaults;
  EXPECT_EQ(defaults.FileName, "");
  EXPECT_EQ(defaults.BackColor, 0x02000000u);
  EXPECT_EQ(defaults.FontName, U(u8"ＭＳ ゴシック"));
  EXPECT_EQ(defaults.FontColor, 0x02FFFFFFu);
  EXPECT_EQ(defaults.FontSize, 12);

  for (size_t size : {0u, 100u, 275u}) {
    const TTextEditorRecord r = TTextEditorRecord::Decode(std::string(size, '\x05'));
    EXPECT_EQ(r.FileName, defaults.FileName) << size;
    EXPECT_EQ(r.FontName, defaults.FontName) << size;
    EXPECT_EQ(r.FontSize, defaults.FontSize) << size;
  }

  // Length bytes of 200 read as 128: the texts end at their fields' ends.
  std::string bytes(276, 'a');
  bytes[0] = static_cast<char>(200);
  bytes[136] = static_cast<char>(200);
  bytes[1 + 127] = '\x82';  // a lead byte whose trail would lie outside the field
  const TTextEditorRecord r = TTextEditorRecord::Decode(bytes);
  EXPECT_EQ(r.FileName, std::string(127, 'a'));
  EXPECT_EQ(r.FontName, std::string(128, 'a'));
}

TEST(TextEditorRecord, LongTextsAreCutBetweenCharacters) {
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(128, 'a'), 128},
      {std::string(200, 'a'), 128},
      {std::string(127, 'a') + U(u8"あ"), 127},  // the pair would straddle the end
      {std::string(126, 'a') + U(u8"あ") + "b", 128},
  };
  for (const auto& c : cases) {
    TTextEditorRecord r;
    r.FileName = c.text;
    r.FontName = c.text;
    const TTextEditorRecord back = TTextEditorRecord::Decode(r.Encode());
    EXPECT_EQ(back.FileName, c.text.substr(0, c.kept));
    EXPECT_EQ(back.FontName, c.text.substr(0, c.kept));
  }
}

// ---------------------------------------------------------------- settings between runs

TEST(TextEditorSettings, ReadBackFromWhereTheyAreWritten) {
  TEditorGame g;
  const fs::path file = g.Folder() / "letter.txt";
  {
    TTextEditor editor;
    EXPECT_EQ(editor.FontName, U(u8"ＭＳ ゴシック"));
    editor.FontName = U(u8"IPAゴシック");
    editor.FontSize = 20;
    editor.FontColor = 0x000080FF;
    editor.BackColor = 0x00402010;
    editor.CurrentFile = file;
  }
  EXPECT_EQ(ReadFile(g.System("editor_data.dat")).size(), 276u);
  TTextEditor again;
  EXPECT_EQ(again.FontName, U(u8"IPAゴシック"));
  EXPECT_EQ(again.FontSize, 20);
  EXPECT_EQ(again.FontColor, 0x000080FFu);
  EXPECT_EQ(again.BackColor, 0x00402010u);
  EXPECT_EQ(again.CurrentFile, file);
  EXPECT_TRUE(again.CurrentFileWhole);
  EXPECT_EQ(again.StatusBar1[0], Utf8ToSjis(file.string()));
}

TEST(TextEditorSettings, TheOlderPlaceIsReadOnlyWhenItsMarkerExists) {
  TTextEditorRecord legacy;
  legacy.FontSize = 30;
  TTextEditorRecord current;
  current.FontSize = 40;
  const struct {
    const char* name;
    std::string current;  // "GameData\System\editor_data.dat", empty: absent
    bool marker;
    std::string legacy;  // "System\TextEditor\editor_data.dat", empty: absent
    int32_t size;
  } cases[] = {
      {"where it is written", current.Encode(), true, legacy.Encode(), 40},
      {"written one too short, marker", current.Encode().substr(0, 200), true, legacy.Encode(), 30},
      {"no written one, marker", "", true, legacy.Encode(), 30},
      {"no written one, no marker", "", false, legacy.Encode(), 12},
      {"marker, older one too short", "", true, legacy.Encode().substr(0, 275), 12},
  };
  for (const auto& c : cases) {
    TEditorGame g;
    if (!c.current.empty()) g.game.WriteLoose("GameData\\System\\editor_data.dat", c.current);
    if (c.marker) g.game.WriteLoose("SaveData\\System\\Editor\\editor_data.dat", "");
    if (!c.legacy.empty()) g.game.WriteLoose("System\\TextEditor\\editor_data.dat", c.legacy);
    TTextEditor editor;
    EXPECT_EQ(editor.FontSize, c.size) << c.name;
  }
}

// The whole path serves the session; only the record is cut, and a name that may have
// been cut is never written to.
TEST(TextEditorSettings, ALongFileNameIsWholeForTheSessionAndNeverWrittenCut) {
  TEditorGame g;
  const fs::path folder = g.Folder() / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(folder);
  const fs::path file = folder / "a-letter-with-a-long-name.txt";
  ASSERT_GT(file.string().size(), 128u);
  {
    TTextEditor editor;
    editor.CurrentFile = file;
    editor.Memo1 = "first";
    editor.Save1Click();
    EXPECT_EQ(ReadFile(file), "first");
    EXPECT_TRUE(g.boxes.Shown.empty());
    editor.UpdateStatus();
    EXPECT_EQ(editor.StatusBar1[0], file.string());
  }
  const std::string stored =
      TTextEditorRecord::Decode(ReadFile(g.System("editor_data.dat"))).FileName;
  EXPECT_EQ(stored, file.string().substr(0, 128));

  TTextEditor next;
  EXPECT_EQ(next.CurrentFile, fs::path(stored));
  EXPECT_FALSE(next.CurrentFileWhole);
  next.Memo1 = "second";
  next.Save1Click();  // asks for a name instead; the picker is closed without one
  EXPECT_EQ(g.boxes.Shown.back(), "form:保存");
  EXPECT_FALSE(fs::is_regular_file(stored));
  EXPECT_EQ(ReadFile(file), "first");
}

// ---------------------------------------------------------------- the backup text

TEST(TextEditorBackup, TextSurvivesClosingShowingAgainAndARestart) {
  TEditorGame g;
  const std::string typed = U(u8"灯台の灯り\r\n二行目");  // as the memo writes breaks
  {
    TTextEditor editor;
    EXPECT_EQ(editor.Memo1, "");  // no backup yet: the text stays as it was
    ShowEditor(editor, g.boxes, [&] { editor.Memo1 = typed; });
    EXPECT_EQ(ReadFile(g.System("editor_backup.txt")), typed);
    editor.Memo1 = "changed behind the editor's back";
    ShowEditor(editor, g.boxes, [&] { EXPECT_EQ(editor.Memo1, typed); });
  }
  TTextEditor restarted;
  ShowEditor(restarted, g.boxes, [&] { EXPECT_EQ(restarted.Memo1, typed); });
  EXPECT_EQ(g.boxes.Shown, std::vector<std::string>(3, "form:TextEditor"));
}

// Text that Shift-JIS cannot hold makes the backup UTF-8 after a byte-order mark; all
// other text keeps the backup Shift-JIS, as earlier backups are.
TEST(TextEditorBackup, CharactersWithoutShiftJisSurviveTheBackup) {
  TEditorGame g;
  const fs::path file = g.Folder() / "cafe.txt";
  ASSERT_TRUE(WriteWholeFile(file, "caf\xC3\xA9 \xE3\x81\x82\n"));
  {
    TTextEditor editor;
    ShowEditor(editor, g.boxes, [&] {
      g.answers = {"type FileName " + file.string(), "click 開く"};
      editor.Open1Click();
      TypeInMemo(editor, 1 << 20, U(u8"い"));
    });
    EXPECT_TRUE(editor.TextKept());
    EXPECT_EQ(ReadFile(g.System("editor_backup.txt")),
              "\xEF\xBB\xBF"
              "caf\xC3\xA9 \xE3\x81\x82\r\n\xE3\x81\x84");
    ShowEditor(editor, g.boxes, [&] { EXPECT_EQ(editor.Memo1, U(u8"caf? あ\r\nい")); });
  }
  TTextEditor restarted;
  ShowEditor(restarted, g.boxes, [&] {
    TypeInMemo(restarted, 0, "A ");
    restarted.Save1Click();  // to the file the record names, in its own encoding
  });
  EXPECT_EQ(ReadFile(file), "A caf\xC3\xA9 \xE3\x81\x82\n\xE3\x81\x84");
  ShowEditor(restarted, g.boxes, [&] { restarted.Memo1 = U(u8"灯台"); });
  EXPECT_EQ(ReadFile(g.System("editor_backup.txt")), U(u8"灯台"));
}

TEST(TextEditorBackup, BackupAndRecordReplaceTheirFilesWhole) {
  TEditorGame g;
  g.game.WriteLoose("GameData\\System\\editor_backup.txt", "old text");
  TTextEditorRecord oldRecord;
  oldRecord.FontSize = 9;
  g.game.WriteLoose("GameData\\System\\editor_data.dat", oldRecord.Encode());
  std::vector<std::string> seen;
  auto hook = OverrideBeforeReplaceHook([&](const fs::path& target) {
    // The new bytes are on the disk beside it; the old file is still whole.
    seen.push_back(target.filename().string() + ":" + std::to_string(ReadFile(target).size()));
  });
  {
    TTextEditor editor;
    // Both change: a file whose bytes stay is not written at all.
    ShowEditor(editor, g.boxes, [&] {
      editor.Memo1 = "new, longer text";
      editor.FontSize = 10;
    });
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"editor_backup.txt:8", "editor_data.dat:276"}));
  EXPECT_EQ(ReadFile(g.System("editor_backup.txt")), "new, longer text");
}

TEST(TextEditorBackup, AFailedWriteNamesItsFileInTheErrorLog) {
  // A folder where each file should be: nothing is written, each failure is logged with
  // the file's name, and the game is not stopped for it.
  TEditorGame g;
  fs::create_directories(g.System("editor_backup.txt"));
  fs::create_directories(g.System("editor_data.dat"));
  ClearErrorLog();
  {
    TTextEditor editor;
    ShowEditor(editor, g.boxes, [&] { editor.Memo1 = "text"; });
  }
  const std::string cannot = Sjis(u8"ファイルに書き込めません：");
  EXPECT_EQ(ErrorList().Lines(),
            (std::vector<std::string>{cannot + "GameData\\System\\editor_backup.txt",
                                      cannot + "GameData\\System\\editor_data.dat"}));
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_TRUE(fs::is_directory(g.System("editor_backup.txt")));
  ClearErrorLog();
  TTextEditor editor;
  ShowEditor(editor, g.boxes, nullptr);
  EXPECT_FALSE(editor.TextKept());
  fs::remove(g.System("editor_backup.txt"));
  ShowEditor(editor, g.boxes, nullptr);
  EXPECT_TRUE(editor.TextKept());
  ClearErrorLog();
}

// ---------------------------------------------------------------- the status line

TEST(TextEditorStatus, CaretColumnAndLineInCharacters) {
  const struct {
    const char8_t* text;
    int32_t caret;
    const char8_t* want;
  } cases[] = {
      {u8"ab\ncdef", 5, u8"2 列 , 1 行"},
      {u8"ab\r\ncdef", 5, u8"2 列 , 1 行"},  // a line break is one character
      {u8"ab\rcd", 5, u8"2 列 , 1 行"},
      {u8"あいう\nえおか", 6, u8"2 列 , 1 行"},  // two-byte characters count once
      {u8"aあ\n\nxy", 0, u8"0 列 , 0 行"},
      {u8"aあ\n\nxy", 2, u8"2 列 , 0 行"},
      {u8"aあ\n\nxy", 4, u8"0 列 , 2 行"},
      {u8"aあ\n\nxy", 99, u8"2 列 , 2 行"},  // past the end: at the end
  };
  TEditorGame g;
  TTextEditor editor;
  EXPECT_EQ(editor.StatusBar1[0], U(u8"新規"));
  EXPECT_EQ(editor.StatusBar1[1], U(u8"0 列 , 0 行"));
  for (const auto& c : cases) {
    editor.Memo1 = U(c.text);
    editor.Memo1Caret = c.caret;
    editor.UpdateStatus();
    EXPECT_EQ(SjisToUtf8(editor.StatusBar1[1]), reinterpret_cast<const char*>(c.want))
        << reinterpret_cast<const char*>(c.text) << " @" << c.caret;
  }
  EXPECT_EQ(editor.StatusWidths[1], TTextEditor::kCaretPanel);
  EXPECT_EQ(editor.StatusWidths[0], editor.Width() - TTextEditor::kCaretPanel);
}

TEST(TextEditorNew, AsksFirstAndClearsOnlyOnYes) {
  TEditorGame g;
  TTextEditor editor;
  editor.Memo1 = "keep me";
  editor.Memo1Caret = 3;
  editor.CurrentFile = g.Folder() / "kept.txt";
  g.boxes.Answers = {false, true};
  editor.N1Click();
  EXPECT_EQ(editor.Memo1, "keep me");
  EXPECT_EQ(editor.CurrentFile, g.Folder() / "kept.txt");
  editor.N1Click();
  EXPECT_EQ(editor.Memo1, "");
  EXPECT_EQ(editor.Memo1Caret, 0);
  EXPECT_TRUE(editor.CurrentFile.empty());
  const std::string question = "yesno:" + std::string("現在編集中の内容が消えますが宜しいですか？");
  EXPECT_EQ(g.boxes.Shown, (std::vector<std::string>{question, question}));
  editor.UpdateStatus();
  EXPECT_EQ(editor.StatusBar1[0], U(u8"新規"));
}

// ---------------------------------------------------------------- the file menu

TEST(TextEditorFileMenu, SavingANewTextAsksForAName) {
  TEditorGame g;
  TTextEditor editor;
  editor.CurrentFile = g.Folder() / "old.txt";
  editor.Memo1 = "old";
  editor.N1Click();  // answered yes
  editor.Memo1 = U(u8"新しい手紙\r\n");
  const fs::path chosen = g.Folder() / "letter";
  g.answers = {"type FileName " + chosen.string(), "click 保存"};
  editor.Save1Click();
  EXPECT_EQ(g.boxes.Shown.back(), "form:保存");
  EXPECT_EQ(editor.CurrentFile, g.Folder() / "letter.txt");  // the default extension
  EXPECT_EQ(ReadFile(g.Folder() / "letter.txt"), U(u8"新しい手紙\r\n"));
  EXPECT_FALSE(fs::exists(g.Folder() / "old.txt"));
  EXPECT_EQ(editor.StatusBar1[0], (g.Folder() / "letter.txt").string());

  // The name is current now: the next save asks nothing.
  const size_t shown = g.boxes.Shown.size();
  editor.Memo1 += "PS";
  editor.Save1Click();
  EXPECT_EQ(g.boxes.Shown.size(), shown);
  EXPECT_EQ(ReadFile(g.Folder() / "letter.txt"), U(u8"新しい手紙\r\nPS"));
}

TEST(TextEditorFileMenu, AFailedSaveSaysSoAndStillTakesTheName) {
  TEditorGame g;
  TTextEditor editor;
  editor.Memo1 = "text";
  const fs::path nowhere = g.Folder() / "no-such-folder" / "x.txt";
  g.answers = {"type FileName " + nowhere.string(), "click 保存"};
  editor.SaveAs1Click();
  EXPECT_EQ(g.boxes.Shown.back(), "ok:ファイルのオープンに失敗しました");
  EXPECT_EQ(editor.CurrentFile, nowhere);
  EXPECT_EQ(editor.Memo1, "text");
  // A cancelled picker changes nothing at all.
  g.answers = {"click キャンセル"};
  editor.SaveAs1Click();
  EXPECT_EQ(editor.CurrentFile, nowhere);
}

TEST(TextEditorFileMenu, OpenReadsTheFileAndAFailedOpenKeepsEverything) {
  TEditorGame g;
  const fs::path file = g.Folder() / "diary.txt";
  ASSERT_TRUE(WriteWholeFile(file, U(u8"一日目\r\n二日目")));
  TTextEditor editor;
  editor.Memo1 = "typed before";
  g.answers = {"type FileName " + file.string(), "click 開く"};
  // The file goes between the choosing and the reading.
  g.afterPicker = [&] { fs::remove(file); };
  editor.Open1Click();
  EXPECT_EQ(g.boxes.Shown.back(), "ok:ファイルのオープンに失敗しました");
  EXPECT_EQ(editor.Memo1, "typed before");
  EXPECT_TRUE(editor.CurrentFile.empty());

  g.afterPicker = nullptr;
  ASSERT_TRUE(WriteWholeFile(file, U(u8"一日目\r\n二日目")));
  g.answers = {"type FileName " + file.string(), "click 開く"};
  editor.Memo1Caret = 5;
  editor.Open1Click();
  EXPECT_EQ(g.boxes.Shown.back(), "form:開く");
  EXPECT_EQ(editor.Memo1, U(u8"一日目\r\n二日目"));
  EXPECT_EQ(editor.Memo1Caret, 0);
  EXPECT_EQ(editor.CurrentFile, file);
  EXPECT_EQ(editor.StatusBar1[0], file.string());
  EXPECT_EQ(editor.StatusBar1[1], U(u8"0 列 , 0 行"));
}

// A UTF-8 file with LF breaks is written back as UTF-8 with LF breaks, the player's
// lines included; one that does not read whole opens with a warning.
TEST(TextEditorFileMenu, FilesAreSavedInTheEncodingTheyCameIn) {
  TEditorGame g;
  const fs::path file = g.Folder() / "utf8.txt";
  const std::string utf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\n";
  ASSERT_TRUE(WriteWholeFile(file, utf8));
  TTextEditor editor;
  g.answers = {"type FileName " + file.string(), "click 開く"};
  editor.Open1Click();
  EXPECT_EQ(editor.CurrentFormat.Encoding, TTextEncoding::Utf8);
  editor.Memo1 = U(u8"あいうえお\r\nかき\r\n");  // as the memo writes an edit
  editor.Save1Click();
  EXPECT_EQ(ReadFile(file), utf8 + "\xE3\x81\x8B\xE3\x81\x8D\n");

  const fs::path bad = g.Folder() / "bad.txt";
  ASSERT_TRUE(WriteWholeFile(bad, "ok\x85\x40"));
  TTextEditor other;  // its picker starts with no name typed
  g.answers = {"type FileName " + bad.string(), "click 開く"};
  other.Open1Click();
  EXPECT_EQ(other.Memo1, "ok?");
  EXPECT_EQ(g.boxes.Shown.back(), "ok:表示できない文字を「?」に置き換えました");
  EXPECT_EQ(other.CurrentFile, bad);
}

// A file named only by the record keeps the encoding it has on disk.
TEST(TextEditorFileMenu, AFileNamedByTheRecordKeepsItsEncoding) {
  TEditorGame g;
  const fs::path file = g.Folder() / "kept.txt";
  ASSERT_TRUE(WriteWholeFile(file,
                             "\xEF\xBB\xBF"
                             "a\n"));
  {
    TTextEditor editor;
    editor.CurrentFile = file;
  }
  TTextEditor next;
  ASSERT_EQ(next.CurrentFile, file);
  next.Memo1 = U(u8"あ\r\nb");
  next.Save1Click();
  EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF\xE3\x81\x82\nb");
}

// A link is written through: the file it names is the one edited, and stays a link.
TEST(TextEditorFileMenu, ALinkIsWrittenThrough) {
  TEditorGame g;
  const fs::path target = g.Folder() / "real.txt", link = g.Folder() / "link.txt";
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  fs::create_symlink(target, link);
  TTextEditor editor;
  editor.CurrentFile = link;
  editor.Memo1 = "new";
  editor.Save1Click();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(TextEditorFormatMenu, FontAndBackgroundFromTheirPickers) {
  TEditorGame g;
  TTextEditor editor;
  // The font picker starts from the memo's font; its size list holds 12 at row 4.
  g.answers = {"choose SizeBox 6", "click OK"};
  editor.N3Click();
  EXPECT_EQ(g.boxes.Shown.back(), "form:フォント");
  EXPECT_EQ(editor.FontSize, 16);
  EXPECT_EQ(editor.FontName, U(u8"ＭＳ ゴシック"));
  EXPECT_EQ(editor.FontColor, 0x00FFFFFFu);
  g.answers = {"set Red 16", "set Green 32", "set Blue 48", "click OK"};
  editor.N4Click();
  EXPECT_EQ(g.boxes.Shown.back(), "form:色の設定");
  EXPECT_EQ(editor.BackColor, 0x00302010u);
  EXPECT_EQ(editor.Look().BackRgb, 0x102030u);
  // Cancelled pickers leave the memo's look as it is.
  g.answers = {"click キャンセル"};
  editor.N3Click();
  g.answers = {"set Red 255", "click キャンセル"};
  editor.N4Click();
  EXPECT_EQ(editor.FontSize, 16);
  EXPECT_EQ(editor.BackColor, 0x00302010u);
}

// ---------------------------------------------------------------- encodings

TEST(TextEditorFiles, EachFileComesBackInItsOwnEncoding) {
  const std::string sjis = U(u8"灯台守の手紙");
  const std::string utf8 =
      "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A";  // あいうえお
  const std::string kana = U(u8"あいうえお");
  const std::string emoji = "\xF0\x9F\x8C\x8A";  // no Shift-JIS form
  using enum TLineBreaks;
  const struct {
    const char* name;
    std::string bytes;
    TTextEncoding encoding;
    TLineBreaks breaks;
    bool bom, replaced;
    std::string text;  // Shift-JIS, as the memo holds it
  } cases[] = {
      {"Shift-JIS, CR LF", sjis + "\r\n" + sjis + "\r\n", TTextEncoding::ShiftJis, CrLf, false,
       false, sjis + "\r\n" + sjis + "\r\n"},
      {"Shift-JIS, LF", sjis + "\n", TTextEncoding::ShiftJis, Lf, false, false, sjis + "\n"},
      {"Shift-JIS, mixed breaks", "a\r\nb\nc\rd", TTextEncoding::ShiftJis, AsTheyStand, false,
       false, "a\r\nb\nc\rd"},
      {"UTF-8, LF", utf8 + "\n", TTextEncoding::Utf8, Lf, false, false, kana + "\n"},
      {"UTF-8 with a mark, CR LF", "\xEF\xBB\xBF" + utf8 + "\r\n", TTextEncoding::Utf8, CrLf, true,
       false, kana + "\r\n"},
      {"UTF-8 that also reads as Shift-JIS pairs", "\xE3\x81\x82\xE3\x81\x84", TTextEncoding::Utf8,
       CrLf, false, false, U(u8"あい")},
      {"UTF-8 beyond Shift-JIS", utf8 + emoji, TTextEncoding::Utf8, CrLf, false, true, kana + "?"},
      {"neither",
       "ab\x85\x40"
       "cd\xFF",
       TTextEncoding::ShiftJis, CrLf, false, true, "ab?cd?"},
  };
  std::string unused;
  ASSERT_FALSE(TrySjisToUtf8(utf8, unused));  // not Shift-JIS by chance
  for (const auto& c : cases) {
    const TTextFile f = DecodeTextFile(c.bytes);
    EXPECT_EQ(f.Encoding, c.encoding) << c.name;
    EXPECT_EQ(f.Breaks, c.breaks) << c.name;
    EXPECT_EQ(f.Bom, c.bom) << c.name;
    EXPECT_EQ(f.Replaced, c.replaced) << c.name;
    EXPECT_EQ(f.Text, c.text) << c.name;
    // Every file comes back byte for byte, characters shown as "?" included.
    size_t lost = 1;
    EXPECT_EQ(EncodeTextFile(f.Text, f, &lost), c.bytes) << c.name;
    EXPECT_EQ(lost, 0u) << c.name;
  }
}

// What the player sees of a file comes back whole: saved unedited a file is the same
// bytes, and text typed at its start and its end leaves the rest as it came.
TEST(TextEditorFiles, AFileComesBackAsItCameWithOrWithoutEdits) {
  const struct {
    const char* name;
    std::string bytes;
    const char* shown;  // UTF-8, as the memo shows it
  } cases[] = {
      {"Shift-JIS, CR LF", U(u8"灯台\r\n守"), "灯台\r\n守"},
      {"UTF-8 beyond Shift-JIS", "caf\xC3\xA9", "caf?"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF\xE3\x81\x82\xC3\xA9\n", "あ?\n"},
      {"UTF-8 look-alike", "\xE3\x81\x82\xE2\x80\x96", "あ∥"},  // U+2016 shown as U+2225
      {"LF", "one\ntwo\n", "one\ntwo\n"},
      {"CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"mixed breaks", "a\nb\r\nc\rd\n", "a\nb\r\nc\rd\n"},
      {"empty", "", ""},
      {"no break at the end", U(u8"終わり"), "終わり"},
      {"bad bytes", "ab\x85\x40\xFF\n\x82", "ab??\n?"},
      {"a code with a twin", "\x87\x90\xEE\xEF", "≒ⅰ"},  // written back in its own form
  };
  for (const auto& c : cases) {
    TEditorGame g;
    const fs::path file = g.Folder() / "file.txt";
    ASSERT_TRUE(WriteWholeFile(file, c.bytes));
    TTextEditor editor;
    g.answers = {"type FileName " + file.string(), "click 開く"};
    editor.Open1Click();
    EXPECT_EQ(SjisToUtf8(editor.Memo1), c.shown) << c.name;
    editor.Save1Click();
    EXPECT_EQ(ReadFile(file), c.bytes) << c.name;

    TypeInMemo(editor, 0, "[");
    TypeInMemo(editor, 1 << 20, "]");
    editor.Save1Click();
    const size_t mark = c.bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    EXPECT_EQ(ReadFile(file), c.bytes.substr(0, mark) + "[" + c.bytes.substr(mark) + "]") << c.name;
    EXPECT_EQ(std::count(g.boxes.Shown.begin(), g.boxes.Shown.end(),
                         "ok:ファイルのオープンに失敗しました"),
              0)
        << c.name;
  }
}

// Kept characters follow each edit; an insertion beside a look-alike goes where the
// caret says, and a kept character inside an edited span goes with it.
TEST(TextEditorFiles, KeptCharactersFollowEachEdit) {
  const struct {
    const char* after;
    int32_t caret;
    std::vector<size_t> kept;  // indexes after the edit
  } cases[] = {
      {"caf?x", 5, {3}},    {"caf??", 5, {3}}, {"caf??", 4, {4}},  {"ca?", 2, {2}},
      {"caf", 3, {}},       {"xcaf?", 1, {4}}, {"caX", 3, {}},     {"caf?", 0, {3}},
      {"c\r\naf?", 2, {4}}, {"?caf?", 1, {4}}, {"?caf?", 99, {4}},
  };
  for (const auto& c : cases) {
    std::vector<TKeptChar> kept = {{3, "\xC3\xA9", TTextEncoding::Utf8}};
    FollowEdit(kept, "caf?", c.after, c.caret);
    std::vector<size_t> at;
    for (const auto& k : kept) at.push_back(k.Index);
    EXPECT_EQ(at, c.kept) << c.after << " @" << c.caret;
  }
  // Line breaks rewritten as CR LF and a character written in its twin's form are no edit.
  std::vector<TKeptChar> kept = {{1, "\n", TTextEncoding::ShiftJis},
                                 {3, "x", TTextEncoding::ShiftJis}};
  FollowEdit(kept, "a\n\xEE\xEF?", "a\r\n\xFA\x40?", 0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Index, 1u);
  EXPECT_EQ(kept[1].Index, 3u);
}

// A save that would turn a character into "?" asks first; no leaves the file alone.
TEST(TextEditorFiles, ASaveThatWouldReplaceACharacterAsksFirst) {
  // The text of a UTF-8 file is in the backup of an earlier run; the record names a
  // Shift-JIS file that is on the disk, or a file that is not there yet.
  for (bool onDisk : {true, false}) {
    for (bool yes : {false, true}) {
      TEditorGame g;
      const fs::path file = g.Folder() / "letter.txt";
      if (onDisk) {
        ASSERT_TRUE(WriteWholeFile(file, U(u8"古い手紙")));
      }
      g.game.WriteLoose("GameData\\System\\editor_backup.txt",
                        "\xEF\xBB\xBF"
                        "caf\xC3\xA9");
      {
        TTextEditor earlier;
        earlier.CurrentFile = file;
      }
      TTextEditor editor;
      ShowEditor(editor, g.boxes, [&] {
        EXPECT_EQ(editor.Memo1, "caf?");
        g.boxes.Answers = {yes};
        editor.Save1Click();
      });
      const std::string asked =
          "yesno:保存先の文字コードで表せない文字は「?」になります。保存しますか？";
      const auto& shown = g.boxes.Shown;
      const bool wasAsked = std::find(shown.begin(), shown.end(), asked) != shown.end();
      EXPECT_EQ(wasAsked, onDisk) << onDisk << yes;
      if (!onDisk) {  // a new file takes an encoding that holds the whole text
        EXPECT_EQ(ReadFile(file), "caf\xC3\xA9");
      } else {
        EXPECT_EQ(ReadFile(file), yes ? "caf?" : U(u8"古い手紙")) << yes;
      }
      EXPECT_EQ(std::count(shown.begin(), shown.end(), "ok:ファイルのオープンに失敗しました"), 0);
    }
  }
}

// The memo writes every break the player touches as CR LF; the file keeps its own.
TEST(TextEditorFiles, EditedBreaksAreWrittenInTheFilesOwn) {
  TTextFile lf = DecodeTextFile("one\ntwo\n");
  EXPECT_EQ(EncodeTextFile("one\r\ntwo\r\nthree", lf), "one\ntwo\nthree");
  TTextFile crlf = DecodeTextFile("one\r\n");
  EXPECT_EQ(EncodeTextFile("one\r\ntwo\nthree", crlf), "one\r\ntwo\r\nthree");
  TTextFile mixed = DecodeTextFile("a\nb\r\n");
  EXPECT_EQ(EncodeTextFile("a\nb\r\nc\r", mixed), "a\nb\r\nc\r");
  TTextFile utf8 = DecodeTextFile("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\n");
  EXPECT_EQ(EncodeTextFile(U(u8"あ\r\nい"), utf8), "\xE3\x81\x82\n\xE3\x81\x84");
}

// ---------------------------------------------------------------- the wallpaper and the look

TEST(TextEditorWallpaper, DrawnAtItsOwnSizeWhileShownOnly) {
  TEditorGame g;
  g.game.AddToArchive(
      0, "system\\editor\\wallpaper.bmp",
      tools::WriteBmp(
          tools::MakePicture(
              40, 30, [](int x, int y) { return x == 0 && y == 0 ? 0xFF102030u : 0xFF405060u; }),
          24));
  ASSERT_TRUE(g.game.Mount());
  TRecordingDisplay display;
  TTextEditor editor({[&] { return &display; }, nullptr});
  editor.DrawWallpaper();
  EXPECT_TRUE(display.copies.empty());
  ShowEditor(editor, g.boxes, [&] {
    ASSERT_EQ(display.copies.size(), 1u);  // drawn as the form is shown
    const auto& c = display.copies[0];
    EXPECT_EQ(std::tie(c.x, c.y, c.w, c.h), std::make_tuple(0, 0, 40, 30));
    EXPECT_EQ(c.first, 0xFF102030u);
    EXPECT_EQ(c.last, 0xFF405060u);
    editor.DrawWallpaper();  // and by the shell's presenting in the editor's mode
    EXPECT_EQ(display.copies.size(), 2u);
    EXPECT_EQ(display.presents, 2);
  });
  EXPECT_EQ(editor.Wallpaper(), nullptr);
  editor.DrawWallpaper();
  EXPECT_EQ(display.copies.size(), 2u);
}

TEST(TextEditorWallpaper, MissingOrDamagedWallpaperDrawsNothing) {
  for (bool damaged : {false, true}) {
    TEditorGame g;
    if (damaged) g.game.AddToArchive(0, "system\\editor\\wallpaper.bmp", "BM not a picture");
    g.game.AddToArchive(0, "other.txt", "x");
    ASSERT_TRUE(g.game.Mount());
    ClearErrorLog();
    TRecordingDisplay display;
    TTextEditor editor({[&] { return &display; }, nullptr});
    ShowEditor(editor, g.boxes, nullptr);
    EXPECT_TRUE(display.copies.empty()) << damaged;
    // Noted in the log, but the game is not stopped for it.
    EXPECT_EQ(ErrorList().Count(), damaged ? 1 : 0);
    EXPECT_EQ(ErrorFlag(), 0);
    ClearErrorLog();
  }
}

TEST(TextEditorLook, PointsAtNinetySixDotsAnInchAndColoursAsRgb) {
  TEditorGame g;
  TTextEditor editor;
  EXPECT_EQ(editor.Look().FontPixels, 16);
  EXPECT_EQ(editor.Look().TextRgb, 0xFFFFFFu);
  EXPECT_EQ(editor.Look().BackRgb, 0x000000u);
  EXPECT_EQ(editor.Look().FontName, U(u8"ＭＳ ゴシック"));
  editor.BackColor = 0x00332211;  // red 0x11, green 0x22, blue 0x33
  EXPECT_EQ(editor.Look().BackRgb, 0x112233u);
  EXPECT_EQ(RgbToPlatformColor(0x112233), 0x00332211u);
  for (int32_t points : {-12, 1 << 30}) {  // a damaged record's sizes stay in range
    editor.FontSize = points;
    EXPECT_GE(editor.Look().FontPixels, 0) << points;
    EXPECT_LE(editor.Look().FontPixels, 1000) << points;
  }
}
