// The settings form in a window of the form layer (SDL's offscreen driver): every page
// opened, controls moved by name, OK and Cancel pressed by their captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "imaging/ARGB8888Font.h"
#include "imaging/VekGraphicLib.h"
#include "screens/VekConfigLib.h"
#include "tests/screens/ScreenTestKit.h"

using namespace vek;
using namespace vek::test;

namespace {

// The needle is turned from UTF-8 into Shift-JIS once, because the form's strings are Shift-JIS. A
// match anywhere inside a string counts, so a caption may carry other text around it.
bool Has(const std::vector<std::string>& v, std::string_view utf8) {
  const std::string sjis = Utf8ToSjis(utf8);
  return std::any_of(v.begin(), v.end(),
                     [&](const std::string& s) { return s.find(sjis) != std::string::npos; });
}

// Runs steps one every third frame (a press and its release are a frame apart and the
// handler runs after the release), then gives up on a form that never closes.
class TSteps {
 public:
  using TStep = std::function<void(TFormSession&)>;
  // The game's clock moves a frame's time each frame, so the form's timer runs.
  TSteps(std::vector<TStep> steps, TManualClock& clock) : steps_(std::move(steps)) {
    // The hook keeps this object's address and a reference to the clock, so the object must stay
    // where it was built until ShowModal has returned.
    hook_ = OverrideFormFrameHook([this, &clock](TFormSession& s) {
      clock.Advance(17);
      Run(s);
    });
  }
  size_t Done() const { return done_; }

 private:
  void Run(TFormSession& s) {
    // ShowModal does not return while the form is open. A step that fails to close it would hang
    // the test, so past frame 600 the failure is recorded and the close box is pressed instead.
    if (s.Frame() > 600) {
      ADD_FAILURE() << "stuck after step " << done_;
      s.Act({TFormAction::CloseBox});
      return;
    }
    // Steps fall on frames 1, 4, 7 and so on, one each. The index is raised before the step runs,
    // so Done() also counts the step that closes the form.
    if (s.Frame() % 3 == 1 && done_ < steps_.size()) steps_[done_++](s);
  }
  std::vector<TStep> steps_;
  size_t done_ = 0;
  // Declared last and so destroyed first: the hook is gone before the steps it would call.
  TScopedOverride hook_;
};

class ConfigView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Slot 0 lists "system" and takes its names from the function handed to TVekConfig below. Slot
    // 1 lists the bitmap font "Round", which the OK test needs for a disabled style box.
    g.WriteLayout("System\\Font\\fontdata.dat",
                  {"show=enable", "font[0].title=本文", "font[0].list[0]=system",
                   "font[1].title=名前", "font[1].list[0]=Round"});
    g.WritePicture("system\\voice\\a.bmp", 60, 40, 0xFF3060C0);
    std::vector<std::string> voices = {"show=enable"};
    // Six speakers with numbered names let a test tell by text which panels are in view after
    // scrolling.
    for (int n = 0; n < 6; ++n)
      voices.push_back("gui[" + std::to_string(n) + "]=$FF804020,話し手" + std::to_string(n) +
                       ",,a.bmp");
    g.WriteLayout("System\\Voice\\VoiceData.dat", voices);
    g.WriteLayout("system\\TCP\\Layout.dat", {"show=enable"});
    g.Write("System\\etc\\config.txt", "BGMVolume=255\r\n");
    ASSERT_TRUE(g.Start());
    // Fixed font names stand in for the machine's installed ones, so the rows of the font box are
    // the same everywhere.
    form = std::make_unique<TVekConfig>([] {
      return std::vector<std::string>{Sjis(u8"IPAゴシック"), Sjis(u8"IPA明朝")};
    });
    form->Bind(&g.Script(), nullptr);
  }
  void TearDown() override {
    // The form goes before the platform it was shown on. Left to the member destructors, it would
    // outlive StopPlatform. The font slots are shared by the whole program, so they are reset for
    // the next test.
    form.reset();
    StopPlatform();
    ResetFontSlots();
  }

  TScreenGame g;
  std::unique_ptr<TVekConfig> form;
};

}  // namespace

