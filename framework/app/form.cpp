// Forms: top-level windows with their controls, the modal loop, closing, keyboard handling at form
// level, centring, icons, size limits and the saved placement; MDI frames and children.
#include <cstdio>

#include "framework/app/app.h"

#include <shellapi.h>

namespace tarvel::fw {

void declareControlMembers(FrameworkClass& c);
Value controlFormOf(const Value& self);
Value controlUpdateBounds(const Value& self);
Value controlSetClientSize(const Value& self, Value w, Value h);
Value controlWMNCDestroy(const Value& self);
Value controlShow(const Value& self, const Value& mode);
Value controlEnable(const Value& self, bool on);
Value containerWMCommand(const Value& self, Args& a);

namespace {

// 2147483648 as a positive 64-bit number. It doesn't fit an int, so formCreate turns it into
// CW_USEDEFAULT and formScale leaves it alone.
constexpr int64_t kUseDefault = 2147483648LL;

Value self0(const Value& self) { return self.deref(); }
// Compares identity, not content, after following references. Two Nils are not the same, so a
// missing object never matches another missing one.
bool same(const Value& a, const Value& b) {
  return a.deref().isObject() && b.deref().isObject() && a.deref().asObject() == b.deref().asObject();
}
bool isApplication(const Value& v) { return same(v, application()); }

// ---- a modal show that keeps its window for the next one ----
//
// The step window is shown modally before every statement and hides at every answer; under a busy
// display, hiding and showing again costs far more than the statement. A modal show asked to keep
// its window ends, when the form closes by hiding, with the window still on screen and the forms it
// disabled still disabled: the form is "parked". Its next modal show takes the window back as it
// stands. Anything else finishes the hide first: a message posted to the window as the show ends,
// which any message loop reaches before it handles what came after, and every path of the
// framework that shows another modal window, ends the form or ends the program.

struct Parked {
  Value form;
  // Null means that nothing is parked; isParked and finishParkedForm rely on it.
  HWND window = nullptr;
  std::vector<Value> disabled;  // the forms the modal show disabled
  bool enableOwner = false;     // the close enables the previous window or the parent, as it hides
  WPARAM ticket = 0;            // of the posted message that finishes this parking
};
// Room for a single parked form. showModal finishes an older parking before it stores a new one.
Parked g_parked;

// One record for each running showModal, living on that call's stack. formWMClose writes the
// outcome of the close here, and showModal reads it after its loop has ended.
struct ModalShow {
  HWND window;
  bool keep;
  bool parking;  // its form closed by hiding; the loop ends and the hide waits
  bool enableOwner;
};
ModalShow* g_modal = nullptr;  // the innermost modal show
// Raised for each parking, so a finishing message still in the queue can be told from the one that
// belongs to the current parking.
WPARAM g_tickets = 0;

// Registered by name once and then reused. Windows gives a registered message a number outside the
// ranges for control and private messages, so it can't be mistaken for one of those.
UINT finishHideMessage() {
  static const UINT message = RegisterWindowMessageA("Tarvel.FinishHide");
  return message;
}

// What the close put off: the previous window or the parent enabled, the window hidden, then the
// forms the modal show disabled enabled again, in the order an unparked close does them.
void finishHide(Parked p, bool hide) {
  const Value& self = p.form;
  // The owner is enabled before the form hides. If the active window hid while its owner was still
  // disabled, Windows would activate some other window.
  if (p.enableOwner) {
    Value prev = get(self, "OPREVWND");
    Value parent = get(self, "OPARENT");
    if (prev.isObject() && hwndOf(prev) && IsWindow(hwndOf(prev))) {
      EnableWindow(hwndOf(prev), TRUE);
      SetFocus(hwndOf(prev));
      // Cleared because formWMActivate records a previous window only while this is empty. Left
      // filled, the next show would return to an outdated window.
      put(self, "OPREVWND", Value());
    } else if (parent.isObject() && !isApplication(parent) && has(parent, "CREATEFORM") && hwndOf(parent)) {
      EnableWindow(hwndOf(parent), TRUE);
    }
  }
  if (hide) call(self, "HIDE");
  // A form may have lost its window since it was disabled, so each is checked first.
  for (const Value& f : p.disabled)
    if (hwndOf(f)) controlEnable(f, true);
}

// The null test matters: with nothing parked, g_parked.window is null too and would match a form
// without a window.
bool isParked(HWND h) { return h && g_parked.window == h; }

// Takes the parking away without finishing it: the next modal show of the form goes on from it.
Parked unpark() {
  // Moving the struct empties the vector but leaves a plain handle in place, so g_parked is reset
  // explicitly. Otherwise isParked would go on answering true.
  Parked p = std::move(g_parked);
  g_parked = Parked{};
  return p;
}

// Indexed by the border style number, 0 to 6, so the order must follow the bsXXX values in VFORM.
const char* const kStyleClassNames[] = {"TFormNone", "TFormSingle", "TForm", "TDialog", "TToolWindow", "TSizeToolWin", "TSplash"};

// Translates the border style into window, extended and class styles. Without a number it applies
// the stored style again, which is how formCreate uses it. The window style is built from scratch,
// so changes made to NCTLSTYLE earlier are lost and flags have to be applied afterwards.
Value setBorderStyle(const Value& self, Args& a) {
  int64_t style = a[1].isNumeric() ? a[1].asInteger() : getInt(self, "FNBORDERSTYLE", 2);
  put(self, "FNBORDERSTYLE", num(style));
  DWORD reset = WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
  DWORD ws = reset, ex = 0;
  int64_t classStyle = getInt(self, "NCLASSSTYLE", 3);
  switch (style) {
    case 0: ws = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; break;
    case 1: break;
    case 3:
      ws = WS_BORDER | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME;
      ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      classStyle = CS_SAVEBITS;
      break;
    case 4: ex = WS_EX_TOOLWINDOW; break;
    case 5: ws |= WS_THICKFRAME; ex = WS_EX_TOOLWINDOW; break;
    case 6: {
      ws = WS_POPUP | WS_CLIPCHILDREN | WS_DLGFRAME;
      ex = WS_EX_TOPMOST;
      Value app = application();
      Value ver = app.isObject() ? call(app, "NWINVER") : Value();
      if (ver.isNumeric() && ver.asDouble() > 5) classStyle = 0x00020000;
      break;
    }
    // Any number outside the listed cases gets the sizeable border. Setting style to 2 also keeps
    // the index into kStyleClassNames in range.
    default: ws |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; style = 2; break;
  }
  put(self, "NCTLSTYLE", num(ws));
  put(self, "NEXSTYLE", num(ex));
  put(self, "NCLASSSTYLE", num(classStyle));
  std::string cls = getText(self, "CLASSNAME");
  // Only a class name from the framework's own list is exchanged for the one of the new style. A
  // class name the program chose for itself stays.
  for (const char* n : kStyleClassNames)
    if (_stricmp(cls.c_str(), n) == 0) {
      put(self, "CLASSNAME", str(kStyleClassNames[style]));
      break;
    }
  if (HWND h = hwndOf(self)) {
    // An existing window keeps its WS_VISIBLE bit, which the computed style doesn't contain.
    // Windows caches the frame, so SWP_FRAMECHANGED is needed for the new border to take effect.
    SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(ws | (GetWindowLongPtrA(h, GWL_STYLE) & WS_VISIBLE)));
    SetWindowLongPtrA(h, GWL_EXSTYLE, static_cast<LONG_PTR>(ex));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }
  return num(style);
}

// Multiplies the stored position and sizes by a percentage, the application's unless one is given:
// a width of 600 at 125 becomes 750. Each call scales what is there, so two calls compound;
// formCreate uses LSCALED to do it once.
Value formScale(const Value& self, Args& a) {
  int64_t scale = a[1].isNumeric() ? a[1].asInteger() : 100;
  if (!a[1].isNumeric()) {
    Value app = application();
    if (app.isObject()) scale = getInt(app, "FNSCALE", 100);
  }
  if (scale == 100) return Value();
  for (const char* f : {"FNLEFT", "FNTOP", "FNWIDTH", "FNHEIGHT", "FNCLIENTWIDTH", "FNCLIENTHEIGHT"}) {
    Value v = get(self, f);
    // The use-default position and size stay what they are: the system chooses them.
    if (v.isNumeric() && v.asInteger() != kUseDefault)
      put(self, f, num(MulDiv(static_cast<int>(v.asInteger()), static_cast<int>(scale), 100)));
  }
  return Value();
}

HICON iconHandle(const Value& icon) { return icon.isObject() ? toHandle<HICON>(get(icon, "HANDLE")) : nullptr; }

// With FLPARENTICON set, the parent is asked first, and a parent form does the same in turn, so an
// icon set on an outer form reaches the inner ones. The form's own icon is used when the parent
// has none.
Value formGetIcon(const Value& self, Args&) {
  Value parent = get(self, "OPARENT");
  if (getBool(self, "FLPARENTICON", true) && parent.isObject() && has(parent, "GETICON")) {
    Value icon = call(parent, "GETICON");
    if (icon.isObject()) return icon;
  }
  return get(self, "FOICON");
}

// Takes an icon object, something TICON can create one from, or Nil to remove the icon. The form
// owns its icon: the old one is destroyed when replaced, except when the same object is set again.
Value formSetIcon(const Value& self, Args& a) {
  if (a[2].isLogical()) put(self, "FLPARENTICON", a[2]);
  Value previous = get(self, "FOICON");
  Value icon = a[1];
  if (previous.isObject() && !same(previous, icon)) call(previous, "DESTROY");
  put(self, "FOICON", Value());
  if (!icon.isNil()) {
    if (!icon.isObject()) icon = send(callFunction("TICON", {}), "CREATE", {icon});
    put(self, "FOICON", icon);
    // An icon of its own turns off the parent's, which formGetIcon would otherwise prefer.
    put(self, "FLPARENTICON", lgc(false));
  }
  if (HWND h = hwndOf(self)) {
    Args none(nullptr, 0);
    // The window is sent the icon in effect, which can be the parent's, and not simply the one
    // just stored.
    Value use = formGetIcon(self, none);
    SendMessageA(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconHandle(use)));
  }
  return a[1];
}

