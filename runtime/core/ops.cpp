// The operators (see ops.h).
//
// Every operator starts with the case that dominates script loops (two integers, two strings) and
// falls to a general routine for the rest. Integers stay integers until they overflow, then turn
// into doubles, as the reference does; a double result takes the decimals its operator's rule
// gives and a width recomputed from its magnitude. Whatever the operands do not support raises the
// operator's own substitutable argument error with both operands as `args`, so an error block can
// answer a result in place of the failed operation.
#include "ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../classes/classes.h"
#include "error.h"
#include "hash.h"
#include "heap.h"
#include "set.h"

namespace tarvel {

namespace {

// Being 64-bit, this makes the day products built from it 64-bit as well; a day number in the
// millions times 86400000 would overflow 32 bits.
constexpr int64_t kMsPerDay = 86400000;
// Held as int64_t although its value fits 32 bits, because shiftDate computes kMaxJulian + 1 as
// its exclusive upper bound and that sum would overflow an int32_t.
constexpr int64_t kMaxJulian = INT32_MAX;

int decimalsOf(const Value& v) { return v.isDouble() ? v.decimals() : 0; }

// Returns whatever the error machinery substitutes for the failed operation, so callers pass the
// answer straight on as the operator's result.
Value binaryError(int subCode, const char* op, const Value& a, const Value& b) {
  return raiseSubst(EG_ARG, subCode, op, argArray({a, b}));
}

Value unaryError(int subCode, const char* op, const Value& a) {
  return raiseSubst(EG_ARG, subCode, op, argArray({a}));
}

// ---- operator messages of objects ----

enum class OpMessage { Plus, Minus, Mult, Divide, Mod, Power, Inc, Dec, Equal, ExactEqual, NotEqual,
                       Less, LessEqual, Greater, GreaterEqual, InString, Not, And, Or, Index, Count_ };

// Interns each message name on first use and keeps the symbol in a static slot, so later
// dispatches cost one array lookup.
Symbol* messageSymbol(OpMessage m) {
  static const char* const names[] = {"__OPPLUS", "__OPMINUS", "__OPMULT", "__OPDIVIDE", "__OPMOD",
                                      "__OPPOWER", "__OPINC", "__OPDEC", "__OPEQUAL", "__OPEXACTEQUAL",
                                      "__OPNOTEQUAL", "__OPLESS", "__OPLESSEQUAL", "__OPGREATER",
                                      "__OPGREATEREQUAL", "__OPINSTRING", "__OPNOT", "__OPAND",
                                      "__OPOR", "__OPARRAYINDEX"};
  // This catches a missing or surplus name but not two swapped ones; a new OpMessage needs its
  // name at the same position.
  static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(OpMessage::Count_));
  static Symbol* symbols[static_cast<size_t>(OpMessage::Count_)] = {};
  Symbol*& s = symbols[static_cast<size_t>(m)];
  if (!s) s = intern(names[static_cast<size_t>(m)]);
  return s;
}

// Sends the operator's message when the left operand is an object that defines it.
bool overloaded(const Value& self, OpMessage m, Value* args, int argc, Value& result) {
  if (!self.isObject()) return false;
  Symbol* s = messageSymbol(m);
  if (!hasMessage(self, s)) return false;
  result = send(self, s, args, argc);
  return true;
}

bool overloaded(const Value& self, OpMessage m, const Value& arg, Value& result) {
  // send takes a mutable argument array while the operand arrives const, so a local copy serves as
  // the array of one.
  Value copy = arg;
  return overloaded(self, m, &copy, 1, result);
}

// What an operator does with operands it has no rule for: an object may answer the operator's
// message; anything else is the operator's argument error.
Value otherOperands(OpMessage m, int subCode, const char* op, const Value& a, const Value& b) {
  // Only the left operand is asked. An object on the right of a number, for instance, ends in the
  // argument error.
  Value result;
  if (overloaded(a, m, b, result)) return result;
  return binaryError(subCode, op, a, b);
}

Value otherOperand(OpMessage m, int subCode, const char* op, const Value& a) {
  Value result;
  if (overloaded(a, m, nullptr, 0, result)) return result;
  return unaryError(subCode, op, a);
}

// ---- numbers ----

Value doubleResult(double d, int decimals) { return Value::number(d, std::min(decimals, kMaxDecimals)); }

// On integer overflow control drops to the double sum: INT64_MAX + 1 gives about 9.22e18 with 0
// decimals. For 1.5 + 2.25 the larger count, 2, is kept.
Value addNumbers(const Value& a, const Value& b) {
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_add_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return doubleResult(a.asDouble() + b.asDouble(), std::max(decimalsOf(a), decimalsOf(b)));
}

Value subNumbers(const Value& a, const Value& b) {
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_sub_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return doubleResult(a.asDouble() - b.asDouble(), std::max(decimalsOf(a), decimalsOf(b)));
}

Value mulNumbers(const Value& a, const Value& b) {
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_mul_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  // The decimals add up, so 1.25 * 1.5 carries 2 + 1 = 3 and shows 1.875 in full; doubleResult
  // caps the sum at kMaxDecimals.
  return doubleResult(a.asDouble() * b.asDouble(), decimalsOf(a) + decimalsOf(b));
}

// ---- dates and timestamps ----

int64_t stampOf(const Value& v) { return int64_t{v.julian()} * kMsPerDay + (v.isTimestamp() ? v.milliseconds() : 0); }

// date/timestamp +/- a number of days (a timestamp keeps the fraction, a date drops it); NIL when
// the result would leave the day numbers a Value can hold.
Value shiftDate(const Value& d, double days, int sign) {
  if (d.isDate()) {
    // Truncation goes toward zero, so adding 1.9 days moves a date by 1 and adding -1.9 moves it
    // back by 1.
    double j = double(d.julian()) + sign * std::trunc(days);
    // The test is written as a negated range so that a NaN, which fails every comparison, is
    // refused too. It must precede the cast, because converting an out-of-range double to int32_t
    // is undefined.
    if (!(j >= 0 && j <= double(kMaxJulian))) return Value();
    return Value::date(static_cast<int32_t>(j));
  }
  // The shift is done in milliseconds since day 0, so a fraction carries over midnight by itself:
  // 18:00 plus 0.5 days is 64800000 + 43200000 = 108000000 ms, which splits into the next day and
  // 21600000 ms, or 06:00.
  double ms = double(stampOf(d)) + sign * std::round(days * double(kMsPerDay));
  if (!(ms >= 0 && ms < double(kMaxJulian + 1) * double(kMsPerDay))) return Value();
  int64_t stamp = static_cast<int64_t>(ms);
  return Value::timestamp(static_cast<int32_t>(stamp / kMsPerDay), static_cast<int32_t>(stamp % kMsPerDay));
}

// The days between two dates or timestamps: whole days stay integers, a part of a day is kept
// with six decimals (enough for the milliseconds) whatever SET DECIMALS says.
constexpr int kDayFractionDecimals = 6;
Value dayDifference(const Value& a, const Value& b) {
  // A plain date counts as midnight here, so a timestamp at 12:00 minus the date of the same day
  // is 43200000 ms and gives 0.5.
  int64_t ms = stampOf(a) - stampOf(b);
  if (ms % kMsPerDay == 0) return Value::integer(ms / kMsPerDay);
  return Value::number(double(ms) / double(kMsPerDay), kDayFractionDecimals);
}

// ---- strings ----

Value concat(std::string_view a, std::string_view b, std::string_view tail, const char* op, const Value& va,
             const Value& vb) {
  // The sum is formed in 64 bits so that it cannot wrap before the limit is tested.
  uint64_t size = uint64_t{a.size()} + b.size() + tail.size();
  if (size > UINT32_MAX - 1) return raiseSubst(EG_STROVERFLOW, 1209, op, argArray({va, vb}));
  StringRep* rep = StringRep::allocate(static_cast<size_t>(size));
  char* p = rep->data;
  // An empty view may hold a null data pointer, which memcpy must not receive even for zero bytes;
  // hence the test before each copy.
  if (!a.empty()) std::memcpy(p, a.data(), a.size());
  if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
  if (!tail.empty()) std::memcpy(p + a.size() + b.size(), tail.data(), tail.size());
  return Value::fromRep(rep);
}

// ---- comparisons ----

enum class Cmp { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// What a comparison needs once its operands have no built-in rule: the error's subcode and
// operator text, and the message an object may answer.
struct CmpInfo {
  int subCode;
  const char* op;
  OpMessage message;
};

const CmpInfo& cmpInfo(Cmp c) {
  static const CmpInfo table[] = {
      {1071, "=", OpMessage::Equal},          {1070, "==", OpMessage::ExactEqual},
      {1072, "<>", OpMessage::NotEqual},      {1073, "<", OpMessage::Less},
      {1074, "<=", OpMessage::LessEqual},     {1075, ">", OpMessage::Greater},
      {1076, ">=", OpMessage::GreaterEqual},
  };
  return table[static_cast<int>(c)];
}

// Turns a three-way order (negative, zero, positive) into the answer of one operator. Operands
// that can only be the same or different pass 0 or 1, which suits the equality operators but gives
// no meaningful ordering.
bool fromOrder(Cmp c, int order) {
  switch (c) {
    case Cmp::Equal:
    case Cmp::ExactEqual: return order == 0;
    case Cmp::NotEqual: return order != 0;
    case Cmp::Less: return order < 0;
    case Cmp::LessEqual: return order <= 0;
    case Cmp::Greater: return order > 0;
    case Cmp::GreaterEqual: return order >= 0;
  }
  return false;
}

template <class T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int numberOrder(const Value& a, const Value& b) {
  // Two integers are compared exactly, because as doubles 2^53 and 2^53 + 1 would come out equal.
  if (a.isInteger() && b.isInteger()) return order(a.asInteger(), b.asInteger());
  return order(a.asDouble(), b.asDouble());
}

// A date against a timestamp compares the days only; two timestamps compare to the millisecond.
int dateOrder(const Value& a, const Value& b) {
  if (a.isTimestamp() && b.isTimestamp()) return order(stampOf(a), stampOf(b));
  return order(a.julian(), b.julian());
}

// Tries the built-in pairs first, then the left object's message, then the identity rules of the
// equality operators, and raises the error last. Both operands must already be dereferenced, as
// compareValues does.
Value compare(Cmp c, const Value& a, const Value& b) {
  const bool equality = c == Cmp::Equal || c == Cmp::ExactEqual || c == Cmp::NotEqual;
  if (a.isString() && b.isString()) {
    // `==` wants the same length and the same bytes whatever SET EXACT says; the other operators
    // go through compareStrings and follow the setting.
    if (c == Cmp::ExactEqual) return Value::logical(a.asString() == b.asString());
    return Value::logical(fromOrder(c, compareStrings(a.asString(), b.asString(), Settings::exact())));
  }
  if (a.isNumeric() && b.isNumeric()) return Value::logical(fromOrder(c, numberOrder(a, b)));
  if (a.isDateTime() && b.isDateTime()) return Value::logical(fromOrder(c, dateOrder(a, b)));
  if (a.isLogical() && b.isLogical()) return Value::logical(fromOrder(c, order(a.asLogical(), b.asLogical())));
  const CmpInfo& info = cmpInfo(c);
  Value result;
  // This comes before the NIL rule, so an object that defines the message decides for itself even
  // when it is compared with NIL.
  if (overloaded(a, info.message, b, result)) return result;
  if (equality) {
    // NIL equals only NIL. Against another type the order is given as 1, so `=` and `==` answer
    // false and `<>` true without an error, while `<` and its kin never get here and raise one.
    if (a.isNil() || b.isNil()) return Value::logical(fromOrder(c, a.isNil() && b.isNil() ? 0 : 1));
    if (a.isPointer() && b.isPointer()) return Value::logical(fromOrder(c, a.asPointer() == b.asPointer() ? 0 : 1));
    if (a.isSymbol() && b.isSymbol()) return Value::logical(fromOrder(c, a.asSymbol() == b.asSymbol() ? 0 : 1));
    // Arrays, hashes, codeblocks and objects are the same only when they are the same one.
    if (c == Cmp::ExactEqual && a.isHeap() && a.type() == b.type())
      return Value::logical(a.sameReference(b));
  }
  return binaryError(info.subCode, info.op, a, b);
}

Value compareValues(Cmp c, const Value& a, const Value& b) {
  return compare(c, a.deref(), b.deref());
}

// Accepts any numeric index and drops its fraction, so 2.9 selects element 2. False means that the
// index is unusable by type or size; whether it lies within the array is left to the caller.
bool integerIndex(const Value& index, int64_t& i) {
  if (!index.isNumeric()) return false;
  if (index.isInteger()) {
    i = index.asInteger();
  } else {
    double d = index.asDouble();
    // The limits lie just inside the int64_t range of about 9.223e18, because converting a double
    // outside it is undefined. The negated form also turns away a NaN.
    if (!(d > -9.2e18 && d < 9.2e18)) return false;
    i = static_cast<int64_t>(d);
  }
  return true;
}

}  // namespace

// ---- helpers ----

int compareStrings(std::string_view a, std::string_view b, bool exact) {
  // The common prefix decides first, and memcmp compares its bytes as unsigned. Only when it is
  // equal do the lengths and `exact` matter.
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  if (exact) {
    // The shorter operand counts as padded with blanks.
    bool leftLonger = a.size() > b.size();
    std::string_view rest = leftLonger ? a.substr(n) : b.substr(n);
    for (unsigned char ch : rest) {
      // The first non-blank byte of the rest is weighed against a blank. "ab" against "ab" plus a
      // tab answers 1, since the tab (9) lies below the blank (32) that pads the left side.
      if (ch != ' ') return (ch > ' ') == leftLonger ? 1 : -1;
    }
    return 0;
  }
  // The result depends on the side: "abc" against "ab" is 0, but "ab" against "abc" is -1. An
  // empty right operand therefore equals every string.
  return a.size() > b.size() ? 0 : -1;
}

double roundDecimal(double x, int decimals) {
  // Infinities and NaN come back unchanged, since they have no digits to round; the zero case also
  // turns -0 into 0.
  if (!std::isfinite(x) || x == 0) return x == 0 ? 0.0 : x;
  // The 15 significant digits of x, d.dddddddddddddde±x; the digit k places after the first has
  // the place value 10^(exponent - k).
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  char digits[16];
  int count = 0;
  const char* p = buf;
  for (; *p && *p != 'e' && *p != 'E'; ++p) {
    // Only digits are collected, so the decimal separator is skipped whatever character the locale
    // prints.
    if (*p >= '0' && *p <= '9' && count < 15) digits[count++] = *p;
  }
  int exponent = *p ? std::atoi(p + 1) : 0;
  // For 1.005 at 2 decimals the digits are 1005 followed by zeros and the exponent is 0, so keep =
  // 3: "100" stays, the next digit 5 rounds it to "101", and scale -2 gives 101e-2 = 1.01. For
  // 1250 at -2 decimals keep = 3 - 2 + 1 = 2, "12" becomes "13", and 13e2 = 1300.
  int keep = exponent + decimals + 1;  // how many of those digits lie at or above 10^-decimals
  if (keep >= count) return x;
  // The first digit then lies at least two places below the rounding place, so the value is under
  // half a unit: 0.06 at 0 decimals has keep = -1.
  if (keep < 0) return 0.0;
  // Round the kept digits half up, as a decimal integer times a power of ten.
  std::string kept(digits, static_cast<size_t>(keep));
  if (digits[keep] >= '5') {
    // The carry runs left over nines. 9.996 at 2 decimals keeps "999", which turns to "000" and
    // gains a leading 1; 1000e-2 is 10.
    int i = keep - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i >= 0) ++kept[static_cast<size_t>(i)];
    else kept.insert(kept.begin(), '1');
    // With no digit kept, rounding up yields one unit of the rounding place: 0.6 at 0 decimals has
    // keep = 0 and scale 0, giving 1e0 = 1.
    if (keep == 0) kept.assign(1, '1');
  }
  if (kept.empty()) return 0.0;
  // The kept digits start at 10^exponent; a carry into a new leading digit made them one longer.
  int scale = exponent - keep + 1;
  // Appended piece by piece: GCC 12 misreads operator+ here as an overlapping copy (-Wrestrict).
  std::string text;
  text.reserve(kept.size() + 8);
  text.append(kept).push_back('e');
  text.append(std::to_string(scale));
  // Parsing the decimal text gives the double nearest to the rounded number, where multiplying by
  // a power of ten could add an error of its own.
  double r = std::strtod(text.c_str(), nullptr);
  // Without this test a negative x whose result underflows to zero would answer -0.
  if (r == 0) return 0.0;
  return x < 0 ? -r : r;
}

