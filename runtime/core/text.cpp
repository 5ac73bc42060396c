// Values as text (see text.h): Str() with its width and decimals rules, what `?` prints, and the
// source text of hb_ValToExp().
//
// A number carries the width of its integer part and its decimals; Str() without arguments prints
// width columns, plus a point and the decimals when there are any, right aligned. Digits are always
// rounded half away from zero on the decimal value the double stands for (roundDecimal), never on
// its binary expansion, so 0.125 at two places reads 0.13 as in every xBase. Whatever does not fit
// its width prints as asterisks; an explicit width first gives up decimals, as Str() documents.
#include "text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../classes/classes.h"
#include "hash.h"
#include "heap.h"
#include "ops.h"
#include "set.h"
#include "symbol.h"

namespace tarvel {

namespace {

constexpr int kMaxWidth = 65535;  // what a Value can keep, and far past any sensible column

std::string fixedText(double x, int decimals) {
  double r = roundDecimal(x, decimals);
  int len = std::snprintf(nullptr, 0, "%.*f", decimals, r);
  std::string s(static_cast<size_t>(len), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, r);
  return s;
}

std::string integerText(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, n);
  return buf;
}

int defaultWidth(const Value& n) {
  return n.isInteger() ? Value::defaultIntWidth(n.asInteger()) : Value::defaultDoubleWidth(n.asDouble());
}

}  // namespace

std::string numberToString(const Value& in, int width, int decimals) {
  const Value& n = in.deref();
  if (!n.isNumeric()) return std::string();
  int dec = decimals;
  if (dec < 0) dec = Settings::fixed() ? Settings::decimals() : (n.isDouble() ? n.decimals() : 0);
  dec = std::min(std::max(dec, 0), kMaxDecimals);
  const bool explicitWidth = width >= 0;
  int total;
  if (explicitWidth) {
    total = std::min(width, kMaxWidth);
  } else {
    int w = n.width() > 0 ? n.width() : defaultWidth(n);
    total = dec > 0 ? w + 1 + dec : w;
  }
  std::string text;
  if (n.isInteger() && dec == 0) {
    text = integerText(n.asInteger());
  } else {
    double x = n.asDouble();
    if (!std::isfinite(x)) return std::string(static_cast<size_t>(total), '*');
    text = fixedText(x, dec);
    // A width chosen by the caller that cannot hold every decimal keeps as many as fit.
    while (explicitWidth && dec > 0 && text.size() > static_cast<size_t>(total)) text = fixedText(x, --dec);
  }
  if (text.size() > static_cast<size_t>(total)) return std::string(static_cast<size_t>(total), '*');
  return std::string(static_cast<size_t>(total) - text.size(), ' ') + text;
}

std::string displayText(const Value& in) {
  const Value& v = in.deref();
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.asLogical() ? ".T." : ".F.";
    case Type::Integer:
    case Type::Double: return numberToString(v);
    case Type::String: return std::string(v.asString());
    case Type::Date: return dateToString(v.julian());
    case Type::Timestamp: return timestampToString(v.julian(), v.milliseconds());
    // Containers have no text of their own: they print as nothing.
    case Type::Array:
    case Type::Object:
    case Type::Hash: return std::string();
    case Type::Block: return "{||...}";
    case Type::Pointer: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%" PRIXPTR, reinterpret_cast<uintptr_t>(v.asPointer()));
      return buf;
    }
    case Type::Symbol: return "@" + v.asSymbol()->name + "()";
    case Type::Ref: return "NIL";
  }
  return std::string();
}

// ---- hb_ValToExp() ----

