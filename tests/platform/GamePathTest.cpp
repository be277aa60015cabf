#include <gtest/gtest.h>

#include <fstream>

#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

class GamePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "GameData" / "System");
    fs::create_directories(dir / u8"画像");
    std::ofstream(dir / "GameData" / "System" / "config.txt") << "x";
    std::ofstream(dir / u8"画像" / u8"表.png") << "x";
  }
  TTempFolder folder{"gamepath"};
  const fs::path dir = folder.Path();
};

TEST_F(GamePathTest, MatchesIgnoringCaseAndShiftJisNames) {
  EXPECT_TRUE(FileExistsOnDisk("gamedata\\SYSTEM\\Config.TXT", dir));
  EXPECT_TRUE(FileExistsOnDisk("GameData/System/config.txt", dir));
  EXPECT_FALSE(FileExistsOnDisk("GameData\\System", dir));
  EXPECT_TRUE(FolderExistsOnDisk("GameData\\System", dir));
  // "表" ends in the byte 0x5C, which must not split the name.
  EXPECT_TRUE(FileExistsOnDisk(Sjis(u8"画像\\表.png"), dir));
  EXPECT_FALSE(FileExistsOnDisk("GameData\\nothing.txt", dir));
}

TEST_F(GamePathTest, RefusesPathsLeavingTheGameFolder) {
  for (const char* p :
       {"..\\secret", "GameData\\..\\..\\x", "/etc/passwd", "\\x", "C:\\x", "a/../../b"}) {
    EXPECT_FALSE(IsConfinedPath(p)) << p;
    EXPECT_FALSE(FindOnDisk(p, dir).has_value()) << p;
    EXPECT_FALSE(DiskPathForWrite(p, dir).has_value()) << p;
  }
  EXPECT_TRUE(IsConfinedPath("SaveData\\a..b.svd"));
}

TEST_F(GamePathTest, WritePathKeepsExistingSpelling) {
  auto p = DiskPathForWrite("GAMEDATA\\system\\New.txt", dir);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir / "GameData" / "System" / "New.txt");
  std::ofstream(*p) << "y";
  EXPECT_TRUE(FileExistsOnDisk("gamedata\\system\\new.txt", dir));
}

// File systems with coarse timestamps (FAT keeps 2 s, older kernels a clock tick) can
// leave a folder's time unchanged by a file created right after it was listed.
TEST_F(GamePathTest, FileCreatedWithinTheFolderTimeGranularityIsFound) {
  fs::path folder = dir / "GameData";
  EXPECT_FALSE(FileExistsOnDisk("GameData\\later.txt", dir));  // lists the folder
  auto stamp = fs::last_write_time(folder);
  std::ofstream(folder / "later.txt") << "x";
  fs::last_write_time(folder, stamp);
  EXPECT_TRUE(FileExistsOnDisk("GameData\\later.txt", dir));
}
