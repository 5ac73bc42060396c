// The operators on Values: comparison under SET EXACT, numeric kinds, widths and decimals of
// results, date arithmetic, indexing, the argument errors, and the formatting of numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

Value I(int64_t n) { return Value::integer(n); }
// The result stays a double even when the number is whole: D(2.0, 1) is 2.0 carrying one decimal,
// not the integer I(2), which matters below wherever a result's kind depends on its operands'
// kinds.
Value D(double d, int dec) { return Value::number(d, dec); }

Value makeArray(std::initializer_list<Value> items) { return argArray(items); }

// "genCode BASE/subCode [operation] args=n" of the error `body` raises, or "no error".
std::string errorOf(const std::function<void()>& body) {
  // Filled by catchErrors only when `body` raises, so it is read after the early return for the
  // quiet case.
  Value error;
  if (!catchErrors(body, &error)) return "no error";
  ErrorView e = ErrorView::of(error);
  // The count is that of the error's args array; an error whose args are no array shows "NIL"
  // here, so the two cases stay distinct in the expected texts.
  std::string args = e.args.isArray() ? std::to_string(e.args.asArray()->size()) : "NIL";
  return std::to_string(e.genCode) + " " + e.subSystem + "/" + std::to_string(e.subCode) + " [" + e.operation +
         "] args=" + args;
}

// Runs with a setting changed, restoring it afterwards.
struct WithSet {
  // The guard restores the setting in its destructor, so a WithSet must be a named local: an
  // unnamed temporary would put the old setting back at the end of its own statement.
  SettingGuard guard;
  WithSet(int id, Value v) : guard(id, std::move(v)) {}
};

using BinaryOp = Value (*)(const Value&, const Value&);

}  // namespace

TEST(OpsCompare, StringsUnderExactOffAndOn) {
  struct Case {
    const char* a;
    const char* b;
    bool exact;
    const char* expect;  // = == != < <= > >=, as T/F
  };
  // With EXACT off, = looks no further than the end of the right operand, so it is not symmetric:
  // "ABCD" = "ABC" is true, but "ABC" against "ABCD" is unequal and less. The ordering operators
  // follow the same comparison, hence <= and >= are both T in "TFFFTFT", while == also needs equal
  // lengths and gives F. In the last row the byte 0xE9 is 233 unsigned and sorts after "z" (122);
  // read as a signed char it would be negative and sort before it.
  const Case cases[] = {
      {"ABC", "", false, "TFFFTFT"},      {"", "ABC", false, "FFTTTFF"},    {"ABCD", "ABC", false, "TFFFTFT"},
      {"ABC", "ABCD", false, "FFTTTFF"},  {"ABC", "ABC ", false, "FFTTTFF"}, {"ABC ", "ABC", false, "TFFFTFT"},
      {"ABC", "DEF", false, "FFTTTFF"},   {"DEFG", "ABC", false, "FFTFFTT"}, {"", "", false, "TTFFTFT"},
      // SET EXACT ON: trailing blanks do not count, a prefix is no longer equal
      {"ABC", "ABC  ", true, "TFFFTFT"},  {"ABCD", "ABC", true, "FFTFFTT"},  {"ABC", "", true, "FFTFFTT"},
      {"AB\x01", "AB", true, "FFTTTFF"},  // a byte below the blank sorts before the padding
      // bytes compare unsigned
      {"\xE9", "z", false, "FFTFFTT"},
  };
  // The order here must match the letter positions in `expect`; moving an operator means rewriting
  // the strings of the table.
  const BinaryOp ops[] = {opEqual, opExactEqual, opNotEqual, opLess, opLessEqual, opGreater, opGreaterEqual};
  for (const Case& c : cases) {
    // Declared inside the loop so that the setting is restored before the next case sets its own.
    WithSet exact(_SET_EXACT, L(c.exact));
    std::string got;
    for (BinaryOp op : ops) got += op(S(c.a), S(c.b)).asLogical() ? 'T' : 'F';
    EXPECT_EQ(got, c.expect) << '"' << c.a << "\" vs \"" << c.b << "\" exact=" << c.exact;
  }
}

