// The numeric functions, called by name as scripts call them: results in Str() form (which shows
// kind, width and decimals at once), the argument errors, and the binary and random helpers.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

Value I(int64_t n) { return Value::integer(n); }
// A double does not know how many decimals it was written with, so they are passed along; they
// decide how the result is printed.
Value D(double d, int dec) { return Value::number(d, dec); }


// A result as the conformance table writes it: N(Str()), "text", or the error.
std::string shown(const char* fn, std::vector<Value> args) {
  // Calls fn by its script name and folds value and error into one string, so a table can hold
  // both. An error shows its codes, the operation and the number of arguments, where anything but
  // an array of arguments counts as 0.
  Value result, error;
  if (catchErrors([&] { result = call(fn, args); }, &error)) {
    ErrorView e = ErrorView::of(error);
    return "E:" + std::to_string(e.genCode) + " " + std::to_string(e.subCode) + " [" + e.operation + "] args=" +
           std::to_string(e.args.isArray() ? e.args.asArray()->size() : 0);
  }
  if (result.isNumeric()) return "N(" + numberToString(result) + ")";
  if (result.isString()) return "\"" + std::string(result.asString()) + "\"";
  return displayText(result);
}

struct Case {
  const char* fn;
  std::vector<Value> args;
  const char* expect;
};

// The label repeats the call with its arguments, since a mismatch between two padded strings would
// not say which row it came from.
void checkAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string label = c.fn;
    for (const Value& a : c.args) label += " " + valueToExpression(a);
    EXPECT_EQ(shown(c.fn, c.args), c.expect) << label;
  }
}

}  // namespace

// Halves round away from zero: -0.5 gives -1, and -50 rounded to hundreds gives -100. Integers
// must not pass through a double on the way, as the 19-digit row would lose its last digits. A
// value too wide for its field, such as 1e300, prints as asterisks.
TEST(Math, AbsIntRoundKeepTheConventionsOfTheirResults) {
  checkAll({
      {"ABS", {I(-10)}, "N(        10)"},
      {"ABS", {D(-10.578, 3)}, "N(        10.578)"},
      {"ABS", {Value::integer(-7, 3)}, "N(  7)"},                 // the argument's width
      {"INT", {D(-10.5, 1)}, "N(       -10)"},
      {"INT", {D(-0.5, 1)}, "N(         0)"},
      {"INT", {Value::number(5000000000.9, 11, 1)}, "N( 5000000000)"},
      {"INT", {D(1e300, 0)}, "N(********************)"},
      {"ROUND", {D(0.557, 3), I(2)}, "N(         0.56)"},
      {"ROUND", {D(-0.5, 1), I(0)}, "N(        -1)"},
      {"ROUND", {D(-0.5, 1), I(-1)}, "N(         0)"},
      {"ROUND", {I(-50), I(-2)}, "N(      -100)"},
      {"ROUND", {I(50), I(1)}, "N(        50.0)"},
      {"ROUND", {I(1234567890123456785), I(-1)}, "N( 1234567890123456790)"},  // exact past 2^53
      {"ROUND", {I(-5000000000), I(2)}, "N(         -5000000000.00)"},
      {"ROUND", {D(2.675, 3), I(2)}, "N(         2.68)"},
  });
}

// The decimals come from the setting and not from the argument, so the root of 16 shows as 4.00. A
// negative root gives 0, and the logarithm of 0 prints as asterisks; neither raises an error.
TEST(Math, TranscendentalFunctionsGiveSetDecimals) {
  checkAll({
      {"SQRT", {I(16)}, "N(         4.00)"},
      {"SQRT", {I(-4)}, "N(         0.00)"},
      {"EXP", {I(0)}, "N(         1.00)"},
      {"LOG", {I(1)}, "N(         0.00)"},
      {"LOG", {I(0)}, "N(***********************)"},
  });
  // Declared after the first table, so those rows ran with the setting as it was and the next one
  // shows four decimals.
  SettingGuard decimals(_SET_DECIMALS, I(4));
  checkAll({{"SQRT", {I(2)}, "N(         1.4142)"}});
}

