// The demo's save and load screens: a titled panel, six slots a page in two columns (a
// framed button whose text shows the save's number, date and words, with its thumbnail
// beside it), four page buttons, the open, delete, drop-selection and back buttons, the
// "NEW" badge of the newest save and the no-data picture. Positions come from one table,
// so pictures and layouts agree.
#include <array>
#include <string>
#include <vector>

#include "platform/Sjis.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

constexpr int kPanelX = 30, kPanelY = 20, kPanelW = 740, kPanelH = 560;
constexpr int kSlots = 6;
constexpr int kSlotW = 340, kSlotH = 116;
constexpr int kSlotColumns[] = {45, 415};
constexpr int kFirstSlotRow = 90, kSlotRowStep = 122;
// The game's thumbnails are 128 x 96 (its settings leave the size at that default).
constexpr int kThumbX = 8, kThumbY = 10, kThumbW = 128, kThumbH = 96;
constexpr int kPages = 4, kPageW = 48, kPageH = 40, kPageX = 45, kPageStep = 58;
constexpr int kButtonW = 150, kButtonH = 44;
constexpr int kBottomRow = 462, kBottomRowStep = 58;
constexpr int kButtonColumns[] = {440, 595};

struct TButton {
  const char* action;
  const char* file;  // under System\FileSelect\, empty: the slot or page picture
  int x, y;
};

// The buttons after the slots and the pages; "open" takes the screen's own caption.
constexpr TButton kButtons[] = {
    {"open", "", kButtonColumns[0], kBottomRow},
    {"delete", "delete.b", kButtonColumns[1], kBottomRow},
    {"selectcancel", "drop.b", kButtonColumns[0], kBottomRow + kBottomRowStep},
    {"cancel", "back.b", kButtonColumns[1], kBottomRow + kBottomRowStep},
};

int SlotX(int i) {
  return kSlotColumns[i % 2];
}
int SlotY(int i) {
  return kFirstSlotRow + i / 2 * kSlotRowStep;
}

// The slot button's text, right of the thumbnail.
std::array<int16_t, 4> SlotText() {
  return {kThumbX + kThumbW + 10, 10, kSlotW - 8, kSlotH - 6};
}

std::string Layout(bool save) {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  constexpr int buttons = kSlots + kPages + static_cast<int>(std::size(kButtons));
  line("mode=0");  // a click on a second slot swaps the two saves
  line("PageDataCount=" + std::to_string(kSlots));
  line("ButtonCount=" + std::to_string(buttons));
  line("ImageCount=" + std::to_string(1 + kSlots));
  line("BlendColor=$A0000410");
  line("BeginMuteTime=200");
  line("ClickMuteTime=300");
  line("EndMuteTime=200");
  // Every text starts with its colour and size: a cleared page keeps the last ones.
  line(
      Sjis(u8"FileExistsText=[c,$FFFFFFFF][pi,0,4][s,20,20]No.%%%no[n][s,16,16]%%%4y/%%%mm/%%%dd"
           u8" %%%hh:%%%nn[n][c,$FFC8D0E0][s,12,12]%%%text"));
  line(
      Sjis(u8"FileEmptyExistsText=[c,$FFFFFFFF][pi,0,4][s,20,20]No.%%%no[n][c,$FF8890A0]"
           u8"[s,16,16]― データなし ―"));
  line("NoData=nodata.png");
  line("newimg.filename=new.b");
  int b = 0;
  auto button = [&](const std::string& action, const std::string& file, int x, int y, int w,
                    int h) {
    const std::string key = "btn[" + std::to_string(b++) + "]";
    line(key + ".Action=" + action);
    line(key + ".Filename=" + file);
    line(key + ".Position=" + std::to_string(x) + "," + std::to_string(y) + ",10");
    line(key + ".HitSize=0,0," + std::to_string(w) + "," + std::to_string(h));
    return key;
  };
  for (int i = 0; i < kSlots; ++i) {
    const std::string key =
        button("data" + std::to_string(i), "slot.b", SlotX(i), SlotY(i), kSlotW, kSlotH);
    const auto t = SlotText();
    line(key + ".TextSize=" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," +
         std::to_string(t[2]) + "," + std::to_string(t[3]));
  }
  for (int k = 0; k < kPages; ++k)
    button("page" + std::to_string(k), "page" + std::to_string(k) + ".b", kPageX + k * kPageStep,
           kBottomRow + 2, kPageW, kPageH);
  for (const TButton& e : kButtons)
    button(e.action, *e.file ? e.file : (save ? "save.b" : "load.b"), e.x, e.y, kButtonW, kButtonH);
  line("img[0].Action=panel");
  line(std::string("img[0].Filename=") + (save ? "savepanel.b" : "loadpanel.b"));
  line("img[0].Position=" + std::to_string(kPanelX) + "," + std::to_string(kPanelY) + ",0");
  for (int i = 0; i < kSlots; ++i) {
    const std::string key = "img[" + std::to_string(1 + i) + "]";
    line(key + ".Action=data" + std::to_string(i));
    line(key + ".Filename=thumb.b");
    line(key + ".Position=" + std::to_string(SlotX(i) + kThumbX) + "," +
         std::to_string(SlotY(i) + kThumbY) + ",20");
  }
  return text;
}

