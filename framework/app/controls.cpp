// The class chain under forms and controls:
//   VComponent -> TComponent -> VWinObject -> TWinObject -> VControl -> TControl ->
//   VStdControl -> TStdControl -> VWinControl -> TWinControl -> VScrollingWinControl ->
//   TScrollingWinControl (-> VForm -> TForm, in form.cpp).
// Each V class holds the behaviour; its empty T subclass is what programs use and what the next
// V class derives from, so a program can change a whole branch by replacing one T class.
#include "framework/app/app.h"

#include <algorithm>

namespace tarvel::fw {

namespace {

Value self0(const Value& self) { return self.deref(); }

// ---- VComponent ----

Value compNew(const Value& self, Args& a) {
  put(self, "OPARENT", a[1]);
  put(self, "LFREE", lgc(true));
  return self0(self);
}

Value compCreate(const Value& self, Args&) {
  put(self, "LCREATED", lgc(true));
  return self0(self);
}

Value compDestroy(const Value& self, Args&) {
  put(self, "LCREATED", lgc(false));
  return Value();
}

Value compEnd(const Value& self, Args&) { return call(self, "DESTROY"); }

Value compEventAssigned(const Value& self, Args& a) {
  return lgc(a[1].isString() && eventAssigned(self, a[1].asString()));
}

// ---- VWinObject ----

Value woLink(const Value& self, Args& a) {
  link(self, a.logical(1));
  return Value();
}

Value woUnlink(const Value& self, Args& a) {
  unlink(self, a.logical(1));
  return Value();
}

Value woSendMsg(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  if (!h) return num(0);
  return callFunction("SENDMESSAGE", {handleValue(h), a[1], a[2], a[3]});
}

Value woPostMsg(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  if (!h) return lgc(false);
  return callFunction("POSTMESSAGE", {handleValue(h), a[1], a[2], a[3]});
}

Value woRegisterClass(const Value& self, Args& a) {
  std::string base = a[1].isString() ? std::string(a[1].asString()) : getText(self, "CWINCLASSNAME");
  UINT style = static_cast<UINT>(a[2].isNumeric() ? a[2].asInteger() : getInt(self, "NCLASSSTYLE"));
  return lgc(registerControlClass(self, base, style));
}

Value woRegister(const Value& self, Args&) { return call(self, "REGISTERCLASS"); }

// ---- VControl ----

Value parentOf(const Value& self) { return get(self, "OPARENT"); }

bool isTopLevel(const Value& self) {
  Value parent = parentOf(self);
  HWND h = hwndOf(self);
  if (!parent.isObject() || parent.asObject() == application().deref().asObject()) return true;
  if (!hwndOf(parent)) return true;
  return h && !(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD);
}

int64_t fieldInt(const Value& self, const char* f, int64_t dflt = 0) { return getInt(self, f, dflt); }

void placeWindow(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  int x = static_cast<int>(fieldInt(self, "FNLEFT")), y = static_cast<int>(fieldInt(self, "FNTOP"));
  int w = static_cast<int>(fieldInt(self, "FNWIDTH")), hh = static_cast<int>(fieldInt(self, "FNHEIGHT"));
  if (!isTopLevel(self)) {
    Value parent = parentOf(self);
    x += static_cast<int>(getInt(parent, "NCLIENTLEFT"));
    y += static_cast<int>(getInt(parent, "NCLIENTTOP"));
  }
  SetWindowPos(h, nullptr, x, y, w, hh, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Anchors: 1 left, 2 top, 4 right, 8 bottom. A control anchored to the right or bottom edge keeps
// its distance to that edge of the parent's client area when the parent changes size (with the
// opposite edge anchored too it stretches, otherwise it moves). The distances are taken whenever
// the control is placed.
constexpr int64_t kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8;

bool parentClientSize(const Value& self, int* w, int* h) {
  if (isTopLevel(self)) return false;
  HWND ph = hwndOf(parentOf(self));
  RECT rc;
  if (!ph || !GetClientRect(ph, &rc)) return false;
  *w = rc.right;
  *h = rc.bottom;
  return true;
}

void recordAnchors(const Value& self) {
  int64_t anchors = getInt(self, "FNANCHORS");
  if (!(anchors & (kAnchorRight | kAnchorBottom))) return;
  int pw, ph;
  if (!hwndOf(self) || !parentClientSize(self, &pw, &ph)) return;
  put(self, "NANCHORRIGHT", num(pw - fieldInt(self, "FNLEFT") - fieldInt(self, "FNWIDTH")));
  put(self, "NANCHORBOTTOM", num(ph - fieldInt(self, "FNTOP") - fieldInt(self, "FNHEIGHT")));
}

// Places an anchored control for its parent's present size; answers whether it moved.
bool applyAnchors(const Value& self) {
  int64_t anchors = getInt(self, "FNANCHORS");
  if (!(anchors & (kAnchorRight | kAnchorBottom))) return false;
  Value gapRight = get(self, "NANCHORRIGHT"), gapBottom = get(self, "NANCHORBOTTOM");
  int pw, ph;
  if (!gapRight.isNumeric() || !gapBottom.isNumeric() || !parentClientSize(self, &pw, &ph)) return false;
  int64_t x = fieldInt(self, "FNLEFT"), y = fieldInt(self, "FNTOP");
  int64_t w = fieldInt(self, "FNWIDTH"), h = fieldInt(self, "FNHEIGHT");
  int64_t nx = x, ny = y, nw = w, nh = h;
  if (anchors & kAnchorRight) {
    if (anchors & kAnchorLeft) nw = std::max<int64_t>(0, pw - x - gapRight.asInteger());
    else nx = pw - gapRight.asInteger() - w;
  }
  if (anchors & kAnchorBottom) {
    if (anchors & kAnchorTop) nh = std::max<int64_t>(0, ph - y - gapBottom.asInteger());
    else ny = ph - gapBottom.asInteger() - h;
  }
  if (nx == x && ny == y && nw == w && nh == h) return false;
  put(self, "FNLEFT", num(nx));
  put(self, "FNTOP", num(ny));
  put(self, "FNWIDTH", num(nw));
  put(self, "FNHEIGHT", num(nh));
  placeWindow(self);
  return true;
}

Value ctlSetAnchors(const Value& self, Args& a) {
  if (a[1].isNumeric()) put(self, "FNANCHORS", num(a[1].asInteger()));
  recordAnchors(self);
  return a[1];
}

Value ctlSetBounds(const Value& self, Args& a) {
  const char* names[] = {"FNLEFT", "FNTOP", "FNWIDTH", "FNHEIGHT"};
  for (int i = 0; i < 4; ++i)
    if (a[i + 1].isNumeric()) put(self, names[i], num(a[i + 1].asInteger()));
  if (hwndOf(self)) {
    placeWindow(self);
    recordAnchors(self);
    Value parent = parentOf(self);
    int64_t align = getInt(self, "FNALIGN");
    if (!isTopLevel(self) && align != 0 && align != 5 && has(parent, "ALIGNCONTROLS")) call(parent, "ALIGNCONTROLS");
  }
  return Value();
}

template <int kIndex>
Value ctlSetBound(const Value& self, Args& a) {
  Value v = a[1];
  std::vector<Value> args(4);
  args[kIndex] = v;
  Args inner(args.data(), 4);
  ctlSetBounds(self, inner);
  return v;
}

void readClientRect(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  RECT rc;
  GetClientRect(h, &rc);
  put(self, "NCLIENTRIGHT", num(rc.right));
  put(self, "NCLIENTBOTTOM", num(rc.bottom));
}

Value ctlUpdateBounds(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return Value();
  RECT rc;
  GetWindowRect(h, &rc);
  int x = rc.left, y = rc.top;
  if (!isTopLevel(self)) {
    HWND parent = GetParent(h);
    POINT p{rc.left, rc.top};
    ScreenToClient(parent, &p);
    Value po = parentOf(self);
    x = p.x - static_cast<int>(getInt(po, "NCLIENTLEFT"));
    y = p.y - static_cast<int>(getInt(po, "NCLIENTTOP"));
  }
  put(self, "FNLEFT", num(x));
  put(self, "FNTOP", num(y));
  put(self, "FNWIDTH", num(rc.right - rc.left));
  put(self, "FNHEIGHT", num(rc.bottom - rc.top));
  readClientRect(self);
  return Value();
}

Value ctlSetClientSize(const Value& self, Args& a) {
  if (a[1].isNumeric()) put(self, "FNCLIENTWIDTH", num(a[1].asInteger()));
  if (a[2].isNumeric()) put(self, "FNCLIENTHEIGHT", num(a[2].asInteger()));
  HWND h = hwndOf(self);
  if (h && (a[1].isNumeric() || a[2].isNumeric())) {
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    int w = wr.right - wr.left, hh = wr.bottom - wr.top;
    if (a[1].isNumeric()) w += static_cast<int>(a[1].asInteger()) - cr.right;
    if (a[2].isNumeric()) hh += static_cast<int>(a[2].asInteger()) - cr.bottom;
    SetWindowPos(h, nullptr, 0, 0, w, hh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ctlUpdateBounds(self, a);
  }
  return Value();
}

Value ctlSetClientWidth(const Value& self, Args& a) {
  std::vector<Value> v{a[1], Value()};
  Args inner(v.data(), 2);
  ctlSetClientSize(self, inner);
  return a[1];
}

Value ctlSetClientHeight(const Value& self, Args& a) {
  std::vector<Value> v{Value(), a[1]};
  Args inner(v.data(), 2);
  ctlSetClientSize(self, inner);
  return a[1];
}

Value ctlGetClientWidth(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return get(self, "FNCLIENTWIDTH");
  RECT rc;
  GetClientRect(h, &rc);
  return num(rc.right);
}

Value ctlGetClientHeight(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return get(self, "FNCLIENTHEIGHT");
  RECT rc;
  GetClientRect(h, &rc);
  return num(rc.bottom);
}

Value ctlSetText(const Value& self, Args& a) {
  Value v = a[1];
  std::string text = v.isString() ? std::string(v.asString()) : "";
  put(self, "FCTEXT", str(text));
  if (HWND h = hwndOf(self)) SetWindowTextA(h, text.c_str());
  return v;
}

Value ctlGetText(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h) return get(self, "FCTEXT");
  int n = GetWindowTextLengthA(h);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, text.data(), n + 1);
  text.resize(static_cast<size_t>(n < 0 ? 0 : n));
  put(self, "FCTEXT", str(text));
  return str(text);
}

Value inheritedFont(const Value& self) {
  Value parent = parentOf(self);
  if (getBool(self, "FLPARENTFONT", true) && parent.isObject() && has(parent, "GETFONT") &&
      parent.asObject() != application().deref().asObject())
    return call(parent, "GETFONT");
  Value app = application();
  if (app.isObject()) return call(app, "GETFONT");
  return Value();
}

Value ctlGetFont(const Value& self, Args&) {
  Value own = get(self, "FOFONT");
  if (own.isObject()) return own;
  return inheritedFont(self);
}

Value ctlSetFont(const Value& self, Args& a) {
  Value font = a[1];
  if (a.count() >= 1) {
    Value previous = get(self, "FOFONT");
    if (!font.isNil()) {
      if (!font.isObject()) font = send(callFunction("TFONT", {}), "CREATE", {font});
      Value count = get(font, "NCOUNT");
      put(font, "NCOUNT", num((count.isNumeric() ? count.asInteger() : 0) + 1));
      Value inherited = inheritedFont(self);
      if (inherited.isObject() && inherited.asObject() == font.asObject()) {
        put(self, "FOFONT", Value());
        put(self, "FLPARENTFONT", lgc(true));
      } else {
        put(self, "FOFONT", font);
        put(self, "FLPARENTFONT", lgc(false));
      }
    } else {
      if (a[2].isLogical()) put(self, "FLPARENTFONT", a[2]);
      put(self, "FOFONT", Value());
    }
    if (previous.isObject() && (!font.isObject() || previous.asObject() != font.asObject())) call(previous, "DESTROY");
  }
  HWND h = hwndOf(self);
  Value use = ctlGetFont(self, a);
  // A window nobody sees yet (a control made before its form is shown) is painted with the font
  // when it first shows; asking it to redraw now would only queue work for the system.
  if (h && use.isObject())
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(toHandle<HFONT>(get(use, "HANDLE"))), IsWindowVisible(h) ? TRUE : FALSE);
  return use;
}

Value ctlShow(const Value& self, Args& a) {
  put(self, "FLVISIBLE", lgc(true));
  HWND h = hwndOf(self);
  if (h) {
    if (!IsWindowVisible(h)) ShowWindow(h, a[1].isNumeric() ? static_cast<int>(a[1].asInteger()) : SW_SHOWNORMAL);
    UpdateWindow(h);
  }
  fire(self, "OnShow");
  return Value();
}

Value ctlHide(const Value& self, Args&) {
  put(self, "FLVISIBLE", lgc(false));
  if (HWND h = hwndOf(self)) ShowWindow(h, SW_HIDE);
  return Value();
}

Value ctlSetVisible(const Value& self, Args& a) {
  Value v = a[1];
  if (v.isLogical()) {
    if (v.asLogical()) {
      put(self, "FLVISIBLE", lgc(true));
      if (HWND h = hwndOf(self)) ShowWindow(h, SW_SHOWNA);
    } else {
      ctlHide(self, a);
    }
  }
  return v;
}

Value ctlEnable(const Value& self, Args&) {
  put(self, "FLENABLED", lgc(true));
  if (HWND h = hwndOf(self)) EnableWindow(h, TRUE);
  return lgc(true);
}

Value ctlDisable(const Value& self, Args&) {
  put(self, "FLENABLED", lgc(false));
  if (HWND h = hwndOf(self)) EnableWindow(h, FALSE);
  return lgc(false);
}

Value ctlSetEnabled(const Value& self, Args& a) {
  if (a[1].isLogical()) {
    if (a[1].asLogical()) call(self, "ENABLE");
    else call(self, "DISABLE");
  }
  return a[1];
}

Value ctlGetEnabled(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (h) return lgc(IsWindowEnabled(h) != 0);
  return get(self, "FLENABLED");
}

Value ctlSetFocus(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (h && IsWindowVisible(h) && IsWindowEnabled(h)) SetFocus(h);
  return lgc(h && GetFocus() == h);
}

Value ctlClick(const Value& self, Args&) {
  fire(self, "OnClick");
  return num(0);
}

Value ctlCommand(const Value& self, Args& a) {
  if (a.integer(1) == 0) return call(self, "CLICK");
  return Value();
}

Value ctlShortCut(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (!h || !IsWindowEnabled(h) || !IsWindowVisible(h)) return Value();
  SetFocus(h);
  call(self, "CLICK");
  return num(0);
}

Value ctlValid(const Value&, Args&) { return lgc(true); }

Value ctlRefresh(const Value& self, Args&) {
  if (HWND h = hwndOf(self)) InvalidateRect(h, nullptr, TRUE);
  return Value();
}

Value formOf(const Value& self) {
  Value f = get(self, "OFORM");
  if (f.isObject()) return f;
  Value p = parentOf(self);
  for (int guard = 0; p.isObject() && guard < 64; ++guard) {
    Value pf = get(p, "OFORM");
    if (pf.isObject()) return pf;
    p = get(p, "OPARENT");
  }
  return Value();
}

Value ctlCreate(const Value& self, Args&) {
  if (getBool(self, "LCREATED")) return self0(self);
  Value parent = parentOf(self);
  Value form = formOf(self);
  if (form.isObject()) put(self, "OFORM", form);
  call(self, "REGISTER");
  fire(self, "OnBeforeCreate");
  call(self, "LINK", {lgc(false)});
  int64_t id = getInt(self, "NID");
  if (id == 0 && form.isObject() && has(form, "GETNEWID")) {
    id = call(form, "GETNEWID").asInteger();
    put(self, "NID", num(id));
  }
  DWORD style = static_cast<DWORD>(getInt(self, "NCTLSTYLE")) | WS_CHILD;
  if (getBool(self, "FLVISIBLE", true)) style |= WS_VISIBLE;
  if (getBool(self, "FLTABSTOP", true)) style |= WS_TABSTOP;
  if (!getBool(self, "FLENABLED", true)) style |= WS_DISABLED;
  int x = static_cast<int>(getInt(self, "FNLEFT")) + static_cast<int>(getInt(parent, "NCLIENTLEFT"));
  int y = static_cast<int>(getInt(self, "FNTOP")) + static_cast<int>(getInt(parent, "NCLIENTTOP"));
  std::string cls = getText(self, "CLASSNAME"), text = getText(self, "FCTEXT");
  HWND h = CreateWindowExA(static_cast<DWORD>(getInt(self, "NEXSTYLE")), cls.c_str(), text.c_str(), style, x, y,
                           static_cast<int>(getInt(self, "FNWIDTH")), static_cast<int>(getInt(self, "FNHEIGHT")),
                           hwndOf(parent), reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), moduleInstance(), nullptr);
  settle();
  if (h) {
    put(self, "HANDLE", handleValue(h));
    put(self, "LCREATED", lgc(true));
    if (parent.isObject() && has(parent, "INSERTCONTROL")) call(parent, "INSERTCONTROL", {self0(self)});
    call(self, "SETFONT");
    recordAnchors(self);
  }
  fire(self, "OnCreate");
  return self0(self);
}

Value ctlDestroy(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (h && IsWindow(h)) DestroyWindow(h);
  put(self, "LCREATED", lgc(false));
  return Value();
}

// The control's own part of a window's end: resources, the binding, the handle.
Value ctlWMNCDestroy(const Value& self, Args&) {
  Value parent = parentOf(self);
  if (parent.isObject() && has(parent, "REMOVECONTROL")) call(parent, "REMOVECONTROL", {self0(self)});
  if (getBool(self, "LFREE")) {
    Value font = get(self, "FOFONT");
    if (font.isObject()) {
      Value count = get(font, "NCOUNT");
      int64_t n = (count.isNumeric() ? count.asInteger() : 1) - 1;
      put(font, "NCOUNT", num(n));
      if (n <= 0) call(font, "DESTROY");
      put(self, "FOFONT", Value());
    }
    Value brush = get(self, "OBRUSH");
    if (brush.isObject()) call(brush, "DESTROY");
    put(self, "OBRUSH", Value());
    fire(self, "OnDestroyed");
  }
  unlink(self, false);
  put(self, "HANDLE", num(0));
  put(self, "LCREATED", lgc(false));
  return Value();
}

Value ctlWMKeyDown(const Value& self, Args& a) {
  Value r = fire(self, "OnKeyDown", {a[1], a[2]});
  if (!r.isNil()) return r;
  Value parent = parentOf(self);
  if (parent.isObject() && has(parent, "WMKEYDOWN") && hwndOf(parent)) return call(parent, "WMKEYDOWN", {a[1], a[2]});
  return Value();
}

Value ctlWMKeyUp(const Value& self, Args& a) { return fire(self, "OnKeyUp", {a[1], a[2]}); }

Value ctlWMChar(const Value& self, Args& a) {
  Value r = fire(self, "OnChar", {a[1], a[2]});
  if (!r.isNil()) return r;
  Value parent = parentOf(self);
  if (parent.isObject() && has(parent, "WMCHAR") && hwndOf(parent)) return call(parent, "WMCHAR", {a[1], a[2]});
  return Value();
}

Value ctlWMSysChar(const Value& self, Args& a) {
  Value parent = parentOf(self);
  if (parent.isObject() && has(parent, "WMSYSCHAR") && hwndOf(parent)) return call(parent, "WMSYSCHAR", {a[1], a[2]});
  return Value();
}

Value ctlWMSetFocus(const Value& self, Args&) {
  Value form = formOf(self);
  if (form.isObject() && form.asObject() != self.deref().asObject()) {
    Value previous = get(form, "FOACTIVECONTROL");
    put(form, "FOACTIVECONTROL", self0(self));
    if (!previous.isObject() || previous.asObject() != self.deref().asObject())
      fire(form, "OnChangeFocus", {previous, self0(self)});
  }
  fire(self, "OnEnter");
  return Value();
}

Value ctlWMKillFocus(const Value& self, Args&) {
  fire(self, "OnExit");
  return Value();
}


// ---- VWinControl ----

Value wcInsertControl(const Value& self, Args& a) {
  Value ctl = a[1];
  if (!ctl.isObject()) return Value();
  Value controls = get(self, "ACONTROLS");
  if (!controls.isArray()) {
    controls = list({});
    put(self, "ACONTROLS", controls);
  }
  for (const Value& c : controls.asArray()->items)
    if (c.isObject() && c.asObject() == ctl.asObject()) return Value();
  controls.asArray()->items.push_back(ctl);
  Value form = formOf(ctl);
  if (form.isObject() && has(form, "ADDSHORTCUT")) call(form, "ADDSHORTCUT", {ctl});
  // A control with a status message makes its form show messages on its own.
  Value message = get(ctl, "FCMESSAGE");
  if (form.isObject() && message.isString() && !message.asString().empty()) put(form, "FLMSGAUTO", lgc(true));
  return Value();
}

Value wcRemoveControl(const Value& self, Args& a) {
  Value ctl = a[1];
  Value controls = get(self, "ACONTROLS");
  if (ctl.isObject() && controls.isArray()) {
    auto& items = controls.asArray()->items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].isObject() && items[i].asObject() == ctl.asObject()) {
        items.erase(items.begin() + static_cast<long>(i));
        break;
      }
    Value form = formOf(ctl);
    if (form.isObject() && has(form, "DELSHORTCUT")) call(form, "DELSHORTCUT", {ctl});
  }
  return Value();
}

