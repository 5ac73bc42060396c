// TCheckBox and TGroupBox: the system's button class as a check box and as a frame with a caption.
#include "framework/app/app.h"
#include "controls.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

Value checkGet(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) return lgc(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED);
  return lgc(getBool(self, "FLCHECKED"));
}

Value checkSet(const Value& self, Args& a) {
  if (!controls::checkLogical("TCheckBox:lChecked", a[1])) return a[1];
  put(self, "FLCHECKED", a[1]);
  if (HWND h = hwndOf(self)) SendMessageA(h, BM_SETCHECK, a[1].asLogical() ? BST_CHECKED : BST_UNCHECKED, 0);
  return a[1];
}

Value checkCreate(const Value& self, Args& a) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TCheckBox:Create", get(self, "OPARENT"))) return self0(self);
  controlCreate(self);
  std::vector<Value> v{lgc(getBool(self, "FLCHECKED"))};
  Args one(v.data(), 1);
  checkSet(self, one);
  (void)a;
  return self0(self);
}

// The box's state lives in the object too, so that it can still be read once the window is gone
// (a dialog is read after its modal show has ended and its window was destroyed): a click by the
// user is noted when it happens, and whatever the window shows when it is destroyed.
void keepState(const Value& self) {
  if (HWND h = hwndOf(self)) put(self, "FLCHECKED", lgc(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED));
}

Value checkCommand(const Value& self, Args& a) {
  if (a.integer(1) != BN_CLICKED) return Value();
  keepState(self);
  return call(self, "CLICK");
}

Value checkWMDestroy(const Value& self, Args&) {
  keepState(self);
  return Value();
}

Value groupCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TGroupBox:Create", get(self, "OPARENT"))) return self0(self);
  // A frame lets the controls drawn on it show through: it takes no part in their clipping.
  put(self, "NEXSTYLE", num(WS_EX_TRANSPARENT));
  controlCreate(self);
  return self0(self);
}

// The frame paints its inside with the face colour, around the controls that lie on it.
Value groupWMEraseBkgnd(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  HDC dc = toHandle<HDC>(a[1]);
  if (!h || !dc) return Value();
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  Value parent = get(self, "OPARENT");
  if (HWND p = hwndOf(parent)) {
    HBRUSH answered = reinterpret_cast<HBRUSH>(SendMessageA(p, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    if (answered) face = answered;
  }
  for (HWND sibling = GetWindow(h, GW_HWNDFIRST); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling == h || !IsWindowVisible(sibling)) continue;
    RECT r;
    GetWindowRect(sibling, &r);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  FillRect(dc, &rc, face);
  return num(1);
}

}  // namespace
}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VCHECKBOX) {
  return FrameworkClass("VCheckBox", {"TStdControl"})
      .property("lChecked", lgc(false), {.get = fm("LCHECKED", &checkGet), .set = fm("_LCHECKED", &checkSet)})
      .property("Value", Value(), {.get = fm("VALUE", &checkGet), .set = fm("_VALUE", &checkSet)})
      .property("nWidth", num(120))
      .property("nHeight", num(20))
      .data("cWinClassName", str("BUTTON"))
      .data("nCtlStyle", num(BS_AUTOCHECKBOX | BS_NOTIFY))
      .inlineMethod("Create", fm("CREATE", &checkCreate))
      .inlineMethod("Command", fm("COMMAND", &checkCommand))
      .inlineMethod("WMDestroy", fm("WMDESTROY", &checkWMDestroy))
      .create();
}
TARVEL_CLASS_FUNCTION(TCHECKBOX) { return FrameworkClass("TCheckBox", {"VCheckBox"}).create(); }

TARVEL_CLASS_FUNCTION(VGROUPBOX) {
  return FrameworkClass("VGroupBox", {"TStdControl"})
      .property("lTabStop", lgc(false))
      .property("nWidth", num(200))
      .property("nHeight", num(100))
      .data("cWinClassName", str("BUTTON"))
      .data("nCtlStyle", num(BS_GROUPBOX))
      .inlineMethod("Create", fm("CREATE", &groupCreate))
      .inlineMethod("WMEraseBkgnd", fm("WMERASEBKGND", &groupWMEraseBkgnd))
      .create();
}
TARVEL_CLASS_FUNCTION(TGROUPBOX) { return FrameworkClass("TGroupBox", {"VGroupBox"}).create(); }
