// Eval leaves the frame of a block that usually never looks at the call stack pending, and writes it
// out when something does. ProcName() and its relatives, PRIVATE variables, errors raised inside the
// block, BREAK, the depth limit, messages to methods and the collector must find exactly what a frame
// pushed at once gives. Most tests run the same compiled code twice, once as the macro compiler
// marked it and once with its frame forced, and compare what was seen from inside.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using testsupport::call;
using testsupport::N;
using testsupport::S;
using testsupport::text;

namespace {

// The block of `source`, its code marked frameless or not as asked. Each call compiles afresh, so
// the mark changes no other block.
Value blockOf(const char* source, bool frameless) {
  Value b = macroBlock(source);
  // The code was made non-const by the compiler; only the block holds it as const.
  auto& code = const_cast<BlockCode&>(*b.asBlock()->code);
  EXPECT_TRUE(code.frameless) << source << " should be left frameless by the compiler";
  code.frameless = frameless;
  return b;
}

// What a native error handler saw of the call stack: ProcName, ProcLine, ProcFile and the argument
// count of each level, and how deep the stack was.
struct Sight {
  std::vector<std::string> lines;
  size_t depth = 0;
  bool operator==(const Sight&) const = default;
};

Sight look() {
  Sight s;
  s.depth = Vm::get().frames.size();
  for (int level = 0;; ++level) {
    std::string name = text(call("PROCNAME", {N(level)}));
    if (name.empty()) break;
    s.lines.push_back(name + " line " + std::to_string(call("PROCLINE", {N(level)}).asInteger()) + " file '" +
                      text(call("PROCFILE", {N(level)})) + "' args " +
                      std::to_string(call("HB_APARAMS", {N(level)}).asArray()->size()));
  }
  return s;
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Vm::get().pushFrame(intern("FRAMES"), outerArgs_, 2, false, "frames.prg");
    Vm::get().top().line = 12;
    depth_ = Vm::get().frames.size();
    privates_ = Memvars::privateHeight();
  }
  void TearDown() override {
    EXPECT_FALSE(Vm::get().frames.hasPending());
    EXPECT_EQ(Vm::get().frames.size(), depth_) << "a frame was left behind";
    Memvars::popPrivates(privates_);
    Vm::get().popFrame();
    setErrorBlock(saved_);
  }
  // Installs an error block that looks at the stack, runs `also` and answers `answer`.
  void onError(Value answer, std::function<void(const Value&)> also = nullptr) {
    setErrorBlock(nativeBlock(
        [this, answer, also](Args& a) {
          seen_ = look();
          errors_.push_back(a[1]);
          if (also) also(a[1]);
          return answer;
        },
        1));
  }

  Value outerArgs_[2] = {N(1), N(2)};
  size_t depth_ = 0;
  size_t privates_ = 0;
  Sight seen_;
  std::vector<Value> errors_;

 private:
  Value saved_ = errorBlock();
};

}  // namespace

// An error inside a block: its handler sees the block's frame at every level, with the arguments it
// was given, and the failed operation takes the handler's answer.
TEST_F(Frames, ErrorsInsideBlocksSeeTheBlocksFrame) {
  Memvars::declarePrivate(intern("AONE"), testsupport::call("ARRAY", {N(1)}));
  struct Case {
    const char* source;
    std::vector<Value> args;
    int subCode;
  };
  const Case cases[] = {
      {"{|a, b| a + b}", {N(1), S("x")}, 1081},    // an operator's argument error
      {"{|| nUndeclared}", {}, 1003},              // a variable that does not exist
      {"{|n| aOne[ n ]}", {N(5)}, 1132},           // an index out of bounds
      {"{|a, b, c| c, a * zz}", {N(1), N(2), N(3)}, 1003},
  };
  for (const Case& c : cases) {
    std::vector<Sight> sights;
    for (bool frameless : {true, false}) {
      onError(N(77));
      Value b = blockOf(c.source, frameless);
      std::vector<Value> args = c.args;
      EXPECT_EQ(evalBlock(b, args.data(), static_cast<int>(args.size())).asInteger(), 77) << c.source;
      ASSERT_EQ(errors_.size(), 1u) << c.source;
      EXPECT_EQ(ErrorView::of(errors_.back()).subCode, c.subCode) << c.source;
      errors_.clear();
      sights.push_back(seen_);
    }
    EXPECT_EQ(sights[0], sights[1]) << c.source;
    // level 0 is the error block, 1 the block that failed, 2 the function that evaluated it
    ASSERT_GE(sights[0].lines.size(), 3u) << c.source;
    EXPECT_EQ(sights[0].lines[1], "(b)FRAMES line 0 file '' args " + std::to_string(c.args.size())) << c.source;
    EXPECT_EQ(sights[0].lines[2], "FRAMES line 12 file 'frames.prg' args 2") << c.source;
    EXPECT_EQ(sights[0].depth, depth_ + 2) << c.source;  // the block's frame and the error block's
  }
}