TEST(OpsCompare, OtherKindsAndMixedOperands) {
  struct Case {
    Value a, b;
    const char* expect;  // = == != < <= > >=
  };
  // INT64_MAX and INT64_MAX - 1 both round to 2^63 as doubles, so a comparison through double
  // would call them equal. In the last row the 5000 milliseconds are ignored even by ==, since one
  // side is a plain date.
  const Case cases[] = {
      {I(2), D(2.0, 1), "TTFFTFT"},
      {D(1.5, 1), I(2), "FFTTTFF"},
      {I(INT64_MAX), I(INT64_MAX - 1), "FFTFFTT"},  // exact for integers past double precision
      {L(false), L(true), "FFTTTFF"},
      {Value::date(2451545), Value::date(2451546), "FFTTTFF"},
      {Value::timestamp(2451545, 1000), Value::timestamp(2451545, 2000), "FFTTTFF"},
      {Value::date(2451545), Value::timestamp(2451545, 5000), "TTFFTFT"},  // date against timestamp: days only
  };
  const BinaryOp ops[] = {opEqual, opExactEqual, opNotEqual, opLess, opLessEqual, opGreater, opGreaterEqual};
  for (const Case& c : cases) {
    std::string got;
    for (BinaryOp op : ops) got += op(c.a, c.b).asLogical() ? 'T' : 'F';
    EXPECT_EQ(got, c.expect) << displayText(c.a) << " vs " << displayText(c.b);
  }
}

TEST(OpsCompare, NilAndReferencesCompareWithoutErrorsOnlyForEquality) {
  // Two arrays with the same contents but separate storage, to show that == on arrays asks whether
  // both are the same array and does not compare elements.
  Value a = makeArray({I(1)});
  Value b = makeArray({I(1)});
  EXPECT_TRUE(opEqual(Value(), Value()).asLogical());
  EXPECT_FALSE(opEqual(Value(), I(0)).asLogical());
  EXPECT_TRUE(opNotEqual(S(""), Value()).asLogical());
  EXPECT_TRUE(opExactEqual(a, a).asLogical());
  EXPECT_FALSE(opExactEqual(a, b).asLogical());
  // Plain = has no meaning for arrays, so it raises even when both operands are the same one; ==
  // is the operator that answers for them.
  EXPECT_EQ(errorOf([&] { opEqual(a, a); }), "1 BASE/1071 [=] args=2");
  // NIL can be tested for equality but has no place in an ordering, so < raises even for two NILs.
  EXPECT_EQ(errorOf([] { opLess(Value(), Value()); }), "1 BASE/1073 [<] args=2");
}

TEST(OpsArithmetic, KindsWidthsAndDecimalsOfResults) {
  struct Case {
    BinaryOp op;
    Value a, b;
    Type type;
    const char* str;  // what Str() prints for the result
  };
  // The text shows the width as well as the value: an ordinary result has ten columns for the
  // whole part, plus the point and the decimals, so 3.75 takes 10 + 1 + 2 = 13. Integer results
  // that leave the 64-bit range become doubles instead of wrapping: 5000000000 squared is 2.5e19,
  // above the limit of about 9.22e18. Power gives a double even for whole operands, so 2 ^ 10
  // prints as 1024.00.
  const Case cases[] = {
      {opAdd, I(1), I(2), Type::Integer, "         3"},
      {opAdd, D(1.5, 1), D(2.25, 2), Type::Double, "         3.75"},    // larger decimals
      {opAdd, I(INT64_MAX), I(1), Type::Double, " 9223372036854775808"},  // overflow turns double
      {opSub, D(10.123456, 6), D(10.12, 2), Type::Double, "         0.003456"},
      {opSub, I(INT64_MIN), I(1), Type::Double, "-9223372036854775808"},
      {opMul, D(1.5, 1), D(2.25, 2), Type::Double, "         3.375"},  // decimals add up
      {opMul, I(3), I(4), Type::Integer, "        12"},
      {opMul, I(5000000000), I(5000000000), Type::Double, "25000000000000000000"},
      {opDiv, I(6), I(2), Type::Integer, "         3"},                 // whole quotient of integers
      {opDiv, I(7), I(2), Type::Double, "         3.50"},               // else SET DECIMALS
      {opDiv, D(4.0, 1), I(2), Type::Double, "         2.00"},
      {opMod, I(7), I(3), Type::Integer, "         1"},                 // integers give an integer
      {opMod, I(-7), I(3), Type::Integer, "        -1"},                 // sign of the dividend
      {opMod, D(7.5, 1), I(2), Type::Double, "         1.50"},
      {opPow, I(2), I(10), Type::Double, "      1024.00"},
      {opPow, I(2), D(0.5, 1), Type::Double, "         1.41"},
  };
  for (const Case& c : cases) {
    Value r = c.op(c.a, c.b);
    // The kind is checked apart from the text because a double without decimals prints like an
    // integer, as the overflow rows show.
    EXPECT_EQ(r.type(), c.type) << displayText(c.a) << " op " << displayText(c.b);
    EXPECT_EQ(numberToString(r), c.str) << displayText(c.a) << " op " << displayText(c.b);
  }
}

