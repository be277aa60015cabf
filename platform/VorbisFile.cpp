#include "platform/VorbisFile.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace vek {

struct TVorbisFileState {
  OggVorbis_File vf;
  // Set when the library failed to make a link's decoder: it keeps the link's
  // codebooks half built, and decoding that link again divides by zero inside it.
  // Nothing more is decoded from such a stream until it is cleared.
  bool undecodable;
};

namespace {

template <class T>
T NoteFailure(TVorbisFileState* vf, T result) {
  if (result == OV_EBADLINK) vf->undecodable = true;
  return result;
}

}  // namespace

TVorbisFileState* VorbisStateCreate() {
  auto* s = new TVorbisFileState;
  VorbisStateZero(s);
  return s;
}

void VorbisStateFree(TVorbisFileState* vf) {
  delete vf;
}

void VorbisStateZero(TVorbisFileState* vf) {
  if (!vf) return;
  std::memset(&vf->vf, 0, sizeof vf->vf);
  vf->undecodable = false;
}

int VorbisOpenCallbacks(void* source, TVorbisFileState* vf, const char* initial, long initialBytes,
                        const TVorbisCallbacks& callbacks) {
  ov_callbacks cb;
  cb.read_func = callbacks.read;
  cb.seek_func = callbacks.seek;
  cb.close_func = callbacks.close;
  cb.tell_func = callbacks.tell;
  vf->undecodable = false;
  return ov_open_callbacks(source, &vf->vf, initial, initialBytes, cb);
}

int VorbisClear(TVorbisFileState* vf) {
  return ov_clear(&vf->vf);
}

std::optional<TVorbisInfo> VorbisInfo(TVorbisFileState* vf, int link) {
  vorbis_info* vi = ov_info(&vf->vf, link);
  if (!vi) return std::nullopt;
  return TVorbisInfo{vi->version, vi->channels, static_cast<int32_t>(vi->rate)};
}

std::optional<TVorbisComment> VorbisComment(TVorbisFileState* vf, int link) {
  vorbis_comment* vc = ov_comment(&vf->vf, link);
  if (!vc) return std::nullopt;
  TVorbisComment out;
  if (vc->user_comments)
    for (char** p = vc->user_comments; *p; ++p) out.userComments.emplace_back(*p);
  if (vc->vendor) out.vendor = vc->vendor;
  return out;
}

int64_t VorbisPcmTotal(TVorbisFileState* vf, int link) {
  return ov_pcm_total(&vf->vf, link);
}
double VorbisTimeTotal(TVorbisFileState* vf, int link) {
  return ov_time_total(&vf->vf, link);
}
long VorbisSeekable(TVorbisFileState* vf) {
  return ov_seekable(&vf->vf);
}
int VorbisTimeSeek(TVorbisFileState* vf, double seconds) {
  if (vf->undecodable) return OV_EBADLINK;
  return NoteFailure(vf, ov_time_seek(&vf->vf, seconds));
}
int VorbisPcmSeek(TVorbisFileState* vf, int64_t frame) {
  if (vf->undecodable) return OV_EBADLINK;
  return NoteFailure(vf, ov_pcm_seek(&vf->vf, frame));
}
double VorbisTimeTell(TVorbisFileState* vf) {
  // A failed seek leaves the position unknown (-1); the library's time lookup then
  // reads before its table of links. The start is the one safe answer.
  if (vf->vf.ready_state >= OPENED && vf->vf.seekable && vf->vf.pcm_offset < 0) return 0;
  return ov_time_tell(&vf->vf);
}

long VorbisRead(TVorbisFileState* vf, char* buffer, int length, int bigEndian, int wordSize,
                int isSigned, int* bitstream) {
  if (vf->undecodable) return OV_EBADLINK;
  return NoteFailure(vf,
                     ov_read(&vf->vf, buffer, length, bigEndian, wordSize, isSigned, bitstream));
}

}  // namespace vek
