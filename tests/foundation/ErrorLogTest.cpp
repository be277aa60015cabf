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
  ClearErrorLog();
  LogError("one");
  LogError("");
  EXPECT_EQ(ErrorFlag(), 1);
  TStringList file;
  ASSERT_TRUE(file.LoadFromFile(dir / "ERRORLOG.txt"));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"[ERROR]:one", "[ERROR]:"}));
  ClearErrorLog();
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
