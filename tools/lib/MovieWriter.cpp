/*
 * Encodes a short synthetic clip of colour bars, with an optional sine tone, and muxes it into an
 * AVI. WriteTestMovie opens the encoders first, since the container header needs their parameters,
 * then feeds pictures and sound in turn and finally flushes both encoders before the trailer.
 * Every frame goes through TMuxer::Send, which also moves the finished packets into the file. A
 * failed step returns false and leaves the cleanup to TMuxer's destructor.
 */
#include "tools/lib/MovieWriter.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace vek::tools {
namespace {

// Owns all FFmpeg objects of one movie, so that WriteTestMovie can return from any step. The
// streams vs and as belong to fmt and are freed with it.
struct TMuxer {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~TMuxer() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (fmt) {
      // The file handle is reached through fmt, so it has to be closed before the context goes.
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }

  // Writes out every packet the encoder has ready. EAGAIN (it wants more input) and EOF (it is
  // flushed) are the normal ends; any other code is a failure.
  bool Drain(AVCodecContext* ctx, AVStream* st) {
    int rc;
    while ((rc = avcodec_receive_packet(ctx, pkt)) >= 0) {
      // The muxer may pick another time base for the stream when the header is written, so packet
      // times are converted from the encoder's units.
      av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
  }
  // A null frame tells the encoder that no more input comes, and the drain then collects what it
  // held back.
  bool Send(AVCodecContext* ctx, AVStream* st, AVFrame* f) {
    return avcodec_send_frame(ctx, f) >= 0 && Drain(ctx, st);
  }
};

AVCodecContext* OpenEncoder(AVCodecID id, const std::function<void(AVCodecContext*)>& setup,
                            AVFormatContext* fmt, AVStream** st) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  setup(ctx);
  // Has to be set before avcodec_open2, because the encoder decides there where its headers go.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  *st = avformat_new_stream(fmt, nullptr);
  if (avcodec_open2(ctx, codec, nullptr) < 0 || !*st ||
      avcodec_parameters_from_context((*st)->codecpar, ctx) < 0) {
    // Only the encoder is freed here; a stream already created stays with fmt.
    avcodec_free_context(&ctx);
    return nullptr;
  }
  (*st)->time_base = ctx->time_base;
  return ctx;
}

// Clamps before rounding: pure blue gives a Cb of 128 + 127.5 = 255.5, which would otherwise round
// to 256 and wrap to 0.
uint8_t Clamp8(double v) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace

bool WriteTestMovie(const std::filesystem::path& file, const TMovieSpec& spec) {
  TMuxer m;
  if (!m.pkt || !m.frame) return false;
  if (avformat_alloc_output_context2(&m.fmt, nullptr, "avi", file.c_str()) < 0) return false;
  m.video = OpenEncoder(
      AV_CODEC_ID_MJPEG,
      [&](AVCodecContext* c) {
        c->width = spec.width;
        c->height = spec.height;
        // Chroma at full resolution, so all three planes are width by height and the pixel loop
        // can index them alike.
        c->pix_fmt = AV_PIX_FMT_YUVJ444P;
        c->time_base = AVRational{1, spec.fps};
        c->framerate = AVRational{spec.fps, 1};
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
      },
      m.fmt, &m.vs);
  if (!m.video) return false;
  if (spec.audio) {
    m.audio = OpenEncoder(
        AV_CODEC_ID_PCM_S16LE,
        [&](AVCodecContext* c) {
          c->sample_fmt = AV_SAMPLE_FMT_S16;
          c->sample_rate = spec.sampleRate;
          av_channel_layout_default(&c->ch_layout, spec.channels);
          c->time_base = AVRational{1, spec.sampleRate};
        },
        m.fmt, &m.as);
    if (!m.audio) return false;
  }
  if (avio_open(&m.fmt->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(m.fmt, nullptr) < 0) return false;

  // Sends samples [from, to) in frames of at most 1024; 2205 samples go out as 1024, 1024 and 157.
  // Times come from the absolute sample number, so the sine runs on smoothly across calls.
  auto sendTone = [&](int64_t from, int64_t to) {
    for (int64_t at = from; at < to; at += 1024) {
      av_frame_unref(m.frame);
      m.frame->format = AV_SAMPLE_FMT_S16;
      m.frame->sample_rate = spec.sampleRate;
      av_channel_layout_default(&m.frame->ch_layout, spec.channels);
      m.frame->nb_samples = int(std::min<int64_t>(1024, to - at));
      if (av_frame_get_buffer(m.frame, 0) < 0) return false;
      auto* out = reinterpret_cast<int16_t*>(m.frame->data[0]);
      for (int s = 0; s < m.frame->nb_samples; ++s) {
        double t = double(at + s) / spec.sampleRate;
        auto v = int16_t(
            std::lround(std::sin(2 * std::numbers::pi * spec.toneHz * t) * spec.amplitude * 32767));
        for (int ch = 0; ch < spec.channels; ++ch) out[s * spec.channels + ch] = v;
      }
      m.frame->pts = at;
      if (!m.Send(m.audio, m.as, m.frame)) return false;
    }
    return true;
  };

  // Sound beside each picture, so that a reader meets both as it goes.
  for (int32_t i = 0; i < spec.frames; ++i) {
    // Drops the previous buffer and resets the fields, so format and size are set anew for each
    // picture.
    av_frame_unref(m.frame);
    m.frame->format = AV_PIX_FMT_YUVJ444P;
    m.frame->width = spec.width;
    m.frame->height = spec.height;
    if (av_frame_get_buffer(m.frame, 0) < 0) return false;
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x) {
        // With a width of 64, x = 15 gives bar 0 and x = 16 gives bar 1.
        uint32_t c = kMovieBars[x * 4 / spec.width];
        double r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        m.frame->data[0][y * m.frame->linesize[0] + x] = Clamp8(0.299 * r + 0.587 * g + 0.114 * b);
        m.frame->data[1][y * m.frame->linesize[1] + x] =
            Clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        m.frame->data[2][y * m.frame->linesize[2] + x] =
            Clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
      }
    m.frame->pts = i;
    if (!m.Send(m.video, m.vs, m.frame)) return false;
    // Adjacent pictures share a bound, so rounding loses no sample: at 22050 Hz and 12 fps the
    // spans are 0 to 1837 and 1837 to 3675.
    if (m.audio && !sendTone(int64_t(spec.sampleRate) * i / spec.fps,
                             int64_t(spec.sampleRate) * (i + 1) / spec.fps))
      return false;
  }
  if (!m.Send(m.video, m.vs, nullptr)) return false;
  if (m.audio && !m.Send(m.audio, m.as, nullptr)) return false;
  return av_write_trailer(m.fmt) >= 0;
}

}  // namespace vek::tools
