/*
 * Evaluates script expressions over three variable tables (local, global, system), which it also
 * declares, reads, writes and deletes by name. An expression is cut into words, folded into
 * postfix text, split again and run on a stack, where names stay unresolved until an operator
 * needs them, so that "=" can still see its target. Parses that had no side effect are cached and
 * run by RunCompiled; the others run in EvaluatePostfix, and a change to one way has to be made in
 * the other. Indices re-enter Evaluate, so one nesting and one work counter bound a whole
 * top-level call.
 */
#include "script/VekCalculationLib.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"

namespace vek {

namespace {

const std::string& CalcErrorText() {
  return Sjis(u8"計算中エラーが発生しました");
}
// The word as written is appended. Inside an expression the operand then becomes an error value,
// which makes the expression fail with a CalcErrorText report of its own.
const std::string& UndefinedText() {
  return Sjis(u8"未定義の変数：");
}

// Characters that end a word outside quotes and brackets. "!" is here for "!="; alone it matches
// no entry of Passes.
constexpr std::string_view kOperatorChars = "!%&*+-/<=>^|";
bool IsOperatorChar(char c) {
  return kOperatorChars.find(c) != std::string_view::npos;
}

// The precedence passes, tightest first.
const std::vector<std::vector<std::string_view>>& Passes() {
  // Not the order of C: "&", "|" and "^" bind tighter than comparisons, so a&b==c is (a&b)==c.
  // "&&" and "||" share a pass and go left to right, so 1||0&&0 is (1||0)&&0, which is 0.
  static const std::vector<std::vector<std::string_view>> passes = {
      {"*", "/", "%"},
      {"+", "-"},
      {"<<", ">>"},
      {"&", "|", "^"},
      {"==", "!=", "<", ">", "<=", ">="},
      {"&&", "||"},
      {"="},
  };
  return passes;
}

// One byte, as TCompiledItem stores it, so a cached parse selects its operation by number instead
// of comparing texts again.
enum TOperator : uint8_t {
  kOpNone,
  kOpMul,
  kOpDiv,
  kOpMod,
  kOpAdd,
  kOpSub,
  kOpShl,
  kOpShr,
  kOpAnd,
  kOpOr,
  kOpXor,
  kOpEq,
  kOpNe,
  kOpLt,
  kOpGt,
  kOpLe,
  kOpGe,
  kOpAndAnd,
  kOpOrOr,
  kOpAssign,
};

TOperator OperatorOf(std::string_view token) {
  static constexpr std::pair<std::string_view, TOperator> kOperators[] = {
      {"*", kOpMul},  {"/", kOpDiv},     {"%", kOpMod},   {"+", kOpAdd},    {"-", kOpSub},
      {"<<", kOpShl}, {">>", kOpShr},    {"&", kOpAnd},   {"|", kOpOr},     {"^", kOpXor},
      {"==", kOpEq},  {"!=", kOpNe},     {"<", kOpLt},    {">", kOpGt},     {"<=", kOpLe},
      {">=", kOpGe},  {"&&", kOpAndAnd}, {"||", kOpOrOr}, {"=", kOpAssign},
  };
  for (const auto& [text, op] : kOperators)
    if (text == token) return op;
  return kOpNone;
}

bool IsOperator(std::string_view token) {
  return OperatorOf(token) != kOpNone;
}

// A full cache is emptied as a whole; no order of use is kept.
constexpr size_t kCacheLimit = 4096;

// A "++" or "--" step acts while the expression is tokenized.
bool HasStepOperator(std::string_view text) {
  // A plain search that also hits "++" inside a quoted text. That costs such an expression its
  // place in the cache and changes nothing in its result.
  return text.find("++") != std::string_view::npos || text.find("--") != std::string_view::npos;
}

// Tried before the single characters, otherwise "<=" would be cut into "<" and "=".
constexpr std::string_view kPairs[] = {"==", "!=", "<<", ">>", "<=", ">=", "&&", "||"};

int32_t Wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}

// Texts compared ignoring case, as the evaluator's comparisons do.
int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  std::string la = SjisLowerCase(a), lb = SjisLowerCase(b);
  int c = std::string_view(la).compare(lb);  // char_traits<char> compares as unsigned
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// False means the word is no number and may be looked up as a name. A decimal that fits 64 bits
// but not 32 is still a number, with the value 0: 2147483648 gives 0 and true, -2147483648 gives
// itself, and 9223372036854775808 gives false. Hexadecimal FFFFFFFF gives -1.
bool ScriptStrToInt(std::string_view text, int32_t& value) {
  TIntegerText t;
  if (!ParseIntegerText(text, false, true, t)) return false;
  if (t.hex) {  // up to 32 bits wrap into the sign; longer ones are the number 0
    uint32_t u = static_cast<uint32_t>(t.magnitude);
    value = t.magnitude > 0xFFFFFFFFull ? 0 : Wrap(t.negative ? 0u - u : u);
    return true;
  }
  const uint64_t v = t.magnitude;
  if (v > (t.negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX})) return false;
  if (t.negative ? v > 0x80000000ull : v > 0x7FFFFFFFull)
    value = 0;
  else
    value = static_cast<int32_t>(t.negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

// A push onto a full stack is dropped without a report; RunCompiled does the same with its own
// stack.
void TValueStack::Push(TValueRec rec) {
  if (count_ >= kSize) return;
  items_[static_cast<size_t>(count_++)] = std::move(rec);
}

TValueRec TValueStack::Pop() {
  // An operator short of operands thus receives an error value, which ApplyOperator and
  // AssignOperand refuse.
  if (count_ <= 0) return TValueRec::Error();
  return std::move(items_[static_cast<size_t>(--count_)]);
}

// ---- the evaluator ----

struct TVekCalculation::TRef {
  std::string name;
  int scope = kScopeNone;
  // Index 0 is the one written last: for "a[2,3]" it is 3 and index 1 is 2. Indices not written
  // stay 0.
  int32_t index[4] = {0, 0, 0, 0};
};

struct TVekCalculation::TCompiledItem {
  enum Kind : uint8_t { kOperator, kLiteral, kName };
  Kind kind = kName;
  uint8_t op = kOpNone;              // kOperator
  // Tells whether the text can be rebuilt from the number. 3000000000 has the value 0 but the text
  // "3000000000", so it is not decimal and keeps its own text.
  bool decimal = false;              // kLiteral: a number written as its own decimal text
  std::string text;                  // the token as written
  TValueRec literal;                 // kLiteral: a quoted text or a number, resolved
  bool fits = true;                  // kName: the split of text kept every word
  TValueKey name;                    // kName: the head word
  TValueKey scopeName;               // the word the scopes are searched for; empty: none
  std::vector<std::string> indices;  // as written, first written first
  // kName: where the scopes' search led last time, valid while the store's stamp and
  // the level are the same.
  mutable uint64_t slotStamp = 0;
  mutable int32_t slotLevel = 0;
  mutable int slotScope = kScopeNone;
  mutable int slotIndex = -1;
};

struct TVekCalculation::TCompiled {
  std::vector<TCompiledItem> items;
  // EvaluatePostfix adds this to the nesting of the moment; a cached parse that would pass
  // kMaxNesting there is parsed anew and fails as it would without the cache.
  int depth = 0;         // nesting the parse needed below its own level
  bool indexed = false;  // an operand has indices, whose evaluation re-enters
};

// A value on the run stack. An integer's Text is built only when something reads
// it: until then it is the decimal of Int, or of the two numbers a "+" or "&" joined.
struct TVekCalculation::TStackEntry {
  enum Text : uint8_t { kBuilt, kDecimal, kDecimalPair };
  TValueRec value;
  // Non-null means value is still what an earlier run left and must not be read before
  // ResolveEntry has filled it.
  const TCompiledItem* item = nullptr;  // an operand not resolved yet
  uint8_t text = kBuilt;
  int32_t pairLeft = 0, pairRight = 0;  // kDecimalPair

  void BuildText() {
    if (text == kBuilt) return;
    // Room for two 32-bit numbers of at most eleven characters each, sign included; no terminating
    // zero is written.
    char digits[24];
    char* end = digits;
    if (text == kDecimalPair) end = std::to_chars(end, digits + sizeof digits, pairLeft).ptr;
    end = std::to_chars(end, digits + sizeof digits, text == kDecimalPair ? pairRight : value.Int)
              .ptr;
    value.Text.assign(digits, static_cast<size_t>(end - digits));
    text = kBuilt;
  }
};

namespace {
// Counts one level of nesting for as long as it lives.
struct NestGuard {
  // EvaluateTop and ReorderByPrecedence raise the same counter, so nested indices and nested
  // parentheses count against one limit. The destructor lowers it on each early return; a copy
  // would lower it twice.
  int& depth;
  explicit NestGuard(int& d) : depth(d) { ++depth; }
  ~NestGuard() { --depth; }
  NestGuard(const NestGuard&) = delete;
  NestGuard& operator=(const NestGuard&) = delete;
};
}  // namespace

TVekCalculation::TVekCalculation() : system_(&hooks_), global_(&hooks_), local_(&hooks_) {
  SetReportErrors(true);
}

TVekCalculation::~TVekCalculation() = default;

void TVekCalculation::SetExpressionCache(bool on) {
  cacheOn_ = on;
  ClearCompiled();
}

void TVekCalculation::ClearCompiled() {
  cache_.clear();
  // The recent slots own their parses apart from the map, so emptying the map alone would keep old
  // ones in use. A run that holds its own pointer finishes undisturbed.
  for (TRecent& r : recent_) r.compiled.reset();
}

const std::shared_ptr<const TVekCalculation::TCompiled>* TVekCalculation::FindCompiled(
    std::string_view expression) {
  // A small table in front of the map: the text's hash picks one slot, and a different expression
  // falling on the same slot replaces it. The pointer returned leads into that slot, so a later
  // lookup may change what it points to; a caller that re-enters has to copy it first.
  TRecent& recent = recent_[TTextHash{}(expression) % recent_.size()];
  if (recent.compiled && recent.text == expression) return &recent.compiled;
  const auto it = cache_.find(expression);
  if (it == cache_.end()) return nullptr;
  recent.text = expression;
  recent.compiled = it->second;
  return &recent.compiled;
}

void TVekCalculation::SetReportErrors(bool flag) {
  reportErrors_ = flag;
  system_.SetReportErrors(flag);
  global_.SetReportErrors(flag);
  local_.SetReportErrors(flag);
}

void TVekCalculation::ReportError(std::string_view text) const {
  // Counted even when logging is off, because EvaluatePostfix compares the count before and after
  // a parse to learn whether it reported anything. Without that, the log setting would decide what
  // gets cached.
  ++reported_;
  if (reportErrors_) LogError(text);
}

TValue* TVekCalculation::Table(int scope) {
  switch (scope) {
    case kScopeSystem:
      return &system_;
    case kScopeGlobal:
      return &global_;
    case kScopeLocal:
      return &local_;
    default:
      return nullptr;
  }
}

TValue* TVekCalculation::TableAndLevel(int scope, int32_t& level) {
  // Only local variables belong to a call level; the other two tables are addressed at level 0
  // whatever the caller passes. Callers hand in a copy, since their own level is still needed for
  // evaluating indices.
  if (scope != kScopeLocal) level = 0;
  return Table(scope);
}

int TVekCalculation::FindScope(std::string_view text, int32_t level) {
  if (text.empty()) return kScopeNone;
  TWordList list;
  SplitCall(list, text, ',');
  if (list.Count == 0) return kScopeNone;
  const std::string& name = list[0];
  // The order gives shadowing: a local name hides a global one, and a global name hides a system
  // one.
  if (local_.IndexOf(name, level) >= 0) return kScopeLocal;
  if (global_.IndexOf(name, 0) >= 0) return kScopeGlobal;
  if (system_.IndexOf(name, 0) >= 0) return kScopeSystem;
  return kScopeNone;
}

// Splits "name[a,b]" and evaluates the indices, the last written one becoming i0.
// False when the name is in no scope or carries more than four indices.
bool TVekCalculation::ParseReference(std::string_view text, int32_t level, TRef& ref) {
  TWordList list;
  bool fits = SplitCall(list, text, ',');
  ref.name = list.Count > 0 ? list[0] : std::string();
  ref.scope = FindScope(ref.name, level);
  int n = list.Count - 1;
  if (ref.scope == kScopeNone || !fits || n > 4) return false;
  int32_t values[4] = {0, 0, 0, 0};
  // The indices are evaluated in the order written and reversed afterwards, so that side effects
  // inside them run from left to right. The scope has been chosen before that and is not searched
  // again.
  for (int k = 0; k < n; ++k) values[k] = Evaluate(list[1 + k], level).Int;
  for (int k = 0; k < n; ++k) ref.index[k] = values[n - 1 - k];
  return true;
}

TValueRec TVekCalculation::ReadVariable(std::string_view text, int32_t level) {
  TValueRec rec{kValueWord, 0, std::string(text)};
  ResolveOperand(rec, level);
  return rec;
}

// Turns a word into a value; anything already resolved passes through untouched. The order
// matters: quoted text first, then numbers, then names, the same as in Compile. A number keeps its
// text as written beside its value, which a later "+" joins.
void TVekCalculation::ResolveOperand(TValueRec& rec, int32_t level) {
  if (rec.Kind != kValueWord || rec.Text.empty()) return;
  if (rec.Text[0] == '"') {
    rec.Kind = kValueStr;
    rec.Text = GetBracketContent(rec.Text);
    rec.Int = DecimalTextToInt(rec.Text);
    return;
  }
  int32_t number;
  if (ScriptStrToInt(rec.Text, number)) {
    rec.Kind = kValueInt;
    rec.Int = number;
    return;
  }
  TRef ref;
  if (ParseReference(rec.Text, level, ref)) {
    int32_t lvl = level;
    TValue* table = TableAndLevel(ref.scope, lvl);
    TValueRec got;
    if (table->Read(ref.name, ref.index[0], ref.index[1], ref.index[2], ref.index[3], lvl, got,
                    false)) {
      rec = std::move(got);
      return;
    }
  }
  ReportError(UndefinedText() + rec.Text);
  rec = TValueRec::Error();
}

bool TVekCalculation::WriteVariable(std::string_view text, int32_t level, const TValueRec& rec) {
  TRef ref;
  // An unknown name fails here without an undefined-variable report; the caller decides what a
  // failed write means.
  if (!ParseReference(text, level, ref)) return false;
  int32_t lvl = level;
  TValue* table = TableAndLevel(ref.scope, lvl);
  return table->Write(ref.name, ref.index[0], ref.index[1], ref.index[2], ref.index[3], lvl, rec,
                      false);
}

bool TVekCalculation::WriteInt(std::string_view text, int32_t level, int32_t value) {
  return WriteVariable(text, level, {kValueInt, value, {}});
}

bool TVekCalculation::WriteStr(std::string_view text, int32_t level, std::string_view value) {
  return WriteVariable(text, level, {kValueStr, 0, std::string(value)});
}

bool TVekCalculation::AssignOperand(const TValueRec& target, const TValueRec& value,
                                    int32_t level) {
  // Only a word that could be a name is a target. In 5=3 the left side is a number and fails, and
  // a value that an operator already produced is no longer a word.
  if (target.Kind != kValueWord || target.Text.empty() || target.Text[0] == '"') return false;
  int32_t number;
  if (ScriptStrToInt(target.Text, number)) return false;
  return WriteVariable(target.Text, level, value);
}

bool TVekCalculation::Declare(std::string_view text, std::string_view typeName, int32_t level,
                              uint8_t elementType, int scope, uint16_t flags) {
  TWordList list;
  bool fits = SplitCall(list, text, ',');
  std::string name = list.Count > 0 ? list[0] : std::string();
  // Refused when the name is visible in any scope, not only in the one asked for, so a declaration
  // cannot shadow an existing variable.
  if (FindScope(name, level) != kScopeNone) return false;
  int n = list.Count - 1;
  if (!fits || n > 4) return false;
  int32_t d[4] = {1, 1, 1, 1};
  // Sizes are stored reversed like indices: "a[2,3]" gives d[0]=3 and d[1]=2. Sizes not written
  // stay 1, and a result below 1 is raised to 1.
  for (int k = 0; k < n; ++k) d[n - 1 - k] = std::max(Evaluate(list[1 + k], level).Int, 1);
  int32_t lvl = level;
  TValue* table = TableAndLevel(scope, lvl);
  if (!table) return false;
  return table->Declare(name, typeName, d[0], d[1], d[2], d[3], lvl, elementType, flags, 0);
}

bool TVekCalculation::Delete(std::string_view text, int32_t level) {
  if (text.empty()) return false;
  TWordList list;
  SplitCall(list, text, ',');
  if (list.Count == 0) return false;
  int32_t lvl = level;
  // Removes the innermost variable of that name. Without one the scope is none, the table null and
  // the answer false.
  TValue* table = TableAndLevel(FindScope(list[0], level), lvl);
  return table && table->Delete(list[0], lvl, false);
}

std::string TVekCalculation::MakeElementName(std::string_view text, int32_t level) {
  TWordList list;
  SplitCall(list, text, ',');
  if (list.Count == 0) return {};
  // Only a single index is worked out: with i at 2, "a[i+1]" gives "a[3]". With no index or
  // several, the bare name is returned.
  if (list.Count != 2) return list[0];
  return list[0] + "[" + std::to_string(Evaluate(list[1], level).Int) + "]";
}

// ---- tokens and postfix text ----

bool TVekCalculation::Tokenize(std::string_view expr, int32_t level, TWordList& tokens) {
  ClearWordList(tokens);
  bool fits = true;
  std::string cur;
  int depth = 0;
  bool quoted = false, expectOperand = true;
  auto add = [&](std::string token) {
    if (tokens.Count < kWordListSize)
      tokens[tokens.Count++] = std::move(token);
    else
      fits = false;
  };
  auto close = [&] {
    if (!cur.empty()) add(std::move(cur));
    cur.clear();
  };
  for (size_t i = 0; i < expr.size();) {
    // The second byte of a Shift-JIS character can have the code of "[" or "|", so the two bytes
    // are taken together before any test.
    if (SjisCharLen(expr, i) == 2) {  // never a quote, bracket or operator
      cur.append(expr.substr(i, 2));
      expectOperand = false;
      i += 2;
      continue;
    }
    char c = expr[i];
    if (c == '"') {
      // A quote counts as one level of nesting, and brackets inside it are not counted. Everything
      // at a depth other than 0 is copied as it stands, which keeps a quoted text or a bracketed
      // part in one word for later.
      depth += quoted ? -1 : 1;
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(' || c == '[')
        ++depth;
      else if (c == ')' || c == ']')
        --depth;
    }
    if (depth != 0 || !IsOperatorChar(c)) {
      // Spaces outside quotes and brackets vanish without ending the word: "a b" becomes the word
      // ab.
      if (depth == 0 && IsScriptSpace(c)) {
        ++i;
        continue;
      }
      cur += c;
      expectOperand = false;
      ++i;
      continue;
    }
    // Where an operand is due, "+" is dropped and "-" becomes the words -1 and *. "2- -3" gives 2,
    // -, -1, *, 3; the product is taken first, so the result is 2-(-3), which is 5.
    if (expectOperand && (c == '+' || c == '-')) {
      if (c == '-') {
        close();
        add("-1");
        add("*");
      }
      ++i;
      continue;
    }
    if (i + 1 < expr.size()) {
      char next = expr[i + 1];
      if ((c == '+' || c == '-') && next == c) {
        // A postfix step is carried out now, so the rest of the expression sees it.
        close();
        if (tokens.Count > 0) {
          std::string prev = tokens[tokens.Count - 1];
          // Evaluated as an ordinary assignment such as a=a+1, while the word a stays in the list
          // and is read later. With a at 3, a++*2 therefore gives 8, not 6.
          Evaluate(prev + "=" + prev + (c == '+' ? "+1" : "-1"), level);
        }
        expectOperand = false;
        i += 2;
        continue;
      }
      std::string_view pair = expr.substr(i, 2);
      if (std::find(std::begin(kPairs), std::end(kPairs), pair) != std::end(kPairs)) {
        close();
        add(std::string(pair));
        expectOperand = true;
        i += 2;
        continue;
      }
    }
    close();
    add(std::string(1, c));
    expectOperand = true;
    ++i;
  }
  close();
  // Only reported: the words found are still used. The report keeps the parse out of the cache, so
  // the message appears on each evaluation.
  if (depth != 0) ReportError(Sjis(u8"カッコが正しく閉じられていません"));
  return fits;
}

bool TVekCalculation::ReorderByPrecedence(TWordList& tokens, int32_t level) {
  for (const auto& pass : Passes()) {
    int i = 0;
    while (i < tokens.Count - 1) {
      const std::string& op = tokens[i];
      // An operator in first place has nothing on its left and is passed over. After a join i
      // stays, since the next operator has moved to the same place; this makes each pass group
      // from the left, so 9-4-3 is (9-4)-3, which is 2.
      if (i == 0 || std::find(pass.begin(), pass.end(), op) == pass.end()) {
        ++i;
        continue;
      }
      std::string left = tokens[i - 1], right = tokens[i + 1];
      // A parenthesised operand is still one word and is converted only now, when an operator
      // takes it: in (a+b)*c the left side becomes "a;b;+;".
      for (std::string* operand : {&left, &right}) {
        if (operand->empty() || (*operand)[0] != '(') continue;
        NestGuard guard(nesting_);
        peak_ = std::max(peak_, nesting_);
        if (nesting_ > kMaxNesting) {
          aborted_ = true;
          return false;
        }
        std::string inner;
        if (!ToPostfix(GetBracketContent(*operand), level, inner)) return false;
        *operand = std::move(inner);
      }
      // The joined word is the operand of the looser passes. For a+b*2 the first pass leaves a, +
      // and "b;2;*;", and the second makes "a;b;2;*;;+;" of them.
      tokens[i - 1] = left + ";" + right + ";" + op + ";";
      tokens[i].clear();
      tokens[i + 1].clear();
      PackWordList(tokens);
    }
  }
  return true;
}

bool TVekCalculation::ToPostfix(std::string_view expression, int32_t level, std::string& postfix) {
  TWordList tokens;
  bool ok = Tokenize(expression, level, tokens) && ReorderByPrecedence(tokens, level);
  // When each operator found both its operands, everything has been folded into this first word.
  postfix = tokens.Count > 0 ? tokens[0] : std::string();
  return ok;
}

bool TVekCalculation::SplitPostfix(std::string_view postfix, TWordList& out) {
  ClearWordList(out);
  // A semicolon inside a quoted text belongs to the text. Empty items are skipped, which the
  // doubled semicolons left by joining rely on.
  bool quoted = false, fits = true;
  std::string item;
  auto end_item = [&] {
    if (item.empty()) return;
    if (out.Count < kWordListSize)
      out[out.Count++] = std::move(item);
    else
      fits = false;
    item.clear();
  };
  for (size_t i = 0; i < postfix.size();) {
    size_t n = SjisCharLen(postfix, i);
    char c = postfix[i];
    if (n == 1 && c == '"') quoted = !quoted;
    if (n == 1 && c == ';' && !quoted)
      end_item();
    else
      item.append(postfix.substr(i, n));
    i += n;
  }
  end_item();
  return fits;
}

// ---- evaluation ----

bool TVekCalculation::ApplyOperator(uint8_t op, TStackEntry& left, TStackEntry& right) {
  TValueRec& l = left.value;
  const TValueRec& r = right.value;
  if (l.Kind == kValueError || r.Kind == kValueError) return false;
  // Sums, products and shifts are done unsigned, where overflow wraps by definition, and Wrap
  // brings them back: 2147483647+1 gives -2147483648.
  const uint32_t a = static_cast<uint32_t>(l.Int), b = static_cast<uint32_t>(r.Int);
  // Sets number and text but leaves the kind, so a text on the left stays of the text kind after a
  // subtraction; truth also sets the kind.
  auto number = [&](int32_t v) {
    l.Int = v;
    left.text = TStackEntry::kDecimal;
  };
  auto truth = [&](bool v) {
    l.Kind = kValueInt;
    number(v ? 1 : 0);
  };
  switch (op) {
    case kOpAdd:
    case kOpAnd: {
      // The texts join; two numbers' texts are joined only when read.
      const int32_t v = Wrap(op == kOpAdd ? a + b : a & b);
      // "+" and "&" carry two results, the number and the joined texts: 1+2 is 3 as a number and
      // "12" as text. In 1+2+3 the left text is already a pair, so it is built and gives "123"
      // beside 6.
      if (left.text == TStackEntry::kDecimal && right.text == TStackEntry::kDecimal) {
        left.text = TStackEntry::kDecimalPair;
        left.pairLeft = l.Int;
        left.pairRight = r.Int;
      } else {
        left.BuildText();
        right.BuildText();
        l.Text += r.Text;
      }
      l.Int = v;
      return true;
    }
    case kOpSub:
      number(Wrap(a - b));
      return true;
    case kOpMul:
      number(Wrap(a * b));
      return true;
    case kOpDiv:
    case kOpMod: {
      int32_t v = 0;
      // Division by -1 is split off because the smallest integer has no positive counterpart and
      // the machine division would overflow. Division by 0 gives 0, and so does its remainder;
      // otherwise both cut toward zero, -7/2 giving -3 and -7%2 giving -1.
      if (r.Int == -1)
        v = op == kOpDiv ? Wrap(0u - a) : 0;  // the smallest integer wraps
      else if (r.Int != 0)
        v = op == kOpDiv ? l.Int / r.Int : l.Int % r.Int;
      number(v);
      return true;
    }
    case kOpOr:
      number(Wrap(a | b));
      return true;
    case kOpXor:
      number(Wrap(a ^ b));
      return true;
    case kOpShl:
      // Only the low five bits count, so a shift by 33 shifts by 1.
      number(Wrap(a << (b & 31)));
      return true;
    case kOpShr:
      // Zeros come in from the left, also for negative numbers: -1>>28 is 15.
      number(Wrap(a >> (b & 31)));
      return true;
    case kOpAndAnd:
    case kOpOrOr:
      if (l.Kind != kValueInt || r.Kind != kValueInt) return false;
      // Only the number 1 is true here: 2&&1 gives 0. Both sides have been evaluated by now, so
      // the left side never spares the right one.
      truth(op == kOpAndAnd ? (l.Int == 1 && r.Int == 1) : (l.Int == 1 || r.Int == 1));
      return true;
    case kOpEq:
    case kOpNe:
    case kOpLt:
    case kOpGt:
    case kOpLe:
    case kOpGe:
      break;
    default:
      return false;
  }
  int c;
  // The left side alone decides how to compare. 10<"9" compares the numbers 10 and 9 and is false;
  // "10"<9 compares texts and is true.
  if (l.Kind == kValueInt) {
    c = l.Int < r.Int ? -1 : (l.Int > r.Int ? 1 : 0);
  } else {
    left.BuildText();
    right.BuildText();
    c = CompareTextIgnoringCase(l.Text, r.Text);
  }
  switch (op) {
    case kOpEq:
      truth(c == 0);
      break;
    case kOpNe:
      truth(c != 0);
      break;
    case kOpLt:
      truth(c < 0);
      break;
    case kOpGt:
      truth(c > 0);
      break;
    case kOpLe:
      truth(c <= 0);
      break;
    default:
      truth(c >= 0);
      break;
  }
  return true;
}

TValueRec TVekCalculation::Evaluate(std::string_view expression, int32_t level) {
  return EvaluateTop(expression, level, true);
}

TValueRec TVekCalculation::EvaluateNoText(std::string_view expression, int32_t level) {
  TValueRec result = EvaluateTop(expression, level, false);
  result.Text.clear();  // a parse that could not be kept built it all the same
  return result;
}

TValueRec TVekCalculation::EvaluateTop(std::string_view expression, int32_t level, bool keepText) {
  // An empty expression gives an error value without a report and without touching the counters.
  if (expression.empty()) return TValueRec::Error();
  NestGuard guard(nesting_);
  const bool top = nesting_ == 1;
  // Only the outermost call resets the limits; an index evaluated inside goes on with the same
  // work count, so the limit covers the expression as a whole.
  if (top) {
    work_ = 0;
    aborted_ = false;
  }
  if (nesting_ > kMaxNesting || ++work_ > kMaxWork) {
    // Reported once; every evaluation up to the top then fails.
    if (!aborted_) ReportError(CalcErrorText());
    aborted_ = true;
    return TValueRec::Error();
  }
  TValueRec result = EvaluatePostfix(expression, level, keepText);
  // An index that ran into a limit gives its caller an error value whose number may be used all
  // the same, so the finished outer result is turned into an error here.
  if (top && aborted_ && result.Kind != kValueError) {
    result = TValueRec::Error();
    ReportError(CalcErrorText());
  }
  return result;
}

TValueRec TVekCalculation::EvaluatePostfix(std::string_view expression, int32_t level,
                                           bool keepText) {
  // A parsed expression is kept only when parsing it did nothing but parse, so a
  // text found here is one that can be.
  if (cacheOn_) {
    if (const auto* found = FindCompiled(expression)) {
      const TCompiled* compiled = found->get();
      if (nesting_ + compiled->depth <= kMaxNesting) {
        // Without indices nothing is evaluated inside; an index evaluated inside may
        // clear or refill the caches, so the parse is held while it runs.
        if (!compiled->indexed) return RunCompiled(*compiled, level, keepText);
        const std::shared_ptr<const TCompiled> held = *found;
        return RunCompiled(*held, level, keepText);
      }
    }
  }
  const bool cacheable = cacheOn_ && !HasStepOperator(expression);
  const uint32_t reportedBefore = reported_;
  const bool abortedBefore = aborted_;
  const int peakBefore = peak_;
  // The peak starts at the present level so that depth comes out relative to it and holds wherever
  // the parse is reused. Afterwards the larger of both peaks is put back, for a parse that may be
  // going on outside this one.
  peak_ = nesting_;
  std::string postfix;
  TWordList tokens;
  bool ok = ToPostfix(expression, level, postfix) && SplitPostfix(postfix, tokens);
  const int depth = peak_ - nesting_;
  peak_ = std::max(peakBefore, peak_);
  // Each condition marks something the parse did besides parsing; replaying it from the cache
  // would skip that. An expression that fails to parse is never stored either.
  if (cacheable && ok && reported_ == reportedBefore && aborted_ == abortedBefore) {
    std::shared_ptr<const TCompiled> compiled = Compile(tokens, depth);
    // Emptied before the new entry goes in. The local pointer keeps the new parse alive for the
    // run below, whatever its indices do to the cache.
    if (cache_.size() >= kCacheLimit) ClearCompiled();
    cache_[std::string(expression)] = compiled;
    return RunCompiled(*compiled, level, keepText);
  }
  TValueStack stack;
  for (int t = 0; ok && t < tokens.Count; ++t) {
    const std::string& token = tokens[t];
    if (token.empty()) continue;
    // The word -1 made by a leading minus starts with an operator character but is an operand, so
    // the whole word is compared.
    if (!IsOperatorChar(token[0]) || !IsOperator(token)) {
      stack.Push({kValueWord, 0, token});
      continue;
    }
    TValueRec right = stack.Pop();
    TValueRec left = stack.Pop();
    // Right before left, in RunCompiled too, because indices on either side may have effects. For
    // "=" the left side must not be read at all: it is still the name to write to.
    ResolveOperand(right, level);
    if (token == "=") {
      ok = AssignOperand(left, right, level);
      if (ok) stack.Push({kValueInt, 1, "1"});
      continue;
    }
    ResolveOperand(left, level);
    TStackEntry l{std::move(left)}, r{std::move(right)};
    ok = ApplyOperator(OperatorOf(token), l, r);
    l.BuildText();
    if (ok) stack.Push(std::move(l.value));
  }
  // Anything but one remaining value is an error. An expression of a single operand met no
  // operator, so it is still a word and is resolved only here.
  if (ok && stack.Count() == 1) {
    TValueRec result = stack.Pop();
    ResolveOperand(result, level);
    if (result.Kind == kValueError) ReportError(CalcErrorText());
    return result;
  }
  ReportError(CalcErrorText());
  return TValueRec::Error();
}

// ---- parsed expressions ----
//
// The postfix form and the split of each operand depend only on the expression's text,
// except where parsing itself acts: a "++" or "--" step runs while tokenizing, a
// bracket error is reported, or the nesting limit is hit. Such expressions are parsed
// every time. Variables, indices and the store are still read at run time.

std::shared_ptr<const TVekCalculation::TCompiled> TVekCalculation::Compile(const TWordList& tokens,
                                                                           int depth) {
  auto compiled = std::make_shared<TCompiled>();
  compiled->depth = depth;
  TWordList parts, head;
  for (int t = 0; t < tokens.Count; ++t) {
    const std::string& token = tokens[t];
    if (token.empty()) continue;
    TCompiledItem item;
    item.text = token;
    int32_t number;
    if (IsOperatorChar(token[0]) && IsOperator(token)) {
      item.kind = TCompiledItem::kOperator;
      item.op = OperatorOf(token);
    } else if (token[0] == '"') {
      item.kind = TCompiledItem::kLiteral;
      item.literal.Kind = kValueStr;
      item.literal.Text = GetBracketContent(token);
      item.literal.Int = DecimalTextToInt(item.literal.Text);
    } else if (ScriptStrToInt(token, number)) {
      item.kind = TCompiledItem::kLiteral;
      item.literal = {kValueInt, number, token};
      // A literal in this form can do without its stored text at run time; a hexadecimal one
      // cannot.
      item.decimal = token == std::to_string(number);
    } else {
      item.fits = SplitCall(parts, token, ',');
      if (parts.Count > 0) item.name = TValueKey(parts[0]);
      for (int k = 1; k < parts.Count; ++k) item.indices.push_back(parts[k]);
      if (!item.indices.empty()) compiled->indexed = true;
      if (!item.name.name.empty()) {
        // The name is split a second time because FindScope, which the uncached way uses, splits
        // the name it is given; the scope search must see the same word in both.
        SplitCall(head, item.name.name, ',');
        if (head.Count > 0) item.scopeName = TValueKey(head[0]);
      }
    }
    compiled->items.push_back(std::move(item));
  }
  return compiled;
}

struct TVekCalculation::TSlot {
  int scope = kScopeNone;
  int index = -1;  // in the scope's table; -1: not declared there
  int32_t at[4] = {0, 0, 0, 0};
};

// As ParseReference, from the split made when parsing.
bool TVekCalculation::ResolveReference(const TCompiledItem& item, int32_t level, TSlot& slot) {
  const uint64_t stamp = StoreStamp();
  if (item.slotStamp != stamp || item.slotLevel != level) {
    int scope = kScopeNone;
    if (!item.scopeName.name.empty()) {
      if (local_.IndexOf(item.scopeName, level) >= 0)
        scope = kScopeLocal;
      else if (global_.IndexOf(item.scopeName, 0) >= 0)
        scope = kScopeGlobal;
      else if (system_.IndexOf(item.scopeName, 0) >= 0)
        scope = kScopeSystem;
    }
    int index = -1;
    if (scope != kScopeNone) {
      int32_t lvl = level;
      index = TableAndLevel(scope, lvl)->IndexOf(item.name, lvl);
    }
    item.slotStamp = stamp;
    item.slotLevel = level;
    item.slotScope = scope;
    item.slotIndex = index;
  }
  // Copied out before the indices run: an index may evaluate this same parse again and rewrite the
  // remembered place.
  slot.scope = item.slotScope;
  slot.index = item.slotIndex;
  const int n = static_cast<int>(item.indices.size());
  if (slot.scope == kScopeNone || !item.fits || n > 4) return false;
  if (n == 0) return true;
  int32_t values[4] = {0, 0, 0, 0};
  for (int k = 0; k < n; ++k) values[k] = Evaluate(item.indices[static_cast<size_t>(k)], level).Int;
  for (int k = 0; k < n; ++k) slot.at[k] = values[n - 1 - k];
  // An index can hold an assignment or otherwise change the store, after which the table position
  // may be out of date. Only the position is renewed; the scope remains the one found first, as in
  // ParseReference.
  if (StoreStamp() != stamp) {
    // The variable is looked for again after its indices, as it always was.
    int32_t lvl = level;
    slot.index = TableAndLevel(slot.scope, lvl)->IndexOf(item.name, lvl);
  }
  return true;
}

void TVekCalculation::ResolveEntry(TStackEntry& entry, int32_t level) {
  const TCompiledItem* item = entry.item;
  // Cleared first, so the entry counts as resolved on each way out, the failing one included.
  entry.item = nullptr;
  if (item->kind == TCompiledItem::kLiteral) {
    if (item->decimal) {
      entry.value.Kind = kValueInt;
      entry.value.Int = item->literal.Int;
      entry.text = TStackEntry::kDecimal;
    } else {
      entry.value = item->literal;
      entry.text = TStackEntry::kBuilt;
    }
    return;
  }
  TSlot slot;
  if (ResolveReference(*item, level, slot)) {
    int32_t lvl = level;
    TValue* table = TableAndLevel(slot.scope, lvl);
    if (table->ReadAt(slot.index, item->name.name, slot.at[0], slot.at[1], slot.at[2], slot.at[3],
                      entry.value, false, false)) {
      // For an integer the text is marked as derivable from the number, so none has to be taken
      // from the store.
      entry.text = entry.value.Kind == kValueInt ? TStackEntry::kDecimal : TStackEntry::kBuilt;
      return;
    }
  }
  ReportError(UndefinedText() + item->text);
  entry.value.Kind = kValueError;
  entry.value.Int = 0;
  entry.value.Text.clear();
  entry.text = TStackEntry::kBuilt;
}

bool TVekCalculation::AssignEntry(const TStackEntry& target, TStackEntry& value, int32_t level) {
  // An entry whose item is gone is a computed value, and a literal has no place to store to; both
  // refuse the assignment.
  if (!target.item || target.item->kind != TCompiledItem::kName) return false;
  TSlot slot;
  if (!ResolveReference(*target.item, level, slot)) return false;
  int32_t lvl = level;
  TValue* table = TableAndLevel(slot.scope, lvl);
  // An integer variable keeps only the number.
  if (slot.index < 0 || table->Item(slot.index).Array->ElementType != kValueInt) value.BuildText();
  return table->WriteAt(slot.index, target.item->name.name, slot.at[0], slot.at[1], slot.at[2],
                        slot.at[3], value.value, false);
}

TValueRec TVekCalculation::RunCompiled(const TCompiled& compiled, int32_t level, bool keepText) {
  // Entries stay in place between runs, so their texts keep their storage; values are
  // worked on where they lie instead of being moved on and off the stack.
  const size_t depth = static_cast<size_t>(nesting_);
  // One stack for each nesting level: an index evaluated in the middle of a run works one level
  // deeper and leaves these entries alone.
  if (stacks_.size() <= depth) stacks_.resize(depth + 1);
  std::vector<TStackEntry>& stack = stacks_[depth];
  if (stack.empty()) stack.resize(TValueStack::kSize);
  size_t top = 0;
  bool ok = true;
  for (const TCompiledItem& item : compiled.items) {
    if (item.kind != TCompiledItem::kOperator) {
      if (top < stack.size()) {
        // Only the reference to the operand is pushed. The entry's old value stays underneath,
        // keeping its text storage for reuse, until ResolveEntry overwrites it.
        TStackEntry& e = stack[top++];
        e.item = &item;
        e.text = TStackEntry::kBuilt;
      }
      continue;
    }
    if (top < 2) {
      // An operator short of operands: what there is is read, and the expression fails.
      if (top == 1 && stack[0].item) ResolveEntry(stack[0], level);
      ok = false;
      break;
    }
    TStackEntry& right = stack[top - 1];
    // The result is written over the left operand, which after the decrement is the top of the
    // stack, so nothing is moved.
    TStackEntry& left = stack[top - 2];
    --top;
    if (right.item) ResolveEntry(right, level);
    if (item.op == kOpAssign) {
      ok = AssignEntry(left, right, level);
      if (!ok) break;
      // The target was never read, so its item is still set; left in place, it would make the next
      // operator read the variable instead of the assignment's result, 1.
      left.item = nullptr;
      left.value.Kind = kValueInt;
      left.value.Int = 1;
      left.text = TStackEntry::kDecimal;
      continue;
    }
    if (left.item) ResolveEntry(left, level);
    ok = ApplyOperator(item.op, left, right);
    if (!ok) break;
  }
  if (ok && top == 1) {
    TStackEntry& result = stack[0];
    if (result.item) ResolveEntry(result, level);
    if (result.value.Kind == kValueError) ReportError(CalcErrorText());
    // Here the lazy text pays off: a caller that wants only the number never has the digits
    // written.
    if (!keepText) return {result.value.Kind, result.value.Int, {}};
    result.BuildText();
    // Returned as a copy, so that the entry keeps its text storage for the next run.
    return result.value;
  }
  ReportError(CalcErrorText());
  return TValueRec::Error();
}

}  // namespace vek
