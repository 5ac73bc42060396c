// TStatusBar and TStatusPanel: the system's status bar, with panels that share the bar's width.
//
// Panels of resize style "automatic" (1) share what the fixed panels leave of the form's width;
// the platform control gets every panel's right edge. The first status bar of a form is the
// form's message bar: while a menu is open it shows the highlighted item's hint in simple mode.
#include "framework/app/app.h"

#include <commctrl.h>

#include "controls.h"
#include "imagelist.h"

namespace tarvel::fw {
namespace {

Value self0(const Value& self) { return self.deref(); }

// Returns a copy of the list, so a loop over it is not disturbed when aItems grows meanwhile. The
// panels themselves are shared with aItems.
std::vector<Value> panelsOf(const Value& bar) {
  Value items = get(bar, "AITEMS");
  return items.isArray() ? items.asArray()->items : std::vector<Value>();
}

// A panel is found by identity, not by equal content, and its 0-based place is its part number in
// the platform control. The result is -1 while it is not in aItems, and the show functions then do
// nothing.
int panelIndex(const Value& panel) {
  Value bar = get(panel, "OPARENT");
  auto panels = panelsOf(bar);
  for (size_t i = 0; i < panels.size(); ++i)
    if (panels[i].sameReference(panel.deref())) return static_cast<int>(i);
  return -1;
}

// The text as the platform control wants it: one tab centres it, two put it on the right.
std::string panelText(const Value& panel) {
  std::string text = getText(panel, "FCTEXT");
  int64_t align = getInt(panel, "FNALIGNMENT");
  if (align == 6) return "\t" + text;
  if (align == 2) return "\t\t" + text;
  return text;
}

void showPanelText(const Value& panel) {
  Value bar = get(panel, "OPARENT");
  HWND h = hwndOf(bar);
  int index = panelIndex(panel);
  if (!h || index < 0) return;
  std::string text = panelText(panel);
  // The low byte of the parameter carries the part number and the bits above it the drawing style,
  // so the two can be joined with an or.
  WPARAM flags = static_cast<WPARAM>(index) | static_cast<WPARAM>(getInt(panel, "FNBORDERSTYLE"));
  if (getBool(panel, "FLOWNERDRAW")) flags |= SBT_OWNERDRAW;
  SendMessageA(h, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

void showPanelIcon(const Value& panel) {
  Value bar = get(panel, "OPARENT");
  HWND h = hwndOf(bar);
  int index = panelIndex(panel);
  if (!h || index < 0) return;
  // ImageList_GetIcon makes a new icon that the caller must destroy. The panel keeps it in hIcon,
  // and the former one is destroyed after the bar has received its successor, so the bar does not
  // hold a destroyed icon.
  HICON old = toHandle<HICON>(get(panel, "HICON"));
  HICON icon = nullptr;
  int64_t image = getInt(panel, "FNIMAGE");
  Value list = get(bar, "FOIMAGELIST");
  if (image > 0 && list.isObject()) {
    HIMAGELIST himl = toHandle<HIMAGELIST>(get(list, "HANDLE"));
    // nImage is 1-based and the image list 0-based: nImage 1 fetches image 0. With nImage 0, icon
    // stays null and the message clears the panel's icon.
    if (himl) icon = ImageList_GetIcon(himl, static_cast<int>(image - 1), ILD_NORMAL);
  }
  SendMessageA(h, SB_SETICON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(icon));
  put(panel, "HICON", handleValue(icon));
  if (old) DestroyIcon(old);
}

// The panels' right edges: fixed panels keep their widths, automatic ones share the rest.
Value barUpdateParts(const Value& self, Args&) {
  HWND h = hwndOf(self);
  auto panels = panelsOf(self);
  // Besides sparing the work, the test for an empty list protects edges.back() below.
  if (!h || panels.empty()) return Value();
  Value form = controlFormOf(self);
  int64_t total = 0;
  // The form's outer width is the measure; the bar's own client width replaces it when no form
  // window is found.
  if (HWND f = hwndOf(form)) {
    RECT rc;
    GetWindowRect(f, &rc);
    total = rc.right - rc.left;
  } else {
    RECT rc;
    GetClientRect(h, &rc);
    total = rc.right;
  }
  int64_t fixed = 0, automatic = 0;
  for (const Value& p : panels) {
    if (getInt(p, "FNRESIZESTYLE") == 1) ++automatic;
    else fixed += getInt(p, "FNWIDTH", 100);
  }
  if (automatic > 0) {
    // With a total of 640, fixed panels of 100 and 150 and two automatic ones, each automatic
    // panel gets (640 - 250) / 2 = 195.
    int64_t share = (total - fixed) / automatic;
    // A share not above nMinWidth leaves the panel's present width in place. The field is written
    // directly, because the nWidth setter would call this function again.
    for (const Value& p : panels)
      if (getInt(p, "FNRESIZESTYLE") == 1 && share > getInt(p, "FNMINWIDTH")) put(p, "FNWIDTH", num(share));
  }
  std::vector<int> edges;
  int64_t right = 0;
  for (const Value& p : panels) {
    // The platform wants positions, not widths: panels of 100, 195 and 150 give the edges 100, 295
    // and 445.
    right += getInt(p, "FNWIDTH", 100);
    edges.push_back(static_cast<int>(right));
  }
  // -1 lets the last part run to the end of the bar, whatever its nWidth says.
  if (getBool(self, "FLFULLSIZE", true)) edges.back() = -1;
  SendMessageA(h, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  // The texts are sent again after each division, since parts may have been added that have no
  // text yet.
  for (const Value& p : panels) showPanelText(p);
  return Value();
}

Value barAddItem(const Value& self, Args& a) {
  Value panel = call(newObject("TSTATUSPANEL"), "NEW", {self0(self)});
  // The order of this table is the order of AddItem's arguments: a[1] is the text, a[2] the width
  // and a[10] the resize style. An omitted argument leaves the panel's default.
  const char* fields[] = {"FCTEXT", "FNWIDTH", "FCTOOLTIP", "FNIMAGE", "FNALIGNMENT", "FNBORDERSTYLE",
                          "FNMINWIDTH", "FLOWNERDRAW", "FNTYPE", "FNRESIZESTYLE"};
  for (int i = 0; i < 10; ++i)
    if (!a[i + 1].isNil()) put(panel, fields[i], a[i + 1]);
  if (!get(panel, "FCTEXT").isString()) put(panel, "FCTEXT", str(controls::textOf(a[1])));
  Value items = get(self, "AITEMS");
  if (!items.isArray()) {
    items = list({});
    put(self, "AITEMS", items);
  }
  // The panel must be in aItems before the two calls below, because panelIndex looks it up there.
  items.asArray()->items.push_back(panel);
  Args none(nullptr, 0);
  barUpdateParts(self, none);
  showPanelIcon(panel);
  return panel;
}

Value barImageList(const Value& self, Args&) { return controls::lazyImageList(self, "FOIMAGELIST", self0(self)); }

Value barCreate(const Value& self, Args& a) {
  if (getBool(self, "LCREATED")) return self0(self);
  if (!controls::checkParentWindow("TStatusBar:Create", get(self, "OPARENT"))) return self0(self);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  controlCreate(self);
  HWND h = hwndOf(self);
  if (!h) return self0(self);
  // The image list is created before the icons are shown, as showPanelIcon takes its handle.
  // Panels added before Create get their parts, texts and icons here.
  Value list = barImageList(self, a);
  call(list, "CREATE");
  Value form = controlFormOf(self);
  // An existing message bar is kept, so a second status bar on the form does not take over the
  // menu hints.
  if (form.isObject() && !get(form, "OMSGBAR").isObject()) put(form, "OMSGBAR", self0(self));
  barUpdateParts(self, a);
  for (const Value& p : panelsOf(self)) showPanelIcon(p);
  if (getBool(self, "FLSIMPLE")) SendMessageA(h, SB_SIMPLE, TRUE, 0);
  Value parent = get(self, "OPARENT");
  if (has(parent, "ALIGNCONTROLS")) call(parent, "ALIGNCONTROLS");
  return self0(self);
}

// The width to share out has changed, so the automatic panels are measured anew.
Value barWMSize(const Value& self, Args& a) {
  barUpdateParts(self, a);
  return Value();
}

Value barSetSimple(const Value& self, Args& a) {
  if (!controls::checkLogical("TStatusBar:lSimple", a[1])) return a[1];
  put(self, "FLSIMPLE", a[1]);
  if (HWND h = hwndOf(self)) {
    SendMessageA(h, SB_SIMPLE, a[1].asLogical(), 0);
    // Simple mode has a text of its own beside the panels, so it is sent when the mode is switched
    // on. Switching it off needs no text, as the panels kept theirs.
    if (a[1].asLogical()) {
      std::string text = getText(self, "FCTEXT");
      SendMessageA(h, SB_SETTEXTA, SB_SIMPLEID | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  return a[1];
}

Value barGetText(const Value& self, Args&) { return get(self, "FCTEXT"); }

Value barSetText(const Value& self, Args& a) {
  if (!controls::checkText("TStatusBar:cText", a[1])) return a[1];
  put(self, "FCTEXT", a[1]);
  HWND h = hwndOf(self);
  // Outside simple mode the text is just stored; barSetSimple sends it once the mode is turned on.
  if (h && getBool(self, "FLSIMPLE")) {
    std::string text(a[1].asString());
    SendMessageA(h, SB_SETTEXTA, SB_SIMPLEID | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return a[1];
}

// MenuHint( cText ): the form's menu shows a hint (simple mode with the text, the previous text
// and mode kept); MenuHint() with no text when the menu closed brings them back.
Value barMenuHint(const Value& self, Args& a) {
  std::vector<Value> v(1);
  // The argument list refers to v's storage, so changing v[0] changes what the next setter
  // receives.
  Args one(v.data(), 1);
  if (a[1].isString()) {
    // The state is saved for the first hint alone. With "Ready" outside simple mode and the hints
    // "Open" and "Save" in turn, aSaved keeps "Ready" and .F.; saving again would put "Open" in
    // its place.
    if (!get(self, "ASAVED").isArray()) put(self, "ASAVED", list({get(self, "FCTEXT"), lgc(getBool(self, "FLSIMPLE"))}));
    v[0] = a[1];
    barSetText(self, one);
    v[0] = lgc(true);
    barSetSimple(self, one);
  } else {
    Value saved = get(self, "ASAVED");
    if (saved.isArray() && saved.asArray()->size() == 2) {
      // A saved text that is not a string becomes empty, since barSetText refuses other types and
      // would leave the hint standing.
      v[0] = saved.asArray()->items[0].isString() ? saved.asArray()->items[0] : str("");
      barSetText(self, one);
      v[0] = saved.asArray()->items[1];
      barSetSimple(self, one);
    }
    // Cleared so that the next menu saves the state of that moment; it also makes a repeated call
    // without text harmless.
    put(self, "ASAVED", Value());
  }
  return Value();
}

Value barDestroyPanels(const Value& self, Args&) {
  for (const Value& p : panelsOf(self)) {
    if (HICON icon = toHandle<HICON>(get(p, "HICON"))) DestroyIcon(icon);
    // hIcon goes back to 0 so that a later showPanelIcon does not destroy the same icon twice.
    put(p, "HICON", num(0));
  }
  Value list = get(self, "FOIMAGELIST");
  if (list.isObject()) call(list, "DESTROY");
  return Value();
}

// ---- panels ----

Value panelSetText(const Value& self, Args& a) {
  if (!controls::checkText("TStatusPanel:cText", a[1])) return a[1];
  put(self, "FCTEXT", a[1]);
  showPanelText(self);
  return a[1];
}

// The new width moves the edges of the panels after it, so the whole bar is divided again. An
// automatic panel may have this width replaced by its share at once.
Value panelSetWidth(const Value& self, Args& a) {
  if (!controls::checkNumber("TStatusPanel:nWidth", a[1])) return a[1];
  put(self, "FNWIDTH", a[1]);
  Value bar = get(self, "OPARENT");
  Args none(nullptr, 0);
  if (bar.isObject()) barUpdateParts(bar, none);
  return a[1];
}

Value panelSetImage(const Value& self, Args& a) {
  if (!controls::checkNumber("TStatusPanel:nImage", a[1])) return a[1];
  // The same number is skipped when an icon is already there. While hIcon is 0 the panel tries
  // again, which covers an image set before the bar or its image list was ready.
  if (getInt(self, "FNIMAGE") != a[1].asInteger() || !get(self, "HICON").isNumeric() || getInt(self, "HICON") == 0) {
    put(self, "FNIMAGE", a[1]);
    showPanelIcon(self);
  }
  return a[1];
}

}  // namespace

// The form's menu hint reaches its message bar through here (see form.cpp's WMMenuSelect).
Value statusBarMenuHint(const Value& bar, const Value& text) {
  std::vector<Value> v{text};
  Args a(v.data(), 1);
  return barMenuHint(bar, a);
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// The two CCS styles keep the control from placing and sizing itself at the bottom of its parent,
// which leaves both to the framework. WMDestroy releases the icons and the image list along with
// the window.
TARVEL_CLASS_FUNCTION(VSTATUSBAR) {
  return FrameworkClass("VStatusBar", {"TStdControl"})
      .property("nAlign", num(4))
      .property("nHeight", num(22))
      .property("lTabStop", lgc(false))
      .property("lSimple", lgc(false), {.set = fm("_LSIMPLE", &barSetSimple)})
      .property("cText", str(""), {.get = fm("CTEXT", &barGetText), .set = fm("_CTEXT", &barSetText)})
      .property("lFullSize", lgc(true))
      .property("oImageList", Value(), {.type = "TImageList", .get = fm("OIMAGELIST", &barImageList)})
      .data("cWinClassName", str(STATUSCLASSNAMEA))
      .data("nCtlStyle", num(SBARS_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE))
      .data("aItems", list({}))
      .data("aSaved")
      .inlineMethod("Create", fm("CREATE", &barCreate))
      .inlineMethod("AddItem", fm("ADDITEM", &barAddItem))
      .inlineMethod("UpdateParts", fm("UPDATEPARTS", &barUpdateParts))
      .inlineMethod("MenuHint", fm("MENUHINT", &barMenuHint))
      .inlineMethod("WMSize", fm("WMSIZE", &barWMSize))
      .inlineMethod("WMDestroy", fm("WMDESTROY", &barDestroyPanels))
      .create();
}
TARVEL_CLASS_FUNCTION(TSTATUSBAR) { return FrameworkClass("TStatusBar", {"VStatusBar"}).create(); }

// The setters of cText, nWidth and nImage pass changes on to the bar at once. The other properties
// are read when the bar next sends the text or divides its width.
TARVEL_CLASS_FUNCTION(VSTATUSPANEL) {
  return FrameworkClass("VStatusPanel", {"TComponent"})
      .property("cText", str(""), {.set = fm("_CTEXT", &panelSetText)})
      .property("nWidth", num(100), {.set = fm("_NWIDTH", &panelSetWidth)})
      .property("cTooltip", str(""))
      .property("nImage", num(0), {.set = fm("_NIMAGE", &panelSetImage)})
      .property("nAlignment", num(0), {.values = {{"taLEFT", 0}, {"taRIGHT", 2}, {"taCENTER", 6}}})
      .property("nBorderStyle", num(0))
      .property("nMinWidth", num(0))
      .property("lOwnerDraw", lgc(false))
      .property("nType", num(0))
      .property("nResizeStyle", num(0), {.values = {{"rsNONE", 0}, {"rsAUTOMATIC", 1}}})
      .data("hIcon", num(0))
      .create();
}
TARVEL_CLASS_FUNCTION(TSTATUSPANEL) { return FrameworkClass("TStatusPanel", {"VStatusPanel"}).create(); }
