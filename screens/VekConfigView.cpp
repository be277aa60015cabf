// The settings form drawn with the form layer's controls: the pages as tabs, the OK
// and Cancel buttons below them.
#include "platform/Sjis.h"
#include "screens/VekConfigLib.h"

namespace vek {
namespace {

constexpr int32_t kComboWidth = 220;
constexpr int32_t kBarWidth = 300;
constexpr int32_t kGroupHeight = 38;

// An image without pixels draws nothing, so a picture that has not been made yet takes no room in
// the page. The bitmap's own size and stride go in apart from the size on screen, so a picture
// need not be as large as the space it is shown in.
void Picture(TFormUi& ui, std::string_view name, const TARGB8888& image, int32_t showWidth,
             int32_t showHeight) {
  if (image.Empty()) return;
  ui.Image(name, image.Bits(), image.GetWidth(), image.GetHeight(), image.Stride(),
           image.ChangeStamp, showWidth, showHeight);
}

// A track bar with its value's label on the same line.
void Bar(TFormUi& ui, std::string_view name, int32_t& position, const std::string& label,
         std::function<void()> onChange) {
  ui.PushWidth(kBarWidth);
  // The position is handed over by reference and runs from 0 to 10 whatever the setting's own
  // range is. The change handler does the mapping: position 5 of a main volume bar is 5 * 255 div
  // 10 = 127.
  ui.TrackBar(name, position, 0, TVekConfig::kTrackMax, std::move(onChange));
  ui.PopWidth();
  ui.SameLine();
  ui.Label(label);
}

void Combo(TFormUi& ui, std::string_view name, TConfigComboBox& box, std::function<void()> onChange,
           int32_t width = kComboWidth) {
  // The disabled state and the width are pushed and popped around this one box; an unmatched push
  // would carry over to the controls drawn after it.
  ui.BeginDisabled(!box.Enabled);
  ui.PushWidth(width);
  ui.ComboBox(name, box.Items, box.ItemIndex, std::move(onChange));
  ui.PopWidth();
  ui.EndDisabled();
}

}  // namespace

// Each visible page's controls in its tab, then the OK and Cancel buttons.
void TVekConfig::Draw(TFormUi& ui) {
  // Indexed by page number, so the order has to follow TPage. A new page needs a caption here and
  // a case in DrawPage; a missing entry at the end would be a null pointer.
  static const char8_t* const kCaptions[kPageCount] = {u8"システム",   u8"音量",     u8"ボイス",
                                                       u8"メッセージ", u8"フォント", u8"",
                                                       u8"TCP通信",    u8"情報"};
  // EndTabs and EndTab run only when their opening call returned true, so a tab that is skipped or
  // not open must not reach its closing call.
  if (ui.BeginTabs("PageControl1", PageControl1, [this] { PageControl1Change(); })) {
    for (int32_t page = 0; page < kPageCount; ++page) {
      if (!TabVisible[static_cast<size_t>(page)]) continue;
      if (!ui.Tab(Sjis(kCaptions[page]), page)) continue;
      DrawPage(ui, page);
      ui.EndTab();
    }
    ui.EndTabs();
  }
  // Drawn after the tabs are closed, so both buttons stay in view whichever page is active.
  ui.Button(Sjis(u8"設定"), [this] { Button4Click(); });
  ui.SameLine();
  ui.Button(Sjis(u8"キャンセル"), [this] { Button5Click(); });
}

void TVekConfig::DrawPage(TFormUi& ui, int32_t page) {
  switch (page) {
    case kPageSystem:
      return DrawSystemPage(ui);
    case kPageVolume:
      return DrawVolumePage(ui);
    case kPageVoice:
      return DrawVoicePage(ui);
    case kPageMessage:
      return DrawMessagePage(ui);
    case kPageFont:
      return DrawFontPage(ui);
    case kPageTcp:
      return DrawTcpPage(ui);
    case kPageInfo:
      return DrawInfoPage(ui);
    // kPageHidden has no case and lands here: even if its TabVisible entry were set, the tab would
    // be empty.
    default:
      return;
  }
}

void TVekConfig::ResetButton(TFormUi& ui, void (TVekConfig::*click)()) {
  // The member pointer is captured by value because the handler may run after this method has
  // returned. Without ResetButtonsVisible no page gets a reset button.
  if (ResetButtonsVisible) ui.Button(Sjis(u8"初期設定に戻す"), [this, click] { (this->*click)(); });
}

void TVekConfig::DrawSystemPage(TFormUi& ui) {
  // One row per combo box, drawn in this order. A further box on this page needs just another row
  // with its caption, control name, model and handler.
  const struct {
    const char8_t* caption;
    const char* name;
    TConfigComboBox* box;
    void (TVekConfig::*change)();
  } rows[] = {
      {u8"画面モード", "ComboBox3", &ComboBox3, &TVekConfig::ComboBox3Change},
      {u8"カラーモード", "ComboBox18", &ComboBox18, &TVekConfig::ComboBox18Change},
      {u8"インターレース", "ComboBox17", &ComboBox17, &TVekConfig::ComboBox17Change},
      {u8"FPSリミッタ", "ComboBox19", &ComboBox19, &TVekConfig::ComboBox19Change},
      {u8"キャッシュサイズ", "ComboBox2", &ComboBox2, &TVekConfig::ComboBox2Change},
  };
  for (const auto& r : rows) {
    ui.BeginGroup(Sjis(r.caption), kGroupHeight);
    // The handler is copied into the lambda, since r and the table are locals and a captured
    // reference to them would dangle once the page is drawn.
    Combo(ui, r.name, *r.box, [this, change = r.change] { (this->*change)(); });
    ui.EndGroup();
  }
  ResetButton(ui, &TVekConfig::SysResetButtonClick);
}

void TVekConfig::DrawVolumePage(TFormUi& ui) {
  ui.BeginGroup(Sjis(u8"ＢＧＭの音量"), kGroupHeight);
  Bar(ui, "TrackBar1", TrackBar1, TrackBar1Label, [this] { TrackBar1Change(); });
  ui.EndGroup();
  // This hides the bar alone; TrackBar2 and the setting behind it keep their values.
  if (VoiceVolumeGroupVisible) {
    ui.BeginGroup(Sjis(u8"ボイスの音量"), kGroupHeight);
    Bar(ui, "TrackBar2", TrackBar2, TrackBar2Label, [this] { TrackBar2Change(); });
    ui.EndGroup();
  }
  ui.BeginGroup(Sjis(u8"効果音の音量"), kGroupHeight);
  Bar(ui, "TrackBar3", TrackBar3, TrackBar3Label, [this] { TrackBar3Change(); });
  ui.EndGroup();
  ResetButton(ui, &TVekConfig::VolResetButtonClick);
}

void TVekConfig::DrawVoicePage(TFormUi& ui) {
  if (ScrollBar1Visible) {
    // The visible extent is four panels of 74, that is 296, in the same units as each panel's Top.
    ui.ScrollBar("ScrollBar1", ScrollBar1, ScrollBar1Max, true, kVoicePanelsShown * kVoicePitch,
                 [this] { ScrollBar1Change(); });
    ui.SameLine();
  }
  ui.BeginScrollArea("VoicePanels", 0, kVoicePanelsShown * kVoicePitch + 8);
  for (int32_t n = 0; n < kActorCount; ++n) {
    TConfigVoiceSlot& v = Voices[static_cast<size_t>(n)];
    // The panels that the scroll bar's position brings into the page.
    if (!v.HasPanel() || v.Top < kVoiceTemplateTop ||
        v.Top >= kVoiceTemplateTop + kVoicePanelsShown * kVoicePitch)
      continue;
    // The slot number makes the control names unique among the panels. It is the index in Voices
    // and not the place on screen, so a name stays with its speaker while the page scrolls.
    const std::string id = std::to_string(n);
    // CaptionColor is ARGB; the mask drops the alpha byte and leaves the 24-bit colour.
    ui.ColorLabel(v.Caption, v.CaptionColor & 0xFFFFFF);
    Picture(ui, "VoiceImage" + id, v.Image, kPictureWidth, kPictureHeight);
    ui.SameLine();
    ui.Label(v.LowLabel);
    ui.SameLine();
    ui.PushWidth(180);
    ui.TrackBar("VoiceVolume" + id, v.Volume, 0, kTrackMax, [this, n] { VoiceVolumeChange(n); });
    ui.PopWidth();
    ui.SameLine();
    ui.Label(v.HighLabel);
    ui.SameLine();
    ui.Label(v.VolumeLabel);
    ui.SameLine();
    ui.CheckBox("VoiceMute" + id, Sjis(u8"ミュート"), v.Mute, [this, n] { VoiceMuteChange(n); });
  }
  ui.EndScrollArea();
  ResetButton(ui, &TVekConfig::CharaResetButtonClick);
}

void TVekConfig::DrawMessagePage(TFormUi& ui) {
  ui.BeginGroup(Sjis(u8"メッセージ スピード"), kGroupHeight);
  Bar(ui, "TrackBar4", TrackBar4, TrackBar4Label, [this] { TrackBar4Change(); });
  ui.EndGroup();
  ui.BeginGroup(Sjis(u8"メッセージウインドの不透明度"), kGroupHeight);
  Bar(ui, "TrackBar5", TrackBar5, TrackBar5Label, [this] { TrackBar5Change(); });
  ui.EndGroup();
  ui.BeginGroup(Sjis(u8"１文字の待ち時間"), kGroupHeight);
  Bar(ui, "TrackBar6", TrackBar6, TrackBar6Label, [this] { TrackBar6Change(); });
  ui.EndGroup();
  ui.BeginGroup(Sjis(u8"クリックの待ち時間"), kGroupHeight);
  Bar(ui, "TrackBar7", TrackBar7, TrackBar7Label, [this] { TrackBar7Change(); });
  ui.EndGroup();
  ui.BeginGroup(Sjis(u8"プレビュー"), 40);
  ui.Label(PreviewLabel);
  ui.EndGroup();
  ResetButton(ui, &TVekConfig::MesResetButtonClick);
}

void TVekConfig::DrawFontPage(TFormUi& ui) {
  ui.BeginScrollArea("FontSlots", 0, 330);
  for (int32_t n = 0; n < kFontSlotCount; ++n) {
    TConfigFontSlot& f = Fonts[static_cast<size_t>(n)];
    // Slots without a title are passed over, but ids and handlers go on using the real slot
    // number, so a gap in the font data does not shift the later slots.
    if (f.Title.empty()) continue;
    const std::string id = std::to_string(n);
    ui.BeginGroup(f.Title, kPreviewSide + 24);
    Picture(ui, "FontImage" + id, f.Preview, kPreviewSide, kPreviewSide);
    ui.SameLine();
    Combo(ui, "FontNameBox" + id, f.NameBox, [this, n] { FontNameBox0Change(n); });
    ui.SameLine();
    // The style box is narrower than the default 220 because it shares the line with the preview
    // and the name box.
    Combo(
        ui, "FontStyleBox" + id, f.StyleBox, [this, n] { FontStyleBox0Change(n); }, 130);
    ui.EndGroup();
  }
  ui.EndScrollArea();
}

void TVekConfig::DrawTcpPage(TFormUi& ui) {
  ui.BeginGroup(Sjis(u8"SOCKタイプ"), kGroupHeight);
  Combo(ui, "ComboBox1", ComboBox1, [this] { ComboBox1Change(); });
  ui.EndGroup();
  // The proxy kind is drawn before this scope and so stays usable while the fields are disabled;
  // otherwise the player could not switch the proxy back on.
  ui.BeginDisabled(!ProxyControlsEnabled);
  ui.Label(Sjis(u8"プロキシアドレス"));
  ui.TextField("Edit7", Edit7, false, [this] { Edit7Change(); });
  ui.Label(Sjis(u8"ポート番号"));
  ui.TextField("Edit8", Edit8, false, [this] { Edit8Change(); });
  ui.BeginGroup(Sjis(u8"ユーザー認証"), 110);
  ui.Label(Sjis(u8"ユーザーネーム"));
  ui.TextField("Edit9", Edit9, false, [this] { Edit9Change(); });
  ui.Label(Sjis(u8"パスワード"));
  ui.TextField("Edit10", Edit10, true, [this] { Edit10Change(); });
  ui.EndGroup();
  ui.EndDisabled();
  ResetButton(ui, &TVekConfig::TCPResetButtonClick);
}

void TVekConfig::DrawInfoPage(TFormUi& ui) {
  ui.BeginGroup(Sjis(u8"システム情報"), 340);
  // Drawing shows the report as it was last built and gathers nothing itself, so the figures stand
  // still between updates.
  ui.Memo(Memo1, 0, 290);
  ui.Button(Sjis(u8"更新"), [this] { Button3Click(); });
  ui.SameLine();
  ui.Button(Sjis(u8"クリップボードにコピー"), [this] { Button2Click(); });
  ui.EndGroup();
}

}  // namespace vek
