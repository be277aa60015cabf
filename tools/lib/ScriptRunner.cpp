/*
 * Runs scripts without a window and turns what they do into values a test can compare. Scripts are
 * added to the throw-away game first, Start mounts it and jumps to a label, and Step or Run then
 * feeds the reader's statements to the interpreter. Text is converted to Shift-JIS on the way in
 * and back to UTF-8 on the way out. The error flag and log are process-wide, so two runners alive
 * at once would share them.
 */
#include "tools/lib/ScriptRunner.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"

namespace vek {

// The key is lower-cased while the object is given the name as written. Adding a name again
// destroys the earlier object, so pointers handed out for it dangle.
TVekObjectDataCustom* TFakeObjects::Add(std::string_view name, uint8_t kind) {
  auto object = std::make_unique<TVekObjectDataCustom>(std::string(name), kind, 0);
  TVekObjectDataCustom* raw = object.get();
  objects_[SjisLowerCase(name)] = std::move(object);
  return raw;
}

bool TFakeObjects::Remove(std::string_view name) {
  return objects_.erase(SjisLowerCase(name)) != 0;
}

TVekObjectDataCustom* TFakeObjects::Find(std::string_view name) {
  auto it = objects_.find(SjisLowerCase(name));
  return it == objects_.end() ? nullptr : it->second.get();
}

TScriptRunner::TScriptRunner() {
  ErrorFlag() = 0;
  ClearErrorLog();
  AutoDelay() = 0;
  script_ = std::make_unique<TVekScript>();
  script_->ResetState();
  script_->SetObjectLookup(&objects_);
  script_->SetCommandFamily(kObjNone,
                            [this](int32_t code, const TWordList& words, TVekObjectDataCustom*) {
                              return GeneralCommand(code, words);
                            });
}

TScriptRunner::~TScriptRunner() {
  // The interpreter goes first, so that nothing its teardown may log is left for the next runner.
  script_.reset();
  ErrorFlag() = 0;
  ClearErrorLog();
}

bool TScriptRunner::GeneralCommand(int32_t code, const TWordList& words) {
  TVekScript& s = *script_;
  static const int32_t kPut = TVekScript::CommandCode("put");
  if (code == kPut) {
    TQuietErrors quiet(s.Calculation());
    for (int i = 1; i < words.Count; ++i) {
      TValueRec v = s.Evaluate(words[i]);
      trace_.push_back(SjisToUtf8(v.Kind == kValueError ? words[i] : v.Text));
    }
    return true;
  }
  return s.RunFamily(kObjNone, code, words, nullptr);
}

void TScriptRunner::AddScript(std::string_view name, std::string_view utf8Text) {
  game_.AddScript(0, name, utf8Text);
}

bool TScriptRunner::Start(std::string_view file, std::string_view label) {
  if (!game_.Mount()) return false;
  script_->ExecuteStatement("\\go," + Utf8ToSjis(label) + ",\"" + Utf8ToSjis(file) + "\"");
  // The flag is not cleared here, so an error raised before the call also makes the answer false.
  return ErrorFlag() == 0;
}

bool TScriptRunner::AtEnd() const {
  TVekReader& r = script_->Reader();
  if (!r.HasLines()) return true;
  // On the last of three lines the index is 2, and 2 + 1 >= 3 holds; the column must also have
  // reached that line's length.
  return static_cast<size_t>(r.CurrentLineIndex()) + 1 >= r.Lines().size() &&
         static_cast<size_t>(r.GetColumn()) >= r.CurrentLineText().size();
}

bool TScriptRunner::Step() {
  if (AtEnd()) return false;
  script_->ExecuteStatement(script_->Reader().GetStatement());
  return true;
}

int TScriptRunner::Run(int maxStatements) {
  // The cap is tested before Step, so 0 runs nothing. A statement that raises the error flag is
  // still counted, as the flag is looked at before the next one.
  int n = 0;
  while (n < maxStatements && !ErrorFlag() && Step()) ++n;
  return n;
}

TValueRec TScriptRunner::Value(std::string_view utf8Expression) {
  TQuietErrors quiet(script_->Calculation());
  return script_->Evaluate(Utf8ToSjis(utf8Expression));
}

std::string TScriptRunner::Str(std::string_view utf8Expression) {
  return SjisToUtf8(Value(utf8Expression).Text);
}

std::vector<std::string> TScriptRunner::Errors() const {
  std::vector<std::string> out;
  for (const std::string& line : ErrorList()) out.push_back(SjisToUtf8(line));
  return out;
}

std::vector<std::string> TScriptRunner::Logged(const std::function<void()>& run) {
  ErrorFlag() = 0;
  ClearErrorLog();
  run();
  std::vector<std::string> out;
  for (const std::string& line : Errors()) {
    if (line.rfind("[位置]:", 0) == 0) continue;
    // Eight is the length of the prefix: "[ERROR]:abc" is answered as "abc".
    out.push_back(line.rfind("[ERROR]:", 0) == 0 ? line.substr(8) : line);
  }
  ErrorFlag() = 0;
  ClearErrorLog();
  return out;
}

std::vector<std::string> TScriptRunner::ExecLogged(std::string_view utf8Statement) {
  return Logged([&] { script_->ExecuteStatement(Utf8ToSjis(utf8Statement)); });
}

std::string TScriptRunner::Position() const {
  return SjisToUtf8(script_->Reader().GetPositionText());
}

bool TScriptRunner::ErrorRaised() const {
  return ErrorFlag() != 0;
}

}  // namespace vek
