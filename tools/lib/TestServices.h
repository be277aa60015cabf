// What every test and fuzz target uses to keep the process's shared state to itself:
// a temporary folder of its own and scoped overrides of the process-wide hooks. The
// hooks of the platform layer are here; those of the layers above stand beside it in
// FoundationOverrides.h and ScriptOverrides.h, so that a test program links no more
// of the engine than its layer.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/MoviePlayback.h"

namespace vek {

class TClock;
class IGlyphRasterizer;

// A fresh folder below the system's temporary folder, removed with everything in it
// when the object goes, also when a failed assertion leaves the test early.
class TTempFolder {
 public:
  explicit TTempFolder(std::string_view tag = "test");
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& sub) const { return path_ / sub; }

 private:
  std::filesystem::path path_;
};

// The file a view test writes a picture of what it shows into: a temporary folder of
// the test program's own, gone when it ends, or the folder VEK_SCREENSHOTS names, to
// look at the pictures afterwards. A picture of that name is removed first, so that a
// check that the test wrote it cannot pass on one left by an earlier run.
std::filesystem::path FreshScreenshot(std::string_view name);

// Puts a hook back as it was before the override when it goes. Overrides of one hook
// nest: each restores what the one before it set, so they must end in reverse order
// (restore a held override before assigning it a new one).
class TScopedOverride {
 public:
  TScopedOverride() = default;
  explicit TScopedOverride(std::function<void()> restore) : restore_(std::move(restore)) {}
  ~TScopedOverride() { Restore(); }
  TScopedOverride(TScopedOverride&& other) noexcept : restore_(std::move(other.restore_)) {
    other.restore_ = nullptr;
  }
  TScopedOverride& operator=(TScopedOverride&& other) noexcept;
  TScopedOverride(const TScopedOverride&) = delete;
  TScopedOverride& operator=(const TScopedOverride&) = delete;

  void Restore();  // early, by hand; the destructor then does nothing

 private:
  std::function<void()> restore_;
};

// An override of the hook that Setter sets. The hooks have no getter for what was set
// before, so the value each override set is kept here, one per setter; the empty value
// is the hook's own default.
template <auto Setter, class T>
[[nodiscard]] TScopedOverride OverrideHook(T value) {
  static T current{};
  T previous = std::exchange(current, value);
  Setter(current);
  return TScopedOverride([previous = std::move(previous)] {
    current = previous;
    Setter(current);
  });
}

[[nodiscard]] TScopedOverride OverrideProgramFolder(const std::filesystem::path& folder);
[[nodiscard]] TScopedOverride OverrideSecretFolder(const std::filesystem::path& folder);
[[nodiscard]] TScopedOverride OverrideClock(TClock* clock);
[[nodiscard]] TScopedOverride OverrideGlyphRasterizer(IGlyphRasterizer* rasterizer);
[[nodiscard]] TScopedOverride OverrideOpticalMediaRoots(
    std::optional<std::vector<std::filesystem::path>> roots);
[[nodiscard]] TScopedOverride OverrideModalRunner(TModalRunner runner);
[[nodiscard]] TScopedOverride OverrideFormFrameHook(TFormFrameHook hook);
[[nodiscard]] TScopedOverride OverrideBeforeReplaceHook(
    std::function<void(const std::filesystem::path&)> hook);
// File exchanges answer as on a file system that has none.
[[nodiscard]] TScopedOverride OverrideFileExchangeRefused();
[[nodiscard]] TScopedOverride OverrideMovieGraphMaker(TMovieGraphMaker maker);
[[nodiscard]] TScopedOverride OverrideMovieAudioSink(TMovieAudioSink sink);

// A whole process kept inside one temporary folder: the program folder (and with it
// the error log) and the secret folder point there. Test programs make one before
// their first test, fuzz targets one on their first input.
class TProcessSandbox {
 public:
  explicit TProcessSandbox(std::string_view tag);
  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  TTempFolder folder_;
  TScopedOverride program_, secret_;
};

// Plays the player in the modal forms shown while it lives, through the frame hook:
// one step every third frame (a click is a press and a release a frame apart, and its
// handler runs after the release's frame), then the close box of whatever form is up.
// A form still open after 400 frames is closed by its box and counted as stuck.
class TFormSteps {
 public:
  using TStep = std::function<void(TFormSession&)>;
  explicit TFormSteps(std::vector<TStep> steps);
  size_t Done() const { return done_; }
  bool Stuck() const { return stuck_; }
  void Restore() { hook_.Restore(); }

 private:
  void Run(TFormSession& s);
  std::vector<TStep> steps_;
  size_t done_ = 0;
  bool stuck_ = false;
  TScopedOverride hook_;
};

}  // namespace vek
