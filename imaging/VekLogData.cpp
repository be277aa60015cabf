#include "imaging/VekLogData.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "platform/LittleEndian.h"

namespace vek {

namespace {

// Offsets of the characters of a Shift-JIS text, so that brackets are found only where a
// character starts.
std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += SjisCharLen(text, i)) starts.push_back(i);
  return starts;
}

}  // namespace

void TVekLogData::Clear() {
  // Swapped out rather than assigned over: an assigned empty text keeps its buffer, and a
  // cleared log would go on holding its pages' memory. Slots already as new are passed
  // over: a log cleared often holds few pages.
  static const size_t inlineCapacity = std::string().capacity();
  const auto asNew = [](const std::string& s) {
    return s.empty() && s.capacity() == inlineCapacity;
  };
  for (TEntry& e : entries_) {
    if (asNew(e.Text) && asNew(e.Speaker) && asNew(e.Voice) && e.VoiceStart == 0 &&
        e.SkipSilence == 0 && e.Volume == 255)
      continue;
    TEntry cleared;
    std::swap(e, cleared);
  }
  count_ = 0;
}

void TVekLogData::Add(std::string_view text, std::string_view speaker, std::string_view voice,
                      int32_t voiceStart, int32_t skipSilence, int32_t volume) {
  if (text.empty()) return;
  TEntry& e = entries_[static_cast<size_t>(writeIndex_)];
  e.Speaker = speaker;
  e.Text = StripLineBreaks(text);
  e.Voice = voice;
  e.VoiceStart = voiceStart;
  e.SkipSilence = skipSilence;
  e.Volume = static_cast<uint8_t>(std::clamp(volume, 0, 255));
  writeIndex_ = (writeIndex_ + 1) % kCapacity;
  count_ = std::min(count_ + 1, kCapacity);
}

int32_t TVekLogData::IndexOfAge(int32_t age) const {
  if (age < 0 || age >= count_) return -1;
  return ((writeIndex_ - 1 - age) % kCapacity + kCapacity) % kCapacity;
}

const TVekLogData::TEntry* TVekLogData::EntryOfAge(int32_t age) const {
  const int32_t i = IndexOfAge(age);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)];
}

std::string TVekLogData::GetName(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->Speaker : std::string();
}

std::string TVekLogData::GetText(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->Text : std::string();
}

std::string TVekLogData::GetVoice(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->Voice : std::string();
}

int32_t TVekLogData::GetVoiceStart(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->VoiceStart : 0;
}

int32_t TVekLogData::GetVoiceSkipSilence(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->SkipSilence : 0;
}

int32_t TVekLogData::GetVoiceVolume(int32_t age) const {
  const TEntry* e = EntryOfAge(age);
  return e ? e->Volume : 0;
}

std::string TVekLogData::GetPlainText(int32_t age) const {
  const std::string text = GetText(age);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '[') {
      const size_t n = SjisCharLen(text, i);
      out.append(text, i, n);
      i += n;
      continue;
    }
    // A code runs to the next "]", or to the end when it is never closed.
    size_t end = i + 1;
    while (end < text.size() && text[end] != ']') end += SjisCharLen(text, end);
    const size_t contentEnd = std::min(end, text.size());
    const std::string code =
        SjisLowerCase(std::string_view(text).substr(i + 1, contentEnd - i - 1));
    i = std::min(end + 1, text.size());
    const TStringList items = SplitLine(",", code, false, false, 0);
    if (items.Empty()) continue;
    const std::string& word = items[0];
    if (word == "lim" && items.Count() == 3)
      out += MBCopy(items[2], 1, StrToIntDef(items[1], 0));
    else if ((word == "pc" || word == "pr") && items.Count() == 2)
      out += items[1];
    else if (word == "rb" && items.Count() == 3)
      out += items[1];
  }
  return out;
}

void TVekLogData::SaveToStream(TStream& stream) const {
  // The ring's fields, six to an entry, are put together and written in one piece.
  std::string out;
  const auto putI32 = [&out](int32_t v) {
    uint8_t b[4];
    le::PutI32(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  };
  const auto putText = [&out](std::string_view text) {
    // As WriteStreamString writes it.
    const std::string_view cut = CutText(text, 0xFFFF);
    uint8_t b[2];
    le::PutU16(b, static_cast<uint16_t>(cut.size()));
    out.append(reinterpret_cast<const char*>(b), sizeof b);
    out.append(cut);
  };
  putI32(count_);
  putI32(writeIndex_);
  for (const TEntry& e : entries_) {
    putText(e.Speaker);
    putText(e.Text);
    putText(e.Voice);
    putI32(e.SkipSilence);
    putI32(e.VoiceStart);
    out += static_cast<char>(e.Volume);
  }
  stream.WriteBuffer(out.data(), out.size());
}

void TVekLogData::LoadFromStream(TStream& stream) {
  const int32_t count = stream.ReadI32();
  const int32_t writeIndex = stream.ReadI32();
  auto entries = std::make_unique<std::array<TEntry, kCapacity>>();
  for (TEntry& e : *entries) {
    e.Speaker = ReadStreamString(stream);
    e.Text = ReadStreamString(stream);
    e.Voice = ReadStreamString(stream);
    e.SkipSilence = stream.ReadI32();
    e.VoiceStart = stream.ReadI32();
    e.Volume = stream.ReadU8();
  }
  entries_ = std::move(*entries);
  // A damaged save must not point outside the ring.
  count_ = std::clamp(count, 0, kCapacity);
  writeIndex_ = (writeIndex % kCapacity + kCapacity) % kCapacity;
}

int32_t TVekLogData::FindActorIndex(std::string_view speaker) {
  const auto& lists = Settings().ActLists;
  for (size_t i = 0; i < lists.size() && i < 32; ++i)
    for (const std::string& name : lists[i])
      if (name == "*" || SameText(speaker, name)) return static_cast<int32_t>(i);
  return 31;
}

std::string TVekLogData::StripLineBreaks(std::string_view text) {
  std::vector<size_t> starts = CharStarts(text);
  while (starts.size() > 1 && text.substr(starts.back()) == "]") {
    size_t open = starts.size() - 1;
    while (open > 0 && text.substr(starts[open - 1], 1) != "[") --open;
    if (open == 0) break;
    const size_t at = starts[open - 1];  // the "["
    if (at + 1 >= text.size() || text[at + 1] != 'n') break;
    text = text.substr(0, at);
    starts.resize(open - 1);
  }
  return std::string(text);
}

}  // namespace vek
