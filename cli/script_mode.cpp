// The script mode of tarvel-run: compiles a script file and runs it as the runner's Run command
// does, headless. The first non-static function runs with the numbers 1 to 10, or with the
// command-line arguments as character values; its result goes to standard output as the runner's
// result box shows it, errors go to standard error, and the exit code tells which happened:
// 0 done, 1 run-time error, 2 compile error, 3 the runner could not start (file or option).
//
// A compiled-script file (.pscr) is loaded instead of compiled; --save-pcode compiles and writes one
// without running it.
#include "script_mode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "runtime/os/os.h"
#include "runtime/runtime.h"

using namespace tarvel;

namespace {

constexpr int kDone = 0, kRunError = 1, kCompileError = 2, kCannotStart = 3;

int cannotStart(const std::string& message) {
  std::fprintf(stderr, "tarvel-run: %s\n", message.c_str());
  return kCannotStart;
}

// The engine reads lines ending in CR LF, as the editor keeps them; a file written with bare LF
// line ends is read the same way, and the end-of-file byte the editor appends is dropped.
std::string sourceText(const std::string& raw) {
  std::string text;
  text.reserve(raw.size() + raw.size() / 16);
  size_t size = raw.size();
  if (size > 0 && raw[size - 1] == '\x1a') --size;
  for (size_t i = 0; i < size; ++i) {
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += '\r';
    text += raw[i];
  }
  return text;
}

// CR LF as the terminal's newline.
std::string lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void printError(const Value& script) {
  std::fflush(stdout);
  Value message = send(script, "GetError");
  std::fprintf(stderr, "%s\n", lines(message.isString() ? message.asString() : "").c_str());
}

// The result as the runner's result box shows it.
std::string resultText(const Value& v) {
  switch (v.type()) {
    case Type::String: return std::string(v.asString());
    case Type::Object: return "{ " + classOf(v)->name + " }";
    case Type::Hash: return "{ => }";
    case Type::Array: return "{ ... }";
    default: return displayText(v);
  }
}

bool hasExtension(const std::string& file, std::string_view ext) {
  if (file.size() < ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(file[file.size() - ext.size() + i])) != ext[i]) return false;
  return true;
}

// A failed load reports itself through MsgError and resets the script object, which clears cError;
// the presenter notes that it was called so that the exit code can still tell.
bool g_errorShown = false;
void showError(const std::string& message, const std::string&) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", lines(message).c_str());
  g_errorShown = true;
}

// --step: the line, the statement and the variables of the running function, before each statement.
Value traceStep(Args& args) {
  const Value& line = args[1];
  std::fflush(stdout);
  Value nLine = send(line, "nLine"), cLine = send(line, "cLine"), fun = send(line, "oFunction");
  std::string number = nLine.isNumeric() ? numberToString(nLine) : "?";
  number.erase(0, number.find_first_not_of(' '));
  std::fprintf(stderr, "line %s: %s\n", number.c_str(), cLine.isString() ? std::string(cLine.asString()).c_str() : "");
  Value rows = send(fun, "GetVars");
  if (rows.isArray()) {
    for (const Value& row : rows.asArray()->items) {
      if (!row.isArray() || row.asArray()->size() < 3) continue;
      const auto& r = row.asArray()->items;
      std::fprintf(stderr, "  %s %s = %s\n", std::string(r[0].isString() ? r[0].asString() : "").c_str(),
                   std::string(r[1].isString() ? r[1].asString() : "").c_str(), valueToExpression(r[2]).c_str());
    }
  }
  return Value::logical(true);
}

bool isDirectory(const std::string& path) {
  os::FileInfo info;
  return !path.empty() && os::fileInfo(path, info) && (info.attributes & os::kAttrDirectory) != 0;
}

// The folder of a path, "." for a bare name.
std::string folderOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !os::isPathSeparator(path[cut - 1])) --cut;
  if (cut == 0) return ".";
  std::string folder = path.substr(0, cut);
  if (folder.size() > 1 && os::isPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
  return folder;
}

// The standard headers that come with the program: the include folder beside it, or where the
// build tree's sources keep them.
std::string standardHeaders() {
  std::string beside = folderOf(os::executablePath()) + os::pathSeparator() + "include";
  if (isDirectory(beside)) return beside;
#ifdef TARVEL_INCLUDE_DIR
  if (isDirectory(TARVEL_INCLUDE_DIR)) return TARVEL_INCLUDE_DIR;
#endif
  return {};
}

