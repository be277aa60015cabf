// A headless interpreter for tests: scripts (UTF-8 in the test, Shift-JIS in the
// archive) in a throw-away game folder, run statement by statement with no window.
//
// The runner adds one command of its own, "\put,expr,...", which records the text of
// each argument's value in Trace() (a word that does not evaluate is recorded as
// written, without an error); every other object-less command is the interpreter's.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/VekScriptLib.h"
#include "tools/lib/TestGame.h"

namespace vek {

// Script objects by name for the dispatcher's scope walk.
class TFakeObjects : public IVekObjectLookup {
 public:
  TVekObjectDataCustom* Add(std::string_view name, uint8_t kind);
  bool Remove(std::string_view name);
  void Clear() { objects_.clear(); }
  TVekObjectDataCustom* Find(std::string_view name) override;

 private:
  std::map<std::string, std::unique_ptr<TVekObjectDataCustom>> objects_;  // lower-cased names
};

class TScriptRunner {
 public:
  TScriptRunner();  // a fresh game folder, error list and interpreter state
  ~TScriptRunner();
  TScriptRunner(const TScriptRunner&) = delete;
  TScriptRunner& operator=(const TScriptRunner&) = delete;

  TTestGame& Game() { return game_; }
  TVekScript& Script() { return *script_; }
  TFakeObjects& Objects() { return objects_; }

  void AddScript(std::string_view name, std::string_view utf8Text);
  // Mounts the archives and runs the go statement to the label of the file; false
  // when the jump failed.
  bool Start(std::string_view file, std::string_view label = "@@TOP");

  // One statement; false (nothing run) at the end of the script.
  bool Step();
  // Statements until the end, the error flag or the cap; the number run.
  int Run(int maxStatements = 100000);
  bool AtEnd() const;

  // The value of an expression at the current subroutine level, evaluated quietly.
  TValueRec Value(std::string_view utf8Expression);
  int32_t Int(std::string_view utf8Expression) { return Value(utf8Expression).Int; }
  std::string Str(std::string_view utf8Expression);  // as UTF-8

  std::vector<std::string>& Trace() { return trace_; }  // UTF-8
  std::vector<std::string> Errors() const;              // the error list as UTF-8
  // Runs what `run` does with the error state cleared before and after, and answers the
  // lines it logged as UTF-8, without the "[ERROR]:" prefix and the position lines.
  std::vector<std::string> Logged(const std::function<void()>& run);
  // Logged for one statement (UTF-8).
  std::vector<std::string> ExecLogged(std::string_view utf8Statement);
  std::string Position() const;  // as UTF-8
  bool ErrorRaised() const;

 private:
  bool GeneralCommand(int32_t code, const TWordList& words);

  TTestGame game_;
  TFakeObjects objects_;
  std::unique_ptr<TVekScript> script_;
  std::vector<std::string> trace_;
};

}  // namespace vek