// Hands on exactly one argument, so assigning the property can't reach the optional second
// argument of SetIcon.
Value formSetIconProperty(const Value& self, Args& a) {
  std::vector<Value> v{a[1]};
  Args inner(v.data(), 1);
  formSetIcon(self, inner);
  return a[1];
}

Value formSetParentIcon(const Value& self, Args& a) {
  std::vector<Value> v{get(self, "FOICON"), a[1]};
  Args inner(v.data(), 2);
  formSetIcon(self, inner);
  return a[1];
}

// Centres at once only if the window exists. Otherwise the flag waits for formShow.
Value formSetCentered(const Value& self, Args& a) {
  put(self, "FLCENTERED", a[1]);
  if (a[1].isLogical() && a[1].asLogical())
    if (HWND h = hwndOf(self)) centerWindow(h, nullptr);
  return a[1];
}

Value formSetBorderStyleProperty(const Value& self, Args& a) {
  setBorderStyle(self, a);
  return a[1];
}

// Makes the window from the form's properties and calls nothing twice: a form already created is
// returned as it is. The order is parent, styles, class registration, scaling, window, client
// size, icon, and OnCreate last, when the handle and bounds are in place.
Value formCreate(const Value& self, Args& a) {
  if (getBool(self, "LCREATED")) return self0(self);
  Value app = application();
  Value parent = a[1];
  // The parent is looked for in turn in the argument, the value New stored, the active window's
  // form object and the application, so OPARENT is an object whenever one of these is.
  if (!parent.isObject()) parent = get(self, "OPARENT");
  if (!parent.isObject()) parent = controlFromHandle(GetActiveWindow());
  if (!parent.isObject()) parent = app;
  put(self, "OPARENT", parent);
  if (!get(self, "OBRUSH").isObject() && !get(self, "FNCLRPANE").isNil()) {
    // A brush of the pane colour, when the program asked for one.
    Class* brushClass = classOfFunction("TBRUSH");
    if (brushClass) put(self, "OBRUSH", send(callFunction("TBRUSH", {}), "CREATE", {get(self, "FNCLRPANE")}));
  }
  put(self, "OFORM", self0(self));
  int64_t type = getInt(self, "FNFORMTYPE");
  // A modal form can't be an MDI child, so it is made an ordinary window instead.
  if (getBool(self, "FLMODAL") && type == 2) {
    type = 0;
    put(self, "FNFORMTYPE", num(0));
  }
  Args none(nullptr, 0);
  // Must come before the box flags below: it rebuilds NCTLSTYLE and NEXSTYLE completely and would
  // undo them.
  setBorderStyle(self, none);
  DWORD ws = static_cast<DWORD>(getInt(self, "NCTLSTYLE"));
  DWORD ex = static_cast<DWORD>(getInt(self, "NEXSTYLE"));
  if (!getBool(self, "FLSYSMENU", true)) ws &= ~WS_SYSMENU;
  if (!getBool(self, "FLMINIMIZEBOX", true)) ws &= ~WS_MINIMIZEBOX;
  if (!getBool(self, "FLMAXIMIZEBOX", true)) ws &= ~WS_MAXIMIZEBOX;
  if (getBool(self, "FLHELPICON")) ex |= WS_EX_CONTEXTHELP;
  if (type == 2) {
    ex |= WS_EX_MDICHILD;
  } else if ((app.isObject() && !get(app, "FOMAINFORM").isObject()) || getBool(self, "FLAPPWINDOW")) {
    ex |= WS_EX_APPWINDOW;
  }
  ex |= WS_EX_CONTROLPARENT;
  put(self, "NCTLSTYLE", num(ws));
  put(self, "NEXSTYLE", num(ex));
  // The window class must be registered before CreateWindowExA uses it. OnBeforeCreate runs after
  // the styles are stored but before the window is made.
  call(self, "REGISTER");
  fire(self, "OnBeforeCreate");
  call(self, "LINK", {lgc(type == 2)});
  HWND parentWnd = nullptr;
  // The application object has no window to be a parent, so such a form has no parent window. An
  // MDI child is placed in the parent's MDI client window, not in the frame itself.
  if (parent.isObject() && !isApplication(parent)) {
    Value client = get(parent, "OMDICLIENT");
    if (type == 2 && client.isObject()) {
      parentWnd = hwndOf(client);
      put(self, "OMDICLIENT", client);
    } else {
      parentWnd = hwndOf(parent);
    }
  }
  // The design bounds are scaled once: a form whose window is made again (after End, or after a
  // failed creation) keeps the size it has instead of growing by the scale each time.
  if (!getBool(self, "LSCALED")) {
    Value scale = app.isObject() ? get(app, "FNSCALE") : Value();
    Args scaleArgs(&scale, 1);
    formScale(self, scaleArgs);
    put(self, "LSCALED", lgc(true));
  }
  // Read after scaling and held here, because they can be applied only when the window exists.
  // CreateWindowExA takes outer sizes, frame included.
  Value clientW = get(self, "FNCLIENTWIDTH"), clientH = get(self, "FNCLIENTHEIGHT");
  auto coord = [&](const char* f) {
    int64_t v = getInt(self, f, kUseDefault);
    return v == kUseDefault ? CW_USEDEFAULT : static_cast<int>(v);
  };
  std::string cls = getText(self, "CLASSNAME"), text = getText(self, "FCTEXT");
  HWND h = CreateWindowExA(ex, cls.c_str(), text.c_str(), ws, coord("FNLEFT"), coord("FNTOP"), coord("FNWIDTH"),
                           coord("FNHEIGHT"), parentWnd, nullptr, moduleInstance(), nullptr);
  settle();
  if (h) {
    put(self, "HANDLE", handleValue(h));
    // Set only on success, so a failed creation can be tried again.
    put(self, "LCREATED", lgc(true));
    if ((ws & WS_CHILD) && parent.isObject() && has(parent, "INSERTCONTROL")) call(parent, "INSERTCONTROL", {self0(self)});
    call(self, "SETFONT");
    controlUpdateBounds(self);
    // Width and height are applied separately, each only when it is positive. A form that gives
    // just a client height keeps its outer width.
    if (clientW.isNumeric() && clientW.asInteger() > 0) controlSetClientSize(self, clientW, Value());
    if (clientH.isNumeric() && clientH.asInteger() > 0) controlSetClientSize(self, Value(), clientH);
    Value icon = formGetIcon(self, none);
    if (icon.isObject()) SendMessageA(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconHandle(icon)));
    // Taking Close out of the system menu also disables the close button in the title bar.
    if (!getBool(self, "FLCLOSEBOX", true)) {
      HMENU sys = GetSystemMenu(h, FALSE);
      int n = GetMenuItemCount(sys);
      for (int i = 0; i < n; ++i)
        if (GetMenuItemID(sys, i) == SC_CLOSE) {
          DeleteMenu(sys, static_cast<UINT>(i), MF_BYPOSITION);
          // The item before Close goes too when it is the separator, which would otherwise be left
          // at the end of the menu. Its position is still i - 1 after the deletion at i.
          if (i > 0) {
            UINT before = GetMenuItemID(sys, i - 1);
            if (before == 0 || before == 61455) DeleteMenu(sys, static_cast<UINT>(i - 1), MF_BYPOSITION);
          }
          break;
        }
    }
  }
  if (app.isObject()) call(app, "INSERTFORM", {self0(self)});
  if (type == 2) {
    Value client = get(self, "OMDICLIENT");
    if (client.isObject()) call(client, "INSERTFORM", {self0(self)});
  }
  if (h && getBool(self, "LDRAGACCEPTFILES")) DragAcceptFiles(h, TRUE);
  // Fired when the form is already known to the application and, for a child, to its MDI client.
  fire(self, "OnCreate");
  return self0(self);
}

// The parent and LFREE are stored first, since CREATEFORM, which a derived class supplies, can
// already create the window and the controls. OnInitialize then finds the form complete, and the
// MDI client comes last.
Value formNew(const Value& self, Args& a) {
  Value parent = a[1];
  if (parent.isObject() && !isApplication(parent)) {
    static Symbol* vform = intern("VFORM");
    Class* cls = classOf(parent);
    Class* formClass = findClass("VFORM");
    (void)vform;
    // A control given as the parent is replaced by the form it stands on, so a form's parent is a
    // form or the application where one can be found.
    if (formClass && cls && !cls->derivesFrom(formClass)) {
      Value f = controlFormOf(parent);
      if (f.isObject()) parent = f;
    }
  }
  put(self, "OPARENT", parent);
  put(self, "LFREE", lgc(true));
  call(self, "CREATEFORM", {lgc(true)});
  fire(self, "OnInitialize");
  call(self, "CREATEMDICLIENT");
  return self0(self);
}

