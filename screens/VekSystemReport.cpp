/*
 * Builds a fixed sequence of labelled lines from the live settings and from queries to the
 * system-information provider, then joins them for the clipboard. Each query ends in
 * SystemInfoValue, which puts a default in place of an absent provider or an empty answer, so the
 * report keeps its shape when nothing can be found out. Text from the platform is turned into
 * Shift-JIS before it is added, because the lines are joined byte by byte.
 */
#include "screens/VekSystemReport.h"

#include <cstdint>

#include "foundation/SystemConfigLib.h"
#include "foundation/uDllSystemInfo.h"
#include "foundation/uMisc.h"
#include "platform/LocalTime.h"
#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"
#include "platform/Window.h"

namespace vek {
namespace {

constexpr std::string_view kMissing = "N/A";

// For answers shown as they come: a gap reads "N/A". Numbers that are calculated with go through
// Megabytes instead, which asks with an empty default and shows 0.
std::string Value(std::string_view key) {
  return SystemInfoValue(key, kMissing);
}

// Byte counts of memory and drives pass 4 GB: whole megabytes in 64 bits, 0 for an
// answer that is not a number.
std::string Megabytes(std::string_view key) {
  TIntegerText parsed;
  std::string text = SystemInfoValue(key, "");
  int64_t bytes = 0;
  // A magnitude above INT64_MAX would not survive the cast, so it counts as no number, as does
  // hexadecimal. The division cuts off: 8589934592 bytes give 8192, and 1572864 bytes give 1, not
  // 1.5.
  if (ParseIntegerText(text, false, false, parsed) && !parsed.hex &&
      parsed.magnitude <= static_cast<uint64_t>(INT64_MAX))
    bytes = parsed.negative ? -static_cast<int64_t>(parsed.magnitude)
                            : static_cast<int64_t>(parsed.magnitude);
  return std::to_string(bytes / 1024 / 1024);
}

}  // namespace

std::string SystemInfoValue(std::string_view key, std::string_view def) {
  TDllSystemInfo* info = SystemInfoDLL();
  std::string answer = info ? info->Query(key) : std::string();
  return answer.empty() ? std::string(def) : answer;
}

std::vector<std::string> BuildSystemReport(std::optional<std::string_view> scriptVersion) {
  const TSystemData& s = Settings();
  // Converted once and used twice, as the path shown and as the file name inside the version
  // query.
  const std::string exe = Utf8ToSjis(ProgramFile().string());
  std::vector<std::string> r;
  auto add = [&r](std::string_view label, const std::string& value) {
    r.push_back(std::string(label) + value);
  };
  r.push_back(Sjis(u8"■APPLICATION"));
  add("Date   :", Utf8ToSjis(LocalShortDate()));
  add("Name   :", ApplicationTitle());
  add("Path   :", exe);
  add("Version:", Value("File,FileVersion," + exe));
  if (scriptVersion) add("       :", std::string(*scriptVersion));
  add("Type   :", "Relese");
  r.push_back(Sjis(u8"■CONFIG"));
  add("Screen :", std::to_string(s.FullScreen));
  add("Color  :", std::to_string(s.ColorMode));
  add("FPSLim :", std::to_string(s.FPSLimit));
  add("IL     :", std::to_string(s.Interlace));
  add("SndLen :", std::to_string(s.StreamLength));
  add("GamePad:", std::to_string(s.UseGamePad));
  add("Movie  :", std::to_string(s.MovieDecoder));
  add("CRC    :", std::to_string(s.CRCCheck));
  add("Cache  :", std::to_string(s.CacheSize));
  r.push_back(Sjis(u8"■OS"));
  add("Name   :", Value("OS,Name"));
  add("Version:", "Build " + Value("OS,Build") + " (" + Value("OS,CSDVersion") + ")");
  r.push_back(Sjis(u8"■DirectX"));
  add("Version:", Value("DirectX,Version") + Sjis(u8" 以上"));
  for (const char* dll : {"ddraw", "dsound", "dinput", "d3d8", "d3d9"}) {
    std::string label = dll;
    // Padding to seven characters puts the colon where the fixed labels have it: "ddraw" becomes
    // "ddraw  :", in line with "Name   :".
    label.resize(7, ' ');
    add(label + ":", Value("File,FileVersion," + std::string(dll) + ".dll"));
  }
  r.push_back(Sjis(u8"■CPU"));
  add("Name   :", Value("CPU,Name") + " (famiry" + Value("CPU,Famiry") + "/model" +
                      Value("CPU,Model") + "/stepping" + Value("CPU,Stepping") + ")");
  add("Vender :", Value("CPU,vender"));
  add("Clock  :", Value("CPU,clock") + "MHz");
  add("L1Cache:", Value("CPU,L1Cache") + "KB");
  add("L2Cache:", Value("CPU,L2Cache") + "KB");
  add("MMX    :", Value("CPU,MMX"));
  add("SSE    :", Value("CPU,SSE"));
  add("SSE2   :", Value("CPU,SSE2"));
  add("3DNow  :", Value("CPU,3DNow"));
  add("HTT    :", Value("CPU,HTT"));
  add("x8664  :", Value("CPU,X8664"));
  r.push_back(Sjis(u8"■MEMORY"));
  add("Memory :", Megabytes("MEM,AvailMemory") + "/" + Megabytes("MEM,TotalMemory") + "MB");
  add("Page   :", Value("MEM,AvailPage") + "/" + Value("MEM,TotalPage"));
  r.push_back(Sjis(u8"■DISPLAY/VGA"));
  add("Name   :", Value("DISPLAY,Name,0"));
  add("State  :", Value("DISPLAY,Width") + "x" + Value("DISPLAY,Height") + " " +
                      Value("DISPLAY,Color") + "bit " + Value("DISPLAY,Refresh") + "Hz");
  r.push_back(Sjis(u8"■SOUND"));
  add("Name   :", Value("SOUND,Name,0"));
  r.push_back(Sjis(u8"■DRIVE"));
  // The answer is a comma-separated list and each item gives two lines: "C,D" gives four. With no
  // answer the list is "N/A", which passes through the loop once as a single item.
  const std::string drives = Value("DRIVE,drives");
  for (size_t start = 0;;) {
    const size_t comma = drives.find(',', start);
    // For the last item comma is npos; the difference is then still larger than what is left, and
    // substr stops at the end of the text.
    const std::string d = drives.substr(start, comma - start);
    r.push_back(d + ":\\    :" + Value("DRIVE,Name," + d) + " [" + Value("DRIVE,Type," + d) + "]");
    r.push_back("       :" + Megabytes("DRIVE,Avail," + d) + "/" + Megabytes("DRIVE,Total," + d) +
                "MB " + SystemInfoValue("DRIVE,FileSystem," + d, ""));
    // The test comes after the lines are added, so the item behind the last comma is reported too.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return r;
}

std::string SystemReportText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace vek
