/*
 * Serialises the structs of a described animation into bytes, front to back, through one
 * append-only buffer. An inner block with the motions is built first and wrapped by Pack, because
 * the outer file stores the packed length ahead of the packed bytes; pictures and sounds follow
 * unpacked. WriteAnimation and WriteAbmp7 share that scheme but differ in headers, name fields and
 * counts. A declared value replaces just the number written, never the data after it, so a
 * mismatch reaches the output as given. WriteWav stands apart and uses nothing but the buffer.
 */
#include "tools/lib/AnimationWriter.h"

#include <algorithm>

namespace vek::tools {

namespace {

// Little-endian output written byte by byte, independent of the engine's readers.
class TOut {
 public:
  void U8(uint8_t v) { s_.push_back(static_cast<char>(v)); }
  // The comma operator fixes the order, low byte first: 0x1234 goes out as 34 12.
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const std::string& b) { s_ += b; }
  // Cuts or pads to exactly size bytes: "abmp11" becomes six characters and ten zeros. A tag that
  // fills the field has no terminating zero.
  void Tag(const std::string& tag, size_t size = 16) {
    std::string field = tag.substr(0, size);
    field.resize(size, '\0');
    s_ += field;
  }
  void StreamString(const std::string& text) {
    U16(static_cast<uint16_t>(text.size()));
    s_ += text;
  }
  // A length byte and up to 31 characters in 32 bytes.
  void ShortName(const std::string& text) {
    // Capping at 31 keeps the field at 32 bytes for long names, so what follows stays at its fixed
    // offset.
    const size_t n = std::min<size_t>(text.size(), 31);
    U8(static_cast<uint8_t>(n));
    std::string field = text.substr(0, n);
    field.resize(31, '\0');
    s_ += field;
  }
  std::string& Str() { return s_; }

 private:
  std::string s_;
};

// The order of the calls is the layout, and the reserved bytes hold the gaps at offsets 7, 46, 47,
// 49 and 50. Alpha lands at 44, the source curve at 45 and the destination curve at 48.
void WriteKey(TOut& o, const TAnimKey& k) {
  o.I32(k.time);
  o.U8(k.drawType);
  o.U8(k.blend);
  o.U8(k.image);
  o.U8(k.reserved[0]);
  for (int16_t v : k.src) o.I16(v);
  for (int16_t v : k.srcReserved) o.I16(v);
  for (int16_t v : k.dest) o.I16(v);
  o.I16(k.depth);
  o.I16(k.user);
  o.U32(k.addColor);
  o.U32(k.tint);
  o.U8(k.alpha);
  o.U8(k.srcCurve);
  o.U8(k.reserved[1]);
  o.U8(k.reserved[2]);
  o.U8(k.destCurve);
  o.U8(k.reserved[3]);
  o.U8(k.reserved[4]);
  o.U8(k.colorTween);
  o.U8(k.command);
  for (uint8_t p : k.param) o.U8(p);
}

// A cell takes 4 + 8 + 8 + 2 + 4 + 6 = 32 bytes, with no reserved bytes between the fields.
void WriteCell(TOut& o, const TAbmp7Cell& c) {
  o.I32(c.time);
  for (int16_t v : c.src) o.I16(v);
  for (int16_t v : c.dest) o.I16(v);
  o.I16(c.depth);
  o.U32(c.color);
  o.U8(c.type);
  o.U8(c.srcCurve);
  o.U8(c.destCurve);
  o.U8(c.colorTween);
  o.U8(c.command);
  o.U8(c.param);
}

// A byte-pair container whose blocks hold only literals: quick to write for any size, and
// independent of the engine's encoder.
std::string Pack(const std::string& plain) {
  // Each block costs five bytes on top of its data. 10000 bytes make blocks of 8192 and 1808, so
  // the result is 12 + 2 * 5 + 10000 = 10022 bytes. Empty input gives the 12-byte header alone.
  constexpr size_t kBlock = 8192;
  TOut o;
  o.U32(0xFF435031u);
  o.U32(1);  // 16-bit block lengths
  o.U32(static_cast<uint32_t>(plain.size()));
  for (size_t at = 0; at < plain.size(); at += kBlock) {
    const size_t n = std::min(kBlock, plain.size() - at);
    // Values 0-127 literal, an entry for 128 that is itself, then 129-255 literal.
    o.U8(255);
    o.U8(128);
    o.U8(254);
    o.U16(static_cast<uint16_t>(n));
    o.Bytes(plain.substr(at, n));
  }
  return o.Str();
}

void WriteEmbedded(TOut& o, const char* tag, const TAnimEmbedded& e) {
  o.Tag(tag);
  o.StreamString(e.name);
  o.U8(e.type);
  o.I32(e.declaredSize.value_or(static_cast<int32_t>(e.bytes.size())));
  o.Bytes(e.bytes);
}

}  // namespace

