/*
 * Keeps a text file's lines together with the name it resolved to. Loading resolves first and
 * opens second, and touches the members only after both succeeded; saving writes the resolved name
 * alone, from which loading a save repeats the whole lookup.
 */
#include "script/FileIOLib.h"

#include "foundation/PackLib.h"
#include "foundation/uMisc.h"

namespace vek {

void TFileIOLib::Clear() {
  Lines.Clear();
  fileName_.clear();
}

bool TFileIOLib::LoadFromFile(std::string_view name) {
  std::string resolved = ResolveDataFile(name);
  if (resolved.empty()) return false;
  std::unique_ptr<TMemoryStream> file = OpenDataFile(resolved);
  if (!file) return false;
  Lines.LoadFromStream(*file);
  fileName_ = std::move(resolved);
  return true;
}

std::string TFileIOLib::GetLine(int32_t index) const {
  return index >= 0 && index < Lines.Count() ? Lines[index] : std::string();
}

void TFileIOLib::SaveToStream(TStream& stream) const {
  WriteStreamString(stream, fileName_);
}

bool TFileIOLib::LoadFromStream(TStream& stream) {
  // Cleared before anything is read, so a short stream cannot leave the previous file's lines
  // behind.
  Clear();
  std::string name;
  try {
    name = ReadStreamString(stream);
  } catch (const EStreamError&) {
    return false;
  }
  // A file gone since the save leaves the object empty; the rest of the save still loads.
  if (!name.empty()) (void)LoadFromFile(name);
  return true;
}

}  // namespace vek
