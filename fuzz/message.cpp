// Arbitrary bytes as a message window's page text (codes and all) or as its saved state.
// The first byte picks: even, the rest is text typed into a small window, clicked,
// flushed, saved and loaded into a second window; odd, the rest is a saved state loaded
// into a button and a window that then type, draw and save. Glyphs are solid squares,
// so the run does not depend on the installed fonts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/uStreams.h"
#include "fuzz/FuzzSandbox.h"
#include "fuzz/FuzzSeeds.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/MessageLib.h"
#include "imaging/VekLogData.h"
#include "platform/GamePath.h"
#include "platform/GlyphRaster.h"
#include "platform/LittleEndian.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Characters advance as the test rasteriser's squares do, but no square is inked past
// kMaxSquare pixels a side. The window typed into is 96 x 66 (66 x 96 standing) and
// seven saved states in eight are held to 256 pixels a side, so a character up to the
// 1024-pixel cap shows there what its full square would; that square, a megabyte
// allocated, filled and freed by every input that asked for it, was most of what such
// an input cost.
class TSquares final : public IGlyphRasterizer {
 public:
  static constexpr int32_t kMaxSquare = 256;
  bool Render(std::string_view, uint32_t code, int32_t height, TGlyphRendering& out) override {
    const int32_t side = std::min(height, kMaxSquare);
    out.Side = side;
    out.Coverage.assign(static_cast<size_t>(side) * side, 255);
    out.InkLeft = out.InkTop = 0;
    out.InkRight = out.InkBottom = side;
    out.TextWidth = code > 0xFF ? height : height / 2;
    out.TextHeight = height;
    return true;
  }
};

struct World {
  World() : installed(OverrideGlyphRasterizer(&squares)) {
    ResetFontSlots();
    InitializeAnimationUnit();
    // Quality 0 renders each glyph once at its cell size: script sizes up to the cap
    // then cost a quarter of the default's.
    for (TARGB8888Font& slot : FontSlots()) {
      if (!slot.SystemFont()) continue;
      const std::string face = slot.SystemFont()->Face();  // the slot frees its own copy
      slot.SetSystemFont(face, 0, 0, false);
    }
    // Room for the window typed into, whose text area ends at (100, 70) or, standing,
    // at (70, 100).
    target.SetSize(104, 104);
    cd.SetTarget(&target);
  }
  TSquares squares;
  TScopedOverride installed;
  TARGB8888 target;
  TARGB8888CellDraw cd;
  TVekLogData log;
};

World& TheWorld() {
  static World world;
  return world;
}

std::unique_ptr<TMessageLib> Window(World& w, bool vertical) {
  auto m = TImageLib::New<TMessageLib>(&w.cd, &w.log, nullptr);
  // A vertical window stands, as a game's would: its columns are as long as a
  // horizontal window's lines, and it scrolls as often.
  if (vertical) {
    m->SetTextArea(4, 4, 70, 100);
    m->SetVertical(true);  // a new window is horizontal
  } else {
    m->SetTextArea(4, 4, 100, 70);
  }
  m->Show();
  return m;
}

void Run(TMessageLib& m, World& w) {
  // Each frame queues the window; the last one, whose text reaches furthest, is composed.
  for (int frame = 0; frame < 4; ++frame) {
    m.Update(-1, 40 * frame);
    w.cd.ClearQueue();
    m.Draw(-1, 0, 0);
  }
  w.cd.Render(0xFF000000u, false);
  int32_t x = 10, y = 10;
  m.Click(-1, x, y);
  m.Click(-1, x, y);
  m.Flush();
}

