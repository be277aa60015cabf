// The optional line-rewriting library: when a game ships one, every script line
// passes through its entry point MantorLine while the reader takes it in.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek {

class TSharedLibrary;

class EScriptReplaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TScriptReplaceDLL {
 public:
  static constexpr size_t kBufferSize = 1024;

  // Loads the library from an absolute path; throws EScriptReplaceError when it
  // cannot be loaded or lacks MantorLine.
  explicit TScriptReplaceDLL(const std::string& path);
  ~TScriptReplaceDLL();
  TScriptReplaceDLL(const TScriptReplaceDLL&) = delete;
  TScriptReplaceDLL& operator=(const TScriptReplaceDLL&) = delete;

  // The line as the library rewrites it. A line of kBufferSize bytes or more is cut
  // to fit first, on a character boundary.
  std::string Replace(std::string_view line) const;

  std::string ModuleName;

 private:
  std::unique_ptr<TSharedLibrary> module_;
  void (*mantorLine_)(char*) = nullptr;
};

// The game-relative library name ("DLL\MANTOR.dll") is looked up in the program's
// folder as a shared library of this platform ("DLL/MANTOR.so", any letter case).
// False, with no library, when there is none or it cannot be used.
bool LoadScriptReplaceDLL(std::string_view path);
void FreeScriptReplaceDLL();
TScriptReplaceDLL* ScriptReplaceDLL();  // null when none is loaded

// The line through the loaded library, or unchanged when there is none.
std::string ReplaceScriptLine(std::string_view line);

}  // namespace vek
