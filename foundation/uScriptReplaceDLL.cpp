/*
 * Keeps at most one loaded library in a process-wide slot and sends script lines through it in a
 * zero-terminated buffer. LoadScriptReplaceDLL converts the name, finds the file and fills the
 * slot; ReplaceScriptLine then uses whatever the slot holds. A pointer from ScriptReplaceDLL is
 * good only until the next load or free.
 */
#include "foundation/uScriptReplaceDLL.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/uMisc.h"
#include "platform/GamePath.h"
#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

std::unique_ptr<TScriptReplaceDLL>& Slot() {
  static std::unique_ptr<TScriptReplaceDLL> dll;
  return dll;
}

// The library is told of a 1024-byte buffer; the slack behind it keeps a library
// that overruns it by a little from reaching anything else.
constexpr size_t kSlack = 3072;

// "X.dll" becomes "X.so": the same name in this platform's form.
std::string NativeLibraryName(std::string_view path) {
  std::string name(path);
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  if (name.size() >= 4 && SameText(std::string_view(name).substr(name.size() - 4), ".dll"))
    name.replace(name.size() - 4, 4, ".so");
  return name;
}

}  // namespace

TScriptReplaceDLL::TScriptReplaceDLL(const std::string& path) {
  std::string error;
  module_ = TSharedLibrary::Open(path, error);
  if (!module_) throw EScriptReplaceError("Not Found MANTOR.DLL \r\n(" + path + ")");
  auto file = module_->FileName();
  ModuleName = file.empty() ? "MANTOR.dll" : file.string();
  // The entry point lives in the library, so it can be called only while module_ keeps that
  // loaded.
  mantorLine_ = reinterpret_cast<void (*)(char*)>(module_->Symbol("MantorLine"));
  if (!mantorLine_) {
    std::string message = Sjis(u8"関数(%s)の所得に失敗しました");
    message.replace(message.find("%s"), 2, "MantorLine");
    throw EScriptReplaceError(message);
  }
}

// Defined here because the header only declares TSharedLibrary, and destroying module_ needs the
// complete type.
TScriptReplaceDLL::~TScriptReplaceDLL() = default;

std::string TScriptReplaceDLL::Replace(std::string_view line) const {
  size_t keep = 0;
  while (keep < line.size()) {
    size_t n = SjisCharLen(line, keep);
    // Keeps one byte for the closing zero: a two-byte character starting at offset 1022 would end
    // at 1024, so it is dropped whole.
    if (keep + n > kBufferSize - 1) break;
    keep += n;
  }
  std::vector<char> buffer(kBufferSize + kSlack, '\0');
  std::memcpy(buffer.data(), line.data(), keep);
  mantorLine_(buffer.data());
  // The result ends at the first zero byte, or at 1024 bytes when the library left none in that
  // range.
  size_t len = 0;
  while (len < kBufferSize && buffer[len] != '\0') ++len;
  return std::string(buffer.data(), len);
}

bool LoadScriptReplaceDLL(std::string_view path) {
  // The old library goes first, so a failed load leaves none rather than the previous one.
  Slot().reset();
  auto file = FindOnDisk(NativeLibraryName(path), ProgramFolder());
  if (!file) return false;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(*file, ec);
  if (ec) return false;
  try {
    Slot() = std::make_unique<TScriptReplaceDLL>(absolute.string());
  } catch (const EScriptReplaceError&) {
    return false;
  }
  return true;
}

void FreeScriptReplaceDLL() {
  Slot().reset();
}

TScriptReplaceDLL* ScriptReplaceDLL() {
  return Slot().get();
}

std::string ReplaceScriptLine(std::string_view line) {
  TScriptReplaceDLL* dll = ScriptReplaceDLL();
  return dll ? dll->Replace(line) : std::string(line);
}

}  // namespace vek
