// TScript, the script object: the compile pipeline from source text to registered functions, the
// function registry, the script's public variables, and Run.
//
// Compiling reads the text one physical line at a time (lines end only at CR LF), handles line
// markers, comments and continuation lines, splits each logical line into statements at ";" and
// hands every statement to a function header, a public declaration or the current function. All
// the tests on statement text are prefix tests on its upper-case form, made with SET EXACT off.
//
// The registry of non-static functions, the public list and its declaration text are class-level:
// every script object of the process shares them. Static functions belong to their object.
//
// Preprocessing (lPreprocess, cIncludePath, aInclude, aUserRules, cPPO, PreProcess, AddRule[s]) and
// compiled-script files (SavePCode, LoadPCode) have their members here and are added by the
// preprocessor and compiled-script layers.
#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

// Answers 0 when nLine holds no number. settleScript comes before each read or write of nLine in
// this pair, so go through these two rather than touching the slot directly.
int64_t lineNumber(const Value& script) {
  settleScript(script.asObject());
  const Value& n = slot(script, classes().s.nLine);
  return n.isNumeric() ? n.asInteger() : 0;
}
void setLineNumber(const Value& script, int64_t n) {
  settleScript(script.asObject());
  slot(script, classes().s.nLine) = num(n);
}

// Val() of a line marker's number: leading blanks, then digits.
int64_t markerNumber(std::string_view digits) {
  // The caller passes at most five characters, so the sum cannot overflow: "00012" gives 12. Text
  // without leading digits, such as the "*****" of a marker past 99999, gives 0, which the
  // compiler takes as no number.
  size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  int64_t n = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) n = n * 10 + (digits[i] - '0');
  return n;
}

// The declaration keywords that SCR_VARLIST and AddPublic strip.
std::string_view withoutDeclarationKeyword(std::string_view text) {
  // Eight characters cover the longest keyword, PRIVATE, and the blank after it. A keyword counts
  // only with a blank or tab behind it: "LOCAL x" gives "x", while "LOCALE" and a bare "LOCAL"
  // come back unchanged. The result is a view into the argument, which must outlive it.
  std::string up = upper(text.substr(0, 8));
  for (std::string_view word : {"LOCAL", "PUBLIC", "STATIC", "PRIVATE"}) {
    if (startsWith(up, word) && text.size() > word.size() && (text[word.size()] == ' ' || text[word.size()] == '\t'))
      return ltrim(text.substr(word.size()));
  }
  return text;
}

// Expects upper-case text. Four letters are enough, so FUNC and FUNCTION both pass, and a "->"
// anywhere rules the statement out, so that a field access like "FUNCS->NAME" is no header.
bool isHeader(std::string_view up) {
  if (up.find("->") != std::string_view::npos) return false;
  return startsWith(up, "FUNC") || startsWith(up, "PROC") || startsWith(up, "STATIC FUNC") ||
         startsWith(up, "STATIC PROC");
}

// ---- the compile pipeline ----

class Compiler {
 public:
  explicit Compiler(const Value& script) : script_(script) {}

  // Positions are 1-based, and readLine sets pos to 0 when the text has run out. Text still
  // pending from a continuation at that point is dropped.
  void run(const std::string& source) {
    setCError(script_, "");
    setLineNumber(script_, 1);
    int64_t pos = 1;
    while (pos != 0) {
      std::string physical = readLine(source, pos);
      if (pos == 0) break;
      if (!line(std::string(trim(physical)))) break;
    }
    // A function is otherwise closed by the next header, so the last one has to be closed here.
    // After an error it stays unclosed.
    if (!hasError(script_) && !current_.isNil()) closeFunction(current_);
  }

 private:
  void advance() { setLineNumber(script_, lineNumber(script_) + 1); }
  bool fail(std::string_view message) {
    setCError(script_, message);
    return false;
  }

