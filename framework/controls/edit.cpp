// TEdit and TMemo: the system's edit control, one line or many.
//
// The text lives in the window while there is one and in the cText field before and after. Code
// that sets the text (Value, cText) never raises OnChange: the change notification that the new
// text causes is recognised and swallowed, so OnChange means "the user changed the text".
#include "framework/app/app.h"
#include "controls.h"
#include "framework/services/services.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

HWND editOf(const Value& self) { return hwndOf(self); }

Value editGetValue(const Value& self, Args&) {
  if (HWND h = editOf(self)) {
    std::string text = controls::windowText(h);
    put(self, "FCTEXT", str(text));
    return str(text);
  }
  return get(self, "FCTEXT");
}

// The text stays readable once the window is gone: a dialog is read after its modal show ended.
Value editWMDestroy(const Value& self, Args&) {
  if (HWND h = editOf(self)) put(self, "FCTEXT", str(controls::windowText(h)));
  return Value();
}

// Value := x: x as text (NIL as ""), trailing blanks dropped unless the second argument is .T.
Value editSetValue(const Value& self, Args& a) {
  Value nilText = str("");
  std::string text = services::toString(a[1], &nilText);
  if (!a.logical(2)) {
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
  }
  put(self, "FCTEXT", str(text));
  if (HWND h = editOf(self)) {
    if (controls::windowText(h) != text) {
      put(self, "LSETTINGTEXT", lgc(true));
      SetWindowTextA(h, text.c_str());
      put(self, "LSETTINGTEXT", lgc(false));
    }
  }
  return a[1];
}

// Notifications from the parent's WM_COMMAND: EN_CHANGE raises OnChange unless code set the text.
Value editCommand(const Value& self, Args& a) {
  if (a.integer(1) == EN_CHANGE) {
    if (!getBool(self, "LSETTINGTEXT")) fire(self, "OnChange");
    return num(0);
  }
  return Value();
}

Value editWMLButtonUp(const Value& self, Args&) {
  fire(self, "OnClick");
  return Value();
}

int64_t caretLine(HWND h) { return SendMessageA(h, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0) + 1; }

Value memoGetLine(const Value& self, Args&) {
  HWND h = editOf(self);
  return num(h ? caretLine(h) : 0);
}

// nLine := n: the caret to the start of line n (0: of the caret's line; past the end: to the end).
Value memoSetLine(const Value& self, Args& a) {
  if (!controls::checkNumber("TMemo:nLine", a[1])) return a[1];
  HWND h = editOf(self);
  if (!h) return num(0);
  LRESULT index = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(a.integer(1) - 1), 0);
  if (index < 0) index = GetWindowTextLengthA(h);
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(index), index);
  SendMessageA(h, EM_SCROLLCARET, 0, 0);
  return num(caretLine(h));
}

Value memoGetColumn(const Value& self, Args&) {
  HWND h = editOf(self);
  if (!h) return num(0);
  DWORD start = 0, end = 0;
  SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  LRESULT lineStart = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
  return num(static_cast<int64_t>(end) - lineStart + 1);
}

// nColumn := n: the caret to column n of its line; a column beyond the line leaves the selection.
Value memoSetColumn(const Value& self, Args& a) {
  if (!controls::checkNumber("TMemo:nColumn", a[1])) return a[1];
  HWND h = editOf(self);
  if (!h) return num(0);
  LRESULT lineStart = SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
  LRESULT lineLength = SendMessageA(h, EM_LINELENGTH, static_cast<WPARAM>(lineStart), 0);
  int64_t column = a.integer(1);
  if (column >= 1 && column - 1 <= lineLength) {
    WPARAM at = static_cast<WPARAM>(lineStart + column - 1);
    SendMessageA(h, EM_SETSEL, at, static_cast<LPARAM>(at));
    SendMessageA(h, EM_SCROLLCARET, 0, 0);
  }
  Args none(nullptr, 0);
  return memoGetColumn(self, none);
}

