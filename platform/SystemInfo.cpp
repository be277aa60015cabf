/*
 * Answers text queries about the machine from what Linux publishes under /proc, /sys and /etc,
 * from libc calls, and from SDL for display and sound. A key is cut at its commas, its section
 * picks a group of items, and the helpers above fetch one fact as text. Nothing is cached, so each
 * query reads its source again. An empty string is the common sign for "no answer", and exceptions
 * thrown by the helpers end in that same answer.
 */
#include "platform/SystemInfo.h"

#include <SDL.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace vek {
namespace {

// Folds ASCII letters alone and ignores the locale, so bytes of UTF-8 text pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Strips quotes as well as blanks, which turns the quoted values of os-release into plain text.
// Text made up of blanks and quotes gives an empty string.
std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\"");
  size_t b = s.find_last_not_of(" \t\"\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The value of the first "name<sep>value" line of a file.
std::string FileField(const char* path, std::string_view name, char sep) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The first separator ends the name, so a value may contain the separator itself. The name
    // must match as a whole after trimming: "model" does not pick up the "model name" line.
    size_t at = line.find(sep);
    if (at != std::string::npos && Trim(line.substr(0, at)) == name)
      return Trim(line.substr(at + 1));
  }
  return {};
}

std::string CpuField(std::string_view name) {
  return FileField("/proc/cpuinfo", name, ':');
}

std::string CpuFlag(std::string_view flag) {
  std::string flags = CpuField("flags");
  // No flags line at all means unknown and answers empty, which is different from a processor that
  // lists its flags without this one and answers "No".
  if (flags.empty()) return {};
  // Compares whole words, since a plain text search for "sse" would also hit "sse2" or "ssse3".
  std::istringstream words(flags);
  std::string w;
  while (words >> w)
    if (w == flag) return "Yes";
  return "No";
}

// Memory lines are in kB.
std::string MemBytes(std::string_view name) {
  std::string v = FileField("/proc/meminfo", name, ':');
  if (v.empty()) return {};
  // stoull stops at the blank before the unit: "2048 kB" gives 2048, times 1024 is 2097152. Text
  // without leading digits makes it throw, which SystemInfoAnswer turns into an empty answer.
  return std::to_string(std::stoull(v) * 1024ull);
}

// Size in KB of the data or unified cache of one level, taken from the first matching index folder
// of cpu0. A folder that is missing or lacks a field is skipped, so gaps in the numbering do no
// harm.
std::string CacheKB(int level) {
  for (int i = 0; i < 8; ++i) {
    std::string base = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
    std::ifstream lv(base + "level"), ty(base + "type"), sz(base + "size");
    int l = 0;
    std::string type, size;
    if (!(lv >> l) || !(ty >> type) || !(sz >> size)) continue;
    if (l != level || type == "Instruction") continue;
    // The size is written like "32K"; dropping the letter leaves the bare number.
    if (!size.empty() && (size.back() == 'K' || size.back() == 'k')) size.pop_back();
    return size;
  }
  // Without the cache folders glibc asks the processor itself.
  long bytes = sysconf(level == 1 ? _SC_LEVEL1_DCACHE_SIZE : _SC_LEVEL2_CACHE_SIZE);
  return bytes > 0 ? std::to_string(bytes / 1024) : std::string();
}

struct Mount {
  std::string source, point, type;
};

// "\040" and the like stand for blanks in the mount table.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs three octal digits after the backslash: "\040" gives 0, then 4, then 4 * 8 +
    // 0 = 32, a blank. Anything else keeps its backslash and is copied on character by character.
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = s[i + k];
        if (c < '0' || c > '7') ok = false;
        v = v * 8 + (c - '0');
      }
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Device-backed mounts pass by their source. The listed types are accepted by name because their
// source need not be a /dev path, while proc, tmpfs and similar mounts match neither test.
bool IsStorage(const Mount& m) {
  static const std::set<std::string> kinds = {"overlay", "zfs",  "btrfs", "nfs",      "nfs4",
                                              "cifs",    "smb3", "9p",    "virtiofs", "fuseblk"};
  return m.source.starts_with("/dev/") || kinds.count(m.type) > 0;
}