// Image 0 of the slot picture, shown until the save's thumbnail takes its place.
TTestPicture ThumbnailFrame() {
  return MakePicture(kThumbW, kThumbH, [](int x, int y) {
    const bool edge = x == 0 || y == 0 || x == kThumbW - 1 || y == kThumbH - 1;
    return edge ? 0xFF8890A0u : 0xFF202838u;
  });
}

TTestPicture NoData() {
  TTestPicture p = ThumbnailFrame();
  DrawDemoCaption(p, 0, kThumbH, u8"NO DATA", 14, 0xFF8890A0, 0);
  return p;
}

// A badge in the slot's top right corner; the rest of the slot shows through.
TTestPicture NewBadge() {
  constexpr int x1 = kSlotW - 64, y1 = 6, x2 = kSlotW - 8, y2 = 28;
  TTestPicture p = MakePicture(kSlotW, kSlotH, [](int x, int y) {
    const bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
    const bool corner = (x == x1 || x == x2 - 1) && (y == y1 || y == y2 - 1);
    return in && !corner ? 0xFFD04838u : 0u;
  });
  TTestPicture badge =
      MakePicture(x2 - x1, y2 - y1, [&](int x, int y) { return p.At(x1 + x, y1 + y); });
  DrawDemoCaption(badge, 0, y2 - y1, u8"NEW", 16, 0xFFFFFFFF, 0xFF601810);
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      p.Pixels[static_cast<size_t>(y) * kSlotW + x] = badge.At(x - x1, y - y1);
  return p;
}

}  // namespace

void AddDemoFileSelect(std::vector<TPackEntry>& entries) {
  const std::string folder = "system\\fileselect\\";
  entries.push_back({folder + "savelayout.dat", Layout(true)});
  entries.push_back({folder + "loadlayout.dat", Layout(false)});
  entries.push_back({folder + "savepanel.b", DemoPanel(u8"セーブ", kPanelW, kPanelH)});
  entries.push_back({folder + "loadpanel.b", DemoPanel(u8"ロード", kPanelW, kPanelH)});
  entries.push_back({folder + "slot.b", DemoButton(u8"", kSlotW, kSlotH, 0, SlotText())});
  entries.push_back({folder + "thumb.b", DemoFadingPicture(ThumbnailFrame())});
  entries.push_back({folder + "new.b", DemoFadingPicture(NewBadge())});
  entries.push_back({folder + "nodata.png", WritePng(NoData())});
  const char8_t* pages[kPages] = {u8"1", u8"2", u8"3", u8"4"};
  for (int k = 0; k < kPages; ++k)
    entries.push_back(
        {folder + "page" + std::to_string(k) + ".b", DemoButton(pages[k], kPageW, kPageH, 22)});
  entries.push_back({folder + "save.b", DemoButton(u8"セーブする", kButtonW, kButtonH, 22)});
  entries.push_back({folder + "load.b", DemoButton(u8"ロードする", kButtonW, kButtonH, 22)});
  entries.push_back({folder + "delete.b", DemoButton(u8"削除する", kButtonW, kButtonH, 22)});
  entries.push_back({folder + "drop.b", DemoButton(u8"選択を解除", kButtonW, kButtonH, 22)});
  entries.push_back({folder + "back.b", DemoButton(u8"戻る", kButtonW, kButtonH, 22)});
}

}  // namespace vek::tools
