// The interpreter's command families as tables: a command is one row naming its word,
// the object kinds that take it and what it does. The dispatcher finds the row of a
// statement's word for the kind of each object in scope, so a new word is one row and
// a new kind one bit in the rows it shares. Private to the interpreter's sources.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "script/VekScriptLib.h"

namespace vek {

// The kinds a row serves, one bit each; kObjNone is the object-less family.
using TKindMask = uint32_t;
constexpr TKindMask KindBit(uint8_t kind) {
  return TKindMask{1} << kind;
}

// A row for every word of its kinds that no other row names.
inline constexpr int32_t kAnyWord = -1;

// One command as it runs.
struct TCommandCall {
  TVekScript& s;
  const TWordList& w;
  TVekObjectDataCustom* object;  // null for the object-less family
  uint8_t kind;

  TValueRec Arg(int i) const { return s.Evaluate(w[i]); }
  int32_t Value(int i) const { return s.EvaluateNoText(w[i]).Int; }
  std::string Text(int i) const { return Arg(i).Text; }
  std::string Raw(int i) const { return std::string(TrimScriptSpaces(w[i])); }
  // The argument is there and not blank.
  bool Given(int i) const { return i < w.Count && !TrimScriptSpaces(w[i]).empty(); }
  int Count() const { return w.Count; }
};

struct TCommandRow {
  int32_t code;  // the word's packed short code, or kAnyWord
  TKindMask kinds;
  void (*run)(TCommandCall& call);
  bool takes = true;  // false: the family refuses the word once it has run
};
using TCommandTable = std::span<const TCommandRow>;

// The tables, one a source file of the families.
TCommandTable GeneralCommands();     // the object-less commands
TCommandTable ScreenCommands();      // images, message windows, buttons, cursor layers
TCommandTable MediaCommands();       // tracks, effect channels, transitions, camera, movie
TCommandTable SystemCommands();      // sys, log, rep, path, tcp, dlg, math, ext
TCommandTable DataCommands();        // dat, sdat
TCommandTable LabelLogCommands();    // the read-text and file-use logs
TCommandTable FileObjectCommands();  // file

}  // namespace vek