TEST(OpsArithmetic, UnaryOperatorsKeepKindAndDecimals) {
  EXPECT_EQ(numberToString(opNegate(I(5))), "        -5");
  EXPECT_EQ(numberToString(opNegate(D(2.50, 2))), "        -2.50");
  // The negation of INT64_MIN is 2^63, one more than the largest 64-bit integer, so the result has
  // to change kind.
  EXPECT_EQ(opNegate(I(INT64_MIN)).type(), Type::Double);
  EXPECT_EQ(numberToString(opInc(D(1.25, 2))), "         2.25");
  EXPECT_EQ(opInc(I(INT64_MAX)).type(), Type::Double);
  EXPECT_EQ(numberToString(opDec(I(0))), "        -1");
  // On dates and timestamps, ++ and -- move by one whole day.
  EXPECT_EQ(opInc(Value::date(2451545)).julian(), 2451546);
  EXPECT_EQ(opDec(Value::timestamp(2451545, 0)).julian(), 2451544);
  EXPECT_TRUE(opNot(L(false)).asLogical());
  EXPECT_EQ(opPlus(S("x")).asString(), "x");
}

TEST(OpsArithmetic, StringsConcatenateAndMinusMovesTrailingBlanks) {
  EXPECT_EQ(opAdd(S("ab "), S("cd")).asString(), "ab cd");
  // The left operand's trailing blanks go behind the right operand, whose own blanks stay where
  // they are: "ab" + "cd " + the two moved blanks gives "abcd" and three blanks. The total length
  // is the same as with +.
  EXPECT_EQ(opSub(S("ab  "), S("cd ")).asString(), "abcd   ");
  // A left operand of nothing but blanks is moved as a whole.
  EXPECT_EQ(opSub(S("   "), S("x")).asString(), "x   ");
  EXPECT_EQ(opSub(S(""), S("")).asString(), "");
  // The explicit length keeps the zero byte inside the string; built from the literal alone it
  // would end after "a".
  std::string withZero("a\0b", 3);
  EXPECT_EQ(opAdd(Value::string(withZero), S("c")).asString(), std::string("a\0bc", 4));
}

