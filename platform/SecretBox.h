// Short secrets stored for the current user only: sealed with a random key kept in
// a file only the user can read, in the user's configuration folder.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// Printable sealed form (base64 of nonce and ciphertext); empty when no key can be
// made or read.
std::optional<std::string> SealForUser(std::string_view plain);
// The plain text; empty when the text is not a sealed form of this user's key.
std::optional<std::string> OpenForUser(std::string_view sealed);

// "vekandora" under $XDG_CONFIG_HOME, else under ~/.config. Tests point it elsewhere.
std::filesystem::path UserSecretFolder();
void SetUserSecretFolder(const std::filesystem::path& folder);

}  // namespace vek
