/*
 * Reads the pictures embedded in a data file without decoding them, then decodes them on one
 * worker thread and hands them out as shared images. Request runs a throwaway TAnimationBmp over
 * the file, Gather turns what it meets into jobs, and Take matches a cache miss against them.
 * jobs_ owns the jobs, while queue_ points at those not yet started. mutex_ guards the queue and
 * the job states; decoding itself runs outside it, by whichever thread set the job to Decoding.
 */
#include "imaging/PictureAhead.h"

#include <algorithm>
#include <cstring>

#include "foundation/PackLib.h"
#include "foundation/uMisc.h"
#include "imaging/AnimationBmpLib.h"

namespace vek {

namespace {

std::unique_ptr<TPictureAhead>& Slot() {
  static std::unique_ptr<TPictureAhead> slot;
  return slot;
}

}  // namespace

TPictureAhead* PictureAhead() {
  return Slot().get();
}
void CreatePictureAhead() {
  Slot() = std::make_unique<TPictureAhead>();
}
void FreePictureAhead() {
  Slot().reset();
}

// stop_ is set under the lock so that the worker cannot miss it between testing its condition and
// going to sleep. A decode in progress is finished first; jobs still queued are dropped. The join
// must come before the members go, as the worker uses them.
TPictureAhead::~TPictureAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TPictureAhead::Request(std::string_view dataFile) {
  const std::string resolved = ResolveDataFile(dataFile);
  if (resolved.empty()) return;
  std::unique_ptr<TMemoryStream> file = OpenDataFile(resolved);
  if (!file) return;
  const size_t before = jobs_.size();
  gathering_ = true;
  {
    TAnimationBmp reader;
    // A file that does not read gathers what it reached; its load reports it later.
    (void)reader.LoadFromStream(file.get(), resolved);
  }
  gathering_ = false;
  // Gather drops duplicates, so a repeated request adds no job and wakes nobody.
  if (jobs_.size() == before) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The raw pointers stay good when jobs_ grows, because the vector moves its unique_ptrs and
    // not the jobs.
    for (size_t i = before; i < jobs_.size(); ++i) queue_.push_back(jobs_[i].get());
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

void TPictureAhead::Gather(TStream& stream, const std::string& name) {
  const std::string key = SjisLowerCase(name);
  const std::string_view ext = FileExtension(key);
  if (ext != ".png" && ext != ".bmp") return;
  const int64_t at = stream.Position(), size = stream.Size();
  if (at < 0 || at >= size) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size - at));
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  // The reader goes on parsing from here, so the position is put back as if nothing had been read.
  stream.SetPosition(at);
  // Name and bytes must both match: the same name with other contents becomes a job of its own.
  for (const auto& job : jobs_)
    if (job->key == key && job->bytes == bytes) return;
  auto job = std::make_unique<TJob>();
  job->key = key;
  job->bytes = std::move(bytes);
  job->png = ext == ".png";
  jobs_.push_back(std::move(job));
}

// As the image's own readers take the bytes: a PNG after a prefix of four bytes that
// are not its signature's start, a BMP where it stands.
bool TPictureAhead::Decode(TJob& job) {
  const uint8_t* data = job.bytes.data();
  size_t size = job.bytes.size();
  if (!job.png) return DecodeBmp(data, size, job.picture);
  // Too short for the signature test. With a prefix, 100 bytes reach the decoder as the last 96.
  if (size < 4) return false;
  const uint8_t sig[4] = {0x89, 0x50, 0x4E, 0x47};
  if (std::memcmp(data, sig, 4) != 0) {
    data += 4;
    size -= 4;
  }
  return DecodePng(data, size, job.picture);
}

void TPictureAhead::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    TJob* job = queue_.front();
    queue_.pop_front();
    job->state = TState::Decoding;
    ++decoding_;
    // Off the queue and marked Decoding, the job belongs to this thread, so the lock can be
    // released for the slow part.
    lock.unlock();
    const bool ok = Decode(*job);
    lock.lock();
    job->decodedOk = ok;
    job->state = TState::Done;
    --decoding_;
    finished_.notify_all();
  }
}

std::shared_ptr<TARGB8888> TPictureAhead::Take(const std::string& key, TStream& stream,
                                               int32_t streamSize) {
  const int64_t at = stream.Position();
  // The picture must be the whole rest of the stream, since that is what Gather copied. A null
  // result leaves the position alone, so the caller can still decode from it.
  if (streamSize <= 0 || stream.Size() - at != streamSize) return nullptr;
  const auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  if (!memory) return nullptr;
  const uint8_t* bytes = memory->Memory() + at;
  TJob* job = nullptr;
  for (const auto& j : jobs_)
    if (j->key == key && j->bytes.size() == static_cast<size_t>(streamSize) &&
        std::memcmp(j->bytes.data(), bytes, j->bytes.size()) == 0) {
      job = j.get();
      break;
    }
  if (!job || job->failed) return nullptr;
  if (!job->image) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->state == TState::Queued) {
      // Not started: decoding it here is sooner than waiting for the ones before it.
      if (auto it = std::find(queue_.begin(), queue_.end(), job); it != queue_.end())
        queue_.erase(it);
      job->state = TState::Decoding;
      lock.unlock();
      job->decodedOk = Decode(*job);
      lock.lock();
      job->state = TState::Done;
    }
    // Passes at once for a job decoded just above or earlier; otherwise the worker has it and will
    // signal.
    finished_.wait(lock, [job] { return job->state == TState::Done; });
    lock.unlock();
    auto image = std::make_shared<TARGB8888>();
    if (!job->decodedOk || !image->AdoptPixels(std::move(job->picture.Pixels), job->picture.Width,
                                               job->picture.Height)) {
      // Remembered, so that later calls return null without trying the emptied picture again.
      job->failed = true;
      job->picture = {};
      return nullptr;
    }
    image->UpdateHasAlpha();
    // The pixels now live in the image, which later calls share.
    job->picture = {};
    job->image = std::move(image);
  }
  stream.SetPosition(at + streamSize);
  return job->image;
}

size_t TPictureAhead::Decoded() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& job : jobs_) n += job->state == TState::Done;
  return n;
}

void TPictureAhead::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The worker takes a job off the queue before decoding it, so an empty queue alone does not mean
  // it is idle.
  finished_.wait(lock, [this] { return queue_.empty() && decoding_ == 0; });
}

}  // namespace vek
