// The run time's shortcuts must answer exactly what the general paths answer: operators decided
// inline, operands and containers read in place, variable cells taken from a pool, frames pushed
// inline. Each test drives a shortcut to the edge where it has to give way to the general path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"

using namespace tarvel;

namespace {

Value N(int64_t n) { return Value::integer(n); }
Value D(double d, int dec) { return Value::number(d, dec); }

// A frame with PRIVATE variables, as a script statement sees them.
class FastPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Vm::get().pushFrame(intern("FASTPATHS"), nullptr, 0);
  }
  void TearDown() override {
    Vm::get().popFrame();
    setErrorBlock(saved_);
  }
  static Value eval(const char* text) { return evalBlock(macroBlock(text)); }
  // An error block that runs `fix` and answers `answer` as the failed operation's value.
  void onError(std::function<void()> fix, Value answer) {
    setErrorBlock(nativeBlock(
        [fix, answer](Args&) {
          fix();
          return answer;
        },
        1));
  }

 private:
  Value saved_ = errorBlock();
};

// A native function that changes X before its caller's operator reads its other operand.
Value setXTo100(Args&) {
  Memvars::put(intern("X"), N(100));
  return N(1);
}

}  // namespace

TEST_F(FastPaths, ArithmeticAtTheEdgesOfTheInlineCases) {
  struct Case {
    Value a, b;
    Value (*op)(const Value&, const Value&);
    double expect;
    int decimals;
    Type type;
  } cases[] = {
      {N(INT64_MAX), N(1), &opAdd, 9223372036854775808.0, 0, Type::Double},   // overflow leaves integers
      {N(INT64_MIN), N(1), &opSub, -9223372036854775809.0, 0, Type::Double},
      {D(1.5, 1), D(2.25, 2), &opAdd, 3.75, 2, Type::Double},                 // the larger decimals
      {D(1.5, 3), D(0.25, 2), &opSub, 1.25, 3, Type::Double},
      {N(2), D(0.5, 1), &opAdd, 2.5, 1, Type::Double},                         // mixed: the general path
      {N(-7), N(3), &opMod, -1, 0, Type::Integer},                             // sign of the dividend
      {N(7), N(-1), &opMod, 0, 0, Type::Integer},
  };
  for (const Case& c : cases) {
    Value r = c.op(c.a, c.b);
    EXPECT_EQ(r.type(), c.type) << c.expect;
    EXPECT_DOUBLE_EQ(r.asDouble(), c.expect);
    EXPECT_EQ(r.decimals(), c.decimals) << c.expect;
  }
  EXPECT_EQ(opInc(N(INT64_MAX)).type(), Type::Double);
  EXPECT_EQ(opInc(N(41)).asInteger(), 42);

  SettingGuard noDecimals(_SET_DECIMALS, N(0));
  EXPECT_EQ(opMod(N(17), N(5)).type(), Type::Integer);
  EXPECT_EQ(opMod(N(17), N(5)).asInteger(), 2);
}

// A remainder by a literal divisor is worked out by multiplication; it must agree with the
// division for every sign and at the ends of the 32-bit range, and give way beyond it.
TEST_F(FastPaths, RemainderByALiteralAgreesWithTheDivision) {
  const int64_t dividends[] = {0, 1, 6, 7, 8, -1, -7, -8, 20000000, 2147483647, -2147483647 - 1, 2147483648LL,
                               -9000000000LL, INT64_MAX, INT64_MIN};
  const char* divisors[] = {"1", "-1", "2", "7", "-7", "10", "3", "2147483647", "-2147483647", "2147483648", "0.5"};
  for (const char* d : divisors) {
    Value block = macroBlock(std::string("{|n| n % ") + d + "}");
    Value divisor = macroEval(d);
    for (int64_t x : dividends) {
      Value arg = N(x);
      Value fast = evalBlock(block, &arg, 1);
      Value general = opMod(arg, divisor);
      EXPECT_EQ(fast.type(), general.type()) << x << " % " << d;
      EXPECT_EQ(fast.asDouble(), general.asDouble()) << x << " % " << d;
      EXPECT_EQ(fast.decimals(), general.decimals()) << x << " % " << d;
    }
  }
  Value error;
  EXPECT_TRUE(catchErrors([] { evalBlock(macroBlock("{|n| n % 0}"), {N(5)}); }, &error));
  EXPECT_EQ(ErrorView::of(error).subCode, 1341);
}

TEST_F(FastPaths, DivisionByZeroInARemainderStillRaises) {
  Value error;
  EXPECT_TRUE(catchErrors([] { opMod(N(5), N(0)); }, &error));
  EXPECT_EQ(ErrorView::of(error).subCode, 1341);
}

