// Tarvel.exe worked from the outside as a user would: scripts typed into its memo, checked, run
// and stepped through; files saved and opened through the file dialogs; the settings dialog.
// Each test runs its own copy of the program in a fresh folder, so the settings file beside the
// program starts empty.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "driver.h"

namespace tarvel::driver {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string trim(std::string s) {
  size_t b = s.find_first_not_of(" \r\n\t");
  size_t e = s.find_last_not_of(" \r\n\t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The menu commands.
constexpr int OPEN = 1002, SAVE_AS = 1004, OPEN_PCODE = 1006, SAVE_PCODE = 1007, CONFIG = 1009;
constexpr int SYNTAX_CHECK = 1013, RUN = 1014, STEP = 1015;
constexpr int HELP_FILE = 1017, WEB_PAGE = 1018, ABOUT = 1020;
// The tool bar buttons.
constexpr int TOOL_CONFIG = 4, TOOL_CHECK = 6, TOOL_RUN = 7, TOOL_STEP = 8;

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    folder = std::string(temp) + "tarvel_runner_" + std::to_string(GetCurrentProcessId()) + "_" +
             std::to_string(++serial) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    program = folder + "Tarvel.exe";
    ASSERT_TRUE(CopyFileA((moduleDirectory() + "..\\runner\\Tarvel.exe").c_str(), program.c_str(), FALSE))
        << "Tarvel.exe is built into the runner folder beside the tests";
    start();
  }

  void TearDown() override {
    if (running()) kill();
    app.reset();
    if (other) CloseHandle(other);
    for (const char* name : {"Tarvel.exe", "Tarvel.INI", "Error.log", "script.scr", "compiled.pscr", "other.scr", "big.scr"})
      DeleteFileA((folder + name).c_str());
    RemoveDirectoryA(folder.c_str());
  }

