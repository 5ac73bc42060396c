// Script errors: the one-line text the engine makes of an error object, the script object's error
// methods (IsError, AddError, GetError, MsgError) and SCR_ADDCUSTOMERROR.
//
// Every engine failure ends up in four members of the script object: cError (the text; empty means
// success), nLine and cLine (where), oError (the run time's error object when there was one). The
// caller decides how to show them; MsgError shows them through a presenter that the GUI replaces
// and that headless writes to standard error.
#include <cmath>
#include <cstdio>

#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

void stderrPresenter(const std::string& message, const std::string&) {
  std::fflush(stdout);  // what the script printed comes first
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    out += message[i];
  }
  std::fprintf(stderr, "%s\n", out.c_str());
}

ErrorPresenter g_presenter = stderrPresenter;

// A number in decimal without blanks: integral values without decimals.
std::string decimal(const Value& n) {
  double d = n.asDouble();
  if (n.isInteger() || d == std::floor(d)) return std::to_string(n.isInteger() ? n.asInteger() : static_cast<int64_t>(d));
  return std::string(trim(numberToString(n)));
}

Value field(const Value& e, const char* name) { return e.isObject() ? getData(e, name) : Value(); }

// The text that GetError and MsgError show: cError without "&", then the line when wanted.
std::string fullText(const Value& script, bool withLine) {
  const auto& S = classes().s;
  settleScript(script.asObject());
  std::string message;
  for (char c : text(slot(script, S.cError)))
    if (c != '&') message += c;
  if (withLine) {
    const Value& n = slot(script, S.nLine);
    message += " on line: " + (n.isNumeric() ? decimal(n) : std::string("0")) + ":\r\n\r\n" +
               text(slot(script, S.cLine));
  }
  return message;
}

Value isErrorMethod(const Value& self, Args&) { return lgc(hasError(self)); }

Value addErrorMethod(const Value& self, Args& args) {
  Value& cError = slot(self, classes().s.cError);
  if (args[2].isNil() || args.logical(2, true)) cError = emptyString();
  if (args[1].isString()) {
    std::string joined = text(cError);
    joined.append(args[1].asString());
    cError = Value::string(joined);
  }
  return args[1];
}

Value getErrorMethod(const Value& self, Args&) {
  if (!hasError(self)) return emptyString();
  return Value::string(fullText(self, true));
}

Value msgErrorMethod(const Value& self, Args&) {
  if (!hasError(self)) return lgc(false);
  settleScript(self.asObject());
  const Value& n = slot(self, classes().s.nLine);
  g_presenter(fullText(self, n.isNumeric() && n.asDouble() > 0), "Tarvel Error");
  return lgc(true);
}

}  // namespace

void setErrorPresenter(ErrorPresenter presenter) { g_presenter = presenter ? presenter : stderrPresenter; }

std::string scrGetError(const Value& errorIn) {
  const Value& e = errorIn.deref();
  std::string out;
  Value osCode = field(e, "OSCODE");
  if (osCode.isNil() || (osCode.isNumeric() && osCode.asDouble() == 0)) {
    Value severity = field(e, "SEVERITY");
    out = severity.isNumeric() && severity.asDouble() > 1 ? "Error " : "Atention ";
  } else {
    out = "(DOS Error " + (osCode.isNumeric() ? decimal(osCode) : std::string("?")) + ") ";
  }
  Value subSystem = field(e, "SUBSYSTEM");
  out += subSystem.isString() ? std::string(subSystem.asString()) : "???";
  Value subCode = field(e, "SUBCODE");
  out += subCode.isNumeric() ? "/" + decimal(subCode) : "/???";
  Value description = field(e, "DESCRIPTION");
  if (description.isString()) out += "  " + std::string(description.asString());
  Value filename = field(e, "FILENAME"), operation = field(e, "OPERATION");
  if (!isEmptyText(filename) && filename.isString()) out += ": " + std::string(filename.asString());
  else if (!isEmptyText(operation) && operation.isString()) out += ": " + std::string(operation.asString());
  return out;
}

namespace engine {

std::string errorText(const Value& error) { return scrGetError(error); }

void registerErrorMethods(ClassBuilder& b) {
  b.method("IsError", isErrorMethod)
      .method("AddError", addErrorMethod)
      .method("GetError", getErrorMethod)
      .method("MsgError", msgErrorMethod);
}

}  // namespace engine

// SCR_GETERROR( oError ) → the one-line text of the error
TARVEL_FUNCTION(SCR_GETERROR) { return Value::string(scrGetError(args[1])); }

// SCR_ADDCUSTOMERROR( cText, [lReset = .T.] ) → cText, added to the current script's cError
TARVEL_FUNCTION(SCR_ADDCUSTOMERROR) {
  const Value& script = currentScript();
  if (!isScript(script)) return args[1];
  return addErrorMethod(script, args);
}

}  // namespace tarvel