// A block's parameters take the arguments it was given, in slots of their own: those left out are
// NIL, those beyond its parameters are not taken, a reference writes through to the caller's
// variable; a block with more parameters than fit on the stack keeps them all the same.
TEST_F(Frames, ParametersTakeTheArgumentsGiven) {
  Symbol* x = intern("XREF");
  Memvars::declarePrivate(x, N(1));
  struct Case {
    const char* source;
    std::vector<Value> args;
    Value result;
    int64_t xAfter;
  };
  const Case cases[] = {
      {"{|a, b| b}", {N(1)}, Value(), 1},
      {"{|a| a}", {N(1), N(2), N(3)}, N(1), 1},
      {"{|a| a := 5}", {Value::ref(x->memvar)}, N(5), 5},
      {"{|a, b, c, d, e, f, g, h, i| i}", {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9)}, N(9), 1},
      {"{|a, b, c, d, e, f, g, h, i| i}", {N(1), N(2)}, Value(), 1},
      {"{|a, b, c, d, e, f, g, h, i| a + b}", {N(1), N(2)}, N(3), 1},
      {"{|a, b, c, d, e, f, g, h, i| a := 7}", {Value::ref(x->memvar)}, N(7), 7},
  };
  for (const Case& c : cases)
    for (bool frameless : {true, false}) {
      Memvars::put(x, N(1));
      std::vector<Value> args = c.args;
      Value r = evalBlock(blockOf(c.source, frameless), args.data(), static_cast<int>(args.size()));
      EXPECT_EQ(valueToExpression(r), valueToExpression(c.result)) << c.source << " frameless " << frameless;
      EXPECT_EQ(Memvars::get(x).asInteger(), c.xAfter) << c.source << " frameless " << frameless;
    }
}

// A block evaluated by a block evaluated by Eval(): every level is where a pushed frame puts it.
TEST_F(Frames, NestedBlocksKeepEveryLevel) {
  std::vector<Sight> sights;
  for (bool frameless : {true, false}) {
    onError(N(0));
    Value inner = blockOf("{|x, y| x + y + zz}", frameless);
    Value outer = macroBlock("{|b| Eval( b, 1, 2 ) }");
    EXPECT_EQ(evalBlock(outer, {inner}).asInteger(), 3);  // zz reads as the error block's 0
    sights.push_back(seen_);
  }
  EXPECT_EQ(sights[0], sights[1]);
  ASSERT_GE(sights[0].lines.size(), 5u);
  EXPECT_EQ(sights[0].lines[1], "(b)FRAMES line 0 file '' args 2");
  EXPECT_EQ(sights[0].lines[2], "EVAL line 0 file '' args 3");
  EXPECT_EQ(sights[0].lines[3], "(b)FRAMES line 0 file '' args 1");
  EXPECT_EQ(sights[0].lines[4], "FRAMES line 12 file 'frames.prg' args 2");
}

// A PRIVATE a block creates by assigning to an undeclared name belongs to the block's frame and is
// gone when the block returns; an assignment to the caller's PRIVATE stays.
TEST_F(Frames, PrivatesDeclaredInABlockAreReleasedOnReturn) {
  Memvars::declarePrivate(intern("NKEPT"), N(1));
  for (bool frameless : {true, false}) {
    Value b = blockOf("{|n| nFresh := n * 2, nKept := nKept + nFresh, nFresh}", frameless);
    Value arg = N(5);
    EXPECT_EQ(evalBlock(b, &arg, 1).asInteger(), 10);
    EXPECT_FALSE(Memvars::exists(intern("NFRESH"))) << "frameless " << frameless;
    EXPECT_EQ(Memvars::privateHeight(), privates_ + 1);
  }
  EXPECT_EQ(Memvars::get(intern("NKEPT")).asInteger(), 21);
  // Once the caller has the name, the block assigns the caller's variable.
  Memvars::declarePrivate(intern("NFRESH"), N(100));
  EXPECT_EQ(evalBlock(blockOf("{|| nFresh := nFresh + 1}", true)).asInteger(), 101);
  EXPECT_EQ(Memvars::get(intern("NFRESH")).asInteger(), 101);
}

// BREAK out of an error block unwinds through the block: its frame, written or not, and the PRIVATEs
// it made are gone, and the stack is as it was before Eval.
TEST_F(Frames, BreakThroughABlockUnwindsItsFrame) {
  for (bool frameless : {true, false}) {
    onError(Value(), [](const Value& e) { throw BreakException{e}; });
    Value b = blockOf("{|| nMade := 1, nMade + zz}", frameless);
    Value recovered;
    EXPECT_FALSE(sequence([&] { evalBlock(b); }, &recovered));
    EXPECT_EQ(ErrorView::of(recovered).subCode, 1003);
    EXPECT_EQ(Vm::get().frames.size(), depth_);
    EXPECT_FALSE(Memvars::exists(intern("NMADE")));
    EXPECT_EQ(Memvars::privateHeight(), privates_);
    EXPECT_EQ(seen_.lines.at(1), "(b)FRAMES line 0 file '' args 0");
  }
}

