// The memo: typing raises OnChange, code does not; trailing blanks, caret line and column, Tab.
#include "support.h"

namespace tarvel::test {
namespace {

class Memo : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    runSteps({
        {"aLog := {}", ""},
        {"oMemo := TMemo():New(oForm)", ""},
        {"oMemo:SetBounds(10, 10, 400, 200)", ""},
        {"oMemo:OnChange := {|o| AADD(aLog, \"change\")}", ""},
        {"oMemo:OnKeyUp := {|o, n| AADD(aLog, \"keyup \" + LTRIM(STR(n)))}", ""},
        {"oMemo:Create()", ""},
        {"oEdit := TEdit():New(oForm), oEdit:SetBounds(10, 220, 200, 22), oEdit:Create()", ""},
    });
    memo = hwndOfVar("oMemo");
    ASSERT_NE(memo, nullptr);
  }
  HWND memo = nullptr;
};

TEST_F(Memo, TypedTextRaisesOnChangeAndCodeDoesNot) {
  driver::typeText(memo, "ab\ncd");
  pump();
  runSteps({{"oMemo:Value", "\"ab\" + Chr( 13 ) + Chr( 10 ) + \"cd\""}, {"LEN(aLog)", "5"}});
  runSteps({
      {"aLog := {}, oMemo:Value := \"text with blanks   \"", ""},
      {"oMemo:cText", "\"text with blanks\""},
      {"aLog", "{}"},
      {"oMemo:Value := \"kept  \", .T.", ""},  // the setter's second argument keeps them
      {"oMemo:Value := 12.5, oMemo:cText", "\"12.5\""},
      {"oMemo:Value := NIL, oMemo:cText", "\"\""},
      {"aLog", "{}"},
  });
  EXPECT_EQ(driver::windowText(memo), "");
  driver::pressKey(memo, VK_SHIFT);
  pump();
  runSteps({{"aLog", "{\"keyup 16\"}"}});
}

TEST_F(Memo, CaretLineAndColumn) {
  runSteps({
      {"oMemo:Value := \"first\" + CHR(13) + CHR(10) + \"second line\" + CHR(13) + CHR(10) + \"third\"", ""},
      {"oMemo:nLine := 2", "2"},
      {"oMemo:nColumn", "1"},
      {"oMemo:nColumn := 4", "4"},
      {"oMemo:nLine", "2"},
      {"oMemo:nColumn := 40", "4"},  // beyond the line: the caret stays
      {"oMemo:nLine := 0", "2"},     // the start of the caret's line
      {"oMemo:nColumn", "1"},
      {"oMemo:nLine := 99", "3"},    // past the last line: the end of the text
      {"oMemo:nColumn", "6"},
      {"oMemo:nLine := \"2\"", "E:1/3012 TMemo:nLine"},
  });
}

TEST_F(Memo, TabMovesTheFocusUnlessTheMemoWantsIt) {
  // The message loop turns a posted key press into its character, as it does for the keyboard.
  // The display's own focus events arrive when they will on a busy machine: the focus is given
  // until it holds, and the answer is waited for.
  auto focusMemo = [&] {
    return driver::waitUntil([&] {
      if (GetFocus() != memo) SetFocus(memo);
      pump(50);
      return GetFocus() == memo;
    }, 2000);
  };
  HWND edit = hwndOfVar("oEdit");
  ASSERT_TRUE(focusMemo());
  driver::pressKey(memo, VK_TAB);
  EXPECT_TRUE(driver::waitUntil([&] { return GetFocus() == edit; }, 2000));
  runSteps({{"oMemo:Value", "\"\""}, {"oMemo:lWantTab := .T.", ""}});
  ASSERT_TRUE(focusMemo());
  driver::pressKey(memo, VK_TAB);
  pump();
  driver::typeText(memo, "x");
  pump();
  EXPECT_EQ(GetFocus(), memo);
  runSteps({{"oMemo:Value", "Chr( 9 ) + \"x\""}, {"oMemo:SetTabStops(10, .T.)", ".T."}, {"oMemo:SetTabStops({8, 16})", ".T."}});
}

TEST_F(Memo, AWrongParentIsNamed) {
  runSteps({
      {"TMemo():New(\"not a form\"):Create()", "E:1/3012 TMemo:Create"},
      {"oGone := TForm():New(), oGone:Create(), oGone:End(), TMemo():New(oGone):Create()", "E:1/3013 TMemo:Create"},
      {"TMenu():New(\"x\"):SetMenu()", "E:1/3012 TMenu:SetMenu"},
  });
}

}  // namespace
}  // namespace tarvel::test
