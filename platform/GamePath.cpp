/*
 * Resolves backslash paths to real disk paths by walking them one component at a time: each
 * Shift-JIS name is converted to UTF-8, looked up in a sorted listing of the current folder and
 * appended to the path. Listings sit in a process-wide cache keyed by folder and are checked
 * against the folder's modification time. FindOnDisk and DiskPathForWrite refuse an unconfined
 * path first and then hold cacheLock for the whole walk, which the helpers below rely on.
 */
#include "platform/GamePath.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"
#include "platform/SjisLead.h"

namespace fs = std::filesystem;

namespace vek {
namespace {

// Splits at "\" and "/" on single-byte characters only (a trail byte 0x5C is not one).
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSJISLeadByte(c) && i + 1 < path.size()) {
      cur += path[i];
      cur += path[++i];
    } else if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next component.
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Compares bytes, so in UTF-8 only A-Z folds to a-z; a full-width or accented letter has to match
// exactly.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

struct Listing {
  fs::file_time_type stamp;
  bool settled = false;            // listed well after the folder last changed
  std::vector<std::string> names;  // UTF-8, sorted
};

// Folder times may be this coarse (FAT keeps 2 s): a listing made within it of the
// folder's last change may miss a file created in the same tick, which would leave
// the stamp unchanged. Such a listing is used only until the folder settles.
constexpr auto kStampGranularity = std::chrono::seconds(3);

std::mutex cacheLock;
std::map<fs::path, Listing> cache;

// The caller holds cacheLock. The pointer leads into the cache and lasts until this folder is
// listed again or the cache is cleared; null means the folder could not be read.
const std::vector<std::string>* ListFolder(const fs::path& dir) {
  std::error_code ec;
  // Taken before the listing, so that a change made while the folder is being read counts as later
  // than the stamp, not as already seen.
  auto stamp = fs::last_write_time(dir, ec);
  if (ec) return nullptr;
  auto it = cache.find(dir);
  if (it != cache.end() && it->second.settled && it->second.stamp == stamp)
    return &it->second.names;
  Listing l;
  l.stamp = stamp;
  l.settled = fs::file_time_type::clock::now() - stamp > kStampGranularity;
  for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec))
    l.names.push_back(d->path().filename().string());
  if (ec) return nullptr;
  std::sort(l.names.begin(), l.names.end());
  return &(cache[dir] = std::move(l)).names;
}

// The name in dir that matches component: exact first, then ignoring ASCII case.
std::optional<std::string> MatchComponent(const fs::path& dir, const std::string& component) {
  std::string utf8 = SjisToUtf8(component);
  const auto* names = ListFolder(dir);
  if (!names) return std::nullopt;
  if (std::binary_search(names->begin(), names->end(), utf8)) return utf8;
  for (const auto& n : *names)
    if (EqualIgnoringAsciiCase(n, utf8)) return n;
  return std::nullopt;
}

fs::path BaseOr(const fs::path& base) {
  return base.empty() ? ProgramFolder() : base;
}

}  // namespace

bool IsConfinedPath(std::string_view path) {
  if (path.empty()) return true;
  if (path[0] == '\\' || path[0] == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  // Whole components are compared, so data\..\x is refused while a..b passes.
  for (const auto& c : Components(path))
    if (c == "..") return false;
  return true;
}

std::optional<fs::path> FindOnDisk(std::string_view sjisPath, const fs::path& base) {
  if (!IsConfinedPath(sjisPath)) return std::nullopt;
  fs::path cur = BaseOr(base);
  std::lock_guard<std::mutex> guard(cacheLock);
  for (const auto& c : Components(sjisPath)) {
    if (c == ".") continue;
    auto name = MatchComponent(cur, c);
    if (!name) return std::nullopt;
    cur /= *name;
  }
  return cur;
}

bool FileExistsOnDisk(std::string_view sjisPath, const fs::path& base) {
  auto p = FindOnDisk(sjisPath, base);
  std::error_code ec;
  // The error_code form turns a failed status query into false rather than an exception.
  return p && fs::is_regular_file(*p, ec);
}

bool FolderExistsOnDisk(std::string_view sjisPath, const fs::path& base) {
  auto p = FindOnDisk(sjisPath, base);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

std::optional<fs::path> DiskPathForWrite(std::string_view sjisPath, const fs::path& base) {
  if (!IsConfinedPath(sjisPath)) return std::nullopt;
  fs::path cur = BaseOr(base);
  bool matching = true;
  std::lock_guard<std::mutex> guard(cacheLock);
  for (const auto& c : Components(sjisPath)) {
    if (c == ".") continue;
    std::optional<std::string> name;
    // Below a missing component nothing can exist, so matching stops there: with only Save on
    // disk, SAVE\new\a.dat becomes Save/new/a.dat.
    if (matching) name = MatchComponent(cur, c);
    if (!name) {
      matching = false;
      name = SjisToUtf8(c);
    }
    cur /= *name;
  }
  return cur;
}

void ForgetDiskListings() {
  std::lock_guard<std::mutex> guard(cacheLock);
  cache.clear();
}

}  // namespace vek