// Alignment of children: left, top, right and bottom (1 .. 4, the order of the anchor bits) take
// the free rectangle's edges in insertion order, client (5) what is left; 0 leaves a control where
// it is.
Value wcAlignControls(const Value& self, Args&) {
  HWND h = hwndOf(self);
  Value controls = get(self, "ACONTROLS");
  if (!h || !controls.isArray()) return Value();
  RECT rc;
  GetClientRect(h, &rc);
  std::vector<Value> items = controls.asArray()->items;
  for (const Value& c : items) {
    int64_t align = getInt(c, "FNALIGN");
    HWND ch = hwndOf(c);
    if (!align || !ch || !IsWindowVisible(ch)) continue;
    int w = static_cast<int>(getInt(c, "FNWIDTH")), hh = static_cast<int>(getInt(c, "FNHEIGHT"));
    RECT r = rc;
    switch (align) {
      case 1: r.right = rc.left + w; rc.left += w; break;
      case 2: r.bottom = rc.top + hh; rc.top += hh; break;
      case 3: r.left = rc.right - w; rc.right -= w; break;
      case 4: r.top = rc.bottom - hh; rc.bottom -= hh; break;
      default: break;
    }
    SetWindowPos(ch, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    put(c, "FNLEFT", num(r.left));
    put(c, "FNTOP", num(r.top));
    put(c, "FNWIDTH", num(r.right - r.left));
    put(c, "FNHEIGHT", num(r.bottom - r.top));
  }
  // Controls that are not aligned follow their anchors; a container that changed size places its
  // own children again.
  for (const Value& c : items) {
    if (getInt(c, "FNALIGN") || !hwndOf(c)) continue;
    if (!applyAnchors(c)) continue;
    Value inner = get(c, "ACONTROLS");
    if (inner.isArray() && !inner.asArray()->items.empty() && has(c, "ALIGNCONTROLS")) call(c, "ALIGNCONTROLS");
  }
  return Value();
}

// ---- VScrollingWinControl ----
//
// With lAutoScroll, a container whose controls reach beyond its client area shows scroll bars and
// scrolls them. The scroll position is kept as a negative nClientLeft / nClientTop, which every
// control adds to its own position, so controls keep their bounds in the unscrolled area.

constexpr int kScrollLine = 16;

struct ScrollState {
  int extentW = 0, extentH = 0, pageW = 0, pageH = 0;
};

ScrollState scrollState(const Value& self) {
  ScrollState st;
  HWND h = hwndOf(self);
  Value controls = get(self, "ACONTROLS");
  if (controls.isArray())
    for (const Value& c : controls.asArray()->items) {
      HWND ch = hwndOf(c);
      if (!ch || getInt(c, "FNALIGN") || !(GetWindowLongPtrA(ch, GWL_STYLE) & WS_VISIBLE)) continue;
      st.extentW = std::max<int>(st.extentW, static_cast<int>(fieldInt(c, "FNLEFT") + fieldInt(c, "FNWIDTH")));
      st.extentH = std::max<int>(st.extentH, static_cast<int>(fieldInt(c, "FNTOP") + fieldInt(c, "FNHEIGHT")));
    }
  RECT rc{};
  GetClientRect(h, &rc);
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
  // The area without scroll bars, then what the bars that are needed take from it.
  int fullW = rc.right + ((style & WS_VSCROLL) ? barW : 0);
  int fullH = rc.bottom + ((style & WS_HSCROLL) ? barH : 0);
  bool needH = st.extentW > fullW, needV = st.extentH > fullH;
  if (needH && !needV) needV = st.extentH > fullH - barH;
  if (needV && !needH) needH = st.extentW > fullW - barW;
  st.pageW = fullW - (needV ? barW : 0);
  st.pageH = fullH - (needH ? barH : 0);
  if (!needH) st.extentW = 0;
  if (!needV) st.extentH = 0;
  return st;
}

// Moves the controls that are not aligned to the scroll position (nClientLeft, nClientTop).
void scrollTo(const Value& self, int x, int y) {
  if (-fieldInt(self, "NCLIENTLEFT") == x && -fieldInt(self, "NCLIENTTOP") == y) return;
  put(self, "NCLIENTLEFT", num(-x));
  put(self, "NCLIENTTOP", num(-y));
  Value controls = get(self, "ACONTROLS");
  if (controls.isArray()) {
    std::vector<Value> items = controls.asArray()->items;
    for (const Value& c : items)
      if (!getInt(c, "FNALIGN") && hwndOf(c)) placeWindow(c);
  }
  InvalidateRect(hwndOf(self), nullptr, TRUE);
}

void updateScrollBars(const Value& self) {
  HWND h = hwndOf(self);
  if (!h) return;
  bool on = getBool(self, "FLAUTOSCROLL", true);
  ScrollState st = on ? scrollState(self) : ScrollState{};
  int x = std::clamp<int>(static_cast<int>(-fieldInt(self, "NCLIENTLEFT")), 0, std::max(0, st.extentW - st.pageW));
  int y = std::clamp<int>(static_cast<int>(-fieldInt(self, "NCLIENTTOP")), 0, std::max(0, st.extentH - st.pageH));
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  // Bars are only touched when they are needed or when they were shown for scrolling.
  if (st.extentW || (style & WS_HSCROLL)) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, st.extentW - 1), static_cast<UINT>(st.extentW ? st.pageW : 0), x, 0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
  if (st.extentH || (style & WS_VSCROLL)) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, st.extentH - 1), static_cast<UINT>(st.extentH ? st.pageH : 0), y, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  scrollTo(self, x, y);
}