// Shows the form without a modal loop, creating its window if needed. Arguments override the
// stored show mode and centring.
Value formShow(const Value& self, Args& a) {
  // A parked window is still on screen, with other forms disabled for it. The hide is finished
  // first, so this show starts from a hidden window and the others are usable again.
  if (isParked(hwndOf(self))) finishParkedForm();
  Value mode = a[1].isNumeric() ? a[1] : get(self, "FNSHOWMODE");
  bool centered = a[2].isLogical() ? a[2].asLogical() : getBool(self, "FLCENTERED");
  if (!hwndOf(self)) call(self, "CREATE");
  HWND h = hwndOf(self);
  // A window already visible isn't moved, so showing it again leaves it where the user put it.
  if (centered && h && !IsWindowVisible(h)) {
    if (getInt(self, "FNFORMTYPE") == 2) callFunction("CENTERMDIWINDOW", {handleValue(h)});
    else centerWindow(h, nullptr);
  }
  controlShow(self, mode);
  controlUpdateBounds(self);
  if (getInt(self, "FNFORMTYPE") == 2) {
    Value client = get(self, "OMDICLIENT");
    // An MDI child is activated through its client window, which keeps track of the active child.
    // The other form types instead get the chance to create an MDI client of their own.
    if (HWND c = hwndOf(client)) SendMessageA(c, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
  } else {
    call(self, "CREATEMDICLIENT");
  }
  return Value();
}

Value formShowModal(const Value& self, Args& a) { return showModal(self, a[1], a[2].isLogical() && a[2].asLogical()); }

// Runs the whole close before it returns, since SendMessage waits for formWMClose. The first
// argument travels as wParam: 0 asks OnClose, any other number skips the question.
Value formClose(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  if (h) SendMessageA(h, WM_CLOSE, static_cast<WPARAM>(a.integer(1)), 0);
  settle();
  h = hwndOf(self);
  // True when the form counts as closed: destroyed, hidden, or still visible only because its
  // window is kept. A refusal by OnClose leaves the window visible and gives false. The handle is
  // read again because the close can have destroyed the window.
  return lgc(!h || !IsWindow(h) || !IsWindowVisible(h) || isParked(h) || modalLoopEnds(h));
}

// Asks first, then either hides or lets the window be destroyed. Answering 0 ends the message,
// while Nil passes it to default processing, which destroys the window.
Value formWMClose(const Value& self, Args& a) {
  if (a.integer(1) == 0) {
    // lClose goes to the handler by reference. The close is refused if the handler returns false
    // or if it sets the reference to false.
    auto* cell = make<RefCell>(lgc(true));
    Value ref = Value::ref(cell);
    Value r = fire(self, "OnClose", {ref});
    if ((r.isLogical() && !r.asLogical()) || (cell->value.isLogical() && !cell->value.asLogical())) return num(0);
    Value client = get(self, "OMDICLIENT");
    // An MDI frame closes only if its children agree too; the first refusal keeps everything open.
    // The list is copied because a handler may close a child and so change AFORMS.
    if (getInt(self, "FNFORMTYPE") == 1 && client.isObject()) {
      Value forms = get(client, "AFORMS");
      if (forms.isArray()) {
        std::vector<Value> items = forms.asArray()->items;
        for (const Value& f : items) {
          auto* c2 = make<RefCell>(lgc(true));
          Value ref2 = Value::ref(c2);
          Value r2 = fire(f, "OnClose", {ref2});
          if ((r2.isLogical() && !r2.asLogical()) || (c2->value.isLogical() && !c2->value.asLogical())) return num(0);
        }
      }
    }
  }
  const bool hides = getBool(self, "FLHIDEONCLOSE");
  HWND h = hwndOf(self);
  // Applies only to the innermost modal show, only if it asked to keep its window, and only for
  // that very window. Any other close that hides does so right away.
  if (hides && g_modal && g_modal->keep && h && g_modal->window == h) {
    // The modal loop ends and the window stays: the hide waits for what comes next.
    g_modal->parking = true;
    // The second argument tells the close to leave the owner alone when it is not 0. The flag goes
    // with the parking to finishHide.
    g_modal->enableOwner = a.integer(2) == 0;
    return num(0);
  }
  // The list of disabled forms is empty here: in a plain modal show they belong to showModal,
  // whose guard enables them when its loop has ended.
  finishHide(Parked{self0(self), h, {}, a.integer(2) == 0, 0}, hides);
  return hides ? num(0) : Value();
}

// Destroys the window without asking OnClose. A parked form is finished first, so the forms
// disabled for it don't stay that way.
Value formEnd(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (isParked(h)) finishParkedForm();
  if (h && IsWindow(h)) DestroyWindow(h);
  settle();
  return Value();
}

// Last message of the window: takes the form out of the application's and the MDI client's lists,
// then frees what it owns.
Value formWMNCDestroy(const Value& self, Args&) {
  // Reached when a parked window is destroyed by another way than End. The owner and the disabled
  // forms are enabled again, but HIDE is left out, as the window is going away.
  if (isParked(hwndOf(self))) finishHide(unpark(), false);
  controlWMNCDestroy(self);
  Value app = application();
  if (app.isObject()) call(app, "REMOVEFORM", {self0(self)});
  if (getInt(self, "FNFORMTYPE") == 2) {
    Value client = get(self, "OMDICLIENT");
    if (client.isObject()) call(client, "REMOVEFORM", {self0(self)});
  }
  if (getBool(self, "LFREE")) {
    // Taken away before the components end, so no OnSize handler runs on a half-dismantled form.
    put(self, "FONSIZE", Value());
    Value comps = get(self, "ACOMPONENTS");
    if (comps.isArray()) {
      // Works on a copy, since a component can leave ACOMPONENTS as it ends. The last one inserted
      // ends first, so a component goes before those it may have been built on.
      std::vector<Value> items = comps.asArray()->items;
      for (auto it = items.rbegin(); it != items.rend(); ++it) call(*it, "END");
    }
    put(self, "FOACTIVECONTROL", Value());
    Value icon = get(self, "FOICON");
    // Destroys only an icon of the form's own, never one in use through the parent.
    if (icon.isObject() && !getBool(self, "FLPARENTICON", true)) call(icon, "DESTROY");
  }
  return Value();
}

// Trims the system menu of a dialog-style form. The handle comes from the message, because
// formCreate stores HANDLE only after CreateWindowExA has returned.
Value formWMCreate(const Value& self, Args& a) {
  if (getInt(self, "FNBORDERSTYLE", 2) == 3) {
    HMENU sys = GetSystemMenu(toHandle(a[3]), FALSE);
    if (sys) {
      DeleteMenu(sys, 61744, MF_BYCOMMAND);
      // The higher position is removed first; the other way round, the items after position 5
      // would move up and 7 would mean another item.
      DeleteMenu(sys, 7, MF_BYPOSITION);
      DeleteMenu(sys, 5, MF_BYPOSITION);
      for (UINT id : {61488u, 61472u, 61440u, 61728u}) DeleteMenu(sys, id, MF_BYCOMMAND);
    }
  }
  return Value();
}

Value formWMActivate(const Value& self, Args& a) {
  Value other = controlFromHandle(toHandle(a[2]));
  // The low word of wParam is 0 when the window is being deactivated; the other window's handle
  // comes in lParam.
  if (LOWORD(static_cast<uint64_t>(a.integer(1))) != 0) {
    put(self, "FLACTIVE", lgc(true));
    static Class* formClass = nullptr;
    if (!formClass) formClass = findClass("VFORM");
    Class* oc = classOf(other);
    // Remembers the form to go back to, once for each show: finishHide uses it and empties it.
    // Activations in between don't overwrite it, and windows that are not forms are not recorded.
    if (!get(self, "OPREVWND").isObject() && oc && formClass && oc->derivesFrom(formClass) && !same(other, self))
      put(self, "OPREVWND", other);
    Value app = application();
    if (app.isObject()) call(app, "SETACTIVEFORM", {self0(self)});
    return fire(self, "OnActivate", {other});
  }
  put(self, "FLACTIVE", lgc(false));
  return fire(self, "OnDeactivate", {other});
}

// Focus given to the form goes on to its active control, if that can take it. If it is gone,
// hidden or disabled, default processing leaves the focus on the form.
Value formWMSetFocus(const Value& self, Args&) {
  Value active = get(self, "FOACTIVECONTROL");
  HWND h = hwndOf(active);
  if (h && IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h)) {
    SetFocus(h);
    return num(0);
  }
  return Value();
}

Value formWMSize(const Value& self, Args& a) {
  call(self, "ALIGNCONTROLS");
  int64_t type = a.integer(1), lp = a.integer(2);
  bool mdiChild = getInt(self, "FNFORMTYPE") == 2;
  Value client = get(self, "OMDICLIENT");
  // The MDI client of a frame fills the whole client area, so it follows each size change.
  if (getInt(self, "FNFORMTYPE") == 1 && hwndOf(client)) {
    RECT rc;
    GetClientRect(hwndOf(self), &rc);
    MoveWindow(hwndOf(client), 0, 0, rc.right, rc.bottom, TRUE);
  }
  // No event for a restored size of 0 by 0, or for type -1 on an MDI child; the controls have been
  // aligned by then in both cases.
  if ((type == 0 && lp == 0) || (type == -1 && mdiChild)) return num(0);
  // The new client size is packed in lParam: 0x01E00280 is 640 wide (0x280) and 480 high (0x1E0).
  Value r = fire(self, "OnSize", {num(type), num(LOWORD(static_cast<uint64_t>(lp))), num(HIWORD(static_cast<uint64_t>(lp)))});
  // An MDI child has to return Nil here, because the system's own handling of WM_SIZE for MDI
  // children must still run.
  if (r.isNil() && !mdiChild) return num(0);
  return r;
}