namespace {

// Bytes a string literal can hold as they are; the others are spelled Chr( n ).
bool literalByte(unsigned char c) { return c >= 32 && c != 127; }

// One run of literal bytes in the first delimiter pair it does not contain. A run holding all three
// kinds of closing delimiter spells its double quotes Chr( 34 ) instead.
void appendLiteralRun(std::vector<std::string>& pieces, std::string_view run) {
  auto has = [&](char c) { return run.find(c) != std::string_view::npos; };
  if (!has('"')) {
    pieces.push_back("\"" + std::string(run) + "\"");
  } else if (!has('\'')) {
    pieces.push_back("'" + std::string(run) + "'");
  } else if (!has(']')) {
    pieces.push_back("[" + std::string(run) + "]");
  } else {
    size_t start = 0;
    while (start <= run.size()) {
      size_t quote = run.find('"', start);
      std::string_view part = run.substr(start, quote == std::string_view::npos ? run.npos : quote - start);
      if (!part.empty()) pieces.push_back("\"" + std::string(part) + "\"");
      if (quote == std::string_view::npos) break;
      pieces.push_back("Chr( 34 )");
      start = quote + 1;
    }
  }
}

std::string stringExpression(std::string_view s) {
  if (s.empty()) return "\"\"";
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && literalByte(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) appendLiteralRun(pieces, s.substr(i, j - i));
    if (j < s.size()) pieces.push_back("Chr( " + std::to_string(static_cast<unsigned char>(s[j])) + " )");
    i = j + 1;
  }
  std::string out = pieces[0];
  for (size_t k = 1; k < pieces.size(); ++k) out += " + " + pieces[k];
  return out;
}

std::string trimmedNumber(const Value& v) {
  std::string s = numberToString(v);
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? s : s.substr(first);
}

std::string timestampExpression(int32_t julian, int32_t ms) {
  int y = 0, m = 0, d = 0;
  if (julian != 0) ymdFromJulian(julian, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "t\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", y, m, d, ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return buf;
}

// Nested containers are written out to this depth; deeper ones, and any container that holds
// itself, are written as NIL so that the text stays finite.
constexpr int kMaxNesting = 256;

void appendExpression(std::string& out, const Value& in, std::vector<const HeapObject*>& path) {
  const Value& v = in.deref();
  switch (v.type()) {
    case Type::Nil: out += "NIL"; return;
    case Type::Logical: out += v.asLogical() ? ".T." : ".F."; return;
    case Type::Integer:
    case Type::Double: out += trimmedNumber(v); return;
    case Type::String: out += stringExpression(v.asString()); return;
    case Type::Date: out += v.julian() == 0 ? std::string("0d00000000") : "0d" + dateToDtos(v.julian()); return;
    case Type::Timestamp: out += timestampExpression(v.julian(), v.milliseconds()); return;
    case Type::Block: out += "{||...}"; return;
    case Type::Pointer:
    case Type::Ref: out += "NIL"; return;
    case Type::Symbol: out += "@" + v.asSymbol()->name + "()"; return;
    case Type::Array:
    case Type::Hash:
    case Type::Object: break;
  }
  const HeapObject* self = v.asHeap();
  for (const HeapObject* p : path) {
    if (p == self) {
      out += "NIL";
      return;
    }
  }
  if (path.size() >= kMaxNesting) {
    out += "NIL";
    return;
  }
  path.push_back(self);
  if (v.isHash()) {
    const Hash* h = v.asHash();
    if (h->size() == 0) {
      out += "{=>}";
    } else {
      out += '{';
      for (size_t i = 0; i < h->size(); ++i) {
        if (i) out += ", ";
        appendExpression(out, h->at(i).first, path);
        out += "=>";
        appendExpression(out, h->at(i).second, path);
      }
      out += '}';
    }
  } else {
    const std::vector<Value>& items = v.isArray() ? v.asArray()->items : v.asObject()->data;
    out += '{';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      appendExpression(out, items[i], path);
    }
    out += '}';
  }
  path.pop_back();
}

}  // namespace

std::string valueToExpression(const Value& v) {
  std::string out;
  std::vector<const HeapObject*> path;
  appendExpression(out, v, path);
  return out;
}

}  // namespace tarvel