TEST_F(ConfigView, EveryPageOpensAndCancelPutsTheSettingsBack) {
  TVekConfig& f = *form;
  // Set before the form is shown, so its fields load them. "secret" has six letters and is looked
  // for later as six asterisks.
  Settings().TCPSockType = 1;
  Settings().TCPPassWord = "secret";
  const std::vector<std::pair<int32_t, std::vector<const char*>>> pages = {
      {0,
       {"画面モード", "カラーモード", "インターレース", "FPSリミッタ", "キャッシュサイズ",
        "初期設定に戻す"}},
      {1, {"ＢＧＭの音量", "ボイスの音量", "効果音の音量", "100 ％"}},
      {2, {"話し手0", "話し手3", "ミュート"}},
      {3,
       {"メッセージ スピード", "メッセージウインドの不透明度", "１文字の待ち時間",
        "クリックの待ち時間"}},
      {4, {"本文", "名前"}},
      {6, {"SOCKタイプ", "プロキシアドレス", "ポート番号", "ユーザー認証", "パスワード"}},
      {7, {"システム情報", "更新", "クリップボードにコピー", "■APPLICATION", "Type   :Relese"}},
  };
  std::vector<TSteps::TStep> steps;
  for (const auto& [page, texts] : pages) {
    // Picking a tab and looking at its page are separate steps, because the page changes after the
    // click's release, which comes a frame later.
    steps.push_back([page = page](TFormSession& s) { EXPECT_TRUE(s.PickTab(page)) << page; });
    steps.push_back([&f, page = page, texts = texts](TFormSession& s) {
      EXPECT_EQ(f.PageControl1, page);
      // Button captions are reported apart from drawn texts. They are joined here so that the
      // table above can list both kinds together.
      auto shown = s.Texts();
      auto buttons = s.ButtonCaptions();
      shown.insert(shown.end(), buttons.begin(), buttons.end());
      for (const char* t : texts) EXPECT_TRUE(Has(shown, t)) << page << ": " << t;
      EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("config_page" + std::to_string(page) + ".png")));
    });
  }
  // The hidden page has no tab; the voice panels scroll; the password is masked.
  steps.push_back([](TFormSession& s) { EXPECT_TRUE(s.PickTab(6)); });
  steps.push_back([](TFormSession& s) {
    EXPECT_FALSE(s.PickTab(5));
    EXPECT_EQ(s.Value("Edit10"), "******");
    EXPECT_FALSE(Has(s.Texts(), "secret"));
    EXPECT_TRUE(s.PickTab(1));
  });
  steps.push_back([](TFormSession& s) { EXPECT_TRUE(s.SetPosition("TrackBar1", 2)); });
  steps.push_back([&f](TFormSession& s) {
    // The slider writes to the settings at once, with the form still open. Position 2 gives 51,
    // which is 20 % of 255, and the label agrees.
    EXPECT_EQ(Settings().BGMVolume, 51);
    EXPECT_EQ(SjisToUtf8(f.TrackBar1Label), "20 ％");
    EXPECT_TRUE(Has(s.Texts(), "20 ％"));
    EXPECT_TRUE(s.PickTab(2));
  });
  steps.push_back([](TFormSession& s) {
    EXPECT_TRUE(s.ToggleCheck("VoiceMute0"));
    EXPECT_TRUE(s.SetPosition("ScrollBar1", 2));
  });
  steps.push_back([&f](TFormSession& s) {
    EXPECT_EQ(Settings().ActorMute[0], 1);
    // Scrolled by two, speaker 2 stands where the first panel is laid out, speaker 5 has come into
    // view and speaker 0 has left it.
    EXPECT_EQ(f.Voices[2].Top, TVekConfig::kVoiceTemplateTop);
    EXPECT_TRUE(Has(s.Texts(), "話し手5"));
    EXPECT_FALSE(Has(s.Texts(), "話し手0"));
    EXPECT_TRUE(s.ClickButton(Sjis(u8"キャンセル")));
  });
  TSteps run(std::move(steps), g.clock);
  f.ShowModal();
  // Seven pages of two steps each and six more steps make 20, which shows that the form closed on
  // the last step and not before.
  EXPECT_EQ(run.Done(), 20u);
  EXPECT_FALSE(f.OkPressed);
  // The volume was 51 and the mute 1 while the form was open. Cancel restores both, and 255 is the
  // value written to config.txt in SetUp.
  EXPECT_EQ(Settings().BGMVolume, 255);
  EXPECT_EQ(Settings().ActorMute[0], 0);
  EXPECT_EQ(f.PageToShow, 2);  // shown again next time
}

TEST_F(ConfigView, OkKeepsWhatThePlayerChose) {
  TVekConfig& f = *form;
  f.ApplyFonts();  // as at start-up: the slots' empty names take their first entries
  // The page is chosen before the form opens, and the first step finds tab 3 already showing.
  f.SelectPage(TVekConfig::kPageMessage);
  TSteps run({
                 [](TFormSession& s) {
                   EXPECT_EQ(s.Value("PageControl1"), "3");
                   EXPECT_TRUE(s.SetPosition("TrackBar5", 4));
                 },
                 [](TFormSession& s) { EXPECT_TRUE(s.PickTab(0)); },
                 [](TFormSession& s) { EXPECT_TRUE(s.ChooseItem("ComboBox19", 2)); },
                 [](TFormSession& s) { EXPECT_TRUE(s.PickTab(4)); },
                 [](TFormSession& s) {
                   // A bitmap font has no style to choose.
                   EXPECT_TRUE(s.IsEnabled("FontStyleBox0"));
                   EXPECT_FALSE(s.IsEnabled("FontStyleBox1"));
                   EXPECT_EQ(s.Rows("FontNameBox0"),
                             (std::vector<std::string>{Sjis(u8"IPAゴシック"), Sjis(u8"IPA明朝")}));
                   // Row 1 is the second of the two names, so the change from the slot's first
                   // entry can be seen in both the setting and the slot.
                   EXPECT_TRUE(s.ChooseItem("FontNameBox0", 1));
                 },
                 [](TFormSession& s) {
                   EXPECT_EQ(s.Value("FontNameBox0"), "1");
                   EXPECT_TRUE(s.ClickButton(Sjis(u8"設定")));
                 },
             },
             g.clock);
  f.ShowModal();
  EXPECT_EQ(run.Done(), 6u);
  EXPECT_TRUE(f.OkPressed);
  // Position 4 is 40 % of 255, which is 102. The next line checks that the message layer on screen
  // got the same value, not just the setting.
  EXPECT_EQ(Settings().MessageAlpha, 102);
  EXPECT_EQ(g.Script().Graphic().Target()->Compositor().MessageLayerAlpha(), 102);
  EXPECT_EQ(Settings().FPSLimit, 60);
  EXPECT_EQ(SjisToUtf8(Settings().FontName[0]), "IPA明朝");
  // The setting and the live font slot are checked separately, since storing the name alone would
  // not change the font in use.
  EXPECT_EQ(SjisToUtf8(FontSlots()[0].Name()), "IPA明朝");
}
