// The Ogg Vorbis decoding library behind the operations the decoder binding uses.
// The library's per-stream state stays opaque to the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek {

struct TVorbisFileState;  // one open stream's decoder state, owned by the decoder object

TVorbisFileState* VorbisStateCreate();  // zero-filled
void VorbisStateFree(TVorbisFileState* vf);
void VorbisStateZero(TVorbisFileState* vf);

// Stream callbacks, in the library's order read, seek, close, tell. Seek origins are
// 0 from the start, 1 from the current position, 2 from the end.
struct TVorbisCallbacks {
  size_t (*read)(void* buffer, size_t size, size_t count, void* source);
  int (*seek)(void* source, int64_t offset, int origin);
  int (*close)(void* source);
  long (*tell)(void* source);
};

struct TVorbisInfo {
  int32_t version;
  int32_t channels;
  int32_t rate;
};

struct TVorbisComment {
  std::vector<std::string> userComments;  // UTF-8, "NAME=value"
  std::string vendor;
};

// Negative when the data is not a readable stream; the library then does not call close.
int VorbisOpenCallbacks(void* source, TVorbisFileState* vf, const char* initial, long initialBytes,
                        const TVorbisCallbacks& callbacks);
int VorbisClear(TVorbisFileState* vf);
std::optional<TVorbisInfo> VorbisInfo(TVorbisFileState* vf, int link);
std::optional<TVorbisComment> VorbisComment(TVorbisFileState* vf, int link);
int64_t VorbisPcmTotal(TVorbisFileState* vf, int link);
double VorbisTimeTotal(TVorbisFileState* vf, int link);
long VorbisSeekable(TVorbisFileState* vf);
int VorbisTimeSeek(TVorbisFileState* vf, double seconds);
int VorbisPcmSeek(TVorbisFileState* vf, int64_t frame);
double VorbisTimeTell(TVorbisFileState* vf);
long VorbisRead(TVorbisFileState* vf, char* buffer, int length, int bigEndian, int wordSize,
                int isSigned, int* bitstream);

}  // namespace vek
