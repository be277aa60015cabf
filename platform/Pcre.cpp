/*
 * Runs PCRE2 over Shift-JIS text by converting pattern and subject to UTF-8 and translating match
 * offsets back. Conversion goes through tables filled once per process from iconv, and gives each
 * undecodable byte a code point of its own. A subject carries offset maps in both directions, so
 * one conversion serves many matches. A compiled regex owns its PCRE2 objects, and matching reads
 * the subject's maps to place the start and to report each group.
 */
#include "platform/Pcre.h"

// Must come before pcre2.h, which uses it to map the unsuffixed names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <iconv.h>
#include <pcre2.h>

#include <array>
#include <mutex>

#include "platform/SjisLead.h"

namespace vek {
namespace {

// Hostile patterns (nested quantifiers, deep recursion) stop at these limits with
// a failure instead of running for minutes.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 20000;
// Counted in KiB, so 64 MiB.
constexpr uint32_t kHeapLimitKiB = 65536;

// Bytes that are no Shift-JIS character map to private code points of their own,
// outside the range code page 932 gives its user-defined characters, so every
// byte of the subject keeps a place in the converted text.
constexpr uint32_t kStrayBase = 0xF700;

struct DecodeTables {
  std::array<uint32_t, 256> single{};
  std::vector<uint32_t> pairs = std::vector<uint32_t>(256 * 256, 0);  // 0: no character
};

// Decodes one character of one or two bytes. The result is 0 unless iconv takes all the input and
// gives exactly one UTF-32 unit, so callers read 0 as "no character".
uint32_t DecodeWithIconv(iconv_t cd, const char* in, size_t len) {
  char src[2] = {in[0], len > 1 ? in[1] : '\0'};
  char* s = src;
  size_t left = len;
  unsigned char out[8];
  char* d = reinterpret_cast<char*>(out);
  size_t room = sizeof out;
  // Puts the shared descriptor back in its initial state, so a failed conversion leaves nothing
  // behind for the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &s, &left, &d, &room) == static_cast<size_t>(-1) || left != 0 || room != 4)
    return 0;
  return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
         static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

const DecodeTables& Tables() {
  static DecodeTables t;
  static std::once_flag once;
  std::call_once(once, [] {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      uint32_t cp = b < 0x80 ? static_cast<uint32_t>(b) : 0;
      if (b >= 0x80 && !IsSJISLeadByte(static_cast<uint8_t>(b)) &&
          cd != reinterpret_cast<iconv_t>(-1))
        cp = DecodeWithIconv(cd, &c, 1);
      // A byte that stands for no character by itself, lead bytes included, gets its private code
      // point: 0x81 becomes U+F781. The b < 0x80 test keeps the NUL byte as U+0000 although its
      // code is 0.
      t.single[static_cast<size_t>(b)] =
          (b < 0x80 || cp != 0) ? cp : kStrayBase + static_cast<uint32_t>(b);
    }
    // Without a converter the pair table stays all 0, so ASCII still works and each byte from 0x80
    // up is treated as a stray.
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsSJISLeadByte(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        // Indexed by both bytes, lead first: 0x82 0xA0 is entry 0x82A0 and holds U+3042.
        t.pairs[static_cast<size_t>(lead << 8 | trail)] = DecodeWithIconv(cd, pair, 2);
      }
    }
    iconv_close(cd);
  });
  return t;
}

// Takes the shortest form for the code point: U+3042 falls in the three-byte branch and gives E3
// 81 82.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Converts character by character; onChar(sjisOffset, sjisLength, utf8Offset) is
// called for each character.
template <typename F>
std::string ToUtf8(std::string_view sjis, F onChar) {
  const DecodeTables& t = Tables();
  std::string out;
  out.reserve(sjis.size() * 3 / 2 + 1);
  for (size_t i = 0; i < sjis.size();) {
    uint8_t b = static_cast<uint8_t>(sjis[i]);
    size_t len = 1;
    uint32_t cp = t.single[b];
    if (IsSJISLeadByte(b) && i + 1 < sjis.size()) {
      uint32_t pair = t.pairs[static_cast<size_t>(b) << 8 | static_cast<uint8_t>(sjis[i + 1])];
      // Surrogates and values past U+10FFFF would make invalid UTF-8, which Match tells PCRE2 not
      // to look for. A refused pair uses up only the lead byte, so the next byte is decoded
      // afresh.
      if (pair != 0 && (pair < 0xD800 || pair > 0xDFFF) && pair <= 0x10FFFF) {
        cp = pair;
        len = 2;
      }
    }
    if (len == 1 && IsSJISLeadByte(b)) cp = kStrayBase + b;  // a lead byte without a valid trail
    onChar(i, len, out.size());
    AppendUtf8(out, cp);
    i += len;
  }
  return out;
}

}  // namespace

