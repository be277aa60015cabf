// Every control of the form layer under SDL's offscreen driver, driven through the
// modal loop by name and by the pointer, and the same form answered without a display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Forms.h"
#include "platform/PictureDecode.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

std::string U(const char8_t* s) {
  return Sjis(s);
}

// A form holding one of every control, counting each handler.
class TAllControls : public TForm {
 public:
  std::vector<std::string> rows{U(u8"一行目"), U(u8"二行目"), U(u8"三行目")};
  int32_t selected = -1;
  int32_t page = 0;
  bool showHidden = false;
  int32_t track = 5, scroll = 0, combo = 1;
  bool check = false;
  std::string field = "abc", password = "pw";
  std::string editor = U(u8"一行目\r\n二行目");
  int32_t caret = 0;
  bool editEnabled = true;
  uint32_t lastTick = 0;
  int32_t ticks = 0;
  std::vector<uint32_t> picture = std::vector<uint32_t>(32 * 32, 0xFFCC2020u);
  std::map<std::string, int32_t> calls;
  std::string edit1 = "e";
  bool edit1Unmappable = false;

  std::string Caption() const override { return U(u8"全部のコントロール"); }
  int32_t Width() const override { return 620; }
  int32_t Height() const override { return 520; }
  void Tick(uint32_t now) override {
    lastTick = now;
    ++ticks;
  }

  std::function<void()> Count(const char* what) {
    return [this, what] { ++calls[what]; };
  }

  void Draw(TFormUi& ui) override {
    if (ui.BeginMenuBar()) {
      if (ui.BeginMenu(U(u8"ファイル"))) {
        ui.MenuItem(U(u8"新規"), "Ctrl+N", Count("new"));
        ui.MenuItem(U(u8"終了"), "Ctrl+X", Count("quit"));
        ui.EndMenu();
      }
      ui.EndMenuBar();
    }
    ui.CtrlShortcut('N', Count("ctrl-n"));
    ui.CtrlShortcut('X', Count("ctrl-x"));
    if (ui.BeginTabs("Pages", page, Count("page"))) {
      if (ui.Tab(U(u8"一般"), 0)) {
        ui.ListBox("List1", rows, selected, 200, 90, Count("click"), Count("double"),
                   Count("empty"));
        ui.SameLine();
        ui.BeginScrollArea("Area1", 180, 90);
        for (int i = 0; i < 8; ++i) ui.Label(U(u8"スクロール") + std::to_string(i));
        ui.EndScrollArea();
        ui.SameLine();
        ui.ScrollBar("Scroll1", scroll, 100, true, 90, Count("scroll"));
        ui.PushWidth(200);
        ui.TrackBar("Track1", track, 0, 10, Count("track"));
        ui.SameLine();
        ui.ComboBox("Combo1", {U(u8"小"), U(u8"中"), U(u8"大")}, combo, Count("combo"));
        ui.PopWidth();
        ui.CheckBox("Check1", U(u8"ミュート"), check, Count("check"));
        ui.SameLine();
        ui.Image("Picture1", picture.data(), 32, 32, 32, 1, 48, 24);
        ui.SameLine();
        ui.ColorLabel(U(u8"赤い文字"), 0xC00000);
        ui.PushWidth(160);
        ui.TextField("Field1", field, false, Count("field"));
        ui.SameLine();
        ui.TextField("Password1", password, true, Count("password"));
        ui.PopWidth();
        ui.Edit(edit1, edit1Unmappable);
        ui.EndTab();
      }
      if (ui.Tab(U(u8"エディタ"), 1)) {
        ui.BeginDisabled(!editEnabled);
        ui.TextEditor("Memo1", editor, caret, {U(u8"IPAゴシック"), 18, 0x102040, 0xF0F0E0}, 0, 150,
                      Count("edit"), Count("caret"));
        ui.EndDisabled();
        ui.EndTab();
      }
      if (showHidden && ui.Tab(U(u8"隠し"), 2)) ui.EndTab();
      if (ui.Tab(U(u8"情報"), 3)) {
        ui.Memo({U(u8"情報の行")}, 300, 60);
        ui.EndTab();
      }
      ui.EndTabs();
    }
    ui.Bevel();
    ui.BeginDisabled(true);
    ui.Button(U(u8"無効"), Count("disabled"));
    ui.EndDisabled();
    ui.SameLine();
    ui.Button(
        "OK", [this] { Close(); }, true);
    ui.StatusBar({U(u8"新規"), U(u8"0 列 , 0 行")}, {200, 100});
  }
};