Value scAlignControls(const Value& self, Args& a) {
  wcAlignControls(self, a);
  updateScrollBars(self);
  return Value();
}

Value scSetAutoScroll(const Value& self, Args& a) {
  put(self, "FLAUTOSCROLL", a[1]);
  updateScrollBars(self);
  return a[1];
}

// WM_HSCROLL / WM_VSCROLL from the window's own scroll bars (lParam 0); those of scroll-bar
// controls are left to them.
template <int kBar>
Value scWMScroll(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  if (a.integer(2) != 0 || !h || !getBool(self, "FLAUTOSCROLL", true)) return Value();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(h, kBar, &si)) return Value();
  int pos = si.nPos, last = std::max(0, si.nMax - static_cast<int>(si.nPage) + 1);
  switch (LOWORD(static_cast<uint64_t>(a.integer(1)))) {
    case SB_LINEUP: pos -= kScrollLine; break;
    case SB_LINEDOWN: pos += kScrollLine; break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = last; break;
    default: return num(0);
  }
  pos = std::clamp(pos, 0, last);
  SetScrollPos(h, kBar, pos, TRUE);
  if (kBar == SB_HORZ) scrollTo(self, pos, static_cast<int>(-fieldInt(self, "NCLIENTTOP")));
  else scrollTo(self, static_cast<int>(-fieldInt(self, "NCLIENTLEFT")), pos);
  return num(0);
}

