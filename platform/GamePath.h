// The system's paths are Windows paths: relative to the program's folder, with
// backslashes, case-insensitive and in Shift-JIS. These map them onto the disk.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace vek {

// True when the path stays inside its base: no ".." component, not absolute, no
// drive letter. Paths named by scripts and data files must pass this.
bool IsConfinedPath(std::string_view sjisPath);

// The existing file or folder that the path names below base (the program's folder
// when empty), each component matched ignoring ASCII case, exact spelling first.
// Empty when any component is missing or the path is not confined.
std::optional<std::filesystem::path> FindOnDisk(std::string_view sjisPath,
                                                const std::filesystem::path& base = {});
bool FileExistsOnDisk(std::string_view sjisPath, const std::filesystem::path& base = {});
bool FolderExistsOnDisk(std::string_view sjisPath, const std::filesystem::path& base = {});

// Where to write the path: existing components matched as above, missing ones
// converted to UTF-8 as they are. Empty when the path is not confined.
std::optional<std::filesystem::path> DiskPathForWrite(std::string_view sjisPath,
                                                      const std::filesystem::path& base = {});

// Forgets cached folder listings (after files were created or removed elsewhere).
void ForgetDiskListings();

}  // namespace vek
