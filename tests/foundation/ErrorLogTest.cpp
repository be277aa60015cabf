#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ErrorLogLib.h"
#include "platform/ProgramFolder.h"

using namespace vek;
namespace fs = std::filesystem;

TEST(ErrorLog, NewFileThenAppendThenNewAfterClear) {
  fs::path dir = fs::temp_directory_path() / ("vek_errlog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + std::to_string(reinterpret_cast<uintptr_t>(&dir)));
  fs::create_directories(dir);
  SetProgramFolder(dir);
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
  SetProgramFolder(dir / "missing" / "folder");
  LogError("still listed");
  EXPECT_EQ(ErrorList()[ErrorList().Count() - 1], "[ERROR]:still listed");
  SetProgramFolder({});
  fs::remove_all(dir);
}
