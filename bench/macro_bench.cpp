// The macro compiler: compiling a statement from text, and running compiled codeblocks over
// PRIVATE variables and message sends, the work every script statement does.
//
// The *Run variants call the block's code directly, without Eval, to show what the compiled code
// itself costs apart from what Eval adds: the block's frame (pushed, or left pending for a block
// that rarely looks at it) and the hold on the block.
#include <benchmark/benchmark.h>

#include "runtime/runtime.h"

using namespace tarvel;

namespace {

// A frame of its own with the PRIVATE variables a script statement would see.
struct Scene {
  Scene() {
    initRuntime();
    Vm::get().pushFrame(intern("MACRO_BENCH"), nullptr, 0);
    Memvars::declarePrivate(intern("NSUM"), Value::integer(0));
    Memvars::declarePrivate(intern("I"), Value::integer(12345));
    Memvars::declarePrivate(intern("X"), Value::integer(42));
    static Class* cls = ClassBuilder("TMACROBENCH").data("CARGO").create();
    Memvars::declarePrivate(intern("O"), instantiate(cls));
  }
  ~Scene() { Vm::get().popFrame(); }
};

void evalLoop(benchmark::State& state, const char* text) {
  Scene scene;
  Value block = macroBlock(text);
  for (auto _ : state) benchmark::DoNotOptimize(evalBlock(block));
}

void runLoop(benchmark::State& state, const char* text) {
  Scene scene;
  Value block = macroBlock(text);
  Block* b = block.asBlock();
  Args none(nullptr, 0);
  for (auto _ : state) benchmark::DoNotOptimize(b->code->run(*b, none));
}

}  // namespace

// Compiling "nSum := nSum + i % 7" from text: lexing, parsing, binding and building the nodes.
static void BM_MacroCompileStatement(benchmark::State& state) {
  initRuntime();
  for (auto _ : state) benchmark::DoNotOptimize(compileMacro("nSum := nSum + i % 7"));
}
BENCHMARK(BM_MacroCompileStatement);

// {|| nSum := nSum + i % 7} with nSum and i PRIVATE.
static void BM_MacroEvalStatement(benchmark::State& state) { evalLoop(state, "{|| nSum := nSum + i % 7}"); }
BENCHMARK(BM_MacroEvalStatement);
static void BM_MacroRunStatement(benchmark::State& state) { runLoop(state, "{|| nSum := nSum + i % 7}"); }
BENCHMARK(BM_MacroRunStatement);

// {|| NIL}: what Eval itself costs (the call frame), for comparison with the rows around it.
static void BM_MacroEvalEmptyBlock(benchmark::State& state) { evalLoop(state, "{|| NIL}"); }
BENCHMARK(BM_MacroEvalEmptyBlock);

// {|| x}: reading a PRIVATE variable by name.
static void BM_MacroEvalReadPrivate(benchmark::State& state) { evalLoop(state, "{|| x}"); }
BENCHMARK(BM_MacroEvalReadPrivate);
static void BM_MacroRunReadPrivate(benchmark::State& state) { runLoop(state, "{|| x}"); }
BENCHMARK(BM_MacroRunReadPrivate);

// {|a, b| a < b}: a block with parameters, as ASort() calls its order block.
static void BM_MacroEvalCompareParams(benchmark::State& state) {
  Scene scene;
  Value block = macroBlock("{|a, b| a < b}");
  Value args[2] = {Value::integer(1), Value::integer(2)};
  for (auto _ : state) benchmark::DoNotOptimize(evalBlock(block, args, 2));
}
BENCHMARK(BM_MacroEvalCompareParams);

// {|| o:Cargo := i}: assigning an object's data through its setter message.
static void BM_MacroEvalSendCargo(benchmark::State& state) { evalLoop(state, "{|| o:Cargo := i}"); }
BENCHMARK(BM_MacroEvalSendCargo);
static void BM_MacroRunSendCargo(benchmark::State& state) { runLoop(state, "{|| o:Cargo := i}"); }
BENCHMARK(BM_MacroRunSendCargo);

// &cText in a loop: the text's compiled code comes from the cache.
static void BM_MacroEvalCachedText(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) benchmark::DoNotOptimize(macroEval("nSum + i % 7"));
}
BENCHMARK(BM_MacroEvalCachedText);

// A block with a parameter captured by a nested block: cells and captures.
static void BM_MacroEvalDetachedLocal(benchmark::State& state) {
  Scene scene;
  Value block = macroBlock("{|n| Eval({|| n + 1})}");
  Value arg = Value::integer(1);
  for (auto _ : state) benchmark::DoNotOptimize(evalBlock(block, &arg, 1));
}
BENCHMARK(BM_MacroEvalDetachedLocal);