// Reads the mount table in order and keeps at most 16 directories with a nonzero block count. For
// a mount point listed twice, the first line that reaches the duplicate test decides.
std::vector<Mount> Drives() {
  constexpr size_t kMaxDrives = 16;
  std::vector<Mount> out;
  std::ifstream in("/proc/self/mounts");
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line) && out.size() < kMaxDrives) {
    std::istringstream f(line);
    Mount m;
    if (!(f >> m.source >> m.point >> m.type)) continue;
    // Unescaping has to wait until the fields are split, or a blank inside a path would break the
    // line in the wrong place.
    m.source = Unescape(m.source);
    m.point = Unescape(m.point);
    // Single files bound into a container are no drives; a comma would split the list.
    struct statvfs st {};
    // The cheap tests on text run first, so statvfs is not called for mounts that are already
    // ruled out.
    if (!IsStorage(m) || m.point.find(',') != std::string::npos || !seen.insert(m.point).second ||
        statvfs(m.point.c_str(), &st) != 0 || st.f_blocks == 0)
      continue;
    struct stat info {};
    if (stat(m.point.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    out.push_back(m);
  }
  return out;
}

// The mount point must equal an entry of Drives exactly, including letter case, so a path below a
// mount point finds nothing.
std::string DriveAnswer(const std::string& item, const std::string& point) {
  for (const Mount& m : Drives()) {
    if (m.point != point) continue;
    if (item == "name") return m.source;
    if (item == "filesystem") return m.type;
    if (item == "type") {
      if (m.type == "iso9660" || m.type == "udf") return "CD-ROM";
      if (m.type.starts_with("nfs") || m.type == "cifs" || m.type == "smb3" || m.type == "9p")
        return "Network";
      return "Fixed";
    }
    struct statvfs st {};
    if (statvfs(point.c_str(), &st) != 0) return {};
    // Block counts are in units of f_frsize, not f_bsize. Widening before the product keeps large
    // drives from overflowing where the count type is 32 bits.
    if (item == "total") return std::to_string(static_cast<uint64_t>(st.f_blocks) * st.f_frsize);
    if (item == "avail") return std::to_string(static_cast<uint64_t>(st.f_bavail) * st.f_frsize);
    return {};
  }
  return {};
}

std::string DisplayAnswer(const std::string& item) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
  if (item == "name") {
    const char* name = SDL_GetDisplayName(0);
    return name ? name : "";
  }
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
  if (item == "width") return std::to_string(mode.w);
  if (item == "height") return std::to_string(mode.h);
  if (item == "color") return std::to_string(SDL_BITSPERPIXEL(mode.format));
  // SDL reports 0 for an unknown refresh rate, which becomes an empty answer instead of "0".
  if (item == "refresh") return mode.refresh_rate > 0 ? std::to_string(mode.refresh_rate) : "";
  return {};
}

std::string SoundAnswer(const std::string& item) {
  if (item != "name" || !SDL_WasInit(SDL_INIT_AUDIO)) return {};
  // The argument 0 asks for playback devices. A count of 0 or -1, or a device without a name,
  // falls back to the name of the audio driver.
  const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  if (!name) name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

}  // namespace

std::string SystemInfoAnswer(std::string_view key) {
  std::string k(key);
  size_t c1 = k.find(',');
  if (c1 == std::string::npos) return {};
  size_t c2 = k.find(',', c1 + 1);
  std::string section = Lower(k.substr(0, c1));
  std::string item =
      Lower(k.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
  // "DRIVE,Total,/" has commas at 5 and 11, so the item is the 5 characters between them and the
  // argument is "/". The argument keeps its case because mount points depend on it, and it keeps
  // later commas too.
  std::string arg = c2 == std::string::npos ? std::string() : k.substr(c2 + 1);
  try {
    if (section == "os") {
      utsname u{};
      if (uname(&u) != 0) return {};
      if (item == "name") {
        std::string pretty = FileField("/etc/os-release", "PRETTY_NAME", '=');
        return pretty.empty() ? std::string(u.sysname) + " " + u.release : pretty;
      }
      if (item == "build") return u.release;
      if (item == "csdversion") return u.version;
      return {};
    }
    if (section == "cpu") {
      if (item == "name") return CpuField("model name");
      if (item == "famiry") return CpuField("cpu family");
      if (item == "model") return CpuField("model");
      if (item == "stepping") return CpuField("stepping");
      if (item == "vender") return CpuField("vendor_id");
      if (item == "clock") {
        std::string mhz = CpuField("cpu MHz");
        // Cuts the fraction: "2400.123" becomes "2400". Without a dot, find returns npos and the
        // whole text stays.
        return mhz.substr(0, mhz.find('.'));
      }
      if (item == "l1cache") return CacheKB(1);
      if (item == "l2cache") return CacheKB(2);
      if (item == "mmx") return CpuFlag("mmx");
      if (item == "sse") return CpuFlag("sse");
      if (item == "sse2") return CpuFlag("sse2");
      if (item == "3dnow") return CpuFlag("3dnow");
      // The kernel's flag names differ from the query names here: "ht" is hyper-threading and
      // "lm", long mode, marks a 64-bit processor.
      if (item == "htt") return CpuFlag("ht");
      if (item == "x8664") return CpuFlag("lm");
      return {};
    }
    if (section == "mem") {
      if (item == "totalmemory") return MemBytes("MemTotal");
      if (item == "availmemory") return MemBytes("MemAvailable");
      if (item == "totalpage") return MemBytes("SwapTotal");
      if (item == "availpage") return MemBytes("SwapFree");
      return {};
    }
    if (section == "drive") {
      if (item == "drives") {
        std::string list;
        for (const Mount& m : Drives()) list += (list.empty() ? "" : ",") + m.point;
        return list;
      }
      return DriveAnswer(item, arg);
    }
    if (section == "display") return DisplayAnswer(item);
    if (section == "sound") return SoundAnswer(item);
  } catch (const std::exception&) {
    return {};  // an unreadable or odd system file answers nothing
  }
  return {};
}

}  // namespace vek