  // One physical line; false stops reading.
  bool line(std::string text) {
    if (startsWith(text, "#")) {
      // A marker overrides the running count, which is how numbers stay right after preprocessing.
      // An unprocessed directive fails here too: "#DEFINE X" yields "DEFIN", hence 0.
      int64_t n = markerNumber(std::string_view(text).substr(1, 5));
      setLineNumber(script_, n);
      if (n == 0) return fail("The pre-processor engine must be turned ON to compile this source line: " + text);
      // A marker with nothing behind it is what the preprocessor leaves for a directive. Returning
      // before pending_ is touched keeps a continuation in progress intact.
      if (text.size() == 6) {
        advance();
        return true;
      }
      // A marker shorter than six characters, such as "#12", leaves no text at all.
      text = text.size() > 6 ? text.substr(6) : std::string();
    }
    pending_ += text;
    if (startsWith(text, ";")) return true;  // glued to the next line, which keeps this number
    // These tests look at the whole pending text, not at the new piece, so a line that continues a
    // statement is not mistaken for a comment or an EXTERN line.
    if (startsWith(upper(pending_.substr(0, 6)), "EXTERN")) return skip();
    // A block comment that closes on the line it opens is that line alone.
    if (startsWith(pending_, "/*") && pending_.find("*/", 2) != std::string::npos) return skip();
    // The opening line does not return here; it falls through to the commentOpen_ test below,
    // which discards it like the lines inside the block.
    if (startsWith(pending_, "/*")) {
      if (commentOpen_) return fail("Comments can not be nested");
      commentOpen_ = true;
    }
    if (startsWith(pending_, "*/")) {
      if (!commentOpen_) return fail("End comment does not match beginning of comment");
      commentOpen_ = false;
      return skip();
    }
    if (commentOpen_ || startsWith(pending_, "*") || startsWith(pending_, "//")) return skip();
    pending_ = takeOffComment(pending_);
    size_t open = pending_.find("/*");
    size_t close = open == std::string::npos ? open : pending_.find("*/", open + 2);
    if (close != std::string::npos) pending_ = std::string(rtrim(pending_.erase(open, close + 2 - open)));
    // The ";" gives way to a blank so that words of the two lines do not run together. pending_ is
    // kept, and the line is still counted, so a statement over several lines is reported at its
    // last one.
    if (!pending_.empty() && pending_.back() == ';') {
      pending_.pop_back();
      if (pending_.empty() || pending_.back() != ' ') pending_ += ' ';
      advance();
      return true;
    }
    if (isEmptyText(pending_)) return skip();
    if (!compileHook()) return false;
    settleScript(script_.asObject());
    slot(script_, classes().s.cLine) = Value::string(pending_);
    // The hook has run by now, so a ";" that it put into the line separates statements as well.
    std::vector<std::string> pieces = line2List(pending_, script_, ';');
    if (hasError(script_)) return false;
    for (const std::string& piece : pieces) {
      std::string_view statement = trim(piece);
      if (statement.empty()) continue;
      dispatch(statement);
      // Leaving before skip() keeps nLine on the line that failed.
      if (hasError(script_)) return false;
    }
    return skip();
  }

  // Ends a logical line: the next one starts with empty pending text and the next number.
  bool skip() {
    pending_.clear();
    advance();
    return true;
  }

  // The compile hook may rewrite the logical line; an error it raises or reports stops the compile.
  bool compileHook() {
    const Value& hook = slot(script_, classes().s.bCompile);
    if (hook.isNil()) return true;
    Value rewritten, error;
    Value args[2] = {Value::string(pending_), num(lineNumber(script_))};
    // The hook gets the logical line and its number. A string result replaces the line; a result
    // of another type leaves it as it was.
    if (catchErrors([&] { rewritten = evalBlock(hook, args, 2); }, &error)) {
      recordBreak(script_, error, "BREAK during compilation");
      return false;
    }
    if (hasError(script_)) return false;
    if (rewritten.isString()) pending_ = std::string(rewritten.asString());
    return true;
  }

  void dispatch(std::string_view statement) {
    std::string up = upper(statement);
    Value piece = Value::string(statement);
    // Headers are tested first because "STATIC FUNCTION" also starts with STATIC. Of the others,
    // STATIC declares a public only before the first function and is an ordinary line inside one,
    // while PUBLIC goes to the public list even inside a function.
    if (isHeader(up)) {
      if (!current_.isNil() && !closeFunction(current_)) return;
      current_ = newFunction(piece, script_);
    } else if ((startsWith(up, "STATIC") && current_.isNil()) || startsWith(up, "PUBLIC")) {
      addPublic(script_, piece);
    } else if (!current_.isNil()) {
      addLine(current_, piece);
    } else {
      setCError(script_, "Statement outside of procedure or function");
    }
  }

  const Value& script_;
  // The function now receiving lines, NIL until the first header.
  Value current_;
  // The logical line gathered so far; it survives from one physical line to the next only across a
  // continuation.
  std::string pending_;
  bool commentOpen_ = false;
};

