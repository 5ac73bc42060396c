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

// A form with 10 labels and 10 buttons; shown when asked.
void openAndClose(bool show) {
  Value form = callFunction("TFORM", {});
  call(form, "NEW");
  call(form, "SETBOUNDS", {num(10), num(10), num(400), num(300)});
  call(form, "CREATE");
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
  call(form, "END");
  idle();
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

  for (int i = 0; i < 20; ++i) openAndClose(false);
  collectGarbage();
  size_t objects0 = liveHeapObjects(), links0 = liveLinks(), memory0 = workingSet();
  const int cycles = 1000;
  double t4 = now();
  for (int i = 0; i < cycles; ++i) openAndClose(false);
  double t5 = now();
  collectGarbage();
  size_t objects1 = liveHeapObjects(), links1 = liveLinks(), memory1 = workingSet();
  std::printf("open and close a form with 20 controls (window not shown): %.3f ms per cycle\n", (t5 - t4) / cycles * 1e3);
  std::printf("after %d cycles: live objects %zu -> %zu, link records %zu -> %zu, private bytes %zu KiB -> %zu KiB\n",
              cycles, objects0, objects1, links0, links1, memory0 / 1024, memory1 / 1024);
  const int shown = 3;
  double t6 = now();
  for (int i = 0; i < shown; ++i) openAndClose(true);
  double t7 = now();
  std::printf("open, show and close the same form: %.3f ms per cycle (%d cycles)\n", (t7 - t6) / shown * 1e3, shown);
  return finishFramework();
}
