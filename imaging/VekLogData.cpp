/*
 * Holds the pages read so far in a ring of 256 slots and turns an age into a slot for the getters.
 * Add writes at the write index and moves it on, so a page keeps its slot while its age grows with
 * each later page. The getters go through EntryOfAge, which gives null for an age outside the
 * count, and answer with an empty text or 0 then. Saving and loading share SerializeRing, which
 * fixes the order of the stream.
 */
#include "imaging/VekLogData.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"

namespace vek {

namespace {

// Offsets of the characters of a Shift-JIS text, so that brackets are found only where a
// character starts.
std::vector<size_t> CharStarts(std::string_view text) {
  // The second byte of a two-byte character can equal a bracket: the long vowel mark is 81 5B, and
  // 5B is "[". Stepping by character length keeps such a byte out of the list.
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
    // The old texts move into cleared and are freed at the end of each turn.
    TEntry cleared;
    std::swap(e, cleared);
  }
  count_ = 0;
}

void TVekLogData::Add(std::string_view text, std::string_view speaker, std::string_view voice,
                      int32_t voiceStart, int32_t skipSilence, int32_t volume) {
  if (text.empty()) return;
  // Once the ring is full, this slot holds the oldest page.
  TEntry& e = entries_[static_cast<size_t>(writeIndex_)];
  e.Speaker = speaker;
  e.Text = StripLineBreaks(text);
  e.Voice = voice;
  e.VoiceStart = voiceStart;
  e.SkipSilence = skipSilence;
  // Clamped before narrowing: 300 cast directly to a byte would become 44.
  e.Volume = static_cast<uint8_t>(std::clamp(volume, 0, 255));
  // The index wraps from 255 to 0, while the count stops at 256.
  writeIndex_ = (writeIndex_ + 1) % kCapacity;
  count_ = std::min(count_ + 1, kCapacity);
}

int32_t TVekLogData::IndexOfAge(int32_t age) const {
  if (age < 0 || age >= count_) return -1;
  // The newest page lies one before the write index. The remainder can be negative, so the
  // capacity is added and taken off again: write index 2 and age 4 give -3, then slot 253.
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
    // The scan moves by whole characters, so its last step may pass the end; min keeps the
    // substring inside the text.
    const size_t contentEnd = std::min(end, text.size());
    const std::string code =
        SjisLowerCase(std::string_view(text).substr(i + 1, contentEnd - i - 1));
    i = std::min(end + 1, text.size());
    const TStringList items = SplitLine(",", code, false, false, 0);
    if (items.Empty()) continue;
    const std::string& word = items[0];
    // The item count must match exactly, or the code adds nothing; codes with other words vanish
    // from the text too.
    if (word == "lim" && items.Count() == 3)
      out += MBCopy(items[2], 1, StrToIntDef(items[1], 0));
    else if ((word == "pc" || word == "pr") && items.Count() == 2)
      out += items[1];
    else if (word == "rb" && items.Count() == 3)
      out += items[1];
  }
  return out;
}

// One routine for both directions, so a field added here is written and read at the same place.
// The stream has SkipSilence before VoiceStart, the reverse of TEntry; reordering the calls would
// misread existing saves.
void TVekLogData::SerializeRing(TSerializer& io, int32_t& count, int32_t& writeIndex,
                                std::array<TEntry, kCapacity>& entries) {
  io.Field(count);
  io.Field(writeIndex);
  for (TEntry& e : entries) {
    io.StreamString(e.Speaker);
    io.StreamString(e.Text);
    io.StreamString(e.Voice);
    io.Field(e.SkipSilence);
    io.Field(e.VoiceStart);
    io.Field(e.Volume);
  }
}

void TVekLogData::SaveToStream(TStream& stream) const {
  // Put together in memory and written in one piece; saving changes none of the fields.
  auto* self = const_cast<TVekLogData*>(this);
  TMemoryStream out;
  TSerializer io(out, TSerializer::TDirection::Save);
  SerializeRing(io, self->count_, self->writeIndex_, self->entries_);
  stream.WriteBuffer(out.Memory(), out.Data().size());
}

void TVekLogData::LoadFromStream(TStream& stream) {
  int32_t count = 0, writeIndex = 0;
  // Read into a separate ring, on the heap because 256 entries are large for the stack. The
  // members are assigned after the Ok test, which is what leaves the old ring whole on a short
  // stream.
  auto entries = std::make_unique<std::array<TEntry, kCapacity>>();
  TSerializer io(stream, TSerializer::TDirection::Load);
  SerializeRing(io, count, writeIndex, *entries);
  if (!io.Ok()) throw EStreamError("stream read error");
  entries_ = std::move(*entries);
  // A damaged save must not point outside the ring.
  count_ = std::clamp(count, 0, kCapacity);
  // A negative index wraps as well: -1 becomes 255.
  writeIndex_ = (writeIndex % kCapacity + kCapacity) % kCapacity;
}

// List order decides: a "*" in an earlier list wins over the exact name in a later one. A result
// of 31 can be a real match in the last list or no match.
int32_t TVekLogData::FindActorIndex(std::string_view speaker) {
  const auto& lists = Settings().ActLists;
  for (size_t i = 0; i < lists.size() && i < 32; ++i)
    for (const std::string& name : lists[i])
      if (name == "*" || SameText(speaker, name)) return static_cast<int32_t>(i);
  return 31;
}

std::string TVekLogData::StripLineBreaks(std::string_view text) {
  std::vector<size_t> starts = CharStarts(text);
  // Each turn takes one code off the end: "Hi[n][np]" becomes "Hi[n]", then "Hi". A closing
  // bracket whose code starts with another letter ends the loop, so line feeds before it stay.
  while (starts.size() > 1 && text.substr(starts.back()) == "]") {
    size_t open = starts.size() - 1;
    while (open > 0 && text.substr(starts[open - 1], 1) != "[") --open;
    // open counts characters up to and including the "[", so 0 means that none was found.
    if (open == 0) break;
    const size_t at = starts[open - 1];  // the "["
    if (at + 1 >= text.size() || text[at + 1] != 'n') break;
    text = text.substr(0, at);
    // Dropping the starts from the "[" onwards keeps the list in step with the shortened text.
    starts.resize(open - 1);
  }
  return std::string(text);
}

}  // namespace vek
