// The application object, the message loops and their idle pass, shut-down, language texts and
// message boxes.
#include <cstdio>

#include "framework/app/app.h"

#include <ole2.h>
#include <winver.h>

namespace tarvel::fw {

// Runs a script program's windows from start to end: the application object, the message loops,
// shut-down, language texts, message boxes and small system functions for scripts. Run gives the
// main form to messageLoop again and again until no main form is left or termination is asked for.
// The loops and the lTerminate setter share one running flag. A BREAK or QUIT caught in a window
// procedure makes a loop return, and settle then raises it. Initialize has to run first, since it
// creates the objects and the hidden window that the other members use; End takes them down again.
Value appSetProgress(const Value& self, Args& a);
Value appSetOverlayIcon(const Value& self, Args& a);
void releaseTaskbar(const Value& app);

namespace {

// messageLoop sets this at its start and returns once it is false. WM_QUIT, the lTerminate setter
// and APPRUNNING can clear it.
bool g_running = false;
bool g_terminated = false;
int g_language = 0;
// Searched for language texts in the order of the slots. Slot 0 is the program itself, filled by
// moduleSlot on first use.
HMODULE g_modules[256] = {};

Value self0(const Value& self) { return self.deref(); }
// True for one and the same object, not for equal contents. Two NIL values are not the same, so
// removing NIL while there is no main form does not count as removing the main form.
bool same(const Value& a, const Value& b) {
  return a.deref().isObject() && b.deref().isObject() && a.deref().asObject() == b.deref().asObject();
}

Value memvar(const char* name) {
  Symbol* s = intern(name);
  return s->memvar ? Memvars::get(s) : Value();
}

void setMemvar(const char* name, Value v) {
  Symbol* s = intern(name);
  Memvars::declarePublic(s);
  Memvars::put(s, std::move(v));
}

void translateAndDispatch(MSG& msg, HWND mdiClient) {
  // Tab goes to the window before TranslateMDISysAccel can see it, so with Ctrl held it still
  // arrives there as a key.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return;
  }
  if (mdiClient && TranslateMDISysAccel(mdiClient, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

}  // namespace

// A number outside 0..255 means the program itself: -1 and 256 both give slot 0. An unused slot
// inside the range gives a null handle.
HINSTANCE moduleSlot(int n) {
  if (n < 0 || n > 255) n = 0;
  if (!g_modules[0]) g_modules[0] = GetModuleHandleA(nullptr);
  return g_modules[n];
}

// Slot 0 is filled first, or the added module would land in the program's place. The walk ends at
// the first empty slot or at the same handle, so a module is held once. With all 256 slots taken
// nothing changes.
void addModule(HMODULE m) {
  moduleSlot(0);
  for (HMODULE& slot : g_modules)
    if (!slot) {
      slot = m;
      return;
    } else if (slot == m) {
      return;
    }
}

bool runningFlag() { return g_running; }
void setRunningFlag(bool on) { g_running = on; }

void idlePass() {
  releasePending();
  collectGarbage();
}

// Handles what is waiting and returns without blocking. WM_QUIT is taken off the queue here, so
// the running flag is what tells an outer messageLoop about it.
void processMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      g_running = false;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // A handler left a BREAK or QUIT behind; the caller has to raise it before further messages
    // are handled.
    if (transferPending()) break;
  }
}

// The main loop (modal false) and the modal loop of a form.
void messageLoop(const Value& form, bool modal) {
  Value self = form.deref();
  HWND h = hwndOf(self);
  HWND mdiClient = hwndOf(get(self, "OMDICLIENT"));
  HWND mainWnd = nullptr;
  if (modal) {
    Value app = application();
    Value mainForm = app.isObject() ? get(app, "FOMAINFORM") : Value();
    mainWnd = hwndOf(mainForm);
  }
  g_running = true;
  bool restoreWait = false;
  if (!h || !IsWindow(h)) return;
  for (;;) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The idle pass goes through the window procedure as a message for no window.
      windowProc(nullptr, WM_COMPACTING, 0, 0);
      // The idle pass may have closed the form, cleared the flag or left a transfer pending.
      // Without this test GetMessage would block before the loop noticed.
      if (transferPending() || !IsWindow(h) || !g_running) return;
      // GetMessage answers 0 for WM_QUIT and -1 on failure; both end the loop.
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        g_running = false;
        return;
      }
    } else if (msg.message == WM_QUIT) {
      g_running = false;
      return;
    }
    if (restoreWait) {
      // The application is minimised under a modal form: only its restoring gets through.
      if (mainWnd && msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_RESTORE) {
        // The main window is disabled under the modal form, so it is enabled for this one dispatch
        // to let it act on the command. The test masks the low four bits of wParam, which the
        // system uses for itself: 0xF122 still counts as SC_RESTORE, 0xF120.
        EnableWindow(mainWnd, TRUE);
        DispatchMessageA(&msg);
        EnableWindow(mainWnd, FALSE);
        // A system that does not bring owned windows back with their owner leaves the modal form
        // hidden: it comes back here.
        if (!IsWindowVisible(h)) ShowWindow(h, SW_SHOWNA);
        SetFocus(h);
        restoreWait = false;
      } else if (msg.message == WM_PAINT) {
        // Painting is no input. A paint message that is not handled stays due and would be handed
        // out again at once, for ever.
        DispatchMessageA(&msg);
      }
    } else {
      translateAndDispatch(msg, mdiClient);
    }
    if (transferPending() || !IsWindow(h)) return;
    if (modal && modalLoopEnds(h)) return;
    // With the main window on screen, a hidden modal form has been closed and the loop returns.
    // With the main window minimised, the form went out of sight along with it, and the loop waits
    // for the restore.
    if (modal && !IsWindowVisible(h) && !IsIconic(h)) {
      if (mainWnd) {
        if (!IsIconic(mainWnd)) return;
        restoreWait = true;
      }
    }
    if (!g_running) return;
  }
}

void endApplication() {
  Value app = application();
  if (!app.isObject()) return;
  // A run-time error inside END becomes a BREAK, which the catch below drops. END stops at its
  // first error, so the steps after it are not run; that is why the variable is cleared once more
  // at the end.
  Value quiet = nativeBlock([](Args&) -> Value { throw BreakException{Value()}; }, 1);
  Value previous = setErrorBlock(quiet);
  try {
    call(app, "END");
  } catch (BreakException&) {
  }
  setErrorBlock(previous);
  Memvars::put(applicationSymbol(), Value());
}

