/*
 * Checks the source of the system report's facts, first as a library loaded from a file and then
 * as the built-in provider. A query is a comma-separated key and its answer is text, empty where
 * there is nothing to say. The built-in provider is shared by the process: it must be loaded
 * before SystemInfoDLL() is used and is gone after FreeSystemInfoDLL().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/uDllSystemInfo.h"
#include "foundation/uMisc.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

// std::stoull throws on empty or non-numeric text, which becomes -1 here. A missing answer
// therefore fails the checks for a positive size and does not abort the test.
int64_t Number(const std::string& s) {
  try {
    return static_cast<int64_t>(std::stoull(s));
  } catch (...) {
    return -1;
  }
}

TEST(SystemInfo, ALibraryWithoutGetLoadsAndAnswersNothing) {
  TDllSystemInfo info;
  EXPECT_EQ(info.Query("OS,Name"), "");
  EXPECT_FALSE(info.LoadFromFile((fs::path(VEK_BUILD_DIR) / "tests/plugins/missing.so").string()));
  ASSERT_TRUE(info.LoadFromFile((fs::path(VEK_BUILD_DIR) / "tests/plugins/NOENTRY.so").string()));
  EXPECT_NE(info.ModuleName.find("NOENTRY.so"), std::string::npos);
  // Loading succeeds even though the library offers no Get; the pointer stays null and queries
  // answer with an empty text.
  EXPECT_EQ(info.Get, nullptr);
  EXPECT_EQ(info.Query("OS,Name"), "");
  EXPECT_FALSE(info.LoadFromFile((fs::path(VEK_BUILD_DIR) / "tests/plugins/MANTOR.so").string()));
  void* proc = nullptr;
  EXPECT_FALSE(info.GetProc(proc, "Get"));
  EXPECT_TRUE(info.GetProc(proc, "NotMantorLine"));
}

TEST(SystemInfo, TheBuiltInProviderAnswersTheReportKeys) {
  ASSERT_TRUE(LoadSystemInfoDLL("DLL\\SystemInfo.dll"));
  const TDllSystemInfo& info = *SystemInfoDLL();
  EXPECT_NE(info.Query("OS,Name"), "");
  EXPECT_NE(info.Query("OS,Build"), "");
  int64_t total = Number(info.Query("MEM,TotalMemory"));
  int64_t avail = Number(info.Query("MEM,AvailMemory"));
  EXPECT_GT(total, 1 << 20);
  EXPECT_GE(avail, 0);
  // Available memory cannot exceed the total, so this also catches mixed-up or differently scaled
  // answers.
  EXPECT_LE(avail, total);
  EXPECT_EQ(Number(info.Query("mem,totalmemory")), total);  // keys ignore case
#if defined(__x86_64__)
  // Every x86-64 processor has these; hyper-threading varies but the flag list is there.
  for (const char* key : {"CPU,MMX", "CPU,SSE", "CPU,SSE2", "CPU,X8664", "cpu,x8664"})
    EXPECT_EQ(info.Query(key), "Yes") << key;
  EXPECT_TRUE((std::set<std::string>{"Yes", "No"}).count(info.Query("CPU,HTT")));
  EXPECT_NE(info.Query("CPU,Vender"), "");
#else
  // Other processors list their features under another heading: nothing to answer.
  for (const char* key : {"CPU,MMX", "CPU,SSE2", "CPU,X8664", "CPU,HTT"})
    EXPECT_EQ(info.Query(key), "") << key;
#endif
  EXPECT_EQ(info.Query("CPU,NoSuchFlag"), "");
  // No meaning here: empty, so the report shows its default.
  for (const char* key : {"DirectX,Version", "File,FileVersion,ddraw.dll", "OS", "", "NOPE,x"})
    EXPECT_EQ(info.Query(key), "") << key;

  // The provider lists its own drives, and each name then becomes the third item of further
  // queries, so the test needs no fixed mount point.
  TStringList drives = SplitLine(",", info.Query("DRIVE,drives"), false, false, 0);
  ASSERT_GT(drives.Count(), 0);
  for (const std::string& d : drives) {
    int64_t size = Number(info.Query("DRIVE,Total," + d));
    EXPECT_GT(size, 0) << d;
    EXPECT_LE(Number(info.Query("DRIVE,Avail," + d)), size) << d;
    EXPECT_NE(info.Query("DRIVE,FileSystem," + d), "") << d;
    EXPECT_TRUE(
        (std::set<std::string>{"Fixed", "CD-ROM", "Network"}).count(info.Query("DRIVE,Type," + d)));
  }
  EXPECT_EQ(info.Query("DRIVE,Total,/no/such/mount"), "");
  FreeSystemInfoDLL();
  EXPECT_EQ(SystemInfoDLL(), nullptr);
}

}  // namespace
