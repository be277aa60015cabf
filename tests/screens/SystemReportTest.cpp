// The system report: its lines from a provider of fixed answers, without a provider,
// and from this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "foundation/uDllSystemInfo.h"
#include "platform/LocalTime.h"
#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "screens/VekSystemReport.h"

using namespace vek;

namespace {

std::map<std::string, std::string>* answers = nullptr;

// Returns 0 for a key the table lacks and 1 for one it holds, even when the text is empty. Longer
// answers are cut to the buffer with their terminator. The pointer must be set before any call.
int FakeGet(const char* key, char* buffer) {
  auto it = answers->find(key);
  if (it == answers->end()) return 0;
  std::snprintf(buffer, TDllSystemInfo::kBufferSize, "%s", it->second.c_str());
  return 1;
}

// The provider answers from a table for the test's length; no provider afterwards.
class SystemReport : public ::testing::Test {
 protected:
  // Settings are global, so they are reset first; the CONFIG lines a test does not set itself are
  // expected at their defaults.
  void SetUp() override {
    ResetSystemConfig();
    answers = &table;
  }
  void TearDown() override {
    // The provider goes before the pointer is cleared, so no installed FakeGet is left to read
    // through null.
    FreeSystemInfoDLL();
    answers = nullptr;
    ResetSystemConfig();
    SetApplicationTitle("Tarn");
  }
  // Loading comes first because Get is replaced on the loaded provider. The table may still change
  // afterwards, as it is looked up at each call.
  void UseTable() {
    LoadSystemInfoDLL("DLL\\SystemInfo.dll");
    SystemInfoDLL()->Get = FakeGet;
  }
  static std::vector<std::string> Utf8(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(SjisToUtf8(l));
    return out;
  }
  std::map<std::string, std::string> table;
};

TEST_F(SystemReport, LinesFromTheProviderInTheirOrderAndForms) {
  // Keys must match the report's requests letter for letter. The DirectX entries are left out on
  // purpose of the expected N/A lines, and drive D has no file system.
  table = {{"OS,Name", "Debian GNU/Linux 12"},
           {"OS,Build", "6.1.0"},
           {"OS,CSDVersion", "#1 SMP"},
           {"CPU,Name", "Fast CPU"},
           {"CPU,Famiry", "6"},
           {"CPU,Model", "85"},
           {"CPU,Stepping", "7"},
           {"CPU,vender", "GenuineIntel"},
           {"CPU,clock", "2400"},
           {"CPU,L1Cache", "32"},
           {"CPU,L2Cache", "1024"},
           {"CPU,MMX", "Yes"},
           {"CPU,SSE", "Yes"},
           {"CPU,SSE2", "Yes"},
           {"CPU,3DNow", "No"},
           {"CPU,HTT", "Yes"},
           {"CPU,X8664", "Yes"},
           // Above 4 GB: the sizes are worked out in 64 bits.
           {"MEM,AvailMemory", "6442450944"},
           {"MEM,TotalMemory", "536870912"},
           {"MEM,AvailPage", "100"},
           {"MEM,TotalPage", "200"},
           {"DISPLAY,Name,0", "Screen"},
           {"DISPLAY,Width", "1920"},
           {"DISPLAY,Height", "1080"},
           {"DISPLAY,Color", "32"},
           {"DISPLAY,Refresh", "60"},
           {"SOUND,Name,0", "Speakers"},
           {"DRIVE,drives", "C,D"},
           {"DRIVE,Name,C", "/dev/sda1"},
           {"DRIVE,Type,C", "Fixed"},
           {"DRIVE,Avail,C", "10737418240"},
           {"DRIVE,Total,C", "21474836480"},
           {"DRIVE,FileSystem,C", "ext4"},
           {"DRIVE,Name,D", "cdrom"},
           {"DRIVE,Type,D", "CD-ROM"},
           {"DRIVE,Avail,D", "not a number"},
           {"DRIVE,Total,D", "734003200"}};
  UseTable();
  SetApplicationTitle(Sjis(u8"テスト"));
  TSystemData& s = Settings();
  s.FullScreen = 1;
  s.FPSLimit = 60;
  s.CacheSize = 31457280;
  // Set only so that the last checks can prove neither value reaches the report text.
  s.TCPUserName = "someone";
  s.TCPPassWord = "hunter2";
  const std::string exe = ProgramFile().string();
  const std::string date = LocalShortDate();
  // Memory and drive sizes are bytes divided by 1048576: 6442450944 gives 6144 and 734003200 gives
  // 700. Page values are printed as answered. A size that is not a number counts as 0, and a
  // missing file system leaves the line ending in a space.
  const std::vector<std::string> want = {
      "■APPLICATION",
      "Date   :" + date,
      "Name   :テスト",
      "Path   :" + exe,
      "Version:N/A",
      "       :v1.2",
      "Type   :Relese",
      "■CONFIG",
      "Screen :1",
      "Color  :1",
      "FPSLim :60",
      "IL     :0",
      "SndLen :131072",
      "GamePad:0",
      "Movie  :1",
      "CRC    :1",
      "Cache  :31457280",
      "■OS",
      "Name   :Debian GNU/Linux 12",
      "Version:Build 6.1.0 (#1 SMP)",
      "■DirectX",
      "Version:N/A 以上",
      "ddraw  :N/A",
      "dsound :N/A",
      "dinput :N/A",
      "d3d8   :N/A",
      "d3d9   :N/A",
      "■CPU",
      "Name   :Fast CPU (famiry6/model85/stepping7)",
      "Vender :GenuineIntel",
      "Clock  :2400MHz",
      "L1Cache:32KB",
      "L2Cache:1024KB",
      "MMX    :Yes",
      "SSE    :Yes",
      "SSE2   :Yes",
      "3DNow  :No",
      "HTT    :Yes",
      "x8664  :Yes",
      "■MEMORY",
      "Memory :6144/512MB",
      "Page   :100/200",
      "■DISPLAY/VGA",
      "Name   :Screen",
      "State  :1920x1080 32bit 60Hz",
      "■SOUND",
      "Name   :Speakers",
      "■DRIVE",
      "C:\\    :/dev/sda1 [Fixed]",
      "       :10240/20480MB ext4",
      "D:\\    :cdrom [CD-ROM]",
      "       :0/700MB ",
  };
  EXPECT_EQ(Utf8(BuildSystemReport("v1.2")), want);
  // The launcher's report is the same without the version text that scripts set.
  std::vector<std::string> launcher = want;
  // Index 5 is the line holding "v1.2", right after "Version:N/A".
  launcher.erase(launcher.begin() + 5);
  EXPECT_EQ(Utf8(BuildSystemReport(std::nullopt)), launcher);
  // What goes to the clipboard: every line ended by CR LF. No proxy secret in it.
  const std::string text = SystemReportText(BuildSystemReport("v1.2"));
  // The heading's square takes two bytes in Shift-JIS, so 2 + 11 letters + CR LF make 15.
  EXPECT_EQ(text.substr(0, 15), Sjis(u8"■APPLICATION") + "\r\n");
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("someone"), std::string::npos);
}

