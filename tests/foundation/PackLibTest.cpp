#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uFileStream.h"
#include "platform/GamePath.h"
#include "platform/OpticalMedia.h"
#include "platform/Sjis.h"
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestGame.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

std::string Read(std::string_view name) {
  auto s = OpenDataFile(name);
  return s ? std::string(s->View()) : "<none>";
}

}  // namespace

TEST(PackLibNames, Normalisation) {
  const std::string hyo = Sjis(u8"表");  // trail byte 0x5C
  struct {
    std::string in, out;
  } cases[] = {
      // Only a raw backslash after a separator collapses; a slash does not.
      {"/a//b", "a\\\\b"},
      {"a\\\\b", "a\\b"},
      {"a\\/b", "a\\\\b"},
      {"\\\\x", "x"},
      {"BG/Title.PNG", "BG\\Title.PNG"},
      {hyo + "\\x", hyo + "\\x"},
      {hyo + "/x", hyo + "\\x"},
      {"a\\\\\\b", "a\\\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeDataPath(c.in), c.out) << c.in;
}

TEST(PackLibSearchFolders, Operations) {
  ResetSearchFolders();
  auto& f = SearchFolders();
  EXPECT_EQ(f[15], "root");
  EXPECT_FALSE(SetSearchFolder(15, "x\\"));
  EXPECT_FALSE(SetSearchFolder(-1, "x\\"));
  EXPECT_TRUE(SetSearchFolder(3, "bg\\"));
  EXPECT_TRUE(AddSearchFolder("BG\\"));  // same folder in another case: reused
  EXPECT_EQ(f[3], "BG\\");
  EXPECT_TRUE(f[0].empty());
  EXPECT_TRUE(AddSearchFolder("se\\"));
  EXPECT_EQ(f[0], "se\\");
  EXPECT_FALSE(RemoveSearchFolder("root"));
  EXPECT_FALSE(RemoveSearchFolder("none\\"));
  EXPECT_TRUE(RemoveSearchFolder("Se\\"));
  EXPECT_TRUE(f[0].empty());
  for (int i = 0; i < 15; ++i) SetSearchFolder(i, "d" + std::to_string(i) + "\\");
  EXPECT_FALSE(AddSearchFolder("new\\"));
  ResetSearchFolders();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(f[i].empty());
  EXPECT_EQ(f[15], "root");
}

TEST(PackLibLookup, PriorityOfDiskArchivesAndPrefixes) {
  TTestGame game;
  game.AddToArchive(3, "x.png", "a3 bare");
  game.AddToArchive(5, "bg\\x.png", "a5 prefixed");
  game.AddToArchive(5, "y.png", "a5 bare y");
  game.AddToArchive(5, "bg\\y.png", "a5 prefixed y");
  game.AddToArchive(3, "both.txt", "a3");
  game.AddToArchive(7, "both.txt", "a7");
  game.AddToArchive(0, "loose.txt", "archived");
  game.WriteLoose("BG/Title.PNG", "disk title");
  game.WriteLoose("Loose.TXT", "disk");
  ASSERT_TRUE(game.Mount());
  ResetSearchFolders();
  SetSearchFolder(0, "bg\\");

  // Archive priority is the outer loop: 5 before 3 even though 3 holds the bare name.
  EXPECT_EQ(ResolveDataFile("x.png"), "bg\\x.png");
  EXPECT_EQ(Read("x.png"), "a5 prefixed");
  // Within one archive the prefix slots go in rising order.
  EXPECT_EQ(ResolveDataFile("y.png"), "bg\\y.png");
  EXPECT_EQ(Read("BOTH.TXT"), "a7");
  EXPECT_EQ(ResolveDataFile("none.png"), "");
  EXPECT_EQ(Read("none.png"), "<none>");

  std::vector<std::string> opened;
  auto hook = OverrideDataFileOpenedHook([&](const std::string& n) { opened.push_back(n); });
  // Disk wins, found ignoring case and with either separator; the hook gets the
  // normalised name lower-cased.
  EXPECT_EQ(ResolveDataFile("/bg\\title.png"), "bg\\title.png");
  EXPECT_EQ(Read("bg\\title.png"), "disk title");
  EXPECT_EQ(Read("loose.txt"), "disk");
  EXPECT_EQ(Read("none.png"), "<none>");
  EXPECT_EQ(opened, (std::vector<std::string>{"bg\\title.png", "loose.txt"}));
}

TEST(PackLibLookup, ScriptsComeOnlyFromArchives) {
  TTestGame game;
  game.AddToArchive(1, "startup.s", "archived script");
  game.AddToArchive(1, "sub\\only.s", "in archive under prefix");
  game.WriteLoose("Startup.s", "loose script");
  game.WriteLoose("Loose.s", "loose only");
  ASSERT_TRUE(game.Mount());
  EXPECT_EQ(Read("Startup.s"), "archived script");
  EXPECT_EQ(ResolveDataFile("Loose.s"), "Loose.s");
  EXPECT_EQ(Read("Loose.s"), "<none>");
  // The extension is taken from the last name component only.
  game.WriteLoose("dir.s\\file", "not a script");
  EXPECT_EQ(Read("dir.s\\file"), "not a script");
}

TEST(PackLibLookup, NamesLeavingTheGameFolderAreRefusedAndLogged) {
  TTestGame game;
  game.AddToArchive(0, "..\\secret.txt", "archive names cannot escape");
  fs::path outside = game.Folder().parent_path() / "secret.txt";
  ASSERT_TRUE(WriteWholeFile(outside, "outside"));
  game.WriteLoose("a.txt", "inside");
  ASSERT_TRUE(game.Mount());
  ErrorFlag() = 0;
  for (const char* name : {"..\\secret.txt", "a\\..\\..\\secret.txt", "C:\\secret.txt"}) {
    ErrorFlag() = 0;
    EXPECT_NE(Read(name), "outside") << name;
    EXPECT_EQ(ErrorFlag(), 1) << name;
  }
  EXPECT_EQ(Read("..\\secret.txt"), "archive names cannot escape");
  // A leading separator is dropped, so an absolute-looking name stays inside.
  ErrorFlag() = 0;
  EXPECT_EQ(Read("/a.txt"), "inside");
  EXPECT_EQ(ErrorFlag(), 0);
}

// A name a data file gives (a layout's picture, a speaker picture) that leaves the game
// folder is read as missing and named once in the error log; the game is not stopped.
// Outside such a scope the same name is a script's fault again.
TEST(PackLibLookup, DataFileNamesLeavingTheGameFolderAreLoggedWithoutStopping) {
  TTestGame game;
  ASSERT_TRUE(WriteWholeFile(game.Folder().parent_path() / "secret.txt", "outside"));
  game.WriteLoose("a.txt", "inside");
  game.AddToArchive(0, "b.txt", "archived");
  ASSERT_TRUE(game.Mount());
  for (const char* name : {"..\\secret.txt", "a\\..\\..\\secret.txt", "C:\\secret.txt"}) {
    SCOPED_TRACE(name);
    ErrorFlag() = 0;
    ClearErrorLog();
    {
      const TDataFileNames fromData;
      EXPECT_EQ(OpenDataFile(name), nullptr);
      const TDataFileNames nested;
      EXPECT_EQ(ResolveDataFile(name), "");
    }
    EXPECT_EQ(ErrorFlag(), 0);
    ASSERT_EQ(ErrorList().Count(), 2);  // one line a lookup
    EXPECT_EQ(ErrorList()[0],
              Sjis(u8"ゲームフォルダの外のファイルは読めません：") + NormalizeDataPath(name));
    {
      const TDataFileNames fromData;
      EXPECT_EQ(Read("a.txt"), "inside");
    }
    EXPECT_EQ(ErrorList().Count(), 2);
    EXPECT_EQ(ResolveDataFile(name), "");
    EXPECT_EQ(ErrorFlag(), 1);
  }
  ErrorFlag() = 0;
  ClearErrorLog();
}

TEST(PackLibMount, NoArchivesFails) {
  TTestGame game;
  EXPECT_FALSE(game.Mount());
  game.WriteLoose("GameData\\mount.dat", "mount=game\\\r\n0=TRUE\r\n");
  EXPECT_FALSE(game.Mount());
}

TEST(PackLibMount, MountDatNamesArchivesOnOpticalMedia) {
  TTestGame game;
  game.AddToArchive(0, "a.txt", "local 0");
  game.AddToMedium("Game\\", 0, "a.txt", "disc 0");
  game.AddToMedium("Game\\", 2, "a.txt", "disc 2");
  game.AddToMedium("Game\\", 2, "b.txt", "disc 2 b");
  game.AddToMedium("Game\\", 3, "c.txt", "disc 3 not marked");
  game.WriteLoose("GameData\\MOUNT.DAT", "mount=game\\\r\n0=TRUE\r\n2=true\r\n3=FALSE\r\n");
  ASSERT_TRUE(game.Mount());
  EXPECT_NE(PackSlot(0), nullptr);
  EXPECT_EQ(PackSlot(16), nullptr);  // local archive 0 exists: the disc is not searched for it
  EXPECT_NE(PackSlot(18), nullptr);
  EXPECT_EQ(PackSlot(19), nullptr);
  EXPECT_EQ(MountFolder(), game.MediumRoot() / "Game");
  EXPECT_EQ(DataFolder(), game.Folder() / "GameData");
  EXPECT_EQ(Read("a.txt"), "local 0");  // local archives before mounted ones
  EXPECT_EQ(Read("b.txt"), "disc 2 b");
  EXPECT_EQ(Read("c.txt"), "<none>");
  UnmountPacks();
  for (int i = 0; i < kPackSlotCount; ++i) EXPECT_EQ(PackSlot(i), nullptr);
}

// Archives copied from a Windows disc or folder may carry their names in any case.
TEST(PackLibMount, ArchiveFilesNamedInAnyCase) {
  TTestGame game;
  game.AddToArchive(0, "a.txt", "local 0");
  game.AddToArchive(2, "b.txt", "local 2");
  ASSERT_TRUE(game.Mount());
  UnmountPacks();
  fs::path dir = game.Folder() / "GameData";
  fs::rename(dir / "data0.pack", dir / "DATA0.PACK");
  fs::rename(dir / "data0.hash", dir / "DATA0.HASH");
  fs::rename(dir / "data2.pack", dir / "Data2.Pack");  // its index stays lower-case
  ForgetDiskListings();
  ASSERT_TRUE(MountPacks("GameData\\"));
  EXPECT_EQ(Read("a.txt"), "local 0");
  EXPECT_EQ(Read("b.txt"), "local 2");
}

TEST(PackLibMount, FailingArchiveStopsMounting) {
  TTestGame game;
  game.AddToArchive(0, "a.txt", "x");
  game.AddToArchive(1, "b.txt", "y");
  game.AddToArchive(2, "c.txt", "z");
  ASSERT_TRUE(game.Mount());
  int calls = 0;
  auto opener = OverrideDataPackOpener([&](const fs::path&, bool) -> std::unique_ptr<IDataPack> {
    ++calls;
    return nullptr;
  });
  EXPECT_FALSE(MountPacks("GameData\\"));
  EXPECT_EQ(calls, 1);
}

TEST(PackLibMedia, MountTableParsing) {
  auto roots = ParseOpticalMounts(
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "/dev/sr1 /media/My\\040Disc udf ro 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "broken\n");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0], fs::path("/media/cdrom"));
  EXPECT_EQ(roots[1], fs::path("/media/My Disc"));
}

TEST(PackLibMedia, FindsTheFirstRootHoldingThePath) {
  TTestGame game;
  fs::path a = game.Folder().parent_path() / "discA", b = game.Folder().parent_path() / "discB";
  fs::create_directories(a);
  fs::create_directories(b / "Game");
  ASSERT_TRUE(WriteWholeFile(b / "Game" / "Data1.pack", ""));
  auto roots = OverrideOpticalMediaRoots(std::vector<fs::path>{a, b});
  EXPECT_EQ(FindOnCDROMDrives("game\\data1.PACK"), b / "Game" / "Data1.pack");
  EXPECT_EQ(FindOnCDROMDrives("game\\data2.pack"), fs::path());
  EXPECT_EQ(FindOnCDROMDrives("..\\discB\\Game\\Data1.pack"), fs::path());
}

TEST(PackLibHooks, CRCErrorHookReachesTheInstalledHandler) {
  std::string seen;
  PackCRCErrorHook("nobody listens");
  auto hook = OverridePackCRCErrorHook([&](const std::string& n) { seen = n; });
  PackCRCErrorHook("bg\\x.png");
  EXPECT_EQ(seen, "bg\\x.png");
  FinalizePackLib();
  PackCRCErrorHook("after");
  EXPECT_EQ(seen, "bg\\x.png");
}

// Real archives on disk, read through the lookup: a damaged entry answers none and
// reaches the checksum hook only while checking is on.
TEST(PackLibArchives, DamagedEntryIsRefusedWhenCheckingIsOn) {
  TTestGame game;
  std::string body(4000, '\0');  // incompressible, so it fills the middle of the file
  uint32_t seed = 12345;
  for (char& c : body) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  game.AddToArchive(0, "story\\long.txt", body);
  game.AddToArchive(0, "ok.txt", "fine");
  ASSERT_TRUE(game.Mount());
  EXPECT_EQ(Read("Story/LONG.txt"), body);

  // Flip one stored byte in the middle of the archive's largest entry.
  fs::path pack = game.Folder() / "GameData" / "data0.pack";
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(pack, bytes));
  UnmountPacks();
  bytes[bytes.size() / 2] ^= 0x5A;
  ASSERT_TRUE(WriteWholeFile(pack, bytes));
  ASSERT_TRUE(MountPacks("GameData\\"));

  std::string seen;
  auto hook = OverridePackCRCErrorHook([&](const std::string& n) { seen = n; });
  SetPackCRCCheck(true);
  EXPECT_EQ(Read("story\\long.txt"), "<none>");
  EXPECT_EQ(seen, "story\\long.txt");
  EXPECT_EQ(Read("ok.txt"), "fine");
}
