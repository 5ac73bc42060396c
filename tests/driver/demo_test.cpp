// End to end: the GUI runner runs a script that builds a form with every control; the driver
// types into its memo, clicks its tool bar, opens its menu, reads the results back and saves the
// form's picture.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver.h"

#include <commctrl.h>

namespace tarvel::driver {
namespace {

// A Windows path for a path of the build machine (Wine shows / as drive Z:).
std::string windowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  if (!path.empty() && path[0] == '\\') path = "Z:" + path;
  return path;
}

void writePicture(const std::string& path, COLORREF colour) {
  Picture p;
  p.width = p.height = 16;
  p.bgr.assign(16 * 16 * 3, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool outside = x < 2 || y < 2 || x > 13 || y > 13;
      COLORREF c = outside ? RGB(255, 0, 255) : colour;
      unsigned char* px = &p.bgr[(y * 16 + x) * 3];
      px[0] = GetBValue(c);
      px[1] = GetGValue(c);
      px[2] = GetRValue(c);
    }
  // A bottom-up 24-bit BMP.
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = 16;
  info.biHeight = 16;
  info.biPlanes = 1;
  info.biBitCount = 24;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + 16 * 16 * 3;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(&file, sizeof file, 1, f);
  std::fwrite(&info, sizeof info, 1, f);
  for (int y = 15; y >= 0; --y) std::fwrite(&p.bgr[y * 16 * 3], 1, 16 * 3, f);
  std::fclose(f);
}

TEST(Demo, EveryControlOnAFormBuiltByAScript) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string pictures = std::string(temp) + "tarvel-demo\\";
  CreateDirectoryA(pictures.c_str(), nullptr);
  writePicture(pictures + "red.bmp", RGB(210, 50, 50));
  writePicture(pictures + "green.bmp", RGB(40, 170, 70));
  writePicture(pictures + "blue.bmp", RGB(50, 90, 210));

  Process gui;
  std::string command = "\"" + windowsPath(TARVEL_GUI) + "\" \"" + windowsPath(DEMO_SCRIPT) + "\" \"" + pictures.substr(0, pictures.size() - 1) + "\"";
  ASSERT_TRUE(gui.start(command)) << gui.lastError();
  HWND form = findWindow(gui.id(), "", "Tarvel controls", 30000);
  ASSERT_NE(form, nullptr) << "the demo form did not show";
  HWND memo = findChild(form, "TMemo");
  HWND toolbar = findChild(form, "TToolBar");
  HWND status = findChild(form, "TStatusBar");
  ASSERT_TRUE(memo && toolbar && status);

  typeText(memo, "? \"hello\"\nRETURN 1");
  ASSERT_TRUE(waitUntil([&] { return windowText(memo) == "? \"hello\"\r\nRETURN 1"; }));
  EXPECT_EQ(windowText(findChild(form, "TEdit")), "C:\\include");

  // A real click on the Run button (the third item: New, separator, Run).
  RECT rc{};
  DWORD pid = 0;
  GetWindowThreadProcessId(toolbar, &pid);
  EXPECT_EQ(pid, gui.id());
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, gui.id());
  ASSERT_NE(process, nullptr);
  void* remote = VirtualAllocEx(process, nullptr, sizeof rc, MEM_COMMIT, PAGE_READWRITE);
  send(toolbar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(process, remote, &rc, sizeof rc, nullptr);
  click(toolbar, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);

  auto readPanel = [&](int index) {
    char* buffer = static_cast<char*>(VirtualAllocEx(process, nullptr, 256, MEM_COMMIT, PAGE_READWRITE));
    send(status, SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    char text[256] = {};
    ReadProcessMemory(process, buffer, text, sizeof text - 1, nullptr);
    VirtualFreeEx(process, buffer, 0, MEM_RELEASE);
    return std::string(text);
  };
  EXPECT_TRUE(waitUntil([&] { return readPanel(0) == "Ran 2 lines"; })) << readPanel(0);
  EXPECT_EQ(readPanel(1), "\tLine 2, column 9");

  std::string path = screenshot(form, "demo_controls");
  EXPECT_FALSE(path.empty());

  // File, Save (enabled by its OnCheckState because the memo has text): the status bar says so.
  post(form, WM_SYSCOMMAND, SC_KEYMENU, 'f');
  ASSERT_NE(findWindow(gui.id(), "#32768", "", 5000), nullptr);
  screenshot(form, "demo_controls_menu");
  pressKey(form, VK_DOWN);
  pressKey(form, VK_RETURN);
  EXPECT_TRUE(waitUntil([&] { return readPanel(0) == "Saved 19 characters"; })) << readPanel(0);

  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  post(form, WM_CLOSE);
  EXPECT_TRUE(gui.wait(15000));
  EXPECT_EQ(gui.exitCode(), 0u);
}

}  // namespace
}  // namespace tarvel::driver