// ---- arithmetic ----

Value ops_detail::add(const Value& a0, const Value& b0) {
  // Operands that are plain integers are settled before any dereferencing. An overflowing pair
  // falls through to addNumbers, which repeats the test and answers a double.
  if (a0.isInteger() && b0.isInteger()) {
    int64_t r;
    if (!__builtin_add_overflow(a0.asInteger(), b0.asInteger(), &r)) return Value::integer(r);
  }
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isString() && b.isString()) return concat(a.asString(), b.asString(), {}, "+", a, b);
  if (a.isNumeric() && b.isNumeric()) return addNumbers(a, b);
  if (a.isDateTime() && b.isNumeric()) {
    Value r = shiftDate(a, b.asDouble(), 1);
    // A NIL from shiftDate means that the day left the valid range; control then falls through to
    // the same argument error as for unsuitable types.
    if (!r.isNil()) return r;
  } else if (a.isNumeric() && b.isDateTime()) {
    Value r = shiftDate(b, a.asDouble(), 1);
    if (!r.isNil()) return r;
  }
  return otherOperands(OpMessage::Plus, 1081, "+", a, b);
}

Value ops_detail::sub(const Value& a0, const Value& b0) {
  if (a0.isInteger() && b0.isInteger()) {
    int64_t r;
    if (!__builtin_sub_overflow(a0.asInteger(), b0.asInteger(), &r)) return Value::integer(r);
  }
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isString() && b.isString()) {
    // The left operand's trailing blanks move to the end of the result.
    std::string_view left = a.asString();
    size_t end = left.find_last_not_of(' ');
    // A left operand of blanks only has no last non-blank, so nothing of it stays in front and all
    // its blanks go behind the right operand. Otherwise "ab  " - "cd" gives "abcd  ".
    size_t keep = end == std::string_view::npos ? 0 : end + 1;
    return concat(left.substr(0, keep), b.asString(), left.substr(keep), "-", a, b);
  }
  if (a.isNumeric() && b.isNumeric()) return subNumbers(a, b);
  if (a.isDateTime() && b.isDateTime()) return dayDifference(a, b);
  // Only the date may stand on the left; a number minus a date has no rule and ends in the error.
  if (a.isDateTime() && b.isNumeric()) {
    Value r = shiftDate(a, b.asDouble(), -1);
    if (!r.isNil()) return r;
  }
  return otherOperands(OpMessage::Minus, 1082, "-", a, b);
}

