/*
 * Plays movies with FFmpeg, whose functions are bound at run time into a table of pointers.
 * Opening a file decodes up to the first picture or sound, then starts a worker thread that reads
 * packets, decodes them and fills a picture queue and a sample queue. Drawing takes the picture
 * that is due and the audio mixer pulls samples, both measured against one clock derived from
 * TimeGetTime. The queues, clock and seek request are shared under one mutex, while the demuxer
 * and decoders belong to the worker once it runs.
 */
#include "platform/MoviePlayback.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/SharedLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The soname of each library from the headers that the code was compiled against.
#define VEK_AV_NAME(lib, major) "lib" #lib ".so." VEK_AV_STR(major)
#define VEK_AV_STR(x) VEK_AV_STR2(x)
#define VEK_AV_STR2(x) #x

namespace vek {
namespace {

constexpr AVRational kUnits{1, 10000000};  // 100 ns
// Checked before each packet is read, so a packet that yields several pictures can exceed it. At
// the largest area allowed below, a picture takes 4096 * 2304 * 4 = 37,748,736 bytes, so four take
// about 151 MB.
constexpr size_t kVideoAhead = 4;
constexpr size_t kAudioAhead = kMovieAudioRate * 2;  // one second of samples, both channels
constexpr int64_t kAudioSlack = 2000000;             // 200 ms behind the clock is dropped
constexpr int kProbePackets = 4096;
// Decoded pictures are queued whole: bound what one may cost (4K at most).
constexpr int32_t kMaxSide = 4096;
constexpr int64_t kMaxArea = 4096 * 2304;

// Only plain containers of local files: no playlists, concatenation or sub-file
// demuxers that could reach other files, devices or the network.
constexpr const char* kDemuxers =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,m4v,asf,ogg,flv,wav,"
    "h264,hevc,mjpeg";

// FFmpeg, and the hundred libraries it needs, are loaded with the first movie rather
// than with the program: mapping and relocating them took a third of its start-up.
// Each entry is looked up in the library that defines it.
#define VEK_AV_FUNCTIONS(X)                \
  X(kFormat, avformat_open_input)          \
  X(kFormat, avformat_find_stream_info)    \
  X(kFormat, avformat_close_input)         \
  X(kFormat, av_find_best_stream)          \
  X(kFormat, av_read_frame)                \
  X(kFormat, av_seek_frame)                \
  X(kCodec, avcodec_alloc_context3)        \
  X(kCodec, avcodec_free_context)          \
  X(kCodec, avcodec_parameters_to_context) \
  X(kCodec, avcodec_open2)                 \
  X(kCodec, avcodec_send_packet)           \
  X(kCodec, avcodec_receive_frame)         \
  X(kCodec, avcodec_flush_buffers)         \
  X(kCodec, av_packet_alloc)               \
  X(kCodec, av_packet_free)                \
  X(kUtil, av_dict_set)                    \
  X(kUtil, av_dict_free)                   \
  X(kUtil, av_rescale_q)                   \
  X(kUtil, av_frame_alloc)                 \
  X(kUtil, av_frame_free)                  \
  X(kUtil, av_frame_unref)                 \
  X(kUtil, av_channel_layout_copy)         \
  X(kUtil, av_channel_layout_default)      \
  X(kUtil, av_channel_layout_uninit)       \
  X(kUtil, av_log_set_level)               \
  X(kResample, swr_alloc_set_opts2)        \
  X(kResample, swr_set_matrix)             \
  X(kResample, swr_init)                   \
  X(kResample, swr_free)                   \
  X(kResample, swr_get_out_samples)        \
  X(kResample, swr_convert)                \
  X(kScale, sws_getCachedContext)          \
  X(kScale, sws_scale)                     \
  X(kScale, sws_freeContext)

// One pointer per entry of the list, typed from the FFmpeg headers. decltype does not evaluate its
// operand, so naming the functions here creates no link-time dependency on the libraries.
struct TAvApi {
#define VEK_AV_MEMBER(lib, name) decltype(&::name) name = nullptr;
  VEK_AV_FUNCTIONS(VEK_AV_MEMBER)
#undef VEK_AV_MEMBER
};

// The order is that of kNames in LoadAvApi, since both index libs, and the libraries are opened in
// this order.
enum TAvLibrary { kUtil, kCodec, kFormat, kResample, kScale, kAvLibraries };

// Loaded by the first movie and kept for the process (the handles stay reachable).
// Null, for good, when a library or an entry is missing: no movie plays then.
const TAvApi* LoadAvApi() {
  // Initialisation of a local static runs once and makes other threads wait, so a movie opened
  // while the preloader is still loading blocks here until the table is ready or has failed.
  static const TAvApi* api = []() -> const TAvApi* {
    // Dependencies first, each by its full path in the folder it was built against.
    static const char* const kNames[kAvLibraries] = {
        VEK_AV_NAME(avutil, LIBAVUTIL_VERSION_MAJOR),
        VEK_AV_NAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
        VEK_AV_NAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
        VEK_AV_NAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
        VEK_AV_NAME(swscale, LIBSWSCALE_VERSION_MAJOR)};
    static TSharedLibrary* libs[kAvLibraries] = {};
    for (int i = 0; i < kAvLibraries; ++i) {
      std::string error;
      // Released from its owner so that the library is not closed; the pointers in the table stay
      // valid for the process.
      libs[i] = TSharedLibrary::Open(std::filesystem::path(VEK_FFMPEG_LIBDIR) / kNames[i], error)
                    .release();
      if (!libs[i]) {
        std::fprintf(stderr, "vekandora: movies cannot play: %s\n", error.c_str());
        return nullptr;
      }
    }
    auto* loaded = new TAvApi;
    bool complete = true;
#define VEK_AV_BIND(lib, name)                                                  \
  loaded->name = reinterpret_cast<decltype(&::name)>(libs[lib]->Symbol(#name)); \
  complete = complete && loaded->name;
    VEK_AV_FUNCTIONS(VEK_AV_BIND)
#undef VEK_AV_BIND
    if (!complete) {
      std::fprintf(stderr, "vekandora: movies cannot play: a FFmpeg library lacks an entry\n");
      delete loaded;
      return nullptr;
    }
    loaded->av_log_set_level(AV_LOG_ERROR);
    return loaded;
  }();
  return api;
}

// The loader thread, joined at exit (a process that ends sooner waits for the loader's
// work in flight, as it would for any dlopen).
struct TPreloader {
  std::once_flag once;
  std::thread thread;
  ~TPreloader() {
    if (thread.joinable()) thread.join();
  }
};

TPreloader& Preloader() {
  static TPreloader p;
  return p;
}

std::mutex gHookLock;
TMovieAudioSink gSink;
TMovieGraphMaker gMaker;

// Copies the sink under the lock and calls it outside, so a sink that itself calls
// SetMovieAudioSink does not deadlock. A null source detaches.
void Attach(IMovieAudioSource* source) {
  TMovieAudioSink sink;
  {
    std::lock_guard lock(gHookLock);
    sink = gSink;
  }
  if (sink) sink(source);
}

struct TFrame {
  int64_t pts = 0;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

class TFfmpegGraph final : public IMovieGraph {
 public:
  ~TFfmpegGraph() override { Shut(); }

  bool RenderFile(const std::filesystem::path& file) override {
    // Makes the object reusable: a previous worker is joined and its contexts freed before new
    // ones are opened.
    Shut();
    if (!av_) av_ = LoadAvApi();
    if (!av_) return false;
    AVDictionary* options = nullptr;
    av_->av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_->av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    // The explicit protocol keeps a colon in a file name from being read as a protocol prefix.
    std::string url = "file:" + file.string();
    int rc = av_->avformat_open_input(&fmt_, url.c_str(), nullptr, &options);
    av_->av_dict_free(&options);
    if (rc < 0) {
      fmt_ = nullptr;
      return false;
    }
    if (av_->avformat_find_stream_info(fmt_, nullptr) < 0) return Fail();
    OpenVideo();
    OpenAudio();
    if (!video_.ctx && !audio_.ctx) return Fail();
    // FFmpeg gives this in microseconds; 2,000,000 becomes 20,000,000 units of 100 ns. When
    // unknown, duration_ stays 0 until Step reaches the end of the file.
    if (fmt_->duration > 0) duration_ = av_->av_rescale_q(fmt_->duration, AV_TIME_BASE_Q, kUnits);
    startTime_ = fmt_->start_time == AV_NOPTS_VALUE
                     ? 0
                     : av_->av_rescale_q(fmt_->start_time, AV_TIME_BASE_Q, kUnits);
    stop_ = duration_;
    // An undecodable file must fail here, or the movie wait would never end.
    bool decoded = false;
    // Runs before the worker exists, so this thread may use the decoders. What it decodes is
    // queued for playing, not thrown away.
    for (int i = 0; i < kProbePackets && !decoded && !eof_; ++i) decoded = Step();
    if (!decoded) return Fail();
    quit_ = false;
    worker_ = std::thread([this] { Work(); });
    if (audio_.ctx) {
      Attach(this);
      attached_ = true;
    }
    return true;
  }

  void Run() override {
    std::lock_guard lock(m_);
    // A second Run must not reset startTick_, or the time elapsed since the first would be lost.
    if (state_ == 2) return;
    startTick_ = TimeGetTime();
    state_ = 2;
  }
  void Pause() override {
    std::lock_guard lock(m_);
    // Hold comes before the state change, because Now counts elapsed ticks only in state 2.
    Hold();
    state_ = 1;
  }
  void Stop() override {
    std::lock_guard lock(m_);
    Hold();
    state_ = 0;
  }
  int32_t GetState() const override {
    std::lock_guard lock(m_);
    return state_;
  }
  int64_t GetDuration() const override {
    std::lock_guard lock(m_);
    return Duration();
  }
  int64_t GetCurrentPosition() const override {
    std::lock_guard lock(m_);
    return Now();
  }
  // Only records the seek; the worker carries it out, as it alone uses the demuxer while it runs.
  // The clock moves at once, so GetCurrentPosition reports the new place before the seek is done.
  // A stop of 0 or less means the movie's duration.
  void SetPositions(int64_t current, int64_t stop) override {
    std::lock_guard lock(m_);
    base_ = std::max<int64_t>(current, 0);
    stop_ = stop;
    startTick_ = TimeGetTime();
    seekTarget_ = base_;
    seekRequest_ = true;
    frames_.clear();
    audio_q_.clear();
    eof_ = false;
    cv_.notify_all();
  }
  int32_t GetVolume() const override { return volume_.load(); }
  void PutVolume(int32_t v) override { volume_ = std::clamp(v, -10000, 0); }
  int32_t SourceWidth() const override { return sourceWidth_; }
  int32_t SourceHeight() const override { return sourceHeight_; }
  void SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) override {
    left_ = left, top_ = top, width_ = width, height_ = height;
  }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }

  bool DrawInto(uint8_t* frame, int32_t width, int32_t height, int32_t pitch) override {
    if (!visible_ || !video_.ctx) return false;
    {
      std::lock_guard lock(m_);
      int64_t now = Now();
      TrimVideo(now);
      // The first picture is taken even before its time, so that a movie not yet running has
      // something to draw.
      if (!frames_.empty() && (frames_.front().pts <= now || shown_.pixels.empty())) {
        shown_ = std::move(frames_.front());
        frames_.pop_front();
      }
      // Room may have been made in the queue, so the worker need not sleep out its wait.
      cv_.notify_all();
    }
    if (shown_.pixels.empty() || width_ <= 0 || height_ <= 0) return false;
    // Nearest-neighbour scaling into the rectangle, clipped to the frame.
    int32_t x0 = std::max(left_, 0), y0 = std::max(top_, 0);
    int32_t x1 = std::min<int64_t>(int64_t{left_} + width_, width);
    int32_t y1 = std::min<int64_t>(int64_t{top_} + height_, height);
    for (int32_t y = y0; y < y1; ++y) {
      // Rows map by proportion: a source 240 high drawn 480 high gives row 101 the source row 101
      // * 240 / 480 = 50. As y stays below top_ + height_, sy stays below the source height.
      int32_t sy = static_cast<int32_t>(int64_t{y - top_} * shown_.height / height_);
      const uint32_t* src = shown_.pixels.data() + size_t(sy) * shown_.width;
      auto* dst = reinterpret_cast<uint32_t*>(frame + size_t(y) * pitch);
      for (int32_t x = x0; x < x1; ++x)
        dst[x] = src[int64_t{x - left_} * shown_.width / width_] | 0xFF000000u;
    }
    return x0 < x1 && y0 < y1;
  }

  // A frame is a left and a right sample, so out needs room for frames * 2 values. Returns fewer
  // when the queue runs short, leaving the rest of out untouched.
  size_t PullAudio(int16_t* out, size_t frames) override {
    std::lock_guard lock(m_);
    if (state_ != 2 || !audio_.ctx) return 0;
    TrimAudio(Now());
    size_t n = std::min(frames, audio_q_.size() / 2);
    float gain = MovieGain(volume_.load());
    for (size_t i = 0; i < n * 2; ++i) {
      float s = std::nearbyint(audio_q_[i] * gain);
      out[i] = static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
    }
    audio_q_.erase(audio_q_.begin(), audio_q_.begin() + n * 2);
    audioPts_ += int64_t(n) * 10000000 / kMovieAudioRate;
    cv_.notify_all();
    return n;
  }

 private:
  struct TStream {
    int index = -1;
    AVCodecContext* ctx = nullptr;
  };

  bool Fail() {
    Shut();
    return false;
  }

  bool OpenStream(TStream& s, AVMediaType type) {
    const AVCodec* codec = nullptr;
    int index = av_->av_find_best_stream(fmt_, type, -1, -1, &codec, 0);
    if (index < 0 || !codec) return false;
    AVCodecContext* ctx = av_->avcodec_alloc_context3(codec);
    if (!ctx) return false;
    if (av_->avcodec_parameters_to_context(ctx, fmt_->streams[index]->codecpar) < 0 ||
        av_->avcodec_open2(ctx, codec, nullptr) < 0) {
      av_->avcodec_free_context(&ctx);
      return false;
    }
    s.index = index;
    s.ctx = ctx;
    return true;
  }

  void OpenVideo() {
    if (!OpenStream(video_, AVMEDIA_TYPE_VIDEO)) return;
    int32_t w = video_.ctx->width, h = video_.ctx->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxArea) {
      av_->avcodec_free_context(&video_.ctx);
      return;
    }
    sourceWidth_ = w, sourceHeight_ = h;
  }

  void OpenAudio() {
    if (!OpenStream(audio_, AVMEDIA_TYPE_AUDIO)) return;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    if (audio_.ctx->ch_layout.nb_channels > 0)
      av_->av_channel_layout_copy(&in, &audio_.ctx->ch_layout);
    else
      av_->av_channel_layout_default(&in, 2);
    // Output is interleaved 16-bit stereo at kMovieAudioRate whatever the track holds, which is
    // the layout of audio_q_.
    int rc = av_->swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kMovieAudioRate, &in,
                                      audio_.ctx->sample_fmt, audio_.ctx->sample_rate, 0, nullptr);
    // A mono track plays at full level on both sides rather than 3 dB down.
    static const double kBothSides[2] = {1.0, 1.0};
    // The matrix has to be set between allocation and swr_init, so this cannot move below.
    if (rc >= 0 && in.nb_channels == 1) av_->swr_set_matrix(swr_, kBothSides, 1);
    av_->av_channel_layout_uninit(&in);
    if (rc < 0 || audio_.ctx->sample_rate <= 0 || av_->swr_init(swr_) < 0) {
      av_->swr_free(&swr_);
      av_->avcodec_free_context(&audio_.ctx);
    }
  }

