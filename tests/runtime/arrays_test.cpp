// The array functions, called by name as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// The returned Value is a handle: tests keep it, pass it to a function by name, and then see
// through it what the function did to the array in place.
Value arr(std::initializer_list<Value> items) { return argArray(items); }

// A compact picture of a value for comparisons: {1, NIL, "a", {2}}.
std::string show(const Value& v) {
  // Integers and doubles print differently (3 against 2.500000), so an expected text pins the type
  // as well as the value. Nested arrays recurse, so an array that holds itself must not be passed
  // here.
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asLogical() ? ".T." : ".F.";
    case Type::Integer: return std::to_string(v.asInteger());
    case Type::Double: return std::to_string(v.asDouble());
    case Type::String: return "\"" + std::string(v.asString()) + "\"";
    case Type::Date: return "D" + std::to_string(v.julian());
    case Type::Array: {
      std::string s = "{";
      for (size_t i = 0; i < v.asArray()->size(); ++i) s += (i ? ", " : "") + show(v.asArray()->items[i]);
      return s + "}";
    }
    case Type::Hash: return "H" + std::to_string(v.asHash()->size());
    case Type::Block: return "B";
    case Type::Object: return "O";
    default: return "?";
  }
}

// Runs a call that must raise; answers "genCode subSystem/subCode [operation] args=n|NIL".
std::string errorOf(const char* fn, std::vector<Value> args) {
  // A false answer from catchErrors means the call went through, which becomes "no error" and
  // fails a comparison with an expected error text.
  Value error;
  if (!catchErrors([&] { call(fn, args); }, &error)) return "no error";
  ErrorView e = ErrorView::of(error);
  // A call without arguments is told apart from one with some: its error carries no argument
  // array, which prints as NIL and not as 0.
  std::string n = e.args.isArray() ? std::to_string(e.args.asArray()->size()) : "NIL";
  return std::to_string(e.genCode) + " " + e.subSystem + "/" + std::to_string(e.subCode) + " [" + e.operation +
         "] args=" + n;
}

// Used wherever a test needs a value of type Object to pass in place of an array.
Value errorObject() { return call("ERRORNEW"); }

// An object's instance variables as text, to see that an array function left them alone.
std::string slots(const Value& object) {
  // Reads the instance variables straight from the object's storage, so a before and after pair
  // shows a write by an array function even when the function's answer looks right.
  std::string s;
  for (const Value& v : object.asObject()->data) s += show(v) + ";";
  return s;
}

// A block made in C++: what a script's {|x, n| ...} gives.
Value block(std::function<Value(Args&)> fn) { return nativeBlock(std::move(fn), 2); }

}  // namespace

TEST(Arrays, ArrayBuildsNestedDimensions) {
  EXPECT_EQ(show(call("ARRAY", {N(2), N(3)})), "{{NIL, NIL, NIL}, {NIL, NIL, NIL}}");
  // The first dimension is the outermost. A 0 ends the nesting: one row is built, it is empty, and
  // the 2 behind it has no element to apply to.
  EXPECT_EQ(show(call("ARRAY", {N(1), N(0), N(2)})), "{{}}");
  EXPECT_EQ(show(call("ARRAY", {N(0), N(3), N(2)})), "{}");
  EXPECT_EQ(show(call("ARRAY", {Value::number(2.9, 1)})), "{NIL, NIL}");  // truncated
  EXPECT_TRUE(call("ARRAY").isNil());
  // The "A" stands behind a 0 and would not be reached while building, yet the answer is NIL, so
  // the types of the dimensions are checked before anything is built.
  EXPECT_TRUE(call("ARRAY", {N(1), N(0), S("A")}).isNil());
  // Each nested array is an array of its own, not one shared row.
  Value grid = call("ARRAY", {N(2), N(2)});
  EXPECT_FALSE(grid.asArray()->items[0].sameReference(grid.asArray()->items[1]));
}