Value opMul(const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isNumeric() && b.isNumeric()) return mulNumbers(a, b);
  return otherOperands(OpMessage::Mult, 1083, "*", a, b);
}

Value opDiv(const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isNumeric() && b.isNumeric()) {
    // Zero is ruled out before either division, since an integer division by zero would be
    // undefined and a double one would give an infinity or NaN.
    if (b.isInteger() ? b.asInteger() == 0 : b.asDouble() == 0)
      return raiseSubst(EG_ZERODIV, 1340, "/", argArray({a, b}));
    if (a.isInteger() && b.isInteger()) {
      int64_t x = a.asInteger(), y = b.asInteger();
      // A whole quotient of two integers stays an integer; anything else has SET DECIMALS decimals.
      if (!(x == INT64_MIN && y == -1) && x % y == 0) return Value::integer(x / y);
    }
    return Value::number(a.asDouble() / b.asDouble());
  }
  return otherOperands(OpMessage::Divide, 1084, "/", a, b);
}

Value ops_detail::mod(const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isNumeric() && b.isNumeric()) {
    if (b.isInteger() ? b.asInteger() == 0 : b.asDouble() == 0)
      return raiseSubst(EG_ZERODIV, 1341, "%", argArray({a, b}));
    // The remainder has the sign of the dividend; a remainder of integers is an integer, any other
    // has SET DECIMALS decimals like a quotient.
    if (a.isInteger() && b.isInteger()) {
      int64_t y = b.asInteger();
      // Every integer leaves remainder 0 with -1; answering that directly avoids the undefined
      // INT64_MIN % -1. Elsewhere -7 % 3 is -1.
      return Value::integer(y == -1 ? 0 : a.asInteger() % y);
    }
    return Value::number(std::fmod(a.asDouble(), b.asDouble()));
  }
  return otherOperands(OpMessage::Mod, 1085, "%", a, b);
}

