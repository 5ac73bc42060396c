// Fuzzes the compiled-script loader: arbitrary bytes go to TScript:LoadPCode as the text of a
// compiled script. Whatever they hold, the load ends with functions registered or with an error
// that resets the script object; a crash, a sanitizer report, a hang or a leak is the loader's own
// fault (or that of the control-flow operations and the macro compiler it drives).
//
// Loading evaluates text: public initializers, parameter defaults, STATIC initializers and FOR
// steps. So the call gate admits only functions without effects outside the process, and the
// recursion limit is kept small. Nothing is run: a loaded script may loop for ever.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "harness.h"

using namespace tarvel;

namespace {

void quiet(const std::string&, const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Value script = [] {
    fuzzing::startRunTime({"LEN", "VALTYPE", "STR", "UPPER", "LOWER", "ALLTRIM", "ABS", "INT", "ROUND", "EMPTY",
                           "AT", "CHR", "ASC", "LEFT", "RIGHT", "SUBSTR", "ARRAY", "AADD", "ASIZE", "IIF", "EVAL",
                           "SB_ENUMINDEX", "SCR_FOREACHPOS", "SCRSETWITH"});
    setErrorPresenter(&quiet);
    return newScript();
  }();
  if (size > 8192) return 0;
  // A name of an existing file would be read instead of the text; a leading empty line, which the
  // loader ignores and no file name starts with, keeps the input what it is.
  std::string text("\r\n");
  text.append(reinterpret_cast<const char*>(data), size);
  try {
    send(script, "LoadPCode", {Value::string(text)});
    send(script, "SavePCode");
    send(script, "Reset");
  } catch (QuitException&) {
  }
  collectGarbage();
  return 0;
}
