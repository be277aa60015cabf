// The read-text and file-use logs: the hooks that feed them, the read test that log
// skip asks, and the commands of the "llog" and "flog" objects.
#include <algorithm>

#include "foundation/uMisc.h"
#include "script/LabelLog.h"
#include "script/VekSaveData.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t kGet = StrToFourCC("g"), kSet = StrToFourCC("s"), kClear = StrToFourCC("cc"),
                  kLock = StrToFourCC("lk"), kInit = StrToFourCC("i"), kAdd = StrToFourCC("a"),
                  kDelete = StrToFourCC("d");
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

bool TVekScript::DoSkipLogCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code == kGet) {
    const std::string key = SjisLowerCase(Evaluate(words[1]).Text);
    SetIntVar("ResultInt", 0, readLog_ ? readLog_->GetMark(key) : -1);
  } else if (code == kSet) {
    const std::string key = Evaluate(words[1]).Text;
    const int32_t value = Evaluate(words[2]).Int;
    if (readLog_) readLog_->SetMark(key, value, true);
  } else if (code == kClear) {
    if (readLog_) readLog_->Clear();
  } else if (code == kLock) {
    ReadLogLocked = Evaluate(words[1]).Int == 1 ? 1 : 0;
  } else if (code == kInit) {
    ReadLogLocked = 0;
  } else {
    return false;
  }
  return true;
}

bool TVekScript::DoFileLogCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code == kAdd) {
    // The slot holds 15 bytes: a longer filter keeps its whole characters that fit.
    const std::string filter =
        std::string(CutText(SjisLowerCase(Evaluate(words[1]).Text), kFilterBytes));
    if (filter.empty()) return true;
    for (std::string& slot : FileLogFilters) {
      if (!slot.empty()) continue;
      slot = filter;
      break;
    }
  } else if (code == kDelete) {
    const std::string filter = Evaluate(words[1]).Text;
    for (std::string& slot : FileLogFilters)
      if (slot == filter) slot.clear();
  } else if (code == kGet) {
    const std::string name = SjisLowerCase(Evaluate(words[1]).Text);
    SetIntVar("ResultInt", 0, fileLog_ ? fileLog_->GetMark(name) : -1);
  } else if (code == kSet) {
    const std::string name = Evaluate(words[1]).Text;
    const int32_t value = Evaluate(words[2]).Int;
    if (fileLog_) fileLog_->SetMark(name, value, true);
  } else if (code == kClear) {
    if (fileLog_) fileLog_->Clear();
  } else if (code == kLock) {
    FileLogLocked = Evaluate(words[1]).Int == 1 ? 1 : 0;
  } else if (code == kInit) {
    FileLogLocked = 0;
    for (std::string& slot : FileLogFilters) slot.clear();
  } else {
    return false;
  }
  return true;
}

}  // namespace vek
