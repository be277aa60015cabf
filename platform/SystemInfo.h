// Facts about the machine for the system report, answered by query keys of the
// form "SECTION,Item[,argument]" (for example "OS,Name", "CPU,MMX",
// "MEM,TotalMemory", "DRIVE,Total,/"). Keys ignore letter case.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// Empty for a key without meaning on this system (the report then shows its
// default). Sections: OS (Name, Build, CSDVersion); CPU (Name, Famiry, Model,
// Stepping, vender, clock in MHz, L1Cache and L2Cache in KB, MMX, SSE, SSE2, 3DNow,
// HTT, X8664 as "Yes" or "No"); MEM (TotalMemory, AvailMemory, TotalPage, AvailPage
// in bytes; the page file is the swap space); DISPLAY (Name,0, Width, Height, Color,
// Refresh, once the display is up); SOUND (Name,0, once the sound is up); DRIVE
// (drives: the mount points of the storage file systems joined by commas; Name,
// Type, Avail, Total in bytes and FileSystem of one of them).
std::string SystemInfoAnswer(std::string_view key);

}  // namespace vek
