// The controls' shared helpers: handles, argument checks and value builders.
#include "controls.h"

namespace tarvel::controls {

// Gives the controls one way to check script values, report bad ones and build new ones. The check
// functions answer true for a fitting value; otherwise they go through wrongType, which raises the
// error and answers false, so a caller can leave at once. checkParentWindow adds a second test on
// top of checkObject, using windowOf to accept only handles that still name an existing window.
HWND windowOf(const Value& object) {
  static Symbol* const handle = intern("HANDLE");
  if (!object.deref().isObject() || !hasMessage(object, handle)) return nullptr;
  HWND hwnd = handleOf<HWND>(send(object, "HANDLE"));
  return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

bool wrongType(std::string_view member, const Value& given, std::string_view wanted) {
  std::string description = std::string(member) + " expects " + std::string(wanted) + ", not " +
                            className(given.deref());
  raise(EG_ARG, 3012, member, argArray({given}), "VELMAR", description);
  return false;
}

bool checkText(std::string_view member, const Value& v) {
  return v.deref().isString() || wrongType(member, v, "a text");
}
bool checkNumber(std::string_view member, const Value& v) {
  return v.deref().isNumeric() || wrongType(member, v, "a number");
}
bool checkLogical(std::string_view member, const Value& v) {
  return v.deref().isLogical() || wrongType(member, v, "a logical");
}
bool checkObject(std::string_view member, const Value& v) {
  return v.deref().isObject() || wrongType(member, v, "an object");
}

bool checkParentWindow(std::string_view member, const Value& parent) {
  // The object test comes first, so a NIL parent gets the type error 3012, and only a real object
  // without a window gets 3013.
  if (!checkObject(member, parent)) return false;
  if (windowOf(parent)) return true;
  raise(EG_ARG, 3013, member, argArray({parent}), "VELMAR",
        std::string(member) + " needs a parent with a window, and " + className(parent.deref()) + " has none");
  return false;
}

Value newArray(std::vector<Value> items) {
  auto* a = make<Array>();
  Value v = Value::array(a);
  a->items = std::move(items);
  return v;
}

Value newObject(std::string_view classFunction) { return callFunction(classFunction); }

std::string windowText(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  // One extra byte holds the terminator: for "abc" n is 3, the buffer 4, and the final resize cuts
  // it back to 3.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(hwnd, text.data(), n + 1);
  // The length asked for beforehand may exceed what is really copied, so the second count decides;
  // a failed or empty read gives "".
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

}  // namespace tarvel::controls