  // Starts the program under a Spanish locale. Wine gives a program the locale of the Unix
  // environment it starts in, and a Windows program hands its children its own, so the program
  // is started through Wine's loader, which Wine runs as a Unix program with the environment
  // given here: LC_ALL set to Spanish, and LOCPATH to the locale made into the build tree.
  bool startSpanish() {
#ifdef TARVEL_TEST_LOCALES
    std::string locales = TARVEL_TEST_LOCALES;
    if (GetFileAttributesA(("Z:" + locales + "/es_ES.UTF-8/LC_CTYPE").c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    char loader[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("WINELOADER", loader, MAX_PATH) || loader[0] != '/') return false;
    std::string loaderPath = std::string("Z:") + loader;
    for (char& c : loaderPath)
      if (c == '/') c = '\\';
    closeProgram();
    app.reset();
    SetEnvironmentVariableA("LOCPATH", locales.c_str());
    SetEnvironmentVariableA("LC_ALL", "es_ES.UTF-8");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The loader finds its helpers beside the path it was started by, so that is its Unix path.
    std::string line = "\"" + std::string(loader) + "\" \"" + program + "\"";
    BOOL started = CreateProcessA(loaderPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info);
    SetEnvironmentVariableA("LOCPATH", nullptr);
    SetEnvironmentVariableA("LC_ALL", nullptr);
    if (!started) return false;
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
    // The program is not our child: it is found by its window.
    window = findWindow(0, "TForm1", "", 30000);
    if (!window) return false;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    otherId = id;
    other = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id);
    memo = findChild(window, "TMemo");
    return other && memo;
#else
    return false;
#endif
  }

  DWORD pid() const { return app ? app->id() : otherId; }
  bool running() const {
    if (app) return app->running();
    return other && WaitForSingleObject(other, 0) == WAIT_TIMEOUT;
  }
  bool waitEnd(DWORD ms) {
    if (app) return app->wait(ms);
    return other && WaitForSingleObject(other, ms) == WAIT_OBJECT_0;
  }
  void kill() {
    if (app) app->terminate();
    else if (other) {
      TerminateProcess(other, 1);
      WaitForSingleObject(other, 10000);
    }
  }

  void start(const std::string& arguments = {}) {
    app = std::make_unique<Process>();
    ASSERT_TRUE(app->start("\"" + program + "\"" + arguments, folder)) << app->lastError();
    window = findWindow(pid(), "TForm1", "", 20000);
    ASSERT_NE(window, nullptr);
    memo = findChild(window, "TMemo");
    ASSERT_NE(memo, nullptr);
  }

  // Closes the window as its close box does and waits for the program to end.
  void closeProgram() {
    post(window, WM_CLOSE);
    ASSERT_TRUE(waitEnd(10000));
  }

  // A menu command. The menu bar lives in the program's process, out of the test's reach, so its
  // items are named by the command numbers the framework gives them: one each, counted from 1001
  // in the order the window creates them (separators and top items included).
  void menu(int id) { ASSERT_TRUE(command(window, id)); }
  // A tool bar button: the command of its number, sent where the button sends it.
  void tool(int item) {
    HWND bar = findChild(window, "TToolBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(post(GetParent(bar), WM_COMMAND, MAKEWPARAM(30000 + item, 0), reinterpret_cast<LPARAM>(bar)));
  }

  // The memo's text once it is the expected one (typing goes a character at a time).
  std::string memoIs(const std::string& expected) {
    waitUntil([&] { return windowText(memo) == expected; }, 20000);
    return windowText(memo);
  }
  // The caret's line, 1-based.
  int caretLine() { return static_cast<int>(send(memo, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0)) + 1; }

  // Answers the message box of that title (any when empty): its text, after pressing OK.
  // The step window of the run just started, once it is there.
  HWND stepWindow() { return findWindow(pid(), "", "Tarvel: Step by step", 15000); }

  // Whether the step window comes to show line n, on screen.
  bool stepAt(HWND step, const std::string& n) {
    return waitUntil([&] {
      for (HWND h : children(step, "TLabel"))
        if (windowText(h) == n && IsWindowVisible(step)) return true;
      return false;
    }, 10000);
  }

  std::string answerBox(const std::string& title, const std::string& shot = {}) {
    HWND box = waitDialog(pid(), title, 15000);
    if (!box) return "<no box \"" + title + "\">";
    std::string message = dialogMessage(box);
    if (!shot.empty()) {
      Sleep(200);
      screenshot(box, shot);
    }
    if (!pressButton(box, IDOK)) pressButton(box, "OK");
    waitUntil([&] { return !IsWindow(box); });
    return message;
  }

  // Runs the file dialog that is open: types the path and presses its OK button.
  void answerFileDialog(const std::string& path) {
    HWND dlg = waitDialog(pid(), {}, 15000);
    ASSERT_NE(dlg, nullptr);
    Sleep(300);
    HWND name = findChildById(dlg, 0x47c);  // the file name box
    if (!name) name = findChildById(dlg, 0x480);
    ASSERT_NE(name, nullptr);
    HWND edit = className(name) == "Edit" ? name : findChild(name, "Edit");
    setWindowText(edit ? edit : name, path);
    pressButton(dlg, IDOK);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dlg); }, 15000));
  }

  // The text of a status-bar panel (1-based). The bar writes it into a buffer of the program's
  // own memory, which is then read back.
  std::string panelText(int panel) {
    HWND bar = findChild(window, "TStatusBar");
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid());
    if (!bar || !process) return "<no bar>";
    void* remote = VirtualAllocEx(process, nullptr, 1024, MEM_COMMIT, PAGE_READWRITE);
    std::string text;
    if (remote) {
      LRESULT r = send(bar, SB_GETTEXTA, static_cast<WPARAM>(panel - 1), reinterpret_cast<LPARAM>(remote));
      char buffer[1024] = {};
      SIZE_T read = 0;
      if (ReadProcessMemory(process, remote, buffer, sizeof buffer - 1, &read)) text.assign(buffer, LOWORD(r));
      VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
  }

  // Puts the text in the memo, types a blank at the caret (WM_SETTEXT leaves it at the start) so
  // that the editor sees a change, and runs the script.
  void runText(const std::string& text) {
    setWindowText(memo, text);
    typeText(memo, " ");
    menu(RUN);
  }

  // A script whose form, captioned `caption`, has a button "Fail" whose handler sends a message
  // that no object has; `show` is how the form is shown, `returned` what Main returns.
  static std::string failingButtonScript(const std::string& caption, const std::string& show,
                                         const std::string& returned) {
    return "FUNCTION Main()\r\n"
           "LOCAL oForm, oBtn\r\n"
           "oForm := TForm():New()\r\n"
           "oForm:cText := \"" + caption + "\"\r\n"
           "oForm:SetBounds(300, 300, 260, 120)\r\n"
           "oForm:Create()\r\n"
           "oBtn := TButton():New(oForm)\r\n"
           "oBtn:SetBounds(10, 10, 120, 25)\r\n"
           "oBtn:cText := \"Fail\"\r\n"
           "oBtn:OnClick := {|o| o:NoSuchMethod()}\r\n"
           "oBtn:Create()\r\n"
           "oForm:" + show + "()\r\n"
           "RETURN " + returned;
  }

  // Clicks a button of one of the program's forms, found by its caption.
  bool click(HWND form, const std::string& caption) {
    HWND button = findChild(form, "", caption);
    return button && post(button, BM_CLICK);
  }

  std::string folder, program;
  std::unique_ptr<Process> app;
  HANDLE other = nullptr;  // the program when started outside the driver
  DWORD otherId = 0;
  HWND window = nullptr;
  HWND memo = nullptr;
};