// Waiting messages are handled while their objects still exist, and only then are the objects
// released and collected. With exit false the process goes on and endApplication is left to the
// caller.
void terminate(bool exit) {
  if (g_terminated) return;
  // Set before the work starts, because the messages handled below can run script code that calls
  // TERMINATE again.
  g_terminated = true;
  finishParkedForm();
  // With a QUIT pending, processMessages would still dispatch one message before it noticed.
  if (!quitPending()) processMessages();
  releaseEverything();
  collectGarbage();
  if (!exit) return;
  endApplication();
  // ExitProcess does not go through the C runtime's exit, so buffered output is written first.
  std::fflush(stdout);
  ExitProcess(static_cast<UINT>(Vm::get().errorLevel));
}

bool frameworkTerminated() { return g_terminated; }
void resetTermination() { g_terminated = false; }

// ---- language texts ----

namespace {

// String resources lie in blocks of 16: id 32769 is in block 32769 / 16 + 1 = 2049, entry 32769 %
// 16 = 1. The first module that has the block in this language decides, even when its entry is
// empty; later modules are then not asked.
std::string findString(int id, int language) {
  auto block = static_cast<WORD>(id / 16 + 1);
  int entry = id % 16;
  for (HMODULE m : g_modules) {
    if (!m) continue;
    HRSRC res = FindResourceExA(m, reinterpret_cast<LPCSTR>(RT_STRING), MAKEINTRESOURCEA(block),
                                MAKELANGID(language, SUBLANG_NEUTRAL));
    if (!res) continue;
    HGLOBAL data = LoadResource(m, res);
    const auto* p = static_cast<const WCHAR*>(LockResource(data));
    if (!p) return "";
    // The entries lie end to end, each a length word and then that many characters without a
    // terminator. An empty entry is a single 0 word, so the step over it is 1.
    for (int i = 0; i < entry; ++i) p += 1 + *p;
    int len = *p;
    if (len == 0) return "";
    int n = WideCharToMultiByte(CP_ACP, 0, p + 1, len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, p + 1, len, out.data(), n, nullptr, nullptr);
    return out;
  }
  return "";
}

}  // namespace

void resetLanguage() { g_language = 0; }

