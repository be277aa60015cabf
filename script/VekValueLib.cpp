/*
 * Keeps the interpreter's variables in a table and saves and restores them through streams. An
 * access finds the variable by name and level, tests the lock bits in its flags, then turns up to
 * four indices into one flat position in the variable's element array. The array kinds share shape
 * and bounds handling in a base class and differ in storage; object arrays also call hooks that
 * create, free, save and load the named objects. Loading must read fields in the order saving
 * wrote them, and it checks counts against the bytes left before allocating. A generation counter
 * moves whenever variables enter or leave the table.
 */
#include "script/VekValueLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"

namespace vek {

// The whole text must be one optional sign and decimal digits; anything else gives 0, so "12a", "
// 5" and a lone "-" all read as 0. Text that is out of the 32-bit range also gives 0 and is not
// clamped.
int32_t DecimalTextToInt(std::string_view text) {
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i >= text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // One past INT32_MAX is let through here so that "-2147483648" can still be negated into
    // range; without the minus sign the range test after the loop rejects it. Stopping here also
    // keeps long digit strings from overflowing v.
    if (v > int64_t{0x80000000}) return 0;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

// ---- element arrays ----

int64_t TValueArrayCustom::ElementLimit() const {
  return ElementType == kValueObject ? kMaxObjectElements : kMaxArrayElements;
}

// The product is checked before anything is stored, so a refused shape leaves the array as it was.
// A shape of 3, 4, 1, 1 gives 12 elements; a zero dimension reached within the limit gives an
// empty array, which is accepted.
bool TValueArrayCustom::SetShape(int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
  int64_t n = 1;
  for (int32_t d : {d0, d1, d2, d3}) {
    // The loop ends at the first negative dimension, because two of them would multiply back to a
    // plausible positive count.
    if (d < 0) {
      n = -1;
      break;
    }
    n *= d;
    if (n > ElementLimit()) break;  // stays above the limit; no overflow past here
  }
  if (n < 0 || n > ElementLimit()) {
    LogError(Sjis(u8"配列の大きさが不正です:") + Name);
    return false;
  }
  D = {d0, d1, d2, d3};
  SetLength(static_cast<int32_t>(n));
  return true;
}

// The first index varies fastest: with dimensions 3 and 4, indices (2, 1) give 2 + 1 * 3 = 5. Only
// the flat result is checked against the bounds, so (3, 0) names the same element as (0, 1).
int32_t TValueArrayCustom::ElementIndex(int32_t i0, int32_t i1, int32_t i2, int32_t i3) const {
  // With elements present every dimension is 1 .. the element limit, so the sum of
  // 32-bit indices times strides fits easily in 64 bits.
  if (Count <= 0) return -1;
  int64_t index =
      i0 + int64_t{i1} * D[0] + int64_t{i2} * D[0] * D[1] + int64_t{i3} * D[0] * D[1] * D[2];
  // Count is the bound, not the product of D, because a partly restored object array keeps its
  // full dimensions but holds fewer elements.
  if (index < 0 || index >= Count) return -1;
  return static_cast<int32_t>(index);
}

// When the indices miss, out is left untouched.
bool TValueArrayCustom::ReadElement(int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                                    TValueRec& out) const {
  int32_t index = ElementIndex(i0, i1, i2, i3);
  return index >= 0 && GetElement(index, out);
}

bool TValueArrayCustom::WriteElement(int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                                     const TValueRec& rec) {
  int32_t index = ElementIndex(i0, i1, i2, i3);
  return index >= 0 && SetElement(index, rec);
}

void TValueArrayCustom::SaveToStream(TStream& stream) const {
  for (int32_t d : D) stream.WriteI32(d);
  stream.WriteI32(Count);
}

// minBytes is the least space one element takes in the stream. It bounds count by the data really
// present, so a damaged count cannot trigger a huge allocation. D and Count change only after
// every test has passed.
bool TValueArrayCustom::ReadShape(TStream& stream, int64_t minBytes) {
  std::array<int32_t, 4> d;
  for (int32_t& x : d) x = stream.ReadI32();
  int32_t count = stream.ReadI32();
  int64_t product = 1;
  for (int32_t x : d) {
    if (x < 0) return false;
    // Capping at one above the limit keeps the product small from step to step and still marks the
    // shape as too large.
    product = std::min<int64_t>(product * x, ElementLimit() + 1);
  }
  if (count < 0 || count != product || count > ElementLimit()) return false;
  if (count * minBytes > stream.Remaining()) return false;
  D = d;
  Count = count;  // the storage is sized by the caller
  return true;
}

bool TValueArrayCustom::LoadFromStream(TStream& stream) {
  ClearShape();
  if (!ReadShape(stream, 1)) return false;
  SetLength(Count);
  return true;
}

void TValueArrayInteger::SetLength(int32_t n) {
  items_.resize(static_cast<size_t>(n), 0);
  Count = n;
}

// Text is cleared so that a record reused from an earlier string read does not carry the old text
// along.
bool TValueArrayInteger::GetElement(int32_t index, TValueRec& out) const {
  if (index < 0 || index >= Count) return false;
  out.Kind = kValueInt;
  out.Int = items_[static_cast<size_t>(index)];
  out.Text.clear();
  return true;
}

// The kinds must match; TValue::WriteAt relabels a record of another kind before it gets here.
bool TValueArrayInteger::SetElement(int32_t index, const TValueRec& rec) {
  if (index < 0 || index >= Count || rec.Kind != ElementType) return false;
  items_[static_cast<size_t>(index)] = rec.Int;
  return true;
}

void TValueArrayInteger::SaveToStream(TStream& stream) const {
  TValueArrayCustom::SaveToStream(stream);
  for (int32_t v : items_) stream.WriteI32(v);
}

bool TValueArrayInteger::LoadFromStream(TStream& stream) {
  ClearShape();
  if (!ReadShape(stream, 4)) return false;
  SetLength(Count);
  for (int32_t& v : items_) v = stream.ReadI32();
  return true;
}

void TValueArrayString::SetLength(int32_t n) {
  items_.resize(static_cast<size_t>(n));
  Count = n;
}

bool TValueArrayString::GetElement(int32_t index, TValueRec& out) const {
  if (index < 0 || index >= Count) return false;
  out.Kind = ElementType;
  out.Int = 0;
  out.Text = items_[static_cast<size_t>(index)];
  return true;
}

bool TValueArrayString::SetElement(int32_t index, const TValueRec& rec) {
  if (index < 0 || index >= Count || rec.Kind != ElementType) return false;
  items_[static_cast<size_t>(index)] = rec.Text;
  return true;
}

void TValueArrayString::SaveToStream(TStream& stream) const {
  TValueArrayCustom::SaveToStream(stream);
  for (const std::string& s : items_) WriteStreamString(stream, s);
}

bool TValueArrayString::LoadFromStream(TStream& stream) {
  ClearShape();
  // An empty string takes two bytes in the stream, hence the minimum of 2.
  if (!ReadShape(stream, 2)) return false;
  SetLength(Count);
  for (std::string& s : items_) s = ReadStreamString(stream);
  return true;
}

// The hooks may be null. They are kept by pointer and used on later resizes, saves and loads, so
// they must outlive the array.
TValueArrayObject::TValueArrayObject(std::string typeName, uint8_t noHooks,
                                     const TValueObjectHooks* hooks)
    : hooks_(hooks) {
  ElementType = kValueObject;
  TypeName = std::move(typeName);
  NoHooks = noHooks;
}

TValueArrayObject::~TValueArrayObject() {
  // This has to run in this destructor: once the base destructor starts, virtual calls no longer
  // reach this class's overrides and its hooks.
  ClearShape();
}

// Shrinking frees the surplus objects while their names are still stored; growing names and
// creates only the new ones. Growing "pic" from 2 to 4 elements adds "pic,2" and "pic,3" and
// leaves the first two alone. A failing hook is logged and does not stop the resize.
void TValueArrayObject::SetLength(int32_t n) {
  bool hooked = NoHooks == 0 && hooks_ != nullptr;
  size_t old = items_.size();
  size_t want = static_cast<size_t>(n);
  for (size_t i = want; i < old; ++i) {
    if (hooked && hooks_->Free && !hooks_->Free(TypeName, Name, items_[i]))
      LogError(Sjis(u8"Objectの解放に失敗しました：") + items_[i]);
    items_[i].clear();
  }
  items_.resize(want);
  for (size_t i = old; i < want; ++i) {
    // With NoHooks set, new elements stay empty: the array holds names of objects it does not own.
    if (NoHooks) continue;
    items_[i] = Name + "," + std::to_string(i);
    if (hooked && hooks_->Create && !hooks_->Create(TypeName, Name, items_[i]))
      LogError(Sjis(u8"Objectの生成に失敗しました：") + items_[i]);
  }
  Count = n;
}

bool TValueArrayObject::GetElement(int32_t index, TValueRec& out) const {
  if (index < 0 || index >= Count) return false;
  out.Kind = kValueObject;
  out.Int = 0;
  out.Text = items_[static_cast<size_t>(index)];
  return true;
}

void TValueArrayObject::SaveToStream(TStream& stream) const {
  TValueArrayCustom::SaveToStream(stream);
  for (const std::string& s : items_) {
    WriteStreamString(stream, s);
    // The object's own data follows its name directly, and loading relies on that order to know
    // which object to restore.
    if (!NoHooks && hooks_ && hooks_->Save) hooks_->Save(stream, TypeName, Name, s);
  }
}

bool TValueArrayObject::LoadFromStream(TStream& stream) {
  ClearShape();
  if (!ReadShape(stream, 2)) return false;
  // Sized without hooks: the load hook restores each object from the stream.
  size_t n = static_cast<size_t>(Count);
  items_.assign(n, std::string());
  Count = static_cast<int32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    // Success continues with the next element. A refusing hook and a stream error both fall
    // through to the truncation: if element 2 of 5 fails, elements 0 and 1 remain and Count
    // becomes 2.
    try {
      items_[i] = ReadStreamString(stream);
      if (NoHooks || !hooks_ || !hooks_->Load) continue;
      if (hooks_->Load(stream, TypeName, Name, items_[i])) continue;
    } catch (const EStreamError&) {
    }
    // Only the objects restored so far exist; the rest must not be freed later.
    items_.resize(i);
    Count = static_cast<int32_t>(i);
    return false;
  }
  return true;
}

// ---- variables ----

void TValueData::Clear() {
  Array.reset();
  Level = 0;
  Flags = kVarFreshFlags;
  Hash = 0;
}

void TValueData::SaveToStream(TStream& stream) const {
  stream.WriteU16(static_cast<uint16_t>(Level));
  stream.WriteU16(Flags);
  stream.WriteU32(Hash);
  // A variable without storage still writes the same header fields, so that the reader finds the
  // next variable at the right place.
  if (!Array) {
    stream.WriteU8(3);
    stream.WriteU8(1);
    WriteStreamString(stream, "");
    WriteStreamString(stream, "");
    return;
  }
  stream.WriteU8(Array->ElementType);
  stream.WriteU8(Array->NoHooks);
  WriteStreamString(stream, Array->Name);
  WriteStreamString(stream, Array->TypeName);
  Array->SaveToStream(stream);
}

bool TValueData::LoadFromStream(TStream& stream, const TValueObjectHooks* hooks) {
  Clear();
  Level = static_cast<int16_t>(stream.ReadU16());
  Flags = stream.ReadU16();
  // The hash is taken from the stream and not worked out again, so saved hashes stay usable only
  // while the hash function and the lower-casing remain the same.
  Hash = stream.ReadU32();
  uint8_t type = stream.ReadU8();
  uint8_t noHooks = stream.ReadU8();
  std::string name = ReadStreamString(stream);
  std::string typeName = ReadStreamString(stream);
  switch (type) {
    case kValueInt:
      Array = std::make_unique<TValueArrayInteger>();
      break;
    case kValueStr:
      Array = std::make_unique<TValueArrayString>();
      break;
    case kValueObject:
      Array = std::make_unique<TValueArrayObject>(typeName, noHooks, hooks);
      break;
    default:
      return false;
  }
  // The name must be set before the elements are loaded, because the load hook receives it for
  // each object.
  Array->Name = std::move(name);
  Array->TypeName = std::move(typeName);
  // After a failed array the stream stands somewhere inside this variable and the next one cannot
  // be found, so the load is abandoned by throwing instead of returning false.
  if (!Array->LoadFromStream(stream)) throw EStreamError("damaged variable");
  return true;
}

// ---- tables ----

void TValue::Clear() {
  // Variables free their objects in declaration order.
  ++generation_;
  for (auto& item : items_) item.reset();
  items_.clear();
}

// Works out the hash once for callers that look up the same name repeatedly. Members initialise in
// declaration order, so lower must be declared before hash.
TValueKey::TValueKey(std::string_view n)
    : name(n), lower(SjisLowerCase(n)), hash(WeightedStringSum(lower)) {}

int TValue::IndexOf(std::string_view name, int32_t level) const {
  return IndexOf(TValueKey(name), level);
}

// Compares level and hash first, then the name without regard to case, which settles hash
// collisions. Entries without storage are skipped, so an index returned here has an Array to use.
// The index can go stale once a variable is deleted.
int TValue::IndexOf(const TValueKey& key, int32_t level) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const TValueData& d = *items_[i];
    if (d.Level != level || d.Hash != key.hash || !d.Array) continue;
    if (SameText(d.Array->Name, key.name)) return static_cast<int>(i);
  }
  return -1;
}

