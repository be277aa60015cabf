// Outside libraries bound by name, and the system-information source of the
// system report. The machine facts come from the engine's own provider, so the
// system information is always there.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace vek {

class TSharedLibrary;

class TDLLObject {
 public:
  TDLLObject();
  virtual ~TDLLObject();
  // False when a library is already loaded, the path is not an existing absolute
  // file or it does not load; otherwise what BindEntries answers.
  [[nodiscard]] bool LoadFromFile(const std::string& path);
  bool GetProc(void*& proc, const char* name) const;
  virtual bool BindEntries() = 0;

  std::string ModuleName;

 protected:
  std::unique_ptr<TSharedLibrary> Module;
};

class TDllSystemInfo : public TDLLObject {
 public:
  // Fills a zeroed 1024-byte buffer with the answer; 0 when it has none.
  using TGetProc = int (*)(const char* key, char* buffer);
  static constexpr size_t kBufferSize = 1024;

  bool BindEntries() override;                    // binds "Get"; true even without it
  void UseBuiltInProvider();                      // the engine's own answers in place of a library
  std::string Query(std::string_view key) const;  // empty when Get is not bound

  TGetProc Get = nullptr;
};

// Creates the global instance on the built-in provider; no library is loaded, the
// path a game names is only kept as the module name its scripts may ask for.
bool LoadSystemInfoDLL(std::string_view path);
void FreeSystemInfoDLL();
TDllSystemInfo* SystemInfoDLL();  // null when not loaded

}  // namespace vek
