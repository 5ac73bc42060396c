// Fuzzes the macro compiler: arbitrary bytes are compiled, and what compiles is evaluated (as &(
// text ) and as Type( text )) with errors caught, so that any crash, sanitizer report or hang is
// the compiler's or the evaluator's own.
//
// Evaluating untrusted text must stay inside the process: only functions without side effects
// outside it may be called (the call gate refuses every other one, however its name is reached),
// and the recursion limit is kept small so that texts that recurse exponentially through macros
// end quickly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool ready = [] {
    fuzzing::startRunTime({"EVAL", "LEN", "VALTYPE", "TYPE", "PCOUNT", "PROCNAME", "ERRORNEW", "STR", "UPPER",
                           "LOWER", "ALLTRIM", "ABS", "INT", "ROUND", "EMPTY", "AT", "CHR", "ASC", "DTOS", "LEFT",
                           "RIGHT", "SUBSTR", "AADD", "ATAIL"});
    return true;
  }();
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    FrameGuard frame(intern("FUZZ"), nullptr, 0);
    Value error;
    catchErrors([&] { macroEval(text); }, &error);
    catchErrors([&] { macroType(text); }, &error);
    catchErrors([&] { macroBlock(text); }, &error);
    macroCheck(text);
  } catch (QuitException&) {
  }
  collectGarbage();
  return 0;
}
