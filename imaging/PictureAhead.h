// Pictures that a screen is about to show, decoded on a worker thread before their first
// use and kept for the program's run, so that opening the screen, the first time or
// again, adopts them instead of decoding them in its frame.
//
// The main thread asks for a data file (an animation or a picture); the pictures it
// embeds are copied out and queued. When the image cache misses a picture later, it
// takes the one decoded ahead if its name and bytes are the same; one still queued is
// decoded at once, one being decoded is waited for. Either way the image is what
// decoding it then would have given. Only PNG and BMP pictures are decoded ahead.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/PictureDecode.h"

namespace vek {

class TPictureAhead {
 public:
  TPictureAhead() = default;
  ~TPictureAhead();  // stops and joins the worker
  TPictureAhead(const TPictureAhead&) = delete;
  TPictureAhead& operator=(const TPictureAhead&) = delete;

  // Main thread: queues the pictures of the data file as the image objects would load
  // it. A file the game does not have, or one already asked for, adds nothing.
  void Request(std::string_view dataFile);

  // While a request reads its file, animations hand their pictures here instead of
  // decoding them, and load no sounds.
  bool Gathering() const { return gathering_; }
  void Gather(TStream& stream, const std::string& key);

  // Main thread: the picture decoded ahead under this cache name from the same bytes as
  // the stream's rest (streamSize bytes), or null.
  std::shared_ptr<TARGB8888> Take(const std::string& key, TStream& stream, int32_t streamSize);

  // Pictures asked for, and those decoded so far (tests).
  size_t Count() const { return jobs_.size(); }
  size_t Decoded();
  // Waits until the worker has nothing left (tests).
  void WaitIdle();

 private:
  enum class TState : uint8_t { Queued, Decoding, Done };
  struct TJob {
    std::string key;  // lower-cased cache name
    std::vector<uint8_t> bytes;
    bool png = false;
    TState state = TState::Queued;  // under the lock
    bool decodedOk = false;         // written by whoever decodes, read once Done
    TDecodedPicture picture;
    std::shared_ptr<TARGB8888> image;  // main thread only
    bool failed = false;               // main thread only
  };
  static bool Decode(TJob& job);
  void Run();

  bool gathering_ = false;
  std::vector<std::unique_ptr<TJob>> jobs_;  // grown and read by the main thread only
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<TJob*> queue_;
  size_t decoding_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

// The program's one instance, made and freed with the image cache; null outside.
TPictureAhead* PictureAhead();
void CreatePictureAhead();
void FreePictureAhead();

}  // namespace vek