// Where an #include is looked for, in order: the script's own folder, the -I folders, the folders
// of the INCLUDE variable and the standard headers. The -I folders must exist (a mistyped one is
// reported); the others are taken only where they do.
std::string includeSearch(const std::string& script, const std::string& given, bool hasGiven) {
  std::string path = folderOf(script);
  if (hasGiven && !given.empty()) path += ";" + given;
  std::string fromEnv;
  if (os::getEnv("INCLUDE", fromEnv)) {
    size_t pos = 0;
    while (pos <= fromEnv.size()) {
      size_t semi = std::min(fromEnv.find(';', pos), fromEnv.size());
      std::string dir = fromEnv.substr(pos, semi - pos);
      if (isDirectory(dir)) path += ";" + dir;
      pos = semi + 1;
    }
  }
  std::string standard = standardHeaders();
  if (!standard.empty()) path += ";" + standard;
  return path;
}

}  // namespace

int scriptMode(const std::vector<std::string>& args) {
  bool step = false, preprocess = false;
  std::string includePath, saveTo;
  bool hasIncludePath = false, save = false;
  size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& option = args[i];
    if (option == "--step") {
      step = true;
    } else if (option == "-p") {
      preprocess = true;
    } else if (option == "-I" || option == "--save-pcode") {
      if (i + 1 >= args.size()) return cannotStart(option + " needs a value (see --help)");
      (option == "-I" ? includePath : saveTo) = args[++i];
      (option == "-I" ? hasIncludePath : save) = true;
    } else {
      return cannotStart("unknown option " + option + " (see --help)");
    }
  }
  if (i >= args.size()) return cannotStart("no script file given (see --help)");
  const std::string& file = args[i];
  std::vector<std::string> scriptArgs(args.begin() + static_cast<long>(i) + 1, args.end());
  if (scriptArgs.size() > 10) return cannotStart("a script takes at most 10 arguments");

  std::string raw;
  if (!os::readWholeFile(file, raw))
    return cannotStart("cannot read " + file + " (error " + std::to_string(os::lastError()) + ")");

  Value script;
  if (hasExtension(file, ".pscr")) {
    if (save) return cannotStart(file + " is already a compiled script");
    script = newScript();
    setErrorPresenter(showError);
    g_errorShown = false;
    send(script, "LoadPCode", {Value::string(file)});
    setErrorPresenter(nullptr);
    if (g_errorShown) return kCompileError;
  } else {
    script = newScript(sourceText(raw));
    if (preprocess) send(script, "_lPreprocess", {Value::logical(true)});
    if (preprocess) send(script, "_cIncludePath", {Value::string(includeSearch(file, includePath, hasIncludePath))});
    Value compiled = send(script, "Compile");
    if (!(compiled.isLogical() && compiled.asLogical())) {
      printError(script);
      return kCompileError;
    }
  }
  if (save) {
    Value text = send(script, "SavePCode");
    if (!os::writeWholeFile(saveTo, text.isString() ? text.asString() : std::string_view()))
      return cannotStart("cannot write " + saveTo + " (error " + std::to_string(os::lastError()) + ")");
    return kDone;
  }
  if (step) send(script, "_bRun", {nativeBlock(traceStep, 2)});

  std::vector<Value> runArgs{Value()};
  if (scriptArgs.empty()) {
    for (int n = 1; n <= 10; ++n) runArgs.push_back(Value::integer(n));
  } else {
    for (const std::string& a : scriptArgs) runArgs.push_back(Value::string(a));
  }
  Value result = send(script, "Run", runArgs);
  if (send(script, "IsError").asLogical()) {
    printError(script);
    return kRunError;
  }
  if (!result.isNil()) {
    // The result gets a line of its own, also after output that did not end its line.
    Symbol* col = findSymbol("COL");
    if (col && col->function && callFunction(col, nullptr, 0).asInteger() > 0) std::printf("\n");
    std::printf("%s\n", resultText(result).c_str());
  }
  std::fflush(stdout);
  return kDone;
}

const char* scriptModeUsage() {
  return "  FILE [ARG ...]       compile FILE (.scr or .prg) and run its first function, with the\n"
         "                       numbers 1 to 10 as arguments, or with the ARGs as text; print its\n"
         "                       result. Exit 0 done, 1 run-time error, 2 compile error, 3 no start\n"
         "                       A .pscr FILE is a compiled script: it is loaded, not compiled\n"
         "  --step FILE ...      the same, tracing every statement and the variables to stderr\n"
         "  -p FILE ...          preprocess the script first (#define, #include, CLASS, TRY ...)\n"
         "  -I DIRS              the include directories for -p, separated by \";\". An #include is\n"
         "                       looked for beside the script, then in DIRS, then in the folders\n"
         "                       of INCLUDE, then in the standard headers of the program\n"
         "  --save-pcode OUT FILE\n"
         "                       compile FILE and write the compiled script to OUT; do not run\n";
}