TEST(Arrays, ArrayRejectsNegativeAndOversizedDimensions) {
  EXPECT_EQ(errorOf("ARRAY", {N(-1)}), "2 BASE/1131 [array dimension] args=1");
  // As with the types, a negative size counts even behind a 0 that would keep it from being used.
  EXPECT_EQ(errorOf("ARRAY", {N(1), N(0), N(-10)}), "2 BASE/1131 [array dimension] args=3");
  // Each dimension is modest; their product is not, and nothing is built.
  EXPECT_EQ(errorOf("ARRAY", {N(100000), N(100000)}), "2 BASE/1131 [array dimension] args=2");
  // 1e300 fits no 64-bit integer, and converting such a double is undefined in C++, so the range
  // has to be checked while the value is still a double.
  EXPECT_EQ(errorOf("ARRAY", {Value::number(1e300, 0)}), "2 BASE/1131 [array dimension] args=1");
}

TEST(Arrays, AAddAppendsAndAnswersTheValue) {
  Value a = arr({N(1)});
  // The answer is the added value, not the array; the growth shows in the array itself on the next
  // line.
  EXPECT_EQ(show(call("AADD", {a, S("x")})), "\"x\"");
  EXPECT_EQ(show(a), "{1, \"x\"}");
  EXPECT_EQ(errorOf("AADD", {Value(), Value()}), "1 BASE/1123 [AADD] args=2");
  // An object is accepted but its instance variables are not touched.
  Value e = errorObject();
  std::string before = slots(e);
  EXPECT_EQ(show(call("AADD", {e, S("A")})), "\"A\"");
  EXPECT_EQ(slots(e), before);
}

TEST(Arrays, ASizeGrowsShrinksAndChecksItsArguments) {
  // A negative size counts as 0, growth fills with NIL, and shrinking drops elements from the end.
  struct Case {
    Value array;
    Value size;
    const char* expected;
  } cases[] = {
      {arr({N(1), N(2)}), N(1), "{1}"},
      {arr({}), N(2), "{NIL, NIL}"},
      {arr({N(1)}), N(-1), "{}"},
      {arr({N(1), S("a")}), N(0), "{}"},
  };
  for (auto& c : cases) {
    Value r = call("ASIZE", {c.array, c.size});
    // The array is resized in place and handed back, so other holders of the same array see the
    // new length.
    EXPECT_TRUE(r.sameReference(c.array));
    EXPECT_EQ(show(c.array), c.expected);
  }
  EXPECT_EQ(errorOf("ASIZE", {}), "1 BASE/2023 [ASIZE] args=NIL");
  EXPECT_EQ(errorOf("ASIZE", {arr({})}), "1 BASE/2023 [ASIZE] args=1");
  EXPECT_EQ(errorOf("ASIZE", {Value(), N(1)}), "1 BASE/2023 [ASIZE] args=2");
  // The size is refused with an ordinary argument error before memory for 1e15 elements is
  // requested.
  EXPECT_EQ(errorOf("ASIZE", {arr({}), Value::number(1e15, 0)}), "1 BASE/2023 [ASIZE] args=2");
  Value e = errorObject();
  std::string before = slots(e);
  // An object comes back as if the call had worked, although a size of 0 would have emptied an
  // array.
  EXPECT_TRUE(call("ASIZE", {e, N(0)}).sameReference(e));
  EXPECT_EQ(slots(e), before);
}