// C++ would give -1 for -1 % 3; here the result is moved into the divisor's range, -1 + 3 = 2, and
// for 1 and -3 it is 1 - 3 = -2. Errors name the operator % and not MOD.
TEST(Math, ModTakesTheSignOfTheDivisor) {
  checkAll({
      {"MOD", {I(7), I(3)}, "N(         1.00)"},
      {"MOD", {I(-1), I(3)}, "N(         2.00)"},
      {"MOD", {I(1), I(-3)}, "N(        -2.00)"},
      {"MOD", {I(-3), I(-2)}, "N(        -1.00)"},
      {"MOD", {D(5.5, 1), I(2)}, "N(         1.50)"},
      {"MOD", {I(3), I(0)}, "E:5 1341 [%] args=2"},
      {"MOD", {S("3"), I(2)}, "E:1 1085 [%] args=2"},
  });
}

TEST(Math, MinAndMaxAnswerTheWinningArgument) {
  // The expected date text is a temporary that lives until this whole statement ends. Moving the
  // rows into a variable would leave its c_str() pointer dangling.
  checkAll({
      {"MAX", {I(1), D(2.5, 1)}, "N(         2.5)"},
      {"MIN", {I(1), D(2.5, 1)}, "N(         1)"},
      {"MAX", {Value::logical(false), Value::logical(true)}, ".T."},
      {"MIN", {Value::date(2451545), Value::date(2451000)}, displayText(Value::date(2451000)).c_str()},
      {"MAX", {I(1), S("2")}, "E:1 1093 [MAX] args=2"},
      {"MIN", {Value(), Value()}, "E:1 1092 [MIN] args=2"},
  });
}

// Given a width alone, STR drops the decimals: 123.45 in four columns is " 123". If the whole part
// does not fit either, the field is filled with asterisks. 1.50 needs four columns, so in three it
// becomes 1.5. STRZERO puts the sign before the zeros, -005.
TEST(Math, StrFollowsTheWidthAndDecimalRules) {
  checkAll({
      {"STR", {D(123.45, 2)}, "\"       123.45\""},
      {"STR", {D(123.45, 2), I(4)}, "\" 123\""},
      {"STR", {D(123.45, 2), I(2)}, "\"**\""},
      {"STR", {D(123.45, 2), I(8), I(1)}, "\"   123.5\""},
      {"STR", {D(1234.5, 1), I(7), I(2)}, "\"1234.50\""},
      {"STR", {D(1.5, 1), I(3), I(2)}, "\"1.5\""},        // decimals give way to the width
      {"STR", {I(5), Value(), I(2)}, "\"         5.00\""},
      {"STR", {I(5), I(0)}, "\"         5\""},           // a width below one counts as none
      {"STR", {I(-5), I(3)}, "\" -5\""},
      {"STR", {D(0.125, 3), I(5), I(2)}, "\" 0.13\""},
      {"STR", {S("1")}, "E:1 1099 [STR] args=1"},
      {"STR", {I(1), S("5")}, "E:1 1099 [STR] args=2"},
      {"STRZERO", {I(42), I(5)}, "\"00042\""},
      {"STRZERO", {I(-5), I(4)}, "\"-005\""},
      {"STRZERO", {D(3.14159, 5), I(8), I(3)}, "\"0003.142\""},
      {"STRZERO", {I(123456), I(3)}, "\"***\""},
  });
}

