/*
 * Loads a script with its includes into one list of lines and labels and hands it out statement by
 * statement. Jumps and NextLine go through GotoLine, which makes the current text by applying
 * replacements, macros and prefixes; GetStatement cuts from that text at column_. Prepared lines,
 * their statements and the last label lookup are kept under linesGeneration_, so code that changes
 * lines, labels or rewriting settings must end in NoteLinesChanged. A save stores the label,
 * offset and column with those settings, and a load reopens the file and jumps there.
 */
#include "script/VekReaderLib.h"

#include <algorithm>
#include <set>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Serializer.h"
#include "foundation/uBregExpLib.h"
#include "foundation/uMisc.h"
#include "foundation/uScriptReplaceDLL.h"
#include "foundation/uStringList.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

// Deep enough for any real include tree; a deeper one is a runaway.
constexpr int kMaxIncludeDepth = 32;
// Counted over one whole OpenFile, with a file included twice counted twice.
constexpr int kMaxIncludedFiles = 4096;
// The line-rewriting library works in a 1024-byte buffer with a closing zero.
constexpr size_t kLibraryLineLimit = 1024;
// Statements kept per kept line; a longer line cuts the rest each time.
constexpr size_t kKeptStatements = 32;
// The most bytes CutFixed keeps, one fewer than the size of a fixed text in the saved block.
constexpr size_t kFixedTextMax = kFixedTextSize - 1;

std::vector<std::string> ListToVector(const TStringList& list) {
  return list.Lines();
}

// The process's own libraries: regular expressions and, when loaded, the
// line-rewriting library.
class TLibraryBindings : public IReaderBindings {
 public:
  std::vector<std::string> RegExpMatch(std::string_view p, std::string_view t) override {
    return ListToVector(vek::RegExpMatch(p, t));
  }
  std::string RegExpSubst(std::string_view p, std::string_view t) override {
    return vek::RegExpSubst(p, t);
  }
  std::vector<std::string> RegExpSplit(std::string_view p, std::string_view t, int limit) override {
    return ListToVector(vek::RegExpSplit(p, t, limit));
  }
  std::string RegExpSubstAlt(std::string_view p, std::string_view t) override {
    return vek::RegExpSubstAlt(p, t);
  }
  bool LineLibraryLoaded() override { return ScriptReplaceDLL() != nullptr; }
  std::string LineLibraryReplace(const std::string& line) override {
    const TScriptReplaceDLL* dll = ScriptReplaceDLL();
    return dll ? dll->Replace(line) : line;
  }
};

TLibraryBindings libraryBindings;
// Shared by all readers and not null, because SetReaderBindings puts the default back when given
// null.
IReaderBindings* bindings = &libraryBindings;

