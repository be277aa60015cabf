#include "platform/Forms.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/FormsActing.h"
#include "platform/SingleInstance.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"

namespace vek {
namespace {

constexpr float kFontSize = 16.0f;
constexpr int32_t kEditorMinPixels = 6, kEditorMaxPixels = 48;
// ImGui's integer sliders take half the 32-bit range.
constexpr int32_t kSliderLimit = 1 << 29;

TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}

TFormFrameHook& FrameHook() {
  static TFormFrameHook hook;
  return hook;
}

// ---------------------------------------------------------------- fonts

struct TFontFace {
  std::string File;
  int Index = 0;
};

bool Readable(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return in.good();
}

// The font that fontconfig matches a pattern with; only TrueType outlines, which the
// atlas builder reads, and with Japanese glyphs when asked.
std::optional<TFontFace> MatchFace(const std::string& pattern, bool japanese) {
  if (!FcInit()) return std::nullopt;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return std::nullopt;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return std::nullopt;
  std::optional<TFontFace> face;
  FcChar8* path = nullptr;
  FcChar8* format = nullptr;
  FcLangSet* langs = nullptr;
  int index = 0;
  bool hasJa = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
               FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 && (hasJa || !japanese)) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face = TFontFace{reinterpret_cast<const char*>(path), index};
    if (!Readable(face->File)) face.reset();
  }
  FcPatternDestroy(match);
  return face;
}

std::string FindFontFile() {
  for (const char* name :
       {"IPAGothic:lang=ja", "IPAexGothic:lang=ja", "Noto Sans CJK JP:lang=ja", ":lang=ja"})
    if (auto face = MatchFace(name, true)) return face->File;
  return {};
}