TEST_F(Runner, OpensWithItsWindowAndRunsATypedScript) {
  EXPECT_EQ(windowText(window), "Tarvel runner");
  EXPECT_EQ(windowText(findChild(window, "TStatusBar")).substr(0, 15), "Tarvel 1.7 for ");
  EXPECT_NE(findChild(window, "TToolBar"), nullptr);
  EXPECT_NE(findChild(window, "TStatusBar"), nullptr);
  EXPECT_EQ(panelText(2), "Row: ");
  EXPECT_EQ(panelText(3), "Col: ");
  screenshot(window, "runner_main_en");

  typeText(memo, "FUNCTION Main(a, b)\nLOCAL c := a + b * 10\nRETURN \"sum \" + LTrim(Str(c))");
  const std::string typed = "FUNCTION Main(a, b)\r\nLOCAL c := a + b * 10\r\nRETURN \"sum \" + LTrim(Str(c))";
  EXPECT_EQ(memoIs(typed), typed);
  // Every key released in the memo updates the caret's line and column.
  pressKey(memo, VK_END);
  EXPECT_TRUE(waitUntil([&] { return panelText(2) == "Line: 3" && panelText(3) == "Col: 30"; })) << panelText(2) << "|" << panelText(3);
  menu(RUN);
  EXPECT_EQ(answerBox("Script Result", "runner_result_box"), "sum 21");

  // A number is shown in the run time's text form; the compiled script is reused.
  typeText(memo, std::string(22, '\b') + "c");
  tool(TOOL_RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "21");
  screenshot(window, "runner_after_run");
}

TEST_F(Runner, ASyntaxCheckFindsTheErrorAndMovesTheCaretToItsLine) {
  typeText(memo, "FUNCTION Main()\nLOCAL x := 1\nx := (x + 2\nRETURN x");
  menu(SYNTAX_CHECK);
  std::string message = answerBox({});
  EXPECT_NE(message.find("3"), std::string::npos) << message;
  EXPECT_EQ(caretLine(), 3);

  // Mended, the check says so, and a run of the checked script shows its value.
  send(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("FUNCTION Main()\r\nLOCAL x := 1\r\nx := (x + 2)\r\nRETURN x"));
  tool(TOOL_CHECK);
  EXPECT_EQ(answerBox("Script Syntax Check"), "No syntax errors on Script");
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "3");
}

TEST_F(Runner, ARunTimeErrorIsShownAndTheProgramGoesOn) {
  typeText(memo, "FUNCTION Main()\nLOCAL x := 1\nx := x + \"a\"\nRETURN x");
  menu(RUN);
  std::string message = answerBox({});
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(caretLine(), 3);
  // The text is still there and the window still answers.
  EXPECT_EQ(windowText(memo), "FUNCTION Main()\r\nLOCAL x := 1\r\nx := x + \"a\"\r\nRETURN x");
  send(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("FUNCTION Main()\r\nRETURN 7"));
  typeText(memo, " ");
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "7");
}

TEST_F(Runner, CtrlBreakStopsAScriptThatNeverEnds) {
  typeText(memo, "FUNCTION Main()\nLOCAL n := 0\nDO WHILE .T.\nn := n + 1\nENDDO\nRETURN n");
  menu(RUN);
  Sleep(1500);
  post(memo, WM_KEYDOWN, VK_CANCEL, 0x00460001);
  std::string message = answerBox({}, "runner_stopped_box");
  EXPECT_NE(message.find("Script stopped by the user at line "), std::string::npos) << message;
  EXPECT_GE(caretLine(), 3);
  EXPECT_LE(caretLine(), 5);
  EXPECT_EQ(windowText(memo), "FUNCTION Main()\r\nLOCAL n := 0\r\nDO WHILE .T.\r\nn := n + 1\r\nENDDO\r\nRETURN n");
  // No result box follows, and the next run works.
  EXPECT_EQ(waitDialog(pid(), "Script Result", 1000), nullptr);
  send(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("FUNCTION Main()\r\nRETURN 8"));
  typeText(memo, " ");
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "8");
}

