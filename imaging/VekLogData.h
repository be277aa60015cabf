// The pages the player has read: a ring of the newest 256, each with its speaker, its
// text (message codes included), its voice and the voice's playback values. Pages are
// addressed by age, 0 being the newest. The unit also tells which actor a speaker is.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

class TSerializer;
class TStream;

class TVekLogData {
 public:
  static constexpr int32_t kCapacity = 256;

  struct TEntry {
    std::string Speaker;
    std::string Text;
    std::string Voice;
    int32_t VoiceStart = 0;   // ms
    int32_t SkipSilence = 0;  // silence-skip threshold
    uint8_t Volume = 255;
  };

  // Every slot emptied and the count 0; the write index stays.
  void Clear();
  // Nothing for an empty text. The text is kept without its trailing line-feed codes;
  // the volume is held to 0..255. The 257th page replaces the oldest.
  void Add(std::string_view text, std::string_view speaker, std::string_view voice,
           int32_t voiceStart, int32_t skipSilence, int32_t volume);

  int32_t Count() const { return count_; }
  int32_t WriteIndex() const { return writeIndex_; }
  // The slot of the page of that age, -1 when there is none.
  int32_t IndexOfAge(int32_t age) const;
  // Empty texts and 0 when there is no page of that age.
  std::string GetName(int32_t age) const;
  std::string GetText(int32_t age) const;
  std::string GetVoice(int32_t age) const;
  int32_t GetVoiceStart(int32_t age) const;
  int32_t GetVoiceSkipSilence(int32_t age) const;
  int32_t GetVoiceVolume(int32_t age) const;
  // The page's text without codes, for save headers: the texts that lim, pc, pr and rb
  // show are kept, lower-cased as the codes are.
  std::string GetPlainText(int32_t age) const;

  // Count, write index, then all 256 slots in slot order. Loading holds a count and an
  // index from the stream to the ring; a stream that ends early throws EStreamError and
  // leaves the ring as it was.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

  // The first of the 32 actor lists of the settings that names the speaker (ignoring
  // case) or holds "*"; 31 when none does.
  static int32_t FindActorIndex(std::string_view speaker);
  // The text without the line-feed codes ([n], [nn], [np], [nnp]...) that end it.
  static std::string StripLineBreaks(std::string_view text);

  const TEntry& Slot(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  const TEntry* EntryOfAge(int32_t age) const;
  static void SerializeRing(TSerializer& io, int32_t& count, int32_t& writeIndex,
                            std::array<TEntry, kCapacity>& entries);

  std::array<TEntry, kCapacity> entries_;
  int32_t count_ = 0;
  int32_t writeIndex_ = 0;
};

}  // namespace vek