// Builds both maps from the character starts. For the bytes 41 82 A0 the UTF-8 is 41 E3 81 82,
// toSjis_ is 0 1 1 1 3 and toUtf8_ is 0 1 1 4.
TSjisSubject::TSjisSubject(std::string_view sjis) : sjisSize_(sjis.size()) {
  std::vector<std::pair<uint32_t, uint32_t>> starts;  // (Shift-JIS, UTF-8) per character
  utf8_ = ToUtf8(sjis, [&](size_t s, size_t, size_t u) {
    starts.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(u));
  });
  // An end marker, so that the last character has a successor to bound its bytes.
  starts.emplace_back(static_cast<uint32_t>(sjis.size()), static_cast<uint32_t>(utf8_.size()));
  toSjis_.assign(utf8_.size() + 1, 0);
  toUtf8_.assign(sjis.size() + 1, 0);
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    auto [s, u] = starts[k];
    auto [sNext, uNext] = starts[k + 1];
    for (uint32_t x = u; x < uNext; ++x) toSjis_[x] = s;
    for (uint32_t x = s; x < sNext; ++x) toUtf8_[x] = u;
  }
  // The extra last entry lets a match end, or a search start, at the very end of the text.
  toSjis_[utf8_.size()] = static_cast<uint32_t>(sjis.size());
  toUtf8_[sjis.size()] = static_cast<uint32_t>(utf8_.size());
}

std::unique_ptr<TSjisRegex> TSjisRegex::Compile(std::string_view sjisPattern,
                                                const TRegexOptions& options, std::string& error) {
  // The pattern takes the same conversion as the subject, so a stray byte in it matches the same
  // stray byte there.
  std::string pattern = ToUtf8(sjisPattern, [](size_t, size_t, size_t) {});
  // \C is refused because it matches a single code unit and could stop inside a character.
  uint32_t flags = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotAll) flags |= PCRE2_DOTALL;
  if (options.extended) flags |= PCRE2_EXTENDED;
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (!cctx) {
    error = "out of memory";
    return nullptr;
  }
  // CR, LF and CRLF each end a line for ^, $ and the dot, and the next call limits \R to the same
  // three.
  pcre2_set_newline(cctx, PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_bsr(cctx, PCRE2_BSR_ANYCRLF);
  int code = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 flags, &code, &at, cctx);
  pcre2_compile_context_free(cctx);
  if (!re) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(code, msg, sizeof msg);
    error = reinterpret_cast<const char*>(msg);
    return nullptr;
  }
  // From here the object owns what is created, so the early return below frees it through the
  // destructor.
  std::unique_ptr<TSjisRegex> r(new TSjisRegex());
  r->code_ = re;
  uint32_t count = 0;
  pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &count);
  r->groups_ = static_cast<int>(count);
  // Sized from the pattern, with room for the whole match and every group.
  r->data_ = pcre2_match_data_create_from_pattern(re, nullptr);
  pcre2_match_context* mctx = pcre2_match_context_create(nullptr);
  r->mctx_ = mctx;
  if (!r->data_ || !mctx) {
    error = "out of memory";
    return nullptr;
  }
  pcre2_set_match_limit(mctx, kMatchLimit);
  pcre2_set_depth_limit(mctx, kDepthLimit);
  pcre2_set_heap_limit(mctx, kHeapLimitKiB);
  return r;
}

// A half-built object can arrive here with null members, which the PCRE2 free functions ignore.
TSjisRegex::~TSjisRegex() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(mctx_));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// Although const, it writes its results into the match data held by the object, so one regex must
// not run two matches at the same time. The offsets stay empty unless the result is Found.
TSjisRegex::TResult TSjisRegex::Match(const TSjisSubject& subject, size_t start,
                                      bool notEmptyAtStart, std::vector<int64_t>& offsets) const {
  offsets.clear();
  // A start equal to the size is allowed, since an empty match can still be found there.
  if (start > subject.sjisSize_) return TResult::NotFound;
  auto* data = static_cast<pcre2_match_data*>(data_);
  // The subject was built by our own converter, so it is valid UTF-8.
  uint32_t opts = PCRE2_NO_UTF_CHECK | (notEmptyAtStart ? PCRE2_NOTEMPTY_ATSTART : 0);
  // The map yields only character starts or the end of the text, so the start offset is a valid
  // boundary even with PCRE2's own check off.
  int rc =
      pcre2_match(static_cast<pcre2_code*>(code_),
                  reinterpret_cast<PCRE2_SPTR>(subject.utf8_.data()), subject.utf8_.size(),
                  subject.toUtf8_[start], opts, data, static_cast<pcre2_match_context*>(mctx_));
  if (rc == PCRE2_ERROR_NOMATCH) return TResult::NotFound;
  if (rc < 0) return TResult::Failed;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  uint32_t pairs = pcre2_get_ovector_count(data);
  // Group 0 is the whole match, so a success gives 2 * (groups_ + 1) numbers. (a)|(b) over "b"
  // gives 0, 1, -1, -1, 0, 1.
  for (int g = 0; g <= groups_; ++g) {
    if (static_cast<uint32_t>(g) >= pairs || ov[2 * g] == PCRE2_UNSET ||
        ov[2 * g] > subject.utf8_.size() || ov[2 * g + 1] > subject.utf8_.size()) {
      offsets.push_back(-1);
      offsets.push_back(-1);
      continue;
    }
    offsets.push_back(subject.toSjis_[ov[2 * g]]);
    offsets.push_back(subject.toSjis_[ov[2 * g + 1]]);
  }
  return TResult::Found;
}

}  // namespace vek
