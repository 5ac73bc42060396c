// The call-stack, control-transfer and value-question functions, called by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// A native function that answers what `probe` computes from inside it, for the stack functions.
std::function<Value()> g_probe;
// Runs the probe while the frame of the registered function is on the stack, so the stack
// functions it calls describe that frame.
Value probeFunction(Args&) { return g_probe(); }
// Stores the probe before the call, because probeFunction finds it through g_probe. The name given
// here is what PROCNAME reports inside the probe.
Value callProbe(const char* name, std::vector<Value> args, std::function<Value()> probe) {
  g_probe = std::move(probe);
  registerFunction(name, probeFunction);
  return callFunction(name, std::move(args));
}

}  // namespace

TEST(Calls, StackFunctionsDescribeTheCaller) {
  // The third argument is NIL and still counts, so PCOUNT must answer 3 and HB_APARAMS must hold
  // three items.
  Value seen = callProbe("CALLS_OUTER", {N(1), S("x"), Value()}, [] {
    // Writes a known line into the top frame, which is that of CALLS_OUTER here, so that PROCLINE
    // has 42 to report.
    Vm::get().top().line = 42;
    // Each entry is itself a call, yet level 0 means the function that makes the call. PROCNAME
    // without arguments must therefore agree with PROCNAME( 0 ).
    return argArray({call("PCOUNT"), call("PROCNAME"), call("PROCNAME", {N(0)}), call("PROCLINE"),
                     call("HB_APARAMS"), call("PROCNAME", {N(99)}), call("PROCLINE", {N(99)})});
  });
  const auto& r = seen.asArray()->items;
  EXPECT_EQ(r[0].asInteger(), 3);
  EXPECT_EQ(r[1].asString(), "CALLS_OUTER");
  EXPECT_EQ(r[2].asString(), "CALLS_OUTER");
  EXPECT_EQ(r[3].asInteger(), 42);
  ASSERT_EQ(r[4].asArray()->size(), 3u);
  EXPECT_EQ(r[4].asArray()->items[1].asString(), "x");
  EXPECT_EQ(r[5].asString(), "");
  EXPECT_EQ(r[6].asInteger(), 0);
}

TEST(Calls, ProcNameMarksBlocksAndLevelsGoDown) {
  Value names = callProbe("CALLS_MAKER", {}, [] {
    // The block is made inside CALLS_MAKER but run by EVAL. Its own level carries the maker's name
    // with a "(b)" prefix, while level 1 is whoever evaluated it, EVAL.
    Value b = nativeBlock([](Args&) { return argArray({call("PROCNAME"), call("PROCNAME", {N(1)})}); });
    return call("EVAL", {b});
  });
  EXPECT_EQ(names.asArray()->items[0].asString(), "(b)CALLS_MAKER");
  EXPECT_EQ(names.asArray()->items[1].asString(), "EVAL");
}

TEST(Calls, EvalPassesArgumentsAndRejectsNonBlocks) {
  // Arguments count from 1 and the block itself is not among them, so a[1] is "A". The surplus "B"
  // does no harm.
  Value first = nativeBlock([](Args& a) { return a[1]; }, 1);
  EXPECT_EQ(call("EVAL", {first, S("A"), S("B")}).asString(), "A");
  Value count = nativeBlock([](Args& a) { return Value::integer(a.count()); });
  EXPECT_EQ(call("EVAL", {count, N(1), N(2)}).asInteger(), 2);
  // An argument passed with @ stays a reference.
  Value cell = Value::ref(make<RefCell>(N(1)));
  Value assign = nativeBlock([](Args& a) {
    // Writes through the reference instead of replacing the argument, so the caller's cell changes
    // from 1 to 5.
    a.setRef(1, Value::integer(5));
    return Value();
  });
  call("EVAL", {assign, cell});
  EXPECT_EQ(cell.asRef()->value.asInteger(), 5);
  for (Value notABlock : {Value(), N(1)}) {
    Value error;
    // ASSERT, not EXPECT, because ErrorView::of below needs an error that was really caught.
    ASSERT_TRUE(catchErrors([&] { call("EVAL", {notABlock}); }, &error));
    ErrorView e = ErrorView::of(error);
    EXPECT_EQ(e.genCode, EG_NOMETHOD);
    EXPECT_EQ(e.subCode, 1004);
    EXPECT_EQ(e.operation, "EVAL");
    // EVAL was given nothing besides the bad value, so the error carries that one value as its
    // argument list.
    EXPECT_EQ(e.args.asArray()->size(), 1u);
  }
}