// Takes the text in the thread's language, or in English when that gives nothing, and puts args[0]
// in place of %1, args[1] in place of %2 and so on up to %9. With the one argument "a.txt", "Open
// %1 (%2)" becomes "Open a.txt (%2)": a placeholder beyond the arguments stays. %0 is dropped, and
// an argument that is no string leaves nothing in its place.
std::string languageText(int id, const Value* args, int argc) {
  moduleSlot(0);
  // The low byte names the language without the country: 0x0409 and 0x0809 both give 0x09,
  // English. The result is kept until resetLanguage.
  if (!g_language) g_language = static_cast<int>(GetThreadLocale() & 0xFF);
  std::string text = findString(id, g_language);
  if (text.empty() && g_language != LANG_ENGLISH) text = findString(id, LANG_ENGLISH);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      int n = text[i + 1] - '0';
      if (n == 0) {
        ++i;
        continue;
      }
      if (n <= argc) {
        const Value& v = args[n - 1].deref();
        if (v.isString()) out += v.asString();
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// ---- message boxes ----

std::string boxText(const Value& value) {
  const Value& v = value.deref();
  switch (v.type()) {
    case Type::String: return std::string(v.asString());
    case Type::Object: return "{ " + className(v) + " }";
    case Type::Array: return "{ ... }";
    case Type::Hash: return "{ => }";
    default: {
      std::string t = displayText(v);
      if (v.isNumeric()) t.erase(0, t.find_first_not_of(' '));
      return t;
    }
  }
}

int messageBox(HWND owner, const Value& value, std::string_view title, UINT flags) {
  // A window kept for its next modal show hides first; a box it would have owned goes to the window
  // active after it.
  if (HWND hidden = finishParkedForm(); hidden && owner == hidden) owner = nullptr;
  std::string caption(title);
  if (caption.empty()) {
    Value app = application();
    if (app.isObject()) caption = getText(app, "FCTITLE");
  }
  // For a box without an owner, MB_TASKMODAL makes the system disable the thread's top-level
  // windows, so no owner is filled in then.
  if (!owner && !(flags & MB_TASKMODAL)) owner = GetActiveWindow();
  std::string text = boxText(value);
  int r = MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
  // The box runs a message loop of its own, in which a window procedure may have caught a BREAK or
  // QUIT. It is raised now that the box is gone.
  settle();
  return r;
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

namespace {

// ---- VApplication ----

Value appInitialize(const Value& self, Args&) {
  // With an application object already in place nothing is set up, and the answer is that object,
  // not self.
  Value existing = application();
  if (existing.isObject()) return existing;
  // The variable is set before the members are filled, so that code run by the creations below
  // already finds the application.
  Memvars::declarePublic(applicationSymbol());
  Memvars::put(applicationSymbol(), self0(self));
  static int mutexToken = 0;
  put(self, "PMUTEX", Value::pointer(&mutexToken));
  put(self, "HANDLE", num(0));
  put(self, "FAFORMS", list({}));
  put(self, "FCTITLE", str(""));
  put(self, "OTOOLTIP", send(callFunction("TTOOLTIP", {}), "CREATE", {}));
  put(self, "OBALLOON", send(callFunction("TBALLOON", {}), "CREATE", {}));
  Value ver = callFunction("GETVERSIONEX", {});
  put(self, "FNWINVER", ver.isArray() && !ver.asArray()->items.empty() ? ver.asArray()->items[0] : num(0));
  put(self, "FNWINPLATFORM", callFunction("GETWINPLATFORM", {}));
  put(self, "FAARGUMENTS", callFunction("GETCMDLINE", {}));
  Value file = callFunction("GETMODULEFILENAME", {callFunction("GETINSTANCE", {})});
  put(self, "FCFILENAME", file);
  std::string f = file.isString() ? std::string(file.asString()) : "";
  size_t slash = f.rfind('\\');
  // The directory keeps its closing backslash: "C:\App\run.exe" gives "C:\App\".
  put(self, "FCDIRECTORY", str(slash == std::string::npos ? "" : f.substr(0, slash + 1)));
  call(self, "GETVERSIONINFO");
  // The number in the version text replaces the one GETVERSIONINFO put into FNVERSION, so this has
  // to come after that call.
  Value v = callFunction("VAL", {get(self, "FCVERSION")});
  put(self, "FNVERSION", v);
  call(self, "SETTOOLTIPS");
  // The hidden window that receives the system's broadcast messages.
  std::string cls = getText(self, "CLASSNAME");
  callFunction("REGISTERCLASS", {str(cls)});
  // Broadcasts go to top-level windows, so this one has no parent and is not a message-only
  // window. It lacks the visible style and stays off the screen.
  HWND h = CreateWindowExA(0, cls.c_str(), "", 0, -32768, -32768, 0, 0, nullptr, nullptr, moduleInstance(), nullptr);
  if (h) {
    // link is given nothing but the object, so the handle must be in it first.
    put(self, "HANDLE", handleValue(h));
    link(self, false);
  }
  setMemvar("SCREEN", send(callFunction("TSCREEN", {}), "INITIALIZE", {}));
  setMemvar("PRINTER", send(callFunction("TPRINTER", {}), "INITIALIZE", {}));
  setMemvar("APPDATA", send(callFunction("TAPPDATA", {}), "INITIALIZE", {}));
  // The order counts: SETSCALE takes the pixels per inch from SCREEN, and SETFONT notes the font
  // scale that SETSCALE has worked out.
  call(self, "SETSCALE");
  call(self, "SETFONT");
  // The version is held as major + minor / 100: 4.0 is 4.00 and brings the warning, 4.10 is 4.10
  // and does not.
  Value winVer = get(self, "FNWINVER");
  if (winVer.isNumeric() && winVer.asDouble() < 4.1)
    messageBox(nullptr, str(languageText(32768)), languageText(32769), MB_ICONWARNING | MB_OK);
  OleInitialize(nullptr);
  return self0(self);
}

// The main form can change while its loop runs, so it is read again on each turn. messageLoop
// comes back when the form's window is gone, the running flag is cleared or a transfer is pending;
// settle raises the transfer and so leaves Run.
Value appRun(const Value& self, Args&) {
  Value forms = get(self, "FAFORMS");
  if (!get(self, "FOMAINFORM").isObject() && forms.isArray() && !forms.asArray()->items.empty())
    put(self, "FOMAINFORM", forms.asArray()->items[0]);
  for (;;) {
    Value mainForm = get(self, "FOMAINFORM");
    if (!mainForm.isObject() || getBool(self, "FLTERMINATE")) break;
    HWND h = hwndOf(mainForm);
    if (!h || !IsWindow(h)) {
      // A main form without a window cannot drive the loop: the next visible form takes over.
      call(self, "REMOVEFORM", {mainForm});
      // Should REMOVEFORM leave this form in place, it is cleared here; otherwise the loop would
      // turn for ever on a form without a window.
      if (same(get(self, "FOMAINFORM"), mainForm)) put(self, "FOMAINFORM", Value());
      continue;
    }
    messageLoop(mainForm, false);
    settle();
  }
  for (const char* hook : {"DATASOURCEEXITPROC", "MEMDATASETEXITPROC"}) {
    Symbol* s = findSymbol(hook);
    if (s && s->function) callFunction(s, nullptr, 0);
  }
  return Value();
}

// Both sends go through the setters. Giving up the single instance first destroys the mutex, so a
// new start of the program is not turned away while this one is closing. The second send sets
// FLTERMINATE and clears the running flag; no window is destroyed here.
Value appTerminate(const Value& self, Args&) {
  call(self, "_LSINGLEINSTANCE", {lgc(false)});
  call(self, "_LTERMINATE", {lgc(true)});
  return Value();
}

Value appEnd(const Value& self, Args&) {
  HWND h = hwndOf(self);
  if (h) {
    // Unlinked first, so that the messages DestroyWindow sends no longer find this object.
    unlink(self, false);
    DestroyWindow(h);
    put(self, "HANDLE", num(0));
  }
  for (const char* f : {"FOICON", "FOFONT", "OTOOLTIP", "OBALLOON"}) {
    Value o = get(self, f);
    if (o.isObject()) call(o, "END");
    put(self, f, Value());
  }
  // OTOOLTIP and OBALLOON are NIL by now, so the window handles kept from them are cleared.
  call(self, "SETTOOLTIPS");
  releaseTaskbar(self);
  for (const char* g : {"SCREEN", "PRINTER", "APPDATA"}) {
    Value o = memvar(g);
    if (o.isObject()) {
      call(o, "END");
      setMemvar(g, Value());
    }
  }
  OleUninitialize();
  if (same(application(), self)) Memvars::put(applicationSymbol(), Value());
  return Value();
}

// A new form calls off a termination: the setter clears FLTERMINATE and sets the running flag
// again. A form already in the list is not added twice, and the form becomes the main form when
// there is none. A value that is no object is handed back with nothing changed.
Value appInsertForm(const Value& self, Args& a) {
  Value form = a[1];
  if (!form.isObject()) return form;
  call(self, "_LTERMINATE", {lgc(false)});
  Value forms = get(self, "FAFORMS");
  if (!forms.isArray()) {
    forms = list({});
    put(self, "FAFORMS", forms);
  }
  bool present = false;
  for (const Value& f : forms.asArray()->items) present = present || same(f, form);
  if (!present) forms.asArray()->items.push_back(form);
  if (!get(self, "FOMAINFORM").isObject()) put(self, "FOMAINFORM", form);
  return form;
}

// If the removed form was the main form, the first visible form left takes over: with A as main
// form, B hidden and C visible, removing A makes C the main form. With none visible, the forms
// left are destroyed and the application terminates.
Value appRemoveForm(const Value& self, Args& a) {
  Value form = a[1];
  Value forms = get(self, "FAFORMS");
  if (forms.isArray()) {
    auto& items = forms.asArray()->items;
    for (size_t i = 0; i < items.size(); ++i)
      if (same(items[i], form)) {
        items.erase(items.begin() + static_cast<long>(i));
        break;
      }
  }
  if (same(get(self, "FOMAINFORM"), form)) {
    put(self, "FOMAINFORM", Value());
    if (forms.isArray()) {
      // Walked as a copy, because a form's DESTROY can lead back into this method and change the
      // list.
      std::vector<Value> rest = forms.asArray()->items;
      for (const Value& f : rest) {
        HWND h = hwndOf(f);
        if (h && IsWindowVisible(h)) {
          put(self, "FOMAINFORM", f);
          break;
        }
      }
      if (!get(self, "FOMAINFORM").isObject()) {
        for (const Value& f : rest) call(f, "DESTROY");
        call(self, "_LTERMINATE", {lgc(true)});
      }
    }
  }
  forms = get(self, "FAFORMS");
  if (!forms.isArray() || forms.asArray()->items.empty()) put(self, "FOACTIVEFORM", Value());
  return Value();
}

Value appSetActiveForm(const Value& self, Args& a) {
  put(self, "FOACTIVEFORM", a[1]);
  return Value();
}

// There is no settle here, since the wrapper made by fm raises a pending BREAK or QUIT after the
// method returns. A title that is no string gives the application's title, and a text that is no
// string gives an empty box.
Value appMessageBox(const Value& self, Args& a) {
  finishParkedForm();
  std::string title = a[2].isString() ? std::string(a[2].asString()) : getText(self, "FCTITLE");
  UINT flags = static_cast<UINT>(a[3].isNumeric() ? a[3].asInteger() : 64);
  Value mainForm = get(self, "FOMAINFORM");
  HWND owner = hwndOf(mainForm);
  std::string text = a[1].isString() ? std::string(a[1].asString()) : "";
  int r = MessageBoxA(owner, text.c_str(), title.c_str(), flags);
  return num(r);
}

Value screenValue() { return memvar("SCREEN"); }

// SetScale divides by this number, so an absent SCREEN or an answer of 0 or less gives 96 instead.
int64_t pixelsPerInch() {
  Value s = screenValue();
  Value p = s.isObject() ? call(s, "NPIXELSPERINCH") : Value();
  return p.isNumeric() && p.asInteger() > 0 ? p.asInteger() : 96;
}

// The application font follows the font scale: while no form uses it, a font made at another
// scale is made again, with the same face, size and style, at the present one.
void followFontScale(const Value& self) {
  Value font = get(self, "FOFONT");
  if (!font.isObject()) return;
  Value forms = get(self, "FAFORMS");
  if (forms.isArray() && !forms.asArray()->items.empty()) return;
  Value made = get(self, "NFONTMADEAT"), scale = get(self, "NFONTSCALE");
  // SETFONT below notes the scale of the new font, so the next call stops at this test until the
  // scale changes again.
  if (!scale.isNumeric() || (made.isNumeric() && made.asInteger() == scale.asInteger())) return;
  Value copy = call(callFunction("TFONT", {}), "CREATE",
                    {get(font, "CFACENAME"), get(font, "NSIZE"), get(font, "LBOLD"), get(font, "LITALIC")});
  call(self, "SETFONT", {copy});
}

// A number given here wins over the automatic scale, which comes from the screen: 120 pixels per
// inch give 120 * 100 / 96 = 125. An argument of another type leaves its setting as it was. The
// answer is the second argument, or the scale in force when that is NIL.
Value appSetScale(const Value& self, Args& a) {
  if (a[1].isNumeric()) put(self, "FNSCALE", num(a[1].asInteger()));
  if (a[2].isLogical()) put(self, "FLAUTOSCALE", a[2]);
  bool autoScale = getBool(self, "FLAUTOSCALE");
  int64_t scale = getInt(self, "FNSCALE", 100);
  int64_t ppi = pixelsPerInch();
  if (!a[1].isNumeric() && autoScale) {
    scale = MulDiv(static_cast<int>(ppi), 100, 96);
    put(self, "FNSCALE", num(scale));
  }
  // With automatic scaling the screen's density is taken out again: at 120 pixels per inch scale
  // 125 gives 125 * 96 / 120 = 100, and a scale set to 150 gives 120. Otherwise the fonts take the
  // scale as it stands.
  int64_t fontScale = autoScale ? MulDiv(static_cast<int>(scale), 96, static_cast<int>(ppi)) : scale;
  put(self, "NFONTSCALE", num(fontScale));
  followFontScale(self);
  return a[2].isNil() ? get(self, "FNSCALE") : a[2];
}

// Passes NIL as the second argument, so that lAutoScale keeps its value, and answers the value
// assigned. The setter below does the reverse: turning automatic scaling on works out the scale
// anew, turning it off keeps the last one.
Value appSetScaleProperty(const Value& self, Args& a) {
  std::vector<Value> v{a[1], Value()};
  Args inner(v.data(), 2);
  appSetScale(self, inner);
  return a[1];
}

Value appSetAutoScaleProperty(const Value& self, Args& a) {
  std::vector<Value> v{Value(), a[1]};
  Args inner(v.data(), 2);
  appSetScale(self, inner);
  return a[1];
}

// Takes a font object or has TFONT make one, with its defaults for NIL and from the given value
// otherwise. The previous font is destroyed unless the same object is set again.
Value appSetFont(const Value& self, Args& a) {
  Value font = a[1];
  if (!font.isObject()) {
    Value maker = callFunction("TFONT", {});
    font = font.isNil() ? call(maker, "CREATE") : call(maker, "CREATE", {font});
  }
  Value previous = get(self, "FOFONT");
  if (previous.isObject() && !same(previous, font)) call(previous, "DESTROY");
  Value count = get(font, "NCOUNT");
  put(font, "NCOUNT", num((count.isNumeric() ? count.asInteger() : 0) + 1));
  put(self, "FOFONT", font);
  Value scale = get(self, "NFONTSCALE");
  // followFontScale compares this with the present scale to see whether the font is out of date.
  // 100 is noted when no scale has been worked out yet.
  put(self, "NFONTMADEAT", scale.isNumeric() ? scale : num(100));
  return font;
}

// The font is made on the first read. followFontScale may put another object in its place, so the
// member is read again for the answer.
Value appGetFont(const Value& self, Args& a) {
  Value font = get(self, "FOFONT");
  if (!font.isObject()) return appSetFont(self, a);
  followFontScale(self);
  return get(self, "FOFONT");
}

Value appSetIcon(const Value& self, Args& a) {
  Value icon = a[1];
  if (!icon.isObject()) icon = call(callFunction("TICON", {}), "CREATE", {icon.isNil() ? num(32512) : icon});
  Value previous = get(self, "FOICON");
  if (previous.isObject() && !same(previous, icon)) call(previous, "DESTROY");
  put(self, "FOICON", icon);
  if (HWND h = hwndOf(self)) SendMessageA(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(toHandle<HICON>(get(icon, "HANDLE"))));
  return icon;
}

Value appGetIcon(const Value& self, Args&) {
  Value icon = get(self, "FOICON");
  if (icon.isObject()) return icon;
  Args none(nullptr, 0);
  return appSetIcon(self, none);
}

// Waiting messages are handled before the assignment ends, so script code can run inside it.
Value appSetBusy(const Value& self, Args& a) {
  bool busy = a.logical(1);
  put(self, "FLBUSY", lgc(busy));
  if (busy) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
  } else {
    // Setting the pointer to where it already is makes the system ask the window under it for a
    // cursor again, which ends the wait cursor without having to remember the former one.
    POINT p;
    GetCursorPos(&p);
    SetCursorPos(p.x, p.y);
  }
  processMessages();
  return a[1];
}

Value appSetHelp(const Value& self, Args& a) {
  Value help = a[1];
  if (!help.isObject() && !help.isNil()) help = call(callFunction("THELP", {}), "CREATE", {help});
  Value previous = get(self, "FOHELP");
  if (previous.isObject() && !same(previous, help)) call(previous, "DESTROY");
  put(self, "FOHELP", help);
  return a[1];
}

Value appCallOnHelp(const Value& self, Args& a) {
  EventHandler h = eventHandler(self, "OnHelp");
  if (!h.assigned()) return lgc(false);
  h.call({a[1], a[2], a[3], a[4]});
  return lgc(true);
}

// A bound OnHelp handler takes the request over, whatever it answers. Otherwise the help object
// gets the second argument as a keyword, and SHOWTOC follows if it answers .F. Without a help
// object nothing happens.
Value appHelp(const Value& self, Args& a) {
  if (call(self, "CALLONHELP", {a[1], a[2], a[3], a[4]}).asLogical()) return Value();
  Value help = get(self, "FOHELP");
  if (help.isObject()) {
    Value shown = call(help, "SHOWKEYWORD", {str(toText(a[2])), lgc(false)});
    if (shown.isLogical() && !shown.asLogical()) call(help, "SHOWTOC");
  }
  return Value();
}

// The mutex is named after the title, so cTitle has to be set before lSingleInstance. An empty
// title makes an unnamed mutex, which another process cannot find.
Value appSetMutex(const Value& self, Args& a) {
  bool single = a.logical(1);
  put(self, "FLSINGLEINSTANCE", lgc(single));
  if (single) {
    Value mutex = call(callFunction("TMUTEX", {}), "CREATE", {get(self, "FCTITLE")});
    put(self, "OMUTEX", mutex);
    // The name was already in use, so another instance is running. This one breaks off here unless
    // OnNewInstance answers something other than NIL.
    if (getBool(mutex, "LEXISTING") && fire(self, "OnNewInstance").isNil()) throw BreakException{Value()};
  } else {
    Value mutex = get(self, "OMUTEX");
    if (mutex.isObject()) call(mutex, "DESTROY");
    put(self, "OMUTEX", Value());
  }
  return a[1];
}

// The running flag is the reverse of lTerminate. Setting .T. makes messageLoop return once the
// present message has been handled.
Value appSetTerminate(const Value& self, Args& a) {
  bool v = a.logical(1);
  put(self, "FLTERMINATE", lgc(v));
  setRunningFlag(!v);
  return a[1];
}

HWND g_tooltip = nullptr, g_balloon = nullptr;

Value appSetTooltips(const Value& self, Args&) {
  g_tooltip = hwndOf(get(self, "OTOOLTIP"));
  g_balloon = hwndOf(get(self, "OBALLOON"));
  if (FindResourceA(moduleInstance(), "VL_ICO_VELMAR", reinterpret_cast<LPCSTR>(RT_GROUP_ICON)))
    call(self, "SETICON", {str("VL_ICO_VELMAR")});
  return Value();
}

// The texts lie under the language and code page in hexadecimal: 0x0409 and 0x04B0 with
// FileVersion give \StringFileInfo\040904b0\FileVersion. A missing text gives "".
std::string versionString(const void* block, const char* key, WORD lang, WORD cp) {
  char path[128];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", lang, cp, key);
  char* text = nullptr;
  UINT len = 0;
  if (VerQueryValueA(block, path, reinterpret_cast<void**>(&text), &len) && text && len) return std::string(text);
  return "";
}

// Reads version resource 1 of the program. Without that resource the members keep the values they
// had.
Value appGetVersionInfo(const Value& self, Args&) {
  HRSRC res = FindResourceA(moduleInstance(), MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION));
  if (!res) return Value();
  HGLOBAL data = LoadResource(moduleInstance(), res);
  DWORD size = SizeofResource(moduleInstance(), res);
  const void* p = LockResource(data);
  if (!p || !size) return Value();
  std::vector<char> copy(static_cast<const char*>(p), static_cast<const char*>(p) + size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (VerQueryValueA(copy.data(), "\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
    put(self, "FNVERSION", Value::number(HIWORD(fixed->dwFileVersionMS) + LOWORD(fixed->dwFileVersionMS) / 10.0, 1));
    put(self, "FNRELEASE", num(HIWORD(fixed->dwFileVersionLS)));
    put(self, "FNBUILD", num(LOWORD(fixed->dwFileVersionLS)));
  }
  struct Translation {
    WORD lang, cp;
  }* tr = nullptr;
  // US English and Unicode, for a resource without a translation table. Where there is one, its
  // first entry decides; an entry is two words, hence at least 4 bytes.
  WORD lang = 0x0409, cp = 0x04B0;
  if (VerQueryValueA(copy.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) && tr && len >= 4) {
    lang = tr->lang;
    cp = tr->cp;
  }
  const char* keys[][2] = {{"FileVersion", "FCVERSION"},     {"FileDescription", "FCDESCRIPTION"},
                           {"CompanyName", "FCCOMPANY"},     {"LegalCopyright", "FCCOPYRIGHT"},
                           {"LegalTrademarks", "FCTRADEMARKS"}, {"Comments", "FCCOMMENTS"}};
  for (auto& k : keys) put(self, k[1], str(versionString(copy.data(), k[0], lang, cp)));
  return Value();
}

// One body serves the events without arguments. The event's name is a template argument, so each
// event gets a plain function that can be registered; the names are arrays below because a string
// literal cannot be a template argument.
template <const char* kEvent>
Value appEventNoArgs(const Value& self, Args&) {
  return fire(self, kEvent);
}

constexpr char kFontChange[] = "OnFontChange";
constexpr char kSysColorChange[] = "OnSysColorChange";
constexpr char kTimeChange[] = "OnTimeChange";
constexpr char kThemeChanged[] = "OnThemeChanged";
constexpr char kUserChanged[] = "OnUserChanged";

// The address of a message's text arrives as a number. 0 or a value that is no number gives "";
// any other number must be the address of a zero-terminated text, as it is read unchecked.
std::string textAt(const Value& v) {
  const char* p = reinterpret_cast<const char*>(static_cast<intptr_t>(v.deref().isNumeric() ? v.deref().asInteger() : 0));
  return p ? std::string(p) : std::string();
}

Value appWMActivateApp(const Value& self, Args& a) { return fire(self, "OnActivateApp", {lgc(a.integer(1) != 0)}); }
// The message counts in 65536ths: 32768 / 655.36 gives 50.00 per cent.
Value appWMCompacting(const Value& self, Args& a) {
  return fire(self, "OnCompacting", {Value::number(static_cast<double>(a.integer(1)) / 655.36, 2)});
}
Value appWMDeviceChange(const Value& self, Args& a) { return fire(self, "OnDeviceChange", {a[1], a[2]}); }
Value appWMDevModeChange(const Value& self, Args& a) { return fire(self, "OnDevModeChange", {str(textAt(a[2]))}); }
// SCREEN reads its values again before the event, so a handler finds the new ones there. The width
// is in the low word and the height in the high word: 0x03000400 is 1024 by 768.
Value appWMDisplayChange(const Value& self, Args& a) {
  Value s = screenValue();
  if (s.isObject()) call(s, "GETVALUES");
  uint64_t lp = static_cast<uint64_t>(a.integer(2));
  return fire(self, "OnDisplayChange", {a[1], num(LOWORD(lp)), num(HIWORD(lp))});
}
Value appWMPowerBroadcast(const Value& self, Args& a) { return fire(self, "OnPowerBroadcast", {a[1], a[2]}); }
Value appWMSettingChange(const Value& self, Args& a) { return fire(self, "OnSettingChange", {str(textAt(a[2]))}); }

Value appCurrentDrive(const Value&, Args&) {
  char dir[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, dir);
  if (dir[0] == '\\') return str("\\?");
  return str(std::string(1, dir[0]) + ":");
}

Value appCurrentDir(const Value&, Args&) {
  char dir[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, dir);
  std::string d(dir);
  // A root such as "C:\" already ends in a backslash; "C:\Work" becomes "C:\Work\".
  if (!d.empty() && d.back() != '\\') d += '\\';
  return str(d);
}

Value appDecimalSeparator(const Value&, Args&) {
  char buf[8] = {};
  if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf)) return str("");
  return str(std::string(buf, 1));
}

}  // namespace

// The code above reaches the value behind a property under its name with F in front, as FCTITLE
// for cTitle, and plain data under its own name. Writing FLTERMINATE with put stores the value
// alone, while sending _LTERMINATE runs the setter with its effects, so the two are not
// interchangeable. A new property with a setter needs the same split.
TARVEL_CLASS_FUNCTION(VAPPLICATION) {
  return FrameworkClass("VApplication", {"TComponent"})
      .property("oFont", Value(), {.type = "TFont", .get = fm("OFONT", &appGetFont), .set = fm("_OFONT", &appSetFont)})
      .property("oIcon", Value(), {.type = "TIcon", .set = fm("_OICON", &appSetIcon)})
      .property("cTitle", Value())
      .property("lAutoScale", lgc(false), {.set = fm("_LAUTOSCALE", &appSetAutoScaleProperty)})
      .property("nScale", num(100), {.set = fm("_NSCALE", &appSetScaleProperty)})
      .property("lSingleInstance", lgc(false), {.set = fm("_LSINGLEINSTANCE", &appSetMutex)})
      .property("lUseReturn", lgc(false))
      .property("lBusy", lgc(false), {.set = fm("_LBUSY", &appSetBusy)})
      .property("oHelp", Value(), {.type = "THelp", .set = fm("_OHELP", &appSetHelp)})
      .property("aForms", Value(), {.type = "TForm[]", .readOnly = true})
      .property("oMainForm", Value(), {.type = "TForm", .readOnly = true})
      .property("oActiveForm", Value(), {.type = "TForm", .readOnly = true})
      .property("nWinVer", Value(), {.readOnly = true})
      .property("nWinPlatform", Value(), {.readOnly = true})
      .property("aArguments", Value(), {.readOnly = true})
      .property("cFileName", str(""), {.readOnly = true})
      .property("cDirectory", str(""), {.readOnly = true})
      .property("nVersion", num(0), {.readOnly = true})
      .property("nRelease", num(0), {.readOnly = true})
      .property("nBuild", num(0), {.readOnly = true})
      .property("cVersion", str(""), {.readOnly = true})
      .property("cDescription", str(""), {.readOnly = true})
      .property("cCompany", str(""), {.readOnly = true})
      .property("cCopyright", str(""), {.readOnly = true})
      .property("cTradeMarks", str(""), {.readOnly = true})
      .property("cComments", str(""), {.readOnly = true})
      .property("lTerminate", lgc(false), {.scope = SCOPE_EXPORTED, .set = fm("_LTERMINATE", &appSetTerminate)})
      .data("oActiveControl", Value(), SCOPE_EXPORTED, "TControl")
      .data("pMutex")
      .data("Handle", Value(), SCOPE_EXPORTED | SCOPE_READONLY)
      .data("oTooltip", Value(), SCOPE_EXPORTED | SCOPE_READONLY)
      .data("oBalloon", Value(), SCOPE_EXPORTED | SCOPE_READONLY)
      .data("nFontScale", Value(), SCOPE_EXPORTED | SCOPE_READONLY)
      .data("oMutex", Value(), SCOPE_PROTECTED)
      .data("oOverlayIcon", Value(), SCOPE_PROTECTED)
      .data("nFontMadeAt", Value(), SCOPE_PROTECTED)
      .data("lOverlayOwned", lgc(false), SCOPE_PROTECTED)
      .event("OnHelp", "oSender, HelpId, nPosX, nPosY")
      .event("OnActivateApp", "oSender, lActivate")
      .event("OnCompacting", "oSender, nPercent")
      .event("OnDeviceChange", "oSender, nEventType, pEventData")
      .event("OnDevModeChange", "oSender, cDeviceName")
      .event("OnDisplayChange", "oSender, nBitsPerPixel, nWidth, nHeight")
      .event("OnFontChange", "oSender")
      .event("OnPowerBroadcast", "oSender, nEventType, pEventData")
      .event("OnSettingChange", "oSender, cSection")
      .event("OnSysColorChange", "oSender")
      .event("OnTimeChange", "oSender")
      .event("OnThemeChanged", "oSender")
      .event("OnUserChanged", "oSender")
      .event("OnNewInstance", "oSender")
      .inlineMethod("Initialize", fm("INITIALIZE", &appInitialize))
      .inlineMethod("Run", fm("RUN", &appRun))
      .inlineMethod("Terminate", fm("TERMINATE", &appTerminate))
      .inlineMethod("End", fm("END", &appEnd))
      .inlineMethod("InsertForm", fm("INSERTFORM", &appInsertForm))
      .inlineMethod("RemoveForm", fm("REMOVEFORM", &appRemoveForm))
      .inlineMethod("SetActiveForm", fm("SETACTIVEFORM", &appSetActiveForm))
      .inlineMethod("MessageBox", fm("MESSAGEBOX", &appMessageBox))
      .inlineMethod("SetScale", fm("SETSCALE", &appSetScale))
      .inlineMethod("SetFont", fm("SETFONT", &appSetFont))
      .inlineMethod("GetFont", fm("GETFONT", &appGetFont))
      .inlineMethod("SetIcon", fm("SETICON", &appSetIcon))
      .inlineMethod("GetIcon", fm("GETICON", &appGetIcon))
      .inlineMethod("SetBusy", fm("SETBUSY", &appSetBusy))
      .inlineMethod("SetHelp", fm("SETHELP", &appSetHelp))
      .inlineMethod("Help", fm("HELP", &appHelp))
      .inlineMethod("CallOnHelp", fm("CALLONHELP", &appCallOnHelp), SCOPE_PROTECTED)
      .inlineMethod("SetMutex", fm("SETMUTEX", &appSetMutex), SCOPE_PROTECTED)
      .inlineMethod("SetTooltips", fm("SETTOOLTIPS", &appSetTooltips), SCOPE_PROTECTED)
      .inlineMethod("GetVersionInfo", fm("GETVERSIONINFO", &appGetVersionInfo), SCOPE_PROTECTED)
      .inlineMethod("Link", fm("LINK", [](const Value& s, Args&) { link(s, false); return Value(); }))
      .inlineMethod("Unlink", fm("UNLINK", [](const Value& s, Args& a) { unlink(s, a.logical(1)); return Value(); }))
      .inlineMethod("CurrentDir", fm("CURRENTDIR", &appCurrentDir))
      .inlineMethod("CurrentDrive", fm("CURRENTDRIVE", &appCurrentDrive))
      .inlineMethod("DecimalSeparator", fm("DECIMALSEPARATOR", &appDecimalSeparator))
      .inlineMethod("SetProgress", fm("SETPROGRESS", &appSetProgress))
      .inlineMethod("SetOverlayIcon", fm("SETOVERLAYICON", &appSetOverlayIcon))
      .inlineMethod("WMActivateApp", fm("WMACTIVATEAPP", &appWMActivateApp))
      .inlineMethod("WMCompacting", fm("WMCOMPACTING", &appWMCompacting))
      .inlineMethod("WMDeviceChange", fm("WMDEVICECHANGE", &appWMDeviceChange))
      .inlineMethod("WMDevModeChange", fm("WMDEVMODECHANGE", &appWMDevModeChange))
      .inlineMethod("WMDisplayChange", fm("WMDISPLAYCHANGE", &appWMDisplayChange))
      .inlineMethod("WMFontChange", fm("WMFONTCHANGE", &appEventNoArgs<kFontChange>))
      .inlineMethod("WMPowerBroadcast", fm("WMPOWERBROADCAST", &appWMPowerBroadcast))
      .inlineMethod("WMSettingChange", fm("WMSETTINGCHANGE", &appWMSettingChange))
      .inlineMethod("WMWinIniChange", fm("WMWININICHANGE", &appWMSettingChange))
      .inlineMethod("WMSysColorChange", fm("WMSYSCOLORCHANGE", &appEventNoArgs<kSysColorChange>))
      .inlineMethod("WMTimeChange", fm("WMTIMECHANGE", &appEventNoArgs<kTimeChange>))
      .inlineMethod("WMThemeChanged", fm("WMTHEMECHANGED", &appEventNoArgs<kThemeChanged>))
      .inlineMethod("WMUserChanged", fm("WMUSERCHANGED", &appEventNoArgs<kUserChanged>))
      .create();
}
TARVEL_CLASS_FUNCTION(TAPPLICATION) { return FrameworkClass("TApplication", {"VApplication"}).create(); }

// A form without a window returns NIL at once. Otherwise the call lasts as long as the form's
// loop, and settle raises in the caller what a handler left pending.
TARVEL_FUNCTION(RUNFORM) {
  Value form = args[1];
  if (!hwndOf(form)) return Value();
  messageLoop(form, false);
  settle();
  return Value();
}

// With a number it first waits up to that many milliseconds for input and answers .T. if none
// came; without one it does not wait and answers NIL. Waiting messages are handled in both cases.
TARVEL_FUNCTION(PROCESSMESSAGES) {
  Value result;
  if (args[1].isNumeric()) {
    DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(args.integer(1)), QS_ALLINPUT);
    result = lgc(r == WAIT_TIMEOUT);
  }
  processMessages();
  settle();
  return result;
}