// At the depth limit a block raises the limit's error whether or not its frame could wait; one frame
// below it, both run.
TEST_F(Frames, TheDepthLimitHoldsForBlocksWhoseFrameWaits) {
  Memvars::declarePrivate(intern("X"), N(3));
  // Made here, so that their owner is this test's function.
  Value blocks[2][2];
  for (bool frameless : {true, false})
    for (Value& b : blocks[frameless]) b = blockOf("{|| x}", frameless);
  Symbol* filler = intern("FRAMES_FILLER");
  while (Vm::get().frames.size() < Vm::kMaxCallDepth - 1) Vm::get().pushFrame(filler, nullptr, 0);
  struct PopFillers {
    size_t to;
    ~PopFillers() {
      while (Vm::get().frames.size() > to) Vm::get().popFrame();
    }
  } pop{depth_};
  for (bool frameless : {true, false}) {
    EXPECT_EQ(evalBlock(blocks[frameless][0]).asInteger(), 3);
    Vm::get().pushFrame(filler, nullptr, 0);  // now at the limit
    Value error;
    EXPECT_TRUE(catchErrors([&] { evalBlock(blocks[frameless][1]); }, &error)) << frameless;
    EXPECT_EQ(ErrorView::of(error).genCode, EG_LIMIT);
    EXPECT_EQ(ErrorView::of(error).operation, "FRAMES");
    EXPECT_EQ(Vm::get().frames.size(), Vm::kMaxCallDepth);
    Vm::get().popFrame();
  }
}

namespace {
// What the script engine does for a function that is no native one: pushes its frame and runs it.
// FRAMES_PEEK reads its object's hidden data, which only a method of the class may do.
bool scriptLikeFunctions(Symbol* fn, Value* args, int argc, Value& result) {
  if (fn->name != "FRAMES_PEEK") return false;
  FrameGuard frame(fn, args, argc);
  result = send(currentSelf(), "SECRET");
  return true;
}
}  // namespace

// A message sent from a block whose frame waits: the method's frame lands above the block's, where
// the class system recorded it, so the method may read its class's hidden data.
TEST_F(Frames, MethodsCalledFromABlockFindTheirOwnFrame) {
  setUndefinedFunctionHandler(scriptLikeFunctions);
  struct Reset {
    ~Reset() { setUndefinedFunctionHandler(nullptr); }
  } reset;
  static Class* cls =
      ClassBuilder("TFRAMESPEEK").data("SECRET", S("kept"), SCOPE_HIDDEN).functionMethod("PEEK", intern("FRAMES_PEEK")).create();
  Memvars::declarePrivate(intern("O"), instantiate(cls));
  for (bool frameless : {true, false}) {
    Value error;
    Value result;
    EXPECT_FALSE(catchErrors([&] { result = evalBlock(blockOf("{|| o:Peek()}", frameless)); }, &error))
        << ErrorView::of(error).description;
    EXPECT_EQ(text(result), "kept");
  }
}

// A block that drops the last holder of itself, directly or from its error block, and a collection
// while it runs: the block lives until it returns.
TEST_F(Frames, ABlockOutlivesItsHoldersWhileItRuns) {
  Symbol* holder = intern("BHOLDER");
  // Its own assignment drops it.
  Memvars::declarePrivate(holder, macroBlock("{|| bHolder := NIL, 5}"));
  EXPECT_EQ(evalBlock(holder->memvar->value).asInteger(), 5);
  EXPECT_TRUE(holder->memvar->value.isNil());
  // A block that only reads is dropped by its error block, which also collects; with parameters,
  // and without, where Eval runs the read in the entry of the code's one node.
  onError(N(6), [holder](const Value&) {
    Memvars::put(holder, Value());
    collectGarbage();
  });
  struct Case {
    const char* source;
    int64_t result;
  };
  for (const Case& c : {Case{"{|n| n + zz}", 7}, Case{"{|| zz}", 6}}) {  // zz reads as 6
    Memvars::put(holder, blockOf(c.source, true));
    Value arg = N(1);
    EXPECT_EQ(evalBlock(holder->memvar->value, &arg, 1).asInteger(), c.result) << c.source;
    EXPECT_TRUE(holder->memvar->value.isNil()) << c.source;
  }
}

// The compiler leaves a frame pending only for code that does not look at the stack on every run.
TEST_F(Frames, WhichBlocksLeaveTheirFramePending) {
  struct Case {
    const char* source;
    bool frameless;
  };
  const Case cases[] = {
      {"{|| x}", true},
      {"{|a, b| a[1] < b[1]}", true},
      {"{|| nSum := nSum + i % 7}", true},
      {"{|| o:Cargo := 1}", true},
      {"{|| Len( x )}", false},           // a call by name
      {"{|| &cName.()}", false},          // a call through a macro
      {"{|| {|| x}}", false},             // makes a block, owned by the running function
  };
  for (const Case& c : cases) EXPECT_EQ(macroBlock(c.source).asBlock()->code->frameless, c.frameless) << c.source;
  // The inner block of the last one is itself frameless.
  Memvars::declarePrivate(intern("X"), N(4));
  Value inner = evalBlock(macroBlock("{|| {|| x}}"));
  EXPECT_TRUE(inner.asBlock()->code->frameless);
  EXPECT_EQ(evalBlock(inner).asInteger(), 4);
}
