// The settings form: display and cache, the three volumes, a volume per speaker,
// message speed and opacity with a preview, the eight font slots, the proxy and the
// system report. It edits the live Settings as the player moves its controls, and much
// takes effect at once (volumes, fonts, message opacity, cache budgets); OK applies
// everything, Cancel or the close box puts back the settings as they stood when the
// form was shown (or after the last font change) and applies them.
//
// The model holds the controls' values and runs the handlers; a value set by the model
// never runs a handler, only the player's change does.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Forms.h"
#include "shell/VekSystemLib.h"

namespace vek {

class TVekScript;
class TDirectXPack;

// A drop-down list; ItemIndex -1 shows no item.
struct TConfigComboBox {
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
  bool Enabled = true;
};

// A slot of the font page: the choosable names of the font data, each an installed
// family or a bitmap font.
struct TConfigFontSlot {
  std::string Title;  // the group's caption; empty hides the slot
  std::vector<std::string> Names;
  std::vector<bool> Bitmap;  // parallel to Names: a bitmap font, else an installed family
  TConfigComboBox NameBox;   // FontNameBox<n>
  TConfigComboBox StyleBox;  // FontStyleBox<n>
  TARGB8888 Preview;         // 128 x 128
};

// A speaker of the voice page. A slot with a name gets a panel.
struct TConfigVoiceSlot {
  uint32_t CaptionColor = 0;  // ARGB
  std::string Name, AltName, Condition;
  TARGB8888 Picture, AltPicture;  // 60 x 40 white until a file is decoded into them
  // The panel: the caption and picture shown, its place, track bar, check box, labels.
  std::string Caption;  // VoicePanel<n>
  int32_t Top = 0;
  int32_t Volume = 0;                                                    // VoiceVolume<n>, 0..10
  bool Mute = false;                                                     // VoiceMute<n>
  std::string VolumeLabel = "100 %", LowLabel = "0", HighLabel = "100";  // VoiceParam1_..3_
  TARGB8888 Image;                                                       // VoiceImage<n>
  bool HasPanel() const { return !Name.empty(); }
};

class TVekConfig : public TForm, public IVekShellConfig {
 public:
  enum TPage : int32_t {
    kPageSystem,
    kPageVolume,
    kPageVoice,
    kPageMessage,
    kPageFont,
    kPageHidden,
    kPageTcp,
    kPageInfo,
    kPageCount
  };
  static constexpr int32_t kTrackMax = 10;
  static constexpr int32_t kCacheStep = 0xA00000;
  static constexpr int32_t kVoicePitch = 74;
  static constexpr int32_t kVoiceTemplateTop = 8;
  static constexpr int32_t kVoicePanelsShown = 4;
  static constexpr int32_t kPictureWidth = 60, kPictureHeight = 40;
  static constexpr int32_t kPreviewSide = 128;
  static constexpr uint32_t kTimerMs = 50;
  static constexpr int32_t kFontListEntries = 32;

  // The installed families that "system" in the font data stands for (Shift-JIS).
  using TFamilySource = std::function<std::vector<std::string>()>;
  // Creation runs FormCreate: the data files are read here.
  explicit TVekConfig(TFamilySource families = {});

  // The interpreter (for volumes, message opacity, condition variables and the version
  // text) and the display holder (for the screen mode); either may be null.
  void Bind(TVekScript* script, TDirectXPack* pack);

  // ---- what the shell calls ----
  void SelectPage(int32_t page) override;
  // FormShow, the modal loop, FormClose.
  void ShowModal() override;
  void ApplyFonts() override;
  void ApplyVolumes() override;
  void ApplyMessageAlpha() override;
  void ApplyCacheSize() override;
  void UpdateProxyControls() override;
  void ApplyCrcCheck() override;
  void ApplySettings();

  // ---- the form's handlers ----
  void FormCreate();
  void FormShow();
  void FormClose();
  void RefreshControls();
  void SnapshotSettings();
  void RevertSettings();
  void LoadVoicePanels();
  void LoadProxyLayout();
  void SetFontChoice(int32_t slot, std::string_view name);
  void DrawImageFrame(int32_t slot);
  void DrawFontPreview(int32_t slot);
  void Timer1Timer();
  void Button4Click();  // "設定" (OK)
  void Button5Click();  // "キャンセル"
  void Button3Click();  // "更新": the report again
  void Button2Click();  // "クリップボードにコピー"
  void BuildSystemInfo();
  void PageControl1Change() {}