TEST_F(Runner, StepByStepShowsLineSourceAndVariables) {
  typeText(memo, "FUNCTION Main(a)\nLOCAL n := 5\nn := n + a\nRETURN n");
  tool(TOOL_STEP);
  HWND step = stepWindow();
  ASSERT_NE(step, nullptr);
  auto hasText = [&](const std::string& wanted) {
    for (HWND h : children(step))
      if (windowText(h) == wanted) return true;
    return false;
  };
  auto waitText = [&](const std::string& wanted) { return waitUntil([&] { return hasText(wanted); }, 10000); };
  EXPECT_TRUE(waitText("2"));
  EXPECT_TRUE(waitText("LOCAL n := 5"));
  Sleep(200);
  screenshot(step, "runner_step_window");
  // The variables: the parameter A and the local N, one row each.
  HWND grid = findChild(step, "TArrayBrowse");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(send(grid, LVM_GETITEMCOUNT), 2);
  // Next runs the statement and stops at the following one.
  ASSERT_TRUE(click(step, "Next"));
  EXPECT_TRUE(waitText("n := n + a"));
  EXPECT_TRUE(waitText("3"));
  ASSERT_TRUE(click(step, "Next"));
  EXPECT_TRUE(waitText("RETURN n"));
  ASSERT_TRUE(click(step, "Next"));
  EXPECT_EQ(trim(answerBox("Script Result")), "6");
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));

  // Stop at the first statement ends the run with no result.
  menu(STEP);
  step = stepWindow();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(click(step, "Stop"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));
  EXPECT_EQ(waitDialog(pid(), "Script Result", 1500), nullptr);
}

TEST_F(Runner, TheStepWindowKeepsItsPlaceAndEscapeOrItsCloseBoxStop) {
  typeText(memo, "FUNCTION Main()\nLOCAL a := 1\na := a + 1\na := a + 1\nRETURN a");
  tool(TOOL_STEP);
  HWND step = stepWindow();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(stepAt(step, "2"));
  // The user moves the window; the next statement shows it where it was left.
  ASSERT_TRUE(SetWindowPos(step, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  RECT moved;
  ASSERT_TRUE(waitUntil([&] { GetWindowRect(step, &moved); return moved.left == 40 && moved.top == 50; }));
  ASSERT_TRUE(click(step, "Next"));
  ASSERT_TRUE(stepAt(step, "3"));
  RECT again;
  GetWindowRect(step, &again);
  EXPECT_EQ(again.left, 40);
  EXPECT_EQ(again.top, 50);
  // Escape presses Stop: the function ends with NIL, so no result box.
  HWND next = findChild(step, "", "Next");
  ASSERT_NE(next, nullptr);
  post(next, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));
  EXPECT_EQ(waitDialog(pid(), "Script Result", 1500), nullptr);

  // The close box counts as Stop too; every step-by-step run starts with a fresh window.
  tool(TOOL_STEP);
  step = stepWindow();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(stepAt(step, "2"));
  post(step, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));
  EXPECT_EQ(waitDialog(pid(), "Script Result", 1500), nullptr);
  // And a normal run afterwards gives the result.
  tool(TOOL_RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "3");
}

// The step window stays on screen from one statement to the next; a box the script shows hides it
// first, and belongs to the main window, not to the hidden one.
TEST_F(Runner, TheStepWindowGivesWayToABoxTheScriptShows) {
  typeText(memo, "FUNCTION Main()\nLOCAL n := 1\nMsgInfo( \"from the script\", \"Script box\" )\nn := n + 1\nRETURN n");
  tool(TOOL_STEP);
  HWND step = stepWindow();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(stepAt(step, "2"));
  ASSERT_TRUE(click(step, "Next"));
  ASSERT_TRUE(stepAt(step, "3"));
  Sleep(200);
  screenshot(step, "runner_step_window_kept");  // the same window, its line, source and variables new
  ASSERT_TRUE(click(step, "Next"));
  HWND box = waitDialog(pid(), "Script box", 15000);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindowVisible(step));
  EXPECT_EQ(GetWindow(box, GW_OWNER), window);
  EXPECT_NE(dialogMessage(box).find("from the script"), std::string::npos);
  if (!pressButton(box, IDOK)) pressButton(box, "OK");
  ASSERT_TRUE(stepAt(step, "4"));
  ASSERT_TRUE(click(step, "Next"));
  ASSERT_TRUE(stepAt(step, "5"));
  ASSERT_TRUE(click(step, "Next"));
  EXPECT_EQ(trim(answerBox("Script Result")), "2");
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));
  EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(window) != FALSE; }));
}

