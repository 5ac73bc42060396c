// The core string functions: length, slicing, searching, case, trimming, padding, repetition and
// replacement, the character tests, Chr() and Asc(), Descend() and Soundex().
//
// Character values are byte strings and these functions work on bytes: case mapping and the
// character tests know only ASCII letters, as the default code page does. Results that are a piece
// of an argument share its buffer when the piece is all of it, and every other result is built
// once at its final size, because these functions run in the inner loops of scripts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "strings_common.h"

namespace tarvel::strings {

std::string padText(const Value& v, bool& hasText) {
  hasText = true;
  switch (v.type()) {
    case Type::String: return std::string(v.asString());
    case Type::Integer:
    case Type::Double: {
      std::string s = numberToString(v);
      size_t first = s.find_first_not_of(' ');
      s.erase(0, first == std::string::npos ? s.size() : first);
      return s;
    }
    case Type::Date: return dateToString(v.julian());
    case Type::Timestamp: return timestampToString(v.julian(), v.milliseconds());
    default: hasText = false; return std::string();
  }
}

size_t startIndex(int64_t start, size_t size) {
  if (start < 0) {
    // -start may exceed any size; compare before adding so nothing overflows.
    uint64_t back = static_cast<uint64_t>(-(start + 1)) + 1;
    return back >= size ? 0 : size - static_cast<size_t>(back);
  }
  if (start == 0) return 0;
  uint64_t index = static_cast<uint64_t>(start) - 1;
  return index >= size ? size : static_cast<size_t>(index);
}

namespace {

std::string_view trimRightSpaces(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

// Leading blanks are any white space (tab, line feed ...), trailing blanks only spaces: that is how
// the reference run time trims, and what AllTrim( " " + Chr( 9 ) + "U" + Chr( 9 ) ) shows.
std::string_view trimLeftWhite(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && isAsciiSpace(static_cast<unsigned char>(s[begin]))) ++begin;
  return s.substr(begin);
}

template <char (*Map)(char)>
Value mapCase(const Value& s) {
  std::string_view in = s.asString();
  size_t first = 0;
  while (first < in.size() && Map(in[first]) == in[first]) ++first;
  if (first == in.size()) return s;  // nothing changes: share the buffer
  StringRep* rep = StringRep::allocate(in.size());
  std::memcpy(rep->data, in.data(), first);
  for (size_t i = first; i < in.size(); ++i) rep->data[i] = Map(in[i]);
  return Value::fromRep(rep);
}

enum class Align { Left, Right, Center };

// PadR() / PadL() / PadC(): the value's text cut or filled to exactly n bytes. The fill is the
// first byte of the third argument; an empty fill string gives its terminating zero byte, which is
// what the reference run time does.
Value pad(Args& args, Align align, const char* operation) {
  const Value& width = args[2];
  if (!width.isNumeric()) return emptyString();
  int64_t n = toInteger(width);
  if (n <= 0) return emptyString();
  const Value& v = args[1];
  std::string converted;
  std::string_view text;
  if (v.isString()) {
    text = v.asString();
  } else {
    bool hasText;
    converted = padText(v, hasText);
    if (!hasText) return emptyString();
    text = converted;
  }
  if (static_cast<uint64_t>(n) <= text.size()) {
    std::string_view cut = text.substr(0, static_cast<size_t>(n));
    return v.isString() ? slice(v, cut) : Value::string(cut);
  }
  const Value& fillArg = args[3];
  char fill = fillArg.isString() ? fillArg.c_str()[0] : ' ';
  size_t size = static_cast<uint64_t>(n) > kMaxStringLength ? kMaxStringLength + 1 : static_cast<size_t>(n);
  return buildString(size, operation, args, [&](char* out) {
    size_t gap = size - text.size();
    size_t before = align == Align::Left ? 0 : align == Align::Right ? gap : gap / 2;
    std::memset(out, fill, before);
    std::memcpy(out + before, text.data(), text.size());
    std::memset(out + before + text.size(), fill, gap - before);
  });
}

// Chr() answers one of 256 shared one-byte strings: no allocation per call.
const Value& byteString(unsigned char b) {
  static const std::vector<Value> table = [] {
    std::vector<Value> t;
    t.reserve(256);
    for (int i = 0; i < 256; ++i) {
      char c = static_cast<char>(i);
      t.push_back(Value::string(std::string_view(&c, 1)));
    }
    return t;
  }();
  return table[b];
}

bool firstByteIs(const Value& v, bool (*test)(unsigned char)) {
  return v.isString() && v.length() > 0 && test(static_cast<unsigned char>(v.asString()[0]));
}

// The Descend() of a date: the reference run time subtracts the Julian day from this constant, so
// that descending dates sort as numbers.
constexpr int64_t kDescendDateBase = 5231808;

}  // namespace

// ---- length and pieces ----

TARVEL_FUNCTION(LEN) {
  const Value& v = args[1];
  switch (v.type()) {
    case Type::String: return Value::integer(static_cast<int64_t>(v.length()));
    case Type::Array: return Value::integer(static_cast<int64_t>(v.asArray()->size()));
    case Type::Hash: return Value::integer(static_cast<int64_t>(v.asHash()->size()));
    case Type::Object: return Value::integer(static_cast<int64_t>(v.asObject()->data.size()));
    default: return argError(1111, "LEN", args);
  }
}

Value subStrOf(Args& args, std::string_view operation) {
  const Value& s = args[1];
  const Value& start = args[2];
  const Value& count = args[3];
  if (!s.isString() || !start.isNumeric() || !(count.isNil() || count.isNumeric()))
    return argError(1110, operation, args);
  std::string_view text = s.asString();
  size_t from = startIndex(toInteger(start), text.size());
  size_t take = count.isNil() ? text.size() - from : countArg(count, text.size() - from);
  return slice(s, text.substr(from, take));
}

Value leftOf(Args& args, std::string_view operation) {
  const Value& s = args[1];
  if (!s.isString() || !args[2].isNumeric()) return argError(1124, operation, args);
  return slice(s, s.asString().substr(0, countArg(args[2], s.length())));
}

Value rightOf(Args& args) {
  const Value& s = args[1];
  if (!s.isString() || !args[2].isNumeric()) return emptyString();
  size_t take = countArg(args[2], s.length());
  return slice(s, s.asString().substr(s.length() - take));
}

TARVEL_FUNCTION(SUBSTR) { return subStrOf(args, "SUBSTR"); }
TARVEL_FUNCTION(LEFT) { return leftOf(args, "LEFT"); }
TARVEL_FUNCTION(RIGHT) { return rightOf(args); }

TARVEL_FUNCTION(SPACE) {
  if (!args[1].isNumeric()) return argError(1105, "SPACE", args);
  size_t n = countArg(args[1], kMaxStringLength + 1);
  return buildString(n, "SPACE", args, [n](char* out) { std::memset(out, ' ', n); });
}

TARVEL_FUNCTION(REPLICATE) {
  const Value& s = args[1];
  if (!s.isString() || !args[2].isNumeric()) return argError(1106, "REPLICATE", args);
  size_t unit = s.length();
  size_t times = countArg(args[2], kMaxStringLength + 1);
  if (unit == 0 || times == 0) return emptyString();
  size_t size = times > kMaxStringLength / unit ? kMaxStringLength + 1 : unit * times;
  return buildString(size, "REPLICATE", args, [&](char* out) {
    std::memcpy(out, s.c_str(), unit);
    // Doubling the filled part needs log2(times) copies instead of one per repetition.
    for (size_t filled = unit; filled < size; filled *= 2) std::memcpy(out + filled, out, std::min(filled, size - filled));
  });
}

// ---- searching ----

TARVEL_FUNCTION(AT) {
  const Value& needle = args[1];
  const Value& hay = args[2];
  if (!needle.isString() || !hay.isString()) return argError(1108, "AT", args);
  if (needle.length() == 0) return Value::integer(0);
  size_t pos = hay.asString().find(needle.asString());
  return Value::integer(pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

TARVEL_FUNCTION(RAT) {
  const Value& needle = args[1];
  const Value& hay = args[2];
  if (!needle.isString() || !hay.isString() || needle.length() == 0) return Value::integer(0);
  size_t pos = hay.asString().rfind(needle.asString());
  return Value::integer(pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

// hb_At( cSearch, cString, [nStart], [nEnd] ) and hb_RAt(): the search limited to the bytes from
// nStart to nEnd (1-based, inclusive); the answer is still a position in the whole string.
namespace {
bool searchWindow(Args& args, size_t& from, size_t& to) {
  size_t size = args[2].length();
  int64_t start = args[3].isNumeric() ? toInteger(args[3]) : 1;
  int64_t end = args[4].isNumeric() ? toInteger(args[4]) : static_cast<int64_t>(size);
  if (start < 1) start = 1;
  if (end > static_cast<int64_t>(size)) end = static_cast<int64_t>(size);
  if (end < start) return false;
  from = static_cast<size_t>(start - 1);
  to = static_cast<size_t>(end);
  return args[1].length() > 0 && args[1].length() <= to - from;
}
}  // namespace

TARVEL_FUNCTION(HB_AT) {
  if (!args[1].isString() || !args[2].isString()) return argError(1108, "HB_AT", args);
  size_t from, to;
  if (!searchWindow(args, from, to)) return Value::integer(0);
  size_t pos = args[2].asString().substr(from, to - from).find(args[1].asString());
  return Value::integer(pos == std::string_view::npos ? 0 : static_cast<int64_t>(from + pos) + 1);
}

// hb_AtI(): hb_At() with letters compared regardless of case.
TARVEL_FUNCTION(HB_ATI) {
  if (!args[1].isString() || !args[2].isString()) return argError(1108, "HB_ATI", args);
  size_t from, to;
  if (!searchWindow(args, from, to)) return Value::integer(0);
  std::string_view hay = args[2].asString(), needle = args[1].asString();
  auto same = [](char a, char b) { return toAsciiUpper(a) == toAsciiUpper(b); };
  auto last = hay.begin() + static_cast<std::ptrdiff_t>(to);
  auto found = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), last, needle.begin(), needle.end(), same);
  return Value::integer(found == last ? 0 : static_cast<int64_t>(found - hay.begin()) + 1);
}

TARVEL_FUNCTION(HB_RAT) {
  size_t from, to;
  if (!args[1].isString() || !args[2].isString() || !searchWindow(args, from, to)) return Value::integer(0);
  size_t pos = args[2].asString().substr(from, to - from).rfind(args[1].asString());
  return Value::integer(pos == std::string_view::npos ? 0 : static_cast<int64_t>(from + pos) + 1);
}

// hb_LeftEq( cString, cPrefix ): does cString begin with cPrefix (what `=` answers with SET EXACT
// OFF, without its trailing-blank rules).
namespace {
Value leftEqual(Args& args, bool ignoreCase, const char* operation) {
  if (!args[1].isString() || !args[2].isString()) return argError(1071, operation, args);
  std::string_view s = args[1].asString(), prefix = args[2].asString();
  if (prefix.size() > s.size()) return Value::logical(false);
  if (!ignoreCase) return Value::logical(s.substr(0, prefix.size()) == prefix);
  for (size_t i = 0; i < prefix.size(); ++i)
    if (toAsciiUpper(s[i]) != toAsciiUpper(prefix[i])) return Value::logical(false);
  return Value::logical(true);
}
}  // namespace

TARVEL_FUNCTION(HB_LEFTEQ) { return leftEqual(args, false, "HB_LEFTEQ"); }
TARVEL_FUNCTION(HB_LEFTEQI) { return leftEqual(args, true, "HB_LEFTEQI"); }

// ---- case and trimming ----

TARVEL_FUNCTION(UPPER) {
  if (!args[1].isString()) return argError(1102, "UPPER", args);
  return mapCase<toAsciiUpper>(args[1]);
}

TARVEL_FUNCTION(LOWER) {
  if (!args[1].isString()) return argError(1103, "LOWER", args);
  return mapCase<toAsciiLower>(args[1]);
}

// RTrim() is Trim() under another name, errors included.
TARVEL_FUNCTION(TRIM) {
  if (!args[1].isString()) return argError(1100, "TRIM", args);
  return slice(args[1], trimRightSpaces(args[1].asString()));
}

TARVEL_FUNCTION(RTRIM) {
  if (!args[1].isString()) return argError(1100, "TRIM", args);
  return slice(args[1], trimRightSpaces(args[1].asString()));
}

TARVEL_FUNCTION(LTRIM) {
  if (!args[1].isString()) return argError(1101, "LTRIM", args);
  return slice(args[1], trimLeftWhite(args[1].asString()));
}

TARVEL_FUNCTION(ALLTRIM) {
  if (!args[1].isString()) return argError(2022, "ALLTRIM", args);
  return slice(args[1], trimRightSpaces(trimLeftWhite(args[1].asString())));
}

// ---- padding ----

TARVEL_FUNCTION(PADR) { return pad(args, Align::Left, "PADR"); }
TARVEL_FUNCTION(PAD) { return pad(args, Align::Left, "PAD"); }
TARVEL_FUNCTION(PADL) { return pad(args, Align::Right, "PADL"); }
TARVEL_FUNCTION(PADC) { return pad(args, Align::Center, "PADC"); }

// hb_StrShrink( cString, [nBytes = 1] ): cString without its last nBytes.
TARVEL_FUNCTION(HB_STRSHRINK) {
  const Value& s = args[1];
  if (!s.isString()) return emptyString();
  int64_t cut = args[2].isNumeric() ? toInteger(args[2]) : 1;
  if (cut <= 0) return s;
  size_t keep = static_cast<uint64_t>(cut) >= s.length() ? 0 : s.length() - static_cast<size_t>(cut);
  return slice(s, s.asString().substr(0, keep));
}

// ---- replacing ----

// StrTran( cString, cSearch, [cReplace], [nStart], [nCount] ): nStart is the first occurrence to
// replace (not a position) and nCount how many; an nStart below one answers "". The occurrences
// are found first, so the result is allocated once at its exact size.
TARVEL_FUNCTION(STRTRAN) {
  const Value& s = args[1];
  const Value& search = args[2];
  if (!s.isString() || !search.isString()) return argError(1126, "STRTRAN", args);
  std::string_view text = s.asString(), what = search.asString();
  std::string_view with = args[3].isString() ? args[3].asString() : std::string_view("");
  int64_t first = args[4].isNumeric() ? toInteger(args[4]) : 1;
  if (first < 1) return emptyString();
  int64_t count = args[5].isNumeric() ? toInteger(args[5]) : -1;
  if (what.empty() || count == 0 || what.size() > text.size()) return s;

  std::vector<size_t> hits;
  int64_t seen = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) {
    if (++seen < first) continue;
    hits.push_back(pos);
    if (count > 0 && static_cast<int64_t>(hits.size()) == count) break;
  }
  if (hits.empty()) return s;
  // size = text - hits * what + hits * with, checked against the limit before it can wrap.
  size_t removed = hits.size() * what.size();
  size_t kept = text.size() - removed;
  size_t size = with.size() != 0 && hits.size() > (kMaxStringLength - std::min(kept, kMaxStringLength)) / with.size()
                    ? kMaxStringLength + 1
                    : kept + hits.size() * with.size();
  return buildString(size, "STRTRAN", args, [&](char* out) {
    size_t from = 0;
    for (size_t pos : hits) {
      std::memcpy(out, text.data() + from, pos - from);
      out += pos - from;
      std::memcpy(out, with.data(), with.size());
      out += with.size();
      from = pos + what.size();
    }
    std::memcpy(out, text.data() + from, text.size() - from);
  });
}

// Stuff( cString, nStart, nDelete, cInsert ): nStart 0 inserts at the front, a position before the
// string or past its end appends; nDelete is cut to what the string has.
TARVEL_FUNCTION(STUFF) {
  const Value& s = args[1];
  if (!s.isString()) return emptyString();
  std::string_view text = s.asString();
  int64_t start = args[2].isNumeric() ? toInteger(args[2]) : 0;
  size_t at = start == 0 ? 0 : (start < 0 || static_cast<uint64_t>(start) > text.size()) ? text.size()
                                                                                        : static_cast<size_t>(start - 1);
  size_t cut = countArg(args[3], text.size() - at);
  std::string_view insert = args[4].isString() ? args[4].asString() : std::string_view("");
  if (cut == 0 && insert.empty()) return s;
  size_t size = text.size() - cut + insert.size();  // both parts are below the limit: no wrap
  return buildString(size, "STUFF", args, [&](char* out) {
    std::memcpy(out, text.data(), at);
    std::memcpy(out + at, insert.data(), insert.size());
    std::memcpy(out + at + insert.size(), text.data() + at + cut, text.size() - at - cut);
  });
}

// hb_StrReplace( cString, cSource | aSource | hPairs, [cDest | aDest] ): one pass over cString
// that replaces, at each position, the first source that matches there. Single characters of a
// source string map to the characters (or array items) of the destination at the same index; a
// source without a destination is deleted.
TARVEL_FUNCTION(HB_STRREPLACE) {
  const Value& s = args[1];
  if (!s.isString()) return argError(3012, "HB_STRREPLACE", args);
  const Value& source = args[2];
  const Value& dest = args[3];
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::string destChars;  // keeps one-byte destinations addressable
  auto destAt = [&](size_t i) -> std::string_view {
    if (dest.isString()) return i < dest.length() ? dest.asString().substr(i, 1) : std::string_view();
    if (dest.isArray() && i < dest.asArray()->size()) {
      const Value& d = dest.asArray()->items[i];
      return d.isString() ? d.asString() : std::string_view();
    }
    return {};
  };
  if (source.isString()) {
    for (size_t i = 0; i < source.length(); ++i) pairs.emplace_back(source.asString().substr(i, 1), destAt(i));
  } else if (source.isArray()) {
    const auto& items = source.asArray()->items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].isString() && items[i].length() > 0) pairs.emplace_back(items[i].asString(), destAt(i));
  } else if (source.isHash()) {
    Hash* h = source.asHash();
    for (size_t i = 0; i < h->size(); ++i) {
      const auto& [key, value] = h->at(i);
      if (key.isString() && key.length() > 0)
        pairs.emplace_back(key.asString(), value.isString() ? value.asString() : std::string_view());
    }
  } else if (!source.isNil()) {
    return argError(3012, "HB_STRREPLACE", args);
  }
  if (pairs.empty()) return s;

