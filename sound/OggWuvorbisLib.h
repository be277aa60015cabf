// The Ogg Vorbis decoder binding: one process-wide object through which every
// decoder reaches the decoding library, and the callbacks that feed the library
// from an in-memory stream.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/uStreams.h"
#include "platform/VorbisFile.h"

namespace vek {

// Callbacks over a TMemoryStream handed to OpenCallbacks as the data source. From a
// successful open on, the library owns the stream and the close callback frees it.
size_t VorbisReadCallback(void* buffer, size_t size, size_t count, void* source);
int VorbisSeekCallback(void* source, int64_t offset, int origin);
int VorbisCloseCallback(void* source);
long VorbisTellCallback(void* source);

class TVorbisFileDLL {
 public:
  explicit TVorbisFileDLL(bool detectCPU) : detectCPU_(detectCPU) {}

  // The library is linked in, so the path names no file to load; the call keeps
  // its place in the start-up and its processor tuning step.
  [[nodiscard]] bool LoadFromFile(const std::string& path);

  int Clear(TVorbisFileState* vf) { return VorbisClear(vf); }
  std::optional<TVorbisComment> Comment(TVorbisFileState* vf, int link) {
    return VorbisComment(vf, link);
  }
  std::optional<TVorbisInfo> Info(TVorbisFileState* vf, int link) { return VorbisInfo(vf, link); }
  int64_t PcmTotal(TVorbisFileState* vf, int link) { return VorbisPcmTotal(vf, link); }
  long Read(TVorbisFileState* vf, char* buffer, int length, int bigEndian, int wordSize,
            int isSigned, int* bitstream) {
    return VorbisRead(vf, buffer, length, bigEndian, wordSize, isSigned, bitstream);
  }
  long Seekable(TVorbisFileState* vf) { return VorbisSeekable(vf); }
  int TimeSeek(TVorbisFileState* vf, double seconds) { return VorbisTimeSeek(vf, seconds); }
  int PcmSeek(TVorbisFileState* vf, int64_t frame) { return VorbisPcmSeek(vf, frame); }
  double TimeTell(TVorbisFileState* vf) { return VorbisTimeTell(vf); }
  double TimeTotal(TVorbisFileState* vf, int link) { return VorbisTimeTotal(vf, link); }
  int OpenCallbacks(void* source, TVorbisFileState* vf, const char* initial, long initialBytes) {
    return VorbisOpenCallbacks(source, vf, initial, initialBytes, VorbisCallbacks);
  }
  // The linked library tunes itself; the processor entries only keep their call order.
  int32_t DetectCPU() { return 0; }
  void SetCPUType(int32_t) {}

  bool DetectsCPU() const { return detectCPU_; }

  TVorbisCallbacks VorbisCallbacks{};

 private:
  bool detectCPU_;
};

// The process-wide instance; null before LoadVorbisDLL and after FreeVorbisDLL.
TVorbisFileDLL* VorbisFileDLL();
bool LoadVorbisDLL(const std::string& path);
void FreeVorbisDLL();

}  // namespace vek