// The steps of a form, and no form stuck.
class TSteps : public TFormSteps {
 public:
  using TFormSteps::TFormSteps;
  ~TSteps() { EXPECT_FALSE(Stuck()); }
};

class FormsView : public ::testing::Test {
 protected:
  void TearDown() override { StopPlatform(); }
};

}  // namespace

// Values the model sets are shown and run no handler; the player's changes move the
// value in place and run the handler after the frame.
TEST_F(FormsView, EveryControlByName) {
  TManualClock clock(1000);
  auto clockScope = OverrideClock(&clock);
  TAllControls f;
  std::vector<std::string> shown;
  TSteps steps({
      [&](TFormSession& s) {
        EXPECT_EQ(s.Rows("List1"), f.rows);
        EXPECT_EQ(s.Value("Track1"), "5");
        EXPECT_EQ(s.Value("Password1"), "**");
        EXPECT_FALSE(s.IsEnabled(U(u8"無効")));
        EXPECT_TRUE(s.IsEnabled("OK"));
        EXPECT_EQ(s.Rows(U(u8"ファイル")), (std::vector<std::string>{U(u8"新規"), U(u8"終了")}));
        // The model moves every value: shown next frame, no handler.
        f.selected = 2;
        f.track = 8;
        f.scroll = 40;
        f.combo = 0;
        f.check = true;
        f.field = "xyz";
        clock.Advance(50);
      },
      [&](TFormSession& s) {
        EXPECT_EQ(s.Value("List1"), "2");
        EXPECT_EQ(s.Value("Track1"), "8");
        EXPECT_EQ(s.Value("Scroll1"), "40");
        EXPECT_EQ(s.Value("Combo1"), "0");
        EXPECT_EQ(s.Value("Check1"), "1");
        EXPECT_EQ(s.Value("Field1"), "xyz");
        EXPECT_TRUE(f.calls.empty());
        EXPECT_EQ(f.lastTick, 1050u);
        EXPECT_TRUE(f.Active());
        EXPECT_TRUE(s.SelectRow("List1", 0));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.selected, 0);
        EXPECT_EQ(f.calls["click"], 1);
        EXPECT_TRUE(s.DoubleClickRow("List1", 1));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.selected, 1);
        EXPECT_EQ(f.calls["click"], 2);
        EXPECT_EQ(f.calls["double"], 1);
        EXPECT_TRUE(s.PressListSpace("List1"));
        EXPECT_TRUE(s.SetPosition("Track1", 3));
        EXPECT_TRUE(s.SetPosition("Scroll1", 100));
        EXPECT_TRUE(s.ChooseItem("Combo1", 2));
        EXPECT_TRUE(s.ToggleCheck("Check1"));
        EXPECT_TRUE(s.TypeInto("Field1", "1한2"));  // Hangul has no Shift-JIS form
        EXPECT_TRUE(s.TypeInto("Edit1", "한"));
        EXPECT_TRUE(s.ChooseMenuItem(U(u8"新規")));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.calls["empty"], 1);
        EXPECT_EQ(f.track, 3);
        EXPECT_EQ(f.scroll, 100);
        EXPECT_EQ(f.combo, 2);
        EXPECT_FALSE(f.check);
        EXPECT_EQ(f.field, "xyz12");
        EXPECT_EQ(f.edit1, "e?");
        EXPECT_TRUE(f.edit1Unmappable);
        EXPECT_EQ(f.calls["new"], 1);
        for (const char* h : {"track", "scroll", "combo", "check", "field"})
          EXPECT_EQ(f.calls[h], 1) << h;
        // Refused: no such row, item or page, out of range, disabled, not drawn.
        EXPECT_FALSE(s.SelectRow("List1", 3));
        EXPECT_FALSE(s.ChooseItem("Combo1", -1));
        EXPECT_FALSE(s.SetPosition("Track1", 11));
        EXPECT_FALSE(s.PickTab(2));
        EXPECT_FALSE(s.Act({TFormAction::Click, U(u8"無効")}));
        EXPECT_FALSE(s.TypeInto("Memo1", "x"));
        EXPECT_TRUE(s.PickTab(1));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.page, 1);
        EXPECT_EQ(f.calls["page"], 1);
        EXPECT_EQ(s.Value("Pages"), "1");
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("form_editor_page.png")));
        f.caret = 4;  // after the line break: the second line's start
      },
      [&](TFormSession& s) {
        EXPECT_EQ(s.Value("Memo1"), f.editor);
        EXPECT_TRUE(s.TypeInto("Memo1", "X"));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.editor, U(u8"一行目\r\nX二行目"));
        EXPECT_EQ(f.caret, 5);
        EXPECT_EQ(f.calls["edit"], 1);
        EXPECT_EQ(f.calls["caret"], 1);
        EXPECT_TRUE(s.PressShortcut('X'));
        EXPECT_FALSE(s.PressShortcut('Q'));  // no such shortcut
      },
      [&](TFormSession&) {
        EXPECT_EQ(f.calls["ctrl-x"], 1);
        EXPECT_EQ(f.calls["quit"], 0);
        f.editEnabled = false;
      },
      [&](TFormSession& s) {
        EXPECT_FALSE(s.IsEnabled("Memo1"));
        EXPECT_FALSE(s.TypeInto("Memo1", "y"));
        shown = s.ButtonCaptions();
      },
  });
  ShowModal(f);
  steps.Restore();
  EXPECT_EQ(steps.Done(), 10u);
  EXPECT_EQ(f.calls["disabled"], 0);
  EXPECT_EQ(shown, (std::vector<std::string>{U(u8"無効"), "OK"}));
  EXPECT_GT(f.ticks, 10);
}

