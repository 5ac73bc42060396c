// Small pieces every engine file leans on: the blank and "empty" rules of script text, shared
// constant values, and the checked reads of the engine's own members (see internal.h).
#include <cctype>
#include <unordered_set>

#include "internal.h"

namespace tarvel::engine {

// Trims and tests script text, builds shared and array values, raises the engine's data type error
// and keeps a set of functions noted before their first call. The trimming functions copy nothing:
// they answer views into the caller's text, which must outlive them. A failed member check goes
// through corrupt, which throws, so the code after the check can rely on the type.
std::string_view ltrim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return s.substr(b);
}

std::string_view rtrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string_view trim(std::string_view s) { return rtrim(ltrim(s)); }

bool isEmptyText(std::string_view s) { return trim(s).empty(); }

// NIL is empty, and so is a string of nothing but blanks. A value of another type, such as the
// number 0, is not.
bool isEmptyText(const Value& v) {
  const Value& d = v.deref();
  if (d.isNil()) return true;
  return d.isString() && isEmptyText(d.asString());
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string upperText(std::string_view s) { return upper(s); }

Value newArray(size_t n) { return Value::array(make<Array>(n)); }

Value arrayOf(std::initializer_list<Value> items) {
  Value a = newArray();
  a.asArray()->items.assign(items.begin(), items.end());
  return a;
}

// Built on the first call and shared from then on; str hands it out for empty text.
const Value& emptyString() {
  static const Value empty = Value::string("");
  return empty;
}

Value str(std::string_view s) { return s.empty() ? emptyString() : Value::string(s); }

std::string text(const Value& v) {
  const Value& d = v.deref();
  return d.isString() ? std::string(d.asString()) : std::string();
}

void corrupt(std::string_view what) {
  ErrorInfo info;
  info.genCode = EG_DATATYPE;
  info.subSystem = "TSCRIPT";
  info.subCode = 1;
  info.description = "Engine member holds a value of the wrong type";
  info.operation = std::string(what);
  throw BreakException{makeError(info)};
}

void corruptScript() { corrupt("OSCRIPT"); }

const Value& funOfLine(const Value& line) {
  const Value& f = slot(line, classes().l.oFunction);
  if (!isFun(f)) corrupt("OFUNCTION");
  return f;
}

namespace {
std::unordered_set<const Object*>& seenBeforeFirstCall() {
  static std::unordered_set<const Object*> seen;
  return seen;
}
}  // namespace

void noteSeenBeforeFirstCall(const Object* fun) { seenBeforeFirstCall().insert(fun); }

// Answers true once for a noted function: the erase that finds it also removes it.
bool takeSeenBeforeFirstCall(const Object* fun) {
  auto& seen = seenBeforeFirstCall();
  return !seen.empty() && seen.erase(fun) > 0;
}

}  // namespace tarvel::engine