Value scWMMouseWheel(const Value& self, Args& a) {
  HWND h = hwndOf(self);
  if (!h || !(GetWindowLongPtrA(h, GWL_STYLE) & WS_VSCROLL) || !getBool(self, "FLAUTOSCROLL", true)) return Value();
  int delta = static_cast<int16_t>(HIWORD(static_cast<uint64_t>(a.integer(1))));
  int lines = -delta * 3 / WHEEL_DELTA;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!lines || !GetScrollInfo(h, SB_VERT, &si)) return Value();
  int last = std::max(0, si.nMax - static_cast<int>(si.nPage) + 1);
  int pos = std::clamp(si.nPos + lines * kScrollLine, 0, last);
  SetScrollPos(h, SB_VERT, pos, TRUE);
  scrollTo(self, static_cast<int>(-fieldInt(self, "NCLIENTLEFT")), pos);
  return num(0);
}

// Focus moves along the tab order of the windows, which is their creation order.
Value moveFocus(const Value& self, bool previous, bool first) {
  HWND h = hwndOf(self);
  if (!h) return lgc(false);
  HWND focus = GetFocus();
  HWND next = nullptr;
  if (first || !focus || !IsChild(h, focus)) next = GetNextDlgTabItem(h, nullptr, FALSE);
  else next = GetNextDlgTabItem(h, focus, previous ? TRUE : FALSE);
  if (!next) return lgc(false);
  SetFocus(next);
  return lgc(true);
}

