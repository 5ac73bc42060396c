// What forms leave behind: opening and closing a form many times keeps the run time's objects, the
// link records, the windows and the GDI objects where they were, and a system class gets the last
// message of its window (it frees its own state there).
#include <winternl.h>

#include "gui.h"

namespace tarvel::fw::test {
namespace {

BOOL CALLBACK countChild(HWND, LPARAM n) {
  ++*reinterpret_cast<size_t*>(n);
  return TRUE;
}
BOOL CALLBACK countTop(HWND h, LPARAM n) {
  ++*reinterpret_cast<size_t*>(n);
  EnumChildWindows(h, countChild, n);
  return TRUE;
}

// Every window of this thread, top-level or child.
size_t windowCount() {
  size_t n = 0;
  EnumThreadWindows(GetCurrentThreadId(), countTop, reinterpret_cast<LPARAM>(&n));
  return n;
}

constexpr size_t kUnknown = static_cast<size_t>(-1);

// The process's GDI objects. Wine answers GetGuiResources with 0; its 64-bit processes keep the
// GDI handle table where Windows does (the process block's GdiSharedHandleTable, 24-byte entries
// whose type byte is 0 for a free entry), and the table is the process's own. A 32-bit process
// under Wine has no table there: the count is unknown.
size_t gdiObjectCount() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
#ifdef _WIN64
  struct Entry {
    uint64_t object;
    uint16_t process, count, unique;
    uint8_t type, flags;
    uint64_t user;
  };
  static_assert(sizeof(Entry) == 24);
  auto* peb = reinterpret_cast<const char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  auto* table = *reinterpret_cast<const Entry* const*>(peb + 0xF8);
  if (!table) return kUnknown;
  size_t n = 0;
  for (size_t i = 0; i < 0x10000; ++i)
    if (table[i].type) ++n;
  return n;
#else
  return kUnknown;
#endif
}

struct Counts {
  size_t objects, links, windows, gdi;
};

Counts counts() {
  collectGarbage();
  return {liveHeapObjects(), liveLinks(), windowCount(), gdiObjectCount()};
}

// A form with one control of each kind whose system class keeps state of its own, plus a label and
// a button with a handler and a font of their own.
void openAndClose() {
  Value form = makeForm("TFORM", "Cycle");
  const char* kinds[] = {"TLABEL", "TBUTTON", "TEDIT", "TMEMO", "TLISTBOX", "TCOMBOBOX", "TCHECKBOX"};
  int y = 5;
  for (const char* kind : kinds) {
    Value c = call(callFunction(kind, {}), "NEW", {form});
    call(c, "SETBOUNDS", {Value::integer(5), Value::integer(y), Value::integer(120), Value::integer(22)});
    call(c, "_CTEXT", {str(kind)});
    call(c, "_ONCLICK", {macroBlock("{|o| o:oForm:Close()}")});
    call(c, "CREATE");
    y += 25;
  }
  Value bold = call(callFunction("TFONT", {}), "CREATE", {Value(), Value::integer(12), Value::logical(true)});
  Value controls = get(form, "ACONTROLS");
  ASSERT_TRUE(controls.isArray() && controls.asArray()->items.size() == std::size(kinds));
  call(controls.asArray()->items[0], "SETFONT", {bold});
  call(form, "END");
  pump();
}

}  // namespace
}  // namespace tarvel::fw::test

using namespace tarvel;
using namespace tarvel::fw;
using namespace tarvel::fw::test;

namespace {

// A window class of our own standing in for a system class: it counts the WM_NCDESTROY it gets.
int g_lastMessages = 0;
LRESULT CALLBACK countingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCDESTROY) ++g_lastMessages;
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

TARVEL_CLASS_FUNCTION(TCOUNTEDCONTROL) {
  return FrameworkClass("TCountedControl", {"TStdControl"}).data("cWinClassName", str("CountingBase")).create();
}

TEST(Release, OpenAndCloseCyclesLeaveNothingBehind) {
  for (int i = 0; i < 3; ++i) openAndClose();  // classes declared and registered, fonts made
  Counts before = counts();
  for (int i = 0; i < 40; ++i) openAndClose();
  Counts after = counts();
  EXPECT_EQ(after.objects, before.objects);
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.windows, before.windows);
  if (before.gdi != kUnknown) {
    EXPECT_EQ(after.gdi, before.gdi);
  }
}

TEST(Release, TheSystemClassGetsTheLastMessageOfItsWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = countingProc;
  wc.hInstance = moduleInstance();
  wc.lpszClassName = "CountingBase";
  ASSERT_TRUE(RegisterClassA(&wc));
  Value form = makeForm();
  Value c = call(callFunction("TCOUNTEDCONTROL", {}), "NEW", {form});
  call(c, "CREATE");
  HWND h = hwndOf(c);
  ASSERT_TRUE(h);
  EXPECT_FALSE(controlFromHandle(h).isNil());
  g_lastMessages = 0;
  call(form, "END");
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_lastMessages, 1);
  pump();
}