// ---- registry ----

// The position (0-based) of the first entry named `name` in a registry array, or -1.
long findEntry(const Value& registry, std::string_view name) {
  // The comparison is exact, so callers bring the name in upper case and trimmed. Entries that are
  // not arrays or do not start with a string are passed over. It serves the public list too, whose
  // entries also start with the name.
  if (!registry.isArray()) return -1;
  const auto& items = registry.asArray()->items;
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& e = items[i];
    if (e.isArray() && !e.asArray()->items.empty()) {
      const Value& n = e.asArray()->items[0];
      if (n.isString() && n.asString() == name) return static_cast<long>(i);
    }
  }
  return -1;
}

// The index must come from a successful findEntry, or the caller must have checked the entry
// itself, as Run does for the first one.
Value entryFunction(const Value& registry, long index) {
  const auto& e = registry.asArray()->items[static_cast<size_t>(index)].asArray()->items;
  return e.size() > 1 ? e[1] : Value();
}

std::string registryName(const Value& name) { return upper(trim(text(name))); }

// ---- publics ----

Symbol* entrySymbol(const Value& entry) {
  const auto& e = entry.asArray()->items;
  return e.empty() || !e[0].isString() ? nullptr : intern(e[0].asString());
}

// A public's entry holds its name at index 0, its value at 1 and at 3 whether the variable has
// been created.
bool isEntry(const Value& v) { return v.isArray() && v.asArray()->size() >= 4; }

void iniPublics() {
  Value publics = classSlot(classes().s.aPublics);
  if (!publics.isArray()) return;
  // The loop walks a copy of the list, but the entries in it are the same arrays, so the flag set
  // below reaches the shared list.
  for (const Value& entry : std::vector<Value>(publics.asArray()->items)) {
    if (!isEntry(entry)) continue;
    auto& e = entry.asArray()->items;
    // A variable already created keeps its current value, so a second Run does not set it back to
    // its initial one.
    if (e[3].isLogical() && e[3].asLogical()) continue;
    Symbol* sym = entrySymbol(entry);
    if (!sym) continue;
    Memvars::declarePublic(sym);
    Memvars::put(sym, e[1]);
    e[3] = lgc(true);
  }
}

// Without release, the variables live on and their current values are copied into the list. With
// release, they are removed and the list and its declaration text start again empty.
void endPublics(bool release) {
  const auto& S = classes().s;
  Value publics = classSlot(S.aPublics);
  if (publics.isArray()) {
    for (const Value& entry : std::vector<Value>(publics.asArray()->items)) {
      if (!isEntry(entry)) continue;
      Symbol* sym = entrySymbol(entry);
      if (!sym) continue;
      if (release) Memvars::release(sym);
      else if (Memvars::exists(sym)) entry.asArray()->items[1] = sym->memvar->value;
    }
  }
  if (release) {
    classSlot(S.aPublics) = newArray();
    classSlot(S.cPublics) = emptyString();
  }
}

// ---- methods ----

Value newMethod(const Value& self, Args& args) {
  const auto& S = classes().s;
  // The class-level slots are filled only when still NIL; a plain assignment would wipe the
  // functions and publics of the scripts created earlier.
  if (classSlot(S.aFunctions).isNil()) classSlot(S.aFunctions) = newArray();
  if (classSlot(S.aPublics).isNil()) classSlot(S.aPublics) = newArray();
  if (classSlot(S.cPublics).isNil()) classSlot(S.cPublics) = emptyString();
  slot(self, S.aStaticFun) = newArray();
  slot(self, S.cText) = args[1].isString() ? args[1] : emptyString();
  settleScript(self.asObject());
  slot(self, S.cLine) = emptyString();
  slot(self, S.cError) = emptyString();
  slot(self, S.nLine) = num(0);
  slot(self, S.lPreprocess) = lgc(false);
  return self;
}

// Serves both End and Reset. The functions and publics it clears are shared, so every other script
// object loses them too; of the static functions, only this object's go.
Value resetMethod(const Value& self, Args&) {
  const auto& S = classes().s;
  classSlot(S.aFunctions) = newArray();
  slot(self, S.aStaticFun) = newArray();
  registryChanged();
  endPublics(true);
  slot(self, S.cText) = emptyString();
  slot(self, S.cError) = emptyString();
  return Value();
}

