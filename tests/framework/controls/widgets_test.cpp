// Check box, combo box, list box, array browse, timer and clipboard, driven by real messages.
#include "support.h"

#include <commctrl.h>

namespace tarvel::test {
namespace {

class Widgets : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    runSteps({
        {"aLog := {}", ""},
        {"oGroup := TGroupBox():New(oForm), oGroup:SetBounds(5, 5, 300, 200), oGroup:cText := \"Options\"", ""},
        {"oGroup:Create()", ""},
        {"oCheck := TCheckBox():New(oForm), oCheck:SetBounds(15, 25, 150, 20), oCheck:cText := \"Preprocess\"", ""},
        {"oCheck:lChecked := .T., oCheck:OnClick := {|o| AADD(aLog, o:lChecked)}, oCheck:Create()", ""},
        {"oCombo := TComboBox():New(oForm), oCombo:SetBounds(15, 55, 150, 120)", ""},
        {"oCombo:aItems := {\"English\", \"Español\"}, oCombo:nIndex := 1", ""},
        {"oCombo:OnChange := {|o| AADD(aLog, o:Value)}, oCombo:Create()", ""},
        {"oList := TListBox():New(oForm), oList:SetBounds(15, 90, 150, 80)", ""},
        {"oList:OnChange := {|o| AADD(aLog, o:nIndex)}, oList:Create()", ""},
        {"oList:AddItem(\"one\"), oList:AddItem(2), oList:AddItem(.T.)", ""},
    });
  }
};

TEST_F(Widgets, CheckBoxComboAndListAnswerTheUser) {
  HWND check = hwndOfVar("oCheck");
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(check, BM_CLICK, 0, 0);
  pump();
  runSteps({{"oCheck:lChecked", ".F."}, {"aLog", "{.F.}"}, {"oCheck:lChecked := 1", "E:1/3012 TCheckBox:lChecked"}});

  HWND combo = hwndOfVar("oCombo");
  char text[64] = {};
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "English");
  // The user picks the second entry: the list's selection and its notification, as the control sends it.
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  SendMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  runSteps({{"oCombo:nIndex", "2"}, {"aLog", "{.F., \"Español\"}"}, {"oCombo:Value := \"English\", oCombo:nIndex", "1"}});

  HWND list = hwndOfVar("oList");
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  RECT item{};
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  driver::click(list, item.left + 5, (item.top + item.bottom) / 2);
  pump(200);
  runSteps({{"oList:nIndex", "2"}, {"oList:Value", "2"}, {"ATAIL(aLog)", "2"}, {"oList:aItems := \"x\"", "E:1/3012 TListBox:aItems"}});
}

TEST_F(Widgets, ArrayBrowseShowsRowsAndFollowsTheSelection) {
  runSteps({
      {"oBrw := TArrayBrowse():New(oForm), oBrw:SetBounds(320, 10, 300, 150)", ""},
      {"oBrw:AddColumn(\"Name\", 1, 120)", ""},
      {"oBrw:AddColumn(\"Value\", {|a| TOSTRING(a[2])}, 120)", ""},
      {"oBrw:aArray := {{\"nCount\", 3}, {\"cName\", \"abc\"}, {\"lOk\", .T.}}", ""},
      {"oBrw:OnChange := {|o| AADD(aLog, o:nAt)}, oBrw:Create()", ""},
  });
  HWND browse = hwndOfVar("oBrw");
  EXPECT_EQ(SendMessageA(browse, LVM_GETITEMCOUNT, 0, 0), 3);
  char text[64] = {};
  LVITEMA item{};
  item.iSubItem = 1;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(browse, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, ".T.");
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageA(browse, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  driver::click(browse, row.left + 10, (row.top + row.bottom) / 2);
  pump(200);
  runSteps({{"oBrw:nAt", "2"}, {"ATAIL(aLog)", "2"}, {"oBrw:aArray := 3", "E:1/3012 TArrayBrowse:aArray"}});
}

TEST_F(Widgets, ATimerTicksWhileEnabled) {
  runSteps({{"nTicks := 0, oTimer := TTimer():New(oForm), oTimer:nInterval := 30", ""},
            {"oTimer:OnTimer := {|o| nTicks++, IIF(nTicks >= 3, o:lEnabled := .F., NIL)}", ""},
            {"oTimer:lEnabled := .T.", ""}});
  driver::waitUntil([] { return macroEval("nTicks").asInteger() >= 3; }, 3000);
  pump(200);
  runSteps({{"nTicks", "3"}, {"oTimer:lEnabled", ".F."}});
}

// The same classes from C++: created, typed into and read back through their messages.
TEST_F(Widgets, ControlsBuiltFromCpp) {
  Value formObject = macroEval("oForm");
  Value memo = send(callFunction("TMEMO"), "NEW", {formObject});
  send(memo, "SETBOUNDS", {Value::integer(320), Value::integer(10), Value::integer(300), Value::integer(100)});
  int changes = 0;
  send(memo, "_ONCHANGE", {nativeBlock([&](Args&) { ++changes; return Value(); })});
  send(memo, "CREATE");
  HWND h = fw::hwndOf(memo);
  ASSERT_NE(h, nullptr);
  driver::typeText(h, "cpp");
  pump();
  EXPECT_EQ(send(memo, "VALUE").asString(), "cpp");
  EXPECT_EQ(changes, 3);
  send(memo, "_VALUE", {Value::string("set by code")});
  EXPECT_EQ(changes, 3);

  Value bar = send(callFunction("TSTATUSBAR"), "NEW", {formObject});
  Value panel = send(bar, "ADDITEM", {Value::string("first"), Value::integer(80)});
  send(bar, "CREATE");
  send(panel, "_CTEXT", {Value::string("changed")});
  char text[32] = {};
  SendMessageA(fw::hwndOf(bar), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "changed");
}

TEST_F(Widgets, TheClipboardKeepsText) {
  runSteps({
      {"oClip := TClipboard():New()", ""},
      {"oClip:SetText(\"copied text\")", ".T."},
      {"oClip:lHasText()", ".T."},
      {"oClip:GetText()", "\"copied text\""},
      {"oClip:Clear()", ".T."},
      {"oClip:GetText()", "\"\""},
  });
}

}  // namespace
}  // namespace tarvel::test
