/*
 * Takes the program's folder from the override when one is set, otherwise from the /proc/self/exe
 * link, read anew on each call. The mutex guards only the override, which ProgramFile ignores.
 */
#include "platform/ProgramFolder.h"

#include <mutex>
#include <system_error>

namespace vek {
namespace {
std::mutex lock;
std::filesystem::path override_;
}  // namespace

std::filesystem::path ProgramFolder() {
  std::lock_guard<std::mutex> guard(lock);
  if (!override_.empty()) return override_;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link falls back to the working directory.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path ProgramFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

void SetProgramFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> guard(lock);
  override_ = folder;
}

}  // namespace vek
