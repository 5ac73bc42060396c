// The fatal-exception report, end to end: a framework program that faults shows the report box
// (found, read and answered from outside by the driver) and ends with the exit code -1.
#include "gui.h"

#include "driver.h"

namespace tarvel::fw::test {

TEST(Process, AFaultShowsTheReportBoxAndEndsTheProgramWithMinusOne) {
  driver::Process app;
  ASSERT_TRUE(app.start("\"" + driver::moduleDirectory() + "fatal_app.exe\"")) << app.lastError();
  HWND box = driver::waitDialog(app.id(), "Error");
  ASSERT_NE(box, nullptr);
  std::string text = driver::dialogMessage(box);
  // The fault, then the run time's calls innermost first, twenty of them and a mark for the rest.
  EXPECT_EQ(text.rfind("GPF (Code = c0000005):\r\nAccess violation\r\n\r\nLEVEL25 (0)\r\nLEVEL24 (0)\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("LEVEL6 (0)\r\n...\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("LEVEL5 "), std::string::npos) << text;
  EXPECT_EQ(driver::dialogButtons(box), std::vector<std::string>{"OK"});
  EXPECT_FALSE(driver::screenshot(box, "fatal_report_box").empty());
  EXPECT_FALSE(app.wait(300));  // the program waits for the answer
  ASSERT_TRUE(driver::pressButton(box, IDOK));
  ASSERT_TRUE(app.wait());
  EXPECT_EQ(app.exitCode(), 0xFFFFFFFFu);
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {

// An error while an error is being handled (a handler that fails while the error dialog is up): a
// plain box says which, and the program quits.
TEST(Process, AnErrorInsideTheErrorHandlingShowsABoxAndQuits) {
  driver::Process app;
  ASSERT_TRUE(app.start("\"" + driver::moduleDirectory() + "fatal_app.exe\" nested")) << app.lastError();
  HWND box = driver::waitDialog(app.id(), "Error");
  ASSERT_NE(box, nullptr);
  std::string text = driver::dialogMessage(box);
  EXPECT_EQ(text.rfind("Error BASE/1082  Argument error: - inside ERRORSYS, line: ", 0), 0u) << text;
  EXPECT_FALSE(driver::screenshot(box, "error_inside_errorsys").empty());
  ASSERT_TRUE(driver::pressButton(box, IDOK));
  ASSERT_TRUE(app.wait());
  EXPECT_EQ(app.exitCode(), 7u);
}

}  // namespace tarvel::fw::test
