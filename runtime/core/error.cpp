// Error objects, the error block and the raise helpers (see error.h).
#include "error.h"

#include <cstdio>

#include "../classes/classes.h"
#include "memvar.h"
#include "text.h"
#include "vm.h"

namespace tarvel {

namespace {

Class* errorClass() {
  static Class* cls = [] {
    ClassBuilder b("ERROR");
    for (const char* name : {"DESCRIPTION", "FILENAME", "OPERATION", "SUBSYSTEM"})
      b.data(name, Value::string(""));
    for (const char* name : {"GENCODE", "OSCODE", "SUBCODE", "TRIES"}) b.data(name, Value::integer(0));
    b.data("SEVERITY", Value::integer(ES_ERROR));
    for (const char* name : {"CANDEFAULT", "CANRETRY", "CANSUBSTITUTE"}) b.data(name, Value::logical(false));
    b.data("ARGS");
    b.data("CARGO");
    return b.create();
  }();
  return cls;
}

bool g_netErr = false;
int g_handlerDepth = 0;

// What a program gets when it installs no error block of its own: division by zero gives zero,
// network open errors set NetErr(), anything else is reported on standard error and ends the
// program with error level 1.
Value defaultErrorHandler(Args& args) {
  const Value& e = args[1];
  if (!e.isObject()) return Value::logical(false);
  ErrorView v = ErrorView::of(e);
  bool canSubst = getData(e, "CANSUBSTITUTE").asLogical();
  bool canDefault = getData(e, "CANDEFAULT").asLogical();
  if (v.genCode == EG_ZERODIV && canSubst) return Value::integer(0);
  if ((v.genCode == EG_OPEN && v.osCode == 32 && canDefault) || (v.genCode == EG_APPENDLOCK && canDefault)) {
    g_netErr = true;
    return Value::logical(false);
  }
  std::string msg = "Error " + v.subSystem + "/" + std::to_string(v.subCode) + "  " + v.description;
  if (!v.operation.empty()) msg += ": " + v.operation;
  if (!v.filename.empty()) msg += " <" + v.filename + ">";
  std::fflush(stdout);  // what the program printed comes before the error
  std::fprintf(stderr, "%s\n", msg.c_str());
  Vm::get().errorLevel = 1;
  throw QuitException{};
}

Value& currentBlock() { return error_detail::blockSlot(); }

}  // namespace

namespace error_detail {
constinit Value* g_blockSlot = nullptr;

Value* makeBlockSlot() {
  static Value block = nativeBlock(defaultErrorHandler, 1);
  g_blockSlot = &block;
  return g_blockSlot;
}
}  // namespace error_detail

bool& netErrFlag() { return g_netErr; }


const char* errorDescription(int genCode) {
  switch (genCode) {
    case EG_ARG: return "Argument error";
    case EG_BOUND: return "Bound error";
    case EG_STROVERFLOW: return "String overflow";
    case EG_NUMOVERFLOW: return "Numeric overflow";
    case EG_ZERODIV: return "Zero divisor";
    case EG_NUMERR: return "Numeric error";
    case EG_SYNTAX: return "Syntax error";
    case EG_COMPLEXITY: return "Operation too complex";
    case EG_MEM: return "Memory low";
    case EG_NOFUNC: return "Undefined function";
    case EG_NOMETHOD: return "No exported method";
    case EG_NOVAR: return "Variable does not exist";
    case EG_NOALIAS: return "Alias does not exist";
    case EG_NOVARMETHOD: return "No exported variable";
    case EG_BADALIAS: return "Illegal characters in alias";
    case EG_DUPALIAS: return "Alias already in use";
    case EG_CREATE: return "Create error";
    case EG_OPEN: return "Open error";
    case EG_CLOSE: return "Close error";
    case EG_READ: return "Read error";
    case EG_WRITE: return "Write error";
    case EG_PRINT: return "Print error";
    case EG_UNSUPPORTED: return "Operation not supported";
    case EG_LIMIT: return "Limit exceeded";
    case EG_CORRUPTION: return "Corruption detected";
    case EG_DATATYPE: return "Data type error";
    case EG_DATAWIDTH: return "Data width error";
    case EG_NOTABLE: return "Workarea not in use";
    case EG_NOORDER: return "Workarea not indexed";
    case EG_SHARED: return "Exclusive required";
    case EG_UNLOCKED: return "Lock required";
    case EG_READONLY: return "Write not allowed";
    case EG_APPENDLOCK: return "Append lock failed";
    case EG_LOCK: return "Lock Failure";
    default: return "";
  }
}

Value makeError(const ErrorInfo& info) {
  Value e = instantiate(errorClass());
  auto put = [&](const char* name, Value v) { setData(e, name, std::move(v)); };
  put("GENCODE", Value::integer(info.genCode));
  put("SUBSYSTEM", Value::string(info.subSystem));
  put("SUBCODE", Value::integer(info.subCode));
  put("SEVERITY", Value::integer(info.severity));
  put("DESCRIPTION", Value::string(info.description.empty() ? errorDescription(info.genCode) : info.description));
  put("OPERATION", Value::string(info.operation));
  put("FILENAME", Value::string(info.filename));
  put("OSCODE", Value::integer(info.osCode));
  put("ARGS", info.args);
  put("CANRETRY", Value::logical(info.canRetry));
  put("CANDEFAULT", Value::logical(info.canDefault));
  put("CANSUBSTITUTE", Value::logical(info.canSubstitute));
  return e;
}

Value launchError(const Value& error) {
  if (g_handlerDepth >= 16) {
    std::fflush(stdout);
    std::fprintf(stderr, "Unrecoverable error: too many recursive error handler calls\n");
    Vm::get().errorLevel = 1;
    throw QuitException{};
  }
  Value tries = getData(error, "TRIES");
  setData(error, "TRIES", Value::integer(tries.asInteger() + 1));
  Value block = currentBlock();
  ++g_handlerDepth;
  struct Depth {
    ~Depth() { --g_handlerDepth; }
  } depth;
  Value arg = error;
  return evalBlock(block, &arg, 1);
}

namespace {
ErrorInfo info(int genCode, int subCode, std::string_view operation, Value args, std::string_view subSystem,
               std::string_view description) {
  ErrorInfo i;
  i.genCode = genCode;
  i.subCode = subCode;
  i.operation = std::string(operation);
  i.args = std::move(args);
  i.subSystem = std::string(subSystem);
  i.description = std::string(description);
  return i;
}
}  // namespace

Value raiseSubst(int genCode, int subCode, std::string_view operation, Value args, std::string_view subSystem,
                 std::string_view description) {
  ErrorInfo i = info(genCode, subCode, operation, std::move(args), subSystem, description);
  i.canSubstitute = true;
  return launchError(makeError(i));
}

void raise(int genCode, int subCode, std::string_view operation, Value args, std::string_view subSystem,
           std::string_view description) {
  ErrorInfo i = info(genCode, subCode, operation, std::move(args), subSystem, description);
  launchError(makeError(i));
}

bool raiseRetry(ErrorInfo i) {
  i.canRetry = true;
  Value answer = launchError(makeError(i));
  return answer.isLogical() && answer.asLogical();
}

Value argArray(std::initializer_list<Value> values) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  a->items.assign(values.begin(), values.end());
  return v;
}

