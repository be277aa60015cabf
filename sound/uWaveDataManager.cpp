/*
 * Turns ".wav" or ".ogg" bytes into a PCM stream for the sound cache and owns the one cache
 * instance. LoadObject picks a decoder by the key's extension, and ReadRiffWave walks the WAVE
 * chunks itself. Data that cannot be decoded yields null rather than an exception for stream and
 * Ogg errors. The shared pointer is set and cleared together with the owning one.
 */
#include "sound/uWaveDataManager.h"

#include <algorithm>
#include <cctype>

#include "foundation/uMisc.h"
#include "sound/OggDataLib.h"

namespace vek {
namespace {

std::unique_ptr<TWaveDataManager>& Instance() {
  static std::unique_ptr<TWaveDataManager> instance;
  return instance;
}

bool SameId(const char* id, const char* want) {
  // Ids match whatever their case; the unsigned cast matters because tolower is undefined for
  // negative char values.
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(id[i])) !=
        std::tolower(static_cast<unsigned char>(want[i])))
      return false;
  return true;
}

}  // namespace

std::unique_ptr<TMemoryStream> ReadRiffWave(TStream& stream) {
  try {
    stream.SetPosition(0);
    for (;;) {
      char id[4];
      // Running out of data before a "data" chunk ends the walk here with null.
      if (stream.Read(id, 4) != 4) return nullptr;
      if (SameId(id, "RIFF")) {
        stream.ReadU32();
        char wave[4];
        stream.ReadBuffer(wave, 4);
        if (!SameId(wave, "WAVE")) return nullptr;
      } else if (SameId(id, "fmt ")) {
        const uint32_t size = stream.ReadU32();
        if (size < 16 || size > static_cast<uint64_t>(stream.Remaining())) return nullptr;
        // The end is fixed before the fields are read, so extra format bytes are skipped: of a
        // size of 18, 16 are read and the last 2 jumped over.
        const int64_t end = stream.Position() + size;
        const uint16_t tag = stream.ReadU16(), channels = stream.ReadU16();
        const uint32_t rate = stream.ReadU32();
        stream.ReadU32();  // byte rate
        stream.ReadU16();  // block align
        const uint16_t bits = stream.ReadU16();
        if (tag != 1 || channels != 2 || rate != 44100 || bits != 16) return nullptr;
        stream.SetPosition(end);
      } else if (SameId(id, "fact")) {
        const uint32_t size = stream.ReadU32();
        if (size > static_cast<uint64_t>(stream.Remaining())) return nullptr;
        stream.Seek(size, TSeekOrigin::Current);
      } else if (SameId(id, "data")) {
        const uint32_t size = stream.ReadU32();
        if (size > static_cast<uint64_t>(stream.Remaining())) return nullptr;
        auto pcm = std::make_unique<TMemoryStream>();
        pcm->CopyFrom(stream, size);
        pcm->SetPosition(0);
        return pcm;
      } else {
        return nullptr;
      }
    }
  } catch (const EStreamError&) {
    return nullptr;
  }
}

std::shared_ptr<TMemoryStream> TWaveDataManager::LoadObject(TStream& stream, int32_t /*streamSize*/,
                                                            const std::string& key) {
  const int64_t position = stream.Position();
  std::unique_ptr<TMemoryStream> pcm;
  const std::string_view ext = FileExtension(key);
  try {
    if (ext == ".wav")
      pcm = ReadRiffWave(stream);
    else if (ext == ".ogg")
      pcm = DecodeOggToPCM(&stream);
  } catch (const EOggError&) {
    pcm.reset();
  } catch (const EStreamError&) {
    pcm.reset();
  }
  // Runs after a failed decode too, since the catches above only drop the result.
  stream.SetPosition(position);
  return std::shared_ptr<TMemoryStream>(std::move(pcm));
}

void CreateWaveDataManager(int64_t budget) {
  // Unpublished first, because the assignment below destroys any earlier manager and the shared
  // pointer would dangle.
  SetWaveDataManager(nullptr);
  Instance() = std::make_unique<TWaveDataManager>(budget);
  SetWaveDataManager(Instance().get());
}

void FreeWaveDataManager() {
  SetWaveDataManager(nullptr);
  Instance().reset();
}

}  // namespace vek
