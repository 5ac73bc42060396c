// The compiled code picks a node class for the shape of an operator's operands (a literal, a
// memory variable, a block parameter, anything else) and for the number of a call's arguments.
// Whichever class runs, the answer must be the one the operator gives its operands' values, errors
// and their args included; these tests run each shape against the operator called directly.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using testsupport::N;
using testsupport::S;

namespace {

Value D(double d, int dec) { return Value::number(d, dec); }

// FS_ARGS( ... ): its arguments as an array, so a test sees what a call passed and in what order.
Value argsOf(Args& a) {
  Value out = Value::array(make<Array>());
  for (int i = 1; i <= a.count(); ++i) out.asArray()->items.push_back(a.raw(i));
  return out;
}

class OperandShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    registerFunction("FS_ARGS", argsOf);
    Vm::get().pushFrame(intern("OPERANDSHAPES"), nullptr, 0);
    Memvars::declarePrivate(intern("X"), N(3));
    Memvars::declarePrivate(intern("Y"), D(0.25, 2));
    Memvars::declarePrivate(intern("C"), S("ab"));
  }
  void TearDown() override { Vm::get().popFrame(); }

  // The text as the body of {|p, q| ...}, run with p and q; an error shows as its canonical form.
  static std::string run(const std::string& body, Value p, Value q) {
    Value result, error;
    Value args[] = {p, q};
    if (catchErrors([&] { result = evalBlock(macroBlock("{|p, q| " + body + " }"), args, 2); }, &error))
      return canonicalError(error);
    return canonicalForm(result);
  }
  static std::string direct(Value (*op)(const Value&, const Value&), const Value& a, const Value& b) {
    Value result, error;
    if (catchErrors([&] { result = op(a, b); }, &error)) return canonicalError(error);
    return canonicalForm(result);
  }
};

}  // namespace

TEST_F(OperandShapes, EveryShapeAnswersWhatTheOperatorGivesItsValues) {
  struct Op {
    const char* text;
    Value (*fn)(const Value&, const Value&);
  } ops[] = {{"+", &opAdd}, {"-", &opSub}, {"*", &opMul}, {"%", &opMod}, {"==", &opExactEqual},
             {"<", &opLess}, {">=", &opGreaterEqual}, {"$", &opContains}};
  // Each operand written as a shape, with the value it stands for; "(x)" and "(p)" are parenthesized
  // so that the compiler sees them as evaluated operands of their own.
  struct Shape {
    const char* text;
    Value value;
  };
  // p and q are given as parameters: a number and a string, so that counted and uncounted values
  // both go through every shape.
  for (Value p : {N(7), S("b")}) {
    const Value q = D(2.5, 1);
    Shape shapes[] = {{"x", N(3)}, {"y", D(0.25, 2)}, {"c", S("ab")}, {"p", p}, {"q", q},
                      {"2", N(2)},  {"'b'", S("b")},   {"(x)", N(3)},  {"(p)", p}, {"Abs(-1)", N(1)}};
    for (const Op& op : ops)
      for (const Shape& l : shapes)
        for (const Shape& r : shapes) {
          std::string body = std::string(l.text) + " " + op.text + " " + r.text;
          EXPECT_EQ(run(body, p, q), direct(op.fn, l.value, r.value)) << body << " with p " << canonicalForm(p);
        }
  }
}

TEST_F(OperandShapes, AParameterPassedByReferenceIsReadThroughItsCell) {
  Value cell = Value::ref(make<RefCell>(N(40)));
  EXPECT_EQ(run("p + 2", cell, Value()), "N(        42)");
  EXPECT_EQ(run("p < p + 1", cell, Value()), ".T.");
  cell.asRef()->value = S("a");
  EXPECT_EQ(run("p + 'b'", cell, Value()), "\"ab\"");
}

TEST_F(OperandShapes, AnUndeclaredNameRaisesInEveryPosition) {
  for (const char* body :
       {"fs_none + 1", "fs_none + x", "x + fs_none", "p + fs_none", "(x) + fs_none", "fs_none < (p)"})
    EXPECT_EQ(run(body, N(1), Value()), "E:14 BASE/1003 Variable does not exist [FS_NONE] args=NIL") << body;
}