// The width of the result is the length of the text, including the part that is not read: "12abc"
// gives 12 in five columns, and "1e3" stops at the e and gives 1 in three.
TEST(Math, ValReadsAsMuchNumberAsTheTextHolds) {
  checkAll({
      {"VAL", {S("100.2")}, "N(100.2)"},
      {"VAL", {S("100.20")}, "N(100.20)"},
      {"VAL", {S("-1.0")}, "N(-1.0)"},
      {"VAL", {S("1")}, "N(1)"},
      {"VAL", {S("  12")}, "N(  12)"},
      {"VAL", {S("12abc")}, "N(   12)"},
      {"VAL", {S(".5")}, "N(0.5)"},                        // never narrower than its own digits
      {"VAL", {S("")}, "N(         0)"},                 // no text: the default width
      {"VAL", {S("1e3")}, "N(  1)"},
      {"VAL", {S("1.2.3")}, "N(  1.2)"},
      {"VAL", {S("99999999999999999999")}, "N(100000000000000000000)"},  // as the double reads
      {"VAL", {I(10)}, "E:1 1098 [VAL] args=1"},
  });
  // Twenty nines exceed the 64-bit integer range, so the value has to become a double instead of
  // overflowing.
  EXPECT_EQ(call("VAL", {S("99999999999999999999")}).type(), Type::Double);
}

// LENNUM counts the printed form, so 10.90 has length 5. HB_NTOC strips trailing zeros after the
// point, 3.50 to 3.5, but leaves the zeros of 100 alone. Arguments that are not numbers give 0 or
// an empty text, not an error.
TEST(Math, NumbersAsShortText) {
  checkAll({
      {"LENNUM", {I(10)}, "N(         2)"},
      {"LENNUM", {D(10.90, 2)}, "N(         5)"},
      {"LENNUM", {S("x")}, "N(         0)"},
      {"HB_NTOS", {D(-3.50, 2)}, "\"-3.50\""},
      {"HB_NTOS", {S("x")}, "\"\""},
      {"HB_NTOC", {D(3.50, 2)}, "\"3.5\""},
      {"HB_NTOC", {D(3.14159, 5), I(2)}, "\"3.14\""},
      {"HB_NTOC", {I(100)}, "\"100\""},
  });
}

// The low byte comes first: 16961 is 0x4241, stored as 0x41 0x42, or "AB". The same two 0xFF bytes
// read as -1 through the signed BIN2I and as 65535 through the unsigned BIN2W.
TEST(Math, BinaryImagesOfIntegers) {
  checkAll({
      {"I2BIN", {I(16961)}, "\"AB\""},
      {"L2BIN", {I(1145258561)}, "\"ABCD\""},
      {"BIN2I", {S("\xFF\xFF")}, "N(        -1)"},
      {"BIN2W", {S("\xFF\xFF")}, "N(     65535)"},
      {"BIN2L", {S("\xFF\xFF\xFF\xFF")}, "N(        -1)"},
      {"BIN2U", {S("\xFF\xFF\xFF\xFF")}, "N(4294967295)"},
      {"BIN2L", {S("ABC")}, "N(   4407873)"},           // missing bytes read as zero
      {"BIN2I", {I(100)}, "N(         0)"},
  });
  EXPECT_EQ(call("I2BIN", {I(-2)}).asString(), std::string("\xFE\xFF", 2));
  EXPECT_EQ(call("L2BIN", {}).asString(), std::string(4, '\0'));
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-32768}, int64_t{32767}, int64_t{-1}}) {
    EXPECT_EQ(call("BIN2I", {call("I2BIN", {I(n)})}).asInteger(), n);
    // Multiplying by 65536 moves the 16-bit limits into the upper half of 32 bits: -32768 becomes
    // -2147483648, the lowest value that four bytes can hold.
    EXPECT_EQ(call("BIN2L", {call("L2BIN", {I(n * 65536)})}).asInteger(), n * 65536);
  }
}

// NIL passed explicitly still counts as an argument, so ROUND(NIL, 0) reports two, while INT
// without arguments reports none.
TEST(Math, ArgumentErrorsNameTheFunction) {
  checkAll({
      {"ABS", {S("A")}, "E:1 1089 [ABS] args=1"},
      {"INT", {}, "E:1 1090 [INT] args=0"},
      {"ROUND", {I(1)}, "E:1 1094 [ROUND] args=1"},
      {"ROUND", {Value(), I(0)}, "E:1 1094 [ROUND] args=2"},
      {"LOG", {S("A")}, "E:1 1095 [LOG] args=1"},
      {"EXP", {Value()}, "E:1 1096 [EXP] args=1"},
      {"SQRT", {S("4")}, "E:1 1097 [SQRT] args=1"},
  });
}

