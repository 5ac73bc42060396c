// Preprocessing of script text: PreProcess, AddRules and AddRule on TScript, and the functions
// SCR_GETPPP and EXISTDIR.
//
// The preprocessor is the run time's, reached only through its script-level calls (__PP_INIT,
// __PP_RESET, __PP_ADDRULE, __PP_PATH, __PP_PROCESS) on one context that the whole process shares.
// What the engine adds is the frame around it: the include directories, the order in which rules
// enter the context, a line reader that knows comments and continuations, a check of every
// #include before the preprocessor opens it, and the output format. Every output line starts with
// "#" and the five-digit number of the source line it came from, so that Compile can report an
// error against the line the user wrote even though comments and continuations changed the count.
//
// The engine's own rules enter the context only when the first line written exactly "FUNCTION"
// at its first column arrives: they are the last rules added, so they win over rules of the same
// form from anywhere else, and lines before that point never see them.
#include <cstdio>

#include "internal.h"
#include "runtime/os/os.h"

namespace tarvel {

using namespace engine;

namespace {

// The rules that give the script language its class declarations, TRY/CATCH, Self and WITH.
constexpr const char* const kEngineRules[] = {
    "#DEFINE __TARVEL__",
    "#translate END WITH => END_WITH",
    "#xcommand CLASS <x> => FUNCTION <x>();ScrNewClass( <'x'> )",
    "#xcommand CLASS <x> FROM <y> => FUNCTION <x>();ScrNewClass( <'x'>, <'y'> )",
    "#xcommand ENDCLASS => ScrEndClass();RETURN ScrObject()",
    "#xcommand END CLASS => ScrEndClass();RETURN ScrObject()",
    "#xcommand DATA <x> [ INIT <y> ] => ScrDataClass( <'x'>, [ <y> ])",
    "#xcommand COMPONENT <x> [ INIT <y> ] => ScrDataClass( <'x'>, [ <y> ])",
    "#xcommand METHOD <x> => ScrMethodClass( <'x'> )",
    "#xcommand METHOD <x> INLINE <y> => ScrInLineClass( <'x'>, <'y'> )",
    "#xcommand METHOD <x> CLASS <y> => FUNCTION <y>_<x>",
    "#xcommand TRY => TRY_SCR",
    "#xcommand CATCH [ <x> ] => CATCH_SCR [ <x> ]",
    "#xcommand FINALLY => FINALLY_SCR",
    "#xtranslate Self => ScrSelf()",
    "#xtranslate :: => ScrSelf():",
    "#xtranslate Super: => ScrSelf():__Super():",
    "#xtranslate HB_QWITH() => ScrSetWith()",
};

// The process-wide preprocessor context (a PPCONTEXT object), NIL until the first PreProcess.
Value& ppContext() {
  static Value context;
  return context;
}

// The run time's preprocessor calls, looked up once.
struct PPCalls {
  Symbol* init = intern("__PP_INIT");
  Symbol* reset = intern("__PP_RESET");
  Symbol* addRule = intern("__PP_ADDRULE");
  Symbol* path = intern("__PP_PATH");
  Symbol* process = intern("__PP_PROCESS");
};
const PPCalls& pp() {
  static const PPCalls calls;
  return calls;
}

Value call(Symbol* fn, const Value& context, std::string_view line) {
  Value args[2] = {context, Value::string(line)};
  return callFunction(fn, args, 2);
}

bool isDirectory(const std::string& path) {
  os::FileInfo info;
  return !path.empty() && os::fileInfo(path, info) && (info.attributes & os::kAttrDirectory) != 0;
}

// The marker of a source line: "#" and the number in five digits. Past 99999 the number does not
// fit and the marker says so with asterisks, which Compile refuses as a marker without a number.
std::string marker(int64_t line) {
  if (line > 99999) return "#*****";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%05d", static_cast<int>(line));
  return buffer;
}

// The file name of an #include line as the engine reports it: the second word, without the quotes
// or angle brackets around it.
std::string includeName(std::string_view line) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  size_t p = 0;
  while (p < line.size() && !isSpace(line[p])) ++p;  // the directive word
  while (p < line.size() && isSpace(line[p])) ++p;
  std::string name;
  for (; p < line.size() && !isSpace(line[p]); ++p)
    if (line[p] != '"' && line[p] != '\'' && line[p] != '<' && line[p] != '>') name += line[p];
  return name;
}

// The include directories, built once per script object from cIncludePath, else the INCLUDE
// variable, else the current directory. False (with cError set) at the first missing directory;
// the directories accepted before it stay, and later calls do not check again.
bool includeDirectories(const Value& script) {
  const auto& S = classes().s;
  if (!slot(script, S.aInclude).isNil()) return true;
  std::string path = text(slot(script, S.cIncludePath));
  if (isEmptyText(path) && (!os::getEnv("INCLUDE", path) || isEmptyText(path))) path = os::currentDir();
  Value dirs = newArray();
  slot(script, S.aInclude) = dirs;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t semi = path.find(';', pos);
    std::string piece(trim(std::string_view(path).substr(pos, semi == std::string::npos ? std::string::npos : semi - pos)));
    if (piece.empty()) break;  // a doubled ";" ends the list
    if (!isDirectory(piece)) {
      setCError(script, "Include Directory " + piece + " not found");
      return false;
    }
    dirs.asArray()->items.push_back(str(piece));
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  return true;
}

// Steps that prepare the context for this script: created or reset, the guard against the run
// time's class header, the include directories and the user's rules. Errors raised here (a
// malformed user rule) go to the caller's error handler.
void prepareContext(const Value& script) {
  const auto& S = classes().s;
  Value& context = ppContext();
  if (context.isNil()) {
    context = callFunction(pp().init, nullptr, 0);
  } else {
    Value args[1] = {context};
    callFunction(pp().reset, args, 1);
  }
  const Value ctx = context;
  call(pp().addRule, ctx, "#DEFINE HB_CLASS_CH_");
  Value dirs = slot(script, S.aInclude);
  if (dirs.isArray()) {
    for (const Value& dir : std::vector<Value>(dirs.asArray()->items))
      if (dir.isString()) call(pp().path, ctx, dir.asString());
  }
  Value rules = slot(script, S.aUserRules);
  if (rules.isArray()) {
    for (const Value& rule : std::vector<Value>(rules.asArray()->items))
      if (rule.isString()) call(pp().addRule, ctx, rule.asString());
  }
}

// The reading loop: one physical line at a time, directives applied, other lines processed, each
// output line led by its marker. A stop for a comment or #include error sets cError itself.
class Reader {
 public:
  Reader(const Value& script, const Value& context) : script_(script), context_(context) {}