TEST_F(Runner, SavesAndOpensThroughTheFileDialogsAndKeepsRecentFiles) {
  typeText(memo, "FUNCTION Main()\nRETURN 42");
  menu(SAVE_AS);
  answerFileDialog(folder + "script.scr");
  EXPECT_TRUE(waitUntil([&] { return windowText(window) == "Tarvel - " + folder + "script.scr"; }));
  EXPECT_EQ(readFile(folder + "script.scr"), std::string("FUNCTION Main()\r\nRETURN 42") + '\x1a');

  writeFile(folder + "other.scr", std::string("FUNCTION Main()\r\nRETURN 9") + '\x1a');
  menu(OPEN);
  answerFileDialog(folder + "other.scr");
  EXPECT_TRUE(waitUntil([&] { return windowText(window) == "Tarvel - " + folder + "other.scr"; }));
  EXPECT_EQ(memoIs("FUNCTION Main()\r\nRETURN 9"), "FUNCTION Main()\r\nRETURN 9");
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "9");

  // Both files are in the recent list, the last opened first, and it is kept for the next start.
  std::string ini = readFile(folder + "Tarvel.INI");
  size_t other = ini.find("other.scr"), script = ini.find("script.scr");
  EXPECT_NE(other, std::string::npos) << ini;
  EXPECT_NE(script, std::string::npos) << ini;
  EXPECT_LT(other, script) << ini;
  closeProgram();
  start();
  // The first recent entry, made after the separator below Exit, opens its file.
  menu(1907);
  EXPECT_TRUE(waitUntil([&] { return windowText(window) == "Tarvel - " + folder + "other.scr"; }));
  EXPECT_EQ(memoIs("FUNCTION Main()\r\nRETURN 9"), "FUNCTION Main()\r\nRETURN 9");
}

