// What forms leave behind: opening and closing a form many times keeps the run time's objects, the
// link records, the windows and the GDI objects where they were, and a system class gets the last
// message of its window (it frees its own state there).
#include "gui.h"
#include "window_counts.h"

namespace tarvel::fw::test {
namespace {

struct Counts {
  size_t objects, links, windows, gdi;
};

Counts takeCounts() {
  collectGarbage();
  return {liveHeapObjects(), liveLinks(), counts::threadWindows(), counts::gdiObjects()};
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
  Counts before = takeCounts();
  for (int i = 0; i < 40; ++i) openAndClose();
  Counts after = takeCounts();
  EXPECT_EQ(after.objects, before.objects);
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.windows, before.windows);
  if (before.gdi != counts::kUnknown) {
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