// The pointer's way in: rows, the space below them, a double click by the system's
// count, a check box and a tab, each pressed where it was drawn.
TEST_F(FormsView, PressedByThePointer) {
  TAllControls f;
  auto shot = FreshScreenshot("form_all_controls.png");
  std::filesystem::remove(shot);
  TSteps steps({
      [&](TFormSession& s) {
        EXPECT_TRUE(s.SaveScreenshot(shot));
        EXPECT_TRUE(s.PressControl("List1", 1));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.selected, 1);
        EXPECT_EQ(f.calls["click"], 1);
        EXPECT_EQ(f.calls["double"], 0);
        EXPECT_TRUE(s.PressControl("List1", 2, 2));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.selected, 2);
        EXPECT_EQ(f.calls["double"], 1);
        EXPECT_TRUE(s.PressControl("List1", -2));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.calls["empty"], 1);
        EXPECT_EQ(f.calls["click"], 2);
        EXPECT_TRUE(s.PressControl("Check1"));
      },
      [&](TFormSession& s) {
        EXPECT_TRUE(f.check);
        EXPECT_EQ(f.calls["check"], 1);
        EXPECT_TRUE(s.PressControl("Field1"));
      },
      [&](TFormSession& s) {
        // Typed on the keyboard into the field the press gave the focus to.
        s.TypeText("x한y");
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.field, "abcxy");
        EXPECT_GE(f.calls["field"], 1);
        EXPECT_TRUE(s.PressControl(U(u8"エディタ")));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.page, 1);
        EXPECT_TRUE(s.PressControl("Memo1"));
      },
      [&](TFormSession& s) {
        // The editor has the keyboard: Ctrl+X still reaches the form, and cuts nothing.
        EXPECT_TRUE(s.PressShortcut('X'));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.calls["ctrl-x"], 1);
        EXPECT_EQ(f.editor, U(u8"一行目\r\n二行目"));
        EXPECT_GE(f.caret, 0);
        EXPECT_TRUE(s.PressControl(U(u8"情報")));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(f.page, 3);
        EXPECT_EQ(f.calls["page"], 2);
        EXPECT_FALSE(s.PressControl("List1", 0));  // on another page now
        EXPECT_TRUE(s.ClickButton("OK"));
      },
  });
  ShowModal(f);
  steps.Restore();
  EXPECT_EQ(steps.Done(), 11u);
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// Without a display the same form is printed and answered line by line: each action
// reaches its control as the player's would, a refused one is reported and skipped.
TEST(FormsText, AnsweredByActions) {
  TAllControls f;
  std::vector<std::string> words = {
      "select List1 1", "double List1 2",  "empty List1",  "set Track1 9",  "choose Combo1 2",
      "check Check1",   "type Field1 d e", "type Edit1 z", "menu 新規",     "key n",
      "select List1 7", "click 無効",      "tab 1",        "type Memo1 行", "tab 2",
      "click OK",       "check Check1"};
  size_t next = 0;
  std::vector<std::string> report;
  RunFormByActions(
      f,
      [&](TFormAction& a) {
        if (next >= words.size()) return false;
        EXPECT_TRUE(ParseFormAction(words[next], a)) << words[next];
        EXPECT_EQ(FormActionText(a), words[next] == "key n" ? "key N" : words[next]);
        ++next;
        return true;
      },
      [&](std::string_view line) { report.emplace_back(line); });
  EXPECT_TRUE(f.Closed());
  EXPECT_EQ(next, 16u);  // the form closed at "click OK"
  EXPECT_EQ(f.selected, 2);
  EXPECT_EQ(f.track, 9);
  EXPECT_EQ(f.combo, 2);
  EXPECT_TRUE(f.check);
  EXPECT_EQ(f.field, "abcd e");
  EXPECT_EQ(f.edit1, "ez");
  EXPECT_EQ(f.page, 1);
  EXPECT_EQ(f.editor, U(u8"行一行目\r\n二行目"));
  for (const char* h : {"click", "double", "empty", "track", "combo", "check", "field", "new",
                        "ctrl-n", "page", "edit", "caret"})
    EXPECT_GE(f.calls[h], 1) << h;
  EXPECT_EQ(f.calls["click"], 2);
  EXPECT_EQ(f.calls["disabled"], 0);
  ASSERT_GE(report.size(), 4u);
  EXPECT_EQ(report[0].rfind("form 全部のコントロール: <一般> ", 0), 0u) << report[0];
  EXPECT_NE(report[0].find("Track1=5"), std::string::npos) << report[0];
  EXPECT_NE(report[0].find("[無効 (disabled)] [OK]"), std::string::npos) << report[0];
  EXPECT_EQ(report[1], "form 全部のコントロール List1 0: 一行目");
  EXPECT_EQ(report[3], "form 全部のコントロール List1 2: 三行目");
  for (const char* line :
       {"form 全部のコントロール: cannot select List1 7",
        "form 全部のコントロール: cannot click 無効", "form 全部のコントロール: cannot tab 2",
        "form 全部のコントロール: select List1 1"})
    EXPECT_NE(std::find(report.begin(), report.end(), line), report.end()) << line;

  // Words that make no action.
  TFormAction a;
  for (const char* bad : {"", "jump", "select List1", "select List1 x", "set Track1 1 2", "tab",
                          "key", "key 1", "key ab", "type Field1", "click", "check", "close now"})
    EXPECT_FALSE(ParseFormAction(bad, a)) << bad;
}

