// Compiled-script files: the text a compiled script is written out as (SavePCode, GetPCode), and
// the loader that turns that text back into registered functions (LoadPCode, NewPCode, AddPLine,
// NewPLine, PClose) together with a source text to show for it.
//
// The file keeps only what compiling produced: the public declarations, each function's header,
// and each statement as its kind and its operand text, one per CR LF line with the byte 1 between
// fields. Preprocessing and statement rewriting are already in the operands, so the loader needs
// neither; it compiles every operand again with the macro compiler and replays the control-flow
// operations of statement compilation, which rebuild the jump targets from the kinds alone.
//
// The loader trusts nothing in the file. Whatever a damaged file holds ends in an error with the
// file line where loading stopped, after which the script object is reset, so a failed load never
// leaves part of a script registered. Beyond the checks that compiling the operands and the
// control-flow operations make, it refuses what only damage can produce and what would otherwise
// run as a different program than the one written: a statement kind that statement compilation
// never assigns, a statement line without its field separator, and a function that ends with a
// DO WHILE, FOR or IF still open (a truncated file).
#include <cstring>

#include "internal.h"
#include "runtime/os/os.h"

namespace tarvel {

using namespace engine;

namespace {

constexpr char kSoh = '\x01';
constexpr char kEndOfFile = '\x1a';
const char* const kCrLf = "\r\n";

// The n-th (0-based) field of a line whose fields are separated by SOH; "" when it has fewer.
std::string_view field(std::string_view line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t soh = line.find(kSoh, start);
    if (soh == std::string_view::npos) return {};
    start = soh + 1;
  }
  size_t end = line.find(kSoh, start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool logicalMember(const Value& v) { return v.isLogical() && v.asLogical(); }

// ---- writing ----

void appendLinePCode(std::string& out, const Value& line) {
  if (!isLine(line)) corrupt("ALINES");
  const auto& L = classes().l;
  const Value& kind = slot(line.deref(), L.nStatement);
  if (!kind.isNumeric()) corrupt("NSTATEMENT");
  out += ' ';
  out += numberToString(kind, 2, 0);
  out += kSoh;
  out += text(slot(line.deref(), L.cCode));
  out += kCrLf;
}

void appendFunPCode(std::string& out, const Value& fun) {
  if (!isFun(fun)) corrupt("AFUNCTIONS");
  const auto& F = classes().f;
  const Value& f = fun.deref();
  out += "FUNCTION ";
  out += text(slot(f, F.cName));
  out += kSoh;
  out += text(slot(f, F.cParams));
  if (logicalMember(slot(f, F.lStatic))) {
    out += kSoh;
    out += "STATIC";
  }
  out += kCrLf;
  const Value lines = slot(f, F.aLines);  // held: a statement's GetPCode cannot free the list
  for (const Value& line : arrayIn(lines, "ALINES")->items) appendLinePCode(out, line);
}

void appendRegistry(std::string& out, const Value& registry) {
  if (registry.isNil()) return;
  const Value held = registry;
  for (const Value& entry : arrayIn(held, "AFUNCTIONS")->items) {
    if (!entry.isArray() || entry.asArray()->size() < 2) corrupt("AFUNCTIONS");
    appendFunPCode(out, entry.asArray()->items[1]);
  }
}

std::string scriptPCode(const Value& script) {
  const auto& S = classes().s;
  std::string out;
  std::string publics = text(classSlot(S.cPublics));
  if (!isEmptyText(publics)) {
    if (publics.back() == ',') publics.pop_back();
    out += "PUBLIC " + publics + kCrLf;
  }
  appendRegistry(out, classSlot(S.aFunctions));
  appendRegistry(out, slot(script, S.aStaticFun));
  return out;
}

// ---- reading statements ----

// FOR and FOR EACH are both stored as kind 10 with their clause. A FOR clause assigns its variable
// (":=" or "=") before its TO; a FOR EACH clause is a name, " IN " and a container. The clause is
// scanned from the left, outside quoted literals and brackets (where an element index or a call
// may hold either sign): whichever comes first, an "=" or the word IN with a blank on each side,
// decides. A clause with neither is taken as a FOR, whose builder then reports the syntax error.
bool isForEachClause(std::string_view clause) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < clause.size(); ++i) {
    char c = clause[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '(':
      case '[':
      case '{': ++depth; break;
      case ')':
      case ']':
      case '}': --depth; break;
      case '=':
        if (depth == 0) return false;
        break;
      case ' ':
        if (depth == 0 && i + 3 < clause.size() && (clause[i + 1] == 'I' || clause[i + 1] == 'i') &&
            (clause[i + 2] == 'N' || clause[i + 2] == 'n') && clause[i + 3] == ' ')
          return true;
        break;
      default: break;
    }
  }
  return false;
}

// The kinds statement compilation assigns; 12, 13, 15, 16 and 19 have keyword texts but no
// statement ever carries them.
bool isStoredKind(int64_t kind) {
  return (kind >= K_EXPR && kind <= K_NEXT) || kind == K_ENDIF || kind == K_LOCAL || kind == K_STATIC ||
         kind == K_TRY || kind == K_ENDTRY || kind == K_CATCH;
}

const Value& nilBlock() {
  static const Value b = nativeBlock([](Args&) { return Value(); });
  return b;
}

// The numeric value of a kind field as Val() reads it (0 for one that is no number); false when
// that value is not a whole number.
bool kindValue(std::string_view digits, int64_t& kind) {
  static Symbol* val = intern("VAL");
  Value arg = Value::string(digits);
  Value n = callFunction(val, &arg, 1);
  if (!n.isNumeric()) return false;
  double d = n.asDouble();
  if (d != d || d < -1e9 || d > 1e9 || d != static_cast<double>(static_cast<int64_t>(d))) return false;
  kind = static_cast<int64_t>(d);
  return true;
}

// TScrLin:NewPLine: one statement from its stored kind and operand, with the control-flow call of
// its kind. Errors go to the script's cError; the caller drops the statement then.
void buildPLine(const Value& line, std::string_view stored, const Value& fun) {
  const auto& L = classes().l;
  const Value& script = scriptOfFun(fun);
  slot(line, L.oScript) = script;
  slot(line, L.oFunction) = fun;
  settleScript(script.asObject());
  slot(line, L.nLine) = slot(script, classes().s.nLine);
  int64_t order = static_cast<int64_t>(arrayIn(slot(fun, classes().f.aLines), "ALINES")->size()) + 1;
  slot(line, L.nOrder) = num(order);
  slot(line, L.nJump) = num(0);

  std::string_view kindField = field(stored, 0);
  int64_t kind = 0;
  bool whole = kindValue(kindField, kind);
  std::string code(field(stored, 1));
  slot(line, L.nStatement) = num(whole ? kind : 0);
  slot(line, L.cCode) = str(code);
  bool forEach = kind == K_FOR && isForEachClause(code);
  std::string shown = forEach ? "FOR EACH " + code : getScrToken(kind) + " " + code;
  slot(line, L.cLine) = str(trim(shown));

  if (!whole || (kind != 0 && !isStoredKind(kind))) {
    slot(line, L.nStatement) = num(0);
    return setCError(script, "Unknown statement kind " + std::string(trim(kindField)));
  }
  if (kind != 0 && stored.find(kSoh) == std::string_view::npos)
    return setCError(script, "Statement line without a field separator");

  Value& bLine = slot(line, L.bLine);
  auto compiled = [&] { bLine = scrMacEval(Value::string(code), script, true); };
  switch (kind) {
    case K_STATIC: addVars(fun, Value::string(code), true); break;
    case K_LOCAL: declareLocals(fun, Value::string(code)); break;
    case K_RETURN:
      if (isEmptyText(code)) bLine = nilBlock();
      else compiled();
      break;
    case K_IF:
      ifBeg(fun, line);
      compiled();
      break;
    case K_ENDIF: ifEnd(fun, order); break;
    case K_ELSEIF:
      ifElse(fun, true, order, line);
      compiled();
      break;
    case K_ELSE: ifElse(fun, false, order, line); break;
    case K_WHILE:
      whileBeg(fun, line);
      compiled();
      break;
    case K_ENDDO: whileEnd(fun, line); break;
    case K_EXIT: stExit(fun, line); break;
    case K_LOOP: stLoop(fun, line); break;
    case K_FOR:
      if (forEach) genForEachCode(line, script, trim(code));
      else genForCode(line, script, trim(code));
      forBeg(fun, line);
      break;
    case K_NEXT: forEnd(fun, line); break;
    case K_TRY: tryBeg(fun, line); break;
    case K_CATCH: tryCatch(fun, order, line); break;
    case K_ENDTRY: tryEnd(fun, order); break;
    case K_EXPR: compiled(); break;
    default: break;  // kind 0: a blank or malformed line, dropped by AddPLine
  }
}

Value newPLine(std::string_view stored, const Value& fun) {
  Value line = instantiate(classes().line);
  buildPLine(line, stored, fun);
  return line;
}

// TScrFun:AddPLine: the statement, appended unless it failed or is a line of kind 0.
Value addPLine(const Value& fun, std::string_view stored) {
  const Value& script = scriptOfFun(fun);
  Value line = newPLine(stored, fun);
  if (hasError(script)) return line;
  const Value& kind = slot(line, classes().l.nStatement);
  if (kind.isNumeric() && kind.asInteger() != 0)
    arrayIn(slot(fun, classes().f.aLines), "ALINES")->items.push_back(line);
  return line;
}

// ---- reading functions ----

// TScrFun:NewPCode: the header's fields are name, parameters and the static flag; the checks that
// a source header goes through are not made.
void buildPCodeFunction(const Value& fun, std::string_view header, const Value& script) {
  const auto& F = classes().f;
  slot(fun, F.oScript) = script;
  for (uint32_t s : {F.aParams, F.aLocals, F.aStatics, F.aLines, F.aBlock, F.aTry, F.aTryFlow, F.aIf, F.aCase,
                     F.aLoopFlow, F.aExitFlow, F.aIfFlow, F.aLoopNext, F.aFlowAside})
    slot(fun, s) = newArray();
  slot(fun, F.cName) = str(field(header, 0));
  std::string_view params = field(header, 1);
  slot(fun, F.cParams) = str(params);
  slot(fun, F.lStatic) = lgc(field(header, 2) == "STATIC");
  if (!isEmptyText(params)) slot(fun, F.aParams) = scrVarList(Value::string(params), script, true);
  functionShapeChanged();
}

// TScrFun:PClose: registered as Close registers, without its structure checks.
void pClose(const Value& fun) {
  const auto& F = classes().f;
  enterRegistry(fun, scriptOfFun(fun), text(slot(fun, F.cName)), logicalMember(slot(fun, F.lStatic)));
}

// What Close refuses and a truncated file leaves: a structure whose end never came. Its jump
// targets were never filled in.
const char* openStructure(const Value& fun) {
  const auto& F = classes().f;
  auto count = [&](uint32_t s) { return slot(fun, s).isNumeric() ? slot(fun, s).asInteger() : 0; };
  auto open = [&](uint32_t s) { return slot(fun, s).isArray() && !slot(fun, s).asArray()->items.empty(); };
  if (count(F.nWhile) > 0) return "DOWHILE-ENDDO unbalanced structures";
  if (count(F.nFor) > 0) return "FOR-NEXT unbalanced structures";
  if (open(F.aCase)) return "DOCASE-ENDCASE unbalanced structures";
  if (open(F.aIf)) return "IF-ENDIF unbalanced structures";
  return nullptr;
}

// Ends the loaded function: false (with cError set) when it cannot be registered.
bool finishFunction(const Value& script, const Value& fun) {
  if (const char* message = openStructure(fun)) {
    setCError(script, message);
    return false;
  }
  pClose(fun);
  return true;
}

// ---- the loader ----

class Loader {
 public:
  explicit Loader(const Value& script) : script_(script) {}