  void ComboBox3Change();   // screen mode
  void ComboBox18Change();  // colour mode
  void ComboBox17Change();  // interlace
  void ComboBox19Change();  // frame limit
  void ComboBox2Change();   // cache size
  void TrackBar1Change();   // music volume
  void TrackBar2Change();   // voice volume
  void TrackBar3Change();   // effect volume
  void TrackBar4Change();   // message speed
  void TrackBar5Change();   // message opacity
  void TrackBar6Change();   // wait per character
  void TrackBar7Change();   // wait for the click
  void VoiceVolumeChange(int32_t slot);
  void VoiceMuteChange(int32_t slot);
  void FontNameBox0Change(int32_t slot);
  void FontStyleBox0Change(int32_t slot);
  void ScrollBar1Change();
  void ComboBox1Change();  // proxy kind
  void Edit7Change();      // proxy host
  void Edit8Change();      // proxy port
  void Edit9Change();      // user name
  void Edit10Change();     // password
  void SysResetButtonClick();
  void VolResetButtonClick();
  void CharaResetButtonClick();
  void MesResetButtonClick();
  void TCPResetButtonClick();

  // ---- TForm ----
  std::string Caption() const override;
  int32_t Width() const override { return 560; }
  int32_t Height() const override { return 470; }
  void Draw(TFormUi& ui) override;
  // The 50 ms timer, while the form has the focus.
  void Tick(uint32_t nowMs) override;

  // ---- the mappings of the controls ----
  // Main track bars: position * 255 div 10 one way, value * 10 / 255 rounded the other.
  static int32_t VolumeOfPosition(int32_t position);
  static int32_t PositionOfVolume(int32_t value);
  // The speakers' track bars round both ways.
  static int32_t ActorVolumeOfPosition(int32_t position);
  static int32_t PositionOfActorVolume(int32_t value);
  // Times: position * full / 10 rounded, value * 10 / full rounded.
  static int32_t TimeOfPosition(int32_t position, int32_t full);
  static int32_t PositionOfTime(int32_t value, int32_t full);
  // "%d ％" of value * 100 / 255 rounded, and "%d ミリ秒".
  static std::string PercentLabel(int32_t value);
  static std::string MillisecondLabel(int32_t value);
  // Frame limit and cache size: the item of a value, -1 when it names none.
  static int32_t FpsItemOfLimit(int32_t limit);
  static int32_t CacheItemOfSize(int32_t size);
  // The preview's line at the preview clock t for the settings.
  static std::string PreviewText(int64_t t, int32_t speed, int32_t wait);
  static int64_t PreviewCycle(int32_t speed, int32_t wait, int32_t click);

  // ---- controls ----
  int32_t PageControl1 = kPageSystem;  // the active page
  std::array<bool, kPageCount> TabVisible{};
  bool ResetButtonsVisible = false;
  TConfigComboBox ComboBox3, ComboBox18, ComboBox17, ComboBox19, ComboBox2, ComboBox1;
  int32_t TrackBar1 = 0, TrackBar2 = 0, TrackBar3 = 0, TrackBar4 = 0, TrackBar5 = 0, TrackBar6 = 0,
          TrackBar7 = 0;
  std::string TrackBar1Label, TrackBar2Label, TrackBar3Label, TrackBar4Label, TrackBar5Label,
      TrackBar6Label, TrackBar7Label;
  bool VoiceVolumeGroupVisible = true;  // "ボイスの音量" on the volume page
  std::string PreviewLabel;
  std::array<TConfigFontSlot, kFontSlotCount> Fonts;
  std::array<TConfigVoiceSlot, kActorCount> Voices;
  int32_t ScrollBar1 = 0, ScrollBar1Max = 0;
  bool ScrollBar1Visible = false;
  std::string Edit7, Edit8, Edit9, Edit10;
  bool ProxyControlsEnabled = false;  // the group "ユーザー認証" and Edit7 to Edit10
  std::vector<std::string> Memo1;     // the report
  // Where "クリップボードにコピー" puts the report's text (Shift-JIS).
  std::function<bool(std::string_view)> ClipboardWriter;

  // ---- state ----
  bool Refreshing = false;
  bool OkPressed = false;
  int32_t PageToShow = kPageSystem;
  TSystemData Snapshot;
  int64_t PreviewClock = 0;
  bool VoicePageShown = false, FontPageShown = false, ProxyPageShown = false;
  bool TimerEnabled = false;

 private:
  void DrawPage(TFormUi& ui, int32_t page);
  void DrawSystemPage(TFormUi& ui);
  void DrawVolumePage(TFormUi& ui);
  void DrawVoicePage(TFormUi& ui);
  void DrawMessagePage(TFormUi& ui);
  void DrawFontPage(TFormUi& ui);
  void DrawTcpPage(TFormUi& ui);
  void DrawInfoPage(TFormUi& ui);
  // "初期設定に戻す" where the game shows it.
  void ResetButton(TFormUi& ui, void (TVekConfig::*click)());
  void FillFontControls(int32_t slot);
  void FillVoicePanel(int32_t slot);
  bool ConditionHolds(const std::string& variable) const;
  bool AskReset() const;
  void PlacePanels();

  TFamilySource families_;
  std::optional<std::vector<std::string>> installed_;
  TVekScript* script_ = nullptr;
  TDirectXPack* pack_ = nullptr;
  bool tickStarted_ = false;
  uint32_t lastTick_ = 0;
};

}  // namespace vek
