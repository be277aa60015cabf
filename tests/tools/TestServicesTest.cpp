/*
 * Checks the helpers that other tests lean on: temporary folders that remove themselves, and
 * overrides of the program folder that undo themselves at scope end. A helper function fails on
 * purpose and hands its folder's path out through a namespace variable, so the test can look for
 * the folder afterwards.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/ErrorLogLib.h"
#include "platform/ProgramFolder.h"
#include "platform/SecretBox.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// Not a local, since the statement given to EXPECT_FATAL_FAILURE cannot use the test's local
// variables.
fs::path leftBehind;

void FailInsideATemporaryFolder() {
  TTempFolder folder("fails");
  leftBehind = folder.Path();
  fs::create_directories(folder / "locked" / "inner");
  // Without write permission on "locked", an ordinary user cannot delete "inner", so the cleanup
  // has to cope with that too.
  fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_TRUE(false) << "leaves the test early";
}

}  // namespace

TEST(TestServices, TemporaryFoldersGoEvenWhenAnAssertionEndsTheTest) {
  EXPECT_FATAL_FAILURE(FailInsideATemporaryFolder(), "leaves the test early");
  ASSERT_FALSE(leftBehind.empty());
  EXPECT_FALSE(fs::exists(leftBehind));
  TTempFolder a("x"), b("x");
  EXPECT_NE(a.Path(), b.Path());
  EXPECT_TRUE(fs::is_directory(a.Path()));
  EXPECT_EQ(a.Path().parent_path(), fs::temp_directory_path());
}

TEST(TestServices, OverridesNestAndRestoreInReverseOrder) {
  const fs::path before = ProgramFolder();
  {
    auto outer = OverrideProgramFolder("/outer");
    {
      TTestGame game;  // sets and gives back the program folder itself
      EXPECT_EQ(ProgramFolder(), game.Folder());
      auto inner = OverrideProgramFolder("/inner");
      EXPECT_EQ(ProgramFolder(), fs::path("/inner"));
    }
    EXPECT_EQ(ProgramFolder(), fs::path("/outer"));
    TScopedOverride moved = std::move(outer);
    outer.Restore();  // moved from: nothing to restore
    EXPECT_EQ(ProgramFolder(), fs::path("/outer"));
  }
  EXPECT_EQ(ProgramFolder(), before);
}

// Test programs run inside a folder of their own: nothing reaches the home folder.
TEST(TestServices, TheProgramRunsInsideItsOwnTemporaryFolder) {
  const fs::path temp = fs::temp_directory_path();
  // With /tmp as the temporary folder, /tmp/vek_tests_1/home gives "vek_tests_1" as its first
  // part; a path outside gives "..".
  for (const fs::path& p : {ProgramFolder(), UserSecretFolder(), fs::path(std::getenv("HOME"))})
    EXPECT_EQ(p.lexically_relative(temp).begin()->string().rfind("vek_tests_", 0), 0u) << p;
}
