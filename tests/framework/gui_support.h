// What the GUI tests of the services and controls share: a plain window that hosts a menu bar the
// way a form does, and a helper that opens a menu and presses keys in it from a second thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "framework/core/vlclass.h"

namespace tarvel::test {

// A top-level window standing in for a form: its object answers Handle and keeps oMenu; menu
// commands go to oMenu:DoAction and the menu bar's initialisation to oMenu:RequestState, as a
// form routes them.
class MenuHost {
 public:
  MenuHost() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &MenuHost::proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = "TarvelMenuHost";
      RegisterClassA(&wc);
      registered = true;
    }
    static Class* cls = FrameworkClass("TestMenuHost", {}).data("Handle", Value::integer(0)).data("oMenu").create();
    object = instantiate(cls);
    hwnd = CreateWindowExA(0, "TarvelMenuHost", "Menu host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 420, 240,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    current() = this;
    setData(object, "HANDLE", Value::integer(static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd))));
  }
  ~MenuHost() {
    current() = nullptr;
    DestroyWindow(hwnd);
  }
  Value object;
  HWND hwnd = nullptr;

 private:
  static MenuHost*& current() {
    static MenuHost* host = nullptr;
    return host;
  }
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MenuHost* host = current();
    if (host && host->hwnd == hwnd) {
      Value menu = getData(host->object, "OMENU");
      if (msg == WM_COMMAND && lParam == 0 && menu.isObject()) {
        send(menu, "DOACTION", {Value::integer(LOWORD(wParam))});
        return 0;
      }
      if (msg == WM_INITMENU && menu.isObject()) {
        send(menu, "REQUESTSTATE");
        return 0;
      }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
};

// Opens the drop-down of a menu bar through its mnemonic, the way Alt+letter does, and while it is
// open presses the keys given (virtual keys, posted from a second thread), then waits until the
// menu closed. Answers whether the drop-down showed.
inline bool workMenu(HWND window, char mnemonic, std::vector<UINT> keys,
                     const std::function<void()>& whileOpen = {}) {
  std::atomic<bool> shown{false}, done{false};
  std::thread presser([&] {
    shown = driver::waitUntil([&] { return driver::findWindow(GetCurrentProcessId(), "#32768", "", 50) != nullptr; },
                              5000);
    Sleep(100);
    if (whileOpen) whileOpen();
    for (UINT key : keys) {
      driver::pressKey(window, key);
      Sleep(60);
    }
    done = true;
  });
  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(mnemonic));
  driver::waitUntil([&] { return done.load(); }, 8000);
  presser.join();
  driver::waitUntil([&] { return driver::findWindow(GetCurrentProcessId(), "#32768", "", 50) == nullptr; }, 3000);
  return shown;
}

}  // namespace tarvel::test
