// Save files and the persistent data file.
// Built so far: the save folder. Reading and writing the files comes with the save
// file unit; until then the persistent data is neither loaded nor written.
#include <filesystem>
#include <system_error>

#include "platform/GamePath.h"
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::EnsureSaveFolder(std::string_view folder) {
  std::optional<std::filesystem::path> path = DiskPathForWrite(folder);
  if (!path) return false;
  std::error_code ec;
  std::filesystem::create_directories(*path, ec);
  ForgetDiskListings();
  return std::filesystem::is_directory(*path, ec);
}

bool TVekScript::LoadSystemData(std::string_view) {
  return false;
}

bool TVekScript::SaveSystemData(std::string_view) {
  return false;
}

bool TVekScript::SelectSaveExists(bool) {
  return false;
}

}  // namespace vek
