/*
 * Supports GUI tests that run on a single thread: queued actions, window lookup, screen capture
 * and form building, plus the program's entry point. An action queued with after() waits in a map
 * keyed by timer id and runs only when a message loop dispatches its timer message, so a test has
 * to pump, wait or be inside a modal loop. Window searches and screenshots work on real window
 * handles, while forms and buttons are built by sending messages to framework objects. main()
 * records the starting directory and changes folder before the framework starts; screenshot()
 * later falls back on that recorded directory.
 */
#include "gui.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace tarvel::fw {
void resetLanguage();
}

namespace tarvel::fw::test {

namespace {

std::map<UINT_PTR, std::function<void()>>& timers() {
  static std::map<UINT_PTR, std::function<void()>> t;
  return t;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // A Windows timer repeats until killed, so this is what makes the action run once.
  KillTimer(nullptr, id);
  auto it = timers().find(id);
  // A timer message already queued when cancelTimers() ran can still arrive; its id is then no
  // longer in the map.
  if (it == timers().end()) return;
  // The action is moved out and its entry erased before the call, so it may itself call after() or
  // cancelTimers() without destroying the function being run.
  std::function<void()> action = std::move(it->second);
  timers().erase(it);
  action();
}

}  // namespace

void after(int ms, std::function<void()> action) {
  // With no window, SetTimer ignores the id passed in and returns a new one, which becomes the map
  // key.
  UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), &onTimer);
  timers()[id] = std::move(action);
}

void cancelTimers() {
  for (auto& [id, action] : timers()) KillTimer(nullptr, id);
  timers().clear();
}

HWND findWindow(const char* cls, const char* title) {
  struct Search {
    const char* cls;
    const char* title;
    HWND found;
  } s{cls, title, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) WINAPI -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        char c[128] = {};
        GetClassNameA(h, c, sizeof c);
        if (_stricmp(c, s->cls) != 0) return TRUE;
        // A null title accepts the first window of the class.
        if (s->title && windowText(h) != s->title) return TRUE;
        s->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND findChild(HWND parent, const char* text) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (windowText(c) == text) return c;
  return nullptr;
}

std::string windowText(HWND h) {
  // Text beyond 1023 characters is cut off, which also limits what findChild() and findWindow()
  // can match.
  char buf[1024] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

namespace {
std::string g_startDirectory;  // where the tests were started, before they moved to a folder of their own
}

std::string screenshot(HWND h, const std::string& name) {
  const char* env = std::getenv("TARVEL_SCREENSHOTS");
  std::string dir = env && *env ? env : g_startDirectory + "/build/screenshots";
  // Creates each level in turn, as CreateDirectory makes only the last one: "a/b" creates "a",
  // then "a/b". Failure for levels that already exist is ignored.
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/' || dir[i] == '\\') CreateDirectoryA(dir.substr(0, i).c_str(), nullptr);
  // The pixels are copied from the screen, so pending painting has to be finished first.
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  pump();
  // The part of the window on the screen (a maximised window's frame lies beyond its edges).
  RECT r, wr, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetWindowRect(h, &wr);
  if (!IntersectRect(&r, &wr, &screen)) return "";
  int w = r.right - r.left, hh = r.bottom - r.top;
  HDC screenDc = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screenDc);
  HBITMAP bmp = CreateCompatibleBitmap(screenDc, w, hh);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, hh, screenDc, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context.
  SelectObject(mem, old);
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = hh;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes: 361 pixels take 1083 bytes, stored as 1084.
  int stride = ((w * 3 + 3) & ~3);
  std::vector<char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(hh));
  GetDIBits(mem, bmp, 0, static_cast<UINT>(hh), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screenDc);
  std::string path = dir + "/" + name + ".bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&bi, sizeof bi, 1, f);
  std::fwrite(pixels.data(), 1, pixels.size(), f);
  std::fclose(f);
  return path;
}

Value makeForm(const char* classFunction, const char* caption) {
  Value form = callFunction(classFunction, {});
  call(form, "NEW");
  call(form, "SETBOUNDS", {Value::integer(100), Value::integer(100), Value::integer(360), Value::integer(220)});
  call(form, "_CTEXT", {str(caption)});
  call(form, "CREATE");
  return form;
}

Value makeButton(const Value& form, const char* text, int x, int y) {
  Value b = call(callFunction("TBUTTON", {}), "NEW", {form});
  call(b, "SETBOUNDS", {Value::integer(x), Value::integer(y), Value::integer(90), Value::integer(28)});
  call(b, "_CTEXT", {str(text)});
  return b;
}

void idle() { windowProc(nullptr, WM_COMPACTING, 0, 0); }

void pump() {
  processMessages();
  idle();
}

bool waitFor(const std::function<bool()>& done, int ms) {
  DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  while (!done()) {
    // The signed difference stays correct when the tick count wraps past zero.
    if (static_cast<int>(end - GetTickCount()) <= 0) return false;
    // Waking at least every 20 ms lets done() notice changes that come without a message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    processMessages();
  }
  return true;
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {
// The error log is written to the current directory: the tests run in a folder of their own.
void enterWorkFolder() {
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  g_startDirectory = cwd;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "tarvel-gui-tests";
  CreateDirectoryA(folder.c_str(), nullptr);
  SetCurrentDirectoryA(folder.c_str());
}
}  // namespace tarvel::fw::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tarvel::fw::test::enterWorkFolder();
  tarvel::fw::startFramework();
  int r = RUN_ALL_TESTS();
  tarvel::fw::finishFramework();
  return r;
}
