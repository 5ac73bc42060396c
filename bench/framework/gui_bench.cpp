// Benchmarks of the Windows framework (a report, never a test): message dispatch to a WM method,
// opening and closing a form with 20 controls, and what 1,000 such cycles leave behind, beside the
// same windows made with the system alone.
//
//   gui_bench.exe                 everything below, in order
//   gui_bench.exe form [N]        only N (1,000) framework cycles after the warm-up
//   gui_bench.exe plain [N]       only N plain cycles after the warm-up
//   gui_bench.exe dressed [N]     the same, with the icon and font the framework gives its windows
//   gui_bench.exe mixed [N]       N cycles of a form with 20 edit, list, combo and memo boxes
//   gui_bench.exe plainmixed [N]  the same windows made with the system alone
//   gui_bench.exe profile         one framework cycle and one dressed plain cycle after the warm-up, with
//                                 the messages each window received counted by number
//   gui_bench.exe trace           the same cycles without counting, between debug-output marks
//                                 (for a trace of the calls each cycle makes)
//
// Memory is counted four ways, so that what the program keeps can be told from what the system
// keeps: the bytes the program holds through operator new (every allocation of the run time and
// the framework goes through it; counted here by a replacement of the global operators), the busy
// bytes of the framework's private heap, the busy bytes of every other heap of the process (the
// system's and the C library's), and the process's private bytes. Objects are counted as the run
// time's live heap objects, link records, windows of the thread, and GDI objects (64-bit only under
// Wine, see tests/framework/app/window_counts.h).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "tests/framework/app/window_counts.h"

#include <psapi.h>

// ---- the program's own allocations ----

namespace {
std::atomic<long long> g_liveBytes{0}, g_liveBlocks{0};
// The size of each block sits in a header in front of it, 16 bytes so that alignment is kept.
constexpr size_t kHeader = 16;
void* counted(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) return nullptr;
  *static_cast<size_t*>(p) = n;
  g_liveBytes += static_cast<long long>(n);
  ++g_liveBlocks;
  return static_cast<char*>(p) + kHeader;
}
void uncounted(void* q) {
  if (!q) return;
  void* p = static_cast<char*>(q) - kHeader;
  g_liveBytes -= static_cast<long long>(*static_cast<size_t*>(p));
  --g_liveBlocks;
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }

using namespace tarvel;
using namespace tarvel::fw;

