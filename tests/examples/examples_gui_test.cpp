// examples/form.scr, run by tarvel-gui and worked from outside: its window shows, Count counts the
// words in the box, Clear empties it, and Close ends the script.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "driver.h"

namespace {

using namespace tarvel::driver;

std::string guiRunner() { return moduleDirectory() + "..\\framework\\tarvel-gui.exe"; }

TEST(Examples, FormScriptShowsItsWindowAndAnswersItsButtons) {
  Process app;
  ASSERT_TRUE(app.start("\"" + guiRunner() + "\" \"" TARVEL_EXAMPLES_DIR "/form.scr\"")) << app.lastError();
  HWND form = findWindow(app.id(), "", "A form built by a script");
  ASSERT_NE(form, nullptr) << "the example's window did not show";
  HWND label = findChild(form, "", "Type a few words and press Count:");
  HWND count = findChild(form, "", "Count");
  HWND clear = findChild(form, "", "Clear");
  HWND close = findChild(form, "", "Close");
  HWND memo = findChild(form, "", "Tarvel runs scripts");
  ASSERT_TRUE(label && count && clear && close && memo);

  click(count, 5, 5);
  EXPECT_TRUE(waitUntil([&] { return windowText(label) == "3 words"; }, 5000)) << windowText(label);

  // Typed at the end of the text: one word more.
  send(memo, EM_SETSEL, 0x7fffffff, 0x7fffffff);
  typeText(memo, " everywhere");
  click(count, 5, 5);
  EXPECT_TRUE(waitUntil([&] { return windowText(label) == "4 words"; }, 5000)) << windowText(label);
  screenshot(form, "example_form");

  click(clear, 5, 5);
  EXPECT_TRUE(waitUntil([&] { return windowText(memo).empty(); }, 5000)) << windowText(memo);
  click(count, 5, 5);
  EXPECT_TRUE(waitUntil([&] { return windowText(label) == "No words"; }, 5000)) << windowText(label);

  click(close, 5, 5);
  ASSERT_TRUE(app.wait(10000)) << "the script did not end after Close";
  EXPECT_EQ(app.exitCode(), 0u);
}

}  // namespace
