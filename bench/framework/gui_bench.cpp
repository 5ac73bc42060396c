// Benchmarks of the Windows framework (a report, never a test): message dispatch to a WM method,
// opening and closing a form with 20 controls, and what 1,000 such cycles leave behind.
#include <cstdio>

#include "framework/app/app.h"

#include <psapi.h>

using namespace tarvel;
using namespace tarvel::fw;

namespace {

Value benchVelmar(const Value&, Args& a) { return a[1]; }

double now() {
  static LARGE_INTEGER freq{};
  if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

size_t workingSet() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PagefileUsage;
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

}  // namespace

TARVEL_CLASS_FUNCTION(TBENCHFORM) {
  return FrameworkClass("TBenchForm", {"TForm"}).inlineMethod("WMVelmar", fm("WMVELMAR", &benchVelmar)).create();
}

int main() {
  startFramework();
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

  // The same windows made with the system alone, for comparison.
  {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchPlainForm";
    RegisterClassA(&wc);
    size_t m0 = workingSet();
    double p0 = now();
    const int plainCycles = 250;
    for (int i = 0; i < plainCycles; ++i) {
      if (i % 250 == 0 && i)
        std::printf("  %4d plain cycles: %.1f s, private bytes %zu KiB\n", i, now() - p0, workingSet() / 1024);
      HWND f = CreateWindowExA(WS_EX_CONTROLPARENT, "BenchPlainForm", "", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr,
                               wc.hInstance, nullptr);
      for (int k = 0; k < 10; ++k) {
        CreateWindowExA(0, "STATIC", "Label", WS_CHILD | WS_VISIBLE, 10, 10 + k * 25, 100, 20, f, nullptr, wc.hInstance, nullptr);
        CreateWindowExA(0, "BUTTON", "&Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 120, 10 + k * 25, 90, 22, f,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(101 + k)), wc.hInstance, nullptr);
      }
      DestroyWindow(f);
    }
    std::printf("the same windows without the framework: %.3f ms per cycle, private bytes %zu KiB -> %zu KiB after %d cycles\n",
                (now() - p0) / plainCycles * 1e3, m0 / 1024, workingSet() / 1024, plainCycles);
  }
  for (int i = 0; i < 20; ++i) openAndClose(false);
  collectGarbage();
  size_t objects0 = liveHeapObjects(), links0 = liveLinks(), memory0 = workingSet();
  const int cycles = 1000;
  double t4 = now();
  for (int i = 0; i < cycles; ++i) {
    openAndClose(false);
    if ((i + 1) % 250 == 0)
      std::printf("  %4d cycles: %.1f s, private bytes %zu KiB, live objects %zu\n", i + 1, now() - t4, workingSet() / 1024,
                  liveHeapObjects());
  }
  double t5 = now();
  collectGarbage();
  size_t objects1 = liveHeapObjects(), links1 = liveLinks(), memory1 = workingSet();
  std::printf("open and close a form with 20 controls (window not shown): %.3f ms per cycle\n", (t5 - t4) / cycles * 1e3);
  std::printf("  of which: form %.3f ms, controls %.3f ms, end %.3f ms, idle pass %.3f ms\n", g_parts[0] / (cycles + 20) * 1e3,
              g_parts[1] / (cycles + 20) * 1e3, g_parts[2] / (cycles + 20) * 1e3, g_parts[3] / (cycles + 20) * 1e3);
  std::printf("after %d cycles: live objects %zu -> %zu, link records %zu -> %zu, private bytes %zu KiB -> %zu KiB\n",
              cycles, objects0, objects1, links0, links1, memory0 / 1024, memory1 / 1024);
  const int shown = 3;
  double t6 = now();
  for (int i = 0; i < shown; ++i) openAndClose(true);
  double t7 = now();
  std::printf("open, show and close the same form: %.3f ms per cycle (%d cycles)\n", (t7 - t6) / shown * 1e3, shown);
  return finishFramework();
}
