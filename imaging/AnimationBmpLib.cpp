// Animation files: the chunk tree, the three ".b" readers and plain pictures.
#include "imaging/AnimationBmpLib.h"

#include <algorithm>
#include <cstring>

#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/PictureAhead.h"
#include "platform/LittleEndian.h"

namespace vek {

namespace {

constexpr size_t kTagSize = 16;
constexpr size_t kAbmp7NameSize = 32;
// One stored ABMP7 layer: its name, then a full set of kMaxKeys cells, so the layer can be read as
// a single block of fixed size.
constexpr size_t kAbmp7LayerSize = kAbmp7NameSize + TABMPLayer10::kMaxKeys * TABMP7Cell::kSize;
// A name followed by the 32-bit byte count of the sound data behind it.
constexpr size_t kAbmp7SoundRecordSize = kAbmp7NameSize + 4;

int16_t ToInt16(float v) {
  // Clamping comes before the narrowing: 40000 becomes 32767, where a bare cast would wrap it to
  // -25536.
  return static_cast<int16_t>(std::clamp(Trunc(v), -32768, 32767));
}

std::string LowerExtension(std::string_view name) {
  return SjisLowerCase(FileExtension(name));
}

bool IsPictureExtension(std::string_view ext) {
  return ext == ".bmp" || ext == ".jpg" || ext == ".png";
}

// A 16-byte NUL-padded tag (or a shorter one, as ABMP7's header has); on a mismatch or a
// short stream the stream goes back to where the tag began.
bool ReadTag(TStream& stream, std::string_view expected, size_t size = kTagSize) {
  const int64_t start = stream.Position();
  // Tested before reading, so a short stream is a plain mismatch with the position unmoved.
  if (stream.Remaining() < static_cast<int64_t>(size)) return false;
  std::string field = stream.ReadBytes(size);
  // Cuts the field at its first NUL, so "abmp10" and ten NULs compare equal to "abmp10". A field
  // without any NUL is compared whole.
  field.resize(std::strlen(field.c_str()));
  if (field == expected) return true;
  // Going back lets the caller try another tag at the same place, as ReadLayer does.
  stream.SetPosition(start);
  return false;
}

// A stored size, refused when negative or past what the stream still holds.
bool ReadSize(TStream& stream, int32_t& size) {
  size = stream.ReadI32();
  // Checked before anything is allocated, so a damaged size cannot ask for more memory than the
  // stream has bytes. The four size bytes are used up even when the answer is false.
  return size >= 0 && size <= stream.Remaining();
}

std::unique_ptr<TMemoryStream> ReadBytesStream(TStream& stream, int32_t size) {
  auto out = std::make_unique<TMemoryStream>();
  out->SetSize(static_cast<size_t>(size));
  // Filling through Memory() does not move the new stream's own position. Size 0 gives an empty
  // stream and reads nothing.
  if (size > 0) stream.ReadBuffer(out->Memory(), static_cast<size_t>(size));
  return out;
}

std::unique_ptr<TMemoryStream> ReadPackedBlock(TStream& stream) {
  int32_t size;
  // Null tells the callers to give up on the chunk.
  if (!ReadSize(stream, size)) return nullptr;
  return BytePairDecode(ReadBytesStream(stream, size));
}

// 32 bytes: a length byte and up to 31 characters.
std::string ReadShortName(const uint8_t* field) {
  // The length byte is not relied on: 200 is taken as 31, which keeps the read inside the 32-byte
  // field.
  const size_t length = std::min<size_t>(field[0], kAbmp7NameSize - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

const char* PictureExtension(uint8_t type) {
  switch (type) {
    case 0:
      return ".bmp";
    case 1:
      return ".jpg";
    case 2:
    case 3:
      return ".png";
    default:
      // Callers skip the load for null but have already taken the picture's bytes from the stream.
      return nullptr;
  }
}

}  // namespace

std::string TABMPBaseClass::FullName() const {
  // Names are joined from the root down: entry 0 below a parent called P is "P_ImgDat0". The chunk
  // readers add an extension and use this as the cache key, so entries with equal paths share one
  // picture.
  return parent_ ? parent_->FullName() + "_" + name_ : name_;
}

// Keys

void TABMPKey::Reset() {
  // Time is the one field that survives, so a key keeps its place in the layer's time order.
  const int32_t time = Time;
  *this = TABMPKey{};
  Time = time;
}

// Reads offsets 0 to 56, so p must point at 57 bytes or more. The reserved bytes are kept only so
// that Write can give them back. An offset changed here must change in Write too.
void TABMPKey::Read(const uint8_t* p) {
  Time = static_cast<int32_t>(le::GetU32(p));
  DrawType = p[4];
  Blend = p[5];
  ImageIndex = p[6];
  Reserved7 = p[7];
  // Three runs of four 16-bit values: Src from offset 8, SrcReserved from 16, Dest from 24.
  for (int i = 0; i < 4; ++i) {
    Src[i] = le::GetI16(p + 8 + 2 * i);
    SrcReserved[i] = le::GetI16(p + 16 + 2 * i);
    Dest[i] = le::GetI16(p + 24 + 2 * i);
  }
  Depth = le::GetI16(p + 32);
  User = le::GetI16(p + 34);
  AddColor = le::GetU32(p + 36);
  Tint = le::GetU32(p + 40);
  Alpha = p[44];
  SrcCurve = p[45];
  Reserved46 = {p[46], p[47]};
  DestCurve = p[48];
  Reserved49 = {p[49], p[50]};
  ColorTween = p[51];
  Command = p[52];
  Param = {p[53], p[54], p[55], p[56]};
}

// Fills the same 57 bytes Read takes, so a record read and written again comes out identical.
void TABMPKey::Write(uint8_t* p) const {
  le::PutU32(p, static_cast<uint32_t>(Time));
  p[4] = DrawType;
  p[5] = Blend;
  p[6] = ImageIndex;
  p[7] = Reserved7;
  for (int i = 0; i < 4; ++i) {
    le::PutI16(p + 8 + 2 * i, Src[i]);
    le::PutI16(p + 16 + 2 * i, SrcReserved[i]);
    le::PutI16(p + 24 + 2 * i, Dest[i]);
  }
  le::PutI16(p + 32, Depth);
  le::PutI16(p + 34, User);
  le::PutU32(p + 36, AddColor);
  le::PutU32(p + 40, Tint);
  p[44] = Alpha;
  p[45] = SrcCurve;
  p[46] = Reserved46[0];
  p[47] = Reserved46[1];
  p[48] = DestCurve;
  p[49] = Reserved49[0];
  p[50] = Reserved49[1];
  p[51] = ColorTween;
  p[52] = Command;
  for (int i = 0; i < 4; ++i) p[53 + i] = Param[i];
}

// Uses 32 bytes, offsets 0 to 31. Color starts at 22, which is not a multiple of four, so it is
// fetched through the byte helper and not by a cast.
void TABMP7Cell::Read(const uint8_t* p) {
  Time = static_cast<int32_t>(le::GetU32(p));
  for (int i = 0; i < 4; ++i) {
    Src[i] = le::GetI16(p + 4 + 2 * i);
    Dest[i] = le::GetI16(p + 12 + 2 * i);
  }
  Depth = le::GetI16(p + 20);
  Color = le::GetU32(p + 22);
  Type = p[26];
  SrcCurve = p[27];
  DestCurve = p[28];
  ColorTween = p[29];
  Command = p[30];
  Param = p[31];
}

// Must stay the mirror of Read, offset for offset.
void TABMP7Cell::Write(uint8_t* p) const {
  le::PutU32(p, static_cast<uint32_t>(Time));
  for (int i = 0; i < 4; ++i) {
    le::PutI16(p + 4 + 2 * i, Src[i]);
    le::PutI16(p + 12 + 2 * i, Dest[i]);
  }
  le::PutI16(p + 20, Depth);
  le::PutU32(p + 22, Color);
  p[26] = Type;
  p[27] = SrcCurve;
  p[28] = DestCurve;
  p[29] = ColorTween;
  p[30] = Command;
  p[31] = Param;
}

// Rectangles, curves and command carry over as they are, while the single Type byte is split into
// a draw kind and a blend, and Color into alpha plus either an added colour or a tint. The
// previous cell matters only for how Color is read.
void ConvertABMP7Cell(const TABMP7Cell& cell, const TABMP7Cell& previous, TABMPKey& key) {
  // Clears what the old format does not store, such as the further Param bytes.
  key.Reset();
  key.Time = cell.Time;
  key.Src = cell.Src;
  key.Dest = cell.Dest;
  key.Depth = cell.Depth;
  key.SrcCurve = cell.SrcCurve;
  key.DestCurve = cell.DestCurve;
  key.ColorTween = cell.ColorTween;
  key.Command = cell.Command;
  key.Param[0] = cell.Param;

  struct TKind {
    uint8_t draw, blend;
  };
  // In the grouped cases the blend is the type's place in its run, counted from 1: type 3 is an
  // image with blend 2, 11 a scaled image with blend 2, 16 a fill with blend 2.
  auto kindOf = [](uint8_t type) -> TKind {
    switch (type) {
      case 1:
      case 5:
      case 6:
      case 7:
        return {kDrawImage, 0};
      case 2:
      case 3:
      case 4:
        return {kDrawImage, static_cast<uint8_t>(type - 1)};
      case 8:
      case 14:
        return {kDrawFill, 0};
      case 15:
      case 16:
      case 17:
        return {kDrawFill, static_cast<uint8_t>(type - 14)};
      case 9:
      case 13:
        return {kDrawScaled, 0};
      case 10:
      case 11:
      case 12:
        return {kDrawScaled, static_cast<uint8_t>(type - 9)};
      case 18:
        return {kDrawMotionBlur, 0};
      case 19:
        return {kDrawHitRect, 0};
      default:
        // Type 0 and unknown types give a key that draws nothing, so unused cells do no harm.
        return {kDrawNothing, 0};
    }
  };
  const TKind kind = kindOf(cell.Type);
  key.DrawType = kind.draw;
  key.Blend = kind.blend;

  // A colour tween from the previous cell carries its colour meaning into this one.
  auto keepsOwnKind = [](uint8_t t) { return t == 5 || t == 6 || t == 8 || (t >= 14 && t <= 17); };
  uint8_t colorKind = cell.Type;
  // If the previous cell is type 1 with a colour tween and this one is type 5, colorKind becomes 1
  // and the RGB part below is dropped. If the previous one is type 5, this cell's own type
  // decides. DrawType and Blend are not affected.
  if (previous.ColorTween != 0 && !keepsOwnKind(previous.Type)) colorKind = previous.Type;
  key.Alpha = static_cast<uint8_t>(cell.Color >> 24);
  const uint32_t rgb = cell.Color & 0xFFFFFF;
  // For Color 0x80FF0000, Alpha is 128 in every case. Type 5 puts FF0000 into AddColor under a
  // white tint, type 6 puts it into Tint, and type 1 ignores it.
  if (colorKind == 5) {
    key.AddColor = rgb;
    key.Tint = 0xFFFFFF;
  } else if (colorKind == 6 || colorKind == 8 || (colorKind >= 14 && colorKind <= 17)) {
    key.AddColor = 0;
    key.Tint = rgb;
  } else {
    key.AddColor = 0;
    key.Tint = 0xFFFFFF;
  }
}

// Chunks

TABMPLayer10::TABMPLayer10(const TABMPBaseClass* parent) : TABMPBaseClass("Layer", parent) {
  // Gives unused keys rising times: key 3 stands at 3000 until a reader or a setup method
  // overwrites it.
  for (int32_t i = 0; i < kMaxKeys; ++i) Keys[i].Time = i * 1000;
}

TABMPMotion10::TABMPMotion10(const TABMPBaseClass* parent) : TABMPBaseClass("Motion", parent) {
  Reset();
}

void TABMPMotion10::Reset() {
  MotionName = "NoName";
  // Emptied first so that the next line builds new layers; SetLayerCount alone would keep the old
  // ones with their keys.
  Layers.clear();
  // Two, because SetupImageMotion and SetupRectMotion write into layer 1 and refuse a motion with
  // fewer.
  SetLayerCount(2);
}

void TABMPMotion10::SetLayerCount(int32_t count) {
  count = std::max(count, 0);
  Layers.resize(static_cast<size_t>(count));
  // Existing layers keep their contents and surplus ones are destroyed. Slots added by the resize
  // are null and are filled at once, so other code may dereference each layer untested.
  for (auto& layer : Layers)
    if (!layer) layer = std::make_unique<TABMPLayer10>(this);
}

TABMPData10::TABMPData10(const TABMPBaseClass* parent) : TABMPBaseClass("Data", parent) {
  Reset();
}

void TABMPData10::Reset() {
  DataName = "NoName";
  Width = Height = 0;
  Motions.clear();
  SetMotionCount(1);
}

// Works like SetLayerCount: kept motions stay as they are, and new ones start with their own two
// default layers.
void TABMPData10::SetMotionCount(int32_t count) {
  count = std::max(count, 0);
  Motions.resize(static_cast<size_t>(count));
  for (auto& motion : Motions)
    if (!motion) motion = std::make_unique<TABMPMotion10>(this);
}

TABMPImageData10::~TABMPImageData10() {
  Clear();
}

void TABMPImageData10::Clear() {
  if (!image_) return;
  // An entry may outlive the manager, for example when FinalizeAnimationUnit ran first. The
  // reference is then simply dropped.
  if (ImageManager())
    ImageManager()->Release(image_);
  else
    image_.reset();
}

bool TABMPImageData10::LoadData(TStream& stream, const std::string& key) {
  // The old picture goes before anything is checked, so an answer of false leaves the entry
  // without a picture.
  Clear();
  stream.SetPosition(0);
  const std::string ext = LowerExtension(key);
  // Acquire takes the size as 32 bits, so a longer stream is refused instead of being cut.
  if (!IsPictureExtension(ext) || stream.Size() > INT32_MAX) return false;
  // During a gathering pass the stream is only handed over for later decoding. False here means
  // "no picture yet", not a damaged file.
  if (PictureAhead() && PictureAhead()->Gathering()) {
    PictureAhead()->Gather(stream, key);
    return false;
  }
  if (ImageManager()) {
    // The key decides which cached picture is shared, so different pictures need different keys.
    image_ = ImageManager()->Acquire(stream, static_cast<int32_t>(stream.Size()), key);
  } else {
    // Outside the unit's lifetime (tools) the picture is decoded privately.
    auto image = std::make_shared<TARGB8888>();
    // A failed decode is swallowed: image_ stays null and the method answers false, the same
    // result as through the manager.
    try {
      if (image->LoadFromStream(&stream, ext)) image_ = std::move(image);
    } catch (const EImageLoadError&) {
    }
  }
  // A picture object without pixels, as a JPEG without markers gives, still counts as loaded;
  // ImageAt is what filters it out.
  return image_ != nullptr;
}

void TABMPImageData10::AssignARGB(const TARGB8888* image) {
  Clear();
  // A private image outside the cache, so changing it cannot affect other animations. From a null
  // source it stays empty but the entry still holds an object.
  image_ = std::make_shared<TARGB8888>();
  image_->Assign(image);
}

void TABMPImageData10::AssignBitmap(const TDecodedPicture* bitmap) {
  Clear();
  image_ = std::make_shared<TARGB8888>();
  image_->AssignBitmap(bitmap);
}

TABMPSoundData10::~TABMPSoundData10() {
  Clear();
}

void TABMPSoundData10::Clear() {
  if (!sound_) return;
  if (WaveDataManager())
    WaveDataManager()->Release(sound_);
  else
    sound_.reset();
}

bool TABMPSoundData10::LoadData(TStream& stream, const std::string& key) {
  Clear();
  stream.SetPosition(0);
  const std::string_view ext = FileExtension(key);
  // Unlike pictures, sounds have no private path: without the wave manager nothing is loaded. The
  // extension must be in lower case.
  if ((ext != ".wav" && ext != ".ogg") || !WaveDataManager() || stream.Size() > INT32_MAX)
    return false;
  if (PictureAhead() && PictureAhead()->Gathering()) return false;
  sound_ = WaveDataManager()->Acquire(stream, static_cast<int32_t>(stream.Size()), key);
  return sound_ != nullptr;
}

void TABMPImage10::SetCount(int32_t count) {
  count = std::max(count, 0);
  Entries.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < Entries.size(); ++i)
    if (!Entries[i])
      Entries[i] = std::make_unique<TABMPImageData10>("ImgDat" + std::to_string(i), this);
}

void TABMPSound10::SetCount(int32_t count) {
  count = std::max(count, 0);
  Entries.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < Entries.size(); ++i)
    if (!Entries[i])
      Entries[i] = std::make_unique<TABMPSoundData10>("SndDat" + std::to_string(i), this);
}

// Readers

namespace {

bool ReadLayer(TStream& s, TABMPLayer10& layer) {
  bool withMode;
  // A failed ReadTag restores the position, so the second test sees the same bytes.
  if (ReadTag(s, "ablayer10"))
    withMode = false;
  else if (ReadTag(s, "ablayer11"))
    withMode = true;
  else
    return false;
  layer.LayerName = ReadStreamString(s);
  const int32_t declared = s.ReadU8();
  layer.Mode = withMode ? s.ReadU8() : uint8_t{kLayerApply};
  // All declared keys must be present before the first is read, including those beyond the fixed
  // array.
  if (int64_t{declared} * static_cast<int64_t>(TABMPKey::kSize) > s.Remaining()) return false;
  // Keys beyond the fixed array are skipped.
  const int32_t kept = std::min(declared, TABMPLayer10::kMaxKeys);
  uint8_t record[TABMPKey::kSize];
  for (int32_t i = 0; i < kept; ++i) {
    s.ReadBuffer(record, sizeof record);
    layer.Keys[i].Read(record);
  }
  // Steps over the surplus keys so that the stream stands at the next layer's tag.
  s.Seek(int64_t{declared - kept} * TABMPKey::kSize, TSeekOrigin::Current);
  layer.KeyCount = kept;
  return true;
}

bool ReadMotion(TStream& s, TABMPMotion10& motion) {
  if (!ReadTag(s, "abmotion10")) return false;
  motion.MotionName = ReadStreamString(s);
  motion.SetLayerCount(s.ReadU8());
  // Layers lie back to back without lengths, so after one bad layer the place of the next is
  // unknown and the motion is given up.
  for (auto& layer : motion.Layers)
    if (!ReadLayer(s, *layer)) return false;
  return true;
}

bool ReadDataChunk(TStream& s, TABMPData10& data) {
  if (!ReadTag(s, "abdata10")) return false;
  // The whole chunk is unpacked into its own stream. From here on reads go to block, while s
  // already stands at the image chunk.
  std::unique_ptr<TMemoryStream> block = ReadPackedBlock(s);
  if (!block) return false;
  data.DataName = ReadStreamString(*block);
  data.Width = block->ReadI32();
  data.Height = block->ReadI32();
  data.SetMotionCount(block->ReadU8());
  for (auto& motion : data.Motions)
    if (!ReadMotion(*block, *motion)) return false;
  return true;
}

bool ReadImageChunk(TStream& s, TABMPImage10& images) {
  if (!ReadTag(s, "abimage10")) return false;
  images.SetCount(s.ReadU8());
  for (auto& entry : images.Entries) {
    if (!ReadTag(s, "abimgdat10")) return false;
    entry->StoredName = ReadStreamString(s);
    const uint8_t type = s.ReadU8();
    int32_t size;
    if (!ReadSize(s, size)) return false;
    if (size == 0) continue;
    // The bytes are taken before the type is looked at, so a picture of unknown type is skipped
    // and the next entry's tag still lines up.
    std::unique_ptr<TMemoryStream> bytes = ReadBytesStream(s, size);
    // The result is ignored on purpose of the format's independence: one undecodable picture
    // leaves its entry empty and the remaining entries are still read.
    if (const char* ext = PictureExtension(type)) entry->LoadData(*bytes, entry->FullName() + ext);
  }
  return true;
}

bool ReadSoundChunk(TStream& s, TABMPSound10& sounds) {
  if (!ReadTag(s, "absound10")) return false;
  sounds.SetCount(s.ReadU8());
  for (auto& entry : sounds.Entries) {
    if (!ReadTag(s, "absnddat10")) return false;
    entry->StoredName = ReadStreamString(s);
    const uint8_t type = s.ReadU8();
    int32_t size;
    if (!ReadSize(s, size)) return false;
    if (size == 0) continue;
    std::unique_ptr<TMemoryStream> bytes = ReadBytesStream(s, size);
    // Type 0 is a wave file and 1 an Ogg file. Higher types are passed over with their bytes
    // already consumed.
    if (type <= 1) entry->LoadData(*bytes, entry->FullName() + (type == 0 ? ".wav" : ".ogg"));
  }
  return true;
}

}  // namespace

void TAnimationBmp::BeginLoad(std::string_view fileName) {
  Clear();
  // FileExtension includes the dot, so "walk.b" gives "walk".
  SetName(std::string(fileName.substr(0, fileName.size() - FileExtension(fileName).size())));
}

bool TAnimationBmp::LoadFromStream(TStream* stream, std::string_view fileName) {
  if (!stream) return false;
  const std::string ext = LowerExtension(fileName);
  if (ext == ".b") {
    // Every reader starts where the file does, whatever an earlier one consumed.
    const int64_t start = stream->Position();
    // Each reader tests its tag before BeginLoad clears anything, so a reader for another format
    // leaves the animation untouched. Once a tag has matched, the old contents are gone even if
    // the body turns out damaged.
    for (auto reader :
         {&TAnimationBmp::LoadAbmp11, &TAnimationBmp::LoadAbmp10, &TAnimationBmp::LoadABMP7}) {
      stream->SetPosition(start);
      if ((this->*reader)(*stream, fileName)) return true;
    }
    return false;
  }
  if (IsPictureExtension(ext)) return LoadImageFile(*stream, fileName);
  return false;
}

bool TAnimationBmp::ReadChunkedFile(TStream& s, std::string_view fileName, std::string_view tag) {
  if (!ReadTag(s, tag)) return false;
  BeginLoad(fileName);
  bool ok = false;
  try {
    // The && chain follows the order of the chunks in the file and stops at the first that fails.
    // Parts read before that stay in place.
    ok = ReadDataChunk(s, *data_) && ReadImageChunk(s, *image_) && ReadSoundChunk(s, *sound_);
  } catch (const EStreamError&) {
    ok = false;
  }
  // Also done after a failure, because BeginLoad and the readers have replaced the motions that
  // were current before.
  SetMotion(0);
  return ok;
}

bool TAnimationBmp::LoadAbmp11(TStream& stream, std::string_view fileName) {
  return ReadChunkedFile(stream, fileName, "abmp11");
}

bool TAnimationBmp::LoadAbmp10(TStream& stream, std::string_view fileName) {
  if (!ReadChunkedFile(stream, fileName, "abmp10")) return false;
  // "ablayer10" records carry no mode byte and ReadLayer gives them kLayerApply, so the bottom
  // layer of each motion is switched to push here.
  for (auto& motion : data_->Motions)
    if (!motion->Layers.empty()) motion->Layers[0]->Mode = kLayerPush;
  return true;
}

bool TAnimationBmp::LoadABMP7(TStream& stream, std::string_view fileName) {
  // Eight tag bytes and four header bytes; checking both together means the header read below,
  // which stands outside the try, has its bytes.
  if (stream.Remaining() < 12) return false;
  if (!ReadTag(stream, "ABMP7", 8)) return false;
  uint8_t header[4];
  stream.ReadBuffer(header, sizeof header);
  BeginLoad(fileName);
  bool ok = false;
  try {
    // Header byte 0 is the motion count, 2 the picture type and 3 the sound count; byte 1 is read
    // but not used.
    ok = ReadAbmp7Body(stream, header[0], header[2], header[3]);
  } catch (const EStreamError&) {
    ok = false;
  }
  SetMotion(0);
  return ok;
}

bool TAnimationBmp::ReadAbmp7Body(TStream& s, uint8_t motionCount, uint8_t imageType,
                                  uint8_t soundCount) {
  std::unique_ptr<TMemoryStream> block = ReadPackedBlock(s);
  if (!block) return false;
  data_->SetMotionCount(motionCount);
  uint8_t name[kAbmp7NameSize];
  std::vector<uint8_t> record(kAbmp7LayerSize);
  for (auto& motion : data_->Motions) {
    block->ReadBuffer(name, sizeof name);
    motion->MotionName = ReadShortName(name);
    const int32_t layers = block->ReadI32();
    // Checked before SetLayerCount allocates: the count must be in 0..255 and all the layers must
    // fit in what is left of the block.
    if (layers < 0 || layers > 255 ||
        int64_t{layers} * static_cast<int64_t>(kAbmp7LayerSize) > block->Remaining())
      return false;
    motion->SetLayerCount(layers);
    for (size_t l = 0; l < motion->Layers.size(); ++l) {
      TABMPLayer10& layer = *motion->Layers[l];
      block->ReadBuffer(record.data(), record.size());
      layer.LayerName = ReadShortName(record.data());
      TABMP7Cell previous, cell;
      for (int32_t k = 0; k < TABMPLayer10::kMaxKeys; ++k) {
        cell.Read(record.data() + kAbmp7NameSize + k * TABMP7Cell::kSize);
        // The first cell is passed as its own predecessor, so no earlier colour meaning can reach
        // it. previous must be updated after the conversion, not before.
        ConvertABMP7Cell(cell, k == 0 ? cell : previous, layer.Keys[k]);
        previous = cell;
      }
      // The format stores no key count, so each slot counts as used; empty cells have become keys
      // that draw nothing.
      layer.KeyCount = TABMPLayer10::kMaxKeys;
      layer.Mode = l == 0 ? kLayerPush : kLayerApply;
    }
  }

  int32_t size;
  if (!ReadSize(s, size)) return false;
  if (size > 0) {
    // This format holds at most one picture, so entry 0 is the only one made. With size 0 no entry
    // is added.
    image_->SetCount(1);
    std::unique_ptr<TMemoryStream> bytes = ReadBytesStream(s, size);
    TABMPImageData10& entry = *image_->Entries[0];
    const char* ext = PictureExtension(imageType);
    if (ext)
      entry.LoadData(*bytes, entry.FullName() + ext);
    else
      entry.Clear();
    entry.StoredName = "NoName";
  }

  sound_->SetCount(soundCount);
  uint8_t soundRecord[kAbmp7SoundRecordSize];
  for (auto& entry : sound_->Entries) {
    s.ReadBuffer(soundRecord, sizeof soundRecord);
    size = static_cast<int32_t>(le::GetU32(soundRecord + kAbmp7NameSize));
    // The same test as in ReadSize, repeated because the size sits inside the record already read.
    if (size < 0 || size > s.Remaining()) return false;
    if (size == 0) continue;
    std::unique_ptr<TMemoryStream> bytes = ReadBytesStream(s, size);
    // There is no type byte for sounds here, so the data is loaded as Ogg.
    entry->LoadData(*bytes, entry->FullName() + ".ogg");
    entry->StoredName = ReadShortName(soundRecord);
  }
  return true;
}

bool TAnimationBmp::LoadImageFile(TStream& stream, std::string_view fileName) {
  BeginLoad(fileName);
  image_->SetCount(1);
  // The picture has to be loaded before SetupImageMotion, which takes its size from entry 0, and
  // the motion must exist by then too. If loading fails, the setup returns early and the motion
  // keeps its defaults.
  const bool ok = image_->Entries[0]->LoadData(stream, std::string(fileName));
  data_->SetMotionCount(1);
  SetupImageMotion(0, 0);
  SetMotion(0);
  return ok;
}

bool TAnimationBmp::LoadImageData(int32_t index, TStream* stream, std::string_view fileName) {
  // The index must name an existing entry; none is added. After a failed load the entry is empty,
  // since LoadData drops the old picture first. The motions are not adapted to the new picture's
  // size.
  if (!stream || index < 0 || index >= static_cast<int32_t>(image_->Entries.size())) return false;
  // Under the replacement's own name: the entry's name would hand back the old picture.
  return image_->Entries[index]->LoadData(*stream, std::string(fileName));
}

void TAnimationBmp::MakeRect(float x1, float y1, float x2, float y2, uint32_t color) {
  SetupRectMotion(0, 0, color, x1, y1, x2, y2);
}

void TAnimationBmp::SetupImageMotion(int32_t motion, uint8_t blend) {
  if (motion < 0 || motion >= MotionCount()) return;
  TABMPMotion10& m = *data_->Motions[motion];
  const TARGB8888* picture = ImageAt(0);
  if (m.Layers.size() < 2 || !picture) return;
  // Replaces the layers, so references into them may only be taken after this line.
  m.Reset();
  // Image sides are capped at 16384, so the 16-bit key fields hold them without clamping.
  const int16_t w = ToInt16(static_cast<float>(picture->GetWidth()));
  const int16_t h = ToInt16(static_cast<float>(picture->GetHeight()));
  TABMPKey& k0 = m.Layers[1]->Keys[0];
  k0.Time = 0;
  k0.DrawType = kDrawImage;
  k0.ImageIndex = 0;
  k0.Src = {0, 0, w, h};
  k0.Dest = {0, 0, w, h};
  k0.Blend = blend;
  TABMPKey& k1 = m.Layers[1]->Keys[1];
  k1.Time = 1000;
  k1.Command = 1;
  k1.Param[0] = 0;
  // The animation takes the picture's size; SetupRectMotion leaves Width and Height alone.
  data_->Width = picture->GetWidth();
  data_->Height = picture->GetHeight();
}

void TAnimationBmp::SetupRectMotion(int32_t motion, uint8_t blend, uint32_t color, float x1,
                                    float y1, float x2, float y2) {
  if (motion < 0 || motion >= MotionCount()) return;
  TABMPMotion10& m = *data_->Motions[motion];
  if (m.Layers.size() < 2) return;
  m.Reset();
  TABMPKey& k0 = m.Layers[1]->Keys[0];
  k0.Time = 0;
  k0.DrawType = kDrawFill;
  // Corners are cut to whole 16-bit numbers, so fractions are lost and far-off values are clamped.
  k0.Dest = {ToInt16(x1), ToInt16(y1), ToInt16(x2), ToInt16(y2)};
  // The ARGB value is split: 0x80FF0000 gives Tint 0xFF0000 and Alpha 128.
  k0.Tint = color & 0xFFFFFF;
  k0.Alpha = static_cast<uint8_t>(color >> 24);
  k0.Blend = blend;
  TABMPKey& k1 = m.Layers[1]->Keys[1];
  k1.Time = 1000;
  k1.Command = 1;
  k1.Param[0] = 0;
}

const TARGB8888* TAnimationBmp::ImageAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(image_->Entries.size())) return nullptr;
  const TARGB8888* image = image_->Entries[index]->Image();
  // A picture without pixels is reported as missing, so callers need to test only the pointer. The
  // entry keeps ownership, and loading or clearing it can end the pointer's life.
  return image && !image->Empty() ? image : nullptr;
}

const TMemoryStream* TAnimationBmp::SoundAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(sound_->Entries.size())) return nullptr;
  return sound_->Entries[index]->Sound();
}

void InitializeAnimationUnit() {
  CreateImageManager(0);
  CreatePictureAhead();
}
void FinalizeAnimationUnit() {
  // Taken down in the reverse order of creation, so the image manager is still there while the
  // decoding ahead is being freed.
  FreePictureAhead();
  FreeImageManager();
}

}  // namespace vek