  void run(std::string_view source) {
    int64_t pos = 1;
    for (;;) {
      std::string physical = readLine(source, pos);
      if (pos == 0) break;  // a continuation still pending has nothing to continue into
      pending_ += rtrim(physical);
      ++counter_;
      if (!line()) break;
    }
  }

  std::string output;

 private:
  bool stop(std::string_view message) {
    setCError(script_, message);
    return false;
  }

  // The pending text with the line just read; false stops reading.
  bool line() {
    pending_ = takeOffComment(pending_);
    // A block comment that closes on the line it opens is that line alone.
    if (startsWith(pending_, "/*") && pending_.find("*/", 2) != std::string::npos) {
      pending_.clear();
      return true;
    }
    if (startsWith(pending_, "/*")) {
      if (commentOpen_) return stop("Comments can not be nested");
      commentOpen_ = true;
    }
    if (startsWith(pending_, "*/")) {
      if (!commentOpen_) return stop("End comment does not match beginning of comment");
      commentOpen_ = false;
      pending_.clear();
      return true;
    }
    if (commentOpen_ || startsWith(pending_, "*") || startsWith(pending_, "//")) {
      pending_.clear();
      return true;
    }
    if (!pending_.empty() && pending_.back() == ';') {
      pending_.pop_back();
      if (pending_.empty() || pending_.back() != ' ') pending_ += ' ';
      return true;
    }
    if (startsWith(pending_, "#")) {
      if (startsWith(upperText(std::string_view(pending_).substr(0, 8)), "#INCLUDE")) {
        if (!include()) return false;
      } else {
        call(pp().addRule, context_, pending_);
      }
      output += marker(counter_);
    } else {
      if (!rulesAdded_ && startsWith(pending_, "FUNCTION")) {
        send(script_, "AddRules");
        rulesAdded_ = true;
      }
      Value processed = call(pp().process, context_, pending_);
      output += marker(counter_);
      if (processed.isString()) output += processed.asString();
    }
    output += "\r\n";
    pending_.clear();
    return true;
  }