// A name may exist once per level, and the same name on another level is a separate variable. The
// entry is added last, so a refused kind or shape leaves the table unchanged.
bool TValue::Declare(std::string_view name, std::string_view typeName, int32_t d0, int32_t d1,
                     int32_t d2, int32_t d3, int32_t level, uint8_t elementType, uint16_t flags,
                     uint8_t noHooks) {
  if (name.empty() || IndexOf(name, level) >= 0) return false;
  std::unique_ptr<TValueArrayCustom> array;
  switch (elementType) {
    case kValueInt:
      array = std::make_unique<TValueArrayInteger>();
      break;
    case kValueStr:
      array = std::make_unique<TValueArrayString>();
      break;
    case kValueObject:
      array = std::make_unique<TValueArrayObject>(std::string(typeName), noHooks, hooks_);
      break;
    default:
      return false;
  }
  // The name must be in place before SetShape, which builds the element names from it and passes
  // it to the create hook.
  array->Name = std::string(name);
  array->TypeName = std::string(typeName);
  if (!array->SetShape(d0, d1, d2, d3)) return false;
  auto data = std::make_unique<TValueData>();
  data->Level = static_cast<int16_t>(level);
  data->Flags = flags;
  // This must be computed exactly as in TValueKey, or lookups would never find the variable.
  data->Hash = WeightedStringSum(SjisLowerCase(name));
  data->Array = std::move(array);
  // Capacity grows in steps of 64: an empty table reserves 64 entries, and a full one of 64
  // reserves 128.
  if (items_.size() == items_.capacity()) items_.reserve((items_.size() / 64 + 1) * 64);
  items_.push_back(std::move(data));
  ++generation_;
  return true;
}