Value opPow(const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  // The power is computed in doubles even for two integers, so 2 ^ 3 is a double 8 with the
  // default decimals.
  if (a.isNumeric() && b.isNumeric()) return Value::number(std::pow(a.asDouble(), b.asDouble()));
  return otherOperands(OpMessage::Power, 1088, "^", a, b);
}

Value opNegate(const Value& a0) {
  const Value& a = a0.deref();
  // INT64_MIN has no positive counterpart in 64 bits, so it takes the double path below.
  if (a.isInteger() && a.asInteger() != INT64_MIN) return Value::integer(-a.asInteger());
  if (a.isNumeric()) return Value::number(-a.asDouble(), decimalsOf(a));
  // Negation has no entry in OpMessage, so an object operand raises the error without being asked.
  return unaryError(1080, "-", a);
}

// Checks no type: a string or a date passes through unchanged.
Value opPlus(const Value& a) { return a.deref(); }

Value ops_detail::inc(const Value& a0) {
  const Value& a = a0.deref();
  if (a.isNumeric()) {
    // The inline opInc handles integers below INT64_MAX; here that largest value overflows into a
    // double, and a double keeps its own decimals.
    return addNumbers(a, Value::integer(1));
  }
  if (a.isDateTime()) {
    Value r = shiftDate(a, 1, 1);
    if (!r.isNil()) return r;
  }
  return otherOperand(OpMessage::Inc, 1086, "++", a);
}

