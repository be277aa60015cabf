// Where the running program lives: the base of the system's relative paths.
#pragma once
#include <filesystem>

namespace vek {

// The folder of the running executable. Tests point it at a temporary game folder.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);
// The running executable's full file name (not overridden); empty when unknown.
std::filesystem::path ProgramFile();

}  // namespace vek