Value memoSetTabStops(const Value& self, Args& a) {
  std::vector<int> stops;
  if (a[1].isArray()) {
    for (const Value& v : a[1].asArray()->items)
      if (v.deref().isNumeric()) stops.push_back(static_cast<int>(v.deref().asInteger()));
  } else if (a[1].isNumeric()) {
    stops.push_back(static_cast<int>(a[1].asInteger()));
  }
  put(self, "ATABSTOPS", list([&] {
        std::vector<Value> v;
        for (int s : stops) v.push_back(num(s));
        return v;
      }()));
  if (HWND h = editOf(self)) {
    SendMessageA(h, EM_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.empty() ? nullptr : stops.data()));
    InvalidateRect(h, nullptr, TRUE);
  }
  return lgc(true);
}

DWORD flagStyle(const Value& self, const char* field, DWORD style, bool dflt) {
  return getBool(self, field, dflt) ? style : 0;
}

Value editCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  Value parent = get(self, "OPARENT");
  if (!controls::checkParentWindow(getText(self, "CLASSNAME") + ":Create", parent)) return self0(self);
  bool multi = getBool(self, "LMULTILINE");
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (multi) {
    style |= ES_MULTILINE | flagStyle(self, "FLWANTRETURN", ES_WANTRETURN, true) |
             flagStyle(self, "FLHSCROLL", WS_HSCROLL, false) | flagStyle(self, "FLAUTOHSCROLL", ES_AUTOHSCROLL, false) |
             flagStyle(self, "FLVSCROLL", WS_VSCROLL, true) | flagStyle(self, "FLAUTOVSCROLL", ES_AUTOVSCROLL, true);
  } else {
    style |= ES_AUTOHSCROLL | flagStyle(self, "FLPASSWORD", ES_PASSWORD, false);
  }
  style |= flagStyle(self, "FLREADONLY", ES_READONLY, false);
  put(self, "NCTLSTYLE", num(style));
  put(self, "NEXSTYLE", num(WS_EX_CLIENTEDGE));
  controlCreate(self);
  if (HWND h = editOf(self)) {
    // No limit of the platform's own on what the user can type.
    SendMessageA(h, EM_LIMITTEXT, 0, 0);
    Value stops = get(self, "ATABSTOPS");
    if (stops.isArray() && !stops.asArray()->items.empty()) {
      std::vector<Value> v{stops};
      Args a(v.data(), 1);
      memoSetTabStops(self, a);
    }
    std::string text = getText(self, "FCTEXT");
    if (!text.empty() && controls::windowText(h) != text) {
      put(self, "LSETTINGTEXT", lgc(true));
      SetWindowTextA(h, text.c_str());
      put(self, "LSETTINGTEXT", lgc(false));
    }
  }
  return self0(self);
}

// Tab in a memo that does not want it moves the focus, as in a dialog.
Value memoWMKeyDown(const Value& self, Args& a) {
  if (a.integer(1) == VK_TAB) {
    if (getBool(self, "FLWANTTAB")) return Value();
    Value form = controlFormOf(self);
    if (form.isObject()) call(form, GetKeyState(VK_SHIFT) < 0 ? "GOPREVCONTROL" : "GONEXTCONTROL");
    return num(0);
  }
  Value r = fire(self, "OnKeyDown", {a[1], a[2]});
  if (!r.isNil()) return r;
  // Enter belongs to the memo, not to the form's default button.
  if (a.integer(1) == VK_RETURN && getBool(self, "FLWANTRETURN", true)) return Value();
  Value parent = get(self, "OPARENT");
  if (parent.isObject() && has(parent, "WMKEYDOWN") && hwndOf(parent)) return call(parent, "WMKEYDOWN", {a[1], a[2]});
  return Value();
}

Value memoWMChar(const Value& self, Args& a) {
  if (a.integer(1) == '\t' && !getBool(self, "FLWANTTAB")) return num(0);
  return fire(self, "OnChar", {a[1], a[2]});
}

// A style property of a created window is fixed by the platform; it takes effect at the next Create.
Value logicalSetter(const Value& self, const char* field, const char* member, const Value& v) {
  if (!controls::checkLogical(member, v)) return v;
  put(self, field, v);
  return v;
}
Value setReadOnly(const Value& self, Args& a) {
  logicalSetter(self, "FLREADONLY", "TEdit:lReadOnly", a[1]);
  if (HWND h = editOf(self); h && a[1].isLogical()) SendMessageA(h, EM_SETREADONLY, a[1].asLogical(), 0);
  return a[1];
}
template <const char* Field, const char* Member>
Value styleSetter(const Value& self, Args& a) {
  return logicalSetter(self, Field, Member, a[1]);
}
constexpr char kWantTab[] = "FLWANTTAB", kWantTabName[] = "TMemo:lWantTab";
constexpr char kHScroll[] = "FLHSCROLL", kHScrollName[] = "TMemo:lHScroll";
constexpr char kVScroll[] = "FLVSCROLL", kVScrollName[] = "TMemo:lVScroll";
constexpr char kAutoH[] = "FLAUTOHSCROLL", kAutoHName[] = "TMemo:lAutoHScroll";
constexpr char kAutoV[] = "FLAUTOVSCROLL", kAutoVName[] = "TMemo:lAutoVScroll";
constexpr char kReturn[] = "FLWANTRETURN", kReturnName[] = "TMemo:lWantReturn";

