// Data-file lookup: every data file of a game is reached by a relative Shift-JIS
// name, from disk (scripts excepted) or from the mounted archives.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

std::string NormalizeDataPath(std::string_view name);
// The name under which the file is found; empty when nowhere.
std::string ResolveDataFile(std::string_view name);
// The file's whole contents positioned at 0; null when not found or unreadable.
std::unique_ptr<TMemoryStream> OpenDataFile(std::string_view name);

// Called with the lower-cased resolved name of every data file opened.
using TDataFileOpenedHook = std::function<void(const std::string&)>;
void SetOnDataFileOpened(TDataFileOpenedHook hook);

}  // namespace vek