Value formWMShowWindow(const Value& self, Args& a) {
  // A second parameter of 0 means that ShowWindow was called, not that an owner was minimized or
  // restored.
  if (a.integer(1) != 0 && a.integer(2) == 0) call(self, "ALIGNCONTROLS");
  return Value();
}

Value formWMMove(const Value& self, Args& a) {
  uint64_t lp = static_cast<uint64_t>(a.integer(2));
  // The position halves are signed. On a monitor left of the primary one the low word 0xFFF6 means
  // -10, and without the cast it would read 65526.
  return fire(self, "OnMove", {num(static_cast<int16_t>(LOWORD(lp))), num(static_cast<int16_t>(HIWORD(lp)))});
}

bool usable(const Value& ctl) {
  HWND h = hwndOf(ctl);
  return h && IsWindowEnabled(h) && IsWindowVisible(h);
}

// Handles a key for the form in order: the OnKeyDown handler, whose answer other than Nil is
// final, then Enter, Esc and Tab. Returning 0 marks the key as used; Nil leaves it to default
// processing.
Value formWMKeyDown(const Value& self, Args& a) {
  Value r = fire(self, "OnKeyDown", {a[1], a[2]});
  if (!r.isNil()) return r;
  int64_t key = a.integer(1);
  if (key == VK_RETURN) {
    Value def = get(self, "ODEFAULTBUTTON");
    if (usable(def)) {
      Value active = get(self, "FOACTIVECONTROL");
      // The control being left validates first and is told which button is meant. Nil or true lets
      // the click happen. After a refusal the key still counts as used, so it does nothing else.
      Value ok = active.isObject() && has(active, "VALID") ? call(active, "VALID", {def}) : lgc(true);
      if (ok.isNil() || (ok.isLogical() && ok.asLogical())) call(def, "CLICK");
      return num(0);
    }
    Value app = application();
    // Without a usable default button, Enter can act like Tab, if the application is set up that
    // way.
    if (app.isObject() && getBool(app, "FLUSERETURN")) {
      call(self, "GONEXTCONTROL");
      return num(0);
    }
    return Value();
  }
  if (key == VK_ESCAPE) {
    Value cancel = get(self, "OCANCELBUTTON");
    if (usable(cancel)) {
      call(cancel, "CLICK");
      return num(0);
    }
    // Esc closes only a dialog-style form, and not one whose close box was taken away.
    if (getInt(self, "FNBORDERSTYLE", 2) == 3 && getBool(self, "FLCLOSEBOX", true)) {
      call(self, "CLOSE");
      return num(0);
    }
    return Value();
  }
  if (key == VK_TAB) {
    // Keyboard navigation is the form's own: Tab and Shift+Tab walk the tab order.
    call(self, (GetKeyState(VK_SHIFT) & 0x8000) ? "GOPREVCONTROL" : "GONEXTCONTROL");
    return num(0);
  }
  return Value();
}

Value formWMKeyUp(const Value& self, Args& a) { return fire(self, "OnKeyUp", {a[1], a[2]}); }

Value formWMChar(const Value& self, Args& a) {
  Value r = fire(self, "OnChar", {a[1], a[2]});
  if (!r.isNil()) return r;
  int64_t ch = a.integer(1);
  // Enter, Esc and Tab were dealt with as key-down messages, so their characters are swallowed
  // here.
  if (ch == 13 || ch == 27 || ch == 9) return num(0);
  // With this flag a plain letter works as a shortcut without Alt, through the same search as Alt
  // plus the letter.
  if (getBool(self, "FLDIRECTSHORTCUTS")) return call(self, "WMSYSCHAR", {a[1], a[2]});
  return Value();
}

// Adds entries of the form {control, letter, explicit}. The letter comes from an array of keys or
// from the caption: "Sa&ve" gives "V". Letters are stored in upper case, as formWMSysChar compares
// them.
Value formAddShortCut(const Value& self, Args& a) {
  Value ctl = a[1];
  Value entries = get(self, "ASHORTCUT");
  if (!entries.isArray()) {
    entries = list({});
    put(self, "ASHORTCUT", entries);
  }
  if (a[2].isArray()) {
    for (const Value& k : a[2].asArray()->items)
      if (k.isString()) entries.asArray()->items.push_back(list({ctl, str(upper(k.asString())), lgc(true)}));
    return Value();
  }
  std::string text = has(ctl, "CTEXT") ? getText(ctl, "FCTEXT") : "";
  size_t amp = text.find('&');
  // An "&" at the very end of the caption has no letter after it and adds nothing.
  if (amp != std::string::npos && amp + 1 < text.size())
    entries.asArray()->items.push_back(list({ctl, str(upper(text.substr(amp + 1, 1))), lgc(false)}));
  return Value();
}

Value formDelShortCut(const Value& self, Args& a) {
  Value entries = get(self, "ASHORTCUT");
  if (!entries.isArray()) return Value();
  auto& items = entries.asArray()->items;
  // Goes backwards because a control can have several entries; an erase then only shifts entries
  // already looked at.
  for (size_t i = items.size(); i-- > 0;) {
    const Value& e = items[i];
    if (e.isArray() && !e.asArray()->items.empty() && same(e.asArray()->items[0], a[1]))
      items.erase(items.begin() + static_cast<long>(i));
  }
  return Value();
}

Value formWMSysChar(const Value& self, Args& a) {
  Value entries = get(self, "ASHORTCUT");
  if (!entries.isArray()) return Value();
  char c = static_cast<char>(a.integer(1));
  std::string letter = upper(std::string(1, c));
  // The copy keeps the loop valid if a shortcut adds or deletes entries.
  std::vector<Value> items = entries.asArray()->items;
  for (const Value& e : items) {
    if (!e.isArray() || e.asArray()->size() < 3) continue;
    const auto& it = e.asArray()->items;
    if (!it[1].isString() || it[1].asString() != letter) continue;
    // Controls hidden or disabled are passed over, so several controls can share a letter as long
    // as one of them is usable at a time. The first usable match gets it.
    if (!usable(it[0])) continue;
    // The letter is passed on only for explicit keys, where one control can have several and must
    // know which was pressed.
    return call(it[0], "SHORTCUT", {it[2].isLogical() && it[2].asLogical() ? str(letter) : Value()});
  }
  return Value();
}

// Adds a component once, compared by identity. The order kept here is the one formWMNCDestroy
// walks in reverse.
Value formInsertComponent(const Value& self, Args& a) {
  Value comps = get(self, "ACOMPONENTS");
  if (!comps.isArray() || !a[1].isObject()) return Value();
  for (const Value& c : comps.asArray()->items)
    if (same(c, a[1])) return a[1];
  comps.asArray()->items.push_back(a[1]);
  return a[1];
}

Value formRemoveComponent(const Value& self, Args& a) {
  Value comps = get(self, "ACOMPONENTS");
  if (!comps.isArray()) return Value();
  auto& items = comps.asArray()->items;
  for (size_t i = 0; i < items.size(); ++i)
    if (same(items[i], a[1])) {
      items.erase(items.begin() + static_cast<long>(i));
      break;
    }
  return Value();
}

// Counts up from 100, so the first identifier is 101. Numbers are not handed out again after a
// control has gone.
Value formGetNewID(const Value& self, Args&) {
  int64_t id = getInt(self, "NLASTID", 100) + 1;
  put(self, "NLASTID", num(id));
  return num(id);
}

Value formWMGetMinMaxInfo(const Value& self, Args& a) {
  // lParam is the address of a structure of the system, valid only during the message. What is
  // written into it is the answer.
  auto* info = reinterpret_cast<MINMAXINFO*>(static_cast<intptr_t>(a.integer(2)));
  if (!info) return Value();
  int64_t minW = getInt(self, "FNMINWIDTH"), minH = getInt(self, "FNMINHEIGHT");
  int64_t maxW = getInt(self, "FNMAXWIDTH"), maxH = getInt(self, "FNMAXHEIGHT");
  int64_t px = getInt(self, "FNMAXPOSX"), py = getInt(self, "FNMAXPOSY");
  // A pair of two zeros means not set and leaves the system's own value in place.
  if (minW || minH) info->ptMinTrackSize = POINT{static_cast<LONG>(minW), static_cast<LONG>(minH)};
  if (maxW || maxH) info->ptMaxTrackSize = POINT{static_cast<LONG>(maxW), static_cast<LONG>(maxH)};
  if (px || py) info->ptMaxPosition = POINT{static_cast<LONG>(px), static_cast<LONG>(py)};
  return Value();
}

