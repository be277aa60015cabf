/*
 * Encrypts texts under a per-user key file with libsodium's secretbox and opens them again.
 * Sealing and opening both fetch the key through UserKey, but only sealing may create it. The
 * sealed text is URL-safe base64 of the nonce, then the authentication tag and ciphertext, so
 * opening needs just that text and the same key file. The mutex covers the folder override alone;
 * programs racing to create the key are settled by the file system.
 */
#include "platform/SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vek {
namespace fs = std::filesystem;
namespace {
std::mutex lock;
fs::path folderOverride;

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr const char* kKeyFile = "secret.key";

bool ReadKey(const fs::path& file, unsigned char* key) {
  // With O_NOFOLLOW a symbolic link under the key's name fails to open.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Any length but kKeySize is refused, so a truncated file never serves as a key.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == static_cast<off_t>(kKeySize) &&
            ::read(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize);
  ::close(fd);
  return ok;
}

// A new key is written under a temporary name and linked into place, so that two
// programs starting at once agree on one whole key.
bool CreateKey(const fs::path& folder, const fs::path& file, unsigned char* key) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);
  std::string temp = (folder / "secret.key.XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  randombytes_buf(key, kKeySize);
  bool ok = ::write(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // link fails when the name is taken, where rename would replace the file and strand everything
  // sealed with the earlier key.
  bool linked = ok && ::link(temp.c_str(), file.c_str()) == 0;
  ::unlink(temp.c_str());
  if (linked) return true;
  return ReadKey(file, key);  // another program was first
}

bool UserKey(unsigned char* key, bool create) {
  if (sodium_init() < 0) return false;
  fs::path folder = UserSecretFolder();
  if (folder.empty()) return false;
  fs::path file = folder / kKeyFile;
  if (ReadKey(file, key)) return true;
  // Opening passes create as false: a fresh key could not open an older text.
  return create && CreateKey(folder, file, key);
}
}  // namespace

fs::path UserSecretFolder() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!folderOverride.empty()) return folderOverride;
  }
  // A relative value is ignored, as if unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    return fs::path(xdg) / "vekandora";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return fs::path(home) / ".config" / "vekandora";
  return {};
}

void SetUserSecretFolder(const fs::path& folder) {
  std::lock_guard<std::mutex> guard(lock);
  folderOverride = folder;
}

std::optional<std::string> SealForUser(std::string_view plain) {
  unsigned char key[kKeySize];
  if (!UserKey(key, true)) return std::nullopt;
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  unsigned char* nonce = box.data();
  // A fresh nonce per call, since one must not repeat under the same key; equal texts therefore
  // seal differently.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key);
  sodium_memzero(key, sizeof key);
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_ENCODED_LEN(box.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), variant);
  // The encoded length counts the terminating zero, which is cut here: 5 plain bytes make a
  // 45-byte box, 61 characters reserved, 60 kept.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

std::optional<std::string> OpenForUser(std::string_view sealed) {
  if (sodium_init() < 0) return std::nullopt;
  std::vector<unsigned char> box(sealed.size());
  size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  // Keeps the subtractions below from wrapping; exactly 40 bytes is a sealed empty text.
  if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  unsigned char key[kKeySize];
  if (!UserKey(key, false)) return std::nullopt;
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      box.data() + crypto_secretbox_NONCEBYTES,
                                      len - crypto_secretbox_NONCEBYTES, box.data(), key);
  sodium_memzero(key, sizeof key);
  // The tag did not match: the text was altered or sealed under another key.
  if (rc != 0) return std::nullopt;
  return plain;
}

}  // namespace vek
