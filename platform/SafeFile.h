// Writing a file so that a crash leaves either the old or the new contents.
#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

namespace vek {

// Writes a temporary file beside the target, flushes it to the disk and renames it
// over the target, which keeps its permissions (a new one is 0644). A target that
// holds these bytes already is left as it is, so that nothing is written. False (the
// target untouched) on any failure.
[[nodiscard]] bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Exchanges the files under a and b in one step, so that a crash leaves either both
// names as they were or both exchanged, then syncs the folder. False, nothing changed,
// when either is missing, on an error, or where the file system has no such step.
bool ExchangeFiles(const std::filesystem::path& a, const std::filesystem::path& b);

// Renames from to to, never over a file that exists (in the same step where the file
// system allows), then syncs the folder. False, nothing changed, otherwise.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the renames and removals done in folder durable.
void SyncFolder(const std::filesystem::path& folder);

// The temporary files that writers above left in folder when they died before their
// rename (target + ".tmp" + six letters or digits), for the targets that ours accepts,
// are removed; one a writer still holds is left alone, as is every other file.
// Returns how many were removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& ours);

// Called with the target after the temporary file is on the disk and before the
// rename; tests use it to stop the writer there.
void SetBeforeReplaceHook(std::function<void(const std::filesystem::path&)> hook);

// While set, ExchangeFiles answers false as on a file system without the step; tests
// use it to take the way around.
void SetFileExchangeRefused(bool refused);

}  // namespace vek
