// Values made into text: hb_ValToStr(), hb_StrToExp() (a string as the literal that reads back as
// it) and hb_StrFormat() (printf-style formatting).
//
// hb_ValToStr() is the text `?` prints, so both come from displayText() and cannot drift apart.
// hb_StrFormat() reads its format itself and hands each numeric conversion to the C library with a
// format it has rebuilt from checked parts: the script's format string never reaches snprintf, so
// no format can read arguments that are not there.
#include <algorithm>
#include <cstdio>
#include <string>

#include "strings_common.h"

namespace tarvel::strings {

namespace {

// Widths and precisions beyond this are a script error, not a string to build.
constexpr int64_t kMaxFieldWidth = 1 << 24;

// The text %s gives a value: numbers without Str()'s leading blanks, everything else as `?` shows it.
std::string textOf(const Value& v) {
  if (v.isString()) return std::string(v.asString());
  if (v.isNumeric()) {
    bool hasText;
    return padText(v, hasText);
  }
  return displayText(v);
}

// One conversion of the C library into `out`, its size measured first.
template <class T>
void appendFormatted(std::string& out, const std::string& spec, T value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<size_t>(n));
}

void appendPadded(std::string& out, std::string_view text, int64_t width, bool leftAlign) {
  size_t fill = width > 0 && static_cast<uint64_t>(width) > text.size() ? static_cast<size_t>(width) - text.size() : 0;
  if (!leftAlign) out.append(fill, ' ');
  out.append(text);
  if (leftAlign) out.append(fill, ' ');
}

}  // namespace

TARVEL_FUNCTION(HB_VALTOSTR) { return Value::string(displayText(args[1])); }

// hb_CStr( xValue ) -> any value as text, for messages and logs: strings as they are, numbers as
// Str(), dates and timestamps as their literals, and a short description of everything else.
TARVEL_FUNCTION(HB_CSTR) {
  const Value& v = args[1];
  switch (v.type()) {
    case Type::String: return v;
    case Type::Integer:
    case Type::Double: return Value::string(numberToString(v));
    case Type::Date: return Value::string(v.julian() == 0 ? std::string("0d00000000") : "0d" + dateToDtos(v.julian()));
    case Type::Timestamp: return Value::string("t\"" + timestampToString(v.julian(), v.milliseconds(), true) + "\"");
    case Type::Logical: return Value::string(v.asLogical() ? ".T." : ".F.");
    case Type::Symbol: return Value::string("@" + v.asSymbol()->name + "()");
    case Type::Block: return Value::string("{||...}");
    case Type::Object: return Value::string("{ " + classOf(v)->name + " Object }");
    case Type::Array: return Value::string("{ Array of " + std::to_string(v.asArray()->size()) + " Items }");
    case Type::Hash: return Value::string("{ Hash of " + std::to_string(v.asHash()->size()) + " Items }");
    case Type::Pointer: return Value::string("<pointer>");
    default: return Value::string("NIL");
  }
}

// hb_StrToExp( cString, [lCString] ): "..." when the string has no double quote, else '...', else
// [...]; the escaped form e"..." when none of them can hold it, when it has control bytes, or when
// lCString asks for it.
TARVEL_FUNCTION(HB_STRTOEXP) {
  const Value& s = args[1];
  if (!s.isString()) return argError(3012, "HB_STRTOEXP", args);
  std::string_view text = s.asString();
  bool control = false;
  for (unsigned char c : text) control |= c < 32 || c == 127;
  if (!control && !(args[2].isLogical() && args[2].asLogical())) {
    const char* delims[][2] = {{"\"", "\""}, {"'", "'"}, {"[", "]"}};
    for (auto& d : delims)
      if (text.find(d[1][0]) == std::string_view::npos) return Value::string(d[0] + std::string(text) + d[1]);
  }
  std::string out = "e\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[6];
          std::snprintf(buf, sizeof buf, "\\%03o", c);  // three octal digits: never runs into the next byte
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return Value::string(out);
}