TEST(Arrays, AInsAndADelShiftWithinTheLength) {
  // Both plain functions keep the length at 3. AINS at 2 moves 2 up and drops the 3 off the end;
  // ADEL at 2 moves 3 down and leaves NIL in the last place. The HB_ forms add a value to insert
  // and a flag that lets the length change: HB_ADEL at 1 with .T. leaves two elements.
  struct Case {
    const char* fn;
    std::vector<Value> extra;
    const char* expected;
  } cases[] = {
      {"AINS", {N(2)}, "{1, NIL, 2}"},
      {"AINS", {}, "{NIL, 1, 2}"},        // missing position: the first
      {"AINS", {N(0)}, "{NIL, 1, 2}"},    // 0 counts as the first as well
      {"AINS", {Value()}, "{NIL, 1, 2}"},
      {"AINS", {N(-1)}, "{1, 2, 3}"},     // outside: nothing happens
      {"AINS", {N(4)}, "{1, 2, 3}"},
      {"ADEL", {N(2)}, "{1, 3, NIL}"},
      {"ADEL", {}, "{2, 3, NIL}"},
      {"ADEL", {N(3)}, "{1, 2, NIL}"},
      {"ADEL", {N(-1)}, "{1, 2, 3}"},
      {"ADEL", {N(100)}, "{1, 2, 3}"},
      {"HB_AINS", {N(2), S("x")}, "{1, \"x\", 2}"},
      {"HB_AINS", {N(4), S("x"), L(true)}, "{1, 2, 3, \"x\"}"},  // growing: one past the end
      {"HB_AINS", {N(4), S("x"), L(false)}, "{1, 2, 3}"},
      {"HB_ADEL", {N(1), L(true)}, "{2, 3}"},
      {"HB_ADEL", {N(1)}, "{2, 3, NIL}"},
  };
  for (auto& c : cases) {
    // The calls change the array in place, so each case starts from a new one.
    Value a = arr({N(1), N(2), N(3)});
    std::vector<Value> args{a};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_TRUE(call(c.fn, args).sameReference(a)) << c.fn;
    EXPECT_EQ(show(a), c.expected) << c.fn << " with " << c.extra.size() << " more arguments";
  }
  // A first argument that is neither array nor object gives NIL here, where ASIZE and AADD raise
  // an error.
  EXPECT_TRUE(call("AINS", {Value()}).isNil());
  EXPECT_TRUE(call("ADEL", {S("abc"), N(1)}).isNil());
  Value e = errorObject();
  std::string before = slots(e);
  EXPECT_TRUE(call("ADEL", {e, N(1)}).sameReference(e));
  EXPECT_TRUE(call("AINS", {e, N(1)}).sameReference(e));
  EXPECT_EQ(slots(e), before);
}

TEST(Arrays, AFillHonoursStartAndCount) {
  // The range is start and count, not start and end: {2, 2} fills positions 2 and 3, giving {1, 0,
  // 0, 4}.
  struct Case {
    std::vector<Value> range;
    const char* expected;
  } cases[] = {
      {{}, "{0, 0, 0, 0}"},
      {{N(2)}, "{1, 0, 0, 0}"},
      {{N(2), N(2)}, "{1, 0, 0, 4}"},
      {{N(0), N(1)}, "{0, 2, 3, 4}"},   // a start below 1 is 1
      {{N(5)}, "{1, 2, 3, 4}"},         // past the end: nothing
      {{N(1), N(0)}, "{1, 2, 3, 4}"},   // a zero count: nothing
      {{N(3), N(99)}, "{1, 2, 0, 0}"},  // the count stops at the end
  };
  for (auto& c : cases) {
    Value a = arr({N(1), N(2), N(3), N(4)});
    // The fill value 0 does not occur among 1 to 4, so a touched position can be told from an
    // untouched one.
    std::vector<Value> args{a, N(0)};
    args.insert(args.end(), c.range.begin(), c.range.end());
    EXPECT_TRUE(call("AFILL", args).sameReference(a));
    EXPECT_EQ(show(a), c.expected);
  }
  EXPECT_EQ(errorOf("AFILL", {}), "1 BASE/6004 [AFILL] args=NIL");
  EXPECT_EQ(errorOf("AFILL", {Value()}), "1 BASE/6004 [AFILL] args=1");
  Value e = errorObject();
  std::string before = slots(e);
  EXPECT_TRUE(call("AFILL", {e, N(1)}).sameReference(e));
  EXPECT_EQ(slots(e), before);
}