// Sets the flag when given a logical and answers the state after that. Setting .F. ends a running
// messageLoop after the present message.
TARVEL_FUNCTION(APPRUNNING) {
  if (args[1].isLogical()) setRunningFlag(args[1].asLogical());
  return lgc(runningFlag());
}

TARVEL_FUNCTION(TERMINATE) {
  terminate(args[1].isLogical() ? args[1].asLogical() : true);
  return Value();
}

TARVEL_FUNCTION(GETINSTANCE) { return handleValue(moduleSlot(static_cast<int>(args.integer(1)))); }

TARVEL_FUNCTION(GETCMDLINE) {
  std::vector<Value> items;
  auto& argv = argumentVector();
  for (size_t i = 1; i < argv.size(); ++i) items.push_back(str(argv[i]));
  return list(std::move(items));
}

// A handle of 0 asks for the program's own file. n is the number of characters copied, so a failed
// call gives "".
TARVEL_FUNCTION(GETMODULEFILENAME) {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(toHandle<HMODULE>(args[1]), path, MAX_PATH);
  return str(std::string(path, n));
}

TARVEL_FUNCTION(GETVERSIONEX) {
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&vi);
#pragma GCC diagnostic pop
  // Minor versions are counted in hundredths: 6.1 gives 6.01. The build is cut to its low word,
  // because the Windows 95 family keeps the version in the high word.
  return list({Value::number(vi.dwMajorVersion + vi.dwMinorVersion / 100.0, 2), num(vi.dwBuildNumber & 0xFFFF),
               num(vi.dwPlatformId), str(vi.szCSDVersion)});
}

