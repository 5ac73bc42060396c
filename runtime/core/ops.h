// The operators of the language, on Values, with xBase semantics: numeric width and decimals of
// results, string concatenation and comparison under SET EXACT, date arithmetic, and the argument
// errors (BASE/10xx, substitutable) that bad operands raise. The macro compiler's trees call these;
// so does any C++ that needs an operator's exact behaviour.
//
// Width and decimals of numeric results follow the xBase rules: + and - keep the larger decimals of
// their operands, * adds them, / ** ^ and % give SET DECIMALS (a division of two integers that
// comes out whole stays an integer), and the width is recomputed from the magnitude of the result.
// An object operand whose class answers the operator's message (__OpPlus, __OpEqual ...) gets the
// message instead.
#pragma once

#include <string_view>

#include "heap.h"
#include "set.h"
#include "value.h"

namespace tarvel {

// The general case of the operators whose common case is inline below.
namespace ops_detail {
Value add(const Value& a, const Value& b);
Value sub(const Value& a, const Value& b);
Value mod(const Value& a, const Value& b);
Value inc(const Value& a);
Value equal(const Value& a, const Value& b);
Value exactEqual(const Value& a, const Value& b);
Value notEqual(const Value& a, const Value& b);
Value less(const Value& a, const Value& b);
Value lessEqual(const Value& a, const Value& b);
Value greater(const Value& a, const Value& b);
Value greaterEqual(const Value& a, const Value& b);
Value index(const Value& container, const Value& index);
bool conditionSlow(const Value& v, const char* operation);
// The sum or difference of two doubles: the larger decimals of the two, the width by magnitude.
inline Value doubleSum(double d, const Value& a, const Value& b) {
  int dec = a.decimals() > b.decimals() ? a.decimals() : b.decimals();
  return Value::number(d, dec < 99 ? dec : 99);
}
}  // namespace ops_detail

// Loops count and compare integers and add up doubles: those cases are decided here, inline in the
// compiled code; everything else (and every error) is the general function's.
[[gnu::always_inline]] inline Value opAdd(const Value& a, const Value& b) {  // +
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_add_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  } else if (a.isDouble() && b.isDouble()) {
    return ops_detail::doubleSum(a.asDouble() + b.asDouble(), a, b);
  }
  return ops_detail::add(a, b);
}
[[gnu::always_inline]] inline Value opSub(const Value& a, const Value& b) {  // -
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_sub_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  } else if (a.isDouble() && b.isDouble()) {
    return ops_detail::doubleSum(a.asDouble() - b.asDouble(), a, b);
  }
  return ops_detail::sub(a, b);
}
Value opMul(const Value& a, const Value& b);       // *
Value opDiv(const Value& a, const Value& b);       // /
// What a remainder of integers gives: an integer, as wide as any other.
[[gnu::always_inline]] inline Value integerRemainder(int64_t r) { return Value::integer(r); }
[[gnu::always_inline]] inline Value opMod(const Value& a, const Value& b) {  // %
  // The remainder has the sign of the dividend; of two integers it is an integer. A zero divisor is
  // the general function's error.
  if (a.isInteger() && b.isInteger() && b.asInteger() != 0) {
    int64_t x = a.asInteger(), y = b.asInteger();
    int64_t r;
    if (y == -1)
      r = 0;
    else if (x == static_cast<int32_t>(x) && y == static_cast<int32_t>(y))
      r = static_cast<int32_t>(x) % static_cast<int32_t>(y);  // the same remainder, a much quicker division
    else
      r = x % y;
    return integerRemainder(r);
  }
  return ops_detail::mod(a, b);
}
Value opPow(const Value& a, const Value& b);       // ** and ^
Value opNegate(const Value& a);                    // unary -
Value opPlus(const Value& a);                      // unary +
[[gnu::always_inline]] inline Value opInc(const Value& a) {               // ++
  if (a.isInteger() && a.asInteger() != INT64_MAX) return Value::integer(a.asInteger() + 1);
  return ops_detail::inc(a);
}
Value opDec(const Value& a);                       // --