TEST_F(OperandShapes, CallsPassTheirArgumentsInOrder) {
  EXPECT_EQ(run("FS_Args( x )", Value(), Value()), "{N(         3)}");
  EXPECT_EQ(run("FS_Args( x := 1, x + 1 )", Value(), Value()), "{N(         1), N(         2)}");
  EXPECT_EQ(run("FS_Args( p, c, Len( c ) * 10 )", S("s"), Value()), "{\"s\", \"ab\", N(        20)}");
  EXPECT_EQ(run("FS_Args( 1, 2, 3, 4 )", Value(), Value()),
            "{N(         1), N(         2), N(         3), N(         4)}");
  EXPECT_EQ(run("FS_Args( , 2 )", Value(), Value()), "{NIL, N(         2)}");
  // A parameter passed on with @ arrives as a reference, which the function may write through.
  Value cell = Value::ref(make<RefCell>(N(5)));
  EXPECT_EQ(run("Len( FS_Args( 1, @p ) )", cell, Value()), "N(         2)");
}

TEST_F(OperandShapes, AnArgumentThatFailsLetsGoOfTheOnesBeforeIt) {
  Value c = Memvars::get(intern("C"));
  const uint32_t held = c.stringRep()->refs;
  for (const char* body : {"FS_Args( c, fs_none )", "FS_Args( c, c, fs_none )", "FS_Args( c, 1 + 'a', c )"}) {
    EXPECT_NE(run(body, Value(), Value()).rfind("E:", 0), std::string::npos) << body;
    EXPECT_EQ(c.stringRep()->refs, held) << body;
  }
  // An unknown function raises with the arguments it was given.
  EXPECT_EQ(run("FS_Unknown( c, 2 )", Value(), Value()), "E:12 BASE/1001 Undefined function [FS_UNKNOWN] args=2");
  EXPECT_EQ(c.stringRep()->refs, held);
}

TEST_F(OperandShapes, IncrementsAndDecrementsOfANameAgreeWithTheOperators) {
  Value values[] = {N(1), N(INT64_MAX), N(INT64_MIN), D(1.5, 1), Value::date(2460000), S("a"), Value()};
  for (const Value& v : values)
    for (bool inc : {true, false}) {
      Value expect, error;
      bool fails = catchErrors([&] { expect = inc ? opInc(v) : opDec(v); }, &error);
      std::string now = fails ? canonicalError(error) : canonicalForm(expect);
      std::string op = inc ? "++" : "--";
      // In the middle of a list x++ runs for its effect alone; as a value it answers the old value.
      Memvars::put(intern("X"), v);
      EXPECT_EQ(run("x" + op + ", x", Value(), Value()), now) << canonicalForm(v) << op;
      Memvars::put(intern("X"), v);
      EXPECT_EQ(run("x" + op, Value(), Value()), fails ? now : canonicalForm(v)) << canonicalForm(v) << op;
      Memvars::put(intern("X"), v);
      EXPECT_EQ(run(op + "x", Value(), Value()), now) << canonicalForm(v) << op;
    }
}

TEST_F(OperandShapes, AssigningToAMessageTakesTheReceiverBeforeTheValue) {
  EXPECT_EQ(run("e := ErrorNew(), (x := 1, e):Cargo := x + 1, e:Cargo", Value(), Value()), "N(         2)");
  EXPECT_EQ(run("e := ErrorNew(), FS_Args( e:Cargo := 'v' )", Value(), Value()), "{\"v\"}");
  EXPECT_EQ(run("e := ErrorNew(), m := 'Cargo', e:&m := 9, e:Cargo", Value(), Value()), "N(         9)");
  // A receiver that is no object fails as the setter message sent to it fails.
  EXPECT_EQ(run("p:Cargo := 1", N(4), Value()), run("p:_Cargo( 1 )", N(4), Value()));
}