Value wcGoNext(const Value& self, Args&) { return moveFocus(self, false, false); }
Value wcGoPrev(const Value& self, Args&) { return moveFocus(self, true, false); }
Value wcGoFirst(const Value& self, Args&) { return moveFocus(self, false, true); }

Value wcWMCommand(const Value&, Args& a) {
  HWND from = toHandle(a[2]);
  if (!from) return Value();
  Value ctl = controlFromHandle(from);
  if (!ctl.isObject() || !has(ctl, "COMMAND")) return Value();
  uint64_t w = static_cast<uint64_t>(a.integer(1));
  return call(ctl, "COMMAND", {num(static_cast<int64_t>(HIWORD(w))), num(static_cast<int64_t>(LOWORD(w)))});
}

Value wcEnable(const Value& self, Args& a) {
  ctlEnable(self, a);
  Value controls = get(self, "ACONTROLS");
  if (controls.isArray()) {
    std::vector<Value> items = controls.asArray()->items;
    for (const Value& c : items) call(c, "ENABLE");
  }
  return lgc(true);
}

Value wcDisable(const Value& self, Args& a) {
  ctlDisable(self, a);
  Value controls = get(self, "ACONTROLS");
  if (controls.isArray()) {
    std::vector<Value> items = controls.asArray()->items;
    for (const Value& c : items) call(c, "DISABLE");
  }
  return lgc(false);
}

}  // namespace

