/*
 * Checks where log lines end up: in the list in memory, and also in ERRORLOG.txt when file output
 * is on and the program folder can be written. The list and the error flag are shared by the whole
 * process, so the tests clear them at both ends. The last test covers the scopes that gather the
 * names of files that could not be written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ErrorLogLib.h"
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

TEST(ErrorLog, NewFileThenAppendThenNewAfterClear) {
  TTempFolder dir("errlog");
  auto programFolder = OverrideProgramFolder(dir.Path());
  ClearErrorLog();
  ErrorFlag() = 0;
  WriteErrorLog("old run");
  // After a clear the next line starts the file afresh, so "old run" must be gone from it.
  ClearErrorLog();
  LogError("one");
  LogError("");
  EXPECT_EQ(ErrorFlag(), 1);
  TStringList file;
  ASSERT_TRUE(file.LoadFromFile(dir / "ERRORLOG.txt"));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"[ERROR]:one", "[ERROR]:"}));
  ClearErrorLog();
  // CR and LF each become a space, hence the two spaces below; one message stays one line.
  LogError("three\r\nforged");
  ASSERT_TRUE(file.LoadFromFile(dir / "ERRORLOG.txt"));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"[ERROR]:three  forged"}));

  // An unwritable folder still lists the line.
  {
    auto missing = OverrideProgramFolder(dir / "missing" / "folder");
    LogError("still listed");
    EXPECT_EQ(ErrorList()[ErrorList().Count() - 1], "[ERROR]:still listed");
  }
  ClearErrorLog();
  ErrorFlag() = 0;
}

TEST(ErrorLog, OffTheFileLinesAreOnlyListed) {
  TTempFolder dir("errlog");
  auto programFolder = OverrideProgramFolder(dir.Path());
  ClearErrorLog();
  LogError("on disk");
  {
    auto inMemory = OverrideErrorLogFile(false);
    LogError("in\nmemory");
    // Written as it stands, without the "[ERROR]:" mark that LogError puts in front.
    WriteErrorLog("quiet");
  }
  LogError("on disk again");
  EXPECT_EQ(ErrorList().Lines(), (std::vector<std::string>{"[ERROR]:on disk", "[ERROR]:in memory",
                                                           "quiet", "[ERROR]:on disk again"}));
  TStringList file;
  ASSERT_TRUE(file.LoadFromFile(dir / "ERRORLOG.txt"));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"[ERROR]:on disk", "[ERROR]:on disk again"}));
  ClearErrorLog();
  ErrorFlag() = 0;
}

// The failed writes of a scope are gathered once each, in order, whether or not the log
// reached its file; those before it (unless gathered again) and those of a scope inside
// it are not its own.
TEST(ErrorLog, FailedWritesOfAScopeAreGatheredOnceEach) {
  TTempFolder dir("errlog");
  auto programFolder = OverrideProgramFolder(dir / "missing" / "folder");  // no log file
  ClearErrorLog();
  ErrorFlag() = 0;
  LogFailedWrite("before.txt");
  {
    TUnwrittenFiles outer;
    LogFailedWrite("GameData\\System\\config.txt");
    LogFailedWrite("SaveData\\a.svd");
    LogFailedWrite("GameData\\System\\config.txt");
    {
      TUnwrittenFiles inner;
      LogFailedWrite("inner.dat");
      EXPECT_EQ(inner.Names(), std::vector<std::string>{"inner.dat"});
    }
    LogFailedWrite("after.dat");
    GatherUnwrittenFile("before.txt");  // still not written: named, not logged again
    // The repeated config.txt keeps its first place, and inner.dat went to the inner scope alone.
    EXPECT_EQ(outer.Names(), (std::vector<std::string>{"GameData\\System\\config.txt",
                                                       "SaveData\\a.svd", "after.dat",
                                                       "before.txt"}));
  }
  // Five names are logged, config.txt twice, which makes six lines. GatherUnwrittenFile adds none,
  // and failed writes leave the error flag at 0.
  EXPECT_EQ(ErrorList().Count(), 6);
  EXPECT_EQ(ErrorFlag(), 0);
  ClearErrorLog();
}
