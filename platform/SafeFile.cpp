#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace vek {
namespace {
std::function<void(const std::filesystem::path&)> beforeReplace;

// How the temporary files are named: the target, this mark and mkstemp's letters.
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempLetters = 6;

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

int RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& ours) {
  namespace fs = std::filesystem;
  constexpr size_t kTail = kTempMark.size() + kTempLetters;
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kTail) continue;
    const std::string_view view(name);
    const std::string_view letters = view.substr(view.size() - kTempLetters);
    if (view.substr(view.size() - kTail, kTempMark.size()) != kTempMark ||
        !std::all_of(letters.begin(), letters.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
      continue;
    if (!ours(view.substr(0, view.size() - kTail))) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer still at work holds its file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

void SetBeforeReplaceHook(std::function<void(const std::filesystem::path&)> hook) {
  beforeReplace = std::move(hook);
}

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp = path.string() + std::string(kTempMark) + "XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // Held until the file has its final name, so that a program cleaning up leftovers
  // beside it never takes this one for a dead writer's.
  ::flock(fd, LOCK_EX);
  // A file replaced keeps its permissions, so a private file stays private.
  struct stat old {};
  ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (ok && beforeReplace) beforeReplace(path);
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  ::close(fd);  // the bytes are on the disk already (fsync): closing has nothing to lose
  if (!ok) return false;
  // The rename itself is durable only once the folder is synced.
  int dir =
      ::open(path.has_parent_path() ? path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace vek