// Motions, layers and keys nest, each level preceded by a one-byte count, so a list can declare up
// to 255 items.
std::string AnimationDataBlock(const TAnimFile& file) {
  TOut data;
  data.StreamString(file.dataName);
  data.I32(file.width);
  data.I32(file.height);
  data.U8(static_cast<uint8_t>(file.motions.size()));
  for (const TAnimMotion& m : file.motions) {
    data.Tag("abmotion10");
    data.StreamString(m.name);
    data.U8(m.declaredLayers.value_or(static_cast<uint8_t>(m.layers.size())));
    for (const TAnimLayer& l : m.layers) {
      data.Tag(l.tag.value_or(l.withMode ? "ablayer11" : "ablayer10"));
      data.StreamString(l.name);
      data.U8(l.declaredKeys.value_or(static_cast<uint8_t>(l.keys.size())));
      // The mode byte follows withMode and not the tag, so replacing the tag leaves the layout
      // unchanged.
      if (l.withMode) data.U8(l.mode);
      for (const TAnimKey& k : l.keys) WriteKey(data, k);
    }
  }
  return data.Str();
}

std::string WriteAnimation(const TAnimFile& file) {
  // A supplied data block still goes through Pack; it replaces the content, not the container.
  const std::string packed = Pack(file.dataBlock ? *file.dataBlock : AnimationDataBlock(file));
  TOut o;
  o.Tag(file.tag);
  o.Tag("abdata10");
  o.I32(file.declaredDataSize.value_or(static_cast<int32_t>(packed.size())));
  o.Bytes(packed);
  o.Tag("abimage10");
  o.U8(static_cast<uint8_t>(file.images.size()));
  for (const TAnimEmbedded& e : file.images) WriteEmbedded(o, "abimgdat10", e);
  // Omitting the chunk ends the file after the pictures, which differs from an empty sound list:
  // that still writes the tag and a zero count.
  if (!file.omitSoundChunk) {
    o.Tag("absound10");
    o.U8(static_cast<uint8_t>(file.sounds.size()));
    for (const TAnimEmbedded& e : file.sounds) WriteEmbedded(o, "absnddat10", e);
  }
  return o.Str();
}

// No cell count is stored because a layer has a fixed 32 cells: 32 name bytes plus 32 * 32 make
// 1056 bytes. The number of motions is in the file header instead.
std::string Abmp7Block(const TAbmp7File& file) {
  TOut block;
  for (const TAbmp7Motion& m : file.motions) {
    block.ShortName(m.name);
    block.I32(m.declaredLayers.value_or(static_cast<int32_t>(m.layers.size())));
    for (const TAbmp7Layer& l : m.layers) {
      block.ShortName(l.name);
      for (const TAbmp7Cell& c : l.cells) WriteCell(block, c);
    }
  }
  return block.Str();
}

std::string WriteAbmp7(const TAbmp7File& file) {
  const std::string packed = Pack(file.block ? *file.block : Abmp7Block(file));
  TOut o;
  o.Tag("ABMP7", 8);
  o.U8(static_cast<uint8_t>(file.motions.size()));
  o.U8(0);
  o.U8(file.imageType);
  o.U8(static_cast<uint8_t>(file.sounds.size()));
  o.I32(static_cast<int32_t>(packed.size()));
  o.Bytes(packed);
  o.I32(file.declaredImageSize.value_or(static_cast<int32_t>(file.image.size())));
  o.Bytes(file.image);
  // Sounds here have a fixed-width name and no type byte, so WriteEmbedded does not fit.
  for (const TAnimEmbedded& s : file.sounds) {
    o.ShortName(s.name);
    o.I32(s.declaredSize.value_or(static_cast<int32_t>(s.bytes.size())));
    o.Bytes(s.bytes);
  }
  return o.Str();
}

std::string WriteWav(const std::vector<int16_t>& interleaved) {
  const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
  TOut o;
  o.Bytes("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. One stereo frame has 4 data bytes, so 40 is written and the file
  // is 48 bytes long.
  o.U32(36 + bytes);
  o.Bytes("WAVE");
  o.Bytes("fmt ");
  o.U32(16);
  o.U16(1);
  o.U16(2);
  o.U32(44100);
  // Bytes per second: two channels of two bytes make the 4-byte frame written next.
  o.U32(44100 * 4);
  o.U16(4);
  o.U16(16);
  o.Bytes("data");
  o.U32(bytes);
  for (int16_t v : interleaved) o.I16(v);
  return o.Str();
}

}  // namespace vek::tools