  // Reads and decodes one packet; true when it gave a picture or sound.
  bool Step() {
    AVPacket* pkt = av_->av_packet_alloc();
    if (!pkt) return false;
    bool got = false;
    // Any read error counts as the end of the file. A null packet then puts the decoders into
    // draining, after which they take no more packets until a seek flushes them.
    if (av_->av_read_frame(fmt_, pkt) < 0) {
      // Decoders may still hold the last pictures or samples.
      if (video_.ctx) got = Decode(video_, nullptr) || got;
      // Decode stands first so that || does not skip it when the video already gave something.
      if (audio_.ctx) got = Decode(audio_, nullptr) || got;
      std::lock_guard lock(m_);
      eof_ = true;
      // A file without a stated duration gets it from the latest end of anything decoded, at least
      // 1 so that it no longer counts as unknown.
      if (duration_ <= 0) duration_ = std::max(lastEnd_, int64_t{1});
      if (stop_ <= 0) stop_ = duration_;
    } else {
      if (video_.ctx && pkt->stream_index == video_.index) got = Decode(video_, pkt);
      if (audio_.ctx && pkt->stream_index == audio_.index) got = Decode(audio_, pkt);
    }
    av_->av_packet_free(&pkt);
    return got;
  }

  // Called without m_ held: the push functions lock it themselves, and the mutex is not recursive.
  bool Decode(TStream& s, AVPacket* pkt) {
    if (av_->avcodec_send_packet(s.ctx, pkt) < 0) return false;
    AVFrame* f = av_->av_frame_alloc();
    if (!f) return false;
    bool got = false;
    AVRational tb = fmt_->streams[s.index]->time_base;
    while (av_->avcodec_receive_frame(s.ctx, f) >= 0) {
      int64_t ts = f->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : f->best_effort_timestamp;
      // Movie time starts at 0 whatever the container's first timestamp; the seek in Work adds
      // startTime_ back.
      int64_t pts = av_->av_rescale_q(ts, tb, kUnits) - startTime_;
      got = (&s == &video_) ? PushPicture(f, pts) : PushSound(f, pts);
      av_->av_frame_unref(f);
    }
    av_->av_frame_free(&f);
    return got;
  }

