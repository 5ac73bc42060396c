// A small notepad-like program that the driver's own tests work from the outside: a window with
// an edit control, a button that counts the typed characters into a label, a menu command that
// asks a question in a message box, and a prompt about unsaved text when the window closes.
// Its exit code tells how it ended: 0 closed without saving, 2 closed after "saving".
#include <windows.h>

#include <string>

namespace {

constexpr int ID_EDIT = 100;
constexpr int ID_COUNT = 101;
constexpr int ID_LABEL = 102;
constexpr int ID_ASK = 201;
constexpr int ID_EXIT = 202;

// Both handles are filled in while WM_CREATE is handled, before any command can use them.
HWND edit, label;
// Once set it stays set, so after a cancelled close the next close asks again.
bool modified = false;
int exitCode = 0;

// Asks for the length first and adds one byte for the terminating null, then shrinks to the count
// really copied: "abc" takes a 4-byte buffer and ends with size 3.
std::string textOf(HWND hwnd) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      HINSTANCE instance = reinterpret_cast<CREATESTRUCTA*>(lParam)->hInstance;
      edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                             ES_WANTRETURN, 8, 8, 360, 160, hwnd, reinterpret_cast<HMENU>(ID_EDIT), instance, nullptr);
      CreateWindowExA(0, "Button", "&Count", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, 176, 90, 26, hwnd,
                      reinterpret_cast<HMENU>(ID_COUNT), instance, nullptr);
      label = CreateWindowExA(0, "Static", "0 characters", WS_CHILD | WS_VISIBLE, 110, 182, 250, 20, hwnd,
                              reinterpret_cast<HMENU>(ID_LABEL), instance, nullptr);
      SetFocus(edit);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case ID_EDIT:
          // A multiline edit control sends EN_CHANGE for typed text but not for WM_SETTEXT, so
          // text set that way brings up no prompt on closing.
          if (HIWORD(wParam) == EN_CHANGE) modified = true;
          return 0;
        case ID_COUNT:
          // A line break counts as two characters, CR and LF: "hello", a break and "world" give 5
          // + 2 + 5 = 12.
          SetWindowTextA(label, (std::to_string(textOf(edit).size()) + " characters").c_str());
          return 0;
        case ID_ASK: {
          std::string question = "Keep the text \"" + textOf(edit) + "\"?";
          // The box runs its own message loop and returns only when answered, so the title below
          // changes after the answer.
          int answer = MessageBoxA(hwnd, question.c_str(), "Sample question", MB_YESNO | MB_ICONQUESTION);
          SetWindowTextA(hwnd, answer == IDYES ? "Sample - kept" : "Sample - not kept");
          return 0;
        }
        case ID_EXIT:
          // Goes through WM_CLOSE so that leaving by the menu meets the same prompt.
          PostMessageA(hwnd, WM_CLOSE, 0, 0);
          return 0;
      }
      break;
    case WM_CLOSE:
      if (modified) {
        int answer = MessageBoxA(hwnd, "Save the changes?", "Sample", MB_YESNOCANCEL | MB_ICONQUESTION);
        // Returning without DestroyWindow keeps the window open and the program running.
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) exitCode = 2;
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(exitCode);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // The system wants a colour index plus one where a class takes a colour instead of a brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "TarvelSampleApp";
  RegisterClassA(&wc);

  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, ID_ASK, "&Ask");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, ID_EXIT, "E&xit");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");

  HWND hwnd = CreateWindowExA(0, "TarvelSampleApp", "Sample - Untitled", WS_OVERLAPPEDWINDOW, 40, 40, 400, 280,
                              nullptr, bar, instance, nullptr);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);

  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 on failure; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // WM_QUIT carries the value given to PostQuitMessage, which thus becomes the process's exit
  // code.
  return static_cast<int>(msg.wParam);
}
