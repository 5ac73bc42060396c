// The error system: the default error block, the error log and the error dialog.
//
// An error that reaches the default block is written to "Error.log" in the current directory and
// shown in a dialog with the choices the error allows (Quit, Retry, Ignore) and a Details button
// that reveals the log. VL_BREAK records the call stack in the error object before it breaks, so a
// report made later still shows where the failure happened.
#include <cstdio>
#include <ctime>

#include "framework/app/app.h"

namespace tarvel::fw {

namespace {

// First element of the array VL_BREAK stores in CARGO. isTrace compares against the same constant,
// which is how a recorded stack is told from an array the program itself put in CARGO.
constexpr const char* kTraceMark = "Velmar: Error stack trace.";

Value self0(const Value& self) { return self.deref(); }

Value member(const Value& error, const char* name) { return send(error, name); }

std::string memberText(const Value& error, const char* name) {
  Value v = member(error, name);
  return v.isString() ? std::string(v.asString()) : std::string();
}

Value lt(int id, std::vector<Value> args = {}) {
  return str(languageText(id, args.data(), static_cast<int>(args.size())));
}

// The "(b)" prefix marks a code block frame: a block under MAIN reads "(b)MAIN". skipped()
// compares against this exact spelling, so the two have to change together.
std::string frameName(const Frame& f) {
  std::string name = f.symbol ? f.symbol->name : "";
  return f.isBlock ? "(b)" + name : name;
}

// Exact, upper-case matches on the output of frameName. A function and a block of the same name
// need an entry each: LAUNCHERROR, for instance, is skipped only as a function.
bool skipped(const std::string& name) {
  return name == "XSERROR" || name == "(b)ERRORSYS" || name == "ERRORSYS" || name == "__ERRRT" ||
         name == "HBOBJECT" || name == "(b)HBOBJECT" || name == "(b)XSERROR" || name == "LAUNCHERROR";
}

// The emptiness test has to come before items[0] is read. Anything that is not an array starting
// with the mark counts as the program's own CARGO.
bool isTrace(const Value& cargo) {
  if (!cargo.isArray() || cargo.asArray()->items.empty()) return false;
  const Value& first = cargo.asArray()->items[0];
  return first.isString() && first.asString() == kTraceMark;
}

// The live stack from the innermost frame below the error machinery outwards: {name, line}.
std::vector<std::pair<std::string, int>> liveStack(int level) {
  std::vector<std::pair<std::string, int>> out;
  auto& frames = Vm::get().frames;
  size_t n = frames.size();
  // Drops the level innermost frames: with 10 frames and level 3, start is 7 and the first frame
  // looked at is index 6. A level of 10 or more gives 0, and the result is an empty stack.
  size_t start = n > static_cast<size_t>(level) ? n - static_cast<size_t>(level) : 0;
  bool found = false;
  for (size_t i = start; i-- > 0;) {
    const Frame& f = frames[i];
    if (!f.symbol) continue;
    std::string name = frameName(f);
    // The name filter works only until the first frame that passes it. Further out, a frame with
    // one of the skipped names is part of the program's real call path and is kept.
    if (!found && skipped(name)) continue;
    found = true;
    out.emplace_back(name, f.line);
  }
  return out;
}

// Strips the blanks displayText pads numbers with. For text of blanks only, find_first_not_of
// gives npos and the erase empties the string.
std::string numberText(const Value& v) {
  std::string t = displayText(v);
  t.erase(0, t.find_first_not_of(' '));
  return t;
}

// Lets the log ask for functions the program may not contain. A name without a function gives Nil,
// which toText later prints as "NIL" instead of raising a second error.
Value callIfDefined(const char* name, std::vector<Value> args = {}) {
  Symbol* s = findSymbol(name);
  if (!s || !s->function) return Value();
  return callFunction(s, args.data(), static_cast<int>(args.size()));
}

// Centres text in a line of 79 characters, the odd fill character going to the right: a text of 10
// gets 34 before and 35 after. Text of 79 or more is cut to 79 and gets no fill.
std::string padc(const std::string& text, char fill) {
  size_t width = 79;
  if (text.size() >= width) return text.substr(0, width);
  size_t left = (width - text.size()) / 2;
  return std::string(left, fill) + text + std::string(width - text.size() - left, fill);
}

// n goes in as the buffer size. A name that doesn't fit makes the call fail, and the log line then
// simply ends after its label.
std::string winUserName() {
  char buf[256] = {};
  DWORD n = sizeof buf;
  return GetUserNameA(buf, &n) ? std::string(buf) : std::string();
}

std::string winComputerName() {
  char buf[MAX_COMPUTERNAME_LENGTH + 2] = {};
  DWORD n = sizeof buf;
  return GetComputerNameA(buf, &n) ? std::string(buf).substr(0, 15) : std::string();
}

}  // namespace

// A reference is followed first, so an argument passed by reference shows its value. Nil, logicals
// and blocks get fixed spellings, numbers lose their padding, and other types are left to
// displayText.
std::string toText(const Value& value) {
  const Value& v = value.deref();
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asLogical() ? ".T." : ".F.";
    case Type::Integer:
    case Type::Double: return numberText(v);
    case Type::Block: return "{|| ... }";
    case Type::String: return std::string(v.asString());
    default: return displayText(v);
  }
}