Value editSelectAll(const Value& self, Args&) {
  if (HWND h = editOf(self)) SendMessageA(h, EM_SETSEL, 0, -1);
  return Value();
}

Value editGetModified(const Value& self, Args&) {
  HWND h = editOf(self);
  return lgc(h && SendMessageA(h, EM_GETMODIFY, 0, 0) != 0);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VEDIT) {
  return FrameworkClass("VEdit", {"TStdControl"})
      .property("Value", Value(), {.get = fm("VALUE", &editGetValue), .set = fm("_VALUE", &editSetValue)})
      .property("cText", str(""), {.get = fm("CTEXT", &editGetValue), .set = fm("_CTEXT", &editSetValue)})
      .property("lReadOnly", lgc(false), {.set = fm("_LREADONLY", &setReadOnly)})
      .property("lPassword", lgc(false))
      .property("nWidth", num(120))
      .property("nHeight", num(22))
      .event("OnChange", "oSender")
      .data("cWinClassName", str("EDIT"))
      .data("lMultiLine", lgc(false))
      .data("lSettingText", lgc(false))
      .data("aTabStops", list({}))
      .inlineMethod("Create", fm("CREATE", &editCreate))
      .inlineMethod("Command", fm("COMMAND", &editCommand))
      .inlineMethod("WMDestroy", fm("WMDESTROY", &editWMDestroy))
      .inlineMethod("WMLButtonUp", fm("WMLBUTTONUP", &editWMLButtonUp))
      .inlineMethod("SelectAll", fm("SELECTALL", &editSelectAll))
      .inlineMethod("lModified", fm("LMODIFIED", &editGetModified))
      .create();
}
TARVEL_CLASS_FUNCTION(TEDIT) { return FrameworkClass("TEdit", {"VEdit"}).create(); }

TARVEL_CLASS_FUNCTION(VMEMO) {
  return FrameworkClass("VMemo", {"TEdit"})
      .property("nLine", num(0), {.get = fm("NLINE", &memoGetLine), .set = fm("_NLINE", &memoSetLine)})
      .property("nColumn", num(0), {.get = fm("NCOLUMN", &memoGetColumn), .set = fm("_NCOLUMN", &memoSetColumn)})
      .property("lHScroll", lgc(false), {.set = fm("_LHSCROLL", &styleSetter<kHScroll, kHScrollName>)})
      .property("lAutoHScroll", lgc(false), {.set = fm("_LAUTOHSCROLL", &styleSetter<kAutoH, kAutoHName>)})
      .property("lVScroll", lgc(true), {.set = fm("_LVSCROLL", &styleSetter<kVScroll, kVScrollName>)})
      .property("lAutoVScroll", lgc(true), {.set = fm("_LAUTOVSCROLL", &styleSetter<kAutoV, kAutoVName>)})
      .property("lWantReturn", lgc(true), {.set = fm("_LWANTRETURN", &styleSetter<kReturn, kReturnName>)})
      .property("lWantTab", lgc(false), {.set = fm("_LWANTTAB", &styleSetter<kWantTab, kWantTabName>)})
      .property("nWidth", num(200))
      .property("nHeight", num(100))
      .data("lMultiLine", lgc(true))
      .inlineMethod("SetTabStops", fm("SETTABSTOPS", &memoSetTabStops))
      .inlineMethod("WMKeyDown", fm("WMKEYDOWN", &memoWMKeyDown))
      .inlineMethod("WMChar", fm("WMCHAR", &memoWMChar))
      .create();
}
TARVEL_CLASS_FUNCTION(TMEMO) { return FrameworkClass("TMemo", {"VMemo"}).create(); }