Value opDec(const Value& a0) {
  const Value& a = a0.deref();
  if (a.isNumeric()) {
    return subNumbers(a, Value::integer(1));
  }
  if (a.isDateTime()) {
    // Day number 0 has no predecessor, so shiftDate answers NIL there and the error below follows.
    Value r = shiftDate(a, 1, -1);
    if (!r.isNil()) return r;
  }
  return otherOperand(OpMessage::Dec, 1087, "--", a);
}

// ---- comparison ----

Value ops_detail::equal(const Value& a, const Value& b) { return compareValues(Cmp::Equal, a, b); }
Value ops_detail::exactEqual(const Value& a, const Value& b) { return compareValues(Cmp::ExactEqual, a, b); }
Value ops_detail::notEqual(const Value& a, const Value& b) { return compareValues(Cmp::NotEqual, a, b); }
Value ops_detail::less(const Value& a, const Value& b) { return compareValues(Cmp::Less, a, b); }
Value ops_detail::lessEqual(const Value& a, const Value& b) { return compareValues(Cmp::LessEqual, a, b); }
Value ops_detail::greater(const Value& a, const Value& b) { return compareValues(Cmp::Greater, a, b); }
Value ops_detail::greaterEqual(const Value& a, const Value& b) { return compareValues(Cmp::GreaterEqual, a, b); }

