// The variable store: tables of named arrays (integers, texts or object names) of up
// to four dimensions. The evaluator owns three of them (system, global, local); the
// interpreter declares and writes directly; save files stream whole tables.
//
// Every operation answers false on failure and, while the table's report flag is on,
// logs one line through LogError; nothing throws to the caller. Object arrays create,
// free, save and restore the script objects their elements name through the hooks in
// TValueObjectHooks, which the interpreter fills at its set-up.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"

namespace vek {

// Kinds of a script value.
enum : uint8_t {
  kValueInt = 0,
  kValueStr = 1,
  kValueObject = 2,
  kValueWord = 3,  // a token not yet resolved: literal or variable reference
  kValueError = 4,
};

// A script value. Values read from the store carry both forms: integers also as their
// decimal Text, texts also as their decimal Int (0 when they are not one).
struct TValueRec {
  uint8_t Kind = kValueInt;
  int32_t Int = 0;
  std::string Text;

  static TValueRec Error() { return {kValueError, 0, {}}; }
  bool operator==(const TValueRec&) const = default;
};

// Variable flags.
enum : uint16_t {
  kVarReadable = 1,
  kVarWritable = 2,
  kVarDeletable = 4,
  kVarFreshFlags = 7,
};

// Scope numbers shared by every caller of the store.
enum : int {
  kScopeNone = 0,
  kScopeSystem = 1,
  kScopeGlobal = 2,
  kScopeLocal = 3,
};

// The four object hooks: (type name, variable name, element name), the stream first
// for save and load. A hook that is not set is not called. The load hook reads the
// object's state written by the save hook; its false result refuses the load, since
// the stream cannot be followed past an object it could not read.
struct TValueObjectHooks {
  std::function<bool(std::string_view type, std::string_view var, std::string_view element)> Create;
  std::function<bool(std::string_view type, std::string_view var, std::string_view element)> Free;
  std::function<bool(TStream& stream, std::string_view type, std::string_view var,
                     std::string_view element)>
      Save;
  std::function<bool(TStream& stream, std::string_view type, std::string_view var,
                     std::string_view element)>
      Load;
};

// Element limits: beyond them a shape is refused, so a script or a damaged file cannot
// exhaust memory or create objects without end.
inline constexpr int64_t kMaxArrayElements = int64_t{1} << 24;
inline constexpr int64_t kMaxObjectElements = 16384;

// The typed element array of one variable. The linear index of (i0, i1, i2, i3) is
// i0 + i1*D0 + i2*D0*D1 + i3*D0*D1*D2; only the linear index is range-checked.
class TValueArrayCustom {
 public:
  explicit TValueArrayCustom(uint8_t elementType) : ElementType(elementType) {}
  virtual ~TValueArrayCustom() = default;
  TValueArrayCustom(const TValueArrayCustom&) = delete;
  TValueArrayCustom& operator=(const TValueArrayCustom&) = delete;

  std::string Name;      // the variable's name as declared
  std::string TypeName;  // "int", "str" or the object keyword
  uint8_t ElementType;
  int32_t Count = 0;
  uint8_t NoHooks = 0;  // object arrays only
  std::array<int32_t, 4> D{0, 0, 0, 0};

  virtual void SetLength(int32_t n) = 0;  // n must be 0 .. the element limit
  virtual bool GetElement(int32_t index, TValueRec& out) const = 0;
  virtual bool SetElement(int32_t index, const TValueRec& rec) = 0;
  // Dimensions, Count, then the elements.
  virtual void SaveToStream(TStream& stream) const;
  // False (shape empty) when the stream is damaged; short reads throw EStreamError.
  [[nodiscard]] virtual bool LoadFromStream(TStream& stream);

  // False, with a log line, when a dimension is negative or the product is beyond the
  // element limit; the shape is then left as it was.
  bool SetShape(int32_t d0, int32_t d1, int32_t d2, int32_t d3);
  void ClearShape() { SetShape(0, 0, 0, 0); }
  // -1 when the linear index falls outside 0 .. Count-1.
  int32_t ElementIndex(int32_t i0, int32_t i1, int32_t i2, int32_t i3) const;
  bool ReadElement(int32_t i0, int32_t i1, int32_t i2, int32_t i3, TValueRec& out) const;
  bool WriteElement(int32_t i0, int32_t i1, int32_t i2, int32_t i3, const TValueRec& rec);

  int64_t ElementLimit() const;

 protected:
  // Reads and checks dimensions and Count, then keeps both; false when they do not
  // agree or cannot fit in what remains of the stream at minBytes per element.
  bool ReadShape(TStream& stream, int64_t minBytes);
};

class TValueArrayInteger : public TValueArrayCustom {
 public:
  TValueArrayInteger() : TValueArrayCustom(kValueInt) {}
  void SetLength(int32_t n) override;
  bool GetElement(int32_t index, TValueRec& out) const override;
  bool SetElement(int32_t index, const TValueRec& rec) override;
  void SaveToStream(TStream& stream) const override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;

 private:
  std::vector<int32_t> items_;
};

class TValueArrayString : public TValueArrayCustom {
 public:
  TValueArrayString() : TValueArrayCustom(kValueStr) {}
  void SetLength(int32_t n) override;
  bool GetElement(int32_t index, TValueRec& out) const override;
  bool SetElement(int32_t index, const TValueRec& rec) override;
  void SaveToStream(TStream& stream) const override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;