// A family name as a fontconfig pattern: its special characters escaped.
std::string FamilyPattern(const std::string& utf8Family) {
  std::string out;
  for (char c : utf8Family) {
    if (c == '-' || c == ':' || c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

const ImWchar* GlyphRanges() {
  static ImVector<ImWchar> ranges = [] {
    ImVector<ImWchar> r;
    ImFontAtlas scratch;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(scratch.GetGlyphRangesJapanese());
    static const ImWchar extra[] = {0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2190, 0x22FF,
                                    0x2460, 0x24FF, 0x2500, 0x257F, 0x25A0, 0x26FF, 0};
    builder.AddRanges(extra);
    builder.BuildRanges(&r);
    return r;
  }();
  return ranges.Data;
}

// What the editor draws its text with.
struct TEditorFont {
  std::string Family;  // UTF-8; empty: the forms' font
  int32_t Pixels = static_cast<int32_t>(kFontSize);
  bool operator==(const TEditorFont&) const = default;
};

// An atlas of the forms' font and, when given, an editor font (its family, with the
// forms' font filling in what the family lacks).
std::unique_ptr<ImFontAtlas> NewAtlas(const TEditorFont* editor) {
  auto a = std::make_unique<ImFontAtlas>();
  const std::string uiFile = FormFontFile();
  if (uiFile.empty() || !a->AddFontFromFileTTF(uiFile.c_str(), kFontSize, nullptr, GlyphRanges()))
    a->AddFontDefault();
  if (editor) {
    auto px = static_cast<float>(editor->Pixels);
    std::optional<TFontFace> face;
    if (!editor->Family.empty()) face = MatchFace(FamilyPattern(editor->Family), false);
    bool added = false;
    if (face && face->File != uiFile) {
      ImFontConfig cfg;
      cfg.FontNo = face->Index;
      added = a->AddFontFromFileTTF(face->File.c_str(), px, &cfg, GlyphRanges()) != nullptr;
    }
    if (!uiFile.empty()) {
      ImFontConfig cfg;
      cfg.MergeMode = added;
      added = a->AddFontFromFileTTF(uiFile.c_str(), px, &cfg, GlyphRanges()) != nullptr || added;
    }
    if (!added) {
      ImFontConfig cfg;
      cfg.SizePixels = px;
      a->AddFontDefault(&cfg);
    }
  }
  a->Build();
  return a;
}

// The forms' own font at its own size draws the editor font too: no atlas to build.
bool FormsFontWillDo(const TEditorFont& font) {
  if (font.Pixels != static_cast<int32_t>(kFontSize)) return false;
  if (font.Family.empty()) return true;
  static std::map<std::string, std::string> files;  // the main thread's only
  auto it = files.find(font.Family);
  if (it == files.end()) {
    auto face = MatchFace(FamilyPattern(font.Family), false);
    it = files.emplace(font.Family, face ? face->File : std::string()).first;
  }
  return it->second == FormFontFile();
}

// One atlas for every form: building the Japanese glyphs takes a while.
ImFontAtlas& SharedAtlas() {
  static ImFontAtlas* atlas = NewAtlas(nullptr).release();  // kept until the program ends
  return *atlas;
}

ImU32 Colour(uint32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

size_t Utf8Length(unsigned char b) {
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Code points of UTF-8 text before a byte offset, and the byte offset of a count.
int32_t CodePointsBefore(const std::string& utf8, size_t bytes) {
  int32_t n = 0;
  for (size_t i = 0; i < utf8.size() && i < bytes; ++n)
    i += Utf8Length(static_cast<unsigned char>(utf8[i]));
  return n;
}
size_t OffsetOfCodePoint(const std::string& utf8, int32_t count) {
  size_t i = 0;
  for (int32_t n = 0; n < count && i < utf8.size(); ++n)
    i += Utf8Length(static_cast<unsigned char>(utf8[i]));
  return std::min(i, utf8.size());
}

// ---------------------------------------------------------------- the ImGui view

// A text of the ImGui view with the model's text it was made from.
struct TTextState {
  std::string Utf8;
  std::string LastSjis;
  bool Synced = false;
  // The editor's caret as the model and the view last agreed on it.
  int32_t LastCaret = -1;
  int32_t ViewCaret = -1;
  bool SetCaret = false;
};

struct TTexture {
  SDL_Texture* Texture = nullptr;
  int32_t Width = 0, Height = 0;
  uint64_t Stamp = 0;
};

class TImGuiUi : public TActingUi {
 public:
  explicit TImGuiUi(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TImGuiUi() override { ReleaseTextures(); }

  bool firstFrame = true;
  bool doublePress = false;  // this frame's press was the second of a double click
  bool usedMenuBar = false;  // the form drew a menu bar in the last frame
  bool hasMenuBarFlag = false;
  float statusBarHeight = 0;  // of the last frame
  std::optional<TEditorFont> wantedEditorFont;
  ImFont* editorFont = nullptr;
  std::optional<TEditorFont> editorFontBuilt;
  std::vector<std::string> shownUtf8;

  void StartFrame() {
    BeginFrame();
    shownUtf8.clear();
    wantedEditorFont.reset();
    menuBarNow_ = false;
    statusNow_ = 0;
    menu_ = -1;
  }
  void FinishFrame() {
    // Whatever the view left open is closed, innermost first, so ImGui's checks hold.
    while (!scopes_.empty()) PopScope(scopes_.back().kind);
    usedMenuBar = menuBarNow_;
    statusBarHeight = statusNow_;
    Pending.clear();
    if (cache_.size() > 4096) cache_.clear();
  }

  // The view's one way to UTF-8: each text converted once while the form is up.
  const std::string& Utf8(std::string_view sjis) {
    auto it = cache_.find(std::string(sjis));
    if (it == cache_.end()) it = cache_.emplace(std::string(sjis), SjisToUtf8(sjis)).first;
    return it->second;
  }

  void ReleaseTextures() {
    for (auto& [name, t] : textures_)
      if (t.Texture) SDL_DestroyTexture(t.Texture);
    textures_.clear();
  }

  // ---- TFormUi

  void Label(std::string_view text) override {
    Texts.emplace_back(text);
    DrawWrapped(Utf8(text), ImGui::GetContentRegionAvail().x);
  }

  void LabelBox(const std::vector<std::string>& lines, int32_t width, int32_t height) override {
    ImGui::PushID(static_cast<int>(Texts.size()));
    ImGui::BeginChild("labelbox", ImVec2(float(width), float(height)), false);
    float wrap = ImGui::GetContentRegionAvail().x;
    size_t count = 0;
    for (const auto& l : lines) count += Wrap(Utf8(l), wrap).size();
    float top = (float(height) - ImGui::GetTextLineHeightWithSpacing() * float(count)) / 2;
    if (top > 0) ImGui::SetCursorPosY(top);
    for (const auto& l : lines) Label(l);
    ImGui::EndChild();
    ImGui::PopID();
  }

  void Memo(const std::vector<std::string>& lines, int32_t width, int32_t height) override {
    ImGui::PushID(static_cast<int>(Texts.size()));
    // Report lines (paths, device names) may be wider than the memo: it scrolls sideways.
    ImGui::BeginChild("memo", ImVec2(float(width), float(height)), true,
                      ImGuiWindowFlags_HorizontalScrollbar);
    for (const auto& l : lines) Label(l);
    ImGui::EndChild();
    ImGui::PopID();
  }

  void Bevel() override { ImGui::Separator(); }

  void BeginGroup(std::string_view caption, int32_t height) override {
    Label(caption);
    ImGui::PushID(static_cast<int>(Texts.size()));
    ImGui::BeginChild("group", ImVec2(0, float(height)), true);
    PushScope(TScope::Group);
  }
  void EndGroup() override { PopScope(TScope::Group); }

  void SameLine() override { ImGui::SameLine(); }

  void Button(std::string_view caption, std::function<void()> onClick, bool focused) override {
    TControlRecord& r = Record(TControlKind::Button, caption);
    ImGui::PushID(static_cast<int>(Controls.size()));
    const std::string& label = Utf8(caption);
    float w = std::max(96.0f, ImGui::CalcTextSize(label.c_str()).x + 24);
    bool pressed = ImGui::Button(label.c_str(), ImVec2(w, 0));
    if (focused && firstFrame) ImGui::SetItemDefaultFocus();
    r.Box = ItemBox();
    ImGui::PopID();
    if ((pressed || Take(TFormAction::Click, caption)) && !Disabled()) Queue(std::move(onClick));
  }

  void Edit(std::string& sjisText, bool& unmappable) override {
    std::string name = NextEditName();
    bool typed = EditAction(name, sjisText, unmappable);
    TTextState& st = fields_[name];
    if (!st.Synced || typed) {
      st.Utf8 = SjisToUtf8(sjisText);
      st.Synced = true;
    }
    ImGui::PushID(name.c_str());
    if (typed) ForgetActive("##edit");
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##edit", &st.Utf8)) {
      std::string sjis;
      unmappable = !TryUtf8ToSjis(st.Utf8, sjis);
      sjisText = unmappable ? Utf8ToSjis(st.Utf8) : sjis;
    }
    Record(TControlKind::Edit, name).Box = ItemBox();
    Controls.back().Value = sjisText;
    Texts.push_back(sjisText);
    ImGui::PopID();
  }

  void BeginDisabled(bool disabled) override {
    TActingUi::BeginDisabled(disabled);
    ImGui::BeginDisabled(disabled);
    PushScope(TScope::Disabled);
  }
  void EndDisabled() override { PopScope(TScope::Disabled); }

  void PushWidth(int32_t width) override {
    ImGui::PushItemWidth(width > 0 ? float(width) : -FLT_MIN);
    PushScope(TScope::Width);
  }
  void PopWidth() override { PopScope(TScope::Width); }

  void PushTextPixels(int32_t pixels) override {
    textPixels_.push_back(pixels);
    PushScope(TScope::TextPixels);
  }
  void PopTextPixels() override { PopScope(TScope::TextPixels); }

  void ListBox(std::string_view name, const std::vector<std::string>& rows, int32_t& selected,
               int32_t width, int32_t height, std::function<void()> onClick,
               std::function<void()> onDoubleClick, std::function<void()> onEmptyPress) override {
    ListActions(name, rows.size(), selected, onClick, onDoubleClick, onEmptyPress);
    TControlRecord& r = Record(TControlKind::List, name);
    size_t at = Controls.size() - 1;
    r.Rows = rows;
    ImGui::PushID(Utf8(name).c_str());
    // Seven rows high unless told; rows wider than the box scroll sideways.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(width > 0 ? float(width) : -FLT_MIN,
                height > 0
                    ? float(height)
                    : ImGui::GetTextLineHeightWithSpacing() * 7.25f + style.FramePadding.y * 2);
    // The frame is ended whether or not it shows: ImGui's child windows ask for that.
    if (ImGui::BeginChildFrame(ImGui::GetID("##list"), size,
                               ImGuiWindowFlags_HorizontalScrollbar)) {
      ImGui::SetWindowFontScale(textPixels_.empty() || textPixels_.back() <= 0
                                    ? 1.0f
                                    : float(textPixels_.back()) / kFontSize);
      bool canPress = !Disabled() && ImGui::IsMouseClicked(0);
      bool rowPressed = false;
      std::vector<TBox> boxes;
      const float right = ImGui::GetCurrentWindow()->InnerClipRect.Max.x;
      for (size_t i = 0; i < rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string& row = Utf8(rows[i]);
        const float left = ImGui::GetCursorScreenPos().x;
        ImGui::Selectable(row.c_str(), static_cast<int32_t>(i) == selected);
        shownUtf8.push_back(ShownPart(row, right - left));
        boxes.push_back(ItemBox());
        if (canPress && ImGui::IsItemHovered()) {
          selected = static_cast<int32_t>(i);
          rowPressed = true;
          Queue(onClick);
          if (doublePress) Queue(onDoubleClick);
        }
        ImGui::PopID();
      }
      // The space below the last row, inside the box and clear of its scroll bars.
      const ImRect inner = ImGui::GetCurrentWindow()->InnerRect;
      float y0 = boxes.empty() ? inner.Min.y : std::max(inner.Min.y, boxes.back()[3]);
      std::optional<TBox> empty;
      if (inner.Max.y > y0 + 1) empty = TBox{inner.Min.x, y0, inner.Max.x, inner.Max.y};
      if (canPress && !rowPressed && empty && ImGui::IsWindowHovered()) {
        ImVec2 m = ImGui::GetMousePos();
        if (m.x >= (*empty)[0] && m.x < (*empty)[2] && m.y >= (*empty)[1] && m.y < (*empty)[3])
          Queue(onEmptyPress);
      }
      Controls[at].RowBoxes = std::move(boxes);
      Controls[at].EmptyBox = empty;
    }
    ImGui::EndChildFrame();
    Controls[at].Box = ItemBox();
    Controls[at].Value = std::to_string(selected);
    ImGui::PopID();
  }

  bool BeginTabs(std::string_view name, int32_t& active, std::function<void()> onChange) override {
    if (auto a = Take(TFormAction::Tab, {}); a && a->Value != active) {
      active = a->Value;
      Queue(onChange);
    }
    Record(TControlKind::Tabs, name).Value = std::to_string(active);
    tabs_ = {std::string(name), &active, std::move(onChange), -1};
    if (!ImGui::BeginTabBar(Utf8(name).c_str())) return false;
    PushScope(TScope::TabBar);
    return true;
  }

  bool Tab(std::string_view caption, int32_t index) override {
    if (!tabs_.active || !InOpen(TScope::TabBar)) return false;
    TControlRecord& r = Record(TControlKind::Tab, caption);
    r.Index = index;
    const int32_t active = *tabs_.active;
    int32_t& shown = tabShown_[tabs_.name];
    ImGuiTabItemFlags flags =
        index == active && shown != active ? ImGuiTabItemFlags_SetSelected : 0;
    std::string label = Utf8(caption) + "###" + std::to_string(index);
    bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
    Controls.back().Box = ItemBox();
    if (open) tabs_.shownNow = index;
    if (index != active && !Disabled() && ImGui::IsItemClicked()) {
      *tabs_.active = index;
      Queue(tabs_.onChange);
    }
    if (index != active) {
      if (open) ImGui::EndTabItem();
      return false;
    }
    PushScope(open ? TScope::TabItem : TScope::TabContents);
    return true;
  }
  void EndTab() override {
    if (!scopes_.empty() && scopes_.back().kind == TScope::TabContents)
      PopScope(TScope::TabContents);
    else
      PopScope(TScope::TabItem);
  }
  void EndTabs() override {
    PopScope(TScope::TabBar);
    if (tabs_.active) tabShown_[tabs_.name] = tabs_.shownNow;
    tabs_ = {};
  }

  void TrackBar(std::string_view name, int32_t& position, int32_t min, int32_t max,
                std::function<void()> onChange) override {
    if (min > max) std::swap(min, max);
    min = std::clamp(min, -kSliderLimit, kSliderLimit);
    max = std::clamp(max, -kSliderLimit, kSliderLimit);
    PositionAction(name, position, min, max, onChange);
    ImGui::PushID(Utf8(name).c_str());
    int v = std::clamp(position, min, max);
    if (ImGui::SliderInt("##bar", &v, min, max) && v != position && !Disabled()) {
      position = v;
      Queue(onChange);
    }
    Ranged(TControlKind::TrackBar, name, position, min, max);
    ImGui::PopID();
  }

  void ScrollBar(std::string_view name, int32_t& position, int32_t max, bool vertical,
                 int32_t length, std::function<void()> onChange) override {
    max = std::clamp(max, 0, kSliderLimit);
    PositionAction(name, position, 0, max, onChange);
    ImGui::PushID(Utf8(name).c_str());
    int v = std::clamp(position, 0, max);
    bool moved = false;
    if (vertical) {
      // Top is 0, as on a scroll bar; ImGui's vertical slider grows upwards.
      int up = max - v;
      moved = ImGui::VSliderInt("##bar", ImVec2(16, float(std::max(length, 16))), &up, 0, max, "");
      v = max - up;
    } else {
      ImGui::SetNextItemWidth(float(std::max(length, 16)));
      moved = ImGui::SliderInt("##bar", &v, 0, max, "");
    }
    if (moved && v != position && !Disabled()) {
      position = v;
      Queue(onChange);
    }
    Ranged(TControlKind::ScrollBar, name, position, 0, max);
    ImGui::PopID();
  }

  void ComboBox(std::string_view name, const std::vector<std::string>& items, int32_t& index,
                std::function<void()> onChange) override {
    ComboAction(name, items.size(), index, onChange);
    ImGui::PushID(Utf8(name).c_str());
    bool valid = index >= 0 && static_cast<size_t>(index) < items.size();
    std::string preview = valid ? Utf8(items[static_cast<size_t>(index)]) : std::string();
    if (ImGui::BeginCombo("##combo", preview.c_str())) {
      for (size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        auto n = static_cast<int32_t>(i);
        if (ImGui::Selectable(Utf8(items[i]).c_str(), n == index) && n != index && !Disabled()) {
          index = n;
          Queue(onChange);
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    TControlRecord& r = Record(TControlKind::Combo, name);
    r.Box = ItemBox();
    r.Rows = items;
    r.Value = std::to_string(index);
    ImGui::PopID();
  }

  void CheckBox(std::string_view name, std::string_view caption, bool& checked,
                std::function<void()> onChange) override {
    CheckAction(name, checked, onChange);
    ImGui::PushID(Utf8(name).c_str());
    bool v = checked;
    if (ImGui::Checkbox(Utf8(caption).c_str(), &v) && !Disabled()) {
      checked = v;
      Queue(onChange);
    }
    TControlRecord& r = Record(TControlKind::Check, name);
    r.Box = ItemBox();
    r.Value = checked ? "1" : "0";
    if (!caption.empty()) Texts.emplace_back(caption);
    ImGui::PopID();
  }

  void TextField(std::string_view name, std::string& sjisText, bool password,
                 std::function<void()> onChange) override {
    std::string key(name);
    bool typed = FieldAction(name, sjisText, onChange);
    TTextState& st = fields_["field:" + key];
    ImGui::PushID(Utf8(name).c_str());
    if (!st.Synced || st.LastSjis != sjisText) {
      if (typed || st.Synced) ForgetActive("##field");
      st.Utf8 = SjisToUtf8(sjisText);
      st.LastSjis = sjisText;
      st.Synced = true;
    }
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter;
    if (password) flags |= ImGuiInputTextFlags_Password;
    if (ImGui::InputText("##field", &st.Utf8, flags, &RefuseUnmappable) && !Disabled()) {
      sjisText = Utf8ToSjis(st.Utf8);
      st.LastSjis = sjisText;
      Queue(onChange);
    }
    TControlRecord& r = Record(TControlKind::Field, name);
    r.Box = ItemBox();
    r.Value = password ? std::string(SjisCharsBefore(sjisText, sjisText.size()), '*') : sjisText;
    Texts.push_back(r.Value);
    ImGui::PopID();
  }

  void Image(std::string_view name, const uint32_t* argb, int32_t width, int32_t height,
             int32_t stride, uint64_t stamp, int32_t showWidth, int32_t showHeight) override {
    ImVec2 size(float(std::max(showWidth, 0)), float(std::max(showHeight, 0)));
    TTexture& t = textures_[std::string(name)];
    bool usable = argb && width > 0 && height > 0 && stride >= width && renderer_;
    if (usable && (!t.Texture || t.Width != width || t.Height != height)) {
      if (t.Texture) SDL_DestroyTexture(t.Texture);
      t = {};
      t.Texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    width, height);
      if (t.Texture) {
        SDL_SetTextureBlendMode(t.Texture, SDL_BLENDMODE_BLEND);
        t.Width = width;
        t.Height = height;
        t.Stamp = stamp + 1;  // uploads below
      }
    }
    if (usable && t.Texture && t.Stamp != stamp) {
      SDL_UpdateTexture(t.Texture, nullptr, argb, stride * 4);
      t.Stamp = stamp;
    }
    if (!usable || !t.Texture) {
      ImGui::Dummy(size);
      return;
    }
    // Cropped from the top-left corner, never stretched.
    ImVec2 shown(std::min(size.x, float(width)), std::min(size.y, float(height)));
    ImGui::Image(reinterpret_cast<ImTextureID>(t.Texture), shown, ImVec2(0, 0),
                 ImVec2(shown.x / float(width), shown.y / float(height)));
    if (shown.x < size.x || shown.y < size.y) {
      ImGui::SameLine(0, 0);
      ImGui::Dummy(ImVec2(size.x - shown.x, size.y));
    }
  }

  void ColorLabel(std::string_view text, uint32_t rgb) override {
    ImGui::PushStyleColor(ImGuiCol_Text, Colour(rgb));
    Label(text);
    ImGui::PopStyleColor();
  }

  void BeginScrollArea(std::string_view name, int32_t width, int32_t height) override {
    ImGui::PushID(Utf8(name).c_str());
    ImGui::BeginChild("##area", ImVec2(float(width), float(height)), false);
    PushScope(TScope::Group);
  }
  void EndScrollArea() override { PopScope(TScope::Group); }

  bool BeginMenuBar() override {
    menuBarNow_ = true;
    PushScope(TScope::MenuBar, ImGui::BeginMenuBar());
    return true;
  }
  bool BeginMenu(std::string_view caption) override {
    Record(TControlKind::Menu, caption);
    menu_ = static_cast<int32_t>(Controls.size()) - 1;
    bool barOpen = InOpen(TScope::MenuBar);
    PushScope(TScope::Menu, barOpen && ImGui::BeginMenu(Utf8(caption).c_str(), !Disabled()));
    return true;
  }
  void MenuItem(std::string_view caption, std::string_view shortcut,
                std::function<void()> onClick) override {
    if (menu_ >= 0) Controls[static_cast<size_t>(menu_)].Rows.emplace_back(caption);
    Record(TControlKind::MenuItem, caption);
    bool clicked = false;
    if (InOpen(TScope::Menu)) {
      std::string keys = Utf8(shortcut);
      clicked = ImGui::MenuItem(Utf8(caption).c_str(), keys.empty() ? nullptr : keys.c_str(), false,
                                !Disabled());
    }
    if (!MenuItemAction(caption, onClick) && clicked) Queue(std::move(onClick));
  }
  void EndMenu() override {
    PopScope(TScope::Menu);
    menu_ = -1;
  }
  void EndMenuBar() override { PopScope(TScope::MenuBar); }

  void CtrlShortcut(int32_t virtualKey, std::function<void()> onPress) override {
    Record(TControlKind::Shortcut, {}).Index = virtualKey;
    if (Take(TFormAction::Shortcut, {}, virtualKey)) Queue(std::move(onPress));
  }

  void TextEditor(std::string_view name, std::string& sjisText, int32_t& caret,
                  const TEditorLook& look, int32_t width, int32_t height,
                  std::function<void()> onEdit, std::function<void()> onCaret) override {
    bool typed = EditorAction(name, sjisText, caret, onEdit, onCaret);
    TTextState& st = fields_["editor:" + std::string(name)];
    ImGui::PushID(Utf8(name).c_str());
    if (!st.Synced || st.LastSjis != sjisText) {
      if (typed || st.Synced) ForgetActive("##editor");
      st.Utf8 = SjisToUtf8(BreaksToLf(sjisText));
      st.LastSjis = sjisText;
      st.Synced = true;
    }
    if (caret != st.LastCaret) {
      st.SetCaret = true;  // the model moved it: the widget follows while it is active
      st.LastCaret = caret;
    }
    TEditorFont wanted{Utf8(look.FontName),
                       std::clamp(look.FontPixels, kEditorMinPixels, kEditorMaxPixels)};
    wantedEditorFont = wanted;
    bool ownFont = editorFont && editorFontBuilt == wanted;
    if (ownFont) ImGui::PushFont(editorFont);
    ImGui::PushStyleColor(ImGuiCol_Text, Colour(look.TextRgb));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, Colour(look.BackRgb));
    ImVec2 size(width > 0 ? float(width) : -FLT_MIN,
                height > 0 ? float(height) : -std::max(statusBarHeight, 1.0f));
    st.ViewCaret = -1;
    bool edited = ImGui::InputTextMultiline(
        "##editor", &st.Utf8, size,
        ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackAlways,
        &EditorCallback, &st);
    // A caret the model moves reaches the widget only while it has the keyboard.
    if (!ImGui::IsItemActive()) st.SetCaret = false;
    ImGui::PopStyleColor(2);
    if (ownFont) ImGui::PopFont();
    if (edited && !Disabled()) {
      sjisText = BreaksToCrLf(Utf8ToSjis(st.Utf8));
      st.LastSjis = sjisText;
      Queue(onEdit);
    }
    if (st.ViewCaret >= 0 && st.ViewCaret != caret && !Disabled()) {
      caret = st.ViewCaret;
      st.LastCaret = caret;
      Queue(onCaret);
    }
    TControlRecord& r = Record(TControlKind::Editor, name);
    r.Box = ItemBox();
    r.Value = sjisText;
    ImGui::PopID();
  }

  void StatusBar(const std::vector<std::string>& panels,
                 const std::vector<int32_t>& widths) override {
    float lineH = ImGui::GetFrameHeight();
    float bottom = ImGui::GetWindowContentRegionMax().y;
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - lineH));
    ImGui::Separator();
    float x = ImGui::GetCursorPosX();
    float right = ImGui::GetWindowContentRegionMax().x;
    for (size_t i = 0; i < panels.size(); ++i) {
      bool last = i + 1 == panels.size() || i >= widths.size();
      float w = last ? right - x : float(std::max(widths[i], 0));
      if (i > 0) ImGui::SameLine(x);
      const std::string& text = Utf8(panels[i]);
      ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::PushClipRect(at, ImVec2(at.x + std::max(w - 4, 0.0f), at.y + lineH), true);
      ImGui::TextUnformatted(text.c_str());
      ImGui::PopClipRect();
      Texts.push_back(panels[i]);
      shownUtf8.push_back(text);
      x += w;
    }
    statusNow_ = lineH + ImGui::GetStyle().ItemSpacing.y * 2;
  }

 private:
  enum class TScope : uint8_t {
    Group,
    Disabled,
    TextPixels,
    Width,
    TabBar,
    TabItem,
    TabContents,
    MenuBar,
    Menu
  };
  struct TScopeEntry {
    TScope kind;
    bool open;  // the ImGui call that needs its End was made
  };
  struct TTabsState {
    std::string name;
    int32_t* active = nullptr;
    std::function<void()> onChange;
    int32_t shownNow = -1;
  };

  static TBox ItemBox() {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x, b.y};
  }

  void Ranged(TControlKind kind, std::string_view name, int32_t position, int32_t min,
              int32_t max) {
    TControlRecord& r = Record(kind, name);
    r.Box = ItemBox();
    r.Min = min;
    r.Max = max;
    r.Value = std::to_string(position);
  }

  // Lines of a text as they fit a width: ImGui's word wrap, which also cuts a run of
  // Japanese without spaces at the character that overflows.
  static std::vector<std::string_view> Wrap(const std::string& utf8, float width) {
    std::vector<std::string_view> lines;
    const char* s = utf8.data();
    const char* end = s + utf8.size();
    if (s == end) {
      lines.emplace_back();
      return lines;
    }
    ImFont* font = ImGui::GetFont();
    float scale = ImGui::GetFontSize() / font->FontSize;
    while (s < end) {
      const char* e = width > 0 ? font->CalcWordWrapPositionA(scale, s, end, width) : end;
      if (e <= s) e = std::min(end, s + Utf8Length(static_cast<unsigned char>(*s)));
      lines.emplace_back(s, static_cast<size_t>(e - s));
      s = e;
      while (s < end && (*s == ' ' || *s == '\n' || *s == '\r')) ++s;
    }
    return lines;
  }

  // The start of a line that fits in width at the current font size.
  static std::string ShownPart(const std::string& utf8, float width) {
    if (ImGui::CalcTextSize(utf8.c_str()).x <= width) return utf8;
    size_t end = 0;
    for (size_t next = 0; next < utf8.size(); end = next) {
      next += Utf8Length(static_cast<unsigned char>(utf8[next]));
      next = std::min(next, utf8.size());
      if (ImGui::CalcTextSize(utf8.data(), utf8.data() + next).x > width) break;
    }
    return utf8.substr(0, end);
  }

  void DrawWrapped(const std::string& utf8, float width) {
    for (std::string_view line : Wrap(utf8, width)) {
      ImGui::TextUnformatted(line.data(), line.data() + line.size());
      shownUtf8.emplace_back(line);
    }
  }

  static int RefuseUnmappable(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
      return HasSjisForm(data->EventChar) ? 0 : 1;
    return 0;
  }

  static int EditorCallback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
      return HasSjisForm(data->EventChar) ? 0 : 1;
    auto* st = static_cast<TTextState*>(data->UserData);
    std::string text(data->Buf, static_cast<size_t>(data->BufTextLen));
    if (st->SetCaret) {
      int pos = static_cast<int>(OffsetOfCodePoint(text, std::max(st->LastCaret, 0)));
      data->CursorPos = data->SelectionStart = data->SelectionEnd = pos;
      st->SetCaret = false;
    }
    st->ViewCaret = CodePointsBefore(text, static_cast<size_t>(std::max(data->CursorPos, 0)));
    return 0;
  }

  // A widget whose text the model replaced lets go of the keyboard, or ImGui would
  // keep editing its own copy.
  static void ForgetActive(const char* id) {
    if (ImGui::GetActiveID() == ImGui::GetID(id)) ImGui::ClearActiveID();
  }

  void PushScope(TScope kind, bool open = true) { scopes_.push_back({kind, open}); }

  bool InOpen(TScope kind) const {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
      if (it->kind == kind) return it->open;
    return false;
  }

  // Ends the innermost scope of that kind and every scope opened inside it; nothing
  // when none is open.
  void PopScope(TScope kind) {
    auto it = std::find_if(scopes_.rbegin(), scopes_.rend(),
                           [&](const TScopeEntry& e) { return e.kind == kind; });
    if (it == scopes_.rend()) return;
    size_t keep = static_cast<size_t>(scopes_.rend() - it) - 1;
    while (scopes_.size() > keep) {
      TScopeEntry e = scopes_.back();
      scopes_.pop_back();
      switch (e.kind) {
        case TScope::Group:
          ImGui::EndChild();
          ImGui::PopID();
          break;
        case TScope::Disabled:
          ImGui::EndDisabled();
          TActingUi::EndDisabled();
          break;
        case TScope::Width:
          ImGui::PopItemWidth();
          break;
        case TScope::TextPixels:
          textPixels_.pop_back();
          break;
        case TScope::TabBar:
          ImGui::EndTabBar();
          break;
        case TScope::TabItem:
          if (e.open) ImGui::EndTabItem();
          break;
        case TScope::TabContents:
          break;
        case TScope::MenuBar:
          if (e.open) ImGui::EndMenuBar();
          break;
        case TScope::Menu:
          if (e.open) ImGui::EndMenu();
          break;
      }
    }
  }

  SDL_Renderer* renderer_;
  std::unordered_map<std::string, std::string> cache_;
  std::map<std::string, TTextState> fields_;
  std::map<std::string, TTexture> textures_;
  std::map<std::string, int32_t> tabShown_;
  std::vector<TScopeEntry> scopes_;
  std::vector<int32_t> textPixels_;  // the lists' text heights, innermost last
  TTabsState tabs_;
  bool menuBarNow_ = false;
  float statusNow_ = 0;
  int32_t menu_ = -1;
};

// ---------------------------------------------------------------- the session

class TSession : public TFormSession {
 public:
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool own = false;
  int32_t frame = 0;
  TImGuiUi* ui = nullptr;
  // The mouse as the events tell it, pushed ones included.
  int32_t mouseX = -1, mouseY = -1;
  std::array<bool, 3> down{}, pressed{};
  bool doublePress = false;

  bool ClickButton(std::string_view sjisCaption) override {
    const TControlRecord* b = ui->Find(TControlKind::Button, sjisCaption);
    if (!b) return false;
    PressAt(b->Box[0], b->Box[1], b->Box[2], b->Box[3], 1);
    return true;
  }

  void TypeText(std::string_view utf8) override {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window);
    size_t n = std::min(utf8.size(), sizeof(e.text.text) - 1);
    std::memcpy(e.text.text, utf8.data(), n);
    SDL_PushEvent(&e);
  }

  bool Act(const TFormAction& action) override {
    if (!ui->Accepts(action)) return false;
    switch (action.Kind) {
      case TFormAction::Click:
        return ClickButton(action.Control);
      case TFormAction::Shortcut:
        PushCtrlKey(action.Value);
        return true;
      case TFormAction::CloseBox: {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&e);
        return true;
      }
      default:
        ui->Pending.push_back(action);
        return true;
    }
  }

  bool PressControl(std::string_view sjisName, int32_t row, int32_t clicks) override {
    const TControlRecord* c = nullptr;
    for (const auto& r : ui->Controls)
      if (r.Name == sjisName && r.Kind != TControlKind::Menu) c = c ? c : &r;
    if (!c) return false;
    const TBox* box = &c->Box;
    if (row >= 0) {
      if (static_cast<size_t>(row) >= c->RowBoxes.size()) return false;
      box = &c->RowBoxes[static_cast<size_t>(row)];
    } else if (row == -2) {
      if (!c->EmptyBox) return false;
      box = &*c->EmptyBox;
    }
    PressAt((*box)[0], (*box)[1], (*box)[2], (*box)[3], std::max(clicks, 1));
    return true;
  }

  bool SaveScreenshot(const std::filesystem::path& png) override {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0)
      return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, png.string().c_str(), 0, pixels.data(), w * 4,
                                   nullptr) != 0;
  }

  int32_t Frame() const override { return frame; }
  std::vector<std::string> ButtonCaptions() const override {
    std::vector<std::string> r;
    for (const auto& c : ui->Controls)
      if (c.Kind == TControlKind::Button) r.push_back(c.Name);
    return r;
  }
  std::vector<std::string> Texts() const override { return ui->Texts; }
  std::vector<std::string> ShownLines() const override {
    std::vector<std::string> r;
    for (const auto& l : ui->shownUtf8) r.push_back(Utf8ToSjis(l));
    return r;
  }
  bool IsEnabled(std::string_view name) const override {
    const TControlRecord* c = ui->FindAny(name);
    return c && c->Enabled;
  }
  std::vector<std::string> Rows(std::string_view name) const override {
    const TControlRecord* c = ui->FindAny(name);
    return c ? c->Rows : std::vector<std::string>{};
  }
  std::string Value(std::string_view name) const override {
    const TControlRecord* c = ui->FindAny(name);
    return c ? c->Value : std::string();
  }
  bool InMainWindow() const override { return !own; }

  void Track(const SDL_Event& e) {
    uint32_t id = SDL_GetWindowID(window);
    if (e.type == SDL_MOUSEMOTION && (e.motion.windowID == id || e.motion.windowID == 0)) {
      mouseX = e.motion.x;
      mouseY = e.motion.y;
    }
    if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
        (e.button.windowID == id || e.button.windowID == 0) && e.button.button >= 1 &&
        e.button.button <= 3) {
      // ImGui numbers left, right, middle; SDL left, middle, right.
      static const int map[] = {0, 0, 2, 1};
      int i = map[e.button.button];
      mouseX = e.button.x;
      mouseY = e.button.y;
      down[i] = e.type == SDL_MOUSEBUTTONDOWN;
      if (down[i]) pressed[i] = true;
      // The system's own double-click rule, not ImGui's clock.
      if (down[i] && i == 0 && e.button.clicks >= 2) doublePress = true;
    }
  }

  void FeedMouse() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouseX < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(float(mouseX), float(mouseY));
    for (int i = 0; i < 3; ++i) {
      io.MouseDown[i] = down[i] || pressed[i];
      pressed[i] = false;
    }
    ui->doublePress = doublePress;
    doublePress = false;
  }

 private:
  void PressAt(float x0, float y0, float x1, float y1, int32_t clicks) {
    auto x = static_cast<int32_t>((x0 + x1) / 2);
    auto y = static_cast<int32_t>((y0 + y1) / 2);
    uint32_t id = SDL_GetWindowID(window);
    // On a real display the pointer must be there too, or its next motion event
    // would take the click elsewhere.
    SDL_WarpMouseInWindow(window, x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (int32_t n = 1; n <= clicks; ++n) {
      for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event b{};
        b.type = type;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = static_cast<uint8_t>(std::min(n, 255));
        b.button.x = x;
        b.button.y = y;
        SDL_PushEvent(&b);
      }
    }
  }

  void PushCtrlKey(int32_t virtualKey) {
    uint32_t id = SDL_GetWindowID(window);
    auto letter = static_cast<SDL_Keycode>(SDLK_a + (virtualKey - 'A'));
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.windowID = id;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = letter;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (virtualKey - 'A'));
      e.key.keysym.mod = KMOD_LCTRL;
      SDL_PushEvent(&e);
    }
  }
};

