// The small text services the whole engine shares: reading lines, stripping comments, splitting a
// line at separators that stand outside brackets and literals, the bracket check, guarded
// compilation of text with the macro compiler, and the plain file writer.
//
// They all rest on one scan: left to right, a quotation mark (single or double) opens a literal that
// only the same mark closes, and outside literals "(", "{", "[" count one level up and ")", "}",
// "]" one down. Brackets are counted, not matched; that is all the engine needs to know where a
// statement or an item ends before the macro compiler sees it.
#include <cstdio>

#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

struct ScanResult {
  int depth = 0;
  bool openLiteral = false;
};

// Runs the scan; onSplit(i) is called for each separator at depth 0 outside literals.
template <class OnSplit>
ScanResult scan(std::string_view text, char separator, OnSplit onSplit) {
  ScanResult r;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '"':
      case '\'': quote = c; break;
      case '(':
      case '{':
      case '[': ++r.depth; break;
      case ')':
      case '}':
      case ']': --r.depth; break;
      default:
        if (c == separator && r.depth == 0) onSplit(i);
    }
  }
  r.openLiteral = quote != 0;
  return r;
}

// The verdict of a scan, reported to the script as the compile pipeline words it.
bool balanced(const ScanResult& r, const Value& script) {
  const char* message = r.depth != 0 ? "Unclosed pharentesis" : r.openLiteral ? "Unclosed literal string" : nullptr;
  if (!message) return true;
  if (isScript(script)) setCError(script.deref(), message);
  return false;
}

}  // namespace

std::string readLine(std::string_view text, int64_t& pos) {
  if (pos < 1) pos = 1;
  if (static_cast<uint64_t>(pos) > text.size()) {
    pos = 0;
    return {};
  }
  size_t from = static_cast<size_t>(pos - 1);
  size_t end = text.find("\r\n", from);
  if (end == std::string_view::npos) {
    pos = static_cast<int64_t>(text.size()) + 1;
    return std::string(text.substr(from));
  }
  pos = static_cast<int64_t>(end) + 3;
  return std::string(text.substr(from, end - from));
}

std::string takeOffComment(std::string_view line) {
  char quote = 0;
  size_t cut = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (i + 1 < line.size() && ((c == '/' && line[i + 1] == '/') || (c == '&' && line[i + 1] == '&'))) {
      cut = i;
      break;
    }
  }
  return std::string(rtrim(line.substr(0, cut)));
}

std::vector<std::string> line2List(std::string_view line, const Value& script, char separator) {
  // Split points are marked with character 1 and the text is then cut at every such character,
  // so one already in the text separates pieces too.
  std::string marked(line);
  ScanResult r = scan(line, separator, [&](size_t i) { marked[i] = '\x01'; });
  if (!balanced(r, script)) return {};
  std::vector<std::string> pieces;
  size_t from = 0;
  for (;;) {
    size_t at = marked.find('\x01', from);
    if (at == std::string::npos) {
      pieces.push_back(marked.substr(from));
      return pieces;
    }
    pieces.push_back(marked.substr(from, at - from));
    from = at + 1;
  }
}

int64_t tokenCount(std::string_view text, std::string_view separator) {
  if (separator.empty()) return 1;
  int64_t count = 1;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + 1)) ++count;
  return count;
}

bool chkSyntax(std::string_view text, const Value& script) {
  return balanced(scan(text, '\0', [](size_t) {}), script);
}

namespace engine {

bool guardedEval(std::string_view text, const Value& script, bool asBlock, const Value& dispatchFor,
                 Value& result) {
  static Symbol* frameSym = intern("SCR_MACEVAL");
  static Symbol* textSym = intern("CMACSTR");
  struct Restore {
    Value previous;
    ~Restore() { setErrorBlock(previous); }
  } restore{setErrorBlock(dispatchFor.isNil() ? breakingHandler() : dispatchingHandler(dispatchFor))};
  FrameGuard frame(frameSym, nullptr, 0);
  Memvars::declarePrivate(textSym, Value::string(text));
  try {
    if (asBlock) {
      std::string source;
      source.reserve(text.size() + 4);
      source.append("{||").append(text).append("}");
      result = macroBlock(source);
    } else {
      result = macroEval(text);
    }
    return true;
  } catch (BreakException& b) {
    result = Value();
    if (b.value.isObject() && isScript(script)) {
      const Value& s = script.deref();
      setCError(s, errorText(b.value));
      slot(s, classes().s.oError) = b.value;
    }
    return false;
  }
}

Value scrMacEval(const Value& expr, const Value& script, bool asBlock) {
  const Value& e = expr.deref();
  if (!e.isString() || e.length() == 0) return Value();
  std::string_view text = trim(e.asString());
  if (!chkSyntax(text, script)) return Value();
  Value result;
  guardedEval(text, script, asBlock, Value(), result);
  return result;
}

}  // namespace engine

// SCR_LINE2LIST( cLine, [oScript], [cSep = ","] ) → array of strings
TARVEL_FUNCTION(SCR_LINE2LIST) {
  std::string_view sep = args.string(3);
  auto pieces = line2List(args.string(1), args[2], sep.empty() ? ',' : sep[0]);
  Value result = newArray();
  for (auto& p : pieces) result.asArray()->items.push_back(Value::string(p));
  return result;
}

// SCR_MACEVAL( cExpr, [oScript], [lBlock = .F.] ) → the value, a codeblock, or NIL on failure
TARVEL_FUNCTION(SCR_MACEVAL) { return scrMacEval(args[1], args[2], args.logical(3)); }

}  // namespace tarvel
