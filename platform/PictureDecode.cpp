#include "platform/PictureDecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// Order matters: jpeglib.h needs stdio first, jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/LittleEndian.h"
// clang-format on

namespace vek {

bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

namespace {

// ---------------------------------------------------------------- BMP

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// One colour channel of a bit-field pixel, widened to 8 bits by repeating its bits
// (5 bits c become (c << 3) | (c >> 2), so full scale stays full scale).
struct TField {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Each value of the field's top 8 bits widened to 8 by repeating its bits: worked out
  // once, as a 16-bit thumbnail has thousands of pixels.
  std::array<uint8_t, 256> widened{};
  explicit TField(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m >> shift);
    const int n = std::min(bits, 8);
    for (uint32_t c = 0; c < (uint32_t{1} << n); ++c) {
      uint32_t r = 0;
      int filled = 0;
      while (filled < 8) {
        r = (r << n) | c;
        filled += n;
      }
      widened[c] = static_cast<uint8_t>(r >> (filled - 8));
    }
  }
  uint8_t Get(uint32_t v) const {
    if (bits == 0) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits > 8) c >>= bits - 8;
    return widened[c];
  }
};

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(g) << 8) | b;
}

// Run-length data into an index buffer stored bottom-up (row 0 is the last image
// row). Pixels outside the picture are dropped; false when the data ends inside an
// absolute run.
bool DecodeRle(const uint8_t* p, size_t size, bool rle4, int32_t width, int32_t height,
               std::vector<uint8_t>& index, size_t& used) {
  size_t i = 0;
  int64_t x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x >= 0 && x < width && y >= 0 && y < height) index[y * width + x] = v;
    ++x;
  };
  while (i + 2 <= size) {
    uint8_t count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      if (i + 2 > size) return false;
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // absolute run, padded to a 16-bit boundary
      size_t bytes = rle4 ? (value + 1u) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t{1};
      if (i + bytes > size) return false;
      for (int k = 0; k < value; ++k) {
        uint8_t b = p[i + (rle4 ? k / 2 : k)];
        put(rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      i += std::min(padded, size - i);
    }
    if (y >= height) break;
  }
  used = i;
  return true;
}

// ---------------------------------------------------------------- JPEG

struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}

// Warnings are quiet, except running out of data: a cut-off picture is damaged.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

void JpegOutputMessage(j_common_ptr) {}

// The libjpeg calls, kept free of objects with destructors because errors leave by
// longjmp. The pixel vector belongs to the caller's frame.
bool RunJpeg(jpeg_decompress_struct* info, TJpegError* err, const uint8_t* data, size_t size,
             std::vector<uint32_t>* pixels, int32_t* width, int32_t* height, size_t* consumed) {
  if (setjmp(err->jump)) return false;
  info->mem->max_memory_to_use = 512L << 20;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  if (!PictureSizeAllowed(info->image_width, info->image_height)) return false;
  info->out_color_space = JCS_EXT_BGRA;
  info->dct_method = JDCT_ISLOW;
  info->do_fancy_upsampling = TRUE;
  info->do_block_smoothing = TRUE;
  info->scale_num = info->scale_denom = 1;
  jpeg_start_decompress(info);
  if (info->output_components != 4 || !PictureSizeAllowed(info->output_width, info->output_height))
    return false;
  *width = static_cast<int32_t>(info->output_width);
  *height = static_cast<int32_t>(info->output_height);
  // Rows grow as they arrive, so a header alone cannot claim the full picture's memory.
  pixels->clear();
  while (info->output_scanline < info->output_height) {
    const size_t at = static_cast<size_t>(info->output_scanline) * *width;
    pixels->resize(at + *width);
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->data() + at);
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(info);
  *consumed = size - info->src->bytes_in_buffer;
  return true;
}

// ---------------------------------------------------------------- PNG

struct TPngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "read past end");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