bool TValue::Delete(std::string_view name, int32_t level, bool force) {
  int i = IndexOf(name, level);
  if (i < 0) return false;
  if (!force && !(items_[static_cast<size_t>(i)]->Flags & kVarDeletable)) return false;
  ++generation_;
  // The entry is moved out first and destroyed when the function returns, so the free hooks run
  // after the table has closed the gap.
  auto doomed = std::move(items_[static_cast<size_t>(i)]);
  items_.erase(items_.begin() + i);
  return true;
}

// Removes every variable deeper than the given level, whether or not it is marked deletable. After
// an erase i stays put, because the next entry has slid into its place.
void TValue::DeleteAboveLevel(int32_t level) {
  for (size_t i = 0; i < items_.size();) {
    if (items_[i]->Level > level) {
      ++generation_;
      auto doomed = std::move(items_[i]);
      items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void TValue::ReportError(std::string_view text) const {
  if (reportErrors_) LogError(text);
}

bool TValue::Read(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                  int32_t level, TValueRec& out, bool force) {
  return Read(TValueKey(name), i0, i1, i2, i3, level, out, force);
}

bool TValue::Read(const TValueKey& key, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                  int32_t level, TValueRec& out, bool force) {
  return ReadAt(IndexOf(key, level), key.name, i0, i1, i2, i3, out, force);
}

// An undeclared or locked variable puts an error record in out, while an index out of range leaves
// out as it was. force passes over the read lock but not the bounds check.
bool TValue::ReadAt(int i, std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                    TValueRec& out, bool force, bool intText) {
  if (i < 0) {
    ReportError(Sjis(u8"変数が宣言されていません:") + std::string(name));
    out = TValueRec::Error();
    return false;
  }
  const TValueData& d = *items_[static_cast<size_t>(i)];
  if (!force && !(d.Flags & kVarReadable)) {
    ReportError(Sjis(u8"変数に読み込みロックがかかっています:") + std::string(name));
    out = TValueRec::Error();
    return false;
  }
  const int32_t element = d.Array->ElementIndex(i0, i1, i2, i3);
  if (element < 0) {
    ReportError(Sjis(u8"範囲外の配列を読み込もうとしました:") + std::string(name));
    return false;
  }
  d.Array->GetElement(element, out);
  // An integer gets its text form only on request. A string also gets its number, so "12" yields
  // Int 12 and "abc" yields 0.
  if (out.Kind == kValueInt) {
    if (intText) out.Text = std::to_string(out.Int);
  } else if (out.Kind == kValueStr) {
    out.Int = DecimalTextToInt(out.Text);
  }
  return true;
}

bool TValue::Write(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                   int32_t level, const TValueRec& rec, bool force) {
  return Write(TValueKey(name), i0, i1, i2, i3, level, rec, force);
}

bool TValue::Write(const TValueKey& key, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                   int32_t level, const TValueRec& rec, bool force) {
  return WriteAt(IndexOf(key, level), key.name, i0, i1, i2, i3, rec, force);
}

bool TValue::WriteAt(int i, std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                     const TValueRec& rec, bool force) {
  if (i < 0) {
    ReportError(Sjis(u8"変数が宣言されていません:") + std::string(name));
    return false;
  }
  TValueData& d = *items_[static_cast<size_t>(i)];
  if (!force && !(d.Flags & kVarWritable)) {
    ReportError(Sjis(u8"変数に書き込みロックがかかっています:") + std::string(name));
    return false;
  }
  // The value is stored by the variable's own kind.
  bool written;
  if (rec.Kind == d.Array->ElementType) {
    written = d.Array->WriteElement(i0, i1, i2, i3, rec);
  } else {
    // Only the kind label changes; nothing is converted. WriteInt with 5 on a string variable
    // stores the record's empty Text, so a caller unsure of the variable's kind has to fill both
    // Int and Text.
    TValueRec copy = rec;
    copy.Kind = d.Array->ElementType;
    written = d.Array->WriteElement(i0, i1, i2, i3, copy);
  }
  if (!written) {
    ReportError(Sjis(u8"範囲外の配列に書き込もうとしました:") + std::string(name));
    return false;
  }
  return true;
}

bool TValue::WriteInt(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                      int32_t level, int32_t value, bool force) {
  return Write(name, i0, i1, i2, i3, level, {kValueInt, value, {}}, force);
}

bool TValue::WriteStr(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                      int32_t level, std::string_view value, bool force) {
  return Write(name, i0, i1, i2, i3, level, {kValueStr, 0, std::string(value)}, force);
}

bool TValue::WriteObject(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                         int32_t level, std::string_view objectName, bool force) {
  return Write(name, i0, i1, i2, i3, level, {kValueObject, 0, std::string(objectName)}, force);
}

// On false the stream may already hold the count and some of the variables.
bool TValue::SaveToStream(TStream& stream) const {
  try {
    stream.WriteI32(static_cast<int32_t>(items_.size()));
    for (const auto& item : items_) item->SaveToStream(stream);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

// The old variables are gone even when loading fails; after any failure the table is empty.
bool TValue::LoadFromStream(TStream& stream) {
  Clear();
  // Smallest variable: level, flags, hash, two bytes and two empty strings.
  constexpr int64_t kMinVariableBytes = 14;
  try {
    int32_t count = stream.ReadI32();
    // Dividing the remaining bytes avoids a multiplication by an unchecked count: 140 bytes left
    // allow at most 10 variables.
    if (count < 0 || count > stream.Remaining() / kMinVariableBytes) return false;
    items_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      // The entry joins the table before it is read, so if reading throws, Clear also releases the
      // objects it had restored by then.
      items_.push_back(std::make_unique<TValueData>());
      // False for a variable saved without storage, which comes back as one; damage
      // throws.
      (void)items_.back()->LoadFromStream(stream, hooks_);
      ++generation_;
    }
    return true;
  } catch (const EStreamError&) {
    Clear();
    return false;
  }
}

// ---- the interpreter's standing variables ----

void DeclareEngineVariables(TValue& g, int32_t trackCount, int32_t channelCount) {
  // These variables sit on level 0 and are read-only to unforced writes. Hooks are on, so
  // declaring one also creates its objects. Results are ignored: a name already declared keeps its
  // existing variable.
  auto object = [&](const char* name, const char* type, int32_t d0 = 1) {
    g.Declare(name, type, d0, 1, 1, 1, 0, kValueObject, kVarReadable, 0);
  };
  for (const char* n : {"sys", "dat", "sdat"}) object(n, n);
  // One element per track, named "snd,0", "snd,1" and so on.
  object("snd", "snd", trackCount);
  object("dsnd", "dsnd", channelCount);
  for (const char* n : {"eff", "csr", "scsr", "log", "cam", "rep", "path", "show", "tcp", "dlg"})
    object(n, n);
  object("llog", "slog");
  for (const char* n : {"flog", "math", "ext"}) object(n, n);

  auto plain = [&](const char* name, const char* type, uint8_t kind, uint16_t flags,
                   uint8_t noHooks) { g.Declare(name, type, 1, 1, 1, 1, 0, kind, flags, noHooks); };
  plain("ResultInt", "int", kValueInt, kVarReadable | kVarWritable, 0);
  plain("ResultStr", "str", kValueStr, kVarReadable | kVarWritable, 0);
  // Hooks are off because this holds only the name of a clicked button; declaring, overwriting or
  // deleting it must not create or free an object.
  plain("ResultBtn", "", kValueObject, kVarReadable, 1);
  plain("ResultBtnInt", "int", kValueInt, kVarReadable, 0);
  plain("ResultBtnStr", "str", kValueStr, kVarReadable, 0);
  plain("ResultClkInt", "Int", kValueInt, kVarReadable, 0);
  // With hooks off and no write permission, this reads as an empty object name unless a forced
  // write changes it.
  plain("NULL", "", kValueObject, kVarReadable, 1);
  plain("NIL", "", kValueObject, kVarReadable, 1);
  const char* saves[3][2] = {{"_SelectSaveFilename", "SelectSaveData.svd"},
                             {"_BackUpSaveFilename", "BackUpSaveData.svd"},
                             {"_QuickSaveFilename", "QuickSaveData.svd"}};
  for (auto& s : saves) {
    plain(s[0], "str", kValueStr, kVarReadable, 1);
    // The write is forced because the variable was just declared without write permission.
    g.WriteStr(s[0], 0, 0, 0, 0, 0, s[1], true);
  }
  plain("SelfFilePath", "str", kValueStr, kVarReadable, 1);
  plain("SelfFileName", "str", kValueStr, kVarReadable, 1);
}

}  // namespace vek