TEST_F(Runner, SavesAndOpensACompiledScript) {
  typeText(memo, "FUNCTION Main(a, b)\nRETURN a * 100 + b");
  menu(SYNTAX_CHECK);
  EXPECT_EQ(answerBox("Script Syntax Check"), "No syntax errors on Script");
  menu(SAVE_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  EXPECT_TRUE(waitUntil([&] { return !readFile(folder + "compiled.pscr").empty(); }));
  std::string pcode = readFile(folder + "compiled.pscr");
  ASSERT_FALSE(pcode.empty());
  EXPECT_EQ(pcode.back(), '\x1a');

  send(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  menu(OPEN_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  EXPECT_TRUE(waitUntil([&] { return windowText(memo).find("100") != std::string::npos; }));
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "102");
}

TEST_F(Runner, TheSettingsDialogsValuesSurviveARestart) {
  tool(TOOL_CONFIG);
  HWND dlg = findWindow(pid(), "", "Preprocessor configuration", 15000);
  ASSERT_NE(dlg, nullptr);
  HWND check = findChild(dlg, "", "Enable Preprocessor engline");
  ASSERT_NE(check, nullptr);
  HWND path = findChild(dlg, "TMemo");
  ASSERT_NE(path, nullptr);
  send(check, BM_CLICK);
  setWindowText(path, "  C:\\inc;D:\\more  ");
  Sleep(200);
  screenshot(dlg, "runner_settings_dialog");
  ASSERT_TRUE(click(dlg, "OK"));
  EXPECT_TRUE(waitUntil([&] { return readFile(folder + "Tarvel.INI").find("Preprocess") != std::string::npos; }));
  std::string ini = readFile(folder + "Tarvel.INI");
  EXPECT_NE(ini.find("Include path=C:\\inc;D:\\more\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Preprocess=.T."), std::string::npos) << ini;

  closeProgram();
  start();
  menu(CONFIG);
  dlg = findWindow(pid(), "", "Preprocessor configuration", 15000);
  ASSERT_NE(dlg, nullptr);
  check = findChild(dlg, "", "Enable Preprocessor engline");
  EXPECT_TRUE(waitUntil([&] { return send(check, BM_GETCHECK) == BST_CHECKED; }));
  EXPECT_EQ(windowText(findChild(dlg, "TMemo")), "C:\\inc;D:\\more");
  // Cancel keeps everything as it was.
  send(check, BM_CLICK);
  ASSERT_TRUE(click(dlg, "Cancel"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindowVisible(dlg) || !IsWindow(dlg); }));
  EXPECT_EQ(readFile(folder + "Tarvel.INI"), ini);
}

TEST_F(Runner, BadFilesAndSettingsLeaveTheProgramWorking) {
  closeProgram();
  // A settings file of garbage reads as the defaults.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) & 0xff);
  writeFile(folder + "Tarvel.INI", junk);
  // A damaged compiled script and a file that is not text.
  writeFile(folder + "compiled.pscr", "this is not a compiled script\x01\x02");
  writeFile(folder + "other.scr", junk);
  start(" \"" + folder + "other.scr\"");
  EXPECT_TRUE(waitUntil([&] { return windowText(window) == "Tarvel - " + folder + "other.scr"; }));
  send(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("FUNCTION Main()\r\nRETURN 5"));
  typeText(memo, " ");
  // A file with no compiled script in it, and a compiled script damaged inside: each is
  // reported, and the memo keeps the user's text.
  const std::string text = " FUNCTION Main()\r\nRETURN 5";
  menu(OPEN_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  std::string message = answerBox("Tarvel", "runner_not_a_compiled_script");
  EXPECT_NE(message.find("holds no compiled script"), std::string::npos) << message;
  EXPECT_EQ(windowText(memo), text);
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "5");
  // A real one, saved by the program, with the operand of its RETURN line broken.
  DeleteFileA((folder + "compiled.pscr").c_str());
  menu(SAVE_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  ASSERT_TRUE(waitUntil([&] { return readFile(folder + "compiled.pscr").find("5") != std::string::npos; }));
  std::string pcode = readFile(folder + "compiled.pscr");
  size_t five = pcode.rfind('5');
  pcode.replace(five, 1, "(5 +");
  writeFile(folder + "compiled.pscr", pcode);
  menu(OPEN_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  message = answerBox({}, "runner_damaged_pcode_box");
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find("holds no compiled script"), std::string::npos) << message;
  EXPECT_EQ(windowText(memo), text);
  EXPECT_EQ(waitDialog(pid(), {}, 1000), nullptr);  // one box, not two
}

TEST_F(Runner, AFileTooLargeForTheEditorIsRefusedAndTheMemoKeepsItsText) {
  typeText(memo, "FUNCTION Main()\nRETURN 4");
  const std::string typed = "FUNCTION Main()\r\nRETURN 4";
  ASSERT_EQ(memoIs(typed), typed);
  {
    // 50 MB of script lines.
    std::ofstream out(folder + "big.scr", std::ios::binary);
    const std::string line = "x := x + 1 // one line of many, to make a file far larger than any script\r\n";
    for (size_t written = 0; written < 50u * 1024 * 1024; written += line.size()) out << line;
  }
  menu(OPEN);
  answerFileDialog(folder + "big.scr");
  std::string message = answerBox("Tarvel", "runner_file_too_large");
  EXPECT_NE(message.find("is too large to open: 50.0 MB"), std::string::npos) << message;
  EXPECT_EQ(windowText(memo), typed);
  EXPECT_EQ(windowText(window), "Tarvel runner");
  // Not put in the recent list either; and the program goes on.
  EXPECT_EQ(readFile(folder + "Tarvel.INI").find("big.scr"), std::string::npos);
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "4");
}

TEST_F(Runner, ErrorsInsideAScriptsEventHandlersAreShownAndTheProgramGoesOn) {
  const std::string script = failingButtonScript("Handler form", "Show", "NIL");
  runText(script);
  // The script ended and left its form open: a click on its button fails inside the handler.
  HWND form = findWindow(pid(), "", "Handler form", 15000);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(waitDialog(pid(), "Script Result", 500), nullptr);
  ASSERT_TRUE(click(form, "Fail"));
  HWND error = findWindow(pid(), "", "Error", 15000);
  ASSERT_NE(error, nullptr);
  Sleep(300);
  screenshot(error, "runner_handler_error");
  std::string shown;
  for (HWND h : children(error)) shown += windowText(h) + "\n";
  EXPECT_NE(shown.find("NOSUCHMETHOD"), std::string::npos) << shown;
  // The first choice ends what the handler was doing, not the program.
  ASSERT_TRUE(pressButton(error, "Quit") || click(error, "&Quit"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(error); }, 15000));
  EXPECT_TRUE(running());
  EXPECT_EQ(windowText(memo), " " + script);  // the blank typed at the caret, which WM_SETTEXT left at the start
  // The form still answers, and so does the editor.
  ASSERT_TRUE(click(form, "Fail"));
  error = findWindow(pid(), "", "Error", 15000);
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(pressButton(error, "Quit") || click(error, "&Quit"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(error); }, 15000));
  post(form, WM_CLOSE);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(form); }, 15000));
  runText("FUNCTION Main()\r\nRETURN 11");
  EXPECT_EQ(trim(answerBox("Script Result")), "11");
}

