// The xBase run time: the one header that the engine, the framework and the runners include.
//
//   Value                 items (value.h) and the heap objects behind them (heap.h, hash.h)
//   intern, TARVEL_FUNCTION   names and native functions (symbol.h)
//   callFunction, Args    calls and the call stack (vm.h)
//   Memvars               PUBLIC and PRIVATE variables (memvar.h)
//   raise..., sequence    errors, the error block, BREAK and QUIT (error.h)
//   Settings              the SET state (set.h)
//   op...                 the operators (ops.h)
//   numberToString ...    values as text, dates (text.h)
//   ClassBuilder, send    the class system (classes/classes.h)
//   macroEval ...         the macro compiler (macro/macro.h)
//   pp::findIncludeFile   where an #include name leads (pp/include.h)
#pragma once

#include "core/canonical.h"
#include "core/error.h"
#include "core/hash.h"
#include "core/heap.h"
#include "core/memvar.h"
#include "core/ops.h"
#include "core/set.h"
#include "core/symbol.h"
#include "core/text.h"
#include "core/value.h"
#include "core/vm.h"
#include "classes/classes.h"
#include "macro/macro.h"
#include "pp/include.h"

namespace tarvel {

// Prepares the run time of a process: settings to their defaults, the default error block.
// Idempotent. Native functions and classes are registered before main() and need no call.
void initRuntime();

// A copy of an array or hash in which the arrays and hashes inside are copied too, with the shape
// kept: a part met twice, or one that holds itself, is copied once (the library's AClone).
namespace rtl {
Value cloneDeep(const Value& root);
}

}  // namespace tarvel