TEST(OpsArithmetic, DatesAndTimestamps) {
  Value day = Value::date(2451545);
  EXPECT_EQ(opAdd(day, I(10)).julian(), 2451555);
  EXPECT_EQ(opAdd(I(10), day).julian(), 2451555);
  EXPECT_EQ(opAdd(day, D(1.9, 1)).julian(), 2451546);  // a date drops the fraction
  EXPECT_EQ(opSub(day, I(45)).julian(), 2451500);
  // Two dates subtract to a whole number of days, an integer; two timestamps, further down, give a
  // double that can hold part of a day.
  Value diff = opSub(day, Value::date(2451500));
  EXPECT_EQ(diff.type(), Type::Integer);
  EXPECT_EQ(diff.asInteger(), 45);
  // Half a day is 0.5 * 86400000 = 43200000 milliseconds, so the day number stays the same.
  Value noon = opAdd(Value::timestamp(2451545, 0), D(0.5, 1));
  EXPECT_EQ(noon.julian(), 2451545);
  EXPECT_EQ(noon.milliseconds(), 43200000);
  // Taking a quarter day from midnight borrows from the day number: the result is the day before
  // at 0.75 * 86400000 = 64800000 milliseconds.
  Value back = opSub(Value::timestamp(2451545, 0), D(0.25, 2));
  EXPECT_EQ(back.julian(), 2451544);
  EXPECT_EQ(back.milliseconds(), 64800000);
  EXPECT_DOUBLE_EQ(opSub(noon, Value::timestamp(2451545, 0)).asDouble(), 0.5);
  EXPECT_EQ(errorOf([&] { opAdd(day, day); }), "1 BASE/1081 [+] args=2");
  // Day 0 is the empty date, and a subtraction that would go below it raises the argument error
  // instead of giving a negative day.
  EXPECT_EQ(errorOf([&] { opSub(Value::date(0), I(1)); }), "1 BASE/1082 [-] args=2");
}

