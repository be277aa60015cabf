// Writers of animation files (".b": "abmp11", "abmp10", "ABMP7") for tests, the fuzz
// seeds and sample content. Every count, size and tag can be overridden so that tests
// can write damaged files too.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::tools {

// One 57-byte key.
struct TAnimKey {
  int32_t time = 0;
  uint8_t drawType = 0;
  uint8_t blend = 0;
  uint8_t image = 0;
  std::array<int16_t, 4> src{};
  std::array<int16_t, 4> srcReserved{};
  std::array<int16_t, 4> dest{};
  int16_t depth = 0;
  int16_t user = 0;
  uint32_t addColor = 0;
  uint32_t tint = 0xFFFFFF;
  uint8_t alpha = 255;
  uint8_t srcCurve = 0;
  uint8_t destCurve = 0;
  uint8_t colorTween = 0;
  uint8_t command = 0;
  std::array<uint8_t, 4> param{};
  // The bytes at offsets 7, 46, 47, 49 and 50.
  std::array<uint8_t, 5> reserved{};
};

struct TAnimLayer {
  std::string name = "NoName";
  bool withMode = true;  // "ablayer11" carries the mode, "ablayer10" does not
  uint8_t mode = 0;
  std::vector<TAnimKey> keys;
  std::optional<std::string> tag;       // instead of "ablayer10"/"ablayer11"
  std::optional<uint8_t> declaredKeys;  // instead of keys.size()
};

struct TAnimMotion {
  std::string name = "NoName";
  std::vector<TAnimLayer> layers;
  std::optional<uint8_t> declaredLayers;
};

// An embedded file: pictures 0 BMP, 1 JPEG, 2/3 PNG; sounds 0 WAV, 1 Ogg.
struct TAnimEmbedded {
  std::string name;
  uint8_t type = 2;
  std::string bytes;
  std::optional<int32_t> declaredSize;
};

struct TAnimFile {
  std::string tag = "abmp11";  // "abmp11" or "abmp10"
  std::string dataName = "NoName";
  int32_t width = 0;
  int32_t height = 0;
  std::vector<TAnimMotion> motions;
  std::vector<TAnimEmbedded> images;
  std::vector<TAnimEmbedded> sounds;
  std::optional<int32_t> declaredDataSize;  // of the packed data block
  std::optional<std::string> dataBlock;     // packed instead of the one made of the motions
  bool omitSoundChunk = false;
};

std::string WriteAnimation(const TAnimFile& file);
// The unpacked content of the data chunk.
std::string AnimationDataBlock(const TAnimFile& file);

// "ABMP7"

struct TAbmp7Cell {
  int32_t time = 0;
  std::array<int16_t, 4> src{};
  std::array<int16_t, 4> dest{};
  int16_t depth = 0;
  uint32_t color = 0;
  uint8_t type = 0;
  uint8_t srcCurve = 0;
  uint8_t destCurve = 0;
  uint8_t colorTween = 0;
  uint8_t command = 0;
  uint8_t param = 0;
};

struct TAbmp7Layer {
  std::string name;
  std::array<TAbmp7Cell, 32> cells{};
};

struct TAbmp7Motion {
  std::string name;
  std::vector<TAbmp7Layer> layers;
  std::optional<int32_t> declaredLayers;
};

struct TAbmp7File {
  std::vector<TAbmp7Motion> motions;
  uint8_t imageType = 2;
  std::string image;                  // the complete picture file, or empty
  std::vector<TAnimEmbedded> sounds;  // Ogg files
  std::optional<int32_t> declaredImageSize;
  std::optional<std::string> block;  // packed instead of the one made of the motions
};

std::string WriteAbmp7(const TAbmp7File& file);
// The unpacked motion block.
std::string Abmp7Block(const TAbmp7File& file);

// A RIFF WAVE file of 44100 Hz 16-bit stereo samples.
std::string WriteWav(const std::vector<int16_t>& interleaved);

}  // namespace vek::tools