TARVEL_FUNCTION(GETWINPLATFORM) {
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&vi);
#pragma GCC diagnostic pop
  return num(vi.dwPlatformId);
}

// Goes by the forms' own FLACTIVE, not by the application's oActiveForm, and answers the first one
// that has it set.
TARVEL_FUNCTION(GETACTIVEFORM) {
  Value app = application();
  Value forms = app.isObject() ? get(app, "FAFORMS") : Value();
  if (!forms.isArray()) return Value();
  for (const Value& f : forms.asArray()->items)
    if (getBool(f, "FLACTIVE")) return f;
  return Value();
}

TARVEL_FUNCTION(LOGDEBUG) {
  std::string text;
  for (int i = 1; i <= args.count(); ++i) {
    if (i > 1) text += ' ';
    text += boxText(args[i]);
  }
  text += "\r\n";
  OutputDebugStringA(text.c_str());
  return Value();
}

// Keeps a list of failed loads in a public variable, made on the first failure. An entry holds the
// two arguments and the call stack at that moment as texts like "MAIN (12)", so the place of a
// failure can still be found later.
TARVEL_FUNCTION(ERRORLOADRESOURCE) {
  Symbol* s = intern("AERRORLOADRESOURCE");
  Memvars::declarePublic(s);
  Value list_ = Memvars::get(s);
  if (!list_.isArray()) {
    list_ = list({});
    Memvars::put(s, list_);
  }
  std::vector<Value> stack;
  // Walks outwards from the nearest caller, level 0, until there is no frame or the frame has no
  // symbol.
  for (int level = 1;; ++level) {
    const Frame* f = Vm::get().callerFrame(level - 1);
    if (!f || !f->symbol) break;
    stack.push_back(str(f->symbol->name + " (" + std::to_string(f->line) + ")"));
  }
  list_.asArray()->items.push_back(list({args[1], args[2], list(std::move(stack))}));
  callFunction("LOGDEBUG", {str("Error loading " + std::string(args.string(1)) + ":"), args[2]});
  return Value();
}

