// The script reader: loads a script file and its includes into one list of lines,
// registers the labels in them and hands out one statement at a time, preparing
// each line as it becomes current (comments, replace table, macros, prefixes).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/uStreams.h"

namespace vek {

// The outside-library calls of line preparation: the regular expressions of
// replace modes 1-4 and the optional line-rewriting library. By default they go
// to the process's loaded libraries; tests may stand in for them.
class IReaderBindings {
 public:
  virtual ~IReaderBindings() = default;
  // The whole match and its groups; empty when nothing matched.
  virtual std::vector<std::string> RegExpMatch(std::string_view pattern, std::string_view text) = 0;
  // The substituted text; the text itself when nothing matched.
  virtual std::string RegExpSubst(std::string_view pattern, std::string_view text) = 0;
  virtual std::vector<std::string> RegExpSplit(std::string_view pattern, std::string_view text,
                                               int limit) = 0;
  virtual std::string RegExpSubstAlt(std::string_view pattern, std::string_view text) = 0;
  virtual bool LineLibraryLoaded() = 0;
  // Called only with lines shorter than the library's 1024-byte buffer.
  virtual std::string LineLibraryReplace(const std::string& line) = 0;
};
void SetReaderBindings(IReaderBindings* bindings);  // not owned; null: the libraries
IReaderBindings* ReaderBindings();

class TVekReader {
 public:
  // Called with the label's file and name (no separator) and the lines moved
  // since the label, whenever a line becomes current.
  using TLineReadEvent = std::function<void(const std::string& key, int32_t offset)>;

  static constexpr int kReplaceSlots = 64;
  static constexpr int kMacroSlots = 16;
  static constexpr size_t kBlockSize = 585;  // the fixed part of the saved state

  TVekReader();
  ~TVekReader();
  TVekReader(const TVekReader&) = delete;
  TVekReader& operator=(const TVekReader&) = delete;

  TLineReadEvent OnLineRead;

  void Clear();
  // A failed open leaves the reader as it was.
  bool OpenFile(std::string_view name, bool force);
  bool JumpToFileLabel(std::string_view file, std::string_view label);
  // Opens file (unless it is already the current one and force is off) and jumps to
  // the position; on failure nothing changes, even when the file opened.
  bool JumpToFilePosition(std::string_view file, bool force, std::string_view label, int32_t offset,
                          int32_t column);
  // False, with nothing changed, when the label is not registered or the line it
  // would land on is not there.
  bool JumpToLabel(std::string_view label, int32_t offset, int32_t column);
  bool GotoLine(int32_t index, int32_t column);
  bool NextLine();
  std::string GetStatement();

  int32_t FindLabel(std::string_view name) const;
  std::string GetLabelName() const;
  int32_t GetLineOffset() const;
  int32_t GetColumn() const { return column_; }
  std::string GetFileName() const { return savedFileName_; }
  std::string GetLabelFileName(std::string_view label) const;
  std::string FormatPosition(std::string_view label, int32_t offset, int32_t column) const;
  std::string GetPositionText() const;

  bool SetReplace(int32_t slot, std::string_view pattern, uint8_t mode,
                  std::string_view replacement);
  bool AddReplace(std::string_view pattern, std::string_view replacement, uint8_t mode);
  bool DeleteReplace(std::string_view pattern);
  void ClearReplaces();
  void SetReplaceEnabled(bool flag) {
    replacingEnabled_ = flag ? 1 : 0;
    NoteLinesChanged();
  }
  bool ReplaceEnabled() const { return replacingEnabled_ != 0; }
  void ClearMacros();
  void SetMacro(int32_t n, std::string_view value);

  // Set by the "et" and "nt" commands of the rep object; cut to 127 bytes.
  void SetTextLinePrefix(std::string_view prefix);
  void SetEmptyLinePrefix(std::string_view prefix);
  const std::string& TextLinePrefix() const { return textLinePrefix_; }
  const std::string& EmptyLinePrefix() const { return emptyLinePrefix_; }