Value errorBlock() { return currentBlock(); }

Value setErrorBlock(Value block) {
  Value previous = currentBlock();
  if (block.isBlock()) currentBlock() = std::move(block);
  return previous;
}

bool catchErrors(const std::function<void()>& body, Value* error) {
  Value previous = setErrorBlock(nativeBlock(
      [](Args& a) -> Value { throw BreakException{a[1]}; }, 1));
  Value broken;
  bool completed;
  try {
    completed = sequence(body, &broken);
  } catch (...) {
    setErrorBlock(previous);
    throw;
  }
  setErrorBlock(previous);
  if (completed) return false;
  if (error) *error = broken;
  return true;
}

ErrorView ErrorView::of(const Value& e) {
  ErrorView v{};
  if (!e.isObject()) return v;
  auto num = [&](const char* n) { return static_cast<int>(getData(e, n).asInteger()); };
  auto str = [&](const char* n) {
    Value x = getData(e, n);
    return x.isString() ? std::string(x.asString()) : std::string();
  };
  v.genCode = num("GENCODE");
  v.subCode = num("SUBCODE");
  v.osCode = num("OSCODE");
  v.severity = num("SEVERITY");
  v.tries = num("TRIES");
  v.subSystem = str("SUBSYSTEM");
  v.description = str("DESCRIPTION");
  v.operation = str("OPERATION");
  v.filename = str("FILENAME");
  v.args = getData(e, "ARGS");
  return v;
}

}  // namespace tarvel