// A form that nobody answers is printed and closed as by its close box.
TEST(FormsText, UnansweredClosesByItsBox) {
  TAllControls f;
  std::vector<std::string> report;
  RunFormByActions(
      f, [](TFormAction&) { return false; },
      [&](std::string_view line) { report.emplace_back(line); });
  EXPECT_TRUE(f.Closed());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "form 全部のコントロール: closed by its close box");
}

// A form with tabs is printed page by page when it opens: the open page first, then
// each other page under the "tab N" line that opens it. Printing them turns no page and
// runs no handler, and the first line still goes to the open page's controls.
TEST(FormsText, EveryPageOfAFormWithTabsIsPrinted) {
  struct Case {
    int32_t open;
    std::vector<int32_t> printed;  // the pages printed under a tab line
    const char* firstReply;
  };
  const Case cases[] = {
      {0, {1, 3}, "set Track1 9"},
      {3, {0, 1}, "cannot set Track1 9"},
  };
  const std::map<int32_t, std::string> starts = {{0, "<一般> スクロール0 "},
                                                 {1, "<エディタ> [無効 (disabled)] [OK]"},
                                                 {3, "<情報> 情報の行 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE("open page " + std::to_string(c.open));
    TAllControls f;
    f.page = c.open;
    bool answered = false;
    std::vector<std::string> report;
    RunFormByActions(
        f,
        [&](TFormAction& a) {
          if (answered) return false;
          answered = true;
          return ParseFormAction("set Track1 9", a);
        },
        [&](std::string_view line) { report.emplace_back(line); });
    const std::string form = "form 全部のコントロール";
    std::vector<int32_t> printed;
    for (const auto& line : report) {
      const std::string tab = form + " tab ";
      if (line.rfind(tab, 0) != 0) continue;
      const int32_t page = std::atoi(line.c_str() + tab.size());
      printed.push_back(page);
      const std::string head = tab + std::to_string(page) + ": " + starts.at(page);
      EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    }
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(report.front().rfind(form + ": " + starts.at(c.open), 0), 0u) << report.front();
    // The editor's lines, on page 1, are printed whether it is open or not.
    EXPECT_NE(std::find(report.begin(), report.end(), form + " Memo1 1: 二行目"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), form + ": " + c.firstReply), report.end());
    EXPECT_EQ(f.page, c.open);
    EXPECT_EQ(f.calls["page"], 0);
    EXPECT_EQ(f.track, c.open == 0 ? 9 : 5);
  }
}

