// Calls, the call stack and errors as scripts see them: PCount, ProcName and friends, Eval,
// the error block, Break, ErrorNew, QUIT, and the questions asked of any value (ValType, Empty,
// the hb_Is* family, hb_ValToExp).
//
// Every one of these reads the one call stack of the Vm (runtime/core/vm.h). A native function
// runs in a frame of its own, so "the caller" is always Vm::callerFrame(0): ProcName( 0 ) names
// the function that called ProcName, which is what a script means by "this function".
#include <string>
#include <string_view>
#include <vector>

#include "../runtime.h"
#include "helpers.h"


namespace tarvel {
namespace {
using rtl::integerArg;

// The frame that ProcName( nLevel ) and its relatives describe, nullptr beyond the bottom.
const Frame* frameAt(const Args& args) {
  int64_t level = integerArg(args[1], 0);
  if (level < 0 || level > 1000000) return nullptr;
  return Vm::get().callerFrame(static_cast<int>(level));
}

// ---- the call stack ----

// PCount() -> the number of arguments the calling function received
TARVEL_FUNCTION(PCOUNT) {
  const Frame* f = Vm::get().callerFrame(0);
  return Value::integer(f ? f->argc : 0);
}

// ProcName( [nLevel] ) -> "FUNC", "CLASS:METHOD" for a method, "(b)FUNC" for a block made in FUNC;
// "" beyond the bottom of the stack.
TARVEL_FUNCTION(PROCNAME) {
  const Frame* f = frameAt(args);
  if (!f) return Value::string("");
  std::string name = f->symbol ? f->symbol->name : std::string();
  if (Class* cls = classOf(f->self)) name = cls->name + ":" + name;
  if (f->isBlock) name = "(b)" + name;
  return Value::string(name);
}

// ProcLine( [nLevel] ) -> the line the function at that level is running, 0 beyond the stack
TARVEL_FUNCTION(PROCLINE) {
  const Frame* f = frameAt(args);
  return Value::integer(f ? f->line : 0);
}

// ProcFile( [nLevel] ) -> the module of the function at that level, "" when unknown
TARVEL_FUNCTION(PROCFILE) {
  const Frame* f = frameAt(args);
  return Value::string(f && f->file ? f->file : "");
}

// hb_AParams( [nLevel] ) -> the arguments the function at that level received, as an array
TARVEL_FUNCTION(HB_APARAMS) {
  const Frame* f = frameAt(args);
  if (!f || f->argc == 0) return Value::array(make<Array>());
  return Args(f->args, f->argc).toArray();
}

// ---- blocks and control transfer ----

// Eval( bBlock, [xArg1 ...] ) -> the block's value. The arguments are passed on as they came, so
// one passed with @ stays a reference; a value that is no block is BASE/1004 [EVAL].
TARVEL_FUNCTION(EVAL) {
  if (args.count() == 0) return evalBlock(Value());
  return evalBlock(args.raw(1), args.data() + 1, args.count() - 1);
}

// Calls what `callee` names with `argc` arguments: a block is evaluated, a symbol or a function's
// name is called (a name no native function answers goes to the script functions), anything else
// is an argument error of `operation`.
Value callCallee(const Value& callee, Value* argv, int argc, const char* operation, const Args& args) {
  if (callee.isBlock()) return evalBlock(callee, argv, argc);
  if (callee.isSymbol()) return callFunction(callee.asSymbol(), argv, argc);
  if (callee.isString() && callee.length() > 0) return callFunction(intern(callee.asString()), argv, argc);
  return raiseSubst(EG_ARG, 1099, operation, args.toArray());
}

// hb_ExecFromArray( aCall ) with aCall = { xFunc, xArg1 ... } or { oObject, cMethod, xArg1 ... },
// and hb_ExecFromArray( xFunc, [aArgs] ) or ( oObject, cMethod, [aArgs] ): the call it describes,
// xFunc being a function's name, a symbol or a block.
TARVEL_FUNCTION(HB_EXECFROMARRAY) {
  std::vector<Value> call;
  if (args.count() == 1 && args[1].isArray()) {
    call = args[1].asArray()->items;
  } else {
    for (int i = 1; i <= args.count() && i <= 2; ++i) {
      const Value& v = args[i];
      if (v.isArray()) {
        call.insert(call.end(), v.asArray()->items.begin(), v.asArray()->items.end());
        break;
      }
      call.push_back(v);
    }
    if (args.count() >= 3 && args[3].isArray()) call.insert(call.end(), args[3].asArray()->items.begin(), args[3].asArray()->items.end());
  }
  if (call.empty()) return raiseSubst(EG_ARG, 1099, "HB_EXECFROMARRAY", args.toArray());
  if (call[0].isObject()) {
    if (call.size() < 2 || !(call[1].isString() || call[1].isSymbol())) return raiseSubst(EG_ARG, 1099, "HB_EXECFROMARRAY", args.toArray());
    Symbol* message = call[1].isSymbol() ? call[1].asSymbol() : intern(call[1].asString());
    return send(call[0], message, call.data() + 2, static_cast<int>(call.size()) - 2);
  }
  return callCallee(call[0], call.data() + 1, static_cast<int>(call.size()) - 1, "HB_EXECFROMARRAY", args);
}

// Do( xFunc, [xArg1 ...] ) -> what the function (a name, a symbol or a block) answers when called
// with the arguments; references among them stay references.
TARVEL_FUNCTION(DO) {
  if (args.count() == 0) return raiseSubst(EG_ARG, 1099, "DO", args.toArray());
  return callCallee(args[1], args.data() + 1, args.count() - 1, "DO", args);
}

// Two values have the same type for hb_default() when ValType() gives both the same letter.
bool sameKind(const Value& a, const Value& b) { return std::string_view(typeName(a.type())) == typeName(b.type()); }

// hb_default( @xVar, xDefault ): gives xVar the default when its type differs from the default's.
TARVEL_FUNCTION(HB_DEFAULT) {
  const Value& var = args.raw(1);
  if (var.isRef() && !sameKind(var.deref(), args[2])) var.asRef()->value = args[2];
  return Value();
}

// hb_defaultValue( xValue, xDefault ) -> xValue when it has the default's type, else xDefault
TARVEL_FUNCTION(HB_DEFAULTVALUE) { return sameKind(args[1], args[2]) ? args[1] : args[2]; }

// ErrorBlock( [bNew] ) -> the block in force before the call
TARVEL_FUNCTION(ERRORBLOCK) {
  if (args[1].isBlock()) return setErrorBlock(args[1]);
  return errorBlock();
}

// Break( [xValue] ): leaves for the nearest BEGIN SEQUENCE, which RECOVERs with xValue.
TARVEL_FUNCTION(BREAK) { throw BreakException{args[1]}; }

// __Quit(): what QUIT compiles to; ends the program through its outermost frame.
TARVEL_FUNCTION(__QUIT) { throw QuitException{}; }

// ErrorLevel( [nNew] ) -> the exit code the program will end with, before the call
TARVEL_FUNCTION(ERRORLEVEL) {
  int old = Vm::get().errorLevel;
  if (args[1].isNumeric()) Vm::get().errorLevel = static_cast<int>(integerArg(args[1], 0));
  return Value::integer(old);
}

// ErrorNew() -> a new ERROR object with the defaults of a fresh error: empty texts, zero codes,
// severity ES_ERROR, no args, no flags. Arguments are not looked at: the members are set by
// assigning them afterwards.
TARVEL_FUNCTION(ERRORNEW) {
  ErrorInfo info;
  info.subSystem.clear();
  Value e = makeError(info);
  // makeError fills an empty description with the standard text of the code; a new error object
  // has none.
  setData(e, "DESCRIPTION", Value::string(""));
  return e;
}

// NetErr( [lNew] ) -> whether the last shared open or append failed, before the call
TARVEL_FUNCTION(NETERR) {
  bool old = netErrFlag();
  if (args[1].isLogical()) netErrFlag() = args[1].asLogical();
  return Value::logical(old);
}

// IIf( lCondition, xTrue, xFalse ): the function form of the inline IF. A condition that is not
// logical is the conditional's argument error.
TARVEL_FUNCTION(IIF) { return conditionTrue(args[1], "IIF") ? args[2] : args[3]; }

// ---- questions about values ----

// ValType( xValue ) -> "U", "L", "N", "C", "D", "T", "A", "H", "B", "O", "P" or "S"
TARVEL_FUNCTION(VALTYPE) { return Value::string(typeName(args[1].type())); }

// Empty( xValue ): NIL, .F., zero, a string of nothing but blanks, tabs, CR and LF, the empty date
// or timestamp, an empty array or hash and a null pointer are empty; blocks, objects and symbols
// never are.
bool isEmpty(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return true;
    case Type::Logical: return !v.asLogical();
    case Type::Integer: return v.asInteger() == 0;
    case Type::Double: return v.asDouble() == 0.0;
    case Type::String:
      for (char c : v.asString())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::Date: return v.julian() == 0;
    case Type::Timestamp: return v.julian() == 0 && v.milliseconds() == 0;
    case Type::Array: return v.asArray()->size() == 0;
    case Type::Hash: return v.asHash()->size() == 0;
    case Type::Pointer: return v.asPointer() == nullptr;
    default: return false;
  }
}
TARVEL_FUNCTION(EMPTY) { return Value::logical(isEmpty(args[1])); }

// The hb_Is* family, one line each.
#define TYPE_TEST(NAME, TEST) \
  TARVEL_FUNCTION(NAME) {     \
    const Value& v = args[1]; \
    return Value::logical(TEST); \
  }
TYPE_TEST(HB_ISNIL, v.isNil())
TYPE_TEST(HB_ISLOGICAL, v.isLogical())
TYPE_TEST(HB_ISNUMERIC, v.isNumeric())
TYPE_TEST(HB_ISSTRING, v.isString())
TYPE_TEST(HB_ISCHAR, v.isString())
// Character values carry no memo mark here, so no value is a memo.
TARVEL_FUNCTION(HB_ISMEMO) { return Value::logical(false); }
TYPE_TEST(HB_ISDATE, v.isDate())
TYPE_TEST(HB_ISTIMESTAMP, v.isTimestamp())
TYPE_TEST(HB_ISDATETIME, v.isDateTime())
TYPE_TEST(HB_ISARRAY, v.isArray())
TYPE_TEST(HB_ISHASH, v.isHash())
TYPE_TEST(HB_ISHASHKEY, Hash::validKey(v))
TYPE_TEST(HB_ISBLOCK, v.isBlock())
TYPE_TEST(HB_ISOBJECT, v.isObject())
TYPE_TEST(HB_ISPOINTER, v.isPointer())
TYPE_TEST(HB_ISSYMBOL, v.isSymbol())
TYPE_TEST(HB_ISEVALITEM, v.isBlock() || v.isSymbol())
TYPE_TEST(HB_ISNULL, (v.isString() && v.length() == 0) || (v.isArray() && v.asArray()->size() == 0) ||
                         (v.isHash() && v.asHash()->size() == 0))
#undef TYPE_TEST

// hb_IsFunction( cName ) -> whether a function of that name can be called
TARVEL_FUNCTION(HB_ISFUNCTION) {
  if (!args.isString(1)) return Value::logical(false);
  Symbol* s = findSymbol(args.string(1));
  return Value::logical(s && (s->function || s->scriptFunction));
}

// hb_ValToExp( xValue ) -> source text that evaluates back to xValue
TARVEL_FUNCTION(HB_VALTOEXP) { return Value::string(valueToExpression(args[1])); }

// hb_gcAll( [lForce] ) -> NIL, after freeing every unreachable cycle
TARVEL_FUNCTION(HB_GCALL) {
  collectGarbage();
  return Value();
}

}  // namespace
}  // namespace tarvel
