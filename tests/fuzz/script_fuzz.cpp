// Fuzzes the whole way of a script: arbitrary text is compiled (through the preprocessor when the
// first byte is odd, so class declarations and TRY/CATCH are reached too) and, when it compiles,
// run with the numbers 1 to 10 as arguments. Whatever the text holds, the run ends with a result
// or with an error in the script object; a crash, a sanitizer report, a hang or a leak is the
// engine's fault (or that of the run time under it).
//
// The step hook bounds the run: after a few thousand statements it answers false before every
// further statement, which ends each running script function in turn. Only functions without effects
// outside the process may be called, and the recursion limit of the run time is kept small.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "harness.h"

using namespace tarvel;

namespace {

void quiet(const std::string&, const std::string&) {}

int64_t g_steps = 0;
constexpr int64_t kStepBudget = 3000;

Value countStep(Args&) { return Value::logical(++g_steps <= kStepBudget); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool ready = [] {
    fuzzing::startRunTime({"LEN", "VALTYPE", "STR", "UPPER", "LOWER", "ALLTRIM", "ABS", "INT", "ROUND", "EMPTY",
                           "AT", "CHR", "ASC", "LEFT", "RIGHT", "SUBSTR", "ARRAY", "AADD", "ASIZE", "ACLONE", "IIF",
                           "EVAL", "BREAK", "ERRORNEW", "PROCNAME", "PROCLINE", "PCOUNT", "TYPE", "HB_VALTOEXP",
                           "SB_ENUMINDEX", "SCR_FOREACHPOS", "SCRSETWITH", "SCRNEWCLASS", "SCRDATACLASS",
                           "SCRMETHODCLASS", "SCRINLINECLASS", "SCRENDCLASS", "SCROBJECT", "SCRSELF", "__MVPRIVATE",
                           "__MVPUT", "__MVGET", "__MVEXIST", "__MVSCOPE"});
    setErrorPresenter(&quiet);
    return true;
  }();
  if (size == 0 || size > 8192) return 0;
  const bool preprocess = data[0] & 1;
  // Lines end at CR LF only; a lone LF becomes one, as the runner reads source files. A leading
  // empty line keeps the text from being taken for the name of a file.
  std::string text("\r\n");
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n' && (i == 1 || data[i - 1] != '\r')) text += '\r';
    text += c;
  }
  try {
    Value script = newScript(text);
    if (preprocess) send(script, "_lPreprocess", {Value::logical(true)});
    Value compiled = send(script, "Compile");
    if (compiled.isLogical() && compiled.asLogical()) {
      g_steps = 0;
      send(script, "_bRun", {nativeBlock(countStep, 2)});
      std::vector<Value> args{Value()};
      for (int n = 1; n <= 10; ++n) args.push_back(Value::integer(n));
      send(script, "Run", args);
      send(script, "GetError");
    }
    send(script, "Reset");
  } catch (QuitException&) {
  }
  collectGarbage();
  return 0;
}
