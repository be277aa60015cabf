/*
 * Finds where CD and DVD file systems are mounted by reading the kernel's mount table afresh on
 * each call, unless fixed roots are set. The text is cut into lines and the lines into
 * blank-separated fields, and the mount point of a matching line becomes a path. The fixed roots
 * are the only shared state, and one mutex guards both reading and replacing them.
 */
#include "platform/OpticalMedia.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace vek {
namespace {

std::mutex rootsLock;
std::optional<std::vector<fs::path>> fixedRoots;

// The mount table escapes space, tab, newline and backslash as three octal digits.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto isOct = [&](size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    // "My\040Disc" becomes "My Disc": 0, 4 and 0 give 4 << 3 = 32, a space. A backslash without
    // three octal digits after it is copied unchanged.
    if (field[i] == '\\' && isOct(i + 1) && isOct(i + 2) && isOct(i + 3)) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::vector<fs::path> ParseOpticalMounts(std::string_view table) {
  std::vector<fs::path> roots;
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    auto f = Fields(table.substr(pos, end - pos));
    pos = end + 1;
    if (f.size() < 3) continue;
    // Unescaping has to wait until the fields are split, or a space in the mount point would cut
    // it in two.
    if (f[2] == "iso9660" || f[2] == "udf") roots.emplace_back(UnescapeMountField(f[1]));
  }
  return roots;
}

std::vector<fs::path> OpticalMediaRoots() {
  {
    std::lock_guard<std::mutex> guard(rootsLock);
    // A list that is set but empty still counts, and answers no roots without a scan.
    if (fixedRoots) return *fixedRoots;
  }
  std::ifstream in("/proc/self/mounts");
  if (!in) return {};
  std::ostringstream table;
  table << in.rdbuf();
  return ParseOpticalMounts(table.str());
}

void SetOpticalMediaRoots(std::optional<std::vector<fs::path>> roots) {
  std::lock_guard<std::mutex> guard(rootsLock);
  fixedRoots = std::move(roots);
}

}  // namespace vek
