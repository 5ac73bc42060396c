// TScrFun, one FUNCTION or PROCEDURE of a script: its header, its declared variables, its list of
// statements, and Close, which checks that every structure is closed and registers the function.
// Also SCR_VARLIST, the parser of parameter lists and declarations, and GetVars, the variable
// listing of the step-by-step view.
//
// A script variable is not a slot of a frame: while a call runs, every parameter, STATIC and LOCAL
// is a PRIVATE memory variable under its name (see interpreter.cpp). What the function object keeps
// are variable entries, five-element arrays { name, current value, initial value, created flag,
// initializer text }, from which each call creates its variables.
#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

size_t firstBlank(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (isBlankChar(s[i])) return i + 1;
  return 0;
}

// Reads the header: sets lStatic, cName, cParams and aParams, or the script's cError.
void parseHeader(const Value& fun, const Value& script, std::string_view header) {
  const auto& F = classes().f;
  size_t p = firstBlank(header);
  bool isStatic = false;
  if (p != 0 && startsWith(upper(header.substr(0, 6)), "STATIC")) {
    isStatic = true;
    p += firstBlank(header.substr(p));
  }
  slot(fun, F.lStatic) = lgc(isStatic);
  if (p == 0) return setCError(script, "No function name");
  std::string_view rest = ltrim(header.substr(p));
  size_t open = rest.find('(');
  if (open == std::string_view::npos) return setCError(script, "Start bracket missing on FUNCTION statement");
  if (rest.back() != ')') return setCError(script, "End bracket missing on FUNCTION statement");
  std::string name = upper(rtrim(rest.substr(0, open)));
  slot(fun, F.cName) = Value::string(name);
  const Value& check = slot(script, classes().s.lCheckFunctionExists);
  if (check.isLogical() && check.asLogical() && !name.empty()) {
    Symbol* sym = findSymbol(name);
    if (sym && sym->function)
      return setCError(script, "Function name " + name + " conflicts with an internal function");
  }
  std::string_view params = open + 1 < rest.size() ? trim(rest.substr(open + 1, rest.size() - open - 2)) : "";
  slot(fun, F.cParams) = str(params);
  if (params.empty()) return;
  slot(fun, F.aParams) = scrVarList(Value::string(params), script, true);
}

// The first entry named like `name` in an array of variable entries, or nullptr.
Value* findVar(const Value& entries, std::string_view name) {
  for (Value& e : entries.asArray()->items) {
    if (!e.isArray() || e.asArray()->items.empty()) continue;
    const Value& n = e.asArray()->items[0];
    if (n.isString() && n.asString() == name) return &e;
  }
  return nullptr;
}

// ---- methods ----

Value newMethod(const Value& self, Args& args) {
  const auto& F = classes().f;
  const Value& script = args[2];
  slot(self, F.oScript) = script;
  for (uint32_t s : {F.aParams, F.aLocals, F.aStatics, F.aLines, F.aBlock, F.aTry, F.aTryFlow, F.aIf, F.aCase,
                     F.aLoopFlow, F.aExitFlow, F.aIfFlow, F.aLoopNext, F.aFlowAside})
    slot(self, s) = newArray();
  functionShapeChanged();  // the header read below fills the new lists
  if (!isScript(script)) {
    raise(EG_ARG, 1, "NEW", args.toArray(), "TSCRFUN");
    return self;
  }
  parseHeader(self, script.deref(), trim(args.string(1)));
  functionShapeChanged();  // and again after it, whatever its evaluation ran meanwhile
  return self;
}

Value addLineMethod(const Value& self, Args& args) { return lgc(addLine(self, args[1])); }
Value closeMethod(const Value& self, Args&) { return lgc(closeFunction(self)); }
Value addVarsMethod(const Value& self, Args& args) { return lgc(addVars(self, args[1], args.logical(2))); }
Value addStaticsMethod(const Value& self, Args& args) { return lgc(addVars(self, args[1], true)); }
Value addLocalsMethod(const Value& self, Args& args) { return lgc(addVars(self, args[1], false)); }

Value getVarsMethod(const Value& self, Args&) {
  const auto& F = classes().f;
  Value rows = newArray();
  auto add = [&](const char* kind, const Value& entries) {
    if (!entries.isArray()) return;
    for (const Value& e : entries.asArray()->items) {
      if (!e.isArray() || e.asArray()->size() < 2 || !e.asArray()->items[0].isString()) continue;
      const auto& entry = e.asArray()->items;
      // Outside a run the variables do not exist: the entry's own value stands in for them.
      Symbol* sym = findSymbol(entry[0].asString());
      Value value = sym && Memvars::exists(sym) ? sym->memvar->value : entry[1];
      rows.asArray()->items.push_back(arrayOf({Value::string(kind), entry[0], value}));
    }
  };
  settleParams(self);
  const Value& script = slot(self, F.oScript);
  if (isScript(script)) add("Public", classSlot(classes().s.aPublics));
  add("Param", slot(self, F.aParams));
  add("Static", slot(self, F.aStatics));
  add("LOCAL", slot(self, F.aLocals));
  return rows;
}

}  // namespace

