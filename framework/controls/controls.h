// What the controls share: window and menu handles as values, argument checks that name the
// member, and small conveniences for building run-time values.
//
// Handles travel through scripts as numbers (0 for none), as the rest of the framework keeps them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/vlclass.h"
#include "runtime/runtime.h"

namespace tarvel::controls {

template <typename H>
H handleOf(const Value& v) {
  const Value& d = v.deref();
  if (d.isNumeric()) return reinterpret_cast<H>(static_cast<intptr_t>(d.asInteger()));
  if (d.isPointer()) return static_cast<H>(d.asPointer());
  return nullptr;
}
inline Value handleValue(const void* h) { return Value::integer(static_cast<int64_t>(reinterpret_cast<intptr_t>(h))); }

// The window of a framework object (its Handle), nullptr when it has none.
HWND windowOf(const Value& object);

// Raises the run-time error for a wrong argument or value given to a member, naming it
// ("TMemo:nLine"); answers false so callers can write `if (!check...) return ...`.
bool wrongType(std::string_view member, const Value& given, std::string_view wanted);
// The checks themselves: a text, a number, a logical, an object (NIL is refused too).
bool checkText(std::string_view member, const Value& v);
bool checkNumber(std::string_view member, const Value& v);
bool checkLogical(std::string_view member, const Value& v);
bool checkObject(std::string_view member, const Value& v);
// The parent a control is created in must have a live window.
bool checkParentWindow(std::string_view member, const Value& parent);

inline Value str(std::string_view s) { return Value::string(s); }
inline Value num(int64_t n) { return Value::integer(n); }
inline Value boolean(bool b) { return Value::logical(b); }
Value newArray(std::vector<Value> items = {});
inline std::vector<Value>* itemsOf(const Value& array) {
  const Value& a = array.deref();
  return a.isArray() ? &a.asArray()->items : nullptr;
}
// A new object of a class by its class function (TMenuItem, TStatusPanel ...).
Value newObject(std::string_view classFunction);

// A value's text: the text itself, "" for anything else.
inline std::string textOf(const Value& v) {
  const Value& d = v.deref();
  return d.isString() ? std::string(d.asString()) : std::string();
}

// Text of a window.
std::string windowText(HWND hwnd);

}  // namespace tarvel::controls