// Ctrl and a letter, nothing else held: the virtual key 'A'..'Z', else 0.
int32_t CtrlLetter(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN) return 0;
  const uint16_t mod = e.key.keysym.mod;
  if (!(mod & KMOD_CTRL) || (mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI))) return 0;
  SDL_Keycode k = e.key.keysym.sym;
  if (k < SDLK_a || k > SDLK_z) return 0;
  return 'A' + static_cast<int32_t>(k - SDLK_a);
}

void PrintToStderr(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void RunFormAsText(TForm& form) {
  RunFormByActions(
      form, [](TFormAction&) { return false; }, PrintToStderr);
}

// The window around a form: its caption bar and, when the form has one, its menu bar.
float TitleHeight() {
  return kFontSize + 8;
}
float MenuBarHeight() {
  return kFontSize + ImGui::GetStyle().FramePadding.y * 2;
}

struct TSdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct TSdlRendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// The window a form shows in: the main window when it is up, else a small one of the
// form's own, freed when the form goes (its renderer first).
struct TFormWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool own = false;
  std::unique_ptr<SDL_Window, TSdlWindowDeleter> ownWindow;
  std::unique_ptr<SDL_Renderer, TSdlRendererDeleter> ownRenderer;

  explicit TFormWindow(TForm& form) {
    if (HasMainWindow() && (SDL_GetWindowFlags(MainSdlWindow()) & SDL_WINDOW_SHOWN)) {
      window = MainSdlWindow();
      renderer = MainSdlRenderer();
      return;
    }
    own = true;
    ownWindow.reset(SDL_CreateWindow(SjisToUtf8(form.Caption()).c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, form.Width(),
                                     form.Height() + int(TitleHeight()), SDL_WINDOW_SHOWN));
    if (ownWindow) ownRenderer.reset(CreateWindowRenderer(ownWindow.get()));
    window = ownWindow.get();
    renderer = ownRenderer.get();
  }
  bool Usable() const { return window && renderer; }
};

