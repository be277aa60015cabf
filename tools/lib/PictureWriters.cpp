/*
 * Turns in-memory ARGB pictures into the bytes of BMP, PNG and JPEG files, including less common
 * variants of each format. The BMP writers share one path: BmpHeaders lays down headers with
 * placeholder sizes, the rows are appended to the same string, and FinishBmp fills in the sizes
 * once they are known. For PNG the pixels are first converted into one sample buffer, which libpng
 * then encodes through PngWrite into the result. JPEG is compressed row by row into a memory
 * buffer, and an Exif segment is spliced in afterwards. A BMP depth that a writer does not take,
 * or a PNG with too many colours for its palette, raises std::invalid_argument.
 */
#include "tools/lib/PictureWriters.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

// jpeglib.h needs stdio first.
// clang-format off
#include <jpeglib.h>
#include <png.h>

#include "platform/LittleEndian.h"
// clang-format on

namespace vek::tools {

namespace {

uint8_t Channel(uint32_t argb, int shift) {
  return static_cast<uint8_t>((argb >> shift) & 0xFF);
}

// Places an 8-bit channel into a bit field by keeping its top bits.
uint32_t ToField(uint8_t c, uint32_t mask) {
  // An absent field takes no bits, and the shift below needs a mask that is not zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = 32 - std::countl_zero(mask >> shift);
  // With the mask 0x03E0 the shift is 5 and the width 5 bits, so 200 becomes 200 >> 3 = 25 and
  // lands as 0x0320. Fields wider than 8 bits get the value at their top, with zeros below.
  const uint32_t v = bits >= 8 ? (static_cast<uint32_t>(c) << (bits - 8)) : (c >> (8 - bits));
  return (v << shift) & mask;
}

// File header, info header and (for paletted pictures) the colour table; the caller
// appends the pixels and then fixes the sizes.
std::string BmpHeaders(int32_t width, int32_t height, int bits, uint32_t compression,
                       const std::vector<uint32_t>& palette, const TBmpOptions& o,
                       const uint32_t masks[4]) {
  std::string s = "BM";
  le::AppendU32(s, 0);  // file size, fixed later
  le::AppendU32(s, 0);
  le::AppendU32(s, 0);  // pixel offset, fixed later
  const uint32_t hs = o.HeaderSize;
  // A negative height is how BMP marks rows stored from the top down; the writers pick their row
  // order from the same option.
  const int32_t h = o.TopDown ? -height : height;
  // The 12-byte core header has 16-bit dimensions and no fields for compression, image size or
  // colour count.
  if (hs == 12) {
    le::AppendU32(s, 12);
    le::AppendU16(s, static_cast<uint32_t>(width));
    le::AppendU16(s, static_cast<uint32_t>(h) & 0xFFFF);
    le::AppendU16(s, 1);
    le::AppendU16(s, bits);
  } else {
    le::AppendU32(s, hs);
    le::AppendU32(s, static_cast<uint32_t>(width));
    le::AppendU32(s, static_cast<uint32_t>(h));
    le::AppendU16(s, 1);
    le::AppendU16(s, bits);
    le::AppendU32(s, compression);
    le::AppendU32(s, 0);  // image size, fixed later
    le::AppendU32(s, 2835);
    le::AppendU32(s, 2835);
    le::AppendU32(s, static_cast<uint32_t>(palette.size()));
    le::AppendU32(s, 0);
    // Headers from 52 bytes on hold the colour masks themselves, and from 56 bytes on the alpha
    // mask too. Whatever remains up to the declared size is filled with zeros.
    if (hs >= 52)
      for (int i = 0; i < 3; ++i) le::AppendU32(s, masks[i]);
    if (hs >= 56) le::AppendU32(s, masks[3]);
    while (s.size() < 14 + hs) s.push_back(0);
    // The 40-byte header has no room for masks, so with bit fields they follow it as 12 extra
    // bytes, outside the header size.
    if (hs == 40 && compression == 3)
      for (int i = 0; i < 3; ++i) le::AppendU32(s, masks[i]);
  }
  for (uint32_t c : palette) {
    s.push_back(static_cast<char>(Channel(c, 0)));
    s.push_back(static_cast<char>(Channel(c, 8)));
    s.push_back(static_cast<char>(Channel(c, 16)));
    // Colour table entries are blue, green, red and a zero byte; the core header's entries have
    // only the three colours.
    if (hs != 12) s.push_back(0);
  }
  // All that precedes the pixels is now in place, so its length is the pixel offset. A 40-byte
  // header with two colours gives 14 + 40 + 8 = 62.
  le::PutU32(reinterpret_cast<uint8_t*>(s.data()) + 10, static_cast<uint32_t>(s.size()));
  return s;
}

// Call it after the last pixel byte. The file size is at offset 2 and the image size at 20 within
// the info header, a field the 12-byte header lacks.
void FinishBmp(std::string& s, const TBmpOptions& o, size_t pixelStart) {
  le::PutU32(reinterpret_cast<uint8_t*>(s.data()) + 2, static_cast<uint32_t>(s.size()));
  if (o.HeaderSize != 12)
    le::PutU32(reinterpret_cast<uint8_t*>(s.data()) + 14 + 20,
               static_cast<uint32_t>(s.size() - pixelStart));
}

// BMP rows end on a multiple of four bytes, counted from the row's own start: three 24-bit pixels
// take 9 bytes and get 3 more.
void PadRow(std::string& s, size_t rowStart) {
  while ((s.size() - rowStart) % 4) s.push_back(0);
}

// Runs of one index, at most 255 long, each row closed by an end-of-line code.
void EncodeRle(std::string& s, const uint8_t* row, int32_t width, bool rle4) {
  int32_t x = 0;
  while (x < width) {
    // The 8-bit row 5, 5, 5, 7 becomes 03 05, 01 07 and the end-of-line code 00 00. The count is a
    // single byte, hence the limit of 255.
    int32_t n = 1;
    while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
    s.push_back(static_cast<char>(n));
    // A 4-bit run alternates between the two halves of this byte, so the index is put in both: 5
    // gives 0x55.
    s.push_back(static_cast<char>(rle4 ? (row[x] << 4) | row[x] : row[x]));
    x += n;
  }
  s.push_back(0);
  s.push_back(0);
}

struct TPngSink {
  std::string* out;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<TPngSink*>(png_get_io_ptr(png))->out->append(reinterpret_cast<char*>(data), n);
}
// Nothing is buffered, so there is nothing to do. It is passed all the same because libpng would
// otherwise use its own flush, which treats the sink as a FILE.
void PngFlush(png_structp) {}

}  // namespace

std::string WriteBmp(const TTestPicture& p, int bits, const TBmpOptions& o) {
  if (bits != 16 && bits != 24 && bits != 32) throw std::invalid_argument("bmp depth");
  uint32_t masks[4] = {o.Masks[0], o.Masks[1], o.Masks[2], o.Masks[3]};
  // Without colour masks from the caller the usual BMP layouts apply: 5 bits per channel at 16
  // bits, 8 per channel otherwise. The alpha mask stays as given.
  if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
    if (bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
  }
  const uint32_t compression = o.Compression == TBmpCompression::Bitfields ? 3 : 0;
  std::string s = BmpHeaders(p.Width, p.Height, bits, compression, {}, o, masks);
  const size_t start = s.size();
  // With the standard 32-bit layout the pixel is stored whole, so its alpha byte reaches the file
  // even when the alpha mask is zero.
  const bool rawAlpha =
      bits == 32 &&
      (compression == 0 || (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF));
  for (int32_t r = 0; r < p.Height; ++r) {
    // BMP stores the bottom row first unless the height is negative.
    const int32_t y = o.TopDown ? r : p.Height - 1 - r;
    const size_t rowStart = s.size();
    for (int32_t x = 0; x < p.Width; ++x) {
      const uint32_t c = p.At(x, y);
      if (bits == 24) {
        s.push_back(static_cast<char>(Channel(c, 0)));
        s.push_back(static_cast<char>(Channel(c, 8)));
        s.push_back(static_cast<char>(Channel(c, 16)));
        continue;
      }
      uint32_t v = ToField(Channel(c, 16), masks[0]) | ToField(Channel(c, 8), masks[1]) |
                   ToField(Channel(c, 0), masks[2]) | ToField(Channel(c, 24), masks[3]);
      if (rawAlpha) v = c;
      if (bits == 16)
        le::AppendU16(s, v);
      else
        le::AppendU32(s, v);
    }
    PadRow(s, rowStart);
  }
  FinishBmp(s, o, start);
  return s;
}

// indices holds one byte per pixel, row by row from the top, and must cover width times height.
std::string WriteIndexedBmp(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                            const std::vector<uint32_t>& palette, int bits, const TBmpOptions& o) {
  if (bits != 1 && bits != 4 && bits != 8) throw std::invalid_argument("bmp depth");
  const bool rle = o.Compression == TBmpCompression::Rle;
  if (rle && bits == 1) throw std::invalid_argument("no RLE for 1 bit");
  // In the header 1 stands for 8-bit run-length coding, 2 for the 4-bit kind and 0 for none.
  const uint32_t compression = rle ? (bits == 8 ? 1 : 2) : 0;
  const uint32_t masks[4] = {0, 0, 0, 0};
  std::string s = BmpHeaders(width, height, bits, compression, palette, o, masks);
  const size_t start = s.size();
  for (int32_t r = 0; r < height; ++r) {
    const int32_t y = o.TopDown ? r : height - 1 - r;
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * width;
    if (rle) {
      EncodeRle(s, row, width, bits == 4);
      continue;
    }
    const size_t rowStart = s.size();
    const int perByte = 8 / bits;
    for (int32_t x = 0; x < width; x += perByte) {
      uint8_t b = 0;
      for (int k = 0; k < perByte; ++k) {
        // The last byte of a row may reach past the width; the spare pixels are index 0.
        const uint8_t v = x + k < width ? row[x + k] : 0;
        // The leftmost pixel takes the highest bits: at 4 bits, indices 3 and 10 give 0x3A. Bits
        // of an index beyond the depth are cut off.
        b |= static_cast<uint8_t>((v & ((1 << bits) - 1)) << (8 - bits * (k + 1)));
      }
      s.push_back(static_cast<char>(b));
    }
    PadRow(s, rowStart);
  }
  if (rle) {
    // The end-of-bitmap code, which follows the last row's end-of-line code.
    s.push_back(0);
    s.push_back(1);
  }
  FinishBmp(s, o, start);
  return s;
}

std::string WritePng(const TTestPicture& p, const TPngOptions& o) {
  std::string out;
  TPngSink sink{&out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Built before setjmp: nothing below may need its destructor skipped.
  const int type = o.ColorType;
  const int depth = o.BitDepth;
  std::map<uint32_t, uint8_t> colours;
  std::vector<png_color> palette;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    for (uint32_t c : p.Pixels) {
      // Alpha is ignored, so pixels that differ only in it share one palette entry. Indices are
      // given in order of first appearance, which makes the first pixel's colour index 0.
      const uint32_t rgb = c & 0xFFFFFF;
      if (colours.count(rgb)) continue;
      const uint8_t i = static_cast<uint8_t>(colours.size());
      colours[rgb] = i;
      palette.push_back(png_color{Channel(c, 16), Channel(c, 8), Channel(c, 0)});
    }
    // The index wraps after 256 colours, but the palette has then outgrown every depth up to 8 and
    // is refused here.
    if (palette.size() > (1u << depth)) throw std::invalid_argument("too many colours");
  }
  // Samples per pixel by PNG colour type: grey and palette 1, grey with alpha 2, RGB 3, RGBA 4.
  const int samples = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
  const int bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<uint8_t> bytes;
  for (uint32_t c : p.Pixels) {
    const uint8_t r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0), a = Channel(c, 24);
    uint8_t v[4];
    switch (type) {
      case 0:
        // Grey types take the blue channel as the grey value, without weighing the colours.
        v[0] = b;
        break;
      case 3:
        v[0] = colours[c & 0xFFFFFF];
        break;
      case 4:
        v[0] = b, v[1] = a;
        break;
      case 2:
        v[0] = r, v[1] = g, v[2] = b;
        break;
      default:
        v[0] = r, v[1] = g, v[2] = b, v[3] = a;
        break;
    }
    for (int i = 0; i < samples; ++i) {
      if (depth == 16) {
        // The byte doubled is the value times 257, so 0xFF becomes 0xFFFF and both ends of the
        // range are kept.
        bytes.push_back(v[i]);
        bytes.push_back(v[i]);
      } else if (depth < 8 && type == 0) {
        // Low depths keep the top bits, still one byte per pixel: at 2 bits, 0xFF becomes 3.
        bytes.push_back(static_cast<uint8_t>(v[i] >> (8 - depth)));
      } else {
        bytes.push_back(v[i]);
      }
    }
  }
  std::vector<png_bytep> rows(p.Height);
  const size_t rowBytes = static_cast<size_t>(p.Width) * samples * bytesPerSample;
  // These pointers lead into bytes, which must not grow from here on.
  for (int32_t y = 0; y < p.Height; ++y) rows[y] = bytes.data() + rowBytes * y;
  // The first pixel's colour is the transparent one: as palette entry 0 with alpha 0, or as a
  // colour key scaled just like the samples so that it matches them.
  png_byte transAlpha[1] = {0};
  png_color_16 transColour{};
  if (!p.Pixels.empty()) {
    const uint32_t c = p.Pixels[0];
    const int scale = depth == 16 ? 257 : 1;
    transColour.red = static_cast<png_uint_16>(Channel(c, 16) * scale);
    transColour.green = static_cast<png_uint_16>(Channel(c, 8) * scale);
    transColour.blue = static_cast<png_uint_16>(Channel(c, 0) * scale);
    transColour.gray =
        static_cast<png_uint_16>(depth < 8 ? Channel(c, 0) >> (8 - depth) : Channel(c, 0) * scale);
  }
  // An error inside libpng jumps back here, where the structs are freed and the failure becomes a
  // C++ exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png writer failed");
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, p.Width, p.Height, depth, type,
               o.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == 3) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (o.Transparency) {
    if (type == 3)
      png_set_tRNS(png, info, transAlpha, 1, nullptr);
    else if (type == 0 || type == 2)
      png_set_tRNS(png, info, nullptr, 0, &transColour);
  }
  png_write_info(png, info);
  // Has libpng pack the one-byte samples into the file's bits.
  if (depth < 8) png_set_packing(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string WriteJpeg(const TTestPicture& p, const TJpegOptions& o) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and may replace it as it grows, so buffer and size are read
  // only after the compression is finished. Releasing it falls to this function.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = p.Width;
  info.image_height = p.Height;
  info.input_components = o.Grey ? 1 : 4;
  info.in_color_space = o.Grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, o.Quality, TRUE);
  if (o.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(p.Width) * 4);
  while (info.next_scanline < info.image_height) {
    const int32_t y = static_cast<int32_t>(info.next_scanline);
    for (int32_t x = 0; x < p.Width; ++x) {
      const uint32_t c = p.At(x, y);
      if (o.Grey) {
        row[x] = Channel(c, 0);
      } else {
        // Shifts of 0, 8, 16 and 24 give blue, green, red and alpha, the order named by
        // JCS_EXT_BGRA.
        for (int k = 0; k < 4; ++k) row[4 * x + k] = Channel(c, 8 * k);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  if (!o.ExifThumbnail.empty()) {
    // A little-endian TIFF header and the thumbnail, enough for a reader that skips
    // the segment by its length.
    std::string body = std::string("Exif\0\0II*\0\x08\0\0\0", 14) + o.ExifThumbnail;
    // The segment length is a 16-bit field that counts its own two bytes, so the thumbnail can
    // have at most 65519 bytes after the 14-byte prefix.
    if (body.size() + 2 > 0xFFFF) throw std::invalid_argument("thumbnail too large");
    std::string app1 = "\xFF\xE1";
    // The length is stored high byte first: a 100-byte thumbnail gives 14 + 100 + 2 = 116, or 00
    // 74.
    app1.push_back(static_cast<char>((body.size() + 2) >> 8));
    app1.push_back(static_cast<char>((body.size() + 2) & 0xFF));
    // Goes right after the two-byte start-of-image marker, ahead of the segments the library
    // wrote.
    out.insert(2, app1 + body);
  }
  return out;
}

}  // namespace vek::tools