TEST(Arrays, ACopyCopiesIntoTheTargetWithoutGrowingIt) {
  // The target keeps its length of 3. With start 1, count 3 and target position 3 there is room
  // for one element, so just the 1 arrives. A start past the source or a target position past the
  // target copies nothing.
  struct Case {
    std::vector<Value> range;  // nStart, nCount, nTargetPos
    const char* expected;
  } cases[] = {
      {{}, "{1, 2, 3}"},
      {{N(2)}, "{2, 3, 0}"},
      {{N(1), N(2), N(2)}, "{0, 1, 2}"},
      {{N(1), N(3), N(3)}, "{0, 0, 1}"},  // only what fits
      {{N(4)}, "{0, 0, 0}"},
      {{N(1), N(3), N(4)}, "{0, 0, 0}"},
  };
  for (auto& c : cases) {
    Value src = arr({N(1), N(2), N(3)});
    Value dst = arr({N(0), N(0), N(0)});
    std::vector<Value> args{src, dst};
    args.insert(args.end(), c.range.begin(), c.range.end());
    // The answer is the target, not the source.
    EXPECT_TRUE(call("ACOPY", args).sameReference(dst));
    EXPECT_EQ(show(dst), c.expected);
  }
  // Overlapping ranges of one array copy as if through a buffer.
  Value a = arr({N(1), N(2), N(3), N(4)});
  // Positions 1 to 3 go to 2 to 4. A plain forward loop would read back what it had just written
  // and end with {1, 1, 1, 1}.
  call("ACOPY", {a, a, N(1), N(3), N(2)});
  EXPECT_EQ(show(a), "{1, 1, 2, 3}");
  EXPECT_TRUE(call("ACOPY", {arr({}), S("C")}).isNil());
  EXPECT_TRUE(call("ACOPY", {S("C"), arr({})}).isNil());
  Value e = errorObject();
  EXPECT_TRUE(call("ACOPY", {arr({N(1)}), e}).sameReference(e));
}

TEST(Arrays, ACloneCopiesNestedArraysAndKeepsSharedStructure) {
  // The same row is put in twice below, so the copy must show one new row in both places, not two
  // separate ones.
  Value inner = arr({N(1)});
  Value obj = errorObject();
  Value h = call("HB_HASH", {S("k"), arr({N(2)})});
  Value a = arr({inner, inner, obj, h});
  // With this cycle a plain recursive copy would not end; the clone has to remember which arrays
  // it has already copied.
  a.asArray()->items.push_back(a);  // holds itself
  Value c = call("ACLONE", {a});
  const auto& items = c.asArray()->items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_FALSE(items[0].sameReference(inner));
  EXPECT_TRUE(items[0].sameReference(items[1]));  // one copy of the shared row
  EXPECT_TRUE(items[2].sameReference(obj));       // objects are shared
  EXPECT_FALSE(items[3].sameReference(h));        // hashes are copied
  // The copy goes through the hash as well: the array stored under "k" is a new one too.
  EXPECT_FALSE(items[3].asHash()->at(0).second.sameReference(h.asHash()->at(0).second));
  EXPECT_TRUE(items[4].sameReference(c));         // the cycle points at the copy
  // Changing the original row after the copy proves that the two no longer share elements.
  inner.asArray()->items[0] = N(9);
  EXPECT_EQ(show(items[0]), "{1}");
  EXPECT_TRUE(call("ACLONE", {obj}).isNil());
  EXPECT_TRUE(call("ACLONE").isNil());
  // Each array holds a reference to itself, so both are emptied by hand to break the cycles before
  // the handles go out of scope.
  a.asArray()->items.clear();
  c.asArray()->items.clear();
}

