#include "platform/Forms.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_stdlib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/SingleInstance.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"

namespace vek {
namespace {

constexpr float kFontSize = 16.0f;

TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}

TFormFrameHook& FrameHook() {
  static TFormFrameHook hook;
  return hook;
}

std::string FindFontFile() {
  if (!FcInit()) return {};
  const char* patterns[] = {"IPAGothic:lang=ja", "IPAexGothic:lang=ja", "Noto Sans CJK JP:lang=ja",
                            ":lang=ja"};
  for (const char* name : patterns) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pat) continue;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) continue;
    std::string file;
    FcChar8* path = nullptr;
    FcLangSet* langs = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    if (!file.empty()) return file;
  }
  return {};
}

// One atlas for every form: building the Japanese glyphs takes a while.
ImFontAtlas& SharedAtlas() {
  static ImFontAtlas* atlas = [] {
    auto* a = new ImFontAtlas();
    static ImVector<ImWchar> ranges;
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(a->GetGlyphRangesJapanese());
    static const ImWchar extra[] = {0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2190, 0x22FF,
                                    0x2460, 0x24FF, 0x2500, 0x257F, 0x25A0, 0x26FF, 0};
    builder.AddRanges(extra);
    builder.BuildRanges(&ranges);
    std::string file = FormFontFile();
    if (file.empty() || !a->AddFontFromFileTTF(file.c_str(), kFontSize, nullptr, ranges.Data))
      a->AddFontDefault();
    a->Build();
    return a;
  }();
  return *atlas;
}

struct TButtonRect {
  std::string caption;
  ImVec2 min, max;
};

class TImGuiUi : public TFormUi {
 public:
  std::vector<std::function<void()>> clicks;
  std::vector<TButtonRect> buttons;
  std::vector<std::string> texts;
  std::map<int, std::string> editBuffers;
  bool firstFrame = true;
  int editCount = 0;

  void BeginFrame() {
    buttons.clear();
    texts.clear();
    editCount = 0;
  }

  void Label(std::string_view text) override {
    texts.emplace_back(text);
    ImGui::TextUnformatted(SjisToUtf8(text).c_str());
  }

  void LabelBox(const std::vector<std::string>& lines, int32_t width, int32_t height) override {
    ImGui::PushID(static_cast<int>(texts.size()));
    ImGui::BeginChild("labelbox", ImVec2(float(width), float(height)), false);
    float lineH = ImGui::GetTextLineHeightWithSpacing();
    float top = (float(height) - lineH * float(lines.size())) / 2;
    if (top > 0) ImGui::SetCursorPosY(top);
    for (const auto& l : lines) Label(l);
    ImGui::EndChild();
    ImGui::PopID();
  }

  void Memo(const std::vector<std::string>& lines, int32_t width, int32_t height) override {
    ImGui::PushID(static_cast<int>(texts.size()));
    ImGui::BeginChild("memo", ImVec2(float(width), float(height)), true);
    for (const auto& l : lines) Label(l);
    ImGui::EndChild();
    ImGui::PopID();
  }

  void Bevel() override { ImGui::Separator(); }

  void BeginGroup(std::string_view caption, int32_t height) override {
    Label(caption);
    ImGui::PushID(static_cast<int>(texts.size()));
    ImGui::BeginChild("group", ImVec2(0, float(height)), true);
  }
  void EndGroup() override {
    ImGui::EndChild();
    ImGui::PopID();
  }

  void SameLine() override { ImGui::SameLine(); }

  void Button(std::string_view caption, std::function<void()> onClick, bool focused) override {
    ImGui::PushID(static_cast<int>(buttons.size()));
    std::string label = SjisToUtf8(caption);
    float w = std::max(96.0f, ImGui::CalcTextSize(label.c_str()).x + 24);
    if (ImGui::Button(label.c_str(), ImVec2(w, 0)) && onClick) clicks.push_back(std::move(onClick));
    if (focused && firstFrame) ImGui::SetItemDefaultFocus();
    buttons.push_back({std::string(caption), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    ImGui::PopID();
  }

  void Edit(std::string& sjisText, bool& unmappable) override {
    int id = editCount++;
    auto it = editBuffers.find(id);
    if (it == editBuffers.end()) it = editBuffers.emplace(id, SjisToUtf8(sjisText)).first;
    ImGui::PushID(id);
    ImGui::SetNextItemWidth(-1);
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##edit", &it->second)) {
      std::string sjis;
      unmappable = !TryUtf8ToSjis(it->second, sjis);
      sjisText = unmappable ? Utf8ToSjis(it->second) : sjis;
    }
    ImGui::PopID();
  }
};

// Text-only stand-in when there is no display at all.
class TTextUi : public TFormUi {
 public:
  std::string out;
  void Label(std::string_view text) override { out += SjisToUtf8(text) + "\n"; }
  void LabelBox(const std::vector<std::string>& lines, int32_t, int32_t) override {
    for (const auto& l : lines) Label(l);
  }
  void Memo(const std::vector<std::string>& lines, int32_t, int32_t) override {
    for (const auto& l : lines) Label(l);
  }
  void Bevel() override {}
  void BeginGroup(std::string_view caption, int32_t) override { Label(caption); }
  void EndGroup() override {}
  void SameLine() override {}
  void Button(std::string_view caption, std::function<void()>, bool) override {
    out += '[';
    out += SjisToUtf8(caption);
    out += "] ";
  }
  void Edit(std::string& sjisText, bool&) override { out += SjisToUtf8(sjisText) + "\n"; }
};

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