// One body for the minimum size, the maximum size and the maximized position, chosen by kWhich. A
// value that is not a number leaves its half unchanged, and the result is the pair as it now
// stands.
template <int kWhich>
Value formSetPair(const Value& self, Args& a) {
  static const char* const names[3][2] = {{"FNMINWIDTH", "FNMINHEIGHT"}, {"FNMAXWIDTH", "FNMAXHEIGHT"}, {"FNMAXPOSX", "FNMAXPOSY"}};
  if (a[1].isNumeric()) put(self, names[kWhich][0], num(a[1].asInteger()));
  if (a[2].isNumeric()) put(self, names[kWhich][1], num(a[2].asInteger()));
  return list({get(self, names[kWhich][0]), get(self, names[kWhich][1])});
}

// Sets one half of a pair by passing Nil for the other: <1, 0> is nMaxWidth and leaves nMaxHeight
// alone.
template <int kWhich, int kPart>
Value formSetPairProperty(const Value& self, Args& a) {
  std::vector<Value> v(2);
  v[kPart] = a[1];
  Args inner(v.data(), 2);
  formSetPair<kWhich>(self, inner);
  return a[1];
}

// The menu whose items the form's menu bar shows: its own, or for an MDI frame whose bar shows
// another menu, the active child's.
Value barMenu(const Value& self) {
  Value menu = get(self, "FOMENU");
  Value client = get(self, "OMDICLIENT");
  HWND h = hwndOf(self), hc = hwndOf(client);
  // Only a frame with both windows in place can be showing a child's menu.
  if (getInt(self, "FNFORMTYPE") != 1 || !h || !hc) return menu;
  // The handle on the window decides. If the bar still holds the frame's own menu, the child isn't
  // asked.
  if (menu.isObject() && toHandle<HMENU>(get(menu, "HANDLE")) == GetMenu(h)) return menu;
  Value child = controlFromHandle(reinterpret_cast<HWND>(SendMessageA(hc, WM_MDIGETACTIVE, 0, 0)));
  Value childMenu = child.isObject() ? get(child, "FOMENU") : Value();
  return childMenu.isObject() ? childMenu : menu;
}

Value formWMCommand(const Value& self, Args& a) {
  uint64_t w = static_cast<uint64_t>(a.integer(1));
  // A menu choice has no control handle in lParam and a high word of 0. Anything else, such as a
  // control's notification, goes to the container's handling.
  if (a.integer(2) == 0 && HIWORD(w) == 0) {
    Value popup = get(self, "OPOPUP");
    // While a pop-up menu is set it gets the command; its identifiers may also occur in the menu
    // bar.
    Value menu = popup.isObject() ? popup : barMenu(self);
    if (menu.isObject() && has(menu, "DOACTION")) {
      Value r = call(menu, "DOACTION", {num(LOWORD(w))});
      if (r.isLogical() && r.asLogical()) return num(0);
    }
    return Value();
  }
  return containerWMCommand(self, a);
}

Value formWMSysCommand(const Value& self, Args& a) {
  // Windows uses the low four bits of the command internally, so they must be masked off before
  // comparing.
  if ((a.integer(1) & 0xFFF0) == SC_CONTEXTHELP) return fire(self, "OnHelpClick");
  return Value();
}

Value formWMInitMenu(const Value& self, Args& a) {
  Value menu = get(self, "FOMENU");
  // Only when the menu about to open is the form's own: its items can then refresh their state
  // before they are seen.
  if (menu.isObject() && toHandle<HMENU>(get(menu, "HANDLE")) == toHandle<HMENU>(a[1]) && has(menu, "REQUESTSTATE"))
    call(menu, "REQUESTSTATE");
  return Value();
}

// The highlighted menu item: its hint goes to OnMenuSelect, or else to the form's message bar,
// which gets its own text and mode back when the menu closes (hMenu 0).
Value formWMMenuSelect(const Value& self, Args& a) {
  uint64_t w = static_cast<uint64_t>(a.integer(1));
  HMENU hMenu = toHandle<HMENU>(a[2]);
  Value item;
  // For an entry that opens a submenu the low word is a position, not a command identifier, so no
  // item is looked up.
  if (hMenu && !(HIWORD(w) & MF_POPUP)) {
    Value popup = get(self, "OPOPUP");
    // The first menu that knows the identifier wins. The test on item at the top of the loop
    // passes over the remaining ones.
    for (const Value& menu : {popup, get(self, "FOMENU"), barMenu(self)}) {
      if (item.isObject() || !menu.isObject() || !has(menu, "FINDITEM")) continue;
      item = call(menu, "FINDITEM", {num(LOWORD(w))});
    }
  }
  Value hint = item.isObject() && has(item, "CMESSAGE") ? call(item, "CMESSAGE") : str("");
  if (eventAssigned(self, "OnMenuSelect")) {
    fire(self, "OnMenuSelect", {a[1], a[2], hint, item});
  } else {
    Value bar = get(self, "OMSGBAR");
    if (bar.isObject() && has(bar, "MENUHINT")) {
      // With an open menu the bar gets the hint, or an empty string for an item without one.
      // Without an argument it returns to its own text.
      if (hMenu) call(bar, "MENUHINT", {hint.isString() ? hint : str("")});
      else call(bar, "MENUHINT");
    }
  }
  return num(0);
}

// Static texts, check boxes and frames are drawn on the form's face colour.
Value formWMCtlColor(const Value& self, Args& a) {
  HDC dc = toHandle<HDC>(a[1]);
  Value brush = get(self, "OBRUSH");
  HBRUSH face = brush.isObject() ? toHandle<HBRUSH>(get(brush, "HANDLE")) : nullptr;
  COLORREF colour = GetSysColor(COLOR_BTNFACE);
  if (face) {
    // The text background has to match the brush that fills the control, so its colour is read
    // back from the brush itself.
    LOGBRUSH info{};
    if (GetObject(face, sizeof info, &info)) colour = info.lbColor;
  } else {
    face = GetSysColorBrush(COLOR_BTNFACE);
  }
  SetBkColor(dc, colour);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // The brush handle is the answer Windows expects: it paints the control's background with it.
  // The form or the system remains the brush's owner.
  return handleValue(face);
}

// Notifications of child controls go to the control that sent them, as its Notify( nCode, pNmhdr ).
Value formWMNotify(const Value&, Args& a) {
  auto* header = reinterpret_cast<NMHDR*>(static_cast<intptr_t>(a.integer(2)));
  if (!header) return Value();
  Value control = controlFromHandle(header->hwndFrom);
  if (!control.isObject() || !has(control, "NOTIFY")) return Value();
  // Notification codes are negative numbers kept in an unsigned field. Through int, -2 stays -2;
  // widened directly it would become 4294967294.
  return call(control, "NOTIFY", {num(static_cast<int64_t>(static_cast<int>(header->code))), a[2]});
}

// Hands text from another program to OnCopyData. The last byte is taken as the terminating zero
// and left off: 4 bytes holding "abc" give "abc".
Value formWMCopyData(const Value& self, Args& a) {
  auto* cds = reinterpret_cast<COPYDATASTRUCT*>(static_cast<intptr_t>(a.integer(2)));
  if (!cds) return num(1);
  std::string text;
  if (cds->lpData && cds->cbData > 0) text.assign(static_cast<const char*>(cds->lpData), cds->cbData - 1);
  Value r = fire(self, "OnCopyData", {str(text), num(static_cast<int64_t>(cds->dwData))});
  // Only a number other than 0 from the handler replaces the usual answer 1.
  if (r.isNumeric() && r.asInteger() != 0) return r;
  return num(1);
}

Value formWMDisplayChange(const Value&, Args&) {
  // The SCREEN variable is optional, so its existence is tested before it is read.
  Value screen = Memvars::exists(intern("SCREEN")) ? Memvars::get(intern("SCREEN")) : Value();
  if (screen.isObject()) call(screen, "GETVALUES");
  return Value();
}

Value formNothing(const Value&, Args&) { return Value(); }

// Owner-drawn items: a menu item (control type 1) is found in the pop-up menu, then the form's menu,
// by its command identifier; any other owner-drawn control by its control identifier. The one
// found gets the request (the address of the system's structure) as DrawItem( pDrawItem ) or
// MeasureItem( pMeasureItem ); its number or logical answers the message, and having handed the
// request on the form answers 1. Nothing that could take it: default processing.
Value ownerDrawTarget(const Value& self, UINT ctlType, UINT ctlId, UINT itemId, const char* method) {
  if (ctlType == ODT_MENU) {
    for (const Value& menu : {get(self, "OPOPUP"), get(self, "FOMENU")}) {
      if (!menu.isObject() || !has(menu, "FINDITEM")) continue;
      Value item = call(menu, "FINDITEM", {num(itemId)});
      if (item.isObject() && has(item, method)) return item;
    }
    return Value();
  }
  HWND h = hwndOf(self);
  // Here the identifier is that of a child window, so the control must exist directly under this
  // form.
  HWND child = h ? GetDlgItem(h, static_cast<int>(ctlId)) : nullptr;
  Value control = child ? controlFromHandle(child) : Value();
  return control.isObject() && has(control, method) ? control : Value();
}

Value ownerDrawAnswer(const Value& r) {
  if (r.isNumeric() || r.isLogical()) return r;
  return num(1);
}

Value formWMDrawItem(const Value& self, Args& a) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(static_cast<intptr_t>(a.integer(2)));
  if (!dis) return Value();
  Value target = ownerDrawTarget(self, dis->CtlType, dis->CtlID, dis->itemID, "DRAWITEM");
  if (!target.isObject()) return Value();
  return ownerDrawAnswer(call(target, "DRAWITEM", {a[2]}));
}