// Another ImGui context current for as long as this lives.
class TCurrentContext {
 public:
  explicit TCurrentContext(ImGuiContext* context) : back_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~TCurrentContext() { ImGui::SetCurrentContext(back_); }
  TCurrentContext(const TCurrentContext&) = delete;
  TCurrentContext& operator=(const TCurrentContext&) = delete;

 private:
  ImGuiContext* back_;
};

// A form's own ImGui context with its backends and fonts: current while the form
// runs, and when it goes the context that was current before is again.
class TFormContext {
 public:
  TFormContext(SDL_Window* window, SDL_Renderer* renderer)
      : previous(ImGui::GetCurrentContext()), context(ImGui::CreateContext(&SharedAtlas())) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
  }
  ~TFormContext() {
    // The backends keep their state in our context: it must be current to shut them.
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    if (fontTexture_) io.Fonts->SetTexID(fontTexture_);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    io.Fonts = &SharedAtlas();
    ImGui::DestroyContext(context);
    ownAtlas_.reset();
    retiredAtlas_.reset();
    ImGui::SetCurrentContext(previous);
  }
  TFormContext(const TFormContext&) = delete;
  TFormContext& operator=(const TFormContext&) = delete;

  // The backends' new frame, drawing with this context's font texture: a nested form's
  // context, sharing the atlas, sets the atlas's texture to its own and clears it when
  // it ends.
  void NewBackendFrame() {
    ImGuiIO& io = ImGui::GetIO();
    if (fontTexture_) io.Fonts->SetTexID(fontTexture_);
    ImGui_ImplSDLRenderer_NewFrame();
    fontTexture_ = io.Fonts->TexID;
    ImGui_ImplSDL2_NewFrame();
  }
  // Once the frame has begun nothing refers to an atlas replaced before it.
  void FrameBegun() { retiredAtlas_.reset(); }

  bool HasOwnAtlas() const { return ownAtlas_ != nullptr; }
  // A new atlas between frames, the font texture made again from it by the next frame.
  ImFontAtlas& UseOwnAtlas(std::unique_ptr<ImFontAtlas> atlas) {
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
    fontTexture_ = nullptr;
    if (ownAtlas_) retiredAtlas_ = std::move(ownAtlas_);
    ownAtlas_ = std::move(atlas);
    ImGui::GetIO().Fonts = ownAtlas_.get();
    return *ownAtlas_;
  }

  ImGuiContext* const previous;
  ImGuiContext* const context;

 private:
  ImTextureID fontTexture_ = nullptr;
  std::unique_ptr<ImFontAtlas> ownAtlas_;  // the editor's font needs an atlas of its own
  std::unique_ptr<ImFontAtlas> retiredAtlas_;
};

