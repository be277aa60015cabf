// Writing a file so that a crash leaves either the old or the new contents.
#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

namespace vek {

// Writes a temporary file beside the target, flushes it to the disk and renames it
// over the target, which keeps its permissions (a new one is 0644). False (the target
// untouched) on any failure.
[[nodiscard]] bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The temporary files that writers above left in folder when they died before their
// rename (target + ".tmp" + six letters or digits), for the targets that ours accepts,
// are removed; one a writer still holds is left alone, as is every other file.
// Returns how many were removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& ours);

// Called with the target after the temporary file is on the disk and before the
// rename; tests use it to stop the writer there.
void SetBeforeReplaceHook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace vek
