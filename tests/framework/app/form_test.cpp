// Forms: the modal loop and its result, closing and refusing to close, centring, scaling, the
// saved placement and misuse of a form by a program.
#include "gui.h"

#include <cstdlib>
#include <thread>

namespace tarvel::fw::test {
namespace {

bool same(const Value& a, const Value& b) {
  return a.isObject() && b.isObject() && a.asObject() == b.asObject();
}

struct Dialog {
  Value form, ok, cancel, edit;
};

Dialog makeDialog() {
  Dialog d;
  d.form = makeForm("TFORM", "Modal dialog");
  call(d.form, "_NBORDERSTYLE", {Value::integer(3)});
  d.edit = call(callFunction("TERRORMEMO", {}), "NEW", {d.form});
  call(d.edit, "SETBOUNDS", {Value::integer(10), Value::integer(50), Value::integer(200), Value::integer(24)});
  call(d.edit, "CREATE");
  d.ok = makeButton(d.form, "OK", 10, 10);
  call(d.ok, "_NMODALRESULT", {Value::integer(1)});
  call(d.ok, "_LDEFAULT", {Value::logical(true)});
  call(d.ok, "CREATE");
  d.cancel = makeButton(d.form, "Cancel", 110, 10);
  call(d.cancel, "_LCANCEL", {Value::logical(true)});
  call(d.cancel, "CREATE");
  return d;
}

// Destroys whatever modal window is left after a test that went wrong, so that nothing hangs.
void watchdog(HWND h) {
  after(8000, [h] {
    if (IsWindow(h)) DestroyWindow(h);
  });
}

}  // namespace

TEST(Forms, ShowModalAnswersTheModalResultOfWhatEndedIt) {
  struct Case {
    const char* name;
    std::function<void(const Dialog&)> act;
    int64_t expected;
  } cases[] = {
      {"OK clicked", [](const Dialog& d) { PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0); }, 1},
      {"Enter in the edit", [](const Dialog& d) { PostMessageA(hwndOf(d.edit), WM_KEYDOWN, VK_RETURN, 0); }, 1},
      {"Esc in the edit", [](const Dialog& d) { PostMessageA(hwndOf(d.edit), WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
      {"close box", [](const Dialog& d) { PostMessageA(hwndOf(d.form), WM_CLOSE, 0, 0); }, 0},
  };
  Value main = makeForm("TFORM", "Main form");
  call(main, "SHOW");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog d = makeDialog();
    HWND h = hwndOf(d.form);
    watchdog(h);
    bool mainDisabled = false;
    after(150, [&] {
      mainDisabled = !IsWindowEnabled(hwndOf(main));
      c.act(d);
    });
    DWORD start = GetTickCount();
    Value r = call(d.form, "SHOWMODAL");
    EXPECT_LT(GetTickCount() - start, 5000u);  // ended by the action, not by the watchdog
    EXPECT_EQ(r.asInteger(), c.expected);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(IsWindowEnabled(hwndOf(main)));
    cancelTimers();
  }
  call(main, "END");
  idle();
}

TEST(Forms, EscClosesADialogWithoutACancelButton) {
  Value form = makeForm("TFORM", "No cancel");
  call(form, "_NBORDERSTYLE", {Value::integer(3)});
  Value ok = makeButton(form, "OK", 10, 10);
  call(ok, "_NMODALRESULT", {Value::integer(1)});
  call(ok, "CREATE");
  HWND h = hwndOf(form);
  watchdog(h);
  after(100, [&] { PostMessageA(hwndOf(ok), WM_KEYDOWN, VK_ESCAPE, 0); });
  EXPECT_EQ(call(form, "SHOWMODAL").asInteger(), 0);
  EXPECT_FALSE(IsWindow(h));
  // Without the close box Esc does nothing.
  form = makeForm("TFORM", "No close box");
  call(form, "_NBORDERSTYLE", {Value::integer(3)});
  call(form, "_LCLOSEBOX", {Value::logical(false)});
  h = hwndOf(form);
  call(form, "SHOW");
  EXPECT_EQ(SendMessageA(h, WM_KEYDOWN, VK_ESCAPE, 0), 0);  // default processing answers 0 too
  EXPECT_TRUE(IsWindowVisible(h));
  cancelTimers();
  call(form, "END");
  idle();
}

TEST(Forms, AClickHandlerThatAnswersFalseKeepsTheDialogOpen) {
  Dialog d = makeDialog();
  HWND h = hwndOf(d.form);
  watchdog(h);
  int clicks = 0;
  call(d.ok, "_ONCLICK", {nativeBlock([&](Args&) { return Value::logical(++clicks > 1); })});
  bool openAfterFirst = false;
  after(100, [&] { PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0); });
  after(400, [&] {
    openAfterFirst = IsWindow(h) && IsWindowVisible(h);
    PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(call(d.form, "SHOWMODAL").asInteger(), 1);
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(clicks, 2);
  cancelTimers();
  idle();
}

TEST(Forms, AHiddenOnCloseDialogCanBeShownModalAgain) {
  Dialog d = makeDialog();
  call(d.form, "_LHIDEONCLOSE", {Value::logical(true)});
  HWND h = hwndOf(d.form);
  watchdog(h);
  call(d.edit, "_CTEXT", {str("kept")});
  after(100, [&] { PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0); });
  EXPECT_EQ(call(d.form, "SHOWMODAL").asInteger(), 1);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  after(100, [&] { PostMessageA(hwndOf(d.cancel), BM_CLICK, 0, 0); });
  EXPECT_EQ(call(d.form, "SHOWMODAL").asInteger(), 2);
  EXPECT_EQ(windowText(hwndOf(d.edit)), "kept");
  cancelTimers();
  call(d.form, "END");
  idle();
}

TEST(Forms, OnCloseCanRefuse) {
  Value form = makeForm();
  call(form, "SHOW");
  HWND h = hwndOf(form);
  // By the argument passed by reference, and by the handler's answer.
  call(form, "_ONCLOSE", {macroBlock("{|o, lClose| lClose := .F.}")});
  EXPECT_FALSE(call(form, "CLOSE").asLogical());
  EXPECT_TRUE(IsWindow(h));
  call(form, "_ONCLOSE", {macroBlock("{|o| .F.}")});
  EXPECT_FALSE(call(form, "CLOSE").asLogical());
  EXPECT_TRUE(IsWindow(h));
  call(form, "_ONCLOSE", {macroBlock("{|o, lClose| lClose := .T.}")});
  EXPECT_TRUE(call(form, "CLOSE").asLogical());
  EXPECT_FALSE(IsWindow(h));
  idle();
}

TEST(Forms, ScaleCentreAndSavedPlacement) {
  Value app = application();
  call(app, "_NSCALE", {Value::integer(125)});
  Value form = callFunction("TFORM", {});
  call(form, "NEW");
  call(form, "SETBOUNDS", {Value::integer(0), Value::integer(0), Value::integer(400), Value::integer(300)});
  call(form, "CREATE");
  HWND h = hwndOf(form);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 375);
  // Made again after its end, the form keeps its size: the design was scaled once.
  call(form, "END");
  call(form, "CREATE");
  h = hwndOf(form);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 375);
  call(app, "_NSCALE", {Value::integer(100)});
  callFunction("CENTERWINDOW", {handleValue(h)});
  GetWindowRect(h, &r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoA(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi);
  EXPECT_EQ(r.left, (mi.rcMonitor.left + mi.rcMonitor.right - 500) >> 1);
  EXPECT_EQ(r.top, (mi.rcMonitor.top + mi.rcMonitor.bottom - 375) >> 1);
  std::string state = call(form, "SAVESTATE").asString().data();
  ASSERT_EQ(state.size(), 17u);
  EXPECT_EQ(state.back(), 'n');  // hidden, normal
  EXPECT_EQ(state.substr(8, 8), "01F40177");
  call(form, "RESTORESTATE", {str("0010002000C80064N")});
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_TRUE(IsWindowVisible(h));
  call(form, "RESTORESTATE", {str("0010002000C8006")});  // 16 characters: ignored
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 200);
  call(form, "RESTORESTATE", {str("FFF6002000C80064n")});
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, -10);
  EXPECT_FALSE(IsWindowVisible(h));
  // Maximised, then hidden: "x"; the normal rectangle is the one before maximising.
  ShowWindow(h, SW_MAXIMIZE);
  ShowWindow(h, SW_HIDE);
  state = call(form, "SAVESTATE").asString().data();
  EXPECT_EQ(state, "FFF6002000C80064x");
  call(form, "END");
  idle();
}