  // Reads the whole text; the rebuilt source goes to `shown`.
  void run(std::string_view source, std::string& shown) {
    const auto& S = classes().s;
    int64_t pos = 1;
    int64_t number = 0;
    while (pos != 0) {
      std::string line = readLine(source, pos);
      settleScript(script_.asObject());
      slot(script_, S.nLine) = num(++number);
      if (startsWith(line, "PUBLIC")) {
        std::string rest = line.size() > 7 ? line.substr(7) : std::string();
        shown += "STATIC " + rest + kCrLf;
        addPublic(script_, Value::string(rest));
      } else if (startsWith(line, "FUNCTION")) {
        if (!current_.isNil() && !hasError(script_) && !finishFunction(script_, current_)) return;
        Value fun = instantiate(classes().fun);
        buildPCodeFunction(fun, line.size() > 9 ? std::string_view(line).substr(9) : std::string_view(), script_);
        current_ = fun;
        const auto& F = classes().f;
        if (logicalMember(slot(fun, F.lStatic))) shown += "STATIC ";
        shown += "FUNCTION " + text(slot(fun, F.cName)) + "(" + text(slot(fun, F.cParams)) + ")" + kCrLf;
      } else if (!current_.isNil()) {
        Value added = addPLine(current_, line);
        shown += text(slot(added, classes().l.cLine)) + kCrLf;
        if (hasError(script_)) return;
      }
    }
    if (!current_.isNil() && !hasError(script_)) finishFunction(script_, current_);
  }