// hb_StrFormat( cFormat, [xValues...] ): %[n$][flags][width][.precision]conversion with the flags
// - + blank 0 #, a width or precision of * taken from the values, and the conversions s (any value
// as text), d i (whole numbers), x X o (unsigned whole numbers), f e E g G (decimals), c (a byte)
// and %% (a percent sign). A missing value formats as NIL does.
TARVEL_FUNCTION(HB_STRFORMAT) {
  if (!args[1].isString()) return argError(3012, "HB_STRFORMAT", args);
  std::string_view f = args[1].asString();
  std::string out;
  out.reserve(f.size() + 16);
  int nextArg = 2;
  auto readNumber = [&](size_t& i, int64_t& n) {
    n = 0;
    bool any = false;
    while (i < f.size() && isAsciiDigit(static_cast<unsigned char>(f[i]))) {
      if (n <= kMaxFieldWidth) n = n * 10 + (f[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  auto fieldValue = [&](size_t& i, int64_t& n) {  // a width or precision: digits or '*'
    if (i < f.size() && f[i] == '*') {
      ++i;
      n = args[nextArg].isNumeric() ? toInteger(args[nextArg]) : 0;
      ++nextArg;
      return true;
    }
    return readNumber(i, n);
  };

  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      size_t next = f.find('%', i);
      if (next == std::string_view::npos) next = f.size();
      out.append(f.data() + i, next - i);
      i = next;
      continue;
    }
    size_t start = i++;
    // An explicit argument number, %2$s: digits followed by '$'.
    int argIndex = 0;
    size_t save = i;
    int64_t n;
    if (readNumber(i, n) && i < f.size() && f[i] == '$' && n >= 1 && n < 1000) {
      argIndex = static_cast<int>(n) + 1;
      ++i;
    } else {
      i = save;
    }
    std::string flags;
    while (i < f.size() && std::string_view("-+ 0#").find(f[i]) != std::string_view::npos) {
      if (flags.find(f[i]) == std::string::npos) flags += f[i];
      ++i;
    }
    int64_t width = 0, precision = -1;
    fieldValue(i, width);
    if (width < 0) {  // a negative '*' width means left alignment, as in C
      width = -width;
      if (flags.find('-') == std::string::npos) flags += '-';
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (!fieldValue(i, precision)) precision = 0;
    }
    if (i >= f.size()) {  // an unfinished conversion is text
      out.append(f.data() + start, f.size() - start);
      break;
    }
    char conv = f[i++];
    if (conv == '%') {
      out += '%';
      continue;
    }
    if (width > kMaxFieldWidth || precision > kMaxFieldWidth)
      return raiseSubst(EG_STROVERFLOW, 1234, "HB_STRFORMAT", errorArgs(args));
    const Value& v = args[argIndex ? argIndex : nextArg];
    if (!argIndex) ++nextArg;
    bool left = flags.find('-') != std::string::npos;
    std::string spec = "%" + flags + (width > 0 ? std::to_string(width) : "") +
                       (precision >= 0 ? "." + std::to_string(precision) : "");
    switch (conv) {
      case 's': {
        std::string text = textOf(v);
        std::string_view shown = text;
        if (precision >= 0 && static_cast<uint64_t>(precision) < shown.size()) shown = shown.substr(0, static_cast<size_t>(precision));
        appendPadded(out, shown, width, left);
        break;
      }
      case 'c': {
        char c = static_cast<char>(v.isNumeric() ? static_cast<uint64_t>(toInteger(v)) & 0xFF
                                                 : v.isString() ? static_cast<unsigned char>(v.c_str()[0]) : 0);
        appendPadded(out, std::string_view(&c, 1), width, left);
        break;
      }
      case 'd':
      case 'i':  // '#' means nothing for decimals (and C leaves it undefined): drop it
        spec.erase(std::remove(spec.begin(), spec.end(), '#'), spec.end());
        appendFormatted(out, spec + "lld", static_cast<long long>(v.isNumeric() ? toInteger(v) : 0));
        break;
      case 'x':
      case 'X':
      case 'o':
        appendFormatted(out, spec + "ll" + conv,
                        static_cast<unsigned long long>(v.isNumeric() ? static_cast<uint64_t>(toInteger(v)) : 0));
        break;
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        appendFormatted(out, spec + conv, v.isNumeric() ? v.asDouble() : 0.0);
        break;
      default:  // not a conversion: the text stays as written
        out.append(f.data() + start, i - start);
        if (!argIndex) --nextArg;
    }
    if (out.size() > kMaxStringLength) return raiseSubst(EG_STROVERFLOW, 1234, "HB_STRFORMAT", errorArgs(args));
  }
  return Value::string(out);
}

}  // namespace tarvel::strings