void PngWarning(png_structp, png_const_charp) {}
void PngErrorFn(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

struct TPngRaw {
  int32_t width = 0, height = 0;
  int colorType = 0, bitDepth = 0;
  size_t rowBytes = 0;
  png_color palette[256];
  int paletteCount = 0;
};

// Deflate gives at most about 1032 bytes for each byte it reads: a picture whose rows
// would need more than that of the data there is damaged, and nothing is allocated
// for it.
bool RowsFitTheData(const TPngRaw& raw, size_t dataSize) {
  const double rows = (static_cast<double>(raw.rowBytes) + 1) * raw.height;
  return rows <= 1032.0 * static_cast<double>(dataSize) + 1032.0;
}

// One row of 8-bit samples (sub-byte samples unpacked, 16-bit ones cut) into pixels.
bool ConvertPngRow(const TPngRaw& raw, const uint8_t* s, uint32_t* d) {
  const int32_t w = raw.width;
  switch (raw.colorType) {
    case PNG_COLOR_TYPE_GRAY: {
      // Grey samples below 8 bits come unpacked but unscaled.
      const int greyMax = raw.bitDepth < 8 ? (1 << raw.bitDepth) - 1 : 255;
      for (int32_t x = 0; x < w; ++x) {
        const auto g = static_cast<uint8_t>(s[x] * 255 / greyMax);
        d[x] = Argb(255, g, g, g);
      }
      return true;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (int32_t x = 0; x < w; ++x) d[x] = Argb(s[2 * x + 1], s[2 * x], s[2 * x], s[2 * x]);
      return true;
    case PNG_COLOR_TYPE_PALETTE: {
      uint32_t colours[256];
      for (int i = 0; i < 256; ++i) {
        const png_color c = i < raw.paletteCount ? raw.palette[i] : png_color{0, 0, 0};
        colours[i] = Argb(255, c.red, c.green, c.blue);
      }
      for (int32_t x = 0; x < w; ++x) d[x] = colours[s[x]];
      return true;
    }
    case PNG_COLOR_TYPE_RGB:
      for (int32_t x = 0; x < w; ++x) d[x] = Argb(255, s[3 * x], s[3 * x + 1], s[3 * x + 2]);
      return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      // R, G, B, A bytes read as one word: only red and blue change places.
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        d[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
      }
      return true;
    default:
      return false;
  }
}

// As with JPEG: no objects with destructors between setjmp and libpng. Reads the
// rows with 16-bit samples cut to 8 and sub-byte samples unpacked one to a byte,
// straight into the pixels; an interlaced picture is read whole first.
bool RunPng(png_structp png, png_infop info, TPngSource* src, std::vector<uint8_t>* bytes,
            std::vector<png_bytep>* rows, TPngRaw* raw, std::vector<uint32_t>* pixels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, src, PngRead);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, 64u << 20);
  // Every chunk's CRC covers the compressed data already; the second check over the
  // inflated bytes cost a tenth of a picture's decoding.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &w, &h, &raw->bitDepth, &raw->colorType, &interlace, nullptr, nullptr);
  if (!PictureSizeAllowed(w, h)) return false;
  raw->width = static_cast<int32_t>(w);
  raw->height = static_cast<int32_t>(h);
  if (raw->colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n) && pal) {
      raw->paletteCount = std::clamp(n, 0, 256);
      std::memcpy(raw->palette, pal, sizeof(png_color) * raw->paletteCount);
    }
  }
  if (raw->bitDepth == 16) png_set_strip_16(png);
  if (raw->bitDepth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  raw->rowBytes = png_get_rowbytes(png, info);
  int channels = png_get_channels(png, info);
  if (channels < 1 || raw->rowBytes != static_cast<size_t>(raw->width) * channels) return false;
  if (!RowsFitTheData(*raw, src->size)) return false;
  pixels->resize(static_cast<size_t>(raw->width) * raw->height);
  if (interlace == PNG_INTERLACE_NONE) {
    bytes->resize(raw->rowBytes);
    for (int32_t y = 0; y < raw->height; ++y) {
      png_read_row(png, bytes->data(), nullptr);
      if (!ConvertPngRow(*raw, bytes->data(), pixels->data() + static_cast<size_t>(y) * raw->width))
        return false;
    }
  } else {
    bytes->assign(raw->rowBytes * raw->height, 0);
    rows->resize(raw->height);
    for (int32_t y = 0; y < raw->height; ++y) (*rows)[y] = bytes->data() + raw->rowBytes * y;
    png_read_image(png, rows->data());
    for (int32_t y = 0; y < raw->height; ++y)
      if (!ConvertPngRow(*raw, (*rows)[y], pixels->data() + static_cast<size_t>(y) * raw->width))
        return false;
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, TDecodedPicture& out) {
  out = TDecodedPicture{};
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t fileSize = le::GetU32(data + 2);
  const uint32_t offBits = le::GetU32(data + 10);
  const uint32_t headerSize = le::GetU32(data + 14);
  const uint8_t* h = data + 14;
  int64_t width = 0, height = 0;
  int bpp = 0;
  uint32_t compression = kBiRgb, colorsUsed = 0, imageSize = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t entrySize = 4;
  if (headerSize == 12) {
    width = le::GetU16(h + 4);
    height = le::GetU16(h + 6);  // unsigned: this header has no top-down form
    bpp = le::GetU16(h + 10);
    entrySize = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    if (size < 14 + headerSize) return false;
    width = static_cast<int32_t>(le::GetU32(h + 4));
    height = static_cast<int32_t>(le::GetU32(h + 8));
    bpp = le::GetU16(h + 14);
    compression = le::GetU32(h + 16);
    imageSize = le::GetU32(h + 20);
    colorsUsed = le::GetU32(h + 32);
    if (headerSize >= 52)
      for (int i = 0; i < 3; ++i) masks[i] = le::GetU32(h + 40 + 4 * i);
    if (headerSize >= 56) masks[3] = le::GetU32(h + 52);
  } else {
    return false;
  }
  size_t pos = 14 + headerSize;
  if (compression == kBiBitfields && headerSize == 40) {
    if (size < pos + 12) return false;
    for (int i = 0; i < 3; ++i) masks[i] = le::GetU32(data + pos + 4 * i);
    pos += 12;
  }

  const bool topDown = height < 0;
  if (topDown) height = -height;
  switch (compression) {
    case kBiRgb:
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
      break;
    case kBiRle8:
      if (bpp != 8 || topDown) return false;
      break;
    case kBiRle4:
      if (bpp != 4 || topDown) return false;
      break;
    case kBiBitfields:
      if (bpp != 16 && bpp != 32) return false;
      break;
    default:
      return false;
  }
  if (!PictureSizeAllowed(width, height)) return false;
  const int32_t w = static_cast<int32_t>(width), hgt = static_cast<int32_t>(height);

  // Colour table: what the header names, cut where the pixel data begins.
  uint32_t palette[256];
  std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
  if (bpp <= 8) {
    size_t count = size_t{1} << bpp;
    if (colorsUsed > 0 && colorsUsed < count) count = colorsUsed;
    size_t limit = size;
    if (offBits >= pos && offBits < size) limit = offBits;
    for (size_t i = 0; i < count && pos + entrySize <= limit; ++i, pos += entrySize)
      palette[i] = Argb(255, data[pos + 2], data[pos + 1], data[pos]);
  }
  size_t start = pos;
  if (offBits >= 14 + headerSize) {
    if (offBits >= size) return false;
    start = offBits;
  }
  const uint8_t* bits = data + start;
  const size_t avail = size - start;

  out.Width = w;
  out.Height = hgt;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(hgt);
  auto imageRow = [&](int64_t fileRow) { return topDown ? fileRow : hgt - 1 - fileRow; };
  size_t end = 0;

  if (compression == kBiRle8 || compression == kBiRle4) {
    // The stored size must be there, as a reader of the whole block would demand.
    if (imageSize > avail) return false;
    std::vector<uint8_t> index(count, 0);
    size_t used = 0;
    if (!DecodeRle(bits, imageSize ? imageSize : avail, compression == kBiRle4, w, hgt, index,
                   used))
      return false;
    out.Pixels.resize(count);
    if (bpp == 8) out.Indices.resize(count);
    for (int32_t r = 0; r < hgt; ++r) {
      const uint8_t* src = index.data() + static_cast<size_t>(r) * w;
      const size_t dst = static_cast<size_t>(imageRow(r)) * w;
      for (int32_t x = 0; x < w; ++x) {
        out.Pixels[dst + x] = palette[src[x]];
        if (bpp == 8) out.Indices[dst + x] = src[x];
      }
    }
    end = start + std::max<size_t>(used, imageSize);
  } else {
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    if (stride * hgt > avail) return false;
    out.Pixels.resize(count);
    if (bpp == 8) out.Indices.resize(count);
    const bool plain32 =
        bpp == 32 &&
        (compression == kBiRgb || (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF));
    if (bpp == 16 && compression == kBiRgb) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    }
    const TField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    // One loop per depth, so that the plain ones run as straight copies.
    auto convertRow = [&](const uint8_t* src, uint32_t* dst, uint8_t* indices) {
      switch (bpp) {
        case 1:
          for (int32_t x = 0; x < w; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          for (int32_t x = 0; x < w; ++x)
            dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
          break;
        case 8:
          for (int32_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
          std::memcpy(indices, src, static_cast<size_t>(w));
          break;
        case 16:
          for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = le::GetU16(src + 2 * x);
            dst[x] = Argb(255, red.Get(v), green.Get(v), blue.Get(v));
          }
          break;
        case 24:
          for (int32_t x = 0; x < w; ++x)
            dst[x] = Argb(255, src[3 * x + 2], src[3 * x + 1], src[3 * x]);
          break;
        case 32:
          if (plain32) {
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
            break;
          }
          for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = le::GetU32(src + 4 * x);
            dst[x] = Argb(masks[3] ? alpha.Get(v) : 255, red.Get(v), green.Get(v), blue.Get(v));
          }
          break;
      }
    };
    for (int32_t r = 0; r < hgt; ++r) {
      const size_t dstRow = static_cast<size_t>(imageRow(r)) * w;
      convertRow(bits + stride * r, out.Pixels.data() + dstRow,
                 bpp == 8 ? out.Indices.data() + dstRow : nullptr);
    }
    end = start + stride * hgt;
  }
  out.Consumed = (fileSize >= end && fileSize <= size) ? fileSize : end;
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, TDecodedPicture& out) {
  out = TDecodedPicture{};
  if (!data || size < 4) return false;
  jpeg_decompress_struct info;
  TJpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegEmitMessage;
  err.mgr.output_message = JpegOutputMessage;
  jpeg_create_decompress(&info);
  int32_t w = 0, h = 0;
  size_t consumed = 0;
  const bool ok = RunJpeg(&info, &err, data, size, &out.Pixels, &w, &h, &consumed);
  jpeg_destroy_decompress(&info);
  if (!ok) {
    out = TDecodedPicture{};
    return false;
  }
  out.Width = w;
  out.Height = h;
  out.Consumed = consumed;
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, TDecodedPicture& out) {
  out = TDecodedPicture{};
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  TPngSource src{data, size, 0};
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
  auto raw = std::make_unique<TPngRaw>();
  const bool ok = RunPng(png, info, &src, &bytes, &rows, raw.get(), &out.Pixels);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    out = TDecodedPicture{};
    return false;
  }
  out.Width = raw->width;
  out.Height = raw->height;
  out.Consumed = src.pos;
  return true;
}

}  // namespace vek