Value formWMMeasureItem(const Value& self, Args& a) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(static_cast<intptr_t>(a.integer(2)));
  if (!mis) return Value();
  Value target = ownerDrawTarget(self, mis->CtlType, mis->CtlID, mis->itemID, "MEASUREITEM");
  if (!target.isObject()) return Value();
  return ownerDrawAnswer(call(target, "MEASUREITEM", {a[2]}));
}

Value formSetFocus(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h || !IsWindowVisible(h)) return lgc(false);
  // An MDI child takes the focus by being activated in its client window; setting the focus
  // directly would leave the frame's active child unchanged.
  if (getInt(self, "FNFORMTYPE") == 2) {
    Value client = get(self, "OMDICLIENT");
    if (HWND c = hwndOf(client)) SendMessageA(c, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
  } else {
    SetFocus(h);
  }
  return lgc(false);
}

Value formEnable(const Value& self, Args&) { return controlEnable(self, true); }
Value formDisable(const Value& self, Args&) { return controlEnable(self, false); }

template <int kShow>
Value formShowAs(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) ShowWindow(h, kShow);
  return Value();
}

// Four digits for the low 16 bits, so negative positions fit: 1920 gives "0780" and -8 gives
// "FFF8". Values beyond 16 bits lose their upper part.
std::string hex4(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(static_cast<uint16_t>(static_cast<int16_t>(v))));
  return b;
}

// Packs the placement into 17 characters: left, top, width and height in four hex digits each,
// then a state letter. A visible normal window at 100, 50 of 640 by 480 gives "0064003202"
// followed by "8001E0N". The normal rectangle is used even while the window is maximized or
// minimized.
Value formSaveState(const Value& self, Args&) {
  HWND h = hwndOf(self);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!h || !GetWindowPlacement(h, &wp)) return str("");
  const RECT& r = wp.rcNormalPosition;
  std::string s = hex4(r.left) + hex4(r.top) + hex4(r.right - r.left) + hex4(r.bottom - r.top);
  char state = IsZoomed(h) ? 'X' : IsIconic(h) ? 'M' : 'N';
  // A lower-case letter says that the window was hidden: "n" is a hidden normal window.
  if (!IsWindowVisible(h)) state = static_cast<char>(state - 'A' + 'a');
  return str(s + state);
}

Value formRestoreState(const Value& self, Args& a) {
  // Anything but exactly 17 characters is ignored, which includes the empty string SaveState gives
  // for a form without a window.
  if (!a[1].isString() || a[1].asString().size() != 17) return Value();
  std::string s(a[1].asString());
  int v[4];
  // The cast to 16 signed bits reverses hex4: "FFF8" comes back as -8, not 65528.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int16_t>(static_cast<uint16_t>(std::strtoul(s.substr(static_cast<size_t>(i) * 4, 4).c_str(), nullptr, 16)));
  auto bounds = [&] { call(self, "SETBOUNDS", {num(v[0]), num(v[1]), num(v[2]), num(v[3])}); };
  // Applied before the state, so the saved rectangle is in place whatever the state letter does
  // next.
  bounds();
  HWND h = hwndOf(self);
  // A true second argument restores the bounds only and leaves visibility and state alone.
  if (!h || a.logical(2)) return Value();
  char st = s[16];
  if (st == 'X') ShowWindow(h, SW_MAXIMIZE);
  else if (st == 'M') ShowWindow(h, SW_MINIMIZE);
  else if (st >= 'A' && st <= 'Z') {
    ShowWindow(h, SW_RESTORE);
    RECT r;
    GetWindowRect(h, &r);
    // SW_RESTORE can bring a minimized or maximized window back to an older normal rectangle, so
    // the result is measured and the bounds are set again if they differ.
    if (r.left != v[0] || r.top != v[1] || r.right - r.left != v[2] || r.bottom - r.top != v[3]) bounds();
  } else {
    ShowWindow(h, SW_HIDE);
  }
  return Value();
}

// The handler gets the request's four arguments as they are, the sender first (as the
// application's OnHelp does), not the form put in front of them.
Value formHelp(const Value& self, Args& a) {
  EventHandler h = eventHandler(self, "OnHelp");
  if (h.assigned()) {
    h.call({a[1], a[2], a[3], a[4]});
  } else {
    Value app = application();
    if (app.isObject()) call(app, "HELP", {a[1], a[2], a[3], a[4]});
  }
  return num(0);
}

Value formCreateMDIClient(const Value& self, Args&) {
  // Only for a frame, only once, and only when its window exists. formNew and formShow can
  // therefore both call this without knowing which of them comes too early.
  if (getInt(self, "FNFORMTYPE") != 1 || get(self, "OMDICLIENT").isObject() || !hwndOf(self)) return Value();
  Value client = callFunction("TMDICLIENT", {});
  call(client, "CREATE", {self0(self)});
  // The client is kept only if its window was made, so a later call can try again.
  if (hwndOf(client)) {
    put(self, "OMDICLIENT", client);
    setMdiClient(hwndOf(self), hwndOf(client));
  }
  return Value();
}

// mdiCreate reads this menu while making the client window, so it has to be set before that.
Value formSetMDIMenu(const Value& self, Args& a) {
  put(self, "FOMDIMENU", a[1]);
  return a[1];
}

// ---- TMDIClient: the system's MDI client window inside a frame ----

Value mdiCreate(const Value& self, Args& a) {
  Value frame = a[1];
  HWND fw = hwndOf(frame);
  if (!fw) return self0(self);
  put(self, "OPARENT", frame);
  CLIENTCREATESTRUCT ccs{};
  Value menu = get(frame, "FOMDIMENU");
  ccs.hWindowMenu = menu.isObject() ? toHandle<HMENU>(get(menu, "HANDLE")) : nullptr;
  // Windows numbers the MDI children from here and sends these numbers as commands when a child is
  // picked from the window menu, so the program's own menu identifiers must stay clear of 40000
  // and up.
  ccs.idFirstChild = 40000;
  RECT rc;
  GetClientRect(fw, &rc);
  HWND h = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                           WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES, 0, 0,
                           rc.right, rc.bottom, fw, reinterpret_cast<HMENU>(static_cast<intptr_t>(0xCAC)),
                           moduleInstance(), &ccs);
  // Without a window HANDLE isn't set, which is what formCreateMDIClient checks.
  if (h) {
    put(self, "HANDLE", handleValue(h));
    link(self, false);
  }
  return self0(self);
}

// Called by formCreate for an MDI child; formWMNCDestroy takes the form out again through
// mdiRemoveForm.
Value mdiInsertForm(const Value& self, Args& a) {
  Value forms = get(self, "AFORMS");
  if (forms.isArray() && a[1].isObject()) forms.asArray()->items.push_back(a[1]);
  return Value();
}

Value mdiRemoveForm(const Value& self, Args& a) {
  Value forms = get(self, "AFORMS");
  if (!forms.isArray()) return Value();
  auto& items = forms.asArray()->items;
  for (size_t i = 0; i < items.size(); ++i)
    if (same(items[i], a[1])) {
      items.erase(items.begin() + static_cast<long>(i));
      break;
    }
  return Value();
}

template <UINT kMsg, WPARAM kW>
Value mdiSend(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return Value();
  // This message wants the current child as wParam and the direction as lParam, 0 for next and 1
  // for previous. The others take their option as wParam.
  if (kMsg == WM_MDINEXT) {
    HWND active = reinterpret_cast<HWND>(SendMessageA(h, WM_MDIGETACTIVE, 0, 0));
    SendMessageA(h, WM_MDINEXT, reinterpret_cast<WPARAM>(active), static_cast<LPARAM>(kW));
  } else {
    SendMessageA(h, kMsg, kW, 0);
  }
  return Value();
}

Value mdiCloseAll(const Value& self, Args&) {
  Value forms = get(self, "AFORMS");
  if (!forms.isArray()) return lgc(true);
  // Closing a child removes it from AFORMS, so the loop runs over a copy.
  std::vector<Value> items = forms.asArray()->items;
  for (const Value& f : items)
    if (!call(f, "CLOSE").asLogical()) return lgc(false);
  return lgc(true);
}

template <int kShow>
Value mdiAll(const Value& self, Args&) {
  Value forms = get(self, "AFORMS");
  if (!forms.isArray()) return Value();
  std::vector<Value> items = forms.asArray()->items;
  for (const Value& f : items)
    if (HWND h = hwndOf(f)) ShowWindow(h, kShow);
  return Value();
}

}  // namespace