Value compileMethod(const Value& self, Args& args) {
  const auto& S = classes().s;
  setCError(self, "");
  currentScript() = self;
  // Without a text argument the script's present cText is compiled again.
  if (args[1].isString()) slot(self, S.cText) = args[1];
  std::string source = text(slot(self, S.cText));
  if (slot(self, S.lPreprocess).isLogical() && slot(self, S.lPreprocess).asLogical()) {
    Value processed = preprocess(self, slot(self, S.cText));
    // Preprocessing reports failure only through cError; its result is not looked at until that is
    // empty.
    if (hasError(self)) return lgc(false);
    source = text(processed);
  }
  SettingGuard exactOff(_SET_EXACT, lgc(false));
  Value broken;
  // Errors found by the compiler are already in cError when run returns; this branch takes those
  // raised as exceptions or BREAK.
  if (!sequence([&] { Compiler(self).run(source); }, &broken)) recordBreak(self, broken, "BREAK during compilation");
  return lgc(!hasError(self));
}

Value runMethod(const Value& self, Args& args) {
  const auto& S = classes().s;
  currentScript() = self;
  setCError(self, "");
  Value arguments = newArray();
  auto& items = arguments.asArray()->items;
  // Up to ten arguments after the name are passed on; further ones are ignored.
  for (int i = 2; i <= 11 && i <= args.count(); ++i) items.push_back(args[i]);

  const Value& nameArg = args[1];
  std::string name = nameArg.isString() ? std::string(nameArg.asString()) : displayText(nameArg);
  Value fun;
  // An empty name runs the first entry of the shared registry, the one entered longest ago. Static
  // functions are not considered.
  if (isEmptyText(nameArg)) {
    const Value& registry = classSlot(S.aFunctions);
    if (registry.isArray() && !registry.asArray()->items.empty() && registry.asArray()->items[0].isArray())
      fun = entryFunction(registry, 0);
    else
      name = "No functions available";
  } else {
    fun = getFunction(self, name);
  }
  if (!isFun(fun)) {
    setCError(self, "Function not found on script");
    ErrorInfo info;
    info.genCode = EG_NOFUNC;
    info.description = "Function not found on script";
    info.args = arguments;
    info.subSystem = "TSCRIPT";
    info.severity = ES_ERROR;
    // For an empty registry this reads "No functions available(...)", since name was replaced
    // above.
    info.operation = name + "(...)";
    slot(self, S.oError) = makeError(info);
    return Value();
  }
  Value result, broken;
  // When the function breaks off, endPublics is not reached, so the list keeps the values it had
  // before the run.
  bool completed = sequence([&] {
    iniPublics();
    result = runFunction(fun, items.data(), static_cast<int>(items.size()), Value(), Value(), false);
    endPublics(false);
  }, &broken);
  settlePositions();  // the run's last position is the script's from here on, and holds nothing
  if (!completed) {
    recordBreak(self, broken, "BREAK during compilation");
    result = Value();
  }
  // Hand the arguments back to variables passed by reference (they come back as they were passed).
  items.resize(10);
  // The list was widened with NILs to ten only after the run, so the function saw the true
  // argument count. Item 0 belongs to parameter 2, as parameter 1 is the name.
  for (int i = 0; i < 10; ++i) args.setRef(i + 2, items[static_cast<size_t>(i)]);
  return result;
}

Value isFunctionMethod(const Value& self, Args& args) {
  std::string name = registryName(args[1]);
  if (name.empty()) return lgc(false);
  // Static functions count only when the second argument asks for them, whereas GetFunction looks
  // at them in any case.
  if (args.logical(2) && findEntry(slot(self, classes().s.aStaticFun), name) >= 0) return lgc(true);
  return lgc(findEntry(classSlot(classes().s.aFunctions), name) >= 0);
}

Value getFunctionMethod(const Value& self, Args& args) { return getFunction(self, text(args[1])); }

Value delFunctionMethod(const Value& self, Args& args) {
  return lgc(delFunction(self, text(args[1]), args.logical(2)));
}

Value addPublicMethod(const Value& self, Args& args) { return lgc(addPublic(self, args[1])); }

Value iniPublicsMethod(const Value&, Args&) {
  iniPublics();
  return Value();
}

Value endPublicsMethod(const Value&, Args& args) {
  endPublics(args.logical(1));
  return Value();
}

}  // namespace

