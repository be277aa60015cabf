// Mounted optical media (CD and DVD file systems), where a game may keep further
// archives named by "mount.dat".
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vek {

// Mount points of iso9660 and udf file systems in mount-table order, or the roots
// set by SetOpticalMediaRoots.
std::vector<std::filesystem::path> OpticalMediaRoots();

// Replaces the mount-table scan with fixed roots (a disc copied to a folder, tests);
// nullopt returns to the scan.
void SetOpticalMediaRoots(std::optional<std::vector<std::filesystem::path>> roots);

// The optical mount points listed in a mount table ("/proc/self/mounts" format).
std::vector<std::filesystem::path> ParseOpticalMounts(std::string_view mountTable);

}  // namespace vek