  // A first-byte table skips the positions where no source can start, the common case.
  bool starts[256] = {};
  for (const auto& p : pairs) starts[static_cast<unsigned char>(p.first[0])] = true;
  std::string_view text = s.asString();
  std::string out;
  out.reserve(text.size());
  size_t plain = 0;
  for (size_t i = 0; i < text.size();) {
    if (starts[static_cast<unsigned char>(text[i])]) {
      const std::pair<std::string_view, std::string_view>* hit = nullptr;
      for (const auto& p : pairs)
        if (text.compare(i, p.first.size(), p.first) == 0) {
          hit = &p;
          break;
        }
      if (hit) {
        out.append(text.data() + plain, i - plain);
        if (out.size() + hit->second.size() > kMaxStringLength)
          return raiseSubst(EG_STROVERFLOW, 1234, "HB_STRREPLACE", errorArgs(args));
        out.append(hit->second);
        i += hit->first.size();
        plain = i;
        continue;
      }
    }
    ++i;
  }
  out.append(text.data() + plain, text.size() - plain);
  return Value::string(out);
}

// ---- bytes and character tests ----

TARVEL_FUNCTION(CHR) {
  if (!args[1].isNumeric()) return argError(1104, "CHR", args);
  // The low byte of the truncated number, negative numbers in two's complement: Chr( -65 ) is
  // Chr( 191 ), Chr( 256 ) is Chr( 0 ).
  return byteString(static_cast<unsigned char>(static_cast<uint64_t>(toInteger(args[1])) & 0xFF));
}