 protected:
  std::vector<std::string> items_;
};

// Elements are object names, "var,i" when created; resizing creates and frees the
// objects through the hooks unless NoHooks is set.
class TValueArrayObject : public TValueArrayString {
 public:
  TValueArrayObject(std::string typeName, uint8_t noHooks, const TValueObjectHooks* hooks);
  ~TValueArrayObject() override;
  void SetLength(int32_t n) override;
  bool GetElement(int32_t index, TValueRec& out) const override;
  void SaveToStream(TStream& stream) const override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;

 private:
  const TValueObjectHooks* hooks_;
};

// One variable.
struct TValueData {
  int16_t Level = 0;
  uint16_t Flags = kVarFreshFlags;
  uint32_t Hash = 0;  // WeightedStringSum of the lower-cased name
  std::unique_ptr<TValueArrayCustom> Array;

  ~TValueData() { Clear(); }
  void Clear();
  void SaveToStream(TStream& stream) const;
  // False when the stored element type has no array (the variable is still valid).
  // A damaged stream throws EStreamError.
  [[nodiscard]] bool LoadFromStream(TStream& stream, const TValueObjectHooks* hooks);
};

// A variable name with its lower-cased form and that form's weighted sum, for callers
// that look the same name up again and again.
struct TValueKey {
  std::string name, lower;
  uint32_t hash = 0;
  TValueKey() = default;
  explicit TValueKey(std::string_view name);
};

// For maps keyed by text that are searched with a string_view, without building a
// string for each search. The texts are short (statements, expressions): a plain
// byte-wise hash beats a general one on them.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    uint64_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return static_cast<size_t>(hash ^ (hash >> 29));
  }
};

// One table of variables, in declaration order.
class TValue {
 public:
  explicit TValue(const TValueObjectHooks* hooks = nullptr) : hooks_(hooks) {}
  ~TValue() { Clear(); }
  TValue(const TValue&) = delete;
  TValue& operator=(const TValue&) = delete;

  void Clear();
  int IndexOf(std::string_view name, int32_t level) const;
  int IndexOf(const TValueKey& key, int32_t level) const;
  bool Declare(std::string_view name, std::string_view typeName, int32_t d0, int32_t d1, int32_t d2,
               int32_t d3, int32_t level, uint8_t elementType, uint16_t flags, uint8_t noHooks);
  bool Delete(std::string_view name, int32_t level, bool force);
  void DeleteAboveLevel(int32_t level);
  // On an out-of-range index `out` is left as it was.
  bool Read(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t level,
            TValueRec& out, bool force);
  bool Read(const TValueKey& key, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t level,
            TValueRec& out, bool force);
  // Read with the variable's position already found by IndexOf (-1: not declared);
  // name is for the error lines. Without intText an integer's Text is left empty for
  // a caller that builds it only when something reads it.
  bool ReadAt(int index, std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
              TValueRec& out, bool force, bool intText = true);
  // Converts by the target's element type: integers store Int, texts and objects Text.
  bool Write(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t level,
             const TValueRec& rec, bool force);
  bool Write(const TValueKey& key, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t level,
             const TValueRec& rec, bool force);
  bool WriteAt(int index, std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
               const TValueRec& rec, bool force);
  bool WriteInt(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                int32_t level, int32_t value, bool force);
  bool WriteStr(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                int32_t level, std::string_view value, bool force);
  bool WriteObject(std::string_view name, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                   int32_t level, std::string_view objectName, bool force);

  // False only when the stream refuses the bytes.
  [[nodiscard]] bool SaveToStream(TStream& stream) const;
  // Replaces the table. A damaged stream answers false and leaves the table empty
  // (objects restored before the damage are freed again).
  [[nodiscard]] bool LoadFromStream(TStream& stream);

  void SetReportErrors(bool flag) { reportErrors_ = flag; }
  bool ReportErrors() const { return reportErrors_; }
  void ReportError(std::string_view text) const;

  // Changes whenever a variable is added or removed, so a position found by IndexOf
  // can be kept for as long as it stays the same.
  uint64_t Generation() const { return generation_; }

  int Count() const { return static_cast<int>(items_.size()); }
  const TValueData& Item(int index) const { return *items_[static_cast<size_t>(index)]; }
  TValueData& Item(int index) { return *items_[static_cast<size_t>(index)]; }
  void SetHooks(const TValueObjectHooks* hooks) { hooks_ = hooks; }

 private:
  bool reportErrors_ = true;
  const TValueObjectHooks* hooks_;
  std::vector<std::unique_ptr<TValueData>> items_;
  uint64_t generation_ = 1;
};

// The text's Int form: a whole decimal number in 32 bits, else 0.
int32_t DecimalTextToInt(std::string_view text);

// The interpreter's standing variables, declared into the (just cleared) global
// table at level 0: the system object variables, the result variables, "NULL" and
// "NIL", the save file names (written) and the self-file names. trackCount and
// channelCount size "snd" and "dsnd".
void DeclareEngineVariables(TValue& global, int32_t trackCount, int32_t channelCount);

}  // namespace vek