  // An #include line, which the preprocessor applies only where an #if leaves it in and searches
  // for as it opens it. A file it cannot open (or a line without a name) stops the run with the
  // engine's message and no output; any other error, in an included file too, goes on as the
  // preprocessor's.
  bool include() {
    Value error;
    if (!catchErrors([&] { call(pp().addRule, context_, pending_); }, &error)) return true;
    if (!error.isObject()) throw BreakException{error};
    ErrorView e = ErrorView::of(error);
    std::string name;
    if (e.subSystem == "PP" && e.subCode == pp::kIncludeOpenError) {
      size_t open = e.description.find(" '"), close = e.description.rfind('\'');
      name = open + 1 < close ? e.description.substr(open + 2, close - open - 2) : includeName(pending_);
    } else if (e.subSystem == "PP" && startsWith(e.description, "Bad #include")) {
      name = includeName(pending_);
    } else {
      slot(script_, classes().s.oError) = error;
      return stop(e.description);
    }
    output.clear();
    return stop("Can't open #include file: '" + name + "'");
  }

  const Value& script_;
  Value context_;
  std::string pending_;
  int64_t counter_ = 0;
  bool commentOpen_ = false;
  bool rulesAdded_ = false;
};

// PreProcess without any guard around the preparation of the context.
Value preprocessText(const Value& script, const Value& source) {
  const auto& S = classes().s;
  setCError(script, "");
  if (!includeDirectories(script)) return emptyString();
  prepareContext(script);

  Reader reader(script, ppContext());
  Value error;
  std::string_view sourceText = source.isString() ? source.asString() : std::string_view();
  if (catchErrors([&] { reader.run(sourceText); }, &error)) {
    if (error.isObject()) {
      slot(script, S.oError) = error;
      setCError(script, ErrorView::of(error).description);
    } else {
      setCError(script, "BREAK during preprocessing");
    }
  }
  Value result = Value::string(reader.output);
  slot(script, S.cPPO) = result;
  return result;
}

// ---- methods ----

Value preProcessMethod(const Value& self, Args& args) { return preprocessText(self, args[1]); }

Value addRulesMethod(const Value&, Args&) {
  Value context = ppContext();
  if (context.isNil()) return Value();
  for (const char* rule : kEngineRules) call(pp().addRule, context, rule);
  return Value();
}

Value addRuleMethod(const Value& self, Args& args) {
  Value& rules = slot(self, classes().s.aUserRules);
  if (!rules.isArray()) rules = newArray();
  rules.asArray()->items.push_back(args[1]);
  return args[1];
}

}  // namespace

namespace engine {

// Compile's entry: unlike the PreProcess message, an error raised while the context is prepared
// (a malformed rule given to AddRule) becomes the compile error instead of reaching the caller's
// error handler, so that Compile never leaves with an exception.
Value preprocess(const Value& script, const Value& source) {
  Value result, error;
  if (catchErrors([&] { result = preprocessText(script, source); }, &error)) {
    if (error.isObject()) {
      slot(script, classes().s.oError) = error;
      setCError(script, ErrorView::of(error).description);
    } else {
      setCError(script, "BREAK during preprocessing");
    }
    return emptyString();
  }
  return result;
}

void registerPreprocessMethods(ClassBuilder& b) {
  b.method("PreProcess", preProcessMethod).method("AddRules", addRulesMethod).method("AddRule", addRuleMethod);
}

}  // namespace engine

// SCR_GETPPP() -> the engine's preprocessor context, NIL before the first PreProcess.
TARVEL_FUNCTION(SCR_GETPPP) { return ppContext(); }

// EXISTDIR( cDir ) -> whether cDir names an existing directory (relative to the current one). It
// asks the file system about the name instead of changing into it, so the current directory of
// the process never moves, not even for a moment.
TARVEL_FUNCTION(EXISTDIR) { return Value::logical(args[1].isString() && isDirectory(std::string(args[1].asString()))); }

std::span<const char* const> engineRules() { return kEngineRules; }

}  // namespace tarvel