std::string errorMessage(const Value& error) {
  Value severity = member(error, "SEVERITY");
  std::string text = languageText(severity.isNumeric() && severity.asInteger() > 1 ? 32804 : 32805);
  text += " ";
  Value sub = member(error, "SUBSYSTEM");
  text += sub.isString() ? std::string(sub.asString()) : "???";
  Value code = member(error, "SUBCODE");
  text += code.isNumeric() ? "/" + numberText(code) : "/???";
  Value desc = member(error, "DESCRIPTION");
  if (desc.isString()) text += "  " + std::string(desc.asString());
  std::string file = memberText(error, "FILENAME"), op = memberText(error, "OPERATION");
  // Only one of the two is shown, and the file name wins over the operation.
  if (!file.empty()) text += ": " + file;
  else if (!op.empty()) text += ": " + op;
  return text;
}

// Makes one piece of text for each failed argument: its position from 1, its VALTYPE letter and
// its value through toText. An error without an ARGS array gives an empty string.
std::string argumentsText(const Value& error) {
  Value args = member(error, "ARGS");
  if (!args.isArray()) return "";
  std::string out;
  int i = 0;
  for (const Value& a : args.asArray()->items) {
    ++i;
    char index[8];
    std::snprintf(index, sizeof index, "%2d", i);
    Value type = callFunction("VALTYPE", {a});
    // The temporary vector lives until the end of the full statement, so the pointer from data()
    // is valid for the whole languageText call. Splitting this statement would need a named
    // vector.
    out += " " + languageText(32806, std::vector<Value>{str(index), type, str(toText(a))}.data(), 3);
  }
  return out;
}

