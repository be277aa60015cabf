// Regular expressions for the reader's replace table and the script's string
// commands, in Perl-style pattern texts over Shift-JIS strings.
//
// The pattern dialect (a delimiter is any ASCII punctuation character but "\"; a
// "\" escapes the delimiter and is otherwise handed on to the expression):
//   m/re/flags  or  /re/flags        match; split takes the same form
//   s/re/replacement/flags           substitution
//   tr/from/to/flags  or  y/…/…/     character translation (through substitution)
// Flags: i ignore case (also full-width letters), m ^ and $ at every line, s "."
// matches line breaks, x blanks and comments ignored, g every match (substitution),
// k Shift-JIS text (always so), d delete characters without a partner (tr). Any
// other flag makes the pattern invalid. CR, LF and CR LF all end a line.
// The expression is PCRE (Perl syntax) matched character by character, so a match
// never starts or ends inside a double-byte character; \w, \d, \s and \b are the
// ASCII classes, while "." and [^...] take any whole character.
// Replacement: $& or $0 the match, $1..$9 or ${nn} or \1..\9 a group (empty when
// unset), \n LF, \r CR, \t tab; any other character after "\" stands for itself.
// tr lists allow ranges "a-z" (also of double-byte characters); a shorter "to"
// repeats its last character; an empty "to" leaves the text as it is
// (with d it deletes every listed character).
// Split follows Perl: a limit above 0 gives at most that many pieces, the last
// holding the rest; 0 or below splits everywhere, and 0 drops empty trailing
// pieces; groups of the pattern are put between the pieces; an empty match at the
// start gives no leading empty piece.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStringList.h"

namespace vek {

class EBRegExpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The expression library. It is built into the engine, so loading always succeeds;
// the name is kept for the messages that quote it.
class TBregExpDLL {
 public:
  explicit TBregExpDLL(std::string moduleName) : ModuleName(std::move(moduleName)) {}
  std::string ModuleName;
};

struct TBregCompiled;  // a compiled pattern with its pattern text

class TBRegExp {
 public:
  TBRegExp();
  ~TBRegExp();
  TBRegExp(const TBRegExp&) = delete;
  TBRegExp& operator=(const TBRegExp&) = delete;

  bool Match(std::string_view pattern, std::string_view text);
  bool Subst(std::string_view pattern, std::string_view text);
  bool Split(std::string_view pattern, std::string_view text, int limit);

  // Mode 1: groups plus one; mode 2: pieces; mode 0: 0.
  int GetCount() const;
  // Mode 1: a group of the (first) match, 0 the whole; mode 2: a piece.
  std::string GetString(int index) const;
  const std::string& Substituted() const { return substituted_; }  // after a substitution

  uint8_t Mode = 0;  // 0 no result, 1 match or substitution, 2 split
  std::string Text;  // the text last matched, kept while Mode is 1
  bool RaiseErrors = false;

 private:
  enum class TOp { Match, Subst, Split };
  bool Run(TOp op, std::string_view pattern, std::string_view text, int limit);

  std::unique_ptr<TBregCompiled> compiled_;
  std::vector<int64_t> groups_;      // start and end per group of the first match
  std::vector<std::string> pieces_;  // split pieces
  std::string substituted_;
};

bool LoadBRegExpDLL(std::string_view path);
void FreeBRegExpDLL();
TBregExpDLL* BregExpDLL();  // null until loaded
TBRegExp* BRegExp();        // null until first loaded

// After a successful match: the whole match and each group; otherwise empty.
TStringList RegExpMatch(std::string_view pattern, std::string_view text);
// After a successful split: the pieces; otherwise empty.
TStringList RegExpSplit(std::string_view pattern, std::string_view text, int limit);
// The substituted text, or the text unchanged when nothing matched.
std::string RegExpSubst(std::string_view pattern, std::string_view text);
std::string RegExpSubstAlt(std::string_view pattern, std::string_view text);

}  // namespace vek
