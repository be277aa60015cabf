// The map check run over small trees written here: a table that covers every source
// file passes, and a file left out of it, or a row whose file is gone, fails by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "foundation/uFileStream.h"
#include "tests/tools/ScriptOnTree.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// Rows in the table's own forms: a header and source on one line, further names
// written whole or as the end of a name that shares the first one's beginning.
const char* const kMap =
    "# The map\n\n"
    "## What each file does\n\n"
    "| file | what it does |\n"
    "|---|---|\n"
    "| platform/Forms, FormsText | forms |\n"
    "| imaging/ARGB8888Blend, BlendSse2 | the row kernels |\n"
    "| script/VekScriptGeneral, ScreenObjects | command families |\n"
    "| app/main | the program |\n\n"
    "## After the table\n\n"
    "| shell/NotARow | a table of another section is not the map |\n";

const char* const kFiles[] = {
    "platform/Forms.h",
    "platform/Forms.cpp",
    "platform/FormsText.cpp",
    "imaging/ARGB8888Blend.h",
    "imaging/ARGB8888BlendSse2.cpp",
    "script/VekScriptGeneral.cpp",
    "script/VekScriptScreenObjects.cpp",
    "app/main.cpp",
};

class CheckMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("docs/ARCHITECTURE.md", kMap);
    for (const char* f : kFiles) Write(f, "// a source\n");
  }
  void Write(const std::string& path, const std::string& text) {
    const fs::path p = root_.Path() / path;
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(WriteWholeFile(p, text)) << p;
  }
  std::pair<int, std::string> Run() {
    return RunCheckScript("check_map.sh", root_.Path(), out_.Path());
  }
  TTempFolder root_{"map"};
  TTempFolder out_{"map-out"};
};

TEST_F(CheckMapTest, ATableCoveringEveryFilePasses) {
  const auto [status, text] = Run();
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("every source file has its row"), std::string::npos) << text;
}

TEST_F(CheckMapTest, AFileWithoutARowFailsByName) {
  struct TCase {
    const char* file;
  } const cases[] = {{"platform/Gamepad.cpp"},
                     {"imaging/ARGB8888BlendAvx2.cpp"},
                     {"screens/StartupMenuLib.h"},
                     {"shell/NotARow.cpp"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, "// new\n");
    const auto [status, text] = Run();
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(std::string(c.file) + " has no row"), std::string::npos) << text;
    fs::remove(root_.Path() / c.file);
  }
}

TEST_F(CheckMapTest, ARowWhoseFileIsGoneFails) {
  fs::remove(root_.Path() / "imaging/ARGB8888BlendSse2.cpp");
  const auto [status, text] = Run();
  EXPECT_EQ(status, 1) << text;
  EXPECT_NE(text.find("names imaging/BlendSse2, which no source file is"), std::string::npos)
      << text;
}

}  // namespace
