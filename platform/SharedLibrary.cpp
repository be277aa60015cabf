/*
 * Loads a shared library with dlopen, looks up symbols in it and unloads it on destruction, so
 * pointers got from Symbol must not be used after the object is gone.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

namespace vek {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Open(const std::filesystem::path& path,
                                                     std::string& error) {
  if (!path.is_absolute()) {
    error = "not an absolute path";
    return nullptr;
  }
  // Clears any older error, so the text read below belongs to this dlopen.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    error = e ? e : "cannot load";
    return nullptr;
  }
  return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(handle, path));
}

TSharedLibrary::~TSharedLibrary() {
  dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const {
  return dlsym(handle_, name);
}

std::filesystem::path TSharedLibrary::FileName() const {
  link_map* map = nullptr;
  // The path given to Open stands in when the link map has no name.
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
    return map->l_name;
  return path_;
}

}  // namespace vek