// While the script runs, an error in a handler of its modal form is an error of the run: it is
// shown with its line, the form goes, and the editor is usable again.
TEST_F(Runner, AnErrorInAHandlerOfAModalFormEndsTheRunAndTheEditorGoesOn) {
  const std::string script = failingButtonScript("Modal form", "ShowModal", "\"closed\"");
  runText(script);
  HWND form = findWindow(pid(), "", "Modal form", 15000);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(IsWindowEnabled(window));
  ASSERT_TRUE(click(form, "Fail"));
  HWND box = waitDialog(pid(), {}, 15000);
  ASSERT_NE(box, nullptr);
  std::string shown = windowText(box) + "\n" + dialogMessage(box);
  Sleep(200);
  screenshot(box, "runner_modal_handler_error");
  pressButton(box, IDOK);
  EXPECT_NE(shown.find("NOSUCHMETHOD"), std::string::npos) << shown;
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }));
  EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(window) != 0; })) << "the editor stays disabled";
  EXPECT_EQ(waitDialog(pid(), "Script Result", 1000), nullptr);
  EXPECT_EQ(windowText(memo), " " + script);
  if (IsWindow(form)) {
    post(form, WM_CLOSE);
    waitUntil([&] { return !IsWindow(form); });
  }
  runText("FUNCTION Main()\r\nRETURN 12");
  EXPECT_EQ(trim(answerBox("Script Result")), "12");
}

TEST_F(Runner, HelpMenuAboutHelpFileAndWebPage) {
  // About: the notice of the status bar, in an information box titled with the application.
  menu(ABOUT);
  std::string about = answerBox("Tarvel", "runner_about_box");
  EXPECT_EQ(about.substr(0, 15), "Tarvel 1.7 for ") << about;
  EXPECT_EQ(about, windowText(findChild(window, "TStatusBar")));

  // Without the help files beside the program, "Help file" does nothing at all.
  std::vector<HWND> before = topWindows(pid());
  menu(HELP_FILE);
  EXPECT_EQ(waitDialog(pid(), {}, 1500), nullptr);
  EXPECT_EQ(topWindows(pid()).size(), before.size());

  // With them, it opens the English file's contents in the system's help viewer.
  CreateDirectoryA((folder + "help").c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((moduleDirectory() + "..\\runner\\help\\TarvelEn.chm").c_str(), (folder + "help\\TarvelEn.chm").c_str(), FALSE));
  menu(HELP_FILE);
  HWND viewer = nullptr;
  waitUntil([&] {
    for (HWND h : topWindows(pid()))
      if (std::find(before.begin(), before.end(), h) == before.end() && className(h) != "#32770") viewer = h;
    return viewer != nullptr;
  }, 15000);
  ASSERT_NE(viewer, nullptr) << "no help window";
  EXPECT_EQ(windowText(viewer), "Tarvel Help");  // the title kept in the help file
  Sleep(500);
  screenshot(viewer, "runner_help_viewer");
  post(viewer, WM_CLOSE);
  waitUntil([&] { return !IsWindow(viewer); }, 5000);
  DeleteFileA((folder + "help\\TarvelEn.chm").c_str());
  RemoveDirectoryA((folder + "help").c_str());

  // The web page: the browser opens through automation, or, where there is none, the box says so.
  menu(WEB_PAGE);
  HWND box = waitDialog(pid(), "Tarvel", 20000);
  if (box) {
    EXPECT_EQ(dialogMessage(box), "Internet Explorer not found");
    pressButton(box, IDOK);
  } else {
    // The browser stays open after the command, as it should; the test closes it.
    HWND browser = findWindow(0, "IEFrame", "", 5000);
    ASSERT_NE(browser, nullptr) << "neither the browser nor the box";
    Sleep(500);
    screenshot(browser, "runner_web_page");
    post(browser, WM_CLOSE);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(browser); }, 10000));
  }
  EXPECT_TRUE(running());
}