TEST_F(FastPaths, ComparisonsOrderNumbersAsTheGeneralPathDoes) {
  double nan = std::nan("");
  Value pairs[][2] = {{N(1), N(2)}, {N(2), N(2)}, {D(2.5, 1), D(1.5, 1)}, {D(nan, 2), D(1, 2)}, {N(1), D(1.0, 1)}};
  using Op = Value (*)(const Value&, const Value&);
  Op ops[] = {&opEqual, &opExactEqual, &opNotEqual, &opLess, &opLessEqual, &opGreater, &opGreaterEqual};
  for (auto& p : pairs) {
    double x = p[0].asDouble(), y = p[1].asDouble();
    // A NaN orders as equal to anything, as the general comparison orders it.
    int order = x < y ? -1 : (y < x ? 1 : 0);
    bool expect[] = {order == 0, order == 0, order != 0, order < 0, order <= 0, order > 0, order >= 0};
    for (size_t i = 0; i < std::size(ops); ++i)
      EXPECT_EQ(ops[i](p[0], p[1]).asLogical(), expect[i]) << x << " op " << i << " " << y;
  }
}

TEST_F(FastPaths, TheLeftOperandIsReadBeforeTheRightOneRuns) {
  registerFunction("FASTPATHS_SETX", setXTo100);
  Memvars::declarePrivate(intern("X"), N(1));
  EXPECT_EQ(eval("{|| x + FastPaths_SetX() }").asInteger(), 2);
  EXPECT_EQ(eval("{|| x }").asInteger(), 100);

  // An error raised by the right operand whose handler changes the left operand's variable.
  Memvars::put(intern("X"), N(1));
  onError([] { Memvars::put(intern("X"), N(100)); }, N(5));
  EXPECT_EQ(eval("{|| x + fastpaths_undeclared }").asInteger(), 6);
}

TEST_F(FastPaths, IndexingInPlaceSurvivesAHandlerThatDropsTheContainer) {
  Memvars::declarePrivate(intern("A"), argArray({N(10), N(20)}));
  EXPECT_EQ(eval("{|| a[2] }").asInteger(), 20);
  EXPECT_EQ(evalBlock(macroBlock("{|p| p[1] }"), {argArray({N(7)})}).asInteger(), 7);
  // Out of bounds: the handler frees the only array while the index operation reports it.
  onError([] { Memvars::put(intern("A"), Value()); }, N(99));
  EXPECT_EQ(eval("{|| a[5] }").asInteger(), 99);
  EXPECT_TRUE(eval("{|| a }").isNil());
}

TEST_F(FastPaths, AssigningAValueThatItsOldValueHolds) {
  Value v = argArray({argArray({N(1), N(2)})});
  v = v.asArray()->items[0];  // the outer array is freed by this very assignment
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.asArray()->items[1].asInteger(), 2);
  Value& self = v;
  v = self;
  EXPECT_EQ(v.asArray()->size(), 2u);
  Value w = argArray({N(3)});
  w = std::move(w.asArray()->items[0]);
  EXPECT_EQ(w.asInteger(), 3);
}

TEST_F(FastPaths, PooledCellsAreFreshAndNeverShared) {
  Symbol* sym = intern("FASTPATHS_CELL");
  size_t before = liveHeapObjects();
  Value kept;
  {
    FrameGuard frame(intern("FASTPATHS_INNER"), nullptr, 0);
    Memvars::declarePrivate(sym, N(7));
    kept = Value::ref(Memvars::cell(sym, false));  // @var outlives its frame
  }
  for (int i = 0; i < 3; ++i) {
    FrameGuard frame(intern("FASTPATHS_INNER"), nullptr, 0);
    Memvars::declarePrivate(sym);
    EXPECT_TRUE(Memvars::get(sym).isNil()) << "a cell from the pool starts empty";
    EXPECT_NE(Memvars::cell(sym, false), kept.asRef()) << "a held cell is not reused";
    Memvars::put(sym, N(i));
  }
  EXPECT_FALSE(Memvars::exists(sym));
  EXPECT_EQ(kept.asRef()->value.asInteger(), 7);
  kept = Value();
  EXPECT_EQ(liveHeapObjects(), before) << "pooled cells are not live objects";
}

TEST_F(FastPaths, EvalOfWhatIsNoBlockAndDeepRecursionRaise) {
  Value error;
  EXPECT_TRUE(catchErrors([] { evalBlock(N(1)); }, &error));
  EXPECT_EQ(ErrorView::of(error).subCode, 1004);
  size_t depth = Vm::get().frames.size();
  // A block that evaluates itself: the call stack's limit ends it with the run time's error.
  Memvars::declarePrivate(intern("B"), macroBlock("{|| Eval( b ) }"));
  EXPECT_TRUE(catchErrors([] { eval("{|| Eval( b ) }"); }, &error));
  EXPECT_EQ(ErrorView::of(error).genCode, EG_LIMIT);
  EXPECT_EQ(Vm::get().frames.size(), depth);
}
