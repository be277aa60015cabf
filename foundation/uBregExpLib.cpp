/*
 * Runs Perl-style match, substitution, translation and split over Shift-JIS strings.
 * CompilePattern cuts a pattern text into sections and flags and builds either a regex or two
 * translation lists, which TBRegExp keeps until a different pattern text comes. Run serves all
 * three operations: it clears the last result, compiles if needed, and leaves offsets, pieces or
 * substituted text, with Mode telling GetCount and GetString what to read. The free functions at
 * the end share one TBRegExp, so a new call replaces the result of the one before.
 */
#include "foundation/uBregExpLib.h"

#include <unordered_map>

#include "foundation/uMisc.h"
#include "platform/Pcre.h"

namespace vek {

struct TBregCompiled {
  std::string pattern;  // the whole pattern text it was made from
  char kind = 'm';      // 'm' match, 's' substitution, 't' translation
  // Null for kind 't', which works from trFrom and trTo alone; GetCount relies on this to report a
  // single entry.
  std::unique_ptr<TSjisRegex> regex;
  std::string replacement;  // raw, expanded per match
  bool global = false;
  std::vector<std::string> trFrom, trTo;
  bool trDelete = false;
};

namespace {

// Carries pattern and matching errors from the helpers up to Run, which turns them into an
// EBRegExpError or a plain false.
class EPattern : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Letters, digits and "_" are refused so that a word is not taken for a pattern: in "sample" the
// "s" is followed by "a", so CompilePattern sees no substitution and rejects the text.
bool IsDelimiter(char c) {
  auto b = static_cast<unsigned char>(c);
  return b > 0x20 && b < 0x7F && c != '\\' &&
         !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_');
}

// The raw text up to the next unescaped delimiter; pos moves past the delimiter.
std::string ReadSection(std::string_view p, size_t& pos, char delim) {
  // The same character closes a section; brackets are not paired. Whole characters are stepped
  // over because a delimiter such as "|" (0x7C) can also be the second byte of a double-byte
  // character.
  std::string out;
  while (pos < p.size()) {
    size_t n = SjisCharLen(p, pos);
    if (n == 1 && p[pos] == delim) {
      ++pos;
      return out;
    }
    // The backslash stays in the result, since the expression, the replacement and the translation
    // list resolve their own escapes later. From m/a\/b/ comes a\/b, and the escaped slash does
    // not end the section.
    if (n == 1 && p[pos] == '\\' && pos + 1 < p.size()) {
      out += '\\';
      ++pos;
      n = SjisCharLen(p, pos);
    }
    out.append(p.substr(pos, n));
    pos += n;
  }
  throw EPattern("unterminated pattern");
}

std::vector<std::string> Characters(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = SjisCharLen(s, i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

uint32_t CharCode(const std::string& ch) {
  return ch.size() == 2
             ? static_cast<uint32_t>(static_cast<uint8_t>(ch[0]) << 8 | static_cast<uint8_t>(ch[1]))
             : static_cast<uint8_t>(ch[0]);
}

// A translation list: characters, "\" escapes and ranges "a-z".
std::vector<std::string> TranslationList(std::string_view raw) {
  constexpr size_t kMaxList = 65536;
  std::vector<std::string> chars;
  std::vector<bool> literal;  // escaped or plain, so "-" between them makes a range
  auto items = Characters(raw);
  // The first pass resolves escapes and marks a bare "-" as not literal, so "\-" stays a hyphen
  // while the second pass still sees which ones ask for a range.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == "\\" && i + 1 < items.size()) {
      const std::string& e = items[++i];
      chars.push_back(e == "n" ? "\n" : e == "r" ? "\r" : e == "t" ? "\t" : e);
      literal.push_back(true);
    } else {
      chars.push_back(items[i]);
      literal.push_back(items[i] != "-");
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (!literal[i] && i > 0 && i + 1 < chars.size() && !out.empty()) {
      const std::string& a = out.back();
      const std::string& b = chars[i + 1];
      // Both codes are taken before the loop because growing out may leave a dangling.
      uint32_t from = CharCode(a), to = CharCode(b);
      if (a.size() != b.size() || from > to) throw EPattern("invalid range in transliteration");
      // The start is already in out, so counting begins one above it: a-d adds b, c and d. The
      // extra step of i after the loop keeps the end from being added twice.
      for (uint32_t c = from + 1; c <= to && out.size() < kMaxList; ++c) {
        if (b.size() == 1) {
          out.emplace_back(1, static_cast<char>(c));
        } else {
          // Two-byte codes are counted straight through, so values that are no Shift-JIS trail
          // byte are passed over: after 0x827E comes 0x8280.
          uint8_t trail = c & 0xFF;
          if (trail < 0x40 || trail == 0x7F || trail > 0xFC) continue;
          out.push_back(std::string{static_cast<char>(c >> 8), static_cast<char>(trail)});
        }
      }
      ++i;
      continue;
    }
    out.push_back(chars[i]);
  }
  if (out.size() > kMaxList) throw EPattern("transliteration list too long");
  return out;
}

// Tries the prefixes in turn and leaves pos on the delimiter; without a prefix the first character
// must itself be the delimiter, as in /re/. Throws EPattern for text that fits no form, a missing
// closing delimiter, an unknown flag or an expression that does not compile.
std::unique_ptr<TBregCompiled> CompilePattern(std::string_view p) {
  auto c = std::make_unique<TBregCompiled>();
  c->pattern = std::string(p);
  size_t pos = 0;
  if (p.size() >= 2 && p[0] == 'm' && IsDelimiter(p[1])) {
    pos = 1;
  } else if (p.size() >= 2 && p[0] == 's' && IsDelimiter(p[1])) {
    c->kind = 's';
    pos = 1;
  } else if (p.size() >= 3 && p.substr(0, 2) == "tr" && IsDelimiter(p[2])) {
    c->kind = 't';
    pos = 2;
  } else if (p.size() >= 2 && p[0] == 'y' && IsDelimiter(p[1])) {
    c->kind = 't';
    pos = 1;
  } else if (p.empty() || !IsDelimiter(p[0])) {
    throw EPattern("not a pattern");
  }
  char delim = p[pos++];
  std::string first = ReadSection(p, pos, delim);
  std::string second;
  if (c->kind != 'm') second = ReadSection(p, pos, delim);
  TRegexOptions options;
  for (char f : p.substr(pos)) {
    switch (f) {
      case 'i':
        options.caseless = true;
        break;
      case 'm':
        options.multiline = true;
        break;
      case 's':
        options.dotAll = true;
        break;
      case 'x':
        options.extended = true;
        break;
      case 'g':
        c->global = true;
        break;
      case 'k':
        break;
      case 'd':
        c->trDelete = true;
        break;
      default:
        throw EPattern(std::string("unknown flag ") + f);
    }
  }
  if (c->kind == 't') {
    c->trFrom = TranslationList(first);
    c->trTo = TranslationList(second);
    return c;
  }
  c->replacement = std::move(second);
  std::string error;
  c->regex = TSjisRegex::Compile(first, options, error);
  if (!c->regex) throw EPattern(error);
  return c;
}

// g holds a start and an end offset per group. A group beyond the vector, or one with a negative
// start because it took no part in the match, gives empty text.
std::string GroupText(std::string_view text, const std::vector<int64_t>& g, size_t index) {
  if (2 * index + 1 >= g.size() || g[2 * index] < 0) return {};
  return std::string(text.substr(static_cast<size_t>(g[2 * index]),
                                 static_cast<size_t>(g[2 * index + 1] - g[2 * index])));
}

void Expand(std::string& out, std::string_view repl, std::string_view text,
            const std::vector<int64_t>& g) {
  for (size_t i = 0; i < repl.size();) {
    size_t n = SjisCharLen(repl, i);
    char c = repl[i];
    if (n == 1 && c == '$' && i + 1 < repl.size()) {
      // One digit is read here, so $10 is group 1 followed by "0", while ${10} reaches group 10. A
      // "$" that starts no valid reference is copied as it stands.
      char d = repl[i + 1];
      if (d == '&' || (d >= '0' && d <= '9')) {
        out += GroupText(text, g, d == '&' ? 0 : static_cast<size_t>(d - '0'));
        i += 2;
        continue;
      }
      if (d == '{') {
        size_t close = repl.find('}', i + 2);
        int32_t index;
        if (close != std::string_view::npos && close > i + 2 && close - i - 2 <= 3 &&
            TryStrToInt(repl.substr(i + 2, close - i - 2), index) && index >= 0) {
          out += GroupText(text, g, static_cast<size_t>(index));
          i = close + 1;
          continue;
        }
      }
    } else if (n == 1 && c == '\\' && i + 1 < repl.size()) {
      size_t m = SjisCharLen(repl, i + 1);
      char d = repl[i + 1];
      if (m == 1 && d >= '1' && d <= '9')
        out += GroupText(text, g, static_cast<size_t>(d - '0'));
      else if (m == 1 && d == 'n')
        out += '\n';
      else if (m == 1 && d == 'r')
        out += '\r';
      else if (m == 1 && d == 't')
        out += '\t';
      else
        out.append(repl.substr(i + 1, m));
      i += 1 + m;
      continue;
    }
    out.append(repl.substr(i, n));
    i += n;
  }
}

std::unique_ptr<TBregExpDLL>& DllSlot() {
  static std::unique_ptr<TBregExpDLL> dll;
  return dll;
}
std::unique_ptr<TBRegExp>& RegExpSlot() {
  static std::unique_ptr<TBRegExp> regexp;
  return regexp;
}

}  // namespace

// Defined here, where TBregCompiled is complete, because the unique_ptr to it must be able to
// delete it.
TBRegExp::TBRegExp() = default;
TBRegExp::~TBRegExp() = default;

bool TBRegExp::Match(std::string_view pattern, std::string_view text) {
  return Run(TOp::Match, pattern, text, 0);
}
bool TBRegExp::Subst(std::string_view pattern, std::string_view text) {
  return Run(TOp::Subst, pattern, text, 0);
}
bool TBRegExp::Split(std::string_view pattern, std::string_view text, int limit) {
  return Run(TOp::Split, pattern, text, limit);
}

bool TBRegExp::Run(TOp op, std::string_view pattern, std::string_view text, int limit) {
  // The whole pattern text decides reuse: a longer pattern sharing a prefix is new.
  if (compiled_ && compiled_->pattern != pattern) compiled_.reset();
  Mode = 0;
  groups_.clear();
  pieces_.clear();
  substituted_.clear();
  std::string message;
  bool found = false;
  try {
    if (!compiled_) compiled_ = CompilePattern(pattern);
    const TBregCompiled& c = *compiled_;
    if ((op == TOp::Subst) == (c.kind == 'm')) throw EPattern("pattern of the wrong kind");
    std::string owned(text);
    if (c.kind == 't') {
      std::unordered_map<std::string, size_t> index;
      // Filled from the back so that the first of repeated characters wins: tr/aa/bc/ turns "a"
      // into "b".
      for (size_t i = c.trFrom.size(); i-- > 0;) index[c.trFrom[i]] = i;
      std::string out;
      size_t count = 0;
      for (const std::string& ch : Characters(owned)) {
        auto it = index.find(ch);
        if (it == index.end()) {
          out += ch;
          continue;
        }
        ++count;
        if (c.trTo.empty() && !c.trDelete)
          out += ch;
        else if (it->second < c.trTo.size())
          out += c.trTo[it->second];
        else if (!c.trDelete)
          out += c.trTo.back();
      }
      found = count > 0;
      if (found) {
        substituted_ = std::move(out);
        groups_ = {-1, -1};
      }
    } else {
      TSjisSubject subject(owned);
      std::vector<int64_t> g;
      auto next = [&](size_t from, bool notEmpty) {
        auto r = c.regex->Match(subject, from, notEmpty, g);
        if (r == TSjisRegex::TResult::Failed) throw EPattern("match limit exceeded");
        return r == TSjisRegex::TResult::Found;
      };
      if (op == TOp::Match) {
        found = next(0, false);
        if (found) groups_ = g;
      } else if (op == TOp::Subst) {
        std::string out;
        size_t copied = 0, from = 0;
        bool notEmpty = false;
        while (next(from, notEmpty)) {
          if (!found) groups_ = g;
          found = true;
          auto ms = static_cast<size_t>(g[0]), me = static_cast<size_t>(g[1]);
          out.append(owned, copied, ms - copied);
          Expand(out, c.replacement, owned, g);
          copied = me;
          if (!c.global || (ms == me && me >= owned.size())) break;
          from = me;
          notEmpty = ms == me;
        }
        if (found) substituted_ = out + owned.substr(copied);
      } else {
        size_t fieldStart = 0;
        int fields = 0;
        // Stops one short of the limit to leave the rest as the last piece: "a,b,c" split at
        // commas with limit 2 gives "a" and "b,c". Group texts put in between do not count as
        // fields.
        while (!owned.empty() && (limit <= 0 || fields + 1 < limit) && next(fieldStart, true)) {
          auto ms = static_cast<size_t>(g[0]), me = static_cast<size_t>(g[1]);
          if (ms == me && ms >= owned.size()) break;
          pieces_.push_back(owned.substr(fieldStart, ms - fieldStart));
          ++fields;
          for (size_t k = 1; 2 * k < g.size(); ++k) pieces_.push_back(GroupText(owned, g, k));
          fieldStart = me;
        }
        if (!owned.empty()) pieces_.push_back(owned.substr(fieldStart));
        if (limit == 0)
          while (!pieces_.empty() && pieces_.back().empty()) pieces_.pop_back();
        found = !pieces_.empty();
      }
    }
    if (found) {
      Mode = op == TOp::Split ? 2 : 1;
      // Kept because groups_ holds offsets into the searched text, not into the substituted one.
      if (Mode == 1) Text = std::move(owned);
    } else {
      pieces_.clear();
    }
  } catch (const EPattern& e) {
    message = e.what();
    found = false;
    groups_.clear();
    pieces_.clear();
    substituted_.clear();
  }
  // Thrown only after the state was cleared, and only for errors; a text without a match just
  // returns false.
  if (!message.empty() && RaiseErrors) throw EBRegExpError(message);
  return found;
}

int TBRegExp::GetCount() const {
  if (Mode == 1)
    return compiled_ && compiled_->regex ? compiled_->regex->GroupCount() + 1 : compiled_ ? 1 : 0;
  if (Mode == 2) return static_cast<int>(pieces_.size());
  if (RaiseErrors) throw EBRegExpError("no count now");
  return 0;
}

std::string TBRegExp::GetString(int index) const {
  if (Mode == 0) throw EBRegExpError("no strings now");
  if (index < 0 || index >= GetCount()) throw EBRegExpError("index out of range");
  if (Mode == 2) return pieces_[static_cast<size_t>(index)];
  return GroupText(Text, groups_, static_cast<size_t>(index));
}

bool LoadBRegExpDLL(std::string_view path) {
  DllSlot() = std::make_unique<TBregExpDLL>(std::string(path));
  if (!RegExpSlot()) RegExpSlot() = std::make_unique<TBRegExp>();
  return true;
}

// Pointers from BregExpDLL and BRegExp are invalid afterwards; the functions below then give empty
// lists or the unchanged text until the next load.
void FreeBRegExpDLL() {
  RegExpSlot().reset();
  DllSlot().reset();
}

TBregExpDLL* BregExpDLL() {
  return DllSlot().get();
}
TBRegExp* BRegExp() {
  return RegExpSlot().get();
}

TStringList RegExpMatch(std::string_view pattern, std::string_view text) {
  TStringList list;
  TBRegExp* re = BRegExp();
  if (re && re->Match(pattern, text))
    for (int i = 0; i < re->GetCount(); ++i) list.Add(re->GetString(i));
  return list;
}

TStringList RegExpSplit(std::string_view pattern, std::string_view text, int limit) {
  TStringList list;
  TBRegExp* re = BRegExp();
  if (re && re->Split(pattern, text, limit))
    for (int i = 0; i < re->GetCount(); ++i) list.Add(re->GetString(i));
  return list;
}

// An invalid pattern gives the text back too, unless RaiseErrors is set, when the error reaches
// the caller.
std::string RegExpSubst(std::string_view pattern, std::string_view text) {
  TBRegExp* re = BRegExp();
  if (re && re->Subst(pattern, text)) return re->Substituted();
  return std::string(text);
}

std::string RegExpSubstAlt(std::string_view pattern, std::string_view text) {
  return RegExpSubst(pattern, text);
}

}  // namespace vek
