// Labels that size themselves to their text, keep the edge their alignment names and draw in a
// colour of their own; and the values of a dialog's controls read after their windows are gone.
#include "support.h"

#include <commctrl.h>

namespace tarvel::test {
namespace {

class Labels : public FormTest {};

RECT boundsIn(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(Labels, SizeThemselvesToTheirTextOnOneLine) {
  runSteps({
      {"oLeft := TLabel():New(oForm), oLeft:SetBounds(12, 52, 20, 14)", ""},
      {"oLeft:cText := \"Directorios para ficheros Include:\", oLeft:Create()", ""},
      {"oRight := TLabel():New(oForm), oRight:SetBounds(100, 100, 64, 14), oRight:nAlignment := 2", ""},
      {"oRight:cText := \"Line Number:\", oRight:Create()", ""},
      {"oFixed := TLabel():New(oForm), oFixed:SetBounds(12, 150, 120, 26), oFixed:lAutoSize := .F.", ""},
      {"oFixed:cText := \"Indicate your INCLUDE directories separating them wih a ';'\", oFixed:Create()", ""},
  });
  HWND left = hwndOfVar("oLeft"), right = hwndOfVar("oRight"), fixed = hwndOfVar("oFixed");
  HDC dc = GetDC(left);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(left, WM_GETFONT, 0, 0)));
  SIZE one{}, numberText{};
  const char* longText = "Directorios para ficheros Include:";
  GetTextExtentPoint32A(dc, longText, static_cast<int>(strlen(longText)), &one);
  GetTextExtentPoint32A(dc, "Line Number:", 12, &numberText);
  SelectObject(dc, old);
  ReleaseDC(left, dc);

  // The left label grew to the right from where it was put, to the width of its text on one line.
  RECT r = boundsIn(form, left);
  EXPECT_EQ(r.left, 12);
  EXPECT_GE(r.right - r.left, one.cx);
  EXPECT_LT(r.bottom - r.top, 2 * one.cy);
  runSteps({{"oLeft:nWidth >= " + std::to_string(one.cx), ".T."}});

  // The right-aligned one kept its right edge (164) and is drawn right-aligned.
  r = boundsIn(form, right);
  EXPECT_NEAR(r.right, 164, 1);
  EXPECT_GE(r.right - r.left, numberText.cx);
  EXPECT_TRUE((GetWindowLongPtrA(right, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT);
  // A longer text later grows it to the left; centring changes the style at once.
  runSteps({{"oRight:cText := \"N\xfamero de l\xednea:\"", ""}, {"oRight:nAlignment := 6", ""}});
  RECT wider = boundsIn(form, right);
  EXPECT_NEAR(wider.right, 164, 1);
  EXPECT_LT(wider.left, r.left);
  EXPECT_TRUE((GetWindowLongPtrA(right, GWL_STYLE) & SS_TYPEMASK) == SS_CENTER);

  // Without lAutoSize the bounds stay and the text wraps inside them.
  r = boundsIn(form, fixed);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 26);
}

TEST_F(Labels, DrawTheirTextInTheirOwnColour) {
  runSteps({
      {"oBlue := TLabel():New(oForm), oBlue:SetBounds(20, 20, 100, 20), oBlue:nClrText := 16711680", ""},
      {"oBlue:cText := \"WWWWWWWW\", oBlue:Create()", ""},
      {"oPlain := TLabel():New(oForm), oPlain:SetBounds(20, 60, 100, 20)", ""},
      {"oPlain:cText := \"WWWWWWWW\", oPlain:Create()", ""},
  });
  pump(300);
  auto count = [](HWND h, auto wanted) {
    driver::Picture p;
    if (!driver::capture(h, &p)) return -1;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (wanted(p.pixel(x, y))) ++n;
    return n;
  };
  auto blue = [](unsigned long c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40; };
  auto dark = [](unsigned long c) { return (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40; };
  EXPECT_GT(count(hwndOfVar("oBlue"), blue), 20);
  EXPECT_EQ(count(hwndOfVar("oPlain"), blue), 0);
  EXPECT_GT(count(hwndOfVar("oPlain"), dark), 20);
  driver::screenshot(form, "controls_labels");
}

// A dialog is read after its modal show, when its window is gone: what the user chose stays.
TEST_F(Labels, ACheckBoxAndAMemoKeepWhatTheUserLeftAfterTheirWindowsAreGone) {
  runSteps({
      {"oDlg := TForm():New(), oDlg:SetBounds(100, 100, 300, 200), oDlg:Create()", ""},
      {"oChk := TCheckBox():New(oDlg), oChk:SetBounds(10, 10, 150, 20), oChk:cText := \"Preprocess\"", ""},
      {"oChk:Create()", ""},
      {"oMem := TMemo():New(oDlg), oMem:SetBounds(10, 40, 200, 60), oMem:Create()", ""},
      {"oDlg:Show()", ""},
  });
  HWND check = hwndOfVar("oChk");
  HWND memo = hwndOfVar("oMem");
  SendMessageA(check, BM_CLICK, 0, 0);
  SetWindowTextA(memo, "C:\\inc;D:\\more");
  pump();
  // Code reads nothing before the windows go.
  runSteps({{"oDlg:End()", ""}});
  pump();
  runSteps({{"oChk:Handle", "0"}, {"oChk:lChecked", ".T."}, {"oMem:Value", "\"C:\\inc;D:\\more\""}});

  // A box changed without a click (no notification) keeps what its window showed last.
  runSteps({
      {"oDlg := TForm():New(), oDlg:SetBounds(100, 100, 300, 200), oDlg:Create()", ""},
      {"oChk := TCheckBox():New(oDlg), oChk:SetBounds(10, 10, 150, 20), oChk:lChecked := .T., oChk:Create()", ""},
      {"oDlg:Show()", ""},
  });
  SendMessageA(hwndOfVar("oChk"), BM_SETCHECK, BST_UNCHECKED, 0);
  runSteps({{"oDlg:End()", ""}});
  pump();
  runSteps({{"oChk:lChecked", ".F."}});
}

TEST_F(Labels, ABrowseColumnRenamedAfterCreateShowsItsNewHeader) {
  runSteps({
      {"oBrw := TArrayBrowse():New(oForm), oBrw:SetBounds(10, 10, 300, 100)", ""},
      {"oBrw:AddColumn(\"Type\", 1, 60), oBrw:AddColumn(\"Name\", 2, 80), oBrw:Create()", ""},
      {"oBrw:aColumns[2]:cHeader := \"Nombre\"", ""},
  });
  HWND grid = hwndOfVar("oBrw");
  char text[32] = {};
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = text;
  col.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessageA(grid, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_STREQ(text, "Nombre");
  ASSERT_TRUE(SendMessageA(grid, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)));
  EXPECT_STREQ(text, "Type");
}

}  // namespace
}  // namespace tarvel::test