TARVEL_FUNCTION(ASC) {
  if (!args[1].isString()) return argError(1107, "ASC", args);
  return Value::integer(static_cast<unsigned char>(args[1].c_str()[0]));  // "" reads its zero terminator
}

TARVEL_FUNCTION(ISALPHA) {
  return Value::logical(firstByteIs(args[1], [](unsigned char c) { return isAsciiUpper(c) || isAsciiLower(c); }));
}
TARVEL_FUNCTION(ISDIGIT) { return Value::logical(firstByteIs(args[1], isAsciiDigit)); }
TARVEL_FUNCTION(ISUPPER) { return Value::logical(firstByteIs(args[1], isAsciiUpper)); }
TARVEL_FUNCTION(ISLOWER) { return Value::logical(firstByteIs(args[1], isAsciiLower)); }
TARVEL_FUNCTION(ISSPACE) { return Value::logical(firstByteIs(args[1], isAsciiSpace)); }

// Descend( x ): a value that sorts in the opposite order of x. Strings complement each byte to 256
// (zero stays zero), numbers negate, dates become a number that falls as the date rises.
TARVEL_FUNCTION(DESCEND) {
  const Value& v = args[1];
  switch (v.type()) {
    case Type::String: {
      std::string_view in = v.asString();
      StringRep* rep = StringRep::allocate(in.size());
      for (size_t i = 0; i < in.size(); ++i) rep->data[i] = static_cast<char>(-static_cast<unsigned char>(in[i]));
      return Value::fromRep(rep);
    }
    case Type::Integer:
    case Type::Double: return Value::number(0.0 - v.asDouble());  // 0.0 - x: no negative zero
    case Type::Date: return Value::integer(kDescendDateBase - v.julian());
    case Type::Timestamp:
      return Value::number(static_cast<double>(kDescendDateBase - v.julian()) - v.milliseconds() / 86400000.0);
    case Type::Logical: return Value::logical(!v.asLogical());
    default: return Value();
  }
}

// Soundex( cString ): the four-character phonetic key, a letter and three digits. Letters of one
// code group next to each other (or separated only by H or W) count once; vowels separate them.
TARVEL_FUNCTION(SOUNDEX) {
  if (!args[1].isString()) return emptyString();
  //                          ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static const char codes[] = "01230120022455012623010202";
  std::string_view in = args[1].asString();
  char key[4] = {'0', '0', '0', '0'};
  size_t n = 0;
  char last = 0;
  for (char ch : in) {
    char c = toAsciiUpper(ch);
    if (!isAsciiUpper(static_cast<unsigned char>(c))) continue;
    char code = codes[c - 'A'];
    if (n == 0) {
      key[n++] = c;
      last = code;
      continue;
    }
    if (c == 'H' || c == 'W') continue;
    if (code != '0' && code != last) {
      key[n++] = code;
      if (n == 4) break;
    }
    last = code;
  }
  if (n == 0) return emptyString();
  return Value::string(std::string_view(key, 4));
}

}  // namespace tarvel::strings