// Drops spaces and control bytes at both ends. The cast keeps bytes of 128 and above, as in
// Shift_JIS text, from counting as negative and being trimmed. The result points into s and must
// not outlive it.
std::string_view TrimControlView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= 32) ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string TrimControl(std::string_view s) {
  return std::string(TrimControlView(s));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The limit is in bytes, not characters, like the TCut::Bytes fields of the saved block.
std::string CutFixed(std::string_view s) {
  return std::string(s.substr(0, std::min(s.size(), kFixedTextMax)));
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Block comments may span lines of one file; "/*" and "*/" are dropped wherever
// they stand, and nothing nests.
std::string StripBlockComments(std::string_view line, bool& inComment) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (i + 1 < line.size() && line[i] == '/' && line[i + 1] == '*') {
      inComment = true;
      i += 2;
    } else if (i + 1 < line.size() && line[i] == '*' && line[i + 1] == '/') {
      inComment = false;
      i += 2;
    } else {
      size_t n = SjisCharLen(line, i);
      if (!inComment) out.append(line.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string IncludeKey(std::string_view name) {
  // Spellings that differ in letter case give one key, so a cycle is found even when the includes
  // write the name differently.
  return SjisLowerCase(NormalizeDataPath(name));
}

}  // namespace

// The pointer is borrowed and must live as long as it is set. Lines already kept are not prepared
// again until something calls NoteLinesChanged.
void SetReaderBindings(IReaderBindings* b) {
  bindings = b ? b : &libraryBindings;
}
IReaderBindings* ReaderBindings() {
  return bindings;
}

std::string CutLineComment(std::string_view line) {
  // Quotes are not looked at: a "//" inside a quoted text ends the line as well.
  for (size_t i = 0; i < line.size(); i += SjisCharLen(line, i)) {
    if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')
      return std::string(line.substr(0, i));
  }
  return std::string(line);
}

// Gathers the result of a whole include tree apart from the reader, so that a failed load leaves
// the held lines alone.
struct TVekReader::TLoad {
  std::vector<std::string> lines;
  std::vector<TLabel> labels;
  std::set<std::string> open;  // files being loaded, to stop include cycles
  int filesRead = 0;
};

TVekReader::TVekReader() {
  Clear();
  ClearReplaces();
  ClearMacros();
}

TVekReader::~TVekReader() {
  Clear();
}

// With no file loaded the reference is to a shared empty list; otherwise it refers to the reader's
// own list, which the next OpenFile or Clear changes.
const std::vector<std::string>& TVekReader::Lines() const {
  static const std::vector<std::string> none;
  return lines_ ? *lines_ : none;
}

// Drops the script, the position and both line prefixes. Replacements, macros and the replacing
// switch stay; ClearReplaces and ClearMacros handle those.
void TVekReader::Clear() {
  lines_.reset();
  labels_.clear();
  currentOwn_.clear();
  currentText_ = &currentOwn_;
  savedFileName_.clear();
  savedLabelName_.clear();
  textLinePrefix_.clear();
  emptyLinePrefix_.clear();
  savedOffset_ = 0;
  savedColumn_ = 0;
  currentLine_ = -1;
  column_ = 0;
  currentLabel_ = -1;
  NoteLinesChanged();
}

// Replaces the lines but sets no position: the current text and line number stay as they were
// until a jump follows. Without force, a name that matches the file in force returns true with no
// reading.
bool TVekReader::OpenFile(std::string_view name, bool force) {
  if (!force && SameText(name, savedFileName_)) return true;
  TLoad load;
  if (!LoadFile(name, load, 0)) return false;
  lines_ = std::move(load.lines);
  labels_ = std::move(load.labels);
  currentLabel_ = -1;
  NoteLinesChanged();
  // Kept whole: returns compare and reopen it; only the saved block cuts it.
  savedFileName_ = std::string(name);
  return true;
}

// Appends one file to the load and calls itself for each include, whose lines take the place of
// the "@@@" line. Each failure returns before a line of that file is added.
bool TVekReader::LoadFile(std::string_view name, TLoad& load, int depth) {
  std::string key = IncludeKey(name);
  if (load.open.count(key)) {
    LogError(Sjis(u8"スクリプトのインクルードが循環しています：") + std::string(name));
    return false;
  }
  // Without a cycle, repeated includes down a deep tree could still multiply
  // without end: the depth and the total number of files read are bounded.
  if (depth >= kMaxIncludeDepth || ++load.filesRead > kMaxIncludedFiles) {
    LogError(Sjis(u8"スクリプトのインクルードが多すぎます：") + std::string(name));
    return false;
  }
  auto stream = OpenDataFile(name);
  if (!stream) return false;
  // Added once the file has opened and erased at the end, so the set holds the chain of files now
  // being read. Including the same file twice in a row is therefore no cycle.
  load.open.insert(key);
  TStringList fileLines;
  fileLines.SetText(stream->View());
  // Released before the loop, so nested includes do not keep the streams of their parents open.
  stream.reset();
  // Local to the file: a block comment left open at its end does not reach into the file that
  // included it.
  bool inComment = false;
  for (int n = 0; n < fileLines.Count(); ++n) {
    std::string line = StripBlockComments(CutLineComment(fileLines[n]), inComment);
    std::string trimmed = TrimControl(line);
    // Tested before "@@", which an include line would match too.
    if (trimmed.size() > 2 && StartsWith(trimmed, "@@@")) {
      // The result is not used: a failed include adds no lines, and the including file goes on
      // loading.
      LoadFile(std::string_view(trimmed).substr(3), load, depth + 1);
      continue;
    }
    if (trimmed.size() > 2 && StartsWith(trimmed, "@@")) {
      TLabel label;
      label.name = SjisLowerCase(trimmed);
      // The place the label line takes in the joined list when it is pushed below. After two lines
      // and an include of three, a label on the file's fourth line gets lineIndex 5, while
      // lineInFile is 3.
      label.lineIndex = static_cast<int32_t>(load.lines.size());
      label.fileName = std::string(name);
      label.lineInFile = n;
      // A name such as "@@!x" marks a label whose lines GotoLine gives out without rewriting and
      // without calling OnLineRead.
      label.noMark = label.name[2] == '!' ? 1 : 0;
      // The file name in front keeps equal labels of two files apart.
      label.readKey = label.fileName + label.name;
      load.labels.push_back(std::move(label));
    }
    load.lines.push_back(std::move(line));
  }
  load.open.erase(key);
  return true;
}

// Offset 1 lands on the line after the label. "self" searches the lines already held; another name
// is read again even if that file is open.
bool TVekReader::JumpToFileLabel(std::string_view file, std::string_view label) {
  if (SameText(file, "self")) return JumpToLabel(label, 1, 0);
  return JumpToFilePosition(file, true, label, 1, 0);
}

bool TVekReader::JumpToFilePosition(std::string_view file, bool force, std::string_view label,
                                    int32_t offset, int32_t column) {
  if (!force && SameText(file, savedFileName_)) return JumpToLabel(label, offset, column);
  // A failed jump leaves the reader where it was, also when the file itself opened.
  auto lines = std::move(lines_);
  auto labels = std::move(labels_);
  // The line number and column need no copy, since nothing but a jump that lands changes them.
  int32_t current = currentLabel_;
  std::string fileName = savedFileName_;
  if (OpenFile(file, true) && JumpToLabel(label, offset, column)) return true;
  lines_ = std::move(lines);
  labels_ = std::move(labels);
  currentLabel_ = current;
  savedFileName_ = std::move(fileName);
  // Rebuilds the label index for the restored labels and drops what was kept for the other file.
  NoteLinesChanged();
  return false;
}

bool TVekReader::JumpToLabel(std::string_view label, int32_t offset, int32_t column) {
  int32_t idx = FindLabel(label);
  if (idx < 0 || !lines_) return false;
  // A jump that cannot land (nothing after a label on the last line, an offset out
  // of range) leaves the reader where it was, so the caller's report shows where.
  int64_t target = int64_t{labels_[static_cast<size_t>(idx)].lineIndex} + offset;
  // The sum is 64 bits wide, so an extreme offset from a save cannot overflow before this test.
  if (target < 0 || target >= static_cast<int64_t>(lines_->size())) return false;
  // The label and count must be set before GotoLine, which takes the marking from the label and
  // reports the count to OnLineRead.
  currentLabel_ = idx;
  linesSinceLabel_ = offset;
  return GotoLine(static_cast<int32_t>(target), column);
}

bool TVekReader::ValidLabel() const {
  return currentLabel_ >= 0 && static_cast<size_t>(currentLabel_) < labels_.size();
}

// The caller must have checked index and lines_. Each step works on the result of the one before,
// so a macro name brought in by a replacement is still expanded.
std::string TVekReader::PrepareLine(int32_t index, bool marking) const {
  std::string line = CutLineComment((*lines_)[static_cast<size_t>(index)]);
  if (!marking) return line;
  if (replacingEnabled_ && bindings->LineLibraryLoaded() && line.size() < kLibraryLineLimit)
    line = bindings->LineLibraryReplace(line);
  if (replacingEnabled_) line = ApplyReplaces(line);
  line = ApplyMacros(std::move(line));
  // The filled line then goes through the test below like any other: with empty-line prefix "E"
  // and text prefix "P", an empty line becomes "PE".
  if (line.empty()) line = emptyLinePrefix_;
  if (!line.empty()) {
    char c = line[0];
    if (c != '\t' && c != ' ' && c != '/' && c != '@' && c != '\\') line = textLinePrefix_ + line;
  }
  return line;
}

// The text is emptied first, so a failed move leaves an empty line, which GetStatement takes as
// nothing to read. The line number stays, and a further NextLine fails in the same way.
bool TVekReader::GotoLine(int32_t index, int32_t column) {
  currentOwn_.clear();
  currentText_ = &currentOwn_;
  if (!lines_ || index < 0 || static_cast<size_t>(index) >= lines_->size()) return false;
  bool valid = ValidLabel();
  bool marking = !(valid && labels_[static_cast<size_t>(currentLabel_)].noMark);
  // Comes before the lookup of kept lines, so a line is reported each time it is reached, also
  // when its text is reused.
  if (marking && valid && OnLineRead) {
    const TLabel& l = labels_[static_cast<size_t>(currentLabel_)];
    OnLineRead(l.readKey, linesSinceLabel_);
  }
  currentLine_ = index;
  // A negative column can only come from a damaged save; start the line instead.
  column_ = column < 0 ? 0 : column;
  // A line-rewriting library may answer differently each time: its lines are not kept.
  const bool library = replacingEnabled_ && bindings->LineLibraryLoaded();
  // Each line has one possible slot, its index modulo the table size, and a newer line pushes out
  // the older one there. Marking is part of the match because the same line reads differently
  // under a label with noMark.
  TReadLine& kept = readLines_[static_cast<size_t>(index) % readLines_.size()];
  if (!library && kept.index == index && kept.marking == marking &&
      kept.generation == linesGeneration_) {
    currentText_ = &kept.text;
    return true;
  }
  std::string line = PrepareLine(index, marking);
  // Text in currentOwn_ also tells GetStatement to keep no statements for this line.
  if (library) {
    currentOwn_ = std::move(line);
  } else {
    kept = {index, marking, linesGeneration_, std::move(line), {}};
    currentText_ = &kept.text;
  }
  return true;
}

bool TVekReader::NextLine() {
  // Every pull past the end counts on; let the count wrap rather than overflow.
  linesSinceLabel_ = static_cast<int32_t>(static_cast<uint32_t>(linesSinceLabel_) + 1u);
  return GotoLine(currentLine_ + 1, 0);
}

// Returns the bytes from column_ up to the second backslash that is outside braces and quotes, or
// to the end of the line. So "\a{\b}\c" gives "\a{\b}" and then "\c", while "text\a" stays whole.
std::string TVekReader::GetStatement() {
  std::string statement;
  if (!lines_) return statement;
  // At the end of a line one more line is pulled, not several. An empty result can thus mean a
  // blank line as well as the end of the script.
  if (static_cast<size_t>(column_) >= currentText_->size()) {
    NextLine();
    if (currentText_->empty()) return statement;
  }
  // A kept line is cut into the same statements every time it is read.
  const int32_t begin = column_;
  TReadLine* kept = nullptr;
  if (currentText_ != &currentOwn_ && currentLine_ >= 0) {
    TReadLine& line = readLines_[static_cast<size_t>(currentLine_) % readLines_.size()];
    // If a setting changed in mid-line, the rest of the line is still cut from the text as
    // prepared, but its statements are neither looked up nor stored.
    if (line.index == currentLine_ && line.generation == linesGeneration_) kept = &line;
  }
  if (kept) {
    for (const TStatementSpan& span : kept->statements) {
      // Matched by starting column, because a jump may enter the line at any column and cut it
      // differently.
      if (span.begin != begin) continue;
      column_ = span.end;
      return span.text;
    }
  }
  const std::string& text = *currentText_;
  int depth = 0;
  bool quoted = false;
  int marks = 0;
  size_t i = static_cast<size_t>(column_);
  size_t run = i;  // the start of the bytes not yet copied; TABs are left out
  while (i < text.size()) {
    size_t n = SjisCharLen(text, i);
    char c = text[i];
    // Double-byte characters are passed over whole: the second byte of one may equal a backslash
    // or a brace in Shift_JIS.
    if (n == 1) {
      // Left out of the statement even inside quotes, though column_ still counts it.
      if (c == '\t') {
        statement.append(text, run, i - run);
        run = ++i;
        continue;
      }
      if (c == '{')
        ++depth;
      else if (c == '}')
        --depth;
      else if (depth == 0) {
        if (c == '"')
          quoted = !quoted;
        else if (c == '\\' && !quoted && ++marks == 2)
          break;
      }
    }
    i += n;
  }
  statement.append(text, run, i - run);
  column_ = static_cast<int32_t>(i);
  std::string_view trimmed = TrimControlView(statement);
  // Label statements are not kept, so reading one again comes through here and sets the current
  // label again.
  if (trimmed.size() > 1 && StartsWith(trimmed, "@@")) {
    // A label line that does not read back as its registered name ("@@" alone, or
    // one holding a TAB or a statement mark) keeps the label in force rather than
    // losing the position.
    int32_t found = FindLabel(trimmed);
    if (found >= 0) {
      currentLabel_ = found;
      linesSinceLabel_ = 0;
    }
  } else if (kept && kept->statements.size() < kKeptStatements) {
    kept->statements.push_back({begin, column_, statement});
  }
  return statement;
}

// Remembers the last name and its answer, a miss included, until the generation changes. That
// comparison is exact; the index lookup behind it ignores case.
int32_t TVekReader::FindLabel(std::string_view name) const {
  if (lastLabelGeneration_ == linesGeneration_ && name == lastLabel_) return lastLabelIndex_;
  auto found = labelIndex_.find(SjisLowerCase(name));
  lastLabel_ = name;
  lastLabelIndex_ = found == labelIndex_.end() ? -1 : found->second;
  lastLabelGeneration_ = linesGeneration_;
  return lastLabelIndex_;
}

void TVekReader::NoteLinesChanged() {
  // A new number makes all kept lines and the last label lookup stale at once, without clearing
  // them.
  ++linesGeneration_;
  anyReplace_ = std::any_of(replaces_.begin(), replaces_.end(),
                            [](const TReplace& r) { return !r.pattern.empty(); });
  // Emplace does not overwrite, so of two labels with the same name the one loaded first is found.
  labelIndex_.clear();
  for (size_t i = 0; i < labels_.size(); ++i)
    labelIndex_.emplace(labels_[i].name, static_cast<int32_t>(i));
}

std::string TVekReader::GetLabelName() const {
  return ValidLabel() ? labels_[static_cast<size_t>(currentLabel_)].name : std::string();
}

// Counted in the joined list, so lines brought in by includes count too; 0 without a current
// label.
int32_t TVekReader::GetLineOffset() const {
  if (!ValidLabel()) return 0;
  return currentLine_ - labels_[static_cast<size_t>(currentLabel_)].lineIndex;
}

std::string TVekReader::GetLabelFileName(std::string_view label) const {
  int32_t idx = FindLabel(label);
  return idx < 0 ? std::string() : labels_[static_cast<size_t>(idx)].fileName;
}

std::string TVekReader::FormatPosition(std::string_view label, int32_t offset,
                                       int32_t column) const {
  int32_t idx = FindLabel(label);
  if (idx < 0) return "EOF";
  const TLabel& l = labels_[static_cast<size_t>(idx)];
  int64_t line = int64_t{l.lineInFile} + offset + 1;
  return l.fileName + " " + std::string(label) + "(" + std::to_string(line) + Sjis(u8"行") + "," +
         std::to_string(column) + Sjis(u8"桁") + ")";
}

std::string TVekReader::GetPositionText() const {
  return FormatPosition(GetLabelName(), GetLineOffset(), column_);
}

std::string TVekReader::ApplyReplaces(const std::string& line) const {
  // With no pattern set the round trip through a line break changes only a line
  // that holds one, which a line split from a file never does.
  if (!anyReplace_ && line.find("\r\n") == std::string::npos) return line;
  // The added line break lets a pattern match at the end of the line. The pairs are taken out
  // again at the end, including any that a replacement brought in.
  std::string work = line + "\r\n";
  // Slots run in order, each on the text left by the one before.
  for (const TReplace& r : replaces_) {
    if (r.pattern.empty()) continue;
    switch (r.mode) {
      case 0:
        work = ReplaceAllIgnoreCase(work, r.pattern, r.replacement, false);
        break;
      case 1:
        // A match puts the replacement once in front of the line and leaves the matched text in
        // place.
        if (!bindings->RegExpMatch(r.pattern, work).empty()) work = r.replacement + work;
        break;
      case 2:
        work = bindings->RegExpSubst(r.pattern, work);
        break;
      case 3: {
        auto pieces = bindings->RegExpSplit(r.pattern, work, 32);
        if (!pieces.empty()) {
          std::string joined;
          // The replacement goes before each piece, the first too: pieces "a" and "b" with "-"
          // give "-a-b".
          for (const auto& p : pieces) joined += r.replacement + p;
          work = std::move(joined);
        }
        break;
      }
      case 4:
        work = bindings->RegExpSubstAlt(r.pattern, work);
        break;
      default:
        break;
    }
  }
  std::string out;
  out.reserve(work.size());
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] == '\r' && i + 1 < work.size() && work[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += work[i];
  }
  return out;
}

std::string TVekReader::ApplyMacros(std::string line) const {
  // A macro whose first byte, ASCII-folded, occurs nowhere in the line cannot match
  // (see ReplaceAllIgnoreCase); most lines hold no macro name at all.
  const bool any = std::any_of(macroFirsts_.begin(), macroFirsts_.end(), [&line](char folded) {
    return line.find(folded) != std::string::npos ||
           (folded >= 'a' && folded <= 'z' &&
            line.find(static_cast<char>(folded - 'a' + 'A')) != std::string::npos);
  });
  if (!any) return line;
  // In slot order, so a value that holds the name of a later slot is expanded in turn, and one
  // that holds an earlier name is not.
  for (const TMacro& m : macros_)
    if (!m.name.empty()) line = ReplaceAllIgnoreCase(line, m.name, m.value, false);
  return line;
}

void TVekReader::NoteMacrosChanged() {
  NoteLinesChanged();
  // Names made by SetMacro begin with "%", which leaves this one character; names from a saved
  // block may add others.
  macroFirsts_.clear();
  for (const TMacro& m : macros_) {
    if (m.name.empty()) continue;
    const char first = FoldAscii(m.name[0]);
    if (macroFirsts_.find(first) == std::string::npos) macroFirsts_ += first;
  }
}

// Writes the slot as given, without sorting. A later AddReplace of a new pattern, or a successful
// DeleteReplace, sorts all slots and may move it.
bool TVekReader::SetReplace(int32_t slot, std::string_view pattern, uint8_t mode,
                            std::string_view replacement) {
  if (slot < 0 || slot >= kReplaceSlots) return false;
  auto& r = replaces_[static_cast<size_t>(slot)];
  r.pattern = pattern;
  r.replacement = replacement;
  r.mode = mode;
  NoteLinesChanged();
  return true;
}

bool TVekReader::AddReplace(std::string_view pattern, std::string_view replacement, uint8_t mode) {
  for (auto& r : replaces_) {
    if (SameText(r.pattern, pattern)) {
      // A known pattern is renewed in its slot without sorting. A new one takes the first free
      // slot, and with none free the result is false.
      r = {std::string(pattern), std::string(replacement), mode};
      NoteLinesChanged();
      return true;
    }
  }
  for (auto& r : replaces_) {
    if (r.pattern.empty()) {
      r = {std::string(pattern), std::string(replacement), mode};
      SortReplaces();
      return true;
    }
  }
  return false;
}

bool TVekReader::DeleteReplace(std::string_view pattern) {
  for (auto& r : replaces_) {
    if (SameText(r.pattern, pattern)) {
      r = {};
      // Also moves the emptied slot behind the patterns still in use.
      SortReplaces();
      return true;
    }
  }
  return false;
}

// Longer patterns first, so that a pattern is not cut up by a shorter one inside it.
void TVekReader::SortReplaces() {
  // Puts the longest remaining pattern at i in each round: lengths 2, 5, 0, 3 end as 5, 3, 2, 0.
  // Patterns of equal length may change places.
  for (int i = 0; i < kReplaceSlots - 1; ++i) {
    int candidate = i;
    for (int j = kReplaceSlots - 1; j >= i; --j)
      if (replaces_[j].pattern.size() > replaces_[candidate].pattern.size()) candidate = j;
    if (candidate != i) std::swap(replaces_[i], replaces_[candidate]);
  }
  NoteLinesChanged();
}

// Goes further than the slots: both line prefixes are emptied and replacing is switched on.
void TVekReader::ClearReplaces() {
  for (auto& r : replaces_) r = {};
  textLinePrefix_.clear();
  emptyLinePrefix_.clear();
  replacingEnabled_ = 1;
  NoteLinesChanged();
}

void TVekReader::ClearMacros() {
  // Gives each slot its name with an empty value, so an unset macro vanishes from the text.
  for (int n = 0; n < kMacroSlots; ++n) SetMacro(n, "");
}

void TVekReader::SetMacro(int32_t n, std::string_view value) {
  if (n < 0 || n >= kMacroSlots) return;
  // Slot 2 is written "%%%2" in a script. A number out of range is ignored.
  macros_[static_cast<size_t>(n)] = {"%%%" + std::to_string(n), std::string(value)};
  NoteMacrosChanged();
}

void TVekReader::SetTextLinePrefix(std::string_view prefix) {
  // Cut now to what the saved block can hold, so a load brings back the same prefix.
  textLinePrefix_ = CutFixed(prefix);
  NoteLinesChanged();
}
void TVekReader::SetEmptyLinePrefix(std::string_view prefix) {
  emptyLinePrefix_ = CutFixed(prefix);
  NoteLinesChanged();
}

// The saved block: its fixed part of kBlockSize bytes, then the current line, the
// replacements' texts and the macros as stream strings.
struct TVekReader::TSavedBlock {
  std::string file, label;
  int32_t offset = 0, column = 0;
  std::array<TReplace, kReplaceSlots> replaces;
  uint8_t enabled = 1;
  std::string prefix, emptyPrefix, text;
  std::array<TMacro, kMacroSlots> macros;

  // Serves both saving and loading, so the order of calls is the stream's layout; moving one makes
  // existing saves unreadable.
  void Serialize(TSerializer& io) {
    using TCut = TSerializer::TCut;
    io.FixedText(file, kFixedTextSize, TCut::Bytes);
    io.FixedText(label, kFixedTextSize, TCut::Bytes);
    io.Field(offset);
    io.Field(column);
    for (TReplace& r : replaces) io.Field(r.mode);
    io.Field(enabled);
    io.FixedText(prefix, kFixedTextSize, TCut::Bytes);
    io.FixedText(emptyPrefix, kFixedTextSize, TCut::Bytes);
    io.StreamString(text);
    for (TReplace& r : replaces) {
      io.StreamString(r.pattern);
      io.StreamString(r.replacement);
    }
    for (TMacro& m : macros) {
      io.StreamString(m.name);
      io.StreamString(m.value);
    }
  }
};

void TVekReader::SaveToStream(TStream* stream) {
  if (!stream) return;
  // The place is stored as a label and an offset, not as a line number. Without a current label
  // the name is empty, and no label matches that on loading, so a usable save needs one in force.
  savedLabelName_ = CutFixed(GetLabelName());
  savedOffset_ = GetLineOffset();
  savedColumn_ = column_;
  // Filled by position: the values must stand in the order in which TSavedBlock declares its
  // members.
  const TSavedBlock block{savedFileName_,   savedLabelName_, savedOffset_,
                          savedColumn_,     replaces_,       replacingEnabled_,
                          textLinePrefix_,  emptyLinePrefix_, *currentText_,
                          macros_};
  SaveRecord(block, *stream);
}

bool TVekReader::LoadFromStream(TStream* stream) {
  unreachable_.clear();
  // Here and after an unreadable record, nothing but unreachable_ has changed.
  if (!stream) return false;
  TSavedBlock b;
  if (!LoadRecord(b, *stream)) {
    LogError(Sjis(u8"スクリプトの読み込み位置が壊れています"));
    return false;
  }
  // A block whose file or label cannot be reached again is reported and changes
  // nothing: the name in force must keep naming the lines that are held.
  currentOwn_ = *currentText_;
  currentText_ = &currentOwn_;
  // Exchanges the reader's settings with the block's. The first call installs the saved ones,
  // which the jump needs to prepare its line, and a second call brings the old ones back.
  auto swapBlock = [&] {
    std::swap(savedFileName_, b.file);
    std::swap(savedLabelName_, b.label);
    std::swap(savedOffset_, b.offset);
    std::swap(savedColumn_, b.column);
    std::swap(replaces_, b.replaces);
    std::swap(replacingEnabled_, b.enabled);
    std::swap(textLinePrefix_, b.prefix);
    std::swap(emptyLinePrefix_, b.emptyPrefix);
    std::swap(currentOwn_, b.text);
    std::swap(macros_, b.macros);
    NoteMacrosChanged();
  };
  swapBlock();
  auto oldLines = std::move(lines_);
  auto oldLabels = std::move(labels_);
  const int32_t oldLabel = currentLabel_;
  lines_.reset();
  // Forced, because savedFileName_ already holds the wanted name and an unforced open would return
  // true without reading. On success the jump prepares the line anew, replacing the saved text.
  if (!OpenFile(savedFileName_, true) ||
      !JumpToLabel(savedLabelName_, savedOffset_, savedColumn_)) {
    // Built before the second swap, while the members still name the place that was not reached.
    unreachable_ = savedFileName_ + " " + savedLabelName_;
    lines_ = std::move(oldLines);
    labels_ = std::move(oldLabels);
    currentLabel_ = oldLabel;
    swapBlock();
    NoteLinesChanged();
    return false;
  }
  return true;
}

}  // namespace vek