// The text at an address, read only as far as the memory there can be read: an address that is
// no readable memory gives "" (or the text up to the end of what is readable), never a fault.
TARVEL_FUNCTION(PTRTOSTRING) {
  const char* p = reinterpret_cast<const char*>(static_cast<intptr_t>(args.integer(1)));
  std::string text;
  while (p) {
    // VirtualQuery describes a run of pages of one kind, starting at the page that holds p, so one
    // check covers the bytes up to its end. With p at 0x12FF8, a base of 0x12000 and a size of
    // 0x2000, the end is 0x14000 and 4104 bytes can be read.
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT) break;
    DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                     PAGE_EXECUTE_WRITECOPY;
    // PAGE_GUARD is set in addition to a readable protection, so it needs a test of its own:
    // reading such a page would raise an exception.
    if (!(mbi.Protect & readable) || (mbi.Protect & (PAGE_GUARD | PAGE_NOACCESS))) break;
    const char* end = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
    const char* q = p;
    while (q < end && *q) ++q;
    text.append(p, static_cast<size_t>(q - p));
    if (q < end) break;  // the terminator
    p = end;             // the text goes on into the next region
  }
  return str(text);
}

// The arguments after the id fill the placeholders in order: the second argument is %1, the third
// %2.
TARVEL_FUNCTION(LT) {
  std::vector<Value> rest;
  for (int i = 2; i <= args.count(); ++i) rest.push_back(args[i]);
  return str(languageText(static_cast<int>(args.integer(1)), rest.data(), static_cast<int>(rest.size())));
}