// Members every window-owning class shares, declared on VControl.
void declareControlMembers(FrameworkClass& c) {
  c.property("nLeft", num(0), {.set = fm("_NLEFT", &ctlSetBound<0>)})
      .property("nTop", num(0), {.set = fm("_NTOP", &ctlSetBound<1>)})
      .property("nWidth", num(0), {.set = fm("_NWIDTH", &ctlSetBound<2>)})
      .property("nHeight", num(0), {.set = fm("_NHEIGHT", &ctlSetBound<3>)})
      .property("nClientWidth", Value(), {.get = fm("NCLIENTWIDTH", &ctlGetClientWidth), .set = fm("_NCLIENTWIDTH", &ctlSetClientWidth)})
      .property("nClientHeight", Value(), {.get = fm("NCLIENTHEIGHT", &ctlGetClientHeight), .set = fm("_NCLIENTHEIGHT", &ctlSetClientHeight)})
      .property("cText", str(""), {.get = fm("CTEXT", &ctlGetText), .set = fm("_CTEXT", &ctlSetText)})
      .property("oFont", Value(), {.type = "TFont", .get = fm("OFONT", &ctlGetFont), .set = fm("_OFONT", &ctlSetFont)})
      .property("lVisible", lgc(true), {.set = fm("_LVISIBLE", &ctlSetVisible)})
      .property("lEnabled", lgc(true), {.get = fm("LENABLED", &ctlGetEnabled), .set = fm("_LENABLED", &ctlSetEnabled)})
      .property("lParentFont", lgc(true))
      .property("nAlign", num(0), {.values = {{"alNONE", 0}, {"alLEFT", 1}, {"alTOP", 2}, {"alRIGHT", 3}, {"alBOTTOM", 4}, {"alCLIENT", 5}}})
      .property("nAnchors", num(0), {.set = fm("_NANCHORS", &ctlSetAnchors)})
      .property("lTabStop", lgc(true))
      .property("l3D", lgc(true))
      .property("lBorder", lgc(false))
      .property("cMessage", str(""))
      .property("cTooltip", str(""))
      .property("cTooltipTitle", str(""))
      .property("nTooltipIcon", num(0))
      .property("cBalloon", str(""))
      .property("nClrPane", Value())
      .event("OnClick", "oSender")
      .event("OnKeyDown", "oSender, nKey, nFlags")
      .event("OnKeyUp", "oSender, nKey, nFlags")
      .event("OnChar", "oSender, nChar, nFlags")
      .event("OnEnter", "oSender")
      .event("OnExit", "oSender")
      .event("OnShow", "oSender")
      .event("OnCreate", "oSender")
      .event("OnBeforeCreate", "oSender")
      .event("OnDestroyed", "oSender")
      .data("oForm")
      .data("oBrush")
      .data("nId", num(0))
      .data("nClientLeft", num(0))
      .data("nClientTop", num(0))
      .data("nClientRight", num(0))
      .data("nClientBottom", num(0))
      .data("lDragAcceptFiles", lgc(false))
      .data("nAnchorRight")
      .data("nAnchorBottom")
      .inlineMethod("Create", fm("CREATE", &ctlCreate))
      .inlineMethod("CreateHandle", fm("CREATEHANDLE", &ctlCreate))
      .inlineMethod("Destroy", fm("DESTROY", &ctlDestroy))
      .inlineMethod("SetBounds", fm("SETBOUNDS", &ctlSetBounds))
      .inlineMethod("SetClientSize", fm("SETCLIENTSIZE", &ctlSetClientSize))
      .inlineMethod("UpdateBounds", fm("UPDATEBOUNDS", &ctlUpdateBounds))
      .inlineMethod("SetFont", fm("SETFONT", &ctlSetFont))
      .inlineMethod("GetFont", fm("GETFONT", &ctlGetFont))
      .inlineMethod("SetText", fm("SETTEXT", &ctlSetText))
      .inlineMethod("Show", fm("SHOW", &ctlShow))
      .inlineMethod("Hide", fm("HIDE", &ctlHide))
      .inlineMethod("Enable", fm("ENABLE", &ctlEnable))
      .inlineMethod("Disable", fm("DISABLE", &ctlDisable))
      .inlineMethod("SetFocus", fm("SETFOCUS", &ctlSetFocus))
      .inlineMethod("Click", fm("CLICK", &ctlClick))
      .inlineMethod("Command", fm("COMMAND", &ctlCommand))
      .inlineMethod("ShortCut", fm("SHORTCUT", &ctlShortCut))
      .inlineMethod("Valid", fm("VALID", &ctlValid))
      .inlineMethod("Refresh", fm("REFRESH", &ctlRefresh))
      .inlineMethod("WMNCDestroy", fm("WMNCDESTROY", &ctlWMNCDestroy))
      .inlineMethod("WMKeyDown", fm("WMKEYDOWN", &ctlWMKeyDown))
      .inlineMethod("WMKeyUp", fm("WMKEYUP", &ctlWMKeyUp))
      .inlineMethod("WMChar", fm("WMCHAR", &ctlWMChar))
      .inlineMethod("WMSysChar", fm("WMSYSCHAR", &ctlWMSysChar))
      .inlineMethod("WMSetFocus", fm("WMSETFOCUS", &ctlWMSetFocus))
      .inlineMethod("WMKillFocus", fm("WMKILLFOCUS", &ctlWMKillFocus));
}

