// The demo game: its scripts and settings come from the text sources in demo/ (UTF-8,
// stored as Shift-JIS), its pictures, animations, music, voices, effect and movie are
// made here, and everything is packed into a game folder the program plays.
#pragma once
#include <array>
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

// Pieces the demo's screens share. A button animation of w x h with its caption drawn
// in (none when empty) in looks for hover, press, lock and check, fading in and out, with
// key sounds, and its text shown in textArea when that is not empty; a picture that fades in and
// out; a panel with its title above a rule; a caption drawn with the engine's fonts, centred in the
// rows y0..y0 + height of the picture, with a shadow one pixel down and right (none when 0).
std::string DemoButton(const char8_t* caption, int16_t w, int16_t h, int captionSize,
                       std::array<int16_t, 4> textArea = {});
std::string DemoFadingPicture(const TTestPicture& picture);
std::string DemoPanel(const char8_t* title, int16_t w, int16_t h);
void DrawDemoCaption(TTestPicture& picture, int y0, int height, const char8_t* utf8, int size,
                     uint32_t color, uint32_t shadow);

// The system menu's layout, panel and captioned picture buttons, as archive entries.
void AddDemoMenu(std::vector<TPackEntry>& entries);
// The save and load screens' layouts, slot buttons, thumbnail frames, page buttons and
// new-save marker.
void AddDemoFileSelect(std::vector<TPackEntry>& entries);
// The backlog screen's pictures, the faces cut from the two characters' standing pictures.
void AddDemoBacklog(std::vector<TPackEntry>& entries, const TTestPicture& mio,
                    const TTestPicture& sora);
void AddDemoEditor(std::vector<TPackEntry>& entries);  // the text editor's wallpaper
// The settings form's pictures (DemoSettings.cpp).
void AddDemoSettings(std::vector<TPackEntry>& entries);

}  // namespace vek::tools
