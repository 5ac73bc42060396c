// Window binding and dispatch: objects kept alive by their windows and released at the idle pass,
// messages answered by WM methods, HandleEvent and events bound by codeblock and by name.
#include "gui.h"

namespace tarvel::fw::test {
namespace {

// Classes are declared on first use: one form with a button made and ended first, so that what is
// counted afterwards is the objects of the form itself.
size_t settledObjectCount() {
  Value form = makeForm();
  call(makeButton(form, "Warm", 1, 1), "CREATE");
  call(form, "END");
  form = Value();
  pump();
  collectGarbage();
  return liveHeapObjects();
}

bool same(const Value& a, const Value& b) {
  return a.isObject() && b.isObject() && a.asObject() == b.asObject();
}

void record(const Value& self, std::vector<Value> entry) {
  Value seen = get(self, "ASEEN");
  if (seen.isArray()) seen.asArray()->items.push_back(list(std::move(entry)));
}

// WMVelmar answers by lParam: 1 .T., 2 the number 2.7, 3 NIL, 4 a text.
Value probeVelmar(const Value& self, Args& a) {
  record(self, {a[4], a[1], a[2]});
  switch (a.integer(2)) {
    case 1: return Value::logical(true);
    case 2: return Value::number(2.7, 1);
    case 4: return Value::string("no number");
    default: return Value();
  }
}

Value probeHandleEvent(const Value& self, Args& a) {
  if (a.integer(1) != 0x500) return Value();
  record(self, {a[1], a[2], a[3]});
  return Value::integer(77);
}

Value probeMoved(const Value& self, Args& a) {
  record(self, {Value::string("moved"), a[1], a[2], a[3]});
  return Value();
}

}  // namespace
}  // namespace tarvel::fw::test

using namespace tarvel;
using namespace tarvel::fw;
using namespace tarvel::fw::test;

TARVEL_CLASS_FUNCTION(TPROBEFORM) {
  return FrameworkClass("TProbeForm", {"TForm"})
      .data("aSeen", list({}))
      .inlineMethod("WMVelmar", fm("WMVELMAR", &probeVelmar))
      .inlineMethod("HandleEvent", fm("HANDLEEVENT", &probeHandleEvent))
      .inlineMethod("FormMoved", fm("FORMMOVED", &probeMoved))
      .inlineMethod("BindByName", macroBlock("{|Self| Self:OnMove := \"FormMoved\"}"))
      .inlineMethod("BindMissing", macroBlock("{|Self| Self:OnMove := \"NoSuchMethod\"}"))
      .create();
}

TEST(Binding, AFormIsReleasedAtTheIdlePassAfterItsWindowIsDestroyed) {
  size_t before = settledObjectCount();
  size_t linksBefore = liveLinks();
  HWND h = nullptr, hb = nullptr;
  {
    Value form = makeForm();
    Value button = makeButton(form, "OK", 10, 10);
    call(button, "CREATE");
    h = hwndOf(form);
    hb = hwndOf(button);
    ASSERT_TRUE(h && hb);
    EXPECT_TRUE(same(controlFromHandle(h), form));
    EXPECT_TRUE(same(controlFromHandle(hb), button));
    EXPECT_TRUE(same(get(button, "OFORM"), form));
    call(form, "END");
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(getInt(form, "HANDLE", -1), 0);
  }
  // No variable refers to the form any more, yet the bindings hold it until the idle pass.
  collectGarbage();
  EXPECT_GT(liveHeapObjects(), before);
  EXPECT_GT(liveLinks(), linksBefore);
  idle();
  EXPECT_EQ(liveLinks(), linksBefore);
  EXPECT_EQ(liveHeapObjects(), before);
  EXPECT_TRUE(controlFromHandle(h).isNil());
}

TEST(Binding, AHandlerMayDestroyItsOwnForm) {
  size_t before = settledObjectCount();
  HWND h, hb;
  {
    Value form = makeForm();
    Value button = makeButton(form, "End", 10, 10);
    call(button, "_ONCLICK", {macroBlock("{|o| o:oForm:End(), o:cText := \"after\"}")});
    call(button, "CREATE");
    h = hwndOf(form);
    hb = hwndOf(button);
    SendMessageA(hb, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(hb));
    EXPECT_EQ(getText(button, "FCTEXT"), "after");  // the object outlived its window
  }
  idle();
  EXPECT_EQ(liveHeapObjects(), before);
}

TEST(Binding, LookUpRefusesWindowsThatAreNotBound) {
  EXPECT_TRUE(callFunction("GETCONTROLFROMHANDLE", {handleValue(GetDesktopWindow())}).isNil());
  EXPECT_TRUE(callFunction("GETCONTROLFROMHANDLE", {Value::integer(0)}).isNil());
  EXPECT_TRUE(callFunction("GETCONTROLFROMHANDLE", {Value::integer(4)}).isNil());
  HWND plain = CreateWindowExA(0, "STATIC", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(plain, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&plain));  // foreign data
  EXPECT_TRUE(callFunction("GETCONTROLFROMHANDLE", {handleValue(plain)}).isNil());
  DestroyWindow(plain);
}

