#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace vek {
namespace {
std::function<void(const std::filesystem::path&)> beforeReplace;
bool exchangeRefused = false;

// The flags of renameat2, by their kernel values: older C libraries lack the names.
constexpr unsigned kRenameNoReplace = 1U << 0;
constexpr unsigned kRenameExchange = 1U << 1;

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

// renameat2 through the system call, which older C libraries do not wrap. -1 with
// ENOSYS where the kernel has none.
int RenameAt2(const char* from, const char* to, unsigned flags) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
#else
  (void)from, (void)to, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// The answers of a kernel or file system that does not know the flags asked for.
bool FlagsUnknown(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Whether the file at path holds exactly bytes. Anything but a readable regular
// file (a device, a pipe) counts as different.
bool HoldsBytes(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  char chunk[65536];
  size_t done = 0;
  while (same && done < bytes.size()) {
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.compare(done, static_cast<size_t>(n), chunk, static_cast<size_t>(n)) != 0)
      same = false;
    else
      done += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}
}  // namespace

void SyncFolder(const std::filesystem::path& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

void SetFileExchangeRefused(bool refused) {
  exchangeRefused = refused;
}

bool ExchangeFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (exchangeRefused) return false;
  if (RenameAt2(a.c_str(), b.c_str(), kRenameExchange) != 0) return false;
  SyncFolder(FolderOf(a));
  if (FolderOf(b) != FolderOf(a)) SyncFolder(FolderOf(b));
  return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (RenameAt2(from.c_str(), to.c_str(), kRenameNoReplace) != 0) {
    if (!FlagsUnknown(errno)) return false;
    // Without the flag the check goes before the rename: a file that appears between
    // the two would be replaced, which nothing of ours does.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
  }
  SyncFolder(FolderOf(to));
  if (FolderOf(from) != FolderOf(to)) SyncFolder(FolderOf(from));
  return true;
}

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
  // Rewriting the same bytes would only give a crash something to interrupt.
  if (HoldsBytes(path, bytes)) return true;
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
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace vek
