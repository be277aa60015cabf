// The guide for game authors, docs/AUTHORING.md, run as written: its files are written,
// its shell examples run in order in an empty folder with the programs of this build,
// each output shown must be what they print, and the frames it promises are checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

struct TBlock {
  std::string info;  // the fence's info string: "sh", "output" or "text <path>"
  std::string text;
  int line = 0;  // of the opening fence
};

// The fenced blocks of a Markdown text.
std::vector<TBlock> FencedBlocks(const std::string& markdown) {
  std::vector<TBlock> blocks;
  std::istringstream in(markdown);
  std::string line;
  TBlock* open = nullptr;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.starts_with("```")) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({line.substr(3), "", n});
        open = &blocks.back();
      }
    } else if (open) {
      open->text += line + "\n";
    }
  }
  EXPECT_EQ(open, nullptr) << "a block is not closed";
  return blocks;
}

struct TShellRun {
  int status = -1;
  std::string output;  // the error output and the output, as they came
};

int Red(uint32_t c) {
  return (c >> 16) & 255;
}

// A pixel of drawn white text.
bool Ink(const TARGB8888& f, int x, int y) {
  uint32_t c = f.Bits()[static_cast<size_t>(y) * f.Stride() + x];
  return Red(c) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 200;
}

int FirstInkRow(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (Ink(f, x, y)) return y;
  return y2;
}

// The rightmost column holding drawn text in a rectangle, or x1 - 1 when none does.
int LastInkColumn(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  for (int x = x2 - 1; x >= x1; --x)
    for (int y = y1; y < y2; ++y)
      if (Ink(f, x, y)) return x;
  return x1 - 1;
}

class AuthoringGuideTest : public ::testing::Test {
 protected:
  fs::path Work() const { return root_ / "work"; }

  TShellRun Shell(const TBlock& block, int index) {
    const fs::path script = root_ / ("block" + std::to_string(index) + ".sh");
    const fs::path out = root_ / ("block" + std::to_string(index) + ".txt");
    EXPECT_TRUE(WriteWholeFile(script, block.text));
    const std::string build = VEK_BUILD_DIR;
    const std::string command = "cd '" + Work().string() + "' && PATH='" + build + "/app:" + build +
                                "/tools':\"$PATH\" XDG_RUNTIME_DIR='" + root_.Path().string() +
                                "' LSAN_OPTIONS=print_suppressions=0 timeout 120 bash '" +
                                script.string() + "' >'" + out.string() + "' 2>&1";
    int raw = std::system(command.c_str());
    TShellRun r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    (void)ReadWholeFile(out, r.output);  // a missing file reads as empty
    return r;
  }

  bool LoadPng(const fs::path& file, TARGB8888& image) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) return false;
    TMemoryStream stream(bytes);
    return image.LoadFromStream(&stream, ".png");
  }

  TTempFolder root_{"guide"};
};

TEST_F(AuthoringGuideTest, EveryExampleRunsAsWritten) {
  std::string guide;
  ASSERT_TRUE(ReadWholeFile(fs::path(VEK_SOURCE_DIR) / "docs" / "AUTHORING.md", guide));
  const std::vector<TBlock> blocks = FencedBlocks(guide);
  ASSERT_GT(blocks.size(), 10u);
  fs::create_directories(Work());
  int shellBlocks = 0, shownOutputs = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TBlock& b = blocks[i];
    SCOPED_TRACE("the block at line " + std::to_string(b.line) + " of docs/AUTHORING.md");
    if (b.info.starts_with("text ")) {
      const fs::path file = Work() / b.info.substr(5);
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(WriteWholeFile(file, b.text));
    } else if (b.info == "sh") {
      ++shellBlocks;
      TShellRun r = Shell(b, static_cast<int>(i));
      if (i + 1 < blocks.size() && blocks[i + 1].info == "output") {
        ++shownOutputs;
        EXPECT_EQ(r.output, blocks[++i].text);
      } else {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
      }
    } else {
      // An output must follow its command; any other block would go unchecked.
      ADD_FAILURE() << "a block the test does not run: \"```" << b.info << "\"";
    }
  }
  EXPECT_GE(shellBlocks, 8);
  EXPECT_GE(shownOutputs, 6);

  // What the guide says the frames show: the first page with its ruby inside the
  // window, then the second page.
  TARGB8888 first, second;
  ASSERT_TRUE(LoadPng(Work() / "shots" / "frame_000020.png", first));
  ASSERT_TRUE(LoadPng(Work() / "shots" / "frame_000050.png", second));
  ASSERT_EQ(first.GetWidth(), 800);
  ASSERT_EQ(first.GetHeight(), 600);
  const int rubyTop = FirstInkRow(first, 40, 430, 112, 520);
  const int lineTop = FirstInkRow(first, 140, 430, 700, 520);
  EXPECT_GE(rubyTop, 450);  // inside the text area, which starts 20 rows into the window
  EXPECT_GE(lineTop - rubyTop, 10);
  EXPECT_LT(FirstInkRow(second, 40, 430, 700, 520), 520);
  EXPECT_EQ(FirstInkRow(first, 0, 0, 800, 430), 430);  // nothing above the window
  std::string wav;
  ASSERT_TRUE(ReadWholeFile(Work() / "sound.wav", wav));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_GT(wav.size(), 44u);

  // The story's pages tell its routes apart by their length: the lighthouse's runs past
  // the middle of the window, the first page and the page of going home stop well
  // before it. The choice's answer is read when the page after it is the chosen one;
  // a save is loaded back when a run opens on the page that the save holds.
  struct TStoryFrame {
    const char* file;
    const char* shows;
    bool longPage;
  };
  const TStoryFrame pages[] = {
      {"story/shots/frame_000080.png", "the first button's page", true},
      {"story/again/frame_000020.png", "the page loaded by the script", true},
      {"story/screen/frame_000015.png", "the second button's page, loaded by the script", false},
      {"story/screen/frame_000130.png", "the first button's page after a load on the screen", true},
  };
  for (const TStoryFrame& p : pages) {
    SCOPED_TRACE(std::string(p.file) + ": " + p.shows);
    TARGB8888 f;
    ASSERT_TRUE(LoadPng(Work() / p.file, f));
    const int last = LastInkColumn(f, 40, 450, 760, 594);
    EXPECT_GT(last, 60);  // the window has text
    if (p.longPage)
      EXPECT_GT(last, 400);
    else
      EXPECT_LT(last, 300);
  }
  // Buttons and save slots without pictures draw their captions.
  struct TCaption {
    const char* file;
    int x1, y1, x2, y2;
  };
  const TCaption captions[] = {
      {"story/shots/frame_000050.png", 220, 200, 580, 248},
      {"story/shots/frame_000050.png", 220, 260, 580, 308},
      {"story/screen/frame_000055.png", 200, 160, 600, 208},
      {"story/screen/frame_000055.png", 200, 220, 600, 268},
  };
  for (const TCaption& c : captions) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x1) + ", " + std::to_string(c.y1));
    TARGB8888 f;
    ASSERT_TRUE(LoadPng(Work() / c.file, f));
    EXPECT_LT(FirstInkRow(f, c.x1, c.y1, c.x2, c.y2), c.y2);
  }
}

}  // namespace
