// Placeholders until the form layer's pickers are in: every picker is cancelled.
#include "platform/Forms.h"

namespace vek {

bool ChooseOpenFile(std::string_view, const std::vector<TFileFilter>&, std::filesystem::path&) {
  return false;
}
bool ChooseSaveFile(std::string_view, const std::vector<TFileFilter>&, std::string_view,
                    std::filesystem::path&) {
  return false;
}
bool ChooseFont(TFontChoice&) {
  return false;
}
bool ChooseColor(uint32_t&) {
  return false;
}

}  // namespace vek
