// Movie playback on the FFmpeg libraries, standing in for the filter graph: one
// local file decoded on a worker thread, its picture drawn into the engine's frame
// by the main loop and its sound pulled by the mixer. Positions are in 100 ns units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace vek {

inline constexpr int32_t kMovieAudioRate = 44100;  // stereo, signed 16-bit

// Sound that the mixer pulls from: interleaved stereo frames at kMovieAudioRate.
class IMovieAudioSource {
 public:
  virtual ~IMovieAudioSource() = default;
  // Writes up to frames stereo frames (left, right) and returns how many it wrote;
  // the mixer treats the rest as silence.
  virtual size_t PullAudio(int16_t* out, size_t frames) = 0;
};

// The mixer's side: the source a movie adds while it is open. Null detaches.
using TMovieAudioSink = std::function<void(IMovieAudioSource* source)>;
void SetMovieAudioSink(TMovieAudioSink sink);

// One opened movie. State: 0 stopped, 1 paused, 2 running.
class IMovieGraph : public IMovieAudioSource {
 public:
  virtual bool RenderFile(const std::filesystem::path& file) = 0;  // false: nothing decodes
  virtual void Run() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual int32_t GetState() const = 0;
  virtual int64_t GetDuration() const = 0;  // 0 while unknown
  virtual int64_t GetCurrentPosition() const = 0;
  virtual void SetPositions(int64_t current, int64_t stop) = 0;
  virtual int32_t GetVolume() const = 0;             // hundredths of a decibel, 0 = full
  virtual void PutVolume(int32_t hundredthsDb) = 0;  // -10000..0
  virtual int32_t SourceWidth() const = 0;
  virtual int32_t SourceHeight() const = 0;
  virtual void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // Draws the picture due now, scaled into the window rectangle and clipped to the
  // frame (32-bit BGRA rows, pitch in bytes). False when there is nothing to draw.
  virtual bool DrawInto(uint8_t* frame, int32_t width, int32_t height, int32_t pitch) = 0;
  size_t PullAudio(int16_t* out, size_t frames) override = 0;
};

// The FFmpeg graph; tests may put a maker of their own in place (empty restores it).
std::unique_ptr<IMovieGraph> CreateMovieGraph();
using TMovieGraphMaker = std::function<std::unique_ptr<IMovieGraph>()>;
void SetMovieGraphMaker(TMovieGraphMaker maker);

// Starts loading the FFmpeg libraries on a thread of their own, once, and returns at
// once: the first movie then finds them loaded (or waits for the rest). Mapping and
// relocating them takes tens of milliseconds, too long for any one frame.
void PreloadMovieLibraries();

// Gain for a volume in hundredths of a decibel (0 gives 1, -10000 and below 0).
float MovieGain(int32_t hundredthsDb);

}  // namespace vek