namespace {

class TNestingForm : public TForm {
 public:
  std::string Caption() const override { return U(u8"親"); }
  int32_t Width() const override { return 300; }
  int32_t Height() const override { return 120; }
  void Draw(TFormUi& ui) override {
    ui.Label(U(u8"親フォームの文字 Parent text"));
    ui.Button(U(u8"入れ子"), [] {
      TWaitForm child;
      ShowModal(child);
    });
  }
  class TWaitForm : public TForm {
   public:
    std::string Caption() const override { return U(u8"子"); }
    int32_t Width() const override { return 200; }
    int32_t Height() const override { return 80; }
    void Draw(TFormUi& ui) override {
      ui.Button(U(u8"戻る"), [this] { Close(); });
    }
  };
};

std::vector<uint32_t> TopRows(const std::filesystem::path& png, int32_t rows) {
  std::vector<uint8_t> bytes;
  {
    std::FILE* f = std::fopen(png.string().c_str(), "rb");
    if (!f) return {};
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  TDecodedPicture p;
  if (!DecodePng(bytes.data(), bytes.size(), p) || p.Height < rows) return {};
  return std::vector<uint32_t>(p.Pixels.begin(), p.Pixels.begin() + int64_t{p.Width} * rows);
}

}  // namespace

// A form opened from a handler has a context of its own over the shared glyph atlas;
// when it ends, the form below draws its text as before, not with a freed texture.
TEST_F(FormsView, TextDrawnAgainAfterANestedForm) {
  TNestingForm f;
  auto before = FreshScreenshot("nesting_before.png"), after = FreshScreenshot("nesting_after.png");
  int stage = 0;
  auto hook = OverrideFormFrameHook([&](TFormSession& s) {
    auto captions = s.ButtonCaptions();
    bool parent = !captions.empty() && captions[0] == U(u8"入れ子");
    if (s.Frame() > 200) {
      ADD_FAILURE() << "stuck at stage " << stage;
      s.Act({TFormAction::CloseBox});
    } else if (parent && stage == 0 && s.Frame() == 2) {
      EXPECT_TRUE(s.SaveScreenshot(before));
      EXPECT_TRUE(s.ClickButton(U(u8"入れ子")));
      stage = 1;
    } else if (!parent && stage == 1 && s.Frame() == 2) {
      EXPECT_TRUE(s.ClickButton(U(u8"戻る")));
      stage = 2;
    } else if (parent && stage == 2) {
      EXPECT_TRUE(s.SaveScreenshot(after));
      EXPECT_TRUE(s.Act({TFormAction::CloseBox}));
      stage = 3;
    }
  });
  ShowModal(f);
  hook.Restore();
  EXPECT_EQ(stage, 3);
  auto a = TopRows(before, 48), b = TopRows(after, 48);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the caption and the label look different after the nested form";
}

namespace {

class TSmallForm : public TForm {
 public:
  std::string Caption() const override { return "small"; }
  int32_t Width() const override { return 200; }
  int32_t Height() const override { return 80; }
  void Draw(TFormUi& ui) override { ui.Label("over the game"); }
};

}  // namespace

// A form opened during the game stands over the last frame the display presented,
// not over a plain background; without a display it is the plain one again.
TEST_F(FormsView, DrawnOverTheLastGameFrame) {
  ASSERT_TRUE(CreateMainWindow("Game"));
  ShowMainWindow();
  auto display = CreateWindowDisplay();
  ASSERT_TRUE(display);
  TBackBufferDesc back;
  ASSERT_TRUE(display->Lock(back));
  for (int32_t y = 0; y < back.Height; ++y)
    for (int32_t x = 0; x < back.Width; ++x) {
      uint8_t* p = back.Memory + y * back.Pitch + x * 4;
      bool right = x >= 400;
      p[0] = right ? 0x20 : 0x99;  // blue, green, red
      p[1] = right ? 0xA0 : 0x66;
      p[2] = right ? 0x10 : 0x33;
    }
  display->Unlock();
  display->Present();
  auto pixel = [](int x, int y) {
    uint32_t argb = 0;
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(MainSdlRenderer(), &r, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
    return argb & 0xFFFFFF;
  };
  std::vector<uint32_t> seen;
  auto hook = OverrideFormFrameHook([&](TFormSession& s) {
    if (s.Frame() != 1) return;
    seen = {pixel(10, 10), pixel(790, 590), pixel(400, 300)};
    if (display) {
      EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("form_over_game.png")));
    }
    s.Act({TFormAction::CloseBox});
  });
  TSmallForm f;
  ShowModal(f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 0x336699u);
  EXPECT_EQ(seen[1], 0x10A020u);
  EXPECT_NE(seen[2], 0x336699u);  // the form itself
  EXPECT_NE(seen[2], 0x10A020u);