TEST(OpsErrors, WrongOperandsRaiseTheOperatorsArgumentError) {
  struct Case {
    std::function<Value()> op;
    const char* expect;
  };
  // The operations are wrapped in lambdas so that they run inside errorOf; called directly in the
  // table they would raise while it is being built. A zero divisor has its own general code, 5,
  // where a wrong kind of operand has 1. The operation text is the one the runtime reports, so !=
  // appears as <>.
  const Case cases[] = {
      {[] { return opAdd(S("a"), I(1)); }, "1 BASE/1081 [+] args=2"},
      {[] { return opSub(I(1), S("a")); }, "1 BASE/1082 [-] args=2"},
      {[] { return opMul(S("a"), S("b")); }, "1 BASE/1083 [*] args=2"},
      {[] { return opDiv(Value(), I(1)); }, "1 BASE/1084 [/] args=2"},
      {[] { return opMod(L(true), I(1)); }, "1 BASE/1085 [%] args=2"},
      {[] { return opPow(S("2"), I(2)); }, "1 BASE/1088 [^] args=2"},
      {[] { return opNegate(S("a")); }, "1 BASE/1080 [-] args=1"},
      {[] { return opInc(S("a")); }, "1 BASE/1086 [++] args=1"},
      {[] { return opDec(Value()); }, "1 BASE/1087 [--] args=1"},
      {[] { return opExactEqual(I(1), S("1")); }, "1 BASE/1070 [==] args=2"},
      {[] { return opNotEqual(I(1), S("1")); }, "1 BASE/1072 [<>] args=2"},
      {[] { return opLessEqual(L(true), I(1)); }, "1 BASE/1074 [<=] args=2"},
      {[] { return opGreater(S("a"), I(1)); }, "1 BASE/1075 [>] args=2"},
      {[] { return opGreaterEqual(Value::date(1), I(1)); }, "1 BASE/1076 [>=] args=2"},
      {[] { return opContains(I(1), S("1")); }, "1 BASE/1109 [$] args=2"},
      {[] { return opNot(I(0)); }, "1 BASE/1077 [.NOT.] args=1"},
      {[] { return opAndOperand(I(1), L(true)); }, "1 BASE/1078 [.AND.] args=2"},
      {[] { return opOrOperand(L(false), S("x")); }, "1 BASE/1079 [.OR.] args=2"},
      {[] { return opDiv(I(1), I(0)); }, "5 BASE/1340 [/] args=2"},
      {[] { return opDiv(D(1.5, 1), D(0.0, 1)); }, "5 BASE/1340 [/] args=2"},
      {[] { return opMod(I(1), I(0)); }, "5 BASE/1341 [%] args=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { c.op(); }), c.expect);
}

TEST(OpsErrors, TheErrorBlocksAnswerIsTheResult) {
  // While this block is installed, an error does not unwind: the block's answer takes the place of
  // the failed operator's result. Answering the subcode makes it visible which error was raised.
  Value previous = setErrorBlock(nativeBlock([](Args& a) {
    ErrorView e = ErrorView::of(a[1]);
    return Value::integer(e.subCode);
  }, 1));
  Value sum = opAdd(S("a"), I(1));
  Value quotient = opDiv(I(1), I(0));
  // The block answers the number 1066 here, which is not a logical, so the condition comes out
  // false.
  bool condition = conditionTrue(I(1));  // a non-logical answer counts as false
  // The previous block goes back before the checks, so that the conditionTrue error below is
  // reported to errorOf and not answered with a number.
  setErrorBlock(previous);
  EXPECT_EQ(sum.asInteger(), 1081);
  EXPECT_EQ(quotient.asInteger(), 1340);
  EXPECT_FALSE(condition);
  EXPECT_EQ(errorOf([] { conditionTrue(S("x")); }), "1 BASE/1066 [conditional] args=1");
  EXPECT_TRUE(conditionTrue(L(true)));
}

TEST(OpsContains, SubstringsElementsAndKeys) {
  EXPECT_TRUE(opContains(S("bc"), S("abcd")).asLogical());
  EXPECT_FALSE(opContains(S("bd"), S("abcd")).asLogical());
  // The empty string counts as contained in nothing, unlike in a usual substring search.
  EXPECT_FALSE(opContains(S(""), S("abcd")).asLogical());
  Value list = makeArray({I(1), S("two"), D(3.0, 1)});
  // Numbers match by value across kinds: the integer 3 finds the double 3.0.
  EXPECT_TRUE(opContains(I(3), list).asLogical());
  EXPECT_TRUE(opContains(S("two"), list).asLogical());
  // Under plain = with EXACT off, "two" would equal its prefix "tw"; the search through elements
  // does not use that rule.
  EXPECT_FALSE(opContains(S("tw"), list).asLogical());  // elements compare exactly
  // For a hash, $ looks at the keys, not at the values.
  Value h = Value::hash(make<Hash>());
  h.asHash()->set(S("k"), I(1));
  EXPECT_TRUE(opContains(S("k"), h).asLogical());
  EXPECT_FALSE(opContains(S("x"), h).asLogical());
}

TEST(OpsIndex, ArraysAndHashesWithTheirErrors) {
  Value a = makeArray({S("x"), S("y")});
  EXPECT_EQ(opIndex(a, I(2)).asString(), "y");
  EXPECT_EQ(opIndex(a, D(1.9, 1)).asString(), "x");  // a fractional index is truncated
  opIndexAssign(a, I(1), I(42));
  EXPECT_EQ(a.asArray()->items[0].asInteger(), 42);
  // An index of the right kind but out of range is a bounds error (general code 2); an index or
  // container of the wrong kind is an argument error (1). Reading and assigning have separate
  // subcodes, and a failed assignment reports one argument where a failed read reports two.
  EXPECT_EQ(errorOf([&] { opIndex(a, I(3)); }), "2 BASE/1132 [array access] args=2");
  EXPECT_EQ(errorOf([&] { opIndex(a, I(0)); }), "2 BASE/1132 [array access] args=2");
  EXPECT_EQ(errorOf([&] { opIndex(a, S("1")); }), "1 BASE/1068 [array access] args=2");
  // A negative index does not count from the end; it is out of bounds like 0.
  EXPECT_EQ(errorOf([&] { opIndexAssign(a, I(-1), I(0)); }), "2 BASE/1133 [array assign] args=1");
  EXPECT_EQ(errorOf([&] { opIndex(S("abc"), I(1)); }), "1 BASE/1068 [array access] args=2");
  EXPECT_EQ(errorOf([&] { opIndexAssign(I(5), I(1), I(0)); }), "1 BASE/1069 [array assign] args=1");

  Value h = Value::hash(make<Hash>());
  opIndexAssign(h, S("k"), I(7));  // adds the key
  EXPECT_EQ(opIndex(h, S("k")).asInteger(), 7);
  EXPECT_EQ(errorOf([&] { opIndex(h, S("missing")); }), "2 BASE/1132 [array access] args=2");
  // Turning autoAdd off stops new keys from being added by assignment, which then fails as a
  // bounds error.
  h.asHash()->autoAdd = false;
  EXPECT_EQ(errorOf([&] { opIndexAssign(h, S("new"), I(1)); }), "2 BASE/1133 [array assign] args=1");
  opIndexAssign(h, S("k"), I(8));  // existing keys can still change
  EXPECT_EQ(opIndex(h, S("k")).asInteger(), 8);
  // With a default set, reading a missing key answers the default instead of raising the error
  // seen above for the same key.
  h.asHash()->hasDefault = true;
  h.asHash()->defaultValue = S("dflt");
  EXPECT_EQ(opIndex(h, S("missing")).asString(), "dflt");
}

TEST(OpsObjects, ObjectsAnswerTheOperatorMessagesTheyDefine) {
  // The left operand receives the operator message, with the right operand as args[1]. Both
  // methods pass the stored amount on to the ordinary operator, so 40 + 2 answers the plain number
  // 42 and not another object.
  Class* cls = ClassBuilder("OPSTEST_MONEY")
                   .data("NAMOUNT", I(0))
                   .method("__OpPlus",
                           [](const Value& self, Args& args) {
                             return opAdd(getData(self, "NAMOUNT"), args[1]);
                           })
                   .method("__OpEqual",
                           [](const Value& self, Args& args) {
                             return opEqual(getData(self, "NAMOUNT"), args[1]);
                           })
                   .create();
  Value money = instantiate(cls);
  setData(money, "NAMOUNT", I(40));
  EXPECT_EQ(opAdd(money, I(2)).asInteger(), 42);
  EXPECT_TRUE(opEqual(money, I(40)).asLogical());
  EXPECT_TRUE(opExactEqual(money, money).asLogical());  // no __OpExactEqual: identity
  // The class has no method for multiplication, so the operator falls back to its usual argument
  // error.
  EXPECT_EQ(errorOf([&] { opMul(money, I(2)); }), "1 BASE/1083 [*] args=2");
}

TEST(NumberText, RoundingIsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double x;
    int decimals;
    double expect;
  };
  // 1.005 is stored as a double slightly below 1.005, so rounding the binary value would give
  // 1.00; the expected 1.01 comes from rounding the decimal number it prints as. Negative decimals
  // round to the left of the point: 5 at -1 becomes 10, 0.5 at -1 becomes 0 and -50 at -2 becomes
  // -100.
  const Case cases[] = {
      {1.005, 2, 1.01},  {2.675, 2, 2.68},    {0.125, 2, 0.13},   {-0.125, 2, -0.13},  {2.5, 0, 3},
      {-2.5, 0, -3},     {0.5, -1, 0},        {5, -1, 10},        {-50, -2, -100},     {999.95, 1, 1000},
      {1e-20, 2, 0},     {123456.789, 5, 123456.789},              {10.49999999999999, 2, 10.5},
  };
  for (const Case& c : cases) EXPECT_EQ(roundDecimal(c.x, c.decimals), c.expect) << c.x << " at " << c.decimals;
  // Checked through the sign bit because -0.0 == 0.0 holds, so an equality test could not notice a
  // negative zero.
  EXPECT_FALSE(std::signbit(roundDecimal(-0.001, 2)));
}

TEST(NumberText, WidthsDecimalsAndOverflow) {
  struct Case {
    Value n;
    int width, decimals;
    const char* expect;
  };
  // A width or decimals of -1 means the value's own. Value::number(1.5, 3, 2) has three columns
  // for the whole part, so it prints in 3 + 1 + 2 = 6. When an explicit width is short, decimals
  // go first: 123.45 needs six columns, so in five it becomes 123.5, and 9.96 in two columns
  // rounds to 10. Stars fill the field when even the whole part does not fit, and also for
  // infinity.
  const Case cases[] = {
      {I(42), -1, -1, "        42"},
      {I(12345678901), -1, -1, "         12345678901"},   // past ten digits: 20 columns
      {D(10.5, 1), -1, -1, "        10.5"},
      {D(-3.33, 2), -1, -1, "        -3.33"},
      {Value::number(1.5, 3, 2), -1, -1, "  1.50"},        // the value's own narrow width
      {Value::integer(123456, 4), -1, -1, "****"},
      {D(123.45, 2), 4, 0, " 123"},
      {D(123.45, 2), 2, 0, "**"},
      {D(123.45, 2), 5, 2, "123.5"},                       // a narrow explicit width gives up decimals
      {D(9.96, 2), 2, 2, "10"},
      {D(-0.001, 3), 6, 2, "  0.00"},                      // no negative zero
      {I(7), 6, 2, "  7.00"},
      {D(HUGE_VAL, 2), -1, -1, "***********************"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(numberToString(c.n, c.width, c.decimals), c.expect) << displayText(c.n) << " " << c.width << "," << c.decimals;
}

TEST(NumberText, SetFixedPrintsEveryNumberWithSetDecimals) {
  // Both guards live to the end of the test; SET FIXED makes the three decimals apply even to an
  // integer, giving 10 + 1 + 3 = 14 columns.
  WithSet fixed(_SET_FIXED, L(true));
  WithSet decimals(_SET_DECIMALS, I(3));
  EXPECT_EQ(numberToString(I(10)), "        10.000");
  EXPECT_EQ(numberToString(D(2.5, 1)), "         2.500");
  EXPECT_EQ(numberToString(D(2.5, 1), 5, 0), "    3");  // explicit decimals still rule
}

TEST(ValueText, DisplayAndExpressionForms) {
  EXPECT_EQ(displayText(Value()), "NIL");
  EXPECT_EQ(displayText(L(true)), ".T.");
  EXPECT_EQ(displayText(D(2.0, 2)), "         2.00");
  EXPECT_EQ(displayText(S("as is ")), "as is ");
  // An array has no display text of its own, so it shows as the empty string; its elements appear
  // only in the expression form below.
  EXPECT_EQ(displayText(makeArray({I(1)})), "");
  EXPECT_EQ(displayText(nativeBlock([](Args&) { return Value(); })), "{||...}");

  struct Case {
    Value v;
    const char* expect;
  };
  Value h = Value::hash(make<Hash>());
  h.asHash()->set(S("a"), I(1));
  // A string is quoted with the first delimiter that does not clash with its contents: double
  // quotes, then single quotes, then brackets. When all three clash, it is split around the double
  // quote, which is written as Chr( 34 ). A zero byte is written as Chr( 0 ) in the same way.
  // Numbers lose the padding that displayText gives them, and an empty hash is written {=>} to
  // tell it from an empty array.
  const Case cases[] = {
      {Value(), "NIL"},
      {L(false), ".F."},
      {D(10.50, 2), "10.50"},
      {I(-7), "-7"},
      {S(""), "\"\""},
      {S("say \"hi\""), "'say \"hi\"'"},
      {S("it's \"x\""), "[it's \"x\"]"},
      {S("a\"b'c]d"), "\"a\" + Chr( 34 ) + \"b'c]d\""},
      {Value::string(std::string("a\0b", 3)), "\"a\" + Chr( 0 ) + \"b\""},
      {Value::date(0), "0d00000000"},
      {makeArray({I(1), S("x"), makeArray({})}), "{1, \"x\", {}}"},
      {h, "{\"a\"=>1}"},
      {Value::hash(make<Hash>()), "{=>}"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueToExpression(c.v), c.expect);

  Value self = makeArray({I(1)});
  // The pushed Value refers to the same array, not to a copy, so the array now contains itself;
  // the inner occurrence is written as NIL.
  self.asArray()->items.push_back(self);
  EXPECT_EQ(valueToExpression(self), "{1, NIL}");  // a container holding itself stays finite
  // Emptying the array removes its reference to itself, which would otherwise outlast the test's
  // own Value.
  self.asArray()->items.clear();
}