TARVEL_FUNCTION(MSGINFO) { return num(messageBox(nullptr, args[1], args.string(2), MB_ICONINFORMATION | MB_OK)); }
TARVEL_FUNCTION(MSGALERT) { return num(messageBox(nullptr, args[1], args.string(2), MB_ICONWARNING | MB_OK)); }
TARVEL_FUNCTION(MSGSTOP) { return num(messageBox(nullptr, args[1], args.string(2), MB_ICONERROR | MB_OK)); }
TARVEL_FUNCTION(MESSAGEBOX) {
  UINT flags = static_cast<UINT>(args.integer(4));
  // MB_OK is also 0, so a box asked for with no flags, or with MB_OK alone, gets the information
  // icon.
  if (flags == 0) flags = MB_ICONINFORMATION;
  return num(messageBox(toHandle(args[1]), args[2], args.string(3), flags));
}

TARVEL_FUNCTION(CURSORWAIT) {
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  return Value();
}

// Also .T. when OLE was already initialised on this thread, since that counts as success. Such a
// call needs its own OLEUNINITIALIZE too.
TARVEL_FUNCTION(OLEINITIALIZE) { return lgc(SUCCEEDED(OleInitialize(nullptr))); }
TARVEL_FUNCTION(OLEUNINITIALIZE) {
  OleUninitialize();
  return Value();
}

