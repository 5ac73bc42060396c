// The driver works a real program end to end: it starts the sample program, types into its edit
// control, presses its button, answers its message boxes, reads the results back and takes its
// picture.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver.h"

namespace tarvel::driver {
namespace {

class SampleApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.start("\"" + moduleDirectory() + "sample_app.exe\"")) << app.lastError();
    window = findWindow(app.id(), "TarvelSampleApp", "Sample - Untitled");
    ASSERT_NE(window, nullptr);
    edit = findChild(window, "Edit");
    ASSERT_NE(edit, nullptr);
  }

  // Waits until the window's text is the expected one and answers what it finally was.
  std::string textWhen(HWND hwnd, const std::string& expected) {
    waitUntil([&] { return windowText(hwnd) == expected; });
    return windowText(hwnd);
  }

  Process app;
  HWND window = nullptr;
  HWND edit = nullptr;
};

TEST_F(SampleApp, TypesPressesAndReadsBack) {
  typeText(edit, "hello\nworld");
  EXPECT_EQ(textWhen(edit, "hello\r\nworld"), "hello\r\nworld");

  HWND button = findChild(window, "Button", "&Count");
  ASSERT_NE(button, nullptr);
  post(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(textWhen(findChildById(window, 102), "12 characters"), "12 characters");

  // Keys reach the control as well: Back deletes the last character, Home goes to the line's start.
  typeText(edit, "\b");
  pressKey(edit, VK_HOME);
  typeText(edit, "W");
  EXPECT_EQ(textWhen(edit, "hello\r\nWworl"), "hello\r\nWworl");
}

TEST_F(SampleApp, AnswersAMessageBoxByCaptionAndById) {
  setWindowText(edit, "abc");
  ASSERT_TRUE(command(window, 201));
  HWND box = waitDialog(app.id(), "Sample question");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(dialogMessage(box), "Keep the text \"abc\"?");
  auto buttons = dialogButtons(box);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_FALSE(pressButton(box, "Cancel"));  // not a button of this box
  ASSERT_TRUE(pressButton(box, "no"));
  EXPECT_EQ(textWhen(window, "Sample - not kept"), "Sample - not kept");

  ASSERT_TRUE(command(window, 201));
  box = waitDialog(app.id(), "Sample question");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(pressButton(box, IDYES));
  EXPECT_EQ(textWhen(window, "Sample - kept"), "Sample - kept");
}

TEST_F(SampleApp, ClosingAsksAboutChangesAndEndsWithTheAnswer) {
  typeText(edit, "unsaved");
  ASSERT_EQ(textWhen(edit, "unsaved"), "unsaved");

  post(window, WM_CLOSE);
  HWND box = waitDialog(app.id(), "Sample");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(dialogMessage(box), "Save the changes?");
  ASSERT_TRUE(pressButton(box, IDCANCEL));
  EXPECT_FALSE(app.wait(500));
  EXPECT_TRUE(IsWindow(window));

  post(window, WM_CLOSE);
  box = waitDialog(app.id(), "Sample");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(pressButton(box, "&Yes"));
  ASSERT_TRUE(app.wait());
  EXPECT_EQ(app.exitCode(), 2u);
}

TEST_F(SampleApp, SavesAPictureOfTheWindow) {
  setWindowText(edit, "A picture of the sample");
  Picture picture;
  ASSERT_TRUE(capture(window, &picture));
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(picture.width, rect.right - rect.left);
  EXPECT_EQ(picture.height, rect.bottom - rect.top);
  // The edit control's client area is white; the window's face around it is not.
  POINT inside{20, 150};
  MapWindowPoints(edit, window, &inside, 1);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  int dx = origin.x - rect.left, dy = origin.y - rect.top;
  EXPECT_EQ(picture.pixel(inside.x + dx, inside.y + dy), 0xFFFFFFul);
  EXPECT_NE(picture.pixel(dx + 200, dy + 225), 0xFFFFFFul);

  std::string path = screenshot(window, "driver_sample");
  ASSERT_FALSE(path.empty());
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(signature[1], 'P');
  EXPECT_EQ(signature[2], 'N');
}

TEST(Driver, ReportsAProgramThatCannotStart) {
  Process missing;
  EXPECT_FALSE(missing.start("\"" + moduleDirectory() + "no_such_program.exe\""));
  EXPECT_NE(missing.lastError().find("no_such_program"), std::string::npos);
  EXPECT_EQ(findWindow(0, "NoSuchWindowClass", "", 200), nullptr);
}

}  // namespace
}  // namespace tarvel::driver
