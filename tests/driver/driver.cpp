// The driver's implementation: processes, window search, messages, dialogs and pictures.
#include "driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvel::driver {

// ---- processes ----

Process::~Process() {
  if (running()) terminate();
  if (info_.hProcess) CloseHandle(info_.hProcess);
  if (info_.hThread) CloseHandle(info_.hThread);
}

bool Process::start(const std::string& commandLine, const std::string& directory) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info_)) {
    error_ = "CreateProcess failed with error " + std::to_string(GetLastError()) + " for " + commandLine;
    info_ = {};
    return false;
  }
  WaitForInputIdle(info_.hProcess, DEFAULT_TIMEOUT_MS);
  return true;
}

bool Process::running() const { return info_.hProcess && exitCode() == STILL_ACTIVE; }

bool Process::wait(DWORD timeoutMs) {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD Process::exitCode() const {
  DWORD code = STILL_ACTIVE;
  if (info_.hProcess) GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void Process::terminate(UINT code) {
  if (!info_.hProcess) return;
  TerminateProcess(info_.hProcess, code);
  WaitForSingleObject(info_.hProcess, DEFAULT_TIMEOUT_MS);
}

std::string moduleDirectory() {
  char path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string dir(path, n);
  size_t slash = dir.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".\\") : dir.substr(0, slash + 1);
}

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    // Keep our own queue moving: a test thread that owns windows must not stall senders.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
}

// ---- finding windows ----

namespace {

std::string stripMnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool matches(HWND hwnd, const std::string& cls, const std::string& title) {
  if (!cls.empty() && !sameText(className(hwnd), cls)) return false;
  if (!title.empty() && windowText(hwnd) != title) return false;
  return true;
}

struct TopSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK collectTop(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if ((search->pid == 0 || owner == search->pid) && IsWindowVisible(hwnd)) search->found.push_back(hwnd);
  return TRUE;
}

struct ChildSearch {
  std::vector<HWND> found;
};

BOOL CALLBACK collectChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<ChildSearch*>(param)->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

std::vector<HWND> topWindows(DWORD pid) {
  TopSearch search{pid, {}};
  EnumWindows(collectTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND findWindow(DWORD pid, const std::string& cls, const std::string& title, DWORD timeoutMs) {
  HWND result = nullptr;
  waitUntil([&] {
    for (HWND hwnd : topWindows(pid)) {
      if (matches(hwnd, cls, title)) {
        result = hwnd;
        return true;
      }
    }
    return false;
  }, timeoutMs);
  return result;
}

std::vector<HWND> children(HWND parent, const std::string& cls) {
  ChildSearch search;
  EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&search));
  if (cls.empty()) return search.found;
  std::vector<HWND> out;
  for (HWND hwnd : search.found)
    if (sameText(className(hwnd), cls)) out.push_back(hwnd);
  return out;
}

HWND findChild(HWND parent, const std::string& cls, const std::string& title) {
  for (HWND hwnd : children(parent))
    if (matches(hwnd, cls, title)) return hwnd;
  return nullptr;
}

HWND findChildById(HWND parent, int id) {
  for (HWND hwnd : children(parent))
    if (GetDlgCtrlID(hwnd) == id) return hwnd;
  return nullptr;
}

// ---- texts and messages ----

std::string className(HWND hwnd) {
  char name[256];
  int n = GetClassNameA(hwnd, name, sizeof name);
  return std::string(name, n > 0 ? n : 0);
}

LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(hwnd, msg, wParam, lParam, SMTO_NORMAL, timeoutMs, &result)) return 0;
  return static_cast<LRESULT>(result);
}

bool post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, msg, wParam, lParam) != 0;
}

