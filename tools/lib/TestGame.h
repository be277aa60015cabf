// A throw-away game folder for tests: loose files, local archives built from given
// entries, optional optical media roots; the lookup is pointed at it on Mount.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/TestServices.h"

namespace vek {

class TTestGame {
 public:
  TTestGame();   // creates the folder with "GameData\" and makes it the program's folder
  ~TTestGame();  // unmounts, resets the lookup, gives the program folder back, removes the folder
  TTestGame(const TTestGame&) = delete;
  TTestGame& operator=(const TTestGame&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }

  // An entry of archive "GameData\data<n>.pack" (Shift-JIS name and bytes).
  void AddToArchive(int n, std::string_view name, std::string_view bytes);
  // A script written in UTF-8 and stored as Shift-JIS, lines ended by CR LF.
  void AddScript(int n, std::string_view name, std::string_view utf8Text);
  // A loose file below the game folder; the Shift-JIS path may use "\" or "/".
  void WriteLoose(std::string_view sjisPath, std::string_view bytes);
  // Archive "Data<n>.pack" in folder below a fake optical medium (created on demand).
  void AddToMedium(std::string_view folder, int n, std::string_view name, std::string_view bytes);
  const std::filesystem::path& MediumRoot() const { return medium_; }

  // Writes the archives and calls MountPacks("GameData\").
  bool Mount();

 private:
  using TEntries = std::map<std::string, std::string>;
  void WriteArchive(const std::filesystem::path& packFile, const TEntries& entries);

  TTempFolder root_;
  std::filesystem::path folder_, medium_;
  TScopedOverride programFolder_, mediaRoots_;
  std::map<int, TEntries> archives_;
  std::map<std::filesystem::path, TEntries> media_;
};

}  // namespace vek