// Writes the log; answers false (the error level is set either way).
bool logError(const Value& error, const std::vector<std::pair<std::string, int>>& stack) {
  // Set before the file is opened, so the program's exit level is 1 even when the log can't be
  // written.
  Vm::get().errorLevel = 1;
  // Mode "wb" replaces the previous log, so the file describes one error only. Binary mode also
  // keeps the explicit "\r\n" endings from being turned into "\r\r\n".
  FILE* f = std::fopen("Error.log", "wb");
  if (!f) return false;
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  line(padc(languageText(32807), '*'));
  line("");
  Value app = application();
  // Without an application object the labels are still written, with nothing after them.
  auto appText = [&](const char* m) { return app.isObject() ? toText(call(app, m)) : std::string(); };
  line(std::string(13, ' ') + "Exe: " + appText("CFILENAME"));
  line(std::string(9, ' ') + "Version: " + appText("CVERSION"));
  if (app.isObject()) {
    Value build = call(app, "NBUILD");
    if (build.isNumeric() && build.asInteger() != 0) line(std::string(11, ' ') + "Build: " + numberText(build));
  }
  line(std::string(7, ' ') + "User name: " + winUserName());
  line(std::string(3, ' ') + "Computer name: " + winComputerName());
  Value date = callIfDefined("DTOC", {callIfDefined("DATE")});
  Value time = callIfDefined("TIME");
  Value memory = callIfDefined("MEMORY", {num(0)});
  Value area = callIfDefined("SELECT");
  // A program without SELECT has no work areas to ask about, and area 1 is reported.
  line(languageText(32808, std::vector<Value>{str(toText(date)), str(toText(time)), str(toText(memory)), str(area.isNil() ? "1" : toText(area))}.data(), 4));
  line(padc(languageText(32809), '-'));
  line("");
  std::string version = toText(callIfDefined("VERSION")) + " ";
  line(languageText(32810, std::vector<Value>{callFunction("VELMARVERSION", {}), str(version), str(toText(callIfDefined("HB_COMPILER"))),
                                              str(toText(callIfDefined("OS")))}.data(), 4));
  line(padc(languageText(32811), '-'));
  line("");
  // The order matches the eight arguments that text 32812 is given below, so a new detail needs a
  // change in the text, here and in the count.
  std::vector<Value> details{str(memberText(error, "SUBSYSTEM")), str(toText(member(error, "SUBCODE"))),
                             str(toText(member(error, "CANDEFAULT"))), str(memberText(error, "DESCRIPTION")),
                             str(memberText(error, "OPERATION")), str(argumentsText(error)),
                             str(memberText(error, "FILENAME")), str(toText(member(error, "OSCODE")))};
  out += languageText(32812, details.data(), 8);
  for (const auto& [name, number] : stack) line("  " + name + " (" + std::to_string(number) + ")");
  line("");
  // Work areas in use, when the program has tables.
  Symbol* aliasFn = findSymbol("ALIAS");
  // Programs without the ALIAS function skip this whole section, including the calls that change
  // the selected area.
  if (aliasFn && aliasFn->function) {
    bool first = true;
    // The loop selects each used area in turn. The current one is remembered here and selected
    // again at the end, so logging doesn't leave the program in another area.
    Value current = callIfDefined("SELECT");
    for (int n = 1; n <= 600; ++n) {
      Value alias = callIfDefined("ALIAS", {num(n)});
      if (!alias.isString() || alias.asString().empty()) continue;
      // The heading is written with the first area found, so a program with no open table gets no
      // empty section.
      if (first) {
        line(padc(languageText(32813), '-'));
        first = false;
      }
      // RECNO, DBFILTER, DBRELATION, INDEXORD and INDEXKEY are asked without naming an area, so
      // the area has to be selected before they are called.
      callIfDefined("DBSELECTAREA", {num(n)});
      std::vector<Value> area{str(std::to_string(n)), alias, str(toText(callIfDefined("RECNO"))),
                              str(toText(callIfDefined("DBFILTER"))), str(toText(callIfDefined("DBRELATION", {num(1)}))),
                              str(toText(callIfDefined("INDEXORD"))), str(toText(callIfDefined("INDEXKEY", {num(0)})))};
      out += "\r\n" + languageText(32814, area.data(), 7);
    }
    if (current.isNumeric()) callIfDefined("DBSELECTAREA", {current});
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  // Set once more, because the functions called while gathering the report could have changed it.
  Vm::get().errorLevel = 1;
  return false;
}

// Prefers the trace VL_BREAK put in CARGO: by the time a caught error is reported, the frames that
// raised it have gone from the live stack. The level matters only for the live stack.
std::vector<std::pair<std::string, int>> errorStack(const Value& error, int level) {
  Value cargo = member(error, "CARGO");
  std::vector<std::pair<std::string, int>> stack;
  if (isTrace(cargo)) {
    const auto& items = cargo.asArray()->items;
    // Starts at 1 to step over the mark. Entries that are not {name, line} pairs are passed over,
    // and a name or line of the wrong type becomes "" or 0.
    for (size_t i = 1; i < items.size(); ++i) {
      if (!items[i].isArray() || items[i].asArray()->size() < 2) continue;
      const auto& e = items[i].asArray()->items;
      stack.emplace_back(e[0].isString() ? std::string(e[0].asString()) : "", static_cast<int>(e[1].isNumeric() ? e[1].asInteger() : 0));
    }
    return stack;
  }
  return liveStack(level);
}

// Shows the dialog and returns the position, from 1, of the button pressed. Closing it without a
// button gives 0, the value the modal show starts from. The message and options must be set before
// NEW, since NEW runs efCreateForm, which reads both to build the controls.
int showError(const std::string& message, const std::vector<std::string>& options) {
  Value form = callFunction("TERRORFORM", {});
  put(form, "CMESSAGE", str(message));
  std::vector<Value> opts;
  for (const std::string& o : options) opts.push_back(str(o));
  put(form, "AOPTIONS", list(std::move(opts)));
  Value app = application();
  Value owner = app.isObject() ? get(app, "FOMAINFORM") : Value();
  call(form, "NEW", {owner});
  Value r = call(form, "SHOWMODAL", {Value(), lgc(true)});
  return r.isNumeric() ? static_cast<int>(r.asInteger()) : 1;
}

namespace {

Value handleError(const Value& error, int level);

// While one error is being handled, another one ends the program with a plain box.
Value nestedErrorBlock() {
  return nativeBlock(
      [](Args& a) -> Value {
        // Takes the line from the calling frame, or "0" when there is none.
        const Frame* caller = Vm::get().callerFrame(1);
        std::string line = caller ? std::to_string(caller->line) : "0";
        std::vector<Value> args{str(errorMessage(a[1])), str(line)};
        messageBox(nullptr, str(languageText(32797, args.data(), 2)), "Error", MB_ICONINFORMATION | MB_OK);
        // Leaves by exception, so the code that failed during error handling is never resumed.
        throw QuitException{};
      },
      2);
}

// Decides what the failed operation gets back: true to retry it, false to go on with the default,
// or 0 as the result of a division by zero. Other outcomes leave through BreakException carrying
// the error. The cases answered without the user come first and touch neither the log nor the
// dialog.
Value handleError(const Value& error, int level) {
  int gen = static_cast<int>(member(error, "GENCODE").asInteger());
  Value canDefault = member(error, "CANDEFAULT");
  bool dflt = canDefault.isLogical() && canDefault.asLogical();
  if (gen == EG_ZERODIV) return num(0);
  // A refused open or append that allows a default is a normal event on shared files. The flag is
  // set for the program to test, and false lets the operation end without a dialog.
  if ((gen == EG_OPEN && member(error, "OSCODE").asInteger() == 32 && dflt) || (gen == EG_APPENDLOCK && dflt)) {
    netErrFlag() = true;
    return lgc(false);
  }
  // From here on an error raised by the logging or the dialog meets the nested block instead of
  // entering this function again. Restore puts the former block back on each way out, the throw
  // included.
  Value previous = setErrorBlock(nestedErrorBlock());
  struct Restore {
    Value& block;
    ~Restore() { setErrorBlock(block); }
  } restore{previous};
  std::vector<std::pair<std::string, int>> stack = errorStack(error, level);
  std::string text;
  // The innermost frame heads the text, for example "MAIN(42) " on a line of its own.
  if (!stack.empty()) text = stack.front().first + "(" + std::to_string(stack.front().second) + ") \r\n";
  text += errorMessage(error) + "\r\n";
  std::vector<Value> argText{str(argumentsText(error))};
  text += languageText(32798, argText.data(), 1);
  Value os = member(error, "OSCODE");
  if (os.isNumeric() && os.asInteger() != 0) {
    std::vector<Value> o{str(numberText(os))};
    text += "\r\n" + languageText(32799, o.data(), 1);
  }
  // Quit is always offered, the other two only when the error allows them, so a button's number
  // has no fixed meaning. If only the default is allowed, Ignore is button 2, the place Retry has
  // otherwise. The choice is therefore compared by text below.
  std::vector<std::string> options{languageText(32800)};
  Value canRetry = member(error, "CANRETRY");
  if (canRetry.isLogical() && canRetry.asLogical()) options.push_back(languageText(32801));
  if (dflt) options.push_back(languageText(32802));
  // Has to run before the dialog: efCreateForm loads "Error.log" into the Details box.
  logError(error, stack);
  int choice = showError(text, options);
  // A choice of 0, from a dialog closed without a button, falls through to the throw just as Quit
  // does.
  if (choice > 0 && static_cast<size_t>(choice) <= options.size()) {
    const std::string& chosen = options[static_cast<size_t>(choice) - 1];
    if (chosen == languageText(32801)) return lgc(true);
    if (chosen == languageText(32802)) return lgc(false);
  }
  throw BreakException{error};
}

}  // namespace

// The block takes the error and, optionally, the number of innermost frames to leave out of a live
// stack, 0 when it is not a number. A frame named ERRORSYS is on the stack while the block is
// made.
Value defaultErrorBlock() {
  FrameGuard frame(intern("ERRORSYS"), nullptr, 0);
  return nativeBlock([](Args& a) { return handleError(a[1], a[2].isNumeric() ? static_cast<int>(a[2].asInteger()) : 0); }, 2);
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_FUNCTION(ERRORSYS) {
  setErrorBlock(defaultErrorBlock());
  return Value();
}

// Runs the default handling once without installing it. The caller gets the block's answer, or the
// exception it leaves by.
TARVEL_FUNCTION(XSERROR) {
  Value b = defaultErrorBlock();
  return evalBlock(b, {args[1], args[2]});
}

TARVEL_FUNCTION(ERRORMESSAGE) { return str(errorMessage(args[1])); }
TARVEL_FUNCTION(ARGUMENTS) { return str(argumentsText(args[1])); }

// Writes the log without a dialog. A trace recorded by VL_BREAK is used before the level in the
// second argument.
TARVEL_FUNCTION(LOGERROR) {
  logError(args[1], errorStack(args[1], static_cast<int>(args.integer(2))));
  return lgc(false);
}

// An option that is not a string becomes an empty caption instead of being dropped, so the number
// returned still matches the position in the caller's array.
TARVEL_FUNCTION(SHOWERROR) {
  std::vector<std::string> options;
  if (args[2].isArray())
    for (const Value& o : args[2].asArray()->items) options.push_back(o.isString() ? std::string(o.asString()) : "");
  return num(showError(std::string(args.string(1)), options));
}

TARVEL_FUNCTION(VL_BREAK) {
  Value error = args[1];
  // Division by zero doesn't break: the expression goes on with 0, the same answer handleError
  // gives.
  if (send(error, "GENCODE").asInteger() == EG_ZERODIV) return num(0);
  // A CARGO that is already filled stays as it is, be it the trace of an earlier break or the
  // program's own data.
  if (send(error, "CARGO").isNil()) {
    std::vector<Value> trace{str(kTraceMark)};
    // Walks from the direct caller outwards and stops at the first frame that is missing or has no
    // symbol. The pairs go behind the mark in the layout errorStack reads.
    for (int level = 1;; ++level) {
      const Frame* f = Vm::get().callerFrame(level);
      if (!f || !f->symbol) break;
      std::string name = f->isBlock ? "(b)" + f->symbol->name : f->symbol->name;
      trace.push_back(list({str(name), num(f->line)}));
    }
    send(error, "_CARGO", {list(std::move(trace))});
  }
  throw BreakException{error};
}

TARVEL_FUNCTION(VELMARVERSION) { return str("Velmar 3.1.0"); }
TARVEL_FUNCTION(GETUSERNAME) { return str(winUserName()); }
TARVEL_FUNCTION(GETCOMPUTERNAME) { return str(winComputerName()); }

// ---- the error dialog ----

namespace {

// Uses the program's own TMEMO if it has one, and otherwise the small TERRORMEMO below, so the
// dialog doesn't depend on a memo class being there.
Value newMemo(const Value& form) {
  Symbol* memo = findSymbol("TMEMO");
  Value m = (memo && memo->function) ? callFunction(memo, nullptr, 0) : callFunction("TERRORMEMO", {});
  return call(m, "NEW", {form});
}

// The memo can come from either of two classes, so a property is set only if the object has the
// "_NAME" setter for it.
void setIf(const Value& o, const char* member, Value v) {
  std::string setter = std::string("_") + member;
  if (has(o, setter.c_str())) call(o, setter.c_str(), {std::move(v)});
}

// Builds the dialog when NEW calls CREATEFORM. The form's properties are set before its CREATE,
// which reads them to make the window. The controls follow, since they need that window as their
// parent.
Value efCreateForm(const Value& self, Args&) {
  Value app = application();
  call(self, "_NWIDTH", {num(600)});
  call(self, "_NHEIGHT", {num(140)});
  // The closed height. The second text box starts at 110, below this edge, and efDetails raises
  // the client height to 265 to make room for it.
  call(self, "_NCLIENTHEIGHT", {num(107)});
  call(self, "_CTEXT", {lt(32796)});
  call(self, "_OICON", {num(32513)});
  call(self, "_NBORDERSTYLE", {num(3)});
  call(self, "_LMINIMIZEBOX", {lgc(false)});
  call(self, "_LAUTOSCROLL", {lgc(false)});
  if (app.isObject()) {
    Value font = call(app, "GETFONT");
    if (font.isObject()) {
      // The form gets a font object of its own with the same face, size and style, not the
      // application's object.
      Value copy = call(callFunction("TFONT", {}), "CREATE",
                        {get(font, "CFACENAME"), get(font, "NSIZE"), get(font, "LBOLD"), get(font, "LITALIC")});
      call(self, "SETFONT", {copy});
    }
  }
  call(self, "CREATE");
  Value memo1 = newMemo(self);
  call(memo1, "SETBOUNDS", {num(6), num(8), num(582), num(60)});
  setIf(memo1, "LREADONLY", lgc(true));
  setIf(memo1, "LVSCROLL", lgc(false));
  setIf(memo1, "NANCHORS", num(7));
  call(memo1, "_CTEXT", {get(self, "CMESSAGE")});
  call(memo1, "CREATE");
  put(self, "OMEMO1", memo1);
  Value options = get(self, "AOPTIONS");
  Value first;
  if (options.isArray()) {
    int i = 0;
    for (const Value& o : options.asArray()->items) {
      ++i;
      Value b = call(callFunction("TBUTTON", {}), "NEW", {self0(self)});
      // Buttons stand 80 apart from x = 5: 5, 85 and 165 for three options, clear of the Details
      // button at 512. The modal result i is what showError returns.
      call(b, "SETBOUNDS", {num((i - 1) * 80 + 5), num(75), num(75), num(25)});
      call(b, "_CTEXT", {o});
      call(b, "_NMODALRESULT", {num(i)});
      if (i == 1) {
        call(b, "_LDEFAULT", {lgc(true)});
        first = b;
      }
      call(b, "CREATE");
    }
  }
  Value details = call(callFunction("TBUTTON", {}), "NEW", {self0(self)});
  call(details, "SETBOUNDS", {num(512), num(75), num(75), num(25)});
  setIf(details, "NANCHORS", num(6));
  call(details, "_CTEXT", {str(languageText(32803) + " >>>")});
  // An event handler given as {object, message}: a click sends DETAILS to the form, which runs
  // efDetails.
  put(details, "FONCLICK", list({self0(self), Value::symbol(intern("DETAILS"))}));
  call(details, "CREATE");
  put(self, "ODETAILS", details);
  Value memo2 = newMemo(self);
  call(memo2, "SETBOUNDS", {num(6), num(110), num(582), num(150)});
  setIf(memo2, "LREADONLY", lgc(true));
  call(memo2, "_LVISIBLE", {lgc(false)});
  // The log as it is on disk at this moment. If it can't be read as a string, the box stays empty.
  Value log = callFunction("MEMOREAD", {str("Error.log")});
  call(memo2, "_CTEXT", {log.isString() ? log : str("")});
  call(memo2, "SETFONT", {call(callFunction("TFONT", {}), "CREATE", {str("Courier New")})});
  call(memo2, "CREATE");
  put(self, "OMEMO2", memo2);
  if (first.isObject()) put(self, "FOACTIVECONTROL", first);
  return Value();
}

// Opens or closes the log part. The caption is the only record of the state: a leading "<" means
// open, so text 32803 must not itself begin with "<".
Value efDetails(const Value& self, Args&) {
  Value details = get(self, "ODETAILS");
  Value memo2 = get(self, "OMEMO2");
  Value app = application();
  int scale = app.isObject() ? static_cast<int>(getInt(app, "FNSCALE", 100)) : 100;
  std::string caption = getText(details, "FCTEXT");
  HWND memo = hwndOf(memo2);
  if (!caption.empty() && caption[0] == '<') {
    call(details, "_CTEXT", {str(languageText(32803) + " >>>")});
    call(self, "_NCLIENTHEIGHT", {num(MulDiv(107, scale, 100))});
    call(memo2, "HIDE");
  } else {
    call(details, "_CTEXT", {str("<<< " + languageText(32803))});
    // The heights are design sizes and have to follow the application's scale: at 150, 265 becomes
    // 398 and the closed 107 becomes 161.
    call(self, "_NCLIENTHEIGHT", {num(MulDiv(265, scale, 100))});
    if (memo) {
      // Opening the details also copies the whole log to the clipboard, ready to paste. The
      // selection is then removed and the view goes back to the top.
      SendMessageA(memo, EM_SETSEL, 0, -1);
      SendMessageA(memo, WM_COPY, 0, 0);
      SendMessageA(memo, EM_SETSEL, 0, 0);
      SendMessageA(memo, EM_SCROLLCARET, 0, 0);
    }
    call(memo2, "SHOW");
  }
  return Value();
}

// A double click on the title bar switches between maximized and normal, which the dialog's border
// has no box for. Returning 0 answers the message; other hit codes get Nil and default processing.
Value efWMNCLButtonDblClk(const Value& self, Args& a) {
  if (a.integer(1) != HTCAPTION) return Value();
  HWND h = hwndOf(self);
  Value details = get(self, "ODETAILS");
  Value memo2 = get(self, "OMEMO2");
  if (IsZoomed(h)) {
    ShowWindow(h, SW_RESTORE);
    call(details, "ENABLE");
  } else {
    // The log has to be open before maximizing, as it is the part that grows. Details is disabled
    // meanwhile, because its toggle would set a fixed client height on a maximized window.
    if (!IsWindowVisible(hwndOf(memo2))) efDetails(self, a);
    ShowWindow(h, SW_MAXIMIZE);
    call(details, "DISABLE");
  }
  RECT rc;
  GetClientRect(h, &rc);
  int top = static_cast<int>(getInt(memo2, "FNTOP"));
  // The box fills the rest of the client area: at 1000 by 700 with its top at 110 it becomes 987
  // wide and 584 high.
  call(memo2, "SETBOUNDS", {Value(), Value(), num(rc.right - 13), num(rc.bottom - top - 6)});
  return num(0);
}

Value memoNew(const Value& self, Args& a) {
  put(self, "OPARENT", a[1]);
  put(self, "LFREE", lgc(true));
  return self0(self);
}

// Keeps the style and the window in step: the style bit serves a window still to be created, the
// message one that exists already.
Value memoSetReadOnly(const Value& self, Args& a) {
  put(self, "FLREADONLY", a[1]);
  int64_t style = getInt(self, "NCTLSTYLE");
  style = a.logical(1) ? (style | ES_READONLY) : (style & ~ES_READONLY);
  put(self, "NCTLSTYLE", num(style));
  if (HWND h = hwndOf(self)) SendMessageA(h, EM_SETREADONLY, a.logical(1), 0);
  return a[1];
}

}  // namespace

// CreateForm is the hook VForm's New calls, so NEW alone builds the whole dialog. cMessage and
// aOptions have empty defaults and are filled by showError beforehand.
TARVEL_CLASS_FUNCTION(TERRORFORM) {
  return FrameworkClass("TErrorForm", {"TForm"})
      .component("oMemo1")
      .component("oMemo2")
      .component("oDetails")
      .data("cMessage", str(""))
      .data("aOptions", list({}))
      .inlineMethod("CreateForm", fm("CREATEFORM", &efCreateForm))
      .inlineMethod("Details", fm("DETAILS", &efDetails))
      .inlineMethod("WMNCLButtonDblClk", fm("WMNCLBUTTONDBLCLK", &efWMNCLButtonDblClk))
      .create();
}

// The read-only text box of the error dialog, used when the program has no memo class of its own.
TARVEL_CLASS_FUNCTION(TERRORMEMO) {
  return FrameworkClass("TErrorMemo", {"TWinControl"})
      .property("lReadOnly", lgc(false), {.set = fm("_LREADONLY", &memoSetReadOnly)})
      .data("cWinClassName", str("EDIT"))
      .data("nCtlStyle", num(ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER))
      .data("nExStyle", num(WS_EX_CLIENTEDGE))
      .inlineMethod("New", fm("NEW", &memoNew))
      .create();
}
