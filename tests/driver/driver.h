// The end-to-end driver: a small Win32 library that runs a program and works its windows from the
// outside, the way a person at the keyboard would, through real window messages.
//
// It starts a process, finds the process's windows by class and title, types into them, sends and
// posts messages, reads window texts back, answers message boxes (the system dialog class
// "#32770") by button id or caption, and saves a picture of a window as a PNG file into the folder
// named by TARVEL_SCREENSHOTS (build/screenshots when that is not set).
//
// Everything that waits polls with a deadline, so a program that hangs makes a test fail instead
// of blocking the run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvel::driver {

// How long the driver waits for a window or a state by default.
constexpr DWORD DEFAULT_TIMEOUT_MS = 10000;

// A program started by the driver. Ending the object ends the program when it still runs.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts the command line (the program's path first, quoted when it has blanks) in the
  // directory given, or in the driver's own when empty. Answers false when the program could not
  // be started; lastError() then says why.
  bool start(const std::string& commandLine, const std::string& directory = {});
  bool running() const;
  // Waits for the program to end; answers false on timeout.
  bool wait(DWORD timeoutMs = DEFAULT_TIMEOUT_MS);
  // The exit code, or STILL_ACTIVE while the program runs.
  DWORD exitCode() const;
  void terminate(UINT code = 1);
  DWORD id() const { return info_.dwProcessId; }
  const std::string& lastError() const { return error_; }

 private:
  PROCESS_INFORMATION info_{};
  std::string error_;
};

// The folder of the running executable, with a trailing backslash.
std::string moduleDirectory();

// Polls `condition` until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = DEFAULT_TIMEOUT_MS);

// ---- finding windows ----

// The visible top-level windows of a process (any process for pid 0).
std::vector<HWND> topWindows(DWORD pid);
// A top-level window of the process with that class and title; an empty class or title matches
// any. Waits for it to appear; nullptr on timeout.
HWND findWindow(DWORD pid, const std::string& className, const std::string& title,
                DWORD timeoutMs = DEFAULT_TIMEOUT_MS);
// A child window (at any depth) by class and title (empty matches any).
HWND findChild(HWND parent, const std::string& className, const std::string& title = {});
// A direct or deeper child by its control id.
HWND findChildById(HWND parent, int id);
// All children (at any depth) of one class, in z-order.
std::vector<HWND> children(HWND parent, const std::string& className = {});

// ---- texts and messages ----

std::string className(HWND hwnd);
// The window's text through WM_GETTEXT (marshalled across processes by the system).
std::string windowText(HWND hwnd);
bool setWindowText(HWND hwnd, const std::string& text);
// SendMessage with a timeout, so a hung target cannot block the test; answers the result.
LRESULT send(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, DWORD timeoutMs = DEFAULT_TIMEOUT_MS);
bool post(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Types the text into the window as WM_CHAR messages (a line break as Return, "\b" as Back).
void typeText(HWND hwnd, const std::string& text);
// A key press and release (WM_KEYDOWN, WM_KEYUP) of a virtual key, for keys that type nothing
// (arrows, Home, End, Delete, function keys).
void pressKey(HWND hwnd, UINT virtualKey);
// A menu or accelerator command, as the system posts it when the user picks a menu item.
bool command(HWND hwnd, int id);
// A left-button click at a client point of the window.
void click(HWND hwnd, int x, int y);

// ---- message boxes ----

// A message box (or any dialog of the system dialog class) shown by the process, optionally
// with that title; nullptr on timeout.
HWND waitDialog(DWORD pid, const std::string& title = {}, DWORD timeoutMs = DEFAULT_TIMEOUT_MS);
// The dialog's message: the texts of its static controls, joined by line breaks.
std::string dialogMessage(HWND dialog);
// The captions of the dialog's buttons, without their "&" marks.
std::vector<std::string> dialogButtons(HWND dialog);
// Presses a button of the dialog by id (IDOK, IDNO ...) or by caption ("&" marks ignored, letter
// case ignored); answers false when the dialog has no such button.
bool pressButton(HWND dialog, int id);
bool pressButton(HWND dialog, const std::string& caption);

// ---- pictures ----

// The folder for screenshots: TARVEL_SCREENSHOTS, else build/screenshots beside the current
// directory; created when missing. Ends with a backslash.
std::string screenshotDirectory();
// Saves the window (frame included) as <name>.png in the screenshot folder and answers the full
// path, or "" when the picture could not be taken.
std::string screenshot(HWND hwnd, const std::string& name);

// A 24-bit picture: rows top to bottom, each pixel blue, green, red.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bgr;
  // The colour at a point as 0xRRGGBB.
  unsigned long pixel(int x, int y) const;
};
// Takes the picture of a window (frame included).
bool capture(HWND hwnd, Picture* picture);
// Writes a picture as a PNG file (uncompressed deflate blocks, so no compression library is
// needed); answers false when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace tarvel::driver