TEST(Binding, UnlinkWithChildrenLeavesPlainSystemWindows) {
  Value form = makeForm();
  Value button = makeButton(form, "Go", 10, 10);
  call(button, "CREATE");
  HWND hb = hwndOf(button);
  int clicks = 0;
  call(button, "_ONCLICK", {nativeBlock([&](Args&) { ++clicks; return Value(); })});
  SendMessageA(hb, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  call(form, "UNLINK", {Value::logical(true)});
  EXPECT_TRUE(controlFromHandle(hb).isNil());
  SendMessageA(hb, BM_CLICK, 0, 0);  // the button still works as a system button, unseen
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(windowText(hb), "Go");
  DestroyWindow(hwndOf(form));
  put(form, "HANDLE", Value::integer(0));
  Value app = application();
  call(app, "REMOVEFORM", {form});
  idle();
}

TEST(Dispatch, MethodResultsAnswerTheMessage) {
  Value form = makeForm("TPROBEFORM");
  HWND h = hwndOf(form);
  struct Case {
    LPARAM kind;
    LRESULT expected;
  } cases[] = {{1, 1}, {2, 2}, {3, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(SendMessageA(h, 0x401, 5, c.kind), c.expected);
  }
  Value seen = get(form, "ASEEN");
  ASSERT_EQ(seen.asArray()->size(), 4u);
  const auto& first = seen.asArray()->items[0].asArray()->items;
  EXPECT_EQ(first[0].asInteger(), 0x401);  // the message number comes fourth
  EXPECT_EQ(first[1].asInteger(), 5);
  // A message without a table entry reaches HandleEvent only.
  EXPECT_EQ(SendMessageA(h, 0x500, 8, 9), 77);
  const auto& generic = seen.asArray()->items.back().asArray()->items;
  EXPECT_EQ(generic[0].asInteger(), 0x500);
  EXPECT_EQ(generic[1].asInteger(), 8);
  EXPECT_EQ(generic[2].asInteger(), 9);
  // The exported procedures are the same ones.
  HMODULE self = GetModuleHandleA(nullptr);
#ifdef _WIN64
  const char* proc = "WindowProc";
  const char* prev = "PrevWindowProc";
#else
  const char* proc = "WindowProc@16";
  const char* prev = "PrevWindowProc@16";
#endif
  auto exported = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(self, proc)));
  auto exportedPrev = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(self, prev)));
  ASSERT_TRUE(exported && exportedPrev);
  EXPECT_EQ(CallWindowProcA(exported, h, 0x401, 5, 1), 1);
  // The default procedure bypasses the object: the system answers the caption's length.
  EXPECT_EQ(CallWindowProcA(exportedPrev, h, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(std::string("Test form").size()));
  call(form, "END");
  idle();
}

TEST(Dispatch, EventsBoundByCodeblockAndByName) {
  Value form = makeForm("TPROBEFORM");
  HWND h = hwndOf(form);
  std::vector<int64_t> sizes;
  call(form, "_ONSIZE", {nativeBlock([&](Args& a) {
         EXPECT_TRUE(same(a[1], form));
         sizes.push_back(a.integer(2));
         sizes.push_back(a.integer(3));
         sizes.push_back(a.integer(4));
         return Value();
       })});
  call(form, "BINDBYNAME");
  EXPECT_TRUE(call(form, "EVENTASSIGNED", {str("OnMove")}).asLogical());
  ShowWindow(h, SW_SHOWNA);
  SetWindowPos(h, nullptr, 50, 60, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rc;
  GetClientRect(h, &rc);
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_EQ(sizes[sizes.size() - 2], rc.right);
  EXPECT_EQ(sizes[sizes.size() - 1], rc.bottom);
  Value seen = get(form, "ASEEN");
  bool moved = false;
  for (const Value& e : seen.asArray()->items) {
    const auto& it = e.asArray()->items;
    if (it[0].isString() && it[0].asString() == "moved") {
      moved = true;
      EXPECT_TRUE(same(it[1], form));
    }
  }
  EXPECT_TRUE(moved);
  // A name the form lacks is an error, and the binding stays.
  Value err;
  EXPECT_TRUE(catchErrors([&] { call(form, "BINDMISSING"); }, &err));
  EXPECT_EQ(ErrorView::of(err).genCode, 13);
  EXPECT_TRUE(call(form, "EVENTASSIGNED", {str("OnMove")}).asLogical());
  call(form, "END");
  idle();
}

TEST(Dispatch, KeyMethodsDecideWhetherTheSystemControlSeesTheKey) {
  Value form = makeForm();
  Value edit = call(callFunction("TERRORMEMO", {}), "NEW", {form});
  call(edit, "SETBOUNDS", {Value::integer(10), Value::integer(10), Value::integer(200), Value::integer(60)});
  call(edit, "CREATE");
  HWND he = hwndOf(edit);
  ASSERT_TRUE(he);
  // OnChar answers 0 for "x": the edit control never sees it; NIL lets "y" through.
  call(edit, "_ONCHAR", {macroBlock("{|o, n| IIF( n == 120, 0, NIL )}")});
  SendMessageA(he, WM_CHAR, 'x', 0);
  SendMessageA(he, WM_CHAR, 'y', 0);
  EXPECT_EQ(windowText(he), "y");
  call(form, "END");
  idle();
}