TEST(Arrays, ACloneOfDeepNestingNeedsNoRecursion) {
  Value root = arr({});
  Value at = root;
  // Each round hangs a new empty array into the current one and steps down, so root ends up with
  // 200000 arrays nested below it.
  for (int i = 0; i < 200000; ++i) {
    Value next = arr({});
    at.asArray()->items.push_back(next);
    at = next;
  }
  Value c = call("ACLONE", {root});
  int depth = 0;
  // The element is copied into a Value of its own before v lets go of the array that contains it.
  for (Value v = c; !v.asArray()->items.empty(); v = Value(v.asArray()->items[0])) ++depth;
  EXPECT_EQ(depth, 200000);
  // Unlink iteratively: dropping a 200000-deep chain at once would recurse in the destructors.
  for (Value* chain : {&root, &c}) {
    // Moving the handle to v and setting the original to NIL leaves v as the way into the chain.
    // The loop then takes hold of the child, empties the parent and steps down, so a released
    // array has no chain left below it.
    Value v = *chain;
    *chain = Value();
    while (!v.asArray()->items.empty()) {
      Value next = v.asArray()->items[0];
      v.asArray()->items.clear();
      v = next;
    }
  }
}

TEST(Arrays, ATailAnswersTheLastElementOrNil) {
  EXPECT_EQ(show(call("ATAIL", {arr({N(1), N(2)})})), "2");
  // An empty array has no last element and answers NIL, the same as values that are not arrays.
  for (Value v : {Value(), arr({}), S(""), errorObject()}) EXPECT_TRUE(call("ATAIL", {v}).isNil());
}

TEST(Arrays, AScanComparesWithEqualsAndBlocks) {
  Value a = arr({N(1), S("abc"), L(true), Value(), S("ab"), N(2)});
  struct Case {
    Value wanted;
    int64_t expected;
  } cases[] = {
      {N(2), 6},      {Value::number(1.0, 1), 1}, {S("ab"), 2},  // "abc" = "ab" with SET EXACT OFF
      {L(true), 3},   {Value(), 4},               {S("x"), 0},   {L(false), 0},
  };
  // Answers are 1-based positions and 0 means not found. The double 1.0 finds the integer 1, and
  // .F. does not match the NIL at position 4.
  for (auto& c : cases) EXPECT_EQ(call("ASCAN", {a, c.wanted}).asInteger(), c.expected) << show(c.wanted);
  EXPECT_EQ(call("HB_ASCAN", {a, S("ab"), Value(), Value(), L(true)}).asInteger(), 5);  // lExact: ==
  {
    // The guard sits in a scope of its own so that its lifetime ends before the searches below.
    SettingGuard exact(_SET_EXACT, L(true));
    EXPECT_EQ(call("ASCAN", {a, S("ab")}).asInteger(), 5);
  }
  // start and count bound the search
  EXPECT_EQ(call("ASCAN", {a, N(1), N(2)}).asInteger(), 0);
  EXPECT_EQ(call("ASCAN", {a, N(2), N(1), N(5)}).asInteger(), 0);
  // The answer counts from the beginning of the array, not from the start of the search.
  EXPECT_EQ(call("ASCAN", {a, N(2), N(6), N(1)}).asInteger(), 6);
  // A block gets element and position; only a logical .T. is a hit.
  Value seen = arr({});
  Value b = block([&seen](Args& x) {
    call("AADD", {seen, x[2]});
    // For elements that are not strings the block answers NIL, which is no hit; "abc" gives .F.
    // and "ab" at 5 gives .T. The search ends there, so position 6 is not logged.
    return x[1].isString() ? Value::logical(x[1].length() == 2) : Value();
  });
  EXPECT_EQ(call("ASCAN", {a, b}).asInteger(), 5);
  EXPECT_EQ(show(seen), "{1, 2, 3, 4, 5}");
  // Arrays match only themselves.
  Value inner = arr({});
  // The first element is an empty array too, so comparing by content would answer 1.
  EXPECT_EQ(call("ASCAN", {arr({arr({}), inner}), inner}).asInteger(), 2);
  for (Value v : {Value(), S("A"), errorObject()}) EXPECT_EQ(call("ASCAN", {v, S("A")}).asInteger(), 0);
}

