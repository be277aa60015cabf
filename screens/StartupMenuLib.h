// The launcher shown before the game starts (display, sound, gamepad and option
// choices, an animated preview, the system report) and the gamepad form it opens,
// which keeps "GameData\System\config_pad.txt". Each is a model of plain control
// values and the documented handlers, drawn by a thin view on the form layer.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStringList.h"
#include "platform/Forms.h"

namespace vek {

class TAnimationBmp;
class TARGB8888;
class TARGB8888CellDraw;
struct TSystemData;

// ---------------------------------------------------------------- TPadMenu

class TPadMenu : public TForm {
 public:
  static constexpr std::string_view kFileName = "GameData\\System\\config_pad.txt";
  static constexpr int32_t kButtonCount = 16;
  static constexpr int32_t kBoxCount = 5;
  // The action each button box gives its pad button: left, right and middle click,
  // wheel away from and towards the player.
  static constexpr std::array<std::string_view, kBoxCount> kBoxActions = {"-1", "-2", "-3", "-6",
                                                                          "-7"};

  TPadMenu();

  // Every box holds these: "なし", then "ボタン１" .. "ボタン１６".
  std::vector<std::string> ComboBox1Items;
  int32_t ComboBox1 = 0, ComboBox2 = 0, ComboBox3 = 0, ComboBox4 = 0, ComboBox5 = 0;
  int32_t TrackBar1 = 4;  // cursor speed, 1..10 (hundreds of pixels a second)
  int32_t TrackBar2 = 1;  // dead zone, 0..10 (tens of percent)
  std::string Label11;    // "(400pix/sec)"
  std::string Label19;    // "10 ％"

  // Box 1..5; any other number gives box 1.
  int32_t& Box(int32_t box);

  void FormCreate();
  // The first button 1..16 whose value is exactly the action's text; 0 when none.
  static int32_t FindButtonForAction(const TStringList& file, std::string_view action);
  // Every other box showing the same button goes back to none.
  void ComboBoxChange(int32_t box);
  static void SetButtonAction(TStringList& file, int32_t button, std::string_view action);
  void TrackBar1Change();
  void TrackBar2Change();
  // "設定完了": the file rewritten through a temporary file, then the form closes. A
  // button that no box names keeps a value that is not a mouse action (a key set by
  // hand), and every line the form does not know stays. When the file cannot be read
  // or written a box says so and the form stays open.
  void Button1Click();
  void Button2Click() { Close(); }  // "キャンセル"
  void Button3Click();              // "初期設定に戻す"

  std::string Caption() const override;
  int32_t Width() const override { return 440; }
  int32_t Height() const override { return 390; }
  void Draw(TFormUi& ui) override;
};

// ---------------------------------------------------------------- TStartupMenu

class TStartupMenu : public TForm {
 public:
  static constexpr std::string_view kPreviewFile = "System\\Startup\\Startup.b";
  static constexpr int32_t kPreviewSize = 320;  // the composed picture
  static constexpr int32_t kViewSize = 240;     // Image1, its top-left part
  enum TPage : int32_t { kGraphicPage, kSoundPage, kGamePadPage, kOptionPage, kInfoPage };

  TStartupMenu();
  ~TStartupMenu() override;
  TStartupMenu(const TStartupMenu&) = delete;
  TStartupMenu& operator=(const TStartupMenu&) = delete;

  // The controls. Each box holds an item index.
  int32_t PageControl1 = kGraphicPage;
  int32_t ComboBox1 = 0;  // 画面モード: FullScreen
  int32_t ComboBox4 = 0;  // カラーモード: ColorMode
  int32_t ComboBox2 = 0;  // インターレース: Interlace, written on every change
  int32_t ComboBox5 = 0;  // FPSリミッタ: FPSLimit = index x 20 + 20
  int32_t ComboBox6 = 0;  // サウンドバッファ: StreamLength = (index shl 16) + 0x10000
  int32_t ComboBox3 = 0;  // ゲームパッド: UseGamePad
  int32_t ComboBox7 = 0;  // DirectShow: MovieDecoder
  int32_t ComboBox8 = 0;  // CRCチェック: CRCCheck
  int32_t ComboBox9 = 0;  // SurfaceMemory: SurfaceMemory
  bool SoundTabVisible = true, GamePadTabVisible = true, OptionTabVisible = true,
       InfoTabVisible = true;
  bool MovieBoxVisible = true, CRCBoxVisible = true, SurfaceMemoryBoxVisible = true;
  bool ResetButtonsVisible = true;
  std::vector<std::string> SystemInfoMemo;
  // Image1: what the player sees of the preview, 240 x 240, 0xAARRGGBB rows; the
  // stamp moves whenever its pixels do.
  std::vector<uint32_t> Image1;
  uint64_t Image1Stamp = 1;
  bool Timer1Enabled = false;
  int32_t Timer1Interval = 30;

  uint8_t Started = 0;
  // Where the report's copy goes; tests put their own here.
  std::function<bool(std::string_view)> ClipboardWriter = CopyTextToClipboard;

  static const std::vector<std::string>& Items(int32_t box);  // the items of ComboBox1..9

  void FormCreate();
  void FormShow();
  void FormDestroy();
  // One tick of the preview timer, on the clock's time.
  void Timer1Timer();
  void Button1Click();  // "起動"
  void Button2Click();  // "ボタン設定": the gamepad form
  void Button3Click();  // "終了"
  void Button4Click();  // "クリップボードにコピー", through ClipboardWriter
  void GraphicResetButtonClick();
  void SoundResetButtonClick();
  void OptionResetButtonClick();
  void ComboBox2Change();
  // The other boxes: an empty selection becomes the first item.
  void ComboBoxChange(int32_t& box);
  void BuildSystemInfo();

  const TAnimationBmp* Animation() const { return animation_.get(); }
  const TARGB8888* PreviewImage() const { return preview_.get(); }

  std::string Caption() const override;
  int32_t Width() const override { return 740; }
  int32_t Height() const override { return 290; }
  void Draw(TFormUi& ui) override;
  // Runs the timer when its interval has passed.
  void Tick(uint32_t nowMs) override;
  // A run without a person starts the game unless its answers left the launcher.
  TFormAction UnattendedAction() const override;

 private:
  // The boxes of each reset group from a settings record.
  void SetGraphicBoxes(const TSystemData& s);
  void SetSoundBoxes(const TSystemData& s);
  void SetOptionBoxes(const TSystemData& s);
  bool AskReset() const;
  void DrawPreviewFrame();

  std::unique_ptr<TAnimationBmp> animation_;
  std::unique_ptr<TARGB8888> preview_;
  std::unique_ptr<TARGB8888CellDraw> bands_;
  uint32_t lastPreviewTime_ = 0;
  uint32_t timerLast_ = 0;
};

// The launcher as the start-up shows it: made, shown modally and freed. True when the
// player started the game.
bool ShowStartupMenu();

}  // namespace vek