struct TTextInput {
  TTextInput() { SDL_StartTextInput(); }
  ~TTextInput() { SDL_StopTextInput(); }
  TTextInput(const TTextInput&) = delete;
  TTextInput& operator=(const TTextInput&) = delete;
};

// The events since the last frame; false when there were none.
bool PollFormEvents(TForm& form, TSession& s, TImGuiUi& ui, uint32_t windowId) {
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e)) {
    any = true;
    // A shortcut goes to the form before any text field can take it (Ctrl+X cuts).
    if (int32_t vk = CtrlLetter(e);
        vk != 0 && e.key.windowID == windowId && ui.Accepts({TFormAction::Shortcut, {}, vk})) {
      ui.Pending.push_back({TFormAction::Shortcut, {}, vk});
      continue;
    }
    TrackInputEvent(e);
    s.Track(e);
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == windowId) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) form.CloseByWindow();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) form.SetActive(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) form.SetActive(false);
    }
    if (e.type == SDL_QUIT && s.own) form.CloseByWindow();
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
  return any;
}

// One frame of the form drawn and presented; false when its close box was pressed.
bool DrawFormFrame(TForm& form, TSession& s, TImGuiUi& ui, TFormContext& fc, int32_t& ownHeight) {
  // A menu bar found in the last frame makes the window taller, before ImGui
  // takes the window's size for this frame.
  const bool menuBar = ui.usedMenuBar;
  const float barH = menuBar ? MenuBarHeight() : 0;
  ImVec2 size(float(form.Width()), float(form.Height()) + TitleHeight() + barH);
  if (s.own && int(size.y) != ownHeight) {
    ownHeight = int(size.y);
    SDL_SetWindowSize(s.window, form.Width(), ownHeight);
  }
  fc.NewBackendFrame();
  s.FeedMouse();
  ImGui::NewFrame();
  fc.FrameBegun();

  ImVec2 area = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(s.own ? ImVec2(0, 0)
                                : ImVec2((area.x - size.x) / 2, (area.y - size.y) / 2));
  ImGui::SetNextWindowSize(size);
  bool open = true;
  std::string title = ui.Utf8(form.Caption()) + "###form";
  ui.StartFrame();
  ImGui::Begin(title.c_str(), &open,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings | (menuBar ? ImGuiWindowFlags_MenuBar : 0));
  form.Draw(ui);
  ui.FinishFrame();
  ImGui::End();
  ui.firstFrame = false;
  ImGui::Render();

  if (s.own) {
    SDL_SetRenderDrawColor(s.renderer, 240, 240, 240, 255);
    SDL_RenderClear(s.renderer);
  } else {
    PaintModalBackdrop(s.renderer);
  }
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  if (FrameHook()) FrameHook()(s);
  SDL_RenderPresent(s.renderer);
  ++s.frame;
  return open;
}

