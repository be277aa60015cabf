#include "foundation/PackLib.h"

#include "foundation/uMisc.h"
#include "platform/GamePath.h"

namespace vek {
namespace {
TDataFileOpenedHook onOpened;
}

void SetOnDataFileOpened(TDataFileOpenedHook hook) { onOpened = std::move(hook); }

std::string NormalizeDataPath(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n = SjisCharLen(name, i);
    if (n == 2) {
      out.append(name.substr(i, 2));
      i += 2;
      continue;
    }
    char c = name[i] == '/' ? '\\' : name[i];
    ++i;
    if (c == '\\') {
      if (out.empty()) continue;
      out += c;
      if (i < name.size() && name[i] == '\\') ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// Disk only for now; the archives join the lookup with the archive reader.
std::string ResolveDataFile(std::string_view name) {
  std::string normal = NormalizeDataPath(name);
  if (FileExistsOnDisk(normal)) return normal;
  return {};
}

std::unique_ptr<TMemoryStream> OpenDataFile(std::string_view name) {
  std::string resolved = ResolveDataFile(name);
  if (resolved.empty()) return nullptr;
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && SjisLowerCase(name.substr(dot)) == ".s") return nullptr;
  auto path = FindOnDisk(resolved);
  if (!path) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  if (!stream->LoadFromFile(*path)) return nullptr;
  if (onOpened) onOpened(SjisLowerCase(resolved));
  return stream;
}

}  // namespace vek
