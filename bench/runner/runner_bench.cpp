// Tarvel.exe timed from the outside, the way its tests drive it: how long the program takes from
// its start to its window on the screen, how long the syntax check of a 10,000-line script in the
// memo takes, and how many statements a second the step window goes through when its Next button
// is pressed as soon as it shows a statement. It prints figures; nothing here passes or fails.
//
//   runner_bench.exe [runs]      (default 5 runs of each measure; the best and the median shown)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver.h"

using namespace tarvel::driver;

namespace {

// Menu commands of the main window, numbered as the framework numbers them.
constexpr int SYNTAX_CHECK = 1013, STEP = 1015;

double now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double best() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double median() const {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// A copy of the program in a folder of its own, so that no settings file of another run is read.
std::string prepare() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "tarvel_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string program = folder + "Tarvel.exe";
  if (!CopyFileA((moduleDirectory() + "..\\runner\\Tarvel.exe").c_str(), program.c_str(), FALSE)) {
    std::fprintf(stderr, "Tarvel.exe is not in the runner folder beside the bench folder\n");
    std::exit(1);
  }
  return folder;
}

struct Running {
  Process process;
  HWND window = nullptr;
  HWND memo = nullptr;
};

// Starts the program and answers the time until its main window is visible.
double start(Running& r, const std::string& folder) {
  double t0 = now();
  if (!r.process.start("\"" + folder + "Tarvel.exe\"", folder)) {
    std::fprintf(stderr, "%s\n", r.process.lastError().c_str());
    std::exit(1);
  }
  // Polled without the driver's 20 ms pause, so that the figure is not rounded up by it.
  for (;;) {
    for (HWND h : topWindows(r.process.id()))
      if (className(h) == "TForm1" && IsWindowVisible(h)) r.window = h;
    if (r.window || now() - t0 > 60) break;
    Sleep(1);
  }
  double elapsed = now() - t0;
  if (!r.window) {
    std::fprintf(stderr, "no window\n");
    std::exit(1);
  }
  r.memo = findChild(r.window, "TMemo");
  return elapsed;
}

void stop(Running& r) {
  post(r.window, WM_CLOSE);
  if (!r.process.wait(20000)) r.process.terminate();
}

// A script of 10,000 lines: 1,000 functions of ten lines with a loop, a condition and a call.
std::string bigScript() {
  std::string s = "FUNCTION Main()\r\nRETURN F1( 1 )\r\n";
  int lines = 2;
  for (int f = 1; lines < 10000; ++f) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "FUNCTION F%d( n )\r\n"
                  "LOCAL i, nSum := 0\r\n"
                  "FOR i := 1 TO n\r\n"
                  "   nSum := nSum + i * %d\r\n"
                  "NEXT\r\n"
                  "IF nSum > 100\r\n"
                  "   nSum := nSum - 100\r\n"
                  "ENDIF\r\n"
                  "// function %d\r\n"
                  "RETURN nSum\r\n",
                  f, f, f);
    s += buf;
    lines += 10;
  }
  return s;
}

// Puts the text into the memo as a paste would, then times the syntax check to its answer.
double syntaxCheck(Running& r, const std::string& script) {
  send(r.memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(script.c_str()));
  typeText(r.memo, " ");  // a keystroke, so that the program sees a changed text
  double t0 = now();
  command(r.window, SYNTAX_CHECK);
  HWND box = nullptr;
  for (;;) {
    for (HWND h : topWindows(r.process.id()))
      if (className(h) == "#32770") box = h;
    if (box || now() - t0 > 60) break;
    Sleep(1);
  }
  double elapsed = now() - t0;
  std::string title = box ? windowText(box) : "<none>";
  if (title != "Script Syntax Check") std::fprintf(stderr, "unexpected answer: %s %s\n", title.c_str(), box ? dialogMessage(box).c_str() : "");
  if (box) {
    pressButton(box, IDOK);
    waitUntil([&] { return !IsWindow(box); });
  }
  return elapsed;
}

// Steps through `count` statements, one per line, pressing Next as soon as the window shows the
// next line; answers statements per second.
double stepping(Running& r, int count) {
  std::string script = "FUNCTION Main()\r\nLOCAL n := 0\r\n";
  for (int i = 0; i < count; ++i) script += "n := n + 1\r\n";
  script += "RETURN n\r\n";
  send(r.memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(script.c_str()));
  typeText(r.memo, " ");
  command(r.window, STEP);
  HWND step = findWindow(r.process.id(), "", "Tarvel: Step by step", 20000);
  if (!step) {
    std::fprintf(stderr, "no step window\n");
    return 0;
  }
  HWND next = findChild(step, "", "Next");
  std::vector<HWND> labels = children(step, "TLabel");
  HWND line = nullptr;
  for (HWND l : labels)
    if (windowText(l) != "Line Number:") line = l;
  double t0 = 0;
  int stepped = 0;
  // Line 2 is the LOCAL; lines 3 .. count + 2 the statements, then the RETURN.
  for (int expected = 2; expected <= count + 3; ++expected) {
    std::string wanted = std::to_string(expected);
    double wait0 = now();
    // The label is read as the system keeps it (GetWindowText sends nothing to a window of another
    // process), so that the polling does not queue work for the program it is timing.
    auto shows = [&] {
      char text[32] = {};
      GetWindowTextA(line, text, sizeof text);
      return wanted == text;
    };
    while (!(IsWindowVisible(step) && shows())) {
      if (now() - wait0 > 20) {
        std::fprintf(stderr, "the step window did not reach line %d\n", expected);
        return 0;
      }
      Sleep(1);
    }
    if (expected == 3) t0 = now();  // timed from the first of the statements
    else if (expected > 3) ++stepped;
    post(next, BM_CLICK);
  }
  double elapsed = now() - t0;
  HWND box = waitDialog(r.process.id(), "Script Result", 20000);
  if (box) pressButton(box, IDOK);
  return stepped / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string folder = prepare();

  // A first start warms Wine and the file cache; it is not counted.
  {
    Running warm;
    start(warm, folder);
    stop(warm);
  }
  Figures startUp, check, steps;
  for (int i = 0; i < runs; ++i) {
    Running r;
    startUp.add(start(r, folder));
    stop(r);
  }
  std::string script = bigScript();
  {
    Running r;
    start(r, folder);
    for (int i = 0; i < runs; ++i) check.add(syntaxCheck(r, script));
    for (int i = 0; i < runs; ++i) steps.add(stepping(r, 200));
    stop(r);
  }
  std::printf("start to window shown:            best %7.3f s   median %7.3f s   (%d runs)\n", startUp.best(), startUp.median(), runs);
  std::printf("syntax check of 10,000 lines:     best %7.3f s   median %7.3f s   (%zu bytes)\n", check.best(), check.median(), script.size());
  std::sort(steps.values.begin(), steps.values.end());
  std::printf("step window, Next per statement:  best %7.1f /s  median %7.1f /s  (200 statements a run)\n",
              steps.values.empty() ? 0 : steps.values.back(), steps.median());

  for (const char* name : {"Tarvel.exe", "Tarvel.INI", "Error.log"}) DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}
