// The layer check run over small trees written here: includes that keep to the rules
// pass, and each way of crossing a layer, planted alone, fails with its file named.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/uFileStream.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// A source file to write into the test tree. The path is relative to the tree's root, and its
// first folder decides which layer's rules apply to the includes in the text.
struct TFile {
  const char* path;
  const char* text;
};

// Includes that every rule allows.
const TFile kAllowed[] = {
    {"platform/Fine.cpp", "#include <SDL.h>\n#include <ft2build.h>\n#include FT_FREETYPE_H\n"},
    {"foundation/Fine.h", "#pragma once\n#include <vector>\n#include \"platform/Fine.h\"\n"},
    {"script/Fine.cpp",
     "#include \"imaging/Fine.h\"  // a comment after it\n#include \"sound/Fine.h\"\n"},
    {"tests/platform/Fine.cpp", "#include <SDL.h>\n#include \"tools/lib/TestServices.h\"\n"},
    {"tests/script/Fine.cpp",
     "#include <gtest/gtest.h>\n#include <unistd.h>\n#include \"tests/imaging/Fixture.h\"\n"},
    {"tests/e2e/Fine.cpp", "#include \"screens/Fine.h\"\n"},
};

// One forbidden include and the words its failure message must hold, so that a row caught for a
// different reason than the intended one still fails the test.
struct TPlanted {
  TFile file;
  const char* why;  // a part of the message that names the fault
};

// Each row stands in the tree alone beside the allowed files and must raise one complaint, so a
// new row should hold a single crossing. The headers named here are never written to the tree: the
// include line by itself has to be enough for the check.
const TPlanted kPlanted[] = {
    {{"platform/Planted.cpp", "#include <script/VekScriptLib.h>\n"}, "is a project header"},
    {{"tests/platform/Planted.cpp", "#include <shell/VekSystemLib.h>\n"}, "is a project header"},
    {{"tests/shell/Planted.cpp", "#include <screens/VekScreens.h>\n"}, "is a project header"},
    {{"tests/script/Planted.cpp", "#include \"../../shell/VekSystemLib.h\"\n"}, "is relative"},
    {{"tests/script/Planted2.cpp", "#include \"shell/../shell/VekSystemLib.h\"\n"}, "is relative"},
    {{"foundation/Planted.hpp", "#include \"script/VekScriptLib.h\"\n"}, "may not include"},
    {{"imaging/Planted.inl", "#include \"sound/uSoundLib.h\"\n"}, "may not include"},
    {{"foundation/Planted.cpp", "#include \\\n    \"script/VekScriptLib.h\"\n"}, "may not include"},
    {{"sound/Planted.cpp", "#include /* for the picture */ \"imaging/ImageLib.h\"\n"},
     "may not include"},
    {{"script/Planted.cpp", "#define SHELL \"shell/VekSystemLib.h\"\n#include SHELL\n"},
     "no macro"},
    {{"script/Planted2.cpp", "#include <SDL.h>\n"}, "only platform/ may include"},
    {{"tests/script/Planted3.cpp", "#include \"SDL.h\"\n"}, "names no project folder"},
    {{"tests/imaging/Planted.cpp", "#include \"tests/script/ScriptTestUtil.h\"\n"},
     "may not include"},
    {{"tests/sound/Planted.cpp", "#include <png.h>\n"}, "only tests/platform/ and tests/shell/"},
    {{"fuzz/Planted.cpp", "#include <SDL.h>\n"}, "through the engine only"},
};

class CheckLayersTest : public ::testing::Test {
 protected:
  // The assertion ends only this helper, not the calling test, which goes on with the file absent.
  void Write(const TFile& f) {
    const fs::path p = root_.Path() / f.path;
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(WriteWholeFile(p, f.text)) << p;
  }
  // The check's exit status and what it wrote.
  std::pair<int, std::string> Run() {
    // The output lies in a folder of its own, because a file inside root_ would become part of the
    // tree being checked.
    const fs::path out = out_.Path() / "out.txt";
    const std::string cmd = std::string("bash '") + VEK_SOURCE_DIR + "/tools/check_layers.sh' '" +
                            root_.Path().string() + "' >'" + out.string() + "' 2>&1";
    // The value from system() is a wait status, not an exit code, hence the macros below.
    const int status = std::system(cmd.c_str());
    std::string text;
    (void)ReadWholeFile(out, text);  // a missing file reads as empty
    // A script ended by a signal gives -1, which matches neither the 0 nor the 1 that the tests
    // expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }
  TTempFolder root_{"layers"};
  TTempFolder out_{"layers-out"};
};

TEST_F(CheckLayersTest, IncludesWithinTheRulesPass) {
  for (const TFile& f : kAllowed) Write(f);
  const auto [status, text] = Run();
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("layer check: passed"), std::string::npos) << text;
}

TEST_F(CheckLayersTest, EachPlantedCrossingFailsWithItsFileNamed) {
  for (const TFile& f : kAllowed) Write(f);
  for (const TPlanted& planted : kPlanted) {
    // The assertions below read the same for every row, so the trace tells which one failed.
    SCOPED_TRACE(planted.file.path);
    Write(planted.file);
    const auto [status, text] = Run();
    EXPECT_EQ(status, 1) << text;
    // The colon after the path keeps similar names apart: "tests/script/Planted.cpp:" is not found
    // in a message about Planted2.cpp.
    EXPECT_NE(text.find(std::string("layer check: ") + planted.file.path + ":"), std::string::npos)
        << text;
    EXPECT_NE(text.find(planted.why), std::string::npos) << text;
    // The expected count is one because the allowed files add nothing and earlier rows have been
    // removed.
    EXPECT_NE(text.find("1 include(s) cross the layers"), std::string::npos) << text;
    // Left in place, this file would raise the count for the next row.
    fs::remove(root_.Path() / planted.file.path);
  }
}

}  // namespace
