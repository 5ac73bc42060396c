// Run-time errors, the error block, BREAK, QUIT and sequences.
//
// An error is an object of class ERROR. Raising one evaluates the current error block with it; the
// block's answer decides what happens: .T. retries (when canRetry), .F. takes the default (when
// canDefault), any value becomes the operation's result (when canSubstitute). A block that does not
// want to go on calls Break(), which throws BreakException up to the nearest sequence. These C++
// exceptions are caught only at sequences, the runner's frame and the message loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "value.h"

namespace tarvel {

// Generic error codes (genCode), with their standard descriptions in errorDescription().
enum GenCode {
  EG_ARG = 1, EG_BOUND = 2, EG_STROVERFLOW = 3, EG_NUMOVERFLOW = 4, EG_ZERODIV = 5, EG_NUMERR = 6,
  EG_SYNTAX = 7, EG_COMPLEXITY = 8, EG_MEM = 11, EG_NOFUNC = 12, EG_NOMETHOD = 13, EG_NOVAR = 14,
  EG_NOALIAS = 15, EG_NOVARMETHOD = 16, EG_BADALIAS = 17, EG_DUPALIAS = 18, EG_CREATE = 20,
  EG_OPEN = 21, EG_CLOSE = 22, EG_READ = 23, EG_WRITE = 24, EG_PRINT = 25, EG_UNSUPPORTED = 30,
  EG_LIMIT = 31, EG_CORRUPTION = 32, EG_DATATYPE = 33, EG_DATAWIDTH = 34, EG_NOTABLE = 35,
  EG_NOORDER = 36, EG_SHARED = 37, EG_UNLOCKED = 38, EG_READONLY = 39, EG_APPENDLOCK = 40,
  EG_LOCK = 41
};
enum Severity { ES_WHOCARES = 0, ES_WARNING = 1, ES_ERROR = 2, ES_CATASTROPHIC = 3 };

const char* errorDescription(int genCode);

// Everything an error object is made from.
struct ErrorInfo {
  int genCode = 0;
  std::string subSystem = "BASE";
  int subCode = 0;
  int severity = ES_ERROR;
  std::string description;  // empty: the standard text of genCode
  std::string operation;
  std::string filename;
  int osCode = 0;
  Value args;               // an array, or NIL for none
  bool canRetry = false;
  bool canDefault = false;
  bool canSubstitute = false;
};

// Builds an ERROR object from the description.
Value makeError(const ErrorInfo& info);

// Evaluates the error block with the error. Answers the block's result; the caller interprets it
// (see the helpers below). Counts `tries` up.
Value launchError(const Value& error);

// Raises an error that can only be substituted: the block's answer is the operation's result
// (what operators and most functions do on bad arguments).
Value raiseSubst(int genCode, int subCode, std::string_view operation, Value args,
                 std::string_view subSystem = "BASE", std::string_view description = {});
// Raises an error whose answer is ignored: the caller goes on with its default (functions that
// return NIL after reporting bad arguments).
void raise(int genCode, int subCode, std::string_view operation, Value args,
           std::string_view subSystem = "BASE", std::string_view description = {});
// Raises a retryable error (file and lock errors): answers true when the block asked to retry.
bool raiseRetry(ErrorInfo info);

// Arguments of the failing call as the `args` array, for the helpers above.
Value argArray(std::initializer_list<Value> values);

Value errorBlock();
Value setErrorBlock(Value block);  // answers the previous block
namespace error_detail {
// Where the block in force lives, set on first use (the default handler is a block made then).
extern constinit Value* g_blockSlot;
Value* makeBlockSlot();
inline Value& blockSlot() {
  Value* slot = g_blockSlot;
  if (!slot) [[unlikely]]
    slot = makeBlockSlot();
  return *slot;
}
}  // namespace error_detail

// The block in force without a copy, for code that only looks at it; valid until it is replaced.
// Every call between script functions asks, so it is one load.
inline const Value& currentErrorBlock() { return error_detail::blockSlot(); }
// Puts `block` (a codeblock) in force and leaves the block it replaces in `block`, without touching
// either's counters; the same call with the same variable puts the earlier block back. For code that
// installs its own block around a piece of work many times a second.
inline void exchangeErrorBlock(Value& block) {
  if (block.isBlock()) error_detail::blockSlot().swap(block);
}

// ---- control transfer ----

// Thrown by Break(): unwinds to the nearest sequence, carrying the value given to BREAK.
struct BreakException {
  Value value;
};
// Thrown by QUIT / __Quit(): unwinds to the process frame.
struct QuitException {};

// BEGIN SEQUENCE body RECOVER USING v: runs body; if a BREAK reaches this sequence, stores its
// value in *recovered (when given) and answers false. Answers true when body ran to its end.
template <class Body>
bool sequence(Body&& body, Value* recovered = nullptr) {
  try {
    body();
    return true;
  } catch (BreakException& b) {
    if (recovered) *recovered = std::move(b.value);
    return false;
  }
}

// Runs body with an error block that breaks out with the error object: answers true and leaves
// the error in *error when one was raised. The previous error block is restored either way.
bool catchErrors(const std::function<void()>& body, Value* error);

// NetErr()'s flag, which the default error block sets for network open errors.
bool& netErrFlag();

// Reads members of an ERROR object by name, for reporting.
struct ErrorView {
  int genCode, subCode, osCode, severity, tries;
  std::string subSystem, description, operation, filename;
  Value args;
  static ErrorView of(const Value& error);
};

}  // namespace tarvel
