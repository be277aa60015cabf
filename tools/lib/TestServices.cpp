/*
 * Gives tests temporary folders and puts replaced process-wide hooks back afterwards. Each
 * Override function names a setter, for which OverrideHook keeps the current value. The sandbox
 * and the form steps hold such overrides as members, so the hooks stay replaced for as long as
 * those objects live, unless restored earlier.
 */
#include "tools/lib/TestServices.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Clock.h"
#include "platform/GlyphRaster.h"
#include "platform/OpticalMedia.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/SecretBox.h"

namespace fs = std::filesystem;

namespace vek {

TTempFolder::TTempFolder(std::string_view tag) {
  std::string pattern =
      (fs::temp_directory_path() / ("vek_" + std::string(tag) + "_XXXXXX")).string();
  // mkdtemp replaces the six X in the buffer itself, so pattern must be a writable string.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "no temporary folder: " + pattern);
  path_ = pattern;
}

TTempFolder::~TTempFolder() {
  // Errors go into ec, since an exception leaving a destructor would end the program.
  std::error_code ec;
  // A test may have left a folder without write permission behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path FreshScreenshot(std::string_view name) {
  static TTempFolder own("screenshots");
  fs::path folder = own.Path();
  if (const char* kept = std::getenv("VEK_SCREENSHOTS"); kept && *kept) {
    folder = kept;
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  fs::path file = folder / name;
  std::error_code ec;
  fs::remove(file, ec);
  return file;
}

TScopedOverride& TScopedOverride::operator=(TScopedOverride&& other) noexcept {
  if (this != &other) {
    // The new override is already in force here. If both are of one hook, undoing the old one now
    // would set the value from before both, so a held override must be restored before the new one
    // is made.
    Restore();
    restore_ = std::exchange(other.restore_, nullptr);
  }
  return *this;
}

void TScopedOverride::Restore() {
  // Emptied before the call, so a second Restore or the destructor finds nothing to run.
  if (auto restore = std::exchange(restore_, nullptr)) restore();
}

TScopedOverride OverrideProgramFolder(const fs::path& folder) {
  return OverrideHook<SetProgramFolder>(folder);
}
TScopedOverride OverrideSecretFolder(const fs::path& folder) {
  return OverrideHook<SetUserSecretFolder>(folder);
}
TScopedOverride OverrideClock(TClock* clock) {
  return OverrideHook<SetClock>(clock);
}
TScopedOverride OverrideGlyphRasterizer(IGlyphRasterizer* rasterizer) {
  return OverrideHook<SetGlyphRasterizer>(rasterizer);
}
TScopedOverride OverrideOpticalMediaRoots(std::optional<std::vector<fs::path>> roots) {
  return OverrideHook<SetOpticalMediaRoots>(std::move(roots));
}
TScopedOverride OverrideModalRunner(TModalRunner runner) {
  return OverrideHook<SetModalRunner>(std::move(runner));
}
TScopedOverride OverrideFormFrameHook(TFormFrameHook hook) {
  return OverrideHook<SetFormFrameHook>(std::move(hook));
}
TScopedOverride OverrideBeforeReplaceHook(std::function<void(const fs::path&)> hook) {
  return OverrideHook<SetBeforeReplaceHook>(std::move(hook));
}
TScopedOverride OverrideFileExchangeRefused() {
  return OverrideHook<SetFileExchangeRefused>(true);
}
TScopedOverride OverrideMovieGraphMaker(TMovieGraphMaker maker) {
  return OverrideHook<SetMovieGraphMaker>(std::move(maker));
}
TScopedOverride OverrideMovieAudioSink(TMovieAudioSink sink) {
  return OverrideHook<SetMovieAudioSink>(std::move(sink));
}

// The folder is declared first: it exists before the overrides use its path and is removed only
// after they are undone.
TProcessSandbox::TProcessSandbox(std::string_view tag)
    : folder_(tag),
      program_(OverrideProgramFolder(folder_.Path())),
      secret_(OverrideSecretFolder(folder_ / "secret")) {}

TFormSteps::TFormSteps(std::vector<TStep> steps) : steps_(std::move(steps)) {
  // The hook keeps this, so the object must stay in place while it is installed.
  hook_ = OverrideFormFrameHook([this](TFormSession& s) { Run(s); });
}

void TFormSteps::Run(TFormSession& s) {
  if (s.Frame() > 400) {
    stuck_ = true;
    s.Act({TFormAction::CloseBox});
    return;
  }
  // Frames 1, 4, 7 and so on act: in a single form, two steps run at 1 and 4 and the close box
  // follows at 7.
  if (s.Frame() % 3 != 1) return;
  // done_ goes up before the step runs, so a form opened inside a step is played by the next one.
  if (done_ < steps_.size())
    steps_[done_++](s);
  else
    s.Act({TFormAction::CloseBox});
}

}  // namespace vek