TEST(Arrays, HbRAScanSearchesBackwards) {
  Value a = arr({N(1), N(2), N(1), N(2)});
  // The search runs from the end, but the answer is still a position from the front: the 1 at
  // position 3 is met before the one at 1. A start of 2 skips it and finds position 1.
  EXPECT_EQ(call("HB_RASCAN", {a, N(1)}).asInteger(), 3);
  EXPECT_EQ(call("HB_RASCAN", {a, N(1), N(2)}).asInteger(), 1);
  // Start 4 and count 1 look at position 4 alone, which holds a 2.
  EXPECT_EQ(call("HB_RASCAN", {a, N(1), N(4), N(1)}).asInteger(), 0);
  EXPECT_EQ(call("HB_RASCAN", {a, N(9)}).asInteger(), 0);
}

TEST(Arrays, AScanSurvivesABlockThatShrinksTheArray) {
  Value a = arr({N(1), N(2), N(3), N(4)});
  Value b = block([&a](Args&) {
    // The length falls to 3 in the first call and to 2 in the second, so there is no position 3
    // left to visit. A length read once at the start would lead past the end.
    a.asArray()->items.pop_back();
    return Value::logical(false);
  });
  EXPECT_EQ(call("ASCAN", {a, b}).asInteger(), 0);
  EXPECT_EQ(a.asArray()->size(), 2u);
}

TEST(Arrays, AEvalPassesElementAndPosition) {
  Value a = arr({S("a"), S("b"), S("c")});
  Value log = arr({});
  Value b = block([&log](Args& x) {
    call("AADD", {log, arr({x[1], x[2]})});
    return Value();
  });
  // The start of 2 skips "a", and without a count the run goes to the end. What the block returns
  // plays no part in the answer, which is the array itself.
  EXPECT_TRUE(call("AEVAL", {a, b, N(2)}).sameReference(a));
  EXPECT_EQ(show(log), "{{\"b\", 2}, {\"c\", 3}}");
  log.asArray()->items.clear();
  call("AEVAL", {a, b, N(1), N(1)});
  EXPECT_EQ(show(log), "{{\"a\", 1}}");
  EXPECT_EQ(errorOf("AEVAL", {}), "1 BASE/2017 [AEVAL] args=NIL");
  EXPECT_EQ(errorOf("AEVAL", {arr({})}), "1 BASE/2017 [AEVAL] args=1");
  // A missing block raises an error even though the empty array would give it nothing to do.
  EXPECT_EQ(errorOf("AEVAL", {arr({}), Value()}), "1 BASE/2017 [AEVAL] args=2");
  Value e = errorObject();
  EXPECT_TRUE(call("AEVAL", {e, b}).sameReference(e));
}

TEST(Arrays, AEvalStopsWhereABlockShrankTheArray) {
  Value a = arr({N(1), N(2), N(3), N(4)});
  int calls = 0;
  Value b = block([&](Args&) {
    ++calls;
    // The first call cuts the array to two elements; position 2 still exists and gets its call,
    // position 3 does not.
    a.asArray()->items.resize(2);
    return Value();
  });
  call("AEVAL", {a, b});
  EXPECT_EQ(calls, 2);
}

TEST(Arrays, ASortOrdersMixedValuesByKind) {
  // Without a block the kinds sort as strings, logicals, dates, numbers, NIL. Integers and doubles
  // form one kind and compare by value, so 2.5 lands between -1 and 3.
  Value a = arr({S("b"), N(3), Value(), S("a"), L(true), Value::date(2460000), N(-1), L(false),
                 Value::number(2.5, 1), S("ab"), Value::date(2450000), S("")});
  EXPECT_TRUE(call("ASORT", {a}).sameReference(a));
  EXPECT_EQ(show(a), "{\"\", \"a\", \"ab\", \"b\", .F., .T., D2450000, D2460000, -1, 2.500000, 3, NIL}");
  // Bytes compare unsigned: a byte above 127 sorts after ASCII.
  Value b = arr({S("\xE9"), S("z")});
  call("ASORT", {b});
  EXPECT_EQ(show(b), "{\"z\", \"\xE9\"}");
  for (Value v : {Value(), N(10), errorObject()}) EXPECT_TRUE(call("ASORT", {v}).isNil());
}

