/*
 * Checks loading and calling an optional shared library that rewrites script lines. Each test gets
 * its own temporary program folder, into which Install copies one of the prebuilt plugins. The
 * loaded library is shared by the whole process, so TearDown releases it after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/uScriptReplaceDLL.h"
#include "platform/Sjis.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const fs::path kPlugins = fs::path(VEK_BUILD_DIR) / "tests" / "plugins";

class ScriptReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir / "Dll"); }
  void TearDown() override { FreeScriptReplaceDLL(); }
  // Whichever plugin is chosen, it is stored as "mantor.so"; the tests ask for "DLL\\MANTOR.dll",
  // so loading has to cope with other case, separator and extension.
  void Install(const char* built) const {
    fs::copy_file(kPlugins / built, dir / "Dll" / "mantor.so",
                  fs::copy_options::overwrite_existing);
  }
  // The order of these members matters: dir is built from folder, and programFolder from dir.
  // Destruction runs backwards, so the override ends before the folder object goes.
  TTempFolder folder{"mantor"};
  const fs::path dir = folder.Path();
  TScopedOverride programFolder = OverrideProgramFolder(dir);
};

TEST_F(ScriptReplaceTest, WithoutTheLibraryLinesStayAsTheyAre) {
  EXPECT_FALSE(LoadScriptReplaceDLL("DLL\\MANTOR.dll"));
  EXPECT_EQ(ScriptReplaceDLL(), nullptr);
  EXPECT_EQ(ReplaceScriptLine("abc"), "abc");
}

TEST_F(ScriptReplaceTest, TheLibraryRewritesEachLineInItsBuffer) {
  Install("MANTOR.so");
  ASSERT_TRUE(LoadScriptReplaceDLL("DLL\\MANTOR.dll"));
  ASSERT_NE(ScriptReplaceDLL(), nullptr);
  EXPECT_NE(ScriptReplaceDLL()->ModuleName.find("mantor.so"), std::string::npos);
  EXPECT_EQ(ReplaceScriptLine(Sjis(u8"abc ソx\\msg")), Sjis(u8"ABC ソX\\MSG"));
  EXPECT_EQ(ReplaceScriptLine("#drop this"), "");
  // Lines that do not fit are cut on a character boundary before the call.
  std::string line(1022, 'a');
  // The line is now 1024 bytes, but only 1023 fit beside the terminator. A cut there would split
  // the last character, so 1022 remain.
  line += Sjis(u8"ソ");
  EXPECT_EQ(ReplaceScriptLine(line), std::string(1022, 'A'));
  EXPECT_EQ(ReplaceScriptLine(std::string(5000, 'b')), std::string(1023, 'B'));
  // A library that leaves no terminator gives at most the buffer's bytes.
  EXPECT_EQ(ReplaceScriptLine("#grow"), std::string(1024, 'g'));
  FreeScriptReplaceDLL();
  EXPECT_EQ(ReplaceScriptLine("abc"), "abc");
}

TEST_F(ScriptReplaceTest, LoadFailuresNameTheirCause) {
  Install("NOENTRY.so");
  EXPECT_FALSE(LoadScriptReplaceDLL("DLL\\MANTOR.dll"));
  EXPECT_EQ(ScriptReplaceDLL(), nullptr);
  try {
    // Built directly because the constructor throws with the cause, while LoadScriptReplaceDLL
    // only answers false.
    TScriptReplaceDLL dll((dir / "Dll" / "mantor.so").string());
    ADD_FAILURE();
  } catch (const EScriptReplaceError& e) {
    EXPECT_EQ(e.what(), Sjis(u8"関数(MantorLine)の所得に失敗しました"));
  }
  // Only absolute paths load: no search path may pick another file.
  try {
    TScriptReplaceDLL dll("MANTOR.so");
    ADD_FAILURE();
  } catch (const EScriptReplaceError& e) {
    EXPECT_EQ(std::string(e.what()), "Not Found MANTOR.DLL \r\n(MANTOR.so)");
  }
}

}  // namespace
