/*
 * Makes tones, encodes them as Ogg Vorbis in memory, decodes such streams back to PCM and repairs
 * page checksums after edits. WriteOggTone chains MakeTone and EncodeOgg, so a test can keep the
 * source samples by calling the two itself. DecodeOggReference reads from a string through the
 * TSource callbacks, which stand in for a file. RepairOggPages works on the raw bytes without the
 * library.
 */
#include "tools/lib/OggWriter.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vek::tools {

std::vector<int16_t> MakeTone(const TOggToneSpec& spec) {
  std::vector<int16_t> out(static_cast<size_t>(spec.frames * spec.channels));
  double phase = 0;
  for (int64_t i = 0; i < spec.frames; ++i) {
    double t = static_cast<double>(i) / spec.rate;
    double f = spec.frequency + spec.sweep * t;
    // Phase is summed step by step, so a sweep changes the pitch without a jump in the wave.
    phase += 2 * M_PI * f / spec.rate;
    for (int c = 0; c < spec.channels; ++c) {
      // Each channel is shifted by 0.7 radians from the one before, so swapped or merged channels
      // show up. Phase also advances during the silence.
      double v = i < spec.silentFrames ? 0 : std::sin(phase + c * 0.7) * spec.amplitude;
      out[static_cast<size_t>(i * spec.channels + c)] =
          static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
  }
  return out;
}

// Takes the length from pcm, not from spec.frames; the tone fields of spec play no part here.
std::string EncodeOgg(const std::vector<int16_t>& pcm, const TOggToneSpec& spec) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, spec.channels, spec.rate, spec.quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : spec.comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(spec.serial));
  ogg_page og;
  ogg_packet op;
  auto put = [&](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  };

  // A Vorbis stream opens with these three packets in this order. The flush after them closes the
  // page, so that audio starts on a fresh one.
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &headerComment);
  ogg_stream_packetin(&os, &headerCode);
  while (ogg_stream_flush(&os, &og) != 0) put(og);

  const int64_t frames = static_cast<int64_t>(pcm.size()) / spec.channels;
  const int64_t chunk = 1024;
  for (int64_t at = 0;; at += chunk) {
    int64_t n = std::min(chunk, frames - at);
    if (n <= 0) {
      // Writing zero samples marks the end of the input. The loop below then drains the remaining
      // blocks, and the last packet carries the end-of-stream flag.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < spec.channels; ++c)
          buf[c][i] = pcm[static_cast<size_t>((at + i) * spec.channels + c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
    }
    // One chunk may yield no block or several, so both the blocks and their packets are drained
    // before more input.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) put(og);
      }
    }
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&os, &og) != 0) put(og);

  // Torn down in reverse order of setup: the block refers to vd, and vd refers to vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::string WriteOggTone(const TOggToneSpec& spec) {
  return EncodeOgg(MakeTone(spec), spec);
}

namespace {

// A read position in a string owned by the caller. pos never exceeds the size, which ReadSource's
// subtraction relies on.
struct TSource {
  const std::string* data;
  size_t pos;
};

size_t ReadSource(void* ptr, size_t size, size_t count, void* src) {
  auto* s = static_cast<TSource*>(src);
  size_t n = std::min(size * count, s->data->size() - s->pos);
  std::memcpy(ptr, s->data->data() + s->pos, n);
  s->pos += n;
  return n;
}

// A target before the start fails and leaves pos alone; one past the end is clamped to the end.
int SeekSource(void* src, ogg_int64_t offset, int whence) {
  auto* s = static_cast<TSource*>(src);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos)
                                      : static_cast<int64_t>(s->data->size());
  int64_t p = base + offset;
  if (p < 0) return -1;
  s->pos = std::min(static_cast<size_t>(p), s->data->size());
  return 0;
}

long TellSource(void* src) {
  return static_cast<long>(static_cast<TSource*>(src)->pos);
}

}  // namespace

TReferencePcm DecodeOggReference(const std::string& ogg, double startSeconds) {
  TReferencePcm out;
  TSource src{&ogg, 0};
  OggVorbis_File vf;
  // No close callback, since the string outlives the decoder and belongs to the caller.
  ov_callbacks cb{ReadSource, SeekSource, nullptr, TellSource};
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) return out;
  vorbis_info* vi = ov_info(&vf, -1);
  out.rate = static_cast<int>(vi->rate);
  out.channels = vi->channels;
  if (startSeconds >= 0) ov_time_seek(&vf, startSeconds);
  // Counts the whole stream even after a seek, so it only sizes the reservation; a length of 2^26
  // frames or more is not reserved up front.
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total > 0 && total < (ogg_int64_t{1} << 26))
    out.samples.reserve(static_cast<size_t>(total) * static_cast<size_t>(out.channels));
  char buf[8192];
  int bitstream = 0;
  for (;;) {
    // Asks for little-endian, 16-bit, signed samples. The result is in bytes, and zero (the end)
    // and negative values (errors) both stop the loop.
    long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bitstream);
    if (got <= 0) break;
    size_t at = out.samples.size();
    out.samples.resize(at + static_cast<size_t>(got) / 2);
    std::memcpy(out.samples.data() + at, buf, static_cast<size_t>(got));
  }
  ov_clear(&vf);
  return out;
}

namespace {
// Ogg's checksum: most significant bit first, starting at 0 with no final inversion, unlike the
// CRC-32 of zlib.
uint32_t OggPageCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(p[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}
}  // namespace

void RepairOggPages(std::string& ogg) {
  auto* d = reinterpret_cast<uint8_t*>(ogg.data());
  for (size_t at = ogg.find("OggS"); at != std::string::npos && at + 27 <= ogg.size();) {
    // A page is a 27-byte header, a table of segment lengths whose count is in byte 26, and the
    // body. Two segments of 255 and 10 bytes give 27 + 2 + 265 = 294. The table is checked to lie
    // inside the data before it is read.
    size_t length = 27 + d[at + 26];
    if (at + length > ogg.size()) return;
    for (size_t i = 0; i < d[at + 26]; ++i) length += d[at + 27 + i];
    if (at + length > ogg.size()) return;
    // The checksum is defined over the page with its own field, bytes 22 to 25, set to zero.
    for (int i = 0; i < 4; ++i) d[at + 22 + i] = 0;
    uint32_t crc = OggPageCrc(d + at, length);
    for (int i = 0; i < 4; ++i) d[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at = ogg.find("OggS", at + length);
  }
}

}  // namespace vek::tools
