// The tool bar in a rebar, the status bar and the image lists, on a form, driven by real clicks.
#include "images.h"
#include "support.h"

#include <commctrl.h>

namespace tarvel::test {
namespace {

// Checks a rebar, tool bar and status bar built on a form by script steps, comparing what the
// script objects answer with what the native windows report to Win32 messages. Each test starts
// from a fresh fixture: SetUp writes two bitmaps, publishes their paths as script variables,
// builds the bars and keeps the two window handles. The tests then alternate between steps that
// change or read the script objects and clicks or messages sent straight to the windows, so order
// within a test matters.
class Bars : public FormTest {
 protected:
  void SetUp() override {
    // Must come first: the steps below use oForm, which nothing in this method creates.
    FormTest::SetUp();
    std::string dir = pictureFolder();
    publish("CRED", Value::string(writeBitmap(dir + "red.bmp", RGB(220, 40, 40))));
    publish("CGREEN", Value::string(writeBitmap(dir + "green.bmp", RGB(40, 180, 60))));
    // Images are added before the items that refer to them by 1-based number. The disabled list
    // gets one image by hand here, yet a later test expects it to hold 2, like the normal list.
    runSteps({
        {"aLog := {}", ""},
        {"oRebar := TRebar():New(oForm), oRebar:Create()", ""},
        {"oBar := TToolBar():New(oRebar)", ""},
        {"oBar:lAutoSize := .F., oBar:lList := .T., oBar:SetBounds(0, 0, 300, 26)", ""},
        {"oBar:oImageList:Add(cRed)", "1"},
        {"oBar:oImageList:Add(cGreen)", "2"},
        {"oBar:oImageListDis:Add(cGreen, .T.)", "1"},
        {"oNew := oBar:AddItem(\"New\", 1, \"New script\")", ""},
        {"oBar:AddSeparator()", ""},
        {"oRun := oBar:AddItem(\"Run\", 2, \"Run the script\")", ""},
        {"oNew:OnClick := {|o| AADD(aLog, o:cText)}", ""},
        {"oRun:OnClick := {|o| AADD(aLog, o:cText)}", ""},
        {"oBar:Create()", ""},
        {"oStatus := TStatusBar():New(oForm)", ""},
        {"oStatus:AddItem(\"fixed\", 100), oStatus:AddItem(\"narrow\", 50, , , 2)", ""},
        {"oAuto := oStatus:AddItem(\"auto\", , , , 6, , 20, , , 1)", ""},
        {"oStatus:Create()", ""},
    });
    // Read only after the Create steps. A failed ASSERT in SetUp makes GoogleTest skip the test
    // body, so no test runs with a null handle.
    toolbar = hwndOfVar("oBar");
    status = hwndOfVar("oStatus");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(status, nullptr);
  }
  // A real click in the middle of a tool button.
  void clickButton(int index0) {
    RECT rc{};
    // The index is zero-based and counts the separator, so New is 0 and Run is 2. The rectangle
    // comes back in the tool bar's client coordinates.
    SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index0), reinterpret_cast<LPARAM>(&rc));
    driver::click(toolbar, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    pump(200);
  }
  HWND toolbar = nullptr, status = nullptr;
};

TEST_F(Bars, ToolButtonsAnswerClicksWhileEnabled) {
  EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
  driver::screenshot(form, "bars");
  // The first image of the normal list is drawn with its colour, its corner transparent.
  {
    HIMAGELIST n = reinterpret_cast<HIMAGELIST>(SendMessageA(toolbar, TB_GETIMAGELIST, 0, 0));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a bitmap compatible with a fresh memory DC would be
    // monochrome and lose the red.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 16, 16};
    // The white ground is what shows through a transparent corner, so pixel (0, 0) must stay white
    // while the centre turns red.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(n, 0, dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(220, 40, 40));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    // The bitmap has to be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // The separator uses up a command number and an array slot too: New has 30001, so Run has 30003.
  runSteps({{"oRun:nCommand", "30003"}, {"LEN(oBar:aItems)", "3"}});
  clickButton(0);
  clickButton(2);
  runSteps({{"aLog", "{\"New\", \"Run\"}"}, {"oRun:lEnabled := .F.", ""}});
  clickButton(2);
  // The new text marks the next log entry as "Go", which tells the routed command apart from the
  // earlier click on Run.
  runSteps({{"aLog", "{\"New\", \"Run\"}"}, {"oRun:lEnabled", ".F."}, {"oRun:lEnabled := .T., oRun:cText := \"Go\"", ""}});
  // A command of the button's number presses it, as the form routes it.
  SendMessageA(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(30003, 0), reinterpret_cast<LPARAM>(toolbar));
  pump();
  runSteps({{"aLog", "{\"New\", \"Run\", \"Go\"}"}});
  // Each image list got what the normal list has: the hot list a copy, the disabled one grey.
  runSteps({{"oBar:oImageListHot:nCount()", "2"}, {"oBar:oImageListDis:nCount()", "2"}});
}

TEST_F(Bars, TooltipsAreAskedEachTime) {
  HWND tips = reinterpret_cast<HWND>(SendMessageA(toolbar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  auto tipOf = [&](UINT id) {
    char text[256] = {};
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    // The tooltip control finds a tool by window and id together, here the tool bar and the
    // button's command number.
    info.hwnd = toolbar;
    info.uId = id;
    info.lpszText = text;
    SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
    return std::string(text);
  };
  EXPECT_EQ(tipOf(30001), "New script");
  runSteps({{"oNew:cTooltip := \"Start again\"", ""}});
  EXPECT_EQ(tipOf(30001), "Start again");
}

TEST_F(Bars, PanelsShareTheFormsWidth) {
  runSteps({{"oForm:SetBounds(, , 808, 420)", ""}, {"oStatus:UpdateParts()", ""}});
  int edges[3] = {};
  // The parts are reported as right edges, not widths: 100, then 100 + 50 = 150.
  ASSERT_EQ(SendMessageA(status, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
  EXPECT_EQ(edges[0], 100);
  EXPECT_EQ(edges[1], 150);
  EXPECT_EQ(edges[2], -1);  // the last panel reaches the bar's end
  // The automatic panel takes what the other two leave of the form's width: 808 - 100 - 50 = 658.
  runSteps({{"oAuto:nWidth", "658"}});
  char text[64] = {};
  SendMessageA(status, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
  // Leading tabs set the alignment in a status bar: two align the text right, one centres it.
  EXPECT_STREQ(text, "\t\tnarrow");
  runSteps({{"oAuto:cText := \"caret 1:1\"", ""}});
  SendMessageA(status, SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "\tcaret 1:1");
  runSteps({
      {"oStatus:oImageList:Add(cRed)", "1"},
      {"oAuto:nImage := 1", ""},
  });
  EXPECT_NE(SendMessageA(status, SB_GETICON, 2, 0), 0);
}

// A menu hint covers the bar's own text without losing it: "Ready" comes back once MenuHint is
// called with no argument.
TEST_F(Bars, TheFirstStatusBarIsTheFormsMessageBar) {
  runSteps({
      {"oForm:oMsgBar == oStatus", ".T."},
      {"oStatus:cText := \"Ready\"", ""},
      {"oStatus:MenuHint(\"Opens a file\")", ""},
      {"oStatus:lSimple", ".T."},
      {"oStatus:cText", "\"Opens a file\""},
      {"oStatus:MenuHint()", ""},
      {"oStatus:lSimple", ".F."},
      {"oStatus:cText", "\"Ready\""},
  });
}

TEST_F(Bars, TheRebarHoldsTheToolBarInItsFirstBand) {
  HWND rebar = hwndOfVar("oRebar");
  EXPECT_EQ(SendMessageA(rebar, RB_GETBANDCOUNT, 0, 0), 1);
  REBARBANDINFOA info{};
  info.cbSize = sizeof info;
  // Only the fields named in the mask are filled in, so hwndChild is the one member to read
  // afterwards.
  info.fMask = RBBIM_CHILD;
  SendMessageA(rebar, RB_GETBANDINFOA, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.hwndChild, toolbar);
  runSteps({{"LEN(oRebar:aItems)", "1"}, {"oRebar:aItems[1]:oControl == oBar", ".T."}});
}

}  // namespace
}  // namespace tarvel::test
