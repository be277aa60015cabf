/*
 * Answers named questions about the machine through one process-wide TDllSystemInfo, which is null
 * until LoadSystemInfoDLL makes it and null again after FreeSystemInfoDLL. Query passes the key to
 * the function pointer Get, which is either the built-in provider or an entry that BindEntries
 * found in a library. Both fill a fixed buffer and return 0 for no answer, which Query turns into
 * an empty string.
 */
#include "foundation/uDllSystemInfo.h"

#include <cstring>
#include <filesystem>

#include "platform/SharedLibrary.h"
#include "platform/SystemInfo.h"

namespace vek {
namespace {

std::unique_ptr<TDllSystemInfo>& Slot() {
  static std::unique_ptr<TDllSystemInfo> info;
  return info;
}

int BuiltInGet(const char* key, char* buffer) {
  std::string answer = SystemInfoAnswer(key);
  if (answer.empty()) return 0;
  // One byte is held back for the terminator, so a 2000-byte answer is cut to 1023.
  size_t n = std::min(answer.size(), TDllSystemInfo::kBufferSize - 1);
  std::memcpy(buffer, answer.data(), n);
  buffer[n] = '\0';
  return 1;
}

}  // namespace

TDLLObject::TDLLObject() = default;
TDLLObject::~TDLLObject() = default;

bool TDLLObject::LoadFromFile(const std::string& path) {
  if (Module) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::string error;
  Module = TSharedLibrary::Open(path, error);
  if (!Module) return false;
  auto file = Module->FileName();
  ModuleName = file.empty() ? std::filesystem::path(path).filename().string() : file.string();
  return BindEntries();
}

bool TDLLObject::GetProc(void*& proc, const char* name) const {
  proc = Module ? Module->Symbol(name) : nullptr;
  return proc != nullptr;
}

bool TDllSystemInfo::BindEntries() {
  void* proc = nullptr;
  GetProc(proc, "Get");
  Get = reinterpret_cast<TGetProc>(proc);
  return true;
}

void TDllSystemInfo::UseBuiltInProvider() {
  Get = BuiltInGet;
}

std::string TDllSystemInfo::Query(std::string_view key) const {
  if (!Get) return {};
  std::string zkey(key);
  char buffer[kBufferSize] = {};
  if (Get(zkey.c_str(), buffer) == 0) return {};
  buffer[kBufferSize - 1] = '\0';  // an answer that fills the buffer still ends
  return std::string(buffer);
}

bool LoadSystemInfoDLL(std::string_view path) {
  // Replaces any earlier instance, so a pointer taken from SystemInfoDLL before this call is dead
  // after it.
  Slot() = std::make_unique<TDllSystemInfo>();
  Slot()->ModuleName = std::string(path);
  Slot()->UseBuiltInProvider();
  return true;
}

void FreeSystemInfoDLL() {
  Slot().reset();
}

TDllSystemInfo* SystemInfoDLL() {
  return Slot().get();
}

}  // namespace vek