TEST(Calls, BreakCarriesItsValueToTheSequence) {
  Value recovered;
  // A sequence left by BREAK answers false and hands the broken value out through its second
  // argument.
  EXPECT_FALSE(sequence([] { call("BREAK", {S("why")}); }, &recovered));
  EXPECT_EQ(recovered.asString(), "why");
  // Quitting leaves the call as a C++ exception of its own type, which is not the way BREAK's
  // value is delivered above.
  EXPECT_THROW(call("__QUIT"), QuitException);
}

TEST(Calls, ErrorBlockSwapsAndAnswersThePrevious) {
  Value mine = nativeBlock([](Args&) { return Value::integer(123); }, 1);
  // Without an argument the function only reads the current block. It is kept so that the test can
  // put it back.
  Value original = call("ERRORBLOCK");
  EXPECT_TRUE(call("ERRORBLOCK", {mine}).sameReference(original));
  // raiseSubst answers what the error block returns, so 123 shows that the new block is really in
  // force and not just stored.
  EXPECT_EQ(raiseSubst(EG_ARG, 1, "X", Value()).asInteger(), 123);
  EXPECT_TRUE(call("ERRORBLOCK", {original}).sameReference(mine));
  EXPECT_TRUE(call("ERRORBLOCK", {N(1)}).sameReference(original));  // a non-block changes nothing
}

TEST(Calls, ErrorNewHasTheDefaultsOfAFreshError) {
  Value e = call("ERRORNEW");
  ASSERT_TRUE(e.isObject());
  ErrorView v = ErrorView::of(e);
  EXPECT_EQ(v.genCode, 0);
  EXPECT_EQ(v.subCode, 0);
  EXPECT_EQ(v.severity, ES_ERROR);
  EXPECT_EQ(v.subSystem, "");
  EXPECT_EQ(v.description, "");
  EXPECT_TRUE(v.args.isNil());
  EXPECT_FALSE(getData(e, "CANRETRY").asLogical());
  // Arguments are not looked at: the members are assigned afterwards.
  Value given = call("ERRORNEW", {S("APP"), N(EG_OPEN), N(7), S("OPEN"), S("text"), argArray({N(1)})});
  v = ErrorView::of(given);
  // Joins four members into one comparison. "/0/0/" means an empty subsystem, codes 0 and 0 and an
  // empty operation, although APP, EG_OPEN, 7 and OPEN were passed.
  EXPECT_EQ(v.subSystem + "/" + std::to_string(v.genCode) + "/" + std::to_string(v.subCode) + "/" + v.operation,
            "/0/0/");
  EXPECT_EQ(v.description, "");
  EXPECT_TRUE(v.args.isNil());
}

TEST(Calls, ErrorLevelAndNetErrAnswerThePreviousSetting) {
  // The error level belongs to the Vm and outlives this test, so it is saved here and set back by
  // the second call.
  int saved = Vm::get().errorLevel;
  call("ERRORLEVEL", {N(3)});
  EXPECT_EQ(call("ERRORLEVEL", {N(saved)}).asInteger(), 3);
  EXPECT_EQ(Vm::get().errorLevel, saved);
  call("NETERR", {L(true)});
  // One call does two things: it answers the true set just before and clears the flag, which the
  // next line confirms.
  EXPECT_TRUE(call("NETERR", {L(false)}).asLogical());
  EXPECT_FALSE(netErrFlag());
}

