// TRebar and TRebarBand: the system's rebar; the n-th control created inside it sits in band n.
#include "framework/app/app.h"

#include <commctrl.h>

#include "controls.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

// Appends a band to aItems and sends nothing to the window; the platform band comes into being
// when insertBand gets a control for it. rebarInsertControl calls this with no arguments, and the
// band then keeps its default text.
Value rebarAddItem(const Value& self, Args& a) {
  Value band = call(newObject("TREBARBAND"), "NEW", {self0(self)});
  if (a[1].isString()) put(band, "FCTEXT", a[1]);
  Value items = get(self, "AITEMS");
  if (!items.isArray()) {
    items = list({});
    put(self, "AITEMS", items);
  }
  items.asArray()->items.push_back(band);
  return band;
}

// The rebar's height follows its bands; the form then lays its controls out again.
void followHeight(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  RECT rc;
  GetWindowRect(h, &rc);
  // The height is asked of the rebar because bands may wrap into several rows. When the answer is
  // 0, the window's own height is stored instead, so nHeight does not collapse.
  UINT height = static_cast<UINT>(SendMessageA(h, RB_GETBARHEIGHT, 0, 0));
  put(self, "FNHEIGHT", num(height > 0 ? height : rc.bottom - rc.top));
  Value parent = get(self, "OPARENT");
  if (parent.isObject() && has(parent, "ALIGNCONTROLS")) call(parent, "ALIGNCONTROLS");
}

// index is the 0-based platform position. Nothing is inserted, and oControl stays unset, unless
// both the rebar and the control have a window.
void insertBand(const Value& self, const Value& band, const Value& control, int index) {
  HWND h = hwndOf(self), child = hwndOf(control);
  if (!h || !child) return;
  RECT rc;
  // The control's present size stands in for sizes the band leaves at 0. For a 120 by 24 control
  // and a band with default sizes, cx becomes 120, cyMinChild 24 and cxMinChild 0.
  GetWindowRect(child, &rc);
  std::string text = getText(band, "FCTEXT");
  REBARBANDINFOA info{};
  info.cbSize = sizeof info;
  // The rebar reads just the fields named in this mask, so a further field needs its flag here as
  // well.
  info.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_STYLE | RBBIM_TEXT;
  info.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS | (getBool(band, "FLBREAK") ? RBBS_BREAK : 0);
  info.lpText = text.data();
  info.hwndChild = child;
  int64_t minWidth = getInt(band, "FNMINWIDTH");
  int64_t minHeight = getInt(band, "FNMINHEIGHT");
  info.cxMinChild = static_cast<UINT>(minWidth > 0 ? minWidth : 0);
  info.cyMinChild = static_cast<UINT>(minHeight > 0 ? minHeight : rc.bottom - rc.top);
  int64_t width = getInt(band, "FNWIDTH");
  info.cx = static_cast<UINT>(width > 0 ? width : rc.right - rc.left);
  SendMessageA(h, RB_INSERTBANDA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
  put(band, "OCONTROL", control);
  followHeight(self);
}

// A child control of the rebar goes into the band of its number, made when missing.
Value rebarInsertControl(const Value& self, Args& a) {
  Value control = a[1];
  if (!control.isObject()) return Value();
  // The cast reaches the parent class's InsertControl; calling it on the rebar itself would come
  // straight back to this method. It has to run first, because the band number is taken from
  // aControls afterwards.
  call(castTo(self0(self), classOfFunction("TWINCONTROL")), "INSERTCONTROL", {control});
  Value controls = get(self, "ACONTROLS");
  // The count after the insertion is the 1-based band number: the third control gives 3, so it
  // uses items[2] and platform position 2.
  int index = controls.isArray() ? static_cast<int>(controls.asArray()->size()) : 1;
  Value items = get(self, "AITEMS");
  // Bands added beforehand with AddItem are used up first. With one band and index 3, two more are
  // made. aItems is read again each time because rebarAddItem may have stored a new array.
  while (!items.isArray() || static_cast<int>(items.asArray()->size()) < index) {
    Args none(nullptr, 0);
    rebarAddItem(self, none);
    items = get(self, "AITEMS");
  }
  insertBand(self, items.asArray()->items[static_cast<size_t>(index - 1)], control, index - 1);
  return Value();
}

// A second call, or one without a usable parent window, returns the object unchanged.
Value rebarCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TRebar:Create", get(self, "OPARENT"))) return self0(self);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  controlCreate(self);
  if (HWND h = hwndOf(self)) {
    REBARINFO info{};
    info.cbSize = sizeof info;
    SendMessageA(h, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    Value parent = get(self, "OPARENT");
    if (parent.isObject() && has(parent, "ALIGNCONTROLS")) call(parent, "ALIGNCONTROLS");
  }
  return self0(self);
}

// Stores a changed height without asking the parent for a new layout; that request belongs to
// followHeight and rebarCreate.
Value rebarWMSize(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) {
    UINT height = static_cast<UINT>(SendMessageA(h, RB_GETBARHEIGHT, 0, 0));
    if (height > 0 && static_cast<int64_t>(height) != getInt(self, "FNHEIGHT")) put(self, "FNHEIGHT", num(height));
  }
  return Value();
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// CCS_NOPARENTALIGN stops the control from moving itself to the top of its parent, so the
// framework's alignment decides its place. RBS_VARHEIGHT lets each row be as high as its own bands
// need.
TARVEL_CLASS_FUNCTION(VREBAR) {
  return FrameworkClass("VRebar", {"TWinControl"})
      .property("nAlign", num(2))
      .property("nHeight", num(30))
      .property("lTabStop", lgc(false))
      .data("cWinClassName", str(REBARCLASSNAMEA))
      .data("nCtlStyle", num(WS_CLIPCHILDREN | WS_CLIPSIBLINGS | RBS_VARHEIGHT | RBS_BANDBORDERS | CCS_NODIVIDER |
                             CCS_NOPARENTALIGN))
      .data("aItems", list({}))
      .inlineMethod("Create", fm("CREATE", &rebarCreate))
      .inlineMethod("AddItem", fm("ADDITEM", &rebarAddItem))
      .inlineMethod("InsertControl", fm("INSERTCONTROL", &rebarInsertControl))
      .inlineMethod("WMSize", fm("WMSIZE", &rebarWMSize))
      .create();
}
TARVEL_CLASS_FUNCTION(TREBAR) { return FrameworkClass("TRebar", {"VRebar"}).create(); }

// A band has no window of its own. insertBand reads these values at the moment the control goes
// in, so they have to be set before that.
TARVEL_CLASS_FUNCTION(VREBARBAND) {
  return FrameworkClass("VRebarBand", {"TComponent"})
      .property("cText", str(""))
      .property("nWidth", num(0))
      .property("nMinWidth", num(0))
      .property("nMinHeight", num(0))
      .property("lBreak", lgc(false))
      .data("oControl")
      .create();
}
TARVEL_CLASS_FUNCTION(TREBARBAND) { return FrameworkClass("TRebarBand", {"VRebarBand"}).create(); }