std::string windowText(HWND hwnd) {
  LRESULT length = send(hwnd, WM_GETTEXTLENGTH);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  LRESULT got = send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

bool setWindowText(HWND hwnd, const std::string& text) {
  return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

void typeText(HWND hwnd, const std::string& text) {
  for (char c : text) post(hwnd, WM_CHAR, c == '\n' ? '\r' : static_cast<unsigned char>(c), 1);
}

void pressKey(HWND hwnd, UINT key) {
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
  post(hwnd, WM_KEYDOWN, key, scan | 1);
  post(hwnd, WM_KEYUP, key, scan | 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31));
}

bool command(HWND hwnd, int id) { return post(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void click(HWND hwnd, int x, int y) {
  LPARAM at = MAKELPARAM(x, y);
  post(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  post(hwnd, WM_LBUTTONUP, 0, at);
}

// ---- message boxes ----

HWND waitDialog(DWORD pid, const std::string& title, DWORD timeoutMs) {
  return findWindow(pid, "#32770", title, timeoutMs);
}

std::string dialogMessage(HWND dialog) {
  std::string message;
  for (HWND hwnd : children(dialog, "Static")) {
    std::string text = windowText(hwnd);
    if (text.empty()) continue;
    if (!message.empty()) message += "\n";
    message += text;
  }
  return message;
}

std::vector<std::string> dialogButtons(HWND dialog) {
  std::vector<std::string> captions;
  for (HWND hwnd : children(dialog, "Button")) captions.push_back(stripMnemonics(windowText(hwnd)));
  return captions;
}

bool pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return false;
  // What the button sends its dialog when it is clicked.
  return post(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

bool pressButton(HWND dialog, const std::string& caption) {
  std::string wanted = stripMnemonics(caption);
  for (HWND hwnd : children(dialog, "Button"))
    if (sameText(stripMnemonics(windowText(hwnd)), wanted)) return pressButton(dialog, GetDlgCtrlID(hwnd));
  return false;
}

// ---- pictures ----

unsigned long Picture::pixel(int x, int y) const {
  const unsigned char* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
  return (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[0];
}

std::string screenshotDirectory() {
  std::string dir;
  if (const char* env = std::getenv("TARVEL_SCREENSHOTS"); env && *env) dir = env;
  else dir = "build/screenshots";
  for (char& c : dir)
    if (c == '/') c = '\\';
  // A unix path ("/work/...") is on Wine's drive Z:.
  if (dir.size() > 1 && dir[0] == '\\' && dir[1] != '\\') dir = "Z:" + dir;
  if (dir.back() != '\\') dir += '\\';
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '\\' && dir[i - 1] != ':') CreateDirectoryA(dir.substr(0, i).c_str(), nullptr);
  return dir;
}

bool capture(HWND hwnd, Picture* picture) {
  RECT rect;
  if (!GetWindowRect(hwnd, &rect)) return false;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  // The picture is taken from the screen, where the window and all its children are drawn,
  // after bringing the window to the top and letting it repaint.
  SetForegroundWindow(hwnd);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  waitUntil([] { return false; }, 300);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT) != 0;
    GdiFlush();
    SelectObject(memory, old);
    if (ok) {
      size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
      picture->width = width;
      picture->height = height;
      picture->bgr.resize(static_cast<size_t>(width) * height * 3);
      for (int y = 0; y < height; ++y)
        std::memcpy(&picture->bgr[static_cast<size_t>(y) * width * 3], static_cast<unsigned char*>(bits) + y * stride,
                    static_cast<size_t>(width) * 3);
    }
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

namespace {

uint32_t crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void putBig32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  putBig32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, crc32(&out[start], out.size() - start));
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  // The raw image: each row starts with filter type 0, pixels as red, green, blue.
  std::vector<unsigned char> raw;
  raw.reserve((static_cast<size_t>(picture.width) * 3 + 1) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);
    const unsigned char* row = &picture.bgr[static_cast<size_t>(y) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x) {
      raw.push_back(row[x * 3 + 2]);
      raw.push_back(row[x * 3 + 1]);
      raw.push_back(row[x * 3]);
    }
  }
  // A zlib stream of stored deflate blocks (at most 65535 bytes each) and the Adler-32 sum.
  std::vector<unsigned char> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n));
    z.push_back(static_cast<unsigned char>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putBig32(z, (b << 16) | a);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  putBig32(header, static_cast<uint32_t>(picture.width));
  putBig32(header, static_cast<uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

std::string screenshot(HWND hwnd, const std::string& name) {
  Picture picture;
  if (!capture(hwnd, &picture)) return {};
  std::string path = screenshotDirectory() + name + ".png";
  return writePng(path, picture) ? path : std::string();
}

}  // namespace tarvel::driver