TEST(Forms, ClientSizeFocusNavigationAndShortcuts) {
  Value form = makeForm("TFORM", "Navigation");
  call(form, "_NCLIENTWIDTH", {Value::integer(300)});
  call(form, "_NCLIENTHEIGHT", {Value::integer(150)});
  RECT rc;
  GetClientRect(hwndOf(form), &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 150);
  Value a = makeButton(form, "&Alpha", 10, 10);
  call(a, "CREATE");
  EXPECT_FALSE(call(form, "LMSGAUTO").asLogical());
  Value b = makeButton(form, "&Beta", 110, 10);
  call(b, "_CMESSAGE", {str("Runs Beta")});
  call(b, "CREATE");
  EXPECT_TRUE(call(form, "LMSGAUTO").asLogical());  // a control with a status message came in
  int betaClicks = 0;
  call(b, "_ONCLICK", {nativeBlock([&](Args&) { ++betaClicks; return Value(); })});
  call(form, "SHOW");
  SetForegroundWindow(hwndOf(form));
  SetFocus(hwndOf(a));
  SendMessageA(hwndOf(a), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(GetFocus(), hwndOf(b));
  EXPECT_TRUE(same(get(form, "FOACTIVECONTROL"), b));
  SendMessageA(hwndOf(b), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(GetFocus(), hwndOf(a));
  // Alt+B: the form's shortcut table finds Beta, which takes the focus and clicks itself.
  EXPECT_EQ(SendMessageA(hwndOf(form), WM_SYSCHAR, 'b', 0), 0);
  EXPECT_EQ(betaClicks, 1);
  EXPECT_EQ(GetFocus(), hwndOf(b));
  // Key releases reach the form's OnKeyUp with the key and its flags.
  int64_t released = 0;
  call(form, "_ONKEYUP", {nativeBlock([&](Args& k) {
         released = k[2].asInteger();
         return Value();
       })});
  SendMessageA(hwndOf(form), WM_KEYUP, 'Q', 0);
  EXPECT_EQ(released, 'Q');
  std::string shot = screenshot(hwndOf(form), "form_navigation");
  EXPECT_FALSE(shot.empty());
  call(form, "END");
  idle();
}

TEST(Forms, AnErrorInAHandlerDuringAModalLoopReachesTheErrorDialog) {
  Dialog d = makeDialog();
  HWND h = hwndOf(d.form);
  watchdog(h);
  call(d.ok, "_ONCLICK", {macroBlock("{|| 1 + \"a\"}")});
  bool dialogSeen = false;
  after(100, [&] { PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0); });
  after(400, [&] {
    HWND box = findWindow("TErrorForm");
    dialogSeen = box != nullptr;
    if (box) PostMessageA(findChild(box, "&Quit"), BM_CLICK, 0, 0);
  });
  after(6000, [] {
    if (HWND box = findWindow("TErrorForm")) DestroyWindow(box);
  });
  bool broke = false;
  try {
    call(d.form, "SHOWMODAL");
  } catch (BreakException& b) {
    broke = ErrorView::of(b.value).subCode == 1081;
  }
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(broke);  // Quit ends the modal loop with a BREAK carrying the error
  EXPECT_TRUE(IsWindow(h));
  cancelTimers();
  call(d.form, "END");
  Vm::get().errorLevel = 0;
  idle();
}

TEST(Forms, MenuSelectionReachesTheEventOrTheMessageBar) {
  Value form = makeForm("TFORM", "Menus");
  Value menu = call(callFunction("TMENU", {}), "NEW", {form});
  Value item = call(menu, "ADDITEM", {str("&Open")});
  ASSERT_TRUE(item.isObject());
  call(item, "_CMESSAGE", {str("Opens a file")});
  call(menu, "SETMENU");
  HMENU hMenu = toHandle<HMENU>(get(menu, "HANDLE"));
  WPARAM w = MAKEWPARAM(static_cast<WORD>(getInt(item, "NID")), MF_STRING);
  std::string seen;
  call(form, "_ONMENUSELECT", {nativeBlock([&](Args& a) {
         seen = std::string(a[4].asString());
         return Value();
       })});
  SendMessageA(hwndOf(form), WM_MENUSELECT, w, reinterpret_cast<LPARAM>(hMenu));
  EXPECT_EQ(seen, "Opens a file");
  // Without a handler the form's message bar shows the text while the menu is open.
  call(form, "_ONMENUSELECT", {Value()});
  Value bar = call(callFunction("TSTATUSBAR", {}), "NEW", {form});
  call(bar, "CREATE");
  call(bar, "_CTEXT", {str("Ready")});
  ASSERT_TRUE(get(form, "OMSGBAR").isObject());
  SendMessageA(hwndOf(form), WM_MENUSELECT, w, reinterpret_cast<LPARAM>(hMenu));
  EXPECT_EQ(call(bar, "CTEXT").asString(), "Opens a file");
  SendMessageA(hwndOf(form), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(call(bar, "CTEXT").asString(), "Ready");
  call(form, "END");
  idle();
}

TEST(Forms, MisuseOfAFormRaisesNoFault) {
  Value form = makeForm();
  Value button = makeButton(form, "Boom", 10, 10);
  call(button, "CREATE");
  // A handler that raises an error inside a message sent by the program: the error reaches the
  // program's error block, after the system's code has returned.
  call(button, "_ONCLICK", {macroBlock("{|| 1 + \"a\"}")});
  Value err;
  EXPECT_TRUE(catchErrors([&] { callFunction("SENDMESSAGE", {get(button, "HANDLE"), Value::integer(BM_CLICK), Value::integer(0), Value::integer(0)}); }, &err));
  EXPECT_EQ(ErrorView::of(err).subCode, 1081);
  EXPECT_TRUE(IsWindow(hwndOf(form)));
  call(form, "END");
  // A destroyed form and bad handles: answers, no fault.
  EXPECT_TRUE(call(form, "CLOSE").asLogical());
  call(form, "SETBOUNDS", {Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4)});
  EXPECT_EQ(call(form, "SENDMSG", {Value::integer(WM_CLOSE)}).asInteger(), 0);
  EXPECT_EQ(call(form, "SAVESTATE").asString(), "");
  EXPECT_EQ(callFunction("SENDMESSAGE", {Value::integer(0), Value::integer(16)}).asInteger(), 0);
  EXPECT_EQ(callFunction("SENDMESSAGE", {Value::integer(0x7FFF1234), Value::integer(16)}).asInteger(), 0);
  EXPECT_TRUE(callFunction("GETCONTROLFROMHANDLE", {str("text")}).isNil());
  idle();
}

}  // namespace tarvel::fw::test