namespace {

Value benchVelmar(const Value&, Args& a) { return a[1]; }

// CPU seconds of this thread, user and kernel (the system's server, a process of its own under
// Wine, is not in it).
double cpuNow() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](FILETIME f) {
    return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

double now() {
  static LARGE_INTEGER freq{};
  if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// ---- what the process holds ----

size_t busyBytes(HANDLE heap) {
  size_t busy = 0;
  if (!HeapLock(heap)) return 0;
  PROCESS_HEAP_ENTRY e{};
  while (HeapWalk(heap, &e))
    if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += e.cbData;
  HeapUnlock(heap);
  return busy;
}

struct Snapshot {
  long long ourBytes, ourBlocks;
  size_t privateHeap, otherHeaps, privateUsage;
  size_t objects, links, windows;
  size_t gdi;
};

Snapshot snapshot() {
  Snapshot s{};
  s.ourBytes = g_liveBytes;
  s.ourBlocks = g_liveBlocks;
  HANDLE mine = privateHeap();
  HANDLE heaps[64];
  DWORD n = GetProcessHeaps(64, heaps);
  for (DWORD i = 0; i < n && i < 64; ++i) {
    size_t b = busyBytes(heaps[i]);
    if (heaps[i] == mine) s.privateHeap = b;
    else s.otherHeaps += b;
  }
  // The operator new above takes its blocks from the C library's heap: they are ours, not the
  // system's, so they come off the other heaps' figure (with their headers).
  s.otherHeaps -= static_cast<size_t>(s.ourBytes) + static_cast<size_t>(s.ourBlocks) * kHeader;
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  // Wine leaves PrivateUsage at 0; PagefileUsage is the same figure there (committed private pages).
  s.privateUsage = pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
  s.objects = liveHeapObjects();
  s.links = liveLinks();
  s.windows = tarvel::fw::counts::threadWindows();
  s.gdi = tarvel::fw::counts::gdiObjects();
  return s;
}

void printDelta(const char* what, const Snapshot& a, const Snapshot& b, int cycles) {
  auto perCycle = [&](double d) { return d / cycles; };
  std::printf("%s, after %d cycles:\n", what, cycles);
  std::printf("  program's own allocations  %lld -> %lld bytes in %lld -> %lld blocks (%+.1f bytes per cycle)\n", a.ourBytes,
              b.ourBytes, a.ourBlocks, b.ourBlocks, perCycle(static_cast<double>(b.ourBytes - a.ourBytes)));
  std::printf("  private heap busy          %zu -> %zu bytes\n", a.privateHeap, b.privateHeap);
  std::printf("  other heaps busy           %zu -> %zu KiB (%+.1f bytes per cycle)\n", a.otherHeaps / 1024, b.otherHeaps / 1024,
              perCycle(static_cast<double>(b.otherHeaps) - static_cast<double>(a.otherHeaps)));
  std::printf("  process private bytes      %zu -> %zu KiB (%+.1f bytes per cycle)\n", a.privateUsage / 1024,
              b.privateUsage / 1024, perCycle(static_cast<double>(b.privateUsage) - static_cast<double>(a.privateUsage)));
  std::printf("  live objects %zu -> %zu, link records %zu -> %zu, windows %zu -> %zu", a.objects, b.objects, a.links, b.links,
              a.windows, b.windows);
  if (a.gdi != tarvel::fw::counts::kUnknown) std::printf(", GDI objects %zu -> %zu", a.gdi, b.gdi);
  std::printf("\n");
}

void idle() { windowProc(nullptr, WM_COMPACTING, 0, 0); }

double g_parts[4];

// A form with 10 labels and 10 buttons; shown when asked.
void openAndClose(bool show) {
  double a = now();
  Value form = callFunction("TFORM", {});
  call(form, "NEW");
  call(form, "SETBOUNDS", {num(10), num(10), num(400), num(300)});
  call(form, "CREATE");
  double b0 = now();
  for (int i = 0; i < 10; ++i) {
    Value l = call(callFunction("TLABEL", {}), "NEW", {form});
    call(l, "SETBOUNDS", {num(10), num(10 + i * 25), num(100), num(20)});
    call(l, "_CTEXT", {str("Label")});
    call(l, "CREATE");
    Value b = call(callFunction("TBUTTON", {}), "NEW", {form});
    call(b, "SETBOUNDS", {num(120), num(10 + i * 25), num(90), num(22)});
    call(b, "_CTEXT", {str("&Button")});
    call(b, "_ONCLICK", {macroBlock("{|o| o:oForm:Close()}")});
    call(b, "CREATE");
  }
  if (show) call(form, "SHOW");
  double c = now();
  call(form, "END");
  double d = now();
  idle();
  double e = now();
  g_parts[0] += b0 - a;
  g_parts[1] += c - b0;
  g_parts[2] += d - c;
  g_parts[3] += e - d;
}

// A form with controls whose system classes keep state of their own: 5 each of edit boxes, list
// boxes, combo boxes and memos.
void openAndCloseMixed() {
  Value form = callFunction("TFORM", {});
  call(form, "NEW");
  call(form, "SETBOUNDS", {num(10), num(10), num(400), num(300)});
  call(form, "CREATE");
  const char* kinds[] = {"TEDIT", "TLISTBOX", "TCOMBOBOX", "TMEMO"};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) {
      Value c = call(callFunction(kinds[k], {}), "NEW", {form});
      call(c, "SETBOUNDS", {num(10 + k * 90), num(10 + i * 25), num(80), num(22)});
      call(c, "CREATE");
    }
  call(form, "END");
  idle();
}

// The same windows made with the system alone: a top-level window of a plain class, 10 STATIC and
// 10 BUTTON children, destroyed together. Dressed, the program also does what the framework does
// for every form: the application's icon on the form and the message font on each control.
const char* const kPlainClass = "BenchPlainForm";
bool g_dressed = false;
// The message font, made once, that a dressed window gives its controls.
HFONT messageFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    return CreateFontIndirectA(&ncm.lfMessageFont);
  }();
  return font;
}

