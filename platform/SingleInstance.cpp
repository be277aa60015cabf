/*
 * Detects another running copy by holding a flock on a lock file in a per-user folder, and turns
 * SIGINT and SIGTERM into a flag that can be polled. The open descriptor in lockFd is the hold
 * itself: acquiring fills it, and releasing it or ending the process drops it. The two halves
 * share no state.
 */
#include "platform/SingleInstance.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace vek {
namespace {

int lockFd = -1;
volatile std::sig_atomic_t terminate = 0;

extern "C" void OnTerminationSignal(int) {
  terminate = 1;
}

}  // namespace

std::string SingleInstanceName(std::string_view programPath) {
  size_t slash = programPath.find_last_of("/\\");
  std::string_view file =
      slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  // For example, "/opt/Game.EXE" gives "application_game.exe".
  std::string name = "Application_" + std::string(file);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return name;
}

std::filesystem::path SingleInstanceFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') return run;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vekandora-" + std::to_string(static_cast<unsigned>(getuid())));
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // A folder planted by another user would let them hold or swap our lock.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return dir;
}

bool AcquireSingleInstance(std::string_view name) {
  // A lock already held answers for whatever name is passed.
  if (lockFd >= 0) return true;
  std::filesystem::path dir = SingleInstanceFolder();
  if (dir.empty() || name.empty() || name.find('/') != std::string_view::npos) return true;
  std::filesystem::path file = dir / (std::string(name) + ".lock");
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  // flock belongs to the open file description, so a second open within this same process is
  // refused too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

void ReleaseSingleInstance() {
  if (lockFd < 0) return;
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  lockFd = -1;
}

bool HoldsSingleInstance() {
  return lockFd >= 0;
}

void InstallTerminationSignals() {
  // SDL reads this hint when it initialises, so this call belongs before SDL_Init.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool TerminationRequested() {
  return terminate != 0;
}

void ClearTerminationRequest() {
  terminate = 0;
}

}  // namespace vek
