// The settings form's model: each control's mapping both ways, what opening, OK,
// Cancel and the reset buttons leave in the settings, the pages its data files make,
// the preview and the timer, and what the apply operations reach.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/AnimationSound.h"
#include "foundation/uDllSystemInfo.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/AnimationBmpLib.h"
#include "screens/VekConfigLib.h"
#include "screens/VekSystemReport.h"
#include "sound/uWaveDataManager.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/BitmapFontWriter.h"

using namespace vek;
using namespace vek::test;

namespace {

// The form keeps its texts in Shift_JIS while the literals here are UTF-8, so a text is converted
// before it is compared or printed in a failure.
std::string U(std::string_view sjis) {
  return SjisToUtf8(sjis);
}

// The user settings as their file would hold them: equal texts, equal settings.
std::string UserSettingsText(const TSystemData& d) {
  TMemoryStream stream;
  SaveUserConfigStream(d, stream);
  // Built from address and length, since nothing here puts a terminating zero after the stream's
  // bytes.
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

// Each test follows the same path: data files are written first, because the form reads them while
// it is made, then the game is started, the form is made and bound, and its fields and handlers
// are driven directly. Tests that need a second form in one run reset the first before calling
// Make again.
class Config : public ::testing::Test {
 protected:
  void TearDown() override {
    // The form goes first, while the font slots it has filled and the game it is bound to are
    // still there. The game itself is destroyed only after TearDown, with the fixture's members.
    form.reset();
    ResetFontSlots();
  }

  // The form made and bound once the game is up.
  TVekConfig& Make(bool bind = true) {
    // The face list is handed in, so results do not depend on the fonts installed on the machine.
    // These two names, in this order, are what a "system" entry in fontdata.dat expands to. The
    // assignment builds the new form before it destroys an old one, so a caller replacing a form
    // resets the pointer first.
    form = std::make_unique<TVekConfig>([] {
      return std::vector<std::string>{Sjis(u8"IPAゴシック"), Sjis(u8"IPA明朝")};
    });
    // With bind false the form has no script to ask, which is the state the condition variable
    // test needs for its last check.
    if (bind) form->Bind(&g.Script(), nullptr);
    return *form;
  }
  // The default script does nothing but wait, so the game stays idle while a test works the form.
  // Files that the form reads must be written before this call, because it also makes the form.
  TVekConfig& Start(const std::string& startup = "@@TOP\r\n\\wait,100000\r\n") {
    EXPECT_TRUE(g.Start(startup));
    return Make();
  }
  void WriteLines(std::string_view path, const std::vector<std::string>& utf8) {
    g.WriteLayout(path, utf8);
  }
  // The form shown, the player's moves made, then a button pressed.
  void Show(const std::function<void(TVekConfig&)>& play) {
    // The runner stands in for the modal loop: ShowModal calls it with the form, and play makes
    // the moves and presses a closing button. The cast holds because the fixture's own form is the
    // only one shown here. The override ends with this scope, so each Show installs its own.
    TScopedOverride runner =
        OverrideModalRunner([&](TForm& f) { play(static_cast<TVekConfig&>(f)); });
    form->ShowModal();
  }

  // Declared before the form so that it is destroyed after it; the form holds a pointer to this
  // game's script.
  TScreenGame g;
  std::unique_ptr<TVekConfig> form;
};

// ---------------------------------------------------------------- mappings

TEST_F(Config, EachControlWritesItsSettingByTheTable) {
  // Setting a control's field alone does nothing; the change handler called after it writes the
  // setting and the label. One form serves all the rows with no reset between them, so the values
  // left by earlier rows are still there in later ones.
  TVekConfig& f = Start();
  f.FormShow();
  struct Row {
    const char* what;
    std::function<void(TVekConfig&)> move;
    std::function<int32_t(const TSystemData&)> setting;
    int32_t want;
    std::function<std::string(const TVekConfig&)> label;
    const char* wantLabel;
  };
  // For controls without a label: the empty string matches the row's empty wantLabel.
  auto none = [](const TVekConfig&) { return std::string(); };
  // Volumes and opacity spread 0..255 over ten positions. Position 7 gives 7 * 255 / 10 = 178.5,
  // stored as 178, and position 5 gives 127.5, stored as 127. The speaker bars round instead, so
  // their position 5 gives 128. The time bars are plain steps: 3 * 10 = 30, 7 * 20 = 140 and 1 *
  // 500 = 500. The third frame item means 60, and having no item picked falls back to 20.
  const Row rows[] = {
      {"music at 7", [](TVekConfig& c) { c.TrackBar1 = 7, c.TrackBar1Change(); },
       [](const TSystemData& s) { return s.BGMVolume; }, 178,
       [](const TVekConfig& c) { return c.TrackBar1Label; }, "70 ％"},
      {"voice at 5 (down)", [](TVekConfig& c) { c.TrackBar2 = 5, c.TrackBar2Change(); },
       [](const TSystemData& s) { return s.VOICEVolume; }, 127,
       [](const TVekConfig& c) { return c.TrackBar2Label; }, "50 ％"},
      {"effects at 10", [](TVekConfig& c) { c.TrackBar3 = 10, c.TrackBar3Change(); },
       [](const TSystemData& s) { return s.SEVolume; }, 255,
       [](const TVekConfig& c) { return c.TrackBar3Label; }, "100 ％"},
      {"speed at 3", [](TVekConfig& c) { c.TrackBar4 = 3, c.TrackBar4Change(); },
       [](const TSystemData& s) { return s.MessageSpeed; }, 30,
       [](const TVekConfig& c) { return c.TrackBar4Label; }, "30 ミリ秒"},
      {"opacity at 4", [](TVekConfig& c) { c.TrackBar5 = 4, c.TrackBar5Change(); },
       [](const TSystemData& s) { return s.MessageAlpha; }, 102,
       [](const TVekConfig& c) { return c.TrackBar5Label; }, "40 ％"},
      {"wait at 7", [](TVekConfig& c) { c.TrackBar6 = 7, c.TrackBar6Change(); },
       [](const TSystemData& s) { return s.AutoPlayWaitTime; }, 140,
       [](const TVekConfig& c) { return c.TrackBar6Label; }, "140 ミリ秒"},
      {"click wait at 1", [](TVekConfig& c) { c.TrackBar7 = 1, c.TrackBar7Change(); },
       [](const TSystemData& s) { return s.AutoPlayClickTime; }, 500,
       [](const TVekConfig& c) { return c.TrackBar7Label; }, "500 ミリ秒"},
      {"a speaker at 5 (rounded up)",
       [](TVekConfig& c) { c.Voices[3].Volume = 5, c.VoiceVolumeChange(3); },
       [](const TSystemData& s) { return s.ActorVolume[3]; }, 128,
       [](const TVekConfig& c) { return c.Voices[3].VolumeLabel; }, "50 ％"},
      {"a speaker muted", [](TVekConfig& c) { c.Voices[3].Mute = true, c.VoiceMuteChange(3); },
       [](const TSystemData& s) { return s.ActorMute[3]; }, 1, none, ""},
      {"screen mode", [](TVekConfig& c) { c.ComboBox3.ItemIndex = 1, c.ComboBox3Change(); },
       [](const TSystemData& s) { return s.FullScreen; }, 1, none, ""},
      {"colour mode", [](TVekConfig& c) { c.ComboBox18.ItemIndex = 0, c.ComboBox18Change(); },
       [](const TSystemData& s) { return s.ColorMode; }, 0, none, ""},
      {"interlace", [](TVekConfig& c) { c.ComboBox17.ItemIndex = 1, c.ComboBox17Change(); },
       [](const TSystemData& s) { return s.Interlace; }, 1, none, ""},
      {"60 FPS", [](TVekConfig& c) { c.ComboBox19.ItemIndex = 2, c.ComboBox19Change(); },
       [](const TSystemData& s) { return s.FPSLimit; }, 60, none, ""},
      {"no frame item picked",
       [](TVekConfig& c) { c.ComboBox19.ItemIndex = -1, c.ComboBox19Change(); },
       [](const TSystemData& s) { return s.FPSLimit; }, 20, none, ""},
      {"30 M", [](TVekConfig& c) { c.ComboBox2.ItemIndex = 3, c.ComboBox2Change(); },
       [](const TSystemData& s) { return s.CacheSize; }, 31457280, none, ""},
      {"Socks 4A", [](TVekConfig& c) { c.ComboBox1.ItemIndex = 2, c.ComboBox1Change(); },
       [](const TSystemData& s) { return s.TCPSockType; }, 2, none, ""},
      {"a port with blanks", [](TVekConfig& c) { c.Edit8 = " 8080 ", c.Edit8Change(); },
       [](const TSystemData& s) { return s.TCPProxyPort; }, 8080, none, ""},
      {"a port that is no number", [](TVekConfig& c) { c.Edit8 = "80a", c.Edit8Change(); },
       [](const TSystemData& s) { return s.TCPProxyPort; }, 0, none, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.move(f);
    EXPECT_EQ(r.setting(Settings()), r.want);
    EXPECT_EQ(U(r.label(f)), r.wantLabel);
  }
  // The texts are trimmed; the proxy controls follow the kind.
  f.Edit7 = "  proxy.example  ", f.Edit7Change();
  f.Edit9 = " me", f.Edit9Change();
  f.Edit10 = "pw ", f.Edit10Change();
  EXPECT_EQ(Settings().TCPProxyHost, "proxy.example");
  EXPECT_EQ(Settings().TCPUserName, "me");
  EXPECT_EQ(Settings().TCPPassWord, "pw");
  // The kind is still 2 from the "Socks 4A" row, so the controls are enabled here without choosing
  // it again; kind 0 below turns them off.
  EXPECT_TRUE(f.ProxyControlsEnabled);
  f.ComboBox1.ItemIndex = 0, f.ComboBox1Change();
  EXPECT_FALSE(f.ProxyControlsEnabled);
}

TEST_F(Config, EachControlShowsItsSettingByTheTable) {
  TVekConfig& f = Start();
  struct Row {
    const char* what;
    std::function<void(TSystemData&)> set;
    std::function<std::string(const TVekConfig&)> shown;
    const char* want;
  };
  // Position and label are joined so that one comparison covers both. They are worked out
  // separately: music 900 is held to position 10, while its label still says 353 ％.
  auto bar = [](int32_t pos, const std::string& label) {
    return std::to_string(pos) + " " + U(label);
  };
  // An index of -1 means no item, so it is caught before it can index the list.
  auto item = [](const TConfigComboBox& b) {
    return b.ItemIndex < 0 ? std::string("-") : U(b.Items[static_cast<size_t>(b.ItemIndex)]);
  };
  // Going from setting to position rounds to the nearest: 178 * 10 / 255 = 6.98 shows as 7, and
  // 100 gives 3.92, shown as 4. Exact halves go to the even position, so speed 25 is 2.5 and shows
  // as 2, speed 35 is 3.5 and shows as 4, and wait 150 is 7.5 and shows as 8. The labels are made
  // from the setting itself, which is why speed 25 still reads 25 beside position 2.
  const Row rows[] = {
      {"music 178", [](TSystemData& s) { s.BGMVolume = 178; },
       [&](const TVekConfig& c) { return bar(c.TrackBar1, c.TrackBar1Label); }, "7 70 ％"},
      {"music 100 stays 100", [](TSystemData& s) { s.BGMVolume = 100; },
       [&](const TVekConfig& c) { return bar(c.TrackBar1, c.TrackBar1Label); }, "4 39 ％"},
      {"music beyond the bar", [](TSystemData& s) { s.BGMVolume = 900; },
       [&](const TVekConfig& c) { return bar(c.TrackBar1, c.TrackBar1Label); }, "10 353 ％"},
      {"speed 25 (half to even)", [](TSystemData& s) { s.MessageSpeed = 25; },
       [&](const TVekConfig& c) { return bar(c.TrackBar4, c.TrackBar4Label); }, "2 25 ミリ秒"},
      {"speed 35 (half to even)", [](TSystemData& s) { s.MessageSpeed = 35; },
       [&](const TVekConfig& c) { return bar(c.TrackBar4, c.TrackBar4Label); }, "4 35 ミリ秒"},
      {"opacity 128", [](TSystemData& s) { s.MessageAlpha = 128; },
       [&](const TVekConfig& c) { return bar(c.TrackBar5, c.TrackBar5Label); }, "5 50 ％"},
      {"wait 150", [](TSystemData& s) { s.AutoPlayWaitTime = 150; },
       [&](const TVekConfig& c) { return bar(c.TrackBar6, c.TrackBar6Label); }, "8 150 ミリ秒"},
      {"click wait 2500", [](TSystemData& s) { s.AutoPlayClickTime = 2500; },
       [&](const TVekConfig& c) { return bar(c.TrackBar7, c.TrackBar7Label); }, "5 2500 ミリ秒"},
      {"60 FPS", [](TSystemData& s) { s.FPSLimit = 60; },
       [&](const TVekConfig& c) { return item(c.ComboBox19); }, "60 FPS"},
      {"30 M", [](TSystemData& s) { s.CacheSize = 31457280; },
       [&](const TVekConfig& c) { return item(c.ComboBox2); }, "30 M"},
      {"full screen", [](TSystemData& s) { s.FullScreen = 1; },
       [&](const TVekConfig& c) { return item(c.ComboBox3); }, "フルスクリーン"},
      {"Socks 5", [](TSystemData& s) { s.TCPSockType = 3; },
       [&](const TVekConfig& c) { return item(c.ComboBox1); }, "Socks 5"},
      {"port", [](TSystemData& s) { s.TCPProxyPort = 1080; },
       [&](const TVekConfig& c) { return c.Edit8; }, "1080"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row starts from the built-in settings, so only the one value it sets differs. The form
    // stays the same, and RefreshControls has to bring it into line.
    ResetSystemConfig();
    r.set(Settings());
    f.RefreshControls();
    EXPECT_EQ(r.shown(f), r.want);
  }
}

// Opening the form and pressing OK leaves every setting as it was, also those that no
// item or bar position stands for; such boxes show their first item.
TEST_F(Config, OpeningTheFormChangesNoSetting) {
  Start();
  TSystemData& s = Settings();
  // These values fall between positions or outside the lists. If filling a control ran its handler
  // for real, 100 would come back as position 4 and be stored as 102.
  s.BGMVolume = 100;
  s.VOICEVolume = 1;
  s.MessageSpeed = 25;
  s.MessageAlpha = 200;
  s.AutoPlayClickTime = 2345;
  s.ActorVolume[0] = 200;
  s.FPSLimit = 100;
  // Fifty steps is larger than any size the box offers, yet still fits the 32-bit setting.
  s.CacheSize = 50 * TVekConfig::kCacheStep;
  s.FullScreen = 5;
  s.ColorMode = -1;
  s.TCPSockType = 9;
  s.FontStyle[0] = 7;
  // The whole file text is compared, so a setting that this test does not name is covered as well.
  const std::string before = UserSettingsText(s);
  Show([](TVekConfig& c) {
    EXPECT_EQ(c.ComboBox19.ItemIndex, 0);
    EXPECT_EQ(c.ComboBox2.ItemIndex, 0);
    EXPECT_EQ(c.ComboBox3.ItemIndex, 0);
    EXPECT_EQ(c.ComboBox18.ItemIndex, 0);
    EXPECT_EQ(c.ComboBox1.ItemIndex, 0);
    EXPECT_EQ(c.Fonts[0].StyleBox.ItemIndex, 0);
    c.Button4Click();
  });
  EXPECT_TRUE(form->OkPressed);
  EXPECT_EQ(UserSettingsText(s), before);
}

// ---------------------------------------------------------------- OK and Cancel

TEST_F(Config, VolumesApplyAtOnceAndCancelPutsThemBack) {
  TVekConfig& f = Start();
  TSystemData& s = Settings();
  // A game's scale counts in 256ths, so 128 halves the player's volume: 255 becomes 127, 51
  // becomes 25 and 102 becomes 51.
  s.MulBGMVolume = 128;
  s.BGMVolume = 255;
  f.ApplyVolumes();
  // The music category is held by two players, the effects and the tracks, and a change has to
  // reach both.
  auto music = [&] {
    return std::pair{g.Sound().Effects().CategoryVolume(0), g.Sound().Tracks().CategoryVolume(0)};
  };
  EXPECT_EQ(music(), std::pair(127, 127));
  Show([&](TVekConfig& c) {
    c.TrackBar1 = 2, c.TrackBar1Change();
    EXPECT_EQ(s.BGMVolume, 51);
    EXPECT_EQ(music(), std::pair(25, 25));  // heard at once
    c.Button5Click();
  });
  // Cancel must restore the setting and also apply it again; otherwise the players would stay at
  // 25 while the setting said 255.
  EXPECT_EQ(s.BGMVolume, 255);
  EXPECT_EQ(music(), std::pair(127, 127));
  // The close box cancels too; OK keeps.
  Show([&](TVekConfig& c) {
    c.TrackBar1 = 2, c.TrackBar1Change();
    c.CloseByWindow();
  });
  EXPECT_EQ(s.BGMVolume, 255);
  Show([&](TVekConfig& c) {
    c.TrackBar1 = 4, c.TrackBar1Change();
    c.Button4Click();
  });
  EXPECT_EQ(s.BGMVolume, 102);
  EXPECT_EQ(music(), std::pair(51, 51));
}

TEST_F(Config, CancelKeepsTheLastFontChangeAndWhatCameBefore) {
  WriteLines("System\\Font\\fontdata.dat",
             {"show=enable", "font[0].title=本文", "font[0].list[0]=system"});
  TVekConfig& f = Start();
  TSystemData& s = Settings();
  f.ApplyFonts();
  EXPECT_EQ(U(s.FontName[0]), "IPAゴシック");  // an empty name takes the first entry
  Show([&](TVekConfig& c) {
    c.TrackBar3 = 3, c.TrackBar3Change();
    // Choosing a font applies it at once and moves the point that Cancel returns to. The effects
    // change made before it therefore survives as 3 * 255 / 10 = 76, while the music change made
    // after it goes back to 255.
    c.Fonts[0].NameBox.ItemIndex = 1, c.FontNameBox0Change(0);
    EXPECT_EQ(U(FontSlots()[0].Name()), "IPA明朝");
    c.TrackBar1 = 3, c.TrackBar1Change();
    c.Button5Click();
  });
  EXPECT_EQ(U(s.FontName[0]), "IPA明朝");
  EXPECT_EQ(U(FontSlots()[0].Name()), "IPA明朝");
  EXPECT_EQ(s.SEVolume, 76);
  EXPECT_EQ(s.BGMVolume, 255);
}

TEST_F(Config, ResetButtonsWriteTheDefaultsThemselves) {
  // The buttons are shown because this file exists. The defaults they write are the ones put into
  // DefaultSettings() below.
  g.Write("System\\etc\\config.txt", "BGMVolume=200\r\n");
  TVekConfig& f = Start();
  EXPECT_TRUE(f.ResetButtonsVisible);
  MessageTable().Add("CONFIGRESET_Text=" + Sjis(u8"初期値に戻しますか？"));
  // Answers the yes/no questions in place of a player and records their texts, so no real box
  // opens.
  TRecordedBoxes boxes;
  TSystemData& d = DefaultSettings();
  d.FullScreen = 1, d.ColorMode = 0, d.Interlace = 1, d.FPSLimit = 80, d.CacheSize = 20971520;
  d.BGMVolume = 200, d.SEVolume = 100, d.VOICEVolume = 255;
  d.MessageAlpha = 128, d.MessageSpeed = 25, d.AutoPlayWaitTime = 150, d.AutoPlayClickTime = 2500;
  d.ActorVolume.fill(255);
  d.ActorVolume[1] = 100;
  d.ActorMute[1] = 1;
  d.TCPSockType = 3, d.TCPProxyHost = "host", d.TCPProxyPort = 1080, d.TCPUserName = "user";
  d.TCPPassWord = "pass";
  // The name is what gives a slot its panel. It is set by hand because this test has no
  // VoiceData.dat.
  f.Voices[1].Name = "speaker";  // a panel for speaker 1
  f.FormShow();
  struct Row {
    const char* what;
    void (TVekConfig::*click)();
    std::function<std::string(const TSystemData&)> read;
    const char* want;
  };
  const Row rows[] = {
      {"system", &TVekConfig::SysResetButtonClick,
       [](const TSystemData& s) {
         // The three switches run together as digits: full screen 1, colour mode 0, interlace 1
         // reads "101".
         return std::to_string(s.FullScreen) + std::to_string(s.ColorMode) +
                std::to_string(s.Interlace) + " " + std::to_string(s.FPSLimit) + " " +
                std::to_string(s.CacheSize);
       },
       "101 80 20971520"},
      // The bars take default * 10 div 255 and their handlers write the setting.
      {"volumes", &TVekConfig::VolResetButtonClick,
       [](const TSystemData& s) {
         // 200 * 10 div 255 is 7, which writes 178; 100 gives 3, which writes 76; 255 gives 10 and
         // comes back whole.
         return std::to_string(s.BGMVolume) + " " + std::to_string(s.SEVolume) + " " +
                std::to_string(s.VOICEVolume);
       },
       "178 76 255"},
      {"speakers", &TVekConfig::CharaResetButtonClick,
       [](const TSystemData& s) {
         // The default 100 lands on position 3, and 3 * 25.5 = 76.5 is stored as 76. With position
         // 5 giving 128 in the mapping test, this fits rounding halves to the even number.
         return std::to_string(s.ActorVolume[1]) + " " + std::to_string(s.ActorMute[1]);
       },
       "76 1"},
      {"message", &TVekConfig::MesResetButtonClick,
       [](const TSystemData& s) {
         // These defaults pass through their bars too. Opacity 128 lands on position 5 and is
         // stored as 127, speed 25 on position 2 as 20, and wait 150 on position 8 as 160. The
         // click wait of 2500 sits exactly on position 5 and is kept.
         return std::to_string(s.MessageAlpha) + " " + std::to_string(s.MessageSpeed) + " " +
                std::to_string(s.AutoPlayWaitTime) + " " + std::to_string(s.AutoPlayClickTime);
       },
       "127 20 160 2500"},
      {"proxy", &TVekConfig::TCPResetButtonClick,
       [](const TSystemData& s) {
         return std::to_string(s.TCPSockType) + " " + s.TCPProxyHost + " " +
                std::to_string(s.TCPProxyPort) + " " + s.TCPUserName + " " + s.TCPPassWord;
       },
       "3 host 1080 user pass"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Taken before the first click, since answering no must leave the settings untouched; only the
    // second click, answered yes, may change them.
    const std::string before = r.read(Settings());
    boxes.Answers = {false};
    (f.*r.click)();
    EXPECT_EQ(r.read(Settings()), before);
    boxes.Answers = {true};
    (f.*r.click)();
    EXPECT_EQ(r.read(Settings()), r.want);
  }
  // Five buttons, each clicked twice, and each click asks once whatever the answer.
  EXPECT_EQ(boxes.Shown.size(), 10u);
  EXPECT_EQ(boxes.Shown.front(), "yesno:初期値に戻しますか？");
  // The controls follow the reset: 80 frames is the fourth item, and proxy kind 3 enables the
  // proxy controls.
  EXPECT_EQ(f.ComboBox19.ItemIndex, 3);
  EXPECT_TRUE(f.ProxyControlsEnabled);
  // Without the default settings file there is nothing to go back to.
  form.reset();
  std::filesystem::remove(g.Game().Folder() / "System" / "etc" / "config.txt");
  // Directory listings are remembered, so without this the removed file could still seem to be
  // there when the next form looks for it.
  ForgetDiskListings();
  EXPECT_FALSE(Make().ResetButtonsVisible);
}

// ---------------------------------------------------------------- pages and data files

TEST_F(Config, TheFontPageComesFromItsFile) {
  // Slot 0 lists "system", which expands to the two faces given in Make, and then one bitmap font,
  // so it ends up with three names. The gap between list[0] and list[3] leaves no empty entries.
  WriteLines("System\\Font\\fontdata.dat",
             {"show=Enable", "font[0].title=本文", "font[0].list[0]=system",
              "font[0].list[3]=fonts\\Round", "font[1].title=名前", "font[1].list[0]=Round",
              "font[1].list[1]=Square", "font[2].list[0]=system"});
  TVekConfig& f = Start();
  const TConfigFontSlot& body = f.Fonts[0];
  EXPECT_EQ(U(body.Title), "本文");
  ASSERT_EQ(body.Names.size(), 3u);
  EXPECT_EQ(U(body.Names[0]), "IPAゴシック");
  EXPECT_EQ(body.Names[2], "Round");  // the folder is dropped
  // This runs alongside Names and marks the entries that came from bitmap fonts. The style box
  // depends on it, because a style applies only to an installed face.
  EXPECT_EQ(body.Bitmap, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(f.Fonts[2].Title, "");  // no title: the slot is not shown
  Settings().FontName[0] = Sjis(u8"IPA明朝");
  Settings().FontName[1] = "Square";
  f.FormShow();
  EXPECT_TRUE(f.TabVisible[TVekConfig::kPageFont]);
  EXPECT_EQ(body.NameBox.ItemIndex, 1);
  EXPECT_TRUE(body.StyleBox.Enabled);
  // Only bitmap fonts, or no name chosen: no style to pick.
  EXPECT_EQ(f.Fonts[1].NameBox.ItemIndex, 1);
  EXPECT_FALSE(f.Fonts[1].StyleBox.Enabled);
  // A stored name that the list lacks selects nothing, and unlike an empty name it is not replaced
  // by the first entry.
  Settings().FontName[0] = "Missing";
  f.RefreshControls();
  EXPECT_EQ(body.NameBox.ItemIndex, -1);
  EXPECT_FALSE(body.StyleBox.Enabled);
  // The preview: grey, the sample drawn in white, the outline at its corner.
  const TARGB8888& p = body.Preview;
  ASSERT_EQ(p.GetWidth(), 128);
  EXPECT_EQ(p.Pixel(127, 127), 0xFF888888u);
  EXPECT_EQ(p.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(p.Pixel(74, 33), 0xFF000000u);
  EXPECT_EQ(p.Pixel(75, 34), 0xFF888888u);
  // Counts nearly white pixels in the band where the sample text is drawn. The grey's low byte is
  // 0x88, well under the 0xF0 limit, so only text counts. The check is a lower bound because the
  // exact shapes depend on the face in use.
  int white = 0;
  for (int y = 48; y < 80; ++y)
    for (int x = 16; x < 112; ++x) white += (p.Pixel(x, y) & 0xFF) > 0xF0;
  EXPECT_GT(white, 50);
}

TEST_F(Config, PagesWithoutTheirFilesAreHidden) {
  TVekConfig& f = Start();
  f.FormShow();
  // Pages 2, 4 and 6 need a data file and 5 is never shown, which leaves 0, 1, 3 and 7.
  EXPECT_EQ(f.TabVisible, (std::array<bool, TVekConfig::kPageCount>{true, true, false, true, false,
                                                                    false, false, true}));
  // A missing voice file hides the voice page but leaves the voice volume on show. Only a file
  // that is present and does not enable the page hides both, as the second half checks.
  EXPECT_TRUE(f.VoiceVolumeGroupVisible);
  EXPECT_FALSE(f.ResetButtonsVisible);
  for (const TConfigFontSlot& slot : f.Fonts) EXPECT_TRUE(slot.Names.empty());
  for (const TConfigVoiceSlot& v : f.Voices) EXPECT_FALSE(v.HasPanel());
  // A voice file that does not enable the page hides the voice volume too.
  form.reset();
  WriteLines("System\\Voice\\VoiceData.dat", {"show=disable", "gui[0]=0,ミオ"});
  WriteLines("system\\TCP\\Layout.dat", {"show=enable"});
  // The files were written after the game had looked at the disk, so the remembered listings have
  // to go before the new form searches for them.
  ForgetDiskListings();
  TVekConfig& h = Make();
  h.FormShow();
  EXPECT_FALSE(h.TabVisible[TVekConfig::kPageVoice]);
  EXPECT_FALSE(h.VoiceVolumeGroupVisible);
  EXPECT_TRUE(h.TabVisible[TVekConfig::kPageTcp]);
}

TEST_F(Config, VoicePanelsFromTheirFile) {
  g.WritePicture("system\\voice\\mio.bmp", 60, 40, 0xFF3060C0);
  g.WritePicture("system\\voice\\big.bmp", 100, 100, 0xFF00FF00);
  // Begins like a PNG and then holds plain text, so the file is found but cannot be decoded.
  g.Write("system\\voice\\broken.png", "\x89PNG not really");
  // The fields are caption colour, name, alternative name, picture and alternative picture. Slots
  // may be skipped: 0, 2 and 7 get panels, while 9 has no name and so gets none, although it gives
  // an alternative name and a picture.
  WriteLines("System\\Voice\\VoiceData.dat",
             {"show=enable", "act[0]=ミオ", "gui[0]=$FFFF0000, ミオ ,？？？,mio.bmp,none.bmp",
              "gui[2]=$FF00FF00,ソラ,,big.bmp,broken.png", "gui[7]=0,七番,,,",
              "gui[9]=,,no name,mio.bmp"});
  TVekConfig& f = Start();
  EXPECT_TRUE(f.VoicePageShown);
  EXPECT_TRUE(f.Voices[0].HasPanel());
  EXPECT_EQ(U(f.Voices[0].Name), "ミオ");  // spaces go
  EXPECT_EQ(f.Voices[0].CaptionColor, 0xFFFF0000u);
  EXPECT_FALSE(f.Voices[9].HasPanel());
  EXPECT_TRUE(f.Voices[9].Picture.Empty());  // a slot without a name reads no picture
  // The highest panel is 7: four are shown at a time, so the bar runs to 4.
  EXPECT_TRUE(f.ScrollBar1Visible);
  EXPECT_EQ(f.ScrollBar1Max, 4);
  // Panels are 74 apart and keep their slot number as their row, gaps included. Scrolling by 2
  // moves slot 2 up by 2 * 74, to the place of the first row.
  EXPECT_EQ(f.Voices[2].Top, 2 * 74 + TVekConfig::kVoiceTemplateTop);
  f.ScrollBar1 = 2, f.ScrollBar1Change();
  EXPECT_EQ(f.Voices[2].Top, TVekConfig::kVoiceTemplateTop);
  // A missing or damaged picture stays white and is named in the log, stopping nothing.
  EXPECT_EQ(ErrorFlag(), 0);
  const std::string log = U(ErrorList().Text());
  EXPECT_NE(log.find("system\\voice\\none.bmp"), std::string::npos);
  EXPECT_NE(log.find("system\\voice\\broken.png"), std::string::npos);
  Settings().ActorVolume[2] = 200;
  Settings().ActorMute[2] = 1;
  f.FormShow();
  // Image is what the panel shows, composed on FormShow from the picture read earlier. It is
  // always 60 by 40 with a one-pixel black frame, so a picture's own edge pixels are covered.
  const TARGB8888& mio = f.Voices[0].Image;
  EXPECT_EQ(mio.GetWidth(), 60);
  EXPECT_EQ(mio.Pixel(30, 20), 0xFF3060C0u);
  EXPECT_EQ(mio.Pixel(0, 20), 0xFF000000u);  // the frame
  EXPECT_EQ(mio.Pixel(59, 39), 0xFF000000u);
  EXPECT_EQ(f.Voices[2].Image.Pixel(30, 20), 0xFF00FF00u);  // cropped to the panel
  EXPECT_EQ(f.Voices[7].Image.Pixel(30, 20), 0xFFFFFFFFu);
  // 200 * 10 / 255 = 7.84 shows as 8, and the label 200 * 100 / 255 = 78.4 as 78.
  EXPECT_EQ(f.Voices[2].Volume, 8);
  EXPECT_EQ(U(f.Voices[2].VolumeLabel), "78 ％");
  EXPECT_TRUE(f.Voices[2].Mute);
  // While the controls are filled the panels write nothing.
  f.Refreshing = true;
  f.Voices[2].Volume = 1, f.VoiceVolumeChange(2);
  f.Voices[2].Mute = false, f.VoiceMuteChange(2);
  EXPECT_EQ(Settings().ActorVolume[2], 200);
  EXPECT_EQ(Settings().ActorMute[2], 1);
  EXPECT_EQ(U(f.Voices[2].VolumeLabel), "10 ％");  // the label follows in any case
}

// A speaker picture that VoiceData.dat names outside the game folder reads as a missing
// one, read while the form is made at start-up: its panel is there and white, one line
// names the path, and the game is not stopped.
TEST_F(Config, AVoicePictureOutsideTheGameFolderIsMissingAndTheFormShows) {
  g.WritePicture("x.bmp", 60, 40, 0xFF3060C0);  // at the game's root, where "..\..\" leads
  WriteLines("System\\Voice\\VoiceData.dat",
             {"show=enable", "gui[0]=$FFFF0000,ミオ,,..\\..\\x.bmp,mio.bmp"});
  g.WritePicture("system\\voice\\mio.bmp", 60, 40, 0xFF00FF00);
  ASSERT_TRUE(g.Start("@@TOP\r\n\\wait,100000\r\n"));
  // Starting the game may log lines of its own; clearing them leaves only what making the form
  // reports, so the count of one below is exact.
  ClearErrorLog();
  TVekConfig& f = Make();
  EXPECT_EQ(ErrorFlag(), 0);
  ASSERT_EQ(ErrorList().Count(), 1);
  EXPECT_NE(ErrorList()[0].find("system\\voice\\..\\..\\x.bmp"), std::string::npos)
      << U(ErrorList()[0]);
  ASSERT_TRUE(f.Voices[0].HasPanel());
  // The failed first picture does not end the reading of the line, so the alternative is still
  // loaded.
  EXPECT_EQ(f.Voices[0].AltPicture.Pixel(30, 20), 0xFF00FF00u);
  f.FormShow();
  // The line names no condition variable, so the first picture is the one to show. It stays white,
  // and the green alternative is not put in its place.
  EXPECT_EQ(f.Voices[0].Image.Pixel(30, 20), 0xFFFFFFFFu);
  EXPECT_EQ(f.VoicePageShown, true);
  EXPECT_EQ(ErrorFlag(), 0);
}

TEST_F(Config, AConditionVariablePicksTheNameAndPicture) {
  g.WritePicture("system\\voice\\a.bmp", 60, 40, 0xFF0000FF);
  g.WritePicture("system\\voice\\b.bmp", 60, 40, 0xFFFF0000);
  // The sixth field names a script variable. Only an integer that is not 0 picks the first name
  // and picture. A zero, a string even when it holds "1", an undeclared name and a malformed
  // expression all give the alternative.
  WriteLines("System\\Voice\\VoiceData.dat",
             {"show=enable", "gui[0]=0,ソラ,？？？,a.bmp,b.bmp,met",
              "gui[1]=0,ソラ,？？？,a.bmp,b.bmp,zero", "gui[2]=0,ソラ,？？？,a.bmp,b.bmp,text",
              "gui[3]=0,ソラ,？？？,a.bmp,b.bmp,missing", "gui[4]=0,ソラ,？？？,a.bmp,b.bmp,bad["});
  TVekConfig& f = Start(
      "@@TOP\r\n\\gvar,int,met\r\n\\cal,met=1\r\n\\gvar,int,zero\r\n\\gvar,str,text\r\n"
      "\\cal,text=\"1\"\r\n\\wait,100000\r\n");
  // Runs the script as far as its wait, so the variables are declared and set before the form
  // reads them.
  g.RunScript();
  ASSERT_EQ(ErrorFlag(), 0) << U(ErrorList().Text());
  // Looking up a variable must not report errors, so the form has to silence them and then put the
  // switch back as it found it. Both starting values are tried, since restoring a fixed one would
  // pass for only one of them.
  for (bool report : {true, false}) {
    g.Script().Calculation().SetReportErrors(report);
    f.FormShow();
    EXPECT_EQ(g.Script().Calculation().ReportErrors(), report);
  }
  EXPECT_EQ(U(f.Voices[0].Caption), "ソラ");
  EXPECT_EQ(f.Voices[0].Image.Pixel(30, 20), 0xFF0000FFu);
  for (int n : {1, 2, 3, 4}) {
    EXPECT_EQ(U(f.Voices[n].Caption), "？？？") << n;
    EXPECT_EQ(f.Voices[n].Image.Pixel(30, 20), 0xFFFF0000u) << n;
  }
  // Reading "missing" and "bad[" has left no error behind, even in the round with reporting
  // switched on.
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_EQ(ErrorList().Count(), 0);
  // Unbound, no variable can be read: the alternative.
  form.reset();
  TVekConfig& unbound = Make(false);
  unbound.FormShow();
  EXPECT_EQ(U(unbound.Voices[0].Caption), "？？？");
}

TEST_F(Config, SelectPageTakesOnlyAVisiblePage) {
  WriteLines("System\\Voice\\VoiceData.dat", {"show=enable", "gui[0]=0,ミオ"});
  TVekConfig& f = Start();
  struct Row {
    int32_t page;
    int32_t want;
  };
  // The font and proxy pages have no file here; 5 is never shown; -1 keeps the page.
  const Row rows[] = {{2, 2}, {-1, 2}, {4, 2}, {5, 2}, {6, 2}, {8, 2}, {1, 1}, {7, 7}};
  // The rows build on one another: a refused request leaves the page accepted last, which is why 2
  // is expected until the row for page 1.
  for (const Row& r : rows) {
    f.SelectPage(r.page);
    EXPECT_EQ(f.PageToShow, r.want) << r.page;
  }
  // The page shown last is shown again unless a request names another.
  Show([](TVekConfig& c) {
    EXPECT_EQ(c.PageControl1, 7);
    // The player turns to another page and cancels. Cancel restores settings, not the page, so 3
    // is the one shown next time.
    c.PageControl1 = 3;
    c.Button5Click();
  });
  f.SelectPage(-1);
  Show([](TVekConfig& c) {
    EXPECT_EQ(c.PageControl1, 3);
    c.Button5Click();
  });
}

// ---------------------------------------------------------------- the timer

TEST_F(Config, ThePreviewRunsItsCycle) {
  TVekConfig& f = Start();
  TSystemData& s = Settings();
  s.MessageSpeed = 20, s.AutoPlayWaitTime = 100, s.AutoPlayClickTime = 2000;
  // With these values the underscore begins after 1500 ms and lasts for the click wait of 2000,
  // which makes 3500.
  EXPECT_EQ(TVekConfig::PreviewCycle(20, 100, 2000), 3500);
  struct Row {
    int64_t t;
    const char* want;
  };
  // The arrows grow every 20 ms to 15 at 300 ms; the dot blinks until 1500 ms, then
  // the underscore.
  const Row rows[] = {{0, ""},
                      {40, ">>"},
                      {60, ">>>"},
                      {280, ">>>>>>>>>>>>>>"},
                      {300, ">>>>>>>>>>>>>>>"},
                      {500, ">>>>>>>>>>>>>>>."},
                      {750, ">>>>>>>>>>>>>>>"},
                      {1200, ">>>>>>>>>>>>>>>."},
                      {1500, ">>>>>>>>>>>>>>>."},
                      {1550, ">>>>>>>>>>>>>>>_"},
                      {1800, ">>>>>>>>>>>>>>>"},
                      {2000, ">>>>>>>>>>>>>>>_"},
                      {3450, ">>>>>>>>>>>>>>>"}};
  for (const Row& r : rows) {
    // A timer call first advances the clock by 50 ms and then draws, so the clock is set 50 ms
    // short of the wanted time, wrapped at 3500. For t = 40 that is 3490, and 3490 + 50 wraps to
    // 40.
    f.PreviewClock = (r.t + 3450) % 3500;
    f.PageControl1 = TVekConfig::kPageMessage;
    f.Timer1Timer();
    EXPECT_EQ(f.PreviewLabel, r.want) << r.t;
  }
  f.PreviewClock = 3450;
  f.Timer1Timer();
  EXPECT_EQ(f.PreviewClock, 0);  // the cycle starts again
  // A bar of the three restarts it.
  f.PreviewClock = 700;
  f.TrackBar7 = 4, f.TrackBar7Change();
  EXPECT_EQ(f.PreviewClock, 0);
  // Whatever the settings file holds, the cycle is never empty.
  for (int32_t click : {-1500, -2000000000, 0}) {
    // With a speed of 20 and a wait of 100, the part before the click wait is 1500. A click wait
    // of -1500 would bring the cycle to exactly 0 and the next value far below it, leaving the
    // clock no length to wrap at.
    s.AutoPlayClickTime = click;
    EXPECT_GE(TVekConfig::PreviewCycle(s.MessageSpeed, s.AutoPlayWaitTime, click), 1);
    f.Timer1Timer();
  }
  s.MessageSpeed = 2000000000;
  f.Timer1Timer();
  // Fifteen arrows of 2000000000 ms each make 30000000000, far past 32 bits, so the cycle has to
  // be worked out in 64.
  EXPECT_EQ(TVekConfig::PreviewCycle(2000000000, 0, 0), int64_t{2000000000} * 15);
}

TEST_F(Config, TheTimerRunsWhileShownAndFillsTheReportOnce) {
  TVekConfig& f = Start();
  LoadSystemInfoDLL("DLL\\SystemInfo.dll");
  g.Script().ExtText = "ver 1.0";
  f.SelectPage(TVekConfig::kPageInfo);
  f.FormShow();
  // Tick takes the current time, not an interval. 1000 is the starting point, 1049 is one short of
  // the 50 ms step, and 1050 completes it.
  f.Tick(1000);
  EXPECT_TRUE(f.Memo1.empty());  // the first tick only starts the clock
  f.Tick(1049);
  EXPECT_TRUE(f.Memo1.empty());
  f.Tick(1050);
  ASSERT_FALSE(f.Memo1.empty());
  EXPECT_EQ(f.Memo1[5], "       :ver 1.0");
  // Kept until "更新".
  g.Script().ExtText = "ver 2.0";
  // Three more steps pass, yet the report keeps its old text because a filled one is not gathered
  // again by the timer.
  f.Tick(1200);
  EXPECT_EQ(f.Memo1[5], "       :ver 1.0");
  f.Button3Click();
  EXPECT_EQ(f.Memo1[5], "       :ver 2.0");
  std::string copied;
  // Replaces the system clipboard, so the test can see what is copied and leaves the real one
  // alone.
  f.ClipboardWriter = [&](std::string_view text) {
    copied = std::string(text);
    return true;
  };
  f.Button2Click();
  EXPECT_EQ(copied, SystemReportText(f.Memo1));
  // The message page's preview moves only while the form has the focus.
  f.PageControl1 = TVekConfig::kPageMessage;
  f.PreviewClock = 0;
  // Time that passes without the focus is not made up later: after the ticks at 2000 and 3000 only
  // the step from 3100 to 3150 counts, which gives 50.
  f.SetActive(false);
  f.Tick(2000);
  f.Tick(3000);
  EXPECT_EQ(f.PreviewClock, 0);
  f.SetActive(true);
  f.Tick(3100);
  f.Tick(3150);
  EXPECT_EQ(f.PreviewClock, 50);
  // Closing stops the timer, so later ticks leave the clock where it was.
  f.FormClose();
  f.Tick(3300);
  f.Tick(3400);
  EXPECT_EQ(f.PreviewClock, 50);
  FreeSystemInfoDLL();
}

// ---------------------------------------------------------------- applying

TEST_F(Config, FontsTakeABitmapFontWhenItsFileIsThereElseTheInstalledFace) {
  tools::TOfFont of;
  // A font with a cell size and no characters is enough: the test asks only which kind of font the
  // slot takes.
  of.CellWidth = of.CellHeight = 16;
  g.Write("system\\font\\Round.of", tools::WriteBitmapFont(of));
  TVekConfig& f = Start();
  TSystemData& s = Settings();
  struct Row {
    const char* name;
    int32_t style, aa;
    bool bitmap;
    uint8_t styleBits;
    int32_t quality;
  };
  // Every row has a new name because a slot is made again only when the name changes; style and
  // smoothing alone would not be picked up. The style number is not the bit pattern: 1 gives bits
  // 2, 2 gives bits 1, 3 gives both, and an unknown 9 gives none. Any smoothing value other than 0
  // gives quality 3.
  const Row rows[] = {{"Round", 0, 1, true, 0, 0},   {"Face A", 0, 1, false, 0, 3},
                      {"Face B", 1, 0, false, 2, 0}, {"Face C", 2, 5, false, 1, 3},
                      {"Face D", 3, 1, false, 3, 3}, {"Face E", 9, 1, false, 0, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    s.FontName[4] = r.name;
    s.FontStyle[4] = r.style;
    s.FontAA[4] = r.aa;
    f.ApplyFonts();
    const TARGB8888Font& slot = FontSlots()[4];
    EXPECT_EQ(slot.Name(), r.name);
    ASSERT_EQ(slot.BitmapFont() != nullptr, r.bitmap);
    if (r.bitmap) continue;
    ASSERT_NE(slot.SystemFont(), nullptr);
    EXPECT_EQ(slot.SystemFont()->Style(), r.styleBits);
    EXPECT_EQ(slot.SystemFont()->Quality(), r.quality);
    EXPECT_FALSE(slot.SystemFont()->Centre());
  }
  // The same name again changes nothing; no name keeps the starting face.
  const TSystemFont* held = FontSlots()[4].SystemFont();
  s.FontStyle[4] = 0;
  f.ApplyFonts();
  // Comparing addresses shows that the slot still holds the same font object.
  EXPECT_EQ(FontSlots()[4].SystemFont(), held);
  EXPECT_EQ(FontSlots()[5].Name(), DefaultFontFace());
  // Without a fontdata.dat there is no list to take a first entry from, so the empty name stays
  // empty. In the Cancel test, where a list exists, it is filled in.
  EXPECT_EQ(s.FontName[5], "");
}

TEST_F(Config, MessageOpacityReachesTheMessageLayers) {
  tools::TAnimFile anim;
  anim.width = anim.height = 64;
  tools::TAnimMotion motion;
  // Two white squares side by side: "*message" covers x 0 to 32 and "plain" covers 32 to 64. The
  // name is what tells a message layer from the others.
  for (const char* name : {"*message", "plain"}) {
    tools::TAnimLayer layer;
    layer.name = name;
    tools::TAnimKey k;
    k.drawType = kDrawImage;
    k.src = {0, 0, 32, 32};
    k.dest = {static_cast<int16_t>(layer.name == "plain" ? 32 : 0), 0,
              static_cast<int16_t>(layer.name == "plain" ? 64 : 32), 32};
    layer.keys = {k};
    motion.layers.push_back(layer);
  }
  anim.motions = {motion};
  anim.images = {{"w.png",
                  2,
                  tools::WritePng(tools::MakePicture(32, 32, [](int, int) { return 0xFFFFFFFFu; })),
                  {}}};
  g.Write("win.b", tools::WriteAnimation(anim));
  TVekConfig& f = Start(
      "@@TOP\r\n\\gvar,img,w\r\n\\scp,w\\l,\"win.b\"\\p,0,0,0,0\\a,255,0\\e\r\n"
      "\\wait,100000\r\n");
  // Lets the script run so that a new opacity is drawn, then reads the blue byte of one pixel. x =
  // 16 is the middle of the message square and x = 48 the middle of the plain one.
  auto shown = [&](int x) {
    g.RunScript();
    auto frame = g.Context().CaptureFrame(0);
    return frame ? frame->Pixel(x, 16) & 0xFF : 0u;
  };
  g.RunScript();
  ASSERT_EQ(ErrorFlag(), 0) << U(ErrorList().Text());
  EXPECT_EQ(shown(16), 255u);
  Settings().MessageAlpha = 128;
  f.ApplyMessageAlpha();
  EXPECT_NEAR(static_cast<int>(shown(16)), 128, 4);  // the blend works in 1/128 steps
  EXPECT_EQ(shown(48), 255u);                        // other layers keep theirs
  // The opacity bar shows it at once.
  f.FormShow();
  // Position 0 stands for opacity 0. The handler applies it by itself, with no call to
  // ApplyMessageAlpha here.
  f.TrackBar5 = 0, f.TrackBar5Change();
  EXPECT_EQ(shown(16), 0u);
}

TEST_F(Config, AppliedValuesAreHeldToTheirRanges) {
  TVekConfig& f = Start();
  TSystemData& s = Settings();
  // A game's scale above 256 or below 0 cannot make a category volume leave 0..255.
  s.BGMVolume = 255, s.MulBGMVolume = 512;
  s.VOICEVolume = 200, s.MulVOICEVolume = -256;
  s.SEVolume = 100, s.MulSEVolume = 256;
  f.ApplyVolumes();
  EXPECT_EQ(g.Sound().Effects().CategoryVolume(0), 255);
  EXPECT_EQ(g.Sound().Effects().CategoryVolume(1), 0);
  EXPECT_EQ(g.Sound().Tracks().CategoryVolume(2), 100);
  // Three quarters to the pictures, a quarter to the sounds, in 64 bits, never below 0.
  const bool hadImages = ImageManager() != nullptr;
  if (!hadImages) InitializeAnimationUnit();
  CreateWaveDataManager(0);
  struct Row {
    int32_t size;
    int64_t images, sounds;
  };
  // 31457280 splits into 23592960 and 7864320. For 2000000000, multiplying by 3 before dividing
  // gives 6000000000, which would overflow 32 bits. A negative size gives both caches 0.
  const Row rows[] = {
      {31457280, 23592960, 7864320}, {2000000000, 1500000000, 500000000}, {-10485760, 0, 0}};
  for (const Row& r : rows) {
    s.CacheSize = r.size;
    f.ApplyCacheSize();
    EXPECT_EQ(ImageManager()->Budget(), r.images) << r.size;
    EXPECT_EQ(WaveDataManager()->Budget(), r.sounds) << r.size;
  }
  FreeWaveDataManager();
  if (!hadImages) FinalizeAnimationUnit();
}

TEST_F(Config, TheScreenModeIsAppliedOnlyWhenItChanged) {
  TVekConfig& f = Start();
  TDirectXPack pack(nullptr, nullptr);
  // Binds again, this time with a display object, so that ApplySettings has something to apply a
  // screen mode to.
  f.Bind(&g.Script(), &pack);
  struct Row {
    int32_t fullBefore, colorBefore, fullNow, colorNow;
    bool applied;
  };
  // A change of full screen applies in either direction. A change of colour mode applies only
  // while full screen is on before and after, so in a window {0, 1} to {0, 0} does nothing.
  const Row rows[] = {{0, 1, 0, 1, false}, {0, 1, 1, 1, true}, {1, 1, 0, 1, true},
                      {0, 1, 0, 0, false}, {1, 1, 1, 0, true}, {1, 0, 1, 0, false}};
  for (const Row& r : rows) {
    Settings().FullScreen = r.fullBefore;
    Settings().ColorMode = r.colorBefore;
    // ApplySettings compares the current settings with this snapshot, so it must be taken after
    // the "before" values are set and before the "now" values.
    f.SnapshotSettings();
    Settings().FullScreen = r.fullNow;
    Settings().ColorMode = r.colorNow;
    // 7 is only a marker. Applying a screen mode writes another value to Ready, so finding 7 still
    // there means that no mode was applied.
    pack.Ready = 7;
    f.ApplySettings();
    EXPECT_EQ(pack.Ready != 7, r.applied)
        << r.fullBefore << r.colorBefore << " -> " << r.fullNow << r.colorNow;
  }
}

}  // namespace