TEST(Arrays, ASortWithARangeAndABlock) {
  Value a = arr({N(5), N(4), N(3), N(2), N(1)});
  // Start 2 and count 3 sort positions 2 to 4, so 4, 3, 2 become 2, 3, 4 while the 5 and the 1
  // stay where they are.
  call("ASORT", {a, N(2), N(3)});
  EXPECT_EQ(show(a), "{5, 2, 3, 4, 1}");
  // The block answers whether its first argument belongs before its second, so "greater than"
  // sorts downwards.
  Value descending = block([](Args& x) { return Value::logical(x[1].asInteger() > x[2].asInteger()); });
  call("ASORT", {a, Value(), Value(), descending});
  EXPECT_EQ(show(a), "{5, 4, 3, 2, 1}");
  // Stable with a strict comparison: equal keys keep their order.
  Value pairs = arr({arr({N(2), S("a")}), arr({N(1), S("b")}), arr({N(2), S("c")}), arr({N(1), S("d")})});
  Value byFirst = block([](Args& x) {
    return Value::logical(x[1].asArray()->items[0].asInteger() < x[2].asArray()->items[0].asInteger());
  });
  call("ASORT", {pairs, Value(), Value(), byFirst});
  EXPECT_EQ(show(pairs), "{{1, \"b\"}, {1, \"d\"}, {2, \"a\"}, {2, \"c\"}}");
}

TEST(Arrays, ASortKeepsEveryElementWhateverTheBlockDoes) {
  // A block that answers at random and shrinks the array while the sort runs.
  Value a = arr({});
  for (int i = 0; i < 50; ++i) a.asArray()->items.push_back(N(i));
  unsigned seed = 7;
  Value chaotic = block([&](Args&) {
    // A fixed seed makes every run repeat the same answers, and unsigned overflow wraps by
    // definition. The answer is taken from bit 16 because the lowest bit of this sequence merely
    // alternates.
    seed = seed * 1103515245u + 12345u;
    if (a.asArray()->size() > 40) a.asArray()->items.pop_back();
    return Value::logical((seed >> 16) & 1);
  });
  call("ASORT", {a, Value(), Value(), chaotic});
  // The block stops shrinking at 40, and the sort must not bring back the length it started with.
  // The assertion also ends the test here if the length is wrong.
  ASSERT_EQ(a.asArray()->size(), 40u);
  // Sized for the original 50 values, since the sort decides which 40 of them remain; what counts
  // is that none is doubled and none has turned into NIL.
  std::vector<bool> seen(50, false);
  for (const Value& v : a.asArray()->items) {
    ASSERT_TRUE(v.isInteger());
    EXPECT_FALSE(seen[v.asInteger()]) << "duplicate " << v.asInteger();
    seen[v.asInteger()] = true;
  }
}

TEST(Arrays, ASortLeavesTheArrayAloneWhenTheBlockBreaks) {
  Value a = arr({N(3), N(1), N(2)});
  // The return type is spelled out because a lambda that just throws would be deduced to return
  // void.
  Value breaking = block([](Args&) -> Value { throw BreakException{Value::string("out")}; });
  Value recovered;
  // A false answer means that the sequence was left by a break, whose value arrives in recovered.
  // The exception passes through ASORT, which must not leave a half-sorted array behind.
  EXPECT_FALSE(sequence([&] { call("ASORT", {a, Value(), Value(), breaking}); }, &recovered));
  EXPECT_EQ(show(recovered), "\"out\"");
  EXPECT_EQ(show(a), "{3, 1, 2}");
}
