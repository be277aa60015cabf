// Perl-compatible regular expressions over Shift-JIS text. Pattern and subject are
// matched as characters (a trail byte never starts or ends a match); every offset
// given or answered is a byte offset into the Shift-JIS subject.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct TRegexOptions {
  bool caseless = false;
  bool multiline = false;  // ^ and $ at every line
  bool dotAll = false;     // . matches line breaks too
  bool extended = false;   // blanks and # comments in the pattern ignored
};

// A subject converted once for any number of matches.
class TSjisSubject {
 public:
  explicit TSjisSubject(std::string_view sjis);
  size_t Size() const { return sjisSize_; }

 private:
  friend class TSjisRegex;
  size_t sjisSize_;
  std::string utf8_;
  std::vector<uint32_t> toSjis_;  // per UTF-8 byte: the Shift-JIS offset of its character
  std::vector<uint32_t> toUtf8_;  // per Shift-JIS byte: the UTF-8 offset of its character
};

class TSjisRegex {
 public:
  // Null with a message when the pattern does not compile.
  static std::unique_ptr<TSjisRegex> Compile(std::string_view sjisPattern,
                                             const TRegexOptions& options, std::string& error);
  ~TSjisRegex();
  TSjisRegex(const TSjisRegex&) = delete;
  TSjisRegex& operator=(const TSjisRegex&) = delete;

  int GroupCount() const { return groups_; }

  enum class TResult { Found, NotFound, Failed };  // Failed: a match or depth limit was hit
  // The first match starting at or after start (a Shift-JIS offset); when
  // notEmptyAtStart, an empty match at start itself does not count. offsets gets
  // start and end of the match and of every group, -1 for a group that took no part.
  TResult Match(const TSjisSubject& subject, size_t start, bool notEmptyAtStart,
                std::vector<int64_t>& offsets) const;

 private:
  TSjisRegex() = default;
  void* code_ = nullptr;  // pcre2_code_8
  void* data_ = nullptr;  // pcre2_match_data_8
  void* mctx_ = nullptr;  // pcre2_match_context_8
  int groups_ = 0;
};

}  // namespace vek