// The fixed seed makes the draws the same on every run, so the check that all six faces appear
// does not fail by chance. HB_RANDOMINT includes both bounds, whereas HB_RANDOM excludes the upper
// one.
TEST(Math, RandomNumbersStayInTheirRangeAndFollowTheSeed) {
  call("HB_RANDOMSEED", {I(12345)});
  std::set<int64_t> seen;
  for (int i = 0; i < 600; ++i) {
    int64_t n = call("HB_RANDOMINT", {I(1), I(6)}).asInteger();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 6);
    seen.insert(n);
    double d = call("HB_RANDOM", {I(8), I(10)}).asDouble();
    ASSERT_GE(d, 8.0);
    ASSERT_LT(d, 10.0);
  }
  EXPECT_EQ(seen.size(), 6u);  // every face turns up in 600 throws
  int64_t zeroOrOne = call("HB_RANDOMINT", {}).asInteger();
  EXPECT_TRUE(zeroOrOne == 0 || zeroOrOne == 1);
  EXPECT_GE(call("HB_RANDOMINT", {I(-3)}).asInteger(), -3);  // a bound below one still works

  auto draw = [] {
    std::vector<double> v;
    for (int i = 0; i < 5; ++i) v.push_back(call("HB_RANDOM", {}).asDouble());
    return v;
  };
  call("HB_RANDOMSEED", {I(7)});
  std::vector<double> first = draw();
  call("HB_RANDOMSEED", {I(7)});
  // Exact comparison of doubles is right here, because the same seed must reproduce the same
  // sequence and not merely a close one.
  EXPECT_EQ(draw(), first);
}

// Bits are numbered 0 to 63, so testing bit 63 of -1 finds the sign bit and setting bit 64 is an
// error. A negative count shifts right and keeps the sign: -16 by -2 is -4. Shifting by 64 must
// give 0, a case that the C++ operator leaves undefined. One bad digit makes the whole hexadecimal
// text 0, as "FG" shows.
TEST(Math, BitsAndHexadecimal) {
  checkAll({
      {"HB_BITOR", {I(1), I(4), I(16)}, "N(        21)"},
      {"HB_BITAND", {I(0xFF), D(0x0F + 0.7, 1)}, "N(        15)"},  // a double is truncated
      {"HB_BITXOR", {I(6), I(3)}, "N(         5)"},
      {"HB_BITNOT", {I(0)}, "N(        -1)"},
      {"HB_BITTEST", {I(-1), I(63)}, ".T."},
      {"HB_BITTEST", {I(4), I(1)}, ".F."},
      {"HB_BITSET", {I(0), I(3)}, "N(         8)"},
      {"HB_BITRESET", {I(15), I(0)}, "N(        14)"},
      {"HB_BITSHIFT", {I(1), I(4)}, "N(        16)"},
      {"HB_BITSHIFT", {I(-16), I(-2)}, "N(        -4)"},
      {"HB_BITSHIFT", {I(1), I(64)}, "N(         0)"},
      {"HB_NUMTOHEX", {I(255)}, "\"FF\""},
      {"HB_NUMTOHEX", {I(255), I(4)}, "\"00FF\""},
      {"HB_NUMTOHEX", {I(-1)}, "\"FFFFFFFFFFFFFFFF\""},
      {"HB_HEXTONUM", {S(" ff ")}, "N(       255)"},
      {"HB_HEXTONUM", {S("FG")}, "N(         0)"},
      {"HB_BITOR", {I(1)}, "E:1 3012 [HB_BITOR] args=1"},
      {"HB_BITSET", {I(1), I(64)}, "E:1 3012 [HB_BITSET] args=2"},
      {"HB_NUMTOHEX", {S("1")}, "E:1 3012 [HB_NUMTOHEX] args=1"},
  });
}