  void SaveToStream(TStream* stream);
  // False when the block is damaged (with an error-log line) or its file or label
  // cannot be reached again (a game changed since; UnreachablePosition says where the
  // block pointed, for the caller to report); either way the reader stays as it was.
  [[nodiscard]] bool LoadFromStream(TStream* stream);
  // "file label" of the last block that could not be placed; empty after any other load.
  const std::string& UnreachablePosition() const { return unreachable_; }

  // Inspection for the interpreter and tests.
  struct TReplace {
    std::string pattern, replacement;
    uint8_t mode = 0;
  };
  struct TMacro {
    std::string name, value;
  };
  struct TLabel {
    std::string name;  // lower-cased, with the leading "@@"
    int32_t lineIndex = 0;
    std::string fileName;
    int32_t lineInFile = 0;
    uint8_t noMark = 0;
    std::string readKey;  // fileName + name, as the read log marks it: built once
  };
  const std::array<TReplace, kReplaceSlots>& Replaces() const { return replaces_; }
  const std::array<TMacro, kMacroSlots>& Macros() const { return macros_; }
  const std::vector<TLabel>& Labels() const { return labels_; }
  bool HasLines() const { return lines_.has_value(); }
  const std::vector<std::string>& Lines() const;
  int32_t CurrentLineIndex() const { return currentLine_; }
  int32_t CurrentLabelIndex() const { return currentLabel_; }
  int32_t LinesSinceLabel() const { return linesSinceLabel_; }
  const std::string& CurrentLineText() const { return *currentText_; }

 private:
  struct TLoad;
  struct TSavedBlock;
  bool LoadFile(std::string_view name, TLoad& load, int depth);
  bool ValidLabel() const;
  std::string ApplyReplaces(const std::string& line) const;
  // The line as comments, the line-rewriting library, replacements, macros and
  // prefixes make it; unmarked lines only lose their comment.
  std::string PrepareLine(int32_t index, bool marking) const;
  std::string ApplyMacros(std::string line) const;
  void SortReplaces();
  // What a line reads as may have changed (the lines, labels, replacements, macros or
  // prefixes): the lines read so far are read again, the labels indexed again.
  void NoteLinesChanged();

  std::optional<std::vector<std::string>> lines_;
  std::vector<TLabel> labels_;
  int32_t currentLabel_ = -1;
  int32_t linesSinceLabel_ = 0;
  int32_t currentLine_ = -1;
  int32_t column_ = 0;
  std::array<TReplace, kReplaceSlots> replaces_;
  std::array<TMacro, kMacroSlots> macros_;
  std::string macroFirsts_;  // the names' distinct first bytes, ASCII-folded
  void NoteMacrosChanged();
  uint8_t replacingEnabled_ = 1;
  std::string textLinePrefix_, emptyLinePrefix_;
  std::string savedFileName_, savedLabelName_;
  std::string unreachable_;
  int32_t savedOffset_ = 0, savedColumn_ = 0;
  std::string currentOwn_;  // the current line when it is not a kept one
  // The current line: a kept line's text or currentOwn_.
  const std::string* currentText_ = &currentOwn_;
  // Lines as the replacements, macros and prefixes left them, by line index: a loop
  // reads the same few lines over and over.
  // The statements cut from a kept line, by the column each starts at.
  struct TStatementSpan {
    int32_t begin = 0, end = 0;
    std::string text;
  };
  struct TReadLine {
    int32_t index = -1;
    bool marking = false;
    uint64_t generation = 0;
    std::string text;
    std::vector<TStatementSpan> statements;
  };
  std::array<TReadLine, 16> readLines_;
  uint64_t linesGeneration_ = 1;
  bool anyReplace_ = false;
  std::unordered_map<std::string, int32_t> labelIndex_;  // lower-cased name, first index
  // The last name looked up, as written: a loop jumps to the same label again and again.
  mutable std::string lastLabel_;
  mutable int32_t lastLabelIndex_ = -1;
  mutable uint64_t lastLabelGeneration_ = 0;
};

// The line with its "//" comment cut (the first slash a one-byte character).
std::string CutLineComment(std::string_view line);

}  // namespace vek
