#include "tools/lib/TestServices.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/ErrorLogLib.h"
#include "platform/Clock.h"
#include "platform/GlyphRaster.h"
#include "platform/OpticalMedia.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/SecretBox.h"
#include "script/VekReaderLib.h"

namespace fs = std::filesystem;

namespace vek {
namespace {

// The hooks have no getter for what was set before, so the value each override set
// is kept here, one per setter; the empty value is the hook's own default.
template <auto Setter, class T>
TScopedOverride Override(T value) {
  static T current{};
  T previous = std::exchange(current, value);
  Setter(current);
  return TScopedOverride([previous = std::move(previous)] {
    current = previous;
    Setter(current);
  });
}

void SetErrorLogFileOff(bool off) {
  SetErrorLogFileEnabled(!off);
}

}  // namespace

TTempFolder::TTempFolder(std::string_view tag) {
  std::string pattern =
      (fs::temp_directory_path() / ("vek_" + std::string(tag) + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "no temporary folder: " + pattern);
  path_ = pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // A test may have left a folder without write permission behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TScopedOverride& TScopedOverride::operator=(TScopedOverride&& other) noexcept {
  if (this != &other) {
    Restore();
    restore_ = std::exchange(other.restore_, nullptr);
  }
  return *this;
}

void TScopedOverride::Restore() {
  if (auto restore = std::exchange(restore_, nullptr)) restore();
}

TScopedOverride OverrideProgramFolder(const fs::path& folder) {
  return Override<SetProgramFolder>(folder);
}
TScopedOverride OverrideSecretFolder(const fs::path& folder) {
  return Override<SetUserSecretFolder>(folder);
}
TScopedOverride OverrideClock(TClock* clock) {
  return Override<SetClock>(clock);
}
TScopedOverride OverrideReaderBindings(IReaderBindings* bindings) {
  return Override<SetReaderBindings>(bindings);
}
TScopedOverride OverrideGlyphRasterizer(IGlyphRasterizer* rasterizer) {
  return Override<SetGlyphRasterizer>(rasterizer);
}
TScopedOverride OverrideDataPackOpener(TDataPackOpener opener) {
  return Override<SetDataPackOpener>(std::move(opener));
}
TScopedOverride OverrideOpticalMediaRoots(std::optional<std::vector<fs::path>> roots) {
  return Override<SetOpticalMediaRoots>(std::move(roots));
}
TScopedOverride OverrideModalRunner(TModalRunner runner) {
  return Override<SetModalRunner>(std::move(runner));
}
TScopedOverride OverrideFormFrameHook(TFormFrameHook hook) {
  return Override<SetFormFrameHook>(std::move(hook));
}
TScopedOverride OverrideBeforeReplaceHook(std::function<void(const fs::path&)> hook) {
  return Override<SetBeforeReplaceHook>(std::move(hook));
}
TScopedOverride OverrideDataFileOpenedHook(TDataFileOpenedHook hook) {
  return Override<SetOnDataFileOpened>(std::move(hook));
}
TScopedOverride OverridePackCRCErrorHook(TPackNameHook hook) {
  return Override<SetOnPackCRCError>(std::move(hook));
}
TScopedOverride OverrideErrorLogFile(bool on) {
  return Override<SetErrorLogFileOff>(!on);
}
TScopedOverride OverrideMovieGraphMaker(TMovieGraphMaker maker) {
  return Override<SetMovieGraphMaker>(std::move(maker));
}
TScopedOverride OverrideMovieAudioSink(TMovieAudioSink sink) {
  return Override<SetMovieAudioSink>(std::move(sink));
}

TProcessSandbox::TProcessSandbox(std::string_view tag)
    : folder_(tag),
      program_(OverrideProgramFolder(folder_.Path())),
      secret_(OverrideSecretFolder(folder_ / "secret")) {}

}  // namespace vek