  display.reset();
  seen.clear();
  ShowModal(f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], 0x336699u);
  hook.Restore();
  DestroyMainWindow();
}

namespace {

class TEditorForm : public TForm {
 public:
  std::string text = "Hg";
  int32_t caret = 0;
  TFormUi::TEditorLook look{U(u8"IPAゴシック"), 16, 0x000000, 0xFFFFFF};
  std::string Caption() const override { return "editor"; }
  int32_t Width() const override { return 300; }
  int32_t Height() const override { return 160; }
  void Draw(TFormUi& ui) override {
    ui.TextEditor("Memo1", text, caret, look, 0, 0, nullptr, nullptr);
  }
};

// Rows of the picture holding text drawn in black on the editor's white.
int32_t InkRows(const std::filesystem::path& png) {
  std::vector<uint32_t> pixels = TopRows(png, 160);
  int32_t rows = 0;
  for (int32_t y = 30; y < 160; ++y) {
    bool ink = false;
    for (int32_t x = 10; x < 290; ++x)
      if ((pixels[static_cast<size_t>(y) * 300 + x] & 0xFFFFFF) < 0x404040) ink = true;
    rows += ink;
  }
  return rows;
}

}  // namespace

// A new font for the editor is built between frames and draws from the next one.
TEST_F(FormsView, EditorFontChangesBetweenFrames) {
  TEditorForm f;
  auto small = FreshScreenshot("editor_16.png"), large = FreshScreenshot("editor_40.png");
  TSteps steps({
      [&](TFormSession&) {},  // the first font is built after the first frame
      [&](TFormSession& s) {
        EXPECT_TRUE(s.SaveScreenshot(small));
        f.look.FontPixels = 40;
      },
      [&](TFormSession&) {},
      [&](TFormSession& s) { EXPECT_TRUE(s.SaveScreenshot(large)); },
  });
  ShowModal(f);
  steps.Restore();
  EXPECT_EQ(steps.Done(), 4u);
  int32_t a = InkRows(small), b = InkRows(large);
  EXPECT_GT(a, 8);
  EXPECT_GT(b, a * 2);
}

namespace {

// An editor with a font of its own, and a button whose handler throws.
class TThrowingForm : public TEditorForm {
 public:
  void Draw(TFormUi& ui) override {
    ui.Button("Throw", [] { throw std::runtime_error("out of a handler"); });
    TEditorForm::Draw(ui);
  }
};

}  // namespace

// An exception out of a handler goes on to whoever showed the form, and the form's
// window, context, font atlas and text input go with it: the next form runs as usual.
TEST_F(FormsView, ExceptionOutOfAHandlerEndsTheFormWhole) {
  TThrowingForm thrower;
  thrower.look.FontPixels = 40;
  auto hook = OverrideFormFrameHook([&](TFormSession& s) {
    // The editor's atlas is built after the first frame.
    if (s.Frame() == 2) {
      EXPECT_TRUE(s.ClickButton("Throw"));
    } else if (s.Frame() > 50) {
      ADD_FAILURE() << "the handler never ran";
      s.Act({TFormAction::CloseBox});
    }
  });
  EXPECT_THROW(ShowModal(thrower), std::runtime_error);
  hook.Restore();
  EXPECT_FALSE(SDL_IsTextInputActive());

  int32_t frames = 0;
  auto next = OverrideFormFrameHook([&](TFormSession& s) {
    frames = s.Frame() + 1;
    if (s.Frame() == 2) s.Act({TFormAction::CloseBox});
  });
  TEditorForm f;
  f.look.FontPixels = 30;
  ShowModal(f);
  next.Restore();
  EXPECT_EQ(frames, 3);  // frames 0 to 2, then the close box
  EXPECT_FALSE(SDL_IsTextInputActive());
}