// The top-level window of the plain cycles, with the application's icon when dressed.
HWND plainForm(bool dressed) {
  static HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
  HWND f = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, kPlainClass, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           10, 10, 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (dressed) SendMessageA(f, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return f;
}

void plainOpenAndClose() {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  HFONT font = messageFont();
  HWND f = plainForm(g_dressed);
  for (int k = 0; k < 10; ++k) {
    HWND l = CreateWindowExA(0, "STATIC", "Label", WS_CHILD | WS_VISIBLE, 10, 10 + k * 25, 100, 20, f, nullptr, inst, nullptr);
    HWND b = CreateWindowExA(0, "BUTTON", "&Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 120, 10 + k * 25, 90, 22, f,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(101 + k)), inst, nullptr);
    if (g_dressed) {
      SendMessageA(l, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  }
  DestroyWindow(f);
}

// The stateful system classes of openAndCloseMixed, made with the system alone and dressed the same.
void plainOpenAndCloseMixed() {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  HFONT font = messageFont();
  HWND f = plainForm(true);
  struct Kind {
    const char* cls;
    DWORD style, ex;
  } kinds[] = {{"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
               {"LISTBOX", LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP, WS_EX_CLIENTEDGE},
               {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
               {"EDIT", ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE}};
  int id = 101;
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) {
      HWND c = CreateWindowExA(kinds[k].ex, kinds[k].cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | kinds[k].style,
                               10 + k * 90, 10 + i * 25, 80, 22, f, reinterpret_cast<HMENU>(static_cast<intptr_t>(id++)), inst, nullptr);
      SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  DestroyWindow(f);
}

void registerPlainClass() {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPlainClass;
  RegisterClassA(&wc);
}

void dispatchBench() {
  Value form = callFunction("TBENCHFORM", {});
  call(form, "NEW");
  call(form, "CREATE");
  HWND h = hwndOf(form);
  HWND plain = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const int n = 200000;
  for (int i = 0; i < 1000; ++i) SendMessageA(h, 0x401, 1, 0);
  double t0 = now();
  for (int i = 0; i < n; ++i) SendMessageA(h, 0x401, static_cast<WPARAM>(i), 0);
  double t1 = now();
  for (int i = 0; i < n; ++i) SendMessageA(plain, 0x401, static_cast<WPARAM>(i), 0);
  double t2 = now();
  for (int i = 0; i < n; ++i) windowProc(h, 0x401, static_cast<WPARAM>(i), 0);
  double t3 = now();
  std::printf("dispatch to WMVelmar through SendMessage: %.3f us per message\n", (t1 - t0) / n * 1e6);
  std::printf("SendMessage to a system window (no method): %.3f us per message\n", (t2 - t1) / n * 1e6);
  std::printf("window procedure called directly:         %.3f us per message\n", (t3 - t2) / n * 1e6);
  DestroyWindow(plain);
  call(form, "END");
  idle();
}

void formCycles(int cycles) {
  for (int i = 0; i < 20; ++i) openAndClose(false);
  collectGarbage();
  for (double& p : g_parts) p = 0;
  Snapshot s0 = snapshot();
  double c0 = cpuNow();
  double t0 = now();
  for (int i = 0; i < cycles; ++i) {
    openAndClose(false);
    if ((i + 1) % 250 == 0 && i + 1 < cycles) {
      Snapshot s = snapshot();
      std::printf("  %4d cycles: %.1f s, own bytes %lld, other heaps %zu KiB, private bytes %zu KiB, live objects %zu\n", i + 1,
                  now() - t0, s.ourBytes, s.otherHeaps / 1024, s.privateUsage / 1024, s.objects);
    }
  }
  double t1 = now();
  double c1 = cpuNow();
  collectGarbage();
  Snapshot s1 = snapshot();
  std::printf("open and close a form with 20 controls (window not shown): %.3f ms per cycle over %d cycles\n",
              (t1 - t0) / cycles * 1e3, cycles);
  std::printf("  CPU of the program's thread %.3f ms per cycle\n", (c1 - c0) / cycles * 1e3);
  std::printf("  of which: form %.3f ms, controls %.3f ms, end %.3f ms, idle pass %.3f ms\n", g_parts[0] / cycles * 1e3,
              g_parts[1] / cycles * 1e3, g_parts[2] / cycles * 1e3, g_parts[3] / cycles * 1e3);
  printDelta("framework", s0, s1, cycles);
}

// Runs one kind of open-and-close cycle 20 times to warm up, then `cycles` times, and prints the
// time and the thread's CPU per cycle and what the cycles left behind; the collector runs around
// the measured cycles when they make framework objects.
void timedCycles(void (*cycle)(), int cycles, bool collect, const std::string& title, const char* what) {
  for (int i = 0; i < 20; ++i) cycle();
  if (collect) collectGarbage();
  Snapshot s0 = snapshot();
  double c0 = cpuNow();
  double t0 = now();
  for (int i = 0; i < cycles; ++i) cycle();
  double t1 = now();
  double c1 = cpuNow();
  if (collect) collectGarbage();
  Snapshot s1 = snapshot();
  std::printf("%s: %.3f ms per cycle over %d cycles\n", title.c_str(), (t1 - t0) / cycles * 1e3, cycles);
  std::printf("  CPU of the program's thread %.3f ms per cycle\n", (c1 - c0) / cycles * 1e3);
  printDelta(what, s0, s1, cycles);
}

void mixedCycles(int cycles) {
  timedCycles(openAndCloseMixed, cycles, true, "open and close a form with 20 edit, list, combo and memo boxes",
              "framework, system classes with state");
}

void plainMixedCycles(int cycles) {
  registerPlainClass();
  timedCycles(plainOpenAndCloseMixed, cycles, false, "the same edit, list, combo and memo boxes without the framework",
              "system alone, system classes with state");
}

void plainCycles(int cycles) {
  registerPlainClass();
  timedCycles(plainOpenAndClose, cycles, false,
              std::string("the same windows without the framework") + (g_dressed ? ", with the icon and the font" : ""),
              g_dressed ? "system alone, dressed" : "system alone");
}

// Messages received per window class during one cycle, through a hook that sees every message
// sent to a window of the thread.
std::map<std::string, std::map<UINT, int>> g_seen;
LRESULT CALLBACK seeMessage(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(l);
    char cls[64] = "";
    GetClassNameA(m->hwnd, cls, sizeof cls);
    ++g_seen[cls][m->message];
  }
  return CallNextHookEx(nullptr, code, w, l);
}

void printSeen(const char* what) {
  std::printf("%s: messages sent to the windows during one cycle\n", what);
  for (auto& [cls, counts] : g_seen) {
    int total = 0;
    for (auto& [m, k] : counts) total += k;
    std::printf("  %-14s %4d:", cls.c_str(), total);
    for (auto& [m, k] : counts) std::printf(" %04X*%d", m, k);
    std::printf("\n");
  }
  g_seen.clear();
}

void profile(bool hooked) {
  for (int i = 0; i < 20; ++i) openAndClose(false);
  registerPlainClass();
  for (int i = 0; i < 20; ++i) plainOpenAndClose();
  HHOOK hook = hooked ? SetWindowsHookExA(WH_CALLWNDPROC, seeMessage, nullptr, GetCurrentThreadId()) : nullptr;
  OutputDebugStringA("framework cycle begins");
  openAndClose(false);
  OutputDebugStringA("framework cycle ends");
  printSeen("framework");
  g_dressed = true;
  plainOpenAndClose();
  OutputDebugStringA("plain cycle begins");
  plainOpenAndClose();
  OutputDebugStringA("plain cycle ends");
  printSeen("system alone");
  if (hook) UnhookWindowsHookEx(hook);
}

}  // namespace

TARVEL_CLASS_FUNCTION(TBENCHFORM) {
  return FrameworkClass("TBenchForm", {"TForm"}).inlineMethod("WMVelmar", fm("WMVELMAR", &benchVelmar)).create();
}

int main(int argc, char** argv) {
  startFramework();
  std::string mode = argc > 1 ? argv[1] : "";
  int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (cycles <= 0) cycles = 1000;
  if (mode == "form") {
    formCycles(cycles);
  } else if (mode == "mixed") {
    mixedCycles(cycles);
  } else if (mode == "plainmixed") {
    plainMixedCycles(cycles);
  } else if (mode == "plain") {
    plainCycles(cycles);
  } else if (mode == "dressed") {
    g_dressed = true;
    plainCycles(cycles);
  } else if (mode == "profile" || mode == "trace") {
    profile(mode == "profile");
  } else {
    dispatchBench();
    plainCycles(cycles);
    g_dressed = true;
    plainCycles(cycles);
    formCycles(cycles);
    const int shown = 3;
    double t6 = now();
    for (int i = 0; i < shown; ++i) openAndClose(true);
    double t7 = now();
    std::printf("open, show and close the same form: %.3f ms per cycle (%d cycles)\n", (t7 - t6) / shown * 1e3, shown);
  }
  std::fflush(stdout);
  return finishFramework();
}