// ---- the modal loop with other forms around ----

namespace tarvel::fw::test {
namespace {

std::vector<std::string>& enableLog() {
  static std::vector<std::string> log;
  return log;
}

Value logEnable(const Value& self, Args& a) {
  enableLog().push_back(getText(self, "FCTEXT") + (a.integer(1) ? " on" : " off"));
  return Value();
}

}  // namespace
}  // namespace tarvel::fw::test

using namespace tarvel;
using namespace tarvel::fw;
using namespace tarvel::fw::test;

TARVEL_CLASS_FUNCTION(TENABLEPROBE) {
  return FrameworkClass("TEnableProbe", {"TForm"}).inlineMethod("WMEnable", fm("WMENABLE", &logEnable)).create();
}

namespace tarvel::fw::test {

TEST(Forms, NestedModalFormsDisableAndEnableTheOthersInOrder) {
  enableLog().clear();
  Value main = makeForm("TENABLEPROBE", "Main");
  call(main, "SHOW");
  Value side = makeForm("TENABLEPROBE", "Side");
  call(side, "SHOW");
  Value hidden = makeForm("TENABLEPROBE", "Hidden");  // not shown: left alone
  Value a = makeForm("TENABLEPROBE", "A");
  Value b = makeForm("TENABLEPROBE", "B");
  watchdog(hwndOf(a));
  watchdog(hwndOf(b));
  bool inB = false, afterB = false;
  after(100, [&] {
    after(100, [&] {
      inB = !IsWindowEnabled(hwndOf(main)) && !IsWindowEnabled(hwndOf(side)) && !IsWindowEnabled(hwndOf(a)) &&
            IsWindowEnabled(hwndOf(b));
      PostMessageA(hwndOf(b), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(call(b, "SHOWMODAL").asInteger(), 0);
    // Back in A's loop: A works again, the forms A disabled stay disabled.
    afterB = IsWindowEnabled(hwndOf(a)) && !IsWindowEnabled(hwndOf(main)) && !IsWindowEnabled(hwndOf(side));
    // Ended while minimised (without WMClose, which would hand the activation back to the form
    // active before A first), A ends its loop, which enables the others in their order.
    ShowWindow(hwndOf(a), SW_MINIMIZE);
    after(50, [&] { call(a, "END"); });
  });
  EXPECT_EQ(call(a, "SHOWMODAL").asInteger(), 0);
  EXPECT_TRUE(inB);
  EXPECT_TRUE(afterB);
  EXPECT_TRUE(IsWindowEnabled(hwndOf(main)));
  EXPECT_TRUE(IsWindowEnabled(hwndOf(side)));
  EXPECT_TRUE(IsWindowEnabled(hwndOf(hidden)));
  std::vector<std::string> expected{"Main off", "Side off", "A off", "A on", "Main on", "Side on"};
  EXPECT_EQ(enableLog(), expected);
  cancelTimers();
  for (const Value& f : {main, side, hidden}) call(f, "END");
  idle();
}

// A modal show asked to keep its window (the step window's, from one statement to the next) ends
// with the window on screen and the others disabled; the form's next modal show takes it back as it
// is, and whatever else comes first hides it and enables the others: the program's own messages,
// another modal form, or the form's end.
TEST(Forms, AModalShowThatKeepsItsWindowHidesItOnlyWhenSomethingElseComesFirst) {
  Value main = makeForm("TFORM", "Main");
  call(main, "SHOW");
  HWND mainWnd = hwndOf(main);
  Dialog d = makeDialog();
  call(d.form, "_LHIDEONCLOSE", {Value::logical(true)});
  HWND h = hwndOf(d.form);
  watchdog(h);
  auto press = [](const Value& button) { after(100, [button] { PostMessageA(hwndOf(button), BM_CLICK, 0, 0); }); };
  auto kept = [&] { return IsWindowVisible(h) && !IsWindowEnabled(mainWnd); };

  press(d.ok);
  EXPECT_EQ(showModal(d.form, Value(), false, true).asInteger(), 1);
  EXPECT_TRUE(kept());
  call(d.edit, "_CTEXT", {str("changed between the shows")});
  press(d.cancel);
  EXPECT_EQ(showModal(d.form, Value(), false, true).asInteger(), 2);
  EXPECT_TRUE(kept());
  EXPECT_EQ(windowText(hwndOf(d.edit)), "changed between the shows");
  pump();
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_TRUE(IsWindowEnabled(mainWnd));

  // Another modal form first: the kept window hides before it shows, and the main form is disabled
  // by it and enabled after it, as with no kept window.
  press(d.ok);
  EXPECT_EQ(showModal(d.form, Value(), false, true).asInteger(), 1);
  Dialog other = makeDialog();
  watchdog(hwndOf(other.form));
  bool hiddenFirst = false;
  after(100, [&] {
    hiddenFirst = !IsWindowVisible(h) && !IsWindowEnabled(mainWnd) && IsWindowEnabled(h);
    PostMessageA(hwndOf(other.ok), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(call(other.form, "SHOWMODAL").asInteger(), 1);
  EXPECT_TRUE(hiddenFirst);
  EXPECT_TRUE(IsWindowEnabled(mainWnd));

  // Ended while kept: the main form works again. A plain modal show of the same kind hides at once.
  press(d.ok);
  EXPECT_EQ(showModal(d.form, Value(), false, true).asInteger(), 1);
  EXPECT_TRUE(kept());
  call(d.form, "END");
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(IsWindowEnabled(mainWnd));
  Dialog plain = makeDialog();
  call(plain.form, "_LHIDEONCLOSE", {Value::logical(true)});
  watchdog(hwndOf(plain.form));
  press(plain.ok);
  EXPECT_EQ(call(plain.form, "SHOWMODAL").asInteger(), 1);
  EXPECT_FALSE(IsWindowVisible(hwndOf(plain.form)));
  EXPECT_TRUE(IsWindowEnabled(mainWnd));
  cancelTimers();
  for (const Value& f : {plain.form, main}) call(f, "END");
  idle();
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {

// The system minimises an application with a modal form up by hiding the form with its owner; the
// modal loop then waits for the restore, lets only that through (and painting, so that the forms
// still on the screen keep their faces), and shows the modal form with the focus again.
TEST(Forms, MinimisedWithAModalDialogUpTheApplicationComesBackWhole) {
  Value main = makeForm("TFORM", "Main form");
  call(main, "SHOW");
  SetForegroundWindow(hwndOf(main));
  // A form of its own, not owned by the main form, stays on the screen.
  Value other = callFunction("TFORM", {});
  call(other, "NEW", {application()});
  call(other, "SETBOUNDS", {Value::integer(500), Value::integer(100), Value::integer(300), Value::integer(200)});
  call(other, "_CTEXT", {str("Other form")});
  call(other, "CREATE");
  call(other, "SHOW");
  SetForegroundWindow(hwndOf(main));
  Dialog d = makeDialog();
  HWND h = hwndOf(d.form), hm = hwndOf(main), ho = hwndOf(other);
  ASSERT_EQ(GetWindow(h, GW_OWNER), hm);
  ASSERT_EQ(GetWindow(ho, GW_OWNER), nullptr);
  watchdog(h);
  int clicks = 0;
  call(d.ok, "_ONCLICK", {nativeBlock([&](Args&) { ++clicks; return Value(); })});
  struct Seen {
    bool hidden = false, clickDropped = false, painted = false;
  } seen;
  std::thread helper;
  after(150, [&] {
    // Hidden with its owner, as the system does; whether the system shows it again on restoring
    // is its own affair (here it does not).
    ShowWindow(h, SW_HIDE);
    ShowWindow(hm, SW_MINIMIZE);
    seen.hidden = IsIconic(hm) && !IsWindowVisible(h);
    // From now on the loop waits for the restore: the timers of this test are not dispatched, so
    // a thread of its own acts and looks.
    helper = std::thread([&] {
      PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0);  // input while minimised: dropped
      Sleep(200);
      InvalidateRect(ho, nullptr, TRUE);
      Sleep(300);
      RECT r;
      seen.painted = !GetUpdateRect(ho, &r, FALSE);
      seen.clickDropped = clicks == 0 && IsWindow(h);
      PostMessageA(hm, WM_SYSCOMMAND, SC_RESTORE, 0);
    });
  });
  struct Back {
    bool mainRestored = false, mainDisabled = false, dialogShown = false, focused = false;
  } back;
  after(1200, [&] {
    back.mainRestored = !IsIconic(hm);
    back.mainDisabled = !IsWindowEnabled(hm);
    back.dialogShown = IsWindowVisible(h) != 0;
    back.focused = GetFocus() == h || IsChild(h, GetFocus());
    screenshot(h, "modal_after_restore");
    PostMessageA(hwndOf(d.ok), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(call(d.form, "SHOWMODAL").asInteger(), 1);
  if (helper.joinable()) helper.join();
  EXPECT_TRUE(seen.hidden);
  EXPECT_TRUE(seen.clickDropped);
  EXPECT_TRUE(seen.painted);
  EXPECT_TRUE(back.mainRestored);
  EXPECT_TRUE(back.mainDisabled);
  EXPECT_TRUE(back.dialogShown);
  EXPECT_TRUE(back.focused);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(IsWindowEnabled(hm));
  cancelTimers();
  call(main, "END");
  call(other, "END");
  idle();
}

}  // namespace tarvel::fw::test

// ---- a window that cannot be created ----

namespace tarvel::fw::test {
namespace {

int g_refusals = 0;  // how many more window creations the refusing form turns down

Value refuseCreation(const Value&, Args&) {
  if (g_refusals <= 0) return Value();
  --g_refusals;
  return Value::logical(false);  // WM_NCCREATE answered 0: the system gives up the window
}

}  // namespace
}  // namespace tarvel::fw::test

TARVEL_CLASS_FUNCTION(TREFUSINGFORM) {
  return FrameworkClass("TRefusingForm", {"TForm"}).inlineMethod("WMNCCreate", fm("WMNCCREATE", &refuseCreation)).create();
}

namespace tarvel::fw::test {

TEST(Forms, AFormWhoseWindowCannotBeMadeIsKeptAndShowTriesAgain) {
  g_refusals = 1;
  Value form = callFunction("TREFUSINGFORM", {});
  call(form, "NEW");
  int created = 0;
  call(form, "_ONCREATE", {nativeBlock([&](Args&) { ++created; return Value(); })});
  call(form, "CREATE");
  EXPECT_EQ(hwndOf(form), nullptr);
  EXPECT_FALSE(call(form, "LCREATED").asLogical());
  EXPECT_EQ(created, 1);
  bool listed = false;
  for (const Value& f : call(application(), "AFORMS").asArray()->items) listed = listed || same(f, form);
  EXPECT_TRUE(listed);
  call(form, "SHOW");
  ASSERT_NE(hwndOf(form), nullptr);
  EXPECT_TRUE(IsWindowVisible(hwndOf(form)));
  EXPECT_EQ(created, 2);
  EXPECT_TRUE(same(controlFromHandle(hwndOf(form)), form));
  EXPECT_EQ(call(application(), "AFORMS").asArray()->items.size(), 1u);
  call(form, "END");
  idle();
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {

// Icons from the parent, WM_COPYDATA, size limits and help requests.
TEST(Forms, IconsCopyDataSizeLimitsAndHelp) {
  Value owner = makeForm("TFORM", "Owner");
  call(owner, "SETICON", {Value::integer(32513)});
  HICON ownerIcon = toHandle<HICON>(get(call(owner, "GETICON"), "HANDLE"));
  ASSERT_TRUE(ownerIcon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hwndOf(owner), WM_GETICON, ICON_BIG, 0)), ownerIcon);
  Value owned = callFunction("TFORM", {});
  call(owned, "NEW", {owner});
  call(owned, "CREATE");
  // Without an icon of its own the owned form shows its parent's; told not to, none.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hwndOf(owned), WM_GETICON, ICON_BIG, 0)), ownerIcon);
  call(owned, "_LPARENTICON", {Value::logical(false)});
  EXPECT_EQ(SendMessageA(hwndOf(owned), WM_GETICON, ICON_BIG, 0), 0);
  call(owned, "SETICON", {Value::integer(32516)});
  EXPECT_NE(reinterpret_cast<HICON>(SendMessageA(hwndOf(owned), WM_GETICON, ICON_BIG, 0)), ownerIcon);

  // WM_COPYDATA: the bytes without their terminator and the identifier; 1 unless the handler
  // answers another number.
  std::string got;
  int64_t id = 0;
  Value answer;
  call(owned, "_ONCOPYDATA", {nativeBlock([&](Args& a) {
         got = std::string(a[2].asString());
         id = a[3].asInteger();
         return answer;
       })});
  static char data[] = "hello";
  COPYDATASTRUCT cds{5, sizeof data, data};
  EXPECT_EQ(SendMessageA(hwndOf(owned), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(id, 5);
  answer = Value::integer(9);
  EXPECT_EQ(SendMessageA(hwndOf(owned), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 9);

  // The tracking limits hold when the window is sized.
  call(owned, "SETMINSIZE", {Value::integer(250), Value::integer(180)});
  call(owned, "SETMAXSIZE", {Value::integer(400), Value::integer(300)});
  call(owned, "SHOW");
  SetWindowPos(hwndOf(owned), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(hwndOf(owned), &r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 180);
  SetWindowPos(hwndOf(owned), nullptr, 0, 0, 900, 900, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(hwndOf(owned), &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);

  // Help: the form's own OnHelp, or else the application's; the title bar's help button fires
  // OnHelpClick.
  std::vector<std::string> helped;
  call(application(), "_ONHELP", {nativeBlock([&](Args& a) {
         helped.push_back("application " + toText(a[2]));
         return Value();
       })});
  EXPECT_EQ(call(owned, "HELP", {owned, Value::integer(12), Value::integer(0), Value::integer(0)}).asInteger(), 0);
  call(owned, "_ONHELP", {nativeBlock([&](Args& a) {
         helped.push_back("form " + toText(a[2]));
         return Value();
       })});
  call(owned, "HELP", {owned, Value::integer(13), Value::integer(0), Value::integer(0)});
  call(owned, "_ONHELPCLICK", {nativeBlock([&](Args&) {
         helped.push_back("help click");
         return Value();
       })});
  SendMessageA(hwndOf(owned), WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
  EXPECT_EQ(helped, (std::vector<std::string>{"application 12", "form 13", "help click"}));
  call(application(), "_ONHELP", {Value()});
  call(owner, "END");
  idle();
}

}  // namespace tarvel::fw::test