namespace engine {

Value newFunction(const Value& header, const Value& script) {
  return send(instantiate(classes().fun), "New", {header, script});
}

bool addLine(const Value& fun, const Value& statement) {
  const Value& script = scriptOfFun(fun);
  Value line = newLine(statement, fun);
  if (hasError(script)) return false;
  arrayIn(slot(fun, classes().f.aLines), "ALINES")->items.push_back(line);
  return true;
}

bool closeFunction(const Value& fun) {
  const auto& F = classes().f;
  const Value& script = scriptOfFun(fun);
  auto count = [&](uint32_t s) { return slot(fun, s).isNumeric() ? slot(fun, s).asInteger() : 0; };
  auto empty = [&](uint32_t s) { return !slot(fun, s).isArray() || slot(fun, s).asArray()->items.empty(); };
  const char* message = nullptr;
  if (isEmptyText(slot(fun, F.cName)) || empty(F.aLines)) message = "Function without name or body";
  else if (count(F.nWhile) > 0) message = "DOWHILE-ENDDO unbalanced structures";
  else if (count(F.nFor) > 0) message = "FOR-NEXT unbalanced structures";
  else if (!empty(F.aCase)) message = "DOCASE-ENDCASE unbalanced structures";
  else if (!empty(F.aIf)) message = "IF-ENDIF unbalanced structures";
  if (message) {
    setCError(script, message);
    return false;
  }
  const Value& isStatic = slot(fun, F.lStatic);
  enterRegistry(fun, script, text(slot(fun, F.cName)), isStatic.isLogical() && isStatic.asLogical());
  return true;
}

bool addVars(const Value& fun, const Value& declaration, bool isStatic) {
  const auto& F = classes().f;
  const Value& script = scriptOfFun(fun);
  Value entries = scrVarList(declaration, script, isStatic);
  const Value& target = slot(fun, isStatic ? F.aStatics : F.aLocals);
  arrayIn(target, isStatic ? "ASTATICS" : "ALOCALS");
  if (entries.asArray()->items.empty() || hasError(script)) return false;
  for (const Value& entry : entries.asArray()->items) {
    Value* found = findVar(target, entry.asArray()->items[0].asString());
    if (!found) {
      target.asArray()->items.push_back(entry);
      found = &target.asArray()->items.back();
    }
    if (isStatic) found->asArray()->items[1] = entry.asArray()->items[1];
  }
  functionShapeChanged();
  return true;
}

Value scrVarList(const Value& declaration, const Value& script, bool evaluate) {
  Value result = newArray();
  const std::string written = text(declaration);
  std::string_view rest = stripDeclarationKeyword(written);
  bool reporting = isScript(script);
  for (const std::string& item : line2List(rest, script, ',')) {
    Value value, init;
    std::string_view spelled = trim(item);  // the name as written, brackets included
    size_t assign = item.find(":=");
    if (assign != std::string::npos) {
      spelled = trim(std::string_view(item).substr(0, assign));
      init = Value::string(trim(std::string_view(item).substr(assign + 2)));
      if (evaluate) value = scrMacEval(init, script, false);
      if (reporting && hasError(script.deref())) return result;
    }
    size_t open = spelled.find('['), close = spelled.find(']');
    if (value.isNil() && open != std::string_view::npos && close != std::string_view::npos) {
      std::string dims = open < close ? std::string(spelled.substr(open + 1, close - open - 1)) : std::string();
      init = Value::string("Array(" + dims + ")");
      value = scrMacEval(init, script, false);
      spelled = rtrim(spelled.substr(0, open));
    }
    std::string name = upper(spelled);
    if (name.empty()) continue;
    result.asArray()->items.push_back(arrayOf({Value::string(name), value, value, lgc(false), init}));
  }
  return result;
}

void registerFunctionMethods(ClassBuilder& b) {
  b.method("New", newMethod, SCOPE_EXPORTED | SCOPE_CTOR)
      .method("AddLine", addLineMethod)
      .method("Close", closeMethod)
      .method("AddVars", addVarsMethod)
      .method("AddStatics", addStaticsMethod)
      .method("AddLOCALs", addLocalsMethod)
      .method("GetVars", getVarsMethod);
}

}  // namespace engine

// SCR_VARLIST( cText, [oScript], [lEval = .T.] ) → array of variable entries
TARVEL_FUNCTION(SCR_VARLIST) { return scrVarList(args[1], args[2], args.logical(3, true)); }

}  // namespace tarvel