// Centres a window on a reference rectangle: hRelativeTo's, or else the monitor's that holds the
// window (its owner's while it is hidden), or the desktop's.
void centerWindow(HWND hWnd, HWND relativeTo) {
  if (!hWnd) return;
  RECT ref{}, wr{};
  GetWindowRect(hWnd, &wr);
  if (relativeTo) {
    GetWindowRect(relativeTo, &ref);
  } else {
    HWND probe = hWnd;
    HWND owner = GetWindow(hWnd, GW_OWNER);
    // A hidden window may sit on another monitor than the one the user is working on, so its owner
    // decides.
    if (!IsWindowVisible(hWnd) && owner) probe = owner;
    HMONITOR mon = MonitorFromWindow(probe, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (mon && GetMonitorInfoA(mon, &mi)) ref = mi.rcMonitor;
    else GetWindowRect(GetDesktopWindow(), &ref);
  }
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // Adding both edges makes this work for monitors that don't start at 0: for 1920 to 3840 and a
  // width of 640, x is (5760 - 640) / 2 = 2560.
  int x = (ref.left + ref.right - w) >> 1, y = (ref.top + ref.bottom - h) >> 1;
  SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Finishes whatever is parked and returns its window, or null when nothing was. unpark empties
// g_parked before the hide runs, so code called by the hide sees nothing parked.
HWND finishParkedForm() {
  HWND h = g_parked.window;
  if (h) finishHide(unpark(), true);
  return h;
}

// True means that the message was this one and is used up, whether or not it did anything. If
// parking 5 was taken back and the form parked again as 6, the message with 5 is dropped and only
// 6 finishes the hide.
bool handleFinishHide(UINT msg, WPARAM ticket) {
  if (msg != finishHideMessage()) return false;
  if (g_parked.window && g_parked.ticket == ticket) finishParkedForm();
  return true;
}

// Tells formClose that the close succeeded although the window is still visible: the form has
// agreed to hide, and its loop has yet to end.
bool modalLoopEnds(HWND h) { return g_modal && g_modal->window == h && g_modal->parking; }

// Shows a form and returns NMODALRESULT when its loop ends. The steps are: take over or finish a
// parking, disable the other forms, show, run the loop, then park the window or let the guards
// undo the disabling.
Value showModal(const Value& form, const Value& showMode, bool center, bool keepWindow) {
  Value self = form.deref();
  HWND h = hwndOf(self);
  // Taken back as it stands when it is this form's window, still on screen; any other parked form
  // hides first, so that this show disables and enables in the usual order.
  Parked back;
  if (isParked(h) && IsWindowVisible(h) && !IsIconic(h)) back = unpark();
  else finishParkedForm();
  const bool resumed = back.window != nullptr;
  // The forms disabled by the previous show are still disabled and pass to this one, so the loop
  // below is left out for a resumed form.
  std::vector<Value> disabled = std::move(back.disabled);
  Value app = application();
  Value forms = app.isObject() ? get(app, "FAFORMS") : Value();
  if (forms.isArray() && !resumed) {
    std::vector<Value> items = forms.asArray()->items;
    for (const Value& f : items) {
      HWND fh = hwndOf(f);
      // A form disabled already, by an outer modal show for example, isn't recorded and so stays
      // disabled when this show ends.
      if (same(f, self) || !fh || !IsWindowVisible(fh) || !IsWindowEnabled(fh)) continue;
      disabled.push_back(f);
      call(f, "DISABLE");
    }
  }
  // Cleared for each show, so a form closed without a button returns 0 and not the result of the
  // time before.
  put(self, "NMODALRESULT", num(0));
  // Has to be set before SHOW, which may create the window: formCreate turns a modal MDI child
  // into an ordinary form.
  put(self, "FLMODAL", lgc(true));
  // Enables the recorded forms again on each way out, also when an exception leaves the loop. It
  // works on the same list by reference, so emptying that list hands the duty to the parking.
  struct Reenable {
    std::vector<Value>& list;
    ~Reenable() {
      for (const Value& f : list)
        if (hwndOf(f)) controlEnable(f, true);
      list.clear();
    }
  } reenable{disabled};
  ModalShow show{h, keepWindow, false, false};
  // Puts this show on top of the enclosing one and takes it off again on leaving. outer is
  // initialized before the constructor's body changes g_modal, so it holds the former value.
  struct Scope {
    ModalShow* outer = g_modal;
    explicit Scope(ModalShow* s) { g_modal = s; }
    ~Scope() { g_modal = outer; }
  } scope(&show);
  // A window taken back is still on screen, so showing or centring it again would only cost time
  // and could move it.
  if (!resumed) {
    if (center && h) centerWindow(h, nullptr);
    if (showMode.isNumeric()) call(self, "SHOW", {showMode});
    else call(self, "SHOW");
  }
  call(self, "ALIGNCONTROLS");
  messageLoop(self, true);
  // The window may have been destroyed after the close was noted, and then there is nothing left
  // to park.
  if (show.parking && IsWindow(h)) {
    finishParkedForm();  // a form parked by a show nested in this one
    g_parked = Parked{self, h, std::move(disabled), show.enableOwner, ++g_tickets};
    // Makes sure that the list is empty after the move, so Reenable leaves these forms disabled
    // until the parking is finished or taken back.
    disabled.clear();
    PostMessageA(h, finishHideMessage(), g_parked.ticket, 0);
  }
  Value result = get(self, "NMODALRESULT");
  settle();
  return result;
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

// Binds the form behaviour to class members. The upper-case name given to fm is the message the
// functions above send, with a leading underscore for a property's setter. The property's stored
// value is reached under an extra F, as FNWIDTH for nWidth. CreateForm is virtual: a derived class
// builds its controls there when New calls it.
TARVEL_CLASS_FUNCTION(VFORM) {
  // Must stay equal to kUseDefault, or the default position and size would be scaled and passed on
  // as real numbers.
  constexpr int64_t def = 2147483648LL;
  return FrameworkClass("VForm", {"TScrollingWinControl"})
      .property("nLeft", num(def))
      .property("nTop", num(def))
      .property("nWidth", num(def))
      .property("nHeight", num(def))
      .property("lParentIcon", lgc(true), {.set = fm("_LPARENTICON", &formSetParentIcon)})
      .property("oIcon", Value(), {.type = "TIcon", .get = fm("OICON", &formGetIcon), .set = fm("_OICON", &formSetIconProperty)})
      .property("lAppWindow", lgc(false))
      .property("lModal", lgc(false))
      .property("lCentered", lgc(false), {.set = fm("_LCENTERED", &formSetCentered)})
      .property("nShowMode", num(1), {.values = {{"smNORMAL", 1}, {"smMAXIMIZE", 3}, {"smMINIMIZE", 6}}})
      .property("nBorderStyle", num(2), {.set = fm("_NBORDERSTYLE", &formSetBorderStyleProperty),
                                         .values = {{"bsNONE", 0}, {"bsSINGLE", 1}, {"bsSIZEABLE", 2}, {"bsDIALOG", 3},
                                                    {"bsTOOLWINDOW", 4}, {"bsSIZETOOLWIN", 5}, {"bsSPLASH", 6}}})
      .property("nFormType", num(0), {.values = {{"ftNORMAL", 0}, {"ftMDIFRAME", 1}, {"ftMDICHILD", 2}}})
      .property("lSysMenu", lgc(true))
      .property("lCloseBox", lgc(true))
      .property("lMinimizeBox", lgc(true))
      .property("lMaximizeBox", lgc(true))
      .property("lHelpIcon", lgc(false))
      .property("lHideOnClose", lgc(false))
      .property("lDirectShortCuts", lgc(false))
      .property("nMinWidth", num(0), {.set = fm("_NMINWIDTH", &formSetPairProperty<0, 0>)})
      .property("nMinHeight", num(0), {.set = fm("_NMINHEIGHT", &formSetPairProperty<0, 1>)})
      .property("nMaxWidth", num(0), {.set = fm("_NMAXWIDTH", &formSetPairProperty<1, 0>)})
      .property("nMaxHeight", num(0), {.set = fm("_NMAXHEIGHT", &formSetPairProperty<1, 1>)})
      .property("nMaxPosX", num(0), {.set = fm("_NMAXPOSX", &formSetPairProperty<2, 0>)})
      .property("nMaxPosY", num(0), {.set = fm("_NMAXPOSY", &formSetPairProperty<2, 1>)})
      .property("lMsgAuto", lgc(false))
      .property("lVisible", lgc(false), {.scope = 1})
      .property("oActiveControl", Value(), {.scope = 1})
      .property("oMDIMenu", Value(), {.scope = 1, .set = fm("_OMDIMENU", &formSetMDIMenu)})
      .property("lActive", lgc(false), {.scope = 1, .readOnly = true})
      .property("oMenu", Value(), {.scope = 1})
      .property("nAlign", Value(), {.scope = 2})
      .property("nAnchors", Value(), {.scope = 2})
      .property("lParentFont", Value(), {.scope = 2})
      .property("l3D", Value(), {.scope = 2})
      .property("lBorder", Value(), {.scope = 2})
      .property("lTabStop", Value(), {.scope = 2})
      .property("cMessage", Value(), {.scope = 2})
      .property("cBalloon", Value(), {.scope = 1})
      .property("cTooltip", Value(), {.scope = 1})
      .property("cTooltipTitle", Value(), {.scope = 1})
      .property("nTooltipIcon", Value(), {.scope = 1})
      .event("OnEnter", "oSender", 2)
      .event("OnExit", "oSender", 2)
      .event("OnCreate", "oSender")
      .event("OnInitialize", "oSender")
      .event("OnClose", "oSender, @lClose")
      .event("OnActivate", "oSender, oCtl")
      .event("OnDeactivate", "oSender, oCtl")
      .event("OnSize", "oSender, nSizeType, nClientWidth, nClientHeight")
      .event("OnMove", "oSender, nLeft, nTop")
      .event("OnChangeFocus", "oSender, oPrevCtl, oNextCtl")
      .event("OnMenuSelect", "oSender, nFlags, hMenu, cMessage, oMenuItem")
      .event("OnHelp", "oSender, HelpId, nPosX, nPosY")
      .event("OnHelpClick", "oSender")
      .event("OnCopyData", "oSender, cString, nMsgId")
      .data("nCtlStyle", num(0x02000000 + 0x00CF0000 + 0x00100000 + 0x00200000))
      .data("nExStyle", num(0x00010000))
      .data("nClassStyle", num(3))
      .data("aShortCut", list({}))
      .data("nLastID", num(100))
      .data("aComponents", list({}))
      .data("oMsgBar")
      .data("nModalResult", num(0))
      .data("oMdiClient", Value(), SCOPE_EXPORTED | SCOPE_READONLY)
      .data("oPrevWnd")
      .data("oPopup")
      .data("oDefaultButton")
      .data("oCancelButton")
      .data("hItemID")
      .data("lScaled", lgc(false), SCOPE_PROTECTED)
      .inlineMethod("New", fm("NEW", &formNew))
      .virtualMethod("CreateForm")
      .inlineMethod("Create", fm("CREATE", &formCreate))
      .inlineMethod("Show", fm("SHOW", &formShow))
      .inlineMethod("ShowModal", fm("SHOWMODAL", &formShowModal))
      .inlineMethod("Close", fm("CLOSE", &formClose))
      .inlineMethod("End", fm("END", &formEnd))
      .inlineMethod("Destroy", fm("DESTROY", &formEnd))
      .inlineMethod("Enable", fm("ENABLE", &formEnable))
      .inlineMethod("Disable", fm("DISABLE", &formDisable))
      .inlineMethod("Restore", fm("RESTORE", &formShowAs<SW_RESTORE>))
      .inlineMethod("Maximize", fm("MAXIMIZE", &formShowAs<SW_MAXIMIZE>))
      .inlineMethod("Minimize", fm("MINIMIZE", &formShowAs<SW_MINIMIZE>))
      .inlineMethod("SetFocus", fm("SETFOCUS", &formSetFocus))
      .inlineMethod("SetIcon", fm("SETICON", &formSetIcon))
      .inlineMethod("GetIcon", fm("GETICON", &formGetIcon))
      .inlineMethod("SetBorderStyle", fm("SETBORDERSTYLE", &setBorderStyle))
      .inlineMethod("Scale", fm("SCALE", &formScale))
      .inlineMethod("AddShortCut", fm("ADDSHORTCUT", &formAddShortCut))
      .inlineMethod("DelShortCut", fm("DELSHORTCUT", &formDelShortCut))
      .inlineMethod("InsertComponent", fm("INSERTCOMPONENT", &formInsertComponent))
      .inlineMethod("RemoveComponent", fm("REMOVECOMPONENT", &formRemoveComponent))
      .inlineMethod("GetNewID", fm("GETNEWID", &formGetNewID))
      .inlineMethod("SaveState", fm("SAVESTATE", &formSaveState))
      .inlineMethod("RestoreState", fm("RESTORESTATE", &formRestoreState))
      .inlineMethod("Help", fm("HELP", &formHelp))
      .inlineMethod("CreateMDIClient", fm("CREATEMDICLIENT", &formCreateMDIClient))
      .inlineMethod("SetMDIMenu", fm("SETMDIMENU", &formSetMDIMenu))
      .inlineMethod("SetMinSize", fm("SETMINSIZE", &formSetPair<0>))
      .inlineMethod("SetMaxSize", fm("SETMAXSIZE", &formSetPair<1>))
      .inlineMethod("SetMaxPos", fm("SETMAXPOS", &formSetPair<2>))
      .inlineMethod("WMCreate", fm("WMCREATE", &formWMCreate))
      .inlineMethod("WMClose", fm("WMCLOSE", &formWMClose))
      .inlineMethod("WMNCDestroy", fm("WMNCDESTROY", &formWMNCDestroy))
      .inlineMethod("WMSize", fm("WMSIZE", &formWMSize))
      .inlineMethod("WMShowWindow", fm("WMSHOWWINDOW", &formWMShowWindow))
      .inlineMethod("WMMove", fm("WMMOVE", &formWMMove))
      .inlineMethod("WMGetMinMaxInfo", fm("WMGETMINMAXINFO", &formWMGetMinMaxInfo))
      .inlineMethod("WMSetFocus", fm("WMSETFOCUS", &formWMSetFocus))
      .inlineMethod("WMActivate", fm("WMACTIVATE", &formWMActivate))
      .inlineMethod("WMNCActivate", fm("WMNCACTIVATE", &formNothing))
      .inlineMethod("WMKeyDown", fm("WMKEYDOWN", &formWMKeyDown))
      .inlineMethod("WMKeyUp", fm("WMKEYUP", &formWMKeyUp))
      .inlineMethod("WMChar", fm("WMCHAR", &formWMChar))
      .inlineMethod("WMSysChar", fm("WMSYSCHAR", &formWMSysChar))
      .inlineMethod("WMSysKeyDown", fm("WMSYSKEYDOWN", &formNothing))
      .inlineMethod("WMSysKeyUp", fm("WMSYSKEYUP", &formNothing))
      .inlineMethod("WMNCPaint", fm("WMNCPAINT", &formNothing))
      .inlineMethod("WMNCCalcSize", fm("WMNCCALCSIZE", &formNothing))
      .inlineMethod("WMInitMenu", fm("WMINITMENU", &formWMInitMenu))
      .inlineMethod("WMMenuSelect", fm("WMMENUSELECT", &formWMMenuSelect))
      .inlineMethod("WMNotify", fm("WMNOTIFY", &formWMNotify))
      .inlineMethod("WMCtlColorStatic", fm("WMCTLCOLORSTATIC", &formWMCtlColor))
      .inlineMethod("WMCtlColorBtn", fm("WMCTLCOLORBTN", &formWMCtlColor))
      .inlineMethod("WMChildActivate", fm("WMCHILDACTIVATE", &formNothing))
      .inlineMethod("WMWindowPosChanging", fm("WMWINDOWPOSCHANGING", &formNothing))
      .inlineMethod("WMCommand", fm("WMCOMMAND", &formWMCommand))
      .inlineMethod("WMSysCommand", fm("WMSYSCOMMAND", &formWMSysCommand))
      .inlineMethod("WMDrawItem", fm("WMDRAWITEM", &formWMDrawItem))
      .inlineMethod("WMMeasureItem", fm("WMMEASUREITEM", &formWMMeasureItem))
      .inlineMethod("WMDisplayChange", fm("WMDISPLAYCHANGE", &formWMDisplayChange))
      .inlineMethod("WMCopyData", fm("WMCOPYDATA", &formWMCopyData))
      .create();
}
// Adds nothing to VForm but a class name of its own, which derived forms such as TErrorForm name
// as their parent.
TARVEL_CLASS_FUNCTION(TFORM) { return FrameworkClass("TForm", {"VForm"}).create(); }

// aForms lists the child forms in the order they were created. CloseAll, MaximizeAll and
// MinimizeAll work on that list, while the remaining arranging methods send the request to the
// system's client window.
TARVEL_CLASS_FUNCTION(TMDICLIENT) {
  return FrameworkClass("TMDIClient", {"TWinObject"})
      .data("oParent")
      .data("aForms", list({}))
      .inlineMethod("Create", fm("CREATE", &mdiCreate))
      .inlineMethod("InsertForm", fm("INSERTFORM", &mdiInsertForm))
      .inlineMethod("RemoveForm", fm("REMOVEFORM", &mdiRemoveForm))
      .inlineMethod("CloseAll", fm("CLOSEALL", &mdiCloseAll))
      .inlineMethod("Tile", fm("TILE", &mdiSend<WM_MDITILE, MDITILE_VERTICAL>))
      .inlineMethod("Cascade", fm("CASCADE", &mdiSend<WM_MDICASCADE, 0>))
      .inlineMethod("ArrangeIcons", fm("ARRANGEICONS", &mdiSend<WM_MDIICONARRANGE, 0>))
      .inlineMethod("Next", fm("NEXT", &mdiSend<WM_MDINEXT, 0>))
      .inlineMethod("Previous", fm("PREVIOUS", &mdiSend<WM_MDINEXT, 1>))
      .inlineMethod("MaximizeAll", fm("MAXIMIZEALL", &mdiAll<SW_MAXIMIZE>))
      .inlineMethod("MinimizeAll", fm("MINIMIZEALL", &mdiAll<SW_MINIMIZE>))
      .create();
}

// The second handle is the window to centre on; when it is null, the monitor is used instead.
TARVEL_FUNCTION(CENTERWINDOW) {
  centerWindow(toHandle(args[1]), toHandle(args[2]));
  return Value();
}

// A child's position counts from its parent's client area, which starts at 0, 0, so only right and
// bottom are needed: in a client 1000 wide, a child of 400 goes to x = 300.
TARVEL_FUNCTION(CENTERMDIWINDOW) {
  HWND h = toHandle(args[1]);
  if (!h) return Value();
  HWND parent = GetParent(h);
  RECT ref{}, wr{};
  if (parent) GetClientRect(parent, &ref);
  GetWindowRect(h, &wr);
  int w = wr.right - wr.left, hh = wr.bottom - wr.top;
  SetWindowPos(h, nullptr, (ref.right - w) >> 1, (ref.bottom - hh) >> 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return Value();
}

// Works as a method or as a plain function: without a current object, the form is the first
// argument. The show mode and the centring flag are the second and third in both cases.
TARVEL_FUNCTION(FORMSHOWMODAL) {
  Value self = currentSelf();
  if (!self.isObject()) self = args[1];
  return showModal(self, args[2], args.logical(3));
}