namespace engine {

// An error object always replaces the message. A BREAK with another value keeps a message already
// set, and takes the general one only if there is none.
void recordBreak(const Value& script, const Value& broken, std::string_view otherwise) {
  if (broken.isObject()) {
    setCError(script, errorText(broken));
    slot(script, classes().s.oError) = broken;
  } else if (!hasError(script)) {
    setCError(script, otherwise);
  }
}

// The script on which Compile or Run was last called. Neither clears it on return, so it keeps
// that object alive.
Value& currentScript() {
  static Value current;
  return current;
}

void setCError(const Value& script, std::string_view message) {
  slot(script, classes().s.cError) = str(message);
}

// The text in cError is the whole error state; oError is not consulted, and clearing cError leaves
// it in place.
bool hasError(const Value& script) { return !isEmptyText(slot(script, classes().s.cError)); }

Value getFunction(const Value& script, std::string_view nameIn) {
  std::string name = upper(trim(nameIn));
  if (name.empty()) return Value();
  // The script's static functions come first and hide a shared function of the same name.
  const Value& statics = slot(script, classes().s.aStaticFun);
  long at = findEntry(statics, name);
  if (at >= 0) return entryFunction(statics, at);
  const Value& registry = classSlot(classes().s.aFunctions);
  at = findEntry(registry, name);
  return at >= 0 ? entryFunction(registry, at) : Value();
}

bool delFunction(const Value& script, std::string_view nameIn, bool isStatic) {
  std::string name = upper(trim(nameIn));
  if (name.empty()) return false;
  const Value& registry = isStatic ? slot(script, classes().s.aStaticFun) : classSlot(classes().s.aFunctions);
  long at = findEntry(registry, name);
  if (at < 0) return false;
  auto& items = registry.asArray()->items;
  // Erasing keeps the order of the rest, which decides what Run starts for an empty name.
  items.erase(items.begin() + at);
  registryChanged();
  return true;
}

// Replaces rather than duplicates, and the new entry goes to the end: with A and B registered,
// entering A again gives B, A. The name is stored as given, so it must already be trimmed and in
// upper case for lookups to find it.
void enterRegistry(const Value& fun, const Value& script, std::string_view name, bool isStatic) {
  delFunction(script, name, isStatic);
  Value& registry = isStatic ? slot(script, classes().s.aStaticFun) : classSlot(classes().s.aFunctions);
  if (!registry.isArray()) registry = newArray();
  registry.asArray()->items.push_back(arrayOf({Value::string(name), fun}));
  registryChanged();
}

bool addPublic(const Value& script, const Value& declaration) {
  const auto& S = classes().s;
  Value entries = scrVarList(declaration, script, true);
  // A declaration that fails or names nothing leaves the list and its text untouched.
  if (!entries.isArray() || entries.asArray()->items.empty() || hasError(script)) return false;
  std::string rest(withoutDeclarationKeyword(text(declaration)));
  Value& cPublics = classSlot(S.cPublics);
  // Each declaration ends in a comma: "PUBLIC x := 1" adds "x := 1,".
  cPublics = Value::string(text(cPublics) + rest + ",");
  Value& publics = classSlot(S.aPublics);
  if (!publics.isArray()) publics = newArray();
  for (const Value& entry : entries.asArray()->items) {
    std::string name = text(entry.asArray()->items[0]);
    long at = findEntry(publics, name);
    if (at < 0) {
      publics.asArray()->items.push_back(entry);
    } else {
      // Only the value changes. The created flag stays, so a variable that already exists is not
      // set to the new value by IniPublics.
      publics.asArray()->items[static_cast<size_t>(at)].asArray()->items[1] = entry.asArray()->items[1];
    }
  }
  return true;
}

std::string_view stripDeclarationKeyword(std::string_view text) { return withoutDeclarationKeyword(text); }

void registerScriptMethods(ClassBuilder& b) {
  b.method("New", newMethod, SCOPE_EXPORTED | SCOPE_CTOR)
      .method("End", resetMethod)
      .method("Compile", compileMethod)
      .method("Run", runMethod)
      .method("IsFunction", isFunctionMethod)
      .method("GetFunction", getFunctionMethod)
      .method("DelFunction", delFunctionMethod)
      .method("AddPublic", addPublicMethod)
      .method("IniPublics", iniPublicsMethod)
      .method("EndPublics", endPublicsMethod)
      .method("Reset", resetMethod);
}

}  // namespace engine

// Goes through the New message because that is what fills the slots the other methods rely on; New
// answers the object itself.
Value newScript(std::string_view source) { return send(instantiate(classes().script), "New", {Value::string(source)}); }

}  // namespace tarvel