 private:
  const Value& script_;
  Value current_;
};

// The text of a compiled script: the file's contents when a file of that name exists, else the
// argument itself. One end-of-file byte at the end is no part of it either way. A text holding a
// zero byte names no file (the system would read the name only up to that byte).
std::string sourceOf(const Value& source) {
  if (!source.isString()) return std::string();
  std::string text;
  static Symbol* exists = intern("HB_FILEEXISTS");
  static Symbol* memoRead = intern("MEMOREAD");
  Value name = source;
  std::string_view given = source.asString();
  if (!given.empty() && given.find('\0') == std::string_view::npos && callFunction(exists, &name, 1).asLogical()) {
    text = engine::text(callFunction(memoRead, &name, 1));
  } else {
    text = std::string(source.asString());
  }
  if (!text.empty() && text.back() == kEndOfFile) text.pop_back();
  return text;
}

// ---- methods ----

Value savePCodeMethod(const Value& self, Args& args) {
  std::string out;
  Value broken;
  if (!sequence([&] { out = scriptPCode(self); }, &broken)) {
    recordBreak(self, broken, "BREAK while loading a compiled script");
    return emptyString();
  }
  if (args[1].isString() && !args[1].asString().empty()) os::writeWholeFile(std::string(args[1].asString()), out);
  return Value::string(out);
}

Value loadPCodeMethod(const Value& self, Args& args) {
  const auto& S = classes().s;
  std::string source = sourceOf(args[1]);
  setCError(self, "");
  settleScript(self.asObject());
  slot(self, S.cLine) = emptyString();
  slot(self, S.cText) = emptyString();
  slot(self, S.nLine) = num(0);
  std::string shown;
  {
    // Initializers and FOR steps are evaluated as a compile evaluates them.
    SettingGuard exactOff(_SET_EXACT, lgc(false));
    Value broken;
    if (!sequence([&] { Loader(self).run(source, shown); }, &broken)) recordBreak(self, broken, "BREAK while loading a compiled script");
  }
  slot(self, S.cText) = Value::string(shown);
  if (hasError(self)) {
    send(self, "MsgError");
    send(self, "Reset");
  }
  return slot(self, S.cText);
}

Value funGetPCodeMethod(const Value& self, Args&) {
  std::string out;
  appendFunPCode(out, self);
  return Value::string(out);
}

Value newPCodeMethod(const Value& self, Args& args) {
  const Value& script = args[2];
  if (!isScript(script)) {
    raise(EG_ARG, 1, "NEWPCODE", args.toArray(), "TSCRFUN");
    return self;
  }
  buildPCodeFunction(self, args.string(1), script.deref());
  return self;
}

Value addPLineMethod(const Value& self, Args& args) { return addPLine(self, args.string(1)); }

Value pCloseMethod(const Value& self, Args&) {
  pClose(self);
  return lgc(true);
}

Value lineGetPCodeMethod(const Value& self, Args&) {
  std::string out;
  appendLinePCode(out, self);
  return Value::string(out);
}

Value newPLineMethod(const Value& self, Args& args) {
  if (!isFun(args[2])) {
    raise(EG_ARG, 1, "NEWPLINE", args.toArray(), "TSCRLIN");
    return self;
  }
  buildPLine(self, args.string(1), args[2]);
  return self;
}

}  // namespace

namespace engine {

void registerPCodeMethods(ClassBuilder& scriptBuilder, ClassBuilder& funBuilder, ClassBuilder& lineBuilder) {
  scriptBuilder.method("SavePCode", savePCodeMethod).method("LoadPCode", loadPCodeMethod);
  funBuilder.method("GetPCode", funGetPCodeMethod)
      .method("NewPCode", newPCodeMethod, SCOPE_EXPORTED | SCOPE_CTOR)
      .method("AddPLine", addPLineMethod)
      .method("PClose", pCloseMethod);
  lineBuilder.method("GetPCode", lineGetPCodeMethod).method("NewPLine", newPLineMethod, SCOPE_EXPORTED | SCOPE_CTOR);
}

}  // namespace engine

}  // namespace tarvel