std::string Saved(const std::string& text, bool button) {
  World& w = TheWorld();
  std::unique_ptr<TMessageLib> m =
      button ? TImageLib::New<TButtonLib>(&w.cd, nullptr) : Window(w, false);
  m->SetTextArea(0, 0, 90, 60);
  m->AddText(text);
  m->Update(-1, 100);
  TMemoryStream out;
  m->SaveToStream(&out);
  return std::string(out.View());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Sandbox();
  TheWorld();
  const std::string page =
      "[c,$ffff0000][s,20,20]\x82\xa0\x82\xa2[rb,\x8a\xbf\x8e\x9a,\x82\xa9\x82\xf1][n]"
      "[pc,ab][w,50][x,3][lim,40]abcdef[p,10,10][pi,2,3][spd,5][i,4]\x81\x75\x81\x41";
  // Characters far taller than the window with NUL bytes among them: each NUL once cost
  // a whole rendering of its square.
  const std::string tall = "[c,$ffff0000][s,20,2040]abcdef[pi,2,3][spd,5][i,4]" +
                           std::string(40, '\0') + "def[p,22,10]" + std::string(30, '\0') +
                           "[lim,40]abcd";
  std::vector<std::string> seeds = {std::string(1, '\0') + page, std::string(1, '\0') + tall,
                                    std::string(1, '\2') + "[rb,[rb,a,b],c][pr,xyz][nn][np,50]",
                                    std::string(1, '\1') + Saved(page, false),
                                    std::string(1, '\3') + Saved("caption[w,10]", true)};
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

// What an input leaves in the process-wide glyph cache, the folder listings, the backlog
// and the error list goes with it: an input that leaves memory behind is run a second
// time by the leak check, which then scans the whole heap, and a cache grown by earlier
// inputs' glyphs makes every check scan it.
struct TInputScope {
  World& w;
  ~TInputScope() {
    SystemFontCache().Clear();
    ForgetDiskListings();
    if (w.log.Count() > 0) w.log.Clear();  // most inputs log no page
    ErrorList().Clear();
    ClearErrorLog();
    ErrorFlag() = 0;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  World& w = TheWorld();
  TInputScope scope{w};
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    auto m = Window(w, (data[0] & 2) != 0);
    m->SetAutoScroll((data[0] & 4) != 0);
    m->AddText(rest);
    Run(*m, w);
    m->LogPage();
    TMemoryStream out;
    m->SaveToStream(&out);
    out.SetPosition(0);
    auto again = TImageLib::New<TMessageLib>(&w.cd, &w.log, nullptr);
    if (!again->LoadFromStream(&out)) __builtin_trap();  // a saved window loads again
    Run(*again, w);
    return 0;
  }
  // A state names its text area in four numbers; random ones make nearly every surface
  // the largest a window allows (2048 x 2048, 16 MB, written several times over). Seven
  // inputs in eight keep their area within 256 pixels a side, so that an input costs
  // what its text costs; the eighth keeps the numbers as they are.
  std::string state = rest;
  constexpr size_t kArea = TImageLibState::kSize + 10;
  if ((data[0] & 0x0E) != 0x0E && state.size() >= kArea + 16) {
    uint8_t* area = reinterpret_cast<uint8_t*>(state.data()) + kArea;
    for (int i = 2; i < 4; ++i) {
      const int64_t from = le::GetI32(area + 4 * (i - 2));
      le::PutI32(area + 4 * i, static_cast<int32_t>(std::clamp<int64_t>(le::GetI32(area + 4 * i),
                                                                        from - 256, from + 256)));
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    TMemoryStream in(state);
    std::unique_ptr<TMessageLib> m = kind == 0
                                         ? TImageLib::New<TButtonLib>(&w.cd, nullptr)
                                         : TImageLib::New<TMessageLib>(&w.cd, &w.log, nullptr);
    if (!m->LoadFromStream(&in)) continue;
    if (m->GetState() > 2 || m->Surface().GetWidth() > TMessageLib::kMaxAreaSide ||
        m->Surface().GetHeight() > TMessageLib::kMaxAreaSide)
      __builtin_trap();  // loaded states are ones a window can hold
    Run(*m, w);
    TMemoryStream out;
    m->SaveToStream(&out);
  }
  return 0;
}
