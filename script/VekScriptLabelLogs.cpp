// The read-text and file-use logs: the hooks that feed them, the read test that log
// skip asks, and the commands of the "llog" and "flog" objects.
#include <algorithm>

#include "foundation/uMisc.h"
#include "script/LabelLog.h"
#include "script/VekSaveData.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t kMaxFileCount = 0xFFFFFF;
constexpr size_t kFilterBytes = 15;

// Whether needle starts at a character boundary of text somewhere.
bool ContainsOnCharStart(std::string_view text, std::string_view needle) {
  if (needle.empty()) return false;
  for (size_t i = 0; i + needle.size() <= text.size(); i += SjisCharLen(text, i))
    if (text.compare(i, needle.size(), needle) == 0) return true;
  return false;
}

}  // namespace

void TVekScript::OnLineRead(const std::string& key, int32_t offset) {
  if (!readLog_) return;
  if (ReadLogLocked) {
    // Nothing counts as newly read while locked, so log skip has nothing to run over.
    if (PlayMode == kPlayLogSkip) CancelAutoSkip();
    return;
  }
  if (readLog_->SetMark(key, offset, false) && PlayMode == kPlayLogSkip) CancelAutoSkip();
}

void TVekScript::OnFileOpened(const std::string& name) {
  if (!fileLog_ || FileLogLocked) return;
  const std::string lower = SjisLowerCase(name);
  if (lower.rfind("system\\", 0) == 0) return;
  for (const std::string& filter : FileLogFilters) {
    if (!ContainsOnCharStart(lower, filter)) continue;
    const int64_t count =
        std::clamp<int64_t>(int64_t{fileLog_->GetMark(name)} + 1, 1, kMaxFileCount);
    fileLog_->SetMark(name, static_cast<int32_t>(count), false);
    return;
  }
}

bool TVekScript::IsCurrentLineRead() {
  if (!readLog_) return false;
  // The key is the label's own file, as the reader marks it: a label in an included
  // file is found read too.
  std::string key;
  int32_t offset = 0;
  const std::string label = reader_->GetLabelName();
  if (!IsUnmarkedLabel(label)) {
    key = reader_->GetLabelFileName(label) + label;
    offset = reader_->GetLineOffset();
  } else {
    const TBlockFrame* frame = nullptr;
    for (auto it = Blocks.rbegin(); it != Blocks.rend(); ++it) {
      if (!IsUnmarkedLabel(it->Label)) {
        frame = &*it;
        break;
      }
    }
    if (!frame) return false;
    // The reader knows the label's own file only for the file it holds now.
    std::string file = SameText(frame->File, reader_->GetFileName())
                           ? reader_->GetLabelFileName(frame->Label)
                           : std::string();
    key = (file.empty() ? frame->File : file) + frame->Label;
    offset = frame->LineOffset;
  }
  return readLog_->GetMark(key) > offset;
}

namespace {

constexpr TKindMask kReadLog = KindBit(kObjSkipLog), kFileLog = KindBit(kObjFileLog);

// A log's mark for a key the script names, or -1 without the log.
void MarkResult(TCommandCall& c, TLabelLog* log, const std::string& key) {
  c.s.SetIntVar("ResultInt", 0, log ? log->GetMark(key) : -1);
}

void SetMark(TCommandCall& c, TLabelLog* log) {
  const std::string key = c.Text(1);
  const int32_t value = c.Value(2);
  if (log) log->SetMark(key, value, true);
}

uint8_t LockArg(TCommandCall& c) {
  return c.Value(1) == 1 ? 1 : 0;
}

const TCommandRow kRows[] = {
    {StrToFourCC("g"), kReadLog,
     [](TCommandCall& c) { MarkResult(c, c.s.ReadTextLog(), SjisLowerCase(c.Text(1))); }},
    {StrToFourCC("s"), kReadLog, [](TCommandCall& c) { SetMark(c, c.s.ReadTextLog()); }},
    {StrToFourCC("cc"), kReadLog,
     [](TCommandCall& c) {
       if (TLabelLog* log = c.s.ReadTextLog()) log->Clear();
     }},
    {StrToFourCC("lk"), kReadLog, [](TCommandCall& c) { c.s.ReadLogLocked = LockArg(c); }},
    {StrToFourCC("i"), kReadLog, [](TCommandCall& c) { c.s.ReadLogLocked = 0; }},

    {StrToFourCC("a"), kFileLog,
     [](TCommandCall& c) {
       // The slot holds 15 bytes: a longer filter keeps its whole characters that fit.
       const std::string filter(CutText(SjisLowerCase(c.Text(1)), kFilterBytes));
       if (filter.empty()) return;
       for (std::string& slot : c.s.FileLogFilters) {
         if (!slot.empty()) continue;
         slot = filter;
         break;
       }
     }},
    {StrToFourCC("d"), kFileLog,
     [](TCommandCall& c) {
       const std::string filter = c.Text(1);
       for (std::string& slot : c.s.FileLogFilters)
         if (slot == filter) slot.clear();
     }},
    {StrToFourCC("g"), kFileLog,
     [](TCommandCall& c) { MarkResult(c, c.s.FileUseLog(), SjisLowerCase(c.Text(1))); }},
    {StrToFourCC("s"), kFileLog, [](TCommandCall& c) { SetMark(c, c.s.FileUseLog()); }},
    {StrToFourCC("cc"), kFileLog,
     [](TCommandCall& c) {
       if (TLabelLog* log = c.s.FileUseLog()) log->Clear();
     }},
    {StrToFourCC("lk"), kFileLog, [](TCommandCall& c) { c.s.FileLogLocked = LockArg(c); }},
    {StrToFourCC("i"), kFileLog,
     [](TCommandCall& c) {
       c.s.FileLogLocked = 0;
       for (std::string& slot : c.s.FileLogFilters) slot.clear();
     }},
};

}  // namespace

TCommandTable LabelLogCommands() {
  return kRows;
}

}  // namespace vek