TEST(Calls, IIfChoosesByTheCondition) {
  // Both values are computed before a call by name starts, so this covers which one is answered,
  // not which one is evaluated.
  EXPECT_EQ(call("IIF", {L(true), S("y"), S("n")}).asString(), "y");
  EXPECT_EQ(call("IIF", {L(false), S("y"), S("n")}).asString(), "n");
}

TEST(Calls, ValTypeAndEmptyForEveryKind) {
  // Holds a single NIL: EMPTY looks at the number of elements, not at what they contain.
  Value nonEmptyArray = argArray({Value()});
  Value object = call("ERRORNEW");
  Value blk = nativeBlock([](Args&) { return Value(); });
  // Only its address is used, as a pointer that is not null.
  int somewhere = 0;
  // Pairs an empty and a non-empty value where a type has both. Text of blanks, tabs and line ends
  // counts as empty, but a NUL character does not. A timestamp needs both parts to be 0.
  struct Case {
    Value v;
    const char* type;
    bool empty;
  } cases[] = {
      {Value(), "U", true},
      {L(false), "L", true},
      {L(true), "L", false},
      {N(0), "N", true},
      {Value::number(0.0, 2), "N", true},
      {Value::number(-0.01, 2), "N", false},
      {S(""), "C", true},
      {S(" \t\r\n"), "C", true},
      {S(" x "), "C", false},
      {Value::string(std::string_view("\0", 1)), "C", false},
      {Value::date(0), "D", true},
      {Value::date(2460000), "D", false},
      {Value::timestamp(0, 0), "T", true},
      {Value::timestamp(0, 1), "T", false},
      {argArray({}), "A", true},
      {nonEmptyArray, "A", false},
      {call("HB_HASH"), "H", true},
      {call("HB_HASH", {N(1), N(2)}), "H", false},
      {blk, "B", false},
      {object, "O", false},
      {Value::pointer(nullptr), "P", true},
      {Value::pointer(&somewhere), "P", false},
      {Value::symbol(intern("X")), "S", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(call("VALTYPE", {c.v}).asString(), c.type);
    EXPECT_EQ(call("EMPTY", {c.v}).asLogical(), c.empty) << c.type << " " << call("HB_VALTOEXP", {c.v}).asString();
  }
  // A missing argument gives the same "U" as NIL.
  EXPECT_EQ(call("VALTYPE").asString(), "U");
}

TEST(Calls, TypePredicates) {
  Value blk = nativeBlock([](Args&) { return Value(); });
  // The refused value is often a near miss. HB_ISDATE refuses a timestamp while HB_ISDATETIME
  // accepts a plain date, and HB_ISNULL wants a length of 0, so neither a blank nor NIL passes.
  struct Case {
    const char* fn;
    Value yes, no;
  } cases[] = {
      {"HB_ISNIL", Value(), L(false)},
      {"HB_ISLOGICAL", L(false), Value()},
      {"HB_ISNUMERIC", Value::number(1.5, 1), S("1")},
      {"HB_ISSTRING", S(""), N(1)},
      {"HB_ISCHAR", S("x"), Value()},
      {"HB_ISDATE", Value::date(1), Value::timestamp(1, 0)},
      {"HB_ISTIMESTAMP", Value::timestamp(1, 0), Value::date(1)},
      {"HB_ISDATETIME", Value::date(1), S("")},
      {"HB_ISARRAY", argArray({}), call("ERRORNEW")},
      {"HB_ISHASH", call("HB_HASH"), argArray({})},
      {"HB_ISHASHKEY", S("k"), L(true)},
      {"HB_ISBLOCK", blk, Value()},
      {"HB_ISOBJECT", call("ERRORNEW"), argArray({})},
      {"HB_ISPOINTER", Value::pointer(nullptr), N(0)},
      {"HB_ISSYMBOL", Value::symbol(intern("X")), S("X")},
      {"HB_ISEVALITEM", blk, S("{||1}")},
      {"HB_ISNULL", S(""), S(" ")},
      {"HB_ISNULL", argArray({}), Value()},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(call(c.fn, {c.yes}).asLogical()) << c.fn;
    EXPECT_FALSE(call(c.fn, {c.no}).asLogical()) << c.fn;
  }
  EXPECT_FALSE(call("HB_ISMEMO", {S("x")}).asLogical());
  // The mixed case is deliberate: function names are found whatever their case.
  EXPECT_TRUE(call("HB_ISFUNCTION", {S("aScan")}).asLogical());
  EXPECT_FALSE(call("HB_ISFUNCTION", {S("NO_SUCH_FUNCTION_HERE")}).asLogical());
}

TEST(Calls, GcAllFreesCycles) {
  // Cycles left over from earlier work are cleared first, or HB_GCALL would free them too and the
  // final count would fall below the baseline.
  collectGarbage();
  size_t before = liveHeapObjects();
  {
    Value a = argArray({});
    a.asArray()->items.push_back(a);
  }
  EXPECT_EQ(liveHeapObjects(), before + 1);  // the cycle holds itself
  EXPECT_TRUE(call("HB_GCALL").isNil());
  EXPECT_EQ(liveHeapObjects(), before);
}

TEST(Calls, DefaultsFollowTheTypeOfTheDefault) {
  Value cell = Value::ref(newCell(Value()));
  // The first argument must be a reference, since HB_DEFAULT stores its result there. The array is
  // reused, and only the default in refs[1] changes between calls.
  Value refs[] = {cell, N(5)};
  callFunction(intern("HB_DEFAULT"), refs, 2);
  EXPECT_EQ(cell.deref().asInteger(), 5);  // NIL takes the default
  refs[1] = S("x");
  callFunction(intern("HB_DEFAULT"), refs, 2);
  EXPECT_EQ(text(cell.deref()), "x");  // a number is not text: replaced
  refs[1] = S("y");
  callFunction(intern("HB_DEFAULT"), refs, 2);
  EXPECT_EQ(text(cell.deref()), "x");  // same type: kept
  // This variant takes plain values and answers the chosen one: 1 has the type of the default and
  // stays, "a" does not and gives 2.
  EXPECT_EQ(call("HB_DEFAULTVALUE", {N(1), N(2)}).asInteger(), 1);
  EXPECT_EQ(call("HB_DEFAULTVALUE", {S("a"), N(2)}).asInteger(), 2);
}

TEST(Calls, ExecFromArrayAndDoCallWhatTheyAreGiven) {
  // The callable comes either first in a single array or separately with its arguments. With an
  // object, the name that follows is sent as a message.
  EXPECT_EQ(macroEval("hb_ExecFromArray( { 'Len', 'abc' } )").asInteger(), 3);
  EXPECT_EQ(macroEval("hb_ExecFromArray( 'Max', { 4, 9 } )").asInteger(), 9);
  EXPECT_EQ(macroEval("hb_ExecFromArray( {| a, b | a - b }, { 9, 4 } )").asInteger(), 5);
  EXPECT_EQ(text(macroEval("hb_ExecFromArray( ErrorNew(), 'ClassName' )")), "ERROR");
  EXPECT_EQ(text(macroEval("hb_ExecFromArray( { ErrorNew(), 'ClassName' } )")), "ERROR");
  EXPECT_EQ(macroEval("Do( 'Len', 'abcd' )").asInteger(), 4);
  EXPECT_EQ(macroEval("Do( {| x | x * 3 }, 3 )").asInteger(), 9);
  // A value that names nothing callable is an argument error, substituted by the error block.
  Value previous = setErrorBlock(macroEval("{| e | e:genCode }"));
  // The 1 is the error's genCode answered by the block, not the argument coming back: the empty
  // array below gives 1 as well.
  EXPECT_EQ(macroEval("Do( 1 )").asInteger(), 1);
  EXPECT_EQ(macroEval("hb_ExecFromArray( {} )").asInteger(), 1);
  setErrorBlock(previous);
}
