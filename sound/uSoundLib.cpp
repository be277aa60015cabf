/*
 * Plays the game's sound in two ways behind one front end. Streamed tracks are decoded, mixed and
 * written half by half into a single looping wave on the device's last channel, while effects each
 * hold a whole wave on one of the other channels. Both keep a record per track or slot for saving.
 * While deferred loading is on, load, play, stop and volume calls on tracks and slots are stored
 * as requests; ApplyDeferred replays them and must run once the setting is off, or they would only
 * be stored again.
 */
#include "sound/uSoundLib.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "platform/Clock.h"
#include "platform/Sjis.h"
#include "sound/OggDdsdLib.h"

namespace vek {
namespace {

constexpr int32_t kMinStreamLength = 0x4000;

bool Deferred() {
  return Settings().DeferredLoading != 0;
}

// Maps the 0 to 255 scale of the records to the decoders' factor: 255 gives 1.0 and 51 gives 0.2.
float Unit(int32_t value) {
  return static_cast<float>(value) / 255.0f;
}

float Seconds(int32_t ms) {
  return static_cast<float>(ms) / 1000.0f;
}

template <size_t N>
std::array<float, N> Units(const std::array<int32_t, N>& values) {
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = Unit(values[i]);
  return out;
}

}  // namespace

// ---- the saved record ----

void TStreamTrackState::Serialize(TSerializer& io) {
  // The order of these calls is the layout of the saved record, so moving, adding or resizing one
  // makes existing saves unreadable.
  io.FixedText(fileName, kFixedTextSize, TSerializer::TCut::Bytes);
  io.Field(volume);
  io.Field(fadeTime);
  io.Field(silenceThreshold);
  io.Field(seekPosition);
  io.Field(state);
  io.Fields(bandGains);
  io.Field(category);
  io.Field(option);
  io.Field(position);
  io.Padding(8);
}

void TStreamTrackState::Write(TStream& stream) const {
  SaveRecord(*this, stream);
}

void TStreamTrackState::Read(TStream& stream) {
  // Reads into a temporary, so a short stream throws and leaves this record as it was.
  TStreamTrackState record;
  if (!LoadRecord(record, stream)) throw EStreamError("stream read error");
  *this = record;
}

// ---- creation and the stream ----

TSSound::TSSound(TSoundDevice* device, int32_t streamLength, int32_t /*trackCount*/)
    : device_(device),
      streamLength_(std::max(streamLength, kMinStreamLength) / 8 * 8),
      trackCount_(kTrackCount),
      streamChannel_(device->ChannelCount() - 1) {
  // The length was raised to the minimum and cut to a multiple of 8, so each half holds whole
  // 4-byte stereo frames: 20001 becomes 20000, with halves of 10000 bytes.
  player_ = std::make_unique<TOggPlayer>(streamLength_, trackCount_);
  device_->SetPrimaryFormat(kSoundRate, 16, 2);
  wave_ = device_->CreateWave(streamLength_, true);
  wave_->WriteSilence(0, streamLength_);
  // The callback captures this object and uses the mixer, so the wave must be gone before either
  // of them is.
  wave_->SetOnNotify([this](TSoundWave& wave, int32_t channel, int32_t bytes, int32_t offset) {
    OnStreamNotify(wave, channel, bytes, offset);
  });
  for (int32_t i = 0; i < trackCount_; ++i) {
    decoders_[static_cast<size_t>(i)] = std::make_unique<TOggData>(streamLength_);
    // The mixer only borrows the decoder; decoders_ stays the owner and must outlive the mixer's
    // use of it.
    player_->SetTrack(i, decoders_[static_cast<size_t>(i)].get());
  }
  SetScaleAll(255);
  for (auto& d : decoders_) d->SetVolume(1.0f);
  // Filled before the first play or fade, which look the track's category up in this table.
  CategoryVolumes.fill(255);
  SetEnabled(true);
  ResetAll();
}

TSSound::~TSSound() {
  // Teardown runs from the consumer back to the source: channel, wave, mixer, decoders. Freeing
  // the mixer or a decoder while a notification can still arrive would leave the callback with a
  // dead pointer.
  device_->Stop(streamChannel_);
  if (device_->ChannelOf(wave_.get()) >= 0) device_->Attach(streamChannel_, nullptr);
  wave_.reset();  // waits for a notification still running
  player_.reset();
  for (auto& d : decoders_) d.reset();
}

void TSSound::OnStreamNotify(TSoundWave& wave, int32_t channel, int32_t bytes, int32_t offset) {
  if (channel < 0) return;
  if (enabled_) {
    player_->MixNextHalf();
    // The notified part may be longer than a mixed half. With 12000 bytes asked for and a half of
    // 10000, the last 2000 are written as silence instead of being read past the mix.
    const int32_t mixed = std::min(bytes, player_->HalfSize());
    wave.Write(offset, player_->GetMixBuffer(), mixed);
    if (mixed < bytes) wave.WriteSilence(offset + mixed, bytes - mixed);
  } else {
    wave.WriteSilence(offset, bytes);
  }
  if (device_->PrimaryStatus() != 0) device_->PlayPrimary();
}

void TSSound::SetEnabled(bool enabled) {
  // Set before the channel is touched: when switching on, the first notification already mixes,
  // and when switching off, one that arrives before the detach writes silence.
  enabled_ = enabled;
  if (enabled) {
    if (device_->Status(streamChannel_) != 0) device_->Stop(streamChannel_);
    device_->Attach(streamChannel_, wave_.get());
    // Loops from offset 0, as the wave is a ring that the notifications keep refilling; without
    // looping the stream would end after one pass.
    if (device_->Status(streamChannel_) == 0) device_->Play(streamChannel_, 0, true);
    device_->PlayPrimary();
  } else {
    if (device_->Status(streamChannel_) != 0) device_->Stop(streamChannel_);
    // Detaching waits for a notification in flight, so nothing mixes afterwards.
    device_->Attach(streamChannel_, nullptr);
  }
}

// ---- tracks ----

TOggData* TSSound::Decoder(int32_t track) const {
  return Valid(track) ? decoders_[static_cast<size_t>(track)].get() : nullptr;
}

const TStreamTrackState& TSSound::Record(int32_t track) const {
  // A static record lets an invalid track return a reference that stays valid after the call.
  static const TStreamTrackState empty;
  return Valid(track) ? records_[static_cast<size_t>(track)] : empty;
}

int32_t TSSound::CategoryVolume(int32_t category) const {
  // A category outside 0 to 255 has no entry in the table and counts as full volume.
  return category >= 0 && category < 256 ? CategoryVolumes[static_cast<size_t>(category)] : 255;
}

// Copies the category's volume from the table into the decoder. Changing the table or a track's
// category has no effect on the decoder until this runs, which happens on play, on fade and in
// ApplyCategoryVolumes. The track must be valid, as no check is made here.
void TSSound::ApplyCategoryScale(int32_t track) {
  const TStreamTrackState& r = records_[static_cast<size_t>(track)];
  decoders_[static_cast<size_t>(track)]->SetScale(Unit(CategoryVolume(r.category)));
}

bool TSSound::LoadTrack(int32_t track, std::string_view name, int32_t category, bool force,
                        int32_t option) {
  if (!Valid(track)) return false;
  const auto t = static_cast<size_t>(track);
  if (Deferred()) {
    // Replaces the whole request, so a play or volume request stored earlier is lost: state goes
    // back to 1 and volume to 255. Loading therefore has to come before play and fade. True here
    // means only that the request was stored, not that the file exists.
    requests_[t] = TRequest{std::string(name), 1, category, option, 255};
    return true;
  }
  const std::string resolved = ResolveDataFile(name);
  if (resolved.empty()) {
    // The reset clears the record's name, so the missing name has to be written after it.
    ResetTrack(track);
    records_[t].fileName = std::string(name);
    return false;
  }
  // A record can keep its name after its stream failed to open; then the same name
  // must be opened again, not reported as loaded.
  if (!force && records_[t].fileName == resolved && decoders_[t]->GetState() != 0) return true;
  std::unique_ptr<TMemoryStream> stream = OpenDataFile(resolved);
  if (!stream) return false;
  try {
    decoders_[t]->OpenStream(std::move(stream));
  } catch (const EOggError&) {
    // The decoder is closed; the record keeps the file it held before.
    return false;
  }
  // The record changes only after the stream has opened, so it does not name a file that failed to
  // decode.
  records_[t].fileName = resolved;
  records_[t].category = category;
  records_[t].option = option;
  return true;
}

void TSSound::PlayTrack(int32_t track, bool loop) {
  if (!Valid(track)) return;
  if (Deferred()) {
    // Request states match the track states used in saves: 1 is stopped, 2 plays once and 3 loops.
    requests_[static_cast<size_t>(track)].state = loop ? 3 : 2;
    return;
  }
  // The scale is set first, so the opening samples already have the category's volume.
  ApplyCategoryScale(track);
  player_->PlayTrack(track, loop);
}

void TSSound::StopTrack(int32_t track) {
  if (!Valid(track)) return;
  if (Deferred()) {
    requests_[static_cast<size_t>(track)].state = 1;
    return;
  }
  player_->StopTrack(track);
}

void TSSound::PauseTrack(int32_t track) {
  // Not deferred: ResetTrack relies on the pause taking effect before it closes the decoder.
  if (Valid(track)) player_->PauseTrack(track);
}

void TSSound::FadeTrackVolume(int32_t track, int32_t volume, int32_t time) {
  if (!Valid(track)) return;
  const auto t = static_cast<size_t>(track);
  if (Deferred()) {
    // Only the target volume is kept; the fade time is dropped and ApplyDeferred sets the volume
    // with a time of 0.
    requests_[t].volume = volume;
    return;
  }
  ApplyCategoryScale(track);
  records_[t].volume = volume;
  records_[t].fadeTime = time;
  player_->FadeTrackVolume(track, Seconds(time), Unit(volume));
}

void TSSound::SeekTrack(int32_t track, int32_t time) {
  if (!Valid(track)) return;
  records_[static_cast<size_t>(track)].seekPosition = time;
  // Zero or a negative time is recorded but moves nothing, so this cannot rewind a track to its
  // start.
  if (time > 0) player_->SeekTrack(track, Seconds(time));
}

void TSSound::SkipTrackSilence(int32_t track, int32_t threshold) {
  if (!Valid(track)) return;
  records_[static_cast<size_t>(track)].silenceThreshold = threshold;
  if (threshold > 0) player_->SkipTrackSilence(track, threshold);
}

void TSSound::SetTrackCategory(int32_t track, int32_t category) {
  if (!Valid(track)) return;
  records_[static_cast<size_t>(track)].category = category;
  // The pending request is updated too, or ApplyDeferred would load the track under its old
  // category.
  requests_[static_cast<size_t>(track)].category = category;
}

void TSSound::SetTrackScale(int32_t track, int32_t value) {
  if (Valid(track)) player_->SetTrackScale(track, Unit(value));
}

void TSSound::SetScaleAll(int32_t value) {
  for (int32_t i = 0; i < trackCount_; ++i) SetTrackScale(i, value);
}

void TSSound::ApplyCategoryVolumes() {
  for (int32_t i = 0; i < trackCount_; ++i) ApplyCategoryScale(i);
}

void TSSound::SetTrackEq4(int32_t track, const std::array<int32_t, 4>& values, int32_t time) {
  if (Valid(track)) player_->SetTrackEq4(track, Units(values), Seconds(time));
}

void TSSound::SetTrackEq8(int32_t track, const std::array<int32_t, 8>& values, int32_t time) {
  if (Valid(track)) player_->SetTrackEq8(track, Units(values), Seconds(time));
}

void TSSound::SetTrackEq16(int32_t track, const std::array<int32_t, 16>& values, int32_t time) {
  if (Valid(track)) player_->SetTrackEq16(track, Units(values), Seconds(time));
}

std::string TSSound::GetTrackName(int32_t track) const {
  return Valid(track) ? records_[static_cast<size_t>(track)].fileName : std::string();
}

uint8_t TSSound::GetTrackState(int32_t track) const {
  return Valid(track) ? player_->GetTrackState(track) : 0;
}

uint8_t TSSound::GetTrackLastState(int32_t track) const {
  return Valid(track) ? player_->GetTrackLastState(track) : 0;
}

int32_t TSSound::GetTrackVolume(int32_t track) const {
  if (!Valid(track)) return 255;
  // Turns the current factor back into the 0 to 255 scale: 0.2 gives 51. During a fade this is the
  // volume reached so far, not the target.
  return RoundSaturated(double{player_->GetTrackVolume(track)} * 255.0);
}

float TSSound::GetTrackLevel(int32_t track, int32_t channel) const {
  return Valid(track) ? player_->GetTrackLevel(track, channel) : 0.0f;
}

float TSSound::GetTrackPlayTime(int32_t track) const {
  return Valid(track) ? player_->GetTrackPlayTime(track) : 0.0f;
}

float TSSound::GetTrackLength(int32_t track) const {
  return Valid(track) ? decoders_[static_cast<size_t>(track)]->TotalTime() : 0.0f;
}

void TSSound::SwapTracks(int32_t a, int32_t b) {
  if (!Valid(a) || !Valid(b)) return;
  // Record, decoder and mixer slot must move together, or the record would describe another
  // track's sound. The decoder objects stay where they are in memory, so a half mixed between
  // these steps still reads live decoders.
  std::swap(records_[static_cast<size_t>(a)], records_[static_cast<size_t>(b)]);
  std::swap(decoders_[static_cast<size_t>(a)], decoders_[static_cast<size_t>(b)]);
  player_->SwapTracks(a, b);
}

// Empties a track and puts volume, equaliser and band gains back to 1.0. The record's category and
// option are kept. A pending request is dropped as well, which is why ApplyDeferred works on a
// copy.
void TSSound::ResetTrack(int32_t track) {
  if (!Valid(track)) return;
  const auto t = static_cast<size_t>(track);
  PauseTrack(track);
  decoders_[t]->Close();
  decoders_[t]->SetVolume(1.0f);
  SetTrackEq4(track, {255, 255, 255, 255}, 0);
  records_[t].fileName.clear();
  records_[t].state = 0;
  records_[t].bandGains.fill(1.0f);
  requests_[t] = TRequest{};
}

void TSSound::ResetAll() {
  for (int32_t i = 0; i < trackCount_; ++i) ResetTrack(i);
}

// ---- saved state and deferred requests ----

void TSSound::SaveState(TStream& stream) {
  for (int32_t i = 0; i < trackCount_; ++i) {
    TStreamTrackState& r = records_[static_cast<size_t>(i)];
    TOggData& d = *decoders_[static_cast<size_t>(i)];
    // The record holds the last volume asked for, so the live volume, state, position and band
    // gains are fetched just before writing. A track saved in the middle of a fade keeps the
    // volume it had reached.
    r.volume = GetTrackVolume(i);
    r.state = GetTrackState(i);
    r.position = d.GetPosition();
    for (int32_t b = 0; b < 256; ++b) r.bandGains[static_cast<size_t>(b)] = d.GetBandGain(b);
    r.Write(stream);
  }
}

void TSSound::LoadState(TStream& stream) {
  ResetAll();
  for (int32_t i = 0; i < trackCount_; ++i) {
    const auto t = static_cast<size_t>(i);
    records_[t].Read(stream);
    // Loading, seeking and fading all write to the record, so the saved values are used from a
    // copy.
    const TStreamTrackState saved = records_[t];
    // An inactive track stays closed, but its record has already been read, which keeps the stream
    // lined up for the next one.
    if (saved.state == 0) continue;
    if (!LoadTrack(i, saved.fileName, saved.category, true, 0)) {
      // A damaged file spoils only its own track; the rest of the game still loads.
      if (!ResolveDataFile(saved.fileName).empty()) {
        // Reached only when the file can be found but not opened. A missing file is skipped
        // without a log entry, as LoadTrack has already reset the track.
        ResetTrack(i);
        LogError(Sjis(u8"サウンドデータのロードに失敗：") + saved.fileName);
      }
      continue;
    }
    // The saved position is in seconds and SeekTrack takes milliseconds: 12.5 becomes 12500.
    SeekTrack(i, RoundSaturated(double{saved.position} * 1000.0));
    // Starts from zero so that the next call fades the track in to its saved volume over two
    // seconds.
    decoders_[t]->SetVolume(0);
    FadeTrackVolume(i, saved.volume, 2000);
    for (int32_t b = 0; b < 256; ++b)
      decoders_[t]->SetBandGain(b, saved.bandGains[static_cast<size_t>(b)]);
    if (saved.state == 2 || saved.state == 3) PlayTrack(i, saved.state == 3);
  }
}

void TSSound::ApplyDeferred() {
  for (int32_t i = 0; i < trackCount_; ++i) {
    // A copy, because LoadTrack may reset the track and clear the stored request before its state
    // and volume are used.
    const TRequest r = requests_[static_cast<size_t>(i)];
    LoadTrack(i, r.name, r.category, false, r.option);
    // Only category 0 is started or stopped here; tracks of other categories are loaded and given
    // their volume but do not begin to play.
    if (r.category == 0) {
      if (r.state == 1) StopTrack(i);
      if (r.state == 2 || r.state == 3) PlayTrack(i, r.state == 3);
    }
    FadeTrackVolume(i, r.volume, 0);
  }
}

// ---- effect slots ----

void TEffectSlotState::Serialize(TSerializer& io) {
  io.FixedText(fileName, kFixedTextSize, TSerializer::TCut::Bytes);
  io.Field(volume);
  io.Field(state);
  io.Field(category);
  io.Field(option);
  io.Field(fromMemory);
}

void TEffectSlotState::Write(TStream& stream) const {
  SaveRecord(*this, stream);
}

void TEffectSlotState::Read(TStream& stream) {
  TEffectSlotState record;
  if (!LoadRecord(record, stream)) throw EStreamError("stream read error");
  *this = record;
}

TDSound::TDSound(TSoundDevice* device)
    : device_(device), slots_(static_cast<size_t>(std::max(device->ChannelCount() - 1, 0))) {
  // There is one slot fewer than there are channels, since the last channel carries the stream: 33
  // channels give slots 0 to 31 and leave channel 32. A slot's number is also its channel number.
  SetScaleAll(255);
  for (TSlot& s : slots_) s.record.volume = 255;
  // Must come before ClearAll, because Clear takes each slot's scale from this table.
  CategoryVolumes.fill(255);
  ClearAll();
}

TDSound::~TDSound() {
  for (int32_t i = 0; i < SlotCount(); ++i) {
    // The channel is silenced before its wave is freed.
    device_->Stop(i);
    slots_[static_cast<size_t>(i)].wave.reset();
  }
}

int32_t TDSound::CategoryVolume(int32_t category) const {
  return category >= 0 && category < 256 ? CategoryVolumes[static_cast<size_t>(category)] : 255;
}

const TEffectSlotState& TDSound::Record(int32_t slot) const {
  static const TEffectSlotState empty;
  return Valid(slot) ? slots_[static_cast<size_t>(slot)].record : empty;
}

int32_t TDSound::Scale(int32_t slot) const {
  return Valid(slot) ? slots_[static_cast<size_t>(slot)].scale : 255;
}

void TDSound::Attach(int32_t slot, std::unique_ptr<TSoundWave> wave) {
  TSlot& s = slots_[static_cast<size_t>(slot)];
  // Assigning frees any wave the slot still held. Both callers run Clear first, so the device no
  // longer refers to it at this point.
  s.wave = std::move(wave);
  device_->Attach(slot, s.wave.get());
  s.lastPlay = 0;
  // A newly loaded sound must not be held back by the 25 ms repeat check of the one before it.
  s.played = false;
}

bool TDSound::Load(int32_t slot, std::string_view name, int32_t category, bool force,
                   int32_t option) {
  if (!Valid(slot)) return false;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  if (Deferred()) {
    // Fields are set one by one so that a volume requested earlier survives, unlike a track's
    // request, which is replaced whole.
    s.request.name = std::string(name);
    s.request.state = 1;
    s.request.category = category;
    s.request.option = option;
    return true;
  }
  const std::string resolved = ResolveDataFile(name);
  if (resolved.empty()) return false;
  // Set before the early return, so a sound that is already loaded still takes the new category
  // and option.
  s.record.category = category;
  s.record.option = option;
  if (!force && s.record.fileName == resolved) return true;
  Clear(slot);
  // Clear has just reset the record, so both values are written a second time.
  s.record.category = category;
  s.record.option = option;
  std::unique_ptr<TSoundWave> wave;
  try {
    std::unique_ptr<TMemoryStream> stream = OpenDataFile(resolved);
    wave = LoadOggWave(device_, stream.get());
  } catch (const EOggError&) {
    // Not a sound we can decode: the slot stays cleared.
  }
  if (!wave) return false;
  Attach(slot, std::move(wave));
  // Cut by one so that the name and its terminator fit the fixed text field of the save.
  s.record.fileName = resolved.substr(0, kFixedTextSize - 1);
  return true;
}

bool TDSound::LoadFromMemory(int32_t slot, const TMemoryStream* pcm, std::string_view name,
                             int32_t category, bool force) {
  if (!Valid(slot) || !pcm) return false;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  s.record.category = category;
  s.record.option = 0;
  // Sounds without a name are never taken as already loaded, as two of them could hold different
  // samples.
  if (!force && !name.empty() && s.record.fileName == name) return true;
  Clear(slot);
  s.record.category = category;
  s.record.option = 0;
  auto wave =
      device_->CreateWave(static_cast<int32_t>(std::min<int64_t>(pcm->Size(), INT32_MAX)), false);
  // The copy is limited to the smaller of the source and the wave, so neither is overrun.
  wave->Write(0, pcm->Memory(), static_cast<int32_t>(std::min<int64_t>(pcm->Size(), wave->Size())));
  Attach(slot, std::move(wave));
  s.record.fileName = std::string(name.substr(0, kFixedTextSize - 1));
  // Marks samples that cannot be found again by file name; SaveState empties such a slot instead
  // of saving it.
  s.record.fromMemory = 1;
  return true;
}

void TDSound::Play(int32_t slot, bool loop) {
  if (!Valid(slot)) return;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  if (Deferred()) {
    s.request.state = loop ? 3 : 2;
    return;
  }
  // Without a wave attached to the slot's own channel there is nothing to start, so callers may
  // play a slot whose load failed.
  if (!s.wave || device_->ChannelOf(s.wave.get()) != slot) return;
  const uint32_t now = TimeGetTime();
  // A trigger repeated within 25 ms is one trigger.
  if (s.played && now - s.lastPlay < 25) return;
  s.scale = CategoryVolume(s.record.category);
  // Volume and category multiply: 200 with a category of 128 gives 100.
  const int32_t v = (s.record.volume * s.scale) / 255;
  device_->Stop(slot);
  // Maps 255 to 0, the full level, and each step below it to 12 less: 100 gives -1860 and 1 gives
  // -3048. Zero drops to -9000 instead of following that line.
  device_->SetVolume(slot, v >= 1 ? (v - 255) * 12 : -9000);
  device_->SetPan(slot, 0);
  device_->Play(slot, 0, loop);
  s.lastPlay = now;
  s.played = true;
}

void TDSound::Stop(int32_t slot) {
  if (!Valid(slot)) return;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  if (Deferred()) {
    s.request.state = 1;
    return;
  }
  if (s.wave) device_->Stop(slot);
}

void TDSound::SetVolume(int32_t slot, int32_t volume) {
  if (!Valid(slot)) return;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  // Above 255 the channel would be asked for a gain above its full level.
  volume = std::clamp(volume, 0, 255);
  if (Deferred()) {
    s.request.volume = volume;
    return;
  }
  s.scale = CategoryVolume(s.record.category);
  // Only stored: Play passes the volume to the channel, so a sound already playing keeps its level
  // until it is started again.
  s.record.volume = volume;
}

int32_t TDSound::GetVolume(int32_t slot) const {
  return Valid(slot) ? slots_[static_cast<size_t>(slot)].record.volume : 255;
}

std::string TDSound::GetName(int32_t slot) const {
  return Valid(slot) ? slots_[static_cast<size_t>(slot)].record.fileName : std::string();
}

uint8_t TDSound::GetState(int32_t slot) const {
  if (!Valid(slot) || !slots_[static_cast<size_t>(slot)].wave) return 0;
  const uint32_t status = device_->Status(slot);
  // Looping is tested first, because a looping channel may also report that it is playing and
  // would then be saved as a single play.
  if (status & kChannelLooping) return 3;
  if (status & kChannelPlaying) return 2;
  return 1;
}

void TDSound::Clear(int32_t slot) {
  if (!Valid(slot)) return;
  TSlot& s = slots_[static_cast<size_t>(slot)];
  // Stop and detach come before the wave is freed, or the channel would keep a pointer to a dead
  // wave. None of this is deferred, so a slot is emptied at once even while requests are being
  // stored.
  device_->Stop(slot);
  device_->Attach(slot, nullptr);
  s.wave.reset();
  s.lastPlay = 0;
  s.played = false;
  s.record = TEffectSlotState{};
  // The emptied slot is at full volume even while a scene skip defers requests.
  s.record.volume = 255;
  s.scale = CategoryVolume(s.record.category);
  s.request = TRequest{};
}

void TDSound::ClearAll() {
  for (int32_t i = 0; i < SlotCount(); ++i) Clear(i);
  // Overrides the category scales that Clear has just set.
  SetScaleAll(255);
}

void TDSound::SetSlotScale(int32_t slot, int32_t scale) {
  if (Valid(slot)) slots_[static_cast<size_t>(slot)].scale = scale;
}

void TDSound::SetScaleAll(int32_t scale) {
  for (TSlot& s : slots_) s.scale = scale;
}

void TDSound::ApplyCategoryVolumes() {
  for (TSlot& s : slots_) s.scale = CategoryVolume(s.record.category);
}

void TDSound::SetEnabled(bool enabled) {
  // Switching on needs no work here: stopped slots keep their waves and sound again at the next
  // Play.
  if (enabled) return;
  for (int32_t i = 0; i < SlotCount(); ++i) Stop(i);
}

void TDSound::SwapSlots(int32_t a, int32_t b) {
  if (!Valid(a) || !Valid(b) || a == b) return;
  TSlot& x = slots_[static_cast<size_t>(a)];
  TSlot& y = slots_[static_cast<size_t>(b)];
  std::swap(x.wave, y.wave);
  std::swap(x.record, y.record);
  std::swap(x.scale, y.scale);
  // Each slot's channel plays the sound the slot now holds.
  device_->Attach(a, x.wave.get());
  device_->Attach(b, y.wave.get());
}

void TDSound::SaveState(TStream& stream) {
  for (int32_t i = 0; i < SlotCount(); ++i) {
    TSlot& s = slots_[static_cast<size_t>(i)];
    s.record.volume = GetVolume(i);
    // Read before the slot may be cleared, since an emptied slot reports 0.
    s.record.state = GetState(i);
    // The cleared record is still written, so the save has one record per slot and LoadState stays
    // in step. The sound itself is stopped and lost by saving.
    if (s.record.fromMemory) Clear(i);
    s.record.Write(stream);
  }
}

void TDSound::LoadState(TStream& stream) {
  ClearAll();
  for (int32_t i = 0; i < SlotCount(); ++i) {
    TSlot& s = slots_[static_cast<size_t>(i)];
    s.record.Read(stream);
    // Clear and Load both reset the record, so volume and state must come from a copy.
    const TEffectSlotState saved = s.record;
    if (saved.fromMemory)
      Clear(i);
    else if (!saved.fileName.empty())
      Load(i, saved.fileName, saved.category, true, 0);
    // After Load, which resets the volume to 255, and before Play, which reads it.
    SetVolume(i, saved.volume);
    if (saved.state == 2 || saved.state == 3) Play(i, saved.state == 3);
  }
}

void TDSound::ApplyDeferred() {
  for (int32_t i = 0; i < SlotCount(); ++i) {
    // A copy is needed because a successful Load clears the slot together with its request.
    const TRequest r = slots_[static_cast<size_t>(i)].request;
    // Forced, so even the file already in the slot is decoded again, whereas ApplyDeferred for
    // tracks keeps an open stream.
    Load(i, r.name, r.category, true, r.option);
    // Sounds of other categories are loaded but not started, as with tracks.
    if (r.category != 0) continue;
    if (r.state == 1) Stop(i);
    if (r.state == 2 || r.state == 3) Play(i, r.state == 3);
  }
}

// ---- the front end ----

TSound::TSound(TSoundDevice* device, int32_t streamLength)
    : dsound_(std::make_unique<TDSound>(device)),
      ssound_(std::make_unique<TSSound>(device, streamLength, TSSound::kTrackCount)) {}

TSound::~TSound() {
  dsound_.reset();
  ssound_.reset();
}

void TSound::SetEnabled(bool enabled) {
  ssound_->SetEnabled(enabled);
  dsound_->SetEnabled(enabled);
}

void TSound::SetCategoryVolume(int32_t category, int32_t volume) {
  if (category < 0 || category > 255) return;
  // Limits the entry to the range the scales expect: 300 is stored as 255. Only the tables change,
  // so tracks already playing need ApplyCategoryVolumes afterwards.
  volume = std::clamp(volume, 0, 255);
  ssound_->CategoryVolumes[static_cast<size_t>(category)] = volume;
  dsound_->CategoryVolumes[static_cast<size_t>(category)] = volume;
}

void TSound::ApplyCategoryVolumes() {
  ssound_->ApplyCategoryVolumes();
  dsound_->ApplyCategoryVolumes();
}

void TSound::SaveState(TStream& stream) {
  // Effects come first, then tracks. The records carry no marker, so LoadState must read them in
  // the same order.
  dsound_->SaveState(stream);
  ssound_->SaveState(stream);
}

void TSound::LoadState(TStream& stream) {
  dsound_->LoadState(stream);
  ssound_->LoadState(stream);
}

bool TSound::LoadEffectFromMemory(int32_t slot, const TMemoryStream& pcm, const std::string& name,
                                  int32_t category, bool force) {
  return dsound_->LoadFromMemory(slot, &pcm, name, category, force);
}

bool TSound::LoadTrack(int32_t track, std::string_view name, int32_t category, bool force,
                       int32_t option) {
  // A damaged voice must not unwind into the message window or the interpreter.
  try {
    // TSSound turns decoding errors into false itself; the handler below covers what else may be
    // thrown, such as a failed read or allocation.
    return ssound_->LoadTrack(track, name, category, force, option);
  } catch (const std::exception&) {
    return false;
  }
}

void TSound::ApplyDeferred() {
  // Deferral must already be off, or both calls would store their requests again instead of
  // carrying them out.
  dsound_->ApplyDeferred();
  ssound_->ApplyDeferred();
}

}  // namespace vek