  bool ClickButton(std::string_view sjisCaption) override {
    for (const auto& b : ui->buttons) {
      if (b.caption != sjisCaption) continue;
      int32_t x = static_cast<int32_t>((b.min.x + b.max.x) / 2);
      int32_t y = static_cast<int32_t>((b.min.y + b.max.y) / 2);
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
      for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event b2{};
        b2.type = type;
        b2.button.windowID = id;
        b2.button.button = SDL_BUTTON_LEFT;
        b2.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b2.button.clicks = 1;
        b2.button.x = x;
        b2.button.y = y;
        SDL_PushEvent(&b2);
      }
      return true;
    }
    return false;
  }

  void TypeText(std::string_view utf8) override {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window);
    size_t n = std::min(utf8.size(), sizeof(e.text.text) - 1);
    std::memcpy(e.text.text, utf8.data(), n);
    SDL_PushEvent(&e);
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
    for (const auto& b : ui->buttons) r.push_back(b.caption);
    return r;
  }
  std::vector<std::string> Texts() const override { return ui->texts; }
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
    }
  }

  void FeedMouse() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouseX < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(float(mouseX), float(mouseY));
    for (int i = 0; i < 3; ++i) {
      io.MouseDown[i] = down[i] || pressed[i];
      pressed[i] = false;
    }
  }
};

void PrintForm(TForm& form) {
  TTextUi ui;
  form.Draw(ui);
  std::fprintf(stderr, "%s\n%s\n", SjisToUtf8(form.Caption()).c_str(), ui.out.c_str());
}

void RunForm(TForm& form) {
  form.Reopen();
  if (!StartPlatform()) {
    PrintForm(form);
    form.Close();
    return;
  }
  TSession s;
  bool mainShown = HasMainWindow() && (SDL_GetWindowFlags(MainSdlWindow()) & SDL_WINDOW_SHOWN);
  const float titleH = kFontSize + 8;
  if (mainShown) {
    s.window = MainSdlWindow();
    s.renderer = MainSdlRenderer();
  } else {
    s.own = true;
    s.window = SDL_CreateWindow(SjisToUtf8(form.Caption()).c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, form.Width(), form.Height() + int(titleH),
                                SDL_WINDOW_SHOWN);
    if (s.window) {
      s.renderer = CreateWindowRenderer(s.window);
    }
  }
  if (!s.window || !s.renderer) {
    if (s.own && s.window) SDL_DestroyWindow(s.window);
    PrintForm(form);
    form.Close();
    return;
  }

  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext(&SharedAtlas());
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsLight();
  ImGui_ImplSDL2_InitForSDLRenderer(s.window);
  ImGui_ImplSDLRenderer_Init(s.renderer);
  SDL_StartTextInput();

  TImGuiUi ui;
  s.ui = &ui;
  uint32_t windowId = SDL_GetWindowID(s.window);
  while (!form.Closed()) {
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
      any = true;
      TrackInputEvent(e);
      s.Track(e);
      if ((e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
           e.window.windowID == windowId) ||
          (e.type == SDL_QUIT && s.own))
        form.CloseByWindow();
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    // SIGINT or SIGTERM: the form goes as by its close box, so the program can end.
    if (TerminationRequested()) form.CloseByWindow();
    if (form.Closed()) break;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    s.FeedMouse();
    ImGui::NewFrame();

    ImVec2 size(float(form.Width()), float(form.Height()) + titleH);
    ImVec2 area = io.DisplaySize;
    ImGui::SetNextWindowPos(s.own ? ImVec2(0, 0)
                                  : ImVec2((area.x - size.x) / 2, (area.y - size.y) / 2));
    ImGui::SetNextWindowSize(size);
    bool open = true;
    std::string title = SjisToUtf8(form.Caption()) + "###form";
    ui.BeginFrame();
    ImGui::Begin(title.c_str(), &open,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    form.Draw(ui);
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

    if (!open) form.CloseByWindow();
    auto clicks = std::move(ui.clicks);
    ui.clicks.clear();
    for (auto& click : clicks) {
      if (form.Closed()) break;
      // A handler may run a form of its own; its context must not see ours.
      ImGui::SetCurrentContext(previous);
      click();
      ImGui::SetCurrentContext(context);
    }
    if (!any) SDL_WaitEventTimeout(nullptr, 15);
  }

  SDL_StopTextInput();
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  if (s.own) {
    SDL_DestroyRenderer(s.renderer);
    SDL_DestroyWindow(s.window);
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

}  // namespace vek