// The product is held in 64 bits, so it cannot overflow, and the quotient is rounded: 5, 3, 2
// gives 8. A divisor of 0 gives -1.
TARVEL_FUNCTION(MULDIV) {
  return num(MulDiv(static_cast<int>(args.integer(1)), static_cast<int>(args.integer(2)), static_cast<int>(args.integer(3))));
}

// ---- TMutex: a named system mutex, for single-instance programs ----

namespace {

Value mutexCreate(const Value& self, Args& a) {
  std::string name(a.string(1));
  HANDLE h = CreateMutexA(nullptr, TRUE, name.empty() ? nullptr : name.c_str());
  // GetLastError must be read before another system call can change it. An existing mutex is
  // opened, not owned, in spite of the TRUE above.
  bool existing = h && GetLastError() == ERROR_ALREADY_EXISTS;
  put(self, "HANDLE", handleValue(h));
  put(self, "LEXISTING", lgc(existing));
  put(self, "CNAME", str(name));
  return self.deref();
}

Value mutexDestroy(const Value& self, Args&) {
  HANDLE h = toHandle<HANDLE>(get(self, "HANDLE"));
  if (h) {
    // Only the object that created the mutex owns it and may release it; one that found it
    // existing just closes its handle.
    if (!getBool(self, "LEXISTING")) ReleaseMutex(h);
    CloseHandle(h);
  }
  put(self, "HANDLE", num(0));
  return Value();
}

}  // namespace

TARVEL_CLASS_FUNCTION(TMUTEX) {
  return FrameworkClass("TMutex", {"TComponent"})
      .data("Handle", num(0))
      .data("lExisting", lgc(false))
      .data("cName", str(""))
      .inlineMethod("Create", fm("CREATE", &mutexCreate))
      .inlineMethod("Destroy", fm("DESTROY", &mutexDestroy))
      .create();
}
