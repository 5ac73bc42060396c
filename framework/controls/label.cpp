// Labels: static text on a form, never a tab stop; an "&" in the text gives the label a shortcut.
//
// A label sizes itself to its text (lAutoSize, on by default) when it is made and whenever its text changes, so
// that a text in another language or a wider font is never cut or broken onto a second line; it
// keeps the edge its alignment names (the left edge of a left-aligned label, the right edge of a
// right-aligned one, the middle of a centred one). With lAutoSize off the label keeps its bounds
// and its text wraps inside them.
#include "framework/app/app.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

Value labelShortCut(const Value& self, Args&) {
  // A label cannot take the focus: it hands it to the next control of the tab order.
  HWND h = hwndOf(self);
  HWND parent = h ? GetParent(h) : nullptr;
  if (!parent) return Value();
  HWND next = GetNextDlgTabItem(parent, h, FALSE);
  if (next) SetFocus(next);
  return num(0);
}

constexpr int64_t kLeft = 0, kRight = 2, kCentre = 6;

DWORD alignStyle(int64_t alignment) {
  if (alignment == kRight) return SS_RIGHT;
  if (alignment == kCentre) return SS_CENTER;
  return SS_LEFT;
}

// The width and height the label's text takes in the label's font.
SIZE textExtent(HWND h) {
  SIZE size{0, 0};
  int n = GetWindowTextLengthA(h);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, text.data(), n + 1);
  text.resize(static_cast<size_t>(n < 0 ? 0 : n));
  HDC dc = GetDC(h);
  if (!dc) return size;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT rc{0, 0, 0, 0};
  if (text.empty()) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    rc.bottom = tm.tmHeight;
  } else {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  size.cx = rc.right - rc.left;
  size.cy = rc.bottom - rc.top;
  return size;
}

// Fits the label to its text when it sizes itself; answers nothing.
void autoSize(const Value& self) {
  HWND h = hwndOf(self);
  if (!h || !getBool(self, "FLAUTOSIZE", true)) return;
  SIZE text = textExtent(h);
  if (text.cx <= 0 && text.cy <= 0) return;
  int64_t left = getInt(self, "FNLEFT"), width = getInt(self, "FNWIDTH");
  int64_t newWidth = text.cx + 1;  // the system draws the last pixel column inside the width
  int64_t alignment = getInt(self, "FNALIGNMENT");
  if (alignment == kRight) left += width - newWidth;
  else if (alignment == kCentre) left += (width - newWidth) / 2;
  if (left < 0) left = 0;
  call(self, "SETBOUNDS", {num(left), Value(), num(newWidth), num(text.cy)});
}

Value labelCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  int64_t style = getInt(self, "NCTLSTYLE") & ~static_cast<int64_t>(SS_TYPEMASK);
  put(self, "NCTLSTYLE", num(style | alignStyle(getInt(self, "FNALIGNMENT"))));
  controlCreate(self);
  autoSize(self);
  return self0(self);
}

Value labelSetText(const Value& self, Args& a) {
  Value v = a[1];
  put(self, "FCTEXT", str(v.isString() ? std::string(v.asString()) : std::string()));
  if (HWND h = hwndOf(self)) {
    SetWindowTextA(h, getText(self, "FCTEXT").c_str());
    autoSize(self);
  }
  return v;
}

// A label with a colour of its own draws itself, on the background its parent gives it.
Value labelWMPaint(const Value& self, Args&) {
  Value colour = get(self, "FNCLRTEXT");
  HWND h = hwndOf(self);
  if (!h || !colour.isNumeric()) return Value();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return num(0);
  HBRUSH back = reinterpret_cast<HBRUSH>(
      SendMessageA(GetParent(h), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, back ? back : GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(h) ? static_cast<COLORREF>(colour.asInteger()) : GetSysColor(COLOR_GRAYTEXT));
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  std::string text = getText(self, "FCTEXT");
  int64_t alignment = getInt(self, "FNALIGNMENT");
  UINT format = DT_WORDBREAK | DT_EXPANDTABS | (alignment == kRight ? DT_RIGHT : alignment == kCentre ? DT_CENTER : DT_LEFT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
  if (old) SelectObject(dc, old);
  EndPaint(h, &ps);
  return num(0);
}

Value labelSetColour(const Value& self, Args& a) {
  put(self, "FNCLRTEXT", a[1].isNumeric() ? a[1] : Value());
  if (HWND h = hwndOf(self)) InvalidateRect(h, nullptr, TRUE);
  return a[1];
}

Value labelGetText(const Value& self, Args&) { return get(self, "FCTEXT"); }

Value labelSetAlignment(const Value& self, Args& a) {
  if (!a[1].isNumeric()) return a[1];
  int64_t alignment = a[1].asInteger();
  if (alignment != kRight && alignment != kCentre) alignment = kLeft;
  put(self, "FNALIGNMENT", num(alignment));
  if (HWND h = hwndOf(self)) {
    LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
    SetWindowLongPtrA(h, GWL_STYLE, style | alignStyle(alignment));
    InvalidateRect(h, nullptr, TRUE);
  }
  return a[1];
}

Value labelSetAutoSize(const Value& self, Args& a) {
  if (!a[1].isLogical()) return a[1];
  put(self, "FLAUTOSIZE", a[1]);
  autoSize(self);
  return a[1];
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VLABEL) {
  return FrameworkClass("VLabel", {"TStdControl"})
      .property("lTabStop", lgc(false))
      .property("nWidth", num(80))
      .property("nHeight", num(17))
      .property("cText", str(""), {.get = fm("CTEXT", &labelGetText), .set = fm("_CTEXT", &labelSetText)})
      .property("nAlignment", num(kLeft), {.set = fm("_NALIGNMENT", &labelSetAlignment),
                                           .values = {{"taLEFT", kLeft}, {"taRIGHT", kRight}, {"taCENTER", kCentre}}})
      .property("lAutoSize", lgc(true), {.set = fm("_LAUTOSIZE", &labelSetAutoSize)})
      .property("nClrText", Value(), {.set = fm("_NCLRTEXT", &labelSetColour), .editor = "PE_Color"})
      .data("cWinClassName", str("STATIC"))
      .data("nCtlStyle", num(SS_LEFT | SS_NOTIFY))
      .inlineMethod("Create", fm("CREATE", &labelCreate))
      .inlineMethod("SetText", fm("SETTEXT", &labelSetText))
      .inlineMethod("ShortCut", fm("SHORTCUT", &labelShortCut))
      .inlineMethod("WMPaint", fm("WMPAINT", &labelWMPaint))
      .create();
}
TARVEL_CLASS_FUNCTION(TLABEL) { return FrameworkClass("TLabel", {"VLabel"}).create(); }