// Comparisons of two numbers order them as numbers: two integers exactly, any other pair as doubles
// (a NaN orders as equal), as the general comparison does; a mixed pair is common (a remainder or a
// quotient, which carry decimals, against an integer literal), so it is decided here too.
#define TARVEL_NUMERIC_COMPARE(NAME, GENERAL, IOP, DTEST)                                        \
  [[gnu::always_inline]] inline Value NAME(const Value& a, const Value& b) {                     \
    if (a.isInteger() && b.isInteger()) return Value::logical(a.asInteger() IOP b.asInteger()); \
    if (a.isNumeric() && b.isNumeric()) {                                                        \
      double x = a.asDouble(), y = b.asDouble();                                                 \
      return Value::logical(DTEST);                                                              \
    }                                                                                            \
    return ops_detail::GENERAL(a, b);                                                            \
  }
TARVEL_NUMERIC_COMPARE(opEqual, equal, ==, !(x < y) && !(y < x))        // =   (SET EXACT applies)
TARVEL_NUMERIC_COMPARE(opExactEqual, exactEqual, ==, !(x < y) && !(y < x))  // ==
TARVEL_NUMERIC_COMPARE(opNotEqual, notEqual, !=, (x < y) || (y < x))    // != <> #
TARVEL_NUMERIC_COMPARE(opLess, less, <, x < y)                          // <
TARVEL_NUMERIC_COMPARE(opLessEqual, lessEqual, <=, !(y < x))            // <=
TARVEL_NUMERIC_COMPARE(opGreater, greater, >, y < x)                    // >
TARVEL_NUMERIC_COMPARE(opGreaterEqual, greaterEqual, >=, !(x < y))      // >=
#undef TARVEL_NUMERIC_COMPARE
Value opContains(const Value& a, const Value& b);  // $  (a substring of b; an element of an array,
                                                   //     a key of a hash)
Value opNot(const Value& a);                       // .NOT. !

// Operand checks for .AND. / .OR. (which short-circuit in the compiled tree): two logical operands
// answer their conjunction / disjunction; a non-logical operand raises BASE/1078 (.AND.) or
// BASE/1079 (.OR.) with both operands and answers the substituted value.
Value opAndOperand(const Value& left, const Value& right);
Value opOrOperand(const Value& left, const Value& right);

// Array and hash element access, a[i] and a[i] := v, with their bound and type errors:
// BASE/1132 (array access) and BASE/1133 (array assign) for an index out of range or a missing hash
// key, BASE/1068 / 1069 for a value that cannot be indexed or an index of the wrong type.
inline Value opIndex(const Value& container, const Value& index) {
  if (container.isArray() && index.isInteger()) {
    const std::vector<Value>& items = container.asArray()->items;
    int64_t i = index.asInteger();
    if (i >= 1 && static_cast<uint64_t>(i) <= items.size()) return items[static_cast<size_t>(i - 1)];
  }
  return ops_detail::index(container, index);
}
void opIndexAssign(const Value& container, const Value& index, Value value);

// Logical truth of a condition (IF, WHILE, IIF); a non-logical value raises BASE/1066 and a
// substituted answer that is still not logical counts as false.
inline bool conditionTrue(const Value& v, const char* operation = "conditional") {
  if (v.isLogical()) return v.asLogical();
  return ops_detail::conditionSlow(v, operation);
}

// ---- helpers shared with the function library ----

// Orders two strings as the relational operators do: bytes compared unsigned; with `exact` false
// (SET EXACT OFF) a right operand that ends first compares equal when it is a prefix of the left;
// with `exact` true trailing blanks do not count. Answers -1, 0 or 1.
int compareStrings(std::string_view a, std::string_view b, bool exact);

// Rounds half away from zero at `decimals` places (negative: tens, hundreds ...), judged on the
// 15 significant digits a double carries, so 1.005 rounds as it reads, to 1.01. Never answers -0.
double roundDecimal(double x, int decimals);

// The most decimals a numeric result keeps (products add their operands' decimals).
constexpr int kMaxDecimals = 99;

}  // namespace tarvel