Value controlFormOf(const Value& self) { return formOf(self); }
Value controlCreate(const Value& self) {
  Args none(nullptr, 0);
  return ctlCreate(self, none);
}
Value controlUpdateBounds(const Value& self) {
  Args none(nullptr, 0);
  return ctlUpdateBounds(self, none);
}
Value controlSetClientSize(const Value& self, Value w, Value h) {
  std::vector<Value> v{std::move(w), std::move(h)};
  Args a(v.data(), 2);
  return ctlSetClientSize(self, a);
}
Value controlWMNCDestroy(const Value& self) {
  Args none(nullptr, 0);
  return ctlWMNCDestroy(self, none);
}
Value controlShow(const Value& self, const Value& mode) {
  std::vector<Value> v{mode};
  Args a(v.data(), 1);
  return ctlShow(self, a);
}
Value controlEnable(const Value& self, bool on) {
  Args none(nullptr, 0);
  return on ? ctlEnable(self, none) : ctlDisable(self, none);
}
Value containerWMCommand(const Value& self, Args& a) { return wcWMCommand(self, a); }

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_CLASS_FUNCTION(VCOMPONENT) {
  return FrameworkClass("VComponent")
      .data("Cargo")
      .data("oParent")
      .data("lFree", lgc(false))
      .data("lCreated", lgc(false))
      .inlineMethod("New", fm("NEW", &compNew))
      .inlineMethod("Create", fm("CREATE", &compCreate))
      .inlineMethod("Destroy", fm("DESTROY", &compDestroy))
      .inlineMethod("End", fm("END", &compEnd))
      .inlineMethod("EventAssigned", fm("EVENTASSIGNED", &compEventAssigned))
      .create();
}
TARVEL_CLASS_FUNCTION(TCOMPONENT) { return FrameworkClass("TComponent", {"VComponent"}).create(); }

