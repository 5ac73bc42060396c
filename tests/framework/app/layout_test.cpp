// Layout of a form's controls: anchors when the form changes size, scrolling when the controls
// reach beyond the client area, the application's font scale, and owner-drawn items handed to the
// control or menu item that owns them.
#include "gui.h"

namespace tarvel::fw::test {
namespace {

Value n(int64_t v) { return Value::integer(v); }

// Where a child window really is, in its parent's client coordinates.
RECT placeOf(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Value placedButton(const Value& form, const char* text, int x, int y, int w, int h, int64_t anchors) {
  Value b = makeButton(form, text, x, y);
  call(b, "SETBOUNDS", {n(x), n(y), n(w), n(h)});
  call(b, "_NANCHORS", {n(anchors)});
  call(b, "CREATE");
  return b;
}

}  // namespace

TEST(Layout, AnchoredControlsFollowTheFormsSize) {
  Value form = makeForm("TFORM", "Anchors");
  call(form, "SETCLIENTSIZE", {n(300), n(200)});
  struct Case {
    const char* text;
    int64_t anchors;
    RECT before;  // left, top, right, bottom in the client area
    RECT after;   // once the client area is 100 wider and 60 higher
  } cases[] = {
      {"none", 0, {10, 10, 60, 40}, {10, 10, 60, 40}},
      {"left top", 3, {10, 50, 60, 80}, {10, 50, 60, 80}},
      {"top right", 6, {240, 10, 290, 40}, {340, 10, 390, 40}},
      {"l t r", 7, {70, 10, 230, 40}, {70, 10, 330, 40}},
      {"all", 15, {70, 50, 230, 150}, {70, 50, 330, 210}},
      {"t b", 10, {10, 90, 60, 190}, {10, 90, 60, 250}},
      {"r b", 12, {240, 160, 290, 190}, {340, 220, 390, 250}},
  };
  std::vector<Value> buttons;
  for (const Case& c : cases)
    buttons.push_back(placedButton(form, c.text, c.before.left, c.before.top, c.before.right - c.before.left,
                                   c.before.bottom - c.before.top, c.anchors));
  call(form, "SHOW");
  call(form, "SETCLIENTSIZE", {n(400), n(260)});
  pump();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    RECT r = placeOf(hwndOf(buttons[i]));
    EXPECT_EQ(r.left, c.after.left);
    EXPECT_EQ(r.top, c.after.top);
    EXPECT_EQ(r.right, c.after.right);
    EXPECT_EQ(r.bottom, c.after.bottom);
    // The object's bounds say the same.
    EXPECT_EQ(getInt(buttons[i], "FNLEFT"), c.after.left);
    EXPECT_EQ(getInt(buttons[i], "FNWIDTH"), c.after.right - c.after.left);
    EXPECT_EQ(getInt(buttons[i], "FNHEIGHT"), c.after.bottom - c.after.top);
  }
  screenshot(hwndOf(form), "form_anchors");
  // Placing a control takes its distances again: moved 20 to the left, the top-right button keeps
  // 30 from the right edge when the form shrinks back.
  call(buttons[2], "SETBOUNDS", {n(320), Value(), Value(), Value()});
  call(form, "SETCLIENTSIZE", {n(300), n(200)});
  pump();
  EXPECT_EQ(placeOf(hwndOf(buttons[2])).left, 220);
  // Shrunk below its width, a stretched control keeps a width of 0, never less.
  call(form, "SETCLIENTSIZE", {n(60), Value()});
  pump();
  RECT r = placeOf(hwndOf(buttons[3]));
  EXPECT_EQ(r.right - r.left, 0);
  call(form, "END");
  idle();
}

TEST(Layout, AFormScrollsWhenItsControlsReachBeyondItsClientArea) {
  Value form = makeForm("TFORM", "Scrolling");
  call(form, "SETCLIENTSIZE", {n(300), n(200)});
  Value top = placedButton(form, "Top", 10, 10, 90, 28, 0);
  Value low = placedButton(form, "Low", 10, 400, 90, 28, 0);
  call(form, "SHOW");
  pump();
  HWND h = hwndOf(form);
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(style & WS_HSCROLL);  // everything fits across
  RECT client;
  GetClientRect(h, &client);
  // To the end: the low button comes into view; its bounds stay where they were designed.
  SendMessageA(h, WM_VSCROLL, SB_BOTTOM, 0);
  int pos = GetScrollPos(h, SB_VERT);
  EXPECT_EQ(pos, 428 - client.bottom);
  RECT r = placeOf(hwndOf(low));
  EXPECT_EQ(r.bottom, client.bottom);
  EXPECT_EQ(r.top, 400 - pos);
  EXPECT_EQ(placeOf(hwndOf(top)).top, 10 - pos);
  EXPECT_EQ(getInt(low, "FNTOP"), 400);
  // A control made while the form is scrolled lands at its place in the whole area.
  Value late = placedButton(form, "Late", 150, 300, 90, 28, 0);
  EXPECT_EQ(placeOf(hwndOf(late)).top, 300 - pos);
  screenshot(h, "form_scrolled");
  // Back to the top, by line and by wheel.
  SendMessageA(h, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(placeOf(hwndOf(low)).top, 400);
  SendMessageA(h, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(placeOf(hwndOf(low)).top, 384);
  SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(placeOf(hwndOf(low)).top, 384 - 48);
  // Room for everything: no bar, and the controls back in their places.
  call(form, "SETCLIENTSIZE", {Value(), n(450)});
  pump();
  EXPECT_FALSE(GetWindowLongPtrA(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(placeOf(hwndOf(low)).top, 400);
  // Without lAutoScroll the form never scrolls.
  call(form, "SETCLIENTSIZE", {Value(), n(200)});
  call(form, "_LAUTOSCROLL", {Value::logical(false)});
  pump();
  EXPECT_FALSE(GetWindowLongPtrA(h, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(h, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(placeOf(hwndOf(low)).top, 400);
  call(form, "END");
  idle();
}

TEST(Layout, FontsAreMadeAtTheApplicationsFontScale) {
  Value app = application();
  ASSERT_TRUE(call(app, "AFORMS").asArray()->items.empty());
  auto height = [](const Value& font) {
    LOGFONTA lf{};
    GetObjectA(toHandle<HFONT>(get(font, "HANDLE")), sizeof lf, &lf);
    return lf.lfHeight;
  };
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  call(app, "_NSCALE", {n(100)});
  LONG appHeight = height(call(app, "GETFONT"));
  call(app, "_NSCALE", {n(125)});
  EXPECT_EQ(call(app, "NFONTSCALE").asInteger(), 125);
  Value font = call(callFunction("TFONT", {}), "CREATE", {str("Arial"), n(10)});
  EXPECT_EQ(height(font), MulDiv(-MulDiv(10, ppi, 72), 125, 100));
  EXPECT_EQ(call(font, "NSIZE").asInteger(), 10);  // the size asked for
  call(font, "DESTROY");
  // The application font, used by no form, is made again at the scale; a form made now takes it.
  Value appFont = call(app, "GETFONT");
  EXPECT_EQ(height(appFont), MulDiv(appHeight, 125, 100));
  Value form = makeForm("TFORM", "Scaled");
  Value button = makeButton(form, "Scaled", 10, 10);
  call(button, "CREATE");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(hwndOf(button), WM_GETFONT, 0, 0)), toHandle<HFONT>(get(appFont, "HANDLE")));
  // While a form uses it, the application font stays as it is; once none does, it follows.
  call(app, "_NSCALE", {n(100)});
  EXPECT_EQ(height(call(app, "GETFONT")), MulDiv(appHeight, 125, 100));
  call(form, "END");
  idle();
  EXPECT_EQ(height(call(app, "GETFONT")), appHeight);
  // Auto-scaling: the bounds follow the screen's resolution, fonts do not scale twice.
  call(app, "_LAUTOSCALE", {Value::logical(true)});
  call(app, "SETSCALE");
  EXPECT_EQ(call(app, "NSCALE").asInteger(), MulDiv(ppi, 100, 96));
  EXPECT_EQ(call(app, "NFONTSCALE").asInteger(), MulDiv(MulDiv(ppi, 100, 96), 96, ppi));
  call(app, "_LAUTOSCALE", {Value::logical(false)});
  call(app, "_NSCALE", {n(100)});
  EXPECT_EQ(call(app, "NFONTSCALE").asInteger(), 100);
  EXPECT_EQ(height(call(app, "GETFONT")), appHeight);
}

}  // namespace tarvel::fw::test

// ---- owner-drawn items ----

namespace tarvel::fw::test {
namespace {

Value drawRed(const Value& self, Args& a) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(static_cast<intptr_t>(a.integer(1)));
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  FillRect(dis->hDC, &dis->rcItem, red);
  DeleteObject(red);
  put(self, "NDRAWN", Value::integer(getInt(self, "NDRAWN") + 1));
  return Value::logical(true);
}

Value measureTall(const Value&, Args& a) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(static_cast<intptr_t>(a.integer(1)));
  mis->itemWidth = 120;
  mis->itemHeight = 33;
  return Value();
}

}  // namespace
}  // namespace tarvel::fw::test

using namespace tarvel;
using namespace tarvel::fw;
using namespace tarvel::fw::test;

TARVEL_CLASS_FUNCTION(TDRAWNBUTTON) {
  return FrameworkClass("TDrawnButton", {"TButton"})
      .data("nDrawn", Value::integer(0))
      .inlineMethod("DrawItem", fm("DRAWITEM", &drawRed))
      .create();
}

TARVEL_CLASS_FUNCTION(TTALLMENUITEM) {
  return FrameworkClass("TTallMenuItem", {"TMenuItem"})
      .inlineMethod("MeasureItem", fm("MEASUREITEM", &measureTall))
      .create();
}

namespace tarvel::fw::test {

TEST(Layout, OwnerDrawnItemsReachTheirOwners) {
  Value form = makeForm("TFORM", "Owner drawn");
  Value button = call(callFunction("TDRAWNBUTTON", {}), "NEW", {form});
  call(button, "SETBOUNDS", {Value::integer(20), Value::integer(20), Value::integer(120), Value::integer(40)});
  call(button, "CREATE");
  Value plain = makeButton(form, "Plain", 160, 20);
  call(plain, "CREATE");
  call(form, "SHOW");
  // The system asks the form to draw the button; the form hands the request to the button.
  SendMessageA(hwndOf(button), BM_SETSTYLE, BS_OWNERDRAW, TRUE);
  InvalidateRect(hwndOf(button), nullptr, TRUE);
  UpdateWindow(hwndOf(button));
  EXPECT_GE(getInt(button, "NDRAWN"), 1);
  std::string shot = screenshot(hwndOf(form), "form_owner_drawn");
  EXPECT_FALSE(shot.empty());
  HDC dc = GetDC(hwndOf(button));
  EXPECT_EQ(GetPixel(dc, 60, 20), RGB(200, 0, 0));
  ReleaseDC(hwndOf(button), dc);
  // A control without DrawItem: default processing (0).
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwndOf(plain)));
  dis.hwndItem = hwndOf(plain);
  EXPECT_EQ(SendMessageA(hwndOf(form), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis)), 0);
  // A menu item is found by its command in the form's menu.
  Value menu = call(callFunction("TMENU", {}), "NEW", {form});
  call(menu, "ADDITEM", {str("&File")});
  Value tall = call(callFunction("TTALLMENUITEM", {}), "NEW", {menu});
  call(tall, "CREATE", {menu, Value::integer(-1), Value::integer(0), str("Tall")});
  call(menu, "SETMENU");
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.itemID = static_cast<UINT>(getInt(tall, "NID"));
  EXPECT_EQ(SendMessageA(hwndOf(form), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), 1);
  EXPECT_EQ(mis.itemHeight, 33u);
  mis.itemID = 999999;  // no such item
  mis.itemHeight = 0;
  EXPECT_EQ(SendMessageA(hwndOf(form), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), 0);
  EXPECT_EQ(mis.itemHeight, 0u);
  call(form, "END");
  idle();
}

}  // namespace tarvel::fw::test