Value opContains(const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  if (a.isString() && b.isString()) {
    std::string_view needle = a.asString(), hay = b.asString();
    // An empty string is found nowhere, as At() answers 0 for it.
    return Value::logical(!needle.empty() && hay.find(needle) != std::string_view::npos);
  }
  if (b.isArray()) {
    for (const Value& item : b.asArray()->items) {
      const Value& x = item.deref();
      // Elements of another type are skipped, because an exact comparison of, say, a string with a
      // number would raise an error instead of answering false. Integers and doubles still match
      // each other, as do dates and timestamps.
      if (x.type() == a.type() || (x.isNumeric() && a.isNumeric()) || (x.isDateTime() && a.isDateTime())) {
        // Heap values match by identity; the rest use the rules of `==`, so SET EXACT has no
        // influence on strings compared there.
        if (a.isHeap() ? a.sameReference(x) : compare(Cmp::ExactEqual, a, x).asLogical()) return Value::logical(true);
      }
    }
    return Value::logical(false);
  }
  // Only the presence of the key counts, not its value. An operand that cannot be a key falls
  // through to the argument error.
  if (b.isHash() && Hash::validKey(a)) return Value::logical(b.asHash()->find(a).has_value());
  return otherOperands(OpMessage::InString, 1109, "$", a, b);
}

Value opNot(const Value& a0) {
  const Value& a = a0.deref();
  if (a.isLogical()) return Value::logical(!a.asLogical());
  return otherOperand(OpMessage::Not, 1077, ".NOT.", a);
}