TEST_F(SystemReport, WithoutAProviderEveryMachineValueIsMissing) {
  FreeSystemInfoDLL();
  EXPECT_EQ(SystemInfoValue("OS,Name", "none"), "none");
  const auto lines = Utf8(BuildSystemReport(""));
  ASSERT_GE(lines.size(), 4u);
  // Only presence is checked, not order. Memory shows 0 because its missing answers pass through a
  // number, while Page keeps the N/A text.
  for (const char* line :
       {"Version:N/A", "Name   :N/A", "Version:Build N/A (N/A)", "Version:N/A 以上",
        "Name   :N/A (famiryN/A/modelN/A/steppingN/A)", "Clock  :N/AMHz", "Memory :0/0MB",
        "Page   :N/A/N/A", "State  :N/AxN/A N/Abit N/AHz"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // One drive named "N/A", its sizes 0 and no file system.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"■DRIVE", "N/A:\\    :N/A [N/A]", "       :0/0MB "}));
  // An empty answer counts as none.
  table = {{"OS,Name", ""}};
  UseTable();
  // FakeGet reports success here with an empty buffer, so the fallback must depend on the text as
  // well as the return value.
  EXPECT_EQ(SystemInfoValue("OS,Name", "N/A"), "N/A");
}

TEST_F(SystemReport, ThisMachineFillsEverySection) {
  // Get is not replaced here, so the loaded provider's own answers are used.
  LoadSystemInfoDLL("DLL\\SystemInfo.dll");
  const auto lines = Utf8(BuildSystemReport("x"));
  std::vector<std::string> heads;
  for (const auto& l : lines)
    if (l.starts_with("■")) heads.push_back(l);
  EXPECT_EQ(heads, (std::vector<std::string>{"■APPLICATION", "■CONFIG", "■OS", "■DirectX", "■CPU",
                                             "■MEMORY", "■DISPLAY/VGA", "■SOUND", "■DRIVE"}));
  EXPECT_NE(lines[1], "Date   :");
  // The machine's own name and memory are known; the display is not up in this test.
  ASSERT_EQ(lines[17], "■OS");
  EXPECT_NE(lines[18], "Name   :N/A");
  const auto memory = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("Memory :"); });
  ASSERT_NE(memory, lines.end());
  EXPECT_NE(*memory, "Memory :0/0MB");
  // Seven spaces open a drive's size line, so the report ends with a complete drive entry.
  EXPECT_EQ(lines.back().substr(0, 7), "       ");
}

}  // namespace