// "Save pre-processed script file" works only while the memo holds a compiled, unchanged script.
// (Its enabled state in the menu is the same answer, asked when the menu bar opens; a menu of
// another process cannot be read from here under Wine, so the command is what is tested.)
TEST_F(Runner, SavingACompiledScriptIsOfferedOnlyAfterASuccessfulCompile) {
  auto offersToSave = [&] {
    menu(SAVE_PCODE);
    HWND dlg = waitDialog(pid(), {}, 2000);
    if (!dlg) return false;
    pressButton(dlg, IDCANCEL);
    waitUntil([&] { return !IsWindow(dlg); });
    return true;
  };
  EXPECT_FALSE(offersToSave());
  typeText(memo, "FUNCTION Main()\nRETURN 3");
  menu(SYNTAX_CHECK);
  EXPECT_EQ(answerBox("Script Syntax Check"), "No syntax errors on Script");
  menu(SAVE_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  EXPECT_TRUE(waitUntil([&] { return !readFile(folder + "compiled.pscr").empty(); }));
  // A keystroke makes the text differ from what was compiled.
  typeText(memo, " ");
  EXPECT_FALSE(offersToSave());
  // Opening a compiled script leaves it refused until a compile succeeds; a run compiles.
  menu(OPEN_PCODE);
  answerFileDialog(folder + "compiled.pscr");
  EXPECT_TRUE(waitUntil([&] { return windowText(window) == "Tarvel - " + folder + "compiled.pscr"; }));
  EXPECT_FALSE(offersToSave());
  menu(RUN);
  EXPECT_EQ(trim(answerBox("Script Result")), "3");
  EXPECT_TRUE(offersToSave());
}

TEST_F(Runner, SpeaksSpanishUnderASpanishLocale) {
  if (!startSpanish()) GTEST_SKIP() << "no Spanish locale, or not under Wine: the program cannot be started in Spanish here";
  EXPECT_EQ(windowText(window), "Tarvel runner");  // the caption stays as it is
  EXPECT_EQ(panelText(2), "Fila:");
  EXPECT_EQ(panelText(3), "Col:");
  Sleep(300);
  screenshot(window, "runner_main_es");
  typeText(memo, "FUNCTION Main()\nRETURN 1");
  pressKey(memo, VK_END);
  EXPECT_TRUE(waitUntil([&] { return panelText(2) == "L\xednea: 2" && panelText(3) == "Col: 9"; })) << panelText(2);
  menu(SYNTAX_CHECK);
  EXPECT_EQ(answerBox("Comprobaci\xf3n de sintaxis del Script"), "No se encontraron errores de sintaxis en el Script");
  tool(TOOL_RUN);
  EXPECT_EQ(trim(answerBox("Resultado del Script")), "1");
  tool(TOOL_CONFIG);
  HWND dlg = findWindow(pid(), "", "Configuraci\xf3n del preprocesador", 15000);
  ASSERT_NE(dlg, nullptr);
  EXPECT_NE(findChild(dlg, "", "Habilitar preprocesador"), nullptr);
  EXPECT_NE(findChild(dlg, "", "Directorios para ficheros Include:"), nullptr);
  Sleep(200);
  screenshot(dlg, "runner_settings_dialog_es");
  EXPECT_TRUE(click(dlg, "Cancelar"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }));
  // The save dialog's title comes from the framework's texts, in the language of the system.
  menu(SAVE_AS);
  HWND save = waitDialog(pid(), "Guardar archivo", 15000);
  ASSERT_NE(save, nullptr);
  pressButton(save, IDCANCEL);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(save); }));
  // The step window, and the message of a stopped script.
  tool(TOOL_STEP);
  HWND step = findWindow(pid(), "", "Tarvel: Paso a paso", 15000);
  ASSERT_NE(step, nullptr);
  EXPECT_NE(findChild(step, "", "N\xfamero de l\xednea:"), nullptr);
  EXPECT_NE(findChild(step, "", "Siguiente"), nullptr);
  Sleep(200);
  screenshot(step, "runner_step_window_es");
  EXPECT_TRUE(click(step, "Parar"));
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(step); }));
}

}  // namespace
}  // namespace tarvel::driver
