// Fuzzes scripts that reach into the engine's own objects while they run: the running function
// object (oScrFun), its script, its statements and variable entries, changed from statements, from
// LOCAL initializers, inside loops and TRY blocks, and by calls that recompile, reset or rerun the
// script under the running call. Whatever the text does to them, the run ends with a result or an
// error in the script object; a crash, a sanitizer report, a hang or a leak is the engine's fault.
//
// The first byte chooses the preprocessor (odd) as in the script target. Every later byte from 0x80
// up stands for a word of the engine's objects (the table below), so that mutations put member
// names, messages and the ways of changing arrays into the text without a dictionary file; the
// other bytes are text as they are.
//
// The step hook bounds the run as in the script target. Texts that could take the bound away or
// reach outside the process are refused: the step hook's member, compiled-script files, included
// files, the debug listing, and macro expansion, which could spell any of them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "harness.h"

using namespace tarvel;

namespace {

void quiet(const std::string&, const std::string&) {}

int64_t g_steps = 0;
constexpr int64_t kStepBudget = 3000;

Value countStep(Args&) { return Value::logical(++g_steps <= kStepBudget); }

constexpr std::array<std::string_view, 72> kWords = {
    "oScrFun", ":oScript", ":aLines", ":aLocals", ":aParams", ":aStatics", ":nJump", ":GetFunction( 'MAIN' )",
    ":GetFunction( 'F' )", ":Reset()", ":Compile()", ":Run()", ":Run( {} )", ":Call()", ":cName", ":bLine",
    ":nOrder", ":nStatement", ":cCode", ":cLine", ":nLine", ":oFunction", ":aWithObj", ":xReturn", ":nState",
    ":aTry", ":aIf", ":aCase", ":aBlock", ":aLoopFlow", ":aExitFlow", ":lOnCode", ":cText", ":oError",
    ":cError", ":aStaticFun", ":aFunctions", ":DelFunction( 'F' )", ":IsFunction( 'F' )", ":AddLine( 'x := 1' )",
    ":Close()", ":GetVars()", ":AddPublic( 'p := 1' )", ":IniPublics()", ":EndPublics()", ":Run( .F. )",
    "ASize( ", "AAdd( ", "ADel( ", "AIns( ", "ATail( ", "AFill( ", "AClone( ", "[ 1 ]", "[ 2 ]", "[ 5 ]",
    " := NIL", " := {}", " := 0", "\r\nTRY\r\n", "\r\nCATCH e\r\n", "\r\nEND\r\n", "\r\nFOR i := 1 TO 3\r\n",
    "\r\nNEXT\r\n", "\r\nDO WHILE n < 3\r\n", "\r\nENDDO\r\n", "\r\nLOCAL a := ", "\r\nSTATIC s := ",
    "\r\nFUNCTION F( p )\r\n", "\r\nRETURN ", "\r\nIF .T.\r\n", "\r\nENDIF\r\n"};

// Texts the target does not run (see the file's comment), compared without regard to case.
bool refused(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (std::string_view word : {"BRUN", "PCODE", "DEBUG", "INCLUDE", "&"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool ready = [] {
    fuzzing::startRunTime({"LEN", "VALTYPE", "STR", "UPPER", "EMPTY", "AT", "LEFT", "SUBSTR", "ARRAY", "AADD",
                           "ASIZE", "ADEL", "AINS", "ATAIL", "AFILL", "ACLONE", "ACOPY", "ASCAN", "AEVAL", "IIF",
                           "EVAL", "BREAK", "ERRORNEW", "PROCNAME", "PROCLINE", "PCOUNT", "SB_ENUMINDEX",
                           "SCR_FOREACHPOS", "SCRSETWITH", "__MVPRIVATE", "__MVPUT", "__MVGET", "__MVEXIST"});
    setErrorPresenter(&quiet);
    return true;
  }();
  if (size == 0 || size > 4096) return 0;
  const bool preprocess = data[0] & 1;
  std::string text("\r\n");  // as in the script target: never taken for a file name
  for (size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (data[i] >= 0x80) {
      text += kWords[(data[i] - 0x80u) % kWords.size()];
      continue;
    }
    if (c == '\n' && (i == 1 || data[i - 1] != '\r')) text += '\r';
    text += c;
  }
  if (refused(text)) return 0;
  try {
    Value script = newScript(text);
    if (preprocess) send(script, "_lPreprocess", {Value::logical(true)});
    g_steps = 0;
    send(script, "_bRun", {nativeBlock(countStep, 2)});
    Value compiled = send(script, "Compile");
    if (compiled.isLogical() && compiled.asLogical()) {
      std::vector<Value> args{Value()};
      for (int n = 1; n <= 3; ++n) args.push_back(Value::integer(n));
      send(script, "Run", args);
      send(script, "GetError");
      // A second run finds whatever the first one left in the objects.
      send(script, "Run", args);
    }
    send(script, "Reset");
  } catch (QuitException&) {
  }
  collectGarbage();
  return 0;
}