TARVEL_CLASS_FUNCTION(VWINOBJECT) {
  return FrameworkClass("VWinObject", {"TComponent"})
      .data("Handle", num(0))
      .data("cWinClassName", str(""))
      .data("nClassStyle", num(0))
      .data("nCtlStyle", num(0))
      .data("nExStyle", num(0))
      .inlineMethod("Link", fm("LINK", &woLink))
      .inlineMethod("Unlink", fm("UNLINK", &woUnlink))
      .inlineMethod("SendMsg", fm("SENDMSG", &woSendMsg))
      .inlineMethod("PostMsg", fm("POSTMSG", &woPostMsg))
      .inlineMethod("RegisterClass", fm("REGISTERCLASS", &woRegisterClass))
      .inlineMethod("Register", fm("REGISTER", &woRegister))
      .create();
}
TARVEL_CLASS_FUNCTION(TWINOBJECT) { return FrameworkClass("TWinObject", {"VWinObject"}).create(); }

TARVEL_CLASS_FUNCTION(VCONTROL) {
  FrameworkClass c("VControl", {"TWinObject"});
  declareControlMembers(c);
  return c.create();
}
TARVEL_CLASS_FUNCTION(TCONTROL) { return FrameworkClass("TControl", {"VControl"}).create(); }

// Controls built on a system window class: the class's own procedure does the work, the object
// sees every message first.
TARVEL_CLASS_FUNCTION(VSTDCONTROL) {
  return FrameworkClass("VStdControl", {"TControl"}).create();
}
TARVEL_CLASS_FUNCTION(TSTDCONTROL) { return FrameworkClass("TStdControl", {"VStdControl"}).create(); }

TARVEL_CLASS_FUNCTION(VWINCONTROL) {
  return FrameworkClass("VWinControl", {"TStdControl"})
      .data("aControls", list({}))
      .inlineMethod("InsertControl", fm("INSERTCONTROL", &wcInsertControl))
      .inlineMethod("RemoveControl", fm("REMOVECONTROL", &wcRemoveControl))
      .inlineMethod("AlignControls", fm("ALIGNCONTROLS", &wcAlignControls))
      .inlineMethod("GoNextControl", fm("GONEXTCONTROL", &wcGoNext))
      .inlineMethod("GoPrevControl", fm("GOPREVCONTROL", &wcGoPrev))
      .inlineMethod("GoFirstControl", fm("GOFIRSTCONTROL", &wcGoFirst))
      .inlineMethod("WMCommand", fm("WMCOMMAND", &wcWMCommand))
      .inlineMethod("Enable", fm("ENABLE", &wcEnable))
      .inlineMethod("Disable", fm("DISABLE", &wcDisable))
      .create();
}
TARVEL_CLASS_FUNCTION(TWINCONTROL) { return FrameworkClass("TWinControl", {"VWinControl"}).create(); }

TARVEL_CLASS_FUNCTION(VSCROLLINGWINCONTROL) {
  return FrameworkClass("VScrollingWinControl", {"TWinControl"})
      .property("lAutoScroll", lgc(true), {.set = fm("_LAUTOSCROLL", &scSetAutoScroll)})
      .inlineMethod("AlignControls", fm("ALIGNCONTROLS", &scAlignControls))
      .inlineMethod("WMHScroll", fm("WMHSCROLL", &scWMScroll<SB_HORZ>))
      .inlineMethod("WMVScroll", fm("WMVSCROLL", &scWMScroll<SB_VERT>))
      .inlineMethod("WMMouseWheel", fm("WMMOUSEWHEEL", &scWMMouseWheel))
      .create();
}
TARVEL_CLASS_FUNCTION(TSCROLLINGWINCONTROL) {
  return FrameworkClass("TScrollingWinControl", {"VScrollingWinControl"}).create();
}
