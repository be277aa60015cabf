/*
 * Runs script statements one at a time and keeps the stack of open blocks, loops and subroutine
 * calls that decides whether a statement takes effect. A statement is split into words and a
 * command code, then offered in turn to the block commands, the jumps, the label check, the
 * object-less family and finally the objects named in Scope. Block and jump commands change Blocks
 * and move the reader, which is how loops repeat and subroutines return. SubDepth, the number of
 * subroutine frames, is the level at which expressions see local variables, so it has to be
 * recounted whenever frames come or go.
 */
#include "script/VekScriptLib.h"

#include <array>
#include <unordered_map>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"

namespace vek {
namespace {

// The codes are packed from lower-case words because CommandCode folds a word before packing it;
// an upper-case spelling here would not match.
constexpr int32_t kIf = StrToFourCC("if"), kThen = StrToFourCC("then"), kElse = StrToFourCC("else"),
                  kFi = StrToFourCC("fi"), kFor = StrToFourCC("for"), kNext = StrToFourCC("next"),
                  kCase = StrToFourCC("case"), kAns = StrToFourCC("ans"), kEnd = StrToFourCC("end");
constexpr int32_t kGo = StrToFourCC("go"), kJmp = StrToFourCC("jmp"), kSub = StrToFourCC("sub"),
                  kRet = StrToFourCC("ret"), kBrk = StrToFourCC("brk"), kCnt = StrToFourCC("cnt");

// A bare "@@" with no name after it does not count as a label, hence more than two bytes.
bool StartsWithAtAt(std::string_view s) {
  return s.size() > 2 && s[0] == '@' && s[1] == '@';
}

// Loop conditions go through this test, so an integer 2 or a text "1" does not keep a loop
// running.
bool IsIntegerOne(const TValueRec& v) {
  return v.Kind == kValueInt && v.Int == 1;
}

// The folder part of a Windows path with its trailing separator; a trail byte that
// happens to be 0x5C is not a separator.
std::string FolderPart(std::string_view path) {
  // Stays 0 when the path has no separator, which gives an empty folder; "data\a.txt" gives
  // "data\".
  size_t end = 0;
  for (size_t i = 0; i < path.size();) {
    size_t n = SjisCharLen(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) end = i + 1;
    i += n;
  }
  return std::string(path.substr(0, end));
}

}  // namespace

// ---- statements ----

int32_t TVekScript::CommandCode(std::string_view word) {
  std::string low = SjisLowerCase(word);
  std::string packed;
  for (char c : low)
    if (c != '\\' && static_cast<uint8_t>(c) > 0x20) packed += c;
  // A code holds four bytes, so all longer words share the answer -1.
  if (packed.size() > 4) return -1;
  return StrToFourCC(packed);
}

void TVekScript::ExecuteStatement(std::string_view statement) {
  std::string_view trimmed = TrimScriptSpaces(statement);
  if (trimmed.empty() || (trimmed[0] != '\\' && trimmed[0] != '@')) return;
  // The error state on entry is kept so that the end of the method can tell errors of this
  // statement from older ones.
  const bool flagBefore = ErrorFlag() != 0;
  const int linesBefore = ErrorList().Count();

  // Counts nested statements for as long as this call lasts, early exits by exception included. An
  // inner statement sees a depth of at least 2, so the split its caller is still reading is not
  // released until the outermost one ends.
  struct TDepth {
    TVekScript& s;
    explicit TDepth(TVekScript& script) : s(script) { ++s.statementDepth_; }
    ~TDepth() {
      if (--s.statementDepth_ == 0) s.retiredSplits_.clear();
    }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
  } depth(*this);
  const TSplitStatement* split = SplitStatement(trimmed);
  const TWordList& words = split->words;
  if (!split->fits) {
    // Running it with its tail cut off could do something the script never said.
    LogError(Sjis(u8"引数が多すぎます：") + std::string(statement));
  } else {
    const int32_t code = split->code;
    // The order matters: DoBlockCommand comes first because it also takes whatever stands in a
    // block that is not running. Placed later, a jump inside a skipped branch would be carried
    // out.
    bool taken = DoBlockCommand(code, words) || DoJumpCommand(code, words) ||
                 DoLabelStatement(words[0]) || DispatchToFamily(kObjNone, code, words, nullptr);
    if (!taken && objectLookup_) {
      // A family may reset the interpreter or load a game, which frees the objects
      // and refills the scope: the walk ends there rather than reach freed objects.
      const uint32_t generation = stateGeneration_;
      // Walks a copy, since a command may change Scope while it runs. The statement goes to every
      // object found, not just the first that takes it; names without an object are passed over.
      const std::array<std::string, kScopeSlots> scope = Scope;
      for (const std::string& name : scope) {
        if (name.empty()) continue;
        TVekObjectDataCustom* object = objectLookup_->Find(name);
        if (!object) continue;
        if (!DispatchToFamily(object->Kind(), code, words, object))
          LogError(Sjis(u8"未定義の命令：") + std::string(statement));
        if (stateGeneration_ != generation) break;
      }
    }
  }
  // One position line for the errors of this statement, not one per later statement.
  if (ErrorFlag() && (!flagBefore || ErrorList().Count() != linesBefore))
    WriteErrorLog(Sjis(u8"[位置]:") + reader_->GetPositionText());
}

// Looks in a small table of recent statements first, then in the full cache, and splits the text
// only when both miss.
const TVekScript::TSplitStatement* TVekScript::SplitStatement(std::string_view trimmed) {
  constexpr size_t kLimit = 4096;
  TRecentSplit& recent = recentSplits_[TTextHash{}(trimmed) % recentSplits_.size()];
  // Two texts can share a slot, so the text itself is compared; the later one simply takes the
  // slot over. A null split marks a slot as empty.
  if (recent.split && recent.text == trimmed) return recent.split;
  const TSplitStatement* made;
  if (auto it = splitCache_.find(trimmed); it != splitCache_.end()) {
    made = it->second.get();
  } else {
    auto split = std::make_unique<TSplitStatement>();
    split->fits = SplitWords(split->words, trimmed, ',');
    split->code = CommandCode(split->words[0]);
    // A full cache is emptied at once, but its splits move to retiredSplits_ because a statement
    // still running may hold a pointer to one.
    if (splitCache_.size() >= kLimit) {
      for (auto& kept : splitCache_) retiredSplits_.push_back(std::move(kept.second));
      splitCache_.clear();
      // These slots point into the splits just retired and would dangle once the outermost
      // statement frees them.
      for (TRecentSplit& r : recentSplits_) r.split = nullptr;
    }
    // The address is taken before ownership moves into the map; the split stays where it is on the
    // heap, even when the map rehashes.
    made = split.get();
    splitCache_.emplace(std::string(trimmed), std::move(split));
  }
  recent.text = trimmed;
  recent.split = made;
  return made;
}

void TVekScript::ExecuteCommands(std::string_view text) {
  TStringList items = SplitLine("\\", text, true, true, 0);
  // Starts at item 1, so text before the first backslash is not run. The backslash is put back
  // because ExecuteStatement ignores text that starts with neither "\" nor "@".
  for (int i = 1; i < items.Count(); ++i)
    if (!items[i].empty()) ExecuteStatement("\\" + items[i]);
}

void TVekScript::SetCommandFamily(uint8_t kind, TCommandFamily family) {
  // A kind outside the table is ignored.
  if (kind < kObjKindCount) familyOverrides_[kind] = std::move(family);
}

namespace {

// Each kind's rows by word, the first row of a word winning, and its row for any other
// word; built once from the families' tables.
struct TCommandIndex {
  std::array<std::unordered_map<int32_t, const TCommandRow*>, kObjKindCount> byWord;
  std::array<const TCommandRow*, kObjKindCount> other{};
};

const TCommandIndex& CommandIndex() {
  // Built on first use and kept for good. It holds pointers to the rows, so the families' tables
  // must live as long as the program uses it.
  static const TCommandIndex index = [] {
    TCommandIndex x;
    for (TCommandTable table :
         {GeneralCommands(), ScreenCommands(), MediaCommands(), SystemCommands(), DataCommands(),
          LabelLogCommands(), FileObjectCommands()})
      for (const TCommandRow& row : table)
        for (uint8_t kind = 0; kind < kObjKindCount; ++kind) {
          if ((row.kinds & KindBit(kind)) == 0) continue;
          // try_emplace keeps the row already there, so the order of the tables above settles
          // which one answers a word that two of them list for the same kind.
          if (row.code != kAnyWord)
            x.byWord[kind].try_emplace(row.code, &row);
          else if (!x.other[kind])
            x.other[kind] = &row;
        }
    return x;
  }();
  return index;
}

}  // namespace

bool TVekScript::DispatchToFamily(uint8_t kind, int32_t code, const TWordList& words,
                                  TVekObjectDataCustom* object) {
  if (kind < kObjKindCount && familyOverrides_[kind])
    return familyOverrides_[kind](code, words, object);
  return RunFamily(kind, code, words, object);
}

bool TVekScript::RunFamily(uint8_t kind, int32_t code, const TWordList& words,
                           TVekObjectDataCustom* object) {
  if (kind >= kObjKindCount) return false;
  const TCommandIndex& index = CommandIndex();
  const auto& rows = index.byWord[kind];
  const auto it = rows.find(code);
  // A row for the exact word goes before the kind's row for any other word.
  const TCommandRow* row = it != rows.end() ? it->second : index.other[kind];
  if (!row) return false;
  TCommandCall call{*this, words, object, kind};
  row->run(call);
  // The answer is fixed in the table, not given by the run. An object-less row that runs with
  // takes false still lets the statement go on to the objects in scope.
  return row->takes;
}

// ---- control stack ----

void TVekScript::PushBlock() {
  Blocks.emplace_back();
}

void TVekScript::SetBlockCount(int32_t count) {
  // A negative count empties the stack, and frames added by growing are default ones. SubDepth is
  // left as it was, so the caller has to recount it.
  Blocks.resize(static_cast<size_t>(count < 0 ? 0 : count));
}

void TVekScript::UpdateSubDepth() {
  int32_t n = 0;
  for (const TBlockFrame& f : Blocks)
    if (f.Kind == kBlockSub) ++n;
  SubDepth = n;
}

// Looks from the innermost frame outwards and stops at the first subroutine frame: blocks around
// the call have no say over the body. With an if skipped outside, then a sub, then an if running,
// the answer is false.
bool TVekScript::IsInactive() const {
  for (auto it = Blocks.rbegin(); it != Blocks.rend(); ++it) {
    switch (it->Kind) {
      case kBlockSub:
        return false;
      case kBlockIfInactive:
      case kBlockIfSkipped:
      case kBlockForInactive:
      case kBlockForDone:
      case kBlockForContinue:
      case kBlockCaseInactive:
      case kBlockCaseSkipped:
        return true;
      default:
        break;
    }
  }
  return false;
}

void TVekScript::StorePosition(TBlockFrame& frame) const {
  frame.File = reader_->GetFileName();
  frame.Label = reader_->GetLabelName();
  frame.LineOffset = reader_->GetLineOffset();
  frame.Column = reader_->GetColumn();
}

bool TVekScript::PushFrame(uint8_t kind, bool withPosition) {
  // On false nothing was pushed, so a caller must not go on to fill Blocks.back(), which would be
  // another block's frame.
  if (Blocks.size() >= static_cast<size_t>(kMaxBlockFrames)) {
    LogError(Sjis(u8"制御命令の入れ子が深すぎます"));
    return false;
  }
  PushBlock();
  Blocks.back().Kind = kind;
  if (withPosition) StorePosition(Blocks.back());
  return true;
}

void TVekScript::ClearScope() {
  for (std::string& s : Scope) s.clear();
}

// ---- block control ----

bool TVekScript::CaseMatches(const std::string& caseValue, const std::string& argument) {
  // The case value is kept in its saved form (a number, or a text in double quotes)
  // but compared as a value: its text never becomes part of an expression.
  TValueRec left;
  if (caseValue.size() >= 2 && caseValue.front() == '"' && caseValue.back() == '"') {
    left.Kind = kValueStr;
    left.Text = caseValue.substr(1, caseValue.size() - 2);
    left.Int = DecimalTextToInt(left.Text);
  } else {
    left.Kind = kValueInt;
    left.Int = DecimalTextToInt(caseValue);
    left.Text = std::to_string(left.Int);
  }
  TValueRec right = Evaluate(argument);
  if (right.Kind == kValueError || right.Kind == kValueWord) return false;
  // The kind of the case value picks the comparison: a number is held against the argument's Int
  // even when the argument is a text, while a text is held against its Text without regard to
  // letter case.
  if (left.Kind == kValueInt) return left.Int == right.Int;
  return SjisLowerCase(left.Text) == SjisLowerCase(right.Text);
}

// The block statements, one row a word. A row's handler opens, turns or closes the
// innermost frame; inside a block that does not run, every other statement is taken
// (and skipped) here too.
bool TVekScript::DoBlockCommand(int32_t code, const TWordList& words) {
  struct TRow {
    int32_t code;
    void (TVekScript::*act)(const TWordList& words, bool inactive);
  };
  static constexpr TRow kRows[] = {
      {kIf, &TVekScript::BlockIf},     {kThen, &TVekScript::BlockThen},
      {kElse, &TVekScript::BlockElse}, {kFor, &TVekScript::BlockFor},
      {kCase, &TVekScript::BlockCase}, {kAns, &TVekScript::BlockAns},
      {kFi, &TVekScript::BlockEnd},    {kEnd, &TVekScript::BlockEnd},
      {kNext, &TVekScript::BlockEnd},
  };
  // Taken before a handler runs, since the handler may open or close the very frame that decides
  // it.
  const bool inactive = IsInactive();
  // The rows are searched even in a block that does not run: nested blocks must still be opened
  // and closed there, or an inner \fi would close the outer block.
  for (const TRow& row : kRows) {
    if (row.code != code) continue;
    const size_t before = Blocks.size();
    (this->*row.act)(words, inactive);
    if (Blocks.size() != before) UpdateSubDepth();
    return true;
  }
  // True here means taken without doing anything, which keeps the later handlers in
  // ExecuteStatement away from a skipped statement.
  return inactive;
}

TBlockFrame* TVekScript::InnermostBlock() {
  return Blocks.empty() ? nullptr : &Blocks.back();
}

void TVekScript::BlockIf(const TWordList& words, bool inactive) {
  if (inactive) {
    // Pushed without evaluating the condition, just to give the matching \fi a frame to close.
    PushFrame(kBlockIfInactive, true);
  } else if (PushFrame(kBlockIfError, false)) {
    // The frame keeps the kind kBlockIfError until the condition has given an integer.
    TValueRec v = EvaluateNoText(words[1]);
    if (v.Kind == kValueInt) {
      TBlockFrame& f = Blocks.back();
      // The value is kept as text because \then and \else decide from it again later. \then needs
      // "1" and \else needs "0", so a condition of 2 runs neither branch.
      f.Strings[0] = std::to_string(v.Int);
      f.Kind = f.Strings[0] == "1" ? kBlockIfRunning : kBlockIfSkipped;
      StorePosition(f);
    } else {
      LogError(Sjis(u8"if：評価式が間違っています：") + words[1]);
    }
  }
}

void TVekScript::BlockThen(const TWordList&, bool) {
  TBlockFrame* f = InnermostBlock();
  if (!f ||
      (f->Kind != kBlockIfInactive && f->Kind != kBlockIfRunning && f->Kind != kBlockIfSkipped))
    LogError(Sjis(u8"\\else：\\if～\\fiの中でしか使用できません"));
  else if (f->Kind != kBlockIfInactive)
    f->Kind = f->Strings[0] == "1" ? kBlockIfRunning : kBlockIfSkipped;
}

void TVekScript::BlockElse(const TWordList&, bool) {
  TBlockFrame* f = InnermostBlock();
  // With no open block the error kind stands in, which leads to the default case without touching
  // the null pointer.
  switch (f ? f->Kind : static_cast<uint8_t>(kBlockIfError)) {
    case kBlockIfInactive:
    case kBlockCaseInactive:
      break;
    case kBlockIfRunning:
    case kBlockIfSkipped:
      f->Kind = f->Strings[0] == "0" ? kBlockIfRunning : kBlockIfSkipped;
      break;
    case kBlockCaseRunning:
    case kBlockCaseSkipped:
      // Strings[1] turns to "1" once an \ans has matched, so the else branch of a case runs only
      // when none before it did.
      f->Kind = f->Strings[1] == "0" ? kBlockCaseRunning : kBlockCaseSkipped;
      break;
    default:
      LogError(Sjis(u8"\\else：対となる\\if,\\caseがみつかりません"));
      break;
  }
}

void TVekScript::BlockFor(const TWordList& words, bool inactive) {
  if (inactive) {
    PushFrame(kBlockForInactive, true);
  } else if (PushFrame(kBlockForDone, true)) {
    std::string condition, step;
    // Count includes the command word: 1 is a loop without a condition, which runs until \brk or a
    // jump ends it, 2 gives a condition alone, and 3 or 4 give start, condition and step.
    switch (words.Count) {
      case 1:
        condition = "1";
        break;
      case 2:
        condition = words[1];
        break;
      case 3:
      case 4:
        // Evaluated for its effect on the variables; the result is dropped. It runs once, as the
        // loop jumps back to the position stored after the \for.
        EvaluateNoText(words[1]);
        condition = words[2];
        step = words[3];
        break;
      default:
        LogError(Sjis(u8"\\for：引数の設定に誤りがあります。"));
        break;
    }
    TBlockFrame& f = Blocks.back();
    f.Strings[0] = condition;
    f.Strings[1] = step;
    // The condition is tested before the first pass, so the body may run no times at all.
    f.Kind = IsIntegerOne(EvaluateNoText(condition)) ? kBlockForRunning : kBlockForDone;
  }
}

void TVekScript::BlockCase(const TWordList& words, bool inactive) {
  if (inactive) {
    PushFrame(kBlockCaseInactive, true);
  } else if (words.Count == 2) {
    TValueRec v = Evaluate(words[1]);
    // Starts out skipped: statements between \case and the first matching \ans do not run.
    if (PushFrame(kBlockCaseSkipped, true)) {
      TBlockFrame& f = Blocks.back();
      // The quotes keep the kind apart for CaseMatches: the number 5 is stored as 5, the text 5 as
      // "5" with its quotes.
      f.Strings[0] = v.Kind == kValueInt ? std::to_string(v.Int) : "\"" + v.Text + "\"";
      f.Strings[1] = "0";
    }
  } else {
    LogError(Sjis(u8"\\case：引数の設定に誤りがあります。"));
  }
}

void TVekScript::BlockAns(const TWordList& words, bool) {
  TBlockFrame* f = InnermostBlock();
  if (!f || (f->Kind != kBlockCaseInactive && f->Kind != kBlockCaseRunning &&
             f->Kind != kBlockCaseSkipped)) {
    LogError(Sjis(u8"\\ans：対応する\\caseが見つかりません"));
    return;
  }
  if (f->Kind == kBlockCaseInactive) return;
  const size_t at = Blocks.size() - 1;
  // Every \ans ends the branch before it, so there is no falling through. With a case value of 2,
  // "\ans 1" stays skipped, "\ans 2" runs, and a following \else is skipped because the matched
  // flag is "1".
  f->Kind = kBlockCaseSkipped;
  const std::string value = f->Strings[0];
  for (int i = 1; i < words.Count; ++i) {
    if (CaseMatches(value, words[i])) {
      // Evaluation cannot touch the stack, but keep to the frame by index anyway.
      Blocks[at].Kind = kBlockCaseRunning;
      Blocks[at].Strings[1] = "1";
      break;
    }
  }
}

// Closes the innermost frame whatever its kind, as \fi, \next and \end all come here. A loop that
// is running or was cut short by \cnt first takes its step and tests its condition; one ended by
// \brk is just popped.
void TVekScript::BlockEnd(const TWordList&, bool) {
  TBlockFrame* f = InnermostBlock();
  if (!f || f->Kind == kBlockIfError || f->Kind == kBlockSub) {
    LogError(Sjis(u8"\\end : 対となる制御命令(\\if,\\for,\\swit)が見つかりません"));
  } else if (f->Kind == kBlockForRunning || f->Kind == kBlockForContinue) {
    const size_t at = Blocks.size() - 1;
    // Evaluation reaches the variables only, never this stack, so the frame's texts
    // are read where they lie.
    EvaluateNoText(f->Strings[1]);
    // The step has already run. Counting i from 0 while i is below 3, the body sees 0, 1 and 2;
    // the third \next makes i 3, the condition fails and the frame goes.
    if (IsIntegerOne(EvaluateNoText(Blocks[at].Strings[0]))) {
      TBlockFrame& frame = Blocks[at];
      if (reader_->JumpToLabel(frame.Label, frame.LineOffset, frame.Column)) {
        // The frame may have been at kBlockForContinue; without this the next pass would be
        // skipped as well.
        Blocks[at].Kind = kBlockForRunning;
      } else {
        // Running on past the loop with its frame still open would leave the stack
        // out of step with the script.
        const std::string label = frame.Label;
        // The label was copied first because this destroys the frame it belongs to.
        Blocks.pop_back();
        LogError(Sjis(u8"\\next : ループの戻り先が見つかりません : ") + label);
      }
    } else {
      Blocks.pop_back();
    }
  } else {
    Blocks.pop_back();
  }
}

// ---- jumps and subroutines ----

std::string TVekScript::JumpTargetFile(const TWordList& words) {
  // An empty file word means the current script, the same as "self". An empty result from the
  // lookup below is what the callers treat as no such file.
  std::string_view raw = TrimScriptSpaces(words[2]);
  if (raw.empty() || SjisLowerCase(raw) == "self") return "self";
  return ResolveDataFile(Evaluate(words[2]).Text);
}

// Finishes a jump command, whether it succeeded or not. SubDepth is recounted before the local
// table is trimmed, since the trim goes by the new depth.
void TVekScript::AfterJump(size_t stackBefore) {
  UpdateSelfFileVars();
  if (Blocks.size() != stackBefore) {
    UpdateSubDepth();
    calc_->LocalTable().DeleteAboveLevel(SubDepth);
  }
}

bool TVekScript::RunJmp(std::string_view label, std::string_view file) {
  // The stack is touched only after the reader has moved, so a failed jump leaves the blocks as
  // they were.
  if (file.empty() || !reader_->JumpToFileLabel(file, label)) return false;
  // Drops the blocks opened since the innermost subroutine call but keeps its frame: if, sub, for,
  // if becomes if, sub. Outside a subroutine the whole stack goes.
  size_t keep = 0;
  for (size_t i = Blocks.size(); i > 0; --i)
    if (Blocks[i - 1].Kind == kBlockSub) {
      keep = i;
      break;
    }
  Blocks.resize(keep);
  return true;
}

bool TVekScript::RunReturn(std::string_view label) {
  for (size_t i = Blocks.size(); i > 0; --i) {
    const TBlockFrame& f = Blocks[i - 1];
    // Label is the one the call was made from. Given a label, calls nearer than the matching one
    // are passed over and dropped along with it.
    if (f.Kind != kBlockSub || (!label.empty() && !SameText(f.Label, label))) continue;
    if (reader_->JumpToFilePosition(f.File, false, f.Label, f.LineOffset, f.Column)) {
      // Removes the subroutine frame and all above it: for, sub, if becomes for, so the caller's
      // loop goes on.
      Blocks.resize(i - 1);
    } else {
      // The return point is gone (its file or label no longer there): say so and
      // keep the stack, rather than run on after the ret as if it had returned.
      LogError(Sjis(u8"\\ret : 戻り先が見つかりません : ") + f.File + ":" + f.Label);
    }
    // True says that a frame was found, not that the jump worked; ReturnToLabel therefore also
    // checks that the stack shrank.
    return true;
  }
  LogError(Sjis(u8"\\ret : 対となる\\subが見つかりません : ") + std::string(label));
  return false;
}

bool TVekScript::RunSubroutineCall(const TWordList& words) {
  std::string label = EvaluateToString(words[1]);
  std::string file = JumpTargetFile(words);
  // Pushed before the jump, while the reader still stands in the caller, because the frame stores
  // the place to return to.
  if (!PushFrame(kBlockSub, true)) return false;
  if (file.empty() || !reader_->JumpToFileLabel(file, label)) {
    Blocks.pop_back();
    LogError(Sjis(u8"\\sub：不明なファイル名かラベル：") + words[1] + ":" + words[2]);
    return false;
  }
  // SubDepth does not count the new frame yet, so the parameters are declared one level above the
  // caller's.
  const int32_t level = SubDepth + 1;
  TValue& local = calc_->LocalTable();
  local.Declare("ParamCount", "int", 1, 1, 1, 1, level, kValueInt, kVarReadable, 0);
  local.Declare("ParamInt", "int", kParamSlots, 1, 1, 1, level, kValueInt, kVarReadable, 0);
  local.Declare("ParamStr", "str", kParamSlots, 1, 1, 1, level, kValueStr, kVarReadable, 0);
  int32_t count = 0;
  {
    TQuietErrors quiet(*calc_);
    for (int j = 0; j < kParamSlots; ++j) {
      // Words 0 to 2 are the command, the label and the file, so parameter j is word j + 3.
      std::string word(TrimScriptSpaces(words[j + 3]));
      if (word.empty()) continue;
      // This is the last filled place, not the number of arguments: with the first and third
      // given, ParamCount is 3.
      count = j + 1;
      // Evaluated at the caller's level: the depth changes only below.
      TValueRec v = calc_->Evaluate(word, SubDepth);
      if (v.Kind == kValueError) {
        v.Int = StrToIntDef(word, 0);
        v.Text = word;  // a bare word is passed as text
      }
      local.WriteInt("ParamInt", j, 0, 0, 0, level, v.Int, true);
      local.WriteStr("ParamStr", j, 0, 0, 0, level, v.Text, true);
    }
  }
  local.WriteInt("ParamCount", 0, 0, 0, 0, level, count, true);
  UpdateSubDepth();
  return true;
}

bool TVekScript::DoJumpCommand(int32_t code, const TWordList& words) {
  const size_t before = Blocks.size();
  if (code == kGo) {
    std::string label =
        !words[1].empty() && words[1][0] == '@' ? words[1] : Evaluate(words[1]).Text;
    std::string file = JumpTargetFile(words);
    if (!file.empty() && reader_->JumpToFileLabel(file, label)) {
      // Unlike \jmp, \go leaves every subroutine too, and also ends a wait in progress.
      Blocks.clear();
      WaitState = kWaitNone;
    } else {
      LogError(Sjis(u8"\\go：ジャンプ先が見つかりません：") + words[1] + ":" + words[2]);
    }
  } else if (code == kJmp) {
    if (!RunJmp(EvaluateToString(words[1]), JumpTargetFile(words)))
      LogError(Sjis(u8"\\jmp：ジャンプ先が見つかりません：") + words[1] + ":" + words[2]);
  } else if (code == kSub) {
    RunSubroutineCall(words);
  } else if (code == kRet) {
    RunReturn(EvaluateToString(words[1]));
  } else if (code == kBrk || code == kCnt) {
    bool found = false;
    // The search stops at a subroutine frame, so a subroutine cannot break or continue a loop of
    // its caller.
    for (size_t i = Blocks.size(); i > 0 && Blocks[i - 1].Kind != kBlockSub; --i) {
      if (Blocks[i - 1].Kind == kBlockForRunning) {
        // Nothing is popped here. The loop's new kind makes IsInactive skip up to its \next, while
        // the blocks opened inside it are still closed by their own ends.
        Blocks[i - 1].Kind = code == kBrk ? kBlockForDone : kBlockForContinue;
        found = true;
        break;
      }
    }
    if (!found)
      LogError(code == kBrk ? Sjis(u8"\\brkは\\for～\\nextの中でしか使用できません")
                            : Sjis(u8"\\cntは\\for～\\nextの中でしか使用できません"));
  } else {
    return false;
  }
  AfterJump(before);
  return true;
}

bool TVekScript::ReturnToLabel(std::string_view label) {
  const size_t before = Blocks.size();
  // RunReturn also answers true when the return point could not be reached, and then the stack
  // keeps its size.
  bool ok = RunReturn(label) && Blocks.size() != before;
  AfterJump(before);
  return ok;
}

bool TVekScript::JumpWithinSubroutine(std::string_view label) {
  const size_t before = Blocks.size();
  bool ok = RunJmp(label, "self");
  if (!ok) LogError(Sjis(u8"\\jmp：ジャンプ先が見つかりません：") + std::string(label) + ":");
  AfterJump(before);
  return ok;
}

bool TVekScript::DoLabelStatement(std::string_view word) {
  if (!StartsWithAtAt(word)) return false;
  if (!Blocks.empty() && Blocks.back().Kind != kBlockIfError && Blocks.back().Kind != kBlockSub)
    LogError(Sjis(u8"\\if～\\fi/\\for～\\next間にラベルを設置しないでください"));
  // The script can run into a label without a jump, so the variables are refreshed here as well as
  // in AfterJump.
  UpdateSelfFileVars();
  return true;
}

// ---- evaluation and result variables ----

TValueRec TVekScript::Evaluate(std::string_view text) {
  return calc_->Evaluate(text, SubDepth);
}

TValueRec TVekScript::EvaluateNoText(std::string_view text) {
  return calc_->EvaluateNoText(text, SubDepth);
}

// Gives a label or nothing: a text beginning with "@@" is passed through unevaluated, and an
// evaluated text that is no label becomes empty. For \ret, empty means the nearest call.
std::string TVekScript::EvaluateToString(std::string_view text) {
  if (StartsWithAtAt(text)) return std::string(text);
  TValueRec v = Evaluate(text);
  return StartsWithAtAt(v.Text) ? v.Text : std::string();
}

int32_t TVekScript::EvaluateIntDefault(std::string_view text, int32_t def) {
  std::string_view t = TrimScriptSpaces(text);
  if (t.empty()) return def;
  TQuietErrors quiet(*calc_);  // screens evaluate with reporting off
  TValueRec v = Evaluate(t);
  switch (v.Kind) {
    case kValueInt:
      return v.Int;
    case kValueStr:
    case kValueObject:
      // A text result counts if it reads as a number: "12" gives 12, while a word gives the
      // default.
      return StrToIntDef(v.Text, def);
    default:
      return def;
  }
}

std::string TVekScript::EvaluateStrDefault(std::string_view text, std::string_view def) {
  std::string_view t = TrimScriptSpaces(text);
  if (t.empty()) return std::string(def);
  TQuietErrors quiet(*calc_);
  TValueRec v = Evaluate(t);
  switch (v.Kind) {
    case kValueInt:
      return std::to_string(v.Int);
    case kValueStr:
    case kValueObject:
      return v.Text;
    default:
      return std::string(def);
  }
}

void TVekScript::SetIntVar(std::string_view name, int32_t index, int32_t value) {
  // Written at level 0 of the global table, whatever the subroutine depth.
  calc_->GlobalTable().WriteInt(name, index, 0, 0, 0, 0, value, true);
}

void TVekScript::SetStrVar(std::string_view name, int32_t index, std::string_view text) {
  calc_->GlobalTable().WriteStr(name, index, 0, 0, 0, 0, text, true);
}

void TVekScript::SetObjVar(std::string_view name, int32_t index, std::string_view objectName) {
  calc_->GlobalTable().WriteObject(name, index, 0, 0, 0, 0, objectName, true);
}

void TVekScript::UpdateSelfFileVars() {
  // Goes by the reader's current label, so this has to run after the reader has moved, not before.
  std::string file = reader_->GetLabelFileName(reader_->GetLabelName());
  SetStrVar("SelfFileName", 0, file);
  SetStrVar("SelfFilePath", 0, FolderPart(file));
}

}  // namespace vek
