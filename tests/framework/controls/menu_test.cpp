// A form's menu bar: items chosen with the keyboard, OnCheckState asked each time the bar opens,
// the highlighted item's hint in the message bar, the C++ way and the script way of building it.
#include "support.h"

#include <commctrl.h>

namespace tarvel::test {
namespace {

class FormMenu : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    runSteps({
        {"aLog := {}, lCanSave := .F., nAsked := 0", ""},
        {"oMenu := TMenu():New(oForm), oMenu:Create()", ""},
        {"oFile := oMenu:AddItem(\"&File\"):AddMenu()", ""},
        {"oOpen := oFile:AddItem(\"&Open\")", ""},
        {"oOpen:cMessage := \"Opens a script\"", ""},
        {"oOpen:OnClick := {|o, m| AADD(aLog, o:cText)}", ""},
        {"oSave := oFile:AddItem(\"&Save\")", ""},
        {"oSave:OnCheckState := {|o| nAsked++, lCanSave}", ""},
        {"oSave:OnClick := {|o| AADD(aLog, o:cText)}", ""},
        {"oFile:AddSeparator()", ""},
        {"oExit := oFile:AddItem(\"E&xit\")", ""},
        {"oMenu:SetMenu()", ""},
        {"oStatus := TStatusBar():New(oForm), oStatus:AddItem(\"Ready\", 200), oStatus:Create()", ""},
    });
  }
  bool grayed(const char* item) {
    HMENU file = GetSubMenu(GetMenu(form), 0);
    UINT id = static_cast<UINT>(macroEval(std::string(item) + ":nId").asInteger());
    return (GetMenuState(file, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
};

TEST_F(FormMenu, ItemsAreChosenWithTheKeyboard) {
  runSteps({{"oForm:oMenu == oMenu", ".T."}, {"LEN(oFile:aItems)", "4"}, {"oOpen:nId > 1000", ".T."}});
  ASSERT_TRUE(workMenu(form, 'f', {VK_RETURN}));
  pump();
  runSteps({{"aLog", "{\"&Open\"}"}});
  runSteps({{"oOpen:cText := \"&Load\"", ""}});
  char text[64] = {};
  GetMenuStringA(GetSubMenu(GetMenu(form), 0), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Load");
  runSteps({
      {"oMenu:FindItem(oExit:nId) == oExit", ".T."},
      {"oFile:Delete(3), LEN(oFile:aItems)", "3"},
      {"oOpen:cText := 5", "E:1/3012 TMenuItem:cText"},
      {"oOpen:lEnabled := \"yes\"", "E:1/3012 TMenuItem:lEnabled"},
  });
}

TEST_F(FormMenu, OnCheckStateDecidesEachTimeTheBarOpens) {
  runSteps({{"oSave:lEnabled := .T.", ""}});
  EXPECT_FALSE(grayed("oSave"));
  ASSERT_TRUE(workMenu(form, 'f', {VK_ESCAPE, VK_ESCAPE}));
  EXPECT_TRUE(grayed("oSave"));  // the handler said .F. although code enabled it
  runSteps({{"nAsked", "1"}, {"lCanSave := .T.", ""}});
  // Down to Save and Enter: enabled now, so it is chosen.
  ASSERT_TRUE(workMenu(form, 'f', {VK_DOWN, VK_RETURN}));
  pump();
  EXPECT_FALSE(grayed("oSave"));
  runSteps({{"nAsked", "2"}, {"aLog", "{\"&Save\"}"}});
}

TEST_F(FormMenu, TheHighlightedItemsHintShowsInTheMessageBar) {
  HWND status = hwndOfVar("oStatus");
  std::string shown;
  ASSERT_TRUE(workMenu(form, 'f', {VK_ESCAPE, VK_ESCAPE}, [&] {
    char text[128] = {};
    SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    shown = text;
  }));
  pump();
  EXPECT_EQ(shown, "Opens a script");
  runSteps({{"oStatus:lSimple", ".F."}});
  char text[128] = {};
  SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Ready");
}

// A menu built from C++ through the classes' messages, on a form made the same way. (A menu made
// for a form that has a menu bar already is a drop-down, to be used as a pop-up.)
TEST_F(FormMenu, BuiltFromCpp) {
  Value other = send(callFunction("TFORM"), "NEW");
  send(other, "SETBOUNDS", {Value::integer(80), Value::integer(80), Value::integer(300), Value::integer(200)});
  send(other, "CREATE");
  send(other, "SHOW");
  Value menu = send(callFunction("TMENU"), "NEW", {other});
  send(menu, "CREATE");
  EXPECT_FALSE(send(menu, "LPOPUP").asLogical());
  Value drop = send(send(menu, "ADDITEM", {Value::string("&Edit")}), "ADDMENU");
  Value copy = send(drop, "ADDITEM", {Value::string("&Copy")});
  int clicks = 0;
  send(copy, "_ONCLICK", {nativeBlock([&](Args&) { ++clicks; return Value(); })});
  send(menu, "SETMENU");
  HWND window = fw::hwndOf(other);
  ASSERT_TRUE(workMenu(window, 'e', {VK_RETURN}));
  pump();
  EXPECT_EQ(clicks, 1);
  Value popup = send(send(callFunction("TMENU"), "NEW", {macroEval("oForm")}), "CREATE");
  EXPECT_TRUE(send(popup, "LPOPUP").asLogical());
  send(popup, "END");
  send(other, "END");
}

}  // namespace
}  // namespace tarvel::test
