#include "platform/Sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/SjisLead.h"

namespace vek {
namespace {

// iconv with a fallback character for anything it cannot convert.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view fallback, size_t badWidth, bool* clean = nullptr) {
  if (clean) *clean = true;
  // ASCII reads the same in both encodings, and most names and paths hold nothing else:
  // they skip opening a converter, which costs far more than such a text.
  if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
    return std::string(in);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip the offending unit and mark it.
      if (clean) *clean = false;
      out.append(fallback);
      size_t skip = badWidth;
      if (badWidth == 0) {  // UTF-8 input: skip one whole sequence
        unsigned char c = static_cast<unsigned char>(*src);
        skip = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      } else if (badWidth == 1) {  // CP932 input: a lead byte takes its trail along
        unsigned char c = static_cast<unsigned char>(*src);
        skip = IsSJISLeadByte(c) ? 2 : 1;
      }
      if (skip > left) skip = left;
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  return Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", 1);
}

bool TrySjisToUtf8(std::string_view sjis, std::string& out) {
  bool clean = true;
  out = Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", 1, &clean);
  return clean;
}

std::string Utf8ToSjis(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8, "?", 0);
}

bool TryUtf8ToSjis(std::string_view utf8, std::string& out) {
  bool clean = true;
  out = Convert("CP932", "UTF-8", utf8, "?", 0, &clean);
  return clean;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    size_t n;
    uint32_t cp, min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i - 1 < n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<uint8_t>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

const std::string& Sjis(const char8_t* literal) {
  static std::mutex lock;
  static std::unordered_map<const char8_t*, std::string> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(literal);
  if (it == cache.end()) {
    std::string_view text(reinterpret_cast<const char*>(literal));
    it = cache.emplace(literal, Utf8ToSjis(text)).first;
  }
  return it->second;
}

}  // namespace vek