Value opAndOperand(const Value& left0, const Value& right0) {
  const Value& left = left0.deref();
  const Value& right = right0.deref();
  // Both operands are already evaluated here; skipping the right one is up to the caller.
  if (left.isLogical() && right.isLogical()) return Value::logical(left.asLogical() && right.asLogical());
  return otherOperands(OpMessage::And, 1078, ".AND.", left, right);
}

Value opOrOperand(const Value& left0, const Value& right0) {
  const Value& left = left0.deref();
  const Value& right = right0.deref();
  if (left.isLogical() && right.isLogical()) return Value::logical(left.asLogical() || right.asLogical());
  return otherOperands(OpMessage::Or, 1079, ".OR.", left, right);
}

bool ops_detail::conditionSlow(const Value& v0, const char* operation) {
  const Value& v = v0.deref();
  if (v.isLogical()) return v.asLogical();
  // The error block may answer in place of the condition. Only a logical true lets the condition
  // hold, so any other substitute reads as false.
  Value answer = raiseSubst(EG_ARG, 1066, operation ? operation : "conditional", argArray({v}));
  return answer.isLogical() && answer.asLogical();
}

// ---- indexing ----

Value ops_detail::index(const Value& container0, const Value& index0) {
  const Value& c = container0.deref();
  const Value& index = index0.deref();
  if (c.isArray()) {
    int64_t i;
    if (!integerIndex(index, i)) return raiseSubst(EG_ARG, 1068, "array access", argArray({c, index}));
    const std::vector<Value>& items = c.asArray()->items;
    // Indexes count from 1. Testing i >= 1 first makes the unsigned cast valid, so 0 and negative
    // indexes reach the bound error instead of wrapping to huge values.
    if (i >= 1 && static_cast<uint64_t>(i) <= items.size()) return items[static_cast<size_t>(i - 1)];
    return raiseSubst(EG_BOUND, 1132, "array access", argArray({c, index}));
  }
  if (c.isHash()) {
    Hash* h = c.asHash();
    if (!Hash::validKey(index)) return raiseSubst(EG_ARG, 1068, "array access", argArray({c, index}));
    if (Value* found = h->get(index)) return *found;
    // The default is only answered, not stored, so reading a missing key adds no entry here.
    if (h->hasDefault) return h->defaultValue;
    return raiseSubst(EG_BOUND, 1132, "array access", argArray({c, index}));
  }
  Value result;
  if (overloaded(c, OpMessage::Index, index, result)) return result;
  return raiseSubst(EG_ARG, 1068, "array access", argArray({c, index}));
}

// Works as index does, but an assignment yields no value, so its errors use raise and leave the
// container unchanged. They carry the index alone as argument, where a failed read passes the
// container too.
void opIndexAssign(const Value& container0, const Value& index0, Value value) {
  const Value& c = container0.deref();
  const Value& index = index0.deref();
  if (c.isArray()) {
    int64_t i;
    if (!integerIndex(index, i)) {
      raise(EG_ARG, 1069, "array assign", argArray({index}));
      return;
    }
    std::vector<Value>& items = c.asArray()->items;
    if (i >= 1 && static_cast<uint64_t>(i) <= items.size()) {
      items[static_cast<size_t>(i - 1)] = std::move(value);
      return;
    }
    raise(EG_BOUND, 1133, "array assign", argArray({index}));
    return;
  }
  if (c.isHash()) {
    Hash* h = c.asHash();
    if (!Hash::validKey(index)) {
      raise(EG_ARG, 1069, "array assign", argArray({index}));
      return;
    }
    // An existing key is overwritten whatever autoAdd says; the flag governs only keys that are
    // not there yet.
    if (Value* found = h->get(index)) {
      *found = std::move(value);
      return;
    }
    if (h->autoAdd) {
      h->set(index, std::move(value));
      return;
    }
    raise(EG_BOUND, 1133, "array assign", argArray({index}));
    return;
  }
  if (c.isObject()) {
    Symbol* s = messageSymbol(OpMessage::Index);
    if (hasMessage(c, s)) {
      // Reading and assigning share one message and differ in argument count: the index alone for
      // a read, the index and the new value here. The object's answer is discarded.
      Value args[2] = {index, std::move(value)};
      send(c, s, args, 2);
      return;
    }
  }
  raise(EG_ARG, 1069, "array assign", argArray({index}));
}

}  // namespace tarvel
