// A saved game on disk: a checksummed container of a 1024-byte header (magic,
// flags, time stamp, four titles, a text excerpt), an optional 5-5-5 thumbnail and
// the engine state as an opaque body, byte-pair coded and scrambled.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

class TARGB8888;

class TVekSaveData {
 public:
  static constexpr size_t kHeaderSize = 1024;
  static constexpr std::string_view kMagic = "VEKSAVEDATA1";
  static constexpr int kExcerptChars = 30;
  // Header offsets.
  static constexpr size_t kScrambledAt = 16, kCompressedAt = 17, kTimeAt = 18, kTitlesAt = 26,
                          kExcerptAt = 538;

  explicit TVekSaveData(int32_t key);
  ~TVekSaveData();
  TVekSaveData(const TVekSaveData&) = delete;
  TVekSaveData& operator=(const TVekSaveData&) = delete;

  void Clear();
  // Titles are cut to 127 bytes and the excerpt to its first 30 characters, both on a
  // character boundary. timeStamp: days since 30 December 1899, local time.
  void SetHeader(std::string_view title0, std::string_view title1, std::string_view title2,
                 std::string_view title3, std::string_view excerpt, double timeStamp);
  void SetThumbnail(const TARGB8888* image);  // null: no thumbnail
  void SetBody(const TStream& body);

  [[nodiscard]] bool SaveToStream(TStream* stream, bool scramble, bool compress);
  // Writes through a temporary file renamed over the old one: a failed write keeps it.
  // False, the file named in the error log, when it is not written.
  [[nodiscard]] bool SaveToFile(std::string_view path, bool scramble, bool compress);
  // The whole file is checked (container, header magic, every size, the body's coding)
  // before anything is kept; on false the object is empty.
  [[nodiscard]] bool LoadFromStream(TStream* stream, bool wantHeader, bool wantThumbnail,
                                    bool wantBody);
  [[nodiscard]] bool LoadFromFile(std::string_view path, bool wantHeader, bool wantThumbnail,
                                  bool wantBody);

  const std::array<uint8_t, kHeaderSize>& Header() const { return header_; }
  std::string Title(int index) const;  // 0..3
  std::string Excerpt() const;
  double TimeStamp() const;
  bool Scrambled() const { return header_[kScrambledAt] != 0; }
  bool Compressed() const { return header_[kCompressedAt] != 0; }
  const TARGB8888* Thumbnail() const { return thumbnail_.get(); }
  TMemoryStream* Body() const { return body_.get(); }

 private:
  std::array<uint8_t, kHeaderSize> header_{};
  std::unique_ptr<TARGB8888> thumbnail_;
  std::unique_ptr<TMemoryStream> body_;
  uint32_t key_;
};

// A 16-bit bottom-up bitmap file with 5 bits per colour channel.
std::string WriteBitmap555(const TARGB8888& image);

}  // namespace vek