  bool PushPicture(AVFrame* f, int64_t pts) {
    if (f->width != video_.ctx->width || f->height != video_.ctx->height) return false;
    TFrame out;
    out.pts = pts;
    out.width = f->width;
    out.height = f->height;
    out.pixels.resize(size_t(out.width) * out.height);
    // Reuses the converter while size and format stay the same. BGRA bytes read as a little-endian
    // uint32_t are 0xAARRGGBB, the form DrawInto copies.
    sws_ =
        av_->sws_getCachedContext(sws_, f->width, f->height, AVPixelFormat(f->format), f->width,
                                  f->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    int dstPitch[4] = {out.width * 4, 0, 0, 0};
    if (av_->sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dstPitch) <= 0) return false;
    int64_t frameLen =
        f->pkt_duration > 0
            ? av_->av_rescale_q(f->pkt_duration, fmt_->streams[video_.index]->time_base, kUnits)
            : 0;
    std::lock_guard lock(m_);
    lastEnd_ = std::max(lastEnd_, pts + frameLen);
    frames_.push_back(std::move(out));
    return true;
  }

  bool PushSound(AVFrame* f, int64_t pts) {
    int cap = av_->swr_get_out_samples(swr_, f->nb_samples);
    if (cap <= 0) return false;
    std::vector<int16_t> buf(size_t(cap) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(buf.data());
    int n = av_->swr_convert(swr_, &dst, cap, const_cast<const uint8_t**>(f->extended_data),
                             f->nb_samples);
    if (n <= 0) return false;
    std::lock_guard lock(m_);
    // Only the first block into an empty queue sets the time; later blocks are taken to follow on
    // without a gap.
    if (audio_q_.empty()) audioPts_ = pts;
    audio_q_.insert(audio_q_.end(), buf.begin(), buf.begin() + size_t(n) * 2);
    lastEnd_ = std::max(lastEnd_, pts + int64_t(n) * 10000000 / kMovieAudioRate);
    return true;
  }

  void Work() {
    std::unique_lock lock(m_);
    while (!quit_) {
      // Stands ahead of the eof_ and full tests, so a seek also gets through when reading has
      // ended.
      if (seekRequest_) {
        seekRequest_ = false;
        int64_t target = seekTarget_;
        lock.unlock();
        // The flag asks for a key picture at or before the target; TrimVideo then drops the
        // pictures ahead of the one due.
        av_->av_seek_frame(fmt_, -1, av_->av_rescale_q(target + startTime_, kUnits, AV_TIME_BASE_Q),
                           AVSEEK_FLAG_BACKWARD);
        if (video_.ctx) av_->avcodec_flush_buffers(video_.ctx);
        if (audio_.ctx) av_->avcodec_flush_buffers(audio_.ctx);
        lock.lock();
        continue;
      }
      int64_t now = Now();
      TrimVideo(now);
      TrimAudio(now);
      bool full = frames_.size() >= kVideoAhead || audio_q_.size() >= kAudioAhead;
      if (eof_ || full) {
        // The clock may be a virtual one that nobody notifies about: look again soon.
        cv_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      lock.unlock();
      Step();
      lock.lock();
    }
  }

  // Pictures whose successor is already due are never shown.
  void TrimVideo(int64_t now) {
    while (frames_.size() > 1 && frames_[1].pts <= now) frames_.pop_front();
  }
  void TrimAudio(int64_t now) {
    // A lag of up to 200 ms is left alone; beyond it the whole lag is dropped. With now at
    // 5,000,000 and audioPts_ at 2,000,000, 300 ms of samples go, or all that are queued if fewer.
    if (state_ != 2 || audio_q_.empty() || audioPts_ >= now - kAudioSlack) return;
    int64_t behind = now - audioPts_;
    size_t drop = std::min(audio_q_.size() / 2, size_t(behind * kMovieAudioRate / 10000000));
    audio_q_.erase(audio_q_.begin(), audio_q_.begin() + drop * 2);
    audioPts_ += int64_t(drop) * 10000000 / kMovieAudioRate;
  }

  void Hold() {
    base_ = Now();
    startTick_ = TimeGetTime();
  }
  int64_t Duration() const { return duration_; }
  // The caller holds m_. The unsigned difference survives the wrap of the tick counter: from
  // 0xFFFFFFF0 to 0x10 is 32 ms, or 320,000 units. The result is capped at stop_, or at the
  // duration if no stop is set; with neither known it runs on.
  int64_t Now() const {
    int64_t pos = base_;
    if (state_ == 2) pos += int64_t(uint32_t(TimeGetTime() - startTick_)) * 10000;
    int64_t end = stop_ > 0 ? stop_ : duration_;
    return end > 0 ? std::min(pos, end) : pos;
  }

  // Also run by the destructor and on a graph that opened nothing. The order matters: the worker
  // is joined before the contexts it uses are freed, and the sink is detached before that too,
  // without m_ held because PullAudio takes it.
  void Shut() {
    {
      std::lock_guard lock(m_);
      quit_ = true;
      cv_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    if (attached_) Attach(nullptr);
    attached_ = false;
    if (av_) {  // else nothing was ever opened
      av_->sws_freeContext(sws_);
      av_->swr_free(&swr_);
      av_->avcodec_free_context(&video_.ctx);
      av_->avcodec_free_context(&audio_.ctx);
      if (fmt_) av_->avformat_close_input(&fmt_);
    }
    sws_ = nullptr;
    video_ = {};
    audio_ = {};
    sourceWidth_ = sourceHeight_ = 0;
    std::lock_guard lock(m_);
    frames_.clear();
    audio_q_.clear();
    shown_ = {};
    state_ = 0;
    base_ = startTime_ = duration_ = stop_ = lastEnd_ = 0;
    eof_ = seekRequest_ = false;
  }

  const TAvApi* av_ = nullptr;  // bound by the first file
  AVFormatContext* fmt_ = nullptr;
  TStream video_, audio_;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  std::thread worker_;
  bool attached_ = false;
  int32_t sourceWidth_ = 0, sourceHeight_ = 0;

  mutable std::mutex m_;  // guards everything below that the worker and the mixer touch
  std::condition_variable cv_;
  bool quit_ = false, eof_ = false, seekRequest_ = false;
  int64_t seekTarget_ = 0;
  std::deque<TFrame> frames_;
  std::deque<int16_t> audio_q_;
  int64_t audioPts_ = 0, lastEnd_ = 0;
  // 0 stopped, 1 paused, 2 running; only 2 lets the clock advance and PullAudio give samples.
  int32_t state_ = 0;
  int64_t base_ = 0, startTime_ = 0, duration_ = 0, stop_ = 0;
  uint32_t startTick_ = 0;

  std::atomic<int32_t> volume_{0};
  TFrame shown_;  // main thread only
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
};

}  // namespace

// Takes effect at the next attach or detach: a movie already attached is not handed to the new
// sink.
void SetMovieAudioSink(TMovieAudioSink sink) {
  std::lock_guard lock(gHookLock);
  gSink = std::move(sink);
}

void SetMovieGraphMaker(TMovieGraphMaker maker) {
  std::lock_guard lock(gHookLock);
  gMaker = std::move(maker);
}

std::unique_ptr<IMovieGraph> CreateMovieGraph() {
  TMovieGraphMaker maker;
  {
    std::lock_guard lock(gHookLock);
    maker = gMaker;
  }
  if (maker) return maker();
  return std::make_unique<TFfmpegGraph>();
}

void PreloadMovieLibraries() {
  TPreloader& p = Preloader();
  // Returns without waiting for the load; later calls start nothing.
  std::call_once(p.once, [&p] { p.thread = std::thread([] { LoadAvApi(); }); });
}

float MovieGain(int32_t hundredthsDb) {
  if (hundredthsDb <= -10000) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  // Hundredths of a decibel to amplitude: -2000 is -20 dB, and 10^(-2000 / 2000) = 0.1. The bottom
  // value is exact silence, which the formula alone would not reach.
  return std::pow(10.0f, float(hundredthsDb) / 2000.0f);
}

}  // namespace vek
