// One copy of the program at a time, and a polite end on SIGINT and SIGTERM.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vek {

// "Application_" and the program file's name, lower-cased (ASCII): copies of one
// program file name exclude each other whatever their folder or letter case.
std::string SingleInstanceName(std::string_view programPath);

// The folder of the lock files: $XDG_RUNTIME_DIR, else a folder of this user's own
// in the temporary folder (created 0700, refused when someone else owns it).
std::filesystem::path SingleInstanceFolder();

// Takes an exclusive lock on "<folder>/<name>.lock" without waiting. False when
// another process (or another holder in this one) has it; true, and nothing held,
// when the lock file cannot be made at all: a copy that cannot lock still runs.
bool AcquireSingleInstance(std::string_view name);
// Gives the lock back; the system does it too when the process ends.
void ReleaseSingleInstance();
bool HoldsSingleInstance();

// SIGINT and SIGTERM set a flag that the main loop reads instead of ending the
// process; SDL is told to leave both signals alone.
void InstallTerminationSignals();
bool TerminationRequested();
void ClearTerminationRequest();  // tests

}  // namespace vek