void RunFormHandlers(TForm& form, TImGuiUi& ui, const TFormContext& fc) {
  for (auto& handler : ui.TakeHandlers()) {
    if (form.Closed()) break;
    // A handler may run a form of its own; its context must not see ours.
    TCurrentContext outside(fc.previous);
    handler();
  }
}

// The editor font the last frame asked for, made ready for the next frame; the old
// atlas goes once nothing refers to it.
void SwitchEditorFont(TForm& form, TImGuiUi& ui, TFormContext& fc) {
  if (!ui.wantedEditorFont || ui.wantedEditorFont == ui.editorFontBuilt) return;
  if (!fc.HasOwnAtlas() && FormsFontWillDo(*ui.wantedEditorFont)) {
    ui.editorFont = nullptr;  // the forms' own font
    ui.editorFontBuilt = ui.wantedEditorFont;
  } else if (!form.Closed()) {
    ImFontAtlas& atlas = fc.UseOwnAtlas(NewAtlas(&*ui.wantedEditorFont));
    ui.editorFont = atlas.Fonts.Size > 1 ? atlas.Fonts[1] : atlas.Fonts[0];
    ui.editorFontBuilt = ui.wantedEditorFont;
  }
}

void RunForm(TForm& form) {
  form.Reopen();
  if (!StartPlatform()) {
    RunFormAsText(form);
    return;
  }
  TFormWindow window(form);
  if (!window.Usable()) {
    RunFormAsText(form);
    return;
  }
  // Declared in the order they are made, so they go in reverse whatever ends the form.
  TFormContext fc(window.window, window.renderer);
  TTextInput textInput;
  TImGuiUi ui(window.renderer);
  TSession s;
  s.window = window.window;
  s.renderer = window.renderer;
  s.own = window.own;
  s.ui = &ui;

  uint32_t windowId = SDL_GetWindowID(s.window);
  form.SetActive(HeadlessVideoDriver() ||
                 (SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0);
  int32_t ownHeight = form.Height() + int(TitleHeight());
  while (!form.Closed()) {
    bool any = PollFormEvents(form, s, ui, windowId);
    // SIGINT or SIGTERM: the form goes as by its close box, so the program can end.
    if (TerminationRequested()) form.CloseByWindow();
    if (form.Closed()) break;
    form.Tick(TimeGetTime());
    if (form.Closed()) break;
    if (!DrawFormFrame(form, s, ui, fc, ownHeight)) form.CloseByWindow();
    RunFormHandlers(form, ui, fc);
    SwitchEditorFont(form, ui, fc);
    if (!any) SDL_WaitEventTimeout(nullptr, 15);
  }
}

}  // namespace

void ShowModal(TForm& form) {
  if (Runner()) {
    form.Reopen();
    Runner()(form);
    return;
  }
  RunForm(form);
}

void SetModalRunner(TModalRunner runner) {
  Runner() = std::move(runner);
}
void SetFormFrameHook(TFormFrameHook hook) {
  FrameHook() = std::move(hook);
}

std::string FormFontFile() {
  static const std::string file = FindFontFile();
  return file;
}

bool CopyTextToClipboard(std::string_view sjisText) {
  if (!StartPlatform()) return false;
  return SDL_SetClipboardText(SjisToUtf8(sjisText).c_str()) == 0;
}

}  // namespace vek
