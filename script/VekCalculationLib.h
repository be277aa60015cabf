// The expression evaluator and the front door to the variable store.
//
// An expression is text: it is cut into tokens (a leading sign becomes "-1" "*", a
// postfix "++"/"--" is executed while tokenizing), folded by seven precedence passes
// into a postfix text "l;r;op;" and evaluated on a small value stack. Operators, tightest
// first: * / %, + -, << >>, & | ^, comparisons, && ||, and the assignment =.
//
// Values keep both forms: "+" and "&" join the Texts while adding or and-ing the Ints,
// and the result takes the left operand's kind, so 1+2 is the number 3 whose Text is
// "12"; a string variable assigned it receives "12", an integer variable 3.
//
// Scopes: 1 system table, 2 global table (both at level 0), 3 local table at the
// caller's level (the interpreter's subroutine depth). Errors go to the error log
// while reporting is on; results are the same with it off. Nothing throws.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/VekValueLib.h"
#include "script/WordListLib.h"

namespace vek {

// A numeric literal: optional sign, then decimal digits or hexadecimal digits after
// "$" or "0x". A hexadecimal value of up to 32 bits wraps to its 32-bit pattern (colours
// with alpha are written "$FF000000"); any other value outside 32 bits gives 0. False
// when the text is not a number at all.
bool ScriptStrToInt(std::string_view text, int32_t& value);

class TValueStack {
 public:
  static constexpr int kSize = 64;
  void Push(TValueRec rec);  // ignored when full
  TValueRec Pop();           // Kind 4 when empty
  int Count() const { return count_; }

 private:
  std::array<TValueRec, kSize> items_;
  int count_ = 0;
};

class TVekCalculation {
 public:
  TVekCalculation();
  ~TVekCalculation();
  TVekCalculation(const TVekCalculation&) = delete;
  TVekCalculation& operator=(const TVekCalculation&) = delete;

  // Filled by the interpreter at its set-up; shared by the three tables.
  TValueObjectHooks& ObjectHooks() { return hooks_; }

  TValue& SystemTable() { return system_; }
  TValue& GlobalTable() { return global_; }
  TValue& LocalTable() { return local_; }
  TValue* Table(int scope);  // null for scope 0 or an unknown scope

  // Kind 4 for an empty expression (silently) or a failed one.
  TValueRec Evaluate(std::string_view expression, int32_t level);
  // As Evaluate for a caller that reads only the result's kind and number: its Text is
  // left empty instead of being built. Errors and side effects are the same.
  TValueRec EvaluateNoText(std::string_view expression, int32_t level);
  // The scope holding the head word of a name (with or without indices); 0 when none.
  int FindScope(std::string_view text, int32_t level);
  // "name" or "name[d1,d0]" with a type name and element type into the scope (1-3);
  // fails when the name is visible already at this level.
  bool Declare(std::string_view text, std::string_view typeName, int32_t level, uint8_t elementType,
               int scope, uint16_t flags);
  bool Delete(std::string_view text, int32_t level);
  TValueRec ReadVariable(std::string_view text, int32_t level);
  bool WriteVariable(std::string_view text, int32_t level, const TValueRec& rec);
  bool WriteInt(std::string_view text, int32_t level, int32_t value);
  bool WriteStr(std::string_view text, int32_t level, std::string_view value);
  // "name[i]" with the index evaluated, for exactly one index; else the head word.
  std::string MakeElementName(std::string_view text, int32_t level);

  // Parsed expressions are kept by their text and run again without re-parsing;
  // results, errors and side effects are the same either way. On by default.
  void SetExpressionCache(bool on);

  void SetReportErrors(bool flag);
  bool ReportErrors() const { return reportErrors_; }
  void ReportError(std::string_view text) const;

  // Nesting of parentheses, indices and "++" inside one another beyond this depth
  // fails the evaluation instead of exhausting the stack.
  static constexpr int kMaxNesting = 64;
  // Evaluations one top-level expression may start (indices and "++" re-enter), so a
  // pathological line cannot run without end.
  static constexpr int kMaxWork = 5000;

 private:
  struct TRef;  // a name with its indices, evaluated
  struct TCompiled;
  struct TCompiledItem;
  struct TStackEntry;
  TValueRec EvaluateTop(std::string_view expression, int32_t level, bool keepText);
  TValueRec EvaluatePostfix(std::string_view expression, int32_t level, bool keepText);
  std::shared_ptr<const TCompiled> Compile(const TWordList& tokens, int depth);
  TValueRec RunCompiled(const TCompiled& compiled, int32_t level, bool keepText);
  void ResolveEntry(TStackEntry& entry, int32_t level);  // entry.item set
  struct TSlot;                                          // a parsed operand's variable, found
  // Also the variable's position in the scope's table (-1: not there), kept on the
  // item while no table gains or loses a variable.
  bool ResolveReference(const TCompiledItem& item, int32_t level, TSlot& slot);
  bool AssignEntry(const TStackEntry& target, TStackEntry& value, int32_t level);
  uint64_t StoreStamp() const {
    return system_.Generation() + global_.Generation() + local_.Generation();
  }
  bool Tokenize(std::string_view expression, int32_t level, TWordList& tokens);
  bool ReorderByPrecedence(TWordList& tokens, int32_t level);
  bool ToPostfix(std::string_view expression, int32_t level, std::string& postfix);
  bool SplitPostfix(std::string_view postfix, TWordList& out);
  void ResolveOperand(TValueRec& rec, int32_t level);
  bool AssignOperand(const TValueRec& target, const TValueRec& value, int32_t level);
  bool ParseReference(std::string_view text, int32_t level, TRef& ref);
  TValue* TableAndLevel(int scope, int32_t& level);
  bool ApplyOperator(uint8_t op, TStackEntry& left, TStackEntry& right);

  TValueObjectHooks hooks_;  // outlives the tables, whose objects it frees
  bool reportErrors_ = true;
  TValue system_, global_, local_;
  int nesting_ = 0;
  int work_ = 0;
  bool aborted_ = false;           // a limit was hit somewhere below the top-level expression
  int peak_ = 0;                   // deepest nesting reached while parsing
  mutable uint32_t reported_ = 0;  // errors raised, shown or not
  bool cacheOn_ = true;
  std::unordered_map<std::string, std::shared_ptr<const TCompiled>, TTextHash, std::equal_to<>>
      cache_;
  // The expressions run last, by a quick hash of their text, looked at before cache_:
  // a loop runs the same few again and again.
  struct TRecent {
    std::string text;
    std::shared_ptr<const TCompiled> compiled;
  };
  std::array<TRecent, 16> recent_;
  const std::shared_ptr<const TCompiled>* FindCompiled(std::string_view expression);
  void ClearCompiled();
  // One per nesting level, reused; a deque keeps them in place as it grows.
  std::deque<std::vector<TStackEntry>> stacks_;
};

// Reporting off for an evaluation whose failures the caller handles itself; the
// earlier setting comes back when the scope ends, however it ends.
class TQuietErrors {
 public:
  explicit TQuietErrors(TVekCalculation& calc) : calc_(calc), report_(calc.ReportErrors()) {
    calc_.SetReportErrors(false);
  }
  ~TQuietErrors() { calc_.SetReportErrors(report_); }
  TQuietErrors(const TQuietErrors&) = delete;
  TQuietErrors& operator=(const TQuietErrors&) = delete;

 private:
  TVekCalculation& calc_;
  bool report_;
};

}  // namespace vek
