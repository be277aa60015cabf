// The demo game: its scripts and settings come from the text sources in demo/ (UTF-8,
// stored as Shift-JIS), its pictures, animations, music, voices, effect and movie are
// made here, and everything is packed into a game folder the program plays.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {

struct TDemoOptions {
  bool movie = true;  // the ending movie (FFmpeg's encoder is the slowest part)
};

// Writes into gameFolder: "GameData\data0.pack" (+ ".hash"), the loose
// "GameData\System\Message.Dat" and "config.txt", and "GameData\movie\ending.avi".
// False with a message when a source cannot be read or converted, or a file written.
bool WriteDemoGame(const std::filesystem::path& sourceFolder,
                   const std::filesystem::path& gameFolder, const TDemoOptions& options = {},
                   std::string* error = nullptr);

// The system menu's layout, panel and captioned picture buttons, as archive entries.
void AddDemoMenu(std::vector<TPackEntry>& entries);
// The backlog screen's pictures, the faces cut from the two characters' standing pictures.
void AddDemoBacklog(std::vector<TPackEntry>& entries, const TTestPicture& mio,
                    const TTestPicture& sora);
void AddDemoEditor(std::vector<TPackEntry>& entries);  // the text editor's wallpaper
// The settings form's pictures (DemoSettings.cpp).
void AddDemoSettings(std::vector<TPackEntry>& entries);

}  // namespace vek::tools
