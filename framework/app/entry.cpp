// The process frame of a framework program: private heap, fatal-exception handler, argument vector,
// the framework's globals and the application object.
#include <cstdio>

#include "framework/app/app.h"

namespace tarvel::fw {

void resetLanguage();
bool frameworkTerminated();

namespace {

HANDLE g_heap = nullptr;
std::vector<std::string> g_argv;
bool g_started = false;

struct Fatal {
  DWORD code;
  const char* text;
};
constexpr Fatal kFatal[] = {
    {0x80000002, "Datatype misalignment"}, {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},           {0xC0000005, "Access violation"},
    {0xC0000006, "Page error"},            {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Noncontinuable exception"}, {0xC0000026, "Invalid disposition"},
    {0xC000008C, "Array bounds exceeed"},  {0xC000008D, "Flt: Denormal operand"},
    {0xC000008E, "Flt: Divide by zero"},   {0xC000008F, "Flt: Inexact result"},
    {0xC0000090, "Flt: Invalid operation"}, {0xC0000091, "Flt: Overflow"},
    {0xC0000092, "Flt: stack check"},      {0xC0000093, "Flt: Underflow"},
    {0xC0000094, "Divide by zero"},        {0xC0000095, "Overflow"},
    {0xC0000096, "Privileged instruction"}, {0xC00000FD, "Stack overflow"},
};

LONG handleFatal(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code == 0x40010006 || code == 0xA01) return EXCEPTION_CONTINUE_EXECUTION;
  std::string report = fatalReport(code);
  if (report.empty()) return EXCEPTION_CONTINUE_SEARCH;
  MessageBoxA(nullptr, report.c_str(), "Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
  ExitProcess(static_cast<UINT>(-1));
}

LONG CALLBACK vectoredHandler(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  // The C++ run time raises its own exceptions through the system: they are not faults.
  if (code == 0x40010006 || code == 0xA01) return EXCEPTION_CONTINUE_EXECUTION;
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI unhandledFilter(EXCEPTION_POINTERS* info) { return handleFatal(info); }

}  // namespace

std::string fatalReport(DWORD code) {
  const char* text = nullptr;
  for (const Fatal& f : kFatal)
    if (f.code == code) text = f.text;
  if (!text) return "";
  char head[64];
  std::snprintf(head, sizeof head, "GPF (Code = %lx):\r\n", static_cast<unsigned long>(code));
  std::string report = std::string(head) + text + "\r\n\r\n";
  auto& frames = Vm::get().frames;
  int shown = 0;
  for (size_t i = frames.size(); i-- > 0;) {
    const Frame& f = frames[i];
    if (!f.symbol) continue;
    if (shown == 20) {
      report += "...\r\n";
      break;
    }
    report += f.symbol->name + " (" + std::to_string(f.line) + ")\r\n";
    ++shown;
  }
  return report;
}

HANDLE privateHeap() {
  if (!g_heap) g_heap = HeapCreate(HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS, 256 * 1024, 0);
  return g_heap;
}

std::vector<std::string>& argumentVector() { return g_argv; }

// Splits a command line the framework's way: blanks separate arguments outside double quotes; a
// quote that opens an argument is dropped, as is a closing quote that ends one.
std::vector<std::string> splitCommandLine(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t i = 0, n = text.size();
  bool inside = false;
  std::string cur;
  bool open = true;  // an argument is being collected
  bool atStart = true;
  auto finish = [&] {
    out.push_back(cur);
    cur.clear();
    open = false;
    while (i < n && text[i] == ' ') ++i;
    if (i < n) {
      open = true;
      atStart = true;
    }
  };
  while (i < n) {
    char c = text[i];
    if (!inside && c == ' ') {
      finish();
      continue;
    }
    if (c == '"') {
      if (!inside) {
        inside = true;
        if (!atStart) cur += c;
        atStart = false;
        ++i;
        continue;
      }
      inside = false;
      ++i;
      if (i >= n || text[i] == ' ') {
        finish();
        continue;
      }
      cur += c;
      continue;
    }
    cur += c;
    atStart = false;
    ++i;
  }
  if (open) out.push_back(cur);
  return out;
}

namespace {

// The command line without the program's own name, as the system passes it to WinMain.
std::string commandTail() {
  const char* p = GetCommandLineA();
  if (!p) return "";
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  if (*p == ' ') ++p;
  return p;
}

}  // namespace

void startFramework() {
  if (g_started) return;
  g_started = true;
  moduleSlot(0);
  completeMessageTable();
  privateHeap();
  using AddHandler = PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto add = kernel ? reinterpret_cast<AddHandler>(reinterpret_cast<void*>(GetProcAddress(kernel, "AddVectoredExceptionHandler")))
                    : nullptr;
  if (add) add(1, &vectoredHandler);
  SetUnhandledExceptionFilter(&unhandledFilter);
  char path[256] = {};
  GetModuleFileNameA(nullptr, path, 254);
  g_argv.clear();
  g_argv.emplace_back(path);
  std::vector<std::string> rest = splitCommandLine(commandTail());
  // Room for the program and 31 arguments; further ones are not kept.
  for (size_t i = 0; i < rest.size() && g_argv.size() < 32; ++i) g_argv.push_back(rest[i]);
  initRuntime();
  setErrorBlock(defaultErrorBlock());
  for (const char* g : {"APPLICATION", "APPDATA", "SCREEN", "PRINTER", "SELFTHREAD"}) {
    Symbol* s = intern(g);
    Memvars::declarePublic(s);
    Memvars::put(s, Value());
  }
  callFunction("HB_CDPSELECT", {callFunction("HB_CDPOS", {})});
  Value app = callFunction("TAPPLICATION", {});
  call(app, "INITIALIZE");
  SetUnhandledExceptionFilter(&unhandledFilter);
}

// Ends a framework program: shut-down without leaving the process, answers the exit code.
int finishFramework() {
  if (!frameworkTerminated()) terminate(false);
  endApplication();
  return Vm::get().errorLevel;
}

}  // namespace tarvel::fw

using namespace tarvel;
using namespace tarvel::fw;

TARVEL_FUNCTION(_SEH) {
  SetUnhandledExceptionFilter(&unhandledFilter);
  return Value();
}
